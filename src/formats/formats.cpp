#include "formats/formats.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>

#include "formats/format_io.h"
#include "model/model_services.h"

namespace formats {

namespace {

// Collects the texture names of a model file instead of loading images.
class NameList : public ModelServices {
  public:
    std::vector<std::string> names;
    int Texture_Load(const std::string& path, int) override {
        auto it = std::find(names.begin(), names.end(), path);
        if (it != names.end()) return static_cast<int>(it - names.begin());
        names.push_back(path);
        return static_cast<int>(names.size()) - 1;
    }
    std::string Texture_Get_Name(int index) override {
        return index >= 0 && index < Texture_Count() ? names[static_cast<size_t>(index)]
                                                     : std::string();
    }
    int Texture_Count() const override { return static_cast<int>(names.size()); }
    std::FILE* Log_Stream() const override { return nullptr; }
};

// The formats that have a reader of our own, and the ones we write.
const char* const kOwnReadable[] = {"dat", "obj", "gltf", "glb"};
const char* const kWritable[] = {"obj", "gltf", "glb", "stl", "ply", "dat"};

}  // namespace

std::string Extension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool CanRead(const std::string& path) {
    const std::string ext = Extension(path);
    for (const char* e : kOwnReadable)
        if (ext == e) return true;
    return CanReadWithAssimp(ext);
}

bool CanWrite(const std::string& path) {
    const std::string ext = Extension(path);
    return std::find(std::begin(kWritable), std::end(kWritable), ext) != std::end(kWritable);
}

namespace {

bool ReadAny(const std::string& path, ImportedModel& out, std::string& error) {
    const std::string ext = Extension(path);
    if (!CanRead(path)) {
        error = ext.empty() ? "the file has no extension, so its format is unknown"
                            : "files of type \"." + ext + "\" cannot be imported";
        return false;
    }
    if (!CheckInputFile(path, UINT64_MAX, error)) return false;
    if (ext == "obj") return ReadObj(path, out, error);
    if (ext == "gltf" || ext == "glb") return ReadGltf(path, out, error);
    if (ext == "dat") {
        NameList names;
        if (!out.model.File_Load(path, names)) {
            error = "the file is not a model file the editor can read";
            return false;
        }
        // The model file's texture names pass on into every format written from it.
        for (size_t i = 0; i < names.names.size(); ++i)
            if (const std::string why = BadTextureName(names.names[i]); !why.empty()) {
                error = "texture " + std::to_string(i + 1) + ": " + why;
                return false;
            }
        out.textures = names.names;
        return true;
    }
    return ReadWithAssimp(path, out, error);
}

bool WriteAny(const CKestruneModel& model, const std::vector<std::string>& textures,
              const std::string& path, std::string& error) {
    const std::string ext = Extension(path);
    if (ext == "obj") return WriteObj(model, textures, path, error);
    if (ext == "gltf") return WriteGltf(model, textures, path, false, error);
    if (ext == "glb") return WriteGltf(model, textures, path, true, error);
    if (ext == "stl") return WriteStl(model, path, error);
    if (ext == "ply") return WritePly(model, path, error);
    if (ext == "dat") {
        NameList names;
        names.names = textures;
        if (!model.File_Save(path, names)) {
            error = "cannot write \"" + path + "\"";
            return false;
        }
        return true;
    }
    error = ext.empty() ? "the file name has no extension, so the format to write is unknown"
                        : "files of type \"." + ext + "\" cannot be exported";
    return false;
}

}  // namespace

// Running out of memory on a big or hostile file is a failed import or export, never the end of
// the program.
bool Read(const std::string& path, ImportedModel& out, std::string& error) {
    try {
        return ReadAny(path, out, error);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    out = ImportedModel();
    error = "there is not enough memory to read the file";
    return false;
}

bool Write(const CKestruneModel& model, const std::vector<std::string>& textures,
           const std::string& path, std::string& error) {
    try {
        return WriteAny(model, textures, path, error);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    error = "there is not enough memory to write the file";
    return false;
}

std::vector<std::pair<std::string, std::string>> ImportFilters() {
    std::vector<std::pair<std::string, std::string>> list = {
        {"Wavefront OBJ (*.obj)", "*.obj"},
        {"glTF 2.0 (*.gltf *.glb)", "*.gltf *.glb"},
        {"STL (*.stl)", "*.stl"},
        {"Stanford PLY (*.ply)", "*.ply"},
        {"Collada (*.dae)", "*.dae"},
        {"Autodesk FBX (*.fbx)", "*.fbx"},
        {"3D Studio (*.3ds)", "*.3ds"},
        {"Quake models (*.md2 *.md3)", "*.md2 *.md3"},
        {"LightWave (*.lwo)", "*.lwo"},
        {"DirectX (*.x)", "*.x"},
        {"MilkShape 3D (*.ms3d)", "*.ms3d"},
        {"AC3D (*.ac)", "*.ac"},
        {"Vexmora 3D model (*.dat)", "*.dat"},
    };
    // Everything the libraries read, not only the named formats.
    std::string all = "*.dat *.obj *.gltf *.glb";
    AppendAssimpPatterns(all);
    list.insert(list.begin(), {"All supported", all});
    return list;
}

std::vector<std::pair<std::string, std::string>> ExportFilters() {
    return {
        {"Wavefront OBJ (*.obj)", "*.obj"},        {"glTF 2.0 (*.gltf)", "*.gltf"},
        {"glTF 2.0 binary (*.glb)", "*.glb"},      {"STL, binary (*.stl)", "*.stl"},
        {"Stanford PLY, binary (*.ply)", "*.ply"},
    };
}

}  // namespace formats
