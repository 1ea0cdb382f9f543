#pragma once

#include <kelvane/engine/scene/kl_object_steps.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/kl_api.h>

#include <cstdint>

class klCamera;
class klChunkManipulator;
class klObjectWatch;
class klPlane;

inline constexpr std::uint32_t KL_SKYBOX_CHUNK_TYPE = 0xA0000060u;
inline constexpr std::uint32_t KL_SKYBOX_CHUNK_HEADER_SIZE = 12;
inline constexpr std::uint32_t KL_SKYBOX_CHUNK_VERSION = 1;

/// Face numbers of `loadTexture` and `getPlane`.
enum KL_SKYBOX_FACE : int {
    KL_SKYBOX_BACK = 1,
    KL_SKYBOX_FRONT = 2,
    KL_SKYBOX_BOTTOM = 3,
    KL_SKYBOX_TOP = 4,
    KL_SKYBOX_LEFT = 5,
    KL_SKYBOX_RIGHT = 6,
};

/// Six textured planes, 4000 units wide at 2000 units from the centre, that follow a camera and
/// are drawn without depth test, fog or lighting: a distant backdrop (type "KL_OBJECT_SKYBOX",
/// name "klSkybox_<id>"). The faces are the skybox's own children, each with a material of its
/// own; the scene walk does not reach them, the skybox draws them. A face keeps the first texture
/// loaded into it; once all six are loaded `clear()` releases them and the faces can be loaded
/// again.
class KL_API klSkybox : public klObjectSteps<klObject> {
public:
    static constexpr int FACES = 6;
    static constexpr float FACE_SIZE = 4000.0f;
    static constexpr float FACE_DISTANCE = 2000.0f;

    klSkybox();
    ~klSkybox() override;

    /// Makes the six faces (an existing set is destroyed first).
    void create() override;
    /// `clear()`, then deletes the faces.
    void destroy() override;
    /// Once all six faces were loaded: each face's texture loses the reference the face held on
    /// it and is destroyed when nothing else holds it, and the face's unit is emptied. Nothing
    /// while a face is still unloaded (each face's texture then stays until the face is deleted).
    void clear() override;
    void update() override { }
    /// Centred on the camera's position, the faces are drawn with fog off (and fog switched on
    /// again when it was on). Nothing without a camera, once the camera was deleted, or without a
    /// rendering core.
    void render() override;
    void* clone() override { return nullptr; }
    /// A box of 1.0e9 each way about the origin, so that no frustum ever leaves it out.
    void computeBoundingVolume() override;

    /// The image file `file` on face `face` (1 to 6, `KL_SKYBOX_FACE`) as RGB bytes: 1 when it was
    /// loaded; 0, changing nothing, for a face out of range or one that has its texture already,
    /// and 0 when the texture manager made nothing.
    int loadTexture(const char* file, int face);
    /// The same for `size` bytes of an image file at `buffer`.
    int loadTextureFromMemory(const unsigned char* buffer, int size, int face);
    /// The camera followed; not owned. NULL draws nothing.
    void setCamera(klCamera* camera);
    /// NULL when none was set or it was deleted since.
    klCamera* getCamera() const;
    /// The face plane of `face` (1 to 6); NULL otherwise.
    klPlane* getPlane(int face) const;
    /// 1 once all six faces hold a texture loaded by `loadTexture`.
    int getAllFacesLoadedState() const { return m_allFacesLoaded; }

    /// The skybox chunk: the words {type, 12, 1}, then for each face (back, front, bottom, top,
    /// left, right) the length of its plane chunk and the plane chunk. Saved framed to `fileName`
    /// when it is not NULL; nothing is written when memory runs out.
    void exportChunk(klChunkManipulator* chunk, const char* fileName) override;
    /// Reads the skybox chunk from `fileName`, or from `chunk` when the name is NULL: `clear()`,
    /// then each face reads its plane chunk, taking its textures from the file's folder (none
    /// without a file name). A chunk whose words are not those written, whose lengths run past
    /// its end or whose plane chunks are damaged is refused whole with a warning and changes
    /// nothing. The skybox's own texture records are not set by reading.
    void importChunk(klChunkManipulator* chunk, const char* fileName) override;

private:
    static bool isFace(int face) { return face >= 1 && face <= FACES; }
    void makeFaces();
    void deleteFaces();
    int takeTexture(int face, int textureId);
    void releaseFace(int index);

    klPlane* m_faces[FACES] = {};
    int m_textureIds[FACES] = {-1, -1, -1, -1, -1, -1};
    char m_materialNames[FACES][64] = {};
    klTrackedPtr<klObjectWatch> m_camera;
    int m_faceLoaded[FACES] = {};
    int m_nothingToRelease = 1;
    int m_allFacesLoaded = 0;
    int m_created = 0;
};
