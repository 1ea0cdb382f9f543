#include <kelvane/mesh/kl_model.h>

#include <kelvane/kernel/kl_byte_reader.h>
#include <kelvane/kernel/kl_chunk_manipulator.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/kernel/kl_zip.h>
#include <kelvane/mesh/kl_mesh.h>

#include <cstddef>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct klKlmdlHeader {
    std::uint32_t chunkType;
    std::uint32_t headerSize;
    char magic[4];
    std::uint32_t version;
    char name[128];
    std::uint32_t meshCount;
};
static_assert(sizeof(klKlmdlHeader) == KL_KLMDL_HEADER_SIZE);

struct klKlmdlParentEntry {
    std::uint32_t position;
    std::int32_t parent;
};
static_assert(sizeof(klKlmdlParentEntry) == 8);

// Bytes of a sub-chunk's length word.
constexpr std::size_t SUB_CHUNK_LENGTH_SIZE = 4;

// What the whole payload says, once it has been read to its end without a fault.
struct klKlmdlContent {
    std::vector<klKlmdlParentEntry> parents;
    std::vector<std::span<const klByte>> meshChunks; // klmsh payloads in file order
};

void warn(const char* fileName, const char* fault)
{
    klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klModel::load_klmdl(): unable to load [%s] - %s.", fileName != nullptr ? fileName : "chunk", fault);
}

bool isKlmshChunk(std::span<const klByte> chunk)
{
    if (chunk.size() < sizeof(std::uint32_t))
        return false;
    std::uint32_t type = 0;
    std::memcpy(&type, chunk.data(), sizeof type);
    return type == KL_KLMSH_CHUNK_TYPE;
}

void deleteMeshes(std::vector<klMesh*>& meshes)
{
    for (klMesh* mesh : meshes) {
        mesh->destroy();
        KL_TRACKED_DELETE(mesh);
    }
    meshes.clear();
}

// The parent of each mesh by the table, with -1 for an entry that names no mesh read, the mesh
// itself, or closes a loop: such a mesh hangs under the model rather than nowhere. A loop is cut
// at the mesh whose entry closes it, found by following each chain once.
std::vector<int> resolveParents(const std::vector<klKlmdlParentEntry>& table, std::size_t meshCount)
{
    const int n = static_cast<int>(meshCount);
    std::vector<int> parent(meshCount, KL_KLMDL_PARENT_IS_MODEL);
    for (int k = 0; k < n && k < static_cast<int>(table.size()); ++k) {
        const std::int32_t j = table[k].parent;
        if (j >= 0 && j < n && j != k)
            parent[k] = j;
    }
    enum : char { UNSEEN, ON_PATH, DONE };
    std::vector<char> state(meshCount, UNSEEN);
    std::vector<int> path;
    for (int start = 0; start < n; ++start) {
        path.clear();
        for (int k = start; k >= 0 && state[k] == UNSEEN; k = parent[k]) {
            state[k] = ON_PATH;
            path.push_back(k);
            if (parent[k] >= 0 && state[parent[k]] == ON_PATH)
                parent[k] = KL_KLMDL_PARENT_IS_MODEL;
        }
        for (int k : path)
            state[k] = DONE;
    }
    return parent;
}

} // namespace

// Writing

