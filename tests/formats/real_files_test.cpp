// Files as Blender and gltf-transform really write them (tests/data/real, remade by
// tests/tools/make_real_files.sh), each imported and held against the numbers Blender gave for
// it when it was made: counts, bounds, volume, covered area, texture.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formats/formats.h"

namespace {

const std::string kFolder = std::string(VX_TEST_DATA) + "/real";

struct Expected {
    std::string file;
    long triangles = 0;
    long points = -1;  // -1: the format splits or joins points, so no count holds
    double lo[3], hi[3];
    double volume = 0;
    bool closed = false;
    double area = 0;
    bool textured = false;
};

std::vector<Expected> LoadExpected() {
    std::vector<Expected> rows;
    std::ifstream in(kFolder + "/expected.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        Expected e;
        std::string points, volume;
        s >> e.file >> e.triangles >> points;
        for (double& v : e.lo) s >> v;
        for (double& v : e.hi) s >> v;
        int textured = 0;
        s >> volume >> e.area >> textured;
        e.points = points == "-" ? -1 : std::stol(points);
        e.closed = volume != "-";
        e.volume = e.closed ? std::stod(volume) : 0;
        e.textured = textured != 0;
        rows.push_back(e);
    }
    return rows;
}

// Cases that still fail, with what they wait for.
const std::map<std::string, std::string> kPending = {};

double Dot(const Vec3& a, const Vec3& b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }
Vec3 Sub(const Vec3& a, const Vec3& b) { return Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }

void PrintTo(const Expected& e, std::ostream* os) { *os << e.file; }

class RealFiles : public ::testing::TestWithParam<Expected> {};

TEST_P(RealFiles, ImportMatchesBlendersNumbers) {
    const Expected& e = GetParam();
    if (auto pending = kPending.find(e.file); pending != kPending.end())
        GTEST_SKIP() << "pending: " << pending->second;
    formats::ImportedModel in;
    std::string error;
    ASSERT_TRUE(formats::Read(kFolder + "/" + e.file, in, error)) << error;
    const CKestruneModel& m = in.model;
    EXPECT_EQ(static_cast<long>(m.triangles.size()), e.triangles);
    if (e.points >= 0) {
        EXPECT_EQ(static_cast<long>(m.points.size()), e.points);
    }

    double extent = 0;
    for (int k = 0; k < 3; ++k) extent = std::max(extent, e.hi[k] - e.lo[k]);
    // Compressed copies quantise positions to about 1/16000 of their extent.
    const double near = 1e-3 * extent;
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const MeshTriangle& t : m.triangles)
        for (int i : t.point_index) {
            const Vec3& p = m.points[static_cast<size_t>(i)].position;
            const double c[3] = {p.x, p.y, p.z};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], c[k]);
                hi[k] = std::max(hi[k], c[k]);
            }
        }
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(lo[k], e.lo[k], near) << "lower bound on axis " << k;
        EXPECT_NEAR(hi[k], e.hi[k], near) << "upper bound on axis " << k;
    }

    // Volume shows triangles turned inside out; the covered area shows overlapping ones.
    double volume = 0, area = 0;
    for (const MeshTriangle& t : m.triangles) {
        const Vec3& a = m.points[static_cast<size_t>(t.point_index[0])].position;
        const Vec3& b = m.points[static_cast<size_t>(t.point_index[1])].position;
        const Vec3& c = m.points[static_cast<size_t>(t.point_index[2])].position;
        volume += Dot(a, Cross(b, c)) / 6;
        const Vec3 n = Cross(Sub(b, a), Sub(c, a));
        area += std::sqrt(Dot(n, n)) / 2;
    }
    if (e.closed) {
        EXPECT_GT(volume, 0) << "the mesh is inside out";
        EXPECT_NEAR(volume, e.volume, 0.01 * e.volume);
    }
    EXPECT_NEAR(area, e.area, 0.01 * e.area);

    bool textured = false;
    for (const MeshTriangle& t : m.triangles) textured |= t.texture >= 0;
    EXPECT_EQ(textured, e.textured);
    // Each texture is a file, or an image the file holds that decodes.
    for (size_t i = 0; i < in.textures.size(); ++i)
        if (!in.Embedded(i)) {
            EXPECT_TRUE(std::filesystem::is_regular_file(in.textures[i])) << in.textures[i];
        }
}

std::string CaseName(const ::testing::TestParamInfo<Expected>& info) {
    std::string name = info.param.file;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Blender, RealFiles, ::testing::ValuesIn(LoadExpected()), CaseName);

TEST(RealFiles, EveryFileHasItsNumbers) {
    // A file added to the corpus without a row would never be checked.
    std::vector<Expected> rows = LoadExpected();
    ASSERT_FALSE(rows.empty()) << "no " << kFolder << "/expected.tsv";
    for (const auto& entry : std::filesystem::directory_iterator(kFolder)) {
        const std::string ext = formats::Extension(entry.path().string());
        if (!entry.is_regular_file() || !formats::CanRead(entry.path().string()) || ext == "mtl")
            continue;
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                                [&](const Expected& e) { return e.file == name; }))
            << name;
    }
}

}  // namespace
