/*
 * Pins the virtual table position of selected operations in klPlugin and the interfaces built on
 * it. Code compiled separately against these classes calls through those positions, so adding,
 * removing or reordering a virtual function would break it without a compile error. A table pairs
 * each operation with its expected slot, and one loop compares them.
 */
#include <kelvane/engine/plugin/kl_plugin.h>
#include <kelvane/engine/plugin/kl_plugin_data_loader_2d_interface.h>
#include <kelvane/engine/plugin/kl_plugin_data_loader_3d_interface.h>
#include <kelvane/engine/plugin/kl_plugin_lens_flare_interface.h>
#include <kelvane/engine/plugin/kl_plugin_raytracer_interface.h>
#include <kelvane/engine/plugin/kl_plugin_sound_system_interface.h>
#include <kelvane/engine/plugin/kl_scene_post_processing_object_interface.h>

#include <support/virtual_slot.h>

#include <gtest/gtest.h>

namespace {

using klTestSlots::slotOf;

TEST(PluginInterfaces, EveryOperationSitsInItsSlot)
{
    // The layout of a member pointer depends on the ABI, so elsewhere the test is skipped rather
    // than failed.
    if (!klTestSlots::READABLE)
        GTEST_SKIP() << "member pointers are read as the x86-64 C++ ABI lays them out";
    // Overloaded names need a cast to pick one signature before their address can be taken. The
    // shared operations end at slot 19 and each interface starts its own at 20, so the sound
    // system, ending at 49, spans 30 slots.
    const struct {
        const char* operation;
        int slot;
        int expected;
    } cases[] = {
        {"startup", slotOf(&klPlugin::startup), 1},
        {"shutdown", slotOf(&klPlugin::shutdown), 2},
        {"setParam(int)", slotOf(static_cast<void (klPlugin::*)(int, void*)>(&klPlugin::setParam)), 3},
        {"setParamString(name)",
            slotOf(static_cast<void (klPlugin::*)(const char*, const char*)>(&klPlugin::setParamString)), 12},
        {"setParamVector4(int)",
            slotOf(static_cast<void (klPlugin::*)(int, klVector4)>(&klPlugin::setParamVector4)), 13},
        {"getParam(int)", slotOf(static_cast<klPluginParam* (klPlugin::*)(int)>(&klPlugin::getParam)), 15},
        {"getParamDescription(name)",
            slotOf(static_cast<const char* (klPlugin::*)(const char*)>(&klPlugin::getParamDescription)), 18},
        {"getNumParams", slotOf(&klPlugin::getNumParams), 19},
        {"2D loadFromMemory", slotOf(&klPluginDataLoader2dInterface::loadFromMemory), 20},
        {"2D saveToFile", slotOf(&klPluginDataLoader2dInterface::saveToFile), 22},
        {"3D load", slotOf(&klPluginDataLoader3dInterface::load), 20},
        {"3D save", slotOf(&klPluginDataLoader3dInterface::save), 21},
        {"post-processing process", slotOf(&klScenePostProcessingObjectInterface::process), 20},
        {"sound first", slotOf(&klPluginSoundSystemInterface::createSound), 20},
        {"sound last", slotOf(&klPluginSoundSystemInterface::update), 49},
        {"raytracer", slotOf(&klPluginRaytracerInterface::renderScene), 20},
        {"lens flare first", slotOf(&klPluginLensFlareInterface::setLightPosition), 20},
        {"lens flare last", slotOf(&klPluginLensFlareInterface::render), 29},
    };
    // EXPECT rather than ASSERT lets the loop go on, so one run reports each operation that has
    // moved.
    for (const auto& [operation, slot, expected] : cases)
        EXPECT_EQ(slot, expected) << operation;
}

} // namespace
