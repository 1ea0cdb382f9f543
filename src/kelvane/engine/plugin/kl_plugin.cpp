#include <kelvane/engine/plugin/kl_plugin.h>

#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_string.h>

klPlugin::klPlugin()
    : m_pluginId(klGlobalIdGenerator())
{
}

klPlugin::~klPlugin() = default;

void klPlugin::setName(const char* name)
{
    klCopyName(m_name, name);
}

void klPlugin::setDescription(const char* description)
{
    klCopyName(m_description, description);
}

void klPlugin::setFullFilename(const char* fileName)
{
    klCopyName(m_fullFilename, fileName);
}

void klPlugin::setBuildDate(const char* buildDate)
{
    klCopyName(m_buildDate, buildDate);
}

void klPlugin::setVersion(int major, int minor, int patch)
{
    m_majorVersion = major;
    m_minorVersion = minor;
    m_patchVersion = patch;
}

void klPlugin::setAuthor(const char* author)
{
    klCopyName(m_author, author);
}
