/*
 * Converts both ways between window pixels and world space for the active camera: a pixel becomes
 * a ray for picking, and an object's position becomes a pixel. Both directions leave the outputs
 * untouched when they cannot compute an answer, so callers should give them a starting value.
 */
#include <kelvane/engine/scene/kl_scene.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_vector4.h>
#include <kelvane/render/view/kl_camera.h>

#include <cmath>

namespace {

// 1 when `v` truncates to an int without overflow.
bool fitsInt(float v)
{
    // The upper bound is 2^31 with a strict test because 2147483647 has no exact float value and
    // would round up to it.
    return std::isfinite(v) && v > -2147483648.0f && v < 2147483648.0f;
}

} // namespace

void klScene::getRayOriginAndDirection(int x, int y, klVector4* origin, klVector4* direction)
{
    klCamera* camera = getActiveCamera();
    if (camera == nullptr || origin == nullptr || direction == nullptr)
        return;
    const klViewport* viewport = camera->getViewport();
    const int halfWidth = viewport->m_width / 2;
    const int halfHeight = viewport->m_height / 2;
    // These halves are divisors below; a viewport one pixel wide already gives a half of 0.
    if (halfWidth == 0 || halfHeight == 0)
        return;
    const float k = std::tan(camera->getFOV() * 0.5f * KL_PI / 180.0f);
    // With a half width of 400, x = 0 gives the factor 1, x = 400 gives 0 and x = 800 gives -1.
    // `b` has the opposite sign order because y is counted from the top; both are negated when the
    // points are built.
    const float a
        = camera->getAspectRatio() * (1.0f - static_cast<float>(x) / static_cast<float>(halfWidth)) * k;
    const float b = (static_cast<float>(y) / static_cast<float>(halfHeight) - 1.0f) * k;
    const float n = camera->getNearClipDistance();
    const float f = camera->getFarClipDistance();

    // Inverting a copy leaves the camera's own view matrix as it was.
    klMatrix4 toWorld = *camera->getViewMatrix();
    toWorld.inverse();
    const klVector4 nearPoint = toWorld * klVector4(-n * a, -n * b, -n, 1.0f);
    const klVector4 farPoint = toWorld * klVector4(-f * a, -f * b, -f, 1.0f);
    direction->makeNormalizedVector(farPoint, nearPoint);
    *origin = camera->getPosition();
}

void klScene::getRayOriginAndDirection(int x, int y, klMeshPicking* record)
{
    if (record != nullptr)
        getRayOriginAndDirection(x, y, &record->m_rayOrigin, &record->m_rayDirection);
}

void klScene::computeObjectScreenCoords(klObject* object, int* x, int* y, float dx, float dy, float dz)
{
    klCamera* camera = getActiveCamera();
    klRenderingCore* core = g_pRenderingCore;
    if (camera == nullptr || core == nullptr || object == nullptr || x == nullptr || y == nullptr)
        return;
    const klVector4* position = object->getTripod()->_getDerivedPosition();
    const klVector4 p(position->x + dx, position->y + dy, position->z + dz, 1.0f);

    klMatrix4 scaling;
    klMatrix4 projection;
    core->_getViewportScalingMatrix(&scaling);
    core->_getProjectionMatrix(&projection);
    const klVector4 q = scaling * projection * *camera->getViewMatrix() * p;
    // A point in the camera's plane projects to infinity: it has no window coordinates.
    if (!fitsInt(q.x) || !fitsInt(q.y))
        return;
    // Halving and doubling drops an odd last column, in step with the integer halfWidth of the ray
    // computation: a width of 801 gives 800, and a q.x of 100 then becomes x = 700.
    const int evenWidth = camera->getViewport()->m_width / 2 * 2;
    *x = evenWidth - static_cast<int>(q.x);
    *y = static_cast<int>(q.y);
}
