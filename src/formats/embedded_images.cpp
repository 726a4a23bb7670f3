// Images that come inside model files: checked with a decoder here, where no window system is
// at hand, and kept as PNG or JPEG bytes so that every writer can copy them out as they are.

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <climits>

#include "formats/format_io.h"

namespace formats {

namespace {

// No texture the editor draws is larger; a forged header cannot make the decoder claim more.
constexpr int kMaxSide = 16384;
constexpr long long kMaxPixels = 64ll << 20;

void AppendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<size_t>(size));
}

bool SizeFits(int width, int height, std::string& why) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        static_cast<long long>(width) * height > kMaxPixels) {
        why = "it is " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels, more than the editor takes";
        return false;
    }
    return true;
}

bool EncodePng(const unsigned char* rgba, int width, int height, std::string& png,
               std::string& why) {
    png.clear();
    if (!SizeFits(width, height, why)) return false;
    if (stbi_write_png_to_func(AppendBytes, &png, width, height, 4, rgba, width * 4) == 0 ||
        png.empty()) {
        why = "it could not be turned into PNG";
        return false;
    }
    return true;
}

// `bytes` as PNG or JPEG: unchanged when it is one already, else decoded and written as PNG.
bool AsPngOrJpeg(std::string& bytes, std::string& why) {
    if (bytes.empty()) {
        why = "it holds no data";
        return false;
    }
    if (bytes.size() > INT_MAX) {
        why = "it is too large";
        return false;
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int size = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    if (stbi_info_from_memory(data, size, &width, &height, &channels) == 0) {
        why = "it is not an image the editor can decode";
        return false;
    }
    if (!SizeFits(width, height, why)) return false;
    if (!EmbeddedImageExtension(bytes).empty()) return true;
    stbi_uc* pixels = stbi_load_from_memory(data, size, &width, &height, &channels, 4);
    if (pixels == nullptr) {
        why = std::string("it could not be decoded (") + stbi_failure_reason() + ")";
        return false;
    }
    std::string png;
    const bool ok = EncodePng(pixels, width, height, png, why);
    stbi_image_free(pixels);
    if (ok) bytes.swap(png);
    return ok;
}

}  // namespace

EmbeddedImageRef KeepEmbeddedImage(std::string label, std::string bytes, std::string& why) {
    if (!AsPngOrJpeg(bytes, why)) return nullptr;
    return std::make_shared<const EmbeddedImage>(EmbeddedImage{std::move(label), std::move(bytes)});
}

EmbeddedImageRef KeepEmbeddedPixels(std::string label, const unsigned char* rgba, int width,
                                    int height, std::string& why) {
    std::string png;
    if (!EncodePng(rgba, width, height, png, why)) return nullptr;
    return std::make_shared<const EmbeddedImage>(EmbeddedImage{std::move(label), std::move(png)});
}

void WarnOnce(ImportedModel& out, const std::string& text) {
    if (std::find(out.warnings.begin(), out.warnings.end(), text) == out.warnings.end())
        out.warnings.push_back(text);
}

int AddEmbeddedSlot(ImportedModel& out, const std::string& path, const std::string& label,
                    EmbeddedImageRef kept, const std::string& why) {
    if (!kept) {
        WarnOnce(out, "The image \"" + label + "\" inside the file could not be decoded (" + why +
                          "); its triangles are untextured.");
        return -1;
    }
    out.textures.push_back(EmbeddedTextureName(path, label));
    out.embedded.resize(out.textures.size());
    out.embedded.back() = std::move(kept);
    return static_cast<int>(out.textures.size()) - 1;
}

bool ImageFileAsPngOrJpeg(const std::string& path, std::string& bytes, std::string& why) {
    MappedFile file;
    if (!CheckInputFile(path, kMaxLibraryInput, why) || !file.Open(path, why)) return false;
    bytes.assign(file.View());
    return AsPngOrJpeg(bytes, why);
}

}  // namespace formats
