/*
 * Builds the inputs for the kept GL buffers from the model alone: a digest of its layout, the
 * unique edges of a triangle list, and the textured view's vertices. Floats are compared and
 * hashed by their bit patterns, so 0.0 and -0.0 count as different. UniqueEdges buckets each edge
 * under its lower point with a counting sort, then drops repeats within each bucket. SplitByUv
 * gives each point the uv of its first corner and chains extra vertices per point for corners with
 * other uvs.
 */
#include "render/mesh_lists.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "model/corners.h"

namespace {

// Bit pattern of f, so equal floats with different bits (0.0 and -0.0) hash and compare as
// different.
inline uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

}  // namespace

// Everything the vertex layout and index lists depend on but the states: corners, uvs,
// textures, groups, transparency and the number of points.
uint64_t TopologyDigest(const CKestruneModel& m) {
    // Seeded with the point count, so adding a point changes the digest even when no triangle
    // changes.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ m.points.size();
    auto mix = [&h](uint32_t w) { h = (h ^ w) * 0x100000001B3ull; };
    for (const MeshTriangle& t : m.triangles) {
        for (int k = 0; k < 3; ++k) {
            mix(static_cast<uint32_t>(t.point_index[k]));
            mix(Bits(t.uv[k].x));
            mix(Bits(t.uv[k].y));
        }
        mix(static_cast<uint32_t>(t.texture));
        mix(static_cast<uint32_t>(t.group));
        mix(Bits(t.transparency));
    }
    return h;
}

// Each edge of the listed triangles once, as point pairs with the lower point first: ordered by
// that point, then as first met. A degenerate edge draws nothing and is left out.
std::vector<uint32_t> UniqueEdges(const CKestruneModel& model,
                                  const std::vector<uint32_t>& triangles) {
    const size_t np = model.points.size();
    std::vector<uint32_t> start(np + 1, 0);
    auto eachEdge = [&](auto&& f) {
        for (uint32_t i : triangles) {
            const int32_t* c = model.triangles[i].point_index;
            for (int k = 0; k < 3; ++k) {
                uint32_t a = static_cast<uint32_t>(c[k]), b = static_cast<uint32_t>(c[(k + 1) % 3]);
                if (a == b) continue;
                if (a > b) std::swap(a, b);
                f(a, b);
            }
        }
    };
    // Counts each point's edges one slot up; the prefix sum then makes [start[p], start[p+1]) the
    // bucket of p. Edges (0,1), (0,2), (1,2) with three points give start = 0, 2, 3, 3.
    eachEdge([&](uint32_t a, uint32_t) { ++start[a + 1]; });
    for (size_t p = 0; p < np; ++p) start[p + 1] += start[p];
    std::vector<uint32_t> other(start[np]);
    {
        // Write cursor per bucket; this pass visits edges in the same order as the counting pass,
        // so each bucket keeps the order the edges were first met.
        std::vector<uint32_t> at(start.begin(), start.end() - 1);
        eachEdge([&](uint32_t a, uint32_t b) { other[at[a]++] = b; });
    }
    std::vector<uint32_t> list;
    for (size_t p = 0; p < np; ++p) {
        const uint32_t b0 = start[p], b1 = start[p + 1];
        for (uint32_t j = b0; j < b1; ++j) {
            bool repeat = false;
            // A linear scan of the earlier entries in the same bucket, which holds only the edges
            // of point p.
            for (uint32_t i = b0; i < j && !repeat; ++i) repeat = other[i] == other[j];
            if (repeat) continue;
            list.push_back(static_cast<uint32_t>(p));
            list.push_back(other[j]);
        }
    }
    return list;
}

UvVertices SplitByUv(const CKestruneModel& model) {
    const size_t np = model.points.size(), nt = model.triangles.size();
    UvVertices out;
    std::vector<float>& uv = out.uv;
    std::vector<uint32_t>& extraPoint = out.extraPoint;
    std::vector<uint32_t>& cornerVertex = out.cornerVertex;
    uv.assign(np * 2, 0.0f);
    std::vector<uint8_t> seen(np, 0);
    // Each point's extra vertices form a linked list: firstExtra holds the head, nextExtra the
    // next one, and -1 ends it.
    std::vector<int32_t> firstExtra(np, -1), nextExtra;
    cornerVertex.assign(nt * 3, 0);
    for (size_t i = 0; i < nt; ++i) {
        const MeshTriangle& t = model.triangles[i];
        if (!CornersInRange(t, np)) continue;
        for (int k = 0; k < 3; ++k) {
            const uint32_t p = static_cast<uint32_t>(t.point_index[k]);
            const float u = t.uv[k].x, v = t.uv[k].y;
            auto same = [&](size_t vertex) {
                return Bits(uv[vertex * 2]) == Bits(u) && Bits(uv[vertex * 2 + 1]) == Bits(v);
            };
            uint32_t vertex = p;
            if (!seen[p]) {
                seen[p] = 1;
                uv[p * 2] = u;
                uv[p * 2 + 1] = v;
            } else if (!same(p)) {
                int32_t e = firstExtra[p];
                while (e >= 0 && !same(np + static_cast<size_t>(e))) e = nextExtra[e];
                if (e < 0) {
                    e = static_cast<int32_t>(extraPoint.size());
                    extraPoint.push_back(p);
                    nextExtra.push_back(firstExtra[p]);
                    firstExtra[p] = e;
                    uv.push_back(u);
                    uv.push_back(v);
                }
                // Extra e is vertex np + e. With ten points, corners of point 5 with uvs A, B, A
                // get vertices 5, 10, 5.
                vertex = static_cast<uint32_t>(np + static_cast<size_t>(e));
            }
            cornerVertex[i * 3 + static_cast<size_t>(k)] = vertex;
        }
    }
    return out;
}
