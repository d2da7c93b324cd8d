/*
 * Keeps the probe's state in process-wide atomics that the replaced operator new consults. The new
 * forms lead to Allocate, which counts a request and may refuse it while watching is set; the
 * delete forms go straight to free. Opening a probe resets the counters and arms the failure, and
 * closing it ends the watch. Because the state is shared, allocations from other threads count
 * too, and a second probe opened inside the first would reset its figures.
 */
#include "tests/editor_article/AllocationProbe.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Every form of the global operator new and delete is replaced, on malloc and free, so the
// address sanitizer still sees every block.
namespace {

// These atomics are constant-initialised, so an operator new that runs during static
// initialisation already finds them valid.
std::atomic<bool> watching{false};
std::atomic<std::uint64_t> count{0};
std::atomic<std::uint64_t> bytes{0};
std::atomic<std::uint64_t> eligible{0};
std::atomic<std::uint64_t> failing{0};
std::atomic<std::size_t> minimum{0};
std::atomic<bool> failed{false};

// An alignment of 0 stands for the plain forms, which need no more than malloc gives.
void* Allocate(std::size_t size, std::size_t alignment = 0)
{
    if (watching.load(std::memory_order_relaxed)) {
        count.fetch_add(1, std::memory_order_relaxed);
        bytes.fetch_add(size, std::memory_order_relaxed);
        const std::uint64_t fail = failing.load(std::memory_order_relaxed);
        // The order of the tests matters: a request below the minimum never advances eligible.
        // With fail 2 and minimum 100, sizes 50, 200 and 120 refuse the 120. Later requests push
        // eligible past fail, so one probe refuses one request.
        if (fail != 0 && size >= minimum.load(std::memory_order_relaxed) &&
            eligible.fetch_add(1, std::memory_order_relaxed) + 1 == fail) {
            failed = true;
            throw std::bad_alloc();
        }
    }
    void* block = nullptr;
    if (alignment == 0) {
        // malloc may return null for size 0, which would be taken for exhausted memory.
        block = std::malloc(size == 0 ? 1 : size);
    } else {
        // Rounds up to a multiple of the alignment for aligned_alloc: 20 bytes at 16 become 35 /
        // 16 * 16 = 32.
        const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
        block = std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
    }
    if (!block) throw std::bad_alloc();
    return block;
}

// Turns a throw into null, so an armed failure reaches the nothrow forms as a null pointer.
template <typename F>
void* Quiet(F&& allocate) noexcept
{
    try {
        return allocate();
    } catch (...) {
        return nullptr;
    }
}

} // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Quiet([&] { return Allocate(size); }); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Quiet([&] { return Allocate(size); }); }
void* operator new(std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return Quiet([&] { return Allocate(size, static_cast<std::size_t>(a)); });
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return Quiet([&] { return Allocate(size, static_cast<std::size_t>(a)); });
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }

namespace kitmoor::testing {

AllocationProbe::AllocationProbe(std::uint64_t failingAllocation, std::size_t minimumBytes)
{
    count = 0;
    bytes = 0;
    eligible = 0;
    failed = false;
    failing = failingAllocation;
    minimum = minimumBytes;
    // Set last, so counting starts with the counters cleared and the failure armed.
    watching = true;
}

AllocationProbe::~AllocationProbe()
{
    watching = false;
    failing = 0;
}

std::uint64_t AllocationProbe::Count() const { return count.load(); }
std::uint64_t AllocationProbe::Bytes() const { return bytes.load(); }
bool AllocationProbe::Failed() const { return failed.load(); }

} // namespace kitmoor::testing
