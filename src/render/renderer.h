#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "edit/editor_context.h"

struct FrameLayers;

// How a frame reaches GL. Layered (the default): each view's model and markers are kept in an
// offscreen picture and drawn again only when something they depend on changed; a hover, a
// rectangle drag or a selection change copies the kept picture back and redraws only the
// markers whose colour changed and what lies on top. Batched: every view drawn in full from
// vertex-array batches. PerTriangle: one immediate-mode Draw per triangle and glBegin/glEnd
// markers, the reference the batches are checked against. All three put the same pixels on
// screen.
enum class DrawPath { Layered, Batched, PerTriangle };

// Draws frames of the four views and keeps what the next frame can reuse: the views' pictures
// (in the GL context that drew them) and the digest of what the last frame was drawn from.
class Renderer {
  public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // One frame of the four views, into the current GL context and framebuffer.
    void Paint(EditorContext& ctx, DrawPath path = DrawPath::Layered);

    // False when the next frame would draw exactly the picture already on the canvas: the
    // platform may then skip a timer tick's repaint (a large model must not keep the window
    // busy while idle). A resize or expose always repaints.
    bool FrameWouldChange(const EditorContext& ctx) const;
    // Digest of the inputs the last frame was drawn from; 0 before any.
    uint64_t LastFrameDigest() const { return lastDigest; }
    // Bytes kept between frames for the layered path (the views' pictures and the marker
    // colours they show); 0 before the first layered frame.
    size_t KeptLayerBytes() const;
    // How many of the four views the last layered frame drew in full (the others were copied
    // back from their kept pictures); 4 before the first.
    int ViewsRedrawnLastFrame() const;

  private:
    void PaintLayered(EditorContext& ctx);

    std::unique_ptr<FrameLayers> layers;
    uint64_t lastDigest = 0;
};
