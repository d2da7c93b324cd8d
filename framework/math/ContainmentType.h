#pragma once

namespace kitmoor {

// How much of one volume lies within another.
enum class ContainmentType { Disjoint, Contains, Intersects };

} // namespace kitmoor
