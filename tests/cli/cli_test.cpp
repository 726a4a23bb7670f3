/*
 * Runs the built editor program, named by VEXMORA_BIN, as a child process and checks its
 * converter, its info printer and its argument errors by exit code, standard output and standard
 * error. RunProgram starts the program with posix_spawn in private temporary, runtime and home
 * folders with no display set. It sends standard output to a file and standard error to a file, a
 * pipe or a pseudo-terminal, then waits and records the exit status and peak resident size. The
 * results are read back in this process through formats::Read. Each CommandLine test starts from a
 * fresh folder holding a textured quad OBJ and its material file, and skips when VEXMORA_BIN is
 * unset. The last test calls Read and Write directly to check progress reports and cancellation.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "formats/read_options.h"
#include "support/temp_dir.h"

namespace {

// Imports read back here in this process run the built editor as their worker.
const bool kWorkerProgramSet = [] {
    // Runs during static initialisation, before any test, so every in-process read already uses
    // the built program as its worker. When the variable is unset, nothing is set.
    if (const char* bin = std::getenv("VEXMORA_BIN")) formats::SetImportWorkerProgram(bin);
    return true;
}();

std::string ReadText(const std::string& path) {
    // Binary mode keeps bytes exact for comparisons with images and whole files. A file that
    // cannot be opened reads back as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
    // The unnamed stream is flushed and closed at the end of the statement, so the file is
    // complete before the next line runs.
    std::ofstream(path, std::ios::binary) << text;
}

struct Result {
    int code = -1;
    std::string out, err;
    // Taken from ru_maxrss, which Linux reports in kilobytes.
    long peakKb = 0;  // the program's largest resident size
};

// Where the program's standard error goes: a file, a pipe or a terminal of its own.
enum class ErrorTo { File, Pipe, Terminal };

// Everything written to `fd` until the other end is closed (a terminal's end reports EIO then).
std::string Drain(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        // An interrupted read is retried. Zero means end of input, and a negative result such as
        // EIO from a pseudo-terminal whose other end is closed also ends the loop.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

// The two ends of a pseudo-terminal: the program writes to the second, the test reads the first.
bool OpenTerminal(int ends[2]) {
    // O_NOCTTY stops the test process from taking this terminal as its controlling terminal.
    ends[0] = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (ends[0] < 0 || ::grantpt(ends[0]) != 0 || ::unlockpt(ends[0]) != 0) return false;
    // O_CLOEXEC keeps this descriptor from leaking into the child. The child gets the end only
    // through dup2 onto descriptor 2, and dup2 does not copy the close-on-exec flag.
    ends[1] = ::open(::ptsname(ends[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
    return ends[1] >= 0;
}

// Runs the editor's program with its own temporary and runtime folders and no display at all:
// no DISPLAY, no WAYLAND_DISPLAY, while Qt is told to use X11, so anything that made a
// QApplication would fail. `extraEnv` adds to or overrides that environment.
Result RunProgram(const TempDir& dir, std::vector<std::string> args, const std::string& lang = "C",
                  std::vector<std::string> extraEnv = {}, ErrorTo errorTo = ErrorTo::File) {
    const char* bin = std::getenv("VEXMORA_BIN");
    std::filesystem::create_directories(dir.path() / "tmp");
    std::filesystem::create_directories(dir.path() / "run");
    // Limited to owner-only access, the mode the XDG rules require of a runtime folder.
    std::filesystem::permissions(dir.path() / "run", std::filesystem::perms::owner_all);
    std::vector<std::string> env = {"TMPDIR=" + dir / "tmp",
                                    "XDG_RUNTIME_DIR=" + dir / "run",
                                    "HOME=" + dir.path().string(),
                                    "QT_QPA_PLATFORM=xcb",
                                    "LANG=" + lang,
                                    "LC_ALL=" + lang,
                                    "ASAN_OPTIONS=detect_leaks=1"};
    // LOCPATH is passed on so the child can find the German locale that the info test uses.
    if (const char* locales = std::getenv("LOCPATH"))
        env.push_back(std::string("LOCPATH=") + locales);
    for (const std::string& e : extraEnv) {
        // The name keeps its '=', so an entry like "QT_QPA_PLATFORM=wayland" removes
        // "QT_QPA_PLATFORM=xcb" but leaves a variable whose name only starts with the same
        // letters.
        const std::string name = e.substr(0, e.find('=') + 1);
        std::erase_if(env, [&](const std::string& old) { return old.starts_with(name); });
        env.push_back(e);
    }
    // The program path becomes argv[0].
    args.insert(args.begin(), bin);
    std::vector<char*> argv, envp;
    // These pointers point into args and env, which stay unchanged until posix_spawn returns.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string outPath = dir / "stdout", errPath = dir / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output always goes to a file that is truncated on each run and read after the child
    // exits.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    int ends[2] = {-1, -1};  // read end, write end
    if (errorTo == ErrorTo::File) {
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    } else {
        // The pipe is made with O_CLOEXEC so that only the child's descriptor 2 holds a write end
        // once the parent closes its own.
        const bool made =
            errorTo == ErrorTo::Pipe ? ::pipe2(ends, O_CLOEXEC) == 0 : OpenTerminal(ends);
        EXPECT_TRUE(made);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
        // The child closes its copy of the read end, so only the test holds it.
        posix_spawn_file_actions_addclose(&actions, ends[0]);
    }
    pid_t pid = 0;
    Result r;
    const bool started = posix_spawn(&pid, bin, &actions, nullptr, argv.data(), envp.data()) == 0;
    // The parent's write end must be closed before Drain. Otherwise a writer would stay open after
    // the child exits, and the read would never see end of input.
    if (ends[1] >= 0) ::close(ends[1]);
    // The read runs while the child is still running, so a full pipe cannot block the child. It
    // returns once the child's last writer is gone, and the wait follows.
    if (ends[0] >= 0) r.err = Drain(ends[0]);
    if (started) {
        int status = 0;
        struct rusage usage {};
        wait4(pid, &status, 0, &usage);
        r.peakKb = usage.ru_maxrss;
        // A death by signal is mapped to 128 plus the signal, as shells do. For example, SIGABRT
        // (6) gives 134, which is never confused with the exit codes 1 and 2.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = ReadText(outPath);
    // For the file case, standard error is read only after the child has exited.
    if (errorTo == ErrorTo::File) r.err = ReadText(errPath);
    return r;
}

// Returns the whole text when there is no newline, because npos as a length takes everything.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Four points with texture coordinates, one material and one four-corner face. The tests expect it
// to read as 4 points and 2 triangles, with texture wall.png.
const char* kQuad =
    "mtllib quad.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "usemtl wall\nf 1/1 2/2 3/3 4/4\n";

class CommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp skips the test body as well.
        if (std::getenv("VEXMORA_BIN") == nullptr)
            GTEST_SKIP() << "VEXMORA_BIN is set by ctest to the built program";
        WriteText(dir / "quad.obj", kQuad);
        WriteText(dir / "quad.mtl", "newmtl wall\nmap_Kd wall.png\n");
    }
    TempDir dir;
};

TEST_F(CommandLine, ConvertsBetweenFormatsWithoutADisplay) {
    // Each format must convert with exit 0, an empty standard error, and a file that reads back as
    // 4 points and 2 triangles.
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
    // An OBJ output names its material file after itself, so "q.mtl" in the direct output becomes
    // "via.mtl" before the two files must match byte for byte.
    direct.replace(direct.find("q.mtl"), 5, "via.mtl");
    EXPECT_EQ(via, direct);
}

TEST_F(CommandLine, ConvertWritesImagesInsideTheInputBesideTheOutput) {
    const std::string glb = std::string(VX_TEST_DATA) + "/real/textured.glb";
    const std::string png = ReadText(std::string(VX_TEST_DATA) + "/real/textures/checker.png");
    for (const char* out : {"scene.obj", "scene.gltf", "scene.dat"}) {
        const Result r = RunProgram(dir, {"--convert", glb, dir / out});
        EXPECT_EQ(r.code, 0) << out << ": " << r.err;
        // An image embedded in the input is written beside the output as the output's stem, an
        // underscore and the image's name. It is removed so that the next format must write it
        // again.
        EXPECT_EQ(ReadText(dir / "scene_checker.png"), png) << out;
        std::filesystem::remove(dir / "scene_checker.png");
    }
}

TEST_F(CommandLine, FailuresExitNonZeroWithOneLineOnStandardError) {
    WriteText(dir / "bad.obj", "v 0 0 0\nf 1 1 9\n");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string line;
    };
    // An empty expected line pins only the general rules: one line, starting with the program's
    // prefix. The wording is left open for a missing output folder and for a folder given to
    // --info.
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
        // An rfind at position 0 is a starts-with test.
        EXPECT_EQ(r.err.rfind("vexmora3d: ", 0), 0u) << r.err;
        if (!c.line.empty()) {
            EXPECT_EQ(r.err, c.line);
        }
        EXPECT_EQ(r.out, "");
    }
    // The failed .glb conversion must not leave a partial file.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "o.glb"));
}

// Bounds are the editor's (Z up): an OBJ's Y-up points stand up, and a turned 0 prints as 0.
TEST_F(CommandLine, InfoPrintsCountsTexturesAndBoundsInPlainNumbers) {
    // Read as Y up, each (x, y, z) becomes the editor's (x, -z, y). For example, v 3 0.25 -4
    // becomes (3, 4, 0.25), and v 0 1e-3 0 gives a y of -0, which must print as 0.
    WriteText(dir / "m.obj", "v -1.5 0 2\nv 3 0.25 -4\nv 0 1e-3 0\nf 1 2 3\n");
    // A German locale writes decimal commas, so when LOCPATH makes it available, the expected
    // "-1.5" shows the printer ignores the locale.
    const char* lang = std::getenv("LOCPATH") != nullptr ? "de_DE.UTF-8" : "C";
    Result r = RunProgram(dir, {"--info", dir / "m.obj"}, lang);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "File: " + dir / "m.obj" +
            "\nPoints: 3\nTriangles: 1\nTextures: 0\nBounds: (-1.5, -2, 0) to (3, 4, 0.25)\n");
    r = RunProgram(dir, {"--info", dir / "quad.obj"});
    // Each texture is listed indented on its own line, with its path resolved against the OBJ's
    // folder.
    EXPECT_EQ(r.out, "File: " + dir / "quad.obj" + "\nPoints: 4\nTriangles: 2\nTextures: 1\n  " +
                         dir / "wall.png" + "\nBounds: (0, 0, 0) to (1, 0, 1)\n");
}

// The quad stands in the XY plane; read as a Z-up file it is written out to the Y-up OBJ laid
// down, its y turned to -z. Read as Y up it goes out as it came in.
TEST_F(CommandLine, ConvertTakesTheInputsUpAxis) {
    struct Case {
        std::vector<std::string> up;
        int code;
        float z;  // of the quad's third point, when converted
    };
    // Without --up, or with "y", the quad stays upright. "Z" lays it down. An unknown axis and a
    // missing value are usage errors that write no file.
    const Case cases[] = {{{}, 0, 0}, {{"--up", "y"}, 0, 0}, {{"--up", "Z"}, 0, -1},
                          {{"--up", "x"}, 2, 0}, {{"--up"}, 2, 0}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--convert", dir / "quad.obj", dir / "out.obj"};
        args.insert(args.end(), c.up.begin(), c.up.end());
        std::filesystem::remove(dir / "out.obj");
        const Result r = RunProgram(dir, args);
        EXPECT_EQ(r.code, c.code) << r.err;
        if (c.code != 0) {
            EXPECT_FALSE(std::filesystem::exists(dir / "out.obj"));
            continue;
        }
        formats::ImportedModel back;
        std::string error;
        // The output is read back as Z up. The quad's third point (1, 1, 0) comes back unchanged
        // after a Y-up conversion. After --up Z it was written as (1, 0, -1), which gives z -1 and
        // y 0.
        ASSERT_TRUE(formats::Read(dir / "out.obj", back, error, formats::UpAxis::kZ)) << error;
        EXPECT_EQ(back.model.points[2].position.z, c.z);
        EXPECT_EQ(back.model.points[2].position.y, c.z == 0 ? 1 : 0);
    }
}

// Points at one position become one unless --no-weld keeps them as the file has them.
TEST_F(CommandLine, InfoAndConvertJoinPointsUnlessToldNotTo) {
    // Points 1 and 4 share a position, as do points 3 and 5, so welding leaves 4 of the 6.
    WriteText(dir / "split.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 0\nv 0 1 0\nv 0 0 1\n"
                                 "f 1 2 3\nf 4 5 6\n");
    struct Case {
        std::vector<std::string> args;
        const char* points;
    };
    const Case cases[] = {
        {{"--info", dir / "split.obj"}, "Points: 4\n"},
        {{"--info", dir / "split.obj", "--no-weld"}, "Points: 6\n"},
    };
    for (const Case& c : cases) {
        const Result r = RunProgram(dir, c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find(c.points), std::string::npos) << r.out;
    }
    for (const bool weld : {true, false}) {
        std::vector<std::string> args = {"--convert", dir / "split.obj", dir / "out.obj"};
        if (!weld) args.push_back("--no-weld");
        const Result r = RunProgram(dir, args);
        ASSERT_EQ(r.code, 0) << r.err;
        formats::ImportedModel back;
        std::string error;
        // The reading options are chosen so that the 6 points of the unwelded output are not
        // joined again on reading.
        ASSERT_TRUE(formats::Read(dir / "out.obj", back, error,
                                  formats::ReadOptions(formats::UpAxis::kDefault, false)))
            << error;
        EXPECT_EQ(back.model.Point_Get_Count(), weld ? 4 : 6);
    }
    // --no-weld without --info or --convert is a usage error.
    const Result wrong = RunProgram(dir, {"--no-weld", dir / "split.obj"});
    EXPECT_EQ(wrong.code, 2);
}

TEST_F(CommandLine, HelpAndVersion) {
    for (const char* option : {"--version", "-V"}) {
        const Result r = RunProgram(dir, {option});
        EXPECT_EQ(r.code, 0) << option;
        EXPECT_EQ(r.out, "Vexmora 3D 0.76\n") << option;
    }
    for (const char* option : {"--help", "-h"}) {
        // Help wins over a later unknown option and still exits 0.
        const Result r = RunProgram(dir, {option, "--bogus"});
        EXPECT_EQ(r.code, 0) << option;
        for (const char* text :
             {"--convert IN OUT", "--convert IN... --to EXT", "--jobs N", "--quiet", "--info FILE",
              "--version", "Writes: .dat .obj .gltf .glb .stl .ply"})
            EXPECT_NE(r.out.find(text), std::string::npos) << option << ": " << text;
    }
}

// Wrong command lines exit 2 with the reason and a pointer to --help; the window without a
// display exits 1 with one line instead of Qt's abort.
TEST_F(CommandLine, WrongCommandLinesAndNoDisplaySayWhyWithTheirExitCodes) {
    // A file whose name starts with a dash, in the working folder, used to check that "--" ends
    // option parsing.
    WriteText(dir / "-x.obj", kQuad);
    const std::string hint = "Try 'vexmora3d --help' for more information.";
    const std::string noDisplay = "vexmora3d: no display: set DISPLAY, or use --convert/--info";
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string firstLine;
        std::vector<std::string> env = {};
    };
    const Case cases[] = {
        {{"--bogus"}, 2, "vexmora3d: unknown option '--bogus'"},
        {{dir / "quad.obj", "--bogus=1"}, 2, "vexmora3d: unknown option '--bogus=1'"},
        {{"-x.obj"}, 2, "vexmora3d: unknown option '-x.obj'"},
        {{"--convert", dir / "quad.obj", "--to"}, 2, "vexmora3d: option '--to' needs a value"},
        {{"--convert", dir / "quad.obj", "-o"}, 2, "vexmora3d: option '-o' needs a value"},
        {{"--help=yes"}, 2, "vexmora3d: option '--help' takes no value"},
        {{"--convert", dir / "quad.obj", "--to", "glb", "--jobs", "0"},
         2,
         "vexmora3d: --jobs needs a whole number from 1 up, not '0'"},
        {{"--convert", dir / "quad.obj", "--to", "fbx"},
         2,
         "vexmora3d: --to: files of type \"fbx\" cannot be written"},
        {{"--convert", dir / "quad.obj", "--to", "glb", "-o", dir / "nowhere"},
         2,
         "vexmora3d: -o: \"" + dir / "nowhere" + "\" is not a folder"},
        {{"--info", dir / "quad.obj", "--convert"},
         2,
         "vexmora3d: --convert and --info cannot be used together"},
        {{"--to", "glb", dir / "quad.obj"},
         2,
         "vexmora3d: --to, -o, --jobs, --up and --quiet go with --convert"},
        {{"--convert", dir / "quad.obj", dir / "q.glb", "-j", "2"},
         2,
         "vexmora3d: -o and --jobs go with --to; the one-file form names its output"},
        // "--" makes a dash-named file a file.
        {{"--info", "--", dir / "-x.obj"}, 0, ""},
        {{"--convert", "--to=glb", "--", "-x.obj"}, 0, ""},
        {{}, 1, noDisplay},
        {{dir / "quad.obj"}, 1, noDisplay},
        {{"--", "-x.obj"}, 1, noDisplay},
        {{dir / "quad.obj"},
         1,
         "vexmora3d: no display: cannot open display \":97\"; set DISPLAY, or use "
         "--convert/--info",
         {"DISPLAY=:97"}},
        {{dir / "quad.obj"}, 1, noDisplay, {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=none"}},
        {{dir / "quad.obj", dir / "quad.obj"},
         2,
         "vexmora3d: the editor opens one file; --convert takes many"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += " " + a;
        // Relative names such as "-x.obj" are resolved against the temporary folder while the
        // guard is alive.
        CwdGuard cwd(dir.path());
        const Result r = RunProgram(dir, c.args, "C", c.env);
        EXPECT_EQ(r.code, c.code) << shown << "\n" << r.err;
        EXPECT_EQ(FirstLine(r.err), c.firstLine) << shown;
        // A usage error about an option must print exactly two lines: the reason and then the
        // --help hint.
        if (c.code == 2 && r.err.find("option") != std::string::npos) {
            EXPECT_EQ(r.err, c.firstLine + "\n" + hint + "\n") << shown;
        }
    }
    formats::ImportedModel back;
    std::string error;
    // The "--convert --to=glb -- -x.obj" case must have written a readable -x.glb beside its
    // input.
    EXPECT_TRUE(formats::Read(dir / "-x.glb", back, error)) << error;
}

TEST_F(CommandLine, BatchConvertsTheGoodFilesAndReportsEachBadOne) {
    WriteText(dir / "bad.obj", "v 0 0 0\nf 1 1 9\n");
    WriteText(dir / "empty.ply", "");
    std::filesystem::copy_file(dir / "quad.obj", dir / "second.obj");
    std::filesystem::create_directory(dir.path() / "out");
    Result r =
        RunProgram(dir, {"--convert", dir / "quad.obj", dir / "bad.obj", dir / "second.obj",
                         dir / "empty.ply", "--to", ".GLB", "-o", dir / "out", "--jobs", "2"});
    // Exit 1 when any file in the batch fails. There is one error line per bad file, here two, and
    // the good files are still written.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_NE(r.err.find("vexmora3d: cannot read " + dir / "bad.obj" +
                         ": line 2: a face's point index 9 is out of range (1 point so far)\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("vexmora3d: cannot read " + dir / "empty.ply" + ": "), std::string::npos)
        << r.err;
    for (const char* name : {"out/quad.glb", "out/second.glb"}) {
        formats::ImportedModel back;
        std::string error;
        ASSERT_TRUE(formats::Read(dir / name, back, error)) << name << ": " << error;
        EXPECT_EQ(back.model.Triangle_Get_Count(), 2) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out/bad.glb"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out/empty.glb"));

    // Beside the inputs, by default.
    r = RunProgram(dir, {"--convert", dir / "quad.obj", dir / "second.obj", "--to", "stl"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "quad.stl"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "second.stl"));
}

// Files whose images once crashed the program or took gigabytes: converted and described
// without those images, each named, in a fraction of the memory they claimed; a batch with them
// in the middle converts every other file.
TEST_F(CommandLine, HostileImagesAreLeftOutAndTheBatchGoesOn) {
    const std::string hostile = std::string(VX_TEST_DATA) + "/hostile/";
    const char* files[] = {"image_pgm_16bit_header.glb", "image_tga_header_bomb.glb",
                           "image_huge_png_four_times.glb"};
    // What the sanitizers take for themselves is far below the 1 GB one of these once needed.
    constexpr long kPeakKb = 600 << 10;
    for (const char* file : files) {
        Result r = RunProgram(dir, {"--convert", hostile + file, dir / "out.obj"});
        EXPECT_EQ(r.code, 0) << file << ": " << r.err;
        EXPECT_NE(r.err.find("vexmora3d: warning: The image \"picture0\""), std::string::npos)
            << r.err;
        EXPECT_LT(r.peakKb, kPeakKb) << file;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "out_picture0.png")) << file;
        r = RunProgram(dir, {"--info", hostile + file});
        EXPECT_EQ(r.code, 0) << file << ": " << r.err;
        EXPECT_NE(r.out.find("Textures: 0\n"), std::string::npos) << r.out;
        EXPECT_LT(r.peakKb, kPeakKb) << file;
    }

    std::filesystem::create_directory(dir.path() / "out");
    std::vector<std::string> args = {"--convert", dir / "quad.obj"};
    for (const char* file : files) args.push_back(hostile + file);
    // This refused file makes the batch exit 1. The three image files, which now convert without
    // their images, and both good files must still be written.
    args.push_back(hostile + "child_listed_twice.glb");  // refused: too big a model
    std::filesystem::copy_file(dir / "quad.obj", dir / "second.obj");
    args.insert(args.end(), {dir / "second.obj", "--to", "obj", "-o", dir / "out", "--jobs", "1"});
    const Result r = RunProgram(dir, args);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("cannot read " + hostile + "child_listed_twice.glb"), std::string::npos)
        << r.err;
    for (const std::string name : {"quad", "second", "image_pgm_16bit_header",
                                   "image_tga_header_bomb", "image_huge_png_four_times"})
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / (name + ".obj"))) << name;
}

// An output that is its own input, or a second file's output, is refused before anything is
// written; the rest still converts.
TEST_F(CommandLine, BatchNeverOverwritesAnInputOrItsOwnOutput) {
    std::filesystem::create_directories(dir.path() / "a");
    std::filesystem::create_directories(dir.path() / "b");
    WriteText(dir / "a/m.obj", kQuad);
    std::filesystem::copy_file(dir / "quad.mtl", dir / "a/quad.mtl");
    WriteText(dir / "b/m.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // The one-file form with --to obj would write quad.obj over itself. It is refused with exit 1,
    // and the input is compared after the run to show it is unchanged.
    Result r = RunProgram(dir, {"--convert", dir / "quad.obj", "--to", "obj"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "vexmora3d: cannot write " + dir / "quad.obj" + ": it is the input file itself\n");
    EXPECT_EQ(ReadText(dir / "quad.obj"), kQuad);

    // Both inputs map to m.ply in the same folder. The first one listed is converted and the
    // second is refused, as the triangle count below shows.
    r = RunProgram(dir, {"--convert", dir / "a/m.obj", dir / "b/m.obj", "--to", "ply", "-o",
                         dir.path().string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "vexmora3d: cannot write " + dir / "m.ply" + ": it is also the output of " +
                         dir / "a/m.obj" + "\n");
    formats::ImportedModel back;
    std::string error;
    ASSERT_TRUE(formats::Read(dir / "m.ply", back, error)) << error;
    EXPECT_EQ(back.model.Triangle_Get_Count(), 2);  // a/m.obj's quad, not b's triangle
}

// The progress line is for people at a terminal: never in a pipe or a file, never with --quiet.
TEST_F(CommandLine, ProgressShowsOnATerminalOnly) {
    struct Case {
        ErrorTo errorTo;
        bool quiet;
        bool shown;
    };
    const Case cases[] = {{ErrorTo::Terminal, false, true},
                          {ErrorTo::Terminal, true, false},
                          {ErrorTo::Pipe, false, false},
                          {ErrorTo::File, false, false}};
    for (const Case& c : cases) {
        for (bool batch : {false, true}) {
            std::vector<std::string> args = {"--convert", dir / "quad.obj"};
            if (batch) {
                args.insert(args.end(), {"--to", "glb"});
            } else {
                args.push_back(dir / "q.glb");
            }
            if (c.quiet) args.push_back("--quiet");
            // The progress delay is set to 0 so that even a quick conversion can show its line.
            const Result r = RunProgram(dir, args, "C", {"VEXMORA_PROGRESS_DELAY_MS=0"}, c.errorTo);
            // The label encodes the case for failure messages. For example, Terminal (2), quiet
            // and batch give 20 + 2 + 1 = 23.
            const int label = static_cast<int>(c.errorTo) * 10 + c.quiet * 2 + batch;
            EXPECT_EQ(r.code, 0) << label << ": " << r.err;
            if (!c.shown) {
                EXPECT_EQ(r.err, "") << label;
                continue;
            }
            // Each update begins with a carriage return so that it overwrites the previous one on
            // the same line.
            EXPECT_NE(r.err.find("\rquad.obj: reading "), std::string::npos) << label << r.err;
            EXPECT_NE(r.err.find("quad.obj: writing 100%"), std::string::npos) << label << r.err;
            // The line is taken away at the end: the terminal is left as it was.
            EXPECT_TRUE(r.err.ends_with("\r\x1b[K")) << label;
        }
    }
}

// Reads and writes report their progress from 0 to 1, rising, and in steps between for a big
// OBJ; a "no" stops a read anywhere and leaves no model, and a write leaves no file.
TEST(FormatsProgress, RisesFromZeroToOneAndCancelsAnywhere) {
    TempDir dir;
    WriteText(dir / "quad.obj", kQuad);
    std::string grid;
    const int n = 300;  // 90,000 points and 178,802 triangles: several reports each way
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            grid += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            // Face indices are 1-based: a is the OBJ index of the corner (x, y). Each grid cell is
            // split into two triangles, using a, a+1, a+n and a+n+1.
            const int a = y * n + x + 1;
            grid += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " +
                    std::to_string(a + n) + "\nf " + std::to_string(a + 1) + " " +
                    std::to_string(a + n + 1) + " " + std::to_string(a + n) + "\n";
        }
    WriteText(dir / "grid.obj", grid);

    for (const char* source : {"quad.obj", "grid.obj"}) {
        for (const char* ext : {".obj", ".glb", ".dat"}) {
            SCOPED_TRACE(std::string(source) + " to " + ext);
            formats::ImportedModel in;
            std::string error;
            std::vector<double> read, wrote;
            // The comma operator records the fraction and then returns true, so the read
            // continues.
            auto recordRead = [&](double f) { return read.push_back(f), true; };
            ASSERT_TRUE(formats::Read(dir / source, in, error, recordRead)) << error;
            const std::string out = dir / (std::string("out") + ext);
            auto recordWrite = [&](double f) { return wrote.push_back(f), true; };
            ASSERT_TRUE(formats::Write(in.model, in.textures, out, error, recordWrite)) << error;
            for (const std::vector<double>* seen : {&read, &wrote}) {
                ASSERT_GE(seen->size(), 2u);
                EXPECT_EQ(seen->front(), 0.0);
                EXPECT_EQ(seen->back(), 1.0);
                EXPECT_TRUE(std::is_sorted(seen->begin(), seen->end()));
            }
            if (std::string(source) == "grid.obj") {
                EXPECT_GT(read.size(), 4u);
                if (std::string(ext) == ".obj") {
                    EXPECT_GT(wrote.size(), 4u);
                }
            }
            std::filesystem::remove(out);

            // Stop at the first, a middle and the last report.
            for (size_t stopAt : {size_t{0}, read.size() / 2, read.size() - 1}) {
                size_t calls = 0;
                // Returns false exactly on the call numbered stopAt (counting from 0) and true on
                // all others.
                auto stop = [&](double) { return calls++ != stopAt; };
                formats::ImportedModel none;
                EXPECT_FALSE(formats::Read(dir / source, none, error, stop)) << stopAt;
                // A cancelled read reports the kCancelled text as its error, and the model it was
                // given stays empty.
                EXPECT_EQ(error, formats::kCancelled) << stopAt;
                EXPECT_EQ(none.model.Triangle_Get_Count(), 0) << stopAt;
            }
            // A write stopped before it starts leaves no file behind; OBJ also stops midway (a
            // model file is written whole once begun).
            std::vector<size_t> stops = {0};
            // Only OBJ writes are stopped after they begin: at the first report, the middle report
            // and the second-to-last report. For example, 10 reports give stops at 0, 4 and 8.
            if (std::string(ext) == ".obj") stops = {0, (wrote.size() - 1) / 2, wrote.size() - 2};
            for (size_t stopAt : stops) {
                std::filesystem::remove(out);
                size_t calls = 0;
                auto stop = [&](double) { return calls++ != stopAt; };
                EXPECT_FALSE(formats::Write(in.model, in.textures, out, error, stop)) << stopAt;
                EXPECT_EQ(error, formats::kCancelled) << stopAt;
                // The output is removed before each attempt, so its absence shows that the
                // cancelled write left nothing behind.
                EXPECT_FALSE(std::filesystem::exists(out)) << stopAt;
            }
        }
    }
}

}  // namespace
