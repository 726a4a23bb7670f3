// Transform... and the turns of the Rotate tool: exact quarter turns, the order of the parts,
// winding under mirroring, and one undo step per change.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "commands_fixture.h"
#include "edit/transform.h"
#include "edit/transform_dialog.h"

namespace commands_test {
namespace {

// A closed tetrahedron with every face wound to point out, all of it selected.
void BuildTetrahedron(TestEditor& e) {
    e.AddPoint(0, 0, 0);
    e.AddPoint(1, 0, 0);
    e.AddPoint(0, 1, 0);
    e.AddPoint(0, 0, 1);
    // The first face (0, 2, 1) has normal (p2 - p0) × (p1 - p0) = (0, 0, -1), pointing down and
    // away from the solid; the other three are wound the same way, so the signed volume comes out
    // positive.
    e.AddTriangle(0, 2, 1);
    e.AddTriangle(0, 1, 3);
    e.AddTriangle(0, 3, 2);
    e.AddTriangle(1, 2, 3);
    for (int t = 0; t < 4; ++t) e.state.triangleState[static_cast<size_t>(t)] = Selected;
    // Marking saved here lets the tests expect Modified() to be false until a change is actually
    // made.
    e.state.MarkSaved();
}

// Sums a · (b × c) / 6 over the faces, which is positive for a closed mesh wound outwards. For the
// tetrahedron, only face (1, 2, 3) contributes, because each other face has a corner at the
// origin: 1/6. The sum is taken in doubles to limit float rounding.
double SignedVolume(const CKestruneModel& m) {
    double v = 0;
    auto at = [&m](int k) { return m.points[static_cast<size_t>(k)].position; };
    for (const MeshTriangle& t : m.triangles) {
        const Vec3 a = at(t.point_index[0]), b = at(t.point_index[1]), c = at(t.point_index[2]);
        v += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
              double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
              double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) / 6.0;
    }
    return v;
}

void ExpectNear(const Vec3& got, const Vec3& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-5) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5) << what;
}

using Transform = CommandsFixture;

// A quarter turn about Z maps (x, y, z) to (-y, x, z), so (1.5, -0.25, 3) becomes (0.25, 1.5, 3).
TEST_F(Transform, QuarterTurnAboutZGivesTheExpectedPointsAndFourComeBack) {
    AddPoint(1, 0, 0);
    AddPoint(0, 2, 0);
    AddPoint(1.5f, -0.25f, 3);
    AddPoint(7, 7, 7);  // not selected: stays
    SelectPoints({0, 1, 2});
    TransformValues v;
    v.rotate = Vec3(0, 0, 90);
    v.pivot = TransformPivot::ModelOrigin;
    ASSERT_TRUE(ApplyTransform(state, v));
    ExpectNear(Pos(0), Vec3(0, 1, 0), "x axis");
    ExpectNear(Pos(1), Vec3(-2, 0, 0), "y axis");
    ExpectNear(Pos(2), Vec3(0.25f, 1.5f, 3), "general");
    EXPECT_EQ(Pos(3), Vec3(7, 7, 7));
    EXPECT_EQ(state.displayModel.points[0].position, Pos(0));

    // The tool's turn about any axis through the selection's centre: four quarters return.
    const Vec3 before[3] = {Pos(0), Pos(1), Pos(2)};
    // The axes include unnormalised ones, so the turn must not depend on the axis length.
    for (const Vec3 axis : {Vec3(0, 0, 1), Vec3(1, 1, 1), Vec3(0.3f, -2, 0.5f)}) {
        const Vec3 pivot = SelectionCentre(state);
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(RotateSelection(state, pivot, axis, 90.0));
        for (int k = 0; k < 3; ++k) ExpectNear(Pos(k), before[k], "four quarter turns");
    }
    // A quarter turn about Z through a pivot, by the tool, agrees with Transform.
    const Vec3 q = RotatedAboutAxis(Vec3(2, 1, 5), Vec3(1, 1, 0), Vec3(0, 0, 2), 90.0);
    ExpectNear(q, Vec3(1, 2, 5), "about a pivot");
}

