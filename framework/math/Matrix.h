#pragma once

#include "framework/math/Quaternion.h"
#include "framework/math/Vector3.h"

#include <string>

namespace kitmoor {

// Row-vector convention: a point is the row (x, y, z, 1) times the matrix, the translation sits in the
// fourth row, and A × B applies A first (scale, then rotation, then translation).
struct Matrix {
    float M11 = 0.0f, M12 = 0.0f, M13 = 0.0f, M14 = 0.0f;
    float M21 = 0.0f, M22 = 0.0f, M23 = 0.0f, M24 = 0.0f;
    float M31 = 0.0f, M32 = 0.0f, M33 = 0.0f, M34 = 0.0f;
    float M41 = 0.0f, M42 = 0.0f, M43 = 0.0f, M44 = 0.0f;

    constexpr Matrix() = default;
    constexpr Matrix(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
                     float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44)
        : M11(m11), M12(m12), M13(m13), M14(m14), M21(m21), M22(m22), M23(m23), M24(m24),
          M31(m31), M32(m32), M33(m33), M34(m34), M41(m41), M42(m42), M43(m43), M44(m44)
    {
    }

    static const Matrix Identity;

    // Rows read as directions: Right is the first row, Up the second, Backward the third.
    constexpr Vector3 Right() const { return {M11, M12, M13}; }
    constexpr Vector3 Left() const { return {-M11, -M12, -M13}; }
    constexpr Vector3 Up() const { return {M21, M22, M23}; }
    constexpr Vector3 Down() const { return {-M21, -M22, -M23}; }
    constexpr Vector3 Backward() const { return {M31, M32, M33}; }
    constexpr Vector3 Forward() const { return {-M31, -M32, -M33}; }
    constexpr Vector3 Translation() const { return {M41, M42, M43}; }
    constexpr void Right(Vector3 value) { M11 = value.X; M12 = value.Y; M13 = value.Z; }
    constexpr void Left(Vector3 value) { M11 = -value.X; M12 = -value.Y; M13 = -value.Z; }
    constexpr void Up(Vector3 value) { M21 = value.X; M22 = value.Y; M23 = value.Z; }
    constexpr void Down(Vector3 value) { M21 = -value.X; M22 = -value.Y; M23 = -value.Z; }
    constexpr void Backward(Vector3 value) { M31 = value.X; M32 = value.Y; M33 = value.Z; }
    constexpr void Forward(Vector3 value) { M31 = -value.X; M32 = -value.Y; M33 = -value.Z; }
    constexpr void Translation(Vector3 value) { M41 = value.X; M42 = value.Y; M43 = value.Z; }

    static constexpr Matrix CreateScale(float scale) { return CreateScale(scale, scale, scale); }
    static constexpr Matrix CreateScale(Vector3 scales) { return CreateScale(scales.X, scales.Y, scales.Z); }
    static constexpr Matrix CreateScale(float x, float y, float z)
    {
        return {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1};
    }
    static constexpr Matrix CreateTranslation(Vector3 position)
    {
        return CreateTranslation(position.X, position.Y, position.Z);
    }
    static constexpr Matrix CreateTranslation(float x, float y, float z)
    {
        return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    }
    // Counter-clockwise when looking from the positive axis toward the origin.
    static Matrix CreateRotationX(float radians);
    static Matrix CreateRotationY(float radians);
    static Matrix CreateRotationZ(float radians);
    // The axis must be of unit length.
    static Matrix CreateFromAxisAngle(Vector3 axis, float angle);
    static Matrix CreateFromQuaternion(Quaternion rotation);
    static Matrix CreateFromYawPitchRoll(float yaw, float pitch, float roll);
    // Object-to-world: Forward() of the result is the normalized forward.
    static Matrix CreateWorld(Vector3 position, Vector3 forward, Vector3 up);
    // Right-handed view looking from the camera position toward the target.
    static Matrix CreateLookAt(Vector3 cameraPosition, Vector3 cameraTarget, Vector3 cameraUpVector);
    // Right-handed projection to a depth range of 0 (near) to 1 (far). Throws InvalidArgumentError
    // unless 0 < fieldOfView < π and 0 < near < far.
    static Matrix CreatePerspectiveFieldOfView(float fieldOfView, float aspectRatio, float nearPlaneDistance,
                                               float farPlaneDistance);
    static Matrix CreateOrthographic(float width, float height, float zNearPlane, float zFarPlane);
    static Matrix CreateOrthographicOffCenter(float left, float right, float bottom, float top, float zNearPlane,
                                              float zFarPlane);

    // A singular matrix gives non-finite elements.
    static Matrix Invert(const Matrix& matrix);
    static constexpr Matrix Transpose(const Matrix& m)
    {
        return {m.M11, m.M21, m.M31, m.M41, m.M12, m.M22, m.M32, m.M42,
                m.M13, m.M23, m.M33, m.M43, m.M14, m.M24, m.M34, m.M44};
    }
    static Matrix Multiply(const Matrix& a, const Matrix& b);
    float Determinant() const;
    // Splits scale, rotation and translation; false (with the identity rotation) when a scale is zero.
    bool Decompose(Vector3& scale, Quaternion& rotation, Vector3& translation) const;

    // "{M11:1 M12:0 …}" row by row, numbers as the current culture prints them.
    std::string ToString() const;

    constexpr Matrix operator-() const
    {
        return {-M11, -M12, -M13, -M14, -M21, -M22, -M23, -M24, -M31, -M32, -M33, -M34, -M41, -M42, -M43, -M44};
    }
    constexpr bool operator==(const Matrix&) const = default;
};

inline constexpr Matrix Matrix::Identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

inline Matrix operator*(const Matrix& a, const Matrix& b) { return Matrix::Multiply(a, b); }
Matrix operator*(const Matrix& m, float scale);
Matrix operator+(const Matrix& a, const Matrix& b);
Matrix operator-(const Matrix& a, const Matrix& b);

} // namespace kitmoor
