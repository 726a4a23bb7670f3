// Selection, delete and undo on large meshes: one hover pass, Delete of a tenth of the points,
// and the undo history (push, undo and redo of drag steps, beside a full-copy history, and the
// memory twenty steps take), on grids of about 100k and 1M triangles.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include "edit/editor_state.h"
#include "edit/selection.h"
#include "edit/undo.h"

namespace {

// A square grid of about `triangles` triangles in the x-y plane, with its display copy.
std::unique_ptr<EditorState> MakeGrid(int triangles) {
    auto s = std::make_unique<EditorState>();
    const int n = static_cast<int>(std::sqrt(triangles / 2.0));
    CKestruneModel& m = s->workingModel;
    m.points.reserve(static_cast<size_t>((n + 1) * (n + 1)));
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) m.Point_Add(Vec3(x * 0.01f, y * 0.01f, 0.0f), false);
    m.triangles.reserve(static_cast<size_t>(2 * n * n));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            m.Triangle_Add(a, b, d);
            m.Triangle_Add(a, d, c);
        }
    s->displayModel.Copy_From(m);
    s->displayModel.Update_Centers();
    s->GrowStates();
    ViewportState& br = s->viewports[BottomRight];
    br.showPoints = 1;
    br.showTriangles = 1;
    br.zoom = 5.0f;
    return s;
}

void CopyState(EditorState& to, const EditorState& from) {
    to.workingModel.Copy_From(from.workingModel);
    to.displayModel.Copy_From(from.displayModel);
    to.pointState = from.pointState;
    to.triangleState = from.triangleState;
}

void BM_Hover(benchmark::State& bs) {
    auto s = MakeGrid(static_cast<int>(bs.range(0)));
    s->rectSelecting = 1;
    s->rectCornerA = Vec3(0.5f, 3.0f, 0.0f);
    s->rectCornerB = Vec3(3.0f, 0.5f, 0.0f);
    s->viewports[BottomRight].cursorModel = Vec3(1.0f, 1.0f, 0.0f);
    for (auto _ : bs) {
        updateHover(*s);
        benchmark::DoNotOptimize(s->pointState.data());
    }
    bs.SetItemsProcessed(bs.iterations() * (s->workingModel.Point_Get_Count() +
                                            s->workingModel.Triangle_Get_Count()));
}

void BM_DeleteTenthOfPoints(benchmark::State& bs) {
    const auto original = MakeGrid(static_cast<int>(bs.range(0)));
    std::mt19937 rng(7);
    for (int k = 0; k < original->workingModel.Point_Get_Count(); ++k)
        if (rng() % 10 == 0) original->pointState[static_cast<size_t>(k)] = Selected;
    for (int k = 0; k < original->workingModel.Triangle_Get_Count(); k += 97)
        original->triangleState[static_cast<size_t>(k)] = Selected;
    auto s = std::make_unique<EditorState>();
    for (auto _ : bs) {
        bs.PauseTiming();
        CopyState(*s, *original);
        bs.ResumeTiming();
        DeleteSelection(*s);
        benchmark::DoNotOptimize(s->workingModel.triangles.data());
    }
    bs.counters["triangles_left"] = s->workingModel.Triangle_Get_Count();
}

// ---- Undo history ----------------------------------------------------------------------------
//
// "Full copy" is the history as it was before steps shared their unchanged chunks: every step a
// whole copy of the working model and both state arrays, overwritten in place once twenty are
// kept. It runs here beside the shared history so both are measured in the same run.

struct FullCopyHistory {
    struct Slot {
        CKestruneModel model;
        std::vector<int32_t> pointState, triangleState;
    };
    std::array<Slot, kUndoSlots> slots;
    int top = -1;

