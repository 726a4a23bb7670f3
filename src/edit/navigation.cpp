#include "edit/navigation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kModelUnitsPerViewUnit = 0.005;
constexpr int kRepaintNow = 50;
// Each wheel notch brings the view this much closer.
constexpr double kWheelStep = 0.8;
// Zoom stays where the float numbers of a view keep their meaning.
constexpr float kMinZoom = 1e-4f;
constexpr float kMaxZoom = 1e5f;
// A framed box takes this share of the view's width or height, whichever it reaches first.
constexpr double kFrameFill = 0.9;

struct Centre {
    float x, y;
};

// Client pixel at the middle of view `view`; the same split the mouse-move handler uses.
Centre ViewCentre(const EditorState& s, int view) {
    const float w = s.viewports[Window].right;
    const float h = s.viewports[Window].bottom;
    const bool right = view == TopRight || view == BottomRight;
    const bool lower = view == BottomLeft || view == BottomRight;
    return {right ? 3.0f * w / 4.0f : w / 4.0f, lower ? 3.0f * h / 4.0f : h / 4.0f};
}

// The view's own two coordinates of each point: (x, z), (x, y), (y, z), and the turned copy's
// (x, y) in the 3D view.
struct Box {
    double minU = std::numeric_limits<double>::infinity();
    double minV = std::numeric_limits<double>::infinity();
    double maxU = -std::numeric_limits<double>::infinity();
    double maxV = -std::numeric_limits<double>::infinity();
    bool Empty() const { return minU > maxU; }
    void Add(double u, double v) {
        minU = std::min(minU, u);
        maxU = std::max(maxU, u);
        minV = std::min(minV, v);
        maxV = std::max(maxV, v);
    }
};

void ViewCoordinates(int view, const Vec3& p, double& u, double& v) {
    switch (view) {
        case TopLeft: u = p.x, v = p.z; break;
        case BottomLeft: u = p.y, v = p.z; break;
        default: u = p.x, v = p.y; break;
    }
}

// Fits the box into the view: its middle at the view's centre, its larger side at kFrameFill.
void FitView(EditorState& s, int view, const Box& box) {
    ViewportState& v = s.viewports[static_cast<size_t>(view)];
    const double w = s.viewports[Window].right;
    const double h = s.viewports[Window].bottom;
    // Half the view spans w / 4 pixels across and h / 4 up, zoom * 0.005 model units each.
    const double halfU = (box.maxU - box.minU) / 2.0;
    const double halfV = (box.maxV - box.minV) / 2.0;
    if (w > 0.0 && h > 0.0 && (halfU > 0.0 || halfV > 0.0)) {
        const double perPixel = std::max(halfU / (w / 4.0), halfV / (h / 4.0)) / kFrameFill;
        v.zoom = std::clamp(static_cast<float>(perPixel / kModelUnitsPerViewUnit), kMinZoom,
                            kMaxZoom);
    }
    // The view's centre shows model point -pan.
    v.pan.x = static_cast<float>(-(box.minU + box.maxU) / 2.0);
    v.pan.y = static_cast<float>(-(box.minV + box.maxV) / 2.0);
}

// Frames every view on the listed points (all when `only` is null). The top-left view keeps its
// texture layout while Edit Texture shows it.
bool FramePoints(EditorState& s, const std::vector<bool>* only) {
    const std::vector<MeshPoint>& points = s.workingModel.points;
    CKestruneModel turned;
    turned.points = points;
    turned.pivot = s.workingModel.pivot;
    turned.Rotate_Z_Then_X(s.displayRotation.y, s.displayRotation.x);

    Box boxes[4];
    for (size_t k = 0; k < points.size(); ++k) {
        if (only && !(*only)[k]) continue;
        for (int view = TopLeft; view <= BottomRight; ++view) {
            const Vec3& p = view == BottomRight ? turned.points[k].position : points[k].position;
            double u, v;
            ViewCoordinates(view, p, u, v);
            boxes[view].Add(u, v);
        }
    }
    if (boxes[0].Empty()) return false;
    for (int view = TopLeft; view <= BottomRight; ++view) {
        if (view == TopLeft && s.editTextureMode != 0) continue;
        FitView(s, view, boxes[view]);
    }
    s.repaintTicks = kRepaintNow;
    return true;
}

}  // namespace

int ViewAt(const EditorState& s, float x, float y) {
    const float w = s.viewports[Window].right;
    const float h = s.viewports[Window].bottom;
    const int column = x <= w / 2.0f ? 0 : 1;
    const int row = y < h / 2.0f ? 0 : 1;
    return row * 2 + column;
}

void UpdateViewCursors(EditorState& s, float x, float y) {
    for (int i = TopLeft; i <= BottomRight; ++i) {
        ViewportState& v = s.viewports[static_cast<size_t>(i)];
        const Centre c = ViewCentre(s, i);
        v.cursorView.x = (x - c.x) * v.zoom;
        v.cursorView.y = (c.y - y) * v.zoom;
        v.cursorModel.x = static_cast<float>(v.cursorView.x * kModelUnitsPerViewUnit - v.pan.x);
        v.cursorModel.y = static_cast<float>(v.cursorView.y * kModelUnitsPerViewUnit - v.pan.y);
    }
}

