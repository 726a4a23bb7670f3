// Every way a document comes in leaves the editor in the same state: no undo or redo, no
// selection or picked corners, the views at their defaults, and the name and title of where the
// document came from.

#include <algorithm>
#include <functional>

#include "app/documents_fixture.h"
#include "app/interchange_commands.h"
#include "edit/texture_remap.h"
#include "edit/undo.h"

using namespace docs_test;

namespace {

const std::vector<Vec3> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

class DocumentOrigins : public EditorFixture {
  protected:
    std::string model, obj, copy;

    void SetUp() override {
        EditorFixture::SetUp();
        const std::string tri = Dat05({Image("wood.png")}, kTriangle, {{0, 1, 0, 1, 2, {0, 1, 1, 1, 0, 0}}});
        model = work / "model.dat";
        copy = work / "copy.dat";
        obj = work / "quad.obj";
        WriteFile(model, tri);
        WriteFile(copy, tri);
        WriteFile(obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    }

    // A document in the middle of work: selected and hidden elements, picked corners, panned and
    // turned views, Edit Texture on, two edits of which one is undone (so both Undo and Redo
    // have something).
    void Dirty() {
        host.fileReplies.push_back(model);
        OnFileOpen(ctx);
        for (int i = 0; i < 2; ++i) {
            PushUndoSnapshot(state);
            state.workingModel.Point_Add(Vec3(5.0f + i, 0, 0), false);
            state.displayModel.Point_Add(Vec3(5.0f + i, 0, 0), false);
            state.GrowStates();
            state.MarkChanged();
        }
        Undo(state);
        state.pointState[0] = Selected;
        state.pointState[1] = Hidden;
        state.triangleState[0] = SelectedHighlighted;
        state.pendingCorners[0] = 2;
        state.pendingCornerCount = 1;
        for (int v = 0; v < 4; ++v) {
            state.viewports[v].pan = Vec3(1.0f + v, 2.0f, 0.0f);
            state.viewports[v].zoom = 9.0f;
        }
        state.displayRotation = Vec3(10, 0, 20);
        cursor.dragTotal = Vec3(3, 4, 0);
        ToggleEditTexture(ctx);
        host.messages.clear();
    }
};

}  // namespace

TEST_F(DocumentOrigins, EachOriginLeavesTheSameFreshState) {
    struct Case {
        const char* origin;
        std::function<bool()> bringIn;
        std::string fileName, importedName, title;
        int points;
    };
    const std::string t = "Vexmora 3D";
    const Case cases[] = {
        {"new", [&] { OnFileNew(ctx); return true; }, "", "", t, 0},
        {"open",
         [&] {
             host.fileReplies.push_back(model);
             OnFileOpen(ctx);
             return true;
         },
         model, "", t + " - " + model, 3},
        {"import",
         [&] {
             host.fileReplies.push_back(obj);
             OnFileImport(ctx);
             return true;
         },
         "", "quad.obj", t + " - quad.obj (imported)", 3},
        {"recover", [&] { return RecoverDocument(ctx, copy, model, ""); }, model, "",
         t + " - " + model + "*", 3},
        {"recover an import", [&] { return RecoverDocument(ctx, copy, "", "quad.obj"); }, "",
         "quad.obj", t + " - quad.obj (imported)*", 3},
        // Drop, hand-over and Recent Files reach the document through OpenAnyFile.
        {"model file from outside", [&] { return OpenAnyFile(ctx, model); }, model, "",
         t + " - " + model, 3},
        {"other format from outside", [&] { return OpenAnyFile(ctx, obj); }, "", "quad.obj",
         t + " - quad.obj (imported)", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin);
        Dirty();
        ASSERT_TRUE(CanUndo(state.undo));
        ASSERT_TRUE(CanRedo(state.undo));
        ASSERT_EQ(state.editTextureMode, 1);

        ASSERT_TRUE(c.bringIn());
        EXPECT_TRUE(host.messages.empty());
        EXPECT_FALSE(CanUndo(state.undo));
        EXPECT_FALSE(CanRedo(state.undo));
        EXPECT_EQ(UndoMemoryBytes(state.undo), 0u);
        EXPECT_EQ(std::count(state.pointState.begin(), state.pointState.end(), Normal),
                  static_cast<long>(state.pointState.size()));
        EXPECT_EQ(std::count(state.triangleState.begin(), state.triangleState.end(), Normal),
                  static_cast<long>(state.triangleState.size()));
        EXPECT_EQ(state.pendingCornerCount, 0);
        EXPECT_EQ(state.editTextureMode, 0);
        for (int v = 0; v < 4; ++v) {
            EXPECT_EQ(state.viewports[v].zoom, 5.0f) << v;
            EXPECT_EQ(state.viewports[v].pan.x, 0.0f) << v;
            EXPECT_EQ(state.viewports[v].pan.y, 0.0f) << v;
        }
        EXPECT_EQ(state.displayRotation.x, 0.0f);
        EXPECT_EQ(state.displayRotation.z, 0.0f);
        EXPECT_EQ(cursor.dragTotal.x, 0.0f);
        EXPECT_EQ(state.currentFileName, c.fileName);
        EXPECT_EQ(state.importedName, c.importedName);
        EXPECT_EQ(host.title, c.title);
        EXPECT_EQ(state.workingModel.Point_Get_Count(), c.points);
        EXPECT_EQ(state.displayModel.Point_Get_Count(), c.points);
    }
}

// The first edit after a document change is undone back to that document, never further.
TEST_F(DocumentOrigins, UndoStopsAtTheNewDocument) {
    Dirty();
    OnFileNew(ctx);
    PushUndoSnapshot(state);
    state.workingModel.Point_Add(Vec3(1, 1, 1), false);
    state.MarkChanged();
    Undo(state);
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 0);
    EXPECT_FALSE(CanUndo(state.undo));
    EXPECT_FALSE(state.Modified());
}