int klModel::save_klmdl(klChunkManipulator* chunk, const char* fileName)
{
    auto* trace = klTraceManager::getInstance();
    if (chunk == nullptr) {
        trace->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klModel::save_klmdl(): unable to save [%s] - no chunk.",
            fileName != nullptr ? fileName : "chunk");
        return 0;
    }

    std::vector<klMesh*> meshes;
    walkThroughChildrenTree(
        [](klObject* object, void* user) {
            if (klMesh* mesh = asMesh(object))
                static_cast<std::vector<klMesh*>*>(user)->push_back(mesh);
        },
        &meshes);

    std::vector<klTrackedPtr<klChunkManipulator>> meshChunks;
    meshChunks.reserve(meshes.size());
    std::uint64_t payloadSize = KL_KLMDL_HEADER_SIZE + sizeof(klKlmdlParentEntry) * meshes.size();
    for (klMesh* mesh : meshes) {
        meshChunks.push_back(KL_MAKE_TRACKED(klChunkManipulator));
        if (mesh->save_klmsh(meshChunks.back().get(), nullptr) != 1) {
            trace->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
                "klModel::save_klmdl(): unable to save [%s] - mesh [%s] could not be written.",
                fileName != nullptr ? fileName : "chunk", mesh->getName());
            return 0;
        }
        payloadSize += SUB_CHUNK_LENGTH_SIZE + meshChunks.back()->getChunkSize();
    }
    if (payloadSize > std::numeric_limits<std::uint32_t>::max()) {
        trace->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klModel::save_klmdl(): unable to save [%s] - the model is too large.",
            fileName != nullptr ? fileName : "chunk");
        return 0;
    }

    // A mesh under a node that is not saved hangs under its nearest saved mesh ancestor, or the
    // model: the tree read back is then the tree of meshes as the world places them.
    std::unordered_map<const klObject*, int> position;
    for (std::size_t k = 0; k < meshes.size(); ++k)
        position.emplace(meshes[k], static_cast<int>(k));
    auto parentOf = [&](const klMesh* mesh) {
        for (const klObject* p = mesh->getParent(); p != nullptr && p != this; p = p->getParent()) {
            const auto found = position.find(p);
            if (found != position.end())
                return found->second;
        }
        return KL_KLMDL_PARENT_IS_MODEL;
    };

    if (chunk->allocChunk(static_cast<std::uint32_t>(payloadSize)) == nullptr) {
        trace->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klModel::save_klmdl(): unable to save [%s] - out of memory.",
            fileName != nullptr ? fileName : "chunk");
        return 0;
    }
    klKlmdlHeader header {};
    header.chunkType = KL_KLMDL_CHUNK_TYPE;
    header.headerSize = KL_KLMDL_HEADER_SIZE;
    std::memcpy(header.magic, KL_KLMDL_MAGIC, sizeof header.magic);
    header.version = KL_KLMDL_VERSION;
    klCopyName(header.name, getName());
    header.meshCount = static_cast<std::uint32_t>(meshes.size());
    chunk->writeToChunk(&header, sizeof header);
    for (std::size_t k = 0; k < meshes.size(); ++k) {
        const klKlmdlParentEntry entry {static_cast<std::uint32_t>(k), parentOf(meshes[k])};
        chunk->writeToChunk(&entry, sizeof entry);
    }
    for (const auto& meshChunk : meshChunks) {
        const std::uint32_t length = meshChunk->getChunkSize();
        chunk->writeToChunk(&length, sizeof length);
        chunk->writeToChunk(meshChunk->getChunk(), length);
    }

    if (fileName != nullptr && chunk->save(fileName) != 1) {
        trace->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klModel::save_klmdl(): unable to save [%s] - the file could not be written.", fileName);
        return 0;
    }
    return 1;
}

// Reading

namespace {

enum class klChunkSource { READ, EMPTY, UNREADABLE_ENTRY };

// Fills `chunk` from the archive or the file. A file or entry that gives no payload leaves the
// chunk empty rather than as it was, so that nothing stale is read in its place.
klChunkSource obtainChunk(klChunkManipulator& chunk, const char* fileName, int zipArchive)
{
    if (fileName == nullptr)
        return chunk.getChunk() != nullptr && chunk.getChunkSize() > 0 ? klChunkSource::READ
                                                                       : klChunkSource::EMPTY;
    std::uint32_t size = 0;
    const klByte* payload = nullptr;
    if (zipArchive >= 1) {
        klByte* data = nullptr;
        int dataSize = 0;
        klGetDataFromZIP(zipArchive, fileName, &data, &dataSize);
        if (data == nullptr) {
            klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
                "klModel::load_klmdl(): unable to load the file [%s] from the zip archive.", fileName);
            return klChunkSource::UNREADABLE_ENTRY;
        }
        payload = chunk.load(data, static_cast<std::size_t>(dataSize), &size);
        KL_HEAP_FREE(data);
    } else {
        payload = chunk.load(fileName, &size);
    }
    if (payload == nullptr || size == 0) {
        chunk.freeChunk();
        return klChunkSource::EMPTY;
    }
    return klChunkSource::READ;
}

// The header, the table and the sub-chunks, every length checked against what remains; the
// views point into `chunk`. False, with a warning naming the fault, when anything is missing.
bool parseKlmdl(const klChunkManipulator& chunk, const char* fileName, klKlmdlContent& content)
{
    klByteReader in(chunk);
    // The magic is judged first, on any payload long enough to hold it.
    if (in.remaining() >= offsetof(klKlmdlHeader, version)) {
        if (std::memcmp(
                chunk.getChunk() + offsetof(klKlmdlHeader, magic), KL_KLMDL_MAGIC, sizeof KL_KLMDL_MAGIC)
            != 0) {
            if (fileName != nullptr)
                klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
                    "klModel::load_klmdl(): this file [%s] has not a valid klmdl header.", fileName);
            else
                klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
                    "klModel::load_klmdl(): this chunk has not a valid klmdl header.");
            return false;
        }
    }
    const auto header = in.read<klKlmdlHeader>();
    if (!in.ok()) {
        warn(fileName, "the payload is shorter than its header");
        return false;
    }
    content.parents = in.readArray<klKlmdlParentEntry>(header.meshCount);
    if (!in.ok()) {
        warn(fileName, "the parent table overruns the payload");
        return false;
    }
    std::uint64_t subChunks = 0;
    while (in.remaining() > 0) {
        const auto length = in.read<std::uint32_t>();
        const std::span<const klByte> subChunk = in.readBytes(length);
        if (!in.ok()) {
            warn(fileName, "a sub-chunk overruns the payload");
            return false;
        }
        ++subChunks;
        if (isKlmshChunk(subChunk))
            content.meshChunks.push_back(subChunk);
    }
    // The writer puts one sub-chunk behind each entry: fewer means the payload was cut short
    // at a sub-chunk's end.
    if (subChunks < header.meshCount) {
        warn(fileName, "it holds fewer sub-chunks than its mesh count");
        return false;
    }
    return true;
}

