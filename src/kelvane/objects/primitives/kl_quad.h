#pragma once

#include <kelvane/engine/scene/kl_object_steps.h>
#include <kelvane/kernel/kl_dword_bit_set.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_vertex.h>

/// A four-vertex rectangle in the XY plane of its own space, drawn as one quad and, with bit 0
/// of its bit set, facing the screen. After `setSize(w, h, z)` the corners are 0 (-w/2, -h/2, 0),
/// 1 (w/2, -h/2, 0), 2 (-w/2, h/2, 0), 3 (w/2, h/2, 0), normals +Z; a new quad has its corners at
/// the origin.
class KL_API klQuad : public klObjectSteps<klObject> {
public:
    static constexpr int CORNERS = 4;
    static constexpr int BILLBOARDING_BIT = 0;

    klQuad();
    ~klQuad() override;

    /// Type "KL_OBJECT_QUAD", name "klQuad_<id>"; billboarding on, frustum-culling test on,
    /// batch slot 0, default texture coordinates.
    void create() override;
    void destroy() override { }
    void clear() override { clearAllChildren(); }
    /// The bounding volume: centre the absolute position, radius the larger of size x and y.
    void update() override;
    void render() override;
    /// A new quad (registered) with the transform, shader, size, colour and bit set.
    void* clone() override;
    /// Object size (w, h, 0.1), the corners, and the bounding volume (w, h, 0.1) about the
    /// origin at once; `z` is not used.
    void setSize(float w, float h, float z) override;
    using klObjectSteps<klObject>::setSize;

    /// Whole copy into corner `i` (ignored unless 0 <= i < 4); the object size becomes
    /// (x1 - x0, y2 - y0).
    void setVertex(int i, const klVertex* v);
    const klVertex* getVertex(int i) const { return inRange(i) ? &m_corners[i] : nullptr; }
    void setVerticesColor(float r, float g, float b, float a);
    /// Only the lowest bit of `s` counts.
    void setDoBillboardingState(int s) { m_bits.setBit(BILLBOARDING_BIT, s); }
    int getDoBillboardingState() const { return m_bits.getBit(BILLBOARDING_BIT); }
    klDwordBitSet* getQuadBitSet() { return &m_bits; }
    void setQuadBitSet(const klDwordBitSet* bits) { m_bits = *bits; }
    /// Every unit: 0 (0, 0), 1 (1, 0), 2 (0, 1), 3 (1, 1).
    void initUVMappingCoordinates();
    /// Ignored unless 0 <= unit < 8.
    void setTextureUVOffset(float du, float dv, int unit);
    /// Saves the corners unless already saved; `popVertices` puts saved ones back.
    void pushVertices();
    void popVertices();

    const klVector4* getSize() const { return &m_size; }
    const klRGBAFloatColor* getColor() const { return &m_color; }

    /// The quad's index in a vertex-buffer quad batch.
    int getBatchSlot() const { return m_batchSlot; }
    void setBatchSlot(int slot) { m_batchSlot = slot; }

private:
    static bool inRange(int i) { return i >= 0 && i < CORNERS; }

    klVertex m_corners[CORNERS];
    int m_batchSlot = 0;
    float m_halfWidth = 0.0f;
    float m_halfHeight = 0.0f;
    klDwordBitSet m_bits;
    klMatrix4 m_unusedMatrix;
    klMatrix4 m_billboardModelView;
    klVertex m_savedCorners[CORNERS];
    int m_pushed = 0;
};
