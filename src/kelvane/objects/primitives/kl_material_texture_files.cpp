/*
 * Turns the texture file names stored in an object's first material into loaded textures. The
 * entry function settles the folder once, then runs `loadTexture` for each unit; that helper
 * builds the path, asks the texture manager for the texture and binds it. Each unit is handled on
 * its own, so a missing name or a failed load does not stop the next one.
 */
#include <kelvane/objects/primitives/kl_material_texture_files.h>

#include <kelvane/engine/scene/kl_object.h>
#include <kelvane/kernel/kl_exception.h>
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <cstdio>

namespace {

constexpr int TEXTURE_MEMORY_POLICY = 1;

void loadTexture(klObject& object, klShader& shader, klMaterial& material, const char* directory, int unit,
    const klMaterialTextureTraces& traces)
{
    const char* textureName = material.getTextureMapFilename(unit);
    if (textureName == nullptr || textureName[0] == '\0')
        return;
    char path[KL_MAX_DRIVE + KL_MAX_DIR + KL_MAX_FNAME] = {};
    // No separator is added: "tex/" and "a.png" give "tex/a.png", but "tex" would give "texa.png".
    // A result too long for `path` is cut.
    std::snprintf(path, sizeof path, "%s%s", directory, textureName);
    klTraceManager* trace = klTraceManager::getInstance();
    klTexture* texture = nullptr;
    try {
        texture = klTextureManager::getInstance()->createTexture(
            path, KL_RGB_BYTE_PIXEL_FORMAT, 0, TEXTURE_MEMORY_POLICY);
    } catch (const klException& e) {
        trace->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, traces.failed, path, unit,
            e.getMessage());
    }
    // Covers both a caught exception and a NULL result. Material and shader are changed only below
    // this point, which is how the unit keeps its former texture.
    if (texture == nullptr)
        return;
    material.setTextureId(texture->getTextureID(), unit);
    texture->_incReferenceCounter();
    shader.setTexturingState(1);
    texture->setOwnerSceneId(object._getSceneId());
    klTextureManager::getInstance()->_loadTextureOnBoard(texture);
    trace->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, traces.loaded, path, unit);
}

} // namespace

void klLoadMaterialTextureFiles(
    klObject& object, const char* fileName, const char* directory, const klMaterialTextureTraces& traces)
{
    klShader* shader = object.getShader();
    klMaterial* material = shader != nullptr ? shader->getMaterialByIndex(0) : nullptr;
    if (material == nullptr)
        return;
    char folder[KL_MAX_DRIVE + KL_MAX_DIR] = {};
    // `fileName` takes precedence: once it is given, `directory` is not consulted. With both NULL
    // the folder stays empty and the texture names are used as they stand.
    if (fileName != nullptr) {
        char drive[KL_MAX_DRIVE] = {};
        char dir[KL_MAX_DIR] = {};
        klSplitPath(fileName, drive, dir, nullptr, nullptr);
        std::snprintf(folder, sizeof folder, "%s%s", drive, dir);
    } else if (directory != nullptr) {
        klCopyName(folder, directory);
    }
    for (int unit = 0; unit < KL_VERTEX_TEXTURE_UNITS; ++unit)
        loadTexture(object, *shader, *material, folder, unit, traces);
}
