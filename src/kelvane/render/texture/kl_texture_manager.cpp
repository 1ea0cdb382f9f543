/*
 * Makes, finds, loads, saves and destroys the engine's textures, and keeps them in one list with
 * two maps that must always change together with it. Creation takes an empty texture from the
 * entity factory, fills it, then lists it; a texture that fails on the way is released and the
 * caller gets null. Loading tries the compressed formats first, recognised by name ending or
 * leading bytes, and then offers the data to the 2D loader plug-ins in turn. Lookups, creation and
 * destruction do nothing until `_startup` has run, and plug-in loading also needs the list given
 * to `setLoader2DPluginsList`.
 */
#include <kelvane/render/texture/kl_texture_manager.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/engine/plugin/kl_plugin_data_loader_2d_interface.h>
#include <kelvane/kernel/kl_chunk_manipulator.h>
#include <kelvane/kernel/kl_file.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/render/texture/kl_dds_file.h>
#include <kelvane/render/texture/kl_kltc_file.h>
#include <kelvane/render/texture/kl_memory_texture_descriptor.h>
#include <kelvane/render/texture/kl_texture.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr int CUBE_MAP_TEX_COORD_GEN_MODE = 2;
constexpr int CUBE_MAP_ADDRESSING_MODE = 2;
// `takeOverImage` sets this policy on the texture, so a picture decoded by a plug-in ends up with
// it whatever `memPolicy` the caller of `createTexture` gave. The compressed roads do not pass
// through there.
constexpr int DECODED_IMAGE_MEM_POLICY = KL_TEXTURE_MEMORY_HEAP;
constexpr int NO_OPTION = 0;

klTraceManager* trace()
{
    return klTraceManager::getInstance();
}

klRenderingCore* core()
{
    return klRenderingCore::getInstance();
}

// A name handed to the log in place of a missing one.
const char* shown(const char* text)
{
    return text != nullptr ? text : "";
}

// Works on ASCII letters only and ignores the locale: 'T' is 84, and 84 - 65 + 97 gives 116, which
// is 't'. Digits, dots and bytes outside 'A' to 'Z' come back unchanged.
char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// File names are recognised by their last letters alone, in either case: "wall.KLTC", and
// even "wallkltc", are kltc files.
bool endsWithLetters(const char* name, const char* ending)
{
    if (name == nullptr)
        return false;
    const std::size_t length = std::strlen(name);
    const std::size_t endingLength = std::strlen(ending);
    // Must come before `tail` is computed: a name shorter than the ending would put the pointer in
    // front of the string.
    if (length < endingLength)
        return false;
    // For "wall.KLTC" the length is 9 and the ending's is 4, so `tail` points at index 5, the 'K'.
    // Only the name's side is lowered in the loop below, hence `ending` has to be given in lower
    // case or it can never match.
    const char* tail = name + length - endingLength;
    for (std::size_t i = 0; i < endingLength; ++i)
        if (asciiLower(tail[i]) != ending[i])
            return false;
    return true;
}

bool isKltcName(const char* name)
{
    return endsWithLetters(name, "kltc");
}

bool isDdsName(const char* name)
{
    return endsWithLetters(name, "dds");
}

bool startsWith(const void* buffer, int size, const char* prefix)
{
    const std::size_t length = std::strlen(prefix);
    // The sign is tested before the cast, because a negative size turned into `size_t` would be
    // huge and pass the length test. With "KLTC" a lump of 3 bytes is refused before `memcmp`
    // could read a fourth.
    return buffer != nullptr && size >= 0 && static_cast<std::size_t>(size) >= length
        && std::memcmp(buffer, prefix, length) == 0;
}

bool isKltcLump(const void* buffer, int size)
{
    return startsWith(buffer, size, "KLTC");
}

bool isDdsLump(const void* buffer, int size)
{
    return startsWith(buffer, size, "DDS");
}

// Also answers no when there is no rendering core. `saveCompressedTexture` relies on that: once
// this has returned true, `writeKltcFile` calls `core()` without a null test.
bool isS3TCSupported()
{
    return core() != nullptr && core()->_isS3TCSupported() != 0;
}

// Clears the pointer after freeing, so that the descriptor does not go on naming freed memory. The
// pixels of a loader or of `fillMTD` belong to the caller here and are given back through this
// function alone.
void releasePixmap(klMemoryTextureDescriptor& image)
{
    KL_HEAP_FREE(image.pixmap);
    image.pixmap = nullptr;
}

// The line of `addTexture`, also written when a texture is made and listed at once: a new
// texture cannot be in the list yet, so it is listed without a search.
void logAdded(const klTexture& texture)
{
    trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klTextureManager::addTexture(): Texture [%d] added in texture manager list.",
        texture.getTextureID());
}

// Has to run after the pixels are loaded: only then does the compressed-data flag tell what the
// texture holds, and data that is already compressed must not be marked for compression again.
// Values of `useHwCompression` other than 1 leave the flags as they are.
void askForHardwareCompression(klTexture& texture, int useHwCompression)
{
    klBitset32& flags = texture.getContext()->m_flags;
    if (useHwCompression == 1 && flags.isSet(KL_TEXTURE_FLAG_COMPRESSED_DATA) == 0)
        flags.set(KL_TEXTURE_FLAG_HW_COMPRESSION);
}

// Called right after the texture is made, so that it is already of the cube map type when its
// first face arrives or its memory is allocated.
void setUpCubeMap(klTexture& texture)
{
    texture.setTextureType(KL_TEXTURE_CUBE_MAP);
    texture.setTextureCoordGenMode(CUBE_MAP_TEX_COORD_GEN_MODE);
    texture.setTextureAddressingMode(CUBE_MAP_ADDRESSING_MODE);
}

