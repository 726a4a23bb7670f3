#include "edit/interaction.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "edit/selection.h"
#include "edit/texture_remap.h"
#include "edit/undo.h"

namespace {

constexpr double kModelUnitsPerViewUnit = 0.005;
constexpr int kRepaintNow = 50;
constexpr int kHeldTicks = 50;

// "%.3f" with "." whatever the process locale.
std::string Fixed3(double v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    return std::string(buf, res.ptr);
}

std::string Pair3(double a, double b) { return Fixed3(a) + ", " + Fixed3(b); }

// The frame's active view, kept inside the four real views whatever was stored.
int ActiveView(const FrameCursor& cursor) { return std::clamp(cursor.activeViewport, 0, 3); }

void ZoomBy(float& zoom, float step, bool floor) {
    zoom += step;
    if (floor && zoom <= 0.0f) zoom = 0.01f;
}

void SetDigitGroup(EditorState& s, int digit) {
    s.GrowStates();
    const size_t nt = s.workingModel.triangles.size();
    bool changed = false;
    for (size_t t = 0; t < nt; ++t) {
        if (!IsSelected(s.triangleState[t])) continue;
        changed = changed || s.workingModel.triangles[t].group != digit;
        s.workingModel.triangles[t].group = digit;
        if (t < s.displayModel.triangles.size()) s.displayModel.triangles[t].group = digit;
    }
    if (changed) s.MarkChanged();
}

// Add Triangles: one more picked corner; the third distinct one makes the triangle.
void PickCorner(EditorState& s, int p) {
    // Picks that no longer name a point (a removal or an undo since) cannot make a triangle.
    const int pointCount = s.workingModel.Point_Get_Count();
    int kept = 0;
    const int count = std::clamp(s.pendingCornerCount, 0, 2);
    for (int i = 0; i < count; ++i)
        if (s.pendingCorners[i] >= 0 && s.pendingCorners[i] < pointCount)
            s.pendingCorners[kept++] = s.pendingCorners[i];
    s.pendingCornerCount = kept;

    s.pendingCorners[s.pendingCornerCount] = p;
    bool repeat = false;
    for (int i = 0; i < s.pendingCornerCount; ++i) repeat = repeat || s.pendingCorners[i] == p;
    if (!repeat) s.pendingCornerCount += 1;
    if (s.pendingCornerCount < 3) return;

    PushUndoSnapshot(s);
    const int* c = s.pendingCorners;
    s.workingModel.Triangle_Add(c[0], c[1], c[2]);
    s.displayModel.Triangle_Add(c[0], c[1], c[2]);
    s.MarkChanged();
    s.GrowStates();
    s.pendingCornerCount = 0;
    ClearStates(s, false);
}

void PressInEditView(EditorState& s) {
    const ToggleResult toggled = ClickToggle(s);
    if (toggled.highestSelectedPoint >= 0 && s.addTrianglesMode != 0)
        PickCorner(s, toggled.highestSelectedPoint);

    if (s.CtrlHeld() || s.ShiftHeld() || toggled.changed) {
        s.rectSelecting = 0;
        return;
    }
    // A plain click on empty space: forget the picks and the selection, start a rectangle.
    s.pendingCornerCount = 0;
    ClearStates(s, true);
    const ViewportState& view = s.viewports[BottomRight];
    if (view.showPoints != 0 || view.showTriangles != 0) {
        s.rectSelecting = 1;
        s.rectAnchor.x = view.cursorModel.x;
        s.rectAnchor.y = view.cursorModel.y;
        s.rectCornerA.x = s.rectCornerB.x = s.rectAnchor.x;
        s.rectCornerA.y = s.rectCornerB.y = s.rectAnchor.y;
    }
}

void AddPointAtCursor(EditorState& s, int view) {
    const Vec3& m = s.viewports[static_cast<size_t>(view)].cursorModel;
    Vec3 position;
    if (view == TopLeft)
        position = Vec3(m.x, 0.0f, m.y);
    else if (view == TopRight)
        position = Vec3(m.x, m.y, 0.0f);
    else
        position = Vec3(0.0f, m.x, m.y);
    s.workingModel.Point_Add(position, false);
    s.displayModel.Point_Add(position, false);
    s.MarkChanged();
    s.GrowStates();
}

// Moves the selected points of the working model by a drag step in view units on the view's axes.
// False when nothing moved.
bool MoveSelectedPoints(EditorState& s, int view, float dx, float dy) {
    const float u = static_cast<float>(dx * kModelUnitsPerViewUnit);
    const float v = static_cast<float>(dy * kModelUnitsPerViewUnit);
    Vec3 step;
    if (view == TopLeft)
        step = Vec3(u, 0.0f, v);
    else if (view == TopRight)
        step = Vec3(u, v, 0.0f);
    else
        step = Vec3(0.0f, u, v);
    s.GrowStates();
    bool moved = false;
    for (size_t k = 0; k < s.workingModel.points.size(); ++k) {
        if (!IsSelected(s.pointState[k])) continue;
        Vec3& p = s.workingModel.points[k].position;
        const Vec3 before = p;
        p = p.Plus(step);
        moved = moved || !(p == before);
    }
    return moved;
}

// One move of a left-button drag; returns the information-pane text.
std::string DragStep(EditorContext& ctx, int view) {
    EditorState& s = ctx.state;
    const float dx = ctx.cursor.cursorDelta.x;
    const float dy = ctx.cursor.cursorDelta.y;

    if (s.rectSelecting != 0) {
        const Vec3& a = s.rectAnchor;
        const Vec3& m = s.viewports[BottomRight].cursorModel;
        s.rectCornerA.x = std::min(a.x, m.x);
        s.rectCornerB.x = std::max(a.x, m.x);
        s.rectCornerA.y = std::max(a.y, m.y);
        s.rectCornerB.y = std::min(a.y, m.y);
    }

    if (s.CtrlHeld()) {
        const float zoom = s.viewports[BottomRight].zoom;
        if (view == BottomRight && zoom != 0.0f) {
            s.displayRotation.x += dy / (2.0f * zoom);
            s.displayRotation.y += dx / (2.0f * zoom);
        }
        return {};
    }
    if (s.ShiftHeld()) {
        Vec3& pan = s.viewports[static_cast<size_t>(view)].pan;
        pan.x = static_cast<float>(pan.x + dx * kModelUnitsPerViewUnit);
        pan.y = static_cast<float>(pan.y + dy * kModelUnitsPerViewUnit);
        return {};
    }
    if (view == BottomRight) return {};

    if (s.dragging == 0) {
        PushUndoSnapshot(s);
        s.dragging = 1;
    }
    bool moved = false;
    if (s.editTextureMode == 0)
        moved = MoveSelectedPoints(s, view, dx, dy);
    else if (view == TopLeft)
        moved = DragTextureCorners(s, ctx.cursor);
    if (moved) s.MarkChanged();
    return "Change : " + Pair3(ctx.cursor.dragTotal.x, ctx.cursor.dragTotal.y);
}

std::string HoverText(EditorState& s) {
    s.GrowStates();
    const CKestruneModel& m = s.workingModel;
    const int np = m.Point_Get_Count();
    const int nt = m.Triangle_Get_Count();
    int selPoints = 0, selTriangles = 0, litPoint = -1, litTriangle = -1;
    for (int k = 0; k < np; ++k) {
        const int32_t st = s.pointState[static_cast<size_t>(k)];
        if (IsSelected(st)) ++selPoints;
        if (st == Highlighted) litPoint = k;
    }
    for (int k = 0; k < nt; ++k) {
        const int32_t st = s.triangleState[static_cast<size_t>(k)];
        if (IsSelected(st)) ++selTriangles;
        if (st == Highlighted) litTriangle = k;
    }
    std::string text = std::to_string(np) + " points (" + std::to_string(selPoints) +
                       " selected) ... " + std::to_string(nt) + " triangles (" +
                       std::to_string(selTriangles) + " selected)";
    if (litPoint >= 0) {
        const Vec3& p = m.points[static_cast<size_t>(litPoint)].position;
        text += " ... point #" + std::to_string(litPoint) + " highlighted (" + Fixed3(p.x) + ", " +
                Fixed3(p.y) + ", " + Fixed3(p.z) + ")";
    } else if (litTriangle >= 0) {
        text += " ... triangle #" + std::to_string(litTriangle) + " highlighted";
    }
    return text;
}

}  // namespace

