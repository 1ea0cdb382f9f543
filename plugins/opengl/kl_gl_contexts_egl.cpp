/*
 * Opens one EGL display, on X11 when the server can be reached and surfaceless otherwise, and
 * keeps a root context on it that the context of each record shares objects with. startup() makes
 * the root current, then reads the driver's capabilities, limits, strings and sample counts from
 * it. create() puts a context and its surface into a slot and writes the slot's number and serial
 * into the caller's record; later calls find the slot again through those two words. m_current is
 * the index of the bound slot, or -1 while no slot is bound, and swaps, size queries and the sync
 * interval depend on it. A failed startup() step runs shutdown(), which copes with a half-built
 * state.
 */
#include "kl_gl_contexts.h"
#include "kl_gl_state.h"

#include <kelvane/engine/core/kl_window_rendering_context.h>
#include <kelvane/kernel/kl_trace_manager.h>

// X11 before EGL, so that EGL's native types are the X11 ones; both stay inside this file.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <epoxy/egl.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kMinimumGLVersion = 20;

// Handle words in the record: the slot number plus one (0 means no context) and its serial.
constexpr int kSlotHandle = 0;
constexpr int kSerialHandle = 1;

// The format must hold exactly one %s, which text fills.
void logLine(int level, const char* format, const char* text)
{
    // Failures also reach the debugger, so that a host without a log file sees why.
    const int outputs = level <= KL_TRACE_WARNING ? KL_TRACE_TO_FILE_AND_DEBUGGER : KL_TRACE_TO_FILE;
    klTraceManager::getInstance()->writeTrace(level, outputs, format, text);
}

Display* x11(void* display)
{
    return static_cast<Display*>(display);
}

// Xlib hands every protocol error of the process to one handler, and its default ends the
// process. The core's own connection sees errors that the host never caused: a window id that
// names no window, or requests that the driver still makes for a window the host has destroyed.
// Those are dropped; an error of any other connection goes to the handler installed before.
Display* g_coreXDisplay = nullptr;
XErrorHandler g_earlierXErrorHandler = nullptr;

// Xlib ignores the value returned here, so returning 0 is enough to drop an error.
int dropCoreXErrors(Display* display, XErrorEvent* event)
{
    if (display == g_coreXDisplay || g_earlierXErrorHandler == nullptr)
        return 0;
    return g_earlierXErrorHandler(display, event);
}

// The display is noted before the handler goes in, so that the handler can tell the core's errors
// from the first one on. There is room for one display and one earlier handler, so each call needs
// its releaseXErrors() before the next.
void takeXErrorsOf(Display* display)
{
    g_coreXDisplay = display;
    g_earlierXErrorHandler = XSetErrorHandler(dropCoreXErrors);
}

// The earlier handler comes back, unless the host has installed one of its own since.
void releaseXErrors()
{
    // Xlib tells which handler is installed only by replacing it. The earlier one is therefore put
    // in first, and if the one that came out is not the core's, it is put straight back.
    const XErrorHandler current = XSetErrorHandler(g_earlierXErrorHandler);
    if (current != dropCoreXErrors)
        XSetErrorHandler(current);
    g_coreXDisplay = nullptr;
    g_earlierXErrorHandler = nullptr;
}

// Zero, for an id that names no window, is all the core learns of the error.
bool readWindowAttributes(Display* display, Window window, XWindowAttributes* attributes)
{
    // The call waits for the server's reply, so the error for a bad id arrives while it runs and
    // goes to dropCoreXErrors() rather than to Xlib's default handler.
    return XGetWindowAttributes(display, window, attributes) != 0;
}

// The GL dispatch library ends the process when the first call it resolves finds no EGL or no
// desktop OpenGL library. Whether they can be loaded is asked first, so that start-up can fail
// with the reason instead.
bool canLoad(const char* library)
{
    // RTLD_LOCAL keeps the library's symbols out of the process's global scope, as this is only a
    // trial load.
    void* handle = dlopen(library, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

// The fixed-function state read in readCaps(), such as the light and texture unit limits, exists
// only in the compatibility profile. The root and each slot's context are made with this same
// list. It asks for no version; checkDriver() judges the one that the driver gives.
const EGLint kCompatibilityContext[]
    = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};

} // namespace