// The three names of a texture, kept across a plug-in load, which clears them.
struct klTextureNames {
    // Copies the whole arrays, not just the text up to the terminator, so that `restore` puts back
    // exactly the bytes that were there.
    explicit klTextureNames(const klTextureContext& context)
    {
        std::memcpy(filename, context.m_filename, sizeof filename);
        std::memcpy(fullFilename, context.m_fullFilename, sizeof fullFilename);
        std::memcpy(textureName, context.m_textureName, sizeof textureName);
    }
    void restore(klTextureContext& context) const
    {
        std::memcpy(context.m_filename, filename, sizeof filename);
        std::memcpy(context.m_fullFilename, fullFilename, sizeof fullFilename);
        std::memcpy(context.m_textureName, textureName, sizeof textureName);
    }

    // The sizes are taken from the context's own fields, so the copies keep fitting if those
    // arrays change length.
    char filename[sizeof klTextureContext::m_filename];
    char fullFilename[sizeof klTextureContext::m_fullFilename];
    char textureName[sizeof klTextureContext::m_textureName];
};

bool hasAll(const char* const* faceFiles)
{
    if (faceFiles == nullptr)
        return false;
    for (int face = 0; face < KL_TEXTURE_CUBE_FACES; ++face)
        if (faceFiles[face] == nullptr)
            return false;
    return true;
}

// Each buffer must be present and hold at least one byte. The faces are checked together before
// any loader runs, so a missing sixth face is found before the first is decoded.
bool hasAll(const void* const* faceBuffers, const int* faceSizes)
{
    if (faceBuffers == nullptr || faceSizes == nullptr)
        return false;
    for (int face = 0; face < KL_TEXTURE_CUBE_FACES; ++face)
        if (faceBuffers[face] == nullptr || faceSizes[face] < 1)
            return false;
    return true;
}

// A loader's image that a texture can take: pixels of a known format and a size that fits.
bool isUsable(const klMemoryTextureDescriptor& image)
{
    return image.pixmap != nullptr
        && klTextureContext::_pixmapBytes(image.pixelFormat, image.width, image.height) > 0;
}

// What loadCubeMapFaces gives besides the number of a face that failed.
constexpr int ALL_FACES = -1;
// Zero is also the number of the first face, but the two cannot be confused: when face 0 fails for
// every loader the answer is this value, and the faces reported as failed start at 1.
constexpr int NO_FACE_LOADER = 0;

// Takes the face out of the image a loader gave when it reported `read`, and releases the
// image's pixels in any case. A loader that reports success without a usable image has read
// nothing.
bool takeFace(klTexture& texture, klMemoryTextureDescriptor& image, int face, bool read)
{
    // The order of the tests matters: the image is looked at only if the loader claims success,
    // and the texture is given the face only if the image has pixels and a size that fits.
    const bool taken = read && isUsable(image) && texture.loadCubeMapFaceFromMemory(&image, face) == 1;
    releasePixmap(image);
    return taken;
}

// Face 0 goes to the first loader that reads it, which then reads the five other faces.
// ALL_FACES when the six are loaded, NO_FACE_LOADER when no loader reads face 0, otherwise the
// first face that failed. `loadFace(loader, image, face)` asks one loader for one face.
template <class LoadFace>
int loadCubeMapFaces(klTexture& texture, const klLinkedList* loaders, LoadFace loadFace)
{
    klPluginDataLoader2dInterface* chosen = nullptr;
    for (klPluginDataLoader2dInterface* loader : klListItems<klPluginDataLoader2dInterface>(loaders)) {
        // A fresh, zeroed descriptor for each attempt. A loader that fails without filling it
        // leaves `pixmap` null, and nothing from an earlier loader or face can be released twice.
        klMemoryTextureDescriptor image {};
        const bool read = loadFace(*loader, image, 0) == 1;
        // A loader that decodes face 0 but whose image the texture refuses is passed over like one
        // that could not read it, and the next loader gets its turn.
        if (takeFace(texture, image, 0, read)) {
            chosen = loader;
            break;
        }
    }
    if (chosen == nullptr)
        return NO_FACE_LOADER;
    for (int face = 1; face < KL_TEXTURE_CUBE_FACES; ++face) {
        klMemoryTextureDescriptor image {};
        const bool read = loadFace(*chosen, image, face) == 1;
        // No other loader is tried from here on. If the chosen one reads faces 0 to 2 and fails on
        // the fourth, the result is 3, and the caller discards the texture with the faces it
        // already holds.
        if (!takeFace(texture, image, face, read))
            return face;
    }
    return ALL_FACES;
}

// Keeps a failed read apart from an empty file: the first gives `nullopt`, the second an empty
// vector, which the DDS reader then refuses for its size of 0.
std::optional<std::vector<klByte>> readWholeFile(const char* fileName)
{
    std::vector<klByte> bytes;
    // The blocks arrive in file order and are appended, so the vector grows with the file and no
    // size has to be known beforehand. If reading fails midway, the part already gathered is
    // thrown away.
    const bool read = klReadFileBlocks(fileName, [&bytes](const unsigned char* block, std::size_t count) {
        bytes.insert(bytes.end(), block, block + count);
    });
    if (!read)
        return std::nullopt;
    return bytes;
}

} // namespace

// Start and stop -------------------------------------------------------------------------------

klTextureManager* klTextureManager::getInstance()
{
    // Built at the first call and destroyed when the program ends, which brings a last `_shutdown`
    // through the destructor. If the manager was already stopped, that second call finds
    // `m_started` at 0 and destroys nothing.
    static klTextureManager instance;
    return &instance;
}

klTextureManager::~klTextureManager()
{
    _shutdown();
}

void klTextureManager::_startup()
{
    if (m_started != 0)
        return;
    trace()->writeTrace(
        KL_TRACE_DEBUG, KL_TRACE_TO_FILE, "klTextureManager::_startup(): texture manager started up ok.");
    m_started = 1;
}

// Textures go first, while `m_started` is still set, because `_destroyAllTextures` returns at once
// on a stopped manager. The forced state is cleared only afterwards, so it still counts for this
// last round.
void klTextureManager::_shutdown()
{
    _destroyAllTextures();
    trace()->writeTrace(
        KL_TRACE_DEBUG, KL_TRACE_TO_FILE, "klTextureManager::_shutdown(): texture manager shutted down ok.");
    m_started = 0;
    // The loaders die with the plug-ins after this, and the next start must respect counters again.
    m_loaders = nullptr;
    m_forceDestroying = 0;
}

