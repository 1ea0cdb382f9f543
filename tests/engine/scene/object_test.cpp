#include "test_object.h"

#include <support/debug_log.h>

#include <kelvane/kernel/kl_llkma.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

std::string defaultName(int id)
{
    return "klObject_" + std::to_string(id);
}

TEST(Object, FreshObjectHasItsDefaults)
{
    klTestObject object;
    EXPECT_EQ(object.isActive(), 1);
    EXPECT_EQ(object.isUpdatable(), 1);
    EXPECT_EQ(object.isRenderable(), 1);
    EXPECT_EQ(object.areChildrenRenderable(), 0);
    EXPECT_EQ(object.areChildrenUpdatable(), 0);
    EXPECT_EQ(object.getRenderingPriorityLevel(), 99999999);
    EXPECT_EQ(object.getName(), defaultName(object.getObjectId()));
    EXPECT_EQ(object._getSceneId(), -1);
    EXPECT_EQ(object.getParent(), nullptr);
    EXPECT_EQ(object.getComment(), nullptr);
    EXPECT_EQ(object.getGeometryType(), 2);
    EXPECT_EQ(object.m_remainingLife, 1.0f);
    // Reflectable, pickable, lens flares, children destruction, tripod update, render state
    // alterable: bits 1, 2, 4, 8, 10 and 11.
    EXPECT_EQ(object.getFlags(), 0xD16u);
    EXPECT_EQ(object._getObjectType(), KL_OBJECT_BASE);

    klTestObject next;
    EXPECT_GT(next.getObjectId(), object.getObjectId());
}

TEST(Object, TypeListHoldsTheWholeClassChain)
{
    klTestLog::startWithEveryLevel();
    klTestDerivedObject object;
    EXPECT_EQ(object._getObjectType(), klTestDerivedObject::typeId());
    EXPECT_EQ(object._isTypeOf(KL_OBJECT_BASE), 1);
    EXPECT_EQ(object._isTypeOf("KL_OBJECT_BASE"), 1);
    EXPECT_EQ(object._isTypeOf("KL_OBJECT_TEST_DERIVED"), 1);
    EXPECT_EQ(object._isTypeOf(KL_OBJECT_MESH), 0);
    EXPECT_EQ(object._isTypeOf("KL_OBJECT_MESH"), 0);
    EXPECT_EQ(object._isTypeOf(static_cast<const char*>(nullptr)), 0);

    object._setObjectType(KL_OBJECT_BASE, "SOMETHING_ELSE");
    EXPECT_EQ(object._getObjectType(), klTestDerivedObject::typeId());
    EXPECT_EQ(object._isTypeOf("SOMETHING_ELSE"), 0);
    EXPECT_THAT(klTestLog::text(),
        HasSubstr("klObject::_setObjectType(): object type [0] already exists for object ["
            + defaultName(object.getObjectId()) + "]."));

    // Only the first 64 characters of a type string are kept and compared.
    const std::string longType(80, 'T');
    object._setObjectType(klGenNewObjectType(), longType.c_str());
    EXPECT_EQ(object._isTypeOf(std::string(64, 'T').c_str()), 1);

    // A deeper chain keeps every type; the last one set is the object's type.
    const KL_OBJECT_TYPE fourth = klGenNewObjectType();
    const KL_OBJECT_TYPE fifth = klGenNewObjectType();
    object._setObjectType(fourth, "KL_OBJECT_FOURTH");
    object._setObjectType(fifth, "KL_OBJECT_FIFTH");
    EXPECT_EQ(object._getObjectType(), fifth);
    for (const char* type :
        {"KL_OBJECT_BASE", "KL_OBJECT_TEST_DERIVED", "KL_OBJECT_FOURTH", "KL_OBJECT_FIFTH"})
        EXPECT_EQ(object._isTypeOf(type), 1) << type;
    EXPECT_EQ(object._isTypeOf(fourth), 1);
    EXPECT_EQ(object._isTypeOf(std::string(64, 'T').c_str()), 1);
}

