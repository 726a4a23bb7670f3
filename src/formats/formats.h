#pragma once

#include <string>
#include <utility>
#include <vector>

#include "formats/up_axis.h"
#include "model/model.h"

// Import and export of meshes in other tools' formats, chosen by the file name's extension.
// Standard library and the format libraries only: no Qt, no OpenGL.
namespace formats {

// A mesh read from a file. A triangle's `texture` is a position in `textures` (-1: none); the
// names are full paths, resolved against the file's folder.
struct ImportedModel {
    CKestruneModel model;
    std::vector<std::string> textures;
    // Things the user should hear about although the mesh was read (a missing material file, a
    // texture that is embedded in the file, skipped line primitives).
    std::vector<std::string> warnings;
};

// Reads `path` into `out` (replaced completely). False with a one-line `error` when the file
// cannot be read; `out` is then unspecified, so callers read into a fresh object.
bool Read(const std::string& path, ImportedModel& out, std::string& error);
// The same, with the file's up axis turned to the editor's when the file is Z up.
bool Read(const std::string& path, ImportedModel& out, std::string& error, UpAxis up);

// Writes `model` with the texture names of its slots to `path`. Every file is written beside its
// target and renamed into place, so a failed export leaves no half-written file.
bool Write(const CKestruneModel& model, const std::vector<std::string>& textures,
           const std::string& path, std::string& error);
// The same, turned to a Z-up target's axes when `up` says so.
bool Write(const CKestruneModel& model, const std::vector<std::string>& textures,
           const std::string& path, std::string& error, UpAxis up);

bool CanRead(const std::string& path);
bool CanWrite(const std::string& path);

// (display name, patterns) pairs for the file dialogs; the import list starts with
// "All supported".
std::vector<std::pair<std::string, std::string>> ImportFilters();
std::vector<std::pair<std::string, std::string>> ExportFilters();

// The extension of `path` in lower case, without the dot ("" when there is none).
std::string Extension(const std::string& path);

}  // namespace formats