// Keeps the pointer, not a copy of the list, so the list must stay alive until it is replaced here
// or dropped by `_shutdown`. With null, only the compressed roads of loading and saving are left.
void klTextureManager::setLoader2DPluginsList(klLinkedList* loaders)
{
    m_loaders = loaders;
}

void klTextureManager::_setForceTextureDestroyingState(int state)
{
    // Only 1 turns forcing on; any other value, 2 or -1 included, turns it off. While it is on,
    // `mayDestroy` ignores reference counters.
    m_forceDestroying = state == 1 ? 1 : 0;
}

// The list and its index ------------------------------------------------------------------------

klTexture* klTextureManager::newTexture(int memPolicy)
{
    auto* texture
        = static_cast<klTexture*>(klEntityFactory::getInstance()->createEntity("KL_ENTITY_TEXTURE"));
    if (texture != nullptr)
        texture->_setMemAllocPolicy(memPolicy);
    return texture;
}

// The counterpart of the block creation in `klTextureCreator`. A plain `delete` would not match
// the way the texture was made.
void klTextureManager::releaseTexture(klTexture* texture)
{
    KL_DESTROY_TEXTURE_BLOCK(texture);
}

// Compares addresses and reads nothing through `texture`, so it can be asked before the pointer is
// followed. The cost grows with the number of listed textures.
bool klTextureManager::isListed(const klTexture* texture) const
{
    return klFindListItem<klTexture>(m_textures, [texture](const klTexture* listed) {
        return listed == texture;
    }) != nullptr;
}

// Puts the texture in three places: the list, `m_byId` from its ID to the pointer, and
// `m_listedIds` from the list node to the ID it was listed under. That last one lets `unlist` find
// the right index entry even if the texture's ID has changed since.
bool klTextureManager::list(klTexture* texture)
{
    const int tid = texture->getTextureID();
    const int nodeId = m_textures.addNode(texture);
    if (nodeId < 0)
        return false;
    // `m_listedIds` is filled last, so a failure never leaves anything in it to undo. The other
    // two steps are taken back, which leaves the texture unlisted and still owned by the caller.
    if (!m_byId.insert(tid, texture) || !m_listedIds.insert(nodeId, tid)) {
        m_byId.erase(tid);
        m_textures.delNode(nodeId);
        return false;
    }
    return true;
}

// The last step of a creation. When listing fails the texture has already been released here, so
// callers just return null: a second `discard` would free it twice.
klTexture* klTextureManager::adopt(klTexture* texture)
{
    return list(texture) ? texture : discard(texture);
}

// Always returns null, so that a failing creation can release its texture and leave in one
// statement.
klTexture* klTextureManager::discard(klTexture* texture)
{
    releaseTexture(texture);
    return nullptr;
}

// Takes the texture out of the list and both maps without destroying it. It moves the iterator
// held by `m_textures` itself, so it must not be called from inside another walk that uses the
// same iterator.
void klTextureManager::unlist(klTexture* texture)
{
    for (m_textures.setIterator(0); m_textures.getIterator() != nullptr; m_textures.incIterator()) {
        if (m_textures.getIteratorData() != texture)
            continue;
        const int nodeId = m_textures.getIteratorNodeId();
        // The ID is read from the map and not from the texture, since the index entry sits under
        // the ID valid at listing time. If a texture was listed as 7 and now answers 12, the entry
        // to erase is still 7.
        if (const int* tid = m_listedIds.find(nodeId)) {
            klTexture* const* indexed = m_byId.find(*tid);
            // The entry goes only if it points to this very texture; one that has since come to
            // belong to another texture stays.
            if (indexed != nullptr && *indexed == texture)
                m_byId.erase(*tid);
            m_listedIds.erase(nodeId);
        }
        // Must come after the node's ID has been read, because the iterator no longer stands on
        // that node. The function returns straight away instead of walking on from an erased
        // position.
        m_textures.eraseIteratorNode();
        return;
    }
}

// A counter of 0 or below means no one uses the texture. With the forced state on, a texture that
// still has users is destroyed too.
bool klTextureManager::mayDestroy(const klTexture* texture) const
{
    return m_forceDestroying == 1 || texture->_getReferenceCounter() <= 0;
}

void klTextureManager::addTexture(klTexture* texture)
{
    if (texture == nullptr)
        return;
    if (isListed(texture)) {
        trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klTextureManager::addTexture(): Texture [%d] already in texture manager list.",
            texture->getTextureID());
        return;
    }
    // If listing fails, nothing is logged and the caller still owns the texture. On success it
    // passes to the manager, and a later `destroyTexture` or `_destroyAllTextures` may release it.
    if (list(texture))
        logAdded(*texture);
}

// Only takes the texture off the list: it is neither unloaded from the board nor released, so
// ownership goes back to the caller.
void klTextureManager::removeTexture(klTexture* texture)
{
    if (texture == nullptr)
        return;
    // Read before the search because both log lines need it. `texture` must therefore point to a
    // living texture, even when it is not listed.
    const int tid = texture->getTextureID();
    if (!isListed(texture)) {
        trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klTextureManager::removeTexture(): Texture [%d] not found in texture manager list.", tid);
        return;
    }
    unlist(texture);
    trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klTextureManager::removeTexture(): Texture [%d] removed from texture manager list.", tid);
}

void klTextureManager::removeTexture(int tid)
{
    klTexture* const* found = m_byId.find(tid);
    if (found == nullptr) {
        trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klTextureManager::removeTexture(): Texture [%d] not found in texture manager list.", tid);
        return;
    }
    removeTexture(*found);
}

// Lookups ----------------------------------------------------------------------------------------

