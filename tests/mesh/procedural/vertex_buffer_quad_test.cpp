/*
 * Tests a mesh that gathers quads into one vertex buffer, four vertices and two faces to a slot.
 * createVertexBuffer() fixes the number of slots, addQuad() fills the next free one, and the
 * corners are written in world space. The batch works from its own copy of each quad, so moving
 * that copy shows in the vertices only after setUpdateVBQuadState(1) and an update(). The other
 * tests follow the bounding volume through these writes and check what happens with full batches,
 * bad slots and bad capacities.
 */
#include <kelvane/kernel/kl_object_type.h>
#include <kelvane/math/kl_bounding_volume.h>
#include <kelvane/math/kl_tripod.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/procedural/kl_vertex_buffer_quad.h>
#include <kelvane/objects/primitives/kl_quad.h>
#include <mesh/procedural/procedural_mesh_fixture.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

class VBQuad : public klProceduralMeshTest {
protected:
    klVertexBufferQuad& batch(int capacity)
    {
        auto& b = make<klVertexBufferQuad>("KL_OBJECT_MESH_VB_QUAD");
        b.createVertexBuffer(capacity);
        return b;
    }

    // A w x h quad at (x, y, z) in world space.
    static void place(klQuad& quad, float w, float h, float x, float y, float z)
    {
        // The position is the centre of the quad: 2 x 2 at x = 10 spans 9 to 11.
        quad.setSize(w, h, 0.0f);
        quad.getTripod()->setRelativePosition(x, y, z);
    }

    static std::array<float, 3> at(const klVertex* v)
    {
        return {v->position.x, v->position.y, v->position.z};
    }

    // Every vertex of the first `slots` quads (the added ones by default) lies inside the batch's
    // box, in its own and in world space.
    static void expectBoxCovers(const klVertexBufferQuad& b, int slots = -1)
    {
        const klAxisAlignedBoundingBox& box = b._getOwnBoundingVolume().m_box;
        // The loop reads four vertices a slot without asking how many exist, so it suits only a
        // batch whose vertices have not been welded and a slot count within its capacity.
        for (int v = 0; v < 4 * (slots < 0 ? b.getNumberOfQuads() : slots); ++v) {
            const klVector4& p = b.m_pMeshData->m_pVertices[v].position;
            EXPECT_LE(std::fabs(p.x - box.m_localCenter.x), box.m_width / 2 + 1e-4f) << v;
            EXPECT_LE(std::fabs(p.y - box.m_localCenter.y), box.m_height / 2 + 1e-4f) << v;
            EXPECT_LE(std::fabs(p.z - box.m_localCenter.z), box.m_depth / 2 + 1e-4f) << v;
            EXPECT_TRUE(p.x >= box.m_minX - 1e-4f && p.x <= box.m_maxX + 1e-4f) << v;
            EXPECT_TRUE(p.y >= box.m_minY - 1e-4f && p.y <= box.m_maxY + 1e-4f) << v;
        }
    }
};

TEST_F(VBQuad, ABatchOfThreeHasTwelveVerticesAndSixFacesTwoAQuad)
{
    klVertexBufferQuad& b = batch(3);
    EXPECT_EQ(b._getObjectType(), KL_OBJECT_MESH_VB_QUAD);
    EXPECT_EQ(std::string(b.getName()), "klMesh_" + std::to_string(b.getObjectId()));
    EXPECT_EQ(b.getCapacity(), 3);
    ASSERT_EQ(b.getNumberOfVertices(), 12);
    ASSERT_EQ(b.getNumberOfFaces(), 6);
    for (int q = 0; q < 3; ++q) {
        const std::uint32_t* first = b.m_pMeshData->m_pFaces[2 * q].index;
        const std::uint32_t* second = b.m_pMeshData->m_pFaces[2 * q + 1].index;
        // Slot 2 starts at vertex 8 and gives faces (8, 9, 10) and (9, 11, 10). The two run along
        // their shared edge in opposite directions, which keeps their winding the same.
        const std::uint32_t base = 4 * static_cast<std::uint32_t>(q);
        EXPECT_EQ(std::vector<std::uint32_t>(first, first + 3),
            (std::vector<std::uint32_t> {base, base + 1, base + 2}));
        EXPECT_EQ(std::vector<std::uint32_t>(second, second + 3),
            (std::vector<std::uint32_t> {base + 1, base + 3, base + 2}));
    }
}