void OnKeyDown(EditorContext& ctx, int virtualKey) {
    EditorState& s = ctx.state;
    s.repaintTicks = kRepaintNow;
    if (virtualKey >= '0' && virtualKey <= '9') {
        const int digit = virtualKey - '0';
        if (s.checkMeshesMode != 0)
            s.checkedGroup = digit;
        else
            SetDigitGroup(s, digit);
        return;
    }
    switch (virtualKey) {
        case VK_CONTROL_:
            s.ctrlHeldTicks = kHeldTicks;
            return;
        case VK_SHIFT_:
            s.shiftHeldTicks = kHeldTicks;
            return;
        case VK_DELETE_: {
            PushUndoSnapshot(s);
            const int points = s.workingModel.Point_Get_Count();
            const int triangles = s.workingModel.Triangle_Get_Count();
            DeleteSelection(s);
            if (points != s.workingModel.Point_Get_Count() ||
                triangles != s.workingModel.Triangle_Get_Count())
                s.MarkChanged();
            return;
        }
        default:
            break;
    }
    const int view = ActiveView(ctx.cursor);
    // The top-left view shows the texture then; its zoom belongs to Edit Texture.
    if (s.editTextureMode != 0 && view == TopLeft) return;
    float& zoom = s.viewports[static_cast<size_t>(view)].zoom;
    switch (virtualKey) {
        case 'A':
            ZoomBy(zoom, -0.2f, true);
            break;
        case 'Z':
            ZoomBy(zoom, 0.2f, false);
            break;
        case 'S':
            ZoomBy(zoom, -2.0f, true);
            break;
        case 'X':
            ZoomBy(zoom, 2.0f, false);
            break;
        default:
            break;
    }
}

