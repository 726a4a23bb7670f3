// The Edit menu's point and triangle commands and their two dialogs.

#include "edit/edit_commands.h"

#include <unistd.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "edit/commands_fixture.h"

using namespace commands_test;

namespace {

using EditCommands = CommandsFixture;

// Three points and one triangle give the two counts in the message; the caption and style are
// checked exactly as the host recorded them.
TEST_F(EditCommands, InfoShowsCountsWithTheInformationIcon) {
    AddPoint(0, 0, 0);
    AddPoint(1, 0, 0);
    AddPoint(0, 1, 0);
    AddTriangle(0, 1, 2);
    OnInfo(ctx);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Points: 3\nTriangles: 1");
    EXPECT_EQ(host.messages[0].caption, "Vexmora 3D");
    EXPECT_EQ(host.messages[0].style, 0x40);
}

// Add Points and Add Triangles exclude each other; Check Meshes is independent; Extrude turns
// both adding modes off; none of them forgets the Add Triangles picks.
TEST_F(EditCommands, ModeTogglesFollowEachOther) {
    // Each step runs one command and lists the three mode flags expected after it, so the table
    // traces a sequence. A second OnAddPoints turns its mode off, and OnCheckMeshes leaves Add
    // Triangles on. OnExtrudePoints clears both adding modes, whichever of them was on.
    struct Step {
        void (*command)(EditorContext&);
        int addPoints, addTriangles, checkMeshes;
    };
    const Step steps[] = {
        {OnAddPoints, 1, 0, 0},     {OnAddTriangles, 0, 1, 0}, {OnAddPoints, 1, 0, 0},
        {OnAddPoints, 0, 0, 0},     {OnAddTriangles, 0, 1, 0}, {OnCheckMeshes, 0, 1, 1},
        {OnAddTriangles, 0, 0, 1},  {OnCheckMeshes, 0, 0, 0},  {OnAddTriangles, 0, 1, 0},
        {OnExtrudePoints, 0, 0, 0}, {OnAddPoints, 1, 0, 0},    {OnExtrudePoints, 0, 0, 0},
    };
    // One pending corner, point 4, is set before the sequence and must survive all twelve commands
    // unchanged.
    state.pendingCorners[0] = 4;
    state.pendingCornerCount = 1;
    int i = 0;
    for (const Step& s : steps) {
        s.command(ctx);
        EXPECT_EQ(state.addPointsMode, s.addPoints) << "step " << i;
        EXPECT_EQ(state.addTrianglesMode, s.addTriangles) << "step " << i;
        EXPECT_EQ(state.checkMeshesMode, s.checkMeshes) << "step " << i;
        ++i;
    }
    EXPECT_EQ(state.pendingCornerCount, 1);
    EXPECT_EQ(state.pendingCorners[0], 4);
}

// Zero or several selected points: the warning and nothing else, not even an undo step.
TEST_F(EditCommands, EditPointRefusesUnlessExactlyOnePointIsSelected) {
    struct Case {
        const char* name;
        int points;
        std::vector<int> states;
    };
    const Case cases[] = {
        {"empty model", 0, {}},
        {"nothing selected", 3, {Normal, Highlighted, Normal}},
        {"two selected", 3, {Selected, Normal, SelectedHighlighted}},
        {"only hidden", 2, {Hidden, Hidden}},
    };
    // Each case gets its own state and host, sharing only the fixture's engine and cursor, so
    // messages, dialogs and undo history start empty.
    for (const Case& c : cases) {
        EditorState s;
        RecordingHost h;
        EditorContext cx{s, engine, h, cursor};
        for (int k = 0; k < c.points; ++k) {
            s.workingModel.Point_Add(Vec3(float(k), 0, 0), false);
            s.displayModel.Point_Add(Vec3(float(k), 0, 0), false);
        }
        for (size_t k = 0; k < c.states.size(); ++k) s.pointState[k] = c.states[k];
        // A stale selection past the model's end does not count.
        s.pointState[50] = Selected;
        OnEditPoint(cx);
        ASSERT_EQ(h.messages.size(), 1u) << c.name;
        EXPECT_EQ(h.messages[0].text, "Please select exactly one point.") << c.name;
        EXPECT_EQ(h.messages[0].caption, "Vexmora 3D") << c.name;
        EXPECT_EQ(h.messages[0].style, 0x30) << c.name;
        EXPECT_TRUE(h.dialogsShown.empty()) << c.name;
        // -1 means the refusal pushed no undo step at all, unlike a cancelled dialog.
        EXPECT_EQ(s.undo.undoTop, -1) << c.name;
    }
}

// Point 1 holds 1e20, whose nearest float printed with six decimals is the long digit string. So
// the field shows the full value, not exponent notation. The dialog opens with focus on field 5
// and is cancelled without a change.
TEST_F(EditCommands, EditPointShowsEachCoordinateInFullSixDecimals) {
    AddPoint(9, 9, 9);
    AddPoint(1.5f, -0.25f, 1e20f);
    SelectPoints({1});
    host.dialogReplies.push_back([&](DialogLogic& d) {
        EXPECT_EQ(d.fieldText[5], "1.500000");
        EXPECT_EQ(d.fieldText[6], "-0.250000");
        EXPECT_EQ(d.fieldText[7], "100000002004087734272.000000");
        EXPECT_EQ(d.focusId, 5);
        return IDCANCEL_;
    });
    OnEditPoint(ctx);
    ASSERT_EQ(host.dialogsShown.size(), 1u);
    EXPECT_EQ(host.dialogsShown[0], "EDIT_POINT");
    EXPECT_TRUE(host.messages.empty());
}

// Texts read as strtod reads them in the C locale; a field with no finite float value keeps
// its coordinate, so neither NaN nor infinity reaches the model.
TEST_F(EditCommands, EditPointReadsFieldsLikeStrtodAndKeepsNonFiniteOnes) {
    // The three field texts and the position they should give. "abc" and "" read as 0, and "
    // 7xyz" reads as 7 after skipping spaces and stopping at x. "0x10" reads as hex 16, "1,5"
    // stops at the comma and gives 1, and "+.5" gives 0.5. "nan", "inf", "1e999", "-infinity" and
    // "1e39" (finite as a double but beyond float range) keep the old 1.5, 2 or 3. "1e-50"
    // underflows to 0, and "-0" keeps its sign bit, which SameBits detects.
    struct Case {
        const char *x, *y, *z;
        Vec3 expected;
    };
    const Case cases[] = {
        {"2.5", "-1", "3e2", {2.5f, -1, 300}},    {"abc", "", "  7xyz", {0, 0, 7}},
        {"0x10", "1,5", "+.5", {16, 1, 0.5f}},    {"nan", "inf", "1e999", {1.5f, 2, 3}},
        {"-infinity", "1e39", "4", {1.5f, 2, 4}}, {"1e-50", "-0", "3.4e38", {0, -0.0f, 3.4e38f}},
    };
    for (const Case& c : cases) {
        EditorState s;
        RecordingHost h;
        EditorContext cx{s, engine, h, cursor};
        for (CKestruneModel* m : {&s.workingModel, &s.displayModel}) {
            // Point 0 is left unselected and point 1 gets a colour, so the test can check that
            // only point 1's position changes.
            m->Point_Add(Vec3(7, 7, 7), false);
            m->Point_Add(Vec3(1.5f, 2, 3), false);
            m->points[1].color = Vec3(0.1f, 0.2f, 0.3f);
        }
        // SelectedHighlighted still counts as the one selected point.
        s.pointState[1] = SelectedHighlighted;
        h.dialogReplies.push_back(RecordingHost::Ok({{5, c.x}, {6, c.y}, {7, c.z}}));
        OnEditPoint(cx);
        const std::string name = std::string(c.x) + " " + c.y + " " + c.z;
        for (const CKestruneModel* m : {&s.workingModel, &s.displayModel}) {
            EXPECT_TRUE(SameBits(m->points[1].position, c.expected))
                << name << ": " << m->points[1].position.x << " " << m->points[1].position.y << " "
                << m->points[1].position.z;
            EXPECT_TRUE(SameBits(m->points[1].color, Vec3(0.1f, 0.2f, 0.3f))) << name;
            EXPECT_TRUE(SameBits(m->points[0].position, Vec3(7, 7, 7))) << name;
        }
        // Each case pushes one step, even when fields are rejected, and undoing it restores (1.5,
        // 2, 3).
        EXPECT_EQ(s.undo.undoTop, 0) << name;
        Undo(s);
        EXPECT_TRUE(SameBits(s.workingModel.points[1].position, Vec3(1.5f, 2, 3))) << name;
    }
}

// Editing a field and then cancelling keeps the position, yet one undo step is still left (undoTop
// 0); the step does not depend on the dialog's answer.
TEST_F(EditCommands, EditPointCancelLeavesAnEmptyUndoStep) {
    AddPoint(1, 2, 3);
    SelectPoints({0});
    host.dialogReplies.push_back([](DialogLogic& d) {
        d.fieldText[5] = "100";
        return IDCANCEL_;
    });
    OnEditPoint(ctx);
    EXPECT_TRUE(SameBits(Pos(0), Vec3(1, 2, 3)));
    EXPECT_EQ(state.undo.undoTop, 0);
}

// A user locale with a decimal comma changes neither what the dialog shows nor how it reads.
TEST_F(EditCommands, EditPointIgnoresTheProcessLocale) {
    // Copied into a std::string because the text setlocale returns may be overwritten by the next
    // setlocale call.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    const char* comma = nullptr;
    // Tries a few locales that use a decimal comma and keeps the first one that is installed; the
    // test is skipped if none is.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"})
        if (std::setlocale(LC_ALL, name)) {
            comma = name;
            break;
        }
    if (!comma) GTEST_SKIP() << "no locale with a decimal comma is installed";
    AddPoint(1.5f, 0, 0);
    SelectPoints({0});
    std::string shown;
    host.dialogReplies.push_back([&](DialogLogic& d) {
        shown = d.fieldText[5];
        d.fieldText[6] = "2.25";
        d.fieldText[7] = "1,5";
        return IDOK_;
    });
    OnEditPoint(ctx);
    // The old locale is restored right after the call, before any expectation can fail, so later
    // tests do not run in the comma locale.
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(shown, "1.500000");
    // "1,5" still reads as 1, as it does in the C locale, and not as 1.5.
    EXPECT_TRUE(SameBits(Pos(0), Vec3(1.5f, 2.25f, 1)));
}

// Scaling is about the origin, of the selected points only, on both models.
TEST_F(EditCommands, ScalePointsMultipliesSelectedPositions) {
    // Each case gives a factor text and where point 1 should land. A factor of 2 gives (2, 4, 6).
    // "abc" and "" read as 0 and move the point to the origin. "nan", "inf", "1e999" and "1e39"
    // have no finite float value, so the point stays where it was.
    struct Case {
        const char* text;
        Vec3 expected;  // point 1, at (1, 2, 3)
    };
    const Case cases[] = {
        {"2", {2, 4, 6}},   {"1.0", {1, 2, 3}},   {"-0.5", {-0.5f, -1, -1.5f}},
        {"abc", {0, 0, 0}}, {"", {0, 0, 0}},      {"nan", {1, 2, 3}},
        {"inf", {1, 2, 3}}, {"1e999", {1, 2, 3}}, {"1e39", {1, 2, 3}},
    };
    for (const Case& c : cases) {
        EditorState s;
        RecordingHost h;
        EditorContext cx{s, engine, h, cursor};
        // Point 0 is unselected, so it must not move. Point 2 at (-10, 20, 0.5) is selected too
        // and must stay finite under every factor.
        for (CKestruneModel* m : {&s.workingModel, &s.displayModel}) {
            m->Point_Add(Vec3(5, 5, 5), false);
            m->Point_Add(Vec3(1, 2, 3), false);
            m->Point_Add(Vec3(-10, 20, 0.5f), false);
        }
        s.pointState[1] = Selected;
        s.pointState[2] = SelectedHighlighted;
        std::string initial;
        h.dialogReplies.push_back([&](DialogLogic& d) {
            initial = d.fieldText[8];
            d.fieldText[8] = c.text;
            return IDOK_;
        });
        OnScalePoints(cx);
        // The factor field starts at "1.0", so confirming without editing changes nothing.
        EXPECT_EQ(initial, "1.0");
        ASSERT_EQ(h.dialogsShown.size(), 1u);
        EXPECT_EQ(h.dialogsShown[0], "SCALE_POINTS");
        EXPECT_EQ(s.undo.undoTop, 0);
        for (const CKestruneModel* m : {&s.workingModel, &s.displayModel}) {
            EXPECT_TRUE(SameBits(m->points[1].position, c.expected)) << c.text;
            EXPECT_TRUE(SameBits(m->points[0].position, Vec3(5, 5, 5))) << c.text;
            EXPECT_TRUE(std::isfinite(m->points[2].position.x)) << c.text;
        }
    }
}

// A factor that would overflow one selected point scales none of them.
TEST_F(EditCommands, ScalePointsRefusesAnOverflowingFactor) {
    // 1e30 times 1e10 is 1e40, beyond float range, so the whole command is refused. Point 0 stays
    // at (1, 1, 1) even though it alone would scale without trouble.
    AddPoint(1, 1, 1);
    AddPoint(1e30f, 0, 0);
    SelectPoints({0, 1});
    host.dialogReplies.push_back(RecordingHost::Ok({{8, "1e10"}}));
    OnScalePoints(ctx);
    EXPECT_TRUE(SameBits(Pos(0), Vec3(1, 1, 1)));
    EXPECT_TRUE(SameBits(Pos(1), Vec3(1e30f, 0, 0)));
}

// One step from the empty model and one from the cancelled dialog give undoTop 1, that is two
// steps.
TEST_F(EditCommands, ScalePointsPushesAnUndoStepEvenWhenCancelledOrEmpty) {
    host.dialogReplies.push_back(RecordingHost::Ok({{8, "3"}}));
    OnScalePoints(ctx);  // empty model
    AddPoint(1, 2, 3);
    SelectPoints({0});
    host.dialogReplies.push_back(RecordingHost::Cancel());
    OnScalePoints(ctx);
    EXPECT_TRUE(SameBits(Pos(0), Vec3(1, 2, 3)));
    EXPECT_EQ(state.undo.undoTop, 1);
}

TEST_F(EditCommands, ExtrudeBuildsTheStripBetweenSelectedPointsAndTheirCopies) {
    for (int k = 0; k < 10; ++k) AddPoint(float(k), float(k * k), -float(k));
    AddTriangle(0, 1, 3);
    // Points 2, 5 and 7 are selected. Hidden point 8 and Highlighted point 9 test how unselected
    // states come through.
    SelectPoints({2, 5, 7});
    state.pointState[8] = Hidden;
    state.pointState[9] = Highlighted;
    state.triangleState[0] = Selected;
    // Stale entries where the new elements land.
    state.triangleState[1] = Hidden;
    state.triangleState[3] = Selected;
    state.addPointsMode = 1;

    OnExtrudePoints(ctx);

    // The whole extrusion is a single undo step, and it also switches Add Points mode off.
    EXPECT_EQ(state.undo.undoTop, 0);
    EXPECT_EQ(state.addPointsMode, 0);
    for (const CKestruneModel* m : {&state.workingModel, &state.displayModel}) {
        ASSERT_EQ(m->Point_Get_Count(), 13);
        const int copies[3] = {2, 5, 7};
        for (int i = 0; i < 3; ++i) {
            const MeshPoint& p = m->points[static_cast<size_t>(10 + i)];
            EXPECT_TRUE(SameBits(p.position, m->points[static_cast<size_t>(copies[i])].position));
            EXPECT_TRUE(SameBits(p.color, Vec3(1, 1, 1)));
        }
        ASSERT_EQ(m->Triangle_Get_Count(), 5);
        // For each neighbouring pair of selected points a, b with copies a', b', the strip adds
        // (a, a', b') and (b', b, a). The pairs (2, 5) and (5, 7), with copies 10, 11 and 12, give
        // these four triangles after the existing one.
        const int expected[4][3] = {{2, 10, 11}, {11, 5, 2}, {5, 11, 12}, {12, 7, 5}};
        for (int t = 0; t < 4; ++t) {
            const MeshTriangle& tri = m->triangles[static_cast<size_t>(t + 1)];
            for (int k = 0; k < 3; ++k) EXPECT_EQ(tri.point_index[k], expected[t][k]) << t;
            // New triangles carry texture -1 and the uv (0, 1, 0) at corner 0.
            EXPECT_EQ(tri.texture, -1);
            EXPECT_TRUE(SameBits(tri.uv[0], Vec3(0, 1, 0)));
        }
    }
    // The originals lose their selection and the copies 10 to 12 take it. Hidden point 8 stays
    // Hidden, but point 9's highlight is cleared to Normal.
    const int points[13] = {Normal, Normal, Normal, Normal,   Normal,   Normal,  Normal,
                            Normal, Hidden, Normal, Selected, Selected, Selected};
    for (int k = 0; k < 13; ++k)
        EXPECT_EQ(state.pointState[static_cast<size_t>(k)], points[k]) << k;
    // Triangle 0 keeps its selection. The stale entries where the new triangles land, Hidden at 1
    // and Selected at 3, are reset to Normal.
    const int triangles[5] = {Selected, Normal, Normal, Normal, Normal};
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(state.triangleState[static_cast<size_t>(t)], triangles[t]) << t;
}

// A single selected point has no neighbour to pair with, so only a white copy at the same place is
// added and no triangle. Here the original stays Selected and the copy is Normal.
TEST_F(EditCommands, ExtrudeOfOnePointAddsOneCoincidentWhitePointOnly) {
    AddPoint(1, 2, 3);
    AddPoint(4, 5, 6);
    SelectPoints({1});
    OnExtrudePoints(ctx);
    for (const CKestruneModel* m : {&state.workingModel, &state.displayModel}) {
        ASSERT_EQ(m->Point_Get_Count(), 3);
        EXPECT_TRUE(SameBits(m->points[2].position, Vec3(4, 5, 6)));
        EXPECT_TRUE(SameBits(m->points[2].color, Vec3(1, 1, 1)));
        EXPECT_EQ(m->Triangle_Get_Count(), 0);
    }
    EXPECT_EQ(state.pointState[1], Selected);
    EXPECT_EQ(state.pointState[2], Normal);
}

// With 1200 points the state array has exactly 1200 entries, so the copy at index 1200 needs the
// array to grow and must get a Normal entry.
TEST_F(EditCommands, ExtrudeOfOnePointPastTheStateArraysGivesTheCopyItsEntry) {
    for (int k = 0; k < 1200; ++k) AddPoint(float(k), 0, 0);
    ASSERT_EQ(state.pointState.size(), 1200u);
    SelectPoints({7});
    OnExtrudePoints(ctx);
    ASSERT_EQ(state.workingModel.Point_Get_Count(), 1201);
    ASSERT_GE(state.pointState.size(), 1201u);
    EXPECT_EQ(state.pointState[1200], Normal);
}

// The empty model and the model with only a hidden point each push one step (undoTop 1). Neither
// adds a point, and the hidden state is left as it was.
TEST_F(EditCommands, ExtrudeWithNothingToExtrudeOnlyPushesAnUndoStep) {
    OnExtrudePoints(ctx);  // empty model
    AddPoint(1, 2, 3);
    state.pointState[0] = Hidden;
    OnExtrudePoints(ctx);  // nothing selected
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 1);
    EXPECT_EQ(state.pointState[0], Hidden);
    EXPECT_EQ(state.undo.undoTop, 1);
}

