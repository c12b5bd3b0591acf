/*
 * Checks how the shared background task answers state changes, and that draining its queue deletes
 * the job records. SetState hands back whatever the start callback returns, so the test picks that
 * answer and counts the calls. The first test changes the singleton's own fields and puts them
 * back at the end.
 */
#include "qzBackgroundTask.h"

#include <gtest/gtest.h>

#include "qzSoundManager.h"

namespace {
int s_startAnswer = 0;
int s_starts = 0;
int StartJob(int32_t) {
    ++s_starts;
    return s_startAnswer;
}

int s_freedJobs = 0;
struct CountedJob : qzBackgroundJob {
    ~CountedJob() override { ++s_freedJobs; }
};
}  // namespace

TEST(qzBackgroundTask, SetStateAnswers) {
    qzBackgroundTask& task = qzBackgroundTask::Get();
    const bool pausedBefore = qzSoundManager::Get().IsPausedAll();
    const int32_t stateBefore = task.m_state;
    const qzBackgroundTask::StartCallback callbackBefore = task.m_startCallback;
    s_starts = 0;
    EXPECT_EQ(task.SetState(3), 0);  // below the job states: stored, no callback needed
    EXPECT_EQ(task.m_state, 3);
    EXPECT_EQ(task.SetState(6), 2);
    EXPECT_EQ(task.m_state, 3) << "a job state without a start callback was stored";

    task.m_startCallback = StartJob;
    s_startAnswer = 4;
    // A nonzero callback answer is passed on and the state is stored, but the task stays idle and
    // the sound is not paused.
    EXPECT_EQ(task.SetState(8), 4);
    EXPECT_EQ(task.m_state, 8);
    EXPECT_EQ(task.m_busy, 0);
    EXPECT_FALSE(qzSoundManager::Get().IsPausedAll());

    s_startAnswer = 0;
    EXPECT_EQ(task.SetState(7), 0);
    EXPECT_EQ(task.m_busy, 1);
    EXPECT_EQ(task.m_state, 7);
    EXPECT_TRUE(qzSoundManager::Get().IsPausedAll());

    // While busy, a request answers 1 without reaching the callback, so states 8 and 7 account for
    // the two starts.
    EXPECT_EQ(task.SetState(9), 1);
    EXPECT_EQ(task.SetState(2), 1);
    EXPECT_EQ(task.m_state, 7) << "a busy task changed its state";
    EXPECT_EQ(s_starts, 2);

    // The task and the paused sound are the process's: later tests start from them as they were.
    task.m_busy = 0;
    task.m_state = stateBefore;
    task.m_startCallback = callbackBefore;
    qzSoundManager::Get().SetPausedAll(pausedBefore);
}

TEST(qzBackgroundTask, DrainFreesEveryJobRecord) {
    qzBackgroundTask& task = qzBackgroundTask::Get();
    s_freedJobs = 0;
    for (int i = 0; i < 3; ++i) task.PushJob(new CountedJob());
    task.DrainJobs();
    EXPECT_EQ(s_freedJobs, 3);
    EXPECT_TRUE(task.m_jobs.IsEmpty());
    // Draining an empty queue must not delete a record twice.
    task.DrainJobs();
    EXPECT_EQ(s_freedJobs, 3);
}
