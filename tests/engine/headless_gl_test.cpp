#include <GL/gl.h>
#include <gtest/gtest.h>

#include "support/gl_context.h"

// The drawing tests of every layer stand on this context: immediate mode must reach the
// offscreen framebuffer at the requested size, and reads must come back bottom row first.
TEST(HeadlessGLTest, ImmediateModeReachesTheFramebuffer) {
    HeadlessGL gl(32, 16);
    ASSERT_TRUE(gl.ok());
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 32);
    EXPECT_EQ(viewport[3], 16);

    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 32, 0, 16, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1, 0, 0);
    glBegin(GL_QUADS);  // bottom half red
    glVertex2f(0, 0);
    glVertex2f(32, 0);
    glVertex2f(32, 8);
    glVertex2f(0, 8);
    glEnd();
    glFinish();

    EXPECT_EQ(gl.Pixel(3, 2), 0xff0000ffu);
    EXPECT_EQ(gl.Pixel(3, 12), 0x0000ffffu);
    HeadlessGL::RGB top = gl.PixelRGB(31, 15);
    EXPECT_EQ(top.r, 0);
    EXPECT_EQ(top.b, 255);
    EXPECT_EQ(gl.Pixel(32, 0), 0u);  // outside

    std::vector<uint8_t> all = gl.ReadAll();
    ASSERT_EQ(all.size(), 32u * 16u * 4u);
    EXPECT_EQ(all[0], 255);                   // first row read is the bottom (red) one
    EXPECT_EQ(all[(15 * 32) * 4 + 2], 255);  // last row is blue
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(HeadlessGLTest, SecondContextAfterTheFirstIsGone) {
    { HeadlessGL first(8, 8); ASSERT_TRUE(first.ok()); }
    HeadlessGL second(8, 8);
    ASSERT_TRUE(second.ok());
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(second.Pixel(4, 4), 0x00ff00ffu);
}
