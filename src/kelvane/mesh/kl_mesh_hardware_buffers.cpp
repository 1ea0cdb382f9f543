#include <kelvane/mesh/kl_mesh.h>

#include <kelvane/engine/core/kl_rendering_core.h>

namespace {

// The usage codes the core's buffer operations receive from a mesh.
constexpr int KL_MESH_BUFFER_USAGE_NONE = 0;
constexpr int KL_MESH_VERTEX_BUFFER_UPLOAD = 1;
constexpr int KL_MESH_INDEX_BUFFER_UPLOAD = 2;

} // namespace

// Only bit 0 counts, for the record as for the state bit: a record that claimed buffers the
// mesh had just released would have the core draw from buffers that are gone.
void klMesh::setUseHardwareVertexBufferState(int s)
{
    const int on = s & 1;
    if (on == 1)
        m_meshStateFlags.set(KL_MESH_STATE_HARDWARE_BUFFERS);
    else
        m_meshStateFlags.clear(KL_MESH_STATE_HARDWARE_BUFFERS);
    if (m_pMeshData == nullptr)
        return;
    m_pMeshData->m_useHardwareBuffers = on;
    if (on == 1) {
        _setVertexBufferUpdateState(1);
        _setIndexBufferUpdateState(1);
        return;
    }
    if (klRenderingCore* core = klRenderingCore::getInstance()) {
        core->_destroyVertexBuffer(m_pMeshData, KL_MESH_BUFFER_USAGE_NONE);
        core->_destroyIndexBuffer(m_pMeshData, KL_MESH_BUFFER_USAGE_NONE);
    }
    _setVertexBufferUpdateState(0);
    _setIndexBufferUpdateState(0);
}

// The update flags stay as they are: the core may clear them once it holds the new data.
void klMesh::_updateVertexIndexBuffers(int mask)
{
    klRenderingCore* core = klRenderingCore::getInstance();
    if (m_pMeshData == nullptr || m_pMeshData->m_useHardwareBuffers == 0 || core == nullptr)
        return;
    if (m_pMeshData->m_vertexBufferUpdate == 1 && (mask & KL_MESH_UPDATE_VERTEX_BUFFER) != 0) {
        core->_destroyVertexBuffer(m_pMeshData, KL_MESH_BUFFER_USAGE_NONE);
        core->_createVertexBuffer(m_pMeshData, KL_MESH_BUFFER_USAGE_NONE);
        core->_updateVertexBuffer(m_pMeshData, KL_MESH_VERTEX_BUFFER_UPLOAD);
    }
    if (m_pMeshData->m_indexBufferUpdate == 1 && (mask & KL_MESH_UPDATE_INDEX_BUFFER) != 0) {
        core->_destroyIndexBuffer(m_pMeshData, KL_MESH_BUFFER_USAGE_NONE);
        core->_createIndexBuffer(m_pMeshData, KL_MESH_BUFFER_USAGE_NONE);
        core->_updateIndexBuffer(m_pMeshData, KL_MESH_INDEX_BUFFER_UPLOAD);
    }
}
