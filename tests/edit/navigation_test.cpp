// Wheel, middle button, zoom keys at the cursor, and framing the model or the selection.

#include <cmath>

#include "edit/navigation.h"
#include "interaction_fixture.h"

namespace interact_test {
namespace {

using Navigation = EditorFixture;

// The model point client pixel (x, y) shows in view `view`, from the view's zoom and pan.
std::pair<double, double> ModelAt(const EditorState& s, int view, int x, int y) {
    const ViewportState& v = s.viewports[view];
    const double cx = (view == TopLeft || view == BottomLeft) ? kW / 4.0 : 3.0 * kW / 4.0;
    const double cy = (view == TopLeft || view == TopRight) ? kH / 4.0 : 3.0 * kH / 4.0;
    return {(x - cx) * v.zoom * 0.005 - v.pan.x, (cy - y) * v.zoom * 0.005 - v.pan.y};
}

TEST_F(Navigation, WheelKeepsTheModelPointUnderTheCursor) {
    struct Case {
        int x, y, delta;
    };
    // Off-centre in every view, towards and away, several notches and a fine trackpad step.
    const Case cases[] = {{130, 60, 120},    {700, 40, -120},   {20, 560, 360},
                          {790, 590, -240},  {450, 310, 15},    {200, 150, 120}};
    for (const Case& c : cases) {
        Editor e;
        const int view = ViewAt(e.state, c.x, c.y);
        e.state.viewports[view].pan = Vec3(0.3f, -0.7f, 0.0f);
        e.Move({c.x, c.y});
        const Vec3 before = e.state.viewports[view].cursorModel;
        const float zoom = e.state.viewports[view].zoom;
        OnMouseWheel(e.ctx, c.x, c.y, c.delta);
        EXPECT_EQ(c.delta > 0, e.state.viewports[view].zoom < zoom) << c.x << "," << c.y;
        const auto [mx, my] = ModelAt(e.state, view, c.x, c.y);
        EXPECT_NEAR(mx, before.x, 1e-4) << c.x << "," << c.y;
        EXPECT_NEAR(my, before.y, 1e-4) << c.x << "," << c.y;
        // The records the next hover and click read agree with the picture.
        EXPECT_NEAR(e.state.viewports[view].cursorModel.x, before.x, 1e-4);
        // Only the view under the cursor moved.
        for (int other = TopLeft; other <= BottomRight; ++other) {
            if (other != view) {
                EXPECT_EQ(e.state.viewports[other].zoom, 5.0f);
            }
        }
    }
}

TEST_F(Navigation, WheelLeavesTheTextureViewAlone) {
    state.editTextureMode = 1;
    state.viewports[TopLeft].zoom = 1.2f;
    Move({100, 100});
    OnMouseWheel(ctx, 100, 100, 120);
    EXPECT_EQ(state.viewports[TopLeft].zoom, 1.2f);
    EXPECT_EQ(state.viewports[TopLeft].pan, Vec3());
}

TEST_F(Navigation, ZoomKeysZoomTowardsTheCursorOnlyWhileItIsOverTheView) {
    Move({120, 80});
    const Vec3 before = state.viewports[TopLeft].cursorModel;
    Key('A');
    EXPECT_FLOAT_EQ(state.viewports[TopLeft].zoom, 4.8f);
    const auto [mx, my] = ModelAt(state, TopLeft, 120, 80);
    EXPECT_NEAR(mx, before.x, 1e-4);
    EXPECT_NEAR(my, before.y, 1e-4);

    // Once the cursor has left the window the view zooms about its centre, as the keys always did.
    OnMouseLeave(ctx);
    const Vec3 pan = state.viewports[TopLeft].pan;
    Key('X');
    EXPECT_FLOAT_EQ(state.viewports[TopLeft].zoom, 6.8f);
    EXPECT_EQ(state.viewports[TopLeft].pan, pan);
}

TEST_F(Navigation, MiddleDragPansAxisViewsAndTurnsTheTurningView) {
    struct Case {
        int view;
        bool shift;
        bool pans;  // otherwise turns
    };
    const Case cases[] = {{TopLeft, false, true},      {TopRight, false, true},
                          {BottomLeft, true, true},    {BottomRight, false, false},
                          {BottomRight, true, true}};
    const std::pair<int, int> centre[4] = {{200, 150}, {600, 150}, {200, 450}, {600, 450}};
    for (const Case& c : cases) {
        Editor e;
        e.AddPoint(0, 0, 0);
        e.state.pointState[0] = Selected;
        const auto [x, y] = centre[c.view];
        e.Move({x, y});
        if (c.shift) e.Key(VK_SHIFT_);
        OnMButtonDown(e.ctx, x, y);
        // Across the middle line: the drag stays with the view it started in.
        e.Move({x + 250, y - 10});
        OnMButtonUp(e.ctx);
        const ViewportState& v = e.state.viewports[c.view];
        if (c.pans) {
            EXPECT_FLOAT_EQ(v.pan.x, 250 * 5.0f * 0.005f) << c.view;
            EXPECT_FLOAT_EQ(v.pan.y, 10 * 5.0f * 0.005f) << c.view;
            EXPECT_EQ(e.state.displayRotation, Vec3()) << c.view;
        } else {
            EXPECT_EQ(v.pan, Vec3());
            EXPECT_FLOAT_EQ(e.state.displayRotation.y, 125.0f);  // half a degree per pixel
            EXPECT_FLOAT_EQ(e.state.displayRotation.x, 5.0f);
        }
        // Navigation is no edit: the selected point stays, nothing to undo.
        EXPECT_EQ(e.state.workingModel.points[0].position, Vec3());
        EXPECT_EQ(e.state.undo.undoTop, -1);
        EXPECT_FALSE(e.state.Modified());
        // Afterwards the active view follows the cursor again.
        e.Move({x + 250, y - 10});
        EXPECT_EQ(e.cursor.activeViewport, ViewAt(e.state, x + 250, y - 10));
    }
}

// Client rectangle of a view's model box: pixels from the view's centre to its corners.
struct Extent {
    double left, right, bottom, top;
};
Extent BoxInView(const EditorState& s, int view, double u0, double u1, double v0, double v1) {
    const ViewportState& v = s.viewports[view];
    const double perPixel = v.zoom * 0.005;
    return {(u0 + v.pan.x) / perPixel, (u1 + v.pan.x) / perPixel, (v0 + v.pan.y) / perPixel,
            (v1 + v.pan.y) / perPixel};
}

void ExpectFills(const EditorState& s, int view, double u0, double u1, double v0, double v1) {
    const Extent e = BoxInView(s, view, u0, u1, v0, v1);
    const double halfW = kW / 4.0, halfH = kH / 4.0;
    // Centred, inside the view, and reaching at least 80 % of its width or height.
    EXPECT_NEAR(e.left + e.right, 0.0, 1e-3) << view;
    EXPECT_NEAR(e.bottom + e.top, 0.0, 1e-3) << view;
    EXPECT_LE(e.right, halfW + 1e-3) << view;
    EXPECT_LE(e.top, halfH + 1e-3) << view;
    EXPECT_GE(std::max(e.right / halfW, e.top / halfH), 0.8) << view;
}

TEST_F(Navigation, FrameAllFitsTheModelsBoxInEveryView) {
    // A long thin box far from the origin: x 10..30, y -2..-1, z 100..104.
    AddPoint(10, -2, 100);
    AddPoint(30, -1, 104);
    AddPoint(20, -1.5f, 102);
    state.viewports[TopRight].pan = Vec3(5, 5, 0);
    state.viewports[BottomLeft].zoom = 0.3f;
    state.displayRotation = Vec3(0, 90, 0);  // the 3D view sees the model turned
    ASSERT_TRUE(FrameAll(state));
    ExpectFills(state, TopLeft, 10, 30, 100, 104);
    ExpectFills(state, TopRight, 10, 30, -2, -1);
    ExpectFills(state, BottomLeft, -2, -1, 100, 104);

    // The turning view fits what it shows: the turned copy.
    CKestruneModel turned;
    turned.Copy_From(state.workingModel);
    turned.Rotate_Z(state.displayRotation.y);
    turned.Rotate_X(state.displayRotation.x);
    double u0 = 1e30, u1 = -1e30, v0 = 1e30, v1 = -1e30;
    for (const MeshPoint& p : turned.points) {
        u0 = std::min(u0, double(p.position.x)), u1 = std::max(u1, double(p.position.x));
        v0 = std::min(v0, double(p.position.y)), v1 = std::max(v1, double(p.position.y));
    }
    ExpectFills(state, BottomRight, u0, u1, v0, v1);
    EXPECT_FALSE(state.Modified());
    EXPECT_EQ(state.undo.undoTop, -1);
}

TEST_F(Navigation, FrameSelectedFitsTheSelectionAndNothingMovesWithoutOne) {
    AddPoint(0, 0, 0);
    AddPoint(1, 1, 1);
    AddPoint(2, 3, 1);
    AddPoint(50, 50, 50);
    AddTriangle(0, 1, 2);
    const ViewportState before = state.viewports[TopRight];
    EXPECT_FALSE(FrameSelected(state));
    EXPECT_EQ(state.viewports[TopRight].zoom, before.zoom);
    EXPECT_EQ(state.viewports[TopRight].pan, before.pan);

    // A selected triangle brings its corners.
    state.triangleState[0] = Selected;
    ASSERT_TRUE(FrameSelected(state));
    ExpectFills(state, TopRight, 0, 2, 0, 3);
    ExpectFills(state, TopLeft, 0, 2, 0, 1);

    // The same through the keys: Home frames everything, Numpad . the selection.
    Key(0x24);
    ExpectFills(state, TopRight, 0, 50, 0, 50);
    Key(0x6E);
    ExpectFills(state, TopRight, 0, 2, 0, 3);
}

TEST_F(Navigation, FramingAnEmptyModelOrOnePointKeepsAUsableView) {
    EXPECT_FALSE(FrameAll(state));
    EXPECT_EQ(state.viewports[TopRight].zoom, 5.0f);
    AddPoint(4, 5, 6);
    ASSERT_TRUE(FrameAll(state));
    // One point has no size: the zoom stays, the point comes to the middle.
    EXPECT_EQ(state.viewports[TopRight].zoom, 5.0f);
    EXPECT_EQ(state.viewports[TopRight].pan, Vec3(-4, -5, 0));
    EXPECT_EQ(state.viewports[BottomLeft].pan, Vec3(-5, -6, 0));
}

}  // namespace
}  // namespace interact_test
