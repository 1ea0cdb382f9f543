/*
 * Checks how klMesh reads and writes klmsh data against bytes laid out by hand. klLayout appends
 * raw fields, handPayload() uses it for the header and the material, vertex and face records, and
 * framed() adds the length that a file carries in front. The loading tests pass such bytes to
 * load_klmsh(), through a chunk or as a plain memory block, and compare the mesh. The saving tests
 * go the other way and mostly read the written bytes at fixed offsets. klMeshSnapshot holds a
 * mesh's state so that a refused load can be shown to have changed nothing.
 */
#include <kelvane/kernel/kl_chunk_manipulator.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/kernel/kl_zip.h>
#include <kelvane/math/kl_quaternion.h>
#include <kelvane/math/kl_tripod.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_manager.h>
#include <mesh/mesh_fixture.h>
#include <support/debug_log.h>
#include <support/file_bytes.h>
#include <support/log_lines.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using testing::Contains;
using testing::HasSubstr;
using testing::Not;

namespace {

// Lays a payload out field by field, as the format's tables give it.
class klLayout {
public:
    // Appends the value's own bytes, so a payload has the byte order and float format of the
    // machine running the test.
    klLayout& u32(std::uint32_t v) { return raw(&v, 4); }
    klLayout& i32(std::int32_t v) { return raw(&v, 4); }
    klLayout& f32(float v) { return raw(&v, 4); }
    klLayout& floats(std::initializer_list<float> values)
    {
        for (float v : values)
            f32(v);
        return *this;
    }
    // A text field of `size` bytes: the text, then zeros.
    klLayout& text(const std::string& s, std::size_t size)
    {
        // A text as long as the field or longer fills it without a terminating zero, which
        // NamesWithoutTerminatorAreCutToTheirField relies on.
        std::vector<char> field(size, '\0');
        std::memcpy(field.data(), s.data(), std::min(s.size(), size));
        return raw(field.data(), size);
    }
    // Appends the bytes as they are, without padding or alignment, and returns the object so that
    // calls can be chained.
    klLayout& raw(const void* p, std::size_t n)
    {
        const auto* b = static_cast<const klByte*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
    klTest::Bytes bytes;
};

// One vertex of the hand-laid files.
struct klHandVertex {
    float position[3];
    float color[4];
    float uv0[2]; // unit k gets (u + k, v + 10k)
    float tangent[3];
    float binormal[3];
    float normal[3];
    float light[3];
    float view[3];
    float half[3];
};

// The light, view and half vectors and the alphas differ from vertex to vertex, so a swapped or
// shifted field shows. By the rule for the units, vertex 1 has (1 + 7, 0.5 + 70) = (8, 70.5) on
// unit 7.
const klHandVertex HAND_VERTICES[3] = {
    {{0, 0, 0}, {1, 0, 0, 1}, {0.0f, 0.5f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.1f, 0.2f, 0.3f},
        {0.4f, 0.5f, 0.6f}, {0.7f, 0.8f, 0.9f}},
    {{1, 0, 0}, {0, 1, 0, 0.5f}, {1.0f, 0.5f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}, {4, 5, 6},
        {7, 8, 9}},
    {{0, 1, 0}, {0, 0, 1, 0.25f}, {0.0f, 1.5f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, -2, -3}, {-4, -5, -6},
        {-7, -8, -9}},
};

// A small klmsh payload of `version`: mesh "hand", two material records of one name ("brick",
// so both map to one material; the first names textures on units 0 and 3), three vertices and
// two faces (material records 0 and 1).
klTest::Bytes handPayload(std::uint32_t version, const std::string& meshName = "hand",
    const std::string& materialName = "brick", const std::string& extension = ".png")
{
    klLayout l;
    // The header takes 188 bytes: chunk type at 0, header size at 4, magic at 8, version at 12,
    // name at 16, the counts of vertices, faces and materials at 144, 148 and 152, position at 160
    // and orientation at 172. The tests for damaged fields overwrite bytes by these offsets, so a
    // change here has to be followed there.
    l.u32(0xB0000010).u32(188).text("KLMH", 4).u32(version).text(meshName, 128);
    l.u32(3).u32(2).u32(2).u32(0);
    l.floats({1.5f, -2.0f, 3.25f});
    l.floats({0.0f, 0.0f, 0.70710677f, 0.70710677f});
    for (int m = 0; m < 2; ++m) {
        l.text(materialName, 64);
        l.text(m == 0 ? "brick" + extension : "", 256);
        // Unit 0 is written above; units 1 to 7 complete the eight 256-byte names that a record
        // holds, used or not.
        for (int u = 1; u < 8; ++u)
            l.text(u == 3 && m == 0 ? "bump" + extension : "", 256);
        // The alphas of ambient, diffuse and specular (0.4, 0.8, 0.6) differ from the opacity of
        // 0.75 below, so a test can tell which of them the material ends up with.
        l.floats({0.1f, 0.2f, 0.3f, 0.4f}); // ambient
        l.floats({0.5f, 0.6f, 0.7f, 0.8f}); // diffuse
        l.floats({0.9f, 0.8f, 0.7f, 0.6f}); // specular
        l.floats({0.05f, 0.04f, 0.03f, 1.0f}); // emissive
        // Shininess, opacity, a further float and the id the material had when it was written.
        // Faces do not refer to that id but to the position of the record in the file.
        l.f32(42.0f).f32(0.75f).f32(1.0f).i32(77);
    }
    for (const klHandVertex& v : HAND_VERTICES) {
        l.floats({v.position[0], v.position[1], v.position[2], 1.0f});
        l.floats({v.color[0], v.color[1], v.color[2], v.color[3]});
        for (int k = 0; k < 8; ++k)
            l.floats({v.uv0[0] + static_cast<float>(k), v.uv0[1] + 10.0f * static_cast<float>(k)});
        l.floats({v.tangent[0], v.tangent[1], v.tangent[2], 0.0f});
        l.floats({v.binormal[0], v.binormal[1], v.binormal[2], 0.0f});
        l.floats({v.normal[0], v.normal[1], v.normal[2], 0.0f});
        // A version 1 vertex ends after the normal, at 144 bytes. Version 2 adds three vectors of
        // 16 bytes, which makes 192.
        if (version == 2) {
            l.floats({v.light[0], v.light[1], v.light[2], 0.0f});
            l.floats({v.view[0], v.view[1], v.view[2], 0.0f});
            l.floats({v.half[0], v.half[1], v.half[2], 0.0f});
        }
    }
    // Three vertex indices, the number of the material record and the face normal. The fourth
    // components, 0.5 and 0.25, show that the loader reads them too.
    l.u32(0).u32(1).u32(2).i32(0).floats({0, 0, 1, 0.5f});
    l.u32(2).u32(1).u32(0).i32(1).floats({0, 0, -1, 0.25f});
    return l.bytes;
}

// Puts the payload's length in front of it, as in a file; the length does not count its own 4
// bytes.
klTest::Bytes framed(const klTest::Bytes& payload)
{
    klLayout l;
    l.u32(static_cast<std::uint32_t>(payload.size()));
    l.raw(payload.data(), payload.size());
    return l.bytes;
}

// Copies with memcpy because a field may lie at an offset that does not suit its type's alignment.
// The caller has to keep offset + 4 within the bytes.
std::uint32_t u32At(const klTest::Bytes& b, std::size_t offset)
{
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}
void putU32(klTest::Bytes& b, std::size_t offset, std::uint32_t v)
{
    std::memcpy(b.data() + offset, &v, 4);
}
float f32At(const klTest::Bytes& b, std::size_t offset)
{
    float v = 0;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}

constexpr std::size_t HEADER = 188;
// 64 bytes of name, 8 * 256 of texture names, 4 * 16 of colours and 4 * 4 of single values: 64 +
// 2048 + 64 + 16 = 2192.
constexpr std::size_t MATERIAL = 2192;
constexpr std::size_t V2_VERTEX = 192;
constexpr std::size_t FACE = 32;
// Offsets inside the hand payload of version 2.
constexpr std::size_t FIRST_VERTEX = HEADER + 2 * MATERIAL;
// The first vertex lies at 188 + 2 * 2192 = 4572, the first face at 4572 + 3 * 192 = 5148.
constexpr std::size_t FIRST_FACE_V2 = FIRST_VERTEX + 3 * V2_VERTEX;

void expectVector(const klVector4& v, float x, float y, float z, float w)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}

// Everything of a mesh that a refused load must leave alone.
struct klMeshSnapshot {
    std::string name;
    klTest::Bytes vertices;
    klTest::Bytes faces;
    std::vector<int> shaderMaterials;
    int managerMaterials = 0;
    klVector4 position;

