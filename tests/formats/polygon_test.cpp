#include "formats/polygon.h"

#include <gtest/gtest.h>

#include "formats/formats.h"
#include "formats/formats_fixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using formats::PolygonShape;
using Triangles = std::vector<std::array<std::uint32_t, 3>>;

Vec3 Sub(const Vec3& a, const Vec3& b) { return Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
double Dot(const Vec3& a, const Vec3& b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }

// Twice the area vector of the polygon (Newell), as the reference for winding and area.
Vec3 AreaVector(const std::vector<Vec3>& p) {
    Vec3 s;
    for (size_t i = 0; i < p.size(); ++i) s = s.Plus(Cross(p[i], p[(i + 1) % p.size()]));
    return s;
}

// A five-pointed star of radius 1 and 0.4 around the origin, counter-clockwise in XY.
std::vector<Vec3> Star() {
    std::vector<Vec3> p;
    for (int i = 0; i < 10; ++i) {
        const double a = M_PI / 2 + i * M_PI / 5, r = i % 2 == 0 ? 1.0 : 0.4;
        p.emplace_back(float(r * std::cos(a)), float(r * std::sin(a)), 0.0f);
    }
    return p;
}

// A band wound three times round the origin, out along one edge and back along the other:
// `corners` corners, nearly every other one of them reflex somewhere along the winding.
std::vector<Vec3> Spiral(int corners) {
    std::vector<Vec3> p;
    const int half = corners / 2;
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < half; ++k) {
            const int i = side == 0 ? k : half - 1 - k;
            const double a = 6 * M_PI * i / (half - 1), r = 1 + 0.2 * a - 0.1 * side;
            p.emplace_back(float(r * std::cos(a)), float(r * std::sin(a)), 0.0f);
        }
    return p;
}

Triangles Fan(size_t n) {
    Triangles t;
    for (std::uint32_t k = 1; k + 1 < n; ++k) t.push_back({0, k, k + 1});
    return t;
}

struct Case {
    std::string name;
    std::vector<Vec3> corners;
    PolygonShape shape;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PolygonCases : public ::testing::TestWithParam<Case> {};

// A shaped split covers the polygon exactly once: n - 2 triangles, each turning the polygon's
// way, whose areas add up to the polygon's. A fan is exactly (0,1,2), (0,2,3), ...
TEST_P(PolygonCases, SplitsByShape) {
    const Case& c = GetParam();
    formats::Triangulator triangulator;
    Triangles out;
    EXPECT_EQ(triangulator.Run(c.corners, out), c.shape);
    if (c.shape != PolygonShape::kConcave) {
        EXPECT_EQ(out, Fan(c.corners.size()));
        return;
    }
    ASSERT_EQ(out.size(), c.corners.size() - 2);
    const Vec3 whole = AreaVector(c.corners);
    const double unit = std::sqrt(Dot(whole, whole));
    double sum = 0;
    for (const auto& t : out) {
        const Vec3 a = c.corners[t[0]], b = c.corners[t[1]], d = c.corners[t[2]];
        const double along = Dot(Cross(Sub(b, a), Sub(d, a)), whole) / unit;
        EXPECT_GT(along, 0) << "triangle " << t[0] << " " << t[1] << " " << t[2] << " is flipped";
        sum += along;
    }
    EXPECT_NEAR(sum, unit, 1e-5 * unit);
}

std::vector<Vec3> Flip(std::vector<Vec3> p) { return {p.rbegin(), p.rend()}; }

// An L panel standing in the XZ plane, starting at a convex corner the fan gets wrong.
std::vector<Vec3> LPanel() {
    return {{0, 0, 0}, {2, 0, 0}, {2, 0, 1}, {1, 0, 1}, {1, 0, 2}, {0, 0, 2}};
}

INSTANTIATE_TEST_SUITE_P(
    Polygons, PolygonCases,
    ::testing::Values(
        Case{"star", Star(), PolygonShape::kConcave},
        Case{"star_clockwise", Flip(Star()), PolygonShape::kConcave},
        Case{"spiral", Spiral(int(formats::kMaxShapedCorners)), PolygonShape::kConcave},
        Case{"l_panel_upright", LPanel(), PolygonShape::kConcave},
        Case{"l_panel_from_reflex_corner",
             {{1, 0, 1}, {1, 0, 2}, {0, 0, 2}, {0, 0, 0}, {2, 0, 0}, {2, 0, 1}},
             PolygonShape::kConcave},
        Case{"convex_hexagon",
             {{2, 0, 0}, {1, 1.7f, 0}, {-1, 1.7f, 0}, {-2, 0, 0}, {-1, -1.7f, 0}, {1, -1.7f, 0}},
             PolygonShape::kConvex},
        Case{"quad_with_straight_corner",
             {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}},
             PolygonShape::kConvex},
        Case{"slightly_bent_quad", {{0, 0, 0}, {1, 0, 0.01f}, {1, 1, 0}, {0, 1, 0.01f}},
             PolygonShape::kConvex},
        Case{"pentagram_going_round_twice",
             {{0, 1, 0}, {0.588f, -0.809f, 0}, {-0.951f, 0.309f, 0}, {0.951f, 0.309f, 0},
              {-0.588f, -0.809f, 0}},
             PolygonShape::kSelfIntersecting},
        Case{"bow_tie", {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 1, 0}},
             PolygonShape::kSelfIntersecting},
        Case{"all_on_a_line", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}},
             PolygonShape::kDegenerate},
        Case{"all_one_point", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
             PolygonShape::kDegenerate}),
    [](const auto& info) { return info.param.name; });

