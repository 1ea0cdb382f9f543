/*
 * Builds small model trees and checks how the model walks them, counts their materials, computes
 * ambient occlusion and reads occlusion values from an XML map. Most tests hang meshes under the
 * model or a gizmo, write a map into the current folder, load it and look at the values through
 * terms(). A map's mesh id is the mesh's position in the pre-order walk, so the order in which a
 * test adds its meshes decides which one an element reaches. Loaded values land both in the
 * occlusion terms and in the light vectors of the vertices.
 */
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kernel/kl_zip.h>
#include <kelvane/math/kl_tripod.h>
#include <kelvane/mesh/kl_mesh_ambient_occlusion.h>
#include <kelvane/mesh/kl_model.h>
#include <kelvane/render/material/kl_shader.h>
#include <mesh/mesh_fixture.h>
#include <support/log_lines.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using testing::ElementsAre;

namespace {

// A model whose meshes are small strips of lone triangles, each with its own vertex count.
class klModelOcclusionTest : public klMeshTest {
protected:
    void TearDown() override
    {
        // The tests do not delete the meshes they add, since those hang in the model's tree. The
        // model is deleted before the base fixture is torn down.
        KL_TRACKED_DELETE(model);
        klMeshTest::TearDown();
    }
    void SetUp() override
    {
        klMeshTest::SetUp();
        model = static_cast<klModel*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MODEL"));
    }
    // A mesh of `vertices` vertices (one face on the first three) under `parent`.
    static klMesh* addMesh(klObject* parent, const char* name, int vertices)
    {
        // `vertices` must be at least 3, because points 1 and 2 are set by index. Further vertices
        // belong to no face; they merely widen the range of idx values a map may name.
        std::vector<klVector4> points(static_cast<std::size_t>(vertices), klVector4());
        points[1] = klVector4(1.0f, 0.0f, 0.0f, 1.0f);
        points[2] = klVector4(0.0f, 1.0f, 0.0f, 1.0f);
        klMesh* mesh = makeMesh(klTestGeometryOf(points, {klTestFace(0, 1, 2)}));
        mesh->setName(name);
        parent->addChild(mesh);
        return mesh;
    }
    static klObject* addGizmo(klObject* parent)
    {
        auto* gizmo = static_cast<klObject*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_GIZMO"));
        parent->addChild(gizmo);
        return gizmo;
    }
    static std::vector<std::string> namesOf(const klLinkedList& list)
    {
        std::vector<std::string> names;
        for (klObject* object : klListItems<klObject>(list))
            names.emplace_back(object->getName());
        return names;
    }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the next statement can load it.
    static void write(const char* name, const std::string& text) { std::ofstream(name) << text; }
    static std::string map(const std::string& body)
    {
        return "<?xml version=\"1.0\"?>\n<model_occlusion_map>" + body + "</model_occlusion_map>\n";
    }
    static const klVertexAmbientOcclusionTerm* terms(klMesh* mesh)
    {
        // This is the mesh's own array, and it is NULL as long as no terms exist, which the tests
        // of refused maps use as their sign that nothing was loaded.
        return mesh->m_pMeshData->m_pAmbientOcclusionTerms;
    }

    klModel* model = nullptr;
};

} // namespace

TEST_F(klModelOcclusionTest, MeshesInPreOrderThroughOtherObjects)
{
    klMesh* a = addMesh(model, "a", 3);
    addMesh(a, "a1", 3);
    klObject* gizmo = addGizmo(model);
    addMesh(gizmo, "g1", 3);
    addMesh(model, "b", 3);
    klLinkedList list;
    // The gizmo is passed through without being listed: its child g1 comes after a1 and before b.
    model->linearizeModelHierarchy(&list);
    EXPECT_THAT(namesOf(list), ElementsAre("a", "a1", "g1", "b"));
    model->linearizeModelHierarchy(nullptr);
}

TEST_F(klModelOcclusionTest, SharedMaterialCountsOnce)
{
    const int shared = klTestMaterial("shared", 1.0f);
    const int own = klTestMaterial("own", 1.0f);
    klMesh* a = addMesh(model, "a", 3);
    klMesh* b = addMesh(addGizmo(model), "b", 3);
    // Both shaders are emptied first, so the count depends on nothing but the ids added below.
    a->getShader()->_resetMaterialsArray();
    b->getShader()->_resetMaterialsArray();
    a->getShader()->addMaterial(shared);
    b->getShader()->addMaterial(own);
    b->getShader()->addMaterial(shared);
    klLinkedList list;
    // The walk meets shared in a, then own and shared again in b. The repeat is dropped, which
    // gives 2 rather than 3 and keeps the order of first meeting.
    EXPECT_EQ(model->getNumberOfMaterials(&list), 2);
    ASSERT_EQ(list.getSize(), 2);
    EXPECT_EQ(static_cast<klMaterial*>(list.getNodeDataByIndex(0))->getMaterialId(), shared);
    EXPECT_EQ(static_cast<klMaterial*>(list.getNodeDataByIndex(1))->getMaterialId(), own);
    EXPECT_EQ(model->getNumberOfMaterials(nullptr), 2); // the table starts afresh
    EXPECT_EQ(model->_checkMaterial(nullptr), 0);
}

