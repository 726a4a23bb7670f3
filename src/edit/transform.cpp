/*
 * Moves, scales, turns and mirrors the points a selection affects, computing in doubles and
 * writing float results to both the working and display models. TransformedPointSet decides which
 * points move, PivotPoint what they turn and scale about, and SetPointsAsOneStep writes them as
 * one undo step. It checks every position before writing any and reverses the winding of fully
 * moved triangles when the transform mirrors.
 */
#include "edit/transform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "edit/undo.h"

namespace {

// Intermediate results stay in double so a chain of steps rounds to float only once.
struct DVec {
    double x, y, z;
};

DVec D(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 F(const DVec& v) {
    return Vec3(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Cosine and sine of a turn; quarter turns are exact, so four of them bring a point back.
void CosSin(double degrees, double& c, double& s) {
    // Example: -90 gives quarter -1, fmod(-1, 4) + 4 = 3, so q is 3 and the result is the same
    // exact (0, -1) as for 270; fractional or infinite angles fall to cos and sin.
    const double quarter = degrees / 90.0;
    if (quarter == std::floor(quarter) && std::isfinite(quarter)) {
        static constexpr double kCos[4] = {1, 0, -1, 0};
        static constexpr double kSin[4] = {0, 1, 0, -1};
        const int q = static_cast<int>(std::fmod(std::fmod(quarter, 4.0) + 4.0, 4.0));
        c = kCos[q];
        s = kSin[q];
        return;
    }
    c = std::cos(Radians(degrees));
    s = std::sin(Radians(degrees));
}

// Turns (a, b) by `degrees`, from a towards b.
void Turn(double& a, double& b, double degrees) {
    // Turn(y, z) turns about X, Turn(z, x) about Y and Turn(x, y) about Z, each counter-clockwise
    // seen from the positive axis.
    double c, s;
    CosSin(degrees, c, s);
    const double na = a * c - b * s;
    const double nb = a * s + b * c;
    a = na;
    b = nb;
}

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Swapping the first and last corners with their texture coordinates reverses the winding without
// changing which corners the triangle has.
void Reverse(MeshTriangle& t) {
    std::swap(t.point_index[0], t.point_index[2]);
    std::swap(t.uv[0], t.uv[2]);
}

}  // namespace

// The union of selected points and the corners of selected triangles, ascending and without
// duplicates, so a point shared by two selected triangles moves once.
std::vector<int> TransformedPointSet(const EditorState& s) {
    const CKestruneModel& m = s.workingModel;
    std::vector<char> chosen(m.points.size(), 0);
    for (size_t k = 0; k < chosen.size() && k < s.pointState.size(); ++k)
        chosen[k] = IsSelected(s.pointState[k]);
    for (size_t t = 0; t < m.triangles.size() && t < s.triangleState.size(); ++t) {
        if (!IsSelected(s.triangleState[t])) continue;
        for (int c : m.triangles[t].point_index)
            if (c >= 0 && static_cast<size_t>(c) < chosen.size()) chosen[static_cast<size_t>(c)] = 1;
    }
    std::vector<int> out;
    for (size_t k = 0; k < chosen.size(); ++k)
        if (chosen[k]) out.push_back(static_cast<int>(k));
    return out;
}

Vec3 SelectionCentre(const EditorState& s) {
    const std::vector<int> set = TransformedPointSet(s);
    // The centre of the bounding box, not the mean: points at x = -1, 0 and 3 give 1. An empty set
    // gives the default Vec3.
    if (set.empty()) return Vec3();
    Vec3 lo = s.workingModel.points[static_cast<size_t>(set.front())].position, hi = lo;
    for (int k : set) {
        const Vec3& p = s.workingModel.points[static_cast<size_t>(k)].position;
        lo = Vec3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Vec3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    return F({(double(lo.x) + hi.x) / 2, (double(lo.y) + hi.y) / 2, (double(lo.z) + hi.z) / 2});
}

Vec3 PivotPoint(const EditorState& s, TransformPivot pivot) {
    return pivot == TransformPivot::ModelOrigin ? Vec3() : SelectionCentre(s);
}

Vec3 TransformedPosition(const Vec3& p, const TransformValues& v, const Vec3& pivot) {
    const DVec c = D(pivot);
    // Scales about the pivot, turns about X, then Y, then Z, then adds the pivot back and the
    // move.
    DVec q{(p.x - c.x) * v.scale.x, (p.y - c.y) * v.scale.y, (p.z - c.z) * v.scale.z};
    Turn(q.y, q.z, v.rotate.x);
    Turn(q.z, q.x, v.rotate.y);
    Turn(q.x, q.y, v.rotate.z);
    return F({q.x + c.x + v.move.x, q.y + c.y + v.move.y, q.z + c.z + v.move.z});
}

Vec3 RotatedAboutAxis(const Vec3& p, const Vec3& pivot, const Vec3& axis, double degrees) {
    const DVec a = D(axis);
    const double len = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    // A zero, NaN or infinite axis length leaves the point where it is.
    if (!(len > 0.0) || !std::isfinite(len)) return p;
    const DVec k{a.x / len, a.y / len, a.z / len};
    const DVec v{double(p.x) - pivot.x, double(p.y) - pivot.y, double(p.z) - pivot.z};
    // Rodrigues: v cos + (k x v) sin + k (k . v)(1 - cos).
    double c, s;
    CosSin(degrees, c, s);
    const DVec kxv{k.y * v.z - k.z * v.y, k.z * v.x - k.x * v.z, k.x * v.y - k.y * v.x};
    const double kv = k.x * v.x + k.y * v.y + k.z * v.z;
    return F({v.x * c + kxv.x * s + k.x * kv * (1 - c) + pivot.x,
              v.y * c + kxv.y * s + k.y * kv * (1 - c) + pivot.y,
              v.z * c + kxv.z * s + k.z * kv * (1 - c) + pivot.z});
}

bool SetPointsAsOneStep(EditorState& s, const std::vector<int>& indices,
                        const std::vector<Vec3>& positions, bool mirrored) {
    s.GrowStates();
    CKestruneModel& m = s.workingModel;
    bool moves = false;
    for (size_t i = 0; i < indices.size() && i < positions.size(); ++i) {
        // A position past the float range would put infinities into the model: nothing moves.
        if (!Finite(positions[i])) return false;
        moves = moves || !(m.points[static_cast<size_t>(indices[i])].position == positions[i]);
    }
    std::vector<char> in(m.points.size(), 0);
    // Indices are used unchecked here, so each must be below the working model's point count.
    for (int k : indices) in[static_cast<size_t>(k)] = 1;
    std::vector<size_t> turned;
    // Only triangles with all three corners in the set are reversed; a triangle partly in it keeps
    // its winding.
    if (mirrored) {
        for (size_t t = 0; t < m.triangles.size(); ++t) {
            bool all = true;
            for (int c : m.triangles[t].point_index)
                all = all && c >= 0 && static_cast<size_t>(c) < in.size() && in[static_cast<size_t>(c)];
            if (all) turned.push_back(t);
        }
    }
    if (!moves && turned.empty()) return false;

    // One snapshot covers every moved point and reversed triangle, so a single undo restores them
    // all.
    PushUndoSnapshot(s);
    for (size_t i = 0; i < indices.size() && i < positions.size(); ++i) {
        const size_t k = static_cast<size_t>(indices[i]);
        m.points[k].position = positions[i];
        if (k < s.displayModel.points.size()) s.displayModel.points[k].position = positions[i];
    }
    for (size_t t : turned) {
        Reverse(m.triangles[t]);
        if (t < s.displayModel.triangles.size()) Reverse(s.displayModel.triangles[t]);
    }
    s.MarkChanged();
    s.repaintTicks = 50;
    return true;
}

bool ApplyTransform(EditorState& s, const TransformValues& v) {
    s.GrowStates();
    const std::vector<int> set = TransformedPointSet(s);
    if (set.empty()) return false;
    const Vec3 pivot = PivotPoint(s, v.pivot);
    std::vector<Vec3> positions;
    positions.reserve(set.size());
    for (int k : set)
        positions.push_back(TransformedPosition(s.workingModel.points[static_cast<size_t>(k)].position, v, pivot));
    // An odd count of negative axes mirrors: (-1, 1, 1) reverses winding, while (-1, -1, 1) is a
    // half turn about Z and keeps it.
    const int negative = (v.scale.x < 0) + (v.scale.y < 0) + (v.scale.z < 0);
    return SetPointsAsOneStep(s, set, positions, negative % 2 == 1);
}

bool RotateSelection(EditorState& s, const Vec3& pivot, const Vec3& axis, double degrees) {
    s.GrowStates();
    const std::vector<int> set = TransformedPointSet(s);
    std::vector<Vec3> positions;
    positions.reserve(set.size());
    for (int k : set)
        positions.push_back(
            RotatedAboutAxis(s.workingModel.points[static_cast<size_t>(k)].position, pivot, axis, degrees));
    // A rotation never mirrors; an empty set reaches SetPointsAsOneStep with nothing to change and
    // gives false.
    return SetPointsAsOneStep(s, set, positions, false);
}
