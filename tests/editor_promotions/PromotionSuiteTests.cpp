/*
 * Runs the editor's own promotions suite as a test subject and holds it to its outside contract.
 * With the default backend it must return 0 and print three exact lines; with a backend that
 * breaks the request id rule it must return 1, name the failed check on stderr and leave out the
 * last line. The broken backend goes in through the factory argument of Run. The last test covers
 * Reject, the helper for operations that must fail.
 */
#include "editor/checks/PromotionTests.h"
#include "editor/promotions/PromotionFixture.h"
#include "support/Errors.h"
#include "tests/fixtures/CapturedOutput.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kitmoor::testing {
namespace {

// A backend that publishes every request anew, as if it kept no record of request ids.
class RepublishingFixture final : public PromotionFixture {
public:
    // A repeated id goes to the base under a new Guid and with the current published revision.
    // Neither the id lookup nor the published revision check can then stop it, so a second release
    // is made.
    JsonPtr Publish(const Guid& requestId, std::int64_t expectedDraft, std::int64_t expectedPublished) override
    {
        const bool repeated = std::find(Requests.begin(), Requests.end(), requestId) != Requests.end();
        JsonPtr entry = PromotionFixture::Publish(repeated ? Guid::NewGuid() : requestId, expectedDraft,
                                                  repeated ? PublishedRevision : expectedPublished);
        // On a repeat the base logged the invented Guid. Putting the caller's id back keeps the
        // search above working and lets the suite see what was really sent.
        Requests.back() = requestId;
        return entry;
    }
};

TEST(PromotionSuite, PrintsExactlyItsThreeLinesInOrder)
{
    int status = -1;
    ::testing::internal::CaptureStderr();
    // Stderr is captured so that its text can explain a failed status below.
    const std::string out = PrintedBy([&] { status = PromotionTests::Run(); });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(out,
              "PROMOTIONS_V2_PASS: types, schedules/DST/UTC, URLs, demo fallback, audience/order, legacy upgrade, "
              "restoration, unknown-field protection and conflicts; synthetic only.\n"
              "PROMOTION_HTTP_PASS: shared helpers, authenticated image transfer, save/publish CAS, role denial and no "
              "catalog publication endpoints; fake HTTP only.\n"
              "PROMOTIONS_PASS: contract, CRUD/order, disabled cards, images, shared CAS conflicts, recovery/history, "
              "isolated publication, lost-response UUID, limits, account isolation, keyboard and gamepad navigation. "
              "Synthetic services only.\n");
}

TEST(PromotionSuite, ABackendThatRepublishesARepeatedRequestFailsTheRun)
{
    int status = -1;
    ::testing::internal::CaptureStderr();
    const std::string out =
        PrintedBy([&] { status = PromotionTests::Run([] { return std::make_shared<RepublishingFixture>(); }); });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    // Naming the check proves that the run failed over the repeated request and not for some
    // unrelated reason.
    EXPECT_NE(err.find("idempotent retry"), std::string::npos) << err;
    EXPECT_EQ(out.find("PROMOTIONS_PASS"), std::string::npos) << out;
}

TEST(PromotionSuite, RejectTakesTheExpectedKindsOnly)
{
    EXPECT_NO_THROW(PromotionTests::Reject([] { throw IoError("io"); }));
    EXPECT_NO_THROW(PromotionTests::Reject([] { throw InvalidDataError("datos"); }));
    EXPECT_NO_THROW(PromotionTests::Reject([] { throw HttpRequestError("http"); }));
    // Reject reports an accepted operation with IoError, one of the kinds it swallows, so it must
    // raise that error where its own catch cannot take it. The message tells it from an error of
    // the operation.
    try {
        PromotionTests::Reject([] {});
        ADD_FAILURE() << "an accepted operation passed";
    } catch (const IoError& failure) {
        EXPECT_STREQ(failure.what(), "Expected rejection");
    }
    // A kind outside the expected three passes through unchanged, so a programming error is not
    // mistaken for a rejection.
    EXPECT_THROW(PromotionTests::Reject([] { throw InvalidOperationError("otra"); }), InvalidOperationError);
}

} // namespace
} // namespace kitmoor::testing
