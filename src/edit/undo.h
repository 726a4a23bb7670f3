#pragma once

#include "edit/editor_state.h"

void PushUndoSnapshot(EditorState& state);
void Undo(EditorState& state);  // command 112
