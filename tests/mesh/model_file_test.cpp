/*
 * Lays out model files byte by byte, loads them, and compares what the model saves with the same
 * layout. klLayout appends the raw fields, klmsh() makes one mesh payload, klmdl() joins several
 * behind a header and a parent table, and framed() adds the length that stands in front on disk.
 * Because the expected bytes do not come from save_klmdl(), reading and writing are checked
 * independently before the round trip joins them. Trees are compared as text through treeOf().
 * Refused loads must leave the model, and in the damage test the scene's materials, as they were.
 */
#include <kelvane/kernel/kl_chunk_manipulator.h>
#include <kelvane/kernel/kl_zip.h>
#include <kelvane/mesh/kl_model.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <mesh/mesh_fixture.h>
#include <support/debug_log.h>
#include <support/file_bytes.h>
#include <support/log_lines.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using testing::HasSubstr;

namespace {

using klTest::Bytes;

// Little-endian fields appended one after the other, as the format tables list them.
struct klLayout {
    Bytes bytes;
    // Shifting writes the low byte first whatever the byte order of the machine: 0xB0000010
    // becomes 10 00 00 B0. Returning the object lets fields be chained in file order.
    klLayout& u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<klByte>(v >> (8 * i)));
        return *this;
    }
    klLayout& f32(float v)
    {
        // The bit pattern is copied, not converted, so 1.0f is appended as 0x3F800000.
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    klLayout& text(const char* s, std::size_t field)
    {
        // The field has a fixed width: a shorter string is filled up with zeros and a longer one
        // is cut. A string that fills it exactly, such as "KLMH" in 4 bytes, gets no terminating
        // zero.
        const std::size_t n = std::strlen(s);
        for (std::size_t i = 0; i < field; ++i)
            bytes.push_back(i < n ? static_cast<klByte>(s[i]) : 0);
        return *this;
    }
    klLayout& zeros(std::size_t n)
    {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    klLayout& append(const Bytes& more)
    {
        // `more` must not be this object's own bytes, since a vector may not insert a range of
        // itself.
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};

constexpr std::uint32_t KLMSH = 0xB0000010;
constexpr std::uint32_t KLMDL = 0xB0000020;

// A version-2 klmsh payload: one triangle at x offset `x`, placed at (tx, 0, 0), with one
// material of that name (diffuse (0.5, 0.25, 1, 1)) when `material` is not NULL.
Bytes klmsh(const char* name, float x, float tx, const char* material = nullptr, std::uint32_t lastIndex = 2)
{
    klLayout l;
    // 188 is the size of the header including these first two fields: 8 + 4 + 4 + 128 for the
    // name, 16 for the four counts and 28 for the seven floats. The name therefore starts at byte
    // 16.
    l.u32(KLMSH).u32(188).text("KLMH", 4).u32(2).text(name, 128);
    l.u32(3).u32(1).u32(material != nullptr ? 1 : 0).u32(0);
    l.f32(tx).f32(0).f32(0).f32(0).f32(0).f32(0).f32(1);
    if (material != nullptr) {
        // A material record takes 2192 bytes: 64 for the name, 2048 left zero, 64 for the four
        // colours and 16 for the last four fields.
        l.text(material, 64).zeros(8 * 256);
        l.f32(0.2f).f32(0.2f).f32(0.2f).f32(1); // ambient
        l.f32(0.5f).f32(0.25f).f32(1).f32(1); // diffuse
        l.f32(0).f32(0).f32(0).f32(1); // specular
        l.f32(0).f32(0).f32(0).f32(1); // emissive
        l.f32(8).f32(1).f32(1).u32(0);
    }
    // The corners run counter-clockwise seen from +z, which agrees with the (0, 0, 1) normals
    // written below. Each vertex takes 192 bytes.
    const float positions[3][2] = {{x, 0}, {x + 1, 0}, {x, 1}};
    for (const auto& p : positions) {
        l.f32(p[0]).f32(p[1]).f32(0).f32(1);
        l.f32(1).f32(1).f32(1).f32(1);
        l.zeros(16 * 4); // texture coordinates
        l.zeros(2 * 16); // tangent, binormal
        l.f32(0).f32(0).f32(1).f32(0); // normal
        l.zeros(3 * 16);
    }
    // The face refers to the mesh's material by position, 0 for the sole one and all bits set for
    // none. A lastIndex of 3 points past the three vertices and makes a face that must be refused.
    l.u32(0).u32(1).u32(lastIndex).u32(material != nullptr ? 0 : 0xFFFFFFFFu);
    l.f32(0).f32(0).f32(1).f32(0);
    return l.bytes;
}

// A klmdl payload: header, the parent entries, the sub-chunks each with its length.
Bytes klmdl(const std::vector<std::int32_t>& parents, const std::vector<Bytes>& subChunks)
{
    klLayout l;
    // 148 is again the full header: 8 + 4 + 4 + 128 + 4. That puts the tag at byte 8, the name at
    // 16, the number of entries at 144 and the first entry at 148.
    l.u32(KLMDL).u32(148).text("KLMD", 4).u32(1).text("laid out by hand", 128);
    // The count comes from `parents` alone, so a caller can lay out a table that disagrees with
    // the number of sub-chunks.
    l.u32(static_cast<std::uint32_t>(parents.size()));
    // An entry is the mesh's own number followed by its parent's. A parent of -1, meaning directly
    // under the model, is stored as 0xFFFFFFFF.
    for (std::size_t k = 0; k < parents.size(); ++k)
        l.u32(static_cast<std::uint32_t>(k)).u32(static_cast<std::uint32_t>(parents[k]));
    // The length in front of a sub-chunk does not count its own four bytes.
    for (const Bytes& sub : subChunks)
        l.u32(static_cast<std::uint32_t>(sub.size())).append(sub);
    return l.bytes;
}

Bytes framed(const Bytes& payload)
{
    // A header-only payload of 148 bytes becomes a file of 152 that begins with 94 00 00 00.
    klLayout l;
    l.u32(static_cast<std::uint32_t>(payload.size())).append(payload);
    return l.bytes;
}

Bytes bytesOf(const klChunkManipulator& chunk)
{
    return Bytes(chunk.getChunk(), chunk.getChunk() + chunk.getChunkSize());
}

std::uint32_t u32At(const Bytes& b, std::size_t offset)
{
    std::uint32_t v;
    // Copied rather than read through a cast pointer, so the offset need not be aligned. The value
    // is taken in the machine's byte order, and callers must make sure that four bytes are there.
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}

// The tree below `node` as "name(child child)" text, meshes and other objects alike.
std::string treeOf(klObject* node)
{
    std::string text;
    // The loop ends when getChildByIndex() returns NULL past the last child. The name of the
    // starting node is not part of the text, so an empty tree gives an empty string.
    for (int i = 0; klObject* child = node->getChildByIndex(i); ++i) {
        if (!text.empty())
            text += ' ';
        text += child->getName();
        if (child->getChildByIndex(0) != nullptr) {
            text += '(';
            text += treeOf(child);
            text += ')';
        }
    }
    return text;
}

const auto NO_TEXTURES = static_cast<KL_MESH_LOADING_OPTION>(0);

class klModelFileTest : public klMeshTest {
protected:
    void TearDown() override
    {
        // Deleting through the list also covers tests that stop early at a failed ASSERT.
        for (klModel* model : models)
            KL_TRACKED_DELETE(model);
        klMeshTest::TearDown();
    }
    klModel* makeModel()
    {
        models.push_back(
            static_cast<klModel*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MODEL")));
        return models.back();
    }
    static int loadFromMemory(klModel& model, const Bytes& payload)
    {
        klChunkManipulator chunk;
        // An empty payload leaves the chunk as constructed, which is how the tests produce the
        // empty-chunk case. The null file name makes the model read from the chunk itself.
        if (!payload.empty())
            chunk.loadFromMemory(payload.data(), static_cast<int>(payload.size()));
        return model.load_klmdl(&chunk, nullptr, NO_TEXTURES, 0);
    }
    static Bytes saved(klModel& model)
    {
        klChunkManipulator chunk;
        // Without a file name the payload stays in the chunk and has no length in front. A failure
        // is recorded here, but the test runs on with whatever bytes there are.
        EXPECT_EQ(model.save_klmdl(&chunk, nullptr), 1);
        return bytesOf(chunk);
    }

    std::vector<klModel*> models;
};

// Two meshes, B under A, with a sub-chunk of another type between them that the reader skips:
// the second mesh read still takes the second entry.
Bytes twoMeshModel()
{
    const Bytes junk = klLayout().u32(0xDEADBEEF).u32(7).bytes;
    // Three entries stand against two meshes. A takes entry 0 and B takes entry 1, whose parent is
    // A. If the junk used up an entry, B would get the last one, -1, and the tree would be "A B"
    // instead of "A(B)".
    return klmdl({-1, 0, -1}, {klmsh("A", 0, 5), junk, klmsh("B", 10, 0, "klmdl_red")});
}

} // namespace

TEST_F(klModelFileTest, HandLaidModelLoadsFromAFileMemoryAndAZipArchive)
{
    klTest::writeFileBytes("model.klmdl", framed(twoMeshModel()));
    ASSERT_EQ(std::system("zip -q models.zip model.klmdl"), 0);
    const int archive = klOpenZIP("models.zip");
    ASSERT_GE(archive, 1);

    // The three loaders capture nothing, so they convert to plain function pointers, and the same
    // expectations run on all three sources.
    const struct {
        const char* source;
        int (*load)(klModel&, int archive);
    } sources[] = {
        {"file",
            [](klModel& m, int) {
                klChunkManipulator chunk;
                return m.load_klmdl(&chunk, "model.klmdl", NO_TEXTURES, 0);
            }},
        {"memory", [](klModel& m, int) { return loadFromMemory(m, twoMeshModel()); }},
        {"zip archive",
            [](klModel& m, int zip) {
                klChunkManipulator chunk;
                return m.load_klmdl(&chunk, "model.klmdl", NO_TEXTURES, zip);
            }},
    };
    for (const auto& [source, load] : sources) {
        SCOPED_TRACE(source);
        klModel* model = makeModel();
        ASSERT_EQ(load(*model, archive), 1);
        EXPECT_EQ(treeOf(model), "A(B)");
        auto* a = static_cast<klMesh*>(model->getSubMesh("A"));
        auto* b = static_cast<klMesh*>(model->getSubMesh("B"));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getParent(), a);
        EXPECT_EQ(model->getNumberOfSubMeshes(), 2);
        EXPECT_EQ(model->getNumberOfVertices(), 6);
        EXPECT_EQ(model->getNumberOfFaces(), 2);
        EXPECT_FLOAT_EQ(a->getTripod()->getRelativePosition()->x, 5.0f);
        // B was laid out at x = 10 and its second corner lies one further, at 11. Positions are
        // stored relative to the mesh, so the placement of A at 5 does not show here.
        EXPECT_FLOAT_EQ(b->m_pMeshData->m_pVertices[1].position.x, 11.0f);
        EXPECT_EQ(b->m_pMeshData->m_pFaces[0].index[2], 2u);
        const klMaterial* red = b->getShader()->getMaterial("klmdl_red");
        ASSERT_NE(red, nullptr);
        EXPECT_FLOAT_EQ(red->m_diffuse.g, 0.25f);
    }
    klCloseZIP(archive);
}

TEST_F(klModelFileTest, SaveWritesTheTreeInPreOrderAndReadsBackByteForByte)
{
    // M1 (M3, gizmo (M4)), M2: the mesh under the gizmo hangs under its nearest saved mesh.
    klModel* model = makeModel();
    model->setName("saved model");
    klMesh* m[5] = {};
    // Counting starts at 1 to match the names M1 to M4; m[0] stays NULL and is not used.
    for (int i = 1; i <= 4; ++i) {
        const float x = static_cast<float>(i);
        m[i] = makeMesh(klTestGeometryOf({klVector4(x, 0.0f, 0.0f, 1.0f), klVector4(x, 1.0f, 0.0f, 1.0f),
                                             klVector4(0.0f, 0.0f, 1.0f, 1.0f)},
            {klTestFace(0, 1, 2)}));
        const char name[3] = {'M', static_cast<char>('0' + i), '\0'};
        m[i]->setName(name);
    }
    auto* gizmo = static_cast<klObject*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_GIZMO"));
    gizmo->setName("G");
    model->addChild(m[1]);
    model->addChild(m[2]);
    m[1]->addChild(m[3]);
    m[1]->addChild(gizmo);
    gizmo->addChild(m[4]);

    const Bytes payload = saved(*model);
    // The header and four entries of 8 bytes must be there before the reads below touch them.
    ASSERT_GE(payload.size(), 148u + 4 * 8);
    EXPECT_EQ(u32At(payload, 0), KLMDL);
    EXPECT_EQ(u32At(payload, 4), 148u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(payload.data() + 8), 4), "KLMD");
    EXPECT_EQ(u32At(payload, 12), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(payload.data() + 16), "saved model");
    EXPECT_EQ(u32At(payload, 144), 4u);
    // In saved order the meshes are M1, M3, M4, M2. M4 hangs under the gizmo, which is not saved,
    // so its parent becomes the next mesh above, M1 at 0.
    const std::int32_t expectedParents[] = {-1, 0, 0, -1};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(u32At(payload, 148 + 8 * k), std::uint32_t(k));
        EXPECT_EQ(static_cast<std::int32_t>(u32At(payload, 152 + 8 * k)), expectedParents[k]);
    }
    // Sub-chunks in pre-order M1, M3, M4, M2, each a klmsh payload with its length in front.
    std::size_t offset = 148 + 4 * 8;
    for (const char* name : {"M1", "M3", "M4", "M2"}) {
        SCOPED_TRACE(name);
        const std::uint32_t length = u32At(payload, offset);
        // The length is checked against the payload before it is used to step on, so a wrong one
        // stops the test instead of reading past the end.
        ASSERT_LE(offset + 4 + length, payload.size());
        EXPECT_EQ(u32At(payload, offset + 4), KLMSH);
        EXPECT_STREQ(reinterpret_cast<const char*>(payload.data() + offset + 4 + 16), name);
        offset += 4 + length;
    }
    // The sub-chunks must fill the payload exactly, with nothing after the last one.
    EXPECT_EQ(offset, payload.size());

    klModel* copy = makeModel();
    // The name is part of the saved header. It is set by hand so that the comparison of bytes does
    // not depend on whether a load restores it.
    copy->setName("saved model");
    ASSERT_EQ(loadFromMemory(*copy, payload), 1);
    // The gizmo is not in the file, so M4 comes back directly under M1.
    EXPECT_EQ(treeOf(copy), "M1(M3 M4) M2");
    EXPECT_EQ(saved(*copy), payload);

    klChunkManipulator chunk;
    ASSERT_EQ(copy->save_klmdl(&chunk, "copy.klmdl"), 1);
    EXPECT_EQ(klTest::readFileBytes("copy.klmdl"), framed(payload));
}

