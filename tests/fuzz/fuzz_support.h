#pragma once

// What the fuzz targets share: a private working folder, files written from the input, a texture
// table that accepts every name, and exact comparison of loaded models.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/format_io.h"
#include "model/model.h"
#include "model/texture_names.h"
#include "model/pak_archive.h"

namespace fuzz {

// Stops the run with a message; libFuzzer keeps the input that got here.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
inline void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

// A fresh folder under TMPDIR for the scratch files, with a "data" folder for the archives the
// loader looks for; removed at exit. Returns its path with a trailing slash.
inline const std::string& Workspace() {
    // Kept for the whole run: the exit handler that removes the folder still needs the name.
    static const std::string* dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vexmora-fuzz-XXXXXX").string();
        Check(mkdtemp(pattern.data()) != nullptr, "cannot make a working folder");
        std::filesystem::create_directory(pattern + "/data");
        auto* made = new std::string(pattern + "/");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Workspace(), ec);
        });
        return made;
    }();
    return *dir;
}

// Makes the workspace the working directory while it lives (the loader finds its archive
// relative to it); libFuzzer's own paths are relative to the folder it started in.
class InWorkspace {
  public:
    InWorkspace() : previous(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        Check(previous >= 0 && ::chdir(Workspace().c_str()) == 0,
              "cannot enter the working folder");
    }
    ~InWorkspace() {
        Check(::fchdir(previous) == 0, "cannot leave the working folder");
        ::close(previous);
    }
    InWorkspace(const InWorkspace&) = delete;
    InWorkspace& operator=(const InWorkspace&) = delete;

  private:
    int previous;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Check(static_cast<bool>(out), "cannot write a scratch file");
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A packed archive holding one entry.
inline std::string OneEntryArchive(const std::string& name, const std::string& content) {
    std::string header(kPakHeaderSize, '\0');
    const uint32_t count = 1;
    std::memcpy(&header[12], &count, 4);
    std::string entry(kPakEntrySize, '\0');
    std::memcpy(&entry[0], name.data(), std::min(name.size(), kPakNameSize - 1));
    const uint32_t size = static_cast<uint32_t>(content.size());
    const uint32_t offset = static_cast<uint32_t>(kPakHeaderSize + kPakEntrySize);
    std::memcpy(&entry[32], &size, 4);
    std::memcpy(&entry[36], &offset, 4);
    std::string body = entry + content;
    for (char& c : body) c = static_cast<char>(static_cast<uint8_t>(c) + kPakScramble);
    return header + body;
}

// The texture table as model loading sees it: every name loads; byte-identical names share a slot.
using Textures = TextureNameTable;

inline bool SameFloat(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every field a model file carries, compared exactly; `expect` maps the first model's floats to
// the values the second one should hold.
template <class Map>
bool SameModel(const CKestruneModel& a, const CKestruneModel& b, Map expect) {
    if (a.points.size() != b.points.size() || a.triangles.size() != b.triangles.size())
        return false;
    for (size_t i = 0; i < a.points.size(); ++i) {
        const Vec3 &p = a.points[i].position, &q = b.points[i].position;
        if (!SameFloat(expect(p.x), q.x) || !SameFloat(expect(p.y), q.y) ||
            !SameFloat(expect(p.z), q.z))
            return false;
    }
    for (size_t j = 0; j < a.triangles.size(); ++j) {
        const MeshTriangle &s = a.triangles[j], &t = b.triangles[j];
        if (s.texture != t.texture || s.group != t.group) return false;
        for (int k = 0; k < 3; ++k) {
            if (s.point_index[k] != t.point_index[k]) return false;
            if (!SameFloat(expect(s.uv[k].x), t.uv[k].x) ||
                !SameFloat(expect(s.uv[k].y), t.uv[k].y))
                return false;
        }
    }
    return true;
}

// What every accepted model satisfies.
inline void CheckConsistent(const CKestruneModel& m, const Textures& textures) {
    for (const MeshTriangle& t : m.triangles) {
        for (int p : t.point_index)
            Check(p >= 0 && p < m.Point_Get_Count(), "corner outside the points");
        Check(t.texture >= -1 && t.texture < textures.Texture_Count(), "texture outside the table");
    }
    for (const std::string& name : textures.Names())
        Check(!name.empty() && name.find_first_of("\r\n") == std::string::npos,
              "texture name with a line end");
}

// What every imported model satisfies: corners and slots in range, finite points, texture names
// without control characters, and no more memory than its budget.
inline void CheckImported(const formats::ImportedModel& m, const formats::ByteBudget& budget) {
    const int textures = static_cast<int>(m.textures.size());
    for (const MeshTriangle& t : m.model.triangles) {
        for (int p : t.point_index)
            Check(p >= 0 && p < m.model.Point_Get_Count(), "corner outside the points");
        Check(t.texture >= -1 && t.texture < textures, "texture outside the table");
    }
    for (const MeshPoint& p : m.model.points)
        Check(std::isfinite(p.position.x) && std::isfinite(p.position.y) &&
                  std::isfinite(p.position.z),
              "a point that is not a finite number");
    for (const std::string& name : m.textures)
        Check(!name.empty() && formats::BadTextureName(name).empty(),
              "a texture name a writer cannot pass on");
    Check(budget.Fits(m.model.points.size(), m.model.triangles.size()),
          "a model beyond its memory budget");
}

}  // namespace fuzz
