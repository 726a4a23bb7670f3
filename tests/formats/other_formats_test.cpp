/*
 * Checks the format layer from both ends: files written by formats::Write must be read back by
 * assimp with the same triangles, and formats::Read must bring STL, PLY and AC3D back with shared
 * points, kept uvs and flattened object placement. ReadWithAssimp reads a file with assimp alone
 * and gathers its triangles into a Seen for comparison with the written model. The last test
 * checks that unusable paths, huge files and unknown extensions are refused before any reader
 * runs, each with a message naming the reason.
 */
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <assimp/Importer.hpp>

#include "formats/formats.h"
#include "formats/formats_fixture.h"

namespace formats_test {
namespace {

// What assimp makes of an exported file, triangles with their corner positions.
struct Seen {
    // Counts only faces with exactly three indices; points, lines and polygons are left out.
    unsigned triangles = 0;
    // Three corners for each counted triangle, in mesh and face order, so triangle j's corners sit
    // at 3j, 3j+1 and 3j+2.
    std::vector<aiVector3D> corners;
    // Set only when ReadFile returns null; otherwise left empty.
    std::string error;
};

Seen ReadWithAssimp(const std::string& path) {
    Assimp::Importer importer;
    // Only validation runs, with no triangulation or vertex joining, so any polygon assimp keeps
    // as a polygon is skipped below rather than fanned.
    const aiScene* scene = importer.ReadFile(path, aiProcess_ValidateDataStructure);
    Seen seen;
    if (scene == nullptr) {
        seen.error = importer.GetErrorString();
        return seen;
    }
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh* mesh = scene->mMeshes[i];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            if (mesh->mFaces[f].mNumIndices != 3) continue;
            ++seen.triangles;
            for (int k = 0; k < 3; ++k)
                seen.corners.push_back(mesh->mVertices[mesh->mFaces[f].mIndices[k]]);
        }
    }
    return seen;
}

TEST(AssimpJudge, ReadsEveryExportedFormatWithTheSameTriangles) {
    TempDir dir;
    const CKestruneModel m = Sample();
    // Texture paths handed to the writers, which may refer to them from the exported file.
    const std::vector<std::string> textures = {dir / "a.png", dir / "b.png"};
    for (const char* name : {"m.obj", "m.stl", "m.ply", "m.gltf", "m.glb"}) {
        std::string error;
        ASSERT_TRUE(formats::Write(m, textures, dir / name, error)) << name << ": " << error;
        const Seen seen = ReadWithAssimp(dir / name);
        // The count is asserted before the corner loop so that seen.corners[3 * j + k] stays in
        // range.
        ASSERT_EQ(seen.triangles, m.triangles.size()) << name << ": " << seen.error;
        // The triangles come back in the file's order for all but glTF, which keeps them by
        // texture.
        if (std::string(name).find(".gl") != std::string::npos) continue;
        // OBJ is written Y up, as other tools read it; STL and PLY Z up, as the editor is.
        const bool yUp = formats::UpAxisFor(name, formats::UpAxis::kDefault) == formats::UpAxis::kY;
        for (size_t j = 0; j < m.triangles.size(); ++j)
            for (int k = 0; k < 3; ++k) {
                Vec3 p = m.Triangle_Get_Corner(static_cast<int>(j), k);
                // Turns editor Z up into the file's Y up as the writer does: (1, 2, 3) becomes (1,
                // 3, -2).
                if (yUp) p = Vec3(p.x, p.z, -p.y);
                const aiVector3D& q = seen.corners[3 * j + static_cast<size_t>(k)];
                // Exact equality: each format must carry the float positions through unchanged.
                EXPECT_EQ(p.x, q.x) << name << " triangle " << j;
                EXPECT_EQ(p.y, q.y) << name << " triangle " << j;
                EXPECT_EQ(p.z, q.z) << name << " triangle " << j;
            }
    }
}

TEST(AssimpImport, StlAndPlyComeBackWithSharedPoints) {
    TempDir dir;
    const CKestruneModel m = Sample();
    for (const char* name : {"m.stl", "m.ply"}) {
        std::string error;
        ASSERT_TRUE(formats::Write(m, {}, dir / name, error)) << error;
        formats::ImportedModel in;
        ASSERT_TRUE(formats::Read(dir / name, in, error)) << name << ": " << error;
        EXPECT_EQ(in.model.Triangle_Get_Count(), m.Triangle_Get_Count()) << name;
        // Corners at one position share one point, as they did in the editor (STL cannot keep
        // the point no triangle uses).
        EXPECT_EQ(in.model.Point_Get_Count(), 6) << name;
        for (size_t j = 0; j < m.triangles.size(); ++j)
            for (int k = 0; k < 3; ++k) {
                const Vec3 a = m.Triangle_Get_Corner(static_cast<int>(j), k);
                const Vec3 b = in.model.Triangle_Get_Corner(static_cast<int>(j), k);
                // Compares corners in the original order and exactly, so the reader keeps both the
                // triangle order and the corner order.
                EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << name << " triangle " << j;
            }
    }
}

