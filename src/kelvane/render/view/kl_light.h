#pragma once

#include <kelvane/engine/scene/kl_object_steps.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/kl_api.h>
#include <kelvane/render/view/kl_light_data.h>

class klChunkManipulator;
class klSphere;
class klVectorObject;

/// Attenuation factors that `setAttenuationFactor`/`getAttenuationFactor` select.
inline constexpr int KL_LIGHT_ATTENUATION_CONSTANT = 0;
inline constexpr int KL_LIGHT_ATTENUATION_LINEAR = 1;
inline constexpr int KL_LIGHT_ATTENUATION_QUADRATIC = 2;

/// A scene object that carries one light source. Its parameters live in a `klLightData` record
/// that the current rendering core reads by pointer when the light is enabled, updated or
/// disabled; with no current core those calls do nothing. The record's position and direction
/// follow the transform node at every `update()`. Lights are made and owned by
/// `klLightManager`.
///
/// The light shows itself with a wire sphere, its gizmo: a `klSphere` the light makes, owns and
/// lists as its child, so that the object walks draw it too. The light keeps it by object id: a
/// gizmo that a children operation deleted or took away is no longer the light's, and the
/// light then shows none.
class KL_API klLight : public klObjectSteps<klObject> {
public:
    klLight();
    ~klLight() override;

    /// Type 4 "KL_OBJECT_LIGHT"; a new gizmo among the children (white); the record's defaults,
    /// the node's relative position at the record's position, range 10000 (which sizes the gizmo
    /// to radius 2 with 4 rings), no frustum-culling test, name "klLight_<object id>".
    void create() override;
    /// Takes the gizmo off the children and deletes it; safe to run twice.
    void destroy() override;
    void clear() override { }
    /// Record position = the node's absolute position, bounding volume around it with the
    /// object radius, record direction = the node's absolute z axis.
    void update() override;
    /// Type 1: the core's current view matrix made active, then the gizmo updated and drawn.
    /// Type 3: the view matrix made active, then the record's direction drawn as a vector five
    /// times its length from the world origin, inside the light's own shader state. Other types
    /// draw nothing.
    void render() override;
    /// Lights are not cloned: NULL.
    void* clone() override { return nullptr; }
    /// 1 enables the light in the core, any other value disables it; then the object's state.
    void setActiveState(int on) override;

    /// Run the object's chunk export and import (`exportChunk`/`importChunk`): the state every
    /// object shares. The light record is not part of the chunk.
    virtual void save(klChunkManipulator* chunk, const char* fileName);
    virtual void load(klChunkManipulator* chunk, const char* fileName);

    /// Hands the record to the core: enable, active view matrix, update.
    void hdw_update();

    /// The record, owned by the light; valid while the light lives.
    klLightData* getLightData() { return &m_data; }

    void setAmbient(float r, float g, float b, float a) { m_data.m_ambient.set(r, g, b, a); }
    void setAmbient(const klRGBAFloatColor* color) { m_data.m_ambient = *color; }
    void setDiffuse(float r, float g, float b, float a) { m_data.m_diffuse.set(r, g, b, a); }
    void setDiffuse(const klRGBAFloatColor* color) { m_data.m_diffuse = *color; }
    void setSpecular(float r, float g, float b, float a) { m_data.m_specular.set(r, g, b, a); }
    void setSpecular(const klRGBAFloatColor* color) { m_data.m_specular = *color; }
    /// Replaced by the next `update()`.
    void setDirection(const klVector4* direction) { m_data.m_direction = *direction; }
    void setType(int type) { m_data.m_type = type; }
    int getType() const { return m_data.m_type; }
    /// The record's range and the object radius; the gizmo becomes radius 2 with 4 rings.
    void setRange(float range);
    /// `which` is one of KL_LIGHT_ATTENUATION_*; other values change nothing.
    void setAttenuationFactor(int which, float value);
    /// Linear or quadratic for those selectors; the constant factor for any other value.
    float getAttenuationFactor(int which) const;
    /// Degrees.
    void setSpotInnerAngle(float degrees) { m_data.m_spotInnerAngle = degrees; }
    /// Degrees.
    void setSpotCutOff(float degrees) { m_data.m_spotCutOff = degrees; }
    /// Copies from `src` the core words, position, colours, type, direction, range, attenuation
    /// factors, both spot angles and the cut-off.
    void copy(const klLight* src);
    /// The gizmo's colour (r, g, b, 1).
    void setWireframeColor(float r, float g, float b);

private:
    klSphere* gizmo();
    void makeGizmo();
    void releaseGizmo();
    void renderDirection();

    // First field, so that the record sits right after the object part.
    klLightData m_data;
    int m_gizmoId = -1;
    // Draws the direction; made on first use, never among the children.
    klTrackedPtr<klVectorObject> m_pDirection;
};
