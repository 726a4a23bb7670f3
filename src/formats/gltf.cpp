// glTF 2.0 through tinygltf. Points that need several texture coordinates are split into several
// glTF vertices; each vertex carries its point number so an import can join them again.

#include <stdlib.h>
#include <tiny_gltf.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <streambuf>
#include <unordered_map>

#include "formats/format_io.h"
#include "formats/gltf_compressed.h"
#include "model/version.h"

namespace formats {

namespace {

namespace fs = std::filesystem;

constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;

// Reads of what the file refers to (buffers, images) go through the same size check as the file
// itself, so a huge or sparse buffer is refused before it is read into memory; and all of them
// together are bounded too, so many buffers naming one big file cannot add up to more.
struct ReadTally {
    std::uint64_t total = 0;
    // A GLB's binary chunk, handed to the loader as if it were buffer 0's file (see
    // ServeBinaryChunk): the name it goes by, and its bytes.
    std::string servedName;
    std::string_view served;

    // The loader looks for the name in the file's folder and in ".".
    bool Serves(const std::string& path) const {
        return !servedName.empty() && path.size() >= servedName.size() &&
               path.compare(path.size() - servedName.size(), servedName.size(), servedName) == 0 &&
               (path.size() == servedName.size() ||
                path[path.size() - servedName.size() - 1] == '/');
    }
};

// Memory for `size` bytes, asked for in huge pages: a big buffer costs a fault per 4 KB page
// otherwise, which is most of the time it takes to read it.
void SizeForBuffer(std::vector<unsigned char>& out, size_t size) {
    out.clear();
    out.reserve(size);
    AdviseHugePages(out.data(), size);
    out.resize(size);
}

bool ServedExists(const std::string& path, void* user) {
    const auto* tally = static_cast<const ReadTally*>(user);
    return tally->Serves(path) || tinygltf::FileExists(path, nullptr);
}

bool LimitedRead(std::vector<unsigned char>* out, std::string* err, const std::string& path,
                 void* user) {
    auto* tally = static_cast<ReadTally*>(user);
    if (tally->Serves(path)) {
        // Counted already: these bytes are part of the file being read.
        SizeForBuffer(*out, tally->served.size());
        std::memcpy(out->data(), tally->served.data(), tally->served.size());
        return true;
    }
    std::string why;
    if (!CheckInputFile(path, kMaxLibraryInput - std::min(kMaxLibraryInput, tally->total), why)) {
        if (err != nullptr) *err += "\"" + FileNameOf(path) + "\": " + why + "\n";
        return false;
    }
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0 || !in.seekg(0)) {
        if (err != nullptr) *err += "cannot read \"" + FileNameOf(path) + "\"\n";
        return false;
    }
    SizeForBuffer(*out, static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(out->data()), size)) {
        if (err != nullptr) *err += "cannot read \"" + FileNameOf(path) + "\"\n";
        return false;
    }
    tally->total += out->size();
    return true;
}

// Images are never decoded here. A texture file is only named (the texture table loads it); the
// bytes of a `data:` URI are kept as they are, for the importer to check and keep. An image in a
// buffer view is taken from the view by the importer, which checks the view's bounds first.
bool KeepImageUndecoded(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                        const unsigned char* bytes, int size, void*) {
    if (image->uri.empty() && image->bufferView < 0 && bytes != nullptr && size > 0)
        image->image.assign(bytes, bytes + size);
    return true;
}

// Never writes image files: an exported glTF refers to the texture files where they are.
bool WriteNoImage(const std::string*, const std::string*, const tinygltf::Image*, bool,
                  std::string*, void*) {
    return false;
}

std::string PercentEncode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A checked window onto an accessor's elements.
struct AccessorData {
    const unsigned char* base = nullptr;
    size_t stride = 0;
    size_t count = 0;
    int componentType = 0;
    int components = 0;
    bool normalized = false;

    double Get(size_t i, int c) const {
        const unsigned char* p = base + i * stride;
        switch (componentType) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: {
                float f;
                std::memcpy(&f, p + 4 * c, 4);
                return f;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: {
                const double v = p[c];
                return normalized ? v / 255.0 : v;
            }
            case TINYGLTF_COMPONENT_TYPE_BYTE: {
                const double v = static_cast<signed char>(p[c]);
                return normalized ? std::max(v / 127.0, -1.0) : v;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t s;
                std::memcpy(&s, p + 2 * c, 2);
                return normalized ? s / 65535.0 : s;
            }
            case TINYGLTF_COMPONENT_TYPE_SHORT: {
                int16_t s;
                std::memcpy(&s, p + 2 * c, 2);
                return normalized ? std::max(s / 32767.0, -1.0) : s;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                uint32_t u;
                std::memcpy(&u, p + 4 * c, 4);
                return u;
            }
        }
        return 0;
    }
    float GetFloat(size_t i, int c) const {
        if (componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) {
            float f;
            std::memcpy(&f, base + i * stride + 4 * c, 4);
            return f;
        }
        return static_cast<float>(Get(i, c));
    }
};

bool GetAccessor(const tinygltf::Model& m, int index, int minComponents, AccessorData& out,
                 std::string& error) {
    const std::string name = "accessor " + std::to_string(index);
    if (index < 0 || index >= static_cast<int>(m.accessors.size())) {
        error = name + " does not exist";
        return false;
    }
    const tinygltf::Accessor& a = m.accessors[static_cast<size_t>(index)];
    if (a.sparse.isSparse) {
        error = name + " is sparse, which is not supported";
        return false;
    }
    const int componentSize =
        tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
    const int components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
    if (componentSize <= 0 || components < minComponents) {
        error = name + " has an unsuitable type";
        return false;
    }
    out.componentType = a.componentType;
    out.components = components;
    out.normalized = a.normalized;
    out.count = a.count;
    if (a.count == 0) return true;
    if (a.bufferView < 0 || a.bufferView >= static_cast<int>(m.bufferViews.size())) {
        error = name + " has no data";
        return false;
    }
    const tinygltf::BufferView& v = m.bufferViews[static_cast<size_t>(a.bufferView)];
    if (v.buffer < 0 || v.buffer >= static_cast<int>(m.buffers.size())) {
        error = name + " refers to a buffer that does not exist";
        return false;
    }
    const std::vector<unsigned char>& data = m.buffers[static_cast<size_t>(v.buffer)].data;
    const size_t element = static_cast<size_t>(componentSize) * static_cast<size_t>(components);
    const size_t stride = v.byteStride != 0 ? v.byteStride : element;
    // Offsets, lengths and the count are whatever the file states: compare them one step at a
    // time, so no sum or product can wrap around.
    const size_t viewOffset = static_cast<size_t>(v.byteOffset);
    const size_t viewLength = static_cast<size_t>(v.byteLength);
    const size_t offset = static_cast<size_t>(a.byteOffset);
    const size_t count = static_cast<size_t>(a.count);
    const bool fits = stride >= element && viewOffset <= data.size() &&
                      viewLength <= data.size() - viewOffset && offset <= viewLength &&
                      viewLength - offset >= element &&
                      count - 1 <= (viewLength - offset - element) / stride;
    if (!fits) {
        error = name +
                " reaches past the end of its buffer (the buffer is shorter than the data it "
                "should hold)";
        return false;
    }
    out.base = data.data() + v.byteOffset + a.byteOffset;
    out.stride = stride;
    return true;
}