// The reason is logged first, then whatever startup() had already made is taken down, so a caller
// has only to return false.
void klGLContexts::fail(const char* reason)
{
    logLine(KL_TRACE_CRITICAL, "klRenderingCoreOpenGL::startup(): OpenGL cannot be used: %s", reason);
    shutdown();
}

// The order matters: the steps from checkDriver() on call OpenGL and need the root context that
// createRootContext() leaves current, and readLimits() copies a value that readCaps() has bounded.
// A step that returns false has already logged the reason and run shutdown().
bool klGLContexts::startup()
{
    if (isStarted())
        return true;
    if (!openDisplay())
        return false;
    if (!createRootContext())
        return false;
    if (!checkDriver())
        return false;
    readCaps();
    readLimits();
    readStrings();
    readSampleCounts();
    return true;
}

// The libraries are probed before the first epoxy call, because that call is the one that would
// end the process. EGL_NO_DISPLAY asks for the client extensions, which can be read before there
// is a display.
bool klGLContexts::openDisplay()
{
    if (!canLoad("libEGL.so.1")) {
        fail("the EGL library (libEGL.so.1) cannot be loaded");
        return false;
    }
    if (!canLoad("libOpenGL.so.0") && !canLoad("libGL.so.1")) {
        fail("no desktop OpenGL library (libOpenGL.so.0 or libGL.so.1) can be loaded");
        return false;
    }
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base")) {
        fail("EGL offers no platform displays (EGL_EXT_platform_base)");
        return false;
    }
    // An X server that can be reached serves window and off-screen contexts alike; without one
    // only off-screen contexts can be made.
    const char* displayName = std::getenv("DISPLAY");
    // An unset and an empty DISPLAY are treated alike. A failure in openX11Display() is not final
    // either: control falls through to the surfaceless display, and only if that fails too does
    // startup() fail.
    if (displayName != nullptr && displayName[0] != '\0' && openX11Display())
        return true;
    return openSurfacelessDisplay();
}

bool klGLContexts::openX11Display()
{
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_x11"))
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        logLine(KL_TRACE_WARNING,
            "klRenderingCoreOpenGL::startup(): X display [%s] cannot be opened; "
            "only off-screen contexts can be made.",
            std::getenv("DISPLAY"));
        return false;
    }
    // The handler must be in place before EGL uses the connection, or an error caused by the
    // driver's set-up would reach the host's handler.
    takeXErrorsOf(display);
    EGLDisplay egl = eglGetPlatformDisplayEXT(EGL_PLATFORM_X11_EXT, display, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (egl == EGL_NO_DISPLAY || eglInitialize(egl, &major, &minor) != EGL_TRUE) {
        logLine(KL_TRACE_WARNING,
            "klRenderingCoreOpenGL::startup(): EGL cannot use X display [%s]; "
            "only off-screen contexts can be made.",
            std::getenv("DISPLAY"));
        // The connection is closed while the handler is still installed, the same order as in
        // shutdown().
        XCloseDisplay(display);
        releaseXErrors();
        return false;
    }
    // The members are set only once everything has worked. After a failure m_xDisplay is still
    // null, so shutdown() does not close the connection a second time.
    m_xDisplay = display;
    m_display = egl;
    return true;
}

bool klGLContexts::openSurfacelessDisplay()
{
    // This is the last resort, so failures here go through fail(), whereas openX11Display() only
    // warns. m_xDisplay stays null on this path, which is how create() knows to refuse windows.
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        fail("no X display and no surfaceless EGL platform");
        return false;
    }
    EGLDisplay egl = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (egl == EGL_NO_DISPLAY || eglInitialize(egl, &major, &minor) != EGL_TRUE) {
        fail("the surfaceless EGL display cannot be initialised");
        return false;
    }
    m_display = egl;
    return true;
}

