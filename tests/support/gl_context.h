#pragma once

#include <cstdint>
#include <vector>

// A headless OpenGL (compatibility) context on Mesa's surfaceless EGL platform, rendering into
// an offscreen framebuffer of the given size. Made current on construction.
class HeadlessGL {
public:
    HeadlessGL(int width, int height);
    ~HeadlessGL();
    HeadlessGL(const HeadlessGL&) = delete;
    HeadlessGL& operator=(const HeadlessGL&) = delete;

    bool ok() const { return ok_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The pixel at GL window coordinates (x from the left, y up from the bottom) packed as
    // 0xRRGGBBAA; 0 outside the framebuffer.
    uint32_t Pixel(int x, int y) const;
    struct RGB {
        int r, g, b;
    };
    RGB PixelRGB(int x, int y) const;
    std::vector<uint8_t> ReadAll() const;  // RGBA rows, bottom row first

private:
    bool ok_ = false;
    int width_, height_;
    void* display_ = nullptr;
    void* context_ = nullptr;
    unsigned fbo_ = 0, colour_ = 0, depth_ = 0;
};
