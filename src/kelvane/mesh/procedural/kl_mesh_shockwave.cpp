/*
 * Builds a flat ring of separate triangles and plays a one-shot effect on it, fading the vertex
 * colours while the transform node's scale grows. Each update builds the ring if that is due,
 * advances the effect by one step and then runs the base update. Opacity and scale persist between
 * updates and return to their start only through setInitialValues().
 */
#include <kelvane/mesh/procedural/kl_mesh_shockwave.h>

#include <kelvane/kernel/kl_object_type.h>
#include <kelvane/math/kl_tripod.h>
#include <kelvane/math/kl_vertex.h>

#include <cmath>

namespace {

constexpr float RADIANS_PER_DEGREE = 0.017453292f;
constexpr float DEFAULT_STEP = 0.01f;

} // namespace

klMeshShockwave::klMeshShockwave()
{
    klMeshShockwave::create();
}

klMeshShockwave::~klMeshShockwave() = default;

void klMeshShockwave::create()
{
    m_running = 0;
    setRadius(50.0f);
    setThickness(10.0f);
    setNumberOfSides(10);
    m_rebuild = 1;
    setInitialValues(DEFAULT_STEP, DEFAULT_STEP);
    _setObjectType(KL_OBJECT_MESH_SHOCKWAVE, "KL_OBJECT_MESH_SHOCKWAVE");
}

// Leaves m_running alone, so a call during a run restarts the fade and lets it continue.
void klMeshShockwave::setInitialValues(float alphaStep, float scaleStep)
{
    m_alphaStep = alphaStep;
    m_scaleStep = scaleStep;
    m_alpha = 1.0f;
    m_scale = klVector4(1.0f, 1.0f, 1.0f, 1.0f);
    setRenderState(1);
    getTripod()->init();
}

void klMeshShockwave::update()
{
    // Must precede animate(): a fresh build writes opacity 1 into every vertex, and the current
    // opacity then replaces it within the same update.
    _buildShockwave();
    animate();
    klProceduralMesh::update();
}

void klMeshShockwave::animate()
{
    if (m_running != 1)
        return;
    // Negated so that a NaN opacity ends the run too. A spent opacity stays spent: doShockwave()
    // without setInitialValues() just ends here again.
    if (!(m_alpha > 0.0f)) {
        setRenderState(0);
        m_running = 0;
        return;
    }
    // Applied before stepping: with the default steps the first running update shows opacity 1 and
    // scale 1, the second 0.99 and 1.01.
    _setVerticesAlpha(m_alpha);
    m_alpha -= m_alphaStep;
    getTripod()->setRelativeScale(&m_scale);
    m_scale.x += m_scaleStep;
    m_scale.y += m_scaleStep;
    m_scale.z += m_scaleStep;
}

void klMeshShockwave::fillGeometry()
{
    const std::int64_t n = m_sides;
    // 10 sides need 60 vertices and 20 faces, each side spanning 36 degrees.
    klVertex* vertices = startGeometry(6 * n, 2 * n);
    if (vertices == nullptr)
        return;
    const float outer = m_radius;
    const float inner = m_radius - m_thickness;
    const float step = 360.0f / static_cast<float>(m_sides);
    const auto place = [](klVertex& vertex, float radius, float radians, float u, float v) {
        vertex.position = klVector4(radius * std::cos(radians), 0.0f, radius * std::sin(radians), 1.0f);
        vertex.color = klRGBAFloatColor {1.0f, 1.0f, 1.0f, 1.0f};
        vertex.texCoord[0][0] = u;
        vertex.texCoord[0][1] = v;
    };
    for (std::int64_t k = 0; k < n; ++k) {
        const float a = static_cast<float>(k) * step * RADIANS_PER_DEGREE;
        const float b = (static_cast<float>(k) * step + step) * RADIANS_PER_DEGREE;
        klVertex* side = vertices + 6 * k;
        place(side[0], inner, a, 0.0f, 1.0f);
        place(side[1], outer, a, 0.0f, 0.0f);
        place(side[2], inner, b, 1.0f, 1.0f);
        place(side[3], outer, a, 0.0f, 0.0f);
        place(side[4], outer, b, 1.0f, 0.0f);
        place(side[5], inner, b, 1.0f, 1.0f);
    }
    // Each triple runs clockwise seen from above; its first, last and middle corners make the
    // face look up, like the floor it spreads over, so the ring survives back-face culling.
    for (std::int64_t m = 0; m < 2 * n; ++m)
        setFace(static_cast<int>(m), 3 * m, 3 * m + 2, 3 * m + 1);
}