bool klGLContexts::createRootContext()
{
    // EGL creates OpenGL ES contexts unless told otherwise. The binding belongs to the calling
    // thread and must come before eglCreateContext().
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
        fail("EGL offers no desktop OpenGL");
        return false;
    }
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig() also succeeds when nothing matches, so the count has to be tested as well.
    if (eglChooseConfig(m_display, attributes, &config, 1, &count) != EGL_TRUE || count < 1) {
        fail("no EGL configuration for off-screen OpenGL");
        return false;
    }
    m_rootConfig = config;
    m_rootContext = eglCreateContext(m_display, config, EGL_NO_CONTEXT, kCompatibilityContext);
    if (m_rootContext == EGL_NO_CONTEXT) {
        // A failed handle is stored as a null pointer because shutdown() compares these members
        // with nullptr to decide what to destroy.
        m_rootContext = nullptr;
        fail("no OpenGL context of the compatibility profile");
        return false;
    }
    // Nothing is presented from this surface. A single pixel is enough to make the root context
    // current.
    const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    m_rootSurface = eglCreatePbufferSurface(m_display, config, size);
    if (m_rootSurface == EGL_NO_SURFACE) {
        m_rootSurface = nullptr;
        fail("no off-screen surface");
        return false;
    }
    if (eglMakeCurrent(m_display, m_rootSurface, m_rootSurface, m_rootContext) != EGL_TRUE) {
        fail("the OpenGL context cannot be made current");
        return false;
    }
    return true;
}

bool klGLContexts::checkDriver()
{
    // Both epoxy calls ask the context that is current. An OpenGL ES context is refused whatever
    // its version; a desktop 1.5 is refused because 15 is below 20.
    if (!epoxy_is_desktop_gl() || epoxy_gl_version() < kMinimumGLVersion) {
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        logLine(KL_TRACE_CRITICAL, "klRenderingCoreOpenGL::startup(): OpenGL [%s] is older than 2.0.",
            version != nullptr ? version : "unknown");
        // This has to follow the log line: the version string belongs to the context, which
        // shutdown() destroys.
        shutdown();
        return false;
    }
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    logLine(KL_TRACE_NORMAL, "Kelvane OpenGL Rendering Core is started up on [%s].",
        renderer != nullptr ? renderer : "unknown");
    return true;
}

void klGLContexts::readCaps()
{
    // Starting from a fresh value keeps bits of an earlier start-up, perhaps on another driver,
    // from surviving, since the code below only ever adds bits.
    m_caps = klHardwareCaps();
    const int version = epoxy_gl_version();
    // The enumerators are bit positions, not masks: one with the value 3 sets 1u << 3, which is 8.
    // A position must therefore stay below 32.
    auto set = [this](KL_HARDWARE_CAPS bit, bool on) {
        if (on)
            m_caps.m_capabilities |= 1u << bit;
    };
    set(KL_HARDWARE_CAPS_SHADING_LANGUAGE,
        version >= 20 || epoxy_has_gl_extension("GL_ARB_shading_language_100"));
    set(KL_HARDWARE_CAPS_DOT3_BUMP_MAPPING,
        version >= 13 || epoxy_has_gl_extension("GL_ARB_texture_env_dot3"));
    set(KL_HARDWARE_CAPS_CUBE_MAPPING, version >= 13 || epoxy_has_gl_extension("GL_ARB_texture_cube_map"));
    set(KL_HARDWARE_CAPS_VERTEX_BUFFER,
        version >= 15 || epoxy_has_gl_extension("GL_ARB_vertex_buffer_object"));
    set(KL_HARDWARE_CAPS_TWO_SIDED_STENCIL,
        version >= 20 || epoxy_has_gl_extension("GL_EXT_stencil_two_side"));
    set(KL_HARDWARE_CAPS_DEPTH_CLAMP,
        version >= 32 || epoxy_has_gl_extension("GL_ARB_depth_clamp")
            || epoxy_has_gl_extension("GL_NV_depth_clamp"));
    set(KL_HARDWARE_CAPS_POINT_SPRITE, version >= 20 || epoxy_has_gl_extension("GL_ARB_point_sprite"));
    set(KL_HARDWARE_CAPS_VERTEX_SHADER, version >= 20 || epoxy_has_gl_extension("GL_ARB_vertex_shader"));
    set(KL_HARDWARE_CAPS_PIXEL_SHADER, version >= 20 || epoxy_has_gl_extension("GL_ARB_fragment_shader"));
    set(KL_HARDWARE_CAPS_FRAME_BUFFER_OBJECT,
        version >= 30 || epoxy_has_gl_extension("GL_ARB_framebuffer_object")
            || epoxy_has_gl_extension("GL_EXT_framebuffer_object"));
    set(KL_HARDWARE_CAPS_PIXEL_BUFFER_OBJECT,
        version >= 21 || epoxy_has_gl_extension("GL_ARB_pixel_buffer_object"));
    set(KL_HARDWARE_CAPS_TEXTURE_COMPRESSION,
        version >= 13 || epoxy_has_gl_extension("GL_ARB_texture_compression"));
    set(KL_HARDWARE_CAPS_TEXTURE_COMPRESSION_S3TC, epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc"));

    // Without either extension the query would raise a GL error, so the default from
    // klHardwareCaps stands.
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")
        || epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &m_caps.m_maxAnisotropy);
    // The state cache follows this many lights; a light beyond them could never be enabled.
    glGetIntegerv(GL_MAX_LIGHTS, &m_caps.m_maxDynamicLights);
    m_caps.m_maxDynamicLights = std::min(m_caps.m_maxDynamicLights, KL_GL_MAX_LIGHTS);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_caps.m_maxTextureSize);
    // The value 1 stands if the driver rejects the query, because a failed glGet call leaves its
    // output alone.
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    // The state cache follows this many units; more would go to the driver unremembered.
    m_caps.m_maxTexturingUnits = std::clamp(static_cast<int>(units), 1, klGLStateCache::kMaxUnits);
    glGetIntegerv(GL_MAX_ELEMENTS_INDICES, &m_caps.m_maxIndices);
}

