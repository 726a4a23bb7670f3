#include "render/kept_buffers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <random>

#include "app/document.h"
#include "app/document_commands.h"
#include "render_fixture.h"

namespace render_test {
namespace {

// Frames drawn from the kept buffers against the per-triangle reference. Wireframes over unique
// edges may change a pixel where edges meet or cross, never one away from an edge: at most 0.1%
// of the canvas differs, and every difference lies within a line's width of an edge (or, in the
// turned view, is a marker's depth tie with the surface).
struct KeptCase {
    const char* name;
    int32_t modes[4];
    int textures;
    Vec3 displayRotation;
    int32_t checkMeshesMode;
    bool editTexture;
    DrawPath path;
    // Applied after the first kept frame (the next one must show it), and before the reference.
    void (*change)(EditorState&);
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

void NoChange(EditorState&) {}
// A drag: the first tenth of the points moved, as the mouse handler moves a selection.
void MoveSome(EditorState& s) {
    for (size_t k = 0; k < s.workingModel.points.size() / 10; ++k) s.workingModel.points[k].position.x += 0.4f;
}
// Selection, hover and hiding change; so do stored centres, which a drag leaves alone.
void ChangeStates(EditorState& s) {
    for (size_t k = 0; k < s.workingModel.points.size(); k += 3) s.pointState[k] = s.pointState[k] == Normal ? Selected : Normal;
    for (size_t k = 0; k < s.workingModel.triangles.size(); k += 4) s.triangleState[k] = Hidden;
    for (size_t k = 1; k < s.workingModel.triangles.size(); k += 5) s.triangleState[k] = Selected;
    s.workingModel.triangles[2].center = Vec3(0.5f, 0.5f, 0.5f);
}
void CheckGroup(EditorState& s) { s.checkMeshesMode = 1; }
void Turn(EditorState& s) { s.displayRotation = Vec3(-40.0f, 75.0f, 0.0f); }

const KeptCase kCases[] = {
    {"flat, no textures", {Wireframe, Flat, Texture, Texture}, 0, {}, 0, false, DrawPath::Kept, NoChange},
    {"every mode, turned", {Wireframe, Flat, Texture, Texture}, 2, {30, 45, 0}, 0, false, DrawPath::Kept, NoChange},
    {"check meshes", {Flat, Texture, Wireframe, Texture}, 2, {0, 90, 0}, 1, false, DrawPath::Kept, NoChange},
    {"edit texture", {Texture, Texture, Flat, Wireframe}, 2, {15, 0, 0}, 0, true, DrawPath::Kept, NoChange},
    {"drag", {Wireframe, Flat, Wireframe, Texture}, 2, {20, 30, 0}, 0, false, DrawPath::Kept, MoveSome},
    {"states change", {Flat, Wireframe, Texture, Flat}, 2, {20, 30, 0}, 0, false, DrawPath::Kept, ChangeStates},
    {"filter turned on", {Flat, Wireframe, Texture, Wireframe}, 1, {}, 0, false, DrawPath::Kept, CheckGroup},
    {"turn", {Wireframe, Wireframe, Wireframe, Flat}, 0, {10, 10, 0}, 0, false, DrawPath::Kept, Turn},
    {"layered, states change", {Wireframe, Flat, Texture, Texture}, 2, {30, 45, 0}, 0, false, DrawPath::Layered,
     ChangeStates},
};

class KeptFrame : public RenderFixture, public ::testing::WithParamInterface<KeptCase> {
protected:
    void LoadTextures(int count) {
        for (int i = 0; i < count; ++i) {
            const std::string path = WriteImage("g" + std::to_string(i) + ".png", 32, 32, [i](int x, int y) {
                return QColor((x * 8 + i * 90) % 256, (y * 8) % 256, (x * y) % 256);
            });
            ASSERT_EQ(engine.Texture_Load(path, -1), i);
        }
    }

