/*
 * Draws four stored corners as one quad, turned to face the screen while the billboarding bit is
 * set. setSize() lays the corners out from a width and height; setVertex() goes the other way and
 * derives the object size from the corners. render() sends whatever corners are there, and
 * update() keeps the bounding volume at the absolute position.
 */
#include <kelvane/objects/primitives/kl_quad.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/scene/kl_draw_scope.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/render/material/kl_shader.h>

#include <algorithm>

namespace {

constexpr float THICKNESS = 0.1f;
constexpr float CORNER_SIGNS[klQuad::CORNERS][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
constexpr float DEFAULT_UV[klQuad::CORNERS][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

} // namespace

klQuad::klQuad()
{
    klQuad::create();
}

klQuad::~klQuad()
{
    klQuad::destroy();
}

void klQuad::create()
{
    // Zeroed first, because the billboarding call below sets just one bit of this word.
    m_bits.dword = 0;
    setDoBillboardingState(1);
    setFrustumCullingTestState(1);
    m_batchSlot = 0;
    initUVMappingCoordinates();
    m_pushed = 0;
    _setObjectType(KL_OBJECT_QUAD, "KL_OBJECT_QUAD");
    nameAfterId("klQuad_%d");
}

void klQuad::setSize(float w, float h, float)
{
    klObjectSteps<klObject>::setSize(w, h, THICKNESS);
    m_halfWidth = w / 2.0f;
    m_halfHeight = h / 2.0f;
    for (int i = 0; i < CORNERS; ++i) {
        // For setSize(4, 2, z) the halves are 2 and 1, so corner 1, with signs (1, -1), lands at
        // (2, -1, 0).
        m_corners[i].position
            = klVector4(CORNER_SIGNS[i][0] * m_halfWidth, CORNER_SIGNS[i][1] * m_halfHeight, 0.0f, 1.0f);
        m_corners[i].normal = klVector4(0.0f, 0.0f, 1.0f, 1.0f);
    }
    const klVector4 origin(0.0f, 0.0f, 0.0f, 1.0f);
    const klVector4 size(w, h, THICKNESS, 1.0f);
    klBoundingVolume volume;
    getBoundingVolume(&volume);
    volume.set(&origin, &size);
    setBoundingVolume(&volume);
}

void klQuad::setVertex(int i, const klVertex* v)
{
    if (!inRange(i))
        return;
    m_corners[i] = *v;
    // Corners 0, 1 and 2 alone decide the size: x0 = -2, x1 = 2, y0 = -1 and y2 = 1 give 4 by 2.
    // While corners are replaced one by one the size passes through mixed values, until these
    // three are in place.
    const klVector4 size(m_corners[1].position.x - m_corners[0].position.x,
        m_corners[2].position.y - m_corners[0].position.y, m_size.z, 1.0f);
    klObjectSteps<klObject>::setSize(&size);
}

void klQuad::setVerticesColor(float r, float g, float b, float a)
{
    for (klVertex& v : m_corners)
        v.color.set(r, g, b, a);
}

void klQuad::initUVMappingCoordinates()
{
    for (int i = 0; i < CORNERS; ++i)
        for (auto& coord : m_corners[i].texCoord) {
            coord[0] = DEFAULT_UV[i][0];
            coord[1] = DEFAULT_UV[i][1];
        }
}

void klQuad::setTextureUVOffset(float du, float dv, int unit)
{
    if (unit < 0 || unit >= KL_VERTEX_TEXTURE_UNITS)
        return;
    for (klVertex& v : m_corners) {
        v.texCoord[unit][0] += du;
        v.texCoord[unit][1] += dv;
    }
}

void klQuad::pushVertices()
{
    // A second push before a pop is ignored, so the corners of the first push are the ones that
    // come back.
    if (m_pushed == 1)
        return;
    std::copy(std::begin(m_corners), std::end(m_corners), std::begin(m_savedCorners));
    m_pushed = 1;
}

void klQuad::popVertices()
{
    if (m_pushed != 1)
        return;
    std::copy(std::begin(m_savedCorners), std::end(m_savedCorners), std::begin(m_corners));
    m_pushed = 0;
}

void klQuad::update()
{
    const float radius = std::max(m_size.x, m_size.y);
    klBoundingVolume volume;
    getBoundingVolume(&volume);
    volume.set(getTripod()->getAbsolutePosition(), radius);
    setBoundingVolume(&volume);
}

void klQuad::render()
{
    klRenderingCore* core = klRenderingCore::getInstance();
    if (core == nullptr)
        return;
    core->_activeCurrentViewMatrix();
    core->_setModelMatrix(getTripod()->getAbsoluteTransformationMatrix());
    if (getDoBillboardingState() == 1) {
        // Dropping the rotation of the model-view keeps the quad square to the screen.
        core->_getModelViewMatrix(&m_billboardModelView);
        // The matrix is stored by columns, so elements 0-2, 4-6 and 8-10 become the identity while
        // the translation in 12-14 stays. Any scale held in those nine elements goes along with
        // the rotation.
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                m_billboardModelView.m[c * 4 + r] = c == r ? 1.0f : 0.0f;
        core->_setModelViewMatrix(&m_billboardModelView);
    }
    const klDrawScope draw(*this, klDrawMatrices::CALLER);
    draw.core()._renderQuad_v3(&m_corners[0], &m_corners[1], &m_corners[2], &m_corners[3]);
}

void* klQuad::clone()
{
    auto* copy = KL_TRACKED_NEW(klQuad);
    copy->getTripod()->set(getTripod());
    if (copy->getShader() != nullptr && getShader() != nullptr)
        copy->getShader()->copy(getShader(), KL_SHADER_COPY_ALL);
    // Rebuilds the copy's corners from the size, so positions given through setVertex(), vertex
    // colours and shifted texture coordinates do not carry over.
    copy->setSize(m_size.x, m_size.y, THICKNESS);
    copy->setColor(m_color.r, m_color.g, m_color.b, m_color.a);
    copy->setQuadBitSet(&m_bits);
    return copy;
}
