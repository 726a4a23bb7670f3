// The twenty-step undo history, Redo, shared steps and document revisions.

#include <cstring>
#include <functional>
#include <optional>
#include <random>

#include "app/texture_commands.h"
#include "edit/edit_commands.h"
#include "edit/texture_remap.h"
#include "interaction_fixture.h"
#include "resources/resources.h"

namespace interact_test {
namespace {

using UndoHistoryTest = EditorFixture;

TEST_F(UndoHistoryTest, UndoWithNothingStoredOnlyAsksForAFrame) {
    AddPoint(1, 2, 3);
    state.pointState[0] = Selected;
    Undo(state);
    // Fifty is the frame request that Undo leaves whether or not anything was restored.
    EXPECT_EQ(state.repaintTicks, 50);
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 1);
    EXPECT_EQ(P(0), Selected);
    // undoTop stays at -1, the value of an empty history.
    EXPECT_EQ(state.undo.undoTop, -1);
}

TEST_F(UndoHistoryTest, TwentyOnePushesKeepTheNewestTwenty) {
    // Snapshot k is taken with k points, point k - 1 selected.
    for (int k = 1; k <= 21; ++k) {
        AddPoint(float(k), 0, 0);
        state.pointState[static_cast<size_t>(k - 1)] = Selected;
        // Twenty-one pushes go into twenty slots, so snapshot 1 is dropped and undoTop stops at
        // 19.
        PushUndoSnapshot(state);
    }
    EXPECT_EQ(state.undo.undoTop, 19);
    // A 22nd point is added after the last push, so the first Undo has a change to take away.
    AddPoint(99, 0, 0);
    // Each Undo goes back one snapshot: the first restores snapshot 21 with 21 points, and the
    // last restores snapshot 2 with 2 points.
    for (int k = 21; k >= 2; --k) {
        state.repaintTicks = 0;
        Undo(state);
        EXPECT_EQ(state.repaintTicks, 50);
        ASSERT_EQ(state.workingModel.Point_Get_Count(), k);
        // The display model is reset along with the working model on every Undo.
        EXPECT_EQ(state.displayModel.Point_Get_Count(), k);
        EXPECT_EQ(state.workingModel.points.back().position, Vec3(float(k), 0, 0));
        EXPECT_EQ(P(k - 1), Selected);
        EXPECT_EQ(P(k), Normal) << "entry " << k << " was selected only after this snapshot";
    }
    EXPECT_EQ(state.undo.undoTop, -1);
    Undo(state);  // the first snapshot was dropped
    // Snapshot 1 is gone, so the model stays at the 2 points of snapshot 2.
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 2);
    EXPECT_EQ(state.repaintTicks, 50);
}

TEST_F(UndoHistoryTest, SnapshotHoldsModelAndStatesAsTheyStood) {
    AddPoint(0, 0, 0);
    AddPoint(1, 0, 0);
    AddPoint(0, 1, 0);
    AddTriangle(0, 1, 2);
    state.workingModel.triangles[0].group = 3;
    state.workingModel.pivot = Vec3(1, 2, 3);
    state.pointState[1] = Hidden;
    state.triangleState[0] = SelectedHighlighted;
    state.pointState[500] = Selected;  // beyond the count: copied as it stands
    PushUndoSnapshot(state);

    state.workingModel.points[0].position = Vec3(7, 7, 7);
    state.workingModel.triangles[0].group = 5;
    state.workingModel.pivot = Vec3();
    // These changes touch the model, the pivot and the state arrays, and Undo has to put back all
    // of them.
    RemovePoint(state, 2);
    UnhideAll(state);
    state.pointState[500] = Normal;

    Undo(state);
    const CKestruneModel& m = state.workingModel;
    ASSERT_EQ(m.Point_Get_Count(), 3);
    ASSERT_EQ(m.Triangle_Get_Count(), 1);
    EXPECT_EQ(m.points[0].position, Vec3(0, 0, 0));
    EXPECT_EQ(m.triangles[0].group, 3);
    EXPECT_EQ(m.triangles[0].point_index[2], 2);
    EXPECT_EQ(m.pivot, Vec3(1, 2, 3));
    EXPECT_EQ(P(1), Hidden);
    EXPECT_EQ(T(0), SelectedHighlighted);
    // An entry past the model count is restored too, since the whole state arrays are stored.
    EXPECT_EQ(P(500), Selected);
    // The display copy comes back as the working model, ready for the frame to turn it.
    ASSERT_EQ(state.displayModel.Triangle_Get_Count(), 1);
    EXPECT_EQ(state.displayModel.points[0].position, Vec3(0, 0, 0));
    EXPECT_EQ(state.displayModel.triangles[0].group, 3);
}

