/*
 * Builds small trees of meshes and gizmos under a klModel and checks how far each model operation
 * reaches: the whole subtree, only the meshes linked to the model through other meshes, or just
 * its direct children. Models come from the entity factory and are recorded in `owned`, from which
 * the fixture deletes them after the test, together with the meshes added below them. Most meshes
 * are single triangles set at different x offsets, so a vertex coordinate is enough to tell which
 * mesh an operation touched or a clone came from.
 */
#include <kelvane/mesh/kl_model.h>
#include <kelvane/render/material/kl_shader.h>
#include <mesh/mesh_fixture.h>
#include <support/log_lines.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing::ElementsAre;

namespace {

// Meshes of one triangle each; the model owns what it holds and deletes it with itself.
class klModelTest : public klMeshTest {
protected:
    // Only tree roots belong in `owned`: a model deletes what it holds, so listing one of its
    // children as well would delete that child twice.
    void TearDown() override
    {
        for (klObject* object : owned)
            KL_TRACKED_DELETE(object);
        klMeshTest::TearDown();
    }
    // Registers the model for deletion at teardown. Clones do not pass through here, so a test
    // that calls clone() has to push the result onto `owned` itself.
    klModel* makeModel()
    {
        auto* model = static_cast<klModel*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MODEL"));
        owned.push_back(model);
        return model;
    }
    // A right triangle in the z = 0 plane with its corners at (x, 0), (x + 1, 0) and (x, 1). For x
    // = 10 it spans 10 to 11 in x and 0 to 1 in y, which the expected box and pivot values rely
    // on.
    static klMesh* triangle(const char* name, float x)
    {
        klMesh* mesh = makeMesh(
            klTestGeometryOf({klVector4(x, 0.0f, 0.0f, 1.0f), klVector4(x + 1.0f, 0.0f, 0.0f, 1.0f),
                                 klVector4(x, 1.0f, 0.0f, 1.0f)},
                {klTestFace(0, 1, 2)}));
        mesh->setName(name);
        return mesh;
    }
    static klObject* gizmo(const char* name)
    {
        auto* object
            = static_cast<klObject*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_GIZMO"));
        object->setName(name);
        return object;
    }
    // Names of `node`'s direct children, in order.
    static std::vector<std::string> childNames(klObject* node)
    {
        std::vector<std::string> names;
        // getChildByIndex returns null past the last child, and that ends the loop.
        for (int i = 0; klObject* child = node->getChildByIndex(i); ++i)
            names.emplace_back(child->getName());
        return names;
    }

    // A model holding `mesh`, with `below` under it.
    klModel* modelOf(klMesh* mesh, klMesh* below)
    {
        klModel* model = makeModel();
        model->addChild(mesh);
        mesh->addChild(below);
        return model;
    }
    // The first vertex's x of each direct child mesh of `node`, in order.
    static std::vector<float> firstXOfChildren(klObject* node)
    {
        std::vector<float> xs;
        // The cast is unchecked, so every direct child of `node` must be a mesh; a gizmo among
        // them would be read as one.
        for (int i = 0; klObject* child = node->getChildByIndex(i); ++i)
            xs.push_back(static_cast<klMesh*>(child)->m_pMeshData->m_pVertices[0].position.x);
        return xs;
    }

    // Roots to delete in TearDown. A test that deletes one earlier must also take it off this
    // list.
    std::vector<klObject*> owned;
};

} // namespace

TEST_F(klModelTest, TheFactoryMakesAnEmptyModel)
{
    klModel* model = makeModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->_getObjectType(), KL_OBJECT_MODEL);
    EXPECT_EQ(std::string(model->getName()), "klModel_" + std::to_string(model->getObjectId()));
    EXPECT_EQ(model->getNumberOfSubMeshes(), 0);
    EXPECT_EQ(model->getNumberOfFaces(), 0);
    // Updating a model without meshes must give the same box as a volume that is reset and then
    // updated with no data.
    model->update();
    klBoundingVolume reset;
    reset.reset();
    reset.update(nullptr);
    EXPECT_EQ(model->_getOwnBoundingVolume().m_box.m_minX, reset.m_box.m_minX);
    auto* copy = static_cast<klModel*>(model->clone());
    owned.push_back(copy);
    EXPECT_EQ(copy->getNumberOfChildren(), 0);
}

