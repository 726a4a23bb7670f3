#define GL_GLEXT_PROTOTYPES 1
#include "render/frame_layers.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Empties the error queue so that a glGetError after a call reports only that call. It is capped
// at 16 reads so that a context that keeps reporting errors cannot hold it forever.
void DrainErrors() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Framebuffer objects and glBlitFramebuffer: core since 3.0, or the ARB extension.
bool ContextCanKeepPictures() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0;
    // sscanf takes the leading integer of the version string: "4.6 ..." gives 4.
    if (version && std::sscanf(version, "%d", &major) == 1 && major >= 3) return true;
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensions && std::strstr(extensions, "GL_ARB_framebuffer_object") != nullptr;
}

}  // namespace

FrameLayers::~FrameLayers() {
    // Without a current context the calls do nothing; the context's end frees the objects.
    for (Surface& s : views) Release(s);
}

// Deletes only names that were made, then zeroes the record, so Ensure will allocate anew.
void FrameLayers::Release(Surface& s) {
    if (s.fbo) glDeleteFramebuffers(1, &s.fbo);
    if (s.colour) glDeleteRenderbuffers(1, &s.colour);
    if (s.depth) glDeleteRenderbuffers(1, &s.depth);
    s = Surface{};
}

// Keeps the GL objects for reuse; only the picture is dropped.
void FrameLayers::Forget(int view) { views[view].valid = false; }

void FrameLayers::ForgetAll() {
    for (Surface& s : views) s.valid = false;
    classesValid = false;
}

size_t FrameLayers::PictureBytes() const {
    size_t bytes = 0;
    for (const Surface& s : views)
        if (s.fbo)
            bytes += static_cast<size_t>(s.width) * s.height * static_cast<size_t>(bytesPerPixel);
    return bytes;
}

bool FrameLayers::Begin() {
    if (!checked) {
        checked = true;
        supported = ContextCanKeepPictures();
    }
    if (!supported) return false;
    // Saved so that End and every Blit can rebind them; the draw target is where pictures are
    // captured from and restored into.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawTarget);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readTarget);

    // An exact copy needs the same depth format on both sides and no multisampling; colour of
    // up to 8 bits a channel round-trips through RGBA8 unchanged.
    GLint samples = 0, r = 0, g = 0, b = 0, a = 0, depth = 0, stencil = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    glGetIntegerv(GL_RED_BITS, &r);
    glGetIntegerv(GL_GREEN_BITS, &g);
    glGetIntegerv(GL_BLUE_BITS, &b);
    glGetIntegerv(GL_ALPHA_BITS, &a);
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    unsigned wantDepth = 0, wantMask = GL_COLOR_BUFFER_BIT;
    // Blitting depth and stencil needs the same formats on both sides, so only these three layouts
    // are matched; any other leaves wantDepth 0 and the frame unusable.
    if (depth == 24 && stencil == 8) {
        wantDepth = GL_DEPTH24_STENCIL8;
        wantMask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    } else if (depth == 24 && stencil == 0) {
        wantDepth = GL_DEPTH_COMPONENT24;
        wantMask |= GL_DEPTH_BUFFER_BIT;
    } else if (depth == 16 && stencil == 0) {
        wantDepth = GL_DEPTH_COMPONENT16;
        wantMask |= GL_DEPTH_BUFFER_BIT;
    }
    const bool usable = samples == 0 && wantDepth != 0 && r <= 8 && g <= 8 && b <= 8 && a <= 8;
    // Unlike a failed blit, this leaves `supported` set, so a later frame with a usable format can
    // keep pictures again.
    if (!usable) {
        ForgetAll();
        return false;
    }
    // The first Begin always enters here, since depthFormat starts at 0. A changed format frees
    // every surface so that Ensure remakes it in the new one.
    if (wantDepth != depthFormat) {
        for (Surface& s : views) Release(s);
        depthFormat = wantDepth;
        mask = wantMask;
        bytesPerPixel = 4 + (depth == 16 ? 2 : 4);
        classesValid = false;
    }
    return true;
}

void FrameLayers::End() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawTarget));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readTarget));
}

bool FrameLayers::Ensure(Surface& s, int width, int height) {
    // A context made anew (the window toolkit may do that) no longer knows our objects.
    if (s.fbo && (!glIsFramebuffer(s.fbo) || !glIsRenderbuffer(s.colour))) s = Surface{};
    if (s.fbo && s.width == width && s.height == height) return true;
    Release(s);
    DrainErrors();
    glGenFramebuffers(1, &s.fbo);
    glGenRenderbuffers(1, &s.colour);
    glGenRenderbuffers(1, &s.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, s.colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, s.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.fbo);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.colour);
    const GLenum attachment =
        depthFormat == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, attachment, GL_RENDERBUFFER, s.depth);
    const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Leaves the draw binding as Begin found it.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawTarget));
    // Since DrainErrors emptied the queue, any error here comes from the allocation above, for
    // example storage that could not be made.
    if (!complete || glGetError() != GL_NO_ERROR) {
        Release(s);
        supported = false;  // this context cannot keep pictures: draw in full from now on
        return false;
    }
    s.width = width;
    s.height = height;
    return true;
}

