#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <random>

#include "edit/selection.h"
#include "render_fixture.h"

namespace render_test {
namespace {

// A second canvas of the fixture's size and formats: the full drawing goes there, the layered
// drawing to the fixture's own, and after every step the two must hold the same pixels.
class SecondCanvas {
  public:
    SecondCanvas(int w, int h, int samples = 0) : width(w), height(h) {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &first);
        glGenFramebuffers(1, &fbo);
        glGenRenderbuffers(1, &colour);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, w, h);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  depth);
        ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        UseFirst();
    }
    ~SecondCanvas() {
        UseFirst();
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &colour);
        glDeleteRenderbuffers(1, &depth);
    }
    void UseFirst() const { glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(first)); }
    void UseSecond() const { glBindFramebuffer(GL_FRAMEBUFFER, fbo); }
    // Resolves the picture into the first canvas (where a multisampled one can be read).
    void ResolveIntoFirst() const {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(first));
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        UseFirst();
    }
    std::vector<uint8_t> Read() const {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    bool ok = false;

  private:
    int width, height;
    GLint first = 0;
    GLuint fbo = 0, colour = 0, depth = 0;
};

struct Step {
    const char* name;
    std::function<void()> apply;
};

class LayeredFrame : public RenderFixture {
  protected:
    static bool FourSamples() {
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        return maxSamples >= 4;
    }
    // `frames` frames on the path drawn into a multisampled canvas, resolved and read.
    std::vector<uint8_t> FramesIn(const SecondCanvas& msaa, DrawPath path, int frames) {
        msaa.UseSecond();
        glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
        ClearSurface();
        for (int i = 0; i < frames; ++i) Frame(path);
        msaa.ResolveIntoFirst();
        return gl.ReadAll();
    }
    void SetUp() override {
        RenderFixture::SetUp();
        second = std::make_unique<SecondCanvas>(kCanvasWidth, kCanvasHeight);
        ASSERT_TRUE(second->ok);
        ClearBoth();
    }
    void TearDown() override {
        second.reset();
        RenderFixture::TearDown();
    }
    void ClearBoth() {
        glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
        second->UseSecond();
        ClearSurface();
        second->UseFirst();
        ClearSurface();
    }
    void LoadTexture(int shift) {
        const int i = engine.Texture_Count();
        ASSERT_EQ(engine.Texture_Load(WriteImage("t" + std::to_string(shift) + ".png", 32, 32,
                                                 [shift](int x, int y) {
                                                     return QColor((x * 8 + shift) % 256,
                                                                   (y * 8) % 256,
                                                                   (x * y + shift) % 256);
                                                 }),
                                      -1),
                  i);
    }

