/*
 * Saves a mesh as one flat klmsh payload and builds a mesh back from such a payload. The payload
 * is a header followed by the material, vertex and face records, with no offsets stored, so writer
 * and parser must keep the same order. Saving gathers the records in vectors before it copies them
 * into a chunk and, if asked, to a file. Both load routes set the loading options, then parse and
 * check the whole payload, and only then apply it to the mesh. A refused payload thus leaves
 * geometry, name and pose as they were, though the loading options have already changed.
 */
#include <kelvane/kernel/kl_byte_reader.h>
#include <kelvane/kernel/kl_chunk_manipulator.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/kernel/kl_zip.h>
#include <kelvane/math/kl_quaternion.h>
#include <kelvane/math/kl_tripod.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

// The header is copied to and from the payload as raw bytes, so the order and width of its fields
// are the format itself: 16 bytes up to the name, 128 of name, 16 of counts and 28 of pose make
// 188.
struct KlmshHeader {
    std::uint32_t chunkType;
    std::uint32_t headerSize;
    char magic[4];
    std::uint32_t version;
    char name[128];
    std::uint32_t numVertices;
    std::uint32_t numFaces;
    std::uint32_t numMaterials;
    std::uint32_t reserved;
    float position[3];
    float orientation[4];
};
// Padding or a changed field would shift the records that follow the header, so a size mismatch
// stops the build here.
static_assert(sizeof(KlmshHeader) == KL_KLMSH_HEADER_SIZE);

// Version 1 ends after the normal; version 2 appends the three tangent-space vectors.
struct KlmshVertexV1 {
    float position[4];
    float color[4];
    float texCoord[KL_VERTEX_TEXTURE_UNITS][2];
    float tangent[4];
    float binormal[4];
    float normal[4];
};
static_assert(sizeof(KlmshVertexV1) == KL_KLMSH_VERTEX_RECORD_SIZE_V1);

// Deriving from the version 1 record keeps the shared fields at the front, which lets
// decodeVertices copy the shorter record into this type and fill just that part.
struct KlmshVertexV2 : KlmshVertexV1 {
    float lightVector[4];
    float viewVector[4];
    float halfVector[4];
};
static_assert(sizeof(KlmshVertexV2) == KL_KLMSH_VERTEX_RECORD_SIZE_V2);

// Bits of a mesh's loading options that each load option sets.
constexpr int KL_LOADING_BIT_TEXTURES = 0;
constexpr int KL_LOADING_BIT_RECORDED = 1;
constexpr int KL_LOADING_BIT_HW_COMPRESSION = 2;
constexpr int KL_LOADING_BIT_RGB_BYTE = 3;
constexpr int KL_LOADING_BIT_RGBA_FLOAT = 4;
// Set together with bit 1 by the one option KL_MESH_LOAD_RECORDED_ONLY.
constexpr int KL_LOADING_BIT_RECORDED_TOO = 5;
constexpr int KL_LOADING_BIT_MIPMAPS = 6;
constexpr int KL_LOADING_BIT_RELEASE_PIXMAPS = 8;

constexpr int KL_TEXTURE_HEAP_POLICY = 1;
// The level count, filtering mode and anisotropy go to a loaded texture only when the mipmap bit
// is set.
constexpr int KL_LOADED_TEXTURE_MIPMAP_LEVELS = 4;
constexpr int KL_LOADED_TEXTURE_FILTERING_MODE = 2;
constexpr float KL_LOADED_TEXTURE_ANISOTROPY = 8.0f;

void copyXyz(float (&target)[4], const klVector4& v, float w)
{
    target[0] = v.x;
    target[1] = v.y;
    target[2] = v.z;
    target[3] = w;
}

// The fourth float of the source is ignored: the caller decides w, so a position gets 1 and a
// direction 0 whatever the payload holds there.
klVector4 vectorOf(const float (&source)[4], float w)
{
    klVector4 v(source[0], source[1], source[2], w);
    v.w = w;
    return v;
}

void copyColor(float (&target)[4], const float* rgba)
{
    std::memcpy(target, rgba, sizeof target);
}

// Stored in a face record when no material record matches the face; applyKlmsh skips negative
// indices, so such a face gets no material id from the payload.
constexpr std::int32_t KL_KLMSH_NO_MATERIAL_INDEX = -1;

std::string sourceText(const char* fileName)
{
    return fileName != nullptr ? std::string("file [") + fileName + "]" : std::string("chunk");
}

