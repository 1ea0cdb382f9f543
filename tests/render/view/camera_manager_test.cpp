/*
 * Checks how the camera manager creates, finds, counts and destroys cameras, and which trace lines
 * it writes while doing so. A fixture registers a camera creator with the entity factory before
 * each test, and takes it away after destroying the cameras that are left. This matters because
 * manager and factory are singletons: whatever one test left in them would reach the next. Results
 * are read through the manager's lookups, through the calls a recording core collected, and
 * through the captured log text.
 */
#include <kelvane/render/view/kl_camera_manager.h>

#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/render/view/kl_camera.h>
#include <kelvane/render/view/kl_camera_creator.h>
#include <support/debug_log.h>
#include <support/recording_core.h>
#include <support/trace_lines.h>

#include <engine/scene/test_object.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The manager makes its cameras through the factory key the engine registers at start-up.
class CameraManagerTest : public ::testing::Test {
protected:
    CameraManagerTest()
    {
        useTestShaderCreator();
        klEntityFactory::getInstance()->registerCreator("KL_OBJECT_CAMERA", &m_creator);
    }
    // The order matters: the cameras go first, then the registration, and m_creator is destroyed
    // only after this body has run, so the factory is not left with a pointer to a dead creator.
    ~CameraManagerTest() override
    {
        manager()->destroyAllCameras();
        klEntityFactory::getInstance()->unregisterCreator("KL_OBJECT_CAMERA");
    }
    static klCameraManager* manager() { return klCameraManager::getInstance(); }

private:
    klCameraCreator m_creator;
};

} // namespace

