// Window contexts on a real X server: a virtual one that the test starts itself when no
// DISPLAY is given, so that presenting is tested wherever Xvfb is installed.

#include "opengl/gl_fixture.h"

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/core/kl_window_rendering_context.h>
#include <kelvane/engine/kl_kelvane_engine.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// An Xvfb on a display number of its own choosing, which it reports through a pipe.
class klVirtualXServer {
public:
    // Returns once the server has reported its number or the wait has failed. Every failure leaves
    // m_display empty, which is the only sign the caller gets.
    klVirtualXServer()
    {
        int reported[2];
        if (pipe(reported) != 0)
            return;
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid == 0) {
            // The server ends with the test, even when the test process dies.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The parent may have died before prctl took effect, and then no signal would ever
            // come. The child has a new parent in that case, which the id read before fork
            // reveals.
            if (getppid() != parent)
                _exit(127);
            // The write end stays open across execlp and its number is passed as text, so the
            // server can write to it.
            close(reported[0]);
            const std::string fd = std::to_string(reported[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp",
                static_cast<char*>(nullptr));
            // Reached only when execlp fails, for example without Xvfb installed. Exiting closes
            // the write end, so the parent sees end of file at once instead of waiting for the
            // timeout.
            _exit(127);
        }
        // While the parent held its own copy of the write end, a dead child would never produce
        // end of file. With a failed fork, m_pid is -1 and nothing is read.
        close(reported[1]);
        if (m_pid > 0)
            m_display = readDisplayNumber(reported[0]);
        close(reported[0]);
    }

    ~klVirtualXServer()
    {
        // Covers a failed pipe or fork. The check matters because kill with -1 would signal every
        // process this user may signal.
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }

    // A copy would signal and wait for the same process a second time.
    klVirtualXServer(const klVirtualXServer&) = delete;
    klVirtualXServer& operator=(const klVirtualXServer&) = delete;

    /// ":N", or empty when the server could not be started.
    const std::string& display() const { return m_display; }

private:
    static std::string readDisplayNumber(int fd)
    {
        std::string number;
        pollfd wait {fd, POLLIN, 0};
        char c = 0;
        // The 10000 ms limit applies to each byte, not to the whole number. Only a line ended by a
        // newline counts: "99\n" gives ":99", while "99" followed by end of file leaves c at '9'
        // and gives an empty string.
        while (poll(&wait, 1, 10000) > 0 && read(fd, &c, 1) == 1 && c != '\n')
            number += c;
        return number.empty() || c != '\n' ? std::string() : ":" + number;
    }

    pid_t m_pid = -1;
    std::string m_display;
};

class GLWindows : public testing::Test {
protected:
    void SetUp() override
    {
        const char* given = std::getenv("DISPLAY");
        m_givenDisplay = given != nullptr ? given : "";
        if (!m_givenDisplay.empty())
            m_x = XOpenDisplay(nullptr);
        // Also taken when a DISPLAY was given but could not be opened.
        if (m_x == nullptr) {
            m_server = std::make_unique<klVirtualXServer>();
            // CI installs Xvfb, so there a window test that cannot start one has failed.
            if (m_server->display().empty() && std::getenv("CI") != nullptr)
                FAIL() << "no X display to open and no Xvfb to start";
            if (m_server->display().empty())
                GTEST_SKIP() << "no X display to open and no Xvfb to start";
            // Must come before XOpenDisplay(nullptr), which reads the variable, as does anything
            // else in this process that opens the default display.
            setenv("DISPLAY", m_server->display().c_str(), 1);
            m_x = XOpenDisplay(nullptr);
        }
        ASSERT_NE(m_x, nullptr);
        KelvaneEngine* engine = KelvaneEngine::getInstance();
        ASSERT_EQ(engine->startup(KL_RENDERING_CORE_TYPE_OPENGL, KELVANE_PLUGIN_BUILD_FOLDER), 1);
        // Set before the core is created, so that TearDown shuts the engine down even if the next
        // assertion fails.
        m_started = true;
        ASSERT_EQ(engine->createRenderingCore(), 1);
    }

    // Runs even when SetUp failed or skipped, hence the checks. The engine goes first, while its
    // windows and the display still exist. The connection is closed before m_server is destroyed
    // with the fixture, since Xlib ends a process whose server vanishes under it.
    void TearDown() override
    {
        if (m_started)
            KelvaneEngine::getInstance()->shutdown();
        for (Window window : m_windows)
            XDestroyWindow(m_x, window);
        if (m_x != nullptr)
            XCloseDisplay(m_x);
        if (m_server != nullptr) {
            if (m_givenDisplay.empty())
                unsetenv("DISPLAY");
            else
                setenv("DISPLAY", m_givenDisplay.c_str(), 1);
        }
    }

