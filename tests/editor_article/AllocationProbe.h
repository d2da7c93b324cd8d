#pragma once

#include <cstddef>
#include <cstdint>

namespace kitmoor::testing {

// Watches every global operator new of this test executable while a probe is open: how many
// bytes were asked for in all, and, when armed, fails one of them with std::bad_alloc as a
// machine out of memory would.
class AllocationProbe {
public:
    // Fails the allocation that is the given one (counting from 1) of those of at least minimum
    // bytes; 0 fails none.
    explicit AllocationProbe(std::uint64_t failing = 0, std::size_t minimum = 0);
    ~AllocationProbe();
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    std::uint64_t Count() const;
    std::uint64_t Bytes() const;
    bool Failed() const;
};

} // namespace kitmoor::testing
