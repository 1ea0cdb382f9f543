// A klmdl model of one mesh, half as many vertices as faces, on a started engine with the NULL
// core: copying the file's bytes into a new buffer (the yardstick), reading the model from
// those bytes in memory, and the model's first update (which preprocesses the mesh).
//
// Argument: the number of faces (200000 for the 100,000-vertex, 200,000-face model).
#include <kelvane/engine/core/kl_rendering_core_null.h>
#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_chunk_manipulator.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/mesh/kl_model.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Builds a model file in memory, then times a plain copy of it, a load from it and an update after
// a load. Each benchmark starts the engine through klEngineRun, makes a NULL core and calls
// modelFile before its timed loop, so building the file is not measured. The two that load pass
// this option value to load_klmdl.
const auto NO_TEXTURES = static_cast<KL_MESH_LOADING_OPTION>(0);

// A strip of faces over a wavy sheet of vertices, saved as a framed klmdl file.
std::vector<klByte> modelFile(int numFaces)
{
    const int numVertices = numFaces / 2;
    auto* mesh = static_cast<klMesh*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH"));
    klMeshData& data = *mesh->m_pMeshData;
    data.m_numVertices = numVertices;
    data.m_pVertices = KL_TRACKED_NEW_ARRAY(klVertex, numVertices);
    // Rows of 400 vertices, with a height that repeats every 7: vertex 805 lands at (5, 2, 0).
    for (int v = 0; v < numVertices; ++v)
        data.m_pVertices[v].position = klVector4(float(v % 400), float(v / 400), float(v % 7) * 0.1f, 1.0f);
    data.m_numFaces = numFaces;
    data.m_pFaces = KL_TRACKED_NEW_ARRAY(klMeshFace, numFaces);
    for (int f = 0; f < numFaces; ++f) {
        // Wraps before i + 2 can pass the last vertex: 200,000 faces give 100,000 vertices, so i
        // runs from 0 to 99,997 and face 99,998 starts again at vertex 0. The modulus must not be
        // zero, so numFaces has to be at least 6.
        const auto i = static_cast<std::uint32_t>(f % (numVertices - 2));
        data.m_pFaces[f] = klMeshFace {{i, i + 1, i + 2}};
    }
    auto* model = static_cast<klModel*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MODEL"));
    model->addChild(mesh);
    klChunkManipulator chunk;
    model->save_klmdl(&chunk, nullptr);
    // The mesh is the model's child and goes with it.
    KL_TRACKED_DELETE(model);
    // The chunk's size takes the first four bytes: a 1,000-byte chunk makes a 1,004-byte file.
    std::vector<klByte> file(4 + chunk.getChunkSize());
    const std::uint32_t size = chunk.getChunkSize();
    std::memcpy(file.data(), &size, 4);
    std::memcpy(file.data() + 4, chunk.getChunk(), size);
    return file;
}

// Declared ahead of the core in each benchmark: locals are destroyed in reverse order, so the core
// is gone before shutdown runs.
struct klEngineRun {
    klEngineRun() { KelvaneEngine::getInstance()->startup(0, nullptr); }
    ~klEngineRun() { KelvaneEngine::getInstance()->shutdown(); }
};

void CopyModelBytes(benchmark::State& state)
{
    const klEngineRun run;
    klRenderingCoreNULL core;
    const std::vector<klByte> file = modelFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<klByte[]> copy(new klByte[file.size()]);
        std::memcpy(copy.get(), file.data(), file.size());
        // Without these two calls the compiler could drop the copy, as nothing reads it.
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}

void LoadModelFromMemory(benchmark::State& state)
{
    const klEngineRun run;
    klRenderingCoreNULL core;
    const std::vector<klByte> file = modelFile(static_cast<int>(state.range(0)));
    auto* model = static_cast<klModel*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MODEL"));
    for (auto _ : state) {
        klChunkManipulator chunk;
        std::uint32_t size = 0;
        chunk.load(file.data(), file.size(), &size);
        // Any result but 1 marks the run as failed, so a load that gave up early does not pass for
        // a fast one.
        if (model->load_klmdl(&chunk, nullptr, NO_TEXTURES, 0) != 1)
            state.SkipWithError("the model was not read");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
    KL_TRACKED_DELETE(model);
}

void FirstModelUpdate(benchmark::State& state)
{
    const klEngineRun run;
    klRenderingCoreNULL core;
    const std::vector<klByte> file = modelFile(static_cast<int>(state.range(0)));
    auto* model = static_cast<klModel*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MODEL"));
    for (auto _ : state) {
        // Reloading with the clock stopped makes each timed update the first one after a load.
        state.PauseTiming();
        klChunkManipulator chunk;
        std::uint32_t size = 0;
        chunk.load(file.data(), file.size(), &size);
        model->load_klmdl(&chunk, nullptr, NO_TEXTURES, 0);
        state.ResumeTiming();
        model->update();
    }
    // The face count is the N of the linear fit over the three registered sizes.
    state.SetComplexityN(state.range(0));
    KL_TRACKED_DELETE(model);
}

} // namespace

BENCHMARK(CopyModelBytes)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadModelFromMemory)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstModelUpdate)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