// Past the state arrays' first capacity: the states grow with the model.
TEST_F(EditCommands, ExtrudeBeyondTheStateCapacity) {
    // 1500 selected points give 1500 copies at indices 1500 to 2999 and 2 * 1499 = 2998 triangles.
    // The last one, index 2997, is (copy of 1499, 1499, 1498), so its third corner is 1498.
    for (int k = 0; k < 1500; ++k) state.workingModel.Point_Add(Vec3(float(k), 0, 0), false);
    state.displayModel = state.workingModel;
    // The points went straight into the model, so GrowStates sizes the state arrays before the
    // loop writes 1500 entries.
    state.GrowStates();
    for (int k = 0; k < 1500; ++k) state.pointState[static_cast<size_t>(k)] = Selected;
    OnExtrudePoints(ctx);
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 3000);
    EXPECT_EQ(state.workingModel.Triangle_Get_Count(), 2 * 1499);
    ASSERT_GE(state.pointState.size(), 3000u);
    ASSERT_GE(state.triangleState.size(), 2998u);
    EXPECT_EQ(state.pointState[1499], Normal);
    EXPECT_EQ(state.pointState[2999], Selected);
    EXPECT_EQ(state.workingModel.triangles[2997].point_index[2], 1498);
}

// Reversing swaps corners 0 and 2 together with their uvs, so (1, 2, 3) becomes (3, 2, 1). Group,
// texture and the unselected triangle 0 are untouched. A second reversal restores every bit, and
// the two commands leave two steps.
TEST_F(EditCommands, ReverseTrianglesSwapsCornersZeroAndTwoOfTheSelection) {
    for (int k = 0; k < 4; ++k) AddPoint(float(k), 0, 0);
    AddTriangle(0, 1, 2);
    AddTriangle(1, 2, 3);
    for (CKestruneModel* m : {&state.workingModel, &state.displayModel})
        for (MeshTriangle& t : m->triangles) {
            t.uv[0] = Vec3(0.1f, 0.2f, 0.3f);
            t.uv[1] = Vec3(0.4f, 0.5f, 0.6f);
            t.uv[2] = Vec3(0.7f, 0.8f, 0.9f);
            t.group = 3;
            t.texture = 1;
        }
    SelectTriangles({1});
    const CKestruneModel before = state.workingModel;

    OnReverseTriangles(ctx);
    for (const CKestruneModel* m : {&state.workingModel, &state.displayModel}) {
        const MeshTriangle& t = m->triangles[1];
        EXPECT_EQ(t.point_index[0], 3);
        EXPECT_EQ(t.point_index[1], 2);
        EXPECT_EQ(t.point_index[2], 1);
        EXPECT_TRUE(SameBits(t.uv[0], Vec3(0.7f, 0.8f, 0.9f)));
        EXPECT_TRUE(SameBits(t.uv[1], Vec3(0.4f, 0.5f, 0.6f)));
        EXPECT_TRUE(SameBits(t.uv[2], Vec3(0.1f, 0.2f, 0.3f)));
        EXPECT_EQ(t.group, 3);
        EXPECT_EQ(t.texture, 1);
        EXPECT_EQ(m->triangles[0].point_index[0], 0);
    }
    OnReverseTriangles(ctx);
    ExpectSameModel(state.workingModel, before, "reversed twice");
    EXPECT_EQ(state.undo.undoTop, 1);
}

