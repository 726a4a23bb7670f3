// Interchange on a mesh of a million triangles: our OBJ reader and writer against the Open Asset
// Import Library's (no post-processing), glTF export, and the peak memory of an OBJ import
// against the model it produces. A summary at the end puts each pair side by side.

#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench_models.h"
#include "formats/format_io.h"
#include "formats/formats.h"
#include "model/file_io.h"
#include "support/temp_dir.h"

namespace {

using bench::BigModel;
using bench::kPoints;
using bench::kTriangles;

// The five texture paths, textures/surface_0.png to textures/surface_4.png, are built once; every
// write in this file passes the same list.
const std::vector<std::string>& Textures() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (int i = 0; i < 5; ++i) n.push_back("textures/surface_" + std::to_string(i) + ".png");
        return n;
    }();
    return names;
}

// One temporary directory lives in a function-local static through every benchmark and the summary
// in main, and each output path is made with File.
const TempDir& Dir() {
    static TempDir dir;
    return dir;
}

// The big model is written to OBJ on the first call only; later calls return the path without
// writing again. A failed export is only printed, and the path is still returned, so the readers
// then report the error.
const std::string& ObjFile() {
    static const std::string path = [] {
        const std::string p = Dir().File("big.obj");
        std::string error;
        if (!formats::Write(BigModel(), Textures(), p, error))
            std::fprintf(stderr, "export failed: %s\n", error.c_str());
        return p;
    }();
    return path;
}

// std::filesystem::file_size throws if the file does not exist.
int64_t FileSize(const std::string& path) {
    return static_cast<int64_t>(std::filesystem::file_size(path));
}

// Returns the number after the colon on the first line of /proc/self/status that starts with key,
// or 0 if none does. For "VmHWM:   812345 kB", stoll skips the spaces and stops at " kB", giving
// 812345.
int64_t StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stoll(line.substr(line.find(':') + 1));
    return 0;
}

