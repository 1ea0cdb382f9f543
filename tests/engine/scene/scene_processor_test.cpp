/*
 * Checks the scene processor base class and its mirror subclass, which draws a reflection through
 * the stencil buffer. The mirror tests call the two hooks by hand on a recording core and compare
 * the order of the stencil and depth calls, while a journal notes when a mirror is rendered. The
 * fixture sets objects around the mirror; preprocessScene hides or reflects them and
 * postprocessScene puts them back. Since the second hook works on the state left by the first, its
 * test runs both and clears the records in between.
 */
#include "frame_fixture.h"
#include "test_object.h"

#include <kelvane/engine/scene/kl_scene_processor.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/render/material/kl_shader.h>

#include <support/virtual_slot.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing::ElementsAre;
using testing::IsEmpty;

TEST(SceneProcessor, NameIsBoundedAndActiveIsBitZero)
{
    klSceneProcessor processor;
    EXPECT_EQ(processor.isActive(), 1);
    const std::string longName(200, 'p');
    processor.setName(longName.c_str());
    EXPECT_EQ(std::string(processor.getName()), longName.substr(0, 126));
    // Only bit zero counts: 2 is binary 10 and reads back as inactive, 3 is binary 11 and reads
    // back as active.
    processor.setActive(2);
    EXPECT_EQ(processor.isActive(), 0);
    processor.setActive(3);
    EXPECT_EQ(processor.isActive(), 1);
    EXPECT_STREQ(klSceneProcessorMirror().getName(), "klSceneProcessorMirror");
}

// The multipass engine runs processors that hosts build apart from the kernel.
TEST(SceneProcessor, HooksKeepTheirSlots)
{
    if (!klTestSlots::READABLE)
        GTEST_SKIP() << "virtual table layout unknown here";
    // A new virtual function placed ahead of these two would shift their slots, and a processor
    // built against the old layout would then have the wrong function called.
    EXPECT_EQ(klTestSlots::slotOf(&klSceneProcessor::preprocessScene), 1);
    EXPECT_EQ(klTestSlots::slotOf(&klSceneProcessor::postprocessScene), 2);
}

namespace {

constexpr const char* ALL_BITS = "4294967295";

// A mirror at the origin facing +y, with objects on both sides of it.
class MirrorProcessor : public klFrameTest {
protected:
    MirrorProcessor()
        : m_scene(makeScene("mirrored"))
    {
        // Makes the matrix differ from a default klMatrix4, so the tests can tell a reflected
        // object from a restored one.
        m_reflection.m[13] = -2.0f;
        m_mirror.setName("mirror");
        m_mirror.m_journal = &m_journal;
        // The front, excluded and dull objects share y = 5, so only the exclusion list or the
        // reflection state can account for a different result.
        m_front = add("front", 5.0f);
        m_behind = add("behind", -5.0f);
        m_excluded = add("excluded", 5.0f);
        m_dull = add("dull", 5.0f);
        m_dull->setReflectionState(0);
        m_unseen = add("unseen", -5.0f);
        m_unseen->setRenderState(0);
        m_processor.addUnreflectableObject(m_excluded);
        core().clearCalls();
    }
    ~MirrorProcessor() override { scenes()->_destroyAllScenes(); }

    klTestObject* add(const char* name, float y)
    {
        klTestObject* object = makeObject(name, &m_journal);
        object->setReflectionState(1);
        object->getTripod()->setRelativePosition(0.0f, y, 0.0f);
        // Brings the transform up to date by hand, since the hooks are called here without running
        // a frame.
        object->updateTripod();
        m_scene->getRootObject()->addChild(object);
        return object;
    }
    std::vector<std::string> stencilCalls()
    {
        return core().callTexts({"_enable", "_disable", "_clearStencilBuffer", "_clearDepthBuffer",
            "_setStencilTestOperation", "_setStencilTestFunction"});
    }
    static bool reflectedBy(klObject* object, const klMatrix4& reflection)
    {
        return *object->getTripod()->getEffectMatrix() == reflection;
    }

    klScene* m_scene;
    // Declared before m_mirror, which points to it, so the journal is destroyed after the mirror.
    std::vector<std::string> m_journal;
    klCheckingObject m_mirror;
    klMatrix4 m_reflection;
    klSceneProcessorMirror m_processor;
    klTestObject* m_front;
    klTestObject* m_behind;
    klTestObject* m_excluded;
    klTestObject* m_dull;
    klTestObject* m_unseen;
};

} // namespace

TEST_F(MirrorProcessor, WithoutAMirrorBothHooksDoNothing)
{
    m_processor.setMirror(nullptr, &m_reflection);
    m_processor.preprocessScene(m_scene);
    m_processor.postprocessScene(m_scene);
    EXPECT_THAT(core().calls(), IsEmpty());
    EXPECT_THAT(m_journal, IsEmpty());
    EXPECT_EQ(m_front->isRenderable(), 1);
}

