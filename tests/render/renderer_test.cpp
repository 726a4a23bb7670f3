#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "render_fixture.h"

namespace render_test {
namespace {

// One front-facing and one back-facing triangle in the plane each fixed view looks at, so every
// view shows a front face at eye (2, 5/3) and a back face at eye (-2, 5/3).
struct PlaneScene {
    int frontXY, backXY, frontXZ, backXZ, frontYZ, backYZ;
};

class Renderer : public RenderFixture {
protected:
    PlaneScene AddPlaneScene() {
        PlaneScene s;
        s.frontXY = AddTriangle({1, 1, 0}, {3, 1, 0}, {2, 3, 0});
        s.backXY = AddTriangle({-3, 1, 0}, {-2, 3, 0}, {-1, 1, 0});
        s.frontXZ = AddTriangle({1, 0, 1}, {3, 0, 1}, {2, 0, 3});
        s.backXZ = AddTriangle({-3, 0, 1}, {-2, 0, 3}, {-1, 0, 1});
        s.frontYZ = AddTriangle({0, 1, 1}, {0, 3, 1}, {0, 2, 3});
        s.backYZ = AddTriangle({0, -3, 1}, {0, -2, 3}, {0, -1, 1});
        return s;
    }
    void SetAllModes(int32_t mode) {
        for (int i = 0; i < 4; ++i) state.viewports[i].renderMode = mode;
    }
    // Where a point of the label projection (-W/800 .. W/800, -H/800 .. H/800) lands.
    Pixel AtLabel(int index, float x, float y) const {
        const float L = -kCanvasWidth / 800.0f, B = -kCanvasHeight / 800.0f;
        const ViewRect r = CanvasRectangle(state, index);
        return {r.x0 + static_cast<int>((x - L) / (-2 * L) * (r.x1 - r.x0)),
                r.y0 + static_cast<int>((y - B) / (-2 * B) * (r.y1 - r.y0))};
    }
    void ExpectAt(int view, float ex, float ey, Colour c, const char* what) {
        const Pixel p = At(view, ex, ey);
        EXPECT_TRUE(Near(Read(p), c)) << what << " in view " << view << " at eye (" << ex << ", " << ey
                                      << ") pixel " << p.x << "," << p.y << " is " << Describe(Read(p));
    }
};

// With no texture loaded every mode draws white front faces, grey back faces and black edges;
// the bottom-left view mirrors y, so its front face is on the right as well.
TEST_F(Renderer, NoTextureShowsFlatFacesInEveryMode) {
    AddPlaneScene();
    for (int32_t mode : {Wireframe, Flat, Texture}) {
        SCOPED_TRACE(mode);
        SetAllModes(mode);
        Frame();
        for (int view = 0; view < 4; ++view) {
            ExpectAt(view, 2.0f, 5.0f / 3.0f, kWhite, "front face");
            ExpectAt(view, -2.0f, 5.0f / 3.0f, kGrey, "back face");
            ExpectAt(view, 2.0f, -2.0f, kTeal, "background");
            EXPECT_TRUE(AnyNear(At(view, 2.0f, 1.0f), kBlack)) << "edge in view " << view;
            EXPECT_FALSE(AnyNear(At(view, 2.0f, 1.5f), kBlack, 2)) << "inside the face in view " << view;
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(Renderer, TexturedTrianglesWireframeAndTransparency) {
    ASSERT_EQ(LoadSolidTexture("rose.png", QColor(200, 40, 90)), 0);
    const int textured = AddTriangle({1, 1, 0}, {3, 1, 0}, {2, 3, 0}, 0);
    AddTriangle({-3, 1, 0}, {-1, 1, 0}, {-2, 3, 0}, -1);                // untextured
    AddTriangle({1, -3, 0}, {3, -3, 0}, {2, -1, 0}, -1, 0, 0.5f);       // half transparent
    AddTriangle({-3, -3, 0}, {-1, -3, 0}, {-2, -1, 0}, 0, 0, 0.5f);     // textured, half transparent
    (void)textured;
    state.viewports[TopRight].renderMode = Wireframe;
    state.viewports[BottomRight].renderMode = Texture;
    Frame();

    // Texture mode: the texture's colour (modulated by white points), white untextured faces,
    // half-transparent faces blended over the teal background.
    ExpectAt(BottomRight, 2.0f, 5.0f / 3.0f, {200, 40, 90}, "textured face");
    ExpectAt(BottomRight, -2.0f, 5.0f / 3.0f, kWhite, "untextured face");
    ExpectAt(BottomRight, 2.0f, -7.0f / 3.0f, {128, 191, 191}, "transparent white face");
    ExpectAt(BottomRight, -2.0f, -7.0f / 3.0f, {100, 84, 109}, "transparent textured face");
    // Wireframe with a texture loaded: edges in the points' colour, nothing filled.
    ExpectAt(TopRight, 2.0f, 5.0f / 3.0f, kTeal, "wireframe interior");
    EXPECT_TRUE(AnyNear(At(TopRight, 2.0f, 1.0f), kWhite)) << "wireframe edge";
    EXPECT_FALSE(AnyNear(At(TopRight, 2.0f, 1.0f), kBlack)) << "wireframe edges are not black";

    // Flat ignores the texture.
    state.viewports[BottomRight].renderMode = Flat;
    Frame();
    ExpectAt(BottomRight, 2.0f, 5.0f / 3.0f, kWhite, "flat face");
}

TEST_F(Renderer, MarkersFollowStatesAndHiddenElementsVanish) {
    struct Case {
        Vec3 at;
        int32_t state;
        bool underCursor;
        Colour colour;
    };
    const Case cases[] = {
        {{1, 1, 0}, Normal, false, kCyan},
        {{2, 1, 0}, Selected, false, kRed},
        {{3, 1, 0}, Hidden, false, kTeal},
        {{-1, -1, 0}, Normal, true, kMagenta},  // highlighted by the cursor
        {{-3, -2, 0}, Selected, true, kOrange},  // selected and highlighted
    };
    for (const Case& c : cases) {
        const int k = AddPoint(c.at.x, c.at.y, c.at.z);
        state.pointState[static_cast<size_t>(k)] = c.state;
        if (c.underCursor) {
            // The highlight box of the bottom-right view is +-0.02 * zoom around the cursor.
            state.viewports[BottomRight].cursorModel = c.at;
            Frame();
            const Pixel p = AtModel(TopRight, c.at);
            EXPECT_TRUE(Near(Read(p), c.colour)) << k << " " << Describe(Read(p));
            state.viewports[BottomRight].cursorModel = Vec3(1000, 1000, 0);
        }
    }
    Frame();
    for (const Case& c : cases) {
        if (c.underCursor) continue;
        for (int view : {TopRight, BottomRight}) {
            const Pixel p = AtModel(view, c.at);
            EXPECT_TRUE(Near(Read(p), c.colour)) << view << " " << c.at.x << " " << Describe(Read(p));
        }
    }

    // A hidden triangle is not drawn, its points still are; centre markers in the bottom-right view.
    const int shown = AddTriangle({1, 2, 0}, {3, 2, 0}, {2, 4, 0});
    const int hidden = AddTriangle({-3, 2, 0}, {-1, 2, 0}, {-2, 4, 0});
    state.triangleState[static_cast<size_t>(hidden)] = Hidden;
    state.viewports[BottomRight].showTriangles = 1;
    state.viewports[BottomRight].renderMode = Flat;
    state.viewports[TopRight].renderMode = Flat;
    Frame();
    (void)shown;
    EXPECT_TRUE(Near(Read(AtModel(TopRight, {-2, 3, 0})), kTeal)) << "hidden face";
    EXPECT_TRUE(Near(Read(AtModel(TopRight, {-3, 2, 0})), kCyan)) << "corner of the hidden face";
    EXPECT_TRUE(Near(Read(AtModel(TopRight, {2, 8.0f / 3.0f, 0})), kWhite)) << "no centre marker in top-right";
    EXPECT_TRUE(Near(Read(AtModel(BottomRight, {2, 8.0f / 3.0f, 0})), kCyan)) << "centre marker";
    EXPECT_TRUE(Near(Read(AtModel(BottomRight, {-2, 8.0f / 3.0f, 0})), kTeal)) << "hidden centre";

    // A triangle's centre under the cursor, then selected under it.
    state.viewports[BottomRight].cursorModel = Vec3(2, 8.0f / 3.0f, 0);
    for (auto [st, colour] : {std::pair{Normal, kMagenta}, {Selected, kOrange}}) {
        state.triangleState[static_cast<size_t>(shown)] = st;
        Frame();
        const HeadlessGL::RGB centre = Read(AtModel(BottomRight, {2, 8.0f / 3.0f, 0}));
        EXPECT_TRUE(Near(centre, colour)) << "hovered centre " << Describe(centre);
    }
}

// Selected triangles are tinted in every render mode, on every drawing path: over the faces
// and under the edges. Other triangles keep the described colours, and the tint goes with the
// selection.
TEST_F(Renderer, SelectedTrianglesAreTintedInEveryMode) {
    ASSERT_EQ(LoadSolidTexture("rose.png", QColor(200, 40, 90)), 0);
    const int selected = AddTriangle({1, 1, 0}, {3, 1, 0}, {2, 3, 0}, 0);
    AddTriangle({-3, 1, 0}, {-1, 1, 0}, {-2, 3, 0}, 0);
    struct Case {
        int32_t mode;
        Colour tinted, plain;
    };
    const Case cases[] = {
        {Flat, {255, 184, 163}, kWhite},
        {Texture, {222, 55, 64}, {200, 40, 90}},
        {Wireframe, {102, 107, 87}, kTeal},
    };
    for (DrawPath path : {DrawPath::Layered, DrawPath::Batched, DrawPath::PerTriangle}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "path " << static_cast<int>(path) << " mode " << c.mode);
            state.triangleState[static_cast<size_t>(selected)] = Selected;
            for (int view : {TopRight, BottomRight}) state.viewports[view].renderMode = c.mode;
            Frame(path);
            for (int view : {TopRight, BottomRight}) {
                ExpectAt(view, 2.0f, 5.0f / 3.0f, c.tinted, "selected face");
                ExpectAt(view, -2.0f, 5.0f / 3.0f, c.plain, "other face");
                if (c.mode == Flat) EXPECT_TRUE(AnyNear(At(view, 2.0f, 1.0f), kBlack)) << "edge over the tint";
            }
            state.triangleState[static_cast<size_t>(selected)] = Normal;
            Frame(path);
            ExpectAt(TopRight, 2.0f, 5.0f / 3.0f, c.plain, "face after deselection");
        }
    }
}

// Edges drawn over filled faces are whole lines in every view and on every path, wherever the
// faces' depth runs along them: at equal depth the fill takes some of the edge's pixels and the
// edge comes out dashed.
TEST_F(Renderer, EdgesOverFilledFacesAreUnbroken) {
    // Two triangles sharing the diagonal a-c of a quad tilted against every view's axis.
    const Vec3 a(-2, -2, -1.5f), b(2, -2, 0.5f), c(2, 2, 1.5f), d(-2, 2, -0.5f);
    AddTriangle(a, b, c);
    AddTriangle(a, c, d);
    SetAllModes(Flat);
    for (DrawPath path : {DrawPath::Layered, DrawPath::Batched, DrawPath::PerTriangle}) {
        SCOPED_TRACE(static_cast<int>(path));
        Frame(path);
        for (int view = TopLeft; view <= BottomRight; ++view) {
            int missing = 0, samples = 0;
            for (float t = 0.15f; t <= 0.85f; t += 0.005f, ++samples) {
                const Vec3 p(a.x + t * (c.x - a.x), a.y + t * (c.y - a.y), a.z + t * (c.z - a.z));
                const Pixel at = AtModel(view, p);
                if (!AnyNear(at, kBlack, 1)) ++missing;
            }
            EXPECT_EQ(missing, 0) << "of " << samples << " samples along the edge in view " << view;
        }
    }
    // An edge behind a face stays hidden: a face over the middle of the diagonal in the top view
    // on either side, so that one of them is nearer whichever way the view looks.
    for (float z : {5.0f, -5.0f}) AddTriangle({-1, -1, z}, {1, -1, z}, {0, 1.2f, z});
    for (DrawPath path : {DrawPath::Layered, DrawPath::Batched, DrawPath::PerTriangle}) {
        Frame(path);
        EXPECT_FALSE(AnyNear(AtModel(TopRight, {0, 0, 0}), kBlack)) << static_cast<int>(path);
    }
}

TEST_F(Renderer, CheckMeshesDrawsOneGroupAndNoMarkers) {
    struct Case {
        int32_t mode;
        Colour group0, group1;
    };
    const Case cases[] = {{1, kTeal, kWhite}, {2, kTeal, kTeal}, {0, kWhite, kWhite}};
    AddTriangle({1, 1, 0}, {3, 1, 0}, {2, 3, 0}, -1, 0);
    AddTriangle({-3, 1, 0}, {-1, 1, 0}, {-2, 3, 0}, -1, 1);
    state.viewports[BottomRight].showTriangles = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        state.checkMeshesMode = c.mode;
        state.checkedGroup = 1;
        Frame();
        for (int view : {TopRight, BottomRight}) {
            EXPECT_TRUE(Near(Read(AtModel(view, {2, 1.5f, 0})), c.group0)) << view;
            EXPECT_TRUE(Near(Read(AtModel(view, {-2, 1.5f, 0})), c.group1)) << view;
        }
        // The corner (1, 1) of the group-0 face: a cyan marker only outside Check Meshes.
        const Pixel corner = AtModel(TopRight, {1, 1, 0});
        const Pixel beside{corner.x - 2, corner.y - 2};
        EXPECT_EQ(Near(Read(beside), kCyan), c.mode == 0) << Describe(Read(beside));
        const Pixel centre = AtModel(BottomRight, {-2, 5.0f / 3.0f, 0});
        EXPECT_EQ(Near(Read(centre), kCyan), c.mode == 0) << "centre marker " << Describe(Read(centre));
    }
}

TEST_F(Renderer, BottomLeftMirrorsYWithoutChangingTheModel) {
    AddPoint(0.0f, 2.0f, 1.0f);
    Frame();
    EXPECT_TRUE(Near(Read(At(BottomLeft, 2.0f, 1.0f)), kCyan));
    EXPECT_TRUE(Near(Read(At(BottomLeft, -2.0f, 1.0f)), kTeal));
    EXPECT_EQ(state.workingModel.points[0].position.y, 2.0f);
    // Pan moves the picture with it.
    state.viewports[BottomLeft].pan = Vec3(-1.0f, 0.5f, 0.0f);
    Frame();
    EXPECT_TRUE(Near(Read(At(BottomLeft, 1.0f, 1.5f)), kCyan));
}

// Each fixed view's glyph has its strokes and no more black than its letters: the letter of the
// horizontal axis right of the crossing, the one of the vertical axis above it, where moving the
// pointer makes the coordinates pane's first and second numbers grow.
TEST_F(Renderer, AxisGlyphLettersLieWhereTheirCoordinatesGrow) {
    const auto paneAt = [&](int x, int y) {
        win.OnMouseMove(x, y);
        const std::string& text = host.paneText[0];
        const size_t comma = text.find(", ");
        return std::make_pair(std::stod(text.substr(0, comma)), std::stod(text.substr(comma + 2)));
    };
    for (const int zoom : {5, 20}) {
        for (int view = TopLeft; view <= BottomRight; ++view) state.viewports[view].zoom = zoom;
        Frame();
        for (int view = TopLeft; view <= BottomRight; ++view) {
            SCOPED_TRACE("view " + std::to_string(view) + ", zoom " + std::to_string(zoom));
            const ViewRect r = CanvasRectangle(state, view);
            std::vector<Pixel> black;
            std::map<int, int> perRow, perColumn;
            for (int y = r.y0; y < r.y1; ++y)
                for (int x = r.x0; x < r.x1; ++x)
                    if (Near(gl.PixelRGB(x, y), kBlack, 40)) {
                        black.push_back({x, y});
                        ++perRow[y];
                        ++perColumn[x];
                    }
            if (view == BottomRight) {
                EXPECT_TRUE(black.empty()) << "the turning view has no glyph";
                continue;
            }
            ASSERT_FALSE(black.empty());
            // The strokes: the row and the column with the most black.
            const auto most = [](const std::map<int, int>& m) {
                return std::max_element(m.begin(), m.end(), [](auto& a, auto& b) {
                           return a.second < b.second;
                       })->first;
            };
            const int row = most(perRow), column = most(perColumn);
            // 0.21 label units (42 pixels) from the crossing, off both strokes.
            int right = 0, above = 0;
            for (const Pixel& p : black) {
                EXPECT_GE(p.x, column - 10) << "black left of the glyph at " << p.x << "," << p.y;
                EXPECT_GE(p.y, row - 10) << "black below the glyph at " << p.x << "," << p.y;
                if (p.x > column + 38 && std::abs(p.y - row) <= 8) ++right;
                if (p.y > row + 38 && std::abs(p.x - column) <= 8) ++above;
            }
            EXPECT_GE(right, 5) << "no letter at the horizontal stroke's right end";
            EXPECT_GE(above, 5) << "no letter at the vertical stroke's upper end";

            // The pane's numbers grow right and up in this view (client y grows downwards).
            const int cx = (r.x0 + r.x1) / 2, cy = kCanvasHeight - (r.y0 + r.y1) / 2;
            const auto centre = paneAt(cx, cy);
            EXPECT_GT(paneAt(cx + 40, cy).first, centre.first);
            EXPECT_GT(paneAt(cx, cy - 40).second, centre.second);
        }
    }
}

// The rectangle is drawn where it selects: in the bottom-right view's model coordinates, moved
// by its pan like the model.
TEST_F(Renderer, SelectionRectangleCoversWhatItSelects) {
    const int inside = AddPoint(0.2f, 0.2f, 0.0f);
    const int outside = AddPoint(1.5f, 0.0f, 0.0f);
    state.viewports[BottomRight].pan = Vec3(0.5f, 0.0f, 0.0f);
    state.rectSelecting = 1;
    state.rectCornerA = Vec3(-1.0f, 1.0f, 0.0f);
    state.rectCornerB = Vec3(1.0f, -1.0f, 0.0f);
    Frame();
    EXPECT_EQ(state.pointState[static_cast<size_t>(inside)], Selected);
    EXPECT_EQ(state.pointState[static_cast<size_t>(outside)], Normal);

    const Colour fill{57, 128, 128};  // grey at 0.45 over teal
    EXPECT_TRUE(Near(Read(AtModel(BottomRight, {-0.5f, -0.5f, 0})), fill));
    EXPECT_TRUE(Near(Read(AtModel(BottomRight, {-1.3f, 0, 0})), kTeal));
    EXPECT_TRUE(AnyNear(AtModel(BottomRight, {-1.0f, 0.0f, 0}), kBlack)) << "left edge";
    EXPECT_TRUE(AnyNear(AtModel(BottomRight, {0.0f, 1.0f, 0}), kBlack)) << "top edge";
    const HeadlessGL::RGB marker = Read(AtModel(BottomRight, {0.2f, 0.2f, 0}));
    EXPECT_TRUE(marker.r > 180 && marker.g < 90) << "red marker under the fill " << Describe(marker);
    EXPECT_TRUE(Near(Read(AtModel(BottomRight, {1.5f, 0, 0})), kCyan));
    // Only the bottom-right view shows it.
    EXPECT_TRUE(Near(Read(At(TopRight, 0.0f, -0.5f)), kTeal));

    state.rectSelecting = 0;
    Frame();
    EXPECT_TRUE(Near(Read(AtModel(BottomRight, {-0.5f, -0.5f, 0})), kTeal));
}

class EditTextureView : public Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        state.editTextureMode = 1;
        state.viewports[TopLeft].zoom = 1.0f;  // the unit square spans half the view's width
    }
    // A selected triangle whose corners sit at the given texture coordinates.
    int AddUVTriangle(int texture, int32_t triangleState, Vec3 uv0, Vec3 uv1, Vec3 uv2) {
        // Each one in a place of its own, far from the views' centres.
        const float x = 10.0f * static_cast<float>(++placed);
        const int t = AddTriangle({x, 5, 0}, {x + 1, 5, 0}, {x, 6, 0}, texture);
        MeshTriangle& tri = state.workingModel.triangles[static_cast<size_t>(t)];
        tri.uv[0] = uv0;
        tri.uv[1] = uv1;
        tri.uv[2] = uv2;
        state.triangleState[static_cast<size_t>(t)] = triangleState;
        return t;
    }
    HeadlessGL::RGB AtUV(float u, float v) { return Read(At(TopLeft, u - 0.5f, v - 0.5f)); }
    int placed = 0;
};

