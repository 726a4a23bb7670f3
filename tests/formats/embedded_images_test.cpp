// Images inside model files: kept as texture slots with their bytes, written once beside every
// file that names them, and carried inside every GLB.

#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <assimp/Importer.hpp>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "formats/format_io.h"
#include "formats/formats.h"
#include "formats/formats_fixture.h"
#include "formats/read_options.h"
#include "model/file_io.h"

namespace formats_test {
namespace {

using nlohmann::json;

const std::string kTexturedGlb = std::string(VX_TEST_DATA) + "/real/textured.glb";

std::string Base64(const std::string& bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 |
                           (unsigned char)bytes[i + 2];
        for (int s : {18, 12, 6, 0}) out += table[(v >> s) & 63];
    }
    if (i < bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16;
        if (i + 1 < bytes.size()) v |= (unsigned char)bytes[i + 1] << 8;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A 2 x 1 BMP (24-bit, bottom row first).
std::string TinyBmp() {
    std::string b = "BM";
    auto u32 = [&](unsigned v) { for (int k = 0; k < 4; ++k) b += char((v >> (8 * k)) & 255); };
    auto u16 = [&](unsigned v) { b += char(v & 255); b += char(v >> 8); };
    u32(62); u32(0); u32(54);                      // file size, reserved, pixel offset
    u32(40); u32(2); u32(1); u16(1); u16(24);      // header size, width, height, planes, bits
    u32(0); u32(8); u32(2835); u32(2835); u32(0); u32(0);
    b += std::string("\x00\x00\xff\x00\xff\x00\x00\x00", 8);  // red, green, padded to 4 bytes
    return b;
}

// One textured triangle whose image is a `data:` URI of `bytes`.
std::string GltfWithDataUri(const std::string& bytes, const std::string& imageName) {
    std::string bin;
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float uvs[] = {0, 0, 1, 0, 0, 1};
    bin.append(reinterpret_cast<const char*>(positions), sizeof positions);
    bin.append(reinterpret_cast<const char*>(uvs), sizeof uvs);
    json image = {{"uri", "data:image/png;base64," + Base64(bytes)}};
    if (!imageName.empty()) image["name"] = imageName;
    const json doc = {
        {"asset", {{"version", "2.0"}}},
        {"scene", 0},
        {"scenes", {{{"nodes", {0}}}}},
        {"nodes", {{{"mesh", 0}}}},
        {"meshes",
         {{{"primitives", {{{"attributes", {{"POSITION", 0}, {"TEXCOORD_0", 1}}}, {"material", 0}}}}}}},
        {"materials", {{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}}},
        {"textures", {{{"source", 0}}}},
        {"images", {image}},
        {"buffers",
         {{{"byteLength", bin.size()},
           {"uri", "data:application/octet-stream;base64," + Base64(bin)}}}},
        {"bufferViews",
         {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 36}},
          {{"buffer", 0}, {"byteOffset", 36}, {"byteLength", 24}}}},
        {"accessors",
         {{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"},
           {"min", {0, 0, 0}}, {"max", {1, 1, 0}}},
          {{"bufferView", 1}, {"componentType", 5126}, {"count", 3}, {"type", "VEC2"}}}},
    };
    return doc.dump();
}

TEST(EmbeddedImages, ComeInAsTextureSlotsNamedFromTheFileAndTheImage) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string imageName;
        std::string slotName;  // after the file's path; empty: no slot, a warning instead
        bool samebytes;        // kept as they came (PNG, JPEG) rather than turned into PNG
    };
    const Case cases[] = {
        {"PNG by its name", TinyPng(), "checker", "#checker", true},
        {"PNG by its number", TinyPng(), "", "#image0", true},
        // Only the kinds a texture really is come in from a file; the rest are named and left out.
        {"BMP, left out", TinyBmp(), "bricks", "", false},
        {"not an image", "no picture here", "broken", "", false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string file = dir / "model.gltf";
        WriteText(file, GltfWithDataUri(c.bytes, c.imageName));
        formats::ImportedModel in;
        std::string error;
        ASSERT_TRUE(formats::Read(file, in, error)) << c.what << ": " << error;
        ASSERT_EQ(in.model.Triangle_Get_Count(), 1) << c.what;
        if (c.slotName.empty()) {
            EXPECT_TRUE(in.textures.empty()) << c.what;
            EXPECT_EQ(in.model.triangles[0].texture, -1) << c.what;
            ASSERT_EQ(in.warnings.size(), 1u) << c.what;
            EXPECT_NE(in.warnings[0].find("\"" + c.imageName + "\""), std::string::npos)
                << in.warnings[0];
            EXPECT_NE(in.warnings[0].find("could not be decoded"), std::string::npos)
                << in.warnings[0];
            continue;
        }
        EXPECT_TRUE(in.warnings.empty()) << c.what;
        ASSERT_EQ(in.textures, std::vector<std::string>{file + c.slotName}) << c.what;
        EXPECT_EQ(in.model.triangles[0].texture, 0) << c.what;
        const EmbeddedImageRef image = in.Embedded(0);
        ASSERT_TRUE(image) << c.what;
        if (c.samebytes)
            EXPECT_EQ(image->bytes, c.bytes) << c.what;
        else
            EXPECT_EQ(EmbeddedImageExtension(image->bytes), "png") << c.what;
    }
}

