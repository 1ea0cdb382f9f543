/*
 * Checks how a shader binds textures to the units of its materials, how those bindings reach the
 * render state at draw time, and when a texture dies with its last user. Tests attach textures
 * through the shader, then read the result back from the material, the texture's reference
 * counter, a klRenderState or the recording core. Material and texture managers are process-wide
 * singletons, so the fixture empties them around each test and a texture id is only meaningful
 * within one test. Drawing is exercised by calling _preRendering directly with a material and a
 * render state.
 */
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <support/kernel_creators.h>
#include <support/recording_core.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

klMaterialManager& materials()
{
    return *klMaterialManager::getInstance();
}

klTextureManager& textures()
{
    return *klTextureManager::getInstance();
}

// Each test meets empty managers over a core of eight texturing units, and a shader without
// its default material that holds "stone".
class ShaderTextures : public testing::Test {
protected:
    void SetUp() override
    {
        materials()._startup();
        materials()._shutdown();
        textures()._startup();
        // The answer is set before the shader is built, so the shader sees eight units whether it
        // asks at construction or later.
        core.setAnswer("_getMaxNumberOfTexturingUnits", 8);
        shader = std::make_unique<klShader>();
        // With the default material gone, "stone" is the only material in the list and sits at
        // index 0, which the by-index calls rely on.
        shader->delKLDefaultMaterial();
        stone = shader->createNewMaterial("stone");
    }
    void TearDown() override
    {
        // The shader goes first, so it releases its materials and their textures while both
        // managers still work.
        shader.reset();
        // Some tests end with a texture whose counter is above zero. The forced state lets the
        // shutdown destroy those as well.
        textures()._setForceTextureDestroyingState(1);
        textures()._shutdown();
        materials()._shutdown();
    }

    // The manager owns the returned texture, so callers don't delete it. Its reference counter
    // starts at 0 and rises only when it is attached or when a test increments it by hand.
    klTexture* makeTexture(const char* path = nullptr)
    {
        klTexture* texture
            = textures().createTexture(4, 4, KL_RGBA_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_HEAP);
        if (path != nullptr)
            texture->updateTextureContextFilename(path);
        return texture;
    }
    // Looks the material up on every call and dereferences the result unchecked, so it must not be
    // used once "stone" is destroyed. Tests that destroy it ask the manager directly and compare
    // with null.
    klMaterial& material() { return *materials().getMaterial(stone); }

    klKernelCreators creators;
    klRecordingCore core;
    std::unique_ptr<klShader> shader;
    int stone = -1;
};

