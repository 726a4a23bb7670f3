// Model file throughput on a mesh of a million triangles: the editor's reader and writer against
// a plain fscanf / fprintf reader and writer of the same format, and the peak memory of a load;
// and the OBJ export of many materials.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_models.h"
#include "formats/formats.h"
#include "model/model.h"
#include "model/model_test_support.h"

namespace {

using bench::BigModel;

// Built once on the first call by the lambda; every later call returns the same object, so each
// save writes the same five texture names.
FakeServices& Textures() {
    static FakeServices services = [] {
        FakeServices s;
        for (int i = 0; i < 5; ++i)
            s.names.push_back("textures/surface_" + std::to_string(i) + ".png");
        return s;
    }();
    return services;
}

// One temporary directory for the whole run; every file a benchmark writes is named through
// Dir().File.
const TempDir& Dir() {
    static TempDir dir;
    return dir;
}

// The first call writes BigModel with the editor's writer and keeps the path. Every load benchmark
// and the agreement check read this one file, so both readers parse the same bytes.
const std::string& SavedFile() {
    static const std::string path = [] {
        const std::string p = Dir().File("big.dat");
        BigModel().File_Save(p, Textures());
        return p;
    }();
    return path;
}

// The size is read once, after a timing loop, and multiplied by the iteration count; each
// iteration rewrites the same model to the same path.
int64_t FileSize(const std::string& path) {
    return static_cast<int64_t>(std::filesystem::file_size(path));
}

// A reader in the classic style: formatted reads straight from the stream.
bool FscanfLoad(const std::string& name, CKestruneModel& m, ModelServices& services) {
    std::FILE* f = std::fopen(name.c_str(), "r");
    if (f == nullptr) return false;
    // The version is read but not checked. The counts are read as texture, point and triangle
    // counts, in that order.
    float version = 0;
    int textures = 0, points = 0, triangles = 0, ignored = 0;
    std::fscanf(f, "%f", &version);
    std::fscanf(f, "%i %i %i", &textures, &points, &triangles);
    std::vector<int> slots;
    char line[100];
    for (int n = 0; n < textures; ++n) {
        // The fscanf of the counts leaves the end of its line in the stream. This loop skips that
        // and any blank lines, so each name read is the next line that begins with something other
        // than a line break.
        while (std::fgets(line, sizeof line, f) != nullptr &&
               (line[0] == '\n' || line[0] == '\r')) {
        }
        // Cuts the name at its first CR or LF, so both LF and CRLF line ends give the bare name to
        // Texture_Load.
        line[std::strcspn(line, "\r\n")] = '\0';
        slots.push_back(services.Texture_Load(line, -1));
    }
    // Both arrays are sized from the header's counts before any record is read. The file holds no
    // point colours, so each point is set to white. The index that opens each record is read into
    // ignored and dropped.
    m.Point_Set_Count(points);
    m.Triangle_Set_Count(triangles);
    for (MeshPoint& p : m.points) {
        p.color = Vec3(1, 1, 1);
        std::fscanf(f, "%i", &ignored);
        std::fscanf(f, "%f %f %f", &p.position.x, &p.position.y, &p.position.z);
    }
    for (MeshTriangle& t : m.triangles) {
        int n = -1;
        std::fscanf(f, "%i", &ignored);
        std::fscanf(f, "%i", &n);
        // A file texture number in 0..textures-1 maps to the slot Texture_Load returned for that
        // header line; anything else, such as -1 for an untextured triangle, becomes -1.
        t.texture = n >= 0 && n < textures ? slots[static_cast<size_t>(n)] : -1;
        std::fscanf(f, "%i", &t.group);
        std::fscanf(f, "%i %i %i", &t.point_index[0], &t.point_index[1], &t.point_index[2]);
        // Only x and y of each of the three uv pairs come from the file.
        for (Vec3& uv : t.uv) std::fscanf(f, "%f %f", &uv.x, &uv.y);
    }
    std::fclose(f);
    // The file holds neither centres nor normals, so both are derived once all records are in.
    m.Update_Centers();
    m.Update_Normals();
    return true;
}

bool FprintfSave(const std::string& name, const CKestruneModel& m, ModelServices& services) {
    std::FILE* f = std::fopen(name.c_str(), "w");
    if (f == nullptr) return false;
    // The header is "0.5", then the three counts, with blank lines between sections. Point records
    // are index, tab, x y z. Triangle records are index, tab, texture, group, three point indices
    // and three uv pairs. Every float uses %f's six decimals: point 7 at (1, 0.5, 0) is written as
    // "7\t1.000000 0.500000 0.000000".
    std::fprintf(f, "0.5\n\n%i %i %i\n\n", services.Texture_Count(), m.Point_Get_Count(),
                 m.Triangle_Get_Count());
    for (int i = 0; i < services.Texture_Count(); ++i)
        std::fprintf(f, "%s\n", services.Texture_Get_Name(i).c_str());
    std::fprintf(f, "\n");
    for (int i = 0; i < m.Point_Get_Count(); ++i) {
        const Vec3& p = m.points[static_cast<size_t>(i)].position;
        std::fprintf(f, "%i\t%f %f %f\n", i, p.x, p.y, p.z);
    }
    std::fprintf(f, "\n");
    for (int j = 0; j < m.Triangle_Get_Count(); ++j) {
        const MeshTriangle& t = m.triangles[static_cast<size_t>(j)];
        std::fprintf(f, "%i\t%i %i %i %i %i", j, t.texture, t.group, t.point_index[0],
                     t.point_index[1], t.point_index[2]);
        std::fprintf(f, " %f %f", t.uv[0].x, t.uv[0].y);
        std::fprintf(f, " %f %f", t.uv[1].x, t.uv[1].y);
        std::fprintf(f, " %f %f\n", t.uv[2].x, t.uv[2].y);
    }
    // The result is fclose's, so a write error that appears only when the stream is flushed still
    // fails the save.
    return std::fclose(f) == 0;
}

// Kilobytes of a /proc/self/status field.
int64_t StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    // A line matches only if the field name is followed directly by ':', so a longer name with the
    // same start does not match. stoll skips the blanks and stops at " kB": "VmHWM:   204800 kB"
    // gives 204800. If no line matches, the result is -1.
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0 && line[length] == ':')
            return std::stoll(line.substr(length + 1));
    return -1;
}

