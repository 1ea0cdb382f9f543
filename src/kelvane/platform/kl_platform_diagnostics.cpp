/*
 * Sends debug text and message boxes to stderr as plain writes, so no call waits for a user, and
 * raises a breakpoint only when the process is being traced. No state is kept between calls.
 */
#include <kelvane/platform/kl_platform.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace klPlatform {

namespace {

bool debuggerAttached()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return false;
    char line[256];
    bool attached = false;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        // 10 is the length of the prefix, and %d skips the blanks after it. A line holding 1234
        // gives true; one holding 0 means no tracer and gives false.
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            int pid = 0;
            attached = std::sscanf(line + 10, "%d", &pid) == 1 && pid != 0;
            break;
        }
    }
    std::fclose(status);
    return attached;
}

const char* iconName(klMessageBoxIcon icon)
{
    switch (icon) {
    case klMessageBoxIcon::Information:
        return "information";
    case klMessageBoxIcon::Warning:
        return "warning";
    case klMessageBoxIcon::Error:
        return "error";
    }
    // An icon value without a case still yields a string, which messageBox needs for its %s.
    return "message";
}

} // namespace

void debugOutput(const char* text)
{
    if (text != nullptr)
        std::fputs(text, stderr);
}

void messageBox(klMessageBoxIcon icon, const char* title, const char* text)
{
    std::fprintf(
        stderr, "[%s: %s] %s\n", iconName(icon), title != nullptr ? title : "", text != nullptr ? text : "");
}

void breakPoint()
{
    // SIGTRAP without a debugger would end the host.
    if (debuggerAttached())
        std::raise(SIGTRAP);
}

} // namespace klPlatform
