#pragma once

#include <string>

#include "app/document.h"

// File menu: the document's own commands. Bringing a document in is app/document's job.
void OnFileNew(EditorContext& ctx);     // 120
void OnFileOpen(EditorContext& ctx);    // 121
void OnFileSave(EditorContext& ctx);    // 122
void OnFileSaveAs(EditorContext& ctx);  // 123

// Asks "Save changes to NAME?" when the document is modified. True when the caller may go on
// and discard it: unmodified, Discard, or Save that succeeded. False on Cancel or a failed or
// cancelled save.
bool ConfirmDiscard(EditorContext& ctx);