    // Random overlapping faces with textures, transparency and repeated faces (depth ties), and
    // clusters of points closer than a marker's size, some at the very same place, so that a
    // recoloured marker has neighbours over and under it.
    void BuildScene(int triangles) {
        std::mt19937 rng(77);
        std::uniform_real_distribution<float> pos(-4.5f, 4.5f), unit(0.0f, 1.0f),
            near(-0.06f, 0.06f);
        std::uniform_int_distribution<int> pick(0, 99);
        CKestruneModel& m = state.workingModel;
        const int pointCount = triangles / 2 + 3;
        for (int i = 0; i < pointCount; ++i) {
            MeshPoint p;
            p.position = Vec3(pos(rng), pos(rng), pos(rng));
            p.color =
                Vec3(unit(rng), unit(rng), unit(rng));  // as loaded: replaced at the first frame
            m.points.push_back(p);
        }
        for (int c = 0; c < 12; ++c) {
            const Vec3 centre(pos(rng) * 0.6f, pos(rng) * 0.6f, pos(rng) * 0.6f);
            for (int k = 0; k < 8; ++k) {
                MeshPoint p;
                p.position =
                    k < 2 ? centre
                          : Vec3(centre.x + near(rng), centre.y + near(rng), centre.z + near(rng));
                m.points.push_back(p);
            }
        }
        const int total = static_cast<int>(m.points.size());
        const int textureChoices[] = {-1, 0, 1};
        for (int i = 0; i < triangles; ++i) {
            MeshTriangle t;
            if (i > 0 && pick(rng) < 10) {
                t = m.triangles.back();
                t.transparency = 0.5f;
            } else {
                for (int k = 0; k < 3; ++k) {
                    t.point_index[k] = std::uniform_int_distribution<int>(0, total - 1)(rng);
                    t.uv[k] = Vec3(unit(rng), unit(rng), 0.0f);
                }
                t.texture = textureChoices[pick(rng) % 3];
                t.group = pick(rng) % 2;
                t.transparency = pick(rng) < 80 ? 0.0f : 0.4f;
            }
            m.triangles.push_back(t);
        }
        state.GrowStates();
        for (size_t i = 0; i < m.points.size(); i += 7) state.pointState[i] = Selected;
        for (size_t i = 0; i < m.triangles.size(); i += 9) state.triangleState[i] = Hidden;
        m.Update_Centers_And_Normals();
        state.viewports[BottomRight].showTriangles = 1;
        state.viewports[TopRight].showTriangles = 1;
        state.displayRotation = Vec3(25.0f, 40.0f, 0.0f);
    }

    // Where the bottom-right view shows point k now (what the hover box is centred on).
    Vec3 Shown(size_t k) const { return state.displayModel.points[k].position; }
    void HoverAt(Vec3 p) { state.viewports[BottomRight].cursorModel = Vec3(p.x, p.y, 0.0f); }

    struct Snapshot {
        CKestruneModel working, display;
        std::vector<int32_t> pointState, triangleState;
    };
    Snapshot Take() const {
        return {state.workingModel, state.displayModel, state.pointState, state.triangleState};
    }
    void Put(const Snapshot& s) {
        state.workingModel = s.working;
        state.displayModel = s.display;
        state.pointState = s.pointState;
        state.triangleState = s.triangleState;
    }

    // One step: the layered frame on the fixture's canvas, then from the same state the full
    // frame on the second (batched, or the `reference` renderer's frame from its own kept
    // buffers); every pixel compared, and the models and states the layered frame leaves must
    // be those the full frame leaves.
    void Compare(const char* step, Renderer* reference = nullptr) {
        SCOPED_TRACE(step);
        const Snapshot before = Take();
        GLint drawBefore = 0, readBefore = 0, drawAfter = -1, readAfter = -1;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBefore);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBefore);
        Frame(DrawPath::Layered);
        // The window toolkit's framebuffer stays bound for it.
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawAfter);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readAfter);
        EXPECT_EQ(drawAfter, drawBefore);
        EXPECT_EQ(readAfter, readBefore);
        const std::vector<uint8_t> layered = gl.ReadAll();
        const Snapshot afterLayered = Take();
        EXPECT_GT(win.Frames().KeptLayerBytes(), 0u) << "the layered frame kept nothing";

        Put(before);
        second->UseSecond();
        if (reference)
        {
            PrepareFrame(state);
            reference->Paint(ctx, DrawPath::Kept);
        }
        else
            Frame(DrawPath::Batched);
        const std::vector<uint8_t> full = second->Read();
        second->UseFirst();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

        ASSERT_EQ(layered.size(), full.size());
        size_t differing = 0, first = 0;
        for (size_t i = 0; i < full.size(); i += 4) {
            if (std::equal(&full[i], &full[i] + 4, &layered[i])) continue;
            if (differing++ == 0) first = i / 4;
        }
        EXPECT_EQ(differing, 0u) << "first at x " << first % kCanvasWidth << ", y "
                                 << first / kCanvasWidth;
        auto samePoints = [](const CKestruneModel& a, const CKestruneModel& b) {
            return std::equal(
                a.points.begin(), a.points.end(), b.points.begin(), b.points.end(),
                [](auto& p, auto& q) { return p.position == q.position && p.color == q.color; });
        };
        auto sameFaces = [](const CKestruneModel& a, const CKestruneModel& b) {
            return std::equal(
                a.triangles.begin(), a.triangles.end(), b.triangles.begin(), b.triangles.end(),
                [](auto& p, auto& q) { return p.center == q.center && p.normal == q.normal; });
        };
        EXPECT_TRUE(samePoints(afterLayered.working, state.workingModel));
        EXPECT_TRUE(samePoints(afterLayered.display, state.displayModel));
        EXPECT_TRUE(sameFaces(afterLayered.display, state.displayModel));
        EXPECT_EQ(afterLayered.pointState, state.pointState);
        EXPECT_EQ(afterLayered.triangleState, state.triangleState);
    }

    void Run(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            s.apply();
            Compare(s.name);
            if (HasFatalFailure()) return;
        }
    }

    std::unique_ptr<SecondCanvas> second;
};

