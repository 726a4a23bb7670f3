// Mouse and keyboard handling of the four views, scripted as event sequences.

#include <random>

#include "interaction_fixture.h"

namespace interact_test {
namespace {

using Interaction = EditorFixture;

// With the 800 x 600 area split into four 400 x 300 views, each centre sits at a quarter or three
// quarters of each side, in the same view order the fixture's Pixel uses.
constexpr std::pair<int, int> kCentre[4] = {{200, 150}, {600, 150}, {200, 450}, {600, 450}};

std::pair<int, int> Offset(std::pair<int, int> p, int dx, int dy) {
    return {p.first + dx, p.second + dy};
}

// The vertical split at x 400 still belongs to the left views, while row 300 already belongs to
// the lower views; cursors outside the area pick the nearest corner view.
TEST_F(Interaction, ActiveViewFollowsTheCursorWithTheMiddleLinesAsDesigned) {
    struct Case {
        int x, y, view;
    };
    const Case cases[] = {{400, 0, TopLeft},    {401, 0, TopRight},       {0, 299, TopLeft},
                          {0, 300, BottomLeft}, {401, 300, BottomRight},  {799, 599, BottomRight},
                          {-50, -50, TopLeft},  {5000, 5000, BottomRight}};
    for (const Case& c : cases) {
        Move({c.x, c.y});
        EXPECT_EQ(cursor.activeViewport, c.view) << c.x << ", " << c.y;
    }
}

// The cursor at (610, 140) is 10 pixels right of and 10 above the top-right centre (600, 150), so
// at zoom 2 cursorView is 10 * 2 = 20 on both axes and the pane shows 10 * 2 * 0.005 = 0.100.
TEST_F(Interaction, EveryViewTracksTheCursorInItsOwnUnits) {
    state.viewports[TopRight].zoom = 2.0f;
    Move({610, 140});
    EXPECT_FLOAT_EQ(state.viewports[TopRight].cursorView.x, 20.0f);
    EXPECT_FLOAT_EQ(state.viewports[TopRight].cursorView.y, 20.0f);
    // The other views also measure from their own centres even when the cursor is outside them:
    // 610 - 200 = 410 pixels for the top-left view, and 450 - 140 = 310 pixels above the
    // bottom-right centre.
    EXPECT_FLOAT_EQ(state.viewports[TopLeft].cursorView.x, 410.0f * 5.0f);
    EXPECT_FLOAT_EQ(state.viewports[BottomRight].cursorModel.y, 310.0f * 5.0f * 0.005f);
    // The whole-window view reports the raw client x.
    EXPECT_FLOAT_EQ(state.viewports[Window].cursorView.x, 610.0f);
    EXPECT_EQ(state.repaintTicks, 50);
    EXPECT_EQ(Pane(0), "0.100, 0.100");
}

TEST_F(Interaction, ZoomKeysWithTheFloor) {
    struct Case {
        int key, view;
        float from;
        bool editTexture;
        float to;
    };
    // A and Z step the zoom by 0.2, S and X by 2, and a result that would reach zero or below ends
    // at 0.01, as 0.2 - 0.2 shows; in edit-texture mode only the top-left view ignores these keys.
    const Case cases[] = {
        {'A', TopRight, 0.1f, false, 0.01f},   {'S', TopRight, 1.5f, false, 0.01f},
        {'A', TopRight, 0.2f, false, 0.01f},   {'A', BottomLeft, 5.0f, false, 4.8f},
        {'Z', BottomRight, 5.0f, false, 5.2f}, {'S', TopLeft, 2.5f, false, 0.5f},
        {'X', TopLeft, 5.0f, false, 7.0f},     {'A', TopLeft, 5.0f, true, 5.0f},
        {'X', TopLeft, 5.0f, true, 5.0f},      {'A', TopRight, 5.0f, true, 4.8f},
    };
    for (const Case& c : cases) {
        // Moving to the view's centre first makes it the active view, which the keys act on.
        Move(kCentre[c.view]);
        state.editTextureMode = c.editTexture;
        state.viewports[c.view].zoom = c.from;
        state.repaintTicks = 0;
        Key(c.key);
        EXPECT_FLOAT_EQ(state.viewports[c.view].zoom, c.to) << char(c.key) << " from " << c.from;
        // The repaint countdown is set to 50 even when the zoom stays put, as in the edit-texture
        // top-left rows.
        EXPECT_EQ(state.repaintTicks, 50);
    }
}

// Ctrl and Shift each start a 50-tick countdown; a key-up clears only its own counter, and
// releasing an unrelated key such as Q leaves both untouched.
TEST_F(Interaction, ModifierCountdowns) {
    Key(VK_CONTROL_);
    Key(VK_SHIFT_);
    EXPECT_EQ(state.ctrlHeldTicks, 50);
    EXPECT_EQ(state.shiftHeldTicks, 50);
    OnKeyUp(ctx, VK_CONTROL_);
    EXPECT_EQ(state.ctrlHeldTicks, 0);
    EXPECT_EQ(state.shiftHeldTicks, 50);
    OnKeyUp(ctx, 'Q');
    EXPECT_EQ(state.shiftHeldTicks, 50);
    OnKeyUp(ctx, VK_SHIFT_);
    EXPECT_EQ(state.shiftHeldTicks, 0);
}

TEST_F(Interaction, DraggingMovesTheSelectionOnTheViewsAxesAsOneUndoStep) {
    struct Case {
        int view;
        Vec3 moved;  // after 10 pixels right and 10 pixels up at zoom 5
    };
    // At zoom 5 a pixel is 5 * 0.005 = 0.025 units, so 10 pixels adds 0.25: the top-left view
    // moves x and z, the top-right view x and y, the bottom-left view y and z, with screen up as
    // positive.
    const Case cases[] = {{TopLeft, {1.25f, 2.0f, 3.25f}},
                          {TopRight, {1.25f, 2.25f, 3.0f}},
                          {BottomLeft, {1.0f, 2.25f, 3.25f}}};
    for (const Case& c : cases) {
        Editor e;
        e.AddPoint(1, 2, 3);
        e.AddPoint(-4, -4, -4);
        e.state.pointState[0] = Selected;
        e.Move(kCentre[c.view]);
        e.Press(kCentre[c.view]);
        e.Move(Offset(kCentre[c.view], 10, 0));
        e.Move(Offset(kCentre[c.view], 10, -10));
        EXPECT_EQ(e.state.workingModel.points[0].position, c.moved) << "view " << c.view;
        EXPECT_EQ(e.state.workingModel.points[1].position, Vec3(-4, -4, -4));
        // The pane shows the drag total in view units, 10 pixels times zoom 5 on each axis, with
        // up as positive.
        EXPECT_EQ(e.Pane(1), "Change : 50.000, 50.000");
        // Index 0 means one snapshot after two move events, so the drag pushes once, not once per
        // move.
        EXPECT_EQ(e.state.undo.undoTop, 0);
        EXPECT_EQ(e.state.dragging, 1);
        e.Release();
        EXPECT_EQ(e.state.dragging, 0);
        // Release must end the drag and give up mouse capture even though the cursor never left
        // the view.
        EXPECT_FALSE(e.host.capture);
    }
}

TEST_F(Interaction, TenPixelsAtZoomFiveMoveAQuarterUnit) {
    AddPoint(0, 0, 0);
    state.pointState[0] = Selected;
    Move(kCentre[TopRight]);
    Press(kCentre[TopRight]);
    Move(Offset(kCentre[TopRight], 10, 0));
    // 10 pixels * 5 * 0.005 = 0.25 along the top-right view's x axis.
    EXPECT_EQ(state.workingModel.points[0].position, Vec3(0.25f, 0, 0));
}

TEST_F(Interaction, DragWithNothingSelectedStillPushesOneSnapshot) {
    AddPoint(1, 1, 1);
    Move(kCentre[TopLeft]);
    Press(kCentre[TopLeft]);
    Move(Offset(kCentre[TopLeft], -4, 2));
    Move(Offset(kCentre[TopLeft], -8, 4));
    // The snapshot is pushed even though nothing moves; -8 pixels at zoom 5 gives -40, and 4
    // pixels down gives -20.
    EXPECT_EQ(state.undo.undoTop, 0);
    EXPECT_EQ(Pane(1), "Change : -40.000, -20.000");
    EXPECT_EQ(state.workingModel.points[0].position, Vec3(1, 1, 1));
}

TEST_F(Interaction, DragKeepsTheViewItStartedIn) {
    AddPoint(0, 0, 0);
    state.pointState[0] = Selected;
    Move({700, 150});  // top right
    Press({700, 150});
    Move({700, 450});  // over the bottom-right view
    // The active view stays the one the press was in while the button is down, so the 300-pixel
    // move is applied as -300 * 0.025 = -7.5 on the top-right view's y axis.
    EXPECT_EQ(cursor.activeViewport, TopRight);
    EXPECT_EQ(state.workingModel.points[0].position, Vec3(0, -7.5f, 0));
    Release();
    Move({700, 451});
    // After release the next move chooses the view under the cursor again.
    EXPECT_EQ(cursor.activeViewport, BottomRight);
}

TEST_F(Interaction, ModifierDrags) {
    AddPoint(0, 0, 0);
    state.pointState[0] = Selected;

    // Ctrl in an axis view: nothing at all.
    Key(VK_CONTROL_);
    Move(kCentre[TopLeft]);
    Press(kCentre[TopLeft]);
    Move(Offset(kCentre[TopLeft], 10, 10));
    Release();
    EXPECT_EQ(state.workingModel.points[0].position, Vec3(0, 0, 0));
    // An undo top of -1 means the stack is empty: the Ctrl drag in an axis view pushed no snapshot
    // and wrote no change text.
    EXPECT_EQ(state.undo.undoTop, -1);
    EXPECT_EQ(Pane(1), "");

    // Ctrl in the edit view turns the display copy half a degree per pixel.
    Move(Offset(kCentre[BottomRight], 100, 100));
    Press(Offset(kCentre[BottomRight], 100, 100));
    Move(Offset(kCentre[BottomRight], 110, 100));
    Move(Offset(kCentre[BottomRight], 110, 96));
    Release();
    // Horizontal motion turns about y and vertical motion about x, with upward motion giving a
    // positive turn: 10 pixels right gives 5 and 4 pixels up gives 2.
    EXPECT_FLOAT_EQ(state.displayRotation.y, 5.0f);
    EXPECT_FLOAT_EQ(state.displayRotation.x, 2.0f);
    // Releasing Ctrl leaves only Shift held for the pan section below.
    OnKeyUp(ctx, VK_CONTROL_);

    // Shift pans whichever view it starts in, and moves no point.
    Key(VK_SHIFT_);
    // Each view starts at pan zero, so 10 pixels at zoom 5 gives 0.25 in both; the stack stays
    // empty, so turning and panning push no snapshot.
    for (int view : {BottomRight, TopLeft}) {
        Move(Offset(kCentre[view], 50, 50));
        Press(Offset(kCentre[view], 50, 50));
        Move(Offset(kCentre[view], 60, 50));
        Release();
        EXPECT_FLOAT_EQ(state.viewports[view].pan.x, 0.25f) << "view " << view;
        EXPECT_FLOAT_EQ(state.viewports[view].pan.y, 0.0f);
    }
    EXPECT_EQ(state.workingModel.points[0].position, Vec3(0, 0, 0));
    EXPECT_EQ(state.undo.undoTop, -1);
}

TEST_F(Interaction, CtrlPressOverAHighlightedElementStillToggles) {
    AddPoint(0, 0, 0);
    Key(VK_CONTROL_);
    Move(kCentre[BottomRight]);
    // With Ctrl held, the hover pass still marks the point under the cursor.
    ASSERT_EQ(P(0), Highlighted);
    Press(kCentre[BottomRight]);
    // The press toggles the highlighted point's selection instead of starting a rectangle.
    EXPECT_EQ(P(0), SelectedHighlighted);
    EXPECT_EQ(state.rectSelecting, 0);
}

TEST_F(Interaction, ModifiedPressOnEmptySpaceKeepsTheSelection) {
    AddPoint(3, 0, 0);
    state.pointState[0] = Selected;
    Key(VK_SHIFT_);
    // Point (3, 0, 0) at zoom 5 is 3 / 0.025 = 120 pixels from the centre, so these clicks land on
    // empty space: with Shift held the selection survives, and a plain click clears it.
    Click(kCentre[BottomRight]);
    EXPECT_EQ(P(0), Selected);
    EXPECT_EQ(state.rectSelecting, 0);
    OnKeyUp(ctx, VK_SHIFT_);
    Click(kCentre[BottomRight]);
    EXPECT_EQ(P(0), Normal);
}

TEST_F(Interaction, NoRectangleWhenTheEditViewShowsNoMarkers) {
    state.viewports[BottomRight].showPoints = 0;
    Move(kCentre[BottomRight]);
    Press(kCentre[BottomRight]);
    // With neither points nor triangles shown, the press starts no rectangle; turning triangles on
    // is enough for the next press to start one.
    EXPECT_EQ(state.rectSelecting, 0);
    state.viewports[BottomRight].showTriangles = 1;
    Press(kCentre[BottomRight]);
    EXPECT_EQ(state.rectSelecting, 1);
}

TEST_F(Interaction, AddPointsAtTheCursorOnTheViewsPlane) {
    struct Case {
        int view;
        Vec3 at;
    };
    // A click at plane point (1, 0.5) puts the two coordinates on the view's axes and zero on the
    // third: x and z in the top-left view, x and y in the top-right view, y and z in the
    // bottom-left view.
    const Case cases[] = {{TopLeft, {1.0f, 0.0f, 0.5f}},
                          {TopRight, {1.0f, 0.5f, 0.0f}},
                          {BottomLeft, {0.0f, 1.0f, 0.5f}}};
    state.addPointsMode = 1;
    int expected = 0;
    for (const Case& c : cases) {
        Click(Pixel(c.view, 1.0, 0.5));
        ++expected;
        ASSERT_EQ(state.workingModel.Point_Get_Count(), expected);
        ASSERT_EQ(state.displayModel.Point_Get_Count(), expected);
        EXPECT_EQ(state.workingModel.points.back().position, c.at) << "view " << c.view;
        EXPECT_EQ(state.workingModel.points.back().color, Vec3(1, 1, 1));
    }
    Click(Pixel(TopRight, 1.0, 0.5));  // the same spot again: appended all the same
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 4);
    Key(VK_CONTROL_);
    Click(Pixel(TopRight, 2.0, 0.5));
    // Ctrl does not stop a point being added, while Shift, below, adds nothing.
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 5);
    Key(VK_SHIFT_);
    Click(Pixel(TopRight, 3.0, 0.5));
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 5);
    OnKeyUp(ctx, VK_SHIFT_);
    state.editTextureMode = 1;  // the top-left view shows the texture, yet adds the point
    Click(Pixel(TopLeft, 1.0, 0.5));
    EXPECT_EQ(state.workingModel.points.back().position, Vec3(1, 0, 0.5f));
    // A click in the edit view adds no point, so the count stays at the six made in the axis
    // views.
    Click(kCentre[BottomRight]);
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 6);
    EXPECT_EQ(state.undo.undoTop, 5) << "each added point is one undo step";
}