    // Copies by value, vertices and faces as raw bytes, so later changes to the mesh do not reach
    // the snapshot. A null array gives an empty byte list.
    static klMeshSnapshot of(klMesh& mesh)
    {
        klMeshSnapshot s;
        s.name = mesh.getName();
        const klMeshData& d = *mesh.m_pMeshData;
        const auto* v = reinterpret_cast<const klByte*>(d.m_pVertices);
        const auto* f = reinterpret_cast<const klByte*>(d.m_pFaces);
        if (v != nullptr)
            s.vertices.assign(v, v + sizeof(klVertex) * static_cast<std::size_t>(d.m_numVertices));
        if (f != nullptr)
            s.faces.assign(f, f + sizeof(klMeshFace) * static_cast<std::size_t>(d.m_numFaces));
        for (int i = 0; i < mesh.getShader()->getNumberOfMaterials(); ++i)
            s.shaderMaterials.push_back(mesh.getShader()->convertMaterialIndexToMaterialId(i));
        // The manager's count gives away a load that created materials before it was refused, even
        // if the shader did not receive them.
        s.managerMaterials = klMaterialManager::getInstance()->getNumMaterials();
        s.position = *mesh.getTripod()->getRelativePosition();
        return s;
    }
    // Takes a second snapshot and compares the two, so a single changed bit in a vertex or face
    // counts as a difference.
    void expectSameAs(klMesh& mesh) const
    {
        const klMeshSnapshot now = of(mesh);
        EXPECT_EQ(now.name, name);
        EXPECT_EQ(now.vertices, vertices);
        EXPECT_EQ(now.faces, faces);
        EXPECT_EQ(now.shaderMaterials, shaderMaterials);
        EXPECT_EQ(now.managerMaterials, managerMaterials);
        EXPECT_FLOAT_EQ(now.position.x, position.x);
    }
};

} // namespace

class Klmsh : public klMeshTest {
protected:
    // The engine has to be started first, because its factory makes the mesh. TearDown() runs in
    // the opposite order and deletes the mesh while the engine is still up.
    void SetUp() override
    {
        klMeshTest::SetUp();
        mesh = makeMesh();
    }
    void TearDown() override
    {
        deleteMesh(mesh);
        klMeshTest::TearDown();
    }

    // Writes the payload as a framed file, loads it into `mesh` and passes on the answer of
    // load_klmsh(): 1 for a load, 0 for a refusal. The chunk is gone on return, so whatever the
    // mesh keeps must not point into it.
    int loadFile(const klTest::Bytes& payload, int options = 0)
    {
        klTest::writeFileBytes("hand.klmsh", framed(payload));
        klChunkManipulator chunk;
        return mesh->load_klmsh(&chunk, "hand.klmsh", static_cast<KL_MESH_LOADING_OPTION>(options), 0);
    }
    // A mesh already holding a different mesh, to see what a refused load leaves.
    void loadSomethingFirst() { ASSERT_EQ(loadFile(handPayload(2, "before", "earlier")), 1); }

    // Deleted by TearDown(), so a test must not delete it itself.
    klMesh* mesh = nullptr;
};

