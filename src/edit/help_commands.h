#pragma once

#include "edit/editor_context.h"

// The Help menu: the keys and mouse actions, and the program's version and libraries.
void OnHelpKeys(EditorContext& ctx);  // 190
void OnAbout(EditorContext& ctx);     // 191
