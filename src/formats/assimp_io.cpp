// Everything else that the Open Asset Import Library reads.

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <assimp/Importer.hpp>
#include <cmath>
#include <cstring>
#include <exception>
#include <set>
#include <unordered_map>

#include "formats/assimp_scene.h"
#include "formats/format_io.h"

namespace formats {

namespace {

// Turns an imported scene into the editor's ImportedModel. Run walks the node tree from the root,
// carrying the accumulated transform, and appends each mesh's points and triangles. Each mesh's
// material texture becomes a slot in out_.textures, or an embedded image kept through images_.
// slots_ maps resolved paths and embedded references to slot numbers, so a texture used by several
// meshes gets one slot. The budget is checked before each mesh grows the model.
class AssimpImporter {
  public:
    // folder_ is derived once from the model's path; texture file names are later resolved against
    // it.
    AssimpImporter(const aiScene& scene, const std::string& path, const ByteBudget& budget,
                   ImportedModel& out)
        : scene_(scene), path_(path), folder_(FolderOf(path)), budget_(budget), out_(out),
          images_(out, path, budget) {}

    bool Run(std::string& error) {
        // The root starts from SceneToEditor(scene_) rather than identity, so every position
        // passes through that matrix after the node transforms. A scene without a root node adds
        // no geometry but still succeeds.
        if (scene_.mRootNode != nullptr &&
            !Node(*scene_.mRootNode, SceneToEditor(scene_), 0, error))
            return false;
        // Once all meshes are appended, the pivot is zeroed and the centres and normals are
        // computed from the new points.
        out_.model.pivot = Vec3();
        out_.model.Update_Centers_And_Normals();
        return true;
    }

  private:
    bool Node(const aiNode& node, const aiMatrix4x4& parent, int depth, std::string& error) {
        // The depth bound turns a very deep hierarchy into an error message instead of unbounded
        // recursion.
        if (depth > 256) {
            error = "the node hierarchy is too deep";
            return false;
        }
        // The parent matrix is applied after the node's own transform, so `world` maps this node's
        // vertices straight into editor space.
        const aiMatrix4x4 world = parent * node.mTransformation;
        for (unsigned i = 0; i < node.mNumMeshes; ++i) {
            // Mesh indices past the scene's mesh count are skipped without an error.
            if (node.mMeshes[i] >= scene_.mNumMeshes) continue;
            if (!Mesh(*scene_.mMeshes[node.mMeshes[i]], world, error)) return false;
        }
        for (unsigned i = 0; i < node.mNumChildren; ++i)
            if (!Node(*node.mChildren[i], world, depth + 1, error)) return false;
        return true;
    }

    // The slot of a material's texture, -1 for none, -2 (with `error`) for a name that is refused.
    int TextureSlot(unsigned materialIndex, std::string& error) {
        if (materialIndex >= scene_.mNumMaterials) return -1;
        const aiMaterial* material = scene_.mMaterials[materialIndex];
        aiString name;
        // The diffuse texture is tried first and the base-colour texture second; only the first
        // texture of either kind is used.
        if (material->GetTexture(aiTextureType_DIFFUSE, 0, &name) != AI_SUCCESS &&
            material->GetTexture(aiTextureType_BASE_COLOR, 0, &name) != AI_SUCCESS)
            return -1;
        std::string file(name.C_Str());
        if (file.empty()) return -1;
        // An embedded image of that name takes precedence over any file of the same name.
        if (const aiTexture* texture = scene_.GetEmbeddedTexture(file.c_str()))
            return EmbeddedSlot(file, *texture);
        // A "*N" reference with no image behind it only warns; the mesh stays untextured and the
        // import goes on.
        if (file[0] == '*') {
            Warn("The image \"" + PrintableName(file) +
                 "\" that the file names as embedded is not in it; its triangles are untextured.");
            return -1;
        }
        // Unlike a missing embedded image, a refused name fails the whole import through the -2
        // result.
        if (const std::string why = BadTextureName(file); !why.empty()) {
            error = why;
            return -2;
        }
        // Backslashes become forward slashes before resolving, so "tex\a.png" and "tex/a.png"
        // resolve alike.
        for (char& c : file)
            if (c == '\\') c = '/';
        const std::string resolved = ResolveAgainst(folder_, file);
        // emplace keeps the first slot given to a resolved path, and only a new path is appended
        // to out_.textures.
        auto [it, added] = slots_.emplace(resolved, static_cast<int>(out_.textures.size()));
        if (added) out_.textures.push_back(resolved);
        return it->second;
    }

