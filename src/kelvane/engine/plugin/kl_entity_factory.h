#pragma once

#include <kelvane/kernel/kl_hash_table.h>
#include <kelvane/kl_api.h>

/// Makes one kind of object for the entity factory. A creator holds no data; `create()` returns
/// a new object, already registered with the allocation tracker, that belongs to the caller, or
/// NULL when memory runs out.
class KL_API klEntityCreator {
public:
    klEntityCreator() = default;
    klEntityCreator(const klEntityCreator&) = default;
    klEntityCreator& operator=(const klEntityCreator&) = default;
    /// Virtual, so that whoever owns creators can delete them through this base.
    virtual ~klEntityCreator();

    virtual void* create() = 0;
};

/// Makes objects and resources by their type key ("KL_OBJECT_CAMERA", "KL_ENTITY_MATERIAL", ...).
/// One process-wide instance maps each key to a creator; it never owns the creators (the engine
/// makes its own at start-up and deletes them at shutdown), and hosts may register their own.
/// Keys are compared on at most 255 characters. Host thread only; nothing is locked.
///
/// Exceptions, thrown by value and never caught here: `KL_EXCEPTION_FACTORY_REGISTER_NULL_TYPE`,
/// `KL_EXCEPTION_FACTORY_UNREGISTER_NULL_TYPE`, `KL_EXCEPTION_FACTORY_CREATE_NULL_TYPE` for a NULL
/// key, and `KL_EXCEPTION_FACTORY_NO_CREATOR` for a key that no creator serves.
class KL_API klEntityFactory {
public:
    /// Built on first use, destroyed at process exit.
    static klEntityFactory* getInstance();

    klEntityFactory(const klEntityFactory&) = delete;
    klEntityFactory& operator=(const klEntityFactory&) = delete;

    /// A fresh, empty creator table and a created-entity count of 0.
    void _startup();
    /// Forgets every creator without deleting it. A second call finds an empty table and only logs.
    void _shutdown();

    /// Adds `creator` (not owned; NULL is kept like any other and serves nothing) under `type`.
    /// A key registered twice keeps serving the first creator until that one is unregistered.
    void registerCreator(const char* type, klEntityCreator* creator);
    /// Forgets the first creator registered under `type`, without deleting it; an unknown key
    /// changes nothing.
    void unregisterCreator(const char* type);
    /// The new object that the creator of `type` makes, to be cast to the class of that key and
    /// owned by the caller. Every call that finds a creator counts, and is logged, before the
    /// object is made: NULL when memory runs out.
    void* createEntity(const char* type);

private:
    klEntityFactory();
    ~klEntityFactory();

    int m_initialized = 0;
    klHashTable m_creators;
    int m_numEntitiesCreated = 0;
};