TEST(EmbeddedImages, TheGlbsImageComesInWithItsBytes) {
    formats::ImportedModel in;
    std::string error;
    ASSERT_TRUE(formats::Read(kTexturedGlb, in, error)) << error;
    ASSERT_EQ(in.textures, std::vector<std::string>{kTexturedGlb + "#checker"});
    ASSERT_TRUE(in.Embedded(0));
    EXPECT_EQ(in.Embedded(0)->bytes,
              ReadText(std::string(VX_TEST_DATA) + "/real/textures/checker.png"));
    EXPECT_TRUE(in.warnings.empty());
}

// The written file names the image file beside it, and reads back with it.
std::string NamedImage(const std::string& file) {
    formats::ImportedModel back;
    std::string error;
    if (!formats::Read(file, back, error)) return "unreadable: " + error;
    if (back.textures.size() != 1 || back.Embedded(0)) return "not one texture file";
    return back.textures[0];
}

TEST(EmbeddedImages, AreWrittenOnceBesideTheTargetAndTheFileNamesThem) {
    formats::ImportedModel in;
    std::string error;
    ASSERT_TRUE(formats::Read(kTexturedGlb, in, error)) << error;
    const std::string png = in.Embedded(0)->bytes;
    for (const char* ext : {"dat", "obj", "gltf"}) {
        TempDir dir;
        const std::string target = dir / (std::string("scene.") + ext);
        ASSERT_TRUE(formats::Write(in.model, in.textures, in.embedded, target, error))
            << ext << ": " << error;
        const std::string image = dir / "scene_checker.png";
        EXPECT_EQ(ReadText(image), png) << ext;
        EXPECT_EQ(std::filesystem::canonical(NamedImage(target)), std::filesystem::canonical(image))
            << ext;
        // Written again, it is replaced, not joined by a second copy.
        ASSERT_TRUE(formats::Write(in.model, in.textures, in.embedded, target, error)) << error;
        size_t images = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            images += entry.path().extension() == ".png";
        EXPECT_EQ(images, 1u) << ext;
    }
}

TEST(EmbeddedImages, AFailedImageLeavesTheOldFileAsItWas) {
    formats::ImportedModel in;
    std::string error;
    ASSERT_TRUE(formats::Read(kTexturedGlb, in, error)) << error;
    // An image larger than the file-size limit (standing in for a full disk), which the main
    // file alone would fit.
    const std::string big = in.Embedded(0)->bytes + std::string(4096, '\0');
    in.embedded[0] = std::make_shared<const EmbeddedImage>(EmbeddedImage{"checker", big});
    for (const char* ext : {"dat", "obj", "gltf"}) {
        TempDir dir;
        const std::string target = dir / (std::string("scene.") + ext);
        WriteText(target, "old");
        signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = big.size() - 1;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool ok = formats::Write(in.model, in.textures, in.embedded, target, error);
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, SIG_DFL);
        EXPECT_FALSE(ok) << ext;
        EXPECT_EQ(ReadText(target), "old") << ext;
    }
}

