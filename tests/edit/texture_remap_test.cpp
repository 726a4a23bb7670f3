// Texture-coordinate remapping, the Edit Texture mode toggle and the corner drag.

#include "edit/texture_remap.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "edit/commands_fixture.h"
#include "resources/resources.h"
#include "support/gl_context.h"

// Qt after the editor headers: its "slots" keyword macro would clash with UndoHistory::slots.
#include <QColor>
#include <QImage>

using namespace commands_test;

namespace {

class TextureRemap : public CommandsFixture {
  protected:
    // One selected triangle with the given corners; returns its index.
    int Triangle(Vec3 a, Vec3 b, Vec3 c) {
        const int i = AddPoint(a.x, a.y, a.z);
        AddPoint(b.x, b.y, b.z);
        AddPoint(c.x, c.y, c.z);
        const int t = AddTriangle(i, i + 1, i + 2);
        SelectTriangles({t});
        return t;
    }
    void ExpectUV(int t, const float (&u)[3], const float (&v)[3], const char* what) {
        for (const CKestruneModel* m : {&state.workingModel, &state.displayModel})
            for (int k = 0; k < 3; ++k) {
                const Vec3& uv = m->triangles[static_cast<size_t>(t)].uv[k];
                EXPECT_NEAR(uv.x, u[k], 1e-6) << what << " corner " << k;
                EXPECT_NEAR(uv.y, v[k], 1e-6) << what << " corner " << k;
                EXPECT_EQ(uv.z, 0.0f) << what << " corner " << k;
            }
    }
};

// The commands' axis pairs: (X Z) maps u from Y and v from Z, (Y Z) u from X and v from Z. A
// zero extent puts that coordinate at 0.5.
TEST_F(TextureRemap, PlanarCommandsProjectOntoTheirAxisPairs) {
    struct Case {
        int command;
        float u[3], v[3];
    };
    const Case cases[] = {
        {res::ID_REMAP_XY, {0.25f, 1.0f, 0.25f}, {0.25f, 0.25f, 1.0f}},
        {res::ID_REMAP_XZ, {0.25f, 0.25f, 1.0f}, {0.5f, 0.5f, 0.5f}},
        {res::ID_REMAP_YZ, {0.25f, 1.0f, 0.25f}, {0.5f, 0.5f, 0.5f}},
    };
    const int t = Triangle({0, 0, 0}, {2, 0, 0}, {0, 1, 0});
    const int other = AddTriangle(0, 1, 2);
    int pushes = 0;
    for (const Case& c : cases) {
        OnRemapTexture(ctx, c.command);
        EXPECT_EQ(state.undo.undoTop, pushes++);
        ExpectUV(t, c.u, c.v, "planar");
        ExpectUV(other, {0, 1, 0}, {1, 1, 0}, "unselected");
    }
}

TEST_F(TextureRemap, PlanarModesByNumber) {
    const int t = Triangle({1, 2, 3}, {3, 2, 7}, {1, 4, 3});
    // centre (5/3, 8/3, 13/3); extents x 8/3, y 8/3, z 16/3.
    RemapTexturePlanar(state, 1);
    ExpectUV(t, {0.25f, 1.0f, 0.25f}, {0.25f, 1.0f, 0.25f}, "mode 1 (X, Z)");
    RemapTexturePlanar(state, 2);
    ExpectUV(t, {0.25f, 0.25f, 1.0f}, {0.25f, 1.0f, 0.25f}, "mode 2 (Y, Z)");
    RemapTexturePlanar(state, 7);  // no such mode: nothing changes
    ExpectUV(t, {0.25f, 0.25f, 1.0f}, {0.25f, 1.0f, 0.25f}, "mode 7");
}

// A point shared by two selected triangles counts once per triangle in the centre.
TEST_F(TextureRemap, CentreCountsSharedCornersPerTriangle) {
    AddPoint(0, 0, 0);
    AddPoint(4, 0, 0);
    AddPoint(0, 1, 0);
    AddPoint(8, 1, 0);
    AddTriangle(0, 1, 2);
    AddTriangle(1, 3, 2);
    SelectTriangles({0, 1});
    RemapTexturePlanar(state, 0);
    // centre x = 16/6, extent 2 * 16/3: corner (0, 0, 0) lands at u = 0.25.
    EXPECT_NEAR(Tri(0).uv[0].x, 0.25f, 1e-6);
    EXPECT_NEAR(Tri(1).uv[1].x, 1.0f, 1e-6);
}

TEST_F(TextureRemap, SideWrapsAroundTheZAxis) {
    const int t = Triangle({1, 0, 0}, {0, 1, 2}, {-1, -1, 1});
    OnRemapTexture(ctx, res::ID_REMAP_SIDE);
    const float edge = 0.5f + 1.0f / (2.0f * std::sqrt(2.0f));
    ExpectUV(t, {edge, edge, 0.0f}, {0.0f, 1.0f, 0.5f}, "side");
    EXPECT_NEAR(edge, 0.854f, 1e-3);
}

TEST_F(TextureRemap, SideWithZeroRadiusOrHeight) {
    struct Case {
        Vec3 a, b, c;
        float u[3], v[3];
    };
    const Case cases[] = {
        // On the Z axis: every radius 0.
        {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0.5f, 0.5f, 0.5f}, {0.0f, 0.5f, 1.0f}},
        // Flat at z = 0: Zmax 0.
        {{1, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {1.0f, 0.0f, 0.5f}, {0.5f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        EditorState s;
        for (const Vec3& p : {c.a, c.b, c.c}) s.workingModel.Point_Add(p, false);
        s.workingModel.Triangle_Add(0, 1, 2);
        s.displayModel = s.workingModel;
        s.triangleState[0] = SelectedHighlighted;
        RemapTextureSide(s);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(s.workingModel.triangles[0].uv[k].x, c.u[k], 1e-6) << k;
            EXPECT_NEAR(s.workingModel.triangles[0].uv[k].y, c.v[k], 1e-6) << k;
        }
    }
}

// Nothing selected (or only hidden triangles): the undo step and nothing else.
TEST_F(TextureRemap, WithoutASelectionOnlyTheUndoStepIsPushed) {
    for (int k = 0; k < 3; ++k) AddPoint(float(k), float(k * k), 0);
    AddTriangle(0, 1, 2);
    state.triangleState[0] = Hidden;
    for (int id : {res::ID_REMAP_XY, res::ID_REMAP_XZ, res::ID_REMAP_YZ, res::ID_REMAP_SIDE})
        OnRemapTexture(ctx, id);
    ExpectUV(0, {0, 1, 0}, {1, 1, 0}, "untouched");
    EXPECT_EQ(state.undo.undoTop, 3);
}

// A corner whose texture position is within 0.015 of the cursor moves with it, with any other
// corner in the same box; grabbing beside every corner moves the whole selected layout.
TEST_F(TextureRemap, CornerDragMovesGrabbedCornersOrTheWholeLayout) {
    struct Case {
        const char* name;
        float tu, tv;  // texture coordinate under the cursor
        float u[2][3], v[2][3];
    };
    // Triangle uvs (0, 1), (1, 1), (0, 0); the move is (+0.1, -0.05).
    const Case cases[] = {
        {"corner 0", 0.01f, 0.99f, {{0.1f, 1, 0}, {0.1f, 1, 0}}, {{0.95f, 1, 0}, {0.95f, 1, 0}}},
        {"corner 1", 0.986f, 1.014f, {{0, 1.1f, 0}, {0, 1.1f, 0}}, {{1, 0.95f, 0}, {1, 0.95f, 0}}},
        {"beside",
         0.5f,
         0.5f,
         {{0.1f, 1.1f, 0.1f}, {0.1f, 1.1f, 0.1f}},
         {{0.95f, 0.95f, -0.05f}, {0.95f, 0.95f, -0.05f}}},
        {"just outside",
         0.017f,
         0.983f,
         {{0.1f, 1.1f, 0.1f}, {0.1f, 1.1f, 0.1f}},
         {{0.95f, 0.95f, -0.05f}, {0.95f, 0.95f, -0.05f}}},
    };
    for (const Case& c : cases) {
        EditorState s;
        FrameCursor fc;
        for (int k = 0; k < 3; ++k) s.workingModel.Point_Add(Vec3(float(k), 0, 0), false);
        for (int t = 0; t < 3; ++t) s.workingModel.Triangle_Add(0, 1, 2);
        s.displayModel = s.workingModel;
        s.triangleState[0] = Selected;
        s.triangleState[2] = SelectedHighlighted;
        for (int k = 0; k < 3; ++k) s.workingModel.triangles[2].uv[k].z = 0.75f;
        s.viewports[TopLeft].cursorModel = Vec3(c.tu - 0.5f, c.tv - 0.5f, 0);
        fc.cursorDelta = Vec3(20, -10, 0);
        const CKestruneModel displayBefore = s.displayModel;
        DragTextureCorners(s, fc);
        const int selected[2] = {0, 2};
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 3; ++k) {
                const Vec3& uv = s.workingModel.triangles[static_cast<size_t>(selected[i])].uv[k];
                EXPECT_NEAR(uv.x, c.u[i][k], 1e-5)
                    << c.name << " " << selected[i] << " corner " << k;
                EXPECT_NEAR(uv.y, c.v[i][k], 1e-5)
                    << c.name << " " << selected[i] << " corner " << k;
                EXPECT_EQ(uv.z, i == 1 ? 0.75f : 0.0f) << c.name;
            }
        // Unselected triangles and the display copy stay as they were.
        ExpectSameModel(s.displayModel, displayBefore, c.name);
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(
                SameBits(s.workingModel.triangles[1].uv[k], displayBefore.triangles[1].uv[k]))
                << c.name;
    }
}

TEST_F(TextureRemap, EditTextureWithoutATextureDoesNothing) {
    state.viewports[Window].right = 800;
    state.viewports[Window].bottom = 600;
    state.viewports[TopLeft].zoom = 3.7f;
    ToggleEditTexture(ctx);
    EXPECT_EQ(state.editTextureMode, 0);
    EXPECT_EQ(state.viewports[TopLeft].zoom, 3.7f);
    EXPECT_EQ(state.viewports[BottomRight].showTriangles, 0);
}

// With a texture loaded: the top-left view zooms so the unit square fills 400/405 of the shorter
// side; turning the mode off gives back the zoom exactly.
TEST_F(TextureRemap, EditTextureZoomsToTheTextureAndRestoresTheZoom) {
    HeadlessGL gl(16, 16);
    if (!gl.ok()) GTEST_SKIP() << "no OpenGL context";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vexmora-remap-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    struct Cleanup {
        std::filesystem::path dir;
        ~Cleanup() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } cleanup{dir};
    const std::string image = (dir / "grid.png").string();
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(QColor(Qt::red));
    ASSERT_TRUE(picture.save(QString::fromStdString(image)));
    ASSERT_EQ(engine.Texture_Load(image, -1), 0);

    struct Case {
        float w, h, zoom;
    };
    const Case cases[] = {
        {800, 600, 405.0f / 600}, {500, 700, 405.0f / 500}, {640, 640, 405.0f / 640}};
    for (const Case& c : cases) {
        state.viewports[Window].right = c.w;
        state.viewports[Window].bottom = c.h;
        state.viewports[TopLeft].zoom = 3.7f;
        state.viewports[BottomRight].showTriangles = 0;
        ToggleEditTexture(ctx);
        EXPECT_EQ(state.editTextureMode, 1);
        EXPECT_EQ(state.viewports[BottomRight].showTriangles, 1);
        EXPECT_FLOAT_EQ(state.viewports[TopLeft].zoom, c.zoom);
        EXPECT_EQ(state.savedZoom, 3.7f);
        ToggleEditTexture(ctx);
        EXPECT_EQ(state.editTextureMode, 0);
        EXPECT_EQ(state.viewports[TopLeft].zoom, 3.7f);
        EXPECT_EQ(state.viewports[BottomRight].showTriangles, 1);
    }
    // The last texture going while the mode is on does not lock the mode on.
    ToggleEditTexture(ctx);
    engine.Texture_Remove(0);
    ASSERT_EQ(engine.Texture_Count(), 0);
    state.viewports[TopLeft].zoom = 1.0f;
    ToggleEditTexture(ctx);
    EXPECT_EQ(state.editTextureMode, 0);
    EXPECT_EQ(state.viewports[TopLeft].zoom, 3.7f);
    ASSERT_EQ(engine.Texture_Load(image, -1), 0);

    // An empty drawing area leaves the zoom finite.
    state.viewports[Window].right = 0;
    state.viewports[Window].bottom = 0;
    ToggleEditTexture(ctx);
    EXPECT_EQ(state.editTextureMode, 1);
    EXPECT_EQ(state.viewports[TopLeft].zoom, 3.7f);
}

}  // namespace
