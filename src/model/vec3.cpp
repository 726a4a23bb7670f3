#include "model/vec3.h"

// Placeholder bodies; replaced by the real implementation.
void Vec3::Set(float, float, float) {}
Vec3 Vec3::Plus(const Vec3&) const { return {}; }
Vec3 Vec3::Times(float) const { return {}; }
Vec3 Vec3::Divided_By(float) const { return {}; }
bool Vec3::Equals(const Vec3& b) const { return x == b.x && y == b.y && z == b.z; }
float Vec3::Length() const { return 0; }
void Vec3::Normalize() {}
float Distance(const Vec3&, const Vec3&) { return 0; }
float Planar_Angle(const Vec3&, const Vec3&) { return 0; }
Vec3 Cross(const Vec3&, const Vec3&) { return {}; }
