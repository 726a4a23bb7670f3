#include "edit/texture_remap.h"

// Placeholder bodies; replaced by the real implementation.
void RemapTexturePlanar(EditorState&, int) {}
void RemapTextureSide(EditorState&) {}
void OnRemapTexture(EditorContext&, int) {}
void ToggleEditTexture(EditorContext&) {}
void DragTextureCorners(EditorState&, const FrameCursor&) {}
