#include "model/pak_archive.h"

#include "model/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

uint32_t ReadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Opens a regular file for reading without ever blocking: a FIFO in the archive's place would
// otherwise hang the editor. Null for anything that is not a regular file.
File OpenRegular(const std::string& path) {
    struct stat st {};
    const int fd = fileio::OpenRegularFile(path, st);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (f == nullptr) ::close(fd);
    return File(f);
}

// Length of an open file, or -1 when it cannot be told (not a regular file, error).
long long FileLength(std::FILE* f) {
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<long long>(st.st_size);
}

}  // namespace

// The header and the directory are checked against the file's real length before anything is
// allocated: a count that the file cannot hold refuses the whole archive. Entries whose name has
// no terminator inside its 32 bytes are dropped; entries whose content lies beyond the end stay
// listed but cannot be extracted, so a broken later duplicate never revives an older one.
bool PakArchive::Read(const std::string& path) {
    Clear();
    if (path.empty()) return false;
    archivePath = path;

    File f = OpenRegular(path);
    if (!f) return false;
    const long long length = FileLength(f.get());
    if (length < static_cast<long long>(kPakHeaderSize)) return false;

    std::array<uint8_t, kPakHeaderSize> stored{};
    if (std::fread(stored.data(), 1, stored.size(), f.get()) != stored.size()) return false;
    const uint32_t count = ReadLe32(stored.data() + 12);
    const long long directoryBytes = static_cast<long long>(count) * kPakEntrySize;
    if (directoryBytes > length - static_cast<long long>(kPakHeaderSize)) return false;

    std::vector<uint8_t> directory(static_cast<size_t>(directoryBytes));
    if (!directory.empty() &&
        std::fread(directory.data(), 1, directory.size(), f.get()) != directory.size())
        return false;
    for (uint8_t& b : directory) b = static_cast<uint8_t>(b - kPakScramble);

    header = stored;
    entries.reserve(count);
    for (uint32_t i = count; i-- > 0;) {
        const uint8_t* raw = directory.data() + static_cast<size_t>(i) * kPakEntrySize;
        const void* nul = std::memchr(raw, 0, kPakNameSize);
        if (nul == nullptr) continue;
        Entry entry;
        entry.name.assign(reinterpret_cast<const char*>(raw),
                          static_cast<const uint8_t*>(nul) - raw);
        entry.size = ReadLe32(raw + 32);
        entry.offset = ReadLe32(raw + 36);
        entries.push_back(std::move(entry));
    }
    return true;
}

bool PakArchive::Extract(const std::string& name, std::vector<char>& content) const {
    if (archivePath.empty() || name.empty()) return false;
    const Entry* found = nullptr;
    for (const Entry& entry : entries) {
        if (entry.name == name) {
            found = &entry;
            break;
        }
    }
    if (found == nullptr) return false;

    File f = OpenRegular(archivePath);
    if (!f) return false;
    // Checked against the archive as it is now, not as it was when the directory was read.
    const long long length = FileLength(f.get());
    const long long end = static_cast<long long>(found->offset) + found->size;
    if (length < 0 || end > length) return false;

    std::vector<char> data(found->size);
    if (std::fseek(f.get(), static_cast<long>(found->offset), SEEK_SET) != 0) return false;
    if (!data.empty() && std::fread(data.data(), 1, data.size(), f.get()) != data.size())
        return false;
    for (char& c : data) c = static_cast<char>(static_cast<uint8_t>(c) - kPakScramble);
    content = std::move(data);
    return true;
}

void PakArchive::Clear() {
    header.fill(0);
    entries.clear();
    entries.shrink_to_fit();
}

std::optional<std::vector<char>> Archive_Find(const std::string& archivePath,
                                              const std::string& name) {
    struct stat st {};
    if (archivePath.empty() || stat(archivePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    PakArchive archive;
    if (!archive.Read(archivePath)) return std::nullopt;
    std::vector<char> content;
    if (!archive.Extract(name, content)) return std::nullopt;
    return content;
}
