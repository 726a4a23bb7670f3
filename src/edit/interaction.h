#pragma once

#include "edit/editor_context.h"
#include "resources/bindings.h"

// Windows virtual-key codes the key handlers expect (the platform maps its keys onto these).
inline constexpr int VK_SHIFT_ = res::vk::Shift;
inline constexpr int VK_CONTROL_ = res::vk::Control;
inline constexpr int VK_DELETE_ = res::vk::Delete;

// Mouse and keyboard handlers of the main frame. Positions are client pixels, x right, y down.
void OnKeyDown(EditorContext& ctx, int virtualKey);
void OnKeyUp(EditorContext& ctx, int virtualKey);
void OnLButtonDown(EditorContext& ctx, int x, int y);
void OnLButtonUp(EditorContext& ctx);
void OnMouseMove(EditorContext& ctx, int x, int y);
void OnRButtonUp(EditorContext& ctx, int x, int y);

// The information pane's counts as they stand now (after the action just done).
void ShowCounts(EditorContext& ctx);
// Delete (the key and the Edit menu): one undo step, then every selected point with its
// triangles and every selected triangle.
void OnDeleteSelection(EditorContext& ctx);