TEST_F(Interaction, AddTrianglesFromThreeDistinctPicks) {
    for (int i = 0; i < 4; ++i) AddPoint(2.0f * i, 0, 0);
    state.addTrianglesMode = 1;
    // Points lie at x = 0, 2, 4 and 6, so point k is drawn at plane x 2k in the edit view.
    auto at = [&](int k) { return Pixel(BottomRight, 2.0 * k, 0); };
    Click(at(1));
    Click(at(0));
    Click(at(0));  // deselects: no pick
    Click(at(0));  // the same point again counts once
    // Picks 1 and 0 are pending; the third click on 0 unpicked it and the fourth picked it again,
    // so a repeated point is never stored twice.
    EXPECT_EQ(state.pendingCornerCount, 2);
    EXPECT_EQ(state.workingModel.Triangle_Get_Count(), 0);
    EXPECT_EQ(state.undo.undoTop, -1);
    Click(at(3));
    ASSERT_EQ(state.workingModel.Triangle_Get_Count(), 1);
    ASSERT_EQ(state.displayModel.Triangle_Get_Count(), 1);
    const MeshTriangle& t = state.workingModel.triangles[0];
    EXPECT_EQ(t.point_index[0], 1);
    EXPECT_EQ(t.point_index[1], 0);
    // Corners keep the order in which the points were picked, here 1, 0, 3.
    EXPECT_EQ(t.point_index[2], 3);
    EXPECT_EQ(t.texture, -1);
    EXPECT_EQ(state.pendingCornerCount, 0);
    EXPECT_EQ(state.undo.undoTop, 0);
    // The snapshot is taken before the triangle is added, so the stored step holds no triangle.
    EXPECT_EQ(UndoStepModel(state.undo, 0).Triangle_Get_Count(), 0);
    // Making the triangle also clears every selection state.
    for (int k = 0; k < 4; ++k) EXPECT_FALSE(IsSelected(P(k))) << "point " << k;
    EXPECT_FALSE(IsSelected(T(0)));

    // A plain click on empty space forgets the picks made so far.
    Click(at(1));
    Click(at(2));
    // Plane point (1, 3) hits no point, so the two pending picks are dropped and the next pick
    // starts from one.
    Click(Pixel(BottomRight, 1.0, 3.0));
    EXPECT_EQ(state.pendingCornerCount, 0);
    Click(at(0));
    EXPECT_EQ(state.pendingCornerCount, 1);
}

