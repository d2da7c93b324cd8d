#pragma once

#include "support/OutOfMemory.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <string>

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

// What a read made of an allocation that failed in it: the message of the memory error when it
// carries the allocation failure as its cause, "read" when the read went on as if nothing failed,
// else what escaped.
struct FailingRead {
    bool Failed = false;
    std::string Outcome;
};

template <typename Read>
FailingRead UnderFailingAllocation(std::uint64_t failing, std::size_t minimum, Read read)
{
    FailingRead result;
    try {
        const AllocationProbe probe(failing, minimum);
        try {
            read();
        } catch (...) {
            result.Failed = probe.Failed();
            throw;
        }
        result.Failed = probe.Failed();
        result.Outcome = "read";
    } catch (const OutOfMemoryError& error) {
        result.Outcome = error.what();
        try {
            std::rethrow_if_nested(error);
            result.Outcome += " (without its cause)";
        } catch (const std::bad_alloc&) {
        } catch (...) {
            result.Outcome += " (with another cause)";
        }
    } catch (const std::exception& error) {
        result.Outcome = std::string("escaped: ") + error.what();
    }
    return result;
}

} // namespace kitmoor::testing
