/*
 * Creates, finds and destroys the shader programs, which it owns. Each adopted program stands in a
 * list, used for searches by name or file and for walking, and in an index from id to program and
 * list node; the two are changed together. A cache of the last program looked up answers repeated
 * requests, and the static s_renameWatched lets that program report a rename before its name is
 * lost. Whatever deletes a program must therefore also clear the cache when it points there.
 */
#include <kelvane/render/material/kl_shader_program_manager.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_tracked.h>

#include <cstring>
#include <string>

namespace {

// Passing a null pointer for %s is undefined, and a failed creation may have had a null source.
const char* printable(const char* text)
{
    return text != nullptr ? text : "";
}

bool supportsShadingLanguage()
{
    klRenderingCore* core = klRenderingCore::getInstance();
    return core != nullptr && core->_isHLSLSupported() != 0;
}

} // namespace

klShaderProgramManager* klShaderProgramManager::getInstance()
{
    static klShaderProgramManager instance;
    return &instance;
}

klShaderProgramManager::klShaderProgramManager() = default;

klShaderProgramManager::~klShaderProgramManager()
{
    // Does nothing unless started; after a real shutdown the list is empty and the second call
    // finds nothing to destroy.
    _shutdown();
    // Programs made without a start are still the manager's, and go with it.
    destroyAllShaderPrograms();
}

void klShaderProgramManager::_startup()
{
    if (m_started != 0)
        return;
    // Drops only the cache; programs created before the start stay listed.
    forget();
    klTraceManager::getInstance()->writeTrace(
        KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, "klShaderProgramManager::_startup(): ok.");
    m_started = 1;
}

void klShaderProgramManager::_shutdown()
{
    if (m_started == 0)
        return;
    destroyAllShaderPrograms();
    klTraceManager::getInstance()->writeTrace(
        KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, "klShaderProgramManager::_shutdown(): ok.");
    m_started = 0;
}

// Frees the program but leaves the list, index and cache alone, so callers take care of those.
// Once destroyShader() has run the handle is 0, and the destructor has no core program left to
// release.
void klShaderProgramManager::release(klShaderProgramObject* program)
{
    program->destroyShader();
    KL_TRACKED_DELETE(program);
}

// Enters the program in both containers or in neither: if the index refuses it, the list node is
// taken out again. On false the caller still holds the program and has to release it.
bool klShaderProgramManager::adopt(klShaderProgramObject* program)
{
    const int nodeId = m_programs.addNode(program);
    if (nodeId < 0)
        return false;
    if (!m_byId.insert(program->getShaderId(), {program, nodeId})) {
        m_programs.delNode(nodeId);
        return false;
    }
    return true;
}

