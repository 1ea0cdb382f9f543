/*
 * Formats trace lines and sends them to the debugger, a log file or a message box, as the bits of
 * a mask ask. Calls that write or change settings take m_lock, which guards the settings, both
 * buffers and the file; helpers such as buildLine and appendToFile expect it to be held already,
 * since one thread cannot lock the mutex twice. Nothing is written before _startup or after
 * _shutdown. The file opens on the first line meant for it and gives way to the next numbered one
 * when it grows past the maximum.
 */
#include <kelvane/kernel/kl_trace_manager.h>

#include <kelvane/kernel/kl_format.h>
#include <kelvane/kernel/kl_shutdown_at_exit.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/platform/kl_platform.h>

#include <climits>
#include <cstring>
#include <new>

namespace {

struct klTraceTag {
    const char* text;
    int length;
};

// Indexed by trace level, so the order matters: level 3 gives the 12 characters of "<->[NORMAL]#".
// Each length leaves out the terminator and must match its text, because buildLine copies by it
// without measuring.
constexpr klTraceTag TAGS[] = {
    {"<+>[USER]#", 10},
    {"<!!>[CRITICAL]#", 15},
    {"<!>[WARNING]#", 13},
    {"<->[NORMAL]#", 12},
    {"<*>[DEBUG]#", 11},
    {"<**>[DETAILED_DEBUG]#", 21},
};
constexpr int TAG_COUNT = static_cast<int>(sizeof TAGS / sizeof TAGS[0]);

constexpr int TIME_TEXT_LENGTH = 24;
constexpr const char* INFORMATION_TITLE = "Kelvane Engine Information";

} // namespace

klTraceManager* klTraceManager::getInstance()
{
    // Placement new into static storage keeps the destructor from running at exit; the guard,
    // built after the instance, calls _shutdown instead. A late trace then finds m_started 0 and
    // is dropped.
    alignas(klTraceManager) static unsigned char storage[sizeof(klTraceManager)];
    static klTraceManager* const instance = new (storage) klTraceManager();
    static const klShutdownAtExit shutdownAtExit(instance);
    return instance;
}

klTraceManager::klTraceManager()
    : m_severity(KL_TRACE_NORMAL)
    , m_logFile(nullptr)
    , m_logFileName()
    , m_prefix()
    , m_extension()
    , m_lineBuffer()
    , m_messageBuffer()
    , m_started(0)
    , m_writingState(1)
    , m_maxFileSize(KL_TRACE_DEFAULT_MAX_FILE_SIZE)
    , m_currentFileSize(0)
    , m_fileIndex(1)
{
    klCopyName(m_prefix, "Kelvane_");
    klCopyName(m_extension, "log");
    formatLogFileName();
}

klTraceManager::~klTraceManager()
{
    _shutdown();
}

void klTraceManager::_startup()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_started != 0)
        return;
    std::memset(m_lineBuffer, 0, sizeof m_lineBuffer);
    std::memset(m_messageBuffer, 0, sizeof m_messageBuffer);
    m_started = 1;
}

void klTraceManager::_shutdown()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_started == 0)
        return;
    closeLogFile();
    m_started = 0;
}

void klTraceManager::writeTrace(int level, int outputs, const char* format, ...)
{
    // The box may be slow to show, so it gets a copy of the line after the lock is released.
    char boxText[KL_TRACE_LINE_SIZE];
    bool showBox = false;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        if (format == nullptr || !accepts(level))
            return;
        std::va_list args;
        va_start(args, format);
        const int length = buildLine(level, format, args);
        va_end(args);

        if ((outputs & KL_TRACE_TO_DEBUGGER) != 0)
            klPlatform::debugOutput(m_lineBuffer);
        if ((outputs & KL_TRACE_TO_FILE) != 0)
            appendToFile(m_lineBuffer, length);
        if ((outputs & KL_TRACE_TO_MSG_BOX) != 0) {
            std::memcpy(boxText, m_lineBuffer, static_cast<std::size_t>(length) + 1);
            showBox = true;
        }
    }
    if (showBox)
        klPlatform::messageBox(klPlatform::klMessageBoxIcon::Information, INFORMATION_TITLE, boxText);
}

void klTraceManager::writeUserLog(const char* format, ...)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    if (format == nullptr || m_started == 0 || m_writingState == 0)
        return;
    std::va_list args;
    va_start(args, format);
    const std::size_t length = klFormatBoundedV(m_messageBuffer, sizeof m_messageBuffer, format, args);
    va_end(args);
    // The extra byte carries the terminator. User lines get no tag, time or severity check.
    std::memcpy(m_lineBuffer, m_messageBuffer, length + 1);
    appendToFile(m_lineBuffer, static_cast<int>(length));
}

