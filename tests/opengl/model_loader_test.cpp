/*
 * Runs the loader plug-in's load and save on small files that the tests mostly write into the
 * working directory themselves, then reads the meshes, materials and textures that end up in the
 * model. Every test gets its own engine start, loader pointer and empty model from the fixture,
 * and gives them up again in TearDown. Geometry that passes through nodes or other formats is
 * compared as a sorted list of face corners in the model's space, so the order of meshes, faces
 * and vertices has no influence. Failures are read from return values, with 1 for success and 0
 * for refusal.
 */
#include "opengl/model_files.h"

#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/mesh/kl_mesh_data.h>
#include <kelvane/mesh/kl_model.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Point = std::array<float, 3>;

// Both flags are needed for a texture to arrive: with the second alone, as in
// TexturesLoadOnlyWhenAskedFor, the texture id stays -1.
constexpr KL_MESH_LOADING_OPTION kWithTextures = KL_MESH_LOAD_TEXTURES | KL_MESH_LOAD_TEXTURES_RGB_BYTE;

// "placed.dae": two nodes of one triangle (0,0,0), (1,0,0), (0,1,0). The outer node moves it
// by (5, 2, 0), turns it 90 degrees about z and scales it by 2; the inner node, below it, moves
// it by (0, 0, -1) more.
void writePlacedCollada()
{
    // COLLADA writes a matrix row by row, so the last number of each of the first three rows is
    // the translation. The outer matrix takes (1, 0, 0) to (0 + 5, 2 + 2, 0) = (5, 4, 0), and (0,
    // 1, 0) to (-2 + 5, 0 + 2, 0) = (3, 2, 0).
    writeTextFile("placed.dae",
        R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>
  <library_geometries>
    <geometry id="tri" name="tri"><mesh>
      <source id="pos"><float_array id="pos-array" count="9">0 0 0 1 0 0 0 1 0</float_array>
        <technique_common><accessor source="#pos-array" count="3" stride="3">
          <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
        </accessor></technique_common></source>
      <vertices id="verts"><input semantic="POSITION" source="#pos"/></vertices>
      <triangles count="1"><input semantic="VERTEX" source="#verts" offset="0"/><p>0 1 2</p></triangles>
    </mesh></geometry>
  </library_geometries>
  <library_visual_scenes>
    <visual_scene id="scene">
      <node id="outer" name="outer">
        <matrix>0 -2 0 5  2 0 0 2  0 0 2 0  0 0 0 1</matrix>
        <instance_geometry url="#tri"/>
        <node id="inner" name="inner">
          <matrix>1 0 0 0  0 1 0 0  0 0 1 -1  0 0 0 1</matrix>
          <instance_geometry url="#tri"/>
        </node>
      </node>
    </visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)");
}

// The corners of both triangles after their nodes' matrices. The outer one gives the three with z
// = 0; the inner one gives the same x and y at z = -2, because its step of -1 is doubled by the
// outer scale. They must stay in ascending order by x, then y, then z, since expectCorners
// compares place by place.
const std::vector<Point> kPlacedCorners
    = {{3, 2, -2}, {3, 2, 0}, {5, 2, -2}, {5, 2, 0}, {5, 4, -2}, {5, 4, 0}};

// Every face corner of every mesh of `model`, in the model's space, sorted.
std::vector<Point> cornersInModel(klModel& model)
{
    // Corners are gathered through the face indices instead of straight from the vertex array, so
    // a file that shares vertices and one that repeats them for each face give the same list. Two
    // triangles make six entries either way.
    std::vector<Point> corners;
    for (int i = 0; i < model.getNumberOfSubMeshes(); ++i) {
        klMesh* mesh = model.getSubMeshByIndex(i);
        // Vertices are stored in the mesh's own space; the tripod's relative transform carries
        // them into the model's.
        const klMatrix4 place = *mesh->getTripod()->getRelativeTransform();
        const klMeshData& data = *mesh->m_pMeshData;
        for (int f = 0; f < data.m_numFaces; ++f)
            for (const std::uint32_t index : data.m_pFaces[f].index) {
                const klVector4 p = place * data.m_pVertices[index].position;
                // Rounded, so that float noise does not change the sorted order.
                const auto round = [](float value) { return std::round(value * 1000.0f) / 1000.0f; };
                // Rounding to thousandths turns 2.9999998 into 3, which would otherwise sort
                // before an exact 3 whatever its y and z. It hides no real error: a coordinate
                // more than 0.0005 away from its whole number lands at least 0.001 off, well
                // beyond the 1e-4 that expectCorners allows.
                corners.push_back({round(p.x), round(p.y), round(p.z)});
            }
    }
    std::sort(corners.begin(), corners.end());
    return corners;
}

