/*
 * Drives the one process-wide material manager through creation, lookup, renaming, destruction,
 * dumps and shutdown, and checks both its return values and the exact lines it logs. Because the
 * manager outlives each test, the fixture empties it first. Tests that compare log text start a
 * fresh log, act, and read it back with the times masked, so the order and number of lines count
 * as much as their wording. Several tests also compare the kernel heap's byte count before and
 * after, to show that destruction gives back what creation took.
 */
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <support/debug_log.h>
#include <support/file_text.h>
#include <support/kernel_creators.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// All tests share this instance, so whatever one test leaves listed is still there until the next
// SetUp().
klMaterialManager& manager()
{
    return *klMaterialManager::getInstance();
}

// Each test meets an empty manager whose default names start from 1.
class MaterialManager : public testing::Test {
protected:
    void SetUp() override
    {
        // A shutdown has an effect only on a started manager, so it is started first; the shutdown
        // then drops what an earlier test left and resets the default names. Creating materials
        // works without a further _startup(), and most tests rely on that.
        manager()._startup();
        manager()._shutdown();
    }

    // Built before SetUp() and destroyed after the test body, so it is in place for every
    // createMaterial() a test makes.
    klKernelCreators creators;
};

// Splits at newlines and drops them. Text after the last newline is not returned: "a\nb\nc" gives
// "a" and "b", so an unfinished last line would go unnoticed here.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The log so far, one entry per line, with each time replaced by the fixed text TIME so that whole
// lines can be compared.
std::vector<std::string> logLines()
{
    return linesOf(maskLogTimes(klTestLog::text()));
}

// Wraps a message as the log shows it at the most detailed level, after masking.
std::string detailed(const std::string& message)
{
    return "<**>[DETAILED_DEBUG]#TIME#" + message + "#";
}

// The line the entity factory writes when it makes the `count`-th material.
std::string madeByFactory(int count)
{
    return "<*>[DEBUG]#TIME#klEntityFactory::createEntity(): create [KL_ENTITY_MATERIAL] entity ok - "
           "NumEntities created=["
        + std::to_string(count) + "].#";
}

TEST_F(MaterialManager, DefaultNamesCountFromOneAndNamesAreFoundAgain)
{
    klTestLog::startWithEveryLevel();
    const int first = manager().createMaterial(nullptr);
    const int second = manager().createMaterial(nullptr);
    const int stone = manager().createMaterial("stone");
    // Creating under a name that is already listed returns the existing id and adds nothing. This
    // holds for a generated default name as well, which is why the count below is 3 after five
    // calls.
    EXPECT_EQ(manager().createMaterial("stone"), stone);
    EXPECT_EQ(manager().createMaterial("Kelvane_Default_Material_2"), second);

    EXPECT_EQ(manager().getNumMaterials(), 3);
    EXPECT_STREQ(manager().getMaterialName(first), "Kelvane_Default_Material_1");
    EXPECT_STREQ(manager().getMaterialName(second), "Kelvane_Default_Material_2");
    EXPECT_NE(first, second);
    EXPECT_NE(second, stone);

    // Each new material gives the factory's line first and then the manager's. The two repeated
    // names give only the manager's line, which shows that the name is looked up before the
    // factory is asked.
    const std::vector<std::string> expected = {
        madeByFactory(1),
        detailed("klMaterialManager::createMaterial(): material creation ok - materialID:"
            + std::to_string(first) + " - name:Kelvane_Default_Material_1."),
        madeByFactory(2),
        detailed("klMaterialManager::createMaterial(): material creation ok - materialID:"
            + std::to_string(second) + " - name:Kelvane_Default_Material_2."),
        madeByFactory(3),
        detailed("klMaterialManager::createMaterial(): material creation ok - materialID:"
            + std::to_string(stone) + " - name:stone."),
        detailed("klMaterialManager::createMaterial(): material name [stone] already exists."),
        detailed("klMaterialManager::createMaterial(): material name [Kelvane_Default_Material_2] already "
                 "exists."),
    };
    EXPECT_EQ(logLines(), expected);
}

TEST_F(MaterialManager, LinesOfSingleMaterialsAlsoReachTheDebugger)
{
    klTestLog::startWithEveryLevel();
    // Only the creation is captured, so the text found on stderr can come from that call alone.
    testing::internal::CaptureStderr();
    const int id = manager().createMaterial("glass");
    const std::string debugger = testing::internal::GetCapturedStderr();
    EXPECT_NE(debugger.find("name:glass."), std::string::npos) << debugger;

    // At the default level these lines are not written.
    klTraceManager::getInstance()->setTraceSeverity(KL_TRACE_NORMAL);
    manager().destroyMaterial(id);
    EXPECT_EQ(logLines().size(), 2u) << "the factory's line and the creation";
}

