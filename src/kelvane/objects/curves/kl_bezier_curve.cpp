/*
 * Keeps a list of owned keys and derives from it first Bezier segments, then one flat array of
 * samples. Edits to the key list or the precision only raise the stale flags; computeCurve() later
 * rebuilds the segments through _createPatchList() and joins their samples. Lookup by parameter
 * triggers that computation when needed, while lookup by index reads whatever samples are stored.
 * Two flags track staleness, one for the segments and one for the samples, and dropping the
 * segments raises both.
 */
#include <kelvane/objects/curves/kl_bezier_curve.h>

#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/kernel/kl_tracked.h>

#include <cstring>

klBezierCurve::klBezierCurve(int precision)
    : m_curveDirty(1)
    , m_name {}
    , m_segmentsDirty(1)
    , m_precision(precision)
    , m_id(klGlobalIdGenerator())
{
}

klBezierCurve::~klBezierCurve()
{
    clearCurve();
}

void klBezierCurve::init(const char* name, int precision)
{
    m_precision = precision;
    m_samples.clear();
    markDirty();
    if (name != nullptr && name[0] != '\0')
        setName(name);
}

void klBezierCurve::setName(const char* name)
{
    if (name == nullptr)
        return;
    // The whole buffer is zeroed, so no tail of a longer earlier name stays behind the new one.
    std::memset(m_name, 0, sizeof(m_name));
    klCopyName(m_name, name);
}

void klBezierCurve::markDirty()
{
    m_curveDirty = 1;
    m_segmentsDirty = 1;
}

int klBezierCurve::addKey(const klVector4* position, const klVector4* tangent, int tangentIndex)
{
    klBezierCurveKey* key = KL_TRACKED_NEW(klBezierCurveKey);
    if (key == nullptr)
        return -1;
    key->id = klGlobalIdGenerator();
    key->position = *position;
    computeSymetricTangent(key, tangent, tangentIndex);
    // The list did not take the key, so it is deleted here; otherwise nothing would own it.
    if (m_keys.addNode(key) < 0) {
        KL_TRACKED_DELETE(key);
        return -1;
    }
    markDirty();
    return key->id;
}

int klBezierCurve::addKey(klBezierCurveKey* key)
{
    key->id = klGlobalIdGenerator();
    // Copied first: the mirror is written over the very tangent it is taken from.
    const klVector4 handle = key->tangent1;
    computeSymetricTangent(key, &handle, 1);
    if (m_keys.addNode(key) < 0)
        return -1;
    markDirty();
    return key->id;
}

template <class Matches> void klBezierCurve::delFirstKey(Matches matches)
{
    // Walks with the list's own iterator, which is state shared by whoever uses m_keys: matches
    // must not move it.
    for (m_keys.setIterator(0); m_keys.getIterator() != nullptr; m_keys.incIterator()) {
        auto* key = static_cast<klBezierCurveKey*>(m_keys.getIteratorData());
        if (!matches(*key))
            continue;
        // The key pointer was read before its node is erased, because the delete below still needs
        // it. The walk ends right after, so the iterator is not used again once its node is gone.
        m_keys.eraseIteratorNode();
        KL_TRACKED_DELETE(key);
        markDirty();
        return;
    }
}

void klBezierCurve::delKey(int id)
{
    delFirstKey([id](const klBezierCurveKey& key) { return key.id == id; });
}

void klBezierCurve::delKey(const klVector4* position)
{
    delFirstKey(
        [position](const klBezierCurveKey& key) { return key.position.isEqual(position, 0.0f) != 0; });
}

klBezierCurveKey* klBezierCurve::getKey(int id) const
{
    return klFindListItem<klBezierCurveKey>(
        m_keys, [id](const klBezierCurveKey* key) { return key->id == id; });
}

klBezierCurveKey* klBezierCurve::getKeyByIndex(int index) const
{
    return static_cast<klBezierCurveKey*>(m_keys.getNodeDataByIndex(index));
}

void klBezierCurve::computeSymetricTangent(klBezierCurveKey* key, float x, float y, float z, int tangentIndex)
{
    const klVector4 tangent(x, y, z, 1.0f);
    computeSymetricTangent(key, &tangent, tangentIndex);
}

void klBezierCurve::computeSymetricTangent(klBezierCurveKey* key, const klVector4* tangent, int tangentIndex)
{
    if (key == nullptr || tangent == nullptr)
        return;
    // Both references are chosen up front so that one index picks the pair. With the key at (1, 0,
    // 0), tangent (3, 0, 0) and index 0, tangent 1 becomes (3, 0, 0) and tangent 2 becomes (-1, 0,
    // 0).
    klVector4& given = tangentIndex == 0 ? key->tangent1 : key->tangent2;
    klVector4& mirrored = tangentIndex == 0 ? key->tangent2 : key->tangent1;
    given = *tangent;
    key->position.symetricPoint(given, mirrored);
}

