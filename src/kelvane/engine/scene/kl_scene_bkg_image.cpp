/*
 * Keeps one background image per scene, a surface hung under the scene's root object and built on
 * the first request. Later requests reuse that surface, resizing it and swapping the texture on
 * unit 0 of its material. Showing and hiding only flip the surface's active state, so the surface
 * and its material stay in place. Destroying takes it out of the tree and deletes it, after which
 * a new request builds another.
 */
#include <kelvane/engine/scene/kl_scene.h>

#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/objects/primitives/kl_surface.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <cstdio>

namespace {

// The surface's initialization: no texture of its own, pixel format 2, unit 0, through the
// texture manager.
constexpr int BKG_PIXEL_FORMAT = 2;
constexpr int BKG_TEXTURE_UNIT = 0;

klSurface* makeBkgImage(klGizmo* root, int width, int height)
{
    auto* surface
        = static_cast<klSurface*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_SURFACE"));
    if (surface == nullptr)
        return nullptr;
    root->addChild(surface);
    surface->initialize(width, height, 0, BKG_PIXEL_FORMAT, BKG_TEXTURE_UNIT, 1);
    surface->getTripod()->setRelativePosition(0.0f, 0.0f, 0.0f);
    if (klShader* shader = surface->getShader()) {
        shader->delKLDefaultMaterial();
        // The id is part of the name so that surfaces with different ids get different materials;
        // id 42 gives klSceneBkgImageMaterial_42. The prefix takes 24 characters and an int at
        // most 11, so 64 bytes hold any id.
        char name[64];
        std::snprintf(name, sizeof name, "klSceneBkgImageMaterial_%d", surface->getObjectId());
        shader->createNewMaterial(name);
    }
    return surface;
}

// The unit's texture loses the reference the image held on it, and leaves the unit with it, so
// that no later call drops that reference again.
void releaseUnitTexture(klMaterial* material)
{
    if (klTexture* texture
        = klTextureManager::getInstance()->getTexture(material->getTextureId(BKG_TEXTURE_UNIT)))
        texture->_decReferenceCounter();
    material->setTextureId(-1, BKG_TEXTURE_UNIT);
    material->setTextureCtx(nullptr, BKG_TEXTURE_UNIT);
    material->setTextureMapFilename(nullptr, BKG_TEXTURE_UNIT);
}

void showTexture(klShader* shader, int textureId)
{
    klMaterial* material = shader->getMaterialByIndex(0);
    if (material == nullptr)
        return;
    // The unit is emptied before the new id is looked up. An id the texture manager does not know
    // therefore leaves no old picture behind: the unit stays empty and texturing is switched off.
    releaseUnitTexture(material);
    const bool known = klTextureManager::getInstance()->getTexture(textureId) != nullptr;
    if (known)
        shader->setTextureIdByMaterialIndex(0, textureId, BKG_TEXTURE_UNIT);
    shader->setTexturingState(known ? 1 : 0);
}

} // namespace

void klScene::createBkgImage(int width, int height, int textureId)
{
    if (m_pBkgImage == nullptr && m_pRootObject != nullptr)
        m_pBkgImage = makeBkgImage(m_pRootObject, width, height);
    if (m_pBkgImage == nullptr)
        return;
    // Needed for a reused surface: an image made at 640 by 480 and requested again at 1280 by 720
    // is resized here, not rebuilt.
    m_pBkgImage->setSize(width, height);
    if (klShader* shader = m_pBkgImage->getShader())
        showTexture(shader, textureId);
    m_pBkgImage->setBackgroundState(1);
}

void klScene::showBkgImage()
{
    if (m_pBkgImage != nullptr)
        m_pBkgImage->setActiveState(1);
}

void klScene::hideBkgImage()
{
    if (m_pBkgImage != nullptr)
        m_pBkgImage->setActiveState(0);
}

void klScene::destroyBkgImage()
{
    if (m_pBkgImage == nullptr)
        return;
    if (m_pRootObject != nullptr)
        m_pRootObject->removeChild(m_pBkgImage);
    klSurface* image = m_pBkgImage;
    // Cleared before the delete, so that code reached from the surface's teardown finds no image
    // instead of a half-destroyed one.
    m_pBkgImage = nullptr;
    KL_TRACKED_DELETE(image);
}
