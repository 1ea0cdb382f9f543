/*
 * Exercises klRecordingCore, a rendering core for tests that logs the operations called on it and
 * keeps enough state to answer questions about them. A test builds one on the stack, which makes
 * it the current core for that scope, drives it through the core operations and then reads back
 * the log or the kept state: matrices, switches, lights, textures and handles. Answers set by
 * operation name take the place of the normal result, which lets a test play a failing or more
 * capable core. Lights, textures and meshes are mostly made-up addresses, since the core only
 * compares them.
 */
#include <support/recording_core.h>

#include <kelvane/engine/core/kl_rendering_core_null.h>
#include <kelvane/engine/core/kl_window_rendering_context.h>
#include <kelvane/math/kl_vector4.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>

using testing::ElementsAre;

namespace {

// Elements 12 to 14 hold the translation, so the matrix is stored column by column. The other
// elements rely on a default klMatrix4 being the identity.
klMatrix4 translation(float x, float y, float z)
{
    klMatrix4 m;
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

// Element 15 keeps its 1 from the identity, so points are scaled and their w is left alone.
klMatrix4 scaling(float s)
{
    klMatrix4 m;
    m.m[0] = m.m[5] = m.m[10] = s;
    return m;
}

// Leaves w out, and allows the few units of rounding that EXPECT_FLOAT_EQ accepts.
void expectSamePoint(const klVector4& a, const klVector4& b)
{
    EXPECT_FLOAT_EQ(a.x, b.x);
    EXPECT_FLOAT_EQ(a.y, b.y);
    EXPECT_FLOAT_EQ(a.z, b.z);
}

// Different n give different addresses: 1 gives 0x100, 2 gives 0x200. Start at 1, because 0 would
// give a null pointer.
template <class T> T* fake(int n)
{
    // Only stored and compared, never followed.
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(0x100 * n));
}

} // namespace

// Two globals are involved: the current core that getInstance() returns and the started core in
// g_pRenderingCore. The nested scopes check that each destructor puts back what its own
// constructor found.
TEST(RecordingCore, BecomesCurrentAndStartedAndRestoresWhatWasThere)
{
    klRenderingCoreNULL null;
    g_pRenderingCore = &null;
    {
        klRecordingCore outer;
        EXPECT_EQ(klRenderingCore::getInstance(), &outer);
        EXPECT_EQ(g_pRenderingCore, &outer);
        {
            // Without setStartedCore the inner core takes over getInstance() alone, so the started
            // core is still the outer one.
            klRecordingCore inner({.setStartedCore = false});
            EXPECT_EQ(klRenderingCore::getInstance(), &inner);
            EXPECT_EQ(g_pRenderingCore, &outer);
        }
        EXPECT_EQ(klRenderingCore::getInstance(), &outer);
    }
    EXPECT_EQ(klRenderingCore::getInstance(), &null);
    EXPECT_EQ(g_pRenderingCore, &null);
    {
        klRecordingCore plugin({.setStartedCore = true, .restorePrevious = false});
    }
    // With restorePrevious off both globals end as null instead of going back to the
    // klRenderingCoreNULL object. This also means that neither points at that local object once
    // the test returns.
    EXPECT_EQ(klRenderingCore::getInstance(), nullptr);
    EXPECT_EQ(g_pRenderingCore, nullptr);
}

