#pragma once

#include <kelvane/engine/scene/kl_object_steps.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vector4.h>

class klMeshData;
class klVertex;

/// One element of a vector field as the rendering core reads it.
class KL_API klVectorFieldVertex {
public:
    klVector4 position;
    klVector4 normal;
    klVector4 color; ///< r, g, b, a
};
static_assert(sizeof(klVectorFieldVertex) == 48, "a vector-field element is three vectors");

/// The elements of a field: a zero-filled tracked-heap block of `m_numVertices` elements, or
/// NULL and 0.
struct klVectorFieldData {
    klVectorFieldVertex* m_pVertices = nullptr;
    int m_numVertices = 0;
};

/// How `initVectorFieldFromMeshData` reads a mesh.
inline constexpr int KL_VECTOR_FIELD_FACE_NORMALS = 1; ///< two elements per face, from its centroid
inline constexpr int KL_VECTOR_FIELD_VERTEX_NORMALS = 2; ///< two elements per vertex

/// Short segments showing normals, handed to the rendering core in one call with the field
/// colour. For mesh data each normal is two elements: its start and its end, the normal x the
/// normal length factor further.
class KL_API klVectorField : public klObjectSteps<klObject> {
public:
    klVectorField();
    ~klVectorField() override;

    /// Type "KL_OBJECT_VECTOR_FIELD"; keeps the base name. A new empty data record, field colour
    /// (1, 1, 1, 1), normal length factor 5.
    void create() override;
    /// `clear()` and the data record deleted; safe to run twice.
    void destroy() override;
    /// Releases the elements; the count becomes 0.
    void clear() override;
    void update() override { }
    /// Nothing without elements.
    void render() override;
    /// NULL: a vector field is not cloned.
    void* clone() override { return nullptr; }

    /// `clear()`, then `n` zero-filled elements (none for n <= 0).
    void initVectorField(int n);
    /// Ignored for NULL; otherwise `clear()` and one element per vertex: its position, normal and
    /// colour.
    void initVectorField(const klVertex* vertices, int n);
    /// Ignored for NULL; otherwise `clear()` and the elements of `mode` (`KL_VECTOR_FIELD_*`)
    /// from the mesh's absolute positions and face normals (mode 1) or its vertices (mode 2).
    /// Any other mode, or a mesh without the arrays the mode reads, leaves the field empty.
    void initVectorFieldFromMeshData(const klMeshData* mesh, int mode);
    /// Rewrites the elements of `mode` in place, keeping the array and the count: ignored for
    /// NULL, and at most as many elements are written as the array holds.
    void updateVectorFieldFromMeshData(const klMeshData* mesh, int mode);
    /// Alpha 1.
    void setVectorFieldColor(float r, float g, float b);
    void setNormalLengthFactor(float factor) { m_normalLengthFactor = factor; }
    /// The data record, owned by the field.
    const klVectorFieldData* getVectorFieldData() const { return m_pData; }

private:
    bool allocElements(int n);
    int meshElementCount(const klMeshData* mesh, int mode) const;
    void writeMeshElements(const klMeshData* mesh, int mode, int capacity);
    void computeTriangleBarycenter(const klMeshData* mesh, int a, int b, int c, klVector4* out) const;

    klVectorFieldData* m_pData = nullptr;
    klVector4 m_fieldColor;
    float m_normalLengthFactor = 5.0f;
};
