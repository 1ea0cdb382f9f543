#include <kelvane/math/kl_ray.h>

namespace {

// Farther than anything in a scene: any real hit is nearer.
constexpr float kNoHitDistance = 1.0e9f;

} // namespace

klRay::klRay()
    : m_hitDistance(kNoHitDistance)
    , m_nearestHitParameter(kNoHitDistance)
    , m_collisionState(KL_RAY_NO_COLLISION)
{
}

void klRay::copy(const klRay* other)
{
    if (other)
        *this = *other;
}

void klRay::initialization()
{
    m_hitDistance = kNoHitDistance;
    m_nearestHitParameter = kNoHitDistance;
    m_collisionState = KL_RAY_NO_COLLISION;
}