TEST(RecordingCore, ModelMatricesComposeOntoTheView)
{
    klRecordingCore core;
    const klMatrix4 view = translation(1, 0, 0);
    const klMatrix4 first = scaling(2);
    const klMatrix4 second = translation(0, 3, 0);
    core._setViewMatrix(&view);
    core._setModelMatrix(&first); // onto the identity model-view
    // Replaces the model-view with the view alone, so the scaling set one line above no longer
    // counts. If it did, the point would be scaled twice.
    core._activeCurrentViewMatrix();
    core._setModelMatrix(&first);
    core._setModelMatrix(&second);

    // view x first x second: the second applies to a point first.
    const klVector4 point(1, 1, 1, 1);
    // Worked through: second moves (1, 1, 1) to (1, 4, 1), first doubles it to (2, 8, 2), and the
    // view shifts it to (3, 8, 2). Another order of the products would give another point.
    const klVector4 expected = view * (first * (second * point));
    expectSamePoint(core.modelViewMatrix() * point, expected);

    klMatrix4 read;
    core._getModelViewMatrix(&read);
    EXPECT_EQ(read, core.modelViewMatrix());
    core._getTransposeModelViewMatrix(&read);
    // Elements 13 and 7 mirror each other across the diagonal. In the model-view they hold 6, the
    // scaled y shift, and 0, so a matrix returned without transposing would fail.
    EXPECT_EQ(read.m[3 * 4 + 1], core.modelViewMatrix().m[1 * 4 + 3]);
    EXPECT_EQ(read.m[1 * 4 + 3], core.modelViewMatrix().m[3 * 4 + 1]);

    // A fresh view reset drops the model part.
    core._activeCurrentViewMatrix();
    EXPECT_EQ(core.modelViewMatrix(), view);
}

TEST(RecordingCore, ViewAndProjectionAreSavedAndRestored)
{
    klRecordingCore core;
    const klMatrix4 view = translation(4, 5, 6);
    core._setViewMatrix(&view);
    klMatrix4 saved;
    // The getter fills the caller's matrix, so the saved view survives the next _setViewMatrix and
    // can be handed back.
    core._getViewMatrix(&saved);
    const klMatrix4 other = scaling(3);
    core._setViewMatrix(&other);
    core._setViewMatrix(&saved);
    EXPECT_EQ(core.viewMatrix(), view);

    // The box's corners reach the corners of the unit cube, near at -1, looking along -z.
    core._setOrthographicProjection(0, 2, 0, 4, 1, 3);
    expectSamePoint(core.projectionMatrix() * klVector4(0, 0, -1, 1), klVector4(-1, -1, -1, 1));
    expectSamePoint(core.projectionMatrix() * klVector4(2, 4, -3, 1), klVector4(1, 1, 1, 1));
    core._setProjectionMatrix(&other);
    klMatrix4 projection;
    core._getProjectionMatrix(&projection);
    EXPECT_EQ(projection, other);

    const klMatrix4 shift = translation(0.5f, 0, 0);
    // The second argument is the texture unit. Unit 1 staying at the identity shows that the
    // matrices are kept apart.
    core._setTextureMatrix(&shift, 2);
    EXPECT_EQ(core.textureMatrix(2), shift);
    EXPECT_EQ(core.textureMatrix(1), klMatrix4());
    core._setTextureMatrixToIdentity(2);
    EXPECT_EQ(core.textureMatrix(2), klMatrix4());
}

TEST(RecordingCore, ViewportScalingMapsDeviceCornersToPixels)
{
    klRecordingCore core;
    klViewport viewport;
    viewport.set(10, 20, 640, 480, 0.0f, 1.0f);
    core._setViewport(&viewport);
    klMatrix4 scale;
    core._getViewportScalingMatrix(&scale);
    // x goes from -1..1 to 10..10 + 640 and y to 20..20 + 480, which gives the corner (650, 500)
    // below. Depth goes from -1..1 to the viewport's range 0..1.
    expectSamePoint(scale * klVector4(-1, -1, -1, 1), klVector4(10, 20, 0, 1));
    expectSamePoint(scale * klVector4(1, 1, 1, 1), klVector4(650, 500, 1, 1));
    klViewport read;
    core._getViewport(&read);
    EXPECT_EQ(read.m_width, 640);
}