// Each point is given s and t only if every triangle using it gives that point the same uv;
// otherwise the PLY has no uv properties.
TEST(PlyWrite, KeepsUvsWhenEveryPointHasOne) {
    struct Case {
        const char* name;
        int texture;
        Vec3 secondUv0;  // the second triangle's uv at the first triangle's third point
        bool uvs;
    };
    // Point 2 gets uv (1, 1) from the first triangle, so a second-triangle uv of (1, 1) there
    // agrees, (0.5, 1) makes a seam, and texture -1 means there are no uvs at all.
    const Case cases[] = {
        {"textured, corners agree", 0, {1, 1, 0}, true},
        {"textured, a seam", 0, {0.5f, 1, 0}, false},
        {"untextured", -1, {1, 1, 0}, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        CKestruneModel m;
        for (const Vec3& p : {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(0, 1, 0)})
            m.points.push_back(MeshPoint{Vec3(1, 1, 1), p});
        m.triangles.push_back(Tri(0, 1, 2, c.texture, 0, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}));
        m.triangles.push_back(Tri(2, 3, 0, c.texture, 0, c.secondUv0, {0, 1, 0}, {0, 0, 0}));
        std::string error;
        ASSERT_TRUE(formats::Write(m, {dir / "a.png"}, dir / "m.ply", error)) << error;
        const std::string text = ReadText(dir / "m.ply");
        // Looks for the two property lines together in the header text.
        EXPECT_EQ(text.find("property float s\nproperty float t\n") != std::string::npos, c.uvs)
            << c.name;
        // Only files that got uvs are read back, and each triangle's corner uvs must match the
        // written ones.
        if (!c.uvs) continue;
        formats::ImportedModel in;
        ASSERT_TRUE(formats::Read(dir / "m.ply", in, error)) << c.name << ": " << error;
        ASSERT_EQ(in.model.Triangle_Get_Count(), 2) << c.name;
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(in.model.triangles[j].uv[k].x, m.triangles[j].uv[k].x) << c.name;
                EXPECT_EQ(in.model.triangles[j].uv[k].y, m.triangles[j].uv[k].y) << c.name;
            }
    }
}

// Object "a" is a triangle placed at x 10 and "b" a quad placed 5 up; the quad is fanned into two
// triangles, giving 3 triangles and 3 + 4 = 7 points.
TEST(AssimpImport, FlattensObjectsWithTheirPlacementAndFansPolygons) {
    TempDir dir;
    WriteText(dir / "scene.ac",
              "AC3Db\nMATERIAL \"\" rgb 1 1 1  amb 0.2 0.2 0.2  emis 0 0 0  spec 0.5 0.5 0.5  shi "
              "10  trans 0\n"
              "OBJECT world\nkids 2\n"
              "OBJECT poly\nname \"a\"\nloc 10 0 0\nnumvert 3\n0 0 0\n1 0 0\n0 1 0\nnumsurf "
              "1\nSURF 0x10\nmat 0\n"
              "refs 3\n0 0 0\n1 0 0\n2 0 0\nkids 0\n"
              "OBJECT poly\nname \"b\"\nloc 0 5 0\nnumvert 4\n0 0 0\n1 0 0\n1 1 0\n0 1 0\nnumsurf "
              "1\nSURF 0x10\n"
              "mat 0\nrefs 4\n0 0 0\n1 0 0\n2 0 0\n3 0 0\nkids 0\n");
    formats::ImportedModel in;
    std::string error;
    ASSERT_TRUE(formats::Read(dir / "scene.ac", in, error)) << error;
    ASSERT_EQ(in.model.Triangle_Get_Count(), 3);
    ASSERT_EQ(in.model.Point_Get_Count(), 7);
    // Point 1 is a's (1, 0, 0) moved by its loc 10 along x, giving 11.
    EXPECT_EQ(in.model.points[1].position.x, 11.0f);
    EXPECT_EQ(in.model.points[5].position.z, 6.0f);  // AC3D is Y up: "b" stands 5 up
    // Material 0 has no texture, so no triangle gets one.
    for (const MeshTriangle& t : in.model.triangles) EXPECT_EQ(t.texture, -1);
}

TEST(ImportRefusal, FilesNoReaderShouldTouchAreRefusedBeforeReading) {
    TempDir dir;
    // A folder with a readable extension, to be refused as not a file.
    std::filesystem::create_directories(dir.path() / "folder.obj");
    // 2 GB of nothing: the file system stores it sparse; no reader may try to hold it.
    for (const char* name : {"huge.obj", "huge.stl", "huge.gltf", "huge.glb", "huge.dae"}) {
        WriteText(dir / name, "");
        // Grows each empty file to 2 << 30 bytes, that is 2147483648.
        std::filesystem::resize_file(dir.path() / name, 2ull << 30);
    }
    // Extension the readers do not handle.
    WriteText(dir / "model.xyz", "v 0 0 0\n");
    WriteText(dir / "noextension", "v 0 0 0\n");
    // Has a supported extension but no valid content, so the reader itself must fail.
    WriteText(dir / "garbage.stl", "not an stl");
    struct Case {
        const char* name;
        const char* message;
    };
    // Each message only has to appear within the error; garbage.stl's empty message matches any
    // error, and the non-empty check below still applies.
    const Case cases[] = {
        {"folder.obj", "it is a folder, not a file"},
        {"missing.obj", "the file does not exist"},
        {"huge.obj", "this is not a text file"},
        {"huge.stl", "the file is too large"},
        {"huge.gltf", "the file is too large"},
        {"huge.glb", "the file is too large"},
        {"huge.dae", "the file is too large"},
        {"model.xyz", "files of type \".xyz\" cannot be imported"},
        {"noextension", "the file has no extension"},
        {"garbage.stl", ""},
    };
    for (const Case& c : cases) {
        formats::ImportedModel in;
        std::string error;
        EXPECT_FALSE(formats::Read(dir / c.name, in, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
    std::string error;
    // Export is refused by extension, with this exact message.
    EXPECT_FALSE(formats::Write(Sample(), {}, dir / "out.fbx", error));
    EXPECT_EQ(error, "files of type \".fbx\" cannot be exported");
}

}  // namespace
}  // namespace formats_test
