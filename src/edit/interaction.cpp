#include "edit/interaction.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "edit/navigation.h"
#include "edit/prepare_frame.h"
#include "edit/selection.h"
#include "edit/texture_remap.h"
#include "edit/tools.h"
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
    bool changes = false;
    for (size_t t = 0; t < nt && !changes; ++t)
        changes = IsSelected(s.triangleState[t]) && s.workingModel.triangles[t].group != digit;
    // Only a real change is a step of its own: pressing the same digit again undoes nothing.
    if (!changes) return;
    PushUndoSnapshot(s);
    for (size_t t = 0; t < nt; ++t) {
        if (!IsSelected(s.triangleState[t])) continue;
        s.workingModel.triangles[t].group = digit;
        if (t < s.displayModel.triangles.size()) s.displayModel.triangles[t].group = digit;
    }
    s.MarkChanged();
}

// The zoom keys: the view under the cursor zooms towards the cursor; a view the cursor is not
// over (or a cursor outside the window) zooms about the view's centre.
void ZoomKey(EditorContext& ctx, int view, float step, bool floor) {
    EditorState& s = ctx.state;
    ViewportState& v = s.viewports[static_cast<size_t>(view)];
    float zoom = v.zoom;
    ZoomBy(zoom, step, floor);
    const Vec3& at = s.viewports[Window].cursorView;
    if (!ctx.cursor.overView || ViewAt(s, at.x, at.y) != view) {
        v.zoom = zoom;
        return;
    }
    ZoomViewAt(s, view, zoom, at.x, at.y);
    UpdateViewCursors(s, at.x, at.y);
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
    PushUndoSnapshot(s);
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
    if (s.toolDrag.active) return ToolDragStep(ctx);

    if (s.rectSelecting != 0) {
        const Vec3& a = s.rectAnchor;
        const Vec3& m = s.viewports[BottomRight].cursorModel;
        s.rectCornerA.x = std::min(a.x, m.x);
        s.rectCornerB.x = std::max(a.x, m.x);
        s.rectCornerA.y = std::max(a.y, m.y);
        s.rectCornerB.y = std::min(a.y, m.y);
    }

    // Ctrl wins over Shift; either makes the drag a turn, a pan or nothing.
    if (s.CtrlHeld() || s.ShiftHeld()) {
        const res::Modifier held = s.CtrlHeld() ? res::Modifier::Ctrl : res::Modifier::Shift;
        Navigate(s, res::MouseActionFor(res::MouseInput::Left, held, view == BottomRight), view,
                 dx, dy);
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
    using res::KeyAction;
    EditorState& s = ctx.state;
    s.repaintTicks = kRepaintNow;
    const KeyAction action = res::KeyActionFor(virtualKey);
    switch (action) {
        case KeyAction::Group:
            if (s.checkMeshesMode != 0)
                s.checkedGroup = virtualKey - '0';
            else
                SetDigitGroup(s, virtualKey - '0');
            return;
        case KeyAction::HoldCtrl:
            s.ctrlHeldTicks = kHeldTicks;
            return;
        case KeyAction::HoldShift:
            s.shiftHeldTicks = kHeldTicks;
            return;
        case KeyAction::Delete:
            OnDeleteSelection(ctx);
            return;
        case KeyAction::FrameAll:
            FrameAll(s);
            return;
        case KeyAction::FrameSelected:
            FrameSelected(s);
            return;
        case KeyAction::ToolSelect: SetTool(s, Tool::Select); return;
        case KeyAction::ToolMove: SetTool(s, Tool::Move); return;
        case KeyAction::ToolRotate: SetTool(s, Tool::Rotate); return;
        case KeyAction::ToolScale: SetTool(s, Tool::Scale); return;
        default:
            break;
    }
    const int view = ActiveView(ctx.cursor);
    // The top-left view shows the texture then; its zoom belongs to Edit Texture.
    if (s.editTextureMode != 0 && view == TopLeft) return;
    switch (action) {
        case KeyAction::ZoomInStep: ZoomKey(ctx, view, -0.2f, true); break;
        case KeyAction::ZoomOutStep: ZoomKey(ctx, view, 0.2f, false); break;
        case KeyAction::ZoomInLarge: ZoomKey(ctx, view, -2.0f, true); break;
        case KeyAction::ZoomOutLarge: ZoomKey(ctx, view, 2.0f, false); break;
        default: break;
    }
}

void OnDeleteSelection(EditorContext& ctx) {
    EditorState& s = ctx.state;
    PushUndoSnapshot(s);
    const int points = s.workingModel.Point_Get_Count();
    const int triangles = s.workingModel.Triangle_Get_Count();
    DeleteSelection(s);
    if (points != s.workingModel.Point_Get_Count() ||
        triangles != s.workingModel.Triangle_Get_Count())
        s.MarkChanged();
    s.repaintTicks = kRepaintNow;
    ShowCounts(ctx);
}

void ShowCounts(EditorContext& ctx) {
    // Not while a drag reports its own text there.
    if (!ctx.host.HasCapture()) ctx.host.SetPaneText(1, HoverText(ctx.state));
}

void OnKeyUp(EditorContext& ctx, int virtualKey) {
    if (virtualKey == VK_CONTROL_)
        ctx.state.ctrlHeldTicks = 0;
    else if (virtualKey == VK_SHIFT_)
        ctx.state.shiftHeldTicks = 0;
}

void OnLButtonDown(EditorContext& ctx, int /*x*/, int /*y*/) {
    EditorState& s = ctx.state;
    // The click acts on what is under the pointer now, not on what the last frame found there.
    PrepareFrame(s);
    ctx.host.SetCapture();
    const int view = ActiveView(ctx.cursor);
    ctx.cursor.lastCursor = s.viewports[static_cast<size_t>(view)].cursorView;
    ctx.cursor.dragTotal.x = 0.0f;
    ctx.cursor.dragTotal.y = 0.0f;
    if (ToolTakesPress(s, view)) {
        ToolPress(ctx, view);
    } else if (view == BottomRight) {
        PressInEditView(s);
    } else if (s.addPointsMode != 0 && !s.ShiftHeld()) {
        AddPointAtCursor(s, view);
    }
    // The counts after this click, not those of the last mouse move.
    ctx.host.SetPaneText(1, HoverText(s));
}

void OnLButtonUp(EditorContext& ctx) {
    // A rectangle selects up to where the pointer was let go, drawn there or not.
    PrepareFrame(ctx.state);
    const bool tool = ctx.state.toolDrag.active;
    if (tool) ToolRelease(ctx);
    ctx.host.ReleaseCapture();
    if (tool) ShowCounts(ctx);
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

    cursor.overView = mx >= 0.0f && my >= 0.0f && mx <= w && my < h;

    const bool capture = ctx.host.HasCapture();
    const bool navigating = cursor.navigateView >= 0 && !capture;
    if (navigating)
        cursor.activeViewport = cursor.navigateView;
    else if (!capture)
        cursor.activeViewport = ViewAt(s, mx, my);
    const int active = ActiveView(cursor);

    // Every view's cursor, and the model point under it: cursorView * 0.005 - pan.
    UpdateViewCursors(s, mx, my);

    const Vec3& now = s.viewports[static_cast<size_t>(active)].cursorView;
    cursor.cursorDelta.x = now.x - cursor.lastCursor.x;
    cursor.cursorDelta.y = now.y - cursor.lastCursor.y;
    cursor.dragTotal.x += cursor.cursorDelta.x;
    cursor.dragTotal.y += cursor.cursorDelta.y;
    cursor.lastCursor = now;

    std::string info;
    if (capture) {
        info = DragStep(ctx, active);
    } else if (navigating) {
        // Shift makes the middle button pan the 3D view too; Ctrl changes nothing.
        const res::Modifier held = s.ShiftHeld() ? res::Modifier::Shift : res::Modifier::None;
        Navigate(s, res::MouseActionFor(res::MouseInput::Middle, held, active == BottomRight),
                 active, cursor.cursorDelta.x, cursor.cursorDelta.y);
        info = HoverText(s);
    } else {
        info = HoverText(s);
    }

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
