// What every reader shares to stay safe on hostile input: the memory budget and the texture-name
// check.

#include <unistd.h>

#include <algorithm>
#include <string>

#include "formats/format_io.h"

namespace formats {

// A quarter of physical memory as sysconf reports it, or 1 GiB (1 << 30) when either query gives
// no positive value; for example 4,000,000 pages of 4096 bytes give 4,096,000,000.
std::uint64_t MemoryCap() {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0) return 1ull << 30;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size) / 4;
}

ByteBudget::ByteBudget(std::uint64_t inputBytes) {
    // Saturates instead of wrapping, so the floor plus this allowance can never exceed UINT64_MAX.
    const std::uint64_t perInput =
        inputBytes > (UINT64_MAX - kModelBytesFloor) / kModelBytesPerInputByte
            ? UINT64_MAX - kModelBytesFloor
            : inputBytes * kModelBytesPerInputByte;
    limit_ = std::min(kModelBytesFloor + perInput, MemoryCap());
}

ByteBudget ByteBudget::WithLimit(std::uint64_t limit) {
    // Constructed from zero input only to get an object; the limit is then replaced, still capped
    // by MemoryCap.
    ByteBudget b(0);
    b.limit_ = std::min(limit, MemoryCap());
    return b;
}

bool ByteBudget::Fits(std::size_t points, std::size_t triangles, std::uint64_t extra) const {
    // Each step compared on its own, so no product or sum can wrap.
    const std::uint64_t pointBytes = sizeof(MeshPoint), triangleBytes = sizeof(MeshTriangle);
    // Dividing first proves points * pointBytes fits within limit_, so the subtraction below
    // cannot underflow.
    if (points > limit_ / pointBytes) return false;
    std::uint64_t left = limit_ - points * pointBytes;
    if (triangles > left / triangleBytes) return false;
    left -= triangles * triangleBytes;
    return extra <= left;
}

std::string ByteBudget::Refusal() const {
    // limit_ >> 20 truncates to whole megabytes, so a limit under 1 MiB reads as 0 MB.
    return "the model would need more than " + std::to_string(limit_ >> 20) +
           " MB of memory, the limit for a file of this size (" +
           std::to_string(kModelBytesFloor >> 20) + " MB and " +
           std::to_string(kModelBytesPerInputByte) +
           " bytes per byte of the file, at most a quarter of the memory)";
}

std::string BadTextureName(std::string_view name) {
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Only bytes below 0x20 and DEL are refused; the first one found is named, a tab as
        // "0x09".
        if (u < 0x20 || u == 0x7f) {
            static const char* hex = "0123456789ABCDEF";
            return std::string("the texture name holds the control character 0x") +
                   hex[u >> 4] + hex[u & 15];
        }
    }
    // An empty result means the name passed.
    return {};
}

}  // namespace formats