void klTraceManager::setLogFileName(const char* prefix)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    klCopyName(m_prefix, prefix);
    // Only the stored name changes here: a file already open stays in use until it is closed.
    formatLogFileName();
}

void klTraceManager::setLogFileExtension(const char* extension)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    klCopyName(m_extension, extension);
    formatLogFileName();
}

void klTraceManager::setMaxLogFileSize(int size)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_maxFileSize = size;
}

void klTraceManager::setTraceWritingState(int state)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_writingState = state;
}

int klTraceManager::getTraceWritingState() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_writingState;
}

void klTraceManager::setTraceSeverity(int level)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_severity = level;
}

int klTraceManager::getTraceSeverity() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_severity;
}

void klTraceManager::flushAndCloseTraceFile()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    closeLogFile();
}

bool klTraceManager::accepts(int level) const
{
    // Higher levels are more detailed: with severity 3, level 2 passes and level 4 is dropped.
    return m_started != 0 && m_writingState != 0 && level <= m_severity;
}

int klTraceManager::buildLine(int level, const char* format, std::va_list args)
{
    int length = 0;
    // A level outside the table gets no tag, and the line then starts with the time.
    if (level >= 0 && level < TAG_COUNT) {
        std::memcpy(m_lineBuffer, TAGS[level].text, static_cast<std::size_t>(TAGS[level].length));
        length = TAGS[level].length;
    }

    char time[26];
    klPlatform::localTimeText(time);
    std::memcpy(m_lineBuffer + length, time, TIME_TEXT_LENGTH);
    length += TIME_TEXT_LENGTH;
    m_lineBuffer[length++] = '#';

    const std::size_t message = klFormatBoundedV(m_messageBuffer, sizeof m_messageBuffer, format, args);
    // Room for the message once the closing "#\n" and the terminator are kept.
    const auto room = static_cast<std::size_t>(KL_TRACE_LINE_SIZE - 1 - length - 2);
    // A level 3 line has 12 + 24 + 1 = 37 characters so far, which leaves KL_TRACE_LINE_SIZE - 40
    // for the message; a longer one is cut so that the closing marks still fit.
    const std::size_t kept = message < room ? message : room;
    std::memcpy(m_lineBuffer + length, m_messageBuffer, kept);
    length += static_cast<int>(kept);

    m_lineBuffer[length++] = '#';
    m_lineBuffer[length++] = '\n';
    m_lineBuffer[length] = '\0';
    return length;
}

void klTraceManager::appendToFile(const char* text, int length)
{
    if (m_logFile == nullptr && !openLogFile())
        return;
    // The count saturates: a maximum near INT_MAX then simply never rotates.
    m_currentFileSize = length > INT_MAX - m_currentFileSize ? INT_MAX : m_currentFileSize + length;
    // The line is counted before it is written, so the one that would cross the limit goes to the
    // new file: with a maximum of 1000, a count of 990 plus 20 rotates first.
    swappLogFile();
    // Rotation closes the old file and may fail to open the next, so the handle is tested again.
    if (m_logFile == nullptr)
        return;
    std::fwrite(text, 1, static_cast<std::size_t>(length), m_logFile);
    // Flushing after each line hands it to the system, so it is kept even if the process dies.
    std::fflush(m_logFile);
}

void klTraceManager::swappLogFile()
{
    if (m_logFile == nullptr || m_currentFileSize <= m_maxFileSize)
        return;
    closeLogFile();
    ++m_fileIndex;
    formatLogFileName();
    openLogFile();
    m_currentFileSize = 0;
}

// The index is padded to four digits, so the defaults give Kelvane_0001.log and, after one
// rotation, Kelvane_0002.log.
void klTraceManager::formatLogFileName()
{
    // A name too long for the field is cut, and the cut name is the one opened.
    if (std::snprintf(m_logFileName, sizeof m_logFileName, "%s%.4d.%s", m_prefix, m_fileIndex, m_extension)
        < 0)
        m_logFileName[0] = '\0';
}

bool klTraceManager::openLogFile()
{
    // Mode "w" empties an existing file of this name.
    m_logFile = std::fopen(m_logFileName, "w");
    return m_logFile != nullptr;
}

void klTraceManager::closeLogFile()
{
    if (m_logFile == nullptr)
        return;
    std::fflush(m_logFile);
    std::fclose(m_logFile);
    m_logFile = nullptr;
}
