#pragma once

#include <cstddef>

#include "model/model.h"

namespace formats {

// Joins points whose positions are the same bits into the first of them, so a mesh that another
// tool split at every seam (one vertex per corner attribute) comes in whole. The editor keeps uvs
// per triangle corner, so nothing is lost. Points keep their order; triangles keep their corners.
// Returns how many points were joined away.
size_t WeldIdenticalPoints(CKestruneModel& model);

}  // namespace formats