TEST_F(LayeredFrame, InteractionStepsDrawWhatTheFullFrameDraws) {
    LoadTexture(0);
    LoadTexture(90);
    BuildScene(700);
    state.viewports[TopLeft].renderMode = Texture;
    state.viewports[TopRight].renderMode = Flat;
    state.viewports[BottomLeft].renderMode = Wireframe;
    size_t hovered = 0;
    const std::vector<Step> steps = {
        {"first frame", [] {}},
        {"nothing changed", [] {}},
        {"hover a cluster", [&] { HoverAt(Shown(state.workingModel.points.size() - 8 * 3)); }},
        {"hover moves within the cluster",
         [&] {
             const Vec3 p = Shown(state.workingModel.points.size() - 8 * 3 + 4);
             HoverAt(Vec3(p.x + 0.03f, p.y, 0));
         }},
        {"hover another point",
         [&] {
             hovered = 40;
             HoverAt(Shown(hovered));
         }},
        {"hover a duplicate pair", [&] { HoverAt(Shown(state.workingModel.points.size() - 8)); }},
        {"hover nothing", [&] { HoverAt(Vec3(1000, 1000, 0)); }},
        {"click selects",
         [&] {
             HoverAt(Shown(hovered));
             Frame();  // the hover first, as a mouse move would
             ClickToggle(state);
         }},
        {"rectangle starts",
         [&] {
             state.rectSelecting = 1;
             state.rectCornerA = Vec3(-0.5f, 0.5f, 0);
             state.rectCornerB = Vec3(-0.5f, 0.5f, 0);
         }},
        {"rectangle takes points", [&] { state.rectCornerB = Vec3(1.2f, -0.9f, 0); }},
        {"rectangle grows over nothing new", [&] { state.rectCornerB.x += 0.0005f; }},
        {"rectangle ends", [&] { state.rectSelecting = 0; }},
        {"selected points dragged",
         [&] {
             for (size_t k = 0; k < state.workingModel.points.size(); ++k)
                 if (IsSelected(state.pointState[k]))
                     state.workingModel.points[k].position.x += 0.3f;
         }},
        {"model turned", [&] { state.displayRotation.y += 7.0f; }},
        {"zoom", [&] { state.viewports[TopRight].zoom = 3.5f; }},
        {"pan", [&] { state.viewports[BottomLeft].pan = Vec3(0.4f, -0.3f, 0); }},
        {"render mode", [&] { state.viewports[BottomRight].renderMode = Wireframe; }},
        {"texture table", [&] { LoadTexture(200); }},
        {"texture of a face", [&] { state.workingModel.triangles[3].texture = 2; }},
        {"point hidden", [&] { state.pointState[5] = Hidden; }},
        {"face hidden", [&] { state.triangleState[4] = Hidden; }},
        {"face shown", [&] { state.triangleState[4] = Normal; }},
        {"select all points",
         [&] {
             for (size_t k = 0; k < state.workingModel.points.size(); ++k)
                 if (state.pointState[k] != Hidden) state.pointState[k] = Selected;
         }},
        {"edit texture on", [&] { state.editTextureMode = 1; }},
        {"edit texture hover", [&] { HoverAt(Shown(41)); }},
        {"edit texture off", [&] { state.editTextureMode = 0; }},
        {"check meshes", [&] { state.checkMeshesMode = 1; }},
        {"check meshes off", [&] { state.checkMeshesMode = 0; }},
        {"marker switch", [&] { state.viewports[TopLeft].showPoints = 0; }},
        {"resize",
         [&] {
             win.OnSize(0, kClientWidth - 37, kClientHeight - 21);
             ClearBoth();
         }},
        {"hover after resize", [&] { HoverAt(Shown(12)); }},
        {"display copy changed by hand", [&] { state.displayModel.points[12].position.x += 0.5f; }},
        {"new model",
         [&] {
             state.workingModel = CKestruneModel();
             state.pointState.assign(kPointStateCapacity, Normal);
             state.triangleState.assign(kTriangleStateCapacity, Normal);
             BuildScene(300);
         }},
    };
    Run(steps);
}