    /// A mapped window beside the ones opened before, so that none hides another's pixels.
    Window openWindow(int width, int height)
    {
        const int screen = DefaultScreen(m_x);
        // The first three windows start at x = 0, 100 and 200, so they stay apart up to a width of
        // 100. A fourth would start at 300 and have only 20 pixels left on the 320 wide virtual
        // screen.
        const int x = static_cast<int>(m_windows.size()) * 100;
        Window window = XCreateSimpleWindow(
            m_x, RootWindow(m_x, screen), x, 0, width, height, 0, 0, BlackPixel(m_x, screen));
        // Selected before mapping; otherwise MapNotify could be missed and the loop below would
        // block for good. The loop discards other structure events, and drawing starts only once
        // the window is mapped.
        XSelectInput(m_x, window, StructureNotifyMask);
        XMapWindow(m_x, window);
        for (XEvent event; XWindowEvent(m_x, window, StructureNotifyMask, &event), event.type != MapNotify;) {
        }
        m_windows.push_back(window);
        return window;
    }

    klWindowRenderingContext* contextFor(Window window, int width, int height)
    {
        KelvaneEngine* engine = KelvaneEngine::getInstance();
        // A Window is an integer id, so the handle carries the id itself, not the address of a
        // variable holding it.
        void* handle = reinterpret_cast<void*>(static_cast<std::uintptr_t>(window));
        return engine->getWRC(engine->createWindowRenderingContext(handle, width, height, 32, 24, 8));
    }

