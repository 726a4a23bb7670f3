// Unsaved changes: the title's "*", the Save / Discard / Cancel question before a command gives
// the document up, texture changes that Undo cannot take back, recovery copies, and New's states.

#include "app/documents_fixture.h"
#include "app/editor_win.h"

using namespace docs_test;

namespace {

const std::vector<Vec3> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
const std::string kModel = Dat05({}, kTriangle, {{-1, 0, 0, 1, 2, {0, 0, 1, 0, 0, 1}}});

class UnsavedTest : public EditorFixture {
  protected:
    CEditorWin win{state, engine, host};
    std::string file;

    void SetUp() override {
        EditorFixture::SetUp();
        file = work / "ship.dat";
        WriteFile(file, kModel);
        ASSERT_TRUE(OpenDocument(ctx, file));
    }
    // An edit as the edit commands make it: the model changes and takes a fresh revision.
    void Edit() {
        state.workingModel.Point_Add(Vec3(5, 5, 5), false);
        state.displayModel.Point_Add(Vec3(5, 5, 5), false);
        state.GrowStates();
        state.MarkChanged();
    }
};

}  // namespace

TEST_F(UnsavedTest, TitleCarriesAStarWhileTheDocumentDiffersFromTheSavedOne) {
    EXPECT_EQ(DocumentTitle(state), "Vexmora 3D - " + file);
    const uint64_t saved = state.documentRevision;
    Edit();
    EXPECT_EQ(DocumentTitle(state), "Vexmora 3D - " + file + "*");
    // Back at the saved version (as Undo brings its revision back): no star.
    state.documentRevision = saved;
    EXPECT_EQ(DocumentTitle(state), "Vexmora 3D - " + file);
    Edit();
    OnFileSave(ctx);
    EXPECT_EQ(host.title, "Vexmora 3D - " + file);

    OnFileNew(ctx);
    Edit();
    EXPECT_EQ(DocumentTitle(state), "Vexmora 3D*");
    EXPECT_EQ(DocumentDisplayName(state), "Untitled");
}

// Each command that gives the document up, with each answer.
TEST_F(UnsavedTest, CommandsThatDiscardAskFirstAndFollowTheAnswer) {
    struct Case {
        const char* label;
        int command;
        int answer;
        bool goesOn;     // the command ran
        bool fileSaved;  // ship.dat holds the edit
    };
    const Case cases[] = {
        {"new, cancel", res::ID_FILE_NEW, IDCANCEL_, false, false},
        {"new, discard", res::ID_FILE_NEW, IDNO_, true, false},
        {"new, save", res::ID_FILE_NEW, IDYES_, true, true},
        {"open, cancel", res::ID_FILE_OPEN, IDCANCEL_, false, false},
        {"open, discard", res::ID_FILE_OPEN, IDNO_, true, false},
        {"open, save", res::ID_FILE_OPEN, IDYES_, true, true},
        {"exit, cancel", res::ID_EXIT, IDCANCEL_, false, false},
        {"exit, discard", res::ID_EXIT, IDNO_, true, false},
        {"exit, save", res::ID_EXIT, IDYES_, true, true},
        {"import, cancel", res::ID_FILE_IMPORT, IDCANCEL_, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFile(file, kModel);
        ASSERT_TRUE(OpenDocument(ctx, file));
        Edit();
        host = RecordingHost();
        host.questionReplies = {c.answer};
        win.OnCommand(c.command);
        ASSERT_EQ(host.questions, std::vector<std::string>{"Save changes to " + file + "?"});
        const bool ran = c.command == res::ID_EXIT       ? host.closed
                         : c.command == res::ID_FILE_NEW ? state.workingModel.Point_Get_Count() == 0
                                                         : !host.fileDialogs.empty();
        EXPECT_EQ(ran, c.goesOn);
        EXPECT_EQ(ReadFile(file) != kModel, c.fileSaved);
        if (!c.goesOn) {
            EXPECT_EQ(state.workingModel.Point_Get_Count(), 4);
            EXPECT_TRUE(state.Modified());
        }
    }

    // Unmodified: nothing is asked.
    ASSERT_TRUE(OpenDocument(ctx, file));
    host = RecordingHost();
    win.OnCommand(res::ID_EXIT);
    EXPECT_TRUE(host.questions.empty());
    EXPECT_TRUE(host.closed);
}

// Save that does not happen (its dialog cancelled, or the write failing) stops the command.
TEST_F(UnsavedTest, SaveThatFailsOrIsCancelledKeepsTheDocument) {
    // A document without a file: Save asks for one.
    OnFileNew(ctx);
    Edit();
    host = RecordingHost();
    host.questionReplies = {IDYES_};
    host.fileReplies = {std::nullopt};
    win.OnCommand(res::ID_EXIT);
    EXPECT_EQ(host.questions, std::vector<std::string>{"Save changes to Untitled?"});
    ASSERT_EQ(host.fileDialogs.size(), 1u);
    EXPECT_TRUE(host.fileDialogs[0].save);
    EXPECT_FALSE(host.closed);

    // Save As to a name, then Exit goes on.
    const std::string named = work / "named.dat";
    host = RecordingHost();
    host.questionReplies = {IDYES_};
    host.fileReplies = {named};
    win.OnCommand(res::ID_EXIT);
    EXPECT_TRUE(host.closed);
    EXPECT_EQ(ReadFile(named), Dat05({}, {{5, 5, 5}}, {}));

    // A file in a folder that has gone: the save fails with its message and nothing is lost.
    Edit();
    state.currentFileName = work / "gone/x.dat";
    host = RecordingHost();
    host.questionReplies = {IDYES_};
    win.OnCommand(res::ID_FILE_NEW);
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 2);
}

