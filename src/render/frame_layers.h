#pragma once

// Kept pictures of the four views. Each view's picture is its cleared rectangle with the model
// and the point and triangle-centre markers drawn on it, copied (colour, depth and stencil) into
// an offscreen framebuffer right after it was drawn. A later frame whose view key is the same
// copies it back instead of drawing the model again, recolours only the markers whose colour
// changed, and draws the selection rectangle and the axis letters on top as before.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/viewports.h"
#include "edit/editor_context.h"
#include "render/frame_digest.h"
#include "render/marker_style.h"

struct FrameLayers {
    FrameLayers() = default;
    ~FrameLayers();
    FrameLayers(const FrameLayers&) = delete;
    FrameLayers& operator=(const FrameLayers&) = delete;

    // Start of a frame: false when the context or the bound framebuffer cannot keep pictures
    // exactly (every view is then drawn in full). Remembers the bound framebuffers.
    bool Begin();
    // Puts the framebuffer bindings back as Begin found them.
    void End();
    // Copies the kept picture of `view` into rectangle r of the bound framebuffer when it was
    // made under `key` for a rectangle of the same size; false otherwise (nothing copied).
    bool Restore(int view, const ViewRect& r, uint64_t key);
    // True when Restore would find a picture for these.
    bool Has(int view, const ViewRect& r, uint64_t key) const;
    // Keeps what rectangle r of the bound framebuffer shows now as the picture of `view`, with
    // its key, its shape key (the key but for where the points are; 0: none) and the kept
    // buffers' sync count it was drawn at.
    void Capture(int view, const ViewRect& r, uint64_t key, uint64_t shape = 0, uint64_t syncs = 0);
    // True when the picture of `view` shows the same shape at a sync count from which the
    // model now differs by known moves (or not at all): it can be copied back and redrawn
    // where those moves were and are.
    bool Patchable(int view, const ViewRect& r, uint64_t shape, uint64_t syncs,
                   bool movesKnown) const;
    // Whether the picture was drawn at sync count `syncs` (else one before it).
    bool DrawnAt(int view, uint64_t syncs) const { return views[view].syncs == syncs; }
    // Copies the picture back whatever its key: for Patchable pictures.
    bool RestorePicture(int view, const ViewRect& r);
    // The picture now stands for these (after it was patched, or copied back unchanged).
    void Rekey(int view, uint64_t key, uint64_t shape, uint64_t syncs);
    // Keeps the parts `regions` (inside r) of what r shows now in the picture of `view`, which
    // Restore has just put back.
    void Update(int view, const ViewRect& r, const std::vector<ViewRect>& regions);
    void Forget(int view);
    void ForgetAll();
    // Bytes held by the kept pictures (GL renderbuffers) and by the marker classes.
    size_t PictureBytes() const;
    size_t ClassBytes() const { return pointClasses.capacity() + triangleClasses.capacity(); }

    // The marker classes every kept picture shows; valid after a frame drawn with layers.
    std::vector<uint8_t> pointClasses, triangleClasses;
    bool classesValid = false;
    // How many views the last frame drew in full rather than from their kept pictures, and how
    // many it copied back and redrew only where points moved.
    int viewsRedrawn = 0;
    int viewsPatched = 0;
    // Each view's key in the last frame, and whether it differed from the frame before: a view
    // whose key changes frame after frame (a drag, a turn, a zoom) is not kept, as the next frame
    // would not use the picture either.
    uint64_t lastKey[4] = {0, 0, 0, 0};
    bool changedLastFrame[4] = {false, false, false, false};
    // Each view's shape key in the last frame: a view that changes only by moved points (a
    // drag) is kept frame after frame, as the next frame patches it.
    uint64_t lastShape[4] = {0, 0, 0, 0};
    // Whether the drag's last patch of each view would have been too wide: it is then drawn in
    // full, and not kept, until the drag ends.
    bool patchFailed[4] = {false, false, false, false};

  private:
    struct Surface {
        unsigned fbo = 0, colour = 0, depth = 0;
        int width = 0, height = 0;
        uint64_t key = 0, shape = 0, syncs = 0;
        bool valid = false;
    };
    bool Ensure(Surface& s, int width, int height);
    void Release(Surface& s);
    bool Blit(unsigned readFbo, unsigned drawFbo, int sx, int sy, int dx, int dy, int w, int h);

    Surface views[4];
    bool checked = false, supported = false;
    int drawTarget = 0, readTarget = 0;
    unsigned depthFormat = 0, mask = 0;
    int bytesPerPixel = 0;
};
