// Making, attaching and deleting objects under one parent, in three orders of deletion; the cost
// per object should stay flat as the count grows. Also reports what one object takes.
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/engine/scene/kl_object.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_tracked.h>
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

// sizeof and tracked-heap bytes of one object with its shader, fresh and once it has drawn a random number
// and pushed its attributes (both made on first use).
void ObjectFootprint(benchmark::State& state)
{
    useShaderCreator();
    std::int32_t fresh = 0;
    std::int32_t used = 0;
    std::int32_t shader = 0;
    for (auto _ : state) {
        const std::int32_t beforeShader = klLLKMA::getHeapInfo()->currentBytes;
        auto* alone = KL_TRACKED_NEW(klShader);
        shader = klLLKMA::getHeapInfo()->currentBytes - beforeShader;
        KL_TRACKED_DELETE(alone);
        const std::int32_t before = klLLKMA::getHeapInfo()->currentBytes;
        auto* object = KL_TRACKED_NEW(klBenchObject);
        fresh = klLLKMA::getHeapInfo()->currentBytes - before;
        object->genRandomU32Value();
        object->pushAttribs(KL_OBJECT_ATTRIB_TRIPOD);
        used = klLLKMA::getHeapInfo()->currentBytes - before;
        KL_TRACKED_DELETE(object);
    }
    state.counters["sizeof_klObject"] = static_cast<double>(sizeof(klObject));
    state.counters["sizeof_klShader"] = static_cast<double>(sizeof(klShader));
    state.counters["tracked_bytes_fresh"] = fresh;
    state.counters["tracked_bytes_shader_alone"] = shader;
    state.counters["tracked_bytes_after_first_use"] = used;
}
BENCHMARK(ObjectFootprint);

} // namespace