// The model and markers of a view are drawn again exactly when something they depend on
// changed, and only in that view where the change is the view's own. A view whose picture
// changes frame after frame (a drag) is not kept meanwhile: the first frame it holds still draws
// it once more and keeps it.
TEST_F(LayeredFrame, OnlyViewsWhosePictureChangedAreRedrawn) {
    LoadTexture(0);
    BuildScene(300);
    struct Case {
        const char* what;
        std::function<void()> change;
        int redrawn;
    };
    const Case cases[] = {
        {"nothing", [] {}, 0},
        {"hover", [&] { HoverAt(Shown(20)); }, 0},
        {"hover elsewhere", [&] { HoverAt(Shown(33)); }, 0},
        {"click selects", [&] { ClickToggle(state); }, 0},
        // It takes triangles, whose tint every view shows.
        {"rectangle",
         [&] {
             state.rectSelecting = 1;
             state.rectCornerA = Vec3(-1, 1, 0);
             state.rectCornerB = Vec3(1, -1, 0);
         },
         4},
        {"rectangle grows", [&] { state.rectCornerB.x += 0.001f; }, 0},
        {"rectangle ends", [&] { state.rectSelecting = 0; }, 0},
        {"model turned", [&] { state.displayRotation.x += 5.0f; }, 1},
        {"zoom of one view", [&] { state.viewports[TopRight].zoom = 4.0f; }, 1},
        {"pan of one view", [&] { state.viewports[TopLeft].pan.x = 0.25f; }, 1},
        {"render mode of one view", [&] { state.viewports[BottomLeft].renderMode = Flat; }, 1},
        {"marker switch of one view", [&] { state.viewports[TopRight].showTriangles = 0; }, 1},
        {"point moved", [&] { state.workingModel.points[3].position.y += 0.1f; }, 4},
        {"face texture", [&] { state.workingModel.triangles[2].texture = 1; }, 4},
        {"held still after two changes", [] {}, 4},
        {"held still again", [] {}, 0},
        {"face hidden", [&] { state.triangleState[6] = Hidden; }, 4},
        {"point hidden", [&] { state.pointState[6] = Hidden; }, 4},
        {"check meshes", [&] { state.checkMeshesMode = 1; }, 4},
        {"check meshes off", [&] { state.checkMeshesMode = 0; }, 4},
        {"texture loaded", [&] { LoadTexture(60); }, 4},
        {"edit texture", [&] { state.editTextureMode = 1; }, 4},
        {"edit texture holds still", [] {}, 4},
        {"hover in edit texture", [&] { HoverAt(Shown(21)); }, 1},
        {"edit texture off", [&] { state.editTextureMode = 0; }, 4},
        {"resize", [&] { win.OnSize(0, kClientWidth - 20, kClientHeight); }, 4},
    };
    // The first frame turns the loaded point colours white, which the second draws anew; having
    // changed twice running, the views are kept by the third.
    Frame();
    Frame();
    Frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        Frame();
        EXPECT_EQ(win.Frames().ViewsRedrawnLastFrame(), c.redrawn);
    }
}