// Room for `more` elements at once: a big accessor would otherwise make the array double
// several times, copying and faulting in its memory each time. Many small primitives still grow
// it geometrically.
template <typename T>
void ReserveFor(std::vector<T>& v, size_t more) {
    const size_t need = v.size() + more;
    if (need <= v.capacity()) return;
    v.reserve(std::max(need, 2 * v.capacity()));
    AdviseHugePages(v.data(), v.capacity() * sizeof(T));
}

using Matrix = std::array<double, 16>;  // column-major, as glTF stores it

Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int c = 0; c < 4; ++c)
        for (int rr = 0; rr < 4; ++rr)
            for (int k = 0; k < 4; ++k) r[c * 4 + rr] += a[k * 4 + rr] * b[c * 4 + k];
    return r;
}

constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Matrix LocalMatrix(const tinygltf::Node& n) {
    if (n.matrix.size() == 16) {
        Matrix m;
        std::copy(n.matrix.begin(), n.matrix.end(), m.begin());
        return m;
    }
    Matrix t = kIdentity, r = kIdentity, s = kIdentity;
    if (n.translation.size() == 3) {
        t[12] = n.translation[0];
        t[13] = n.translation[1];
        t[14] = n.translation[2];
    }
    if (n.rotation.size() == 4) {
        const double x = n.rotation[0], y = n.rotation[1], z = n.rotation[2], w = n.rotation[3];
        r = {1 - 2 * (y * y + z * z),
             2 * (x * y + z * w),
             2 * (x * z - y * w),
             0,
             2 * (x * y - z * w),
             1 - 2 * (x * x + z * z),
             2 * (y * z + x * w),
             0,
             2 * (x * z + y * w),
             2 * (y * z - x * w),
             1 - 2 * (x * x + y * y),
             0,
             0,
             0,
             0,
             1};
    }
    if (n.scale.size() == 3) {
        s[0] = n.scale[0];
        s[5] = n.scale[1];
        s[10] = n.scale[2];
    }
    return Multiply(t, Multiply(r, s));
}

class GltfImporter {
  public:
    GltfImporter(const tinygltf::Model& m, const std::string& path, std::uint64_t inputBytes,
                 ImportedModel& out)
        : m_(m), path_(path), folder_(FolderOf(path)), budget_(inputBytes), out_(out),
          images_(out, path, budget_) {}

    bool Run(std::string& error) {
        // The loader passes over parts of the wrong kind in silence; a mesh left without its
        // primitives is such a part, and would make an empty model look like success.
        for (size_t i = 0; i < m_.meshes.size(); ++i)
            if (m_.meshes[i].primitives.empty()) {
                error = "mesh " + std::to_string(i) +
                        " has no primitives (\"primitives\" must be a list of at least one)";
                return false;
            }
        std::vector<int> roots;
        const int scene = m_.defaultScene >= 0 ? m_.defaultScene : 0;
        if (scene < static_cast<int>(m_.scenes.size())) {
            roots = m_.scenes[static_cast<size_t>(scene)].nodes;
        } else {
            // No scene: every mesh once, as it stands.
            for (size_t i = 0; i < m_.meshes.size(); ++i)
                if (!Mesh(static_cast<int>(i), kIdentity, error)) return false;
        }
        for (int n : roots)
            if (!Node(n, kIdentity, 0, error)) return false;
        if (!colourOnly_.empty()) {
            std::vector<std::string> names;
            for (int material : colourOnly_) {
                const std::string& name = m_.materials[static_cast<size_t>(material)].name;
                names.push_back(name.empty() ? "material " + std::to_string(material) : name);
            }
            out_.warnings.push_back(ColourOnlyWarning(names));
        }
        out_.model.pivot = Vec3();
        out_.model.Update_Centers_And_Normals();
        return true;
    }

  private:
    bool Node(int index, const Matrix& parent, int depth, std::string& error) {
        if (index < 0 || index >= static_cast<int>(m_.nodes.size()) || depth > 256) {
            error = "the node hierarchy is broken";
            return false;
        }
        // Nodes shared by several parents multiply: bound the walk even where no mesh hangs.
        if (++nodeVisits_ > kMaxNodeVisits) {
            error = "the node hierarchy repeats its nodes more than " +
                    std::to_string(kMaxNodeVisits) + " times";
            return false;
        }
        onPath_.resize(m_.nodes.size(), false);
        if (onPath_[static_cast<size_t>(index)]) {
            error = "the node hierarchy has a loop";
            return false;
        }
        onPath_[static_cast<size_t>(index)] = true;
        const tinygltf::Node& n = m_.nodes[static_cast<size_t>(index)];
        const Matrix world = Multiply(parent, LocalMatrix(n));
        // A skinned mesh is placed by its joints, not its node: its positions are the bind
        // pose, as glTF viewers and Blender show it.
        if (n.mesh >= 0 && !Mesh(n.mesh, n.skin >= 0 ? kIdentity : world, error)) return false;
        for (int c : n.children)
            if (!Node(c, world, depth + 1, error)) return false;
        onPath_[static_cast<size_t>(index)] = false;
        return true;
    }

    // The slot of a material's texture, -1 for none, -2 (with `error`) for a refused name.
    int TextureSlot(int material, std::string& error) {
        if (material < 0 || material >= static_cast<int>(m_.materials.size())) return -1;
        const tinygltf::PbrMetallicRoughness& pbr =
            m_.materials[static_cast<size_t>(material)].pbrMetallicRoughness;
        const int texture = pbr.baseColorTexture.index;
        if (texture < 0 || texture >= static_cast<int>(m_.textures.size())) {
            // White is what the editor shows anyway; any other colour is lost, so it is named.
            const std::vector<double>& c = pbr.baseColorFactor;
            if (c.size() >= 3 && (c[0] != 1 || c[1] != 1 || c[2] != 1))
                colourOnly_.insert(material);
            return -1;
        }
        const int source = m_.textures[static_cast<size_t>(texture)].source;
        if (source < 0 || source >= static_cast<int>(m_.images.size())) return -1;
        const tinygltf::Image& image = m_.images[static_cast<size_t>(source)];
        if (image.uri.empty() || image.uri.rfind("data:", 0) == 0) return EmbeddedSlot(source);
        // A URI is percent-encoded; what it decodes to is a texture name like any other.
        const std::string decoded = PercentDecode(image.uri);
        if (const std::string why = BadTextureName(decoded); !why.empty()) {
            error = "image " + std::to_string(source) + ": " + why;
            return -2;
        }
        const std::string name = ResolveAgainst(folder_, decoded);
        auto [it, added] = slots_.emplace(name, static_cast<int>(out_.textures.size()));
        if (added) out_.textures.push_back(name);
        return it->second;
    }

