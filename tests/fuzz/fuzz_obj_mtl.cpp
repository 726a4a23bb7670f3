// The OBJ reader with its material file, in memory: the input up to its first NUL byte is the
// OBJ, the rest the MTL that every `mtllib` finds. Whatever it accepts is a consistent model
// within the memory budget, with texture names a writer can pass on.

#include <set>

#include "formats/format_io.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzz;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const size_t split = std::min(bytes.find('\0'), bytes.size());
    const std::string_view obj = bytes.substr(0, split);
    const std::string_view mtl = split < bytes.size() ? bytes.substr(split + 1) : std::string_view();
    std::set<std::string> asked;
    const formats::MaterialFileReader lookup = [&](const std::string& name, std::string& text) {
        Check(asked.insert(name).second, "a material file was read more than once");
        text.assign(mtl);
        return true;
    };
    formats::ImportedModel model;
    std::string error;
    if (!formats::ReadObjText(obj, "/fuzz/in.obj", lookup, model, error)) return 0;
    CheckImported(model, formats::ByteBudget(obj.size()));
    return 0;
}
