/*
 * Evaluates a bicubic Bezier patch on a square vertex grid, in two stages that update() runs in
 * order. The build stage lays out faces and texture coordinates through fillGeometry() and leaves
 * positions alone. The evaluation stage then writes positions and colours, and on request the
 * tangent frame, from the control points into those same vertices. Request flags drive both
 * stages, and holdsPatch() keeps an evaluation pending until the built grid matches what it will
 * write. Both evaluations end in afterEvaluation(), which passes the control points to the child
 * grid and asks for the follow-up work.
 */
#include <kelvane/mesh/procedural/kl_mesh_bezier.h>

#include <kelvane/kernel/kl_object_type.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/math/kl_vector4.h>
#include <kelvane/objects/curves/kl_bezier_surface_ctrl_points_renderer.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int MAX_ORDER = 4;
constexpr int MIN_PATCH_VERTICES = 2;
// The control grid is always shown as the full array.
constexpr int CONTROL_GRID_SIDE = 4;

// The cubic Bernstein weights B0 to B3 at t, and their derivatives.
struct Bernstein {
    // At t = 0 the weights are 1, 0, 0, 0 and the slopes -3, 3, 0, 0, so a patch edge starts at
    // its first control point and heads for the second.
    float weight[MAX_ORDER];
    float slope[MAX_ORDER];
};

Bernstein bernsteinAt(float t)
{
    const float s = 1.0f - t;
    // At t = 0.5 this gives weights 0.125, 0.375, 0.375, 0.125, which sum to 1, and slopes -0.75,
    // -0.75, 0.75, 0.75, which sum to 0.
    return {{s * s * s, 3.0f * t * s * s, 3.0f * t * t * s, t * t * t},
        {6.0f * t - 3.0f * t * t - 3.0f, 3.0f - 12.0f * t + 9.0f * t * t, 6.0f * t - 9.0f * t * t,
            3.0f * t * t}};
}

// The weights at the P parameters k / (P - 1) of one side of the grid.
std::vector<Bernstein> bernsteinAlongSide(int P)
{
    // The grid is square, so one table serves u along the columns and v along the rows. P must be
    // at least 2, or the division below has a zero divisor.
    std::vector<Bernstein> side(static_cast<std::size_t>(P));
    for (int k = 0; k < P; ++k)
        side[static_cast<std::size_t>(k)] = bernsteinAt(static_cast<float>(k) / static_cast<float>(P - 1));
    return side;
}

// Leaves w out of the sum: evaluate() carries over the w the vertex already had.
void addScaled(klVector4& sum, const klVector4& p, float k)
{
    sum.x += k * p.x;
    sum.y += k * p.y;
    sum.z += k * p.z;
}

} // namespace

klMeshBezier::klMeshBezier()
{
    klMeshBezier::create();
}

klMeshBezier::~klMeshBezier()
{
    klMeshBezier::destroy();
}

void klMeshBezier::create()
{
    _setObjectType(KL_OBJECT_MESH_BEZIER, "KL_OBJECT_MESH_BEZIER");
    m_uOrder = MAX_ORDER;
    m_vOrder = MAX_ORDER;
    m_patchVertices = 20;
    m_builtPatchVertices = 0;
    // Room for the largest orders is taken once, so a later change of order needs no new array.
    m_controlPoints = KL_MAKE_TRACKED_ARRAY(klVertex, KL_MESH_BEZIER_CONTROL_POINTS);
    m_displayControlState = 0;
    m_rebuild = 1;
    m_updatePosition = 0;
    m_updatePositionNormal = 1;
    // The grid must exist before displayControlGrid() below, which does nothing while the pointer
    // is null.
    m_pControlGrid = KL_TRACKED_NEW(klBezierSurfaceCtrlPointsRenderer);
    setChildrenRenderStateAltering(0);
    displayControlGrid(0);
    addChild(m_pControlGrid);
}

void klMeshBezier::destroy()
{
    if (m_pControlGrid != nullptr) {
        // Detached before it is deleted, so that the child list does not keep a pointer to freed
        // memory. The null pointer left behind makes a second run skip this block.
        removeChild(m_pControlGrid);
        KL_TRACKED_DELETE(m_pControlGrid);
        m_pControlGrid = nullptr;
    }
    m_controlPoints.reset();
}

void klMeshBezier::update()
{
    // The build comes first because evaluation writes into the vertices it makes. Evaluation
    // precedes the mesh's update so that the vertex buffer and bounding volume requests it raises
    // are already set there.
    _buildPatch();
    _updatePatch();
    _updateControlGrid();
    // The base's update would build again in its own way: the mesh's own update follows here.
    klMesh::update(); // NOLINT(bugprone-parent-virtual-call)
}

bool klMeshBezier::acceptOrder(int order, const char* operation) const
{
    if (order >= 1 && order <= MAX_ORDER)
        return true;
    klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
        "klMeshBezier::%s(): ObjectID=%d - order %d refused: the order must lie from 1 to 4.", operation,
        getObjectId(), order);
    return false;
}

