/*
 * Checks klMaterial through its accessors and public fields, from the defaults of a new object to
 * copying and resetting a filled one. Each test builds its own materials on the stack, so no test
 * depends on values left by another. Colours are compared through expectColor, and texture
 * contexts are invented pointers from fakeContext that are stored and compared. fillMaterial
 * prepares the source for the copy test and the object that the reset test starts over. Tests with
 * several similar cases loop over them and use SCOPED_TRACE to name the case that failed.
 */
#include <kelvane/render/material/kl_material.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Makes a distinct non-null pointer for each small positive n: 1 gives 0x100, 2 gives 0x200. No
// object lies behind it, so it may be stored and compared but never dereferenced. An n of 0 would
// give null, which the tests read as "no context".
klTextureContext* fakeContext(int n)
{
    return reinterpret_cast<klTextureContext*>(static_cast<std::uintptr_t>(0x100 * n));
}

// Compares with gtest's tolerance of 4 ULPs instead of exact equality. The checks are not fatal,
// so one wrong component does not hide the others. A failure is reported at a line in this helper,
// so callers that loop need a SCOPED_TRACE to show which case it was.
void expectColor(const klRGBAFloatColor& c, float r, float g, float b, float a)
{
    EXPECT_FLOAT_EQ(c.r, r);
    EXPECT_FLOAT_EQ(c.g, g);
    EXPECT_FLOAT_EQ(c.b, b);
    EXPECT_FLOAT_EQ(c.a, a);
}

