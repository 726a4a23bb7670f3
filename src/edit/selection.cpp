/*
 * Keeps the per-element state arrays (hidden, normal, selected, highlighted) in step with the
 * cursor, the selection rectangle and the selection commands, and removes points and triangles
 * from the working and display models while their state entries move with them. Every public entry
 * point calls GrowStates before touching the states. Hover reads positions from the display copy;
 * toggling, hiding and removal read the working model. Hidden entries are left alone by hover,
 * toggling, clearing and the select commands, and only UnhideAll turns them back to Normal.
 */
#include "edit/selection.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "edit/compact.h"

namespace {

// Elements of the working model that also have a state entry and a display-copy counterpart.
size_t TestedPoints(const EditorState& s) {
    // The loops index all three arrays with the same k, so they stop at the shortest; elements
    // past it keep their state.
    return std::min(
        {s.workingModel.points.size(), s.displayModel.points.size(), s.pointState.size()});
}
size_t TestedTriangles(const EditorState& s) {
    return std::min(
        {s.workingModel.triangles.size(), s.displayModel.triangles.size(), s.triangleState.size()});
}

// a must be the corner with the smaller x and the larger y, b the other one; all bounds are
// inclusive, so a position on an edge is inside, and with the corners the other way round no
// position passes.
bool Inside(float x, float y, const Vec3& a, const Vec3& b) {
    return a.x <= x && x <= b.x && b.y <= y && y <= a.y;
}

// Cursor pick box, all four bounds inclusive.
struct PickBox {
    double x0, x1, y0, y1;
    bool Contains(float x, float y) const { return x0 <= x && x <= x1 && y0 <= y && y <= y1; }
};

// Rebuilds the highlight each frame: the state drops to plain Selected or Normal, then rises by
// one when the position lies in the box, so an element the cursor has left loses its highlight.
void Highlight(int32_t& st, float x, float y, const PickBox& box) {
    if (st == Hidden) return;
    st = IsSelected(st) ? Selected : Normal;
    if (box.Contains(x, y)) st += 1;
}

// Removes the points flagged in `removedPoint` from `m`, with every triangle that uses one of
// them, and renumbers the corners. Returns the per-triangle removal flags.
std::vector<char> RemovePointSet(CKestruneModel& m, const std::vector<char>& removedPoint) {
    const size_t np = m.points.size();
    std::vector<char> removed(np, 0);
    const size_t flagged = std::min(np, removedPoint.size());
    for (size_t i = 0; i < flagged; ++i) removed[i] = removedPoint[i];

    // newIndex[i]: i minus the number of removed points below i.
    std::vector<int32_t> newIndex(np);
    // Example: with five points and points 1 and 3 removed, newIndex is {0, 1, 1, 2, 2}, so point
    // 2 becomes 1 and point 4 becomes 2; entries of removed points are never read, since every
    // triangle using them is gone.
    int32_t gone = 0;
    for (size_t i = 0; i < np; ++i) {
        newIndex[i] = static_cast<int32_t>(i) - gone;
        if (removed[i]) ++gone;
    }

    auto isRemoved = [&](int32_t c) {
        return c >= 0 && static_cast<size_t>(c) < np && removed[static_cast<size_t>(c)];
    };
    std::vector<char> triRemoved(m.triangles.size(), 0);
    for (size_t t = 0; t < m.triangles.size(); ++t) {
        const int32_t* c = m.triangles[t].point_index;
        triRemoved[t] = isRemoved(c[0]) || isRemoved(c[1]) || isRemoved(c[2]);
    }
    if (gone == 0) return triRemoved;  // no point goes, so no triangle uses one

    // Triangles are compacted first so only surviving corners are renumbered; every survivor's
    // valid corners are kept points, so newIndex gives their place after the point compaction
    // below.
    CompactElements(m.triangles, triRemoved);
    for (MeshTriangle& t : m.triangles) {
        for (int32_t& c : t.point_index) {
            if (c < 0) continue;
            // Corners past the end (never valid) move down like every index above a removed point.
            c = static_cast<size_t>(c) < np ? newIndex[static_cast<size_t>(c)] : c - gone;
        }
    }
    // The returned flags still index the triangles as they stood before compaction, which is what
    // the caller needs to compact the matching state entries.
    CompactElements(m.points, removed);
    return triRemoved;
}

}  // namespace

