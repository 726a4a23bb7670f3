#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/kestrune_window.h"
#include "engine_test_files.h"
#include "support/gl_context.h"

using namespace enginetest;

namespace {

const QColor kRed(255, 0, 0), kBlue(0, 0, 255), kGreen(0, 255, 0), kWhite(255, 255, 255);

class TextureTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok());
        ASSERT_FALSE(dir.path().empty());
        engine = std::make_unique<CKestruneWindow>(logPath.c_str());
        ASSERT_NE(engine->Log_Stream(), nullptr);
        engine->GL_Init();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 1, 0, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    std::vector<LogRecord> Records() const { return ReadLog(logPath); }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const LogRecord& r : Records()) texts.push_back(r.text);
        return texts;
    }

    std::string Png(const std::string& name, QColor colour) {
        std::string path = dir / name;
        EXPECT_TRUE(SaveImage(TwoTone(4, 4, colour, colour), path, "png"));
        return path;
    }

    // Draws the slot over the whole framebuffer, texture (0, 0) at the lower left.
    void DrawFull(int slot) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        engine->Draw_Quad(slot, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0,
                          1);
        glFinish();
    }

    HeadlessGL gl{64, 64};
    TempDir dir;
    std::string logPath = dir / "engine.rtf";
    std::unique_ptr<CKestruneWindow> engine;
};

void ExpectNear(HeadlessGL::RGB got, QColor want, int tolerance, const std::string& what) {
    EXPECT_NEAR(got.r, want.red(), tolerance) << what;
    EXPECT_NEAR(got.g, want.green(), tolerance) << what;
    EXPECT_NEAR(got.b, want.blue(), tolerance) << what;
}

// Every kind of image the Load Texture command offers decodes, is uploaded at its own size and is
// turned so that the top row of the picture lies at texture coordinate v = 1.
TEST_F(TextureTableTest, EveryImageKindLoadsUprightWhateverTheExtensionCase) {
    enum Kind { Bmp, Png, Jpg, Gif, Tga, Tga2 };
    struct Case {
        const char* name;
        Kind kind;
        int tolerance;  // JPEG is lossy
    };
    const Case cases[] = {{"pic.bmp", Bmp, 0},
                          {"pic.png", Png, 0},
                          {"pic.jpg", Jpg, 40},
                          {"pic.gif", Gif, 0},
                          {"pic.tga", Tga, 0},
                          {"PIC.BMP", Bmp, 0},
                          {"PIC.PNG", Png, 0},
                          {"PIC.JPG", Jpg, 40},
                          {"PIC.GIF", Gif, 0},
                          {"PIC.TGA", Tga, 0},
                          {"pic.jpeg", Jpg, 40},
                          {"alpha.tga", Tga2, 0},
                          // Content with a signature is recognised whatever the extension says.
                          {"png-inside.jpg", Png, 0}};
    // 6 x 10: neither side a power of two.
    const QImage picture = TwoTone(6, 10, kRed, kBlue);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        switch (c.kind) {
            case Gif:
                WriteBytes(path, GifBytes(picture));
                break;
            case Tga:
                WriteBytes(path, TgaBytes(picture));
                break;
            case Tga2:
                WriteBytes(path, TgaBytes(picture, true));
                break;
            case Bmp:
                ASSERT_TRUE(SaveImage(picture, path, "bmp"));
                break;
            case Png:
                ASSERT_TRUE(SaveImage(picture, path, "png"));
                break;
            case Jpg:
                ASSERT_TRUE(SaveImage(picture, path, "jpg"));
                break;
        }

        const int slot = engine->Texture_Load(path, -1);
        ASSERT_NE(slot, -1);
        EXPECT_EQ(engine->Texture_Get_Name(slot), path);
        const std::vector<LogRecord> records = Records();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().level, 0);
        EXPECT_TRUE(records.back().stamped);
        EXPECT_EQ(records.back().text, "CKestruneWindow::Texture_Load() :: [" +
                                           std::to_string(slot) + "][6x10][" + path + "]");

        glBindTexture(GL_TEXTURE_2D, engine->Texture_Get_Data(slot));
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        EXPECT_EQ(w, 6);
        EXPECT_EQ(h, 10);
        GLint mag = 0, min = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        EXPECT_EQ(mag, GL_LINEAR);
        EXPECT_EQ(min, GL_LINEAR);

        DrawFull(slot);
        ExpectNear(gl.PixelRGB(32, 58), kRed, c.tolerance, "top of the picture at v = 1");
        ExpectNear(gl.PixelRGB(32, 5), kBlue, c.tolerance, "bottom of the picture at v = 0");
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Transparent pixels keep their alpha through decoding and upload.
TEST_F(TextureTableTest, AlphaOfThePictureReachesTheTexture) {
    QImage picture(2, 2, QImage::Format_ARGB32);
    picture.fill(QColor(0, 255, 0, 0));
    const std::string path = dir / "clear.png";
    ASSERT_TRUE(SaveImage(picture, path, "png"));
    const int slot = engine->Texture_Load(path, -1);
    ASSERT_EQ(slot, 0);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    engine->Draw_Quad(slot, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 1);
    ExpectNear(gl.PixelRGB(32, 32), kBlue, 1, "a fully transparent texture leaves the background");
}

