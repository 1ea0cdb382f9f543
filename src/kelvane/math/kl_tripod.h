#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_quaternion.h>
#include <kelvane/math/kl_vector4.h>

#include <cstdint>

class klChunkManipulator;

/// The space a move or rotation of `klTripod` is expressed in. Any other value changes nothing
/// but still marks the node changed.
inline constexpr int KL_TRIPOD_SPACE_PARENT = 1;
inline constexpr int KL_TRIPOD_SPACE_WORLD = 2;
inline constexpr int KL_TRIPOD_SPACE_LOCAL = 3;

/// The orderings in which the absolute matrix combines translation T, rotation R and scale S;
/// the rightmost factor applies to a point first. Any other value gives the identity.
inline constexpr int KL_TRIPOD_ORDER_TRS = 1;
inline constexpr int KL_TRIPOD_ORDER_RTS = 2;
inline constexpr int KL_TRIPOD_ORDER_STR = 3;
inline constexpr int KL_TRIPOD_ORDER_TSR = 4;
inline constexpr int KL_TRIPOD_ORDER_SRT = 5;
inline constexpr int KL_TRIPOD_ORDER_RST = 6;
inline constexpr int KL_TRIPOD_ORDER_RT = 7;
inline constexpr int KL_TRIPOD_ORDER_TR = 8;

/// The bits of the node's flag word.
inline constexpr std::uint32_t KL_TRIPOD_TOUCHED = 1u << 0;
inline constexpr std::uint32_t KL_TRIPOD_INHERIT_SCALE = 1u << 1;
inline constexpr std::uint32_t KL_TRIPOD_DERIVED_STALE = 1u << 2;
inline constexpr std::uint32_t KL_TRIPOD_ABSOLUTE_STALE = 1u << 3;
inline constexpr std::uint32_t KL_TRIPOD_INVERSE_STALE = 1u << 4;
inline constexpr std::uint32_t KL_TRIPOD_USE_EFFECT_MATRIX = 1u << 5;

/// The transform node of a scene object or camera: a position, orientation and scale relative
/// to an optional parent node, the derived (absolute) values through the parent chain, and the
/// matrices built from them. Angles are degrees.
///
/// Every change marks the node touched and its derived values and matrices stale; they are
/// recomputed on demand. The node does not notice by itself that its parent changed: whoever
/// moves a parent touches its children. The parent is not owned and must outlive the node's
/// use of it. Copies share the parent. Pointer arguments must not be NULL unless stated.
// A node starts on a cache line, so that what a frame reads of it spans the fewest lines.
class KL_API __attribute__((aligned(64))) klTripod {
public:
    /// No parent, offsets (0, 0, 0), (0, 0, 0) and (1, 1, 1), then `init`.
    klTripod();
    klTripod(const klTripod&) = default;
    klTripod& operator=(const klTripod&) = default;
    /// Copies every field, the parent included.
    void set(const klTripod* other) { *this = *other; }

    /// Offsets that the next `init` (or `initPosition`, `initOrientation`, `initScale`) restores.
    void setInitPositionOffset(float x, float y, float z);
    /// Pitch, yaw and roll in degrees.
    void setInitOrientationOffset(float pitch, float yaw, float roll);
    void setInitScaleOffset(float x, float y, float z);

    /// Identity absolute matrix, ordering TRS, the init offsets, scale inherited, no effect matrix.
    void init();
    void initPosition();
    /// Identity, then pitch, yaw and roll by the orientation offset in parent space; the
    /// accumulated angles become exactly the offset.
    void initOrientation();
    void initScale();

    /// NULL for none.
    void setParent(klTripod* parent);
    klTripod* getParent() const { return m_parent; }
    /// 1: the derived scale includes the parent's scale (default); 0: it does not.
    void setInheritScaleState(int state);
    int getInheritScaleState() const { return (m_flags & KL_TRIPOD_INHERIT_SCALE) ? 1 : 0; }
    /// One of the KL_TRIPOD_ORDER_ values, stored as given.
    void setTransformationOrdering(int ordering);
    int getTransformationOrdering() const { return m_ordering; }