// Within 0.05 (strictly) merges; the survivor keeps its own position and the point that slid
// into the index just compared waits for the next run.
TEST_F(EditCommands, RemoveDuplicatesMergeDistanceAndSkippedNeighbour) {
    // With the sliding rule from the comment above, "chain of five" compares 0 with 1 and merges
    // them. Old 2 slides into index 1 and is skipped, 0 then merges with old 3, and old 2 merges
    // with old 4, leaving 0 and 2. "diagonal" shows that distance is Euclidean: 0.02 on each axis
    // is about 0.035 away and merges, while 0.04 on each axis is about 0.069 away and stays.
    struct Case {
        const char* name;
        std::vector<Vec3> points;
        std::vector<int> afterFirst, afterSecond;  // surviving original indices
    };
    const Case cases[] = {
        {"0.049 apart", {{0, 0, 0}, {0.049f, 0, 0}}, {0}, {0}},
        {"0.05 apart", {{0, 0, 0}, {0.05f, 0, 0}}, {0, 1}, {0, 1}},
        {"diagonal", {{0, 0, 0}, {0.02f, 0.02f, 0.02f}, {0.04f, 0.04f, 0.04f}}, {0, 2}, {0, 2}},
        {"across a cell border", {{0.049f, 0, 0}, {0.051f, 0, 0}}, {0}, {0}},
        {"either side of zero", {{0, -0.001f, 0}, {0, 0.001f, 0}}, {0}, {0}},
        {"three within 0.05", {{0, 0, 0}, {0.01f, 0, 0}, {0, 0.02f, 0}}, {0, 2}, {0}},
        {"chain of five", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {0, 2}, {0}},
        {"far apart", {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}}, {0, 1, 2}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        EditorState s;
        RecordingHost h;
        EditorContext cx{s, engine, h, cursor};
        for (const Vec3& p : c.points) s.workingModel.Point_Add(p, false);
        s.displayModel = s.workingModel;
        // Two runs per case, each checked against its own list of survivors; the display model
        // must match the working model after each run, and the two runs leave two steps.
        for (int run = 0; run < 2; ++run) {
            OnRemoveDuplicates(cx);
            const std::vector<int>& expected = run == 0 ? c.afterFirst : c.afterSecond;
            ASSERT_EQ(s.workingModel.points.size(), expected.size()) << c.name << " run " << run;
            for (size_t k = 0; k < expected.size(); ++k)
                EXPECT_TRUE(SameBits(s.workingModel.points[k].position,
                                     c.points[static_cast<size_t>(expected[k])]))
                    << c.name << " run " << run << " point " << k;
            ExpectSameModel(s.displayModel, s.workingModel, c.name);
        }
        EXPECT_EQ(s.undo.undoTop, 1);
    }
}

