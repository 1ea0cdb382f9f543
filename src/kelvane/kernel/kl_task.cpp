/*
 * Implements the shared part of a task: its bounded name and the reset that lets its phases begin
 * again.
 */
#include <kelvane/kernel/kl_task.h>

#include <kelvane/kernel/kl_string.h>

klTask::klTask(const char* name)
{
    setName(name);
}

klTask::~klTask() = default;

void klTask::setName(const char* name)
{
    klCopyName(m_name, name);
}

void klTask::resetAllStates()
{
    m_initState = 0;
    m_startState = 0;
    m_stopState = 0;
    m_runState = 0;
    m_mustDieState = 0;
    m_killState = 0;
}
