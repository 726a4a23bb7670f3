// The Mesh menu through the frame's command routing: each command is one undo step that brings
// the saved file back byte for byte, carries the selection along and says what it did.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/editor_win.h"
#include "edit/undo.h"
#include "model/mesh_ops.h"
#include "resources/resources.h"
#include "support/mesh_fixtures.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace {

using namespace mesh_fixtures;

// Reads the whole file in binary, 4096 bytes at a time, so the bytes compare exactly as Save wrote
// them; a file that cannot be opened gives an empty string rather than a failure.
std::string ReadFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string out;
    if (f == nullptr) return out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
    return out;
}

// A fresh editor per case.
struct Editor {
    // The engine, state and host are declared before win, so they exist when win takes references
    // to them; Construct runs only after every member is built.
    CKestruneWindow engine;
    EditorState state;
    RecordingHost host;
    CEditorWin win{state, engine, host};
    Editor() { win.Construct(); }
};

// The Editor lives on the heap behind a unique_ptr so its address never changes; the reference
// members below bind to it, which is why editor must stay the first member.
struct MeshEditor {
    std::unique_ptr<Editor> editor = std::make_unique<Editor>();
    CKestruneWindow& engine = editor->engine;
    EditorState& state = editor->state;
    RecordingHost& host = editor->host;
    CEditorWin& win = editor->win;
    TempDir dir;
    // Counts the calls to Saved, so each one writes a new file (m0.dat, m1.dat, ...) and no
    // comparison reads a file that a later save overwrote.
    int saves = 0;

    // Both models get the same mesh; GrowStates follows so the point and triangle state arrays
    // that Select writes into by index are there, which means Load must come before Select.
    void Load(const CKestruneModel& m) {
        state.workingModel = m;
        state.displayModel = m;
        state.GrowStates();
    }
    // Only adds selections and clears nothing; indices are not checked, so they must lie within
    // the loaded model.
    void Select(std::initializer_list<int> points, std::initializer_list<int> triangles) {
        for (int p : points) state.pointState[static_cast<size_t>(p)] = Selected;
        for (int t : triangles) state.triangleState[static_cast<size_t>(t)] = Selected;
    }
    // The model as Save writes it.
    std::string Saved() {
        const std::string path = dir / ("m" + std::to_string(saves++) + ".dat");
        // A failed save is recorded as a test failure but still returns whatever the file holds.
        EXPECT_TRUE(state.workingModel.File_Save(path, engine));
        return ReadFile(path);
    }
    // An empty string when nothing was reported, so cases that expect silence compare against "".
    std::string LastStatus() const { return host.statusMessages.empty() ? "" : host.statusMessages.back(); }
};

