#pragma once

#include <kelvane/engine/scene/kl_object_steps.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/kl_api.h>

class klCamera;
class klObjectWatch;
class klSkybox;
class klTexture;

/// Keeps a cube-map texture up to date with the surroundings of one object (type
/// "KL_OBJECT_DYN_CUBE_ENV_MAP"): each draw renders six 90-degree views from the object's
/// position, one along each axis direction (face order of `klCubeMapFaces`), and copies each into
/// its face. Each face starts cleared to black, the skybox (when one was added) is drawn into every
/// face centred on the object, then each environment object the face's view can see, meshes,
/// models and rooms with their meshes. The standard engine draws mappers before the frame, whose
/// clears then wipe what the captures left in the frame buffer; a host that draws one itself
/// must do so before its frame. Nothing is owned: an object deleted while named here drops out.
/// The capture cameras belong to the camera manager, shared by all mappers.
class KL_API klDynamicCubeEnvMapper : public klObjectSteps<klObject> {
public:
    klDynamicCubeEnvMapper();
    ~klDynamicCubeEnvMapper() override;

    void create() override;
    /// Forgets the object, texture, camera, skybox and environment objects.
    void clear() override;
    void destroy() override { }
    void update() override { }
    /// The six captures; nothing without a cube-map object and texture, or without a rendering
    /// core. The core's projection, view and viewport are as before afterwards, and the skybox
    /// follows its previous camera again.
    void render() override;
    void* clone() override { return nullptr; }

    /// The object at whose position the views are taken.
    void setCubeMapObject(klObject* object);
    klObject* getCubeMapObject() const;
    /// The cube-map texture (Part of the texture manager); the caller keeps it alive while set.
    void setCubeMapTexture(klTexture* texture) { m_pTexture = texture; }
    klTexture* getCubeMapTexture() const { return m_pTexture; }
    /// Stored for the host; not used when drawing.
    void setCamera(klCamera* camera) { m_pCamera = camera; }
    klCamera* getCamera() const { return m_pCamera; }
    /// Appends to the environment objects (NULL ignored).
    void addCubeEnvironmentObjectsList(klObject* object);
    /// The skybox drawn into every face (a later one replaces it); it is also listed.
    void addSkyboxToCubeEnvironmentObjectsList(klSkybox* skybox);
    klSkybox* getSkybox() const;

private:
    void captureFace(int face, const klVector4& eye, klCamera& capture, klSkybox* skybox);

    klTrackedPtr<klObjectWatch> m_object;
    klTexture* m_pTexture = nullptr;
    klCamera* m_pCamera = nullptr;
    klTrackedPtr<klObjectWatch> m_skybox;
    klTrackedPtr<klObjectWatch> m_environment;
};
