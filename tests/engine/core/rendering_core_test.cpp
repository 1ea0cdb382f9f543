/*
 * Pins the position of the core's virtual operations, so that a reordered, added or dropped one is
 * noticed. expectedSlots() builds a table of slot groups by hand, observedSlots() expands the
 * operation list macro and asks slotOf() for each member's slot, and the first test joins the two
 * by name. Names that share a group may trade slots without failing that test; the second test
 * then fixes the slots of some overloads by signature. Both tests skip where slotOf() cannot read
 * member pointers.
 */
#include <kelvane/engine/core/kl_rendering_core.h>

#include <support/virtual_slot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using klTestSlots::slotOf;

// Slots the core's own operations fill. `run` names the operations of consecutive fixed slots;
// `set` names operations that share the given slots in an order of the core's choosing, one slot
// each (a name given twice has two overloads there).
struct klSlotGroup {
    // Kept in ascending order: the test sorts the slots it observed and compares them with this
    // list as it stands.
    std::vector<int> slots;
    // At least one name is needed, as the test labels its failures with the first.
    std::vector<std::string> names;
};

// When an entry is added or moved, a name must stay within one group: the lookup built from the
// table holds a single group per name, so a second mention elsewhere would replace the first.
std::vector<klSlotGroup> expectedSlots()
{
    std::vector<klSlotGroup> groups;
    // Makes one group per name and counts up from first: run(41, {A, B}) gives slot 41 to A and
    // slot 42 to B. Each name is therefore tied to one exact slot.
    const auto run = [&groups](int first, std::initializer_list<const char*> names) {
        for (const char* name : names)
            groups.push_back({{first++}, {name}});
    };
    // Makes a single group, so only the collection of slots is checked, not which name has which.
    // The number of names is not compared; a repeated name merely records that two overloads are
    // expected.
    const auto set = [&groups](std::vector<int> slots, std::vector<std::string> names) {
        groups.push_back({std::move(slots), std::move(names)});
    };
    run(20,
        {"_buildOpenGLExtensionsList", "_destroyOpenGLExtensionsList", "_beginFrameRendering",
            "_endFrameRendering", "_clearDepthBuffer", "_clearColorBuffer", "_clearStencilBuffer",
            "_clearDepthStencilBuffers", "_enable", "_disable", "_isEnabled"});
    set({31, 87}, {"_setDepthTestFunction", "_setStencilMask"});
    // Eight names, slots 32 to 39. The run has to stop there because slot 40 shares a set with 45.
    run(32,
        {"_setViewMatrix", "_getViewMatrix", "_getTransposeModelViewMatrix", "_activeCurrentViewMatrix",
            "_setProjectionMatrix", "_activeCurrentProjectionMatrix", "_getProjectionMatrix",
            "_setModelMatrix"});
    set({40, 45}, {"_concatWithCurrentViewMatrix", "_setTextureMatrixToIdentity"});
    run(41, {"_setModelViewMatrix", "_getModelViewMatrix"});
    set({43, 44}, {"_getTextureMatrix", "_setTextureMatrix"});
    run(46,
        {"_setViewport", "_getViewport", "_getViewportScalingMatrix", "_setOrthographicProjection",
            "_setPerspectiveProjection", "_setViewOrtho"});
    set({52, 143}, {"_setShadingMode", "_setVerticalSyncState"});
    run(53,
        {"_setGlobalAmbientLight", "_enableLight", "_disableLight", "_disableAllLights", "_updateLight",
            "_isLightAddingPossible"});
    set({59, 60}, {"_zeroLightColor", "_restoreLightColor"});
    run(61, {"_setMaterial", "_loadTexture"});
    set({63, 64, 66}, {"_loadTexture2D", "_loadCompressedTexture2D", "_loadCompressedTextureCubeMap"});
    run(65, {"_loadTextureCubeMap"});
    run(67, {"_isTextureResident", "_unloadTexture"});
    set({69, 73, 74, 75, 76, 77, 78, 79},
        {"_setTextureAddressingMode", "_setTextureCoordsGenMode", "_setTextureCubeMapAddressingMode",
            "_setTextureCubeMapFilteringMode", "_setTextureFilteringAnisotropicValue",
            "_setTextureFilteringMode", "_setTextureFunction", "_updateTexture"});
    run(70, {"_renderToTexture", "_bindAndLoadTexture", "_bindTexture"});
    // Seven names, slots 80 to 86. Slot 87 was already given out, together with 31.
    run(80,
        {"_initMultiTexturing", "_isMultitexturingSupportEnabled", "_resetTexturingUnits",
            "_setAlphaTestFunction", "_setBlendingFactors", "_setFaceCullingMode", "_setDepthRange"});
    // The longest run: 43 names, slots 88 to 130. A name inserted or removed here shifts the
    // expected slot of those after it in the run.
    run(88,
        {"_setStencilTestFunction", "_setStencilTestOperation", "_setStencilTestTwoSidesOperation",
            "_renderVertex", "_renderVerticesList", "_setPointSize", "_renderPoint", "_initPointSprite",
            "_deinitPointSprite", "_renderLine", "_renderVectorField", "_setLineSize", "_renderTriangle",
            "_renderTriangleFast", "_renderQuad", "_renderQuad_v0", "_renderQuad_v1", "_renderQuad_v2",
            "_renderQuad_v3", "_renderCurve", "_createVertexBuffer", "_destroyVertexBuffer",
            "_createIndexBuffer", "_destroyIndexBuffer", "_updateVertexBuffer", "_updateIndexBuffer",
            "_meshPreprocessing", "_renderPointMesh", "_renderWireframeMesh", "_renderMesh",
            "_renderIndexedTriangles", "_renderIndexedQuads", "_renderNonTexturedMesh",
            "_renderMultitexturedMesh_v1", "_renderMultitexturedMesh_v2", "_renderMultitexturedMesh_v3",
            "_renderMultitexturedMesh_v4", "_renderMultitexturedMesh", "_setPolygonRenderingMode",
            "_renderBoundingBox", "_renderDisc", "_renderSphere", "_setFogParameters"});
    set({131, 133, 135, 136, 137, 138, 157, 162, 163, 164, 165, 166, 167, 168, 177, 178, 180, 181, 182, 184,
            185, 203, 227},
        {"_getHardwareCaps", "_get_FSAA_SamplesList", "_getFragmentProgramVersion",
            "_getVertexProgramVersion", "_getLatestPixelShaderCompilationOutput",
            "_getLatestVertexShaderCompilationOutput", "_getCombinedShaderMaxTextureUnits",
            "_getMaxNumberOfLights", "_getMaxPixelShaderInstructions", "_getMaxTextureSize",
            "_getMaxVertexShaderInstructions", "_getNumberOfVBO", "_getPixelShaderMaxTextureUnits",
            "_getVBOSize", "_getVertexShaderMaxTextureUnits", "_isFrameBufferObjectSupported",
            "_isHardwareBumpMappingSupported", "_isHardwareVertexBufferSupported",
            "_isPixelBufferObjectSupported", "_isPixelShaderSupported", "_isTextureCombinersSupported",
            "_isTextureCubeMappingSupported", "_isVertexShaderSupported"});
    // Slots 132 and 134 are fixed on their own, as the set above skips them.
    run(132, {"_getMaxNumberOfTexturingUnits"});
    run(134, {"_getAnisotropicTextureFilteringMaxValue"});
    run(139, {"_getVendorString"});
    set({140, 141}, {"_getAPIVersionString", "_getRendererString"});
    run(142, {"_getDriverString"});
    run(144,
        {"_createFont", "_destroyFont", "_renderFont", "_renderFontAbsoluteCoordinates",
            "_getColorBufferSize", "_getColorBuffer"});
    set({150, 151}, {"_pushRenderStates", "_popRenderStates"});
    run(152,
        {"_generateNormalisationCubeMap", "_initTextureNormalisationCubeMap",
            "_renderMeshDOT3BumpMapDiffuse_v0", "_renderMeshDOT3BumpMapDiffuse_v1",
            "_renderMeshDOT3BumpMapDiffuse_v2"});
    run(158,
        {"_isDepthClampSupported", "_isStencilTwoSideSupported", "_isPointSpriteSupported",
            "_getPointSpriteMaxSize"});
    run(169, {"_isS3TCSupported", "WRC_create", "WRC_destroy", "WRC_setCurrent", "WRC_getCurrent"});
    set({174, 175}, {"WRC_copy", "WRC_share"});
    run(176, {"WRC_displayFrameBuffer"});
    run(179, {"_isHLSLSupported"});
    run(183, {"_createShaderObject"});
    run(186,
        {"_destroyShaderObject", "_activeShaderObject", "_setShaderConstant1f", "_setShaderConstant2f",
            "_setShaderConstant3f", "_setShaderConstant4f", "_setShaderConstant1i",
            "_setShaderConstant3x3f"});
    set({194, 195}, {"_setShaderConstant4x4f", "_setShaderConstant4x4f"});
    run(196, {"_bindVertexAttrib", "_setDepthBias"});
    set({198, 199, 200, 201},
        {"_project2DViewportPositionIn3DWorldSpace", "_project2DViewportPositionIn3DWorldSpace",
            "_project3DPositionIn2DViewport", "_project3DPositionIn2DViewport"});
    run(202, {"_setUserClipPlane"});
    run(204, {"_applyRenderingStates"});
    set({205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221},
        {"_activeTextureUnit", "_enableTex2D", "_disableTex2D", "_enableTexCubeMap", "_disableTexCubeMap",
            "_tex2DBind", "_tex2DUpdate", "_tex2DAddressingMode", "_tex2DFilteringMode", "_texCubeMapBind",
            "_texCubeMapUpdate", "_texCubeMapAddressingMode", "_texCubeMapFilteringMode",
            "_texFilteringAnisotropicValue", "_texFunction", "_texGenMode", "_texMatrix"});
    // Three names, slots 222 to 224. The last slot, 227, is in the large set of queries, so the
    // table does not end with its highest number.
    run(222, {"_getTextureMemoryOccupation", "_getTextureMemorySize", "_getCompressedTextureRawData"});
    set({225, 226}, {"_getRenderingCoreContext", "_setRenderingCoreContext"});
    return groups;
}