TEST_F(MirrorProcessor, PreprocessMarksTheMirrorAndPreparesTheReflection)
{
    m_processor.setMirror(&m_mirror, &m_reflection);
    EXPECT_EQ(m_mirror.isMirror(), 1);
    int colourWritesOffAtMark = 0;
    // Runs while the mirror is being drawn, so it captures how many _disable calls came before the
    // mark.
    m_mirror.check = [&] { colourWritesOffAtMark = core().countCalls("_disable"); };

    m_processor.preprocessScene(m_scene);

    // The stencil is cleared before the mirror marks it. The depth buffer is cleared after the
    // mark, so that depth left by the mirror cannot hide the reflection drawn later.
    EXPECT_THAT(stencilCalls(),
        ElementsAre("_enable(7)", "_clearStencilBuffer(0)", "_setStencilTestOperation(0, 0, 2)",
            std::string("_setStencilTestFunction(7, 1, ") + ALL_BITS + ")", "_disable(27)",
            std::string("_setStencilTestFunction(5, 1, ") + ALL_BITS + ")",
            "_setStencilTestOperation(0, 0, 0)", "_clearDepthBuffer(1)", "_enable(27)"));
    EXPECT_EQ(colourWritesOffAtMark, 1);
    EXPECT_THAT(m_journal, ElementsAre("render mirror"));
    // In front and reflectable: drawn reflected, with front faces culled.
    EXPECT_EQ(m_front->m_reflectionHidden, 0);
    EXPECT_TRUE(reflectedBy(m_front, m_reflection));
    EXPECT_EQ(m_front->getShader()->getFaceCullingState(), 1);
    EXPECT_EQ(m_front->getShader()->getFaceCullingMode(), 1);
    // Behind the mirror, excluded, or not reflectable: hidden.
    for (klTestObject* hidden : {m_behind, m_excluded, m_dull}) {
        SCOPED_TRACE(hidden->getName());
        // This flag tells objects hidden by the processor from m_unseen, which was switched off
        // beforehand and must stay off after post-processing.
        EXPECT_EQ(hidden->m_reflectionHidden, 1);
        EXPECT_EQ(hidden->isRenderable(), 0);
    }
    // Not drawn anyway: left unhidden, and reflected with the rest.
    EXPECT_EQ(m_unseen->m_reflectionHidden, 0);
    EXPECT_TRUE(reflectedBy(m_unseen, m_reflection));
}

TEST_F(MirrorProcessor, PostprocessDrawsTheMirrorOverTheReflectionAndRestoresTheObjects)
{
    m_processor.setMirror(&m_mirror, &m_reflection);
    klCheckingObject other;
    other.setName("other");
    other.m_journal = &m_journal;
    other.setMirrorState(1);
    other.setReflectionState(1);
    klTestObject plain;
    klLinkedList mirrors;
    mirrors.addNode(&m_mirror);
    mirrors.addNode(&other);
    mirrors.addNode(&plain);
    m_processor.setOtherMirrorsList(&mirrors);
    bool otherReflected = false;
    // Sampled during the draw, because the matrix is back to its default by the time the hook
    // returns.
    other.check = [&] { otherReflected = reflectedBy(&other, m_reflection); };
    std::vector<int> mirrorDepthTests;
    m_mirror.check = [&] { mirrorDepthTests.push_back(m_mirror.getShader()->getDepthTestFunction()); };
    m_processor.preprocessScene(m_scene);
    core().clearCalls();
    m_journal.clear();
    mirrorDepthTests.clear();

    m_processor.postprocessScene(m_scene);

    EXPECT_THAT(stencilCalls(),
        ElementsAre("_disable(27)", "_setStencilTestOperation(0, 0, 1)", "_enable(27)", "_disable(7)"));
    // m_mirror is in the list too, but is not drawn as another mirror: its two lines are the
    // stencil draw and the visible draw.
    EXPECT_THAT(m_journal, ElementsAre("render other", "render mirror", "render mirror"));
    EXPECT_TRUE(otherReflected);
    EXPECT_TRUE(reflectedBy(&other, klMatrix4()));
    // The first draw ignores depth and so covers the whole mirror area; the second uses the
    // less-than test again, so nearer objects can hide the mirror.
    EXPECT_THAT(mirrorDepthTests, ElementsAre(KL_CMP_ALWAYS, KL_CMP_LESS));
    for (klTestObject* object : {m_front, m_behind, m_excluded, m_dull}) {
        SCOPED_TRACE(object->getName());
        EXPECT_EQ(object->m_reflectionHidden, 0);
        EXPECT_EQ(object->isRenderable(), 1);
        EXPECT_EQ(object->getShader()->getFaceCullingMode(), 0);
        EXPECT_TRUE(reflectedBy(object, klMatrix4()));
    }
    EXPECT_EQ(m_unseen->isRenderable(), 0);

    // A hidden mirror is only drawn into the stencil.
    m_journal.clear();
    m_processor.setOtherMirrorsList(nullptr);
    m_mirror.setRenderState(0);
    m_processor.postprocessScene(m_scene);
    EXPECT_THAT(m_journal, ElementsAre("render mirror"));
}