// Remove Duplicates runs as long work that can be cancelled: cancelled, the mesh, its states
// and the history stay as they were; let run, it is one undo step.
TEST_F(EditCommands, RemoveDuplicatesCancelledChangesNothing) {
    // Points 0 and 1 are 0.01 apart, and the two triangles are identical, so a full run merges
    // both kinds.
    AddPoint(0, 0, 0);
    AddPoint(0.01f, 0, 0);
    AddPoint(1, 0, 0);
    state.workingModel.Triangle_Add(0, 1, 2);
    state.workingModel.Triangle_Add(0, 1, 2);
    state.displayModel = state.workingModel;
    state.GrowStates();
    state.pointState[1] = Selected;
    const CKestruneModel before = state.workingModel;
    const int undoTop = state.undo.undoTop;
    const uint64_t revision = state.documentRevision;

    // With the host set to cancel, the long work runs once. Positions, states, undoTop and
    // documentRevision must all be as they were.
    host.cancelLongWork = true;
    OnRemoveDuplicates(ctx);
    ASSERT_EQ(host.longWork.size(), 1u);
    ExpectSameModel(state.workingModel, before, "cancelled");
    ExpectSameModel(state.displayModel, before, "cancelled");
    EXPECT_EQ(state.pointState[1], Selected);
    EXPECT_EQ(state.undo.undoTop, undoTop);
    EXPECT_EQ(state.documentRevision, revision);

    host.cancelLongWork = false;
    // Run to the end, point 1 merges into point 0 and the two triangles reduce to one. That adds
    // exactly one step and changes the revision.
    OnRemoveDuplicates(ctx);
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 2);
    EXPECT_EQ(state.workingModel.Triangle_Get_Count(), 1);
    EXPECT_EQ(state.pointState[0], Normal);  // the selected point merged into point 0
    EXPECT_EQ(state.undo.undoTop, undoTop + 1);
    EXPECT_NE(state.documentRevision, revision);
}