TEST(Object, FlagSettersStoreBitZeroOfTheirArgument)
{
    using Setter = void (klObject::*)(int);
    using Getter = int (klObject::*)() const;
    const struct {
        const char* name;
        Setter set;
        Getter get;
        std::uint32_t bit;
    } cases[] = {
        {"reflectable", &klObject::setReflectionState, &klObject::isReflectable, 1u << 1},
        {"pickable", &klObject::setPickingState, &klObject::isPickable, 1u << 2},
        {"mirror", &klObject::setMirrorState, &klObject::isMirror, 1u << 3},
        {"lens flare", &klObject::setUseWithLensFlareState, &klObject::getUseWithLensFlareState, 1u << 4},
        {"cube map", &klObject::setUseInCubeEnvMapState, &klObject::getUseInCubeEnvMapState, 1u << 5},
        {"tripod direction", &klObject::setUpdateTripodDirection, &klObject::getUpdateTripodDirection,
            1u << 6},
        {"tripod render", &klObject::setTripodRenderState, &klObject::getTripodRenderState, 1u << 7},
        {"children destruction", &klObject::setChildrenDestructionState,
            &klObject::getChildrenDestructionState, 1u << 8},
        {"shadow caster", &klObject::setLowResShadowCasterState, &klObject::getLowResShadowCasterState,
            1u << 9},
        {"tripod update", &klObject::setUpdateTripodState, &klObject::getUpdateTripodState, 1u << 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        klTestObject object;
        const std::uint32_t others = object.getFlags() & ~c.bit;
        (object.*c.set)(3);
        EXPECT_EQ((object.*c.get)(), 1);
        EXPECT_EQ(object.getFlags(), others | c.bit);
        (object.*c.set)(2);
        EXPECT_EQ((object.*c.get)(), 0);
        EXPECT_EQ(object.getFlags(), others);
    }

    klTestObject object;
    object.setMotionPathDepthTestState(1);
    EXPECT_EQ(object.getFlags() & (1u << 12), 1u << 12);
    object.setRenderStateAlterableState(3);
    EXPECT_EQ(object.isRenderStateAlterable(), 0);
    object.setRenderStateAlterableState(1);
    EXPECT_EQ(object.isRenderStateAlterable(), 1);
    object.setGeometryType(1);
    EXPECT_EQ(object.getFlags() & 1u, 1u);
    EXPECT_EQ(object.getGeometryType(), 1);
    object.setGeometryType(7);
    EXPECT_EQ(object.getGeometryType(), 2);
}

TEST(Object, StatesPassDownAsTheAlteringSwitchesSay)
{
    klTestObject root;
    klTestObject* child = makeObject("child");
    klTestObject* grandchild = makeObject("grandchild");
    klTestObject* fixed = makeObject("fixed");
    klTestObject* underFixed = makeObject("under fixed");
    root.addChild(child);
    child->addChild(grandchild);
    root.addChild(fixed);
    fixed->addChild(underFixed);

    root.setActiveState(0);
    EXPECT_EQ(grandchild->isActive(), 0);
    EXPECT_EQ(underFixed->isActive(), 0);
    child->setChildrenActiveStateAltering(0);
    root.setActiveState(1);
    EXPECT_EQ(child->isActive(), 1);
    EXPECT_EQ(grandchild->isActive(), 0);

    root.setUpdateState(0);
    EXPECT_EQ(underFixed->isUpdatable(), 0);
    root.setChildrenUpdateStateAltering(0);
    root.setUpdateState(1);
    EXPECT_EQ(root.isUpdatable(), 1);
    EXPECT_EQ(child->isUpdatable(), 0);

    // A child whose render state is not alterable keeps it, and so does its subtree.
    fixed->setRenderStateAlterableState(0);
    root.setRenderState(0);
    EXPECT_EQ(child->isRenderable(), 0);
    EXPECT_EQ(grandchild->isRenderable(), 0);
    EXPECT_EQ(fixed->isRenderable(), 1);
    EXPECT_EQ(underFixed->isRenderable(), 1);

    root.setAllChildrenTripodRenderState(1);
    EXPECT_EQ(root.getTripodRenderState(), 0);
    EXPECT_EQ(underFixed->getTripodRenderState(), 1);
    root.setAllChildrenBoundingBoxRenderState(1);
    root.setAllChildrenBoundingSphereRenderState(1);
    EXPECT_EQ(grandchild->isBoundingBoxRenderable(), 1);
    EXPECT_EQ(grandchild->isBoundingSphereRenderable(), 1);
    EXPECT_EQ(root.isBoundingBoxRenderable(), 0);
}

TEST(Object, WalksVisitEveryListingInPreOrderAndDescendIntoInactiveObjects)
{
    std::vector<std::string> journal;
    klTestObject root;
    klTestObject* a = makeObject("a", &journal);
    klTestObject* a1 = makeObject("a1", &journal);
    klTestObject* b = makeObject("b", &journal);
    klTestObject* b1 = makeObject("b1", &journal);
    root.addChild(a);
    a->addChild(a1);
    root.addChild(b);
    b->addChild(b1);
    b->setChildrenActiveStateAltering(0);
    b->setActiveState(0);
    a->setChildrenUpdateStateAltering(0);
    a->setUpdateState(0);
    root._setElapsedTime(2.5f);
    root._setTimeQuantum(0.25f);

    root.updateAllChildren();
    EXPECT_THAT(journal, ElementsAre("update a1", "update b1"));
    EXPECT_EQ(b1->getElapsedTime(), 2.5f);
    EXPECT_EQ(b1->getTimeQuantum(), 0.25f);
    EXPECT_EQ(b1->getInverseTimeQuantum(), 4.0f);

    journal.clear();
    root.renderAllChildren();
    EXPECT_THAT(journal, ElementsAre("render a", "render a1", "render b1"));

    std::vector<std::string> visited;
    root.walkThroughChildrenTree(
        [](klObject* object, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(object->getName());
        },
        &visited);
    EXPECT_THAT(visited, ElementsAre("a", "a1", "b", "b1"));
    root.walkThroughChildrenTree(nullptr, nullptr);

    root.clearAllChildren();
    EXPECT_EQ(a1->m_clearCalls, 1);
    EXPECT_EQ(root.m_clearCalls, 0);
}

TEST(Object, TimeQuantumZeroKeepsTheInverse)
{
    klTestObject object;
    object._setTimeQuantum(0.5f);
    object._setTimeQuantum(0.0f);
    EXPECT_EQ(object.getTimeQuantum(), 0.0f);
    EXPECT_EQ(object.getInverseTimeQuantum(), 2.0f);
}

TEST(Object, NameAndCommentAreBoundedAndNullIsIgnored)
{
    klTestObject object;
    const std::string before = object.getName();
    object.setName(nullptr);
    object.setName("");
    EXPECT_EQ(object.getName(), before);
    object.setName(std::string(200, 'n').c_str());
    EXPECT_EQ(std::string(object.getName()), std::string(127, 'n'));

    object.setComment(nullptr);
    EXPECT_EQ(object.getComment(), nullptr);
    const std::int32_t bytes = klLLKMA::getHeapInfo()->currentBytes;
    object.setComment(std::string(600, 'c').c_str());
    EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, bytes + 512);
    EXPECT_EQ(std::string(object.getComment()), std::string(511, 'c'));
    object.setComment("short");
    EXPECT_STREQ(object.getComment(), "short");
    EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, bytes + 512);
}

