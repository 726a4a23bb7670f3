#include "edit/selection.h"

// Placeholder bodies; replaced by the real implementation.
void updateHover(EditorState&) {}
ToggleResult ClickToggle(EditorState&) { return {}; }
void ClearStates(EditorState&, bool) {}
void HideSelected(EditorState&) {}
void UnhideAll(EditorState&) {}
void RemovePoint(EditorState&, int) {}
void RemoveTriangle(EditorState&, int) {}
void DeleteSelection(EditorState&) {}
