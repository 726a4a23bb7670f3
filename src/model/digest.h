#pragma once

// Change detectors over what the editor shows (not cryptographic).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "model/model.h"

// A fast multiply-mix over 8-byte words in four independent lanes; not cryptographic, only a
// change detector over a few hundred megabytes at most.
class Digest {
  public:
    void Bytes(const void* data, size_t size) {
        if (size == 0) return;
        const auto* p = static_cast<const unsigned char*>(data);
        size_t i = 0;
        for (; i + 32 <= size; i += 32) {
            uint64_t w[4];
            std::memcpy(w, p + i, 32);
            for (int k = 0; k < 4; ++k) lane[k] = (lane[k] ^ w[k]) * kPrime;
        }
        for (; i + 8 <= size; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            lane[0] = (lane[0] ^ w) * kPrime;
        }
        uint64_t tail = 0;
        std::memcpy(&tail, p + i, size - i);
        lane[1] = (lane[1] ^ tail ^ size) * kPrime;
    }
    template <typename T>
    void Value(const T& v) {
        static_assert(std::is_arithmetic_v<T>);
        Bytes(&v, sizeof v);
    }
    void Vector(const Vec3& v) { Bytes(&v, sizeof v); }
    uint64_t Result() const {
        uint64_t h = 0x6a09e667f3bcc909ull;
        for (uint64_t l : lane) {
            h = (h ^ l) * kPrime;
            h ^= h >> 29;
        }
        return h == 0 ? 1 : h;  // 0 stands for "nothing yet"
    }

  private:
    static constexpr uint64_t kPrime = 0x9E3779B97F4A7C15ull;
    uint64_t lane[4] = {1, 2, 3, 4};
};

// Every point and triangle of the model, byte for byte, and its pivot.
uint64_t ModelDigest(const CKestruneModel& model);