TEST_F(ShaderTextures, AttachingATextureFillsTheUnitAndCountsAReference)
{
    klTexture* rock = makeTexture("maps/rock.tga");
    const int tid = rock->getTextureID();
    using Attach = std::function<void(int tid, int unit)>;
    // Each form gets its own unit, so no attach overwrites an earlier one and the counter should
    // read 1, 2, 3. Unit 7 is the highest one a core of eight units allows.
    const struct {
        const char* form;
        Attach attach;
        int unit;
    } forms[] = {
        {"by id", [&](int t, int u) { shader->setTextureId(stone, t, u); }, 0},
        {"by name", [&](int t, int u) { shader->setTextureId("stone", t, u); }, 1},
        {"by index", [&](int t, int u) { shader->setTextureIdByMaterialIndex(0, t, u); }, 7},
    };
    int references = 0;
    for (const auto& f : forms) {
        SCOPED_TRACE(f.form);
        f.attach(tid, f.unit);
        EXPECT_EQ(material().getTextureId(f.unit), tid);
        EXPECT_EQ(material().getTextureCtx(f.unit), rock->getContext());
        // Only the file name is kept by the material: "maps/rock.tga" reads back as "rock.tga".
        EXPECT_STREQ(material().getTextureMapFilename(f.unit), "rock.tga");
        EXPECT_EQ(rock->_getReferenceCounter(), ++references);

        // Refused: no such texture, a texture id of 0 or below, a unit outside 0 to 7.
        f.attach(tid + 1000, 2);
        f.attach(0, 2);
        f.attach(tid, 8);
        f.attach(tid, -1);
        // The first two refused calls aimed at unit 2, so it must still read -1, the value for an
        // empty unit.
        EXPECT_EQ(material().getTextureId(2), -1);
        EXPECT_EQ(rock->_getReferenceCounter(), references);
    }
    EXPECT_EQ(shader->getTextureId(stone, 1), tid);
    EXPECT_EQ(shader->getTextureId("stone", 7), tid);
    EXPECT_EQ(shader->getTextureIdByMaterialIndex(0, 0), tid);
    EXPECT_EQ(shader->getTextureId(stone, 2), -1);
    EXPECT_EQ(shader->getTextureContext(stone, 0), rock->getContext());
    EXPECT_EQ(shader->getTextureContext("stone", 1), rock->getContext());
    EXPECT_EQ(shader->getTextureContextByMaterialIndex(0, 7), rock->getContext());
    EXPECT_EQ(shader->getTextureContext(stone, 2), nullptr);
    // Index 1 is past the end of a list that holds only "stone", and the lookup answers null.
    EXPECT_EQ(shader->getTextureContextByMaterialIndex(1, 0), nullptr);

    // A material the shader does not hold is left alone.
    const int loose = materials().createMaterial("loose");
    shader->setTextureId(loose, tid, 0);
    shader->setTextureId("loose", tid, 0);
    EXPECT_EQ(materials().getMaterial(loose)->getTextureId(0), -1);
    EXPECT_EQ(shader->getTextureId(loose, 0), -1);
    EXPECT_EQ(rock->_getReferenceCounter(), 3);

    // A texture put over another leaves the other's count as it was.
    klTexture* sand = makeTexture();
    shader->setTextureId(stone, sand->getTextureID(), 0);
    EXPECT_EQ(material().getTextureId(0), sand->getTextureID());
    // Rock now sits only in units 1 and 7, yet its counter stays at 3: replacing a texture does
    // not release the old one.
    EXPECT_EQ(rock->_getReferenceCounter(), 3);
    EXPECT_EQ(sand->_getReferenceCounter(), 1);
}

TEST_F(ShaderTextures, ANewMaterialCanComeWithItsTexture)
{
    klTexture* rock = makeTexture();
    const int id = shader->createNewMaterialAndAttachTexture("mossy", rock->getTextureID(), 3);
    ASSERT_NE(id, -1);
    EXPECT_EQ(shader->getTextureId(id, 3), rock->getTextureID());
    EXPECT_EQ(rock->_getReferenceCounter(), 1);
}

TEST_F(ShaderTextures, TheHardwareUpdateStateReachesTheUnitsTexture)
{
    klTexture* rock = makeTexture();
    shader->setTextureId(stone, rock->getTextureID(), 1);
    shader->setUpdateHardwareTextureState(stone, 1, 0);
    EXPECT_EQ(rock->getContext()->m_updateHardwareTexture, 0);
    shader->setUpdateHardwareTextureState("stone", 1, 1);
    EXPECT_EQ(rock->getContext()->m_updateHardwareTexture, 1);
    shader->setUpdateHardwareTextureStateByMaterialIndex(0, 1, 0);
    EXPECT_EQ(rock->getContext()->m_updateHardwareTexture, 0);
    shader->setUpdateHardwareTextureState(stone, 2, 1); // no texture there
    shader->setUpdateHardwareTextureStateByMaterialIndex(100, 1, 1);
    // Both preceding calls pass 1 while rock holds 0, so a call that wrongly reached rock would
    // show here. One names an empty unit, the other a material index out of range.
    EXPECT_EQ(rock->getContext()->m_updateHardwareTexture, 0);
}

