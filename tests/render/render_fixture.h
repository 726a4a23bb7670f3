#pragma once

// A fresh editor drawing into a headless GL canvas the size of the drawing area, with helpers
// that build small scenes and find where a point of a view lands on the canvas.

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/editor_win.h"
#include "edit/prepare_frame.h"
#include "render/renderer.h"
#include "render/viewports.h"
#include "support/gl_context.h"
#include "support/recording_host.h"

namespace render_test {

namespace fs = std::filesystem;

struct Colour {
    int r, g, b;
};
constexpr Colour kTeal{0, 128, 128};
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kGrey{178, 178, 178};
constexpr Colour kBlack{0, 0, 0};
constexpr Colour kCyan{0, 255, 255};
constexpr Colour kRed{255, 0, 0};
constexpr Colour kMagenta{255, 0, 255};  // marker under the cursor
constexpr Colour kOrange{255, 140, 0};   // selected marker under the cursor

inline bool Near(HeadlessGL::RGB p, Colour c, int tolerance = 2) {
    return std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance && std::abs(p.b - c.b) <= tolerance;
}

inline std::string Describe(HeadlessGL::RGB p) {
    return "(" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + ")";
}

struct Pixel {
    int x, y;
};

// Client area 800 x 617 with the 17-pixel status bar: a canvas of 800 x 600, views of 400 x 300.
class RenderFixture : public ::testing::Test {
protected:
    static constexpr int kClientWidth = 800;
    static constexpr int kClientHeight = 617;
    static constexpr int kCanvasWidth = 800;
    static constexpr int kCanvasHeight = 600;

    HeadlessGL gl{kCanvasWidth, kCanvasHeight};  // first: outlives the engine's textures
    CKestruneWindow engine;
    EditorState state;
    RecordingHost host;
    CEditorWin win{state, engine, host};
    EditorContext& ctx = win.Context();
    fs::path dir;

    void SetUp() override {
        ASSERT_TRUE(gl.ok());
        win.Construct();
        win.OnCreate();
        win.OnSize(0, kClientWidth, kClientHeight);
        ClearSurface();
        // Keep the hover box far from anything a test draws.
        state.viewports[BottomRight].cursorModel = Vec3(1000.0f, 1000.0f, 0.0f);
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& ch : name)
            if (ch == '/') ch = '_';
        dir = fs::temp_directory_path() / ("vexmora-render-" + std::to_string(::getpid()) + "-" + name);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void Frame(DrawPath path = DrawPath::Layered) { win.repaint(path); }

    int AddPoint(float x, float y, float z) {
        MeshPoint p;
        p.position = Vec3(x, y, z);
        p.color = Vec3(1.0f, 1.0f, 1.0f);
        state.workingModel.points.push_back(p);
        state.GrowStates();
        return state.workingModel.Point_Get_Count() - 1;
    }
    // A triangle of three new points; corners in the given order.
    int AddTriangle(Vec3 a, Vec3 b, Vec3 c, int texture = -1, int group = 0, float transparency = 0.0f) {
        MeshTriangle t;
        t.point_index[0] = AddPoint(a.x, a.y, a.z);
        t.point_index[1] = AddPoint(b.x, b.y, b.z);
        t.point_index[2] = AddPoint(c.x, c.y, c.z);
        t.texture = texture;
        t.group = group;
        t.transparency = transparency;
        t.uv[0] = Vec3(0.0f, 0.0f, 0.0f);
        t.uv[1] = Vec3(1.0f, 0.0f, 0.0f);
        t.uv[2] = Vec3(0.5f, 1.0f, 0.0f);
        state.workingModel.triangles.push_back(t);
        state.GrowStates();
        return state.workingModel.Triangle_Get_Count() - 1;
    }

