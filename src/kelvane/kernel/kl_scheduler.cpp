/*
 * Drives cooperative tasks held as unowned pointers in one linked list. A run first gives each
 * task one phase, then sweeps out those that asked to die, so a task can work and be removed in
 * the same run.
 */
#include <kelvane/kernel/kl_scheduler.h>

#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_task.h>

#include <cstring>

void klScheduler::addTask(klTask* task)
{
    if (task == nullptr)
        return;
    task->setId(klGlobalIdGenerator());
    m_tasks.addNode(task);
}

void klScheduler::removeTask(const char* name)
{
    if (name == nullptr)
        return;
    // Uses the list's own iterator because the erase acts on the node it stands at. Later tasks of
    // the same name stay.
    for (m_tasks.setIterator(0); m_tasks.getIterator() != nullptr; m_tasks.incIterator()) {
        const auto* task = static_cast<const klTask*>(m_tasks.getIteratorData());
        if (std::strncmp(task->getName(), name, klTask::NAME_CAPACITY) == 0) {
            m_tasks.eraseIteratorNode();
            return;
        }
    }
}

void klScheduler::run(klTaskTrigger* trigger)
{
    for (klTask* task : klListItems<klTask>(m_tasks))
        stepTask(*task, trigger);
    removeDyingTasks(trigger);
}

void klScheduler::killAllTasks()
{
    for (klTask* task : klListItems<klTask>(m_tasks))
        task->killTask(nullptr);
    m_tasks.eraseList();
}

int klScheduler::areAllTasksInitialized() const
{
    for (const klTask* task : klListItems<klTask>(m_tasks))
        if (task->getInitState() != 1)
            return 0;
    return 1;
}

void klScheduler::stepTask(klTask& task, klTaskTrigger* trigger)
{
    // The states are tested in order, one phase a run: a task that sets its init state to 1 here
    // is started on the next run.
    if (task.getInitState() != 1)
        task.initTask(trigger);
    else if (task.getStartState() != 1)
        task.startTask(trigger);
    else if (task.getStopState() != 1)
        task.runTask(trigger);
    else
        task.stopTask(trigger);
}

void klScheduler::removeDyingTasks(klTaskTrigger* trigger)
{
    // The header has no increment: after an erase, the loop relies on the list having moved its
    // iterator to the next node.
    for (m_tasks.setIterator(0); m_tasks.getIterator() != nullptr;) {
        auto* task = static_cast<klTask*>(m_tasks.getIteratorData());
        if (task->getMustDieState() != 1) {
            m_tasks.incIterator();
            continue;
        }
        task->killTask(trigger);
        m_tasks.eraseIteratorNode();
    }
}
