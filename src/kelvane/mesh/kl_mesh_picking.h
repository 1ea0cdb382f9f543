#pragma once

#include <kelvane/math/kl_vector4.h>

class klObject;

/// What a picking ray found: filled by the scene's picking walk and by each mesh it tests. The
/// caller sets the ray; a hit writes the distance along the ray, the point, the face and the
/// object. Copying copies all six fields.
struct klMeshPicking {
    klVector4 m_rayOrigin; ///< world space; (0, 0, 0, 1) until set
    klVector4 m_rayDirection; ///< world space, unit length once set
    float m_distance = 0.0f; ///< from the origin to the hit point
    klVector4 m_hitPoint;
    int m_faceIndex = -1; ///< index of the face hit in its mesh's face array; -1 for none
    klObject* m_pPickedObject = nullptr; ///< not owned; NULL for none
};
