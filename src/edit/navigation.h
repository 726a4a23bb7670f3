#pragma once

#include "edit/editor_context.h"
#include "resources/bindings.h"

// Moving around the views: zoom at the cursor, pan and turn with the middle button, framing.
// Positions are client pixels, x right, y down, as for the other mouse handlers.

// The view whose quarter of the drawing area holds client point (x, y).
int ViewAt(const EditorState& state, float x, float y);
// Every view's cursor records for client point (x, y): cursorView, and the model point under it
// (cursorView * 0.005 - pan).
void UpdateViewCursors(EditorState& state, float x, float y);
// Sets the view's zoom and moves its pan so the model point under client point (x, y) stays
// under it.
void ZoomViewAt(EditorState& state, int view, float zoom, float x, float y);

// delta: eighths of a degree, 120 a notch, positive when the wheel turns away from the user.
void OnMouseWheel(EditorContext& ctx, int x, int y, int delta);
void OnMButtonDown(EditorContext& ctx, int x, int y);
void OnMButtonUp(EditorContext& ctx);
// The cursor left the drawing area: zoom keys zoom about the view's centre again.
void OnMouseLeave(EditorContext& ctx);

// A turn or pan of one drag step, in view units of the view's cursor.
void Navigate(EditorState& state, res::MouseAction action, int view, float dx, float dy);

// Fit the whole model, or the selected points and triangles, in every view. False when there is
// nothing to fit (no points, nothing selected); the views then stay as they are.
bool FrameAll(EditorState& state);
bool FrameSelected(EditorState& state);
// A document that just came in fills the views, as Frame All would. Before the drawing area has
// a size, the first size does it (FrameOnSize).
void FrameNewDocument(EditorState& state);
void FrameOnSize(EditorState& state);
