#pragma once

#include <kelvane/kl_api.h>

class klMatrix4;
class klVector4;
struct klAxisAlignedBoundingBox;
struct klBoundingSphere;

/// Plane indices of `klFrustum`; the far plane is last so that an infinite far plane can simply
/// be left out.
inline constexpr int KL_FRUSTUM_RIGHT = 0;
inline constexpr int KL_FRUSTUM_LEFT = 1;
inline constexpr int KL_FRUSTUM_BOTTOM = 2;
inline constexpr int KL_FRUSTUM_TOP = 3;
inline constexpr int KL_FRUSTUM_NEAR = 4;
inline constexpr int KL_FRUSTUM_FAR = 5;

/// The clipping planes of a view, extracted from a projection and a view matrix, and the tests
/// of points, spheres and boxes against them. Each plane (a, b, c, d) has a unit normal pointing
/// inside: a x + b y + c z + d is the signed distance, negative behind. Tests take NULL as
/// outside (0).
class KL_API klFrustum {
public:
    float m_planes[6][4];
    float m_clip[16]; ///< the product of the last extraction, column-major
    int m_infiniteFarPlane;
    int m_numPlanes; ///< 6, or 5 without the far plane

    /// All planes zero, 6 planes tested, no infinite far plane.
    klFrustum();
    void copy(const klFrustum* other);

    /// The planes of clip = a * b; the camera passes its projection and its view. A plane whose
    /// normal has no length stays as extracted.
    void calculateFrustum(const klMatrix4* a, const klMatrix4* b);
    /// Non-zero leaves the far plane out of every test.
    void setInfiniteFarPlaneState(int on);

    /// 0 when the point is strictly behind a tested plane, else 1.
    int isPointInFrustum(const klVector4* p) const;
    int isPointInFrustum(float x, float y, float z) const;
    /// 0 when the absolute centre lies more than the radius behind a tested plane, else 1.
    int isSphereInFrustum(const klBoundingSphere* s) const;
    /// 0 when all eight corners of the box about the absolute centre with the absolute sizes lie
    /// strictly behind one tested plane, else 1: a box across planes counts as inside.
    int isBoxInFrustum(const klAxisAlignedBoundingBox* b) const;

private:
    float _distance(int plane, float x, float y, float z) const;
};
