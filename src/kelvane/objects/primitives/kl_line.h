#pragma once

#include <kelvane/engine/scene/kl_object_steps.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vertex.h>

/// One segment between two vertices, each with its own colour, in the object's space. Never
/// culled.
class KL_API klLine : public klObjectSteps<klObject> {
public:
    klLine();
    ~klLine() override;

    /// Type "KL_OBJECT_LINE", name "klLine_<id>"; from (-20, -20, 20) to (20, 20, -20) in white.
    void create() override;
    void destroy() override { }
    void clear() override { }
    void update() override { }
    /// The segment through the draw protocol.
    void render() override;
    /// NULL: a line is not cloned.
    void* clone() override { return nullptr; }

    /// Positions (x, y, z, 1).
    void setStartPosition(float x, float y, float z);
    void setEndPosition(float x, float y, float z);
    /// All four components copied.
    void setStartPosition(const klVector4* position);
    void setEndPosition(const klVector4* position);
    /// The whole vertex copied.
    void setStartVertex(const klVertex* vertex);
    void setEndVertex(const klVertex* vertex);
    /// Colour (r, g, b, 1) of both vertices.
    void setLineColor(float r, float g, float b);

    const klVertex& getStartVertex() const { return m_start; }
    const klVertex& getEndVertex() const { return m_end; }

private:
    klVertex m_start;
    klVertex m_end;
};
