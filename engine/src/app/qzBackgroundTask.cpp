/*
 * Holds the one shared task: SetState starts a job through the callback and pauses all sound,
 * while job records wait in a list guarded by the mutex.
 */
#include "qzBackgroundTask.h"

#include "qzSoundManager.h"

qzBackgroundTask& qzBackgroundTask::Get() {
    static qzBackgroundTask s_task;
    return s_task;
}

qzBackgroundTask::qzBackgroundTask() : m_mutex(SDL_CreateMutex()) {}

qzBackgroundTask::~qzBackgroundTask() { SDL_DestroyMutex(m_mutex); }

int qzBackgroundTask::SetState(int32_t state) {
    if (m_busy) return kAlreadyBusy;
    int result = kStarted;
    if (state >= kFirstJobState) {
        if (!m_startCallback) return kNoStartCallback;
        result = m_startCallback(state);
        // With another answer the task stays idle and sound plays on, though the state is still
        // stored.
        if (result == kStarted) {
            m_busy = 1;
            qzSoundManager::Get().SetPausedAll(true);
        }
    }
    m_state = state;
    return result;
}

// The list takes ownership: DrainJobs deletes the record, so it must come from new.
void qzBackgroundTask::PushJob(qzBackgroundJob* job) {
    SDL_LockMutex(m_mutex);
    m_jobs.PushBack(&job->m_node);
    SDL_UnlockMutex(m_mutex);
}

void qzBackgroundTask::DrainJobs() {
    SDL_LockMutex(m_mutex);
    while (qzBackgroundJob* job = m_jobs.GetFirst()) {
        qzList<qzBackgroundJob>::Remove(&job->m_node);
        delete job;
    }
    SDL_UnlockMutex(m_mutex);
}