// The same bytes name the same slot; any other spelling is another slot, even for the same file.
TEST_F(TextureTableTest, NamesAreMatchedByteForByte) {
    const std::string a = Png("a.png", kRed);
    Png("A.png", kGreen);
    const std::string backslashed = dir.path().string() + "\\a.png";  // another file name here
    WriteBytes(backslashed, ReadBytes(a));
    const std::string doubled = dir.path().string() + "//a.png";  // the same file as `a`

    ASSERT_EQ(engine->Texture_Load(a, -1), 0);
    const unsigned object = engine->Texture_Get_Data(0);
    const size_t recordsAfterFirst = Records().size();

    // The file changes on disk; loading the same name again does not read it.
    WriteBytes(a, {'n', 'o', 't'});
    engine->Texture_Set_Current(0);
    EXPECT_EQ(engine->Texture_Load(a, -1), 0);
    EXPECT_EQ(engine->Texture_Get_Current(), -1);
    EXPECT_EQ(engine->Texture_Get_Data(0), object);
    EXPECT_EQ(engine->Texture_Count(), 1);
    EXPECT_EQ(Records().size(), recordsAfterFirst);

    Png("a.png", kRed);
    EXPECT_EQ(engine->Texture_Load(dir / "A.png", -1), 1);
    EXPECT_EQ(engine->Texture_Load(backslashed, -1), 2);
    EXPECT_EQ(engine->Texture_Load(doubled, -1), 3);
    EXPECT_EQ(engine->Texture_Get_Name(3), doubled);
    EXPECT_EQ(engine->Texture_Count(), 4);
}

// A name loaded into a chosen slot while another slot holds it: after that other slot goes, the
// name still finds the slot that holds it, as a pass over the table would.
TEST_F(TextureTableTest, ANameHeldTwiceIsFoundAfterEitherSlotGoes) {
    const std::string a = Png("a.png", kRed);
    const std::string b = Png("b.png", kGreen);
    ASSERT_EQ(engine->Texture_Load(a, -1), 0);
    ASSERT_EQ(engine->Texture_Load(b, -1), 1);
    ASSERT_EQ(engine->Texture_Load(a, 1), 1);  // slot 1 now holds a.png too
    EXPECT_EQ(engine->Texture_Load(b, -1), 2) << "b.png is in no slot any more";
    engine->Texture_Remove(0);
    EXPECT_EQ(engine->Texture_Load(a, -1), 0) << "the slot that still holds a.png";
    EXPECT_EQ(engine->Texture_Count(), 2);
}