// Hiding takes no step of its own, so one Undo after it goes back past both the hide and the
// delete, to the snapshot taken by Delete.
TEST_F(UndoHistoryTest, HideThenUndoAlsoUndoesTheEditBeforeIt) {
    for (int i = 0; i < 3; ++i) AddPoint(float(i), 0, 0);
    AddTriangle(0, 1, 2);
    state.pointState[0] = Selected;
    state.pointState[2] = Selected;
    Key(VK_DELETE_);  // snapshot, then points 0 and 2 go with the triangle
    ASSERT_EQ(state.workingModel.Point_Get_Count(), 1);
    // After the delete, the surviving point, which was index 1, sits at index 0.
    state.pointState[0] = Selected;
    HideSelected(state);
    ASSERT_EQ(P(0), Hidden);
    Undo(state);
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 3);
    EXPECT_EQ(state.workingModel.Triangle_Get_Count(), 1);
    // The selection of the delete's snapshot returns, and the hidden flag set after it is gone.
    EXPECT_EQ(P(0), Selected);
    EXPECT_EQ(P(1), Normal);
    EXPECT_EQ(P(2), Selected);
    EXPECT_EQ(state.undo.undoTop, -1);
}

// 1500 points push pointState past its first size of 1000, so the snapshot has to hold the grown
// array.
TEST_F(UndoHistoryTest, GrownStateArraysComeBackWhole) {
    for (int i = 0; i < 1500; ++i) AddPoint(float(i), 0, 0);
    ASSERT_GE(state.pointState.size(), 1500u);
    state.pointState[1400] = Hidden;
    PushUndoSnapshot(state);
    state.pointState[1400] = Normal;
    state.pointState[1401] = Selected;
    Undo(state);
    EXPECT_EQ(P(1400), Hidden);
    // Index 1401 was set only after the snapshot, so it comes back Normal.
    EXPECT_EQ(P(1401), Normal);
}

TEST_F(UndoHistoryTest, UndoingToASmallerModelAfterGrowthKeepsEveryStateEntry) {
    PushUndoSnapshot(state);  // an empty model, arrays at their first size
    for (int i = 0; i < 1200; ++i) AddPoint(float(i), 0, 0);
    state.pointState[1100] = Selected;
    Undo(state);
    EXPECT_EQ(state.workingModel.Point_Get_Count(), 0);
    // The arrays keep at least their first sizes, 1000 point entries and 3000 triangle entries,
    // even though the restored model is empty.
    EXPECT_GE(state.pointState.size(), 1000u);
    EXPECT_GE(state.triangleState.size(), 3000u);
}

// ---- Redo and the reference history -------------------------------------------------------

// A full copy of what a step holds, taken by the test itself.
struct Full {
    std::vector<MeshPoint> points;
    std::vector<MeshTriangle> triangles;
    Vec3 pivot;
    std::vector<int32_t> pointState, triangleState;
    uint64_t revision = 0;
};

// Each vector is copied by value, so later edits in the editor never reach a stored Full.
Full Take(const EditorState& s) {
    return {s.workingModel.points, s.workingModel.triangles, s.workingModel.pivot,
            s.pointState,          s.triangleState,          s.documentRevision};
}

// Byte equality of two vectors; sizes are compared first, and memcmp is skipped for empty vectors,
// whose data pointer may be null.
template <class T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// State arrays never go below their first size and cover the model; entries beyond what a step
// held come back Normal.
bool SameStates(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
    // Runs to the length of the longer array and treats missing entries as Normal, so a 1000-entry
    // array matches a 1500-entry one when entries 1000 to 1499 of the longer one are Normal.
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
        if ((i < a.size() ? a[i] : Normal) != (i < b.size() ? b[i] : Normal)) return false;
    return true;
}

::testing::AssertionResult Matches(const EditorState& s, const Full& f) {
    const CKestruneModel& m = s.workingModel;
    if (!SameBytes(m.points, f.points)) return ::testing::AssertionFailure() << "points differ";
    if (!SameBytes(m.triangles, f.triangles))
        return ::testing::AssertionFailure() << "triangles differ";
    if (!(m.pivot == f.pivot)) return ::testing::AssertionFailure() << "pivot differs";
    if (!SameStates(s.pointState, f.pointState))
        return ::testing::AssertionFailure() << "point states differ";
    if (!SameStates(s.triangleState, f.triangleState))
        return ::testing::AssertionFailure() << "triangle states differ";
    // Each state array has to cover the model and can never be shorter than its first size, 1000
    // for points and 3000 for triangles.
    if (s.pointState.size() < std::max<size_t>(1000, m.points.size()) ||
        s.triangleState.size() < std::max<size_t>(3000, m.triangles.size()))
        return ::testing::AssertionFailure()
               << "state arrays too short: " << s.pointState.size() << " for " << m.points.size()
               << ", " << s.triangleState.size() << " for " << m.triangles.size();
    // The document revision is part of what a step restores.
    if (s.documentRevision != f.revision)
        return ::testing::AssertionFailure()
               << "revision " << s.documentRevision << " not " << f.revision;
    return ::testing::AssertionSuccess();
}

// The history as described, with plain full copies: twenty undo steps; Undo keeps what was
// current for Redo; a new step ends every redo.
struct ReferenceHistory {
    std::vector<Full> steps;
    int top = -1;

