/*
 * Checks the worker threads and job queues of qzThread: run order, removal, discarding and
 * shutdown. Jobs are allocated by the test and handed over by PushJob, after which the thread code
 * releases them whether or not they ran. Semaphores make the timing definite: a gate holds a
 * worker inside a job, and a signal job queued last tells the test that the jobs before it are
 * finished. Tests that start workers end with ShutdownAll, which has to come before destroying a
 * semaphore a worker might still use.
 */
#include "qzThread.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

namespace {
// Counts destructor runs of the two job types that raise it. It is atomic because workers release
// jobs on their own threads, and tests that read it reset it first, since jobs of other tests
// count too.
std::atomic<int> s_destroyed{0};

// Records its key in run order and can hold the worker until the gate opens.
class RecordingJob : public qzKeyedJob {
public:
    RecordingJob(std::vector<int>* log, int32_t key, bool flag = false, SDL_sem* gate = nullptr)
        : m_log(log), m_gate(gate) {
        m_key = key;
        m_flag = flag;
    }
    ~RecordingJob() override { ++s_destroyed; }
    void Run() override {
        // Without a gate the job runs straight through.
        if (m_gate) SDL_SemWait(m_gate);
        m_log->push_back(m_key);
    }

private:
    // Borrowed from the test and not locked. The test reads it after a signal job or after
    // shutdown, when the worker has finished writing.
    std::vector<int>* m_log;
    SDL_sem* m_gate;
};

// Posts a semaphore when run, so a test can wait for the worker to get this far.
class SignalJob : public qzJob {
public:
    explicit SignalJob(SDL_sem* done) : m_done(done) {}
    void Run() override { SDL_SemPost(m_done); }

private:
    SDL_sem* m_done;
};

// Keeps its worker busy until shutdown clears the worker's running flag, so the jobs behind it are still
// queued when shutdown begins.
class BusyUntilShutdownJob : public qzJob {
public:
    explicit BusyUntilShutdownJob(const qzThread* worker) : m_worker(worker) {}
    ~BusyUntilShutdownJob() override { ++s_destroyed; }
    void Run() override {
        while (m_worker->m_running) std::this_thread::yield();
    }

private:
    const qzThread* m_worker;
};

// A null queue puts the worker on the default queue, which it shares with other workers made that
// way.
qzThread* MakeWorker(const char* name, qzJobQueue* queue) {
    qzThreadDesc desc;
    desc.name = name;
    desc.priority = 2;
    desc.stackSize = 0x10000;
    desc.queue = queue;
    return qzThread::CreateThread(desc);
}
}  // namespace

TEST(qzThreadTest, WorkerRunsJobsOldestFirstAndStopsAtShutdown) {
    qzThread* worker = MakeWorker("Save Thread", new qzJobQueue());
    ASSERT_NE(worker, nullptr);
    std::vector<int> log;
    for (int key = 1; key <= 5; ++key) qzThread::PushJob(worker, new RecordingJob(&log, key));
    SDL_sem* done = SDL_CreateSemaphore(0);
    // Queued behind the five recording jobs of a single worker, so once it has run the log is
    // complete.
    qzThread::PushJob(worker, new SignalJob(done));
    SDL_SemWait(done);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 4, 5}));
    // The worker is idle now: shutdown must hand it the stop job and join it.
    qzThread::ShutdownAll();
    SDL_DestroySemaphore(done);
}

TEST(qzThreadTest, QueuedJobsAreReleasedUnrunAtShutdown) {
    s_destroyed = 0;
    qzThread* worker = MakeWorker("busy", new qzJobQueue());
    std::vector<int> log;
    // Shutdown has to clear the running flag before it joins the worker, or this job would spin
    // forever and the join would never return.
    qzThread::PushJob(worker, new BusyUntilShutdownJob(worker));
    for (int key = 1; key <= 3; ++key) qzThread::PushJob(worker, new RecordingJob(&log, key));
    qzThread::ShutdownAll();
    // One busy job and three recording jobs make four.
    EXPECT_EQ(s_destroyed.load(), 4) << "every job is released, run or not";
    EXPECT_TRUE(log.empty()) << "a job queued behind the busy one ran after shutdown began";
}

TEST(qzThreadTest, WorkersSharingTheDefaultQueueAllStop) {
    qzThread* first = MakeWorker("first", nullptr);
    qzThread* second = MakeWorker("second", nullptr);
    qzThread* third = MakeWorker("third", nullptr);
    EXPECT_EQ(first->GetQueue(), second->GetQueue());
    EXPECT_EQ(second->GetQueue(), third->GetQueue());
    SDL_sem* done = SDL_CreateSemaphore(0);
    // Both workers feed the same queue, so any of the three may take a job. The six waits prove
    // that six jobs ran, not which worker ran them.
    for (int i = 0; i < 6; ++i) qzThread::PushJob(i % 2 ? first : second, new SignalJob(done));
    for (int i = 0; i < 6; ++i) SDL_SemWait(done);
    // With one join at a time, a worker could take another's stop job and leave one waiting forever.
    qzThread::ShutdownAll();
    SDL_DestroySemaphore(done);
}

