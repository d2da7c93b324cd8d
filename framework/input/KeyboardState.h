/*
 * Stores a keyboard snapshot as 256 bits, one per key code, so it is small to copy and compare.
 * The constructors and the event side both fill it through Set, which drops Keys::None.
 */
#pragma once

#include "framework/input/Keys.h"

#include <bitset>
#include <initializer_list>
#include <vector>

namespace kitmoor {

enum class KeyState { Up, Down };

// The keys held down at one moment.
class KeyboardState {
public:
    KeyboardState() = default;
    KeyboardState(std::initializer_list<Keys> keys)
    {
        for (Keys key : keys) Set(key, true);
    }
    explicit KeyboardState(const std::vector<Keys>& keys)
    {
        for (Keys key : keys) Set(key, true);
    }

    // None is answered before the bitset is touched. A code of 256 or more makes test throw
    // std::out_of_range, as it does in Set.
    bool IsKeyDown(Keys key) const { return key != Keys::None && down_.test(static_cast<unsigned>(key)); }
    bool IsKeyUp(Keys key) const { return !IsKeyDown(key); }
    KeyState operator[](Keys key) const { return IsKeyDown(key) ? KeyState::Down : KeyState::Up; }
    int GetPressedKeyCount() const { return static_cast<int>(down_.count()); }
    // In ascending key-code order.
    std::vector<Keys> GetPressedKeys() const
    {
        std::vector<Keys> keys;
        for (unsigned i = 1; i < down_.size(); ++i)
            if (down_.test(i)) keys.push_back(static_cast<Keys>(i));
        return keys;
    }

    void Set(Keys key, bool down)
    {
        // Setting a bit twice changes nothing, so a key listed twice is counted once.
        if (key != Keys::None) down_.set(static_cast<unsigned>(key), down);
    }

    bool operator==(const KeyboardState&) const = default;

private:
    std::bitset<256> down_;
};

} // namespace kitmoor
