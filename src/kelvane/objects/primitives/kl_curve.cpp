/*
 * Keeps an array of points on the tracked heap and hands it to the rendering core as one polyline.
 * `allocArray` replaces the block and `clear` releases it; `setValue` relies on the bounds check
 * in `getValue`, and a count of 0 makes `render` return before it opens a draw scope.
 */
#include <kelvane/objects/primitives/kl_curve.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/scene/kl_draw_scope.h>
#include <kelvane/kernel/kl_llkma.h>

#include <limits>

klCurve::klCurve()
{
    klCurve::create();
}

klCurve::~klCurve()
{
    klCurve::destroy();
}

void klCurve::create()
{
    m_pPoints = nullptr;
    m_numPoints = 0;
    _setObjectType(KL_OBJECT_CURVE, "KL_OBJECT_CURVE");
}

void klCurve::clear()
{
    KL_HEAP_FREE(m_pPoints);
    m_pPoints = nullptr;
    m_numPoints = 0;
}

void klCurve::render()
{
    if (m_numPoints <= 0)
        return;
    const klDrawScope draw(*this, klDrawMatrices::OBJECT, klDrawProgram::NONE);
    if (draw)
        draw.core()._renderCurve(m_numPoints, m_pPoints, m_color.r, m_color.g, m_color.b);
}

void klCurve::allocArray(int n)
{
    clear();
    // A count the block could not hold would let the core read past it.
    constexpr int most = std::numeric_limits<int>::max() / static_cast<int>(sizeof(klVector4));
    if (n <= 0 || n > most)
        return;
    // The count is set only once the block exists, so a positive count implies a valid pointer for
    // `render` and `getValue`.
    m_pPoints = static_cast<klVector4*>(KL_HEAP_ALLOC(n * static_cast<int>(sizeof(klVector4))));
    if (m_pPoints != nullptr)
        m_numPoints = n;
}

void klCurve::setValue(int i, const klVector4* v)
{
    if (klVector4* point = getValue(i))
        *point = *v;
}

klVector4* klCurve::getValue(int i)
{
    return i >= 0 && i < m_numPoints ? &m_pPoints[i] : nullptr;
}
