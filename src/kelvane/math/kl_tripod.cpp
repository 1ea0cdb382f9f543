/*
 * Keeps a node's position, orientation and scale relative to an optional parent, and works out the
 * parent-combined values and the matrices only when they are asked for. Setters and moves change
 * the relative values and end in `_touch`, which raises all the stale bits at once. The reading
 * methods first run `_updateFromParent`, which refreshes the chain from the parent down, then
 * rebuild the one matrix they return and clear its bit. The matrices come from a string of factor
 * letters chosen by the ordering, walked forwards for a transform and backwards for its inverse.
 * Apart from parent links, nodes share one piece of state, the last accepted direction.
 */
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/math/kl_tripod.h>

#include <cstring>

namespace {

// The direction that the last `setDirection` of any node accepted: a node asked to face
// nowhere faces where the last one was told to.
klVector4 g_lastDirection(0.0f, 0.0f, 1.0f, 0.0f);

// The factors of each ordering, leftmost first; the index is the ordering minus 1.
constexpr const char* ORDERINGS[] = {"TRS", "RTS", "STR", "TSR", "SRT", "RST", "RT", "TR"};
// Must equal the number of entries above, because `factorsOf` uses it as its upper bound before
// indexing.
constexpr int ORDERING_COUNT = 8;

// Ordering 7 reads index 6, "RT". A value outside 1 to 8 yields an empty string rather than NULL,
// so the loops and `strlen` below need no special case: they multiply nothing and return the
// identity.
const char* factorsOf(int ordering)
{
    if (ordering < 1 || ordering > ORDERING_COUNT)
        return "";
    return ORDERINGS[ordering - 1];
}

// `quaternionToMatrix` writes just the upper-left 3x3, so the remaining seven elements are those
// of the freshly constructed matrix.
klMatrix4 rotationMatrix(const klQuaternion& q)
{
    klMatrix4 r;
    q.quaternionToMatrix(&r);
    return r;
}

klMatrix4 factorMatrix(
    char factor, const klVector4& position, const klQuaternion& orientation, const klVector4& scale)
{
    klMatrix4 f;
    switch (factor) {
    case 'T':
        f.createTranslationMatrix(position.x, position.y, position.z);
        break;
    case 'R':
        f = rotationMatrix(orientation);
        break;
    // 'S' lands here; the tables and callers in use pass no letters but T, R and S.
    default:
        f.createScaleMatrix(scale.x, scale.y, scale.z);
        break;
    }
    return f;
}

// Each factor is multiplied on the right, so the string reads like the written product. With
// position (5, 0, 0), scale 2 and no rotation, TRS takes the point (1, 0, 0) to 1 * 2 + 5 = 7,
// while STR takes it to (1 + 5) * 2 = 12.
klMatrix4 buildTransform(
    const klVector4& position, const klQuaternion& orientation, const klVector4& scale, int ordering)
{
    klMatrix4 result;
    for (const char* f = factorsOf(ordering); *f != '\0'; ++f)
        result *= factorMatrix(*f, position, orientation, scale);
    return result;
}

// The inverse factors multiplied in the reverse order, so that it undoes `buildTransform` of the
// same values exactly rather than through a general inversion.
klMatrix4 buildInverseTransform(
    const klVector4& position, const klQuaternion& orientation, const klVector4& scale, int ordering)
{
    const klVector4 inversePosition(-position.x, -position.y, -position.z, 1.0f);
    const klQuaternion inverseOrientation = orientation.getInverse();
    // Each scale component must be nonzero, since a component of 0 has no inverse.
    const klVector4 inverseScale(1.0f / scale.x, 1.0f / scale.y, 1.0f / scale.z, 1.0f);
    klMatrix4 result;
    const char* factors = factorsOf(ordering);
    // For TRS this multiplies S, R, T with inverted values, so the translation is undone first:
    // the 7 of the example above becomes 7 - 5 = 2, then 2 / 2 = 1. The index is signed so that an
    // empty string starts at -1 and the loop is skipped.
    for (int i = static_cast<int>(std::strlen(factors)) - 1; i >= 0; --i)
        result *= factorMatrix(factors[i], inversePosition, inverseOrientation, inverseScale);
    return result;
}

// Component by component, with w forced to 1; the x, y and z of `b` must be nonzero.
klVector4 divide(const klVector4& a, const klVector4& b)
{
    return {a.x / b.x, a.y / b.y, a.z / b.z, 1.0f};
}

} // namespace