TEST(RecordingCore, RecordsCallsInOrderWithTheirArguments)
{
    klRecordingCore core;
    const klMatrix4 m = translation(7, 8, 9);
    core._enable(KL_RENDER_STATE_STENCIL_TEST);
    core._setStencilTestFunction(KL_CMP_ALWAYS, 1, KL_ALL_STENCIL_BITS);
    core._setStencilTestOperation(KL_STENCIL_KEEP, KL_STENCIL_KEEP, KL_STENCIL_REPLACE);
    core._setDepthRange(0.0f, 0.5f);
    core._setModelMatrix(&m);
    core._setShaderConstant1f("time", 1.5f);
    core._beginFrameRendering();
    core._disable(KL_RENDER_STATE_STENCIL_TEST);

    EXPECT_THAT(core.callNames(),
        ElementsAre("_enable", "_setStencilTestFunction", "_setStencilTestOperation", "_setDepthRange",
            "_setModelMatrix", "_setShaderConstant1f", "_beginFrameRendering", "_disable"));
    // The names given are a filter, and the result keeps the order of the calls: _disable is
    // second in the filter but last in the result. Enum values print as numbers, strings in
    // quotes, and the full 32-bit mask as 4294967295.
    EXPECT_THAT(core.callTexts({"_enable", "_disable", "_setStencilTestFunction", "_setShaderConstant1f"}),
        ElementsAre("_enable(7)", "_setStencilTestFunction(7, 1, 4294967295)",
            "_setShaderConstant1f(\"time\", 1.5)", "_disable(7)"));
    // The 16 elements print in storage order, so the translation 7 8 9 comes just before the last
    // one.
    EXPECT_EQ(core.lastCall("_setModelMatrix")->text(), "_setModelMatrix([1 0 0 0 0 1 0 0 0 0 1 0 7 8 9 1])");
    EXPECT_EQ(core.lastCall("_setDepthRange")->text(), "_setDepthRange(0, 0.5)");
    EXPECT_THAT(core.callNamesStartingWith("_setStencil"),
        ElementsAre("_setStencilTestFunction", "_setStencilTestOperation"));
    EXPECT_EQ(core.countCalls("_enable"), 1);
    // An operation that was not called gives null, so the result of lastCall() may be followed
    // only when the call is known to be in the log.
    EXPECT_EQ(core.lastCall("_endFrameRendering"), nullptr);
    EXPECT_FALSE(core.isOn(KL_RENDER_STATE_STENCIL_TEST));

    core.clearCalls();
    EXPECT_TRUE(core.calls().empty());
}

TEST(RecordingCore, SwitchesFollowEnableDisableAndAppliedGroups)
{
    klRecordingCore core;
    EXPECT_EQ(core._isEnabled(KL_RENDER_STATE_FOG), 0);
    core._enable(KL_RENDER_STATE_FOG);
    core._enable(KL_RENDER_STATE_LIGHTING);
    EXPECT_EQ(core._isEnabled(KL_RENDER_STATE_FOG), 1);

    // Only the groups asked for reach the switches: stencil here, not lighting.
    klRenderState state;
    // This must not reach the core. Lighting was switched on there directly and its group is left
    // out of the mask below, so it has to stay on.
    state.disable(KL_RENDER_STATE_LIGHTING);
    state.enable(KL_RENDER_STATE_STENCIL_TEST);
    state.enable(KL_RENDER_STATE_TWO_SIDED_STENCIL);
    // A new state has most groups selected, so the mask is emptied before the stencil group is
    // picked.
    state.clearAllRenderStateOp();
    state.setRenderStateOp(KL_RENDER_STATE_GROUP_STENCIL);
    state.apply();
    // Stencil writing shows up although no line here enables it, because a new klRenderState has
    // it on and it belongs to the stencil group. Fog stays on from the direct call.
    EXPECT_THAT(core.switchesOn(),
        ElementsAre(KL_RENDER_STATE_LIGHTING, KL_RENDER_STATE_STENCIL_TEST, KL_RENDER_STATE_FOG,
            KL_RENDER_STATE_STENCIL_WRITING, KL_RENDER_STATE_TWO_SIDED_STENCIL));
    EXPECT_EQ(core.lastRenderStateGroups().isSet(KL_RENDER_STATE_GROUP_STENCIL), 1);
    EXPECT_EQ(core.lastRenderStateGroups().isSet(KL_RENDER_STATE_GROUP_LIGHTING), 0);

    // A set answer wins over the tracked switches: blending was not enabled, yet the query returns
    // 1.
    core.setAnswer("_isEnabled", 1);
    EXPECT_EQ(core._isEnabled(KL_RENDER_STATE_BLENDING), 1);
}