TEST_F(TextureTableTest, MissingFileIsReportedWithTheIndexAsPassed) {
    const std::string a = Png("a.png", kRed);
    ASSERT_EQ(engine->Texture_Load(a, -1), 0);
    engine->Texture_Set_Current(0);
    fs::create_directory(dir / "folder.png");
    for (const std::string& path : {dir / "nothing.png", dir / "folder.png", std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(engine->Texture_Load(path, -1), -1);
        const LogRecord last = Records().back();
        EXPECT_EQ(last.level, 1);
        EXPECT_TRUE(last.stamped);
        EXPECT_EQ(
            last.text,
            "CKestruneWindow::Texture_Load() :: failed (could not find file [-1][" + path + "])");
        EXPECT_EQ(engine->Texture_Count(), 1);
        EXPECT_EQ(engine->Texture_Get_Current(), 0);  // nothing was loaded, so the cache stands
    }
}

// Files that are not usable pictures fail cleanly: the decode record carries the sizes the
// decoder could read, then the load record; an appended slot is taken back.
TEST_F(TextureTableTest, UndecodableFilesLeaveTheTableAsItWas) {
    ASSERT_EQ(engine->Texture_Load(Png("a.png", kRed), -1), 0);
    ASSERT_EQ(engine->Texture_Load(Png("b.png", kGreen), -1), 1);

    std::vector<uint8_t> png;
    {
        const std::string p = dir / "full.png";
        ASSERT_TRUE(SaveImage(TwoTone(16, 16, kRed, kBlue), p, "png"));
        png = ReadBytes(p);
    }
    std::vector<uint8_t> truncated(png.begin(), png.begin() + 40);  // signature and header only
    // TGA headers of 0 x 4 pixels and of 40000 x 40000 pixels (6.4 GB) followed by a few pixels.
    std::vector<uint8_t> zeroWide = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 24, 0};
    std::vector<uint8_t> huge = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x9C, 0x40, 0x9C, 32, 0};
    huge.resize(huge.size() + 64, 0x7f);
    zeroWide.resize(zeroWide.size() + 64, 0x7f);
    // A BMP that claims 30000 x 30000 pixels at 32 bits.
    std::vector<uint8_t> hugeBmp = {'B', 'M', 0, 0,    0,    0, 0, 0,    0,    0, 54, 0, 0, 0,  40,
                                    0,   0,   0, 0x30, 0x75, 0, 0, 0x30, 0x75, 0, 0,  1, 0, 32, 0};
    hugeBmp.resize(54 + 64, 0);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* size;  // as far as the decoder could read it
    };
    const std::vector<Case> cases = {
        {"text.png", {'h', 'e', 'l', 'l', 'o'}, "0x0"},
        {"text.tga", {'h', 'e', 'l', 'l', 'o'}, "0x0"},
        {"text.bmp", {'h', 'e', 'l', 'l', 'o'}, "0x0"},
        {"text.gif", {'h', 'e', 'l', 'l', 'o'}, "0x0"},
        {"text.jpg", {'h', 'e', 'l', 'l', 'o'}, "0x0"},
        {"empty.png", {}, "0x0"},
        {"zero-wide.tga", zeroWide, "0x4"},
        {"truncated.png", truncated, "0x0"},
        {"huge.tga", huge, "0x0"},
        {"huge.bmp", hugeBmp, "0x0"},
        // 30000 x 30000 at 4 bytes is 3.6 GB: refused before any of it is allocated.
        {"huge.png", PngHeaderOnly(30000, 30000), "30000x30000"},
        // Within the limit, but the data behind the header is not a picture.
        {"no-pixels.png", PngHeaderOnly(8, 8), "8x8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        WriteBytes(path, c.bytes);
        engine->Texture_Set_Current(1);
        EXPECT_EQ(engine->Texture_Load(path, -1), -1);
        EXPECT_EQ(engine->Texture_Count(), 2);
        EXPECT_EQ(engine->Texture_Get_Name(1), dir / "b.png");
        EXPECT_EQ(engine->Texture_Get_Current(), -1);
        const std::vector<LogRecord> records = Records();
        ASSERT_GE(records.size(), 2u);
        const LogRecord& decode = records[records.size() - 2];
        const LogRecord& load = records.back();
        EXPECT_EQ(decode.level, 1);
        EXPECT_EQ(decode.text, std::string("CKestruneWindow::Texture_Load() :: failed ([2][") +
                                   c.size + "][" + path + "])");
        EXPECT_EQ(load.level, 1);
        EXPECT_EQ(
            load.text,
            "CKestruneWindow::Texture_Load() :: failed (could not load texture [2][" + path + "])");
    }
    // The table still works after the failures.
    EXPECT_EQ(engine->Texture_Load(Png("c.png", kBlue), -1), 2);
}

