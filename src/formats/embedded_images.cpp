// Images that come inside model files: sized by the window system's readers before anything is
// decoded, and kept as PNG or JPEG bytes so that every writer can copy them out as they are.

#include <stb/stb_image_write.h>

#include <algorithm>
#include <climits>
#include <functional>

#include "formats/format_io.h"
#include "model/image_codec.h"

namespace formats {

namespace {

// No texture the editor draws is larger; a forged header cannot make a reader claim more.
constexpr int kMaxSide = 16384;
// A texture file the user chose for a GLB is held to what the editor would draw.
constexpr long long kMaxFilePixels = 64ll << 20;

void AppendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<size_t>(size));
}

std::string RefusedKind(const std::string& kind) {
    static const std::pair<const char*, const char*> names[] = {
        {"gif", "GIF"}, {"bmp", "BMP"}, {"psd", "PSD"}, {"hdr", "HDR"}, {"pnm", "PNM"}};
    for (const auto& [key, name] : names)
        if (kind == key)
            return std::string("it is a ") + name +
                   " image; only PNG, JPEG and WebP images are taken from a file";
    return "it is not a PNG, JPEG or WebP image";
}

bool SideFits(int width, int height, std::string& why) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        why = "it is " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels, more than the editor takes";
        return false;
    }
    return true;
}

// The header of `bytes` through the installed readers, for the kinds taken only.
bool TakenHeader(std::string_view bytes, ImageHeader& header, std::string& why) {
    const std::string kind = ImageKindOf(bytes);
    if (bytes.empty()) {
        why = "it holds no data";
        return false;
    }
    if (!IsTakenImageKind(kind)) {
        why = RefusedKind(kind);
        return false;
    }
    const ImageCodec* codec = InstalledImageCodec();
    if (codec == nullptr) {
        why = "no image reader is at hand";
        return false;
    }
    return codec->ReadHeader(bytes, kind, header, why) &&
           SideFits(header.width, header.height, why);
}

}  // namespace

ImageIntake::ImageIntake(ImportedModel& out, std::string path, const ByteBudget& budget)
    : out_(out), path_(std::move(path)), maxPixels_(static_cast<long long>(budget.Limit() / 4)) {}

bool ImageIntake::Count(int width, int height, std::string& why) {
    if (!SideFits(width, height, why)) return false;
    const long long pixels = static_cast<long long>(width) * height;
    if (pixels > maxPixels_ - pixels_) {
        why = "it is " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels; with the file's other images that is more than the " +
              std::to_string((maxPixels_ * 4) >> 20) + " MB a file of this size may take";
        return false;
    }
    pixels_ += pixels;
    return true;
}

EmbeddedImageRef ImageIntake::Keep(const std::string& label, std::string bytes, std::string& why) {
    const std::size_t hash = std::hash<std::string>()(bytes);
    for (const Seen& s : seen_)
        if (s.hash == hash && (s.original.empty() ? s.kept->bytes : s.original) == bytes)
            return s.kept;
    ImageHeader header;
    if (!TakenHeader(bytes, header, why) || !Count(header.width, header.height, why))
        return nullptr;
    std::string original;
    if (header.kind == "webp") {
        // glTF and most readers know no WebP; the pixels go on as PNG.
        std::string png;
        if (!InstalledImageCodec()->ToPng(bytes, header.kind,
                                          static_cast<long long>(header.width) * header.height,
                                          png, why))
            return nullptr;
        original.swap(bytes);
        bytes.swap(png);
    }
    auto kept = std::make_shared<const EmbeddedImage>(EmbeddedImage{label, std::move(bytes)});
    seen_.push_back(Seen{hash, std::move(original), kept});
    return kept;
}

EmbeddedImageRef ImageIntake::KeepPixels(const std::string& label, const unsigned char* rgba,
                                         int width, int height, std::string& why) {
    if (!Count(width, height, why)) return nullptr;
    std::string png;
    if (stbi_write_png_to_func(AppendBytes, &png, width, height, 4, rgba, width * 4) == 0 ||
        png.empty()) {
        why = "it could not be turned into PNG";
        return nullptr;
    }
    return std::make_shared<const EmbeddedImage>(EmbeddedImage{label, std::move(png)});
}

int ImageIntake::AddSlot(const std::string& label, EmbeddedImageRef kept, const std::string& why) {
    if (!kept) {
        WarnOnce(out_, "The image \"" + label + "\" inside the file could not be decoded (" + why +
                           "); its triangles are untextured.");
        return -1;
    }
    // Images of identical bytes share one slot, so the window decodes them once.
    for (const auto& [image, slot] : slots_)
        if (image == kept.get()) return slot;
    out_.textures.push_back(EmbeddedTextureName(path_, label));
    out_.embedded.resize(out_.textures.size());
    out_.embedded.back() = kept;
    const int slot = static_cast<int>(out_.textures.size()) - 1;
    slots_.emplace_back(kept.get(), slot);
    return slot;
}

void WarnOnce(ImportedModel& out, const std::string& text) {
    if (std::find(out.warnings.begin(), out.warnings.end(), text) == out.warnings.end())
        out.warnings.push_back(text);
}

bool ImageFileAsPngOrJpeg(const std::string& path, std::string& bytes, std::string& why) {
    MappedFile file;
    if (!CheckInputFile(path, kMaxLibraryInput, why) || !file.Open(path, why)) return false;
    const std::string_view content = file.View();
    std::string kind = ImageKindOf(content);
    if (kind == "png" || kind == "jpg") {
        ImageHeader header;
        if (!TakenHeader(content, header, why)) return false;
        bytes.assign(content);
        return true;
    }
    // A texture file of the user's document: any kind the readers know, by its signature or
    // else its name (TGA has no signature).
    if (kind.empty()) {
        kind = Extension(path);
        if (kind == "jpeg") kind = "jpg";
    }
    const ImageCodec* codec = InstalledImageCodec();
    if (codec == nullptr || kind.empty()) {
        why = "no image reader is at hand for it";
        return false;
    }
    return codec->ToPng(content, kind, kMaxFilePixels, bytes, why);
}

}  // namespace formats
