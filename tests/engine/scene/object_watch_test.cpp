/*
 * Checks that klObjectWatch lists objects without becoming their parent or owner. The test holds
 * objects that already have a parent, then releases one listing, deletes a held object and deletes
 * the watch, comparing the list read through heldBy() and the objects' parent and tripod links,
 * which the watch must leave alone.
 */
#include <kelvane/engine/scene/kl_object_watch.h>

#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_tripod.h>

#include <engine/scene/test_object.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

using testing::ElementsAre;

namespace {

std::vector<klObject*> heldBy(klObjectWatch& watch)
{
    std::vector<klObject*> held;
    watch.forEachHeld([&held](klObject* object) { held.push_back(object); });
    return held;
}

} // namespace

TEST(ObjectWatch, HoldsWithoutAdoptingAndForgetsWhatIsDeleted)
{
    useTestShaderCreator();
    klTestObject parent;
    auto* first = KL_TRACKED_NEW(klTestObject);
    auto* second = KL_TRACKED_NEW(klTestObject);
    parent.addChild(first);
    parent.addChild(second);
    klTripod elsewhere; // a node a host joined the second object to itself
    // Makes the tripod's parent differ from the object's parent, so a watch that touched either
    // link would show in the checks below.
    second->getTripod()->setParent(&elsewhere);

    auto* watch = KL_TRACKED_NEW(klObjectWatch);
    watch->hold(first);
    watch->hold(second);
    watch->hold(first);
    watch->hold(nullptr);
    watch->hold(watch);
    // Listings keep their order and repeats; null and the watch itself are not taken.
    EXPECT_THAT(heldBy(*watch), ElementsAre(first, second, first));
    EXPECT_EQ(first->getParent(), &parent);
    EXPECT_EQ(first->getTripod()->getParent(), parent.getTripod());
    EXPECT_EQ(second->getParent(), &parent);
    EXPECT_EQ(second->getTripod()->getParent(), &elsewhere);
    EXPECT_EQ(parent.getNumberOfChildren(), 2);

    // Takes out only the earliest of the two listings of first.
    watch->release(first);
    EXPECT_THAT(heldBy(*watch), ElementsAre(second, first));
    EXPECT_EQ(first->getParent(), &parent);

    KL_TRACKED_DELETE(first); // every listing of it goes
    EXPECT_THAT(heldBy(*watch), ElementsAre(second));
    EXPECT_EQ(watch->first(), second);

    // Deleting the watch deletes nothing it holds and leaves the parents alone.
    KL_TRACKED_DELETE(watch);
    EXPECT_EQ(parent.getChildByIndex(0), second);
    EXPECT_EQ(second->getParent(), &parent);
    EXPECT_EQ(second->getTripod()->getParent(), &elsewhere);
    EXPECT_EQ(second->m_destroyCalls, 0);

    klObjectWatch emptied;
    emptied.hold(second);
    emptied.hold(second);
    emptied.releaseAll();
    EXPECT_EQ(emptied.first(), nullptr);
    EXPECT_EQ(second->getParent(), &parent);
}