TEST_F(VBQuad, AddQuadFillsSlotsInOrderUntilFull)
{
    klVertexBufferQuad& b = batch(3);
    std::array<klQuad, 4> quads;
    for (int q = 0; q < 3; ++q) {
        EXPECT_EQ(b.addQuad(&quads[static_cast<std::size_t>(q)]), q);
        EXPECT_EQ(quads[static_cast<std::size_t>(q)].getBatchSlot(), q);
    }
    // The 7 is a marker: a refused quad must keep the slot number it had.
    quads[3].setBatchSlot(7);
    EXPECT_EQ(b.addQuad(&quads[3]), -1);
    EXPECT_EQ(quads[3].getBatchSlot(), 7);
    EXPECT_EQ(b.getNumberOfQuads(), 3);

    klVertexBufferQuad& other = batch(2);
    EXPECT_EQ(other.addQuad(nullptr), -1);
    EXPECT_EQ(other.getNumberOfQuads(), 0);
    // Slots run from 0 to capacity - 1, so 2 is already outside a batch of two.
    EXPECT_EQ(other._setQuad(2, &quads[0]), 0);
    EXPECT_EQ(other._setQuad(-1, &quads[0]), 0);

    EXPECT_EQ(b.getVBQuadVertices(-1), nullptr);
    EXPECT_EQ(b.getQuad(3), nullptr);
    EXPECT_EQ(b.getQuad(-1), nullptr);
    // Slot 0 exists here but was never filled, and that also gives null.
    EXPECT_EQ(other.getQuad(0), nullptr);
    EXPECT_EQ(b.getVBQuadVertices(2), b.m_pMeshData->m_pVertices + 8);
}

TEST_F(VBQuad, CornersAreWrittenInWorldSpaceWithTheirOtherVectorsAsTheyAre)
{
    klVertexBufferQuad& b = batch(2);
    klQuad quad;
    place(quad, 2.0f, 2.0f, 10.0f, 0.0f, 0.0f);
    quad.setVerticesColor(0.25f, 0.5f, 0.75f, 1.0f);
    ASSERT_EQ(b.addQuad(&quad), 0);
    const klVertex* v = b.getVBQuadVertices(0);
    // The corner order is bottom left, bottom right, top left, top right.
    const std::array<std::array<float, 3>, 4> expected = {{{9, -1, 0}, {11, -1, 0}, {9, 1, 0}, {11, 1, 0}}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(at(&v[k]), expected[static_cast<std::size_t>(k)]) << k;
        EXPECT_EQ(v[k].normal.z, quad.getVertex(k)->normal.z);
        EXPECT_EQ(v[k].color.g, quad.getVertex(k)->color.g);
        EXPECT_EQ(v[k].texCoord[0][0], quad.getVertex(k)->texCoord[0][0]);
    }
    // The first updates keep the quad's own normals.
    b.update();
    b.update();
    EXPECT_EQ(v[0].normal.z, quad.getVertex(0)->normal.z);
    EXPECT_EQ(v[0].normal.x, quad.getVertex(0)->normal.x);
}

TEST_F(VBQuad, TheBatchKeepsItsOwnCopyAndRewritesOnlyOnRequest)
{
    klVertexBufferQuad& b = batch(1);
    klQuad quad;
    place(quad, 2.0f, 2.0f, 10.0f, 0.0f, 0.0f);
    b.addQuad(&quad);
    b.update();

    // The host's quad moves: nothing reaches the batch, not even on request.
    place(quad, 8.0f, 8.0f, -50.0f, 3.0f, 0.0f);
    b.update();
    EXPECT_EQ(at(b.getVBQuadVertices(0)), (std::array<float, 3> {9, -1, 0}));
    // The request makes the batch rewrite its vertices from its own copy. That copy has not moved,
    // so the corners stay where they were.
    b.setUpdateVBQuadState(1);
    b.update();
    EXPECT_EQ(at(b.getVBQuadVertices(0)), (std::array<float, 3> {9, -1, 0}));
    // A request serves one update only; the update clears it, so the next move needs a new one.
    EXPECT_EQ(b.getUpdateVBQuadState(), 0);

    // The batch's copy moves: only after the request.
    b.getQuad(0)->getTripod()->setRelativePosition(0.0f, 20.0f, 0.0f);
    b.update();
    EXPECT_EQ(at(b.getVBQuadVertices(0)), (std::array<float, 3> {9, -1, 0}));
    b.setUpdateVBQuadState(1);
    b.update();
    // Corner 0 of a 2 x 2 quad centred at (0, 20) is (-1, 19), so the copy kept its size while it
    // moved.
    EXPECT_EQ(at(b.getVBQuadVertices(0)), (std::array<float, 3> {-1, 19, 0}));
}

