// The packed archive reader: any bytes are read or refused without reading outside the file, and
// every entry it extracts is exactly as long as its directory says and lies inside the archive.

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzz;
    const std::string path = Workspace() + "fuzz.pak";
    WriteFile(path, std::string(reinterpret_cast<const char*>(data), size));
    PakArchive archive;
    if (!archive.Read(path)) {
        Check(archive.Entries().empty(), "a refused archive lists entries");
        return 0;
    }
    Check(size >= kPakHeaderSize + archive.Entries().size() * kPakEntrySize,
          "more entries than the file holds");
    for (const PakArchive::Entry& entry : archive.Entries()) {
        Check(entry.name.size() < kPakNameSize, "an entry name longer than its field");
        std::vector<char> content;
        if (!archive.Extract(entry.name, content)) continue;
        // The first listed entry of a name is the one extracted; it must fit the archive.
        const PakArchive::Entry* first = nullptr;
        for (const PakArchive::Entry& e : archive.Entries())
            if (e.name == entry.name) {
                first = &e;
                break;
            }
        Check(first != nullptr && content.size() == first->size,
              "extracted size differs from the directory");
        Check(uint64_t{first->offset} + first->size <= size,
              "an extracted entry reaches past the archive");
        const auto found = Archive_Find(path, entry.name);
        Check(found && *found == content, "the archive step finds other content than Extract");
    }
    return 0;
}
