#pragma once

// Small meshes and files for the import and export tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "support/temp_dir.h"

namespace formats_test {

// Imports through the Open Asset Import Library run the editor's program as their worker; this
// test program is not the editor, so it names the built one (tests/CMakeLists.txt passes it).
inline const bool kWorkerProgramSet = [] {
    if (const char* bin = std::getenv("VEXMORA_BIN")) formats::SetImportWorkerProgram(bin);
    return true;
}();

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A valid 1x1 PNG, so the validator and the texture table find real images.
inline std::string TinyPng() {
    static const unsigned char bytes[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
        0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78,
        0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0xc9, 0xfe, 0x92,
        0xef, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

inline MeshTriangle Tri(int a, int b, int c, int texture, int group, Vec3 uv0, Vec3 uv1, Vec3 uv2) {
    MeshTriangle t = DefaultTriangle();
    t.point_index[0] = a;
    t.point_index[1] = b;
    t.point_index[2] = c;
    t.texture = texture;
    t.group = group;
    t.uv[0] = uv0;
    t.uv[1] = uv1;
    t.uv[2] = uv2;
    return t;
}

// A mesh that exercises everything that must survive a round trip: two textures, an untextured
// triangle, groups, a point shared by corners with different uvs, uvs that no short decimal
// writes exactly, and a point no triangle uses.
inline CKestruneModel Sample() {
    CKestruneModel m;
    const Vec3 positions[] = {
        {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.1f, -2.5f, 1e-7f}, {1e7f, 3.25f, -0.3f},
        {5, 5, 5}};
    for (const Vec3& p : positions) m.points.push_back(MeshPoint{Vec3(1, 1, 1), p});
    m.triangles.push_back(Tri(0, 1, 2, 0, 0, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}));
    m.triangles.push_back(Tri(0, 2, 3, 0, 0, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}));
    m.triangles.push_back(
        Tri(2, 3, 4, 1, 3, {0.1f, 0.7f, 0}, {1.0f / 3, 2.0f / 3, 0}, {1e-9f, 0.999999f, 0}));
    m.triangles.push_back(Tri(3, 4, 5, -1, 3, {0, 1, 0}, {1, 1, 0}, {0, 0, 0}));
    m.triangles.push_back(Tri(0, 4, 5, 1, 7, {-0.25f, 1.5f, 0}, {0.5f, 0.5f, 0}, {0.2f, 0.3f, 0}));
    return m;
}

// Points, then triangles field by field (not transparency, centre, normal).
inline void ExpectSameMesh(const CKestruneModel& a, const CKestruneModel& b) {
    ASSERT_EQ(a.points.size(), b.points.size());
    ASSERT_EQ(a.triangles.size(), b.triangles.size());
    for (size_t i = 0; i < a.points.size(); ++i) {
        EXPECT_EQ(a.points[i].position.x, b.points[i].position.x) << "point " << i;
        EXPECT_EQ(a.points[i].position.y, b.points[i].position.y) << "point " << i;
        EXPECT_EQ(a.points[i].position.z, b.points[i].position.z) << "point " << i;
    }
    for (size_t j = 0; j < a.triangles.size(); ++j) {
        const MeshTriangle &s = a.triangles[j], &t = b.triangles[j];
        EXPECT_EQ(s.texture, t.texture) << "triangle " << j;
        EXPECT_EQ(s.group, t.group) << "triangle " << j;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(s.point_index[k], t.point_index[k]) << "triangle " << j << " corner " << k;
            EXPECT_EQ(s.uv[k].x, t.uv[k].x) << "triangle " << j << " corner " << k;
            EXPECT_EQ(s.uv[k].y, t.uv[k].y) << "triangle " << j << " corner " << k;
        }
    }
}

}  // namespace formats_test
