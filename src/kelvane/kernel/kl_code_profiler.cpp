#include <kelvane/kernel/kl_code_profiler.h>

#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_misc.h>

#include <cstdio>
#include <cstring>

namespace {

char* g_text = nullptr;
std::size_t g_offset = 0;
double g_lastTime = 0.0;

} // namespace

void klCodeProfiler::openProfiler()
{
    if (g_text == nullptr) {
        g_text = static_cast<char*>(KL_HEAP_ALLOC(static_cast<int>(KL_CODE_PROFILER_BUFFER_SIZE)));
        g_offset = 0;
    }
    klInitHighPrecisionTimer();
}

void klCodeProfiler::resetTrackTime()
{
    klInitHighPrecisionTimer();
    klStartHighPrecisionTimer();
    g_lastTime = 0.0;
}

void klCodeProfiler::trackTime(const char* label)
{
    if (g_text == nullptr)
        return;
    const double now = klGetHighPrecisionTimerDeltaTime();
    char entry[KL_CODE_PROFILER_ENTRY_SIZE];
    const int formatted = std::snprintf(entry, sizeof entry, "\n%s || curtime=%f - dt=%f",
        label == nullptr ? "" : label, now, now - g_lastTime);
    g_lastTime = now;
    if (formatted < 0)
        return;
    const std::size_t length = std::strlen(entry);
    // One byte stays free for the terminator after the last whole entry.
    if (length >= KL_CODE_PROFILER_BUFFER_SIZE - g_offset)
        return;
    std::memcpy(g_text + g_offset, entry, length + 1);
    g_offset += length;
}

void klCodeProfiler::flush()
{
    if (g_text == nullptr)
        return;
    std::FILE* file = std::fopen(KL_CODE_PROFILER_FILE_NAME, "w");
    if (file == nullptr)
        return;
    std::fwrite(g_text, 1, g_offset, file);
    std::fclose(file);
}

void klCodeProfiler::closeProfiler()
{
    if (g_text != nullptr)
        KL_HEAP_FREE(g_text);
    g_text = nullptr;
    g_offset = 0;
}
