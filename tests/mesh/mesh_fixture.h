#pragma once

#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/mesh/kl_mesh.h>
#include <mesh/mesh_geometry.h>
#include <support/recording_core.h>

#include <gtest/gtest.h>

#include <optional>

// Every test runs on a started engine (its factory makes meshes, shaders and materials) with a
// recording core as the current one.
class klMeshTest : public testing::Test {
protected:
    void SetUp() override
    {
        KelvaneEngine::getInstance()->startup(0, nullptr);
        core.emplace();
        core->setAnswer("_getMaxNumberOfTexturingUnits", 4);
    }
    void TearDown() override
    {
        core.reset();
        KelvaneEngine::getInstance()->shutdown();
    }

    static klMesh* makeMesh()
    {
        return static_cast<klMesh*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH"));
    }
    static klMesh* makeMesh(const klTestGeometry& geometry)
    {
        klMesh* mesh = makeMesh();
        klTestFill(*mesh, geometry);
        return mesh;
    }
    static void deleteMesh(klMesh* mesh) { KL_TRACKED_DELETE(mesh); }

    std::optional<klRecordingCore> core;
};