void BM_ObjImport(benchmark::State& state) {
    const std::string& path = ObjFile();
    {
        // Peak resident memory of one import, against the size of the model it produces.
        std::ofstream("/proc/self/clear_refs") << "5";
        // Writing 5 to clear_refs just above resets VmHWM to the current resident size, so the
        // VmHWM read after Read is the peak of this one import.
        const int64_t before = StatusKb("VmRSS");
        formats::ImportedModel in;
        std::string error;
        formats::Read(path, in, error);
        const int64_t peak = StatusKb("VmHWM");
        // The model's size counts only the point and triangle arrays, by element count and not by
        // capacity.
        const double model = static_cast<double>(in.model.points.size() * sizeof(MeshPoint) +
                                                 in.model.triangles.size() * sizeof(MeshTriangle));
        state.counters["model_MB"] = model / 1e6;
        // kB to MB: a rise of 500,000 kB gives 500,000 × 1024 / 1e6 = 512 MB.
        state.counters["peak_MB"] = static_cast<double>(peak - before) * 1024.0 / 1e6;
        state.counters["peak_per_model"] = static_cast<double>(peak - before) * 1024.0 / model;
    }
    // The timed loop repeats the import; the measured import above runs once, before the clock
    // starts.
    for (auto _ : state) {
        formats::ImportedModel in;
        std::string error;
        if (!formats::Read(path, in, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(in.model.triangles.data());
    }
    // The file size per iteration lets the library report the import rate in bytes per second.
    state.SetBytesProcessed(state.iterations() * FileSize(path));
}

void BM_ObjImportAssimp(benchmark::State& state) {
    const std::string& path = ObjFile();
    for (auto _ : state) {
        Assimp::Importer importer;
        // Flags of 0 ask for no post-processing. The scene belongs to the importer, so the time to
        // free it at the end of each iteration is also measured.
        const aiScene* scene = importer.ReadFile(path, 0);
        if (scene == nullptr) state.SkipWithError(importer.GetErrorString());
        benchmark::DoNotOptimize(scene);
    }
    state.SetBytesProcessed(state.iterations() * FileSize(path));
}

void BM_ObjExport(benchmark::State& state) {
    const std::string path = Dir().File("export.obj");
    const CKestruneModel& model = BigModel();  // made before the clock starts
    for (auto _ : state) {
        std::string error;
        // Each iteration overwrites the same path, so the size read after the loop is that of the
        // last export.
        if (!formats::Write(model, Textures(), path, error)) state.SkipWithError(error.c_str());
    }
    state.SetBytesProcessed(state.iterations() * FileSize(path));
}

// Yardstick: the OBJ writer as it was before uvs were shared, a `vt` line for every corner,
// with the same buffered writer, the same safe replacement and the same group and material runs.
// As the writer did it then: the same check, the MTL first, the OBJ last, both replaced together.
bool WritePerCornerUv(const CKestruneModel& model, const std::string& path, std::string& error) {
    // A failed finiteness check returns before any file is opened.
    if (!formats::CheckFinite(model, true, error)) return false;
    // Both files are added to one replacement, and neither replaces its target until Commit; the
    // early returns never reach Commit.
    fileio::Replacement replacement;
    fileio::OutputFile* mtlFile = replacement.Add(Dir().File("export_per_corner.mtl"), error);
    if (mtlFile == nullptr) return false;
    formats::FileWriter mtl(*mtlFile);
    mtl.Put("# Vexmora 3D\n");
    for (const std::string& texture : Textures()) {
        mtl.Put("\nnewmtl ");
        // The material name is the part after the last '/': "textures/surface_3.png" gives
        // "surface_3.png". With no '/', rfind returns npos, npos + 1 wraps to 0, and the whole
        // name is used.
        mtl.Put(std::string_view(texture).substr(texture.rfind('/') + 1));
        mtl.Put("\nKd 1 1 1\nmap_Kd ");
        mtl.Put(texture);
        mtl.Put("\n");
    }
    mtl.Put("\nnewmtl untextured\nKd 1 1 1\n");
    mtl.Flush();
    fileio::OutputFile* file = replacement.Add(path, error);
    if (file == nullptr) return false;
    formats::FileWriter obj(*file);
    obj.Put("# Vexmora 3D\nmtllib export_per_corner.mtl\n");
    for (const MeshPoint& p : model.points) {
        obj.Put("v ");
        obj.PutFloat(p.position.x);
        obj.Put(' ');
        obj.PutFloat(p.position.y);
        obj.Put(' ');
        obj.PutFloat(p.position.z);
        obj.Put('\n');
    }
    for (const MeshTriangle& t : model.triangles)
        for (const Vec3& uv : t.uv) {
            obj.Put("vt ");
            obj.PutFloat(uv.x);
            obj.Put(' ');
            obj.PutFloat(uv.y);
            obj.Put('\n');
        }
    // group starts at 0, so the leading triangles of group 0 get no g line. material starts at -1,
    // so the first triangle whose texture is not -1 writes a usemtl.
    int material = -1, group = 0;
    long long corner = 0;
    for (const MeshTriangle& t : model.triangles) {
        if (t.group != group) {
            group = t.group;
            obj.Put("g group_");
            obj.PutInt(group);
            obj.Put('\n');
        }
        if (t.texture != material) {
            material = t.texture;
            obj.Put("usemtl surface_");
            obj.PutInt(material);
            obj.Put('\n');
        }
        obj.Put('f');
        for (int k = 0; k < 3; ++k) {
            obj.Put(' ');
            // OBJ indices count from 1. The corner counter is pre-incremented, so triangle t,
            // corner k uses vt 3t + k + 1: triangle 0 takes 1, 2 and 3, and triangle 1 takes 4, 5
            // and 6, matching the vt order above.
            obj.PutInt(t.point_index[k] + 1);
            obj.Put('/');
            obj.PutInt(++corner);
        }
        obj.Put('\n');
    }
    // The buffered text is flushed before Commit, so the file that replaces the target is
    // complete.
    obj.Flush();
    return replacement.Commit(error);
}

// Our OBJ export and the yardstick in turns, each round in the other order, so that neither
// gains from what ran just before it (the heap, the page cache); the counters hold each one's
// mean.
void BM_ObjExportSharedVsPerCorner(benchmark::State& state) {
    const CKestruneModel& model = BigModel();
    const std::string shared = Dir().File("export_shared.obj");
    const std::string perCorner = Dir().File("export_per_corner.obj");
    double sharedSeconds = 0, perCornerSeconds = 0;
    int round = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            // Round 0 runs ours and then the yardstick; round 1 runs the yardstick and then ours.
            // Over the four fixed iterations, each one goes first twice.
            const bool ours = (k == 0) == (round % 2 == 0);
            std::string error;
            const auto start = std::chrono::steady_clock::now();
            const bool ok = ours ? formats::Write(model, Textures(), shared, error)
                                 : WritePerCornerUv(model, perCorner, error);
            // Each write is timed with its own steady-clock pair, because both writes share one
            // library iteration.
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!ok) state.SkipWithError(error.c_str());
            (ours ? sharedSeconds : perCornerSeconds) += seconds;
        }
        ++round;
    }
    // round equals the iterations run, so each counter is one writer's mean time in milliseconds.
    state.counters["shared_ms"] = sharedSeconds * 1e3 / round;
    state.counters["per_corner_ms"] = perCornerSeconds * 1e3 / round;
}

