#include "cli/cli.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    // Conversions and queries run before anything of Qt or OpenGL exists, so they work without a
    // display (over SSH, in scripts and CI).
    if (const std::optional<int> code = RunCommandLine(argc, argv)) return *code;
    return RunEditor(argc, argv);
}
