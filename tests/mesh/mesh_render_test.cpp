/*
 * Drives a klMesh's drawing, picking, transparent-face sorting and hardware-buffer updates with a
 * recording core installed in place of the engine's own, then checks which core calls were made
 * and in what order. The fixture starts the engine, installs the core and builds small meshes of
 * separate triangles, and the tests change the mesh's shader, materials or raw record before
 * calling it. Because the mesh changes its record and render state around a draw, the core copies
 * both at the moment of the call, and tests read those copies from its draw list. Picking and
 * sorting are checked against simple double-precision versions written here. The call log and the
 * draw list are cleared separately, so a test that clears the log can still index earlier draws.
 */
#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/mesh/kl_mesh_picking.h>
#include <kelvane/mesh/kl_mesh_subset.h>
#include <kelvane/platform/kl_random.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/material/kl_shader_program.h>
#include <kelvane/render/material/kl_shader_program_manager.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_manager.h>
#include <kelvane/render/view/kl_camera.h>
#include <mesh/mesh_geometry.h>
#include <objects/primitives/test_textures.h>
#include <support/recording_core.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// The recording core's calls, and for each mesh draw what the core could read at that moment:
// the render state applied last, the record's draw range, texture contexts and
// vertex-attribute use states.
class klDrawWatchingCore final : public klRecordingCoreCalls {
public:
    // A snapshot taken by value during the draw call. The mesh puts some of these record fields
    // back afterwards (the attribute use states are 0 again once renderSubset returns), so reading
    // them from the mesh after the call would show the wrong values.
    struct Draw {
        std::string name;
        klRenderStateData state;
        // Stays 0 for the draws whose core call carries no unit count; contexts is then empty.
        int units = 0;
        std::vector<const klTextureContext*> contexts;
        // Must have at least as many entries as the record's m_vertexAttributeStates, since watch
        // copies that whole array into it without a bound of its own.
        std::array<int, 5> useStates {};
        // Points into the mesh's own face array, so it is good for comparing with m_pFaces plus an
        // offset while that mesh is alive.
        const klMeshFace* firstFace = nullptr;
        int numFaces = 0;
        int startFace = 0;
    };

    // The initializers read both global pointers before the body overwrites them. Setting the two
    // together matters because the engine can reach its core through either one.
    klDrawWatchingCore()
        : m_previousCurrent(m_pInstance)
        , m_previousStarted(g_pRenderingCore)
    {
        m_pInstance = this;
        g_pRenderingCore = this;
    }
    // Gives back the pointers saved at construction, so these cores must be destroyed in the
    // reverse order of their creation. Otherwise a pointer to a destroyed core would be installed
    // again.
    ~klDrawWatchingCore() override
    {
        m_pInstance = m_previousCurrent;
        g_pRenderingCore = m_previousStarted;
    }

    void _applyRenderingStates(const klRenderStateData* states, klBitset32 groups) override
    {
        klRecordingCoreCalls::_applyRenderingStates(states, groups);
        // The record is copied because the caller may change it after the call. A null pointer
        // leaves the previous copy in place, so a draw's state is that of the last call that
        // passed a record, even one made for an earlier draw.
        if (states != nullptr)
            m_state = *states;
    }
    void _renderMultitexturedMesh(const klMeshData* mesh, int units) override
    {
        // The call is logged first and the snapshot follows, both before control returns to the
        // mesh, which may then reset its record.
        klRecordingCoreCalls::_renderMultitexturedMesh(mesh, units);
        watch("_renderMultitexturedMesh", *mesh, units);
    }
    void _renderNonTexturedMesh(const klMeshData* mesh) override
    {
        klRecordingCoreCalls::_renderNonTexturedMesh(mesh);
        watch("_renderNonTexturedMesh", *mesh, 0);
    }
    void _renderMultitexturedMesh_v1(const klMeshData* mesh) override
    {
        klRecordingCoreCalls::_renderMultitexturedMesh_v1(mesh);
        watch("_renderMultitexturedMesh_v1", *mesh, 0);
    }

    std::vector<Draw> draws;

private:
    void watch(const char* name, const klMeshData& mesh, int units)
    {
        Draw draw;
        draw.name = name;
        draw.state = m_state;
        draw.units = units;
        // The clamp makes a negative unit count yield an empty list; without it the end pointer
        // would lie before the start. A count of 2 copies the contexts of units 0 and 1.
        draw.contexts.assign(mesh.m_pTextureContexts, mesh.m_pTextureContexts + std::max(units, 0));
        std::copy(std::begin(mesh.m_vertexAttributeStates), std::end(mesh.m_vertexAttributeStates),
            draw.useStates.begin());
        draw.firstFace = mesh.m_pDrawFirstFace;
        draw.numFaces = mesh.m_drawNumFaces;
        draw.startFace = mesh.m_drawStartFace;
        draws.push_back(draw);
    }

    klRenderingCore* m_previousCurrent;
    klRenderingCore* m_previousStarted;
    // Survives between draws and is not reset by clearing the draw list or the call log.
    klRenderStateData m_state;
};

// Used as a filter on the log. Overlay calls such as _renderLine and _renderBoundingBox are not in
// it, so lists filtered by it show mesh and triangle draws alone.
const std::initializer_list<std::string_view> kDrawCalls = {"_renderMesh", "_renderWireframeMesh",
    "_renderMultitexturedMesh", "_renderMultitexturedMesh_v1", "_renderNonTexturedMesh", "_renderTriangle"};

klMaterialManager& materials()
{
    return *klMaterialManager::getInstance();
}

// Returns the id by which tests name the material to shaders, faces and renderSubset. An opacity
// below 1, such as 0.5, makes its faces count as transparent when the mesh is preprocessed.
int makeMaterial(const char* name, float opacity)
{
    return klTestMaterial(name, opacity);
}

// Triangle k has its own three vertices: (k, 0, z), (k + 1, 0, z), (k, 1, z) with z = depths[k].
void fillTriangles(klMesh& mesh, const std::vector<float>& depths)
{
    std::vector<klVector4> positions;
    std::vector<klMeshFace> faces;
    for (std::size_t k = 0; k < depths.size(); ++k) {
        const float x = static_cast<float>(k);
        positions.insert(positions.end(),
            {klVector4(x, 0.0f, depths[k], 1.0f), klVector4(x + 1.0f, 0.0f, depths[k], 1.0f),
                klVector4(x, 1.0f, depths[k], 1.0f)});
        // No vertex is shared: triangle 2 uses vertices 6, 7 and 8. Tests can therefore move one
        // triangle without touching its neighbours, and can recover a triangle's number from a
        // face as index[0] / 3 after faces have been reordered.
        const auto base = static_cast<std::uint32_t>(3 * k);
        faces.push_back(klTestFace(base, base + 1, base + 2));
    }
    klTestFill(mesh, klTestGeometryOf(positions, faces));
}

