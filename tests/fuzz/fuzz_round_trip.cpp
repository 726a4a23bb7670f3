// Load, save, load: the second load holds what the first one did (numbers as the file writes
// them, six decimals), and saving it again writes the same bytes.

#include "fuzz_support.h"

namespace {

// A float as it comes back from the file: printed with six decimals, read again.
float AsWritten(float v) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(v));
    return std::strtof(text, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzz;
    const std::string in = Workspace() + "in.dat";
    const std::string once = Workspace() + "once.dat";
    const std::string twice = Workspace() + "twice.dat";
    WriteFile(in, std::string(reinterpret_cast<const char*>(data), size));
    Textures firstTextures;
    CKestruneModel first;
    if (!first.File_Load(in, firstTextures)) return 0;
    CheckConsistent(first, firstTextures);

    Check(first.File_Save(once, firstTextures), "saving a loaded model failed");
    Textures secondTextures;
    CKestruneModel second;
    Check(second.File_Load(once, secondTextures), "a saved model does not load");
    Check(secondTextures.Names() == firstTextures.Names(),
          "texture names changed on the way through a file");
    Check(SameModel(first, second, AsWritten), "the second load differs from the first");

    Check(second.File_Save(twice, secondTextures), "saving the second load failed");
    Check(ReadFile(once) == ReadFile(twice), "saving the second load wrote other bytes");
    return 0;
}
