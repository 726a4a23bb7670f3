// Load, Set and Remove Texture and the labels of the texture menu items.

#include "app/documents_fixture.h"
#include "edit/undo.h"

using namespace docs_test;

namespace {

class TextureCommandsTest : public EditorFixture {
protected:
    // Loads n distinct images straight into the table; returns their names in slot order.
    std::vector<std::string> LoadImages(int n) {
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i) {
            names.push_back(Image("tex" + std::to_string(i) + ".png", QColor::fromHsv(50 * i, 255, 255)));
            EXPECT_EQ(engine.Texture_Load(names.back(), -1), i);
        }
        return names;
    }
    // One triangle per texture value, in both models.
    void Triangles(const std::vector<int>& textures) {
        state.workingModel.points.resize(3);
        state.workingModel.triangles.assign(textures.size(), MeshTriangle{});
        for (size_t t = 0; t < textures.size(); ++t) state.workingModel.triangles[t].texture = textures[t];
        state.displayModel = state.workingModel;
    }
    std::vector<int> Textures(const CKestruneModel& m) {
        std::vector<int> out;
        for (const auto& t : m.triangles) out.push_back(t.texture);
        return out;
    }
    static std::vector<std::string> Labels(std::vector<std::string> names) {
        names.resize(5, "Not Loaded");
        return names;
    }
};

}  // namespace

// Load Texture offers the dialog only while there is room in the five menu slots.
TEST_F(TextureCommandsTest, LoadOpensTheDialogOnlyBelowFiveTextures) {
    const std::string extra = Image("extra.png", Qt::white);
    const std::vector<std::pair<std::string, std::string>> filters = {
        {"Graphic Files (*.bmp; *.gif; *.jpg; *.png; *.tga)", "*.bmp; *.gif; *.jpg; *.png; *.tga"},
        {"All Files (*.*)", "* *"}};

    std::vector<std::string> names = LoadImages(4);
    host.fileReplies.push_back(extra);
    OnTextureLoad(ctx);
    ASSERT_EQ(host.fileDialogs.size(), 1u);
    EXPECT_FALSE(host.fileDialogs[0].save);
    EXPECT_EQ(host.fileDialogs[0].filters, filters);
    EXPECT_EQ(host.fileDialogs[0].defaultExtension, "");
    EXPECT_TRUE(host.fileDialogs[0].fileMustExist);
    names.push_back(extra);
    EXPECT_EQ(TableNames(), names);
    EXPECT_EQ(MenuLabels(res::ID_SET_TEXTURE_1), names);
    EXPECT_EQ(MenuLabels(res::ID_REMOVE_TEXTURE_1), names);

    host.fileReplies.push_back(Image("sixth.png", Qt::black));
    OnTextureLoad(ctx);
    EXPECT_EQ(host.fileDialogs.size(), 1u);  // no dialog at five
    EXPECT_EQ(engine.Texture_Count(), 5);
    EXPECT_TRUE(host.messages.empty());
}

