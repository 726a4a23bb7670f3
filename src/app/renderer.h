#pragma once

#include "edit/editor_context.h"

// How a frame reaches GL. Layered (the default): each view's model and markers are kept in an
// offscreen picture and drawn again only when something they depend on changed; a hover, a
// rectangle drag or a selection change copies the kept picture back and redraws only the
// markers whose colour changed and what lies on top. Batched: every view drawn in full from
// vertex-array batches. PerTriangle: one immediate-mode Draw per triangle and glBegin/glEnd
// markers, the reference the batches are checked against. All three put the same pixels on
// screen. Kept: every view drawn in full from GL buffers kept per model (see kept_buffers.h);
// the layered path draws its full views this way too. Wireframes are drawn over each unique
// edge once, so a pixel where two edges cross may differ; without buffer objects, or for a
// model with transparent triangles, it draws as Batched does.
enum class DrawPath { Layered, Batched, PerTriangle, Kept };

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

// Bytes the renderer keeps between frames for the layered path (the views' pictures and the
// marker colours they show); 0 before the first layered frame.
size_t KeptLayerBytes(const EditorContext& ctx);
// How many of the four views the last layered frame drew in full (the others were copied back
// from their kept pictures); 4 before the first.
int ViewsRedrawnLastFrame(const EditorContext& ctx);

// The model's kept GL buffers: dropped when the document is replaced (New, Open, Import) and
// built again for the next model by the next frame.
void ForgetKeptBuffers(EditorState& state);
// Bytes the kept buffers hold (GL buffers and the copies they are compared against), and how
// many times they were built; 0 before the first frame that drew from them.
size_t KeptBufferBytes(const EditorContext& ctx);
uint64_t KeptBufferBuilds(const EditorContext& ctx);
