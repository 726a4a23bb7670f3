/*
 * Runs the Select, Rotate and Scale tools of the left button as a press, drag steps and a release,
 * all sharing the ToolDrag record in the editor state. A press snapshots what the drag needs; each
 * step recomputes its result from that snapshot and the current cursor, never from the previous
 * step. Rotate and Scale take one undo snapshot at their first real change, and a release clears
 * the record.
 */
#include "edit/tools.h"

#include <charconv>
#include <cmath>
#include <numbers>

#include "edit/navigation.h"
#include "edit/pick.h"
#include "edit/transform.h"
#include "edit/undo.h"
#include "edit/view_plane.h"

namespace {

// Pixels the pointer may wander before a press is a drag, and the pick distance of a point.
constexpr double kClickPixels = 3.0;
constexpr double kPickPixels = 6.0;
// Shift snaps the rotation to multiples of 15 degrees and the scale factor to multiples of 0.1.
constexpr double kSnapDegrees = 15.0;
constexpr double kSnapScale = 0.1;

// Converts pixels to the view's plane units: at zoom 2 one pixel is 0.01, so the 6-pixel pick
// radius is 0.06.
double PlaneUnitsPerPixel(const EditorState& s, int view) {
    return s.viewports[static_cast<size_t>(view)].zoom * 0.005;
}

Vec3 Cursor(const EditorState& s, int view) {
    return s.viewports[static_cast<size_t>(view)].cursorModel;
}

std::string Fixed(double v, int digits) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
    return std::string(buf, r.ptr);
}

SelectOperation OperationHeld(const EditorState& s) {
    if (s.ShiftHeld()) return SelectOperation::Add;
    if (s.CtrlHeld()) return SelectOperation::Remove;
    return SelectOperation::Replace;
}

// The click of the Select tool: the nearest point, or the triangle under the pointer (Points:
// its nearest corner).
std::vector<int> Picked(const EditorState& s, int view, const Vec3& at) {
    if (s.selectElements == SelectElements::Triangles) {
        const int t = PickTriangle(s, view, at.x, at.y);
        return t >= 0 ? std::vector<int>{t} : std::vector<int>{};
    }
    const float radius = static_cast<float>(kPickPixels * PlaneUnitsPerPixel(s, view));
    int p = PickPoint(s, view, at.x, at.y, radius);
    if (p < 0) p = NearestCorner(s, view, PickTriangle(s, view, at.x, at.y), at.x, at.y);
    return p >= 0 ? std::vector<int>{p} : std::vector<int>{};
}

// Restores the states taken at the press before applying what was found, so a rectangle that
// shrinks again releases what it no longer covers and Add or Remove never compound across steps.
void SelectFromBase(EditorState& s, const std::vector<int>& found) {
    ToolDrag& d = s.toolDrag;
    std::copy(d.pointBase.begin(), d.pointBase.end(), s.pointState.begin());
    std::copy(d.triangleBase.begin(), d.triangleBase.end(), s.triangleState.begin());
    ApplySelection(s, s.selectElements, found, static_cast<SelectOperation>(d.operation));
}

std::string SelectStep(EditorState& s) {
    ToolDrag& d = s.toolDrag;
    const Vec3 now = Cursor(s, d.view);
    // The rectangle stays in the drag record for drawing, from the press point to the current
    // cursor.
    d.rectA = d.anchor;
    d.rectB = now;
    d.rectangle = true;
    const std::vector<int> found =
        s.selectElements == SelectElements::Points
            ? PointsInRectangle(s, d.view, d.anchor.x, d.anchor.y, now.x, now.y)
            : TrianglesInRectangle(s, d.view, d.anchor.x, d.anchor.y, now.x, now.y);
    SelectFromBase(s, found);
    return {};
}

// Puts the drag's points where `f` sends their start; the first change is the drag's undo step.
template <class F>
void PlaceFromStart(EditorState& s, F&& f) {
    ToolDrag& d = s.toolDrag;
    CKestruneModel& m = s.workingModel;
    bool changes = false;
    // Targets are computed first so one non-finite result leaves every point where it is;
    // positions always derive from the start, so rounding does not build up over the drag.
    std::vector<Vec3> to(d.start.size());
    for (size_t i = 0; i < d.start.size(); ++i) {
        to[i] = f(d.start[i]);
        if (!std::isfinite(to[i].x) || !std::isfinite(to[i].y) || !std::isfinite(to[i].z)) return;
        changes = changes || !(m.points[static_cast<size_t>(d.indices[i])].position == to[i]);
    }
    // A drag whose steps all leave the points in place takes no undo snapshot.
    if (!changes) return;
    if (!d.stepTaken) {
        PushUndoSnapshot(s);
        d.stepTaken = true;
    }
    for (size_t i = 0; i < to.size(); ++i) {
        const size_t k = static_cast<size_t>(d.indices[i]);
        m.points[k].position = to[i];
        if (k < s.displayModel.points.size()) s.displayModel.points[k].position = to[i];
    }
    s.MarkChanged();
}

double DirectionDegrees(const Vec3& from, const Vec3& to) {
    return std::atan2(double(to.y) - from.y, double(to.x) - from.x) * 180.0 / std::numbers::pi;
}