void klGLContexts::readLimits()
{
    m_limits = klGLLimits();
    // Taken from m_caps and not from the driver, so that both report the bounded number.
    // readCaps() must have run before.
    m_limits.lights = m_caps.m_maxDynamicLights;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &m_limits.combinedImageUnits);
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &m_limits.pixelImageUnits);
    glGetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &m_limits.vertexImageUnits);
    // These limits belong to the assembly program extensions. Without them the defaults of
    // klGLLimits stay in place.
    if (epoxy_has_gl_extension("GL_ARB_fragment_program"))
        glGetProgramivARB(
            GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB, &m_limits.pixelInstructions);
    if (epoxy_has_gl_extension("GL_ARB_vertex_program"))
        glGetProgramivARB(
            GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB, &m_limits.vertexInstructions);
    // Point sprites are drawn as aliased points; their largest size is the aliased range's end.
    GLfloat pointSizes[2] = {1.0f, 1.0f};
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, pointSizes);
    m_limits.pointSizeMax = pointSizes[1];
    m_limits.textureCombiners
        = epoxy_gl_version() >= 13 || epoxy_has_gl_extension("GL_ARB_texture_env_combine");
}

void klGLContexts::readStrings()
{
    // glGetString() returns null on an error, and a std::string must not be built from null; an
    // empty string takes its place.
    auto glString = [](GLenum name) {
        const char* text = reinterpret_cast<const char*>(glGetString(name));
        return std::string(text != nullptr ? text : "");
    };
    m_strings = klGLStrings();
    m_strings.vendor = glString(GL_VENDOR);
    m_strings.renderer = glString(GL_RENDERER);
    m_strings.version = glString(GL_VERSION);
    m_strings.shadingLanguage = "GLSL " + glString(GL_SHADING_LANGUAGE_VERSION);
    const char* eglVendor = eglQueryString(m_display, EGL_VENDOR);
    const char* eglVersion = eglQueryString(m_display, EGL_VERSION);
    m_strings.driver = std::string("EGL ") + (eglVersion != nullptr ? eglVersion : "") + " - "
        + (eglVendor != nullptr ? eglVendor : "");
    if (epoxy_gl_version() < 30) {
        // Before 3.0 the extensions come as one string, separated by spaces.
        const std::string all = glString(GL_EXTENSIONS);
        for (std::size_t start = 0; start < all.size();) {
            // The last name has no space after it, so find() gives npos, which min() turns into
            // the length. For "A  B" with two spaces, start goes 0, 2, 3, 5: "A" is added, the
            // empty piece at 2 is skipped, "B" runs to the length 4, and 5 ends the loop.
            const std::size_t end = std::min(all.find(' ', start), all.size());
            if (end > start)
                m_strings.extensions.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        return;
    }
    // From 3.0 on the names are read one at a time by index, which works in any profile.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name != nullptr)
            m_strings.extensions.emplace_back(name);
    }
}