bool FrameLayers::Blit(unsigned readFbo, unsigned drawFbo, int sx, int sy, int dx, int dy, int w,
                       int h) {
    // The scissor box applies to blits; the views' drawing keeps it set to their rectangle.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (scissor) glDisable(GL_SCISSOR_TEST);
    DrainErrors();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo);
    // Source and destination rectangles are the same size, so GL_NEAREST copies pixel for pixel;
    // depth and stencil blits also require it.
    glBlitFramebuffer(sx, sy, sx + w, sy + h, dx, dy, dx + w, dy + h, mask, GL_NEAREST);
    const bool ok = glGetError() == GL_NO_ERROR;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readTarget));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawTarget));
    if (scissor) glEnable(GL_SCISSOR_TEST);
    if (!ok) {
        // Formats that do not copy exactly: keep nothing, draw in full from now on.
        supported = false;
        ForgetAll();
    }
    return ok;
}

bool FrameLayers::Has(int view, const ViewRect& r, uint64_t key) const {
    const Surface& s = views[view];
    // Only the size is compared, not the position, so a view moved within the window can still be
    // restored at its new place.
    return supported && s.valid && s.key == key && s.width == r.x1 - r.x0 &&
           s.height == r.y1 - r.y0;
}

bool FrameLayers::Restore(int view, const ViewRect& r, uint64_t key) {
    return Has(view, r, key) && RestorePicture(view, r);
}

bool FrameLayers::Patchable(int view, const ViewRect& r, uint64_t shape, uint64_t syncs,
                            bool movesKnown) const {
    const Surface& s = views[view];
    // Shape 0 never matches. A picture kept at sync count 7 is patchable at 7, or at 8 when the
    // moves are known, but not at 9.
    return supported && s.valid && shape != 0 && s.shape == shape && s.width == r.x1 - r.x0 &&
           s.height == r.y1 - r.y0 && (s.syncs == syncs || (s.syncs + 1 == syncs && movesKnown));
}

bool FrameLayers::RestorePicture(int view, const ViewRect& r) {
    Surface& s = views[view];
    const int w = r.x1 - r.x0, h = r.y1 - r.y0;
    // Unlike Restore, the key is not checked.
    if (!supported || !s.valid || s.width != w || s.height != h) return false;
    if (!glIsFramebuffer(s.fbo)) {
        s = Surface{};
        return false;
    }
    return Blit(s.fbo, static_cast<unsigned>(drawTarget), 0, 0, r.x0, r.y0, w, h);
}

void FrameLayers::Rekey(int view, uint64_t key, uint64_t shape, uint64_t syncs) {
    Surface& s = views[view];
    s.key = key;
    s.shape = shape;
    s.syncs = syncs;
}

void FrameLayers::Capture(int view, const ViewRect& r, uint64_t key, uint64_t shape,
                          uint64_t syncs) {
    Surface& s = views[view];
    // Cleared first, so any failure below leaves no stale picture under the old key.
    s.valid = false;
    const int w = r.x1 - r.x0, h = r.y1 - r.y0;
    // A view with no area keeps nothing.
    if (!supported || w <= 0 || h <= 0 || !Ensure(s, w, h)) return;
    // The picture is read from where it was just drawn: the same pixels, nothing rasterised.
    if (!Blit(static_cast<unsigned>(drawTarget), s.fbo, r.x0, r.y0, 0, 0, w, h)) return;
    s.key = key;
    s.shape = shape;
    s.syncs = syncs;
    s.valid = true;
}

// Regions are in window coordinates and land at the same offset inside the picture: with r.x0 =
// 100, a region at x0 = 130 goes to x = 30. A failed blit drops the picture, and Blit has then
// also cleared `supported`.
void FrameLayers::Update(int view, const ViewRect& r, const std::vector<ViewRect>& regions) {
    Surface& s = views[view];
    if (!supported || !s.valid) return;
    for (const ViewRect& g : regions) {
        if (g.x1 <= g.x0 || g.y1 <= g.y0) continue;
        if (!Blit(static_cast<unsigned>(drawTarget), s.fbo, g.x0, g.y0, g.x0 - r.x0, g.y0 - r.y0,
                  g.x1 - g.x0, g.y1 - g.y0)) {
            s.valid = false;
            return;
        }
    }
}
