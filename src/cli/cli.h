#pragma once

#include <cstdio>
#include <optional>

// The options that run without a window: --convert, --info, --help, --version. The exit code
// when argv asks for one of them, nothing when the editor should start.
std::optional<int> RunCommandLine(int argc, char** argv, std::FILE* out = stdout,
                                  std::FILE* err = stderr);