TEST_F(Interaction, PicksOfPointsThatAreGoneMakeNoTriangle) {
    for (int i = 0; i < 4; ++i) AddPoint(2.0f * i, 0, 0);
    state.addTrianglesMode = 1;
    auto at = [&](int k) { return Pixel(BottomRight, 2.0 * k, 0); };
    Click(at(3));
    Click(at(2));
    Key(VK_DELETE_);  // takes the two picked points away
    ASSERT_EQ(state.workingModel.Point_Get_Count(), 2);
    Click(at(0));
    Click(at(1));
    EXPECT_EQ(state.workingModel.Triangle_Get_Count(), 0);
    // Only the two new picks are pending and no triangle is made, so the picks of the deleted
    // points no longer count.
    EXPECT_EQ(state.pendingCornerCount, 2);
    for (int i = 2; i < 4; ++i) AddPoint(2.0f * i, 0, 0);
    // Re-added points take indices 2 and 3, and the third pick completes the triangle (0, 1, 3).
    Click(at(3));
    ASSERT_EQ(state.workingModel.Triangle_Get_Count(), 1);
    const MeshTriangle& t = state.workingModel.triangles[0];
    EXPECT_EQ(t.point_index[0], 0);
    EXPECT_EQ(t.point_index[1], 1);
    EXPECT_EQ(t.point_index[2], 3);
}