TEST(RecordingCore, KeepsLightsMaterialAndTexturesPerUnit)
{
    klRecordingCore core;
    core._enableLight(fake<klLightData>(1));
    core._enableLight(fake<klLightData>(2));
    // Enabling the same light again does not count twice, so the single disable that follows
    // removes it.
    core._enableLight(fake<klLightData>(1));
    core._disableLight(fake<klLightData>(1));
    EXPECT_THAT(core.enabledLights(), ElementsAre(fake<klLightData>(2)));
    core._disableAllLights();
    EXPECT_TRUE(core.enabledLights().empty());

    core._setMaterial(fake<klMaterial>(3));
    EXPECT_EQ(core.lastMaterial(), fake<klMaterial>(3));

    klTextureContext* brick = fake<klTextureContext>(4);
    klTextureContext* sky = fake<klTextureContext>(5);
    core._bindTexture(brick, 0);
    // _texCubeMapBind takes no unit and binds to the active one, so sky lands on unit 3, while
    // _bindTexture names unit 0 itself.
    core._activeTextureUnit(3);
    core._texCubeMapBind(sky);
    EXPECT_EQ(core.boundTexture(0), brick);
    EXPECT_EQ(core.boundTexture(3), sky);
    EXPECT_EQ(core.boundTexture(1), nullptr);
    core._loadTexture(brick);
    EXPECT_EQ(core._isTextureResident(brick), 1);
    // Unloading also clears the units that hold the texture, which is why unit 0 is null
    // afterwards.
    core._unloadTexture(brick);
    EXPECT_EQ(core._isTextureResident(brick), 0);
    EXPECT_EQ(core.boundTexture(0), nullptr);
    core._resetTexturingUnits();
    EXPECT_EQ(core.boundTexture(3), nullptr);
    EXPECT_EQ(core.activeTextureUnit(), 0);
}

