// A model file (klmdl, or any format the model loader plug-in reads) standing on the checkered
// floor, scaled to fill the view, under a warm and a cool light going round it.

#include "demo_scenes.h"

#include <kelvane/kelvane.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// The model is scaled so that its largest side is this long.
constexpr float kModelSize = 200.0f;
constexpr float kSinHalfFieldOfView = 0.3826834f; // sin(22.5 degrees)

// The box of every face corner of the model's meshes, in the model's space.
struct Extent {
    klVector4 min {FLT_MAX, FLT_MAX, FLT_MAX, 1.0f};
    klVector4 max {-FLT_MAX, -FLT_MAX, -FLT_MAX, 1.0f};

    void add(const klVector4& p)
    {
        min.set(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z), 1.0f);
        max.set(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z), 1.0f);
    }
    bool empty() const { return min.x > max.x; }
};

void addMesh(klModel* model, klObject* object, Extent& extent)
{
    if (object->_isTypeOf(KL_OBJECT_MESH) != 1)
        return;
    auto* mesh = static_cast<klMesh*>(object);
    // The mesh's place in the model: the relative transforms of every node between them.
    klMatrix4 place;
    for (klObject* node = mesh; node != nullptr && node != model; node = node->getParent())
        place = *node->getTripod()->getRelativeTransform() * place;
    const klMeshData* data = mesh->m_pMeshData;
    for (int f = 0; data != nullptr && f < data->m_numFaces; ++f)
        for (const std::uint32_t index : data->m_pFaces[f].index)
            if (index < static_cast<std::uint32_t>(data->m_numVertices))
                extent.add(place * data->m_pVertices[index].position);
}

class ModelScene final : public DemoScene {
public:
    explicit ModelScene(klModel* model)
        : m_model(model)
    {
        struct Walk {
            klModel* model;
            Extent extent;
        } walk {model, {}};
        model->walkThroughChildrenTree(
            [](klObject* object, void* user) {
                auto* w = static_cast<Walk*>(user);
                addMesh(w->model, object, w->extent);
            },
            &walk);
        const Extent& e = walk.extent;
        const float size = std::max({e.max.x - e.min.x, e.max.y - e.min.y, e.max.z - e.min.z});
        m_scale = size > 0.0f ? kModelSize / size : 1.0f;
        m_height = (e.max.y - e.min.y) * m_scale;
        // Far enough for the sphere round the whole model to fit the camera's 45 degrees.
        const klVector4 diagonal(e.max.x - e.min.x, e.max.y - e.min.y, e.max.z - e.min.z, 1.0f);
        m_distance = 0.5f * diagonal.magnitude() * m_scale / kSinHalfFieldOfView;
        // Centred over the origin, standing on the floor.
        klTripod* tripod = model->getTripod();
        tripod->setRelativeScale(m_scale, m_scale, m_scale);
        tripod->setRelativePosition(
            -0.5f * (e.min.x + e.max.x) * m_scale, -e.min.y * m_scale, -0.5f * (e.min.z + e.max.z) * m_scale);
        // The meshes take the model's switches: lit, textured, and normals kept unit length
        // under the scale.
        klShader* shader = model->getShader();
        shader->setLightingState(1);
        shader->setTexturingState(1);
        shader->setNormalizeState(1);
    }

    DemoView view() const override
    {
        return {klVector4(0.0f, 0.5f * m_height, 0.0f, 1.0f), m_distance, 20.0f, 35.0f, {0.17f, 0.18f, 0.26f},
            600.0f, 1500.0f};
    }

    void build(klScene* scene) override
    {
        KelvaneEngine* engine = KelvaneEngine::getInstance();
        engine->setGlobalAmbientLight(scene, 0.35f, 0.35f, 0.38f);
        addCheckerFloor(scene, 4000.0f, 50.0f);
        engine->addObject(m_model, nullptr, scene);
        m_warm.create(scene, "warm light", {1.0f, 0.8f, 0.6f});
        m_cool.create(scene, "cool light", {0.55f, 0.7f, 1.0f});
    }

    void animate(float seconds) override
    {
        const float turn = seconds * 0.4f;
        const float reach = 0.9f * kModelSize;
        m_warm.place(reach * std::cos(turn), m_height + 60.0f, reach * std::sin(turn));
        m_cool.place(-reach * std::cos(turn * 1.3f), m_height + 40.0f, -reach * std::sin(turn * 1.3f));
    }

private:
    klModel* m_model;
    float m_scale = 1.0f;
    float m_height = 0.0f;
    float m_distance = 0.0f;
    DemoLamp m_warm;
    DemoLamp m_cool;
};

} // namespace

std::unique_ptr<DemoScene> makeModelScene(const char* fileName)
{
    // klmdl files are read by the kernel, every other format by the model loader plug-in.
    klModel* model = KelvaneEngine::getInstance()->createModel(nullptr, fileName,
        KL_MESH_LOAD_TEXTURES | KL_MESH_LOAD_TEXTURES_RGB_BYTE | KL_MESH_LOAD_TEXTURES_MIPMAPPED, 0);
    if (model == nullptr || model->getNumberOfFaces() == 0) {
        if (model != nullptr)
            KelvaneEngine::getInstance()->destroyModel(nullptr, model);
        return nullptr;
    }
    return std::make_unique<ModelScene>(model);
}