    // A folded grid: shared edges, points whose corners disagree on uv, three textures and
    // none (one past the table), two groups, a triangle naming a missing point, mixed states.
    void BuildScene(const KeptCase& c) {
        state.workingModel = CKestruneModel();
        state.displayModel = CKestruneModel();
        state.pointState.assign(kPointStateCapacity, Normal);
        state.triangleState.assign(kTriangleStateCapacity, Normal);
        std::mt19937 rng(99);
        std::uniform_int_distribution<int> pick(0, 99);
        const int textureChoices[] = {-1, 0, 1, 7};
        AddFoldedGrid(24, [&](int x, int y) { return textureChoices[(y / 4 + x / 8) % 4]; });
        CKestruneModel& m = state.workingModel;
        m.triangles[1].point_index[2] = static_cast<int>(m.points.size()) + 5;
        state.GrowStates();
        for (size_t i = 0; i < m.points.size(); ++i) {
            const int r = pick(rng);
            state.pointState[i] = r < 10 ? Selected : r < 15 ? Hidden : Normal;
        }
        for (size_t i = 0; i < m.triangles.size(); ++i) {
            const int r = pick(rng);
            state.triangleState[i] = r < 20 ? Selected : r < 30 ? Hidden : Normal;
        }
        m.Update_Centers();
        for (int i = 0; i < 4; ++i) {
            state.viewports[i].renderMode = c.modes[i];
            state.viewports[i].showTriangles = 1;
        }
        state.viewports[TopLeft].zoom = c.editTexture ? 1.0f : 5.0f;
        state.displayRotation = c.displayRotation;
        state.checkMeshesMode = c.checkMeshesMode;
        state.checkedGroup = 1;
        state.editTextureMode = c.editTexture ? 1 : 0;
    }

    std::vector<uint8_t> Render(DrawPath path) {
        glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
        ClearSurface();
        Frame(path);
        Frame(path);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return gl.ReadAll();
    }
};

TEST_P(KeptFrame, WithinALineOfTheReference) {
    const KeptCase& c = GetParam();
    LoadTextures(c.textures);

    BuildScene(c);
    c.change(state);
    const std::vector<uint8_t> reference = Render(DrawPath::PerTriangle);
    const std::vector<MeshPoint> referencePoints = state.workingModel.points;

    BuildScene(c);
    Render(c.path);
    c.change(state);
    const std::vector<uint8_t> kept = Render(c.path);
    EXPECT_GT(win.Frames().KeptBufferBuilds(), 0u) << "the frame was not drawn from kept buffers";
    ASSERT_EQ(state.workingModel.points.size(), referencePoints.size());
    for (size_t k = 0; k < referencePoints.size(); ++k)
        ASSERT_TRUE(state.workingModel.points[k].color == referencePoints[k].color) << "point " << k;

    // Where edges are: the same scene as a bare wireframe, its lines white on the background.
    // Without a texture every view draws flat; one texture lets the views draw wireframes.
    if (engine.Texture_Count() == 0) LoadTextures(1);
    BuildScene(c);
    c.change(state);
    for (int i = 0; i < 4; ++i) {
        state.viewports[i].renderMode = Wireframe;
        state.viewports[i].showPoints = state.viewports[i].showTriangles = 0;
    }
    state.editTextureMode = 0;
    const std::vector<uint8_t> edges = Render(DrawPath::PerTriangle);
    auto isEdge = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= kCanvasWidth || y >= kCanvasHeight) return false;
        const uint8_t* p = &edges[(static_cast<size_t>(y) * kCanvasWidth + x) * 4];
        return p[0] > 200 && p[1] > 200 && p[2] > 200;
    };

