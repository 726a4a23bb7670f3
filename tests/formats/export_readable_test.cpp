// Exporters write only what readers take back: numbers that are numbers, names that read back as
// the same name, documents that are valid when there is nothing to draw.

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "formats/format_io.h"
#include "formats/formats.h"
#include "formats_fixture.h"

namespace formats_test {
namespace {

// The five exporters under test; .dat is left out because it writes any number, as the end of the
// next test shows.
const char* const kExports[] = {"obj", "gltf", "glb", "stl", "ply"};

TEST(ExportReadable, ANonFiniteNumberIsRefusedNamingIt) {
    struct Case {
        const char* what;
        void (*spoil)(CKestruneModel&);
        const char* named;   // in the message of every exporter that writes it
        // When true, the spoiled value is a texture coordinate, which STL and PLY never write, so
        // they still succeed.
        bool uvWriters;      // only OBJ and glTF write texture coordinates
    };
    const Case cases[] = {
        {"NaN", [](CKestruneModel& m) { m.points[2].position.y = NAN; }, "point 2", false},
        {"infinity", [](CKestruneModel& m) { m.points[5].position.z = -INFINITY; }, "point 5",
         false},
        {"NaN uv", [](CKestruneModel& m) { m.triangles[3].uv[1].x = NAN; }, "triangle 3", true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        CKestruneModel model = Sample();
        c.spoil(model);
        for (const char* ext : kExports) {
            SCOPED_TRACE(std::string(c.what) + " " + ext);
            const std::string ex(ext);
            // A spoiled position is refused by every exporter; a spoiled uv only by OBJ, glTF and
            // GLB. For "NaN uv" with "stl", uvWriters is true and the extension matches none of
            // the three, so refused is false and Write must succeed.
            const bool refused = !c.uvWriters || ex == "obj" || ex == "gltf" || ex == "glb";
            std::string error;
            const std::string path = dir / ("m." + ex);
            EXPECT_EQ(formats::Write(model, {}, path, error), !refused) << error;
            if (refused) {
                EXPECT_NE(error.find(c.named), std::string::npos) << error;
                // A refusal leaves no file at the target path.
                EXPECT_FALSE(std::filesystem::exists(path));
            }
        }
    }
    // A .dat file keeps whatever numbers the model holds.
    CKestruneModel model = Sample();
    model.points[0].position.x = NAN;
    std::string error;
    EXPECT_TRUE(formats::Write(model, {}, dir / "m.dat", error)) << error;
}

TEST(ExportReadable, AModelWithoutTrianglesIsRefusedOrWrittenValid) {
    CKestruneModel pointsOnly = Sample();
    pointsOnly.triangles.clear();
    TempDir dir;
    // An empty model and one with points but no triangles, so both the no-points and the
    // points-only cases meet each exporter.
    for (const CKestruneModel& model : {CKestruneModel(), pointsOnly}) {
        for (const char* ext : kExports) {
            SCOPED_TRACE(std::string(ext) + ", " + std::to_string(model.points.size()) + " points");
            const std::string ex(ext), path = dir / ("empty." + ex);
            // Removes the file from the previous model's pass, so the existence check and the read
            // see only this write.
            std::filesystem::remove(path);
            std::string error;
            // STL and PLY refuse a model without triangles; OBJ, glTF and GLB write a document
            // that reads back with none.
            if (ex == "stl" || ex == "ply") {
                EXPECT_FALSE(formats::Write(model, {}, path, error));
                EXPECT_NE(error.find("nothing to export"), std::string::npos) << error;
                EXPECT_FALSE(std::filesystem::exists(path));
                continue;
            }
            ASSERT_TRUE(formats::Write(model, {}, path, error)) << error;
            formats::ImportedModel back;
            ASSERT_TRUE(formats::Read(path, back, error)) << error;
            EXPECT_TRUE(back.model.triangles.empty());
        }
    }
}

// Texture names that a careless writer turns into something else when read back.
TEST(ExportReadable, TextureNamesReadBackAsWritten) {
    // A leading dash, a leading blank, percent and hash signs, and names with bytes outside ASCII.
    const std::vector<std::string> names = {"-x.png", " lead.png", "per%cent #1.png",
                                            "\xc3\xa9t\xc3\xa9.png", "latin\xe9.png"};
    for (const char* ext : {"obj", "gltf", "glb"}) {
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(ext) + " [" + name + "]");
            TempDir dir;
            WriteText(dir / name, TinyPng());
            CKestruneModel model = Sample();
            // Sample uses textures 0 and 1; pointing every triangle at 0 means the single texture
            // path given below covers them all.
            for (MeshTriangle& t : model.triangles) t.texture = 0;
            std::string error;
            const std::string path = dir / (std::string("m.") + ext);
            ASSERT_TRUE(formats::Write(model, {dir / name}, path, error)) << error;
            formats::ImportedModel back;
            ASSERT_TRUE(formats::Read(path, back, error)) << error;
            ASSERT_EQ(back.textures.size(), 1u);
            // OBJ and glTF refer to the image by its path, which must come back unchanged.
            if (std::string(ext) != "glb") {
                EXPECT_EQ(back.textures[0], dir / name);
                continue;
            }
            // A GLB carries the image itself, under the file's name.
            ASSERT_TRUE(back.Embedded(0));
            EXPECT_EQ(back.Embedded(0)->bytes, TinyPng());
            // The GLB texture name is the GLB path, a hash, and the printable form of the image's
            // stem.
            EXPECT_EQ(back.textures[0], path + "#" + formats::PrintableName(formats::StemOf(name)));
        }
    }
    TempDir dir;
    std::string error;
    // Sample uses two textures, so two paths are given; the MTL must name the dash-led file as
    // ./-x.png, so the name no longer begins with a dash.
    ASSERT_TRUE(formats::Write(Sample(), {dir / "-x.png", dir / "b.png"}, dir / "m.obj", error));
    EXPECT_NE(ReadText(dir / "m.mtl").find("map_Kd ./-x.png\n"), std::string::npos);
}

TEST(ExportReadable, NamesNoFileCanHoldAreRefused) {
    const std::vector<std::string> names = {"line\nend.png", "cr\r.png", "tab\t.png",
                                            "trailing.png "};
    for (const char* ext : {"obj", "gltf", "glb"}) {
        for (const std::string& name : names) {
            const std::string ex(ext);
            // Percent-encoding holds a trailing blank; only the OBJ family cannot.
            if (ex != "obj" && name.back() == ' ') continue;
            SCOPED_TRACE(ex + " [" + name + "]");
            TempDir dir;
            std::string error;
            // Two textures because Sample uses indexes 0 and 1; neither image exists, and the
            // refusal must come from the name alone.
            EXPECT_FALSE(formats::Write(Sample(), {dir / name, dir / "b.png"}, dir / ("m." + ex),
                                        error));
            EXPECT_NE(error.find("texture file name"), std::string::npos) << error;
            // Neither the output nor any temporary file is left in the folder.
            EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
        }
    }
}

// Many textures of one file name (in different folders) still get one material each.
TEST(ExportReadable, MaterialNamesStayUniqueForManyTexturesOfOneName) {
    TempDir dir;
    CKestruneModel model = Sample();
    std::vector<std::string> textures;
    const int count = 1500;
    for (int i = 0; i < count; ++i) {
        // Folders d0 to d1499 each hold a wall.png, and the copy of triangle 0 added for index i
        // uses texture i, so every texture is referenced.
        textures.push_back(dir / ("d" + std::to_string(i) + "/wall.png"));
        model.triangles.push_back(model.triangles[0]);
        model.triangles.back().texture = i;
    }
    std::string error;
    ASSERT_TRUE(formats::Write(model, textures, dir / "m.obj", error)) << error;
    const std::string mtl = ReadText(dir / "m.mtl");
    std::set<std::string> materials;
    for (size_t at = mtl.find("newmtl "); at != std::string::npos;
         at = mtl.find("newmtl ", at + 1))
        materials.insert(mtl.substr(at + 7, mtl.find('\n', at) - at - 7));
    // Sample's triangle with texture -1 adds one more material beyond the 1500 textured ones.
    EXPECT_EQ(materials.size(), static_cast<size_t>(count) + 1);  // and "untextured"
    formats::ImportedModel back;
    ASSERT_TRUE(formats::Read(dir / "m.obj", back, error)) << error;
    // Each of the 1500 paths must come back as its own texture, not merged by file name.
    EXPECT_EQ(back.textures.size(), static_cast<size_t>(count));
}

}  // namespace
}  // namespace formats_test
