#include "render/marker_cull.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/marker_style.h"

namespace {

// Bound on the relative error of GL's float sums of a vertex's clip coordinates, against the
// same sums made here in double: a generous sixteen units in the last place.
constexpr double kRelative = 16.0 / (1 << 24);

bool Affine(const float* m) {
    return m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f;
}

}  // namespace

bool KeepVisibleMarkers(const void* positions, size_t stride, const std::vector<uint8_t>& classes,
                        const MarkerView& view, std::vector<uint32_t>& kept,
                        std::vector<int32_t>& bins) {
    const auto* bytes = static_cast<const unsigned char*>(positions);
    auto at = [&](size_t k) {
        Vec3 p;
        std::memcpy(&p, bytes + k * stride, sizeof p);
        return p;
    };
    const float* mv = view.modelview;
    const float* pr = view.projection;
    const int x0 = view.viewport[0], y0 = view.viewport[1];
    const int width = view.viewport[2], height = view.viewport[3];
    if (!Affine(mv) || !Affine(pr) || view.depthBits <= 0 || view.depthBits > 32 || width <= 0 ||
        height <= 0 || x0 < 0 || y0 < 0)
        return false;
    const size_t n = classes.size();

    // The clip matrix: projection times modelview.
    double c[16];
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<double>(pr[k * 4 + row]) * static_cast<double>(mv[col * 4 + k]);
            c[col * 4 + row] = sum;
        }
    // How far GL's float sums may stray, for the largest coordinate any point has.
    float largest = 0.0f;
    for (size_t k = 0; k < n; ++k) {
        const Vec3 p = at(k);
        largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    }
    if (!std::isfinite(largest)) return false;
    double error[3];
    for (int row = 0; row < 3; ++row)
        error[row] =
            kRelative *
            ((std::fabs(c[row]) + std::fabs(c[4 + row]) + std::fabs(c[8 + row])) * largest +
             std::fabs(c[12 + row]) + 1.0);
    const double depthError = error[2];

    // When depth reads one coordinate alone, GL's depth is a monotone function of it: equal
    // coordinates give equal depths, and a later marker at an equal depth covers.
    int only = -1, reading = 0;
    for (int k = 0; k < 3; ++k)
        if (c[k * 4 + 2] != 0.0) {
            only = k;
            ++reading;
        }
    if (reading != 1) only = -1;
    auto depthOf = [&](const Vec3& p) { return c[2] * p.x + c[6] * p.y + c[10] * p.z + c[14]; };
    auto exactKey = [&](const Vec3& p) {
        return c[only * 4 + 2] * (only == 0 ? p.x : only == 1 ? p.y : p.z);
    };
    // Depths this far apart in clip space land on different steps of the depth buffer.
    const double step = 2.0 / (std::ldexp(1.0, view.depthBits) - 1.0) * 1.01;
    // A centre this close to a pixel's edge might be rounded into the next one.
    const double edge = std::ldexp(1.0, -std::max(view.subpixelBits, 0)) + 1e-3;
    const double halfW = 0.5 * width, halfH = 0.5 * height;
    const double slackX = edge + error[0] * halfW, slackY = edge + error[1] * halfH;
    const double limitX = 1.0 - error[0] - 1e-6, limitY = 1.0 - error[1] - 1e-6,
                 limitZ = 1.0 - error[2] - 1e-6;
    const double offsetX = x0 + halfW + 0.5, offsetY = y0 + halfH + 0.5;

    bins.assign(static_cast<size_t>(width) * static_cast<size_t>(height), -1);
    std::vector<uint8_t> keep(n, 0);
    for (size_t k = 0; k < n; ++k) {
        if (classes[k] == kMarkerHidden) continue;  // alpha 0: no fragment at all
        keep[k] = 1;
        const Vec3 point = at(k);
        const double x = c[0] * point.x + c[4] * point.y + c[8] * point.z + c[12];
        const double y = c[1] * point.x + c[5] * point.y + c[9] * point.z + c[13];
        const double z = depthOf(point);
        // Near or past a clip plane (or not a number): drawn as it is.
        if (!(std::fabs(x) < limitX && std::fabs(y) < limitY && std::fabs(z) < limitZ)) continue;
        const double fx = x * halfW + offsetX, fy = y * halfH + offsetY;
        const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);  // both positive
        const double rx = fx - ix, ry = fy - iy;
        if (rx < slackX || rx > 1.0 - slackX || ry < slackY || ry > 1.0 - slackY) continue;
        const int col = ix - x0, row = iy - y0;
        if (col < 0 || row < 0 || col >= width || row >= height) continue;
        int32_t& bin =
            bins[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)];
        if (bin < 0) {
            bin = static_cast<int32_t>(k);
            continue;
        }
        const size_t w = static_cast<size_t>(bin);
        const Vec3 winner = at(w);
        const double zw = depthOf(winner);
        const bool laterCovers =
            only >= 0 ? exactKey(point) <= exactKey(winner) : z + depthError <= zw - depthError;
        if (laterCovers) {
            keep[w] = 0;
            bin = static_cast<int32_t>(k);
        } else if (zw + depthError + step < z - depthError) {
            keep[k] = 0;  // behind the earlier one by more than a depth step
        } else {
            bin = static_cast<int32_t>(k);  // too close to call: both stay
        }
    }
    kept.clear();
    for (size_t k = 0; k < n; ++k)
        if (keep[k]) kept.push_back(static_cast<uint32_t>(k));
    return true;
}