    ASSERT_EQ(reference.size(), kept.size());
    size_t differing = 0, away = 0, firstAway = 0;
    for (size_t i = 0; i < reference.size(); i += 4) {
        bool same = true;
        for (int ch = 0; ch < 3; ++ch) same &= std::abs(reference[i + ch] - kept[i + ch]) <= 2;
        if (same) continue;
        ++differing;
        const int x = static_cast<int>(i / 4 % kCanvasWidth), y = static_cast<int>(i / 4 / kCanvasWidth);
        bool nearEdge = false;
        for (int dy = -1; dy <= 1 && !nearEdge; ++dy)
            for (int dx = -1; dx <= 1 && !nearEdge; ++dx) nearEdge = isEdge(x + dx, y + dy);
        // The turned view draws its surface through the modelview and its markers from the
        // turned copy: where a marker lies on the surface the depth test may decide the tie the
        // other way. Such a pixel shows a marker in one picture.
        const ViewRect turned = CanvasRectangle(state, BottomRight);
        const bool inTurned = x >= turned.x0 && x < turned.x1 && y >= turned.y0 && y < turned.y1;
        auto marker = [](const uint8_t* p) {
            return p[1] == 255 && p[2] == 255 && p[0] == 0 ? true : p[0] == 255 && p[1] == 0 && p[2] == 0;
        };
        nearEdge |= inTurned && (marker(&reference[i]) || marker(&kept[i]));
        if (!nearEdge && away++ == 0) firstAway = i / 4;
    }
    const size_t total = reference.size() / 4;
    EXPECT_LE(differing * 1000, total) << differing << " of " << total << " pixels differ";
    EXPECT_EQ(away, 0u) << "first away from an edge at x " << firstAway % kCanvasWidth << ", y "
                        << firstAway / kCanvasWidth;
}

INSTANTIATE_TEST_SUITE_P(Scenes, KeptFrame, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KeptCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// Full views from the kept buffers leave out the point markers that no pixel shows: those a
// later marker in the same pixel covers at an equal or nearer depth, or an earlier one hides by
// being nearer. The picture must stay exactly that of every marker drawn, for a cloud of points
// with many markers in each pixel, depth ties, hidden, selected and hovered ones.
class VisibleMarkers : public RenderFixture {};

TEST_F(VisibleMarkers, LeavingOutCoveredMarkersChangesNoPixel) {
    AddPointCloud(6000);
    state.viewports[BottomRight].cursorModel = Vec3(0.0f, 0.0f, 0.0f);  // some hovered

    struct Step {
        const char* name;
        void (*change)(EditorState&);
        bool listed = true;
    };
    const Step steps[] = {
        {"as built", [](EditorState&) {}},
        {"zoomed and panned",
         [](EditorState& s) {
             for (int i = 0; i < 3; ++i) {
                 s.viewports[i].zoom = 8.0f;
                 s.viewports[i].pan = Vec3(0.31f, -0.17f, 0.0f);
             }
         }},
        {"turned", [](EditorState& s) { s.displayRotation = Vec3(20.0f, 30.0f, 0.0f); }},
        {"points moved",
         [](EditorState& s) {
             for (size_t k = 0; k < s.workingModel.points.size(); k += 3)
                 s.workingModel.points[k].position.z += 0.0211f;
         }},
        {"points hidden and shown",
         [](EditorState& s) {
             for (size_t k = 0; k < s.pointState.size(); k += 7)
                 s.pointState[k] = s.pointState[k] == Hidden ? Normal : Hidden;
         }},
        // Zoomed far in, few markers share a pixel: a list would save little, so there is none.
        {"spread out",
         [](EditorState& s) {
             for (int i = 0; i < 4; ++i) s.viewports[i].zoom = 0.3f;
         },
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(state);
        glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
        ClearSurface();
        Frame(DrawPath::PerTriangle);
        const std::vector<uint8_t> every = gl.ReadAll();
        ClearSurface();
        Frame(DrawPath::Kept);
        const std::vector<uint8_t> visible = gl.ReadAll();
        ASSERT_EQ(every.size(), visible.size());
        size_t differing = 0, first = 0;
        for (size_t i = 0; i < every.size(); i += 4)
            if (std::memcmp(&every[i], &visible[i], 3) != 0 && differing++ == 0) first = i / 4;
        EXPECT_EQ(differing, 0u) << "first at x " << first % kCanvasWidth << ", y "
                                 << first / kCanvasWidth;
        for (int view : {TopLeft, TopRight, BottomLeft, BottomRight}) {
            const int64_t drawn = win.Frames().VisiblePointMarkers(view);
            if (!step.listed) {
                EXPECT_EQ(drawn, -1) << "view " << view;
                continue;
            }
            EXPECT_GT(drawn, 0) << "view " << view;
            EXPECT_LT(drawn * 2, static_cast<int64_t>(state.workingModel.points.size()))
                << "view " << view << ": most markers share a pixel with a nearer one";
        }
    }
}

class KeptMemory : public RenderFixture {};

// Every document replacement drops the last model's buffers; the next frame builds the new
// model's, and a hundred opens hold no more than the first.
TEST_F(KeptMemory, FreedAndRebuiltOnNewOpenImport) {
    const std::string dat = (dir / "grid.dat").string();
    const std::string obj = (dir / "tri.obj").string();
    {
        CKestruneModel m;
        for (int i = 0; i < 40; ++i) {
            m.Point_Add(Vec3(0.1f * i, 0.0f, 0.0f), false);
            m.Point_Add(Vec3(0.1f * i, 1.0f, 0.0f), false);
        }
        for (int i = 0; i + 3 < 80; i += 2) m.Triangle_Add(i, i + 1, i + 2);
        ASSERT_TRUE(m.File_Save(dat, engine));
        std::ofstream(obj) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    }

    ASSERT_TRUE(OpenDocument(ctx, dat));
    Frame();
    const uint64_t builds = win.Frames().KeptBufferBuilds();
    const size_t bytes = win.Frames().KeptBufferBytes(state);
    ASSERT_GT(builds, 0u);
    ASSERT_GT(bytes, 0u);
    Frame();
    EXPECT_EQ(win.Frames().KeptBufferBuilds(), builds) << "an unchanged model is not built again";

    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(OpenDocument(ctx, dat));
        EXPECT_EQ(win.Frames().KeptBufferBytes(state), 0u) << "open " << i;
        Frame();
        ASSERT_EQ(win.Frames().KeptBufferBuilds(), builds + 1 + static_cast<uint64_t>(i));
        // The views' lists of visible markers are made when a view is drawn in full; the
        // same document opened again may have its pictures copied back instead.
        ASSERT_LE(win.Frames().KeptBufferBytes(state), bytes) << "open " << i;
        ASSERT_GE(win.Frames().KeptBufferBytes(state), bytes - 4 * 80 * sizeof(uint32_t))
            << "open " << i;
    }

    ASSERT_TRUE(OpenAnyFile(ctx, obj));
    EXPECT_EQ(win.Frames().KeptBufferBytes(state), 0u);
    Frame();
    EXPECT_GT(win.Frames().KeptBufferBytes(state), 0u);
    EXPECT_LT(win.Frames().KeptBufferBytes(state), bytes);

    OnFileNew(ctx);
    EXPECT_EQ(win.Frames().KeptBufferBytes(state), 0u);
    Frame();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A context whose GL has no buffer objects to give: the frame is drawn from the batches, the
// same pixels as before.
TEST_F(KeptMemory, WithoutBufferObjectsDrawsAsBatches) {
    AddTriangle(Vec3(-1, -1, 0), Vec3(1, -1, 0.5f), Vec3(0, 1, 1));
    AddTriangle(Vec3(0, 1, 1), Vec3(1, -1, 0.5f), Vec3(1.5f, 1, 0));
    state.workingModel.Update_Centers();
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);  // the gaps start alike for both
    ClearSurface();
    Frame(DrawPath::Batched);
    Frame(DrawPath::Batched);
    const std::vector<uint8_t> batched = gl.ReadAll();
    win.Frames().ResolveGlWith([](const char*) -> void* { return nullptr; });
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    ClearSurface();
    Frame(DrawPath::Kept);
    EXPECT_EQ(win.Frames().KeptBufferBuilds(), 0u);
    EXPECT_TRUE(gl.ReadAll() == batched);
}

}  // namespace
}  // namespace render_test
