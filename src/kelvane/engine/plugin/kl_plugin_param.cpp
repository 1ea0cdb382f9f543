/*
 * Implements the setters that do more than store one field. Scalar setters record a fixed size
 * beside the value, and the string setter owns a heap copy that the destructor frees. The value
 * slots are independent of each other, but they share one size field, which describes the last
 * setter that wrote it.
 */
#include <kelvane/engine/plugin/kl_plugin_param.h>

#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_string.h>

#include <climits>
#include <cstring>

namespace {

// The value size of the kinds that have one fixed size.
constexpr int KL_PLUGIN_PARAM_SCALAR_SIZE = 4;

} // namespace

klPluginParam::klPluginParam()
    : m_id(klGlobalIdGenerator())
{
}

klPluginParam::~klPluginParam()
{
    KL_HEAP_FREE(m_valueString);
}

void klPluginParam::setName(const char* name)
{
    klCopyName(m_name, name);
}

void klPluginParam::setDescription(const char* description)
{
    klCopyName(m_description, description);
}

void klPluginParam::setValue(void* value)
{
    m_value = value;
    m_valueSize = KL_PLUGIN_PARAM_SCALAR_SIZE;
}

void klPluginParam::setValueFloat(float value)
{
    m_valueFloat = value;
    m_valueSize = KL_PLUGIN_PARAM_SCALAR_SIZE;
}

void klPluginParam::setValueInt(int value)
{
    m_valueInt = value;
    m_valueSize = KL_PLUGIN_PARAM_SCALAR_SIZE;
}

void klPluginParam::setValueString(const char* value)
{
    const std::size_t length = value != nullptr ? std::strlen(value) : 0;
    if (length == 0) {
        m_valueSize = 0;
        return;
    }
    // The size is kept in an int and the allocation asks for one byte more, so INT_MAX - 1 is the
    // longest length accepted.
    if (length >= static_cast<std::size_t>(INT_MAX))
        return;
    auto* copy = static_cast<char*>(KL_HEAP_ALLOC(static_cast<int>(length + 1)));
    if (copy == nullptr)
        return;
    std::memcpy(copy, value, length);
    // The old string is freed only after the copy is made, so `value` may point into the string
    // held now.
    KL_HEAP_FREE(m_valueString);
    m_valueString = copy;
    m_valueSize = static_cast<int>(length);
}
