#pragma once

/// The type id that every scene-object class registers with its type string; each enumerator is
/// named after that string. The ids are stored and compared as plain numbers, so they never
/// change. The gaps (8, 20, 21, 29, 32, 38, 48 and 50) name no class. Host classes take ids from
/// `klGenNewObjectType`, which starts at `KL_OBJECT_FIRST_HOST_TYPE`; the enumeration's fixed
/// underlying type lets it hold those ids too.
enum KL_OBJECT_TYPE : int {
    KL_OBJECT_BASE = 0,
    KL_OBJECT_CAMERA = 1,
    KL_OBJECT_FONT = 2,
    KL_OBJECT_GIZMO = 3,
    KL_OBJECT_LIGHT = 4,
    KL_OBJECT_MODEL = 5,
    KL_OBJECT_OCTREE = 6,
    KL_OBJECT_OCTREE_NODE = 7,
    KL_OBJECT_MESH = 9,
    KL_OBJECT_MESH_CYLINDER = 10,
    KL_OBJECT_MESH_PLANE = 11,
    KL_OBJECT_MESH_TORUS = 12,
    KL_OBJECT_MESH_DISC = 13,
    KL_OBJECT_MESH_TERRAIN = 14,
    KL_OBJECT_MESH_VB_QUAD = 15,
    KL_OBJECT_MESH_SPHERE = 16,
    KL_OBJECT_MESH_DELAUNAY = 17,
    KL_OBJECT_MESH_BEZIER = 18,
    KL_OBJECT_MESH_SHOCKWAVE = 19,
    KL_OBJECT_BOX = 22,
    KL_OBJECT_DISC = 23,
    KL_OBJECT_LINE = 24,
    KL_OBJECT_PLANE = 25,
    KL_OBJECT_QUAD = 26,
    KL_OBJECT_SPHERE = 27,
    KL_OBJECT_TRIANGLE = 28,
    KL_OBJECT_SURFACE = 30,
    KL_OBJECT_SURFACE_INFOS = 31,
    KL_OBJECT_VECTOR = 33,
    KL_OBJECT_VERTEX = 34,
    KL_OBJECT_PARTICLE_GROUP = 35,
    KL_OBJECT_PARTICLE_QUAD = 36,
    KL_OBJECT_STENCIL = 37,
    KL_OBJECT_SUB_WINDOW_BKG = 39,
    KL_OBJECT_SUB_WINDOW_BORDER = 40,
    KL_OBJECT_BEZIER_PATCH = 41,
    KL_OBJECT_DYN_CUBE_ENV_MAP = 42,
    KL_OBJECT_CURVE = 43,
    KL_OBJECT_VECTOR_FIELD = 44,
    KL_OBJECT_SHADOW_PLANAR = 45,
    KL_OBJECT_SKYBOX = 46,
    KL_OBJECT_ROOM = 47,
    KL_OBJECT_GRID_STRING = 49,
};

/// Every id from 9 to 19 is a mesh: the mesh class and the procedural meshes derived from it.
inline constexpr int KL_OBJECT_FIRST_MESH_TYPE = KL_OBJECT_MESH;
inline constexpr int KL_OBJECT_LAST_MESH_TYPE = KL_OBJECT_MESH_SHOCKWAVE;

/// The first id that `klGenNewObjectType` hands out; the kernel's own ids stay below it.
inline constexpr int KL_OBJECT_FIRST_HOST_TYPE = 51;
