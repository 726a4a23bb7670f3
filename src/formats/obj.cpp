// OBJ + MTL. The editor's mesh maps onto OBJ one to one (a point per `v`, a triangle per face
// corner triple), so this reader and writer are our own: index-faithful and fast.

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "formats/format_io.h"
#include "formats/polygon.h"

namespace formats {

namespace {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
inline bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

const char* SkipBlanks(const char* p, const char* e) {
    while (p < e && IsBlank(*p)) ++p;
    return p;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The common short decimal ("-12.5", "0.8345123", "1e-3") without the general library path:
// at most 19 digits and a power of ten up to 22, where the double result of one multiplication
// or division is correctly rounded. Rounding that double to float again gives the float nearest
// to the text unless the double lies exactly halfway between two floats; that case, and every
// other form, returns null and is left to std::from_chars.
inline const char* FastFloat(const char* p, const char* e, float& value) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* q = p;
    const bool negative = q < e && *q == '-';
    q += negative;
    uint64_t mantissa = 0;
    const char* start = q;
    unsigned d;
    while (q < e && (d = static_cast<unsigned char>(*q) - '0') < 10) {
        mantissa = mantissa * 10 + d;
        ++q;
    }
    int count = static_cast<int>(q - start);
    int exponent = 0;
    if (q < e && *q == '.') {
        const char* fraction = ++q;
        while (q < e && (d = static_cast<unsigned char>(*q) - '0') < 10) {
            mantissa = mantissa * 10 + d;
            ++q;
        }
        exponent = -static_cast<int>(q - fraction);
        count += static_cast<int>(q - fraction);
    }
    // Up to 19 digits cannot overflow 64 bits.
    if (count == 0 || count > 19) return nullptr;
    if (q < e && (*q == 'e' || *q == 'E')) {
        const char* x = q + 1;
        const bool minus = x < e && *x == '-';
        if (x < e && (*x == '-' || *x == '+')) ++x;
        int n = 0;
        const char* xs = x;
        while (x < e && (d = static_cast<unsigned char>(*x) - '0') < 10 && n < 1000) {
            n = n * 10 + static_cast<int>(d);
            ++x;
        }
        if (x == xs) return nullptr;
        exponent += minus ? -n : n;
        q = x;
    }
    if (q < e && !IsBlank(*q) && *q != '\n') return nullptr;
    if (exponent < -22 || exponent > 22 || mantissa > (uint64_t(1) << 53)) return nullptr;
    double v = static_cast<double>(mantissa);
    v = exponent < 0 ? v / kPowers[-exponent] : v * kPowers[exponent];
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    if ((bits & ((uint64_t(1) << 29) - 1)) == (uint64_t(1) << 28)) return nullptr;  // halfway
    const float f = static_cast<float>(v);
    if (std::isinf(f)) return nullptr;
    value = negative ? -f : f;
    return q;
}

// One number; false when there is none. Values too large for a float come back as infinity so
// the caller reports them like any other non-finite number.
inline bool NextFloat(const char*& p, const char* e, float& value) {
    p = SkipBlanks(p, e);
    if (p < e && *p == '+') ++p;
    if (const char* next = FastFloat(p, e, value)) {
        p = next;
        return true;
    }
    const auto [next, ec] = std::from_chars(p, e, value);
    if (next == p) return false;
    if (ec == std::errc::result_out_of_range) {
        // Too small for a float rounds to zero (or the smallest float), as strtof would give;
        // only a real overflow is infinite.
        double wide = 0.0;
        std::from_chars(p, next, wide);
        value = static_cast<float>(wide);
    }
    p = next;
    return true;
}

struct Material {
    std::string name;
    std::string texture;  // resolved path of map_Kd, or empty
    bool coloured = false;  // a Kd other than white: a colour the editor cannot show
};

// The file name at the end of a map statement, after any options ("-s 1 1 1", "-clamp on").
std::string_view MapFileName(std::string_view rest) {
    rest = Trim(rest);
    while (!rest.empty() && rest.front() == '-') {
        const size_t space = rest.find_first_of(" \t");
        if (space == std::string_view::npos) return {};
        rest = Trim(rest.substr(space));
        // The option's arguments: numbers and on/off.
        for (;;) {
            const size_t end = rest.find_first_of(" \t");
            if (end == std::string_view::npos) break;
            const std::string_view word = rest.substr(0, end);
            float ignored = 0;
            const bool number =
                std::from_chars(word.data(), word.data() + word.size(), ignored).ptr ==
                word.data() + word.size();
            if (!number && word != "on" && word != "off") break;
            rest = Trim(rest.substr(end));
        }
    }
    return rest;
}

// Windows tools write "textures\checker.png"; a name with backslashes that is not a file here
// is taken with slashes.
std::string TextureFile(const std::string& folder, std::string name) {
    std::string path = ResolveAgainst(folder, name);
    if (name.find('\\') == std::string::npos) return path;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return path;
    std::replace(name.begin(), name.end(), '\\', '/');
    return ResolveAgainst(folder, name);
}

// Adds the materials of one MTL file's text. A material defined again keeps its first
// definition. False with `error` when a texture name cannot be kept.
bool ReadMtl(std::string_view text, const std::string& path, std::vector<Material>& materials,
             std::unordered_map<std::string, std::size_t>& byName, std::string& error) {
    const std::string folder = FolderOf(path);
    size_t pos = 0, line = 0;
    Material* current = nullptr;
    while (pos < text.size()) {
        ++line;
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        const std::string_view whole = Trim(text.substr(pos, eol - pos));
        pos = eol + 1;
        const size_t space = whole.find_first_of(" \t");
        const std::string_view key = whole.substr(0, space);
        const std::string_view rest =
            space == std::string_view::npos ? std::string_view() : Trim(whole.substr(space));
        if (key == "newmtl") {
            current = nullptr;
            if (byName.emplace(std::string(rest), materials.size()).second) {
                materials.push_back({std::string(rest), {}});
                current = &materials.back();
            }
        } else if (current != nullptr && key == "map_Kd") {
            const std::string_view name = MapFileName(rest);
            if (const std::string why = BadTextureName(name); !why.empty()) {
                error = "\"" + FileNameOf(path) + "\" line " + std::to_string(line) + ": " + why;
                return false;
            }
            if (!name.empty()) {
                // The folder comes from the `mtllib` name, which may hold what the map name does not.
                std::string file = TextureFile(folder, std::string(name));
                if (const std::string why = BadTextureName(file); !why.empty()) {
                    error = "\"" + FileNameOf(path) + "\" line " + std::to_string(line) + ": " + why;
                    return false;
                }
                current->texture = std::move(file);
            }
        } else if (current != nullptr && key == "Kd") {
            float rgb[3] = {1, 1, 1};
            const char* p = rest.data();
            const char* const e = p + rest.size();
            for (float& c : rgb) {
                p = SkipBlanks(p, e);
                const auto [next, ec] = std::from_chars(p, e, c);
                if (ec != std::errc()) break;
                p = next;
            }
            current->coloured = rgb[0] != 1 || rgb[1] != 1 || rgb[2] != 1;
        }
    }
    return true;
}

// The whole text as one block, for the in-memory entry.
class TextBlock {
  public:
    explicit TextBlock(std::string_view text) : text_(text) {}
    bool Next(std::string_view& block, std::string&) {
        block = done_ ? std::string_view() : text_;
        done_ = true;
        return true;
    }
    bool Rewind(std::string&) {
        done_ = false;
        return true;
    }