// A picture GL cannot hold is a failed load, not an empty texture reported as loaded.
TEST_F(TextureTableTest, PictureWiderThanGLAllowsFails) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    ASSERT_GT(maxSize, 0);
    const std::string path = dir / "wide.png";
    ASSERT_TRUE(SaveImage(TwoTone(maxSize + 1, 1, kRed, kRed), path, "png"));
    EXPECT_EQ(engine->Texture_Load(path, -1), -1);
    EXPECT_EQ(engine->Texture_Count(), 0);
    const std::vector<std::string> texts = Texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "CKestruneWindow::Texture_Load() :: failed ([0][" +
                                           std::to_string(maxSize + 1) + "x1][" + path + "])");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureTableTest, ExplicitIndexes) {
    const std::string a = Png("a.png", kRed), b = Png("b.png", kGreen);
    const std::string junk = dir / "junk.png";
    WriteBytes(junk, {'x'});
    ASSERT_EQ(engine->Texture_Load(a, -1), 0);

    // Beyond the end, or below -1: refused with the index record.
    for (int index : {2, 7, -2}) {
        EXPECT_EQ(engine->Texture_Load(b, index), -1);
        EXPECT_EQ(Texts().back(),
                  "CKestruneWindow::Texture_Load() :: failed (could not load texture into index [" +
                      std::to_string(index) + " of 1 total])");
        EXPECT_EQ(engine->Texture_Count(), 1);
    }
    // At the end: appended.
    EXPECT_EQ(engine->Texture_Load(b, 1), 1);
    EXPECT_EQ(Texts().back(), "CKestruneWindow::Texture_Load() :: [1][4x4][" + b + "]");
    // Below the end: the slot takes the new picture and name.
    const unsigned old = engine->Texture_Get_Data(0);
    EXPECT_EQ(engine->Texture_Load(b, 0), 0);
    EXPECT_EQ(engine->Texture_Get_Name(0), b);
    EXPECT_NE(engine->Texture_Get_Data(0), 0u);
    EXPECT_FALSE(glIsTexture(old));  // the replaced picture does not linger in GL
    // A failed replacement keeps what the slot held.
    const unsigned kept = engine->Texture_Get_Data(1);
    EXPECT_EQ(engine->Texture_Load(junk, 1), -1);
    EXPECT_EQ(engine->Texture_Count(), 2);
    EXPECT_EQ(engine->Texture_Get_Name(1), b);
    EXPECT_EQ(engine->Texture_Get_Data(1), kept);
    EXPECT_EQ(
        Texts().back(),
        "CKestruneWindow::Texture_Load() :: failed (could not load texture [1][" + junk + "])");
}

TEST_F(TextureTableTest, RemovalClosesTheGapAndDeletesTheTexture) {
    const std::string a = Png("a.png", kRed), b = Png("b.png", kGreen), c = Png("c.png", kBlue);
    ASSERT_EQ(engine->Texture_Load(a, -1), 0);
    ASSERT_EQ(engine->Texture_Load(b, -1), 1);
    ASSERT_EQ(engine->Texture_Load(c, -1), 2);
    const unsigned objA = engine->Texture_Get_Data(0), objB = engine->Texture_Get_Data(1),
                   objC = engine->Texture_Get_Data(2);
    engine->Texture_Set_Current(2);

    engine->Texture_Remove(0);
    EXPECT_EQ(engine->Texture_Count(), 2);
    EXPECT_EQ(engine->Texture_Get_Name(0), b);
    EXPECT_EQ(engine->Texture_Get_Name(1), c);
    EXPECT_EQ(engine->Texture_Get_Data(0), objB);
    EXPECT_EQ(engine->Texture_Get_Data(1), objC);
    EXPECT_FALSE(glIsTexture(objA));
    EXPECT_EQ(engine->Texture_Get_Current(), 2);  // left as it was
    const LogRecord removed = Records().back();
    EXPECT_EQ(removed.level, 0);
    EXPECT_TRUE(removed.stamped);
    EXPECT_EQ(removed.text, "CKestruneWindow::Texture_Remove() :: [" + a + "]");

    // Out of range: nothing happens.
    const size_t before = Records().size();
    engine->Texture_Remove(2);
    engine->Texture_Remove(-1);
    EXPECT_EQ(engine->Texture_Count(), 2);
    EXPECT_EQ(Records().size(), before);

    engine->Texture_Remove_All();
    EXPECT_EQ(engine->Texture_Count(), 0);
    const std::vector<std::string> texts = Texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "CKestruneWindow::Texture_Remove() :: [" + b + "]");
    EXPECT_EQ(texts.back(), "CKestruneWindow::Texture_Remove() :: [" + c + "]");
    EXPECT_FALSE(glIsTexture(objB));
    EXPECT_FALSE(glIsTexture(objC));
}

