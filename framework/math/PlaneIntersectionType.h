#pragma once

namespace kitmoor {

// Side of a plane a volume lies on; Front is the side its normal points to.
enum class PlaneIntersectionType { Front, Back, Intersecting };

} // namespace kitmoor
