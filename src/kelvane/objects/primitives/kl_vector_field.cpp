/*
 * Shows normals as line segments by keeping one heap array of elements and passing it whole to the
 * rendering core. The init methods replace the array through allocElements, then fill it from
 * plain vertices or from a mesh; the update method rewrites the array an earlier init made, and
 * does nothing without one. Pointer and count live together in the data record and change
 * together, which lets render test the pointer alone.
 */
#include <kelvane/objects/primitives/kl_vector_field.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/scene/kl_draw_scope.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_data.h>

#include <algorithm>
#include <limits>

namespace {

constexpr float TWO_THIRDS = 0.6666667f;
const klVector4 WHITE(1.0f, 1.0f, 1.0f, 1.0f);

klVector4 withW1(const klVector4& v)
{
    return klVector4(v.x, v.y, v.z, 1.0f);
}

} // namespace

klVectorField::klVectorField()
{
    klVectorField::create();
}

klVectorField::~klVectorField()
{
    klVectorField::destroy();
}

void klVectorField::create()
{
    m_pData = KL_TRACKED_NEW(klVectorFieldData);
    m_fieldColor = klVector4(1.0f, 1.0f, 1.0f, 1.0f);
    m_normalLengthFactor = 5.0f;
    _setObjectType(KL_OBJECT_VECTOR_FIELD, "KL_OBJECT_VECTOR_FIELD");
}

void klVectorField::destroy()
{
    // The elements hang off the record, so they must go first; once the record is deleted they
    // could no longer be reached.
    clear();
    KL_TRACKED_DELETE(m_pData);
    m_pData = nullptr;
}

void klVectorField::clear()
{
    if (m_pData == nullptr)
        return;
    KL_HEAP_FREE(m_pData->m_pVertices);
    m_pData->m_pVertices = nullptr;
    m_pData->m_numVertices = 0;
}

void klVectorField::render()
{
    // Tested before the draw scope is built, so an empty field never starts a draw.
    if (m_pData == nullptr || m_pData->m_pVertices == nullptr)
        return;
    const klDrawScope draw(*this);
    if (draw)
        draw.core()._renderVectorField(m_pData->m_pVertices, m_pData->m_numVertices, &m_fieldColor, 0);
}

bool klVectorField::allocElements(int n)
{
    // Runs before the checks, so a refused count or a failed allocation leaves the field empty
    // instead of showing old elements.
    clear();
    // The byte size below is an int product. With 48-byte elements the limit is 2147483647 / 48 =
    // 44739242; one element more would overflow it.
    constexpr int most = std::numeric_limits<int>::max() / static_cast<int>(sizeof(klVectorFieldVertex));
    if (m_pData == nullptr || n <= 0 || n > most)
        return false;
    m_pData->m_pVertices
        = static_cast<klVectorFieldVertex*>(KL_HEAP_ALLOC(n * static_cast<int>(sizeof(klVectorFieldVertex))));
    if (m_pData->m_pVertices == nullptr)
        return false;
    // Set only once the block exists, so the count never promises elements that are not there.
    m_pData->m_numVertices = n;
    return true;
}

void klVectorField::initVectorField(int n)
{
    allocElements(n);
}

void klVectorField::initVectorField(const klVertex* vertices, int n)
{
    // The NULL test comes first and short-circuits, so a NULL array leaves the present elements
    // alone.
    if (vertices == nullptr || !allocElements(n))
        return;
    for (int i = 0; i < n; ++i) {
        klVectorFieldVertex& e = m_pData->m_pVertices[i];
        e.position = vertices[i].position;
        e.normal = vertices[i].normal;
        e.color
            = klVector4(vertices[i].color.r, vertices[i].color.g, vertices[i].color.b, vertices[i].color.a);
    }
}

// Counts elements, not normals: 12 faces give 24. The 0 for an unusable mode or mesh is what stops
// both callers from writing, since writeMeshElements checks neither.
int klVectorField::meshElementCount(const klMeshData* mesh, int mode) const
{
    if (mode == KL_VECTOR_FIELD_FACE_NORMALS && mesh->m_pFaces != nullptr
        && mesh->m_pAbsolutePositions != nullptr && mesh->m_pFaceNormals != nullptr)
        return 2 * mesh->m_numFaces;
    if (mode == KL_VECTOR_FIELD_VERTEX_NORMALS && mesh->m_pVertices != nullptr)
        return 2 * mesh->m_numVertices;
    return 0;
}

void klVectorField::initVectorFieldFromMeshData(const klMeshData* mesh, int mode)
{
    if (mesh == nullptr)
        return;
    clear();
    const int n = meshElementCount(mesh, mode);
    if (allocElements(n))
        writeMeshElements(mesh, mode, n);
}

void klVectorField::updateVectorFieldFromMeshData(const klMeshData* mesh, int mode)
{
    if (mesh == nullptr || m_pData == nullptr || m_pData->m_pVertices == nullptr)
        return;
    // The smaller count wins: a mesh that now needs 24 elements writes only 10 into an array of
    // 10. If the mesh needs fewer, the elements past them keep their old values and are still
    // drawn.
    writeMeshElements(mesh, mode, std::min(meshElementCount(mesh, mode), m_pData->m_numVertices));
}

// Writes the first `capacity` elements of the mode, start and end of each normal in turn.
void klVectorField::writeMeshElements(const klMeshData* mesh, int mode, int capacity)
{
    klVectorFieldVertex* out = m_pData->m_pVertices;
    // Whole pairs only: a capacity of 5 gives 2 normals, filling elements 0 to 3 and leaving the
    // last untouched.
    const int normals = capacity / 2;
    for (int i = 0; i < normals; ++i) {
        klVector4 start;
        klVector4 normal;
        if (mode == KL_VECTOR_FIELD_FACE_NORMALS) {
            const klMeshFace& face = mesh->m_pFaces[i];
            computeTriangleBarycenter(mesh, static_cast<int>(face.index[0]), static_cast<int>(face.index[1]),
                static_cast<int>(face.index[2]), &start);
            normal = mesh->m_pFaceNormals[i];
        } else {
            start = withW1(mesh->m_pVertices[i].position);
            normal = mesh->m_pVertices[i].normal;
        }
        out[2 * i] = {start, normal, WHITE};
        // With start (0, 0, 0), normal (0, 1, 0) and factor 5 the segment ends at (0, 5, 0). The
        // factor is baked in here, so a new one shows only after the next init or update from a
        // mesh.
        out[2 * i + 1] = {start + normal * m_normalLengthFactor, normal, WHITE};
    }
}

// The centroid lies two thirds of the way from a corner to the middle of the opposite side. For
// (0, 0, 0), (3, 0, 0) and (0, 3, 0) the middle is (1.5, 1.5, 0) and the result (1, 1, 0).
void klVectorField::computeTriangleBarycenter(
    const klMeshData* mesh, int a, int b, int c, klVector4* out) const
{
    const klVector4& pa = mesh->m_pAbsolutePositions[a];
    const klVector4& pb = mesh->m_pAbsolutePositions[b];
    const klVector4& pc = mesh->m_pAbsolutePositions[c];
    const klVector4 middle = (pb + pc) * 0.5f;
    *out = withW1(pa + (middle - pa) * TWO_THIRDS);
}

void klVectorField::setVectorFieldColor(float r, float g, float b)
{
    m_fieldColor = klVector4(r, g, b, 1.0f);
}
