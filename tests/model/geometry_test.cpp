/*
 * Checks how the model derives each triangle's center and normal from its corner points, and how
 * Rotate_Z and Rotate_X turn points about pivot. Centers are the float average of the corners,
 * normals the normalized cross product of the two edges from corner 0, zero for a triangle with no
 * area, and any corner index outside the points reads as the origin. The random tests hold the
 * one-pass methods Update_Centers_And_Normals and Rotate_Z_Then_X to the separate calls bit for
 * bit, not within a tolerance.
 */
#include <gtest/gtest.h>

#include <random>

#include "model/model.h"

namespace {

// The tolerance covers float rounding in normalizing and in the sine and cosine of a rotation.
void ExpectNear(const Vec3& v, float x, float y, float z, float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

TEST(GeometryTest, CentersAndNormals) {
    CKestruneModel m;
    m.Point_Add(Vec3(0, 0, 0), false);
    m.Point_Add(Vec3(3, 0, 0), false);
    m.Point_Add(Vec3(0, 3, 0), false);
    m.Point_Add(Vec3(2, 2, 2), false);
    m.Triangle_Add(0, 1, 2);  // counter-clockwise seen from +Z
    m.Triangle_Add(0, 2, 1);  // the same, turned over
    m.Triangle_Add(3, 3, 3);  // all corners equal
    m.Triangle_Add(0, 1, 1);  // two corners equal
    m.Update_Centers();
    m.Update_Normals();
    // The center of (0,0,0), (3,0,0), (0,3,0) is (1, 1, 0); reversing the winding flips the normal
    // to -Z.
    ExpectNear(m.triangles[0].center, 1, 1, 0);
    ExpectNear(m.triangles[0].normal, 0, 0, 1);
    ExpectNear(m.triangles[1].normal, 0, 0, -1);
    ExpectNear(m.triangles[2].center, 2, 2, 2);
    // A triangle with no area has a zero cross product, which normalizes to zero rather than to
    // NaN.
    ExpectNear(m.triangles[2].normal, 0, 0, 0);
    ExpectNear(m.triangles[3].normal, 0, 0, 0);
}

TEST(GeometryTest, CenterIsTheFloatSumDividedByThree) {
    CKestruneModel m;
    m.Point_Add(Vec3(0.1f, 1e8f, -7), false);
    m.Point_Add(Vec3(0.2f, 1, 11), false);
    m.Point_Add(Vec3(0.7f, -1e8f, 5), false);
    m.Triangle_Add(0, 1, 2);
    m.Update_Centers();
    // Built the same way as the code is expected to: the float sum divided by 3.0f, so EXPECT_EQ
    // can ask for the identical float.
    const float x = (0.1f + 0.2f + 0.7f) / 3.0f;
    EXPECT_EQ(m.triangles[0].center.x, x);
    EXPECT_EQ(m.triangles[0].center.y, 0.0f);  // 1e8 + 1 is 1e8 in float
    // (-7 + 11 + 5) / 3 is exactly 3.
    EXPECT_EQ(m.triangles[0].center.z, 3.0f);
}

TEST(GeometryTest, BadPointIndicesReadAsTheOrigin) {
    CKestruneModel m;
    m.Point_Add(Vec3(3, 0, 0), false);
    m.Point_Add(Vec3(0, 3, 0), false);
    // Indices -1 and 1000000 read as the origin, so triangle 0 is (0,0,0), (3,0,0), (0,3,0) with
    // center (1,1,0) and normal +Z, and triangle 1 has the same corners in another order and the
    // same center.
    m.Triangle_Add(-1, 0, 1);
    m.Triangle_Add(0, 1, 1000000);
    m.Rotate_Z(0);  // also recomputes centres and normals
    ExpectNear(m.triangles[0].center, 1, 1, 0);
    ExpectNear(m.triangles[0].normal, 0, 0, 1);
    ExpectNear(m.triangles[1].center, 1, 1, 0);
}

TEST(GeometryTest, RotationsTurnAboutThePivot) {
    struct Case {
        const char* what;
        bool aboutZ;
        float degrees;
        Vec3 pivot, from, to;
    };
    const Case cases[] = {
        {"Z +90", true, 90, {0, 0, 0}, {1, 0, 5}, {0, 1, 5}},
        {"Z -90", true, -90, {0, 0, 0}, {1, 0, 5}, {0, -1, 5}},
        {"Z 180 about (1,1)", true, 180, {1, 1, 7}, {3, 1, 2}, {-1, 1, 2}},
        {"Z 45", true, 45, {0, 0, 0}, {2, 0, 0}, {1.4142135f, 1.4142135f, 0}},
        {"X +90", false, 90, {0, 0, 0}, {7, 1, 0}, {7, 0, 1}},
        {"X 90 about (0,1,1)", false, 90, {5, 1, 1}, {-2, 2, 1}, {-2, 1, 2}},
        {"X 0", false, 0, {0, 0, 0}, {1, -2, 3}, {1, -2, 3}},
        {"Z 0", true, 0, {0, 0, 0}, {-4, 0.5f, 3}, {-4, 0.5f, 3}},
        {"pivot stays", true, 33, {2, 3, 4}, {2, 3, 9}, {2, 3, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CKestruneModel m;
        m.pivot = c.pivot;
        m.Point_Add(c.from, false);
        if (c.aboutZ) m.Rotate_Z(c.degrees);
        else m.Rotate_X(c.degrees);
        ExpectNear(m.points[0].position, c.to.x, c.to.y, c.to.z);
    }
}

TEST(GeometryTest, RotationUpdatesCentersAndNormals) {
    CKestruneModel m;
    m.Point_Add(Vec3(0, 0, 0), false);
    m.Point_Add(Vec3(3, 0, 0), false);
    m.Point_Add(Vec3(0, 3, 0), false);
    m.Triangle_Add(0, 1, 2);
    m.Rotate_X(90);  // the XY triangle stands up in XZ; +Z turns to -Y
    ExpectNear(m.triangles[0].center, 1, 0, 1);
    ExpectNear(m.triangles[0].normal, 0, -1, 0);
    // About Z the center (1,0,1) goes to (0,1,1) and the normal (0,-1,0) to (1,0,0), so the
    // rotation must recompute both from the turned points.
    m.Rotate_Z(90);
    ExpectNear(m.triangles[0].center, 0, 1, 1);
    ExpectNear(m.triangles[0].normal, 1, 0, 0);
}

TEST(GeometryTest, OnePassGivesTheSameCentersAndNormals) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-50, 50);
    std::uniform_int_distribution<int> point(-2, 101);  // a few indices outside the points
    CKestruneModel m;
    for (int i = 0; i < 100; ++i) m.Point_Add(Vec3(coordinate(random), coordinate(random), coordinate(random)), false);
    for (int j = 0; j < 400; ++j) m.Triangle_Add(point(random), point(random), point(random));
    CKestruneModel separate;
    // The reference model gets the same points and triangles, out-of-range indices included.
    separate.Copy_From(m);
    separate.Update_Centers();
    separate.Update_Normals();
    m.Update_Centers_And_Normals();
    for (size_t j = 0; j < m.triangles.size(); ++j) {
        EXPECT_TRUE(m.triangles[j].center.Equals(separate.triangles[j].center)) << j;
        EXPECT_TRUE(m.triangles[j].normal.Equals(separate.triangles[j].normal)) << j;
        // An independent reference: edges corner1 - corner0 and corner2 - corner0, crossed and
        // normalized, so the one-pass normal is held to that formula too.
        Vec3 reference = Cross(m.Triangle_Get_Corner(j, 1).Plus(m.Triangle_Get_Corner(j, 0).Times(-1)),
                               m.Triangle_Get_Corner(j, 2).Plus(m.Triangle_Get_Corner(j, 0).Times(-1)));
        reference.Normalize();
        EXPECT_TRUE(m.triangles[j].normal.Equals(reference)) << j;
    }
}

// The turned copy of every frame: both turns in one pass must give exactly the two passes' bits.
TEST(GeometryTest, BothTurnsInOnePassGiveTheSameBitsAsOneAfterTheOther) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-50, 50);
    std::uniform_int_distribution<int> point(-2, 101);  // a few indices outside the points
    CKestruneModel m;
    for (int i = 0; i < 100; ++i)
        m.Point_Add(Vec3(coordinate(random), coordinate(random), coordinate(random)), false);
    for (int j = 0; j < 300; ++j) m.Triangle_Add(point(random), point(random), point(random));
    // A pivot away from the origin, so subtracting it and adding it back is part of what must
    // match.
    m.pivot = Vec3(1.5f, -2.25f, 0.75f);
    for (auto [z, x] :
         {std::pair{0.0f, 0.0f}, {30.0f, -20.0f}, {359.5f, 90.0f}, {-725.0f, 1e-3f}}) {
        CKestruneModel apart, together;
        apart.Copy_From(m);
        apart.Rotate_Z(z);
        apart.Rotate_X(x);
        together.Copy_From(m);
        together.Rotate_Z_Then_X(z, x);
        for (size_t i = 0; i < m.points.size(); ++i)
            EXPECT_TRUE(together.points[i].position.Equals(apart.points[i].position))
                << z << " " << x << " point " << i;
        for (size_t j = 0; j < m.triangles.size(); ++j) {
            EXPECT_TRUE(together.triangles[j].center.Equals(apart.triangles[j].center))
                << z << " " << x << " triangle " << j;
            EXPECT_TRUE(together.triangles[j].normal.Equals(apart.triangles[j].normal))
                << z << " " << x << " triangle " << j;
        }
    }
}

TEST(GeometryTest, ZeroRotationKeepsRandomPointsInPlace) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-100, 100);
    CKestruneModel m;
    for (int i = 0; i < 200; ++i) m.Point_Add(Vec3(coordinate(random), coordinate(random), coordinate(random)), false);
    CKestruneModel turned;
    turned.Copy_From(m);
    // Only near equality is asked: even a zero turn goes through the rotation arithmetic and may
    // round.
    turned.Rotate_Z(0);
    turned.Rotate_X(0);
    for (size_t i = 0; i < m.points.size(); ++i) {
        const Vec3& a = m.points[i].position;
        const Vec3& b = turned.points[i].position;
        EXPECT_NEAR(a.x, b.x, 1e-3f);
        EXPECT_NEAR(a.y, b.y, 1e-3f);
        EXPECT_NEAR(a.z, b.z, 1e-3f);
    }
}

}  // namespace
