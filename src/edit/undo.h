#pragma once

#include <string>

#include "edit/editor_state.h"

void PushUndoSnapshot(EditorState& state);
void Undo(EditorState& state);  // command 112
void Redo(EditorState& state);  // command 114

bool CanUndo(const UndoHistory& history);
bool CanRedo(const UndoHistory& history);

// Memory the history holds: its chunks (shared ones once) and the steps' chunk tables.
size_t UndoMemoryBytes(const UndoHistory& history);

// The working model stored in step `slot` (0 = oldest), rebuilt; an empty model when there is no
// such step. For inspection: Undo and Redo restore in place.
CKestruneModel UndoStepModel(const UndoHistory& history, int slot);

// The status-bar text shown when steps were dropped to stay within the memory limit.
std::string UndoMemoryNotice(uint32_t dropped);
