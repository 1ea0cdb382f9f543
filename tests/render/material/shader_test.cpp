/*
 * Exercises klShader, which holds material ids in a hundred slots and a render state of its own.
 * An id is looked up in the shared material manager when the material is needed, so slots,
 * reference counts and the manager's contents can each change without the others, and the tests
 * check them separately. Drawing picks a material, adapts the render state to it and sends both to
 * the core between _preRendering and _postRendering. GPU programs are reached through the
 * material, which stores the id of a program kept by the program manager.
 */
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/material/kl_shader_program_manager.h>

#include <support/file_bytes.h>
#include <support/kernel_creators.h>
#include <support/recording_core.h>
#include <support/trace_lines.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using testing::ElementsAre;

namespace {

// One instance serves the whole process, so whatever a test leaves in it would be met by the next
// one. The fixture empties it for that reason.
klMaterialManager& materials()
{
    return *klMaterialManager::getInstance();
}

klShaderProgramManager& programs()
{
    return *klShaderProgramManager::getInstance();
}

// The ids of the first `count` slots.
std::vector<int> slots(const klShader& shader, int count)
{
    // An empty slot reads as -1. Asking for one slot more than is held therefore also shows where
    // the packed part ends.
    std::vector<int> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(shader.convertMaterialIndexToMaterialId(i));
    return ids;
}

// The material exists in the manager alone and has a reference count of 0 until a shader adds it.
// An opacity below 1.0 makes it count as transparent.
int makeMaterial(const char* name, float opacity = 1.0f)
{
    const int id = materials().createMaterial(name);
    materials().getMaterial(id)->setOpacity(opacity);
    return id;
}

// Each test meets empty managers.
class Shader : public testing::Test {
protected:
    void SetUp() override
    {
        materials()._startup();
        materials()._shutdown();
        programs()._startup();
        programs()._shutdown();
    }
    // Runs before the fixture's members are destroyed, so in the derived fixtures the core still
    // receives the release of the programs.
    void TearDown() override
    {
        programs().destroyAllShaderPrograms();
        materials().destroyAllMaterials();
    }

