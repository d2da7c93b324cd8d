#pragma once

#include "services/SteamWebTicket.h"
#include "support/Cancellation.h"

#include <memory>
#include <string>

namespace kitmoor {

// The storefront account of the host program. The editor supplies none; a game host does.
class ISteamIdentity {
public:
    virtual ~ISteamIdentity() = default;

    virtual bool IsAvailable() const = 0;
    virtual std::string DisplayName() const = 0;
    // Shown when the identity is not available.
    virtual std::string UnavailableText() const = 0;
    // Names the storefront account in the link confirmation.
    virtual std::string AccountLabel() const = 0;
    // Blocks until the storefront hands out a ticket; wakes with OperationCanceled on cancellation.
    virtual std::unique_ptr<SteamWebTicket> RequestWebTicket(const CancellationToken& cancel) = 0;
};

} // namespace kitmoor
