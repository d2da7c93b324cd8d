#pragma once

namespace kitmoor {

// The one powerup a car can carry: a kind just collected waits a moment before it can be used.
struct PowerupSlot {
    // Kind ready to activate, 0 if none.
    int Held = 0;
    // Kind just collected, not yet usable.
    int Pending = 0;
    // Seconds until the pending kind becomes held.
    float Delay = 0.0f;

    void Clear();
    void Tick(float dt);
};

} // namespace kitmoor