TEST_F(Klmsh, ReadsAVersion2FileLaidOutByHand)
{
    klTestLog::startWithEveryLevel();
    ASSERT_EQ(loadFile(handPayload(2)), 1);

    EXPECT_STREQ(mesh->getName(), "hand");
    expectVector(*mesh->getTripod()->getRelativePosition(), 1.5f, -2.0f, 3.25f, 1.0f);
    const klQuaternion* q = mesh->getTripod()->getRelativeOrientation();
    EXPECT_FLOAT_EQ(q->z, 0.70710677f);
    EXPECT_FLOAT_EQ(q->w, 0.70710677f);

    // Two records of one name are one material.
    klShader* shader = mesh->getShader();
    ASSERT_EQ(shader->getNumberOfMaterials(), 1);
    klMaterial* brick = shader->getMaterialByIndex(0);
    ASSERT_NE(brick, nullptr);
    EXPECT_STREQ(brick->getName(), "brick");
    // The opacity, set last, is the alpha of ambient, diffuse and specular.
    const float* ambient = brick->getAmbientVector();
    EXPECT_FLOAT_EQ(ambient[0], 0.1f);
    EXPECT_FLOAT_EQ(ambient[3], 0.75f);
    EXPECT_FLOAT_EQ(brick->getDiffuseVector()[2], 0.7f);
    EXPECT_FLOAT_EQ(brick->getSpecularVector()[0], 0.9f);
    EXPECT_FLOAT_EQ(brick->getEmissiveVector()[1], 0.04f);
    EXPECT_FLOAT_EQ(brick->getShininess(), 42.0f);
    EXPECT_FLOAT_EQ(brick->getOpacity(), 0.75f);

    const klMeshData& d = *mesh->m_pMeshData;
    ASSERT_EQ(d.m_numVertices, 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const klVertex& v = d.m_pVertices[i];
        const klHandVertex& h = HAND_VERTICES[i];
        expectVector(v.position, h.position[0], h.position[1], h.position[2], 1.0f);
        EXPECT_FLOAT_EQ(v.color.a, h.color[3]);
        EXPECT_FLOAT_EQ(v.color.g, h.color[1]);
        for (int k = 0; k < 8; ++k) {
            EXPECT_FLOAT_EQ(v.texCoord[k][0], h.uv0[0] + static_cast<float>(k));
            EXPECT_FLOAT_EQ(v.texCoord[k][1], h.uv0[1] + 10.0f * static_cast<float>(k));
        }
        expectVector(v.tangent, h.tangent[0], h.tangent[1], h.tangent[2], 0.0f);
        expectVector(v.binormal, h.binormal[0], h.binormal[1], h.binormal[2], 0.0f);
        expectVector(v.normal, h.normal[0], h.normal[1], h.normal[2], 0.0f);
        // The w of 0 comes from the file; a vertex left at its defaults would show 1 here.
        expectVector(v.lightVector, h.light[0], h.light[1], h.light[2], 0.0f);
        expectVector(v.viewVector, h.view[0], h.view[1], h.view[2], 0.0f);
        expectVector(v.halfVector, h.half[0], h.half[1], h.half[2], 0.0f);
    }
    ASSERT_EQ(d.m_numFaces, 2);
    EXPECT_EQ(klTestIndices(d.m_pFaces[0]), (std::array<std::uint32_t, 3> {0, 1, 2}));
    EXPECT_EQ(klTestIndices(d.m_pFaces[1]), (std::array<std::uint32_t, 3> {2, 1, 0}));
    expectVector(d.m_pFaceNormals[0], 0, 0, 1, 0.5f);
    expectVector(d.m_pFaceNormals[1], 0, 0, -1, 0.25f);
    // The faces name records 0 and 1, and both records lead to the same material id.
    EXPECT_EQ(d.m_pFaceAttributsList[0].materialId, brick->getMaterialId());
    EXPECT_EQ(d.m_pFaceAttributsList[1].materialId, brick->getMaterialId());

    // The mesh still has to be preprocessed and needs a bounding volume, which the file does not
    // hold. Normals and tangent space came with the vertices, so no new ones are asked for.
    EXPECT_EQ(mesh->getNeedPreprocessingState(), 1);
    EXPECT_EQ(mesh->_getNormalsUpdateState(), 0);
    EXPECT_EQ(mesh->_getTangentSpaceUpdateState(), 0);
    EXPECT_EQ(mesh->getComputeBoundingVolumeState(), 1);
    // Without the load-textures option no texture is tried.
    EXPECT_THAT(klTestLog::lines(), Contains("5 klMesh::load_klmsh(): load mesh [hand] ok."));
    EXPECT_THAT(klTestLog::text(), Not(HasSubstr("unable to load texture")));
}

TEST_F(Klmsh, ReadsAVersion1FileWithShortVertexRecords)
{
    const klTest::Bytes v1 = handPayload(1);
    // 188 + 4384 + 432 + 64 = 5068 bytes. This checks handPayload() itself before the loader is
    // judged by its result.
    ASSERT_EQ(v1.size(), HEADER + 2 * MATERIAL + 3 * 144 + 2 * FACE);
    ASSERT_EQ(loadFile(v1), 1);

    const klMeshData& d = *mesh->m_pMeshData;
    ASSERT_EQ(d.m_numVertices, 3);
    const klVertex& v = d.m_pVertices[1];
    expectVector(v.position, 1, 0, 0, 1);
    EXPECT_FLOAT_EQ(v.texCoord[7][1], 70.5f);
    expectVector(v.normal, 0, 0, 1, 0);
    // The vectors a version-1 file lacks keep the vertex defaults.
    expectVector(v.lightVector, 0, 0, 0, 1);
    expectVector(v.halfVector, 0, 0, 0, 1);
    // The faces follow the shorter vertex records.
    ASSERT_EQ(d.m_numFaces, 2);
    // Stepping over the vertices with the 192 bytes of version 2 would look for the faces 3 * 48 =
    // 144 bytes too far on.
    EXPECT_EQ(klTestIndices(d.m_pFaces[1]), (std::array<std::uint32_t, 3> {2, 1, 0}));
    expectVector(d.m_pFaceNormals[1], 0, 0, -1, 0.25f);
}

// A nested chunk may start at any byte of its model file: the records are decoded from where
// they lie, whatever their alignment, into the same geometry.
TEST_F(Klmsh, APayloadAtAnOddAddressReadsTheSameGeometry)
{
    for (std::uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        const klTest::Bytes payload = handPayload(version);
        // Three spare bytes in front move the records to a start that differs from the aligned
        // copy; the block handed to the loader begins after them and has the same size.
        klTest::Bytes shifted(payload.size() + 3);
        std::memcpy(shifted.data() + 3, payload.data(), payload.size());
        klMesh* aligned = makeMesh();
        klMesh* odd = makeMesh();
        ASSERT_EQ(
            aligned->load_klmsh(payload.data(), payload.size(), "a.klmdl", KL_MESH_LOADING_OPTION {}, 0), 1);
        ASSERT_EQ(
            odd->load_klmsh(shifted.data() + 3, payload.size(), "a.klmdl", KL_MESH_LOADING_OPTION {}, 0), 1);
        const klMeshData& a = *aligned->m_pMeshData;
        const klMeshData& b = *odd->m_pMeshData;
        ASSERT_EQ(b.m_numVertices, a.m_numVertices);
        ASSERT_EQ(b.m_numFaces, a.m_numFaces);
        EXPECT_EQ(std::memcmp(b.m_pVertices, a.m_pVertices, sizeof(klVertex) * 3), 0);
        EXPECT_EQ(std::memcmp(b.m_pFaces, a.m_pFaces, sizeof(klMeshFace) * 2), 0);
        EXPECT_EQ(std::memcmp(b.m_pFaceNormals, a.m_pFaceNormals, sizeof(klVector4) * 2), 0);
        // The material ids match as well, because both loads name "brick" and so arrive at the
        // same material.
        EXPECT_EQ(
            std::memcmp(b.m_pFaceAttributsList, a.m_pFaceAttributsList, sizeof(klFaceAttributs) * 2), 0);
        deleteMesh(odd);
        deleteMesh(aligned);
    }
}

