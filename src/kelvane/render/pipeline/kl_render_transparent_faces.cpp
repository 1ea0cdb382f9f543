/*
 * Draws the transparent triangles of all listed meshes one by one, sorted by depth across mesh
 * borders. renderTransparentFaces sizes the record's face list, fills it mesh by mesh, gives each
 * face a depth key and sorts the keys upwards. It then draws from the end of the list, so the
 * largest key comes first. The list belongs to the record and is rebuilt on every call that passes
 * the mode check.
 */
#include <kelvane/render/pipeline/kl_rendering_engine_standard.h>

#include <kelvane/kernel/kl_quicksort.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/render/material/kl_kept_render_state.h>
#include <kelvane/render/material/kl_shader.h>

namespace {

// A mesh without data or without a face array counts as 0, and the caller relies on this to keep
// such a mesh away from appendTransparentFaces, which reads m_pMeshData unchecked.
int transparentFaceCountOf(const klMesh& mesh)
{
    const klMeshData* data = mesh.m_pMeshData;
    return data != nullptr && data->m_pFaces != nullptr ? data->m_numTransparentFaces : 0;
}

// The mesh's transparent faces, from its first transparent face on; faces past the face array
// or naming vertices outside it are left out, never read.
void appendTransparentFaces(klMesh& mesh, klRenderingList<klTransparentFacesArrayElement>& faces)
{
    const klMeshData& data = *mesh.m_pMeshData;
    const int first = data.m_firstTransparentFaceIndex;
    for (int k = 0; k < data.m_numTransparentFaces; ++k) {
        const int f = first + k;
        // With 10 faces, a first index of 8 and a count of 4, faces 8 and 9 are considered and 10
        // ends the loop, since later indices only grow.
        if (f < 0 || f >= data.m_numFaces)
            break;
        const klMeshFace& face = data.m_pFaces[f];
        if (mesh._isFaceInRange(face) != 1)
            continue;
        const klVector4& a = data.m_pVertices[face.index[0]].position;
        const klVector4& b = data.m_pVertices[face.index[1]].position;
        const klVector4& c = data.m_pVertices[face.index[2]].position;
        klTransparentFacesArrayElement element;
        element.m_pMesh = &mesh;
        element.m_materialId
            = data.m_pFaceAttributsList != nullptr ? data.m_pFaceAttributsList[f].materialId : -1;
        element.m_faceIndex = f;
        element.m_sumX = a.x + b.x + c.x;
        element.m_sumY = a.y + b.y + c.y;
        element.m_sumZ = a.z + b.z + c.z;
        faces.append(element);
    }
}

// The key transforms the plain sum of the three positions, with w = 1, not their centre.
float faceDepth(const klMatrix4& view, const klTransparentFacesArrayElement& face, float sign)
{
    const klMatrix4& placement = *face.m_pMesh->getTripod()->getAbsoluteTransformationMatrix();
    const klVector4 inWorld = placement * klVector4(face.m_sumX, face.m_sumY, face.m_sumZ, 1.0f);
    return sign * (view * inWorld).z;
}

} // namespace

void klRenderingEngineStandard::renderTransparentFaces(klSceneRenderingLists& record, const klMatrix4& view)
{
    const int order = record.m_meshTransparentFacesSortingMode;
    if (order != KL_TRANSPARENT_FACES_FAR_TO_NEAR && order != KL_TRANSPARENT_FACES_NEAR_TO_FAR)
        return;
    int count = 0;
    for (const klMeshesRenderingListElement& element : record.m_transparentMeshes)
        count += transparentFaceCountOf(*element.m_pMesh);
    klRenderingList<klTransparentFacesArrayElement>& faces = record.m_transparentFaces;
    // The count is an upper bound, as appendTransparentFaces may leave faces out; a matching
    // capacity skips the resize.
    if (count != faces.capacity())
        faces.resize(count);
    faces.clear();
    for (const klMeshesRenderingListElement& element : record.m_transparentMeshes)
        if (transparentFaceCountOf(*element.m_pMesh) > 0)
            appendTransparentFaces(*element.m_pMesh, faces);

    // View z of -10 and -2 give keys 10 and 2 with sign -1, so the backward draw takes -10 first;
    // with sign 1 it takes -2 first.
    const float sign = order == KL_TRANSPARENT_FACES_FAR_TO_NEAR ? -1.0f : 1.0f;
    for (klTransparentFacesArrayElement& face : faces)
        face.m_depth = faceDepth(view, face, sign);
    klQuickSort(faces.begin(), faces.size(),
        [](const klTransparentFacesArrayElement& a, const klTransparentFacesArrayElement& b) {
            return a.m_depth < b.m_depth;
        });

    for (int k = faces.size() - 1; k >= 0; --k) {
        const klTransparentFacesArrayElement& face = faces[k];
        // Only far-to-near order looks up a shader; in the other order, or for a mesh without one,
        // the face is drawn with no change to the depth mode here.
        klShader* shader = order == KL_TRANSPARENT_FACES_FAR_TO_NEAR ? face.m_pMesh->getShader() : nullptr;
        if (shader == nullptr) {
            face.m_pMesh->renderFace(face.m_faceIndex, face.m_materialId);
            continue;
        }
        // Depth writes off for the face, then the shader's state as it was.
        const klKeptRenderState kept(*shader);
        shader->setDepthBufferReadWriteMode(0);
        face.m_pMesh->renderFace(face.m_faceIndex, face.m_materialId);
    }
}
