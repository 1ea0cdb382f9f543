#pragma once

#include <kelvane/engine/scene/kl_object_steps.h>
#include <kelvane/kl_api.h>

/// A wire circle in the XZ plane of the object's space, or two concentric ones, drawn in the
/// object colour (opaque) with `segments` segments each. A radius of 0 or less is not drawn, nor
/// is anything with fewer than one segment.
class KL_API klDisc : public klObjectSteps<klObject> {
public:
    klDisc();
    ~klDisc() override;

    /// Type "KL_OBJECT_DISC", name "klDisc_<id>"; outer radius 20, 20 segments, inner radius 0,
    /// colour (0, 1, 0, 1).
    void create() override;
    void destroy() override { }
    void clear() override { }
    void update() override { }
    /// The outer circle, then the inner one.
    void render() override;
    /// NULL: a disc is not cloned.
    void* clone() override { return nullptr; }
    void setColor(float r, float g, float b, float a) override { klObject::setColor(r, g, b, a); }
    using klObject::setColor;

    void setDiscParams(float outerRadius, int segments, float innerRadius);
    float getOuterRadius() const { return m_outerRadius; }
    float getInnerRadius() const { return m_innerRadius; }
    int getSegments() const { return m_segments; }

private:
    void _renderDisc(float radius);

    float m_innerRadius = 0.0f;
    float m_outerRadius = 20.0f;
    int m_segments = 20;
};