TEST(Polygon, ConcaveFacesBeyondTheLimitFan) {
    std::vector<Vec3> comb;  // a comb: teeth along x make every other corner reflex
    const int teeth = int(formats::kMaxShapedCorners) / 2;
    for (int i = 0; i < teeth; ++i) {
        comb.emplace_back(float(i), 0.0f, 0.0f);
        comb.emplace_back(float(i) + 0.5f, 1.0f, 0.0f);
    }
    comb.emplace_back(float(teeth), 0.0f, 0.0f);
    comb.emplace_back(float(teeth), -1.0f, 0.0f);
    comb.emplace_back(0.0f, -1.0f, 0.0f);
    formats::Triangulator triangulator;
    Triangles out;
    EXPECT_EQ(triangulator.Run(comb, out), PolygonShape::kTooLarge);
    EXPECT_EQ(out, Fan(comb.size()));
    comb.erase(comb.begin() + 4, comb.end() - 3);  // a few teeth: split by shape
    EXPECT_EQ(triangulator.Run(comb, out), PolygonShape::kConcave);
}

// Many faces of the largest shaped size come in whole (bench_formats times this file).
TEST(Polygon, ManyLargeSpiralFacesSplitByShape) {
    TempDir dir;
    const std::vector<Vec3> spiral = Spiral(int(formats::kMaxShapedCorners));
    std::string obj;
    for (const Vec3& v : spiral)
        obj += "v " + std::to_string(v.x) + " " + std::to_string(v.y) + " 0\n";
    std::string face = "f";
    for (size_t i = 1; i <= spiral.size(); ++i) face += " " + std::to_string(i);
    for (int f = 0; f < 200; ++f) obj += face + "\n";
    formats_test::WriteText(dir / "spiral.obj", obj);
    formats::ImportedModel in;
    std::string error;
    ASSERT_TRUE(formats::Read(dir / "spiral.obj", in, error)) << error;
    EXPECT_EQ(in.model.triangles.size(), 200 * (spiral.size() - 2));
    EXPECT_TRUE(in.warnings.empty()) << in.warnings[0];
}

// The OBJ reader splits its faces by shape, and names the first face it had to fan.
TEST(Polygon, ObjFacesSplitByShapeAndFannedFacesAreNamed) {
    TempDir dir;
    formats_test::WriteText(dir / "in.obj",
                            "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\nv 1 2 0\nv 0 2 0\n"
                            "f 1 2 3 4 5 6\n"      // an L: the first corner's fan overlaps
                            "f 1 3 2 6\n"          // crosses itself
                            "f 1 2 3 4 5 6\n"
                            "f 1 1 1 1\n");       // no area
    formats::ImportedModel in;
    std::string error;
    // Read as it stands, so the faces keep facing +z.
    ASSERT_TRUE(formats::Read(dir / "in.obj", in, error, formats::UpAxis::kZ)) << error;
    ASSERT_EQ(in.model.triangles.size(), 4u + 2 + 4 + 2);
    for (size_t t : {0, 1, 2, 3, 6, 7, 8, 9}) {
        const MeshTriangle& tri = in.model.triangles[t];
        const Vec3 a = in.model.points[size_t(tri.point_index[0])].position;
        const Vec3 b = in.model.points[size_t(tri.point_index[1])].position;
        const Vec3 c = in.model.points[size_t(tri.point_index[2])].position;
        EXPECT_GT(Cross(Sub(b, a), Sub(c, a)).z, 0) << "triangle " << t;
    }
    ASSERT_EQ(in.warnings.size(), 1u);
    EXPECT_EQ(in.warnings[0],
              "line 8: a face of 4 corners crosses itself, so it was split into triangles from "
              "its first corner (and 1 more face like it).");
}

}  // namespace
