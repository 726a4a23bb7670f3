#include "cli/cli.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "formats/formats.h"
#include "model/version.h"

namespace {

constexpr const char* kUsage =
    "Usage: vexmora3d [FILE]\n"
    "       vexmora3d --convert IN OUT\n"
    "       vexmora3d --info FILE\n"
    "       vexmora3d --help | --version\n"
    "\n"
    "Without options the editor starts, with FILE opened when one is given.\n"
    "  --convert IN OUT  convert a model between formats, chosen by the extensions;\n"
    "                    no window or display is needed\n"
    "  --info FILE       print the points, triangles, textures and bounds of a model\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "\n"
    "Reads: .dat .obj .gltf .glb and everything the Open Asset Import Library reads\n"
    "       (.stl .ply .dae .fbx .3ds .md2 .md3 .lwo .x .ms3d .ac ...).\n"
    "Writes: .dat .obj .gltf .glb .stl .ply\n";

// Numbers in the C locale's form, whatever the user's locale.
std::string Number(float v) {
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

int Convert(const std::string& in, const std::string& out, std::FILE* err) {
    if (!formats::CanWrite(out)) {
        const std::string ext = formats::Extension(out);
        std::fprintf(err, "vexmora3d: cannot write %s: %s\n", out.c_str(),
                     ext.empty() ? "the name has no extension, so the format is unknown"
                                 : ("files of type \"." + ext + "\" cannot be written").c_str());
        return 1;
    }
    formats::ImportedModel model;
    std::string error;
    if (!formats::Read(in, model, error)) {
        std::fprintf(err, "vexmora3d: cannot read %s: %s\n", in.c_str(), error.c_str());
        return 1;
    }
    for (const std::string& w : model.warnings)
        std::fprintf(err, "vexmora3d: warning: %s\n", w.c_str());
    if (!formats::Write(model.model, model.textures, out, error)) {
        std::fprintf(err, "vexmora3d: cannot write %s: %s\n", out.c_str(), error.c_str());
        return 1;
    }
    return 0;
}

int Info(const std::string& path, std::FILE* out, std::FILE* err) {
    formats::ImportedModel model;
    std::string error;
    if (!formats::Read(path, model, error)) {
        std::fprintf(err, "vexmora3d: cannot read %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    const CKestruneModel& m = model.model;
    std::fprintf(out, "File: %s\nPoints: %d\nTriangles: %d\nTextures: %zu\n", path.c_str(),
                 m.Point_Get_Count(), m.Triangle_Get_Count(), model.textures.size());
    for (const std::string& t : model.textures) std::fprintf(out, "  %s\n", t.c_str());
    if (m.points.empty()) {
        std::fprintf(out, "Bounds: none\n");
    } else {
        Vec3 lo = m.points[0].position, hi = lo;
        for (const MeshPoint& p : m.points) {
            lo = Vec3(std::min(lo.x, p.position.x), std::min(lo.y, p.position.y),
                      std::min(lo.z, p.position.z));
            hi = Vec3(std::max(hi.x, p.position.x), std::max(hi.y, p.position.y),
                      std::max(hi.z, p.position.z));
        }
        std::fprintf(out, "Bounds: (%s, %s, %s) to (%s, %s, %s)\n", Number(lo.x).c_str(),
                     Number(lo.y).c_str(), Number(lo.z).c_str(), Number(hi.x).c_str(),
                     Number(hi.y).c_str(), Number(hi.z).c_str());
    }
    for (const std::string& w : model.warnings)
        std::fprintf(err, "vexmora3d: warning: %s\n", w.c_str());
    return 0;
}

}  // namespace

std::optional<int> RunCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err) {
    // The hidden mode in which the editor's program reads one file for an import; any other
    // start of this program may use it as its worker.
    if (argc >= 2 && std::string_view(argv[1]) == formats::kImportWorkerOption)
        return formats::RunImportWorker(argc, argv);
    formats::SetImportWorkerProgram("/proc/self/exe");
    if (argc < 2) return std::nullopt;
    const std::string_view option = argv[1];
    if (option == "--help" || option == "-h") {
        std::fputs(kUsage, out);
        return 0;
    }
    if (option == "--version") {
        std::fputs(VX_PRODUCT_NAME " " VX_VERSION "\n", out);
        return 0;
    }
    if (option == "--convert") {
        if (argc != 4) {
            std::fputs("vexmora3d: --convert needs an input and an output file\n", err);
            return 2;
        }
        return Convert(argv[2], argv[3], err);
    }
    if (option == "--info") {
        if (argc != 3) {
            std::fputs("vexmora3d: --info needs one file\n", err);
            return 2;
        }
        return Info(argv[2], out, err);
    }
    return std::nullopt;
}
