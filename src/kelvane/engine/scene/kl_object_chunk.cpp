#include <kelvane/engine/scene/kl_object.h>

#include <kelvane/kernel/kl_byte_reader.h>
#include <kelvane/kernel/kl_chunk_manipulator.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/objects/curves/kl_bezier_curve.h>
#include <kelvane/render/material/kl_shader.h>

#include <cstddef>
#include <cstring>
#include <span>

namespace {

constexpr std::uint32_t KL_OBJECT_CHUNK_TYPE = 0xA0000100u;
constexpr std::uint32_t KL_OBJECT_CHUNK_VERSION = 1;
constexpr int KL_OBJECT_CHUNK_RESERVED_SIZE = 6448;

// The fixed record of the object chunk, little-endian, as it lies in the file.
struct klObjectChunkRecord {
    std::uint32_t chunkType;
    std::uint32_t recordSize;
    std::uint32_t version;
    char name[KL_OBJECT_NAME_SIZE];
    klByte reserved[KL_OBJECT_CHUNK_RESERVED_SIZE];
    std::int32_t shaderUpdatable;
    std::int32_t shaderDestroyable;
    std::int32_t renderingPriority;
    char parentName[KL_OBJECT_NAME_SIZE];
    std::int32_t tripodRenderState;
    std::int32_t motionPathRenderState;
    std::int32_t motionPathTangentsRenderState;
    float motionPathColor[3];
    float motionPathTangentsColor[3];
    std::int32_t boundingBoxRenderState;
    std::int32_t boundingSphereRenderState;
    float boundingVolumeColor[3];
    std::int32_t active;
    std::int32_t updatable;
    std::int32_t renderable;
    std::int32_t childrenRenderable;
    std::int32_t childrenUpdatable;
    std::int32_t childrenActiveAltering;
    std::int32_t childrenUpdateAltering;
    std::int32_t childrenRenderAltering;
    std::int32_t frustumCullingTestable;
    float color[4];
    std::int32_t motionPathPresent;
    std::int32_t spareWord1;
    std::int32_t spareWord2;
    std::uint32_t flags;
    char comment[KL_OBJECT_COMMENT_SIZE];
};
static_assert(sizeof(klObjectChunkRecord) == 7364, "the fixed record of the object chunk");
static_assert(offsetof(klObjectChunkRecord, shaderUpdatable) == 6588);
static_assert(offsetof(klObjectChunkRecord, parentName) == 6600);
static_assert(offsetof(klObjectChunkRecord, tripodRenderState) == 6728);
static_assert(offsetof(klObjectChunkRecord, active) == 6784);
static_assert(offsetof(klObjectChunkRecord, color) == 6820);
static_assert(offsetof(klObjectChunkRecord, flags) == 6848);
static_assert(offsetof(klObjectChunkRecord, comment) == 6852);

// Behind the record: the render-state bundle, the transform node and the motion path, each
// framed by its length word. The third word is there, as 0, also without a motion path.
constexpr int KL_OBJECT_CHUNK_NESTED_PARTS = 3;
constexpr int KL_OBJECT_CHUNK_SHADER_PART = 0;
constexpr int KL_OBJECT_CHUNK_TRANSFORM_PART = 1;
constexpr int KL_OBJECT_CHUNK_MOTION_PATH_PART = 2;
constexpr int KL_OBJECT_CHUNK_MOTION_PATH_PRECISION = 100;
using klNestedParts = std::span<const klByte>[KL_OBJECT_CHUNK_NESTED_PARTS];

void copyRgb(float (&target)[3], const klRGBAFloatColor& color)
{
    target[0] = color.r;
    target[1] = color.g;
    target[2] = color.b;
}

void restoreRgb(klRGBAFloatColor& color, const float (&source)[3])
{
    color.r = source[0];
    color.g = source[1];
    color.b = source[2];
}

// Reads the record and the three nested parts, each with its length word in front; the reader
// fails when the chunk is too short for any of it.
bool parseObjectChunk(klByteReader& in, klObjectChunkRecord& record, klNestedParts& parts)
{
    record = in.read<klObjectChunkRecord>();
    for (std::span<const klByte>& part : parts) {
        const std::span<const klByte> length = in.readBytes(sizeof(std::uint32_t));
        std::uint32_t size = 0;
        if (!length.empty())
            std::memcpy(&size, length.data(), sizeof(size));
        const std::span<const klByte> payload = in.readBytes(size);
        if (in.ok())
            part = {length.data(), length.size() + payload.size()};
    }
    return in.ok();
}

bool isEmpty(const klChunkManipulator& chunk)
{
    return chunk.getChunk() == nullptr || chunk.getChunkSize() == 0;
}

// A nested part as a chunk of its own, as its owner's importer reads it.
void loadNestedPart(klChunkManipulator& part, std::span<const klByte> framed)
{
    part.load(framed.data(), framed.size(), nullptr);
}

void writeNestedPart(klChunkManipulator& chunk, const klChunkManipulator& part)
{
    const std::uint32_t size = part.getChunkSize();
    chunk.writeToChunk(&size, sizeof(size));
    chunk.writeToChunk(part.getChunk(), size);
}

} // namespace