klTexture* klTextureManager::getTexture(int tid) const
{
    if (m_started == 0)
        return nullptr;
    klTexture* const* found = m_byId.find(tid);
    return found != nullptr ? *found : nullptr;
}

// Walks the list and compares the texture name exactly, upper and lower case apart. This is the
// name given by `setTextureName`, not the file name that `findByFullFilename` compares.
klTexture* klTextureManager::getTexture(const char* name) const
{
    if (m_started == 0 || name == nullptr)
        return nullptr;
    return klFindListItem<klTexture>(m_textures,
        [name](const klTexture* texture) { return std::strcmp(texture->getTextureName(), name) == 0; });
}

klTexture* klTextureManager::getTextureByIndex(int index) const
{
    if (m_started == 0)
        return nullptr;
    return static_cast<klTexture*>(m_textures.getNodeDataByIndex(index));
}

// The context belongs to the texture, so the pointer lasts no longer than the texture does. Null
// when the ID is unknown or the manager is stopped.
klTextureContext* klTextureManager::getTextureContext(int tid) const
{
    klTexture* texture = getTexture(tid);
    return texture != nullptr ? texture->getContext() : nullptr;
}

int klTextureManager::getNormalizedCubeMapTexture() const
{
    if (m_started == 0)
        return -1;
    const klTexture* found = klFindListItem<klTexture>(m_textures, [](const klTexture* texture) {
        return texture->getTextureType() == KL_TEXTURE_NORMALIZATION_CUBE_MAP;
    });
    return found != nullptr ? found->getTextureID() : -1;
}

// The match is letter for letter: "Wall.dds" and "wall.dds", or two paths to one file, count as
// different textures and are loaded separately. `fileName` must not be null, which `createTexture`
// checks before calling.
klTexture* klTextureManager::findByFullFilename(const char* fileName) const
{
    return klFindListItem<klTexture>(m_textures, [fileName](const klTexture* texture) {
        return std::strcmp(texture->getTextureFullFilename(), fileName) == 0;
    });
}

// Destruction --------------------------------------------------------------------------------------

// The two destruction roads log under their own names, and the second spells its failure right:
// each keeps its own lines so that they can be found as written.
constexpr const char* DESTROY_ONE_KEPT
    = "klTextureManager::_destroyTexture(): Texture [%s] with tid=%d is still used by %d objects. "
      "Destroyinf failed ";
constexpr const char* DESTROY_ONE_DONE
    = "klTextureManager::_destroyTexture(): Texture [%s] with tid=%d successfully destroyed.";
constexpr const char* DESTROY_ALL_KEPT
    = "klTextureManager::_destroyAllTextures(): Texture [%s] with tid=%d is still used by %d objects. "
      "Destroying failed ";
constexpr const char* DESTROY_ALL_DONE
    = "klTextureManager::_destroyAllTextures(): Texture [%s] with tid=%d successfully destroyed.";

// `format` must take a string and two integers in this order: file name, ID, counter. The two KEPT
// texts do.
void klTextureManager::logStillUsed(const klTexture& texture, const char* format) const
{
    trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, format, texture.getTextureFilename(),
        texture.getTextureID(), texture._getReferenceCounter());
}

void klTextureManager::destroyAndLog(klTexture* texture, const char* format)
{
    // Listeners run before anything is undone, so they still receive a whole texture. It is
    // released a few lines further down, hence they must drop the pointer and not keep it.
    for (const klTextureDestroyedListener listener : m_destroyedListeners)
        listener(texture);
    // The name and ID are copied out because the log line is written after the release, when the
    // texture can no longer be read.
    char filename[sizeof klTextureContext::m_filename];
    klCopyName(filename, texture->getTextureFilename());
    const int tid = texture->getTextureID();
    // The board copy is dropped first, since the core needs the texture's context for that and the
    // context goes with the texture.
    _unloadTextureFromBoard(texture);
    releaseTexture(texture);
    trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, format, filename, tid);
}

// Registering the same listener twice has no effect, so each is told once per destroyed texture.
// Null is ignored here, which lets `destroyAndLog` call the entries untested.
void klTextureManager::_addTextureDestroyedListener(klTextureDestroyedListener listener)
{
    if (listener != nullptr
        && std::find(m_destroyedListeners.begin(), m_destroyedListeners.end(), listener)
            == m_destroyedListeners.end())
        m_destroyedListeners.push_back(listener);
}

void klTextureManager::destroyTexture(klTexture* texture)
{
    // `isListed` stands in front of every read through the pointer, so one the manager does not
    // know is ignored without being followed. A texture taken off with `removeTexture` can thus no
    // longer be destroyed here.
    if (m_started == 0 || texture == nullptr || !isListed(texture))
        return;
    if (!mayDestroy(texture)) {
        logStillUsed(*texture, DESTROY_ONE_KEPT);
        return;
    }
    // Unlisted before it is destroyed, so that a listener asking for this ID or name no longer
    // finds a texture about to be released.
    unlist(texture);
    destroyAndLog(texture, DESTROY_ONE_DONE);
}

void klTextureManager::_destroyAllTextures()
{
    if (m_started == 0)
        return;
    // A texture still in use is only logged, not released, yet it leaves the list with the rest
    // below: its users may go on with it, but lookups no longer find it.
    for (klTexture* texture : klListItems<klTexture>(m_textures)) {
        if (mayDestroy(texture))
            destroyAndLog(texture, DESTROY_ALL_DONE);
        else
            logStillUsed(*texture, DESTROY_ALL_KEPT);
    }
    // The list and both maps are emptied together. An entry left in `m_byId` would make
    // `getTexture` hand out a released texture.
    m_textures.eraseList();
    m_byId.clear();
    m_listedIds.clear();
}

// Creation -----------------------------------------------------------------------------------------