// A: a mesh with a mesh below it; G: a gizmo with a mesh below it.
TEST_F(klModelTest, MeshWalksStopAtObjectsThatAreNoMeshesFullWalksDoNot)
{
    klModel* model = makeModel();
    klMesh* a = triangle("A", 0.0f);
    klMesh* a1 = triangle("A1", 10.0f);
    klObject* g = gizmo("G");
    klMesh* g1 = triangle("G1", 20.0f);
    model->addChild(a);
    a->addChild(a1);
    model->addChild(g);
    g->addChild(g1);

    // A, A1 and G1 count, the gizmo does not: three meshes with three vertices and one face each.
    EXPECT_EQ(model->getNumberOfSubMeshes(), 3);
    EXPECT_EQ(model->getNumberOfVertices(), 9);
    EXPECT_EQ(model->getNumberOfFaces(), 3);

    // This walk goes from mesh to mesh: it reaches A1 through A but stops at G, so G1 keeps its
    // red value of 1.
    model->setVerticesColorOfAllSubMeshes(0.5f, 0.5f, 0.5f, 1.0f);
    EXPECT_FLOAT_EQ(a1->m_pMeshData->m_pVertices[0].color.r, 0.5f);
    EXPECT_FLOAT_EQ(g1->m_pMeshData->m_pVertices[0].color.r, 1.0f);

    // Scaling walks through the gizmo too: the second vertex of G1 starts at x = 20 + 1 = 21 and
    // ends at 42.
    model->scaleAllSubMeshesVertices(2.0f);
    EXPECT_FLOAT_EQ(g1->m_pMeshData->m_pVertices[1].position.x, 42.0f);
    EXPECT_FLOAT_EQ(model->getScalingFactor(), 2.0f);

    // The bounding volume is the merge of all three, the gizmo's mesh included.
    model->update();
    // After scaling, the x values run from 0 (A) to 42 (G1) and the y values from 0 to 2. Without
    // the mesh of the gizmo the width would be only 22.
    const klAxisAlignedBoundingBox& box = model->_getOwnBoundingVolume().m_box;
    EXPECT_FLOAT_EQ(box.m_width, 42.0f);
    EXPECT_FLOAT_EQ(box.m_height, 2.0f);

    // The direct child meshes alone are moved by a position reset.
    model->getTripod()->setRelativePosition(7.0f, 0.0f, 0.0f);
    // The offset is added to the vertices of A, 0 + 1 = 1, while A1 stays at its scaled 10 * 2 =
    // 20. The tripod of the model returns to the origin, and its former 7 does not end up in the
    // vertices.
    model->resetPosition(1.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(a->m_pMeshData->m_pVertices[0].position.x, 1.0f);
    EXPECT_FLOAT_EQ(a1->m_pMeshData->m_pVertices[0].position.x, 20.0f);
    EXPECT_EQ(*model->getTripod()->getRelativePosition(), klVector4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(model->getSubMeshByIndex(0), a);
    // Lookup by index covers only the direct child meshes, so neither A1 nor G1 has an index here.
    // Lookup by name searches the full depth and finds G1 below the gizmo.
    EXPECT_EQ(model->getSubMeshByIndex(1), nullptr);
    EXPECT_EQ(model->getSubMesh("G1"), g1);
}

TEST_F(klModelTest, CloneCopiesTheMeshesUnderTheirParentClones)
{
    // The gizmo itself gets no clone, so the place of G1 in the copy depends on the order of the
    // children. With the gizmo first there is no mesh clone yet to take G1, and it is left out: 2
    // meshes. With A first, G1 lands under the clone of A beside A1: 3 meshes, and x values 1 and
    // 2 below A.
    const struct {
        const char* layout;
        bool gizmoFirst;
        int meshes;
        std::vector<float> belowA;
    } cases[] = {
        {"gizmo before every mesh", true, 2, {1.0f}},
        {"mesh before the gizmo", false, 3, {1.0f, 2.0f}},
    };
    for (const auto& [layout, gizmoFirst, meshes, belowA] : cases) {
        SCOPED_TRACE(layout);
        klModel* model = makeModel();
        klMesh* a = triangle("A", 0.0f);
        klMesh* a1 = triangle("A1", 1.0f);
        klObject* g = gizmo("G");
        if (gizmoFirst)
            model->addChild(g);
        model->addChild(a);
        if (!gizmoFirst)
            model->addChild(g);
        a->addChild(a1);
        g->addChild(triangle("G1", 2.0f));
        model->getTripod()->setRelativePosition(1.0f, 2.0f, 3.0f);

        // Mesh clones keep their geometry, not their names: the first x tells them apart.
        auto* copy = static_cast<klModel*>(model->clone());
        owned.push_back(copy);
        // One direct child in both layouts, the clone of A. This also makes the cast in
        // firstXOfChildren valid, as no gizmo is present in the copy.
        EXPECT_THAT(firstXOfChildren(copy), ElementsAre(0.0f));
        EXPECT_EQ(copy->getNumberOfSubMeshes(), meshes);
        EXPECT_EQ(firstXOfChildren(copy->getChildByIndex(0)), belowA);
        EXPECT_EQ(*copy->getTripod()->getRelativePosition(), klVector4(1.0f, 2.0f, 3.0f, 1.0f));
    }
}

TEST_F(klModelTest, SharedCloningModeSharesOnlyTheDirectChildMeshes)
{
    klMesh* a = triangle("A", 0.0f);
    klMesh* a1 = triangle("A1", 1.0f);
    klModel* model = modelOf(a, a1);
    // The mode is read from the source model when it is cloned, so it has to be set before
    // clone().
    model->setMeshCloningMode(KL_MESH_CLONE_SHARED);
    auto* copy = static_cast<klModel*>(model->clone());
    owned.push_back(copy);
    auto* aCopy = static_cast<klMesh*>(copy->getChildByIndex(0));
    auto* a1Copy = static_cast<klMesh*>(aCopy->getChildByIndex(0));
    // Comparing the pointers shows whether geometry is shared: A and its clone use one data block,
    // while the clone of A1 has its own block with equal values.
    EXPECT_EQ(aCopy->m_pMeshData, a->m_pMeshData);
    EXPECT_NE(a1Copy->m_pMeshData, a1->m_pMeshData);
    EXPECT_FLOAT_EQ(a1Copy->m_pMeshData->m_pVertices[0].position.x, 1.0f);
    // The new model starts with the default mode, so a clone of it copies its meshes.
    EXPECT_EQ(copy->getMeshCloningMode(), KL_MESH_CLONE_DEEP);
    // The clones that share go before their source.
    KL_TRACKED_DELETE(copy);
    // The copy was pushed last, so this removes exactly the entry just deleted and keeps TearDown
    // from deleting it again.
    owned.pop_back();
}

TEST_F(klModelTest, ExplodingKeepsTheChildrenOfTheExplodedMeshWhereTheyWere)
{
    klModel* model = makeModel();
    // Four vertices shared by three faces, so that each face can take a material of its own.
    klMesh* hull
        = makeMesh(klTestGeometryOf({klVector4(0.0f, 0.0f, 0.0f, 1.0f), klVector4(1.0f, 0.0f, 0.0f, 1.0f),
                                        klVector4(0.0f, 1.0f, 0.0f, 1.0f), klVector4(1.0f, 1.0f, 0.0f, 1.0f)},
            {klTestFace(0, 1, 2), klTestFace(1, 3, 2), klTestFace(0, 2, 3)}));
    hull->setName("Hull");
    klMaterialManager* materials = klMaterialManager::getInstance();
    // Without the default material the hull has exactly the three materials assigned below, one
    // for each expected part.
    hull->getShader()->delKLDefaultMaterial();
    for (int f = 0; f < 3; ++f) {
        const std::string name = "part" + std::to_string(f);
        // The last two arguments are the first and last face of the range, so `f, f` covers a
        // single face.
        hull->assignMaterialToFaces(
            materials->getMaterial(materials->createMaterial(name.c_str()))->getMaterialId(), f, f);
    }
    klMesh* single = triangle("Single", 5.0f);
    model->addChild(single);
    model->addChild(hull);
    hull->getTripod()->setRelativePosition(3.0f, 4.0f, 5.0f);
    klMesh* turret = triangle("Turret", 0.0f);
    hull->addChild(turret);
    turret->getTripod()->setRelativePosition(0.0f, 1.0f, 0.0f);
    model->update();
    // Copied by value, because the tripod is updated again after the explosion. The hull offset
    // plus that of the turret gives (3, 4 + 1, 5) = (3, 5, 5).
    const klVector4 turretInWorld = *turret->getTripod()->getAbsolutePosition();

    model->explodeAllMultiMaterialsMeshes();
    // Single has one material and stays whole. The hull gives way to one numbered part per
    // material, and its child moves to the first part.
    EXPECT_THAT(childNames(model), ElementsAre("Single", "Hull_1", "Hull_2", "Hull_3"));
    EXPECT_THAT(childNames(model->getSubMesh("Hull_1")), ElementsAre("Turret"));
    // Recomputes the absolute positions, so that the comparison sees the turret under its new
    // parent and not a value from before the explosion.
    model->update();
    EXPECT_EQ(*turret->getTripod()->getAbsolutePosition(), turretInWorld);
    // Single, the three one-face parts of the hull, and the turret.
    EXPECT_EQ(model->getNumberOfFaces(), 1 + 3 + 1);
}

TEST_F(klModelTest, MaterialOperationsReachEveryMaterialOfEveryMesh)
{
    klMesh* a = triangle("A", 0.0f);
    klMesh* a1 = triangle("A1", 1.0f);
    klModel* model = modelOf(a, a1);
    klMaterialManager* materials = klMaterialManager::getInstance();
    const int paint = materials->createMaterial("paint");
    model->assignMaterialToAllSubMeshes("paint");
    // An unknown name must change nothing: both meshes still have "paint" afterwards.
    model->assignMaterialToAllSubMeshes("no such material");
    for (klMesh* mesh : {a, a1})
        EXPECT_NE(mesh->getShader()->getMaterial(paint), nullptr);

    // Both meshes use the same material of the manager, so the new value is read there once.
    model->applyNewSpecularExpFactorToAllSubMeshesMaterials(33.0f);
    EXPECT_FLOAT_EQ(materials->getMaterial(paint)->getShininess(), 33.0f);
}

TEST_F(klModelTest, DumpListsEachMeshWithItsMaterialsAndItsSubtree)
{
    klModel* model = makeModel();
    klMesh* a = triangle("A", 0.0f);
    a->getShader()->createNewMaterial("steel");
    model->addChild(a);
    klObject* g = gizmo("G");
    a->addChild(g);
    g->addChild(triangle("B", 1.0f));
    // The dump is traced at debug level, so the level has to be raised before the calls.
    KelvaneEngine::getInstance()->setTraceWritingLevel(KL_TRACE_DEBUG);
    model->dumpSubMeshes();
    // The second call shows that the mesh number runs on between dumps: A is mesh 0 at first, then
    // mesh 1.
    model->dumpSubMeshes();
    std::vector<std::string> dump;
    for (const std::string& line : klTestLog::lines())
        if (line.find("dumpSubMeshes") != std::string::npos)
            dump.push_back(line);
    // Each dump gives four lines: the numbered direct child with its material names, a root line
    // for A, one for the gizmo, and the indented, unnumbered B below it.
    EXPECT_THAT(dump,
        ElementsAre("4 klModel::dumpSubMeshes(): | mesh 0 - name:[A] - nbVerts:[3] - nbFaces:[1]. "
                    "Kelvane_Default_Material_0 steel",
            "4 klModel::dumpSubMeshes(): Hierarchy Root Object: [A]",
            "4 klModel::dumpSubMeshes(): Hierarchy Root Object: [G]",
            "4 klModel::dumpSubMeshes(): |-- mesh - name:[B] - nbVerts:[3] - nbFaces:[1]. "
            "Kelvane_Default_Material_0",
            "4 klModel::dumpSubMeshes(): | mesh 1 - name:[A] - nbVerts:[3] - nbFaces:[1]. "
            "Kelvane_Default_Material_0 steel",
            "4 klModel::dumpSubMeshes(): Hierarchy Root Object: [A]",
            "4 klModel::dumpSubMeshes(): Hierarchy Root Object: [G]",
            "4 klModel::dumpSubMeshes(): |-- mesh - name:[B] - nbVerts:[3] - nbFaces:[1]. "
            "Kelvane_Default_Material_0"));
}

TEST_F(klModelTest, PivotsMoveOnlyTheDirectChildMeshes)
{
    klMesh* a = triangle("A", 0.0f);
    klMesh* a1 = triangle("A1", 10.0f);
    klModel* model = modelOf(a, a1);
    // The pivot is taken from the box of the mesh, so the bounding volumes are brought up to date
    // first.
    model->update();

    // Mode 1: the pivot sits at the centre of the mesh's box, (0.5, 0.5, 0) for the unit triangle.
    model->initSubMeshesPivotPosition(KL_MODEL_PIVOT_AT_MESH_CENTRE);
    EXPECT_EQ(*a->getTripod()->getRelativePosition(), klVector4(0.5f, 0.5f, 0.0f, 1.0f));
    // The vertices move against the pivot, 0 - 0.5 = -0.5, so pivot plus vertex still gives the
    // old position of A.
    EXPECT_FLOAT_EQ(a->m_pMeshData->m_pVertices[0].position.x, -0.5f);
    EXPECT_FLOAT_EQ(a->m_pMeshData->m_pVertices[0].position.y, -0.5f);
    EXPECT_EQ(*a1->getTripod()->getRelativePosition(), klVector4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(a1->m_pMeshData->m_pVertices[0].position.x, 10.0f);

    // Other modes leave everything where it is.
    model->initSubMeshesPivotPosition(0);
    EXPECT_EQ(*a->getTripod()->getRelativePosition(), klVector4(0.5f, 0.5f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(a->m_pMeshData->m_pVertices[0].position.x, -0.5f);
}