TEST_F(Transform, PartsApplyScaleThenTurnsXYZThenMoveAboutThePivot) {
    struct Row {
        const char* name;
        TransformValues v;
        Vec3 from, pivot, want;
    };
    auto values = [](Vec3 move, Vec3 rotate, Vec3 scale) {
        TransformValues v;
        v.move = move;
        v.rotate = rotate;
        v.scale = scale;
        return v;
    };
    // Traces: "scale about pivot" takes (2, 2, 2) to offset (1, 1, 1), scales it to (2, 3, -1),
    // then adds the pivot back: (3, 4, 0). "x then y" turns (0, 1, 0) to (0, 0, 1) about X, then
    // to (1, 0, 0) about Y. "all" scales offset (1, 0, 0) to (2, 0, 0), turns it to (0, 2, 0),
    // adds the pivot to get (1, 2, 0), and only then adds the move, unscaled.
    const Row rows[] = {
        {"move", values({1, 2, 3}, {}, {1, 1, 1}), {1, 1, 1}, {}, {2, 3, 4}},
        {"scale about pivot", values({}, {}, {2, 3, -1}), {2, 2, 2}, {1, 1, 1}, {3, 4, 0}},
        {"x then y", values({}, {90, 90, 0}, {1, 1, 1}), {0, 1, 0}, {}, {1, 0, 0}},
        {"y then z", values({}, {0, 90, 90}, {1, 1, 1}), {1, 0, 0}, {}, {0, 0, -1}},
        {"all", values({0, 0, 10}, {0, 0, 90}, {2, 1, 1}), {2, 0, 0}, {1, 0, 0}, {1, 2, 10}},
        {"eighth turn", values({}, {0, 0, 45}, {1, 1, 1}), {1, 0, 0}, {},
         {0.70710678f, 0.70710678f, 0}},
    };
    for (const Row& r : rows) ExpectNear(TransformedPosition(r.from, r.v, r.pivot), r.want, r.name);
}

TEST_F(Transform, MirroringKeepsAClosedMeshPointingOut) {
    struct Row {
        Vec3 scale;
        bool reversed;
    };
    // The winding flips only when an odd number of scale factors is negative; (-1, -1, 1) is a
    // half turn and keeps it.
    const Row rows[] = {{{-1, 1, 1}, true},  {{1, 1, -1}, true},   {{-1, -1, 1}, false},
                        {{-2, -1, -3}, true}, {{2, 0.5f, 1}, false}};
    for (const Row& r : rows) {
        TestEditor fresh;
        BuildTetrahedron(fresh);
        const double before = SignedVolume(fresh.state.workingModel);
        ASSERT_GT(before, 0);
        TransformValues v;
        v.scale = r.scale;
        ASSERT_TRUE(ApplyTransform(fresh.state, v));
        // For a diagonal scale, the volume changes by the absolute product of its factors. After
        // the winding is fixed, the sign stays positive.
        const double factor = std::fabs(double(r.scale.x) * r.scale.y * r.scale.z);
        EXPECT_NEAR(SignedVolume(fresh.state.workingModel), before * factor, 1e-6) << r.scale.x << r.scale.y << r.scale.z;
        const MeshTriangle& t = fresh.state.workingModel.triangles[0];
        // Triangle 0 starts as (0, 2, 1), so a first index of 1 shows that its corners were
        // reordered.
        EXPECT_EQ(t.point_index[0] == 1, r.reversed);
        EXPECT_EQ(fresh.state.displayModel.triangles[0].point_index[0], t.point_index[0]);
    }
}

TEST_F(Transform, OneUndoStepEachAndNoStepForNoChange) {
    BuildTetrahedron(*this);
    const CKestruneModel original = state.workingModel;

    // Nothing that changes the model: no step, no modified marker.
    TransformValues identity;
    EXPECT_FALSE(ApplyTransform(state, identity));
    // A full turn brings every point back, so the call must still report no change and push no
    // step.
    identity.rotate = Vec3(0, 360, 0);
    EXPECT_FALSE(ApplyTransform(state, identity));
    EXPECT_FALSE(RotateSelection(state, Vec3(), Vec3(0, 0, 1), 0.0));
    EXPECT_FALSE(RotateSelection(state, Vec3(), Vec3(), 45.0));  // no axis
    EXPECT_FALSE(CanUndo(state.undo));
    EXPECT_FALSE(state.Modified());

    TransformValues v;
    v.move = Vec3(1, 0, 0);
    v.scale = Vec3(-1, 1, 1);
    // A move and a mirror together make one undo step; undoing it also restores the reversed
    // winding.
    ASSERT_TRUE(ApplyTransform(state, v));
    const CKestruneModel transformed = state.workingModel;
    ASSERT_TRUE(RotateSelection(state, Vec3(), Vec3(0, 1, 0), 30.0));
    const CKestruneModel rotated = state.workingModel;
    EXPECT_TRUE(state.Modified());

    Undo(state);
    ExpectSameModel(state.workingModel, transformed, "one undo takes back the turn");
    Undo(state);
    ExpectSameModel(state.workingModel, original, "the second the transform, winding too");
    EXPECT_FALSE(state.Modified());
    EXPECT_FALSE(CanUndo(state.undo));
    Redo(state);
    Redo(state);
    ExpectSameModel(state.workingModel, rotated, "redo replays both");

    // A scale past the float range moves nothing.
    v = TransformValues();
    // With point 1 at x = 10, a factor of 3e38 can take a coordinate past the float maximum of
    // about 3.4e38, so the call reports no change.
    v.scale = Vec3(3e38f, 1, 1);
    state.workingModel.points[1].position = Vec3(10, 0, 0);
    EXPECT_FALSE(ApplyTransform(state, v));
}

