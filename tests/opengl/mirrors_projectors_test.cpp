#include "opengl/gl_scene_fixture.h"

#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/engine/scene/kl_scene_manager.h>
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/mesh/kl_mesh_data.h>
#include <kelvane/mesh/procedural/kl_mesh_plane.h>
#include <kelvane/objects/effects/kl_mirror.h>
#include <kelvane/objects/effects/kl_projector.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/material/kl_shader_program.h>
#include <kelvane/render/texture/kl_memory_texture_descriptor.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_manager.h>
#include <kelvane/render/view/kl_camera.h>
#include <kelvane/render/view/kl_camera_manager.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

const klGLPixel kBlack {0, 0, 0, 255};
const klGLPixel kWhite {255, 255, 255, 255};
const klGLPixel kRed {255, 0, 0, 255};
const klGLPixel kGreen {0, 255, 0, 255};
const klGLPixel kGrey {128, 128, 128, 255};

// The shared scene: a point (x, y, z) shows at column and row 32 (1 + x / (10 - z)),
// 32 (1 + y / (10 - z)) of the 64 x 64 surface. The objects are unlit and show their vertex
// colours.
class GLMirrorsAndProjectors : public klGLSceneTest {
protected:
    // An unlit, two-sided rectangle from (x0, y0) to (x1, y1) at depth z, in one colour, its
    // transform at its centre (which tells the mirrors which side it is on). Two-sided, since a
    // mirror behind it sees its back.
    klMesh* addRectangle(float x0, float y0, float x1, float y1, float z, const klGLPixel& color)
    {
        auto* mesh = static_cast<klMesh*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH"));
        klMeshData& data = *mesh->m_pMeshData;
        data.m_numVertices = 4;
        data.m_pVertices = KL_TRACKED_NEW_ARRAY(klVertex, 4);
        data.m_numFaces = 2;
        data.m_pFaces = KL_TRACKED_NEW_ARRAY(klMeshFace, 2);
        const float cx = (x0 + x1) / 2.0f;
        const float cy = (y0 + y1) / 2.0f;
        const float corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
        for (int k = 0; k < 4; ++k) {
            data.m_pVertices[k].position = klVector4(corners[k][0] - cx, corners[k][1] - cy, 0.0f, 1.0f);
            data.m_pVertices[k].color.set(color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, 1.0f);
        }
        data.m_pFaces[0] = klMeshFace {{0, 1, 2}};
        data.m_pFaces[1] = klMeshFace {{2, 1, 3}};
        mesh->getShader()->setLightingState(0);
        mesh->getShader()->setFaceCullingState(0);
        mesh->getTripod()->setRelativePosition(cx, cy, z);
        m_scene->getRootObject()->addChild(mesh);
        mesh->_update();
        return mesh;
    }

    // A red and green card facing the camera, red on the left: x from x0 to x0 + 3, y from -3
    // to 3, at z = 4.
    void addCard(float x0)
    {
        addRectangle(x0, -3.0f, x0 + 1.5f, 3.0f, 4.0f, kRed);
        addRectangle(x0 + 1.5f, -3.0f, x0 + 3.0f, 3.0f, 4.0f, kGreen);
    }

    // A mirror of `w` x `h` units facing +z, centred on (x, y, z): a plane in its own XZ plane,
    // turned so that its Y axis (the reflecting side) points at the camera.
    klMeshPlane* addMirror(float x, float y, float z, float w, float h, klTexture* texture = nullptr)
    {
        auto* mirror
            = static_cast<klMeshPlane*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH_PLANE"));
        mirror->setWidth(w);
        mirror->setHeight(h);
        mirror->setWidthSegments(1);
        mirror->setHeightSegments(1);
        klShader* shader = mirror->getShader();
        shader->setLightingState(0);
        if (texture != nullptr) {
            // A material of its own: the default one is shared by every object.
            shader->delKLDefaultMaterial();
            const int materialId = shader->createNewMaterial("mirror");
            shader->setTextureId(materialId, texture->getTextureID(), 0);
            shader->setTexturingState(1);
        }
        mirror->getTripod()->setRelativePosition(x, y, z);
        mirror->getTripod()->setRelativeOrientation(90.0f, 1.0f, 0.0f, 0.0f);
        m_scene->getRootObject()->addChild(mirror);
        mirror->_update();
        return mirror;
    }

    klTexture* makeTexture(int size, const std::vector<klGLPixel>& rgb)
    {
        std::vector<std::uint8_t> bytes;
        for (const klGLPixel& p : rgb)
            bytes.insert(bytes.end(), {p[0], p[1], p[2]});
        klMemoryTextureDescriptor image {bytes.data(), KL_RGB_BYTE_PIXEL_FORMAT, size, size};
        return klTextureManager::getInstance()->createTextureFromMemory(&image, 0, KL_TEXTURE_MEMORY_HEAP);
    }