// Indexes follow the order of creation and close up when a material goes: once "a" is destroyed,
// "b" moves from index 1 to index 0, while its id stays the same.
TEST_F(MaterialManager, MaterialsAreFoundByIdNameAndIndex)
{
    const int a = manager().createMaterial("a");
    const int b = manager().createMaterial("b");
    klMaterial* ma = manager().getMaterial(a);
    ASSERT_NE(ma, nullptr);
    EXPECT_EQ(ma->getMaterialId(), a);
    EXPECT_EQ(manager().getMaterial("b")->getMaterialId(), b);
    EXPECT_EQ(manager().getMaterialByIndex(0), ma);
    EXPECT_EQ(manager().getMaterialByIndex(1)->getMaterialId(), b);

    // An id, name or index that is not listed gives a null pointer, and so do negative numbers and
    // a null name.
    EXPECT_EQ(manager().getMaterial(b + 1000), nullptr);
    EXPECT_EQ(manager().getMaterial(-1), nullptr);
    EXPECT_EQ(manager().getMaterial("c"), nullptr);
    EXPECT_EQ(manager().getMaterial(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(manager().getMaterialName(-1), nullptr);
    EXPECT_EQ(manager().getMaterialByIndex(2), nullptr);
    EXPECT_EQ(manager().getMaterialByIndex(-1), nullptr);

    // A destroyed material is no longer found by any road.
    EXPECT_EQ(manager().destroyMaterial(a), 1);
    EXPECT_EQ(manager().getMaterial(a), nullptr);
    EXPECT_EQ(manager().getMaterial("a"), nullptr);
    EXPECT_EQ(manager().getMaterialByIndex(0)->getMaterialId(), b);
    // Destroying the same id twice is harmless: the second call finds nothing and returns 0.
    EXPECT_EQ(manager().destroyMaterial(a), 0);
}

TEST_F(MaterialManager, ARenumberedMaterialIsFoundAndDestroyedUnderItsNewId)
{
    // Read before any material exists, so that the last check can show that renumbering does not
    // make the manager lose track of memory.
    const int before = klLLKMA::getHeapInfo()->currentBytes;
    const int a = manager().createMaterial("a");
    const int b = manager().createMaterial("b");
    klMaterial* ma = manager().getMaterial(a);
    klMaterial* mb = manager().getMaterial(b);
    // constructObject() gives a listed material a new id. The manager has to follow that change,
    // or lookups by id would go on answering to the old number.
    ma->constructObject();
    mb->constructObject();
    const int newA = ma->getMaterialId();
    ASSERT_NE(newA, a);

    EXPECT_EQ(manager().getMaterial(newA), ma);
    EXPECT_EQ(manager().getMaterial(mb->getMaterialId()), mb);
    // The old id is gone for lookup and for destruction alike, and the failed destruction leaves
    // both materials listed.
    EXPECT_EQ(manager().getMaterial(a), nullptr);
    EXPECT_EQ(manager().destroyMaterial(a), 0);
    EXPECT_EQ(manager().getNumMaterials(), 2);

    // A material that is not the manager's keeps the index as it was.
    klMaterial stranger;
    // This one lives on the stack and was never created through the manager, so its new id must
    // not make it findable.
    stranger.constructObject();
    EXPECT_EQ(manager().getMaterial(stranger.getMaterialId()), nullptr);

    // Removing the first of two renumbered materials shifts the second to index 0;
    // destroyAllMaterials() then has to free that one too for the byte count to match.
    EXPECT_EQ(manager().destroyMaterial(newA), 1);
    EXPECT_EQ(manager().getMaterialByIndex(0), mb);
    manager().destroyAllMaterials();
    EXPECT_EQ(manager().getNumMaterials(), 0);
    EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, before);
}

TEST_F(MaterialManager, LongNamesAreCutSoTheSameLongNameMakesAnotherMaterial)
{
    const std::string seventy(70, 'x');
    const int first = manager().createMaterial(seventy.c_str());
    // A stored name holds at most 63 characters, so 7 of the 70 are lost.
    EXPECT_EQ(std::string(manager().getMaterialName(first)), seventy.substr(0, 63));
    // The name is compared at its full 70 characters with the stored 63, so it does not match and
    // a second material is made. Both now carry the same stored name, and a lookup by it returns
    // the first.
    const int second = manager().createMaterial(seventy.c_str());
    EXPECT_NE(second, first);
    EXPECT_EQ(manager().getNumMaterials(), 2);
    EXPECT_EQ(manager().getMaterial(seventy.c_str()), nullptr);
    EXPECT_EQ(manager().getMaterial(seventy.substr(0, 63).c_str())->getMaterialId(), first);
}

TEST_F(MaterialManager, ReferencedMaterialsAreKeptUntilAllAreDestroyed)
{
    klTestLog::startWithEveryLevel();
    const int before = klLLKMA::getHeapInfo()->currentBytes;
    const int held = manager().createMaterial("held");
    manager().createMaterial("loose");
    klMaterial* material = manager().getMaterial(held);
    // A counter above zero makes destroyMaterial() refuse in its id, pointer and name forms, each
    // returning 0 and leaving the material listed.
    material->incRefCounter();

    EXPECT_EQ(manager().destroyMaterial(held), 0);
    EXPECT_EQ(manager().destroyMaterial(material), 0);
    EXPECT_EQ(manager().destroyMaterial("held"), 0);
    EXPECT_EQ(manager().getMaterial(held), material);

    // Released again, the pointer and the name forms destroy it as well.
    material->decRefCounter();
    EXPECT_EQ(manager().destroyMaterial(material), 1);
    EXPECT_EQ(manager().destroyMaterial("loose"), 1);
    EXPECT_EQ(manager().getNumMaterials(), 0);
    EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, before);

    const int kept = manager().createMaterial("kept");
    // destroyAllMaterials() does not heed the counter: "kept" is destroyed although it is still
    // referenced, so pointers to it must not be used afterwards.
    manager().getMaterial(kept)->incRefCounter();
    manager().createMaterial("other");
    manager().destroyAllMaterials();
    EXPECT_EQ(manager().getNumMaterials(), 0);
    EXPECT_EQ(manager().getMaterial(kept), nullptr);
    EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, before);
    // Equal byte counts alone would not show a block freed wrongly, so the heap's own count of bad
    // frees is checked as well.
    EXPECT_EQ(klLLKMA::getHeapInfo()->numBadFrees, 0);

    // Keeps only the lines about destruction, which leaves out those of the factory and of
    // creation. What remains tells the single form from the destroy-all form by the function named
    // in the line.
    std::vector<std::string> destroyed;
    for (const std::string& line : logLines())
        if (line.find("destroy") != std::string::npos)
            destroyed.push_back(line);
    const std::vector<std::string> expected = {
        detailed("klMaterialManager::destroyMaterial(): destroying material [held] ok."),
        detailed("klMaterialManager::destroyMaterial(): destroying material [loose] ok."),
        detailed("klMaterialManager::destroyAllMaterials(): destroying material [kept] ok."),
        detailed("klMaterialManager::destroyAllMaterials(): destroying material [other] ok."),
    };
    EXPECT_EQ(destroyed, expected) << "refusals are silent";
}

