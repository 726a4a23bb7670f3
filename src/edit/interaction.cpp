#include "edit/interaction.h"

// Placeholder bodies; replaced by the real implementation.
void OnKeyDown(EditorContext&, int) {}
void OnKeyUp(EditorContext&, int) {}
void OnLButtonDown(EditorContext&, int, int) {}
void OnLButtonUp(EditorContext&) {}
void OnMouseMove(EditorContext&, int, int) {}
void OnRButtonUp(EditorContext&, int, int) {}
