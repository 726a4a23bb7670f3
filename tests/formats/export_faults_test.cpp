// Every output format under the faults of a bad day: a full disk, a linked target, a
// write-protected target, another user's file, a stop signal in the middle. The old files stay
// as they were, nothing is left beside them, and the failure is told.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "formats_fixture.h"
#include "model/file_io.h"
#include "model/model_test_support.h"

namespace formats_test {
namespace {

namespace fs = std::filesystem;

struct Format {
    const char* ext;
    const char* companion;  // the file written beside the main one, or null
};
const Format kFormats[] = {{"dat", nullptr}, {"obj", "mtl"},    {"gltf", "bin"},
                           {"glb", nullptr}, {"stl", nullptr}, {"ply", nullptr}};

std::vector<std::string> NamesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The files of one export: the main file and its companion.
struct Target {
    Target(const TempDir& dir, const Format& f, const std::string& stem = "m")
        : main(dir / (stem + "." + f.ext)),
          companion(f.companion ? dir / (stem + "." + f.companion) : std::string()) {}
    void PlantOld() const {
        WriteText(main, "old main");
        if (!companion.empty()) WriteText(companion, "old companion");
    }
    void ExpectOld() const {
        EXPECT_EQ(ReadText(main), "old main");
        if (!companion.empty()) {
            EXPECT_EQ(ReadText(companion), "old companion");
        }
    }
    std::string main, companion;
};

// The sample mesh with both texture slots named, so OBJ writes its MTL.
std::vector<std::string> Textures(const TempDir& dir) {
    return {dir / "wall.png", dir / "floor.png"};
}

TEST(ExportFaults, AFullDiskChangesNothingAndSaysSo) {
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.ext);
        TempDir dir;
        const Target target(dir, f);
        target.PlantOld();
        const auto before = NamesIn(dir.path());
        // The file-size limit stands in for a full disk: writes beyond it fail.
        signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 200;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        std::string error;
        const bool ok = formats::Write(Sample(), Textures(dir), target.main, error);
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, SIG_DFL);
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
        target.ExpectOld();
        EXPECT_EQ(NamesIn(dir.path()), before);
    }
}

TEST(ExportFaults, ALinkedTargetIsWrittenThroughTheLink) {
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.ext);
        TempDir dir;
        const Target real(dir, f, "real"), link(dir, f, "link");
        real.PlantOld();
        fs::create_symlink(real.main, link.main);
        std::string error;
        ASSERT_TRUE(formats::Write(Sample(), Textures(dir), link.main, error)) << error;
        EXPECT_TRUE(fs::is_symlink(link.main));
        formats::ImportedModel back;
        ASSERT_TRUE(formats::Read(real.main, back, error)) << error;
        EXPECT_EQ(back.model.triangles.size(), Sample().triangles.size());
    }
}

TEST(ExportFaults, AWriteProtectedTargetIsRefused) {
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.ext);
        TempDir dir;
        ASSERT_TRUE(OpenToEveryone(dir.path()));
        const Target target(dir, f);
        target.PlantOld();
        ASSERT_EQ(chmod(target.main.c_str(), 0444), 0);
        if (!target.companion.empty()) {
            ASSERT_EQ(chmod(target.companion.c_str(), 0666), 0);
        }
        const auto before = NamesIn(dir.path());
        const AsUser verdict = RunAsUnprivileged([&] {
            std::string error;
            EXPECT_FALSE(formats::Write(Sample(), Textures(dir), target.main, error));
            EXPECT_NE(error.find("write-protected"), std::string::npos) << error;
            return true;
        });
        if (verdict == AsUser::CannotRun)
            GTEST_SKIP() << "cannot switch to the unprivileged user 65534";
        EXPECT_EQ(verdict, AsUser::Passed);
        target.ExpectOld();
        EXPECT_EQ(NamesIn(dir.path()), before);
    }
}

TEST(ExportFaults, ModeAndOwnerAreKept) {
    const bool root = geteuid() == 0;
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.ext);
        TempDir dir;
        const Target target(dir, f);
        target.PlantOld();
        for (const std::string& file : {target.main, target.companion}) {
            if (file.empty()) continue;
            ASSERT_EQ(chmod(file.c_str(), 0604), 0);
            // Only the superuser can hand a file to someone else.
            if (root) {
                ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
            }
        }
        std::string error;
        ASSERT_TRUE(formats::Write(Sample(), Textures(dir), target.main, error)) << error;
        for (const std::string& file : {target.main, target.companion}) {
            if (file.empty()) continue;
            SCOPED_TRACE(file);
            struct stat st {};
            ASSERT_EQ(stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0604u);
            if (root) {
                EXPECT_EQ(st.st_uid, 65534u);
                EXPECT_EQ(st.st_gid, 65534u);
            }
        }
    }
}

// A model whose files are larger than the file-size limit below in every format.
CKestruneModel GridModel() {
    CKestruneModel m;
    const int side = 40;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            m.points.push_back(
                MeshPoint{Vec3(1, 1, 1), Vec3(x * 0.37f, y * 1.13f, (x ^ y) * 0.011f)});
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const int a = y * side + x;
            m.triangles.push_back(Tri(a, a + 1, a + side, -1, 0, {0.25f, 0.5f, 0},
                                      {x * 0.001f, 0.5f, 0}, {0.5f, y * 0.001f, 0}));
        }
    return m;
}

// What --convert does on SIGTERM. The signal comes at a fixed point in the middle of writing: the
// write that passes the file-size limit raises it. The export ends by the signal and says so, the
// old files stay, and no temporary file is left.
TEST(ExportFaults, AStopSignalMidWriteLeavesTheOldFiles) {
    const CKestruneModel grid = GridModel();
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.ext);
        TempDir dir;
        const Target target(dir, f);
        target.PlantOld();
        const auto before = NamesIn(dir.path());
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(err[1], STDERR_FILENO);
            fileio::RemoveTemporariesOnInterrupt();
            signal(SIGXFSZ, [](int) { raise(SIGTERM); });
            rlimit small{4096, RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &small);
            std::string error;
            _exit(formats::Write(grid, {}, target.main, error) ? 0 : 1);
        }
        close(err[1]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        char text[256] = {};
        (void)!read(err[0], text, sizeof text - 1);
        close(err[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the export ended with " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        EXPECT_NE(std::string(text).find("interrupted"), std::string::npos) << text;
        target.ExpectOld();
        EXPECT_EQ(NamesIn(dir.path()), before);
    }
}

}  // namespace
}  // namespace formats_test