void klGLContexts::readSampleCounts()
{
    // The first call only counts the configurations and the second fills the vector. If the count
    // cannot be read it stays 0, and the list of sample counts is left empty.
    EGLint count = 0;
    eglGetConfigs(m_display, nullptr, 0, &count);
    std::vector<EGLConfig> configs(static_cast<std::size_t>(std::max(count, 0)));
    eglGetConfigs(m_display, configs.data(), count, &count);
    for (EGLConfig config : configs) {
        EGLint samples = 0;
        eglGetConfigAttrib(m_display, config, EGL_SAMPLES, &samples);
        // Counts of 0 and 1 both mean no multisampling. Many configurations share a count, so each
        // is kept once: 0, 4, 2, 4 ends up as 2, 4 after the sort.
        if (samples > 1
            && std::find(m_fsaaSamples.begin(), m_fsaaSamples.end(), samples) == m_fsaaSamples.end())
            m_fsaaSamples.push_back(samples);
    }
    std::sort(m_fsaaSamples.begin(), m_fsaaSamples.end());
    // The list is given addresses of vector elements, so it is filled only when the vector will
    // neither grow nor be reordered any more.
    for (int& samples : m_fsaaSamples)
        m_fsaaList.addNode(&samples);
}

// Also runs after a start-up that failed half-way, hence a test for each handle. It leaves the
// handles null, so a second call finds nothing to destroy.
void klGLContexts::shutdown()
{
    if (m_display != nullptr) {
        // EGL puts off destroying a context or surface that is current, so the thread lets go of
        // its own first.
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        for (Slot& slot : m_slots) {
            if (!slot.used)
                continue;
            eglDestroySurface(m_display, slot.surface);
            eglDestroyContext(m_display, slot.context);
        }
        if (m_rootSurface != nullptr)
            eglDestroySurface(m_display, m_rootSurface);
        if (m_rootContext != nullptr)
            eglDestroyContext(m_display, m_rootContext);
        // EGL uses the X connection, so it must be terminated before that connection is closed
        // below.
        eglTerminate(m_display);
        eglReleaseThread();
    }
    if (m_xDisplay != nullptr) {
        // Closing waits for what the driver sent, so its errors are still the core's to drop.
        XCloseDisplay(x11(m_xDisplay));
        releaseXErrors();
    }
    // m_nextSerial is not reset with the slots, so a record left over from before the shutdown
    // does not match a slot that a later start fills at the same index.
    m_slots.clear();
    m_fsaaList.eraseList();
    m_fsaaSamples.clear();
    m_current = -1;
    m_display = nullptr;
    m_xDisplay = nullptr;
    m_rootContext = nullptr;
    m_rootSurface = nullptr;
    m_rootConfig = nullptr;
}

