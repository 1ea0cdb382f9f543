#pragma once

#include <kelvane/kl_api.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

/// Trace levels: the first argument of `writeTrace`. A line is written when its level is at
/// most the severity (default `KL_TRACE_NORMAL`); a negative level always passes.
inline constexpr int KL_TRACE_USER = 0;
inline constexpr int KL_TRACE_CRITICAL = 1;
inline constexpr int KL_TRACE_WARNING = 2;
inline constexpr int KL_TRACE_NORMAL = 3;
inline constexpr int KL_TRACE_DEBUG = 4;
inline constexpr int KL_TRACE_DETAILED_DEBUG = 5;

/// Trace outputs: the bits of the second argument of `writeTrace`. Any combination; 0 builds the
/// line and emits it nowhere.
inline constexpr int KL_TRACE_TO_FILE = 1;
inline constexpr int KL_TRACE_TO_DEBUGGER = 2;
inline constexpr int KL_TRACE_TO_MSG_BOX = 4;
inline constexpr int KL_TRACE_TO_FILE_AND_DEBUGGER = KL_TRACE_TO_FILE | KL_TRACE_TO_DEBUGGER;

/// Sizes of the log's buffers and defaults of its settings.
inline constexpr int KL_TRACE_LINE_SIZE = 4096;
inline constexpr int KL_TRACE_DEFAULT_MAX_FILE_SIZE = 16777216;

/// The kernel's one log: tagged, time-stamped lines to a rotating file in the current folder,
/// the debugger output and an information box. Every member is safe to call from any thread.
///
/// A line is "TAG" "Www Mmm dd hh:mm:ss yyyy" "#" message "#\n", the tag naming the level
/// ("<->[NORMAL]#" and so on; a level outside 0 to 5 has none). Files are named prefix, index
/// with at least four digits, ".", extension: Kelvane_0001.log, Kelvane_0002.log, ... The first
/// line written to the file after `_startup` creates (or empties) the file of the current index.
/// When a line takes the characters counted into the file past the maximum size, that line
/// starts the next file, so a file holds at most the maximum size plus one line.
class KL_API klTraceManager {
public:
    /// The process-wide log, built on first use and stopped until `_startup`. It is never
    /// destroyed, so code running late in process exit may still call it; the file is flushed
    /// and closed at exit, and the log is stopped from then on.
    static klTraceManager* getInstance();

    /// Defaults: severity 3, writing on, prefix "Kelvane_", extension "log", index 1, maximum
    /// size 16,777,216 characters, stopped. Opens nothing.
    klTraceManager();
    /// Shuts the log down (see `_shutdown`).
    ~klTraceManager();
    klTraceManager(const klTraceManager&) = delete;
    klTraceManager& operator=(const klTraceManager&) = delete;

    /// Arms writing when stopped, clearing the line and message buffers. The file index stays, so
    /// a restart writes to (and first empties) the file of the current index.
    void _startup();
    /// When started: flushes and closes the log file and stops writing.
    void _shutdown();

    /// Writes one line to the outputs named by the `outputs` bits (debugger, then file, then the
    /// information box), when the log is started, writing is on, `format` is not NULL and `level`
    /// is at most the severity. The formatted message is handed on as data; a message too long
    /// for a line of 4,096 bytes is cut. When the file cannot be opened the other outputs still
    /// happen, and the next line tries to open it again.
    void writeTrace(int level, int outputs, const char* format, ...) __attribute__((format(printf, 4, 5)));
    /// Appends the host's own text (at most 4,095 characters) to the log file as it stands: no
    /// tag, no time, no newline. Written whatever the severity, when started and writing is on.
    void writeUserLog(const char* format, ...) __attribute__((format(printf, 2, 3)));

    /// The file prefix and extension (at most 255 characters each; NULL empties them) of files
    /// opened from now on; an open file keeps its name.
    void setLogFileName(const char* prefix);
    void setLogFileExtension(const char* extension);
    /// The number of characters past which the next line starts a new file.
    void setMaxLogFileSize(int size);

    /// 0 turns all writing off, anything else on.
    void setTraceWritingState(int state);
    int getTraceWritingState() const;
    /// The highest level written.
    void setTraceSeverity(int level);
    int getTraceSeverity() const;

    /// Flushes and closes the open file, if any; the file index and size count stay.
    void flushAndCloseTraceFile();

private:
    // Every private step runs with m_lock held.
    bool accepts(int level) const;
    int buildLine(int level, const char* format, std::va_list args);
    void swappLogFile();
    void formatLogFileName();
    bool openLogFile();
    void closeLogFile();
    void appendToFile(const char* text, int length);

    int m_severity;
    std::FILE* m_logFile;
    char m_logFileName[512];
    char m_prefix[256];
    char m_extension[256];
    char m_lineBuffer[KL_TRACE_LINE_SIZE];
    char m_messageBuffer[KL_TRACE_LINE_SIZE];
    int m_started;
    int m_writingState;
    int m_maxFileSize;
    int m_currentFileSize;
    int m_fileIndex;
    mutable std::mutex m_lock;
};
