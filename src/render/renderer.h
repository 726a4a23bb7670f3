#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "render/frame_description.h"
#include "render/kept_buffers.h"

struct FrameLayers;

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

// Draws frames of the four views and keeps what the next frame can reuse: the views' pictures
// (in the GL context that drew them) and the digest of what the last frame was drawn from.
class Renderer {
  public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // One frame of the four views, into the current GL context and framebuffer, from the state
    // as PrepareFrame left it.
    void Paint(const FrameDescription& frame, DrawPath path = DrawPath::Layered);

    // False when the next frame would draw exactly the picture already on the canvas: the
    // platform may then skip a timer tick's repaint (a large model must not keep the window
    // busy while idle). A resize or expose always repaints.
    bool FrameWouldChange(const FrameDescription& frame) const;
    // Digest of the inputs the last frame was drawn from; 0 before any.
    uint64_t LastFrameDigest() const { return lastDigest; }
    // Bytes kept between frames for the layered path (the views' pictures and the marker
    // colours they show); 0 before the first layered frame.
    size_t KeptLayerBytes() const;
    // How many of the four views the last layered frame drew in full (the others were copied
    // back from their kept pictures); 4 before the first.
    int ViewsRedrawnLastFrame() const;
    // How many views the last layered frame copied back and redrew only around moved points.
    int ViewsPatchedLastFrame() const;
    // Bytes the current document's kept GL buffers hold (0 before its first frame), and how
    // many times they were built; a replaced document's buffers are freed by the next frame.
    size_t KeptBufferBytes(const EditorState& s) const;
    uint64_t KeptBufferBuilds() const;
    // The point markers the kept buffers last drew in full in a view, less those no pixel
    // showed; -1 when the view's markers were not drawn from such a list.
    int64_t VisiblePointMarkers(int view) const;
    // Where the kept buffers look up GL functions beyond 1.1; a test stands in a GL without
    // buffer objects. Call with the context current.
    void ResolveGlWith(GlProcResolver resolve);

  private:
    void PaintLayered(const FrameDescription& ctx);
    void PaintKept(const FrameDescription& ctx);
    // Brings the kept buffers up to date for this frame, the turned copy's points included: null
    // when it draws without them.
    KeptBuffers* SyncBuffers(const EditorState& s);

    std::unique_ptr<FrameLayers> layers;
    uint64_t lastDigest = 0;
    std::unique_ptr<KeptBuffers> buffers;
    GlProcResolver resolveGl = DefaultGlProc;
    uint64_t buffersGeneration = 0;  // the document they were built for
    uint64_t buffersInputs = 0;      // what they were last brought up to date with; 0: nothing
    bool buffersReady = false;       // whether that frame could draw from them
    // Which making of the turned copy the kept buffers hold (PreparedFrame::displayMade).
    uint64_t displaySynced = 0;
};
