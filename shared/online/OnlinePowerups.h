#pragma once

#include "framework/math/Color.h"
#include "support/JsonNode.h"

#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// One running powerup effect of the local player.
struct ActivePowerup {
    int Kind = 0;
    float Remaining = 0.0f;

    // Value equality of the runtime's records: NaN equals NaN, 0 equals -0.
    bool operator==(const ActivePowerup& other) const;
    // "ActivePowerup { Kind = 1, Remaining = 2.5 }".
    std::string ToString() const;
};

// What the screen shows of the local player's powerups in an online match, rebuilt from every
// applied snapshot.
class OnlinePowerups {
public:
    enum Kind : int { None = 0, Overcharge = 1, Bubble = 2, Wave = 3, Homing = 4 };

    // The kind held and ready, 0 for none.
    int Held = None;
    // Seconds until the held powerup is revealed; never below 0.
    float RevealTimer = 0.0f;
    std::vector<ActivePowerup> Active;
    // The player the local homing effect locks on, or empty.
    std::string Target;
    // A homing shot of another player is coming at the local player.
    bool IncomingHoming = false;

    void Clear();
    // Rebuilds the state from a snapshot message for the local player.
    void Snapshot(const JsonNode* snapshot, std::string_view localPlayerId);

    // "SOBRECARGA", "BURBUJA", "ONDA", "TELEDIRIGIDOS"; "VACIO" for any other number.
    static std::string_view Name(int kind);
    // The opaque colour of a powerup kind; any other number gets the colour of "none".
    static kitmoor::Color Color(int kind);

private:
    // Snapshot's reading into an empty state.
    void Rebuild(const JsonNode* snapshot, std::string_view localPlayerId);
};

} // namespace kitmoor
