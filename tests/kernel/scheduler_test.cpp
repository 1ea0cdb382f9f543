/*
 * Drives the scheduler with scripted tasks and compares the calls it makes with an expected list.
 * A scheduler run picks a task's phase from the task's state fields, and the scripted task changes
 * those fields only from inside a phase. A test therefore names the next state with `setNext`,
 * calls `run` and reads the shared log, where the order of entries shows the order of calls across
 * tasks. The tasks and the log live on the test's stack and the scheduler only refers to the
 * tasks.
 */
#include <kelvane/kernel/kl_scheduler.h>
#include <kelvane/kernel/kl_task.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

enum State { NONE, INIT, START, STOP, MUST_DIE };

// A task that notes every phase it gets, with the trigger, in a log shared with other tasks, and
// sets the state its script names for that call.
class ScriptedTask : public klTask {
public:
    // The log is borrowed, not owned, and must outlive the task; the tests declare it first for
    // that reason.
    ScriptedTask(const char* name, std::vector<std::string>* log)
        : klTask(name)
        , m_log(log)
    {
    }

    // The state the next phase sets, whatever phase it is.
    void setNext(State state) { m_next = state; }
    // Pointer given to the latest phase call, kept so that a test can tell whether the caller's
    // trigger was passed on or replaced by NULL.
    klTaskTrigger* lastTrigger = nullptr;

    void initTask(klTaskTrigger* trigger) override { note("init", trigger); }
    void killTask(klTaskTrigger* trigger) override { note("kill", trigger); }
    void startTask(klTaskTrigger* trigger) override { note("start", trigger); }
    void stopTask(klTaskTrigger* trigger) override { note("stop", trigger); }
    void runTask(klTaskTrigger* trigger) override { note("run", trigger); }

private:
    // Writes the log entry, then sets the scripted state. The scheduler chose this phase before
    // the state changed, so the change shows in what it does after the call returns.
    void note(const char* phase, klTaskTrigger* trigger)
    {
        m_log->push_back(std::string(getName()) + "." + phase);
        lastTrigger = trigger;
        switch (m_next) {
        case INIT:
            m_initState = 1;
            break;
        case START:
            m_startState = 1;
            break;
        case STOP:
            m_stopState = 1;
            break;
        case MUST_DIE:
            m_mustDieState = 1;
            break;
        case NONE:
            break;
        }
        // The script entry is used up by one call. When a stop phase sets MUST_DIE, the kill call
        // that follows in the same run finds NONE here and changes nothing.
        m_next = NONE;
    }

    std::vector<std::string>* m_log;
    State m_next = NONE;
};

} // namespace

TEST(Scheduler, EachRunGivesEachTaskThePhaseItsStatesCallFor)
{
    // The rows act on one task in turn, so each starts from the states the earlier rows left. With
    // INIT the run still calls init, because the state is set during that call; start comes one
    // run later.
    const struct {
        State setByThisRun;
        const char* expected;
    } script[] = {
        {NONE, "t.init"}, // not done yet: init again next time
        {INIT, "t.init"}, {NONE, "t.start"}, {START, "t.start"}, {NONE, "t.run"}, {STOP, "t.run"},
        {NONE, "t.stop"}, {NONE, "t.stop"}, {MUST_DIE, "t.stop t.kill"}, // killed in the same run
    };
    std::vector<std::string> log;
    ScriptedTask task("t", &log);
    klScheduler scheduler;
    scheduler.addTask(&task);
    klTaskTrigger trigger {};

    for (const auto& [setByThisRun, expected] : script) {
        SCOPED_TRACE(expected);
        log.clear();
        task.setNext(setByThisRun);
        scheduler.run(&trigger);
        std::string calls;
        for (const std::string& call : log)
            calls += (calls.empty() ? "" : " ") + call;
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(task.lastTrigger, &trigger);
    }
    // The kill in the last row also took the task off the list.
    EXPECT_EQ(scheduler.getNumberOfTasks(), 0);

    // Once reset, a removed task can be scheduled again from the start.
    task.resetAllStates();
    EXPECT_EQ(task.getInitState() + task.getStartState() + task.getStopState() + task.getRunState()
            + task.getMustDieState() + task.getKillState(),
        0);
    log.clear();
    scheduler.addTask(&task);
    scheduler.run(nullptr);
    EXPECT_EQ(log, std::vector<std::string> {"t.init"});
}