// Corners move onto the survivor (a triangle may end with two equal corners) and the state
// entries stay with their points.
TEST_F(EditCommands, RemoveDuplicatesRenumbersCornersAndKeepsStatesAttached) {
    AddPoint(0, 0, 0);      // 0
    AddPoint(1, 0, 0);      // 1
    AddPoint(0.01f, 0, 0);  // 2 -> 0
    AddPoint(0, 1, 0);      // 3
    AddPoint(1, 0.02f, 0);  // 4 -> 1
    AddPoint(2, 2, 2);      // 5
    AddTriangle(2, 3, 0);
    AddTriangle(4, 5, 1);
    AddTriangle(3, 4, 5);
    state.pointState[2] = Selected;
    state.pointState[3] = Hidden;
    state.pointState[5] = SelectedHighlighted;
    state.triangleState[2] = Hidden;
    OnRemoveDuplicates(ctx);
    // Once points 2 and 4 are gone, old 3 and 5 become 2 and 3. So (2, 3, 0) becomes (0, 2, 0),
    // (4, 5, 1) becomes (1, 3, 1), and (3, 4, 5) becomes (2, 1, 3).
    const int expected[3][3] = {{0, 2, 0}, {1, 3, 1}, {2, 1, 3}};
    for (const CKestruneModel* m : {&state.workingModel, &state.displayModel}) {
        ASSERT_EQ(m->Point_Get_Count(), 4);
        ASSERT_EQ(m->Triangle_Get_Count(), 3);
        for (int t = 0; t < 3; ++t)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(m->triangles[static_cast<size_t>(t)].point_index[k], expected[t][k])
                    << t << " " << k;
    }
    // Old point 3's Hidden and point 5's SelectedHighlighted move down with their points to
    // indices 2 and 3. The removed point 2's Selected is dropped, and the freed entries 4 and 5
    // are Normal.
    const int states[6] = {Normal, Normal, Hidden, SelectedHighlighted, Normal, Normal};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(state.pointState[static_cast<size_t>(k)], states[k]) << k;
    EXPECT_EQ(state.triangleState[2], Hidden);
}

