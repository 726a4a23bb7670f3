#include "model/embedded_image.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>

#include "model/file_io.h"

namespace {

// A label as a piece of a file name: letters, digits, '-', '_' and '.' only, without the
// extension it may carry already.
std::string FileNamePart(const std::string& label) {
    std::string part = std::filesystem::path(label).stem().string();
    for (char& c : part)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') c = '_';
    while (!part.empty() && part.front() == '.') part.erase(part.begin());
    return part.empty() ? std::string("image") : part;
}

// File names longer than this cannot be made on the file systems Linux uses (NAME_MAX).
constexpr size_t kNameMax = 255;
// Beyond this many numbered names the image's own hash makes its name.
constexpr int kMaxNumberedNames = 1000;

std::string Hex(std::uint64_t v, int digits) {
    static const char* hex = "0123456789abcdef";
    std::string out(static_cast<size_t>(digits), '0');
    for (int k = digits - 1; k >= 0; --k, v >>= 4) out[static_cast<size_t>(k)] = hex[v & 15];
    return out;
}

std::uint64_t Fnv1a(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

std::string ContentHash(std::string_view bytes) { return Hex(Fnv1a(bytes), 16); }

// `base`, `suffix` and the extension as one file name that fits the name limit: a base too long
// is cut (at a character's start) and a short hash of all of it keeps cut names apart.
std::string FittedImageName(const std::string& base, const std::string& suffix,
                            const std::string& ext) {
    const std::string whole = base + suffix + "." + ext;
    if (whole.size() <= kNameMax) return whole;
    const std::string mark = "~" + Hex(Fnv1a(base), 8);
    size_t keep = kNameMax - mark.size() - suffix.size() - 1 - ext.size();
    while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    return base.substr(0, keep) + mark + suffix + "." + ext;
}

// Whether the image may be written at `path`: nothing is there, or a file of the same bytes
// (this image, written by an earlier save). A file of the user's is never written over.
bool FreeFor(const std::string& path, const std::string& bytes) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != bytes.size())
        return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::string content(bytes.size(), '\0');
    const bool same = std::fread(content.data(), 1, content.size(), file) == content.size() &&
                      content == bytes;
    std::fclose(file);
    return same;
}

}  // namespace

std::string EmbeddedImageExtension(std::string_view bytes) {
    if (bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return "png";
    if (bytes.substr(0, 3) == "\xff\xd8\xff") return "jpg";
    return {};
}

std::string EmbeddedTextureName(const std::string& sourcePath, const std::string& label) {
    return sourcePath + "#" + label;
}

std::vector<std::string> EmbeddedImageFileNames(const std::string& target,
                                                const std::vector<std::string>& names,
                                                const std::vector<EmbeddedImageRef>& embedded) {
    namespace fs = std::filesystem;
    std::vector<std::string> listed = names;
    const fs::path targetPath(target);
    // Absolute, so each writer can name the files from its own folder whatever the working one.
    std::error_code ec;
    const fs::path whole = fs::absolute(targetPath, ec);
    const fs::path folder = (ec ? targetPath : whole).lexically_normal().parent_path();
    const std::string stem = targetPath.stem().string();
    std::set<std::string> taken;
    for (size_t i = 0; i < names.size() && i < embedded.size(); ++i) {
        if (!embedded[i]) continue;
        std::string ext = EmbeddedImageExtension(embedded[i]->bytes);
        if (ext.empty()) ext = "png";  // the readers hand on nothing else
        const std::string base = stem + "_" + FileNamePart(embedded[i]->label);
        // Two images of one label (or labels that differ only in left-out characters) get a
        // number each, so neither file overwrites the other; so does a file of that name that
        // this image did not write.
        std::string name;
        for (int n = 1;; ++n) {
            name = FittedImageName(base, n == 1 ? "" : "_" + std::to_string(n), ext);
            if (n > kMaxNumberedNames) {
                name = FittedImageName(base, "_" + ContentHash(embedded[i]->bytes), ext);
                break;
            }
            if (taken.count(name) == 0 && FreeFor((folder / name).string(), embedded[i]->bytes))
                break;
        }
        taken.insert(name);
        listed[i] = (folder / name).string();
    }
    return listed;
}

bool AddEmbeddedImageFiles(fileio::Replacement& replacement, const std::string& target,
                           const std::vector<std::string>& names,
                           const std::vector<EmbeddedImageRef>& embedded,
                           std::vector<std::string>& listed, std::string& error) {
    listed = EmbeddedImageFileNames(target, names, embedded);
    for (size_t i = 0; i < names.size() && i < embedded.size(); ++i) {
        if (!embedded[i]) continue;
        fileio::OutputFile* file = replacement.Add(listed[i], error);
        if (file == nullptr) return false;
        file->Write(embedded[i]->bytes);
    }
    return true;
}