klTripod::klTripod()
    : m_parent(nullptr)
    , m_flags(0)
    , m_ordering(KL_TRIPOD_ORDER_TRS)
    , m_pitchAngle(0.0f)
    , m_yawAngle(0.0f)
    , m_rollAngle(0.0f)
    , m_initPositionOffset(0.0f, 0.0f, 0.0f, 1.0f)
    , m_initOrientationOffset(0.0f, 0.0f, 0.0f, 1.0f)
    , m_initScaleOffset(1.0f, 1.0f, 1.0f, 1.0f)
{
    // Runs last because it reads the three init offsets and the flag word set above.
    init();
}

void klTripod::setInitPositionOffset(float x, float y, float z)
{
    m_initPositionOffset.set(x, y, z, 1.0f);
}

void klTripod::setInitOrientationOffset(float pitchAngle, float yawAngle, float rollAngle)
{
    m_initOrientationOffset.set(pitchAngle, yawAngle, rollAngle, 1.0f);
}

void klTripod::setInitScaleOffset(float x, float y, float z)
{
    m_initScaleOffset.set(x, y, z, 1.0f);
}

// The parent and the offsets themselves are kept. The absolute matrix reads as the identity, even
// with nonzero offsets, until `update` or `getAbsoluteTransform` rebuilds it.
void klTripod::init()
{
    m_absoluteMatrix.identity();
    m_ordering = KL_TRIPOD_ORDER_TRS;
    initPosition();
    initOrientation();
    m_flags |= KL_TRIPOD_INHERIT_SCALE;
    initScale();
    initEffectMatrix();
}

void klTripod::initPosition()
{
    // Going through the setter makes the position held until now the old one, so a reset counts as
    // a move for `updateDirection`.
    setRelativePosition(&m_initPositionOffset);
}

void klTripod::initOrientation()
{
    m_relativeOrientation.identity();
    // Parent space multiplies each turn on the left, giving roll * yaw * pitch: the pitch acts
    // first.
    pitch(m_initOrientationOffset.x, KL_TRIPOD_SPACE_PARENT);
    yaw(m_initOrientationOffset.y, KL_TRIPOD_SPACE_PARENT);
    roll(m_initOrientationOffset.z, KL_TRIPOD_SPACE_PARENT);
    // The three calls above added to whatever totals were there. With an earlier pitch total of 30
    // and an offset of 10 the total is now 40, and this puts it back to 10.
    setPitchYawRollAngles(m_initOrientationOffset.x, m_initOrientationOffset.y, m_initOrientationOffset.z);
    _touch();
}

void klTripod::initScale()
{
    m_relativeScale = m_initScaleOffset;
    _touch();
}

// The three settings below change what the node derives, so they mark it changed as well.
void klTripod::setParent(klTripod* parent)
{
    // The relative values are not converted, so the same numbers are now read in the new parent's
    // space and the node's absolute place generally changes.
    m_parent = parent;
    _touch();
}

void klTripod::setInheritScaleState(int state)
{
    if (state)
        m_flags |= KL_TRIPOD_INHERIT_SCALE;
    else
        m_flags &= ~KL_TRIPOD_INHERIT_SCALE;
    _touch();
}

void klTripod::setTransformationOrdering(int ordering)
{
    m_ordering = ordering;
    _touch();
}

void klTripod::setRelativePosition(const klVector4* position)
{
    // Saved before the overwrite, since `updateDirection` takes the difference of the two as the
    // last move. Setting the same position twice therefore records a move of zero.
    m_oldRelativePosition = m_relativePosition;
    m_relativePosition = *position;
    _touch();
}

void klTripod::setRelativePosition(float x, float y, float z)
{
    const klVector4 position(x, y, z, 1.0f);
    setRelativePosition(&position);
}

// Like the other orientation setters, this replaces the orientation but leaves the accumulated
// pitch, yaw and roll totals alone.
void klTripod::setRelativeOrientation(float degrees, float ax, float ay, float az)
{
    m_relativeOrientation.axisAngleToQuaternion(degrees, ax, ay, az);
    _touch();
}

