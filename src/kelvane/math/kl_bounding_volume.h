#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vector4.h>

class klMatrix4;

/// The box part of a bounding volume, read field by field by the rendering core. The local box
/// is given by its centre and sizes in the object's own space; the absolute box is the
/// axis-aligned box around the local one once transformed, in world space.
///
/// Both sets of corners follow one order, for centre c and half sizes (hw, hh, hd), signs of x y z:
/// 0 - - -, 1 - + -, 2 + + -, 3 + - -, 4 + + +, 5 - + +, 6 - - +, 7 + - +.
struct KL_API klAxisAlignedBoundingBox {
    klVector4 m_localCenter;
    float m_width;
    float m_height;
    float m_depth;
    klVector4 m_localCorners[8];
    klVector4 m_absoluteCenter;
    float m_absoluteWidth;
    float m_absoluteHeight;
    float m_absoluteDepth;
    klVector4 m_absoluteCorners[8];
    float m_minX, m_maxX, m_minY, m_maxY, m_minZ, m_maxZ; ///< extremes of the absolute box
};
static_assert(sizeof(klAxisAlignedBoundingBox) == 2 * (16 + 12 + 8 * 16) + 6 * 4, "no padding");

/// The sphere part of a bounding volume, about the centre of the absolute box. Its radius is 1.414
/// times the largest absolute half size: for a cube it reaches about the middle of the edges and
/// the corners lie outside it, so the sphere need not enclose the box.
struct KL_API klBoundingSphere {
    klVector4 m_localCenter;
    klVector4 m_absoluteCenter;
    float m_radius;
};
static_assert(sizeof(klBoundingSphere) == 2 * 16 + 4, "no padding");

/// The box-and-sphere volume of a scene object, with the colour its debug drawing uses.
///
/// The setters change the local box only; `update` derives everything else. Other pointer
/// arguments than `update`'s may be NULL, which leaves the volume as it was (and collides with
/// nothing).
class KL_API klBoundingVolume {
public:
    klAxisAlignedBoundingBox m_box;
    klBoundingSphere m_sphere;
    float m_color[3]; ///< r, g, b

    /// As after `reset`.
    klBoundingVolume();

    /// An empty volume: sizes and radius 0, centres at the origin, the extremes inverted (minimums
    /// +1e9, maximums -1e9) so that a first `merge` takes the other volume's, colour green.
    void reset();
    void copy(const klBoundingVolume* other);

    /// Local sizes and centre only; nothing else is recomputed. `setCenter` keeps the centre's w.
    void setWidth(float width) { m_box.m_width = width; }
    void setHeight(float height) { m_box.m_height = height; }
    void setDepth(float depth) { m_box.m_depth = depth; }
    void setCenter(float x, float y, float z);
    void setCenter(const klVector4* center);
    /// The radius, and a cube of side 2r as the local box; nothing recomputed.
    void setRadius(float radius);

    /// Local centre and sizes (x, y, z of `size`), then `update(NULL)`.
    void set(const klVector4* center, const klVector4* size);
    /// Local centre and a cube of side 2r, then `update(NULL)`: the sphere that encloses that cube
    /// has radius 1.414 r.
    void set(const klVector4* center, float radius);
    /// The box becomes a cube of the largest side about the current absolute centre, through
    /// `set`.
    void cube();

    /// Rebuilds the local corners, carries centre and corners through `m` (with the homogeneous
    /// divide; NULL is the identity), takes the axis-aligned box around the result as the absolute
    /// box and centres the sphere on it: radius 1.414 times the largest absolute half size.
    void update(const klMatrix4* m);

    /// Widens the extremes to include `other`'s and makes the local box the box between them;
    /// corners, absolute values and radius wait for the next `update`.
    void merge(const klBoundingVolume* other);

    /// 1 when the absolute boxes overlap on all three axes, touching included, else 0.
    int checkBBCollision(const klAxisAlignedBoundingBox* box) const;
    /// 1 when `p` lies strictly inside the absolute box, else 0: a point on a face is outside.
    int checkBBCollision(const klVector4* p) const;
    /// 1 when the centres are closer than the sum of the radii, else 0: touching spheres do not
    /// collide.
    int checkBSCollision(const klBoundingSphere* sphere) const;
    /// 1 when `p` is closer to the sphere's centre than its radius, else 0.
    int checkBSCollision(const klVector4* p) const;

    void setColor(float r, float g, float b);
};
