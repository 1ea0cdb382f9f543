// Building an octree over a scene of meshes of 24 vertices and 12 faces (a box whose sides each
// have their own 4 vertices), each with its own geometry and updated once, set out on a grid
// with a little random jitter, on a started engine with the NULL core. The counter "nodes" is the
// number of cells of the tree.
//
// Argument: the number of meshes.
#include <kelvane/engine/core/kl_rendering_core_null.h>
#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/mesh/kl_octree.h>
#include <kelvane/objects/primitives/kl_gizmo.h>

#include "box_mesh.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

int countNodes(const klOctreeNode* node)
{
    if (node == nullptr)
        return 0;
    int count = 1;
    for (const klOctreeNode* child : node->m_pChildren)
        count += countNodes(child);
    return count;
}

void fillScene(klScene& scene, int count)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> jitter(-1.5f, 1.5f);
    const int side = static_cast<int>(std::ceil(std::cbrt(static_cast<double>(count))));
    for (int i = 0; i < count; ++i) {
        auto* mesh = static_cast<klMesh*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH"));
        fillBox(*mesh);
        mesh->setGeometryType(KL_OBJECT_GEOMETRY_TYPE_1);
        mesh->getTripod()->setRelativePosition(static_cast<float>(i % side) * 6.0f + jitter(random),
            static_cast<float>(i / side % side) * 6.0f + jitter(random),
            static_cast<float>(i / (side * side)) * 6.0f + jitter(random));
        scene.getRootObject()->addChild(mesh);
        mesh->updateTripod();
        mesh->update();
    }
}

void OctreeBuild(benchmark::State& state)
{
    KelvaneEngine::getInstance()->startup(0, nullptr);
    klRenderingCoreNULL core;
    auto* scene = KL_TRACKED_NEW(klScene);
    scene->create();
    fillScene(*scene, static_cast<int>(state.range(0)));
    auto* octree = static_cast<klOctree*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_OCTREE"));
    scene->getRootObject()->addChild(octree);
    for (auto _ : state)
        octree->buildOctree(scene, 4.0f, 16, KL_OCTREE_ALL_ROOT_CHILDREN);
    state.counters["nodes"] = countNodes(octree->getRootNode());
    KL_TRACKED_DELETE(scene);
    KelvaneEngine::getInstance()->shutdown();
}

} // namespace

BENCHMARK(OctreeBuild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