TEST(Scheduler, DyingTaskLeavesTheListButIsNotDeleted)
{
    std::vector<std::string> log;
    ScriptedTask a("a", &log), b("b", &log), c("c", &log);
    klScheduler scheduler;
    for (ScriptedTask* task : {&a, &b, &c})
        scheduler.addTask(task);
    // Ids are compared with one another and not with fixed numbers, so tasks made earlier in the
    // process do not matter.
    EXPECT_EQ(b.getId(), a.getId() + 1);
    EXPECT_EQ(c.getId(), b.getId() + 1);

    b.setNext(MUST_DIE);
    scheduler.run(nullptr);
    // The kill comes after `c.init`: the tasks behind the dying one get their phase first, and b's
    // removal does not make the pass skip c.
    EXPECT_EQ(log, (std::vector<std::string> {"a.init", "b.init", "c.init", "b.kill"}));
    EXPECT_EQ(scheduler.getNumberOfTasks(), 2);

    // The tasks live on the stack: deleting one would be caught by the sanitizers.
    log.clear();
    scheduler.run(nullptr);
    EXPECT_EQ(log, (std::vector<std::string> {"a.init", "c.init"}));
    EXPECT_EQ(b.getMustDieState(), 1);
}

TEST(Scheduler, RemoveTaskTakesOffTheFirstTaskOfThatNameOnly)
{
    std::vector<std::string> log;
    ScriptedTask first("twin", &log), other("other", &log), second("twin", &log);
    klScheduler scheduler;
    for (ScriptedTask* task : {&first, &other, &second})
        scheduler.addTask(task);

    // An unknown name and NULL both leave the list as it is.
    scheduler.removeTask("missing");
    scheduler.removeTask(nullptr);
    EXPECT_EQ(scheduler.getNumberOfTasks(), 3);

    scheduler.removeTask("twin");
    EXPECT_EQ(scheduler.getNumberOfTasks(), 2);
    // This takes effect only if `first` gets a phase. Were it still scheduled, the log would show
    // a `twin.kill`. Both twins log the same name, so the init states checked below tell them
    // apart.
    first.setNext(MUST_DIE);
    second.setNext(INIT);
    scheduler.run(nullptr);
    // `first` is gone without being killed; `second` is the twin still scheduled.
    EXPECT_EQ(log, (std::vector<std::string> {"other.init", "twin.init"}));
    EXPECT_EQ(second.getInitState(), 1);
    EXPECT_EQ(first.getInitState(), 0);
}

TEST(Scheduler, KillAllTasksKillsInListOrderThenEmptiesTheList)
{
    std::vector<std::string> log;
    ScriptedTask a("a", &log), b("b", &log), c("c", &log);
    klTaskTrigger trigger {};
    klScheduler scheduler;
    // The order of adding differs from the order of declaration, so the log shows which of the two
    // the kills follow.
    for (ScriptedTask* task : {&c, &a, &b})
        scheduler.addTask(task);
    scheduler.run(&trigger);
    log.clear();

    scheduler.killAllTasks();
    EXPECT_EQ(log, (std::vector<std::string> {"c.kill", "a.kill", "b.kill"}));
    // The earlier run left `&trigger` in these fields, so NULL here proves that the kill calls
    // came without a trigger.
    for (ScriptedTask* task : {&a, &b, &c})
        EXPECT_EQ(task->lastTrigger, nullptr);
    EXPECT_EQ(scheduler.getNumberOfTasks(), 0);
    log.clear();
    scheduler.run(&trigger);
    EXPECT_TRUE(log.empty());
}

TEST(Scheduler, AllTasksInitializedOnlyWhenEveryInitIsDone)
{
    std::vector<std::string> log;
    ScriptedTask a("a", &log), b("b", &log);
    klScheduler scheduler;
    // An empty list counts as fully initialized.
    EXPECT_EQ(scheduler.areAllTasksInitialized(), 1);

    scheduler.addTask(&a);
    scheduler.addTask(&b);
    EXPECT_EQ(scheduler.areAllTasksInitialized(), 0);
    a.setNext(INIT);
    // Both tasks get their init call in this run, but only `a` reports it done, so the answer
    // stays 0.
    scheduler.run(nullptr);
    EXPECT_EQ(scheduler.areAllTasksInitialized(), 0);
    b.setNext(INIT);
    scheduler.run(nullptr);
    EXPECT_EQ(scheduler.areAllTasksInitialized(), 1);
}
