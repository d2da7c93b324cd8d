#pragma once

#include <functional>
#include <string_view>

namespace kitmoor {

class CatalogData;
class EquipmentAudition;

// "--equipment-test": the animated equipment previews headless, over the shipped car and then over
// new particle articles. Failures leave Run uncaught, as invalid-data errors with the bare label.
struct EquipmentTests {
    using Check = std::function<void(bool condition, std::string_view label)>;

    static int Run();
    // A nitro trail follows the driving speed and never widens the car's framing.
    static void CheckNitro(EquipmentAudition& audition, const CatalogData& data, const Check& check);
};

} // namespace kitmoor
