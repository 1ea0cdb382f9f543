#include <kelvane/engine/plugin/kl_entity_factory.h>

#include <kelvane/kernel/kl_exception.h>
#include <kelvane/kernel/kl_trace_manager.h>

klEntityCreator::~klEntityCreator() = default;

klEntityFactory* klEntityFactory::getInstance()
{
    static klEntityFactory instance;
    return &instance;
}

klEntityFactory::klEntityFactory() = default;

klEntityFactory::~klEntityFactory() = default;

void klEntityFactory::_startup()
{
    m_numEntitiesCreated = 0;
    m_creators.init(KL_HASH_DEFAULT_SIZE);
    m_initialized = 1;
    klTraceManager::getInstance()->writeTrace(
        KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, "klEntityFactory::_startup(): ok.");
}

void klEntityFactory::_shutdown()
{
    m_creators.free();
    m_initialized = 0;
    klTraceManager::getInstance()->writeTrace(
        KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, "klEntityFactory::_shutdown(): ok.");
}

void klEntityFactory::registerCreator(const char* type, klEntityCreator* creator)
{
    if (type == nullptr)
        throw klException(KL_EXCEPTION_FACTORY_REGISTER_NULL_TYPE,
            "klEntityFactory::registerCreator() failed. NULL entity type.");
    klTraceManager::getInstance()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klEntityFactory::registerCreator(): register creator for [%s] ok.", type);
    m_creators.insert(type, creator);
}

void klEntityFactory::unregisterCreator(const char* type)
{
    if (type == nullptr)
        throw klException(KL_EXCEPTION_FACTORY_UNREGISTER_NULL_TYPE,
            "klEntityFactory::unregisterCreator() failed. NULL entity type.");
    klTraceManager::getInstance()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klEntityFactory::unregisterCreator(): unregister creator for [%s] ok.", type);
    m_creators.remove(type);
}

void* klEntityFactory::createEntity(const char* type)
{
    if (type == nullptr)
        throw klException(KL_EXCEPTION_FACTORY_CREATE_NULL_TYPE,
            "klEntityFactory::createEntity() failed. NULL entity type.");
    auto* creator = static_cast<klEntityCreator*>(m_creators.getData(type));
    if (creator == nullptr)
        throw klException(KL_EXCEPTION_FACTORY_NO_CREATOR,
            "klEntityFactory::createObject() invalid entity type: [%s].", type);
    ++m_numEntitiesCreated;
    klTraceManager::getInstance()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klEntityFactory::createEntity(): create [%s] entity ok - NumEntities created=[%d].", type,
        m_numEntitiesCreated);
    return creator->create();
}
