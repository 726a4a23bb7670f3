// Draco and meshoptimizer decoding ahead of tinygltf, which reads neither: the file's JSON is
// rewritten to point at decoded data, so the reader proper only ever sees plain accessors.

#include "formats/gltf_compressed.h"

#include <draco/compression/decode.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <map>
#include <set>

#include "formats/format_io.h"

namespace formats {

namespace {

using Json = nlohmann::json;

const char* const kDraco = "KHR_draco_mesh_compression";
const char* const kMeshopt = "EXT_meshopt_compression";
// Integer and normalised vertex data; the reader takes every component type already.
const char* const kQuantization = "KHR_mesh_quantization";

// Opens the file anew on each call and resizes `out` to `size` before reading, so `out` has that
// size even when the read fails; any failure to open, seek or read the full `size` bytes returns
// false.
bool ReadBytes(const std::string& path, std::uint64_t from, std::uint64_t size,
               std::vector<unsigned char>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in.seekg(static_cast<std::streamoff>(from))) return false;
    out.resize(size);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(out.data()),
                                     static_cast<std::streamsize>(size)));
}

// Copies the four bytes rather than casting the pointer, so `p` need not be aligned; the value
// comes out in the host's byte order.
std::uint32_t U32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Where a GLB's binary chunk lies in the file; length 0 when it has none.
struct BinChunk {
    // `at` is the file offset of the chunk's data, just past its 8-byte chunk header.
    std::uint64_t at = 0, length = 0;
};

// The JSON of a .gltf, or of a GLB's first chunk and where its binary chunk lies. The binary
// chunk is read only when there is compressed geometry to decode: most files need none of it
// here, and a big one would be read twice.
bool ReadContainer(const std::string& path, std::string& json, BinChunk& bin, std::string& error) {
    // When `file_size` fails, `ec` is set and checked first, so the unusable size is never used
    // for the read.
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    std::vector<unsigned char> head;
    if (ec || !ReadBytes(path, 0, std::min<std::uint64_t>(size, 20), head)) {
        error = "cannot read \"" + FileNameOf(path) + "\"";
        return false;
    }
    // Anything shorter than a GLB header or not starting with the GLB magic is taken as .gltf
    // text, and the whole file becomes the JSON.
    if (head.size() < 20 || std::memcmp(head.data(), "glTF", 4) != 0) {
        std::vector<unsigned char> all;
        if (!ReadBytes(path, 0, size, all)) {
            error = "cannot read \"" + FileNameOf(path) + "\"";
            return false;
        }
        json.assign(all.begin(), all.end());
        return true;
    }
    // The GLB header is magic, version and total length (bytes 0–11), then the first chunk's
    // length (12–15) and type (16–19).
    const std::uint64_t jsonLength = U32(head.data() + 12);
    // The first chunk must carry the JSON chunk type and fit in the file; `size` is at least 20
    // here, so `size - 20` cannot wrap.
    if (U32(head.data() + 16) != 0x4E4F534A || jsonLength > size - 20) {
        error = "the GLB file's JSON chunk is damaged";
        return false;
    }
    std::vector<unsigned char> text;
    if (!ReadBytes(path, 20, jsonLength, text)) {
        error = "cannot read \"" + FileNameOf(path) + "\"";
        return false;
    }
    json.assign(text.begin(), text.end());
    // The binary chunk, if any, follows the JSON chunk directly; e.g. a 1000-byte JSON chunk puts
    // its 8-byte header at 1020 and its data at 1028.
    const std::uint64_t binAt = 20 + jsonLength;
    if (binAt + 8 <= size) {
        std::vector<unsigned char> chunk;
        if (!ReadBytes(path, binAt, 8, chunk)) return false;
        const std::uint64_t binLength = U32(chunk.data());
        // A second chunk of another type, or one longer than the rest of the file, is ignored and
        // `bin` keeps length 0.
        if (U32(chunk.data() + 4) == 0x004E4942 && binLength <= size - binAt - 8)
            bin = BinChunk{binAt + 8, binLength};
    }
    return true;
}

