#pragma once

// The big mesh the file benchmarks share: random points, random corners, random uvs, textures
// and groups, so no reader can profit from regular input.

#include <random>

#include "model/model.h"

namespace bench {

inline constexpr int kPoints = 500000;
inline constexpr int kTriangles = 1000000;

inline const CKestruneModel& BigModel() {
    static const CKestruneModel model = [] {
        std::mt19937 random(42);
        std::uniform_real_distribution<float> coordinate(-500, 500);
        std::uniform_real_distribution<float> unit(0, 1);
        std::uniform_int_distribution<int> point(0, kPoints - 1);
        CKestruneModel m;
        m.points.resize(kPoints);
        for (MeshPoint& p : m.points) {
            p.color = Vec3(1, 1, 1);
            p.position = Vec3(coordinate(random), coordinate(random), coordinate(random));
        }
        m.triangles.resize(kTriangles);
        for (MeshTriangle& t : m.triangles) {
            for (int& i : t.point_index) i = point(random);
            for (Vec3& uv : t.uv) uv = Vec3(unit(random), unit(random), 0);
            t.texture = static_cast<int>(random() % 6) - 1;
            t.group = static_cast<int>(random() % 10);
        }
        return m;
    }();
    return model;
}

}  // namespace bench
