#pragma once

#include <kelvane/engine/scene/kl_object_steps.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vector4.h>

/// A vector shown as one line in the object colour, from the offset to offset + vector x length
/// factor, in the object's space; the light shows its direction with one.
class KL_API klVectorObject : public klObjectSteps<klObject> {
public:
    klVectorObject();
    ~klVectorObject() override;

    /// Type "KL_OBJECT_VECTOR", name "klVectorObject_<id>"; vector (0, 1, 0), offset (0, 0, 0),
    /// length factor 1.
    void create() override;
    void destroy() override { }
    void clear() override { }
    void update() override { }
    void render() override;
    /// A new vector object with this one's vector, offset and length factor only (not the
    /// transform, shader or colour). It is made with plain `new`, not registered with the
    /// allocation tracker: delete it through its virtual destructor.
    void* clone() override;

    /// (x, y, z, 1).
    void setVector(float x, float y, float z);
    /// All four components copied.
    void setVector(const klVector4* vector);
    /// The vector itself, owned by the object.
    klVector4* getVector() { return &m_vector; }
    void setVectorOffset(float x, float y, float z);
    void setVectorOffset(const klVector4* offset);
    const klVector4& getVectorOffset() const { return m_offset; }
    void setVectorLengthFactor(float factor) { m_lengthFactor = factor; }
    float getVectorLengthFactor() const { return m_lengthFactor; }

private:
    klVector4 m_vector;
    klVector4 m_offset;
    float m_lengthFactor = 1.0f;
};
