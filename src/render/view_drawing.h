#pragma once

// Drawing one view: its model as the render mode asks, its markers, the Edit Texture view, and
// what is drawn over the kept pictures (the selection rectangle and the axis letters).

#include "render/frame_description.h"
#include "render/kept_buffers.h"
#include "render/renderer.h"

// The view's camera: pan, then its fixed turns.
void ApplyCamera(const ViewportState& v);
// The triangles of `model` as view `index`'s render mode asks (mirrorY: y negated as sent),
// from the kept buffers when the path is Kept and `frameKept` has them.
void ModelByMode(const FrameDescription& ctx, const CKestruneModel& model, int index,
                 DrawPath path, bool mirrorY, KeptBuffers* frameKept = nullptr);
// The point and triangle-centre markers of view `index`.
void PointMarkers(const FrameDescription& ctx, const CKestruneModel& model, int index,
                  DrawPath path, bool mirrorY, KeptBuffers* frameKept = nullptr);
// The texture quad and the selected triangles' texture coordinates (top-left view).
void DrawEditTextureView(const FrameDescription& ctx, DrawPath path);
void DrawSelectionRectangle(const EditorState& s);
void DrawToolRectangle(const EditorState& s, int index);
void DrawAxisLabels(const EditorState& s, int index);
// The selection rectangle and axis letters over view `index`'s picture, never kept in it.
void DrawOverlays(const EditorState& s, int index);
// What layoutViewport does but the clear: for a view whose kept picture is about to be copied
// back over every pixel of its rectangle.
void LayoutKeptViewport(const EditorState& s, int index);
// Each view draws only inside its own rectangle.
void ScissorToView(const EditorState& s, int index);
// View `index` in full, after layoutViewport.
void DrawViewport(const FrameDescription& ctx, int index, DrawPath path,
                  KeptBuffers* frameKept = nullptr);
