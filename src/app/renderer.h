#pragma once

#include "edit/editor_context.h"

// How triangles and markers reach GL: vertex-array batches (the default), or one immediate-mode
// Draw per triangle and glBegin/glEnd markers, the reference the batches are checked against.
// Both put the same pixels on screen.
enum class DrawPath { Batched, PerTriangle };

// One frame of the four views, into the current GL context and framebuffer.
void repaint(EditorContext& ctx);
void drawViewport(EditorContext& ctx, int index);
void drawModelByMode(EditorContext& ctx, CKestruneModel& model, int index);
void drawPointMarkers(EditorContext& ctx, CKestruneModel& model, int index);
void drawTextureUVs(EditorContext& ctx);

void repaint(EditorContext& ctx, DrawPath path);
void drawViewport(EditorContext& ctx, int index, DrawPath path);
void drawModelByMode(EditorContext& ctx, CKestruneModel& model, int index, DrawPath path);
void drawPointMarkers(EditorContext& ctx, CKestruneModel& model, int index, DrawPath path);
void drawTextureUVs(EditorContext& ctx, DrawPath path);

// A digest of everything the picture of the next frame depends on: the working model, the
// element states, the five view records, the display rotation, the modes, the selection
// rectangle and the texture table. repaint stores the digest of what it drew from.
uint64_t FrameDigest(const EditorContext& ctx);
// False when the next frame would draw exactly the picture already on the canvas: the platform
// may then skip a timer tick's repaint (a large model must not keep the window busy while idle).
// A resize or expose always repaints.
bool FrameWouldChange(const EditorContext& ctx);
