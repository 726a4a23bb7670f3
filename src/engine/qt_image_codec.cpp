/*
 * Puts Qt's QImageReader behind the ImageCodec interface with one stateless object, which
 * QtImageCodec hands out. Both operations wrap the caller's bytes without copying, read them
 * through a QBuffer with format detection turned off, and give a reason in `why` on failure.
 * ReadHeader takes only the size from the header. ToPng checks the header's size against a pixel
 * limit, caps the decoder's allocation by that limit, decodes, checks the decoded size again and
 * encodes the result as PNG.
 */
#include "engine/qt_image_codec.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>

namespace {

// Qt's reader names for the kinds the model layer names by signature.
QByteArray ReaderFormat(const std::string& kind) {
    // The kind is passed through unchanged, so it must already be a format name Qt knows, such as
    // "png".
    return QByteArray(kind.data(), static_cast<qsizetype>(kind.size()));
}

class QtCodec final : public ImageCodec {
  public:
    bool ReadHeader(std::string_view bytes, const std::string& kind, ImageHeader& header,
                    std::string& why) const override {
        QByteArray content = Wrap(bytes);
        QBuffer buffer(&content);
        if (!buffer.open(QIODevice::ReadOnly)) {
            why = "it could not be read";
            return false;
        }
        QImageReader reader(&buffer, ReaderFormat(kind));
        // Only the reader of the named kind: nothing is guessed from the content.
        reader.setAutoDetectImageFormat(false);
        const QSize size = reader.size();
        // A zero or negative side counts as an unreadable header, so a header that is returned
        // always has both sides positive.
        if (!size.isValid() || size.width() <= 0 || size.height() <= 0) {
            why = "its header could not be read";
            return false;
        }
        header = ImageHeader{kind, size.width(), size.height()};
        return true;
    }

    bool ToPng(std::string_view bytes, const std::string& kind, long long maxPixels,
               std::string& png, std::string& why) const override {
        QByteArray content = Wrap(bytes);
        QBuffer buffer(&content);
        if (!buffer.open(QIODevice::ReadOnly)) {
            why = "it could not be read";
            return false;
        }
        QImageReader reader(&buffer, ReaderFormat(kind));
        reader.setAutoDetectImageFormat(false);
        reader.setAutoTransform(false);
        const QSize size = reader.size();
        // Multiplied as long long so that large sides such as 65535 x 65535 cannot overflow int. A
        // header without a size skips this check and is caught by the allocation cap and the check
        // after decoding.
        if (size.isValid() && static_cast<long long>(size.width()) * size.height() > maxPixels) {
            why = "it has more pixels than the editor takes from this file";
            return false;
        }
        // A header that names no size, or a smaller one than the pixels, is still held to it.
        const long long limitMb = std::max(1ll, (maxPixels * 4 >> 20) + 1);
        // The cap is in megabytes at 4 bytes a pixel plus one: maxPixels 16777216 gives 64 + 1 =
        // 65 MB. It is at least 1 and at most 1 << 20 so the value fits the int the reader takes.
        reader.setAllocationLimit(static_cast<int>(std::min<long long>(limitMb, 1 << 20)));
        const QImage image = reader.read();
        if (image.isNull()) {
            why = "it could not be decoded (" + reader.errorString().toStdString() + ")";
            return false;
        }
        // The decoded size is checked again, since the header's size may have been missing or
        // smaller than the pixels.
        if (static_cast<long long>(image.width()) * image.height() > maxPixels) {
            why = "it has more pixels than the editor takes from this file";
            return false;
        }
        QByteArray out;
        QBuffer sink(&out);
        // An empty result counts as a failed encoding even when save reports success.
        if (!sink.open(QIODevice::WriteOnly) || !image.save(&sink, "png") || out.isEmpty()) {
            why = "it could not be turned into PNG";
            return false;
        }
        png.assign(out.constData(), static_cast<size_t>(out.size()));
        return true;
    }

  private:
    // The caller's bytes, read in place.
    static QByteArray Wrap(std::string_view bytes) {
        // The QByteArray points at the caller's memory, so it is valid only while `bytes` is; both
        // callers keep it local to the call.
        return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
};

}  // namespace

const ImageCodec& QtImageCodec() {
    // A function-local static: built on the first call, with initialisation that C++ makes
    // thread-safe, and shared by every caller after that.
    static const QtCodec codec;
    return codec;
}
