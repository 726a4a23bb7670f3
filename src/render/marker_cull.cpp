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

struct Clip {
    double at[3];     // x, y, z in clip space (w is 1)
    double error[3];  // how far GL's float sums may stray from them
};

}  // namespace

bool KeepVisibleMarkers(const void* positions, size_t stride, const std::vector<uint8_t>& classes,
                        const MarkerView& view, std::vector<uint32_t>& kept,
                        std::vector<int32_t>& bins) {
    auto at = [&](size_t k) {
        Vec3 p;
        std::memcpy(&p, static_cast<const unsigned char*>(positions) + k * stride, sizeof p);
        return p;
    };
    const float* mv = view.modelview;
    const float* pr = view.projection;
    const int x0 = view.viewport[0], y0 = view.viewport[1];
    const int width = view.viewport[2], height = view.viewport[3];
    if (!Affine(mv) || !Affine(pr) || view.depthBits <= 0 || view.depthBits > 32 || width <= 0 ||
        height <= 0)
        return false;

    // The clip matrix: projection times modelview.
    double c[16];
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<double>(pr[k * 4 + row]) * static_cast<double>(mv[col * 4 + k]);
            c[col * 4 + row] = sum;
        }
    auto clip = [&](const Vec3& p) {
        Clip r{};
        const double v[3] = {p.x, p.y, p.z};
        for (int row = 0; row < 3; ++row) {
            double sum = c[12 + row], size = std::fabs(c[12 + row]);
            for (int k = 0; k < 3; ++k) {
                const double term = c[k * 4 + row] * v[k];
                sum += term;
                size += std::fabs(term);
            }
            r.at[row] = sum;
            r.error[row] = kRelative * (size + 1.0);
        }
        return r;
    };
    // When depth reads one coordinate alone, GL's depth is a monotone function of it: equal
    // coordinates give equal depths, and a later marker at an equal depth covers.
    int only = -1, reading = 0;
    for (int k = 0; k < 3; ++k)
        if (c[k * 4 + 2] != 0.0) {
            only = k;
            ++reading;
        }
    if (reading != 1) only = -1;
    auto coordinate = [](const Vec3& p, int k) { return k == 0 ? p.x : k == 1 ? p.y : p.z; };
    // Depths this far apart in clip space land on different steps of the depth buffer.
    const double step = 2.0 / (std::ldexp(1.0, view.depthBits) - 1.0) * 1.01;
    // A centre this close to a pixel's edge might be rounded into the next one.
    const double edge = std::ldexp(1.0, -std::max(view.subpixelBits, 0)) + 1e-3;

    const size_t n = classes.size();
    bins.assign(static_cast<size_t>(width) * static_cast<size_t>(height), -1);
    std::vector<uint8_t> keep(n, 0);
    for (size_t k = 0; k < n; ++k) {
        if (classes[k] == kMarkerHidden) continue;  // alpha 0: no fragment at all
        keep[k] = 1;
        const Vec3 point = at(k);
        const Clip p = clip(point);
        bool inside = true;
        for (int a = 0; a < 3; ++a)
            inside &= std::isfinite(p.at[a]) && std::fabs(p.at[a]) < 1.0 - p.error[a] - 1e-6;
        if (!inside) continue;
        const double fx = x0 + (p.at[0] + 1.0) * 0.5 * width + 0.5;
        const double fy = y0 + (p.at[1] + 1.0) * 0.5 * height + 0.5;
        const double ix = std::floor(fx), iy = std::floor(fy);
        const double slackX = edge + p.error[0] * 0.5 * width;
        const double slackY = edge + p.error[1] * 0.5 * height;
        if (fx - ix < slackX || ix + 1.0 - fx < slackX || fy - iy < slackY ||
            iy + 1.0 - fy < slackY)
            continue;
        const double col = ix - x0, row = iy - y0;
        if (col < 0 || row < 0 || col >= width || row >= height) continue;
        int32_t& bin =
            bins[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)];
        if (bin < 0) {
            bin = static_cast<int32_t>(k);
            continue;
        }
        const size_t w = static_cast<size_t>(bin);
        const Vec3 winner = at(w);
        const Clip q = clip(winner);
        const bool laterCovers = only >= 0 ? c[only * 4 + 2] * coordinate(point, only) <=
                                                 c[only * 4 + 2] * coordinate(winner, only)
                                           : p.at[2] + p.error[2] <= q.at[2] - q.error[2];
        if (laterCovers) {
            keep[w] = 0;
            bin = static_cast<int32_t>(k);
        } else if (q.at[2] + q.error[2] + step < p.at[2] - p.error[2]) {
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
