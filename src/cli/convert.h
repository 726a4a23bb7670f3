#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "formats/read_options.h"

// `--convert IN OUT`: the exit code, with a one-line error on `err` when it failed.
int ConvertOne(const std::string& in, const std::string& out, const formats::ReadOptions& read,
               bool quiet, std::FILE* err);

struct BatchConversion {
    std::vector<std::string> inputs;
    std::string extension;  // without the dot, already known to be writable
    std::string folder;     // empty: each output beside its input
    unsigned jobs = 1;
    bool quiet = false;
    formats::ReadOptions read;  // of the inputs
};

// `--convert IN... --to EXT`: every file is tried, each failure gets its own line on `err`; 1 when
// any failed.
int ConvertBatch(const BatchConversion& batch, std::FILE* err);
