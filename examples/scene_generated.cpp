// Geometry the kernel makes itself: hills raised from a height image, a Bezier patch rippling
// over its control grid, a Delaunay mesh of scattered coloured points, a ring of quads drawn as
// one batch, a shockwave spreading over the floor, and a knot of rings whose baked ambient
// occlusion shows as vertex colours.

#include "demo_scenes.h"

#include <kelvane/kelvane.h>

#include <cmath>
#include <vector>

namespace {

constexpr float kTwoPi = 6.2831853f;

class GeneratedScene final : public DemoScene {
public:
    DemoView view() const override
    {
        return {klVector4(0.0f, 30.0f, -60.0f, 1.0f), 480.0f, 26.0f, 80.0f, {0.55f, 0.62f, 0.72f}, 500.0f,
            1500.0f};
    }

    void build(klScene* scene) override
    {
        scene->setGlobalAmbientLightColor(0.3f, 0.3f, 0.32f, 1.0f);
        addCheckerFloor(scene, 4000.0f, 50.0f);
        addHills(scene);
        addPatch(scene);
        addDelaunayMesh(scene);
        addQuadRing(scene);
        addOcclusionKnot(scene);
        m_wave = addObject<klMeshShockwave>(scene, "KL_OBJECT_MESH_SHOCKWAVE");
        m_wave->setRadius(30.0f);
        m_wave->setThickness(5.0f);
        m_wave->setNumberOfSides(48);
        // A glow rather than a lit surface: unlit, its fading opacity blended over the floor.
        dressObject(m_wave, "demo shockwave", nullptr)->setUseVertexColorState(1);
        m_wave->getShader()->setLightingState(0);
        m_wave->getShader()->setBlendingState(1);
        m_wave->getShader()->setBlendingFactors(KL_BLEND_SRC_ALPHA, KL_BLEND_ONE_MINUS_SRC_ALPHA);
        m_sun.create(scene, "sun", {1.0f, 0.95f, 0.85f});
        m_sun.place(120.0f, 260.0f, 180.0f);
    }

    void animate(float seconds) override
    {
        ripplePatch(seconds);
        turnQuadRing(seconds);
        // A new wave every three seconds: reset to full opacity and size, then let it spread.
        const int wave = static_cast<int>(seconds / 3.0f);
        if (wave != m_lastWave) {
            m_lastWave = wave;
            m_wave->setInitialValues(0.012f, 0.04f);
            m_wave->getTripod()->setRelativePosition(0.0f, 1.5f, 40.0f);
            m_wave->doShockwave();
        }
    }

private:
    static constexpr int kQuads = 24;

    void addHills(klScene* scene)
    {
        // Three soft hills and a ridge; the image's grey level is the height.
        klTexture* heights = makeGreyTexture(128, [](float u, float v) {
            auto hill = [&](float cu, float cv, float r) {
                const float d2 = ((u - cu) * (u - cu) + (v - cv) * (v - cv)) / (r * r);
                return std::exp(-d2);
            };
            return 0.9f * hill(0.3f, 0.35f, 0.18f) + 0.7f * hill(0.7f, 0.3f, 0.15f)
                + 0.5f * hill(0.55f, 0.7f, 0.22f) + 0.12f * std::sin(u * 18.0f) * std::sin(v * 14.0f);
        });
        auto* hills = addObject<klMeshTerrain>(scene, "KL_OBJECT_MESH_TERRAIN");
        hills->createTerrain(heights, 96, 110.0f, 260.0f);
        hills->getTripod()->setRelativePosition(0.0f, -2.0f, -330.0f);
        dressObject(
            hills, "demo hills", makeCheckerTexture(256, 16, {0.45f, 0.7f, 0.35f}, {0.38f, 0.62f, 0.3f}));
    }

    void addPatch(klScene* scene)
    {
        m_patch = addObject<klMeshBezier>(scene, "KL_OBJECT_MESH_BEZIER");
        m_patch->resetControlPoints();
        m_patch->setPatchVertices(24);
        m_patch->setUpdateVerticesPositionNormalState(1);
        m_patch->displayControlGrid(1);
        m_patch->getShader()->setFaceCullingState(0);
        m_patch->getTripod()->setRelativePosition(-165.0f, 60.0f, -10.0f);
        dressObject(
            m_patch, "demo patch", makeBandedGradientTexture(128, {0.3f, 0.5f, 1.0f}, {0.6f, 0.9f, 1.0f}, 4));
    }

    // The inner control points rise and fall out of step, so the surface ripples.
    void ripplePatch(float seconds)
    {
        for (int a = 0; a < 4; ++a) {
            for (int b = 0; b < 4; ++b) {
                klVertex point = *m_patch->getControlPoint(a * 4 + b);
                point.position.y = 35.0f * std::sin(seconds * 1.6f + a * 1.3f + b * 0.9f);
                m_patch->setControlPoint(a * 4 + b, &point);
            }
        }
        m_patch->setUpdateVerticesPositionNormalState(1);
    }

