/*
 * Places a wheel in the world and gives its record text and equality.
 */
#include "shared/catalog/WheelMount.h"

#include "shared/catalog/RecordValues.h"

namespace kitmoor {

namespace {

// How far a full steer turns a front wheel, and which way.
constexpr float SteerTurn = -0.42f;

} // namespace

Matrix WheelMount::Transform(float spin, float steer) const
{
    const float steering = Front ? steer * SteerTurn : 0.0f;
    return Matrix::CreateScale(Scale) * Matrix::CreateRotationY(Yaw) * Matrix::CreateRotationX(-spin) *
           Matrix::CreateRotationY(steering) * Matrix::CreateTranslation(Position);
}

std::string WheelMount::ToString() const
{
    return "WheelMount { Mesh = " + Mesh + ", Position = " + RecordValues::Text(Position) +
           ", Front = " + RecordValues::Text(Front) + ", Scale = " + RecordValues::Text(Scale) +
           ", Yaw = " + RecordValues::Text(Yaw) + " }";
}

bool WheelMount::operator==(const WheelMount& other) const
{
    return Mesh == other.Mesh && Position == other.Position && Front == other.Front && Scale == other.Scale &&
           RecordValues::Same(Yaw, other.Yaw);
}

} // namespace kitmoor