// Builds the version 2 record that saving writes. Positions carry w = 1 and directions w = 0,
// whatever w the vertex itself holds.
KlmshVertexV2 vertexRecord(const klVertex& v)
{
    KlmshVertexV2 r {};
    copyXyz(r.position, v.position, 1.0f);
    r.color[0] = v.color.r;
    r.color[1] = v.color.g;
    r.color[2] = v.color.b;
    r.color[3] = v.color.a;
    // The size comes from the record here and from the vertex in fillVertex, so both texCoord
    // arrays must keep the same extent.
    std::memcpy(r.texCoord, v.texCoord, sizeof r.texCoord);
    copyXyz(r.tangent, v.tangent, 0.0f);
    copyXyz(r.binormal, v.binormal, 0.0f);
    copyXyz(r.normal, v.normal, 0.0f);
    copyXyz(r.lightVector, v.lightVector, 0.0f);
    copyXyz(r.viewVector, v.viewVector, 0.0f);
    copyXyz(r.halfVector, v.halfVector, 0.0f);
    return r;
}

// The reverse of vertexRecord. For a version 1 record the last three vectors of the vertex are
// left as they were, because the payload has no values for them.
void fillVertex(klVertex& v, const KlmshVertexV2& r, bool tangentSpaceVectors)
{
    v.position = vectorOf(r.position, 1.0f);
    v.color = klRGBAFloatColor(r.color[0], r.color[1], r.color[2], r.color[3]);
    std::memcpy(v.texCoord, r.texCoord, sizeof v.texCoord);
    v.tangent = vectorOf(r.tangent, 0.0f);
    v.binormal = vectorOf(r.binormal, 0.0f);
    v.normal = vectorOf(r.normal, 0.0f);
    if (!tangentSpaceVectors)
        return;
    v.lightVector = vectorOf(r.lightVector, 0.0f);
    v.viewVector = vectorOf(r.viewVector, 0.0f);
    v.halfVector = vectorOf(r.halfVector, 0.0f);
}

// Fills each vertex of `target` from the records of a checked payload, which may lie at any
// alignment; version 1 records end before the tangent-space vectors.
void decodeVertices(std::span<const klByte> records, bool tangentSpaceVectors, klVertex* target)
{
    // The target needs room for records.size() / recordSize vertices. In applyKlmsh this holds
    // because the span was cut to numVertices records of the same version.
    const std::size_t recordSize = tangentSpaceVectors ? sizeof(KlmshVertexV2) : sizeof(KlmshVertexV1);
    const std::size_t count = records.size() / recordSize;
    KlmshVertexV2 record {};
    for (std::size_t v = 0; v < count; ++v) {
        // Copying into a local record avoids reading floats through a misaligned pointer. With
        // version 1 the tail of the record keeps its zeros and fillVertex does not look at it.
        std::memcpy(&record, records.data() + v * recordSize, recordSize);
        fillVertex(target[v], record, tangentSpaceVectors);
    }
}

// The unit normal of a triangle, for meshes whose face normals were never computed; (0, 0, 0)
// for a degenerate triangle or one whose corners lie outside the vertices.
klVector4 triangleNormal(const klMeshData& data, const klMeshFace& face)
{
    // All three corners are tested before a position is read, because a mesh being saved has not
    // been through the index check that parseKlmsh makes.
    for (std::uint32_t index : face.index)
        if (index >= static_cast<std::uint32_t>(data.m_numVertices))
            return klVector4(0.0f, 0.0f, 0.0f, 1.0f);
    const klVector4& a = data.m_pVertices[face.index[0]].position;
    const klVector4& b = data.m_pVertices[face.index[1]].position;
    const klVector4& c = data.m_pVertices[face.index[2]].position;
    // Cross product of the edges a-b and a-c, so the winding decides the side. With a = (0,0,0), b
    // = (1,0,0) and c = (0,1,0) the sum gives nz = 1 * 1 - 0 * 0 = 1, hence (0,0,1); swapping b
    // and c gives (0,0,-1).
    const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // Written as a negated comparison so that a NaN length is caught as well as zero; a test for
    // length <= 0 would let NaN through to the division.
    if (!(length > 0.0f))
        return klVector4(0.0f, 0.0f, 0.0f, 1.0f);
    return klVector4(nx / length, ny / length, nz / length, 1.0f);
}

} // namespace

// Raw layout of a material record; parseKlmsh asserts its size. The texts have fixed lengths, and
// an empty texture name means that the unit has no texture.
struct klMesh::KlmshMaterial {
    char name[64];
    char textures[KL_VERTEX_TEXTURE_UNITS][256];
    float ambient[4];
    float diffuse[4];
    float specular[4];
    float emissive[4];
    float shininess;
    float opacity;
    // Set to 1.0f by writeMaterialRecord and not read by applyKlmshMaterials.
    float one;
    // The id the material had when it was saved. It links faces to records during saving; loading
    // uses the id of the material found in the manager instead.
    std::int32_t materialId;
};