TEST_F(Interaction, DigitKeysSetTheGroupOrTheCheckedGroup) {
    for (int i = 0; i < 3; ++i) AddPoint(float(i), 0, 0);
    for (int i = 0; i < 4; ++i) AddTriangle(0, 1, 2);
    Key('4');  // nothing selected: nothing changes
    // With nothing selected no group changes and, as the final check shows, no snapshot is pushed.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(state.workingModel.triangles[k].group, 0);
    state.triangleState[1] = Selected;
    state.triangleState[2] = SelectedHighlighted;
    state.triangleState[3] = Hidden;
    Key('7');
    Key(0x67);  // keypad 7 is no digit key here
    const int groups[] = {0, 7, 7, 0};
    for (int k = 0; k < 4; ++k) {
        // Selected and selected-highlighted triangles take group 7 in both models, while the
        // hidden triangle and the normal one keep 0.
        EXPECT_EQ(state.workingModel.triangles[k].group, groups[k]);
        EXPECT_EQ(state.displayModel.triangles[k].group, groups[k]);
    }
    state.checkMeshesMode = 1;
    Key('9');
    // In check-meshes mode the digit picks the group to check and leaves every triangle's group as
    // it was.
    EXPECT_EQ(state.checkedGroup, 9);
    EXPECT_EQ(state.workingModel.triangles[1].group, 7);
    EXPECT_EQ(state.undo.undoTop, 0) << "only the key that changed a group is a step";
}

