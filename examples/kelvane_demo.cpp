// The Kelvane demo: a host program that builds a lit, textured, moving scene from the kernel's
// procedural meshes and textures painted in memory, or shows a model file, and draws it in a window (drag to
// orbit, wheel to zoom, Escape to quit) or, without a display or with --output, off-screen into an image
// file.
//
// The steps every host takes are all here, in order: start the engine on a plug-in folder,
// start its rendering core, register a window context, make a scene with a camera, fill it,
// render frames, shut the engine down.

#include "demo_scenes.h"
#include "demo_window.h"

#include <kelvane/kelvane.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr int kDefaultWidth = 960;
constexpr int kDefaultHeight = 540;
constexpr int kDefaultOffscreenFrames = 60;
constexpr const char* kDefaultOutput = "kelvane-demo.png";
// Any core type but OpenGL gives the kernel's NULL core.
constexpr int kNullCoreType = 0;
// The OpenGL core's fog modes: 1 linear, 2 exponential, 3 exponential squared.
constexpr int kLinearFog = 1;
// Frames of the off-screen run are this far apart in the scene's time, so the same frame count
// always gives the same picture.
constexpr float kOffscreenFrameSeconds = 1.0f / 60.0f;

struct Options {
    const DemoSceneEntry* scene = nullptr;
    const char* modelFile = nullptr; // shown in place of a scene
    int frames = 0; // 0: until the window closes
    const char* output = nullptr;
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    const char* pluginFolder = KELVANE_DEMO_PLUGIN_FOLDER;
    bool help = false;
};

void printHelp()
{
    std::printf("Usage: kelvane-demo [options] [scene | FILE]\n"
                "\n"
                "Draws a scene, or the model in FILE (klmdl, or any format of the model loader plug-in:\n"
                "OBJ, glTF, PLY, STL, COLLADA and more), in a window: drag with the left button to orbit,\n"
                "turn the wheel to zoom, Escape quits. Without a display, or with --output, it draws\n"
                "off-screen and saves the last frame as an image.\n"
                "\n"
                "Options:\n"
                "  --frames N      stop after N frames (default: when the window closes; %d off-screen)\n"
                "  --output FILE   draw off-screen and save the last frame as FILE (.png, .jpg, .bmp, .tga;\n"
                "                  without a display the default is %s)\n"
                "  --size WxH      frame size in pixels (default %dx%d)\n"
                "  --plugins DIR   the plug-in folder (default %s)\n"
                "  --help          this text\n"
                "\n"
                "Scenes:\n",
        kDefaultOffscreenFrames, kDefaultOutput, kDefaultWidth, kDefaultHeight, KELVANE_DEMO_PLUGIN_FOLDER);
    for (const DemoSceneEntry& entry : demoScenes())
        std::printf(
            "  %-12s %s%s\n", entry.name, entry.summary, &entry == &demoScenes().front() ? " (default)" : "");
}

const DemoSceneEntry* findScene(const char* name)
{
    for (const DemoSceneEntry& entry : demoScenes())
        if (std::strcmp(entry.name, name) == 0)
            return &entry;
    return nullptr;
}

bool parsePositive(const char* text, int* value)
{
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < 1 || parsed > 1000000)
        return false;
    *value = static_cast<int>(parsed);
    return true;
}

bool parseSize(const char* text, int* width, int* height)
{
    const char* x = std::strchr(text, 'x');
    if (x == nullptr)
        return false;
    const std::string w(text, x);
    return parsePositive(w.c_str(), width) && parsePositive(x + 1, height) && *width <= 8192
        && *height <= 8192;
}

// Returns false, having said why, for anything it does not understand.
bool parseOptions(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        const bool takesValue = std::strcmp(arg, "--frames") == 0 || std::strcmp(arg, "--output") == 0
            || std::strcmp(arg, "--size") == 0 || std::strcmp(arg, "--plugins") == 0;
        if (takesValue && value == nullptr) {
            std::fprintf(stderr, "kelvane-demo: %s needs a value\n", arg);
            return false;
        }
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            options->help = true;
        } else if (std::strcmp(arg, "--frames") == 0) {
            if (!parsePositive(value, &options->frames)) {
                std::fprintf(stderr, "kelvane-demo: --frames takes a positive number, not '%s'\n", value);
                return false;
            }
            ++i;
        } else if (std::strcmp(arg, "--output") == 0) {
            options->output = value;
            ++i;
        } else if (std::strcmp(arg, "--size") == 0) {
            if (!parseSize(value, &options->width, &options->height)) {
                std::fprintf(stderr, "kelvane-demo: --size takes WIDTHxHEIGHT, not '%s'\n", value);
                return false;
            }
            ++i;
        } else if (std::strcmp(arg, "--plugins") == 0) {
            options->pluginFolder = value;
            ++i;
        } else if (arg[0] == '-') {
            std::fprintf(stderr, "kelvane-demo: unknown option '%s' (see --help)\n", arg);
            return false;
        } else if (options->scene != nullptr || options->modelFile != nullptr) {
            std::fprintf(stderr, "kelvane-demo: one scene or file at a time\n");
            return false;
        } else if ((options->scene = findScene(arg)) == nullptr) {
            std::error_code error;
            if (!std::filesystem::is_regular_file(arg, error)) {
                std::fprintf(stderr, "kelvane-demo: no scene or file '%s' (see --help)\n", arg);
                return false;
            }
            options->modelFile = arg;
        }
    }
    if (options->scene == nullptr && options->modelFile == nullptr)
        options->scene = &demoScenes().front();
    return true;
}