TEST_F(klModelFileTest, ImportReadsTheChunkWithTexturesInRgbBytes)
{
    klModel* model = makeModel();
    klChunkManipulator chunk;
    const Bytes payload = twoMeshModel();
    chunk.loadFromMemory(payload.data(), static_cast<int>(payload.size()));
    model->importChunk(&chunk, nullptr);
    auto* b = static_cast<klMesh*>(model->getSubMesh("B"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getLoadTexturesState(), 1);
    EXPECT_EQ(b->getTexturePixelFormat(), KL_RGB_BYTE_PIXEL_FORMAT);
    klChunkManipulator out;
    model->exportChunk(&out, nullptr);
    // The payload read had 3 entries, but the count written matches the two meshes that were
    // loaded.
    EXPECT_EQ(u32At(bytesOf(out), 144), 2u);
}

TEST_F(klModelFileTest, AModelWithoutMeshesIsAHeaderAlone)
{
    klModel* model = makeModel();
    const Bytes payload = saved(*model);
    // No entries and no sub-chunks follow the header. Loading it counts as success and not as an
    // empty chunk.
    EXPECT_EQ(payload.size(), 148u);
    EXPECT_EQ(u32At(payload, 144), 0u);
    klModel* copy = makeModel();
    EXPECT_EQ(loadFromMemory(*copy, payload), 1);
    EXPECT_EQ(copy->getNumberOfChildren(), 0);
}

TEST_F(klModelFileTest, ALoadReplacesTheMeshesOfTheModel)
{
    klModel* model = makeModel();
    ASSERT_EQ(loadFromMemory(*model, twoMeshModel()), 1);
    ASSERT_EQ(loadFromMemory(*model, klmdl({-1}, {klmsh("C", 0, 0)})), 1);
    EXPECT_EQ(treeOf(model), "C");

    // A mesh under a node that is not saved is one of the model's meshes too; the node stays.
    auto* gizmo = static_cast<klObject*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_GIZMO"));
    gizmo->setName("G");
    model->addChild(gizmo);
    klMesh* underGizmo
        = makeMesh(klTestGeometryOf({klVector4(0.0f, 0.0f, 0.0f, 1.0f), klVector4(1.0f, 0.0f, 0.0f, 1.0f),
                                        klVector4(0.0f, 1.0f, 0.0f, 1.0f)},
            {klTestFace(0, 1, 2)}));
    underGizmo->setName("D");
    gizmo->addChild(underGizmo);
    ASSERT_EQ(treeOf(model), "C G(D)");
    // C, directly under the model, and D, under the gizmo, both go. G was already a child when the
    // new meshes were added, so it now comes first.
    ASSERT_EQ(loadFromMemory(*model, twoMeshModel()), 1);
    EXPECT_EQ(treeOf(model), "G A(B)");
    EXPECT_EQ(model->getNumberOfSubMeshes(), 2);
}

TEST_F(klModelFileTest, ParentEntriesThatNameNoMeshOrCloseALoopHangUnderTheModel)
{
    // Valid parents are 0 to 2 here. Links are taken in entry order, and the one that would close
    // a loop is refused: with {1, 2, 0}, A goes under B and B under C, but C under A would close
    // the ring, so C hangs under the model.
    const struct {
        const char* fault;
        std::vector<std::int32_t> parents;
        const char* tree;
    } cases[] = {
        {"a chain", {-1, 0, 1}, "A(B(C))"},
        {"beyond the meshes", {-1, 7, 0}, "A(C) B"},
        {"negative", {-1, -5, 0}, "A(C) B"},
        {"its own parent", {-1, 1, 1}, "A B(C)"},
        {"a loop of three", {1, 2, 0}, "C(B(A))"},
        {"a loop of two beside a mesh", {-1, 2, 1}, "A C(B)"},
    };
    for (const auto& [fault, parents, tree] : cases) {
        SCOPED_TRACE(fault);
        klModel* model = makeModel();
        ASSERT_EQ(
            loadFromMemory(*model, klmdl(parents, {klmsh("A", 0, 0), klmsh("B", 1, 0), klmsh("C", 2, 0)})),
            1);
        EXPECT_EQ(treeOf(model), tree);
        EXPECT_EQ(model->getNumberOfSubMeshes(), 3);
    }
}

TEST_F(klModelFileTest, ADamagedPayloadChangesNothing)
{
    // The material the file's mesh shares by name already exists in the scene with its own colour.
    klMaterialManager* materials = klMaterialManager::getInstance();
    materials->createMaterial("klmdl_red");
    // The file's material of this name has green 0.25 and the scene's has 1, so a load that wrote
    // its materials before finding the damage would show.
    materials->getMaterial("klmdl_red")->setDiffuse(0.0f, 1.0f, 0.0f, 1.0f);
    klModel* model = makeModel();
    ASSERT_EQ(loadFromMemory(*model, klmdl({-1}, {klmsh("old", 0, 0)})), 1);
    // Taken after the first load, so the baseline includes whatever that load added.
    const int materialCount = materials->getNumMaterials();

    auto expectNothingChanged = [&] {
        EXPECT_EQ(treeOf(model), "old");
        EXPECT_EQ(materials->getNumMaterials(), materialCount);
        EXPECT_FLOAT_EQ(materials->getMaterial("klmdl_red")->m_diffuse.g, 1.0f);
    };

    const Bytes good = twoMeshModel();
    // Every shorter length is tried, so cuts fall inside the header, the table, the skipped
    // sub-chunk and both meshes. Many of them come after mesh A has been read in full, so nothing
    // may be applied before the whole payload has been checked.
    for (std::size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE("cut to " + std::to_string(length) + " bytes");
        EXPECT_EQ(loadFromMemory(*model, Bytes(good.begin(), good.begin() + std::ptrdiff_t(length))), 0);
        expectNothingChanged();
    }

    // The bytes are passed by value, so `good` stays intact for the next case.
    auto withU32 = [](Bytes b, std::size_t offset, std::uint32_t v) {
        std::memcpy(b.data() + offset, &v, 4);
        return b;
    };
    // The three entries end at byte 172, where the length of the first sub-chunk stands.
    const std::size_t firstSubChunk = 148 + 3 * 8;
    // The oversized numbers also probe the arithmetic: 0x10000000 entries of 8 bytes come to
    // 0x80000000, beyond a signed 32-bit int, and 0x7FFFFFFF overflows one as soon as an offset is
    // added. The bad face sits in the second mesh, so a sound first mesh must not be kept.
    const struct {
        const char* fault;
        Bytes payload;
    } cases[] = {
        {"another magic", withU32(good, 8, 0x58444D4C)},
        {"more meshes than bytes", withU32(good, 144, 0x10000000)},
        {"a sub-chunk longer than the payload", withU32(good, firstSubChunk, 0x7FFFFFFF)},
        {"a face beyond the vertices of the second mesh",
            klmdl({-1, 0}, {klmsh("A", 0, 0), klmsh("B", 1, 0, "klmdl_red", 3)})},
        {"fewer sub-chunks than entries", klmdl({-1, 0}, {klmsh("A", 0, 0)})},
    };
    for (const auto& [fault, payload] : cases) {
        SCOPED_TRACE(fault);
        EXPECT_EQ(loadFromMemory(*model, payload), 0);
        expectNothingChanged();
    }

    klTest::writeFileBytes("damaged.klmdl", framed(withU32(good, firstSubChunk, 0x7FFFFFFF)));
    klChunkManipulator chunk;
    EXPECT_EQ(model->load_klmdl(&chunk, "damaged.klmdl", NO_TEXTURES, 0), 0);
    EXPECT_THAT(klTestLog::lines(),
        testing::Contains(
            "2 klModel::load_klmdl(): unable to load [damaged.klmdl] - a sub-chunk overruns the payload."));
    EXPECT_EQ(model->load_klmdl(&chunk, "missing.klmdl", NO_TEXTURES, 0), 0);
    expectNothingChanged();
}

TEST_F(klModelFileTest, ASaveThatFailsSaysSo)
{
    klModel* model = makeModel();
    ASSERT_EQ(loadFromMemory(*model, twoMeshModel()), 1);
    klChunkManipulator chunk;
    // The folder does not exist, so the file cannot be opened. The next call has a usable name but
    // no chunk to write through.
    EXPECT_EQ(model->save_klmdl(&chunk, "no/such/folder/model.klmdl"), 0);
    EXPECT_EQ(model->save_klmdl(nullptr, "model.klmdl"), 0);
}

TEST_F(klModelFileTest, RefusalsLogTheirLinesAndLeaveTheModelAsItWas)
{
    klTest::writeFileBytes("model.klmdl", framed(twoMeshModel()));
    Bytes otherMagic = twoMeshModel();
    // Byte 11 is the last letter of the tag at byte 8, so "KLMD" becomes "KLMX" while all the rest
    // stays valid.
    otherMagic[11] = 'X';
    klTest::writeFileBytes("other.klmdl", framed(otherMagic));
    ASSERT_EQ(std::system("zip -q models.zip model.klmdl"), 0);
    const int archive = klOpenZIP("models.zip");
    ASSERT_GE(archive, 1);

    // A `zip` of 0 means that no archive is involved. With neither a file name nor a payload, the
    // load meets an empty chunk.
    const struct {
        const char* fileName; // NULL: the chunk holds `payload`
        Bytes payload;
        int zip;
        const char* line;
    } cases[] = {
        {"other.klmdl", {}, 0,
            "2 klModel::load_klmdl(): this file [other.klmdl] has not a valid klmdl header."},
        {nullptr, otherMagic, 0, "2 klModel::load_klmdl(): this chunk has not a valid klmdl header."},
        {"missing.klmdl", {}, 0, "4 klModel::load_klmdl(): unable to load [missing.klmdl] - Empty chunk."},
        {nullptr, {}, 0, "4 klModel::load_klmdl(): unable to load chunk because it is empty."},
        {"absent.klmdl", {}, archive,
            "2 klModel::load_klmdl(): unable to load the file [absent.klmdl] from the zip archive."},
    };
    klModel* model = makeModel();
    ASSERT_EQ(loadFromMemory(*model, twoMeshModel()), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Called in each case so that a line logged by an earlier one cannot satisfy the check.
        // The expected lines begin with different numbers, 2 and 4.
        klTestLog::startWithEveryLevel();
        klChunkManipulator chunk;
        if (!c.payload.empty())
            chunk.loadFromMemory(c.payload.data(), static_cast<int>(c.payload.size()));
        EXPECT_EQ(model->load_klmdl(&chunk, c.fileName, NO_TEXTURES, c.zip), 0);
        EXPECT_THAT(klTestLog::lines(), testing::Contains(c.line));
        // The model was filled once before the loop, so each refusal must leave the same two
        // meshes for the next case.
        EXPECT_EQ(treeOf(model), "A(B)");
    }
    klCloseZIP(archive);
}
