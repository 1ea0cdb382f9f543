#pragma once

#include <kelvane/kernel/kl_trace_manager.h>

#include <support/file_text.h>

#include <cstdio>
#include <string>

// The kernel's log as a test sees it: a file of the test's own in its working folder, with
// every level written.
namespace klTestLog {

inline constexpr const char* FILE_NAME = "Kelvane_0001.log";

// Starts a fresh log that holds only what is written from now on.
inline void startWithEveryLevel()
{
    klTraceManager::getInstance()->flushAndCloseTraceFile();
    std::remove(FILE_NAME);
    klTraceManager::getInstance()->setTraceSeverity(KL_TRACE_DETAILED_DEBUG);
    klTraceManager::getInstance()->_startup();
}

// Everything written to the log file so far; empty when nothing was.
inline std::string text()
{
    klTraceManager::getInstance()->flushAndCloseTraceFile();
    return readFileText(FILE_NAME);
}

} // namespace klTestLog
