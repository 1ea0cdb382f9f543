/*
 * Checks how klSurface sizes, colours, textures, draws, stores and reloads its four-cornered quad,
 * mostly through what reaches a recording core. A fixture installs that core and the test shader
 * creator before a test body builds its surfaces, so the core sees their draws. Draws go two ways:
 * render() does the whole frame in one call, while _preRender(), _fastRender() and _postRender()
 * split it and end in _renderQuad_v3. Tests that create textures first start the texture manager
 * through klTwoTestTextures, which must outlive the surfaces. Chunk tests compare against bytes
 * built by surfaceChunk(), then damage those bytes and read them back through the same import.
 */
#include "primitive_core.h"
#include "test_textures.h"

#include <engine/scene/damaged_object_chunks.h>
#include <engine/scene/test_object.h>
#include <support/debug_log.h>

#include <kelvane/kernel/kl_chunk_manipulator.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/objects/primitives/kl_surface.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/material/kl_shader_program_manager.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

using testing::ElementsAre;

namespace {

// Keeps what the quads are given, hands out its own projection and view, and keeps the ones it
// is given back.
class klSurfaceCore : public klPrimitiveCore {
public:
    // One element of each matrix is changed so that the two differ from each other. A surface that
    // put back the view as the projection, or the reverse, would then fail the comparisons made
    // after a draw.
    klSurfaceCore()
    {
        projection.m[0] = 7.0f;
        view.m[12] = 9.0f;
    }
    // The base call comes first so that the draw is recorded under its name. The corners are
    // copied by value, because the pointers lead into the surface's own vertices, which later
    // calls change or destroy.
    void _renderQuad(const klVertex* a, const klVertex* b, const klVertex* c, const klVertex* d) override
    {
        klPrimitiveCore::_renderQuad(a, b, c, d);
        quads.push_back({*a, *b, *c, *d});
    }
    void _renderQuad_v3(const klVertex* a, const klVertex* b, const klVertex* c, const klVertex* d) override
    {
        klPrimitiveCore::_renderQuad_v3(a, b, c, d);
        fastQuads.push_back({*a, *b, *c, *d});
    }
    // The base runs for the record only: whatever it writes to the matrix is replaced by the
    // marked one, so the caller always receives a value the test knows.
    void _getProjectionMatrix(klMatrix4* matrix) override
    {
        klPrimitiveCore::_getProjectionMatrix(matrix);
        *matrix = projection;
    }
    void _getViewMatrix(klMatrix4* matrix) override
    {
        klPrimitiveCore::_getViewMatrix(matrix);
        *matrix = view;
    }
    // What the surface hands back is stored as a copy, one entry per call, so a test can check
    // both the value and that it was set exactly once in a frame.
    void _setProjectionMatrix(const klMatrix4* matrix) override
    {
        klPrimitiveCore::_setProjectionMatrix(matrix);
        setProjections.push_back(*matrix);
    }
    void _setViewMatrix(const klMatrix4* matrix) override
    {
        klPrimitiveCore::_setViewMatrix(matrix);
        setViews.push_back(*matrix);
    }
    klMatrix4 projection, view;
    std::vector<klMatrix4> setProjections, setViews;
    // Corners from render() land in quads and those from _fastRender() in fastQuads. clearCalls()
    // does not empty either list, so tests that draw repeatedly clear them or look at the last
    // entry.
    std::vector<std::array<klVertex, 4>> quads, fastQuads;
};

// Members are built in order and destroyed in reverse, so scope is set up on a finished core and
// let go before that core ends. SetUp() runs after both and before the test body, which is why
// surfaces are made in the bodies and not held as members.
class Surface : public testing::Test {
protected:
    void SetUp() override { useTestShaderCreator(); }

    // Filters the record down to the calls that make up a frame and keeps their order, so that
    // ElementsAre pins the sequence while unrelated calls to the core do not matter.
    std::vector<std::string> frameCalls() const
    {
        return core.callNames({"_getProjectionMatrix", "_getViewMatrix", "_setViewOrtho", "_setModelMatrix",
            "_setMaterial", "_activeShaderObject", "_renderQuad", "_renderQuad_v3", "_setProjectionMatrix",
            "_setViewMatrix"});
    }
    // A running total for the tracked heap, not for one object. It only means something as a
    // difference between two readings with nothing else allocated in between.
    static std::int32_t trackedBytes() { return klLLKMA::getHeapInfo()->currentBytes; }

