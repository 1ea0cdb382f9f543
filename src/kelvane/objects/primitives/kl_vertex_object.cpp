/*
 * Keeps one vertex and passes it to the rendering core as a point when the draw scope allows it.
 * The setters differ in how much of the vertex they replace.
 */
#include <kelvane/objects/primitives/kl_vertex_object.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/scene/kl_draw_scope.h>

klVertexObject::klVertexObject()
{
    klVertexObject::create();
}

klVertexObject::~klVertexObject()
{
    klVertexObject::destroy();
}

void klVertexObject::create()
{
    m_vertex = klVertex();
    _setObjectType(KL_OBJECT_VERTEX, "KL_OBJECT_VERTEX");
    nameAfterId("klVertexObject_%d");
}

void klVertexObject::render()
{
    const klDrawScope draw(*this);
    if (draw)
        draw.core()._renderVertex(&m_vertex);
}

void* klVertexObject::clone()
{
    // Plain new by design: a vertex's clone is not listed in the leak report.
    auto* copy = new klVertexObject;
    // Only the default vertex is replaced; type and name come from the create() the copy's
    // constructor ran.
    copy->m_vertex = m_vertex;
    return copy;
}

void klVertexObject::setVertex(const klVertex* vertex)
{
    m_vertex = *vertex;
}

void klVertexObject::setVertex(const klVector4* position, const klRGBAFloatColor* color)
{
    // Assigned field by field so that the other vertex data, such as texture-context words,
    // survives.
    m_vertex.position = *position;
    m_vertex.color = *color;
}

void klVertexObject::setVertex(float x, float y, float z, float r, float g, float b)
{
    m_vertex.position = klVector4(x, y, z, 1.0f);
    m_vertex.color.set(r, g, b, 1.0f);
}