// Raw layout of a face record, 12 + 4 + 16 = 32 bytes. The material field is a position in the
// payload's material table, not a material id.
struct klMesh::KlmshFace {
    std::uint32_t index[3];
    std::int32_t material;
    float normal[4];
};

/// A klmsh payload parsed and checked, ready to be applied. The vertex and face records stay
/// where they lie in the payload, which outlives the content: they are decoded from there
/// straight into the mesh's own arrays, with no copy of them in between.
struct klMesh::KlmshContent {
    KlmshHeader header {};
    // Kept apart from header.name because the 128 bytes of a payload need not contain a
    // terminator, while setName is given this text.
    char name[128] = {};
    std::vector<KlmshMaterial> materials;
    // Its length is numVertices times the record size of the header's version, so it must be
    // decoded with that same version.
    std::span<const klByte> vertexRecords;
    std::span<const klByte> faceRecords;
};

// Saving --------------------------------------------------------------------------------------

int klMesh::save_klmsh(klChunkManipulator* chunk, const char* fileName)
{
    // Returns 1 when the payload is in the chunk and, if a file name was given, the file was saved
    // too. When only the file write fails the result is 0, but the chunk already holds the
    // complete payload.
    klTraceManager* trace = klTraceManager::getInstance();
    if (chunk == nullptr || m_pMeshData == nullptr) {
        trace->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klMesh::save_klmsh(): unable to write mesh [%s]: %s.", getName(),
            chunk == nullptr ? "no chunk" : "no geometry");
        return 0;
    }
    // A mesh without a shader is still saved: its material table is empty and its faces store -1.
    klShader* shader = getShader();
    const int numMaterials = shader != nullptr ? shader->getNumberOfMaterials() : 0;

    // The vector zeroes its records, so a null material leaves an empty name and text fields do
    // not carry stray bytes into the payload.
    std::vector<KlmshMaterial> materials(static_cast<std::size_t>(numMaterials));
    for (int i = 0; i < numMaterials; ++i)
        writeMaterialRecord(materials[static_cast<std::size_t>(i)], shader->getMaterialByIndex(i));

    // This has to come before the vertices are copied, since the records take the tangent-space
    // vectors as they stand at that moment. Saving therefore changes the state of the mesh and is
    // not a pure read.
    m_updateTangentSpace = 1;
    computeVerticesTangentSpace();

    const klMeshData& data = *m_pMeshData;
    // A missing array counts as no elements whatever the stored count says. The max with 0 further
    // down keeps a negative count from turning into a huge size_t.
    const int numVertices = data.m_pVertices != nullptr ? data.m_numVertices : 0;
    const int numFaces = data.m_pFaces != nullptr ? data.m_numFaces : 0;
    std::vector<KlmshVertexV2> vertices;
    vertices.reserve(static_cast<std::size_t>(std::max(numVertices, 0)));
    for (int v = 0; v < numVertices; ++v)
        vertices.push_back(vertexRecord(data.m_pVertices[v]));
    std::vector<KlmshFace> faces(static_cast<std::size_t>(std::max(numFaces, 0)));
    for (int f = 0; f < numFaces; ++f)
        writeFaceRecord(faces[static_cast<std::size_t>(f)], f, materials);

    // Zeroing the header first gives the reserved field a fixed value. Saving writes version 2 in
    // every case; version 1 is only read.
    KlmshHeader header {};
    header.chunkType = KL_KLMSH_CHUNK_TYPE;
    header.headerSize = KL_KLMSH_HEADER_SIZE;
    std::memcpy(header.magic, KL_KLMSH_MAGIC, sizeof header.magic);
    header.version = KL_KLMSH_VERSION_2;
    klCopyName(header.name, getName());
    header.numVertices = static_cast<std::uint32_t>(vertices.size());
    header.numFaces = static_cast<std::uint32_t>(faces.size());
    header.numMaterials = static_cast<std::uint32_t>(materials.size());
    // The pose is stored relative, as the tripod gives it, and applyKlmsh sets it back through the
    // matching relative setters.
    const klVector4* position = getTripod()->getRelativePosition();
    header.position[0] = position->x;
    header.position[1] = position->y;
    header.position[2] = position->z;
    const klQuaternion* q = getTripod()->getRelativeOrientation();
    header.orientation[0] = q->x;
    header.orientation[1] = q->y;
    header.orientation[2] = q->z;
    header.orientation[3] = q->w;

    const std::uint64_t payload = sizeof header + materials.size() * sizeof(KlmshMaterial)
        + vertices.size() * sizeof(KlmshVertexV2) + faces.size() * sizeof(KlmshFace);
    // The limit is tested before the cast, because allocChunk gets a 32-bit size: 4294967396 bytes
    // would narrow to 100. Once the total fits, the casts of the single parts below fit as well.
    if (payload > UINT32_MAX || chunk->allocChunk(static_cast<std::uint32_t>(payload)) == nullptr) {
        trace->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klMesh::save_klmsh(): unable to write mesh [%s]: no buffer of %llu bytes.", getName(),
            static_cast<unsigned long long>(payload));
        return 0;
    }
    // Header, materials, vertices, faces: parseKlmsh reads in exactly this order and derives each
    // position from the counts, so moving a write breaks loading.
    chunk->writeToChunk(&header, sizeof header);
    chunk->writeToChunk(
        materials.data(), static_cast<std::uint32_t>(materials.size() * sizeof(KlmshMaterial)));
    chunk->writeToChunk(vertices.data(), static_cast<std::uint32_t>(vertices.size() * sizeof(KlmshVertexV2)));
    chunk->writeToChunk(faces.data(), static_cast<std::uint32_t>(faces.size() * sizeof(KlmshFace)));
    trace->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klMesh::save_klmsh(): write mesh [%s] to chunk ok.", getName());

    // Without a file name the filled chunk is the whole result.
    if (fileName == nullptr)
        return 1;
    if (chunk->save(fileName) != 1)
        return 0;
    trace->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klMesh::save_klmsh(): save mesh [%s] to file [%s] ok.", getName(), fileName);
    return 1;
}