// No evaluation is requested here or in the other two setters, so a caller who wants the new grid
// shaped has to ask for one as well.
void klMeshBezier::setUOrder(int order)
{
    if (acceptOrder(order, "setUOrder"))
        setParameter(m_uOrder, order);
}

void klMeshBezier::setVOrder(int order)
{
    if (acceptOrder(order, "setVOrder"))
        setParameter(m_vOrder, order);
}

void klMeshBezier::setPatchVertices(int count)
{
    if (count >= MIN_PATCH_VERTICES) {
        setParameter(m_patchVertices, count);
        return;
    }
    // One vertex a side would put every parameter at 0 / 0.
    klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
        "klMeshBezier::setPatchVertices(): ObjectID=%d - %d vertices a side refused: at least 2 are needed.",
        getObjectId(), count);
}

void klMeshBezier::setControlPoint(int index, const klVertex* v)
{
    if (klVertex* point = getControlPoint(index))
        point->copy(v);
}

klVertex* klMeshBezier::getControlPoint(int index)
{
    // The limit follows the current orders, not the 16 entries allocated: orders 2 x 3 admit
    // indices 0 to 5. The v order also decides which point an index means: 5 is (1, 2) with v
    // order 3, but (1, 1) with v order 4.
    if (!m_controlPoints || index < 0 || index >= m_uOrder * m_vOrder)
        return nullptr;
    return &m_controlPoints[index];
}

void klMeshBezier::resetControlPoints()
{
    m_uOrder = MAX_ORDER;
    m_vOrder = MAX_ORDER;
    if (!m_controlPoints)
        return;
    // The orders were just set to 4, so both divisors below are 3 and the loops reach all 16
    // entries. Row a = 1, for instance, gets x = 50 - 33.3 = 16.7.
    for (int a = 0; a < m_uOrder; ++a) {
        for (int b = 0; b < m_vOrder; ++b) {
            klVertex& point = m_controlPoints[a * m_vOrder + b];
            point.position
                = klVector4(50.0f - static_cast<float>(a) / static_cast<float>(m_uOrder - 1) * 100.0f, 0.0f,
                    50.0f - static_cast<float>(b) / static_cast<float>(m_vOrder - 1) * 100.0f, 1.0f);
            point.color.set(1.0f, 1.0f, 1.0f, 1.0f);
        }
    }
}

void klMeshBezier::displayControlGrid(int state)
{
    if (m_pControlGrid != nullptr)
        m_pControlGrid->setRenderState(state);
}

void klMeshBezier::buildGeometry()
{
    // _buildPatch() returns at once unless this flag is 1, so setting it forces a build even when
    // no parameter changed.
    m_rebuild = 1;
    _buildPatch();
}

void klMeshBezier::setUpdateVerticesPositionNormalState(int state)
{
    m_updatePositionNormal = state;
    // The full evaluation writes positions too, so a pending position-only request would just
    // compute them twice.
    if (state == 1)
        m_updatePosition = 0;
}

void klMeshBezier::_buildPatch()
{
    if (m_rebuild != 1)
        return;
    klProceduralMesh::buildGeometry();
    // The evaluation gives the tangent frame: the mesh must not replace it with one of its own.
    _setTangentSpaceUpdateState(0);
    _setNormalsUpdateState(0);
}

void klMeshBezier::fillGeometry()
{
    // Zero marks the grid as absent until the build succeeds. If startGeometry() fails,
    // holdsPatch() then refuses evaluation instead of trusting the old size.
    m_builtPatchVertices = 0;
    m_patchVertices = std::max(m_patchVertices, MIN_PATCH_VERTICES);
    // The 64-bit type keeps the products below from overflowing int: P = 50000 already means
    // 2,500,000,000 vertices.
    const std::int64_t P = m_patchVertices;
    // P = 20 gives 400 vertices and 38 * 19 = 722 faces, two for each of the 19 x 19 cells.
    klVertex* vertices = startGeometry(P * P, (2 * P - 2) * (P - 1));
    if (vertices == nullptr)
        return;
    // The step is 1 / P, not 1 / (P - 1): the last row and column stop short of 1.
    const float step = 1.0f / static_cast<float>(P);
    for (std::int64_t r = 0; r < P; ++r)
        for (std::int64_t c = 0; c < P; ++c)
            setTextureCoordinates(
                vertices[r * P + c], static_cast<float>(c) * step, static_cast<float>(r) * step);
    int f = 0;
    for (std::int64_t r = 0; r + 1 < P; ++r) {
        for (std::int64_t c = 0; c + 1 < P; ++c) {
            // Vertex i is the cell's corner at the lowest row and column. With P = 20 the first
            // cell gives (0, 1, 20) and (21, 20, 1): both turn the same way, from the u direction
            // towards v, which matches the tangent x binormal normal of evaluate().
            const std::int64_t i = r * P + c;
            setFace(f++, i, i + 1, i + P);
            setFace(f++, i + P + 1, i + P, i + 1);
        }
    }
    m_builtPatchVertices = m_patchVertices;
}

void klMeshBezier::_updatePatch()
{
    _updateVerticesPosition();
    _updateVerticesPositionNormal();
}

