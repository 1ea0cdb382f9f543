/*
 * Checks the editing operations of a single mesh by changing its record and reading the result
 * straight from m_pMeshData. Geometry comes from strip(), a zigzag band of triangles, and
 * twoMaterialMesh() turns a 15-face strip into a mesh split between two materials for the range
 * and explosion tests. Several tests clear an update flag before the call they examine, so that a
 * flag found set afterwards must come from that call. The tests delete the meshes they make,
 * including the pieces an explosion hands back.
 */
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/mesh/kl_mesh_subset.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/material/kl_shader.h>
#include <mesh/mesh_fixture.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using testing::ElementsAre;

namespace {

class MeshUtilities : public klMeshTest { };

klTestGeometry strip(int faces)
{
    // A strip of n faces needs n + 2 vertices, because neighbouring triangles share an edge.
    // Vertex k sits at (k, k % 2, 0), so strip(1) holds (0,0), (1,1) and (2,0).
    std::vector<klVector4> positions;
    std::vector<klMeshFace> list;
    for (int k = 0; k < faces + 2; ++k)
        positions.emplace_back(static_cast<float>(k), static_cast<float>(k % 2), 0.0f, 1.0f);
    for (int k = 0; k < faces; ++k) {
        const auto i = static_cast<std::uint32_t>(k);
        // Odd faces swap their first two corners, otherwise the winding would alternate along the
        // strip. Face 0 is (0, 1, 2) and face 1 is (2, 1, 3); both run clockwise seen from +z, so
        // their normals point to -z.
        list.push_back(k % 2 == 0 ? klTestFace(i, i + 1, i + 2) : klTestFace(i + 1, i, i + 2));
    }
    return klTestGeometryOf(positions, list);
}

TEST_F(MeshUtilities, MipMeshesAreFoundByLevelAndLevelZeroIsTheMeshItself)
{
    klMesh* mesh = makeMesh();
    klMeshData coarse;
    klMeshData coarser;
    EXPECT_EQ(mesh->getMipMesh(0), mesh->m_pMeshData);
    EXPECT_EQ(mesh->getMipMesh(1), nullptr);
    mesh->addMipMesh(&coarse);
    mesh->addMipMesh(&coarser);
    EXPECT_EQ(mesh->getMipMesh(1), &coarse);
    EXPECT_EQ(mesh->getMipMesh(2), &coarser);
    // Removal empties the slot without moving the later levels up, so coarser stays level 2, and a
    // repeated removal has no effect. Both records live on the stack and coarser is still attached
    // at deleteMesh(), so the mesh must not free its levels.
    mesh->removeMipMesh(&coarse);
    mesh->removeMipMesh(&coarse);
    EXPECT_EQ(mesh->getMipMesh(1), nullptr);
    EXPECT_EQ(mesh->getMipMesh(2), &coarser);
    deleteMesh(mesh);
}

TEST_F(MeshUtilities, RecordSettingsReachTheRecord)
{
    klMesh* mesh = makeMesh();
    EXPECT_EQ(mesh->m_pMeshData->m_vertexDataUsage, 3);
    mesh->setMeshDataUsageType(1, 2);
    mesh->setUseVertexColorState(0);
    EXPECT_EQ(mesh->m_pMeshData->m_vertexDataUsage, 1);
    EXPECT_EQ(mesh->m_pMeshData->m_indexDataUsage, 2);
    EXPECT_EQ(mesh->m_pMeshData->m_useVertexColor, 0);
    deleteMesh(mesh);
}

TEST_F(MeshUtilities, PopRestoresOnlyThePartsItNamesOncePerPush)
{
    // Each flag says whether that part must be back at its pushed value after the pop; false means
    // the edited value must survive. The last row combines two mask bits.
    const struct {
        int mask;
        bool position, normal, coordinates, color;
    } cases[] = {
        {KL_MESH_BACKUP_WHOLE_VERTEX, true, true, true, true},
        {KL_MESH_BACKUP_POSITION, true, false, false, false},
        {KL_MESH_BACKUP_NORMAL, false, true, false, false},
        {KL_MESH_BACKUP_TEXTURE_COORDINATES | KL_MESH_BACKUP_COLOR, false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        klMesh* mesh = makeMesh(strip(1));
        klVertex& v = mesh->m_pMeshData->m_pVertices[1];
        mesh->pushVerticesList(c.mask);
        // v is a reference into the vertex array, so the original values have to be copied out
        // before the edits. If the second push replaced the backup, the pop would bring back (7,
        // 7, 7) instead of the strip's (1, 1, 0).
        const klVertex before = v;
        v.position = klVector4(7, 7, 7, 1);
        mesh->pushVerticesList(c.mask); // a second push keeps the first backup
        v.normal = klVector4(0, 0, 1, 1);
        v.texCoord[7][1] = 0.25f;
        v.color = klRGBAFloatColor(0, 0, 0, 0);
        // Cleared here so that the 1 expected below can only have been set by the pop.
        mesh->_setVertexBufferUpdateState(0);
        mesh->popVerticesList(c.mask);
        EXPECT_EQ(v.position == before.position, c.position);
        EXPECT_EQ(v.normal == before.normal, c.normal);
        EXPECT_EQ(v.texCoord[7][1] == before.texCoord[7][1], c.coordinates);
        EXPECT_EQ(v.color.a == before.color.a, c.color);
        EXPECT_EQ(mesh->m_pMeshData->m_vertexBufferUpdate, 1);

        // Without a new push, a pop changes nothing.
        v.position = klVector4(5, 5, 5, 1);
        mesh->popVerticesList(c.mask);
        EXPECT_EQ(v.position, klVector4(5, 5, 5, 1));
        deleteMesh(mesh);
    }
}

TEST_F(MeshUtilities, CopyingVerticesNeedsASavedListAndTheSameCount)
{
    klMesh* target = makeMesh(strip(1));
    klMesh* other = makeMesh(strip(1));
    // Vertex 2 of a strip is (2, 0, 0). The first copy happens before `other` has pushed anything,
    // so it must leave that value alone.
    other->m_pMeshData->m_pVertices[2].position = klVector4(4, 5, 6, 1);
    target->copyVerticesList(other);
    EXPECT_EQ(target->m_pMeshData->m_pVertices[2].position, klVector4(2, 0, 0, 1));

    // The edit came before this push, so the saved list and the live vertices of `other` both hold
    // (4, 5, 6).
    other->pushVerticesList(KL_MESH_BACKUP_WHOLE_VERTEX);
    target->_setVertexBufferUpdateState(0);
    target->copyVerticesList(other);
    EXPECT_EQ(target->m_pMeshData->m_pVertices[2].position, klVector4(4, 5, 6, 1));
    EXPECT_EQ(target->m_pMeshData->m_vertexBufferUpdate, 1);

    // strip(2) has 4 vertices against the target's 3. A saved list exists here, so the count alone
    // makes the copy a no-op; a null source is ignored as well.
    klMesh* longer = makeMesh(strip(2));
    longer->pushVerticesList(KL_MESH_BACKUP_WHOLE_VERTEX);
    target->copyVerticesList(longer);
    target->copyVerticesList(nullptr);
    EXPECT_EQ(target->m_pMeshData->m_pVertices[2].position, klVector4(4, 5, 6, 1));
    deleteMesh(target);
    deleteMesh(other);
    deleteMesh(longer);
}

TEST_F(MeshUtilities, FlippingTwiceGivesTheFirstWindingBack)
{
    klMesh* mesh = makeMesh(strip(2));
    mesh->update();
    mesh->flipNormals();
    EXPECT_THAT(klTestIndices(mesh->m_pMeshData->m_pFaces[0]), ElementsAre(2u, 1u, 0u));
    EXPECT_EQ(mesh->_getNormalsUpdateState(), 1);
    EXPECT_EQ(mesh->_getTangentSpaceUpdateState(), 1);
    EXPECT_EQ(mesh->m_pMeshData->m_indexBufferUpdate, 1);
    // Face normals are read after another update(). The first face ran clockwise with its normal
    // at z = -1, so the reversed order (2, 1, 0) must give +1.
    mesh->update();
    EXPECT_FLOAT_EQ(mesh->m_pMeshData->m_pFaceNormals[0].z, 1.0f);
    mesh->flipNormals();
    EXPECT_THAT(klTestIndices(mesh->m_pMeshData->m_pFaces[0]), ElementsAre(0u, 1u, 2u));
    deleteMesh(mesh);
}

// A mesh of 15 faces whose shader holds `names` in order: the first 10 faces on the first
// material, the other 5 on the second, preprocessed.
klMesh* twoMaterialMesh(klMesh* mesh, const std::vector<const char*>& names)
{
    klTestFill(*mesh, strip(15));
    klShader& shader = *mesh->getShader();
    // Emptying the list first makes the position of a material in the shader equal its position in
    // `names`, which the lookups by index rely on. At least two names are needed.
    shader.clearMaterialsList();
    std::vector<int> ids;
    for (const char* name : names)
        ids.push_back(shader.createNewMaterial(name));
    // Both ends of a range are included: 0 to 9 is 10 faces and 10 to 14 is 5.
    mesh->assignMaterialToFaces(ids[0], 0, 9);
    mesh->assignMaterialToFaces(ids[1], 10, 14);
    mesh->update();
    return mesh;
}

TEST_F(MeshUtilities, MaterialFaceRangesAreTheSubsetsOfTheShaderMaterials)
{
    klMesh* mesh = twoMaterialMesh(makeMesh(), {"first", "second", "unused"});
    EXPECT_EQ(mesh->getMaterialStartFaceOffset("second"), 10);
    EXPECT_EQ(mesh->getMaterialNumFaces("second"), 5);
    EXPECT_EQ(mesh->getMaterialStartFaceOffsetByIndex(0), 0);
    EXPECT_EQ(mesh->getMaterialNumFacesByIndex(0), 10);
    EXPECT_EQ(mesh->getMaterialNumFacesByIndex(2), 0);

    // "elsewhere" is known to the material manager but not to this shader, while "nowhere" exists
    // in neither. Both must give offset -1 and count 0.
    klMaterialManager::getInstance()->createMaterial("elsewhere");
    for (const char* name : {"nowhere", "elsewhere"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(mesh->getMaterialStartFaceOffset(name), -1);
        EXPECT_EQ(mesh->getMaterialNumFaces(name), 0);
    }
    // The shader holds three materials, so 0 to 2 are valid and 3 is the first index past the end.
    for (const int index : {-1, 3, 99}) {
        EXPECT_EQ(mesh->getMaterialStartFaceOffsetByIndex(index), -1);
        EXPECT_EQ(mesh->getMaterialNumFacesByIndex(index), 0);
    }
    deleteMesh(mesh);
}

TEST_F(MeshUtilities, ExplodingGivesOnePieceOfUnsharedVerticesPerMaterial)
{
    klMesh* mesh = twoMaterialMesh(makeMesh(), {"first", "second", "unused"});
    mesh->setName("Hull");
    mesh->getTripod()->setRelativePosition(3.0f, 4.0f, 5.0f);
    const int second = klMaterialManager::getInstance()->getMaterial("second")->getMaterialId();
    klLinkedList pieces;
    mesh->explodeMultiMaterials(&pieces);
    ASSERT_EQ(pieces.getSize(), 3);
    std::vector<int> vertexCounts;
    std::vector<std::string> names;
    for (klMesh* piece : klListItems<klMesh>(pieces)) {
        vertexCounts.push_back(piece->getNumberOfVertices());
        names.push_back(piece->getName());
        EXPECT_EQ(*piece->getTripod()->getRelativePosition(), klVector4(3, 4, 5, 1));
        EXPECT_EQ(piece->getNeedPreprocessingState(), 1);
        EXPECT_EQ(piece->getComputeBoundingVolumeState(), 1);
    }
    // Pieces share no vertices, so a piece has three per face: 10 faces give 30 and 5 give 15. The
    // material without faces still yields an empty piece, and the name suffixes count from 1.
    EXPECT_THAT(vertexCounts, ElementsAre(30, 15, 0));
    EXPECT_THAT(names, ElementsAre("Hull_1", "Hull_2", "Hull_3"));

    auto* piece = static_cast<klMesh*>(pieces.getNodeDataByIndex(1));
    const klMeshData& part = *piece->m_pMeshData;
    EXPECT_NE(piece->getShader()->getMaterial(second), nullptr);
    for (int k = 0; k < 5; ++k) {
        EXPECT_THAT(klTestIndices(part.m_pFaces[k]), ElementsAre(3u * k, 3u * k + 1, 3u * k + 2));
        EXPECT_EQ(part.m_pFaceAttributsList[k].materialId, second);
        // The second material starts at face 10 of the source, so face k of its piece is compared
        // corner by corner with source face 10 + k.
        const klMeshFace& source = mesh->m_pMeshData->m_pFaces[10 + k];
        for (int corner = 0; corner < 3; ++corner)
            EXPECT_EQ(part.m_pVertices[3 * k + corner].position,
                mesh->m_pMeshData->m_pVertices[source.index[corner]].position);
    }
    EXPECT_EQ(mesh->getNumberOfFaces(), 15);
    for (klMesh* p : klListItems<klMesh>(pieces))
        deleteMesh(p);
    deleteMesh(mesh);
}

TEST_F(MeshUtilities, OneMaterialExplodesIntoNothing)
{
    klMesh* mesh = makeMesh(strip(3));
    mesh->update();
    klLinkedList pieces;
    // The list starts out holding the mesh so that size 0 proves it was cleared. Clearing must not
    // delete the node's object, since the mesh is still used afterwards.
    pieces.addNode(mesh); // emptied first
    mesh->explodeMultiMaterials(&pieces);
    EXPECT_EQ(pieces.getSize(), 0);
    deleteMesh(mesh);
}

} // namespace
