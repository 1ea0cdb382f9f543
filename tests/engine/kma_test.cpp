/*
 * Checks klKMA's typed allocators by watching the counters that klLLKMA keeps for the tracked
 * heap. The checkAllocator template takes an allocator with its element size and a predicate for a
 * fresh element, and follows the byte count from allocation to release. The later tests swap the
 * two release calls, pass them null, and read the log that startup and shutdown write. The
 * counters are shared, so the heap tests start klLLKMA again before they compare absolute numbers.
 */
#include <kelvane/engine/kl_kma.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/math/kl_color.h>
#include <kelvane/math/kl_vector4.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_face.h>

#include <support/file_text.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

int liveBytes()
{
    return klLLKMA::getHeapInfo()->currentBytes;
}

// Runs one allocator through its cases: nothing for counts below 1, and for 1 and 3 elements
// the bytes of the table registered as an object made with new, every element as `fresh`
// says, and both releases giving the bytes back.
template <class T, class Fresh>
void checkAllocator(const char* name, T* (*allocate)(int), int bytesPerElement, Fresh fresh)
{
    SCOPED_TRACE(name);
    // The expectations below are absolute, so they need counters that begin at zero. Each type
    // tested in the same run passes through here again.
    klLLKMA::_startup();
    EXPECT_EQ(allocate(0), nullptr);
    EXPECT_EQ(allocate(-5), nullptr);
    EXPECT_EQ(klLLKMA::getHeapInfo()->numAllocs, 0);

    for (const int n : {1, 3}) {
        SCOPED_TRACE(n);
        T* elements = allocate(n);
        ASSERT_NE(elements, nullptr);
        // The size is exact, with no allowance for headers or padding: three klVertex elements
        // must register 224 * 3 = 672 bytes.
        EXPECT_EQ(liveBytes(), bytesPerElement * n);
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(fresh(elements[i])) << "element " << i;

        // Registered after new, so the tracked heap refuses to release it.
        const int badFrees = klLLKMA::getHeapInfo()->numBadFrees;
        // This release is expected to be refused. The elements must survive it, because the
        // matching klKMA call below still has to free them.
        KL_HEAP_FREE(elements);
        EXPECT_EQ(klLLKMA::getHeapInfo()->numBadFrees, badFrees + 1);

        // A count of 1 goes through the single-object release and 3 through the array one, so both
        // are exercised for each element type.
        if (n == 1)
            klKMA::heap_free_object(elements);
        else
            klKMA::heap_free_object_array(elements);
        EXPECT_EQ(liveBytes(), 0);
    }
}

bool isDefaultVector(const klVector4& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f && v.w == 1.0f;
}

TEST(KMA, EveryAllocatorRegistersItsTableSizeAndStartsItsElements)
{
    // The generic parameter lets one predicate serve the int, float, char and byte allocators.
    const auto zero = [](auto value) { return value == 0; };
    checkAllocator("int", klKMA::heap_alloc_object_int, 4, zero);
    checkAllocator("float", klKMA::heap_alloc_object_float, 4, zero);
    checkAllocator("klFloat", klKMA::heap_alloc_object_klFloat, 4, zero);
    checkAllocator("char", klKMA::heap_alloc_object_char, 1, zero);
    checkAllocator("klByte", klKMA::heap_alloc_object_klByte, 1, zero);
    checkAllocator("klVector4", klKMA::heap_alloc_object_klVector4, 16, isDefaultVector);
    // Index 7 of the texture arrays is sampled to show that initialisation reaches that far into
    // the vertex.
    checkAllocator("klVertex", klKMA::heap_alloc_object_klVertex, 224, [](const klVertex& v) {
        return isDefaultVector(v.position) && isDefaultVector(v.normal) && isDefaultVector(v.halfVector)
            && v.color.r == 1.0f && v.color.a == 1.0f && v.texCoord[7][1] == 0.0f && v.textureContext[7] == 0;
    });
    checkAllocator("klRGBAFloatColor", klKMA::heap_alloc_object_klRGBAFloatColor, 16,
        [](const klRGBAFloatColor& c) { return c.r == 1.0f && c.g == 1.0f && c.b == 1.0f && c.a == 1.0f; });
    checkAllocator("klRGBAByteColor", klKMA::heap_alloc_object_klRGBAByteColor, 4,
        [](const klRGBAByteColor& c) { return c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255; });
    checkAllocator("klRGBByteColor", klKMA::heap_alloc_object_klRGBByteColor, 3,
        [](const klRGBByteColor& c) { return c.r == 255 && c.g == 255 && c.b == 255; });
    checkAllocator("klUVTexture", klKMA::heap_alloc_object_klUVTexture, 8,
        [](const klUVTexture& t) { return t.u == 0.0f && t.v == 0.0f; });
    checkAllocator("klMeshFace", klKMA::heap_alloc_object_klMeshFace, 12,
        [](const klMeshFace& f) { return f.index[0] == 0 && f.index[1] == 0 && f.index[2] == 0; });
    checkAllocator("klFaceAttributs", klKMA::heap_alloc_object_klFaceAttributs, 4,
        [](const klFaceAttributs& a) { return a.materialId == 0; });
}

TEST(KMA, EitherReleaseFreesWhatItsAllocatorMade)
{
    // Run under the address sanitizer, a release that destroyed the wrong way would be reported.
    klLLKMA::_startup();
    klVertex* one = klKMA::heap_alloc_object_klVertex(1);
    klVertex* many = klKMA::heap_alloc_object_klVertex(4);
    // The releases are crossed on purpose: the single vertex goes to the array form and the four
    // vertices to the single-object form.
    klKMA::heap_free_object_array(one);
    klKMA::heap_free_object(many);
    EXPECT_EQ(liveBytes(), 0);
    EXPECT_EQ(klLLKMA::getHeapInfo()->numFrees, 2);

    klKMA::heap_free_object(nullptr);
    klKMA::heap_free_object_array(nullptr);
    // The cast passes a null of type int* where the calls above pass a bare nullptr.
    klKMA::heap_free_object(static_cast<int*>(nullptr));
    EXPECT_EQ(klLLKMA::getHeapInfo()->numFrees, 2) << "NULL is ignored";
}

TEST(KMA, StartAndStopAreLoggedAtTheDebugLevel)
{
    klTraceManager* log = klTraceManager::getInstance();
    log->_startup();
    klKMA::_startup();
    EXPECT_EQ(readFileText("Kelvane_0001.log"), "");

    // The startup above left the log empty at the initial severity. Only the pair of calls after
    // this change may appear in it.
    log->setTraceSeverity(KL_TRACE_DEBUG);
    klKMA::_startup();
    klKMA::_shutdown();
    // Times differ from run to run, so they are masked before the whole text is compared.
    EXPECT_EQ(maskLogTimes(readFileText("Kelvane_0001.log")),
        "<*>[DEBUG]#TIME#klKMA::_startup(): ok.#\n<*>[DEBUG]#TIME#klKMA::_shutdown(): ok.#\n");
}

} // namespace