    void Push(Full f) {
        // Cuts the vector to top + 1 entries, which discards every redo target before the new step
        // is added.
        steps.resize(static_cast<size_t>(top + 1));
        steps.push_back(std::move(f));
        // At twenty entries the oldest goes: with top at 19, a push makes 21 entries and top 20,
        // then the front is erased and top returns to 19.
        if (++top >= kUndoSlots) {
            steps.erase(steps.begin());
            top = kUndoSlots - 1;
        }
    }
    // What Undo leaves, or nothing when it has nothing to undo.
    std::optional<Full> Undo(const EditorState& now) {
        if (top < 0) return std::nullopt;
        // Stores the current state just above top, overwriting a redo target if one is there, so
        // Redo can return to it.
        const size_t above = static_cast<size_t>(top + 1);
        if (above < steps.size())
            steps[above] = Take(now);
        else
            steps.push_back(Take(now));
        // Returns the entry at top, then lowers top by one.
        return steps[static_cast<size_t>(top--)];
    }
    std::optional<Full> Redo(const EditorState& now) {
        // Redo needs an entry two above top: after one Undo from top 0, top is -1 and the vector
        // has 2 entries, and since 1 < 2 the Redo goes ahead.
        if (static_cast<size_t>(top + 2) >= steps.size()) return std::nullopt;
        // Overwrites the entry just restored with the current state, so the selection as it now
        // stands is what a later Undo brings back.
        steps[static_cast<size_t>(top + 1)] = Take(now);
        ++top;
        // After ++top the target is the entry above the new top.
        return steps[static_cast<size_t>(top + 1)];
    }
};

// Runs Undo or Redo on the editor and checks it against the reference.
// True when there was something to undo or redo.
bool CheckUndo(Editor& e, ReferenceHistory& ref, bool redo, const std::string& what) {
    // Whether there is nothing to do is decided before the reference moves top, using the same
    // tests as ReferenceHistory::Undo and Redo.
    const bool nothing = redo ? static_cast<size_t>(ref.top + 2) >= ref.steps.size() : ref.top < 0;
    // When there is nothing to do, the expected result is the state left unchanged, so it is taken
    // before the editor runs.
    const std::optional<Full> before = nothing ? std::optional<Full>(Take(e.state)) : std::nullopt;
    const std::optional<Full> expected = redo ? ref.Redo(e.state) : ref.Undo(e.state);
    // Cleared so the check below shows that Undo and Redo ask for a frame even when there is
    // nothing to do.
    e.state.repaintTicks = 0;
    if (redo)
        Redo(e.state);
    else
        Undo(e.state);
    EXPECT_EQ(e.state.repaintTicks, 50) << what;
    EXPECT_TRUE(Matches(e.state, expected ? *expected : *before))
        << what << (expected ? " restored" : " nothing to do");
    // After each call, CanUndo and CanRedo have to agree with the reference's top and size.
    EXPECT_EQ(CanUndo(e.state.undo), ref.top >= 0) << what;
    EXPECT_EQ(CanRedo(e.state.undo), static_cast<size_t>(ref.top + 2) < ref.steps.size()) << what;
    // The display copy comes back as the working model.
    if (expected) {
        EXPECT_TRUE(SameBytes(e.state.displayModel.points, e.state.workingModel.points)) << what;
        EXPECT_TRUE(SameBytes(e.state.displayModel.triangles, e.state.workingModel.triangles))
            << what;
    }
    return expected.has_value();
}

// A click toggles what the hover pass marked under the cursor.
void ToggleHighlighted(std::vector<int32_t>& states, size_t count) {
    // Swaps Highlighted and SelectedHighlighted in the first count entries and leaves every other
    // state as it is.
    for (size_t k = 0; k < std::min(count, states.size()); ++k)
        if (states[k] == Highlighted)
            states[k] = SelectedHighlighted;
        else if (states[k] == SelectedHighlighted)
            states[k] = Highlighted;
}

// Points (2i, 2j, 0) for i, j in 0..3, a near-duplicate of point 15 and six triangles.
void BuildBase(Editor& e) {
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) e.AddPoint(2.0f * i, 2.0f * j, 0.0f);
    // Point 16 lies 0.01 from point 15 at (6, 6, 0), and triangle 5 uses both of them.
    e.AddPoint(6.01f, 6.0f, 0.0f);
    e.AddTriangle(0, 1, 5);
    e.AddTriangle(0, 5, 4);
    e.AddTriangle(1, 2, 6);
    e.AddTriangle(5, 6, 10);
    e.AddTriangle(10, 11, 15);
    e.AddTriangle(11, 16, 15);
    e.state.workingModel.pivot = Vec3(1, 2, 3);
}

void Select(Editor& e, std::initializer_list<int> points, std::initializer_list<int> triangles) {
    // Clears every selection and highlight but keeps Hidden entries, then selects the listed
    // indices, which have to lie within the state arrays.
    for (int32_t& st : e.state.pointState)
        if (st != Hidden) st = Normal;
    for (int32_t& st : e.state.triangleState)
        if (st != Hidden) st = Normal;
    for (int k : points) e.state.pointState[static_cast<size_t>(k)] = Selected;
    for (int k : triangles) e.state.triangleState[static_cast<size_t>(k)] = Selected;
}

