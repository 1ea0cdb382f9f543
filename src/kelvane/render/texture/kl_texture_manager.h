#pragma once

#include <kelvane/kernel/kl_id_index.h>
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kl_api.h>

#include <vector>

class klTexture;
class klTextureContext;
struct klMemoryTextureDescriptor;

/// The process-wide owner of every texture: it makes them (empty, from a texture context, from an
/// image file or a memory buffer, cube maps from six images), gives them out by id, name or
/// position, hands them to the rendering core and destroys them. One instance, built on first
/// use and destroyed at process exit, which shuts it down.
///
/// It reads two compressed formats itself, its own kltc files and DDS files of DXT1, DXT3 or
/// DXT5 data, and writes kltc; every other image format goes through the 2D loader plug-ins
/// that the engine hands it, tried in list order. A file name ends in "kltc" or "dds" when its
/// last four (or three) characters are those letters in either case.
///
/// Textures belong to the manager from the moment they are listed. Making a texture of a file or
/// name already listed returns that texture and adds no reference: the users count their own
/// references, and the manager refuses to destroy a texture that is still referenced unless
/// destruction is forced. A listed texture is found under the id it had when it was listed, so
/// its id must not change while it is listed; finding a texture by id costs the same however
/// many there are.
///
/// While the manager is not started the creation operations, the lookups, `destroyTexture`,
/// `_destroyAllTextures` and `getNormalizedCubeMapTexture` do nothing and return NULL, 0 or -1;
/// the loaders, savers and readers, the list edits and the rendering-core operations work
/// regardless. The rendering core is the current one (`klRenderingCore::getInstance()`); without
/// one nothing is handed over, compressed files cannot be read or written, and the rest works.
///
/// Readers parse and check the whole file before they change the texture: a refused file leaves
/// the texture as it was. The NULL texture, name, buffer or descriptor is refused wherever one is
/// expected. Plug-in lists hold `klPluginDataLoader2dInterface` objects; a loader that reports
/// success without pixels of a known format and size counts as one that failed.
///
/// Every texture the manager makes comes from the entity factory's "KL_ENTITY_TEXTURE" creator,
/// which must make it in a tracked-heap block as klTextureCreator does; with none registered
/// the factory's klException passes to the caller of the creation operation.
class KL_API klTextureManager {
public:
    static klTextureManager* getInstance();

    /// Marks the manager started (logged) unless it already is.
    void _startup();
    /// Destroys the textures it may (see `_destroyAllTextures`), then stops the manager and
    /// forgets the loader list and the force flag, so that a later start begins as the first did.
    void _shutdown();
    /// The 2D loader plug-ins, not owned; NULL for none.
    void setLoader2DPluginsList(klLinkedList* loaders);
    /// 1 makes the destruction operations ignore reference counters; any other value restores them.
    void _setForceTextureDestroyingState(int state);

    /// A 2D texture of `width` x `height` zeroed pixels of `pixelFormat` under memory policy
    /// `memPolicy`; a `useHwCompression` of 1 asks the core to compress it on upload. NULL for a
    /// negative size, an unknown format or pixels whose byte count would not fit an int.
    klTexture* createTexture(int width, int height, int pixelFormat, int useHwCompression, int memPolicy);
    /// A new texture with the parameters, memory policy, names and (for a 2D context) pixels of
    /// `context`, which stays the caller's. NULL for a NULL context.
    klTexture* createTexture(const klTextureContext* context);
    /// The texture of an image file: a listed texture of exactly that full file name is returned
    /// as it is; otherwise kltc and DDS files are read as such, and other files (or those that
    /// fail) are decoded by the first plug-in that can, converted to `pixelFormat` and kept under
    /// the heap policy. The texture takes its names from the file. NULL when nothing could read it.
    klTexture* createTexture(const char* fileName, int pixelFormat, int useHwCompression, int memPolicy);
    /// The same for `size` bytes at `buffer`, recognised by their first bytes ("KLTC", "DDS");
    /// the texture is named `name` (a listed texture of that name is returned as it is; NULL
    /// names nothing and leaves the texture unnamed).
    klTexture* createTexture(
        const char* name, const void* buffer, int size, int pixelFormat, int useHwCompression, int memPolicy);
    /// A texture of the image in `image`, which stays the caller's. NULL for a NULL descriptor or
    /// one without pixels.
    klTexture* createTextureFromMemory(
        const klMemoryTextureDescriptor* image, int useHwCompression, int memPolicy);
    /// A cube map of six RGB-byte faces from six image files (or six buffers of the given sizes),
    /// all decoded by the plug-in that decodes the first. Compressed faces are not supported.
    /// NULL, with nothing made, when any face cannot be read.
    klTexture* createCubeMapTexture(const char* const* faceFiles, int useHwCompression, int memPolicy);
    klTexture* createCubeMapTextureFromMemory(
        const void* const* faceBuffers, const int* faceSizes, int useHwCompression, int memPolicy);
    /// A cube map of six zeroed RGB-byte faces of `width` x `height`. NULL for a negative size
    /// or one whose faces would not fit in the int range.
    klTexture* createEmptyCubeMapTexture(int width, int height, int useHwCompression, int memPolicy);

