/*
 * Brings a run of the engine up and takes it down again through one process-wide KelvaneEngine
 * object. startup() ends a former run, starts the managers, picks a rendering core from the
 * plug-ins or falls back to the NULL core, and registers the entity creators; shutdown() releases
 * these, with the plug-ins near the end. The chosen core does no work until createRenderingCore()
 * starts it, which needs both m_started and m_coreAvailable to be 1. The setters keep flags and
 * clear values in the object, and two timing methods read the millisecond clock.
 */
#include <kelvane/engine/kl_kelvane_engine.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/core/kl_rendering_core_null.h>
#include <kelvane/engine/kl_kma.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/engine/plugin/kl_plugin_manager.h>
#include <kelvane/engine/scene/kl_scene_manager.h>
#include <kelvane/kernel/kl_exception.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_math.h>
#include <kelvane/mesh/kl_mesh_creator.h>
#include <kelvane/mesh/kl_model_creator.h>
#include <kelvane/mesh/kl_octree_creator.h>
#include <kelvane/mesh/procedural/kl_mesh_bezier_creator.h>
#include <kelvane/mesh/procedural/kl_mesh_cylinder_creator.h>
#include <kelvane/mesh/procedural/kl_mesh_delaunay_creator.h>
#include <kelvane/mesh/procedural/kl_mesh_disc_creator.h>
#include <kelvane/mesh/procedural/kl_mesh_plane_creator.h>
#include <kelvane/mesh/procedural/kl_mesh_shockwave_creator.h>
#include <kelvane/mesh/procedural/kl_mesh_sphere_creator.h>
#include <kelvane/mesh/procedural/kl_mesh_terrain_creator.h>
#include <kelvane/mesh/procedural/kl_mesh_torus_creator.h>
#include <kelvane/mesh/procedural/kl_vertex_buffer_quad_creator.h>
#include <kelvane/objects/curves/kl_bezier_patch_object_creator.h>
#include <kelvane/objects/effects/kl_dynamic_cube_env_mapper_creator.h>
#include <kelvane/objects/effects/kl_projector_creator.h>
#include <kelvane/objects/effects/kl_room_creator.h>
#include <kelvane/objects/effects/kl_shadow_planar_creator.h>
#include <kelvane/objects/effects/kl_skybox_creator.h>
#include <kelvane/objects/effects/kl_stencil_creator.h>
#include <kelvane/objects/primitives/kl_box_creator.h>
#include <kelvane/objects/primitives/kl_curve_creator.h>
#include <kelvane/objects/primitives/kl_disc_creator.h>
#include <kelvane/objects/primitives/kl_gizmo_creator.h>
#include <kelvane/objects/primitives/kl_line_creator.h>
#include <kelvane/objects/primitives/kl_plane_creator.h>
#include <kelvane/objects/primitives/kl_quad_creator.h>
#include <kelvane/objects/primitives/kl_sphere_creator.h>
#include <kelvane/objects/primitives/kl_surface_creator.h>
#include <kelvane/objects/primitives/kl_triangle_creator.h>
#include <kelvane/objects/primitives/kl_vector_field_creator.h>
#include <kelvane/objects/primitives/kl_vector_object_creator.h>
#include <kelvane/objects/primitives/kl_vertex_object_creator.h>
#include <kelvane/render/material/kl_material_creator.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/material/kl_shader_creator.h>
#include <kelvane/render/material/kl_shader_program_creator.h>
#include <kelvane/render/material/kl_shader_program_manager.h>
#include <kelvane/render/texture/kl_texture_creator.h>
#include <kelvane/render/texture/kl_texture_manager.h>
#include <kelvane/render/view/kl_camera_creator.h>
#include <kelvane/render/view/kl_camera_manager.h>
#include <kelvane/render/view/kl_light_creator.h>
#include <kelvane/render/view/kl_light_manager.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* SIGNATURE_MAKER = "The Kelvane developers";
constexpr const char* NULL_CORE_LINE = "Kelvane Engine is started up with NULL Rendering Core.";
constexpr const char* CORE_MISSING_AT_DESTRUCTION
    = "Rendering Core not initialized. Call to KelvaneEngine::_destroyRenderingCore() failed.";