// A click of Add Points: the step is taken at the press, after the move's hover pass.
void AddPointByClick(Editor& e, ReferenceHistory& ref, std::pair<int, int> at) {
    e.Move(at);
    // The reference step is taken between Move and Press, after the hover pass has marked what
    // lies under the cursor.
    ref.Push(Take(e.state));
    e.Press(at);
    e.Release();
}

// A digit key is a step when it gives a selected triangle another group.
bool GroupKey(Editor& e, ReferenceHistory& ref, int digit) {
    bool changes = false;
    // The step is expected only if some selected triangle has a group other than digit, and this
    // is worked out before the key changes anything.
    for (size_t t = 0; t < e.state.workingModel.triangles.size(); ++t)
        changes = changes || (IsSelected(e.state.triangleState[t]) &&
                              e.state.workingModel.triangles[t].group != digit);
    if (changes) ref.Push(Take(e.state));
    e.Key('0' + digit);
    return changes;
}

// Set Texture: one step when it changes a selected triangle's texture, none otherwise.
bool TextureSet(Editor& e, ReferenceHistory& ref, int slot) {
    bool changes = false;
    // Uses the same test as GroupKey, but on the texture, and decides it before OnTextureSet runs.
    for (size_t t = 0; t < e.state.workingModel.triangles.size(); ++t)
        changes = changes || (IsSelected(e.state.triangleState[t]) &&
                              e.state.workingModel.triangles[t].texture != slot);
    if (changes) ref.Push(Take(e.state));
    OnTextureSet(e.ctx, slot);
    return changes;
}

// A left-button drag in the top-left view, the reference step taken where the drag takes its.
void Drag(Editor& e, ReferenceHistory& ref, int dx, int dy) {
    const std::pair<int, int> at{200, 150};
    e.Move(at);
    e.Press(at);
    // The reference step follows Press, so it holds the state as the press left it, before any
    // movement.
    ref.Push(Take(e.state));
    e.Move({at.first + dx, at.second + dy});
    e.Release();
}

