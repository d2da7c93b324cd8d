/*
 * Checks SharedRandom with its own generator and with a source supplied by a test. The source is
 * shared state, so the fixture's destructor resets it after each test, even a failed one.
 */
#include "shared/match/SharedRandom.h"

#include "support/Errors.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace kitmoor {
namespace {

class SharedRandomTest : public ::testing::Test {
protected:
    ~SharedRandomTest() override { SharedRandom::SetSource({}); }
};

TEST_F(SharedRandomTest, SystemGeneratorStaysInRange)
{
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const double value = SharedRandom::NextDouble();
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 1.0);
        const int drawn = SharedRandom::Next(4);
        ASSERT_GE(drawn, 0);
        ASSERT_LT(drawn, 4);
        seen.insert(drawn);
    }
    // With 2000 draws over four values, missing one is practically impossible.
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(SharedRandom::Next(0), 0);
    EXPECT_THROW(SharedRandom::Next(-1), InvalidArgumentError);
}

TEST_F(SharedRandomTest, AFixedSourceDrivesEveryDraw)
{
    // Next scales the draw and cuts it: 0.5 of 10 gives 5, 0.999 gives 9, 0.25 of 3 gives 0.
    const std::vector<double> values = {0.0, 0.5, 0.999, 0.25, 1.0};
    std::size_t next = 0;
    SharedRandom::SetSource([&] { return values[next++]; });
    EXPECT_EQ(SharedRandom::NextDouble(), 0.0);
    EXPECT_EQ(SharedRandom::Next(10), 5);
    EXPECT_EQ(SharedRandom::Next(10), 9);
    EXPECT_EQ(SharedRandom::Next(3), 0);
    // Even a source that strays to 1 stays inside the range.
    EXPECT_EQ(SharedRandom::Next(3), 2);

    SharedRandom::SetSource({});
    const double value = SharedRandom::NextDouble();
    // An unchanged index shows that the removed source was not called again.
    EXPECT_EQ(next, values.size());
    EXPECT_LT(value, 1.0);
}

} // namespace
} // namespace kitmoor