void klMeshBezier::_updateVerticesPosition()
{
    if (m_updatePosition != 1 || !holdsPatch())
        return;
    // Normals, tangents and binormals keep the values of the last full evaluation.
    evaluate(false);
    m_updatePosition = 0;
    afterEvaluation();
}

void klMeshBezier::_updateVerticesPositionNormal()
{
    if (m_updatePositionNormal != 1 || !holdsPatch())
        return;
    evaluate(true);
    // Needs the new positions, so it must follow evaluate().
    refreshFaceNormals();
    m_updatePositionNormal = 0;
    afterEvaluation();
}

void klMeshBezier::_updateControlGrid()
{
    if (m_pControlGrid != nullptr)
        m_pControlGrid->_update();
}

bool klMeshBezier::holdsPatch() const
{
    // A request may come before the first build, or after a change not yet built: it then
    // waits for the grid it is meant for.
    const std::int64_t P = m_builtPatchVertices;
    // evaluate() writes P * P vertices without checking bounds, so the record's counts must match
    // the built grid. The ownership test keeps it from moving the vertices of a mesh that shares
    // the record.
    return m_rebuild == 0 && P >= MIN_PATCH_VERTICES && m_controlPoints && m_pMeshData != nullptr
        && _ownsMeshData() == 1 && m_pMeshData->m_numVertices == P * P
        && m_pMeshData->m_numFaces == (2 * P - 2) * (P - 1);
}

void klMeshBezier::evaluate(bool withFrame)
{
    const int P = m_builtPatchVertices;
    const std::vector<Bernstein> side = bernsteinAlongSide(P);
    klVertex* vertices = m_pMeshData->m_pVertices;
    for (int j = 0; j < P; ++j) {
        const Bernstein& v = side[static_cast<std::size_t>(j)];
        for (int i = 0; i < P; ++i) {
            const Bernstein& u = side[static_cast<std::size_t>(i)];
            klVertex& out = vertices[static_cast<std::int64_t>(j) * P + i];
            // w and the alpha below are taken from the vertex, since the control points contribute
            // just x, y, z and r, g, b.
            klVector4 position(0.0f, 0.0f, 0.0f, out.position.w);
            klRGBAFloatColor color {0.0f, 0.0f, 0.0f, out.color.a};
            klVector4 tangent;
            tangent.zero();
            klVector4 binormal;
            binormal.zero();
            // An order below 4 uses the leading weights of the same cubic set. At i = j = 0 just
            // the weight of (0, 0) is nonzero, so that vertex lands on control point 0.
            for (int a = 0; a < m_uOrder; ++a) {
                for (int b = 0; b < m_vOrder; ++b) {
                    const klVertex& point = m_controlPoints[a * m_vOrder + b];
                    const float w = u.weight[a] * v.weight[b];
                    addScaled(position, point.position, w);
                    color.r += w * point.color.r;
                    color.g += w * point.color.g;
                    color.b += w * point.color.b;
                    if (withFrame) {
                        // The slope replaces the weight in one direction at a time, giving the
                        // partial derivative along u here and along v on the next line.
                        addScaled(tangent, point.position, u.slope[a] * v.weight[b]);
                        addScaled(binormal, point.position, u.weight[a] * v.slope[b]);
                    }
                }
            }
            out.position = position;
            out.color = color;
            if (!withFrame)
                continue;
            // Taken before the two vectors are normalised; their lengths do not matter because the
            // normal is normalised afterwards. On the flat grid of resetControlPoints() the
            // tangent is -x and the binormal -z, so the normal is -y.
            out.normal.crossProduct_v3(tangent, binormal);
            tangent.normalize();
            binormal.normalize();
            out.normal.normalize();
            out.tangent = tangent;
            out.binormal = binormal;
        }
    }
}

void klMeshBezier::refreshFaceNormals()
{
    // Kept with the vertices, so that the mesh's update finds them present and leaves the
    // evaluated vertex normals as they are.
    klMeshData& data = *m_pMeshData;
    // An array already present is reused, which relies on its length matching m_numFaces.
    if (data.m_pFaceNormals == nullptr)
        data.m_pFaceNormals = KL_TRACKED_NEW_ARRAY(klVector4, data.m_numFaces);
    if (data.m_pFaceNormals == nullptr)
        return;
    for (int f = 0; f < data.m_numFaces; ++f) {
        if (_isFaceInRange(data.m_pFaces[f]) == 1)
            data.m_pFaceNormals[f] = _faceNormal(data.m_pFaces[f]);
    }
}

void klMeshBezier::afterEvaluation()
{
    // Handed over again after each evaluation, so the grid is given the control points the patch
    // was just computed from.
    if (m_pControlGrid != nullptr)
        m_pControlGrid->setCtrlPointsList(m_controlPoints.get(), CONTROL_GRID_SIDE, CONTROL_GRID_SIDE);
    _setVertexBufferUpdateState(1);
    // The vertices moved: without a new volume the patch could be culled while in view.
    setComputeBoundingVolumeState(1);
}