  private:
    std::string_view text_;
    bool done_ = false;
};

class ObjReader {
  public:
    ObjReader(const std::string& path, const MaterialFileReader& materialFile,
              std::uint64_t inputBytes, ImportedModel& out, const Progress& progress = {})
        : path_(path), materialFile_(materialFile), budget_(inputBytes), out_(out),
          progress_(progress), inputBytes_(inputBytes) {}

    template <class Source>
    bool Run(Source& file, std::string& error) {
        // A first pass counts what to reserve, so the arrays are allocated once at their size.
        std::string_view block;
        size_t line = 1;
        std::uint64_t counted = 0;
        for (;;) {
            if (!file.Next(block, error)) return false;
            if (block.empty()) break;
            counted += block.size();
            // The counting pass is about a tenth of the work.
            if (!Tell(0.1 * Fraction(counted), error)) return false;
            line = Count(block, line);
            if (!error_.empty()) {
                error = error_;
                return false;
            }
        }
        // The counts are what the file states; the budget says whether they may be built.
        const std::uint64_t uvBytes = std::uint64_t{texcoords_} * sizeof(uvs_[0]);
        if (!budget_.Fits(vertices_, faces_, uvBytes)) {
            error = budget_.Refusal();
            return false;
        }
        maxTriangles_ = (budget_.Limit() - vertices_ * sizeof(MeshPoint) - uvBytes) /
                        sizeof(MeshTriangle);
        CKestruneModel& m = out_.model;
        m.points.reserve(vertices_);
        m.triangles.reserve(faces_);
        uvs_.reserve(texcoords_);
        AdviseHugePages(m.points.data(), m.points.capacity() * sizeof(MeshPoint));
        AdviseHugePages(m.triangles.data(), m.triangles.capacity() * sizeof(MeshTriangle));
        AdviseHugePages(uvs_.data(), uvs_.capacity() * sizeof(uvs_[0]));

        if (!file.Rewind(error)) return false;
        line_ = 1;
        std::uint64_t read = 0;
        for (;;) {
            if (!file.Next(block, error)) return false;
            if (block.empty()) break;
            const char* p = block.data();
            const char* const end = p + block.size();
            for (; p < end; ++line_) {
                const char* eol =
                    static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
                if (eol == nullptr) eol = end;
                if (!Line(SkipBlanks(p, eol), eol)) {
                    error = error_;
                    return false;
                }
                p = eol + 1;
                // A look at the clock's worth of lines, so the listener costs nothing measurable.
                if ((line_ & 0xFFFF) == 0 &&
                    !Tell(0.1 + 0.9 * Fraction(read + static_cast<std::uint64_t>(p - block.data())),
                          error))
                    return false;
            }
            read += block.size();
        }
        Finish();
        return true;
    }

