#include <kelvane/kernel/kl_exception.h>

#include <kelvane/kernel/kl_format.h>
#include <kelvane/kernel/kl_string.h>

#include <cstdio>

namespace {

// The formatted form keeps at most this many characters of its text.
constexpr std::size_t FORMATTED_TEXT_LIMIT = 512;

} // namespace

klException::klException(int code, const char* format, ...)
    : m_message()
    , m_code(code)
    , m_fullMessage()
{
    std::va_list args;
    va_start(args, format);
    klFormatBoundedV(m_fullMessage, FORMATTED_TEXT_LIMIT + 1, format, args);
    va_end(args);
}

klException::klException(const char* message, int code, const char* file, int line)
    : m_message()
    , m_code(code)
    , m_fullMessage()
{
    klCopyName(m_message, message);
    std::snprintf(m_fullMessage, sizeof m_fullMessage, "%s *** CODE:%d *** FILE:%s *** LINE:%d", m_message, code,
        file != nullptr ? file : "", line);
}