    // A folded grid of n x n squares of two triangles each, over x -3.5..3.5 and y -3..3:
    // shared edges, points whose corners disagree on uv, the texture `textureOf(x, y)` picks,
    // alternating groups. Its points come first in the model.
    void AddFoldedGrid(int n, const std::function<int(int, int)>& textureOf) {
        CKestruneModel& m = state.workingModel;
        for (int y = 0; y <= n; ++y)
            for (int x = 0; x <= n; ++x) {
                const float fx = -3.5f + 7.0f * x / n, fy = -3.0f + 6.0f * y / n;
                AddPoint(fx, fy, 1.5f * std::sin(fx) * std::cos(0.8f * fy));
            }
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
                for (int half = 0; half < 2; ++half) {
                    MeshTriangle t = DefaultTriangle();
                    t.point_index[0] = a;
                    t.point_index[1] = half == 0 ? b : d;
                    t.point_index[2] = half == 0 ? d : c;
                    t.uv[0] = Vec3(0.1f * (x % 3), 0.0f, 0.0f);
                    t.uv[1] = half == 0 ? Vec3(1, 0, 0) : Vec3(1, 1, 0);
                    t.uv[2] = half == 0 ? Vec3(1, 1, 0) : Vec3(0, 1, 0);
                    t.texture = textureOf(x, y);
                    t.group = (x + y) % 2;
                    m.triangles.push_back(t);
                }
            }
        state.GrowStates();
    }

    // Points alone on a coarse lattice near the origin: many markers in each pixel of every view,
    // equal coordinates on every axis (depth ties), every eleventh hidden, every fifth selected.
    void AddPointCloud(int count) {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> lattice(-30, 30);
        for (int k = 0; k < count; ++k)
            AddPoint(lattice(random) * 0.0173f, lattice(random) * 0.0191f,
                     lattice(random) * 0.0211f);
        for (size_t k = 0; k < state.pointState.size(); ++k)
            state.pointState[k] = k % 11 == 0 ? Hidden : k % 5 == 0 ? Selected : Normal;
    }

    // Where eye point (ex, ey) of view `index` (after its camera) lands on the canvas.
    Pixel At(int index, float ex, float ey) const {
        EditorState copy;
        copy.viewports = state.viewports;
        copy.statusBarHeight = state.statusBarHeight;
        copy.osName = state.osName;
        ComputeExtents(copy, index);
        const ViewportState& v = copy.viewports[index];
        const ViewRect r = CanvasRectangle(copy, index);
        const double fx = (ex - v.left) / (v.right - v.left);
        const double fy = (ey - v.bottom) / (v.top - v.bottom);
        return {r.x0 + static_cast<int>(std::floor(fx * (r.x1 - r.x0))),
                r.y0 + static_cast<int>(std::floor(fy * (r.y1 - r.y0)))};
    }
    // A model point as each view shows it (pan included; the bottom-right view unturned).
    Pixel AtModel(int index, Vec3 p) const {
        const Vec3& pan = state.viewports[index].pan;
        switch (index) {
            case TopLeft: return At(index, p.x + pan.x, p.z + pan.y);
            case TopRight: return At(index, p.x + pan.x, p.y + pan.y);
            case BottomLeft: return At(index, p.y + pan.x, p.z + pan.y);
            default: return At(index, p.x + pan.x, p.y + pan.y);
        }
    }
    HeadlessGL::RGB Read(Pixel p) const { return gl.PixelRGB(p.x, p.y); }
    // True when some pixel within `radius` of p has colour c (for lines that may fall a pixel off).
    bool AnyNear(Pixel p, Colour c, int radius = 1) const {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                if (Near(gl.PixelRGB(p.x + dx, p.y + dy), c)) return true;
        return false;
    }

    // A PNG of w x h pixels; colour(x, y) with y = 0 the top row of the picture.
    template <typename F>
    std::string WriteImage(const std::string& name, int w, int h, F colour) {
        QImage image(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image.setPixelColor(x, y, colour(x, y));
        const std::string path = (dir / name).string();
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }
    int LoadSolidTexture(const std::string& name, QColor colour) {
        return engine.Texture_Load(WriteImage(name, 4, 4, [&](int, int) { return colour; }), -1);
    }
};

}  // namespace render_test
