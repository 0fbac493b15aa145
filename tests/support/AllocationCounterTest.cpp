#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST (AllocationCounter, SeesAllocationsOnThisThreadOnly)
{
    testsupport::ScopedAllocationCounter counter;
    EXPECT_EQ (counter.count(), 0u);

    auto p = std::make_unique<int> (3);
    std::vector<double> v (16);
    EXPECT_EQ (counter.count(), 2u);
}
