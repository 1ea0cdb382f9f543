/*
 * Tests the plane primitive in three areas: geometry, drawing and its stored chunk. Geometry and
 * drawing are read from the plane's vertices and from the lines and quads the core records. For
 * the chunk, a byte layout written by hand is compared with the export and fed to the import,
 * whole, cut short or with a damaged object part. A refused chunk must leave the plane as it was
 * when new.
 */
#include "primitive_core.h"
#include "test_textures.h"

#include <engine/scene/damaged_object_chunks.h>
#include <engine/scene/test_object.h>
#include <support/debug_log.h>

#include <kelvane/kernel/kl_chunk_manipulator.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/objects/primitives/kl_plane.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_shader.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

using testing::ElementsAre;

namespace {

// Keeps the corners of each quad drawn, so that a test can look at them after the render.
class klQuadRecordingCore : public klPrimitiveCore {
public:
    void _renderQuad(const klVertex* a, const klVertex* b, const klVertex* c, const klVertex* d) override
    {
        // The base class still gets the call, so its own handling goes on as for the other draws.
        klPrimitiveCore::_renderQuad(a, b, c, d);
        // The corners are copied by value, which keeps them readable whatever becomes of the
        // pointers after the call.
        quads.push_back({*a, *b, *c, *d});
    }
    std::vector<std::array<klVertex, 4>> quads;
};

class Plane : public testing::Test {
protected:
    // Runs before the test body, so the shader creator is in place before any plane is built.
    void SetUp() override { useTestShaderCreator(); }