    // The slot of an image inside the file (a buffer view or a `data:` URI), one per image; -1
    // with a warning naming the image when it cannot be decoded.
    int EmbeddedSlot(int source) {
        if (auto it = embeddedSlots_.find(source); it != embeddedSlots_.end()) return it->second;
        const tinygltf::Image& image = m_.images[static_cast<size_t>(source)];
        std::string label =
            image.name.empty() ? "image" + std::to_string(source) : PrintableName(image.name);
        // Two images of one name still make two slots.
        if (!labels_.insert(label).second) label += "_" + std::to_string(source);
        labels_.insert(label);
        std::string bytes, why;
        if (image.bufferView >= 0) {
            ViewBytes(image.bufferView, bytes, why);
        } else if (!image.image.empty()) {
            bytes.assign(image.image.begin(), image.image.end());
        } else {
            why = "it holds no data";
        }
        EmbeddedImageRef kept = why.empty() ? images_.Keep(label, std::move(bytes), why) : nullptr;
        const int slot = images_.AddSlot(label, std::move(kept), why);
        embeddedSlots_.emplace(source, slot);
        return slot;
    }

    // The bytes of a buffer view, within its buffer.
    bool ViewBytes(int view, std::string& bytes, std::string& why) const {
        if (view >= static_cast<int>(m_.bufferViews.size())) {
            why = "its buffer view does not exist";
            return false;
        }
        const tinygltf::BufferView& v = m_.bufferViews[static_cast<size_t>(view)];
        if (v.buffer < 0 || v.buffer >= static_cast<int>(m_.buffers.size()) ||
            v.byteOffset > m_.buffers[static_cast<size_t>(v.buffer)].data.size() ||
            v.byteLength > m_.buffers[static_cast<size_t>(v.buffer)].data.size() - v.byteOffset) {
            why = "its buffer view lies outside its buffer";
            return false;
        }
        const auto& data = m_.buffers[static_cast<size_t>(v.buffer)].data;
        bytes.assign(reinterpret_cast<const char*>(data.data()) + v.byteOffset, v.byteLength);
        return true;
    }

    void Warn(const std::string& text) { WarnOnce(out_, text); }

