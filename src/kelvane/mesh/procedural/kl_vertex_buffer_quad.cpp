#include <kelvane/mesh/procedural/kl_vertex_buffer_quad.h>

#include <kelvane/kernel/kl_object_type.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_tripod.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/objects/primitives/kl_quad.h>

#include <algorithm>
#include <limits>

klVertexBufferQuad::klVertexBufferQuad()
{
    klVertexBufferQuad::create();
}

klVertexBufferQuad::~klVertexBufferQuad()
{
    // The mesh's own destructor would reach only its own clear(), leaving the quads.
    klMesh::destroy();
}

void klVertexBufferQuad::create()
{
    _setObjectType(KL_OBJECT_MESH_VB_QUAD, "KL_OBJECT_MESH_VB_QUAD");
    m_capacity = 0;
    m_numQuads = 0;
    m_pQuads = nullptr;
    m_numWrittenSlots = 0;
    m_requestedCapacity = 0;
    m_rebuild = 0;
    setUpdateVBQuadState(0);
}

void klVertexBufferQuad::clear()
{
    m_numQuads = 0;
    m_capacity = 0;
    m_numWrittenSlots = 0;
    KL_TRACKED_DELETE_ARRAY(m_pQuads);
    m_pQuads = nullptr;
    klMesh::clear();
}

void klVertexBufferQuad::update()
{
    if (m_updateRequest == 1) {
        _updateVBQuad();
        m_updateRequest = 0;
    }
    klProceduralMesh::update();
}

void klVertexBufferQuad::createVertexBuffer(int capacity)
{
    clear();
    m_requestedCapacity = capacity;
    buildGeometry();
    // Tangent frames mean nothing for quads the host lays out, and the normals are the quads'
    // own: the face normals were made with the faces.
    _setTangentSpaceUpdateState(0);
    _setNormalsUpdateState(0);
}

void klVertexBufferQuad::fillGeometry()
{
    const std::int64_t n = m_requestedCapacity;
    if (n < 1 || n > std::numeric_limits<int>::max() / 4)
        return;
    if (startGeometry(4 * n, 2 * n) == nullptr)
        return;
    klMeshData& data = *m_pMeshData;
    data.m_pFaceNormals = KL_TRACKED_NEW_ARRAY(klVector4, data.m_numFaces);
    m_pQuads = KL_TRACKED_NEW_ARRAY(klQuad, static_cast<int>(n));
    if (data.m_pFaceNormals == nullptr || m_pQuads == nullptr) {
        clear();
        return;
    }
    m_capacity = static_cast<int>(n);
    for (std::int64_t q = 0; q < n; ++q) {
        setFace(static_cast<int>(2 * q), 4 * q, 4 * q + 1, 4 * q + 2);
        setFace(static_cast<int>(2 * q + 1), 4 * q + 1, 4 * q + 3, 4 * q + 2);
    }
}

int klVertexBufferQuad::addQuad(klQuad* quad)
{
    if (m_numQuads >= m_capacity || _setQuad(m_numQuads, quad) != 1)
        return -1;
    quad->setBatchSlot(m_numQuads);
    return m_numQuads++;
}

int klVertexBufferQuad::_setQuad(int slot, klQuad* quad)
{
    if (quad == nullptr || slot < 0 || slot >= m_capacity || !holdsSlots())
        return 0;
    klQuad& copy = m_pQuads[slot];
    for (int k = 0; k < klQuad::CORNERS; ++k)
        copy.setVertex(k, quad->getVertex(k));
    copy.getTripod()->set(quad->getTripod());
    writeQuad(slot, *quad);
    _setVertexBufferUpdateState(1);
    return 1;
}

void klVertexBufferQuad::_updateVBQuad()
{
    if (m_pQuads == nullptr || !holdsSlots())
        return;
    for (int slot = 0; slot < m_numQuads; ++slot)
        writeQuad(slot, m_pQuads[slot]);
    _setVertexBufferUpdateState(1);
}

// The quad's corners into the slot's vertices, positions in world space.
void klVertexBufferQuad::writeQuad(int slot, klQuad& quad)
{
    klTripod* tripod = quad.getTripod();
    tripod->_touch();
    const klMatrix4* m = tripod->getAbsoluteTransform();
    klMeshData& data = *m_pMeshData;
    klVertex* vertices = data.m_pVertices + 4 * static_cast<std::int64_t>(slot);
    for (int k = 0; k < klQuad::CORNERS; ++k) {
        const klVertex* corner = quad.getVertex(k);
        vertices[k].copy(corner);
        m->columnVectorMultiply(&corner->position, &vertices[k].position);
    }
    // Both faces lie in the quad's plane and face where its corners' normals point.
    data.m_pFaceNormals[2 * slot] = vertices[0].normal;
    data.m_pFaceNormals[2 * slot + 1] = vertices[0].normal;
    m_numWrittenSlots = std::max(m_numWrittenSlots, slot + 1);
    setComputeBoundingVolumeState(1);
}

void klVertexBufferQuad::computeBoundingVolume()
{
    if (getComputeBoundingVolumeState() != 1 || m_numWrittenSlots < 1 || isValid() != 1)
        return;
    // An edit of the mesh's own may have dropped vertices: then all it still holds count.
    if (!holdsSlots()) {
        klProceduralMesh::computeBoundingVolume();
        return;
    }
    boundVertices(4 * m_numWrittenSlots);
}

// The record still holds the vertices and faces of every slot: an edit of the mesh's own, or
// the loss of its record, may have taken them.
bool klVertexBufferQuad::holdsSlots() const
{
    const klMeshData* data = m_pMeshData;
    return data != nullptr && data->m_pVertices != nullptr && data->m_pFaceNormals != nullptr
        && data->m_numVertices >= 4 * static_cast<std::int64_t>(m_capacity)
        && data->m_numFaces >= 2 * static_cast<std::int64_t>(m_capacity);
}

klVertex* klVertexBufferQuad::getVBQuadVertices(int slot)
{
    if (slot < 0 || slot >= m_numQuads || !holdsSlots())
        return nullptr;
    return m_pMeshData->m_pVertices + 4 * static_cast<std::int64_t>(slot);
}

klQuad* klVertexBufferQuad::getQuad(int slot)
{
    if (slot < 0 || slot >= m_numQuads)
        return nullptr;
    return &m_pQuads[slot];
}