// A visual of 0 asks for an off-screen surface, any other value for a window with that visual.
// Returns null if nothing fits.
void* klGLContexts::chooseConfig(const klWindowRenderingContext* record, long visual)
{
    const int colorBits = record->m_colorBits;
    // The sizes are minimums. A depth of 16 asks for 5 bits in each channel, which a 5-6-5 format
    // also meets; 24 and 32 ask for 8.
    const EGLint channel = colorBits <= 16 ? 5 : 8;
    // A window's alpha is its visual's; only an off-screen surface is given one for 32 bits.
    const EGLint alpha = colorBits >= 32 && visual == 0 ? 8 : 0;
    // Negative depth or stencil bits in the record become 0, which asks for no such buffer; EGL
    // would otherwise take -1 as "don't care" and reject other negative sizes.
    const EGLint attributes[] = {EGL_SURFACE_TYPE, visual != 0 ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, channel, EGL_GREEN_SIZE, channel, EGL_BLUE_SIZE,
        channel, EGL_ALPHA_SIZE, alpha, EGL_DEPTH_SIZE, std::max(record->m_depthBits, 0), EGL_STENCIL_SIZE,
        std::max(record->m_stencilBits, 0), EGL_NONE};
    EGLint count = 0;
    if (eglChooseConfig(m_display, attributes, nullptr, 0, &count) != EGL_TRUE || count < 1)
        return nullptr;
    std::vector<EGLConfig> configs(static_cast<std::size_t>(count));
    eglChooseConfig(m_display, attributes, configs.data(), count, &count);
    // EGL sorts its matches, so the first is the preferred one. The loop below keeps that order
    // and takes the first with the right visual.
    if (visual == 0)
        return configs[0];
    // A window surface needs a configuration of the window's own visual.
    for (EGLConfig config : configs) {
        EGLint id = 0;
        eglGetConfigAttrib(m_display, config, EGL_NATIVE_VISUAL_ID, &id);
        if (id == visual)
            return config;
    }
    return nullptr;
}

// Returns 0 when the id names no window. create() can rely on that because no X visual has the id
// 0.
long klGLContexts::windowVisual(unsigned long window)
{
    XWindowAttributes attributes {};
    if (!readWindowAttributes(x11(m_xDisplay), static_cast<Window>(window), &attributes))
        return 0;
    return static_cast<long>(XVisualIDFromVisual(attributes.visual));
}

void* klGLContexts::createSurface(void* config, const klWindowRenderingContext* record)
{
    // m_window carries an X window id in a pointer's clothing and is never dereferenced. 0 means
    // an off-screen surface.
    const unsigned long window = reinterpret_cast<std::uintptr_t>(record->m_window);
    EGLSurface surface = EGL_NO_SURFACE;
    if (window != 0) {
        surface
            = eglCreateWindowSurface(m_display, config, static_cast<EGLNativeWindowType>(window), nullptr);
        // The back buffer keeps the frame shown, so that it can still be read once presented.
        EGLint surfaceType = 0;
        // EGL refuses the preserved behaviour on a configuration that does not declare it, so the
        // bit is checked first. Without it the surface keeps its default swap behaviour.
        eglGetConfigAttrib(m_display, config, EGL_SURFACE_TYPE, &surfaceType);
        if (surface != EGL_NO_SURFACE && (surfaceType & EGL_SWAP_BEHAVIOR_PRESERVED_BIT) != 0)
            eglSurfaceAttrib(m_display, surface, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED);
    } else {
        // Sizes below 1 are raised, so a record of 0 by 0 gets a surface of one pixel.
        const EGLint size[]
            = {EGL_WIDTH, std::max(record->m_width, 1), EGL_HEIGHT, std::max(record->m_height, 1), EGL_NONE};
        surface = eglCreatePbufferSurface(m_display, config, size);
    }
    return surface == EGL_NO_SURFACE ? nullptr : surface;
}

// Freed slots are used again before the vector grows, and slots are never moved to another index,
// so an index stays good for as long as its context lives. Growing can move the slots in memory,
// so a Slot pointer or reference must not be held across this call.
int klGLContexts::takeSlot()
{
    for (std::size_t i = 0; i < m_slots.size(); ++i)
        if (!m_slots[i].used)
            return static_cast<int>(i);
    m_slots.emplace_back();
    return static_cast<int>(m_slots.size() - 1);
}