// Each case gets its own editor, so undo history and selection never carry over: it loads,
// selects, snapshots the file, runs the command once and checks counts, volume, status and exactly
// one new undo step, then requires that Undo restores the snapshot byte for byte and clears
// Modified, and that Redo restores the edited bytes.
TEST(MeshCommands, EachIsOneUndoStepThatBringsTheFileBack) {
    using namespace res;
    struct Case {
        const char* what;
        std::function<CKestruneModel()> model;
        std::initializer_list<int> points, triangles;
        int command;
        // A distance is queued as the OK reply; the check that the queue is empty afterwards fails
        // if the command never showed its dialog.
        std::string distance;  // typed into the dialog; empty: no dialog
        int pointsAfter, trianglesAfter;
        double volumeAfter;
        const char* status;
    };
    auto cube = [] { return Cube(); };
    // Flipping triangles 0 and 5 leaves exactly two facing against their neighbours, which is what
    // the make-normals-consistent case expects to turn.
    auto turned = [] {
        CKestruneModel m = Cube();
        Mesh_Flip_Normals(m, {0, 5});
        return m;
    };
    // Adds points 8 and 9, which no triangle uses: delete loose points takes them away, and make
    // triangle uses them with point 0 (8 points become 10, 12 triangles become 13).
    auto loose = [] {
        CKestruneModel m = Cube();
        m.Point_Add(Vec3(4, 4, 4), false);
        m.Point_Add(Vec3(5, 4, 4), false);
        return m;
    };
    // For example, extruding triangles 4 and 5 by 0.5 adds 4 points and 8 triangles (12 and 20),
    // and the volume rises from 1 to 1.5; flip normals keeps the counts and negates the signed
    // volume to -1.
    const Case cases[] = {
        {"weld selected", cube, {0, 1}, {}, ID_WELD_SELECTED, "", 7, 10, 0.75, "Welded 2 points into one"},
        {"weld by distance", SplitCube, {}, {}, ID_WELD_BY_DISTANCE, "0.0001", 8, 12, 1.0,
         "Welded 16 points within 0.0001"},
        {"mirror the model", cube, {}, {}, ID_MIRROR_X, "", 8, 12, 1.0, "Mirrored the model across X"},
        {"mirror the selection about its centre", cube, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, ID_MIRROR_Z, "",
         8, 12, 1.0, "Mirrored 8 points across Z"},
        {"duplicate", cube, {}, {4, 5}, ID_DUPLICATE, "", 12, 14, 1.0, "Duplicated 4 points and 2 triangles"},
        {"extrude faces", cube, {}, {4, 5}, ID_EXTRUDE_FACES, "0.5", 12, 20, 1.5, "Extruded 2 triangles by 0.5"},
        {"subdivide", cube, {}, {4, 5}, ID_SUBDIVIDE, "", 13, 22, 1.0, "Subdivided 2 triangles"},
        {"make triangle", loose, {0, 8, 9}, {}, ID_MAKE_TRIANGLE, "", 10, 13, 1.0, "Made triangle #12"},
        {"flip normals", cube, {}, {}, ID_FLIP_NORMALS, "", 8, 12, -1.0, "Flipped 12 triangles"},
        {"make normals consistent", turned, {}, {}, ID_MAKE_NORMALS_CONSISTENT, "", 8, 12, 1.0,
         "Turned 2 triangles to face like their neighbours"},
        {"delete loose points", loose, {}, {}, ID_DELETE_LOOSE_POINTS, "", 8, 12, 1.0, "Deleted 2 loose points"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshEditor fresh;
        EditorState& state = fresh.state;
        RecordingHost& host = fresh.host;
        CEditorWin& win = fresh.win;
        auto Saved = [&] { return fresh.Saved(); };
        auto LastStatus = [&] { return fresh.LastStatus(); };
        auto Load = [&](const CKestruneModel& m) { fresh.Load(m); };
        auto Select = [&](std::initializer_list<int> p, std::initializer_list<int> t) { fresh.Select(p, t); };
        Load(c.model());
        Select(c.points, c.triangles);
        const std::string before = Saved();
        // Only this command's own step may appear: steps + 1 is checked below.
        const int steps = state.undo.undoTop;
        if (!c.distance.empty()) host.dialogReplies.push_back(RecordingHost::Ok({{kDistanceField, c.distance}}));
        ASSERT_TRUE(win.OnCommand(c.command));
        EXPECT_TRUE(host.dialogReplies.empty());
        EXPECT_EQ(LastStatus(), c.status);
        EXPECT_EQ(state.workingModel.Point_Get_Count(), c.pointsAfter);
        EXPECT_EQ(state.workingModel.Triangle_Get_Count(), c.trianglesAfter);
        // The volume listed for weld selected is never checked; every other case compares it
        // within 1e-6.
        if (c.command != ID_WELD_SELECTED) {
            EXPECT_NEAR(Mesh_Signed_Volume(state.workingModel), c.volumeAfter, 1e-6);
        }
        EXPECT_TRUE(state.Modified());
        EXPECT_EQ(state.undo.undoTop, steps + 1);
        const std::string after = Saved();
        EXPECT_NE(after, before);
        // Undo must take the revision back to the saved one, because Modified has to read false
        // afterwards.
        ASSERT_TRUE(win.OnCommand(ID_UNDO));
        EXPECT_EQ(Saved(), before);
        EXPECT_FALSE(state.Modified());
        ASSERT_TRUE(win.OnCommand(ID_REDO));
        EXPECT_EQ(Saved(), after);
    }
}

TEST(MeshCommands, WhatCannotRunChangesNothingAndSaysWhy) {
    using namespace res;
    struct Case {
        const char* what;
        std::initializer_list<int> points, triangles;
        int command;
        // With no reply none is queued, and the count check below then requires that no dialog was
        // shown.
        std::function<int(DialogLogic&)> reply;  // empty: no dialog may show
        const char* status;                      // empty: silent (a cancelled dialog)
    };
    const Case cases[] = {
        {"weld one point", {3}, {}, ID_WELD_SELECTED, {}, "Select two or more points to weld"},
        {"weld by distance, nothing near", {}, {}, ID_WELD_BY_DISTANCE, RecordingHost::Ok(),
         "No points lie within 0.0001 of each other"},
        {"weld by a word", {}, {}, ID_WELD_BY_DISTANCE, RecordingHost::Ok({{kDistanceField, "near"}}),
         "The distance must be a number of 0 or more"},
        {"weld by a negative distance", {}, {}, ID_WELD_BY_DISTANCE, RecordingHost::Ok({{kDistanceField, "-1"}}),
         "The distance must be a number of 0 or more"},
        {"weld by distance cancelled", {}, {}, ID_WELD_BY_DISTANCE, RecordingHost::Cancel(), ""},
        {"extrude nothing", {0, 1, 2}, {}, ID_EXTRUDE_FACES, {}, "Select triangles to extrude"},
        {"extrude cancelled", {}, {4}, ID_EXTRUDE_FACES, RecordingHost::Cancel(), ""},
        {"extrude a closed part", {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, ID_EXTRUDE_FACES,
         RecordingHost::Ok(), "The selected triangles face no common direction"},
        {"extrude by infinity", {}, {4}, ID_EXTRUDE_FACES, RecordingHost::Ok({{kDistanceField, "1e99"}}),
         "The distance must be a number of 0 or more"},
        {"subdivide nothing", {}, {}, ID_SUBDIVIDE, {}, "Select triangles to subdivide"},
        {"make triangle of two", {0, 1}, {}, ID_MAKE_TRIANGLE, {}, "Select exactly three points to make a triangle"},
        {"make an existing triangle", {0, 1, 5}, {}, ID_MAKE_TRIANGLE, {}, "These three points already make a triangle"},
        {"make triangle on a line", {0, 1, 8}, {}, ID_MAKE_TRIANGLE, {}, "The three points lie on one line"},
        {"nothing to turn", {}, {}, ID_MAKE_NORMALS_CONSISTENT, {}, "The triangles already face consistently"},
        {"duplicate nothing", {}, {}, ID_DUPLICATE, {}, "Select points or triangles to duplicate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshEditor fresh;
        EditorState& state = fresh.state;
        RecordingHost& host = fresh.host;
        CEditorWin& win = fresh.win;
        auto Saved = [&] { return fresh.Saved(); };
        auto LastStatus = [&] { return fresh.LastStatus(); };
        auto Load = [&](const CKestruneModel& m) { fresh.Load(m); };
        auto Select = [&](std::initializer_list<int> p, std::initializer_list<int> t) { fresh.Select(p, t); };
        // Every case starts from the same cube plus point 8, so that the collinear and
        // already-existing triangle cases have fixed indices to select.
        CKestruneModel m = Cube();
        m.Point_Add(Vec3(2, 0, 0), false);  // 8: on the line through 0 and 1
        Load(m);
        Select(c.points, c.triangles);
        const std::string before = Saved();
        const size_t dialogs = host.dialogsShown.size();
        if (c.reply) host.dialogReplies.push_back(c.reply);
        ASSERT_TRUE(win.OnCommand(c.command));
        // A dialog counts only when a reply was supplied, so a command that asks when it should
        // refuse straight away fails here.
        EXPECT_EQ(host.dialogsShown.size(), dialogs + (c.reply ? 1 : 0));
        EXPECT_EQ(LastStatus(), c.status);
        EXPECT_EQ(Saved(), before);
        // -1 means the fresh editor's undo stack is still empty: a refused command records no
        // step.
        EXPECT_EQ(state.undo.undoTop, -1);
        EXPECT_FALSE(state.Modified());
    }
}

// One editor carries through three commands in turn, so each check depends on the selection the
// previous command left behind.
TEST(MeshCommands, SelectionFollowsWhatWasMade) {
    using namespace res;
    MeshEditor e;
    EditorState& state = e.state;
    RecordingHost& host = e.host;
    CEditorWin& win = e.win;
    auto Load = [&](const CKestruneModel& m) { e.Load(m); };
    auto Select = [&](std::initializer_list<int> p, std::initializer_list<int> t) { e.Select(p, t); };
    Load(Cube());
    Select({}, {4, 5});
    // A hidden point in the selected faces checks that Duplicate leaves the hidden state alone.
    state.pointState[7] = Hidden;
    ASSERT_TRUE(win.OnCommand(ID_DUPLICATE));
    // The copies are selected, the originals no longer; a hidden point stays hidden.
    for (int t = 0; t < 14; ++t) EXPECT_EQ(IsSelected(state.triangleState[static_cast<size_t>(t)]), t >= 12) << t;
    for (int p = 0; p < 12; ++p) EXPECT_EQ(IsSelected(state.pointState[static_cast<size_t>(p)]), p >= 8) << p;
    EXPECT_EQ(state.pointState[7], Hidden);

    // Extruding the copies selects the points of the moved faces only.
    host.dialogReplies.push_back(RecordingHost::Ok({{kDistanceField, "-1"}}));
    ASSERT_TRUE(win.OnCommand(ID_EXTRUDE_FACES));
    for (int p = 0; p < state.workingModel.Point_Get_Count(); ++p)
        EXPECT_EQ(IsSelected(state.pointState[static_cast<size_t>(p)]), p >= 12) << p;
    // 14 triangles before, plus the 8 that extruding the two copies adds.
    EXPECT_EQ(state.workingModel.Triangle_Get_Count(), 14 + 8);
    EXPECT_TRUE(IsSelected(state.triangleState[12]));
    EXPECT_FALSE(IsSelected(state.triangleState[14]));  // a wall

    // Subdividing them keeps every piece selected.
    ASSERT_TRUE(win.OnCommand(ID_SUBDIVIDE));
    // Each selected triangle counts once, whatever its other state bits; the two moved faces give
    // 8 selected pieces.
    int selected = 0;
    for (int t = 0; t < state.workingModel.Triangle_Get_Count(); ++t) selected += IsSelected(state.triangleState[static_cast<size_t>(t)]);
    EXPECT_EQ(selected, 8);
}

}  // namespace
