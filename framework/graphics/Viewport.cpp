/*
 * Converts points between world space and viewport pixels. Project and Unproject apply the same
 * steps in opposite order, so a change to one needs its mirror in the other.
 */
#include "framework/graphics/Viewport.h"

#include <cmath>

namespace kitmoor {

namespace {

bool WithinEpsilon(float a, float b)
{
    // The bound is so small that, near 1, only an exact match passes.
    const float difference = a - b;
    return -1.401298e-45f <= difference && difference <= 1.401298e-45f;
}

// The source through the matrix, divided by its w unless that is one.
Vector3 TransformDivided(Vector3 source, const Matrix& matrix)
{
    Vector3 vector = Vector3::Transform(source, matrix);
    // The fourth component of the product, taking the source's own w as 1.
    const float a = source.X * matrix.M14 + source.Y * matrix.M24 + source.Z * matrix.M34 + matrix.M44;
    if (!WithinEpsilon(a, 1.0f)) {
        vector.X /= a;
        vector.Y /= a;
        vector.Z /= a;
    }
    return vector;
}

} // namespace

Vector3 Viewport::Project(Vector3 source, const Matrix& projection, const Matrix& view, const Matrix& world) const
{
    const Matrix matrix = Matrix::Multiply(Matrix::Multiply(world, view), projection);
    Vector3 vector = TransformDivided(source, matrix);
    // Maps -1..1 to the viewport's width: 0.5 in a viewport 800 wide at X 0 gives 600.
    vector.X = (vector.X + 1.0f) * 0.5f * static_cast<float>(Width) + static_cast<float>(X);
    // Y is negated because pixels count downwards: 0.5 at height 600 gives 150.
    vector.Y = (-vector.Y + 1.0f) * 0.5f * static_cast<float>(Height) + static_cast<float>(Y);
    vector.Z = vector.Z * (MaxDepth - MinDepth) + MinDepth;
    return vector;
}

Vector3 Viewport::Unproject(Vector3 source, const Matrix& projection, const Matrix& view, const Matrix& world) const
{
    const Matrix matrix = Matrix::Invert(Matrix::Multiply(Matrix::Multiply(world, view), projection));
    // Needs a non-zero Width and Height, and MinDepth different from MaxDepth, as each is divided
    // by.
    source.X = (source.X - static_cast<float>(X)) / static_cast<float>(Width) * 2.0f - 1.0f;
    source.Y = -((source.Y - static_cast<float>(Y)) / static_cast<float>(Height) * 2.0f - 1.0f);
    source.Z = (source.Z - MinDepth) / (MaxDepth - MinDepth);
    return TransformDivided(source, matrix);
}

} // namespace kitmoor
