#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vector4.h>

/// Collision states of `klRay`.
inline constexpr int KL_RAY_NO_COLLISION = 0;

/// The record of one particle's path through the collision tests: the kernel fills the two
/// positions and resets the answers before each test; obstacles write the hit and the new
/// position. A plain record that obstacle plug-ins read and write field by field.
struct KL_API klRay {
    klVector4 m_startPoint; ///< the particle's previous position
    klVector4 m_endPoint; ///< its current position
    klVector4 m_thirdVector; ///< not used by the kernel
    klVector4 m_hitPoint;
    float m_hitDistance;
    float m_nearestHitParameter; ///< distance from the start point to the nearest hit
    klVector4 m_newPosition; ///< where the particle is after the collision answer
    klVector4 m_eighthVector; ///< not used by the kernel
    int m_collisionState;

    /// Vectors (0, 0, 0, 1), both distances 1.0e9, no collision.
    klRay();
    void copy(const klRay* other);
    /// Both distances 1.0e9 and no collision; the vectors stay.
    void initialization();
    int getCollisionState() const { return m_collisionState; }
};
static_assert(sizeof(klRay) == 6 * 16 + 2 * 4 + 4, "no padding");
