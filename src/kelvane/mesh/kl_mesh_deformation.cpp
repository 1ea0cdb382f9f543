// The radial wave deformation: vertices move along the direction of their saved position, in a
// wave that runs from the farthest vertex to the nearest.
#include <kelvane/mesh/kl_mesh.h>

#include <kelvane/kernel/kl_quicksort.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_vertex.h>

#include <cmath>

// Only stores the values and asks for new records: the weights depend on the amplitude, so
// `_preProcessDeformation` must run again before they fit it. The frequency is read afresh by each
// `_processDeformation`.
void klMesh::setDeformationParams(float amplitude, float frequency, int recomputeNormals)
{
    m_deformationAmplitude = amplitude;
    m_deformationFrequency = frequency;
    m_deformationRecomputesNormals = recomputeNormals;
    m_deformationNeedsPreparation = 1;
}

void klMesh::_preProcessDeformation()
{
    // An early return leaves `m_deformationNeedsPreparation` at 1, so a later call tries again.
    if (m_deformationOn == 0 || !ownsVertices() || m_needPreprocessing != 0
        || m_deformationNeedsPreparation != 1 || m_pMeshData->m_pSavedVertices == nullptr)
        return;
    klMeshData& data = *m_pMeshData;
    KL_TRACKED_DELETE_ARRAY(m_pDeformationRecords);
    m_numDeformationRecords = 0;
    m_pDeformationRecords = KL_TRACKED_NEW_ARRAY(klMeshDeformationVertex, data.m_numVertices);
    if (m_pDeformationRecords == nullptr)
        return;
    m_numDeformationRecords = data.m_numVertices;
    for (int v = 0; v < data.m_numVertices; ++v) {
        klMeshDeformationVertex& record = m_pDeformationRecords[v];
        record.m_pVertex = &data.m_pVertices[v];
        record.m_restPosition = data.m_pVertices[v].position;
        record.m_distance = record.m_restPosition.magnitude();
    }
    _sortVertices();

    const float reach = 2.0f * m_deformationAmplitude;
    for (int r = 0; r < m_numDeformationRecords; ++r) {
        klMeshDeformationVertex& record = m_pDeformationRecords[r];
        // Sorting broke the match between record number and vertex index; the pointer difference
        // gives the index back.
        klVector4 direction = data.m_pSavedVertices[record.m_pVertex - data.m_pVertices].position;
        direction.normalize();
        record.m_direction = direction;
        // Vertices nearer the centre than twice the amplitude move less, so none crosses it.
        record.m_weight = reach <= record.m_distance ? 1.0f : record.m_distance / reach;
    }
    m_deformationNeedsPreparation = 0;
}

void klMesh::_sortVertices()
{
    klQuickSort(m_pDeformationRecords, m_numDeformationRecords,
        [](const klMeshDeformationVertex& a, const klMeshDeformationVertex& b) {
            return a.m_distance > b.m_distance;
        });
}

void klMesh::_processDeformation()
{
    if (m_deformationOn == 0 || !ownsVertices() || m_pDeformationRecords == nullptr)
        return;
    klMeshData& data = *m_pMeshData;
    // Records made for another vertex array would move vertices that are gone: they are made
    // again for this one at the next preparation.
    if (m_numDeformationRecords != data.m_numVertices || m_pDeformationRecords[0].m_pVertex < data.m_pVertices
        || m_pDeformationRecords[0].m_pVertex >= data.m_pVertices + data.m_numVertices) {
        // After the sort the first record may name any vertex, so the test asks for a pointer
        // inside the array, not one equal to its start.
        dropDeformationRecords();
        return;
    }
    const float count = static_cast<float>(m_numDeformationRecords);
    const float time = getElapsedTime();
    for (int r = 0; r < m_numDeformationRecords; ++r) {
        const klMeshDeformationVertex& record = m_pDeformationRecords[r];
        // The division is in float, as whole numbers would give 0 for every record. Four records
        // at frequency 8 get phases 0, 2, 4 and 6, plus the time.
        const float phase = static_cast<float>(r) / count * m_deformationFrequency + time;
        const float offset = std::cos(phase) * record.m_weight * m_deformationAmplitude;
        klVector4& position = record.m_pVertex->position;
        // Written from the rest position, not the current one, so offsets do not add up from call
        // to call; w stays.
        position.x = record.m_restPosition.x + record.m_direction.x * offset;
        position.y = record.m_restPosition.y + record.m_direction.y * offset;
        position.z = record.m_restPosition.z + record.m_direction.z * offset;
    }
    if (m_deformationRecomputesNormals == 1) {
        m_updateNormals = 1;
        computeVerticesNormals();
    }
    positionsMoved();
}
