#pragma once

#include <string>
#include <vector>

#include "edit/editor_context.h"
#include "formats/formats.h"

// The one place a document is replaced. Every way a document comes in (New, Open, Import, a
// recovered copy, a dropped or handed-over file, Recent Files) ends in ReplaceDocument, so each
// leaves the editor in the same state: every element Normal, no picked corners, no undo or redo,
// views reset, the texture table and menus from the new document, the name and title set.

// The Texture menus offer one Set and one Remove item for each of the first table slots.
inline constexpr int kTextureMenuSlots = 5;

struct DocumentOrigin {
    enum Kind { New, OwnFile, Imported, Recovered };
    Kind kind = New;
    // OwnFile, Recovered: the file Save writes to (empty for a recovered document that never had
    // one).
    std::string fileName;
    // Imported, Recovered from an import: the imported file's own name, shown in the title.
    std::string importedName;

    static DocumentOrigin Empty() { return {}; }
    static DocumentOrigin File(std::string name) { return {OwnFile, std::move(name), {}}; }
    static DocumentOrigin Import(std::string name) { return {Imported, {}, std::move(name)}; }
    static DocumentOrigin Recovery(std::string file, std::string imported) {
        return {Recovered, std::move(file), std::move(imported)};
    }
};

// Gives up the open document and makes `incoming` the document. Its texture names join the
// emptied texture table; a texture that cannot be loaded keeps its slot and name, so Save loses
// neither. Returns one note for each such texture. A recovered document starts modified; every
// other one starts as its saved version.
std::vector<std::string> ReplaceDocument(EditorContext& ctx, formats::ImportedModel&& incoming,
                                         const DocumentOrigin& origin);

// Empties the document and forgets its file name (File > New).
void NewDocument(EditorContext& ctx);
// Opens a model file of the editor's own as the document. False (after "Could not load file.")
// when it does not load; the document is then untouched.
bool OpenDocument(EditorContext& ctx, const std::string& path);
// Replaces the document with a mesh of another format. The document then has no file name:
// Save asks for one, so a model file never overwrites what was imported. False (after the
// message) when the file cannot be read; the document is then untouched. `up` is the axis that
// points up in the file.
bool ImportFile(EditorContext& ctx, const std::string& path,
                formats::UpAxis up = formats::UpAxis::kDefault);
// Opens any model file the editor reads: ".dat" as a document, other formats by import (with
// `up` as the file's up axis). A name the importers do not know is tried as a model file.
bool OpenAnyFile(EditorContext& ctx, const std::string& path,
                 formats::UpAxis up = formats::UpAxis::kDefault);
// Opens a recovery copy as a modified document named `originalName` (or, when that is empty, as
// the import `importedName`), so Save writes to the document's own file. False (after the
// message) when the copy does not load.
bool RecoverDocument(EditorContext& ctx, const std::string& recoveryPath,
                     const std::string& originalName, const std::string& importedName);

// Labels of the Texture menus from the texture table.
void UpdateTextureMenus(EditorContext& ctx);

// The document's file, the imported file's name, or "Untitled".
std::string DocumentDisplayName(const EditorState& s);
// One message listing the textures the document names that are missing; none when all loaded.
void ReportMissingTextures(EditorContext& ctx);
// The name a Save As or Export dialog offers: the document's own (with its folder when it has a
// file), "Untitled" without one, with `extension`.
std::string SuggestedFileName(const EditorState& s, const std::string& extension);
// "Vexmora 3D - NAME", "Vexmora 3D - NAME (imported)" or "Vexmora 3D", with "*" at the end
// while the document is modified.
std::string DocumentTitle(const EditorState& s);
void UpdateTitle(EditorContext& ctx);
// A change that Undo does not take back (the texture table): the document stays modified until
// the next Save, whatever is undone.
void MarkChangedBeyondUndo(EditorState& s);