    /// The pixel the X server shows at (x, y) of the window, y downward, as RGB.
    std::vector<int> shown(Window window, int x, int y)
    {
        // Reads from the X server rather than from OpenGL, so it proves what was presented. A null
        // image gives an empty vector, which equals no expected colour.
        XImage* image = XGetImage(m_x, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return {};
        const unsigned long value = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        // Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: 0xFF0000 becomes
        // {255, 0, 0}. This relies on a 24-bit visual in that layout.
        return {static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
            static_cast<int>(value & 0xFF)};
    }

    klRenderingCore* core() const { return klRenderingCore::getInstance(); }

    std::unique_ptr<klVirtualXServer> m_server;
    std::string m_givenDisplay;
    Display* m_x = nullptr;
    bool m_started = false;
    // Windows that TearDown still has to destroy. A test that destroys one itself must take it
    // out, because destroying it again raises an X error, and Xlib's default handler ends the
    // process.
    std::vector<Window> m_windows;
};

// Acts on whichever context is current, so WRC_setCurrent has to come first.
void clearTo(float r, float g, float b)
{
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

TEST_F(GLWindows, TwoWindowsEachShowTheirOwnClearedFrame)
{
    const Window first = openWindow(40, 30);
    const Window second = openWindow(24, 16);
    klWindowRenderingContext* firstContext = contextFor(first, 40, 30);
    klWindowRenderingContext* secondContext = contextFor(second, 24, 16);
    ASSERT_NE(firstContext, nullptr);
    ASSERT_NE(secondContext, nullptr);

    core()->WRC_setCurrent(firstContext);
    core()->_setVerticalSyncState(0);
    clearTo(1.0f, 0.0f, 0.0f);
    core()->WRC_displayFrameBuffer(firstContext);
    core()->WRC_setCurrent(secondContext);
    clearTo(0.0f, 0.0f, 1.0f);
    core()->WRC_displayFrameBuffer(secondContext);
    // The pixels are read over the test's own connection, so drawing must be finished and the
    // server caught up before they are compared.
    glFinish();
    XSync(m_x, False);

    // Opposite corners are checked, (39, 29) being the last pixel of a 40 by 30 window, so a frame
    // that is shifted or too small is noticed.
    EXPECT_EQ(shown(first, 0, 0), (std::vector<int> {255, 0, 0}));
    EXPECT_EQ(shown(first, 39, 29), (std::vector<int> {255, 0, 0}));
    EXPECT_EQ(shown(second, 0, 0), (std::vector<int> {0, 0, 255}));
    EXPECT_EQ(shown(second, 23, 15), (std::vector<int> {0, 0, 255}));

    // What a screenshot reads is the frame shown, not the undefined buffer behind it.
    int bytes = 0;
    int width = 0;
    int height = 0;
    // The second context is still current, so its size is reported: 24 * 16 pixels of 3 bytes make
    // 1152. The size is needed first, to allocate what _getColorBuffer fills.
    core()->_getColorBufferSize(&bytes, &width, &height);
    EXPECT_EQ(width, 24);
    EXPECT_EQ(height, 16);
    ASSERT_EQ(bytes, 24 * 16 * 3);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(bytes));
    core()->_getColorBuffer(pixels.data());
    EXPECT_EQ(std::vector<int>(pixels.begin(), pixels.begin() + 3), (std::vector<int> {0, 0, 255}));
    EXPECT_EQ(std::vector<int>(pixels.end() - 3, pixels.end()), (std::vector<int> {0, 0, 255}));
    // glGetError returns one recorded error per call, so the loop reports them all and leaves none
    // behind.
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
        ADD_FAILURE() << "OpenGL error 0x" << std::hex << error;
}

TEST_F(GLWindows, TheCurrentContextIsDescribedWithTheSizeItsWindowHasNow)
{
    const Window window = openWindow(40, 30);
    klWindowRenderingContext* context = contextFor(window, 40, 30);
    ASSERT_NE(context, nullptr);
    core()->WRC_setCurrent(context);
    // The context was made for 40 by 30 and is not told of the change; the new size has to come
    // from the window. XSync makes sure the server has resized it before the next frame.
    XResizeWindow(m_x, window, 24, 20);
    XSync(m_x, False);
    clearTo(0.0f, 0.0f, 0.0f);
    core()->WRC_displayFrameBuffer(context);

    klWindowRenderingContext described;
    core()->WRC_getCurrent(&described);
    EXPECT_EQ(described.m_window, context->m_window);
    EXPECT_EQ(described.m_width, 24);
    EXPECT_EQ(described.m_height, 20);
    int width = 0;
    int height = 0;
    // A null pointer for the byte count must be accepted when only the dimensions are wanted.
    core()->_getColorBufferSize(nullptr, &width, &height);
    EXPECT_EQ(width, 24);
    EXPECT_EQ(height, 20);
}

TEST_F(GLWindows, AWindowAndAnOffScreenContextShareABuffer)
{
    const Window window = openWindow(16, 16);
    klWindowRenderingContext* windowContext = contextFor(window, 16, 16);
    ASSERT_NE(windowContext, nullptr);
    KelvaneEngine* engine = KelvaneEngine::getInstance();
    klWindowRenderingContext* offScreen
        = engine->getWRC(engine->createWindowRenderingContext(nullptr, 8, 8, 32, 24, 8));
    ASSERT_NE(offScreen, nullptr);

    core()->WRC_setCurrent(windowContext);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const float written[3] = {1.0f, 2.0f, 3.0f};
    glBufferData(GL_ARRAY_BUFFER, sizeof written, written, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Changes to a shared object are visible in another context only once they are complete and
    // the object is bound there again, hence the finish here and the new bind below.
    glFinish();

    core()->WRC_setCurrent(offScreen);
    float read[3] = {};
    // The name was generated in the window's context. It refers to the same data here only if both
    // contexts share their objects.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof read, read);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(std::vector<float>(read, read + 3), std::vector<float>(written, written + 3));
    clearTo(0.0f, 1.0f, 0.0f);
    klGLPixel green {};
    // (7, 7) is the last pixel of the 8 by 8 off-screen buffer; its alpha of 255 comes from the
    // 1.0 that clearTo passes.
    glReadPixels(7, 7, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, green.data());
    EXPECT_EQ(green, (klGLPixel {0, 255, 0, 255}));
    glDeleteBuffers(1, &buffer);
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
        ADD_FAILURE() << "OpenGL error 0x" << std::hex << error;
}

TEST_F(GLWindows, AnIdThatNamesNoWindowIsRefusedAndTheProcessGoesOn)
{
    const Window window = openWindow(8, 8);
    klWindowRenderingContext* gone = nullptr;
    {
        const Window destroyed = openWindow(8, 8);
        // The id is taken off the list so that TearDown does not destroy it twice, and XSync
        // ensures the server has dropped the window before the core is handed its id.
        XDestroyWindow(m_x, destroyed);
        m_windows.pop_back();
        XSync(m_x, False);
        gone = contextFor(destroyed, 8, 8);
    }
    EXPECT_EQ(gone, nullptr);
    EXPECT_NE(contextFor(window, 8, 8), nullptr) << "the core still makes window contexts";
}

// The host may destroy its X windows first; their contexts are then destroyed by the host or,
// for the second one, left to the engine's shutdown.
TEST_F(GLWindows, AWindowDestroyedBeforeItsContextEndsNothingButItsPictures)
{
    const Window window = openWindow(16, 16);
    const Window leftToShutdown = openWindow(16, 16);
    klWindowRenderingContext* context = contextFor(window, 16, 16);
    ASSERT_NE(context, nullptr);
    ASSERT_NE(contextFor(leftToShutdown, 16, 16), nullptr);
    core()->WRC_setCurrent(context);
    clearTo(1.0f, 0.0f, 0.0f);
    core()->WRC_displayFrameBuffer(context);
    glFinish();

    // Both contexts outlive their windows from here on. Clearing the list keeps TearDown from
    // destroying the windows again.
    for (Window destroyed : m_windows)
        XDestroyWindow(m_x, destroyed);
    m_windows.clear();
    XSync(m_x, False);
    // Drawing, presenting and reading back must all return although the window is gone. The pixels
    // are not compared, as nothing is promised about them.
    clearTo(0.0f, 1.0f, 0.0f);
    core()->WRC_displayFrameBuffer(context);
    int bytes = 0;
    core()->_getColorBufferSize(&bytes, nullptr, nullptr);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(bytes));
    core()->_getColorBuffer(pixels.data());
    KelvaneEngine::getInstance()->destroyWindowRenderingContext(context);

    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
        ADD_FAILURE() << "OpenGL error 0x" << std::hex << error;

    const Window other = openWindow(8, 8);
    EXPECT_NE(contextFor(other, 8, 8), nullptr) << "the core still makes window contexts";
}

} // namespace
