// New, Open, Save and Save As against real files in a private folder, with the real texture table.

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cctype>
#include <functional>

#include "app/documents_fixture.h"
#include "app/interchange_commands.h"
#include "edit/texture_remap.h"
#include "edit/undo.h"
#include "model/model_test_support.h"

using namespace docs_test;

namespace {

constexpr const char* kTitle = "Vexmora 3D";

const std::vector<Vec3> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A level-0 log record with its time stamp ("[Mmm-dd][hh:mm:ss] ") and exactly this text.
bool HasRecord(const std::string& log, const std::string& text) {
    const std::string prefix = " \\cf1\\f0[";
    const std::string shape = "[Aaa-00][00:00:00] ";
    for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) {
        const size_t stamp = at + prefix.size() - 1;
        if (log.size() < stamp + shape.size()) break;
        bool stamped = true;
        for (size_t i = 0; i < shape.size(); ++i) {
            const char c = log[stamp + i], want = shape[i];
            stamped &= want == '0' ? std::isdigit(static_cast<unsigned char>(c)) != 0
                       : want == 'A' || want == 'a'
                           ? std::isalpha(static_cast<unsigned char>(c)) != 0
                           : c == want;
        }
        if (stamped && log.compare(stamp + shape.size(), text.size() + 4, text + "\\cf0") == 0)
            return true;
    }
    return false;
}

// Checks each case; a case that needs a user without root's rights runs in a child as user
// 65534. Answers the labels of the cases that could not run.
template <class Case, class Check>
std::string CheckEachCase(const std::vector<Case>& cases, const Check& check) {
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (!c.needsNonRoot) {
            check(c);
            continue;
        }
        const AsUser verdict = RunAsUnprivileged([&] {
            check(c);
            return true;
        });
        if (verdict == AsUser::CannotRun)
            skipped += std::string(c.label) + " (cannot switch to the unprivileged user 65534) ";
        else
            EXPECT_EQ(verdict, AsUser::Passed);
    }
    return skipped;
}

}  // namespace

using DocumentsTest = EditorFixture;

