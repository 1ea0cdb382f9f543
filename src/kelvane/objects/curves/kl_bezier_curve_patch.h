#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vector4.h>

#include <vector>

/// One cubic Bezier segment through the control points P0 to P3, sampled at a fixed number of
/// steps. A new segment runs from (-10, 0, 0) over the handles (-5, 10, 0) and (5, 10, 0) to
/// (10, 0, 0) (all with w 1), has 0 steps and no samples, and is not dirty.
class KL_API klBezierCurvePatch {
public:
    klBezierCurvePatch();

    /// Copies all four components of `p` into Pi and marks the samples stale. Ignored unless
    /// 0 <= i < 4; `p` must not be NULL.
    void setControlPoint(int i, const klVector4* p);
    /// Sets x, y, z of Pi (w kept) and marks the samples stale. Ignored unless 0 <= i < 4.
    void setControlPoint(int i, float x, float y, float z);
    /// Copies Pi into `out`; leaves `out` alone for any other i.
    void getControlPoint(int i, klVector4* out) const;

    /// The number of steps between t = 0 and t = 1; the samples are marked stale only when it
    /// changes.
    void setNumberOfPoints(int n);
    int getNumberOfPoints() const { return m_numberOfPoints; }

    /// When stale and the number of steps n is at least 1, fills n + 1 samples from t = 0 to
    /// t = 1 (both ends, w 1) with t and 1 - t advanced by running single-precision sums of 1/n.
    /// With n < 1 nothing is computed and the samples stay stale.
    void computeCurve();
    /// The samples of the last computation (number of steps + 1 points), NULL before the first;
    /// owned by the segment and valid until the next computation or its destruction.
    const klVector4* getSamples() const { return m_samples.empty() ? nullptr : m_samples.data(); }
    /// 1 while the samples are stale.
    int isDirty() const { return m_dirty; }

    /// B(t) of the control points into x, y, z of `out` (w untouched); t is not clamped.
    void getCurveValue(float t, klVector4* out) const;
    /// B'(t) into x, y, z of `out` (w untouched).
    void getDerivativeCurveValue(float t, klVector4* out) const;

private:
    std::vector<klVector4> m_samples;
    klVector4 m_controlPoints[4];
    int m_numberOfPoints;
    int m_dirty;
};
