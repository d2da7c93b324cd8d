#pragma once

#include "framework/math/Vector3.h"

namespace kitmoor {

// A light from one direction. A disabled light adds nothing.
struct DirectionalLight {
    bool Enabled = false;
    // The way the light travels, used as given.
    Vector3 Direction = Vector3::Down;
    Vector3 DiffuseColor = Vector3::One;
    Vector3 SpecularColor = Vector3::Zero;
};

} // namespace kitmoor