klTraceManager* trace()
{
    return klTraceManager::getInstance();
}

void setFlag(klBitset32& flags, int bit, int state)
{
    // Only the lowest bit of `state` counts: 1 and 3 set the flag, 0 and 2 clear it.
    if ((state & 1) != 0)
        flags.set(bit);
    else
        flags.clear(bit);
}

} // namespace

KelvaneEngine* KelvaneEngine::getInstance()
{
    // Built on the first call and destroyed at process exit, so the trace manager is started by
    // the first use of the engine, before startup() writes to it.
    static KelvaneEngine instance;
    return &instance;
}

KelvaneEngine::KelvaneEngine()
{
    // Set here and not in startup(), so a later setUseMultipleWRCState(0) holds across a shutdown
    // and a new startup.
    m_flags.set(FLAG_USE_MULTIPLE_WRC);
    trace()->_startup();
    // A text longer than m_signature is cut to fit and still ends with a zero. The date and time
    // are those of compiling this source file, which may be older than the rest of the build.
    std::snprintf(m_signature, sizeof m_signature,
        "Kelvane Engine - Kernel version:[%.2f] - Building date:[%s] - Building time:[%s] - %s",
        KL_KERNEL_VERSION, __DATE__, __TIME__, SIGNATURE_MAKER);
}

KelvaneEngine::~KelvaneEngine()
{
    // The run ends before the trace manager does, since shutdown() writes to the log. If the
    // handler at exit has already completed a shutdown, m_started is 0 and this call returns at
    // once.
    shutdownQuietly();
    trace()->_shutdown();
}

void KelvaneEngine::shutdownQuietly()
{
    // Process exit cannot take an exception; the failure is in the log already.
    try {
        // Only klException is held back, the type _destroyRenderingCore() throws. Another type
        // would leave the destructor, which is noexcept by default, and terminate the process.
        shutdown();
    } catch (const klException&) {
    }
}

void KelvaneEngine::armShutdownAtExit()
{
    // Registered once a run has started, after every manager that a run touches was built, so
    // at exit it runs before any of them is destroyed, whatever order they were built in.
    static const bool armed = std::atexit([] { KelvaneEngine::getInstance()->shutdownQuietly(); }) == 0;
    // The static initializer runs once per process, so further calls of startup() add no second
    // handler. The cast only marks the variable as used.
    static_cast<void>(armed);
}

// The return value is 1 even when the NULL core has replaced the requested one. A klException from
// ending the former run passes on to the caller.
int KelvaneEngine::startup(int coreType, const char* pluginFolder)
{
    trace()->writeTrace(KL_TRACE_NORMAL, KL_TRACE_TO_FILE,
        "Kelvane Engine is starting up - kernel version: %.2f", KL_KERNEL_VERSION);
    // Without an active run this does nothing. With one, it must come first: registerCreators()
    // overwrites the creator slots without deleting what they hold, so the former run's creators
    // would be lost.
    shutdown();
    klMath::klBuildSinCosLookupTables();
    // shutdown() takes these two down in the opposite order, klKMA before klLLKMA.
    klLLKMA::_startup();
    klKMA::_startup();
    startManagers();
    // With a null or empty folder no plug-in is registered and no core is chosen here, not even
    // the NULL core.
    if (pluginFolder != nullptr && pluginFolder[0] != '\0')
        loadPlugins(coreType, pluginFolder);
    resetClears();
    registerCreators();
    trace()->writeTrace(KL_TRACE_NORMAL, KL_TRACE_TO_FILE,
        "Kelvane Engine kernel version %.2f started up ok.", KL_KERNEL_VERSION);
    // Set once the steps above are through. Until then _isStartupOk() gives 0, and the core and
    // window context calls refuse to work.
    m_started = 1;
    armShutdownAtExit();
    return 1;
}

void KelvaneEngine::startManagers()
{
    // Seven managers start here, but stopManagers() stops only five: the texture manager goes down
    // in destroyTextures() and the plug-in manager in releasePlugins(), both later in the
    // shutdown.
    klPluginManager::getInstance()->_startup();
    klSceneManager::getInstance()->_startup();
    klCameraManager::getInstance()->_startup();
    klLightManager::getInstance()->_startup();
    klTextureManager::getInstance()->_startup();
    klMaterialManager::getInstance()->_startup();
    klShaderProgramManager::getInstance()->_startup();
}

