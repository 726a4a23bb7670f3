#include "support/gl_context.h"

// Placeholder bodies; replaced by the real implementation.
HeadlessGL::HeadlessGL(int width, int height) : width_(width), height_(height) {}
HeadlessGL::~HeadlessGL() {}
uint32_t HeadlessGL::Pixel(int, int) const { return 0; }
HeadlessGL::RGB HeadlessGL::PixelRGB(int, int) const { return {0, 0, 0}; }
std::vector<uint8_t> HeadlessGL::ReadAll() const { return {}; }