// What a save finds beside its target, and the names it gives: a neighbour's file of the
// image's name is kept (the image takes the next free name), a label of 252 characters still
// makes a file the file system takes, and a target named relative to the working folder lists
// its images so that they are found from its own folder.
TEST(EmbeddedImages, NeighboursAreKeptAndNamesFitWhereverTheTargetIs) {
    formats::ImportedModel in;
    std::string error;
    ASSERT_TRUE(formats::Read(kTexturedGlb, in, error)) << error;
    const std::string png = in.Embedded(0)->bytes;
    formats::ImportedModel longName = in;
    longName.embedded[0] =
        std::make_shared<const EmbeddedImage>(EmbeddedImage{std::string(252, 'n'), png});
    for (const char* ext : {"dat", "obj", "gltf"}) {
        SCOPED_TRACE(ext);
        TempDir dir;
        const std::string target = dir / (std::string("scene.") + ext);
        WriteText(dir / "scene_checker.png", "a neighbour's picture");
        ASSERT_TRUE(formats::Write(in.model, in.textures, in.embedded, target, error)) << error;
        EXPECT_EQ(ReadText(dir / "scene_checker.png"), "a neighbour's picture");
        EXPECT_EQ(ReadText(dir / "scene_checker_2.png"), png);
        EXPECT_EQ(std::filesystem::canonical(NamedImage(target)),
                  std::filesystem::canonical(dir / "scene_checker_2.png"));
        // Saved again: its own file is written again, not a third one.
        ASSERT_TRUE(formats::Write(in.model, in.textures, in.embedded, target, error)) << error;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "scene_checker_3.png"));

        TempDir far;
        const std::string longTarget = far / (std::string("long.") + ext);
        ASSERT_TRUE(formats::Write(longName.model, longName.textures, longName.embedded,
                                   longTarget, error))
            << error;
        const std::string image = NamedImage(longTarget);
        EXPECT_LE(std::filesystem::path(image).filename().string().size(), 255u) << image;
        EXPECT_EQ(ReadText(image), png);

        // Relative to a working folder that is not the target's.
        TempDir work;
        std::filesystem::create_directory(work.path() / "rel");
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(work.path());
        const bool written = formats::Write(in.model, in.textures, in.embedded,
                                            std::string("rel/scene.") + ext, error);
        std::filesystem::current_path(previous);
        ASSERT_TRUE(written) << error;
        EXPECT_EQ(std::filesystem::canonical(NamedImage(work / (std::string("rel/scene.") + ext))),
                  std::filesystem::canonical(work / "rel/scene_checker.png"));
        if (std::string(ext) == "dat") {
            // Listed beside the file, by the name alone.
            EXPECT_NE(ReadText(work / "rel/scene.dat").find("\nscene_checker.png\n"),
                      std::string::npos);
        }
    }
}

TEST(EmbeddedImages, AGlbCarriesEveryImageInsideAndTheJudgesAgree) {
    TempDir dir;
    formats::ImportedModel in;
    std::string error;
    ASSERT_TRUE(formats::Read(kTexturedGlb, in, error)) << error;
    // A second texture from a file on disk, in a kind glTF does not know.
    WriteText(dir / "bricks.bmp", TinyBmp());
    in.textures.push_back(dir / "bricks.bmp");
    in.embedded.resize(in.textures.size());
    in.model.triangles[0].texture = 1;
    const std::string glb = dir / "out.glb";
    ASSERT_TRUE(formats::Write(in.model, in.textures, in.embedded, glb, error)) << error;
    // Nothing beside it: the GLB alone holds the images.
    const auto files = std::distance(std::filesystem::directory_iterator(dir.path()),
                                     std::filesystem::directory_iterator());
    EXPECT_EQ(files, 2);

    formats::ImportedModel back;
    ASSERT_TRUE(formats::Read(glb, back, error)) << error;
    // Each image keeps its name: the embedded one's label, the file's stem.
    ASSERT_EQ(back.textures, (std::vector<std::string>{glb + "#checker", glb + "#bricks"}));
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(back.Embedded(i)) << back.textures[i];
        EXPECT_EQ(EmbeddedImageExtension(back.Embedded(i)->bytes), "png");
    }
    EXPECT_EQ(back.Embedded(0)->bytes, in.Embedded(0)->bytes);

    if (std::getenv("VEXMORA_NODE_MODULES") != nullptr) {
        const char* modules = std::getenv("VEXMORA_NODE_MODULES");
        const std::string command = "NODE_PATH='" + std::string(modules) +
                                    "' node '" VX_TOOLS_DIR "/validate_gltf.js' '" + glb + "' 2>&1";
        std::FILE* p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string verdict;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p) != nullptr) verdict += buffer;
        pclose(p);
        EXPECT_NE(verdict.find("errors 0 "), std::string::npos) << verdict;
    }
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(glb, 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumTextures, 2u);
    for (unsigned i = 0; i < scene->mNumTextures; ++i)
        EXPECT_EQ(scene->mTextures[i]->mHeight, 0u);  // kept as the encoded file
}