TEST_F(Interaction, DeleteKeyPushesItsSnapshotAndRemovesTheSelection) {
    for (int i = 0; i < 5; ++i) AddPoint(float(i), 0, 0);
    AddTriangle(0, 1, 2);
    AddTriangle(2, 3, 4);
    AddTriangle(3, 4, 0);
    Key(VK_DELETE_);
    // A delete with nothing selected still pushes a snapshot but removes nothing.
    EXPECT_EQ(state.undo.undoTop, 0);
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 5);
    EXPECT_EQ(state.workingModel.Triangle_Get_Count(), 3);

    state.pointState[1] = Selected;
    state.pointState[4] = Hidden;
    state.triangleState[2] = SelectedHighlighted;
    Key(VK_DELETE_);
    EXPECT_EQ(state.undo.undoTop, 1);
    ASSERT_EQ(state.workingModel.Point_Get_Count(), 4);
    ASSERT_EQ(state.workingModel.Triangle_Get_Count(),
              1);  // (0,1,2) used point 1, (3,4,0) was selected
    // Removing point 1 drops triangle (0,1,2), which used it, and the selected triangle (3,4,0);
    // the surviving triangle (2,3,4) is renumbered so that its first corner, 2, becomes 1.
    EXPECT_EQ(state.workingModel.triangles[0].point_index[0], 1);
    EXPECT_EQ(state.displayModel.Triangle_Get_Count(), 1);
    // Point states shift down with the points, so the hidden point 4 is now at 3 and the freed
    // last slot reads Normal.
    EXPECT_EQ(P(3), Hidden);
    EXPECT_EQ(P(4), Normal);
    EXPECT_EQ(T(0), Normal);
}

