#include <kelvane/objects/primitives/kl_gizmo.h>

klGizmo::klGizmo()
{
    klGizmo::create();
}

klGizmo::~klGizmo()
{
    klGizmo::destroy();
}

void klGizmo::create()
{
    m_childrenDestroyed = 0;
    setFrustumCullingTestState(0);
    setTripodRenderState(1);
    _setObjectType(KL_OBJECT_GIZMO, "KL_OBJECT_GIZMO");
    nameAfterId("klGizmo_%d");
}

void klGizmo::destroy()
{
    // Both the destructor and destroyObject() come here; the children go only once.
    if (m_childrenDestroyed == 1)
        return;
    if (getChildrenDestructionState() == 1)
        destroyAllChildren();
    m_childrenDestroyed = 1;
}
