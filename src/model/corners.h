#pragma once

#include <cstddef>

#include "model/model.h"

// Whether every corner names one of the model's `pointCount` points. A triangle that does not
// is kept as it is but cannot be drawn: drawing skips it (and does not bind its texture).
inline bool CornersInRange(const MeshTriangle& t, size_t pointCount) {
    for (int k = 0; k < 3; ++k)
        if (t.point_index[k] < 0 || static_cast<size_t>(t.point_index[k]) >= pointCount)
            return false;
    return true;
}
