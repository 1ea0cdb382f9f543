#pragma once

#include <kelvane/engine/scene/kl_object_steps.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_color.h>
#include <kelvane/math/kl_vertex.h>

/// One point, drawn with the colour of its vertex, in the object's space.
class KL_API klVertexObject : public klObjectSteps<klObject> {
public:
    klVertexObject();
    ~klVertexObject() override;

    /// Type "KL_OBJECT_VERTEX", name "klVertexObject_<id>"; a default vertex: position
    /// (0, 0, 0, 1), colour (1, 1, 1, 1).
    void create() override;
    void destroy() override { }
    void clear() override { }
    void update() override { }
    void render() override;
    /// A new vertex object with a copy of this one's vertex only (not the transform, shader or
    /// colour). It is made with plain `new`, not registered with the allocation tracker: delete
    /// it through its virtual destructor.
    void* clone() override;

    /// The whole vertex copied.
    void setVertex(const klVertex* vertex);
    /// Position and colour copied; the rest of the vertex stays.
    void setVertex(const klVector4* position, const klRGBAFloatColor* color);
    /// Position (x, y, z, 1), colour (r, g, b, 1).
    void setVertex(float x, float y, float z, float r, float g, float b);
    /// The vertex itself, owned by the object.
    klVertex* getVertex() { return &m_vertex; }

private:
    klVertex m_vertex;
};