TEST_F(ShaderTextures, DrawingFillsUnitsUpToTheFirstEmptyOne)
{
    klTexture* t0 = makeTexture();
    klTexture* t1 = makeTexture();
    klTexture* t3 = makeTexture();
    shader->setTextureId(stone, t0->getTextureID(), 0);
    shader->setTextureId(stone, t1->getTextureID(), 1);
    shader->setTextureId(stone, t3->getTextureID(), 3);
    shader->setTexturingState(1);

    klRenderState rs;
    // Units 2 and 3 are filled beforehand so that a unit the walk clears can be told from one it
    // never visits.
    klTextureContext* earlier = makeTexture()->getContext();
    rs.enable(KL_RENDER_STATE_TEXTURE_UNIT_2);
    rs.setTexCtx(earlier, 2);
    rs.enable(KL_RENDER_STATE_TEXTURE_UNIT_3);
    rs.setTexCtx(earlier, 3);
    shader->_preRendering(&material(), &rs);

    EXPECT_EQ(rs.isEnabled(KL_RENDER_STATE_TEXTURE_UNIT_0), 1);
    EXPECT_EQ(rs.isEnabled(KL_RENDER_STATE_TEXTURE_UNIT_1), 1);
    EXPECT_EQ(rs.isEnabled(KL_RENDER_STATE_TEXTURE_UNIT_2), 0);
    EXPECT_EQ(rs.getTexCtx(0), t0->getContext());
    EXPECT_EQ(rs.getTexCtx(1), t1->getContext());
    EXPECT_EQ(rs.getTexCtx(2), nullptr);
    // The walk stopped: units past the empty one keep what they held.
    EXPECT_EQ(rs.isEnabled(KL_RENDER_STATE_TEXTURE_UNIT_3), 1);
    EXPECT_EQ(rs.getTexCtx(3), earlier);
    // And the core received that record.
    EXPECT_EQ(core.lastRenderState().m_textureUnits[1].m_context, t1->getContext());
    EXPECT_EQ(core.lastRenderState().m_states[KL_RENDER_STATE_TEXTURE_UNIT_2], 0);
}

TEST_F(ShaderTextures, ABumpMappedMaterialFeedsItsLaterUnitsInTheBumpPass)
{
    klTexture* normal = makeTexture();
    klTexture* base = makeTexture();
    klTexture* t2 = makeTexture();
    klTexture* t3 = makeTexture();
    shader->setTextureId(stone, normal->getTextureID(), 0);
    shader->setTextureId(stone, base->getTextureID(), 1);
    shader->setTextureId(stone, t2->getTextureID(), 2);
    shader->setTextureId(stone, t3->getTextureID(), 3);
    material().setBumpMappingState(1);
    shader->setTexturingState(1);

    klRenderState rs;
    shader->m_renderPass = KL_SHADER_BUMP_MAPPING_PASS;
    shader->_preRendering(&material(), &rs);
    // In the bump pass the material's units are shifted down by two: its unit 2 lands in render
    // unit 0 and its unit 3 in render unit 1. Its unit 4 is empty, so render unit 2 ends up
    // disabled.
    EXPECT_EQ(rs.getTexCtx(0), t2->getContext());
    EXPECT_EQ(rs.getTexCtx(1), t3->getContext());
    EXPECT_EQ(rs.isEnabled(KL_RENDER_STATE_TEXTURE_UNIT_1), 1);
    EXPECT_EQ(rs.isEnabled(KL_RENDER_STATE_TEXTURE_UNIT_2), 0);

    // In any other pass the units map one to one.
    shader->m_renderPass = 1;
    shader->_preRendering(&material(), &rs);
    EXPECT_EQ(rs.getTexCtx(0), normal->getContext());
    EXPECT_EQ(rs.getTexCtx(3), t3->getContext());
}

TEST_F(ShaderTextures, TheCoresUnitCountAndTheTexturingSwitchBoundTheWalk)
{
    klTexture* t0 = makeTexture();
    klTexture* t1 = makeTexture();
    shader->setTextureId(stone, t0->getTextureID(), 0);
    shader->setTextureId(stone, t1->getTextureID(), 1);

    // Texturing off: no unit is touched.
    klRenderState rs;
    shader->_preRendering(&material(), &rs);
    EXPECT_EQ(rs.isEnabled(KL_RENDER_STATE_TEXTURE_UNIT_0), 0);
    EXPECT_EQ(rs.getTexCtx(0), nullptr);

    // A core of one unit: only unit 0 is filled.
    core.setAnswer("_getMaxNumberOfTexturingUnits", 1);
    // A new shader is built after the answer changes, so the limit of one holds even if a shader
    // reads the count only at construction. It shares "stone", whose unit 1 is filled, so only the
    // limit can keep render unit 1 empty.
    klShader narrow;
    narrow.addMaterial(stone);
    narrow.setTexturingState(1);
    narrow._preRendering(&material(), &rs);
    EXPECT_EQ(rs.getTexCtx(0), t0->getContext());
    EXPECT_EQ(rs.getTexCtx(1), nullptr);
    EXPECT_EQ(rs.isEnabled(KL_RENDER_STATE_TEXTURE_UNIT_1), 0);
}