// The fatal size check leaves only this function, so a caller goes on after it. It has to come
// first, because the loop indexes `expected` by the length of `actual`.
void expectCorners(const std::vector<Point>& actual, const std::vector<Point>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(actual[i][axis], expected[i][axis], 1e-4f) << "corner " << i << " axis " << axis;
}

// When SetUp fails fatally, googletest skips the test body but still calls TearDown, so the
// members must be valid to inspect from the start.
class ModelLoader : public testing::Test {
protected:
    void SetUp() override
    {
        // The NULL core: loading and saving need no drawing.
        ASSERT_EQ(KelvaneEngine::getInstance()->startup(0, KELVANE_PLUGIN_BUILD_FOLDER), 1);
        m_loader = modelLoader();
        ASSERT_NE(m_loader, nullptr) << "the model loader plug-in was not loaded";
        m_model = KL_TRACKED_NEW(klModel);
    }

    // The model is deleted while the engine is still up, before the shutdown. KL_TRACKED_DELETE is
    // the counterpart of the KL_TRACKED_NEW in SetUp.
    void TearDown() override
    {
        if (m_model != nullptr)
            KL_TRACKED_DELETE(m_model);
        KelvaneEngine::getInstance()->shutdown();
    }

    // Obtained from the plug-in manager after startup; the fixture does not delete it.
    klPluginDataLoader3dInterface* m_loader = nullptr;
    // Stays null until SetUp reaches its last step, which is why TearDown checks it.
    klModel* m_model = nullptr;
};

TEST_F(ModelLoader, ObjGivesItsTrianglesMaterialsAndTexture)
{
    writeSquareObj();
    ASSERT_EQ(m_loader->load(m_model, "square.obj", kWithTextures), 1);

    // The file has one "o" line, so one mesh is expected although its faces use two materials; the
    // material is chosen per face.
    ASSERT_EQ(m_model->getNumberOfSubMeshes(), 1);
    klMesh* mesh = m_model->getSubMeshByIndex(0);
    EXPECT_STREQ(mesh->getName(), "squares");
    klShader* shader = mesh->getShader();
    ASSERT_EQ(shader->getNumberOfMaterials(), 2);
    klMaterial* red = shader->getMaterial("red tile");
    klMaterial* textured = shader->getMaterial("textured tile");
    ASSERT_NE(red, nullptr);
    ASSERT_NE(textured, nullptr);
    EXPECT_FLOAT_EQ(red->getDiffuseVector()[0], 0.8f);
    EXPECT_FLOAT_EQ(red->getDiffuseVector()[1], 0.1f);
    EXPECT_FLOAT_EQ(red->getShininess(), 20.0f);
    EXPECT_FLOAT_EQ(textured->getOpacity(), 0.5f);
    // -1 means that the slot has no texture; "red tile" has no map_Kd line.
    EXPECT_EQ(red->getTextureId(0), -1);

    // The texture comes from the model's folder and keeps its name relative to it.
    EXPECT_STREQ(textured->getTextureMapFilename(0), "maps/tile.bmp");
    klTexture* texture = klTextureManager::getInstance()->getTexture(textured->getTextureId(0));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->_getReferenceCounter(), 1);
    EXPECT_EQ(texture->getWidth(), 2);

    // Two quads in four triangles; each face has the material of its side, the file's normal
    // and the texture coordinates of its corners.
    const klMeshData& data = *mesh->m_pMeshData;
    ASSERT_EQ(data.m_numFaces, 4);
    for (int f = 0; f < data.m_numFaces; ++f) {
        const klMeshFace& face = data.m_pFaces[f];
        float x = 0.0f;
        for (const std::uint32_t index : face.index) {
            // Fatal, so that a bad index stops the test before it reads outside the vertex array.
            ASSERT_LT(index, static_cast<std::uint32_t>(data.m_numVertices));
            x += data.m_pVertices[index].position.x;
        }
        // The sum of the three x values tells the side without relying on face order. Triangles
        // cut from the left square sum to -1 or -2 and those from the right to 1 or 2, so zero
        // does not occur.
        const bool left = x < 0.0f;
        EXPECT_EQ(data.m_pFaceAttributsList[f].materialId, (left ? red : textured)->getMaterialId());
        for (const std::uint32_t index : face.index) {
            const klVertex& v = data.m_pVertices[index];
            // On the left u runs from 0 at x = -1 to 1 at x = 0; on the right u equals x. The
            // corners at x = 0 therefore need u = 1 for one side and u = 0 for the other, and
            // cannot share a vertex across the two squares.
            EXPECT_FLOAT_EQ(v.texCoord[0][0], v.position.x + (left ? 1.0f : 0.0f));
            EXPECT_FLOAT_EQ(v.texCoord[0][1], (v.position.y + 1.0f) / 2.0f);
            EXPECT_FLOAT_EQ(v.normal.z, 1.0f);
            // The OBJ file states no vertex colours; white is expected in their place.
            EXPECT_FLOAT_EQ(v.color.r, 1.0f);
            EXPECT_FLOAT_EQ(v.color.a, 1.0f);
        }
        EXPECT_FLOAT_EQ(data.m_pFaceNormals[f].z, 1.0f);
    }
}

