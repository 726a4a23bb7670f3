// The Select, Rotate and Scale tools in each of the four views, and the tool keys.

#include <set>

#include "edit/tools.h"
#include "edit/view_plane.h"
#include "interaction_fixture.h"

namespace interact_test {
namespace {

using Tools = EditorFixture;

// Where each view shows a model point, from the views' described axes: the front view X right
// and Z up, the top view X and Y, the side view Y and Z; the 3D view unturned shows X and Y.
std::pair<double, double> Shown(int view, const Vec3& p) {
    switch (view) {
        case TopLeft: return {p.x, p.z};
        case BottomLeft: return {p.y, p.z};
        default: return {p.x, p.y};
    }
}

std::set<int> SelectedPoints(const Editor& e) {
    std::set<int> out;
    for (int k = 0; k < e.state.workingModel.Point_Get_Count(); ++k)
        if (IsSelected(e.P(k))) out.insert(k);
    return out;
}

void Drag(Editor& e, std::pair<int, int> from, std::pair<int, int> to) {
    e.Move(from);
    e.Press(from);
    e.Move({(from.first + to.first) / 2, (from.second + to.second) / 2});
    e.Move(to);
    e.Release();
}

constexpr int kViews[] = {TopLeft, TopRight, BottomLeft, BottomRight};

TEST_F(Tools, ViewPlanesFollowTheViewsAxesAndTheirTurnIsCounterClockwise) {
    const Vec3 p(1, 2, 3);
    for (int view : kViews) {
        const Vec3 got = ViewPlanePoint(state, view, p);
        EXPECT_FLOAT_EQ(got.x, Shown(view, p).first) << view;
        EXPECT_FLOAT_EQ(got.y, Shown(view, p).second) << view;
        // A step right on the screen turns a quarter towards up about the view's axis.
        const Vec3 right = ViewPlaneStep(state, view, 1, 0);
        const Vec3 up = ViewPlaneStep(state, view, 0, 1);
        const Vec3 c = Cross(right, ViewAxis(state, view));
        EXPECT_NEAR(c.x, -up.x, 1e-6) << view;
        EXPECT_NEAR(c.y, -up.y, 1e-6) << view;
        EXPECT_NEAR(c.z, -up.z, 1e-6) << view;
    }
}

// One triangle that shows with an area in every view; the Select tool clicks inside it, near
// one corner, away from its centre.
TEST_F(Tools, ClickInATrianglesAreaSelectsItOrItsNearestPointInEveryView) {
    for (const SelectElements kind : {SelectElements::Triangles, SelectElements::Points}) {
        for (int view : kViews) {
            for (int near = 0; near < 3; ++near) {
                Editor e;
                const Vec3 corners[3] = {{0, 0, 0}, {2, 0, 2}, {0, 2, 2}};
                for (const Vec3& c : corners) e.AddPoint(c.x, c.y, c.z);
                e.AddTriangle(0, 1, 2);
                e.AddPoint(9, 9, 9);  // elsewhere in every view
                e.state.pointState[3] = Selected;  // a plain click replaces it
                ASSERT_EQ(e.state.viewports[BottomRight].showTriangles, 0);
                SetTool(e.state, Tool::Select);
                e.state.selectElements = kind;
                double x = 0, y = 0;
                for (int i = 0; i < 3; ++i) {
                    const double w = i == near ? 0.6 : 0.2;
                    x += w * Shown(view, corners[i]).first;
                    y += w * Shown(view, corners[i]).second;
                }
                e.Click(e.Pixel(view, x, y));
                const std::string what = "view " + std::to_string(view) + " near " + std::to_string(near);
                if (kind == SelectElements::Triangles) {
                    EXPECT_TRUE(IsSelected(e.T(0))) << what;
                    EXPECT_EQ(SelectedPoints(e), std::set<int>{}) << what;
                } else {
                    EXPECT_FALSE(IsSelected(e.T(0))) << what;
                    EXPECT_EQ(SelectedPoints(e), std::set<int>{near}) << what;
                }
            }
        }
    }
}

TEST_F(Tools, RectangleTakesWhatLiesInsideInTheViewsAxesShiftAddsCtrlRemoves) {
    struct Row {
        int view;
        std::set<int> inside;
    };
    // p0 inside every view's square, p1 only where Y is not shown, p2 only where X is not, p3
    // only where Z is not. (Every rectangle stays inside its view.)
    const Vec3 points[] = {{1, 1, 1}, {1, 3, 1}, {3, 1, 1}, {1, 1, 3}};
    const Row rows[] = {{TopLeft, {0, 1}}, {TopRight, {0, 3}}, {BottomLeft, {0, 2}},
                        {BottomRight, {0, 3}}};
    for (const Row& r : rows) {
        Editor e;
        for (const Vec3& p : points) e.AddPoint(p.x, p.y, p.z);
        e.AddPoint(1.5f, 1.5f, 1.5f);  // 4, with p0 and p1 a triangle
        e.AddTriangle(0, 4, 1);
        SetTool(e.state, Tool::Select);
        Drag(e, e.Pixel(r.view, 0, 0), e.Pixel(r.view, 2, 2));
        std::set<int> want = r.inside;
        want.insert(4);
        const std::string what = "view " + std::to_string(r.view);
        EXPECT_EQ(SelectedPoints(e), want) << what;
        EXPECT_FALSE(e.state.toolDrag.active);

        // Shift adds what a second rectangle takes; Ctrl takes away what a third does.
        e.Key(VK_SHIFT_);
        Drag(e, e.Pixel(r.view, 0, 2.5), e.Pixel(r.view, 2, 3.5));
        e.state.shiftHeldTicks = 0;
        std::set<int> far;
        for (int k = 0; k < 4; ++k) {
            const auto [x, y] = Shown(r.view, points[k]);
            if (x < 2 && y > 2.5) far.insert(k);
        }
        std::set<int> added = want;
        added.insert(far.begin(), far.end());
        EXPECT_EQ(SelectedPoints(e), added) << what;
        e.Key(VK_CONTROL_);
        Drag(e, e.Pixel(r.view, 0, 0), e.Pixel(r.view, 2, 2));
        e.state.ctrlHeldTicks = 0;
        EXPECT_EQ(SelectedPoints(e), far) << what;

        // Triangles mode takes the triangle only where all its corners are inside.
        e.state.selectElements = SelectElements::Triangles;
        Drag(e, e.Pixel(r.view, 0, 0), e.Pixel(r.view, 2, 2));
        EXPECT_EQ(IsSelected(e.T(0)), r.inside.count(1) == 1) << what;
        EXPECT_EQ(SelectedPoints(e), std::set<int>{}) << what;  // replaced
    }
}

TEST_F(Tools, HiddenElementsAreNeverTaken) {
    AddPoint(1, 1, 0);
    AddPoint(1.1f, 1, 0);
    AddPoint(0, 0, 0);
    AddPoint(2, 0, 0);
    AddPoint(0, 2, 0);
    AddTriangle(2, 3, 4);
    state.pointState[0] = Hidden;
    state.triangleState[0] = Hidden;
    SetTool(state, Tool::Select);
    Click(Pixel(TopRight, 1, 1));  // on the hidden point: the visible one near it instead
    EXPECT_EQ(P(0), Hidden);
    EXPECT_TRUE(IsSelected(P(1)));
    state.selectElements = SelectElements::Triangles;
    Click(Pixel(TopRight, 0.5, 0.5));
    EXPECT_EQ(T(0), Hidden);
    Drag(*this, Pixel(TopRight, -1, -1), Pixel(TopRight, 3, 3));
    EXPECT_EQ(T(0), Hidden);
    EXPECT_EQ(P(0), Hidden);
}

// A point at (1, 0) on the view's plane, turned about the model origin by a drag from there to
// (0, 1) with Shift: a quarter turn counter-clockwise on the screen, in every view.
TEST_F(Tools, RotateTurnsAboutTheAxisTheViewLooksAlongOneStepPerDrag) {
    for (int view : kViews) {
        Editor e;
        e.state.displayRotation = Vec3(30, 40, 0);
        const Vec3 start = ViewPlaneStep(e.state, view, 1, 0);
        e.AddPoint(start.x, start.y, start.z);
        e.AddPoint(5, 5, 5);
        e.state.pointState[0] = Selected;
        e.state.MarkSaved();
        SetTool(e.state, Tool::Rotate);
        e.state.toolPivot = TransformPivot::ModelOrigin;
        e.Key(VK_SHIFT_);
        e.Move(e.Pixel(view, 1, 0));
        e.Press(e.Pixel(view, 1, 0));
        e.Move(e.Pixel(view, 0.7, 0.7));
        e.Move(e.Pixel(view, 0.05, 1));
        EXPECT_EQ(e.Pane(1), "Rotate : 90.0\u00b0");
        e.Release();
        const Vec3 got = ViewPlanePoint(e.state, view, e.state.workingModel.points[0].position);
        const std::string what = "view " + std::to_string(view);
        EXPECT_NEAR(got.x, 0, 1e-5) << what;
        EXPECT_NEAR(got.y, 1, 1e-5) << what;
        EXPECT_EQ(e.state.workingModel.points[1].position, Vec3(5, 5, 5)) << what;
        EXPECT_EQ(e.state.undo.undoTop, 0) << what;
        Undo(e.state);
        EXPECT_EQ(e.state.workingModel.points[0].position, start) << what;
        EXPECT_FALSE(e.state.Modified());
        Redo(e.state);
        EXPECT_NEAR(ViewPlanePoint(e.state, view, e.state.workingModel.points[0].position).y, 1, 1e-5);
    }
}

TEST_F(Tools, ScaleScalesByTheDistanceFromThePivotAndAZeroDragAddsNoStep) {
    AddPoint(1, 0, 0);
    AddPoint(-1, 2, 0);
    AddPoint(5, 5, 5);
    state.pointState[0] = Selected;
    state.pointState[1] = Selected;
    state.MarkSaved();
    SetTool(state, Tool::Scale);
    state.toolPivot = TransformPivot::ModelOrigin;

    // Drags that change nothing: a click, a drag back to where it began, nothing selected.
    Click(Pixel(TopRight, 1, 0));
    Drag(*this, Pixel(TopRight, 1, 0), Pixel(TopRight, 1, 0));
    SetTool(state, Tool::Rotate);
    Drag(*this, Pixel(TopRight, 0, 1), Pixel(TopRight, 0, 1));
    EXPECT_FALSE(CanUndo(state.undo));
    EXPECT_FALSE(state.Modified());

    SetTool(state, Tool::Scale);
    Move(Pixel(TopRight, 1, 0));
    Press(Pixel(TopRight, 1, 0));
    Move(Pixel(TopRight, 1.5, 0));
    Move(Pixel(TopRight, 2, 0));
    EXPECT_EQ(Pane(1), "Scale : 2.000");
    Release();
    EXPECT_EQ(state.workingModel.points[0].position, Vec3(2, 0, 0));
    EXPECT_EQ(state.workingModel.points[1].position, Vec3(-2, 4, 0));
    EXPECT_EQ(state.workingModel.points[2].position, Vec3(5, 5, 5));
    EXPECT_EQ(state.undo.undoTop, 0);
    Undo(state);
    EXPECT_EQ(state.workingModel.points[1].position, Vec3(-1, 2, 0));
}

TEST_F(Tools, KeysChooseTheToolAndOnlyOneIsActive) {
    EXPECT_EQ(ActiveToolName(state), "Move");  // the described behaviour at start
    struct Row {
        int key;
        const char* name;
    };
    for (const Row& r : {Row{'Q', "Select"}, Row{'E', "Rotate"}, Row{'R', "Scale"}, Row{'W', "Move"}}) {
        Key(r.key);
        EXPECT_EQ(ActiveToolName(state), r.name);
    }
    Key('E');
    state.addPointsMode = 1;
    EXPECT_EQ(ActiveToolName(state), "Add Points");
    EXPECT_FALSE(ToolTakesPress(state, TopRight));  // a click adds a point, as described
    Key('Q');
    EXPECT_EQ(state.addPointsMode, 0);
    EXPECT_EQ(ActiveToolName(state), "Select");
}

}  // namespace
}  // namespace interact_test
