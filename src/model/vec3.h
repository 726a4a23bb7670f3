#pragma once

// Three single-precision floats: positions, directions, colours and texture coordinates.
struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vec3() = default;
    Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    void Set(float x_, float y_, float z_);
    Vec3 Plus(const Vec3& b) const;
    Vec3 Times(float s) const;
    Vec3 Divided_By(float s) const;  // (0, 0, 0) when s is 0
    bool Equals(const Vec3& b) const;
    float Length() const;
    void Normalize();  // leaves a zero vector as it is

    bool operator==(const Vec3& b) const { return Equals(b); }
};

float Distance(const Vec3& a, const Vec3& b);
float Planar_Angle(const Vec3& a, const Vec3& b);  // degrees in [0, 360), XY plane only
Vec3 Cross(const Vec3& a, const Vec3& b);