klTexture* klTextureManager::createTexture(
    int width, int height, int pixelFormat, int useHwCompression, int memPolicy)
{
    // Only a negative byte count refuses the request; a result of 0 passes, unlike in `isUsable`,
    // where a loader's image needs more than 0.
    if (m_started == 0 || klTextureContext::_pixmapBytes(pixelFormat, width, height) < 0)
        return nullptr;
    klTextureContext context;
    context.m_width = width;
    context.m_height = height;
    context.m_pixelFormat = pixelFormat;
    context.m_memAllocPolicy = memPolicy;
    // Set on the context directly, as no texture exists yet for `askForHardwareCompression` and a
    // context built here describes no compressed data.
    if (useHwCompression == 1)
        context.m_flags.set(KL_TEXTURE_FLAG_HW_COMPRESSION);
    return createTexture(&context);
}

klTexture* klTextureManager::createTexture(const klTextureContext* context)
{
    if (m_started == 0 || context == nullptr)
        return nullptr;
    klTexture* texture = newTexture(context->m_memAllocPolicy);
    if (texture == nullptr)
        return nullptr;
    texture->_create(context);
    if (!adopt(texture))
        return nullptr;
    logAdded(*texture);
    return texture;
}

klTexture* klTextureManager::createTexture(
    const char* fileName, int pixelFormat, int useHwCompression, int memPolicy)
{
    if (m_started == 0 || fileName == nullptr)
        return nullptr;
    // A texture already loaded from this name is returned as it is: the pixel format, compression
    // and memory policy of the new call are not applied to it.
    if (klTexture* known = findByFullFilename(fileName))
        return known;
    klTexture* texture = newTexture(memPolicy);
    if (texture == nullptr)
        return nullptr;
    if (loadTexture(texture, fileName, pixelFormat, DECODED_IMAGE_MEM_POLICY) != 1) {
        discard(texture);
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE, "Loading texture [%s] failed.", fileName);
        return nullptr;
    }
    // Done after loading, because a plug-in load clears the names. `loadTexture` already does it
    // on the plug-in road, but not after a compressed file, and without the full name
    // `findByFullFilename` could not find the texture next time.
    texture->updateTextureContextFilename(fileName);
    askForHardwareCompression(*texture, useHwCompression);
    if (!adopt(texture))
        return nullptr;
    trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE,
        "klTextureManager::createTexture(): Texture [%s] with tid=%d successfully added to textures list.",
        fileName, texture->getTextureID());
    return texture;
}

klTexture* klTextureManager::createTexture(
    const char* name, const void* buffer, int size, int pixelFormat, int useHwCompression, int memPolicy)
{
    if (m_started == 0)
        return nullptr;
    if (buffer == nullptr || size < 1) {
        trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE,
            "klTextureManager::createTexture(): invalid buffer point or buffer size.");
        return nullptr;
    }
    // A nameless lump is never matched with an earlier one, so loading the same bytes twice
    // without a name gives two textures.
    if (name != nullptr) {
        if (klTexture* known = getTexture(name))
            return known;
    }
    klTexture* texture = newTexture(memPolicy);
    if (texture == nullptr)
        return nullptr;
    texture->updateTextureContextFilename(nullptr);
    // The name is set before loading so that the log lines of `loadTextureFromMemoryLump` can show
    // it; that method keeps the names across the plug-in's load.
    texture->setTextureName(name);
    if (loadTextureFromMemoryLump(texture, buffer, size, pixelFormat, DECODED_IMAGE_MEM_POLICY) != 1) {
        discard(texture);
        trace()->writeTrace(
            KL_TRACE_WARNING, KL_TRACE_TO_FILE, "Loading texture [%s] from memory lump failed.", shown(name));
        return nullptr;
    }
    askForHardwareCompression(*texture, useHwCompression);
    if (!adopt(texture))
        return nullptr;
    trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE,
        "klTextureManager::createTexture(): Texture [%s] with tid=%d successfully added to textures list.",
        shown(name), texture->getTextureID());
    return texture;
}

// Copies from an image the caller still owns: `image` and its pixels are not released here, unlike
// those a plug-in hands over in `takeOverImage`.
klTexture* klTextureManager::createTextureFromMemory(
    const klMemoryTextureDescriptor* image, int useHwCompression, int memPolicy)
{
    if (m_started == 0 || image == nullptr || image->pixmap == nullptr)
        return nullptr;
    klTexture* texture = newTexture(memPolicy);
    if (texture == nullptr)
        return nullptr;
    if (texture->loadFromMemory(image) != 1)
        return discard(texture);
    askForHardwareCompression(*texture, useHwCompression);
    if (!adopt(texture))
        return nullptr;
    trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klTextureManager::createTextureFromMemory(): Texture with tid=%d successfully added to textures "
        "list.",
        texture->getTextureID());
    return texture;
}

klTexture* klTextureManager::createCubeMapTexture(
    const char* const* faceFiles, int useHwCompression, int memPolicy)
{
    if (m_started == 0)
        return nullptr;
    klTexture* texture = newTexture(memPolicy);
    if (texture == nullptr)
        return nullptr;
    setUpCubeMap(*texture);
    if (!hasAll(faceFiles)) {
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klTextureManager::createCubeMapTexture(): could not create cube map texture. Bad faceFile "
            "pointer.");
        return discard(texture);
    }
    // Only the first face is tested, and by its name alone. The test comes before the plug-ins so
    // that a compressed set is refused with its own message instead of being offered to them.
    if (isKltcName(faceFiles[0]) || isDdsName(faceFiles[0])) {
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klTextureManager::createCubeMapTexture(): compressed cubemaps are not supported.");
        return discard(texture);
    }
    // The lambda is the only part that differs from the memory version: it tells
    // `loadCubeMapFaces` how to ask a loader for one face.
    const int loaded = loadCubeMapFaces(*texture, m_loaders,
        [faceFiles](klPluginDataLoader2dInterface& loader, klMemoryTextureDescriptor& image, int face) {
            return loader.loadFromFile(&image, faceFiles[face]);
        });
    if (loaded == NO_FACE_LOADER) {
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klTextureManager::createCubeMapTexture(): could not create cube map texture from files faces: "
            "no suitable plugin found.");
        return discard(texture);
    }
    // With the other two results ruled out, `loaded` is a face number from 1 up, so it can index
    // `faceFiles` for the message.
    if (loaded != ALL_FACES) {
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klTextureManager::createCubeMapTexture(): could not load cube map face %d from file [%s].",
            loaded, faceFiles[loaded]);
        return discard(texture);
    }
    askForHardwareCompression(*texture, useHwCompression);
    if (!adopt(texture))
        return nullptr;
    trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE,
        "klTextureManager::createCubeMapTexture(): Cube map texture with tid=%d. All cube map faces "
        "successfully loaded.",
        texture->getTextureID());
    return texture;
}

