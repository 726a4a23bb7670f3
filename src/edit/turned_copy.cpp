#include "edit/turned_copy.h"

#include <cstring>
#include <system_error>
#include <thread>

namespace {

template <typename T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Runs work(first, last) over [0, count) in two halves side by side when there is enough of it
// to pay for a thread; each element is worked on its own, so the results are the same.
template <typename Work>
void InHalves(size_t count, const Work& work) {
    constexpr size_t kWorthAThread = 16384;
    const size_t half = count / 2;
    if (count >= kWorthAThread) {
        try {
            std::thread first([&] { work(0, half); });
            work(half, count);
            first.join();
            return;
        } catch (const std::system_error&) {
            // No thread to be had: all on this one.
        }
    }
    work(0, count);
}

}  // namespace

void TurnedCopy::Make(const CKestruneModel& working, float zDegrees, float xDegrees,
                      CKestruneModel& display) {
    const size_t points = working.points.size();
    const bool reuse = valid && from.size() == points && SameBits(pivot, working.pivot) &&
                       SameBits(z, zDegrees) && SameBits(x, xDegrees);
    valid = false;  // until the work below is done
    if (!reuse) {
        from.resize(points);
        turned.resize(points);
    }
    display.Copy_From(working);
    InHalves(points, [&](size_t first, size_t last) {
        for (size_t k = first; k < last; ++k) {
            const Vec3& p = working.points[k].position;
            if (!reuse || !SameBits(from[k], p)) {
                from[k] = p;
                turned[k] = CKestruneModel::Turned_Z_Then_X(p, working.pivot, zDegrees, xDegrees);
            }
            display.points[k].position = turned[k];
        }
    });
    InHalves(display.triangles.size(),
             [&](size_t first, size_t last) { display.Update_Centers_And_Normals(first, last); });
    pivot = working.pivot;
    z = zDegrees;
    x = xDegrees;
    valid = true;
}
