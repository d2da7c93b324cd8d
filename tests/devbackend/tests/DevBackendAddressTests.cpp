/*
 * Checks DevBackend::IsLoopback against a table of address texts, without making a backend.
 */
#include "tests/devbackend/server/DevBackend.h"

#include <gtest/gtest.h>

namespace kitmoor::testing {
namespace {

TEST(DevBackendAddress, OnlyLoopbackAddressesAreAccepted)
{
    struct Case {
        const char* Address;
        bool Loopback;
    };
    const Case cases[] = {
        {"127.0.0.1", true},  {"127.255.3.4", true},  {"::1", true},         {"0.0.0.0", false},
        {"192.168.1.10", false}, {"::", false},       {"128.0.0.1", false},  {"localhost", false},
        {"", false},          {"::ffff:127.0.0.1", false}, {"127.0.0.1 ", false},
    };
    for (const Case& item : cases) EXPECT_EQ(DevBackend::IsLoopback(item.Address), item.Loopback) << item.Address;
}

} // namespace
} // namespace kitmoor::testing