// Starts the engine on the OpenGL core. Where OpenGL cannot start the engine runs on the NULL
// core instead, which takes every call and draws nothing: the frames still run.
bool startEngine(const char* pluginFolder)
{
    KelvaneEngine* engine = KelvaneEngine::getInstance();
    engine->startup(KL_RENDERING_CORE_TYPE_OPENGL, pluginFolder);
    if (engine->createRenderingCore() == 1)
        return true;
    std::fprintf(stderr,
        "kelvane-demo: the OpenGL core did not start (the log tells why); the frames run on the NULL core,"
        " which draws nothing\n");
    engine->startup(kNullCoreType, pluginFolder);
    return engine->createRenderingCore() == 1;
}

// The camera orbits the scene's target: dragging turns it round, the wheel moves it nearer or
// farther.
class Orbit {
public:
    Orbit(klCamera* camera, const DemoView& view)
        : m_camera(camera)
        , m_target(view.target)
    {
        m_camera->setPitchAngleLimitValues(85.0f, 3.0f);
        m_camera->setPosition(m_target.x + view.distance, m_target.y, m_target.z);
        m_camera->rotatePositionAroundPoint(&m_target, view.elevation, view.azimuth, 0.0f);
        // The mouse orbit goes on from where the camera now stands.
        m_camera->initRotatePositionAroundPointByMouse(view.elevation, -view.azimuth);
    }

    void press(int x, int y)
    {
        m_dragging = true;
        m_camera->initRotateByMouse(x, y);
    }
    void release() { m_dragging = false; }
    void move(int x, int y)
    {
        if (m_dragging)
            m_camera->rotatePositionAroundPointByMouse(&m_target, x, y, 0.3f);
    }
    void zoom(float steps)
    {
        const klVector4 offset = m_camera->getPosition() - m_target;
        const float distance = offset.magnitude();
        const float wanted = std::clamp(distance * std::pow(0.9f, steps), 60.0f, 1500.0f);
        const klVector4 position = m_target + offset * (wanted / distance);
        m_camera->setPosition(&position);
    }

private:
    klCamera* m_camera;
    klVector4 m_target;
    bool m_dragging = false;
};

// The scene's active camera, of the frame's size; the orbit places it.
void makeCamera(klScene* scene, int width, int height)
{
    klViewport viewport;
    viewport.set(0, 0, width, height, 0.0f, 1.0f);
    klVector4 position(0.0f, 0.0f, 1.0f, 1.0f);
    klVector4 lookAt(0.0f, 0.0f, 0.0f, 1.0f);
    klVector4 up(0.0f, 1.0f, 0.0f, 1.0f);
    KelvaneEngine::getInstance()->createPerspectiveCamera(&position, &lookAt, &up, 45.0f,
        static_cast<float>(width) / static_cast<float>(height), 5.0f, 4000.0f, &viewport, scene, 1);
}

// The window context and the camera follow the window's size.
void resize(klScene* scene, int width, int height)
{
    if (width <= 0 || height <= 0)
        return; // minimised
    klWindowRenderingContext* context = scene->getWindowRenderingContext();
    context->m_width = width;
    context->m_height = height;
    klCamera* camera = scene->getActiveCamera();
    camera->setViewport(0, 0, width, height);
    camera->setAspectRatio(static_cast<float>(width) / static_cast<float>(height));
}

// Saves through the camera, which hands the frame to the image plug-in that writes the file's
// format; the plug-in does not report back, so the file itself tells whether it worked.
bool saveFrame(klCamera* camera, const char* fileName)
{
    std::error_code ignored;
    std::filesystem::remove(fileName, ignored);
    camera->makeScreenShot(fileName);
    if (std::filesystem::file_size(fileName, ignored) > 0 && !ignored)
        return true;
    std::fprintf(stderr, "kelvane-demo: no image was written to %s\n", fileName);
    return false;
}

