#pragma once

#include <kelvane/kl_api.h>

#include <cstdint>

class klLinkedList;

/// One entry of a `klHashTable`, zero-filled from the tracked heap. A string entry has the
/// numeric key 0; a numeric entry has an empty string key.
struct klHashTableEntry {
    std::uint32_t key;
    char strKey[256]; ///< at most 255 characters, always terminated
    void* data; ///< not owned; in the slot array NULL marks a free slot
};

/// Collision policies of `klHashTable::setCollisionPolicy`.
inline constexpr int KL_HASH_CHAINED_LISTS = 0;
inline constexpr int KL_HASH_LINEAR_PROBING = 1;
/// The size the constructor gives a table.
inline constexpr int KL_HASH_DEFAULT_SIZE = 1021;

/// A table from 32-bit or string keys to untyped pointers, which it never owns. Entries collide
/// either into chained lists, one per index, or by linear probing in a fixed array of slots.
///
/// Indices are the hash AND (size - 1) whatever the size, so only a power-of-two size uses every
/// index: with the default 1,021 only the 256 multiples of 4 occur. Keys are not unique: insert
/// adds an entry beside any equal one, and lookups and removals take the first match in probe or
/// list order. String keys compare on at most 255 characters; a NULL string key is the empty one.
class KL_API klHashTable {
public:
    /// A chained table of `KL_HASH_DEFAULT_SIZE` indices.
    klHashTable();
    /// Frees the table's own memory, never the data.
    virtual ~klHashTable();
    klHashTable(const klHashTable&) = delete;
    klHashTable& operator=(const klHashTable&) = delete;

    /// ((key >> 8) XOR key) AND (size - 1).
    virtual int _hashFunc_u32(std::uint32_t key) const;
    /// The sum of the characters as signed 8-bit values, AND (size - 1); 0 for NULL or "".
    virtual int _hashFunc_str(const char* key) const;

    /// Empties the table, zeroes the collision count and makes `size` empty lists or free slots,
    /// as the current policy asks. A `size` below 1, or memory refused, leaves the table empty
    /// with size 0: inserts are then dropped and lookups find nothing.
    void init(int size);
    /// Frees every entry, the lists and the slots (never the data); size and collision count 0.
    void free();

    /// `policy` 0 or 1 (other values are ignored). It takes effect at the next `init`; until
    /// then inserts are dropped and lookups find nothing unless the structures of the new policy
    /// are already there.
    void setCollisionPolicy(int policy);
    int getCollisionPolicy() const;

    /// Adds an entry, with no check for an equal key. Under linear probing the entry takes the
    /// first free slot from its index up to the last slot, then from below its index down to slot
    /// 0, and every occupied slot passed counts a collision; with no free slot, or with NULL
    /// `data`, it takes no slot. Under chaining a collision is counted when the list of its index
    /// then holds two or more entries.
    void insert(std::uint32_t key, void* data);
    /// As above; the key is copied, at most 255 characters of it.
    void insert(const char* key, void* data);
    /// Removes the first entry that matches.
    void remove(std::uint32_t key);
    void remove(const char* key);
    /// The data of the first entry that matches, or NULL. Probing looks through every occupied
    /// slot in the probe order of insert; free slots never match.
    void* getData(std::uint32_t key) const;
    void* getData(const char* key) const;

    int getCollisions() const { return m_collisions; }

private:
    struct Key;

    bool isProbing() const;
    int indexOf(const Key& key) const;
    void insertEntry(const Key& key, void* data);
    klHashTableEntry* findEntry(const Key& key) const;
    void removeEntry(const Key& key);

    int m_flags;
    klLinkedList* m_buckets;
    klHashTableEntry* m_slots;
    int m_size;
    int m_collisions;
};