    void addDelaunayMesh(klScene* scene)
    {
        // Points scattered over a disc in the floor's plane, each coloured by where it lies.
        std::vector<klVertex> points(400);
        klSRand(7);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const float angle = klFloatRandomNumber(0.0f, kTwoPi);
            const float radius = 65.0f * std::sqrt(klFloatRandomNumber(0.0f, 1.0f));
            klVertex& p = points[i];
            p.position = klVector4(radius * std::cos(angle), 0.0f, radius * std::sin(angle), 1.0f);
            p.color = klRGBAFloatColor(
                0.5f + 0.5f * std::cos(angle), 0.4f + 0.008f * radius, 0.5f + 0.5f * std::sin(angle), 1.0f);
        }
        auto* mesh = addObject<klMeshDelaunay>(scene, "KL_OBJECT_MESH_DELAUNAY");
        mesh->initTriangulation(points.data(), static_cast<int>(points.size()), KL_DELAUNAY_PLANE_XZ);
        mesh->processIncrementalTriangulation();
        mesh->getTripod()->setRelativePosition(185.0f, 1.0f, -10.0f);
        dressObject(mesh, "demo delaunay", nullptr)->setUseVertexColorState(1);
    }

    void addQuadRing(klScene* scene)
    {
        m_quads = addObject<klVertexBufferQuad>(scene, "KL_OBJECT_MESH_VB_QUAD");
        m_quads->createVertexBuffer(kQuads);
        klQuad quad;
        quad.setSize(22.0f, 34.0f, 0.0f);
        for (int i = 0; i < kQuads; ++i) {
            const float t = static_cast<float>(i) / kQuads;
            quad.setVerticesColor(0.5f + 0.5f * std::cos(t * kTwoPi),
                0.5f + 0.5f * std::cos((t + 0.33f) * kTwoPi), 0.5f + 0.5f * std::cos((t + 0.67f) * kTwoPi),
                1.0f);
            m_quads->addQuad(&quad);
        }
        m_quads->getShader()->setFaceCullingState(0);
        dressObject(m_quads, "demo quads", nullptr)->setUseVertexColorState(1);
    }

    // Each quad of the batch stands on the ring, facing out, and the ring turns.
    void turnQuadRing(float seconds)
    {
        for (int i = 0; i < kQuads; ++i) {
            const float degrees = seconds * 12.0f + i * 360.0f / kQuads;
            const float radians = degrees * kTwoPi / 360.0f;
            klTripod* tripod = m_quads->getQuad(i)->getTripod();
            tripod->setRelativePosition(
                150.0f * std::sin(radians), 24.0f, -40.0f + 150.0f * std::cos(radians));
            tripod->setRelativeOrientation(degrees, 0.0f, 1.0f, 0.0f);
        }
        m_quads->setUpdateVBQuadState(1);
    }

    // Two rings through each other round a ball, standing on a disc: each is baked against all
    // the others, and its accessibility becomes its vertex colour, darkest where they crowd.
    void addOcclusionKnot(klScene* scene)
    {
        auto* ball = addObject<klMeshSphere>(scene, "KL_OBJECT_MESH_SPHERE");
        ball->setRadius(30.0f);
        ball->setStacks(24);
        ball->setSlices(32);
        ball->getTripod()->setRelativePosition(0.0f, 52.0f, -40.0f);
        klMeshTorus* rings[2];
        for (int i = 0; i < 2; ++i) {
            rings[i] = addObject<klMeshTorus>(scene, "KL_OBJECT_MESH_TORUS");
            rings[i]->setRadius(46.0f);
            rings[i]->setSectionRadius(9.0f);
            rings[i]->setPrecision(40);
            klTripod* tripod = rings[i]->getTripod();
            tripod->setRelativePosition(0.0f, 52.0f, -40.0f);
            tripod->setRelativeOrientation(45.0f + 90.0f * i, 0.0f, 1.0f, 0.0f);
            tripod->rotate(90.0f, 1.0f, 0.0f, 0.0f, KL_TRIPOD_SPACE_LOCAL);
        }
        auto* base = addObject<klMeshDisc>(scene, "KL_OBJECT_MESH_DISC");
        base->setRadius(90.0f);
        base->setSlices(48);
        base->setRadiusDensity(12);
        base->getTripod()->setRelativePosition(0.0f, 0.5f, -40.0f);

        klMesh* parts[] = {ball, rings[0], rings[1], base};
        klLinkedList occluders;
        for (klMesh* part : parts) {
            // Dressed first: the first update groups the faces by the shader's materials.
            dressObject(part, "demo occlusion", nullptr)->setUseVertexColorState(1);
            part->update(); // builds the geometry and its face normals
            occluders.addNode(part);
        }
        for (klMesh* part : parts) {
            part->initAmbientOcclusionTerm(48, 8, &occluders, nullptr);
            paintOcclusion(part);
        }
    }

    static void paintOcclusion(klMesh* mesh)
    {
        klMeshData* data = mesh->m_pMeshData;
        for (int i = 0; i < data->m_numVertices; ++i) {
            const float open = data->m_pVertices[i].lightVector.w;
            const float level = 0.15f + 0.85f * open * open;
            data->m_pVertices[i].color = klRGBAFloatColor(level, level * 0.96f, level * 0.9f, 1.0f);
        }
        mesh->_setVertexBufferUpdateState(1);
    }

    klMeshBezier* m_patch = nullptr;
    klVertexBufferQuad* m_quads = nullptr;
    klMeshShockwave* m_wave = nullptr;
    int m_lastWave = -1;
    DemoLamp m_sun;
};

} // namespace

std::unique_ptr<DemoScene> makeGeneratedScene()
{
    return std::make_unique<GeneratedScene>();
}