TEST(Object, AttributeStackRestoresWhatItsMaskSavedAndHoldsFourLevels)
{
    klTestObject parent;
    klTestObject* object = makeObject("object");
    parent.addChild(object);
    object->getTripod()->setRelativePosition(1.0f, 2.0f, 3.0f);
    const std::uint32_t flags = object->getFlags();

    object->pushAttribs(KL_OBJECT_ATTRIB_TRIPOD | KL_OBJECT_ATTRIB_STATES);
    object->setMirrorState(1);
    object->setActiveState(0);
    object->setBoundingBoxRenderState(1);
    object->getTripod()->setRelativePosition(9.0f, 9.0f, 9.0f);
    object->popAttribs();
    EXPECT_EQ(object->getFlags(), flags);
    EXPECT_EQ(object->isActive(), 1);
    EXPECT_EQ(object->isBoundingBoxRenderable(), 0);
    EXPECT_EQ(object->getTripod()->getRelativePosition()->x, 1.0f);
    EXPECT_EQ(object->getTripod()->getParent(), parent.getTripod());

    // Only the tripod: the states stay as changed.
    object->pushAttribs(KL_OBJECT_ATTRIB_TRIPOD);
    object->setMirrorState(1);
    object->popAttribs();
    EXPECT_EQ(object->isMirror(), 1);

    for (int level = 0; level < 5; ++level) {
        object->setRenderingPriorityLevel(level);
        object->setBoundingSphereRenderState(level % 2);
        object->pushAttribs(KL_OBJECT_ATTRIB_STATES);
    }
    object->setBoundingSphereRenderState(7);
    // The fifth push was ignored, so the first pop gives back the fourth level's state.
    object->popAttribs();
    EXPECT_EQ(object->isBoundingSphereRenderable(), 1);
    for (int i = 0; i < 5; ++i)
        object->popAttribs();
    EXPECT_EQ(object->isBoundingSphereRenderable(), 0);
}

