#include "damaged_object_chunks.h"
#include "test_object.h"

#include <support/debug_log.h>
#include <support/file_bytes.h>

#include <kelvane/kernel/kl_chunk_manipulator.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

using klTest::Bytes;
using testing::HasSubstr;

namespace {

void putU32(Bytes& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<klByte>(value >> (8 * i));
}

void putFloats(Bytes& bytes, std::size_t offset, std::initializer_list<float> values)
{
    for (float value : values) {
        std::uint32_t word;
        std::memcpy(&word, &value, 4);
        putU32(bytes, offset, word);
        offset += 4;
    }
}

void putText(Bytes& bytes, std::size_t offset, const std::string& text)
{
    std::memcpy(bytes.data() + offset, text.data(), text.size());
}

// The chunk of a new object as laid out field by field, before any change.
Bytes freshObjectChunk(const std::string& name)
{
    Bytes bytes(7376, 0);
    putU32(bytes, 0, 0xA0000100u);
    putU32(bytes, 4, 7364);
    putU32(bytes, 8, 1);
    putText(bytes, 12, name);
    putU32(bytes, 6588, 1);
    putU32(bytes, 6592, 1);
    putU32(bytes, 6596, 99999999);
    putFloats(bytes, 6740, {1.0f, 1.0f, 1.0f});
    putFloats(bytes, 6752, {0.0f, 1.0f, 0.0f});
    putFloats(bytes, 6772, {0.0f, 1.0f, 0.0f});
    for (std::size_t offset : {6784, 6788, 6792, 6804, 6808, 6812, 6816})
        putU32(bytes, offset, 1);
    putFloats(bytes, 6820, {1.0f, 1.0f, 1.0f, 1.0f});
    putU32(bytes, 6848, 0xD16u);
    return bytes;
}

Bytes chunkBytes(const klChunkManipulator& chunk)
{
    return Bytes(chunk.getChunk(), chunk.getChunk() + chunk.getChunkSize());
}

Bytes exported(klObject& object)
{
    klChunkManipulator chunk;
    object.exportChunk(&chunk, nullptr);
    return chunkBytes(chunk);
}

void importBytes(klObject& object, const Bytes& bytes)
{
    klChunkManipulator chunk;
    chunk.loadFromMemory(bytes.data(), static_cast<int>(bytes.size()));
    object.importChunk(&chunk, nullptr);
}

bool readable(const Bytes& bytes)
{
    klChunkManipulator chunk;
    chunk.loadFromMemory(bytes.data(), static_cast<int>(bytes.size()));
    return klObject::_isObjectChunkReadable(chunk);
}

TEST(ObjectChunk, NewObjectExportsTheRecordAndThreeEmptyParts)
{
    klTestObject object;
    EXPECT_EQ(exported(object), freshObjectChunk(object.getName()));
}

TEST(ObjectChunk, ExportWritesEveryFieldAtItsOffset)
{
    klTestObject parent;
    parent.setName("the parent");
    klTestObject* object = makeObject("the object");
    parent.addChild(object);
    object->setComment("a comment");
    object->_setShaderDestructionState(0);
    object->setRenderingPriorityLevel(7);
    object->setTripodRenderState(1);
    object->setMotionPathRenderState(1);
    object->setMotionPathColor(0.5f, 0.25f, 0.125f);
    object->setBoundingSphereRenderState(1);
    object->setBoundingVolumeColor(0.75f, 0.5f, 0.25f);
    object->setChildrenRenderStateAltering(0);
    object->setColor(0.1f, 0.2f, 0.3f, 0.4f);
    object->setGeometryType(1);
    object->setMirrorState(1);
    // Neither the transform nor the size are part of the chunk.
    object->getTripod()->setRelativePosition(1.0f, 2.0f, 3.0f);
    object->setSize(4.0f, 5.0f, 6.0f);

    Bytes expected = freshObjectChunk("the object");
    putU32(expected, 6592, 0);
    putU32(expected, 6596, 7);
    putText(expected, 6600, "the parent");
    putU32(expected, 6728, 1);
    putU32(expected, 6732, 1);
    putFloats(expected, 6740, {0.5f, 0.25f, 0.125f});
    putU32(expected, 6768, 1);
    putFloats(expected, 6772, {0.75f, 0.5f, 0.25f});
    putU32(expected, 6812, 0);
    putFloats(expected, 6820, {0.1f, 0.2f, 0.3f, 0.4f});
    putU32(expected, 6848, 0xD16u | 1u | (1u << 3) | (1u << 7));
    putText(expected, 6852, "a comment");
    EXPECT_EQ(exported(*object), expected);
}

TEST(ObjectChunk, ExportToAFileFramesTheChunk)
{
    klTestObject object;
    klChunkManipulator chunk;
    object.exportChunk(&chunk, "object.chunk");
    const Bytes file = klTest::readFileBytes("object.chunk");
    ASSERT_EQ(file.size(), 7380u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes {0xD0, 0x1C, 0, 0}));
    EXPECT_EQ(Bytes(file.begin() + 4, file.end()), freshObjectChunk(object.getName()));

