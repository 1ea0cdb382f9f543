/*
 * Draws a vector as a single line whose two end vertices are built afresh on each render from the
 * offset, the vector and the length factor. Setter changes therefore show on the next draw, with
 * no cached geometry to refresh.
 */
#include <kelvane/objects/primitives/kl_vector_object.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/scene/kl_draw_scope.h>
#include <kelvane/math/kl_vertex.h>

klVectorObject::klVectorObject()
{
    klVectorObject::create();
}

klVectorObject::~klVectorObject()
{
    klVectorObject::destroy();
}

void klVectorObject::create()
{
    setVector(0.0f, 1.0f, 0.0f);
    setVectorOffset(0.0f, 0.0f, 0.0f);
    m_lengthFactor = 1.0f;
    _setObjectType(KL_OBJECT_VECTOR, "KL_OBJECT_VECTOR");
    nameAfterId("klVectorObject_%d");
}

void klVectorObject::render()
{
    const klDrawScope draw(*this);
    if (!draw)
        return;
    klVertex from;
    klVertex to;
    from.position = m_offset;
    from.color = m_color;
    // The factor scales the vector but not the offset: offset (1, 0, 0), vector (0, 1, 0) and
    // factor 3 end the line at (1, 3, 0).
    to.position = m_offset + m_vector * m_lengthFactor;
    to.color = m_color;
    draw.core()._renderLine(&from, &to);
}

void* klVectorObject::clone()
{
    // Plain new by design: a vector's clone is not listed in the leak report.
    auto* copy = new klVectorObject;
    // The constructor has already run create(), so the copy has its type and name; these
    // assignments replace only the defaults.
    copy->m_vector = m_vector;
    copy->m_offset = m_offset;
    copy->m_lengthFactor = m_lengthFactor;
    return copy;
}

void klVectorObject::setVector(float x, float y, float z)
{
    m_vector = klVector4(x, y, z, 1.0f);
}

void klVectorObject::setVector(const klVector4* vector)
{
    m_vector = *vector;
}

void klVectorObject::setVectorOffset(float x, float y, float z)
{
    m_offset = klVector4(x, y, z, 1.0f);
}

void klVectorObject::setVectorOffset(const klVector4* offset)
{
    m_offset = *offset;
}
