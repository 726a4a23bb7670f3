// The twenty-step undo history.

#include "interaction_fixture.h"

namespace interact_test {
namespace {

using UndoHistoryTest = EditorFixture;

TEST_F(UndoHistoryTest, UndoWithNothingStoredOnlyAsksForAFrame) {
    AddPoint(1, 2, 3);
    state.pointState[0] = Selected;
    Undo(state);
    EXPECT_EQ(state.repaintTicks, 50);
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 1);
    EXPECT_EQ(P(0), Selected);
    EXPECT_EQ(state.undo.undoTop, -1);
}

TEST_F(UndoHistoryTest, TwentyOnePushesKeepTheNewestTwenty) {
    // Snapshot k is taken with k points, point k - 1 selected.
    for (int k = 1; k <= 21; ++k) {
        AddPoint(float(k), 0, 0);
        state.pointState[static_cast<size_t>(k - 1)] = Selected;
        PushUndoSnapshot(state);
    }
    EXPECT_EQ(state.undo.undoTop, 19);
    AddPoint(99, 0, 0);
    for (int k = 21; k >= 2; --k) {
        state.repaintTicks = 0;
        Undo(state);
        EXPECT_EQ(state.repaintTicks, 50);
        ASSERT_EQ(state.workingModel.Point_Get_Count(), k);
        EXPECT_EQ(state.displayModel.Point_Get_Count(), k);
        EXPECT_EQ(state.workingModel.points.back().position, Vec3(float(k), 0, 0));
        EXPECT_EQ(P(k - 1), Selected);
        EXPECT_EQ(P(k), Normal) << "entry " << k << " was selected only after this snapshot";
    }
    EXPECT_EQ(state.undo.undoTop, -1);
    Undo(state);  // the first snapshot was dropped
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 2);
    EXPECT_EQ(state.repaintTicks, 50);
}

TEST_F(UndoHistoryTest, SnapshotHoldsModelAndStatesAsTheyStood) {
    AddPoint(0, 0, 0);
    AddPoint(1, 0, 0);
    AddPoint(0, 1, 0);
    AddTriangle(0, 1, 2);
    state.workingModel.triangles[0].group = 3;
    state.workingModel.pivot = Vec3(1, 2, 3);
    state.pointState[1] = Hidden;
    state.triangleState[0] = SelectedHighlighted;
    state.pointState[500] = Selected;  // beyond the count: copied as it stands
    PushUndoSnapshot(state);

    state.workingModel.points[0].position = Vec3(7, 7, 7);
    state.workingModel.triangles[0].group = 5;
    state.workingModel.pivot = Vec3();
    RemovePoint(state, 2);
    UnhideAll(state);
    state.pointState[500] = Normal;

    Undo(state);
    const CKestruneModel& m = state.workingModel;
    ASSERT_EQ(m.Point_Get_Count(), 3);
    ASSERT_EQ(m.Triangle_Get_Count(), 1);
    EXPECT_EQ(m.points[0].position, Vec3(0, 0, 0));
    EXPECT_EQ(m.triangles[0].group, 3);
    EXPECT_EQ(m.triangles[0].point_index[2], 2);
    EXPECT_EQ(m.pivot, Vec3(1, 2, 3));
    EXPECT_EQ(P(1), Hidden);
    EXPECT_EQ(T(0), SelectedHighlighted);
    EXPECT_EQ(P(500), Selected);
    // The display copy comes back as the working model, ready for the frame to turn it.
    ASSERT_EQ(state.displayModel.Triangle_Get_Count(), 1);
    EXPECT_EQ(state.displayModel.points[0].position, Vec3(0, 0, 0));
    EXPECT_EQ(state.displayModel.triangles[0].group, 3);
}

TEST_F(UndoHistoryTest, HideThenUndoAlsoUndoesTheEditBeforeIt) {
    for (int i = 0; i < 3; ++i) AddPoint(float(i), 0, 0);
    AddTriangle(0, 1, 2);
    state.pointState[0] = Selected;
    state.pointState[2] = Selected;
    Key(VK_DELETE_);  // snapshot, then points 0 and 2 go with the triangle
    ASSERT_EQ(state.workingModel.Point_Get_Count(), 1);
    state.pointState[0] = Selected;
    HideSelected(state);
    ASSERT_EQ(P(0), Hidden);
    Undo(state);
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 3);
    EXPECT_EQ(state.workingModel.Triangle_Get_Count(), 1);
    EXPECT_EQ(P(0), Selected);
    EXPECT_EQ(P(1), Normal);
    EXPECT_EQ(P(2), Selected);
    EXPECT_EQ(state.undo.undoTop, -1);
}

TEST_F(UndoHistoryTest, GrownStateArraysComeBackWhole) {
    for (int i = 0; i < 1500; ++i) AddPoint(float(i), 0, 0);
    ASSERT_GE(state.pointState.size(), 1500u);
    state.pointState[1400] = Hidden;
    PushUndoSnapshot(state);
    state.pointState[1400] = Normal;
    state.pointState[1401] = Selected;
    Undo(state);
    EXPECT_EQ(P(1400), Hidden);
    EXPECT_EQ(P(1401), Normal);
}

TEST_F(UndoHistoryTest, UndoingToASmallerModelAfterGrowthKeepsEveryStateEntry) {
    PushUndoSnapshot(state);  // an empty model, arrays at their first size
    for (int i = 0; i < 1200; ++i) AddPoint(float(i), 0, 0);
    state.pointState[1100] = Selected;
    Undo(state);
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 0);
    EXPECT_GE(state.pointState.size(), 1000u);
    EXPECT_GE(state.triangleState.size(), 3000u);
}

}  // namespace
}  // namespace interact_test
