#pragma once

#include <string>

#include "app/document.h"

void OnFileImport(EditorContext& ctx);  // 125
void OnFileExport(EditorContext& ctx);  // 126

// Writes the working model in the format of `path`'s extension, turned to a Y-up target's axes
// when `up` (or the format's default) says so; the document keeps its name.
bool ExportFile(EditorContext& ctx, const std::string& path,
                formats::UpAxis up = formats::UpAxis::kDefault);