TEST_F(EditTextureView, ShowsTheTextureAndTheSelectedCoordinates) {
    // Quadrants as the picture is seen: red top-left, green top-right, blue bottom-left, yellow
    // bottom-right; texture coordinate (0, 0) is the picture's lower-left corner.
    ASSERT_EQ(engine.Texture_Load(WriteImage("quads.png", 64, 64,
                                             [](int x, int y) {
                                                 if (y < 32) return x < 32 ? QColor(255, 0, 0) : QColor(0, 255, 0);
                                                 return x < 32 ? QColor(0, 0, 255) : QColor(255, 255, 0);
                                             }),
                                  -1),
              0);
    AddUVTriangle(0, Selected, {0.1f, 0.1f, 0}, {0.9f, 0.1f, 0}, {0.6f, 0.4f, 0});
    // Selected and under the cursor: no markers.
    const int hovered = AddUVTriangle(0, Selected, {0.15f, 0.3f, 0}, {0.35f, 0.3f, 0}, {0.35f, 0.45f, 0});
    state.workingModel.Update_Centers();
    state.viewports[BottomRight].cursorModel = state.workingModel.triangles[static_cast<size_t>(hovered)].center;
    // A point the view would show at texture coordinate (0.75, 0.75) if it drew the model.
    AddPoint(0.25f, 0.0f, 0.25f);
    Frame();
    ASSERT_EQ(state.triangleState[static_cast<size_t>(hovered)], SelectedHighlighted);

    EXPECT_TRUE(Near(AtUV(0.25f, 0.25f), {0, 0, 255})) << Describe(AtUV(0.25f, 0.25f));
    EXPECT_TRUE(Near(AtUV(0.75f, 0.75f), {0, 255, 0})) << "the model is not drawn here";
    EXPECT_TRUE(Near(AtUV(0.25f, 0.8f), {255, 0, 0}));
    EXPECT_TRUE(Near(AtUV(0.8f, 0.3f), {255, 255, 0}));  // off the triangle's edges
    // The selected triangle's edges: midway along each, the edge colour.
    for (auto [u, v] : {std::pair{0.5f, 0.1f}, {0.75f, 0.25f}, {0.35f, 0.25f}})
        EXPECT_TRUE(Near(AtUV(u, v), {255, 153, 0})) << u << "," << v << " " << Describe(AtUV(u, v));
    EXPECT_TRUE(Near(AtUV(1.3f, 0.5f), kTeal)) << "outside the unit square";
    for (auto [u, v] : {std::pair{0.1f, 0.1f}, {0.9f, 0.1f}, {0.6f, 0.4f}})
        EXPECT_TRUE(Near(AtUV(u, v), kRed)) << u << "," << v << " " << Describe(AtUV(u, v));
    EXPECT_TRUE(Near(AtUV(0.15f, 0.3f), {0, 0, 255})) << "no marker for a hovered selection";
}

