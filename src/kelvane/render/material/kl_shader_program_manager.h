#pragma once

#include <kelvane/kernel/kl_id_index.h>
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kl_api.h>
#include <kelvane/render/material/kl_shader_program.h>

/// What `klShaderProgramManager::createShaderProgram` is given as its source.
enum KL_SHADER_PROGRAM_SOURCE : int {
    KL_SHADER_PROGRAM_SOURCE_FILE = 1, ///< the path of a program file
    KL_SHADER_PROGRAM_SOURCE_MEMORY = 2, ///< a program text
};

/// Owns every GPU program of the process, in creation order, and gives them out by id, by name
/// or by position. One instance, built on first use and destroyed at process exit, which shuts
/// it down and destroys whatever programs remain, started or not.
///
/// Programs are known by id (constant time, however many there are) and by name. The last
/// program found is remembered, by id and by the name it had then: a name lookup that matches
/// the remembered name (63 characters compared) answers the remembered program even after it
/// was renamed. Destroying a program forgets it. A program file is known by its file name and
/// extension alone, so the same file from another folder is the program already loaded.
///
/// Creation needs a current rendering core that supports a shading language; with none (the
/// NULL core included) every creation fails with -1. Name arguments may be NULL, which names
/// no program. Used from the rendering thread only.
class KL_API klShaderProgramManager {
public:
    static klShaderProgramManager* getInstance();

    /// Forgets the last program found and marks the manager started, once.
    void _startup();
    /// When started: destroys every program and clears the mark.
    void _shutdown();

    /// `kind` KL_SHADER_PROGRAM_SOURCE_FILE: `source` is a program file; the program is named
    /// `name`, or after the file's base name when `name` is NULL. A file of the same name and
    /// extension already loaded gives that program's id and makes nothing.
    /// KL_SHADER_PROGRAM_SOURCE_MEMORY: `source` is a program text (not changed); the program is
    /// named `name`, or keeps its default name. Another kind, or a file kind with a NULL source,
    /// makes a program with nothing built. Returns the program's id; -1, with nothing made, when
    /// the core has no shading language or the program could not be built.
    /// Programs come from the entity factory's "KL_ENTITY_SHADER_PROGRAM" creator (tracked
    /// `new`); with none registered the factory's klException passes to the caller.
    int createShaderProgram(const char* source, int kind, const char* name);

    /// Release the program's core program and destroy it. Messages only when there is none.
    void destroyShaderProgram(int id);
    void destroyShaderProgram(const char* name);
    void destroyAllShaderPrograms();

    /// NULL when there is no such program. A name is compared in 64 characters.
    klShaderProgramObject* getShaderProgram(int id);
    klShaderProgramObject* getShaderProgram(const char* name);
    /// The program at `i` in creation order; NULL outside 0 to count - 1.
    klShaderProgramObject* getShaderProgramByIndex(int i) const;
    int getNumberOfShaderPrograms() const { return m_programs.getSize(); }

    klShaderProgramManager(const klShaderProgramManager&) = delete;
    klShaderProgramManager& operator=(const klShaderProgramManager&) = delete;

private:
    friend class klShaderProgramObject;

    klShaderProgramManager();
    ~klShaderProgramManager();

    // Releases the program's core program, then unregisters and deletes it.
    static void release(klShaderProgramObject* program);
    // Lists a new program; false, leaving it unlisted, when memory runs out.
    bool adopt(klShaderProgramObject* program);
    // Destroys a listed program and takes it off the list, the index and the cache.
    void destroy(klShaderProgramObject* program);
    // A listed program took a new id: the index and the cache follow it.
    void renumbered(const klShaderProgramObject* program, int oldId);
    void remember(int id, klShaderProgramObject* program);
    void forget();
    // The remembered program is about to be renamed: the name the cache answers to is kept.
    void keepCachedName();
    const char* cachedName() const;
    klShaderProgramObject* findByFile(const char* fileName) const;
    klShaderProgramObject* findByName(const char* name) const;

    klLinkedList m_programs;
    // Beside the list, for lookups by id: the program and its node in the list.
    struct Entry {
        klShaderProgramObject* program;
        int nodeId;
    };
    klIdIndex<Entry> m_byId;
    int m_started = 0;
    int m_cachedId = -1;
    // The cache answers to the name its program had when it was found. Until that program is
    // renamed this is its present name, so the name is copied only on a rename, and a lookup by
    // id never has to read the program itself.
    char m_cachedName[KL_SHADER_PROGRAM_NAME_SIZE] = {};
    bool m_cachedNameKept = true;
    klShaderProgramObject* m_cachedProgram = nullptr;
};