void klTripod::setRelativeOrientation(float degrees, const klVector4* axis)
{
    setRelativeOrientation(degrees, axis->x, axis->y, axis->z);
}

void klTripod::setRelativeOrientation(const klQuaternion* orientation)
{
    m_relativeOrientation = *orientation;
    _touch();
}

void klTripod::setRelativeOrientation(const klMatrix4* rotation)
{
    m_relativeOrientation.matrixToQuaternion(rotation);
    _touch();
}

void klTripod::setRelativeOrientation(const klVector4* xAxis, const klVector4* yAxis, const klVector4* zAxis)
{
    if (xAxis == nullptr || yAxis == nullptr || zAxis == nullptr)
        return;
    m_relativeOrientation.axesToQuaternion(xAxis, yAxis, zAxis);
    _touch();
}

void klTripod::setRelativeScale(const klVector4* scale)
{
    m_relativeScale = *scale;
    _touch();
}

void klTripod::setRelativeScale(float x, float y, float z)
{
    m_relativeScale.set(x, y, z, 1.0f);
    _touch();
}

void klTripod::setRelativeTransformationMatrix(const klMatrix4* m)
{
    if (m == nullptr)
        return;
    // This copy lasts only until `getRelativeTransform` is called: `_touch` below marks the
    // relative matrix stale, so that call replaces it with one built from the parts.
    m_relativeMatrix = *m;
    m_relativeOrientation.matrixToQuaternion(m);
    m_relativePosition.set(m->m[12], m->m[13], m->m[14], 1.0f);
    m_relativeScale.set(1.0f, 1.0f, 1.0f, 1.0f);
    _touch();
}

void klTripod::setAbsoluteTransformationMatrix(const klMatrix4* m)
{
    if (m == nullptr)
        return;
    // Split m into translation, rotation and the lengths of its axes.
    klVector4 position(m->m[12], m->m[13], m->m[14], 1.0f);
    klVector4 scale = klVector4::ONE;
    float* scaleOf[3] = {&scale.x, &scale.y, &scale.z};
    klMatrix4 rotation;
    // The matrix is column-major, so column c starts at element c * 4 and its length is the scale
    // on that axis: (0, 3, 0) gives scale 3 and rotation column (0, 1, 0). A zero column gives
    // scale 0 and skips the division, leaving that column of `rotation` as constructed.
    for (int c = 0; c < 3; ++c) {
        const klVector4 axis(m->m[c * 4], m->m[c * 4 + 1], m->m[c * 4 + 2], 1.0f);
        const float length = axis.magnitude();
        *scaleOf[c] = length;
        if (length == 0.0f)
            continue;
        for (int r = 0; r < 3; ++r)
            rotation.m[c * 4 + r] = m->m[c * 4 + r] / length;
    }
    klQuaternion orientation;
    orientation.matrixToQuaternion(&rotation);

    // Until the next refresh the node reads as m, also through the accessors that do not refresh.
    m_absoluteMatrix = *m;
    m_derivedPosition = position;
    m_derivedOrientation = orientation;
    m_derivedScale = scale;

    // Undo what the parent adds when the values are derived.
    if (m_parent != nullptr) {
        // The parent's getters refresh it first, so the values undone here are the ones the next
        // refresh will apply.
        const klQuaternion parentInverse = m_parent->_getDerivedOrientation()->getInverse();
        const klVector4 parentScale = *m_parent->_getDerivedScale();
        orientation = parentInverse * orientation;
        // Reverses the steps of `_updateFromParent` in opposite order: subtract the parent's
        // position, turn back, divide by its scale. With an unturned parent at x 10 and scale 2,
        // an absolute x of 14 gives (14 - 10) / 2 = 2, and a refresh returns 2 * 2 + 10 = 14.
        position = divide(parentInverse * (position - *m_parent->_getDerivedPosition()), parentScale);
        // Only the node's own scale depends on this flag; the position above is divided
        // regardless, because the refresh multiplies it by the parent's scale regardless.
        if (m_flags & KL_TRIPOD_INHERIT_SCALE)
            scale = divide(scale, parentScale);
    }
    m_oldRelativePosition = m_relativePosition;
    m_relativePosition = position;
    m_relativeOrientation = orientation;
    m_relativeScale = scale;
    _touch();
}