// Field by field: the records have padding where pointers are 64 bits.
void expectSameState(const klRenderStateData& expected, const klRenderStateData& actual)
{
    // Written as one boolean check, so a failure tells that some state differs but not which; the
    // mode and factor fields below report their values.
    EXPECT_TRUE(
        std::equal(std::begin(expected.m_states), std::end(expected.m_states), std::begin(actual.m_states)));
    EXPECT_EQ(actual.m_faceCullingMode, expected.m_faceCullingMode);
    EXPECT_EQ(actual.m_polygonRenderingMode, expected.m_polygonRenderingMode);
    EXPECT_EQ(actual.m_blendingSourceFactor, expected.m_blendingSourceFactor);
    EXPECT_EQ(actual.m_blendingDestinationFactor, expected.m_blendingDestinationFactor);
    EXPECT_EQ(actual.m_depthBufferWritingMode, expected.m_depthBufferWritingMode);
    for (int u = 0; u < KL_RENDER_STATE_TEXTURE_UNITS; ++u)
        EXPECT_EQ(actual.m_textureUnits[u].m_context, expected.m_textureUnits[u].m_context);
}

// Holds the engine, the recording core and the meshes for one test. The order in SetUp and
// TearDown is mirrored: the core is installed after startup and removed before shutdown, so the
// engine starts and stops with its own core pointers in place.
class MeshRender : public testing::Test {
protected:
    void SetUp() override
    {
        KelvaneEngine::getInstance()->startup(0, nullptr);
        core.emplace();
        // Four units put unit 3 within the limit, so in the texture test it is the gap at unit 2
        // that ends the count, not the core's maximum. The next two answers are for the bump
        // mapping test, which has to obtain a shader program.
        core->setAnswer("_getMaxNumberOfTexturingUnits", 4);
        core->setAnswer("_isHLSLSupported", 1);
        core->setAnswer("_createShaderObject", 7u);
    }
    void TearDown() override
    {
        // Meshes go first, while the recording core is still installed to take whatever calls
        // their destruction makes; the textures and then the core follow.
        for (klMesh* mesh : meshes)
            KL_TRACKED_DELETE(mesh);
        textures.reset();
        core.reset();
        KelvaneEngine::getInstance()->shutdown();
    }

