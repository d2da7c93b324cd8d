/*
 * Checks what a caller can learn from a caught error: whether an HTTP failure is transient, the
 * message text, and whether a cancelled operation timed out.
 */
#include "support/Errors.h"

#include <gtest/gtest.h>

namespace kitmoor {
namespace {

TEST(HttpRequestErrorTest, TransientStatusesAreTheRetryableOnes)
{
    struct Case { std::optional<int> status; bool transient; };
    // Not every 5xx status is transient: 501 is not, and neither is an error without a status.
    const Case cases[] = {
        {408, true}, {429, true}, {500, true}, {502, true}, {503, true}, {504, true},
        {400, false}, {401, false}, {404, false}, {409, false}, {501, false}, {std::nullopt, false},
    };
    for (const auto& c : cases) {
        HttpRequestError error("fallo", c.status);
        EXPECT_EQ(error.IsTransient(), c.transient) << (c.status ? *c.status : -1);
        EXPECT_EQ(error.Status(), c.status);
    }
}

TEST(ErrorsTest, MessageIsTheUsersSentence)
{
    try {
        throw InvalidDataError("El archivo no es válido.");
    } catch (const KitmoorError& error) {
        EXPECT_STREQ(error.what(), "El archivo no es válido.");
    }
}

TEST(OperationCanceledTest, TellsTimeOutFromCancellation)
{
    EXPECT_TRUE(OperationCanceled(true).TimedOut());
    EXPECT_FALSE(OperationCanceled(false).TimedOut());
}

} // namespace
} // namespace kitmoor