void klTripod::translate(const klVector4* v, int space)
{
    // Saved ahead of the switch, so an unknown space leaves old and current equal, which
    // `updateDirection` reads as no move.
    m_oldRelativePosition = m_relativePosition;
    switch (space) {
    case KL_TRIPOD_SPACE_PARENT:
        m_relativePosition += *v;
        break;
    case KL_TRIPOD_SPACE_LOCAL:
        m_relativePosition += m_relativeOrientation * *v;
        break;
    case KL_TRIPOD_SPACE_WORLD:
        if (m_parent == nullptr)
            m_relativePosition += *v;
        else
            m_relativePosition += m_parent->_getDerivedOrientation()->getInverse() * *v;
        break;
    default:
        break;
    }
    _touch();
}

void klTripod::translate(float x, float y, float z, int space)
{
    const klVector4 v(x, y, z, 1.0f);
    translate(&v, space);
}

void klTripod::movePositionAlongDirection(float d, int space)
{
    // `getDirection` is already expressed in the parent's space, so `KL_TRIPOD_SPACE_PARENT` is
    // the choice that moves the node along its own z axis. A negative `d` moves it backwards.
    const klVector4 v = *getDirection() * d;
    translate(&v, space);
}

// The products are not normalised here, so `q` must have unit length for the orientation to remain
// a rotation.
void klTripod::rotate(const klQuaternion* q, int space)
{
    switch (space) {
    case KL_TRIPOD_SPACE_PARENT:
        m_relativeOrientation = *q * m_relativeOrientation;
        break;
    case KL_TRIPOD_SPACE_LOCAL:
        m_relativeOrientation = m_relativeOrientation * *q;
        break;
    case KL_TRIPOD_SPACE_WORLD: {
        const klQuaternion derived = *_getDerivedOrientation();
        // With P the parent's orientation and R the relative one, `derived` is P * R, and the
        // product reduces to P^-1 * q * P * R. The next refresh multiplies by P on the left,
        // giving q * `derived`: the turn about the world axes. Without a parent this is simply q *
        // R.
        m_relativeOrientation = ((m_relativeOrientation * derived.getInverse()) * *q) * derived;
        break;
    }
    default:
        break;
    }
    _touch();
}

void klTripod::rotate(float degrees, const klVector4* axis, int space)
{
    klQuaternion q;
    q.axisAngleToQuaternion(degrees, axis);
    rotate(&q, space);
}

void klTripod::rotate(float degrees, float ax, float ay, float az, int space)
{
    klQuaternion q;
    q.axisAngleToQuaternion(degrees, ax, ay, az);
    rotate(&q, space);
}

void klTripod::pitch(float degrees, int space)
{
    rotate(degrees, &klVector4::UNIT_X_AXIS, space);
    // A plain running total, neither wrapped nor read back from the orientation: 350 followed by
    // 20 gives 370. Turns made through `rotate` directly are not counted; yaw and roll work alike.
    m_pitchAngle += degrees;
}

void klTripod::yaw(float degrees, int space)
{
    rotate(degrees, &klVector4::UNIT_Y_AXIS, space);
    m_yawAngle += degrees;
}

void klTripod::roll(float degrees, int space)
{
    rotate(degrees, &klVector4::UNIT_Z_AXIS, space);
    m_rollAngle += degrees;
}

void klTripod::setPitchYawRollAngles(float pitchAngle, float yawAngle, float rollAngle)
{
    m_pitchAngle = pitchAngle;
    m_yawAngle = yawAngle;
    m_rollAngle = rollAngle;
}

void klTripod::scale(const klVector4* v, int /*space*/)
{
    // Multiplies rather than replaces: scaling by 2 twice gives 4.
    m_relativeScale = m_relativeScale.mult(v);
    _touch();
}

const klVector4* klTripod::getDirection()
{
    // Computed afresh on each call into a field that `updateDirection` also writes, so callers
    // that need to keep the value must copy it.
    m_direction = m_relativeOrientation * klVector4::UNIT_Z_AXIS;
    return &m_direction;
}