// A texture missing when a model opens keeps its slot: the name stays, nothing is bound for it
// (its triangles draw untextured), and loading the same file once it is there fills that slot.
TEST_F(TextureTableTest, MissingTexturesKeepTheirSlotUntilLoaded) {
    const std::string a = Png("a.png", kRed);
    const std::string later = dir / "later.png";
    ASSERT_EQ(engine->Texture_Load(a, -1), 0);
    EXPECT_EQ(engine->Texture_Load(later, -1), -1);
    ASSERT_EQ(engine->Texture_Keep_Missing(later), 1);
    EXPECT_EQ(engine->Texture_Keep_Missing(later), 1);  // found again by its name
    EXPECT_EQ(engine->Texture_Keep_Missing(a), 0);      // a loaded name is not kept twice
    EXPECT_EQ(engine->Texture_Count(), 2);
    EXPECT_EQ(engine->Texture_Get_Name(1), later);
    EXPECT_TRUE(engine->Texture_Is_Missing(1));
    EXPECT_FALSE(engine->Texture_Is_Missing(0));
    EXPECT_EQ(engine->Texture_Get_Data(1), 0u);

    // Drawn with the slot it shows the quad's own colour, as an untextured quad.
    DrawFull(0);
    ExpectNear(gl.PixelRGB(20, 20), kRed, 0, "loaded slot");
    engine->Draw_Quad(1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 1);
    glFinish();
    ExpectNear(gl.PixelRGB(20, 20), kBlue, 0, "missing slot");

    // Still missing: the slot stays as it is. Once the file is there, the same slot fills.
    EXPECT_EQ(engine->Texture_Load(later, -1), -1);
    EXPECT_TRUE(engine->Texture_Is_Missing(1));
    ASSERT_TRUE(SaveImage(TwoTone(4, 4, kGreen, kGreen), later, "png"));
    EXPECT_EQ(engine->Texture_Load(later, -1), 1);
    EXPECT_EQ(engine->Texture_Count(), 2);
    EXPECT_FALSE(engine->Texture_Is_Missing(1));
    EXPECT_NE(engine->Texture_Get_Data(1), 0u);
    DrawFull(1);
    ExpectNear(gl.PixelRGB(20, 20), kGreen, 0, "filled slot");

    // Removal keeps the look-up by name in step with the slots.
    engine->Texture_Remove(0);
    EXPECT_EQ(engine->Texture_Load(later, -1), 0);
    EXPECT_EQ(engine->Texture_Keep_Missing(dir / "x.png"), 1);
    EXPECT_EQ(engine->Texture_Load(a, -1), 2);
}

// A name with a line end can never reach the table: a model file could not list it.
TEST_F(TextureTableTest, NamesWithLineEndsAreRefused) {
    for (const std::string name : {"line\nfeed.png", "carriage\rreturn.png"}) {
        const std::string path = Png(name, kRed);
        EXPECT_EQ(engine->Texture_Load(path, -1), -1);
        EXPECT_EQ(engine->Texture_Keep_Missing(path), -1);
        EXPECT_EQ(Records().back().level, 1);
    }
    EXPECT_EQ(engine->Texture_Count(), 0);
}