void KelvaneEngine::loadPlugins(int coreType, const char* pluginFolder)
{
    // A count of zero or less means there is no plug-in to choose from or to start, so the NULL
    // core is set up and startPlugins() is skipped.
    if (klPluginManager::getInstance()->registerPlugins(pluginFolder) <= 0) {
        m_corePluginId = -1;
        useNullCore();
        return;
    }
    m_coreAvailable = 0;
    // Keeps what the caller asked for, even if the NULL core takes its place below. Window
    // contexts that the engine builds are stamped with this value.
    m_requestedCoreType = coreType;
    m_corePluginId = -1;
    // The core is chosen after the plug-ins are registered. A core plug-in has made itself current
    // by then, and a NULL core built now takes that place from it; the other way round, the
    // plug-in would win.
    if (coreType == KL_RENDERING_CORE_TYPE_OPENGL)
        chooseOpenGLCore();
    else
        useNullCore();
    // The loaders and other plug-ins start whichever core was chosen.
    startPlugins();
}

void KelvaneEngine::chooseOpenGLCore()
{
    klPlugin* core = klPluginManager::getInstance()->getPlugin(KL_OPENGL_RENDERING_CORE_PLUGIN_NAME);
    if (core == nullptr) {
        trace()->writeTrace(KL_TRACE_CRITICAL, KL_TRACE_TO_FILE,
            "Kelvane Engine startup: Unable to load OpenGL Rendering Core Plugin. Switching to NULL "
            "Rendering Core.");
        useNullCore();
        return;
    }
    // The plug-in made itself the current core when its library created it.
    m_corePluginId = core->getPluginId();
    // Available means chosen, not running: createRenderingCore() tests this flag and then starts
    // the core.
    m_coreAvailable = 1;
    m_renderingCorePlugins.addNode(core);
    trace()->writeTrace(
        KL_TRACE_NORMAL, KL_TRACE_TO_FILE, "Kelvane Engine is started up with OpenGL Rendering Core.");
}

void KelvaneEngine::useNullCore()
{
    // A core makes itself the current one as it is built.
    KL_TRACKED_DELETE(m_nullCore);
    // The engine owns this object through m_nullCore, and releasePlugins() deletes it at the end
    // of the run.
    m_nullCore = KL_TRACKED_NEW(klRenderingCoreNULL);
    m_coreAvailable = 1;
    trace()->writeTrace(KL_TRACE_NORMAL, KL_TRACE_TO_FILE, "%s", NULL_CORE_LINE);
}

void KelvaneEngine::startPlugins()
{
    klPluginManager* plugins = klPluginManager::getInstance();
    plugins->startupPlugins(&m_loaders3d, KL_PLUGIN_TYPE_DATA_LOADER_3D, 1);
    plugins->startupPlugins(&m_loaders2d, KL_PLUGIN_TYPE_DATA_LOADER_2D, 1);
    // The texture manager is handed the address of the engine's own list, so the list is filled
    // first. At shutdown destroyTextures() stops that manager before releasePlugins() empties the
    // list.
    klTextureManager::getInstance()->setLoader2DPluginsList(&m_loaders2d);
    plugins->startupPlugins(&m_plugins2, KL_PLUGIN_TYPE_COLLECTED_2, 1);
    plugins->startupPlugins(&m_plugins11, KL_PLUGIN_TYPE_COLLECTED_11, 1);
}

void KelvaneEngine::resetClears()
{
    // Each startup returns to no clearing, opaque black, depth 1 and stencil 0, so clear settings
    // made before startup() are lost. The flags for vertical sync, FSAA and multiple contexts are
    // not touched.
    setClearColorBufferState(0);
    clearColorBuffer(0.0f, 0.0f, 0.0f, 1.0f);
    setClearDepthBufferState(0);
    clearDepthBuffer(1.0f);
    setClearStencilBufferState(0);
    clearStencilBuffer(0);
}