void klTripod::setDirection(const klVector4* v)
{
    // Copied before anything else, which lets `updateDirection` pass the node's own `m_direction`.
    klVector4 target(v->x, v->y, v->z, 0.0f);
    if (target.squaredMagnitude() < 1e-6f)
        target = g_lastDirection;
    else
        g_lastDirection = target;
    klVector4 zAxis;
    getAbsoluteAxes(nullptr, nullptr, &zAxis);
    // `getAbsoluteAxes` writes only x, y and z, so w is set by hand to match the 0 in `target`.
    zAxis.w = 0.0f;
    klQuaternion turn;
    // For a node facing +z and a target of (1, 0, 0) this is a quarter turn about +y. It is added
    // to the present orientation rather than replacing it, so the result depends on how the node
    // was turned before.
    turn.vectorRotationToQuaternion(&zAxis, &target);
    rotate(&turn, KL_TRIPOD_SPACE_PARENT);
}

void klTripod::setDirection(float x, float y, float z)
{
    const klVector4 v(x, y, z, 0.0f);
    setDirection(&v);
}

void klTripod::updateDirection(float dt)
{
    // Keeps the divisions below from being by zero, which for an unmoved node would give NaN.
    if (dt == 0.0f)
        dt = 0.001f;
    const klVector4 moved = m_relativePosition - m_oldRelativePosition;
    // The division does not alter the heading for a positive `dt`, but it decides whether the move
    // passes the length test in `setDirection`. A step of 0.0005 with `dt` 0.1 becomes 0.005 and
    // is accepted; with `dt` 1 it is too short, and the node faces the last accepted direction
    // instead.
    m_direction.set(moved.x / dt, moved.y / dt, moved.z / dt, 1.0f);
    setDirection(&m_direction);
}

void klTripod::_updateFromParent()
{
    if (!(m_flags & KL_TRIPOD_DERIVED_STALE))
        return;
    // Cleared first, so that a chain that loops back here ends instead of recursing for ever.
    m_flags &= ~KL_TRIPOD_DERIVED_STALE;
    if (m_parent == nullptr) {
        m_derivedOrientation = m_relativeOrientation;
        m_derivedPosition = m_relativePosition;
        m_derivedScale = m_relativeScale;
        return;
    }
    // The parent must be brought up to date before its derived fields are read directly below.
    m_parent->_updateFromParent();
    const klTripod& p = *m_parent;
    m_derivedOrientation = p.m_derivedOrientation * m_relativeOrientation;
    // Scale, then turn, then shift. With a parent at (10, 0, 0), yawed 90 degrees and of scale 2,
    // the relative position (0, 0, 1) becomes (0, 0, 2), then (2, 0, 0), then (12, 0, 0).
    m_derivedPosition
        = p.m_derivedOrientation * m_relativePosition.mult(p.m_derivedScale) + p.m_derivedPosition;
    m_derivedScale
        = (m_flags & KL_TRIPOD_INHERIT_SCALE) ? m_relativeScale.mult(p.m_derivedScale) : m_relativeScale;
}

void klTripod::update(klTripod* /*unused*/)
{
    _updateFromParent();
    if (!(m_flags & KL_TRIPOD_ABSOLUTE_STALE))
        return;
    m_absoluteMatrix = buildTransform(m_derivedPosition, m_derivedOrientation, m_derivedScale, m_ordering);
    // Multiplied on the right, the effect matrix acts on a point before the node's own scale,
    // rotation and translation do.
    if (m_flags & KL_TRIPOD_USE_EFFECT_MATRIX)
        m_absoluteMatrix *= m_effectMatrix;
    m_flags &= ~KL_TRIPOD_ABSOLUTE_STALE;
}

const klMatrix4* klTripod::getAbsoluteTransform()
{
    _updateFromParent();
    if (m_flags & KL_TRIPOD_ABSOLUTE_STALE) {
        m_absoluteMatrix
            = buildTransform(m_derivedPosition, m_derivedOrientation, m_derivedScale, m_ordering);
        m_flags &= ~KL_TRIPOD_ABSOLUTE_STALE;
    }
    return &m_absoluteMatrix;
}

const klMatrix4* klTripod::getAbsoluteInverseTransform()
{
    _updateFromParent();
    // The inverse has its own bit, so it can be built without the absolute matrix. It uses the
    // derived parts alone, and the effect matrix has no share in it.
    if (m_flags & KL_TRIPOD_INVERSE_STALE) {
        m_absoluteInverseMatrix
            = buildInverseTransform(m_derivedPosition, m_derivedOrientation, m_derivedScale, m_ordering);
        m_flags &= ~KL_TRIPOD_INVERSE_STALE;
    }
    return &m_absoluteInverseMatrix;
}

