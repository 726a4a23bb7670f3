#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "support/temp_dir.h"

namespace {

// Imports read back here in this process run the built editor as their worker.
const bool kWorkerProgramSet = [] {
    if (const char* bin = std::getenv("VEXMORA_BIN")) formats::SetImportWorkerProgram(bin);
    return true;
}();

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct Result {
    int code = -1;
    std::string out, err;
};

// Runs the editor's program with its own temporary and runtime folders and no display at all:
// no DISPLAY, no WAYLAND_DISPLAY, while Qt is told to use X11, so anything that made a
// QApplication would fail.
Result RunProgram(const TempDir& dir, std::vector<std::string> args,
                  const std::string& lang = "C") {
    const char* bin = std::getenv("VEXMORA_BIN");
    std::filesystem::create_directories(dir.path() / "tmp");
    std::filesystem::create_directories(dir.path() / "run");
    std::filesystem::permissions(dir.path() / "run", std::filesystem::perms::owner_all);
    std::vector<std::string> env = {"TMPDIR=" + dir / "tmp",
                                    "XDG_RUNTIME_DIR=" + dir / "run",
                                    "HOME=" + dir.path().string(),
                                    "QT_QPA_PLATFORM=xcb",
                                    "LANG=" + lang,
                                    "LC_ALL=" + lang,
                                    "ASAN_OPTIONS=detect_leaks=1"};
    if (const char* locales = std::getenv("LOCPATH"))
        env.push_back(std::string("LOCPATH=") + locales);
    args.insert(args.begin(), bin);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string outPath = dir / "stdout", errPath = dir / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    Result r;
    if (posix_spawn(&pid, bin, &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = ReadText(outPath);
    r.err = ReadText(errPath);
    return r;
}

const char* kQuad =
    "mtllib quad.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "usemtl wall\nf 1/1 2/2 3/3 4/4\n";

class CommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("VEXMORA_BIN") == nullptr)
            GTEST_SKIP() << "VEXMORA_BIN is set by ctest to the built program";
        WriteText(dir / "quad.obj", kQuad);
        WriteText(dir / "quad.mtl", "newmtl wall\nmap_Kd wall.png\n");
    }
    TempDir dir;
};

TEST_F(CommandLine, ConvertsBetweenFormatsWithoutADisplay) {
    for (const char* out : {"q.gltf", "q.glb", "q.stl", "q.ply", "q.obj", "q.dat"}) {
        const Result r = RunProgram(dir, {"--convert", dir / "quad.obj", dir / out});
        EXPECT_EQ(r.code, 0) << out << ": " << r.err;
        EXPECT_EQ(r.err, "") << out;
        formats::ImportedModel back;
        std::string error;
        ASSERT_TRUE(formats::Read(dir / out, back, error)) << out << ": " << error;
        EXPECT_EQ(back.model.Triangle_Get_Count(), 2) << out;
        EXPECT_EQ(back.model.Point_Get_Count(), 4) << out;
    }
    // Back from glTF to OBJ: the same file as one written straight from the OBJ.
    EXPECT_EQ(RunProgram(dir, {"--convert", dir / "q.gltf", dir / "via.obj"}).code, 0);
    std::string direct = ReadText(dir / "q.obj"), via = ReadText(dir / "via.obj");
    direct.replace(direct.find("q.mtl"), 5, "via.mtl");
    EXPECT_EQ(via, direct);
}

TEST_F(CommandLine, FailuresExitNonZeroWithOneLineOnStandardError) {
    WriteText(dir / "bad.obj", "v 0 0 0\nf 1 1 9\n");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string line;
    };
    const Case cases[] = {
        {{"--convert", dir / "none.obj", dir / "o.obj"},
         1,
         "vexmora3d: cannot read " + dir / "none.obj" + ": the file does not exist\n"},
        {{"--convert", dir / "bad.obj", dir / "o.glb"},
         1,
         "vexmora3d: cannot read " + dir / "bad.obj" +
             ": line 2: a face's point index 9 is out of range (1 point so far)\n"},
        {{"--convert", dir / "quad.obj", dir / "o.fbx"},
         1,
         "vexmora3d: cannot write " + dir / "o.fbx" +
             ": files of type \".fbx\" cannot be written\n"},
        {{"--convert", dir / "quad.obj", dir / "no/folder/o.obj"}, 1, ""},
        {{"--convert", dir / "quad.obj"},
         2,
         "vexmora3d: --convert needs an input and an output file\n"},
        {{"--info"}, 2, "vexmora3d: --info needs one file\n"},
        {{"--info", dir.path().string()}, 1, ""},
    };
    for (const Case& c : cases) {
        const Result r = RunProgram(dir, c.args);
        EXPECT_EQ(r.code, c.code) << c.args.back();
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("vexmora3d: ", 0), 0u) << r.err;
        if (!c.line.empty()) {
            EXPECT_EQ(r.err, c.line);
        }
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "o.glb"));
}

TEST_F(CommandLine, InfoPrintsCountsTexturesAndBoundsInPlainNumbers) {
    WriteText(dir / "m.obj", "v -1.5 0 2\nv 3 0.25 -4\nv 0 1e-3 0\nf 1 2 3\n");
    const char* lang = std::getenv("LOCPATH") != nullptr ? "de_DE.UTF-8" : "C";
    Result r = RunProgram(dir, {"--info", dir / "m.obj"}, lang);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "File: " + dir / "m.obj" +
            "\nPoints: 3\nTriangles: 1\nTextures: 0\nBounds: (-1.5, 0, -4) to (3, 0.25, 2)\n");
    r = RunProgram(dir, {"--info", dir / "quad.obj"});
    EXPECT_EQ(r.out, "File: " + dir / "quad.obj" + "\nPoints: 4\nTriangles: 2\nTextures: 1\n  " +
                         dir / "wall.png" + "\nBounds: (0, 0, 0) to (1, 1, 0)\n");
}

TEST_F(CommandLine, HelpAndVersion) {
    Result r = RunProgram(dir, {"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "Vexmora 3D 0.76\n");
    r = RunProgram(dir, {"--help"});
    EXPECT_EQ(r.code, 0);
    for (const char* text :
         {"--convert IN OUT", "--info FILE", "--version", "Writes: .dat .obj .gltf .glb .stl .ply"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

}  // namespace