std::string RotateStep(EditorState& s) {
    ToolDrag& d = s.toolDrag;
    const Vec3 centre = ViewPlanePoint(s, d.view, d.pivot);
    const double raw = DirectionDegrees(centre, Cursor(s, d.view));
    // Unwraps the jump at the ±180 line: moving from 170 to -170 gives -340, corrected to +20, so
    // d.angle keeps growing past a full turn instead of flipping.
    double step = raw - d.lastRaw;
    while (step > 180.0) step -= 360.0;
    while (step <= -180.0) step += 360.0;
    d.angle += step;
    d.lastRaw = raw;
    // With Shift, 37 degrees snaps to round(2.47) × 15 = 30; the unsnapped angle keeps
    // accumulating underneath.
    const double angle = s.ShiftHeld() ? std::round(d.angle / kSnapDegrees) * kSnapDegrees : d.angle;
    const Vec3 axis = ViewAxis(s, d.view);
    PlaceFromStart(s, [&](const Vec3& p) { return RotatedAboutAxis(p, d.pivot, axis, angle); });
    return "Rotate : " + Fixed(angle, 1) + "\u00b0";
}

std::string ScaleStep(EditorState& s) {
    ToolDrag& d = s.toolDrag;
    const Vec3 centre = ViewPlanePoint(s, d.view, d.pivot);
    const Vec3 now = Cursor(s, d.view);
    const double r0 = std::hypot(double(d.anchor.x) - centre.x, double(d.anchor.y) - centre.y);
    const double r = std::hypot(double(now.x) - centre.x, double(now.y) - centre.y);
    // A press on the pivot itself gives no measure to scale by.
    double factor = r0 > PlaneUnitsPerPixel(s, d.view) ? r / r0 : 1.0;
    // Shift snaps 1.47 to round(14.7) × 0.1 = 1.5; a factor of 0 collapses every point onto the
    // pivot.
    if (s.ShiftHeld()) factor = std::round(factor / kSnapScale) * kSnapScale;
    PlaceFromStart(s, [&](const Vec3& p) {
        return Vec3(static_cast<float>(d.pivot.x + (double(p.x) - d.pivot.x) * factor),
                    static_cast<float>(d.pivot.y + (double(p.y) - d.pivot.y) * factor),
                    static_cast<float>(d.pivot.z + (double(p.z) - d.pivot.z) * factor));
    });
    return "Scale : " + Fixed(factor, 3);
}

}  // namespace

void SetTool(EditorState& s, Tool tool) {
    s.activeTool = tool;
    s.addPointsMode = 0;
    s.addTrianglesMode = 0;
    s.repaintTicks = 50;
}

std::string ActiveToolName(const EditorState& s) {
    if (s.addPointsMode != 0) return "Add Points";
    if (s.addTrianglesMode != 0) return "Add Triangles";
    switch (s.activeTool) {
        case Tool::Select: return "Select";
        case Tool::Rotate: return "Rotate";
        case Tool::Scale: return "Scale";
        default: return "Move";
    }
}

bool ToolTakesPress(const EditorState& s, int view) {
    if (s.addPointsMode != 0 || s.addTrianglesMode != 0) return false;
    // The texture view keeps dragging texture corners.
    if (s.editTextureMode != 0 && view == TopLeft) return false;
    return s.activeTool == Tool::Select || s.activeTool == Tool::Rotate ||
           s.activeTool == Tool::Scale;
}

void ToolPress(EditorContext& ctx, int view) {
    EditorState& s = ctx.state;
    s.GrowStates();
    ToolDrag& d = s.toolDrag;
    d = ToolDrag();
    d.active = true;
    d.view = view;
    d.tool = s.activeTool;
    d.anchor = Cursor(s, view);
    if (d.tool == Tool::Select) {
        d.pointBase.assign(s.pointState.begin(), s.pointState.end());
        d.triangleBase.assign(s.triangleState.begin(), s.triangleState.end());
        // The operation is fixed at the press; changing modifiers later in the drag does not
        // change it.
        d.operation = static_cast<int32_t>(OperationHeld(s));
        return;
    }
    d.indices = TransformedPointSet(s);
    for (int k : d.indices) d.start.push_back(s.workingModel.points[static_cast<size_t>(k)].position);
    d.pivot = PivotPoint(s, s.toolPivot);
    // lastRaw starts at the press direction, so the first step turns by the angle swept since the
    // press, not by the absolute direction.
    d.lastRaw = DirectionDegrees(ViewPlanePoint(s, view, d.pivot), d.anchor);
}

std::string ToolDragStep(EditorContext& ctx) {
    EditorState& s = ctx.state;
    ToolDrag& d = s.toolDrag;
    if (!d.active) return {};
    const Vec3 now = Cursor(s, d.view);
    const double pixels = std::hypot(double(now.x) - d.anchor.x, double(now.y) - d.anchor.y) /
                          PlaneUnitsPerPixel(s, d.view);
    // moved latches: once the pointer has gone more than 3 pixels from the press, coming back
    // still counts as a drag, and until then Select changes nothing.
    d.moved = d.moved || pixels > kClickPixels;
    if (d.tool == Tool::Select) return d.moved ? SelectStep(s) : std::string();
    // Ctrl keeps turning the 3D view, as with Move.
    if (s.CtrlHeld()) {
        Navigate(s, res::MouseActionFor(res::MouseInput::Left, res::Modifier::Ctrl, d.view == BottomRight),
                 d.view, ctx.cursor.cursorDelta.x, ctx.cursor.cursorDelta.y);
        return {};
    }
    if (d.indices.empty()) return {};
    return d.tool == Tool::Rotate ? RotateStep(s) : ScaleStep(s);
}

void ToolRelease(EditorContext& ctx) {
    EditorState& s = ctx.state;
    ToolDrag& d = s.toolDrag;
    // A press that never moved is a click: the picked element is applied to the press-time states
    // with the press-time operation, and a miss applies an empty pick.
    if (d.active && d.tool == Tool::Select && !d.moved)
        SelectFromBase(s, Picked(s, d.view, d.anchor));
    d = ToolDrag();
    s.repaintTicks = 50;
}
