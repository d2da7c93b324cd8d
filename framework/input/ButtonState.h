#pragma once

namespace kitmoor {

enum class ButtonState { Released, Pressed };

} // namespace kitmoor
