#include "demo_scenes.h"

#include <kelvane/kelvane.h>

const std::vector<DemoSceneEntry>& demoScenes()
{
    static const std::vector<DemoSceneEntry> scenes = {
        {"showcase", "a torus, orbiting spheres and a box over a checkered floor, two coloured lights",
            makeShowcaseScene},
        {"materials", "spheres of metal and plastic presets under two moving lights", makeMaterialsScene},
    };
    return scenes;
}

klObject* addEntity(klScene* scene, const char* key)
{
    auto* object = static_cast<klObject*>(klEntityFactory::getInstance()->createEntity(key));
    klSceneManager::getInstance()->addObject(object, nullptr, scene);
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

klLight* addPointLight(klScene* scene, const char* name, DemoColor color, const klVector4& position)
{
    // A new light is a point light.
    klLight* light = klLightManager::getInstance()->createLight(name);
    light->setDiffuse(color.r, color.g, color.b, 1.0f);
    light->setSpecular(color.r, color.g, color.b, 1.0f);
    light->setAmbient(0.0f, 0.0f, 0.0f, 1.0f);
    light->setWireframeColor(color.r, color.g, color.b);
    light->getTripod()->setRelativePosition(&position);
    scene->addLight(light->getObjectId());
    return light;
}

klObject* addCheckerFloor(klScene* scene, float size)
{
    auto* floor = addObject<klMeshPlane>(scene, "KL_OBJECT_MESH_PLANE");
    floor->setWidth(size);
    floor->setHeight(size);
    floor->setWidthSegments(40);
    floor->setHeightSegments(40);
    klTexture* checker = makeCheckerTexture(512, 12, {0.92f, 0.9f, 0.86f}, {0.32f, 0.34f, 0.4f});
    klMaterial* material = dressObject(floor, "demo floor", checker);
    material->setSpecular(0.25f, 0.25f, 0.25f, 1.0f);
    material->setShininess(16.0f);
    return floor;
}