// The slot is taken and the record written only after configuration, surface and context have all
// been made. On a failure the record's handle words are therefore unchanged and nothing made here
// is left behind.
bool klGLContexts::create(klWindowRenderingContext* record)
{
    if (record == nullptr || !isStarted())
        return false;
    const unsigned long window = reinterpret_cast<std::uintptr_t>(record->m_window);
    if (window != 0 && m_xDisplay == nullptr) {
        logLine(KL_TRACE_WARNING, "klRenderingCoreOpenGL::WRC_create(): %s.",
            "a window needs an X display, and none could be opened");
        return false;
    }
    const long visual = window != 0 ? windowVisual(window) : 0;
    if (window != 0 && visual == 0) {
        logLine(KL_TRACE_WARNING, "klRenderingCoreOpenGL::WRC_create(): %s.",
            "the window handle names no window of the X display");
        return false;
    }
    void* config = chooseConfig(record, visual);
    if (config == nullptr) {
        logLine(KL_TRACE_WARNING, "klRenderingCoreOpenGL::WRC_create(): no EGL configuration for %s.",
            window != 0 ? "the window" : "the off-screen surface");
        return false;
    }
    void* surface = createSurface(config, record);
    if (surface == nullptr) {
        logLine(KL_TRACE_WARNING, "klRenderingCoreOpenGL::WRC_create(): %s.",
            window != 0 ? "the window's surface cannot be made" : "the off-screen surface cannot be made");
        return false;
    }
    // Sharing with the root makes textures, buffers and programs usable in all of these contexts
    // and keeps them alive when a single window's context goes.
    EGLContext context = eglCreateContext(m_display, config, m_rootContext, kCompatibilityContext);
    if (context == EGL_NO_CONTEXT) {
        eglDestroySurface(m_display, surface);
        logLine(
            KL_TRACE_WARNING, "klRenderingCoreOpenGL::WRC_create(): %s.", "no context sharing the core's");
        return false;
    }
    const int index = takeSlot();
    Slot& slot = m_slots[static_cast<std::size_t>(index)];
    // The -1 is the swap interval, meaning not yet set, so the first setSwapInterval() with 0 or
    // more does reach EGL.
    slot = Slot {context, surface, window, m_nextSerial++, -1, true};
    record->m_coreHandles[kSlotHandle] = static_cast<std::uint32_t>(index + 1);
    record->m_coreHandles[kSerialHandle] = slot.serial;
    // A context becomes current by itself only if no other slot is; later ones wait for
    // makeCurrent().
    if (m_current < 0)
        bindSlot(index);
    return true;
}

// The range is tested before the slot is read, and the serial catches a slot that has been used
// again. If slot 0 was made with serial 7 and now holds serial 8, an old record with the words 1
// and 7 gets -1.
int klGLContexts::slotIndexOf(const klWindowRenderingContext* record)
{
    if (record == nullptr)
        return -1;
    const std::uint32_t handle = record->m_coreHandles[kSlotHandle];
    if (handle == 0 || handle > m_slots.size())
        return -1;
    const Slot& slot = m_slots[handle - 1];
    if (!slot.used || slot.serial != record->m_coreHandles[kSerialHandle])
        return -1;
    return static_cast<int>(handle - 1);
}

klGLContexts::Slot* klGLContexts::slotOf(const klWindowRenderingContext* record)
{
    const int index = slotIndexOf(record);
    return index < 0 ? nullptr : &m_slots[static_cast<std::size_t>(index)];
}

// The index must be that of a used slot. m_current changes only on success, as a failed
// eglMakeCurrent() leaves the earlier context bound.
bool klGLContexts::bindSlot(int index)
{
    const Slot& slot = m_slots[static_cast<std::size_t>(index)];
    if (eglMakeCurrent(m_display, slot.surface, slot.surface, slot.context) != EGL_TRUE) {
        logLine(KL_TRACE_WARNING, "klRenderingCoreOpenGL::WRC_setCurrent(): %s.",
            "the context cannot be made current");
        return false;
    }
    m_current = index;
    return true;
}

// Falling back to the root, rather than to no context, lets OpenGL calls go on working on shared
// objects while no slot is bound.
void klGLContexts::bindRoot()
{
    eglMakeCurrent(m_display, m_rootSurface, m_rootSurface, m_rootContext);
    m_current = -1;
}