// Holds references to the caller's JSON document and GLB binary chunk, so both must outlive it;
// every view's bytes are gathered into `blob_`, which replaces all of the file's buffers.
class Decoder {
  public:
    Decoder(const std::string& path, Json& doc, std::vector<unsigned char>& bin,
            std::uint64_t fileBytes)
        : folder_(FolderOf(path)), doc_(doc), glbBin_(bin), inputBytes_(fileBytes) {}

    bool Run(std::string& error) {
        // The order matters: views are gathered into `blob_` first, and Draco decoding then reads
        // its compressed data through the rewritten view offsets into `blob_`.
        if (!LoadBuffers(error) || !GatherViews(error) || !DecodeMeshes(error)) return false;
        // A single buffer with no uri, which in a GLB is the binary chunk that `PrepareGltf`
        // writes from `blob_`.
        doc_["buffers"] = Json::array({Json{{"byteLength", blob_.size()}}});
        return true;
    }

    // Returned by reference so the caller can pad the buffer in place before writing it out.
    std::vector<unsigned char>& Blob() { return blob_; }
    // The bytes of the file and of every buffer file it names: what the budget grows with.
    std::uint64_t InputBytes() const { return inputBytes_; }

  private:
    bool Fail(std::string& error, const std::string& what) {
        error = what;
        return false;
    }

    // Every buffer's bytes; meshopt's fallback buffers have none and need none.
    bool LoadBuffers(std::string& error) {
        // One entry is pushed per buffer, even an empty one, so `buffers_[i]` always matches the
        // document's buffer `i`.
        const Json& buffers = doc_.value("buffers", Json::array());
        for (size_t i = 0; i < buffers.size(); ++i) {
            const Json& b = buffers[i];
            std::vector<unsigned char> data;
            const bool fallback = b.contains("extensions") && b["extensions"].contains(kMeshopt);
            if (b.contains("uri") && b["uri"].is_string()) {
                const std::string uri = b["uri"].get<std::string>();
                // Buffers embedded as data: URIs are refused, not decoded.
                if (uri.rfind("data:", 0) == 0)
                    return Fail(error, "compressed geometry in a data: URI is not supported");
                const std::string file = ResolveAgainst(folder_, PercentDecode(uri));
                std::string why;
                std::error_code ec;
                // The file is checked against `kMaxLibraryInput` before any of it is read.
                if (!CheckInputFile(file, kMaxLibraryInput, why) ||
                    !ReadBytes(file, 0, std::filesystem::file_size(file, ec), data))
                    return Fail(error, "cannot read the buffer \"" + FileNameOf(file) + "\"");
                // External buffer bytes count toward the input size the output budget scales with.
                inputBytes_ += data.size();
            } else if (i == 0 && !fallback) {
                // Only a uri-less buffer 0 that is not a meshopt fallback takes the GLB binary
                // chunk; any other uri-less buffer stays empty.
                data = glbBin_;
            }
            buffers_.push_back(std::move(data));
        }
        return true;
    }

    bool Slice(size_t buffer, size_t offset, size_t length, std::string& error,
               const unsigned char*& out) {
        // Checks `offset` first so that `size - offset` cannot wrap; e.g. size 100, offset 90,
        // length 20 fails because 20 > 10.
        if (buffer >= buffers_.size() || offset > buffers_[buffer].size() ||
            length > buffers_[buffer].size() - offset)
            return Fail(error, "a buffer view reaches past the end of its buffer");
        out = buffers_[buffer].data() + offset;
        return true;
    }

    // Room for `size` more bytes in the new buffer within the budget of the input's size.
    bool Fits(size_t size, std::string& error) {
        // Checks blob + 3 + size <= limit without overflow; the 3 covers the padding `Append` may
        // add. E.g. limit 1000, blob 900, size 98: 903 > 902, so it is refused.
        const ByteBudget budget(inputBytes_);
        if (size > budget.Limit() || blob_.size() + 3 > budget.Limit() - size)
            return Fail(error, budget.Refusal());
        return true;
    }

