/*
 * Builds a room from six plane meshes described by one table and keeps them as child objects that
 * it deletes itself. create passes each table row to makeWall, which makes a posed and lit plane;
 * setRoomSize later changes sizes and positions but not the turns, so the table's angles serve for
 * other sizes too. A new size also raises the compute-bounding-volume state, which
 * computeBoundingVolume reads and lowers. Parts, table rows and texture names share the
 * KL_ROOM_WALL index.
 */
#include <kelvane/objects/effects/kl_room.h>

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_tripod.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/mesh/procedural/kl_mesh_plane.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <cstdio>

namespace {

constexpr float ROOM_WIDTH = 256.0f;
constexpr float ROOM_HEIGHT = 124.0f;
constexpr float ROOM_DEPTH = 256.0f;
constexpr int WALL_SEGMENTS = 10;
constexpr float WALL_SHININESS = 10.0f;
constexpr int WALL_TEXTURE_UNIT = 0;
constexpr int WALL_TEXTURE_HW_COMPRESSION = 0;
constexpr int WALL_TEXTURE_MEMORY_POLICY = 1;
constexpr int FLOOR_TEXTURE_ADDRESSING_REPEAT = 1;

// One row per part, in the order of KL_ROOM_WALL and not of MAKE_ORDER, because makeWall and
// setWallTextures index the table by part.
struct WallLayout {
    // A printf format with one %d, filled with the part's object id so that parts of several rooms
    // get different names.
    const char* nameFormat;
    // Also the key by which setWallTextures addresses the material later, so both uses must read
    // it from here.
    const char* material;
    // The plane's own sides before it is turned: the width of a side wall runs along z and equals
    // the room's depth, and the height of the roof and floor is the depth as well.
    float width, height;
    klVector4 position;
    float pitch;
    // Turned about the part's own normal axis after the pitch, so that a side wall stood up
    // like the back wall then faces across x.
    float localRoll;
    klRGBAFloatColor diffuse;
};

// The mesh plane faces +y; each part is turned to face the inside of the room.
const WallLayout WALL_LAYOUTS[klRoom::WALLS] = {
    {"klRoomBackWall_%d", "klRoomBackWallMaterial", ROOM_WIDTH, ROOM_HEIGHT,
        {0.0f, ROOM_HEIGHT / 2, -ROOM_DEPTH / 2, 1.0f}, 90.0f, 0.0f, {0.4f, 0.4f, 0.7f, 1.0f}},
    {"klRoomFrontWall_%d", "klRoomFrontWallMaterial", ROOM_WIDTH, ROOM_HEIGHT,
        {0.0f, ROOM_HEIGHT / 2, ROOM_DEPTH / 2, 1.0f}, -90.0f, 0.0f, {0.4f, 0.4f, 0.7f, 1.0f}},
    {"klRoomLeftWall_%d", "klRoomLeftWallMaterial", ROOM_DEPTH, ROOM_HEIGHT,
        {-ROOM_WIDTH / 2, ROOM_HEIGHT / 2, 0.0f, 1.0f}, 90.0f, -90.0f, {0.4f, 0.4f, 0.7f, 1.0f}},
    {"klRoomRightWall_%d", "klRoomRightWallMaterial", ROOM_DEPTH, ROOM_HEIGHT,
        {ROOM_WIDTH / 2, ROOM_HEIGHT / 2, 0.0f, 1.0f}, 90.0f, 90.0f, {0.4f, 0.4f, 0.7f, 1.0f}},
    {"klRoomRoof_%d", "klRoomRoofMaterial", ROOM_WIDTH, ROOM_DEPTH, {0.0f, ROOM_HEIGHT, 0.0f, 1.0f}, 180.0f,
        0.0f, {0.9f, 0.7f, 0.5f, 1.0f}},
    {"klRoomFloor_%d", "klRoomFloorMaterial", ROOM_WIDTH, ROOM_DEPTH, {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 0.0f,
        {0.4f, 0.4f, 0.4f, 1.0f}},
};

// Parts are made floor first, as the rooms saved before them were.
constexpr int MAKE_ORDER[klRoom::WALLS] = {KL_ROOM_FLOOR, KL_ROOM_ROOF, KL_ROOM_BACK_WALL, KL_ROOM_FRONT_WALL,
    KL_ROOM_LEFT_WALL, KL_ROOM_RIGHT_WALL};

void setUpWallShader(klShader& shader, const WallLayout& layout)
{
    shader.setPolygonRenderingMode(KL_MESH_POLYGON_MODE_SUBSETS);
    // With back faces culled, a wall is visible from inside the room only, so a camera outside
    // looks through the nearer walls into it.
    shader.setFaceCullingMode(KL_FACE_CULLING_BACK);
    shader.setFaceCullingState(1);
    shader.setLightingState(1);
    // Off until setWallTextures gives the part a texture; the plain diffuse colour shows until
    // then.
    shader.setTexturingState(0);
    shader.delKLDefaultMaterial();
    const int id = shader.createNewMaterial(layout.material);
    klMaterial* material = shader.getMaterial(id);
    if (material == nullptr)
        return;
    material->setAmbient(0.4f, 0.4f, 0.4f, 1.0f);
    material->setDiffuse(&layout.diffuse);
    material->setSpecular(0.2f, 0.2f, 0.2f, 1.0f);
    material->setShininess(WALL_SHININESS);
}

} // namespace

klRoom::klRoom()
{
    klRoom::create();
}

klRoom::~klRoom()
{
    // The parts are removed and deleted here, before the base class is torn down, so it finds none
    // of them among its children.
    klRoom::destroy();
}

void klRoom::create()
{
    // Makes a repeated create() replace the parts instead of adding a second set. On the first
    // call the slots are still NULL and nothing happens.
    deleteWalls();
    _setObjectType(KL_OBJECT_ROOM, "KL_OBJECT_ROOM");
    // Back to the sizes the table was written for, since makeWall builds from the table and not
    // from these fields.
    m_width = ROOM_WIDTH;
    m_height = ROOM_HEIGHT;
    m_depth = ROOM_DEPTH;
    setComputeBoundingVolumeState(1);
    for (const int index : MAKE_ORDER)
        makeWall(index);
}

void klRoom::makeWall(int index)
{
    const WallLayout& layout = WALL_LAYOUTS[index];
    auto* wall = KL_TRACKED_NEW(klMeshPlane);
    m_walls[index] = wall;
    addChild(wall);
    char name[KL_OBJECT_NAME_SIZE];
    std::snprintf(name, sizeof name, layout.nameFormat, wall->getObjectId());
    wall->setName(name);
    wall->setWidth(layout.width);
    wall->setHeight(layout.height);
    wall->setWidthSegments(WALL_SEGMENTS);
    wall->setHeightSegments(WALL_SEGMENTS);
    klTripod* tripod = wall->getTripod();
    tripod->setRelativePosition(&layout.position);
    // Pitching by 90 turns the plane's normal from +y to +z, which on the back wall at z = -128
    // points into the room; -90 does the opposite for the front wall at z = 128.
    if (layout.pitch != 0.0f)
        tripod->pitch(layout.pitch, KL_TRIPOD_SPACE_PARENT);
    // After the pitch of 90 the part's local z axis stands vertical, so a local roll swings the
    // wall around the upright: -90 takes the left wall's normal from +z to +x. In parent space the
    // same roll would tilt the wall instead.
    if (layout.localRoll != 0.0f)
        tripod->roll(layout.localRoll, KL_TRIPOD_SPACE_LOCAL);
    if (klShader* shader = wall->getShader())
        setUpWallShader(*shader, layout);
    // Comes last, when size, segments, pose and shader are all in place.
    wall->update();
}

void klRoom::destroy()
{
    deleteWalls();
}

void klRoom::deleteWalls()
{
    for (klMeshPlane*& wall : m_walls) {
        if (wall == nullptr)
            continue;
        // Taken off the child list before the delete, so the list never holds a dead part; the
        // emptied slot makes a second call harmless.
        removeChild(wall);
        KL_TRACKED_DELETE(wall);
        wall = nullptr;
    }
}

void klRoom::update()
{
    refreshBoundingVolume();
}

void klRoom::computeBoundingVolume()
{
    // Works only after create or setRoomSize has raised the state, and lowers it at the end, so an
    // unchanged room is not recomputed.
    if (getComputeBoundingVolumeState() != 1)
        return;
    // The floor is at y = 0, so the centre lies at half height: a new room has centre (0, 62, 0)
    // and size (256, 124, 256), which spans y from 0 to 124.
    const klVector4 centre(0.0f, m_height / 2, 0.0f, 1.0f);
    const klVector4 size(m_width, m_height, m_depth, 1.0f);
    klBoundingVolume volume;
    getBoundingVolume(&volume);
    volume.set(&centre, &size);
    setBoundingVolume(&volume);
    setComputeBoundingVolumeState(0);
}

void klRoom::setRoomSize(float w, float h, float d)
{
    m_width = w;
    m_height = h;
    m_depth = d;
    setComputeBoundingVolumeState(1);
    const auto place = [this](int index, float width, float height, float x, float y, float z) {
        klMeshPlane* wall = m_walls[index];
        if (wall == nullptr)
            return;
        wall->setWidth(width);
        wall->setHeight(height);
        wall->getTripod()->setRelativePosition(x, y, z);
    };
    // For a room of 100 x 50 x 200 the back wall is 100 x 50 at (0, 25, -100), the left wall 200 x
    // 50 at (-50, 25, 0) and the roof 100 x 200 at y = 50.
    place(KL_ROOM_BACK_WALL, w, h, 0.0f, h / 2, -d / 2);
    place(KL_ROOM_FRONT_WALL, w, h, 0.0f, h / 2, d / 2);
    place(KL_ROOM_LEFT_WALL, d, h, -w / 2, h / 2, 0.0f);
    place(KL_ROOM_RIGHT_WALL, d, h, w / 2, h / 2, 0.0f);
    place(KL_ROOM_ROOF, w, d, 0.0f, h, 0.0f);
    // The floor stays at the origin whatever the size, so only its sides change.
    if (klMeshPlane* floor = m_walls[KL_ROOM_FLOOR]) {
        floor->setWidth(w);
        floor->setHeight(d);
    }
}

void klRoom::setWallTextures(const char* back, const char* front, const char* left, const char* right,
    const char* roof, const char* floor)
{
    // This order must match KL_ROOM_WALL, since i picks the name, the part and the table row
    // alike.
    const char* names[WALLS] = {back, front, left, right, roof, floor};
    for (int i = 0; i < WALLS; ++i) {
        klMeshPlane* wall = m_walls[i];
        klShader* shader = wall != nullptr ? wall->getShader() : nullptr;
        if (names[i] == nullptr || shader == nullptr)
            continue;
        shader->setTexturingState(1);
        klTexture* texture = klTextureManager::getInstance()->createTexture(
            names[i], KL_RGB_BYTE_PIXEL_FORMAT, WALL_TEXTURE_HW_COMPRESSION, WALL_TEXTURE_MEMORY_POLICY);
        if (texture == nullptr)
            continue;
        shader->setTextureId(WALL_LAYOUTS[i].material, texture->getTextureID(), WALL_TEXTURE_UNIT);
        if (i == KL_ROOM_FLOOR)
            texture->setTextureAddressingMode(FLOOR_TEXTURE_ADDRESSING_REPEAT);
    }
}

void klRoom::setWallTextures(const char* const* names)
{
    // Six entries are read, so the array must have that many; single entries may be NULL.
    if (names != nullptr)
        setWallTextures(names[0], names[1], names[2], names[3], names[4], names[5]);
}