int klShaderProgramManager::createShaderProgram(const char* source, int kind, const char* name)
{
    klTraceManager* log = klTraceManager::getInstance();
    if (!supportsShadingLanguage()) {
        log->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klShaderProgramManager::createShaderProgram(): your graphics hardware does not supports HLSL - "
            "shader program creation error.");
        return -1;
    }

    // A file kind with a null source counts as neither case and yields an empty program, as does
    // an unknown kind; a null source of the memory kind fails in loadShaderFromMemory().
    const bool fromFile = kind == KL_SHADER_PROGRAM_SOURCE_FILE && source != nullptr;
    const bool fromMemory = kind == KL_SHADER_PROGRAM_SOURCE_MEMORY;
    char baseName[KL_SHADER_PROGRAM_NAME_SIZE] = {};
    char fileName[KL_SHADER_PROGRAM_FILENAME_SIZE] = {};
    if (fromFile) {
        char fname[KL_MAX_FNAME];
        char ext[KL_MAX_EXT];
        klSplitPath(source, nullptr, nullptr, fname, ext);
        klCopyName(baseName, fname);
        // Only name and extension identify a file. With "a/sky.txt" loaded, asking for "b/sky.txt"
        // returns the same id, and the name argument is not applied.
        klCopyName(fileName, (std::string(fname) + ext).c_str());
        if (const klShaderProgramObject* loaded = findByFile(fileName)) {
            log->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
                "klShaderProgramManager::createShaderProgram(): shader program filename [%s] already loaded.",
                fileName);
            return loaded->getShaderId();
        }
    }

    auto* program = static_cast<klShaderProgramObject*>(
        klEntityFactory::getInstance()->createEntity("KL_ENTITY_SHADER_PROGRAM"));
    if (program == nullptr)
        return -1;
    int loaded = 1;
    if (fromFile) {
        program->setSourceFilename(fileName);
        // Named before loading because build() hands the name to the core. Without a name argument
        // a file program takes the file's base name, while a memory program keeps the default made
        // from its id.
        program->setName(name != nullptr ? name : baseName);
        loaded = program->loadShaderFromFile(source);
    } else if (fromMemory) {
        if (name != nullptr)
            program->setName(name);
        loaded = program->loadShaderFromMemory(source);
    }
    if (loaded != 1) {
        release(program);
        log->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klShaderProgramManager::createShaderProgram(): shader program creation error - source file "
            "[%s].",
            printable(source));
        return -1;
    }
    if (!adopt(program)) {
        release(program);
        return -1;
    }
    log->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klShaderProgramManager::createShaderProgram(): shader program creation ok - shaderID:%d - name:%s.",
        program->getShaderId(), program->getName());
    return program->getShaderId();
}

void klShaderProgramManager::destroy(klShaderProgramObject* program)
{
    // Has to precede the deletion, since the cache reads the name through its program pointer.
    if (program == m_cachedProgram)
        forget();
    // Fetched before the index entry goes, as the list node is removed last and the program can no
    // longer be asked by then.
    const int nodeId = m_byId.find(program->getShaderId())->nodeId;
    m_byId.erase(program->getShaderId());
    release(program);
    m_programs.delNode(nodeId);
}

void klShaderProgramManager::destroyShaderProgram(int id)
{
    const Entry* entry = m_byId.find(id);
    if (entry == nullptr) {
        klTraceManager::getInstance()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klShaderProgramManager::destroyShaderProgram(): shader program [%d] does not exist.", id);
        return;
    }
    // Copied out because destroy() erases the entry; the message is written first because it needs
    // the program's name.
    klShaderProgramObject* program = entry->program;
    klTraceManager::getInstance()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klShaderProgramManager::destroyShaderProgram(): shader program [%d - %s] destroyed.", id,
        program->getName());
    destroy(program);
}

void klShaderProgramManager::destroyShaderProgram(const char* name)
{
    klTraceManager* log = klTraceManager::getInstance();
    if (name == nullptr) {
        log->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klShaderProgramManager::destroyShaderProgram(): null name - error.");
        return;
    }
    // Searches by the names held now and bypasses the cache, which may still answer to a name its
    // program has given up.
    klShaderProgramObject* program = findByName(name);
    if (program == nullptr) {
        log->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klShaderProgramManager::destroyShaderProgram(): shader program [%s] does not exist.", name);
        return;
    }
    log->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klShaderProgramManager::destroyShaderProgram(): shader program [%s] destroyed.", name);
    destroy(program);
}

void klShaderProgramManager::destroyAllShaderPrograms()
{
    // The nodes stay in place during the loop, pointing to programs already deleted; list, index
    // and cache are emptied together afterwards.
    for (klShaderProgramObject* program : klListItems<klShaderProgramObject>(m_programs)) {
        klTraceManager::getInstance()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klShaderProgramManager::destroyAllShaderPrograms(): shader program [%s] destroyed.",
            program->getName());
        release(program);
    }
    m_programs.eraseList();
    m_byId.clear();
    forget();
}

