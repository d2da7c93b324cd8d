/*
 * Measures the throughput of three operations: matrix times matrix, and a point transformed by a
 * matrix or by a quaternion. Each benchmark builds its inputs before the timed loop, then runs
 * through all 1024 of them per iteration and reports items per second. The two point benchmarks
 * share the same points, so their rates can be compared directly.
 */
#include "framework/math/Matrix.h"
#include "framework/math/Quaternion.h"
#include "framework/math/Vector3.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using kitmoor::Matrix;
using kitmoor::Quaternion;
using kitmoor::Vector3;

constexpr std::size_t Count = 1024;

// Each matrix differs in scale, rotation and translation. For i = 100 the scale is 1.1, the angles
// are 1, 2 and 3, and the translation is (100, -100, 50).
std::vector<Matrix> Matrices()
{
    std::vector<Matrix> result;
    result.reserve(Count);
    for (std::size_t i = 0; i < Count; ++i) {
        const float f = static_cast<float>(i);
        result.push_back(Matrix::CreateScale(1.0f + f * 0.001f) * Matrix::CreateFromYawPitchRoll(f * 0.01f, f * 0.02f, f * 0.03f) *
                         Matrix::CreateTranslation(f, -f, f * 0.5f));
    }
    return result;
}

std::vector<Vector3> Points()
{
    std::vector<Vector3> result;
    result.reserve(Count);
    for (std::size_t i = 0; i < Count; ++i) {
        const float f = static_cast<float>(i);
        result.emplace_back(f * 0.1f, 1.0f - f * 0.05f, f * 0.02f);
    }
    return result;
}

void MatrixTimesMatrix(benchmark::State& state)
{
    const std::vector<Matrix> matrices = Matrices();
    const Matrix view = Matrix::CreateLookAt({3, 2, 5}, Vector3::Zero, Vector3::Up);
    for (auto _ : state) {
        for (const Matrix& m : matrices) {
            Matrix product = m * view;
            // Without this the unused product could be optimized away, leaving an empty loop to
            // time.
            benchmark::DoNotOptimize(product);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(Count));
}
BENCHMARK(MatrixTimesMatrix);

void Vector3TransformByMatrix(benchmark::State& state)
{
    const std::vector<Vector3> points = Points();
    // Copied out, because the vector it is picked from is a temporary that dies with this
    // statement.
    const Matrix world = Matrices()[17];
    for (auto _ : state) {
        for (const Vector3& p : points) {
            Vector3 moved = Vector3::Transform(p, world);
            benchmark::DoNotOptimize(moved);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(Count));
}
BENCHMARK(Vector3TransformByMatrix);

void Vector3TransformByQuaternion(benchmark::State& state)
{
    const std::vector<Vector3> points = Points();
    const Quaternion rotation = Quaternion::CreateFromYawPitchRoll(0.3f, -0.2f, 0.1f);
    for (auto _ : state) {
        for (const Vector3& p : points) {
            Vector3 turned = Vector3::Transform(p, rotation);
            benchmark::DoNotOptimize(turned);
        }
    }
    // One iteration turns Count points, so the rate is per point, not per pass.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(Count));
}
BENCHMARK(Vector3TransformByQuaternion);

} // namespace
