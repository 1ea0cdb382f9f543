/*
 * Formats printf-style arguments into a fixed stack buffer and passes the finished text to the
 * platform layer, either as a titled box through one shared helper or as debugger output.
 */
#include <kelvane/kernel/kl_msg_box.h>

#include <kelvane/kernel/kl_format.h>
#include <kelvane/platform/kl_platform.h>

namespace {

using klPlatform::klMessageBoxIcon;

void showBox(klMessageBoxIcon icon, const char* title, const char* format, std::va_list args)
{
    char text[KL_MSG_BOX_TEXT_SIZE] = {};
    klFormatBoundedV(text, sizeof text, format, args);
    klPlatform::messageBox(icon, title, text);
}

} // namespace

void KL_INFORMATION_MSG_BOX(const char* format, ...)
{
    // Leaves before va_start, so no argument list is left open on this path.
    if (format == nullptr)
        return;
    std::va_list args;
    va_start(args, format);
    showBox(klMessageBoxIcon::Information, "Kelvane Engine Information", format, args);
    // The list is closed only after the helper has returned, since the formatting reads from it
    // there.
    va_end(args);
}

void KL_WARNING_MSG_BOX(const char* format, ...)
{
    if (format == nullptr)
        return;
    std::va_list args;
    va_start(args, format);
    showBox(klMessageBoxIcon::Warning, "Kelvane Engine Warning", format, args);
    va_end(args);
}

void KL_ERROR_MSG_BOX(const char* format, ...)
{
    if (format == nullptr)
        return;
    std::va_list args;
    va_start(args, format);
    showBox(klMessageBoxIcon::Error, "Kelvane Engine Error", format, args);
    va_end(args);
}

void KL_SHOW_DEBUG_STRING(const char* format, ...)
{
    if (format == nullptr)
        return;
    char text[KL_MSG_BOX_TEXT_SIZE] = {};
    std::va_list args;
    va_start(args, format);
    klFormatBoundedV(text, sizeof text, format, args);
    // The arguments are fully consumed once the text is built, so the list can end before the
    // output call.
    va_end(args);
    klPlatform::debugOutput(text);
}

void KL_SET_BREAK_POINT()
{
    klPlatform::breakPoint();
}
