/*
 * Tests OBJ import and export through formats::Read and formats::Write. Reading covers face forms,
 * negative indices, MTL libraries turned into texture slots, missing libraries, and refusals that
 * name the line and the reason. Writing covers the exact OBJ and MTL text, round trips, and large
 * models whose face lines are built in pieces. It also checks that a failed or cancelled export
 * leaves the earlier file and no extra files behind. Read tests write text into a TempDir first.
 * Write tests then inspect the output text or read it back, comparing meshes with ExpectSameMesh.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>

#include "formats/formats.h"
#include "formats/formats_fixture.h"
#include "formats/read_options.h"

namespace formats_test {
namespace {

// Every call writes to the same in.obj in the directory, overwriting it, and then reads it with
// the given options, or the defaults.
bool ReadObjText(const TempDir& dir, const std::string& text, formats::ImportedModel& out,
                 std::string& error, const formats::ReadOptions& read = {}) {
    WriteText(dir / "in.obj", text);
    return formats::Read(dir / "in.obj", out, error, read);
}

TEST(ObjRead, EveryFaceFormKeepsOnePointPerVertexAndItsCornerUvs) {
    TempDir dir;
    formats::ImportedModel in;
    std::string error;
    // A quad (fanned), the four corner forms, a negative index, normals ignored, a repeated
    // position that stays its own point when points are not joined, and statements that are
    // tolerated.
    ASSERT_TRUE(ReadObjText(dir,
                            "# made by hand\r\n"
                            "o thing\ng something\ns 1\n"
                            "v 0 0 0\r\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 0 0.5 0.5 0.5\n"
                            "vt 0.25 0.5\nvt 1 0\nvt 0.125\n"
                            "vn 0 0 1\n"
                            "f 1/1 2/2 3/3 4/1\n"
                            "f 1//1 2//1 5//1\r\n"
                            "f 1/1/1 -4/2/1 -1/-1/1\n"
                            "f 2 3 4\n"
                            "l 1 2\n",
                            in, error, formats::ReadOptions(formats::UpAxis::kDefault, false)))
        << error;
    // The second ReadOptions argument is false, so the fifth v line stays its own point although
    // its position repeats point 0.
    const CKestruneModel& m = in.model;
    ASSERT_EQ(m.Point_Get_Count(), 5);
    // The quad fans into two triangles and the three other faces add one each, making five. The
    // "l" line adds no triangle.
    ASSERT_EQ(m.Triangle_Get_Count(), 5);
    struct Expected {
        int a, b, c;
        float uv[6];
    };
    // Worked case for the third face, with five points read. -4 means point 5 - 4 + 1 = 2, index
    // 1. -1 means point 5, index 4. vt -1 is the third vt, which has only u, so v is 0.
    const Expected expected[] = {
        {0, 1, 2, {0.25f, 0.5f, 1, 0, 0.125f, 0}},
        {0, 2, 3, {0.25f, 0.5f, 0.125f, 0, 0.25f, 0.5f}},
        {0, 1, 4, {0, 0, 0, 0, 0, 0}},  // no vt: (0, 0), as for every corner without one
        {0, 1, 4, {0.25f, 0.5f, 1, 0, 0.125f, 0}},
        {1, 2, 3, {0, 0, 0, 0, 0, 0}},
    };
    for (int j = 0; j < 5; ++j) {
        const MeshTriangle& t = m.triangles[static_cast<size_t>(j)];
        EXPECT_EQ(t.point_index[0], expected[j].a) << j;
        EXPECT_EQ(t.point_index[1], expected[j].b) << j;
        EXPECT_EQ(t.point_index[2], expected[j].c) << j;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(t.uv[k].x, expected[j].uv[2 * k]) << j << " " << k;
            EXPECT_EQ(t.uv[k].y, expected[j].uv[2 * k + 1]) << j << " " << k;
        }
        // No usemtl and no g appear, so every triangle has no texture and group 0.
        EXPECT_EQ(t.texture, -1);
        EXPECT_EQ(t.group, 0);
    }
    EXPECT_EQ(m.points[4].position.x, 0.0f);
    // The three extra numbers on the fifth v line do not set its colour: it keeps 1.
    EXPECT_EQ(m.points[4].color.x, 1.0f);
}

TEST(ObjRead, MaterialsBecomeSlotsInLibraryOrderWithPathsFromTheObjFolder) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "models" / "lib");
    // The map_Kd option "-s 1 1 1" is skipped, and the rest of the line, space included, is the
    // file name. Names are relative to the library's folder, models/lib.
    WriteText(dir / "models/lib/mats.mtl",
              "newmtl second\nKd 1 1 1\nmap_Kd -s 1 1 1 ../../pics/b b.png\n"
              "newmtl first\nmap_Kd a.png\n"
              "newmtl plain\nKd 0.5 0.5 0.5\n"
              "newmtl unused\nmap_Kd c.png\n"
              "newmtl alias\nmap_Kd ../../pics/b b.png\n");
    WriteText(dir / "models/m.obj",
              "mtllib lib/mats.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
              "usemtl first\nf 1 2 3\n"
              "g group_4\nusemtl second\nf 1 2 3\n"
              "usemtl plain\nf 1 2 3\n"
              "g other\nusemtl nowhere\nf 1 2 3\n"
              "g group_2\nusemtl alias\nf 1 2 3\n");
    formats::ImportedModel in;
    std::string error;
    ASSERT_TRUE(formats::Read(dir / "models/m.obj", in, error)) << error;
    // "second" comes first in the library, so it takes slot 0; "alias" names the same image.
    const std::vector<std::string> names = {(dir.path() / "pics/b b.png").string(),
                                            (dir.path() / "models/lib/a.png").string()};
    EXPECT_EQ(in.textures, names);
    // Traced in face order: first takes slot 1 and second slot 0. plain has no image and nowhere
    // is undefined, so both get -1. alias names second's image, so it reuses slot 0.
    const int textures[] = {1, 0, -1, -1, 0};
    // The first face comes before any g, so group 0. "group_4" gives 4, and the plain face keeps
    // it. "other" gives 0 and "group_2" gives 2.
    const int groups[] = {0, 4, 4, 0, 2};
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(in.model.triangles[static_cast<size_t>(j)].texture, textures[j]) << j;
        EXPECT_EQ(in.model.triangles[static_cast<size_t>(j)].group, groups[j]) << j;
    }
    // "plain" has a colour the editor cannot show; "nowhere" is not defined.
    ASSERT_EQ(in.warnings.size(), 2u);
    EXPECT_NE(in.warnings[0].find("\"plain\" has a colour"), std::string::npos);
    EXPECT_NE(in.warnings[1].find("\"nowhere\""), std::string::npos);
}

TEST(ObjRead, AMissingMaterialFileStillImportsTheMeshAndSaysSo) {
    TempDir dir;
    formats::ImportedModel in;
    std::string error;
    // The library is named but absent, so the usemtl finds nothing. The face still gets texture
    // -1, and the read succeeds with a warning.
    ASSERT_TRUE(ReadObjText(dir, "mtllib gone.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\n",
                            in, error));
    EXPECT_EQ(in.model.Triangle_Get_Count(), 1);
    EXPECT_EQ(in.model.triangles[0].texture, -1);
    ASSERT_EQ(in.warnings.size(), 1u);
    EXPECT_NE(in.warnings[0].find("\"gone.mtl\" was not found"), std::string::npos);
}

TEST(ObjRead, BadFilesAreRefusedWithTheLineAndTheReason) {
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    // Three points, so the out-of-range messages report "3 points so far".
    const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    const Case cases[] = {
        {"truncated point", tri + "v 1 2", "line 4: a point needs three coordinates"},
        {"index past the points", tri + "f 1 2 4\n",
         "line 4: a face's point index 4 is out of range (3 points so far)"},
        {"negative index past the start", tri + "f -1 -2 -4\n", "point index -4 is out of range"},
        {"index zero", tri + "f 0 1 2\n", "line 4: a face has point index 0 (indices start at 1)"},
        {"vt index past the list", tri + "vt 0 0\nf 1/1 2/2 3/1\n",
         "line 5: a face's texture coordinate index 2 is out of range (1 texture coordinate so "
         "far)"},
        {"nan coordinate", "v 0 nan 0\n", "line 1: a point coordinate is not a finite number"},
        {"infinite coordinate", "v inf 0 0\n", "not a finite number"},
        {"coordinate beyond float", "v 1e39 0 0\n", "not a finite number"},
        {"nan texture coordinate", "vt 0.5 -nan\n",
         "line 1: a texture coordinate is not a finite number"},
        {"garbage corner", tri + "f 1 2 x\n", "line 4: a face has a bad point index"},
        {"binary data", std::string("v 0 0 0\n\0\0\0", 11), "line 2: this is not a text OBJ file"},
        {"text that is not obj", "%!PS-Adobe\n", "line 1: unexpected text"},
    };
    for (const Case& c : cases) {
        // A fresh folder per case, so no file from an earlier case is seen.
        TempDir dir;
        formats::ImportedModel in;
        std::string error;
        EXPECT_FALSE(ReadObjText(dir, c.text, in, error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

TEST(ObjWrite, WritesPointsEachDistinctUvOnceGroupsAndOneMaterialPerUsedTexture) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "out");
    CKestruneModel m;
    for (const Vec3& p : {Vec3(0, 0, 0), Vec3(1.5f, 0, -2), Vec3(0, 0.1f, 0), Vec3(9, 9, 9)})
        m.points.push_back(MeshPoint{Vec3(1, 1, 1), p});
    // The first face's uvs become vt 1 to 3. The second face adds vt 4 to 6. The third reuses
    // (0,0) as 3, (1,0) as 5 and (1,1) as 2, so each distinct uv is written once.
    m.triangles.push_back(Tri(0, 1, 2, -1, 0, {0, 1, 0}, {1, 1, 0}, {0, 0, 0}));
    m.triangles.push_back(Tri(2, 1, 0, 2, 0, {0.5f, 0.25f, 0}, {1, 0, 0}, {0, 0.75f, 0}));
    m.triangles.push_back(Tri(0, 1, 3, 2, 5, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}));
    m.triangles.push_back(Tri(0, 2, 3, -1, 5, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}));
    // Slot 0 is not used and is left out; slot 2 sits in a folder beside the output.
    const std::vector<std::string> textures = {(dir.path() / "unused.png").string(),
                                               "/elsewhere/b.png",
                                               (dir.path() / "pics/wall stone.png").string()};
    std::string error;
    // Written as the editor holds it, not turned to OBJ's usual Y up.
    ASSERT_TRUE(formats::Write(m, textures, dir / "out/model.obj", error, formats::UpAxis::kZ))
        << error;
    // No usemtl or g comes before the first face, since it has no texture and group 0. Texture 2's
    // material is named from the file stem, with its space made an underscore. The group line
    // appears only when the group changes to 5. The last face goes back to no texture, written as
    // "usemtl untextured". 0.1f is written shortest, as "0.1".
    EXPECT_EQ(ReadText(dir / "out/model.obj"),
              "# Vexmora 3D\nmtllib model.mtl\n"
              "v 0 0 0\nv 1.5 0 -2\nv 0 0.1 0\nv 9 9 9\n"
              "vt 0 1\nvt 1 1\nvt 0 0\n"
              "vt 0.5 0.25\nvt 1 0\nvt 0 0.75\n"
              "f 1/1 2/2 3/3\n"
              "usemtl wall_stone\nf 3/4 2/5 1/6\n"
              "g group_5\nf 1/3 2/5 4/2\n"
              "usemtl untextured\nf 1/3 3/5 4/2\n");
    // The image path is relative to the folder of the MTL file. Slots 0 and 1 are not referenced
    // by any triangle, so neither gets a material.
    EXPECT_EQ(ReadText(dir / "out/model.mtl"),
              "# Vexmora 3D\n\nnewmtl wall_stone\nKd 1 1 1\nmap_Kd ../pics/wall stone.png\n"
              "\nnewmtl untextured\nKd 1 1 1\n");
    // No temporary files are left beside the output.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "out"),
                            std::filesystem::directory_iterator()),
              2);
}

TEST(ObjRoundTrip, EditorObjEditorKeepsEveryNumberAndObjEditorObjIsByteIdentical) {
    TempDir dir;
    const CKestruneModel m = Sample();
    const std::vector<std::string> textures = {dir / "a.png", dir / "b.png"};
    std::string error;
    ASSERT_TRUE(formats::Write(m, textures, dir / "first.obj", error)) << error;
    formats::ImportedModel in;
    ASSERT_TRUE(formats::Read(dir / "first.obj", in, error)) << error;
    ExpectSameMesh(m, in.model);
    EXPECT_EQ(in.textures, textures);
    EXPECT_TRUE(in.warnings.empty());
    ASSERT_TRUE(formats::Write(in.model, in.textures, dir / "second.obj", error)) << error;
    std::string first = ReadText(dir / "first.obj"), second = ReadText(dir / "second.obj");
    // The only expected difference is the mtllib line naming each file's own library. 9 is the
    // length of "first.mtl".
    first.replace(first.find("first.mtl"), 9, "second.mtl");
    EXPECT_EQ(first, second);
    EXPECT_EQ(ReadText(dir / "first.mtl"), ReadText(dir / "second.mtl"));
}

TEST(ObjWrite, AFailedExportLeavesTheOldFileAndNoTemporaryFiles) {
    TempDir dir;
    WriteText(dir / "keep.obj", "old");
    CKestruneModel broken = Sample();
    // Corner 99 is past the sample's points, so the export must fail before replacing keep.obj.
    broken.triangles[1].point_index[2] = 99;
    std::string error;
    EXPECT_FALSE(formats::Write(broken, {}, dir / "keep.obj", error));
    EXPECT_NE(error.find("point that does not exist"), std::string::npos);
    EXPECT_EQ(ReadText(dir / "keep.obj"), "old");
    // Only keep.obj remains.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
    // A folder that does not exist fails with "cannot write".
    EXPECT_FALSE(formats::Write(Sample(), {}, dir / "no/such/folder/x.obj", error));
    EXPECT_NE(error.find("cannot write"), std::string::npos);
}

// The corners are numbered beside the writing, so a Cancel can come while that runs: at a report
// in the point lines, the uv lines or the faces, the export stops and leaves the old file alone.
// Enough triangles that the face lines are formatted in several pieces beside the uv lines, with
// the material changing at every triangle and the group every 7,000.
CKestruneModel Strip() {
    // 70,000 points, with y cycling 0 to 6. Triangle i uses points i to i + 2, so the highest
    // corner, 40001, stays inside. The texture cycles -1, 0, 1, and the group steps 0 to 5 every
    // 7,000 triangles. u runs from 0 up to just under 1.
    CKestruneModel big;
    for (int i = 0; i < 70000; ++i)
        big.points.push_back(MeshPoint{Vec3(1, 1, 1), Vec3(float(i), float(i % 7), 0)});
    for (int i = 0; i < 40000; ++i) {
        const float u = float(i) / 40000;
        big.triangles.push_back(
            Tri(i, i + 1, i + 2, i % 3 - 1, i / 7000, {u, 0, 0}, {u, 1, 0}, {0, u, 0}));
    }
    return big;
}

// The face lines are made on a second thread, in pieces of 16k triangles, and copied out in
// turn: they come back whole and in order across the pieces, with the material (changing at
// every triangle after the first piece, under a long name) and the group each piece left
// current. A bad triangle in the first or the last piece fails the export.
TEST(ObjWrite, ABigModelComesBackWholeAndABadTriangleFailsIt) {
    TempDir dir;
    CKestruneModel big = Strip();
    for (size_t i = 0; i < big.triangles.size(); ++i) {
        // 16384 triangles is the first piece. Inside it the texture is always 0 and the group is 1
        // to 3. After it, odd triangles use slot 0 and even ones -1, and the group alternates 0
        // and 1 every 7,000.
        const bool first = i < 16384;
        big.triangles[i].texture = first || i % 2 == 1 ? 0 : -1;
        big.triangles[i].group = first ? 1 + int(i / 7000) : int(i / 7000) % 2;
    }
    // A texture name of 200 'a' characters, so the material name is long.
    const std::vector<std::string> textures = {dir / (std::string(200, 'a') + ".png")};
    std::string error;
    ASSERT_TRUE(formats::Write(big, textures, dir / "big.obj", error)) << error;
    auto readBack = [&] {
        formats::ImportedModel in;
        EXPECT_TRUE(formats::Read(dir / "big.obj", in, error)) << error;
        return in.model;
    };
    ExpectSameMesh(big, readBack());

    for (size_t bad : {size_t(0), big.triangles.size() - 1}) {
        CKestruneModel broken = big;
        // 70000 equals the point count, one past the last index.
        broken.triangles[bad].point_index[1] = 70000;
        EXPECT_FALSE(formats::Write(broken, textures, dir / "big.obj", error));
        EXPECT_NE(error.find("point that does not exist"), std::string::npos);
        // The failed write must leave the earlier big.obj, which still reads back as the good
        // model.
        ExpectSameMesh(big, readBack());
    }
}

TEST(ObjWrite, ACancelAtAnyStepLeavesTheOldFileAndNoTemporaryFiles) {
    const CKestruneModel big = Strip();
    const std::vector<std::string> textures = {"a.png", "b.png"};
    for (int cancelAt = 1; cancelAt <= 3; ++cancelAt) {  // points, uvs, faces
        SCOPED_TRACE(cancelAt);
        TempDir dir;
        WriteText(dir / "keep.obj", "old");
        int calls = 0;
        std::string error;
        EXPECT_FALSE(formats::Write(big, textures, dir / "keep.obj", error,
                                    [&](double) { return ++calls < cancelAt; }));
        // calls equal to cancelAt shows Write made no further report after the one that returned
        // false.
        EXPECT_EQ(calls, cancelAt);
        EXPECT_EQ(error, formats::kCancelled);
        EXPECT_EQ(ReadText(dir / "keep.obj"), "old");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

}  // namespace
}  // namespace formats_test

namespace formats_test {
namespace {

TEST(ObjRead, EveryFloatComesBackBitForBitAndEveryNumberFormReads) {
    // Random finite floats of every magnitude, written shortest and read back.
    TempDir dir;
    CKestruneModel m;
    // A fixed seed with a linear congruential step, so every run tests the same values.
    uint32_t state = 12345;
    while (m.points.size() < 30000) {
        Vec3 v;
        float* c[3] = {&v.x, &v.y, &v.z};
        for (float* f : c) {
            state = state * 1664525u + 1013904223u;
            uint32_t bits = state;
            if (m.points.size() % 3 == 0)
                bits = (bits & 0x807fffffu) | (((bits >> 23) % 40 + 107) << 23);  // near 1
            std::memcpy(f, &bits, 4);
            // Exponent field 255 gives infinity or NaN, which cannot be written, so these become
            // 1.0.
            if (!std::isfinite(*f)) *f = 1.0f;
        }
        m.points.push_back(MeshPoint{Vec3(1, 1, 1), v});
    }
    std::string error;
    ASSERT_TRUE(formats::Write(m, {}, dir / "floats.obj", error)) << error;
    formats::ImportedModel in;
    ASSERT_TRUE(formats::Read(dir / "floats.obj", in, error)) << error;
    ASSERT_EQ(in.model.points.size(), m.points.size());
    for (size_t i = 0; i < m.points.size(); ++i)
        ASSERT_EQ(std::memcmp(&in.model.points[i].position, &m.points[i].position, sizeof(Vec3)), 0)
            << "point " << i;

    struct Form {
        const char* text;
        float value;
    };
    // The expected values are what the C++ compiler makes of the same literals. For example,
    // 16777217 is not a float, so it rounds to 16777216, and the long 0.30000001192092896 reads as
    // 0.3f.
    const Form forms[] = {{"1e-3", 1e-3f},
                          {"-0.5", -0.5f},
                          {"+2", 2.0f},
                          {"3.", 3.0f},
                          {".5", 0.5f},
                          {"1E5", 1e5f},
                          {"-0", -0.0f},
                          {"7e+2", 700.0f},
                          {"1e-45", 1e-45f},
                          {"123456789012345678901234", 123456789012345678901234.0f},
                          {"0.1000000000000000000000001", 0.1f},
                          {"3.4028235e38", 3.4028235e38f},
                          {"16777217", 16777216.0f},
                          {"0.30000001192092896", 0.3f},
                          // Below the smallest float: zero, as the model file reader gives.
                          {"1e-50", 0.0f},
                          {"-1e-50", -0.0f}};
    std::string text;
    // Each form becomes the x of its own v line, with y and z zero.
    for (const Form& f : forms) text += std::string("v ") + f.text + " 0 0\n";
    WriteText(dir / "forms.obj", text);
    formats::ImportedModel read;
    // Points kept apart: "-0" and "-1e-50" are the same bits.
    ASSERT_TRUE(formats::Read(dir / "forms.obj", read, error,
                              formats::ReadOptions(formats::UpAxis::kDefault, false)))
        << error;
    // With joining off, there is one point per line, in file order.
    ASSERT_EQ(read.model.points.size(), std::size(forms));
    for (size_t i = 0; i < std::size(forms); ++i)
        EXPECT_EQ(std::memcmp(&read.model.points[i].position.x, &forms[i].value, 4), 0)
            << forms[i].text << " read as " << read.model.points[i].position.x;
}

}  // namespace
}  // namespace formats_test