klShaderProgramObject* klShaderProgramManager::getShaderProgram(int id)
{
    // An empty cache holds id -1 and a null program, so the -1 of a failed creation gives NULL
    // without a search.
    if (id == m_cachedId)
        return m_cachedProgram;
    const Entry* entry = m_byId.find(id);
    if (entry == nullptr)
        return nullptr;
    remember(id, entry->program);
    return entry->program;
}

klShaderProgramObject* klShaderProgramManager::getShaderProgram(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // An empty cache has an empty name, so an empty request ends here with NULL. After a rename
    // the cached program still answers to its former name; asking for the new one goes through the
    // search and refreshes the cache.
    if (std::strncmp(name, cachedName(), KL_SHADER_PROGRAM_NAME_SIZE - 1) == 0)
        return m_cachedProgram;
    klShaderProgramObject* program = findByName(name);
    if (program != nullptr)
        remember(program->getShaderId(), program);
    return program;
}

klShaderProgramObject* klShaderProgramManager::getShaderProgramByIndex(int i) const
{
    // The index is a position in the list, not a program id.
    return static_cast<klShaderProgramObject*>(m_programs.getNodeDataByIndex(i));
}

void klShaderProgramManager::remember(int id, klShaderProgramObject* program)
{
    m_cachedId = id;
    m_cachedProgram = program;
    // The name is not copied here: cachedName() reads it from the program until a rename is
    // announced, which saves a copy on each change of the cache.
    m_cachedNameKept = false;
    klShaderProgramObject::s_renameWatched = program;
}

void klShaderProgramManager::forget()
{
    m_cachedId = -1;
    m_cachedName[0] = '\0';
    // Makes cachedName() return the empty buffer instead of following the null program pointer.
    m_cachedNameKept = true;
    m_cachedProgram = nullptr;
    klShaderProgramObject::s_renameWatched = nullptr;
}

// Reached only through the watched program, so the cached pointer is set.
void klShaderProgramManager::keepCachedName()
{
    klCopyName(m_cachedName, m_cachedProgram->getName());
    m_cachedNameKept = true;
    // One copy is enough, so watching stops. A program cached as "sky" and renamed "sea", then
    // "sun", goes on answering to "sky".
    klShaderProgramObject::s_renameWatched = nullptr;
}

const char* klShaderProgramManager::cachedName() const
{
    return m_cachedNameKept ? m_cachedName : m_cachedProgram->getName();
}

klShaderProgramObject* klShaderProgramManager::findByFile(const char* fileName) const
{
    // Programs made from memory have no file name, and no file is known by an empty one.
    return klFindListItem<klShaderProgramObject>(m_programs, [&](const klShaderProgramObject* p) {
        return p->getSourceFilename()[0] != '\0'
            && std::strncmp(p->getSourceFilename(), fileName, KL_SHADER_PROGRAM_FILENAME_SIZE - 1) == 0;
    });
}

klShaderProgramObject* klShaderProgramManager::findByName(const char* name) const
{
    return klFindListItem<klShaderProgramObject>(m_programs, [&](const klShaderProgramObject* p) {
        // Compares the terminator too, so a wanted name longer than 63 characters matches no
        // stored name.
        return std::strncmp(p->getName(), name, KL_SHADER_PROGRAM_NAME_SIZE) == 0;
    });
}

void klShaderProgramManager::renumbered(const klShaderProgramObject* program, int oldId)
{
    const Entry* indexed = m_byId.find(oldId);
    // A program under construction is not indexed yet and leaves here.
    if (indexed == nullptr || indexed->program != program)
        return;
    // Copied because the pointer leads into the index, where the next line erases the entry. The
    // list node is unchanged: moving from id 5 to 9 only changes the key.
    const Entry entry = *indexed;
    m_byId.erase(oldId);
    // Should the index find no memory, the program stays listed and is destroyed with the
    // others; only the lookup by id misses it.
    m_byId.insert(program->getShaderId(), entry);
    // The cache would otherwise go on answering to the old id.
    if (m_cachedId == oldId)
        forget();
}
