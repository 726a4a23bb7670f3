#include "edit/undo.h"

#include <algorithm>
#include <vector>

// A slot keeps the working model and both state arrays. The display copy is not stored: it is
// rebuilt from the working model before every frame and nothing reads it in between, so Undo
// refills it from the restored working model. That halves the memory of twenty snapshots.

namespace {
void CopyModel(CKestruneModel& to, const CKestruneModel& from) { to.Copy_From(from); }
}  // namespace

void PushUndoSnapshot(EditorState& state) {
    state.GrowStates();
    UndoHistory& h = state.undo;
    h.undoTop = std::max(h.undoTop + 1, 0);
    if (h.undoTop >= kUndoSlots) {
        // Full: the oldest goes; its storage moves to the top slot, to be overwritten.
        std::rotate(h.snapshots.begin(), h.snapshots.begin() + 1, h.snapshots.end());
        h.undoTop = kUndoSlots - 1;
    }
    UndoSnapshot& slot = h.snapshots[static_cast<size_t>(h.undoTop)];
    CopyModel(slot.workingModel, state.workingModel);
    slot.pointState = state.pointState;
    slot.triangleState = state.triangleState;
}

void Undo(EditorState& state) {
    state.repaintTicks = 50;
    UndoHistory& h = state.undo;
    if (h.undoTop < 0) return;
    h.undoTop = std::min(h.undoTop, kUndoSlots - 1);
    const UndoSnapshot& slot = h.snapshots[static_cast<size_t>(h.undoTop)];
    CopyModel(state.workingModel, slot.workingModel);
    CopyModel(state.displayModel, state.workingModel);
    state.pointState = slot.pointState;
    state.triangleState = slot.triangleState;
    // A slot never holds fewer entries than its model, but a default one may be empty.
    if (state.pointState.size() < kPointStateCapacity)
        state.pointState.resize(kPointStateCapacity, Normal);
    if (state.triangleState.size() < kTriangleStateCapacity)
        state.triangleState.resize(kTriangleStateCapacity, Normal);
    state.GrowStates();
    h.undoTop -= 1;
}
