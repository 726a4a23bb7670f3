/*
 * Implements the Vec3 arithmetic and the free geometry helpers. Division by zero and normalising a
 * zero vector are guarded, so neither produces infinities or NaN from a zero.
 */
#include "model/vec3.h"

#include <cmath>

// Degrees per radian, as the single-precision constant the file format and rotations were tuned with.
static constexpr double kDegreesPerRadian = 57.295780181884766;

void Vec3::Set(float x_, float y_, float z_) {
    x = x_;
    y = y_;
    z = z_;
}

Vec3 Vec3::Plus(const Vec3& b) const { return {x + b.x, y + b.y, z + b.z}; }

Vec3 Vec3::Times(float s) const { return {x * s, y * s, z * s}; }

Vec3 Vec3::Divided_By(float s) const {
    if (s == 0.0f) return {};
    return {x / s, y / s, z / s};
}

bool Vec3::Equals(const Vec3& b) const { return x == b.x && y == b.y && z == b.z; }

float Vec3::Length() const {
    const float sum = x * x + y * y + z * z;
    return std::sqrt(sum);
}

void Vec3::Normalize() {
    const float length = Length();
    if (length > 0.0f) {
        x /= length;
        y /= length;
        z /= length;
    }
}

float Distance(const Vec3& a, const Vec3& b) { return Vec3(b.x - a.x, b.y - a.y, b.z - a.z).Length(); }

float Planar_Angle(const Vec3& a, const Vec3& b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float ax = std::fabs(dx);
    const float ay = std::fabs(dy);
    // A vertical step has no finite slope, so it gets 90 or 270 directly; identical points in XY
    // also give 90.
    if (ax == 0.0f) return b.y >= a.y ? 90.0f : 270.0f;
    // theta is the first-quadrant angle from |dy|/|dx|, and the branches below mirror it into b's
    // quadrant: a=(0,0), b=(-1,1) gives theta 45 and then 180 - 45 = 135.
    const double theta = std::atan(static_cast<double>(ay / ax)) * kDegreesPerRadian;
    double angle = theta;
    if (b.x > a.x) {
        angle = b.y >= a.y ? theta : 360.0 - theta;
    } else if (b.x < a.x) {
        angle = b.y >= a.y ? 180.0 - theta : 180.0 + theta;
    }
    return static_cast<float>(angle);
}

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
