/*
 * Stores the window's drawing-area size in the Window viewport record and splits it into four view
 * rectangles in GL window coordinates. It also clears and sets up each view (GL viewport and
 * orthographic projection) before the view is drawn. ViewRectangle lays out the quadrants in
 * client coordinates above the status bar, and CanvasRectangle lowers them onto the GL canvas.
 * ClearViews can do every view's clear at once, after which layoutViewport is called with clear
 * false.
 */
#include "render/viewports.h"

#include <GL/gl.h>

#include <algorithm>
#include <vector>

void SetDefaultViews(EditorState& state) {
    struct Default {
        float rotX, rotY;
        int32_t mode;
    };
    // Row i is written to viewports[i], so the rows follow the view indices 0 to 3.
    static constexpr Default kDefaults[4] = {
        {270.0f, 0.0f, Wireframe},   // TopLeft: x right, z up
        {0.0f, 0.0f, Wireframe},     // TopRight: x right, y up
        {270.0f, 90.0f, Wireframe},  // BottomLeft: y right, z up (y mirrored when drawn)
        {0.0f, 0.0f, Texture},       // BottomRight: the model itself turns
    };
    for (int i = 0; i < 4; ++i) {
        ViewportState v;
        v.showPoints = 1;
        v.showTriangles = 0;
        v.zoom = 5.0f;
        v.rotation = Vec3(kDefaults[i].rotX, kDefaults[i].rotY, 0.0f);
        v.renderMode = kDefaults[i].mode;
        state.viewports[i] = v;
    }
}

// Right holds the width and bottom holds the drawing area's height in pixels, with top at 0; e.g.
// cy 600 with a 20-pixel status bar gives bottom 580.
void UpdateWindowRecord(EditorState& state, int cx, int cy) {
    ViewportState& w = state.viewports[Window];
    w.left = 0.0f;
    w.bottom = static_cast<float>(cy - state.statusBarHeight);
    w.right = static_cast<float>(cx);
    w.top = 0.0f;
}

// The extents are truncated to int, so a width below 1 counts as empty, and a status bar taller
// than the client area makes bottom negative.
bool DrawingAreaEmpty(const EditorState& state) {
    const ViewportState& w = state.viewports[Window];
    return static_cast<int>(w.right) <= 0 || static_cast<int>(w.bottom) <= 0;
}

// Example: Wi 801, Hi 580, s 20 give w 400, h 290, TopLeft {0,311,400,600} and BottomRight
// {401,20,801,310}. The +1 leaves a one-pixel gap row and column between views, and any other
// index gives an all-zero rectangle.
ViewRect ViewRectangle(const EditorState& state, int index) {
    const int Wi = static_cast<int>(state.viewports[Window].right);
    const int Hi = static_cast<int>(state.viewports[Window].bottom);
    const int w = Wi / 2;
    const int h = Hi / 2;
    const int s = state.statusBarHeight;
    ViewRect r{0, 0, 0, 0};
    switch (index) {
        case TopLeft: r = {0, h + s + 1, w, Hi + s}; break;
        case TopRight: r = {w + 1, h + s + 1, Wi, Hi + s}; break;
        case BottomLeft: r = {0, s, w, h + s}; break;
        case BottomRight: r = {w + 1, s, Wi, h + s}; break;
        default: return r;
    }
    if (IsVistaOr7(state.osName)) {
        r.y0 -= s;
        r.y1 -= s;
    }
    return r;
}

// With the example above, BottomLeft {0,20,400,310} becomes {0,0,400,290}.
ViewRect CanvasRectangle(const EditorState& state, int index) {
    ViewRect r = ViewRectangle(state, index);
    r.y0 -= state.statusBarHeight;
    r.y1 -= state.statusBarHeight;
    return r;
}

void ClearSurface() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

bool ClearViews(const EditorState& state) {
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    // A multisampled canvas returns false before any GL state changes.
    if (samples != 0) return false;
    std::vector<ViewRect> views;
    for (int index = TopLeft; index <= BottomRight; ++index) {
        const ViewRect r = CanvasRectangle(state, index);
        if (r.x1 >= r.x0 && r.y1 >= r.y0) views.push_back(r);
    }
    // When no view has a non-negative size, nothing is cleared but the views still count as
    // handled.
    if (views.empty()) return true;
    ViewRect all = views.front();
    std::vector<int> xs, ys;
    for (const ViewRect& r : views) {
        all = {std::min(all.x0, r.x0), std::min(all.y0, r.y0), std::max(all.x1, r.x1),
               std::max(all.y1, r.y1)};
        xs.insert(xs.end(), {r.x0, r.x1});
        ys.insert(ys.end(), {r.y0, r.y1});
    }
    // Over the views' bounding box, which is the whole canvas in every layout the editor makes,
    // so GL clears it without a scissored quad.
    glEnable(GL_SCISSOR_TEST);
    glScissor(all.x0, all.y0, all.x1 - all.x0, all.y1 - all.y0);
    glClearColor(0.0f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Then the cells of the box outside every view (the gaps) back to the dark of ClearSurface.
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    // Every view edge becomes a grid line, so each cell lies wholly inside or wholly outside each
    // view; in the example the column from x 400 to 401 is a gap cell.
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    for (size_t i = 0; i + 1 < xs.size(); ++i)
        for (size_t j = 0; j + 1 < ys.size(); ++j) {
            const ViewRect cell{xs[i], ys[j], xs[i + 1], ys[j + 1]};
            // Duplicate coordinates from shared edges make zero-width cells, which would be empty
            // scissors.
            if (cell.x1 == cell.x0 || cell.y1 == cell.y0) continue;
            const bool inView = std::any_of(views.begin(), views.end(), [&](const ViewRect& r) {
                return cell.x0 >= r.x0 && cell.x1 <= r.x1 && cell.y0 >= r.y0 && cell.y1 <= r.y1;
            });
            if (inView) continue;
            glScissor(cell.x0, cell.y0, cell.x1 - cell.x0, cell.y1 - cell.y0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
    // The scissor is left off so that later drawing is not clipped to the last gap cell.
    glDisable(GL_SCISSOR_TEST);
    return true;
}

void layoutViewport(const EditorState& state, int index, bool clear) {
    const ViewportState& v = state.viewports[index];
    glClearColor(0.0f, 0.5f, 0.5f, 1.0f);
    const ViewRect r = CanvasRectangle(state, index);
    const int width = r.x1 - r.x0;
    const int height = r.y1 - r.y0;
    // A negative size would be a GL error; such a view covers nothing anyway.
    if (clear && width >= 0 && height >= 0) {
        glScissor(r.x0, r.y0, width, height);
        glEnable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    // The colour the next whole-surface clear uses, so the gaps between views stay dark.
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    if (width >= 0 && height >= 0) glViewport(r.x0, r.y0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The depth range of -1000 to 1000 is the one BeginEdges' depth shift is measured against.
    glOrtho(v.left, v.right, v.bottom, v.top, -1000.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Only pan, zoom, drag total and display rotation are reset; rotations and render modes stay as
// they are.
void resetViews(EditorState& state, FrameCursor& cursor) {
    cursor.dragTotal = Vec3();
    state.displayRotation = Vec3();
    for (int i = 0; i < 4; ++i) {
        state.viewports[i].pan = Vec3();
        state.viewports[i].zoom = 5.0f;
    }
}

bool IsVistaOr7(const std::string& osName) {
    // This is a plain substring test on the stored OS name.
    return osName.find("Vista") != std::string::npos || osName.find("Windows_7") != std::string::npos;
}
