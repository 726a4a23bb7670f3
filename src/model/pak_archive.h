#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Every directory and content byte is stored as (plain + kPakScramble) mod 256; the header is plain.
inline constexpr uint8_t kPakScramble = 0x5D;
inline constexpr size_t kPakHeaderSize = 28;
inline constexpr size_t kPakEntrySize = 44;
inline constexpr size_t kPakNameSize = 32;

// Reader of packed data archives ("data/models.pak", "data/textures.pak").
class PakArchive {
public:
    struct Entry {
        std::string name;
        uint32_t size = 0;
        uint32_t offset = 0;
    };

    ~PakArchive() { Clear(); }

    bool Read(const std::string& path);
    // Reads the content of the entry called `name` into memory; nothing is written to disk.
    bool Extract(const std::string& name, std::vector<char>& content) const;
    void Clear();

    const std::vector<Entry>& Entries() const { return entries; }  // last directory entry first

private:
    std::string archivePath;
    std::array<uint8_t, 28> header{};
    std::vector<Entry> entries;
};

// The archive step that model and texture loading share: the content of the entry called `name`
// in the archive at `archivePath`, or nothing when there is no archive or no such entry.
std::optional<std::vector<char>> Archive_Find(const std::string& archivePath, const std::string& name);

inline constexpr const char* kModelArchive = "data/models.pak";
inline constexpr const char* kTextureArchive = "data/textures.pak";