    void Push(const EditorState& s) {
        if (++top >= kUndoSlots) {
            std::rotate(slots.begin(), slots.begin() + 1, slots.end());
            top = kUndoSlots - 1;
        }
        Slot& slot = slots[static_cast<size_t>(top)];
        slot.model.Copy_From(s.workingModel);
        slot.pointState = s.pointState;
        slot.triangleState = s.triangleState;
    }
    size_t Bytes() const {
        size_t bytes = 0;
        for (const Slot& slot : slots)
            bytes += slot.model.points.capacity() * sizeof(MeshPoint) +
                     slot.model.triangles.capacity() * sizeof(MeshTriangle) +
                     (slot.pointState.capacity() + slot.triangleState.capacity()) * sizeof(int32_t);
        return bytes;
    }
};

size_t ModelBytes(const EditorState& s) {
    return s.workingModel.points.size() * sizeof(MeshPoint) +
           s.workingModel.triangles.size() * sizeof(MeshTriangle) +
           (s.pointState.size() + s.triangleState.size()) * sizeof(int32_t);
}

double MiB(size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// Rectangle-selects a square region of the grid holding about 1% of the points (region `k` of a
// walk over the grid), as a user does before dragging part of a big mesh: the points inside and
// the triangles with all corners inside become Selected, everything else Normal.
void SelectRegion(EditorState& s, int k) {
    const int side = static_cast<int>(std::lround(std::sqrt(s.workingModel.Point_Get_Count())));
    const int w = static_cast<int>(std::lround(side * 0.1));  // 10% by 10%: 1% of the points
    const int x0 = (37 * k) % (side - w), y0 = (53 * k + 11) % (side - w);
    std::fill(s.pointState.begin(), s.pointState.end(), Normal);
    std::fill(s.triangleState.begin(), s.triangleState.end(), Normal);
    auto inside = [&](int p) {
        const int x = p % side, y = p / side;
        return x >= x0 && x < x0 + w && y >= y0 && y < y0 + w;
    };
    for (int y = y0; y < y0 + w; ++y)
        for (int x = x0; x < x0 + w; ++x)
            s.pointState[static_cast<size_t>(y * side + x)] = Selected;
    const CKestruneModel& m = s.workingModel;
    for (size_t t = 0; t < m.triangles.size(); ++t) {
        const int32_t* c = m.triangles[t].point_index;
        if (inside(c[0]) && inside(c[1]) && inside(c[2])) s.triangleState[t] = Selected;
    }
}

// What a drag does to the working model: every selected point moves by the same step.
void DragSelection(EditorState& s) {
    for (size_t k = 0; k < s.workingModel.points.size(); ++k)
        if (IsSelected(s.pointState[k]))
            s.workingModel.points[k].position =
                s.workingModel.points[k].position.Plus(Vec3(0.01f, 0.02f, 0.0f));
    s.MarkChanged();
}

// A full history of drag steps: select a region, push, drag.
void FillWithDrags(EditorState& s, int steps, int first = 0) {
    for (int k = first; k < first + steps; ++k) {
        SelectRegion(s, k);
        PushUndoSnapshot(s);
        DragSelection(s);
    }
}

// Today's push once the history is full: a whole copy into the slot that comes free.
void BM_FullCopyPush(benchmark::State& bs) {
    auto s = MakeGrid(static_cast<int>(bs.range(0)));
    FullCopyHistory h;
    for (int i = 0; i < kUndoSlots; ++i) h.Push(*s);
    for (auto _ : bs) h.Push(*s);
    bs.counters["history_MiB"] = MiB(h.Bytes());
}

// Today's Undo: the slot's copy back into the working model, the display copy rebuilt from it.
void BM_FullCopyUndo(benchmark::State& bs) {
    auto s = MakeGrid(static_cast<int>(bs.range(0)));
    FullCopyHistory h;
    for (int i = 0; i < kUndoSlots; ++i) h.Push(*s);
    const FullCopyHistory::Slot& slot = h.slots[kUndoSlots - 1];
    for (auto _ : bs) {
        s->workingModel.Copy_From(slot.model);
        s->displayModel.Copy_From(s->workingModel);
        s->pointState = slot.pointState;
        s->triangleState = slot.triangleState;
    }
}

// A push of a drag step (1% of the points) into a full history of drag steps.
void BM_SharedPushDragStep(benchmark::State& bs) {
    auto s = MakeGrid(static_cast<int>(bs.range(0)));
    FillWithDrags(*s, kUndoSlots);
    int k = kUndoSlots;
    for (auto _ : bs) {
        bs.PauseTiming();
        SelectRegion(*s, k++);
        bs.ResumeTiming();
        PushUndoSnapshot(*s);
        bs.PauseTiming();
        DragSelection(*s);
        bs.ResumeTiming();
    }
    bs.counters["history_MiB"] = MiB(UndoMemoryBytes(s->undo));
}

// Undo (or Redo) of one drag step in a full history of drag steps.
void BM_SharedUndoDragStep(benchmark::State& bs) {
    auto s = MakeGrid(static_cast<int>(bs.range(0)));
    FillWithDrags(*s, kUndoSlots);
    for (auto _ : bs) {
        Undo(*s);
        bs.PauseTiming();
        Redo(*s);
        bs.ResumeTiming();
    }
}

void BM_SharedRedoDragStep(benchmark::State& bs) {
    auto s = MakeGrid(static_cast<int>(bs.range(0)));
    FillWithDrags(*s, kUndoSlots);
    for (auto _ : bs) {
        bs.PauseTiming();
        Undo(*s);
        bs.ResumeTiming();
        Redo(*s);
    }
}

// A push of a model unchanged since the last step: one comparison pass, nothing copied.
void BM_SharedPushUnchanged(benchmark::State& bs) {
    auto s = MakeGrid(static_cast<int>(bs.range(0)));
    for (int i = 0; i < kUndoSlots; ++i) PushUndoSnapshot(*s);
    for (auto _ : bs) PushUndoSnapshot(*s);
}

// The first push into an empty history: a whole copy into fresh memory.
void BM_SharedPushIntoEmptyHistory(benchmark::State& bs) {
    auto s = MakeGrid(static_cast<int>(bs.range(0)));
    for (auto _ : bs) {
        bs.PauseTiming();
        s->undo = UndoHistory();
        bs.ResumeTiming();
        PushUndoSnapshot(*s);
    }
}

// Memory of twenty drag steps on the million-triangle grid, shared and full copy, side by side;
// then what one whole-model step (Scale of everything) adds.
void ReportHistoryMemory() {
    auto s = MakeGrid(1000000);
    FullCopyHistory full;
    for (int k = 0; k < kUndoSlots; ++k) {
        SelectRegion(*s, k);
        PushUndoSnapshot(*s);
        full.Push(*s);
        DragSelection(*s);
    }
    const size_t model = ModelBytes(*s);
    const size_t shared = UndoMemoryBytes(s->undo);
    std::printf("\nundo history, %d points / %d triangles, model and states %.1f MiB\n",
                s->workingModel.Point_Get_Count(), s->workingModel.Triangle_Get_Count(),
                MiB(model));
    std::printf(
        "  20 drag steps (1%% of the points each): full copy %8.1f MiB (%5.2f x model)   "
        "shared %8.1f MiB (%5.2f x model)\n",
        MiB(full.Bytes()), double(full.Bytes()) / double(model), MiB(shared),
        double(shared) / double(model));
    // Scale of everything: every point changes.
    std::fill(s->pointState.begin(), s->pointState.end(), Selected);
    PushUndoSnapshot(*s);
    for (MeshPoint& p : s->workingModel.points) p.position = p.position.Times(1.5f);
    PushUndoSnapshot(*s);
    const size_t after = UndoMemoryBytes(s->undo);
    std::printf(
        "  one Scale of every point adds %.1f MiB (%.2f x model; its points alone are %.1f MiB)\n",
        MiB(after - shared), double(after - shared) / double(model),
        MiB(s->workingModel.points.size() * sizeof(MeshPoint)));
}

}  // namespace

BENCHMARK(BM_Hover)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteTenthOfPoints)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullCopyPush)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullCopyUndo)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedPushDragStep)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedUndoDragStep)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedRedoDragStep)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedPushUnchanged)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedPushIntoEmptyHistory)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReportHistoryMemory();
    return 0;
}
