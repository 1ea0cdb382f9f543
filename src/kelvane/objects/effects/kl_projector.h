#pragma once

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/scene/kl_object_watch.h>
#include <kelvane/kernel/kl_bitset32.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_vector4.h>

class klGizmo;
class klObject;
class klTexture;

/// Size of a projector's name, terminator included.
inline constexpr int KL_PROJECTOR_NAME_SIZE = 128;
/// Bit of the projector's flags that marks it active.
inline constexpr int KL_PROJECTOR_FLAG_ACTIVE = 0;

/// A slide projector: it throws a texture onto the scene from its own position and orientation.
/// Its transform is a gizmo that it owns; the texture matrix it builds (a bias-and-perspective
/// matrix times its view) reaches the texture as four coordinate-generation planes in world
/// space, and its render state is the one with which the projector pass redraws the scene.
///
/// Not a scene object. The projected texture belongs to the texture manager or to the caller.
/// The parent object is only watched: a projector and its parent may be deleted in either
/// order. When the parent deletes its children, the gizmo goes with it and the projector makes a
/// new one, without parent, at the last position given, on its next use. Host thread only.
class KL_API klProjector {
public:
    /// `init()`. Needs a started entity factory, which makes the gizmo.
    klProjector();
    /// Takes the gizmo off the parent's children and deletes it.
    virtual ~klProjector();
    klProjector(const klProjector&) = delete;
    klProjector& operator=(const klProjector&) = delete;

    /// Defaults: a gizmo (made once) with a reset transform in ordering translation x rotation,
    /// active, a new name "klProjector_<id>", no texture on unit 0, a 60-degree projection from
    /// 1 to 10 units, and the render state of the projector pass: colour writing, texturing with
    /// coordinate generation on unit 0, depth test less-or-equal, blending (1, 0) on; lighting,
    /// cube mapping, alpha and stencil tests off.
    void init();

    /// The texture manager's texture of that file (RGB bytes, no hardware compression, the
    /// heap policy), of that id, or the caller's own; NULL for none. `unit` is stored.
    void setProjectedTexture(const char* fileName, int unit);
    void setProjectedTexture(klTexture* texture, int unit);
    void setProjectedTexture(int textureId, int unit);
    klTexture* getProjectedTexture() const { return m_pProjectedTexture; }
    int getTextureUnit() const { return m_textureUnit; }
    /// Stored and given to the render state (KL_RENDER_STATE_BLENDING_FACTOR values).
    void setProjectedTextureBlendingFactors(int source, int destination);

    /// The bias projection becomes T(0.5) x S(0.5) x a right-handed perspective of `fovY`
    /// degrees, aspect 1, from 0.1 to 1.0.
    void setProjectorAngle(float fovY);
    const klMatrix4* getBiasProjectionMatrix() const { return &m_biasProjection; }
    /// The gizmo's position relative to its parent.
    void setProjectorPosition(float x, float y, float z);
    void setProjectorPosition(const klVector4* position);
    const klVector4* getProjectorPosition() const { return &m_position; }
    /// Turns the gizmo by pitch, yaw and roll degrees in parent space, on top of its current
    /// orientation.
    void setProjectorOrientation(float pitch, float yaw, float roll);
    /// The gizmo's relative orientation: `angle` degrees about (x, y, z).
    void setProjectorOrientation(float angle, float x, float y, float z);
    const klVector4* getProjectorOrientation() const { return &m_orientation; }
    /// The gizmo becomes a child of `object`, leaving the previous parent; NULL leaves it
    /// without one. The projector then follows the object.
    void setParentObject(klObject* object);
    /// NULL when none, or once the parent has been deleted.
    klObject* getParentObject() const;
    /// The projector's transform node; NULL only when memory ran out.
    klGizmo* getGizmo();

    /// Sets the projected texture up for the pass: clamped addressing, world-space coordinate
    /// generation from the projector's texture matrix, an identity texture matrix, and the
    /// render state applied with the texture on unit 0. Nothing without a texture.
    void projectTexture();
    /// Bias projection x the projector's view, as the last `projectTexture` built it.
    const klMatrix4* getTextureProjectionMatrix() const { return &m_textureProjection; }

    klRenderState* getRenderState() { return &m_renderState; }
    const char* getName() const { return m_name; }
    /// Bit 0 of `state` becomes the active flag.
    void setActiveState(int state);
    int getActiveState() const;
    /// 1 when `object` lies on the side of the projector's absolute X axis, -1 on the other
    /// side, 0 on its plane (or at its position).
    int findObjectLocation(klObject* object);

private:
    bool watches(const klObject* object) const;
    void makeGizmo();
    void leaveParent();

    klBitset32 m_flags;
    klMatrix4 m_unused;
    klMatrix4 m_biasProjection;
    klObject* m_pParentObject = nullptr;
    klGizmo* m_pGizmo = nullptr;
    klTexture* m_pProjectedTexture = nullptr;
    int m_textureUnit = 0;
    char m_name[KL_PROJECTOR_NAME_SIZE] = {};
    klRenderState m_renderState;
    klVector4 m_position;
    klVector4 m_orientation;
    int m_blendingSource = KL_BLEND_ONE;
    int m_blendingDestination = KL_BLEND_ZERO;
    klMatrix4 m_textureProjection;
    // Holds the gizmo and the parent object, so that deleting either is seen here.
    klTrackedPtr<klObjectWatch> m_watch;
};