    size_t Append(const unsigned char* data, size_t size) {
        while (blob_.size() % 4 != 0) blob_.push_back(0);
        const size_t at = blob_.size();
        blob_.insert(blob_.end(), data, data + size);
        return at;
    }

    // Every buffer view pointed into the one new buffer. A plain view keeps its place in its own
    // buffer, which goes in once however many views share or overlap its bytes; a meshopt view
    // is decoded once for every view that packs the same bytes the same way.
    bool GatherViews(std::string& error) {
        if (!doc_.contains("bufferViews")) return true;
        // `SIZE_MAX` marks an original buffer not yet copied into `blob_`.
        std::vector<size_t> bufferAt(buffers_.size(), SIZE_MAX);
        std::map<std::string, size_t> decodedAt;
        for (Json& v : doc_["bufferViews"]) {
            const bool packed = v.contains("extensions") && v["extensions"].contains(kMeshopt);
            size_t length = v.value("byteLength", size_t{0});
            size_t at = 0;
            if (packed) {
                const Json& m = v["extensions"][kMeshopt];
                // Two views share one decode only if their whole meshopt description and their
                // stated length match exactly.
                const std::string key = m.dump() + " " + std::to_string(length);
                if (auto it = decodedAt.find(key); it != decodedAt.end()) {
                    at = it->second;
                } else {
                    std::vector<unsigned char> decoded;
                    if (!DecodeMeshopt(m, length, decoded, error)) return false;
                    at = Append(decoded.data(), decoded.size());
                    decodedAt.emplace(key, at);
                }
                // The view becomes a plain one, so the reader never sees the extension.
                v["extensions"].erase(kMeshopt);
                if (v["extensions"].empty()) v.erase("extensions");
            } else {
                const size_t buffer = v.value("buffer", size_t{0}), offset = v.value("byteOffset", size_t{0});
                const unsigned char* data = nullptr;
                if (!Slice(buffer, offset, length, error, data)) return false;
                // The whole source buffer goes in on its first use, not just this view's bytes, so
                // later views into it need only an offset; its size is checked against the budget
                // first.
                if (bufferAt[buffer] == SIZE_MAX) {
                    if (!Fits(buffers_[buffer].size(), error)) return false;
                    bufferAt[buffer] = Append(buffers_[buffer].data(), buffers_[buffer].size());
                }
                at = bufferAt[buffer] + offset;
            }
            // Every view now points into buffer 0; any `byteStride` on the view is left as it was.
            v["buffer"] = 0;
            v["byteOffset"] = at;
            v["byteLength"] = length;
        }
        return true;
    }

