#pragma once

// A fresh editor for selection, interaction and undo tests: state block, engine object, recording
// window host and the frame's cursor, with an 800 x 600 drawing area and the start-up views.

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "edit/editor_context.h"
#include "edit/interaction.h"
#include "edit/prepare_frame.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "engine/kestrune_window.h"
#include "support/recording_host.h"
#include "support/test_editor.h"

namespace interact_test {

constexpr int kW = 800;
constexpr int kH = 600;

// One editor; tests that need a fresh one per table row make their own.
struct Editor : TestEditor {
    Editor() {
        state.viewports[Window].right = kW;
        state.viewports[Window].bottom = kH;
        const Vec3 rotations[4] = {{270, 0, 0}, {0, 0, 0}, {270, 90, 0}, {0, 0, 0}};
        for (int i = 0; i < 4; ++i) {
            ViewportState& v = state.viewports[i];
            v.showPoints = 1;
            v.showTriangles = 0;
            v.zoom = 5.0f;
            v.rotation = rotations[i];
            v.renderMode = i == BottomRight ? Texture : Wireframe;
        }
    }

    // What a frame does before drawing: the turned copy, then the hover pass.
    void Frame() { PrepareFrame(state); }

    // A mouse move followed by the frame the next tick draws.
    void Move(std::pair<int, int> p) {
        OnMouseMove(ctx, p.first, p.second);
        Frame();
    }
    void Press(std::pair<int, int> p) {
        OnLButtonDown(ctx, p.first, p.second);
        Frame();
    }
    void Release() {
        OnLButtonUp(ctx);
        Frame();
    }
    void Click(std::pair<int, int> p) {
        Move(p);
        Press(p);
        Release();
    }
    void Key(int vk) { OnKeyDown(ctx, vk); }

    // Client pixel that shows model-plane point (mx, my) in view i, at its zoom and pan.
    std::pair<int, int> Pixel(int view, double mx, double my) const {
        const ViewportState& v = state.viewports[view];
        const double cx = (view == TopLeft || view == BottomLeft) ? kW / 4.0 : 3.0 * kW / 4.0;
        const double cy = (view == TopLeft || view == TopRight) ? kH / 4.0 : 3.0 * kH / 4.0;
        const double perPixel = v.zoom * 0.005;
        return {static_cast<int>(std::lround(cx + (mx + v.pan.x) / perPixel)),
                static_cast<int>(std::lround(cy - (my + v.pan.y) / perPixel))};
    }

    int32_t P(int k) const { return state.pointState[static_cast<size_t>(k)]; }
    int32_t T(int k) const { return state.triangleState[static_cast<size_t>(k)]; }
    const std::string& Pane(int i) { return host.paneText[i]; }
};

class EditorFixture : public ::testing::Test, public Editor {};

}  // namespace interact_test
