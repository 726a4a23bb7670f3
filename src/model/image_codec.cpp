/*
 * Keeps the process's image reader in an atomic pointer, so any thread can install or read it
 * without a lock, and sorts byte buffers into image kinds by their leading signature bytes; only
 * three of the kinds it recognises are accepted.
 */
#include "model/image_codec.h"

#include <atomic>

namespace {
std::atomic<const ImageCodec*> installed{nullptr};
}

const ImageCodec* InstalledImageCodec() { return installed.load(); }

void InstallImageCodec(const ImageCodec* codec) { installed.store(codec); }

std::string ImageKindOf(std::string_view bytes) {
    if (bytes.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8))) return "png";
    if (bytes.starts_with("\xff\xd8\xff")) return "jpg";
    if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP")
        return "webp";
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return "gif";
    if (bytes.starts_with("BM")) return "bmp";
    if (bytes.starts_with("8BPS")) return "psd";
    if (bytes.starts_with("#?RADIANCE") || bytes.starts_with("#?RGBE")) return "hdr";
    // A portable-map header is P, a digit from 1 to 7 and whitespace; the size check keeps
    // bytes[2] in range.
    if (bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7' &&
        (bytes[2] == ' ' || bytes[2] == '\n' || bytes[2] == '\r' || bytes[2] == '\t'))
        return "pnm";
    return {};
}

bool IsTakenImageKind(const std::string& kind) {
    return kind == "png" || kind == "jpg" || kind == "webp";
}
