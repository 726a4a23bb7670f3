// Selection, delete and undo on large meshes: one hover pass, Delete of a tenth of the points,
// and an undo push (and push plus restore), on grids of about 100k and 1M triangles.

#include <benchmark/benchmark.h>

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

size_t SnapshotBytes(const UndoSnapshot& slot) {
    const CKestruneModel& m = slot.workingModel;
    const CKestruneModel& d = slot.displayModel;
    return (m.points.capacity() + d.points.capacity()) * sizeof(MeshPoint) +
           (m.triangles.capacity() + d.triangles.capacity()) * sizeof(MeshTriangle) +
           (slot.pointState.capacity() + slot.triangleState.capacity()) * sizeof(int32_t);
}

// The usual case once the history is full: the slot that comes free is overwritten in place.
void BM_UndoPush(benchmark::State& bs) {
    auto s = MakeGrid(static_cast<int>(bs.range(0)));
    for (int i = 0; i < kUndoSlots; ++i) PushUndoSnapshot(*s);
    for (auto _ : bs) PushUndoSnapshot(*s);
    size_t bytes = 0;
    for (const UndoSnapshot& slot : s->undo.snapshots) bytes += SnapshotBytes(slot);
    bs.counters["history_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    bs.counters["slots_used"] = s->undo.undoTop + 1;
}

// A push into a slot that has never held a model this size: the copy plus fresh memory.
void BM_UndoPushIntoEmptySlot(benchmark::State& bs) {
    auto s = MakeGrid(static_cast<int>(bs.range(0)));
    for (auto _ : bs) {
        bs.PauseTiming();
        s->undo.undoTop = -1;
        s->undo.snapshots[0] = UndoSnapshot();
        bs.ResumeTiming();
        PushUndoSnapshot(*s);
    }
}

void BM_UndoPushAndRestore(benchmark::State& bs) {
    auto s = MakeGrid(static_cast<int>(bs.range(0)));
    for (auto _ : bs) {
        PushUndoSnapshot(*s);
        Undo(*s);
    }
}

// Twenty full slots of the million-triangle grid, measured rather than estimated.
void ReportFullHistory() {
    auto s = MakeGrid(1000000);
    for (int i = 0; i < kUndoSlots; ++i) PushUndoSnapshot(*s);
    size_t bytes = 0;
    for (const UndoSnapshot& slot : s->undo.snapshots) bytes += SnapshotBytes(slot);
    std::printf("undo history: %d snapshots of %d points / %d triangles take %.1f MiB\n",
                kUndoSlots, s->workingModel.Point_Get_Count(), s->workingModel.Triangle_Get_Count(),
                static_cast<double>(bytes) / (1024.0 * 1024.0));
}

}  // namespace

BENCHMARK(BM_Hover)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteTenthOfPoints)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoPush)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoPushIntoEmptySlot)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoPushAndRestore)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReportFullHistory();
    return 0;
}