const klMatrix4* klTripod::getRelativeTransform()
{
    if (m_flags & RELATIVE_STALE) {
        m_relativeMatrix
            = buildTransform(m_relativePosition, m_relativeOrientation, m_relativeScale, m_ordering);
        m_flags &= ~RELATIVE_STALE;
    }
    return &m_relativeMatrix;
}

const klMatrix4* klTripod::getRelativeInverseTransform()
{
    if (m_flags & RELATIVE_INVERSE_STALE) {
        m_relativeInverseMatrix
            = buildInverseTransform(m_relativePosition, m_relativeOrientation, m_relativeScale, m_ordering);
        m_flags &= ~RELATIVE_INVERSE_STALE;
    }
    return &m_relativeInverseMatrix;
}

// This and the two getters below return pointers into the node, so the pointed-to value changes
// with a later refresh.
const klVector4* klTripod::_getDerivedPosition()
{
    _updateFromParent();
    return &m_derivedPosition;
}

const klQuaternion* klTripod::_getDerivedOrientation()
{
    _updateFromParent();
    return &m_derivedOrientation;
}

const klVector4* klTripod::_getDerivedScale()
{
    _updateFromParent();
    return &m_derivedScale;
}

void klTripod::getRelativeAxes(klVector4* xAxis, klVector4* yAxis, klVector4* zAxis) const
{
    m_relativeOrientation.quaternionToAxes(xAxis, yAxis, zAxis);
}

void klTripod::getAbsoluteAxes(klVector4* xAxis, klVector4* yAxis, klVector4* zAxis)
{
    _updateFromParent();
    // Taken from the orientation alone, so the node's scale does not lengthen the axes.
    m_derivedOrientation.quaternionToAxes(xAxis, yAxis, zAxis);
}

void klTripod::setEffectMatrix(const klMatrix4* m)
{
    if (m == nullptr)
        return;
    m_effectMatrix = *m;
    m_flags |= KL_TRIPOD_USE_EFFECT_MATRIX;
    _touch();
}

void klTripod::useEffectMatrix(int on)
{
    if (on == 1)
        m_flags |= KL_TRIPOD_USE_EFFECT_MATRIX;
    else
        m_flags &= ~KL_TRIPOD_USE_EFFECT_MATRIX;
    // Switching changes the absolute matrix, so it must be built again.
    _touch();
}

void klTripod::initEffectMatrix()
{
    m_effectMatrix.identity();
    m_flags &= ~KL_TRIPOD_USE_EFFECT_MATRIX;
    _touch();
}

void klTripod::_touch()
{
    // A newly cached matrix needs its stale bit added here, or it would keep its old contents
    // after a change. The bits are OR-ed in, so the scale-inheritance and effect-matrix settings
    // survive.
    m_flags |= KL_TRIPOD_TOUCHED | KL_TRIPOD_DERIVED_STALE | KL_TRIPOD_ABSOLUTE_STALE
        | KL_TRIPOD_INVERSE_STALE | RELATIVE_STALE | RELATIVE_INVERSE_STALE;
}

void klTripod::dumpCoreMatrices()
{
    // Forces the derived values to be computed again even if they were current. As a side effect
    // the node is left touched, with its matrices due for rebuilding.
    _touch();
    _updateFromParent();
    const struct {
        const char* line;
        char factor;
    } parts[] = {
        {"klTripod::dumpCoreMatrices(): dump translation matrix:", 'T'},
        {"klTripod::dumpCoreMatrices(): dump rotation matrix:", 'R'},
        {"klTripod::dumpCoreMatrices(): dump scale matrix:", 'S'},
    };
    for (const auto& part : parts) {
        klTraceManager::getInstance()->writeTrace(KL_TRACE_NORMAL, KL_TRACE_TO_FILE, "%s", part.line);
        // Builds each factor separately from the derived values, so neither the ordering nor the
        // effect matrix influences what is logged.
        factorMatrix(part.factor, m_derivedPosition, m_derivedOrientation, m_derivedScale).dump();
    }
}

void klTripod::exportChunk(klChunkManipulator*, const char*) { }

void klTripod::importChunk(klChunkManipulator*, const char*) { }