TEST_F(EditTextureView, ShowsTheTextureMostUsedBySelectedTriangles) {
    const QColor colours[3] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(LoadSolidTexture("t" + std::to_string(i) + ".png", colours[i]), i);
    struct Case {
        std::vector<std::pair<int, int32_t>> triangles;  // texture, state
        Colour shown;
    };
    const Case cases[] = {
        {{{1, Selected}, {1, Selected}, {2, Selected}, {2, Selected}}, {0, 255, 0}},  // tie: lower index
        {{{2, Selected}, {2, Selected}, {1, Selected}, {0, Normal}, {0, Normal}}, {0, 0, 255}},
        {{{-1, Selected}, {2, Normal}, {2, Hidden}}, {255, 0, 0}},  // nothing selected is textured
        {{{0, Selected}, {2, Selected}, {2, Selected}}, {0, 0, 255}},
    };
    for (const Case& c : cases) {
        state.workingModel = CKestruneModel();
        std::fill(state.triangleState.begin(), state.triangleState.end(), Normal);
        for (auto [texture, st] : c.triangles)
            AddUVTriangle(texture, st, {0.05f, 0.05f, 0}, {0.1f, 0.05f, 0}, {0.05f, 0.1f, 0});
        Frame();
        EXPECT_TRUE(Near(AtUV(0.6f, 0.6f), c.shown)) << Describe(AtUV(0.6f, 0.6f));
    }
}