klTexture* klTextureManager::createCubeMapTextureFromMemory(
    const void* const* faceBuffers, const int* faceSizes, int useHwCompression, int memPolicy)
{
    if (m_started == 0)
        return nullptr;
    klTexture* texture = newTexture(memPolicy);
    if (texture == nullptr)
        return nullptr;
    setUpCubeMap(*texture);
    texture->getContext()->m_pixelFormat = KL_RGB_BYTE_PIXEL_FORMAT;
    if (!hasAll(faceBuffers, faceSizes)) {
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klTextureManager::createCubeMapTextureFromMemory(): could not create cube map texture. Bad "
            "faceBuffer or faceBufferSize pointers.");
        return discard(texture);
    }
    // The same refusal as for files, but judged by the leading bytes of the first buffer, since a
    // buffer has no name.
    if (isKltcLump(faceBuffers[0], faceSizes[0]) || isDdsLump(faceBuffers[0], faceSizes[0])) {
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klTextureManager::createCubeMapTextureFromMemory(): compressed cubemaps are not supported.");
        return discard(texture);
    }
    const int loaded = loadCubeMapFaces(*texture, m_loaders,
        [faceBuffers, faceSizes](klPluginDataLoader2dInterface& loader, klMemoryTextureDescriptor& image,
            int face) { return loader.loadFromMemory(&image, faceBuffers[face], faceSizes[face]); });
    if (loaded == NO_FACE_LOADER) {
        trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klTextureManager::createCubeMapTextureFromMemory(): could not create cube map texture from "
            "memory buffers: no suitable plugin found.");
        return discard(texture);
    }
    if (loaded != ALL_FACES) {
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klTextureManager::createCubeMapTextureFromMemory(): could not load cube map face %d from its "
            "memory buffer.",
            loaded);
        return discard(texture);
    }
    askForHardwareCompression(*texture, useHwCompression);
    if (!adopt(texture))
        return nullptr;
    trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klTextureManager::createCubeMapTextureFromMemory(): Cube map texture with tid=%d. All cube map "
        "faces successfully loaded.",
        texture->getTextureID());
    return texture;
}

klTexture* klTextureManager::createEmptyCubeMapTexture(
    int width, int height, int useHwCompression, int memPolicy)
{
    if (m_started == 0 || klTextureContext::_pixmapBytes(KL_RGB_BYTE_PIXEL_FORMAT, width, height) < 0)
        return nullptr;
    klTexture* texture = newTexture(memPolicy);
    if (texture == nullptr)
        return nullptr;
    setUpCubeMap(*texture);
    klTextureContext& context = *texture->getContext();
    context.m_width = width;
    context.m_height = height;
    context.m_size = width * height;
    context.m_pixelFormat = KL_RGB_BYTE_PIXEL_FORMAT;
    texture->updateTextureContextFilename(nullptr);
    if (useHwCompression == 1)
        context.m_flags.set(KL_TEXTURE_FLAG_HW_COMPRESSION);
    // `allocMemory` takes no arguments and can work only from the context, so type, size and pixel
    // format have to be filled in before this call. On failure the texture is not listed yet and
    // is simply discarded.
    if (context.allocMemory() == 0)
        return discard(texture);
    if (!adopt(texture))
        return nullptr;
    trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klTextureManager::createEmptyCubeMapTexture(): Cube map texture with tid=%d successfully created.",
        texture->getTextureID());
    return texture;
}

// Loading and saving through the plug-ins ----------------------------------------------------------

int klTextureManager::loadTexture(klTexture* texture, const char* fileName, int pixelFormat, int memPolicy)
{
    if (texture == nullptr || fileName == nullptr)
        return 0;
    // A failure here does not end the load: a file that bears the name but cannot be read as kltc,
    // or cannot be used on this hardware, is still offered to the plug-ins below. The DDS test
    // works the same way.
    if (isKltcName(fileName) && loadCompressedTexture(fileName, texture) == 1)
        return 1;
    if (isDdsName(fileName) && readCompressedDDSFile(fileName, texture) == 1)
        return 1;
    if (m_loaders == nullptr)
        return 0;
    for (klPluginDataLoader2dInterface* loader : klListItems<klPluginDataLoader2dInterface>(m_loaders)) {
        klMemoryTextureDescriptor image {};
        // Success without usable pixels counts as failure, and whatever the loader did leave in
        // the image is released before the next one is asked.
        if (loader->loadFromFile(&image, fileName) != 1 || !isUsable(image)) {
            releasePixmap(image);
            continue;
        }
        // The first loader with a usable image settles the matter. If copying its pixels fails, 0
        // is returned and the remaining loaders are not asked.
        const int loaded = takeOverImage(*texture, image, pixelFormat, memPolicy);
        if (loaded == 1)
            texture->updateTextureContextFilename(fileName);
        return loaded;
    }
    trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE,
        "klTextureManager::loadTexture(): could not find a suitable 2d loader plugin for file [%s]. Loading "
        "failed.",
        fileName);
    return 0;
}