void ZoomViewAt(EditorState& s, int view, float zoom, float x, float y) {
    ViewportState& v = s.viewports[static_cast<size_t>(view)];
    const Centre c = ViewCentre(s, view);
    const double dx = x - c.x;
    const double dy = c.y - y;
    // The model point under the cursor before, then the pan that keeps it there.
    const double mx = dx * v.zoom * kModelUnitsPerViewUnit - v.pan.x;
    const double my = dy * v.zoom * kModelUnitsPerViewUnit - v.pan.y;
    v.zoom = zoom;
    v.pan.x = static_cast<float>(dx * zoom * kModelUnitsPerViewUnit - mx);
    v.pan.y = static_cast<float>(dy * zoom * kModelUnitsPerViewUnit - my);
}

void OnMouseWheel(EditorContext& ctx, int x, int y, int delta) {
    EditorState& s = ctx.state;
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    const bool held = ctx.host.HasCapture() || ctx.cursor.navigateView >= 0;
    const int view = held ? std::clamp(ctx.cursor.activeViewport, 0, 3) : ViewAt(s, fx, fy);
    // The top-left view shows the texture then; its zoom belongs to Edit Texture.
    if (s.editTextureMode != 0 && view == TopLeft) return;
    const res::MouseAction action =
        res::MouseActionFor(res::MouseInput::Wheel, res::Modifier::None, view == BottomRight);
    if (action != res::MouseAction::ZoomAtCursor || delta == 0) return;
    const float zoom = s.viewports[static_cast<size_t>(view)].zoom;
    const double factor = std::pow(kWheelStep, delta / 120.0);
    ZoomViewAt(s, view, std::clamp(static_cast<float>(zoom * factor), kMinZoom, kMaxZoom), fx, fy);
    UpdateViewCursors(s, fx, fy);
    // A drag under way goes on from here, without a jump from the new scale.
    ctx.cursor.lastCursor = s.viewports[static_cast<size_t>(view)].cursorView;
    s.repaintTicks = kRepaintNow;
}

void OnMButtonDown(EditorContext& ctx, int x, int y) {
    EditorState& s = ctx.state;
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    const int view = ViewAt(s, fx, fy);
    ctx.cursor.activeViewport = view;
    ctx.cursor.navigateView = view;
    UpdateViewCursors(s, fx, fy);
    ctx.cursor.lastCursor = s.viewports[static_cast<size_t>(view)].cursorView;
}

void OnMButtonUp(EditorContext& ctx) {
    ctx.cursor.navigateView = -1;
    ctx.state.repaintTicks = kRepaintNow;
}

void OnMouseLeave(EditorContext& ctx) { ctx.cursor.overView = false; }

void Navigate(EditorState& s, res::MouseAction action, int view, float dx, float dy) {
    ViewportState& v = s.viewports[static_cast<size_t>(view)];
    if (action == res::MouseAction::Turn) {
        // Half a degree per pixel, whatever the zoom.
        if (v.zoom != 0.0f) {
            s.displayRotation.x += dy / (2.0f * v.zoom);
            s.displayRotation.y += dx / (2.0f * v.zoom);
        }
    } else if (action == res::MouseAction::Pan) {
        v.pan.x = static_cast<float>(v.pan.x + dx * kModelUnitsPerViewUnit);
        v.pan.y = static_cast<float>(v.pan.y + dy * kModelUnitsPerViewUnit);
    }
}

bool FrameAll(EditorState& s) { return FramePoints(s, nullptr); }

bool FrameSelected(EditorState& s) {
    s.GrowStates();
    const CKestruneModel& m = s.workingModel;
    std::vector<bool> chosen(m.points.size(), false);
    for (size_t k = 0; k < m.points.size(); ++k) chosen[k] = IsSelected(s.pointState[k]);
    for (size_t t = 0; t < m.triangles.size(); ++t) {
        if (!IsSelected(s.triangleState[t])) continue;
        for (int corner : m.triangles[t].point_index)
            if (corner >= 0 && static_cast<size_t>(corner) < chosen.size())
                chosen[static_cast<size_t>(corner)] = true;
    }
    return FramePoints(s, &chosen);
}

namespace {

bool Sized(const EditorState& s) { return s.viewports[Window].right > 0 && s.viewports[Window].bottom > 0; }

}  // namespace

void FrameNewDocument(EditorState& s) {
    s.frameWhenSized = !Sized(s);
    if (!s.frameWhenSized) FrameAll(s);
}

void FrameOnSize(EditorState& s) {
    if (!s.frameWhenSized || !Sized(s)) return;
    s.frameWhenSized = false;
    FrameAll(s);
}
