#pragma once

#include <cstddef>
#include <cstdint>

namespace kitmoor::testing {

// Counts every global operator new of this test executable while a scope is open, and keeps the
// largest block asked for meanwhile.
class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::uint64_t Count() const;
    std::size_t Largest() const;

private:
    std::uint64_t start_;
};

} // namespace kitmoor::testing