// Every operation of the interface with the slot it sits in, found through its signature.
std::vector<std::pair<std::string, int>> observedSlots()
{
    // Holds pairs instead of a map, as overloads share a name and each needs its own entry.
    std::vector<std::pair<std::string, int>> slots;
// The address of an overloaded member is ambiguous until the cast names its result and parameter
// types; the arguments and nullAnswer columns of the list are not used here.
#define KL_SLOT_OF_OPERATION(result, name, parameters, arguments, nullAnswer)                                \
    slots.emplace_back(                                                                                      \
        #name, slotOf(static_cast<result(klRenderingCore::*) parameters>(&klRenderingCore::name)));
    KL_RENDERING_CORE_OPERATIONS(KL_SLOT_OF_OPERATION)
#undef KL_SLOT_OF_OPERATION
    return slots;
}

TEST(RenderingCore, EveryOperationSitsInItsSlot)
{
    if (!klTestSlots::READABLE)
        GTEST_SKIP() << "member pointers are read as the x86-64 C++ ABI lays them out";
    const std::vector<klSlotGroup> groups = expectedSlots();
    // Maps an operation name to the index of its group; overloads in one set map to the same
    // index.
    std::map<std::string, std::size_t> groupOf;
    std::vector<int> everySlot;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (const std::string& name : groups[g].names)
            groupOf[name] = g;
        everySlot.insert(everySlot.end(), groups[g].slots.begin(), groups[g].slots.end());
    }
    // The table itself covers slots 20 to 227 once each.
    std::sort(everySlot.begin(), everySlot.end());
    // With the size and every value checked after sorting, neither a gap nor a duplicate can hide:
    // 45 written twice in place of 46 would give 45 at index 26, where 46 is expected.
    ASSERT_EQ(everySlot.size(), 208u);
    for (std::size_t i = 0; i < everySlot.size(); ++i)
        ASSERT_EQ(everySlot[i], 20 + static_cast<int>(i));

    // Same indices as groups, so seen[g] collects the slots found for groups[g].
    std::vector<std::vector<int>> seen(groups.size());
    for (const auto& [name, slot] : observedSlots()) {
        const auto found = groupOf.find(name);
        if (found == groupOf.end())
            ADD_FAILURE() << "an operation the core does not have: " << name;
        else
            seen[found->second].push_back(slot);
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
        SCOPED_TRACE(groups[g].names.front());
        // The list may visit the names of a set in another order than their slots, for example 87
        // before 31. A missing operation leaves seen[g] shorter than the group, an extra overload
        // makes it longer, and both fail the comparison.
        std::sort(seen[g].begin(), seen[g].end());
        EXPECT_EQ(seen[g], groups[g].slots);
    }
}