TEST_F(EditTextureView, WithoutTexturesShowsBackgroundAndMarkers) {
    AddUVTriangle(-1, Selected, {0.2f, 0.2f, 0}, {0.8f, 0.2f, 0}, {0.5f, 0.8f, 0});
    Frame();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(Near(AtUV(0.5f, 0.5f), kTeal));
    EXPECT_TRUE(Near(AtUV(0.2f, 0.2f), kRed));
    EXPECT_TRUE(Near(AtUV(0.5f, 0.8f), kRed));
}

TEST_F(Renderer, EveryPointIsWhiteAfterAFrame) {
    ASSERT_EQ(LoadSolidTexture("grey.png", QColor(128, 128, 128)), 0);
    AddPlaneScene();
    for (MeshPoint& p : state.workingModel.points) p.color = Vec3(0.2f, 0.3f, 0.4f);
    state.viewports[TopLeft].renderMode = Texture;
    state.viewports[TopRight].renderMode = Flat;
    state.viewports[BottomRight].renderMode = Wireframe;
    for (DrawPath path : {DrawPath::Batched, DrawPath::PerTriangle}) {
        Frame(path);
        for (const CKestruneModel* m : {&state.workingModel, &state.displayModel}) {
            ASSERT_EQ(m->Point_Get_Count(), 18);
            for (const MeshPoint& p : m->points) EXPECT_TRUE(p.color == Vec3(1, 1, 1));
        }
        for (MeshPoint& p : state.workingModel.points) p.color = Vec3(0.2f, 0.3f, 0.4f);
    }
}

}  // namespace
}  // namespace render_test
