#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/formats.h"

namespace formats {

// Every reader refuses files above this size before it allocates anything for them; the OBJ
// reader maps its file instead and has no such limit.
inline constexpr std::uint64_t kMaxLibraryInput = 1ull << 30;

// A file mapped read-only into memory. Empty files map to an empty view.
class MappedFile {
  public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    bool Open(const std::string& path, std::string& error);
    std::string_view View() const { return {data_, size_}; }
    // Gives back the pages before `offset` once they have been read: they come back from the
    // page cache if touched again, and a big file does not sit in memory beside the mesh built
    // from it.
    void Release(std::size_t offset);

  private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

// A file written under a temporary name beside `path` and renamed onto it by Commit(). Dropped
// without Commit() (or after any failed write), the temporary file is removed and `path` stays
// as it was.
class AtomicFile {
  public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    bool Open(const std::string& path, std::string& error);
    void Write(const void* data, std::size_t size);
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    // Buffered small appends for the text writers.
    void Put(char c) {
        if (used_ == sizeof buffer_) Flush();
        buffer_[used_++] = c;
    }
    void Put(std::string_view text);
    void PutInt(long long value);
    // Shortest text that reads back as exactly the same float; always "." and never a locale's.
    void PutFloat(float value);
    bool Commit(std::string& error);

  private:
    void Flush();
    std::string target_, temp_;
    int fd_ = -1;
    bool failed_ = false;
    std::size_t used_ = 0;
    char buffer_[1 << 16];
};

// Checks the input before a library reads it: a regular file, not larger than `limit`.
bool CheckInputFile(const std::string& path, std::uint64_t limit, std::string& error);

// The folder part of `path` ("." when it has none).
std::string FolderOf(const std::string& path);
std::string FileNameOf(const std::string& path);
// `name` taken relative to `folder` when it is not absolute, then made lexically clean.
std::string ResolveAgainst(const std::string& folder, const std::string& name);
// The name a file in `folder` uses to refer to `target`: relative when it can be, else absolute.
std::string RelativeTo(const std::string& folder, const std::string& target);
std::string StemOf(const std::string& path);

// Per-format entries.
bool ReadObj(const std::string& path, ImportedModel& out, std::string& error);
bool WriteObj(const CKestruneModel& model, const std::vector<std::string>& textures,
              const std::string& path, std::string& error);
bool ReadGltf(const std::string& path, ImportedModel& out, std::string& error);
bool WriteGltf(const CKestruneModel& model, const std::vector<std::string>& textures,
               const std::string& path, bool binary, std::string& error);
bool CanReadWithAssimp(const std::string& extension);
// Appends " *.ext" for every further extension the Open Asset Import Library reads.
void AppendAssimpPatterns(std::string& patterns);
bool ReadWithAssimp(const std::string& path, ImportedModel& out, std::string& error);
bool WriteStl(const CKestruneModel& model, const std::string& path, std::string& error);
bool WritePly(const CKestruneModel& model, const std::string& path, std::string& error);

}  // namespace formats
