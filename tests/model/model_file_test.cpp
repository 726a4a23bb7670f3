/*
 * Tests saving and loading of CKestruneModel's text format through FakeServices, which holds the
 * texture table and the log and records each texture load. Saves are compared byte for byte with
 * hand-written text or printf output. Loads are checked for every format generation, number syntax
 * and texture slot mapping. Malformed files must leave the model and table unchanged, log a
 * failure and name the faulty line. Saving must keep the target's mode and owner when replacing
 * it, refuse targets that are not regular files, and follow the user's rights, file-size limits
 * and leftovers of killed saves. Loads look in the data/models.pak archive before the loose file,
 * and long loads report progress and can be cancelled.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "model/log.h"
#include "model/model.h"
#include "model/pak_archive.h"
#include "model_test_support.h"

namespace {

// Folder of fixture files supplied by the build; file names are appended after a slash.
const std::string kData = VX_TEST_DATA;

// The one textured triangle of the format's own illustration, plus a second triangle that uses
// negative numbers, a group, no texture and coordinates that need rounding.
CKestruneModel SmallModel() {
    CKestruneModel m;
    m.Point_Add(Vec3(0, 0, 0), false);
    m.Point_Add(Vec3(1, 0, 0), false);
    m.Point_Add(Vec3(0, 1, 0), false);
    // -0.0f keeps its sign through a save and is written as -0.000000.
    m.Point_Add(Vec3(-2.5f, 123.456f, -0.0f), false);
    m.Triangle_Add(0, 1, 2);
    // Triangle 0 keeps Triangle_Add's uvs, written as (0,1) (1,1) (1,0), and group 0.
    m.triangles[0].texture = 0;
    m.Triangle_Add(3, 2, 1);
    MeshTriangle& t = m.triangles[1];
    t.group = 7;
    t.uv[0] = Vec3(0.0078125f, 1e10f, 0);  // 0.0078125 is a tie at the sixth decimal
    t.uv[1] = Vec3(-1.0f / 3.0f, 0.5f, 0);
    // At six decimals 4e-7 prints as 0.000000 and -6e-7 as -0.000001.
    t.uv[2] = Vec3(0.0000004f, -0.0000006f, 0);
    return m;
}

// The 0.5 layout as SmallModel saves it. It holds the version, then counts of textures, points and
// triangles, then one name per line. Each point is index, tab, x y z; each triangle is index, tab,
// texture, group, three point indices and three uv pairs. Blank lines part the sections. Numbers
// use %f: 123.456f prints as 123.456001, -1/3 as -0.333333, and the tie 0.0078125 as 0.007812.
const char* const kSmallModelText =
    "0.5\n\n"
    "1 4 2\n\n"
    "wall.bmp\n\n"
    "0\t0.000000 0.000000 0.000000\n"
    "1\t1.000000 0.000000 0.000000\n"
    "2\t0.000000 1.000000 0.000000\n"
    "3\t-2.500000 123.456001 -0.000000\n\n"
    "0\t0 0 0 1 2 0.000000 1.000000 1.000000 1.000000 0.000000 0.000000\n"
    "1\t-1 7 3 2 1 0.007812 10000000000.000000 -0.333333 0.500000 0.000000 -0.000001\n";

// The saver writes each name the texture table holds, here the single name, and triangle 1's
// missing texture as -1.
TEST(ModelFileTest, SaveWritesTheNewestFormatExactly) {
    TempDir dir;
    FakeServices services;
    services.names = {"wall.bmp"};
    const std::string path = dir.File("small.dat");
    ASSERT_TRUE(SmallModel().File_Save(path, services));
    EXPECT_EQ(ReadAll(path), kSmallModelText);
}

// Any finite float must print exactly as %f prints it, so a save can be predicted from printf
// alone. The floats come from random bit patterns and from random values in -1000..1000.
TEST(ModelFileTest, SavedNumbersMatchPrintfInTheCLocale) {
    std::mt19937 random(11);
    CKestruneModel m;
    // Hand-picked values: 3.4028235e38 is FLT_MAX and prints 39 integer digits, which is why the
    // line buffer below is large. 16777217 rounds to 16777216 as a float, and 1e-45 is subnormal
    // and prints as 0.000000.
    std::vector<Vec3> values = {{0.0078125f, 0.5f, 2.5e-7f},
                                {1e30f, -1e30f, 3.4028235e38f},
                                {1e-45f, -1e-45f, 16777217.0f},
                                {0.1f, 0.2f, 0.3f},
                                {-0.0f, 999999.5f, 0.0000005f}};
    for (int i = 0; i < 1000; ++i) {
        uint32_t bits[3];
        // memcpy reinterprets the random bits as floats without breaking aliasing rules. A NaN
        // pattern skips that round, the paired near value included.
        for (uint32_t& b : bits) b = random();
        Vec3 v;
        std::memcpy(&v.x, &bits[0], 4);
        std::memcpy(&v.y, &bits[1], 4);
        std::memcpy(&v.z, &bits[2], 4);
        if (std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z)) continue;
        values.push_back(v);
        std::uniform_real_distribution<float> near(-1000, 1000);
        values.push_back(Vec3(near(random), near(random), near(random)));
    }
    for (const Vec3& v : values) m.Point_Add(v, false);

    TempDir dir;
    FakeServices services;
    const std::string path = dir.File("numbers.dat");
    ASSERT_TRUE(m.File_Save(path, services));
    // With no textures the names section is empty, so three line ends follow the counts line.
    // After the points comes one line end and no triangle lines.
    std::string expected = "0.5\n\n0 " + std::to_string(values.size()) + " 0\n\n\n";
    char line[512];
    for (size_t i = 0; i < values.size(); ++i) {
        std::snprintf(line, sizeof line, "%zu\t%f %f %f\n", i, values[i].x, values[i].y,
                      values[i].z);
        expected += line;
    }
    expected += "\n";
    EXPECT_EQ(ReadAll(path), expected);
}

// Saving an empty model writes the version, 0 0 0 and empty sections. Loading it must also clear
// the point added beforehand: a load replaces the model's contents rather than adding to them.
TEST(ModelFileTest, EmptyModelRoundTrip) {
    TempDir dir;
    FakeServices services;
    const std::string path = dir.File("empty.dat");
    ASSERT_TRUE(CKestruneModel().File_Save(path, services));
    EXPECT_EQ(ReadAll(path), "0.5\n\n0 0 0\n\n\n\n");
    CKestruneModel loaded;
    loaded.Point_Add(Vec3(1, 1, 1), false);
    ASSERT_TRUE(loaded.File_Load(path, services));
    EXPECT_EQ(loaded.Point_Get_Count(), 0);
    EXPECT_EQ(loaded.Triangle_Get_Count(), 0);
}

TEST(ModelFileTest, RandomModelRoundTrip) {
    std::mt19937 random(3);
    // Worked: 1/64 = 0.015625 and -64000/64 = -1000 need at most six decimals, so %f loses nothing
    // and the round trip can be exact.
    std::uniform_int_distribution<int> sixtyFourths(-64000, 64000);  // exact in six decimals
    auto value = [&] { return static_cast<float>(sixtyFourths(random)) / 64.0f; };
    CKestruneModel m;
    for (int i = 0; i < 300; ++i) m.Point_Add(Vec3(value(), value(), value()), false);
    std::uniform_int_distribution<int> point(0, 299);
    for (int j = 0; j < 500; ++j) {
        // Corners are drawn independently, so a triangle may repeat a point; the loader must still
        // keep it as written.
        m.Triangle_Add(point(random), point(random), point(random));
        MeshTriangle& t = m.triangles.back();
        // Textures run -1..2, covering "no texture", and groups run -2..7, covering negative
        // groups.
        t.texture = static_cast<int>(random() % 4) - 1;
        t.group = static_cast<int>(random() % 10) - 2;
        for (Vec3& uv : t.uv) uv = Vec3(value(), value(), 0);
    }

    TempDir dir;
    FakeServices saving;
    saving.names = {"a.png", "b.png", "c.png"};
    const std::string path = dir.File("random.dat");
    ASSERT_TRUE(m.File_Save(path, saving));

    FakeServices loading;
    loading.names = {"c.png", "other.png"};  // already held textures keep their slots
    CKestruneModel loaded;
    ASSERT_TRUE(loaded.File_Load(path, loading));
    // Every name in the file is handed to the service in file order, held or not.
    EXPECT_EQ(loading.loads, (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    // Worked: c.png is already in slot 0, while a.png and b.png are new and take slots 2 and 3
    // after the two held names. So saved textures 0, 1 and 2 load as 2, 3 and 0.
    const int slotOf[3] = {2, 3, 0};
    ASSERT_EQ(loaded.Point_Get_Count(), 300);
    ASSERT_EQ(loaded.Triangle_Get_Count(), 500);
    for (int i = 0; i < 300; ++i) {
        EXPECT_TRUE(loaded.points[i].position.Equals(m.points[i].position)) << i;
        // Loaded points take colour (1,1,1).
        EXPECT_TRUE(loaded.points[i].color.Equals(Vec3(1, 1, 1)));
    }
    for (int j = 0; j < 500; ++j) {
        MeshTriangle expected = m.triangles[j];
        if (expected.texture >= 0) expected.texture = slotOf[expected.texture];
        EXPECT_TRUE(loaded.triangles[j].Equals(expected)) << j;
    }
    // Loading leaves centres and normals computed.
    CKestruneModel reference;
    // A copy recomputed from scratch is the reference; the loaded centres and normals must equal
    // it exactly.
    reference.Copy_From(loaded);
    reference.Update_Centers();
    reference.Update_Normals();
    for (int j = 0; j < 500; ++j) {
        EXPECT_TRUE(loaded.triangles[j].center.Equals(reference.triangles[j].center));
        EXPECT_TRUE(loaded.triangles[j].normal.Equals(reference.triangles[j].normal));
    }
}

// The single triangle a generation case must load, with uvs given as three u, v pairs.
struct Expected {
    int texture, group, p0, p1, p2;
    float u0, v0, u1, v1, u2, v2;
};

// loads lists the names the service must be asked for, in order.
struct GenerationCase {
    const char* what;
    const char* text;
    std::vector<std::string> loads;
    Expected triangle;
};

// The layout grew field by field. Triangles in 0.2 hold only point indices; 0.3 adds uvs; 0.4 adds
// texture names and a texture per triangle. 0.45 still lacks a group and 0.5 has one after the
// texture. Versions above 0.5 read as 0.5, and the reader splits on whitespace, not lines.
TEST(ModelFileTest, EveryFormatGenerationLoads) {
    // Fields a generation lacks take defaults: texture -1, group 0 and uvs (0,1) (1,1) (1,0); the
    // boundaries are exact, 0.3 and 0.4 included.
    const GenerationCase cases[] = {
        {"0.2: indices only",
         "0.2\n3 1\n0 0 0 0\n1 1 0 0\n2 0 1 0\n0 2 1 0\n",
         {},
         {-1, 0, 2, 1, 0, 0, 1, 1, 1, 0, 0}},
        {"0.3 exactly: uv",
         "0.3\n3 1\n0 0 0 0\n1 1 0 0\n2 0 1 0\n0 0 1 2 .1 .2 .3 .4 .5 .6\n",
         {},
         {-1, 0, 0, 1, 2, .1f, .2f, .3f, .4f, .5f, .6f}},
        {"0.35: uv",
         "0.35\n3 1\n0 0 0 0\n1 1 0 0\n2 0 1 0\n0 0 1 2 .1 .2 .3 .4 .5 .6\n",
         {},
         {-1, 0, 0, 1, 2, .1f, .2f, .3f, .4f, .5f, .6f}},
        {"0.39: still no textures",
         "0.39\n3 1\n0 0 0 0\n1 1 0 0\n2 0 1 0\n0 0 1 2 .1 .2 .3 .4 .5 .6\n",
         {},
         {-1, 0, 0, 1, 2, .1f, .2f, .3f, .4f, .5f, .6f}},
        {"0.4 exactly: textures",
         "0.4\n1 3 1\nt.bmp\n0 0 0 0\n1 1 0 0\n2 0 1 0\n0 0 0 1 2 .1 .2 .3 .4 .5 .6\n",
         {"t.bmp"},
         {0, 0, 0, 1, 2, .1f, .2f, .3f, .4f, .5f, .6f}},
        {"0.45: textures, no group",
         "0.45\n\n2 3 1\n\na.bmp\nb.bmp\n\n0 0 0 0\n1 1 0 0\n2 0 1 0\n\n0 1 2 1 0 .1 .2 .3 .4 .5 "
         ".6\n",
         {"a.bmp", "b.bmp"},
         {1, 0, 2, 1, 0, .1f, .2f, .3f, .4f, .5f, .6f}},
        {"0.5: group",
         "0.5\n\n1 3 1\n\nw.bmp\n\n0 0 0 0\n1 1 0 0\n2 0 1 0\n\n0 0 9 0 1 2 .1 .2 .3 .4 .5 .6\n",
         {"w.bmp"},
         {0, 9, 0, 1, 2, .1f, .2f, .3f, .4f, .5f, .6f}},
        {"0.7 reads like 0.5",
         "0.7\n\n1 3 1\n\nw.bmp\n\n0 0 0 0\n1 1 0 0\n2 0 1 0\n\n0 0 -4 2 0 1 1 2 3 4 5 6\n",
         {"w.bmp"},
         {0, -4, 2, 0, 1, 1, 2, 3, 4, 5, 6}},
        {"lines do not matter",
         "0.5 1 3 1\n\n\n\nw.bmp\n0 0 0 0 1 1 0 0 2 0 1 0 0 -1 1 0 1 2 1 2 3 4 5 6",
         {"w.bmp"},
         {-1, 1, 0, 1, 2, 1, 2, 3, 4, 5, 6}},
    };
    TempDir dir;
    for (const GenerationCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("generation.dat");
        WriteAll(path, c.text);
        FakeServices services;
        CKestruneModel m;
        ASSERT_TRUE(m.File_Load(path, services));
        EXPECT_EQ(services.loads, c.loads);
        ASSERT_EQ(m.Point_Get_Count(), 3);
        ASSERT_EQ(m.Triangle_Get_Count(), 1);
        EXPECT_TRUE(m.points[1].position.Equals(Vec3(1, 0, 0)));
        const MeshTriangle& t = m.triangles[0];
        const Expected& e = c.triangle;
        EXPECT_EQ(t.texture, e.texture);
        EXPECT_EQ(t.group, e.group);
        EXPECT_EQ(t.point_index[0], e.p0);
        EXPECT_EQ(t.point_index[1], e.p1);
        EXPECT_EQ(t.point_index[2], e.p2);
        EXPECT_TRUE(t.uv[0].Equals(Vec3(e.u0, e.v0, 0)));
        EXPECT_TRUE(t.uv[1].Equals(Vec3(e.u1, e.v1, 0)));
        EXPECT_TRUE(t.uv[2].Equals(Vec3(e.u2, e.v2, 0)));
        // No generation stores transparency or a pivot; both must come out zero.
        EXPECT_EQ(t.transparency, 0.0f);
        EXPECT_TRUE(m.pivot.Equals(Vec3()));
    }
}

// Integers accept a sign, 0x hex and leading-0 octal, and values out of range clamp to the 32-bit
// limits. Floats accept signs, exponents and hex forms. 1e-50 underflows to 0, 16777217 rounds to
// 16777216, -0 keeps its sign and 1e40 becomes infinity.
TEST(ModelFileTest, NumbersAreReadAsFormattedInputReadsThem) {
    struct Case {
        const char* group;  // an integer field
        int expected;
    };
    const Case ints[] = {{"17", 17},
                         {"+5", 5},
                         {"-12", -12},
                         {"0x1F", 31},
                         {"0X1f", 31},
                         {"-0x10", -16},
                         {"010", 8},
                         {"0", 0},
                         {"2147483647", INT32_MAX},
                         {"99999999999", INT32_MAX},
                         {"-99999999999", INT32_MIN}};
    struct FloatCase {
        const char* text;
        float expected;
    };
    const FloatCase floats[] = {{"1.5", 1.5f},          {"+.5", 0.5f},     {"-2", -2},
                                {"1e2", 100},           {"2.5E-1", 0.25f}, {"-0x1p-2", -0.25f},
                                {"0x10", 16},           {"1e-50", 0},      {"0.1", 0.1f},
                                {"16777217", 16777216}, {"-0", -0.0f}};
    TempDir dir;
    const std::string path = dir.File("numbers.dat");
    for (const Case& c : ints) {
        SCOPED_TRACE(c.group);
        // Version 0.5, no textures, one point at the origin and one triangle with texture -1. Then
        // comes the group under test, followed by nine zeros for the corners and uvs.
        WriteAll(path, std::string("0.5 0 1 1 0 0 0 0 0 -1 ") + c.group + " 0 0 0 0 0 0 0 0 0");
        FakeServices services;
        CKestruneModel m;
        ASSERT_TRUE(m.File_Load(path, services));
        EXPECT_EQ(m.triangles[0].group, c.expected);
    }
    for (const FloatCase& c : floats) {
        SCOPED_TRACE(c.text);
        // Version 0.2, one point and no triangles: index 0, the x under test, then y = 7 and z =
        // 8.
        WriteAll(path, std::string("0.2 1 0 0 ") + c.text + " 7 8");
        FakeServices services;
        CKestruneModel m;
        ASSERT_TRUE(m.File_Load(path, services));
        EXPECT_EQ(m.points[0].position.x, c.expected);
        // -0 and +0 compare equal, so only signbit tells them apart.
        EXPECT_EQ(std::signbit(m.points[0].position.x), std::signbit(c.expected));
        EXPECT_EQ(m.points[0].position.y, 7.0f);
    }
    WriteAll(path, "0.2 1 0 0 1e40 -1e40 8");
    FakeServices services;
    CKestruneModel m;
    ASSERT_TRUE(m.File_Load(path, services));
    EXPECT_EQ(m.points[0].position.x, INFINITY);
    EXPECT_EQ(m.points[0].position.y, -INFINITY);
}

// Every decimal must load as the float strtof gives. The random numbers have an optional sign, up
// to nine whole and ten fraction digits, and sometimes an exponent from -30 to 29.
TEST(ModelFileTest, DecimalNumbersRoundLikeStrtof) {
    std::mt19937 random(99);
    auto digits = [&](int n) {
        std::string d;
        for (int i = 0; i < n; ++i) d += static_cast<char>('0' + random() % 10);
        return d;
    };
    std::vector<std::string> numbers = {
        "16777217", "0.000000059604645", "1.00000005960464477539", "8388608.5",
        "0.1",      "9999999.99999999",  "3.4028235e38",           "5."};
    for (int i = 0; i < 4000; ++i) {
        std::string text = random() % 3 == 0 ? "-" : "";
        const int whole = static_cast<int>(random() % 10);
        const int fraction = static_cast<int>(random() % 11);
        text += digits(whole);
        // A number with no whole digits always gets at least one fraction digit, so no entry is
        // empty or a bare "." or "-".
        if (fraction > 0 || whole == 0) text += "." + digits(std::max(fraction, 1));
        if (random() % 8 == 0) text += "e" + std::to_string(static_cast<int>(random() % 60) - 30);
        numbers.push_back(text);
    }
    // Version 0.2 with one point per number and no triangles; each point line is index, tab, the
    // number, then 1 and 2.
    std::string file = "0.2 " + std::to_string(numbers.size()) + " 0\n";
    for (size_t i = 0; i < numbers.size(); ++i)
        file += std::to_string(i) + "\t" + numbers[i] + " 1 2\n";
    TempDir dir;
    const std::string path = dir.File("decimals.dat");
    WriteAll(path, file);
    FakeServices services;
    CKestruneModel m;
    ASSERT_TRUE(m.File_Load(path, services));
    ASSERT_EQ(m.points.size(), numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) {
        const float expected = std::strtof(numbers[i].c_str(), nullptr);
        // ASSERT stops at the first mismatch, so one wrong rounding does not flood the output with
        // thousands of failures.
        ASSERT_EQ(m.points[i].position.x, expected) << numbers[i];
        ASSERT_EQ(m.points[i].position.z, 2.0f) << numbers[i];
    }
}

// A number is read whole, however long, wherever the reader's window happens to cut it: a
// 604-character number whose exponent falls on either side of the 1 MiB edge reads the same.
TEST(ModelFileTest, LongNumbersReadWholeAcrossTheReadWindow) {
    const std::string number = "1." + std::string(600, '0') + "e+10";  // 1e10; 604 characters + 1
    const std::string head = "0.2 2 0\n0\t0 0 0\n";
    constexpr size_t kWindow = size_t{1} << 20;
    TempDir dir;
    const std::string path = dir.File("long.dat");
    for (long shift = -4; shift <= 4; ++shift) {
        // Puts the exponent's 'e' at the window edge, give or take a few bytes.
        const size_t e = kWindow + static_cast<size_t>(shift);
        // The 'e' is at index 602 of the number (2 for "1." plus 600 zeros), so starting the
        // number 602 bytes earlier puts the 'e' on file byte e.
        const size_t numberStart = e - (number.size() - 4);
        // The spaces fill the gap after the header, leaving two bytes for the "1\t" that opens
        // point 1's line.
        const std::string padding(numberStart - head.size() - 2, ' ');
        WriteAll(path, head + padding + "1\t" + number + " 5 6\n");
        SCOPED_TRACE(shift);
        FakeServices services;
        CKestruneModel m;
        ASSERT_TRUE(m.File_Load(path, services));
        ASSERT_EQ(m.Point_Get_Count(), 2);
        EXPECT_EQ(m.points[1].position.x, 1e10f);
        EXPECT_EQ(m.points[1].position.z, 6.0f);
    }
}

// Names are whole lines, spaces included. Blank lines before a name are skipped and a trailing
// carriage return is dropped. A triangle's texture becomes the slot the service gives its name. It
// is -1 when the name fails to load or the number lies outside the list, such as 1 with one name,
// or -7.
TEST(ModelFileTest, TextureNames) {
    TempDir dir;
    const std::string longName = std::string(300, 'x') + ".png";
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> table;    // already loaded
        std::vector<std::string> missing;  // cannot be loaded
        std::vector<std::string> loads;
        std::vector<int> textures;  // of triangles 0 and 1
    };
    // Three points and two triangles with textures 1 and 0; the cases differ in their name
    // sections.
    const std::string points = "0 0 0 0\n1 1 0 0\n2 0 1 0\n";
    const std::string tris = "0 1 0 0 1 2 0 0 0 0 0 0\n1 0 0 0 1 2 0 0 0 0 0 0\n";
    // Worked for the first case: with the table x, b.png, a.png, triangle 0's b.png is already
    // slot 1 and triangle 1's a.png is slot 2.
    const Case cases[] = {
        {"names already held keep their slots",
         "0.5\n2 3 2\na.png\nb.png\n" + points + tris,
         {"x", "b.png", "a.png"},
         {},
         {"a.png", "b.png"},
         {1, 2}},
        {"blank lines before a name are skipped",
         "0.5\n2 3 2\n\n\n\n\na.png\n\n\n\nb.png\n" + points + tris,
         {},
         {},
         {"a.png", "b.png"},
         {1, 0}},
        {"a texture that cannot load gives -1",
         "0.5\n2 3 2\na.png\nb.png\n" + points + tris,
         {},
         {"b.png"},
         {"a.png", "b.png"},
         {-1, 0}},
        {"names longer than any line buffer",
         "0.5\n1 3 2\n" + longName + "\n" + points +
             "0 0 0 0 1 2 0 0 0 0 0 0\n1 -7 0 0 1 2 0 0 0 0 0 0\n",
         {},
         {},
         {longName},
         {0, -1}},
        {"a texture number past the list gives -1",
         "0.5\n1 3 2\na.png\n" + points + tris,
         {},
         {},
         {"a.png"},
         {-1, 0}},
        {"windows line ends",
         "0.5\r\n\r\n2 3 2\r\n\r\na b.png\r\n\r\nc.png\r\n" + points + tris,
         {},
         {},
         {"a b.png", "c.png"},
         {1, 0}},
        {"more than five",
         "0.5\n7 3 2\n1\n2\n3\n4\n5\n6\n7\n" + points +
             "0 6 0 0 1 2 0 0 0 0 0 0\n1 5 0 0 1 2 0 0 0 0 0 0\n",
         {},
         {},
         {"1", "2", "3", "4", "5", "6", "7"},
         {6, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("textures.dat");
        WriteAll(path, c.text);
        FakeServices services;
        services.names = c.table;
        services.missing = c.missing;
        CKestruneModel m;
        ASSERT_TRUE(m.File_Load(path, services));
        EXPECT_EQ(services.loads, c.loads);
        ASSERT_EQ(m.Triangle_Get_Count(), 2);
        EXPECT_EQ(m.triangles[0].texture, c.textures[0]);
        EXPECT_EQ(m.triangles[1].texture, c.textures[1]);
        // Point 2 is read after the names, so its exact position shows the name section took just
        // its own lines.
        EXPECT_TRUE(m.points[2].position.Equals(Vec3(0, 1, 0)));
    }
}

// A name over 350 characters, path included, survives a save and a load intact. Loading with an
// empty table fills slots in file order, so texture 1 stays 1.
TEST(ModelFileTest, LongTextureNamesSurviveSaveAndLoad) {
    TempDir dir;
    const std::string name = dir.File(std::string(200, 'd')) + "/" + std::string(150, 't') + ".png";
    FakeServices services;
    services.names = {"short.png", name};
    CKestruneModel m = SmallModel();
    m.triangles[0].texture = 1;
    const std::string path = dir.File("long.dat");
    ASSERT_TRUE(m.File_Save(path, services));
    FakeServices loading;
    CKestruneModel loaded;
    ASSERT_TRUE(loaded.File_Load(path, loading));
    EXPECT_EQ(loading.names, services.names);
    EXPECT_EQ(loaded.triangles[0].texture, 1);
}

// The fixture's two names, one with a space, enter the table in file order; its first triangle
// uses slot 1 with group 4.
TEST(ModelFileTest, FixtureFiles) {
    FakeServices services;
    CKestruneModel crlf;
    ASSERT_TRUE(crlf.File_Load(kData + "/model_crlf.dat", services));
    EXPECT_EQ(services.names, (std::vector<std::string>{"wall.bmp", "floor tiles.png"}));
    ASSERT_EQ(crlf.Triangle_Get_Count(), 2);
    EXPECT_EQ(crlf.triangles[0].texture, 1);
    EXPECT_EQ(crlf.triangles[0].group, 4);
    EXPECT_TRUE(crlf.triangles[1].uv[2].Equals(Vec3(0, 0.125f, 0)));
}

// Loading must refuse these: false, one "failed" record, the model and the texture table as
// they were.
TEST(ModelFileTest, MalformedFilesAreRefused) {
    struct Case {
        const char* what;
        std::string text;
    };
    // A count larger than the rest of the file could hold is refused, whether it is declared
    // outright or follows from blank lines or zero bytes. So are numbers with trailing letters, a
    // decimal comma, an exponent without digits, 08 read as octal, and any field the counts
    // promise but the file lacks.
    const Case cases[] = {
        {"empty", ""},
        {"only blanks", "  \n\n\t "},
        {"no leading number", "model 0.5\n0 0 0\n"},
        {"binary garbage", std::string("\x7f"
                                       "ELF\x02\x01\x01\0\0\0\xff\xfe",
                                       12)},
        {"counts missing", "0.5\n"},
        {"counts unreadable", "0.5\n\nthree 3 1\n"},
        {"negative texture count", "0.5\n\n-1 0 0\n"},
        {"negative point count", "0.5\n\n0 -3 0\n"},
        {"negative triangle count", "0.2\n0 -1\n"},
        {"absurd point count", "0.5\n\n0 2000000000 0\n"},
        {"absurd triangle count", "0.2\n0 99999999\n" + std::string(200, ' ')},
        {"absurd texture count", "0.5 2147483647 0 0\na\nb\n"},
        {"more points than bytes", "0.2 40 0\n0 0 0 0\n1 1 1 1\n"},
        {"point index past the end", "0.2\n3 1\n0 0 0 0\n1 1 0 0\n2 0 1 0\n0 0 1 3\n"},
        {"negative point index", "0.2\n3 1\n0 0 0 0\n1 1 0 0\n2 0 1 0\n0 0 -1 2\n"},
        {"triangles without points", "0.2\n0 1\n0 0 0 0\n"},
        {"missing point fixture", ReadAll(kData + "/model_missing_point.dat")},
        // Every number the counts declare must be there and be a number as a whole.
        {"truncated fixture", ReadAll(kData + "/model_truncated.dat")},
        {"decimal comma", "0.2 1 0 0 0,25 1 2\n"},
        {"decimal comma as the last number", "0.2 1 0 0 1 2 0,25"},
        {"letters after a number", "0.2 1 0 0 1.5abc 1 2\n"},
        {"exponent without digits", "0.2 1 0 0 1e 1 2\n"},
        {"octal index with an 8", "0.2 1 0 08 1 2 3\n"},
        {"a count with a comma", "0.2 1,0 0 0 1 2 3\n"},
        {"texture number unreadable",
         "0.5 1 3 1\na.png\n0 0 0 0 1 1 0 0 2 0 1 0 0 x 0 0 1 2 0 0 0 0 0 0\n"},
        {"numbers run out in a point", "0.2 2 0\n0 0 0 0\n1 1 1\n"},
        {"numbers run out in a triangle",
         "0.5 0 3 1\n\n0 0 0 0 1 1 0 0 2 0 1 0 0 -1 0 0 1 2 0 0 0 0 0\n"},
        {"names run out", "0.5 3 0 0\n\na.png\n"},
        {"blank lines declaring triangles", "0.2 0 20\n" + std::string(600, '\n')},
        {"a sparse file declaring points", "0.2 100 0\n" + std::string(2000, '\0')},
    };
    TempDir dir;
    // One log serves every case; each case reads only what was written after its own start offset.
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("bad.dat");
        WriteAll(path, c.text);
        FakeServices services;
        services.log = log;
        services.names = {"kept.png"};
        CKestruneModel m = SmallModel();
        m.pivot = Vec3(1, 2, 3);
        const CKestruneModel before = m;
        // Flushing first makes ftell count everything already written.
        std::fflush(log);
        const long start = std::ftell(log);
        EXPECT_FALSE(m.File_Load(path, services));
        // Even when a valid name comes before the fault, as in "texture number unreadable", no
        // texture is loaded.
        EXPECT_TRUE(services.loads.empty());
        ASSERT_EQ(m.Point_Get_Count(), before.Point_Get_Count());
        ASSERT_EQ(m.Triangle_Get_Count(), before.Triangle_Get_Count());
        EXPECT_TRUE(m.pivot.Equals(before.pivot));
        for (size_t j = 0; j < m.triangles.size(); ++j)
            EXPECT_TRUE(m.triangles[j].Equals(before.triangles[j]));
        std::fseek(log, start, SEEK_SET);
        char record[512] = {};
        EXPECT_GT(std::fread(record, 1, sizeof record - 1, log), 0u);
        EXPECT_NE(
            std::strstr(record, ("CKestruneModel::File_Load() :: failed [" + path + "]").c_str()),
            nullptr);
        // A failure record opens with the control words \cf2\f0 and a bracket; a success record
        // opens with \cf1, as SuccessRecords checks.
        EXPECT_EQ(std::strncmp(record, " \\cf2\\f0[", 9), 0);
    }
    std::fclose(log);
}

// A refused file says what is wrong and on which line, so it can be mended by hand.
TEST(ModelFileTest, RefusalNamesTheFaultAndItsLine) {
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "line 1: the file ends before the format version"},
        {"model 0.5\n", "line 1: the format version is not a number"},
        {"0.5\n\nthree 3 1\n", "line 3: the texture count is not a number"},
        {"0.5\n\n0 -3 0\n", "line 3: a count is negative"},
        {"0.5 1 0 0\nbad\x01name\n", "line 2: a texture name holds a control character"},
        {"0.2 2 0\n0 0 0 0\n1 1 x 1\n", "line 3: point 2 is not a number"},
        {"0.2 2 0\n0 0 0 0\n1 1 1\n", "line 3: the file ends before point 2"},
        {"0.2\n3 1\n0 0 0 0\n1 1 0 0\n2 0 1 0\n\n0 0 1 3\n",
         "line 7: triangle 1 names point 3, which does not exist"},
        {"0.5 0 3 1\r\n\r\n0 0 0 0\r\n1 1 0 0\r\n2 0 1 0\r\n0 -1 0 0 1 2 0 0 0 0 0 0,5\r\n",
         "line 6: triangle 1 is not a number"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const std::string path = dir.File("bad.dat");
        WriteAll(path, c.text);
        FakeServices services;
        CKestruneModel m;
        std::string error;
        EXPECT_FALSE(m.File_Load(path, services, &error));
        EXPECT_EQ(error, c.error);
    }
    FakeServices services;
    CKestruneModel m;
    std::string error;
    EXPECT_FALSE(m.File_Load(dir.File("missing.dat"), services, &error));
    // A file that cannot be opened has no line to name.
    EXPECT_EQ(error, "the file cannot be opened");
}

// A missing path, a folder, /dev/zero, an empty path and a FIFO are all refused: /dev/zero never
// ends, and opening a FIFO for reading waits for a writer.
TEST(ModelFileTest, WhatIsNotARegularFileIsRefused) {
    TempDir dir;
    FakeServices services;
    CKestruneModel m;
    const std::string fifo = dir.File("fifo.dat");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    alarm(20);  // a reader that blocks on the FIFO ends the run instead of hanging it
    EXPECT_FALSE(m.File_Load(dir.File("missing.dat"), services));
    EXPECT_FALSE(m.File_Load(dir.path().string(), services));
    EXPECT_FALSE(m.File_Load("/dev/zero", services));
    EXPECT_FALSE(m.File_Load("", services));
    EXPECT_FALSE(m.File_Load(fifo, services));

    // An archive that is a FIFO is no archive: the loose file is read.
    CwdGuard cwd(dir.path());
    std::filesystem::create_directory("data");
    ASSERT_EQ(mkfifo("data/models.pak", 0600), 0);
    WriteAll("loose.dat", "0.2 1 0 0 1 2 3\n");
    EXPECT_TRUE(m.File_Load("loose.dat", services));
    EXPECT_EQ(m.Point_Get_Count(), 1);
    // Cancels the alarm so it cannot fire during a later test.
    alarm(0);
}

// A texture that cannot be loaded keeps its slot where the table keeps such slots: the triangles
// keep their number and a save writes the name and the numbers back as they were.
TEST(ModelFileTest, MissingTexturesKeepTheirSlots) {
    TempDir dir;
    const std::string path = dir.File("textures.dat");
    const std::string text =
        "0.5\n\n2 3 2\n\ngone.png\nhere.png\n\n"
        "0\t0.000000 0.000000 0.000000\n1\t1.000000 0.000000 0.000000\n2\t0.000000 1.000000 "
        "0.000000\n\n"
        "0\t0 0 0 1 2 0.000000 1.000000 1.000000 1.000000 0.000000 0.000000\n"
        "1\t1 3 0 1 2 0.000000 1.000000 1.000000 1.000000 0.000000 0.000000\n";
    WriteAll(path, text);
    FakeServices services;
    services.missing = {"gone.png"};
    services.keepsMissing = true;
    CKestruneModel m;
    ASSERT_TRUE(m.File_Load(path, services));
    EXPECT_EQ(services.names, (std::vector<std::string>{"gone.png", "here.png"}));
    EXPECT_EQ(m.triangles[0].texture, 0);
    EXPECT_EQ(m.triangles[1].texture, 1);
    const std::string again = dir.File("again.dat");
    ASSERT_TRUE(m.File_Save(again, services));
    EXPECT_EQ(ReadAll(again), text);
}

// Random bytes and random damage to a valid file: the loader never reads or writes outside its
// arrays, and what it accepts is a consistent model.
TEST(ModelFileTest, RandomInputNeverBreaksTheLoader) {
    // A fixed seed makes any failing input come back on the next run.
    std::mt19937 random(20240531);
    TempDir dir;
    FakeServices saving;
    saving.names = {"a.png", "b.png"};
    const std::string validPath = dir.File("valid.dat");
    ASSERT_TRUE(SmallModel().File_Save(validPath, saving));
    const std::string valid = ReadAll(validPath);
    // Digits, signs, separators, and hex and exponent letters, so many inputs get past the first
    // few numbers.
    const std::string alphabet = "0123456789 \n\t-+.xXeE\rabp";
    int accepted = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        switch (round % 3) {
            case 0:  // bytes from the file's own alphabet
                for (int i = random() % 200; i > 0; --i)
                    text += alphabet[random() % alphabet.size()];
                break;
            case 1:  // any bytes
                for (int i = random() % 200; i > 0; --i) text += static_cast<char>(random());
                break;
            default:  // a valid file with a few bytes changed, dropped or cut off
                text = valid;
                // The loop stops once the text is empty, since random() % text.size() would then
                // divide by zero.
                for (int i = 1 + random() % 4; i > 0 && !text.empty(); --i) {
                    const size_t at = random() % text.size();
                    if (random() % 2)
                        text[at] = alphabet[random() % alphabet.size()];
                    else
                        text.erase(at, 1 + random() % 8);
                }
                // One time in four the file is also cut at a random length, possibly to nothing.
                if (random() % 4 == 0) text.resize(random() % (text.size() + 1));
        }
        // A new file each round: rewriting one file costs far more on some file systems.
        const std::string path = dir.File("random" + std::to_string(round) + ".dat");
        WriteAll(path, text);
        FakeServices services;
        CKestruneModel m;
        if (!m.File_Load(path, services)) continue;
        ++accepted;
        for (const MeshTriangle& t : m.triangles) {
            // An accepted model must have every corner among its points and every texture either
            // -1 or a slot the service holds.
            for (int p : t.point_index) ASSERT_TRUE(p >= 0 && p < m.Point_Get_Count()) << text;
            ASSERT_TRUE(t.texture >= -1 && t.texture < services.Texture_Count()) << text;
        }
    }
    // At least some inputs must be accepted, or the checks above would never run.
    EXPECT_GT(accepted, 0);
}

// Under a locale whose decimal separator is a comma, saving, loading and log formatting must all
// still use a point.
TEST(ModelFileTest, NumbersIgnoreTheProcessLocale) {
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "ru_RU.UTF-8"};
    // Copied into a string because the next setlocale call may overwrite the text the returned
    // pointer shows.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* chosen = nullptr;
    for (const char* name : names)
        if (std::setlocale(LC_ALL, name) != nullptr) {
            chosen = name;
            break;
        }
    if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // Confirms the locale really prints 1.5 as 1,5; otherwise the test would check nothing, which
    // the first expectation below reports.
    const bool comma = std::string(probe) == "1,5";

    TempDir dir;
    FakeServices services;
    services.names = {"wall.bmp"};
    std::FILE* log = std::tmpfile();
    const std::string path = dir.File("locale.dat");
    const bool saved = SmallModel().File_Save(path, services);
    const std::string text = ReadAll(path);
    CKestruneModel loaded;
    FakeServices loading;
    const bool ok = loaded.File_Load(path, loading);
    Log_Write(log, 0, 0, "%.2f", 0.76);
    std::rewind(log);
    char record[64] = {};
    std::fread(record, 1, sizeof record - 1, log);
    std::fclose(log);
    // The locale is restored before any assertion: a failing ASSERT returns at once and would
    // leave the comma locale in force for later tests.
    std::setlocale(LC_ALL, previous.c_str());

    EXPECT_TRUE(comma) << chosen;
    ASSERT_TRUE(saved);
    EXPECT_EQ(text, kSmallModelText);
    ASSERT_TRUE(ok);
    // 123.456001 is the float nearest 123.456, read back from the saved text.
    EXPECT_TRUE(loaded.points[3].position.Equals(Vec3(-2.5f, 123.456001f, 0)));
    EXPECT_NE(std::strstr(record, "0.76"), nullptr) << record;
}

// ---------------------------------------------------------------------------------------------
// Saving

std::vector<std::string> Listing(const std::filesystem::path& dir) {
    // Sorted file names in a folder, used to show that a save left nothing beside its target.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Replacing a file must keep its 0640 mode and leave no other file in the folder.
TEST(ModelFileTest, SaveReplacesTheFileAndKeepsItsPermissions) {
    TempDir dir;
    FakeServices services;
    services.names = {"wall.bmp"};
    const std::string path = dir.File("model.dat");
    WriteAll(path, "old contents");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(SmallModel().File_Save(path, services));
    EXPECT_EQ(ReadAll(path), kSmallModelText);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"model.dat"});
}

// Rights are checked as an ordinary user sees them; under root the check runs in an unprivileged
// child. A file the user may not write is never replaced; a file the user may write in a folder
// the user may not write is saved in place.
TEST(ModelFileTest, SavingFollowsTheUsersRights) {
    TempDir dir;
    ASSERT_TRUE(OpenToEveryone(dir.path()));
    const std::string locked = dir.File("locked.dat");
    WriteAll(locked, "locked");
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    const std::filesystem::path folder = dir.path() / "folder";
    std::filesystem::create_directory(folder);
    const std::string inFolder = (folder / "model.dat").string();
    WriteAll(inFolder,
             "old contents that are longer than the new model, so the rest must be cut off" +
                 std::string(400, '.'));
    ASSERT_EQ(chmod(inFolder.c_str(), 0666), 0);
    // 0555 keeps the user from creating any file in the folder, so the save can only overwrite the
    // 0666 file in place and must cut off its longer old contents.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);

    // Runs the block as user 65534 and reports whether its expectations held, or that it could not
    // run at all.
    const AsUser verdict = RunAsUnprivileged([&] {
        FakeServices services;
        services.names = {"wall.bmp"};
        EXPECT_FALSE(SmallModel().File_Save(locked, services));
        EXPECT_TRUE(SmallModel().File_Save(inFolder, services));
        return true;
    });
    if (verdict == AsUser::CannotRun)
        GTEST_SKIP() << "cannot switch to the unprivileged user 65534";
    EXPECT_EQ(verdict, AsUser::Passed);
    EXPECT_EQ(ReadAll(locked), "locked");
    EXPECT_EQ(ReadAll(inFolder), kSmallModelText);
    EXPECT_EQ(Listing(folder), std::vector<std::string>{"model.dat"});
    // Refusing the locked file must leave nothing beside it.
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"folder", "locked.dat"}));
    // Without the write bit the folder's files could not be removed afterwards.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
}

// Root may give a file to anyone: the saved file keeps the old one's owner, group and mode.
TEST(ModelFileTest, SaveKeepsOwnerAndGroup) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser can make a file owned by another user here";
    TempDir dir;
    FakeServices services;
    const std::string path = dir.File("theirs.dat");
    WriteAll(path, "old");
    // Owner and group 65534 and mode 0604 differ from what root would get by default, so keeping
    // them is visible.
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(path.c_str(), 0604), 0);
    ASSERT_TRUE(SmallModel().File_Save(path, services));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// What a save refuses: the target stays as it was and nothing is left beside it.
TEST(ModelFileTest, SaveRefusesWhatIsNotARegularFile) {
    // A FIFO, a link to a device and a folder are refused as targets. So are texture names holding
    // a line feed or carriage return, which would break the line-per-name section. The unchanged
    // listing and the FIFO's type show nothing was replaced or created.
    TempDir dir;
    const std::string fifo = dir.File("fifo.dat");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string device = dir.File("device.dat");
    std::filesystem::create_symlink("/dev/null", device);
    std::filesystem::create_directory(dir.path() / "folder.dat");
    const std::string broken = dir.File("broken.dat");
    struct Case {
        const char* what;
        std::string path;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"a FIFO", fifo, {}},
        {"a device, through a link", device, {}},
        {"a folder", dir.File("folder.dat"), {}},
        {"a texture name with a line feed", broken, {"a.png", "line\nbreak.png"}},
        {"a texture name with a carriage return", broken, {"cr\r.png"}},
    };
    const auto before = Listing(dir.path());
    // A save that waited on the FIFO ends the run after 20 seconds instead of hanging it.
    alarm(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServices services;
        services.names = c.names;
        EXPECT_FALSE(SmallModel().File_Save(c.path, services));
        EXPECT_EQ(Listing(dir.path()), before);
    }
    alarm(0);
    struct stat st {};
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(ModelFileTest, LongFileNamesSave) {
    TempDir dir;
    FakeServices services;
    services.names = {"wall.bmp"};
    // 255 bytes is the usual limit for one file name; the save must work at that length and
    // replace the file a second time.
    for (size_t length : {250u, 255u}) {
        SCOPED_TRACE(length);
        const std::string path = dir.File(std::string(length - 4, 'n') + ".dat");
        ASSERT_TRUE(SmallModel().File_Save(path, services));
        EXPECT_EQ(ReadAll(path), kSmallModelText);
        ASSERT_TRUE(SmallModel().File_Save(path, services));  // and replaces it again
        std::filesystem::remove(path);
    }
    // After each saved file is removed the folder is empty, so neither save left another file.
    EXPECT_TRUE(Listing(dir.path()).empty());
}

// A save killed part-way leaves its temporary file; the next save of that file removes it.
TEST(ModelFileTest, LeftoversOfAKilledSaveGo) {
    TempDir dir;
    const std::string path = dir.File("model.dat");
    WriteAll(path, "old");
    CKestruneModel big = SmallModel();
    for (int i = 0; i < 20000; ++i) big.Point_Add(Vec3(static_cast<float>(i), 1, 2), false);
    // Flushing before fork keeps buffered output from being written twice, once by each process.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Dies at the file-size limit in the middle of writing, as a killed editor would.
        std::signal(SIGXFSZ, [](int) { _exit(3); });
        // 4096 bytes is far less than the 20,000-point model needs.
        rlimit small{4096, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &small);
        FakeServices services;
        big.File_Save(path, services);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 3);
    // The target is untouched: the partial text went to a separate file, the leftover counted
    // next.
    EXPECT_EQ(ReadAll(path), "old");
    ASSERT_EQ(Listing(dir.path()).size(), 2u);  // the file and the leftover

    FakeServices services;
    services.names = {"wall.bmp"};
    ASSERT_TRUE(SmallModel().File_Save(path, services));
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"model.dat"});
    EXPECT_EQ(ReadAll(path), kSmallModelText);
}

// Writes past the file-size limit fail the save; the signal they raise does not end the editor.
TEST(ModelFileTest, FileSizeLimitFailsTheSaveWithoutASignal) {
    TempDir dir;
    const std::string path = dir.File("model.dat");
    WriteAll(path, "precious");
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The default action of SIGXFSZ ends the process, so a normal exit proves the save held
        // the signal off and saw the failed write itself.
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit small{64, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &small);
        FakeServices services;
        // Exit 1 if the save claims success under a 64-byte limit, 0 if it fails.
        _exit(SmallModel().File_Save(path, services) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(path), "precious");
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"model.dat"});
}

TEST(ModelFileTest, SaveThroughALinkWritesTheLinkedFile) {
    TempDir dir;
    FakeServices services;
    services.names = {"wall.bmp"};
    const std::string real = dir.File("real.dat");
    const std::string link = dir.File("link.dat");
    WriteAll(real, "old");
    std::filesystem::create_symlink(real, link);
    ASSERT_TRUE(SmallModel().File_Save(link, services));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadAll(real), kSmallModelText);
}

TEST(ModelFileTest, FailedSaveLeavesTheOldFileAndLogs) {
    TempDir dir;
    FakeServices services;
    const std::string path = dir.File("model.dat");
    WriteAll(path, "precious");

    // Writes beyond 64 bytes fail: the file-size limit turns them into errors.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = SmallModel().File_Save(path, services);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);

    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadAll(path), "precious");
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"model.dat"});

    std::FILE* log = std::tmpfile();
    services.log = log;
    // A missing folder, a folder as the target and an empty path each fail without creating
    // anything.
    const std::string nowhere = dir.File("no/such/folder/m.dat");
    EXPECT_FALSE(SmallModel().File_Save(nowhere, services));
    EXPECT_FALSE(SmallModel().File_Save(dir.path().string(), services));
    EXPECT_FALSE(SmallModel().File_Save("", services));
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"model.dat"});

    std::rewind(log);
    char text[2048] = {};
    std::fread(text, 1, sizeof text - 1, log);
    std::fclose(log);
    const std::string records(text);
    EXPECT_NE(records.find("CKestruneModel::File_Save() :: failed [" + nowhere + "]"),
              std::string::npos);
    // "points]" appears only in success records, as in "[4 points]", so none was written for these
    // failures.
    EXPECT_EQ(records.find("points]"), std::string::npos);
}

// A success record names the path and the point and triangle counts and ends with \cf0\f1\par; the
// log's first record, a save, opens with \cf1\f0[.
TEST(ModelFileTest, SuccessRecords) {
    TempDir dir;
    FakeServices services;
    services.names = {"wall.bmp"};
    std::FILE* log = std::tmpfile();
    services.log = log;
    const std::string path = dir.File("model.dat");
    ASSERT_TRUE(SmallModel().File_Save(path, services));
    CKestruneModel m;
    ASSERT_TRUE(m.File_Load(path, services));
    std::rewind(log);
    char text[2048] = {};
    std::fread(text, 1, sizeof text - 1, log);
    std::fclose(log);
    const std::string records(text);
    EXPECT_NE(records.find("] CKestruneModel::File_Save() :: [" + path +
                           "][4 points][2 triangles]\\cf0\\f1\\par"),
              std::string::npos)
        << records;
    EXPECT_NE(records.find("] CKestruneModel::File_Load() :: [" + path +
                           "][4 points][2 triangles]\\cf0\\f1\\par"),
              std::string::npos)
        << records;
    EXPECT_EQ(records.rfind(" \\cf1\\f0[", 0), 0u);
}

// ---------------------------------------------------------------------------------------------
// Models in the packed archive

// Builds an archive file from (name, content) entries.
std::string Archive(const std::vector<std::pair<std::string, std::string>>& entries) {
    // A 28-byte header with the entry count at byte 12, in host byte order, then one 44-byte entry
    // per file and the contents back to back. Each entry holds the name in bytes 0..31 (at most 31
    // characters, so a zero byte always ends it), the size at 32 and the offset from the file's
    // start at 36.
    std::string header(28, '\0');
    const uint32_t count = static_cast<uint32_t>(entries.size());
    std::memcpy(&header[12], &count, 4);
    std::string directory, contents;
    // Worked: with two entries the first content starts at 28 + 2 * 44 = 116.
    uint32_t offset = static_cast<uint32_t>(28 + 44 * entries.size());
    for (const auto& [name, content] : entries) {
        std::string entry(44, '\0');
        std::memcpy(&entry[0], name.data(), std::min<size_t>(name.size(), 31));
        const uint32_t size = static_cast<uint32_t>(content.size());
        std::memcpy(&entry[32], &size, 4);
        std::memcpy(&entry[36], &offset, 4);
        directory += entry;
        contents += content;
        offset += size;
    }
    std::string body = directory + contents;
    // Every byte after the header is shifted by kPakScramble, wrapping modulo 256.
    for (char& c : body) c = static_cast<char>(static_cast<uint8_t>(c) + kPakScramble);
    return header + body;
}

// The archive is searched under the exact name given before the loose file. models/a.dat comes
// from its entry although a loose copy exists, b.dat exists only in the archive, c.dat only on
// disk, and ./b.dat matches nothing. Loading never writes files out.
TEST(ModelFileTest, ModelsComeFromTheArchiveFirst) {
    TempDir dir;
    CwdGuard cwd(dir.path());
    std::filesystem::create_directory("data");
    // The archive version has points at 5 and one triangle, the loose one points at 9 9 9 and
    // none, so each result shows where it came from.
    const std::string inArchive = "0.2\n3 1\n0 0 0 0\n1 5 0 0\n2 0 5 0\n0 0 1 2\n";
    const std::string loose = "0.2\n3 0\n0 9 9 9\n1 9 9 9\n2 9 9 9\n";
    WriteAll("data/models.pak", Archive({{"models/a.dat", inArchive}, {"b.dat", inArchive}}));
    std::filesystem::create_directory("models");
    WriteAll("models/a.dat", loose);
    WriteAll("c.dat", loose);
    const auto before = Listing(".");

    FakeServices services;
    CKestruneModel a;
    ASSERT_TRUE(a.File_Load("models/a.dat", services));
    EXPECT_EQ(a.Triangle_Get_Count(), 1);  // the entry wins over the loose file
    EXPECT_TRUE(a.points[1].position.Equals(Vec3(5, 0, 0)));
    EXPECT_EQ(ReadAll("models/a.dat"), loose);

    CKestruneModel b;
    ASSERT_TRUE(b.File_Load("b.dat", services));  // only in the archive
    EXPECT_EQ(b.Triangle_Get_Count(), 1);
    EXPECT_FALSE(std::filesystem::exists("b.dat"));

    CKestruneModel c;
    ASSERT_TRUE(c.File_Load("c.dat", services));  // not in the archive
    EXPECT_EQ(c.Triangle_Get_Count(), 0);
    EXPECT_TRUE(c.points[0].position.Equals(Vec3(9, 9, 9)));

    CKestruneModel d;
    EXPECT_FALSE(d.File_Load("./b.dat", services));  // names are compared as given
    EXPECT_EQ(Listing("."), before);
}

}  // namespace

// A big file reports its progress block by block, up to 1; a load cancelled at any report fails
// and leaves the model it was loading into as it was, even at the very last block.
TEST(ModelFileTest, ProgressReachesTheEndAndACancelledLoadChangesNothing) {
    // 60,000 points and 20,000 triangles make a file large enough for several progress reports.
    TempDir dir;
    FakeServices services;
    CKestruneModel big;
    for (int i = 0; i < 60000; ++i) big.Point_Add(Vec3(float(i), 0.5f, -float(i)), false);
    for (int i = 0; i + 2 < 60000; i += 3) big.Triangle_Add(i, i + 1, i + 2);
    const std::string path = dir.File("big.dat");
    std::vector<double> saved;
    ASSERT_TRUE(big.File_Save(path, services, nullptr, [&](double f) {
        saved.push_back(f);
        return false;  // a save is not cancelled
    }));
    // Save reports must rise and end at most at 1, and a false answer from the callback does not
    // stop the save.
    ASSERT_GE(saved.size(), 2u);
    EXPECT_TRUE(std::is_sorted(saved.begin(), saved.end()));
    EXPECT_LE(saved.back(), 1.0);

    std::vector<double> loaded;
    CKestruneModel m;
    ASSERT_TRUE(m.File_Load(path, services, nullptr, [&](double f) {
        loaded.push_back(f);
        return true;
    }));
    EXPECT_EQ(m.Point_Get_Count(), 60000);
    ASSERT_GE(loaded.size(), 2u);
    EXPECT_TRUE(std::is_sorted(loaded.begin(), loaded.end()));
    // A load's last report is exactly 1.0.
    EXPECT_DOUBLE_EQ(loaded.back(), 1.0);

    // The second callback cancels only at the final report, 1.0, after the whole file is read. The
    // model must still hold SmallModel's 4 points and 2 triangles, so nothing is applied before
    // that answer.
    const struct {
        const char* name;
        std::function<bool(double)> keepGoing;
    } cancels[] = {
        {"at the first block", [](double) { return false; }},
        {"at the last block", [](double f) { return f < 1.0; }},
    };
    for (const auto& c : cancels) {
        SCOPED_TRACE(c.name);
        CKestruneModel kept = SmallModel();
        EXPECT_FALSE(kept.File_Load(path, services, nullptr, c.keepGoing));
        EXPECT_EQ(kept.Point_Get_Count(), 4);
        EXPECT_EQ(kept.Triangle_Get_Count(), 2);
    }
}