void klObject::exportChunk(klChunkManipulator* chunk, const char* fileName)
{
    klObjectChunkRecord record {};
    record.chunkType = KL_OBJECT_CHUNK_TYPE;
    record.recordSize = sizeof(klObjectChunkRecord);
    record.version = KL_OBJECT_CHUNK_VERSION;
    std::memcpy(record.name, m_name, sizeof(record.name));
    if (m_pParent != nullptr)
        klCopyName(record.parentName, m_pParent->getName());
    record.shaderUpdatable = m_shaderUpdatable;
    record.shaderDestroyable = m_shaderDestroyable;
    record.renderingPriority = m_renderingPriority;
    record.tripodRenderState = getTripodRenderState();
    record.motionPathRenderState = m_motionPathRenderState;
    record.motionPathTangentsRenderState = m_motionPathTangentsRenderState;
    copyRgb(record.motionPathColor, m_motionPathColor);
    copyRgb(record.motionPathTangentsColor, m_motionPathTangentsColor);
    record.boundingBoxRenderState = m_boundingBoxRenderState;
    record.boundingSphereRenderState = m_boundingSphereRenderState;
    copyRgb(record.boundingVolumeColor, m_boundingVolumeColor);
    record.active = m_active;
    record.updatable = m_updatable;
    record.renderable = m_renderable;
    record.childrenRenderable = m_childrenRenderable;
    record.childrenUpdatable = m_childrenUpdatable;
    record.childrenActiveAltering = m_childrenActiveAltering;
    record.childrenUpdateAltering = m_childrenUpdateAltering;
    record.childrenRenderAltering = m_childrenRenderAltering;
    record.frustumCullingTestable = m_frustumCullingTestable;
    record.color[0] = m_color.r;
    record.color[1] = m_color.g;
    record.color[2] = m_color.b;
    record.color[3] = m_color.a;
    record.motionPathPresent = m_pMotionPath != nullptr ? 1 : 0;
    record.spareWord1 = m_spareWord1;
    record.spareWord2 = m_spareWord2;
    record.flags = m_flags;
    if (m_pComment != nullptr)
        std::memcpy(record.comment, m_pComment, sizeof(record.comment));

    klChunkManipulator shaderPart;
    klChunkManipulator transformPart;
    klChunkManipulator motionPathPart;
    if (m_pShader != nullptr)
        m_pShader->exportChunk(&shaderPart, nullptr);
    m_tripod.exportChunk(&transformPart, nullptr);
    if (m_pMotionPath != nullptr)
        m_pMotionPath->exportChunk(&motionPathPart, nullptr);
    const std::uint32_t size = sizeof(record) + KL_OBJECT_CHUNK_NESTED_PARTS * sizeof(std::uint32_t)
        + shaderPart.getChunkSize() + transformPart.getChunkSize() + motionPathPart.getChunkSize();
    if (chunk->allocChunk(size) == nullptr)
        return;
    chunk->writeToChunk(&record, sizeof(record));
    writeNestedPart(*chunk, shaderPart);
    writeNestedPart(*chunk, transformPart);
    // Without a path its length word stays as allocated: zero.
    if (m_pMotionPath != nullptr)
        writeNestedPart(*chunk, motionPathPart);
    if (fileName != nullptr)
        chunk->save(fileName);
}

