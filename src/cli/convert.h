#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "formats/up_axis.h"

// `--convert IN OUT`: the exit code, with a one-line error on `err` when it failed.
int ConvertOne(const std::string& in, const std::string& out, formats::UpAxis up, bool quiet,
               std::FILE* err);

struct BatchConversion {
    std::vector<std::string> inputs;
    std::string extension;  // without the dot, already known to be writable
    std::string folder;     // empty: each output beside its input
    unsigned jobs = 1;
    bool quiet = false;
    formats::UpAxis up = formats::UpAxis::kDefault;  // of the inputs
};

// `--convert IN... --to EXT`: every file is tried, each failure gets its own line on `err`; 1 when
// any failed.
int ConvertBatch(const BatchConversion& batch, std::FILE* err);