// Expects a zeroed record. A null material leaves it so, and the empty name tells writeFaceRecord
// to pass over it while the record still holds its place in the table.
void klMesh::writeMaterialRecord(KlmshMaterial& record, klMaterial* material)
{
    if (material == nullptr)
        return;
    klCopyName(record.name, material->getName());
    for (int u = 0; u < KL_VERTEX_TEXTURE_UNITS; ++u) {
        const char* texture = material->getTextureMapFilename(u);
        if (texture != nullptr && texture[0] != '\0')
            klCopyName(record.textures[u], texture);
    }
    copyColor(record.ambient, material->getAmbientVector());
    copyColor(record.diffuse, material->getDiffuseVector());
    copyColor(record.specular, material->getSpecularVector());
    copyColor(record.emissive, material->getEmissiveVector());
    record.shininess = material->getShininess();
    record.opacity = material->getOpacity();
    record.one = 1.0f;
    record.materialId = material->getMaterialId();
}

// Turns the face's material id into a position in the table being saved. With records whose ids
// are 12 and 40, a face with id 40 stores 1, and a face with id 7 stores -1. The caller must make
// sure that the face array exists and that the index lies within it.
void klMesh::writeFaceRecord(KlmshFace& record, int face, const std::vector<KlmshMaterial>& materials) const
{
    const klMeshData& data = *m_pMeshData;
    const klMeshFace& f = data.m_pFaces[face];
    std::memcpy(record.index, f.index, sizeof record.index);
    // Face normals held by the mesh are preferred; otherwise one is computed from the positions.
    // Its w is stored too, and is 1 for a computed normal.
    const klVector4 normal
        = data.m_pFaceNormals != nullptr ? data.m_pFaceNormals[face] : triangleNormal(data, f);
    copyXyz(record.normal, normal, normal.w);
    record.material = KL_KLMSH_NO_MATERIAL_INDEX;
    if (data.m_pFaceAttributsList == nullptr)
        return;
    const int materialId = data.m_pFaceAttributsList[face].materialId;
    for (std::size_t i = 0; i < materials.size(); ++i) {
        // The name test matters for the zeroed record of a null material: its id is 0 and would
        // otherwise capture faces whose real material has id 0. If two records share an id, the
        // first one wins.
        if (materials[i].name[0] != '\0' && materials[i].materialId == materialId) {
            record.material = static_cast<std::int32_t>(i);
            return;
        }
    }
}

// Loading -------------------------------------------------------------------------------------

void klMesh::setModelDirectory(const char* directory)
{
    // The directory is later put straight in front of a texture's file name, so it needs its own
    // trailing separator: "maps/" and "a.png" give "maps/a.png", while "maps" would give
    // "mapsa.png". Null counts as an empty directory.
    std::memset(m_modelDirectory, 0, sizeof m_modelDirectory);
    klCopyName(m_modelDirectory, directory != nullptr ? directory : "");
}

