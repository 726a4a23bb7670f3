#include "formats/polygon.h"

#include <algorithm>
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

constexpr std::uint32_t kNone = UINT32_MAX;
constexpr double kZCells = 32767;

// The bits of x and y interleaved: points near each other in the plane mostly get near numbers.
std::uint32_t Interleave(std::uint32_t x, std::uint32_t y) {
    auto spread = [](std::uint32_t v) {
        v = (v | (v << 8)) & 0x00FF00FF;
        v = (v | (v << 4)) & 0x0F0F0F0F;
        v = (v | (v << 2)) & 0x33333333;
        return (v | (v << 1)) & 0x55555555;
    };
    return spread(x) | (spread(y) << 1);
}

}  // namespace

bool Triangulator::EdgesCross(std::size_t i, std::size_t j) const {
    const std::size_t n = flat_.size();
    const Point2& p = flat_[i];
    const Point2& q = flat_[(i + 1) % n];
    const Point2& r = flat_[j];
    const Point2& s = flat_[(j + 1) % n];
    const double o1 = Orient(p.x, p.y, q.x, q.y, r.x, r.y);
    const double o2 = Orient(p.x, p.y, q.x, q.y, s.x, s.y);
    const double o3 = Orient(r.x, r.y, s.x, s.y, p.x, p.y);
    const double o4 = Orient(r.x, r.y, s.x, s.y, q.x, q.y);
    return ((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0));
}

// Every pair of edges that do not share a corner.
bool Triangulator::SimpleByPairs() const {
    const std::size_t n = flat_.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j)
            if (!(i == 0 && j == n - 1) && EdgesCross(i, j)) return false;
    return true;
}

// No two edges that do not share a corner cross each other. Edges are put in the cells of a
// grid of about one cell per edge that their bounding boxes reach, and only edges of one cell
// are compared: expected linear for the faces files hold. Edges that reach across many cells
// (a polygon of long spikes) are compared pair by pair instead.
bool Triangulator::Simple() {
    const std::size_t n = flat_.size();
    double lox = HUGE_VAL, loy = HUGE_VAL, hix = -HUGE_VAL, hiy = -HUGE_VAL;
    for (const Point2& p : flat_) {
        lox = std::min(lox, p.x), loy = std::min(loy, p.y);
        hix = std::max(hix, p.x), hiy = std::max(hiy, p.y);
    }
    const std::size_t side = std::max<std::size_t>(1, static_cast<std::size_t>(std::sqrt(double(n))));
    const double sx = hix > lox ? side / (hix - lox) : 0, sy = hiy > loy ? side / (hiy - loy) : 0;
    auto cell = [&](double v, double lo, double scale) {
        return std::min(side - 1, static_cast<std::size_t>((v - lo) * scale));
    };
    auto range = [&](std::size_t e, std::size_t box[4]) {
        const Point2& a = flat_[e];
        const Point2& b = flat_[(e + 1) % n];
        box[0] = cell(std::min(a.x, b.x), lox, sx), box[1] = cell(std::max(a.x, b.x), lox, sx);
        box[2] = cell(std::min(a.y, b.y), loy, sy), box[3] = cell(std::max(a.y, b.y), loy, sy);
    };
    // Counted first, then placed: two passes over the edges, no list per cell.
    cellStart_.assign(side * side + 1, 0);
    std::size_t entries = 0;
    for (std::size_t e = 0; e < n; ++e) {
        std::size_t box[4];
        range(e, box);
        entries += (box[1] - box[0] + 1) * (box[3] - box[2] + 1);
        if (entries > 16 * n) return SimpleByPairs();
        for (std::size_t y = box[2]; y <= box[3]; ++y)
            for (std::size_t x = box[0]; x <= box[1]; ++x) ++cellStart_[y * side + x + 1];
    }
    for (std::size_t c = 1; c < cellStart_.size(); ++c) cellStart_[c] += cellStart_[c - 1];
    cellEdges_.resize(entries);
    std::vector<std::uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
    for (std::size_t e = 0; e < n; ++e) {
        std::size_t box[4];
        range(e, box);
        for (std::size_t y = box[2]; y <= box[3]; ++y)
            for (std::size_t x = box[0]; x <= box[1]; ++x)
                cellEdges_[fill[y * side + x]++] = static_cast<std::uint32_t>(e);
    }
    for (std::size_t c = 0; c + 1 < cellStart_.size(); ++c)
        for (std::uint32_t k = cellStart_[c]; k < cellStart_[c + 1]; ++k)
            for (std::uint32_t m = k + 1; m < cellStart_[c + 1]; ++m) {
                const std::size_t i = std::min(cellEdges_[k], cellEdges_[m]);
                const std::size_t j = std::max(cellEdges_[k], cellEdges_[m]);
                if (j < i + 2 || (i == 0 && j == n - 1)) continue;
                if (EdgesCross(i, j)) return false;
            }
    return true;
}