    // The slot of an image inside the file, one per image; -1 with a warning naming the image
    // when it cannot be decoded.
    int EmbeddedSlot(const std::string& reference, const aiTexture& texture) {
        // Embedded keys share slots_ with resolved file paths, and the prefix keeps a reference
        // from matching a file path with the same text.
        const std::string key = "\n" + reference;  // no file name holds a line end
        if (auto it = slots_.find(key); it != slots_.end()) return it->second;
        std::string label = FileNameOf(texture.mFilename.C_Str());
        // Without a usable file name, a reference "*3" is labelled "image3"; any other reference
        // is used as it is.
        if (label.empty() || label == ".")
            label = reference[0] == '*' ? "image" + reference.substr(1) : reference;
        label = PrintableName(label);
        // A repeated label gets "_" plus the current slots_ count: a second "wood" while slots_
        // holds 2 entries becomes "wood_2". The suffixed form is recorded too.
        if (!labels_.insert(label).second) label += "_" + std::to_string(slots_.size());
        labels_.insert(label);
        std::string why;
        EmbeddedImageRef kept;
        if (texture.pcData == nullptr) {
            why = "it holds no data";
        } else if (texture.mHeight == 0) {
            kept = images_.Keep(
                label, std::string(reinterpret_cast<const char*>(texture.pcData), texture.mWidth),
                why);
        } else if (static_cast<std::uint64_t>(texture.mWidth) * texture.mHeight > (64u << 20)) {
            why = "it is larger than the editor takes";
        } else {
            // Texels come as B, G, R, A.
            std::vector<unsigned char> rgba(std::size_t{4} * texture.mWidth * texture.mHeight);
            // Each texel's fields are reordered into R, G, B, A bytes.
            for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
                const aiTexel& t = texture.pcData[i];
                rgba[4 * i] = t.r;
                rgba[4 * i + 1] = t.g;
                rgba[4 * i + 2] = t.b;
                rgba[4 * i + 3] = t.a;
            }
            kept = images_.KeepPixels(label, rgba.data(), static_cast<int>(texture.mWidth),
                                      static_cast<int>(texture.mHeight), why);
        }
        // The outcome, whether a slot or -1, is stored under the key, so a failing image is tried
        // and reported only once.
        const int slot = images_.AddSlot(label, std::move(kept), why);
        slots_.emplace(key, slot);
        return slot;
    }

    void Warn(const std::string& text) { WarnOnce(out_, text); }

    bool Mesh(const aiMesh& mesh, const aiMatrix4x4& world, std::string& error) {
        const std::size_t points = out_.model.points.size() + mesh.mNumVertices;
        const std::size_t triangles = out_.model.triangles.size() + mesh.mNumFaces;
        // The budget is checked on the totals this mesh would reach, so a mesh that would exceed
        // it adds nothing.
        if (!budget_.Fits(points, triangles)) {
            error = budget_.Refusal();
            return false;
        }
        const int base = static_cast<int>(out_.model.points.size());
        for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
            // Positions are stored already transformed; one non-finite coordinate fails the whole
            // import.
            const aiVector3D v = world * mesh.mVertices[i];
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
                error = "a vertex position is not a finite number";
                return false;
            }
            out_.model.points.push_back(MeshPoint{Vec3(1, 1, 1), Vec3(v.x, v.y, v.z)});
        }
        const aiVector3D* uv = mesh.mTextureCoords[0];
        // The texture is resolved after the points are appended; a -2 result still ends the import
        // with an error.
        const int slot = TextureSlot(mesh.mMaterialIndex, error);
        if (slot == -2) return false;
        // A mirroring placement turns the triangles inside out unless their corners swap.
        const bool mirrored = world.Determinant() < 0;
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            // Triangulation leaves only points and lines with other index counts, and those carry
            // no triangle.
            if (face.mNumIndices != 3) continue;  // points and lines
            MeshTriangle t = DefaultTriangle();
            for (int k = 0; k < 3; ++k) {
                const unsigned v = face.mIndices[k];
                if (v >= mesh.mNumVertices) {
                    error = "a face refers to a vertex that does not exist";
                    return false;
                }
                // When mirrored, corners 1 and 2 swap places (0,1,2 becomes 0,2,1), and each uv
                // follows its corner to the same slot.
                const int at = mirrored && k != 0 ? 3 - k : k;
                t.point_index[at] = base + static_cast<int>(v);
                // A missing or non-finite uv leaves the value that DefaultTriangle set.
                if (uv != nullptr && std::isfinite(uv[v].x) && std::isfinite(uv[v].y))
                    t.uv[at] = Vec3(uv[v].x, uv[v].y, 0);
            }
            t.texture = slot;
            out_.model.triangles.push_back(t);
        }
        return true;
    }

    const aiScene& scene_;
    std::string path_;
    std::string folder_;
    const ByteBudget& budget_;
    ImportedModel& out_;
    ImageIntake images_;
    std::unordered_map<std::string, int> slots_;
    std::set<std::string> labels_;
};

}  // namespace