// The bits are rebuilt from nothing, so those of an earlier load do not linger. The pixel format
// differs: with neither format option it keeps its previous value. If both are given, RGBA float
// wins over RGB byte.
void klMesh::applyLoadingOptions(int options)
{
    m_loadingOptions.clearAll();
    m_loadTextures = (options & KL_MESH_LOAD_TEXTURES) != 0 ? 1 : 0;
    if (m_loadTextures == 1)
        m_loadingOptions.set(KL_LOADING_BIT_TEXTURES);
    if ((options & KL_MESH_LOAD_TEXTURES_RGBA_FLOAT) != 0) {
        m_loadingOptions.set(KL_LOADING_BIT_RGBA_FLOAT);
        m_texturePixelFormat = KL_RGBA_FLOAT_PIXEL_FORMAT;
    } else if ((options & KL_MESH_LOAD_TEXTURES_RGB_BYTE) != 0) {
        m_loadingOptions.set(KL_LOADING_BIT_RGB_BYTE);
        m_texturePixelFormat = KL_RGB_BYTE_PIXEL_FORMAT;
    }
    if ((options & KL_MESH_LOAD_TEXTURES_HW_COMPRESSED) != 0)
        m_loadingOptions.set(KL_LOADING_BIT_HW_COMPRESSION);
    if ((options & KL_MESH_LOAD_RECORDED_ONLY) != 0) {
        m_loadingOptions.set(KL_LOADING_BIT_RECORDED);
        m_loadingOptions.set(KL_LOADING_BIT_RECORDED_TOO);
    }
    if ((options & KL_MESH_LOAD_TEXTURES_MIPMAPPED) != 0)
        m_loadingOptions.set(KL_LOADING_BIT_MIPMAPS);
    if ((options & KL_MESH_LOAD_TEXTURES_RELEASE_PIXMAPS) != 0)
        m_loadingOptions.set(KL_LOADING_BIT_RELEASE_PIXMAPS);
}

// Loads from the file, through the chunk, when a name is given, and otherwise from what the chunk
// already holds. Returns 1 on success and 0 on failure.
int klMesh::load_klmsh(
    klChunkManipulator* chunk, const char* fileName, KL_MESH_LOADING_OPTION options, int zipArchive)
{
    applyLoadingOptions(options);
    if (chunk == nullptr)
        return 0;
    // A file that cannot be read leaves the chunk as it was: what it held before is no part of
    // that file.
    std::uint32_t size = 0;
    if (fileName != nullptr && chunk->load(fileName, &size) == nullptr)
        return 0;
    if (chunk->getChunk() == nullptr || chunk->getChunkSize() == 0)
        return 0;

    // Textures are looked for beside the mesh file; a bare chunk has no place of its own, so the
    // model directory stands in.
    std::string prefix;
    if (fileName != nullptr) {
        char drive[KL_MAX_DRIVE] = {};
        char dir[KL_MAX_DIR] = {};
        klSplitPath(fileName, drive, dir, nullptr, nullptr);
        prefix = std::string(drive) + dir;
    } else {
        prefix = m_modelDirectory;
    }
    // The parsed content points into the chunk's bytes, so the chunk must stay unchanged until
    // this call returns.
    return readKlmsh(chunk->getChunk(), chunk->getChunkSize(), fileName, prefix, zipArchive);
}

int klMesh::load_klmsh(const klByte* payload, std::size_t size, const char* sourceName,
    KL_MESH_LOADING_OPTION options, int zipArchive)
{
    // Here sourceName serves only the trace messages: no file is opened, and textures are looked
    // for under the model directory even when a name is given.
    applyLoadingOptions(options);
    if (payload == nullptr || size == 0)
        return 0;
    return readKlmsh(payload, size, sourceName, m_modelDirectory, zipArchive);
}

// Runs the same checks as a load, traces included, but drops the parsed content, so the mesh and
// its loading options stay untouched.
int klMesh::_isKlmshReadable(const klByte* payload, std::size_t size, const char* sourceName) const
{
    if (payload == nullptr || size == 0)
        return 0;
    KlmshContent content;
    return parseKlmsh(payload, size, sourceName, content);
}

int klMesh::readKlmsh(
    const klByte* payload, std::size_t size, const char* fileName, const std::string& prefix, int zipArchive)
{
    KlmshContent content;
    const int parsed = parseKlmsh(payload, size, fileName, content);
    if (parsed != 1)
        return 0;
    // applyKlmsh fails only while it allocates, before it clears the mesh, so the old geometry
    // survives this return.
    if (!applyKlmsh(content, prefix, zipArchive)) {
        refuseKlmsh(fileName, "no memory for its geometry");
        return 0;
    }
    klTraceManager::getInstance()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klMesh::load_klmsh(): load mesh [%s] ok.", getName());
    return 1;
}