// Equal means group, texture, corners in order and every uv component; transparency, centre
// and normal do not count.
TEST_F(EditCommands, RemoveDuplicatesTriangleEquality) {
    // Each case changes the second of two identical triangles and says whether it is then removed.
    // A uv component set to -0.0 still matches, so uvs are compared by value, not by bits. A
    // change as small as 1e-30 is enough to keep the triangle.
    struct Case {
        const char* name;
        void (*change)(MeshTriangle&);
        bool removed;
    };
    const Case cases[] = {
        {"identical", [](MeshTriangle&) {}, true},
        {"transparency", [](MeshTriangle& t) { t.transparency = 0.5f; }, true},
        {"centre and normal",
         [](MeshTriangle& t) {
             t.center = Vec3(1, 2, 3);
             t.normal = Vec3(0, 0, 1);
         },
         true},
        {"negative zero uv", [](MeshTriangle& t) { t.uv[2].x = -0.0f; }, true},
        {"uv u", [](MeshTriangle& t) { t.uv[1].x = 0.5f; }, false},
        {"uv z", [](MeshTriangle& t) { t.uv[0].z = 1e-30f; }, false},
        {"group", [](MeshTriangle& t) { t.group = 1; }, false},
        {"texture", [](MeshTriangle& t) { t.texture = 0; }, false},
        {"rotated corners",
         [](MeshTriangle& t) {
             t = {};
             t.point_index[0] = 1;
             t.point_index[1] = 2;
             t.point_index[2] = 0;
             t.texture = -1;
             t.uv[0] = Vec3(0, 1, 0);
             t.uv[1] = Vec3(1, 1, 0);
         },
         false},
    };
    for (const Case& c : cases) {
        EditorState s;
        RecordingHost h;
        EditorContext cx{s, engine, h, cursor};
        for (int k = 0; k < 3; ++k)
            s.workingModel.Point_Add(Vec3(float(k), float(k % 2), 0), false);
        s.workingModel.Triangle_Add(0, 1, 2);
        s.workingModel.Triangle_Add(0, 1, 2);
        c.change(s.workingModel.triangles[1]);
        s.displayModel = s.workingModel;
        s.triangleState[1] = Selected;
        OnRemoveDuplicates(cx);
        EXPECT_EQ(s.workingModel.Triangle_Get_Count(), c.removed ? 1 : 2) << c.name;
        EXPECT_EQ(s.displayModel.Triangle_Get_Count(), c.removed ? 1 : 2) << c.name;
        // A removed duplicate's state entry is reset to Normal; a kept triangle stays Selected.
        EXPECT_EQ(s.triangleState[1], c.removed ? Normal : Selected) << c.name;
    }
}

