/*
 * Picks a reader or writer for a mesh file by its lower-case extension and wraps it in one
 * pattern. Read clears `out`, asks for progress 0, runs ReadAny and then, for files not of the
 * editor's own format, may weld points and turn Y-up axes to the editor's. Write turns a copy of
 * the model to the target's axes unless it is Z up, then WriteAny picks the writer. Running out of
 * memory (bad_alloc or length_error) becomes an error string in both directions. A false answer to
 * progress at 0 cancels either one, and for a read so does a false answer at 1.
 */
#include "formats/formats.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>

#include "formats/format_io.h"
#include "formats/read_options.h"
#include "formats/weld.h"
#include "model/texture_names.h"

namespace formats {

namespace {

// The formats that have a reader of our own, and the ones we write.
const char* const kOwnReadable[] = {"dat", "obj", "gltf", "glb"};
const char* const kWritable[] = {"obj", "gltf", "glb", "stl", "ply", "dat"};

}  // namespace

bool CanRead(const std::string& path) {
    const std::string ext = Extension(path);
    for (const char* e : kOwnReadable)
        if (ext == e) return true;
    // Any other extension is readable only if the Open Asset Import Library side accepts it.
    return CanReadWithAssimp(ext);
}

bool CanWrite(const std::string& path) {
    const std::string ext = Extension(path);
    // Extension returns lower case, so "MODEL.GLB" matches "glb" here.
    return std::find(std::begin(kWritable), std::end(kWritable), ext) != std::end(kWritable);
}

namespace {

// A model file's relative texture names belong to its own folder, wherever the editor runs;
// a name found only from the working folder (where older versions looked) is still found.
void ResolveModelTextures(const std::string& path, std::vector<std::string>& names) {
    const std::string folder = FolderOf(path);
    for (std::string& name : names) {
        // Empty and absolute names are left exactly as they are.
        if (name.empty() || std::filesystem::path(name).is_absolute()) continue;
        std::error_code ec;
        const std::string beside = ResolveAgainst(folder, name);
        // The folder beside the file wins unless it lacks the texture and the working folder has
        // it. For example, with /m/a.dat naming "wood.png", /m/wood.png missing and ./wood.png
        // present, the name becomes the working folder joined with "wood.png". When neither
        // exists, the name beside the file is kept.
        if (std::filesystem::exists(beside, ec) || !std::filesystem::exists(name, ec)) {
            name = beside;
        } else {
            name = ResolveAgainst(std::filesystem::current_path(ec).string(), name);
        }
    }
}

bool ReadAny(const std::string& path, ImportedModel& out, std::string& error,
             const Progress& progress) {
    const std::string ext = Extension(path);
    // Unknown extensions are refused here, so every branch below handles one that CanRead accepts.
    if (!CanRead(path)) {
        error = ext.empty() ? "the file has no extension, so its format is unknown"
                            : "files of type \"." + ext + "\" cannot be imported";
        return false;
    }
    // A model file may come from the packed archive, so it has no file of its own to check.
    if (ext == "dat") {
        // Unlike the other formats, no CheckInputFile here, and no log is passed.
        if (!ReadModelFile(path, out, error, nullptr, progress)) return false;
        ResolveModelTextures(path, out.textures);
        return true;
    }
    // UINT64_MAX leaves the size unbounded at this point; the readers below apply their own
    // checks.
    if (!CheckInputFile(path, UINT64_MAX, error)) return false;
    if (ext == "obj") return ReadObj(path, out, error, progress);
    // The glTF reader takes no progress, so a glTF read reports only the 0 and 1 that Read itself
    // sends.
    if (ext == "gltf" || ext == "glb") return ReadGltf(path, out, error);
    return ReadWithAssimp(path, out, error);
}

bool WriteAny(const CKestruneModel& model, const std::vector<std::string>& textures,
              const std::vector<EmbeddedImageRef>& embedded, const std::string& path,
              std::string& error, const Progress& progress) {
    const std::string ext = Extension(path);
    if (ext == "obj") return WriteObj(model, textures, embedded, path, error, progress);
    if (ext == "gltf") return WriteGltf(model, textures, embedded, path, false, error);
    if (ext == "glb") return WriteGltf(model, textures, embedded, path, true, error);
    if (ext == "stl") return WriteStl(model, path, error);
    if (ext == "ply") return WritePly(model, path, error);
    if (ext == "dat") {
        // File_Save takes the slot names together with their embedded images as one table.
        TextureNameTable names(textures, embedded);
        return model.File_Save(path, names, &error, progress);
    }
    error = ext.empty() ? "the file name has no extension, so the format to write is unknown"
                        : "files of type \"." + ext + "\" cannot be exported";
    return false;
}

// False when the caller asked to stop.
bool Report(const Progress& progress, double fraction) { return !progress || progress(fraction); }

}  // namespace

bool ReadModelFile(const std::string& path, ImportedModel& out, std::string& error,
                   std::FILE* log, const Progress& progress) {
    try {
        TextureNameTable names(log);
        std::string why;
        bool cancelled = false;
        CKestruneModel::Progress watch;
        if (progress)
            watch = [&](double fraction) { return progress(fraction) || (cancelled = true, false); };
        if (!out.model.File_Load(path, names, &why, watch)) {
            // Cancellation takes precedence, then the loader's own reason, then a generic message.
            error = cancelled ? kCancelled
                    : why.empty() ? "the file is not a model file the editor can read" : why;
            return false;
        }
        out.textures = names.TakeNames();
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // Reached only after a memory failure; `out` is cleared so that no half-loaded model survives.
    out = ImportedModel();
    error = "there is not enough memory to read the file";
    return false;
}

// Running out of memory on a big or hostile file is a failed import or export, never the end of
// the program.
bool Read(const std::string& path, ImportedModel& out, std::string& error,
          const Progress& progress) {
    return Read(path, out, error, ReadOptions(), progress);
}

bool Read(const std::string& path, ImportedModel& out, std::string& error, UpAxis up,
          const Progress& progress) {
    return Read(path, out, error, ReadOptions(up), progress);
}

bool Read(const std::string& path, ImportedModel& out, std::string& error,
          const ReadOptions& options, const Progress& progress) {
    // The readers add to what they are given: a model read into a used one replaces it.
    out = ImportedModel();
    try {
        // A false answer at 0 skips the read and falls through to the cancelled result.
        if (Report(progress, 0.0)) {
            if (!ReadAny(path, out, error, progress)) {
                out = ImportedModel();  // nothing half read is left for the caller
                return false;
            }
            const bool own = Extension(path) == "dat";
            // Welding and axis turning are skipped for the editor's own files, which are already
            // in its form.
            if (options.weld && !own) WeldIdenticalPoints(out.model);
            if (UpAxisFor(path, options.up) == UpAxis::kY) YUpToEditor(out.model);
            // A false answer at 1 discards a read that had already succeeded.
            if (Report(progress, 1.0)) return true;
        }
        out = ImportedModel();
        error = kCancelled;
        return false;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    out = ImportedModel();
    error = "there is not enough memory to read the file";
    return false;
}

bool Write(const CKestruneModel& model, const std::vector<std::string>& textures,
           const std::string& path, std::string& error, const Progress& progress) {
    return Write(model, textures, path, error, UpAxis::kDefault, progress);
}

bool Write(const CKestruneModel& model, const std::vector<std::string>& textures,
           const std::string& path, std::string& error, UpAxis up, const Progress& progress) {
    return Write(model, textures, {}, path, error, up, progress);
}

bool Write(const CKestruneModel& model, const std::vector<std::string>& textures,
           const std::vector<EmbeddedImageRef>& embedded, const std::string& path,
           std::string& error, UpAxis up, const Progress& progress) {
    try {
        // This is the only point where a write can be cancelled.
        if (!Report(progress, 0.0)) {
            error = kCancelled;
            return false;
        }
        bool written = false;
        if (UpAxisFor(path, up) == UpAxis::kZ) {
            written = WriteAny(model, textures, embedded, path, error, progress);
        } else {
            // The turn is made on a copy, so the caller's model keeps the editor's axes.
            CKestruneModel turned = model;
            EditorToYUp(turned);
            written = WriteAny(turned, textures, embedded, path, error, progress);
        }
        if (!written) return false;
        // The answer is ignored, because the file is already in place by now.
        Report(progress, 1.0);
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // Nothing is cleaned up here; each writer's replacement handles what a failed write leaves
    // behind.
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
    // Adds to the patterns every extension the Open Asset Import Library side can read.
    AppendAssimpPatterns(all);
    // "All supported" goes first, ahead of the named formats.
    list.insert(list.begin(), {"All supported", all});
    return list;
}

std::vector<std::pair<std::string, std::string>> ExportFilters() {
    // CanWrite also accepts "dat", but this list offers only these five entries.
    return {
        {"Wavefront OBJ (*.obj)", "*.obj"},        {"glTF 2.0 (*.gltf)", "*.gltf"},
        {"glTF 2.0 binary (*.glb)", "*.glb"},      {"STL, binary (*.stl)", "*.stl"},
        {"Stanford PLY, binary (*.ply)", "*.ply"},
    };
}

}  // namespace formats