void klMesh::refuseKlmsh(const char* fileName, const std::string& fault) const
{
    klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klMesh::load_klmsh(): unable to read the %s: %s.", sourceText(fileName).c_str(), fault.c_str());
}

// Returns 1 only when each check has passed; content may be partly filled after a 0. The checks go
// from cheap to costly, and each one relies on those before it: the counts mean nothing until
// magic, type and version are known.
int klMesh::parseKlmsh(
    const klByte* payload, std::size_t size, const char* fileName, KlmshContent& content) const
{
    // The size check below counts with the constants while the copies use the structs, so the two
    // must agree.
    static_assert(sizeof(KlmshMaterial) == KL_KLMSH_MATERIAL_RECORD_SIZE);
    static_assert(sizeof(KlmshFace) == KL_KLMSH_FACE_RECORD_SIZE);
    klTraceManager* trace = klTraceManager::getInstance();
    // The magic ends at byte 8 + 4 = 12. Payloads of 12 to 187 bytes can thus still be told apart:
    // foreign data is reported as having no valid header, and a cut-off klmsh as too short.
    constexpr std::size_t magicEnd = offsetof(KlmshHeader, magic) + sizeof KlmshHeader::magic;
    if (size < magicEnd) {
        refuseKlmsh(fileName, "payload of " + std::to_string(size) + " bytes, shorter than its header");
        return 0;
    }
    if (std::memcmp(payload + offsetof(KlmshHeader, magic), KL_KLMSH_MAGIC, sizeof KL_KLMSH_MAGIC) != 0) {
        if (fileName != nullptr)
            trace->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
                "klMesh::load_klmsh(): this file [%s] has not a valid klmsh header.", fileName);
        else
            trace->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
                "klMesh::load_klmsh(): this chunk has not a valid klmsh header.");
        return 0;
    }
    // Copied rather than read through a cast, since the payload may lie at any alignment. A wrong
    // type is the one refusal here that returns without a trace.
    std::uint32_t chunkType = 0;
    std::memcpy(&chunkType, payload, sizeof chunkType);
    if (chunkType != KL_KLMSH_CHUNK_TYPE)
        return 0;

    klByteReader reader(payload, size);
    content.header = reader.read<KlmshHeader>();
    if (!reader.ok()) {
        refuseKlmsh(fileName, "payload of " + std::to_string(size) + " bytes, shorter than its header");
        return 0;
    }
    const KlmshHeader& h = content.header;
    if (h.version != KL_KLMSH_VERSION_1 && h.version != KL_KLMSH_VERSION_2) {
        refuseKlmsh(fileName, "unknown klmsh version " + std::to_string(h.version));
        return 0;
    }
    // The counts are weighed against the payload before a single record is allocated.
    const std::uint64_t vertexSize
        = h.version == KL_KLMSH_VERSION_1 ? KL_KLMSH_VERTEX_RECORD_SIZE_V1 : KL_KLMSH_VERTEX_RECORD_SIZE_V2;
    // The sum is done in 64 bits because the counts come straight from the payload. In 32 bits,
    // 134217729 faces of 32 bytes would wrap to 32 bytes and pass. Bytes beyond the needed size
    // are accepted and ignored.
    const std::uint64_t needed = std::uint64_t {KL_KLMSH_HEADER_SIZE}
        + std::uint64_t {h.numMaterials} * KL_KLMSH_MATERIAL_RECORD_SIZE
        + std::uint64_t {h.numVertices} * vertexSize + std::uint64_t {h.numFaces} * KL_KLMSH_FACE_RECORD_SIZE;
    if (needed > size) {
        refuseKlmsh(fileName,
            "payload of " + std::to_string(size) + " bytes, shorter than the " + std::to_string(needed)
                + " its counts need (" + std::to_string(h.numMaterials) + " materials, "
                + std::to_string(h.numVertices) + " vertices, " + std::to_string(h.numFaces) + " faces)");
        return 0;
    }

    klByteReader nameReader(h.name, sizeof h.name);
    nameReader.readText(content.name);
    content.materials = reader.readArray<KlmshMaterial>(h.numMaterials);
    // A text may fill its whole field without a terminator. Forcing the last byte to zero lets the
    // later code use the fields as C strings, at the cost of the last character of a 64-byte name.
    for (KlmshMaterial& m : content.materials) {
        m.name[sizeof m.name - 1] = '\0';
        for (auto& texture : m.textures)
            texture[sizeof texture - 1] = '\0';
    }
    content.vertexRecords = reader.readBytes(std::uint64_t {h.numVertices} * vertexSize);
    content.faceRecords = reader.readBytes(std::uint64_t {h.numFaces} * KL_KLMSH_FACE_RECORD_SIZE);
    if (!reader.ok()) {
        refuseKlmsh(fileName, "records overrun the payload");
        return 0;
    }
    // Rejecting a bad index here is what lets applyKlmsh copy the indices without testing them.
    // With 3 vertices the valid indices are 0 to 2; with none, any face is refused. The material
    // index is not checked here but in applyKlmsh.
    for (std::size_t f = 0; f < h.numFaces; ++f) {
        std::uint32_t indices[3];
        std::memcpy(indices, content.faceRecords.data() + f * sizeof(KlmshFace) + offsetof(KlmshFace, index),
            sizeof indices);
        for (std::uint32_t index : indices) {
            if (index >= h.numVertices) {
                refuseKlmsh(fileName,
                    "face " + std::to_string(f) + " uses vertex " + std::to_string(index) + " of "
                        + std::to_string(h.numVertices));
                return 0;
            }
        }
    }
    return 1;
}