    // The points of one vertex accessor in this mesh instance: one per vertex, or one per
    // distinct `_POINT` number.
    bool Points(const tinygltf::Primitive& prim, const Matrix& world, int positionAccessor,
                std::vector<int>& pointOf, std::string& error) {
        AccessorData pos;
        if (!GetAccessor(m_, positionAccessor, 3, pos, error)) return false;
        AccessorData number;
        const auto pn = prim.attributes.find("_POINT");
        const bool joined = pn != prim.attributes.end();
        if (joined) {
            if (!GetAccessor(m_, pn->second, 1, number, error)) return false;
            if (number.count != pos.count) {
                error = "the _POINT attribute does not match the positions";
                return false;
            }
        }
        if (!budget_.Fits(out_.model.points.size() + pos.count, out_.model.triangles.size())) {
            error = budget_.Refusal();
            return false;
        }
        const bool identity = world == kIdentity;
        pointOf.reserve(pos.count);
        AdviseHugePages(pointOf.data(), pos.count * sizeof(int));
        pointOf.resize(pos.count);
        std::vector<MeshPoint>& points = out_.model.points;
        ReserveFor(points, pos.count);
        // Numbers are point indices when this editor wrote them: small whole numbers look up an
        // array, any other number the map. The array's size is fixed at the mesh's first joined
        // primitive, so one number always finds the same entry.
        if (joined && denseOfNumber_.empty()) denseOfNumber_.assign(pos.count + 1024, -1);
        for (size_t i = 0; i < pos.count; ++i) {
            if (joined) {
                const double key = number.Get(i, 0);
                int* known;
                if (key >= 0 && key < static_cast<double>(denseOfNumber_.size()) &&
                    key == std::floor(key)) {
                    known = &denseOfNumber_[static_cast<size_t>(key)];
                } else {
                    known = &pointOfNumber_.emplace(key, -1).first->second;
                }
                if (*known >= 0) {
                    pointOf[i] = *known;
                    continue;
                }
                *known = pointOf[i] = static_cast<int>(points.size());
            } else {
                pointOf[i] = static_cast<int>(points.size());
            }
            Vec3 p(pos.GetFloat(i, 0), pos.GetFloat(i, 1), pos.GetFloat(i, 2));
            if (!identity) {
                const double x = p.x, y = p.y, z = p.z;
                p = Vec3(
                    static_cast<float>(world[0] * x + world[4] * y + world[8] * z + world[12]),
                    static_cast<float>(world[1] * x + world[5] * y + world[9] * z + world[13]),
                    static_cast<float>(world[2] * x + world[6] * y + world[10] * z + world[14]));
            }
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                error = "a vertex position is not a finite number";
                return false;
            }
            points.push_back(MeshPoint{Vec3(1, 1, 1), p});
        }
        return true;
    }

    bool Mesh(int index, const Matrix& world, std::string& error) {
        if (index < 0 || index >= static_cast<int>(m_.meshes.size())) {
            error = "a node refers to a mesh that does not exist";
            return false;
        }
        if (++placements_ > kMaxPlacements) {
            error = "the scene places its meshes more than " + std::to_string(kMaxPlacements) +
                    " times";
            return false;
        }
        if (!budget_.Fits(out_.model.points.size(), out_.model.triangles.size())) {
            error = budget_.Refusal();
            return false;
        }
        pointOfNumber_.clear();
        denseOfNumber_.clear();
        // A mirroring placement turns the triangles inside out unless their corners swap.
        mirrored_ = world[0] * (world[5] * world[10] - world[9] * world[6]) -
                        world[4] * (world[1] * world[10] - world[9] * world[2]) +
                        world[8] * (world[1] * world[6] - world[5] * world[2]) <
                    0;
        ReserveTriangles(m_.meshes[static_cast<size_t>(index)]);
        std::map<std::pair<int, int>, std::vector<int>>
            pointsOfAccessor;  // (position, _POINT) accessors
        for (const tinygltf::Primitive& prim : m_.meshes[static_cast<size_t>(index)].primitives) {
            const auto pa = prim.attributes.find("POSITION");
            if (pa == prim.attributes.end()) continue;
            const auto pn = prim.attributes.find("_POINT");
            const std::pair<int, int> key{pa->second,
                                          pn == prim.attributes.end() ? -1 : pn->second};
            auto it = pointsOfAccessor.find(key);
            if (it == pointsOfAccessor.end()) {
                it = pointsOfAccessor.emplace(key, std::vector<int>()).first;
                if (!Points(prim, world, pa->second, it->second, error)) return false;
            }
            if (!Triangles(prim, it->second, error)) return false;
        }
        return true;
    }

    // The triangles a primitive adds, as its accessors state; 0 for one that adds none or
    // whose accessors are wrong (Triangles reports those).
    size_t TrianglesOf(const tinygltf::Primitive& prim) const {
        if (prim.mode == TINYGLTF_MODE_POINTS) return 0;
        const auto pa = prim.attributes.find("POSITION");
        const int accessor = prim.indices >= 0             ? prim.indices
                             : pa != prim.attributes.end() ? pa->second
                                                           : -1;
        if (accessor < 0 || accessor >= static_cast<int>(m_.accessors.size())) return 0;
        const size_t n = m_.accessors[static_cast<size_t>(accessor)].count;
        if (prim.mode == TINYGLTF_MODE_TRIANGLE_STRIP || prim.mode == TINYGLTF_MODE_TRIANGLE_FAN)
            return n >= 2 ? n - 2 : 0;
        return prim.mode == TINYGLTF_MODE_TRIANGLES || prim.mode == -1 ? n / 3 : 0;
    }

    // Room for all of a mesh's triangles at once, when they fit the budget: a mesh of many
    // primitives would otherwise grow the array step by step, and on a big model each step
    // costs a fresh copy of every triangle and its memory.
    void ReserveTriangles(const tinygltf::Mesh& mesh) {
        size_t total = 0;
        for (const tinygltf::Primitive& prim : mesh.primitives) {
            const size_t n = TrianglesOf(prim);
            if (n > std::numeric_limits<size_t>::max() - total) return;
            total += n;
        }
        if (budget_.Fits(out_.model.points.size(), out_.model.triangles.size() + total))
            ReserveFor(out_.model.triangles, total);
    }

    bool Triangles(const tinygltf::Primitive& prim, const std::vector<int>& pointOf,
                   std::string& error) {
        const size_t vertices = pointOf.size();
        if (prim.mode == TINYGLTF_MODE_POINTS) return true;
        if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != TINYGLTF_MODE_TRIANGLE_STRIP &&
            prim.mode != TINYGLTF_MODE_TRIANGLE_FAN && prim.mode != -1) {
            Warn("Lines in the file were not imported; the editor keeps triangles only.");
            return true;
        }
        std::vector<uint32_t> indices;
        if (prim.indices >= 0) {
            AccessorData ia;
            if (!GetAccessor(m_, prim.indices, 1, ia, error)) return false;
            if (ia.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
                ia.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
                ia.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
                error = "an index accessor has an unsuitable type";
                return false;
            }
            indices.resize(ia.count);
            auto read = [&](auto sample) {
                using Index = decltype(sample);
                for (size_t i = 0; i < ia.count; ++i) {
                    Index v;
                    std::memcpy(&v, ia.base + i * ia.stride, sizeof v);
                    if (v >= vertices) {
                        error = "a triangle refers to vertex " + std::to_string(v) + " of " +
                                std::to_string(vertices);
                        return false;
                    }
                    indices[i] = v;
                }
                return true;
            };
            const bool indicesRead =
                ia.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT     ? read(uint32_t{})
                : ia.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? read(uint16_t{})
                                                                             : read(uint8_t{});
            if (!indicesRead) return false;
        } else {
            indices.resize(vertices);
            for (size_t i = 0; i < vertices; ++i) indices[i] = static_cast<uint32_t>(i);
        }
        AccessorData uv, exact;
        bool hasUv = false, hasExact = false;
        if (auto t = prim.attributes.find("TEXCOORD_0"); t != prim.attributes.end()) {
            if (!GetAccessor(m_, t->second, 2, uv, error)) return false;
            hasUv = uv.count == vertices;
        }
        if (auto t = prim.attributes.find("_UV"); hasUv && t != prim.attributes.end()) {
            if (!GetAccessor(m_, t->second, 2, exact, error)) return false;
            hasExact =
                exact.count == vertices && exact.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT;
        }
        const int slot = TextureSlot(prim.material, error);
        if (slot == -2) return false;
        int group = 0;
        if (prim.extras.IsObject() && prim.extras.Has("group") && prim.extras.Get("group").IsInt())
            group = prim.extras.Get("group").Get<int>();

        auto corner = [&](MeshTriangle& t, int k, uint32_t v) {
            t.point_index[k] = pointOf[v];
            if (!hasUv) return;
            // glTF puts v = 0 at the top of the image, the editor at the bottom.
            const float u = uv.GetFloat(v, 0), tv = uv.GetFloat(v, 1);
            Vec3 c(u, 1.0f - tv, 0.0f);
            if (hasExact) {
                // The editor's own numbers, used when they still agree with TEXCOORD_0 (another
                // tool may have changed the one and kept the other).
                const float eu = exact.GetFloat(v, 0), ev = exact.GetFloat(v, 1);
                if (eu == u && 1.0f - ev == tv) c = Vec3(eu, ev, 0.0f);
            }
            if (std::isfinite(c.x) && std::isfinite(c.y)) t.uv[k] = c;
        };
        auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
            MeshTriangle t = DefaultTriangle();
            corner(t, 0, a);
            corner(t, 1, mirrored_ ? c : b);
            corner(t, 2, mirrored_ ? b : c);
            t.texture = slot;
            t.group = group;
            out_.model.triangles.push_back(t);
        };
        const size_t n = indices.size();
        // Many primitives may share one index accessor: bound what they add up to as they come,
        // not only per mesh placement.
        const size_t adding =
            prim.mode == TINYGLTF_MODE_TRIANGLE_STRIP || prim.mode == TINYGLTF_MODE_TRIANGLE_FAN
                ? (n >= 2 ? n - 2 : 0)
                : n / 3;
        if (!budget_.Fits(out_.model.points.size(), out_.model.triangles.size() + adding)) {
            error = budget_.Refusal();
            return false;
        }
        ReserveFor(out_.model.triangles, adding);
        if (prim.mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
            for (size_t i = 0; i + 2 < n; ++i)
                i % 2 == 0 ? add(indices[i], indices[i + 1], indices[i + 2])
                           : add(indices[i + 1], indices[i], indices[i + 2]);
        } else if (prim.mode == TINYGLTF_MODE_TRIANGLE_FAN) {
            for (size_t i = 1; i + 1 < n; ++i) add(indices[0], indices[i], indices[i + 1]);
        } else {
            for (size_t i = 0; i + 2 < n; i += 3) add(indices[i], indices[i + 1], indices[i + 2]);
        }
        return true;
    }

    const tinygltf::Model& m_;
    std::string path_;
    std::string folder_;
    ByteBudget budget_;
    ImportedModel& out_;
    ImageIntake images_;
    std::unordered_map<std::string, int> slots_;
    std::unordered_map<int, int> embeddedSlots_;  // image number to slot, -1 for a refused one
    std::set<std::string> labels_;
    std::set<int> colourOnly_;  // materials with a colour and no texture, in material order
    std::unordered_map<double, int> pointOfNumber_;
    std::vector<int> denseOfNumber_;  // point of each small whole number, -1 for none yet
    std::vector<bool> onPath_;
    std::size_t placements_ = 0;
    std::size_t nodeVisits_ = 0;
    bool mirrored_ = false;
    static constexpr std::size_t kMaxNodeVisits = std::size_t{1} << 20;
};

std::string FirstLine(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    const size_t nl = s.find('\n');
    return nl == std::string::npos ? s : s.substr(0, nl);
}