void updateHover(EditorState& state) {
    state.GrowStates();
    const ViewportState& view = state.viewports[BottomRight];
    const CKestruneModel& shown = state.displayModel;
    const size_t np = TestedPoints(state);
    const size_t nt = TestedTriangles(state);

    // While a rectangle is dragged, every visible element of a shown kind is selected exactly when
    // inside it; this also clears its highlight, which the cursor pass below sets again.
    if (state.rectSelecting != 0) {
        const Vec3& a = state.rectCornerA;
        const Vec3& b = state.rectCornerB;
        if (view.showPoints != 0) {
            for (size_t k = 0; k < np; ++k) {
                int32_t& st = state.pointState[k];
                if (st == Hidden) continue;
                const Vec3& p = shown.points[k].position;
                st = Inside(p.x, p.y, a, b) ? Selected : Normal;
            }
        }
        if (view.showTriangles != 0) {
            for (size_t k = 0; k < nt; ++k) {
                int32_t& st = state.triangleState[k];
                if (st == Hidden) continue;
                const Vec3& c = shown.triangles[k].center;
                st = Inside(c.x, c.y, a, b) ? Selected : Normal;
            }
        }
    }

    // The pick box half-width grows with zoom: 0.02 either side of the cursor at zoom 1, 0.1 at
    // zoom 5. This pass runs even for kinds the view does not show.
    const double r = 0.02 * view.zoom;
    const double cx = view.cursorModel.x;
    const double cy = view.cursorModel.y;
    const PickBox box{cx - r, cx + r, cy - r, cy + r};
    for (size_t k = 0; k < np; ++k) {
        const Vec3& p = shown.points[k].position;
        Highlight(state.pointState[k], p.x, p.y, box);
    }
    for (size_t k = 0; k < nt; ++k) {
        const Vec3& c = shown.triangles[k].center;
        Highlight(state.triangleState[k], c.x, c.y, box);
    }
}

ToggleResult ClickToggle(EditorState& state) {
    state.GrowStates();
    ToggleResult result;
    // Only elements under the cursor flip, and they keep the highlight; true only when an element
    // becomes selected, so a deselection never sets highestSelectedPoint.
    auto toggle = [&](int32_t& st) {
        if (st == Highlighted) {
            st = SelectedHighlighted;
            result.changed = true;
            return true;
        }
        if (st == SelectedHighlighted) {
            st = Highlighted;
            result.changed = true;
        }
        return false;
    };
    const size_t nt = std::min(state.workingModel.triangles.size(), state.triangleState.size());
    for (size_t k = 0; k < nt; ++k) toggle(state.triangleState[k]);
    const size_t np = std::min(state.workingModel.points.size(), state.pointState.size());
    // Points are scanned upwards, so the last assignment is the highest newly selected index; -1
    // when none was.
    for (size_t k = 0; k < np; ++k)
        if (toggle(state.pointState[k])) result.highestSelectedPoint = static_cast<int>(k);
    return result;
}

void ClearStates(EditorState& state, bool triangles) {
    state.GrowStates();
    const size_t np = std::min(state.workingModel.points.size(), state.pointState.size());
    for (size_t k = 0; k < np; ++k)
        if (state.pointState[k] != Hidden) state.pointState[k] = Normal;
    if (!triangles) return;
    const size_t nt = std::min(state.workingModel.triangles.size(), state.triangleState.size());
    for (size_t k = 0; k < nt; ++k)
        if (state.triangleState[k] != Hidden) state.triangleState[k] = Normal;
}

void HideSelected(EditorState& state) {
    state.GrowStates();
    const CKestruneModel& m = state.workingModel;
    const size_t np = std::min(m.points.size(), state.pointState.size());
    const size_t nt = std::min(m.triangles.size(), state.triangleState.size());

    // Selected points hide, and so does every triangle with one of them as a corner.
    std::vector<char> hiddenPoint(np, 0);
    // anyPoint skips the corner tests when this call hid no point; points hidden earlier are not
    // in hiddenPoint, so their triangles are not examined again here.
    bool anyPoint = false;
    for (size_t k = 0; k < np; ++k) {
        if (!IsSelected(state.pointState[k])) continue;
        state.pointState[k] = Hidden;
        hiddenPoint[k] = 1;
        anyPoint = true;
    }
    auto uses = [&](int32_t c) {
        return c >= 0 && static_cast<size_t>(c) < np && hiddenPoint[static_cast<size_t>(c)];
    };
    for (size_t t = 0; t < nt; ++t) {
        const int32_t* c = m.triangles[t].point_index;
        if ((anyPoint && (uses(c[0]) || uses(c[1]) || uses(c[2]))) ||
            IsSelected(state.triangleState[t]))
            state.triangleState[t] = Hidden;
    }
}

