#pragma once

#include <kelvane/kernel/kl_llkma.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

/// Tracked ownership: objects and arrays that the kernel makes with `new` for keeping are
/// registered with the allocation tracker at once, and unregistered just before they are
/// deleted, so the leak report at shutdown names whatever is still alive.
///
/// Making and destroying by hand (the macros name the calling line):
///
///     klMesh* mesh = KL_TRACKED_NEW(klMesh);            // new klMesh(), registered
///     klFont* font = KL_TRACKED_NEW(klFont, name, 12);  // constructor arguments follow the type
///     KL_TRACKED_DELETE(mesh);                          // unregistered, then deleted; NULL is ignored
///
/// Owning, for members and locals (move-only; destruction or `reset` unregisters and deletes):
///
///     klTrackedPtr<klMesh> mesh = KL_MAKE_TRACKED(klMesh);
///     klTrackedArray<klVector4> normals = KL_MAKE_TRACKED_ARRAY(klVector4, faceCount);
///     klTrackedBlock pixels = KL_MAKE_TRACKED_BLOCK(width * height * 4);   // heap_alloc block
///
/// `release()` hands the object out still registered: whoever receives it destroys it with
/// KL_TRACKED_DELETE (or adopts it into another owner); a block from `klTrackedBlock::release`
/// goes back with `klLLKMA::heap_free`. An object is registered under `sizeof` of the type it
/// was made as, and may be deleted through a base pointer when the base has a virtual destructor.
/// Failing memory gives NULL (an empty owner), never an exception; a throwing constructor throws
/// before anything is registered.

/// Makes a `T` with `new`, registered under sizeof(T). NULL when memory runs out.
template <class T, class... Args> T* klTrackedNew(const char* file, int line, Args&&... args)
{
    T* object = new (std::nothrow) T(std::forward<Args>(args)...);
    klLLKMA::_kernel_track_heap_alloc(object, static_cast<std::uint32_t>(sizeof(T)), file, line);
    return object;
}

/// Unregisters and deletes an object of `klTrackedNew`. NULL is ignored. An object that was never
/// registered is deleted all the same.
template <class T> void klTrackedDelete(T* object, const char* file, int line)
{
    if (object == nullptr)
        return;
    // The record holds the address of the whole object, which a base pointer need not share.
    const void* whole = object;
    if constexpr (std::is_polymorphic_v<T>)
        whole = dynamic_cast<const void*>(object);
    // The tracker only compares the address; it never writes through it.
    klLLKMA::_kernel_track_heap_free(const_cast<void*>(whole), file, line);
    delete object;
}

/// Makes `count` elements with array `new`, each value-initialised (its default constructor, or
/// zero for plain types), registered under count * sizeof(T). NULL for a count below 1 or when
/// memory runs out.
template <class T> T* klTrackedNewArray(int count, const char* file, int line)
{
    if (count < 1)
        return nullptr;
    T* elements = new (std::nothrow) T[static_cast<std::size_t>(count)]();
    // An array of pointers holds `count` pointers: sizeof(T) is meant when T is a pointer too.
    const std::size_t bytes
        = sizeof(T) * static_cast<std::size_t>(count); // NOLINT(bugprone-sizeof-expression)
    klLLKMA::_kernel_track_heap_alloc(elements, static_cast<std::uint32_t>(bytes), file, line);
    return elements;
}

/// Unregisters and deletes an array of `klTrackedNewArray`, as the type it was made with. NULL is
/// ignored.
template <class T> void klTrackedDeleteArray(T* elements, const char* file, int line)
{
    if (elements == nullptr)
        return;
    klLLKMA::_kernel_track_heap_free(elements, file, line);
    delete[] elements;
}

/// An owner of `U` may hand its object to an owner of `T` when `T` is `U` (perhaps made const) or
/// a base of `U` whose virtual destructor destroys the whole object; through any other base the
/// delete would destroy only a part.
template <class U, class T>
inline constexpr bool klTrackedDestroysWhole
    = std::is_same_v<std::remove_cv_t<U>, std::remove_cv_t<T>> || std::has_virtual_destructor_v<T>;
template <class U, class T>
concept klTrackedUpcast = std::is_convertible_v<U*, T*> && klTrackedDestroysWhole<U, T>;

