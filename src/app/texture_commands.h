#pragma once

#include "app/document.h"

void OnTextureLoad(EditorContext& ctx);              // 131
// Load Texture after its dialog: `path` joins the texture table (a dropped image, too).
void LoadTextureFile(EditorContext& ctx, const std::string& path);
void OnTextureSet(EditorContext& ctx, int slot);     // 136..140 -> slot 0..4
void OnTextureRemove(EditorContext& ctx, int slot);  // 141..145 -> slot 0..4