    /// The previous relative position is kept as the old one.
    void setRelativePosition(const klVector4* position);
    void setRelativePosition(float x, float y, float z);
    const klVector4* getRelativePosition() const { return &m_relativePosition; }
    const klVector4* getOldRelativePosition() const { return &m_oldRelativePosition; }

    void setRelativeOrientation(float degrees, float ax, float ay, float az);
    void setRelativeOrientation(float degrees, const klVector4* axis);
    void setRelativeOrientation(const klQuaternion* orientation);
    /// The rotation of the matrix's upper-left 3x3.
    void setRelativeOrientation(const klMatrix4* rotation);
    /// The rotation with these axes; ignored unless all three are given.
    void setRelativeOrientation(const klVector4* xAxis, const klVector4* yAxis, const klVector4* zAxis);
    const klQuaternion* getRelativeOrientation() const { return &m_relativeOrientation; }

    void setRelativeScale(const klVector4* scale);
    void setRelativeScale(float x, float y, float z);
    const klVector4* getRelativeScale() const { return &m_relativeScale; }

    /// Stores `m` as the relative matrix and takes its rotation and translation as the relative
    /// orientation and position, with scale 1. NULL is ignored.
    void setRelativeTransformationMatrix(const klMatrix4* m);
    /// The relative matrix as last stored or built.
    const klMatrix4* getRelativeTransformationMatrix() const { return &m_relativeMatrix; }
    /// Places the node so that its absolute transform becomes `m`, taken as translation *
    /// rotation * scale (positive scale, no shear): `m` is stored as the absolute matrix, the
    /// derived values are its parts, and the relative values are set through the parent's current
    /// derived values so that a refresh in ordering TRS gives `m` again. NULL is ignored.
    void setAbsoluteTransformationMatrix(const klMatrix4* m);

    /// Moves by v in the given space: parent space adds v, local space adds v turned by the
    /// relative orientation, world space adds v turned back by the parent's orientation.
    void translate(const klVector4* v, int space);
    void translate(float x, float y, float z, int space);
    void movePosition(const klVector4* v, int space) { translate(v, space); }
    void movePosition(float x, float y, float z, int space) { translate(x, y, z, space); }
    /// `translate` by d times `getDirection`().
    void movePositionAlongDirection(float d, int space);

    /// Turns by q: parent space q * orientation, local space orientation * q, world space about
    /// the world axes.
    void rotate(const klQuaternion* q, int space);
    void rotate(float degrees, const klVector4* axis, int space);
    void rotate(float degrees, float ax, float ay, float az, int space);
    /// Turns about the x, y or z axis and adds the angle to the accumulated pitch, yaw or roll.
    void pitch(float degrees, int space);
    void yaw(float degrees, int space);
    void roll(float degrees, int space);
    /// Sets the accumulated angles only; the orientation stays.
    void setPitchYawRollAngles(float pitch, float yaw, float roll);
    float getPitchAngle() const { return m_pitchAngle; }
    float getYawAngle() const { return m_yawAngle; }
    float getRollAngle() const { return m_rollAngle; }

    /// Component product of the relative scale and v, all four components.
    void scale(const klVector4* v, int space);

    /// The relative orientation applied to the z axis (w 1).
    const klVector4* getDirection();
    /// Applies, in parent space, the shortest turn that takes the absolute z axis onto v: the
    /// absolute z axis then points along v unless the parent is turned. A vector shorter than
    /// 1e-3 stands for the last direction that any node of the process accepted (initially +z).
    void setDirection(const klVector4* v);
    void setDirection(float x, float y, float z);
    /// Faces the node along its last move: (relative position - old relative position) / dt,
    /// with dt 0 taken as 0.001.
    void updateDirection(float dt);