    klSurfaceCore core;
    klPrimitiveCoreScope scope {core};
};

TEST_F(Surface, ANewSurfaceHasNoSizeAndDrawsAtItsOriginInScreenSpace)
{
    klSurface surface;
    EXPECT_EQ(surface.getName(), "klObject_" + std::to_string(surface.getObjectId()));
    EXPECT_EQ(surface._getObjectType(), KL_OBJECT_SURFACE);
    EXPECT_EQ(surface.isFrustumCullingTestable(), 0);
    EXPECT_EQ(surface.isReflectable(), 0);
    EXPECT_EQ(surface.getTexture(), nullptr);
    EXPECT_EQ(surface.getTextureUnit(), -1);
    EXPECT_EQ(surface.getBackgroundState(), 0);
    EXPECT_STREQ(surface.getTextureDirectory(), "");
    EXPECT_EQ(surface.getPixmap(), nullptr);
    EXPECT_EQ(surface.getRgbBytePixmap(), nullptr);
    EXPECT_EQ(surface.getRgbaFloatPixmap(), nullptr);
    // A surface does not support cloning, so callers that clone objects in general must be ready
    // for null.
    EXPECT_EQ(surface.clone(), nullptr);
    for (int i = 0; i < 4; ++i) {
        expectPosition(surface.getVertex(i)->position, 0, 0, 0);
        EXPECT_FLOAT_EQ(surface.getVertex(i)->color.g, 1);
    }

    // The tripod has to be updated after the move, since the draw takes the absolute matrix, which
    // is what the recorded argument is compared with below.
    surface.getTripod()->setRelativePosition(10, 20, 0);
    surface.updateTripod();
    surface.render();
    EXPECT_THAT(frameCalls(),
        ElementsAre("_getProjectionMatrix", "_getViewMatrix", "_setViewOrtho", "_setModelMatrix",
            "_setMaterial", "_renderQuad", "_setProjectionMatrix", "_setViewMatrix"));
    EXPECT_EQ(core.lastCall("_setModelMatrix")->arguments[0],
        klRecording::describe(surface.getTripod()->getAbsoluteTransformationMatrix()));
    ASSERT_EQ(core.quads.size(), 1u);
    // The position of 10, 20 reaches the core through the model matrix alone; the corners stay
    // relative to the origin and are not moved a second time.
    for (const klVertex& corner : core.quads[0])
        expectPosition(corner.position, 0, 0, 0);
    // The frame switches to an orthographic view, so the matrices read at its start must be put
    // back at its end, or whatever is drawn next would inherit the surface's view.
    ASSERT_EQ(core.setProjections.size(), 1u);
    EXPECT_EQ(core.setProjections[0], core.projection);
    ASSERT_EQ(core.setViews.size(), 1u);
    EXPECT_EQ(core.setViews[0], core.view);
}

TEST_F(Surface, InitializeHalvesItsSizeByIntegerDivisionAndSetsUpTheShader)
{
    const struct {
        int width, height;
        float x, y;
    } cases[] = {{5, 3, 2, 1}, {256, 128, 128, 64}, {1, 1, 0, 0}, {-5, -3, -2, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        klSurface surface;
        surface.initialize(c.width, c.height, 0, 3, 0, 0);
        EXPECT_EQ(surface.getWidth(), c.width);
        EXPECT_EQ(surface.getHeight(), c.height);
        // Corners run in rows, not around the edge: 0 and 1 share -y, 2 and 3 share +y, and the
        // odd ones lie at +x. Code that edits a corner by index relies on this order.
        expectPosition(surface.getVertex(0)->position, -c.x, -c.y, 0);
        expectPosition(surface.getVertex(1)->position, c.x, -c.y, 0);
        expectPosition(surface.getVertex(2)->position, -c.x, c.y, 0);
        expectPosition(surface.getVertex(3)->position, c.x, c.y, 0);
        EXPECT_EQ(surface.getTexture(), nullptr);
    }

    klSurface surface;
    // Unit 7 is the last one, and it is spoiled before initialize() to show that the coordinates
    // are reset there too, not just in the unit a texture would use.
    surface.setVertexTextureCoord(3, 5, 5, 7);
    surface.initialize(10, 10, 0, 3, 0, 0);
    EXPECT_THAT(surface.getVertex(3)->texCoord[7], ElementsAre(1.0f, 1.0f));
    const klShader* shader = surface.getShader();
    EXPECT_EQ(shader->getPolygonRenderingMode(), 2);
    EXPECT_EQ(shader->getLightingState(), 0);
    EXPECT_EQ(shader->getTexturingState(), 1);
    EXPECT_EQ(shader->getBackFaceCullingState(), 0);
    EXPECT_EQ(shader->getDepthTestState(), 0);

    // A new size moves the corners only.
    surface.setVertexTextureCoord(1, 0.5f, 0.5f, 0);
    surface.setSize(7, 9);
    // Half of 7 x 9 is 3 and 4 by the same integer division, which puts corner 1 at (3, -4).
    expectPosition(surface.getVertex(1)->position, 3, -4, 0);
    EXPECT_THAT(surface.getVertex(1)->texCoord[0], ElementsAre(0.5f, 0.5f));
}

TEST_F(Surface, CornerEditsKeepToTheirCornersAndUnits)
{
    klSurface surface;
    surface.initialize(4, 4, 0, 3, 0, 0);
    // Corner 1 of unit 4 is followed through every edit. It starts at (2, 3), tiling multiplies it
    // by (2, 10) to (4, 30), the offset adds (0.5, 0.25) to give (4.5, 30.25), and the two moves
    // add 1 and 2, ending at (5.5, 32.25). Tiling after the offset would give another result, so
    // the order of the calls matters.
    surface.setVertexTextureCoord(1, 2, 3, 4);
    surface.setTextureUVTiling(1, 2, 10, 4);
    surface.setTextureUVOffset(1, 0.5f, 0.25f, 4);
    surface.moveTextureUCoordinate(1, 4);
    surface.moveTextureVCoordinate(2, 4);
    // Valid corners are 0 to 3, so 4 is the first index past the end. Each call must leave the
    // surface alone; a 9 turning up in a coordinate below would show that one did not.
    for (const int bad : {-1, 4, 1000}) {
        surface.setVertexColor(bad, 0, 0, 0, 0);
        surface.setVertexTextureCoord(bad, 9, 9, 0);
        surface.setTextureUVTiling(bad, 9, 9, 0);
        surface.setTextureUVOffset(bad, 9, 9, 0);
    }
    // Units run from 0 to 7. The moves take no corner and act on all of them, so their unit check
    // is the only thing that keeps them inside the array.
    for (const int badUnit : {-1, 8, 1000000}) {
        surface.setVertexTextureCoord(0, 9, 9, badUnit);
        surface.setTextureUVTiling(0, 9, 9, badUnit);
        surface.setTextureUVOffset(0, 9, 9, badUnit);
        surface.moveTextureUCoordinate(9, badUnit);
        surface.moveTextureVCoordinate(9, badUnit);
    }
    EXPECT_THAT(surface.getVertex(1)->texCoord[4], ElementsAre(5.5f, 32.25f));
    // Corner 0 began at (0, 0) and took part only in the two moves, which shift the whole unit,
    // hence (1, 2). Tiling and offset were applied to corner 1 alone.
    EXPECT_THAT(surface.getVertex(0)->texCoord[4], ElementsAre(1.0f, 2.0f));
    EXPECT_THAT(surface.getVertex(0)->texCoord[0], ElementsAre(0.0f, 0.0f));

    // The reset does not bring back the layout of initialize(): corner 0 reads (1, 1) in the unit
    // that was named, though it started at (0, 0), and corner 3 reads (0, 0) in unit 0, which was
    // not named.
    surface.resetAllTextureCoordinates(4);
    EXPECT_THAT(surface.getVertex(0)->texCoord[4], ElementsAre(1.0f, 1.0f));
    EXPECT_THAT(surface.getVertex(3)->texCoord[0], ElementsAre(0.0f, 0.0f));

    surface.setVerticesColor(0.5f, 0.5f, 0.5f, 0.5f);
    surface.setVertexColor(2, 0, 1, 0, 1);
    EXPECT_FLOAT_EQ(surface.getVertex(1)->color.r, 0.5f);
    EXPECT_FLOAT_EQ(surface.getVertex(2)->color.g, 1);
    EXPECT_FLOAT_EQ(surface.getVertex(2)->color.r, 0);
}

TEST_F(Surface, PushedCornersComeBackOnceAndOnlyWhenSaved)
{
    klSurface surface;
    surface.initialize(10, 10, 0, 3, 0, 0);
    // Nothing has been saved yet, so this pop must leave the corners as they are instead of
    // loading an empty copy.
    surface.popVertices();
    expectPosition(surface.getVertex(0)->position, -5, -5, 0);
    surface.pushVertices();
    surface.setSize(20, 20);
    surface.pushVertices(); // already saved: the 10 x 10 corners stay saved
    surface.setSize(30, 30);
    surface.popVertices();
    expectPosition(surface.getVertex(0)->position, -5, -5, 0);
    // The pop above used up the saved corners. The next one finds none and keeps the 40 x 40 quad,
    // whose corner 0 is at -20; had the old copy survived, it would read -5.
    surface.setSize(40, 40);
    surface.popVertices();
    expectPosition(surface.getVertex(0)->position, -20, -20, 0);
}

TEST_F(Surface, ItsOwnTextureIsItsAloneAndFoundByIdInBothModes)
{
    const klTwoTestTextures textures;
    // With 0 the surface makes and owns its texture, with 1 the manager makes it and the surface
    // only holds a reference. Lookup by id and drawing are the same in both; ownership, first
    // pixels and what destroy() leaves behind differ.
    for (const int useManager : {0, 1}) {
        SCOPED_TRACE(useManager);
        klTestObject other;
        // Read after the textures and the other object exist, so that only what the two surfaces
        // allocate counts. The inner block ends their lives before the total is compared again.
        const std::int32_t before = trackedBytes();
        {
            klSurface first;
            klSurface second;
            first.initialize(256, 256, 1, KL_RGBA_BYTE_PIXEL_FORMAT, 0, useManager);
            second.initialize(16, 8, 1, KL_RGBA_BYTE_PIXEL_FORMAT, 0, useManager);
            klTexture* texture = first.getTexture();
            ASSERT_NE(texture, nullptr);
            ASSERT_NE(second.getTexture(), nullptr);
            EXPECT_NE(texture, second.getTexture());
            EXPECT_EQ(first.ownsTexture(), useManager == 1 ? 0 : 1);
            EXPECT_EQ(first.getTextureUnit(), 0);
            EXPECT_EQ(texture->getContext()->m_width, 256);
            EXPECT_EQ(texture->getContext()->m_pixelFormat, KL_RGBA_BYTE_PIXEL_FORMAT);
            EXPECT_EQ(first.getPixmap(), texture->getPixmap());
            EXPECT_NE(first.getPixmap(), nullptr);
            // Four bytes per pixel make 256 x 256 x 4 = 262144 bytes. The check is a lower bound
            // because the surfaces also allocate things besides these pixels.
            EXPECT_GE(trackedBytes(), before + 256 * 256 * 4);
            // The manager fills its texture black and opaque; the surface's own starts zeroed.
            const klByte* pixels = static_cast<const klByte*>(first.getPixmap());
            EXPECT_THAT(
                std::vector<klByte>(pixels, pixels + 4), ElementsAre(0, 0, 0, useManager == 1 ? 255 : 0));
            // A texture owned by the surface is still registered with the manager, since the core
            // is given only an id and the context must be found from it.
            EXPECT_EQ(textures.manager()->getTextureContext(texture->getTextureID()), texture->getContext());
            EXPECT_EQ(texture->_getReferenceCounter(), 1);

            first.render();
            second.render();
            ASSERT_EQ(core.quads.size(), 2u);
            // The texture sits in unit 0, so its id goes into word 0 of the corner; 0 in a word
            // means that the unit has no texture.
            EXPECT_THAT(core.quads[0][0].textureContext,
                ElementsAre(static_cast<std::uint32_t>(texture->getTextureID()), 0u, 0u, 0u, 0u, 0u, 0u, 0u));
            EXPECT_EQ(core.quads[1][0].textureContext[0],
                static_cast<std::uint32_t>(second.getTexture()->getTextureID()));
            // No material, shared or not, learnt of either texture.
            EXPECT_EQ(first.getShader()->getTextureIdByMaterialIndex(0, 0), -1);
            EXPECT_EQ(other.getShader()->getTextureIdByMaterialIndex(0, 0), -1);
            core.quads.clear();

            // The id is kept because the texture may no longer exist after destroy(), when the
            // pointer must not be used. The second destroy() shows that repeating it does no harm:
            // a reference dropped twice would spoil the count checked below.
            const int tid = texture->getTextureID();
            first.destroy();
            first.destroy();
            EXPECT_EQ(first.getTexture(), nullptr);
            EXPECT_EQ(first.getPixmap(), nullptr);
            // The manager keeps what it made; the surface's own texture is gone.
            EXPECT_EQ(textures.manager()->getTexture(tid) != nullptr, useManager == 1);
            // The surface's single reference has been given back, so the count falls from 1 to 0,
            // yet the texture stays until the manager is told to remove it or shuts down.
            if (useManager == 1) {
                EXPECT_EQ(textures.manager()->getTexture(tid)->_getReferenceCounter(), 0);
            }
        }
        // This holds only for the surface's own textures; those made by the manager still take up
        // memory at this point.
        if (useManager == 0) {
            EXPECT_EQ(trackedBytes(), before);
        }
    }
}

TEST_F(Surface, ASecondTextureReleasesTheFirstTheWayItWasMade)
{
    // Declared before any surface so that it is destroyed last; the manager is then shut down only
    // after the surfaces have released their textures.
    const klTwoTestTextures textures;
    for (const int useManager : {0, 1}) {
        SCOPED_TRACE(useManager);
        klSurface surface;
        surface.initialize(64, 64, 1, KL_RGB_BYTE_PIXEL_FORMAT, 1, useManager);
        const int firstId = surface.getTexture()->getTextureID();
        // Taken with one 64 x 64 texture in place. The second has the same size and format, so an
        // equal total afterwards means that the first was freed and not merely forgotten.
        const std::int32_t withOne = trackedBytes();
        surface.initialize(64, 64, 1, KL_RGB_BYTE_PIXEL_FORMAT, 2, useManager);
        ASSERT_NE(surface.getTexture(), nullptr);
        EXPECT_NE(surface.getTexture()->getTextureID(), firstId);
        // Replacing a texture removes the old one in both modes. That differs from destroy(),
        // after which a texture made by the manager can still be found.
        EXPECT_EQ(textures.manager()->getTexture(firstId), nullptr);
        EXPECT_EQ(trackedBytes(), withOne);
        EXPECT_EQ(surface.getTextureUnit(), 2);
        // Without a new texture the one it has stays.
        const klTexture* kept = surface.getTexture();
        // The third argument is 0, so no texture is made, and the unit of 5 is ignored along with
        // it: the kept texture stays in unit 2.
        surface.initialize(32, 32, 0, KL_RGB_BYTE_PIXEL_FORMAT, 5, useManager);
        EXPECT_EQ(surface.getTexture(), kept);
        EXPECT_EQ(surface.getTextureUnit(), 2);
    }
}

TEST_F(Surface, ATextureUnitOutOfRangeIsIgnored)
{
    const klTwoTestTextures textures;
    // The tested units are one below the range, the first one above it, and one large enough that
    // using it as an index would reach far outside the corner's eight words. The texture is still
    // created, but with unit -1 it is not named in any word when the surface is drawn.
    for (const int unit : {-1, 8, 1 << 30}) {
        SCOPED_TRACE(unit);
        klSurface surface;
        surface.initialize(8, 8, 1, KL_RGBA_BYTE_PIXEL_FORMAT, unit, 0);
        EXPECT_NE(surface.getTexture(), nullptr);
        EXPECT_EQ(surface.getTextureUnit(), -1);
        core.quads.clear();
        surface.render();
        ASSERT_EQ(core.quads.size(), 1u);
        EXPECT_THAT(core.quads[0][0].textureContext, ElementsAre(0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u));
    }
}

TEST_F(Surface, TheWholeDrawNamesTexturesUpToTheFirstGapAndTheSplitDrawNamesAllEight)
{
    const klTwoTestTextures textures;
    klSurface surface;
    surface.initialize(8, 8, 1, KL_RGBA_BYTE_PIXEL_FORMAT, 1, 0);
    const auto own = static_cast<std::uint32_t>(surface.getTexture()->getTextureID());
    klShader* shader = surface.getShader();
    // The material names textures in units 0, 1 and 3 and leaves 2 empty. The surface's own
    // texture is in unit 1 and takes the place of the material's there.
    shader->setTextureIdByMaterialIndex(0, textures.first->getTextureID(), 0);
    shader->setTextureIdByMaterialIndex(0, textures.second->getTextureID(), 3);
    shader->setTextureIdByMaterialIndex(0, textures.second->getTextureID(), 1);

    surface.render();
    ASSERT_EQ(core.quads.size(), 1u);
    // The whole draw stops at the empty unit 2, so the texture in unit 3 is not named. The split
    // draw below goes through all eight units and does name it.
    EXPECT_THAT(
        core.quads[0][0].textureContext, ElementsAre(textures.firstWord(), own, 0u, 0u, 0u, 0u, 0u, 0u));

    core.clearCalls();
    // The three calls belong together and in this order: the first reads the matrices and sets the
    // material, the second draws, and the third puts the matrices back. The material is set before
    // the orthographic view here, but after it in render().
    surface._preRender();
    surface._fastRender();
    surface._postRender();
    EXPECT_THAT(frameCalls(),
        ElementsAre("_getProjectionMatrix", "_getViewMatrix", "_setMaterial", "_setViewOrtho",
            "_setModelMatrix", "_renderQuad_v3", "_setProjectionMatrix", "_setViewMatrix"));
    ASSERT_EQ(core.fastQuads.size(), 1u);
    EXPECT_THAT(core.fastQuads[0][0].textureContext,
        ElementsAre(textures.firstWord(), own, 0u, textures.secondWord(), 0u, 0u, 0u, 0u));
    EXPECT_EQ(core.setProjections.back(), core.projection);
    EXPECT_EQ(core.setViews.back(), core.view);

    // With texturing off the whole draw leaves the words as they were.
    shader->setTexturingState(0);
    surface.render();
    // The value in word 3 was left by the split draw, and it shows that the words live in the
    // surface's vertices from one draw to the next.
    EXPECT_EQ(core.quads.back()[0].textureContext[3], textures.secondWord());
}

TEST(SurfaceProgram, OnlyTheWholeDrawRunsTheFirstMaterialsProgram)
{
    useTestShaderCreator();
    klRecordingCore core;
    klShaderProgramManager::getInstance()->_startup();
    // The answer is set before the program is loaded, and the load must return something other
    // than -1, or the counts below would prove nothing.
    core.setAnswer("_isHLSLSupported", 1);
    {
        klSurface surface;
        surface.initialize(8, 8, 0, 3, 0, 0);
        klShader* shader = surface.getShader();
        ASSERT_NE(shader->setGPUShaderProgramObjectFromMemory(
                      nullptr, "[Vertex_Shader]v", shader->getMaterialByIndex(0)->getMaterialId()),
            -1);
        core.clearCalls();
        surface.render();
        // The program call appears on both sides of the quad, so its effect is limited to this one
        // draw and is over before the view is put back.
        EXPECT_THAT(core.callNames({"_setViewOrtho", "_activeShaderObject", "_renderQuad", "_setViewMatrix"}),
            ElementsAre("_setViewOrtho", "_activeShaderObject", "_renderQuad", "_activeShaderObject",
                "_setViewMatrix"));

        core.clearCalls();
        surface._preRender();
        surface._fastRender();
        surface._postRender();
        EXPECT_EQ(core.countCalls("_renderQuad_v3"), 1);
        EXPECT_EQ(core.countCalls("_activeShaderObject"), 0);
    }
    // The manager is a singleton that outlives the test. The block above has already destroyed the
    // surface, so no shader still refers to the programs removed here.
    klShaderProgramManager::getInstance()->destroyAllShaderPrograms();
}

TEST_F(Surface, WithoutACoreNothingIsDrawn)
{
    klSurface surface;
    // Building the surface may have reached the core, so the record is emptied before the pointers
    // are cleared. Both pointers are put back before the check, as the fixture still has to be
    // taken down with them in place.
    core.clearCalls();
    klRenderingCore* const current = klRenderingCore::m_pInstance;
    klRenderingCore* const started = g_pRenderingCore;
    klRenderingCore::m_pInstance = nullptr;
    g_pRenderingCore = nullptr;
    surface.render();
    surface._preRender();
    surface._fastRender();
    surface._postRender();
    klRenderingCore::m_pInstance = current;
    g_pRenderingCore = started;
    EXPECT_TRUE(core.calls().empty());
}

TEST(SurfaceInfos, IsASurfaceOfASecondType)
{
    useTestShaderCreator();
    klSurfaceInfos infos;
    EXPECT_EQ(infos._getObjectType(), KL_OBJECT_SURFACE_INFOS);
    EXPECT_EQ(infos._isTypeOf(KL_OBJECT_SURFACE), 1);
    EXPECT_EQ(infos._isTypeOf("KL_OBJECT_SURFACE_INFOS"), 1);
    EXPECT_EQ(infos.getTextureUnit(), -1);

    klTestLog::startWithEveryLevel();
    // Constructing the object again registers its type a second time. The refusal is only logged;
    // the object still reports its own type afterwards.
    infos.destroyObject();
    infos.constructObject();
    EXPECT_EQ(infos._getObjectType(), KL_OBJECT_SURFACE_INFOS);
    // The second registration of its type is refused.
    EXPECT_NE(klTestLog::text().find("object type [31] already exists"), std::string::npos);
}

// The surface chunk laid out by hand: header, then the framed object chunk.
std::vector<klByte> surfaceChunk(
    const char* name, float width, float height, std::int32_t background, const klChunkManipulator& object)
{
    // The fixed part takes 220 bytes: the name fills 128 from offset 12 to 140, the four colours
    // 64 from 148 to 212, and the object's size is at 216. The vector starts zeroed, which also
    // gives the name its terminator and padding.
    std::vector<klByte> bytes(220 + object.getChunkSize());
    // Copies as many bytes as the argument's type has, so that type decides the field's width: the
    // u suffix gives four bytes and the colour array goes in whole as 64.
    auto put = [&bytes](std::size_t at, const auto& value) { std::memcpy(&bytes[at], &value, sizeof value); };
    put(0, 0xA0000130u);
    put(4, 216u);
    put(8, 1u);
    std::memcpy(&bytes[12], name, std::strlen(name));
    put(140, width);
    put(144, height);
    const float colors[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0.5f, 0.5f, 0.5f, 0.25f}};
    put(148, colors);
    put(212, background);
    put(216, object.getChunkSize());
    // With an empty object the vector ends at 220, so indexing there would already be out of
    // range.
    if (object.getChunkSize() != 0)
        std::memcpy(&bytes[220], object.getChunk(), object.getChunkSize());
    return bytes;
}

TEST_F(Surface, ItsChunkIsLaidOutAsStoredAndReadBack)
{
    klSurface source;
    source.setName("backdrop");
    source.initialize(641, 480, 0, 3, 0, 0);
    source.setVertexColor(0, 1, 0, 0, 1);
    source.setVertexColor(1, 0, 1, 0, 1);
    source.setVertexColor(2, 0, 0, 1, 1);
    source.setVertexColor(3, 0.5f, 0.5f, 0.5f, 0.25f);
    source.setBackgroundState(1);
    source.setRenderingPriorityLevel(12);
    klChunkManipulator object;
    // The qualified call exports just the klObject part, which the surface must embed unchanged.
    // It comes after the setters so that it carries the name and the priority of 12.
    source.klObject::exportChunk(&object, nullptr);
    ASSERT_GT(object.getChunkSize(), 0u);
    klChunkManipulator chunk;
    // Naming a file also writes the chunk to disk, and the second pass of the loop below reads it
    // from there.
    source.exportChunk(&chunk, "surface.chunk");
    const std::vector<klByte> expected = surfaceChunk("backdrop", 641, 480, 1, object);
    ASSERT_EQ(chunk.getChunkSize(), expected.size());
    EXPECT_EQ(std::memcmp(chunk.getChunk(), expected.data(), expected.size()), 0);

    for (const char* file : {static_cast<const char*>(nullptr), "surface.chunk"}) {
        SCOPED_TRACE(file != nullptr ? file : "memory");
        klSurface read;
        klChunkManipulator in;
        if (file == nullptr)
            in.loadFromMemory(expected.data(), static_cast<int>(expected.size()));
        read.importChunk(&in, file);
        EXPECT_STREQ(read.getName(), "backdrop");
        EXPECT_EQ(read.getWidth(), 641);
        EXPECT_EQ(read.getHeight(), 480);
        // Half of 641 is 320, so the width could not be recovered from the corners (320 x 2 =
        // 640). The 641 expected above has to come from the stored size itself.
        expectPosition(read.getVertex(3)->position, 320, 240, 0);
        EXPECT_FLOAT_EQ(read.getVertex(1)->color.g, 1);
        EXPECT_FLOAT_EQ(read.getVertex(3)->color.a, 0.25f);
        EXPECT_EQ(read.getBackgroundState(), 1);
        EXPECT_EQ(read.getRenderingPriorityLevel(), 12);
        EXPECT_EQ(read.getTexture(), nullptr);
        EXPECT_EQ(read.getShader()->getTexturingState(), 1);
    }
}

TEST_F(Surface, EveryShortenedOrOverrunChunkIsRefusedWhole)
{
    klSurface source;
    klChunkManipulator object;
    source.klObject::exportChunk(&object, nullptr);
    std::vector<klByte> bytes = surfaceChunk("short", 30, 20, 1, object);
    std::vector<std::vector<klByte>> damaged;
    // Cuts the chunk at every length from one byte to one short of the whole, so each field is
    // missing or split at some point. The empty chunk is handled separately at the end.
    for (std::size_t n = 1; n < bytes.size(); ++n)
        damaged.emplace_back(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    // A sound surface part around a damaged object chunk.
    const klTest::Bytes whole(object.getChunk(), object.getChunk() + object.getChunkSize());
    for (const auto& nested : damagedObjectChunks(whole)) {
        klChunkManipulator damagedObject;
        damagedObject.loadFromMemory(nested.bytes.data(), static_cast<int>(nested.bytes.size()));
        damaged.push_back(surfaceChunk("short", 30, 20, 1, damagedObject));
    }
    // Here the bytes are complete, but the stored object size claims one more than follows. An
    // import that believed it would read past the end of the chunk.
    const std::uint32_t overrun = object.getChunkSize() + 1;
    std::memcpy(&bytes[216], &overrun, sizeof overrun);
    damaged.push_back(bytes);
    for (const auto& chunkBytes : damaged) {
        SCOPED_TRACE(chunkBytes.size());
        klSurface surface;
        const std::string name = surface.getName();
        // The log starts afresh for each case, so the message found at the end belongs to this
        // import and not to an earlier one.
        klTestLog::startWithEveryLevel();
        klChunkManipulator in;
        in.loadFromMemory(chunkBytes.data(), static_cast<int>(chunkBytes.size()));
        surface.importChunk(&in, nullptr);
        // Several cases have a sound surface part and a damaged object, so the import has to check
        // both before it applies either. The stored values differ from a new surface's on purpose:
        // width 30, background 1, and a red corner 0 whose green is 0 instead of 1.
        EXPECT_EQ(surface.getName(), name);
        EXPECT_EQ(surface.getWidth(), 0);
        EXPECT_EQ(surface.getBackgroundState(), 0);
        EXPECT_FLOAT_EQ(surface.getVertex(0)->color.g, 1);
        EXPECT_EQ(surface.getShader()->getPolygonRenderingMode(),
            klSurface().getShader()->getPolygonRenderingMode());
        EXPECT_NE(klTestLog::text().find("damaged surface chunk"), std::string::npos);
    }

    // A missing file and an empty chunk change nothing either.
    klSurface surface;
    surface.setName("kept");
    klChunkManipulator empty;
    surface.importChunk(&empty, nullptr);
    surface.importChunk(&empty, "absent.chunk");
    EXPECT_STREQ(surface.getName(), "kept");
}

TEST_F(Surface, ANameWithoutTerminatorIsCutAndOddSizesAreHeldSafely)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Converting a float that does not fit an int is undefined in C++, so the import has to handle
    // such values itself: NaN becomes 0, huge values stop at the limits of int, and the rest lose
    // their fraction, -7.9 giving -7.
    const struct {
        float stored;
        int width;
    } cases[] = {{nan, 0}, {1e30f, std::numeric_limits<int>::max()},
        {-1e30f, std::numeric_limits<int>::min()}, {-7.9f, -7}, {7.9f, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const klChunkManipulator noObject;
        std::vector<klByte> bytes = surfaceChunk("", c.stored, 2, 0, noObject);
        // Fills all 128 bytes of the name, leaving no terminator. The import keeps 127 characters,
        // which leaves room for one.
        std::memset(&bytes[12], 'n', 128);
        klChunkManipulator in;
        in.loadFromMemory(bytes.data(), static_cast<int>(bytes.size()));
        klSurface surface;
        surface.importChunk(&in, nullptr);
        EXPECT_EQ(std::string(surface.getName()), std::string(127, 'n'));
        EXPECT_EQ(surface.getWidth(), c.width);
        EXPECT_EQ(surface.getHeight(), 2);
    }
}

TEST_F(Surface, ImportLoadsTheFirstMaterialsTexturesFromTheFileFolderOrItsDirectory)
{
    const klTwoTestTextures textures;
    klSurface source;
    klChunkManipulator chunk;
    // An existing folder only makes this return false, so a repeated run in the same place works
    // as well.
    std::filesystem::create_directory("sub");
    source.exportChunk(&chunk, "sub/surface.chunk");

    klTestLog::startWithEveryLevel();
    klSurface surface;
    klMaterial* material = surface.getShader()->getMaterialByIndex(0);
    ASSERT_NE(material, nullptr);
    // The file does not exist, so the load fails and the path in the log shows where it was looked
    // for. The import with a file name looks in that file's folder, sub/.
    material->setTextureMapFilename("absent2.tga", 2);
    klChunkManipulator in;
    surface.importChunk(&in, "sub/surface.chunk");
    EXPECT_NE(klTestLog::text().find("[sub/absent2.tga]"), std::string::npos);
    EXPECT_EQ(klTestLog::text().find("klSurface::import(): loading texture"), std::string::npos);

    surface.setTextureDirectory("textures/");
    // An import from memory has no file name to take a folder from, so the texture directory is
    // used. The log is not restarted in between, but the two paths differ, so the first message
    // cannot satisfy the second check.
    klChunkManipulator memory;
    memory.loadFromMemory(chunk.getChunk(), static_cast<int>(chunk.getChunkSize()));
    surface.importChunk(&memory, nullptr);
    EXPECT_NE(klTestLog::text().find("[textures/absent2.tga]"), std::string::npos);
}

} // namespace
