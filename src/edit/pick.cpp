/*
 * Finds which points and triangles lie under a pointer position or inside a rectangle in one view,
 * and writes what was found into the selection states. Each query projects model positions with
 * ViewPlanePoint for that view and compares them in the plane, using the projected z as depth
 * where it must choose the front-most element. An index past the end of pointState or
 * triangleState counts as hidden. ApplySelection grows the state vectors before writing, so they
 * may start shorter than the model.
 */
#include "edit/pick.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "edit/view_plane.h"

namespace {

bool Visible(const std::vector<int32_t>& states, size_t k) {
    return k < states.size() && states[k] != Hidden;
}

// The triangle's corners on the view's plane; false when a corner names no point.
bool Corners(const EditorState& s, int view, size_t t, Vec3 out[3]) {
    const CKestruneModel& m = s.workingModel;
    for (int i = 0; i < 3; ++i) {
        const int c = m.triangles[t].point_index[i];
        if (c < 0 || c >= m.Point_Get_Count()) return false;
        out[i] = ViewPlanePoint(s, view, m.points[static_cast<size_t>(c)].position);
    }
    return true;
}

// Barycentric weights of (x, y) in the triangle's plane projection; false when outside or the
// triangle is seen edge-on. Edges count as inside.
bool Weights(const Vec3 c[3], double x, double y, double w[3]) {
    // d is twice the signed projected area. Zero means the corners are collinear in the plane, and
    // the weights would divide by zero. For corners (0,0), (1,0), (0,1), d = 1, and (0.25, 0.25)
    // gives weights 0.5, 0.25, 0.25.
    const double d = (double(c[1].y) - c[2].y) * (double(c[0].x) - c[2].x) +
                     (double(c[2].x) - c[1].x) * (double(c[0].y) - c[2].y);
    if (d == 0.0) return false;
    w[0] = ((double(c[1].y) - c[2].y) * (x - c[2].x) + (double(c[2].x) - c[1].x) * (y - c[2].y)) / d;
    w[1] = ((double(c[2].y) - c[0].y) * (x - c[2].x) + (double(c[0].x) - c[2].x) * (y - c[2].y)) / d;
    w[2] = 1.0 - w[0] - w[1];
    // A small negative tolerance keeps a point lying on a shared edge inside despite rounding, so
    // a click on that edge still finds a triangle.
    constexpr double kEdge = -1e-9;
    return w[0] >= kEdge && w[1] >= kEdge && w[2] >= kEdge;
}

// The corners may come in any order, and the bounds count as inside.
bool Within(const Vec3& p, float x0, float y0, float x1, float y1) {
    return std::min(x0, x1) <= p.x && p.x <= std::max(x0, x1) && std::min(y0, y1) <= p.y &&
           p.y <= std::max(y0, y1);
}

}  // namespace

int PickPoint(const EditorState& s, int view, float atX, float atY, float radius) {
    const CKestruneModel& m = s.workingModel;
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    float bestDepth = 0.0f;
    for (size_t k = 0; k < m.points.size(); ++k) {
        if (!Visible(s.pointState, k)) continue;
        const Vec3 p = ViewPlanePoint(s, view, m.points[k].position);
        const double d = std::hypot(double(p.x) - atX, double(p.y) - atY);
        if (d > radius) continue;
        // A point exactly at `radius` still counts. Among equally near points the larger projected
        // z wins, and a later index only wins when it is strictly nearer or strictly in front.
        if (d < bestDistance || (d == bestDistance && p.z > bestDepth)) {
            best = static_cast<int>(k);
            bestDistance = d;
            bestDepth = p.z;
        }
    }
    return best;
}

int PickTriangle(const EditorState& s, int view, float atX, float atY) {
    const CKestruneModel& m = s.workingModel;
    int best = -1;
    double bestDepth = -std::numeric_limits<double>::infinity();
    for (size_t t = 0; t < m.triangles.size(); ++t) {
        if (!Visible(s.triangleState, t)) continue;
        Vec3 c[3];
        double w[3];
        if (!Corners(s, view, t, c) || !Weights(c, atX, atY, w)) continue;
        // The depth is interpolated at the pointer itself, so overlapping triangles are compared
        // where the click is, not at their centres. On equal depth the lower index stays.
        const double depth = w[0] * c[0].z + w[1] * c[1].z + w[2] * c[2].z;
        if (depth > bestDepth) {
            best = static_cast<int>(t);
            bestDepth = depth;
        }
    }
    return best;
}

int NearestCorner(const EditorState& s, int view, int t, float atX, float atY) {
    const CKestruneModel& m = s.workingModel;
    // An out-of-range triangle gives -1 rather than indexing past the end.
    if (t < 0 || t >= m.Triangle_Get_Count()) return -1;
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    // Corners naming no point, or a hidden point, are skipped. A point used twice keeps its first
    // occurrence, because the comparison is strict.
    for (int c : m.triangles[static_cast<size_t>(t)].point_index) {
        if (c < 0 || c >= m.Point_Get_Count() || !Visible(s.pointState, static_cast<size_t>(c)))
            continue;
        const Vec3 p = ViewPlanePoint(s, view, m.points[static_cast<size_t>(c)].position);
        const double d = std::hypot(double(p.x) - atX, double(p.y) - atY);
        if (d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    return best;
}

std::vector<int> PointsInRectangle(const EditorState& s, int view, float x0, float y0, float x1,
                                   float y1) {
    std::vector<int> out;
    const CKestruneModel& m = s.workingModel;
    for (size_t k = 0; k < m.points.size(); ++k)
        if (Visible(s.pointState, k) &&
            Within(ViewPlanePoint(s, view, m.points[k].position), x0, y0, x1, y1))
            out.push_back(static_cast<int>(k));
    return out;
}

std::vector<int> TrianglesInRectangle(const EditorState& s, int view, float x0, float y0,
                                      float x1, float y1) {
    std::vector<int> out;
    for (size_t t = 0; t < s.workingModel.triangles.size(); ++t) {
        Vec3 c[3];
        // A triangle whose corner names no point is never found.
        if (!Visible(s.triangleState, t) || !Corners(s, view, t, c)) continue;
        if (Within(c[0], x0, y0, x1, y1) && Within(c[1], x0, y0, x1, y1) &&
            Within(c[2], x0, y0, x1, y1))
            out.push_back(static_cast<int>(t));
    }
    return out;
}

void ApplySelection(EditorState& s, SelectElements kind, const std::vector<int>& found,
                    SelectOperation op) {
    // The states are grown first so that the Replace loops below can index every point and
    // triangle of the model.
    s.GrowStates();
    auto set = [](int32_t& st, bool selected) {
        if (st == Hidden) return;
        // Only the Highlighted bit survives, and the rest becomes Selected or Normal. For example,
        // Highlighted|Selected set to false becomes Highlighted|Normal. Hidden elements stay as
        // they are.
        st = (st & Highlighted) | (selected ? Selected : Normal);
    };
    if (op == SelectOperation::Replace) {
        for (size_t k = 0; k < s.workingModel.points.size(); ++k) set(s.pointState[k], false);
        for (size_t t = 0; t < s.workingModel.triangles.size(); ++t) set(s.triangleState[t], false);
    }
    std::vector<int32_t>& states =
        kind == SelectElements::Points ? s.pointState : s.triangleState;
    // Indices outside the states are ignored. Repeats do no harm, because setting a state twice
    // gives the same result.
    for (int k : found)
        if (k >= 0 && static_cast<size_t>(k) < states.size())
            set(states[static_cast<size_t>(k)], op != SelectOperation::Remove);
}
