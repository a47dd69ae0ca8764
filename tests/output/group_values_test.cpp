#include "output/group_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace keo::output {
namespace {

// The mean of the logarithms: the cube root of 0.04 for 0.5, 0.4, 0.2; values whose product
// would underflow to 0 keep their mean; a value without a logarithm is refused and not counted.
TEST(GeometricMeanTest, MeanOfTheLogarithms) {
    GeometricMean mean;
    EXPECT_TRUE(std::isnan(mean.Value()));
    for (double value : {0.5, 0.4, 0.2}) {
        ASSERT_TRUE(mean.Add(value));
    }
    EXPECT_NEAR(mean.Value(), 0.341995, 1e-6);

    GeometricMean tiny;
    for (int i = 0; i < 400; ++i) {
        ASSERT_TRUE(tiny.Add(1e-300));
    }
    EXPECT_NEAR(tiny.Value() / 1e-300, 1, 1e-9);

    for (double refused : {0.0, -0.5, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(mean.Add(refused)) << refused;
    }
    EXPECT_EQ(mean.Count(), 3);
    EXPECT_NEAR(mean.Value(), 0.341995, 1e-6);
}

// The overall rows sort after every link, however deep the hierarchy.
TEST(OverallValueDnoTest, AboveEveryLinkAndNeverBelowTheUsualNumber) {
    const struct {
        qint64 largestLink;
        qint64 overall;
    } cases[] = {
        {0, 100000000}, {4321, 100000000}, {99999999, 100000000}, {100000000, 100000001}, {7000000000, 7000000001}};
    for (const auto& c : cases) {
        EXPECT_EQ(OverallValueDno(c.largestLink), c.overall) << c.largestLink;
    }
}

}  // namespace
}  // namespace keo::output