// Counts capacity rather than size, so any slack the vectors hold is counted as model memory.
double ModelBytes(const CKestruneModel& m) {
    return static_cast<double>(m.points.capacity() * sizeof(MeshPoint) +
                               m.triangles.capacity() * sizeof(MeshTriangle));
}

void BM_Save(benchmark::State& state) {
    const std::string path = Dir().File("save.dat");
    for (auto _ : state) {
        if (!BigModel().File_Save(path, Textures())) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * FileSize(path));
}

void BM_SaveFprintf(benchmark::State& state) {
    const std::string path = Dir().File("save_fprintf.dat");
    for (auto _ : state) {
        if (!FprintfSave(path, BigModel(), Textures())) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * FileSize(path));
}

void BM_Load(benchmark::State& state) {
    const std::string& path = SavedFile();
    {
        // Peak resident memory of one load, against the size of the model it produces.
        std::ofstream("/proc/self/clear_refs") << "5";
        // Untimed, one load. Peak kB minus the resident kB before, times 1024, gives bytes.
        // peak_per_model divides that by ModelBytes: 1.0 would mean the load needed no more than
        // the model it produced. The block ends before the timed loop.
        const int64_t before = StatusKb("VmRSS");
        FakeServices services;
        CKestruneModel m;
        m.File_Load(path, services);
        const int64_t peak = StatusKb("VmHWM");
        const double model = ModelBytes(m);
        state.counters["model_MB"] = model / 1e6;
        state.counters["peak_MB"] = static_cast<double>(peak - before) * 1024.0 / 1e6;
        state.counters["peak_per_model"] = static_cast<double>(peak - before) * 1024.0 / model;
    }
    for (auto _ : state) {
        FakeServices services;
        CKestruneModel m;
        if (!m.File_Load(path, services)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(m.triangles.data());
    }
    state.SetBytesProcessed(state.iterations() * FileSize(path));
}

// The same loads and saves with someone listening to the progress (as the window does): the
// figures should match the ones without.
void BM_LoadWithProgress(benchmark::State& state) {
    const std::string& path = SavedFile();
    int calls = 0;
    // Counts each report and always returns true, since calls is positive after the increment. The
    // reports counter is the average count per load.
    const CKestruneModel::Progress progress = [&](double) { return ++calls > 0; };
    for (auto _ : state) {
        FakeServices services;
        CKestruneModel m;
        if (!m.File_Load(path, services, nullptr, progress)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(m.triangles.data());
    }
    state.counters["reports"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * FileSize(path));
}

void BM_SaveWithProgress(benchmark::State& state) {
    const std::string path = Dir().File("save_progress.dat");
    int calls = 0;
    const CKestruneModel::Progress progress = [&](double) { return ++calls > 0; };
    for (auto _ : state) {
        if (!BigModel().File_Save(path, Textures(), nullptr, progress))
            state.SkipWithError("save failed");
    }
    state.counters["reports"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * FileSize(path));
}

void BM_LoadFscanf(benchmark::State& state) {
    const std::string& path = SavedFile();
    for (auto _ : state) {
        FakeServices services;
        CKestruneModel m;
        FscanfLoad(path, m, services);
        benchmark::DoNotOptimize(m.triangles.data());
    }
    state.SetBytesProcessed(state.iterations() * FileSize(path));
}

// A damaged file that claims far more than it holds: a 1 GB sparse file (holes read as NUL bytes)
// whose counts declare 130 million points. It is refused at the first point; the memory a load
// claims stays with what was really read, not with what the file declares.
void BM_LoadRefusesAnEmptyClaim(benchmark::State& state) {
    const std::string path = Dir().File("sparse.dat");
    constexpr int64_t kSparseBytes = int64_t{1} << 30;
    constexpr int64_t kClaimedPoints = 130000000;
    {
        // The header declares kClaimedPoints after the version. resize_file then extends the file
        // to 1 GiB, and the added bytes read as NUL.
        std::ofstream(path, std::ios::binary) << "0.2 " << kClaimedPoints << " 0\n";
        std::filesystem::resize_file(path, static_cast<uintmax_t>(kSparseBytes));
    }
    std::ofstream("/proc/self/clear_refs") << "5";
    const int64_t before = StatusKb("VmRSS");
    // Stays true only if File_Load returns false in every iteration; a single accepted load fails
    // the benchmark.
    bool refused = true;
    for (auto _ : state) {
        FakeServices services;
        CKestruneModel m;
        refused = refused && !m.File_Load(path, services);
    }
    // The peak covers every iteration's load. Taking the max with 0 keeps a fall in resident
    // memory from showing as a negative figure. claimed_MB is what the declared count would take
    // at sizeof(MeshPoint) per point.
    const int64_t peak = StatusKb("VmHWM");
    if (!refused) state.SkipWithError("the damaged file was accepted");
    state.counters["file_MB"] = static_cast<double>(kSparseBytes) / 1e6;
    state.counters["claimed_MB"] =
        static_cast<double>(kClaimedPoints * int64_t{sizeof(MeshPoint)}) / 1e6;
    state.counters["peak_MB"] =
        static_cast<double>(std::max<int64_t>(0, peak - before)) * 1024.0 / 1e6;
    std::filesystem::remove(path);
}

// Both readers must agree before their speeds mean anything.
void BM_ReadersAgree(benchmark::State& state) {
    FakeServices a, b;
    CKestruneModel fast, slow;
    // Neither load's result is checked. Equal sizes are required first; the comparison then stops
    // at the first point position or triangle that differs.
    fast.File_Load(SavedFile(), a);
    FscanfLoad(SavedFile(), slow, b);
    bool same =
        fast.points.size() == slow.points.size() && fast.triangles.size() == slow.triangles.size();
    for (size_t i = 0; same && i < fast.points.size(); ++i)
        same = fast.points[i].position.Equals(slow.points[i].position);
    for (size_t j = 0; same && j < fast.triangles.size(); ++j)
        same = fast.triangles[j].Equals(slow.triangles[j]);
    // The comparison is done once, before and outside the loop; the loop only keeps the result
    // from being optimized away.
    for (auto _ : state) benchmark::DoNotOptimize(same);
    if (!same) state.SkipWithError("the readers disagree");
}

}  // namespace

// OBJ export of a model whose 1,500 textures share one file name (in as many folders): every
// material needs a name of its own, which must not cost a search through all names so far.
void BM_ObjExportManyTexturesOfOneName(benchmark::State& state) {
    CKestruneModel model;
    std::vector<std::string> textures;
    // Three points that every triangle uses. Triangle i takes texture i, whose path is
    // t<i>/wall.png, so all 1,500 paths share the name wall.png in different folders.
    for (int i = 0; i < 3; ++i) model.points.push_back(MeshPoint{Vec3(1, 1, 1), Vec3(i, i * i, 0)});
    for (int i = 0; i < 1500; ++i) {
        textures.push_back(Dir().File("t" + std::to_string(i) + "/wall.png"));
        MeshTriangle t = DefaultTriangle();
        t.point_index[0] = 0;
        t.point_index[1] = 1;
        t.point_index[2] = 2;
        t.texture = i;
        model.triangles.push_back(t);
    }
    const std::string path = Dir().File("many.obj");
    std::string error;
    for (auto _ : state) {
        if (!formats::Write(model, textures, path, error)) state.SkipWithError(error.c_str());
    }
}

BENCHMARK(BM_ReadersAgree)->Iterations(1);
BENCHMARK(BM_ObjExportManyTexturesOfOneName)->Unit(benchmark::kMillisecond);
// The million-triangle file work is fixed at three iterations.
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveFprintf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadWithProgress)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveWithProgress)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadFscanf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadRefusesAnEmptyClaim)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