  private:
    double Fraction(std::uint64_t bytes) const {
        return inputBytes_ == 0 ? 1.0 : std::min(1.0, double(bytes) / double(inputBytes_));
    }
    // False, with the error set, when the listener asked to stop.
    bool Tell(double fraction, std::string& error) {
        if (!progress_ || progress_(fraction)) return true;
        error = kCancelled;
        return false;
    }

    // A first quick pass: how much to reserve, and whether this is text at all.
    // Branch-free, so the compiler runs it over many bytes at once; every block starts a line.
    size_t Count(std::string_view text, size_t line) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(text.data());
        const size_t n = text.size();
        auto lineStart = [&](size_t i, unsigned char c1, unsigned char c2) {
            vertices_ += c1 == 'v' && (c2 == ' ' || c2 == '\t');
            texcoords_ += c1 == 'v' && c2 == 't';
            faces_ += c1 == 'f' && (c2 == ' ' || c2 == '\t');
            (void)i;
        };
        if (n >= 2) lineStart(0, b[0], b[1]);
        size_t v = 0, t = 0, f = 0, nul = 0, lines = 0;
        // Byte-wide sums over short runs keep the vector lanes narrow.
        for (size_t run = 0; run + 2 < n;) {
            const size_t stop = std::min(run + 255, n - 2);
            uint8_t rv = 0, rt = 0, rf = 0, rn = 0, rl = 0;
            for (size_t i = run; i < stop; ++i) {
                const uint8_t nl = b[i] == '\n';
                const uint8_t c1 = b[i + 1], c2 = b[i + 2];
                const uint8_t blank = (c2 == ' ') | (c2 == '\t');
                rv += nl & (c1 == 'v') & blank;
                rt += nl & (c1 == 'v') & (c2 == 't');
                rf += nl & (c1 == 'f') & blank;
                rl += nl;
                rn += b[i] == 0;
            }
            v += rv;
            t += rt;
            f += rf;
            lines += rl;
            nul += rn;
            run = stop;
        }
        for (size_t i = n >= 2 ? n - 2 : 0; i < n; ++i) {
            nul += b[i] == 0;
            lines += b[i] == '\n';
        }
        vertices_ += v;
        texcoords_ += t;
        faces_ += f;
        if (nul != 0) {
            const unsigned char* zero = static_cast<const unsigned char*>(std::memchr(b, 0, n));
            const size_t at = line + static_cast<size_t>(std::count(b, zero, '\n'));
            error_ = "line " + std::to_string(at) + ": this is not a text OBJ file";
        }
        return line + lines;
    }

    bool Fail(const std::string& what) {
        error_ = "line " + std::to_string(line_) + ": " + what;
        return false;
    }

    bool Line(const char* p, const char* e) {
        if (p == e || *p == '#') return true;
        // The statements of nearly every line, without building the keyword.
        if (e - p > 2 && IsBlank(p[1])) {
            if (p[0] == 'f') return Face(p + 1, e);
            if (p[0] == 'v') return Vertex(p + 1, e);
        } else if (e - p > 3 && p[0] == 'v' && p[1] == 't' && IsBlank(p[2])) {
            return TexCoord(p + 2, e);
        }
        const char* k = p;
        while (k < e && !IsBlank(*k)) ++k;
        const std::string_view key(p, static_cast<size_t>(k - p));
        if (key == "v") return Vertex(k, e);
        if (key == "vt") return TexCoord(k, e);
        if (key == "f") return Face(k, e);
        if (key == "usemtl") return UseMaterial(std::string(Trim({k, static_cast<size_t>(e - k)})));
        if (key == "mtllib") return MaterialLibrary(Trim({k, static_cast<size_t>(e - k)}));
        if (key == "g") return Group(Trim({k, static_cast<size_t>(e - k)}));
        // Tolerated and not needed: normals, objects, smoothing, lines, points, curves.
        const unsigned char c = static_cast<unsigned char>(key[0]);
        if (!std::isalpha(c) && c != '_')
            return Fail("unexpected text \"" + std::string(key.substr(0, 20)) + "\"");
        return true;
    }

    bool Vertex(const char* p, const char* e) {
        Vec3 v;
        if (!NextFloat(p, e, v.x) || !NextFloat(p, e, v.y) || !NextFloat(p, e, v.z))
            return Fail("a point needs three coordinates");
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            return Fail("a point coordinate is not a finite number");
        out_.model.points.push_back(MeshPoint{Vec3(1, 1, 1), v});
        return true;
    }

    bool TexCoord(const char* p, const char* e) {
        float u = 0, v = 0;
        if (!NextFloat(p, e, u)) return Fail("a texture coordinate needs a number");
        NextFloat(p, e, v);  // v is optional and 0 when absent
        if (!std::isfinite(u) || !std::isfinite(v))
            return Fail("a texture coordinate is not a finite number");
        uvs_.push_back({u, v});
        return true;
    }

