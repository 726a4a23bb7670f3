#pragma once

#include <cstdio>
#include <optional>
#include <string>

// The command line: the options that run without a window (--convert, --info, --help,
// --version) and the errors of a wrong one. The exit code when it is answered here; nothing when
// the editor should start, with `editorFile` set to the file to open ("" for none).
std::optional<int> RunCommandLine(int argc, char** argv, std::FILE* out = stdout,
                                  std::FILE* err = stderr, std::string* editorFile = nullptr);
