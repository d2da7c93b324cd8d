/*
 * Checks the kind name that ErrorKinds::Name gives for an exception known only as std::exception.
 * Each row of the table throws one error, and the loop catches it by its base class and compares
 * the name.
 */
#include "support/ErrorKinds.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kitmoor {
namespace {

// A type local to this test, so the lookup cannot know it by name and must report its base,
// IoError.
class RefusedToken : public IoError {
public:
    using IoError::IoError;
};

struct KindCase {
    std::function<void()> Throw;
    std::string Name;
};

// Standard exceptions are covered too: filesystem_error counts as IoError, and logic_error falls
// through to the general name Exception.
const KindCase KindCases[] = {
    {[] { throw InvalidDataError("x"); }, "InvalidDataError"},
    {[] { throw IoError("x"); }, "IoError"},
    {[] { throw RefusedToken("x"); }, "IoError"},
    {[] { throw InvalidOperationError("x"); }, "InvalidOperationError"},
    {[] { throw InvalidArgumentError("x"); }, "InvalidArgumentError"},
    {[] { throw HttpRequestError("x", 503); }, "HttpRequestError"},
    {[] { throw OperationCanceled(true); }, "OperationCanceled"},
    {[] { throw NoAudioHardwareError("x"); }, "NoAudioHardwareError"},
    {[] { throw KitmoorError("x"); }, "KitmoorError"},
    {[] { throw std::filesystem::filesystem_error("x", std::make_error_code(std::errc::permission_denied)); }, "IoError"},
    {[] { throw std::logic_error("x"); }, "Exception"},
};

TEST(ErrorKinds, NamesTheKindOfACaughtError)
{
    for (const KindCase& c : KindCases) {
        try {
            c.Throw();
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::exception& error) {
            EXPECT_EQ(ErrorKinds::Name(error), c.Name);
        }
    }
}

} // namespace
} // namespace kitmoor