    // One index of a corner: 1-based, or negative counting back from the latest element.
    bool Index(const char*& p, const char* e, size_t count, const char* what, int& out) {
        long long n = 0;
        const char* q = p;
        const bool negative = q < e && *q == '-';
        if (negative) ++q;
        const char* digits = q;
        while (q < e && static_cast<unsigned>(*q - '0') < 10 && q - digits < 12)
            n = n * 10 + (*q++ - '0');
        if (q == digits || (q < e && static_cast<unsigned>(*q - '0') < 10))
            return Fail(std::string("a face has a bad ") + what + " index");
        if (negative) n = -n;
        p = q;
        if (n == 0)
            return Fail(std::string("a face has ") + what + " index 0 (indices start at 1)");
        const long long i = n > 0 ? n - 1 : static_cast<long long>(count) + n;
        if (i < 0 || i >= static_cast<long long>(count))
            return Fail(std::string("a face's ") + what + " index " + std::to_string(n) +
                        " is out of range (" + std::to_string(count) + " " + what +
                        (count == 1 ? "" : "s") + " so far)");
        out = static_cast<int>(i);
        return true;
    }

    bool Face(const char* p, const char* e) {
        corners_.clear();
        for (;;) {
            p = SkipBlanks(p, e);
            if (p == e) break;
            Corner c;
            if (!Index(p, e, out_.model.points.size(), "point", c.point)) return false;
            if (p < e && *p == '/') {
                ++p;
                if (p < e && *p != '/') {
                    if (!Index(p, e, uvs_.size(), "texture coordinate", c.uv)) return false;
                }
                if (p < e && *p == '/') {
                    ++p;
                    long long normal = 0;  // normals are not kept
                    const auto r = std::from_chars(p, e, normal);
                    if (r.ptr == p) return Fail("a face has a bad normal index");
                    p = r.ptr;
                }
            }
            if (p < e && !IsBlank(*p)) return Fail("a face has a bad corner");
            corners_.push_back(c);
        }
        // A face of fewer than three corners has no area to keep: other tools skip it too.
        if (corners_.size() < 3) {
            if (shortFaces_++ == 0)
                shortFirst_ = "line " + std::to_string(line_) + ": a face of " +
                              std::to_string(corners_.size()) + " corner" +
                              (corners_.size() == 1 ? "" : "s") + " was skipped";
            return true;
        }
        // Polygons fan out into more triangles than the first pass counted.
        if (corners_.size() - 2 > maxTriangles_ - std::min(maxTriangles_, out_.model.triangles.size())) {
            error_ = budget_.Refusal();
            return false;
        }
        Split();
        for (const auto& split : split_) {
            MeshTriangle t = kDefault;
            const Corner* c[3] = {&corners_[split[0]], &corners_[split[1]], &corners_[split[2]]};
            for (int j = 0; j < 3; ++j) {
                t.point_index[j] = c[j]->point;
                // A corner without a uv gets (0, 0), never numbers it did not have.
                t.uv[j] = Vec3();
                if (c[j]->uv >= 0) {
                    const auto& uv = uvs_[static_cast<size_t>(c[j]->uv)];
                    t.uv[j] = Vec3(uv.first, uv.second, 0);
                }
            }
            t.texture = material_;
            t.group = group_;
            out_.model.triangles.push_back(t);
        }
        return true;
    }

    bool UseMaterial(const std::string& name) {
        auto it = materialIds_.find(name);
        if (it == materialIds_.end()) {
            it = materialIds_.emplace(name, static_cast<int>(materialNames_.size())).first;
            materialNames_.push_back(name);
        }
        material_ = it->second;
        return true;
    }

    bool MaterialLibrary(std::string_view rest) {
        const std::string folder = FolderOf(path_);
        // One name with spaces, or several names. Each file is read once, however often it is
        // named.
        const std::string whole = ResolveAgainst(folder, std::string(rest));
        if (LoadLibrary(whole)) return error_.empty();
        size_t pos = 0;
        while (pos < rest.size()) {
            size_t end = rest.find_first_of(" \t", pos);
            if (end == std::string_view::npos) end = rest.size();
            if (end > pos) {
                const std::string name =
                    ResolveAgainst(folder, std::string(rest.substr(pos, end - pos)));
                if (!LoadLibrary(name) && error_.empty() && missing_.insert(name).second)
                    out_.warnings.push_back(
                        "The material file \"" + FileNameOf(name) +
                        "\" was not found; the mesh was imported without its textures.");
            }
            if (!error_.empty()) return false;
            pos = end + 1;
        }
        return true;
    }

    // True when the library is (or was already) read; a refused texture name sets error_.
    bool LoadLibrary(const std::string& name) {
        if (read_.count(name) != 0) return true;
        if (!materialFile_ || absent_.count(name) != 0) return false;
        std::string text;
        if (!materialFile_(name, text)) {
            absent_.insert(name);
            return false;
        }
        read_.insert(name);
        std::string why;
        if (!ReadMtl(text, name, materials_, materialIndex_, why)) error_ = why;
        return true;
    }