TEST_F(TextureTableTest, LookUpsOutOfRangeGiveNothingAfterTheirRecord) {
    ASSERT_EQ(engine->Texture_Load(Png("a.png", kRed), -1), 0);
    ASSERT_EQ(engine->Texture_Load(Png("b.png", kGreen), -1), 1);
    for (int index : {-1, 2, 99}) {
        EXPECT_EQ(engine->Texture_Get_Data(index), 0u);
        LogRecord r = Records().back();
        EXPECT_EQ(r.level, 1);
        EXPECT_TRUE(r.stamped);
        EXPECT_EQ(r.text, "CKestruneWindow::Texture_Get_Data() :: failed (tried to access " +
                              std::to_string(index) + " of 2)");
        EXPECT_EQ(engine->Texture_Get_Name(index), "");
        r = Records().back();
        EXPECT_EQ(r.level, 1);
        EXPECT_EQ(r.text, "CKestruneWindow::Texture_Get_Name() :: failed (tried to access " +
                              std::to_string(index) + " of 2)");
    }
}

TEST_F(TextureTableTest, CurrentTextureCache) {
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(engine->Texture_Load(Png("t" + std::to_string(i) + ".png", kRed), -1), i);
    EXPECT_EQ(engine->Texture_Get_Current(), -1);
    struct Step {
        int set;
        int expected;
    };
    const Step steps[] = {{4, 4}, {5, 4}, {-1, 4}, {0, 0}, {-7, 0}, {100, 0}};
    for (const Step& s : steps) {
        engine->Texture_Set_Current(s.set);
        EXPECT_EQ(engine->Texture_Get_Current(), s.expected) << "after setting " << s.set;
    }
    // Every load that gets past the file test resets the cache: new, reused and failed alike.
    const std::string junk = dir / "junk.png";
    WriteBytes(junk, {'x'});
    for (const std::string& path : {dir / "t0.png", Png("t5.png", kBlue), junk}) {
        engine->Texture_Set_Current(3);
        engine->Texture_Load(path, -1);
        EXPECT_EQ(engine->Texture_Get_Current(), -1) << path;
    }
}

TEST_F(TextureTableTest, DrawQuadBindsThroughTheCache) {
    ASSERT_EQ(engine->Texture_Load(Png("red.png", kRed), -1), 0);
    ASSERT_EQ(engine->Texture_Load(Png("green.png", kGreen), -1), 1);
    const unsigned red = engine->Texture_Get_Data(0);

    DrawFull(1);
    EXPECT_EQ(engine->Texture_Get_Current(), 1);
    ExpectNear(gl.PixelRGB(10, 10), kGreen, 0, "slot 1");
    // The cache says slot 1 is bound, so another bind behind its back is not undone.
    glBindTexture(GL_TEXTURE_2D, red);
    DrawFull(1);
    ExpectNear(gl.PixelRGB(10, 10), kRed, 0, "no rebind while the slot is current");
    DrawFull(0);
    ExpectNear(gl.PixelRGB(10, 10), kRed, 0, "slot 0");
    EXPECT_EQ(engine->Texture_Get_Current(), 0);

    // An out-of-range slot is recorded, binds no texture and becomes current as it is.
    DrawFull(7);
    EXPECT_EQ(engine->Texture_Get_Current(), 7);
    EXPECT_EQ(Texts().back(),
              "CKestruneWindow::Texture_Get_Data() :: failed (tried to access 7 of 2)");
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);

    GLboolean blend = GL_TRUE, texturing = GL_FALSE;
    glGetBooleanv(GL_BLEND, &blend);
    glGetBooleanv(GL_TEXTURE_2D, &texturing);
    EXPECT_FALSE(blend);
    EXPECT_TRUE(texturing);
}