// A fresh Importer is made for each call. An empty extension is refused, and the dot is added
// because the library checks extensions in the form ".obj".
bool CanReadWithAssimp(const std::string& extension) {
    Assimp::Importer importer;
    return !extension.empty() && importer.IsExtensionSupported("." + extension);
}

// The library gives one ';'-separated list, such as "*.3ds;*.obj". Each pattern is appended with a
// space unless it is already present.
void AppendAssimpPatterns(std::string& patterns) {
    Assimp::Importer importer;
    aiString list;
    importer.GetExtensionList(list);
    std::string all(list.C_Str());
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find(';', pos);
        if (end == std::string::npos) end = all.size();
        const std::string pattern = all.substr(pos, end - pos);
        // Padding both sides with spaces makes the search match whole patterns, so "*.x" is not
        // found inside "*.xml".
        if (!pattern.empty() &&
            (" " + patterns + " ").find(" " + pattern + " ") == std::string::npos)
            patterns += " " + pattern;
        pos = end + 1;
    }
}

namespace {

// The library passes on what an exception it caught said, which for the standard ones is only a
// name ("std::bad_alloc", "vector::_M_realloc_insert"): the user gets a sentence instead.
std::string LibraryReason(const std::string& said) {
    // Only the first line of the library's message is kept.
    const std::string why = said.substr(0, said.find('\n'));
    if (why.empty()) return "the file could not be read";
    if (why.find("bad_alloc") != std::string::npos || why.find("bad_array_new_length") != std::string::npos)
        return "there is not enough memory to read the file";
    // A single word containing "::" is taken as a bare type or function name and is not shown to
    // the user.
    if (why.find(' ') == std::string::npos && why.find("::") != std::string::npos)
        return "the importer failed on the file";
    return why;
}

}  // namespace

bool ReadWithAssimpHere(const std::string& path, const ByteBudget& budget, ImportedModel& out,
                        std::string& error) {
    // The file is checked against kMaxLibraryInput before the library opens it.
    if (!CheckInputFile(path, kMaxLibraryInput, error)) return false;
    Assimp::Importer importer;
    // Points are joined where everything the editor keeps (position, uv) is equal; normals and
    // colours would keep them apart and the editor does not store them.
    importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS,
                                aiComponent_NORMALS | aiComponent_TANGENTS_AND_BITANGENTS |
                                    aiComponent_COLORS | aiComponent_BONEWEIGHTS |
                                    aiComponent_ANIMATIONS | aiComponent_CAMERAS |
                                    aiComponent_LIGHTS);
    // Triangulation lets Mesh keep only three-index faces; validation makes the library reject
    // inconsistent scenes instead of returning them.
    const aiScene* scene = importer.ReadFile(
        path, aiProcess_Triangulate | aiProcess_RemoveComponent | aiProcess_JoinIdenticalVertices |
                  aiProcess_ValidateDataStructure);
    if (scene == nullptr) {
        error = LibraryReason(importer.GetErrorString());
        return false;
    }
    AssimpImporter reader(*scene, path, budget, out);
    return reader.Run(error);
}

// Entry point of the import worker process: argv[2] is the model path and argv[3] the byte limit
// in decimal. It exits with 2 on bad arguments, 1 when the reply cannot be written, and 0 after
// the whole reply is on standard output.
int RunImportWorker(int argc, char** argv) {
    if (argc != 4) return 2;
    std::uint64_t limit = 0;
    const std::string_view given = argv[3];
    // The number must use every character, so "12x" is refused.
    if (std::from_chars(given.data(), given.data() + given.size(), limit).ptr !=
        given.data() + given.size())
        return 2;
    const ByteBudget budget = ByteBudget::WithLimit(limit);
    LimitImportWorker(budget);
    ImportedModel model;
    std::string error;
    bool ok = false;
    // Any standard exception that escapes the read is reported as a shortage of memory.
    try {
        ok = ReadWithAssimpHere(argv[2], budget, model, error);
    } catch (const std::exception&) {
        error = "there is not enough memory to read the file";
    }
    if (!ok && error.empty()) error = "the file could not be read";
    // The message is cut to 900 characters, and control characters become spaces, so it stays one
    // bounded line inside the reply.
    if (error.size() > 900) error.resize(900);
    for (char& c : error)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    const std::string reply = EncodeWorkerReply(ok ? &model : nullptr, error);
    const char* p = reply.data();
    std::size_t left = reply.size();
    // Writes are repeated until the whole reply is out: partial writes advance the pointer, EINTR
    // retries, and any other failure or a zero-byte write exits with 1.
    while (left > 0) {
        const ssize_t n = ::write(1, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 1;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // The reply is complete and nothing else of this process matters: leave without the
    // libraries' exit handlers, which could still fail after the work is done.
    _exit(0);
}

}  // namespace formats