TEST_F(klModelOcclusionTest, EveryMeshIsOccludedByTheOthers)
{
    klMesh* inner = addMesh(model, "inner", 3);
    // A closed box about the triangle, nested under a gizmo.
    std::vector<klVector4> corners;
    // Bits 0, 1 and 2 of the corner number choose the sign of x, y and z, so corner 5 (binary 101)
    // is (5, -5, 5).
    for (int i = 0; i < 8; ++i)
        corners.emplace_back(
            (i & 1) != 0 ? 5.0f : -5.0f, (i & 2) != 0 ? 5.0f : -5.0f, (i & 4) != 0 ? 5.0f : -5.0f, 1.0f);
    // Two triangles per side, wound so that their normals point out of the box. The lone triangle
    // near the origin lies entirely inside.
    klMesh* box = makeMesh(klTestGeometryOf(corners,
        {klTestFace(0, 2, 3), klTestFace(0, 3, 1), klTestFace(4, 5, 7), klTestFace(4, 7, 6),
            klTestFace(0, 1, 5), klTestFace(0, 5, 4), klTestFace(2, 6, 7), klTestFace(2, 7, 3),
            klTestFace(0, 4, 6), klTestFace(0, 6, 2), klTestFace(1, 3, 7), klTestFace(1, 7, 5)}));
    addGizmo(model)->addChild(box);
    inner->computeVerticesNormals();
    box->computeVerticesNormals();
    klMeshProgressBarData progress;
    testing::internal::CaptureStdout();
    model->initAmbientOcclusionTerm(16, 2, &progress);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\nMesh [inner] done - Mesh index = 1\n"), std::string::npos);
    // Two meshes were finished, and the face count is 1 for the triangle plus 12 for the box.
    EXPECT_EQ(progress.m_meshIndex.load(), 2);
    EXPECT_EQ(progress.m_processedFaces.load(), 13);
    // Here 0 means fully occluded and 1 fully open. The enclosed triangle is blocked on all sides,
    // while the box corners look outwards and the triangle inside blocks nothing.
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ(terms(inner)[v].m_occlusion, 0.0f);
    for (int v = 0; v < 8; ++v)
        EXPECT_EQ(terms(box)[v].m_occlusion, 1.0f);
}

