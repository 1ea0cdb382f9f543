/*
 * Packs a class's own header record and the object's base chunk into one chunk, the base chunk
 * last behind its length word.
 */
#include <kelvane/objects/primitives/kl_nested_object_chunk.h>

#include <kelvane/engine/scene/kl_object.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/kernel/kl_trace_manager.h>

void klExportNestedObjectChunk(klChunkManipulator* chunk, klObject& object, const klNestedChunkWords& words,
    const void* header, std::uint32_t headerBytes, const char* fileName)
{
    char name[KL_NESTED_CHUNK_NAME_SIZE] = {};
    klCopyName(name, object.getName());
    klChunkManipulator base;
    // The qualified call bypasses virtual dispatch; an `exportChunk` override that calls this
    // function would otherwise recurse without end.
    object.klObject::exportChunk(&base, nullptr);
    const std::uint32_t n = base.getChunkSize();
    // `headerSize` already counts the words, the name and the record, and the 4 is the length
    // word: 200 and a base chunk of 300 bytes make 504.
    if (chunk->allocChunk(words.headerSize + 4 + n) == nullptr)
        return;
    chunk->writeToChunk(&words, sizeof words);
    chunk->writeToChunk(name, sizeof name);
    chunk->writeToChunk(header, headerBytes);
    chunk->writeToChunk(&n, sizeof n);
    chunk->writeToChunk(base.getChunk(), n);
    if (fileName != nullptr)
        chunk->save(fileName);
}

void klWarnDamagedNestedChunk(const klChunkManipulator& chunk, const klObject& object, const char* damaged)
{
    klTraceManager::getInstance()->writeTrace(
        KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER, damaged, chunk.getChunkSize(), object.getName());
}