TEST_F(ModelLoader, TexturesLoadOnlyWhenAskedFor)
{
    writeSquareObj();
    ASSERT_EQ(m_loader->load(m_model, "square.obj", KL_MESH_LOAD_TEXTURES_RGB_BYTE), 1);
    klMaterial* textured = m_model->getSubMeshByIndex(0)->getShader()->getMaterial("textured tile");
    ASSERT_NE(textured, nullptr);
    EXPECT_EQ(textured->getTextureId(0), -1);
    // The manager's first slot is empty too, so the texture was not loaded and merely left
    // unattached.
    EXPECT_EQ(klTextureManager::getInstance()->getTextureByIndex(0), nullptr);
}

TEST_F(ModelLoader, PlyGivesVertexColoursAndComputedNormals)
{
    writeTextFile("coloured.ply",
        "ply\nformat ascii 1.0\nelement vertex 4\n"
        "property float x\nproperty float y\nproperty float z\n"
        "property uchar red\nproperty uchar green\nproperty uchar blue\n"
        "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
        "0 0 0 255 0 0\n2 0 0 0 255 0\n2 2 0 0 0 255\n0 2 0 255 255 255\n"
        "4 0 1 2 3\n");
    // The file lists positions and byte colours but no normals, so the normals checked below must
    // come from the loader.
    ASSERT_EQ(m_loader->load(m_model, "coloured.ply", kWithTextures), 1);
    ASSERT_EQ(m_model->getNumberOfSubMeshes(), 1);
    const klMeshData& data = *m_model->getSubMeshByIndex(0)->m_pMeshData;
    ASSERT_EQ(data.m_numFaces, 2);
    // The quad becomes two triangles that still share its four vertices.
    ASSERT_EQ(data.m_numVertices, 4);
    for (int i = 0; i < data.m_numVertices; ++i) {
        const klVertex& v = data.m_pVertices[i];
        const bool red = v.position.x == 0.0f && v.position.y == 0.0f;
        const bool blue = v.position.x == 2.0f && v.position.y == 2.0f;
        // The fourth corner, (0, 2, 0), is white and so counts for red as well as blue. A byte of
        // 255 arrives as 1.0.
        EXPECT_FLOAT_EQ(v.color.r, red || (v.position.x == 0.0f && v.position.y == 2.0f) ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(v.color.b, blue || (v.position.x == 0.0f && v.position.y == 2.0f) ? 1.0f : 0.0f);
        EXPECT_NEAR(v.normal.z, 1.0f, 1e-5f) << "the normal of a face in the z = 0 plane, counter-clockwise";
    }
}

TEST_F(ModelLoader, EachMeshTakesItsNodesPlace)
{
    writeSquareObj();
    // A first model is loaded only so that the second load has something to replace.
    ASSERT_EQ(m_loader->load(m_model, "square.obj", kWithTextures), 1);
    writePlacedCollada();
    ASSERT_EQ(m_loader->load(m_model, "placed.dae", kWithTextures), 1);

    // The load replaced the squares.
    ASSERT_EQ(m_model->getNumberOfSubMeshes(), 2);
    EXPECT_EQ(m_model->getSubMesh("squares"), nullptr);
    expectCorners(cornersInModel(*m_model), kPlacedCorners);
    // The tripod holds the node's position and turn; only its scale went into the vertices.
    klMesh* outer = static_cast<klMesh*>(m_model->getSubMesh("outer"));
    ASSERT_NE(outer, nullptr);
    EXPECT_FLOAT_EQ(outer->getTripod()->getRelativePosition()->x, 5.0f);
    EXPECT_FLOAT_EQ(outer->getTripod()->getRelativePosition()->y, 2.0f);
    // Vertex 1 is one unit from the triangle's origin in the file, so a scale of 2 kept in the
    // vertices gives length 2. The turn would not alter that length.
    EXPECT_NEAR(outer->m_pMeshData->m_pVertices[1].position.magnitude(), 2.0f, 1e-5f);
}

TEST_F(ModelLoader, SavedFilesGiveTheSameModelBack)
{
    writePlacedCollada();
    ASSERT_EQ(m_loader->load(m_model, "placed.dae", kWithTextures), 1);
    for (const char* file : {"again.obj", "again.ply", "again.stl", "again.gltf", "again.glb", "again.dae"}) {
        SCOPED_TRACE(file);
        // Checked before the copy is allocated, so leaving here leaks nothing.
        ASSERT_EQ(m_loader->save(m_model, file, KL_MESH_SAVING_OPTION {}), 1);
        klModel* copy = KL_TRACKED_NEW(klModel);
        // Not fatal, so the copy is deleted even when its load fails. STL and PLY have no node
        // tree, hence the comparison of placed corners instead of meshes and tripods.
        EXPECT_EQ(m_loader->load(copy, file, kWithTextures), 1);
        expectCorners(cornersInModel(*copy), kPlacedCorners);
        KL_TRACKED_DELETE(copy);
    }
}

TEST_F(ModelLoader, SavedObjKeepsMaterialsAndTextureNames)
{
    writeSquareObj();
    ASSERT_EQ(m_loader->load(m_model, "square.obj", kWithTextures), 1);
    ASSERT_EQ(m_loader->save(m_model, "again.obj", KL_MESH_SAVING_OPTION {}), 1);
    klModel* copy = KL_TRACKED_NEW(klModel);
    ASSERT_EQ(m_loader->load(copy, "again.obj", kWithTextures), 1);
    klShader* shader = copy->getSubMeshByIndex(0)->getShader();
    ASSERT_NE(shader->getMaterial("red tile"), nullptr);
    ASSERT_NE(shader->getMaterial("textured tile"), nullptr);
    // The name must come back relative to the model's folder, just as the first file gave it.
    EXPECT_STREQ(shader->getMaterial("textured tile")->getTextureMapFilename(0), "maps/tile.bmp");
    EXPECT_EQ(copy->getNumberOfFaces(), 4);
    KL_TRACKED_DELETE(copy);
}

TEST_F(ModelLoader, FailuresLeaveTheModelAsItWas)
{
    writeSquareObj();
    // The model is filled first, so a failing load that emptied or half replaced it would show in
    // the mesh count or name.
    ASSERT_EQ(m_loader->load(m_model, "square.obj", kWithTextures), 1);
    writeTextFile("lines.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2 3\n");
    writeTextFile("noise.obj", "this is no model\n");
    writeTextFile("empty.stl", "");
    // PLY headers cut before their end, as a truncated download leaves them.
    writeTextFile("cut.ply", "ply\nformat ascii");
    writeTextFile("cut_binary.ply", "ply\nformat binary_little_endian 1.0\nelement vertex 8\nprop");
    // The cases differ in where loading stops: no file at all, vertices and lines without a face,
    // text that is no model, zero bytes, and headers cut short. The last is a missing file behind
    // a backslash path.
    for (const char* file : {"absent.obj", "lines.obj", "noise.obj", "empty.stl", "cut.ply", "cut_binary.ply",
             "folder\\absent.dae"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(m_loader->load(m_model, file, kWithTextures), 0);
        ASSERT_EQ(m_model->getNumberOfSubMeshes(), 1);
        EXPECT_STREQ(m_model->getSubMeshByIndex(0)->getName(), "squares");
    }
    EXPECT_EQ(m_loader->load(nullptr, "square.obj", kWithTextures), 0);
    EXPECT_EQ(m_loader->load(m_model, nullptr, kWithTextures), 0);

    // Nothing is written for an extension no writer takes, nor for a model without faces.
    EXPECT_EQ(m_loader->save(m_model, "square.klx", KL_MESH_SAVING_OPTION {}), 0);
    EXPECT_FALSE(std::filesystem::exists("square.klx"));
    klModel* empty = KL_TRACKED_NEW(klModel);
    EXPECT_EQ(m_loader->save(empty, "empty.obj", KL_MESH_SAVING_OPTION {}), 0);
    EXPECT_FALSE(std::filesystem::exists("empty.obj"));
    KL_TRACKED_DELETE(empty);
}

// The readers that abort or crash on damaged files are not offered, whatever the file's name:
// a sound file of such a format is refused by its extension and by what it holds.
TEST_F(ModelLoader, FormatsWhoseReadersCrashOnDamageAreNotOffered)
{
    const std::filesystem::path ase = "/usr/share/assimp/models/ASE/RotatingCube.ASE";
    if (!std::filesystem::exists(ase))
        GTEST_SKIP() << "the library's test models are not installed";
    // copy_file does not overwrite by default: a cube.ase left in the working directory makes it
    // throw, which fails the test.
    std::filesystem::copy_file(ase, "cube.ase");
    std::filesystem::copy_file(ase, "cube.model");
    for (const char* file : {"cube.ase", "cube.model"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(m_loader->load(m_model, file, kWithTextures), 0);
        EXPECT_EQ(m_model->getNumberOfSubMeshes(), 0);
    }
}

} // namespace