void UnhideAll(EditorState& state) {
    state.GrowStates();
    const size_t np = std::min(state.workingModel.points.size(), state.pointState.size());
    for (size_t k = 0; k < np; ++k)
        if (state.pointState[k] == Hidden) state.pointState[k] = Normal;
    const size_t nt = std::min(state.workingModel.triangles.size(), state.triangleState.size());
    for (size_t k = 0; k < nt; ++k)
        if (state.triangleState[k] == Hidden) state.triangleState[k] = Normal;
}

namespace {
// Removes entry k and appends a Normal entry, so the vector keeps its length while every later
// entry moves down one place; an index past the end does nothing.
void EraseState(std::vector<int32_t>& states, size_t k) {
    if (k >= states.size()) return;
    states.erase(states.begin() + static_cast<std::ptrdiff_t>(k));
    states.push_back(Normal);
}
}  // namespace

void RemovePoint(EditorState& state, int p) {
    state.GrowStates();
    CKestruneModel& m = state.workingModel;
    // State entries are erased before Point_Remove, while the triangles still reference p; going
    // from the highest triangle down keeps the indices not yet visited valid after each erase.
    if (p >= 0 && p < m.Point_Get_Count()) {
        // The triangles Point_Remove takes away, from the highest index down.
        for (size_t t = m.triangles.size(); t-- > 0;) {
            const int32_t* c = m.triangles[t].point_index;
            if (c[0] == p || c[1] == p || c[2] == p) EraseState(state.triangleState, t);
        }
        EraseState(state.pointState, static_cast<size_t>(p));
    }
    m.Point_Remove(p);
    state.displayModel.Point_Remove(p);
}

void RemoveTriangle(EditorState& state, int t) {
    state.GrowStates();
    if (t >= 0 && t < state.workingModel.Triangle_Get_Count())
        EraseState(state.triangleState, static_cast<size_t>(t));
    state.workingModel.Triangle_Remove(t);
    state.displayModel.Triangle_Remove(t);
}

void DeleteSelection(EditorState& state) {
    state.GrowStates();
    CKestruneModel& work = state.workingModel;

    // Selected points go, with every triangle that uses one of them (in each model by its own
    // corners); the state entries go with their elements.
    std::vector<char> pointGone(work.points.size(), 0);
    // Indexes pointState for every working-model point, so GrowStates must leave at least that
    // many entries.
    for (size_t k = 0; k < pointGone.size(); ++k) pointGone[k] = IsSelected(state.pointState[k]);
    const std::vector<char> triGone = RemovePointSet(work, pointGone);
    RemovePointSet(state.displayModel, pointGone);
    CompactStates(state.triangleState, triGone);
    CompactStates(state.pointState, pointGone);

    // Then the selected triangles that are left, read from the states as they now stand.
    std::vector<char> selTri(work.triangles.size(), 0);
    // Flags are read after the first compaction, so they match the surviving triangles; the same
    // flags compact the display copy's triangles, so both lists must be in the same order.
    for (size_t k = 0; k < selTri.size(); ++k) selTri[k] = IsSelected(state.triangleState[k]);
    CompactElements(work.triangles, selTri);
    CompactElements(state.displayModel.triangles, selTri);
    CompactStates(state.triangleState, selTri);
}

namespace {

// Sets or clears the selected bit of every element that is not hidden; the highlight stays.
enum class SelectOp { All, None, Invert };

void ApplySelect(std::vector<int32_t>& states, size_t count, SelectOp op) {
    for (size_t k = 0; k < count; ++k) {
        int32_t& st = states[k];
        if (st == Hidden) continue;
        // Keeps the Highlighted part of the entry and replaces the rest, so Invert on a
        // highlighted unselected element leaves it highlighted and selected.
        const bool selected = op == SelectOp::All ? true : op == SelectOp::None ? false : !IsSelected(st);
        st = (st & Highlighted) | (selected ? Selected : Normal);
    }
}

void SelectEverything(EditorState& s, SelectOp op) {
    s.GrowStates();
    ApplySelect(s.pointState, s.workingModel.points.size(), op);
    ApplySelect(s.triangleState, s.workingModel.triangles.size(), op);
    // Picks for a triangle belong to the selection that made them.
    s.pendingCornerCount = 0;
}

}  // namespace

void SelectAll(EditorState& state) { SelectEverything(state, SelectOp::All); }
void SelectNone(EditorState& state) { SelectEverything(state, SelectOp::None); }
void InvertSelection(EditorState& state) { SelectEverything(state, SelectOp::Invert); }