// Every corner's z-order number in the polygon's bounding box, and the corners linked in that
// order.
void Triangulator::HashCorners() {
    const std::size_t n = flat_.size();
    double maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    minX_ = HUGE_VAL, minY_ = HUGE_VAL;
    for (const Point2& p : flat_) {
        minX_ = std::min(minX_, p.x), minY_ = std::min(minY_, p.y);
        maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
    }
    const double size = std::max(maxX - minX_, maxY - minY_);
    scale_ = size > 0 ? kZCells / size : 0;
    z_.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        z_[i] = Interleave(static_cast<std::uint32_t>((flat_[i].x - minX_) * scale_),
                           static_cast<std::uint32_t>((flat_[i].y - minY_) * scale_));
    order_.resize(n);
    for (std::size_t i = 0; i < n; ++i) order_[i] = static_cast<std::uint32_t>(i);
    std::sort(order_.begin(), order_.end(),
              [&](std::uint32_t a, std::uint32_t b) { return z_[a] < z_[b] || (z_[a] == z_[b] && a < b); });
    nextZ_.assign(n, kNone);
    prevZ_.assign(n, kNone);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        nextZ_[order_[k]] = order_[k + 1];
        prevZ_[order_[k + 1]] = order_[k];
    }
}

// Ear clipping on the counter-clockwise flat polygon: cut off a convex corner whose triangle
// holds no other corner, until three remain. False when no such corner is left. The corners that
// could lie in an ear are looked for along the z-order between the ear's lowest and highest
// numbers, so a test costs what lies near the ear.
bool Triangulator::Clip(Triangles& triangles) {
    const std::uint32_t n = static_cast<std::uint32_t>(flat_.size());
    next_.resize(n);
    prev_.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        next_[i] = i + 1 == n ? 0 : i + 1;
        prev_[i] = i == 0 ? n - 1 : i - 1;
    }
    HashCorners();
    auto turn = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        return Orient(flat_[a].x, flat_[a].y, flat_[b].x, flat_[b].y, flat_[c].x, flat_[c].y);
    };
    auto same = [&](std::uint32_t a, std::uint32_t b) {
        return flat_[a].x == flat_[b].x && flat_[a].y == flat_[b].y;
    };
    auto zOf = [&](double x, double y) {
        return Interleave(static_cast<std::uint32_t>((x - minX_) * scale_),
                          static_cast<std::uint32_t>((y - minY_) * scale_));
    };
    auto isEar = [&](std::uint32_t b) {
        const std::uint32_t a = prev_[b], c = next_[b];
        if (!(turn(a, b, c) > 0)) return false;
        // Inside the ear, or on its edges: the ear would overlap or touch the rest.
        auto blocks = [&](std::uint32_t w) {
            if (w == a || w == c) return false;
            // Only corners that turn right (or not at all) can reach into a convex ear.
            if (turn(prev_[w], w, next_[w]) > 0) return false;
            if (same(w, a) || same(w, b) || same(w, c)) return false;
            return turn(a, b, w) >= 0 && turn(b, c, w) >= 0 && turn(c, a, w) >= 0;
        };
        const Point2 &pa = flat_[a], &pb = flat_[b], &pc = flat_[c];
        const std::uint32_t lowZ = zOf(std::min({pa.x, pb.x, pc.x}), std::min({pa.y, pb.y, pc.y}));
        const std::uint32_t highZ = zOf(std::max({pa.x, pb.x, pc.x}), std::max({pa.y, pb.y, pc.y}));
        for (std::uint32_t w = nextZ_[b]; w != kNone && z_[w] <= highZ; w = nextZ_[w])
            if (blocks(w)) return false;
        for (std::uint32_t w = prevZ_[b]; w != kNone && z_[w] >= lowZ; w = prevZ_[w])
            if (blocks(w)) return false;
        return true;
    };
    auto unlinkZ = [&](std::uint32_t b) {
        if (prevZ_[b] != kNone) nextZ_[prevZ_[b]] = nextZ_[b];
        if (nextZ_[b] != kNone) prevZ_[nextZ_[b]] = prevZ_[b];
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
        unlinkZ(at);
        at = next_[at];
    }
    triangles.push_back({prev_[at], at, next_[at]});
    return true;
}

}  // namespace formats
