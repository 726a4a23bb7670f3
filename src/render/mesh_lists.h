#pragma once

// What the kept GL buffers are built from, worked out from the model alone (no GL): the
// topology they depend on, the textured view's vertices, each unique edge once, and the range
// of values that changed since they were sent.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "model/model.h"

// Everything the vertex layout and index lists depend on but the states: corners, uvs,
// textures, groups, transparency and the number of points.
uint64_t TopologyDigest(const CKestruneModel& m);

// Each edge of the listed triangles once, as point pairs with the lower point first: ordered by
// that point, then as first met. A degenerate edge draws nothing and is left out.
std::vector<uint32_t> UniqueEdges(const CKestruneModel& model,
                                  const std::vector<uint32_t>& triangles);

// The textured view's vertices: point p is vertex p with the uv of its first corner; a corner
// with another uv shares the extra vertex of p that has it, or makes one. Corners of a triangle
// that names a point outside the model stay at vertex 0 (it is never drawn).
struct UvVertices {
    std::vector<float> uv;               // u, v of each vertex: the points', then the extras'
    std::vector<uint32_t> extraPoint;    // the point of each extra vertex
    std::vector<uint32_t> cornerVertex;  // the vertex of each triangle corner, three a triangle
};
UvVertices SplitByUv(const CKestruneModel& model);

// Brings `sent` up to date with `now` over the range [lo, hi) that changed (empty: lo == hi).
// Its old values go to `was` unless it is over an eighth of them: a drag that wide is drawn in
// full, patching the views costs as much (false then).
template <typename Now>
bool TakeChanges(std::vector<Vec3>& sent, Now now, size_t& lo, size_t& hi,
                 std::vector<Vec3>& was) {
    const size_t n = sent.size();
    lo = n;
    hi = 0;
    for (size_t k = 0; k < n; ++k) {
        const Vec3 v = now(k);
        if (std::memcmp(&v, &sent[k], sizeof(Vec3)) == 0) continue;
        lo = std::min(lo, k);
        hi = k + 1;
    }
    if (lo >= hi) {
        lo = hi = 0;
        return true;
    }
    const bool fit = hi - lo <= std::max<size_t>(n / 8, 64);
    if (fit)
        was.assign(sent.begin() + static_cast<std::ptrdiff_t>(lo),
                   sent.begin() + static_cast<std::ptrdiff_t>(hi));
    for (size_t k = lo; k < hi; ++k) sent[k] = now(k);
    return fit;
}