TEST(RecordingCore, HandsOutHandlesUnlessToldOtherwise)
{
    klRecordingCore core;
    const std::uint32_t first = core._createShaderObject("vs", "ps", "one");
    const std::uint32_t second = core._createShaderObject("vs2", nullptr, "two");
    // Handles start at 1, which leaves 0 free to mean failure or no program.
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(core.programs().at(2).vertexSource, "vs2");
    // A null source is stored as an empty string.
    EXPECT_EQ(core.programs().at(2).pixelSource, "");
    core._activeShaderObject(second);
    // Destroying the active program also resets the active handle to 0.
    core._destroyShaderObject(second);
    EXPECT_EQ(core.activeProgram(), 0u);
    core.setAnswer("_createShaderObject", 0);
    EXPECT_EQ(core._createShaderObject("vs", "ps", "failed"), 0u);
    // The forced failure adds no program, and the second one was destroyed, so just the first is
    // left.
    EXPECT_EQ(core.programs().size(), 1u);

    klMatrix4 m = translation(1, 2, 3);
    core._setShaderConstant4x4f("mvp", &m);
    EXPECT_EQ(core.shaderConstant("mvp")[13], 2.0f);
    EXPECT_TRUE(core.shaderConstant("unknown").empty());

    // Fonts are numbered apart from programs: this is handle 1 although two program handles were
    // already given out.
    EXPECT_EQ(core._createFont("Arial", 12, nullptr), 1u);
    EXPECT_EQ(core.fonts().at(1).face, "Arial");
    core._destroyFont(1, nullptr);
    EXPECT_TRUE(core.fonts().empty());

    klMeshData* mesh = fake<klMeshData>(6);
    EXPECT_EQ(core._createVertexBuffer(mesh, 0), 1);
    // A creation forced to fail must leave no trace, so the mesh ends with a vertex buffer and no
    // index buffer.
    core.setAnswer("_createIndexBuffer", 0);
    EXPECT_EQ(core._createIndexBuffer(mesh, 0), 0);
    EXPECT_TRUE(core.hasVertexBuffer(mesh));
    EXPECT_FALSE(core.hasIndexBuffer(mesh));
    core._destroyVertexBuffer(mesh, 0);
    EXPECT_FALSE(core.hasVertexBuffer(mesh));

    klWindowRenderingContext window;
    EXPECT_EQ(core.WRC_create(&window), 1);
    core.WRC_setCurrent(&window);
    EXPECT_EQ(core.currentWindowContext(), &window);
    // Destroying the current window context also clears the current one, so no pointer to it is
    // kept.
    core.WRC_destroy(&window);
    EXPECT_TRUE(core.windowContexts().empty());
    EXPECT_EQ(core.currentWindowContext(), nullptr);
    core.setAnswer("WRC_create", 0);
    EXPECT_EQ(core.WRC_create(&window), 0);
    EXPECT_TRUE(core.windowContexts().empty());
}

TEST(RecordingCore, AnswersAreConfigurableByOperationName)
{
    klRecordingCore core;
    EXPECT_EQ(core.startup(), 1);
    core.setStartupResult(0);
    EXPECT_EQ(core.startup(), 0);
    EXPECT_EQ(core._getMaxNumberOfTexturingUnits(), 0);
    core.setAnswer("_getMaxNumberOfTexturingUnits", 4);
    core.setAnswer("_getPointSpriteMaxSize", 64.0);
    core.setAnswer("_getVendorString", "test vendor");
    EXPECT_EQ(core._getMaxNumberOfTexturingUnits(), 4);
    EXPECT_EQ(core._getPointSpriteMaxSize(), 64.0f);
    EXPECT_STREQ(core._getVendorString(), "test vendor");
    // Clearing an answer brings back the default result, which is 0 for this query.
    core.clearAnswer("_getMaxNumberOfTexturingUnits");
    EXPECT_EQ(core._getMaxNumberOfTexturingUnits(), 0);

    EXPECT_EQ(core._getHardwareCaps(), &core.hardwareCaps());
    core.setAnswer("_getHardwareCaps", nullptr);
    EXPECT_EQ(core._getHardwareCaps(), nullptr);

    // An unknown name throws, so a misspelt operation in a test is noticed instead of having no
    // effect.
    EXPECT_THROW(core.setAnswer("_noSuchOperation", 1), std::invalid_argument);
    // Both startups are logged, the one answering 0 included.
    EXPECT_THAT(core.callNames({"startup"}), ElementsAre("startup", "startup"));
}

TEST(RecordingCore, OperationNamesFollowTheSlots)
{
    const auto& names = klRecording::operationNames();
    // ASSERT stops the test on a wrong size, because the lines below index into the list.
    ASSERT_EQ(names.size(), 208u);
    EXPECT_EQ(names.front(), "_buildOpenGLExtensionsList");
    EXPECT_EQ(names[204 - 20], "_applyRenderingStates");
    EXPECT_EQ(names.back(), "_isVertexShaderSupported");
    // Only the overloads share a name.
    std::set<std::string_view> distinct(names.begin(), names.end());
    // The overloads add three repeated entries, so the 208 slots carry 205 different names.
    EXPECT_EQ(distinct.size(), 208u - 3u);
}
