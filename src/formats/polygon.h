#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/vec3.h"

namespace formats {

// What became of a polygon handed to Triangulate.
enum class PolygonShape {
    kConvex,            // split as a fan from its first corner
    kConcave,           // split by ear clipping in its own plane
    kDegenerate,        // no area, or no clean split found: split as a fan
    kSelfIntersecting,  // its edges cross: split as a fan
    kTooLarge,          // too many corners to split by shape in reasonable time: a fan
};

// Only the first three kinds give triangles that cover the polygon exactly once.
inline bool IsFallback(PolygonShape s) {
    return s != PolygonShape::kConvex && s != PolygonShape::kConcave;
}

// Concave polygons with more corners than this fan: the shape tests grow with the square of the
// corner count and more, which a single face must not turn into a frozen import.
inline constexpr std::size_t kMaxShapedCorners = 1024;

// Splits the polygon with these corners (in order) into triangles of corner positions, keeping
// the polygon's winding. Convex polygons give exactly the fan (0,1,2), (0,2,3), ... so files that
// only hold convex faces split as they always did; concave ones are ear-clipped in the plane of
// their Newell normal. `triangles` is replaced. Scratch buffers are kept between calls.
class Triangulator {
  public:
    PolygonShape Run(const std::vector<Vec3>& corners,
                     std::vector<std::array<std::uint32_t, 3>>& triangles);

  private:
    bool Simple();
    bool SimpleByPairs() const;
    bool EdgesCross(std::size_t i, std::size_t j) const;
    void HashCorners();
    bool Clip(std::vector<std::array<std::uint32_t, 3>>& triangles);

    struct Point2 {
        double x, y;
    };
    std::vector<Point2> flat_;
    std::vector<std::uint32_t> next_, prev_;
    // Corners in z-order (Morton order of their place in the bounding box), linked both ways, so
    // the corners that may lie in an ear are found near the ear instead of among all corners.
    std::vector<std::uint32_t> z_, nextZ_, prevZ_, order_;
    double minX_ = 0, minY_ = 0, scale_ = 0;
    // Edges by grid cell, to test only edges that are near each other for crossings.
    std::vector<std::uint32_t> cellStart_, cellEdges_;
};

}  // namespace formats