    // Creates a mesh without geometry and hands its ownership to the fixture. The returned
    // reference stays valid as more meshes are added, because the vector stores pointers. Unlike
    // the other overload it leaves the call log alone.
    klMesh& makeMesh()
    {
        meshes.push_back(
            static_cast<klMesh*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH")));
        return *meshes.back();
    }

    // A preprocessed mesh of one triangle per entry of `faceMaterials`, each of that material;
    // its shader holds exactly `shaderMaterials`.
    klMesh& makeMesh(const std::vector<int>& shaderMaterials, const std::vector<int>& faceMaterials)
    {
        klMesh& mesh = makeMesh();
        // Must come before the attribute list is allocated, because that list is sized by the face
        // count set here.
        fillTriangles(mesh, std::vector<float>(faceMaterials.size(), 0.0f));
        klMeshData& data = *mesh.m_pMeshData;
        // One material id per face, in the caller's order. The update below groups the faces by
        // material, so afterwards a face's position no longer tells its place in faceMaterials.
        data.m_pFaceAttributsList = KL_TRACKED_NEW_ARRAY(klFaceAttributs, data.m_numFaces);
        for (int f = 0; f < data.m_numFaces; ++f)
            data.m_pFaceAttributsList[f].materialId = faceMaterials[static_cast<std::size_t>(f)];
        // The order in which ids are added decides the order of the subsets: with {plain,
        // textured}, subset 1 is the textured one. Opaque materials still come before transparent
        // ones. An id that no face uses gives an empty subset.
        mesh.getShader()->clearMaterialsList();
        for (const int id : shaderMaterials)
            mesh.getShader()->addMaterial(id);
        // Builds the subsets and the sort buffer from the lists set above. The calls it makes are
        // then cleared, so a test sees just what it triggers itself.
        mesh.update();
        core->clearCalls();
        core->draws.clear();
        return mesh;
    }

    // Optional so that SetUp and TearDown choose when the core is installed and removed, rather
    // than the fixture's constructor and destructor.
    std::optional<klDrawWatchingCore> core;
    std::vector<klMesh*> meshes;
    std::optional<klTwoTestTextures> textures;
};

// Each mode is rendered twice: first with the render method state as created, when the log must
// stay empty, then with that state set to 1, when exactly one draw call of the expected kind must
// appear.
TEST_F(MeshRender, RenderDrawsTheWholeMeshByPolygonModeOnlyWhenAskedTo)
{
    const int opaque = makeMaterial("opaque", 1.0f);
    const struct {
        int mode;
        std::vector<std::string> draws;
    } cases[] = {
        {KL_MESH_POLYGON_MODE_WHOLE, {"_renderMesh"}},
        {KL_MESH_POLYGON_MODE_WIREFRAME, {"_renderWireframeMesh"}},
        {KL_MESH_POLYGON_MODE_SUBSETS, {"_renderNonTexturedMesh"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        klMesh& mesh = makeMesh({opaque}, {opaque, opaque});
        mesh.getShader()->setPolygonRenderingMode(c.mode);
        // With texturing off, subset mode must take the untextured path; both faces share one
        // material, so it makes a single draw.
        mesh.getShader()->setTexturingState(0);
        mesh.render();
        EXPECT_THAT(core->calls(), IsEmpty());

        mesh._setUseRenderMethodState(1);
        mesh.render();
        EXPECT_EQ(core->callNames(kDrawCalls), c.draws);
        // Fixes the order of a draw: matrices first, then material and render state, then the
        // draw, then _enable. Material or state set after the draw call would affect the next draw
        // instead.
        EXPECT_THAT(core->callNames({"_activeCurrentViewMatrix", "_setModelMatrix", "_setMaterial",
                        "_applyRenderingStates", c.draws[0], "_enable"}),
            ElementsAre("_activeCurrentViewMatrix", "_setModelMatrix", "_setMaterial",
                "_applyRenderingStates", c.draws[0], "_enable"));
        core->clearCalls();
    }
}

// The whole-mesh paths hand the full face array to the core, so one bad index must stop the draw
// altogether. Drawing a single face checks that face's own indices, so its sound neighbour can
// still be drawn.
TEST_F(MeshRender, WholeMeshDrawsAreRefusedWhileAFaceLiesOutOfRange)
{
    const int opaque = makeMaterial("opaque", 1.0f);
    klMesh& mesh = makeMesh({opaque}, {opaque, opaque});
    // Two triangles have six vertices with valid indices 0 to 5, so 6 is the smallest index out of
    // range and tests the exact bound.
    mesh.m_pMeshData->m_pFaces[1].index[2] = static_cast<std::uint32_t>(mesh.m_pMeshData->m_numVertices);
    for (const int mode : {KL_MESH_POLYGON_MODE_WHOLE, KL_MESH_POLYGON_MODE_WIREFRAME}) {
        mesh.getShader()->setPolygonRenderingMode(mode);
        mesh.renderMesh();
    }
    mesh.renderRawGeometry();
    mesh.renderFace(1, opaque);
    EXPECT_THAT(core->callNames(kDrawCalls), IsEmpty());

    mesh.renderFace(0, opaque);
    EXPECT_THAT(core->callNames(kDrawCalls), ElementsAre("_renderTriangle"));
}

TEST_F(MeshRender, RenderSubsetDrawsTheFacesOfItsMaterialWithItsTextures)
{
    textures.emplace();
    klTexture* first = textures->first;
    klTexture* second = textures->second;
    const int plain = makeMaterial("plain", 1.0f);
    const int textured = makeMaterial("textured", 1.0f);
    materials().getMaterial(textured)->setTextureId(first->getTextureID(), 0);
    materials().getMaterial(textured)->setTextureId(second->getTextureID(), 1);
    // Unit 3 is not reached: the units stop at the first without texture.
    materials().getMaterial(textured)->setTextureId(first->getTextureID(), 3);
    // Faces 0 and 2 are textured and faces 1, 3 and 4 are plain, so the subsets must hold two and
    // three faces, with plain, added first, starting at face 0.
    klMesh& mesh = makeMesh({plain, textured}, {textured, plain, textured, plain, plain});
    // A translation other than zero gives the tripod a matrix of its own, so the comparison of the
    // _setModelMatrix argument would catch an untransformed matrix.
    mesh.getTripod()->setRelativePosition(1.0f, 2.0f, 3.0f);
    mesh.update();
    mesh.getShader()->setTexturingState(1);
    // The second update may have logged calls of its own, which would otherwise mix with those of
    // the subset draw.
    core->clearCalls();

    mesh.renderSubset(textured, nullptr, 0);
    EXPECT_THAT(core->callNames({"_activeCurrentViewMatrix", "_setModelMatrix", "_setMaterial",
                    "_applyRenderingStates", "_renderMultitexturedMesh", "_enable"}),
        ElementsAre("_activeCurrentViewMatrix", "_setModelMatrix", "_setMaterial", "_applyRenderingStates",
            "_renderMultitexturedMesh", "_enable"));
    EXPECT_EQ(core->lastCall("_setModelMatrix")->arguments[0],
        klRecording::describe(mesh.getTripod()->getAbsoluteTransformationMatrix()));
    EXPECT_EQ(core->lastCall("_setMaterial")->arguments[0],
        klRecording::describe(materials().getMaterial(textured)));
    ASSERT_EQ(core->draws.size(), 1u);
    const klDrawWatchingCore::Draw& draw = core->draws[0];
    // Index 1 follows from the shader's material order; the assertion on the next line guards that
    // before the range is compared.
    const klMeshSubset& subset = mesh.m_pMeshData->m_pSubsets[1];
    ASSERT_EQ(subset.m_materialId, textured);
    EXPECT_EQ(draw.numFaces, 2);
    EXPECT_EQ(draw.startFace, subset.m_startFace);
    EXPECT_EQ(draw.firstFace, mesh.m_pMeshData->m_pFaces + subset.m_startFace);
    // Units 0 and 1 have a texture and unit 2 has none, so the count is 2 although unit 3 has one
    // again.
    EXPECT_EQ(draw.units, 2);
    EXPECT_THAT(draw.contexts, ElementsAre(first->getContext(), second->getContext()));

    // The second draw checks that the draw range is set anew for each call: it must move from the
    // textured subset to the three plain faces.
    mesh.getShader()->setTexturingState(0);
    mesh.renderSubset(plain, nullptr, 0);
    ASSERT_EQ(core->draws.size(), 2u);
    EXPECT_EQ(core->draws[1].name, "_renderNonTexturedMesh");
    EXPECT_EQ(core->draws[1].numFaces, 3);
    EXPECT_EQ(core->draws[1].startFace, 0);
}

// Each case breaks one precondition of renderSubset. The log must stay empty and the record's draw
// range and texture contexts must keep their values, so the refusal has to come before anything is
// written.
TEST_F(MeshRender, RenderSubsetDrawsAndChangesNothingWithoutADrawableSubset)
{
    const int used = makeMaterial("used", 1.0f);
    const int unused = makeMaterial("unused", 1.0f);
    const int elsewhere = makeMaterial("elsewhere", 1.0f);
    const struct {
        const char* name;
        int material;
        // Applied after the mesh is preprocessed, so the subsets were built from good data and
        // then one value is changed. For example, a subset of 3 faces starting at 0 runs past the
        // mesh's array of 2.
        void (*spoil)(klMesh&);
    } cases[] = {
        {"the material manager holds no such material", 9999, [](klMesh&) {}},
        {"no subset of that material", elsewhere, [](klMesh&) {}},
        {"an empty subset", unused, [](klMesh&) {}},
        {"a subset past the face array", used,
            [](klMesh& m) { m.m_pMeshData->m_pSubsets[0].m_numFaces = 3; }},
        {"a mesh without vertices", used, [](klMesh& m) { m.m_pMeshData->m_numVertices = 0; }},
        {"a mesh that is not renderable", used, [](klMesh& m) { m.setRenderState(0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        klMesh& mesh = makeMesh({used, unused}, {used, used});
        c.spoil(mesh);
        // A copy of the struct: counts, draw range and the context array are duplicated, while the
        // arrays behind its pointers are still shared with the mesh.
        const klMeshData before = *mesh.m_pMeshData;
        mesh.renderSubset(c.material, nullptr, 0);
        EXPECT_THAT(core->calls(), IsEmpty());
        const klMeshData& after = *mesh.m_pMeshData;
        EXPECT_EQ(after.m_pDrawFirstFace, before.m_pDrawFirstFace);
        EXPECT_EQ(after.m_drawNumFaces, before.m_drawNumFaces);
        EXPECT_EQ(after.m_drawStartFace, before.m_drawStartFace);
        EXPECT_TRUE(std::equal(std::begin(after.m_pTextureContexts), std::end(after.m_pTextureContexts),
            std::begin(before.m_pTextureContexts)));
        // Restores the count that one case sets to 0, so that TearDown deletes a mesh whose count
        // matches its vertices.
        mesh.m_pMeshData->m_numVertices = before.m_numVertices;
    }
}

// Enabling texture coordinate generation is what makes renderSubset treat the given state as a
// projector. The unfiltered log then holds two matrix calls and the draw: no material, no shader
// state, and no bounding box although it is switched on.
TEST_F(MeshRender, AProjectorRenderStateDrawsTheSubsetAloneWithoutShaderOrOverlays)
{
    const int opaque = makeMaterial("opaque", 1.0f);
    klMesh& mesh = makeMesh({opaque}, {opaque});
    mesh.setBoundingBoxRenderState(1);
    klRenderState projector;
    projector.enable(KL_RENDER_STATE_TEXTURE_COORDS_GENERATION);
    mesh.renderSubset(opaque, &projector, 0);
    EXPECT_THAT(core->callNames(),
        ElementsAre("_activeCurrentViewMatrix", "_setModelMatrix", "_renderMultitexturedMesh_v1"));

    // Any other render state is applied after the shader's, just before the draw.
    core->clearCalls();
    klRenderState other;
    other.enable(KL_RENDER_STATE_FOG);
    mesh.setBoundingBoxRenderState(0);
    mesh.renderSubset(opaque, &other, 0);
    // The projector's draw is still entry 0, since clearCalls empties the log but not the draw
    // list; this draw is entry 1.
    ASSERT_EQ(core->draws.size(), 2u);
    EXPECT_EQ(core->draws[1].state.m_states[KL_RENDER_STATE_FOG], 1);
    // One application comes from the shader and one from the given state. The snapshot keeps the
    // later of the two, so the fog bit seen in it also shows which came last.
    EXPECT_EQ(core->countCalls("_applyRenderingStates"), 2);
}

// Draws the same subset twice, once in the bump mapping pass and once in pass 1, so that the
// second draw shows that the first left the material, the program and its attributes intact.
TEST_F(MeshRender, TheBumpMappingPassDrawsWithoutUnitOneAndWithoutProgram)
{
    textures.emplace();
    klTexture* base = textures->first;
    klTexture* bump = textures->second;
    const int id = makeMaterial("bumpy", 1.0f);
    klMaterial& material = *materials().getMaterial(id);
    material.setTextureId(base->getTextureID(), 0);
    material.setTextureId(bump->getTextureID(), 1);
    klMesh& mesh = makeMesh({id}, {id, id});
    klShader& shader = *mesh.getShader();
    shader.setTexturingState(1);
    const int programId = shader.setGPUShaderProgramObjectFromMemory(nullptr, "[Vertex_Shader]v", id);
    ASSERT_NE(programId, -1);
    klShaderProgramObject& program = *klShaderProgramManager::getInstance()->getShaderProgram(programId);
    // Bindings 2 and 4 appear as the second and fourth entries of the use states, giving {0, 1, 0,
    // 1, 0} in the ordinary pass and zeros in the bump mapping pass.
    program.bindVertexAttrib(2, "tangent");
    program.bindVertexAttrib(4, "binormal");
    core->clearCalls();

    mesh.renderSubset(id, nullptr, KL_SHADER_BUMP_MAPPING_PASS);
    mesh.renderSubset(id, nullptr, 1);
    ASSERT_EQ(core->draws.size(), 2u);
    EXPECT_EQ(core->draws[0].units, 1);
    EXPECT_THAT(core->draws[0].contexts, ElementsAre(base->getContext()));
    EXPECT_EQ(core->draws[0].useStates, (std::array<int, 5> {}));
    EXPECT_EQ(core->draws[1].units, 2);
    EXPECT_EQ(core->draws[1].useStates, (std::array<int, 5> {0, 1, 0, 1, 0}));
    // The first draw has no program call before it. The second is enclosed by two: one makes the
    // program current and the other follows the draw, so later draws do not run with it.
    EXPECT_THAT(core->callNames({"_activeShaderObject", "_renderMultitexturedMesh"}),
        ElementsAre("_renderMultitexturedMesh", "_activeShaderObject", "_renderMultitexturedMesh",
            "_activeShaderObject"));
    // Unit 1 is left out of the bump mapping draw without being removed from the material for
    // good; the pass number and the attribute states must be back at 0 as well.
    EXPECT_EQ(material.getTextureId(1), bump->getTextureID());
    EXPECT_EQ(shader.m_renderPass, 0);
    for (const int state : mesh.m_pMeshData->m_vertexAttributeStates)
        EXPECT_EQ(state, 0);
}

// A transparent material turns blending on in the render state it is drawn with; the shader's
// own state must not keep it, or the mesh's opaque subsets would be blended from then on.
TEST_F(MeshRender, TransparentSubsetsLeaveTheShadersRenderStateAsItWas)
{
    const int opaque = makeMaterial("opaque", 1.0f);
    const int glass = makeMaterial("glass", 0.5f);
    const int smoke = makeMaterial("smoke", 0.25f);
    klMesh& mesh = makeMesh({opaque, glass, smoke}, {opaque, glass, smoke});
    klShader& shader = *mesh.getShader();
    shader.setBlendingState(0);
    // Copied by value, because the pointer leads to the shader's live record and comparing that
    // with itself would prove nothing.
    const klRenderStateData before = *shader.getRenderState()->getRenderStateData();

    // The opaque subset is drawn last, after two transparent ones, so blending left on by either
    // would show up in its snapshot.
    mesh.renderSubset(glass, nullptr, 0);
    mesh.renderSubset(smoke, nullptr, 0);
    mesh.renderSubset(opaque, nullptr, 0);
    ASSERT_EQ(core->draws.size(), 3u);
    EXPECT_EQ(core->draws[0].state.m_states[KL_RENDER_STATE_BLENDING], 1);
    EXPECT_EQ(core->draws[1].state.m_states[KL_RENDER_STATE_BLENDING], 1);
    EXPECT_EQ(core->draws[2].state.m_states[KL_RENDER_STATE_BLENDING], 0);
    expectSameState(before, *shader.getRenderState()->getRenderStateData());

    // What the host pushed stays pushed.
    shader.pushAttribs(1);
    shader.setLightingState(1);
    // The draw happens between the host's push and pop. If it left an entry of its own on the
    // attribute stack, popAttribs would remove that one and the lighting change would remain.
    mesh.renderSubset(glass, nullptr, 0);
    shader.popAttribs();
    expectSameState(before, *shader.getRenderState()->getRenderStateData());
}

// The shader order is glass, opaque, smoke, but opaque is drawn first. With one opaque face, two
// glass and one smoke, the ranges start at 0, 1 and 3. Each transparent subset is drawn twice, so
// five draws are expected.
TEST_F(MeshRender, SubsetModeDrawsEachTransparentSubsetBackFacesFirstThenFrontFaces)
{
    const int opaque = makeMaterial("opaque", 1.0f);
    const int glass = makeMaterial("glass", 0.5f);
    const int smoke = makeMaterial("smoke", 0.25f);
    klMesh& mesh = makeMesh({glass, opaque, smoke}, {smoke, opaque, glass, glass});
    klShader& shader = *mesh.getShader();
    shader.setPolygonRenderingMode(KL_MESH_POLYGON_MODE_SUBSETS);
    shader.setTexturingState(0);
    // Culling off and depth writing on are the opposite of what the transparent draws use, so both
    // the change for those draws and the return to the shader's own values can be seen.
    shader.setFaceCullingState(0);
    shader.setDepthBufferReadWriteMode(1);
    const klRenderStateData before = *shader.getRenderState()->getRenderStateData();

    // renderMesh draws without the render method state that render asks for.
    mesh.renderMesh();
    // The subsets come opaque first, then in the shader's order.
    const struct {
        int startFace;
        int culling;
        // Culling front faces leaves the back faces to be drawn, so each pair goes front culling,
        // then back culling: the far side of a transparent object is blended before the near side.
        // The opaque row expects the shader's own mode, untouched.
        int cullingMode;
        // Off for transparent draws: if they wrote depth, the depth test could reject transparent
        // surfaces drawn later behind them, and those would be missing from the blend.
        int depthWriting;
        int blending;
    } expected[] = {
        {0, 0, before.m_faceCullingMode, 1, 0},
        {1, 1, KL_FACE_CULLING_FRONT, 0, 1},
        {1, 1, KL_FACE_CULLING_BACK, 0, 1},
        {3, 1, KL_FACE_CULLING_FRONT, 0, 1},
        {3, 1, KL_FACE_CULLING_BACK, 0, 1},
    };
    ASSERT_EQ(core->draws.size(), std::size(expected));
    for (std::size_t k = 0; k < std::size(expected); ++k) {
        SCOPED_TRACE(k);
        const klRenderStateData& state = core->draws[k].state;
        EXPECT_EQ(core->draws[k].startFace, expected[k].startFace);
        EXPECT_EQ(state.m_states[KL_RENDER_STATE_FACE_CULLING], expected[k].culling);
        EXPECT_EQ(state.m_faceCullingMode, expected[k].cullingMode);
        EXPECT_EQ(state.m_states[KL_RENDER_STATE_DEPTH_WRITING], expected[k].depthWriting);
        EXPECT_EQ(state.m_states[KL_RENDER_STATE_BLENDING], expected[k].blending);
    }
    expectSameState(before, *shader.getRenderState()->getRenderStateData());
}

// The mesh itself comes first, then the box, the sphere and three lines for the tripod. Taking
// every logged name that starts with _render would also reveal an extra draw.
TEST_F(MeshRender, OverlaysFollowTheSubsetDraw)
{
    const int opaque = makeMaterial("opaque", 1.0f);
    klMesh& mesh = makeMesh({opaque}, {opaque});
    mesh.setBoundingBoxRenderState(1);
    mesh.setBoundingSphereRenderState(1);
    mesh.setTripodRenderState(1);
    mesh.getShader()->setTexturingState(0);
    mesh.renderSubset(opaque, nullptr, 0);
    EXPECT_THAT(core->callNamesStartingWith("_render"),
        ElementsAre("_renderNonTexturedMesh", "_renderBoundingBox", "_renderSphere", "_renderLine",
            "_renderLine", "_renderLine"));
}

// Uses the last of three faces, so a mix-up of face numbers or vertex offsets would show in the
// arguments. The whole log must be the two matrix calls and the triangle.
TEST_F(MeshRender, RenderFaceDrawsOneTriangleWithItsMaterial)
{
    const int opaque = makeMaterial("opaque", 1.0f);
    klMesh& mesh = makeMesh({opaque}, {opaque, opaque, opaque});
    mesh.renderFace(2, opaque);
    EXPECT_THAT(
        core->callNames(), ElementsAre("_activeCurrentViewMatrix", "_setModelMatrix", "_renderTriangle"));
    const klVertex* v = mesh.m_pMeshData->m_pVertices;
    const klMeshFace& face = mesh.m_pMeshData->m_pFaces[2];
    EXPECT_THAT(core->lastCall("_renderTriangle")->arguments,
        ElementsAre(klRecording::describe(&v[face.index[0]]), klRecording::describe(&v[face.index[1]]),
            klRecording::describe(&v[face.index[2]])));

    core->clearCalls();
    // With three faces, -1 and 3 lie just outside the valid range 0 to 2. The call after the loop
    // has a good face but a material id the manager does not hold; all three must leave the log
    // empty.
    for (const int f : {-1, 3})
        mesh.renderFace(f, opaque);
    mesh.renderFace(0, 9999);
    EXPECT_THAT(core->calls(), IsEmpty());
}

// The faces of two materials go out in one draw covering the full array, with no matrix, material
// or state call, so the caller has to set those up beforehand.
TEST_F(MeshRender, RawGeometryHandsEveryFaceToTheCoreAlone)
{
    const int opaque = makeMaterial("opaque", 1.0f);
    const int glass = makeMaterial("glass", 0.5f);
    klMesh& mesh = makeMesh({opaque, glass}, {glass, opaque, glass});
    mesh.renderRawGeometry();
    EXPECT_THAT(core->callNames(), ElementsAre("_renderNonTexturedMesh"));
    ASSERT_EQ(core->draws.size(), 1u);
    EXPECT_EQ(core->draws[0].firstFace, mesh.m_pMeshData->m_pFaces);
    EXPECT_EQ(core->draws[0].numFaces, 3);
    EXPECT_EQ(core->draws[0].startFace, 0);

    klMesh& empty = makeMesh();
    // Needed because the overload without arguments does not clear what creating the mesh may have
    // logged.
    core->clearCalls();
    empty.renderRawGeometry();
    EXPECT_THAT(core->calls(), IsEmpty());
}

// Ray and triangle in double precision (Moeller and Trumbore): t along the ray, and how far
// inside the triangle the hit lies (the least barycentric coordinate; negative outside).
struct klNaiveHit {
    // Measured in lengths of the direction vector, so it equals the distance when the direction is
    // normalized. Negative means the triangle's plane is met behind the origin.
    double t;
    double inside;
};

// Reports plane hits outside the triangle and behind the origin too, leaving the caller to judge
// by inside and t. For a = (0,0,0), b = (1,0,0), c = (0,1,0), origin (0.25, 0.25, 5) and direction
// (0, 0, -1): det is 1, u and v are 0.25, t is 5 and inside is 0.25.
std::optional<klNaiveHit> naiveIntersect(
    const double o[3], const double d[3], const double a[3], const double b[3], const double c[3])
{
    const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double p[3]
        = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
    const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    // A determinant near zero means the ray runs almost parallel to the plane or the triangle has
    // almost no area; dividing by it would give meaningless coordinates.
    if (std::fabs(det) < 1e-9)
        return std::nullopt;
    const double s[3] = {o[0] - a[0], o[1] - a[1], o[2] - a[2]};
    const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
    const double q[3]
        = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
    const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
    const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
    // The three weights sum to 1, so the point is inside exactly when the least of them is
    // positive. Its size tells how close the hit is to an edge, which the picking test uses to
    // drop doubtful rays.
    return klNaiveHit {t, std::min({u, v, 1.0 - u - v})};
}

// Reads the matrix column by column: for r = 0 it uses elements 0, 4, 8 and 12, the last being the
// x translation. The point's w is taken as 1. Widening to double before multiplying keeps float
// rounding out of the reference result.
void toWorld(const klMatrix4& m, const klVector4& p, double out[3])
{
    for (int r = 0; r < 3; ++r)
        out[r] = double(m.m[r]) * p.x + double(m.m[4 + r]) * p.y + double(m.m[8 + r]) * p.z
            + double(m.m[12 + r]);
}

// Maps a klRand value of 0 to low and 32767 to high.
float randomIn(float low, float high)
{
    return low + (high - low) * static_cast<float>(klRand()) / 32767.0f;
}

// Up to 800 rays, 20 against each of 40 random meshes, are picked both by the mesh and by a loop
// over its faces in world space. The mesh gets no materials and no update, so picking has to work
// from vertices, faces and the tripod alone.
TEST_F(MeshRender, PickingFindsTheNearestFaceInFrontOfTheRayAsANaiveTestDoes)
{
    // A fixed seed makes a failing run repeatable.
    klSRand(2026);
    int hits = 0;
    int compared = 0;
    for (int trial = 0; trial < 40; ++trial) {
        klMesh& mesh = makeMesh();
        fillTriangles(mesh, std::vector<float>(12, 0.0f));
        klMeshData& data = *mesh.m_pMeshData;
        for (int v = 0; v < data.m_numVertices; ++v)
            data.m_pVertices[v].position
                = klVector4(randomIn(-2.0f, 2.0f), randomIn(-2.0f, 2.0f), randomIn(-2.0f, 2.0f), 1.0f);
        // Moves and turns the mesh so that picking must account for the transform. The ray is in
        // world space, so the naive test takes the vertices there with the same matrix.
        mesh.getTripod()->setRelativePosition(
            randomIn(-3.0f, 3.0f), randomIn(-3.0f, 3.0f), randomIn(-3.0f, 3.0f));
        mesh.getTripod()->setRelativeOrientation(randomIn(0.0f, 360.0f), 0.3f, 0.8f, 0.5f);
        const klMatrix4& m = *mesh.getTripod()->getAbsoluteTransform();

        for (int ray = 0; ray < 20; ++ray) {
            klMeshPicking rec;
            rec.m_rayOrigin
                = klVector4(randomIn(-1.0f, 1.0f), randomIn(-1.0f, 1.0f), randomIn(-1.0f, 1.0f), 1.0f);
            rec.m_rayDirection
                = klVector4(randomIn(-1.0f, 1.0f), randomIn(-1.0f, 1.0f), randomIn(-1.0f, 1.0f), 1.0f);
            // Unit length makes m_distance comparable with the naive t.
            rec.m_rayDirection.normalize();
            // A marker beyond the range the rays start from; a miss must leave it as it is.
            rec.m_hitPoint = klVector4(9.0f, 9.0f, 9.0f, 1.0f);
            const double o[3] = {rec.m_rayOrigin.x, rec.m_rayOrigin.y, rec.m_rayOrigin.z};
            const double d[3] = {rec.m_rayDirection.x, rec.m_rayDirection.y, rec.m_rayDirection.z};
            int naiveFace = -1;
            // The same starting distance the mesh reports for a miss, checked below as 1.0e13f.
            double naiveT = 1e13;
            bool ambiguous = false;
            for (int f = 0; f < data.m_numFaces; ++f) {
                double a[3], b[3], c[3];
                toWorld(m, data.m_pVertices[data.m_pFaces[f].index[0]].position, a);
                toWorld(m, data.m_pVertices[data.m_pFaces[f].index[1]].position, b);
                toWorld(m, data.m_pVertices[data.m_pFaces[f].index[2]].position, c);
                const std::optional<klNaiveHit> hit = naiveIntersect(o, d, a, b, c);
                if (!hit)
                    continue;
                // Rays that graze an edge, the origin or another hit are left out: float and
                // double may rightly disagree there.
                if (std::fabs(hit->inside) < 1e-3 || std::fabs(hit->t) < 1e-3
                    || (hit->inside > 0.0 && std::fabs(hit->t - naiveT) < 1e-3))
                    ambiguous = true;
                // The strict comparison keeps the earlier face on equal distances, the rule the
                // next test checks on the mesh itself.
                if (hit->inside > 0.0 && hit->t > 0.0 && hit->t < naiveT) {
                    naiveT = hit->t;
                    naiveFace = f;
                }
            }
            if (ambiguous)
                continue;
            ++compared;
            const int result = mesh.doPicking(&rec);
            EXPECT_EQ(rec.m_faceIndex, naiveFace);
            EXPECT_EQ(result, naiveFace >= 0 ? 1 : 0);
            if (naiveFace < 0) {
                EXPECT_EQ(rec.m_distance, 1.0e13f);
                EXPECT_EQ(rec.m_hitPoint, klVector4(9.0f, 9.0f, 9.0f, 1.0f));
                continue;
            }
            ++hits;
            EXPECT_NEAR(rec.m_distance, naiveT, 1e-3);
            // The hit point must be origin + direction * t in world space, not in the mesh's own
            // space.
            EXPECT_NEAR(rec.m_hitPoint.x, o[0] + d[0] * naiveT, 1e-3);
            EXPECT_NEAR(rec.m_hitPoint.y, o[1] + d[1] * naiveT, 1e-3);
            EXPECT_NEAR(rec.m_hitPoint.z, o[2] + d[2] * naiveT, 1e-3);
        }
    }
    // The draw of random rays must have tried both roads often.
    EXPECT_GT(hits, 50);
    // Misses are counted too: without this bound, rays that hit nearly everywhere would leave the
    // miss path barely tested.
    EXPECT_GT(compared - hits, 50);
}

// The ray starts at z = 5 and goes down. Face 0 at z = 10 would be met at t = -5 and must be
// ignored; faces 1 and 2 are met at 5 at the same point, and the lower index wins.
TEST_F(MeshRender, PickingKeepsTheFirstOfEqualHitsAndSkipsFacesBehindOrOutOfRange)
{
    klMesh& mesh = makeMesh();
    fillTriangles(mesh, {10.0f, 0.0f, 0.0f});
    klMeshData& data = *mesh.m_pMeshData;
    // Face 0 lies behind the ray's origin; faces 1 and 2 are one triangle in front of it.
    for (int v = 3; v < 6; ++v)
        data.m_pVertices[v].position.x -= 1.0f;
    // Copies the face record, so both name vertices 3 to 5. Changing face 1's index later leaves
    // face 2 intact.
    data.m_pFaces[2] = data.m_pFaces[1];
    klMeshPicking rec;
    rec.m_rayOrigin = klVector4(0.25f, 0.25f, 5.0f, 1.0f);
    rec.m_rayDirection = klVector4(0.0f, 0.0f, -1.0f, 1.0f);
    EXPECT_EQ(mesh.doPicking(&rec), 1);
    EXPECT_EQ(rec.m_faceIndex, 1);
    EXPECT_FLOAT_EQ(rec.m_distance, 5.0f);
    EXPECT_EQ(rec.m_hitPoint, klVector4(0.25f, 0.25f, 0.0f, 1.0f));

    // The vertex count is one past the last valid index, so face 1 drops out and face 2 is found.
    // The same record is passed again and still holds distance 5, so the search must start afresh
    // instead of looking for something nearer than the last result.
    data.m_pFaces[1].index[0] = static_cast<std::uint32_t>(data.m_numVertices);
    EXPECT_EQ(mesh.doPicking(&rec), 1);
    EXPECT_EQ(rec.m_faceIndex, 2);
    EXPECT_EQ(mesh.doPicking(nullptr), 0);
}

TEST_F(MeshRender, TransparentFacesSortAsANaiveOrderByCameraDepth)
{
    const int opaque = makeMaterial("opaque", 1.0f);
    const int glass = makeMaterial("glass", 0.5f);
    // A camera at z = 100 looking down -z.
    klCamera camera;
    // Moves the world by -100 along z, so a vertex at world z = 8 gets camera depth -92, and a
    // larger depth means nearer to the camera.
    camera.getViewMatrix()->createTranslationMatrix(0.0f, 0.0f, -100.0f);
    klSRand(7);
    // The value 0 selects the other direction, decreasing depth, as the comparison in the naive
    // sort shows.
    for (const int mode : {KL_MESH_SORT_INCREASING_DEPTH, 0}) {
        for (const int count : {2, 3, 17, 64}) {
            SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(count));
            std::vector<int> faceMaterials(static_cast<std::size_t>(count), glass);
            // Two opaque faces at the front make the transparent range start at 2, so a sort that
            // wrongly began at face 0 would disturb them.
            faceMaterials.insert(faceMaterials.begin(), {opaque, opaque});
            klMesh& mesh = makeMesh({opaque, glass}, faceMaterials);
            klMeshData& data = *mesh.m_pMeshData;
            ASSERT_EQ(data.m_numTransparentFaces, count);
            ASSERT_EQ(data.m_firstTransparentFaceIndex, 2);
            // Depths in steps of 1/8, so that every sum and key is exact in float; some repeat.
            for (int v = 0; v < data.m_numVertices; ++v)
                data.m_pVertices[v].position.z = static_cast<float>(klRand() % 1000) / 8.0f;
            mesh.getTripod()->setRelativePosition(0.0f, 0.0f, 5.0f);
            mesh.getTripod()->update(nullptr);

            // The naive order: each face's depth in double, faces ordered by it with a stable
            // sort; ties may come in any order, so they are compared as depths only.
            const klMatrix4& world = *mesh.getTripod()->getAbsoluteTransformationMatrix();
            // The key is the sum of the three z values, with the translations added once. Vertices
            // at 1, 2 and 3 give 6 + 5 - 100 = -89. The constant part is the same for each face
            // and does not alter the order.
            auto depthOf = [&](const klMeshFace& face) {
                double sum = 0.0;
                for (const std::uint32_t i : face.index)
                    sum += data.m_pVertices[i].position.z;
                return sum + double(world.m[14]) - 100.0;
            };
            // Taken before the mesh sorts, so the reference starts from the same faces in the same
            // order.
            std::vector<klMeshFace> naive(data.m_pFaces + 2, data.m_pFaces + 2 + count);
            std::stable_sort(naive.begin(), naive.end(), [&](const klMeshFace& a, const klMeshFace& b) {
                return mode == KL_MESH_SORT_INCREASING_DEPTH ? depthOf(a) < depthOf(b)
                                                             : depthOf(a) > depthOf(b);
            });
            const klMeshFace opaqueFaces[2] = {data.m_pFaces[0], data.m_pFaces[1]};
            // Cleared by hand so that the 1 expected at the end can only come from the sort, which
            // must have the changed face order sent to the index buffer.
            data.m_indexBufferUpdate = 0;

            // The camera and the mode have to be set before the sort, which reads both from the
            // mesh.
            mesh._setCamera(&camera);
            mesh._setTransparentFacesInCameraSpaceSortingMode(mode);
            mesh._sortTransparentFacesInCameraSpace();
            for (int k = 0; k < count; ++k) {
                const klMeshFace& sorted = data.m_pFaces[2 + k];
                EXPECT_EQ(depthOf(sorted), depthOf(naive[static_cast<std::size_t>(k)])) << k;
            }
            // Checks that the sort lost and doubled nothing. Ordering both copies by first index
            // lines up the same faces, since each triangle has its own vertices and that index is
            // unique.
            std::vector<klMeshFace> after(data.m_pFaces + 2, data.m_pFaces + 2 + count);
            auto byIndex = [](const klMeshFace& a, const klMeshFace& b) { return a.index[0] < b.index[0]; };
            std::sort(after.begin(), after.end(), byIndex);
            std::sort(naive.begin(), naive.end(), byIndex);
            for (int k = 0; k < count; ++k)
                EXPECT_EQ(std::memcmp(&after[k], &naive[k], sizeof(klMeshFace)), 0);
            EXPECT_EQ(std::memcmp(opaqueFaces, data.m_pFaces, sizeof opaqueFaces), 0);
            EXPECT_EQ(data.m_indexBufferUpdate, 1);
        }
    }
}

// Faces are drawn one subset at a time with the subset's material: the sort must not move a face
// into another material's range, nor leave a face normal behind.
TEST_F(MeshRender, TransparentFacesSortWithinTheirOwnMaterialWithTheirNormals)
{
    const int opaque = makeMaterial("opaque", 1.0f);
    const int glass = makeMaterial("glass", 0.5f);
    const int smoke = makeMaterial("smoke", 0.25f);
    klCamera camera;
    klSRand(11);
    // Glass and smoke have five faces each, interleaved, with one opaque face at place 3. A sort
    // over the whole transparent range would mix the two materials.
    const std::vector<int> faceMaterials
        = {glass, smoke, glass, opaque, smoke, glass, smoke, glass, smoke, smoke, glass};
    for (const int mode : {KL_MESH_SORT_INCREASING_DEPTH, 0}) {
        SCOPED_TRACE(mode);
        klMesh& mesh = makeMesh({opaque, glass, smoke}, faceMaterials);
        klMeshData& data = *mesh.m_pMeshData;
        ASSERT_EQ(data.m_numTransparentFaces, 10);
        for (int v = 0; v < data.m_numVertices; ++v)
            data.m_pVertices[v].position.z = static_cast<float>(klRand() % 1000) / 8.0f;
        // Each face's normal before the sort, by the face's place in faceMaterials.
        mesh._setNormalsUpdateState(1);
        // Runs after the depths change and before the sort, so the normals belong to the final
        // geometry and to the order the faces have at that point.
        mesh.computeVerticesNormals();
        std::vector<klVector4> normalOf(faceMaterials.size());
        // Keyed by the triangle's own number instead of f, since preprocessing has already
        // regrouped the faces: the face with vertices 9 to 11 is stored under 3 wherever it now
        // lies.
        for (int f = 0; f < data.m_numFaces; ++f)
            normalOf[data.m_pFaces[f].index[0] / 3] = data.m_pFaceNormals[f];
        mesh._setCamera(&camera);
        mesh._setTransparentFacesInCameraSpaceSortingMode(mode);
        mesh._sortTransparentFacesInCameraSpace();

        // Triangle k has the vertices 3k to 3k + 2 (fillTriangles), so each face names its own
        // place in faceMaterials.
        auto depthOf = [&](const klMeshFace& face) {
            double sum = 0.0;
            for (const std::uint32_t i : face.index)
                sum += data.m_pVertices[i].position.z;
            return sum;
        };
        // Walks the subset ranges, checking that each face still has its subset's material and
        // that its normal moved along with it.
        for (int s = 0; s < data.m_numSubsets; ++s) {
            const klMeshSubset& subset = data.m_pSubsets[s];
            SCOPED_TRACE(subset.m_materialId);
            for (int f = subset.m_startFace; f < subset.m_startFace + subset.m_numFaces; ++f) {
                EXPECT_EQ(faceMaterials[data.m_pFaces[f].index[0] / 3], subset.m_materialId) << f;
                EXPECT_EQ(data.m_pFaceNormals[f], normalOf[data.m_pFaces[f].index[0] / 3]) << f;
                // The first face of a range has no predecessor in the same material, and opaque
                // faces are not depth sorted.
                if (f == subset.m_startFace || subset.m_materialId == opaque)
                    continue;
                const double previous = depthOf(data.m_pFaces[f - 1]);
                const double current = depthOf(data.m_pFaces[f]);
                if (mode == KL_MESH_SORT_INCREASING_DEPTH)
                    EXPECT_LE(previous, current) << f;
                else
                    EXPECT_GE(previous, current) << f;
            }
        }
    }
}

// Without a camera there is no depth to sort by, and one face has no order. In both cases the
// faces must stay byte for byte the same and the index buffer must not be marked for an update.
TEST_F(MeshRender, TheTransparentFaceSortLeavesTooFewFacesOrNoCameraAlone)
{
    const int glass = makeMaterial("glass", 0.5f);
    klCamera camera;
    const struct {
        const char* name;
        std::vector<int> faces;
        klCamera* camera;
    } cases[] = {
        {"one transparent face", {glass}, &camera},
        {"no sorting camera", {glass, glass, glass}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        klMesh& mesh = makeMesh({glass}, c.faces);
        klMeshData& data = *mesh.m_pMeshData;
        for (int v = 0; v < data.m_numVertices; ++v)
            data.m_pVertices[v].position.z = static_cast<float>(-v);
        const std::vector<klMeshFace> before(data.m_pFaces, data.m_pFaces + data.m_numFaces);
        data.m_indexBufferUpdate = 0;
        mesh._setCamera(c.camera);
        mesh._sortTransparentFacesInCameraSpace();
        EXPECT_EQ(std::memcmp(before.data(), data.m_pFaces, before.size() * sizeof(klMeshFace)), 0);
        EXPECT_EQ(data.m_indexBufferUpdate, 0);
    }
}

// The arguments are the last and the first entry, both inclusive. With four entries, (4, 0) ends
// one past the buffer and (2, -1) starts before it, so both are refused; (2, 1) sorts entries 1
// and 2 and leaves 0 and 3 in place.
TEST_F(MeshRender, TheSortStepSortsOnlyARangeInsideItsBuffer)
{
    const int glass = makeMaterial("glass", 0.5f);
    klMesh& mesh = makeMesh({glass}, {glass, glass, glass, glass});
    klMeshTransparentFaceEntry* entries = mesh.m_pMeshData->m_pTransparentFaceSortBuffer;
    const float depths[4] = {4.0f, 3.0f, 2.0f, 1.0f};
    // The third index records the entry's starting position, so the test can tell whether the face
    // travels with its depth.
    for (int k = 0; k < 4; ++k)
        entries[k] = klMeshTransparentFaceEntry {{0, 0, static_cast<std::uint32_t>(k)}, depths[k]};
    mesh._sortTransparentFaces(4, 0);
    mesh._sortTransparentFaces(2, -1);
    EXPECT_EQ(entries[0].depth, 4.0f);
    // Depths 3 and 2 are swapped, giving 4, 2, 3, 1.
    mesh._sortTransparentFaces(2, 1);
    EXPECT_THAT(
        (std::array<float, 4> {entries[0].depth, entries[1].depth, entries[2].depth, entries[3].depth}),
        ElementsAre(4.0f, 2.0f, 3.0f, 1.0f));
    EXPECT_EQ(entries[1].index[2], 2u);
}

// While the hardware state is on, an update destroys, creates and refills the vertex buffer and
// then the index buffer, as far as their flags are set. Updating does not clear the flags, so the
// next update repeats the work.
TEST_F(MeshRender, HardwareBuffersAreRebuiltAtEveryUpdateWhileTheirFlagsAreSet)
{
    const int opaque = makeMaterial("opaque", 1.0f);
    klMesh& mesh = makeMesh({opaque}, {opaque});
    klMeshData& data = *mesh.m_pMeshData;
    EXPECT_EQ(mesh.getUseHardwareVertexBufferState(), 0);
    const std::string record = klRecording::describe(&data);
    // The expected texts in order: the first three belong to the vertex buffer, the last three to
    // the index buffer. The checks below compare with either half.
    const std::vector<std::string> rebuild
        = {"_destroyVertexBuffer(" + record + ", 0)", "_createVertexBuffer(" + record + ", 0)",
            "_updateVertexBuffer(" + record + ", 1)", "_destroyIndexBuffer(" + record + ", 0)",
            "_createIndexBuffer(" + record + ", 0)", "_updateIndexBuffer(" + record + ", 2)"};
    // Filters the log down to buffer calls in the order they were made, leaving out whatever else
    // an update logs.
    auto buffers = [this] {
        return core->callTexts({"_destroyVertexBuffer", "_createVertexBuffer", "_updateVertexBuffer",
            "_destroyIndexBuffer", "_createIndexBuffer", "_updateIndexBuffer"});
    };

    mesh.update();
    EXPECT_THAT(buffers(), IsEmpty());

    mesh.setUseHardwareVertexBufferState(1);
    EXPECT_EQ(mesh.getUseHardwareVertexBufferState(), 1);
    EXPECT_EQ(data.m_useHardwareBuffers, 1);
    // The first round also shows that switching the state on made no buffer call by itself, since
    // the log has not been cleared since. The second shows that the flags outlived the first.
    for (int round = 0; round < 2; ++round) {
        mesh.update();
        EXPECT_EQ(buffers(), rebuild);
        core->clearCalls();
    }
    // With the vertex flag at 0, the index half alone is rebuilt.
    data.m_vertexBufferUpdate = 0;
    mesh.update();
    EXPECT_EQ(buffers(), std::vector<std::string>(rebuild.begin() + 3, rebuild.end()));
    core->clearCalls();
    data.m_vertexBufferUpdate = 1;
    // The mask limits the work further: the index flag is still set, yet only the vertex half is
    // rebuilt.
    mesh._updateVertexIndexBuffers(KL_MESH_UPDATE_VERTEX_BUFFER);
    EXPECT_EQ(buffers(), std::vector<std::string>(rebuild.begin(), rebuild.begin() + 3));
    core->clearCalls();

    // A value other than 1 counts as off. Switching off destroys both buffers at once, without
    // waiting for an update, and clears both flags.
    mesh.setUseHardwareVertexBufferState(2);
    EXPECT_EQ(mesh.getUseHardwareVertexBufferState(), 0);
    EXPECT_EQ(data.m_useHardwareBuffers, 0);
    EXPECT_THAT(buffers(),
        ElementsAre("_destroyVertexBuffer(" + record + ", 0)", "_destroyIndexBuffer(" + record + ", 0)"));
    EXPECT_EQ(data.m_vertexBufferUpdate, 0);
    EXPECT_EQ(data.m_indexBufferUpdate, 0);
    core->clearCalls();
    // A raised flag alone is not enough: with hardware buffers off, update makes no buffer calls.
    data.m_vertexBufferUpdate = 1;
    mesh.update();
    EXPECT_THAT(buffers(), IsEmpty());
}

} // namespace
