#include "kl_data_loader_3d_assimp.h"

#include "kl_assimp_model.h"

#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/mesh/kl_model.h>

#include <assimp/BaseImporter.h>
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

void logFailure(const char* operation, const char* fileName, const std::string& why)
{
    klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
        "klDataLoader3dAssimp::%s(): [%s] %s.", operation, fileName, why.c_str());
}

// Triangles with normals (made where the file has none) and tangents; vertices shared where
// they are identical; points and lines dropped; every index checked against its arrays.
constexpr unsigned int kImportSteps = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices
    | aiProcess_GenSmoothNormals | aiProcess_CalcTangentSpace | aiProcess_SortByPType
    | aiProcess_ValidateDataStructure;

std::string lowerCase(std::string text)
{
    for (char& character : text)
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    return text;
}

// The first of Assimp's writers for the file name's extension, or "" for none.
std::string exportFormatFor(const Assimp::Exporter& exporter, const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return {};
    const std::string extension = lowerCase(path.substr(dot + 1));
    for (std::size_t i = 0; i < exporter.GetExportFormatCount(); ++i) {
        const aiExportFormatDesc* format = exporter.GetExportFormatDescription(i);
        if (format != nullptr && extension == lowerCase(format->fileExtension))
            return format->id;
    }
    return {};
}

// Assimp's PLY reader never returns on a header cut short before its "end_header" line, so such
// a file is refused before it gets there. PLY files are found by their first bytes as well as by
// their extension, since Assimp reads a file of an unknown extension by what it holds.
constexpr std::size_t kPlyHeaderLimit = 1 << 20;

bool isPly(const std::string& path, const std::string& start)
{
    const std::size_t dot = path.rfind('.');
    const bool plyExtension = dot != std::string::npos && lowerCase(path.substr(dot + 1)) == "ply";
    return plyExtension || lowerCase(start.substr(0, 3)) == "ply";
}

bool hasCutPlyHeader(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::string start(kPlyHeaderLimit, '\0');
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(file.gcount()));
    return isPly(path, start) && start.find("end_header") == std::string::npos;
}

// Readers of the library that abort the process or read out of bounds on a damaged file (found
// by feeding them cut and altered files); a model loader must give 0 for such a file, so these
// formats are not offered at all, neither by extension nor by what a file holds.
constexpr const char* kFormatsNotOffered[] = {"lwo", "lws", "lxo", "3mf", "ase", "ask"};

void withdrawUnsafeReaders(Assimp::Importer& importer)
{
    // A reader taken off the importer's list is no longer the importer's to delete.
    for (const char* extension : kFormatsNotOffered)
        if (Assimp::BaseImporter* reader = importer.GetImporter(extension))
            if (importer.UnregisterLoader(reader) == aiReturn_SUCCESS)
                delete reader;
}

} // namespace

klDataLoader3dAssimp::klDataLoader3dAssimp()
{
    setType(KL_PLUGIN_TYPE_DATA_LOADER_3D);
    setName("klPluginDataLoader3dAssimp");
    setDescription("Kelvane 3D Data Loader Plugin: the model formats of the Assimp library");
    char buildDate[256];
    std::snprintf(buildDate, sizeof buildDate, "BUILD_DATE: [%s] - BUILD_TIME: [%s]", __DATE__, __TIME__);
    setBuildDate(buildDate);
    setVersion(1, 0, 0);
    setAuthor("The Kelvane developers");
}

int klDataLoader3dAssimp::startup()
{
    klTraceManager::getInstance()->writeTrace(
        KL_TRACE_DEBUG, KL_TRACE_TO_FILE, "klDataLoader3dAssimp::startup(): model loader ready.");
    return 1;
}

int klDataLoader3dAssimp::shutdown()
{
    return 1;
}

int klDataLoader3dAssimp::load(klModel* model, const char* fileName, KL_MESH_LOADING_OPTION options)
{
    if (model == nullptr || fileName == nullptr) {
        logFailure("load", "", "no model or no file name");
        return 0;
    }
    const std::string path = klAssimpNativePath(fileName);
    if (hasCutPlyHeader(path)) {
        logFailure("load", fileName, "is a PLY file whose header has no end");
        return 0;
    }
    Assimp::Importer importer;
    withdrawUnsafeReaders(importer);
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    const aiScene* scene = importer.ReadFile(path, kImportSteps);
    if (scene == nullptr || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0) {
        logFailure("load", fileName, std::string("cannot be read: ") + importer.GetErrorString());
        return 0;
    }
    std::string why;
    if (!klImportAssimpScene(*scene, klAssimpFolderOf(path), path, options, *model, why)) {
        logFailure("load", fileName, why);
        return 0;
    }
    klTraceManager::getInstance()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klDataLoader3dAssimp::load(): load model [%s] ok.", fileName);
    return 1;
}

int klDataLoader3dAssimp::save(klModel* model, const char* fileName, KL_MESH_SAVING_OPTION)
{
    if (model == nullptr || fileName == nullptr) {
        logFailure("save", "", "no model or no file name");
        return 0;
    }
    const std::string path = klAssimpNativePath(fileName);
    Assimp::Exporter exporter;
    const std::string format = exportFormatFor(exporter, path);
    if (format.empty()) {
        logFailure("save", fileName, "has an extension no writer takes");
        return 0;
    }
    std::string why;
    const std::unique_ptr<aiScene> scene = klExportAssimpScene(*model, why);
    if (scene == nullptr) {
        logFailure("save", fileName, why);
        return 0;
    }
    if (exporter.Export(scene.get(), format, path) != AI_SUCCESS) {
        logFailure("save", fileName, std::string("cannot be written: ") + exporter.GetErrorString());
        return 0;
    }
    klTraceManager::getInstance()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klDataLoader3dAssimp::save(): save model [%s] to file [%s] ok.", model->getName(), fileName);
    return 1;
}

extern "C" KL_API klPlugin* createPlugin()
{
    return KL_TRACKED_NEW(klDataLoader3dAssimp);
}