    // One split frame: cleared to black, the scene drawn by `draw`.
    template <class Draw> void frame(Draw draw)
    {
        KelvaneEngine* engine = KelvaneEngine::getInstance();
        engine->clearColorBuffer(0.0f, 0.0f, 0.0f, 1.0f);
        engine->setClearColorBufferState(1);
        engine->setClearDepthBufferState(1);
        engine->setClearStencilBufferState(1);
        engine->prepareFrameRendering(wrc());
        draw(engine);
        engine->finalizeFrameRendering(nullptr);
    }

    void expectPixels(const std::vector<std::pair<std::pair<int, int>, klGLPixel>>& probes)
    {
        for (const auto& [at, color] : probes) {
            const klGLPixel seen = pixel(at.first, at.second);
            EXPECT_EQ(seen, color) << "at " << at.first << ", " << at.second << ": " << int(seen[0]) << " "
                                   << int(seen[1]) << " " << int(seen[2]);
        }
    }
};

TEST_F(GLMirrorsAndProjectors, AProjectorThrowsItsImageOntoTheFloorTheRightWayRound)
{
    // A white floor across the view; the projector 5 units in front of it looks straight at it.
    addRectangle(-10.0f, -10.0f, 10.0f, 10.0f, 0.0f, kWhite);
    // An 8 x 8 slide in a white frame: red on the left, green on the right. Multiplied into the
    // floor, the frame leaves the floor white around the image.
    std::vector<klGLPixel> slide;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            slide.push_back(x == 0 || y == 0 || x == 7 || y == 7 ? kWhite : (x < 4 ? kRed : kGreen));
    klProjector* projector
        = static_cast<klProjector*>(klEntityFactory::getInstance()->createEntity("KL_ENTITY_PROJECTOR"));
    projector->setProjectedTexture(makeTexture(8, slide), 0);
    projector->setProjectedTextureBlendingFactors(KL_BLEND_DST_COLOR, KL_BLEND_ZERO);
    projector->setProjectorPosition(0.0f, 0.0f, 5.0f);
    klProjector* idle
        = static_cast<klProjector*>(klEntityFactory::getInstance()->createEntity("KL_ENTITY_PROJECTOR"));
    idle->setProjectedTexture(makeTexture(8, std::vector<klGLPixel>(64, kBlack)), 0);
    idle->setProjectorPosition(0.0f, 0.0f, 5.0f);
    idle->setActiveState(0);
    klLinkedList projectors;
    projectors.addNode(projector);
    projectors.addNode(idle);

    frame([&](KelvaneEngine* engine) {
        engine->renderScene(m_scene, KL_SCENE_PHASE_ALL);
        engine->renderSceneProjectors(m_scene, &projectors);
    });
    // The image spans x from -2.9 to 2.9 (a 60-degree cone 5 units long), its red and green
    // from -2.2 to 2.2; the inactive black projector leaves no trace.
    expectPixels({{{28, 32}, kRed}, {{36, 32}, kGreen}, {{28, 28}, kRed}, {{36, 36}, kGreen},
        {{5, 5}, kWhite}, {{58, 32}, kWhite}, {{32, 58}, kWhite}});
    KL_TRACKED_DELETE(idle);
    KL_TRACKED_DELETE(projector);
}

TEST_F(GLMirrorsAndProjectors, AStencilMirrorShowsTheReflectionInsideItselfOnly)
{
    addCard(2.5f);
    // The mirror at z = 0 covers the lower half of the view, below y = 0 (row 32).
    klMeshPlane* mirror = addMirror(0.0f, -4.5f, 0.0f, 18.0f, 9.0f);
    klLinkedList mirrors;
    mirrors.addNode(mirror);

    frame([&](KelvaneEngine* engine) { engine->renderSceneWithReflections(m_scene, &mirrors); });
    // The card itself from column 45 on; its reflection 4 units behind the mirror, red still on
    // the left, from columns 38 to 43, cut off above the mirror's edge.
    expectPixels({{{48, 28}, kRed}, {{56, 28}, kGreen}, {{39, 28}, kRed}, {{42, 28}, kGreen},
        {{39, 36}, kBlack}, {{42, 36}, kBlack}, {{20, 28}, kBlack}});
    EXPECT_EQ(mirror->isRenderable(), 1);
}

TEST_F(GLMirrorsAndProjectors, EachOfTwoStencilMirrorsShowsOnlyItsOwnReflection)
{
    // One card on each side. The left mirror stands 6 units back, the right one at z = 0; the
    // right mirror, drawn second, reflects the left card to columns 21 to 27, in front of the
    // left mirror: those pixels show the left mirror's reflection alone.
    addCard(-5.0f);
    addCard(2.5f);
    klMeshPlane* left = addMirror(-8.5f, 0.0f, -6.0f, 15.0f, 20.0f);
    klMeshPlane* right = addMirror(8.5f, 0.0f, 0.0f, 15.0f, 20.0f);
    klLinkedList mirrors;
    mirrors.addNode(left);
    mirrors.addNode(right);

    frame([&](KelvaneEngine* engine) { engine->renderSceneWithReflections(m_scene, &mirrors); });
    expectPixels({// the left card in the left mirror, 16 units behind it
        {{26, 32}, kRed}, {{28, 32}, kGreen},
        // the right card in the right mirror
        {{39, 32}, kRed}, {{42, 32}, kGreen},
        // no trace of the right mirror's reflection in the left one
        {{22, 32}, kBlack}, {{25, 32}, kBlack}});
}