// The same import and export with a listener, as the window and the command line use them.
void BM_ObjImportWithProgress(benchmark::State& state) {
    long calls = 0;
    // The listener counts each report and returns true for any count reached here. reports is then
    // the mean number of calls per import.
    const formats::Progress progress = [&](double) { return ++calls > 0; };
    for (auto _ : state) {
        formats::ImportedModel in;
        std::string error;
        if (!formats::Read(ObjFile(), in, error, progress)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(in.model.triangles.data());
    }
    state.counters["reports"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}

void BM_ObjExportWithProgress(benchmark::State& state) {
    const std::string path = Dir().File("export_progress.obj");
    long calls = 0;
    const formats::Progress progress = [&](double) { return ++calls > 0; };
    for (auto _ : state) {
        std::string error;
        if (!formats::Write(BigModel(), Textures(), path, error, progress))
            state.SkipWithError(error.c_str());
    }
    state.counters["reports"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}

// Assimp writes the same mesh, as its own importer read it from our file.
void BM_ObjExportAssimp(benchmark::State& state) {
    Assimp::Importer importer;
    // The importer reads our file once, outside the clock, and lives until the function returns,
    // so its scene stays valid for every export in the loop.
    const aiScene* scene = importer.ReadFile(ObjFile(), 0);
    if (scene == nullptr) {
        state.SkipWithError(importer.GetErrorString());
        return;
    }
    const std::string path = Dir().File("export_assimp.obj");
    for (auto _ : state) {
        Assimp::Exporter exporter;
        // A new exporter is made each iteration, so its setup is timed along with the write.
        if (exporter.Export(scene, "obj", path) != AI_SUCCESS)
            state.SkipWithError(exporter.GetErrorString());
    }
    state.SetBytesProcessed(state.iterations() * FileSize(path));
}

void BM_GltfExport(benchmark::State& state) {
    // An argument of 0 writes .gltf and any other value writes .glb; the path's extension is the
    // only difference between the two runs.
    const std::string path = Dir().File(state.range(0) != 0 ? "export.glb" : "export.gltf");
    for (auto _ : state) {
        std::string error;
        if (!formats::Write(BigModel(), Textures(), path, error))
            state.SkipWithError(error.c_str());
    }
}

// Our glTF reader on the same mesh, as our writer puts it in a .gltf + .bin or a .glb.
void BM_GltfImport(benchmark::State& state) {
    const std::string path = Dir().File(state.range(0) != 0 ? "import.glb" : "import.gltf");
    std::string error;
    // The file is written once, before the clock starts, by our own writer, so only reading is
    // timed.
    if (!formats::Write(BigModel(), Textures(), path, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        formats::ImportedModel in;
        if (!formats::Read(path, in, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(in.model.triangles.data());
    }
}

// 200 faces of a concave spiral of 1,024 corners each (826 KB of OBJ): every face is split by
// ear clipping, which must not grow with the square of the corners.
void BM_ObjImportSpiralFaces(benchmark::State& state) {
    const std::string path = Dir().File("spiral.obj");
    std::string obj, face = "f";
    // Two arms of 512 points cover angles 0 to 6π, three turns. Side 0 runs outward with i = k.
    // Side 1 runs back with i = 511 − k, at a radius 0.1 smaller, so together they trace a thin,
    // closed, concave band.
    const int half = 512;
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < half; ++k) {
            const int i = side == 0 ? k : half - 1 - k;
            const double a = 6 * 3.14159265358979 * i / (half - 1), r = 1 + 0.2 * a - 0.1 * side;
            obj += "v " + std::to_string(r * std::cos(a)) + " " + std::to_string(r * std::sin(a)) +
                   " 0\n";
            // Face indices follow the written order: side 0, k gives k + 1, and side 1, k gives
            // 513 + k. So corner 513 is the outer end of the inner arm, at angle 6π.
            face += " " + std::to_string(side * half + k + 1);
        }
    // The 200 faces repeat one line and share the same 1,024 vertices, so the file's size comes
    // mostly from the face lines.
    for (int f = 0; f < 200; ++f) obj += face + "\n";
    std::ofstream(path, std::ios::binary) << obj;
    std::string error;
    for (auto _ : state) {
        formats::ImportedModel in;
        if (!formats::Read(path, in, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(in.model.triangles.data());
    }
}

// Keeps each benchmark's time per iteration for the summary.
class SideBySide : public benchmark::ConsoleReporter {
  public:
    // Keyed by the library's run name, such as "BM_ObjImport/iterations:3"; a counter key adds "/"
    // and the counter's name.
    std::map<std::string, double> seconds, cpuSeconds;
    std::map<std::string, double> counters;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // Time per iteration is the accumulated wall time divided by the iteration count; the
            // CPU map below does the same with CPU time.
            seconds[r.benchmark_name()] =
                r.real_accumulated_time / static_cast<double>(r.iterations);
            cpuSeconds[r.benchmark_name()] =
                r.cpu_accumulated_time / static_cast<double>(r.iterations);
            for (const auto& [name, c] : r.counters)
                counters[r.benchmark_name() + "/" + name] = c.value;
        }
        // The runs are still passed on, so the usual console table prints as well.
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

// The fixed iteration counts become part of each run's name, as "/iterations:3", and the lookups
// in main use those exact names.
BENCHMARK(BM_ObjImport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ObjImportAssimp)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ObjExport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ObjExportSharedVsPerCorner)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ObjExportAssimp)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ObjImportWithProgress)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ObjExportWithProgress)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GltfExport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GltfImport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ObjImportSpiralFaces)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    SideBySide reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The count check returns 0.0 for a run that did not take place, such as one filtered out,
    // without inserting it into the map.
    auto s = [&](const char* name) {
        return reporter.seconds.count(name) ? reporter.seconds[name] : 0.0;
    };
    // If no benchmark wrote the OBJ file, this call writes it, so a size is always available.
    const double mb = static_cast<double>(FileSize(ObjFile())) / 1e6;
    // On a shared machine the wall time also holds time the process waited for a core.
    const double importCpu = reporter.cpuSeconds.count("BM_ObjImport/iterations:3")
                                 ? reporter.cpuSeconds["BM_ObjImport/iterations:3"]
                                 : 0.0;
    std::printf("\nOn %d points, %d triangles (OBJ file %.0f MB):\n", kPoints, kTriangles, mb);
    std::printf(
        "  OBJ import   ours %7.0f ms (%5.0f MB/s)   assimp %7.0f ms   ours is %.1fx faster "
        "(target >= 3x, >= 400 MB/s)\n",
        s("BM_ObjImport/iterations:3") * 1e3, mb / s("BM_ObjImport/iterations:3"),
        s("BM_ObjImportAssimp/iterations:1") * 1e3,
        s("BM_ObjImportAssimp/iterations:1") / s("BM_ObjImport/iterations:3"));
    std::printf("               ours by CPU time %7.0f ms (%5.0f MB/s)\n", importCpu * 1e3,
                mb / importCpu);
    std::printf(
        "  OBJ export   ours %7.0f ms   assimp %7.0f ms   ours is %.1fx faster (target >= 5x)\n",
        s("BM_ObjExport/iterations:3") * 1e3, s("BM_ObjExportAssimp/iterations:1") * 1e3,
        s("BM_ObjExportAssimp/iterations:1") / s("BM_ObjExport/iterations:3"));
    // operator[] on the counters map yields 0 for a missing key; the ratio below is guarded
    // against a per-corner time of 0.
    const double sharedMs =
                     reporter.counters["BM_ObjExportSharedVsPerCorner/iterations:4/shared_ms"],
                 perCornerMs =
                     reporter.counters["BM_ObjExportSharedVsPerCorner/iterations:4/per_corner_ms"];
    std::printf(
        "  OBJ export in turns: shared vt %7.0f ms   a vt per corner (as before sharing) "
        "%7.0f ms   %.2fx (target <= 1x)\n",
        sharedMs, perCornerMs, perCornerMs > 0 ? sharedMs / perCornerMs : 0.0);
    std::printf(
        "  with a progress listener: OBJ import %7.0f ms (without %7.0f ms), OBJ export %7.0f ms "
        "(without %7.0f ms)\n",
        s("BM_ObjImportWithProgress/iterations:3") * 1e3, s("BM_ObjImport/iterations:3") * 1e3,
        s("BM_ObjExportWithProgress/iterations:3") * 1e3, s("BM_ObjExport/iterations:3") * 1e3);
    std::printf("  glTF export  .gltf %5.0f ms   .glb %5.0f ms   (target < 1000 ms)\n",
                s("BM_GltfExport/0/iterations:3") * 1e3, s("BM_GltfExport/1/iterations:3") * 1e3);
    // The OBJ import time is the base for both glTF ratios on the next line: a .gltf import of 900
    // ms against OBJ at 600 ms prints 1.5x.
    const double objImport = s("BM_ObjImport/iterations:3");
    std::printf("  import       OBJ %5.0f ms   .gltf %5.0f ms (%.1fx)   .glb %5.0f ms (%.1fx)   "
                "(target: glTF within 1.5x of OBJ)\n",
                objImport * 1e3, s("BM_GltfImport/0/iterations:3") * 1e3,
                s("BM_GltfImport/0/iterations:3") / objImport,
                s("BM_GltfImport/1/iterations:3") * 1e3,
                s("BM_GltfImport/1/iterations:3") / objImport);
    std::printf(
        "  OBJ import peak memory %.0f MB for a model of %.0f MB: %.2fx the model (target < 2x)\n",
        reporter.counters["BM_ObjImport/iterations:3/peak_MB"],
        reporter.counters["BM_ObjImport/iterations:3/model_MB"],
        reporter.counters["BM_ObjImport/iterations:3/peak_per_model"]);
    // Shutdown comes after the summary, since the summary only reads the reporter's maps.
    benchmark::Shutdown();
    return 0;
}
