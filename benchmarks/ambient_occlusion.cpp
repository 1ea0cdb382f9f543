// Ambient occlusion of a torus of 20,000 faces (precision 100) at 64 rays a face, on one thread
// and on 8, measured as wall time: the target is under 600 ms on one thread and at least four
// times faster on eight. The workers' progress lines go to standard output.
#include <kelvane/engine/core/kl_rendering_core_null.h>
#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/mesh/procedural/kl_mesh_torus.h>

#include <benchmark/benchmark.h>

namespace {

void TorusOcclusion(benchmark::State& state)
{
    KelvaneEngine::getInstance()->startup(0, nullptr);
    {
        klRenderingCoreNULL core;
        auto* torus
            = static_cast<klMeshTorus*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH_TORUS"));
        torus->setPrecision(100);
        torus->update();
        const int threads = static_cast<int>(state.range(0));
        for (auto _ : state)
            torus->initAmbientOcclusionTerm(64, threads, nullptr, nullptr);
        state.counters["faces"] = torus->getNumberOfFaces();
        KL_TRACKED_DELETE(torus);
    }
    KelvaneEngine::getInstance()->shutdown();
}
BENCHMARK(TorusOcclusion)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
