// Imports join points at the same position, so a mesh another tool split at its seams comes in
// whole; asked to, they keep the split.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <utility>

#include "formats/formats.h"
#include "formats/formats_fixture.h"
#include "formats/read_options.h"
#include "formats/weld.h"

namespace formats_test {
namespace {

using nlohmann::json;

// Encodes three bytes at a time into four characters, padding with '=' when the last group holds
// one or two bytes; for example, one leftover byte gives two characters and "==". It is used to
// embed the glTF buffer as a data URI.
std::string Base64(const std::string& bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Builds a 24-bit group with the first byte highest; missing bytes stay zero.
        unsigned v = (unsigned char)bytes[i] << 16;
        if (i + 1 < bytes.size()) v |= (unsigned char)bytes[i + 1] << 8;
        if (i + 2 < bytes.size()) v |= (unsigned char)bytes[i + 2];
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? table[v & 63] : '=';
    }
    return out;
}

// A unit cube as glTF exporters write it: four vertices of its own for each face, so that every
// face has its own uvs; 24 vertices, 12 triangles, facing out.
std::string SplitCubeGltf() {
    // Six quads, one per cube face, each listed as four corners in order.
    const int faces[6][4][3] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}};
    std::string positions, uvs, indices;
    // Appends the raw in-memory bytes of the value.
    auto put = [](std::string& s, auto v) { s.append(reinterpret_cast<const char*>(&v), sizeof v); };
    for (int f = 0; f < 6; ++f) {
        for (int k = 0; k < 4; ++k) {
            for (int c = 0; c < 3; ++c) put(positions, float(faces[f][k][c]));
            // u is 1 at corners 1 and 2; v is 0 or 0.5 plus 0.1 times the face index, so every
            // face has its own uv range (face 2, corner 3 gives 0.7).
            put(uvs, float(k == 1 || k == 2));
            put(uvs, float(k >= 2) * 0.5f + 0.1f * f);
        }
        // Two triangles per face, (0, 1, 2) and (0, 2, 3), so both start at corner 0, whose v is
        // 0.1 * f; this is why triangle t is expected below at 1 - 0.1 * (t / 2).
        for (int k : {0, 1, 2, 0, 2, 3}) put(indices, uint16_t(4 * f + k));
    }
    // 288 bytes of positions (24 × 12), then 192 of uvs (24 × 8), then 72 of indices (36 × 2); the
    // buffer views below use these offsets.
    const std::string bin = positions + uvs + indices;
    const json doc = {
        {"asset", {{"version", "2.0"}}},
        {"scene", 0},
        {"scenes", {{{"nodes", {0}}}}},
        {"nodes", {{{"mesh", 0}}}},
        {"meshes",
         {{{"primitives", {{{"attributes", {{"POSITION", 0}, {"TEXCOORD_0", 1}}}, {"indices", 2}}}}}}},
        {"buffers",
         {{{"byteLength", bin.size()},
           {"uri", "data:application/octet-stream;base64," + Base64(bin)}}}},
        {"bufferViews",
         {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", positions.size()}},
          {{"buffer", 0}, {"byteOffset", positions.size()}, {"byteLength", uvs.size()}},
          {{"buffer", 0},
           {"byteOffset", positions.size() + uvs.size()},
           {"byteLength", indices.size()}}}},
        {"accessors",
         {{{"bufferView", 0}, {"componentType", 5126}, {"count", 24}, {"type", "VEC3"},
           {"min", {0, 0, 0}}, {"max", {1, 1, 1}}},
          {{"bufferView", 1}, {"componentType", 5126}, {"count", 24}, {"type", "VEC2"}},
          {{"bufferView", 2}, {"componentType", 5123}, {"count", 36}, {"type", "SCALAR"}}}},
    };
    return doc.dump();
}

// Signed volume about `origin`: the same about every origin only for a closed mesh.
double VolumeAbout(const CKestruneModel& m, Vec3 origin) {
    // Adds up c0 · (c1 × c2) / 6 over corners taken relative to origin; for a closed mesh the
    // origin terms cancel.
    double v = 0;
    for (int t = 0; t < m.Triangle_Get_Count(); ++t) {
        Vec3 c[3];
        for (int k = 0; k < 3; ++k) {
            const Vec3 p = m.Triangle_Get_Corner(t, k);
            c[k] = Vec3(p.x - origin.x, p.y - origin.y, p.z - origin.z);
        }
        const Vec3 n = Cross(c[1], c[2]);
        v += (double(c[0].x) * n.x + double(c[0].y) * n.y + double(c[0].z) * n.z) / 6;
    }
    return v;
}