    /// Refreshes the derived values and rebuilds the absolute matrix when stale, times the effect
    /// matrix on the right when that is in use. The argument is not used.
    void update(klTripod* unused);
    /// The absolute matrix as last built, without any refresh: what the renderers read.
    const klMatrix4* getAbsoluteTransformationMatrix() const { return &m_absoluteMatrix; }
    /// Refreshes, then the absolute matrix, rebuilt when stale (without the effect matrix). It is
    /// the matrix that `update` builds: once rebuilt here, an `update` before the next change
    /// leaves it without the effect matrix, and after an `update` this returns it with it.
    const klMatrix4* getAbsoluteTransform();
    /// Refreshes, then the exact inverse of the absolute matrix built from the same values.
    const klMatrix4* getAbsoluteInverseTransform();
    /// The matrix of the relative values in the node's ordering, and its inverse; the derived
    /// values are not touched.
    const klMatrix4* getRelativeTransform();
    const klMatrix4* getRelativeInverseTransform();

    /// Refresh, then the derived value.
    const klVector4* _getDerivedPosition();
    const klQuaternion* _getDerivedOrientation();
    const klVector4* _getDerivedScale();
    /// The derived values as last computed, without refresh.
    const klVector4* getAbsolutePosition() const { return &m_derivedPosition; }
    const klQuaternion* getAbsoluteOrientation() const { return &m_derivedOrientation; }
    const klVector4* getAbsoluteScale() const { return &m_derivedScale; }

    /// The axes of the relative orientation, or (after a refresh) of the derived one; NULL outputs
    /// are skipped, only x, y, z are written.
    void getRelativeAxes(klVector4* xAxis, klVector4* yAxis, klVector4* zAxis) const;
    void getAbsoluteAxes(klVector4* xAxis, klVector4* yAxis, klVector4* zAxis);

    /// Copies `m` and turns its use on. NULL is ignored.
    void setEffectMatrix(const klMatrix4* m);
    /// 1 on, anything else off.
    void useEffectMatrix(int on);
    /// Identity and off.
    void initEffectMatrix();
    const klMatrix4* getEffectMatrix() const { return &m_effectMatrix; }

    /// Marks the node changed: touched, derived values and every matrix stale.
    void _touch();
    /// 1 once the node has changed; the node itself never clears it.
    int _isTouched() const { return (m_flags & KL_TRIPOD_TOUCHED) ? 1 : 0; }

    /// Logs the translation, rotation and scale matrices of the derived values.
    void dumpCoreMatrices();

    /// The node keeps no chunk of its own: neither writes nor reads anything, so the transform
    /// part of an object chunk stays empty and the node is left as it is.
    void exportChunk(klChunkManipulator* chunk, const char* fileName);
    void importChunk(klChunkManipulator* chunk, const char* fileName);

private:
    // Bits beside the public flags: the relative matrices are built on demand as well.
    static constexpr std::uint32_t RELATIVE_STALE = 1u << 6;
    static constexpr std::uint32_t RELATIVE_INVERSE_STALE = 1u << 7;

    void _updateFromParent();

    // What a node that moves every frame reads and writes (the parent, the flags, the relative
    // and derived values, then the absolute matrix) fills the node's first three cache lines.
    klTripod* m_parent;
    std::uint32_t m_flags;
    int m_ordering;
    klQuaternion m_relativeOrientation;
    klQuaternion m_derivedOrientation;
    klVector4 m_relativePosition;
    klVector4 m_derivedPosition;
    klVector4 m_relativeScale;
    klVector4 m_derivedScale;
    klVector4 m_oldRelativePosition;
    klMatrix4 m_absoluteMatrix;
    klMatrix4 m_absoluteInverseMatrix;
    klMatrix4 m_relativeMatrix;
    klMatrix4 m_relativeInverseMatrix;
    klMatrix4 m_effectMatrix;
    float m_pitchAngle;
    float m_yawAngle;
    float m_rollAngle;
    klVector4 m_direction;
    klVector4 m_initPositionOffset;
    klVector4 m_initOrientationOffset;
    klVector4 m_initScaleOffset;
};
