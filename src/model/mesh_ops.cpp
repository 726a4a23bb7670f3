/*
 * Edits a CKestruneModel's points and triangles in place: welding, mirroring, duplicating,
 * extruding, subdividing, making and re-winding triangles and dropping loose points, plus
 * read-only volume and closedness tests. Input index lists are first filtered to in-range indices,
 * ascending and without repeats, so bad or repeated entries are skipped rather than failing.
 * Operations that remove or renumber points go through MergePoints; the others append. Most return
 * a MeshChange whose pointFrom and triangleFrom give, for each resulting index, its source index
 * (-1 for a point with none), with firstNewPoint and firstNewTriangle marking where appended
 * elements begin.
 */
#include "model/mesh_ops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <queue>
#include <unordered_map>
#include <utility>

namespace {

// Arithmetic in double, so sums over many points and the products of signed volumes do not
// lose what float would.
struct D3 {
    double x = 0.0, y = 0.0, z = 0.0;
};
D3 ToD(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 ToF(const D3& v) {
    return Vec3(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}
D3 operator+(const D3& a, const D3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator-(const D3& a, const D3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator*(const D3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 CrossD(const D3& a, const D3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Len(const D3& a) { return std::sqrt(Dot(a, a)); }

// The listed indices below `n`, ascending, each once.
std::vector<int> Valid(const std::vector<int>& list, size_t n) {
    std::vector<int> out;
    out.reserve(list.size());
    for (int i : list)
        if (i >= 0 && static_cast<size_t>(i) < n) out.push_back(i);
    // Sorting first puts repeats side by side for std::unique; example: {3, -1, 7, 3} with n = 5
    // becomes {3}.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// One flag per index below n; the listed indices must already be in range, as Valid makes them.
std::vector<char> Flags(const std::vector<int>& valid, size_t n) {
    std::vector<char> flags(n, 0);
    for (int i : valid) flags[static_cast<size_t>(i)] = 1;
    return flags;
}

// Checks each corner against Point_Get_Count; one bad corner rejects the whole triangle.
bool CornersValid(const CKestruneModel& m, const MeshTriangle& t) {
    for (int32_t p : t.point_index)
        if (p < 0 || p >= m.Point_Get_Count()) return false;
    return true;
}

// Triangles whose corners all lie in the model, from the list.
std::vector<int> ValidTriangles(const CKestruneModel& m, const std::vector<int>& list) {
    std::vector<int> out = Valid(list, m.triangles.size());
    std::erase_if(out, [&](int t) { return !CornersValid(m, m.triangles[static_cast<size_t>(t)]); });
    return out;
}

// No range check: p must already be a valid point index.
D3 Position(const CKestruneModel& m, int p) { return ToD(m.points[static_cast<size_t>(p)].position); }

D3 FaceCross(const CKestruneModel& m, const MeshTriangle& t) {
    const D3 a = Position(m, t.point_index[0]);
    return CrossD(Position(m, t.point_index[1]) - a, Position(m, t.point_index[2]) - a);
}

// The smaller index goes in the high half, so both directions give one key: EdgeKey(7, 3) and
// EdgeKey(3, 7) are both 3 << 32 | 7.
uint64_t EdgeKey(int a, int b) {
    const auto lo = static_cast<uint32_t>(std::min(a, b));
    const auto hi = static_cast<uint32_t>(std::max(a, b));
    return (static_cast<uint64_t>(lo) << 32) | hi;
}

// Corner order reversed with corner 0 kept; uvs travel with their corners.
void Reverse(MeshTriangle& t) {
    // Example: corners (a, b, c) become (a, c, b), which turns the face's normal over.
    std::swap(t.point_index[1], t.point_index[2]);
    std::swap(t.uv[1], t.uv[2]);
}

// Identity maps with nothing new: the result of an operation that renumbers nothing.
MeshChange Unchanged(const CKestruneModel& m) {
    MeshChange c;
    c.pointFrom.resize(m.points.size());
    c.triangleFrom.resize(m.triangles.size());
    for (size_t i = 0; i < c.pointFrom.size(); ++i) c.pointFrom[i] = static_cast<int32_t>(i);
    for (size_t i = 0; i < c.triangleFrom.size(); ++i) c.triangleFrom[i] = static_cast<int32_t>(i);
    c.firstNewPoint = m.points.size();
    c.firstNewTriangle = m.triangles.size();
    return c;
}

// Point i goes into target[i] (itself: it stays; -1: it goes, and no triangle uses it). A
// target must itself stay. Triangles left with a repeated corner go; the rest are renumbered.
MeshChange MergePoints(CKestruneModel& m, const std::vector<int32_t>& target) {
    MeshChange c;
    // Kept points are packed in their old order; newIndex holds each one's new place and stays -1
    // for the rest.
    std::vector<int32_t> newIndex(m.points.size(), -1);
    std::vector<MeshPoint> points;
    for (size_t i = 0; i < m.points.size(); ++i) {
        if (target[i] != static_cast<int32_t>(i)) continue;
        newIndex[i] = static_cast<int32_t>(points.size());
        points.push_back(m.points[i]);
        c.pointFrom.push_back(static_cast<int32_t>(i));
    }
    std::vector<MeshTriangle> triangles;
    for (size_t t = 0; t < m.triangles.size(); ++t) {
        MeshTriangle tri = m.triangles[t];
        bool keep = true;
        for (int32_t& p : tri.point_index) {
            if (p < 0 || static_cast<size_t>(p) >= m.points.size() || target[static_cast<size_t>(p)] < 0) {
                keep = false;  // no corner to renumber it by
                break;
            }
            // A corner goes first to its target, then to that target's packed place; with point 1
            // welded into 0, corner 1 becomes newIndex[0].
            p = newIndex[static_cast<size_t>(target[static_cast<size_t>(p)])];
        }
        const int32_t* q = tri.point_index;
        // Corners that now coincide leave a degenerate triangle, which is dropped: (0, 1, 2) with
        // point 1 sent to 0 becomes (0, 0, 2).
        if (!keep || q[0] == q[1] || q[1] == q[2] || q[0] == q[2]) continue;
        triangles.push_back(tri);
        c.triangleFrom.push_back(static_cast<int32_t>(t));
    }
    // Both arrays are replaced whole and nothing is appended, so firstNewPoint and
    // firstNewTriangle equal the new sizes.
    m.points = std::move(points);
    m.triangles = std::move(triangles);
    c.firstNewPoint = m.points.size();
    c.firstNewTriangle = m.triangles.size();
    return c;
}

// Identity targets: every point stays until a caller redirects some.
std::vector<int32_t> StayingTargets(size_t n) {
    std::vector<int32_t> target(n);
    for (size_t i = 0; i < n; ++i) target[i] = static_cast<int32_t>(i);
    return target;
}

// A cube of the weld grid. Coordinates far beyond the grid's reach share the outermost cubes:
// slower there, never wrong, as every pair found is measured.
struct Cell {
    int64_t x, y, z;
    bool operator==(const Cell&) const = default;
};
struct CellHash {
    // Mixes the three cube coordinates into one value so neighbouring cubes spread over the map's
    // buckets.
    size_t operator()(const Cell& c) const {
        uint64_t h = static_cast<uint64_t>(c.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<uint64_t>(c.y) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
        h ^= static_cast<uint64_t>(c.z) + 0x85EBCA77C2B2AE63ull + (h << 6) + (h >> 2);
        return static_cast<size_t>(h);
    }
};

// Size 0 keys on the float itself (-0 and +0 alike).
int64_t CellOf(float v, double size) {
    // With size 0 the cube is the exact float: adding +0 turns -0 into +0, so both share one bit
    // pattern and one key.
    if (size == 0.0) {
        const float f = v + 0.0f;
        uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        return bits;
    }
    // Otherwise the cube is floor(v / size): v 2.5 with size 1 gives 2, v -0.5 gives -1. A
    // non-finite quotient falls back to cube 0, and the clamp keeps the value well inside int64_t.
    double q = std::floor(static_cast<double>(v) / size);
    if (!std::isfinite(q)) q = 0.0;
    return static_cast<int64_t>(std::clamp(q, -1e15, 1e15));
}

// Each edge of the triangles by its two points, with how many of them use it.
std::unordered_map<uint64_t, int> EdgeUse(const CKestruneModel& m, const std::vector<int>& tris) {
    // A count of 1 marks an edge on the border of the triangle set.
    std::unordered_map<uint64_t, int> use;
    for (int t : tris) {
        const MeshTriangle& tri = m.triangles[static_cast<size_t>(t)];
        for (int k = 0; k < 3; ++k) ++use[EdgeKey(tri.point_index[k], tri.point_index[(k + 1) % 3])];
    }
    return use;
}

}  // namespace

// All listed points merge into the lowest of them, placed at their mean worked in double; fewer
// than two valid points change nothing. Example: point 4 at x 0 and point 9 at x 2 leave point 4
// at x 1 and remove 9, and a triangle using both loses a corner and goes. count is the number of
// points removed.
MeshChange Mesh_Weld_Points(CKestruneModel& model, const std::vector<int>& points) {
    const std::vector<int> list = Valid(points, model.points.size());
    if (list.size() < 2) return Unchanged(model);
    D3 sum;
    for (int p : list) sum = sum + Position(model, p);
    const int keep = list.front();
    model.points[static_cast<size_t>(keep)].position = ToF(sum * (1.0 / static_cast<double>(list.size())));
    std::vector<int32_t> target = StayingTargets(model.points.size());
    for (int p : list) target[static_cast<size_t>(p)] = keep;
    MeshChange c = MergePoints(model, target);
    c.count = static_cast<int>(list.size()) - 1;
    return c;
}

// Welds each listed point into the lowest-numbered earlier kept point within distance, measured in
// double; the kept point does not move. A negative or non-finite distance counts as 0, which welds
// only points with equal coordinates.
MeshChange Mesh_Weld_By_Distance(CKestruneModel& model, const std::vector<int>& points,
                                 float distance) {
    const std::vector<int> list = Valid(points, model.points.size());
    const double d = std::isfinite(distance) ? std::max(0.0, static_cast<double>(distance)) : 0.0;
    // Cubes no smaller than the coordinates' own resolution allows, so far-out points do not
    // all crowd into the outermost cube; a distance of 0 welds exact copies only.
    double farthest = 0.0;
    for (int p : list) {
        const D3 at = Position(model, p);
        for (double v : {at.x, at.y, at.z})
            if (std::isfinite(v)) farthest = std::max(farthest, std::fabs(v));
    }
    // Example: distance 0.001 with a coordinate of 1e12 gives cubes of 0.01. A cube is never
    // smaller than the distance, so any point within reach lies in the home cube or one of its 26
    // neighbours.
    const double size = d == 0.0 ? 0.0 : std::max(d, farthest * 1e-14);
    std::unordered_map<Cell, std::vector<int>, CellHash> grid;
    std::vector<int32_t> target = StayingTargets(model.points.size());
    int merged = 0;
    // Points are taken in ascending order and only those that stay enter the grid, so every target
    // found is a staying point, as MergePoints requires.
    for (int p : list) {
        const D3 at = Position(model, p);
        const Vec3& f = model.points[static_cast<size_t>(p)].position;
        const Cell home{CellOf(f.x, size), CellOf(f.y, size), CellOf(f.z, size)};
        // Size 0 keys cubes by exact value, so only the home cube can hold a match.
        const int reach = size > 0.0 ? 1 : 0;
        int best = -1;
        for (int64_t dx = -reach; dx <= reach; ++dx)
            for (int64_t dy = -reach; dy <= reach; ++dy)
                for (int64_t dz = -reach; dz <= reach; ++dz) {
                    const auto it = grid.find(Cell{home.x + dx, home.y + dy, home.z + dz});
                    if (it == grid.end()) continue;
                    for (int q : it->second) {
                        const D3 v = Position(model, q) - at;
                        // The lowest index among all matches wins, whatever order the cubes are
                        // searched in.
                        if (Dot(v, v) <= d * d && (best < 0 || q < best)) best = q;
                    }
                }
        if (best >= 0) {
            target[static_cast<size_t>(p)] = best;
            ++merged;
        } else {
            grid[home].push_back(p);
        }
    }
    if (merged == 0) return Unchanged(model);
    MeshChange c = MergePoints(model, target);
    c.count = merged;
    return c;
}

// Reflects each listed point across the plane where coordinate axis (0 x, 1 y, 2 z) equals centre;
// an empty list or an axis outside 0 to 2 does nothing. Example: centre 1 sends x 3 to -1. count
// is the number of points moved.
MeshChange Mesh_Mirror(CKestruneModel& model, const std::vector<int>& points, int axis,
                       float centre) {
    const std::vector<int> list = Valid(points, model.points.size());
    MeshChange c = Unchanged(model);
    if (list.empty() || axis < 0 || axis > 2) return c;
    for (int p : list) {
        Vec3& v = model.points[static_cast<size_t>(p)].position;
        float& coord = axis == 0 ? v.x : axis == 1 ? v.y : v.z;
        // 2 * centre - coord is worked in double and rounded to float once.
        coord = static_cast<float>(2.0 * static_cast<double>(centre) - static_cast<double>(coord));
    }
    const std::vector<char> moved = Flags(list, model.points.size());
    // Reflecting all three corners reverses the triangle's winding seen from any fixed side, so
    // reversing it restores its facing relative to the mirrored shape; triangles with only some
    // corners moved keep their order.
    for (MeshTriangle& t : model.triangles) {
        if (!CornersValid(model, t)) continue;
        if (moved[static_cast<size_t>(t.point_index[0])] && moved[static_cast<size_t>(t.point_index[1])] &&
            moved[static_cast<size_t>(t.point_index[2])])
            Reverse(t);
    }
    c.count = static_cast<int>(list.size());
    return c;
}

// Copies the listed points and every corner of the listed triangles, appended in ascending order
// of source, then appends copies of the listed triangles wired to the copied corners; the
// originals are untouched. count is the number of points added.
MeshChange Mesh_Duplicate(CKestruneModel& model, const std::vector<int>& points,
                          const std::vector<int>& triangles) {
    const std::vector<int> tris = ValidTriangles(model, triangles);
    std::vector<char> copy = Flags(Valid(points, model.points.size()), model.points.size());
    // Triangle corners join the copy set so each copied triangle has copied corners to point at.
    for (int t : tris)
        for (int32_t p : model.triangles[static_cast<size_t>(t)].point_index) copy[static_cast<size_t>(p)] = 1;
    MeshChange c = Unchanged(model);
    std::vector<int32_t> copyOf(model.points.size(), -1);
    for (size_t p = 0; p < copy.size(); ++p) {
        if (!copy[p]) continue;
        copyOf[p] = static_cast<int32_t>(model.points.size());
        model.points.push_back(model.points[p]);
        c.pointFrom.push_back(static_cast<int32_t>(p));
    }
    for (int t : tris) {
        MeshTriangle tri = model.triangles[static_cast<size_t>(t)];
        // Every corner here was flagged above, so copyOf never gives -1 for it.
        for (int32_t& p : tri.point_index) p = copyOf[static_cast<size_t>(p)];
        model.triangles.push_back(tri);
        c.triangleFrom.push_back(t);
    }
    c.count = static_cast<int>(model.points.size() - c.firstNewPoint);
    return c;
}

namespace {

// Where a wall's lower edge lies in uv: the face's edge pushed away from the face's third
// corner, as far as the wall is high at the edge's own texel density.
std::pair<Vec3, Vec3> StripBelow(const CKestruneModel& m, const MeshTriangle& t, int k, double height) {
    const Vec3& ua = t.uv[k];
    const Vec3& ub = t.uv[(k + 1) % 3];
    const Vec3& uc = t.uv[(k + 2) % 3];
    const double eu = static_cast<double>(ub.x) - ua.x, ev = static_cast<double>(ub.y) - ua.y;
    const double uvLength = std::sqrt(eu * eu + ev * ev);
    const double edgeLength = Len(Position(m, t.point_index[(k + 1) % 3]) - Position(m, t.point_index[k]));
    // A zero-length edge in uv or in space has no direction or density, so the strip gets no
    // width.
    if (uvLength == 0.0 || edgeLength == 0.0) return {ua, ub};
    // Unit perpendicular to the edge in uv, turned so its dot with ua - uc is not negative, away
    // from the third corner.
    double pu = -ev / uvLength, pv = eu / uvLength;
    if (pu * (static_cast<double>(ua.x) - uc.x) + pv * (static_cast<double>(ua.y) - uc.y) < 0.0) {
        pu = -pu;
        pv = -pv;
    }
    // World height becomes uv distance at the edge's own ratio: an edge 2 units long spanning 0.5
    // in uv, with height 1, gives reach 0.25.
    const double reach = std::fabs(height) * uvLength / edgeLength;
    auto shift = [&](const Vec3& uv) {
        return Vec3(static_cast<float>(uv.x + pu * reach), static_cast<float>(uv.y + pv * reach), uv.z);
    };
    return {shift(ua), shift(ub)};
}

}  // namespace

// Moves the listed triangles out along their mean unit normal by distance and joins each border
// edge to its old place with two wall triangles. Invalid and degenerate listed triangles are
// dropped first; count is the number of faces moved.
MeshChange Mesh_Extrude_Faces(CKestruneModel& model, const std::vector<int>& triangles,
                              float distance) {
    std::vector<int> faces = ValidTriangles(model, triangles);
    std::erase_if(faces, [&](int t) {
        const int32_t* q = model.triangles[static_cast<size_t>(t)].point_index;
        return q[0] == q[1] || q[1] == q[2] || q[0] == q[2];
    });
    MeshChange c = Unchanged(model);
    // Unit normals are summed in double, and the sum rescaled to length distance is one offset for
    // every moved point: two faces facing +z with distance 2 give (0, 0, 2). Normals that cancel,
    // no faces or a non-finite distance leave the model as it was.
    D3 sum;
    for (int t : faces) {
        const D3 n = FaceCross(model, model.triangles[static_cast<size_t>(t)]);
        const double l = Len(n);
        if (l > 0.0) sum = sum + n * (1.0 / l);
    }
    const double sumLength = Len(sum);
    if (faces.empty() || !(sumLength > 0.0) || !std::isfinite(distance)) return c;
    const D3 offset = sum * (static_cast<double>(distance) / sumLength);

    const std::unordered_map<uint64_t, int> use = EdgeUse(model, faces);
    // A border edge is used by exactly one listed face; at() is reached only for edges of listed
    // faces, which EdgeUse counted.
    auto boundary = [&](int a, int b) { return use.at(EdgeKey(a, b)) == 1; };
    const std::vector<char> isFace = Flags(faces, model.triangles.size());
    // A point stays behind where a wall or an unlisted triangle still needs it; otherwise it
    // simply moves out with its faces.
    std::vector<char> staysBehind(model.points.size(), 0);
    for (size_t t = 0; t < model.triangles.size(); ++t) {
        const MeshTriangle& tri = model.triangles[t];
        if (!CornersValid(model, tri)) continue;
        for (int k = 0; k < 3; ++k) {
            const int a = tri.point_index[k], b = tri.point_index[(k + 1) % 3];
            // With k over 0 to 2 every corner is reached as a, so each corner of an unlisted
            // triangle is marked; for a listed face only the two ends of a border edge are.
            if (!isFace[t] || boundary(a, b)) {
                staysBehind[static_cast<size_t>(a)] = 1;
                if (isFace[t]) staysBehind[static_cast<size_t>(b)] = 1;
            }
        }
    }
    // Each face corner is handled once: a point that stays behind gets a moved copy, appended with
    // its source in pointFrom, while one used by nothing else moves itself and keeps its index.
    std::vector<int32_t> outer(model.points.size(), -1);
    for (int t : faces)
        for (int32_t p : model.triangles[static_cast<size_t>(t)].point_index) {
            if (outer[static_cast<size_t>(p)] >= 0) continue;
            const Vec3 moved = ToF(Position(model, p) + offset);
            if (staysBehind[static_cast<size_t>(p)]) {
                outer[static_cast<size_t>(p)] = static_cast<int32_t>(model.points.size());
                MeshPoint copy = model.points[static_cast<size_t>(p)];
                copy.position = moved;
                model.points.push_back(copy);
                c.pointFrom.push_back(p);
            } else {
                outer[static_cast<size_t>(p)] = p;
                model.points[static_cast<size_t>(p)].position = moved;
            }
        }
    for (int t : faces) {
        // Copied by value: walls are appended to model.triangles, which may reallocate, and the
        // face's own corners are renumbered at the end of this pass.
        const MeshTriangle face = model.triangles[static_cast<size_t>(t)];
        for (int k = 0; k < 3; ++k) {
            const int a = face.point_index[k], b = face.point_index[(k + 1) % 3];
            if (!boundary(a, b)) continue;
            const int a2 = outer[static_cast<size_t>(a)], b2 = outer[static_cast<size_t>(b)];
            const auto [uvA, uvB] = StripBelow(model, face, k, distance);
            // Each border edge a -> b becomes the quad a, b, b2, a2 split into (a, b, b2) and (a,
            // b2, a2), other fields taken from the face. Below it runs a -> b as the face did,
            // meeting the triangles left on that edge as the face met them; above it runs b2 ->
            // a2, opposite the moved face.
            MeshTriangle wall = face;
            wall.point_index[0] = a;
            wall.point_index[1] = b;
            wall.point_index[2] = b2;
            // The lower edge takes the uvs shifted by StripBelow, the upper edge the face's own
            // uvs, which move with the face.
            wall.uv[0] = uvA;
            wall.uv[1] = uvB;
            wall.uv[2] = face.uv[(k + 1) % 3];
            model.triangles.push_back(wall);
            wall.point_index[1] = b2;
            wall.point_index[2] = a2;
            wall.uv[1] = face.uv[(k + 1) % 3];
            wall.uv[2] = face.uv[k];
            model.triangles.push_back(wall);
            c.triangleFrom.push_back(t);
            c.triangleFrom.push_back(t);
        }
        // The face moves onto its outer corners only now, after its walls have read the old ones.
        for (int32_t& p : model.triangles[static_cast<size_t>(t)].point_index) p = outer[static_cast<size_t>(p)];
    }
    c.count = static_cast<int>(faces.size());
    return c;
}

// Splits each listed triangle's edges at their midpoints, then re-triangulates every valid
// triangle, listed or not, that has a split edge, so a neighbour shares the midpoint instead of
// keeping an unjoined point on its edge. count is the number of midpoints added.
MeshChange Mesh_Subdivide(CKestruneModel& model, const std::vector<int>& triangles) {
    const std::vector<int> listed = ValidTriangles(model, triangles);
    MeshChange c = Unchanged(model);
    if (listed.empty()) return c;
    // One midpoint per edge of the listed triangles, numbered in the order they are met.
    std::unordered_map<uint64_t, int32_t> midpoint;
    for (int t : listed) {
        const MeshTriangle& tri = model.triangles[static_cast<size_t>(t)];
        for (int k = 0; k < 3; ++k) {
            const int a = tri.point_index[k], b = tri.point_index[(k + 1) % 3];
            if (a == b || midpoint.count(EdgeKey(a, b))) continue;
            midpoint[EdgeKey(a, b)] = static_cast<int32_t>(model.points.size());
            // A midpoint has no source point, so pointFrom gets -1 and the point is white with
            // default fields apart from its position.
            MeshPoint mid;
            mid.color = Vec3(1.0f, 1.0f, 1.0f);
            mid.position = ToF((Position(model, a) + Position(model, b)) * 0.5);
            model.points.push_back(mid);
            c.pointFrom.push_back(-1);
        }
    }
    auto half = [](const Vec3& u, const Vec3& v) {
        return ToF((ToD(u) + ToD(v)) * 0.5);
    };
    // The bound is taken before pieces are appended, so new pieces are not visited.
    const size_t count = model.triangles.size();
    for (size_t t = 0; t < count; ++t) {
        const MeshTriangle tri = model.triangles[t];
        if (!CornersValid(model, tri)) continue;
        // Corners and midpoints around the triangle: p0 m01 p1 m12 p2 m20, -1 where unsplit.
        int32_t ring[6];
        Vec3 uvs[6];
        int splits = 0;
        for (int k = 0; k < 3; ++k) {
            const int a = tri.point_index[k], b = tri.point_index[(k + 1) % 3];
            ring[2 * k] = a;
            uvs[2 * k] = tri.uv[k];
            const auto it = a == b ? midpoint.end() : midpoint.find(EdgeKey(a, b));
            ring[2 * k + 1] = it == midpoint.end() ? -1 : it->second;
            // Each edge's uv midpoint is worked out even when unsplit; it is used only when a
            // midpoint sits there.
            uvs[2 * k + 1] = half(tri.uv[k], tri.uv[(k + 1) % 3]);
            if (ring[2 * k + 1] >= 0) ++splits;
        }
        if (splits == 0) continue;
        std::vector<std::array<int, 3>> pieces;  // positions on the ring
        if (splits == 3) {
            // All three split: three corner triangles and the middle one, each wound as the
            // original.
            pieces = {{0, 1, 5}, {1, 2, 3}, {5, 3, 4}, {1, 3, 5}};
        } else {
            // A fan from a midpoint never joins three points of one edge.
            int first = 1;
            while (ring[first] < 0) first += 2;
            // Example: only edge 0-1 split gives around {1, 2, 4, 0} and pieces (m01, p1, p2) and
            // (m01, p2, p0); two splits give five ring points and three pieces.
            std::vector<int> around;
            for (int i = 0; i < 6; ++i)
                if (ring[(first + i) % 6] >= 0) around.push_back((first + i) % 6);
            for (size_t i = 1; i + 1 < around.size(); ++i) pieces.push_back({around[0], around[i], around[i + 1]});
        }
        for (size_t i = 0; i < pieces.size(); ++i) {
            MeshTriangle piece = tri;
            for (int k = 0; k < 3; ++k) {
                piece.point_index[k] = ring[pieces[i][static_cast<size_t>(k)]];
                piece.uv[k] = uvs[pieces[i][static_cast<size_t>(k)]];
            }
            // The first piece takes the triangle's own slot and keeps its triangleFrom entry; the
            // rest are appended.
            if (i == 0) {
                model.triangles[t] = piece;
            } else {
                model.triangles.push_back(piece);
                c.triangleFrom.push_back(static_cast<int32_t>(t));
            }
        }
    }
    c.count = static_cast<int>(model.points.size() - c.firstNewPoint);
    return c;
}

// Adds triangle a, b, c unless an index is out of range or repeated, the points are collinear
// (zero cross product in double) or a triangle with the same three distinct points exists. Corners
// start ascending and are reversed if needed so the first triangle found sharing an edge runs it
// the other way; with no such neighbour ascending order stays.
MakeTriangle Mesh_Make_Triangle(CKestruneModel& model, int a, int b, int c) {
    const int n = model.Point_Get_Count();
    for (int p : {a, b, c})
        if (p < 0 || p >= n) return MakeTriangle::NotThreePoints;
    if (a == b || b == c || a == c) return MakeTriangle::NotThreePoints;
    int corners[3] = {a, b, c};
    std::sort(corners, corners + 3);
    const D3 pa = Position(model, corners[0]);
    const D3 normal = CrossD(Position(model, corners[1]) - pa, Position(model, corners[2]) - pa);
    if (Dot(normal, normal) == 0.0) return MakeTriangle::OnOneLine;
    bool wound = false;
    for (const MeshTriangle& t : model.triangles) {
        int same = 0;
        // Counts t's corners among a, b and c; as those are distinct, 3 with three distinct
        // corners means the same triangle.
        for (int32_t p : t.point_index) same += p == a || p == b || p == c;
        if (same == 3 && t.point_index[0] != t.point_index[1] && t.point_index[1] != t.point_index[2] &&
            t.point_index[0] != t.point_index[2])
            return MakeTriangle::Exists;
        if (wound) continue;
        // A neighbour runs the shared edge x -> y; the new triangle runs it y -> x.
        for (int k = 0; k < 3 && !wound; ++k) {
            const int x = t.point_index[k], y = t.point_index[(k + 1) % 3];
            for (int i = 0; i < 3; ++i) {
                // Running x -> y like the neighbour, so swapping corners 1 and 2 reverses the new
                // triangle.
                if (corners[i] == x && corners[(i + 1) % 3] == y) {
                    std::swap(corners[1], corners[2]);
                    wound = true;
                    break;
                }
                if (corners[i] == y && corners[(i + 1) % 3] == x) {
                    wound = true;
                    break;
                }
            }
        }
    }
    model.Triangle_Add(corners[0], corners[1], corners[2]);
    return MakeTriangle::Made;
}

// Reverses each listed triangle once, repeats ignored, and returns how many; corners are not
// checked, as Reverse only swaps them.
int Mesh_Flip_Normals(CKestruneModel& model, const std::vector<int>& triangles) {
    const std::vector<int> list = Valid(triangles, model.triangles.size());
    for (int t : list) Reverse(model.triangles[static_cast<size_t>(t)]);
    return static_cast<int>(list.size());
}

// Re-winds the listed triangles part by part so two triangles sharing an edge run it in opposite
// directions. A part with no border, no degenerate edge and no conflict is then turned, if needed,
// so its signed volume is not negative; other parts keep their first triangle's winding. Returns
// the number reversed.
int Mesh_Make_Normals_Consistent(CKestruneModel& model, const std::vector<int>& triangles) {
    const std::vector<int> list = ValidTriangles(model, triangles);
    // Each edge's triangles; only an edge with exactly two of them joins them.
    std::unordered_map<uint64_t, std::vector<int>> byEdge;
    for (int t : list) {
        const MeshTriangle& tri = model.triangles[static_cast<size_t>(t)];
        for (int k = 0; k < 3; ++k) {
            const int a = tri.point_index[k], b = tri.point_index[(k + 1) % 3];
            if (a != b) byEdge[EdgeKey(a, b)].push_back(t);
        }
    }
    auto runs = [&](int t, int a, int b) {  // whether triangle t runs a -> b (as stored)
        const int32_t* q = model.triangles[static_cast<size_t>(t)].point_index;
        for (int k = 0; k < 3; ++k)
            if (q[k] == a && q[(k + 1) % 3] == b) return true;
        return false;
    };
    const size_t n = model.triangles.size();
    // flip[t] says whether t will be reversed; no triangle is reversed until its whole part is
    // settled, so runs() reads stored order throughout.
    std::vector<char> seen(n, 0), flip(n, 0);
    int turned = 0;
    for (int seed : list) {
        if (seen[static_cast<size_t>(seed)]) continue;
        std::vector<int> part;
        bool closed = true;
        std::queue<int> todo;
        todo.push(seed);
        seen[static_cast<size_t>(seed)] = 1;
        while (!todo.empty()) {
            const int t = todo.front();
            todo.pop();
            part.push_back(t);
            const int32_t* q = model.triangles[static_cast<size_t>(t)].point_index;
            for (int k = 0; k < 3; ++k) {
                const int a = q[k], b = q[(k + 1) % 3];
                if (a == b) {
                    closed = false;
                    continue;
                }
                const std::vector<int>& sharing = byEdge[EdgeKey(a, b)];
                if (sharing.size() != 2) {
                    closed = false;
                    continue;
                }
                const int u = sharing[0] == t ? sharing[1] : sharing[0];
                // As t is now wound it runs a -> b or b -> a; u must run the other way.
                const bool tForward = flip[static_cast<size_t>(t)] == 0;
                const bool uWanted = !tForward;  // u runs a -> b after its turn
                const bool uRunsAB = runs(u, a, b);
                if (seen[static_cast<size_t>(u)]) {
                    // Met again the wrong way round: the part cannot face one side.
                    if ((uRunsAB != (flip[static_cast<size_t>(u)] != 0)) != uWanted) closed = false;
                    continue;
                }
                flip[static_cast<size_t>(u)] = uRunsAB != uWanted;
                seen[static_cast<size_t>(u)] = 1;
                todo.push(u);
            }
        }
        if (closed) {
            // Sum of p0 · (p1 × p2) with flips applied; a negative sum means the wound part's
            // normals point inward, so the whole part is flipped.
            double volume = 0.0;
            for (int t : part) {
                const int32_t* q = model.triangles[static_cast<size_t>(t)].point_index;
                const double v = Dot(Position(model, q[0]), CrossD(Position(model, q[1]), Position(model, q[2])));
                volume += flip[static_cast<size_t>(t)] ? -v : v;
            }
            if (volume < 0.0)
                for (int t : part) flip[static_cast<size_t>(t)] ^= 1;
        }
        for (int t : part)
            if (flip[static_cast<size_t>(t)]) {
                Reverse(model.triangles[static_cast<size_t>(t)]);
                ++turned;
            }
    }
    return turned;
}

// Removes listed points that no triangle of the model uses; listed points in use stay. Remaining
// points are packed and triangles renumbered through MergePoints; count is the number removed.
MeshChange Mesh_Delete_Loose_Points(CKestruneModel& model, const std::vector<int>& points) {
    // Use is read over all triangles; out-of-range corners are skipped.
    std::vector<char> used(model.points.size(), 0);
    for (const MeshTriangle& t : model.triangles)
        for (int32_t p : t.point_index)
            if (p >= 0 && static_cast<size_t>(p) < used.size()) used[static_cast<size_t>(p)] = 1;
    std::vector<int32_t> target = StayingTargets(model.points.size());
    int removed = 0;
    for (int p : Valid(points, model.points.size()))
        if (!used[static_cast<size_t>(p)]) {
            target[static_cast<size_t>(p)] = -1;
            ++removed;
        }
    if (removed == 0) return Unchanged(model);
    MeshChange c = MergePoints(model, target);
    c.count = removed;
    return c;
}

// Sums p0 · (p1 × p2) / 6, the signed volumes of tetrahedra from the origin to each triangle; for
// a closed mesh with normals outward by the right-hand rule this is its positive enclosed volume,
// whatever the origin. Triangles with out-of-range corners are skipped.
double Mesh_Signed_Volume(const CKestruneModel& model) {
    double sum = 0.0;
    for (const MeshTriangle& t : model.triangles) {
        if (!CornersValid(model, t)) continue;
        const int32_t* q = t.point_index;
        sum += Dot(Position(model, q[0]), CrossD(Position(model, q[1]), Position(model, q[2])));
    }
    return sum / 6.0;
}

// True only when every directed edge appears exactly once and its reverse exactly once, so each
// edge joins two triangles running it in opposite directions. An empty model, an out-of-range
// corner or a degenerate edge gives false.
bool Mesh_Is_Closed(const CKestruneModel& model) {
    if (model.triangles.empty()) return false;
    std::unordered_map<uint64_t, int> directed;  // (from << 32 | to) -> uses
    for (const MeshTriangle& t : model.triangles) {
        if (!CornersValid(model, t)) return false;
        for (int k = 0; k < 3; ++k) {
            const auto a = static_cast<uint32_t>(t.point_index[k]);
            const auto b = static_cast<uint32_t>(t.point_index[(k + 1) % 3]);
            if (a == b) return false;
            ++directed[(static_cast<uint64_t>(a) << 32) | b];
        }
    }
    for (const auto& [key, uses] : directed) {
        // Swapping the halves gives the reverse edge: 3 -> 7, key 3 << 32 | 7, looks up 7 << 32 |
        // 3.
        const uint64_t back = (key << 32) | (key >> 32);
        const auto it = directed.find(back);
        if (uses != 1 || it == directed.end() || it->second != 1) return false;
    }
    return true;
}
