#include "model/embedded_image.h"

#include <cctype>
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
    const fs::path folder = targetPath.parent_path();
    const std::string stem = targetPath.stem().string();
    std::set<std::string> taken;
    for (size_t i = 0; i < names.size() && i < embedded.size(); ++i) {
        if (!embedded[i]) continue;
        std::string ext = EmbeddedImageExtension(embedded[i]->bytes);
        if (ext.empty()) ext = "png";  // the readers hand on nothing else
        const std::string base = stem + "_" + FileNamePart(embedded[i]->label);
        // Two images of one label (or labels that differ only in left-out characters) get a
        // number each, so neither file overwrites the other.
        std::string name = base + "." + ext;
        for (int n = 2; !taken.insert(name).second; ++n)
            name = base + "_" + std::to_string(n) + "." + ext;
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