TEST_F(MaterialManager, DestroyingByPointerComparesAddressesOnly)
{
    manager().createMaterial("listed");
    klMaterial stranger;
    // The name equals that of the listed material, so a comparison by name would destroy "listed"
    // here; the pointer form must not.
    stranger.setName("listed");
    EXPECT_EQ(manager().destroyMaterial(&stranger), 0);
    // The casts choose the overload, since a bare nullptr would fit both the pointer and the name
    // form.
    EXPECT_EQ(manager().destroyMaterial(static_cast<const klMaterial*>(nullptr)), 0);
    EXPECT_EQ(manager().destroyMaterial(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(manager().getNumMaterials(), 1);
}

TEST_F(MaterialManager, OpaqueMeansExactlyOneAndTransparentBelowOne)
{
    const struct {
        const char* name;
        float opacity;
    } materials[] = {{"solid", 1.0f}, {"glass", 0.999f}, {"over", 1.5f}, {"smoke", 0.2f}, {"stone", 1.0f}};
    for (const auto& [name, opacity] : materials)
        manager().getMaterial(manager().createMaterial(name))->setOpacity(opacity);

    EXPECT_EQ(manager().getNumOfOpaqueMaterials(), 2);
    EXPECT_EQ(manager().getNumOfTransparentMaterials(), 2);
    // The index counts within the group, not in the whole list: "stone" is the fifth material
    // created but the opaque one at index 1.
    EXPECT_STREQ(manager().getOpaqueMaterialByIndex(0)->getName(), "solid");
    EXPECT_STREQ(manager().getOpaqueMaterialByIndex(1)->getName(), "stone");
    EXPECT_EQ(manager().getOpaqueMaterialByIndex(2), nullptr);
    EXPECT_STREQ(manager().getTransparentMaterialByIndex(0)->getName(), "glass");
    EXPECT_STREQ(manager().getTransparentMaterialByIndex(1)->getName(), "smoke");
    EXPECT_EQ(manager().getTransparentMaterialByIndex(2), nullptr);
    EXPECT_EQ(manager().getTransparentMaterialByIndex(-1), nullptr);

    // Reaches only materials with an opacity below 1. The others keep mode 0, among them "over"
    // with its 1.5.
    manager().setDepthBufferModeForTransparentMaterials(3);
    for (const auto& [name, opacity] : materials)
        EXPECT_EQ(manager().getMaterial(name)->getDepthBufferReadWriteMode(), opacity < 1.0f ? 3 : 0) << name;
}

TEST_F(MaterialManager, RenamingKeepsNamesApart)
{
    klTestLog::startWithEveryLevel();
    const int a = manager().createMaterial("a");
    const int b = manager().createMaterial("b");
    klMaterial* mb = manager().getMaterial(b);

    // A name held by another material is refused in both the id and the pointer form, and the old
    // name stays.
    EXPECT_EQ(manager().setMaterialName(b, "a"), 0);
    EXPECT_EQ(manager().setMaterialName(mb, "a"), 0);
    EXPECT_STREQ(mb->getName(), "b");
    EXPECT_EQ(manager().setMaterialName(a, "a"), 1) << "a material may keep its own name";
    EXPECT_EQ(manager().setMaterialName(mb, "b"), 1);
    // An unknown id or a null material also returns 0, but without a log line, as the list of
    // refusals at the end shows.
    EXPECT_EQ(manager().setMaterialName(b + 1000, "c"), 0);
    EXPECT_EQ(manager().setMaterialName(static_cast<klMaterial*>(nullptr), "c"), 0);

    EXPECT_EQ(manager().setMaterialName(b, "c"), 1);
    // Lookup by name follows a rename at once, whichever form made it.
    EXPECT_EQ(manager().getMaterial("c"), mb);
    EXPECT_EQ(manager().setMaterialName(mb, "d"), 1);
    EXPECT_STREQ(manager().getMaterialName(b), "d");
    // An empty or missing name changes nothing, yet is no failure.
    EXPECT_EQ(manager().setMaterialName(b, nullptr), 1);
    EXPECT_EQ(manager().setMaterialName(mb, ""), 1);
    EXPECT_STREQ(mb->getName(), "d");

    // Just two lines are expected, one for each attempt to take the name "a"; keeping one's own
    // name, a missing material and an empty name log nothing under this function.
    std::vector<std::string> refusals;
    for (const std::string& line : logLines())
        if (line.find("setMaterialName") != std::string::npos)
            refusals.push_back(line);
    const std::string refusal = detailed("klMaterialManager::setMaterialName(): name [a] already exists.");
    EXPECT_EQ(refusals, (std::vector<std::string> {refusal, refusal}));
}

TEST_F(MaterialManager, ActivatingOneMaterialDeactivatesTheOthers)
{
    const int a = manager().createMaterial("a");
    const int b = manager().createMaterial("b");
    // Set so that the later check can tell the two states apart: losing the active state must
    // leave the update state at 1.
    manager().getMaterial(a)->setUpdateState(1);
    manager().activeMaterial(a);
    EXPECT_EQ(manager().getMaterial(a)->getActiveState(), 1);
    EXPECT_EQ(manager().getMaterial(b)->getActiveState(), 0);
    // The pointer form behaves as the id form does: "b" becomes active and "a", active until now,
    // is switched off.
    manager().activeMaterial(manager().getMaterial(b));
    EXPECT_EQ(manager().getMaterial(a)->getActiveState(), 0);
    EXPECT_EQ(manager().getMaterial(a)->getUpdateState(), 1);
    EXPECT_EQ(manager().getMaterial(b)->getActiveState(), 1);
}

TEST_F(MaterialManager, AseIdsFindTheFirstMatch)
{
    klMaterial* a = manager().getMaterial(manager().createMaterial("a"));
    klMaterial* b = manager().getMaterial(manager().createMaterial("b"));
    klMaterial* c = manager().getMaterial(manager().createMaterial("c"));
    // Two materials share the number 4, so the lookup has to choose, and it takes the one created
    // earlier.
    b->m_aseId = 4;
    c->m_aseId = 4;
    EXPECT_EQ(manager()._getMaterialByASE_Id(4), b);
    EXPECT_EQ(manager()._getMaterialByASE_Id(5), nullptr);
    // The number that "a" got at creation is neither 4 nor 5, or the two lookups above would have
    // returned "a", the first in the list.
    EXPECT_EQ(manager()._getMaterialByASE_Id(a->m_aseId), a);
}

TEST_F(MaterialManager, StartAndShutdownAreLoggedOnceAndShutdownStartsOver)
{
    klTestLog::startWithEveryLevel();
    // One level less than full detail: the manager's own creation lines drop out and the factory's
    // stay, which keeps the expected list short.
    klTraceManager::getInstance()->setTraceSeverity(KL_TRACE_DEBUG);
    manager()._startup();
    // The second call in a row has no effect and logs nothing; the same goes for the second
    // _shutdown() below.
    manager()._startup();
    const int held = manager().createMaterial(nullptr);
    // A raised counter would stop destroyMaterial(), but _shutdown() empties the list all the
    // same.
    manager().getMaterial(held)->incRefCounter();
    manager()._shutdown();
    manager()._shutdown();
    EXPECT_EQ(manager().getNumMaterials(), 0) << "shutdown ignores the counters";

    manager()._startup();
    const int again = manager().createMaterial(nullptr);
    EXPECT_STREQ(manager().getMaterialName(again), "Kelvane_Default_Material_1");

    // The factory's count goes on to 2 across the manager's shutdown, while the default name
    // starts again from 1: the two counters are separate.
    const std::vector<std::string> expected = {
        "<*>[DEBUG]#TIME#klMaterialManager::_startup(): material manager started up ok.#",
        madeByFactory(1),
        "<*>[DEBUG]#TIME#klMaterialManager::_shutdown(): material manager shutted down ok.#",
        "<*>[DEBUG]#TIME#klMaterialManager::_startup(): material manager started up ok.#",
        madeByFactory(2),
    };
    EXPECT_EQ(logLines(), expected);
}

TEST_F(MaterialManager, DumpsWriteEveryMaterialToTheFileOnly)
{
    klTestLog::startWithEveryLevel();
    // Keeps the creation lines out of the log, so that it holds nothing but the dumps.
    klTraceManager::getInstance()->setTraceSeverity(KL_TRACE_NORMAL);
    const int id = manager().createMaterial("gold");
    klMaterial* gold = manager().getMaterial(id);
    gold->setGoldValues();
    // Comes after setGoldValues() so that 0.5 is what the dump shows, both as the opacity and as
    // the a value of all three colours.
    gold->setOpacity(0.5f);
    klTextureContext texture;
    gold->setTextureCtx(&texture, 0);
    // Only unit 0 is dumped, and by its context's id rather than the unit's texture id.
    gold->setTextureId(texture.m_tid + 1, 0);
    // Its texture sits on unit 1 only, so the dump of "plain" has no texture line and is one line
    // shorter than that of "gold".
    manager().getMaterial(manager().createMaterial("plain"))->setTextureCtx(&texture, 1);

    testing::internal::CaptureStderr();
    manager().dumpMaterial(id);
    // An unknown id still writes the START and END lines, with nothing between them.
    manager().dumpMaterial(-1);
    manager().dumpAllMaterials();
    // Unlike the creation lines, dumps do not reach stderr at all.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    const auto normal = [](const std::string& message) { return "<->[NORMAL]#TIME#" + message + "#"; };
    const std::vector<std::string> goldBlock = {
        normal("============ [Material name = gold] - id=" + std::to_string(id)),
        normal("Ambient r=0.247250  g=0.199500  b=0.074500  a=0.500000"),
        normal("Diffuse r=0.751640  g=0.606480  b=0.226480  a=0.500000"),
        normal("Specular r=0.628281  g=0.555802  b=0.366065  a=0.500000"),
        normal("Specular Exp=51.200001"),
        normal("Opacity=0.500000"),
        normal("Texture TU_0 tid=" + std::to_string(texture.m_tid)),
    };
    const std::string one = "klMaterialManager::dumpMaterial(): [************** ";
    const std::string all = "klMaterialManager::dumpAllMaterials(): [************** ";
    // 19 lines in order: START, the 7 of "gold" and END; START and END for the unknown id; then
    // the START of the full dump and "gold" again.
    std::vector<std::string> expected = {normal(one + "START DUMP ***************]")};
    expected.insert(expected.end(), goldBlock.begin(), goldBlock.end());
    expected.push_back(normal(one + "END DUMP ***************]"));
    expected.push_back(normal(one + "START DUMP ***************]"));
    expected.push_back(normal(one + "END DUMP ***************]"));
    expected.push_back(normal(all + "START DUMP ***************]"));
    expected.insert(expected.end(), goldBlock.begin(), goldBlock.end());
    const std::vector<std::string> lines = logLines();
    // The 7 further lines are the 6 of "plain" and the last END, 26 in all. A fatal check, because
    // the lines below index into the list by these sizes.
    ASSERT_EQ(lines.size(), expected.size() + 7);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(expected.size())),
        expected);
    const int plain = manager().getMaterial("plain")->getMaterialId();
    EXPECT_EQ(
        lines[expected.size()], normal("============ [Material name = plain] - id=" + std::to_string(plain)));
    EXPECT_EQ(lines.back(), normal(all + "END DUMP ***************]"));
}