    // A meshopt view's data as it decodes, `length` bytes as the view says it holds.
    bool DecodeMeshopt(const Json& m, size_t length, std::vector<unsigned char>& decoded,
                       std::string& error) {
        // Source bytes come from the original buffers in `buffers_`, not from `blob_`.
        const size_t count = m.value("count", size_t{0}), stride = m.value("byteStride", size_t{0});
        const std::string mode = m.value("mode", std::string());
        const std::string filter = m.value("filter", std::string("NONE"));
        const unsigned char* source = nullptr;
        const size_t sourceLength = m.value("byteLength", size_t{0});
        if (!Slice(m.value("buffer", size_t{0}), m.value("byteOffset", size_t{0}), sourceLength,
                   error, source))
            return false;
        // What it decodes to is what the view says it holds, and no more than the budget: a
        // hostile count must not reserve memory it never fills.
        if (stride == 0 || stride > 256 || count > kMaxLibraryInput / stride ||
            count * stride != length)
            return Fail(error, "a meshopt-compressed buffer view has a bad size");
        // The stride caps make `count * stride` impossible to overflow; e.g. count 1000 and stride
        // 12 need a view `byteLength` of exactly 12000.
        if (!Fits(count * stride, error)) return false;
        decoded.resize(count * stride);
        // An unknown mode, or an index mode with a stride other than 2 or 4, leaves `rc` at -1 and
        // is refused as undecodable.
        int rc = -1;
        if (mode == "ATTRIBUTES")
            rc = meshopt_decodeVertexBuffer(decoded.data(), count, stride, source, sourceLength);
        else if (mode == "TRIANGLES" && (stride == 2 || stride == 4))
            rc = meshopt_decodeIndexBuffer(decoded.data(), count, stride, source, sourceLength);
        else if (mode == "INDICES" && (stride == 2 || stride == 4))
            rc = meshopt_decodeIndexSequence(decoded.data(), count, stride, source, sourceLength);
        if (rc != 0) return Fail(error, "a meshopt-compressed buffer view cannot be decoded");
        // Filters run in place on the decoded data; a filter name paired with a stride outside
        // those accepted here reaches the last branch and is refused.
        if (filter == "OCTAHEDRAL" && (stride == 4 || stride == 8))
            meshopt_decodeFilterOct(decoded.data(), count, stride);
        else if (filter == "QUATERNION" && stride == 8)
            meshopt_decodeFilterQuat(decoded.data(), count, stride);
        else if (filter == "EXPONENTIAL" && stride % 4 == 0)
            meshopt_decodeFilterExp(decoded.data(), count, stride);
        else if (filter != "NONE")
            return Fail(error, "a meshopt-compressed buffer view uses the unknown filter \"" +
                                   filter + "\"");
        return true;
    }

    // Appends the bytes to `blob_` and a matching view at the end of the list, returning the new
    // view's index; these views come after `GatherViews`, so they are never gathered again.
    size_t AddView(const void* data, size_t size) {
        doc_["bufferViews"].push_back(
            Json{{"buffer", 0},
                 {"byteOffset", Append(static_cast<const unsigned char*>(data), size)},
                 {"byteLength", size}});
        return doc_["bufferViews"].size() - 1;
    }

    // Each Draco primitive's accessors are pointed at its decoded indices and attributes.
    bool DecodeMeshes(std::string& error) {
        if (!doc_.contains("meshes")) return true;
        for (Json& mesh : doc_["meshes"]) {
            if (!mesh.contains("primitives")) continue;
            for (Json& prim : mesh["primitives"]) {
                if (!prim.contains("extensions") || !prim["extensions"].contains(kDraco)) continue;
                if (!DecodeDraco(prim, error)) return false;
                // The extension is removed only after a successful decode; any failure stops the
                // whole run.
                prim["extensions"].erase(kDraco);
                if (prim["extensions"].empty()) prim.erase("extensions");
            }
        }
        return true;
    }