// The factory and m_creators receive the same pointer. The engine is the owner and deletes it in
// deleteCreators(), so nothing else may delete a creator.
template <class Creator> void KelvaneEngine::addCreator(const char* type)
{
    klEntityCreator* creator = KL_TRACKED_NEW(Creator);
    klEntityFactory::getInstance()->registerCreator(type, creator);
    // The first call fills slot 0 and the next slot 1. The index is not checked against the
    // array's size, so m_creators must have a slot for each addCreator() call.
    m_creators[m_numCreators++] = creator;
}

void KelvaneEngine::registerCreators()
{
    // The former run's creators were deleted by shutdown(), so nulling the slots drops no live
    // object.
    for (klEntityCreator*& slot : m_creators)
        slot = nullptr;
    m_numCreators = 0;
    klEntityFactory::getInstance()->_startup();
    // The string is the key under which the factory gets the creator, so changing one changes what
    // callers must ask for. These 40 calls fill slots 0 to 39; a new one needs another slot.
    addCreator<klCameraCreator>("KL_OBJECT_CAMERA");
    addCreator<klGizmoCreator>("KL_OBJECT_GIZMO");
    addCreator<klLightCreator>("KL_OBJECT_LIGHT");
    addCreator<klMeshCreator>("KL_OBJECT_MESH");
    addCreator<klMeshPlaneCreator>("KL_OBJECT_MESH_PLANE");
    addCreator<klMeshTorusCreator>("KL_OBJECT_MESH_TORUS");
    addCreator<klMeshDiscCreator>("KL_OBJECT_MESH_DISC");
    addCreator<klMeshTerrainCreator>("KL_OBJECT_MESH_TERRAIN");
    addCreator<klVBQuadCreator>("KL_OBJECT_MESH_VB_QUAD");
    addCreator<klMeshSphereCreator>("KL_OBJECT_MESH_SPHERE");
    addCreator<klMeshCylinderCreator>("KL_OBJECT_MESH_CYLINDER");
    addCreator<klMeshDelaunayCreator>("KL_OBJECT_MESH_DELAUNAY");
    addCreator<klMeshBezierCreator>("KL_OBJECT_MESH_BEZIER");
    addCreator<klMeshShockwaveCreator>("KL_OBJECT_MESH_SHOCKWAVE");
    addCreator<klModelCreator>("KL_OBJECT_MODEL");
    addCreator<klOctreeCreator>("KL_OBJECT_OCTREE");
    addCreator<klBoxCreator>("KL_OBJECT_BOX");
    addCreator<klDiscCreator>("KL_OBJECT_DISC");
    addCreator<klLineCreator>("KL_OBJECT_LINE");
    addCreator<klPlaneCreator>("KL_OBJECT_PLANE");
    addCreator<klQuadCreator>("KL_OBJECT_QUAD");
    addCreator<klSphereCreator>("KL_OBJECT_SPHERE");
    addCreator<klTriangleCreator>("KL_OBJECT_TRIANGLE");
    addCreator<klVectorObjectCreator>("KL_OBJECT_VECTOR");
    addCreator<klVertexObjectCreator>("KL_OBJECT_VERTEX");
    addCreator<klStencilObjectCreator>("KL_OBJECT_STENCIL");
    addCreator<klSurfaceCreator>("KL_OBJECT_SURFACE");
    addCreator<klSurfaceInfosCreator>("KL_OBJECT_SURFACE_INFOS");
    addCreator<klBezierPatchObjectCreator>("KL_OBJECT_BEZIER_PATH");
    addCreator<klCubeMapCreator>("KL_OBJECT_DYN_CUBE_ENV_MAP");
    addCreator<klCurveCreator>("KL_OBJECT_CURVE");
    addCreator<klVectorFieldCreator>("KL_OBJECT_VECTOR_FIELD");
    addCreator<klShadowPlanarCreator>("KL_OBJECT_SHADOW_PLANAR");
    addCreator<klSkyboxCreator>("KL_OBJECT_SKYBOX");
    addCreator<klRoomCreator>("KL_OBJECT_ROOM");
    addCreator<klTextureCreator>("KL_ENTITY_TEXTURE");
    addCreator<klShaderCreator>("KL_ENTITY_SHADER");
    addCreator<klMaterialCreator>("KL_ENTITY_MATERIAL");
    addCreator<klShaderProgramCreator>("KL_ENTITY_SHADER_PROGRAM");
    addCreator<klProjectorCreator>("KL_ENTITY_PROJECTOR");
}