// glTF 1.0 lays its objects out as dictionaries and says so in its version; a binary 1.0 file
// (KHR_binary_glTF) has 1 in its header. Such a file must be refused by name, not read as an
// empty 2.0 one.
bool IsGltf1(std::string_view bytes, bool binary) {
    if (binary) {
        if (bytes.size() < 12 || bytes.substr(0, 4) != "glTF") return false;
        std::uint32_t version;
        std::memcpy(&version, bytes.data() + 4, 4);
        if (version == 1) return true;
        if (bytes.size() < 20) return false;
        std::uint32_t jsonLength;
        std::memcpy(&jsonLength, bytes.data() + 12, 4);
        if (jsonLength > bytes.size() - 20) return false;
        bytes = bytes.substr(20, jsonLength);
    }
    const nlohmann::json doc = nlohmann::json::parse(bytes, nullptr, false);
    if (!doc.is_object()) return false;
    if (doc.contains("asset") && doc["asset"].is_object() && doc["asset"].contains("version") &&
        doc["asset"]["version"].is_string())
        return doc["asset"]["version"].get<std::string>().rfind("1.", 0) == 0;
    for (const char* list : {"meshes", "accessors", "nodes", "scenes"})
        if (doc.contains(list) && doc[list].is_object()) return true;
    return false;
}

constexpr const char* kGltf1 = "glTF 1.0 is not supported (2.0 only)";

}  // namespace

