#include <kelvane/engine/kl_kma.h>

#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_color.h>
#include <kelvane/math/kl_vector4.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_face.h>

namespace {

// A single element is made as an array of one, so that either release may free it.
template <class T> T* allocate(int n)
{
    return klTrackedNewArray<T>(n, __FILE__, __LINE__);
}

template <class T> void release(T* p)
{
    klTrackedDeleteArray(p, __FILE__, __LINE__);
}

} // namespace

void klKMA::_startup()
{
    klTraceManager::getInstance()->writeTrace(
        KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, "klKMA::_startup(): ok.");
}

void klKMA::_shutdown()
{
    klTraceManager::getInstance()->writeTrace(
        KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, "klKMA::_shutdown(): ok.");
}

int* klKMA::heap_alloc_object_int(int n)
{
    return allocate<int>(n);
}

float* klKMA::heap_alloc_object_float(int n)
{
    return allocate<float>(n);
}

klFloat* klKMA::heap_alloc_object_klFloat(int n)
{
    return allocate<klFloat>(n);
}

char* klKMA::heap_alloc_object_char(int n)
{
    return allocate<char>(n);
}

klByte* klKMA::heap_alloc_object_klByte(int n)
{
    return allocate<klByte>(n);
}

klVector4* klKMA::heap_alloc_object_klVector4(int n)
{
    return allocate<klVector4>(n);
}

klVertex* klKMA::heap_alloc_object_klVertex(int n)
{
    return allocate<klVertex>(n);
}

klRGBAFloatColor* klKMA::heap_alloc_object_klRGBAFloatColor(int n)
{
    return allocate<klRGBAFloatColor>(n);
}

klRGBAByteColor* klKMA::heap_alloc_object_klRGBAByteColor(int n)
{
    return allocate<klRGBAByteColor>(n);
}

klRGBByteColor* klKMA::heap_alloc_object_klRGBByteColor(int n)
{
    return allocate<klRGBByteColor>(n);
}

klUVTexture* klKMA::heap_alloc_object_klUVTexture(int n)
{
    return allocate<klUVTexture>(n);
}

klMeshFace* klKMA::heap_alloc_object_klMeshFace(int n)
{
    return allocate<klMeshFace>(n);
}

klFaceAttributs* klKMA::heap_alloc_object_klFaceAttributs(int n)
{
    return allocate<klFaceAttributs>(n);
}

void klKMA::heap_free_object(int* p)
{
    release(p);
}

void klKMA::heap_free_object(float* p)
{
    release(p);
}

void klKMA::heap_free_object(char* p)
{
    release(p);
}

void klKMA::heap_free_object(klByte* p)
{
    release(p);
}

void klKMA::heap_free_object(klVector4* p)
{
    release(p);
}

void klKMA::heap_free_object(klVertex* p)
{
    release(p);
}

void klKMA::heap_free_object(klRGBAFloatColor* p)
{
    release(p);
}

void klKMA::heap_free_object(klRGBAByteColor* p)
{
    release(p);
}

void klKMA::heap_free_object(klRGBByteColor* p)
{
    release(p);
}

void klKMA::heap_free_object(klUVTexture* p)
{
    release(p);
}

void klKMA::heap_free_object(klMeshFace* p)
{
    release(p);
}

void klKMA::heap_free_object(klFaceAttributs* p)
{
    release(p);
}