// Untextured quads take the colour with alpha 1 - transparency and leave texturing on afterwards.
TEST_F(TextureTableTest, DrawQuadWithoutTexture) {
    ASSERT_EQ(engine->Texture_Load(Png("green.png", kGreen), -1), 0);
    DrawFull(0);
    struct Case {
        float transparency;
        int red;
    };
    for (const Case& c : {Case{0.0f, 255}, Case{0.5f, 128}, Case{1.0f, 0}}) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        engine->Draw_Quad(-1, 1, 0, 0, c.transparency, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1,
                          0, 1, 1, 0, 1);
        HeadlessGL::RGB p = gl.PixelRGB(20, 40);
        EXPECT_NEAR(p.r, c.red, 1) << c.transparency;
        EXPECT_EQ(p.g, 0) << "texture must be off for an untextured quad";
        EXPECT_EQ(engine->Texture_Get_Current(), 0);
        GLboolean texturing = GL_FALSE, blend = GL_TRUE;
        glGetBooleanv(GL_TEXTURE_2D, &texturing);
        glGetBooleanv(GL_BLEND, &blend);
        EXPECT_TRUE(texturing);
        EXPECT_FALSE(blend);
    }
}

// An archive entry is decoded from memory and wins over a loose file of the same name; nothing is
// written to or deleted from the disk.
TEST_F(TextureTableTest, ArchiveEntryLoadsFromMemory) {
    const std::string redPng = Png("red-source.png", kRed);
    const std::vector<uint8_t> red = ReadBytes(redPng);
    const std::vector<uint8_t> greenTga = TgaBytes(TwoTone(2, 2, kGreen, kGreen));

    fs::create_directories(dir.path() / "work" / "data");
    fs::create_directories(dir.path() / "work" / "pics");
    WriteBytes(
        dir / "work/data/textures.pak",
        PakBytes({{"pics/only.png", red}, {"pics/both.png", red}, {"pics/upper.TGA", greenTga}}));
    const std::vector<uint8_t> loose = ReadBytes(Png("work/pics/both.png", kBlue));
    Png("work/pics/loose.png", kBlue);
    ChangeDir inWork(dir.path() / "work");

    struct Case {
        const char* name;
        QColor colour;
    };
    const Case cases[] = {{"pics/only.png", kRed},
                          {"pics/both.png", kRed},
                          {"pics/loose.png", kBlue},
                          {"pics/upper.TGA", kGreen}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int slot = engine->Texture_Load(c.name, -1);
        ASSERT_NE(slot, -1);
        EXPECT_EQ(engine->Texture_Get_Name(slot), c.name);
        DrawFull(slot);
        ExpectNear(gl.PixelRGB(32, 32), c.colour, 0, c.name);
    }
    EXPECT_FALSE(fs::exists("pics/only.png"));
    EXPECT_FALSE(fs::exists("pics/upper.TGA"));
    EXPECT_EQ(ReadBytes("pics/both.png"), loose);
    // Names in the archive are matched exactly.
    EXPECT_EQ(engine->Texture_Load("pics/ONLY.png", -1), -1);
    EXPECT_EQ(engine->Texture_Load("./pics/only.png", -1), -1);
}

// An image that came inside a model file loads from its bytes alone, draws like any texture and
// stays with its slot; bytes that decode to nothing leave the table as it was.
TEST_F(TextureTableTest, EmbeddedImagesLoadFromTheirBytesAndStayWithTheSlot) {
    const std::vector<uint8_t> red = ReadBytes(Png("red.png", kRed));
    const auto image = std::make_shared<const EmbeddedImage>(
        EmbeddedImage{"red", std::string(red.begin(), red.end())});
    fs::remove(dir / "red.png");
    const std::string name = dir / "model.glb#red";
    const int slot = engine->Texture_Load_Embedded(name, image);
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(engine->Texture_Get_Name(slot), name);
    EXPECT_EQ(engine->Texture_Get_Embedded(slot), image);
    EXPECT_FALSE(engine->Texture_Is_Missing(slot));
    DrawFull(slot);
    ExpectNear(gl.PixelRGB(32, 32), kRed, 0, "embedded");
    // Found again by name; a texture file loaded into the slot replaces the image.
    EXPECT_EQ(engine->Texture_Load_Embedded(name, image), slot);
    EXPECT_EQ(engine->Texture_Load(Png("blue.png", kBlue), slot), slot);
    EXPECT_EQ(engine->Texture_Get_Embedded(slot), nullptr);

    const auto broken =
        std::make_shared<const EmbeddedImage>(EmbeddedImage{"broken", "not a picture"});
    EXPECT_EQ(engine->Texture_Load_Embedded(dir / "model.glb#broken", broken), -1);
    EXPECT_EQ(engine->Texture_Count(), 1);
}

