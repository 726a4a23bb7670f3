// Remove Duplicates against the plain one-pair-at-a-time loops it replaces, on random meshes
// full of near and exact duplicates: same models, same state arrays, same log records.

#include "edit/remove_duplicates.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "edit/commands_fixture.h"
#include "edit/edit_commands.h"
#include "model/log.h"

using namespace commands_test;

namespace {

// The loops as the command describes them.
void ReferenceRemoveDuplicates(EditorState& s, std::FILE* log) {
    s.GrowStates();
    CKestruneModel& w = s.workingModel;
    for (int i = 0; i < w.Point_Get_Count(); ++i) {
        for (int j = i + 1; j < w.Point_Get_Count(); ++j) {
            if (!(Distance(w.points[static_cast<size_t>(i)].position,
                           w.points[static_cast<size_t>(j)].position) < 0.05))
                continue;
            for (CKestruneModel* m : {&s.workingModel, &s.displayModel})
                for (MeshTriangle& t : m->triangles)
                    for (int& c : t.point_index)
                        if (c == j) c = i;
            RemovePoint(s, j);
        }
    }
    Log_Write(log, 0, 1, "Removing duplicate triangles [%i total]", w.Triangle_Get_Count());
    for (int x1 = 0; x1 < w.Triangle_Get_Count(); ++x1) {
        Log_Write(log, 1, 0, "x1 = %i [going to check %i..%i]", x1, x1 + 1, w.Triangle_Get_Count());
        for (int l = x1 + 1; l < w.Triangle_Get_Count(); ++l) {
            if (!w.triangles[static_cast<size_t>(l)].Equals(w.triangles[static_cast<size_t>(x1)]))
                continue;
            Log_Write(log, 1, 0, "Removing duplicate triangle [%i]", l);
            RemoveTriangle(s, l);
        }
    }
}

struct MeshSpec {
    uint32_t seed;
    int points, triangles;
    float origin;  // where the mesh sits: far from 0 the float spacing gets coarse
};

// Points: exact copies, small and borderline offsets of earlier points, a lattice of step
// 0.05 and scattered ones. Triangles: copies of earlier ones, some with one field changed.
void BuildMesh(EditorState& s, const MeshSpec& spec) {
    std::mt19937 rng(spec.seed);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    CKestruneModel& w = s.workingModel;
    for (int i = 0; i < spec.points; ++i) {
        Vec3 p;
        const int kind = pick(10);
        if (i > 0 && kind < 3) {
            p = w.points[static_cast<size_t>(pick(i))].position;
        } else if (i > 0 && kind < 6) {
            const float r = kind == 5 ? 0.05f : 0.03f;
            const Vec3 q = w.points[static_cast<size_t>(pick(i))].position;
            p = Vec3(q.x + uni(-r, r), q.y + uni(-r, r), q.z + uni(-r, r));
        } else if (kind < 8) {
            p = Vec3(spec.origin + float(pick(9) - 4) * 0.05f, float(pick(9) - 4) * 0.05f,
                     spec.origin);
        } else {
            p = Vec3(spec.origin + uni(-0.5f, 0.5f), uni(-0.5f, 0.5f),
                     spec.origin + uni(-0.5f, 0.5f));
        }
        w.Point_Add(p, false);
    }
    const float uvs[] = {0.0f, -0.0f, 0.5f, 1.0f};
    for (int t = 0; t < spec.triangles; ++t) {
        MeshTriangle tri;
        if (t > 0 && pick(10) < 5) {
            tri = w.triangles[static_cast<size_t>(pick(t))];
            switch (pick(8)) {
                case 0:
                    tri.group ^= 1;
                    break;
                case 1:
                    tri.uv[pick(3)].y = uvs[pick(4)];
                    break;
                case 2:
                    tri.transparency = 0.5f;
                    break;
                case 3:
                    tri.center = Vec3(1, 1, 1);
                    break;
                default:
                    break;
            }
        } else {
            for (int& c : tri.point_index) c = pick(spec.points);
            tri.group = pick(2);
            tri.texture = pick(3) - 1;
            for (Vec3& uv : tri.uv)
                uv = Vec3(uvs[pick(4)], uvs[pick(4)], pick(8) == 0 ? 1.0f : 0.0f);
            if (pick(50) == 0) tri.uv[1].x = std::nanf("");
        }
        w.triangles.push_back(tri);
    }
    // The display copy: the same elements, turned, with texture coordinates of its own.
    s.displayModel.Copy_From(w);
    s.displayModel.Rotate_Z(30.0f);
    for (MeshTriangle& t : s.displayModel.triangles) t.uv[0].x += 0.25f;
    // States, including stale entries past the model's end.
    s.GrowStates();
    for (int32_t& st : s.pointState) st = pick(5);
    for (int32_t& st : s.triangleState) st = pick(5);
}

std::string ReadAll(std::FILE* f) {
    std::string out;
    std::rewind(f);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    return out;
}

std::time_t FixedClock() { return 1700000000; }

class RemoveDuplicatesMatchesLoops : public ::testing::TestWithParam<MeshSpec> {
  protected:
    void TearDown() override { Log_Set_Clock(nullptr); }
};

TEST_P(RemoveDuplicatesMatchesLoops, SameModelsStatesAndLog) {
    const MeshSpec spec = GetParam();
    Log_Set_Clock(FixedClock);
    EditorState expected, actual, quiet;
    BuildMesh(expected, spec);
    BuildMesh(actual, spec);
    BuildMesh(quiet, spec);
    const int pointsBefore = expected.workingModel.Point_Get_Count();

    std::FILE* expectedLog = std::tmpfile();
    std::FILE* actualLog = std::tmpfile();
    ASSERT_TRUE(expectedLog && actualLog);
    ReferenceRemoveDuplicates(expected, expectedLog);
    RemoveDuplicates(actual, actualLog);
    RemoveDuplicates(quiet, nullptr);

    // The mesh really had something to merge, and something the skip rule left behind.
    EXPECT_LT(expected.workingModel.Point_Get_Count(), pointsBefore);

    for (EditorState* s : {&actual, &quiet}) {
        const std::string which = s == &actual ? "logged" : "unlogged";
        ExpectSameModel(s->workingModel, expected.workingModel, which + " working model");
        ExpectSameModel(s->displayModel, expected.displayModel, which + " display copy");
        EXPECT_TRUE(s->pointState == expected.pointState) << which;
        EXPECT_TRUE(s->triangleState == expected.triangleState) << which;
    }
    const std::string want = ReadAll(expectedLog);
    EXPECT_NE(want.find("Removing duplicate triangle ["), std::string::npos);
    EXPECT_EQ(ReadAll(actualLog), want);
    std::fclose(expectedLog);
    std::fclose(actualLog);
}

INSTANTIATE_TEST_SUITE_P(
    RandomMeshes, RemoveDuplicatesMatchesLoops,
    ::testing::Values(MeshSpec{1, 60, 80, 0.0f}, MeshSpec{2, 400, 600, 0.0f},
                      MeshSpec{3, 1200, 3600, 0.0f}, MeshSpec{4, 800, 900, 1000.0f},
                      MeshSpec{5, 600, 500, -262144.0f}, MeshSpec{6, 1500, 200, 0.3f},
                      MeshSpec{7, 600, 400, 1048576.0f}, MeshSpec{8, 400, 300, -1e25f}));

// Every point at one spot: each run halves what is left after the first point (the skip rule),
// and the fast pass does the same at any size.
TEST(RemoveDuplicatesCoincident, RunsMatchTheLoopsRunByRun) {
    EditorState expected, actual;
    for (EditorState* s : {&expected, &actual}) {
        for (int k = 0; k < 300; ++k) s->workingModel.Point_Add(Vec3(0.5f, 0.5f, 0.5f), false);
        for (int k = 0; k + 2 < 300; ++k) s->workingModel.Triangle_Add(k, k + 1, k + 2);
        s->displayModel.Copy_From(s->workingModel);
    }
    for (int run = 0; run < 4; ++run) {
        ReferenceRemoveDuplicates(expected, nullptr);
        RemoveDuplicates(actual, nullptr);
        ExpectSameModel(actual.workingModel, expected.workingModel, "run " + std::to_string(run));
        ExpectSameModel(actual.displayModel, expected.displayModel, "run " + std::to_string(run));
        EXPECT_TRUE(actual.pointState == expected.pointState);
        EXPECT_TRUE(actual.triangleState == expected.triangleState);
    }
}

}  // namespace

namespace {

// Pairs a hair under 0.05 apart, scattered over many grid cells and offsets: every pair merges,
// however the two points fall on the cell borders.
TEST(RemoveDuplicatesGrid, PairsJustUnderTheDistanceAlwaysMerge) {
    EditorState s;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> jitter(0.0f, 0.2f);
    const int pairs = 27000;
    for (int k = 0; k < pairs; ++k) {
        const Vec3 a(float(k % 30) * 0.5f + jitter(rng), float((k / 30) % 30) * 0.5f + jitter(rng),
                     float(k / 900) * 0.5f + jitter(rng));
        Vec3 b = a;
        (k % 3 == 0 ? b.x : k % 3 == 1 ? b.y : b.z) += 0.04999f;
        s.workingModel.Point_Add(a, false);
        s.workingModel.Point_Add(b, false);
    }
    s.displayModel.Copy_From(s.workingModel);
    RemoveDuplicates(s, nullptr);
    EXPECT_EQ(s.workingModel.Point_Get_Count(), pairs);
}

}  // namespace
