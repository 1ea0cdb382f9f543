#pragma once

#include <kelvane/engine/core/kl_hardware_caps.h>
#include <kelvane/kernel/kl_linked_list.h>

#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class klRenderingCore;
class klWindowRenderingContext;

/// What the driver offers beyond the hardware-caps record, read once at start-up.
struct klGLLimits {
    int lights = 0;
    int combinedImageUnits = 0;
    int pixelImageUnits = 0;
    int vertexImageUnits = 0;
    int pixelInstructions = 0;
    int vertexInstructions = 0;
    float pointSizeMax = 1.0f;
    bool textureCombiners = false;
};

/// The driver's own strings, read once at start-up.
struct klGLStrings {
    std::string vendor;
    std::string renderer;
    std::string version;
    std::string shadingLanguage;
    std::string driver;
    std::vector<std::string> extensions;
};

/// The core's EGL display and its contexts. One EGL display serves every context, so that all
/// of them share one list of textures, buffers and programs: the X11 display when an X server
/// can be reached (DISPLAY), otherwise the surfaceless one, on which only off-screen contexts
/// can be made. Beside the window contexts there is a root context, made at start-up and
/// current whenever no window context is, so that the driver can be asked and fed before any
/// window exists; every other context shares with it.
///
/// A window context's record keeps, in its core handles, the number of its slot here and that
/// slot's serial, so that a record whose context was destroyed (or a copy of it) is recognised
/// and refused. EGL handles are kept untyped so that no platform header leaks out of this
/// concern.
class klGLContexts {
public:
    /// Opens the display and makes the root context current, then reads what the driver offers.
    /// False, with the reason logged and nothing left open, when OpenGL cannot be used.
    bool startup();
    /// Releases every context, the display and the X connection. Safe to repeat.
    void shutdown();
    bool isStarted() const { return m_display != nullptr; }
    /// The kernel keeps calling its current (and its started) core after that core failed to
    /// start or was shut down, and an OpenGL call without a current context can end the process.
    /// So while `core` cannot draw, a core of this record's that draws nothing (and refuses to
    /// start) takes its place as the current and the started core, wherever `core` held it;
    /// `restore` gives `core` its places back once it has started.
    void standIn(klRenderingCore* core);
    void restore(klRenderingCore* core);

    /// Sets up the record's context: its window's surface (an X11 window id in `m_window`), or
    /// an off-screen surface of its width and height when the window is NULL, with its colour,
    /// depth and stencil bits. It becomes current only when no window context is current.
    /// False, with the reason logged and the record untouched, when it cannot be made.
    bool create(klWindowRenderingContext* record);
    /// Releases the record's context; when it was current the root context becomes current.
    /// Nothing for NULL or a record without a live context.
    void destroy(klWindowRenderingContext* record);
    /// Makes the record's context current. True when the current context changed (the driver
    /// state the core remembers is then stale). False for NULL or a record without a live
    /// context, which leaves the current context as it is.
    bool makeCurrent(klWindowRenderingContext* record);
    /// The slot of the current window context; -1 while the root context is current.
    int current() const { return m_current; }
    /// Shows what was drawn: swaps a window's buffers, flushes an off-screen surface.
    void present(klWindowRenderingContext* record);
    /// Writes the current window context's handles, window and size (its surface's now, which
    /// follows a resized window) into `record`; without one the handles are 0 and the window
    /// NULL. Nothing for NULL.
    void describeCurrent(klWindowRenderingContext* record) const;
    /// The swap interval of the current window context's surface: 1 waits for the vertical
    /// retrace, 0 does not. Sent only when the surface has another one; nothing without a
    /// current window context.
    void setSwapInterval(int interval);
    /// The current window context's surface: its size in pixels, and whether it is a window
    /// (whose shown picture is in the front buffer) rather than an off-screen surface. False
    /// without a current window context, leaving the outputs alone.
    bool currentSurface(int* width, int* height, bool* isWindow) const;

    /// What the driver offers, read once at start-up.
    klHardwareCaps* hardwareCaps() { return &m_caps; }
    const klHardwareCaps& caps() const { return m_caps; }
    bool has(KL_HARDWARE_CAPS bit) const { return ((m_caps.m_capabilities >> bit) & 1u) != 0; }
    int maxTextureUnits() const { return m_caps.m_maxTexturingUnits; }
    const klGLLimits& limits() const { return m_limits; }
    const klGLStrings& strings() const { return m_strings; }
    /// The sample counts of the display's multisampled configurations, each an `int*` owned
    /// here, smallest first; empty without multisampling.
    klLinkedList* fsaaSamples() { return &m_fsaaList; }

private:
    struct Slot {
        void* context = nullptr;
        void* surface = nullptr;
        unsigned long window = 0;
        std::uint32_t serial = 0;
        /// As last sent to the surface; -1 before that.
        int swapInterval = -1;
        bool used = false;
    };

    bool openDisplay();
    bool openX11Display();
    bool openSurfacelessDisplay();
    bool createRootContext();
    bool checkDriver();
    void readCaps();
    void readLimits();
    void readStrings();
    void readSampleCounts();
    void fail(const char* reason);

    /// A configuration for the record's bits: for an off-screen surface when `visual` is 0,
    /// else for a window of that X visual. NULL when the display has none.
    void* chooseConfig(const klWindowRenderingContext* record, long visual);
    /// The X visual of `window`; 0 when the id names no window of the display.
    long windowVisual(unsigned long window);
    void* createSurface(void* config, const klWindowRenderingContext* record);
    int takeSlot();
    Slot* slotOf(const klWindowRenderingContext* record);
    int slotIndexOf(const klWindowRenderingContext* record);
    bool bindSlot(int index);
    void bindRoot();

    void* m_display = nullptr;
    void* m_xDisplay = nullptr;
    void* m_rootContext = nullptr;
    void* m_rootSurface = nullptr;
    void* m_rootConfig = nullptr;
    std::vector<Slot> m_slots;
    int m_current = -1;
    std::uint32_t m_nextSerial = 1;
    klHardwareCaps m_caps;
    klGLLimits m_limits;
    klGLStrings m_strings;
    std::vector<int> m_fsaaSamples;
    klLinkedList m_fsaaList;
    std::unique_ptr<klRenderingCore> m_standIn;
};
