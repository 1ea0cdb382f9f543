/*
 * Draws up to two circles as chains of straight lines in the XZ plane. `render` opens the draw
 * scope and calls `_renderDisc` once per radius; the scope must outlive both calls, as
 * `_renderDisc` opens none of its own.
 */
#include <kelvane/objects/primitives/kl_disc.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/scene/kl_draw_scope.h>
#include <kelvane/math/kl_vector4.h>
#include <kelvane/math/kl_vertex.h>

#include <cmath>

klDisc::klDisc()
{
    klDisc::create();
}

klDisc::~klDisc()
{
    klDisc::destroy();
}

void klDisc::create()
{
    m_outerRadius = 20.0f;
    m_segments = 20;
    m_innerRadius = 0.0f;
    setColor(0.0f, 1.0f, 0.0f, 1.0f);
    _setObjectType(KL_OBJECT_DISC, "KL_OBJECT_DISC");
    nameAfterId("klDisc_%d");
}

void klDisc::setDiscParams(float outerRadius, int segments, float innerRadius)
{
    m_outerRadius = outerRadius;
    m_segments = segments;
    m_innerRadius = innerRadius;
}

void klDisc::render()
{
    const klDrawScope draw(*this);
    if (!draw)
        return;
    _renderDisc(m_outerRadius);
    _renderDisc(m_innerRadius);
}

void klDisc::_renderDisc(float radius)
{
    // Without segments the angle step would divide by zero.
    if (radius <= 0.0f || m_segments <= 0)
        return;
    klRenderingCore& core = *klRenderingCore::getInstance();
    klVertex from;
    klVertex to;
    from.color.set(m_color.r, m_color.g, m_color.b, 1.0f);
    to.color = from.color;
    // 20 segments give a step of 18 degrees, about 0.314 radians.
    const float step = (360.0f / static_cast<float>(m_segments)) * KL_DEG_TO_RAD;
    const auto point = [&](int k) {
        const float angle = static_cast<float>(k) * step;
        return klVector4(radius * std::cos(angle), 0.0f, radius * std::sin(angle), 1.0f);
    };
    // Draws every segment but the last: with 20, k ends at 18, the line from point 18 to 19.
    for (int k = 0; k + 1 < m_segments; ++k) {
        from.position = point(k);
        to.position = point(k + 1);
        core._renderLine(&from, &to);
    }
    // The closing segment ends at the exact start point instead of a computed full turn, so
    // rounding leaves no gap.
    from.position = point(m_segments >= 2 ? m_segments - 1 : 0);
    to.position = klVector4(radius, 0.0f, 0.0f, 1.0f);
    core._renderLine(&from, &to);
}
