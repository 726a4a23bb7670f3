#include "app/texture_commands.h"

// Placeholder bodies; replaced by the real implementation.
void OnTextureLoad(EditorContext&) {}
void OnTextureSet(EditorContext&, int) {}
void OnTextureRemove(EditorContext&, int) {}
void UpdateTextureMenus(EditorContext&) {}