    bool Group(std::string_view rest) {
        group_ = 0;
        constexpr std::string_view prefix = "group_";
        if (rest.substr(0, prefix.size()) == prefix) {
            int n = 0;
            const char* b = rest.data() + prefix.size();
            const char* e = rest.data() + rest.size();
            const auto r = std::from_chars(b, e, n);
            if (r.ec == std::errc() && (r.ptr == e || IsBlank(*r.ptr))) group_ = n;
        }
        return true;
    }

    // The face's corners as triangles: a triangle as it is, a polygon split by its shape. A
    // polygon that has no clean split is fanned as before, and the first one is named.
    void Split() {
        split_.assign(1, {0, 1, 2});
        if (corners_.size() == 3) return;
        shape_.clear();
        for (const Corner& c : corners_)
            shape_.push_back(out_.model.points[static_cast<size_t>(c.point)].position);
        const PolygonShape kind = triangulator_.Run(shape_, split_);
        if (!IsFallback(kind)) return;
        if (fannedFaces_++ == 0) {
            const char* why = kind == PolygonShape::kDegenerate       ? "has no area"
                              : kind == PolygonShape::kSelfIntersecting ? "crosses itself"
                                                                        : "has too many corners";
            fannedFirst_ = "line " + std::to_string(line_) + ": a face of " +
                           std::to_string(corners_.size()) + " corners " + why +
                           ", so it was split into triangles from its first corner";
        }
    }

    // Material numbers become texture slots: one per distinct image, in the order the material
    // files list them, so an exported model comes back with the same slot numbers.
    void Finish() {
        std::vector<int> slotOfMaterial(materialNames_.size(), -1);
        std::unordered_map<std::string, int> slotOfImage;
        std::vector<bool> used(materialNames_.size(), false);
        for (const MeshTriangle& t : out_.model.triangles)
            if (t.texture >= 0) used[static_cast<size_t>(t.texture)] = true;
        for (const Material& m : materials_) {
            if (m.texture.empty()) continue;
            auto id = materialIds_.find(m.name);
            if (id == materialIds_.end() || !used[static_cast<size_t>(id->second)]) continue;
            auto [it, added] =
                slotOfImage.emplace(m.texture, static_cast<int>(out_.textures.size()));
            if (added) out_.textures.push_back(m.texture);
            slotOfMaterial[static_cast<size_t>(id->second)] = it->second;
        }
        std::vector<std::string> colourOnly;
        for (const Material& m : materials_) {
            auto id = materialIds_.find(m.name);
            if (m.texture.empty() && m.coloured && id != materialIds_.end() &&
                used[static_cast<size_t>(id->second)])
                colourOnly.push_back(m.name);
        }
        if (!colourOnly.empty()) out_.warnings.push_back(ColourOnlyWarning(colourOnly));
        for (size_t i = 0; i < materialNames_.size(); ++i)
            if (used[i] && materialIndex_.count(materialNames_[i]) == 0 && !materials_.empty())
                out_.warnings.push_back("The material \"" + materialNames_[i] +
                                        "\" is not defined; its triangles are untextured.");
        for (MeshTriangle& t : out_.model.triangles)
            if (t.texture >= 0) t.texture = slotOfMaterial[static_cast<size_t>(t.texture)];
        if (shortFaces_ > 0)
            out_.warnings.push_back(shortFirst_ +
                                    (shortFaces_ == 1 ? std::string(".")
                                                      : " (and " + std::to_string(shortFaces_ - 1) +
                                                            " more like it)."));
        if (fannedFaces_ > 0)
            out_.warnings.push_back(
                fannedFirst_ +
                (fannedFaces_ == 1 ? std::string(".")
                                   : " (and " + std::to_string(fannedFaces_ - 1) +
                                         " more face" + (fannedFaces_ == 2 ? "" : "s") +
                                         " like it)."));
        out_.model.pivot = Vec3();
        out_.model.Update_Centers_And_Normals();
    }

    struct Corner {
        int point = -1;
        int uv = -1;
    };

    const MeshTriangle kDefault = DefaultTriangle();
    const std::string& path_;
    const MaterialFileReader& materialFile_;
    ByteBudget budget_;
    ImportedModel& out_;
    std::size_t maxTriangles_ = 0;
    std::unordered_set<std::string> read_, absent_, missing_;
    std::unordered_map<std::string, std::size_t> materialIndex_;
    std::string error_;
    size_t line_ = 0;
    size_t vertices_ = 0, texcoords_ = 0, faces_ = 0;
    std::vector<std::pair<float, float>> uvs_;
    std::vector<Corner> corners_;
    Triangulator triangulator_;
    std::vector<Vec3> shape_;
    std::vector<std::array<std::uint32_t, 3>> split_;
    size_t fannedFaces_ = 0;
    std::string shortFirst_;  // the first face of fewer than three corners, and how many
    size_t shortFaces_ = 0;
    std::string fannedFirst_;
    std::vector<Material> materials_;
    std::vector<std::string> materialNames_;
    std::unordered_map<std::string, int> materialIds_;
    int material_ = -1;
    int group_ = 0;
    Progress progress_;
    std::uint64_t inputBytes_ = 0;
};

// Material names without blanks or control characters, unique in the file. Each stem remembers
// the next number to try, so many textures of one name still take linear time.
class MaterialNames {
  public:
    std::string Make(const std::string& texture) {
        std::string name = StemOf(texture);
        for (char& c : name)
            if (IsBlank(c) || IsControl(c) || c == '#') c = '_';
        if (name.empty() || name == "untextured") name = "texture";
        if (taken_.insert(name).second) return name;
        int& n = next_.try_emplace(name, 2).first->second;
        for (;; ++n) {
            std::string unique = name + "_" + std::to_string(n);
            if (taken_.insert(unique).second) {
                ++n;
                return unique;
            }
        }
    }