// A drag of a few points copies the views back and redraws them only around where the points
// and their triangles were and are: the pixels are those of a full frame from kept buffers, in
// every mode, with selected, hidden and textured triangles, shared and split uvs, triangle
// centres shown, the mirrored view and the turned one. Moves too large to patch, other changes
// and holding still fall back to what they did before.
TEST_F(LayeredFrame, DragsRedrawOnlyAroundTheMovedPoints) {
    LoadTexture(0);
    LoadTexture(90);
    // An opaque folded grid (the kept buffers draw only opaque models), two points on top of
    // each other at its middle.
    constexpr int n = 16;
    const int textures[] = {-1, 0, 1};
    AddFoldedGrid(n, [&](int x, int y) { return textures[(x / 4 + y / 5) % 3]; });
    CKestruneModel& m = state.workingModel;
    const Vec3 middlePoint = m.points[n * (n + 1) / 2].position;
    const int twin = AddPoint(middlePoint.x, middlePoint.y, middlePoint.z);
    m.triangles.push_back(m.triangles[40]);  // a repeated face: a depth tie
    state.GrowStates();
    for (size_t i = 0; i < m.triangles.size(); i += 7) state.triangleState[i] = Selected;
    for (size_t i = 3; i < m.triangles.size(); i += 11) state.triangleState[i] = Hidden;
    for (size_t i = 5; i < m.points.size(); i += 13) state.pointState[i] = Selected;
    m.Update_Centers_And_Normals();
    state.viewports[TopLeft].renderMode = Texture;
    state.viewports[TopRight].renderMode = Flat;
    state.viewports[BottomLeft].renderMode = Wireframe;
    state.viewports[BottomRight].renderMode = Texture;
    state.viewports[TopRight].showTriangles = 1;
    state.viewports[BottomRight].showTriangles = 1;
    state.displayRotation = Vec3(25.0f, 40.0f, 0.0f);

    Renderer reference;
    auto move = [&](std::initializer_list<int> points, Vec3 by, bool centres) {
        for (int k : points) {
            Vec3& p = m.points[static_cast<size_t>(k)].position;
            p = Vec3(p.x + by.x, p.y + by.y, p.z + by.z);
        }
        if (centres) m.Update_Centers_And_Normals();
    };
    struct DragStep {
        const char* name;
        std::function<void()> apply;
        int least, most;  // views patched
    };
    const int corner = 0, middle = n * (n + 1) / 2, edge = n;
    const std::vector<DragStep> steps = {
        {"first frame", [] {}, 0, 0},
        {"held still", [] {}, 0, 0},
        {"a corner point dragged", [&] { move({corner}, Vec3(0.2f, 0.1f, 0.0f), false); }, 4, 4},
        {"again, centres made anew", [&] { move({corner}, Vec3(0.2f, 0.1f, 0.3f), true); }, 4, 4},
        {"a point under its twin", [&] { move({middle}, Vec3(0.0f, 0.0f, 0.4f), true); }, 4, 4},
        {"its twin over it", [&] { move({twin}, Vec3(0.05f, 0.0f, -0.4f), true); }, 4, 4},
        {"two points and the hover",
         [&] {
             move({edge, edge + 1}, Vec3(-0.1f, 0.3f, 0.0f), true);
             HoverAt(Shown(static_cast<size_t>(edge + n + 1)));
         },
         1, 4},
        {"out of the views", [&] { move({edge}, Vec3(40.0f, 40.0f, 40.0f), false); }, 1, 4},
        {"back in", [&] { move({edge}, Vec3(-40.0f, -40.0f, -40.0f), false); }, 1, 4},
        {"held still after the drag", [] {}, 0, 0},
        // Across most of a view: that view is drawn in full, and not kept while the drag goes on.
        {"too wide to patch", [&] { move({middle}, Vec3(-3.0f, 3.0f, 3.0f), true); }, 0, 3},
        {"and again", [&] { move({middle}, Vec3(0.0f, 0.1f, 0.0f), true); }, 0, 3},
        {"back", [&] { move({middle}, Vec3(3.0f, -3.1f, -3.0f), true); }, 0, 3},
        {"held still after the wide drag", [] {}, 0, 0},
        {"a small drag after it", [&] { move({middle}, Vec3(0.0f, 0.1f, 0.0f), true); }, 4, 4},
        {"a point and the turn",
         [&] {
             move({middle}, Vec3(0.1f, 0.0f, 0.0f), false);
             state.displayRotation.y += 3.0f;
         },
         3, 3},
        {"a point and a face's selection",
         [&] {
             move({middle}, Vec3(0.1f, 0.0f, 0.0f), false);
             state.triangleState[2] = Selected;
         },
         0, 0},
        {"a point hidden", [&] { state.pointState[middle] = Hidden; }, 0, 0},
        {"a drag in the held views", [&] { move({middle}, Vec3(0.1f, 0.0f, 0.0f), true); }, 4, 4},
        // The moved range runs from the first point to the last: more than half the model.
        {"points far apart in the list",
         [&] {
             move({corner, static_cast<int>(m.points.size()) - 2}, Vec3(0.1f, 0.0f, 0.0f), false);
         },
         0, 0},
        // Not kept after that: drawn in full once more, then patched.
        {"one of them again", [&] { move({middle}, Vec3(0.1f, 0.0f, 0.0f), false); }, 0, 0},
        {"and once more", [&] { move({middle}, Vec3(0.1f, 0.0f, 0.0f), false); }, 4, 4},
    };
    for (const DragStep& step : steps) {
        step.apply();
        Compare(step.name, &reference);
        if (HasFatalFailure()) return;
        EXPECT_GE(win.Frames().ViewsPatchedLastFrame(), step.least) << step.name;
        EXPECT_LE(win.Frames().ViewsPatchedLastFrame(), step.most) << step.name;
    }
}