TEST_F(Interaction, HoverReportsCountsAndTheHighestHighlightedElement) {
    // At zoom 25 a pixel is 0.125 units, so points 0 and 1, whose plane positions differ by 0.25
    // in x, are both within a few pixels of the cursor.
    state.viewports[BottomRight].zoom = 25.0f;
    AddPoint(0, 0, 5.5f);        // 0
    AddPoint(0.25f, 0, -1.25f);  // 1
    AddPoint(4, 0, 0);           // 2
    AddPoint(-3, 0, 0);          // 3
    AddTriangle(0, 2, 3);        // centre (0.33, 0)
    AddTriangle(0, 1, 2);        // centre (1.4, 0)
    state.pointState[2] = Selected;
    state.triangleState[1] = Selected;
    // The pane reads the states the last frame left, so the second move reports the first's hover.
    Move(Pixel(BottomRight, 0, 0));
    EXPECT_EQ(Pane(1), "4 points (1 selected) ... 2 triangles (1 selected)");
    Move(Pixel(BottomRight, 0, 0));
    // Of the two points under the cursor, point 1 is the one named, with its model position.
    EXPECT_EQ(Pane(1),
              "4 points (1 selected) ... 2 triangles (1 selected) ... point #1 highlighted (0.250, "
              "0.000, -1.250)");
    EXPECT_EQ(Pane(0), "0.000, 0.000");

    // Selected elements under the cursor are not reported; the triangle is next.
    Click(Pixel(BottomRight, 0, 0));  // selects points 0, 1 and triangle 0
    // Clearing triangle 0 makes it reportable again once the points under the cursor are selected.
    state.triangleState[0] = Normal;
    Move(Pixel(BottomRight, 0, 0));
    Move(Pixel(BottomRight, 0, 0));
    EXPECT_EQ(Pane(1),
              "4 points (3 selected) ... 2 triangles (1 selected) ... triangle #0 highlighted");
    Move(Pixel(BottomRight, 0, 3));
    Move(Pixel(BottomRight, 0, 3));
    // Plane point (0, 3) has nothing under it, so the pane shows only the counts, and the
    // coordinates pane reads 0.000, 3.000.
    EXPECT_EQ(Pane(1), "4 points (3 selected) ... 2 triangles (1 selected)");
    EXPECT_EQ(Pane(0), "0.000, 3.000");
}

TEST_F(Interaction, CoordinatesPaneShowsTheTextureCoordinateInEditTexture) {
    Move(Offset(kCentre[TopLeft], 40, -20));
    // 40 pixels right and 20 up at zoom 5 are 40 * 0.025 = 1.0 and 20 * 0.025 = 0.5.
    EXPECT_EQ(Pane(0), "1.000, 0.500");
    state.editTextureMode = 1;
    state.viewports[TopLeft].zoom = 0.5f;
    Move(Offset(kCentre[TopLeft], 40, -20));
    // At zoom 0.5 a pixel is 0.0025 units, so the same offset adds 0.1 and 0.05 to the centre's
    // texture coordinate 0.5, giving 0.600, 0.550; the top-right view still shows model units.
    EXPECT_EQ(Pane(0), "0.600, 0.550");
    Move(Offset(kCentre[TopRight], 40, -20));
    EXPECT_EQ(Pane(0), "1.000, 0.500");
}

TEST_F(Interaction, EditTextureDragInOtherViewsMovesNothingButIsAnUndoStep) {
    AddPoint(0, 0, 0);
    state.pointState[0] = Selected;
    state.editTextureMode = 1;
    for (int view : {TopRight, BottomLeft}) {
        Move(kCentre[view]);
        Press(kCentre[view]);
        Move(Offset(kCentre[view], 10, 10));
        Release();
        EXPECT_EQ(state.workingModel.points[0].position, Vec3(0, 0, 0));
        // The change pane counts 10 pixels at zoom 5 in each axis, the downward move giving -50.
        EXPECT_EQ(Pane(1), "Change : 50.000, -50.000");
    }
    // Each of the two drags pushed one snapshot even though no point moved.
    EXPECT_EQ(state.undo.undoTop, 1);
}