  private:
    std::unordered_set<std::string> taken_{"untextured"};
    std::unordered_map<std::string, int> next_;
};

// How a file name is written after "map_Kd" or "mtllib" so the reader takes it back whole: a
// leading '-' or blank behind "./" (it would read as an option or be trimmed). False when no
// spelling reads back: a control character, or a blank at the end.
bool SpellFileName(std::string name, std::string& spelled) {
    if (name.empty() || IsBlank(name.back())) return false;
    if (std::any_of(name.begin(), name.end(), IsControl)) return false;
    if (name.front() == '-' || IsBlank(name.front())) name = "./" + name;
    spelled = std::move(name);
    return true;
}

// Numbers for distinct uv pairs, first seen first, by their exact bits (0 and -0 stay apart, as
// they are written apart). Open addressing with the key in the slot: a look-up is one cache
// miss, which is what decides the cost when every corner has a uv of its own.
class UvTable {
  public:
    explicit UvTable(size_t most) {
        size_t size = 16;
        int bits = 4;
        while (size < most + most / 3) {
            size *= 2;
            ++bits;
        }
        // Zeroed memory straight from the system (no pass to clear it), faulted in 2 MB at a
        // time rather than 4 KB. A slot's number is kept plus one, so zero is empty.
        slots_.reset(static_cast<Slot*>(std::calloc(size, sizeof(Slot))));
        if (!slots_) throw std::bad_alloc();
        AdviseHugePages(slots_.get(), size * sizeof(Slot));
        mask_ = size - 1;
        shift_ = 64 - bits;
    }
    std::uint32_t Find(float u, float v, bool& added) {
        const std::uint64_t key = Key(u, v);
        for (size_t at = Home(key);; at = (at + 1) & mask_) {
            Slot& slot = slots_[at];
            if (slot.numberPlusOne == 0) {
                slot = Slot{static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32),
                            ++count_};
                added = true;
                return count_ - 1;
            }
            if (slot.keyLow == static_cast<std::uint32_t>(key) &&
                slot.keyHigh == static_cast<std::uint32_t>(key >> 32)) {
                added = false;
                return slot.numberPlusOne - 1;
            }
        }
    }

    // Asks for the slot a later Find of (u, v) starts at: lookups in a table far bigger than the
    // cache then overlap instead of each waiting for memory.
    void Prefetch(float u, float v) const { __builtin_prefetch(&slots_[Home(Key(u, v))]); }

  private:
    struct Slot {  // 12 bytes: a quarter less memory to fault in than an aligned 64-bit key
        std::uint32_t keyLow, keyHigh;
        std::uint32_t numberPlusOne;
    };
    struct Free {
        void operator()(Slot* p) const { std::free(p); }
    };
    static std::uint64_t Key(float u, float v) {
        std::uint32_t bu = 0, bv = 0;
        std::memcpy(&bu, &u, sizeof bu);
        std::memcpy(&bv, &v, sizeof bv);
        return (static_cast<std::uint64_t>(bu) << 32) | bv;
    }
    size_t Home(std::uint64_t key) const {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    std::unique_ptr<Slot[], Free> slots_;
    size_t mask_ = 0;
    int shift_ = 60;
    std::uint32_t count_ = 0;
};

}  // namespace

bool ReadObjText(std::string_view text, const std::string& path,
                 const MaterialFileReader& materialFile, ImportedModel& out, std::string& error) {
    TextBlock block(text);
    ObjReader reader(path, materialFile, text.size(), out);
    return reader.Run(block, error);
}

bool ReadObj(const std::string& path, ImportedModel& out, std::string& error,
             const Progress& progress) {
    BlockReader file;
    if (!file.Open(path, error)) return false;
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    const MaterialFileReader fromDisk = [](const std::string& name, std::string& text) {
        MappedFile mtl;
        std::string ignored;
        if (!mtl.Open(name, ignored)) return false;
        text.assign(mtl.View());
        return true;
    };
    ObjReader reader(path, fromDisk, ec ? 0 : size, out, progress);
    return reader.Run(file, error);
}