// Follows the same path as `loadTexture`, but the kind is read from the leading bytes, and the
// texture keeps the names it had since there is no file name to give it.
int klTextureManager::loadTextureFromMemoryLump(
    klTexture* texture, const void* buffer, int size, int pixelFormat, int memPolicy)
{
    if (texture == nullptr || buffer == nullptr || size < 1)
        return 0;
    if (isKltcLump(buffer, size) && loadCompressedTextureFromMemory(texture, buffer, size) == 1)
        return 1;
    if (isDdsLump(buffer, size) && readCompressedDDSFromMemory(texture, buffer, size) == 1)
        return 1;
    if (m_loaders == nullptr)
        return 0;
    for (klPluginDataLoader2dInterface* loader : klListItems<klPluginDataLoader2dInterface>(m_loaders)) {
        klMemoryTextureDescriptor image {};
        if (loader->loadFromMemory(&image, buffer, size) != 1 || !isUsable(image)) {
            releasePixmap(image);
            continue;
        }
        // Must be taken before `takeOverImage`, which wipes the names, and put back after it. They
        // are restored even if the copy failed.
        const klTextureNames names(*texture->getContext());
        const int loaded = takeOverImage(*texture, image, pixelFormat, memPolicy);
        names.restore(*texture->getContext());
        return loaded;
    }
    trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
        "klTextureManager::loadTextureFromMemoryLump(): could not find a suitable 2d loader plugin for "
        "texture [%s]. Loading failed.",
        texture->getTextureName());
    return 0;
}

// The loader's pixels are copied and then released whatever happens; only memory running out
// can make the copy fail, and that leaves the texture without pixels.
int klTextureManager::takeOverImage(
    klTexture& texture, klMemoryTextureDescriptor& image, int pixelFormat, int memPolicy)
{
    // Set before the load, so that the policy is already in place when the texture takes its copy
    // of the pixels.
    texture._setMemAllocPolicy(memPolicy);
    const int loaded = texture.loadFromMemory(&image);
    // Released before the format change, which works on the texture's own copy, so the decoded
    // image is not held in memory any longer than needed.
    releasePixmap(image);
    if (loaded == 1)
        texture._changePixelFormat(pixelFormat);
    return loaded;
}

int klTextureManager::saveTexture(klTexture* texture, const char* fileName)
{
    if (texture == nullptr || fileName == nullptr)
        return 0;
    // Data held compressed is written as kltc whatever the ending of `fileName`, and the plug-ins
    // are not asked even if that fails.
    if (texture->getContext()->m_flags.isSet(KL_TEXTURE_FLAG_COMPRESSED_DATA) != 0)
        return saveCompressedTexture(fileName, texture->getContext());
    if (m_loaders == nullptr)
        return 0;
    klMemoryTextureDescriptor image {};
    int saved = 0;
    // A loader is never handed a size without the pixels it describes.
    if (texture->fillMTD(&image) == 1 && image.pixmap != nullptr) {
        // Loaders are asked one after the other until one reports 1; the file name is all they
        // have to tell whether the format is theirs.
        for (klPluginDataLoader2dInterface* loader : klListItems<klPluginDataLoader2dInterface>(m_loaders)) {
            if (loader->saveToFile(&image, fileName, NO_OPTION) == 1) {
                saved = 1;
                break;
            }
        }
    }
    // Reached whether a loader saved the image, none did, or `fillMTD` failed, so the copy of the
    // pixels is released on every path.
    releasePixmap(image);
    if (saved == 0)
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klTextureManager::saveTexture(): could not find a suitable 2d loader plugin for file [%s]. "
            "Saving failed.",
            fileName);
    return saved;
}

// Compressed files ---------------------------------------------------------------------------------

int klTextureManager::loadCompressedTexture(const char* fileName, klTexture* texture)
{
    if (fileName == nullptr)
        return 0;
    // Tested here as well as in `loadCompressedTextureFromMemory`, so that no file is read in vain
    // and the message can name it.
    if (!isS3TCSupported()) {
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klTextureManager::loadCompressedTextureFromMemory(): The graphics hardware does not support "
            "compressed textures. Loading [%s] failed.",
            fileName);
        return 0;
    }
    klChunkManipulator chunk;
    std::uint32_t size = 0;
    chunk.load(fileName, &size);
    // `size` starts at 0 and the result of `load` is not looked at, so a file that could not be
    // read is caught here too, along with one too short to hold anything beyond a chunk header.
    if (size <= sizeof(kl_TC_ChunkHeader)) {
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klTextureManager::loadCompressedTexture(): [%s] is not a valid kltc file! Loading failed.",
            fileName);
        return 0;
    }
    // `chunk` owns the bytes and lives until this call has returned, so the buffer stays valid
    // while the image is read and applied.
    return loadCompressedTextureFromMemory(texture, chunk.getChunk(), static_cast<int>(size));
}

int klTextureManager::loadCompressedTextureFromMemory(klTexture* texture, const void* buffer, int size)
{
    if (!isS3TCSupported()) {
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klTextureManager::loadCompressedTextureFromMemory(): The graphics hardware does not support "
            "compressed textures. Loading failed.");
        return 0;
    }
    // A negative size is passed on as 0 bytes. Cast directly, -1 would become the largest `size_t`
    // and let the reader run far past the buffer.
    const auto image = klReadKltcImage(buffer, size > 0 ? static_cast<std::size_t>(size) : 0);
    if (!image) {
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klTextureManager::loadCompressedTextureFromMemory(): invalid memory chunk! Loading failed.");
        return 0;
    }
    return texture != nullptr && klApplyCompressedImage(*texture, *image) ? 1 : 0;
}

