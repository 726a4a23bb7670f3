// Every change to the model is one undo step; selection and views are not. The status counts
// are those after the action.

#include "edit/navigation.h"
#include "edit/texture_remap.h"
#include "interaction_fixture.h"
#include "resources/resources.h"

namespace interact_test {
namespace {

using ChangeSteps = EditorFixture;

// Each click in add-points mode adds one point and one undo step. The test undoes them one at a
// time and checks that the display model follows the working model. It also checks that Modified()
// reports whether the model differs from the empty state it started in.
TEST_F(ChangeSteps, UndoAfterTwoAddedPointsRemovesOnlyTheSecond) {
    state.addPointsMode = 1;
    Click(Pixel(TopRight, 1, 2));
    Click(Pixel(TopRight, -3, 0.5));
    ASSERT_EQ(state.workingModel.Point_Get_Count(), 2);
    // The pane counts the point this click made.
    EXPECT_EQ(Pane(1).rfind("2 points", 0), 0u) << Pane(1);

    // Undo drops only the most recent point, so the one left must be the first click's point at
    // (1, 2, 0).
    Undo(state);
    ASSERT_EQ(state.workingModel.Point_Get_Count(), 1);
    EXPECT_EQ(state.displayModel.Point_Get_Count(), 1);
    EXPECT_EQ(state.workingModel.points[0].position, Vec3(1, 2, 0));
    EXPECT_TRUE(state.Modified());
    // After the second undo the model is back to its starting state, so Modified() turns false
    // again.
    Undo(state);
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 0);
    EXPECT_FALSE(state.Modified());
    // Two redos replay both steps in order, which puts the second click's point back at index 1.
    Redo(state);
    Redo(state);
    ASSERT_EQ(state.workingModel.Point_Get_Count(), 2);
    EXPECT_EQ(state.workingModel.points[1].position, Vec3(-3, 0.5f, 0));
}

// Three triangles of groups 1, 2, 3 over four points; triangles 0 and 2 selected.
void Build(Editor& e) {
    e.AddPoint(0, 0, 0);
    e.AddPoint(1, 0, 0);
    e.AddPoint(0, 1, 0);
    e.AddPoint(0, 0, 1);
    // The elements of a braced list are evaluated left to right, so the triangles get indices 0, 1
    // and 2 in that order and groups 1, 2 and 3. Point 3 is a corner of triangles 1 and 2 only.
    for (int t : {e.AddTriangle(0, 1, 2), e.AddTriangle(0, 1, 3), e.AddTriangle(1, 2, 3)})
        e.state.workingModel.triangles[static_cast<size_t>(t)].group = t + 1;
    e.state.triangleState[0] = Selected;
    e.state.triangleState[2] = Selected;
    // Marking the model saved after setup means Modified() reports only what the tested action
    // changes.
    e.state.MarkSaved();
}

// Each row runs on a fresh editor built the same way. An undoTop of 0 after the action means
// exactly one step was pushed. One Undo must then restore every triangle's group and uv and clear
// Modified().
TEST_F(ChangeSteps, ModelChangesAreOneStepEachAndUndoBringsThemBack) {
    struct Row {
        const char* name;
        std::function<void(Editor&)> edit;
    };
    const Row rows[] = {
        {"digit group", [](Editor& e) { e.Key('7'); }},
        {"remap X Y", [](Editor& e) { OnRemapTexture(e.ctx, res::ID_REMAP_XY); }},
        {"remap side", [](Editor& e) { OnRemapTexture(e.ctx, res::ID_REMAP_SIDE); }},
        {"delete", [](Editor& e) { OnDeleteSelection(e.ctx); }},
    };
    for (const Row& row : rows) {
        Editor e;
        Build(e);
        // Copied by value, so it still holds the pre-edit model after the edit and the undo.
        const CKestruneModel before = e.state.workingModel;
        row.edit(e);
        EXPECT_EQ(e.state.undo.undoTop, 0) << row.name;
        EXPECT_TRUE(e.state.Modified()) << row.name;
        Undo(e.state);
        const CKestruneModel& after = e.state.workingModel;
        ASSERT_EQ(after.Triangle_Get_Count(), before.Triangle_Get_Count()) << row.name;
        for (size_t t = 0; t < before.triangles.size(); ++t) {
            EXPECT_EQ(after.triangles[t].group, before.triangles[t].group) << row.name;
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(after.triangles[t].uv[k], before.triangles[t].uv[k]) << row.name;
        }
        EXPECT_FALSE(e.state.Modified()) << row.name;
    }
}

// The second '7' finds the selected triangles already in group 7, so it pushes nothing and undoTop
// stays at the first step's 0. In check-meshes mode a digit only chooses which group is checked
// and pushes nothing either.
TEST_F(ChangeSteps, DigitGroupThatChangesNothingIsNoStep) {
    Build(*this);
    Key('7');
    Key('7');  // already group 7
    EXPECT_EQ(state.undo.undoTop, 0);
    state.checkMeshesMode = 1;
    Key('2');  // chooses the shown group
    EXPECT_EQ(state.undo.undoTop, 0);
    EXPECT_EQ(state.checkedGroup, 2);
}

// An undoTop of -1 is an empty history: no selection, framing, wheel or key action in the list may
// push a step or set Modified().
TEST_F(ChangeSteps, SelectionAndViewChangesStayOutsideUndo) {
    Build(*this);
    const std::function<void(Editor&)> actions[] = {
        [](Editor& e) { SelectAll(e.state); },
        [](Editor& e) { SelectNone(e.state); },
        [](Editor& e) { InvertSelection(e.state); },
        [](Editor& e) { FrameAll(e.state); },
        [](Editor& e) { OnMouseWheel(e.ctx, 100, 100, 120); },
        [](Editor& e) { e.Key('A'); },
    };
    for (const auto& act : actions) act(*this);
    EXPECT_EQ(state.undo.undoTop, -1);
    EXPECT_FALSE(state.Modified());
}

// Each case gives what a command turns each of the five point states into. The highlight is kept,
// only the selected part changes, and Hidden is left alone. Triangle 0 starts Normal and triangle
// 1 Hidden, so the same rule is checked on triangles. Every command also clears the pending corner
// picks.
TEST_F(ChangeSteps, SelectCommandsKeepHiddenAndHighlightedEntries) {
    struct Case {
        const char* name;
        void (*op)(EditorState&);
        int32_t normal, lit, selected, selectedLit, hidden;  // what each state becomes
    };
    const Case cases[] = {
        {"all", SelectAll, Selected, SelectedHighlighted, Selected, SelectedHighlighted, Hidden},
        {"none", SelectNone, Normal, Highlighted, Normal, Highlighted, Hidden},
        {"invert", InvertSelection, Selected, SelectedHighlighted, Normal, Highlighted, Hidden},
    };
    // Point k starts in start[k], so want[k] is the expected result for that starting state.
    const int32_t start[5] = {Normal, Highlighted, Selected, SelectedHighlighted, Hidden};
    for (const Case& c : cases) {
        Editor e;
        for (int k = 0; k < 5; ++k) e.AddPoint(float(k), 0, 0);
        e.AddTriangle(0, 1, 2);
        e.AddTriangle(1, 2, 3);
        for (size_t k = 0; k < 5; ++k) e.state.pointState[k] = start[k];
        e.state.triangleState[1] = Hidden;
        // Two pending corners stand for a half-finished Add Triangles pick, which each command
        // must clear to 0.
        e.state.pendingCornerCount = 2;
        c.op(e.state);
        const int32_t want[5] = {c.normal, c.lit, c.selected, c.selectedLit, c.hidden};
        for (int k = 0; k < 5; ++k) EXPECT_EQ(e.P(k), want[k]) << c.name << " point " << k;
        EXPECT_EQ(e.T(0), c.normal) << c.name;
        EXPECT_EQ(e.T(1), Hidden) << c.name;
        // Entries beyond the model are no elements: they stay Normal.
        EXPECT_EQ(e.P(5), Normal) << c.name;
        EXPECT_EQ(e.state.pendingCornerCount, 0) << c.name;
    }
}

// Build has already selected triangles 0 and 2. Selecting point 3 also takes triangle 1, which
// uses it. So all three triangles go but only one point does, leaving 3 points and 0 triangles in
// the pane, and one undo brings all three triangles back.
TEST_F(ChangeSteps, DeleteRemovesTheSelectionAndShowsTheNewCounts) {
    Build(*this);
    state.pointState[3] = Selected;  // takes triangles 1 and 2 with it
    OnDeleteSelection(ctx);
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 3);
    EXPECT_EQ(state.workingModel.Triangle_Get_Count(), 0);
    EXPECT_EQ(Pane(1), "3 points (0 selected) ... 0 triangles (0 selected)");
    Undo(state);
    EXPECT_EQ(state.workingModel.Triangle_Get_Count(), 3);
}

}  // namespace
}  // namespace interact_test