// Whatever the load does, the labels show the table as it then is, and nothing is shown to the
// user about a failure.
TEST_F(TextureCommandsTest, LoadLabelsTheItemsFromTheTable) {
    const std::string wood = Image("wood.png");
    const std::string broken = work / "broken.png";
    WriteFile(broken, "not an image");
    struct Case {
        const char* label;
        std::optional<std::string> reply;
        std::vector<std::string> table;
        bool modified;  // a Save would list other texture names
    };
    const std::vector<Case> cases = {
        {"cancelled", std::nullopt, {}, false},
        {"an image", wood, {wood}, true},
        {"the same image again", wood, {wood}, false},
        {"not an image", broken, {wood}, false},
        {"vanished after the dialog", work / "gone.png", {wood}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        host.menuText.clear();
        host.fileReplies.push_back(c.reply);
        state.MarkSaved();
        OnTextureLoad(ctx);
        EXPECT_EQ(TableNames(), c.table);
        EXPECT_EQ(state.Modified(), c.modified);
        if (c.reply) {
            EXPECT_EQ(MenuLabels(res::ID_SET_TEXTURE_1), Labels(c.table));
            EXPECT_EQ(MenuLabels(res::ID_REMOVE_TEXTURE_1), Labels(c.table));
        } else {
            EXPECT_TRUE(host.menuText.empty());
        }
    }
    EXPECT_TRUE(host.messages.empty());
    const std::string log = Log();
    EXPECT_NE(log.find("] OnTextureLoad [" + wood + "]\\cf0"), std::string::npos);
}

// Set Texture gives every selected triangle the slot, in both models, loaded or not.
TEST_F(TextureCommandsTest, SetTextureAssignsTheSlotToSelectedTriangles) {
    LoadImages(1);
    struct Case {
        const char* label;
        std::vector<int32_t> states;
        int slot;
        std::vector<int> after;
        bool modified;
    };
    const std::vector<Case> cases = {
        {"selected kinds only", {Selected, Normal, SelectedHighlighted, Highlighted, Hidden}, 0, {0, -1, 0, -1, -1}, true},
        {"an empty slot", {Normal, Selected, Normal, Normal, Normal}, 2, {-1, 2, -1, -1, -1}, true},
        {"nothing selected", {Normal, Highlighted, Normal, Hidden, Normal}, 4, {-1, -1, -1, -1, -1}, false},
        {"the texture they have", {Normal, Normal, Normal, Normal, Selected}, -1, {-1, -1, -1, -1, -1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Triangles({-1, -1, -1, -1, -1});
        std::copy(c.states.begin(), c.states.end(), state.triangleState.begin());
        state.MarkSaved();
        OnTextureSet(ctx, c.slot);
        EXPECT_EQ(state.Modified(), c.modified);
        EXPECT_EQ(Textures(state.workingModel), c.after);
        EXPECT_EQ(Textures(state.displayModel), c.after);
    }
    EXPECT_EQ(engine.Texture_Count(), 1);
}

// Set Texture is one undo step when it changes something, and none when it changes nothing.
TEST_F(TextureCommandsTest, SetTextureIsOneUndoStep) {
    LoadImages(2);
    Triangles({-1, 1, -1});
    std::copy_n(std::vector<int32_t>{Selected, Selected, Normal}.begin(), 3, state.triangleState.begin());
    state.MarkSaved();
    OnTextureSet(ctx, 1);
    EXPECT_EQ(Textures(state.workingModel), (std::vector<int>{1, 1, -1}));
    OnTextureSet(ctx, 1);  // already so: no second step
    ASSERT_TRUE(CanUndo(state.undo));
    Undo(state);
    EXPECT_EQ(Textures(state.workingModel), (std::vector<int>{-1, 1, -1}));
    EXPECT_EQ(Textures(state.displayModel), (std::vector<int>{-1, 1, -1}));
    EXPECT_FALSE(state.Modified());
    EXPECT_FALSE(CanUndo(state.undo));
    Redo(state);
    EXPECT_EQ(Textures(state.workingModel), (std::vector<int>{1, 1, -1}));
    EXPECT_TRUE(state.Modified());
}

// Removing a slot clears the triangles that used it and moves the higher ones down with the table.
TEST_F(TextureCommandsTest, RemoveRenumbersTrianglesAndRelabels) {
    struct Case {
        const char* label;
        int loaded;
        std::vector<int> before;
        int slot;
        std::vector<int> after;
        int left;
    };
    const std::vector<Case> cases = {
        {"middle of three", 3, {0, 1, 2, -1}, 1, {0, -1, 1, -1}, 2},
        {"first of three", 3, {0, 1, 2, -1}, 0, {-1, 0, 1, -1}, 2},
        {"last of three", 3, {2, 1, 0, 2}, 2, {-1, 1, 0, -1}, 2},
        {"a slot not loaded", 3, {0, 1, 2, 4}, 3, {0, 1, 2, 4}, 3},
        // A model file may bring more than five textures; their triangles follow the table too.
        {"below slots past the menus", 7, {5, 6, 1, 4}, 1, {4, 5, -1, 3}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        engine.Texture_Remove_All();
        std::vector<std::string> names = LoadImages(c.loaded);
        Triangles(c.before);
        host.menuText.clear();
        state.MarkSaved();
        OnTextureRemove(ctx, c.slot);
        EXPECT_EQ(state.Modified(), c.left < c.loaded) << "a Save lists the names";
        EXPECT_EQ(Textures(state.workingModel), c.after);
        EXPECT_EQ(Textures(state.displayModel), c.after);
        EXPECT_EQ(engine.Texture_Count(), c.left);
        if (c.left < c.loaded) {
            names.erase(names.begin() + c.slot);
            EXPECT_EQ(TableNames(), names);
            EXPECT_EQ(MenuLabels(res::ID_SET_TEXTURE_1), Labels(names));
            EXPECT_EQ(MenuLabels(res::ID_REMOVE_TEXTURE_1), Labels(names));
        } else {
            EXPECT_TRUE(host.menuText.empty());
        }
    }
}
