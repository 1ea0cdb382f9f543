#include "kl_rendering_core_opengl.h"

// pending
void klRenderingCoreOpenGL::_renderVertex(const klVertex* vertex) { }

// pending
void klRenderingCoreOpenGL::_renderVerticesList(const klVertex* vertices, int count, int mode) { }

// pending
void klRenderingCoreOpenGL::_setPointSize(float size) { }

// pending
void klRenderingCoreOpenGL::_renderPoint(const float* position, float size, const float* color) { }

// pending
void klRenderingCoreOpenGL::_initPointSprite() { }

// pending
void klRenderingCoreOpenGL::_deinitPointSprite() { }

// pending
void klRenderingCoreOpenGL::_renderLine(const klVertex* start, const klVertex* end) { }

// pending
void klRenderingCoreOpenGL::_renderVectorField(
    const klVectorFieldVertex* vectors, int count, const klVector4* color, int mode)
{
}

// pending
void klRenderingCoreOpenGL::_setLineSize(float size) { }

// pending
void klRenderingCoreOpenGL::_renderTriangle(const klVertex* a, const klVertex* b, const klVertex* c) { }

// pending
void klRenderingCoreOpenGL::_renderTriangleFast(const klVertex* vertices) { }

// pending
void klRenderingCoreOpenGL::_renderQuad(
    const klVertex* a, const klVertex* b, const klVertex* c, const klVertex* d)
{
}

// pending
void klRenderingCoreOpenGL::_renderQuad_v0(
    const klVertex* a, const klVertex* b, const klVertex* c, const klVertex* d)
{
}

// pending
void klRenderingCoreOpenGL::_renderQuad_v1(
    const klVertex* a, const klVertex* b, const klVertex* c, const klVertex* d)
{
}

// pending
void klRenderingCoreOpenGL::_renderQuad_v2(
    const klVertex* a, const klVertex* b, const klVertex* c, const klVertex* d)
{
}

// pending
void klRenderingCoreOpenGL::_renderQuad_v3(
    const klVertex* a, const klVertex* b, const klVertex* c, const klVertex* d)
{
}

// pending
void klRenderingCoreOpenGL::_renderCurve(int count, const klVector4* points, float r, float g, float b) { }

// pending
int klRenderingCoreOpenGL::_createVertexBuffer(klMeshData* mesh, int usage)
{
    return 1;
}

// pending
void klRenderingCoreOpenGL::_destroyVertexBuffer(klMeshData* mesh, int usage) { }

// pending
int klRenderingCoreOpenGL::_createIndexBuffer(klMeshData* mesh, int usage)
{
    return 1;
}

// pending
void klRenderingCoreOpenGL::_destroyIndexBuffer(klMeshData* mesh, int usage) { }

// pending
void klRenderingCoreOpenGL::_updateVertexBuffer(klMeshData* mesh, int usage) { }

// pending
void klRenderingCoreOpenGL::_updateIndexBuffer(klMeshData* mesh, int usage) { }

// pending
void klRenderingCoreOpenGL::_meshPreprocessing(klMeshData* mesh) { }

// pending
void klRenderingCoreOpenGL::_renderPointMesh(const klMeshData* mesh) { }

// pending
void klRenderingCoreOpenGL::_renderWireframeMesh(const klMeshData* mesh) { }

// pending
void klRenderingCoreOpenGL::_renderMesh(const klMeshData* mesh) { }

// pending
void klRenderingCoreOpenGL::_renderIndexedTriangles(
    const klVertex* vertices, const klMeshFace* faces, int first, int count)
{
}

// pending
void klRenderingCoreOpenGL::_renderIndexedQuads(
    const klVertex* vertices, const int* indices, int first, int count)
{
}

// pending
void klRenderingCoreOpenGL::_renderNonTexturedMesh(const klMeshData* mesh) { }

// pending
void klRenderingCoreOpenGL::_renderMultitexturedMesh_v1(const klMeshData* mesh) { }

// pending
void klRenderingCoreOpenGL::_renderMultitexturedMesh_v2(const klMeshData* mesh) { }

// pending
void klRenderingCoreOpenGL::_renderMultitexturedMesh_v3(const klMeshData* mesh) { }

// pending
void klRenderingCoreOpenGL::_renderMultitexturedMesh_v4(const klMeshData* mesh) { }

// pending
void klRenderingCoreOpenGL::_renderMultitexturedMesh(const klMeshData* mesh, int units) { }

// pending
void klRenderingCoreOpenGL::_renderBoundingBox(const klAxisAlignedBoundingBox* box, float r, float g, float b)
{
}

// pending
void klRenderingCoreOpenGL::_renderDisc(float radius, int slices, float r, float g, float b) { }

// pending
void klRenderingCoreOpenGL::_renderSphere(float radius, int slices, float r, float g, float b) { }

// pending
void klRenderingCoreOpenGL::_renderMeshDOT3BumpMapDiffuse_v0(
    const klMeshData* mesh, const klMaterial* material)
{
}

// pending
void klRenderingCoreOpenGL::_renderMeshDOT3BumpMapDiffuse_v1(
    const klMeshData* mesh, const klMaterial* material)
{
}

// pending
void klRenderingCoreOpenGL::_renderMeshDOT3BumpMapDiffuse_v2(
    const klMeshData* mesh, const klMaterial* material)
{
}
