// Making, attaching and deleting objects under one parent, in three orders of deletion; the cost
// per object should stay flat as the count grows. Also reports what one object takes.
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/engine/scene/kl_object.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/render/material/kl_material_creator.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/material/kl_shader_creator.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Every object takes a shader from the factory, which serves it once the engine has started; the
// shader holds the default material, which the material manager makes through the factory too.
void useShaderCreator()
{
    static klShaderCreator shaders;
    static klMaterialCreator materials;
    static const bool registered = [] {
        klEntityFactory::getInstance()->registerCreator("KL_ENTITY_SHADER", &shaders);
        klEntityFactory::getInstance()->registerCreator("KL_ENTITY_MATERIAL", &materials);
        return true;
    }();
    (void)registered;
}

class klBenchObject final : public klObject {
public:
    klBenchObject() { klBenchObject::create(); }
    void create() override { }
    void destroy() override { }
    void clear() override { }
    void update() override { }
    void render() override { }
    void* clone() override { return nullptr; }
};

enum Order { FIRST_TO_LAST = 0, LAST_TO_FIRST = 1, SHUFFLED = 2 };

void MakeAttachDelete(benchmark::State& state)
{
    useShaderCreator();
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto order = static_cast<Order>(state.range(1));
    std::vector<klObject*> objects(count);
    std::mt19937 shuffle(12345);
    for (auto _ : state) {
        klBenchObject parent;
        for (klObject*& object : objects) {
            object = KL_TRACKED_NEW(klBenchObject);
            parent.addChild(object);
        }
        if (order == LAST_TO_FIRST)
            std::reverse(objects.begin(), objects.end());
        else if (order == SHUFFLED)
            std::shuffle(objects.begin(), objects.end(), shuffle);
        for (klObject* object : objects)
            KL_TRACKED_DELETE(object);
        benchmark::DoNotOptimize(parent.getNumberOfChildren());
    }
    state.counters["per_object_ns"] = benchmark::Counter(static_cast<double>(count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(MakeAttachDelete)
    ->ArgsProduct({{10000, 100000}, {FIRST_TO_LAST, LAST_TO_FIRST, SHUFFLED}})
    ->Unit(benchmark::kMillisecond);

// The parent deletes its children itself.
void MakeAttachDeleteWithParent(benchmark::State& state)
{
    useShaderCreator();
    const auto count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto* parent = KL_TRACKED_NEW(klBenchObject);
        for (int i = 0; i < count; ++i)
            parent->addChild(KL_TRACKED_NEW(klBenchObject));
        KL_TRACKED_DELETE(parent);
    }
}
BENCHMARK(MakeAttachDeleteWithParent)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// What one gizmo with its shader takes: sizeof and the tracked-heap bytes. The default
// material is shared by every shader, so a keeper shader holds it while the gizmo is measured;
// the first gizmo of a scene pays for that material once, reported apart. The bench object also
// draws a random number and pushes its attributes (both made on first use).
void ObjectFootprint(benchmark::State& state)
{
    useShaderCreator();
    std::int32_t gizmo = 0;
    std::int32_t firstGizmo = 0;
    std::int32_t shader = 0;
    std::int32_t used = 0;
    for (auto _ : state) {
        std::int32_t before = klLLKMA::getHeapInfo()->currentBytes;
        auto* first = KL_TRACKED_NEW(klGizmo);
        firstGizmo = klLLKMA::getHeapInfo()->currentBytes - before;
        auto* keeper = KL_TRACKED_NEW(klShader);
        KL_TRACKED_DELETE(first);

        before = klLLKMA::getHeapInfo()->currentBytes;
        auto* alone = KL_TRACKED_NEW(klShader);
        shader = klLLKMA::getHeapInfo()->currentBytes - before;
        KL_TRACKED_DELETE(alone);

        before = klLLKMA::getHeapInfo()->currentBytes;
        auto* object = KL_TRACKED_NEW(klGizmo);
        gizmo = klLLKMA::getHeapInfo()->currentBytes - before;
        KL_TRACKED_DELETE(object);

        before = klLLKMA::getHeapInfo()->currentBytes;
        auto* bench = KL_TRACKED_NEW(klBenchObject);
        bench->genRandomU32Value();
        bench->pushAttribs(KL_OBJECT_ATTRIB_TRIPOD);
        used = klLLKMA::getHeapInfo()->currentBytes - before;
        KL_TRACKED_DELETE(bench);
        KL_TRACKED_DELETE(keeper);
    }
    state.counters["sizeof_klObject"] = static_cast<double>(sizeof(klObject));
    state.counters["sizeof_klGizmo"] = static_cast<double>(sizeof(klGizmo));
    state.counters["sizeof_klShader"] = static_cast<double>(sizeof(klShader));
    state.counters["gizmo_tracked_bytes"] = gizmo;
    state.counters["first_gizmo_tracked_bytes"] = firstGizmo;
    state.counters["shader_tracked_bytes"] = shader;
    state.counters["after_first_use_tracked_bytes"] = used;
}
BENCHMARK(ObjectFootprint);

} // namespace