bool klObject::_isObjectChunkReadable(const klChunkManipulator& chunk)
{
    if (isEmpty(chunk))
        return true;
    klByteReader in(chunk);
    klObjectChunkRecord record;
    klNestedParts parts;
    return parseObjectChunk(in, record, parts);
}

void klObject::importChunk(klChunkManipulator* chunk, const char* fileName)
{
    if (fileName != nullptr)
        chunk->load(fileName, nullptr);
    if (isEmpty(*chunk))
        return;
    klByteReader in(*chunk);
    klObjectChunkRecord record;
    klNestedParts parts;
    if (!parseObjectChunk(in, record, parts)) {
        klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klObject::importChunk(): damaged object chunk of [%u] bytes ignored for object [%s].",
            chunk->getChunkSize(), m_name);
        return;
    }

    std::memset(m_name, 0, sizeof(m_name));
    klCopyName(m_name, record.name);
    m_shaderUpdatable = record.shaderUpdatable;
    m_shaderDestroyable = record.shaderDestroyable;
    m_renderingPriority = record.renderingPriority;
    setTripodRenderState(record.tripodRenderState);
    m_motionPathRenderState = record.motionPathRenderState;
    m_motionPathTangentsRenderState = record.motionPathTangentsRenderState;
    restoreRgb(m_motionPathColor, record.motionPathColor);
    restoreRgb(m_motionPathTangentsColor, record.motionPathTangentsColor);
    m_boundingBoxRenderState = record.boundingBoxRenderState;
    m_boundingSphereRenderState = record.boundingSphereRenderState;
    restoreRgb(m_boundingVolumeColor, record.boundingVolumeColor);
    m_active = record.active;
    m_updatable = record.updatable;
    m_renderable = record.renderable;
    m_childrenRenderable = record.childrenRenderable;
    m_childrenUpdatable = record.childrenUpdatable;
    m_childrenActiveAltering = record.childrenActiveAltering;
    m_childrenUpdateAltering = record.childrenUpdateAltering;
    m_childrenRenderAltering = record.childrenRenderAltering;
    m_frustumCullingTestable = record.frustumCullingTestable;
    m_color.set(record.color[0], record.color[1], record.color[2], record.color[3]);
    m_spareWord1 = record.spareWord1;
    m_spareWord2 = record.spareWord2;
    // The whole word, so the stored tripod bit wins over the one set above.
    m_flags = record.flags;
    // setComment reads at most 511 characters, so a field without a terminator is cut.
    if (record.comment[0] != '\0')
        setComment(record.comment);

    if (m_pShader != nullptr) {
        klChunkManipulator shaderPart;
        loadNestedPart(shaderPart, parts[KL_OBJECT_CHUNK_SHADER_PART]);
        m_pShader->importChunk(&shaderPart, nullptr);
    }
    klChunkManipulator transformPart;
    loadNestedPart(transformPart, parts[KL_OBJECT_CHUNK_TRANSFORM_PART]);
    m_tripod.importChunk(&transformPart, nullptr);
    if (record.motionPathPresent == 1) {
        klChunkManipulator motionPathPart;
        loadNestedPart(motionPathPart, parts[KL_OBJECT_CHUNK_MOTION_PATH_PART]);
        if (m_pMotionPath == nullptr)
            m_pMotionPath = KL_TRACKED_NEW(klBezierCurve, KL_OBJECT_CHUNK_MOTION_PATH_PRECISION);
        if (m_pMotionPath != nullptr)
            m_pMotionPath->importChunk(&motionPathPart, nullptr);
    }
}
