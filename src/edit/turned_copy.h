#pragma once

// The bottom-right view's turned copy of the working model, made again after each change with
// only the moved points turned again: a drag of a few points no longer turns every point of a
// big model each frame. The copy has the same bits as Copy_From then Rotate_Z_Then_X.

#include <cstddef>
#include <vector>

#include "model/model.h"

class TurnedCopy {
  public:
    // Makes `display` the working model turned by zDegrees about z, then xDegrees about x.
    void Make(const CKestruneModel& working, float zDegrees, float xDegrees,
              CKestruneModel& display);
    // Bytes kept between frames: each point's position as last turned, and where it went.
    size_t Bytes() const { return (from.capacity() + turned.capacity()) * sizeof(Vec3); }

  private:
    std::vector<Vec3> from, turned;
    Vec3 pivot;
    float z = 0.0f, x = 0.0f;
    bool valid = false;
};
