#pragma once

#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/pipeline/kl_rendering_engine_standard.h>
#include <kelvane/render/view/kl_camera.h>
#include <kelvane/render/view/kl_camera_manager.h>
#include <support/recording_core.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// An object of any type that, when drawn, leaves its tag in the core's call list
// (`_setLineSize(tag)`), so that its draws sit in order among the meshes' draws.
class klTaggedObject : public klObjectSteps<klObject> {
public:
    klTaggedObject(KL_OBJECT_TYPE type, int tag)
        : m_tag(tag)
    {
        _setObjectType(type, "KL_OBJECT_TAGGED");
    }
    void create() override { }
    void destroy() override { }
    void clear() override { }
    void update() override { }
    void render() override { g_pRenderingCore->_setLineSize(static_cast<float>(m_tag)); }
    void* clone() override { return nullptr; }

private:
    int m_tag;
};

// A started engine with a recording core, one scene with an active camera whose view is the
// identity (so a mesh at z = -d lies at depth d), frustum culling off, and a standard engine
// linked to it. Meshes and objects go under the scene's root; the draw log names what was
// drawn, in order.
class StandardScene : public testing::Test {
protected:
    void SetUp() override
    {
        KelvaneEngine::getInstance()->startup(0, nullptr);
        core.emplace();
        scene = KL_TRACKED_NEW(klScene);
        scene->create();
        scene->doCameraFrustumCullingTest(0);
        camera = klCameraManager::getInstance()->createCamera("eye");
        scene->addCamera(camera->getObjectId());
        scene->setActiveCamera(camera->getObjectId());
        const klMatrix4 identity;
        camera->_setViewMatrix(&identity);
        engine.startup();
        engine.linkScene(scene);
    }
    void TearDown() override
    {
        engine.shutdown();
        KL_TRACKED_DELETE(scene);
        core.reset();
        KelvaneEngine::getInstance()->shutdown();
    }

    static klMaterialManager& materials() { return *klMaterialManager::getInstance(); }

    int material(const char* name, float opacity = 1.0f)
    {
        const int id = materials().createMaterial(name);
        materials().getMaterial(id)->setOpacity(opacity);
        m_materialNames[klRecording::describe(materials().getMaterial(id))] = name;
        return id;
    }

    // A mesh named `name` at (0, 0, z) under `parent` (the root for NULL): one triangle per
    // entry of `faceMaterials`, each of that material, all of which its shader holds (and no
    // other), preprocessed.
    klMesh* mesh(const char* name, const std::vector<int>& faceMaterials, float z, klObject* parent = nullptr)
    {
        auto* m = static_cast<klMesh*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH"));
        m->setName(name);
        klMeshData& data = *m->m_pMeshData;
        data.m_numVertices = 3 * static_cast<int>(faceMaterials.size());
        data.m_pVertices = KL_TRACKED_NEW_ARRAY(klVertex, data.m_numVertices);
        data.m_numFaces = static_cast<int>(faceMaterials.size());
        data.m_pFaces = KL_TRACKED_NEW_ARRAY(klMeshFace, data.m_numFaces);
        data.m_pFaceAttributsList = KL_TRACKED_NEW_ARRAY(klFaceAttributs, data.m_numFaces);
        m->getShader()->delKLDefaultMaterial();
        for (int f = 0; f < data.m_numFaces; ++f) {
            const auto v = static_cast<std::uint32_t>(3 * f);
            data.m_pVertices[v].position = klVector4(0.0f, 0.0f, 0.0f, 1.0f);
            data.m_pVertices[v + 1].position = klVector4(1.0f, 0.0f, 0.0f, 1.0f);
            data.m_pVertices[v + 2].position = klVector4(0.0f, 1.0f, 0.0f, 1.0f);
            data.m_pFaces[f] = klMeshFace {{v, v + 1, v + 2}};
            data.m_pFaceAttributsList[f].materialId = faceMaterials[static_cast<std::size_t>(f)];
            m->getShader()->addMaterial(faceMaterials[static_cast<std::size_t>(f)]);
        }
        m->getTripod()->setRelativePosition(0.0f, 0.0f, z);
        (parent != nullptr ? parent : root())->addChild(m);
        m->updateTripod();
        m->update();
        m_meshNames[klRecording::describe(m->m_pMeshData)] = name;
        for (int f = 0; f < data.m_numFaces; ++f)
            m_faceNames[klRecording::describe(&data.m_pVertices[3 * f])]
                = std::string(name) + ":" + std::to_string(f);
        return m;
    }

    klTaggedObject* object(KL_OBJECT_TYPE type, int tag, klObject* parent = nullptr)
    {
        auto* o = KL_TRACKED_NEW(klTaggedObject, type, tag);
        (parent != nullptr ? parent : root())->addChild(o);
        return o;
    }

    klObject* root() const { return scene->getRootObject(); }

    // What the core drew, in order: "mesh/material" for a mesh draw (the material last handed
    // to the core), "mesh:face" for a face drawn alone, "#tag" for a tagged object.
    std::vector<std::string> drawLog() const
    {
        std::vector<std::string> log;
        std::string material = "?";
        for (const klRecordedCall& call : core->calls()) {
            if (call.name == "_setMaterial") {
                auto named = m_materialNames.find(call.arguments[0]);
                material = named != m_materialNames.end() ? named->second : "?";
            } else if (call.name == "_setLineSize") {
                log.push_back("#" + call.arguments[0]);
            } else if (call.name == "_renderTriangle") {
                auto named = m_faceNames.find(call.arguments[0]);
                log.push_back(named != m_faceNames.end() ? named->second : "?");
            } else if (!call.arguments.empty() && call.name.rfind("_render", 0) == 0) {
                auto named = m_meshNames.find(call.arguments[0]);
                if (named != m_meshNames.end())
                    log.push_back(named->second + "/" + material);
            }
        }
        return log;
    }

    // The render state the core had for each mesh draw: the record last applied before it.
    std::vector<klRenderStateData> drawStates() const
    {
        std::vector<klRenderStateData> states;
        int applied = -1;
        for (const klRecordedCall& call : core->calls()) {
            if (call.name == "_applyRenderingStates" && call.arguments[0] != "NULL")
                ++applied;
            else if (!call.arguments.empty() && call.name.rfind("_render", 0) == 0
                && m_meshNames.count(call.arguments[0]) != 0 && applied >= 0)
                states.push_back(core->appliedRenderStates()[static_cast<std::size_t>(applied)]);
        }
        return states;
    }

    void frame() { engine.renderScene(scene); }

    std::optional<klRecordingCore> core;
    klScene* scene = nullptr;
    klCamera* camera = nullptr;
    klRenderingEngineStandard engine;

private:
    std::map<std::string, std::string> m_materialNames;
    std::map<std::string, std::string> m_meshNames;
    std::map<std::string, std::string> m_faceNames;
};
