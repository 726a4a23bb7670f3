#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// A million-triangle model is about 100 MB. Touching that much fresh memory page by page costs
// far more than the copy itself, so large arrays ask the kernel for huge pages before they are
// filled.
template <class T>
void ReserveLarge(std::vector<T>& v, size_t n) {
    v.reserve(n);
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    const size_t bytes = n * sizeof(T);
    if (bytes < 4 * kHugePage) return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(v.data());
    const uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (start + bytes) & ~(kHugePage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// `to` = `from`, reusing `to`'s storage when it is large enough.
template <class T>
void AssignLarge(std::vector<T>& to, const std::vector<T>& from) {
    if (to.capacity() < from.size()) {
        std::vector<T>().swap(to);
        ReserveLarge(to, from.size());
    }
    to.assign(from.begin(), from.end());
}
