/*
 * Draws one triangle from three stored vertices, which setVertex copies in whole and the core
 * receives as pointers into the object. The draw scope gates drawing: when it tests false, nothing
 * reaches the core.
 */
#include <kelvane/objects/primitives/kl_triangle.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/scene/kl_draw_scope.h>

klTriangle::klTriangle()
{
    klTriangle::create();
}

klTriangle::~klTriangle()
{
    klTriangle::destroy();
}

void klTriangle::create()
{
    for (klVertex& v : m_vertices)
        v = klVertex();
    _setObjectType(KL_OBJECT_TRIANGLE, "KL_OBJECT_TRIANGLE");
    nameAfterId("klTriangle_%d");
}

void klTriangle::render()
{
    const klDrawScope draw(*this);
    if (!draw)
        return;
    // Rewritten on every draw, so texture-context words that came in through setVertex for vertex
    // 0 do not last.
    for (int unit = 0; unit < KL_VERTEX_TEXTURE_UNITS; ++unit)
        m_vertices[0].textureContext[unit] = draw.textureWord(unit);
    draw.core()._renderTriangle(&m_vertices[0], &m_vertices[1], &m_vertices[2]);
}

void klTriangle::setVertex(int i, const klVertex* vertex)
{
    if (i < 0 || i >= VERTICES)
        return;
    m_vertices[i] = *vertex;
}

const klVertex* klTriangle::getVertex(int i) const
{
    return i >= 0 && i < VERTICES ? &m_vertices[i] : nullptr;
}