    /// Loads an image file into `texture` as `createTexture` does, with memory policy `memPolicy`
    /// for a decoded image: 1 on success, 0 otherwise. A file that no reader takes leaves the
    /// texture as it was; a plug-in image replaces its pixels, format and names.
    int loadTexture(klTexture* texture, const char* fileName, int pixelFormat, int memPolicy);
    /// The same for `size` bytes at `buffer`; the names stay.
    int loadTextureFromMemoryLump(
        klTexture* texture, const void* buffer, int size, int pixelFormat, int memPolicy);
    /// Writes `texture` to `fileName`: compressed data as kltc, pixels through the first plug-in
    /// that can write them. 1 on success.
    int saveTexture(klTexture* texture, const char* fileName);

    /// Reads the kltc file `fileName` into `texture`. 0, with the texture unchanged, when the
    /// core cannot hold compressed textures or the file is not a complete kltc file.
    int loadCompressedTexture(const char* fileName, klTexture* texture);
    /// The same for a kltc payload (the file without its length word) of `size` bytes.
    int loadCompressedTextureFromMemory(klTexture* texture, const void* buffer, int size);
    /// Writes the compressed 2D texture `context` as a kltc file of the levels the core hands
    /// out (level 0 alone when its level count is 0). 1 when the file was written; 0 when the core
    /// cannot give compressed data or the file could not be written (a partial file may remain).
    int saveCompressedTexture(const char* fileName, klTextureContext* context);
    /// Reads a DDS file of DXT1, DXT3 or DXT5 data into `texture`. 0, with the texture unchanged,
    /// for any other file or one too short for the levels its header states.
    int readCompressedDDSFile(const char* fileName, klTexture* texture);
    /// The same for a whole DDS file of `size` bytes in memory.
    int readCompressedDDSFromMemory(klTexture* texture, const void* buffer, int size);

    /// Lookups (no reference is added); NULL when absent. Names are the texture names, compared
    /// exactly; the index counts from 0, the first created.
    klTexture* getTexture(int tid) const;
    klTexture* getTexture(const char* name) const;
    klTexture* getTextureByIndex(int index) const;
    klTextureContext* getTextureContext(int tid) const;

    /// Appends `texture` (NULL ignored; a texture already listed stays where it is).
    void addTexture(klTexture* texture);
    /// Takes a texture off the list without destroying it; it is then the caller's.
    void removeTexture(klTexture* texture);
    void removeTexture(int tid);

    /// The id of the first listed normalization cube map, -1 when there is none.
    int getNormalizedCubeMapTexture() const;

    /// Destroys a listed texture that is no longer referenced (or any, when forced): the core
    /// releases it, then the texture and its memory go. A texture still referenced is kept.
    /// NULL or an unlisted texture changes nothing.
    void destroyTexture(klTexture* texture);
    /// The same for every listed texture in order; afterwards the list is empty, so textures
    /// kept because they are referenced are no longer the manager's.
    void _destroyAllTextures();

    /// Told of each texture the manager is about to destroy, while it is still whole, so that
    /// whoever keeps a pointer to it lets go of it before it is freed; it must not destroy
    /// textures itself.
    using klTextureDestroyedListener = void (*)(const klTexture* texture);
    /// Adds `listener` (NULL, or one already added, is ignored). Listeners stay across shutdown
    /// and start.
    void _addTextureDestroyedListener(klTextureDestroyedListener listener);

    /// Binds the texture to `unit` and has the core load it (a cube map as such).
    void activeTexture2D(klTexture* texture, int unit);
    void activeTexture2D(klTextureContext* context, int unit);
    void activeTextureCubeMap(klTexture* texture, int unit);
    void activeTextureCubeMap(klTextureContext* context, int unit);
    /// Hands the texture to the core on unit 0 unless the core already holds it.
    void _loadTextureOnBoard(klTexture* texture);
    void _loadTextureOnBoard(int tid);
    /// Has the core release the texture's copy.
    void _unloadTextureFromBoard(klTexture* texture);
    void _unloadTextureFromBoard(int tid);
    /// The bytes of texture memory the core reports in use; 0 without a core.
    int getGraphicsCardTextureMemoryOccupation();

    klTextureManager(const klTextureManager&) = delete;
    klTextureManager& operator=(const klTextureManager&) = delete;

private:
    klTextureManager() = default;
    ~klTextureManager();

    klTexture* newTexture(int memPolicy);
    void releaseTexture(klTexture* texture);
    bool list(klTexture* texture);
    // The texture once listed; otherwise it is released and NULL returned.
    klTexture* adopt(klTexture* texture);
    klTexture* discard(klTexture* texture);
    bool isListed(const klTexture* texture) const;
    void unlist(klTexture* texture);
    bool mayDestroy(const klTexture* texture) const;
    // `format` is the line to write: file name, id and counter, or file name and id.
    void logStillUsed(const klTexture& texture, const char* format) const;
    void destroyAndLog(klTexture* texture, const char* format);
    klTexture* findByFullFilename(const char* fileName) const;
    int takeOverImage(klTexture& texture, klMemoryTextureDescriptor& image, int pixelFormat, int memPolicy);

    klLinkedList m_textures;
    // Beside the list: each listed texture under the id it was listed with, and that id under
    // the texture's node, so that a texture whose id was changed while listed still leaves the
    // index when it leaves the list.
    klIdIndex<klTexture*> m_byId;
    klIdIndex<int> m_listedIds;
    klLinkedList* m_loaders = nullptr;
    std::vector<klTextureDestroyedListener> m_destroyedListeners;
    int m_started = 0;
    int m_forceDestroying = 0;
};
