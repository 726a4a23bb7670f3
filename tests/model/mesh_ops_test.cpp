/*
 * Exercises the mesh editing operations on CKestruneModel: welding selected points or welding by
 * distance, mirroring, duplicating, extruding, subdividing, making a triangle, flipping or
 * aligning normals, and deleting loose points. Each test builds a small model, runs one operation
 * on a fresh copy and checks counts, exact positions, corner order, uvs and textures. The model is
 * either a Cube or SplitCube fixture, or a square or fan built in the test. Mesh_Is_Closed and
 * Mesh_Signed_Volume serve as global checks: a cube that stays closed with volume +1 still has
 * every face pointing outward. Most operations return a MeshChange, whose count and pointFrom and
 * triangleFrom maps tie each result back to the indices before the change.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numeric>
#include <vector>

#include "model/mesh_ops.h"
#include "support/mesh_fixtures.h"

namespace {

using namespace mesh_fixtures;

// Lists every index from 0 to n - 1, the usual way to select all points or triangles; n = 0 gives
// an empty list.
std::vector<int> All(int n) {
    std::vector<int> v(static_cast<size_t>(n));
    std::iota(v.begin(), v.end(), 0);
    return v;
}

// Compares each component exactly, so it suits only results that need no rounding, such as centres
// of small integer coordinates or copied uvs.
void ExpectVec(const Vec3& v, float x, float y, float z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

// Checks the three point indices in stored order, which also pins the winding: (0 1 2) and (0 2 1)
// are different answers here.
void ExpectCorners(const MeshTriangle& t, int a, int b, int c) {
    EXPECT_EQ(t.point_index[0], a);
    EXPECT_EQ(t.point_index[1], b);
    EXPECT_EQ(t.point_index[2], c);
}

// Half the length of the cross product of two edges. The cross product is taken in float and only
// its squared components are summed in double. The tests only ask whether the area is above zero,
// to catch degenerate pieces.
double Area(const CKestruneModel& m, const MeshTriangle& t) {
    const Vec3 a = m.points[static_cast<size_t>(t.point_index[0])].position;
    const Vec3 b = m.points[static_cast<size_t>(t.point_index[1])].position;
    const Vec3 c = m.points[static_cast<size_t>(t.point_index[2])].position;
    const Vec3 n = Cross(Vec3(b.x - a.x, b.y - a.y, b.z - a.z), Vec3(c.x - a.x, c.y - a.y, c.z - a.z));
    return 0.5 * std::sqrt(static_cast<double>(n.x) * n.x + static_cast<double>(n.y) * n.y + static_cast<double>(n.z) * n.z);
}

// SplitCube is open yet still has volume 1, because signed volume depends only on where the
// triangles are, not on whether they share points; the weld-by-distance test relies on both facts.
TEST(MeshOpsTest, CubeFixturesAreClosedAndFaceOutward) {
    EXPECT_TRUE(Mesh_Is_Closed(Cube()));
    EXPECT_DOUBLE_EQ(Mesh_Signed_Volume(Cube()), 1.0);
    EXPECT_FALSE(Mesh_Is_Closed(SplitCube()));
    EXPECT_DOUBLE_EQ(Mesh_Signed_Volume(SplitCube()), 1.0);
}

// Mesh_Weld_Points keeps the lowest listed index, moves it to the centre of the listed points,
// removes the others and drops any triangle left with a repeated corner. Point 3 sits at z = 4, so
// centres that involve it leave the plane.
TEST(MeshOpsTest, WeldSelectedMergesIntoTheLowestAtTheCentre) {
    // Two triangles on a square: (0 1 2) and (0 2 3).
    auto square = [] {
        CKestruneModel m;
        for (const Vec3& p : {Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(2, 2, 0), Vec3(0, 2, 4)}) m.Point_Add(p, false);
        m.Triangle_Add(0, 1, 2);
        m.Triangle_Add(0, 2, 3);
        m.triangles[1].uv[2] = Vec3(0.25f, 0.5f, 0);
        return m;
    };
    // One selection and what it must leave: points merged away, points and triangles remaining,
    // and the kept point's final position.
    struct Case {
        const char* what;
        std::vector<int> points;
        int merged, points_left, triangles_left;
        Vec3 at;  // where the kept point ends
    };
    // Worked: {1, 2} puts point 1 at the centre of (2,0,0) and (2,2,0), which is (2,1,0), and
    // triangle (0 1 2) loses a corner. {0, 2} is the diagonal both triangles share, so neither
    // survives. The repeated 3 and the strays 99 and -1 count for nothing, leaving the same weld
    // as {1, 3}.
    const Case cases[] = {
        {"an edge of one triangle", {1, 2}, 1, 3, 1, {2, 1, 0}},
        {"the shared diagonal", {0, 2}, 1, 3, 0, {1, 1, 0}},
        {"far corners, nothing collapses", {1, 3}, 1, 3, 2, {1, 1, 2}},
        {"repeats and strays ignored", {3, 1, 3, 99, -1}, 1, 3, 2, {1, 1, 2}},
        {"one point is nothing", {2}, 0, 4, 2, {2, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CKestruneModel m = square();
        const MeshChange change = Mesh_Weld_Points(m, c.points);
        EXPECT_EQ(change.count, c.merged);
        EXPECT_EQ(m.Point_Get_Count(), c.points_left);
        EXPECT_EQ(m.Triangle_Get_Count(), c.triangles_left);
        // The kept point is the lower of the first two listed, which holds for every case above;
        // with a single point nothing moves and that point is checked in place.
        const int kept = c.points.size() > 1 ? std::min(c.points[0], c.points[1]) : c.points[0];
        ExpectVec(m.points[static_cast<size_t>(kept)].position, c.at.x, c.at.y, c.at.z);
        // pointFrom and triangleFrom have one entry per remaining point and triangle, each naming
        // its index before the weld.
        ASSERT_EQ(change.pointFrom.size(), m.points.size());
        ASSERT_EQ(change.triangleFrom.size(), m.triangles.size());
    }
    // Welding 1 and 3 renumbers: the second triangle now ends on point 1 and keeps its uv there.
    CKestruneModel m = square();
    const MeshChange change = Mesh_Weld_Points(m, {1, 3});
    ExpectCorners(m.triangles[0], 0, 1, 2);
    // Point 3 merged into 1 and was removed, so the corner that named 3 now names 1, with the uv
    // set on that corner carried along.
    ExpectCorners(m.triangles[1], 0, 2, 1);
    ExpectVec(m.triangles[1].uv[2], 0.25f, 0.5f, 0);
    // Points 0, 1 and 2 keep their indices; nothing came after the removed point 3.
    EXPECT_EQ(change.pointFrom, (std::vector<int32_t>{0, 1, 2}));
}

// SplitCube has 24 points, four per face. Welding all within 0.0001 leaves the 8 corners (16
// merged), and the 12 triangles now share edges, so the mesh closes.
TEST(MeshOpsTest, WeldByDistanceClosesASplitCube) {
    CKestruneModel m = SplitCube();
    // Within the default distance, not exactly on the corner.
    m.points[10].position.z += 0.00004f;  // the third copy of corner 5
    const MeshChange change = Mesh_Weld_By_Distance(m, All(m.Point_Get_Count()), 0.0001f);
    EXPECT_EQ(change.count, 16);
    EXPECT_EQ(m.Point_Get_Count(), 8);
    EXPECT_EQ(m.Triangle_Get_Count(), 12);
    EXPECT_TRUE(Mesh_Is_Closed(m));
    EXPECT_NEAR(Mesh_Signed_Volume(m), 1.0, 1e-9);
    // Textures and uvs stay with their corners.
    for (size_t t = 0; t < 12; ++t) {
        // AddQuad gives a face's two triangles the face number as texture, so triangle t carries t
        // / 2; welding points must leave textures and uvs alone.
        EXPECT_EQ(m.triangles[t].texture, static_cast<int>(t / 2));
        ExpectVec(m.triangles[t].uv[0], 0, 0, 0);
    }
    // Nothing within reach: nothing changes.
    const MeshChange again = Mesh_Weld_By_Distance(m, All(8), 0.0001f);
    EXPECT_EQ(again.count, 0);
    EXPECT_EQ(m.Point_Get_Count(), 8);
}

// Mesh_Weld_By_Distance leaves each surviving point where it was, unlike the selected weld, and
// compares candidates only with points that survive, so merges never chain. The distance is
// inclusive, a negative one acts as zero, and only listed points take part.
TEST(MeshOpsTest, WeldByDistanceMeasuresFromPointsThatStay) {
    struct Case {
        const char* what;
        std::vector<Vec3> points;
        std::vector<int> listed;
        float distance;
        int merged;
    };
    // Worked: at distance 0.6, the point at 0.5 merges into 0, while the point at 1.0 is 1.0 from
    // the survivor and stays. Distance 0 merges -0 with +0, which compare equal, but not 1e-7.
    // 1e30 merges with its copy at 1e-30 while -1e30 stays apart.
    const Case cases[] = {
        // 0.5 goes into 0; 1.0 is 1.0 from 0 and does not chain through the merged 0.5.
        {"no chains", {{0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}}, {0, 1, 2}, 0.6f, 1},
        {"exactly at the distance", {{0, 0, 0}, {0, 0.25f, 0}}, {0, 1}, 0.25f, 1},
        {"zero welds exact copies, -0 and +0 alike", {{0, 0, 0}, {-0.0f, 0, 0}, {1e-7f, 0, 0}}, {0, 1, 2}, 0, 1},
        {"across a grid cube's face", {{0.99f, 0, 0}, {1.01f, 0, 0}}, {0, 1}, 0.05f, 1},
        {"unlisted points stay", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {1, 2}, 0.1f, 1},
        {"far out coordinates", {{1e30f, 0, 0}, {1e30f, 0, 0}, {-1e30f, 5, 0}}, {0, 1, 2}, 1e-30f, 1},
        {"a negative distance is zero", {{0, 0, 0}, {0, 0, 0}}, {0, 1}, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CKestruneModel m;
        for (const Vec3& p : c.points) m.Point_Add(p, false);
        const MeshChange change = Mesh_Weld_By_Distance(m, c.listed, c.distance);
        EXPECT_EQ(change.count, c.merged);
        // Each merge removes exactly one point, so the count left is the input size minus merged.
        EXPECT_EQ(m.Point_Get_Count(), static_cast<int>(c.points.size()) - c.merged);
        // Point 0 is either the survivor or unlisted in every case, and must not move by even one
        // bit.
        ExpectVec(m.points[0].position, c.points[0].x, c.points[0].y, c.points[0].z);
    }
}

// Mirroring all eight corners about 0 negates one coordinate. A reflection reverses handedness, so
// corners 1 and 2 of each fully moved triangle are swapped to keep the volume at +1 instead of -1.
TEST(MeshOpsTest, MirrorReflectsAndKeepsFacesOutward) {
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        CKestruneModel m = Cube();
        const MeshTriangle before = m.triangles[0];
        const MeshChange change = Mesh_Mirror(m, All(8), axis, 0.0f);
        EXPECT_EQ(change.count, 8);
        for (int i = 0; i < 8; ++i) {
            const Vec3 c = CubeCorner(i);
            const float want[3] = {axis == 0 ? -c.x : c.x, axis == 1 ? -c.y : c.y, axis == 2 ? -c.z : c.z};
            ExpectVec(m.points[static_cast<size_t>(i)].position, want[0], want[1], want[2]);
        }
        EXPECT_TRUE(Mesh_Is_Closed(m));
        EXPECT_DOUBLE_EQ(Mesh_Signed_Volume(m), 1.0);
        // Corners 1 and 2 changed places, each with its uv.
        ExpectCorners(m.triangles[0], before.point_index[0], before.point_index[2], before.point_index[1]);
        ExpectVec(m.triangles[0].uv[1], before.uv[2].x, before.uv[2].y, before.uv[2].z);
    }
    // About a centre of its own; a triangle with a corner left behind keeps its winding.
    CKestruneModel m = Cube();
    // On axis 0 about x = 1.5, point 1 at x = 1 goes to 2 * 1.5 - 1 = 2; point 0 is unlisted and
    // stays at the origin.
    Mesh_Mirror(m, {1, 3, 5, 7}, 0, 1.5f);
    ExpectVec(m.points[1].position, 2, 0, 0);
    ExpectVec(m.points[0].position, 0, 0, 0);
    // Triangle 0, (0 2 3), has no listed corner and keeps its order.
    ExpectCorners(m.triangles[0], 0, 2, 3);
    ExpectCorners(m.triangles[11], 1, 5, 7);  // (1 7 5): face x = 1 moved whole: wound the other way
}

// Mesh_Duplicate takes loose points and triangles to copy. Each triangle brings its corners, and a
// corner shared by both triangles is copied once. Face y = 0 needs points 0 1 4 5, and with loose
// point 8 that gives count 5 and five new points.
TEST(MeshOpsTest, DuplicateCopiesTrianglesWithTheirPointsAndLoosePoints) {
    CKestruneModel m = Cube();
    m.Point_Add(Vec3(5, 5, 5), false);  // 8, loose
    const MeshChange change = Mesh_Duplicate(m, {8}, {4, 5});  // face y = 0: points 0 1 5 4
    EXPECT_EQ(change.count, 5);
    ASSERT_EQ(m.Point_Get_Count(), 14);
    ASSERT_EQ(m.Triangle_Get_Count(), 14);
    // The copies are appended: 9 is the old point count and 12 the old triangle count.
    EXPECT_EQ(change.firstNewPoint, 9u);
    EXPECT_EQ(change.firstNewTriangle, 12u);
    // Copies in index order of their originals: 0 1 4 5 8 -> 9 10 11 12 13.
    EXPECT_EQ(std::vector<int32_t>(change.pointFrom.begin() + 9, change.pointFrom.end()),
              (std::vector<int32_t>{0, 1, 4, 5, 8}));
    ExpectVec(m.points[13].position, 5, 5, 5);
    // Triangle 4 (0 1 5) is copied as (9 10 12) and triangle 5 (0 5 4) as (9 12 11), through the
    // copy order above.
    ExpectCorners(m.triangles[12], 9, 10, 12);
    ExpectCorners(m.triangles[13], 9, 12, 11);
    // The copy carries triangle 5's uvs and the face's texture 2.
    for (int k = 0; k < 3; ++k) ExpectVec(m.triangles[13].uv[k], m.triangles[5].uv[k].x, m.triangles[5].uv[k].y, 0);
    EXPECT_EQ(m.triangles[13].texture, 2);
    ExpectCorners(m.triangles[4], 0, 1, 5);  // the original stays
}

TEST(MeshOpsTest, ExtrudeFacesMovesTheTopOfACubeOutWithTexturedWalls) {
    for (float distance : {0.5f, -0.25f}) {
        SCOPED_TRACE(distance);
        CKestruneModel m = Cube();
        const MeshChange change = Mesh_Extrude_Faces(m, {4, 5}, distance);  // face y = 0
        EXPECT_EQ(change.count, 2);
        // Four boundary edges, two wall triangles each; the face itself only moves.
        EXPECT_EQ(m.Triangle_Get_Count(), 12 + 8);
        EXPECT_EQ(m.Point_Get_Count(), 8 + 4);
        EXPECT_TRUE(Mesh_Is_Closed(m));
        EXPECT_NEAR(Mesh_Signed_Volume(m), 1.0 + 1.0 * distance, 1e-6);
        for (int32_t p : m.triangles[4].point_index) {
            EXPECT_GE(p, 8);
            EXPECT_EQ(m.points[static_cast<size_t>(p)].position.y, -distance);
        }
        // The walls take the face's texture, 2, and come after the original 12 triangles.
        for (size_t t = 12; t < 20; ++t) {
            EXPECT_EQ(m.triangles[t].texture, 2);
            EXPECT_GT(Area(m, m.triangles[t]), 0.0);
        }
    }
    // The first wall stands on the face's edge 0 -> 1 (uv (0,0) -> (1,0)): its outer corners
    // take the face's uvs there, its inner ones a strip beyond the face's v = 0 edge, as deep
    // as the wall is high.
    CKestruneModel m = Cube();
    // Triangle 4 alone has three rim edges; the wall on edge 0 -> 1 is the first one appended, at
    // index 12.
    Mesh_Extrude_Faces(m, {4}, 0.5f);
    const MeshTriangle& wall = m.triangles[12];
    ExpectCorners(wall, 0, 1, m.triangles[4].point_index[1]);
    // v = 0 - 0.5: the strip below the face's v = 0 edge is as deep as the 0.5 extrusion.
    ExpectVec(wall.uv[0], 0, -0.5f, 0);
    ExpectVec(wall.uv[1], 1, -0.5f, 0);
    ExpectVec(wall.uv[2], 1, 0, 0);
}

// The fan's centre, point 4, lies on no rim edge, so it moves by the normal, +z times 1, instead
// of being copied. Only the four rim points get copies (5 + 4 points), and the four rim edges get
// two walls each (4 + 8 triangles).
TEST(MeshOpsTest, ExtrudeMovesInnerPointsAndRefusesWithoutADirection) {
    // A flat fan of four triangles about point 4: the centre moves, only the rim is copied.
    CKestruneModel fan;
    for (const Vec3& p : {Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(2, 2, 0), Vec3(0, 2, 0), Vec3(1, 1, 0)})
        fan.Point_Add(p, false);
    for (int k = 0; k < 4; ++k) fan.Triangle_Add(k, (k + 1) % 4, 4);
    Mesh_Extrude_Faces(fan, All(4), 1.0f);
    EXPECT_EQ(fan.Point_Get_Count(), 9);
    ExpectVec(fan.points[4].position, 1, 1, 1);
    EXPECT_EQ(fan.Triangle_Get_Count(), 4 + 8);

    CKestruneModel cube = Cube();
    // A whole closed cube has no rim and its face normals sum to nothing, so there is no direction
    // to move. The operation refuses: count 0, no triangle added and point 7 still at (1,1,1).
    const MeshChange change = Mesh_Extrude_Faces(cube, All(12), 1.0f);  // normals cancel out
    EXPECT_EQ(change.count, 0);
    EXPECT_EQ(cube.Triangle_Get_Count(), 12);
    ExpectVec(cube.points[7].position, 1, 1, 1);
}

// Mesh_Subdivide puts one midpoint on each edge of the selected triangles, once per shared edge,
// and splits each selected triangle into four. It halves each unselected neighbour across the
// split rim edge, so the mesh stays closed. Worked: 8 + 5 points and 12 - 2 + 8 + 4 = 22
// triangles.
TEST(MeshOpsTest, SubdivideSplitsSharedEdgesOnceAndMendsNeighbours) {
    CKestruneModel m = Cube();
    const MeshChange change = Mesh_Subdivide(m, {4, 5});  // the face y = 0
    // Its four edges and its diagonal get one midpoint each.
    EXPECT_EQ(change.count, 5);
    EXPECT_EQ(m.Point_Get_Count(), 13);
    // 2 x 4 pieces, and the four side triangles on its rim are cut in two.
    EXPECT_EQ(m.Triangle_Get_Count(), 12 - 2 + 8 + 4);
    EXPECT_TRUE(Mesh_Is_Closed(m));
    EXPECT_NEAR(Mesh_Signed_Volume(m), 1.0, 1e-9);
    ExpectVec(m.points[8].position, 0.5f, 0, 0);  // first met: edge 0-1
    // Triangle 4, (0 1 5) with uvs (0,0) (1,0) (1,1), keeps its corner-0 piece in place.
    ExpectCorners(m.triangles[4], 0, 8, 10);
    ExpectVec(m.triangles[4].uv[1], 0.5f, 0, 0);
    ExpectVec(m.triangles[4].uv[2], 0.5f, 0.5f, 0);
    for (size_t t = 0; t < m.triangles.size(); ++t) {
        EXPECT_GT(Area(m, m.triangles[t]), 0.0) << t;
        // triangleFrom names each piece's source, and every piece, the neighbours' halves
        // included, keeps that source's texture.
        EXPECT_EQ(m.triangles[t].texture, m.triangles[static_cast<size_t>(change.triangleFrom[t])].texture);
    }
}

TEST(MeshOpsTest, MakeTriangle) {
    // Points at z = 0: 0 (0,0), 1 (1,0), 2 (0,1), 3 (2,0), 4 (1,1), 5 (3,1), with one triangle on
    // 1, 2 and 4.
    auto points = [] {
        CKestruneModel m;
        for (const Vec3& p : {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(2, 0, 0), Vec3(1, 1, 0),
                              Vec3(3, 1, 0)})
            m.Point_Add(p, false);
        m.Triangle_Add(1, 2, 4);  // runs 1 -> 2 -> 4, facing -z
        return m;
    };
    struct Case {
        const char* what;
        int a, b, c;
        MakeTriangle result;
        std::array<int, 3> corners;  // of the new triangle
    };
    // Worked: the existing triangle runs 1 -> 2, so a new one on that edge must run 2 -> 1, and (0
    // 2 1) does. Points 0, 1 and 3 all lie on y = 0. {2, 1, 4} is the existing corner set in
    // another order and still counts as existing. A repeated index and index 6 (only 0..5 exist)
    // are both NotThreePoints.
    const Case cases[] = {
        {"wound against the neighbour on 1-2", 2, 0, 1, MakeTriangle::Made, {0, 2, 1}},
        {"no neighbour: ascending", 5, 3, 4, MakeTriangle::Made, {3, 4, 5}},
        {"on one line", 0, 1, 3, MakeTriangle::OnOneLine, {}},
        {"already there", 2, 1, 4, MakeTriangle::Exists, {}},
        {"a point twice", 0, 0, 1, MakeTriangle::NotThreePoints, {}},
        {"a point outside", 0, 1, 6, MakeTriangle::NotThreePoints, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CKestruneModel m = points();
        EXPECT_EQ(Mesh_Make_Triangle(m, c.a, c.b, c.c), c.result);
        // A refused request must add nothing: only the set-up triangle remains.
        if (c.result != MakeTriangle::Made) {
            EXPECT_EQ(m.Triangle_Get_Count(), 1);
            continue;
        }
        ASSERT_EQ(m.Triangle_Get_Count(), 2);
        ExpectCorners(m.triangles[1], c.corners[0], c.corners[1], c.corners[2]);
        EXPECT_EQ(m.triangles[1].texture, -1);
    }
}

// Mesh_Flip_Normals returns how many triangles it turned; turning all 12 leaves the cube closed
// but inside out, with volume -1.
TEST(MeshOpsTest, FlipAndMakeNormalsConsistent) {
    CKestruneModel flipped = Cube();
    EXPECT_EQ(Mesh_Flip_Normals(flipped, All(12)), 12);
    EXPECT_DOUBLE_EQ(Mesh_Signed_Volume(flipped), -1.0);
    EXPECT_TRUE(Mesh_Is_Closed(flipped));

    struct Case {
        const char* what;
        // Indices into the second cube's own 12 triangles; 12 is added to each before flipping.
        std::vector<int> turnedBefore;
        int turned;
    };
    // Worked: with 9 of 12 turned, the answer turns those 9 back rather than the 3 others, so the
    // choice follows which way the closed part faces out, not which orientation is more common.
    const Case cases[] = {
        {"already outward", {}, 0},
        {"inside out", All(12), 12},
        {"a few turned", {0, 5, 11}, 3},
        {"most turned: the part still faces out", {0, 1, 2, 3, 4, 5, 6, 7, 9}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two cubes side by side, the second one moved 3 along x.
        CKestruneModel m = Cube();
        // The second cube repeats the first at x + 3, with points 8..15 and triangles 12..23; the
        // two share no point.
        for (int i = 0; i < 8; ++i) m.Point_Add(CubeCorner(i).Plus(Vec3(3, 0, 0)), false);
        for (int f = 0; f < 6; ++f)
            AddQuad(m, 8 + kCubeQuads[f][0], 8 + kCubeQuads[f][1], 8 + kCubeQuads[f][2], 8 + kCubeQuads[f][3], f);
        std::vector<int> second;
        for (int t : c.turnedBefore) second.push_back(t + 12);
        Mesh_Flip_Normals(m, second);
        const CKestruneModel before = m;
        // The first cube is already outward, so the count is just the second cube's repairs, and
        // volume 2 shows both cubes now face out.
        EXPECT_EQ(Mesh_Make_Normals_Consistent(m, All(24)), c.turned);
        EXPECT_TRUE(Mesh_Is_Closed(m));
        EXPECT_DOUBLE_EQ(Mesh_Signed_Volume(m), 2.0);
        // Only the listed triangles are touched.
        CKestruneModel limited = before;
        // Listing only the first cube's triangles must leave the second cube's exactly as they
        // were, even when they are inside out.
        Mesh_Make_Normals_Consistent(limited, All(12));
        for (size_t t = 12; t < 24; ++t) ExpectCorners(limited.triangles[t], before.triangles[t].point_index[0], before.triangles[t].point_index[1], before.triangles[t].point_index[2]);
    }
}

// Points 0 and 9 are loose and listed, while point 10 is loose but beyond All(10), so only 0 and 9
// go. Removing point 0 shifts the corners 1..8 down to 0..7, so the triangles must match Cube's
// exactly, and (6,6,6) ends at index 8.
TEST(MeshOpsTest, DeleteLoosePointsRenumbersTriangles) {
    CKestruneModel m;
    m.Point_Add(Vec3(9, 9, 9), false);  // loose, before the cube
    for (int i = 0; i < 8; ++i) m.Point_Add(CubeCorner(i), false);
    m.Point_Add(Vec3(7, 7, 7), false);  // loose
    m.Point_Add(Vec3(6, 6, 6), false);  // loose, not listed
    for (int f = 0; f < 6; ++f)
        AddQuad(m, 1 + kCubeQuads[f][0], 1 + kCubeQuads[f][1], 1 + kCubeQuads[f][2], 1 + kCubeQuads[f][3], f);
    const MeshChange change = Mesh_Delete_Loose_Points(m, All(10));
    EXPECT_EQ(change.count, 2);
    ASSERT_EQ(m.Point_Get_Count(), 9);
    ExpectVec(m.points[8].position, 6, 6, 6);
    // The first remaining point was index 1 before the deletion.
    EXPECT_EQ(change.pointFrom.front(), 1);
    const CKestruneModel cube = Cube();
    for (size_t t = 0; t < 12; ++t)
        ExpectCorners(m.triangles[t], cube.triangles[t].point_index[0], cube.triangles[t].point_index[1], cube.triangles[t].point_index[2]);
    EXPECT_TRUE(Mesh_Is_Closed(m));
}

}  // namespace
