#pragma once

// Small helpers for the engine tests: a private temporary folder, image files of every kind the
// texture table reads, a texture archive, and the records of an engine log.

#include <QColor>
#include <QImage>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/pak_archive.h"
#include "support/temp_dir.h"

namespace enginetest {

namespace fs = std::filesystem;

using ::TempDir;
using ChangeDir = ::CwdGuard;

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A picture whose upper half is `top` and lower half `bottom`, as it is seen (row 0 at the top).
inline QImage TwoTone(int width, int height, QColor top, QColor bottom) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixelColor(x, y, y < height / 2 ? top : bottom);
    return image;
}

// Saves through Qt's writers; "bmp", "jpg" and "png".
inline bool SaveImage(const QImage& image, const std::string& path, const char* format) {
    return image.save(QString::fromStdString(path), format, 100);
}

// Qt has no TGA or GIF writer, so these two are put together by hand.

// Uncompressed true-colour TGA with rows stored bottom row first: 24 bits (B, G, R), or 32 bits
// (B, G, R, A) with the TGA 2.0 footer.
inline std::vector<uint8_t> TgaBytes(const QImage& image, bool withAlphaAndFooter = false) {
    const int w = image.width(), h = image.height();
    const uint8_t depth = withAlphaAndFooter ? 32 : 24, descriptor = withAlphaAndFooter ? 8 : 0;
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), depth, descriptor};
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            QColor c = image.pixelColor(x, y);
            out.insert(out.end(), {uint8_t(c.blue()), uint8_t(c.green()), uint8_t(c.red())});
            if (withAlphaAndFooter) out.push_back(uint8_t(c.alpha()));
        }
    if (withAlphaAndFooter) {
        out.resize(out.size() + 8, 0);
        const char signature[] = "TRUEVISION-XFILE.";
        out.insert(out.end(), signature, signature + 18);
    }
    return out;
}

// A PNG whose header claims the given size, with a token of image data: decoders can read the size
// but never the pixels.
inline std::vector<uint8_t> PngHeaderOnly(uint32_t width, uint32_t height) {
    auto crc32 = [](const uint8_t* p, size_t n) {
        uint32_t crc = 0xffffffffu;
        for (size_t i = 0; i < n; ++i) {
            crc ^= p[i];
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    auto be32 = [](std::vector<uint8_t>& v, uint32_t x) {
        v.insert(v.end(), {uint8_t(x >> 24), uint8_t(x >> 16), uint8_t(x >> 8), uint8_t(x)});
    };
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        be32(out, uint32_t(data.size()));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        out.insert(out.end(), body.begin(), body.end());
        be32(out, crc32(body.data(), body.size()));
    };
    std::vector<uint8_t> ihdr;
    be32(ihdr, width);
    be32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    chunk("IHDR", ihdr);
    chunk("IDAT", {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    chunk("IEND", {});
    return out;
}

// GIF with a four-colour table. The picture may use at most four colours; the LZW stream sends
// every pixel as a literal, with a clear code before each pair so the code size stays at 3 bits.
inline std::vector<uint8_t> GifBytes(const QImage& image) {
    const int w = image.width(), h = image.height();
    std::vector<QRgb> palette;
    std::vector<uint8_t> indices;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            QRgb c = image.pixel(x, y) | 0xff000000u;
            size_t i = 0;
            while (i < palette.size() && palette[i] != c) ++i;
            if (i == palette.size()) palette.push_back(c);
            indices.push_back(uint8_t(i));
        }
    palette.resize(4, 0xff000000u);
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8),
                                0x81, 0, 0};  // global table of 4 entries
    for (QRgb c : palette) out.insert(out.end(), {uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c))});
    out.insert(out.end(), {0x2C, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0});
    out.push_back(2);  // minimum code size
    std::vector<uint8_t> data;
    uint32_t acc = 0;
    int bits = 0;
    auto put = [&](int code) {
        acc |= uint32_t(code) << bits;
        bits += 3;
        while (bits >= 8) {
            data.push_back(uint8_t(acc));
            acc >>= 8;
            bits -= 8;
        }
    };
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0) put(4);  // clear
        put(indices[i]);
    }
    put(5);  // end of information
    if (bits > 0) data.push_back(uint8_t(acc));
    for (size_t i = 0; i < data.size(); i += 255) {
        size_t n = std::min<size_t>(255, data.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + i, data.begin() + i + n);
    }
    out.push_back(0);     // block terminator
    out.push_back(0x3B);  // trailer
    return out;
}

// A texture archive holding the given entries (name, content), as the archive reader expects it.
inline std::vector<uint8_t> PakBytes(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
    std::vector<uint8_t> out(kPakHeaderSize, 0);
    const uint32_t count = uint32_t(entries.size());
    for (int i = 0; i < 4; ++i) out[12 + i] = uint8_t(count >> (8 * i));
    uint32_t offset = uint32_t(kPakHeaderSize + kPakEntrySize * entries.size());
    std::vector<uint8_t> contents;
    for (const auto& [name, content] : entries) {
        std::vector<uint8_t> entry(kPakEntrySize, 0);
        std::copy(name.begin(), name.end(), entry.begin());
        const uint32_t size = uint32_t(content.size());
        for (int i = 0; i < 4; ++i) {
            entry[32 + i] = uint8_t(size >> (8 * i));
            entry[36 + i] = uint8_t(offset >> (8 * i));
        }
        for (uint8_t b : entry) out.push_back(uint8_t(b + kPakScramble));
        for (uint8_t b : content) contents.push_back(uint8_t(b + kPakScramble));
        offset += size;
    }
    out.insert(out.end(), contents.begin(), contents.end());
    return out;
}

struct LogRecord {
    int level;  // -1 when the record carries no colour prefix
    bool stamped;
    std::string text;
};

// The records of an engine log file, with colour prefix and time stamp taken apart.
inline std::vector<LogRecord> ReadLog(const std::string& path) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    std::string all(bytes.begin(), bytes.end());
    const std::string headerEnd = "\\viewkind4\\uc1\\pard\\fs20";
    size_t pos = all.find(headerEnd);
    std::vector<LogRecord> records;
    if (pos == std::string::npos) return records;
    pos += headerEnd.size();
    const std::string terminator = "\\cf0\\f1\\par";
    for (size_t end; (end = all.find(terminator, pos)) != std::string::npos; pos = end + terminator.size()) {
        std::string body = all.substr(pos, end - pos);
        LogRecord record{-1, false, {}};
        // " \cfN\f0" with N from 1 to 4 selects the level's colour.
        if (body.size() >= 8 && body.compare(0, 4, " \\cf") == 0 && body[4] >= '1' && body[4] <= '4' &&
            body.compare(5, 3, "\\f0") == 0) {
            record.level = body[4] - '1';
            body.erase(0, 8);
        }
        // "[Mmm-dd][hh:mm:ss] "
        auto digit = [&](size_t i) { return std::isdigit(static_cast<unsigned char>(body[i])) != 0; };
        if (body.size() >= 19 && body[0] == '[' && body[4] == '-' && digit(5) && digit(6) && body[7] == ']' &&
            body[8] == '[' && digit(9) && digit(10) && body[11] == ':' && digit(12) && digit(13) && body[14] == ':' &&
            digit(15) && digit(16) && body[17] == ']' && body[18] == ' ') {
            record.stamped = true;
            body.erase(0, 19);
        }
        record.text = body;
        records.push_back(record);
    }
    return records;
}

}  // namespace enginetest
