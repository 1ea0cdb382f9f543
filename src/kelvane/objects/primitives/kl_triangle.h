#pragma once

#include <kelvane/engine/scene/kl_object_steps.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vertex.h>

/// One triangle of three vertices in the object's space, textured with the textures of its
/// shader's first material.
class KL_API klTriangle : public klObjectSteps<klObject> {
public:
    /// The number of vertices.
    static constexpr int VERTICES = 3;

    klTriangle();
    ~klTriangle() override;

    /// Type "KL_OBJECT_TRIANGLE", name "klTriangle_<id>"; three default vertices.
    void create() override;
    void destroy() override { }
    void clear() override { clearAllChildren(); }
    void update() override { }
    /// Names the first material's textures of units 0 to 7 in vertex 0's texture-context words
    /// (0 for a unit without texture), then draws the triangle.
    void render() override;
    /// NULL: a triangle is not cloned.
    void* clone() override { return nullptr; }

    /// The whole vertex copied into vertex `i`; ignored unless 0 <= i < 3.
    void setVertex(int i, const klVertex* vertex);
    /// Vertex `i` (0 to 2), owned by the object; NULL outside.
    const klVertex* getVertex(int i) const;

private:
    klVertex m_vertices[VERTICES];
};
