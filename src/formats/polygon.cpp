#include "formats/polygon.h"

#include <cmath>
#include <numbers>

namespace formats {

namespace {

using Triangles = std::vector<std::array<std::uint32_t, 3>>;

void Fan(std::size_t n, Triangles& triangles) {
    triangles.clear();
    for (std::uint32_t k = 1; k + 1 < n; ++k) triangles.push_back({0, k, k + 1});
}

}  // namespace

PolygonShape Triangulator::Run(const std::vector<Vec3>& corners, Triangles& triangles) {
    const std::size_t n = corners.size();
    Fan(n, triangles);
    if (n < 3) return PolygonShape::kDegenerate;
    if (n == 3) return PolygonShape::kConvex;

    // The Newell normal: robust for any planar or nearly planar polygon, concave or not.
    double nx = 0, ny = 0, nz = 0;
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3& a = corners[i];
        const Vec3& b = corners[i + 1 == n ? 0 : i + 1];
        nx += (double(a.y) - b.y) * (double(a.z) + b.z);
        ny += (double(a.z) - b.z) * (double(a.x) + b.x);
        nz += (double(a.x) - b.x) * (double(a.y) + b.y);
        const double c[3] = {a.x, a.y, a.z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], c[k]);
            hi[k] = std::max(hi[k], c[k]);
        }
    }
    double extent = 0;
    for (int k = 0; k < 3; ++k) extent = std::max(extent, hi[k] - lo[k]);
    const double area2 = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (!(area2 > 1e-12 * extent * extent)) return PolygonShape::kDegenerate;

    // Drop the normal's largest axis and order the other two so the polygon runs
    // counter-clockwise in the plane.
    const double ax = std::abs(nx), ay = std::abs(ny), az = std::abs(nz);
    const int drop = ax >= ay && ax >= az ? 0 : (ay >= az ? 1 : 2);
    const double sign = drop == 0 ? nx : (drop == 1 ? ny : nz);
    flat_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double c[3] = {corners[i].x, corners[i].y, corners[i].z};
        const double u = c[(drop + 1) % 3], v = c[(drop + 2) % 3];
        flat_[i] = sign > 0 ? Point2{u, v} : Point2{v, u};
    }

    // Convex: no corner turns right, none folds back, and the boundary goes round once. Four
    // left turns always make one round; five or more can make two (a pentagram).
    bool convex = true;
    double turning = 0;
    for (std::size_t i = 0; i < n && convex; ++i) {
        const Point2& a = flat_[i == 0 ? n - 1 : i - 1];
        const Point2& b = flat_[i];
        const Point2& c = flat_[i + 1 == n ? 0 : i + 1];
        const double ex = b.x - a.x, ey = b.y - a.y, fx = c.x - b.x, fy = c.y - b.y;
        const double cross = ex * fy - ey * fx, dot = ex * fx + ey * fy;
        const double tolerance = 1e-9 * std::sqrt((ex * ex + ey * ey) * (fx * fx + fy * fy));
        if (cross < -tolerance || (cross <= tolerance && dot < 0)) convex = false;
        if (n > 4) turning += std::atan2(cross, dot);
    }
    if (convex && (n == 4 || std::abs(turning - 2 * std::numbers::pi) < 1e-3))
        return PolygonShape::kConvex;
    if (n > kMaxShapedCorners) return PolygonShape::kTooLarge;
    if (!Simple()) return PolygonShape::kSelfIntersecting;
    Triangles clipped;
    clipped.reserve(n - 2);
    if (!Clip(clipped)) return PolygonShape::kDegenerate;
    triangles.swap(clipped);
    return PolygonShape::kConcave;
}

namespace {

double Orient(double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

}  // namespace

// No two edges that do not share a corner cross each other.
bool Triangulator::Simple() const {
    const std::size_t n = flat_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point2& p = flat_[i];
        const Point2& q = flat_[(i + 1) % n];
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;
            const Point2& r = flat_[j];
            const Point2& s = flat_[(j + 1) % n];
            const double o1 = Orient(p.x, p.y, q.x, q.y, r.x, r.y);
            const double o2 = Orient(p.x, p.y, q.x, q.y, s.x, s.y);
            const double o3 = Orient(r.x, r.y, s.x, s.y, p.x, p.y);
            const double o4 = Orient(r.x, r.y, s.x, s.y, q.x, q.y);
            if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) &&
                ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0)))
                return false;
        }
    }
    return true;
}

// Ear clipping on the counter-clockwise flat polygon: cut off a convex corner whose triangle
// holds no other corner, until three remain. False when no such corner is left.
bool Triangulator::Clip(Triangles& triangles) {
    const std::uint32_t n = static_cast<std::uint32_t>(flat_.size());
    next_.resize(n);
    prev_.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        next_[i] = i + 1 == n ? 0 : i + 1;
        prev_[i] = i == 0 ? n - 1 : i - 1;
    }
    auto turn = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        return Orient(flat_[a].x, flat_[a].y, flat_[b].x, flat_[b].y, flat_[c].x, flat_[c].y);
    };
    auto same = [&](std::uint32_t a, std::uint32_t b) {
        return flat_[a].x == flat_[b].x && flat_[a].y == flat_[b].y;
    };
    auto isEar = [&](std::uint32_t b) {
        const std::uint32_t a = prev_[b], c = next_[b];
        if (!(turn(a, b, c) > 0)) return false;
        for (std::uint32_t w = next_[c]; w != a; w = next_[w]) {
            // Only corners that turn right (or not at all) can reach into a convex ear.
            if (turn(prev_[w], w, next_[w]) > 0) continue;
            if (same(w, a) || same(w, b) || same(w, c)) continue;
            if (turn(a, b, w) >= 0 && turn(b, c, w) >= 0 && turn(c, a, w) >= 0) return false;
        }
        return true;
    };
    std::uint32_t at = 0;
    for (std::uint32_t remaining = n; remaining > 3; --remaining) {
        std::uint32_t tries = 0;
        while (!isEar(at)) {
            at = next_[at];
            if (++tries == remaining) return false;
        }
        triangles.push_back({prev_[at], at, next_[at]});
        next_[prev_[at]] = next_[at];
        prev_[next_[at]] = prev_[at];
        at = next_[at];
    }
    triangles.push_back({prev_[at], at, next_[at]});
    return true;
}

}  // namespace formats
