// Finding a GPU program by id should cost the same with 10,000 programs as with 10. The walk of a
// list holding the same programs is the search the manager's index spares; compare the figures
// of the two sizes within one run. Ids are visited in a scattered order, so the manager's memory
// of the last program found rarely answers.
#include <kelvane/engine/core/kl_rendering_core_null.h>
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/render/material/kl_shader_program.h>
#include <kelvane/render/material/kl_shader_program_manager.h>

#include <support/kernel_creators.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

namespace {

// A core that builds every program it is given, and nothing else.
class BuildingCore : public klRenderingCoreNULL {
public:
    int _isHLSLSupported() override { return 1; }
    std::uint32_t _createShaderObject(const char*, const char*, const char*) override { return ++m_next; }

private:
    std::uint32_t m_next = 0;
};

// Fills the manager with `count` programs and returns their ids in creation order.
std::vector<int> makePrograms(int count)
{
    static const klKernelCreators creators;
    klShaderProgramManager* manager = klShaderProgramManager::getInstance();
    manager->destroyAllShaderPrograms();
    std::vector<int> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(manager->createShaderProgram(
            "[Vertex_Shader]void main() {}", KL_SHADER_PROGRAM_SOURCE_MEMORY, nullptr));
    return ids;
}

std::size_t nextIndex(std::size_t index, std::size_t count)
{
    return (index + 7919) % count;
}

void lookupById(benchmark::State& state)
{
    BuildingCore core;
    const std::vector<int> ids = makePrograms(static_cast<int>(state.range(0)));
    klShaderProgramManager* manager = klShaderProgramManager::getInstance();
    std::size_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager->getShaderProgram(ids[index]));
        index = nextIndex(index, ids.size());
    }
    manager->destroyAllShaderPrograms();
}

void walkListById(benchmark::State& state)
{
    BuildingCore core;
    const std::vector<int> ids = makePrograms(static_cast<int>(state.range(0)));
    klShaderProgramManager* manager = klShaderProgramManager::getInstance();
    klLinkedList list;
    for (int i = 0; i < manager->getNumberOfShaderPrograms(); ++i)
        list.addNode(manager->getShaderProgramByIndex(i));
    std::size_t index = 0;
    for (auto _ : state) {
        const int id = ids[index];
        benchmark::DoNotOptimize(klFindListItem<klShaderProgramObject>(
            list, [id](const klShaderProgramObject* p) { return p->getShaderId() == id; }));
        index = nextIndex(index, ids.size());
    }
    manager->destroyAllShaderPrograms();
}

} // namespace

BENCHMARK(lookupById)->Arg(10)->Arg(10000);
BENCHMARK(walkListById)->Arg(10)->Arg(10000);
