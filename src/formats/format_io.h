#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/formats.h"
#include "model/embedded_image.h"
#include "model/file_io.h"

namespace formats {

// Every reader refuses files above this size before it allocates anything for them; the OBJ
// reader maps its file instead and has no such limit.
inline constexpr std::uint64_t kMaxLibraryInput = 1ull << 30;

// Scenes that place one mesh many times are flattened into copies; beyond this many placements
// an import is refused even when the copies are small.
inline constexpr std::size_t kMaxPlacements = 65536;

// Every reader bounds the model it builds by a memory budget that grows with the input: a small
// file cannot ask for gigabytes (nodes that list one child twice, a material file named thousands
// of times), and no file may take more than a quarter of the machine's memory.
inline constexpr std::uint64_t kModelBytesFloor = 64ull << 20;
inline constexpr std::uint64_t kModelBytesPerInputByte = 64;

class ByteBudget {
  public:
    explicit ByteBudget(std::uint64_t inputBytes);
    // A budget worked out elsewhere (the worker gets the editor's), never above the cap.
    static ByteBudget WithLimit(std::uint64_t limit);
    std::uint64_t Limit() const { return limit_; }
    // True while a model of this many points and triangles, plus `extra` bytes, stays within.
    bool Fits(std::size_t points, std::size_t triangles, std::uint64_t extra = 0) const;
    // The refusal, naming the limit.
    std::string Refusal() const;

  private:
    std::uint64_t limit_;
};

// A quarter of the physical memory.
std::uint64_t MemoryCap();

// Texture names are data that writers pass on: one with a control character (a line end, a NUL)
// would break the next file written from it. Empty when `name` is fine, else why not.
std::string BadTextureName(std::string_view name);

// A file mapped read-only into memory. Empty files map to an empty view.
class MappedFile {
  public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    bool Open(const std::string& path, std::string& error);
    std::string_view View() const { return {data_, size_}; }

  private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

// A text file read in blocks of whole lines through one fixed buffer, so a big file never sits
// in memory beside the mesh built from it.
class BlockReader {
  public:
    static constexpr std::size_t kBlock = 16u << 20;
    BlockReader() = default;
    ~BlockReader();
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;
    bool Open(const std::string& path, std::string& error);
    bool Rewind(std::string& error);
    // The next run of whole lines (the file's last line may lack its line end); empty at the end.
    // False when reading fails or a line is longer than the buffer.
    bool Next(std::string_view& block, std::string& error);

  private:
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    std::size_t begin_ = 0, end_ = 0;
    bool eof_ = false;
};

// Buffered output into one file of a fileio::Replacement, with the number formats the text
// writers share. Flush() before the replacement is committed.
class FileWriter {
  public:
    explicit FileWriter(fileio::OutputFile& file) : file_(&file) {}
    // Text gathered in memory the caller made large enough for it, to be written to a file later
    // in one piece: lets a second thread format a part of a file that comes after what the first
    // is still writing.
    explicit FileWriter(char* memory) : memory_(memory) {}
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;
    void Write(const void* data, std::size_t size);
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    void Put(char c) {
        if (used_ == sizeof buffer_) Flush();
        buffer_[used_++] = c;
    }
    void Put(std::string_view text) { Write(text); }
    void PutInt(long long value);
    // Shortest text that reads back as exactly the same float; always "." and never a locale's.
    void PutFloat(float value);
    void Flush();
    // Bytes passed on to the file or the memory so far; those still buffered not counted.
    std::size_t Sent() const { return sent_; }

