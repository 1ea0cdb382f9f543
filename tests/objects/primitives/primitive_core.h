#pragma once

#include <engine/scene/line_core.h>

#include <kelvane/math/kl_vector4.h>
#include <kelvane/math/kl_vertex.h>

#include <gtest/gtest.h>

#include <array>
#include <vector>

// A recording core that also keeps copies of what the drawing calls of the small display
// objects are given. While a `klPrimitiveCoreScope` lives it is both the current and the started
// core.
class klPrimitiveCore : public klLineCore {
public:
    struct Curve {
        std::vector<klVector4> points;
        float r, g, b;
    };
    void _renderVertex(const klVertex* vertex) override
    {
        klLineCore::_renderVertex(vertex);
        vertices.push_back(*vertex);
    }
    void _renderTriangle(const klVertex* a, const klVertex* b, const klVertex* c) override
    {
        klLineCore::_renderTriangle(a, b, c);
        triangles.push_back({*a, *b, *c});
    }
    void _renderCurve(int count, const klVector4* points, float r, float g, float b) override
    {
        klLineCore::_renderCurve(count, points, r, g, b);
        curves.push_back({std::vector<klVector4>(points, points + count), r, g, b});
    }
    std::vector<klVertex> vertices;
    std::vector<std::array<klVertex, 3>> triangles;
    std::vector<Curve> curves;
};

class klPrimitiveCoreScope {
public:
    explicit klPrimitiveCoreScope(klPrimitiveCore& core)
        : m_current(core)
        , m_started(g_pRenderingCore)
    {
        g_pRenderingCore = &core;
    }
    ~klPrimitiveCoreScope() { g_pRenderingCore = m_started; }
    klPrimitiveCoreScope(const klPrimitiveCoreScope&) = delete;
    klPrimitiveCoreScope& operator=(const klPrimitiveCoreScope&) = delete;

private:
    klLineCoreScope m_current;
    klRenderingCore* m_started;
};

// x, y and z of a position, each to within float rounding.
inline void expectPosition(const klVector4& p, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(p.x, x);
    EXPECT_FLOAT_EQ(p.y, y);
    EXPECT_FLOAT_EQ(p.z, z);
}
