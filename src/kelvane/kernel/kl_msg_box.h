#pragma once

#include <kelvane/kl_api.h>

/// Size of the text buffer of the message-box and debugger functions: longer texts are cut to
/// 4,095 characters.
inline constexpr int KL_MSG_BOX_TEXT_SIZE = 4096;

/// Shows a formatted message to the user without an owner window, under the title "Kelvane
/// Engine Information", "Kelvane Engine Warning" or "Kelvane Engine Error". A library must
/// never hold up its host, so the box is shown without waiting for anyone to close it. A NULL
/// `format` shows nothing.
KL_API void KL_INFORMATION_MSG_BOX(const char* format, ...) __attribute__((format(printf, 1, 2)));
KL_API void KL_WARNING_MSG_BOX(const char* format, ...) __attribute__((format(printf, 1, 2)));
KL_API void KL_ERROR_MSG_BOX(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Sends the formatted text, as it stands, to the debugger output. A NULL `format` sends nothing.
KL_API void KL_SHOW_DEBUG_STRING(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Stops in an attached debugger; without one it does nothing.
KL_API void KL_SET_BREAK_POINT();
