#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "cli/display.h"
#include "engine/qt_image_codec.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    // Every image a file brings is read by Qt's readers, in the window, --convert and the worker.
    InstallImageCodec(&QtImageCodec());
    // Conversions and queries run before anything of Qt or OpenGL exists, so they work without a
    // display (over SSH, in scripts and CI).
    std::string file;
    if (const std::optional<int> code = RunCommandLine(argc, argv, stdout, stderr, &file))
        return *code;
    // Without a window system Qt would abort with a core dump; one line says what to do instead.
    if (const std::string why = NoDisplayReason(); !why.empty()) {
        std::fprintf(stderr, "vexmora3d: no display: %s\n", why.c_str());
        return 1;
    }
    // The window gets the file alone, under a name that cannot pass for an option ("-x.obj"
    // after "--" becomes "./-x.obj"), so neither Qt nor the window takes it for one.
    if (file.starts_with('-')) file = "./" + file;
    char* editorArgs[] = {argv[0], file.data(), nullptr};
    return RunEditor(file.empty() ? 1 : 2, editorArgs);
}