// Replaces the mesh's content with parsed content, which must have passed parseKlmsh. Returns
// false only when an allocation failed, with the mesh unchanged.
bool klMesh::applyKlmsh(const KlmshContent& content, const std::string& prefix, int zipArchive)
{
    const KlmshHeader& h = content.header;
    const int numVertices = static_cast<int>(h.numVertices);
    const int numFaces = static_cast<int>(h.numFaces);
    // Everything that can be refused is made before the mesh is touched.
    klTrackedArray<klVertex> vertices(KL_TRACKED_NEW_ARRAY(klVertex, numVertices), numVertices);
    klTrackedArray<klMeshFace> faces(KL_TRACKED_NEW_ARRAY(klMeshFace, numFaces), numFaces);
    klTrackedArray<klFaceAttributs> attributes(KL_TRACKED_NEW_ARRAY(klFaceAttributs, numFaces), numFaces);
    klTrackedArray<klVector4> normals(KL_TRACKED_NEW_ARRAY(klVector4, numFaces), numFaces);
    // A null array is a failure only if it should hold something, so a payload without vertices or
    // faces still loads.
    if ((numVertices > 0 && vertices.get() == nullptr)
        || (numFaces > 0
            && (faces.get() == nullptr || attributes.get() == nullptr || normals.get() == nullptr)))
        return false;

    // No failure is reported from here on: the old content goes, and the rest of the method runs
    // through to true.
    clear();
    // A record shared with another mesh is that mesh's geometry: the load gets a record of its own.
    if (m_pMeshData == nullptr || m_ownsMeshData != 1)
        createMeshData();
    setName(content.name);
    const klQuaternion orientation(h.orientation[0], h.orientation[1], h.orientation[2], h.orientation[3]);
    getTripod()->setRelativeOrientation(&orientation);
    getTripod()->setRelativePosition(h.position[0], h.position[1], h.position[2]);

    applyKlmshMaterials(content, prefix, zipArchive);

    decodeVertices(content.vertexRecords, h.version == KL_KLMSH_VERSION_2, vertices.get());

    // Each material is looked up by name once, now that the shader holds them all, rather than
    // once per face that uses it.
    klMaterialManager* manager = klMaterialManager::getInstance();
    // An entry is null when the manager knows no material of that name; its faces then keep the
    // attribute they were allocated with.
    std::vector<const klMaterial*> faceMaterials(content.materials.size());
    for (std::size_t m = 0; m < content.materials.size(); ++m)
        faceMaterials[m] = manager->getMaterial(content.materials[m].name);
    const klByte* faceRecord = content.faceRecords.data();
    // The record pointer advances in the loop header, so a continue for a face without a material
    // still moves on to the next record.
    for (int f = 0; f < numFaces; ++f, faceRecord += sizeof(KlmshFace)) {
        KlmshFace record;
        std::memcpy(&record, faceRecord, sizeof record);
        std::memcpy(faces.get()[f].index, record.index, sizeof record.index);
        klVector4& normal = normals.get()[f];
        normal = klVector4(record.normal[0], record.normal[1], record.normal[2], record.normal[3]);
        // Covers both -1 and a position past the end of the table. The indices and normal of the
        // face are already stored, so only its material is skipped.
        if (record.material < 0 || static_cast<std::size_t>(record.material) >= faceMaterials.size())
            continue;
        // Undoes the mapping of writeFaceRecord: position 1 in the table becomes whatever id the
        // second material has now, which may differ from the id saved.
        const klMaterial* material = faceMaterials[static_cast<std::size_t>(record.material)];
        if (material != nullptr)
            attributes.get()[f].materialId = material->getMaterialId();
    }

    // Fetched only now because createMeshData may have replaced the record above. Each release()
    // passes an array from its local owner to the mesh data.
    klMeshData& data = *m_pMeshData;
    data.m_numVertices = numVertices;
    data.m_pVertices = vertices.release();
    data.m_numFaces = numFaces;
    data.m_pFaces = faces.release();
    data.m_pFaceAttributsList = attributes.release();
    data.m_pFaceNormals = normals.release();

    // The normals and tangents just loaded are to be kept: with this flag at 0 and face normals
    // present, computeVerticesNormals returns early. The bounding volume is not in the payload, so
    // its state is set to have it computed.
    m_updateTangentSpace = 0;
    m_updateNormals = 0;
    m_useShaderMaterials = 1;
    m_needPreprocessing = 1;
    setComputeBoundingVolumeState(1);
    return true;
}

