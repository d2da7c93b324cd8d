/*
 * Supplies equality and a readable text for a contact without ever dereferencing its two car
 * pointers.
 */
#include "core/VehicleContact.h"

#include "support/Culture.h"
#include "support/Numbers.h"

#include <cmath>

namespace kitmoor {

bool VehicleContact::operator==(const VehicleContact& o) const
{
    // NaN differs from itself under ==, so without the second test two contacts with NaN speeds
    // could never be equal.
    const bool sameSpeed = ClosingSpeed == o.ClosingSpeed || (std::isnan(ClosingSpeed) && std::isnan(o.ClosingSpeed));
    return A == o.A && B == o.B && sameSpeed && Position == o.Position;
}

std::string VehicleContact::ToString() const
{
    std::string text = "VehicleContact { A = ";
    text += A ? "Vehicle" : "";
    text += ", B = ";
    text += B ? "Vehicle" : "";
    text += ", ClosingSpeed = ";
    text += Numbers::RoundTrip(ClosingSpeed, Culture::Current());
    text += ", Position = ";
    text += Position.ToString();
    text += " }";
    return text;
}

} // namespace kitmoor
