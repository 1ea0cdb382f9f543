/*
 * Keeps the table of selectable scenes and the building blocks they share for filling a kernel
 * scene. Objects go through addEntity, which creates and registers them, then through dressObject,
 * which gives them a material of their own; the lamp's bulb and the checkered floor are built on
 * both. The object pointers handed back or stored here are not owned, since the scene deletes its
 * objects. A lamp has to be created before it is placed.
 */
#include "demo_scenes.h"

#include <kelvane/kelvane.h>

// Built on the first call and kept until the program ends, so the host can hold pointers to its
// entries. An entry holds a maker function rather than a scene, so listing the scenes builds none
// of them. Order matters: the host takes the first entry when neither a scene nor a file is named.
const std::vector<DemoSceneEntry>& demoScenes()
{
    static const std::vector<DemoSceneEntry> scenes = {
        {"showcase",
            "a torus in a gold ring, circling spheres and a box on a checkered floor, two coloured lights",
            makeShowcaseScene},
        {"materials", "spheres of metal and plastic presets under two moving lights", makeMaterialsScene},
        {"generated",
            "hills from a height image, a rippling Bezier patch, a Delaunay mesh, a ring of batched quads, a "
            "shockwave",
            makeGeneratedScene},
        {"bump", "a bump-mapped tiled slab and ball lit per pixel by two circling lights", makeBumpScene},
        {"shadows", "a torus, a sphere and a ring casting stencil shadows from two moving lights",
            makeShadowsScene},
        {"environments",
            "a skybox, a room cut open by its inward walls, a planar shadow, a mirror ball's cube map and "
            "two stencil portholes",
            makeEnvironmentsScene},
        {"mirrors",
            "a stencil mirror and a reflection-texture mirror round a torus, and a slide projected on the "
            "floor",
            makeMirrorsScene},
    };
    return scenes;
}

void DemoScene::renderFrame(klScene* scene)
{
    KelvaneEngine::getInstance()->renderFrame(scene);
}

klObject* addEntity(klScene* scene, const char* key)
{
    // The cast is unchecked, as is the one in addObject: the key must name a type that really is a
    // klObject, and also the T asked for there.
    auto* object = static_cast<klObject*>(klEntityFactory::getInstance()->createEntity(key));
    KelvaneEngine::getInstance()->addObject(object, nullptr, scene);
    return object;
}

klMaterial* dressObject(klObject* object, const char* name, klTexture* texture)
{
    klShader* shader = object->getShader();
    // Every new object shares the kernel's default material; this one gets its own.
    shader->delKLDefaultMaterial();
    const int materialId = shader->createNewMaterial(name);
    klMaterial* material = shader->getMaterial(materialId);
    material->setAmbient(0.9f, 0.9f, 0.9f, 1.0f);
    material->setDiffuse(0.9f, 0.9f, 0.9f, 1.0f);
    material->setSpecular(0.5f, 0.5f, 0.5f, 1.0f);
    material->setShininess(40.0f);
    shader->setLightingState(1);
    if (texture != nullptr) {
        shader->setTextureId(materialId, texture->getTextureID(), 0);
        shader->setTexturingState(1);
    }
    return material;
}

void DemoLamp::create(klScene* scene, const char* name, DemoColor color)
{
    // A new light is a point light, registered in the scene.
    m_light = KelvaneEngine::getInstance()->createLight(scene, name);
    m_light->setDiffuse(color.r, color.g, color.b, 1.0f);
    m_light->setSpecular(color.r, color.g, color.b, 1.0f);
    m_light->setAmbient(0.0f, 0.0f, 0.0f, 1.0f);
    // At 250 units the quadratic term is 0.000008 * 250 * 250 = 0.5; at 500 units it is 2.
    m_light->setAttenuationFactor(KL_LIGHT_ATTENUATION_QUADRATIC, 0.000008f);
    // The light would draw a wire sphere of its own; the bulb takes its place.
    m_light->setRenderState(0);

    auto* bulb = addObject<klMeshSphere>(scene, "KL_OBJECT_MESH_SPHERE");
    bulb->setRadius(4.0f);
    bulb->setStacks(8);
    bulb->setSlices(12);
    // Only the emitted colour: the bulb looks the same whatever light falls on it.
    klMaterial* glow = dressObject(bulb, name, nullptr);
    // Overrides the greys dressObject has just set, which would add reflected light to the glow.
    glow->setAmbient(0.0f, 0.0f, 0.0f, 1.0f);
    glow->setDiffuse(0.0f, 0.0f, 0.0f, 1.0f);
    glow->setSpecular(0.0f, 0.0f, 0.0f, 1.0f);
    glow->setEmissive(color.r, color.g, color.b, 1.0f);
    m_bulb = bulb;
}

// Light and bulb are separate things in the scene, so both are moved here to stay together;
// neither pointer is set before create.
void DemoLamp::place(float x, float y, float z)
{
    m_light->getTripod()->setRelativePosition(x, y, z);
    m_bulb->getTripod()->setRelativePosition(x, y, z);
}

klObject* addCheckerFloor(klScene* scene, float size, float tile)
{
    auto* floor = addObject<klMeshPlane>(scene, "KL_OBJECT_MESH_PLANE");
    floor->setWidth(size);
    floor->setHeight(size);
    floor->setWidthSegments(96);
    floor->setHeightSegments(96);

    // The plane spans the texture once; the texture's own matrix repeats it across the floor.
    constexpr int kTilesPerTexture = 4;
    klTexture* checker
        = makeCheckerTexture(256, kTilesPerTexture, {0.92f, 0.9f, 0.86f}, {0.3f, 0.32f, 0.38f});
    // A floor of 1600 units with tiles of 40 gives 1600 / (40 * 4) = 10 repeats, thus 40 squares
    // along each side.
    const float repeats = size / (tile * kTilesPerTexture);
    klMatrix4 tiling;
    tiling.createScaleMatrix(repeats, repeats, 1.0f);
    checker->setTransformationMatrix(&tiling);
    checker->setUseTransformationMatrixState(1);

    klMaterial* material = dressObject(floor, "demo floor", checker);
    material->setSpecular(0.25f, 0.25f, 0.25f, 1.0f);
    material->setShininess(16.0f);
    return floor;
}
