/*
 * Tests FrameWouldChange, the editor's check of whether the next frame would draw a different
 * picture, against what frames actually draw. The fixture loads one solid texture and adds two
 * triangles, and Settle repaints until the check reports no change. The tests confirm that a
 * settled repaint is pixel-identical, that each listed picture input turns the check back on, and
 * that a frame drawing nothing leaves LastFrameDigest alone.
 */
#include <gtest/gtest.h>

#include <functional>

#include "render_fixture.h"

namespace render_test {
namespace {

class FrameSkip : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        // The texture has to land in slot 0, the slot the first triangle names.
        ASSERT_EQ(LoadSolidTexture("a.png", QColor(90, 200, 30)), 0);
        AddTriangle({1, 1, 0}, {3, 1, 0}, {2, 3, 0}, 0);
        // The second triangle names texture -1, so setting it to 0 below counts as a change.
        AddTriangle({-3, 1, 0}, {-1, 1, 0}, {-2, 3, 1}, -1);
        for (MeshPoint& p : state.workingModel.points) p.color = Vec3(0.3f, 0.6f, 0.9f);  // as loaded
        state.viewports[TopLeft].renderMode = Texture;
    }
    // Repaints while the editor says the picture would change; returns how many frames it took.
    int Settle() {
        int frames = 0;
        // The cap of five frames ends the loop even if the check never settles; the test below
        // expects one or two.
        while (win.FrameWouldChange() && frames < 5) {
            Frame();
            ++frames;
        }
        return frames;
    }
};

// Once settled, a skipped frame would have drawn exactly the picture on the canvas.
TEST_F(FrameSkip, SettlesAndASkippedFrameWouldDrawTheSamePicture) {
    EXPECT_TRUE(win.FrameWouldChange()) << "nothing drawn yet";
    const int frames = Settle();
    EXPECT_GE(frames, 1);
    EXPECT_LE(frames, 2) << "a frame from a settled state must settle";
    EXPECT_FALSE(win.FrameWouldChange());
    // The settled picture is captured so that one more frame can be compared with it exactly.
    const std::vector<uint8_t> shown = gl.ReadAll();
    Frame();
    EXPECT_TRUE(shown == gl.ReadAll());
    EXPECT_FALSE(win.FrameWouldChange());
}

TEST_F(FrameSkip, EveryInputOfThePictureCountsAsAChange) {
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"point moved", [&] { state.workingModel.points[0].position.x += 0.01f; }},
        {"texture of a face", [&] { state.workingModel.triangles[1].texture = 0; }},
        {"transparency", [&] { state.workingModel.triangles[0].transparency = 0.5f; }},
        {"texture coordinate", [&] { state.workingModel.triangles[0].uv[2].y = 0.25f; }},
        {"point selected", [&] { state.pointState[2] = Selected; }},
        {"face hidden", [&] { state.triangleState[0] = Hidden; }},
        {"render mode", [&] { state.viewports[TopRight].renderMode = Flat; }},
        {"pan", [&] { state.viewports[BottomLeft].pan.x = 0.5f; }},
        {"zoom", [&] { state.viewports[TopLeft].zoom = 4.0f; }},
        {"marker switch", [&] { state.viewports[BottomRight].showTriangles = 1; }},
        {"cursor", [&] { state.viewports[BottomRight].cursorModel = Vec3(2, 1, 0); }},
        {"display rotation", [&] { state.displayRotation.x = 10.0f; }},
        {"rectangle", [&] { state.rectSelecting = 1; }},
        {"check meshes", [&] { state.checkMeshesMode = 1; }},
        {"edit texture", [&] { state.editTextureMode = 1; }},
        {"window size", [&] { win.OnSize(0, kClientWidth - 10, kClientHeight); }},
        {"texture loaded", [&] { ASSERT_EQ(LoadSolidTexture("b.png", QColor(10, 20, 30)), 1); }},
        {"texture removed", [&] { engine.Texture_Remove(engine.Texture_Count() - 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Settle first in every case, because the previous case's change is still in state and
        // left the check reporting a change.
        Settle();
        ASSERT_FALSE(win.FrameWouldChange());
        c.change();
        EXPECT_TRUE(win.FrameWouldChange());
    }
}

TEST_F(FrameSkip, NothingDrawnLeavesTheDigestAlone) {
    Settle();
    const uint64_t digest = win.Frames().LastFrameDigest();
    win.OnSize(1, 0, 0);  // minimised
    Frame();
    // A frame that draws nothing keeps the old digest, so the check still sees the new window size
    // as a change.
    EXPECT_EQ(win.Frames().LastFrameDigest(), digest);
    EXPECT_TRUE(win.FrameWouldChange());
}

}  // namespace
}  // namespace render_test
