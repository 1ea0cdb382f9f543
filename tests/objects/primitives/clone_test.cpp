/*
 * Clones one object of each listed class and checks two things per class: whether the copy takes
 * over the source's shader settings, and whether the copy is registered with the memory tracker. A
 * changed polygon mode marks the source's shader, so that a copied shader can be told from a new
 * one.
 */
#include "primitive_core.h"

#include <engine/scene/test_object.h>

#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/objects/primitives/kl_box.h>
#include <kelvane/objects/primitives/kl_plane.h>
#include <kelvane/objects/primitives/kl_quad.h>
#include <kelvane/objects/primitives/kl_sphere.h>
#include <kelvane/objects/primitives/kl_vector_object.h>
#include <kelvane/objects/primitives/kl_vertex_object.h>
#include <kelvane/render/material/kl_shader.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

TEST(PrimitiveClone, CarriesTheShaderWhereTheClassSaysAndIsRegisteredAlike)
{
    useTestShaderCreator();
    const struct {
        const char* name;
        std::function<klObject*()> make;
        bool carriesShader;
        bool registered;
    } cases[] = {
        {"box", [] { return KL_TRACKED_NEW(klBox); }, true, true},
        {"sphere", [] { return KL_TRACKED_NEW(klSphere); }, true, true},
        {"quad", [] { return KL_TRACKED_NEW(klQuad); }, true, true},
        {"plane", [] { return KL_TRACKED_NEW(klPlane); }, true, true},
        {"vector", [] { return KL_TRACKED_NEW(klVectorObject); }, false, false},
        {"vertex", [] { return KL_TRACKED_NEW(klVertexObject); }, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        klTrackedPtr<klObject> source(c.make());
        // Read before the mode is changed: a copy that does not carry the shader must show this
        // starting value.
        const int fresh = source->getShader()->getPolygonRenderingMode();
        source->getShader()->setPolygonRenderingMode(KL_POLYGON_POINTS);
        auto* copy = static_cast<klObject*>(source->clone());
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy->getShader(), source->getShader());
        EXPECT_EQ(copy->getShader()->getPolygonRenderingMode(), c.carriesShader ? KL_POLYGON_POINTS : fresh);
        // A registered copy is known to the tracker; an unregistered one is not.
        EXPECT_EQ(klLLKMA::_kernel_track_heap_free(copy, __FILE__, __LINE__), c.registered ? 1 : 0);
        // The tracker call above drops only the tracker's entry. The object is still alive,
        // registered or not, so a plain delete frees it here.
        delete copy;
    }
}

} // namespace
