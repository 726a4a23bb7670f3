#pragma once

#include <string>

#include "edit/editor_context.h"

void OnFileImport(EditorContext& ctx);  // 125
void OnFileExport(EditorContext& ctx);  // 126

// Replaces the document with a mesh of another format, as Open does, except that the document
// then has no file name: Save asks for one, so a model file never overwrites what was imported.
// False (after the message) when the file cannot be read; the document is then untouched.
bool ImportFile(EditorContext& ctx, const std::string& path);
// Writes the working model in the format of `path`'s extension; the document keeps its name.
bool ExportFile(EditorContext& ctx, const std::string& path);