TEST_F(Interaction, EditTextureDragInTheTopLeftViewMovesTextureCoordinatesNotPoints) {
    for (int i = 0; i < 3; ++i) AddPoint(float(i), 0, 0);
    AddTriangle(0, 1, 2);
    state.pointState[0] = Selected;
    state.triangleState[0] = Selected;
    state.editTextureMode = 1;
    state.viewports[TopLeft].zoom = 1.0f;
    Move(kCentre[TopLeft]);  // texture coordinate (0.5, 0.5): beside every corner
    Press(kCentre[TopLeft]);
    Move(Offset(kCentre[TopLeft], 10, 0));
    Release();
    const MeshTriangle& t = state.workingModel.triangles[0];
    // At zoom 1 the 10-pixel drag moves each selected texture x coordinate by 10 * 0.005 = 0.05,
    // and the pane shows 10 pixels times zoom 1.
    EXPECT_FLOAT_EQ(t.uv[0].x, 0.05f);
    EXPECT_FLOAT_EQ(t.uv[1].x, 1.05f);
    EXPECT_FLOAT_EQ(t.uv[2].y, 0.0f);
    EXPECT_EQ(state.workingModel.points[0].position, Vec3(0, 0, 0));
    EXPECT_EQ(state.undo.undoTop, 0);
    EXPECT_EQ(Pane(1), "Change : 10.000, 0.000");
}

TEST_F(Interaction, PannedViewsPickWhatTheyShowUnderTheCursor) {
    ViewportState& br = state.viewports[BottomRight];
    br.zoom = 25.0f;
    br.pan = Vec3(1.0f, 0.5f, 0.0f);
    AddPoint(0, 0, 0);
    AddPoint(1, 0, 0);
    Move(Pixel(BottomRight, 0, 0));  // where point 0 is drawn: 8 pixels right, 4 up of the centre
    // At 0.125 units per pixel, the pan of (1, 0.5) puts plane point (0, 0) at 600 + 8 and 450 -
    // 4.
    EXPECT_EQ(Pixel(BottomRight, 0, 0), std::make_pair(608, 446));
    EXPECT_EQ(P(0), Highlighted);
    EXPECT_EQ(P(1), Normal);
    EXPECT_EQ(Pane(0), "0.000, 0.000");

    // A rectangle drawn around point 1 only.
    Move(Pixel(BottomRight, 0.75, 0.25));
    Press(Pixel(BottomRight, 0.75, 0.25));
    Move(Pixel(BottomRight, 1.25, -0.25));
    // The rectangle from plane (0.75, 0.25) to (1.25, -0.25) holds point 1 at (1, 0) only, and
    // selection is updated while the button is still down.
    EXPECT_FALSE(IsSelected(P(0)));
    EXPECT_TRUE(IsSelected(P(1)));
    Release();

    // A new point lands where the panned view shows the cursor.
    state.addPointsMode = 1;
    state.viewports[TopLeft].pan = Vec3(0.5f, -0.25f, 0.0f);
    Click(Pixel(TopLeft, 1.0, 2.0));
    // In the panned top-left view, plane point (1, 2) becomes model point (1, 0, 2).
    EXPECT_EQ(state.workingModel.points.back().position, Vec3(1, 0, 2));
    EXPECT_EQ(Pane(0), "1.000, 2.000");

    // Shift-drag: the picture moves with the mouse, so the same model point stays under it.
    state.addPointsMode = 0;
    Key(VK_SHIFT_);
    const auto start = Pixel(BottomRight, 0, 0);
    Move(start);
    Press(start);
    Move(Offset(start, 16, -8));
    Release();
    // 16 pixels right and 8 up at 0.125 units per pixel add 2 and 1 to the pan, from (1, 0.5) to
    // (3, 1.5).
    EXPECT_FLOAT_EQ(br.pan.x, 3.0f);
    EXPECT_FLOAT_EQ(br.pan.y, 1.5f);
    // The move reads the cursor before it pans; from the next one on the point is under it again.
    Move(Offset(start, 16, -8));
    // Point 0 is under the cursor again and marked, and the pane reads its model position 0, 0.
    EXPECT_EQ(P(0), SelectedHighlighted);
    EXPECT_EQ(Pane(0), "0.000, 0.000");
}

