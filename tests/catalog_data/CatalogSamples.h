#pragma once

#include "support/JsonNode.h"
#include "tests/fixtures/SampleCatalog.h"

#include <cstddef>

namespace kitmoor::testing {

// The wheel object at `index` of a catalog document.
inline JsonNode& Wheel(JsonNode& catalog, std::size_t index) { return *catalog.Get("wheels")->At(index); }

} // namespace kitmoor::testing
