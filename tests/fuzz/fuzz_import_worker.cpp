// Imports through the worker process. The first byte chooses what the input is:
//  even: a worker's reply, decoded as the editor decodes one (a worker that read a hostile file
//        may send anything);
//  odd:  a file for the Open Asset Import Library, its type chosen by the second byte, read by
//        the real worker (VEXMORA_BIN, the built editor). A crash, hang or flood in the worker
//        must end as a failed import here, never as a failure of this process.
// Whatever is accepted is a consistent model within the memory budget.

#include <cstdlib>

#include "formats/format_io.h"
#include "formats/formats.h"
#include "fuzz_support.h"

namespace {

const char* const kTypes[] = {"ply", "stl", "obj3", "dae", "3ds", "ac", "x", "ms3d",
                              "md2", "off", "lwo", "fbx", "blend", "smd", "ase", "b3d"};

bool Setup() {
    const char* bin = std::getenv("VEXMORA_BIN");
    fuzz::Check(bin != nullptr, "VEXMORA_BIN must name the built editor");
    formats::SetImportWorkerProgram(bin);
    formats::SetImportTimeLimit(5000);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzz;
    static const bool ready = Setup();
    (void)ready;
    if (size < 2) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    formats::ImportedModel model;
    std::string error;
    if (data[0] % 2 == 0) {
        const std::string reply(reinterpret_cast<const char*>(data) + 1, size - 1);
        const formats::ByteBudget budget(size);
        if (formats::DecodeWorkerReply(reply, budget, model, error)) CheckImported(model, budget);
        return 0;
    }
    const char* type = kTypes[data[1] % (sizeof kTypes / sizeof kTypes[0])];
    const std::string path = Workspace() + "in." + type;
    WriteFile(path, rest);
    if (!formats::ReadWithAssimp(path, model, error)) {
        Check(!error.empty(), "a failed import without a reason");
        return 0;
    }
    CheckImported(model, formats::ByteBudget(rest.size()));
    return 0;
}
