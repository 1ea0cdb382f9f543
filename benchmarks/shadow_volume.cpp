// The shadow-volume graph and silhouette of a closed torus of 100,000 faces (250 rings of 200
// sides, 50,000 shared vertices, and the same torus with its seams as vertices of their own,
// which welding closes), on a started engine with the NULL core. The graph is built anew in each
// iteration; the silhouette is recomputed for a light that moves a little every iteration. The
// counter "allocations" is the number of heap allocations per silhouette.
#include <kelvane/engine/core/kl_rendering_core_null.h>
#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/render/view/kl_light.h>
#include <kelvane/render/view/kl_light_manager.h>
#include <mesh/shadow_volume_geometry.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> g_allocations {0};

klMesh* makeTorus(bool seams)
{
    auto* mesh = static_cast<klMesh*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH"));
    klTestFill(*mesh, klTestTorus(250, 200, 200.0f, 50.0f, seams));
    return mesh;
}

void ShadowVolumeGraph(benchmark::State& state)
{
    KelvaneEngine::getInstance()->startup(0, nullptr);
    klRenderingCoreNULL core;
    klMesh* mesh = makeTorus(state.range(0) == 1);
    for (auto _ : state) {
        mesh->setBuildConnectivityGraphState(1);
        mesh->buildConnectivityGraph();
    }
    state.counters["edges"] = mesh->getNumberOfShadowVolumeEdges();
    state.counters["faces"] = mesh->getNumberOfFaces();
    KL_TRACKED_DELETE(mesh);
    KelvaneEngine::getInstance()->shutdown();
}

void ShadowVolumeSilhouette(benchmark::State& state)
{
    KelvaneEngine::getInstance()->startup(0, nullptr);
    klRenderingCoreNULL core;
    klMesh* mesh = makeTorus(false);
    klLight* light = klLightManager::getInstance()->createLight("bench light");
    light->getTripod()->setRelativePosition(100.0f, 50.0f, 400.0f);
    light->getTripod()->update(nullptr);
    mesh->buildOccluderSilhouette(light);
    long long allocations = 0;
    float step = 0.0f;
    for (auto _ : state) {
        step += 0.001f;
        light->getTripod()->setRelativePosition(100.0f + step, 50.0f, 400.0f);
        light->getTripod()->update(nullptr);
        const long long before = g_allocations.load();
        mesh->buildOccluderSilhouette(light);
        allocations += g_allocations.load() - before;
        benchmark::DoNotOptimize(mesh->getNumberOfSilhouetteEdges());
    }
    state.counters["allocations"]
        = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["silhouette_edges"] = mesh->getNumberOfSilhouetteEdges();
    KL_TRACKED_DELETE(mesh);
    KelvaneEngine::getInstance()->shutdown();
}

} // namespace

BENCHMARK(ShadowVolumeGraph)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ShadowVolumeSilhouette)->Unit(benchmark::kMillisecond);

void* operator new(std::size_t size)
{
    ++g_allocations;
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
