#pragma once

#include <kelvane/engine/scene/kl_object_steps.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vector4.h>

/// A polyline through its points in order, drawn in the object colour (alpha not used), in the
/// object's space. The points live in one tracked-heap block from `allocArray` until `clear()`,
/// the next `allocArray` or destruction. A curve without points draws nothing at all. It runs
/// no GPU program.
class KL_API klCurve : public klObjectSteps<klObject> {
public:
    klCurve();
    ~klCurve() override;

    /// Type "KL_OBJECT_CURVE"; keeps the base name. No points.
    void create() override;
    /// `clear()`.
    void destroy() override { clear(); }
    /// Releases the points; the count becomes 0.
    void clear() override;
    void update() override { }
    void render() override;
    /// NULL: a curve is not cloned.
    void* clone() override { return nullptr; }

    /// Releases the old points and takes `n` new ones, each (0, 0, 0, 0). For n <= 0, or when
    /// the memory cannot be had, the curve is left without points.
    void allocArray(int n);
    /// Copies `*v` into point `i`; ignored unless 0 <= i < count.
    void setValue(int i, const klVector4* v);
    /// Point `i`; NULL unless 0 <= i < count.
    klVector4* getValue(int i);
    int getNumPoints() const { return m_numPoints; }
    /// The points, NULL when there are none.
    klVector4* getArray() { return m_pPoints; }

private:
    klVector4* m_pPoints = nullptr;
    int m_numPoints = 0;
};