TEST(EmbeddedImages, ComeThroughTheAssimpWorker) {
    // Assimp reads a GLB too; its images come as the library's embedded textures.
    TempDir dir;
    formats::ImportedModel in;
    std::string error;
    ASSERT_TRUE(formats::ReadWithAssimpHere(kTexturedGlb, formats::ByteBudget(1 << 20), in, error))
        << error;
    ASSERT_EQ(in.textures.size(), 1u);
    ASSERT_TRUE(in.Embedded(0));
    EXPECT_EQ(in.Embedded(0)->bytes,
              ReadText(std::string(VX_TEST_DATA) + "/real/textures/checker.png"));
    EXPECT_EQ(in.textures[0].rfind(kTexturedGlb + "#", 0), 0u) << in.textures[0];

    // The reply carries it to the editor, which checks it again.
    formats::ImportedModel decoded;
    ASSERT_TRUE(formats::DecodeWorkerReply(formats::EncodeWorkerReply(&in, ""),
                                           formats::ByteBudget(1 << 20), decoded, error))
        << error;
    ASSERT_TRUE(decoded.Embedded(0));
    EXPECT_EQ(decoded.Embedded(0)->bytes, in.Embedded(0)->bytes);
    EXPECT_EQ(decoded.textures, in.textures);

    // Bytes that are no PNG or JPEG are a forged reply.
    formats::ImportedModel forged = in;
    forged.embedded[0] = std::make_shared<const EmbeddedImage>(EmbeddedImage{"x", "BM..."});
    formats::ImportedModel refused;
    EXPECT_FALSE(formats::DecodeWorkerReply(formats::EncodeWorkerReply(&forged, ""),
                                            formats::ByteBudget(1 << 20), refused, error));
}

}  // namespace
// A GLB whose binary chunk is big is read by another route (the chunk handed over as buffer 0's
// file, in one copy): it must give what the small route gives, its image included, and refuse
// the same damage.
TEST(EmbeddedImages, ABigGlbReadsLikeASmallOneAndRefusesTheSameDamage) {
    formats::ImportedModel in;
    std::string error;
    ASSERT_TRUE(formats::Read(kTexturedGlb, in, error)) << error;
    CKestruneModel big = in.model;
    // A textured grid whose corners disagree on uv, so points split into several vertices:
    // several megabytes of binary chunk.
    const int n = 320, first = static_cast<int>(big.points.size());
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            big.points.push_back(MeshPoint{Vec3(1, 1, 1), Vec3(x * 0.01f, y * 0.01f, 0.5f)});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = first + y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            const float u = x * 0.25f;
            big.triangles.push_back(Tri(a, b, d, 0, 0, {u, 0, 0}, {u + 0.5f, 0, 0}, {u, 1, 0}));
            big.triangles.push_back(Tri(a, d, c, 0, 0, {u, 1, 0}, {u, 0, 0}, {u + 0.5f, 1, 0}));
        }
    TempDir dir;
    const std::string glb = dir / "big.glb";
    ASSERT_TRUE(formats::Write(big, in.textures, in.embedded, glb, error)) << error;
    ASSERT_GT(std::filesystem::file_size(glb), 8u << 20);

    formats::ImportedModel back;
    // Points kept apart: the big mesh has some at one position.
    ASSERT_TRUE(formats::Read(glb, back, error,
                              formats::ReadOptions(formats::UpAxis::kDefault, false)))
        << error;
    ExpectSameMesh(big, back.model);
    ASSERT_EQ(back.textures, std::vector<std::string>{glb + "#checker"});
    ASSERT_TRUE(back.Embedded(0));
    EXPECT_EQ(back.Embedded(0)->bytes, in.Embedded(0)->bytes);
    EXPECT_TRUE(back.warnings.empty());

    // Buffer 0 claiming more bytes than the chunk holds: the same number of digits keeps the
    // JSON chunk's length.
    std::string bytes = ReadText(glb);
    const size_t at = bytes.find("\"byteLength\":", bytes.find("\"buffers\""));
    ASSERT_NE(at, std::string::npos);
    size_t digits = at + 13;
    while (std::isdigit(static_cast<unsigned char>(bytes[digits]))) bytes[digits++] = '9';
    const std::string damaged = dir / "damaged.glb";
    WriteText(damaged, bytes);
    formats::ImportedModel refused;
    EXPECT_FALSE(formats::Read(damaged, refused, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace formats_test