  private:
    void Send(const void* data, std::size_t size);
    fileio::OutputFile* file_ = nullptr;
    char* memory_ = nullptr;
    std::size_t sent_ = 0;
    std::size_t used_ = 0;
    char buffer_[1 << 16];
};

// Asks the kernel to back a large fresh array with huge pages: a mesh of a million triangles
// then costs a few dozen page faults instead of tens of thousands. Harmless where unsupported.
void AdviseHugePages(const void* data, std::size_t bytes);

// Checks the input before a library reads it: a regular file, not larger than `limit`.
bool CheckInputFile(const std::string& path, std::uint64_t limit, std::string& error);

// What every exporter but the .dat writer refuses, because no reader would take the file back:
// a point (or, where `withUv`, a texture coordinate) that is not a finite number. The message
// names the first one.
bool CheckFinite(const CKestruneModel& model, bool withUv, std::string& error);

// A name as messages and JSON can hold it: valid UTF-8 without control characters, every other
// byte turned into '_'. A file name may be any bytes; this is only for show.
std::string PrintableName(const std::string& bytes);

// A URI's %XX escapes turned back into their bytes; a '%' not followed by two hex digits stays.
std::string PercentDecode(const std::string& s);

// The import warning for materials that have a colour but no texture: the editor shows textures
// only, so their triangles come in white. Names them, at most a handful.
std::string ColourOnlyWarning(const std::vector<std::string>& materials);

// The folder part of `path` ("." when it has none).
std::string FolderOf(const std::string& path);
std::string FileNameOf(const std::string& path);
// `name` taken relative to `folder` when it is not absolute, then made lexically clean.
std::string ResolveAgainst(const std::string& folder, const std::string& name);
// The name a file in `folder` uses to refer to `target`: relative when it can be, else absolute.
std::string RelativeTo(const std::string& folder, const std::string& target);
std::string StemOf(const std::string& path);

// Per-format entries.
// The OBJ entries tell `progress` of the bytes read or the elements written, and stop with
// kCancelled when it answers no.
bool ReadObj(const std::string& path, ImportedModel& out, std::string& error,
             const Progress& progress = {});
// `embedded` holds the image of each slot that came inside a file (null for a texture file), or
// is empty. OBJ and glTF write such images beside the file; a GLB carries every image inside.
bool WriteObj(const CKestruneModel& model, const std::vector<std::string>& textures,
              const std::vector<EmbeddedImageRef>& embedded, const std::string& path,
              std::string& error, const Progress& progress = {});
bool ReadGltf(const std::string& path, ImportedModel& out, std::string& error);
bool WriteGltf(const CKestruneModel& model, const std::vector<std::string>& textures,
               const std::vector<EmbeddedImageRef>& embedded, const std::string& path,
               bool binary, std::string& error);

// The images that come inside one file. Only PNG, JPEG and WebP come in, the kinds a texture
// really is; each is sized by its header before any pixel is decoded, all of them together may
// decode to no more than the file's budget, and identical bytes are taken once. A WebP image is
// turned into PNG, so every image kept is PNG or JPEG.
class ImageIntake {
  public:
    ImageIntake(ImportedModel& out, std::string path, const ByteBudget& budget);
    // The image kept, or null with `why`. Identical bytes get the image kept before.
    EmbeddedImageRef Keep(const std::string& label, std::string bytes, std::string& why);
    // The same from raw pixels, 4 bytes each (R, G, B, A), top row first.
    EmbeddedImageRef KeepPixels(const std::string& label, const unsigned char* rgba, int width,
                                int height, std::string& why);
    // A new texture slot of `out` for `kept` (the slot it has already for an image kept before),
    // named from the source file and the image's label; a null one is warned of, naming the
    // image and `why`, and its triangles stay untextured. The slot, or -1.
    int AddSlot(const std::string& label, EmbeddedImageRef kept, const std::string& why);
    int Add(const std::string& label, std::string bytes) {
        std::string why;
        EmbeddedImageRef kept = Keep(label, std::move(bytes), why);
        return AddSlot(label, std::move(kept), why);
    }
    // The pixels all images kept so far decode to.
    long long Pixels() const { return pixels_; }

  private:
    bool Count(int width, int height, std::string& why);

    ImportedModel& out_;
    std::string path_;
    long long maxPixels_;
    long long pixels_ = 0;
    struct Seen {
        std::size_t hash;
        std::string original;  // the bytes as they came when the kept ones differ
        EmbeddedImageRef kept;
    };
    std::vector<Seen> seen_;
    std::vector<std::pair<const EmbeddedImage*, int>> slots_;
};
// A warning the import has not given yet.
void WarnOnce(ImportedModel& out, const std::string& text);
// The bytes of a texture file for a GLB's binary chunk: its own when PNG or JPEG, else decoded
// by the kind its name or signature says and written as PNG.
bool ImageFileAsPngOrJpeg(const std::string& path, std::string& bytes, std::string& why);
// The in-memory entries of our own readers: `path` names the file the bytes came from (its folder
// resolves relative names). The OBJ reader asks `materialFile` for each material library by its
// resolved path; it answers false when there is no such file.
using MaterialFileReader = std::function<bool(const std::string& path, std::string& contents)>;
bool ReadObjText(std::string_view text, const std::string& path,
                 const MaterialFileReader& materialFile, ImportedModel& out, std::string& error);
// `inputBytes`, when not 0, is the size of the file these bytes were decoded from: the budget
// grows with that, not with the decoded size.
bool ReadGltfBytes(std::string_view bytes, bool binary, const std::string& path,
                   ImportedModel& out, std::string& error, std::uint64_t inputBytes = 0);

bool CanReadWithAssimp(const std::string& extension);
// Appends " *.ext" for every further extension the Open Asset Import Library reads.
void AppendAssimpPatterns(std::string& patterns);
// Runs the import worker on `path` (see RunImportWorker) and takes the mesh from its reply.
bool ReadWithAssimp(const std::string& path, ImportedModel& out, std::string& error);
// The worker's own reading, in this process.
bool ReadWithAssimpHere(const std::string& path, const ByteBudget& budget, ImportedModel& out,
                        std::string& error);
// The worker's reply on its standard output: the mesh, or the reason it could not be read. The
// decoder trusts nothing in it: counts, indices, numbers and names are all checked, and a reply
// that would build more than `budget` allows is refused.
std::string EncodeWorkerReply(const ImportedModel* model, const std::string& error);
bool DecodeWorkerReply(std::string_view reply, const ByteBudget& budget, ImportedModel& out,
                       std::string& error);
// The worker's limits on itself, set before it reads anything: address space (where no sanitizer
// needs its shadow memory), processor time, no files written, no core dump, and death with the
// editor.
void LimitImportWorker(const ByteBudget& budget);
// A PLY file whose header never ends is refused before any library reads it.
bool CheckPlyHeader(const std::string& path, std::string& error);
bool WriteStl(const CKestruneModel& model, const std::string& path, std::string& error);
bool WritePly(const CKestruneModel& model, const std::string& path, std::string& error);

}  // namespace formats