    klQuadRecordingCore core;
    klPrimitiveCoreScope scope {core};
};

TEST_F(Plane, ANewPlaneIsAHundredSquareWireGridInXZ)
{
    klPlane plane;
    EXPECT_EQ(plane.getName(), "klPlane_" + std::to_string(plane.getObjectId()));
    EXPECT_EQ(plane.getOrientation(), KL_PLANE_ORIENTATION_XZ);
    EXPECT_EQ(plane.isFrustumCullingTestable(), 0);
    EXPECT_EQ(plane.getShader()->getPolygonRenderingMode(), 1);
    const float corners[4][3] = {{-50, 0, 50}, {50, 0, 50}, {-50, 0, -50}, {50, 0, -50}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        expectPosition(plane.getVertex(i)->position, corners[i][0], corners[i][1], corners[i][2]);
        // The same coordinates are expected on each texture unit, not on the first alone.
        for (const auto& coord : plane.getVertex(i)->texCoord)
            EXPECT_THAT(coord, ElementsAre(uv[i][0], uv[i][1]));
    }
    ASSERT_EQ(plane.getXLineCount(), 20);
    ASSERT_EQ(plane.getSecondAxisLineCount(), 20);
    for (int k = 0; k < 20; ++k) {
        // Twenty lines in steps of 5 run from -50 to 45; the edge at +50 gets no grid line and is
        // drawn by the outline.
        expectPosition(plane.getXLineStart(k)->position, 50, 0, -50 + 5.0f * k);
        expectPosition(plane.getSecondAxisLineStart(k)->position, -50 + 5.0f * k, 0, 50);
    }

    plane.render();
    // The three sizes come in drawing order: 1 for the grid, then 3 for the outline and 3 for the
    // axes.
    EXPECT_THAT(core.callTexts({"_disable", "_setLineSize"}),
        ElementsAre("_disable(3)", "_setLineSize(1)", "_setLineSize(3)", "_setLineSize(3)"));
    const std::vector<std::string> names
        = core.callNames({"_activeCurrentViewMatrix", "_setModelMatrix", "_disable", "_renderLine"});
    // Two matrix calls, one _disable and 46 lines make 49, so the matrices are set once for the
    // whole plane and not once per line.
    ASSERT_EQ(names.size(), 49u);
    EXPECT_THAT(std::vector<std::string>(names.begin(), names.begin() + 4),
        ElementsAre("_activeCurrentViewMatrix", "_setModelMatrix", "_disable", "_renderLine"));
    // 40 grid lines, the outline 0-1, 1-3, 3-2, 2-0, then the X and Z axes.
    ASSERT_EQ(core.lines.size(), 46u);
    const int outline[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(core.lines[40 + k].first.position, plane.getVertex(outline[k][0])->position);
        EXPECT_EQ(core.lines[40 + k].second.position, plane.getVertex(outline[k][1])->position);
    }
    expectPosition(core.lines[44].first.position, -50, 0, 0);
    expectPosition(core.lines[45].second.position, 0, 0, 50);
}

TEST_F(Plane, GridLinesRunFromTheFarHalfToTheNearOneInBothLayouts)
{
    // 100 x 60: lines parallel to X step 3 along the second axis from -30, lines parallel to
    // the second axis step 5 along X from -50; each starts at +half and ends at -half.
    for (const bool xy : {false, true}) {
        SCOPED_TRACE(xy ? "XY" : "XZ");
        klPlane plane;
        if (xy)
            plane.setXYSize(100, 60);
        else
            plane.setXZSize(100, 60);
        // Puts the second coordinate on Y for the XY layout and on Z for the XZ one, so that the
        // same numbers check both.
        const auto at = [xy](float x, float along) {
            return xy ? klVector4(x, along, 0, 1) : klVector4(x, 0, along, 1);
        };
        ASSERT_EQ(plane.getXLineCount(), 20);
        ASSERT_EQ(plane.getSecondAxisLineCount(), 20);
        // An index past the end gives null, and so does a negative one below.
        EXPECT_EQ(plane.getXLineStart(20), nullptr);
        EXPECT_EQ(plane.getSecondAxisLineEnd(-1), nullptr);
        // Without outline and axes the recorded lines are the grid alone, so index k is grid line
        // k.
        plane.setDisplayOutLinesState(0);
        plane.setDisplayAxesState(0);
        plane.render();
        ASSERT_EQ(core.lines.size(), 40u);
        for (int k = 0; k < 20; ++k) {
            // 60 / 20 gives steps of 3, so the last line, k = 19, lies at 27 and not on the edge
            // at 30.
            const float along = -30.0f + 3.0f * static_cast<float>(k);
            const float x = -50.0f + 5.0f * static_cast<float>(k);
            const klVector4 xStart = at(50, along), xEnd = at(-50, along);
            const klVector4 sStart = at(x, 30), sEnd = at(x, -30);
            expectPosition(plane.getXLineStart(k)->position, xStart.x, xStart.y, xStart.z);
            expectPosition(plane.getXLineEnd(k)->position, xEnd.x, xEnd.y, xEnd.z);
            expectPosition(plane.getSecondAxisLineStart(k)->position, sStart.x, sStart.y, sStart.z);
            expectPosition(plane.getSecondAxisLineEnd(k)->position, sEnd.x, sEnd.y, sEnd.z);
            // Drawn in that order: the lines parallel to X, then the others.
            expectPosition(core.lines[k].first.position, xStart.x, xStart.y, xStart.z);
            expectPosition(core.lines[20 + k].second.position, sEnd.x, sEnd.y, sEnd.z);
        }
        // The core gathers lines over all renders; cleared, it lets the second layout count from 0
        // again.
        core.lines.clear();
    }
}

TEST_F(Plane, DisplayStatesLeaveOutTheirLines)
{
    klPlane plane;
    plane.setDisplayGridState(0);
    plane.setDisplayAxesState(0);
    plane.render();
    // The four outline edges are what remains of the 46 lines.
    EXPECT_EQ(core.lines.size(), 4u);
}

TEST_F(Plane, WhateverItsSizesTheGridKeepsToItsLines)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Sizes that make trouble for a grid stepped in floats: 3 and 7 do not divide evenly, zero
    // gives no step and a negative size a backward one, NaN fails every ordered comparison,
    // infinity has no finite step, and 16777216 is 2^24, beyond which a float no longer holds
    // every whole number.
    const float cases[][2] = {{3, 7}, {0, 0}, {-10, -10}, {nan, 1}, {1e30f, 1e-30f}, {16777216, 1}, {inf, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c[0]) + " x " + std::to_string(c[1]));
        klPlane plane;
        plane.setXZSize(c[0], c[1]);
        EXPECT_LE(plane.getXLineCount(), klPlane::MAX_GRID_LINES);
        EXPECT_LE(plane.getSecondAxisLineCount(), klPlane::MAX_GRID_LINES);
        // The same plane is laid out again, so the second grid has to fit in the place of the
        // first.
        plane.setXYSize(c[0], c[1]);
        EXPECT_LE(plane.getXLineCount(), klPlane::MAX_GRID_LINES);
        EXPECT_LE(plane.getSecondAxisLineCount(), klPlane::MAX_GRID_LINES);
        // No drawing is checked; the render must get through whatever lines the sizes left.
        plane.render();
    }
}