void klBezierCurve::_createPatchList()
{
    // With fewer than two keys this returns before anything is dropped and leaves the flag raised,
    // which is how computeCurve() learns that no segments were made.
    if (m_segmentsDirty == 0 || m_keys.getSize() < 2)
        return;
    _destroyPatchList();
    m_segments.reserve(static_cast<std::size_t>(m_keys.getSize() - 1));
    const klBezierCurveKey* start = nullptr;
    int firstIndex = 0;
    for (const klBezierCurveKey* end : klListItems<klBezierCurveKey>(m_keys)) {
        // The first key only becomes a start; each later key closes one segment and opens the
        // next, so n keys give n - 1 segments.
        if (start != nullptr) {
            klBezierPatch& record = m_segments.emplace_back();
            record.segment.setControlPoint(0, &start->position);
            record.segment.setControlPoint(1, &start->tangent1);
            record.segment.setControlPoint(2, &end->tangent2);
            record.segment.setControlPoint(3, &end->position);
            record.segment.setNumberOfPoints(m_precision);
            record.startKeyId = start->id;
            record.endKeyId = end->id;
            record.id = klGlobalIdGenerator();
            record.firstIndex = firstIndex;
            // With precision 0 the last index falls one below the first, an empty range that no
            // sample index can match.
            record.lastIndex = firstIndex + m_precision - 1;
            firstIndex += m_precision;
        }
        start = end;
    }
    // Lowered only at the end, since _destroyPatchList() above raises it again through
    // markDirty().
    m_segmentsDirty = 0;
}

void klBezierCurve::_destroyPatchList()
{
    m_segments.clear();
    m_samples.clear();
    markDirty();
}

void klBezierCurve::_destroyKeyList()
{
    // The keys are deleted while the list still leads to them; erasing the list first would lose
    // the pointers.
    for (klBezierCurveKey* key : klListItems<klBezierCurveKey>(m_keys))
        KL_TRACKED_DELETE(key);
    m_keys.eraseList();
}

void klBezierCurve::computeCurve()
{
    if (m_curveDirty == 0)
        return;
    // Forces new segments even if the old ones count as current: they hold copies of the keys'
    // points, and clearCurveArray() raises only the curve flag.
    m_segmentsDirty = 1;
    _createPatchList();
    if (m_segmentsDirty != 0)
        return;
    // A precision below 1 leaves every segment without samples, so the curve has none either.
    const int perSegment = m_precision > 0 ? m_precision : 0;
    m_samples.clear();
    m_samples.reserve(m_segments.size() * static_cast<std::size_t>(perSegment));
    for (klBezierPatch& record : m_segments) {
        record.segment.computeCurve();
        const klVector4* samples = record.segment.getSamples();
        if (samples != nullptr)
            m_samples.insert(m_samples.end(), samples, samples + perSegment);
    }
    // Must stay after _createPatchList(), which marks the curve stale again on its way.
    m_curveDirty = 0;
}

int klBezierCurve::getCurveValue(float t, klVector4* out)
{
    if (m_curveDirty != 0)
        computeCurve();
    // Still stale after the attempt means there are fewer than two keys, so there is no curve to
    // read.
    if (m_curveDirty != 0)
        return 0;
    // Written so that NaN fails the first test and counts as 0: it must not reach the cast.
    if (!(t >= 0.0f))
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    const int count = getCurveNumberOfPoints();
    // With three keys and precision 100 there are 200 samples: t = 0.75 gives index 150, which
    // lies in the second segment (100 to 199) at local 0.5. For t = 1 the index 200 is pulled back
    // to 199, local 0.99. Without samples the index becomes -1, matches no segment, and the call
    // returns 0.
    int index = static_cast<int>(t * static_cast<float>(count));
    if (index >= count)
        index = count - 1;
    for (const klBezierPatch& record : m_segments) {
        if (index < record.firstIndex || index > record.lastIndex)
            continue;
        const float local = static_cast<float>(index - record.firstIndex)
            / static_cast<float>(record.segment.getNumberOfPoints());
        record.segment.getCurveValue(local, out);
        return 1;
    }
    return 0;
}

int klBezierCurve::getCurveValue(int index, klVector4* out)
{
    // The stale flag is not looked at, so after an edit this can still return a point of the
    // previous curve.
    if (index < 0 || index >= getCurveNumberOfPoints())
        return 0;
    *out = m_samples[static_cast<std::size_t>(index)];
    return 1;
}

void klBezierCurve::setCurvePrecision(int precision)
{
    m_precision = precision;
    markDirty();
}

void klBezierCurve::clearCurve()
{
    _destroyPatchList();
    _destroyKeyList();
    // Keys added after this give no samples until init() or setCurvePrecision() sets a precision
    // of at least 1.
    m_precision = 0;
    markDirty();
}

void klBezierCurve::clearCurveArray()
{
    // Keys and segments stay; the next computeCurve() rebuilds the samples from the keys.
    m_samples.clear();
    m_curveDirty = 1;
}

void klBezierCurve::exportChunk(klChunkManipulator*, const char*) { }

void klBezierCurve::importChunk(klChunkManipulator*, const char*) { }
