/*
 * Checks that the batched drawing path puts the same pixels on the canvas as the per-triangle path
 * for each scene in a table, and leaves the same working and display points and the same point and
 * triangle states. Each case loads gradient textures once, then renders twice. Each render
 * rebuilds the same seeded random mesh, clears the canvas, draws two frames on one path and reads
 * the whole canvas. Because each render rebuilds the scene first, the batched path never sees what
 * the reference path changed. A last check that most of the canvas is not teal keeps an empty
 * picture from passing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>

#include "render_fixture.h"

namespace render_test {
namespace {

// The batched frame must put exactly the pixels of the per-triangle reference on screen, and
// leave the models and states as the reference leaves them.
struct SceneCase {
    const char* name;
    // One render mode per view, given to viewports[0..3] in index order.
    int32_t modes[4];
    // Number of gradient textures to load; LoadTextures expects them in slots 0, 1, … so the table
    // must start empty.
    int textures;
    Vec3 displayRotation;
    Vec3 pan;  // for every view
    int32_t checkMeshesMode;
    bool rectangle;
    bool editTexture;
    // Also sets the point count, triangles / 2 + 3, so 600 triangles share 303 points.
    int triangles;
};

// Lets gtest print a case by its name rather than its raw bytes.
void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.name; }

const SceneCase kScenes[] = {
    {"flat, no textures", {Wireframe, Flat, Texture, Texture}, 0, {}, {}, 0, false, false, 600},
    {"every mode with textures", {Wireframe, Flat, Texture, Texture}, 2, {30, 45, 0}, {}, 0, false, false, 600},
    {"texture everywhere, panned", {Texture, Texture, Texture, Texture}, 2, {-20, 200, 0}, {0.7f, -0.4f, 0}, 0,
     true, false, 600},
    {"wireframe with textures", {Wireframe, Wireframe, Wireframe, Wireframe}, 1, {10, 10, 0}, {}, 0, false, false,
     600},
    {"check meshes", {Flat, Texture, Wireframe, Texture}, 2, {0, 90, 0}, {}, 1, false, false, 600},
    {"edit texture", {Texture, Texture, Flat, Texture}, 2, {15, 0, 0}, {}, 0, true, true, 600},
    // Longer than one batch of faces and of markers.
    {"large", {Texture, Flat, Texture, Texture}, 2, {33, 21, 0}, {}, 0, false, false, 5000},
};

class BatchedFrame : public RenderFixture, public ::testing::WithParamInterface<SceneCase> {
protected:
    void LoadTextures(int count) {
        auto gradient = [](int shift) {
            // The shift offsets red and blue, so each texture differs. Texture 1 has shift 90, so
            // its texel (0, 0) is (90, 0, 90).
            return [shift](int x, int y) { return QColor((x * 8 + shift) % 256, (y * 8) % 256, (x * y + shift) % 256); };
        };
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(engine.Texture_Load(WriteImage("g" + std::to_string(i) + ".png", 32, 32, gradient(i * 90)), -1), i);
    }

    // A random overlapping mesh: runs of textures (including one past the table), untextured
    // faces, transparency, repeated faces (depth ties), two groups, and mixed states.
    void BuildScene(const SceneCase& c) {
        // Resets models and states so both renders of a case start from identical data.
        state.workingModel = CKestruneModel();
        state.displayModel = CKestruneModel();
        state.pointState.assign(kPointStateCapacity, Normal);
        state.triangleState.assign(kTriangleStateCapacity, Normal);
        // A fixed seed gives both paths the same mesh, colours and states.
        std::mt19937 rng(1234);
        std::uniform_real_distribution<float> pos(-4.0f, 4.0f), unit(0.0f, 1.0f);
        std::uniform_int_distribution<int> pick(0, 99);
        const int pointCount = c.triangles / 2 + 3;
        for (int i = 0; i < pointCount; ++i) {
            MeshPoint p;
            p.position = Vec3(pos(rng), pos(rng), pos(rng));
            p.color = Vec3(unit(rng), unit(rng), unit(rng));
            state.workingModel.points.push_back(p);
        }
        // -1 leaves a face untextured, and 7 is past a table of at most two textures.
        const int textureChoices[] = {-1, 0, 1, 7};
        int texture = 0;
        for (int i = 0; i < c.triangles; ++i) {
            MeshTriangle t;
            // About one face in ten repeats the previous face's corners, half transparent and
            // untextured.
            if (i > 0 && pick(rng) < 10) {
                t = state.workingModel.triangles.back();  // same corners: a depth tie
                t.transparency = 0.5f;
                t.texture = -1;
            } else {
                for (int k = 0; k < 3; ++k) {
                    t.point_index[k] = std::uniform_int_distribution<int>(0, pointCount - 1)(rng);
                    t.uv[k] = Vec3(unit(rng), unit(rng), 0.0f);
                }
                // The texture changes for only about 30% of faces, so faces come in runs that
                // share a texture.
                if (pick(rng) < 30) texture = textureChoices[pick(rng) % 4];
                t.texture = texture;
                t.group = pick(rng) % 2;
                const int tr = pick(rng);
                t.transparency = tr < 70 ? 0.0f : tr < 85 ? 0.3f : 0.6f;
            }
            state.workingModel.triangles.push_back(t);
        }
        // With 600 triangles this is index 308, beyond the 303 points.
        state.workingModel.triangles[1].point_index[2] = pointCount + 5;  // names a missing point
        state.GrowStates();
        for (size_t i = 0; i < state.workingModel.points.size(); ++i) {
            const int r = pick(rng);
            state.pointState[i] = r < 10 ? Selected : r < 15 ? Hidden : Normal;
        }
        for (size_t i = 0; i < state.workingModel.triangles.size(); ++i) {
            const int r = pick(rng);
            state.triangleState[i] = r < 20 ? Selected : r < 30 ? Hidden : Normal;
        }
        state.workingModel.Update_Centers();
        state.workingModel.Update_Normals();

        for (int i = 0; i < 4; ++i) {
            state.viewports[i].renderMode = c.modes[i];
            state.viewports[i].pan = c.pan;
            state.viewports[i].showTriangles = 1;
        }
        // Edit-texture scenes keep the top-left zoom at 1; the others use 5.
        state.viewports[TopLeft].zoom = c.editTexture ? 1.0f : 5.0f;
        state.displayRotation = c.displayRotation;
        state.checkMeshesMode = c.checkMeshesMode;
        state.checkedGroup = 1;
        state.editTextureMode = c.editTexture ? 1 : 0;
        state.rectSelecting = c.rectangle ? 1 : 0;
        state.rectCornerA = Vec3(-1.5f, 2.0f, 0.0f);
        state.rectCornerB = Vec3(0.5f, -1.0f, 0.0f);
        // Puts the hover box on point 3, so a marker under the cursor is drawn.
        state.viewports[BottomRight].cursorModel = state.workingModel.points[3].position;
    }

    struct Result {
        std::vector<uint8_t> pixels;
        std::vector<MeshPoint> working, display;
        std::vector<int32_t> pointState, triangleState;
    };
    Result Render(const SceneCase& c, DrawPath path) {
        BuildScene(c);
        glClearColor(0.0f, 0.0f, 0.0f, 0.5f);  // the gaps start alike for both paths
        ClearSurface();
        // Two frames: the second starts from what the first left (colours, current texture).
        Frame(path);
        Frame(path);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // Returns copies, so the next Render's rebuild cannot change them.
        return {gl.ReadAll(), state.workingModel.points, state.displayModel.points, state.pointState,
                state.triangleState};
    }
};

// Compares exactly with ==: any difference in size, colour or position fails.
bool SamePoints(const std::vector<MeshPoint>& a, const std::vector<MeshPoint>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i].color == b[i].color) || !(a[i].position == b[i].position)) return false;
    return true;
}

TEST_P(BatchedFrame, SamePixelsAsPerTriangleDrawing) {
    const SceneCase& c = GetParam();
    LoadTextures(c.textures);
    const Result reference = Render(c, DrawPath::PerTriangle);
    const Result batched = Render(c, DrawPath::Batched);

    ASSERT_EQ(reference.pixels.size(), batched.pixels.size());
    size_t differing = 0, first = 0;
    // Pixels are 4 bytes of RGBA; first keeps the pixel index of the first mismatch.
    for (size_t i = 0; i < reference.pixels.size(); i += 4) {
        if (std::equal(&reference.pixels[i], &reference.pixels[i] + 4, &batched.pixels[i])) continue;
        if (differing++ == 0) first = i / 4;
    }
    // The pixel index splits into x and y by the canvas width: with width 800, pixel 1605 is x 5,
    // y 2.
    EXPECT_EQ(differing, 0u) << "first at x " << first % kCanvasWidth << ", y " << first / kCanvasWidth;
    EXPECT_TRUE(SamePoints(reference.working, batched.working));
    EXPECT_TRUE(SamePoints(reference.display, batched.display));
    EXPECT_EQ(reference.pointState, batched.pointState);
    EXPECT_EQ(reference.triangleState, batched.triangleState);

    // The scene is not empty: most of the canvas is neither background nor gap.
    size_t teal = 0;
    for (size_t i = 0; i < batched.pixels.size(); i += 4)
        if (batched.pixels[i] == 0 && batched.pixels[i + 1] == 128 && batched.pixels[i + 2] == 128) ++teal;
    // The canvas has 800 x 600 = 480000 pixels, so the check fails once 432000 or more of them are
    // teal.
    EXPECT_LT(teal, batched.pixels.size() / 4 * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(Scenes, BatchedFrame, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<SceneCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

}  // namespace
}  // namespace render_test
