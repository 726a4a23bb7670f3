#pragma once

// Small meshes for the mesh-operation tests: the unit cube closed, and split at its edges as
// other formats deliver it.

#include "model/model.h"

namespace mesh_fixtures {

// Quads of the unit cube wound outward, corner i at (i & 1, i >> 1 & 1, i >> 2 & 1): bottom,
// top, y = 0, y = 1, x = 0, x = 1. Triangles 2f and 2f + 1 make face f.
inline constexpr int kCubeQuads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                  {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};

inline Vec3 CubeCorner(int i) {
    return Vec3(static_cast<float>(i & 1), static_cast<float>((i >> 1) & 1), static_cast<float>((i >> 2) & 1));
}

// A quad as two triangles with the uvs (0,0) (1,0) (1,1) (0,1) around it, texture `texture`.
inline void AddQuad(CKestruneModel& m, int a, int b, int c, int d, int texture) {
    const Vec3 uv[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const int corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
    const int q[4] = {a, b, c, d};
    for (const auto& tri : corners) {
        const int t = m.Triangle_Add(q[tri[0]], q[tri[1]], q[tri[2]]);
        for (int k = 0; k < 3; ++k) m.triangles[static_cast<size_t>(t)].uv[k] = uv[tri[k]];
        m.triangles[static_cast<size_t>(t)].texture = texture;
    }
}

// The closed unit cube: 8 shared points, 12 triangles, face f textured f.
inline CKestruneModel Cube() {
    CKestruneModel m;
    for (int i = 0; i < 8; ++i) m.Point_Add(CubeCorner(i), false);
    for (int f = 0; f < 6; ++f) AddQuad(m, kCubeQuads[f][0], kCubeQuads[f][1], kCubeQuads[f][2], kCubeQuads[f][3], f);
    return m;
}

// The cube as formats deliver it: four points of its own per face, 24 in all.
inline CKestruneModel SplitCube() {
    CKestruneModel m;
    for (int f = 0; f < 6; ++f) {
        const int base = m.Point_Get_Count();
        for (int k = 0; k < 4; ++k) m.Point_Add(CubeCorner(kCubeQuads[f][k]), false);
        AddQuad(m, base, base + 1, base + 2, base + 3, f);
    }
    return m;
}

}  // namespace mesh_fixtures
