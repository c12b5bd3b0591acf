#pragma once
// Worker threads on SDL threads, each serving a queue of jobs pushed from the main thread.
#include <cstdint>

#include "qzList.h"

struct SDL_Thread;
struct SDL_mutex;
struct SDL_semaphore;

// The base of every job. Derived jobs put their own fields after these.
class qzJob {
public:
    qzJob() = default;
    // Unlinks the job from the queue it is in, if any.
    virtual ~qzJob() { m_node.Unlink(); }
    virtual void Run() {}

    // Released after a run or when discarded: free only, or through the destructor.
    static void Release(qzJob* job);

    qzListNode<qzJob> m_node{this};
    bool m_stop = false;      // the worker ends after running this job
    bool m_freeOnly = false;  // released with free, the destructor not run (the job came from malloc)
};

// A job whose first own fields RemoveJobs compares: the key (a save job's mode) and the flag that keeps a job
// of key 0 from a match without it (a save job's copy-active byte).
class qzKeyedJob : public qzJob {
public:
    int32_t m_key = 0;
    bool m_flag = false;
};

class qzJobQueue {
public:
    // Empty, semaphore at 0, appended to the global queue list.
    qzJobQueue();
    // Clears the queue and frees its mutex and semaphore.
    ~qzJobQueue();
    qzJobQueue(const qzJobQueue&) = delete;
    qzJobQueue& operator=(const qzJobQueue&) = delete;

    // Releases every queued job without running it and leaves the global queue list.
    static void Clear(qzJobQueue* queue);

    qzList<qzJob> m_jobs;
    SDL_mutex* m_mutex = nullptr;
    SDL_semaphore* m_semaphore = nullptr;  // one count per pushed job
    qzListNode<qzJobQueue> m_node{this};
};

using qzThreadFunction = void (*)(void* userData);

struct qzThreadDesc {
    const char* name = "";
    int32_t priority = 0;    // not applied: threads run at SDL's defaults
    uint32_t stackSize = 0;  // not applied either
    qzThreadFunction function = nullptr;
    void* userData = nullptr;
    qzJobQueue* queue = nullptr;  // none: the shared default queue
};

// What StartWithPriority takes over; allocate it with malloc, the thread frees it.
struct qzThreadStart {
    int32_t priority;  // an SDL_ThreadPriority value
    qzThreadFunction function;
    void* userData;
};

class qzThread {
public:
    // Clears running and, when it was set, waits for the SDL thread; unlinks the thread.
    virtual ~qzThread();
    virtual void Run();

    static qzThread* CreateThread(const qzThreadDesc& desc);
    static void PushJob(qzThread* thread, qzJob* job);
    // Removes and releases queued jobs whose key equals the match's; a job of key 0 whose flag is set
    // stays when the match's flag is clear. Answers the count removed.
    static int RemoveJobs(qzThread* thread, const qzKeyedJob& match);
    // Empties the figure-reader thread's queue without running the jobs; answers the count.
    static int DiscardJobs();
    // The figure-reader thread whose queue DiscardJobs empties.
    static void SetReaderThread(qzThread* thread);
    // Stops every worker thread; the first step of shutdown.
    static void ShutdownAll();
    // SDL_Delay of seconds x 1000 ms, truncated toward zero.
    static void Sleep(float seconds);

    // The SDL thread function of every qzThread.
    static int Entry(void* thread);
    // The SDL thread function of a plain SDL thread; takes a malloc'd qzThreadStart.
    static int StartWithPriority(void* start);

    bool IsFinished() const { return m_finished; }
    qzJobQueue* GetQueue() const { return m_queue; }

    SDL_Thread* m_threadData = nullptr;
    volatile bool m_finished = false;
    // A plain byte the worker reads between jobs; SDL_WaitThread orders the rest.
    volatile bool m_running = false;
    qzJobQueue* m_queue = nullptr;
    qzListNode<qzThread> m_node{this};
    qzThreadFunction m_function = nullptr;
    void* m_userData = nullptr;

protected:
    qzThread() = default;
};