    bool DecodeDraco(Json& prim, std::string& error) {
        const Json& ext = prim["extensions"][kDraco];
        // A missing `bufferView` defaults to `SIZE_MAX`, which the bounds check below rejects.
        const size_t view = ext.value("bufferView", size_t{SIZE_MAX});
        if (!doc_.contains("bufferViews") || view >= doc_["bufferViews"].size())
            return Fail(error, "a Draco-compressed primitive has no data");
        const Json& v = doc_["bufferViews"][view];
        // After `GatherViews` this offset is into `blob_`, not into the primitive's original
        // buffer.
        const size_t offset = v.value("byteOffset", size_t{0}), length = v.value("byteLength", size_t{0});
        if (offset > blob_.size() || length > blob_.size() - offset)
            return Fail(error, "a Draco-compressed primitive reaches past its buffer");
        draco::DecoderBuffer in;
        in.Init(reinterpret_cast<const char*>(blob_.data() + offset), length);
        draco::Decoder decoder;
        // Decoding finishes before `AddView` grows `blob_`, which may move the bytes `in` was
        // given.
        auto decoded = decoder.DecodeMeshFromBuffer(&in);
        if (!decoded.ok() || decoded.value() == nullptr)
            return Fail(error, "a Draco-compressed primitive cannot be decoded");
        const draco::Mesh& mesh = *decoded.value();
        Json& accessors = doc_["accessors"];

        // Three 4-byte indices per face; e.g. 1000 faces need 12000 bytes.
        if (!Fits(size_t{mesh.num_faces()} * 12, error)) return false;
        // Indices are rewritten only when the primitive names an indices accessor, and always as
        // 32-bit unsigned (5125).
        if (prim.contains("indices")) {
            std::vector<std::uint32_t> indices;
            indices.reserve(size_t{mesh.num_faces()} * 3);
            for (draco::FaceIndex f(0); f < mesh.num_faces(); ++f)
                for (int k = 0; k < 3; ++k) indices.push_back(mesh.face(f)[k].value());
            // A non-numeric index throws a JSON exception, which `PrepareGltf` turns into a
            // refusal.
            const size_t a = prim["indices"].get<size_t>();
            if (a >= accessors.size()) return Fail(error, "a Draco primitive's indices do not exist");
            // The accessor is replaced outright, so any min, max, normalized, sparse or byteOffset
            // it had is dropped.
            accessors[a] = Json{{"bufferView", AddView(indices.data(), indices.size() * 4)},
                                {"componentType", 5125},
                                {"type", "SCALAR"},
                                {"count", indices.size()}};
        }
        const Json attributes = ext.value("attributes", Json::object());
        for (const auto& [name, id] : attributes.items()) {
            // Draco attributes that the primitive does not list, or whose id is not an unsigned
            // number, are skipped.
            if (!prim["attributes"].contains(name) || !id.is_number_unsigned()) continue;
            const draco::PointAttribute* attribute = mesh.GetAttributeByUniqueId(id.get<uint32_t>());
            const size_t a = prim["attributes"][name].get<size_t>();
            if (attribute == nullptr || a >= accessors.size())
                return Fail(error, "a Draco primitive lacks its \"" + name + "\" data");
            const int components = attribute->num_components();
            // Every value becomes a 4-byte float; `std::max` keeps a negative component count from
            // wrapping the size.
            if (!Fits(size_t{mesh.num_points()} * 4 * static_cast<size_t>(std::max(0, components)),
                      error))
                return false;
            std::vector<float> values(size_t{mesh.num_points()} * static_cast<size_t>(components));
            for (draco::PointIndex p(0); p < mesh.num_points(); ++p)
                attribute->ConvertValue<float>(attribute->mapped_index(p), static_cast<int8_t>(components),
                                               values.data() + size_t{p.value()} * components);
            // Indexed by component count 1–4; entry 0 is never used.
            static const char* const kTypes[] = {"", "SCALAR", "VEC2", "VEC3", "VEC4"};
            if (components < 1 || components > 4)
                return Fail(error, "a Draco primitive's \"" + name + "\" data has a bad shape");
            // Written as float (5126), with one element per Draco point.
            accessors[a] = Json{{"bufferView", AddView(values.data(), values.size() * 4)},
                                {"componentType", 5126},
                                {"type", kTypes[components]},
                                {"count", mesh.num_points()}};
        }
        return true;
    }

    // The folder that relative buffer URIs are resolved against.
    std::string folder_;
    Json& doc_;
    std::vector<unsigned char>& glbBin_;
    std::uint64_t inputBytes_;
    // The original buffers' bytes, indexed like the document's buffers.
    std::vector<std::vector<unsigned char>> buffers_;
    // The single buffer every view ends up pointing into.
    std::vector<unsigned char> blob_;
};

// Writes the value in host byte order, as `U32` reads it.
void Put32(std::vector<unsigned char>& out, std::uint32_t v) {
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
}

}  // namespace

