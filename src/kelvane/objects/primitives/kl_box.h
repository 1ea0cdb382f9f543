#pragma once

#include <kelvane/engine/scene/kl_object_steps.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vertex.h>

class klDrawScope;
class klRenderingCore;

/// A coloured, textured box of eight vertices about the origin of the object's space, drawn as
/// twelve triangles. For a size (w, h, d) the corners are 0 (-w/2, -h/2, d/2), 1 (w/2, -h/2, d/2),
/// 2 (w/2, h/2, d/2), 3 (-w/2, h/2, d/2), 4 to 7 the same at -d/2. Its bounding volume is the
/// box of its size about the origin; moving single vertices does not change it.
class KL_API klBox : public klObjectSteps<klObject> {
public:
    static constexpr int VERTICES = 8;

    klBox();
    ~klBox() override;

    /// Type "KL_OBJECT_BOX", name "klBox_<id>"; size 10 x 10 x 10, vertex colours 0 red, 1 green,
    /// 2 blue, 3 and 4 white, 5 blue, 6 green, 7 red.
    void create() override;
    void destroy() override { }
    void clear() override { clearAllChildren(); }
    /// `computeBoundingVolume()` and `_updateBoundingVolume()`.
    void update() override;
    /// Names the first material's textures in the texture-context words of all eight vertices,
    /// up to and with the first unit without texture; then each face as two triangles, its
    /// corners given texture coordinates (0, 0), (1, 0), (1, 1), (0, 1) on every unit and
    /// normals along their corner directions.
    void render() override;
    /// A new box (registered with the allocation tracker) with this one's transform, shader
    /// materials, size and colour; per-vertex changes are not copied.
    void* clone() override;
    /// Only while the recompute flag is set: centre (0, 0, 0), size = the object size.
    void computeBoundingVolume() override;

    /// The object size and the eight corners; sets the recompute flag.
    void setBoxSize(float w, float h, float d);
    /// The object colour and the colour of all eight vertices.
    void setBoxColor(float r, float g, float b, float a);
    /// These three are ignored unless 0 <= i < 8. The first two set the recompute flag.
    void setVertex(int i, const klVertex* vertex);
    void setVertexPosition(int i, const klVector4* position);
    /// Colour (r, g, b, 1).
    void setVertexColor(int i, float r, float g, float b);
    /// Vertex `i` (0 to 7), NULL outside.
    const klVertex* getVertex(int i) const;
    /// Saves the eight vertices unless already saved; `popVertices` puts saved ones back.
    void pushVertices();
    void popVertices();

private:
    static bool inRange(int i) { return i >= 0 && i < VERTICES; }
    void nameTextures(const klDrawScope& draw);
    void renderFace(klRenderingCore& core, const int (&corners)[4]);

    klVertex m_vertices[VERTICES];
    klVertex m_savedVertices[VERTICES];
    int m_pushed = 0;
};
