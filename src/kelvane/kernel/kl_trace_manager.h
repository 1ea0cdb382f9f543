#pragma once

#include <kelvane/kl_api.h>

#include <cstdio>
#include <mutex>

/// Trace levels: the first argument of `writeTrace`. A line is written when its level is at
/// most the severity (default `KL_TRACE_NORMAL`).
inline constexpr int KL_TRACE_USER = 0;
inline constexpr int KL_TRACE_CRITICAL = 1;
inline constexpr int KL_TRACE_WARNING = 2;
inline constexpr int KL_TRACE_NORMAL = 3;
inline constexpr int KL_TRACE_DEBUG = 4;
inline constexpr int KL_TRACE_DETAILED_DEBUG = 5;

/// Trace outputs: the bits of the second argument of `writeTrace`.
inline constexpr int KL_TRACE_TO_FILE = 1;
inline constexpr int KL_TRACE_TO_DEBUGGER = 2;
inline constexpr int KL_TRACE_TO_MSG_BOX = 4;
inline constexpr int KL_TRACE_TO_FILE_AND_DEBUGGER = KL_TRACE_TO_FILE | KL_TRACE_TO_DEBUGGER;

/// The kernel's one log: tagged, time-stamped lines to a rotating file in the current folder,
/// the debugger output and an information box. Every member is safe to call from any thread.
class KL_API klTraceManager {
public:
    /// The process-wide log, built on first use and stopped until `_startup`.
    static klTraceManager* getInstance();

    klTraceManager();
    ~klTraceManager();
    klTraceManager(const klTraceManager&) = delete;
    klTraceManager& operator=(const klTraceManager&) = delete;

    /// Arms writing. The log file is created by the first line written to it.
    void _startup();
    /// Flushes and closes the log file and stops writing.
    void _shutdown();

    /// Writes one line "TAG TIME#message#\n" to the outputs named by the `outputs` bits, when the
    /// log is started, writing is on, `format` is not NULL and `level` is at most the severity.
    /// The formatted message is handed on as data; a message too long for 4,096 bytes is cut.
    void writeTrace(int level, int outputs, const char* format, ...) __attribute__((format(printf, 4, 5)));
    /// Appends the host's own text to the log file as it stands: no tag, no time, no newline.
    void writeUserLog(const char* format, ...) __attribute__((format(printf, 2, 3)));

    /// The file prefix and extension (at most 255 characters each) of files opened from now on;
    /// an open file keeps its name.
    void setLogFileName(const char* prefix);
    void setLogFileExtension(const char* extension);
    /// The size in characters past which the next line starts a new file.
    void setMaxLogFileSize(int size);

    void setTraceWritingState(int state);
    int getTraceWritingState() const;
    void setTraceSeverity(int level);
    int getTraceSeverity() const;

    /// Flushes and closes the open file; the file index and size count stay.
    void flushAndCloseTraceFile();

private:
    void swappLogFile();
    void formatLogFileName();
    void openLogFile();
    void appendToFile(const char* text, int length);

    int m_severity;
    std::FILE* m_logFile;
    char m_logFileName[512];
    char m_prefix[256];
    char m_extension[256];
    char m_lineBuffer[4096];
    char m_messageBuffer[4096];
    int m_started;
    int m_writingState;
    int m_maxFileSize;
    int m_currentFileSize;
    int m_fileIndex;
    mutable std::mutex m_lock;
};
