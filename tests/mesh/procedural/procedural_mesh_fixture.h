#pragma once

#include <mesh/mesh_fixture.h>

#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_tracked.h>

#include <gtest/gtest.h>

#include <vector>

// The mesh fixture, with meshes of any key made by the factory and deleted before the engine
// shuts down.
class klProceduralMeshTest : public klMeshTest {
protected:
    void TearDown() override
    {
        owned.clear();
        klMeshTest::TearDown();
    }

    template <class T> T& make(const char* key)
    {
        auto* mesh = static_cast<T*>(klEntityFactory::getInstance()->createEntity(key));
        EXPECT_NE(mesh, nullptr);
        owned.emplace_back(mesh);
        return *mesh;
    }

    std::vector<klTrackedPtr<klMesh>> owned;
};
