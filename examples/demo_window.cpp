/*
 * Opens a window and passes its events on to the host's handlers. The constructor stops at the
 * first step that fails, leaving the window pointer null, and the destructor undoes only the steps
 * that were done. GLFW callbacks are plain functions, so they find their DemoWindow through the
 * window's user pointer; the object therefore has to stay at one address, which the deleted copies
 * ensure.
 */
#include "demo_window.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include <cstdint>
#include <cstdlib>
#include <utility>

DemoWindow::DemoWindow(int width, int height, const char* title, Handlers handlers)
    : m_handlers(std::move(handlers))
{
    // Without a display GLFW cannot start; it would print why, which is no news here.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return;
    glfwSetErrorCallback(nullptr);
    if (glfwInit() != GLFW_TRUE)
        return;
    // Set before the window is made, so that GLFW is still terminated when that step fails.
    m_glfwStarted = true;

    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    m_window = glfwCreateWindow(width, height, title, nullptr, nullptr);
    if (m_window == nullptr)
        return;
    glfwSetWindowUserPointer(m_window, this);

    glfwSetFramebufferSizeCallback(m_window, [](GLFWwindow* w, int width, int height) {
        // An empty handler is skipped here and in the callbacks below, since calling an empty
        // std::function throws.
        if (auto& resized = of(w)->m_handlers.resized)
            resized(width, height);
    });
    glfwSetMouseButtonCallback(m_window, [](GLFWwindow* w, int button, int action, int) {
        if (button != GLFW_MOUSE_BUTTON_LEFT)
            return;
        const Handlers& h = of(w)->m_handlers;
        if (action == GLFW_PRESS && h.pressed) {
            // The button event carries no position, so the cursor is asked for it; the casts drop
            // fractions, 120.8 becoming 120.
            double x = 0.0;
            double y = 0.0;
            glfwGetCursorPos(w, &x, &y);
            h.pressed(static_cast<int>(x), static_cast<int>(y));
        } else if (action == GLFW_RELEASE && h.released) {
            h.released();
        }
    });
    glfwSetCursorPosCallback(m_window, [](GLFWwindow* w, double x, double y) {
        if (auto& moved = of(w)->m_handlers.moved)
            moved(static_cast<int>(x), static_cast<int>(y));
    });
    glfwSetScrollCallback(m_window, [](GLFWwindow* w, double, double dy) {
        if (auto& scrolled = of(w)->m_handlers.scrolled)
            scrolled(static_cast<float>(dy));
    });
    glfwSetKeyCallback(m_window, [](GLFWwindow* w, int key, int, int action, int) {
        // Only raises the close flag: the window stays until the destructor, and the host's loop
        // sees the flag through shouldClose.
        if (key == GLFW_KEY_ESCAPE && action == GLFW_PRESS)
            glfwSetWindowShouldClose(w, GLFW_TRUE);
    });
}

DemoWindow::~DemoWindow()
{
    if (m_window != nullptr)
        glfwDestroyWindow(m_window);
    if (m_glfwStarted)
        glfwTerminate();
}

void* DemoWindow::nativeHandle() const
{
    // The X11 id is a number carried in a pointer's type, not an address to read through.
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(glfwGetX11Window(m_window)));
}

void DemoWindow::drawableSize(int* width, int* height) const
{
    glfwGetFramebufferSize(m_window, width, height);
}

bool DemoWindow::shouldClose() const
{
    return glfwWindowShouldClose(m_window) == GLFW_TRUE;
}

void DemoWindow::pollEvents()
{
    glfwPollEvents();
}

DemoWindow* DemoWindow::of(GLFWwindow* window)
{
    return static_cast<DemoWindow*>(glfwGetWindowUserPointer(window));
}
