#pragma once

#include "edit/editor_state.h"

// View menu: 150..163. True when `id` is one of them.
bool OnViewCommand(EditorState& state, int id);
// Check mark of a View item: 0 or 1; -1 when `id` is not a View item.
int ViewCommandCheck(const EditorState& state, int id);
