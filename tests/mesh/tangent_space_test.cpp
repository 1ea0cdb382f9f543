#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/mesh/procedural/kl_mesh_plane.h>
#include <kelvane/mesh/procedural/kl_mesh_sphere.h>
#include <kelvane/mesh/procedural/kl_mesh_torus.h>
#include <mesh/procedural/procedural_mesh_fixture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Corner {
    klVector4 position;
    float u;
    float v;
};

class TangentSpace : public klProceduralMeshTest {
protected:
    // A plain mesh with the given corners (texture unit 0) and faces.
    klMesh& makeTexturedMesh(const std::vector<Corner>& corners, const std::vector<klMeshFace>& faces)
    {
        klTestGeometry geometry;
        for (const Corner& corner : corners) {
            klVertex v;
            v.position = corner.position;
            v.texCoord[0][0] = corner.u;
            v.texCoord[0][1] = corner.v;
            geometry.vertices.push_back(v);
        }
        geometry.faces = faces;
        klMesh& mesh = make<klMesh>("KL_OBJECT_MESH");
        klTestFill(mesh, geometry);
        return mesh;
    }
};

void expectNear(const klVector4& actual, const klVector4& expected, float eps = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
    EXPECT_EQ(actual.w, 1.0f);
}

float length(const klVector4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// A unit square in the x-y plane facing +z, u along +x and v along +y, and one vertex no face uses.
const std::vector<Corner> SQUARE = {
    {{0.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 0.0f},
    {{1.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0.0f},
    {{1.0f, 1.0f, 0.0f, 1.0f}, 1.0f, 1.0f},
    {{0.0f, 1.0f, 0.0f, 1.0f}, 0.0f, 1.0f},
    {{5.0f, 5.0f, 5.0f, 1.0f}, 0.5f, 0.5f},
};

TEST_F(TangentSpace, FramesFollowTheTextureAxesWithBinormalCrossTangentAlongTheNormal)
{
    klMesh& mesh = makeTexturedMesh(SQUARE, {klTestFace(0, 1, 2), klTestFace(0, 2, 3)});
    mesh.m_pMeshData->m_vertexBufferUpdate = 0;
    mesh.computeVerticesTangentSpace();

    // By hand for face (0, 1, 2): e1 = P0 - P1 = (-1, 0, 0), e2 = P2 - P1 = (0, 1, 0),
    // du = (-1, 0), dv = (0, 1): T = 1 e1 - 0 e2 = -x, B = 0 e1 + 1 e2 = +y, and B x T = +z is the
    // face normal, so neither is turned: the tangent runs along the u axis, against u.
    for (int v = 0; v < 4; ++v) {
        SCOPED_TRACE(v);
        const klVertex& vertex = mesh.m_pMeshData->m_pVertices[v];
        expectNear(vertex.normal, klVector4(0.0f, 0.0f, 1.0f, 1.0f));
        expectNear(vertex.tangent, klVector4(-1.0f, 0.0f, 0.0f, 1.0f));
        expectNear(vertex.binormal, klVector4(0.0f, 1.0f, 0.0f, 1.0f));
        EXPECT_GT((vertex.binormal ^ vertex.tangent) * vertex.normal, 0.99f);
    }
    const klVertex& unused = mesh.m_pMeshData->m_pVertices[4];
    EXPECT_EQ(unused.tangent, klVector4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(unused.binormal, klVector4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(mesh._getTangentSpaceUpdateState(), 0);
    EXPECT_EQ(mesh._getNormalsUpdateState(), 0);
    EXPECT_EQ(mesh.m_pMeshData->m_vertexBufferUpdate, 1);
}

TEST_F(TangentSpace, RunsOnlyWhileAskedAndSkipsFacesOutOfRange)
{
    klMesh& mesh = makeTexturedMesh(SQUARE, {klTestFace(0, 1, 2), klTestFace(0, 2, 3), klTestFace(0, 1, 99)});
    mesh._setTangentSpaceUpdateState(0);
    mesh.computeVerticesTangentSpace();
    EXPECT_EQ(mesh.m_pMeshData->m_pVertices[0].tangent, klVector4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(mesh._getNormalsUpdateState(), 1) << "nothing ran";

    mesh._setTangentSpaceUpdateState(1);
    mesh.computeVerticesTangentSpace();
    expectNear(mesh.m_pMeshData->m_pVertices[0].tangent, klVector4(-1.0f, 0.0f, 0.0f, 1.0f));
    expectNear(mesh.m_pMeshData->m_pVertices[1].binormal, klVector4(0.0f, 1.0f, 0.0f, 1.0f));

    // A mesh without vertices has nothing to compute and stays asked.
    klMesh& empty = make<klMesh>("KL_OBJECT_MESH");
    empty.computeVerticesTangentSpace();
    EXPECT_EQ(empty._getTangentSpaceUpdateState(), 1);
}

TEST_F(TangentSpace, TinyFacesKeepUnitFrames)
{
    std::vector<Corner> tiny = SQUARE;
    for (Corner& c : tiny)
        c.position *= 0.001f;
    klMesh& mesh = makeTexturedMesh(tiny, {klTestFace(0, 1, 2), klTestFace(0, 2, 3)});
    mesh.computeVerticesTangentSpace();
    expectNear(mesh.m_pMeshData->m_pVertices[2].tangent, klVector4(-1.0f, 0.0f, 0.0f, 1.0f));
    expectNear(mesh.m_pMeshData->m_pVertices[2].binormal, klVector4(0.0f, 1.0f, 0.0f, 1.0f));
}

// On every vertex whose normal the faces give: the tangent is a unit vector across the normal (as
// far as the facets allow),
// along the direction in which u grows on the surface (`uDirection`, either way round).
template <class Direction> void expectTangentsAlongU(const klMesh& mesh, Direction uDirection, float cosine)
{
    int checked = 0;
    for (int v = 0; v < mesh.m_pMeshData->m_numVertices; ++v) {
        const klVertex& vertex = mesh.m_pMeshData->m_pVertices[v];
        if (length(vertex.normal) < 0.5f)
            continue;
        const klVector4 u = uDirection(vertex.position);
        ASSERT_NEAR(length(vertex.tangent), 1.0f, 1e-5f) << v;
        ASSERT_NEAR(vertex.tangent * vertex.normal, 0.0f, 0.1f) << v;
        ASSERT_GT(std::fabs(vertex.tangent * u), cosine) << v;
        ++checked;
    }
    EXPECT_GT(checked, mesh.m_pMeshData->m_numVertices * 9 / 10);
}

TEST_F(TangentSpace, ProceduralMeshesGetFramesOnTheirUpdate)
{
    auto& plane = make<klMeshPlane>("KL_OBJECT_MESH_PLANE");
    plane.update();
    expectTangentsAlongU(
        plane, [](const klVector4&) { return klVector4(1.0f, 0.0f, 0.0f, 1.0f); }, 0.9999f);

    // Around the z axis u grows with theta: d/dtheta (sin theta, cos theta) = (cos theta, -sin theta).
    auto& sphere = make<klMeshSphere>("KL_OBJECT_MESH_SPHERE");
    sphere.setStacks(16);
    sphere.setSlices(24);
    sphere.update();
    expectTangentsAlongU(
        sphere,
        [](const klVector4& p) {
            const float r = std::hypot(p.x, p.y);
            return r < 1e-3f ? klVector4(0.0f, 0.0f, 0.0f, 1.0f) : klVector4(p.y / r, -p.x / r, 0.0f, 1.0f);
        },
        -1.0f);
    // Away from the poles and the seam the tangent lies close to that direction.
    for (int t = 2; t <= 14; ++t)
        for (int k = 1; k < 24; ++k) {
            const klVertex& vertex = sphere.m_pMeshData->m_pVertices[t * 25 + k];
            const float r = std::hypot(vertex.position.x, vertex.position.y);
            const klVector4 u(vertex.position.y / r, -vertex.position.x / r, 0.0f, 1.0f);
            ASSERT_GT(std::fabs(vertex.tangent * u), 0.99f) << t << " " << k;
        }

    // Around the torus u grows with the turn about y: d/dangle of (x, z) is (z, -x) up to sign.
    const auto aroundY = [](const klVector4& p) {
        const float r = std::hypot(p.x, p.z);
        return klVector4(p.z / r, 0.0f, -p.x / r, 1.0f);
    };
    auto& torus = make<klMeshTorus>("KL_OBJECT_MESH_TORUS");
    torus.update();
    expectTangentsAlongU(torus, aroundY, 0.99f);

    // A rebuild asks for new frames; with eight steps the seam's lean is half of 45 degrees.
    torus.setPrecision(8);
    torus.update();
    EXPECT_EQ(torus._getTangentSpaceUpdateState(), 0);
    expectTangentsAlongU(torus, aroundY, 0.92f);
}

} // namespace
