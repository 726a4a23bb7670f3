#pragma once

#include "edit/editor_context.h"

// Windows virtual-key codes the key handlers expect (the platform maps its keys onto these).
inline constexpr int VK_SHIFT_ = 0x10;
inline constexpr int VK_CONTROL_ = 0x11;
inline constexpr int VK_DELETE_ = 0x2E;

// Mouse and keyboard handlers of the main frame. Positions are client pixels, x right, y down.
void OnKeyDown(EditorContext& ctx, int virtualKey);
void OnKeyUp(EditorContext& ctx, int virtualKey);
void OnLButtonDown(EditorContext& ctx, int x, int y);
void OnLButtonUp(EditorContext& ctx);
void OnMouseMove(EditorContext& ctx, int x, int y);
void OnRButtonUp(EditorContext& ctx, int x, int y);
