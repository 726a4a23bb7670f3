/*
 * HeadlessGL renders without a window by creating an EGL display on the surfaceless platform, a
 * compatibility-profile desktop GL context, and a framebuffer object with RGBA8 colour and
 * depth-stencil renderbuffers that becomes both the draw and the read target. The constructor
 * stops at the first failed step, prints why to stderr and leaves ok_ false, after which Pixel
 * returns 0 and ReadAll an empty vector. The framebuffer entry points live in one process-wide
 * FboProcs shared by every instance, and the destructor frees only what was created.
 */
#include "support/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>

namespace {

// Framebuffer-object entry points; libGL does not export them as GL 1.1 symbols on every
// dispatch set-up, so they are fetched from EGL.
struct FboProcs {
    // Each pointer stays null until Load runs; the destructor checks them before use.
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;

    // Resolves all nine names through eglGetProcAddress, overwriting the shared entries, and
    // reports true only when every one resolved.
    bool Load() {
        genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(eglGetProcAddress("glGenFramebuffers"));
        deleteFramebuffers =
            reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(eglGetProcAddress("glDeleteFramebuffers"));
        bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(eglGetProcAddress("glBindFramebuffer"));
        genRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(eglGetProcAddress("glGenRenderbuffers"));
        deleteRenderbuffers =
            reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(eglGetProcAddress("glDeleteRenderbuffers"));
        bindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(eglGetProcAddress("glBindRenderbuffer"));
        renderbufferStorage =
            reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(eglGetProcAddress("glRenderbufferStorage"));
        framebufferRenderbuffer =
            reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(eglGetProcAddress("glFramebufferRenderbuffer"));
        checkFramebufferStatus =
            reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(eglGetProcAddress("glCheckFramebufferStatus"));
        return genFramebuffers && deleteFramebuffers && bindFramebuffer && genRenderbuffers &&
               deleteRenderbuffers && bindRenderbuffer && renderbufferStorage && framebufferRenderbuffer &&
               checkFramebufferStatus;
    }
};

// A function-local static, so every HeadlessGL and its destructor use the same resolved pointers.
FboProcs& Procs() {
    static FboProcs procs;
    return procs;
}

// Appends eglGetError, so each message carries the code of the EGL call that just failed.
void Fail(const char* what) { std::fprintf(stderr, "HeadlessGL: %s (EGL error 0x%x)\n", what, eglGetError()); }

}  // namespace