// Inside their sets, overloads of one name keep a fixed form per slot.
TEST(RenderingCore, OverloadsSitInTheSlotsOfTheirForm)
{
    if (!klTestSlots::READABLE)
        GTEST_SKIP() << "member pointers are read as the x86-64 C++ ABI lays them out";
    using Matrix4x4 = void (klRenderingCore::*)(const char*, const klMatrix4*);
    using Floats4x4 = void (klRenderingCore::*)(const char*, const float*);
    // These two share one set in the table, where a swap would go unnoticed, so each form is tied
    // to its slot here.
    EXPECT_EQ(slotOf(static_cast<Floats4x4>(&klRenderingCore::_setShaderConstant4x4f)), 194);
    EXPECT_EQ(slotOf(static_cast<Matrix4x4>(&klRenderingCore::_setShaderConstant4x4f)), 195);

    using TwoPointers = void (klRenderingCore::*)(const klVector4*, klVector4*);
    using FiveArguments = void (klRenderingCore::*)(float, float, float*, float*, float*);
    const struct {
        const char* name;
        int twoPointers;
        int fiveArguments;
    } projections[] = {
        {"2D to 3D",
            slotOf(static_cast<TwoPointers>(&klRenderingCore::_project2DViewportPositionIn3DWorldSpace)),
            slotOf(static_cast<FiveArguments>(&klRenderingCore::_project2DViewportPositionIn3DWorldSpace))},
        {"3D to 2D", slotOf(static_cast<TwoPointers>(&klRenderingCore::_project3DPositionIn2DViewport)),
            slotOf(static_cast<FiveArguments>(&klRenderingCore::_project3DPositionIn2DViewport))},
    };
    for (const auto& [name, twoPointers, fiveArguments] : projections) {
        SCOPED_TRACE(name);
        // The two projections take the pairs 198, 199 and 200, 201 in either order, with the
        // five-argument form second. If both claimed 198, this loop would pass, but the slot table
        // test would find 198 twice and fail.
        EXPECT_TRUE(twoPointers == 198 || twoPointers == 200) << twoPointers;
        EXPECT_EQ(fiveArguments, twoPointers + 1);
    }
}

} // namespace