TEST(UndoRedo, EveryKindOfEditUndoesAndRedoesToTheStatesItPassed) {
    using Run = std::function<void(Editor&, ReferenceHistory&)>;
    // Wraps an edit that takes one step: the reference copy is pushed just before the edit runs.
    auto pushing = [](std::function<void(Editor&)> edit) -> Run {
        return [edit](Editor& e, ReferenceHistory& ref) {
            ref.Push(Take(e.state));
            edit(e);
        };
    };
    // Wraps an edit that takes no step, such as hiding.
    auto plain = [](std::function<void(Editor&)> edit) -> Run {
        return [edit](Editor& e, ReferenceHistory&) { edit(e); };
    };
    struct Row {
        const char* name;
        std::function<void(Editor&)> select;
        Run edit;
    };
    // Each row selects and then edits, and the pair runs twice, so the history holds up to two
    // steps of the row's kind.
    const Row rows[] = {
        {"add point by click", [](Editor& e) { Select(e, {}, {}); },
         [](Editor& e, ReferenceHistory& ref) {
             e.state.addPointsMode = 1;
             AddPointByClick(e, ref, e.Pixel(TopRight, 1.0, 0.5));
             e.state.addPointsMode = 0;
         }},
        {"add triangle", [](Editor& e) { Select(e, {}, {}); },
         [](Editor& e, ReferenceHistory& ref) {
             // Only the third pick in add-triangles mode adds the triangle and takes the step.
             e.state.addTrianglesMode = 1;
             e.Click(e.Pixel(BottomRight, 0, 0));
             e.Click(e.Pixel(BottomRight, 2, 0));
             const auto third = e.Pixel(BottomRight, 2, 2);
             e.Move(third);
             Full before = Take(e.state);  // the third pick's toggle comes before the step
             // The hover pass at the third point marks it Highlighted, and the press toggles that
             // mark before the step is taken, so the reference gets the toggled copy.
             ToggleHighlighted(before.pointState, before.points.size());
             ToggleHighlighted(before.triangleState, before.triangles.size());
             ref.Push(before);
             e.Press(third);
             e.Release();
             e.state.addTrianglesMode = 0;
         }},
        {"drag",
         [](Editor& e) {
             Select(e, {0, 1, 5}, {});
         },
         [](Editor& e, ReferenceHistory& ref) { Drag(e, ref, 12, -7); }},
        {"scale",
         [](Editor& e) {
             Select(e, {1, 2, 6}, {});
         },
         pushing([](Editor& e) {
             e.host.dialogReplies.push_back(RecordingHost::Ok({{8, "1.5"}}));
             OnScalePoints(e.ctx);
         })},
        {"scale cancelled", [](Editor& e) { Select(e, {1}, {}); }, pushing([](Editor& e) {
             e.host.dialogReplies.push_back(RecordingHost::Cancel());
             OnScalePoints(e.ctx);
         })},
        {"extrude",
         [](Editor& e) {
             Select(e, {0, 1, 2}, {});
         },
         pushing([](Editor& e) { OnExtrudePoints(e.ctx); })},
        {"delete", [](Editor& e) { Select(e, {5}, {4}); },
         pushing([](Editor& e) { e.Key(VK_DELETE_); })},
        {"hide",
         [](Editor& e) {
             Select(e, {3, 6}, {0});
         },
         plain([](Editor& e) { HideSelected(e.state); })},
        {"remove duplicates", [](Editor& e) { Select(e, {16}, {5}); },
         pushing([](Editor& e) { OnRemoveDuplicates(e.ctx); })},
        {"texture set",
         [](Editor& e) {
             Select(e, {}, {0, 1});
         },
         [](Editor& e, ReferenceHistory& ref) { TextureSet(e, ref, 2); }},
        {"texture remap",
         [](Editor& e) {
             Select(e, {}, {0, 3});
         },
         pushing([](Editor& e) { OnRemapTexture(e.ctx, res::ID_REMAP_SIDE); })},
        {"edit point", [](Editor& e) { Select(e, {4}, {}); }, pushing([](Editor& e) {
             e.host.dialogReplies.push_back(RecordingHost::Ok({{5, "9"}, {6, "-8.5"}, {7, "7"}}));
             OnEditPoint(e.ctx);
         })},
        {"reverse",
         [](Editor& e) {
             Select(e, {}, {1, 2});
         },
         pushing([](Editor& e) { OnReverseTriangles(e.ctx); })},
        {"group digit", [](Editor& e) { Select(e, {}, {2}); },
         [](Editor& e, ReferenceHistory& ref) { GroupKey(e, ref, 3); }},
        {"group digit with nothing selected", [](Editor& e) { Select(e, {}, {}); },
         [](Editor& e, ReferenceHistory& ref) { EXPECT_FALSE(GroupKey(e, ref, 3)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a fresh editor and the same base model.
        Editor e;
        BuildBase(e);
        ReferenceHistory ref;
        // An ordinary step first, so edits that take none still have something before them.
        Select(e, {7}, {});
        Drag(e, ref, -5, 3);
        row.select(e);
        row.edit(e, ref);
        row.select(e);
        row.edit(e, ref);
        Select(e, {2}, {1});  // a selection change is no step: Redo brings it back
        // U is Undo and R is Redo through CheckUndo, and the star repeats the row's edit. With at
        // most three steps stored, the fourth U in a row has nothing to undo, and after a star
        // that takes a step the next R has nothing to redo.
        const char* script = "UUUURRRRUU*RUUUURR";
        for (const char* c = script; *c; ++c) {
            const std::string what = std::string(row.name) + " at " + std::to_string(c - script);
            if (*c == '*') {
                row.select(e);
                row.edit(e, ref);  // an edit that takes a step ends every redo
            } else {
                CheckUndo(e, ref, *c == 'R', what);
            }
        }
    }
}

// Runs two thousand random operations, each checked against a ReferenceHistory kept in step with
// the editor's history.
TEST(UndoRedo, RandomEditsUndosAndRedosMatchAFullCopyHistory) {
    Editor e;
    // A 50 x 50 grid: the triangles span several chunks, the points grow past one.
    constexpr int kSide = 50;
    // The grid gives 2500 points and 2 x 49 x 49 = 4802 triangles.
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) e.AddPoint(0.1f * i, 0.1f * j, 0.0f);
    for (int j = 0; j + 1 < kSide; ++j)
        for (int i = 0; i + 1 < kSide; ++i) {
            const int a = j * kSide + i;
            e.AddTriangle(a, a + 1, a + kSide + 1);
            e.AddTriangle(a, a + kSide + 1, a + kSide);
        }
    ReferenceHistory ref;
    // A fixed seed makes every run take the same path, so a failing step number can be replayed.
    std::mt19937 rng(20261213);
    // Returns 0 when n is zero or negative, otherwise rng() modulo n, a value from 0 to n - 1.
    auto pick = [&](int n) {
        return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n));
    };
    auto selectSome = [&] {
        Select(e, {}, {});
        const int np = e.state.workingModel.Point_Get_Count();
        const int nt = e.state.workingModel.Triangle_Get_Count();
        const int first = pick(np);
        // Selects one to six points kSide apart, wrapping modulo the count, and up to three random
        // triangles; an empty model gets no selection.
        for (int k = 0, n = 1 + pick(6); k < n && np > 0; ++k)
            e.state.pointState[static_cast<size_t>((first + k * kSide) % np)] = Selected;
        for (int k = 0, n = pick(4); k < n && nt > 0; ++k)
            e.state.triangleState[static_cast<size_t>(pick(nt))] = Selected;
    };
    int undos = 0, redos = 0, steps = 0;
    bool full = false;
    for (int step = 0; step < 2000; ++step) {
        const std::string what = "step " + std::to_string(step);
        // op in 0..99 chooses the kind of operation: 22 in 100 are undos, 18 redos, 10 selection
        // changes, and the rest various edits.
        const int op = pick(100);
        if (op < 22) {
            // CheckUndo reports whether anything was undone, so only real undos are counted.
            undos += CheckUndo(e, ref, false, what) ? 1 : 0;
        } else if (op < 40) {
            redos += CheckUndo(e, ref, true, what) ? 1 : 0;
        } else if (op < 50) {
            selectSome();
        } else if (op < 56) {
            Drag(e, ref, pick(21) - 10, pick(21) - 10);
            ++steps;
        } else if (op < 60) {
            ref.Push(Take(e.state));
            e.Key(VK_DELETE_);
            ++steps;
        } else if (op < 64) {
            ref.Push(Take(e.state));
            OnExtrudePoints(e.ctx);
            ++steps;
        } else if (op < 67) {
            ref.Push(Take(e.state));
            e.host.dialogReplies.push_back(RecordingHost::Ok({{8, pick(2) ? "1.25" : "0.8"}}));
            OnScalePoints(e.ctx);
            ++steps;
        } else if (op < 70) {
            ref.Push(Take(e.state));
            OnRemapTexture(e.ctx, res::ID_REMAP_XY);
            ++steps;
        } else if (op < 72) {
            ref.Push(Take(e.state));
            OnRemoveDuplicates(e.ctx);
            ++steps;
        } else if (op < 75) {
            ref.Push(Take(e.state));
            OnReverseTriangles(e.ctx);
            ++steps;
        } else if (op < 82) {
            // A step of its own, then scattered changes anywhere in the arrays.
            ref.Push(Take(e.state));
            // The editor takes its own step too, because the changes below bypass the edit
            // commands.
            PushUndoSnapshot(e.state);
            CKestruneModel& m = e.state.workingModel;
            for (int k = 0, n = 1 + pick(40); k < n; ++k) {
                if (!m.points.empty())
                    m.points[static_cast<size_t>(pick(m.Point_Get_Count()))].position.z += 1.0f;
                if (!m.triangles.empty())
                    m.triangles[static_cast<size_t>(pick(m.Triangle_Get_Count()))].group = pick(10);
            }
            // One time in four, up to 2999 default points are appended, which can take the model
            // past the state arrays.
            if (pick(4) == 0) m.points.resize(m.points.size() + static_cast<size_t>(pick(3000)));
            if (pick(8) == 0) m.pivot.x += 1.0f;
            // MarkChanged and GrowStates are called by hand, since nothing here goes through a
            // command, and the checks below need the state arrays to cover the model.
            e.state.MarkChanged();
            e.state.GrowStates();
            ++steps;
        } else if (op < 86) {
            HideSelected(e.state);
        } else if (op < 89) {
            UnhideAll(e.state);
        } else if (op < 93) {
            steps += TextureSet(e, ref, pick(5)) ? 1 : 0;
        } else if (op < 96) {
            steps += GroupKey(e, ref, pick(10)) ? 1 : 0;
        } else {
            e.state.addPointsMode = 1;
            AddPointByClick(e, ref, e.Pixel(TopRight, 0.1 * pick(kSide), 0.1 * pick(kSide)));
            e.state.addPointsMode = 0;
            ++steps;
        }
        // After every operation the state arrays have to cover the model.
        ASSERT_GE(e.state.pointState.size(), e.state.workingModel.points.size())
            << what << " op " << op;
        ASSERT_GE(e.state.triangleState.size(), e.state.workingModel.triangles.size())
            << what << " op " << op;
        // Stops at the first step with a failure, so that later steps don't bury it.
        ASSERT_FALSE(HasFailure()) << what;
        // Records whether the history ever reached its twenty-entry limit.
        full = full || ref.top == kUndoSlots - 1;
    }
    // The run really walked both ways and filled the history.
    EXPECT_GT(undos, 200);
    EXPECT_GT(redos, 100);
    EXPECT_GT(steps, 300);
    EXPECT_TRUE(full);
}