    klTestObject loaded;
    klChunkManipulator empty;
    loaded.importChunk(&empty, "object.chunk");
    EXPECT_STREQ(loaded.getName(), object.getName());
}

TEST(ObjectChunk, ImportRestoresTheStateAndTheWholeFlagWord)
{
    Bytes bytes = freshObjectChunk("loaded");
    putU32(bytes, 6588, 0);
    putU32(bytes, 6596, -5);
    putText(bytes, 6600, "ignored parent");
    // The tripod word says 1 but the flag word, applied last, has the bit clear.
    putU32(bytes, 6728, 1);
    putU32(bytes, 6736, 1);
    putFloats(bytes, 6752, {0.5f, 0.5f, 0.5f});
    putU32(bytes, 6764, 1);
    putU32(bytes, 6784, 0);
    putU32(bytes, 6800, 1);
    putU32(bytes, 6816, 0);
    putFloats(bytes, 6820, {0.25f, 0.5f, 0.75f, 1.0f});
    putU32(bytes, 6840, 11);
    putU32(bytes, 6844, 22);
    putU32(bytes, 6848, 0x1u | (1u << 12) | (1u << 9));
    putText(bytes, 6852, "remember me");

    klTestObject object;
    importBytes(object, bytes);
    EXPECT_STREQ(object.getName(), "loaded");
    EXPECT_EQ(object.isShaderUpdatable(), 0);
    EXPECT_EQ(object.getRenderingPriorityLevel(), -5);
    EXPECT_EQ(object.getTripodRenderState(), 0);
    EXPECT_EQ(object.getFlags(), 0x1u | (1u << 12) | (1u << 9));
    EXPECT_EQ(object.getGeometryType(), 1);
    EXPECT_EQ(object.isBoundingBoxRenderable(), 1);
    EXPECT_EQ(object.isActive(), 0);
    EXPECT_EQ(object.areChildrenUpdatable(), 1);
    EXPECT_EQ(object.isFrustumCullingTestable(), 0);
    EXPECT_EQ(object.m_color.b, 0.75f);
    EXPECT_STREQ(object.getComment(), "remember me");
    EXPECT_EQ(object.getParent(), nullptr);
    // What was read comes out again as it went in, but for the parent name and the tripod word,
    // which the flag word overruled.
    putText(bytes, 6600, std::string(14, '\0'));
    putU32(bytes, 6728, 0);
    EXPECT_EQ(exported(object), bytes);
}

TEST(ObjectChunk, TextFieldsWithoutTerminatorAreCutAndAnEmptyCommentKeepsTheOldOne)
{
    Bytes bytes = freshObjectChunk("");
    putText(bytes, 12, std::string(128, 'n'));
    putText(bytes, 6852, std::string(512, 'c'));
    klTestObject object;
    importBytes(object, bytes);
    EXPECT_EQ(std::string(object.getName()), std::string(127, 'n'));
    EXPECT_EQ(std::string(object.getComment()), std::string(511, 'c'));

    object.setComment("kept");
    importBytes(object, freshObjectChunk("again"));
    EXPECT_STREQ(object.getComment(), "kept");
    EXPECT_STREQ(object.getName(), "again");
}

TEST(ObjectChunk, DamagedChunkIsRefusedWholeWithAWarning)
{
    Bytes sound = freshObjectChunk("damaged");
    putU32(sound, 6784, 0);
    for (const auto& [fault, bytes] : damagedObjectChunks(sound)) {
        SCOPED_TRACE(fault);
        EXPECT_FALSE(readable(bytes));
        klTestLog::startWithEveryLevel();
        klTestObject object;
        object.setComment("before");
        const Bytes before = exported(object);
        importBytes(object, bytes);
        EXPECT_EQ(exported(object), before);
        EXPECT_THAT(klTestLog::text(), HasSubstr("klObject::importChunk(): damaged object chunk"));
    }
}

TEST(ObjectChunk, EmptyChunkOrMissingFileChangesNothing)
{
    klTestObject object;
    EXPECT_TRUE(klObject::_isObjectChunkReadable(klChunkManipulator()));
    EXPECT_TRUE(readable(exported(object)));
    // Bytes behind the three parts are not read, so they do not make the chunk damaged.
    Bytes longer = exported(object);
    longer.resize(longer.size() + 9, 0xEE);
    EXPECT_TRUE(readable(longer));
    const Bytes before = exported(object);
    klChunkManipulator empty;
    object.importChunk(&empty, nullptr);
    object.importChunk(&empty, "no such file");
    EXPECT_EQ(exported(object), before);
}

} // namespace