// Option values are not bit numbers: 0x10 sets bit 2, and 0x20 sets bits 1 and 5. The options 0x2
// and 0x8 choose pixel formats 2 and 1; given together, 0x8 wins and bit 3 stays clear.
TEST_F(Klmsh, LoadingOptionsSetTheMeshsOptionBitsAndPixelFormat)
{
    struct Case {
        int options;
        std::vector<int> bits;
        int loadTextures;
        int pixelFormat;
    };
    const Case cases[] = {
        {0x0, {}, 0, 0},
        {0x1, {0}, 1, 0},
        {0x2, {3}, 0, 2},
        {0x8, {4}, 0, 1},
        {0x2 | 0x8, {4}, 0, 1},
        {0x10, {2}, 0, 0},
        {0x20, {1, 5}, 0, 0},
        {0x80, {6}, 0, 0},
        {0x100, {8}, 0, 0},
        {0x1 | 0x2 | 0x10 | 0x80 | 0x100, {0, 2, 3, 6, 8}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // A fresh mesh for each case, so that bits set by one case cannot show up in the next.
        klMesh* fresh = makeMesh();
        klChunkManipulator empty;
        // An empty chunk reads nothing, yet the options are taken.
        EXPECT_EQ(fresh->load_klmsh(&empty, nullptr, static_cast<KL_MESH_LOADING_OPTION>(c.options), 0), 0);
        std::vector<int> bits;
        for (int b = 0; b < 32; ++b)
            if (fresh->getLoadingOptions().isSet(b))
                bits.push_back(b);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(fresh->getLoadTexturesState(), c.loadTextures);
        EXPECT_EQ(fresh->getTexturePixelFormat(), c.pixelFormat);
        deleteMesh(fresh);
    }
}

TEST_F(Klmsh, MissingTexturesAreWarnedAboutUnderTheFilesFolderAndLoadingGoesOn)
{
    klTestLog::startWithEveryLevel();
    std::filesystem::create_directory("models");
    klTest::writeFileBytes("models/hand.klmsh", framed(handPayload(2)));
    klChunkManipulator chunk;
    // The texture names in the file are bare. The folder of the klmsh file goes in front, which
    // turns brick.png into models/brick.png, and a texture that is missing there does not make the
    // load fail.
    ASSERT_EQ(mesh->load_klmsh(&chunk, "models/hand.klmsh", KL_MESH_LOAD_TEXTURES, 0), 1);
    const std::vector<std::string> lines = klTestLog::lines();
    EXPECT_THAT(lines,
        Contains("2 klMesh::load_klmsh(): unable to load texture [models/brick.png] on texture unit 0"));
    EXPECT_THAT(lines,
        Contains("2 klMesh::load_klmsh(): unable to load texture [models/bump.png] on texture unit 3"));
    // The material keeps no texture on those units.
    const klMaterial* brick = mesh->getShader()->getMaterialByIndex(0);
    EXPECT_STREQ(brick->getTextureMapFilename(0), "");
    EXPECT_STREQ(brick->getTextureMapFilename(3), "");
    EXPECT_EQ(mesh->getNumberOfFaces(), 2);
}

TEST_F(Klmsh, NamesWithoutTerminatorAreCutToTheirField)
{
    // Both names fill their fields of 128 and 64 bytes with no zero at the end. The last byte
    // gives way to the terminator, which leaves 127 and 63 characters.
    ASSERT_EQ(loadFile(handPayload(2, std::string(128, 'A'), std::string(64, 'B'))), 1);
    EXPECT_EQ(std::string(mesh->getName()), std::string(127, 'A'));
    EXPECT_EQ(std::string(mesh->getShader()->getMaterialByIndex(0)->getName()), std::string(63, 'B'));
}

TEST_F(Klmsh, ReadingReplacesTheShadersMaterialsAndGeometry)
{
    loadSomethingFirst();
    // The id is noted before the second load, while the material can still be looked up by name.
    const int earlier = klMaterialManager::getInstance()->getMaterial("earlier")->getMaterialId();
    ASSERT_EQ(loadFile(handPayload(2)), 1);
    EXPECT_EQ(mesh->getShader()->getNumberOfMaterials(), 1);
    EXPECT_EQ(mesh->getShader()->getMaterial(earlier), nullptr);
    EXPECT_STREQ(mesh->getName(), "hand");
}

// Reads the written file by offset and leaves the loader out of it, so a mistake made alike in
// saving and loading cannot cancel itself out.
TEST_F(Klmsh, SaveLaysTheChunkOutAsTheTablesSay)
{
    klTestGeometry g = klTestGeometryOf(
        {klVector4(0, 0, 0, 1), klVector4(2, 0, 0, 1), klVector4(0, 2, 0, 1)}, {klTestFace(0, 1, 2)});
    for (int i = 0; i < 3; ++i) {
        g.vertices[i].color = klRGBAFloatColor(0.25f * static_cast<float>(i), 0.5f, 0.75f, 0.125f);
        g.vertices[i].texCoord[5][1] = static_cast<float>(i) + 0.5f;
        g.vertices[i].lightVector = klVector4(1, 2, 3, 0.9f); // the occlusion is not saved
    }
    klTestFill(*mesh, g);
    mesh->setName("saved");
    mesh->getTripod()->setRelativePosition(4.0f, 5.0f, 6.0f);
    const int stone = klTestMaterial("stone", 0.5f);
    klMaterialManager::getInstance()->getMaterial(stone)->setTextureMapFilename("stone.png", 2);
    klMaterialManager::getInstance()->getMaterial(stone)->setShininess(12.0f);
    // Drops the materials the shader started with, so that "stone" becomes record 0 and the header
    // counts one material.
    mesh->getShader()->clearMaterialsList();
    ASSERT_EQ(mesh->getShader()->addMaterial(stone), 1);

    // Never pre-processed: no face materials and perhaps no face normals yet.
    klTestLog::startWithEveryLevel();
    klChunkManipulator chunk;
    // One call fills the chunk and, given a file name, writes the file as well; each step has its
    // own log line.
    ASSERT_EQ(mesh->save_klmsh(&chunk, "saved.klmsh"), 1);
    EXPECT_THAT(klTestLog::lines(), Contains("5 klMesh::save_klmsh(): write mesh [saved] to chunk ok."));
    EXPECT_THAT(
        klTestLog::lines(), Contains("5 klMesh::save_klmsh(): save mesh [saved] to file [saved.klmsh] ok."));

    const klTest::Bytes file = klTest::readFileBytes("saved.klmsh");
    // 188 + 2192 + 3 * 192 + 32 = 2988 bytes, to which the file adds 4 for the length.
    const std::size_t size = HEADER + MATERIAL + 3 * V2_VERTEX + FACE;
    ASSERT_EQ(file.size(), 4 + size);
    EXPECT_EQ(u32At(file, 0), size);
    const klTest::Bytes p(file.begin() + 4, file.end());

    klLayout header;
    header.u32(0xB0000010).u32(188).text("KLMH", 4).u32(2).text("saved", 128).u32(3).u32(1).u32(1).u32(0);
    // The position, followed by the identity orientation (0, 0, 0, 1), as the node was not turned.
    header.floats({4, 5, 6, 0, 0, 0, 1});
    EXPECT_EQ(klTest::Bytes(p.begin(), p.begin() + HEADER), header.bytes);

    const std::size_t m = HEADER;
    // Read as a C string, which ends at the first zero of the padded field.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + m)), "stone");
    // Unit 2 begins at 64 + 2 * 256 = 576 within the record; unit 0, checked next, has an empty
    // name.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + m + 64 + 2 * 256)), "stone.png");
    EXPECT_EQ(p[m + 64], 0);
    EXPECT_FLOAT_EQ(f32At(p, m + 2112 + 12), 0.5f); // ambient alpha: the opacity
    EXPECT_FLOAT_EQ(f32At(p, m + 2176), 12.0f);
    EXPECT_FLOAT_EQ(f32At(p, m + 2180), 0.5f);
    EXPECT_FLOAT_EQ(f32At(p, m + 2184), 1.0f);
    EXPECT_EQ(static_cast<int>(u32At(p, m + 2188)), stone);

    const klMeshData& d = *mesh->m_pMeshData;
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Vertex 2, for example, starts at 188 + 2192 + 2 * 192 = 2764. Inside a vertex the units
        // begin at 32 with 8 bytes each, so the second coordinate of unit 5 lies at 32 + 40 + 4 =
        // 76.
        const std::size_t v = HEADER + MATERIAL + i * V2_VERTEX;
        const klVertex& mv = d.m_pVertices[i];
        EXPECT_FLOAT_EQ(f32At(p, v + 0), mv.position.x);
        EXPECT_FLOAT_EQ(f32At(p, v + 12), 1.0f);
        EXPECT_FLOAT_EQ(f32At(p, v + 16), 0.25f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(f32At(p, v + 28), 0.125f);
        EXPECT_FLOAT_EQ(f32At(p, v + 32 + 5 * 8 + 4), static_cast<float>(i) + 0.5f);
        // Tangent, binormal and normal are compared with what the mesh holds after the save,
        // because the test did not set them itself.
        EXPECT_FLOAT_EQ(f32At(p, v + 96), mv.tangent.x);
        EXPECT_FLOAT_EQ(f32At(p, v + 112 + 4), mv.binormal.y);
        EXPECT_FLOAT_EQ(f32At(p, v + 128 + 8), mv.normal.z);
        // The six vectors after the texture coordinates are written with w = 0, including the
        // light vector, whose w is 0.9 in the mesh.
        for (std::size_t w : {96u, 112u, 128u, 144u, 160u, 176u})
            EXPECT_FLOAT_EQ(f32At(p, v + w + 12), 0.0f);
        EXPECT_FLOAT_EQ(f32At(p, v + 144 + 8), 3.0f);
    }
    const std::size_t f = HEADER + MATERIAL + 3 * V2_VERTEX;
    EXPECT_EQ(u32At(p, f + 4), 1u);
    EXPECT_EQ(u32At(p, f + 8), 2u);
    // No material was assigned to the face, so it is written with record number -1 although the
    // shader has a material.
    EXPECT_EQ(static_cast<std::int32_t>(u32At(p, f + 12)), -1);
    // The face normal of the triangle in the xy plane, counter-clockwise: +z.
    EXPECT_FLOAT_EQ(f32At(p, f + 16 + 8), 1.0f);
}

TEST_F(Klmsh, SaveThenLoadKeepsTheMesh)
{
    klTestGeometry g = klTestGeometryOf(
        {klVector4(0, 0, 0, 1), klVector4(1, 0, 0, 1), klVector4(0, 1, 0, 1), klVector4(1, 1, 0, 1)},
        {klTestFace(0, 1, 2), klTestFace(1, 3, 2), klTestFace(0, 2, 3)});
    // Vertex i gets 10i + k on unit k, for example 23 for vertex 2 on unit 3, a value that no
    // other slot shares.
    for (std::size_t i = 0; i < g.vertices.size(); ++i)
        for (int k = 0; k < 8; ++k)
            g.vertices[i].texCoord[k][0] = static_cast<float>(i * 10 + static_cast<std::size_t>(k));
    g.vertices[2].lightVector = klVector4(0, 0, 1, 0.6f);
    klTestFill(*mesh, g);
    const int red = klTestMaterial("red", 1.0f);
    const int glass = klTestMaterial("glass", 0.25f);
    const int stray = klTestMaterial("stray", 1.0f); // not among the shader's
    mesh->getShader()->clearMaterialsList();
    ASSERT_EQ(mesh->getShader()->addMaterial(red), 1);
    ASSERT_EQ(mesh->getShader()->addMaterial(glass), 1);
    // Gives face 1 to glass. The list created by this call has the shader's first material, red,
    // on the other faces, and the next line needs that list to exist.
    mesh->assignMaterialToFaces(glass, 1, 1);
    // Written directly into the list, so the face names a material that will have no record in the
    // chunk.
    mesh->m_pMeshData->m_pFaceAttributsList[2].materialId = stray;
    mesh->update();
    mesh->setName("round");
    mesh->getTripod()->setRelativePosition(-1.0f, 2.0f, -3.0f);

    klChunkManipulator chunk;
    // Without a file name it is the chunk alone that gets filled.
    ASSERT_EQ(mesh->save_klmsh(&chunk, nullptr), 1);
    const klMeshSnapshot saved = klMeshSnapshot::of(*mesh);

    // Through a bounded block, as a model file hands its nested chunks over.
    klMesh* copy = makeMesh();
    ASSERT_EQ(
        copy->load_klmsh(chunk.getChunk(), chunk.getChunkSize(), "model.klmdl", KL_MESH_LOADING_OPTION {}, 0),
        1);
    EXPECT_STREQ(copy->getName(), "round");
    expectVector(*copy->getTripod()->getRelativePosition(), -1.0f, 2.0f, -3.0f, 1.0f);
    ASSERT_EQ(copy->getNumberOfVertices(), 4);
    ASSERT_EQ(copy->getNumberOfFaces(), 3);
    const klMeshData& a = *mesh->m_pMeshData;
    const klMeshData& b = *copy->m_pMeshData;
    // Equal bytes also mean that the faces kept their order, on which the comparison of materials
    // by face index rests.
    EXPECT_EQ(klMeshSnapshot::of(*copy).faces, saved.faces);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const klVertex& x = a.m_pVertices[i];
        const klVertex& y = b.m_pVertices[i];
        EXPECT_EQ(std::memcmp(x.texCoord, y.texCoord, sizeof x.texCoord), 0);
        expectVector(y.position, x.position.x, x.position.y, x.position.z, 1.0f);
        expectVector(y.normal, x.normal.x, x.normal.y, x.normal.z, 0.0f);
        expectVector(y.tangent, x.tangent.x, x.tangent.y, x.tangent.z, 0.0f);
        // Directions come back with w = 0 and positions with w = 1, so the 0.6 in the light vector
        // of vertex 2 does not survive the trip.
        expectVector(y.lightVector, x.lightVector.x, x.lightVector.y, x.lightVector.z, 0.0f);
        expectVector(y.halfVector, x.halfVector.x, x.halfVector.y, x.halfVector.z, 0.0f);
    }
    for (int f = 0; f < 3; ++f)
        EXPECT_FLOAT_EQ(b.m_pFaceNormals[f].z, a.m_pFaceNormals[f].z);
    EXPECT_EQ(b.m_pFaceAttributsList[0].materialId, red);
    EXPECT_EQ(b.m_pFaceAttributsList[1].materialId, glass);
    // The stray material had no record, so its face went out without one and comes back with
    // material id 0.
    EXPECT_EQ(b.m_pFaceAttributsList[2].materialId, 0);
    EXPECT_FLOAT_EQ(klMaterialManager::getInstance()->getMaterial(glass)->getOpacity(), 0.25f);
    deleteMesh(copy);
}