TEST_F(Plane, BillboardingTurnsItIntoAnXYPlaneFacingZ)
{
    klPlane plane;
    plane.setXZSize(100, 60);
    klVector4 normal;
    plane.getPlaneNormal(&normal);
    expectPosition(normal, 0, 1, 0);

    // Switching billboarding on also changes the layout: the depth of 60 becomes the height, so
    // the corners lie at half of 100 x 60 in XY, from (-50, -30) to (50, 30).
    plane.setDoBillboardingState(1);
    EXPECT_EQ(plane.getOrientation(), KL_PLANE_ORIENTATION_XY);
    EXPECT_FLOAT_EQ(plane.getHeight(), 60);
    expectPosition(plane.getVertex(0)->position, -50, -30, 0);
    expectPosition(plane.getVertex(3)->position, 50, 30, 0);
    plane.getPlaneNormal(&normal);
    expectPosition(normal, 0, 0, 1);

    plane.render();
    // The view is set twice, once for the billboard and once to put the old one back, and the
    // usual _activeCurrentViewMatrix is not called at all.
    EXPECT_THAT(core.callNames({"_getViewMatrix", "_setViewMatrix", "_activeCurrentViewMatrix"}),
        ElementsAre("_getViewMatrix", "_setViewMatrix", "_setViewMatrix"));
    // The second axis is drawn last and now runs along Y, starting at -30.
    expectPosition(core.lines.back().first.position, 0, -30, 0);
}

TEST_F(Plane, TextureCoordinateModesAndUnitsOutOfRange)
{
    const struct {
        int mode;
        float uv[4][2];
    } cases[] = {
        {2, {{1, 7}, {0, 7}, {1, 7}, {0, 7}}},
        {3, {{7, 1}, {7, 1}, {7, 0}, {7, 0}}},
        {4, {{1, 1}, {0, 1}, {1, 0}, {0, 0}}},
        {5, {{0, 7}, {1, 7}, {0, 7}, {1, 7}}},
        {6, {{7, 0}, {7, 0}, {7, 1}, {7, 1}}},
        {9, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
    };
    // The 7s filled in first show which component a mode leaves alone. Mode 2 mirrors U, 3 mirrors
    // V and 4 mirrors both; 5 and 6 set plain U or plain V. Mode 9, which is none of these, gives
    // the plain coordinates of a new plane.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        klPlane plane;
        for (int i = 0; i < 4; ++i)
            for (int unit = 0; unit < 8; ++unit)
                plane.setVertexTextureCoord(i, 7, 7, unit);
        plane.resetAllTextureCoordinates(c.mode);
        for (int i = 0; i < 4; ++i)
            EXPECT_THAT(plane.getVertex(i)->texCoord[7], ElementsAre(c.uv[i][0], c.uv[i][1]));
    }

    klPlane plane;
    plane.setTextureUVTiling(2, 3, 1);
    plane.setTextureUVOffset(0.5f, 0.25f, 1);
    // Corner 3 starts at (1, 1) on this unit; tiling makes it (2, 3), the offset (2.5, 3.25), and
    // this move adds 1 to U, giving (3.5, 3.25).
    plane.moveTextureUCoordinate(1, 1);
    // Units below 0 or above 7 must be ignored. Unit 0, still at (1, 1) in the last check, shows
    // that none of these calls was turned into a valid unit.
    for (const int bad : {-1, 8, 1000000})
        plane.setTextureUVTiling(9, 9, bad), plane.setTextureUVOffset(9, 9, bad),
            plane.setVertexTextureCoord(0, 9, 9, bad);
    // There are four corners, so index 4 is the first one out of range.
    plane.setVertexColor(4, 0, 0, 0, 0);
    EXPECT_THAT(plane.getVertex(3)->texCoord[1], ElementsAre(3.5f, 3.25f));
    EXPECT_THAT(plane.getVertex(3)->texCoord[0], ElementsAre(1.0f, 1.0f));
}

