/*
 * Replaces the global new and delete of the program so that a test can count the heap allocations
 * made within a scope. Every form of new ends in Allocate or AllocateAligned, which report to
 * Count; that adds to shared totals only while at least one AllocationCounter is alive. A counter
 * notes the total when it is built and later returns the difference. The totals belong to the
 * whole process, so allocations of other threads are included, while direct calls of malloc are
 * not.
 */
#include "tests/fixtures_alloc/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Every form of the global operator new and delete is replaced, so each new is counted and every
// block goes back through the same allocator it came from. They sit on malloc and free, which the
// address sanitizer intercepts, so its checks still see every block.
namespace {

// Only ever grows. The three atomics are constant-initialized, so they are ready for allocations
// made before main.
std::atomic<std::uint64_t> allocations{0};
// The number of live counters rather than a flag, so that the end of an inner one does not stop an
// outer one.
std::atomic<int> counting{0};
std::atomic<std::size_t> largest{0};

// Runs inside operator new, so it must not allocate. It is called before the block is obtained, so
// a failed request counts too.
void Count(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed) == 0) return;
    allocations.fetch_add(1, std::memory_order_relaxed);
    std::size_t seen = largest.load(std::memory_order_relaxed);
    // A failed exchange reloads `seen`, so the loop ends once this size is stored or another
    // thread has stored one at least as large.
    while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {}
}

void* Allocate(std::size_t size)
{
    Count(size);
    // malloc(0) may return null, which would be taken for a lack of memory, so at least one byte
    // is requested.
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
    Count(size);
    const auto align = static_cast<std::size_t>(alignment);
    // Rounds up to a multiple of the alignment, as aligned_alloc expects: 20 bytes aligned to 16
    // become 32. Count was given the size before rounding.
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* block = std::aligned_alloc(align, rounded == 0 ? align : rounded)) return block;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size)
{
    return Allocate(size);
}
void* operator new[](std::size_t size)
{
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The exception must be caught here, since letting it leave a noexcept function would end the
    // program.
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return AllocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try {
        return AllocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try {
        return AllocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete[](void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept
{
    // free also takes blocks from aligned_alloc, so the alignment is not needed.
    std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(block);
}

namespace kitmoor::testing {

AllocationCounter::AllocationCounter() : start_(allocations.load())
{
    // Cleared before counting is switched on. The value is shared, so building another counter
    // starts it again for all of them.
    largest.store(0);
    counting.fetch_add(1);
}

AllocationCounter::~AllocationCounter()
{
    counting.fetch_sub(1);
}

std::uint64_t AllocationCounter::Count() const
{
    return allocations.load() - start_;
}

std::size_t AllocationCounter::Largest() const
{
    return largest.load();
}

} // namespace kitmoor::testing