void KelvaneEngine::shutdown()
{
    // Makes a repeated call harmless, as when the exit handler, the destructor and a host each end
    // the same run.
    if (m_started != 1)
        return;
    klEntityFactory* factory = klEntityFactory::getInstance();
    factory->_shutdown();
    deleteCreators();
    factory->_shutdown();
    stopManagers();
    destroyTextures();
    // Contexts go before the core, since WRC_destroy() is a call on it, and the core goes before
    // the plug-ins, since a plug-in may be that core.
    _destroyAllWindowRenderingContexts();
    // This may throw. The steps below are then skipped and m_started stays 1, so a second
    // shutdown() runs again from the top and gets past this point.
    _destroyRenderingCore();
    releasePlugins();
    klKMA::_shutdown();
    // The dump comes after creators, textures, contexts and plug-ins were released; earlier, it
    // would run while they were still in place.
    klLLKMA::dumpMemoryLeaks();
    klLLKMA::_shutdown();
    trace()->writeTrace(
        KL_TRACE_NORMAL, KL_TRACE_TO_FILE_AND_DEBUGGER, "Kelvane Engine kernel shutted down ok.");
    // Cleared last because _destroyAllWindowRenderingContexts() and _destroyRenderingCore() return
    // without doing their work when it is 0.
    m_started = 0;
}

void KelvaneEngine::deleteCreators()
{
    for (klEntityCreator*& slot : m_creators) {
        KL_TRACKED_DELETE(slot);
        // A shutdown repeated after an exception passes here again and must not find a pointer
        // that is already deleted.
        slot = nullptr;
    }
    m_numCreators = 0;
}

void KelvaneEngine::stopManagers()
{
    klShaderProgramManager::getInstance()->_shutdown();
    klSceneManager::getInstance()->_shutdown();
    klMaterialManager::getInstance()->_shutdown();
    klCameraManager::getInstance()->_shutdown();
    klLightManager::getInstance()->_shutdown();
}

void KelvaneEngine::destroyTextures()
{
    // Every texture goes at the end of a run, however many users still count on it.
    klTextureManager* textures = klTextureManager::getInstance();
    // The forcing state has to be on before the destroy call, which otherwise would heed the users
    // still counted.
    textures->_setForceTextureDestroyingState(1);
    textures->_destroyAllTextures();
    textures->_shutdown();
}

void KelvaneEngine::releasePlugins()
{
    // The lists name plug-ins that are about to go, and the NULL core goes with the run, so that
    // nothing is left pointing at a released core or plug-in.
    m_renderingCorePlugins.eraseList();
    m_loaders3d.eraseList();
    m_loaders2d.eraseList();
    m_plugins2.eraseList();
    m_plugins11.eraseList();
    KL_TRACKED_DELETE(m_nullCore);
    m_nullCore = nullptr;
    // From here until a new startup picks a core, createRenderingCore() returns 0.
    m_coreAvailable = 0;
    m_corePluginId = -1;
    m_requestedCoreType = 0;
    klPluginManager::getInstance()->unregisterPlugins();
    klPluginManager::getInstance()->_shutdown();
}

int KelvaneEngine::_isStartupOk() const
{
    if (m_started == 0)
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "Call KelvaneEngine::startup() method to initialize the engine.");
    return m_started;
}

int KelvaneEngine::createRenderingCore()
{
    // A second call while the core runs also returns 0, so 0 does not by itself mean that there is
    // no working core.
    if (!_isStartupOk() || m_coreStarted == 1 || m_coreAvailable != 1)
        return 0;
    klRenderingCore* core = klRenderingCore::getInstance();
    if (core == nullptr || core->startup() != 1)
        return 0;
    m_coreStarted = 1;
    // The global is set only after the core's own startup() has returned 1, so a core that failed
    // to start is not published through it.
    g_pRenderingCore = core;
    return 1;
}

