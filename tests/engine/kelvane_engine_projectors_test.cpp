/*
 * Checks how the engine redraws scenes for projectors, and that the projector, mirror and
 * reflection-texture techniques send nothing to the core when the scene or list is absent or the
 * scene is inactive. Tests gather evidence in two ways: a probe engine handed to makeScene notes
 * the passes it is asked for, while the calls recorded by core() show what the standard engine
 * sends. The recording accumulates, so tests that examine it clear it first. Projectors are held
 * in tracked pointers, and the lists get raw pointers to them.
 */
#include <engine/scene/frame_fixture.h>

#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/mesh/procedural/kl_mesh_plane.h>
#include <kelvane/objects/effects/kl_mirror.h>
#include <kelvane/objects/effects/kl_projector.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Notes each projector pass as "scene-name projector-name", with the render state it was given.
class klProjectorProbe : public klProbeEngine {
public:
    void renderSceneProjector(klScene* scene, klProjector* projector) override
    {
        passes.push_back(std::string(scene->getName()) + " " + projector->getName());
        // Read during the pass, because the scene's current render state is null again once
        // renderSceneProjectors returns.
        statesSeen.push_back(scene->getCurrentRenderState());
    }
    std::vector<std::string> passes;
    std::vector<klRenderState*> statesSeen;
};

// The factory result is cast without a check, so each entity name must match the type it is cast
// to.
class Techniques : public klFrameTest {
protected:
    static klProjector* makeProjector(const char* texturedWith = nullptr)
    {
        auto* projector
            = static_cast<klProjector*>(klEntityFactory::getInstance()->createEntity("KL_ENTITY_PROJECTOR"));
        // Just the null test counts; the text is not read, so "slide" simply asks for a 4 by 4
        // texture.
        if (texturedWith != nullptr)
            projector->setProjectedTexture(klTextureManager::getInstance()->createTexture(
                                               4, 4, KL_RGB_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_HEAP),
                0);
        return projector;
    }
    // A plane of the standard engine's lists, 10 units in front of the camera and facing it.
    static klMeshPlane* addPlane(klScene* scene, float x)
    {
        auto* plane
            = static_cast<klMeshPlane*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH_PLANE"));
        plane->setWidth(2.0f);
        plane->setHeight(2.0f);
        // Planes are 2 wide, so x of -2 and 2 directly under the root cover -3 to -1 and 1 to 3
        // and leave a gap.
        plane->getTripod()->setRelativePosition(x, 0.0f, -10.0f);
        plane->getTripod()->setRelativeOrientation(90.0f, 1.0f, 0.0f, 0.0f);
        scene->getRootObject()->addChild(plane);
        return plane;
    }
};

TEST_F(Techniques, NothingIsDrawnWithoutAnActiveSceneAndAList)
{
    klScene* scene = makeScene("scene");
    klTrackedPtr<klProjector> projector(makeProjector("slide"));
    klMirror record;
    klLinkedList list;
    list.addNode(projector.get());
    // The lambdas give all three techniques one signature, so a single loop can put each through
    // the same refusals.
    const struct {
        const char* technique;
        std::function<void(klScene*, klLinkedList*)> run;
    } techniques[] = {
        {"projectors", [](klScene* s, klLinkedList* l) { engine()->renderSceneProjectors(s, l); }},
        {"stencil mirrors", [](klScene* s, klLinkedList* l) { engine()->renderSceneWithReflections(s, l); }},
        {"reflection textures",
            [](klScene* s, klLinkedList* l) { engine()->updateReflectionTextures(s, l, nullptr); }},
    };
    for (const auto& [technique, run] : techniques) {
        SCOPED_TRACE(technique);
        core().clearCalls();
        run(nullptr, &list);
        run(scene, nullptr);
        // Scene and list are both present now, which leaves the inactive state as the one reason
        // to draw nothing.
        scene->setActiveState(0);
        run(scene, &list);
        // Switched back on so that the next technique's call with a null list is refused for the
        // list alone.
        scene->setActiveState(1);
        EXPECT_THAT(core().calls(), IsEmpty());
    }
}

TEST_F(Techniques, EachActiveProjectorRedrawsTheSceneItIsGivenWithItsRenderState)
{
    // The probes are declared before the scenes that use them, and each scene is destroyed
    // explicitly while its probe still exists.
    klProjectorProbe first;
    klProjectorProbe second;
    klScene* a = makeScene("a", &first);
    klTrackedPtr<klProjector> p1(makeProjector());
    klTrackedPtr<klProjector> idle(makeProjector());
    klTrackedPtr<klProjector> p2(makeProjector());
    // The inactive projector sits between two active ones, so the expected passes show both the
    // skipping and the kept list order.
    idle->setActiveState(0);
    klLinkedList projectors;
    for (klProjector* p : {p1.get(), idle.get(), p2.get()})
        projectors.addNode(p);

    engine()->renderSceneProjectors(a, &projectors);
    EXPECT_THAT(
        first.passes, ElementsAre(std::string("a ") + p1->getName(), std::string("a ") + p2->getName()));
    EXPECT_THAT(first.statesSeen, ElementsAre(p1->getRenderState(), p2->getRenderState()));
    EXPECT_EQ(a->getCurrentRenderState(), nullptr);

    // A scene made after another was destroyed is drawn by its own engine, wherever it lies.
    scenes()->destroyScene(a);
    klScene* b = makeScene("b", &second);
    engine()->renderSceneProjectors(b, &projectors);
    // The first probe stays at its two earlier passes, so none of scene b's passes reached the
    // engine of the destroyed scene.
    EXPECT_EQ(first.passes.size(), 2u);
    EXPECT_EQ(second.passes.size(), 2u);
    scenes()->destroyScene(b);
}

TEST_F(Techniques, TheProjectorsParentIsLeftOutOfItsPassAndGetsItsStateBack)
{
    klScene* scene = makeScene("scene");
    klMeshPlane* carrier = addPlane(scene, -2.0f);
    addPlane(scene, 2.0f);
    klMeshPlane* hiddenChild = addPlane(scene, 0.0f);
    scene->getRootObject()->removeChild(hiddenChild);
    carrier->addChild(hiddenChild);
    // Hidden before the pass, so that giving the parent its state back can be told apart from
    // switching its whole subtree on.
    hiddenChild->setRenderState(0);
    klTrackedPtr<klProjector> projector(makeProjector("slide"));
    projector->setParentObject(carrier);
    klLinkedList projectors;
    projectors.addNode(projector.get());

    // A full render goes first and its calls are cleared, so the counts below belong to the
    // projector pass alone.
    engine()->renderScene(scene, KL_SCENE_PHASE_ALL);
    core().clearCalls();
    engine()->renderSceneProjectors(scene, &projectors);
    // The projector's record is applied once, then the other plane alone is drawn.
    EXPECT_EQ(core().countCalls("_applyRenderingStates"), 1);
    EXPECT_EQ(core().countCalls("_renderMultitexturedMesh_v1"), 1);
    EXPECT_EQ(carrier->isRenderable(), 1);
    EXPECT_EQ(hiddenChild->isRenderable(), 0);
    // Releasing the projector must leave its parent's children as they were: hiddenChild and
    // nothing else.
    projector.reset();
    EXPECT_EQ(carrier->isChildIn(hiddenChild, 0), 1);
    EXPECT_EQ(carrier->getNumberOfChildren(), 1);
}

} // namespace
