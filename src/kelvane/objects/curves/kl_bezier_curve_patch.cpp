/*
 * Evaluates one cubic Bezier segment in two ways: directly at a requested t, and as a stored run
 * of samples. Both turn t into four weights and let blend() apply them to the control points. The
 * setters only store values and raise m_dirty, so the samples lag behind until computeCurve()
 * runs, while the direct evaluations read the control points and reflect a change at once.
 */
#include <kelvane/objects/curves/kl_bezier_curve_patch.h>

namespace {

// The Bernstein weights of the cubic and of its derivative at t.
void cubicWeights(float t, float weights[4])
{
    const float s = 1.0f - t;
    weights[0] = s * s * s;
    weights[1] = 3.0f * s * s * t;
    weights[2] = 3.0f * s * t * t;
    weights[3] = t * t * t;
}

void derivativeWeights(float t, float weights[4])
{
    // These weights sum to 0 at every t, so moving all four points by one offset leaves the
    // derivative unchanged. At t = 0 they are -3, 3, 0, 0, which gives 3 * (P1 - P0): (15, 30, 0)
    // for the default points.
    weights[0] = -3.0f + 6.0f * t - 3.0f * t * t;
    weights[1] = 3.0f - 12.0f * t + 9.0f * t * t;
    weights[2] = 6.0f * t - 9.0f * t * t;
    weights[3] = 3.0f * t * t;
}

void blend(const klVector4 (&points)[4], const float weights[4], klVector4* out)
{
    // w takes no part: the caller's w survives, and a sample keeps the one it was constructed
    // with.
    out->x = weights[0] * points[0].x + weights[1] * points[1].x + weights[2] * points[2].x
        + weights[3] * points[3].x;
    out->y = weights[0] * points[0].y + weights[1] * points[1].y + weights[2] * points[2].y
        + weights[3] * points[3].y;
    out->z = weights[0] * points[0].z + weights[1] * points[1].z + weights[2] * points[2].z
        + weights[3] * points[3].z;
}

bool isControlIndex(int i)
{
    return i >= 0 && i < 4;
}

} // namespace

klBezierCurvePatch::klBezierCurvePatch()
    : m_controlPoints {{-10.0f, 0.0f, 0.0f, 1.0f}, {-5.0f, 10.0f, 0.0f, 1.0f}, {5.0f, 10.0f, 0.0f, 1.0f},
        {10.0f, 0.0f, 0.0f, 1.0f}}
    , m_numberOfPoints(0)
    , m_dirty(0)
{
}

void klBezierCurvePatch::setControlPoint(int i, const klVector4* p)
{
    if (!isControlIndex(i))
        return;
    m_controlPoints[i] = *p;
    m_dirty = 1;
}

void klBezierCurvePatch::setControlPoint(int i, float x, float y, float z)
{
    if (!isControlIndex(i))
        return;
    m_controlPoints[i].set(x, y, z, m_controlPoints[i].w);
    m_dirty = 1;
}

void klBezierCurvePatch::getControlPoint(int i, klVector4* out) const
{
    if (isControlIndex(i))
        *out = m_controlPoints[i];
}

void klBezierCurvePatch::setNumberOfPoints(int n)
{
    if (n != m_numberOfPoints)
        m_dirty = 1;
    m_numberOfPoints = n;
}

void klBezierCurvePatch::computeCurve()
{
    // Returning here for n < 1 also keeps the division by n below from meeting zero.
    if (m_dirty == 0 || m_numberOfPoints < 1)
        return;
    const int n = m_numberOfPoints;
    // Both ends are sampled, so 100 steps need 101 entries. This may move the storage, which ends
    // the life of pointers taken from getSamples().
    m_samples.assign(static_cast<std::size_t>(n) + 1, klVector4());
    // t and 1 - t advance by running sums of the single-precision step rather than i / n, so the
    // samples carry that rounding, as the contract states.
    const float step = 1.0f / static_cast<float>(n);
    float t = 0.0f;
    float s = 1.0f;
    for (klVector4& sample : m_samples) {
        // The cubicWeights() formula, but with s as its own running sum, so a sample can differ in
        // its last bits from getCurveValue() at the same t. With n = 4 the third sample has t =
        // 0.5 and weights 0.125, 0.375, 0.375, 0.125; the default points then give (0, 7.5, 0).
        const float weights[4] = {s * s * s, 3.0f * s * s * t, 3.0f * s * t * t, t * t * t};
        blend(m_controlPoints, weights, &sample);
        t += step;
        s -= step;
    }
    m_dirty = 0;
}

void klBezierCurvePatch::getCurveValue(float t, klVector4* out) const
{
    float weights[4];
    cubicWeights(t, weights);
    blend(m_controlPoints, weights, out);
}

void klBezierCurvePatch::getDerivativeCurveValue(float t, klVector4* out) const
{
    float weights[4];
    derivativeWeights(t, weights);
    blend(m_controlPoints, weights, out);
}
