// Remove Duplicates on large meshes with one point in ten a near-duplicate, and Extrude Points
// of large selections.

#include <benchmark/benchmark.h>

#include <random>

#include "edit/edit_commands.h"
#include "edit/remove_duplicates.h"
#include "engine/kestrune_window.h"
#include "support/recording_host.h"

namespace {

// n points scattered sparsely through a 100-unit cube, every tenth a copy of an earlier point
// moved by at most 0.02; n triangles, every tenth a copy of an earlier one.
EditorState& DuplicatedMesh(int n) {
    // Built once per size and kept in a function-local static, so a later call with the same n
    // returns the same mesh without rebuilding it; a different n clears the point and triangle
    // counts and builds the mesh again.
    static EditorState cached;
    if (cached.workingModel.Point_Get_Count() == n) return cached;
    CKestruneModel& m = cached.workingModel;
    m.Point_Set_Count(0);
    m.Triangle_Set_Count(0);
    // The fixed seed makes every run build the same mesh, so the points and triangles left
    // afterwards can be compared between runs.
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> place(0.0f, 100.0f), jitter(-0.02f, 0.02f);
    // Draws an index uniformly from 0 to below-1, so below must be at least 1; the i and t
    // branches call it only above 0.
    auto earlier = [&](int below) { return std::uniform_int_distribution<int>(0, below - 1)(rng); };
    m.points.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // For n = 100000 the near-copies are points 10, 20, …, 99990 (9,999 in all), each moved up
        // to 0.02 on every axis from a point drawn among those before it.
        if (i > 0 && i % 10 == 0) {
            const Vec3 q = m.points[static_cast<size_t>(earlier(i))].position;
            m.Point_Add(Vec3(q.x + jitter(rng), q.y + jitter(rng), q.z + jitter(rng)), false);
        } else {
            m.Point_Add(Vec3(place(rng), place(rng), place(rng)), false);
        }
    }
    m.triangles.reserve(static_cast<size_t>(n));
    for (int t = 0; t < n; ++t) {
        if (t > 0 && t % 10 == 0) {
            // This triangle is pushed straight into the vector as an exact repeat of an earlier
            // triangle, so the mesh holds whole duplicate triangles as well as near-duplicate
            // points.
            m.triangles.push_back(m.triangles[static_cast<size_t>(earlier(t))]);
        } else {
            m.Triangle_Add(earlier(n), earlier(n), earlier(n));
        }
    }
    cached.displayModel.Copy_From(m);
    cached.GrowStates();
    return cached;
}

void BM_RemoveDuplicates(benchmark::State& st) {
    const int n = static_cast<int>(st.range(0));
    const EditorState& source = DuplicatedMesh(n);
    EditorState s;
    int survivors = 0;
    for (auto _ : st) {
        // The copy from source runs with the clock paused, so each timed call starts from the full
        // mesh and not from one the previous iteration already reduced.
        st.PauseTiming();
        s.workingModel.Copy_From(source.workingModel);
        s.displayModel.Copy_From(source.displayModel);
        s.pointState = source.pointState;
        s.triangleState = source.triangleState;
        st.ResumeTiming();
        RemoveDuplicates(s, nullptr);
        survivors = s.workingModel.Point_Get_Count();
    }
    // Both counters come from the last iteration; every iteration starts from the same source.
    st.counters["points_left"] = survivors;
    st.counters["triangles_left"] = s.workingModel.Triangle_Get_Count();
    st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_RemoveDuplicates)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// n selected points (every other point of a 2n-point model), through the command with its
// undo snapshot.
void BM_ExtrudePoints(benchmark::State& st) {
    const int n = static_cast<int>(st.range(0));
    EditorState source;
    for (int i = 0; i < 2 * n; ++i) source.workingModel.Point_Add(Vec3(float(i), 0, 0), false);
    source.displayModel.Copy_From(source.workingModel);
    source.GrowStates();
    // Points 0, 2, 4, … are selected, so the 2n points have exactly n selected, the count passed
    // to SetItemsProcessed.
    for (int i = 0; i < 2 * n; i += 2) source.pointState[static_cast<size_t>(i)] = Selected;

    EditorState s;
    CKestruneWindow engine;
    RecordingHost host;
    FrameCursor cursor;
    EditorContext ctx{s, engine, host, cursor};
    for (auto _ : st) {
        st.PauseTiming();
        s.workingModel.Copy_From(source.workingModel);
        s.displayModel.Copy_From(source.displayModel);
        // Asks the copies to drop spare capacity left by earlier growth, so each timed extrusion
        // starts from the same storage as the first.
        s.workingModel.points.shrink_to_fit();
        s.displayModel.points.shrink_to_fit();
        s.pointState = source.pointState;
        s.triangleState = source.triangleState;
        // Resets the undo top, so each timed command takes its snapshot from the same starting
        // point and not on top of earlier iterations' snapshots.
        s.undo.undoTop = -1;
        st.ResumeTiming();
        OnExtrudePoints(ctx);
        benchmark::DoNotOptimize(s.workingModel.triangles.data());
    }
    st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_ExtrudePoints)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
