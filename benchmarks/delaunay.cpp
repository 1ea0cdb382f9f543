// Triangulating random points of the x-y plane, uniform over a 2,000-unit square, with a
// Delaunay mesh on a started engine: the points taken and inserted one by one, and the mesh
// built from the result. The counter "faces" is the number of faces made.
//
// Argument: the number of points.
#include <kelvane/engine/core/kl_rendering_core_null.h>
#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/procedural/kl_mesh_delaunay.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

std::vector<klVertex> randomPoints(std::int64_t count)
{
    std::mt19937 random(2026);
    std::uniform_real_distribution<float> coordinate(-1000.0f, 1000.0f);
    std::vector<klVertex> points(static_cast<std::size_t>(count));
    for (klVertex& point : points) {
        point.position.x = coordinate(random);
        point.position.y = coordinate(random);
    }
    return points;
}

void DelaunayTriangulation(benchmark::State& state)
{
    KelvaneEngine::getInstance()->startup(0, nullptr);
    {
        klRenderingCoreNULL core;
        const std::vector<klVertex> points = randomPoints(state.range(0));
        klTrackedPtr<klMeshDelaunay> mesh = KL_MAKE_TRACKED(klMeshDelaunay);
        for (auto _ : state) {
            mesh->initTriangulation(points.data(), static_cast<int>(points.size()), KL_DELAUNAY_PLANE_XY);
            mesh->processIncrementalTriangulation();
            benchmark::DoNotOptimize(mesh->m_pMeshData->m_pFaces);
        }
        state.counters["faces"] = mesh->getNumberOfFaces();
    }
    KelvaneEngine::getInstance()->shutdown();
}

} // namespace

BENCHMARK(DelaunayTriangulation)->Arg(1000)->Arg(KL_DELAUNAY_MAX_HOST_POINTS)->Unit(benchmark::kMillisecond);