TEST_F(klModelOcclusionTest, MapFromAFile)
{
    klMesh* first = addMesh(model, "first", 8);
    klMesh* second = addMesh(addGizmo(model), "second", 4);
    // Id 1 is `second`, which has 4 vertices, so idx 4 and -1 are out of range. A mesh element
    // without an id counts as mesh 0, and id 7 names no mesh; neither case makes the load fail.
    write("map.xml",
        map("<!-- c --><mesh id=\"1\"><v idx=\"2\" occ=\"0.25\" bnx=\"1\" bny=\"0\" bnz=\"0\"/>"
            "<v idx=\"4\" occ=\"0\"/><v idx=\"-1\" occ=\"0\"/><other idx=\"3\"/>text</mesh>"
            "<mesh><v idx=\"5\"/><v idx=\"0\" occ=\"0.5\" bny=\" 2.5e-1xyz\" foo=\"1\"/></mesh>"
            "<mesh id=\"7\"><v/></mesh>"));
    ASSERT_EQ(model->loadAmbientOcclusionData("map.xml", 0), 1);
    // The second mesh: vertex 2 named, the out-of-range ones and other elements passed over.
    const klVertexAmbientOcclusionTerm* s = terms(second);
    // This and the next expectation can both hold only because == on klVector4 leaves w out. The w
    // component carries the occlusion and therefore needs its own check.
    EXPECT_EQ(s[2].m_bentNormal, klVector4(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(s[2].m_bentNormal.w, 0.25f);
    EXPECT_EQ(s[2].m_occlusion, 0.25f);
    // Vertex 3 is not named in the map, so it gets zero occlusion and a zero bent normal rather
    // than the defaults of a named vertex.
    EXPECT_EQ(s[3].m_occlusion, 0.0f);
    EXPECT_EQ(s[3].m_bentNormal, klVector4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(second->m_pMeshData->m_pVertices[2].lightVector.w, 0.25f);
    // The first mesh, by the element without id: defaults, and numbers read as atof reads them.
    const klVertexAmbientOcclusionTerm* f = terms(first);
    EXPECT_EQ(f[5].m_bentNormal, klVector4(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(f[5].m_occlusion, 1.0f);
    // " 2.5e-1xyz" reads as 0.25: the leading blank is skipped and reading stops at the first
    // character that is not part of a number. The unknown attribute foo is ignored.
    EXPECT_EQ(f[0].m_bentNormal.y, 0.25f);
    EXPECT_EQ(f[0].m_occlusion, 0.5f);
    EXPECT_EQ(f[1].m_occlusion, 0.0f);
    EXPECT_EQ(first->m_pMeshData->m_pVertices[5].lightVector, klVector4(0.0f, 1.0f, 0.0f, 1.0f));
}

TEST_F(klModelOcclusionTest, LaterElementReplacesTheEarlierOne)
{
    klMesh* mesh = addMesh(model, "m", 4);
    write("map.xml",
        map("<mesh id=\"0\"><v idx=\"1\" occ=\"0.5\"/></mesh><mesh id=\"0\"><v idx=\"2\" "
            "occ=\"0.75\"/></mesh>"));
    ASSERT_EQ(model->loadAmbientOcclusionData("map.xml", 0), 1);
    // The second element does not merge with the first. Vertex 1 was 0.5 after the first element
    // and is back at 0 because the later one starts the mesh afresh.
    EXPECT_EQ(terms(mesh)[1].m_occlusion, 0.0f);
    EXPECT_EQ(terms(mesh)[2].m_occlusion, 0.75f);
}

TEST_F(klModelOcclusionTest, RefusedMapsChangeNothing)
{
    klMesh* mesh = addMesh(model, "m", 4);
    write("other_root.xml", "<occlusion_map><mesh id=\"0\"><v idx=\"1\"/></mesh></occlusion_map>");
    write("broken.xml", "<model_occlusion_map><mesh");
    const struct {
        const char* name;
        const char* file;
    } cases[] = {{"another root", "other_root.xml"}, {"no XML", "broken.xml"}, {"no file", "missing.xml"},
        {"empty name", ""}, {"no name", nullptr}};
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(model->loadAmbientOcclusionData(file, 0), 0);
        EXPECT_EQ(terms(mesh), nullptr);
    }
    // A well-formed map is refused too when the model has no meshes. This model is not the
    // fixture's, so the test deletes it itself.
    klModel* empty = static_cast<klModel*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MODEL"));
    write("map.xml", map("<mesh/>"));
    EXPECT_EQ(empty->loadAmbientOcclusionData("map.xml", 0), 0);
    KL_TRACKED_DELETE(empty);
}

TEST_F(klModelOcclusionTest, ExternalEntitiesAreNotExpanded)
{
    klMesh* mesh = addMesh(model, "m", 4);
    write("inside.xml", "<mesh id=\"0\"><v idx=\"1\" occ=\"0.5\"/></mesh>");
    write("map.xml",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE model_occlusion_map [<!ENTITY part SYSTEM \"inside.xml\">]>\n"
        "<model_occlusion_map>&part;</model_occlusion_map>\n");
    // The map itself is accepted, but the reference is not replaced by the contents of inside.xml.
    // Had it been, mesh 0 would now have terms.
    EXPECT_EQ(model->loadAmbientOcclusionData("map.xml", 0), 1);
    EXPECT_EQ(terms(mesh), nullptr);
}

TEST_F(klModelOcclusionTest, MapFromAZipEntry)
{
    klMesh* mesh = addMesh(model, "m", 4);
    write("map.xml", map("<mesh id=\"0\"><v idx=\"3\" occ=\"0.125\"/></mesh>"));
    ASSERT_EQ(std::system("zip -q maps.zip map.xml"), 0) << "the zip program is needed";
    // With the loose file gone, the values can only come from the archive.
    std::remove("map.xml");
    const int archive = klOpenZIP("maps.zip");
    ASSERT_GT(archive, 0);
    // The entry was stored as map.xml, so this also shows that the case of the name does not
    // matter.
    EXPECT_EQ(model->loadAmbientOcclusionData("MAP.XML", archive), 1);
    EXPECT_EQ(terms(mesh)[3].m_occlusion, 0.125f);

    EXPECT_EQ(model->loadAmbientOcclusionData("none.xml", archive), 0);
    EXPECT_THAT(klTestLog::lines(),
        testing::Contains(
            "2 klModel::load_klmdl(): unable to load the file [none.xml] from the zip archive."));
    klCloseZIP(archive);
}

TEST_F(klModelOcclusionTest, NumbersReadTheSameInACommaLocale)
{
    const char* found = nullptr;
    // setlocale() returns NULL for a locale that is not installed, so the first name that succeeds
    // is kept and stays active for the rest of the test.
    for (const char* name :
        {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "fr_FR.utf8", "ru_RU.UTF-8", "nl_NL.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            found = name;
            break;
        }
    if (found == nullptr && std::system("localedef -i de_DE -f UTF-8 ./kl_comma >/dev/null 2>&1") == 0) {
        // None installed: compile one into the test's own folder, under a name the C library has
        // not looked up and failed to find already, and point the library at the folder.
        setenv("LOCPATH", std::filesystem::current_path().c_str(), 1);
        if (std::setlocale(LC_NUMERIC, "kl_comma") != nullptr)
            found = "kl_comma";
    }
    if (found == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma can be had";
    // A precondition: atof() must stop at the full stop and return 0 here, otherwise the locale
    // would prove nothing about the loader.
    ASSERT_EQ(std::atof("0.375"), 0.0) << "the locale reads a full stop as a decimal point";
    klMesh* mesh = addMesh(model, "m", 4);
    write("map.xml", map("<mesh id=\"0\"><v idx=\"1\" occ=\"0.375\" bnx=\"-1.5e0\"/></mesh>"));
    const int result = model->loadAmbientOcclusionData("map.xml", 0);
    // The locale belongs to the whole process. It is put back before the result is asserted,
    // because a failing ASSERT leaves the test at once.
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_EQ(result, 1) << found;
    EXPECT_EQ(terms(mesh)[1].m_occlusion, 0.375f);
    EXPECT_EQ(terms(mesh)[1].m_bentNormal.x, -1.5f);
}

TEST_F(klModelOcclusionTest, NumbersReadAsAtoiAndAtofReadThem)
{
    // The C library in the "C" locale is the reference; each text goes in as `occ` and `idx`.
    const char* texts[] = {"0.5", "  -2.5e1x", "+3", "--1", "+-1", "-+2", "abc", "", ".25", "0x1p-2", "-0x-1",
        "0x", "1e-60", "99999999999", "-7 "};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // A new model for each text, so that no terms from the previous one can pass for a result.
        KL_TRACKED_DELETE(model);
        model = static_cast<klModel*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MODEL"));
        klMesh* occ = addMesh(model, "occ", 4);
        klMesh* idx = addMesh(model, "idx", 4);
        write("map.xml",
            map(std::string("<mesh><v idx=\"1\" occ=\"") + text + "\"/></mesh><mesh id=\"1\"><v idx=\"" + text
                + "\" bnx=\"7\"/></mesh>"));
        ASSERT_EQ(model->loadAmbientOcclusionData("map.xml", 0), 1);
        EXPECT_EQ(terms(occ)[1].m_occlusion, static_cast<float>(std::atof(text)));
        // strtol() stands in for atoi(), whose behaviour is undefined when the value does not fit
        // an int, as with 99999999999.
        const long index = std::strtol(text, nullptr, 10);
        // At most one vertex may carry the 7. "+3" marks vertex 3, "abc" reads as 0 and marks
        // vertex 0, and "-7 " marks none.
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ(terms(idx)[v].m_bentNormal.x == 7.0f, v == index) << v;
    }
}

TEST_F(klModelOcclusionTest, MeshNotNamedKeepsItsTerms)
{
    klMesh* first = addMesh(model, "first", 3);
    klMesh* second = addMesh(model, "second", 3);
    write("map.xml", map("<mesh id=\"1\"><v idx=\"0\" occ=\"0.5\"/></mesh>"));
    ASSERT_EQ(model->loadAmbientOcclusionData("map.xml", 0), 1);
    // The second map names mesh 0 alone, so mesh 1 must keep both its terms and its light vectors
    // from the first load.
    write("map.xml", map("<mesh id=\"0\"><v idx=\"2\" occ=\"0.25\"/></mesh>"));
    ASSERT_EQ(model->loadAmbientOcclusionData("map.xml", 0), 1);
    EXPECT_EQ(terms(first)[2].m_occlusion, 0.25f);
    EXPECT_EQ(terms(second)[0].m_occlusion, 0.5f);
    EXPECT_EQ(second->m_pMeshData->m_pVertices[0].lightVector.w, 0.5f);
}