TEST(qzThreadTest, RemoveJobsMatchesKeyAndFlag) {
    struct Case {
        int32_t matchKey;
        bool matchFlag;
        std::vector<int> expectedRun;  // keys of the queued jobs left to run, in order
        int expectedRemoved;
    };
    // Queued: key 0 flag clear, key 0 flag set, key 3 flag clear, key 3 flag set.
    const Case cases[] = {
        {0, false, {0, 3, 3}, 1},
        {0, true, {3, 3}, 2},
        {3, false, {0, 0}, 2},
        {7, false, {0, 0, 3, 3}, 0},
    };
    for (const Case& c : cases) {
        SDL_sem* gate = SDL_CreateSemaphore(0);
        qzThread* worker = MakeWorker("remove", new qzJobQueue());
        std::vector<int> log;
        // Holds the worker so the four jobs behind it are still queued when RemoveJobs looks;
        // otherwise some could already have run and the counts would vary.
        qzThread::PushJob(worker, new RecordingJob(&log, -1, false, gate));
        qzThread::PushJob(worker, new RecordingJob(&log, 0, false));
        qzThread::PushJob(worker, new RecordingJob(&log, 0, true));
        qzThread::PushJob(worker, new RecordingJob(&log, 3, false));
        qzThread::PushJob(worker, new RecordingJob(&log, 3, true));
        // The gate job may not have been taken yet; it has key -1 and never matches.
        std::vector<int> dummy;
        // Serves as a pattern only. It is never queued, so it can live on the stack.
        RecordingJob match(&dummy, c.matchKey, c.matchFlag);
        EXPECT_EQ(qzThread::RemoveJobs(worker, match), c.expectedRemoved) << "match key " << c.matchKey;
        SDL_sem* done = SDL_CreateSemaphore(0);
        qzThread::PushJob(worker, new SignalJob(done));
        // Opened only after the removal and after the signal job is queued, so the log shows just
        // the jobs that were left.
        SDL_SemPost(gate);
        SDL_SemWait(done);
        // The gate job has key -1 and always runs first.
        std::vector<int> expected = {-1};
        expected.insert(expected.end(), c.expectedRun.begin(), c.expectedRun.end());
        EXPECT_EQ(log, expected) << "match key " << c.matchKey << " flag " << c.matchFlag;
        qzThread::ShutdownAll();
        SDL_DestroySemaphore(gate);
        SDL_DestroySemaphore(done);
    }
}

TEST(qzThreadTest, FreeOnlyJobIsFreedWithoutItsDestructor) {
    s_destroyed = 0;
    qzThread* worker = MakeWorker("free only", new qzJobQueue());
    std::vector<int> log;
    // The worker gives this job back with free() and no destructor call, so its memory has to come
    // from malloc with the object built in place, not from new.
    void* memory = malloc(sizeof(RecordingJob));
    auto* job = new (memory) RecordingJob(&log, 9);
    job->m_freeOnly = true;
    qzThread::PushJob(worker, job);
    SDL_sem* done = SDL_CreateSemaphore(0);
    qzThread::PushJob(worker, new SignalJob(done));
    SDL_SemWait(done);
    EXPECT_EQ(log, std::vector<int>{9});
    EXPECT_EQ(s_destroyed.load(), 0);
    qzThread::ShutdownAll();
    SDL_DestroySemaphore(done);
}

TEST(qzThreadTest, ShutdownWithoutThreadsClearsQueuesAndDiscardEmptiesReaderQueue) {
    s_destroyed = 0;
    std::vector<int> log;
    SDL_sem* gate = SDL_CreateSemaphore(0);
    qzThread* reader = MakeWorker("reader", new qzJobQueue());
    qzThread::SetReaderThread(reader);
    qzThread::PushJob(reader, new RecordingJob(&log, 1, false, gate));
    qzThread::PushJob(reader, new RecordingJob(&log, 2));
    qzThread::PushJob(reader, new RecordingJob(&log, 3));
    const int discarded = qzThread::DiscardJobs();
    // Jobs 2 and 3 are certain to be waiting behind the gate. Job 1 is counted too if the worker
    // has not taken it yet.
    EXPECT_GE(discarded, 2);
    EXPECT_LE(discarded, 3);
    // The worker may be blocked inside job 1, and shutdown could not join it while the gate is
    // closed.
    SDL_SemPost(gate);
    qzThread::ShutdownAll();
    EXPECT_EQ(s_destroyed.load(), 3);

    s_destroyed = 0;
    auto* queue = new qzJobQueue();
    // The job goes straight into the list through its own node, with no worker on this queue.
    // ShutdownAll must still find the queue and release the job.
    queue->m_jobs.PushBack(&(new RecordingJob(&log, 4))->m_node);
    qzThread::ShutdownAll();
    EXPECT_EQ(s_destroyed.load(), 1);
    SDL_DestroySemaphore(gate);
}

TEST(qzThreadTest, StartWithPriorityRunsTheFunctionAndFreesTheRecord) {
    SDL_sem* done = SDL_CreateSemaphore(0);
    // Allocated with malloc because the started thread frees the record; the test must not touch
    // it after SDL_CreateThread succeeds.
    auto* start = static_cast<qzThreadStart*>(malloc(sizeof(qzThreadStart)));
    start->priority = SDL_THREAD_PRIORITY_NORMAL;
    // A lambda without captures converts to a plain function pointer, so the semaphore has to
    // travel through userData.
    start->function = [](void* user) { SDL_SemPost(static_cast<SDL_sem*>(user)); };
    start->userData = done;
    SDL_Thread* thread = SDL_CreateThread(&qzThread::StartWithPriority, "card AI", start);
    ASSERT_NE(thread, nullptr);
    SDL_WaitThread(thread, nullptr);
    // The thread has been joined, so a value of 1 means the function ran exactly once.
    EXPECT_EQ(SDL_SemValue(done), 1u);
    SDL_DestroySemaphore(done);
}
