/*
 * Tests the value type Vec3 and the mesh's bookkeeping: MeshTriangle equality and CKestruneModel's
 * adding, removing, resizing, copying and corner lookup. Several float results use EXPECT_EQ
 * because the code rounds at fixed points, such as the squared sum before the root. Strip builds a
 * six-point model whose triangle indices the removal tests follow as points and triangles shift.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/model.h"
#include "model/vec3.h"

namespace {

// EXPECT_FLOAT_EQ allows a few units in the last place, for results such as the normalized 0.6 and
// 0.8.
void ExpectVec(const Vec3& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

TEST(Vec3Test, Arithmetic) {
    Vec3 v;
    ExpectVec(v, 0, 0, 0);
    v.Set(1, -2, 3);
    ExpectVec(v.Plus(Vec3(0.5f, 0.5f, -3)), 1.5f, -1.5f, 0);
    ExpectVec(v.Times(-2), -2, 4, -6);
    ExpectVec(v.Divided_By(2), 0.5f, -1, 1.5f);
    // Dividing by zero gives the zero vector rather than infinities.
    ExpectVec(v.Divided_By(0), 0, 0, 0);
    ExpectVec(Cross(Vec3(1, 0, 0), Vec3(0, 1, 0)), 0, 0, 1);
    ExpectVec(Cross(Vec3(0, 1, 0), Vec3(1, 0, 0)), 0, 0, -1);
    EXPECT_FLOAT_EQ(Vec3(3, 4, 12).Length(), 13);
    EXPECT_FLOAT_EQ(Distance(Vec3(1, 1, 1), Vec3(4, 5, 1)), 5);
}

TEST(Vec3Test, EqualsIsExact) {
    EXPECT_TRUE(Vec3(1, 2, 3).Equals(Vec3(1, 2, 3)));
    EXPECT_FALSE(Vec3(1, 2, 3).Equals(Vec3(1, 2, std::nextafter(3.0f, 4.0f))));
    // Zero and negative zero are equal here, as they are under float ==.
    EXPECT_TRUE(Vec3(0.0f, 0, 0).Equals(Vec3(-0.0f, 0, 0)));
}

TEST(Vec3Test, LengthRoundsTheSumToFloatBeforeTheRoot) {
    // Summed in double this length would be 7.3443346.
    EXPECT_EQ(Vec3(-6.27479553f, -2.24178505f, -3.08878517f).Length(), 7.34433508f);
}

TEST(Vec3Test, Normalize) {
    Vec3 v(0, 3, 4);
    v.Normalize();
    ExpectVec(v, 0, 0.6f, 0.8f);
    Vec3 zero;
    zero.Normalize();
    ExpectVec(zero, 0, 0, 0);
}

TEST(Vec3Test, PlanarAngleQuadrants) {
    struct Case {
        Vec3 a, b;
        float degrees;
    };
    // Degrees in [0, 360), from a to b in the XY plane with z ignored; points with the same x and
    // y give 90 whatever their z, and (1, 1.732...) away gives 60.
    const Case cases[] = {
        {{0, 0, 0}, {1, 1, 0}, 45},   {{0, 0, 0}, {-1, 1, 0}, 135}, {{0, 0, 0}, {-1, -1, 0}, 225},
        {{0, 0, 0}, {1, -1, 0}, 315}, {{0, 0, 0}, {0, -1, 0}, 270}, {{0, 0, 0}, {-2, 0, 0}, 180},
        {{0, 0, 0}, {2, 0, 0}, 0},    {{0, 0, 0}, {0, 1, 0}, 90},   {{3, 3, 9}, {3, 3, -9}, 90},
        {{1, 1, 0}, {2, 1 + 1.7320508f, 0}, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.b.x << ", " << c.b.y << ")");
        EXPECT_NEAR(Planar_Angle(c.a, c.b), c.degrees, 1e-4);
    }
}

TEST(Vec3Test, PlanarAngleUsesTheSinglePrecisionDegreeFactor) {
    // With the exact 180/pi this would be 36.8698959.
    EXPECT_EQ(Planar_Angle(Vec3(), Vec3(4, 3, 0)), 36.8698997f);
    // The same angle from a point away from the origin: the difference is again (4, 3).
    EXPECT_EQ(Planar_Angle(Vec3(1, 1, 0), Vec3(5, 4, 0)), 36.8698997f);
}

TEST(MeshTriangleTest, EqualsComparesKeyFieldsOnly) {
    MeshTriangle a;
    a.texture = 2;
    a.group = 1;
    a.point_index[0] = 0;
    a.point_index[1] = 1;
    a.point_index[2] = 2;
    a.uv[1] = Vec3(1, 1, 0);

    MeshTriangle b = a;
    b.transparency = 0.5f;
    b.center = Vec3(9, 9, 9);
    b.normal = Vec3(0, 0, 1);
    // transparency, center and normal differ but take no part in Equals.
    EXPECT_TRUE(a.Equals(b));

    struct Change {
        const char* what;
        void (*apply)(MeshTriangle&);
    };
    const Change changes[] = {
        {"texture", [](MeshTriangle& t) { t.texture = 3; }},
        {"group", [](MeshTriangle& t) { t.group = 0; }},
        {"corner order", [](MeshTriangle& t) { std::swap(t.point_index[0], t.point_index[1]); }},
        {"uv z", [](MeshTriangle& t) { t.uv[2].z = 1; }},
        {"uv u", [](MeshTriangle& t) { t.uv[0].x = 0.25f; }},
    };
    // Each change to texture, group, corner order or a uv component, z included, must make the
    // triangles unequal.
    for (const Change& c : changes) {
        MeshTriangle d = a;
        c.apply(d);
        EXPECT_FALSE(a.Equals(d)) << c.what;
    }
}

// Point 1 is used by three triangles and point 0 by one, which the removal test relies on.
CKestruneModel Strip() {
    // Points 0..5 along x; triangles (0,1,2) (1,2,3) (3,4,5) (1,4,5).
    CKestruneModel m;
    for (int i = 0; i < 6; ++i) m.Point_Add(Vec3(static_cast<float>(i), 0, 0), false);
    m.Triangle_Add(0, 1, 2);
    m.Triangle_Add(1, 2, 3);
    m.Triangle_Add(3, 4, 5);
    m.Triangle_Add(1, 4, 5);
    return m;
}

TEST(ModelTest, PointAddReuseFindsExactPosition) {
    CKestruneModel m;
    // With reuse true an exactly equal position returns the existing index; with false a duplicate
    // is appended; new points are white.
    EXPECT_EQ(m.Point_Add(Vec3(1, 2, 3), true), 0);
    EXPECT_EQ(m.Point_Add(Vec3(4, 5, 6), true), 1);
    EXPECT_EQ(m.Point_Add(Vec3(1, 2, 3), true), 0);
    EXPECT_EQ(m.Point_Get_Count(), 2);
    EXPECT_EQ(m.Point_Add(Vec3(1, 2, 3), false), 2);
    EXPECT_EQ(m.Point_Get_Count(), 3);
    ExpectVec(m.points[2].color, 1, 1, 1);
}

TEST(ModelTest, TriangleAddSetsDefaults) {
    CKestruneModel m;
    EXPECT_EQ(m.Triangle_Add(7, 8, 9), 0);  // indices are taken as given
    EXPECT_EQ(m.Triangle_Add(0, 0, 0), 1);
    const MeshTriangle& t = m.triangles[0];
    EXPECT_EQ(t.point_index[0], 7);
    EXPECT_EQ(t.point_index[2], 9);
    // Default uvs put corner 0 at (0,1), corner 1 at (1,1) and corner 2 at (0,0).
    ExpectVec(t.uv[0], 0, 1, 0);
    ExpectVec(t.uv[1], 1, 1, 0);
    ExpectVec(t.uv[2], 0, 0, 0);
    EXPECT_EQ(t.group, 0);
    EXPECT_EQ(t.texture, -1);
    EXPECT_EQ(t.transparency, 0.0f);
}

TEST(ModelTest, RemovalsOutsideTheArraysChangeNothing) {
    CKestruneModel empty;
    // An index outside the array, on an empty model too, returns -1 and changes nothing; success
    // returns 0.
    EXPECT_EQ(empty.Triangle_Remove(0), -1);
    EXPECT_EQ(empty.Point_Remove(0), -1);

    CKestruneModel m = Strip();
    for (int bad : {-1, 4, 1000, std::numeric_limits<int>::min()}) EXPECT_EQ(m.Triangle_Remove(bad), -1);
    for (int bad : {-1, 6, std::numeric_limits<int>::max()}) EXPECT_EQ(m.Point_Remove(bad), -1);
    EXPECT_EQ(m.Point_Get_Count(), 6);
    EXPECT_EQ(m.Triangle_Get_Count(), 4);
}

TEST(ModelTest, TriangleRemoveKeepsOrderAndAllMembers) {
    CKestruneModel m = Strip();
    m.triangles[2].transparency = 0.25f;
    m.triangles[2].group = 4;
    // Later triangles move down one place with every member, so old triangle 2, (3,4,5), is now at
    // index 1.
    EXPECT_EQ(m.Triangle_Remove(1), 0);
    ASSERT_EQ(m.Triangle_Get_Count(), 3);
    EXPECT_EQ(m.triangles[1].point_index[0], 3);
    EXPECT_EQ(m.triangles[1].transparency, 0.25f);
    EXPECT_EQ(m.triangles[1].group, 4);
}

TEST(ModelTest, PointRemoveDropsUsersAndRenumbers) {
    CKestruneModel m = Strip();
    m.triangles[2].transparency = 0.5f;
    EXPECT_EQ(m.Point_Remove(1), 0);  // used by triangles 0, 1 and 3
    EXPECT_EQ(m.Point_Get_Count(), 5);
    // Triangles 0, 1 and 3 use point 1 and go; (3,4,5) stays with every index above 1 lowered by
    // one to (2,3,4), and old point 2 is now point 1.
    ASSERT_EQ(m.Triangle_Get_Count(), 1);
    const MeshTriangle& t = m.triangles[0];  // was (3, 4, 5)
    EXPECT_EQ(t.point_index[0], 2);
    EXPECT_EQ(t.point_index[1], 3);
    EXPECT_EQ(t.point_index[2], 4);
    EXPECT_EQ(t.transparency, 0.5f);
    ExpectVec(m.points[1].position, 2, 0, 0);

    // Removing a point nobody uses only shifts the higher indices.
    CKestruneModel n = Strip();
    n.Point_Add(Vec3(9, 9, 9), false);
    // Of the five triangles only (0,1,2) uses point 0 and goes; (6,5,4) becomes (5,4,3) at index
    // 3, and (1,2,3) moves to index 0 as (0,1,2).
    n.Triangle_Add(6, 5, 4);
    EXPECT_EQ(n.Point_Remove(0), 0);
    EXPECT_EQ(n.Triangle_Get_Count(), 4);
    EXPECT_EQ(n.triangles[3].point_index[0], 5);
    EXPECT_EQ(n.triangles[0].point_index[0], 0);  // was (1, 2, 3)
}

TEST(ModelTest, SetCountResizesKeepingLeadingElements) {
    CKestruneModel m = Strip();
    // Growing adds points with zero position and zero color, unlike Point_Add's white; shrinking
    // keeps the leading points.
    m.Point_Set_Count(8);
    ASSERT_EQ(m.Point_Get_Count(), 8);
    ExpectVec(m.points[5].position, 5, 0, 0);
    ExpectVec(m.points[7].position, 0, 0, 0);
    ExpectVec(m.points[7].color, 0, 0, 0);
    m.Point_Set_Count(2);
    EXPECT_EQ(m.Point_Get_Count(), 2);
    ExpectVec(m.points[1].position, 1, 0, 0);

    m.triangles[1].transparency = 0.75f;
    m.Triangle_Set_Count(2);
    m.Triangle_Set_Count(5);
    EXPECT_EQ(m.triangles[1].transparency, 0.75f);
    EXPECT_EQ(m.triangles[4].transparency, 0.0f);

    // A count of zero or below empties the array and releases its storage, as the capacity of 0
    // shows.
    m.Point_Set_Count(0);
    m.Triangle_Set_Count(-5);
    EXPECT_EQ(m.Point_Get_Count(), 0);
    EXPECT_EQ(m.Triangle_Get_Count(), 0);
    EXPECT_EQ(m.points.capacity(), 0u);
    EXPECT_EQ(m.triangles.capacity(), 0u);
}

TEST(ModelTest, CopyFromIsDeepAndSelfCopySafe) {
    CKestruneModel a = Strip();
    a.pivot = Vec3(1, 2, 3);
    a.triangles[0].transparency = 0.5f;
    a.triangles[0].normal = Vec3(0, 0, 1);
    CKestruneModel b;
    b.Point_Add(Vec3(9, 9, 9), false);
    b.Copy_From(a);
    ASSERT_EQ(b.Point_Get_Count(), 6);
    ASSERT_EQ(b.Triangle_Get_Count(), 4);
    ExpectVec(b.pivot, 1, 2, 3);
    EXPECT_EQ(b.triangles[0].transparency, 0.5f);
    ExpectVec(b.triangles[0].normal, 0, 0, 1);
    // Changing the copy leaves the source alone, so no points are shared.
    b.points[0].position.x = 42;
    EXPECT_EQ(a.points[0].position.x, 0);

    // Copying a model onto itself leaves it as it was.
    a.Copy_From(a);
    EXPECT_EQ(a.Point_Get_Count(), 6);
}

TEST(ModelTest, CornerOutsideTheArraysIsTheOrigin) {
    CKestruneModel m = Strip();
    m.Triangle_Add(0, 99, -3);
    // Triangle 1 is (1,2,3), so its corner 2 is point 3 at (3,0,0).
    ExpectVec(m.Triangle_Get_Corner(1, 2), 3, 0, 0);
    struct Case {
        int t, k;
    };
    // Triangle 4's indices 99 and -3 lie outside the points, triangles -1 and 5 outside the
    // triangles, corners 3 and -1 outside 0 to 2; each reads as the origin.
    const Case cases[] = {{4, 1}, {4, 2}, {-1, 0}, {5, 0}, {0, 3}, {0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "t=" << c.t << " k=" << c.k);
        ExpectVec(m.Triangle_Get_Corner(c.t, c.k), 0, 0, 0);
    }
}

}  // namespace
