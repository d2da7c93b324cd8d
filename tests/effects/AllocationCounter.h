#pragma once

#include <cstdint>

namespace kitmoor::testing {

// Counts every global operator new of this test executable while a scope is open.
class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::uint64_t Count() const;

private:
    std::uint64_t start_;
};

} // namespace kitmoor::testing
