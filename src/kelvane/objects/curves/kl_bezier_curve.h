#pragma once

#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vector4.h>
#include <kelvane/objects/curves/kl_bezier_curve_key.h>
#include <kelvane/objects/curves/kl_bezier_curve_patch.h>

#include <vector>

class klChunkManipulator;

/// The curve's record of the segment between two consecutive keys.
struct klBezierPatch {
    klBezierCurvePatch segment; ///< control points and steps taken from the keys
    int startKeyId; ///< id of the segment's first key
    int endKeyId; ///< id of the segment's second key
    int id; ///< from `klGlobalIdGenerator()`
    int firstIndex; ///< index of the segment's first sample in the curve's samples
    int lastIndex; ///< index of its last sample
};

/// A piecewise cubic Bezier curve through an ordered list of keys, the motion path of scene
/// objects and cameras. Key i and key i + 1 make segment i with the control points position i,
/// tangent 1 of key i, tangent 2 of key i + 1 and position i + 1. The curve is sampled at
/// `precision` points per segment (t = 0 up to one step before its end), so once computed there
/// are (keys - 1) x precision samples, segment k holding indices k x precision to
/// (k + 1) x precision - 1, and the last key's position is not among them.
///
/// Changing keys or the precision only marks the curve stale: the samples stay those of the last
/// computation until `computeCurve()` runs (by hand or from `getCurveValue(float, ...)`).
///
/// Keys belong to the curve: a key it makes is registered with the allocation tracker, and every
/// key it drops is unregistered and deleted. The curve itself is registered by whoever makes it.
class KL_API klBezierCurve {
public:
    /// No keys, no samples, stale, a new curve id and an empty name.
    explicit klBezierCurve(int precision = 100);
    /// Releases every key, segment and sample.
    ~klBezierCurve();
    klBezierCurve(const klBezierCurve&) = delete;
    klBezierCurve& operator=(const klBezierCurve&) = delete;

    /// Sets the precision, drops the samples and marks the curve stale; keys are kept. A NULL
    /// or empty `name` keeps the name, any other replaces it (at most 127 characters).
    void init(const char* name, int precision);
    /// Replaces the name with at most 127 characters of `name`; NULL is ignored.
    void setName(const char* name);
    /// The name, at most 127 characters, zero-terminated.
    const char* getName() const { return m_name; }
    int getCurveId() const { return m_id; }

    /// Appends a new key at `position` (must not be NULL) whose handles are set from `tangent`
    /// as `computeSymetricTangent` does (a NULL `tangent` leaves both at (0, 0, 0, 1)). Returns
    /// the key's new id, or -1, changing nothing, when memory runs out.
    int addKey(const klVector4* position, const klVector4* tangent, int tangentIndex);
    /// Takes ownership of `key` (not NULL), which must come from `new` and belong to no curve yet (this
    /// one included: a key listed twice would be deleted twice); it is unregistered and deleted when
    /// dropped, so one from `KL_TRACKED_NEW` keeps the tracker's counts even. It gets a new id, and its
    /// tangent 1 is passed to `computeSymetricTangent` with tangent index 1: the point stored as
    /// tangent 1 becomes tangent 2 and tangent 1 becomes its mirror. Returns the id, or -1 when memory
    /// runs out, in which case the key (with its new id and handles) stays the caller's.
    int addKey(klBezierCurveKey* key);
    /// Drops the first key with `id`; nothing happens, the curve staying as it was, without one.
    void delKey(int id);
    /// Drops the first key whose position equals `position` exactly in x, y and z.
    void delKey(const klVector4* position);
    /// The key with `id`, or NULL. The key stays the curve's.
    klBezierCurveKey* getKey(int id) const;
    /// The key at `index` (0-based, in the order added), or NULL.
    klBezierCurveKey* getKeyByIndex(int index) const;
    int getNumberOfKey() const { return m_keys.getSize(); }
    /// The keys (`klBezierCurveKey*`) in the order added, for walking with `klListItems`.
    const klLinkedList& getKeyList() const { return m_keys; }

    /// Makes the key smooth: the mirror of a point p about the key's position c is 2c - p. With
    /// `tangentIndex` 0 the point (x, y, z, 1) becomes tangent 1 and tangent 2 its mirror; with
    /// any other value it becomes tangent 2 and tangent 1 its mirror. Ignored for a NULL key.
    /// Does not mark the curve stale, even for one of its own keys.
    void computeSymetricTangent(klBezierCurveKey* key, float x, float y, float z, int tangentIndex);
    /// The same with all four components of `tangent`; ignored when either pointer is NULL.
    void computeSymetricTangent(klBezierCurveKey* key, const klVector4* tangent, int tangentIndex);

    /// When stale, rebuilds the segments from the keys and the samples from the segments. With
    /// fewer than two keys nothing changes and the curve stays stale. A precision below 1 gives
    /// no samples.
    void computeCurve();
    /// The point of the curve at `t` (clamped to [0, 1]; NaN counts as 0), computing it first
    /// when stale. The point lies on the sample grid: t is truncated to one of the sample
    /// indices, and t = 1 gives the last sample, one step before the last key. `out` (not NULL)
    /// gets x, y, z (w untouched). Returns 1, or 0 leaving `out` alone when the curve cannot be
    /// computed or has no samples.
    int getCurveValue(float t, klVector4* out);
    /// Copies stored sample `index` whole into `out` (not NULL) without recomputing. Returns 0
    /// leaving `out` alone when there are no samples or `index` is outside them, else 1. (Not
    /// const, like its float twin, so that a call with an int is never ambiguous.)
    int getCurveValue(int index, klVector4* out);
    /// The samples of the last computation (`getCurveNumberOfPoints()` points), NULL when there
    /// are none; valid until the next computation or release.
    const klVector4* getSamples() const { return m_samples.empty() ? nullptr : m_samples.data(); }

    /// Sets the samples per segment and marks the curve stale.
    void setCurvePrecision(int precision);
    int getCurvePrecision() const { return m_precision; }
    /// The number of samples of the last computation.
    int getCurveNumberOfPoints() const { return static_cast<int>(m_samples.size()); }
    /// 1 while the samples must be rebuilt.
    int isDirty() const { return m_curveDirty; }

    /// Releases every key, segment and sample; the precision becomes 0, the curve stale.
    void clearCurve();
    /// Drops the samples and marks the curve stale.
    void clearCurveArray();

    /// A curve writes and reads nothing of its own.
    void exportChunk(klChunkManipulator* chunk, const char* fileName);
    void importChunk(klChunkManipulator* chunk, const char* fileName);

private:
    void _createPatchList();
    void _destroyPatchList();
    void _destroyKeyList();
    void markDirty();
    template <class Matches> void delFirstKey(Matches matches);

    std::vector<klVector4> m_samples;
    klLinkedList m_keys;
    int m_curveDirty;
    char m_name[128];
    std::vector<klBezierPatch> m_segments;
    int m_segmentsDirty;
    int m_precision;
    int m_id;
};
