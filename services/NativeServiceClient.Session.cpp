#include "services/NativeServiceClient.h"

#include "support/Errors.h"

namespace kitmoor {

// Sign-in, restoration and the refresh grant come with the session life cycle; until then no
// session can be accepted, so no renewal is ever due.
void NativeServiceClient::RefreshSession(const CancellationToken&)
{
    throw InvalidOperationError("Session renewal is not available in this build.");
}

} // namespace kitmoor
