/*
 * Checks Draw, the model drawing function, on a 64 x 64 headless GL context: which triangles a
 * range and group pick, what colour they get with and without texture and transparency, when
 * textures are bound, and the GL state left behind. The fixture loads four 2 x 2 one-colour PNGs
 * into slots 0 to 3 and sets a unit orthographic view. Pixel (13, 13) then samples triangle A and
 * pixel (51, 51) samples B. A wrapper over glBindTexture records binds while g_binds points at a
 * vector.
 */
#include <GL/gl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/kestrune_window.h"
#include "engine/model_draw.h"
#include "engine_test_files.h"
#include "model/model.h"
#include "support/gl_context.h"

using namespace enginetest;

namespace {
// Texture objects bound to GL_TEXTURE_2D while a test listens; null otherwise.
std::vector<unsigned>* g_binds = nullptr;
}  // namespace

// Stands in front of the library's glBindTexture for this test program, so the binds that drawing
// issues can be counted; every call is passed on unchanged.
extern "C" void glBindTexture(GLenum target, GLuint texture) {
    using Fn = void (*)(GLenum, GLuint);
    // RTLD_NEXT finds the next glBindTexture after this program's own, the GL library's; it is
    // looked up once, on the first call.
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "glBindTexture"));
    // Only 2D binds are counted, and only while a test has set g_binds; TearDown clears it so it
    // never points at a vector that is gone.
    if (g_binds && target == GL_TEXTURE_2D) g_binds->push_back(texture);
    real(target, texture);
}

namespace {

// Slot i holds colours[i] in this order after SetUp, so slot 1 draws green, slot 2 blue and slot 3
// white.
const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kWhite(255, 255, 255);

// Two triangles over a unit square seen through glOrtho(0, 1, 0, 1): A the lower-left half,
// B the upper-right half.
CKestruneModel TwoTriangles(Vec3 colour = {1, 1, 1}) {
    CKestruneModel m;
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{1, 1, 0}, Vec3{0, 1, 0}}) m.points.push_back({colour, p});
    MeshTriangle a, b;
    // Corners 0, 1, 3 lie below the diagonal from (1, 0) to (0, 1); pixel (13, 13) has 13 + 13 <
    // 64, so it falls in A, and (51, 51) falls in B.
    a.point_index[0] = 0, a.point_index[1] = 1, a.point_index[2] = 3;
    b.point_index[0] = 1, b.point_index[1] = 2, b.point_index[2] = 3;
    // Each uv equals its point's position, so texture (0, 0) sits at the lower left.
    a.uv[0] = {0, 0, 0}, a.uv[1] = {1, 0, 0}, a.uv[2] = {0, 1, 0};
    b.uv[0] = {1, 0, 0}, b.uv[1] = {1, 1, 0}, b.uv[2] = {0, 1, 0};
    a.normal = b.normal = {0, 0, 1};
    // Texture -1 names no slot; the groups differ so that a group filter can pick either triangle
    // alone.
    a.texture = b.texture = -1;
    a.group = 1;
    b.group = 2;
    m.triangles = {a, b};
    return m;
}

class ModelDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok());
        engine = std::make_unique<CKestruneWindow>(logPath.c_str());
        engine->GL_Init();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 1, 0, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const QColor colours[] = {kRed, kGreen, kBlue, kWhite};
        // The ASSERT checks that slots follow load order, which every later slot number relies on.
        for (int i = 0; i < 4; ++i) {
            names.push_back(dir / ("t" + std::to_string(i) + ".png"));
            ASSERT_TRUE(SaveImage(TwoTone(2, 2, colours[i], colours[i]), names.back(), "png"));
            ASSERT_EQ(engine->Texture_Load(names.back(), -1), i);
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override { g_binds = nullptr; }

    void Clear() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }
    HeadlessGL::RGB A() const { return gl.PixelRGB(13, 13); }
    HeadlessGL::RGB B() const { return gl.PixelRGB(51, 51); }
    // Forgets which slot is bound, as any successful load does.
    void ResetCache() { ASSERT_EQ(engine->Texture_Load(names[0], -1), 0); }

    // gl is declared before engine, so the context is built first and destroyed last, and the
    // engine's teardown still has a context.
    HeadlessGL gl{64, 64};
    TempDir dir;
    // Uses dir, so dir must be declared above it.
    std::string logPath = dir / "engine.rtf";
    std::unique_ptr<CKestruneWindow> engine;
    std::vector<std::string> names;
};

