#pragma once
// The figure-reader job. No figure reader exists on this platform: a read request is refused and no job is
// ever started; the request entry, the shared reader state and the job's state switch stay so that game code
// calling the request works unchanged.
#include <cstdint>

#include "qzThread.h"

struct qzTagReaderState {
    static constexpr uint32_t kResultSize = 228;

    uint8_t m_ready = 0;
    uint8_t m_enabled = 0;  // set while a reader thread exists
    uint8_t m_readActive = 0;
    int32_t m_requestMode = 1;
    int32_t m_resultStatus = 0;
    uint32_t m_serial = 0;
    uint32_t m_openJobs = 0;
    qzThread* m_thread = nullptr;
    uint8_t m_result[kResultSize] = {};
};

class qzTagReaderJob : public qzJob {
public:
    enum Mode : int32_t { kMode_Idle = 1, kMode_ReadData = 4, kMode_ReadRequest = 5 };
    enum Status : int32_t { kStatus_Done = 23, kStatus_Cancelled = 35 };

    explicit qzTagReaderJob(int32_t mode);
    ~qzTagReaderJob() override;

    // False: nothing can be read here.
    static bool RequestRead();
    void Run() override;

    // The shared state; callers hold the mutex while they touch it.
    static qzTagReaderState& GetState();
    static void Lock();
    static void Unlock();
    // Whether the application has been asked to quit; installed by the application, null reads as no.
    static bool (*s_isQuitRequested)();

    int32_t m_status = 0;
    int32_t m_state;
    int32_t m_mode;
    uint32_t m_serial;
    uint8_t m_copyResult = 0;
    uint8_t m_result[qzTagReaderState::kResultSize];

private:
    // One step of the state switch; false ends the job.
    bool Step();
};