// Load Texture and Remove Texture change what Save writes and are not undone: the document stays
// modified whatever Undo brings back, until the next Save.
TEST_F(UnsavedTest, TextureChangesMarkTheDocumentBeyondUndo) {
    struct Case {
        const char* label;
        std::function<void()> change;
    };
    const std::string wood = Image("wood.png");
    const Case cases[] = {
        {"load", [&] { LoadTextureFile(ctx, wood); }},
        {"remove", [&] { OnTextureRemove(ctx, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OnFileSave(ctx);
        ASSERT_FALSE(state.Modified());
        const uint64_t saved = state.documentRevision;
        c.change();
        EXPECT_TRUE(state.Modified());
        EXPECT_EQ(DocumentTitle(state).back(), '*');
        state.documentRevision = saved;  // an Undo back to the saved model
        EXPECT_TRUE(state.Modified());
    }
    // A texture that does not load changes nothing.
    OnFileSave(ctx);
    LoadTextureFile(ctx, work / "missing.png");
    EXPECT_FALSE(state.Modified());
}

TEST_F(UnsavedTest, RecoveredCopyOpensModifiedUnderItsOriginalName) {
    struct Case {
        const char* label;
        std::string original, imported, title;
    };
    const std::string copy = work / "1234-5.dat";
    const std::string edited = Dat05({}, {{1, 2, 3}, {4, 5, 6}}, {});
    const Case cases[] = {
        {"named", file, "", "Vexmora 3D - " + file + "*"},
        {"imported", "", "ship.obj", "Vexmora 3D - ship.obj (imported)*"},
        {"untitled", "", "", "Vexmora 3D*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFile(copy, edited);
        host.messages.clear();
        ASSERT_TRUE(RecoverDocument(ctx, copy, c.original, c.imported));
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(host.title, c.title);
        EXPECT_EQ(state.workingModel.Point_Get_Count(), 2);
        EXPECT_TRUE(state.Modified());
    }
    // The recovery copy is not a file the user opened.
    EXPECT_EQ(std::find(host.recentFiles.begin(), host.recentFiles.end(), copy),
              host.recentFiles.end());

    // Save writes the document's own file, exactly what the copy held.
    ASSERT_TRUE(RecoverDocument(ctx, copy, file, ""));
    OnFileSave(ctx);
    EXPECT_EQ(ReadFile(file), edited);
    EXPECT_FALSE(state.Modified());

    // A copy that does not read: refused like any bad file, the document untouched.
    WriteFile(copy, "not a model");
    host.messages.clear();
    EXPECT_FALSE(RecoverDocument(ctx, copy, file, ""));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Could not load file.");
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 2);
}

TEST_F(UnsavedTest, NewAndOpenClearEveryElementStateAndPickedCorner) {
    struct Case {
        const char* label;
        std::function<void()> command;
    };
    const Case cases[] = {
        {"new", [&] { OnFileNew(ctx); }},
        {"open", [&] { ASSERT_TRUE(OpenDocument(ctx, file)); }},
    };
    for (const Case& c : cases) {
        for (const int32_t old : {Highlighted, Selected, SelectedHighlighted, Hidden}) {
            SCOPED_TRACE(std::string(c.label) + " " + std::to_string(old));
            std::fill(state.pointState.begin(), state.pointState.end(), old);
            std::fill(state.triangleState.begin(), state.triangleState.end(), old);
            state.pendingCorners[0] = 0;
            state.pendingCorners[1] = 1;
            state.pendingCornerCount = 2;
            c.command();
            const std::vector<int32_t> normalPoints(state.pointState.size(), Normal);
            const std::vector<int32_t> normalTriangles(state.triangleState.size(), Normal);
            EXPECT_EQ(state.pointState, normalPoints);
            EXPECT_EQ(state.triangleState, normalTriangles);
            EXPECT_EQ(state.pendingCornerCount, 0);
        }
    }
}
