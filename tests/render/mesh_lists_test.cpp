// The lists the kept buffers are built from, checked on small models without a GL context.

#include "render/mesh_lists.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

CKestruneModel Model(int points, const std::vector<std::vector<int>>& corners) {
    CKestruneModel m;
    for (int k = 0; k < points; ++k) {
        MeshPoint p;
        p.position = Vec3(static_cast<float>(k), 0.0f, 0.0f);
        m.points.push_back(p);
    }
    for (const std::vector<int>& c : corners) {
        MeshTriangle t = DefaultTriangle();
        for (int k = 0; k < 3; ++k) t.point_index[k] = c[static_cast<size_t>(k)];
        m.triangles.push_back(t);
    }
    return m;
}

TEST(MeshLists, UniqueEdgesListEachEdgeOnceLowerPointFirst) {
    // Two triangles sharing edge 1-2, a degenerate one and one naming point 3 twice.
    const CKestruneModel m = Model(5, {{0, 1, 2}, {2, 1, 3}, {4, 4, 4}, {3, 4, 3}});
    const std::vector<uint32_t> all = UniqueEdges(m, {0, 1, 2, 3});
    const std::vector<uint32_t> expected = {0, 1, 0, 2, 1, 2, 1, 3, 2, 3, 3, 4};
    EXPECT_EQ(all, expected);
    // Only the listed triangles count.
    const std::vector<uint32_t> second = UniqueEdges(m, {1});
    EXPECT_EQ(second, (std::vector<uint32_t>{1, 2, 1, 3, 2, 3}));
    EXPECT_TRUE(UniqueEdges(m, {}).empty());
}

TEST(MeshLists, CornersThatDisagreeOnUvGetAVertexOfTheirOwnOnce) {
    CKestruneModel m = Model(4, {{0, 1, 2}, {0, 2, 3}, {0, 1, 3}, {0, 9, 1}});
    const Vec3 a(0.0f, 0.0f, 0.0f), b(1.0f, 0.0f, 0.0f), c(1.0f, 1.0f, 0.0f);
    auto setUv = [&](int t, Vec3 u0, Vec3 u1, Vec3 u2) {
        m.triangles[static_cast<size_t>(t)].uv[0] = u0;
        m.triangles[static_cast<size_t>(t)].uv[1] = u1;
        m.triangles[static_cast<size_t>(t)].uv[2] = u2;
    };
    setUv(0, a, b, c);
    setUv(1, a, b, b);  // point 0 agrees; point 2 has b now: an extra vertex; point 3 first
    setUv(2, b, b, b);  // point 0 has b now: an extra vertex; points 1 and 3 agree
    setUv(3, c, c, c);  // names point 9: left out
    const UvVertices v = SplitByUv(m);
    EXPECT_EQ(v.extraPoint, (std::vector<uint32_t>{2, 0}));
    const std::vector<uint32_t> corners = {0, 1, 2, 0, 4, 3, 5, 1, 3, 0, 0, 0};
    EXPECT_EQ(v.cornerVertex, corners);
    ASSERT_EQ(v.uv.size(), 12u);
    EXPECT_EQ(v.uv[4 * 2], 1.0f);      // point 2's extra vertex: b
    EXPECT_EQ(v.uv[4 * 2 + 1], 0.0f);
    EXPECT_EQ(v.uv[5 * 2], 1.0f);      // point 0's extra vertex: b
    EXPECT_EQ(v.uv[2 * 2 + 1], 1.0f);  // point 2 itself keeps its first corner's c
}

TEST(MeshLists, ChangesAreTakenAsOneRangeAndKeptWhenNarrow) {
    struct Case {
        std::vector<size_t> changed;
        size_t lo, hi;
        bool fit;
    };
    const size_t n = 1000;  // narrow: at most 125 values
    const Case cases[] = {
        {{}, 0, 0, true},
        {{7}, 7, 8, true},
        {{10, 130}, 10, 131, true},
        {{10, 140}, 10, 141, false},
        {{0, n - 1}, 0, n, false},
    };
    for (const Case& c : cases) {
        std::vector<Vec3> sent(n), now(n);
        for (size_t k = 0; k < n; ++k) sent[k] = now[k] = Vec3(static_cast<float>(k), 0, 0);
        for (size_t k : c.changed) now[k].z = 1.0f;
        size_t lo = 99, hi = 99;
        std::vector<Vec3> was;
        const bool fit = TakeChanges(sent, [&](size_t k) { return now[k]; }, lo, hi, was);
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(hi, c.hi);
        EXPECT_EQ(fit, c.fit);
        for (size_t k = 0; k < n; ++k) ASSERT_EQ(sent[k].z, now[k].z) << "value " << k;
        if (fit && lo < hi) {
            ASSERT_EQ(was.size(), hi - lo);
            EXPECT_EQ(was.front().z, 0.0f);  // the values as they were sent
            EXPECT_EQ(was.front().x, static_cast<float>(lo));
        }
    }
}

TEST(MeshLists, TopologyFollowsCornersUvsTexturesAndGroupsNotPositions) {
    const CKestruneModel base = Model(4, {{0, 1, 2}, {0, 2, 3}});
    const uint64_t digest = TopologyDigest(base);
    CKestruneModel moved = base;
    moved.points[1].position = Vec3(5.0f, 5.0f, 5.0f);
    moved.triangles[0].center = Vec3(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(TopologyDigest(moved), digest);
    const std::vector<void (*)(CKestruneModel&)> changes = {
        [](CKestruneModel& m) { m.triangles[1].point_index[2] = 1; },
        [](CKestruneModel& m) { m.triangles[0].uv[1].y = 0.5f; },
        [](CKestruneModel& m) { m.triangles[0].texture = 2; },
        [](CKestruneModel& m) { m.triangles[1].group = 3; },
        [](CKestruneModel& m) { m.triangles[1].transparency = 0.5f; },
        [](CKestruneModel& m) { m.points.push_back(MeshPoint()); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        CKestruneModel changed = base;
        changes[i](changed);
        EXPECT_NE(TopologyDigest(changed), digest) << "change " << i;
    }
}

}  // namespace
