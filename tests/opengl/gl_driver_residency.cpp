// The GL library unloads its driver when the last display is terminated, at the latest when
// the process exits. Whatever the driver still holds then is reported by the leak checker with
// no module to name it, so that it cannot be told from a leak of the core's. The test program
// therefore keeps every module that initialising EGL brings in resident until it exits.

#include <epoxy/egl.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <set>
#include <string>

namespace {

int collectModule(dl_phdr_info* info, std::size_t, void* modules)
{
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
        static_cast<std::set<std::string>*>(modules)->insert(info->dlpi_name);
    return 0;
}

std::set<std::string> loadedModules()
{
    std::set<std::string> modules;
    dl_iterate_phdr(collectModule, &modules);
    return modules;
}

class klGLDriverResidency : public testing::Environment {
public:
    void SetUp() override
    {
        if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
            return;
        const std::set<std::string> before = loadedModules();
        EGLDisplay display
            = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0;
        EGLint minor = 0;
        if (display == EGL_NO_DISPLAY || eglInitialize(display, &major, &minor) != EGL_TRUE)
            return;
        for (const std::string& module : loadedModules())
            if (before.count(module) == 0)
                dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        eglTerminate(display);
    }
};

const testing::Environment* const g_residency = testing::AddGlobalTestEnvironment(new klGLDriverResidency);

} // namespace