void klGLContexts::destroy(klWindowRenderingContext* record)
{
    const int index = slotIndexOf(record);
    if (index < 0)
        return;
    // The root must take over first. Otherwise EGL would keep the doomed context alive while it is
    // bound, and m_current would point at an emptied slot.
    if (index == m_current)
        bindRoot();
    Slot& slot = m_slots[static_cast<std::size_t>(index)];
    eglDestroySurface(m_display, slot.surface);
    eglDestroyContext(m_display, slot.context);
    slot = Slot {};
    record->m_coreHandles[kSlotHandle] = 0;
    record->m_coreHandles[kSerialHandle] = 0;
}

// False does not only mean failure: it is also the answer for a context that is already current,
// where nothing is switched.
bool klGLContexts::makeCurrent(klWindowRenderingContext* record)
{
    const int index = slotIndexOf(record);
    if (index < 0 || index == m_current)
        return false;
    return bindSlot(index);
}

void klGLContexts::present(klWindowRenderingContext* record)
{
    const Slot* slot = slotOf(record);
    if (slot == nullptr)
        return;
    // An off-screen surface has nothing to swap. glFlush() acts on the current context, so it is
    // left out when this record's context is another one.
    if (slot->window == 0) {
        if (slotIndexOf(record) == m_current)
            glFlush();
        return;
    }
    // Buffers are swapped for the context bound to the surface; one that is not current is
    // bound for the swap only, so that the caller's current context stays as it was.
    const int index = slotIndexOf(record);
    if (index == m_current) {
        eglSwapBuffers(m_display, slot->surface);
        return;
    }
    // EGL is called directly here, not through bindSlot(), so m_current still names the caller's
    // context and can be used to restore it.
    eglMakeCurrent(m_display, slot->surface, slot->surface, slot->context);
    eglSwapBuffers(m_display, slot->surface);
    if (m_current >= 0)
        bindSlot(m_current);
    else
        bindRoot();
}

// The handle words are the ones create() wrote, so the filled record can be passed to
// makeCurrent(), present() or destroy(). With no slot bound the handles and the window are
// cleared, but width and height are left as they were.
void klGLContexts::describeCurrent(klWindowRenderingContext* record) const
{
    if (record == nullptr)
        return;
    if (m_current < 0) {
        record->m_coreHandles[kSlotHandle] = 0;
        record->m_coreHandles[kSerialHandle] = 0;
        record->m_window = nullptr;
        return;
    }
    const Slot& slot = m_slots[static_cast<std::size_t>(m_current)];
    record->m_coreHandles[kSlotHandle] = static_cast<std::uint32_t>(m_current + 1);
    record->m_coreHandles[kSerialHandle] = slot.serial;
    record->m_window = reinterpret_cast<void*>(static_cast<std::uintptr_t>(slot.window));
    bool isWindow = false;
    currentSurface(&record->m_width, &record->m_height, &isWindow);
}

// The frame entry points set vertical sync every frame; the surface is told only of a change.
void klGLContexts::setSwapInterval(int interval)
{
    if (m_current < 0)
        return;
    // EGL applies the interval to the surface bound at the time, so it is remembered per slot and
    // a switch of context needs no reset.
    Slot& slot = m_slots[static_cast<std::size_t>(m_current)];
    if (slot.swapInterval == interval)
        return;
    // Only an accepted interval is remembered; a refused one is tried again at the next call.
    if (eglSwapInterval(m_display, interval) == EGL_TRUE)
        slot.swapInterval = interval;
}

// When no slot is bound the outputs are not written, so a caller must check the result or set them
// beforehand.
bool klGLContexts::currentSurface(int* width, int* height, bool* isWindow) const
{
    if (m_current < 0)
        return false;
    const Slot& slot = m_slots[static_cast<std::size_t>(m_current)];
    EGLint surfaceWidth = 0;
    EGLint surfaceHeight = 0;
    // A window may have been resized since its context was made; the surface knows its size.
    eglQuerySurface(m_display, slot.surface, EGL_WIDTH, &surfaceWidth);
    eglQuerySurface(m_display, slot.surface, EGL_HEIGHT, &surfaceHeight);
    *width = surfaceWidth;
    *height = surfaceHeight;
    *isWindow = slot.window != 0;
    return true;
}
