#include "app/document_commands.h"

// Placeholder bodies; replaced by the real implementation.
void OnFileNew(EditorContext&) {}
void OnFileOpen(EditorContext&) {}
void OnFileSave(EditorContext&) {}
void OnFileSaveAs(EditorContext&) {}
void ResetTextureMenus(EditorContext&) {}
