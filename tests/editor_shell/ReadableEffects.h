#pragma once

#include "support/JsonReader.h"
#include "tests/fixtures/GarageFixture.h"

#include <string>

namespace kitmoor::testing {

// Effects of a car of the small garage that the particle system reads: classic designs of its
// pieces.
inline std::string ReadableEffects(const std::string& car)
{
    return R"({"schema":"vokra-spyre-effects@1","release":7,"vehicleId":")" + car + R"(","items":{)"
           R"("projectile":{"id":"proj-a","design":{"accent":"#80c0ff"},"sound":{"file":"travel.wav"}},)"
           R"("nitro":{"id":"nitro-a","design":{"style":"flame","color":"#ff8a2a","accent":"#ffd04a","spark":"#ffffff"}},)"
           R"("explosion":{"id":"boom-a","design":{"style":"plasma","color":"#ff4020","accent":"#ffe080"}}},)"
           R"("visualScale":1,"cannon":{"muzzle":[0,0.2,-0.6],"accent":"#ff8a2a"}})";
}

// Gives every car those effects and the cannon its muzzle, so auditions and previews can be built.
inline void UseReadableEffects(GarageFixture& garage)
{
    for (const JsonPtr& car : garage.Document->Get("vehicles")->Items())
        car->Set("effects", JsonReader::Parse(ReadableEffects(car->Get("id")->GetString())));
    garage.Entry("cannons", "cannon-a").Set("effect", JsonReader::Parse(R"({"muzzle":[0,0.2,-0.6],"accent":"#ff8a2a"})"));
    garage.Save();
}

} // namespace kitmoor::testing
