#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "formats/up_axis.h"
#include "model/embedded_image.h"
#include "model/model.h"

// Import and export of meshes in other tools' formats, chosen by the file name's extension.
// Standard library and the format libraries only: no Qt, no OpenGL.
namespace formats {

// A mesh read from a file. A triangle's `texture` is a position in `textures` (-1: none); the
// names are full paths, resolved against the file's folder.
struct ImportedModel {
    CKestruneModel model;
    std::vector<std::string> textures;
    // The image of each slot that came inside the file (a GLB's buffer, a `data:` URI, an FBX's
    // embedded media), null for a texture file; empty when the file held none. Such a slot's name
    // is the file's path, '#' and the image's name or number (see EmbeddedTextureName).
    std::vector<EmbeddedImageRef> embedded;
    // Things the user should hear about although the mesh was read (a missing material file, an
    // embedded image that could not be decoded, skipped line primitives).
    std::vector<std::string> warnings;

    // The slot's embedded image, or null.
    EmbeddedImageRef Embedded(size_t slot) const {
        return slot < embedded.size() ? embedded[slot] : nullptr;
    }
};

// Told how far a read or write has come, as a fraction from 0 to 1 (the bytes done against the
// total where the reader or writer knows them; at least 0 at the start and 1 at the end). It runs
// on the thread doing the work. Returning false cancels: the read or write then fails with
// kCancelled as its error and leaves nothing behind.
using Progress = std::function<bool(double fraction)>;
inline constexpr const char* kCancelled = "cancelled";

// Reads `path` into `out` (replaced completely). False with a one-line `error` when the file
// cannot be read; `out` is then unspecified, so callers read into a fresh object.
bool Read(const std::string& path, ImportedModel& out, std::string& error,
          const Progress& progress = {});
// The same, with the file's up axis turned to the editor's (Z) when the file is Y up.
bool Read(const std::string& path, ImportedModel& out, std::string& error, UpAxis up,
          const Progress& progress = {});

// Reads `path` as a model file of the editor's own, whatever its extension; an entry of the
// packed model archive wins over a loose file of that name. `log` gets the loader's records;
// `progress` hears of the bytes read, and may cancel.
bool ReadModelFile(const std::string& path, ImportedModel& out, std::string& error,
                   std::FILE* log = nullptr, const Progress& progress = {});

// Writes `model` with the texture names of its slots to `path`. Every file is written beside its
// target and renamed into place, so a failed export leaves no half-written file. A write can only
// be cancelled before it starts: once the file is in place, the end's answer is not asked for.
bool Write(const CKestruneModel& model, const std::vector<std::string>& textures,
           const std::string& path, std::string& error, const Progress& progress = {});
// The same, turned to a Y-up target's axes when `up` (or the format's default) says so.
bool Write(const CKestruneModel& model, const std::vector<std::string>& textures,
           const std::string& path, std::string& error, UpAxis up, const Progress& progress = {});
// The same for slots of which some hold embedded images (`embedded`: one entry per slot, null
// for a texture file). Each such image is written once beside the target, in the same unit of
// work, and the written file names it; a GLB carries every image in its binary chunk instead.
bool Write(const CKestruneModel& model, const std::vector<std::string>& textures,
           const std::vector<EmbeddedImageRef>& embedded, const std::string& path,
           std::string& error, UpAxis up = UpAxis::kDefault, const Progress& progress = {});

// The Open Asset Import Library reads in a child process, so a file that crashes or hangs it
// cannot take the editor down: the editor's own program started as `program --import-worker FILE
// BUDGET`. RunImportWorker is that mode's whole work; it returns the exit code.
inline constexpr const char* kImportWorkerOption = "--import-worker";
int RunImportWorker(int argc, char** argv);
// The program started as the worker: none until set. The editor's command line handling sets
// the running program (/proc/self/exe); test programs point it at the built editor.
void SetImportWorkerProgram(const std::string& program);
// How long the worker may take before it is stopped and the import refused (30 s by default).
void SetImportTimeLimit(int milliseconds);

bool CanRead(const std::string& path);
bool CanWrite(const std::string& path);

// (display name, patterns) pairs for the file dialogs; the import list starts with
// "All supported".
std::vector<std::pair<std::string, std::string>> ImportFilters();
std::vector<std::pair<std::string, std::string>> ExportFilters();

// The extension of `path` in lower case, without the dot ("" when there is none).
std::string Extension(const std::string& path);

}  // namespace formats
