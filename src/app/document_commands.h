#pragma once

#include "edit/editor_context.h"

void OnFileNew(EditorContext& ctx);     // 120
void OnFileOpen(EditorContext& ctx);    // 121
void OnFileSave(EditorContext& ctx);    // 122
void OnFileSaveAs(EditorContext& ctx);  // 123
void ResetTextureMenus(EditorContext& ctx);
