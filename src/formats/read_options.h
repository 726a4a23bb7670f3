#pragma once

#include <string>

#include "formats/formats.h"

namespace formats {

// How a file of another tool is read.
struct ReadOptions {
    ReadOptions(UpAxis up = UpAxis::kDefault, bool weld = true) : up(up), weld(weld) {}
    UpAxis up;  // the file's up axis, turned to the editor's (Z) when it is Y
    // Points at the same position (the same bits) become one, as the file's tool showed them:
    // formats that split a point per corner attribute come in whole. Uvs stay per corner.
    bool weld;
};

// Read, as `options` say. Model files of the editor's own are never turned or welded.
bool Read(const std::string& path, ImportedModel& out, std::string& error,
          const ReadOptions& options, const Progress& progress = {});

}  // namespace formats
