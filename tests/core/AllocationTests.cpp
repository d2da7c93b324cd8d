/*
 * Replaces the global allocation operators with counting ones and uses the count to show that
 * stepping cars allocates nothing. The replacements hold for the whole program, so library code
 * that uses them is counted too. One test first proves that the counter works; the other does all
 * its setup, reads the counter, runs the simulation and reads it again.
 */
#include "core/Vehicle.h"
#include "core/VehicleCollider.h"
#include "core/WeaponAim.h"
#include "tests/core/CoreFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

// Counts every allocation of this test program. Forwarding to malloc and free keeps the sanitizers'
// bookkeeping whole.
namespace {

// Relaxed increments are enough because only the total matters and no other data is ordered by it.
std::atomic<long long> allocations{0};

void* Allocate(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for size 0, which OrThrow would take for a lack of memory, so at
    // least one byte is requested.
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    void* p = nullptr;
    // posix_memalign needs an alignment that is a multiple of the pointer size, so on a 64-bit
    // platform a request for 4 is raised to 8.
    const std::size_t align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    return posix_memalign(&p, align, size == 0 ? 1 : size) == 0 ? p : nullptr;
}

// The throwing forms of new must not return null, while the nothrow forms pass the null on to the
// caller.
void* OrThrow(void* p)
{
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

} // namespace

void* operator new(std::size_t size) { return OrThrow(Allocate(size)); }
void* operator new[](std::size_t size) { return OrThrow(Allocate(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return OrThrow(AllocateAligned(size, a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return OrThrow(AllocateAligned(size, a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, a);
}
// Memory from both malloc and posix_memalign is released with free, which also accepts null, so
// all forms of delete can share it.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace kitmoor {
namespace {

using testing::FeatureWorld;
using testing::ScriptedDriver;
using testing::Tick;

TEST(VehicleAllocation, TheCounterSeesAllocations)
{
    const long long before = allocations.load();
    // The operator is called directly because a compiler may leave out the allocation of a plain
    // new expression.
    void* p = ::operator new(16);
    ::operator delete(p);
    EXPECT_EQ(allocations.load() - before, 1);
}

TEST(VehicleAllocation, SteppingCarsAllocatesNothing)
{
    const auto world = FeatureWorld();
    std::vector<Vehicle> cars(6);
    std::vector<ScriptedDriver> drivers;
    // Reserving up front keeps the drivers from moving while they are added; all this setup
    // happens before the count begins.
    drivers.reserve(cars.size());
    for (std::size_t i = 0; i < cars.size(); ++i) {
        cars[i].World = world;
        // The cars start 5 units apart, with X running from -12 to 13.
        cars[i].SpawnPosition = Vector3(-12.0f + 5.0f * static_cast<float>(i), 0.0f, 3.0f);
        cars[i].Reset();
        drivers.emplace_back(11u + static_cast<unsigned>(i));
    }
    cars[2].Damage(999);  // the respawn path too

    const long long before = allocations.load();
    int resets = 0;
    for (int step = 0; step < 3000; ++step) {
        for (std::size_t i = 0; i < cars.size(); ++i) {
            Vehicle& car = cars[i];
            // Every seventh step is 0.05 long instead of Tick, so uneven time steps are covered
            // too.
            car.Step(drivers[i].Next(), step % 7 == 0 ? 0.05 : Tick);
            car.AimDirection = WeaponAim::Slew(car, car.AimDirection, Vector3(1, 0, 0), 0.016f);
            car.Damage(0, Vector3(0, 0, 1));
            // This holds at steps 999, 1999 and 2999, so six cars give 3 × 6 = 18 drops.
            if (step % 1000 == 999) {
                car.Position.Y = -6.0f;  // below the kill height: Reset inside the step
                ++resets;
            }
        }
        for (std::size_t i = 0; i < cars.size(); ++i) {
            // Starting at i + 1 takes each pair once, 15 pairs per step for six cars.
            for (std::size_t j = i + 1; j < cars.size(); ++j) (void)VehicleCollider::ResolveVehicles(cars[i], cars[j]);
        }
    }
    // The difference is taken before the checks, so nothing they allocate can be counted.
    const long long during = allocations.load() - before;
    EXPECT_EQ(during, 0);
    EXPECT_EQ(resets, 18);
}

} // namespace
} // namespace kitmoor