TEST(UndoRedo, PushAtTwentyDropsTheOldestAndRedoWalksBackUp) {
    Editor e;
    // Snapshot k holds k points, so 21 pushes drop snapshot 1, and twenty Undos end at 2 points.
    for (int k = 1; k <= 21; ++k) {
        e.AddPoint(float(k), 0, 0);
        PushUndoSnapshot(e.state);
    }
    e.AddPoint(99, 0, 0);
    for (int k = 0; k < 20; ++k) Undo(e.state);
    EXPECT_EQ(e.state.workingModel.Point_Get_Count(), 2);
    EXPECT_FALSE(CanUndo(e.state.undo));
    // Each Redo goes up one snapshot, from 3 to 21 points.
    for (int k = 3; k <= 21; ++k) {
        Redo(e.state);
        EXPECT_EQ(e.state.workingModel.Point_Get_Count(), k);
    }
    Redo(e.state);  // back to where the first Undo started
    EXPECT_EQ(e.state.workingModel.Point_Get_Count(), 22);
    EXPECT_EQ(e.state.workingModel.points.back().position, Vec3(99, 0, 0));
    EXPECT_FALSE(CanRedo(e.state.undo));
    // undoTop is back at 19, the top of a full history.
    EXPECT_EQ(e.state.undo.undoTop, 19);
}