namespace {

// A big GLB is read as its JSON with buffer 0 named as a file that the reads answer with the
// binary chunk: the loader then keeps the copy made here, in huge pages, instead of making its
// own a page at a time. Empty when the file is better left to the loader as it is (small,
// damaged, or buffer 0 not the binary chunk); the loader then reports whatever is wrong.
std::string ServeBinaryChunk(std::string_view bytes, ReadTally& tally) {
    constexpr size_t kWorthIt = 4u << 20;
    if (bytes.size() < 20 + kWorthIt) return {};
    auto u32 = [&](size_t at) {
        std::uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    const size_t jsonLength = u32(12);
    if (u32(16) != 0x4E4F534A || jsonLength > bytes.size() - 20) return {};
    const size_t binAt = 20 + jsonLength;
    if (bytes.size() - binAt < 8 || u32(binAt + 4) != 0x004E4942) return {};
    const size_t binLength = u32(binAt);
    if (binLength < kWorthIt || binLength > bytes.size() - binAt - 8) return {};
    nlohmann::json doc = nlohmann::json::parse(bytes.substr(20, jsonLength), nullptr, false);
    if (!doc.is_object() || !doc.contains("buffers") || !doc["buffers"].is_array() ||
        doc["buffers"].empty() || !doc["buffers"][0].is_object() ||
        doc["buffers"][0].contains("uri") || !doc["buffers"][0].contains("byteLength") ||
        !doc["buffers"][0]["byteLength"].is_number_unsigned())
        return {};
    const std::uint64_t byteLength = doc["buffers"][0]["byteLength"].get<std::uint64_t>();
    if (byteLength == 0 || byteLength > binLength) return {};
    // A control character cannot name a file the glTF itself refers to: import refuses those.
    const std::string name = "\x01glb-binary-chunk";
    doc["buffers"][0]["uri"] = name;
    tally.servedName = name;
    tally.served = bytes.substr(binAt + 8, static_cast<size_t>(byteLength));
    return doc.dump();
}

}  // namespace

bool ReadGltfBytes(std::string_view bytes, bool binary, const std::string& path,
                   ImportedModel& out, std::string& error, std::uint64_t inputBytes) {
    tinygltf::TinyGLTF loader;
    ReadTally tally;
    loader.SetImageLoader(KeepImageUndecoded, nullptr);
    loader.SetFsCallbacks(
        {ServedExists, tinygltf::ExpandFilePath, LimitedRead, tinygltf::WriteWholeFile, &tally});
    tinygltf::Model m;
    std::string err, warn;
    const std::string folder = FolderOf(path);
    const std::uint64_t fileBytes = inputBytes != 0 ? inputBytes : bytes.size();
    std::string json;
    if (binary) json = ServeBinaryChunk(bytes, tally);
    if (!json.empty()) {
        binary = false;
        bytes = json;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto size = static_cast<unsigned int>(bytes.size());
    const bool ok = binary ? loader.LoadBinaryFromMemory(&m, &err, &warn, data, size, folder)
                           : loader.LoadASCIIFromString(&m, &err, &warn, bytes.data(), size, folder);
    if (!ok) {
        error = IsGltf1(bytes, binary) ? kGltf1
                : err.empty()          ? "the file is not valid glTF"
                                       : FirstLine(err);
        return false;
    }
    if (m.asset.version.rfind("2.", 0) != 0) {
        error = m.asset.version.rfind("1.", 0) == 0
                    ? kGltf1
                    : "glTF " + PrintableName(m.asset.version) + " is not supported (2.0 only)";
        return false;
    }
    GltfImporter importer(m, path, fileBytes + tally.total, out);
    return importer.Run(error);
}

bool ReadGltf(const std::string& path, ImportedModel& out, std::string& error) {
    if (!CheckInputFile(path, kMaxLibraryInput, error)) return false;
    // Compressed geometry is decoded into a plain GLB in memory first; any other required
    // extension the reader cannot honour is refused here.
    std::vector<unsigned char> decoded;
    std::uint64_t inputBytes = 0;
    const GltfPreparation prepared = PrepareGltf(path, decoded, inputBytes, error);
    if (prepared == GltfPreparation::kRefused) {
        // A 1.0 file fails the 2.0 checks for reasons that would not tell the user why.
        MappedFile file;
        std::string ignored;
        if (file.Open(path, ignored) && IsGltf1(file.View(), Extension(path) == "glb"))
            error = kGltf1;
        return false;
    }
    // Budgeted by the file as it came, not by what it decoded to.
    if (prepared == GltfPreparation::kDecoded)
        return ReadGltfBytes(std::string_view(reinterpret_cast<const char*>(decoded.data()),
                                              decoded.size()),
                             true, path, out, error, inputBytes);
    MappedFile file;
    if (!file.Open(path, error)) return false;
    return ReadGltfBytes(file.View(), Extension(path) == "glb", path, out, error);
}

// ---------------------------------------------------------------------------------------------
// Writing, in steps: split points into vertices, lay out the buffer, build the document, write.

namespace {

struct Uv {
    float u, v;
};

// Each point becomes one vertex per distinct uv among its corners; a point that no triangle uses
// stays a vertex of its own. Without uvs (nothing is textured) every point is one vertex, so
// other tools see the mesh's own points.
struct VertexSplit {
    std::vector<uint32_t> vertexPoint;
    std::vector<Uv> vertexUv;
    std::vector<uint32_t> vertexOfCorner;
};

VertexSplit SplitVertices(const CKestruneModel& model, bool withUv) {
    const size_t P = model.points.size();
    const size_t T = model.triangles.size();
    if (!withUv) {
        VertexSplit split;
        split.vertexPoint.resize(P);
        for (size_t p = 0; p < P; ++p) split.vertexPoint[p] = static_cast<uint32_t>(p);
        split.vertexUv.assign(P, Uv{0, 0});
        split.vertexOfCorner.resize(3 * T);
        for (size_t t = 0; t < T; ++t)
            for (int k = 0; k < 3; ++k)
                split.vertexOfCorner[3 * t + static_cast<size_t>(k)] =
                    static_cast<uint32_t>(model.triangles[t].point_index[k]);
        return split;
    }
    // Corners grouped by point; the uvs travel with the corners, so what follows reads memory in
    // order.
    std::vector<uint32_t> first(P + 1, 0);
    for (const MeshTriangle& t : model.triangles)
        for (int i : t.point_index) ++first[static_cast<size_t>(i) + 1];
    for (size_t p = 0; p < P; ++p) first[p + 1] += first[p];
    std::vector<uint32_t> cornersOfPoint(3 * T);
    std::vector<Uv> cornerUv(3 * T);
    {
        std::vector<uint32_t> fill(first.begin(), first.end() - 1);
        for (size_t t = 0; t < T; ++t)
            for (int k = 0; k < 3; ++k) {
                const MeshTriangle& tri = model.triangles[t];
                const uint32_t at = fill[static_cast<size_t>(tri.point_index[k])]++;
                cornersOfPoint[at] = static_cast<uint32_t>(3 * t + static_cast<size_t>(k));
                cornerUv[at] = Uv{tri.uv[k].x, tri.uv[k].y};
            }
    }
    VertexSplit split;
    split.vertexPoint.reserve(P);
    split.vertexUv.reserve(P);
    split.vertexOfCorner.resize(3 * T);
    std::unordered_map<uint64_t, uint32_t> many;
    auto sameUv = [](const Uv& a, const Uv& b) { return std::memcmp(&a, &b, sizeof(Uv)) == 0; };
    auto addVertex = [&](size_t p, const Uv& uv) {
        split.vertexPoint.push_back(static_cast<uint32_t>(p));
        split.vertexUv.push_back(uv);
        return static_cast<uint32_t>(split.vertexPoint.size() - 1);
    };
    for (size_t p = 0; p < P; ++p) {
        const uint32_t begin = first[p], end = first[p + 1];
        const size_t firstVertex = split.vertexPoint.size();
        if (begin == end) {
            addVertex(p, Uv{0, 0});
            continue;
        }
        many.clear();
        for (uint32_t c = begin; c < end; ++c) {
            const Uv& uv = cornerUv[c];
            uint32_t found = UINT32_MAX;
            if (end - begin <= 16) {
                for (size_t v = firstVertex; v < split.vertexPoint.size(); ++v)
                    if (sameUv(split.vertexUv[v], uv)) {
                        found = static_cast<uint32_t>(v);
                        break;
                    }
                if (found == UINT32_MAX) found = addVertex(p, uv);
            } else {
                uint64_t key;
                std::memcpy(&key, &uv, 8);
                auto it = many.find(key);
                found = it != many.end() ? it->second
                                         : many.emplace(key, addVertex(p, uv)).first->second;
            }
            split.vertexOfCorner[cornersOfPoint[c]] = found;
        }
    }
    return split;
}

// One primitive per (texture slot, triangle group), in key order; triangles keep their order
// within it.
struct Primitive {
    int slot = -1;
    int group = 0;
    size_t triangles = 0;
    size_t indicesAt = 0;
};

// Where everything sits in the one buffer, which is filled in place.
struct BufferLayout {
    size_t vertices = 0;
    size_t positionsAt = 0, numbersAt = 0, texAt = 0, exactAt = 0;
    std::vector<Primitive> primitives;
    std::vector<uint32_t> primitiveOfTriangle;
    std::vector<unsigned char> data;
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
};

void GroupPrimitives(const CKestruneModel& model, int slots, BufferLayout& layout) {
    std::map<std::pair<int, int>, size_t> primitiveOf;
    const size_t T = model.triangles.size();
    std::vector<size_t> firstSeen(T);
    for (size_t t = 0; t < T; ++t) {
        const MeshTriangle& tri = model.triangles[t];
        const int slot = tri.texture >= 0 && tri.texture < slots ? tri.texture : -1;
        firstSeen[t] = primitiveOf.emplace(std::make_pair(slot, tri.group), primitiveOf.size())
                           .first->second;
    }
    // Numbered in key order, as the primitives are written.
    std::vector<uint32_t> rank(primitiveOf.size());
    for (const auto& [key, k] : primitiveOf) {
        rank[k] = static_cast<uint32_t>(layout.primitives.size());
        layout.primitives.push_back(Primitive{key.first, key.second, 0, 0});
    }
    layout.primitiveOfTriangle.resize(T);
    for (size_t t = 0; t < T; ++t) {
        const uint32_t k = rank[firstSeen[t]];
        layout.primitiveOfTriangle[t] = k;
        ++layout.primitives[k].triangles;
    }
}

void FillVertices(const CKestruneModel& model, const VertexSplit& split, bool withUv,
                  BufferLayout& b) {
    unsigned char* const out = b.data.data();
    for (size_t v = 0; v < b.vertices; ++v) {
        const Vec3& pos = model.points[split.vertexPoint[v]].position;
        const float xyz[3] = {pos.x, pos.y, pos.z};
        for (int c = 0; c < 3; ++c) {
            b.lo[c] = std::min<double>(b.lo[c], xyz[c]);
            b.hi[c] = std::max<double>(b.hi[c], xyz[c]);
        }
        std::memcpy(out + b.positionsAt + 12 * v, xyz, 12);
        // _POINT is FLOAT because glTF allows only index accessors to be UNSIGNED_INT (the
        // validator rejects an integer vertex attribute of that type); a float holds every point
        // number exactly up to 2^24.
        const float number = static_cast<float>(split.vertexPoint[v]);
        std::memcpy(out + b.numbersAt + 4 * v, &number, 4);
        if (withUv) {
            const Uv& uv = split.vertexUv[v];
            // glTF puts v = 0 at the top of the image, the editor at the bottom; _UV keeps the
            // editor's own numbers so a round trip is exact.
            const float flipped[2] = {uv.u, 1.0f - uv.v}, exact[2] = {uv.u, uv.v};
            std::memcpy(out + b.texAt + 8 * v, flipped, 8);
            std::memcpy(out + b.exactAt + 8 * v, exact, 8);
        }
    }
}

void FillIndices(const VertexSplit& split, BufferLayout& b) {
    std::vector<size_t> fill;
    for (const Primitive& prim : b.primitives) fill.push_back(prim.indicesAt);
    for (size_t t = 0; t < b.primitiveOfTriangle.size(); ++t) {
        size_t& at = fill[b.primitiveOfTriangle[t]];
        std::memcpy(b.data.data() + at, &split.vertexOfCorner[3 * t], 12);
        at += 12;
    }
}

BufferLayout LayOutBuffer(const CKestruneModel& model, const VertexSplit& split, int slots,
                          bool withUv) {
    BufferLayout b;
    b.vertices = split.vertexPoint.size();
    const size_t V = b.vertices;
    GroupPrimitives(model, slots, b);
    b.positionsAt = 0;
    b.numbersAt = 12 * V;
    b.texAt = 16 * V;
    b.exactAt = 24 * V;
    size_t size = withUv ? 32 * V : 16 * V;
    for (Primitive& prim : b.primitives) {
        prim.indicesAt = size;
        size += 12 * prim.triangles;
    }
    b.data.reserve(size);
    AdviseHugePages(b.data.data(), size);
    b.data.resize(size);
    FillVertices(model, split, withUv, b);
    FillIndices(split, b);
    return b;
}

int AddView(tinygltf::Model& m, size_t offset, size_t length, int target) {
    tinygltf::BufferView v;
    v.buffer = 0;
    v.byteOffset = offset;
    v.byteLength = length;
    v.target = target;
    m.bufferViews.push_back(v);
    return static_cast<int>(m.bufferViews.size()) - 1;
}

int AddAccessor(tinygltf::Model& m, int view, int componentType, int type, size_t count) {
    tinygltf::Accessor a;
    a.bufferView = view;
    a.componentType = componentType;
    a.type = type;
    a.count = count;
    m.accessors.push_back(a);
    return static_cast<int>(m.accessors.size()) - 1;
}

// The accessors every primitive shares.
struct VertexAccessors {
    int position = -1, number = -1, tex = -1, exact = -1;
};

VertexAccessors AddVertexAccessors(tinygltf::Model& m, const BufferLayout& b, bool withUv) {
    const size_t V = b.vertices;
    VertexAccessors a;
    a.position = AddAccessor(m, AddView(m, b.positionsAt, 12 * V, kArrayBuffer),
                             TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, V);
    m.accessors[static_cast<size_t>(a.position)].minValues = {b.lo[0], b.lo[1], b.lo[2]};
    m.accessors[static_cast<size_t>(a.position)].maxValues = {b.hi[0], b.hi[1], b.hi[2]};
    a.number = AddAccessor(m, AddView(m, b.numbersAt, 4 * V, kArrayBuffer),
                           TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_SCALAR, V);
    if (withUv) {
        a.tex = AddAccessor(m, AddView(m, b.texAt, 8 * V, kArrayBuffer),
                            TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, V);
        a.exact = AddAccessor(m, AddView(m, b.exactAt, 8 * V, kArrayBuffer),
                              TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, V);
    }
    return a;
}

// A texture image as a GLB carries it.
struct InsideImage {
    std::string name;
    std::string bytes;  // empty: the texture stays a reference to its file
};

// The image of a texture inside the GLB's binary chunk, in a buffer view of its own.
void PutImageInBuffer(tinygltf::Model& m, tinygltf::Image& image, const std::string& bytes) {
    std::vector<unsigned char>& data = m.buffers[0].data;
    data.resize((data.size() + 3) & ~size_t{3});
    const size_t offset = data.size();
    data.insert(data.end(), bytes.begin(), bytes.end());
    image.bufferView = AddView(m, offset, bytes.size(), 0);
    image.mimeType = EmbeddedImageExtension(bytes) == "jpg" ? "image/jpeg" : "image/png";
}

// A material showing one texture, with the sampler, image and texture it needs. The image is
// carried in the buffer when `inside` holds its bytes, else it refers to the texture file.
int AddMaterial(tinygltf::Model& m, const std::string& texture, const std::string& folder,
                const InsideImage* inside) {
    if (m.samplers.empty()) {
        tinygltf::Sampler s;
        s.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
        s.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
        m.samplers.push_back(s);
    }
    tinygltf::Image image;
    if (inside != nullptr && !inside->bytes.empty()) {
        image.name = inside->name;  // so the image keeps its name wherever the GLB goes
        PutImageInBuffer(m, image, inside->bytes);
    }
    else
        image.uri = PercentEncode(RelativeTo(folder, texture));
    m.images.push_back(image);
    tinygltf::Texture tex;
    tex.sampler = 0;
    tex.source = static_cast<int>(m.images.size()) - 1;
    m.textures.push_back(tex);
    tinygltf::Material mat;
    mat.name = PrintableName(StemOf(texture));
    mat.pbrMetallicRoughness.baseColorTexture.index = static_cast<int>(m.textures.size()) - 1;
    mat.pbrMetallicRoughness.metallicFactor = 0.0;
    mat.doubleSided = true;
    m.materials.push_back(mat);
    return static_cast<int>(m.materials.size()) - 1;
}

tinygltf::Primitive TrianglePrimitive(tinygltf::Model& m, const Primitive& p,
                                      const VertexAccessors& a) {
    tinygltf::Primitive prim;
    prim.attributes = {{"POSITION", a.position}, {"_POINT", a.number}};
    if (a.tex >= 0) {
        prim.attributes["TEXCOORD_0"] = a.tex;
        prim.attributes["_UV"] = a.exact;
    }
    prim.mode = TINYGLTF_MODE_TRIANGLES;
    prim.indices = AddAccessor(m, AddView(m, p.indicesAt, 12 * p.triangles, kElementArrayBuffer),
                               TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR,
                               3 * p.triangles);
    if (p.group != 0)
        prim.extras =
            tinygltf::Value(tinygltf::Value::Object{{"group", tinygltf::Value(p.group)}});
    return prim;
}

// `inside`: for a GLB, the image bytes of each slot a triangle shows; null for a glTF.
void AddMesh(tinygltf::Model& m, const BufferLayout& b, const std::vector<std::string>& textures,
             const std::vector<InsideImage>* inside, const std::string& folder, bool withUv) {
    const VertexAccessors a = AddVertexAccessors(m, b, withUv);
    std::map<int, int> materialOfSlot;
    tinygltf::Mesh mesh;
    for (const Primitive& p : b.primitives) {
        tinygltf::Primitive prim = TrianglePrimitive(m, p, a);
        if (p.slot >= 0) {
            auto it = materialOfSlot.find(p.slot);
            if (it == materialOfSlot.end())
                it = materialOfSlot
                         .emplace(p.slot,
                                  AddMaterial(m, textures[static_cast<size_t>(p.slot)], folder,
                                              inside ? &(*inside)[static_cast<size_t>(p.slot)]
                                                     : nullptr))
                         .first;
            prim.material = it->second;
        }
        mesh.primitives.push_back(prim);
    }
    if (b.primitives.empty()) {
        // Points without triangles.
        tinygltf::Primitive prim;
        prim.attributes = {{"POSITION", a.position}, {"_POINT", a.number}};
        prim.mode = TINYGLTF_MODE_POINTS;
        mesh.primitives.push_back(prim);
    }
    m.meshes.push_back(mesh);
    tinygltf::Node node;
    node.mesh = 0;
    m.nodes.push_back(node);
    m.scenes[0].nodes.push_back(0);
}

tinygltf::Model BuildDocument(const CKestruneModel& model, const std::vector<std::string>& textures,
                              const std::vector<InsideImage>* inside, const std::string& path,
                              bool binary) {
    tinygltf::Model m;
    m.asset.version = "2.0";
    m.asset.generator = VX_PRODUCT_NAME " " VX_VERSION;
    m.scenes.emplace_back();
    m.scenes[0].name = "Scene";  // an empty scene would be written as null, which is invalid
    m.defaultScene = 0;
    if (model.points.empty()) return m;
    // Uvs only when a triangle shows a texture: an untextured mesh's default corner uvs would
    // split every point into several vertices for nothing.
    const int slots = static_cast<int>(textures.size());
    const bool withUv = std::any_of(model.triangles.begin(), model.triangles.end(),
                                    [&](const MeshTriangle& t) {
                                        return t.texture >= 0 && t.texture < slots;
                                    });
    const VertexSplit split = SplitVertices(model, withUv);
    BufferLayout layout = LayOutBuffer(model, split, slots, withUv);
    m.buffers.emplace_back();
    if (!binary) m.buffers[0].uri = PercentEncode(StemOf(path) + ".bin");
    m.buffers[0].data.swap(layout.data);
    AddMesh(m, layout, textures, inside, FolderOf(path), withUv);
    return m;
}

// Hands what tinygltf serialises straight to a file being written, without a copy in memory.
class OutputBuffer : public std::streambuf {
  public:
    explicit OutputBuffer(FileWriter& out) : out_(out) {}

  protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) out_.Put(static_cast<char>(c));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        out_.Write(s, static_cast<size_t>(n));
        return n;
    }

  private:
    FileWriter& out_;
};

// The document (and for .gltf its .bin beside it) through one replacement, the .bin first. The
// buffer's bytes are written to the .bin directly; the document names it instead of embedding it.
// `replacement` may hold image files already; they land with the document.
bool WriteDocument(tinygltf::Model& m, const std::string& path, bool binary,
                   fileio::Replacement& replacement, std::string& error) {
    tinygltf::TinyGLTF writer;
    writer.SetImageWriter(WriteNoImage, nullptr);
    std::vector<unsigned char> bin;
    if (!binary && !m.buffers.empty()) {
        bin.swap(m.buffers[0].data);
        const std::string binPath = (fs::path(FolderOf(path)) / (StemOf(path) + ".bin")).string();
        fileio::OutputFile* binFile = replacement.Add(binPath, error);
        if (binFile == nullptr) return false;
        binFile->Write(bin.data(), bin.size());
    }
    fileio::OutputFile* file = replacement.Add(path, error);
    if (file == nullptr) return false;
    FileWriter out(*file);
    if (binary) {
        OutputBuffer buffer(out);
        std::ostream stream(&buffer);
        if (!writer.WriteGltfSceneToStream(&m, stream, false, true)) {
            error = "cannot write \"" + path + "\"";
            return false;
        }
    } else {
        std::ostringstream text;
        if (!writer.WriteGltfSceneToStream(&m, text, true, false)) {
            error = "cannot write \"" + path + "\"";
            return false;
        }
        std::string json = text.str();
        if (!m.buffers.empty()) {
            // The buffer went out empty; it is named and sized here.
            try {
                nlohmann::json doc = nlohmann::json::parse(json);
                doc["buffers"][0]["uri"] = m.buffers[0].uri;
                doc["buffers"][0]["byteLength"] = bin.size();
                json = doc.dump(2);
            } catch (const nlohmann::json::exception& e) {
                error = "cannot write \"" + path + "\" (" + e.what() + ")";
                return false;
            }
        }
        out.Write(json);
    }
    out.Flush();
    return replacement.Commit(error);
}

// The bytes a GLB carries for each slot a triangle shows: an embedded image's own, or the
// texture file's (as PNG when it is neither PNG nor JPEG, the kinds glTF knows). A texture whose
// file is missing or unreadable stays a reference to its name, as the document keeps it (the
// user heard of it when it failed to load); its bytes stay empty.
void ImagesInside(const CKestruneModel& model, const std::vector<std::string>& textures,
                  const std::vector<EmbeddedImageRef>& embedded, std::vector<InsideImage>& inside) {
    const int slots = static_cast<int>(textures.size());
    inside.assign(textures.size(), InsideImage());
    std::vector<bool> done(textures.size(), false);
    for (const MeshTriangle& t : model.triangles) {
        if (t.texture < 0 || t.texture >= slots || done[static_cast<size_t>(t.texture)]) continue;
        const auto slot = static_cast<size_t>(t.texture);
        done[slot] = true;
        if (slot < embedded.size() && embedded[slot]) {
            inside[slot] = {embedded[slot]->label, embedded[slot]->bytes};
            continue;
        }
        std::string why;
        inside[slot].name = PrintableName(StemOf(textures[slot]));
        if (!ImageFileAsPngOrJpeg(textures[slot], inside[slot].bytes, why))
            inside[slot].bytes.clear();
    }
}

}  // namespace

