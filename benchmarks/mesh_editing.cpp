// The mesh clean-ups on large meshes, on a started engine with the NULL core. Each iteration
// cleans a fresh copy of the mesh; making the copy is not timed.
//
// - WeldIdenticalVertices, RemoveSeam: 100,000 vertices, a grid of quads that each have their
//   own four vertices, so every inner grid point is shared by four vertices.
// - WeldIdenticalFaces: 100,000 faces on a grid of shared vertices, every face there twice,
//   half of the copies on vertices of their own at the same places.
// - DeleteIsolatedVertices: 100,000 faces on a grid of shared vertices, with one unused vertex
//   after every grid point.
#include <kelvane/engine/core/kl_rendering_core_null.h>
#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>
#include <mesh/mesh_geometry.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct Geometry : klTestGeometry {
    std::uint32_t add(float x, float y)
    {
        klVertex v;
        v.position = klVector4(x, y, 0.0f, 1.0f);
        v.normal = klVector4(x * 0.001f, y * 0.001f, 1.0f, 1.0f);
        vertices.push_back(v);
        return static_cast<std::uint32_t>(vertices.size() - 1);
    }
};

Geometry separateQuads(int quads)
{
    Geometry g;
    int side = 1;
    while (side * side < quads)
        ++side;
    for (int q = 0; q < quads; ++q) {
        const auto x = static_cast<float>(q % side);
        const auto y = static_cast<float>(q / side);
        const std::uint32_t a = g.add(x, y);
        const std::uint32_t b = g.add(x + 1, y);
        const std::uint32_t c = g.add(x, y + 1);
        const std::uint32_t d = g.add(x + 1, y + 1);
        g.faces.push_back(klMeshFace {{a, b, c}});
        g.faces.push_back(klMeshFace {{c, b, d}});
    }
    return g;
}

// A grid of `side` x `side` points with two faces per cell; `spare` unused vertices follow each point.
Geometry sharedGrid(int side, int spare)
{
    Geometry g;
    std::vector<std::uint32_t> point;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            point.push_back(g.add(static_cast<float>(x), static_cast<float>(y)));
            for (int s = 0; s < spare; ++s)
                g.add(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
        }
    const auto at = [&](int x, int y) { return point[static_cast<std::size_t>(y * side + x)]; };
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            g.faces.push_back(klMeshFace {{at(x, y), at(x + 1, y), at(x, y + 1)}});
            g.faces.push_back(klMeshFace {{at(x, y + 1), at(x + 1, y), at(x + 1, y + 1)}});
        }
    return g;
}

Geometry doubledFaces()
{
    Geometry g = sharedGrid(159, 0); // 50,088 faces
    const std::size_t faces = g.faces.size();
    for (std::size_t f = 0; f < faces; ++f) {
        klMeshFace copy = g.faces[f];
        if (f % 2 == 1)
            for (std::uint32_t& corner : copy.index) {
                const klVector4 p = g.vertices[corner].position;
                corner = g.add(p.x, p.y);
            }
        g.faces.push_back(copy);
    }
    return g;
}

klMesh* meshOf(const klTestGeometry& g)
{
    auto* mesh = static_cast<klMesh*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH"));
    klTestFill(*mesh, g);
    return mesh;
}

template <class Clean> void run(benchmark::State& state, const Geometry& g, Clean clean)
{
    KelvaneEngine::getInstance()->startup(0, nullptr);
    klRenderingCoreNULL core;
    for (auto _ : state) {
        state.PauseTiming();
        klMesh* mesh = meshOf(g);
        state.ResumeTiming();
        clean(*mesh);
        state.PauseTiming();
        state.counters["vertices_after"] = mesh->getNumberOfVertices();
        state.counters["faces_after"] = mesh->getNumberOfFaces();
        KL_TRACKED_DELETE(mesh);
        state.ResumeTiming();
    }
    state.counters["vertices"] = static_cast<double>(g.vertices.size());
    state.counters["faces"] = static_cast<double>(g.faces.size());
    KelvaneEngine::getInstance()->shutdown();
}

void WeldIdenticalVertices(benchmark::State& state)
{
    run(state, separateQuads(25000), [](klMesh& mesh) { mesh.weldIdenticalVertices(0.001f); });
}

void RemoveSeam(benchmark::State& state)
{
    run(state, separateQuads(25000), [](klMesh& mesh) { mesh.removeSeam(0.001f); });
}

void WeldIdenticalFaces(benchmark::State& state)
{
    run(state, doubledFaces(), [](klMesh& mesh) { mesh.weldIdenticalFaces(0.001f); });
}

void DeleteIsolatedVertices(benchmark::State& state)
{
    run(state, sharedGrid(225, 1), [](klMesh& mesh) { mesh.deleteIsolatedVertices(); });
}

} // namespace

BENCHMARK(WeldIdenticalVertices)->Unit(benchmark::kMillisecond);
BENCHMARK(RemoveSeam)->Unit(benchmark::kMillisecond);
BENCHMARK(WeldIdenticalFaces)->Unit(benchmark::kMillisecond);
BENCHMARK(DeleteIsolatedVertices)->Unit(benchmark::kMillisecond);