// A NaN texture coordinate never compares equal, so such triangles all stay.
TEST_F(EditCommands, RemoveDuplicatesKeepsTrianglesWithNaNCoordinates) {
    // NaN is unequal to everything under ==, itself included, so none of the three triangles
    // matches another.
    for (int k = 0; k < 3; ++k) AddPoint(float(k), 0, 0);
    for (int t = 0; t < 3; ++t) AddTriangle(0, 1, 2);
    for (CKestruneModel* m : {&state.workingModel, &state.displayModel})
        for (MeshTriangle& t : m->triangles) t.uv[1].y = std::nanf("");
    OnRemoveDuplicates(ctx);
    EXPECT_EQ(state.workingModel.Triangle_Get_Count(), 3);
}

// Points with non-finite coordinates are at no finite distance from anything.
TEST_F(EditCommands, RemoveDuplicatesIgnoresNonFinitePoints) {
    // Two infinite and two NaN points stay apart. The two 3e38 points are equal and merge, and
    // -3e38 is far from both, so seven points become six.
    const float inf = INFINITY, nan = std::nanf("");
    AddPoint(inf, 0, 0);
    AddPoint(inf, 0, 0);
    AddPoint(nan, 0, 0);
    AddPoint(nan, 0, 0);
    AddPoint(3e38f, 0, 0);
    AddPoint(3e38f, 0, 0);
    AddPoint(-3e38f, -3e38f, 0);
    OnRemoveDuplicates(ctx);
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 6);
}

