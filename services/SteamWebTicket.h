#pragma once

#include <cstdint>
#include <string>

namespace kitmoor {

// A storefront web ticket handed out by the host's identity. Its owner destroys it after the call
// it was made for; a host that must release the ticket with the storefront derives from it.
class SteamWebTicket {
public:
    virtual ~SteamWebTicket() = default;

    std::uint32_t AppId = 0;
    // Hexadecimal text.
    std::string Ticket;
    // The storefront user the ticket belongs to.
    std::string SteamId;
};

} // namespace kitmoor
