#pragma once

#include "edit/editor_context.h"

// mode 0: (X, Y), 1: (X, Z), 2: (Y, Z). Commands 133, 135, 134 pass 0, 1, 2.
void RemapTexturePlanar(EditorState& state, int mode);
void RemapTextureSide(EditorState& state);
void OnRemapTexture(EditorContext& ctx, int commandId);  // 132..135: snapshot, then remap
void ToggleEditTexture(EditorContext& ctx);             // 130; also used by New and Open
// One mouse move of a corner drag in the top-left view while Edit Texture is on.
// False when no texture coordinate changed.
bool DragTextureCorners(EditorState& state, const FrameCursor& cursor);
