// The model loader reads the same bytes the same way from a file on disk and from an entry of the
// packed archive, and what it accepts is a consistent model. An input starting with byte 1 is
// moved, behind blanks, to just before the 1 MiB edge of the file reader's window.

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzz;
    InWorkspace here;
    std::string text(reinterpret_cast<const char*>(data), size);
    if (size >= 2 && data[0] == 1) {
        const size_t edge = (size_t{1} << 20) - 1024 + size_t{data[1]} * 4;
        text = std::string(edge, ' ') + text.substr(2);
    }

    WriteFile("loose.dat", text);
    Textures fileTextures;
    CKestruneModel fromFile;
    const bool fileOk = fromFile.File_Load("loose.dat", fileTextures);

    WriteFile("data/models.pak", OneEntryArchive("entry.dat", text));
    Textures entryTextures;
    CKestruneModel fromEntry;
    const bool entryOk = fromEntry.File_Load("entry.dat", entryTextures);
    std::remove("data/models.pak");

    Check(fileOk == entryOk, "file and archive entry disagree on acceptance");
    if (!fileOk) return 0;
    Check(fileTextures.Names() == entryTextures.Names(),
          "file and archive entry disagree on texture names");
    Check(SameModel(fromFile, fromEntry, [](float v) { return v; }),
          "file and archive entry give different models");
    CheckConsistent(fromFile, fileTextures);
    return 0;
}