TEST_F(CameraManagerTest, CreatesAndFindsCameras)
{
    klTestLog::startWithEveryLevel();
    klCamera* first = manager()->createCamera(nullptr);
    ASSERT_NE(first, nullptr);
    const std::string defaultName = "klCamera_" + std::to_string(first->getObjectId());
    EXPECT_EQ(std::string(first->getName()), defaultName);
    klCamera* second = manager()->createCamera("second");
    EXPECT_EQ(*second->getProjectionMatrix(), klMatrix4());
    EXPECT_EQ(manager()->getNumberOfCameras(), 2);

    EXPECT_EQ(manager()->getCamera(first->getObjectId()), first);
    EXPECT_EQ(manager()->getCamera("second"), second);
    EXPECT_EQ(manager()->getCamera("none"), nullptr);
    // The cast selects the lookup by name. A null name finds nothing, as an unknown name does.
    EXPECT_EQ(manager()->getCamera(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(manager()->getCameraByIndex(0), first);
    EXPECT_EQ(manager()->getCameraByIndex(1), second);
    // With two cameras the valid indices are 0 and 1, so -1 and 2 are the nearest values outside
    // the range on either side.
    EXPECT_EQ(manager()->getCameraByIndex(-1), nullptr);
    EXPECT_EQ(manager()->getCameraByIndex(2), nullptr);

    const std::string log = klTestLog::text();
    EXPECT_NE(log.find("klCameraManager::createCamera(): create default camera [" + defaultName + "] ok"),
        std::string::npos);
    EXPECT_NE(
        log.find("klCameraManager::createCamera(): create default camera [second] ok"), std::string::npos);
}

TEST_F(CameraManagerTest, MadeCamerasCarryTheirProjectionViewportAndView)
{
    klRecordingCore core;
    klViewport viewport;
    viewport.set(0, 0, 640, 480, 0.0f, 1.0f);
    const klVector4 position(0.0f, 0.0f, 10.0f, 1.0f);
    const klVector4 lookAt(0.0f, 0.0f, 0.0f, 1.0f);
    klVector4 up(0.0f, 2.0f, 0.0f, 1.0f);
    core.clearCalls();
    klCamera* perspective = manager()->createPerspectiveCamera(
        &viewport, &position, &lookAt, &up, 60.0f, 4.0f / 3.0f, 1.0f, 100.0f);
    // The view matrix is in the filter to show that it is not loaded: creation sends projection
    // and viewport, and leaves the view for a later update.
    EXPECT_EQ(core.callNames({"_setProjectionMatrix", "_setViewport", "_setViewMatrix"}),
        (std::vector<std::string> {"_setProjectionMatrix", "_setViewport"}));
    EXPECT_FLOAT_EQ(up.y, 1.0f); // normalised in place
    EXPECT_FLOAT_EQ(perspective->getFOV(), 60.0f);
    EXPECT_EQ(perspective->getViewport()->m_width, 640);
    perspective->_updateView();
    // N points from the look-at point back to the camera: (0, 0, 10) minus the origin, scaled to
    // length 1, gives z 1.
    EXPECT_NEAR(perspective->getN().z, 1.0f, 1e-5f);

    klCamera* ortho = manager()->createOrthographiqueCamera(
        &viewport, &position, &lookAt, &up, -1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 10.0f);
    EXPECT_EQ(ortho->_getProjectionType(), KL_CAMERA_ORTHOGRAPHIC_PROJECTION);
    EXPECT_EQ(manager()->getNumberOfCameras(), 2);
}

TEST_F(CameraManagerTest, DestroysOneOrAllAndLeavesNothingBehind)
{
    manager()->createCamera("a");
    klCamera* b = manager()->createCamera("b");
    manager()->createCamera("c");
    // The id is read while b is alive. After destroyCamera(b) the pointer must not be used, so the
    // later lookup goes by id.
    const int bId = b->getObjectId();

    klTestLog::startWithEveryLevel();
    // An id that belongs to no camera changes nothing and writes no line.
    manager()->destroyCamera(-12345);
    EXPECT_EQ(klTestLog::text().find("destroyCamera"), std::string::npos);
    EXPECT_EQ(manager()->getNumberOfCameras(), 3);

    klTestLog::startWithEveryLevel();
    manager()->destroyCamera(b);
    EXPECT_NE(klTestLog::text().find("klCameraManager::destroyCamera(): destroy camera [b] ok."),
        std::string::npos);
    EXPECT_EQ(manager()->getCamera(bId), nullptr);
    // Destroying b closes the gap: c moves from index 2 to index 1.
    EXPECT_EQ(std::string(manager()->getCameraByIndex(1)->getName()), "c");

    klTestLog::startWithEveryLevel();
    manager()->_shutdown();
    const std::string log = klTestLog::text();
    EXPECT_EQ(manager()->getNumberOfCameras(), 0);
    const auto a = log.find("klCameraManager::destroyAllCameras(): destroy camera [a] ok.");
    const auto c = log.find("klCameraManager::destroyAllCameras(): destroy camera [c] ok.");
    const auto done = log.find("klCameraManager::_shutdown(): ok");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(c, std::string::npos);
    // npos is the largest value of its type, so without this check a missing line would still pass
    // the c < done comparison.
    ASSERT_NE(done, std::string::npos);
    EXPECT_LT(a, c);
    EXPECT_LT(c, done);
}

TEST_F(CameraManagerTest, EveryLineGoesToTheFileAndTheDebuggerAtItsLevel)
{
    // The default names hold ids known only at run time, so they are copied out while the cameras
    // live and then used to build the expected lines.
    std::string names[3];
    const klTraceLines written = klTraceLinesOf([&names] {
        manager()->_startup();
        names[0] = manager()->createCamera(nullptr)->getName();
        klViewport viewport;
        names[1]
            = manager()
                  ->createPerspectiveCamera(&viewport, nullptr, nullptr, nullptr, 60.0f, 1.0f, 1.0f, 10.0f)
                  ->getName();
        names[2] = manager()
                       ->createOrthographiqueCamera(
                           &viewport, nullptr, nullptr, nullptr, -1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 1.0f)
                       ->getName();
        manager()->destroyCamera(manager()->getCameraByIndex(0));
        // Two cameras are left here, so shutting down writes two destroy lines, in creation order,
        // before its own.
        manager()->_shutdown();
    });
    klExpectTraces(klTraceLinesHolding(written, "klCameraManager::"),
        {
            {4, 3, "klCameraManager::_startup(): ok"},
            {5, 3, "klCameraManager::createCamera(): create default camera [" + names[0] + "] ok"},
            {5, 3, "klCameraManager::createPerspectiveCamera(): create camera [" + names[1] + "] ok."},
            {5, 3, "klCameraManager::createOrthographiqueCamera(): create camera [" + names[2] + "] ok."},
            {5, 3, "klCameraManager::destroyCamera(): destroy camera [" + names[0] + "] ok."},
            {5, 3, "klCameraManager::destroyAllCameras(): destroy camera [" + names[1] + "] ok."},
            {5, 3, "klCameraManager::destroyAllCameras(): destroy camera [" + names[2] + "] ok."},
            {4, 3, "klCameraManager::_shutdown(): ok"},
        });
}
