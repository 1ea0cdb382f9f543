#pragma once

#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kl_api.h>

class klTask;
struct klTaskTrigger;

/// A small cooperative state machine for the host: each `run` drives every registered task one
/// step through its phases (see `klTask`) and removes the tasks that ask to die. Tasks are not
/// owned: the scheduler never deletes one. It runs on the thread that calls it; a task's phases
/// must not add or remove tasks of the scheduler that runs them (a task that is done sets its
/// must-die state).
class KL_API klScheduler {
public:
    klScheduler() = default;
    klScheduler(const klScheduler&) = delete;
    klScheduler& operator=(const klScheduler&) = delete;

    /// Nothing to do: the scheduler is ready once built and holds nothing to release.
    void startup() { }
    void shutdown() { }

    /// Gives `task` the next process-wide id and appends it. NULL is ignored.
    void addTask(klTask* task);
    /// Takes the first task whose name matches `name` in at most 128 characters off the list,
    /// without killing or deleting it. NULL or an unknown name changes nothing.
    void removeTask(const char* name);

    /// Two passes over the tasks in list order. First each task gets one phase: `initTask` until
    /// its init state is 1, then `startTask` until its start state is 1, then `runTask` while its
    /// stop state is not 1, then `stopTask`. Then each task whose must-die state is 1 gets
    /// `killTask` and leaves the list. `trigger` is handed to every phase as it is.
    void run(klTaskTrigger* trigger);
    /// Calls `killTask(NULL)` on every task in list order, then empties the list.
    void killAllTasks();

    /// 1 when every task's init state is 1 (also when there is no task), else 0.
    int areAllTasksInitialized() const;
    int getNumberOfTasks() const { return m_tasks.getSize(); }

private:
    static void stepTask(klTask& task, klTaskTrigger* trigger);
    void removeDyingTasks(klTaskTrigger* trigger);

    klLinkedList m_tasks;
};
