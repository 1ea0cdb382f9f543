/*
 * Holds two vertices and passes them to the rendering core as one line inside a draw scope. The
 * position setters leave the colours alone and `setLineColor` leaves the positions alone, while
 * the vertex setters replace both at once.
 */
#include <kelvane/objects/primitives/kl_line.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/scene/kl_draw_scope.h>

klLine::klLine()
{
    klLine::create();
}

klLine::~klLine()
{
    klLine::destroy();
}

void klLine::create()
{
    setStartPosition(-20.0f, -20.0f, 20.0f);
    setEndPosition(20.0f, 20.0f, -20.0f);
    setLineColor(1.0f, 1.0f, 1.0f);
    setFrustumCullingTestState(0);
    _setObjectType(KL_OBJECT_LINE, "KL_OBJECT_LINE");
    nameAfterId("klLine_%d");
}

void klLine::render()
{
    const klDrawScope draw(*this);
    if (draw)
        draw.core()._renderLine(&m_start, &m_end);
}

void klLine::setStartPosition(float x, float y, float z)
{
    m_start.position = klVector4(x, y, z, 1.0f);
}

void klLine::setEndPosition(float x, float y, float z)
{
    m_end.position = klVector4(x, y, z, 1.0f);
}

void klLine::setStartPosition(const klVector4* position)
{
    m_start.position = *position;
}

void klLine::setEndPosition(const klVector4* position)
{
    m_end.position = *position;
}

void klLine::setStartVertex(const klVertex* vertex)
{
    // The vertex brings its own colour, which replaces one set earlier by `setLineColor`; call
    // that afterwards to keep a single colour on both ends.
    m_start = *vertex;
}

void klLine::setEndVertex(const klVertex* vertex)
{
    m_end = *vertex;
}

void klLine::setLineColor(float r, float g, float b)
{
    m_start.color.set(r, g, b, 1.0f);
    m_end.color.set(r, g, b, 1.0f);
}
