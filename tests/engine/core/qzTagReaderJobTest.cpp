/*
 * Checks that a refused read request leaves the shared reader state unchanged, and that a job
 * publishes its result only while the shared m_serial still matches its own request. All jobs
 * share the state behind GetState(), so the second test copies it first and writes it back at the
 * end.
 */
#include "qzTagReaderJob.h"

#include <gtest/gtest.h>

TEST(qzTagReaderJob, NothingCanBeReadHere) {
    const uint32_t serial = qzTagReaderJob::GetState().m_serial;
    EXPECT_FALSE(qzTagReaderJob::RequestRead());
    const qzTagReaderState& state = qzTagReaderJob::GetState();
    EXPECT_EQ(state.m_readActive, 0);
    EXPECT_EQ(state.m_serial, serial) << "a refused request is no request";
    EXPECT_EQ(state.m_openJobs, 0u) << "no job was made";
}

TEST(qzTagReaderJob, AJobReportsItsStatusForItsOwnRequestOnly) {
    const qzTagReaderState saved = qzTagReaderJob::GetState();
    {
        qzTagReaderJob job(qzTagReaderJob::kMode_ReadData);
        EXPECT_EQ(qzTagReaderJob::GetState().m_openJobs, 1u);
        job.m_state = 13;
        job.Run();
        EXPECT_EQ(qzTagReaderJob::GetState().m_resultStatus, qzTagReaderJob::kStatus_Done);
        EXPECT_EQ(qzTagReaderJob::GetState().m_requestMode, qzTagReaderJob::kMode_Idle);
    }
    EXPECT_EQ(qzTagReaderJob::GetState().m_openJobs, 0u);
    {
        qzTagReaderJob stale(qzTagReaderJob::kMode_ReadRequest);
        // Raised after the job was made, so its Run() has an outdated request and must report
        // nothing.
        ++qzTagReaderJob::GetState().m_serial;
        stale.m_state = 13;
        stale.Run();
        EXPECT_EQ(qzTagReaderJob::GetState().m_resultStatus, 0) << "a newer request was made meanwhile";
    }
    qzTagReaderJob::GetState() = saved;
}