TEST_F(ShaderTextures, ATextureGoneFromTheManagerIsDrawnAsNoTexture)
{
    klTexture* t0 = makeTexture();
    klTexture* gone = makeTexture();
    shader->setTextureId(stone, t0->getTextureID(), 0);
    shader->setTextureId(stone, gone->getTextureID(), 1);
    shader->setTexturingState(1);
    // The attach left the counter of this texture at 1, so destroying it while it is in use needs
    // the forced state. The state is switched off again before drawing.
    textures()._setForceTextureDestroyingState(1);
    textures().destroyTexture(gone);
    textures()._setForceTextureDestroyingState(0);

    klRenderState rs;
    shader->_preRendering(&material(), &rs);
    EXPECT_EQ(rs.isEnabled(KL_RENDER_STATE_TEXTURE_UNIT_0), 1);
    // The material's unit 1 was never detached, but its texture no longer exists, so the unit is
    // treated like an empty one and disabled.
    EXPECT_EQ(rs.isEnabled(KL_RENDER_STATE_TEXTURE_UNIT_1), 0);
    EXPECT_EQ(rs.getTexCtx(1), nullptr);
}

TEST_F(ShaderTextures, FreeingDestroysUnusedTexturesAndDetachingKeepsThem)
{
    klTexture* own = makeTexture();
    klTexture* shared = makeTexture();
    const int ownId = own->getTextureID();
    const int sharedId = shared->getTextureID();
    shader->setTextureId(stone, ownId, 0);
    shader->setTextureId(stone, sharedId, 1);
    // Raises the counter to 2: one for the material's unit and one for the outside user.
    shared->_incReferenceCounter(); // someone else's use

    shader->freeAllTextures();
    // Freeing drops own from 1 to 0, which destroys it, while shared goes from 2 to 1 and
    // survives. The ids were saved beforehand because own must not be dereferenced from here on.
    EXPECT_EQ(textures().getTexture(ownId), nullptr);
    ASSERT_EQ(textures().getTexture(sharedId), shared);
    EXPECT_EQ(shared->_getReferenceCounter(), 1);
    for (const int unit : {0, 1}) {
        EXPECT_EQ(material().getTextureId(unit), -1);
        EXPECT_EQ(material().getTextureCtx(unit), nullptr);
    }

    shader->setTextureId(stone, sharedId, 2);
    shader->detachAllTextures();
    EXPECT_EQ(textures().getTexture(sharedId), shared);
    // Attaching to unit 2 raised the counter from 1 to 2, and detaching takes back just that one
    // reference.
    EXPECT_EQ(shared->_getReferenceCounter(), 1);
    EXPECT_EQ(material().getTextureId(2), -1);
}

TEST_F(ShaderTextures, TheLastReleaseOfAMaterialReleasesItsTextures)
{
    klTexture* rock = makeTexture();
    const int tid = rock->getTextureID();
    shader->setTextureId(stone, tid, 0);
    klShader other;
    // Two shaders now hold the same material, but the texture is still counted once, because the
    // material's unit holds the reference and not the shader.
    other.addMaterial(stone);

    // Still held elsewhere: the material and its texture stay.
    shader->delMaterial(stone);
    ASSERT_NE(materials().getMaterial(stone), nullptr);
    EXPECT_EQ(textures().getTexture(tid), rock);
    EXPECT_EQ(rock->_getReferenceCounter(), 1);

    // Drops the last hold on "stone". The material is destroyed, which takes rock's counter from 1
    // to 0 and destroys the texture too.
    other.clearMaterialsList();
    EXPECT_EQ(materials().getMaterial(stone), nullptr);
    EXPECT_EQ(textures().getTexture(tid), nullptr);
}

TEST_F(ShaderTextures, ATextureOthersUseOutlivesTheMaterial)
{
    klTexture* rock = makeTexture();
    const int tid = rock->getTextureID();
    shader->setTextureId(stone, tid, 0);
    rock->_incReferenceCounter();
    // Destroying the shader releases "stone", whose only holder it was. Rock's counter falls from
    // 2 to 1, so the texture stays in the manager.
    shader.reset();
    EXPECT_EQ(materials().getMaterial(stone), nullptr);
    ASSERT_EQ(textures().getTexture(tid), rock);
    EXPECT_EQ(rock->_getReferenceCounter(), 1);
}

} // namespace
