#pragma once

#include "framework/math/Color.h"
#include "support/Culture.h"
#include "support/Numbers.h"

#include <string>
#include <vector>

namespace kitmoor {

class GraphicsDevice;

// The renders and checks of the see-through body over two coloured squares: every centre colour
// read, in the order read. The first failed check is an IoError with its "TRANSPARENCY_GPU: " text.
std::vector<Color> TransparencyRenders(GraphicsDevice& device);

// The failure texts that name a render: colours as Color::ToString, opacities in the current
// culture, the camera side as "True" or "False".
struct TransparencyTexts {
    static std::string Opacity(float opacity) { return Numbers::RoundTrip(opacity, Culture::Current()); }
    static std::string Reverse(bool reverse) { return reverse ? "True" : "False"; }
    static std::string EmptyReference(Color reference, float opacity, bool reverse)
    {
        return "TRANSPARENCY_GPU: empty reference " + reference.ToString() + ", opacity=" + Opacity(opacity) +
               ", reverse=" + Reverse(reverse);
    }
    static std::string FarFaces(float opacity, bool reverse)
    {
        return "TRANSPARENCY_GPU: far faces changed nearest surface at " + Opacity(opacity) +
               ", reverse=" + Reverse(reverse);
    }
};

} // namespace kitmoor
