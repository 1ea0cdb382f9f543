#pragma once

#include <kelvane/kl_api.h>

#include <cstddef>

class klVector4;
class klVertex;
class klRGBAFloatColor;
class klRGBAByteColor;
class klRGBByteColor;
class klUVTexture;
struct klMeshFace;
struct klFaceAttributs;

/// Typed arrays for host programs, made with `new` and registered with the allocation tracker,
/// so that whatever a host forgets shows in the leak report at shutdown. The kernel itself does
/// not use them.
///
/// Each allocator makes `n` elements and registers them under n times the element size: NULL
/// (and nothing registered) for `n` below 1 or when memory runs out. Elements are built by their
/// default constructor, which gives vectors (0, 0, 0, 1), float colours (1, 1, 1, 1), byte
/// colours all 255 and texture pairs (0, 0); numbers, characters, faces and face attributes start
/// at 0.
///
/// The release takes the pointer as the allocator typed it: that type tells it which elements
/// to destroy, so there is one `heap_free_object` and one `heap_free_object_array` for each
/// element type. One element and `n` elements are made alike, so either release frees what its
/// allocator made, whatever `n` was. NULL is ignored; the pointer is unregistered first.
class KL_API klKMA {
public:
    /// Only log that the allocators are ready, or no longer needed.
    static void _startup();
    static void _shutdown();

    static int* heap_alloc_object_int(int n);
    static float* heap_alloc_object_float(int n);
    static klFloat* heap_alloc_object_klFloat(int n);
    static char* heap_alloc_object_char(int n);
    static klByte* heap_alloc_object_klByte(int n);
    static klVector4* heap_alloc_object_klVector4(int n);
    static klVertex* heap_alloc_object_klVertex(int n);
    static klRGBAFloatColor* heap_alloc_object_klRGBAFloatColor(int n);
    static klRGBAByteColor* heap_alloc_object_klRGBAByteColor(int n);
    static klRGBByteColor* heap_alloc_object_klRGBByteColor(int n);
    static klUVTexture* heap_alloc_object_klUVTexture(int n);
    static klMeshFace* heap_alloc_object_klMeshFace(int n);
    static klFaceAttributs* heap_alloc_object_klFaceAttributs(int n);

    static void heap_free_object(int* p);
    static void heap_free_object(float* p);
    static void heap_free_object(char* p);
    static void heap_free_object(klByte* p);
    static void heap_free_object(klVector4* p);
    static void heap_free_object(klVertex* p);
    static void heap_free_object(klRGBAFloatColor* p);
    static void heap_free_object(klRGBAByteColor* p);
    static void heap_free_object(klRGBByteColor* p);
    static void heap_free_object(klUVTexture* p);
    static void heap_free_object(klMeshFace* p);
    static void heap_free_object(klFaceAttributs* p);
    static void heap_free_object(std::nullptr_t) { }

    /// Either release frees what the allocator made; this one reads better beside an array.
    template <class T> static void heap_free_object_array(T* p) { heap_free_object(p); }
    static void heap_free_object_array(std::nullptr_t) { }
};