TEST_F(Klmsh, AMeshWithoutMaterialsWritesNoneAndEveryFaceWithout)
{
    klTestFill(*mesh,
        klTestGeometryOf({klVector4(0, 0, 0, 1), klVector4(1, 0, 0, 1), klVector4(0, 1, 0, 1)},
            {klTestFace(0, 1, 2), klTestFace(0, 2, 1)}));
    // Pre-processing would give the mesh a default material again.
    mesh->getShader()->clearMaterialsList();
    klChunkManipulator chunk;
    ASSERT_EQ(mesh->save_klmsh(&chunk, nullptr), 1);
    const klTest::Bytes p(chunk.getChunk(), chunk.getChunk() + chunk.getChunkSize());
    // Without material records the vertices follow the header directly: 188 + 576 + 64 = 828
    // bytes.
    ASSERT_EQ(p.size(), HEADER + 3 * V2_VERTEX + 2 * FACE);
    // Offset 152 holds the number of materials.
    EXPECT_EQ(u32At(p, 152), 0u);
    for (std::size_t f = 0; f < 2; ++f)
        EXPECT_EQ(static_cast<std::int32_t>(u32At(p, HEADER + 3 * V2_VERTEX + f * FACE + 12)), -1);
}

TEST_F(Klmsh, SaveFailuresReturnZeroWithoutASuccessLine)
{
    // One vertex, no faces and no materials give a chunk of 188 + 192 = 380 bytes, the size
    // checked at the end.
    klTestFill(*mesh, klTestGeometryOf({klVector4(0, 0, 0, 1)}, {}));
    mesh->getShader()->clearMaterialsList();
    klTestLog::startWithEveryLevel();
    EXPECT_EQ(mesh->save_klmsh(nullptr, "x.klmsh"), 0);
    klChunkManipulator chunk;
    // The folder does not exist, so the file cannot be written once the chunk has been built. The
    // call answers 0, yet the chunk keeps its content.
    EXPECT_EQ(mesh->save_klmsh(&chunk, "no/such/folder/x.klmsh"), 0);
    EXPECT_THAT(klTestLog::text(), Not(HasSubstr("to file [no/such/folder/x.klmsh] ok")));
    // The chunk still holds what was written.
    EXPECT_EQ(chunk.getChunkSize(), HEADER + V2_VERTEX);
}

