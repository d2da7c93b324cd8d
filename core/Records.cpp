/*
 * Gives ramps and trampolines their equality and text, through one float comparison and one
 * formatter shared by both. Each operator and each ToString lists its fields by hand, so a new
 * field has to be added in both places.
 */
#include "core/Ramp.h"
#include "core/Trampoline.h"

#include "support/Culture.h"
#include "support/Numbers.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace kitmoor {

namespace {

// The NaN test keeps a record equal to its own copy; other floats compare exactly, with no
// tolerance.
bool SameFloat(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Fields appear in the order given, and the current culture is passed to the number formatting. An
// empty list would leave just the name and braces.
std::string RecordText(const char* type, std::initializer_list<std::pair<const char*, float>> fields)
{
    std::string text = type;
    text += " { ";
    bool first = true;
    for (const auto& [name, value] : fields) {
        if (!first) text += ", ";
        first = false;
        text += name;
        text += " = ";
        text += Numbers::RoundTrip(value, Culture::Current());
    }
    text += " }";
    return text;
}

} // namespace

bool Ramp::operator==(const Ramp& o) const
{
    return SameFloat(X, o.X) && SameFloat(Z, o.Z) && SameFloat(Width, o.Width) && SameFloat(Depth, o.Depth) &&
           SameFloat(Height, o.Height) && SameFloat(RotationY, o.RotationY);
}

std::string Ramp::ToString() const
{
    return RecordText("Ramp", {{"X", X}, {"Z", Z}, {"Width", Width}, {"Depth", Depth}, {"Height", Height},
                               {"RotationY", RotationY}});
}

bool Trampoline::operator==(const Trampoline& o) const
{
    return SameFloat(X, o.X) && SameFloat(Z, o.Z) && SameFloat(Radius, o.Radius) && SameFloat(Height, o.Height) &&
           SameFloat(BounceVelocity, o.BounceVelocity);
}

std::string Trampoline::ToString() const
{
    return RecordText("Trampoline", {{"X", X}, {"Z", Z}, {"Radius", Radius}, {"Height", Height},
                                     {"BounceVelocity", BounceVelocity}});
}

} // namespace kitmoor