// Forced destruction frees a texture whatever references it; no listed material is left
// pointing at its context, so a later dump reads nothing freed.
TEST_F(MaterialManager, ATextureDestroyedByForceIsTakenOffEveryMaterial)
{
    klTextureManager* textures = klTextureManager::getInstance();
    textures->_startup();
    klTexture* texture = textures->createTexture(4, 4, KL_RGBA_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_HEAP);
    klTexture* other = textures->createTexture(4, 4, KL_RGBA_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_HEAP);
    ASSERT_NE(texture, nullptr);
    klMaterial* gold = manager().getMaterial(manager().createMaterial("gold"));
    klMaterial* plain = manager().getMaterial(manager().createMaterial("plain"));
    // The texture is placed on two units of one material and on a second material, with another
    // texture between them, so that the removal has to visit every unit and every material and
    // still spare the other texture.
    gold->setTextureCtx(texture->getContext(), 0);
    gold->setTextureCtx(texture->getContext(), 3);
    gold->setTextureCtx(other->getContext(), 1);
    plain->setTextureCtx(texture->getContext(), 0);
    // Makes the texture count as referenced, the case in which only the forced state set below
    // gets it destroyed.
    texture->_incReferenceCounter();

    textures->_setForceTextureDestroyingState(1);
    textures->destroyTexture(texture);
    EXPECT_EQ(gold->getTextureCtx(0), nullptr);
    EXPECT_EQ(gold->getTextureCtx(3), nullptr);
    EXPECT_EQ(plain->getTextureCtx(0), nullptr);
    EXPECT_EQ(gold->getTextureCtx(1), other->getContext());
    manager().dumpAllMaterials();
    // Shutting the texture manager down destroys the remaining texture too, and unit 1 is cleared
    // in the same way.
    textures->_shutdown();
    EXPECT_EQ(gold->getTextureCtx(1), nullptr);
}

