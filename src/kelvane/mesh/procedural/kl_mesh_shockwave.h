#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vector4.h>
#include <kelvane/mesh/procedural/kl_procedural_mesh.h>

/// A flat ring in the mesh's own x-z plane that, once started, fades out and grows on every
/// update (type "KL_OBJECT_MESH_SHOCKWAVE", id 19, the mesh's default name).
///
/// The ring has `sides` segments between the inner radius (radius - thickness) and the outer
/// radius, each two faces of their own three vertices: 6 x sides vertices, white, texture
/// coordinates on unit 0 (u around the segment, v 1 inside and 0 outside). See
/// `klProceduralMesh` for when it is built; its bounding volume follows each build, and the
/// growth goes through the transform node's scale.
///
/// A new shockwave is visible at opacity 1 and scale 1. `doShockwave()` starts it: each update
/// then gives the vertices the current opacity and the node the current scale, and steps both
/// on, until the opacity reaches 0, when the ring hides itself and stops. `setInitialValues`
/// makes it ready again.
class KL_API klMeshShockwave : public klProceduralMesh {
public:
    klMeshShockwave();
    ~klMeshShockwave() override;

    /// Type, radius 50, thickness 10, 10 sides, steps 0.01 (see `setInitialValues`), rebuild
    /// flag set, not running.
    void create() override;
    /// Builds while the rebuild flag is set, runs one step of the animation, then the mesh's
    /// own update.
    void update() override;

    /// The outer radius.
    void setRadius(float radius) override { setParameter(m_radius, radius); }
    float getRadius() const override { return m_radius; }
    /// The inner radius is radius - thickness.
    void setThickness(float thickness) { setParameter(m_thickness, thickness); }
    float getThickness() const { return m_thickness; }
    /// At least 4.
    void setNumberOfSides(int sides) { setParameter(m_sides, sides < MIN_SIDES ? MIN_SIDES : sides); }
    int getNumberOfSides() const { return m_sides; }

    /// The opacity lost and the scale gained per running update; opacity 1, scale (1, 1, 1),
    /// visible, and the transform node reset.
    void setInitialValues(float alphaStep, float scaleStep);
    /// Starts the animation.
    void doShockwave() { m_running = 1; }
    /// 1 while the animation runs.
    int getRunningState() const { return m_running; }
    float getAlpha() const { return m_alpha; }
    float getAlphaStep() const { return m_alphaStep; }
    float getScaleStep() const { return m_scaleStep; }
    const klVector4& getScale() const { return m_scale; }

    /// Builds the ring while the rebuild flag is set (see `klProceduralMesh`).
    void _buildShockwave() { build(); }
    /// The opacity of every vertex colour (the materials keep theirs).
    void _setVerticesAlpha(float alpha) { setVerticesOpacity(alpha, 0); }

    static constexpr int MIN_SIDES = 4;

protected:
    void fillGeometry() override;

private:
    void animate();

    int m_running = 0;
    float m_radius = 50.0f;
    float m_thickness = 10.0f;
    int m_sides = 10;
    float m_alphaStep = 0.01f;
    float m_alpha = 1.0f;
    klVector4 m_scale;
    float m_scaleStep = 0.01f;
};
