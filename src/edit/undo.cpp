#include "edit/undo.h"

// Placeholder bodies; replaced by the real implementation.
void PushUndoSnapshot(EditorState&) {}
void Undo(EditorState&) {}