void ExpectColour(HeadlessGL::RGB got, QColor want, const std::string& what, int tolerance = 1) {
    EXPECT_NEAR(got.r, want.red(), tolerance) << what;
    EXPECT_NEAR(got.g, want.green(), tolerance) << what;
    EXPECT_NEAR(got.b, want.blue(), tolerance) << what;
}

TEST_F(ModelDrawTest, ColoursTexturesAndTransparency) {
    struct Case {
        const char* what;
        bool textured;
        int slot;
        Vec3 colour;
        float transparency;
        QColor expected;
    };
    // Transparency t blends the colour with alpha 1 - t over black: red at 0.25 gives 255 x 0.75 =
    // 191.25, read as 191. Blue texture at 0.5 gives 127.5, read as 128.
    const Case cases[] = {
        {"flat white", false, -1, {1, 1, 1}, 0.0f, kWhite},
        {"flat ignores the texture", false, 1, {1, 1, 1}, 0.0f, kWhite},
        {"textured shows the texture", true, 1, {1, 1, 1}, 0.0f, kGreen},
        {"texture times point colour", true, 3, {1, 0, 0}, 0.0f, kRed},
        {"a quarter transparent", false, -1, {1, 0, 0}, 0.25f, QColor(191, 0, 0)},
        {"fully transparent", false, -1, {1, 1, 1}, 1.0f, QColor(0, 0, 0)},
        {"transparent textured", true, 2, {1, 1, 1}, 0.5f, QColor(0, 0, 128)},
    };
    // Only triangle 0 gets the slot and transparency, and first = 0 draws it alone, so B must stay
    // black.
    for (const Case& c : cases) {
        CKestruneModel m = TwoTriangles(c.colour);
        m.triangles[0].texture = c.slot;
        m.triangles[0].transparency = c.transparency;
        // Without this, a slot left current by the previous case would be taken as bound and not
        // bound again.
        ResetCache();
        Clear();
        Draw(m, 0, -1, c.textured, *engine);
        ExpectColour(A(), c.expected, c.what);
        ExpectColour(B(), QColor(0, 0, 0), std::string(c.what) + ": triangle B was not asked for");
    }
}

// An untextured triangle in a textured draw shows whatever texture was bound before it.
TEST_F(ModelDrawTest, UntexturedTriangleTakesTheBoundTexture) {
    CKestruneModel m = TwoTriangles();
    m.triangles[0].texture = 2;
    m.triangles[1].texture = -1;
    ResetCache();
    // Both triangles are drawn; B asks for no slot, so slot 2's texture stays bound for it.
    Draw(m, -1, -1, true, *engine);
    ExpectColour(A(), kBlue, "slot 2");
    ExpectColour(B(), kBlue, "still slot 2");
}

TEST_F(ModelDrawTest, RangeAndGroupSelectTriangles) {
    struct Case {
        int first, group;
        bool a, b;
    };
    // First -1 and group -1 each mean no filter; both filters must pass, so {1, 1} draws nothing,
    // because triangle 1 is in group 2. A first of 2, -2 or 99 matches no triangle.
    const Case cases[] = {{-1, -1, true, true}, {-1, 1, true, false}, {-1, 2, false, true}, {-1, 3, false, false},
                          {0, -1, true, false}, {1, -1, false, true},  {1, 1, false, false},  {0, 1, true, false},
                          {2, -1, false, false}, {-2, -1, false, false}, {99, 2, false, false}};
    const CKestruneModel m = TwoTriangles();
    for (bool textured : {false, true}) {
        for (const Case& c : cases) {
            Clear();
            Draw(m, c.first, c.group, textured, *engine);
            const std::string what = "first " + std::to_string(c.first) + ", group " + std::to_string(c.group) +
                                     (textured ? ", textured" : "");
            // The points are white, so red is 255 where a triangle was drawn and 0 on the black
            // clear.
            EXPECT_EQ(A().r, c.a ? 255 : 0) << what;
            EXPECT_EQ(B().r, c.b ? 255 : 0) << what;
        }
    }
}

// A corner naming a point outside the array leaves its triangle out; the others are drawn.
TEST_F(ModelDrawTest, TrianglesWithBadCornersAreSkipped) {
    // 4 is one past the last of the four points, and -1 is below the first.
    for (int bad : {4, 1000, -1}) {
        for (bool textured : {false, true}) {
            CKestruneModel m = TwoTriangles();
            m.triangles[0].point_index[2] = bad;
            Clear();
            Draw(m, -1, -1, textured, *engine);
            EXPECT_EQ(A().r, 0) << bad;
            EXPECT_EQ(B().r, 255) << bad;
        }
    }
}