/// Sole owner of one tracked object (or of none).
template <class T> class klTrackedPtr {
public:
    klTrackedPtr() = default;
    /// Adopts an object that is already registered, such as one from `klTrackedNew`.
    explicit klTrackedPtr(T* registered) noexcept
        : m_object(registered)
    {
    }
    klTrackedPtr(klTrackedPtr&& other) noexcept
        : m_object(other.release())
    {
    }
    /// Takes over from an owner of a derived type (see `klTrackedUpcast`).
    template <klTrackedUpcast<T> U>
    klTrackedPtr(klTrackedPtr<U>&& other) noexcept
        : m_object(other.release())
    {
    }
    klTrackedPtr& operator=(klTrackedPtr&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    ~klTrackedPtr() { reset(); }
    klTrackedPtr(const klTrackedPtr&) = delete;
    klTrackedPtr& operator=(const klTrackedPtr&) = delete;

    /// Destroys the object owned so far (unregistered, then deleted) and adopts `registered`.
    void reset(T* registered = nullptr)
    {
        T* previous = m_object;
        m_object = registered;
        klTrackedDelete(previous, __FILE__, __LINE__);
    }
    /// Gives the object up, still registered; the owner is then empty.
    T* release() noexcept { return std::exchange(m_object, nullptr); }

    T* get() const noexcept { return m_object; }
    T& operator*() const noexcept { return *m_object; }
    T* operator->() const noexcept { return m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

/// Sole owner of one tracked array and its element count (or of none).
template <class T> class klTrackedArray {
public:
    klTrackedArray() = default;
    /// Adopts `count` elements from `klTrackedNewArray`; a NULL array leaves the owner empty.
    klTrackedArray(T* registered, int count) noexcept
        : m_elements(registered)
        , m_count(registered != nullptr ? count : 0)
    {
    }
    klTrackedArray(klTrackedArray&& other) noexcept
        : m_elements(std::exchange(other.m_elements, nullptr))
        , m_count(std::exchange(other.m_count, 0))
    {
    }
    klTrackedArray& operator=(klTrackedArray&& other) noexcept
    {
        const int count = std::exchange(other.m_count, 0);
        reset(std::exchange(other.m_elements, nullptr), count);
        return *this;
    }
    ~klTrackedArray() { reset(); }
    klTrackedArray(const klTrackedArray&) = delete;
    klTrackedArray& operator=(const klTrackedArray&) = delete;

    /// Destroys the array owned so far and adopts `registered` with its `count`.
    void reset(T* registered = nullptr, int count = 0)
    {
        T* previous = m_elements;
        m_elements = registered;
        m_count = registered != nullptr ? count : 0;
        klTrackedDeleteArray(previous, __FILE__, __LINE__);
    }
    /// Gives the array up, still registered; the owner is then empty.
    T* release() noexcept
    {
        m_count = 0;
        return std::exchange(m_elements, nullptr);
    }

    T* get() const noexcept { return m_elements; }
    int size() const noexcept { return m_count; }
    T& operator[](int index) const noexcept { return m_elements[index]; }
    T* begin() const noexcept { return m_elements; }
    T* end() const noexcept { return m_elements + m_count; }
    explicit operator bool() const noexcept { return m_elements != nullptr; }

private:
    T* m_elements = nullptr;
    int m_count = 0;
};

/// `count` tracked elements straight into their owner (see `klTrackedNewArray`).
template <class T> klTrackedArray<T> klMakeTrackedArray(int count, const char* file, int line)
{
    return klTrackedArray<T>(klTrackedNewArray<T>(count, file, line), count);
}

/// Sole owner of one zero-filled block of the tracked heap (or of none), released with
/// `klLLKMA::heap_free`.
class klTrackedBlock {
public:
    klTrackedBlock() = default;
    /// `size` zero bytes from `klLLKMA::heap_alloc`; empty when it refuses.
    klTrackedBlock(int size, const char* file, int line)
        : m_data(static_cast<klByte*>(klLLKMA::heap_alloc(size, file, line)))
        , m_size(m_data != nullptr ? size : 0)
    {
    }
    /// Adopts a block of `heap_alloc` of `size` bytes, such as one handed across a border.
    klTrackedBlock(void* block, int size) noexcept
        : m_data(static_cast<klByte*>(block))
        , m_size(block != nullptr ? size : 0)
    {
    }
    klTrackedBlock(klTrackedBlock&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr))
        , m_size(std::exchange(other.m_size, 0))
    {
    }
    klTrackedBlock& operator=(klTrackedBlock&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_data = std::exchange(other.m_data, nullptr);
            m_size = std::exchange(other.m_size, 0);
        }
        return *this;
    }
    ~klTrackedBlock() { reset(); }
    klTrackedBlock(const klTrackedBlock&) = delete;
    klTrackedBlock& operator=(const klTrackedBlock&) = delete;

    /// Releases the block; the owner is then empty.
    void reset()
    {
        klLLKMA::heap_free(std::exchange(m_data, nullptr), __FILE__, __LINE__);
        m_size = 0;
    }
    /// Gives the block up; the receiver releases it with `klLLKMA::heap_free`.
    klByte* release() noexcept
    {
        m_size = 0;
        return std::exchange(m_data, nullptr);
    }

    klByte* data() const noexcept { return m_data; }
    int size() const noexcept { return m_size; }
    explicit operator bool() const noexcept { return m_data != nullptr; }

private:
    klByte* m_data = nullptr;
    int m_size = 0;
};

/// Tracked making and destroying that name the calling line. Constructor arguments follow the
/// type; a type whose name holds a comma needs an alias first.
#define KL_TRACKED_NEW(T, ...) klTrackedNew<T>(__FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define KL_TRACKED_DELETE(object) klTrackedDelete((object), __FILE__, __LINE__)
#define KL_TRACKED_NEW_ARRAY(T, count) klTrackedNewArray<T>((count), __FILE__, __LINE__)
#define KL_TRACKED_DELETE_ARRAY(elements) klTrackedDeleteArray((elements), __FILE__, __LINE__)

/// The same, straight into an owner.
#define KL_MAKE_TRACKED(T, ...) klTrackedPtr<T>(KL_TRACKED_NEW(T __VA_OPT__(, ) __VA_ARGS__))
#define KL_MAKE_TRACKED_ARRAY(T, count) klMakeTrackedArray<T>((count), __FILE__, __LINE__)
#define KL_MAKE_TRACKED_BLOCK(size) klTrackedBlock((size), __FILE__, __LINE__)
