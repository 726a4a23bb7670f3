/*
 * Runs the Edit menu's point and triangle commands on the editor state: the mode toggles,
 * duplicate removal, triangle reversal, extrusion, and the Edit Point and Scale dialogs. Commands
 * that change the model push an undo snapshot before touching it. They edit workingModel and
 * displayModel in step by index and grow the state arrays before indexing them. MarkChanged runs
 * only when something really changed, so the document revision follows real edits.
 */
#include "edit/edit_commands.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "edit/dialog_fields.h"
#include "edit/remove_duplicates.h"
#include "edit/undo.h"
#include "model/version.h"

namespace {

constexpr const char* kCaption = VX_PRODUCT_NAME;
// Edit control ids that fieldText is keyed by: X, Y, Z of Edit Point and the Scale factor.
constexpr int kFieldX = 5, kFieldY = 6, kFieldZ = 7, kFieldScale = 8;

// Selected points below the model's count, ascending. The states must cover the model.
std::vector<int> SelectedPoints(const EditorState& s) {
    std::vector<int> out;
    // Bounding by both sizes keeps the loop inside pointState even when a caller has not grown it.
    const size_t n = std::min(s.workingModel.points.size(), s.pointState.size());
    for (size_t k = 0; k < n; ++k)
        if (IsSelected(s.pointState[k])) out.push_back(static_cast<int>(k));
    return out;
}

void SetPosition(EditorState& s, int k, const Vec3& p) {
    Vec3& position = s.workingModel.points[static_cast<size_t>(k)].position;
    // Compares before writing, so setting a point to its own position leaves the document
    // unmodified.
    if (!(position == p)) s.MarkChanged();
    position = p;
    // The display copy may be shorter than the working model; it is written only where it has the
    // point.
    if (static_cast<size_t>(k) < s.displayModel.points.size())
        s.displayModel.points[static_cast<size_t>(k)].position = p;
}

}  // namespace

void OnInfo(EditorContext& ctx) {
    char text[96];
    std::snprintf(text, sizeof text, "Points: %i\nTriangles: %i",
                  ctx.state.workingModel.Point_Get_Count(),
                  ctx.state.workingModel.Triangle_Get_Count());
    ctx.host.MessageBox(text, kCaption, MB_ICONINFORMATION_ | MB_OK_);
}

void OnCheckMeshes(EditorContext& ctx) {
    // Each call flips the flag between 0 and 1.
    ctx.state.checkMeshesMode = ctx.state.checkMeshesMode == 0 ? 1 : 0;
}

void OnAddPoints(EditorContext& ctx) {
    EditorState& s = ctx.state;
    // Add Points and Add Triangles exclude each other: turning one on or off clears the other.
    s.addTrianglesMode = 0;
    s.addPointsMode = s.addPointsMode == 0 ? 1 : 0;
}

void OnAddTriangles(EditorContext& ctx) {
    EditorState& s = ctx.state;
    s.addPointsMode = 0;
    s.addTrianglesMode = s.addTrianglesMode == 0 ? 1 : 0;
}

void OnRemoveDuplicates(EditorContext& ctx) {
    EditorState& s = ctx.state;
    // Grown first, so the copied state arrays cover every element of the copied model.
    s.GrowStates();
    // The work runs on a copy: the window goes on drawing the model while it runs, and Cancel
    // leaves the model, its states and the history exactly as they were.
    EditorState work;
    work.workingModel = s.workingModel;
    work.displayModel = s.displayModel;
    work.pointState = s.pointState;
    work.triangleState = s.triangleState;
    std::FILE* log = ctx.engine.Log_Stream();
    // The work may run on another thread while the window repaints from s, so the lambda touches
    // only the copy and the log.
    const bool done = ctx.host.RunLongWork(
        "Removing duplicate points and triangles...", true,
        [&](const FrameHost::ProgressReport& report) { return RemoveDuplicates(work, log, report); });
    if (!done) return;
    // Pushed only after the work finished, and before s is replaced, so Undo returns to the model
    // as it was before the merge.
    PushUndoSnapshot(s);
    // Merging always removes a point, so the counts tell whether anything changed.
    const bool changed = work.workingModel.Point_Get_Count() != s.workingModel.Point_Get_Count() ||
                         work.workingModel.Triangle_Get_Count() != s.workingModel.Triangle_Get_Count();
    s.workingModel = std::move(work.workingModel);
    s.displayModel = std::move(work.displayModel);
    s.pointState = std::move(work.pointState);
    s.triangleState = std::move(work.triangleState);
    if (changed) s.MarkChanged();
}

