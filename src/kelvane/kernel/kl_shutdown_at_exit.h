#pragma once

/// Runs `_shutdown()` of a process-wide service when static objects are destroyed at exit. The
/// service itself is never destroyed, so whatever is destroyed after this guard finds it stopped
/// rather than gone. Made as a function-local static right after the service.
template <class Service> class klShutdownAtExit {
public:
    explicit klShutdownAtExit(Service* service)
        : m_service(service)
    {
    }
    ~klShutdownAtExit() { m_service->_shutdown(); }
    klShutdownAtExit(const klShutdownAtExit&) = delete;
    klShutdownAtExit& operator=(const klShutdownAtExit&) = delete;

private:
    Service* m_service;
};