// A framebuffer whose pictures cannot be copied exactly (multisampled) is drawn in full every
// frame, with the same pixels, and nothing is kept.
TEST_F(LayeredFrame, MultisampledCanvasIsDrawnInFull) {
    if (!FourSamples()) GTEST_SKIP() << "the context offers no 4-sample framebuffers";
    LoadTexture(0);
    BuildScene(300);
    SecondCanvas msaa(kCanvasWidth, kCanvasHeight, 4);
    ASSERT_TRUE(msaa.ok);
    FramesIn(msaa, DrawPath::Batched, 2);  // the loaded point colours turn white
    const std::vector<uint8_t> full = FramesIn(msaa, DrawPath::Batched, 2);
    const std::vector<uint8_t> layered = FramesIn(msaa, DrawPath::Layered, 2);
    EXPECT_EQ(win.Frames().ViewsRedrawnLastFrame(), 4);
    EXPECT_TRUE(full == layered);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// With samples within a pixel, two markers centred in one pixel cover different samples: none is
// left out for sharing a pixel with another, and the picture is that of every marker drawn.
TEST_F(LayeredFrame, MultisampledMarkersAreAllDrawn) {
    if (!FourSamples()) GTEST_SKIP() << "the context offers no 4-sample framebuffers";
    AddPointCloud(6000);
    SecondCanvas msaa(kCanvasWidth, kCanvasHeight, 4);
    ASSERT_TRUE(msaa.ok);
    const std::vector<uint8_t> every = FramesIn(msaa, DrawPath::PerTriangle, 1);
    const std::vector<uint8_t> kept = FramesIn(msaa, DrawPath::Kept, 1);
    EXPECT_GT(win.Frames().KeptBufferBuilds(), 0u);
    for (int view = TopLeft; view <= BottomRight; ++view)
        EXPECT_EQ(win.Frames().VisiblePointMarkers(view), -1) << "view " << view;
    EXPECT_TRUE(every == kept);
}

// Every view in each mode, panned and turned, with the hover walking over points near the
// views' borders, where a marker is cut by the view's edge.
TEST_F(LayeredFrame, HoverAlongTheViewBordersInEveryMode) {
    LoadTexture(30);
    BuildScene(400);
    state.displayRotation = Vec3();  // the bottom-right view shows the points where they are
    ComputeExtents(state, BottomRight);
    const float edgeX = state.viewports[BottomRight].right,
                edgeY = state.viewports[BottomRight].top;
    // Points on and just either side of the views' right and top edges (all views share the
    // extents), some of them in pairs at the same place.
    std::vector<Vec3> edgePoints;
    for (float f : {0.985f, 0.995f, 1.0f, 1.0f, 1.005f, 1.015f}) {
        edgePoints.push_back(Vec3(edgeX * f, 0.2f, edgeY * f));
        edgePoints.push_back(Vec3(-0.3f, edgeY * f, edgeY * f));
    }
    for (const Vec3& p : edgePoints) AddPoint(p.x, p.y, p.z);
    for (int32_t mode : {Wireframe, Flat, Texture}) {
        SCOPED_TRACE(mode);
        for (int i = 0; i < 4; ++i) state.viewports[i].renderMode = mode;
        std::vector<Step> steps = {{"mode", [] {}}};
        for (const Vec3& p : edgePoints)
            steps.push_back({"hover at an edge", [this, p] { HoverAt(p); }});
        steps.push_back({"hover off", [this] { HoverAt(Vec3(1000, 1000, 0)); }});
        Run(steps);
        if (HasFatalFailure()) return;
    }
}

// A face naming a texture slot past the table binds texture object 0; the faces after it, in
// this view and the next, still show their own texture, whatever was drawn before.
TEST_F(LayeredFrame, FacePastTheTextureTableLeavesTheOthersTextured) {
    ASSERT_EQ(LoadSolidTexture("green.png", QColor(40, 220, 60)), 0);
    const float dx = 2.5f;
    AddTriangle({-2.0f, -1.0f, 0.0f}, {-1.0f, -1.0f, 0.0f}, {-1.5f, -0.2f, 0.0f}, 0);
    // Over the first, naming a slot past the table.
    AddTriangle({-2.0f, -1.0f, 0.0f}, {-1.0f, -1.0f, 0.0f}, {-1.5f, -0.2f, 0.0f}, 5);
    AddTriangle({-2.0f + dx, -1.0f, 0.0f}, {-1.0f + dx, -1.0f, 0.0f}, {-1.5f + dx, -0.2f, 0.0f}, 0);
    for (int i = 0; i < 4; ++i) {
        state.viewports[i].renderMode = Texture;
        state.viewports[i].rotation = Vec3();
        state.viewports[i].showPoints = 0;
    }
    state.displayRotation = Vec3();
    for (DrawPath path : {DrawPath::PerTriangle, DrawPath::Batched, DrawPath::Layered}) {
        for (int frame = 0; frame < 2; ++frame) Frame(path);
        for (int view : {TopLeft, TopRight, BottomLeft, BottomRight}) {
            // The view turns are off: every view shows x right and y up, the bottom-left one
            // with y mirrored.
            const float y = view == BottomLeft ? 0.733f : -0.733f;
            const HeadlessGL::RGB p = Read(At(view, -1.5f + dx, y));
            EXPECT_TRUE(Near(p, {40, 220, 60}))
                << "view " << view << " path " << static_cast<int>(path) << " " << Describe(p);
        }
    }
}

}  // namespace
}  // namespace render_test