void modelDirectoryOf(const char* fileName, int zipArchive, char (&directory)[KL_MESH_MODEL_DIRECTORY_SIZE])
{
    std::memset(directory, 0, sizeof directory);
    if (fileName == nullptr)
        return;
    char drive[KL_MAX_DRIVE] = {};
    char dir[KL_MAX_DIR] = {};
    klSplitPath(fileName, drive, dir, nullptr, nullptr);
    const std::string path = zipArchive >= 1 ? std::string(dir) : std::string(drive) + dir;
    klCopyName(directory, path.c_str());
}

} // namespace

int klModel::load_klmdl(
    klChunkManipulator* chunk, const char* fileName, KL_MESH_LOADING_OPTION options, int zipArchive)
{
    if (chunk == nullptr)
        return 0;
    const klChunkSource source = obtainChunk(*chunk, fileName, zipArchive);
    if (source == klChunkSource::UNREADABLE_ENTRY)
        return 0;
    if (source == klChunkSource::EMPTY) {
        if (fileName != nullptr)
            klTraceManager::getInstance()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
                "klModel::load_klmdl(): unable to load [%s] - Empty chunk.", fileName);
        else
            klTraceManager::getInstance()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
                "klModel::load_klmdl(): unable to load chunk because it is empty.");
        return 0;
    }

    klKlmdlContent content;
    if (!parseKlmdl(*chunk, fileName, content))
        return 0;

    char directory[KL_MESH_MODEL_DIRECTORY_SIZE];
    modelDirectoryOf(fileName, zipArchive, directory);
    // Every mesh after the first is checked before the first one is read, since reading one
    // changes the materials it shares by name with the rest of the scene; the first is checked
    // by its own read, which changes nothing when it refuses.
    std::vector<klMesh*> meshes;
    meshes.reserve(content.meshChunks.size());
    for (const std::span<const klByte> meshChunk : content.meshChunks) {
        meshes.push_back(KL_TRACKED_NEW(klMesh));
        if (meshes.size() > 1
            && meshes.back()->_isKlmshReadable(meshChunk.data(), meshChunk.size(), fileName) != 1) {
            deleteMeshes(meshes);
            warn(fileName, "a mesh is damaged");
            return 0;
        }
    }
    for (std::size_t k = 0; k < meshes.size(); ++k) {
        klMesh* mesh = meshes[k];
        mesh->setModelDirectory(directory);
        if (mesh->load_klmsh(
                content.meshChunks[k].data(), content.meshChunks[k].size(), fileName, options, zipArchive)
            != 1) {
            // The first mesh refused its payload, or memory ran out: the meshes read so far go
            // with the materials only they hold.
            deleteMeshes(meshes);
            warn(fileName, "a mesh is damaged");
            return 0;
        }
    }

    replaceMeshes(meshes, resolveParents(content.parents, meshes.size()));
    setComputeBoundingVolumeState(1);
    return 1;
}

void klModel::replaceMeshes(const std::vector<klMesh*>& meshes, const std::vector<int>& parents)
{
    m_cleared = 1;
    // The meshes under a node that is not saved are the model's too and go; the node stays, as
    // it is none of the file's. A mesh goes with the outermost mesh above it and its subtree.
    std::vector<klMesh*> old;
    auto collect = [&old](klObject* object) {
        if (klMesh* mesh = asMesh(object))
            old.push_back(mesh);
    };
    auto descend = [](klObject* object) { return asMesh(object) == nullptr; };
    walkChildren(collect, descend);
    for (klMesh* mesh : old) {
        mesh->getParent()->removeChild(mesh);
        mesh->destroy();
        KL_TRACKED_DELETE(mesh);
    }
    for (std::size_t k = 0; k < meshes.size(); ++k) {
        klObject* parent
            = parents[k] == KL_KLMDL_PARENT_IS_MODEL ? static_cast<klObject*>(this) : meshes[parents[k]];
        parent->addChild(meshes[k]);
    }
}