// Tries each length from 1 to 5067 of a 5068-byte payload, so the cut falls at each byte of
// header, materials, vertices and faces in turn. Cuts near the end ask the most of the loader:
// nearly the whole payload is there, and still nothing may have reached the mesh or the material
// manager.
TEST_F(Klmsh, EveryTruncationIsRefusedAndChangesNothing)
{
    loadSomethingFirst();
    const klMeshSnapshot before = klMeshSnapshot::of(*mesh);
    const klTest::Bytes whole = handPayload(1);
    for (std::size_t size = 1; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        ASSERT_EQ(mesh->load_klmsh(whole.data(), size, "cut.klmsh", KL_MESH_LOADING_OPTION {}, 0), 0);
        // A snapshot copies the whole geometry, so it is compared at every 97th length, 52 times
        // in all; the check after the loop catches a change that lasts.
        if (size % 97 == 0)
            before.expectSameAs(*mesh);
    }
    before.expectSameAs(*mesh);
    // A frame whose length claims more than the file holds is refused by the chunk itself.
    klTest::Bytes file = framed(whole);
    // The length in front still says 5068 while 5067 bytes follow.
    file.resize(file.size() - 1);
    klTest::writeFileBytes("cut.klmsh", file);
    klChunkManipulator chunk;
    EXPECT_EQ(mesh->load_klmsh(&chunk, "cut.klmsh", KL_MESH_LOADING_OPTION {}, 0), 0);
    before.expectSameAs(*mesh);
}