TEST_F(GLMirrorsAndProjectors, TheMirrorPassesLeaveEveryObjectAsRenderableAsItWas)
{
    // A parent that is not reflected, hidden in the reflections, with a child that shows in
    // them and one that the host hid.
    klMesh* parent = addRectangle(-9.0f, 5.0f, -7.0f, 7.0f, 4.0f, kGrey);
    parent->setReflectionState(0);
    klMesh* shown = addRectangle(-6.0f, 5.0f, -4.0f, 7.0f, 4.0f, kGrey);
    klMesh* hidden = addRectangle(-3.0f, 5.0f, -1.0f, 7.0f, 4.0f, kGrey);
    for (klMesh* child : {shown, hidden}) {
        m_scene->getRootObject()->removeChild(child);
        parent->addChild(child);
    }
    hidden->setRenderState(0);
    klMeshPlane* mirror = addMirror(0.0f, -4.5f, 0.0f, 18.0f, 9.0f);
    klLinkedList mirrors;
    mirrors.addNode(mirror);
    klTexture* texture = klTextureManager::getInstance()->createTexture(
        width(), height(), KL_RGB_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_HEAP);
    klMirror record;
    record.init(mirror, texture);
    klLinkedList records;
    records.addNode(&record);

    frame([&](KelvaneEngine* engine) { engine->renderSceneWithReflections(m_scene, &mirrors); });
    frame([&](KelvaneEngine* engine) {
        engine->updateReflectionTextures(m_scene, &records, nullptr);
        engine->renderScene(m_scene, KL_SCENE_PHASE_ALL);
    });
    EXPECT_EQ(parent->isRenderable(), 1);
    EXPECT_EQ(shown->isRenderable(), 1);
    EXPECT_EQ(hidden->isRenderable(), 0);
    EXPECT_EQ(mirror->isRenderable(), 1);
    EXPECT_EQ(m_scene->getRenderTarget(), KL_SCENE_RENDER_TARGET_WINDOW);
    EXPECT_EQ(m_scene->getTargetTexture(), nullptr);
}

TEST_F(GLMirrorsAndProjectors, AReflectionTextureLaysTheReflectionOntoTheMirror)
{
    addCard(2.5f);
    klTexture* texture = klTextureManager::getInstance()->createTexture(
        width(), height(), KL_RGB_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_HEAP);
    ASSERT_NE(texture, nullptr);
    klMeshPlane* mirror = addMirror(0.0f, -4.5f, 0.0f, 18.0f, 9.0f, texture);
    // A record without object or texture is passed over.
    klMirror empty;
    klMirror record;
    record.init(mirror, texture);
    klLinkedList mirrors;
    mirrors.addNode(&empty);
    mirrors.addNode(&record);

    // A frame first, as in a host's loop: the camera then stands where it looks from.
    frame([&](KelvaneEngine* e) { e->renderScene(m_scene, KL_SCENE_PHASE_ALL); });
    // A program used in the reflection sees a position in the reflected view: (0, 0, 4) comes
    // to (0, 0, -4) behind the mirror, 14 units in front of the camera.
    klTrackedPtr<klShaderProgramObject> program(static_cast<klShaderProgramObject*>(
        klEntityFactory::getInstance()->createEntity("KL_ENTITY_SHADER_PROGRAM")));
    klVector4 lamp(0.0f, 0.0f, 4.0f, 1.0f);
    klShaderProgReflectionUpdate update {program.get(), "lampInView", &lamp};
    klLinkedList updates;
    updates.addNode(&update);
    KelvaneEngine::getInstance()->updateReflectionTextures(m_scene, &mirrors, &updates);
    const klShaderProgramConstant* seen = program->getShaderConstant("lampInView");
    ASSERT_NE(seen, nullptr);
    EXPECT_NEAR(seen->m_vector.x, 0.0f, 1e-4f);
    EXPECT_NEAR(seen->m_vector.z, -14.0f, 1e-4f);
    EXPECT_EQ(texture->getUseTransformationMatrixState(), 1);
    // The camera is back as it was.
    EXPECT_EQ(m_camera->getViewport()->m_width, width());
    EXPECT_EQ(*m_camera->getReflectionMatrix(), klMatrix4());
    EXPECT_FLOAT_EQ(m_camera->getPosition().z, 10.0f);
    frame([&](KelvaneEngine* e) { e->renderScene(m_scene, KL_SCENE_PHASE_ALL); });
    // As in the stencil mirror: red still on the left, and nothing above the mirror's edge.
    expectPixels({{{48, 28}, kRed}, {{56, 28}, kGreen}, {{39, 28}, kRed}, {{42, 28}, kGreen},
        {{39, 36}, kBlack}, {{42, 36}, kBlack}});
}

} // namespace
