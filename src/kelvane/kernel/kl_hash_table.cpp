#include <kelvane/kernel/kl_hash_table.h>

#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_string.h>

#include <climits>
#include <cstring>
#include <new>

namespace {

constexpr int KL_HASH_POLICY_FLAG = 1 << 1;
constexpr std::size_t KL_HASH_KEY_LENGTH = sizeof(klHashTableEntry::strKey) - 1;

// A run of `count` zero-filled records from the tracked heap; NULL when the heap refuses or the
// byte count does not fit the heap's size argument.
template <class T> T* allocateRecords(int count)
{
    if (count < 1 || static_cast<std::size_t>(count) > INT_MAX / sizeof(T))
        return nullptr;
    return static_cast<T*>(KL_HEAP_ALLOC(static_cast<int>(sizeof(T)) * count));
}

// Visits the slots in probe order: from `start` up to the last slot, then from below `start`
// down to slot 0, until `visit` returns true.
template <class Visit> void probe(int start, int size, Visit visit)
{
    for (int i = start; i < size; ++i)
        if (visit(i))
            return;
    for (int i = start - 1; i >= 0; --i)
        if (visit(i))
            return;
}

} // namespace

// A lookup key: a number, or a text compared on at most 255 characters.
struct klHashTable::Key {
    std::uint32_t number;
    const char* text; // NULL for a numeric key

    bool matches(const klHashTableEntry& entry) const
    {
        if (text == nullptr)
            return entry.key == number;
        return std::strncmp(entry.strKey, text, KL_HASH_KEY_LENGTH) == 0;
    }
};

klHashTable::klHashTable()
    : m_flags(0)
    , m_buckets(nullptr)
    , m_slots(nullptr)
    , m_size(0)
    , m_collisions(0)
{
    init(KL_HASH_DEFAULT_SIZE);
}

klHashTable::~klHashTable()
{
    free();
}

int klHashTable::_hashFunc_u32(std::uint32_t key) const
{
    const auto mask = static_cast<std::uint32_t>(m_size - 1);
    return static_cast<int>(((key >> 8) ^ key) & mask);
}

int klHashTable::_hashFunc_str(const char* key) const
{
    if (key == nullptr)
        return 0;
    // Unsigned, so that a very long key wraps instead of overflowing; the low bits are the same.
    std::uint32_t sum = 0;
    for (const char* c = key; *c != '\0'; ++c)
        sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*c)));
    return static_cast<int>(sum & static_cast<std::uint32_t>(m_size - 1));
}

void klHashTable::init(int size)
{
    free();
    m_collisions = 0;
    if (isProbing()) {
        m_slots = allocateRecords<klHashTableEntry>(size);
        if (m_slots != nullptr)
            m_size = size;
        return;
    }
    m_buckets = allocateRecords<klLinkedList>(size);
    if (m_buckets == nullptr)
        return;
    for (int i = 0; i < size; ++i)
        new (&m_buckets[i]) klLinkedList();
    m_size = size;
}

void klHashTable::free()
{
    if (m_buckets != nullptr) {
        for (int i = 0; i < m_size; ++i) {
            for (klHashTableEntry* entry : klListItems<klHashTableEntry>(m_buckets[i]))
                KL_HEAP_FREE(entry);
            m_buckets[i].~klLinkedList();
        }
        KL_HEAP_FREE(m_buckets);
        m_buckets = nullptr;
    }
    if (m_slots != nullptr) {
        KL_HEAP_FREE(m_slots);
        m_slots = nullptr;
    }
    m_size = 0;
    m_collisions = 0;
}

void klHashTable::setCollisionPolicy(int policy)
{
    if (policy == KL_HASH_CHAINED_LISTS)
        m_flags &= ~KL_HASH_POLICY_FLAG;
    else if (policy == KL_HASH_LINEAR_PROBING)
        m_flags |= KL_HASH_POLICY_FLAG;
}

int klHashTable::getCollisionPolicy() const
{
    return isProbing() ? KL_HASH_LINEAR_PROBING : KL_HASH_CHAINED_LISTS;
}

bool klHashTable::isProbing() const
{
    return (m_flags & KL_HASH_POLICY_FLAG) != 0;
}

// -1 when the structures of the current policy are missing, or when an overriding hash function
// gives an index outside the table.
int klHashTable::indexOf(const Key& key) const
{
    if (isProbing() ? m_slots == nullptr : m_buckets == nullptr)
        return -1;
    const int index = key.text != nullptr ? _hashFunc_str(key.text) : _hashFunc_u32(key.number);
    return index >= 0 && index < m_size ? index : -1;
}

void klHashTable::insertEntry(const Key& key, void* data)
{
    const int index = indexOf(key);
    if (index < 0)
        return;
    klHashTableEntry* entry = nullptr;
    if (isProbing()) {
        probe(index, m_size, [&](int slot) {
            if (m_slots[slot].data == nullptr) {
                entry = &m_slots[slot];
                return true;
            }
            ++m_collisions;
            return false;
        });
        if (entry == nullptr || data == nullptr)
            return;
    } else {
        entry = allocateRecords<klHashTableEntry>(1);
        if (entry == nullptr)
            return;
        if (m_buckets[index].addNode(entry) < 0) {
            KL_HEAP_FREE(entry);
            return;
        }
        if (m_buckets[index].getSize() >= 2)
            ++m_collisions;
    }
    entry->key = key.text != nullptr ? 0 : key.number;
    klCopyName(entry->strKey, key.text);
    entry->data = data;
}

klHashTableEntry* klHashTable::findEntry(const Key& key) const
{
    const int index = indexOf(key);
    if (index < 0)
        return nullptr;
    klHashTableEntry* found = nullptr;
    if (isProbing()) {
        probe(index, m_size, [&](int slot) {
            if (m_slots[slot].data != nullptr && key.matches(m_slots[slot]))
                found = &m_slots[slot];
            return found != nullptr;
        });
        return found;
    }
    return klFindListItem<klHashTableEntry>(
        m_buckets[index], [&](const klHashTableEntry* entry) { return key.matches(*entry); });
}

void klHashTable::removeEntry(const Key& key)
{
    const int index = indexOf(key);
    if (index < 0)
        return;
    if (isProbing()) {
        klHashTableEntry* slot = findEntry(key);
        if (slot != nullptr)
            std::memset(slot, 0, sizeof(*slot));
        return;
    }
    klLinkedList& bucket = m_buckets[index];
    for (bucket.setIterator(0); bucket.getIterator() != nullptr; bucket.incIterator()) {
        auto* entry = static_cast<klHashTableEntry*>(bucket.getIteratorData());
        if (key.matches(*entry)) {
            bucket.eraseIteratorNode();
            KL_HEAP_FREE(entry);
            return;
        }
    }
}

void klHashTable::insert(std::uint32_t key, void* data)
{
    insertEntry(Key {key, nullptr}, data);
}

void klHashTable::insert(const char* key, void* data)
{
    insertEntry(Key {0, key != nullptr ? key : ""}, data);
}

void klHashTable::remove(std::uint32_t key)
{
    removeEntry(Key {key, nullptr});
}

void klHashTable::remove(const char* key)
{
    removeEntry(Key {0, key != nullptr ? key : ""});
}

void* klHashTable::getData(std::uint32_t key) const
{
    const klHashTableEntry* entry = findEntry(Key {key, nullptr});
    return entry != nullptr ? entry->data : nullptr;
}

void* klHashTable::getData(const char* key) const
{
    const klHashTableEntry* entry = findEntry(Key {0, key != nullptr ? key : ""});
    return entry != nullptr ? entry->data : nullptr;
}
