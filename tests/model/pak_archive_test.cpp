/*
 * Tests the archive reader by building archives byte by byte, writing them to a temporary folder
 * and checking what Read, Entries, Extract, Clear and Archive_Find make of them. BuildArchive lays
 * out a header carrying the entry count, then a directory of fixed-size records, then all contents
 * back to back, and shifts every byte after the header by kPakScramble. Damaged files must be
 * refused whole by Read and leave no entries. Damaged single entries must only fail their own
 * Extract. Random inputs check that no listed entry or extracted content is larger than the file
 * it came from.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/pak_archive.h"
#include "model_test_support.h"

namespace {

// One directory record as a test wants it written. Size and offset default to the real values that
// BuildArchive computes.
struct RawEntry {
    std::string name;  // written as given into the 32 name bytes, cut at 32
    std::string content;
    // When set, written instead of the real size or offset.
    std::optional<uint32_t> size{}, offset{};
};

// Writes v little-endian, lowest byte first: 0x01020304 at 12 gives bytes 04 03 02 01. It indexes
// rather than appends, so s must already reach at + 4.
void PutLe32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// An archive the way the program expects one: plain header, scrambled directory and contents.
std::string BuildArchive(const std::vector<RawEntry>& entries, std::optional<uint32_t> count = {}) {
    // The header is zero-filled to kPakHeaderSize and holds the entry count at bytes 12..15. A
    // test may override the count to claim more entries than are written.
    std::string header(kPakHeaderSize, '\0');
    std::memcpy(header.data(), "header bytes", 12);
    PutLe32(header, 12, count.value_or(static_cast<uint32_t>(entries.size())));
    std::string directory, contents;
    // The first content starts just past the directory, at header size plus one record size per
    // entry. Each later offset adds the lengths of the contents before it.
    uint32_t offset = static_cast<uint32_t>(kPakHeaderSize + kPakEntrySize * entries.size());
    for (const RawEntry& e : entries) {
        std::string raw(kPakEntrySize, '\0');
        // Names longer than kPakNameSize are cut, so a name of exactly that length keeps no zero
        // byte inside the name field.
        std::memcpy(raw.data(), e.name.data(), std::min(e.name.size(), kPakNameSize));
        // Each record holds the size at byte 32 and the offset at byte 36.
        PutLe32(raw, 32, e.size.value_or(static_cast<uint32_t>(e.content.size())));
        PutLe32(raw, 36, e.offset.value_or(offset));
        directory += raw;
        contents += e.content;
        offset += static_cast<uint32_t>(e.content.size());
    }
    std::string body = directory + contents;
    // The shift wraps modulo 256 through uint8_t, so the reader must undo it before any directory
    // field means anything.
    for (char& c : body) c = static_cast<char>(static_cast<uint8_t>(c) + kPakScramble);
    return header + body;
}

class PakArchiveTest : public testing::Test {
protected:
    // Always the same file name, so each call replaces the archive written before it.
    std::string Write(const std::string& bytes) {
        const std::string path = dir.File("test.pak");
        WriteAll(path, bytes);
        return path;
    }
    TempDir dir;
};

TEST_F(PakArchiveTest, ReadsEntriesLastFirstAndExtractsContent) {
    // Built with an explicit length so the embedded zero byte and the high bytes stay in the
    // content.
    const std::string binary("\0\x01\xff\x80 bytes", 10);
    PakArchive archive;
    // The third entry repeats the first name, so lookup has to prefer the later record over the
    // earlier one.
    ASSERT_TRUE(archive.Read(Write(BuildArchive({{"a.dat", "first"}, {"tex/b.png", binary}, {"a.dat", "second"}}))));
    ASSERT_EQ(archive.Entries().size(), 3u);
    EXPECT_EQ(archive.Entries()[0].name, "a.dat");
    EXPECT_EQ(archive.Entries()[1].name, "tex/b.png");
    EXPECT_EQ(archive.Entries()[2].name, "a.dat");

    std::vector<char> content;
    ASSERT_TRUE(archive.Extract("a.dat", content));
    EXPECT_EQ(std::string(content.begin(), content.end()), "second");  // the later duplicate wins
    ASSERT_TRUE(archive.Extract("tex/b.png", content));
    EXPECT_EQ(std::string(content.begin(), content.end()), binary);
}

TEST_F(PakArchiveTest, NamesMatchByteForByte) {
    PakArchive archive;
    // A 31-byte name still leaves room for its terminator in the 32 name bytes.
    ASSERT_TRUE(archive.Read(Write(BuildArchive({{"Data/Model.dat", "x"}, {std::string(31, 'n'), "long"}}))));
    std::vector<char> content;
    // Other case, backslash, a leading ./, a trailing space, a missing extension and the empty
    // name must all miss: names are not normalised.
    for (const char* other : {"data/Model.dat", "Data/model.dat", "Data\\Model.dat", "./Data/Model.dat",
                              "Data/Model.dat ", "Data/Model", ""}) {
        EXPECT_FALSE(archive.Extract(other, content)) << other;
    }
    EXPECT_TRUE(archive.Extract("Data/Model.dat", content));
    EXPECT_TRUE(archive.Extract(std::string(31, 'n'), content));
}

TEST_F(PakArchiveTest, ZeroEntriesAndEmptyEntry) {
    PakArchive none;
    ASSERT_TRUE(none.Read(Write(BuildArchive({}))));
    EXPECT_TRUE(none.Entries().empty());
    std::vector<char> content;
    EXPECT_FALSE(none.Extract("a.dat", content));

    PakArchive empty;
    ASSERT_TRUE(empty.Read(Write(BuildArchive({{"empty.dat", ""}}))));
    // Pre-filled, so a successful Extract has to empty the output rather than leave old bytes in
    // it.
    content = {'x'};
    ASSERT_TRUE(empty.Extract("empty.dat", content));
    EXPECT_TRUE(content.empty());
}

TEST_F(PakArchiveTest, DamagedArchivesAreRefused) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::string good = BuildArchive({{"a.dat", "content"}});
    // Both changed counts claim directory records the file does not hold. The cut copy stops one
    // byte short of the only record.
    const Case cases[] = {
        {"empty file", ""},
        {"short header", good.substr(0, 20)},
        {"count past the file", BuildArchive({{"a.dat", "content"}}, 2)},
        {"huge count", BuildArchive({{"a.dat", "content"}}, 0xFFFFFFFFu)},
        {"directory cut short", good.substr(0, kPakHeaderSize + kPakEntrySize - 1)},
    };
    for (const Case& c : cases) {
        PakArchive archive;
        EXPECT_FALSE(archive.Read(Write(c.bytes))) << c.what;
        EXPECT_TRUE(archive.Entries().empty()) << c.what;
    }
    PakArchive archive;
    // An empty path, a missing file and a directory must fail as well.
    EXPECT_FALSE(archive.Read(""));
    EXPECT_FALSE(archive.Read(dir.File("missing.pak")));
    EXPECT_FALSE(archive.Read(dir.path().string()));
}

TEST_F(PakArchiveTest, DamagedEntriesCannotBeExtracted) {
    // For wrap.dat, 0xFFFFFFFF + 0xFFFFFFFF wraps in 32 bits to 0xFFFFFFFE, an end that looks
    // smaller than the sum.
    const std::string path = Write(BuildArchive({
        {"ok.dat", "fine"},
        {"past.dat", "x", 5000, {}},                // size beyond the end
        {"far.dat", "y", {}, 0xFFFFFFF0u},          // offset beyond the end
        {"wrap.dat", "z", 0xFFFFFFFFu, 0xFFFFFFFFu},  // offset + size overflows 32 bits
        {std::string(32, 'u'), "unterminated"},     // no terminator inside the name
        {"ok.dat", "", {}, 0xFFFFFFFFu},            // a broken later duplicate
    }));
    PakArchive archive;
    ASSERT_TRUE(archive.Read(path));
    EXPECT_EQ(archive.Entries().size(), 5u);  // the unterminated name is dropped
    std::vector<char> content;
    // The broken later ok.dat hides the good earlier one, so ok.dat fails too. The 31-byte prefix
    // of the unterminated name must not match it either.
    for (const std::string& name : {std::string("past.dat"), std::string("far.dat"), std::string("wrap.dat"),
                                    std::string(32, 'u'), std::string(31, 'u'), std::string("ok.dat")}) {
        EXPECT_FALSE(archive.Extract(name, content)) << name;
    }
}

TEST_F(PakArchiveTest, ClearForgetsTheDirectory) {
    PakArchive archive;
    ASSERT_TRUE(archive.Read(Write(BuildArchive({{"a.dat", "content"}}))));
    archive.Clear();
    EXPECT_TRUE(archive.Entries().empty());
    std::vector<char> content;
    EXPECT_FALSE(archive.Extract("a.dat", content));
}

TEST_F(PakArchiveTest, ArchiveStepFindsEntriesOnly) {
    CwdGuard cwd(dir.path());
    std::filesystem::create_directory("data");
    WriteAll("data/models.pak", BuildArchive({{"m.dat", "model"}}));
    WriteAll("loose.dat", "loose");
    const auto found = Archive_Find(kModelArchive, "m.dat");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(std::string(found->begin(), found->end()), "model");
    // A loose file of the same name on disk is not returned: only archive contents count.
    EXPECT_FALSE(Archive_Find(kModelArchive, "loose.dat").has_value());
    EXPECT_FALSE(Archive_Find(kTextureArchive, "m.dat").has_value());  // no such archive
    EXPECT_FALSE(std::filesystem::exists("m.dat"));                    // nothing written to disk
}

// Random bytes after a plausible header, and random damage to a good archive: reading and
// extracting never read outside the file or allocate more than it holds.
TEST_F(PakArchiveTest, RandomBytesNeverBreakTheReader) {
    // A fixed seed, so every run meets the same inputs.
    std::mt19937 random(977);
    const std::string good = BuildArchive({{"a.dat", "alpha"}, {"b.dat", std::string(300, 'b')}, {"c", ""}});
    for (int round = 0; round < 400; ++round) {
        std::string bytes;
        // Even rounds use up to 399 random bytes, sometimes with a count of 0..11 so the directory
        // is parsed. Odd rounds overwrite 1 to 6 bytes of the good archive and, one time in three,
        // cut it short, possibly to nothing.
        if (round % 2 == 0) {
            bytes.resize(random() % 400);
            for (char& c : bytes) c = static_cast<char>(random());
            if (bytes.size() >= 16 && random() % 2) PutLe32(bytes, 12, random() % 12);
        } else {
            bytes = good;
            for (int i = 1 + random() % 6; i > 0; --i) bytes[random() % bytes.size()] = static_cast<char>(random());
            if (random() % 3 == 0) bytes.resize(random() % bytes.size());
        }
        const std::string path = dir.File("random" + std::to_string(round) + ".pak");
        WriteAll(path, bytes);
        PakArchive archive;
        if (!archive.Read(path)) continue;
        // Each listed entry needs a whole directory record inside the file, so entries times
        // record size cannot exceed the file's size.
        EXPECT_LE(archive.Entries().size() * kPakEntrySize, bytes.size());
        for (const PakArchive::Entry& entry : archive.Entries()) {
            std::vector<char> content;
            if (archive.Extract(entry.name, content)) {
                EXPECT_LE(content.size(), bytes.size());
            }
        }
    }
}

}  // namespace