bool WriteObj(const CKestruneModel& model, const std::vector<std::string>& slotNames,
              const std::vector<EmbeddedImageRef>& embedded, const std::string& path,
              std::string& error, const Progress& progress) {
    if (!CheckFinite(model, true, error)) return false;
    const int slots = static_cast<int>(slotNames.size());
    auto slotOf = [&](const MeshTriangle& t) {
        return t.texture >= 0 && t.texture < slots ? t.texture : -1;
    };
    std::vector<bool> used(slotNames.size(), false);
    bool untextured = false;
    for (const MeshTriangle& t : model.triangles) {
        const int s = slotOf(t);
        if (s >= 0)
            used[static_cast<size_t>(s)] = true;
        else
            untextured = true;
    }
    const bool anyTexture = std::find(used.begin(), used.end(), true) != used.end();

    // The images, the MTL and the OBJ are replaced together, the OBJ last. An embedded image is
    // written beside the OBJ when a material shows it, and the MTL names that file.
    fileio::Replacement replacement;
    std::vector<EmbeddedImageRef> shown(slotNames.size());
    for (size_t i = 0; i < shown.size() && i < embedded.size(); ++i)
        if (used[i]) shown[i] = embedded[i];
    std::vector<std::string> textures;
    if (!AddEmbeddedImageFiles(replacement, path, slotNames, shown, textures, error)) return false;

    const std::string folder = FolderOf(path);
    const std::string mtlPath = (std::filesystem::path(folder) / (StemOf(path) + ".mtl")).string();
    std::vector<std::string> materialOfSlot(textures.size()), mapOfSlot(textures.size());
    for (size_t i = 0; i < textures.size(); ++i)
        if (used[i] && !SpellFileName(RelativeTo(folder, textures[i]), mapOfSlot[i])) {
            error = "the texture file name \"" + PrintableName(FileNameOf(textures[i])) +
                    "\" cannot be written to an MTL file (it ends in a blank or holds a control "
                    "character)";
            return false;
        }
    std::string mtlName;
    if (anyTexture && !SpellFileName(FileNameOf(mtlPath), mtlName)) {
        error = "the material file name cannot be written to an OBJ file (it ends in a blank or "
                "holds a control character)";
        return false;
    }
    fileio::OutputFile* mtlFile = anyTexture ? replacement.Add(mtlPath, error) : nullptr;
    if (anyTexture && mtlFile == nullptr) return false;
    std::optional<FileWriter> mtlWriter;
    if (anyTexture) {
        FileWriter& mtl = mtlWriter.emplace(*mtlFile);
        mtl.Put("# Vexmora 3D\n");
        MaterialNames names;
        for (size_t i = 0; i < textures.size(); ++i) {
            if (!used[i]) continue;
            materialOfSlot[i] = names.Make(textures[i]);
            mtl.Put("\nnewmtl ");
            mtl.Put(materialOfSlot[i]);
            mtl.Put("\nKd 1 1 1\nmap_Kd ");
            mtl.Put(mapOfSlot[i]);
            mtl.Put("\n");
        }
        if (untextured) mtl.Put("\nnewmtl untextured\nKd 1 1 1\n");
        mtl.Flush();
    }

    fileio::OutputFile* objFile = replacement.Add(path, error);
    if (objFile == nullptr) return false;
    FileWriter obj(*objFile);
    // Points, corners and triangles are the writer's steps; the listener hears every 64k of them.
    const double steps = double(model.points.size()) + 4.0 * double(model.triangles.size()) + 1;
    size_t done = 0;
    auto going = [&]() {
        if ((++done & 0xFFFF) != 0 || !progress || progress(double(done) / steps)) return true;
        error = kCancelled;
        return false;
    };
    obj.Put("# Vexmora 3D\n");
    if (anyTexture) {
        obj.Put("mtllib ");
        obj.Put(mtlName);
        obj.Put("\n");
    }
    // Each distinct uv is written once and shared by every corner that has it, as other tools
    // write OBJ; a grid's corners mostly repeat, so this is a third of the lines. A second thread
    // numbers the corners while this one writes the point lines and then the uv lines, the uv
    // lines a little behind the numbering; it then formats the face lines into memory, which this
    // thread copies out once the uv lines are done. The numbering is cache misses, the lines are
    // number formatting: shared out so, they cost less than the lines alone did before uvs were
    // shared, even where no two corners share a uv.
    const size_t triangles = model.triangles.size();
    std::optional<UvTable> uvs(std::in_place, triangles * 3);
    // Left uninitialised: the numbering fills each entry before either thread reads it, and
    // faults its pages in on its own thread.
    const std::unique_ptr<std::uint32_t[]> vtOfCorner(new std::uint32_t[triangles * 3]);
    AdviseHugePages(vtOfCorner.get(), triangles * 3 * sizeof(std::uint32_t));
    // The face lines go to one block of memory, as long as they can be at most: the group and
    // material lines where those change, and a face line of the longest numbers.
    constexpr size_t kFaceChunk = 16384;  // triangles whose face lines are handed over at once
    const size_t faceChunks = (triangles + kFaceChunk - 1) / kFaceChunk;
    size_t faceBytes = triangles * (std::size("f") + 3 * std::size(" 2147483647/4294967296"));
    {
        int material = -1, group = 0;
        for (const MeshTriangle& t : model.triangles) {
            if (t.group != group) faceBytes += std::size("g group_-2147483648\n");
            group = t.group;
            const int s = slotOf(t);
            if (anyTexture && s != material)
                faceBytes += std::size("usemtl untextured\n") +
                             (s >= 0 ? materialOfSlot[static_cast<size_t>(s)].size() : 0);
            material = s;
        }
    }
    std::unique_ptr<char, decltype(&std::free)> faceText(
        static_cast<char*>(std::malloc(std::max<size_t>(faceBytes, 1))), &std::free);
    if (!faceText) throw std::bad_alloc();
    AdviseHugePages(faceText.get(), faceBytes);
    std::vector<size_t> faceEnds(faceChunks);  // where each chunk's lines end in faceText
    std::atomic<size_t> numbered{0};  // triangles whose corners have their numbers
    std::atomic<size_t> formatted{0};  // chunks of face lines ready in faceText
    std::atomic<bool> stop{false}, missingPoint{false};
    const int points = model.Point_Get_Count();
    std::jthread helper([&] {
        constexpr size_t kAhead = 16;  // triangles; lookups in a loop of their own overlap
        constexpr size_t kChunk = 4096;
        for (size_t i = 0; i < triangles && !stop.load(std::memory_order_relaxed); ++i) {
            if (i + kAhead < triangles)
                for (const Vec3& uv : model.triangles[i + kAhead].uv) uvs->Prefetch(uv.x, uv.y);
            const MeshTriangle& t = model.triangles[i];
            for (int k = 0; k < 3; ++k) {
                bool added = false;
                vtOfCorner[i * 3 + static_cast<size_t>(k)] = uvs->Find(t.uv[k].x, t.uv[k].y, added);
            }
            if ((i + 1) % kChunk == 0 || i + 1 == triangles) {
                numbered.store(i + 1, std::memory_order_release);
                numbered.notify_one();
            }
        }
        uvs.reset();  // its memory goes back before the face lines take theirs
        int material = -1, group = 0;
        FileWriter lines(faceText.get());
        for (size_t c = 0; c < faceChunks && !stop.load(std::memory_order_relaxed); ++c) {
            const size_t last = std::min(triangles, (c + 1) * kFaceChunk);
            for (size_t i = c * kFaceChunk; i < last; ++i) {
                const MeshTriangle& t = model.triangles[i];
                for (int p : t.point_index)
                    if (p < 0 || p >= points) missingPoint = true;
                if (missingPoint) break;
                if (t.group != group) {
                    group = t.group;
                    lines.Put("g group_");
                    lines.PutInt(group);
                    lines.Put('\n');
                }
                const int s = slotOf(t);
                if (anyTexture && s != material) {
                    material = s;
                    lines.Put("usemtl ");
                    lines.Put(s >= 0 ? std::string_view(materialOfSlot[static_cast<size_t>(s)])
                                     : "untextured");
                    lines.Put('\n');
                }
                lines.Put('f');
                for (int k = 0; k < 3; ++k) {
                    lines.Put(' ');
                    lines.PutInt(t.point_index[k] + 1);
                    lines.Put('/');
                    lines.PutInt(static_cast<long long>(vtOfCorner[i * 3 + size_t(k)]) + 1);
                }
                lines.Put('\n');
            }
            lines.Flush();
            faceEnds[c] = lines.Sent();
            formatted.store(missingPoint ? faceChunks : c + 1, std::memory_order_release);
            formatted.notify_one();
            if (missingPoint) break;
        }
    });
    auto quit = [&] {
        stop = true;
        return false;
    };
    auto waitFor = [](std::atomic<size_t>& counter, size_t above) {
        for (size_t now = counter.load(std::memory_order_acquire); now <= above;
             now = counter.load(std::memory_order_acquire))
            counter.wait(now, std::memory_order_acquire);
    };
    for (const MeshPoint& p : model.points) {
        if (!going()) return quit();
        obj.Put("v ");
        obj.PutFloat(p.position.x);
        obj.Put(' ');
        obj.PutFloat(p.position.y);
        obj.Put(' ');
        obj.PutFloat(p.position.z);
        obj.Put('\n');
    }
    // Each uv is written where it first appears, which is where its number is the next one.
    std::uint32_t written = 0;
    size_t ready = 0;
    for (size_t i = 0; i < triangles; ++i) {
        if (i >= ready) {
            waitFor(numbered, i);
            ready = numbered.load(std::memory_order_acquire);
        }
        const MeshTriangle& t = model.triangles[i];
        for (int k = 0; k < 3; ++k) {
            if (!going()) return quit();
            if (vtOfCorner[i * 3 + static_cast<size_t>(k)] != written) continue;
            ++written;
            obj.Put("vt ");
            obj.PutFloat(t.uv[k].x);
            obj.Put(' ');
            obj.PutFloat(t.uv[k].y);
            obj.Put('\n');
        }
    }
    for (size_t c = 0; c < faceChunks; ++c) {
        waitFor(formatted, c);
        if (missingPoint) {
            error = "a triangle refers to a point that does not exist";
            return false;
        }
        for (size_t i = c * kFaceChunk; i < std::min(triangles, (c + 1) * kFaceChunk); ++i)
            if (!going()) return quit();
        const size_t begin = c == 0 ? 0 : faceEnds[c - 1];
        obj.Write(faceText.get() + begin, faceEnds[c] - begin);
    }
    obj.Flush();
    return replacement.Commit(error);
}

}  // namespace formats