TEST(Object, PlaneEquationAndSideOfAnotherObject)
{
    klTestObject plane;
    plane.getTripod()->setRelativePosition(0.0f, 2.0f, 0.0f);
    plane.getTripod()->setRelativeOrientation(90.0f, 1.0f, 0.0f, 0.0f);
    float abcd[4];
    plane.getPlaneEquation(abcd);
    // Turned 90 degrees about x, the Y axis points along +z.
    EXPECT_NEAR(abcd[0], 0.0f, 1e-5f);
    EXPECT_NEAR(abcd[1], 0.0f, 1e-5f);
    EXPECT_NEAR(abcd[2], 1.0f, 1e-5f);
    EXPECT_NEAR(abcd[3], 0.0f, 1e-5f);

    klTestObject above;
    above.getTripod()->setRelativePosition(0.0f, 2.0f, 5.0f);
    above.updateTripod();
    klTestObject below;
    below.getTripod()->setRelativePosition(0.0f, 2.0f, -5.0f);
    below.updateTripod();
    klTestObject beside;
    beside.getTripod()->setRelativePosition(4.0f, 2.0f, 0.0f);
    beside.updateTripod();
    EXPECT_EQ(plane.findObjectLocation(&above), 1);
    EXPECT_EQ(plane.findObjectLocation(&below), -1);
    EXPECT_EQ(plane.findObjectLocation(&beside), 0);
}

TEST(Object, RandomValuesComeFromTheObjectsOwnGenerator)
{
    klTestObject first;
    klTestObject second;
    // Unseeded generators start alike, so two objects draw the same sequence.
    EXPECT_EQ(first.genRandomU32Value(), second.genRandomU32Value());
    for (int i = 0; i < 100; ++i) {
        const float f = first.genRandomFloatValue();
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
        const float r = first.randomFloat(-2.0f, 3.0f);
        EXPECT_GE(r, -2.0f);
        EXPECT_LE(r, 3.0f);
    }
}

} // namespace

namespace {

TEST(Object, DestroyThenConstructRebuildsTheBasePart)
{
    useTestShaderCreator();
    klTestLog::startWithEveryLevel();
    const std::int32_t before = klLLKMA::getHeapInfo()->currentBytes;
    {
        klTestDerivedObject object;
        object.addChild(makeObject("child"));
        object.setComment("note");
        object.createMotionPath(10);
        object.setMirrorState(1);
        const int oldId = object.getObjectId();

        object.destroyObject();
        EXPECT_EQ(object.getNumberOfChildren(), 0);
        EXPECT_EQ(object.getComment(), nullptr);
        EXPECT_EQ(object.getMotionPath(), nullptr);
        EXPECT_EQ(object.getShader(), nullptr);
        // Destroying twice finds nothing more to release.
        object.destroyObject();

        object.constructObject();
        EXPECT_GT(object.getObjectId(), oldId);
        EXPECT_EQ(object.getName(), defaultName(object.getObjectId()));
        EXPECT_EQ(object._getObjectType(), KL_OBJECT_BASE);
        EXPECT_EQ(object.isMirror(), 0);
        EXPECT_NE(object.getShader(), nullptr);
    }
    EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, before);
}

} // namespace