// Each case damages one field of a good payload. With the huge counts, count times record size
// does not fit 32 bits: 268435456 faces of 32 bytes make 2^33, which would wrap to 0 and pass a
// size check. With 3 vertices, index 3 is the first one out of range.
TEST_F(Klmsh, DamagedFieldsAreRefusedWithAWarningNamingTheFileAndTheFault)
{
    struct Case {
        const char* what;
        std::function<void(klTest::Bytes&)> damage;
        const char* warning; // NULL: refused without a word
    };
    const Case cases[] = {
        {"version 3", [](klTest::Bytes& b) { putU32(b, 12, 3); }, "unknown klmsh version 3"},
        {"version 0", [](klTest::Bytes& b) { putU32(b, 12, 0); }, "unknown klmsh version 0"},
        {"huge vertex count", [](klTest::Bytes& b) { putU32(b, 144, 0xFFFFFFFF); }, "4294967295 vertices"},
        {"one vertex too many", [](klTest::Bytes& b) { putU32(b, 144, 4); }, "shorter than the"},
        {"huge face count", [](klTest::Bytes& b) { putU32(b, 148, 0x10000000); }, "268435456 faces"},
        {"huge material count", [](klTest::Bytes& b) { putU32(b, 152, 0x7FFFFFFF); }, "2147483647 materials"},
        {"index at the vertex count", [](klTest::Bytes& b) { putU32(b, FIRST_FACE_V2 + 8, 3); },
            "face 0 uses vertex 3 of 3"},
        {"index far beyond", [](klTest::Bytes& b) { putU32(b, FIRST_FACE_V2 + FACE, 0xFFFFFFF0); },
            "face 1 uses vertex 4294967280 of 3"},
        {"wrong magic", [](klTest::Bytes& b) { b[9] = 'X'; }, "has not a valid klmsh header"},
        {"wrong chunk type", [](klTest::Bytes& b) { putU32(b, 0, 0xB0000020); }, nullptr},
    };
    loadSomethingFirst();
    const klMeshSnapshot before = klMeshSnapshot::of(*mesh);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so that the damages do not add up.
        klTest::Bytes bytes = handPayload(2);
        c.damage(bytes);
        // Started again for each case, so that the checks below look at the lines of this load.
        klTestLog::startWithEveryLevel();
        EXPECT_EQ(loadFile(bytes), 0);
        const std::string log = klTestLog::text();
        if (c.warning != nullptr) {
            EXPECT_THAT(log, HasSubstr(c.warning));
            EXPECT_THAT(log, HasSubstr("[hand.klmsh]"));
            EXPECT_THAT(log, HasSubstr("[WARNING]"));
        } else {
            EXPECT_THAT(log, Not(HasSubstr("klMesh::load_klmsh()")));
        }
        EXPECT_THAT(log, Not(HasSubstr("load mesh [")));
        before.expectSameAs(*mesh);
    }
}

TEST_F(Klmsh, AChunkWithoutFileNameIsNamedAsAChunkInWarnings)
{
    klTest::Bytes bytes = handPayload(2);
    // Byte 8 is the first of the magic. The chunk is given the bare payload, as the length in
    // front belongs to files.
    bytes[8] = 'x';
    klChunkManipulator chunk;
    chunk.loadFromMemory(bytes.data(), static_cast<int>(bytes.size()));
    klTestLog::startWithEveryLevel();
    EXPECT_EQ(mesh->load_klmsh(&chunk, nullptr, KL_MESH_LOADING_OPTION {}, 0), 0);
    EXPECT_THAT(
        klTestLog::lines(), Contains("2 klMesh::load_klmsh(): this chunk has not a valid klmsh header."));
    // Version 9 goes in and the magic is put right again, which leaves the version as the one
    // thing wrong.
    putU32(bytes, 12, 9);
    bytes[8] = 'K';
    chunk.loadFromMemory(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(mesh->load_klmsh(&chunk, nullptr, KL_MESH_LOADING_OPTION {}, 0), 0);
    EXPECT_THAT(klTestLog::lines(),
        Contains("2 klMesh::load_klmsh(): unable to read the chunk: unknown klmsh version 9."));
}

namespace {

// A 4 x 4 DXT1 image: a DDS file the texture manager reads itself.
klTest::Bytes tinyDds()
{
    klLayout l;
    // The 4-byte mark and the 124-byte header make 128 bytes; the fields describe a 4 x 4 image
    // with 8 bytes of data and one mipmap level.
    l.text("DDS ", 4).u32(124).u32(0x000A1007).u32(4).u32(4).u32(8).u32(0).u32(1);
    for (int i = 0; i < 11; ++i)
        l.u32(0);
    l.u32(32).u32(4).text("DXT1", 4);
    // 88 bytes are laid down so far; ten zero words fill the rest of the header up to 128.
    while (l.bytes.size() < 128)
        l.u32(0);
    // DXT1 stores a block of 4 x 4 pixels in 8 bytes, so a single block is the whole image.
    for (int i = 0; i < 8; ++i)
        l.raw("\x5a", 1);
    return l.bytes;
}

} // namespace

TEST_F(Klmsh, TexturesComeFromTheFilesFolderOrAnArchiveWithTheirOptions)
{
    // Lets the recording core report support for S3TC, the compression family DXT1 belongs to.
    core->setAnswer("_isS3TCSupported", 1);
    std::filesystem::create_directory("models");
    klTest::writeFileBytes("models/brick.dds", tinyDds());
    klTest::writeFileBytes("models/bump.dds", tinyDds());
    klTest::writeFileBytes("models/hand.klmsh", framed(handPayload(2, "hand", "brick", ".dds")));
    const auto options
        = KL_MESH_LOAD_TEXTURES | KL_MESH_LOAD_TEXTURES_MIPMAPPED | KL_MESH_LOAD_TEXTURES_RELEASE_PIXMAPS;

    klTestLog::startWithEveryLevel();
    klChunkManipulator chunk;
    ASSERT_EQ(mesh->load_klmsh(&chunk, "models/hand.klmsh", options, 0), 1);
    EXPECT_THAT(klTestLog::text(), Not(HasSubstr("unable to load texture")));
    const klMaterial* brick = mesh->getShader()->getMaterialByIndex(0);
    // The material keeps the bare name from the file, while the full file name of the texture,
    // checked below, carries the folder.
    EXPECT_STREQ(brick->getTextureMapFilename(0), "brick.dds");
    EXPECT_STREQ(brick->getTextureMapFilename(3), "bump.dds");
    klTexture* texture = klTextureManager::getInstance()->getTexture(brick->getTextureId(0));
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->getTextureFullFilename(), "models/brick.dds");
    EXPECT_EQ(texture->getContext()->m_mipmapLevels, 4);
    EXPECT_GE(texture->_getReferenceCounter(), 1);
    EXPECT_EQ(texture->getTextureFilteringMode(), 2);
    EXPECT_FLOAT_EQ(texture->getTextureFilteringAnisotropicValue(), 8.0f);

    // Out of an archive: the folder prefix is the mesh's model directory.
    ASSERT_EQ(std::system("zip -q -X textures.zip models/brick.dds models/bump.dds"), 0)
        << "the zip program is needed";
    // With the loose files gone, the second load cannot read the textures from the folder any
    // more.
    std::filesystem::remove_all("models");
    const int archive = klOpenZIP("textures.zip");
    ASSERT_GT(archive, 0);
    const klTest::Bytes payload = handPayload(2, "hand", "brick", ".dds");
    klMesh* zipped = makeMesh();
    // The archive entries keep their path, as in models/brick.dds, and "model.klmdl" has no folder
    // part to supply that prefix.
    zipped->setModelDirectory("models/");
    klTestLog::startWithEveryLevel();
    ASSERT_EQ(zipped->load_klmsh(payload.data(), payload.size(), "model.klmdl", options, archive), 1);
    EXPECT_THAT(klTestLog::text(), Not(HasSubstr("unable to load texture")));
    EXPECT_NE(zipped->getShader()->getMaterialByIndex(0)->getTextureId(0), 0);
    EXPECT_STREQ(zipped->getShader()->getMaterialByIndex(0)->getTextureMapFilename(3), "bump.dds");
    klCloseZIP(archive);
    deleteMesh(zipped);
}

