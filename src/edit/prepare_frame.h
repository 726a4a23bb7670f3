#pragma once

#include "edit/editor_state.h"

// What a frame is drawn from, made from the editor state on input: before a press or a release
// acts, and before each frame. Point colours back to white, each view's projection extents, the
// bottom-right view's turned copy (made again only when the working model or the turn changed,
// or something touched the copy), then the rectangle and the cursor into element states. A
// click therefore acts on what is under the pointer now, whatever frame was drawn last.
void PrepareFrame(EditorState& state);

// Projection extents of view `index` from its zoom and the Window record.
void ComputeExtents(EditorState& state, int index);