    klKernelCreators creators;
};

TEST_F(Shader, ANewShaderHoldsTheSharedDefaultMaterial)
{
    // Held by pointer so that it can be built inside the trace capture and destroyed in the middle
    // of the test.
    std::unique_ptr<klShader> first;
    const klTraceLines lines = klTraceLinesOf([&] { first = std::make_unique<klShader>(); });
    const klMaterial* standard = materials().getMaterial(KL_DEFAULT_MATERIAL_NAME);
    ASSERT_NE(standard, nullptr);
    const int id = standard->getMaterialId();
    EXPECT_THAT(slots(*first, 2), ElementsAre(id, -1));
    EXPECT_EQ(first->getNumberOfMaterials(), 1);
    EXPECT_EQ(first->_getLastMaterialAddedID(), id);
    EXPECT_EQ(first->getCurrentMaterialIndex(), 0);
    // The constructor takes a reference for the default material, as an explicit add does.
    EXPECT_EQ(standard->getRefCounter(), 1);
    EXPECT_THAT(lines.debugger,
        testing::Contains(klTraceLine(KL_TRACE_DETAILED_DEBUG,
            "klShader::addMaterial(): add material [Kelvane_Default_Material_0 - " + std::to_string(id)
                + "] ok.")));
    EXPECT_EQ(lines.file, lines.debugger);

    // The default material is found by its name and shared: same id, second reference, still one
    // material in the manager.
    klShader second;
    EXPECT_EQ(second.convertMaterialIndexToMaterialId(0), id);
    EXPECT_EQ(standard->getRefCounter(), 2);
    EXPECT_EQ(materials().getNumMaterials(), 1);

    // Each shader gives its reference back; the last one takes the material with it.
    first.reset();
    // The pointer may still be read here because the second shader holds a reference. After the
    // next call the material is gone, so the check goes by id.
    EXPECT_EQ(standard->getRefCounter(), 1);
    second.clearMaterialsList();
    EXPECT_EQ(materials().getMaterial(id), nullptr);
    EXPECT_EQ(second.getNumberOfMaterials(), 0);
}

TEST_F(Shader, AHundredSlotsHoldEachMaterialOnce)
{
    klShader shader;
    std::vector<int> ids;
    // Slot 0 already holds the default material, so counting from 1 adds 99 and fills the hundred.
    for (int i = 1; i < KL_SHADER_MATERIAL_SLOTS; ++i) {
        std::string name = "m";
        name += std::to_string(i);
        ids.push_back(makeMaterial(name.c_str()));
        ASSERT_EQ(shader.addMaterial(ids.back()), 1);
    }
    EXPECT_EQ(shader.getNumberOfMaterials(), 100);
    EXPECT_EQ(shader._getLastMaterialAddedID(), ids.back());

    // No slot is free. The add must fail before it counts a reference, or the material would keep
    // one that no shader gives back.
    const int extra = makeMaterial("extra");
    EXPECT_EQ(shader.addMaterial(extra), 0);
    EXPECT_EQ(shader.getMaterial(extra), nullptr);
    EXPECT_EQ(materials().getMaterial(extra)->getRefCounter(), 0);

    // A held material is not added twice, nor counted twice.
    EXPECT_EQ(shader.addMaterial(ids[0]), 1);
    EXPECT_EQ(shader.addMaterial("m1"), 1);
    EXPECT_EQ(materials().getMaterial(ids[0])->getRefCounter(), 1);
    EXPECT_EQ(shader.getNumberOfMaterials(), 100);
}

// The far slots are kept apart from the first few: every operation must treat them alike.
TEST_F(Shader, FarSlotsAreWrittenPackedCopiedAndReleasedLikeTheFirst)
{
    klShader shader;
    const int standard = shader.convertMaterialIndexToMaterialId(0);
    const int a = makeMaterial("a");
    // Leaves slots 1 to 49 empty. The number of materials counts filled slots, so it is 2 and not
    // 51.
    EXPECT_EQ(shader.replaceMaterialByIndex(50, a), 1);
    EXPECT_EQ(shader.convertMaterialIndexToMaterialId(50), a);
    EXPECT_EQ(shader.convertMaterialIdToMaterialIndex(a), 50);
    EXPECT_EQ(shader.getNumberOfMaterials(), 2);
    shader._defragMaterialIDArray();
    // Packing moves the id from slot 50 to slot 1, behind the default material, and empties the
    // old slot.
    EXPECT_THAT(slots(shader, 3), ElementsAre(standard, a, -1));
    EXPECT_EQ(shader.convertMaterialIndexToMaterialId(50), -1);

    // Ten materials reach past the first slots; copying a one-material shader over them takes
    // their slots without releasing them, and clearing releases every held one.
    klShader many;
    std::vector<int> ids;
    for (int i = 0; i < 9; ++i) {
        ids.push_back(makeMaterial(("far" + std::to_string(i)).c_str()));
        ASSERT_EQ(many.addMaterial(ids.back()), 1);
    }
    // Nine additions after the default material in slot 0 put the last one at index 9.
    EXPECT_EQ(many.convertMaterialIdToMaterialIndex(ids.back()), 9);
    klShader copied;
    // Copying takes a reference for each id it copies, so the last material now has one from each
    // of the two shaders.
    copied.copy(&many, KL_SHADER_COPY_MATERIALS);
    EXPECT_EQ(copied.getNumberOfMaterials(), 10);
    EXPECT_EQ(materials().getMaterial(ids.back())->getRefCounter(), 2);
    klShader plain;
    // The source holds the default material alone, so the other nine ids lose their slots here.
    // Their counts stay at 2 because overwriting gives nothing back.
    copied.copy(&plain, KL_SHADER_COPY_MATERIALS);
    EXPECT_EQ(copied.getNumberOfMaterials(), 1);
    EXPECT_EQ(copied.convertMaterialIdToMaterialIndex(ids.back()), -1);
    EXPECT_EQ(materials().getMaterial(ids.back())->getRefCounter(), 2);
    many.clearMaterialsList();
    EXPECT_EQ(many.getNumberOfMaterials(), 0);
    // Clearing gave back the references of one shader. The 1 that remains on each id is the one
    // taken by the earlier copy.
    for (const int id : ids)
        EXPECT_EQ(materials().getMaterial(id)->getRefCounter(), 1) << id;
}

TEST_F(Shader, SlotsAreNamedByIndexZeroToNinetyNineOnly)
{
    klShader shader;
    const int a = makeMaterial("a");
    shader.addMaterial(a);
    // Index 99 is the last slot, 100 the first value outside, and 1 << 30 shows that a huge index
    // is refused as well. Slot 2 and index 100 both answer -1, though one is empty and the other
    // does not exist.
    const struct {
        int index;
        int id;
        bool material;
    } cases[] = {{0, shader.convertMaterialIndexToMaterialId(0), true}, {1, a, true}, {2, -1, false},
        {99, -1, false}, {100, -1, false}, {-1, -1, false}, {1 << 30, -1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(shader.convertMaterialIndexToMaterialId(c.index), c.id);
        EXPECT_EQ(shader.getMaterialByIndex(c.index) != nullptr, c.material);
        EXPECT_EQ(shader.getGPUShaderProgramObjectByMaterialIndex(c.index), nullptr);
    }
    EXPECT_EQ(shader.convertMaterialIdToMaterialIndex(a), 1);
    // Empty slots read as -1, yet a search for -1 must not return the first empty one, which would
    // be index 2 here.
    EXPECT_EQ(shader.convertMaterialIdToMaterialIndex(-1), -1);
    EXPECT_EQ(shader.convertMaterialIdToMaterialIndex(a + 1000), -1);

    // Setters outside the slots change nothing.
    shader.setCurrentMaterialIndex(100);
    shader.setCurrentMaterialIndex(-1);
    EXPECT_EQ(shader.getCurrentMaterialIndex(), 0);
    // A set index is checked against the slot range. 100 and -1 were ignored above, and 1 is
    // taken.
    shader.setCurrentMaterialIndex(1);
    EXPECT_EQ(shader.getCurrentMaterialIndex(), 1);
    EXPECT_EQ(shader.replaceMaterialByIndex(100, a), 0);
    EXPECT_EQ(shader.replaceMaterialByIndex(-1, a), 0);
    // Reports failure and removes nothing, as the count of 2 below confirms.
    EXPECT_EQ(shader.delMaterialByIndex(100), 0);
    EXPECT_EQ(shader.getNumberOfMaterials(), 2);
}

TEST_F(Shader, APastTheEndCurrentIndexDrawsNothing)
{
    klRecordingCore core;
    klShader shader;
    // Stepping is not held to the slot range as setting is: a hundred steps from 0 end at 100, one
    // past the last slot.
    for (int i = 0; i < KL_SHADER_MATERIAL_SLOTS; ++i)
        shader.incCurrentMaterialIndex();
    EXPECT_EQ(shader.getCurrentMaterialIndex(), 100);
    core.clearCalls();
    // Two null arguments mean the shader's own current material and its own render state. Index
    // 100 has no material, so the core must not be called at all.
    shader._preRendering(nullptr, nullptr);
    EXPECT_TRUE(core.calls().empty());

    // Returning to a valid index is enough to draw again; stepping past the end left nothing
    // behind.
    shader.setCurrentMaterialIndex(0);
    shader._preRendering(nullptr, nullptr);
    EXPECT_EQ(core.lastMaterial(), shader.getMaterialByIndex(0));
}

TEST_F(Shader, DeletingAMaterialPacksTheSlotsAndReleasesIt)
{
    klShader shader;
    // Frees slot 0, so that a, b and c take slots 0, 1 and 2.
    shader.delKLDefaultMaterial();
    const int a = makeMaterial("a");
    const int b = makeMaterial("b");
    const int c = makeMaterial("c");
    for (const int id : {a, b, c})
        shader.addMaterial(id);
    // Gives b a second reference, which decides below whether a deletion destroys the material or
    // merely releases it.
    klShader other;
    other.addMaterial(b);

    // Index 1 is b. The slot is closed by moving c down, and b drops from 2 references to 1.
    const klTraceLines lines = klTraceLinesOf([&] { EXPECT_EQ(shader.delMaterialByIndex(1), 1); });
    EXPECT_THAT(slots(shader, 4), ElementsAre(a, c, -1, -1));
    // Still held by the other shader: kept, with one reference fewer.
    ASSERT_NE(materials().getMaterial(b), nullptr);
    EXPECT_EQ(materials().getMaterial(b)->getRefCounter(), 1);
    EXPECT_THAT(lines.file,
        ElementsAre(klTraceLine(KL_TRACE_DETAILED_DEBUG,
            "klShader::delMaterial(): del material [b - " + std::to_string(b) + "] ok.")));
    EXPECT_EQ(lines.debugger, lines.file);

    // The last holder takes it away.
    EXPECT_EQ(shader.delMaterial("a"), 1);
    EXPECT_EQ(materials().getMaterial(a), nullptr);
    EXPECT_THAT(slots(shader, 2), ElementsAre(c, -1));

    // What the shader does not hold is left alone, references included.
    EXPECT_EQ(shader.delMaterial(b), 0);
    EXPECT_EQ(shader.delMaterial(-1), 0);
    EXPECT_EQ(shader.delMaterial(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(materials().getMaterial(b)->getRefCounter(), 1);

    // An id the manager no longer knows only loses its slot.
    shader.replaceMaterialByIndex(1, 123456);
    EXPECT_EQ(shader.delMaterialByIndex(1), 0);
    EXPECT_EQ(shader.delMaterial(123456), 1);
    EXPECT_THAT(slots(shader, 2), ElementsAre(c, -1));
}

TEST_F(Shader, ReplacingChangesSlotsButNoReferences)
{
    klShader shader;
    const int standard = shader.convertMaterialIndexToMaterialId(0);
    const int a = makeMaterial("a");
    // Finds the slot holding the old id and overwrites it. The counts stay as they were: 0 for the
    // new material and 1 for the default, although their places have changed.
    EXPECT_EQ(shader.replaceMaterial(standard, a), 1);
    EXPECT_THAT(slots(shader, 1), ElementsAre(a));
    EXPECT_EQ(materials().getMaterial(a)->getRefCounter(), 0);
    EXPECT_EQ(materials().getMaterial(standard)->getRefCounter(), 1);
    // The default material is no longer in a slot, so there is nothing to replace the second time.
    EXPECT_EQ(shader.replaceMaterial(standard, a), 0);

    EXPECT_EQ(shader.replaceMaterial("a", KL_DEFAULT_MATERIAL_NAME), 1);
    EXPECT_THAT(slots(shader, 1), ElementsAre(standard));
    // Both conditions fail here: "a" has just left its slot and "missing" names no material. The
    // slot must stay as it is.
    EXPECT_EQ(shader.replaceMaterial("a", "missing"), 0);
    EXPECT_EQ(shader.replaceMaterial(static_cast<const char*>(nullptr), "a"), 0);
    EXPECT_THAT(slots(shader, 1), ElementsAre(standard));
}

TEST_F(Shader, MaterialsAreMadeFoundAndAddedByName)
{
    klShader shader;
    // Makes the material in the manager, puts it in a slot and counts the reference in one step.
    // The same name given again returns the same id and uses no further slot.
    const int made = shader.createNewMaterial("stone");
    ASSERT_NE(made, -1);
    EXPECT_EQ(shader.getMaterial("stone")->getMaterialId(), made);
    EXPECT_EQ(shader.getMaterial(made)->getRefCounter(), 1);
    EXPECT_EQ(shader.createNewMaterial("stone"), made);
    EXPECT_EQ(shader.getNumberOfMaterials(), 2);

    // Known to the manager but not held, so the shader's own lookup must not find it until it is
    // added.
    makeMaterial("loose");
    EXPECT_EQ(shader.getMaterial("loose"), nullptr);
    EXPECT_EQ(shader.addMaterial("loose"), 1);
    EXPECT_NE(shader.getMaterial("loose"), nullptr);
    EXPECT_EQ(shader.addMaterial("nowhere"), 0);
    EXPECT_EQ(shader.addMaterial(987654), 0);
    // The default material, "stone" and "loose"; the two failed additions took no slot.
    EXPECT_EQ(shader.getNumberOfMaterials(), 3);
}

TEST_F(Shader, SortingPutsOneGroupFirstWithOneOrMoreCountedOpaque)
{
    klShader shader;
    shader.delKLDefaultMaterial();
    // The border between the groups is 1.0: 0.99 still counts as transparent, while 1.0 and 1.5
    // count as opaque.
    const int t1 = makeMaterial("t1", 0.5f);
    const int o1 = makeMaterial("o1", 1.0f);
    const int t2 = makeMaterial("t2", 0.99f);
    const int o2 = makeMaterial("o2", 1.5f);
    for (const int id : {t1, o1, t2, o2})
        shader.addMaterial(id);

    // Each group keeps its previous order, so t1 o1 t2 o2 becomes o1 o2 t1 t2. The two indices
    // give the slot where each group starts: 0 for opaque and 2 for transparent.
    shader._sortMaterialsList(KL_SORT_OPAQUE_FIRST);
    EXPECT_THAT(slots(shader, 5), ElementsAre(o1, o2, t1, t2, -1));
    EXPECT_EQ(shader._getOpaqueMaterialsIndex(), 0);
    EXPECT_EQ(shader._getTransparentMaterialsIndex(), 2);

    shader._sortMaterialsList(KL_SORT_TRANSPARENT_FIRST);
    EXPECT_THAT(slots(shader, 5), ElementsAre(t1, t2, o1, o2, -1));
    EXPECT_EQ(shader._getTransparentMaterialsIndex(), 0);
    EXPECT_EQ(shader._getOpaqueMaterialsIndex(), 2);

    // Neither of the two known orders, so the list stays as the last sort left it.
    shader._sortMaterialsList(3);
    EXPECT_THAT(slots(shader, 4), ElementsAre(t1, t2, o1, o2));

    // A gap left by a direct slot write is closed, and no id is held twice.
    shader.replaceMaterialByIndex(1, -1);
    shader._sortMaterialsList(KL_SORT_OPAQUE_FIRST);
    EXPECT_THAT(slots(shader, 4), ElementsAre(o1, o2, t1, -1));
}

TEST_F(Shader, OpacityOperationsTouchAllOrOnlyTheTransparentMaterials)
{
    klShader shader;
    shader.delKLDefaultMaterial();
    const int opaque = makeMaterial("opaque");
    const int glass = makeMaterial("glass", 0.25f);
    shader.addMaterial(opaque);
    shader.addMaterial(glass);
    klMaterial& o = *materials().getMaterial(opaque);
    klMaterial& g = *materials().getMaterial(glass);

    // The present opacity decides which materials are touched: 1.0 is skipped and 0.25 becomes
    // 0.5. The unknown mode 5 below touches neither.
    shader.setMaterialsOpacity(0.5f, KL_OPACITY_TRANSPARENT_MATERIALS);
    EXPECT_EQ(o.getOpacity(), 1.0f);
    EXPECT_EQ(g.getOpacity(), 0.5f);
    shader.setMaterialsOpacity(0.75f, 5);
    EXPECT_EQ(o.getOpacity(), 1.0f);
    EXPECT_EQ(g.getOpacity(), 0.5f);

    // Each material keeps its saved value itself, so the two can return to different opacities,
    // 1.0 and 0.5, after both were set to 0.1.
    shader.saveMaterialsCurrentOpacityValue(KL_OPACITY_ALL_MATERIALS);
    shader.setMaterialsOpacity(0.1f, KL_OPACITY_ALL_MATERIALS);
    EXPECT_EQ(o.getOpacity(), 0.1f);
    EXPECT_EQ(g.getOpacity(), 0.1f);
    shader.restoreMaterialsOldOpacityValue(KL_OPACITY_ALL_MATERIALS);
    EXPECT_EQ(o.getOpacity(), 1.0f);
    EXPECT_EQ(g.getOpacity(), 0.5f);

    // Mode 2 restores only where the saved opacity is below 1.0.
    shader.setMaterialsOpacity(0.2f, KL_OPACITY_ALL_MATERIALS);
    // Saved values that disagree with the present 0.2 on purpose. Were the present opacity the
    // test, both would be restored; by the saved one, 1.0 is skipped and 0.6 is taken.
    o._setOldOpacity(1.0f);
    g._setOldOpacity(0.6f);
    shader.restoreMaterialsOldOpacityValue(KL_OPACITY_TRANSPARENT_MATERIALS);
    EXPECT_EQ(o.getOpacity(), 0.2f);
    EXPECT_EQ(g.getOpacity(), 0.6f);

    // The opacity was left at 0.2 above, which would make this material transparent and let the
    // depth mode reach it.
    o.setOpacity(1.0f);
    shader.setDepthBufferModeForTransparentMaterials(1);
    EXPECT_EQ(o.getDepthBufferReadWriteMode(), 0);
    EXPECT_EQ(g.getDepthBufferReadWriteMode(), 1);
}

TEST_F(Shader, BumpMappingAndUnitZeroTexturesAreFoundAmongTheMaterials)
{
    klShader shader;
    EXPECT_EQ(shader.isThereBumpMapping(), 0);
    EXPECT_EQ(shader.hasAtLeastOneTexture(), 0);
    const int bumped = makeMaterial("bumped");
    shader.addMaterial(bumped);
    materials().getMaterial(bumped)->setBumpMappingState(1);
    // The second argument is the texture unit. A texture in unit 1 does not count for
    // hasAtLeastOneTexture; the same texture in unit 0 does.
    materials().getMaterial(bumped)->setTextureId(42, 1);
    EXPECT_EQ(shader.isThereBumpMapping(), 1);
    EXPECT_EQ(shader.hasAtLeastOneTexture(), 0);
    materials().getMaterial(bumped)->setTextureId(42, 0);
    EXPECT_EQ(shader.hasAtLeastOneTexture(), 1);
}

TEST_F(Shader, SettersFillTheRenderStateAndGettersReadItBack)
{
    klShader shader;
    // Refers to the shader's own state, so what a setter writes is visible here at once. Each
    // switch is read twice, through the getter and directly.
    const klRenderState& rs = *shader.getRenderState();
    using Setter = std::function<void(int)>;
    using Getter = std::function<int()>;
    // Each row ties a setter and a getter to the switch they must share. A setter wired to the
    // wrong switch would fail the direct read even if its getter had the same mix-up.
    const struct {
        const char* name;
        Setter set;
        Getter get;
        KL_RENDER_STATE state;
    } switches[] = {
        {"lighting", [&](int v) { shader.setLightingState(v); }, [&] { return shader.getLightingState(); },
            KL_RENDER_STATE_LIGHTING},
        {"half vector", [&](int v) { shader.setSpecularHalfVectorCalculusState(v); },
            [&] { return shader.getSpecularHalfVectorCalculusState(); },
            KL_RENDER_STATE_SPECULAR_HALF_VECTOR},
        {"two sides", [&](int v) { shader.setTwoSideLightingState(v); },
            [&] { return shader.getTwoSideLightingState(); }, KL_RENDER_STATE_TWO_SIDED_LIGHTING},
        {"normalize", [&](int v) { shader.setNormalizeState(v); }, [&] { return shader.getNormalizeState(); },
            KL_RENDER_STATE_NORMALIZE},
        {"blending", [&](int v) { shader.setBlendingState(v); }, [&] { return shader.getBlendingState(); },
            KL_RENDER_STATE_BLENDING},
        {"alpha test", [&](int v) { shader.setAlphaTestState(v); },
            [&] { return shader.getAlphaTestState(); }, KL_RENDER_STATE_ALPHA_TEST},
        {"depth test", [&](int v) { shader.setDepthTestState(v); },
            [&] { return shader.getDepthTestState(); }, KL_RENDER_STATE_DEPTH_TEST},
        {"texturing", [&](int v) { shader.setTexturingState(v); }, [&] { return shader.getTexturingState(); },
            KL_RENDER_STATE_TEXTURING},
        {"culling", [&](int v) { shader.setFaceCullingState(v); },
            [&] { return shader.getFaceCullingState(); }, KL_RENDER_STATE_FACE_CULLING},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.name);
        s.set(1);
        EXPECT_EQ(s.get(), 1);
        EXPECT_EQ(rs.isEnabled(s.state), 1);
        s.set(3); // only 1 switches on
        EXPECT_EQ(s.get(), 0);
        EXPECT_EQ(rs.isEnabled(s.state), 0);
        // The 3 has already switched it off, so it goes on first; otherwise the 0 would have
        // nothing to change.
        s.set(1);
        s.set(0);
        EXPECT_EQ(s.get(), 0);
    }

    // The value given and the value read differ on purpose: numbers outside the known ones fall
    // back to one mode, such as 7 to culling the back and 9 to filled polygons. The depth offset
    // goes on with 3 and off with 2, unlike the switches above, which 3 turns off.
    const struct {
        const char* name;
        Setter set;
        Getter get;
        int given, read;
    } modes[] = {
        {"culling front", [&](int v) { shader.setFaceCullingMode(v); },
            [&] { return shader.getFaceCullingMode(); }, 1, KL_FACE_CULLING_FRONT},
        {"culling both", [&](int v) { shader.setFaceCullingMode(v); },
            [&] { return shader.getFaceCullingMode(); }, 2, KL_FACE_CULLING_FRONT_AND_BACK},
        {"culling other", [&](int v) { shader.setFaceCullingMode(v); },
            [&] { return shader.getFaceCullingMode(); }, 7, KL_FACE_CULLING_BACK},
        {"clockwise", [&](int v) { shader.setFaceOrientationMode(v); },
            [&] { return shader.getFaceOrientationMode(); }, KL_FACE_ORIENTATION_CLOCKWISE,
            KL_FACE_ORIENTATION_CLOCKWISE},
        {"counter-clockwise", [&](int v) { shader.setFaceOrientationMode(v); },
            [&] { return shader.getFaceOrientationMode(); }, 5, KL_FACE_ORIENTATION_COUNTER_CLOCKWISE},
        {"flat", [&](int v) { shader.setShadingRenderingMode(v); },
            [&] { return shader.getShadingRenderingMode(); }, 0, KL_INTERPOLATION_FLAT},
        {"smooth", [&](int v) { shader.setShadingRenderingMode(v); },
            [&] { return shader.getShadingRenderingMode(); }, 4, KL_INTERPOLATION_SMOOTH},
        {"points", [&](int v) { shader.setPolygonRenderingMode(v); },
            [&] { return shader.getPolygonRenderingMode(); }, 0, KL_POLYGON_POINTS},
        {"wireframe", [&](int v) { shader.setPolygonRenderingMode(v); },
            [&] { return shader.getPolygonRenderingMode(); }, 1, KL_POLYGON_WIREFRAME},
        {"filled", [&](int v) { shader.setPolygonRenderingMode(v); },
            [&] { return shader.getPolygonRenderingMode(); }, 9, KL_POLYGON_FILLED},
        {"depth read only", [&](int v) { shader.setDepthBufferReadWriteMode(v); },
            [&] { return shader.getDepthBufferReadWriteMode(); }, 0, KL_BUFFER_READ_ONLY},
        {"depth read write", [&](int v) { shader.setDepthBufferReadWriteMode(v); },
            [&] { return shader.getDepthBufferReadWriteMode(); }, 3, KL_BUFFER_READ_WRITE},
        {"depth function", [&](int v) { shader.setDepthTestFunction(v); },
            [&] { return shader.getDepthTestFunction(); }, KL_CMP_EQUAL, KL_CMP_EQUAL},
        {"source factor", [&](int v) { shader.setBlendingSrcFactor(v); },
            [&] { return shader.getBlendingSrcFactor(); }, KL_BLEND_SRC_ALPHA, KL_BLEND_SRC_ALPHA},
        {"destination factor", [&](int v) { shader.setBlendingDstFactor(v); },
            [&] { return shader.getBlendingDstFactor(); }, KL_BLEND_ONE_MINUS_SRC_ALPHA,
            KL_BLEND_ONE_MINUS_SRC_ALPHA},
        {"depth offset", [&](int v) { shader.setDepthOffsetState(v); },
            [&] { return shader.getDepthOffsetState(); }, 3, 1},
        {"depth offset off", [&](int v) { shader.setDepthOffsetState(v); },
            [&] { return shader.getDepthOffsetState(); }, 2, 0},
    };
    // The rows share one shader and run in order, so each starts from what the earlier ones left.
    // The last row leaves the depth offset off, which the check further down relies on.
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        m.set(m.given);
        EXPECT_EQ(m.get(), m.read);
    }

    // The depth offset is a switch of its own, untouched by the others.
    for (const auto& s : switches)
        s.set(1);
    // Nine switches have just been turned on; the offset would read 1 if it shared its place with
    // one of them.
    EXPECT_EQ(shader.getDepthOffsetState(), 0);

    // The switches behind the modes.
    shader.setFaceOrientationMode(KL_FACE_ORIENTATION_CLOCKWISE);
    // Clockwise is stored as the orientation switch being off.
    EXPECT_EQ(rs.isEnabled(KL_RENDER_STATE_FACE_ORIENTATION), 0);
    // The depth mode is kept in the depth writing switch: 0 turns it off for read only, and the 2
    // below turns it on.
    shader.setDepthBufferReadWriteMode(0);
    EXPECT_EQ(rs.isEnabled(KL_RENDER_STATE_DEPTH_WRITING), 0);
    shader.setDepthBufferReadWriteMode(2);
    EXPECT_EQ(rs.isEnabled(KL_RENDER_STATE_DEPTH_WRITING), 1);

    shader.setFaceCullingMode(1);
    // Asking for back face culling also changes the mode, which was front a line earlier.
    shader.setBackFaceCullingState(1);
    EXPECT_EQ(shader.getBackFaceCullingState(), 1);
    EXPECT_EQ(shader.getFaceCullingMode(), KL_FACE_CULLING_BACK);
    // Culling is still on, but for front faces, so the back face getter must answer 0.
    shader.setFaceCullingMode(1);
    EXPECT_EQ(shader.getBackFaceCullingState(), 0);
    // Switching off touches the culling switch alone; the mode stays at front.
    shader.setBackFaceCullingState(0);
    EXPECT_EQ(shader.getFaceCullingState(), 0);
    EXPECT_EQ(shader.getFaceCullingMode(), KL_FACE_CULLING_FRONT);

    shader.setPointSize(3.0f);
    shader.setLineSize(2.5f);
    // Sets both factors in one call; they are read back one by one below.
    shader.setBlendingFactors(KL_BLEND_ZERO, KL_BLEND_SRC_COLOR);
    shader.setAlphaTestFunction(KL_CMP_LESS, 0.25f);
    shader.setDepthOffsetValue(0.01f);
    EXPECT_EQ(shader.getPointSize(), 3.0f);
    EXPECT_EQ(shader.getLineSize(), 2.5f);
    EXPECT_EQ(shader.getBlendingSrcFactor(), KL_BLEND_ZERO);
    EXPECT_EQ(shader.getBlendingDstFactor(), KL_BLEND_SRC_COLOR);
    EXPECT_EQ(shader.getAlphaTestFunction(), KL_CMP_LESS);
    EXPECT_EQ(shader.getAlphaTestRefValue(), 0.25f);
    EXPECT_EQ(shader.getDepthOffsetValue(), 0.01f);
}

TEST_F(Shader, PushedAttributesComeBackOnPop)
{
    klShader shader;
    shader.setLightingState(1);
    // Saves the state as it is now. The changes after it must be undone by the pop, including the
    // line size, which returns to its initial 1.0 although this test never set that value.
    shader.pushAttribs(1);
    shader.setLightingState(0);
    shader.setLineSize(4.0f);
    shader.popAttribs();
    EXPECT_EQ(shader.getLightingState(), 1);
    EXPECT_EQ(shader.getLineSize(), 1.0f);
}

TEST_F(Shader, CopyTakesTheRenderStateTheMaterialsOrBoth)
{
    klShader src;
    src.setLightingState(1);
    const int a = makeMaterial("a");
    src.addMaterial(a);
    // The current index travels with the materials, so it is moved off 0 to make that visible in
    // the copies.
    src.setCurrentMaterialIndex(1);
    const int standard = src.convertMaterialIndexToMaterialId(0);

    klShader stateOnly;
    stateOnly.copy(&src, KL_SHADER_COPY_RENDER_STATE);
    EXPECT_EQ(stateOnly.getLightingState(), 1);
    // The copy kept its own single material, although the source holds two.
    EXPECT_EQ(stateOnly.getNumberOfMaterials(), 1);

    klShader materialsOnly;
    // A copy overwrites slots without giving references back, so the default material is released
    // first.
    materialsOnly.delKLDefaultMaterial();
    materialsOnly.copy(&src, KL_SHADER_COPY_MATERIALS);
    EXPECT_EQ(materialsOnly.getLightingState(), 0);
    EXPECT_THAT(slots(materialsOnly, 3), ElementsAre(standard, a, -1));
    EXPECT_EQ(materialsOnly.getCurrentMaterialIndex(), 1);
    // One reference from the source and one from the copy. The render state was not asked for, so
    // lighting stays off.
    EXPECT_EQ(materials().getMaterial(a)->getRefCounter(), 2);

    klShader both;
    both.delKLDefaultMaterial();
    both.copy(&src, KL_SHADER_COPY_ALL);
    EXPECT_EQ(both.getLightingState(), 1);
    EXPECT_THAT(slots(both, 2), ElementsAre(standard, a));
    EXPECT_EQ(materials().getMaterial(a)->getRefCounter(), 3);

    // Copying from nothing, or onto itself, changes nothing.
    both.copy(nullptr, KL_SHADER_COPY_ALL);
    // Copying onto itself must stop early: a second pass over the slots would count each material
    // again and raise the 3.
    both.copy(&both, KL_SHADER_COPY_ALL);
    EXPECT_EQ(materials().getMaterial(a)->getRefCounter(), 3);
}

TEST_F(Shader, ChunksAreRefusedWithAnErrorBox)
{
    klShader shader;
    // The error box is written to the standard error stream here, so the stream is captured around
    // both calls and searched for the two messages and the title.
    testing::internal::CaptureStderr();
    shader.exportChunk(nullptr, "out.bin");
    shader.importChunk(nullptr, "in.bin");
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_THAT(shown, testing::HasSubstr("klShader::export(): Not Implemented. Sorry..."));
    EXPECT_THAT(shown, testing::HasSubstr("klShader::import(): Not Implemented. Sorry..."));
    EXPECT_THAT(shown, testing::HasSubstr("Kelvane Engine Error"));
}

// Drawing ---------------------------------------------------------------------------------------

class ShaderDrawing : public Shader {
protected:
    // Built before SetUp and destroyed after TearDown, so a core is present through the whole
    // test. Tests on the base fixture run without one.
    klRecordingCore core;
};

TEST_F(ShaderDrawing, PreAndPostRenderingReachTheCoreInOrder)
{
    klShader shader;
    klMaterial* m = shader.getMaterialByIndex(0);
    // Creating the shader is not part of the draw, so whatever was recorded until now is dropped.
    core.clearCalls();
    shader._preRendering(nullptr, nullptr);
    shader._postRendering(nullptr, nullptr);
    // The first two calls belong to _preRendering and the last to _postRendering. No projection
    // call appears, because the depth offset is off.
    EXPECT_THAT(core.callNames(), ElementsAre("_setMaterial", "_applyRenderingStates", "_enable"));
    EXPECT_EQ(core.lastMaterial(), m);
    EXPECT_EQ(core.lastCall("_enable")->arguments[0], "33");
    // The shader's own state reached the core.
    EXPECT_EQ(core.lastRenderState().m_states[KL_RENDER_STATE_DEPTH_TEST],
        shader.getRenderState()->isEnabled(KL_RENDER_STATE_DEPTH_TEST));
}

TEST_F(ShaderDrawing, ATransparentMaterialBlendsAndWritesDepthAsItsModeSays)
{
    klShader shader;
    klMaterial* glass = materials().getMaterial(makeMaterial("glass", 0.5f));
    klRenderState rs;
    // Turned on beforehand so that the draw has something to switch off.
    rs.enable(KL_RENDER_STATE_DEPTH_WRITING);
    // A state passed in is used in place of the shader's own and is itself changed: opacity 0.5
    // turns blending on, and the material's initial depth mode turns depth writing off.
    shader._preRendering(glass, &rs);
    EXPECT_EQ(rs.isEnabled(KL_RENDER_STATE_BLENDING), 1);
    EXPECT_EQ(rs.isEnabled(KL_RENDER_STATE_DEPTH_WRITING), 0);
    EXPECT_EQ(core.lastRenderState().m_states[KL_RENDER_STATE_BLENDING], 1);
    EXPECT_EQ(core.lastMaterial(), glass);

    // With mode 1 the same material asks for depth writing, so the switch comes back on in the
    // same state object.
    glass->setDepthBufferReadWriteMode(1);
    shader._preRendering(glass, &rs);
    EXPECT_EQ(rs.isEnabled(KL_RENDER_STATE_DEPTH_WRITING), 1);

    // Whatever the material did, depth writing is on again after the draw.
    core._disable(KL_RENDER_STATE_DEPTH_WRITING);
    // The core's switch was turned off by hand just above, so finding it on can only be the work
    // of this call.
    shader._postRendering(glass, &rs);
    EXPECT_TRUE(core.isOn(KL_RENDER_STATE_DEPTH_WRITING));

    // An opaque material leaves the blending switch alone.
    klRenderState plain;
    // The passed state starts with blending off, and an opaque material must not turn it on.
    shader._preRendering(materials().getMaterial(makeMaterial("stone")), &plain);
    EXPECT_EQ(plain.isEnabled(KL_RENDER_STATE_BLENDING), 0);
}

TEST_F(ShaderDrawing, TheDepthOffsetScalesTheProjectionDepthTermDuringTheDraw)
{
    klMatrix4 projection;
    // Sixteen different values, so that a change to any other element than the scaled one is
    // noticed.
    for (int i = 0; i < 16; ++i)
        projection.m[i] = static_cast<float>(i + 1);
    core._setProjectionMatrix(&projection);
    klShader shader;
    shader.setDepthTestState(1);
    shader.setDepthOffsetState(1);

    core.clearCalls();
    shader._preRendering(nullptr, nullptr);
    // The projection is read and replaced before the render states are applied. The matrix read
    // here is needed again after the draw.
    EXPECT_THAT(core.callNames(),
        ElementsAre("_setMaterial", "_getProjectionMatrix", "_setProjectionMatrix", "_applyRenderingStates"));
    klMatrix4 expected = projection;
    // Element 10 held 11. The offset value was left at its initial setting, which scales by
    // 0.9999, so the core should now have about 10.9989 there.
    expected.m[10] = 11.0f * 0.9999f;
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(core.projectionMatrix().m[i], expected.m[i]) << i;

    core.clearCalls();
    // Puts the projection back before it enables depth writing. Without this, each further draw
    // would scale an already scaled matrix.
    shader._postRendering(nullptr, nullptr);
    EXPECT_THAT(core.callNames(), ElementsAre("_setProjectionMatrix", "_enable"));
    // Compared exactly, not within rounding: the saved matrix has to return, and dividing the
    // factor out again could miss by a last digit.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(core.projectionMatrix().m[i], projection.m[i]) << i;

    // Without the depth test the offset is not applied.
    shader.setDepthTestState(0);
    core.clearCalls();
    shader._preRendering(nullptr, nullptr);
    shader._postRendering(nullptr, nullptr);
    EXPECT_EQ(core.countCalls("_setProjectionMatrix"), 0);
    EXPECT_EQ(core.countCalls("_getProjectionMatrix"), 0);
}

TEST_F(Shader, WithoutACoreDrawingDoesNothingAndCrashesNothing)
{
    // This fixture makes no core. The assertion stops the test if one were left over, since the
    // rest would then prove nothing.
    ASSERT_EQ(klRenderingCore::getInstance(), nullptr);
    klShader shader;
    // These switches lead to more work during a draw, the projection change among them, so more
    // paths have to cope with the missing core.
    shader.setDepthTestState(1);
    shader.setDepthOffsetState(1);
    shader.setTexturingState(1);
    shader._preRendering(nullptr, nullptr);
    shader._postRendering(nullptr, nullptr);
    EXPECT_EQ(shader.getNumberOfMaterials(), 1);
}

// GPU programs ----------------------------------------------------------------------------------

class ShaderPrograms : public ShaderDrawing {
protected:
    // The base step comes first, so the managers are already empty when the core is told how to
    // answer.
    void SetUp() override
    {
        ShaderDrawing::SetUp();
        core.setAnswer("_isHLSLSupported", 1);
    }
    // One marker is enough for a load to succeed, so the returned id belongs to a program that was
    // really built.
    int makeProgram(const char* name)
    {
        return programs().createShaderProgram("[Vertex_Shader]v", KL_SHADER_PROGRAM_SOURCE_MEMORY, name);
    }
};

TEST_F(ShaderPrograms, AProgramIsBoundToAHeldMaterialAndFoundThroughIt)
{
    klShader shader;
    const int second = shader.createNewMaterial("second");
    const int p = makeProgram("p");
    const int q = makeProgram("q");
    klShaderProgramObject* pp = programs().getShaderProgram(p);
    klShaderProgramObject* pq = programs().getShaderProgram(q);

    EXPECT_EQ(shader.getFirstGPUShaderProgramObject(), nullptr);
    // -1 stands for the shader's first material, and a null name means the same in the lookups
    // below. A null material pointer does not: it finds no program.
    EXPECT_EQ(shader.setGPUShaderProgramObject(p, -1), 1);
    EXPECT_EQ(shader.getFirstGPUShaderProgramObject(), pp);
    EXPECT_EQ(shader.getGPUShaderProgramObject(-1), pp);
    EXPECT_EQ(shader.getGPUShaderProgramObject(static_cast<const char*>(nullptr)), pp);
    EXPECT_EQ(shader.getMaterialByIndex(0)->getGPUShaderProgramObjectId(), p);

    // Program and material can each be given in another form, here as a pointer and a name. The
    // lookups by id, name, slot and material pointer must agree on the result.
    EXPECT_EQ(shader.setGPUShaderProgramObject(pq, "second"), 1);
    EXPECT_EQ(shader.getGPUShaderProgramObject(second), pq);
    EXPECT_EQ(shader.getGPUShaderProgramObject("second"), pq);
    EXPECT_EQ(shader.getGPUShaderProgramObjectByMaterialIndex(1), pq);
    EXPECT_EQ(shader.getGPUShaderProgramObject(shader.getMaterial(second)), pq);
    EXPECT_EQ(shader.getGPUShaderProgramObject(static_cast<const klMaterial*>(nullptr)), nullptr);

    // A program the manager does not know leaves the material without one.
    EXPECT_EQ(shader.setGPUShaderProgramObject(q + 1000, second), 1);
    EXPECT_EQ(shader.getMaterial(second)->getGPUShaderProgramObjectId(), -1);
    EXPECT_EQ(shader.setGPUShaderProgramObject(static_cast<const klShaderProgramObject*>(nullptr), -1), 1);
    EXPECT_EQ(shader.getFirstGPUShaderProgramObject(), nullptr);

    // Materials the shader does not hold are refused.
    const int loose = makeMaterial("loose");
    // The manager knows the material, but the shader does not hold it. The call is refused, and
    // the material's program id stays at -1.
    EXPECT_EQ(shader.setGPUShaderProgramObject(p, loose), 0);
    EXPECT_EQ(shader.setGPUShaderProgramObject(pp, "loose"), 0);
    EXPECT_EQ(shader.setGPUShaderProgramObject(p, "nowhere"), 0);
    EXPECT_EQ(materials().getMaterial(loose)->getGPUShaderProgramObjectId(), -1);
    EXPECT_EQ(shader.getGPUShaderProgramObject(loose), nullptr);
}

TEST_F(ShaderPrograms, ADestroyedProgramOrMaterialIsNotUsedAfterwards)
{
    klShader shader;
    const int p = makeProgram("p");
    shader.setGPUShaderProgramObject(p, -1);
    ASSERT_NE(shader.getFirstGPUShaderProgramObject(), nullptr);
    // The material still stores the old id. Each lookup asks the manager for it, so the answer
    // turns to null instead of pointing at a destroyed object.
    programs().destroyShaderProgram(p);
    EXPECT_EQ(shader.getFirstGPUShaderProgramObject(), nullptr);
    EXPECT_EQ(shader.getGPUShaderProgramObject(-1), nullptr);

    // A program made afterwards does not answer for the one that went.
    const int again = makeProgram("p");
    // The same name gets a new id, so the id still stored in the material cannot match the new
    // program by accident.
    EXPECT_NE(again, p);
    EXPECT_EQ(shader.getFirstGPUShaderProgramObject(), nullptr);

    // Materials destroyed behind the shader's back (as a forced shutdown does) are not read.
    shader.setGPUShaderProgramObject(again, -1);
    // The shader's slot keeps an id that no longer leads anywhere. Lookups, drawing and binding
    // must each treat that as having no material.
    materials().destroyAllMaterials();
    EXPECT_EQ(shader.getFirstGPUShaderProgramObject(), nullptr);
    EXPECT_EQ(shader.getMaterialByIndex(0), nullptr);
    core.clearCalls();
    shader._preRendering(nullptr, nullptr);
    EXPECT_TRUE(core.calls().empty());
    EXPECT_EQ(shader.setGPUShaderProgramObjectFromMemory("x", "[Vertex_Shader]v", -1), -1);
    // Clears slots whose materials are already gone, so there is no reference left to give back.
    // The shader's destructor follows right after.
    shader.clearMaterialsList();
}

TEST_F(ShaderPrograms, ProgramsFromTextsAndFilesAreBoundAndNamed)
{
    klShader shader;
    const int second = shader.createNewMaterial("second");
    const std::string text = "[Vertex_Shader]v[Pixel_Shader]p";
    klTest::writeFileBytes("glass.fx", klTest::Bytes(text.begin(), text.end()));
    const std::string standard = KL_DEFAULT_MATERIAL_NAME;

    int fromText = 0;
    int named = 0;
    int fromFile = 0;
    int fileById = 0;
    const klTraceLines lines = klTraceLinesOf([&] {
        // Without a name the trace ends after the program id; the named calls add " - name:" and
        // the name.
        fromText = shader.setGPUShaderProgramObjectFromMemory(nullptr, "[Vertex_Shader]v", -1);
        named = shader.setGPUShaderProgramObjectFromMemory("glow", "[Pixel_Shader]p", "second");
        fromFile = shader.setGPUShaderProgramObjectFromFile(
            "glass", "glass.fx", static_cast<const char*>(nullptr));
        // The file was loaded by the call before, so its program is shared and no second one is
        // made. It also replaces "glow" on the second material.
        fileById = shader.setGPUShaderProgramObjectFromFile(nullptr, "glass.fx", second);
    });
    ASSERT_NE(fromText, -1);
    ASSERT_NE(named, -1);
    ASSERT_NE(fromFile, -1);
    EXPECT_EQ(fileById, fromFile);
    EXPECT_STREQ(programs().getShaderProgram(named)->getName(), "glow");
    EXPECT_STREQ(programs().getShaderProgram(fromFile)->getName(), "glass");
    // The first material was bound twice, to the text and then to the file, and the later binding
    // counts.
    EXPECT_EQ(shader.getFirstGPUShaderProgramObject()->getShaderId(), fromFile);
    EXPECT_EQ(shader.getGPUShaderProgramObject(second)->getShaderId(), fromFile);

    // The shader's own lines, each at its level, all to the file only.
    const std::string memory
        = "klShader::setGPUShaderProgramObjectFromMemory(): set GPU program to material ";
    const std::string disk = "klShader::setGPUShaderProgramObjectFromFile(): set GPU program to material ";
    std::vector<std::string> own;
    // The managers write lines of their own during these calls. The two colons matter:
    // klShaderProgramObject:: does not contain "klShader::" and is left out.
    for (const std::string& line : lines.file)
        if (line.find("klShader::") != std::string::npos)
            own.push_back(line);
    // The order is that of the calls. The file version with a material name logs at detailed debug
    // level, the three others at debug level.
    EXPECT_THAT(own,
        ElementsAre(
            klTraceLine(KL_TRACE_DEBUG, memory + standard + " ok - GPUShaderID:" + std::to_string(fromText)),
            klTraceLine(KL_TRACE_DEBUG,
                memory + "second ok - GPUShaderID:" + std::to_string(named) + " - name:glow."),
            klTraceLine(KL_TRACE_DETAILED_DEBUG,
                disk + standard + " ok - GPUShaderID:" + std::to_string(fromFile) + " - name:glass."),
            klTraceLine(KL_TRACE_DEBUG, disk + "second ok - GPUShaderID:" + std::to_string(fromFile))));
    for (const std::string& line : lines.debugger)
        EXPECT_EQ(line.find("klShader::"), std::string::npos) << line;
}

TEST_F(ShaderPrograms, FailuresAreLoggedAtTheirLevelAndOutputs)
{
    klShader shader;
    // Exists in the manager without being held by the shader, which is the case the calls by name
    // below have to refuse.
    makeMaterial("loose");
    const std::string memory
        = "klShader::setGPUShaderProgramObjectFromMemory(): set GPU program failed - Invalid material.";
    const std::string disk
        = "klShader::setGPUShaderProgramObjectFromFile(): set GPU program failed - Invalid material.";
    const int programsBefore = programs().getNumberOfShaderPrograms();
    // The first three calls name a material the shader does not hold. The fourth reaches the first
    // material, but its text has no marker, so no program comes out of it; it logs the same line.
    const klTraceLines lines = klTraceLinesOf([&] {
        EXPECT_EQ(shader.setGPUShaderProgramObjectFromFile("x", "missing.fx", "loose"), -1);
        EXPECT_EQ(shader.setGPUShaderProgramObjectFromFile("x", "missing.fx", 98765), -1);
        EXPECT_EQ(shader.setGPUShaderProgramObjectFromMemory("x", "no markers", "loose"), -1);
        EXPECT_EQ(shader.setGPUShaderProgramObjectFromMemory("x", "no markers", -1), -1);
    });
    // A failed load must not leave a half-made program registered in the manager.
    EXPECT_EQ(programs().getNumberOfShaderPrograms(), programsBefore);
    // A material the shader does not hold makes no program at all; a text that builds nothing
    // is reported by the manager first.
    std::vector<std::string> ownFile;
    std::vector<std::string> ownDebugger;
    for (const std::string& line : lines.file)
        if (line.find("klShader::") != std::string::npos)
            ownFile.push_back(line);
    for (const std::string& line : lines.debugger)
        if (line.find("klShader::") != std::string::npos)
            ownDebugger.push_back(line);
    EXPECT_THAT(ownFile,
        ElementsAre(klTraceLine(KL_TRACE_DETAILED_DEBUG, disk), klTraceLine(KL_TRACE_DEBUG, disk),
            klTraceLine(KL_TRACE_DEBUG, memory), klTraceLine(KL_TRACE_DEBUG, memory)));
    // Of the four failures, the file version with a material name is the one that also writes to
    // the debugger.
    EXPECT_THAT(ownDebugger, ElementsAre(klTraceLine(KL_TRACE_DETAILED_DEBUG, disk)));
    // The core was never asked to build anything: the calls stopped at the material or at the
    // missing markers.
    EXPECT_EQ(core.countCalls("_createShaderObject"), 0);
}

} // namespace