// The chunk already holds a good payload. Falling back on it after the failed read would give the
// mesh three vertices instead of none.
TEST_F(Klmsh, AFileThatCannotBeReadIsNotReplacedByWhatTheChunkHeld)
{
    const klTest::Bytes payload = handPayload(2);
    klChunkManipulator chunk;
    chunk.loadFromMemory(payload.data(), static_cast<int>(payload.size()));
    EXPECT_EQ(mesh->load_klmsh(&chunk, "missing.klmsh", KL_MESH_LOADING_OPTION {}, 0), 0);
    EXPECT_EQ(mesh->getNumberOfVertices(), 0);
}

// Loading replaces the geometry, which on a shared record would change the source mesh too. The
// clone therefore has to end up with a record of its own, and the source keeps the old one.
TEST_F(Klmsh, ReadingIntoAMeshThatSharesItsRecordLeavesTheSourceAlone)
{
    loadSomethingFirst();
    const klMeshSnapshot source = klMeshSnapshot::of(*mesh);
    mesh->setCloningMode(KL_MESH_CLONE_SHARED);
    auto* clone = static_cast<klMesh*>(mesh->clone());
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->m_pMeshData, mesh->m_pMeshData);
    // The source was read from version 2 and has light vectors, which version 1 lacks; writing
    // into the shared record would show in the vertex bytes compared below.
    const klTest::Bytes payload = handPayload(1);
    ASSERT_EQ(clone->load_klmsh(payload.data(), payload.size(), nullptr, KL_MESH_LOADING_OPTION {}, 0), 1);
    EXPECT_NE(clone->m_pMeshData, mesh->m_pMeshData);
    EXPECT_EQ(clone->_ownsMeshData(), 1);
    EXPECT_EQ(clone->getNumberOfFaces(), 2);
    EXPECT_EQ(klMeshSnapshot::of(*mesh).vertices, source.vertices);
    EXPECT_EQ(klMeshSnapshot::of(*mesh).faces, source.faces);
    deleteMesh(clone);
}

// There are 101 records but the shader takes 100 materials. The face names the last record, number
// 100, so its material id has to come from the records as they were read, not from the shader's
// slots.
TEST_F(Klmsh, MaterialsBeyondTheShadersSlotsStillNameTheirFaces)
{
    constexpr std::uint32_t count = 101;
    klLayout l;
    l.u32(0xB0000010).u32(188).text("KLMH", 4).u32(2).text("many", 128).u32(3).u32(1).u32(count).u32(0);
    l.floats({0, 0, 0, 0, 0, 0, 1});
    for (std::uint32_t m = 0; m < count; ++m) {
        char name[16];
        std::snprintf(name, sizeof name, "m%u", static_cast<unsigned>(m));
        // One empty text of 8 * 256 bytes stands for the eight texture names.
        l.text(name, 64).text("", 8 * 256);
        // Sixteen colour floats, three single floats and the id make 80 bytes, which completes the
        // 2192 of a record.
        l.floats({0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1}).f32(1).f32(1).f32(1).i32(0);
    }
    // Vertices of zero bytes will do, as the checks below look at materials.
    for (int v = 0; v < 3; ++v)
        l.text("", V2_VERTEX);
    l.u32(0).u32(1).u32(2).i32(count - 1).floats({0, 0, 1, 0});
    ASSERT_EQ(mesh->load_klmsh(l.bytes.data(), l.bytes.size(), nullptr, KL_MESH_LOADING_OPTION {}, 0), 1);
    EXPECT_EQ(mesh->getShader()->getNumberOfMaterials(), 100);
    const klMaterial* last = klMaterialManager::getInstance()->getMaterial("m100");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(mesh->m_pMeshData->m_pFaceAttributsList[0].materialId, last->getMaterialId());
}
