/*
 * Checks the four-view layout: UpdateWindowRecord turns a client size into the Window record,
 * ViewRectangle and CanvasRectangle cut that area into four view rectangles, and ComputeExtents
 * turns a view's zoom into orthographic extents. SetDefaultViews and resetViews are checked for
 * which per-view settings they restore and which they keep. The fixture tests then run whole
 * frames into an offscreen framebuffer and read single pixels back to check backgrounds, gaps and
 * where the origin lands.
 */
#include <gtest/gtest.h>

#include "render/viewports.h"
#include "render_fixture.h"

namespace render_test {
namespace {

// One status-bar set-up with the Window record's expected bottom and the four view rectangles it
// should produce.
struct LayoutCase {
    const char* osName;
    int statusBarHeight;
    int cx, cy;
    // The client height less the status bar: 617 - 17 = 600 for the first case, 617 - 20 = 597 for
    // the others.
    float windowBottom;
    ViewRect rects[4];  // client coordinates, y up from the client's bottom edge
};

// 801 x 617: w = 400, h = 300. On Vista / 7 the whole layout drops by the status-bar height.
const LayoutCase kLayouts[] = {
    {"Unknown", 17, 801, 617, 600.0f, {{0, 318, 400, 617}, {401, 318, 801, 617}, {0, 17, 400, 317}, {401, 17, 801, 317}}},
    {"Windows_7 Professional", 20, 801, 617, 597.0f,
     {{0, 299, 400, 597}, {401, 299, 801, 597}, {0, 0, 400, 298}, {401, 0, 801, 298}}},
    {"Windows Vista", 20, 801, 617, 597.0f,
     {{0, 299, 400, 597}, {401, 299, 801, 597}, {0, 0, 400, 298}, {401, 0, 801, 298}}},
};

// SCOPED_TRACE tags every failure with the case's OS name and then the view index, so one loop
// covers all cases.
TEST(ViewLayout, RectanglesFollowTheDrawingArea) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.osName);
        EditorState s;
        s.osName = c.osName;
        s.statusBarHeight = c.statusBarHeight;
        // The Window record always starts at (0, 0) and spans the full client width, but its
        // bottom stops short by the status-bar height.
        UpdateWindowRecord(s, c.cx, c.cy);
        EXPECT_EQ(s.viewports[Window].left, 0.0f);
        EXPECT_EQ(s.viewports[Window].top, 0.0f);
        EXPECT_EQ(s.viewports[Window].right, static_cast<float>(c.cx));
        EXPECT_EQ(s.viewports[Window].bottom, c.windowBottom);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const ViewRect r = ViewRectangle(s, i);
            EXPECT_EQ(r.x0, c.rects[i].x0);
            EXPECT_EQ(r.y0, c.rects[i].y0);
            EXPECT_EQ(r.x1, c.rects[i].x1);
            EXPECT_EQ(r.y1, c.rects[i].y1);
            // The canvas starts at the status bar's top edge.
            const ViewRect k = CanvasRectangle(s, i);
            // With the 20-row bar, view 2's y0 of 0 gives a canvas y0 of -20; with the 17-row bar,
            // its y0 of 17 gives 0.
            EXPECT_EQ(k.y0, c.rects[i].y0 - c.statusBarHeight);
            EXPECT_EQ(k.y1, c.rects[i].y1 - c.statusBarHeight);
        }
    }
}

// Expected extents scale with zoom and with the area: zoom 10 doubles the zoom-5 values, and 800 x
// 617 to 400 x 217 halves the width and cuts the height after the default 17-row bar from 600 to
// 200, so 5 becomes 2.5 and 3.75 becomes 1.25.
TEST(ViewLayout, ExtentsShowFortyPixelsPerUnitAtZoomFive) {
    struct Case {
        int cx, cy;
        float zoom;
        float left, right, bottom, top;
    };
    const Case cases[] = {
        {800, 617, 5.0f, -5.0f, 5.0f, -3.75f, 3.75f},
        {800, 617, 10.0f, -10.0f, 10.0f, -7.5f, 7.5f},
        {400, 217, 5.0f, -2.5f, 2.5f, -1.25f, 1.25f},
    };
    for (const Case& c : cases) {
        EditorState s;
        UpdateWindowRecord(s, c.cx, c.cy);
        for (int i = 0; i < 4; ++i) {
            // All four views get the same zoom and are the same size, so each must yield the same
            // extents.
            s.viewports[i].zoom = c.zoom;
            ComputeExtents(s, i);
            EXPECT_FLOAT_EQ(s.viewports[i].left, c.left);
            EXPECT_FLOAT_EQ(s.viewports[i].right, c.right);
            EXPECT_FLOAT_EQ(s.viewports[i].bottom, c.bottom);
            EXPECT_FLOAT_EQ(s.viewports[i].top, c.top);
        }
    }
}

