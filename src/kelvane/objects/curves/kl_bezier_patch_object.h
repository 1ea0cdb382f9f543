#pragma once

#include <kelvane/engine/scene/kl_object_steps.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vector4.h>
#include <kelvane/objects/curves/kl_bezier_curve_patch.h>
#include <kelvane/objects/primitives/kl_disc.h>

class klRenderingCore;

/// One editable cubic Bezier segment shown in the scene (type "KL_OBJECT_BEZIER_PATCH", id 41,
/// name "klBezierPatchObject_<id>"): the curve from the start key P0 to the end key P3, and,
/// while the tangents are shown, the lines from each key to its tangent point (P1, P2) with an
/// upright wire disc of radius 4 at each tangent point.
///
/// Keys and tangents are world positions: the object's own transform is not applied to them.
/// Changing one marks the curve stale; `update()` samples it again (100 steps) and moves the
/// discs. Until then the object draws what it last sampled, and a new object draws nothing.
/// The curve is drawn in the motion-path colour (white at first), the tangents and discs in
/// the motion-path tangents colour (green at first). The object owns its two discs and its
/// motion path. Host thread only.
class KL_API klBezierPatchObject : public klObjectSteps<klObject> {
public:
    klBezierPatchObject();
    ~klBezierPatchObject() override;

    /// Type, name, colours, 100 steps, tangents shown, a motion path of precision 100, the two
    /// discs; lighting, texturing and back-face culling off, depth test on, line size 1. The
    /// keys and tangents read (0, 0, 0, 1) while the segment keeps its own default points.
    void create() override;
    /// Releases the motion path and both discs; safe to run twice.
    void destroy() override;
    void clear() override { }
    /// Samples the curve and moves the discs, when a key or tangent changed.
    void update() override;
    /// The curve, then the tangent lines and discs when shown; nothing before the first
    /// sampling or without a core. No GPU program runs.
    void render() override;
    /// NULL: a patch object is not cloned.
    void* clone() override { return nullptr; }

    /// Each point: the pointer forms copy all four components (`p` must not be NULL), the
    /// three-float forms store (x, y, z, 1).
    void setStartKey(const klVector4* p) { setPoint(KEY_START, *p); }
    void setStartKey(float x, float y, float z) { setPoint(KEY_START, klVector4(x, y, z, 1.0f)); }
    void setStartTangent(const klVector4* p) { setPoint(TANGENT_START, *p); }
    void setStartTangent(float x, float y, float z) { setPoint(TANGENT_START, klVector4(x, y, z, 1.0f)); }
    void setEndTangent(const klVector4* p) { setPoint(TANGENT_END, *p); }
    void setEndTangent(float x, float y, float z) { setPoint(TANGENT_END, klVector4(x, y, z, 1.0f)); }
    void setEndKey(const klVector4* p) { setPoint(KEY_END, *p); }
    void setEndKey(float x, float y, float z) { setPoint(KEY_END, klVector4(x, y, z, 1.0f)); }
    void setP0(const klVector4* p) { setStartKey(p); }
    void setP0(float x, float y, float z) { setStartKey(x, y, z); }
    void setP1(const klVector4* p) { setStartTangent(p); }
    void setP1(float x, float y, float z) { setStartTangent(x, y, z); }
    void setP2(const klVector4* p) { setEndTangent(p); }
    void setP2(float x, float y, float z) { setEndTangent(x, y, z); }
    void setP3(const klVector4* p) { setEndKey(p); }
    void setP3(float x, float y, float z) { setEndKey(x, y, z); }

    /// Copy the point into `out`, which must not be NULL.
    void getStartKey(klVector4* out) const { *out = m_points[KEY_START]; }
    void getStartTangent(klVector4* out) const { *out = m_points[TANGENT_START]; }
    void getEndTangent(klVector4* out) const { *out = m_points[TANGENT_END]; }
    void getEndKey(klVector4* out) const { *out = m_points[KEY_END]; }
    void getP0(klVector4* out) const { getStartKey(out); }
    void getP1(klVector4* out) const { getStartTangent(out); }
    void getP2(klVector4* out) const { getEndTangent(out); }
    void getP3(klVector4* out) const { getEndKey(out); }

    /// The segment's B(t) and B'(t) into x, y, z of `out` (see `klBezierCurvePatch`).
    void getCurveValue(float t, klVector4* out) const { m_segment.getCurveValue(t, out); }
    void getDerivativeCurveValue(float t, klVector4* out) const { m_segment.getDerivativeCurveValue(t, out); }

    void setCurveColor(float r, float g, float b) { setMotionPathColor(r, g, b); }
    /// The tangent lines' colour and both discs'.
    void setTangentsColor(float r, float g, float b);
    /// 1 shows the tangent lines and discs.
    void setRenderTangentsState(int state) { setMotionPathTangentsRenderState(state); }

    /// The segment, and the discs at the start and end tangents (NULL after `destroy()`).
    const klBezierCurvePatch& getSegment() const { return m_segment; }
    klDisc* getStartTangentHandle() const { return m_startHandle.get(); }
    klDisc* getEndTangentHandle() const { return m_endHandle.get(); }
    /// 1 while a point changed since the last `update()`.
    int getNeedsUpdateState() const { return m_needsUpdate; }

private:
    // Indices of the segment's control points.
    static constexpr int KEY_START = 0;
    static constexpr int TANGENT_START = 1;
    static constexpr int TANGENT_END = 2;
    static constexpr int KEY_END = 3;

    void setPoint(int index, const klVector4& p);
    static klTrackedPtr<klDisc> makeHandle();
    void renderTangents(klRenderingCore& core);

    klBezierCurvePatch m_segment;
    klTrackedPtr<klDisc> m_startHandle;
    klTrackedPtr<klDisc> m_endHandle;
    klVector4 m_points[4];
    int m_needsUpdate = 0;
};