// The size is stored before any check, so width() and height() report the requested size even when
// setup fails.
HeadlessGL::HeadlessGL(int width, int height) : width_(width), height_(height) {
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "HeadlessGL: size %dx%d is not drawable\n", width, height);
        return;
    }
    // The platform-display call is an extension and must be fetched at run time; a null pointer
    // means the EGL library lacks it.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        Fail("eglGetPlatformDisplayEXT is missing");
        return;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        Fail("no surfaceless display");
        return;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        Fail("eglInitialize failed");
        return;
    }
    // display_ is set only after eglInitialize succeeds, so the destructor only unbinds on an
    // initialised display.
    display_ = display;
    // Selects desktop OpenGL instead of OpenGL ES for the eglCreateContext call below.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        Fail("eglBindAPI(EGL_OPENGL_API) failed");
        return;
    }
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // Surfaceless contexts do not need a config; use one when offered, else none.
    if (!eglChooseConfig(display, configAttribs, &config, 1, &configCount) || configCount < 1) config = nullptr;
    const EGLint contextAttribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                     EGL_NONE};
    EGLContext context = eglCreateContext(display, config ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT,
                                          contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        Fail("eglCreateContext failed");
        return;
    }
    // Stored before eglMakeCurrent, so the destructor still destroys the context if making it
    // current fails.
    context_ = context;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        Fail("eglMakeCurrent failed");
        return;
    }
    FboProcs& gl = Procs();
    if (!gl.Load()) {
        std::fprintf(stderr, "HeadlessGL: framebuffer-object functions are missing\n");
        return;
    }
    // Drains errors left from context creation, reading at most 32, so the single check after
    // setup reflects only the calls in between.
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
    // The framebuffer is built with colour on attachment 0 and one combined depth-stencil buffer,
    // both at the full width and height.
    gl.genFramebuffers(1, &fbo_);
    gl.bindFramebuffer(GL_FRAMEBUFFER, fbo_);
    gl.genRenderbuffers(1, &colour_);
    gl.bindRenderbuffer(GL_RENDERBUFFER, colour_);
    gl.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    gl.genRenderbuffers(1, &depth_);
    gl.bindRenderbuffer(GL_RENDERBUFFER, depth_);
    gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    // Only the renderbuffer binding is cleared; the framebuffer stays bound for the completeness
    // check.
    gl.bindRenderbuffer(GL_RENDERBUFFER, 0);
    GLenum status = gl.checkFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        std::fprintf(stderr, "HeadlessGL: framebuffer incomplete (0x%x)\n", status);
        return;
    }
    // Both targets are bound explicitly, so the glReadPixels calls in Pixel and ReadAll read this
    // framebuffer.
    gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    gl.bindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    // A surfaceless context has no window buffers, so drawing and reading are pointed at the
    // colour attachment.
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glViewport(0, 0, width, height);
    // Untouched pixels read back as 0 after this clear.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // One error check covers the whole setup sequence from framebuffer creation to this clear.
    if (GLenum err = glGetError(); err != GL_NO_ERROR) {
        std::fprintf(stderr, "HeadlessGL: GL error 0x%x while setting up\n", err);
        return;
    }
    ok_ = true;
}

HeadlessGL::~HeadlessGL() {
    auto display = static_cast<EGLDisplay>(display_);
    auto context = static_cast<EGLContext>(context_);
    // GL objects can only be deleted while this context is current; otherwise they are left for
    // eglDestroyContext to release.
    if (context && eglGetCurrentContext() == context) {
        FboProcs& gl = Procs();
        if (gl.bindFramebuffer) gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
        if (fbo_ && gl.deleteFramebuffers) gl.deleteFramebuffers(1, &fbo_);
        if (colour_ && gl.deleteRenderbuffers) gl.deleteRenderbuffers(1, &colour_);
        if (depth_ && gl.deleteRenderbuffers) gl.deleteRenderbuffers(1, &depth_);
    }
    if (display) {
        // The context is unbound from the thread before it is destroyed.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context) eglDestroyContext(display, context);
        // The display is shared by every context in the process; terminating it while another
        // HeadlessGL lives would pull the rug from under it, so it stays initialised.
    }
}

// Out-of-range coordinates and failed setup both give 0, the same value as a pixel cleared to
// transparent black.
uint32_t HeadlessGL::Pixel(int x, int y) const {
    if (!ok_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    uint8_t px[4] = {0, 0, 0, 0};
    // Pack alignment 1 keeps the read bytes tightly packed.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    // Red goes into the top byte: (0, 0, 0, 128) packs to 0x00000080.
    return (uint32_t(px[0]) << 24) | (uint32_t(px[1]) << 16) | (uint32_t(px[2]) << 8) | uint32_t(px[3]);
}

// Drops alpha; an unreadable pixel gives {0, 0, 0}.
HeadlessGL::RGB HeadlessGL::PixelRGB(int x, int y) const {
    uint32_t p = Pixel(x, y);
    return {int((p >> 24) & 0xff), int((p >> 16) & 0xff), int((p >> 8) & 0xff)};
}

std::vector<uint8_t> HeadlessGL::ReadAll() const {
    if (!ok_) return {};
    // The size is computed in size_t so large sizes cannot overflow int: 800 x 600 needs 1,920,000
    // bytes.
    std::vector<uint8_t> pixels(size_t(width_) * size_t(height_) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}
