#pragma once

#include <string>

#include "edit/editor_context.h"

void OnFileNew(EditorContext& ctx);     // 120
void OnFileOpen(EditorContext& ctx);    // 121
void OnFileSave(EditorContext& ctx);    // 122
void OnFileSaveAs(EditorContext& ctx);  // 123
void ResetTextureMenus(EditorContext& ctx);

// Opens a model file as the document, as Open does after its dialog. False (after the message)
// when the file does not load; the document is then untouched.
bool OpenDocument(EditorContext& ctx, const std::string& path);
// Gives up the open document's contents before another is loaded in its place: both models
// emptied, Edit Texture mode left, the texture table and menus emptied, every element Normal.
void EmptyDocument(EditorContext& ctx);
// Opens any model file the editor reads: ".dat" through OpenDocument, other formats by import.
bool OpenAnyFile(EditorContext& ctx, const std::string& path);

// Opens a recovery copy as a modified document named `originalName` (or, when that is empty, as
// the import `importedName`), so Save writes to the document's own file. False (after the
// message) when the copy does not load.
bool RecoverDocument(EditorContext& ctx, const std::string& recoveryPath,
                     const std::string& originalName, const std::string& importedName);

// Asks "Save changes to NAME?" when the document is modified. True when the caller may go on
// and discard it: unmodified, Discard, or Save that succeeded. False on Cancel or a failed or
// cancelled save.
bool ConfirmDiscard(EditorContext& ctx);
// The document's file, the imported file's name, or "Untitled".
std::string DocumentDisplayName(const EditorState& s);
// A change that Undo does not take back (the texture table): the document stays modified until
// the next Save, whatever is undone.
void MarkChangedBeyondUndo(EditorState& s);

// "Vexmora 3D - NAME", "Vexmora 3D - NAME (imported)" or "Vexmora 3D", with "*" at the end
// while the document is modified.
std::string DocumentTitle(const EditorState& s);
void UpdateTitle(EditorContext& ctx);