bool WriteGltf(const CKestruneModel& model, const std::vector<std::string>& slotNames,
               const std::vector<EmbeddedImageRef>& embedded, const std::string& path,
               bool binary, std::string& error) {
    const size_t P = model.points.size();
    for (const MeshTriangle& t : model.triangles)
        for (int i : t.point_index)
            if (i < 0 || static_cast<size_t>(i) >= P) {
                error = "a triangle refers to a point that does not exist";
                return false;
            }
    if (P > (1u << 24)) {
        error = "the model has more points than glTF export supports (16,777,216)";
        return false;
    }
    if (!CheckFinite(model, true, error)) return false;
    // Any byte survives percent-encoding, but a reader refuses a control character it decodes.
    const int slots = static_cast<int>(slotNames.size());
    for (const MeshTriangle& t : model.triangles) {
        if (t.texture < 0 || t.texture >= slots) continue;
        const std::string& name = slotNames[static_cast<size_t>(t.texture)];
        if (std::any_of(name.begin(), name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
            error = "the texture file name \"" + PrintableName(FileNameOf(name)) +
                    "\" holds a control character, which a glTF reader refuses";
            return false;
        }
    }
    // A glTF names its images: the embedded ones a triangle shows go beside it, with the
    // document. A GLB carries every image it shows.
    fileio::Replacement replacement;
    std::vector<std::string> textures;
    std::vector<InsideImage> inside;
    if (binary) {
        textures = slotNames;
        ImagesInside(model, textures, embedded, inside);
    } else {
        std::vector<EmbeddedImageRef> shown(slotNames.size());
        for (const MeshTriangle& t : model.triangles)
            if (t.texture >= 0 && static_cast<size_t>(t.texture) < embedded.size() &&
                t.texture < slots)
                shown[static_cast<size_t>(t.texture)] = embedded[static_cast<size_t>(t.texture)];
        if (!AddEmbeddedImageFiles(replacement, path, slotNames, shown, textures, error))
            return false;
    }
    tinygltf::Model m = BuildDocument(model, textures, binary ? &inside : nullptr, path, binary);
    return WriteDocument(m, path, binary, replacement, error);
}

}  // namespace formats
