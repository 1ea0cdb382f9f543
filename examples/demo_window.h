#pragma once

// The demo's window, on GLFW. The kernel's OpenGL core makes its own context on the window, so
// GLFW is asked for a window without any graphics API of its own; the kernel is handed the
// window's X11 id.

#include <functional>

struct GLFWwindow;

class DemoWindow {
public:
    /// What the window reports, each called from `pollEvents`.
    struct Handlers {
        std::function<void(int width, int height)> resized; ///< the drawable size, in pixels
        std::function<void(int x, int y)> pressed; ///< the left button went down at (x, y)
        std::function<void()> released;
        std::function<void(int x, int y)> moved;
        std::function<void(float steps)> scrolled; ///< positive away from the user
    };

    /// Opens a window of `width` x `height`; `isOpen()` says whether that worked (it fails
    /// without a display).
    DemoWindow(int width, int height, const char* title, Handlers handlers);
    ~DemoWindow();
    DemoWindow(const DemoWindow&) = delete;
    DemoWindow& operator=(const DemoWindow&) = delete;

    bool isOpen() const { return m_window != nullptr; }
    /// The X11 window id, as the kernel's window contexts take it.
    void* nativeHandle() const;
    void drawableSize(int* width, int* height) const;
    /// Closed by the user (the close button or Escape).
    bool shouldClose() const;
    void pollEvents();

private:
    static DemoWindow* of(GLFWwindow* window);

    GLFWwindow* m_window = nullptr;
    bool m_glfwStarted = false;
    Handlers m_handlers;
};