// Teardown removes what is left in slot order, then writes its own record, then closes the log.
TEST(KestruneWindowTest, DestructionRecordsInOrder) {
    TempDir dir;
    const std::string log = dir / "engine.rtf";
    const std::string a = dir / "a.png", b = dir / "b.png";
    ASSERT_TRUE(SaveImage(TwoTone(2, 2, kRed, kRed), a, "png"));
    ASSERT_TRUE(SaveImage(TwoTone(2, 2, kRed, kRed), b, "png"));
    {
        HeadlessGL gl(8, 8);
        ASSERT_TRUE(gl.ok());
        CKestruneWindow engine(log.c_str());
        ASSERT_EQ(engine.Texture_Load(a, -1), 0);
        ASSERT_EQ(engine.Texture_Load(b, -1), 1);
    }
    std::vector<LogRecord> records = ReadLog(log);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[2].text, "CKestruneWindow::Texture_Remove() :: [" + a + "]");
    EXPECT_EQ(records[3].text, "CKestruneWindow::Texture_Remove() :: [" + b + "]");
    EXPECT_EQ(records[4].text, "CKestruneWindow::GL_Cleanup()");
    EXPECT_EQ(records[4].level, 0);
    EXPECT_TRUE(records[4].stamped);

    // Without textures only the teardown record is written.
    { CKestruneWindow engine(log.c_str()); }
    records = ReadLog(log);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "CKestruneWindow::GL_Cleanup()");

    // Without a log path there is no stream, and nothing is written anywhere.
    CKestruneWindow silent;
    EXPECT_EQ(silent.Log_Stream(), nullptr);
}

// At process exit the window's context is gone before the engine; teardown must still finish.
TEST(KestruneWindowTest, DestructionAfterTheContextIsGone) {
    TempDir dir;
    const std::string log = dir / "engine.rtf";
    const std::string a = dir / "a.png";
    ASSERT_TRUE(SaveImage(TwoTone(2, 2, kRed, kRed), a, "png"));
    auto engine = std::make_unique<CKestruneWindow>(log.c_str());
    {
        HeadlessGL gl(8, 8);
        ASSERT_TRUE(gl.ok());
        ASSERT_EQ(engine->Texture_Load(a, -1), 0);
    }
    engine.reset();
    const std::vector<LogRecord> records = ReadLog(log);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].text, "CKestruneWindow::Texture_Remove() :: [" + a + "]");
    EXPECT_EQ(records[2].text, "CKestruneWindow::GL_Cleanup()");
}

TEST(KestruneWindowTest, GLInitSetsTheDrawingState) {
    HeadlessGL gl(8, 8);
    ASSERT_TRUE(gl.ok());
    glEnable(GL_BLEND);
    glClearColor(0.2f, 0.4f, 0.6f, 0.0f);
    glClearDepth(0.5);
    CKestruneWindow engine;
    engine.GL_Init();
    GLboolean depth = GL_FALSE, texturing = GL_FALSE, blend = GL_FALSE;
    glGetBooleanv(GL_DEPTH_TEST, &depth);
    glGetBooleanv(GL_TEXTURE_2D, &texturing);
    glGetBooleanv(GL_BLEND, &blend);
    EXPECT_TRUE(depth);
    EXPECT_TRUE(texturing);
    EXPECT_TRUE(blend) << "blending is not GL_Init's business";
    GLint shade = 0, func = 0, hint = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &hint);
    EXPECT_EQ(shade, GL_SMOOTH);
    EXPECT_EQ(func, GL_LEQUAL);
    EXPECT_EQ(hint, GL_NICEST);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    EXPECT_EQ(gl.Pixel(3, 3), 0x000000ffu);
    float d = 0.0f;
    glReadPixels(3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    EXPECT_EQ(d, 1.0f);
}

}  // namespace
