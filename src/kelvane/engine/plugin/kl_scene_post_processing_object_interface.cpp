/*
 * Copies an object's name into its own fixed array, cutting what doesn't fit.
 */
#include <kelvane/engine/plugin/kl_scene_post_processing_object_interface.h>

#include <kelvane/kernel/kl_string.h>

void klScenePostProcessingObjectInterface::setPostProcessingObjectName(const char* name)
{
    klCopyName(m_postProcessingObjectName, name);
}
