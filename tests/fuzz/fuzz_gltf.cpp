// The glTF and GLB reader on any bytes, in memory: whatever it accepts is a consistent model
// within the memory budget, with texture names a writer can pass on.

#include "formats/format_io.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzz;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool binary = bytes.substr(0, 4) == "glTF";
    formats::ImportedModel model;
    std::string error;
    // A folder that does not exist: files the input names are not there.
    if (!formats::ReadGltfBytes(bytes, binary, "/nonexistent-vexmora-fuzz/in.gltf", model, error))
        return 0;
    CheckImported(model, formats::ByteBudget(size));
    return 0;
}
