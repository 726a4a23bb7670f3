#pragma once

#include <string>
#include <string_view>

// Images from strangers' files are read only by the window system's image readers, never by a
// decoder of this layer. The model layer names what it asks of them; the engine installs the
// readers once at start, and until then every image is refused.
struct ImageHeader {
    std::string kind;  // "png", "jpg" or "webp"
    int width = 0;
    int height = 0;
};

class ImageCodec {
  public:
    virtual ~ImageCodec() = default;
    // The size from the header of an image of `kind` alone, with no pixel decoded. False with
    // `why` when the header cannot be read.
    virtual bool ReadHeader(std::string_view bytes, const std::string& kind, ImageHeader& header,
                            std::string& why) const = 0;
    // The image decoded as `kind` (any kind the readers know; none guessed from the content) and
    // written as PNG; refused when it holds more than `maxPixels` pixels.
    virtual bool ToPng(std::string_view bytes, const std::string& kind, long long maxPixels,
                       std::string& png, std::string& why) const = 0;
};

// The process's readers; null until installed.
const ImageCodec* InstalledImageCodec();
void InstallImageCodec(const ImageCodec* codec);

// The kind of image by its leading bytes: "png", "jpg", "webp", or for the kinds the editor
// refuses "gif", "bmp", "psd", "hdr", "pnm"; empty when there is no signature it knows (TGA has
// none).
std::string ImageKindOf(std::string_view bytes);
// The kinds a texture really is and the editor takes from a file: PNG, JPEG and WebP.
bool IsTakenImageKind(const std::string& kind);
