/*
 * Runs figure-reader jobs as a small state switch and publishes their outcome in one shared,
 * mutex-guarded state. RequestRead refuses unless the reader is ready, enabled and has a thread;
 * otherwise it empties the queue, raises the serial and pushes a job. The job copies that serial
 * when built, and Run publishes only if serial and mode still match, so a superseded job leaves no
 * result.
 */
#include "qzTagReaderJob.h"

#include <SDL.h>

#include <cstring>

#include "qzAssert.h"

namespace {
qzTagReaderState s_state;
// Made at program start, as the other process-wide locks are.
SDL_mutex* const s_mutex = SDL_CreateMutex();

class qzTagReaderLock {
public:
    qzTagReaderLock() { qzTagReaderJob::Lock(); }
    ~qzTagReaderLock() { qzTagReaderJob::Unlock(); }
};
}  // namespace

bool (*qzTagReaderJob::s_isQuitRequested)() = nullptr;

qzTagReaderState& qzTagReaderJob::GetState() { return s_state; }
void qzTagReaderJob::Lock() {
    if (s_mutex) SDL_LockMutex(s_mutex);
}
void qzTagReaderJob::Unlock() {
    if (s_mutex) SDL_UnlockMutex(s_mutex);
}

// The mode doubles as the first state: a read request, mode 5, starts in state 5.
qzTagReaderJob::qzTagReaderJob(int32_t mode) : m_state(mode), m_mode(mode) {
    qzTagReaderLock lock;
    m_serial = s_state.m_serial;
    memcpy(m_result, s_state.m_result, sizeof(m_result));
    // Clears the previous job's status, so it cannot be taken for this one's.
    s_state.m_resultStatus = 0;
    s_state.m_requestMode = mode;
    ++s_state.m_openJobs;
}

qzTagReaderJob::~qzTagReaderJob() {
    qzTagReaderLock lock;
    --s_state.m_openJobs;
}

bool qzTagReaderJob::RequestRead() {
    {
        qzTagReaderLock lock;
        if (!s_state.m_ready || !s_state.m_enabled || !s_state.m_thread) return false;
        // The mode returns to idle when the job publishes, so a second request is refused until
        // then.
        if (s_state.m_requestMode == kMode_ReadRequest) return false;
    }
    // Called without the state lock held; the destructors of discarded reader jobs take that lock
    // themselves.
    qzThread::DiscardJobs();
    qzThread* thread;
    {
        qzTagReaderLock lock;
        s_state.m_readActive = 1;
        // Raised before the new job is built, so the job copies the new number and older ones
        // become stale.
        ++s_state.m_serial;
        thread = s_state.m_thread;
    }
    qzThread::PushJob(thread, new qzTagReaderJob(kMode_ReadRequest));
    return true;
}

bool qzTagReaderJob::Step() {
    const bool quitting = s_isQuitRequested && s_isQuitRequested();
    if (quitting && m_state != 21) return false;
    // An active read ends jobs in other states; 5 and 22 are let through because they clear the
    // flag.
    if (s_state.m_readActive && m_state != 5 && m_state != 22) return false;
    switch (m_state) {
        case 3:
            s_state.m_ready = 1;
            m_status = kStatus_Done;
            return false;
        case 5:
            m_status = kStatus_Done;
            s_state.m_readActive = 0;
            return false;
        case 6: return true;
        case 7: qzLog("Start Read Tag\n"); return false;
        case 8: qzLog("Start kState_ReadMount\n"); return false;
        case 9: qzLog("Start kState_ReadCommon\n"); return false;
        case 10: qzLog("Start kState_ReadRegister\n"); return false;
        case 11: qzLog("Start kState_ReadOpenApp\n"); return false;
        case 12: qzLog("Start kState_ReadApp\n"); return false;
        case 13: m_status = kStatus_Done; return false;
        case 14:
        case 16:
        case 18:
        case 20:
            // State 14 becomes 15 and asks for another step, which ends in the default case.
            ++m_state;
            return true;
        case 22:
            m_status = kStatus_Cancelled;
            s_state.m_readActive = 0;
            return false;
        default: return false;
    }
}

void qzTagReaderJob::Run() {
    // State 6 repeats for good on a real reader; here nothing would end it, so it is bounded.
    for (int steps = 0; steps < 64 && Step(); ++steps) {
    }
    qzTagReaderLock lock;
    // Another job built since then, with a different mode, or a newer request makes this outcome
    // stale.
    if (m_mode != s_state.m_requestMode || m_serial != s_state.m_serial) return;
    s_state.m_resultStatus = m_status;
    if (m_mode == kMode_ReadData && m_copyResult) memcpy(s_state.m_result, m_result, sizeof(m_result));
    if (m_mode == kMode_ReadData || m_mode == kMode_ReadRequest) s_state.m_requestMode = kMode_Idle;
}