// Refills the shader's material list in the order of the records. Without a shader no material is
// created, and the faces can only find materials the manager already holds under those names.
void klMesh::applyKlmshMaterials(const KlmshContent& content, const std::string& prefix, int zipArchive)
{
    klShader* shader = getShader();
    if (shader == nullptr)
        return;
    shader->clearMaterialsList();
    klMaterialManager* manager = klMaterialManager::getInstance();
    for (const KlmshMaterial& record : content.materials) {
        const int id = shader->createNewMaterial(record.name);
        // A material the shader has no slot left for still exists under its name, so its faces
        // keep it; only the shader does not hold it.
        klMaterial* material = id >= 0 ? manager->getMaterial(id) : manager->getMaterial(record.name);
        if (material == nullptr)
            continue;
        material->setAmbient(record.ambient[0], record.ambient[1], record.ambient[2], record.ambient[3]);
        material->setDiffuse(record.diffuse[0], record.diffuse[1], record.diffuse[2], record.diffuse[3]);
        material->setSpecular(record.specular[0], record.specular[1], record.specular[2], record.specular[3]);
        material->setEmissive(record.emissive[0], record.emissive[1], record.emissive[2], record.emissive[3]);
        material->setShininess(record.shininess);
        material->setOpacity(record.opacity);
        if (m_loadTextures == 1)
            loadKlmshTextures(*material, record, prefix, zipArchive);
    }
}

// Handles each texture unit on its own: a texture that cannot be loaded is traced and skipped, and
// the mesh still loads.
void klMesh::loadKlmshTextures(
    klMaterial& material, const KlmshMaterial& record, const std::string& prefix, int zipArchive)
{
    klTextureManager* textures = klTextureManager::getInstance();
    const int compression = m_loadingOptions.isSet(KL_LOADING_BIT_HW_COMPRESSION);
    for (int u = 0; u < KL_VERTEX_TEXTURE_UNITS; ++u) {
        const char* file = record.textures[u];
        if (file[0] == '\0')
            continue;
        const std::string fullName = prefix + file;
        klTexture* texture = nullptr;
        // A value of 1 or more means that the textures come from that archive, under the same
        // prefixed name that would otherwise be a path on disk.
        if (zipArchive >= 1) {
            klByte* bytes = nullptr;
            int size = 0;
            klGetDataFromZIP(zipArchive, fullName.c_str(), &bytes, &size);
            if (size > 0)
                texture = textures->createTexture(
                    nullptr, bytes, size, m_texturePixelFormat, compression, KL_TEXTURE_HEAP_POLICY);
            // The buffer is released whether or not a texture came out of it, including when the
            // reported size is 0.
            if (bytes != nullptr)
                KL_HEAP_FREE(bytes);
        } else {
            texture = textures->createTexture(
                fullName.c_str(), m_texturePixelFormat, compression, KL_TEXTURE_HEAP_POLICY);
        }
        if (texture == nullptr) {
            klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
                "klMesh::load_klmsh(): unable to load texture [%s] on texture unit %d", fullName.c_str(), u);
            continue;
        }
        material.setTextureId(texture->getTextureID(), u);
        // Counted once for each unit the texture is attached to.
        texture->_incReferenceCounter();
        // The name is kept without the prefix, so a later save writes the same relative name and
        // the mesh can move along with its textures.
        material.setTextureMapFilename(file, u);
        if (m_loadingOptions.isSet(KL_LOADING_BIT_RELEASE_PIXMAPS))
            texture->destroyPixmapBuffersAfterUploadState(1);
        if (m_loadingOptions.isSet(KL_LOADING_BIT_MIPMAPS)) {
            texture->setTextureMipMapsLevel(KL_LOADED_TEXTURE_MIPMAP_LEVELS);
            texture->setTextureFilteringMode(KL_LOADED_TEXTURE_FILTERING_MODE);
            texture->setTextureFilteringAnisotropicValue(KL_LOADED_TEXTURE_ANISOTROPY);
        }
    }
}