TEST(ViewLayout, DefaultsAndResetKeepRotationModesAndFlags) {
    EditorState s;
    SetDefaultViews(s);
    // Per-view default rotations and modes; only the last view starts textured.
    const float rotX[4] = {270, 0, 270, 0}, rotY[4] = {0, 0, 90, 0};
    const int32_t modes[4] = {Wireframe, Wireframe, Wireframe, Texture};
    for (int i = 0; i < 4; ++i) {
        const ViewportState& v = s.viewports[i];
        EXPECT_EQ(v.showPoints, 1);
        EXPECT_EQ(v.showTriangles, 0);
        EXPECT_EQ(v.zoom, 5.0f);
        EXPECT_TRUE(v.pan == Vec3());
        EXPECT_TRUE(v.rotation == Vec3(rotX[i], rotY[i], 0.0f));
        EXPECT_EQ(v.renderMode, modes[i]);
    }

    // Every value reset should clear is dirtied first, and BottomRight's triangle flag is set, so
    // the checks below can tell restored from kept settings.
    FrameCursor cursor;
    cursor.dragTotal = Vec3(3, 4, 0);
    s.displayRotation = Vec3(30, 40, 0);
    for (int i = 0; i < 4; ++i) {
        s.viewports[i].pan = Vec3(1, 2, 0);
        s.viewports[i].zoom = 0.7f;
        s.viewports[i].renderMode = Flat;
    }
    s.viewports[BottomRight].showTriangles = 1;
    // resetViews zeroes the cursor's drag total, the display rotation and each pan, and restores
    // zoom 5 and the default rotations, while each view's render mode and show flags stay as they
    // were.
    resetViews(s, cursor);
    EXPECT_TRUE(cursor.dragTotal == Vec3());
    EXPECT_TRUE(s.displayRotation == Vec3());
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(s.viewports[i].pan == Vec3());
        EXPECT_EQ(s.viewports[i].zoom, 5.0f);
        EXPECT_EQ(s.viewports[i].renderMode, Flat);
        EXPECT_TRUE(s.viewports[i].rotation == Vec3(rotX[i], rotY[i], 0.0f));
    }
    EXPECT_EQ(s.viewports[BottomRight].showTriangles, 1);
}

// With the default 17-row status bar, a client height of 17 or less leaves nothing to draw: height
// 5 gives a bottom of 5 - 17 = -12. Zero width is empty too, while 1 x 18 leaves a single row.
TEST(ViewLayout, EmptyDrawingAreaWhenSmallerThanTheStatusBar) {
    EditorState s;
    UpdateWindowRecord(s, 800, 17);
    EXPECT_TRUE(DrawingAreaEmpty(s));
    UpdateWindowRecord(s, 800, 5);
    EXPECT_TRUE(DrawingAreaEmpty(s));
    EXPECT_EQ(s.viewports[Window].bottom, -12.0f);
    UpdateWindowRecord(s, 0, 600);
    EXPECT_TRUE(DrawingAreaEmpty(s));
    UpdateWindowRecord(s, 1, 18);
    EXPECT_FALSE(DrawingAreaEmpty(s));
}

using LayoutPixels = RenderFixture;

// Each view gets a teal background; the column and row between the views keep what the last
// whole-surface clear left; the projection puts the origin at the view's centre.
TEST_F(LayoutPixels, TealViewsDarkGapsAndCentredOrigin) {
    Frame();
    ClearSurface();  // clears with the colour the layout leaves: (0, 0, 0, 0.5)
    // Pixel packs as 0xRRGGBBAA, so this is black with alpha 0x80.
    EXPECT_EQ(gl.Pixel(10, 10), 0x00000080u);
    Frame();
    // (399, 301) and (401, 299) sit right beside the gap column at x = 400 and the gap row at y =
    // 300, so they check that each view reaches the gap edge.
    const Pixel inside[] = {{10, 310}, {790, 590}, {10, 290}, {410, 10}, {399, 301}, {401, 299}};
    for (Pixel p : inside) EXPECT_TRUE(Near(Read(p), kTeal)) << p.x << "," << p.y << " " << Describe(Read(p));
    // Points on the gap column and row must keep the colour of the whole-surface clear.
    const Pixel gaps[] = {{400, 100}, {400, 500}, {100, 300}, {700, 300}};
    for (Pixel p : gaps) EXPECT_EQ(gl.Pixel(p.x, p.y), 0x00000080u) << p.x << "," << p.y;

    // A marker at each view's origin lands at the view's centre: (200, 450), (600, 450), ...
    AddPoint(0.0f, 0.0f, 0.0f);
    Frame();
    const Pixel centres[] = {{200, 450}, {600, 450}, {200, 150}, {600, 150}};
    for (Pixel p : centres) EXPECT_TRUE(Near(Read(p), kCyan)) << p.x << "," << p.y << " " << Describe(Read(p));
}

// A zero-sized client must skip the frame entirely, leave the framebuffer untouched and raise no
// GL error.
TEST_F(LayoutPixels, MinimisedWindowDrawsNothing) {
    AddPoint(0.0f, 0.0f, 0.0f);
    win.OnSize(1, 0, 0);
    Frame();
    EXPECT_EQ(state.displayModel.Point_Get_Count(), 0);  // the frame did not even start
    EXPECT_EQ(gl.Pixel(200, 450), 0x000000ffu);           // still the start-up clear
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Restoring the full size lets the next frame draw the point at the top-left view's centre.
    win.OnSize(0, kClientWidth, kClientHeight);
    Frame();
    EXPECT_TRUE(Near(Read({200, 450}), kCyan));
}

}  // namespace
}  // namespace render_test