// Returns kRefused with `error` set, kAsIs when the caller should read the original file
// unchanged, or kDecoded with `plain` holding a complete GLB.
GltfPreparation PrepareGltf(const std::string& path, std::vector<unsigned char>& plain,
                            std::uint64_t& inputBytes, std::string& error) {
    std::string text;
    BinChunk chunk;
    if (!ReadContainer(path, text, chunk, error)) return GltfPreparation::kRefused;
    // Most files require nothing; they are left to the reader without a second parse.
    if (text.find("extensionsRequired") == std::string::npos) return GltfPreparation::kAsIs;
    Json doc = Json::parse(text, nullptr, false);
    // Unparseable JSON is left for the reader to report.
    if (doc.is_discarded() || !doc.is_object()) return GltfPreparation::kAsIs;
    std::set<std::string> required;
    for (const Json& e : doc.value("extensionsRequired", Json::array()))
        if (e.is_string()) required.insert(e.get<std::string>());
    // Any required extension other than these three refuses the file.
    for (const std::string& name : required)
        if (name != kDraco && name != kMeshopt && name != kQuantization) {
            error = "the file needs the glTF extension \"" + name + "\", which the editor cannot read";
            return GltfPreparation::kRefused;
        }
    // A file that requires only quantization needs no decoding.
    if (!required.count(kDraco) && !required.count(kMeshopt)) return GltfPreparation::kAsIs;

    std::vector<unsigned char> bin;
    // The binary chunk is read only now that there is compressed geometry to decode.
    if (chunk.length > 0 && !ReadBytes(path, chunk.at, chunk.length, bin)) {
        error = "cannot read \"" + FileNameOf(path) + "\"";
        return GltfPreparation::kRefused;
    }
    std::error_code ec;
    const std::uint64_t fileBytes = std::filesystem::file_size(path, ec);
    // If the size cannot be read, the budget starts from 0 bytes.
    Decoder decoder(path, doc, bin, ec ? 0 : fileBytes);
    try {
        // JSON access on wrongly typed members throws rather than returning false, hence the
        // catch.
        if (!decoder.Run(error)) return GltfPreparation::kRefused;
    } catch (const Json::exception&) {
        error = "the file's compressed geometry is described wrongly";
        return GltfPreparation::kRefused;
    }
    // Quantization stays listed, because the accessors it describes are kept; both keys end up
    // present, even if empty.
    for (const char* key : {"extensionsRequired", "extensionsUsed"}) {
        Json kept = Json::array();
        for (const Json& e : doc.value(key, Json::array()))
            if (e != kDraco && e != kMeshopt) kept.push_back(e);
        doc[key] = kept;
    }
    inputBytes = decoder.InputBytes();
    // The JSON chunk is padded with spaces and the binary chunk with zeros to 4-byte multiples, as
    // GLB chunks require.
    std::string json = doc.dump();
    while (json.size() % 4 != 0) json += ' ';
    std::vector<unsigned char>& blob = decoder.Blob();
    while (blob.size() % 4 != 0) blob.push_back(0);
    plain.clear();
    // 28 bytes are the 12-byte file header plus two 8-byte chunk headers.
    plain.reserve(28 + json.size() + blob.size());
    plain.insert(plain.end(), {'g', 'l', 'T', 'F'});
    // GLB container version 2, then the total length in bytes.
    Put32(plain, 2);
    Put32(plain, static_cast<std::uint32_t>(28 + json.size() + blob.size()));
    Put32(plain, static_cast<std::uint32_t>(json.size()));
    Put32(plain, 0x4E4F534A);
    plain.insert(plain.end(), json.begin(), json.end());
    // A binary chunk is written even when `blob` is empty.
    Put32(plain, static_cast<std::uint32_t>(blob.size()));
    Put32(plain, 0x004E4942);
    plain.insert(plain.end(), blob.begin(), blob.end());
    return GltfPreparation::kDecoded;
}

}  // namespace formats
