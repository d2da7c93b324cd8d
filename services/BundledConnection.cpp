/*
 * Views the embedded bytes as text without copying; the separate size makes a terminating zero
 * unnecessary.
 */
#include "services/BundledConnection.h"

#include <cstddef>

extern "C" const unsigned char kitmoor_BundledConnection[];
extern "C" const std::size_t kitmoor_BundledConnectionSize;

namespace kitmoor {

std::string_view BundledConnection::Text()
{
    return std::string_view(reinterpret_cast<const char*>(kitmoor_BundledConnection), kitmoor_BundledConnectionSize);
}

} // namespace kitmoor