// Binds happen only when the slot changes, across triangles and across calls.
TEST_F(ModelDrawTest, TexturesAreBoundOnlyWhenTheSlotChanges) {
    std::vector<unsigned> binds;
    // The GL object of each slot, to compare with the recorded binds.
    const unsigned t[4] = {engine->Texture_Get_Data(0), engine->Texture_Get_Data(1), engine->Texture_Get_Data(2),
                           engine->Texture_Get_Data(3)};
    struct Case {
        std::vector<int> sequence;
        std::vector<unsigned> expected;
        int current;
    };
    // Each case gives the triangles' slots, the binds expected and the current slot afterwards; in
    // {-1, 2, -1, 2}, -1 binds nothing and keeps slot 2 current, so only one bind happens.
    const std::vector<Case> cases = {
        {{2, 2}, {t[2]}, 2},
        {{2, 3, 2}, {t[2], t[3], t[2]}, 2},
        {{-1, 2, -1, 2}, {t[2]}, 2},
        {{0, 0, 1, 1, 0}, {t[0], t[1], t[0]}, 0},
        {{-1, -1}, {}, -1},
        {{}, {}, -1},
        // A slot beyond the table binds no texture and cannot become current, so it binds each time.
        {{9, 9}, {0, 0}, -1},
    };
    for (const Case& c : cases) {
        CKestruneModel m = TwoTriangles();
        m.triangles.clear();
        for (int slot : c.sequence) {
            // Every triangle is a copy of A, so only its slot differs.
            MeshTriangle tri = TwoTriangles().triangles[0];
            tri.texture = slot;
            m.triangles.push_back(tri);
        }
        ResetCache();
        binds.clear();
        g_binds = &binds;
        Draw(m, -1, -1, true, *engine);
        g_binds = nullptr;
        std::string what;
        for (int s : c.sequence) what += std::to_string(s) + " ";
        EXPECT_EQ(binds, c.expected) << what;
        EXPECT_EQ(engine->Texture_Get_Current(), c.current) << what;
    }
    // The last out-of-range slot, 9, is recorded against a table of 4.
    EXPECT_EQ(ReadLog(logPath).back().text,
              "CKestruneWindow::Texture_Get_Data() :: failed (tried to access 9 of 4)");

    // Across calls and views: the second draw of the same slot binds nothing; a load forgets.
    CKestruneModel m = TwoTriangles();
    m.triangles[0].texture = m.triangles[1].texture = 1;
    ResetCache();
    binds.clear();
    g_binds = &binds;
    // Both draws use slot 1 on different triangles; the first makes slot 1 current, so the second
    // binds nothing.
    Draw(m, 0, -1, true, *engine);
    Draw(m, 1, -1, true, *engine);
    Draw(m, -1, -1, false, *engine);  // untextured drawing never binds
    EXPECT_EQ(binds, std::vector<unsigned>{t[1]});
    // A load clears the current slot, so the next textured draw binds slot 1 again.
    ResetCache();
    Draw(m, -1, -1, true, *engine);
    EXPECT_EQ(binds, (std::vector<unsigned>{t[1], t[1]}));
}

TEST_F(ModelDrawTest, StateAfterDrawing) {
    // An empty model draws no triangles, so only the state changes are tested.
    const CKestruneModel empty;
    struct Case {
        bool texturingBefore;
        bool textured;
    };
    for (const Case& c : {Case{true, false}, Case{false, false}, Case{true, true}, Case{false, true}}) {
        if (c.texturingBefore)
            glEnable(GL_TEXTURE_2D);
        else
            glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        Clear();
        Draw(empty, -1, -1, c.textured, *engine);
        // Set opposite to the expected values, so a query that writes nothing still fails.
        GLboolean texturing = GL_FALSE, blend = GL_TRUE;
        glGetBooleanv(GL_TEXTURE_2D, &texturing);
        glGetBooleanv(GL_BLEND, &blend);
        EXPECT_TRUE(texturing) << c.texturingBefore << c.textured;
        EXPECT_FALSE(blend) << c.texturingBefore << c.textured;
        GLint src = 0, dst = 0;
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        // The blend function is expected to be set even though blending ends up disabled.
        EXPECT_EQ(src, GL_SRC_ALPHA);
        EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "the batches must be balanced";
        // Nothing is drawn, so the centre keeps the opaque black clear colour.
        EXPECT_EQ(gl.Pixel(32, 32), 0x000000ffu);
    }
}

}  // namespace