TEST(UndoRedo, UndoBackToTheSavedVersionIsUnmodifiedAndRedoIsModifiedAgain) {
    Editor e;
    BuildBase(e);
    e.state.MarkChanged();
    // MarkChanged and then MarkSaved make the current state the saved one.
    e.state.MarkSaved();
    ASSERT_FALSE(e.state.Modified());
    Select(e, {0}, {});
    ReferenceHistory ref;
    Drag(e, ref, 4, 4);
    EXPECT_TRUE(e.state.Modified());
    // Undo goes to the step taken at the drag's press, which is the saved state again.
    Undo(e.state);
    EXPECT_FALSE(e.state.Modified());
    Redo(e.state);
    EXPECT_TRUE(e.state.Modified());
    Undo(e.state);
    // A step that changes nothing (a cancelled dialog) leaves the document as saved.
    e.host.dialogReplies.push_back(RecordingHost::Cancel());
    OnScalePoints(e.ctx);
    EXPECT_FALSE(e.state.Modified());
    // Undoing that empty step returns the saved state, which is still unmodified.
    Undo(e.state);
    EXPECT_FALSE(e.state.Modified());
}

TEST(UndoRedo, EveryEditOfWhatASaveWritesMarksTheDocumentAndStateChangesDoNot) {
    // Each row starts from a saved document and says whether its edit has to leave it modified:
    // changes to the model count, while hiding, unhiding and the zoom key do not.
    struct Row {
        const char* name;
        std::function<void(Editor&)> select;
        std::function<void(Editor&)> edit;
        bool changes;
    };
    const Row rows[] = {
        {"add point", [](Editor& e) { Select(e, {}, {}); },
         [](Editor& e) {
             e.state.addPointsMode = 1;
             e.Click(e.Pixel(TopRight, 1.0, 0.5));
         },
         true},
        {"drag", [](Editor& e) { Select(e, {1}, {}); },
         [](Editor& e) {
             // A throwaway reference, needed only because Drag takes one.
             ReferenceHistory ref;
             Drag(e, ref, 3, 3);
         },
         true},
        {"drag of nothing", [](Editor& e) { Select(e, {}, {}); },
         [](Editor& e) {
             // With nothing selected the drag moves no point, so the document stays as saved.
             ReferenceHistory ref;
             Drag(e, ref, 3, 3);
         },
         false},
        {"scale", [](Editor& e) { Select(e, {1}, {}); },
         [](Editor& e) {
             e.host.dialogReplies.push_back(RecordingHost::Ok({{8, "2"}}));
             OnScalePoints(e.ctx);
         },
         true},
        {"edit point", [](Editor& e) { Select(e, {1}, {}); },
         [](Editor& e) {
             e.host.dialogReplies.push_back(RecordingHost::Ok({{5, "3"}}));
             OnEditPoint(e.ctx);
         },
         true},
        {"extrude",
         [](Editor& e) {
             Select(e, {1, 2}, {});
         },
         [](Editor& e) { OnExtrudePoints(e.ctx); }, true},
        {"delete", [](Editor& e) { Select(e, {}, {1}); }, [](Editor& e) { e.Key(VK_DELETE_); },
         true},
        {"delete of nothing", [](Editor& e) { Select(e, {}, {}); },
         [](Editor& e) { e.Key(VK_DELETE_); }, false},
        {"remove duplicates", [](Editor& e) { Select(e, {}, {}); },
         [](Editor& e) { OnRemoveDuplicates(e.ctx); }, true},
        {"reverse", [](Editor& e) { Select(e, {}, {0}); },
         [](Editor& e) { OnReverseTriangles(e.ctx); }, true},
        {"remap", [](Editor& e) { Select(e, {}, {0}); },
         [](Editor& e) { OnRemapTexture(e.ctx, res::ID_REMAP_XZ); }, true},
        {"remap of nothing", [](Editor& e) { Select(e, {}, {}); },
         [](Editor& e) { OnRemapTexture(e.ctx, res::ID_REMAP_XZ); }, false},
        {"texture set", [](Editor& e) { Select(e, {}, {0}); },
         [](Editor& e) { OnTextureSet(e.ctx, 1); }, true},
        {"group digit", [](Editor& e) { Select(e, {}, {0}); }, [](Editor& e) { e.Key('4'); }, true},
        {"add triangle", [](Editor& e) { Select(e, {}, {}); },
         [](Editor& e) {
             e.state.addTrianglesMode = 1;
             // The third click completes the triangle.
             for (auto [x, y] : {std::pair{0, 0}, {2, 0}, {2, 2}})
                 e.Click(e.Pixel(BottomRight, x, y));
         },
         true},
        {"hide", [](Editor& e) { Select(e, {1}, {0}); }, [](Editor& e) { HideSelected(e.state); },
         false},
        {"unhide", [](Editor& e) { Select(e, {1}, {0}); }, [](Editor& e) { UnhideAll(e.state); },
         false},
        {"zoom", [](Editor& e) { Select(e, {}, {}); }, [](Editor& e) { e.Key('A'); }, false},
    };
    for (const Row& row : rows) {
        Editor e;
        BuildBase(e);
        row.select(e);
        // Saved after the selection, so only the edit itself can mark the document.
        e.state.MarkSaved();
        row.edit(e);
        EXPECT_EQ(e.state.Modified(), row.changes) << row.name;
    }
}