// A host that serves the key with its own creator gets its materials made there; with no
// creator at all the factory's refusal reaches the caller and nothing is listed.
TEST_F(MaterialManager, MaterialsComeFromTheCreatorOfTheirKey)
{
    klEntityFactory* factory = klEntityFactory::getInstance();
    klCountingCreator<klMaterialCreator> host;
    // The key has to be freed of its present creator before the host's can take it.
    factory->unregisterCreator("KL_ENTITY_MATERIAL");
    factory->registerCreator("KL_ENTITY_MATERIAL", &host);
    const int id = manager().createMaterial("host");
    // The creator's own record proves the road taken: it was asked once, and the object it made is
    // the very one the manager lists.
    EXPECT_EQ(host.made, 1);
    EXPECT_EQ(host.last, manager().getMaterial(id));
    EXPECT_STREQ(manager().getMaterialName(id), "host");

    // Has to happen before the test ends, since the factory was given the address of a local
    // object. It also sets up the second half, in which the key has no creator.
    factory->unregisterCreator("KL_ENTITY_MATERIAL");
    klExpectNoCreatorFor("KL_ENTITY_MATERIAL", [] { manager().createMaterial("orphan"); });
    // The one left is "host", which stays listed after its creator is unregistered; the failed
    // creation added no entry, not even an empty one.
    EXPECT_EQ(manager().getNumMaterials(), 1);
    EXPECT_EQ(manager().getMaterial("orphan"), nullptr);
}

} // namespace
