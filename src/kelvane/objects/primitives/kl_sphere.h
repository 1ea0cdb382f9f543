#pragma once

#include <kelvane/engine/scene/kl_object_steps.h>
#include <kelvane/kl_api.h>

class klDisc;

/// A wire sphere (or two concentric ones) shown as `rings` great circles spread over 180
/// degrees, drawn in the object colour through a disc of its own whose transform hangs under
/// the sphere's (the disc is not among the children). Its bounding volume is a cube of the
/// outer radius about the origin.
class KL_API klSphere : public klObjectSteps<klObject> {
public:
    klSphere();
    ~klSphere() override;

    /// Type "KL_OBJECT_SPHERE", name "klSphere_<id>"; a new drawing disc; outer radius 20, 10
    /// rings, inner radius 0, colour (0, 1, 1, 1).
    void create() override;
    /// Deletes the drawing disc; safe to run twice.
    void destroy() override;
    void clear() override { }
    /// `computeBoundingVolume()` and `_updateBoundingVolume()`.
    void update() override;
    /// The inner sphere, then the outer one.
    void render() override;
    /// A new sphere (registered with the allocation tracker) with this one's transform, shader
    /// materials, radii, rings and colour.
    void* clone() override;
    /// Only while the recompute flag is set: centre (0, 0, 0), size (outer radius) x 3.
    void computeBoundingVolume() override;

    /// Stores them and sets the bounding-volume recompute flag.
    void setSphereParams(float outerRadius, int rings, float innerRadius);
    float getOuterRadius() const { return m_outerRadius; }
    float getInnerRadius() const { return m_innerRadius; }
    int getRings() const { return m_rings; }
    /// The drawing disc, owned by the sphere.
    klDisc* getDisc() const { return m_pDisc; }

private:
    void _renderSphere(float radius);

    float m_outerRadius = 20.0f;
    float m_innerRadius = 0.0f;
    int m_rings = 10;
    klDisc* m_pDisc = nullptr;
};
