#pragma once
// The main loop's runner of one background job: while busy the world does not advance and the game's
// suspended tick runs instead.
#include <SDL_mutex.h>
#include <cstdint>

#include "qzList.h"

// A record in the task's job list; threads add them under the task's mutex.
struct qzBackgroundJob {
    qzBackgroundJob() : m_node(this) {}
    virtual ~qzBackgroundJob() = default;
    qzListNode<qzBackgroundJob> m_node;
};

class qzBackgroundTask {
public:
    // Answers 0 to make the task busy.
    using StartCallback = int (*)(int32_t state);
    // Answers true when the job has ended.
    using UpdateCallback = bool (*)(float dt);

    // States from this one on start the job through the start callback.
    static constexpr int32_t kFirstJobState = 6;
    enum : int { kStarted = 0, kAlreadyBusy = 1, kNoStartCallback = 2 };

    static qzBackgroundTask& Get();

    qzBackgroundTask();
    ~qzBackgroundTask();

    // 1 when busy already (nothing changes); 2 for a job state without a start callback (state not stored);
    // otherwise the start callback's answer (0 below the job states) and the state is stored.
    int SetState(int32_t state);
    void PushJob(qzBackgroundJob* job);
    // Unlinks and frees every job record left; at shutdown.
    void DrainJobs();

    SDL_mutex* m_mutex = nullptr;
    uint8_t m_busy = 0;
    int32_t m_state = 0;
    qzList<qzBackgroundJob> m_jobs;
    StartCallback m_startCallback = nullptr;
    UpdateCallback m_updateCallback = nullptr;
};