namespace {

// The core hands each level out twice: first its size, then its bytes. A texture without a level
// count still holds level 0, which is written alone.
bool writeKltcFile(const char* fileName, klTextureContext* context)
{
    // The order counts: the context is tested before it is read, and the core is asked last, for a
    // texture known to be 2D and compressed. A size of 0 for level 0 means there is nothing to
    // write.
    if (context == nullptr || context->m_textureType != KL_TEXTURE_2D
        || context->m_flags.isSet(KL_TEXTURE_FLAG_COMPRESSED_DATA) == 0
        || core()->_getCompressedTextureRawData(context, nullptr, 0, 0) == 0)
        return false;
    const int levels = context->m_mipmapLevels > 0 ? context->m_mipmapLevels : 1;
    std::vector<std::uint32_t> levelSizes;
    // Summed in 64 bits, so that adding 32-bit level sizes does not wrap. Levels of 32, 8, 8 and 8
    // bytes, as an 8x8 DXT1 texture has, give 56.
    std::uint64_t dataSize = 0;
    for (int level = 0; level < levels; ++level) {
        levelSizes.push_back(core()->_getCompressedTextureRawData(context, nullptr, level, 0));
        dataSize += levelSizes.back();
    }
    // Keeps the whole file, headers included, within an `int`, the type in which
    // `loadCompressedTexture` passes the size on. It also makes the casts to 32 bits below
    // lossless.
    if (dataSize > static_cast<std::uint64_t>(INT_MAX) - KL_KLTC_HEADERS_SIZE)
        return false;

    klChunkManipulator chunk;
    if (chunk.allocChunk(KL_KLTC_HEADERS_SIZE + static_cast<std::uint32_t>(dataSize)) == nullptr)
        return false;
    const kl_TC_Header header = klKltcHeader();
    const kl_TC_ChunkHeader chunkHeader = klKltcChunkHeader(*context, static_cast<std::uint32_t>(dataSize));
    // The order of these writes is the layout of the file: header, chunk header, then the levels
    // from 0 upwards with nothing between them.
    chunk.writeToChunk(&header, sizeof header);
    chunk.writeToChunk(&chunkHeader, sizeof chunkHeader);
    std::vector<klByte> levelData;
    for (int level = 0; level < levels; ++level) {
        // Resized to exactly the size the core reported, because the core is given only a pointer
        // and no length when it fills the buffer in the next call.
        levelData.assign(levelSizes[static_cast<std::size_t>(level)], 0);
        core()->_getCompressedTextureRawData(context, levelData.data(), level, 0);
        chunk.writeToChunk(levelData.data(), static_cast<std::uint32_t>(levelData.size()));
    }
    return chunk.save(fileName) == 1;
}

} // namespace

int klTextureManager::saveCompressedTexture(const char* fileName, klTextureContext* context)
{
    if (fileName == nullptr)
        return 0;
    // Besides the hardware, this settles that a core exists, so it must stay ahead of
    // `writeKltcFile`. A null `context` needs no test here: it is refused there and logged as a
    // failed save.
    if (!isS3TCSupported()) {
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klTextureManager::saveCompressedTexture(): The graphics hardware does not support compressed "
            "textures. Saving failed.");
        return 0;
    }
    if (!writeKltcFile(fileName, context)) {
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klTextureManager::saveCompressedTexture(): could not save texture to file [%s].", fileName);
        return 0;
    }
    return 1;
}

int klTextureManager::readCompressedDDSFile(const char* fileName, klTexture* texture)
{
    if (fileName == nullptr || texture == nullptr)
        return 0;
    const auto bytes = readWholeFile(fileName);
    // The memory version takes the size as an `int`, so a larger file is refused instead of being
    // cut by the cast.
    if (!bytes || bytes->size() > INT_MAX)
        return 0;
    return readCompressedDDSFromMemory(texture, bytes->data(), static_cast<int>(bytes->size()));
}

int klTextureManager::readCompressedDDSFromMemory(klTexture* texture, const void* buffer, int size)
{
    if (texture == nullptr || buffer == nullptr || size < 1)
        return 0;
    const auto image = klReadDdsImage(buffer, static_cast<std::size_t>(size));
    // Null when the bytes do not form an image the reader accepts; the texture is then left
    // untouched, and the load methods go on to the plug-ins.
    return image && klApplyCompressedImage(*texture, *image) ? 1 : 0;
}

// The rendering core -------------------------------------------------------------------------------

void klTextureManager::activeTexture2D(klTexture* texture, int unit)
{
    if (texture != nullptr)
        activeTexture2D(texture->getContext(), unit);
}

void klTextureManager::activeTexture2D(klTextureContext* context, int unit)
{
    if (context == nullptr || core() == nullptr)
        return;
    // The texture is bound first and loaded second, the order used by each method here that loads
    // into the core. `_loadTexture` is called on every activation, without looking at
    // `m_loadedOnBoard`.
    core()->_bindTexture(context, unit);
    core()->_loadTexture(context);
}

void klTextureManager::activeTextureCubeMap(klTexture* texture, int unit)
{
    if (texture != nullptr)
        activeTextureCubeMap(texture->getContext(), unit);
}

void klTextureManager::activeTextureCubeMap(klTextureContext* context, int unit)
{
    if (context == nullptr || core() == nullptr)
        return;
    core()->_bindTexture(context, unit);
    core()->_loadTextureCubeMap(context);
}

void klTextureManager::_loadTextureOnBoard(klTexture* texture)
{
    if (texture == nullptr || core() == nullptr)
        return;
    klTextureContext* context = texture->getContext();
    // A texture already on the board is left alone, which also spares unit 0: going further would
    // replace whatever is bound there.
    if (context->m_loadedOnBoard == 1)
        return;
    core()->_bindTexture(context, 0);
    core()->_loadTexture(context);
}

void klTextureManager::_loadTextureOnBoard(int tid)
{
    // An unknown ID, or a stopped manager, gives null from `getTexture`, which the other overload
    // ignores.
    _loadTextureOnBoard(getTexture(tid));
}

// Frees the copy held by the core only; the texture stays listed and can be put back with
// `_loadTextureOnBoard`. Without a core it does nothing, so textures can still be destroyed when
// there is none.
void klTextureManager::_unloadTextureFromBoard(klTexture* texture)
{
    if (texture != nullptr && core() != nullptr)
        core()->_unloadTexture(texture->getContext());
}

void klTextureManager::_unloadTextureFromBoard(int tid)
{
    _unloadTextureFromBoard(getTexture(tid));
}

int klTextureManager::getGraphicsCardTextureMemoryOccupation()
{
    return core() != nullptr ? static_cast<int>(core()->_getTextureMemoryOccupation()) : 0;
}