TEST_F(Transform, MovesSelectedPointsAndTheCornersOfSelectedTriangles) {
    AddPoint(0, 0, 0);
    AddPoint(1, 0, 0);
    AddPoint(0, 1, 0);
    AddPoint(5, 5, 5);
    AddPoint(9, 9, 9);
    AddTriangle(0, 1, 2);
    SelectTriangles({0});
    SelectPoints({3});
    // Corners of the selected triangle and the separately selected point are merged into one list;
    // point 4 is left out.
    EXPECT_EQ(TransformedPointSet(state), (std::vector<int>{0, 1, 2, 3}));
    // The centre is the middle of the bounding box from (0, 0, 0) to (5, 5, 5), not the mean of
    // the points.
    ExpectNear(SelectionCentre(state), Vec3(2.5f, 2.5f, 2.5f), "bounding box centre");
    TransformValues v;
    v.move = Vec3(0, 0, 1);
    ASSERT_TRUE(ApplyTransform(state, v));
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(Pos(k).z, k == 3 ? 6 : 1) << k;
    EXPECT_EQ(Pos(4), Vec3(9, 9, 9));
}

TEST_F(Transform, DialogShowsTheLastValuesAndReadsWhatWasTyped) {
    AddPoint(0, 0, 0);
    AddPoint(2, 0, 0);
    // Nothing selected: a message instead of the dialog.
    OnTransform(ctx);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(host.dialogsShown.empty());

    // The two points have centre (1, 0, 0). The quarter turn about Z takes offsets (-1, 0, 0) and
    // (1, 0, 0) to (0, -1, 0) and (0, 1, 0), and the 0.5 move gives the expected positions. A
    // scale of 2 in Z leaves z = 0 alone.
    SelectPoints({0, 1});
    std::map<int, std::string> shown;
    host.dialogReplies.push_back([&shown](DialogLogic& d) {
        shown = d.fieldText;
        d.fieldText[10] = "0.5";     // move X
        d.fieldText[15] = "90";      // rotate Z
        d.fieldText[17] = "nan";     // scale Y: no number, stays 1
        d.fieldText[18] = "2,5";     // scale Z: read as far as it is a number
        return IDOK_;
    });
    OnTransform(ctx);
    EXPECT_EQ(host.dialogsShown, std::vector<std::string>{"TRANSFORM"});
    const std::map<int, std::string> defaults = {{10, "0"}, {11, "0"}, {12, "0"}, {13, "0"},
                                                 {14, "0"}, {15, "0"}, {16, "1"}, {17, "1"},
                                                 {18, "1"}, {19, "0"}};
    EXPECT_EQ(shown, defaults);
    // About the selection's centre (1, 0, 0), then moved by 0.5 in X.
    ExpectNear(Pos(0), Vec3(1.5f, -1, 0), "first");
    ExpectNear(Pos(1), Vec3(1.5f, 1, 0), "second");
    // An undo top of 0 means exactly one step has been pushed.
    EXPECT_EQ(state.undo.undoTop, 0);

    // Cancel changes nothing, and the next dialog starts from the values last used.
    host.dialogReplies.push_back([&shown](DialogLogic& d) {
        shown = d.fieldText;
        return IDCANCEL_;
    });
    OnTransform(ctx);
    EXPECT_EQ(shown[10], "0.5");
    EXPECT_EQ(shown[15], "90");
    EXPECT_EQ(shown[17], "1");
    // The field reads back as "2", so the text "2,5" was kept only as far as its leading number.
    EXPECT_EQ(shown[18], "2");
    EXPECT_EQ(state.undo.undoTop, 0);
}

}  // namespace
}  // namespace commands_test