void OnReverseTriangles(EditorContext& ctx) {
    EditorState& s = ctx.state;
    PushUndoSnapshot(s);
    s.GrowStates();
    // Swapping corners 0 and 2 flips the winding; the UVs move with their corners so the texture
    // stays put.
    auto reverse = [](MeshTriangle& t) {
        std::swap(t.point_index[0], t.point_index[2]);
        std::swap(t.uv[0], t.uv[2]);
    };
    const size_t n = std::min(s.workingModel.triangles.size(), s.triangleState.size());
    bool reversed = false;
    for (size_t t = 0; t < n; ++t) {
        if (!IsSelected(s.triangleState[t])) continue;
        reverse(s.workingModel.triangles[t]);
        if (t < s.displayModel.triangles.size()) reverse(s.displayModel.triangles[t]);
        reversed = true;
    }
    if (reversed) s.MarkChanged();
}

void OnEditPoint(EditorContext& ctx) {
    EditorState& s = ctx.state;
    s.GrowStates();
    // Grown first, so the count covers every point of the model.
    if (SelectedPoints(s).size() != 1) {
        ctx.host.MessageBox("Please select exactly one point.", kCaption,
                            MB_ICONEXCLAMATION_ | MB_OK_);
        return;
    }
    // The snapshot is pushed before the dialog runs, so Cancel also leaves an undo step.
    PushUndoSnapshot(s);
    CEditor_EditPoint dialog(s);
    ctx.host.RunDialog(dialog);
}

void CEditor_EditPoint::OnInitDialog() {
    state.GrowStates();
    const std::vector<int> selected = SelectedPoints(state);
    // OnEditPoint allowed exactly one selected point, so back() is that point; -1 when the
    // selection emptied meanwhile.
    pointIndex = selected.empty() ? -1 : selected.back();
    const Vec3 p = pointIndex >= 0
                       ? state.workingModel.points[static_cast<size_t>(pointIndex)].position
                       : Vec3();
    fieldText[kFieldX] = Fixed6(p.x);
    fieldText[kFieldY] = Fixed6(p.y);
    fieldText[kFieldZ] = Fixed6(p.z);
    focusId = kFieldX;
}

void CEditor_EditPoint::OnOK() {
    // The model may have lost the point since OnInitDialog, e.g. pointIndex 7 with 5 points left.
    if (pointIndex < 0 || pointIndex >= state.workingModel.Point_Get_Count()) return;
    Vec3 p = state.workingModel.points[static_cast<size_t>(pointIndex)].position;
    // A field without a finite value keeps its coordinate: no NaN or infinity enters the model.
    if (const auto v = ReadDialogNumber(DialogField(*this, kFieldX))) p.x = *v;
    if (const auto v = ReadDialogNumber(DialogField(*this, kFieldY))) p.y = *v;
    if (const auto v = ReadDialogNumber(DialogField(*this, kFieldZ))) p.z = *v;
    SetPosition(state, pointIndex, p);
}

void OnScalePoints(EditorContext& ctx) {
    PushUndoSnapshot(ctx.state);
    CEditor_ScalePoints dialog(ctx.state);
    ctx.host.RunDialog(dialog);
}

void CEditor_ScalePoints::OnInitDialog() {
    // Starting at 1.0 means OK without an edit leaves every point in place.
    fieldText[kFieldScale] = "1.0";
    focusId = kFieldScale;
}

