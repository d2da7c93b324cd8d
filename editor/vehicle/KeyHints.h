#pragma once

#include <string_view>

namespace kitmoor::KeyHints {

// The studios' shortcut hints; on this platform the command key is Ctrl (the Super key works too).
constexpr std::string_view Save = "Ctrl + S  Guardar borrador";
constexpr std::string_view History = "Ctrl + Z  Deshacer · Ctrl + Shift + Z  Rehacer";

} // namespace kitmoor::KeyHints
