#pragma once

// The scenes the demo can show. Each fills a kernel scene once and then moves its objects frame
// by frame; the demo itself owns the window, the camera and the frame loop. A new scene is a
// DemoScene in a file of its own, listed in demoScenes().

#include "demo_textures.h"

#include <kelvane/math/kl_vector4.h>

#include <memory>
#include <vector>

class klLight;
class klMaterial;
class klObject;
class klScene;
class klTexture;

/// Where the camera starts: it orbits `target` at `distance`, `elevation` degrees above the
/// horizon and `azimuth` degrees about the vertical axis. The scene is cleared to `background`,
/// and fog of that colour hides what lies farther than `fogStart` from the camera, wholly beyond
/// `fogEnd`.
struct DemoView {
    klVector4 target;
    float distance;
    float elevation;
    float azimuth;
    DemoColor background;
    float fogStart;
    float fogEnd;
};

class DemoScene {
public:
    virtual ~DemoScene() = default;
    virtual DemoView view() const = 0;
    /// Adds the scene's objects and lights to `scene`, which owns them from then on.
    virtual void build(klScene* scene) = 0;
    /// Places whatever moves, `seconds` after the first frame.
    virtual void animate(float seconds) = 0;
    /// Draws one whole frame of `scene` into its window context and presents it; by default the
    /// engine's `renderFrame`.
    virtual void renderFrame(klScene* scene);
};

struct DemoSceneEntry {
    const char* name;
    const char* summary;
    std::unique_ptr<DemoScene> (*make)();
};

/// Every scene, the default first.
const std::vector<DemoSceneEntry>& demoScenes();

std::unique_ptr<DemoScene> makeShowcaseScene();
std::unique_ptr<DemoScene> makeMaterialsScene();
std::unique_ptr<DemoScene> makeGeneratedScene();
std::unique_ptr<DemoScene> makeBumpScene();
std::unique_ptr<DemoScene> makeShadowsScene();
std::unique_ptr<DemoScene> makeEnvironmentsScene();
std::unique_ptr<DemoScene> makeMirrorsScene();
/// The model of `fileName`, framed; NULL when it cannot be loaded (the kernel's log says why).
std::unique_ptr<DemoScene> makeModelScene(const char* fileName);

// Helpers the scenes share.

/// A new object of the entity factory's type `key`, put under the root of `scene` (which
/// deletes it with the scene).
klObject* addEntity(klScene* scene, const char* key);
template <class T> T* addObject(klScene* scene, const char* key)
{
    return static_cast<T*>(addEntity(scene, key));
}

/// Gives `object` a lit material of its own named `name` (white, a soft highlight), with
/// `texture` on its first unit when it is not NULL, and returns it for further settings.
klMaterial* dressObject(klObject* object, const char* name, klTexture* texture);

/// A point light with a small glowing bulb where it shines from.
class DemoLamp {
public:
    /// Registers a light of `color`, fading slowly with distance, in `scene`, with its bulb.
    void create(klScene* scene, const char* name, DemoColor color);
    void place(float x, float y, float z);
    klLight* light() const { return m_light; }

private:
    klLight* m_light = nullptr;
    klObject* m_bulb = nullptr;
};

/// The shared floor: a finely divided plane (lighting is computed per vertex) of `size` units,
/// centred on the origin, tiled with squares of `tile` units. Make it wide enough for the fog to
/// hide its edge.
klObject* addCheckerFloor(klScene* scene, float size, float tile);
