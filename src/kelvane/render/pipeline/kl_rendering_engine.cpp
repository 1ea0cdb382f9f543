/*
 * Keeps an engine's name in a fixed buffer and decides whether an object may be skipped as out of
 * view.
 */
#include <kelvane/render/pipeline/kl_rendering_engine.h>

#include <kelvane/engine/scene/kl_object.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/render/view/kl_camera.h>

#include <cstring>

klRenderingEngine::klRenderingEngine() = default;

klRenderingEngine::~klRenderingEngine() = default;

void klRenderingEngine::setName(const char* name)
{
    if (name == nullptr) {
        std::memset(m_name, 0, sizeof m_name);
        return;
    }
    klCopyName(m_name, name);
}

int klRenderingEngine::isObjectInCameraFrustum(klObject* object, klCamera* camera) const
{
    // While the switch is 1, object is dereferenced before camera is tested, so it must not be
    // null.
    if (m_frustumCullingTest != 1 || object->isFrustumCullingTestable() != 1 || camera == nullptr)
        return 1;
    return camera->isObjectInFrustum(object);
}
