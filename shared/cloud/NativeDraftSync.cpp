#include "shared/cloud/NativeDraftSync.h"

#include "shared/catalog/CanonicalJson.h"

namespace kitmoor {

// The form lives with the catalog, whose review stamps hash it too.
JsonPtr NativeDraftSync::Canonical(const JsonNode* node) { return CanonicalJson::Form(node); }

} // namespace kitmoor