// Whatever the program writes, it reads back into the same document: opening a written file and
// saving it again gives the same bytes, textures and all.
TEST_F(DocumentsTest, OpenThenSaveReproducesWrittenFilesByteForByte) {
    struct Case {
        const char* label;
        int textures;
        std::vector<Vec3> points;
        std::vector<Tri> tris;
    };
    const std::vector<Case> cases = {
        {"empty", 0, {}, {}},
        {"points only", 0, {{-1.25f, 0.5f, 1000.0f}, {0.1f, -0.333333f, 12.345678f}}, {}},
        {"textured, grouped",
         2,
         {{0, 0, 0}, {2, 0, 0}, {0, 1, -3.5f}, {-7.75f, 123.456f, 0.001f}},
         {{0, 0, 0, 1, 2, {0, 1, 1, 1, 0, 0}},
          {1, 3, 1, 3, 2, {0.25f, 0.75f, -0.5f, 2.0f, 0.333333f, 0.1f}},
          {-1, 7, 3, 0, 1, {0, 0, 0, 0, 0, 0}}}},
        {"texture listed but unused", 1, kTriangle, {{-1, 0, 0, 1, 2, {0, 1, 1, 1, 0, 0}}}},
        {"six textures", 6, kTriangle, {{5, 2, 2, 1, 0, {0.5f, 0.5f, 1, 0, 0, 1}}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string dir = work / ("case" + std::to_string(n++));
        fs::create_directory(dir);
        std::vector<std::string> names;
        for (int t = 0; t < c.textures; ++t)
            names.push_back(Image("case" + std::to_string(n) + "-tex" + std::to_string(t) + ".png",
                                  QColor::fromHsv(40 * t, 255, 255)));
        const std::string a = dir + "/a.dat", b = dir + "/b.dat";
        const std::string written = Dat05(names, c.points, c.tris);
        WriteFile(a, written);

        Open(a);
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(host.title, std::string(kTitle) + " - " + a);
        EXPECT_EQ(state.currentFileName, a);
        EXPECT_EQ(TableNames(), names);
        SaveAs(b);
        EXPECT_EQ(ReadFile(b), written);
        OnFileSave(ctx);  // back over the file it came from
        EXPECT_EQ(ReadFile(b), written);
        EXPECT_TRUE(host.messages.empty());
    }
}

// Older files open with their defaults filled in and are saved in the current version.
TEST_F(DocumentsTest, OlderGenerationsOpenAndSaveAsCurrentVersion) {
    const std::string red = Image("red.png", Qt::red), blue = Image("blue.png", Qt::blue);
    const std::string points = "0\t0.0 0.0 0.0\n1\t1.0 0.0 0.0\n2\t0.0 1.0 0.0\n";
    struct Case {
        const char* version;
        std::string file;
        std::string saved;
    };
    const std::vector<Case> cases = {
        {"0.2", "0.2\n\n3 1\n\n" + points + "\n0\t0 1 2\n",
         Dat05({}, kTriangle, {{-1, 0, 0, 1, 2, {0, 1, 1, 1, 0, 0}}})},
        {"0.35", "0.35\n\n3 1\n\n" + points + "\n0\t2 1 0 0.25 0.5 0.75 1.0 0.0 0.125\n",
         Dat05({}, kTriangle, {{-1, 0, 2, 1, 0, {0.25f, 0.5f, 0.75f, 1, 0, 0.125f}}})},
        {"0.45",
         "0.45\n\n2 3 2\n\n" + red + "\n" + blue + "\n\n" + points +
             "\n0\t1 0 1 2 0.1 0.2 0.3 0.4 0.5 0.6\n1\t-1 2 1 0 1 1 1 1 1 1\n",
         Dat05({red, blue}, kTriangle,
               {{1, 0, 0, 1, 2, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}},
                {-1, 0, 2, 1, 0, {1, 1, 1, 1, 1, 1}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const std::string in = work / (std::string("v") + c.version + ".dat");
        const std::string out = work / (std::string("v") + c.version + "-saved.dat");
        WriteFile(in, c.file);
        Open(in);
        SaveAs(out);
        EXPECT_EQ(ReadFile(out), c.saved);
        EXPECT_TRUE(host.messages.empty());
    }
}

// The menus show the table after the load: the file's names in file order, and only the textures
// that really loaded.
TEST_F(DocumentsTest, OpenNamesTheTextureMenusFromTheLoadedTextures) {
    const std::string wood = Image("wood.png", Qt::darkYellow), sky = Image("sky.png", Qt::cyan);
    const std::string missing = work / "missing.png";
    struct Case {
        const char* label;
        std::vector<std::string> listed;
        std::vector<std::string> labels;
        size_t messages;  // the missing texture is named once
    };
    const std::vector<Case> cases = {
        {"two textures", {wood, sky}, {wood, sky, "Not Loaded", "Not Loaded", "Not Loaded"}, 0},
        // A missing texture keeps its slot and says so.
        {"first one missing",
         {missing, sky},
         {missing + " (missing)", sky, "Not Loaded", "Not Loaded", "Not Loaded"},
         1},
        {"no textures", {}, {"Not Loaded", "Not Loaded", "Not Loaded", "Not Loaded", "Not Loaded"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Start from a table that holds something else, so stale labels would show.
        engine.Texture_Load(Image("old.png", Qt::green), -1);
        UpdateTextureMenus(ctx);
        const std::string path = work / (std::string(c.label) + ".dat");
        WriteFile(path, Dat05(c.listed, kTriangle, {{1, 0, 0, 1, 2, {0, 1, 1, 1, 0, 0}}}));
        host.messages.clear();
        Open(path);
        EXPECT_EQ(MenuLabels(res::ID_SET_TEXTURE_1), c.labels);
        EXPECT_EQ(MenuLabels(res::ID_REMOVE_TEXTURE_1), c.labels);
        ASSERT_EQ(host.messages.size(), c.messages);
        if (c.messages > 0) {
            EXPECT_NE(host.messages[0].text.find("\n" + missing), std::string::npos);
            EXPECT_EQ(host.messages[0].text.find(sky), std::string::npos);
        }
    }
}

// A texture missing when the model opens keeps its slot: the menus say so, the triangles keep
// their number, Save writes the file back unchanged, and loading that texture later fills the slot.
TEST_F(DocumentsTest, MissingTextureSurvivesOpenSaveAndLoad) {
    const std::string sky = Image("sky.png", Qt::cyan);
    const std::string later = work / "later.png";
    const std::string path = work / "model.dat";
    const std::string text =
        Dat05({later, sky}, kTriangle,
              {{0, 2, 0, 1, 2, {0, 1, 1, 1, 0, 0}}, {1, 0, 0, 1, 2, {0, 1, 1, 1, 0, 0}}});
    WriteFile(path, text);
    Open(path);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find(later), std::string::npos);
    host.messages.clear();
    const std::vector<std::string> labels = {later + " (missing)", sky, "Not Loaded", "Not Loaded",
                                             "Not Loaded"};
    EXPECT_EQ(MenuLabels(res::ID_SET_TEXTURE_1), labels);
    EXPECT_EQ(MenuLabels(res::ID_REMOVE_TEXTURE_1), labels);
    ASSERT_EQ(state.workingModel.Triangle_Get_Count(), 2);
    EXPECT_EQ(state.workingModel.triangles[0].texture, 0);
    EXPECT_EQ(state.displayModel.triangles[0].texture, 0);
    OnFileSave(ctx);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(ReadFile(path), text);

    Image("later.png", Qt::green);
    host.fileReplies.push_back(later);
    OnTextureLoad(ctx);
    EXPECT_EQ(TableNames(), (std::vector<std::string>{later, sky}));
    EXPECT_FALSE(engine.Texture_Is_Missing(0));
    EXPECT_EQ(MenuLabels(res::ID_SET_TEXTURE_1),
              (std::vector<std::string>{later, sky, "Not Loaded", "Not Loaded", "Not Loaded"}));
    EXPECT_EQ(state.workingModel.triangles[0].texture, 0);
}

// A file may name a great many textures that are not there: all keep their slots and a save
// writes the file back as it was.
TEST_F(DocumentsTest, ManyMissingTexturesOpenAndSaveBack) {
    const int count = 3000;
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(work / ("gone" + std::to_string(i) + ".png"));
    const std::string path = work / "many.dat";
    const std::string text = Dat05(names, kTriangle, {{count - 1, 0, 0, 1, 2, {0, 1, 1, 1, 0, 0}}});
    WriteFile(path, text);
    Open(path);
    // One message, naming the first few and counting the rest.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find(names[0]), std::string::npos);
    EXPECT_EQ(host.messages[0].text.find(names[count - 1]), std::string::npos);
    EXPECT_NE(host.messages[0].text.find("and " + std::to_string(count - 12) + " more"),
              std::string::npos);
    EXPECT_EQ(engine.Texture_Count(), count);
    EXPECT_EQ(state.workingModel.triangles[0].texture, count - 1);
    EXPECT_EQ(host.menuText[res::ID_SET_TEXTURE_1], names[0] + " (missing)");
    OnFileSave(ctx);
    EXPECT_EQ(ReadFile(path), text);
}

// Linux names may hold line ends; a model file lists one name a line, so Load Texture refuses them.
TEST_F(DocumentsTest, LoadTextureRefusesNamesWithLineEnds) {
    for (const char* name : {"two\nlines.png", "return\r.png"}) {
        SCOPED_TRACE(name);
        const std::string path = Image(name, Qt::red);
        host.messages.clear();
        host.fileReplies.push_back(path);
        OnTextureLoad(ctx);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_NE(host.messages[0].text.find("line break"), std::string::npos);
        EXPECT_EQ(host.messages[0].caption, kTitle);
        EXPECT_EQ(host.messages[0].style, MB_ICONEXCLAMATION_);
        EXPECT_EQ(engine.Texture_Count(), 0);
    }
}

// After Open everything is in the normal state (however far the arrays have grown), the views are
// back at their defaults, Edit Texture mode is off and the undo history is gone.
TEST_F(DocumentsTest, OpenResetsStatesViewsAndUndo) {
    const std::string wood = Image("wood.png");
    const std::string path = work / "model.dat";
    WriteFile(path, Dat05({wood}, kTriangle, {{0, 0, 0, 1, 2, {0, 1, 1, 1, 0, 0}}}));

    state.pointState.assign(1500, Normal);
    state.triangleState.assign(3500, Normal);
    state.pointState[2] = Selected;
    state.pointState[1200] = Hidden;
    state.triangleState[3200] = SelectedHighlighted;
    for (int v = 0; v < 4; ++v) {
        state.viewports[v].pan = Vec3(1.0f + v, 2.0f, 0.0f);
        state.viewports[v].zoom = 9.0f;
    }
    state.viewports[BottomLeft].rotation = Vec3(270, 90, 0);
    cursor.dragTotal = Vec3(3, 4, 0);
    state.displayRotation = Vec3(10, 0, 20);
    {
        // One undo step holding a model of seven points.
        EditorState other;
        other.workingModel.Point_Set_Count(7);
        PushUndoSnapshot(other);
        state.undo = other.undo;
    }

    engine.Texture_Load(Image("old.png", Qt::green), -1);
    ToggleEditTexture(ctx);
    ASSERT_EQ(state.editTextureMode, 1);

    Open(path);
    ASSERT_TRUE(host.messages.empty());
    EXPECT_EQ(state.editTextureMode, 0);
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 3);
    EXPECT_EQ(state.displayModel.Triangle_Get_Count(), 1);
    EXPECT_EQ(state.workingModel.triangles[0].texture, 0);
    EXPECT_EQ(state.displayModel.triangles[0].texture, 0);
    EXPECT_EQ(TableNames(), std::vector<std::string>{wood});
    EXPECT_TRUE(std::all_of(state.pointState.begin(), state.pointState.end(),
                            [](int s) { return s == Normal; }));
    EXPECT_TRUE(std::all_of(state.triangleState.begin(), state.triangleState.end(),
                            [](int s) { return s == Normal; }));
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(state.viewports[v].zoom, 5.0f) << v;
        EXPECT_EQ(state.viewports[v].pan.x, 0.0f) << v;
        EXPECT_EQ(state.viewports[v].pan.y, 0.0f) << v;
    }
    EXPECT_EQ(state.viewports[BottomLeft].rotation.x, 270.0f);
    EXPECT_EQ(cursor.dragTotal.x, 0.0f);
    EXPECT_EQ(state.displayRotation.z, 0.0f);
    EXPECT_FALSE(CanUndo(state.undo));
    EXPECT_FALSE(CanRedo(state.undo));
    EXPECT_TRUE(state.undo.snapshots.empty());

    const std::string log = Log();
    EXPECT_TRUE(HasRecord(log, "OnFileOpen [" + path + "]"));
    // One read gives the working model and its display copy.
    EXPECT_EQ(CountOf(log, "CKestruneModel::File_Load() :: [" + path + "]"), 1);
}

// A file that cannot be loaded is reported and the open document stays exactly as it was.
TEST_F(DocumentsTest, FailedOpenLeavesTheDocumentAsItWas) {
    const std::string wood = Image("wood.png");
    const std::string good = work / "good.dat";
    WriteFile(good, Dat05({wood}, kTriangle, {{0, 4, 0, 1, 2, {0, 1, 1, 1, 0, 0}}}));
    Open(good);
    ASSERT_TRUE(host.messages.empty());
    ASSERT_EQ(state.workingModel.Triangle_Get_Count(), 1);
    state.viewports[TopLeft].pan = Vec3(1, 2, 0);
    state.viewports[TopLeft].zoom = 7;
    state.triangleState[0] = Selected;

    std::vector<Vec3> many;
    for (int i = 0; i < 200; ++i) many.push_back(Vec3(i, i, i));
    std::vector<Tri> manyTris(100, Tri{-1, 0, 0, 1, 2, {0, 1, 1, 1, 0, 0}});
    const std::string truncated = Dat05({}, many, manyTris).substr(0, 60);

    struct Case {
        const char* label;
        std::function<std::string()> make;  // the path the dialog hands back
        bool needsNonRoot;
        const char* reason;  // what the message adds after the file name
    };
    const std::vector<Case> cases = {
        {"not a model",
         [&] {
             WriteFile(work / "text.dat", "hello world\n");
             return work / "text.dat";
         },
         false, "line 1: the format version is not a number"},
        {"truncated",
         [&] {
             WriteFile(work / "cut.dat", truncated);
             return work / "cut.dat";
         },
         false, "the counts promise more than the file holds"},
        {"empty",
         [&] {
             WriteFile(work / "empty.dat", "");
             return work / "empty.dat";
         },
         false, "line 1: the file ends before the format version"},
        {"a directory",
         [&] {
             fs::create_directory(work / "folder.dat");
             return work / "folder.dat";
         },
         false, "the file cannot be opened"},
        {"unreadable",
         [&] {
             WriteFile(work / "locked.dat", ReadFile(good));
             chmod((work / "locked.dat").c_str(), 0);
             return work / "locked.dat";
         },
         true, "the file cannot be opened"},
        {"vanished after the dialog", [&] { return work / "gone.dat"; }, false, "the file cannot be opened"},
    };
    // Root reads and writes anything: those cases run as an ordinary user.
    ASSERT_TRUE(OpenToEveryone(work.path()));
    const auto check = [&](const Case& c) {
        const std::string path = c.make();
        host.messages.clear();
        Open(path);
        ASSERT_EQ(host.messages.size(), 1u);
        const std::string& text = host.messages[0].text;
        EXPECT_EQ(text.rfind("Could not load file.\n\n" + fs::path(path).filename().string() + ": ",
                             0),
                  0u)
            << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_EQ(host.messages[0].caption, kTitle);
        EXPECT_EQ(host.messages[0].style, MB_ICONEXCLAMATION_);
        EXPECT_EQ(host.title, std::string(kTitle) + " - " + good);
        EXPECT_EQ(state.currentFileName, good);
        ASSERT_EQ(state.workingModel.Triangle_Get_Count(), 1);
        EXPECT_EQ(state.workingModel.triangles[0].group, 4);
        EXPECT_EQ(state.workingModel.triangles[0].texture, 0);
        EXPECT_EQ(state.displayModel.Triangle_Get_Count(), 1);
        EXPECT_EQ(state.triangleState[0], Selected);
        EXPECT_EQ(TableNames(), std::vector<std::string>{wood});
        EXPECT_EQ(host.menuText[res::ID_SET_TEXTURE_1], wood);
        EXPECT_EQ(host.menuText[res::ID_REMOVE_TEXTURE_1], wood);
        EXPECT_EQ(state.viewports[TopLeft].zoom, 7.0f);
        EXPECT_EQ(state.viewports[TopLeft].pan.x, 1.0f);
    };
    const std::string skipped = CheckEachCase(cases, check);
    if (!skipped.empty()) GTEST_SKIP() << "not run: " << skipped;
    // The next Save still writes the document to the file it came from.
    OnFileSave(ctx);
    EXPECT_EQ(ReadFile(good), Dat05({wood}, kTriangle, {{0, 4, 0, 1, 2, {0, 1, 1, 1, 0, 0}}}));
}

// A save or export that cannot complete says why and where, never damages the file that was
// there, and leaves the document's name, title and modified marker as they were: the next Save
// still goes to the document's own file.
TEST_F(DocumentsTest, FailedSaveOrExportKeepsTheDocumentAndTheOldFileAndSaysWhy) {
    state.workingModel.points.resize(200);
    const std::string old = "the user's old model\n";
    const std::string own = work / "own.dat";

    enum Command { Save, SaveAsCommand, Export };
    struct Case {
        const char* label;
        bool needsNonRoot;
        bool needsRoot;
        // Makes the fault in the fresh folder `at`; answers the target for extension `ext`.
        std::function<std::string(const fs::path& at, const std::string& ext)> make;
        rlim_t sizeLimit;  // 0: no limit
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"write-protected folder", true, false,
         [&](const fs::path& at, const std::string& ext) {
             fs::permissions(at, fs::perms::owner_read | fs::perms::owner_exec);
             return (at / ("model." + ext)).string();
         },
         0, "the folder is write-protected"},
        // (A file the user may write in such a folder is saved in place; see the model tests.)
        {"read-only file in a read-only folder", true, false,
         [&](const fs::path& at, const std::string& ext) {
             const fs::path target = at / ("model." + ext);
             WriteFile(target, old);
             chmod(target.c_str(), 0444);
             chmod(at.c_str(), 0555);
             return target.string();
         },
         0, "the file is write-protected"},
        {"symlink to a protected file", true, false,
         [&](const fs::path& at, const std::string& ext) {
             fs::create_directory(at / "ro");
             WriteFile(at / "ro/real", old);
             chmod((at / "ro/real").c_str(), 0444);
             chmod((at / "ro").c_str(), 0555);
             fs::create_symlink("ro/real", at / ("link." + ext));
             return (at / ("link." + ext)).string();
         },
         0, "the file is write-protected"},
        {"parent is a file", false, false,
         [&](const fs::path& at, const std::string& ext) {
             WriteFile(at / "plain", old);
             return (at / "plain" / ("model." + ext)).string();
         },
         0, "a part of the path is a file, not a folder"},
        // Out of space part-way through: the write errors must be seen before the old file goes.
        {"size limit while writing", false, false,
         [&](const fs::path& at, const std::string& ext) {
             WriteFile(at / ("full." + ext), old);
             return (at / ("full." + ext)).string();
         },
         64, "the file would exceed the size limit"},
        // A file system of one page, which the old file fills.
        {"full disk", false, true,
         [&](const fs::path& at, const std::string& ext) {
             if (mount("tmpfs", at.c_str(), "tmpfs", 0, "size=4k,mode=0777") != 0) return std::string();
             WriteFile(at / ("full." + ext), old);
             return (at / ("full." + ext)).string();
         },
         0, "the disk is full"},
    };
    const std::pair<Command, const char*> commands[] = {
        {Save, "Save"}, {SaveAsCommand, "Save As"}, {Export, "Export"}};

    ASSERT_TRUE(OpenToEveryone(work.path()));
    std::string skipped;
    int folder = 0;
    for (const Case& c : cases) {
        for (const auto& [command, name] : commands) {
            SCOPED_TRACE(std::string(c.label) + ", " + name);
            const fs::path at = work.path() / std::to_string(folder++);
            if (c.needsRoot && geteuid() != 0) {
                skipped += std::string(c.label) + " (needs root to mount a small file system) ";
                continue;
            }
            const auto check = [&] {
                fs::create_directory(at);
                const std::string target = c.make(at, command == Export ? "obj" : "dat");
                if (target.empty()) return false;
                // The document as it stands: its own file and unsaved changes.
                state.currentFileName = command == Save ? target : own;
                state.importedName.clear();
                state.MarkChanged();
                UpdateTitle(ctx);
                const std::string title = host.title;
                const auto before = Listing(work.path());
                host.messages.clear();

                struct rlimit saved {};
                void (*previousHandler)(int) = SIG_DFL;
                if (c.sizeLimit) {
                    getrlimit(RLIMIT_FSIZE, &saved);
                    previousHandler = signal(SIGXFSZ, SIG_IGN);
                    struct rlimit limit = saved;
                    limit.rlim_cur = c.sizeLimit;
                    setrlimit(RLIMIT_FSIZE, &limit);
                }
                if (command == Save) {
                    OnFileSave(ctx);
                } else if (command == SaveAsCommand) {
                    SaveAs(target);
                } else {
                    host.fileReplies.push_back(target);
                    OnFileExport(ctx);
                }
                if (c.sizeLimit) {
                    setrlimit(RLIMIT_FSIZE, &saved);
                    signal(SIGXFSZ, previousHandler);
                }

                EXPECT_EQ(Listing(work.path()), before);  // old file intact, nothing left behind
                EXPECT_EQ(state.currentFileName, command == Save ? target : own);
                EXPECT_EQ(host.title, title);
                EXPECT_TRUE(state.Modified());
                EXPECT_EQ(host.recentFiles.size(), 0u);
                if (host.messages.size() != 1u) {
                    ADD_FAILURE() << host.messages.size() << " messages";
                    return true;
                }
                const std::string& text = host.messages[0].text;
                EXPECT_EQ(text.rfind(command == Export ? "Could not export file.\n\n"
                                                       : "Could not save file.\n\n",
                                     0),
                          0u)
                    << text;
                EXPECT_NE(text.find(c.reason), std::string::npos) << text;
                EXPECT_NE(text.find(command == Export ? at.string() : target), std::string::npos)
                    << text;
                EXPECT_EQ(host.messages[0].caption, kTitle);
                EXPECT_EQ(host.messages[0].style, MB_ICONEXCLAMATION_);
                return true;
            };
            if (c.needsRoot) {
                if (!check()) skipped += std::string(c.label) + " (cannot mount a small file system) ";
                umount2(at.c_str(), MNT_DETACH);
                continue;
            }
            if (!c.needsNonRoot) {
                check();
                continue;
            }
            const AsUser verdict = RunAsUnprivileged(check);
            if (verdict == AsUser::CannotRun)
                skipped += std::string(c.label) + " (cannot switch to the unprivileged user 65534) ";
            else
                EXPECT_EQ(verdict, AsUser::Passed);
        }
    }
    // The document still saves to its own file.
    state.currentFileName = own;
    host.messages.clear();
    OnFileSave(ctx);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(state.Modified());
    EXPECT_TRUE(fs::exists(own));
    if (!skipped.empty()) GTEST_SKIP() << "not run: " << skipped;
}

TEST_F(DocumentsTest, SaveWithoutANameAsksForOneLikeSaveAs) {
    state.workingModel.points = {MeshPoint{{1, 1, 1}, {1, 2, 3}}};
    const std::string path = work / "first.dat";
    host.fileReplies.push_back(path);
    OnFileSave(ctx);
    ASSERT_EQ(host.fileDialogs.size(), 1u);
    EXPECT_TRUE(host.fileDialogs[0].save);
    EXPECT_EQ(state.currentFileName, path);
    EXPECT_EQ(host.title, std::string(kTitle) + " - " + path);
    EXPECT_EQ(ReadFile(path), Dat05({}, {{1, 2, 3}}, {}));
    const std::string log = Log();
    EXPECT_TRUE(HasRecord(log, "OnFileSave []"));
    EXPECT_TRUE(HasRecord(log, "OnFileSaveAs [" + path + "]"));
}

// New empties the document and forgets its file, so a Save cannot overwrite the last file.
TEST_F(DocumentsTest, NewEmptiesTheDocumentAndSaveThenAsksForAName) {
    const std::string wood = Image("wood.png");
    const std::string path = work / "keep.dat";
    const std::string content = Dat05({wood}, kTriangle, {{0, 0, 0, 1, 2, {0, 1, 1, 1, 0, 0}}});
    WriteFile(path, content);
    Open(path);
    ASSERT_EQ(engine.Texture_Count(), 1);
    ToggleEditTexture(ctx);
    ASSERT_EQ(state.editTextureMode, 1);
    state.undo.undoTop = 2;

    OnFileNew(ctx);
    EXPECT_EQ(host.title, kTitle);
    EXPECT_EQ(state.currentFileName, "");
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 0);
    EXPECT_EQ(state.workingModel.Triangle_Get_Count(), 0);
    EXPECT_EQ(state.displayModel.Point_Get_Count(), 0);
    EXPECT_EQ(state.displayModel.Triangle_Get_Count(), 0);
    EXPECT_EQ(engine.Texture_Count(), 0);
    EXPECT_EQ(state.editTextureMode, 0);
    EXPECT_EQ(state.undo.undoTop, -1);
    const std::vector<std::string> none(5, "Not Loaded");
    EXPECT_EQ(MenuLabels(res::ID_SET_TEXTURE_1), none);
    EXPECT_EQ(MenuLabels(res::ID_REMOVE_TEXTURE_1), none);

    // Also when the last texture went while the mode was on, and the toggle has nothing to show.
    engine.Texture_Load(Image("again.png"), -1);
    state.viewports[TopLeft].zoom = 6.0f;
    state.viewports[Window].right = 800;
    state.viewports[Window].bottom = 600;
    ToggleEditTexture(ctx);
    ASSERT_EQ(state.editTextureMode, 1);
    ASSERT_NE(state.viewports[TopLeft].zoom, 6.0f);
    OnTextureRemove(ctx, 0);
    OnFileNew(ctx);
    EXPECT_EQ(state.editTextureMode, 0);
    EXPECT_EQ(state.viewports[TopLeft].zoom, 5.0f);  // the views start at their defaults

    host.fileDialogs.clear();
    OnFileSave(ctx);  // cancelled
    ASSERT_EQ(host.fileDialogs.size(), 1u);
    EXPECT_TRUE(host.fileDialogs[0].save);
    EXPECT_EQ(ReadFile(path), content);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(DocumentsTest, DialogsOfferDataFilesWithTheirOptions) {
    const std::vector<std::pair<std::string, std::string>> filters = {
        {"Data Files (*.dat)", "*.dat"}, {"AllFiles (*.*)", "* *"}};
    OnFileOpen(ctx);    // cancelled
    OnFileSaveAs(ctx);  // cancelled
    ASSERT_EQ(host.fileDialogs.size(), 2u);
    const FileDialogSpec& open = host.fileDialogs[0];
    EXPECT_FALSE(open.save);
    EXPECT_EQ(open.filters, filters);
    EXPECT_EQ(open.defaultExtension, "");
    EXPECT_TRUE(open.fileMustExist);
    EXPECT_FALSE(open.overwritePrompt);
    // A name typed without extension gets ".dat" from the dialog.
    const FileDialogSpec& save = host.fileDialogs[1];
    EXPECT_TRUE(save.save);
    EXPECT_EQ(save.filters, filters);
    EXPECT_EQ(save.defaultExtension, "dat");
    EXPECT_FALSE(save.fileMustExist);
    EXPECT_TRUE(save.overwritePrompt);
}

TEST_F(DocumentsTest, CancelledDialogsChangeNothing) {
    state.currentFileName = work / "named.dat";
    host.title = "Vexmora 3D - named";
    state.workingModel.points.resize(2);
    OnFileOpen(ctx);
    OnFileSaveAs(ctx);
    EXPECT_EQ(state.currentFileName, work / "named.dat");
    EXPECT_EQ(host.title, "Vexmora 3D - named");
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 2);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(fs::exists(work / "named.dat"));
}

// A model shipped in data/models.pak opens by its name, with its texture from data/textures.pak,
// and no file on disk is written, replaced or deleted on the way.
TEST_F(DocumentsTest, ModelFromTheArchiveOpensByNameWithoutTouchingDisk) {
    fs::create_directory(work / "data");
    const std::string model =
        Dat05({"tex/crate.png"}, kTriangle, {{0, 1, 0, 1, 2, {0, 1, 1, 1, 0, 0}}});
    WriteFile(work / "data/models.pak",
              PakBytes({{"other.dat", "0.5\n\n0 0 0\n\n\n\n"}, {"crate.dat", model}}));
    WriteFile(work / "data/textures.pak",
              PakBytes({{"tex/crate.png", ImageBytes(Qt::magenta, 4, 2)}}));
    const auto before = Listing(work.path());

    Open("crate.dat");
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.title, "Vexmora 3D - crate.dat");
    EXPECT_EQ(state.workingModel.Triangle_Get_Count(), 1);
    EXPECT_EQ(state.workingModel.triangles[0].texture, 0);
    EXPECT_EQ(state.workingModel.triangles[0].group, 1);
    EXPECT_EQ(TableNames(), std::vector<std::string>{"tex/crate.png"});
    EXPECT_EQ(host.menuText[res::ID_SET_TEXTURE_1], "tex/crate.png");
    EXPECT_EQ(host.menuText[res::ID_REMOVE_TEXTURE_1], "tex/crate.png");
    EXPECT_EQ(host.menuText[res::ID_SET_TEXTURE_1 + 1], "Not Loaded");
    EXPECT_EQ(Listing(work.path()), before);
}
