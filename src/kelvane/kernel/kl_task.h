#pragma once

#include <kelvane/kl_api.h>

/// The host's own 16 bytes that `klScheduler::run` hands to every task unchanged. A host may
/// fill the bytes or derive a record of its own from this one.
struct klTaskTrigger {
    alignas(8) unsigned char data[16];
};
static_assert(sizeof(klTaskTrigger) == 16, "a trigger is 16 bytes");

/// A host task driven by `klScheduler`: on each run the scheduler calls one of its phases, the
/// first whose state is not yet 1, in the order init, start, run (while the stop state is not 1)
/// and stop, and it kills and removes the task once its must-die state is 1. The task sets its
/// own states (1 meaning done or requested) from inside its phases. The trigger handed to a
/// phase may be NULL.
class KL_API klTask {
public:
    static constexpr int NAME_CAPACITY = 128;

    /// Copies at most `NAME_CAPACITY - 1` characters of `name` (NULL gives an empty name); all
    /// states 0, id 0, no triggers.
    explicit klTask(const char* name);
    virtual ~klTask();
    klTask(const klTask&) = delete;
    klTask& operator=(const klTask&) = delete;

    virtual void initTask(klTaskTrigger* trigger) = 0;
    virtual void killTask(klTaskTrigger* trigger) = 0;
    virtual void startTask(klTaskTrigger* trigger) = 0;
    virtual void stopTask(klTaskTrigger* trigger) = 0;
    virtual void runTask(klTaskTrigger* trigger) = 0;

    /// Copies at most `NAME_CAPACITY - 1` characters; NULL gives an empty name.
    void setName(const char* name);
    const char* getName() const { return m_name; }
    void setId(int id) { m_id = id; }
    int getId() const { return m_id; }

    /// The triggers are the host's and are not owned by the task; NULL means none.
    void setStartTrigger(klTaskTrigger* trigger) { m_startTrigger = trigger; }
    klTaskTrigger* getStartTrigger() const { return m_startTrigger; }
    void setEndTrigger(klTaskTrigger* trigger) { m_endTrigger = trigger; }
    klTaskTrigger* getEndTrigger() const { return m_endTrigger; }

    int getInitState() const { return m_initState; }
    int getStartState() const { return m_startState; }
    int getStopState() const { return m_stopState; }
    int getRunState() const { return m_runState; }
    int getMustDieState() const { return m_mustDieState; }
    int getKillState() const { return m_killState; }
    /// Sets all six states back to 0.
    void resetAllStates();

protected:
    char m_name[NAME_CAPACITY];
    int m_id = 0;
    klTaskTrigger* m_startTrigger = nullptr;
    klTaskTrigger* m_endTrigger = nullptr;
    int m_initState = 0;
    int m_startState = 0;
    int m_stopState = 0;
    int m_runState = 0;
    int m_mustDieState = 0;
    int m_killState = 0;
};