// Either side of 2^20, where neighbouring floats are 0.0625 apart: only equal values merge.
TEST_F(EditCommands, RemoveDuplicatesAtLargeCoordinates) {
    // big and the float just below it are 0.0625 apart, beyond 0.05, so both stay, while the
    // second copy of big merges. y values 5 and 5.01 are 0.01 apart and merge. The two equal 1e20
    // points merge, but their float neighbour is far away, so eight points become five.
    const float big = 1048576.0f;
    AddPoint(big, 0, 0);
    AddPoint(std::nextafter(big, 0.0f), 0, 0);
    AddPoint(big, 0, 0);
    AddPoint(-big, 5, 0);
    AddPoint(-big, 5.01f, 0);
    AddPoint(1e20f, 1e20f, -1e20f);
    AddPoint(1e20f, 1e20f, -1e20f);
    AddPoint(std::nextafter(1e20f, 0.0f), 1e20f, -1e20f);
    OnRemoveDuplicates(ctx);
    const Vec3 left[] = {{big, 0, 0},
                         {std::nextafter(big, 0.0f), 0, 0},
                         {-big, 5, 0},
                         {1e20f, 1e20f, -1e20f},
                         {std::nextafter(1e20f, 0.0f), 1e20f, -1e20f}};
    ASSERT_EQ(state.workingModel.Point_Get_Count(), 5);
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(SameBits(Pos(k), left[k])) << k;
}

// The records go to the engine's log when it has one.
TEST_F(EditCommands, RemoveDuplicatesWritesItsRecordsToTheEngineLog) {
    // The log path is made unique per process. The inner block ends the logged window's lifetime
    // before the file is read back and removed.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("vexmora-dup-" + std::to_string(::getpid()) + ".rtf"))
                                 .string();
    {
        CKestruneWindow logged(path.c_str());
        EditorContext cx{state, logged, host, cursor};
        for (int k = 0; k < 3; ++k) AddPoint(float(k), 0, 0);
        for (int t = 0; t < 3; ++t) AddTriangle(0, 1, 2);
        OnRemoveDuplicates(cx);
    }
    std::ifstream in(path);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    // The records must appear in this order. Once triangle 1 is removed, the pass for x1 = 1
    // checks only 2..2 and there is no pass for x1 = 2, which leaves two triangles.
    const char* records[] = {"Removing duplicate triangles [3 total]",
                             "x1 = 0 [going to check 1..3]", "Removing duplicate triangle [1]",
                             "x1 = 1 [going to check 2..2]"};
    size_t at = 0;
    for (const char* r : records) {
        const size_t found = log.find(r, at);
        ASSERT_NE(found, std::string::npos) << r;
        at = found;
    }
    EXPECT_EQ(log.find("x1 = 2"), std::string::npos);
    EXPECT_EQ(state.workingModel.Triangle_Get_Count(), 2);
}

// Even an empty model gets one undo step (undoTop 0).
TEST_F(EditCommands, RemoveDuplicatesOnAnEmptyModelOnlyPushesAnUndoStep) {
    OnRemoveDuplicates(ctx);
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 0);
    EXPECT_EQ(state.undo.undoTop, 0);
}

// A display copy out of step with the working model is refreshed from it, never indexed past.
TEST_F(EditCommands, RemoveDuplicatesWithADisplayCopyOutOfStep) {
    // The working model has four coincident points and two triangles, while the display model
    // holds one unrelated point. The run merges the points down to two, and the display must then
    // equal the working model exactly.
    for (int k = 0; k < 4; ++k) state.workingModel.Point_Add(Vec3(0, 0, 0), false);
    state.workingModel.Triangle_Add(0, 1, 2);
    state.workingModel.Triangle_Add(0, 1, 2);
    state.displayModel.Point_Add(Vec3(9, 9, 9), false);
    OnRemoveDuplicates(ctx);
    ASSERT_EQ(state.workingModel.Point_Get_Count(), 2);
    ExpectSameModel(state.displayModel, state.workingModel, "display");
}

}  // namespace
