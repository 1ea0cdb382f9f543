/*
 * Sets a vertex's initial state and compares positions within a tolerance and normals exactly,
 * ignoring w in both.
 */
#include <kelvane/math/kl_vertex.h>

#include <cmath>

klVertex::klVertex()
    : texCoord {}
    , textureContext {}
{
}

int klVertex::isPositionEqual(const klVertex* v, float eps) const
{
    // A NaN coordinate fails its comparison, so the result is 0.
    return std::fabs(position.x - v->position.x) <= eps && std::fabs(position.y - v->position.y) <= eps
            && std::fabs(position.z - v->position.z) <= eps
        ? 1
        : 0;
}

int klVertex::isNormalEqual(const klVertex* v) const
{
    return normal == v->normal ? 1 : 0;
}