void KelvaneEngine::_destroyRenderingCore()
{
    // A run whose core was never started has nothing to stop, and returns here without a log entry
    // or an exception.
    if (m_started != 1 || m_coreStarted != 1)
        return;
    klRenderingCore* core = klRenderingCore::getInstance();
    // A host may have unloaded the core plug-in itself. Nothing is left to stop then, so the
    // next shutdown goes past this step.
    if (m_coreAvailable != 1 || core == nullptr) {
        m_coreStarted = 0;
        trace()->writeTrace(
            KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER, "%s", CORE_MISSING_AT_DESTRUCTION);
        throw klException(KL_EXCEPTION_RENDERING_CORE_MISSING, "%s", CORE_MISSING_AT_DESTRUCTION);
    }
    core->shutdown();
    m_coreStarted = 0;
}

const char* KelvaneEngine::getKLStringFullSignature() const
{
    return m_signature;
}

float KelvaneEngine::getKLFloatKernelVersion() const
{
    return static_cast<float>(KL_KERNEL_VERSION);
}

void KelvaneEngine::setTraceWritingState(int state)
{
    trace()->setTraceWritingState(state);
}

void KelvaneEngine::setTraceWritingLevel(int level)
{
    trace()->setTraceSeverity(level);
}

void KelvaneEngine::setVerticalSyncState(int state, klScene*)
{
    // The scene argument is ignored: the flag holds for the whole engine. setFSAAState() works the
    // same way.
    setFlag(m_flags, FLAG_VERTICAL_SYNC, state);
}

void KelvaneEngine::setFSAAState(int state, klScene*)
{
    setFlag(m_flags, FLAG_FSAA, state);
}

void KelvaneEngine::setUseMultipleWRCState(int state)
{
    setFlag(m_flags, FLAG_USE_MULTIPLE_WRC, state);
}

int KelvaneEngine::getUseMultipleWRCState() const
{
    return m_flags.isSet(FLAG_USE_MULTIPLE_WRC);
}

void KelvaneEngine::setClearColorBufferState(int state)
{
    setFlag(m_flags, FLAG_CLEAR_COLOR, state);
}

int KelvaneEngine::getClearColorBufferState() const
{
    return m_flags.isSet(FLAG_CLEAR_COLOR);
}

void KelvaneEngine::setClearDepthBufferState(int state)
{
    setFlag(m_flags, FLAG_CLEAR_DEPTH, state);
}

int KelvaneEngine::getClearDepthBufferState() const
{
    return m_flags.isSet(FLAG_CLEAR_DEPTH);
}

void KelvaneEngine::setClearStencilBufferState(int state)
{
    setFlag(m_flags, FLAG_CLEAR_STENCIL, state);
}

int KelvaneEngine::getClearStencilBufferState() const
{
    return m_flags.isSet(FLAG_CLEAR_STENCIL);
}

void KelvaneEngine::clearColorBuffer(float r, float g, float b, float a)
{
    // Only stores the value; nothing is cleared by this call. The depth and stencil versions below
    // do likewise.
    m_clearColor = klVector4(r, g, b, a);
}

void KelvaneEngine::clearDepthBuffer(float depth)
{
    m_clearDepth = depth;
}

void KelvaneEngine::clearStencilBuffer(unsigned char value)
{
    m_clearStencil = value;
}

std::uint32_t KelvaneEngine::getElapsedTime()
{
    // The result is the clock's present reading, not the time since the former call. The member
    // keeps the latest reading.
    m_lastElapsedTime = klGetMilliseconds();
    return m_lastElapsedTime;
}

float KelvaneEngine::getFPS()
{
    // These statics are shared by all callers, so the count is right only if one place calls this
    // once per frame.
    static bool firstCall = true;
    static int calls = 0;
    static std::uint32_t windowStart = 0;
    static float framesPerSecond = 0.0f;
    const std::uint32_t now = klGetMilliseconds();
    if (firstCall) {
        windowStart = now;
        firstCall = false;
    }
    ++calls;
    // The unsigned difference survives a wrap of the clock: from 4294967196 to 200 it is 300. With
    // calls every 20 ms from 5000, the one at 6000 is the 51st and gives 51; the next window, 6020
    // to 7000, gives 50. Until the first window closes the result is 0.
    if (now - windowStart >= 1000) {
        framesPerSecond = static_cast<float>(calls);
        calls = 0;
        windowStart = now;
    }
    return framesPerSecond;
}
