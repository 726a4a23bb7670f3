// Element states: the hover pass, click toggle, hide and unhide, and removal that keeps the
// states attached to their elements.
//
// Exact-edge cases use points on the positive x axis or on the y axis: the display copy turns
// every point through polar form even at zero rotation, which keeps those coordinates exact.

#include <random>
#include <vector>

#include "interaction_fixture.h"

namespace interact_test {
namespace {

using Selection = EditorFixture;

// One probe point for an edge test: its model x and y in the turning view, and whether the region
// under test must take it.
struct EdgeCase {
    float x, y;
    bool inside;
};

TEST_F(Selection, PickBoxIsFourPixelsEachWayWithInclusiveEdges) {
    // At zoom 25 one pixel is 0.125 model units and the box reaches 0.5 either side.
    state.viewports[BottomRight].zoom = 25.0f;
    // One step is a power of two, so 0.5 + step stays exact in float and each just-outside point
    // sits a sixteenth of a pixel (0.0078125 / 0.125) past the edge.
    const float step = 1.0f / 128.0f;
    const EdgeCase cases[] = {
        {0.5f, 0.0f, true},         {-0.5f, 0.0f, true},         {0.0f, 0.5f, true},
        {0.0f, -0.5f, true},        {0.5f + step, 0.0f, false},  {-0.5f - step, 0.0f, false},
        {0.0f, 0.5f + step, false}, {0.0f, -0.5f - step, false}, {0.0f, 0.0f, true},
    };
    // Points are added in case order, so point k of the model is cases[k] and P(k) reads its
    // state.
    for (const EdgeCase& c : cases) AddPoint(c.x, c.y, 0.0f);
    // The pixel showing the model origin in the turning view; the box there spans -0.5..0.5 on
    // both axes, so the edge points land exactly on it.
    Move(Pixel(BottomRight, 0, 0));
    // Only an in-box point turns from Normal to Highlighted; the centre point (0, 0) checks that
    // the box is not just its border.
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(P(static_cast<int>(k)), cases[k].inside ? Highlighted : Normal)
            << "point (" << cases[k].x << ", " << cases[k].y << ")";
}

// Point 1 at 0.25 lies two pixels from the cursor, inside the box; point 2 at 3 lies 24 pixels
// away, outside it.
TEST_F(Selection, HighlightKeepsSelectionAndHiddenAndFollowsTheCursor) {
    state.viewports[BottomRight].zoom = 25.0f;
    AddPoint(0, 0, 0);
    AddPoint(0.25f, 0, 0);
    AddPoint(3, 0, 0);
    AddPoint(0, 3, 0);
    state.pointState[1] = Selected;
    state.pointState[2] = Selected;
    state.pointState[3] = Hidden;
    Move(Pixel(BottomRight, 0, 0));
    EXPECT_EQ(P(0), Highlighted);
    EXPECT_EQ(P(1), SelectedHighlighted);
    EXPECT_EQ(P(2), Selected);
    // Moving to (0, 3) puts hidden point 3 under the cursor and takes points 0 and 1 out of the
    // box, so their highlight must be cleared while Selected is kept.
    Move(Pixel(BottomRight, 0, 3));
    EXPECT_EQ(P(0), Normal);
    EXPECT_EQ(P(1), Selected);
    EXPECT_EQ(P(3), Hidden);  // under the cursor, still hidden
}

// Centres are the corner averages: (3 - 3 + 0) / 3 = 0 and 0.9 / 3 = 0.3, 2.4 pixels from the
// cursor; (0 + 0.25 + 3) / 3 ≈ 1.08, about 8.7 pixels away.
TEST_F(Selection, TrianglesAreTestedAtTheirCentre) {
    state.viewports[BottomRight].zoom = 25.0f;
    AddPoint(3, 0, 0);      // 0
    AddPoint(-3, 0, 0);     // 1
    AddPoint(0, 0.9f, 0);   // 2
    AddPoint(0, 0, 0);      // 3
    AddPoint(0.25f, 0, 0);  // 4
    AddTriangle(0, 1, 2);   // corners far apart, centre (0, 0.3): inside
    AddTriangle(3, 4, 0);   // two corners in the box, centre (1.08, 0): outside
    Move(Pixel(BottomRight, 0, 0));
    EXPECT_EQ(T(0), Highlighted);
    EXPECT_EQ(T(1), Normal);
}

TEST_F(Selection, HoverTestsTheTurnedDisplayCopyNotTheWorkingModel) {
    state.viewports[BottomRight].zoom = 25.0f;
    AddPoint(2, 0, 0);
    // A quarter turn moves the displayed copy of (2, 0, 0) well away from where the working model
    // has it, so the two probes below can only both pass if the hover reads the display copy.
    state.displayRotation.y = 90.0f;
    Frame();
    const Vec3 shown = state.displayModel.points[0].position;
    // Guards the test itself: if the turn left the point near (2, 0), the first probe would prove
    // nothing.
    ASSERT_GT(Distance(shown, Vec3(2, 0, 0)), 1.0f);
    Move(Pixel(BottomRight, 2, 0));
    EXPECT_EQ(P(0), Normal);
    // Aims at the displayed position read back from the copy, so the test does not depend on the
    // rotation's sign convention.
    Move(Pixel(BottomRight, shown.x, shown.y));
    EXPECT_EQ(P(0), Highlighted);
}

// Probe points at ±1.125 lie exactly one pixel (0.125) outside the rectangle's edges.
TEST_F(Selection, RectangleEdgesAreInclusiveWhicheverWayItIsDragged) {
    state.viewports[BottomRight].zoom = 25.0f;
    // Rectangle x -1 .. 2, y -1 .. 1.
    const EdgeCase cases[] = {
        {-1.0f, 0.0f, true},   {2.0f, 0.0f, true},     {0.0f, 1.0f, true},
        {0.0f, -1.0f, true},   {-1.125f, 0.0f, false}, {2.125f, 0.0f, false},
        {0.0f, 1.125f, false}, {0.0f, -1.125f, false},
    };
    for (const EdgeCase& c : cases) AddPoint(c.x, c.y, 0.0f);
    // Three drags: top-left to bottom-right, the reverse, and bottom-left to top-right, so the
    // corners reach the selection code in every order.
    const std::pair<std::pair<double, double>, std::pair<double, double>> drags[] = {
        {{-1, 1}, {2, -1}}, {{2, -1}, {-1, 1}}, {{-1, -1}, {2, 1}}};
    for (const auto& [from, to] : drags) {
        // Resets the states before each drag, so one drag's selection cannot make the next one
        // pass.
        ClearStates(state, true);
        Move(Pixel(BottomRight, from.first, from.second));
        // No point lies within four pixels of any drag corner (the nearest is one unit, eight
        // pixels, away), so the press lands on empty space and starts a rectangle.
        Press(Pixel(BottomRight, from.first, from.second));
        ASSERT_EQ(state.rectSelecting, 1);
        // A midway move first, so the final states come after more than one rectangle update.
        Move(Pixel(BottomRight, (from.first + to.first) / 2, 0));
        Move(Pixel(BottomRight, to.first, to.second));
        // Checked while the button is still down: the selection follows the rectangle during the
        // drag.
        for (size_t k = 0; k < std::size(cases); ++k)
            EXPECT_EQ(IsSelected(P(static_cast<int>(k))), cases[k].inside)
                << "point (" << cases[k].x << ", " << cases[k].y << ") dragging from ("
                << from.first << ", " << from.second << ")";
        Release();
        EXPECT_EQ(state.rectSelecting, 0);
        for (size_t k = 0; k < std::size(cases); ++k)  // the selection stays after the release
            EXPECT_EQ(IsSelected(P(static_cast<int>(k))), cases[k].inside);
    }
}

TEST_F(Selection, PressRightAfterAMoveActsOnWhatIsUnderThePointer) {
    state.viewports[BottomRight].zoom = 25.0f;
    AddPoint(1, 0, 0);
    // At 1.125 the second point is one pixel from the cursor, well inside the four-pixel box.
    AddPoint(1.125f, 0, 0);
    // No frame between the move and the press: the press still finds both points in the pick
    // box, selects them and starts no rectangle.
    OnMouseMove(ctx, Pixel(BottomRight, 1, 0).first, Pixel(BottomRight, 1, 0).second);
    Press(Pixel(BottomRight, 1, 0));
    EXPECT_EQ(state.rectSelecting, 0);
    EXPECT_EQ(P(0), SelectedHighlighted);
    EXPECT_EQ(P(1), SelectedHighlighted);
}

// No frame is drawn from the pointer's arrival to the button: a big model's frame takes longer
// than a quick click. What is under the pointer at the press or the release counts.
TEST(SelectionWithoutAFrame, PressAndReleaseActOnWhereThePointerIsNow) {
    // The three things a press or release can act on: a point, a triangle's centre, or the far
    // corner of a rectangle.
    enum class Kind { Point, Triangle, RectangleEnd };
    for (const Kind kind : {Kind::Point, Kind::Triangle, Kind::RectangleEnd}) {
        Editor e;
        const char* name = kind == Kind::Point      ? "point"
                           : kind == Kind::Triangle ? "triangle"
                                                    : "rectangle's end";
        ViewportState& br = e.state.viewports[BottomRight];
        br.zoom = 25.0f;
        // Only triangles are shown for the triangle case, and only points otherwise.
        br.showTriangles = kind == Kind::Triangle ? 1 : 0;
        br.showPoints = kind == Kind::Triangle ? 0 : 1;
        e.AddPoint(-3, -1, 0);  // 0
        e.AddPoint(3, -1, 0);   // 1
        e.AddPoint(0, 2, 0);    // 2
        // Centre ((-3 + 3 + 0) / 3, (-1 - 1 + 2) / 3) = (0, 0).
        e.AddTriangle(0, 1, 2);  // centre (0, 0)
        e.AddPoint(2, 1, 0);     // 3, target of the point and the rectangle
        // (1, 2) is one unit (eight pixels) from point 2 and about 1.41 units from point 3, so
        // nothing is picked there.
        e.Move(e.Pixel(BottomRight, 1, 2));  // empty space, drawn
        // Calls the move handler directly instead of the fixture's Move, so no frame is drawn
        // between this move and the next button event.
        auto moveOnly = [&](double x, double y) {
            const auto p = e.Pixel(BottomRight, x, y);
            OnMouseMove(e.ctx, p.first, p.second);
        };
        if (kind == Kind::RectangleEnd) {
            e.Press(e.Pixel(BottomRight, 1, 2));
            ASSERT_EQ(e.state.rectSelecting, 1) << name;
            // The rectangle from (1, 2) to (2.5, 0.5) contains point 3 at (2, 1) but not point 2
            // at x = 0, which is left of the start corner.
            moveOnly(2.5, 0.5);  // the rectangle now reaches point 3
            OnLButtonUp(e.ctx);
            EXPECT_EQ(e.state.rectSelecting, 0) << name;
            EXPECT_TRUE(IsSelected(e.P(3))) << name;
            EXPECT_FALSE(IsSelected(e.P(2))) << name;
            continue;
        }
        const bool point = kind == Kind::Point;
        moveOnly(point ? 2 : 0, point ? 1 : 0);
        // The press is given the window's corner, far from the target; the checks below pass only
        // if it acts on the position recorded by the last move.
        OnLButtonDown(e.ctx, 0, 0);
        EXPECT_EQ(e.state.rectSelecting, 0) << name;
        EXPECT_EQ(IsSelected(e.P(3)), point) << name;
        EXPECT_EQ(IsSelected(e.T(0)), !point) << name;
        // Releasing after a click on an element must neither undo that selection nor start a
        // rectangle.
        OnLButtonUp(e.ctx);
        EXPECT_EQ(IsSelected(e.P(3)), point) << name << " after the release";
        EXPECT_EQ(IsSelected(e.T(0)), !point) << name << " after the release";
    }
}

// The press at (-1, 1) is about 1.005 units from point 2 and 1.22 from the inside centres, all
// outside the four-pixel box, so it starts a rectangle reaching to (1, -1).
TEST_F(Selection, RectangleTakesOnlyTheKindShownAndNeverHidden) {
    ViewportState& br = state.viewports[BottomRight];
    br.zoom = 25.0f;
    br.showPoints = 0;
    br.showTriangles = 1;
    AddPoint(3, 0, 0);     // 0
    AddPoint(-3, 0, 0);    // 1
    AddPoint(0, 0.9f, 0);  // 2, inside the rectangle
    AddPoint(0, 5, 0);     // 3
    AddTriangle(0, 1, 2);  // centre (0, 0.3): inside although its corners 0 and 1 are not
    // Centre ((3 + 0 + 0) / 3, (0 + 0.9 + 5) / 3) ≈ (1, 1.97), above the rectangle's top edge at
    // 1.
    AddTriangle(0, 2, 3);  // centre (1, 1.97): outside
    AddTriangle(0, 1, 2);  // hidden
    state.pointState[3] = Selected;
    state.triangleState[2] = Hidden;
    // The press clears the selection; the rectangle then decides triangles only.
    Move(Pixel(BottomRight, -1, 1));
    Press(Pixel(BottomRight, -1, 1));
    // Selected again after the press cleared it, so the check below shows the rectangle leaves
    // points alone when only triangles are shown.
    state.pointState[3] = Selected;
    Move(Pixel(BottomRight, 1, -1));
    EXPECT_TRUE(IsSelected(T(0)));
    EXPECT_FALSE(IsSelected(T(1)));
    EXPECT_EQ(T(2), Hidden);
    EXPECT_EQ(P(2), Normal);    // inside, but points are not taken
    EXPECT_EQ(P(3), Selected);  // left as it was
}

TEST_F(Selection, ClickSelectsEverythingInTheBoxAndAgainDeselects) {
    state.viewports[BottomRight].zoom = 25.0f;
    AddPoint(0, 0, 0);
    AddPoint(0.25f, 0, 0);
    AddPoint(2, 0, 0);
    // Centre (0.75, 0) is six pixels from the cursor, outside the box.
    AddTriangle(0, 1, 2);  // centre outside the box
    state.pointState[2] = Hidden;
    Click(Pixel(BottomRight, 0, 0));
    EXPECT_EQ(P(0), SelectedHighlighted);
    EXPECT_EQ(P(1), SelectedHighlighted);
    EXPECT_EQ(T(0), Normal);
    EXPECT_EQ(state.rectSelecting, 0);
    // Moving away only drops the highlight; the selection stays.
    Move(Pixel(BottomRight, 0, 3));
    EXPECT_EQ(P(0), Selected);
    // A second click on the same spot toggles both points back, leaving them Highlighted because
    // the cursor is still over them.
    Click(Pixel(BottomRight, 0, 0));
    EXPECT_EQ(P(0), Highlighted);
    EXPECT_EQ(P(1), Highlighted);
    Click(Pixel(BottomRight, 2, 0));  // only a hidden point there: empty space
    EXPECT_EQ(P(2), Hidden);
}

TEST_F(Selection, HighlightAndToggleIgnoreTheDisplayFlagsAndCheckMeshes) {
    ViewportState& br = state.viewports[BottomRight];
    br.zoom = 25.0f;
    // Points are switched off in this view and check-meshes mode is on, yet the click still
    // selects the point.
    br.showPoints = 0;
    state.checkMeshesMode = 1;
    AddPoint(0, 0, 0);
    Click(Pixel(BottomRight, 0, 0));
    EXPECT_EQ(P(0), SelectedHighlighted);
}

TEST_F(Selection, HidingOnePointOfATriangleHidesTheTriangle) {
    for (int i = 0; i < 4; ++i) AddPoint(static_cast<float>(i), 1, 0);
    AddTriangle(0, 1, 2);
    AddTriangle(1, 2, 3);
    AddTriangle(1, 2, 3);
    // SelectedHighlighted counts as selected for hiding.
    state.pointState[0] = SelectedHighlighted;
    // Triangles 1 and 2 share their corners, yet only triangle 2 is hidden: states belong to
    // indices, not to corner sets.
    state.triangleState[2] = Selected;
    HideSelected(state);
    EXPECT_EQ(P(0), Hidden);
    EXPECT_EQ(P(1), Normal);
    EXPECT_EQ(T(0), Hidden);  // not selected, but uses point 0
    EXPECT_EQ(T(1), Normal);
    EXPECT_EQ(T(2), Hidden);
    UnhideAll(state);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(P(k), Normal);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(T(k), Normal);
}

// Point 2 is used by triangles 1 and 3, so removing it must also remove them and shift every state
// above the gaps down.
TEST_F(Selection, RemovedElementsTakeTheirStatesAlong) {
    for (int i = 0; i < 5; ++i) AddPoint(static_cast<float>(i), 0, 0);
    AddTriangle(0, 1, 3);  // 0
    AddTriangle(1, 2, 3);  // 1, uses point 2
    AddTriangle(3, 4, 0);  // 2
    AddTriangle(2, 4, 0);  // 3, uses point 2
    // A state array far longer than the model, to check that removal shifts entries without
    // shrinking it.
    state.pointState = std::vector<int32_t>(1000, Normal);
    state.pointState[1] = Selected;
    state.pointState[4] = Hidden;
    state.triangleState[0] = Selected;
    state.triangleState[1] = Hidden;
    state.triangleState[2] = Hidden;
    state.triangleState[3] = Selected;

    RemovePoint(state, 2);
    // Old states N, S, N, N, H, N lose index 2, giving N, S, N, H, N: each state above the removed
    // point moves down one place.
    const int32_t points[] = {Normal, Selected, Normal, Hidden, Normal};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(P(k), points[k]) << "point " << k;
    EXPECT_EQ(state.pointState.size(), 1000u);
    ASSERT_EQ(state.workingModel.Triangle_Get_Count(), 2);
    ASSERT_EQ(state.displayModel.Triangle_Get_Count(), 2);
    // Triangles 0 (Selected) and 2 (Hidden) survive as 0 and 1; the slots they vacate, including
    // old triangle 3's Selected one, become Normal.
    EXPECT_EQ(T(0), Selected);
    EXPECT_EQ(T(1), Hidden);  // formerly triangle 2
    EXPECT_EQ(T(2), Normal);
    EXPECT_EQ(T(3), Normal);
    EXPECT_EQ(state.workingModel.triangles[1].point_index[0], 2);  // (3, 4, 0) became (2, 3, 0)

    // Removing triangle 0 moves old triangle 1's Hidden state into slot 0.
    RemoveTriangle(state, 0);
    EXPECT_EQ(T(0), Hidden);
    EXPECT_EQ(T(1), Normal);
    EXPECT_EQ(state.displayModel.Triangle_Get_Count(), 1);

    // Out of range: nothing moves.
    RemovePoint(state, 9);
    RemovePoint(state, -1);
    // Only one triangle is left, so index 1 is out of range too.
    RemoveTriangle(state, 1);
    EXPECT_EQ(P(3), Hidden);
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 4);
}

// The one-at-a-time removal the single pass must reproduce.
void DeleteOneAtATime(EditorState& s) {
    s.GrowStates();
    for (int p = s.workingModel.Point_Get_Count() - 1; p >= 0; --p)
        if (IsSelected(s.pointState[static_cast<size_t>(p)])) RemovePoint(s, p);
    for (int t = s.workingModel.Triangle_Get_Count() - 1; t >= 0; --t)
        if (IsSelected(s.triangleState[static_cast<size_t>(t)])) RemoveTriangle(s, t);
}

// The sizes are asserted first so the index loops below stay in range; a failed size assertion
// returns from this helper only.
void ExpectSameModel(const CKestruneModel& a, const CKestruneModel& b, const char* which) {
    ASSERT_EQ(a.points.size(), b.points.size()) << which;
    ASSERT_EQ(a.triangles.size(), b.triangles.size()) << which;
    for (size_t i = 0; i < a.points.size(); ++i) {
        EXPECT_EQ(a.points[i].position, b.points[i].position) << which << " point " << i;
        EXPECT_EQ(a.points[i].color, b.points[i].color) << which << " point " << i;
    }
    for (size_t i = 0; i < a.triangles.size(); ++i) {
        const MeshTriangle& x = a.triangles[i];
        const MeshTriangle& y = b.triangles[i];
        EXPECT_TRUE(x.Equals(y) && x.center == y.center && x.normal == y.normal &&
                    x.transparency == y.transparency)
            << which << " triangle " << i;
    }
}

// How the display copy relates to the working model: matching it, empty, or cut to half its points
// and a third of its triangles.
enum class Display { InStep, Empty, Shorter };

TEST(DeleteSelection, OnePassMatchesRemovingOneAtATime) {
    struct Case {
        unsigned seed;
        int points, triangles;
        Display display;
        bool tailNoise;  // entries past the counts not Normal, as New can leave them
    };
    // Cases run from an empty model and a single point to points without triangles and many
    // triangles over three points.
    const Case cases[] = {
        {1, 0, 0, Display::InStep, false},    {2, 1, 0, Display::InStep, false},
        {3, 5, 8, Display::InStep, false},    {4, 40, 90, Display::InStep, false},
        {5, 60, 150, Display::InStep, true},  {6, 30, 60, Display::Empty, false},
        {7, 30, 60, Display::Shorter, false}, {8, 1400, 3300, Display::InStep, true},
        {9, 200, 0, Display::InStep, false},  {10, 3, 400, Display::InStep, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        std::mt19937 rng(c.seed);
        auto uniform = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        EditorState a;
        for (int i = 0; i < c.points; ++i)
            a.workingModel.Point_Add(Vec3(float(uniform(100)), float(uniform(100)), float(i)),
                                     false);
        // The points guard keeps uniform from ever being called with zero.
        for (int i = 0; i < c.triangles && c.points > 0; ++i) {
            const int t = a.workingModel.Triangle_Add(uniform(c.points), uniform(c.points),
                                                      uniform(c.points));
            // Tags each triangle with its creation order, so triangles with the same corners still
            // differ.
            a.workingModel.triangles[static_cast<size_t>(t)].group = i;
        }
        a.displayModel.Copy_From(a.workingModel);
        a.displayModel.Rotate_Z(30.0f);
        // Recomputes centres after the turn; ExpectSameModel compares them.
        a.displayModel.Update_Centers();
        if (c.display == Display::Empty) a.displayModel = CKestruneModel();
        if (c.display == Display::Shorter) {
            a.displayModel.Point_Set_Count(c.points / 2);
            a.displayModel.Triangle_Set_Count(c.triangles / 3);
        }
        // Sizes the state arrays to at least the model's element counts before states are filled.
        a.GrowStates();
        // Selection density varies with the seed, so some cases take most of the mesh.
        const int density = 2 + uniform(6);
        for (size_t k = 0; k < a.pointState.size(); ++k)
            if (k < size_t(c.points) || c.tailNoise)
                a.pointState[k] = uniform(density) == 0 ? Selected : uniform(5);
        for (size_t k = 0; k < a.triangleState.size(); ++k)
            if (k < size_t(c.triangles) || c.tailNoise)
                a.triangleState[k] = uniform(density) == 0 ? SelectedHighlighted : uniform(5);

        EditorState b;
        b.workingModel.Copy_From(a.workingModel);
        b.displayModel.Copy_From(a.displayModel);
        b.pointState = a.pointState;
        b.triangleState = a.triangleState;

        DeleteSelection(a);
        DeleteOneAtATime(b);
        ExpectSameModel(a.workingModel, b.workingModel, "working");
        ExpectSameModel(a.displayModel, b.displayModel, "display");
        EXPECT_EQ(a.pointState, b.pointState);
        EXPECT_EQ(a.triangleState, b.triangleState);
        // No surviving triangle may point past the end of the shrunk point list.
        for (const MeshTriangle& t : a.workingModel.triangles)
            for (int32_t i : t.point_index) ASSERT_LT(i, a.workingModel.Point_Get_Count());
    }
}

TEST_F(Selection, StatesGrowWithTheModel) {
    for (int i = 0; i < 1200; ++i) AddPoint(static_cast<float>(i), 0, 0);
    // Added straight to both models, so point 1200 has no state entry until something grows the
    // states.
    state.workingModel.Point_Add(Vec3(5000, 0, 0), false);  // outgrows the states unannounced
    state.displayModel.Point_Add(Vec3(5000, 0, 0), false);
    // Cuts the states below the model's 1201 points, so the hover pass must grow them before it
    // writes.
    state.pointState.resize(1000);
    state.viewports[BottomRight].zoom = 25.0f;
    Move(Pixel(BottomRight, 0, 0));
    ASSERT_GE(state.pointState.size(), 1201u);
    EXPECT_EQ(P(0), Highlighted);
    // Point 1200 sits at x = 5000, far outside the box, so its new entry must start as Normal.
    EXPECT_EQ(P(1200), Normal);
    state.pointState[1100] = Selected;
    HideSelected(state);
    EXPECT_EQ(P(1100), Hidden);
    RemovePoint(state, 0);
    // Removing point 0 moves the hidden state from 1100 to 1099 and the far point's Normal state
    // from 1200 to 1199.
    EXPECT_EQ(P(1099), Hidden);
    EXPECT_EQ(P(1199), Normal);
}

}  // namespace
}  // namespace interact_test