TEST(Material, NewMaterialHasItsOwnIdAndTheDefaults)
{
    const klMaterial first;
    const klMaterial m;
    // Only the order of the ids is checked, because the exact values depend on how many materials
    // were constructed earlier in the same process.
    EXPECT_GT(m.getMaterialId(), first.getMaterialId());
    EXPECT_STREQ(m.getName(), "");
    EXPECT_EQ(m.getRefCounter(), 0);
    EXPECT_EQ(m.m_stateBits, 0);
    expectColor(m.m_ambient, 0.2f, 0.2f, 0.2f, 1.0f);
    expectColor(m.m_diffuse, 0.8f, 0.8f, 0.8f, 1.0f);
    expectColor(m.m_specular, 0.3f, 0.3f, 0.9f, 1.0f);
    expectColor(m.m_emissive, 0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(m.getShininess(), 10.0f);
    EXPECT_EQ(m.getRoughness(), 0.0f);
    EXPECT_EQ(m.getOpacity(), 1.0f);
    EXPECT_EQ(m._getOldOpacity(), 1.0f);
    EXPECT_EQ(m.m_indexOfRefraction.x, 1.0f);
    EXPECT_EQ(m.m_indexOfRefraction.w, 1.0f);
    EXPECT_EQ(m.getUseVertexColorState(), 0);
    EXPECT_EQ(m.getResilience(), 0.5f);
    EXPECT_EQ(m.getStaticFriction(), 0.5f);
    EXPECT_EQ(m.getDynamicFriction(), 0.5f);
    EXPECT_EQ(m.getDepthBufferReadWriteMode(), 0);
    EXPECT_EQ(m.getBumpMappingState(), 0);
    EXPECT_EQ(m.getGPUShaderProgramObjectId(), -1);
    EXPECT_EQ(m.getUserData(), 0);
    EXPECT_EQ(m.m_reserved, nullptr);
    EXPECT_EQ(m.m_reservedFloats[0], 1.0f);
    EXPECT_EQ(m.m_reservedFloats[1], 1.0f);
    EXPECT_EQ(m.m_reservedFloats[2], 0.0f);
    EXPECT_EQ(m.m_reservedFloats[3], 0.0f);
    for (int unit = 0; unit < KL_MATERIAL_TEXTURE_UNITS; ++unit) {
        // An empty unit has id -1 and a null context, but its file name is an empty string and not
        // null.
        EXPECT_EQ(m.getTextureId(unit), -1);
        EXPECT_EQ(m.getTextureCtx(unit), nullptr);
        EXPECT_STREQ(m.getTextureMapFilename(unit), "");
        EXPECT_EQ(m.m_impExpInfos[unit].words[0], 0);
    }
    EXPECT_EQ(m.hasTexture(), 0);
}

// setOpacity writes its value into the alphas of ambient, diffuse and specular, and keeps the
// value it replaces as the old opacity. The emissive alpha stays at 1.
TEST(Material, OpacityGoesIntoTheAlphasButNotTheEmissive)
{
    klMaterial m;
    m.setOpacity(0.5f);
    expectColor(m.m_ambient, 0.2f, 0.2f, 0.2f, 0.5f);
    expectColor(m.m_diffuse, 0.8f, 0.8f, 0.8f, 0.5f);
    expectColor(m.m_specular, 0.3f, 0.3f, 0.9f, 0.5f);
    expectColor(m.m_emissive, 0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(m.getOpacity(), 0.5f);
    EXPECT_EQ(m._getOldOpacity(), 1.0f);

    // The old opacity follows one step behind: after 0.5 and then 0.25 it holds 0.5, no longer the
    // initial 1.0.
    m.setOpacity(0.25f);
    EXPECT_EQ(m._getOldOpacity(), 0.5f);
    m._setOldOpacity(0.75f);
    EXPECT_EQ(m._getOldOpacity(), 0.75f);
    EXPECT_EQ(m.getOpacity(), 0.25f);
    EXPECT_EQ(m.m_ambient.a, 0.25f) << "only the old opacity moves";
}

TEST(Material, PresetsSetThreeOpaqueColoursAndTheExponentOnly)
{
    using Preset = void (klMaterial::*)();
    // Each row holds a member function pointer and the values it must produce. The colours have no
    // alpha here because every preset is expected to set it to 1.
    const struct {
        const char* name;
        Preset preset;
        float ambient[3], diffuse[3], specular[3], exponent;
    } presets[] = {
        {"default", &klMaterial::setDefaultValues, {0.2f, 0.2f, 0.2f}, {0.8f, 0.8f, 0.8f}, {0.3f, 0.3f, 0.9f},
            10.0f},
        {"chrome", &klMaterial::setChromeValues, {0.25f, 0.25f, 0.25f}, {0.4f, 0.4f, 0.4f},
            {0.774597f, 0.774597f, 0.774597f}, 76.8f},
        {"black plastic", &klMaterial::setBlackPlasticValues, {0.0f, 0.0f, 0.0f}, {0.01f, 0.01f, 0.01f},
            {0.5f, 0.5f, 0.5f}, 32.0f},
        {"brass", &klMaterial::setBrassValues, {0.329412f, 0.223529f, 0.027451f},
            {0.780392f, 0.568627f, 0.113725f}, {0.992157f, 0.941176f, 0.807843f}, 27.8974f},
        {"bronze", &klMaterial::setBronzeValues, {0.2125f, 0.1275f, 0.054f}, {0.714f, 0.4284f, 0.18144f},
            {0.393548f, 0.271906f, 0.166721f}, 25.6f},
        {"gold", &klMaterial::setGoldValues, {0.24725f, 0.1995f, 0.0745f}, {0.75164f, 0.60648f, 0.22648f},
            {0.628281f, 0.555802f, 0.366065f}, 51.2f},
        {"silver", &klMaterial::setSilverValues, {0.19225f, 0.19225f, 0.19225f},
            {0.50754f, 0.50754f, 0.50754f}, {0.508273f, 0.508273f, 0.508273f}, 51.2f},
        {"polished silver", &klMaterial::setpolishedSilverValues, {0.23125f, 0.23125f, 0.23125f},
            {0.2775f, 0.2775f, 0.2775f}, {0.773911f, 0.773911f, 0.773911f}, 89.6f},
    };
    for (const auto& p : presets) {
        SCOPED_TRACE(p.name);
        klMaterial m;
        // These values differ from the defaults, so a preset that touches them shows up below.
        // Setting the opacity also puts 0.5 into three alphas, so the expected 1.0 proves that the
        // preset writes alpha itself.
        m.setOpacity(0.5f);
        m.setEmissive(0.1f, 0.2f, 0.3f, 0.4f);
        m.setRoughness(0.7f);
        (m.*p.preset)();
        expectColor(m.m_ambient, p.ambient[0], p.ambient[1], p.ambient[2], 1.0f);
        expectColor(m.m_diffuse, p.diffuse[0], p.diffuse[1], p.diffuse[2], 1.0f);
        expectColor(m.m_specular, p.specular[0], p.specular[1], p.specular[2], 1.0f);
        EXPECT_FLOAT_EQ(m.getShininess(), p.exponent);
        if (p.preset == &klMaterial::setDefaultValues) {
            // The default preset resets the rest of the surface as well.
            EXPECT_EQ(m.getOpacity(), 1.0f);
            EXPECT_EQ(m._getOldOpacity(), 1.0f);
            expectColor(m.m_emissive, 0.0f, 0.0f, 0.0f, 1.0f);
            EXPECT_EQ(m.getRoughness(), 0.0f);
        } else {
            // The other presets leave the opacity value alone although they make the alphas
            // opaque: here getOpacity() still gives 0.5 while the three alphas are 1.0.
            EXPECT_EQ(m.getOpacity(), 0.5f);
            expectColor(m.m_emissive, 0.1f, 0.2f, 0.3f, 0.4f);
            EXPECT_EQ(m.getRoughness(), 0.7f);
        }
    }
}

TEST(Material, ColourAccessorsAndVectors)
{
    klMaterial m;
    const klRGBAFloatColor red(1.0f, 0.0f, 0.0f, 0.5f);
    m.setDiffuse(&red);
    // A null colour is ignored by the setter, so the specular must still have its default when it
    // is checked below. The getter accepts null in the same way.
    m.setSpecular(nullptr);
    klRGBAFloatColor out;
    m.getDiffuse(&out);
    expectColor(out, 1.0f, 0.0f, 0.0f, 0.5f);
    m.getDiffuse(nullptr);
    expectColor(m.m_specular, 0.3f, 0.3f, 0.9f, 1.0f);

    // The vectors are the material's own floats, r first.
    m.getEmissiveVector()[2] = 0.6f;
    EXPECT_EQ(m.m_emissive.b, 0.6f);
    EXPECT_EQ(m.getAmbientVector()[3], 1.0f);
    EXPECT_EQ(m.getSpecularVector()[2], 0.9f);

    // The vector form replaces all three values set here, and the null call after it changes
    // nothing. Only x, y and z are taken from the vector: its w is 0, yet the material's w stays
    // 1.
    m.setIoR(1.5f, 1.4f, 1.3f);
    const klVector4 ior(2.0f, 2.1f, 2.2f, 0.0f);
    m.setIoR(&ior);
    m.setIoR(nullptr);
    EXPECT_EQ(m.getIoR()->x, 2.0f);
    EXPECT_EQ(m.getIoR()->z, 2.2f);
    EXPECT_EQ(m.getIoR()->w, 1.0f);
}

// A state setter keeps only bit 0 of its argument, so 2 (binary 10) counts as off and 3 (binary
// 11) as on. Each state has its own bit in m_stateBits, and writing one must leave the other as it
// was.
TEST(Material, StatesTakeOnlyTheLowBitAndKeepEachOther)
{
    klMaterial m;
    m.setActiveState(2);
    EXPECT_EQ(m.getActiveState(), 0);
    m.setActiveState(3);
    m.setUpdateState(1);
    EXPECT_EQ(m.getActiveState(), 1);
    EXPECT_EQ(m.getUpdateState(), 1);
    EXPECT_EQ(m.m_stateBits, KL_MATERIAL_STATE_ACTIVE | KL_MATERIAL_STATE_UPDATE);
    m.setActiveState(0);
    EXPECT_EQ(m.getUpdateState(), 1);
    EXPECT_EQ(m.m_stateBits, KL_MATERIAL_STATE_UPDATE);
}

TEST(Material, NamesAreBoundedAndNeverEmptied)
{
    klMaterial m;
    m.setName("stone");
    // Null and the empty string are both refused, so a material that has a name cannot lose it
    // through setName.
    m.setName(nullptr);
    m.setName("");
    EXPECT_STREQ(m.getName(), "stone");
    const std::string seventy(70, 'n');
    // Of 70 characters the first 63 are kept.
    m.setName(seventy.c_str());
    EXPECT_EQ(std::string(m.getName()), seventy.substr(0, 63));
    // A one-letter name after a 63-letter one would show any remains of the longer name.
    m.setName("a");
    EXPECT_STREQ(m.getName(), "a") << "the old name is cleared first";
}

TEST(Material, TextureUnitsOutsideZeroToSevenAreIgnored)
{
    klMaterial m;
    // The valid units are 0 to 7, so these values lie just below, just above and further above the
    // range. Setters ignore them, and getters answer -1 or null. A null file name therefore means
    // a bad unit, while an empty one means a valid unit without a name.
    for (const int unit : {-1, 8, 9}) {
        SCOPED_TRACE(unit);
        m.setTextureId(5, unit);
        m.setTextureCtx(fakeContext(1), unit);
        m.setTextureMapFilename("wall.png", unit);
        EXPECT_EQ(m.getTextureId(unit), -1);
        EXPECT_EQ(m.getTextureCtx(unit), nullptr);
        EXPECT_EQ(m.getTextureMapFilename(unit), nullptr);
        EXPECT_EQ(m.getImpExpTextureInfos(unit), nullptr);
    }
    // Looks through every valid unit to show that none of the ignored writes landed in a
    // neighbour.
    for (int unit = 0; unit < KL_MATERIAL_TEXTURE_UNITS; ++unit) {
        EXPECT_EQ(m.getTextureId(unit), -1);
        EXPECT_EQ(m.getTextureCtx(unit), nullptr);
        EXPECT_STREQ(m.getTextureMapFilename(unit), "");
    }
    EXPECT_EQ(m.getImpExpTextureInfos(7), &m.m_impExpInfos[7]);
}

// The search runs from unit 0 upwards and returns the first match: id 42 sits in units 3 and 5,
// and the answer is 3. Because empty units hold -1, searching for -1 finds the first free unit.
TEST(Material, TextureUnitsAreFoundByIdAndContext)
{
    klMaterial m;
    m.setTextureId(42, 3);
    m.setTextureId(42, 5);
    m.setTextureCtx(fakeContext(2), 6);
    EXPECT_EQ(m.getTextureUnit(42), 3);
    EXPECT_EQ(m.getTextureUnit(43), -1);
    EXPECT_EQ(m.getTextureUnit(-1), 0) << "the first unit without a texture";
    EXPECT_EQ(m.getTextureUnit(fakeContext(2)), 6);
    EXPECT_EQ(m.getTextureUnit(fakeContext(3)), -1);
    EXPECT_EQ(m.hasTexture(), 0) << "only unit 0 counts";
    m.setTextureId(7, 0);
    EXPECT_EQ(m.hasTexture(), 1);
}

// A file name keeps at most 255 characters, so 300 are cut to 255. Unlike setName, null is
// accepted here and empties the name.
TEST(Material, TextureFileNamesAreBoundedAndNullClearsThem)
{
    klMaterial m;
    const std::string long300(300, 'f');
    m.setTextureMapFilename(long300.c_str(), 2);
    EXPECT_EQ(std::string(m.getTextureMapFilename(2)), long300.substr(0, 255));
    EXPECT_EQ(m.m_textureFilename[2].reserved[0], 0) << "the words after the name are untouched";
    m.setTextureMapFilename(nullptr, 2);
    EXPECT_STREQ(m.getTextureMapFilename(2), "");
}

// A decrement at zero does nothing, so two increments followed by three decrements end at 0 and
// not at -1.
TEST(Material, ReferenceCounterNeverGoesBelowZero)
{
    klMaterial m;
    m.decRefCounter();
    EXPECT_EQ(m.getRefCounter(), 0);
    EXPECT_EQ(m.isUsed(), 0);
    m.incRefCounter();
    m.incRefCounter();
    EXPECT_EQ(m.isUsed(), 1);
    m.decRefCounter();
    m.decRefCounter();
    m.decRefCounter();
    EXPECT_EQ(m.getRefCounter(), 0);
}

// A material whose every field differs from the defaults.
void fillMaterial(klMaterial& m)
{
    m.setName("source");
    m.setAmbient(0.1f, 0.1f, 0.1f, 1.0f);
    m.setDiffuse(0.2f, 0.2f, 0.2f, 1.0f);
    m.setSpecular(0.3f, 0.3f, 0.3f, 1.0f);
    m.setEmissive(0.4f, 0.4f, 0.4f, 1.0f);
    // Must come after the colours, since it overwrites the alphas of ambient, diffuse and specular
    // with 0.6.
    m.setOpacity(0.6f);
    m.setShininess(3.0f);
    m.setRoughness(0.3f);
    m.setUseVertexColorState(1);
    m.setTextureId(11, 0);
    m.setTextureCtx(fakeContext(4), 1);
    m.setTextureMapFilename("tile.png", 2);
    m.m_aseId = 9;
    m.m_reservedFloats[3] = 8.0f;
    m.setBumpMappingState(1);
    m.setGPUShaderProgramObjectId(77);
    m.setResilience(0.9f);
    m.setStaticFriction(0.8f);
    m.setDynamicFriction(0.7f);
    m.setIoR(1.3f, 1.3f, 1.3f);
    m.setUserData(1234);
    m.setDepthBufferReadWriteMode(2);
    // The counter, the active state, the depth mode set above and the import/export words below
    // are filled so that the copy test can show they stay behind.
    m.incRefCounter();
    m.setActiveState(1);
    m.m_impExpInfos[0].words[0] = 5;
}

// Each row names a mode and the groups of fields it must carry. Modes 0 and 4 match no known mode
// and must copy nothing at all.
TEST(Material, CopyModesCarryTheirShareOfTheFields)
{
    klMaterial src;
    fillMaterial(src);
    const struct {
        int mode;
        bool surface;
        bool units;
        bool bump;
        bool shared; // ASE id, reserved floats, GPU program
        bool common; // physical values, index of refraction, user data
    } modes[] = {
        {KL_MATERIAL_COPY_ALL, true, true, true, true, true},
        {KL_MATERIAL_COPY_SURFACE, true, false, false, true, true},
        {KL_MATERIAL_COPY_TEXTURES, false, true, true, true, true},
        {0, false, false, false, false, false},
        {4, false, false, false, false, false},
    };
    for (const auto& c : modes) {
        SCOPED_TRACE(c.mode);
        klMaterial m;
        m.setName("target");
        const int id = m.getMaterialId();
        m.copy(&src, c.mode);

        // Each check below expects the source's value when the flag is set, and otherwise the
        // target's own: for ambient red that is 0.1 against the default 0.2.
        EXPECT_EQ(std::string(m.getName()), c.surface ? "source" : "target");
        EXPECT_EQ(m.m_ambient.r, c.surface ? 0.1f : 0.2f);
        EXPECT_EQ(m.m_emissive.r, c.surface ? 0.4f : 0.0f);
        EXPECT_EQ(m.getOpacity(), c.surface ? 0.6f : 1.0f);
        EXPECT_EQ(m.getShininess(), c.surface ? 3.0f : 10.0f);
        EXPECT_EQ(m.getRoughness(), c.surface ? 0.3f : 0.0f);
        EXPECT_EQ(m.getUseVertexColorState(), c.surface ? 1 : 0);

        EXPECT_EQ(m.getTextureId(0), c.units ? 11 : -1);
        EXPECT_EQ(m.getTextureCtx(1), c.units ? fakeContext(4) : nullptr);
        EXPECT_EQ(std::string(m.getTextureMapFilename(2)), c.units ? "tile.png" : "");
        EXPECT_EQ(m.getBumpMappingState(), c.bump ? 1 : 0);

        EXPECT_EQ(m.m_aseId, c.shared ? 9 : -1);
        EXPECT_EQ(m.m_reservedFloats[3], c.shared ? 8.0f : 0.0f);
        EXPECT_EQ(m.getGPUShaderProgramObjectId(), c.shared ? 77 : -1);

        EXPECT_EQ(m.getResilience(), c.common ? 0.9f : 0.5f);
        EXPECT_EQ(m.getStaticFriction(), c.common ? 0.8f : 0.5f);
        EXPECT_EQ(m.getDynamicFriction(), c.common ? 0.7f : 0.5f);
        EXPECT_EQ(m.getIoR()->x, c.common ? 1.3f : 1.0f);
        EXPECT_EQ(m.getUserData(), c.common ? 1234 : 0);

        // Never copied.
        EXPECT_EQ(m.getMaterialId(), id);
        // The source has a count of 1 and is active, so zeros here show that the target kept its
        // own values.
        EXPECT_EQ(m.getRefCounter(), 0);
        EXPECT_EQ(m.m_stateBits, 0);
        EXPECT_EQ(m._getOldOpacity(), 1.0f);
        EXPECT_EQ(m.getDepthBufferReadWriteMode(), 0);
        EXPECT_EQ(m.m_impExpInfos[0].words[0], 0);
    }
    klMaterial m;
    m.copy(nullptr, KL_MATERIAL_COPY_ALL);
    EXPECT_EQ(m.getShininess(), 10.0f);
}

TEST(Material, ConstructObjectStartsOverUnderANewId)
{
    klMaterial m;
    fillMaterial(m);
    const int oldId = m.getMaterialId();
    // Works on a live object and resets it in place. The reference count drops from 1 to 0, and
    // whoever stored the old id no longer matches this material.
    m.constructObject();
    EXPECT_NE(m.getMaterialId(), oldId);
    EXPECT_STREQ(m.getName(), "");
    EXPECT_EQ(m.getRefCounter(), 0);
    EXPECT_EQ(m.getActiveState(), 0);
    EXPECT_EQ(m.getTextureId(0), -1);
    EXPECT_EQ(m.getTextureCtx(1), nullptr);
    EXPECT_STREQ(m.getTextureMapFilename(2), "");
    EXPECT_EQ(m.m_impExpInfos[0].words[0], 0);
    EXPECT_EQ(m.getUserData(), 0);
    EXPECT_EQ(m.getOpacity(), 1.0f);
    EXPECT_EQ(m.getGPUShaderProgramObjectId(), -1);
}

} // namespace
