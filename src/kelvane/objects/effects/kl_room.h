#pragma once

#include <kelvane/engine/scene/kl_object_steps.h>
#include <kelvane/kl_api.h>

class klMeshPlane;

/// Indices of `getWall`.
enum KL_ROOM_WALL : int {
    KL_ROOM_BACK_WALL = 0,
    KL_ROOM_FRONT_WALL = 1,
    KL_ROOM_LEFT_WALL = 2,
    KL_ROOM_RIGHT_WALL = 3,
    KL_ROOM_ROOF = 4,
    KL_ROOM_FLOOR = 5,
};

/// A closed, lit box of six plane meshes that all face inward (type "KL_OBJECT_ROOM"): floor at
/// y = 0, roof at the room's height, the back and front walls across z, the left and right walls
/// across x. The parts are the room's children, drawn by the scene walk as meshes; a new room is
/// 256 x 124 x 256 (width x height x depth). The parts' materials are named per part, so all rooms
/// share them through the material manager.
class KL_API klRoom : public klObjectSteps<klObject> {
public:
    static constexpr int WALLS = 6;

    klRoom();
    ~klRoom() override;

    /// Makes the six parts (an existing set is deleted first).
    void create() override;
    /// Deletes the parts.
    void destroy() override;
    void clear() override { }
    /// Refreshes the bounding volume, the box the parts enclose, so that frustum tests (a cube
    /// map's views) see the room.
    void update() override;
    void render() override { }
    void computeBoundingVolume() override;
    void* clone() override { return nullptr; }

    /// Resizes the room to `w` (along x) by `h` by `d` (along z), floor at y = 0; orientations
    /// stay. Mesh sizes are whole units (truncated).
    void setRoomSize(float w, float h, float d);
    /// Each name that is not NULL becomes its part's texture (RGB bytes, texturing on); a file
    /// the texture manager cannot read is skipped. The floor's texture repeats.
    void setWallTextures(const char* back, const char* front, const char* left, const char* right,
        const char* roof, const char* floor);
    /// The same with six names in that order; NULL does nothing.
    void setWallTextures(const char* const* names);
    /// The part of index 0 to 5 (`KL_ROOM_WALL`); NULL otherwise.
    klMeshPlane* getWall(int i) const { return i >= 0 && i < WALLS ? m_walls[i] : nullptr; }

private:
    void makeWall(int index);
    void deleteWalls();

    klMeshPlane* m_walls[WALLS] = {};
    float m_width = 256.0f, m_height = 124.0f, m_depth = 256.0f;
};
