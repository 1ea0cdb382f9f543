/*
 * Exports a createPlugin() that succeeds as a call but returns no plug-in.
 */
#include "test_plugin.h"

static const klTestLibraryMarker marker("null_create");

extern "C" KL_API klPlugin* createPlugin()
{
    return nullptr;
}