// Every edge used once in each direction.
bool Closed(const CKestruneModel& m) {
    // Counts each directed edge, from a corner to the next corner of the same triangle.
    std::map<std::pair<int, int>, int> edges;
    for (const MeshTriangle& t : m.triangles)
        for (int k = 0; k < 3; ++k) ++edges[{t.point_index[k], t.point_index[(k + 1) % 3]}];
    for (const auto& [edge, count] : edges) {
        auto back = edges.find({edge.second, edge.first});
        // An edge with no matching reverse, or used more than once in either direction, leaves the
        // mesh open.
        if (count != 1 || back == edges.end() || back->second != 1) return false;
    }
    return true;
}

TEST(Weld, ASplitCubeComesInWholeAndStaysClosedWhenAPointMoves) {
    TempDir dir;
    WriteText(dir / "cube.gltf", SplitCubeGltf());
    for (const bool weld : {true, false}) {
        SCOPED_TRACE(weld ? "welded" : "kept split");
        formats::ImportedModel in;
        std::string error;
        // The second argument turns welding on or off.
        ASSERT_TRUE(formats::Read(dir / "cube.gltf", in, error,
                                  formats::ReadOptions(formats::UpAxis::kDefault, weld)))
            << error;
        CKestruneModel& m = in.model;
        // Welded, the 24 face vertices fold into the cube's 8 corners.
        EXPECT_EQ(m.Point_Get_Count(), weld ? 8 : 24);
        ASSERT_EQ(m.Triangle_Get_Count(), 12);
        // Kept split, neighbouring faces use different point indices along their shared edges, so
        // no edge has a reverse.
        EXPECT_EQ(Closed(m), weld);
        // Every face keeps its own uvs on the points it now shares (glTF's v runs down).
        for (int t = 0; t < 12; ++t)
            EXPECT_NEAR(m.triangles[size_t(t)].uv[0].y, 1 - 0.1f * float(t / 2), 1e-6) << t;

        // Welded, point 0 is a corner shared by three faces, so all of them move with it; split,
        // only one face's copy moves.
        m.points[0].position = Vec3(-0.5f, -0.5f, -0.5f);
        m.Update_Centers_And_Normals();
        const double here = VolumeAbout(m, Vec3(0, 0, 0)), there = VolumeAbout(m, Vec3(7, -3, 5));
        if (weld) {
            // Pulling a corner outward adds volume to the unit cube.
            EXPECT_GT(here, 1.0);
            EXPECT_NEAR(here, there, 1e-4);
        } else {
            EXPECT_GT(std::abs(here - there), 0.1) << "a moved split corner opens a crack";
        }
    }
}

TEST(Weld, JoinsOnlyTheSameBitsAndKeepsTheOrder) {
    CKestruneModel m;
    // Points 0 and 2 are identical, and so are 1 and 5; points 3 and 4 differ from their
    // look-alikes in their bits.
    const Vec3 positions[] = {{1, 2, 3}, {0.0f, 0, 0}, {1, 2, 3}, {-0.0f, 0, 0},
                              {1, 2, 3.0000002f}, {0.0f, 0, 0}};
    for (const Vec3& p : positions) m.points.push_back(MeshPoint{Vec3(1, 1, 1), p});
    m.triangles.push_back(Tri(0, 1, 2, -1, 0, {}, {}, {}));
    m.triangles.push_back(Tri(3, 4, 5, -1, 0, {}, {}, {}));
    // Returns the number of points removed: 6 become 4, with the first occurrence kept where it
    // stood.
    EXPECT_EQ(formats::WeldIdenticalPoints(m), 2u);
    ASSERT_EQ(m.Point_Get_Count(), 4);
    // -0 is another bit pattern, and so is the next float up: both stay.
    EXPECT_TRUE(m.points[0].position == Vec3(1, 2, 3));
    EXPECT_TRUE(m.points[2].position == Vec3(-0.0f, 0, 0));
    // After welding, old points 3, 4 and 5 map to 2, 3 and 1, and old point 2 maps to 0.
    const int expected[2][3] = {{0, 1, 0}, {2, 3, 1}};
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(m.triangles[size_t(t)].point_index[k], expected[t][k]);
    // A second pass finds nothing left to join.
    EXPECT_EQ(formats::WeldIdenticalPoints(m), 0u);
}

}  // namespace
}  // namespace formats_test