TEST_F(Interaction, RightButtonOpensTheActiveViewsMenu) {
    Move(kCentre[BottomLeft]);
    OnRButtonUp(ctx, 10, 500);
    Move(kCentre[TopRight]);
    OnRButtonUp(ctx, 700, 10);
    // Each right-button release records one menu, for the view that the preceding move made
    // active.
    EXPECT_EQ(host.contextMenus, (std::vector<int>{BottomLeft, TopRight}));
}

// Keys, clicks and moves in any order, anywhere, with modes flipping and releases going
// missing: states stay codes 0..4, the arrays cover the model and no index leaves the arrays.
TEST(InteractionOrder, AnyEventOrderKeepsStatesAndIndicesSound) {
    // Fixed seeds make each failing run repeatable from the seed printed with the failure.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        Editor e;
        EditorState& state = e.state;
        std::mt19937 rng(seed);
        auto uniform = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        const int start = seed == 6 ? 1100 : 12;  // one run past the initial array sizes
        // Coordinates take nine quarter steps from -1 to 1, so points often coincide, and triangle
        // corners drawn below start are always valid indices at the outset.
        for (int i = 0; i < start; ++i)
            e.AddPoint(float(uniform(9) - 4) * 0.25f, float(uniform(9) - 4) * 0.25f,
                       float(uniform(9) - 4) * 0.25f);
        for (int i = 0; i < start; ++i)
            e.AddTriangle(uniform(start), uniform(start), uniform(start));
        // Twelve entries match uniform(12) and include two codes outside the digit, zoom, modifier
        // and delete keys handled above.
        const int keys[] = {'0', '5', '9', VK_CONTROL_, VK_SHIFT_, VK_DELETE_,
                            'A', 'Z', 'S', 'X',         0x70,      0};
        for (int step = 0; step < 400; ++step) {
            // Positions reach 50 pixels beyond every edge of the 800 x 600 area.
            const std::pair<int, int> at{uniform(900) - 50, uniform(700) - 50};
            // Moves take three of the twelve outcomes, and the default branch handles outcome 11
            // only.
            switch (uniform(12)) {
                case 0:
                case 1:
                case 2:
                    e.Move(at);
                    break;
                case 3:
                    e.Press(at);
                    break;
                case 4:
                    e.Release();
                    break;
                case 5:
                    e.Key(keys[uniform(12)]);
                    break;
                case 6:
                    OnKeyUp(e.ctx, keys[uniform(12)]);
                    break;
                case 7:
                    // Zeroing both countdowns behaves as if the key-up events never arrived.
                    state.ctrlHeldTicks = state.shiftHeldTicks = 0;
                    break;
                case 8: {
                    const int which = uniform(5);
                    if (which == 0)
                        HideSelected(state);
                    else if (which == 1)
                        UnhideAll(state);
                    else if (which == 2)
                        Undo(state);
                    else if (which == 3)
                        state.addPointsMode ^= 1;
                    else
                        state.addTrianglesMode ^= 1;
                    break;
                }
                case 9:
                    state.viewports[BottomRight].showPoints ^= 1;
                    break;
                case 10:
                    state.viewports[BottomRight].showTriangles ^= 1;
                    break;
                default:
                    // The check-meshes flag flips only when the random bit is 1.
                    state.checkMeshesMode ^= uniform(2);
                    break;
            }
            const CKestruneModel& m = state.workingModel;
            // After every step the state arrays must cover the model, every state code must lie
            // between Normal and Hidden, and every triangle corner must name an existing point.
            ASSERT_GE(state.pointState.size(), m.points.size());
            ASSERT_GE(state.triangleState.size(), m.triangles.size());
            for (int32_t s : state.pointState) ASSERT_TRUE(s >= Normal && s <= Hidden);
            for (int32_t s : state.triangleState) ASSERT_TRUE(s >= Normal && s <= Hidden);
            for (const MeshTriangle& t : m.triangles)
                for (int32_t i : t.point_index)
                    ASSERT_TRUE(i >= 0 && i < m.Point_Get_Count()) << "seed " << seed;
            // The active view must stay one of the four views and the pending picks between zero
            // and two, even with releases missing.
            ASSERT_TRUE(e.cursor.activeViewport >= 0 && e.cursor.activeViewport <= 3);
            ASSERT_TRUE(state.pendingCornerCount >= 0 && state.pendingCornerCount <= 2);
        }
    }
}

}  // namespace
}  // namespace interact_test
