#include <gtest/gtest.h>

#include <map>

#include "formats/format_io.h"
#include "formats/formats.h"
#include "formats/formats_fixture.h"

namespace formats_test {
namespace {

const std::string kHostile = std::string(VX_TEST_DATA) + "/hostile/";

// Files found to hang, exhaust or fool the readers, each with what must become of it: read with
// these counts, or refused with this reason.
TEST(HostileInput, EveryKnownBadFileEndsAsDescribed) {
    struct Case {
        const char* file;
        const char* error;  // null: read
        int points, triangles;
        std::vector<std::string> textures;
    };
    const Case cases[] = {
        // The PLY reader loops forever on a header without its end.
        {"ply_header_never_ends.ply", "the PLY header never ends", 0, 0, {}},
        // Sixteen levels of nodes listing one child twice: 33 million triangles from 2 KB.
        {"child_listed_twice.glb", "the model would need more than 64 MB of memory", 0, 0, {}},
        // One material file named 3,000 times is read once; its first material defined twice
        // keeps the first definition.
        {"names_its_mtl_3000_times.obj", nullptr, 3, 1, {kHostile + "first.png"}},
        {"map_with_carriage_return.obj",
         "\"carriage_return.mtl\" line 2: the texture name holds the control character 0x0D", 0,
         0, {}},
        {"image_uri_with_line_end.gltf",
         "image 0: the texture name holds the control character 0x0A", 0, 0, {}},
        // The model reader itself refuses control characters in texture names, naming the line.
        {"texture_name_with_nul.dat", "line 5: a texture name holds a control character", 0, 0,
         {}},
    };
    for (const Case& c : cases) {
        formats::ImportedModel in;
        std::string error;
        const bool read = formats::Read(kHostile + c.file, in, error);
        if (c.error != nullptr) {
            EXPECT_FALSE(read) << c.file;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.file << ": " << error;
            continue;
        }
        ASSERT_TRUE(read) << c.file << ": " << error;
        EXPECT_EQ(in.model.Point_Get_Count(), c.points) << c.file;
        EXPECT_EQ(in.model.Triangle_Get_Count(), c.triangles) << c.file;
        EXPECT_EQ(in.textures, c.textures) << c.file;
    }
}

// Images that crashed a decoder, or claimed gigabytes from a few kilobytes: the mesh comes in,
// each such image is named in a warning and left out, and nothing of it is decoded.
// (make_hostile_images.py beside them writes these files.)
TEST(HostileInput, ImagesThatAreNoTextureOrTooBigAreLeftOutByName) {
    struct Case {
        const char* file;
        int images;          // each named "pictureN" in its own warning
        const char* reason;  // in every warning
    };
    const Case cases[] = {
        // A 16-bit PGM header with no pixels: the decoder it once reached wrote heap bytes out.
        {"image_pgm_16bit_header.glb", 1, "it is a PNM image"},
        // 17-byte TGA headers that each decode to 3303 x 3597 pixels.
        {"image_tga_header_bomb.glb", 8, "it is not a PNG, JPEG or WebP image"},
        // One 16384 x 4096 PNG shown as four images of a 66 KB file: 256 MB each to decode.
        {"image_huge_png_four_times.glb", 4, "16384 x 4096 pixels"},
    };
    for (const Case& c : cases) {
        formats::ImportedModel in;
        std::string error;
        ASSERT_TRUE(formats::Read(kHostile + c.file, in, error)) << c.file << ": " << error;
        EXPECT_EQ(in.model.Triangle_Get_Count(), c.images) << c.file;
        EXPECT_TRUE(in.textures.empty()) << c.file;
        for (const MeshTriangle& t : in.model.triangles) EXPECT_EQ(t.texture, -1) << c.file;
        ASSERT_EQ(in.warnings.size(), static_cast<size_t>(c.images)) << c.file;
        for (int i = 0; i < c.images; ++i) {
            const std::string& w = in.warnings[static_cast<size_t>(i)];
            EXPECT_NE(w.find("\"picture" + std::to_string(i) + "\""), std::string::npos) << w;
            EXPECT_NE(w.find(c.reason), std::string::npos) << w;
        }
    }
}

TEST(ReadBudget, GrowsWithTheInputAndStopsAtAQuarterOfTheMemory) {
    const uint64_t floor = formats::kModelBytesFloor;
    EXPECT_EQ(formats::ByteBudget(0).Limit(), std::min<uint64_t>(floor, formats::MemoryCap()));
    EXPECT_EQ(formats::ByteBudget(1 << 20).Limit(), std::min<uint64_t>(floor + (64ull << 20), formats::MemoryCap()));
    EXPECT_EQ(formats::ByteBudget(UINT64_MAX).Limit(), formats::MemoryCap());
    const formats::ByteBudget b(0);
    const size_t triangles = b.Limit() / sizeof(MeshTriangle);
    EXPECT_TRUE(b.Fits(0, triangles));
    EXPECT_FALSE(b.Fits(0, triangles + 1));
    EXPECT_FALSE(b.Fits(1, triangles));
    EXPECT_FALSE(b.Fits(SIZE_MAX, SIZE_MAX, UINT64_MAX));
}

// The OBJ reader works on bytes in memory and asks for its material files by name.
TEST(ObjText, MaterialFilesComeFromTheCallbackEachReadOnce) {
    std::map<std::string, int> asked;
    const std::map<std::string, std::string> files = {
        {"/m/a.mtl", "newmtl x\nmap_Kd x.png\nnewmtl y\nmap_Kd y.png\n"},
        {"/m/b.mtl", "newmtl x\nmap_Kd later.png\nnewmtl z\nmap_Kd z.png\n"},
    };
    const formats::MaterialFileReader lookup = [&](const std::string& path, std::string& text) {
        ++asked[path];
        const auto it = files.find(path);
        if (it == files.end()) return false;
        text = it->second;
        return true;
    };
    formats::ImportedModel in;
    std::string error;
    ASSERT_TRUE(formats::ReadObjText("mtllib a.mtl b.mtl\nmtllib a.mtl\nmtllib gone.mtl\n"
                                     "mtllib gone.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                     "usemtl x\nf 1 2 3\nusemtl z\nf 1 2 3\n",
                                     "/m/in.obj", lookup, in, error))
        << error;
    EXPECT_EQ(in.textures, (std::vector<std::string>{"/m/x.png", "/m/z.png"}));
    EXPECT_EQ(asked["/m/a.mtl"], 1);
    EXPECT_EQ(asked["/m/b.mtl"], 1);
    ASSERT_EQ(in.warnings.size(), 1u);
    EXPECT_NE(in.warnings[0].find("\"gone.mtl\""), std::string::npos);
}

}  // namespace
}  // namespace formats_test
