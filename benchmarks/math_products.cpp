// The hot small operations of the math library: products, the inverse, conversions and a
// transform-node refresh, each on values that vary so the compiler cannot fold them away.
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_quaternion.h>
#include <kelvane/math/kl_tripod.h>

#include <benchmark/benchmark.h>

namespace {

klMatrix4 sampleMatrix(float seed)
{
    klMatrix4 m;
    m.createRotateAxisMatrix(seed * 37.0f, 1.0f, seed, 0.5f);
    m.translate(seed, 2.0f, -seed);
    return m;
}

void matrixProduct(benchmark::State& state)
{
    klMatrix4 a = sampleMatrix(0.3f);
    const klMatrix4 b = sampleMatrix(0.7f);
    for (auto _ : state) {
        // Each product feeds the next, so the iterations form a chain and cannot overlap freely.
        a *= b;
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(matrixProduct);

void matrixInverse(benchmark::State& state)
{
    klMatrix4 a = sampleMatrix(0.3f);
    for (auto _ : state) {
        // Inverts in place, so the input alternates between the sample and its inverse, apart from
        // rounding.
        a.inverse();
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(matrixInverse);

void quaternionProduct(benchmark::State& state)
{
    klQuaternion a, b;
    a.axisAngleToQuaternion(10.0f, 0.0f, 1.0f, 0.0f);
    b.axisAngleToQuaternion(3.0f, 1.0f, 0.0f, 0.0f);
    for (auto _ : state) {
        a *= b;
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(quaternionProduct);

void matrixToQuaternion(benchmark::State& state)
{
    const klMatrix4 m = sampleMatrix(0.4f);
    klQuaternion q;
    for (auto _ : state) {
        // The matrix never changes, so its address is handed out each time to keep the conversion
        // from being moved out of the loop.
        benchmark::DoNotOptimize(&m);
        q.matrixToQuaternion(&m);
        benchmark::DoNotOptimize(q);
    }
}
BENCHMARK(matrixToQuaternion);

void tripodChainUpdate(benchmark::State& state)
{
    klTripod chain[3];
    // Node 0 has no parent and each later node hangs from the one before, so walking the array in
    // order updates parents before their children.
    for (int i = 1; i < 3; ++i)
        chain[i].setParent(&chain[i - 1]);
    for (auto _ : state) {
        for (klTripod& node : chain) {
            // Turning the node before each update gives every refresh a changed orientation to
            // work on.
            node.yaw(1.0f, KL_TRIPOD_SPACE_LOCAL);
            node.update(nullptr);
        }
        benchmark::DoNotOptimize(chain[2].getAbsoluteTransformationMatrix());
    }
}
BENCHMARK(tripodChainUpdate);

} // namespace