void CEditor_ScalePoints::OnOK() {
    const auto factor = ReadDialogNumber(DialogField(*this, kFieldScale));
    if (!factor) return;  // no finite factor: the points stay as they are
    state.GrowStates();
    const std::vector<int> selected = SelectedPoints(state);
    auto finite = [](const Vec3& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    };
    // A factor that would push a coordinate past the float range scales nothing.
    for (int k : selected) {
        const Vec3& p = state.workingModel.points[static_cast<size_t>(k)].position;
        // Every point is checked before any moves, so the scale is all or nothing. For example,
        // factor 1e30 on x = 1e10 gives 1e40, which is infinite as a float, so nothing is scaled.
        // Points that are already non-finite do not block the others.
        if (finite(p) && !finite(p.Times(*factor))) return;
    }
    for (int k : selected)
        SetPosition(state, k,
                    state.workingModel.points[static_cast<size_t>(k)].position.Times(*factor));
}

void OnExtrudePoints(EditorContext& ctx) {
    EditorState& s = ctx.state;
    CKestruneModel& work = s.workingModel;
    CKestruneModel& shown = s.displayModel;
    const int n = work.Point_Get_Count();
    PushUndoSnapshot(s);
    s.addPointsMode = 0;
    s.addTrianglesMode = 0;
    // With no points only the snapshot and the cleared modes remain.
    if (n == 0) return;
    s.GrowStates();
    const std::vector<int> selected = SelectedPoints(s);
    if (selected.empty()) return;

    // One copy per selected point and two triangles per step: room for all of it at once.
    const size_t copies = selected.size();
    // selected is not empty here, so copies is at least 1 and copies - 1 cannot wrap. For example,
    // 3 selected points give 3 copies and 4 triangles.
    const size_t strips = 2 * (copies - 1);
    work.points.reserve(work.points.size() + copies);
    shown.points.reserve(shown.points.size() + copies);
    work.triangles.reserve(work.triangles.size() + strips);
    shown.triangles.reserve(shown.triangles.size() + strips);
    const int firstTriangle = work.Triangle_Get_Count();

    auto copyPoint = [&](int k) {
        const Vec3 p = work.points[static_cast<size_t>(k)].position;
        shown.Point_Add(p, false);
        // Both models get the point, so the index the working model returns also names it in the
        // display copy.
        return work.Point_Add(p, false);
    };
    auto addTriangle = [&](int a, int b, int c) {
        work.Triangle_Add(a, b, c);
        shown.Triangle_Add(a, b, c);
    };

    int prev = selected.front();
    int prevCopy = copyPoint(prev);
    s.MarkChanged();
    if (selected.size() < 2) {
        s.GrowStates();  // the copy has its state entry, also past the arrays' size
        return;
    }
    // Pairs neighbours in ascending index order. Each pair makes two triangles that span the quad
    // between the original edge (prev, l) and its copy.
    for (size_t i = 1; i < selected.size(); ++i) {
        const int l = selected[i];
        const int lCopy = copyPoint(l);
        addTriangle(prev, prevCopy, lCopy);
        addTriangle(lCopy, l, prev);
        prev = l;
        prevCopy = lCopy;
    }

    // The copies come out selected, so they can be dragged away at once.
    s.GrowStates();
    // Originals lose selection and highlight, but hidden points stay hidden.
    for (int k = 0; k < n; ++k)
        if (s.pointState[static_cast<size_t>(k)] != Hidden)
            s.pointState[static_cast<size_t>(k)] = Normal;
    for (int k = n; k < work.Point_Get_Count(); ++k)
        s.pointState[static_cast<size_t>(k)] = Selected;
    // GrowStates only appends past the array's size; entries already there keep their old value,
    // so the new triangles are set to Normal explicitly.
    for (int t = firstTriangle; t < work.Triangle_Get_Count(); ++t)
        s.triangleState[static_cast<size_t>(t)] = Normal;
}