// ---- Shared steps and the memory ceiling ----------------------------------------------------

// A model of about 1.2 MB: 20,000 points and 10,000 triangles.
void BuildLarge(Editor& e) {
    // Points lie on a grid 200 wide and 100 rows deep; triangle k joins points k, k + 1 and k + 2
    // for k from 0 to 9999.
    for (int k = 0; k < 20000; ++k) e.AddPoint(float(k % 200), float(k / 200), 0.0f);
    for (int k = 0; k + 2 < 10002; ++k) e.AddTriangle(k, k + 1, k + 2);
}

size_t ModelBytes(const EditorState& s) {
    // The size of one full copy of a step: the model arrays plus both state arrays.
    return s.workingModel.points.size() * sizeof(MeshPoint) +
           s.workingModel.triangles.size() * sizeof(MeshTriangle) +
           (s.pointState.size() + s.triangleState.size()) * sizeof(int32_t);
}

TEST(UndoRedo, StepsThatChangeAFewPointsShareTheRestOfTheModel) {
    Editor e;
    BuildLarge(e);
    // Twenty steps each move 50 points at an offset of 900 per step, so each step differs from the
    // last in only 50 points.
    for (int step = 0; step < kUndoSlots; ++step) {
        PushUndoSnapshot(e.state);
        for (int k = 0; k < 50; ++k)
            e.state.workingModel.points[static_cast<size_t>(step * 900 + k)].position.z += 1.0f;
    }
    // The history size measured in full copies.
    const double ratio = double(UndoMemoryBytes(e.state.undo)) / double(ModelBytes(e.state));
    EXPECT_LT(ratio, 1.2) << "twenty small steps should cost about one model";
    // And a step that changes everything costs about one model more.
    PushUndoSnapshot(e.state);
    for (MeshPoint& p : e.state.workingModel.points) p.position.x *= 2.0f;
    for (MeshTriangle& t : e.state.workingModel.triangles) t.group = 7;
    PushUndoSnapshot(e.state);
    const double after = double(UndoMemoryBytes(e.state.undo)) / double(ModelBytes(e.state));
    // That last push has to add between 0.8 and 1.2 model sizes.
    EXPECT_LT(after - ratio, 1.2);
    EXPECT_GT(after - ratio, 0.8);
}

TEST(UndoRedo, OverTheMemoryLimitTheOldestStepsGoAndTheNewestStays) {
    Editor e;
    BuildLarge(e);
    // The limit is two and a half model copies.
    e.state.undo.memoryLimit = ModelBytes(e.state) * 5 / 2;
    ReferenceHistory ref;
    // Six steps, each of a whole changed model, can't all fit, so pushes drop the oldest.
    for (int step = 0; step < 6; ++step) {
        ref.Push(Take(e.state));
        PushUndoSnapshot(e.state);
        // Every step changes the whole model, so each costs a model copy.
        for (MeshPoint& p : e.state.workingModel.points) p.position.y += 1.0f;
        e.state.MarkChanged();
    }
    EXPECT_LE(UndoMemoryBytes(e.state.undo), e.state.undo.memoryLimit);
    EXPECT_GT(e.state.undo.droppedForMemory, 0u);
    // undoTop + 1 is the number of steps still held.
    const int kept = e.state.undo.undoTop + 1;
    EXPECT_GE(kept, 1);
    EXPECT_LT(kept, 6);
    // What is kept is the newest steps, each exactly as taken.
    for (int k = 0; k < kept; ++k) {
        Undo(e.state);
        EXPECT_TRUE(Matches(e.state, ref.steps[ref.steps.size() - 1 - static_cast<size_t>(k)]))
            << k;
    }
    EXPECT_FALSE(CanUndo(e.state.undo));

    // A limit below one step still keeps the newest.
    Editor f;
    BuildLarge(f);
    // 1000 bytes is below even one copy of this model.
    f.state.undo.memoryLimit = 1000;
    PushUndoSnapshot(f.state);
    // The second push drops the first step for memory, leaving a single step at undoTop 0.
    PushUndoSnapshot(f.state);
    EXPECT_EQ(f.state.undo.undoTop, 0);
    EXPECT_EQ(f.state.undo.droppedForMemory, 1u);
}

}  // namespace
}  // namespace interact_test