TEST_F(VBQuad, TheBoundingVolumeFollowsEveryWriteOfTheVertices)
{
    klVertexBufferQuad& b = batch(4);
    std::array<klQuad, 2> quads;
    place(quads[0], 2.0f, 2.0f, 100.0f, 0.0f, -40.0f);
    place(quads[1], 4.0f, 2.0f, 120.0f, 5.0f, -40.0f);
    b.addQuad(&quads[0]);
    b.addQuad(&quads[1]);
    b.update();
    expectBoxCovers(b);
    // The empty slots, all at the origin, do not stretch the box.
    EXPECT_NEAR(b._getOwnBoundingVolume().m_box.m_width, 23.0f, 1e-4f);

    b.getQuad(1)->getTripod()->setRelativePosition(-300.0f, 0.0f, 60.0f);
    b.setUpdateVBQuadState(1);
    b.update();
    expectBoxCovers(b);

    klQuad third;
    place(third, 2.0f, 2.0f, 0.0f, 500.0f, 0.0f);
    b.addQuad(&third);
    b.update();
    expectBoxCovers(b);

    // A slot written past the added ones is drawn as well.
    place(third, 2.0f, 2.0f, 0.0f, -700.0f, 0.0f);
    // Three quads were added, so slot 3 is written directly, past the added ones. The check below
    // therefore names four slots instead of relying on the default.
    ASSERT_EQ(b._setQuad(3, &third), 1);
    b.update();
    expectBoxCovers(b, 4);
}

TEST_F(VBQuad, ARecordThatLostVerticesIsBoundedByThoseItHolds)
{
    klVertexBufferQuad& b = batch(2);
    std::array<klQuad, 2> quads;
    // A quad of zero size has all four corners at (5, 5, 5), which gives the weld something to
    // merge.
    place(quads[0], 0.0f, 0.0f, 5.0f, 5.0f, 5.0f);
    place(quads[1], 2.0f, 2.0f, 10.0f, 0.0f, 0.0f);
    b.addQuad(&quads[0]);
    b.addQuad(&quads[1]);
    b.update();
    // The four corners of the flat quad become one vertex, and its faces and the rest go.
    b.weldIdenticalVertices(1e-3f);
    // This secures the premise of the test: with fewer than 8 vertices left, a bounding pass that
    // counted four for each quad would read past the end.
    ASSERT_LT(b.getNumberOfVertices(), 8);
    b.update();
    const klAxisAlignedBoundingBox& box = b._getOwnBoundingVolume().m_box;
    // The point at (5, 5) and the quad from (9, -1) to (11, 1) span x from 5 to 11 and y from -1
    // to 5, 6 each way.
    EXPECT_NEAR(box.m_width, 6.0f, 1e-4f);
    EXPECT_NEAR(box.m_height, 6.0f, 1e-4f);
}

TEST_F(VBQuad, ANewBufferDiscardsTheQuadsAndABadCapacityLeavesItEmpty)
{
    klVertexBufferQuad& b = batch(2);
    klQuad quad;
    b.addQuad(&quad);
    b.createVertexBuffer(5);
    EXPECT_EQ(b.getNumberOfQuads(), 0);
    EXPECT_EQ(b.getNumberOfVertices(), 20);
    // 1 << 30 is a positive capacity, but four vertices a quad would make 2^32, more than a 32-bit
    // int holds. A bad capacity does not keep the previous buffer: the 20 vertices are gone after
    // the first pass.
    for (const int capacity : {0, -4, 1 << 30}) {
        b.createVertexBuffer(capacity);
        EXPECT_EQ(b.getCapacity(), 0) << capacity;
        EXPECT_EQ(b.getNumberOfVertices(), 0);
        EXPECT_EQ(b.addQuad(&quad), -1);
        // Updating and clearing must also work on a batch without any buffer.
        b.update();
    }
    b.clear();
    EXPECT_EQ(b.getQuad(0), nullptr);
}

} // namespace