TEST_F(Plane, SolidModeDrawsOneQuadNamingTheMaterialsTextures)
{
    const klTwoTestTextures textures;
    klPlane plane;
    klShader* shader = plane.getShader();
    shader->setPolygonRenderingMode(2);
    // Only unit 1 is given a texture, so the quad's vertices must name it in the second place and
    // hold 0 in the seven others.
    shader->setTextureIdByMaterialIndex(0, textures.second->getTextureID(), 1);
    plane.render();
    EXPECT_TRUE(core.lines.empty());
    ASSERT_EQ(core.quads.size(), 1u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(core.quads[0][i].position, plane.getVertex(i)->position);
    EXPECT_THAT(
        core.quads[0][0].textureContext, ElementsAre(0u, textures.secondWord(), 0u, 0u, 0u, 0u, 0u, 0u));
}

TEST_F(Plane, WireframeColourReachesCornersAndGrid)
{
    klPlane plane;
    plane.setWireFrameColor(0.5f, 0.25f, 0.125f, 1);
    plane.render();
    // The loop covers outline and axes as well as the grid, since the core records them all in one
    // list.
    for (const auto& line : core.lines)
        EXPECT_FLOAT_EQ(line.first.color.g, 0.25f);
}

TEST_F(Plane, TheCloneCarriesSizesAndStatesButNoTransform)
{
    klPlane plane;
    plane.getTripod()->setRelativePosition(1, 2, 3);
    plane.setXZSize(40, 20);
    plane.setDisplayGridState(0);
    plane.setWireFrameColor(0, 1, 0, 1);
    // The grid line size is not carried over: the copy is back at a new plane's 1, while sizes,
    // display state and colour follow the source.
    plane.setGridLinesSize(7);
    // Plane clones are registered with the tracker, so the copy is held by a tracked pointer.
    klTrackedPtr<klPlane> copy(static_cast<klPlane*>(plane.clone()));
    EXPECT_FLOAT_EQ(copy->getWidth(), 40);
    EXPECT_FLOAT_EQ(copy->getDepth(), 20);
    EXPECT_EQ(copy->getDisplayGridState(), 0);
    EXPECT_FLOAT_EQ(copy->getWireFrameColor().r, 0);
    EXPECT_FLOAT_EQ(copy->getGridLinesSize(), 1);
    expectPosition(*copy->getTripod()->getRelativePosition(), 0, 0, 0);
}

// The plane chunk laid out by hand: header, then the framed object chunk.
std::vector<klByte> planeChunk(const char* name, int orientation, const klChunkManipulator& object)
{
    // The fixed part is 4 + 4 + 4 bytes of header, 128 of name, 12 of sizes, 16 of colour, 20 of
    // integers, 12 of line widths and 4 for the object part's size, 204 in all; the object chunk
    // follows. The vector starts zeroed, which ends any name shorter than 128 bytes.
    std::vector<klByte> bytes(204 + object.getChunkSize());
    // Copies as many bytes as the value's type has, so the type of each literal matters: 200u and
    // 30.0f fill four bytes, and an array goes in whole.
    auto put = [&bytes](std::size_t at, const auto& value) { std::memcpy(&bytes[at], &value, sizeof value); };
    put(0, 0xA0000080u);
    put(4, 200u);
    put(8, 1u);
    std::memcpy(&bytes[12], name, std::strlen(name));
    // Width, height and depth, in that order.
    put(140, 30.0f);
    put(144, 20.0f);
    put(148, 10.0f);
    const float color[4] = {0.5f, 0.25f, 0.75f, 1.0f};
    put(152, color);
    // The third value is the grid's state, the one display state the layout test leaves on; the
    // last is the orientation, where 1 stands for XZ and 2 for XY.
    const std::int32_t ints[5] = {0, 0, 1, 0, orientation};
    put(168, ints);
    // Axes, grid and outline, matching the 4, 5 and 6 set on the source.
    const float widths[3] = {4, 5, 6};
    put(188, widths);
    put(200, object.getChunkSize());
    // With no object part the vector ends at byte 204, so there is no element there to take the
    // address of.
    if (object.getChunkSize() != 0)
        std::memcpy(&bytes[204], object.getChunk(), object.getChunkSize());
    return bytes;
}

TEST_F(Plane, ItsChunkIsLaidOutAsStoredAndReadBack)
{
    klPlane source;
    source.setName("ground");
    source.setXYSize(30, 20);
    source.setAxisLinesSize(4);
    source.setGridLinesSize(5);
    source.setOutLinesSize(6);
    source.setDisplayOutLinesState(0);
    source.setDisplayAxesState(0);
    source.setWireFrameColor(0.5f, 0.25f, 0.75f, 1.0f);
    source.setRenderingPriorityLevel(9);
    klChunkManipulator object;
    // The qualified call writes the object part alone, without the plane's own fields, which is
    // what sits nested in the plane chunk.
    source.klObject::exportChunk(&object, nullptr);
    // The exported depth is the one a new plane had; set it as laid out by hand.
    source.setXZSize(30, 10);
    // Turns the plane back to XY and sets the height, while the depth of 10 from the call before
    // is kept.
    source.setXYSize(30, 20);
    klChunkManipulator chunk;
    source.exportChunk(&chunk, "plane.chunk");
    const std::vector<klByte> expected = planeChunk("ground", 2, object);
    ASSERT_EQ(chunk.getChunkSize(), expected.size());
    EXPECT_EQ(std::memcmp(chunk.getChunk(), expected.data(), expected.size()), 0);

    // Both sources must read alike: the bytes laid out by hand, given in memory, and the file that
    // the export above wrote.
    for (const char* file : {static_cast<const char*>(nullptr), "plane.chunk"}) {
        SCOPED_TRACE(file != nullptr ? file : "memory");
        klPlane read;
        klChunkManipulator in;
        if (file == nullptr)
            in.loadFromMemory(expected.data(), static_cast<int>(expected.size()));
        read.importChunk(&in, file);
        EXPECT_EQ(std::string(read.getName()), "ground");
        EXPECT_EQ(read.getOrientation(), KL_PLANE_ORIENTATION_XY);
        // Half of 30 x 20, which shows that the corners were rebuilt from the sizes read.
        expectPosition(read.getVertex(3)->position, 15, 10, 0);
        EXPECT_FLOAT_EQ(read.getDepth(), 10);
        EXPECT_EQ(read.getDisplayOutLinesState(), 0);
        EXPECT_EQ(read.getDisplayGridState(), 1);
        EXPECT_FLOAT_EQ(read.getOutLinesSize(), 6);
        EXPECT_FLOAT_EQ(read.getWireFrameColor().b, 0.75f);
        EXPECT_EQ(read.getRenderingPriorityLevel(), 9);
    }
}

TEST_F(Plane, AnyOrientationButXZIsReadAsXY)
{
    const klChunkManipulator noObject;
    // 3 is neither of the two known orientations, and the object part is empty, so the plane's own
    // fields are all there is to read.
    const std::vector<klByte> bytes = planeChunk("odd", 3, noObject);
    klChunkManipulator in;
    in.loadFromMemory(bytes.data(), static_cast<int>(bytes.size()));
    klPlane plane;
    plane.importChunk(&in, nullptr);
    EXPECT_EQ(plane.getOrientation(), KL_PLANE_ORIENTATION_XY);
    expectPosition(plane.getVertex(0)->position, -15, -10, 0);
}

// Imports `bytes` into a new plane, which must keep its own defaults and its object part's.
void expectImportLeavesANewPlane(const std::vector<klByte>& bytes)
{
    klPlane plane;
    // A copy of the text, so the comparison still has the old name if the import changes it.
    const std::string name = plane.getName();
    klChunkManipulator in;
    in.loadFromMemory(bytes.data(), static_cast<int>(bytes.size()));
    plane.importChunk(&in, nullptr);
    EXPECT_EQ(plane.getName(), name);
    EXPECT_EQ(plane.getOrientation(), KL_PLANE_ORIENTATION_XZ);
    // The chunk carries other values for these fields: width 30, outline size 6, outline state 0
    // and blue 0.75. A field taken over before the damage is noticed would therefore show up here.
    EXPECT_FLOAT_EQ(plane.getWidth(), 100);
    EXPECT_FLOAT_EQ(plane.getOutLinesSize(), 3);
    EXPECT_EQ(plane.getDisplayOutLinesState(), 1);
    EXPECT_FLOAT_EQ(plane.getWireFrameColor().b, 1.0f);
    EXPECT_EQ(plane.getRenderingPriorityLevel(), 99999999);
}

TEST_F(Plane, EveryShortenedOrOverrunChunkIsRefusedWhole)
{
    klPlane source;
    klChunkManipulator object;
    source.klObject::exportChunk(&object, nullptr);
    std::vector<klByte> bytes = planeChunk("short", 2, object);
    std::vector<std::vector<klByte>> damaged;
    // Tries each length from one byte to one less than the whole, so the cut falls within and
    // between all fields, the object part included.
    for (std::size_t n = 1; n < bytes.size(); ++n)
        damaged.emplace_back(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    // One byte more than really follows, written over the object size at byte 200 while the chunk
    // keeps its full length.
    const std::uint32_t overrun = object.getChunkSize() + 1;
    std::memcpy(&bytes[200], &overrun, sizeof overrun);
    damaged.push_back(bytes);
    for (const auto& chunkBytes : damaged) {
        SCOPED_TRACE(chunkBytes.size());
        expectImportLeavesANewPlane(chunkBytes);
    }
}

// The plane's own frame is sound; only the object chunk inside it is cut short or overruns.
TEST_F(Plane, ADamagedObjectChunkInsideRefusesThePlaneChunkWhole)
{
    klPlane source;
    // Differs from a new plane's priority, so an object part that is half read before it is
    // refused shows in the last check of the helper.
    source.setRenderingPriorityLevel(9);
    klChunkManipulator object;
    source.klObject::exportChunk(&object, nullptr);
    const klTest::Bytes whole(object.getChunk(), object.getChunk() + object.getChunkSize());
    for (const auto& [fault, nested] : damagedObjectChunks(whole)) {
        SCOPED_TRACE(fault);
        klChunkManipulator damagedObject;
        damagedObject.loadFromMemory(nested.data(), static_cast<int>(nested.size()));
        // Restarted for each fault, so that the message looked for below belongs to this import.
        klTestLog::startWithEveryLevel();
        expectImportLeavesANewPlane(planeChunk("damaged", 2, damagedObject));
        EXPECT_THAT(klTestLog::text(), testing::HasSubstr("klPlane::importChunk(): damaged plane chunk"));
    }
}

TEST_F(Plane, ANameWithoutTerminatorIsCutAndAnEmptyObjectPartIsSkipped)
{
    const klChunkManipulator noObject;
    std::vector<klByte> bytes = planeChunk("", 1, noObject);
    // Fills all 128 bytes of the name field, leaving no zero to end it. One place is needed for
    // the terminator, so 127 characters are kept.
    std::memset(&bytes[12], 'n', 128);
    klChunkManipulator in;
    in.loadFromMemory(bytes.data(), static_cast<int>(bytes.size()));
    klPlane plane;
    plane.importChunk(&in, nullptr);
    EXPECT_EQ(std::string(plane.getName()), std::string(127, 'n'));
    EXPECT_EQ(plane.getOrientation(), KL_PLANE_ORIENTATION_XZ);
    // The plane's own fields are taken although no object part follows, unlike the refusal of a
    // chunk whose object part is damaged.
    EXPECT_FLOAT_EQ(plane.getDepth(), 10);
    EXPECT_EQ(plane.getXLineCount(), 20);
}

TEST_F(Plane, TexturesThatCannotBeMadeLeaveTheirUnitsAndTheRestAreTried)
{
    const klTwoTestTextures textures;
    klPlane source;
    klChunkManipulator chunk;
    // The chunk is put in a directory of its own so that the log shows which path the textures are
    // looked up under.
    std::filesystem::create_directory("sub");
    source.exportChunk(&chunk, "sub/plane.chunk");

    klTestLog::startWithEveryLevel();
    klPlane plane;
    klMaterial* material = plane.getShader()->getMaterialByIndex(0);
    ASSERT_NE(material, nullptr);
    material->setTextureMapFilename("absent1.tga", 1);
    material->setTextureMapFilename("absent5.tga", 5);
    // Unit 1 has a working texture before the import, which the failed load must not take away.
    material->setTextureId(textures.first->getTextureID(), 1);
    klChunkManipulator in;
    plane.importChunk(&in, "sub/plane.chunk");
    const std::string log = klTestLog::text();
    // The name in the material is looked up beside the chunk file: "absent1.tga" becomes
    // "sub/absent1.tga".
    EXPECT_NE(log.find("sub/absent1.tga"), std::string::npos);
    // Unit 5 comes after the failure at unit 1, so its name in the log proves that the import went
    // on.
    EXPECT_NE(log.find("sub/absent5.tga"), std::string::npos);
    EXPECT_EQ(log.find("klPlane::import(): loading texture"), std::string::npos);
    EXPECT_EQ(plane.getShader()->getTextureIdByMaterialIndex(0, 1), textures.first->getTextureID());
}

} // namespace