void OnKeyUp(EditorContext& ctx, int virtualKey) {
    if (virtualKey == VK_CONTROL_)
        ctx.state.ctrlHeldTicks = 0;
    else if (virtualKey == VK_SHIFT_)
        ctx.state.shiftHeldTicks = 0;
}

void OnLButtonDown(EditorContext& ctx, int /*x*/, int /*y*/) {
    EditorState& s = ctx.state;
    ctx.host.SetCapture();
    const int view = ActiveView(ctx.cursor);
    ctx.cursor.lastCursor = s.viewports[static_cast<size_t>(view)].cursorView;
    ctx.cursor.dragTotal.x = 0.0f;
    ctx.cursor.dragTotal.y = 0.0f;
    if (view == BottomRight) {
        PressInEditView(s);
    } else if (s.addPointsMode != 0 && !s.ShiftHeld()) {
        AddPointAtCursor(s, view);
    }
}

void OnLButtonUp(EditorContext& ctx) {
    ctx.host.ReleaseCapture();
    // The next tick draws, so a selection rectangle goes as soon as the button is up.
    ctx.state.repaintTicks = kRepaintNow;
    ctx.state.rectSelecting = 0;
    ctx.state.dragging = 0;
}

void OnMouseMove(EditorContext& ctx, int x, int y) {
    EditorState& s = ctx.state;
    FrameCursor& cursor = ctx.cursor;
    s.repaintTicks = kRepaintNow;
    const float mx = static_cast<float>(x);
    const float my = static_cast<float>(y);
    ViewportState& window = s.viewports[Window];
    window.cursorView.x = mx;
    window.cursorView.y = my;
    const float w = window.right;
    const float h = window.bottom;

    const bool capture = ctx.host.HasCapture();
    if (!capture) {
        const int column = mx <= w / 2.0f ? 0 : 1;
        const int row = my < h / 2.0f ? 0 : 1;
        cursor.activeViewport = row * 2 + column;
    }
    const int active = ActiveView(cursor);

    // Every view's cursor, and the model point under it: cursorView * 0.005 - pan.
    const float centreX[4] = {w / 4.0f, 3.0f * w / 4.0f, w / 4.0f, 3.0f * w / 4.0f};
    const float centreY[4] = {h / 4.0f, h / 4.0f, 3.0f * h / 4.0f, 3.0f * h / 4.0f};
    for (int i = 0; i < 4; ++i) {
        ViewportState& v = s.viewports[static_cast<size_t>(i)];
        v.cursorView.x = (mx - centreX[i]) * v.zoom;
        v.cursorView.y = (centreY[i] - my) * v.zoom;
        v.cursorModel.x = static_cast<float>(v.cursorView.x * kModelUnitsPerViewUnit - v.pan.x);
        v.cursorModel.y = static_cast<float>(v.cursorView.y * kModelUnitsPerViewUnit - v.pan.y);
    }

    const Vec3& now = s.viewports[static_cast<size_t>(active)].cursorView;
    cursor.cursorDelta.x = now.x - cursor.lastCursor.x;
    cursor.cursorDelta.y = now.y - cursor.lastCursor.y;
    cursor.dragTotal.x += cursor.cursorDelta.x;
    cursor.dragTotal.y += cursor.cursorDelta.y;
    cursor.lastCursor = now;

    const std::string info = capture ? DragStep(ctx, active) : HoverText(s);

    std::string coords;
    if (s.editTextureMode != 0 && active == TopLeft) {
        const Vec3& m = s.viewports[TopLeft].cursorModel;
        coords = Pair3(m.x + 0.5, m.y + 0.5);
    } else {
        const Vec3& m = s.viewports[static_cast<size_t>(active)].cursorModel;
        coords = Pair3(m.x, m.y);
    }
    ctx.host.SetPaneText(0, coords);
    ctx.host.SetPaneText(1, info);
}

void OnRButtonUp(EditorContext& ctx, int x, int y) {
    ctx.host.ShowViewContextMenu(ActiveView(ctx.cursor), x, y);
}