// A scene drawn into `context`, with the view's background and fog and a camera of the frame's
// size, which is the scene's active camera.
klScene* makeScene(klWindowRenderingContext* context, const DemoView& view, int width, int height)
{
    KelvaneEngine* engine = KelvaneEngine::getInstance();
    klScene* scene = engine->createScene(context, nullptr);
    // The fog takes the background colour, so that the floor melts into it far away.
    engine->setSceneBackgroundColor(scene, view.background.r, view.background.g, view.background.b, 1.0f);
    const klRGBAFloatColor fogColor {view.background.r, view.background.g, view.background.b, 1.0f};
    scene->setFogParameters(&fogColor, kLinearFog, view.fogStart, view.fogEnd, 0.0f);
    scene->setFogState(1);
    makeCamera(scene, width, height);
    return scene;
}

int run(const Options& options)
{
    // The window comes first, since the kernel draws into it: without one (no display, or
    // --output) the demo draws off-screen. Its events reach the camera's orbit once there is one.
    Orbit* orbit = nullptr;
    int pendingWidth = 0;
    int pendingHeight = 0;
    DemoWindow::Handlers handlers;
    handlers.resized = [&](int w, int h) {
        pendingWidth = w;
        pendingHeight = h;
    };
    handlers.pressed = [&](int x, int y) { orbit->press(x, y); };
    handlers.released = [&] { orbit->release(); };
    handlers.moved = [&](int x, int y) { orbit->move(x, y); };
    handlers.scrolled = [&](float steps) { orbit->zoom(steps); };
    std::optional<DemoWindow> window;
    if (options.output == nullptr)
        window.emplace(options.width, options.height, "Kelvane", handlers);
    const bool windowed = window && window->isOpen();
    const char* output = windowed ? nullptr : options.output != nullptr ? options.output : kDefaultOutput;
    const int frames = options.frames > 0 ? options.frames : windowed ? 0 : kDefaultOffscreenFrames;
    int width = options.width;
    int height = options.height;
    if (windowed)
        window->drawableSize(&width, &height);

    // The engine, its rendering core and a context on the window (a NULL window asks the core
    // for an off-screen surface).
    KelvaneEngine* engine = KelvaneEngine::getInstance();
    if (!startEngine(options.pluginFolder)) {
        std::fprintf(stderr, "kelvane-demo: no rendering core could start\n");
        engine->shutdown();
        return 1;
    }
    const int contextId = engine->createWindowRenderingContext(
        windowed ? window->nativeHandle() : nullptr, width, height, 32, 24, 8);
    if (contextId < 0) {
        std::fprintf(stderr, "kelvane-demo: the rendering core could not set up a %s\n",
            windowed ? "context on the window" : "off-screen context");
        engine->shutdown();
        return 1;
    }

    // The scene, its camera and what the chosen demo scene puts in it.
    std::unique_ptr<DemoScene> demo
        = options.modelFile != nullptr ? makeModelScene(options.modelFile) : options.scene->make();
    if (demo == nullptr) {
        std::fprintf(stderr, "kelvane-demo: %s could not be loaded (the log tells why)\n", options.modelFile);
        engine->shutdown();
        return 1;
    }
    const DemoView view = demo->view();
    klScene* scene = makeScene(engine->getWRC(contextId), view, width, height);
    klCamera* camera = scene->getActiveCamera();
    Orbit cameraOrbit(camera, view);
    orbit = &cameraOrbit;
    demo->build(scene);
    engine->setVerticalSyncState(windowed ? 1 : 0, scene);

    // The frames: events, motion, then the whole frame in one call.
    const std::uint32_t start = klGetMilliseconds();
    for (int frame = 0; frames == 0 || frame < frames; ++frame) {
        if (windowed) {
            window->pollEvents();
            if (window->shouldClose())
                break;
            if (pendingWidth != 0) {
                resize(scene, pendingWidth, pendingHeight);
                pendingWidth = 0;
            }
        }
        const float seconds = windowed ? static_cast<float>(klGetMilliseconds() - start) / 1000.0f
                                       : static_cast<float>(frame) * kOffscreenFrameSeconds;
        demo->animate(seconds);
        demo->renderFrame(scene);
    }

    const bool saved = output == nullptr || saveFrame(camera, output);
    if (saved && output != nullptr)
        std::printf("kelvane-demo: saved %s\n", std::filesystem::absolute(output).c_str());
    // What the demo scene made outside the kernel's scene goes first; shutting the engine down
    // then releases the scene, its objects, textures and the context, before the window goes.
    demo.reset();
    engine->shutdown();
    return saved ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, &options))
        return 2;
    if (options.help) {
        printHelp();
        return 0;
    }
    return run(options);
}
