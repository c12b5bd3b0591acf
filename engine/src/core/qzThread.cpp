#include "qzThread.h"

#include <SDL.h>

#include <cstdlib>

#include "qzAssert.h"

namespace {
// Touched only on the main thread: creation at boot, ShutdownAll at exit.
qzList<qzThread> s_threads;
qzList<qzJobQueue> s_queues;
qzJobQueue* s_defaultQueue = nullptr;
qzThread* s_readerThread = nullptr;

// The thread object itself; qzThread's constructor is protected so that only CreateThread makes one.
class qzWorkerThread : public qzThread {};

// Takes the oldest job off the queue under its mutex; null when the list is empty.
qzJob* PopJob(qzJobQueue* queue) {
    SDL_LockMutex(queue->m_mutex);
    qzJob* job = queue->m_jobs.GetFirst();
    if (job) job->m_node.Unlink();
    SDL_UnlockMutex(queue->m_mutex);
    return job;
}
}  // namespace

void qzJob::Release(qzJob* job) {
    if (job->m_freeOnly) {
        job->m_node.Unlink();
        free(job);
    } else {
        delete job;
    }
}

qzJobQueue::qzJobQueue() {
    m_mutex = SDL_CreateMutex();
    m_semaphore = SDL_CreateSemaphore(0);
    s_queues.PushBack(&m_node);
}

qzJobQueue::~qzJobQueue() {
    Clear(this);
    SDL_DestroySemaphore(m_semaphore);
    SDL_DestroyMutex(m_mutex);
}

void qzJobQueue::Clear(qzJobQueue* queue) {
    SDL_LockMutex(queue->m_mutex);
    while (qzJob* job = queue->m_jobs.GetFirst()) qzJob::Release(job);
    SDL_UnlockMutex(queue->m_mutex);
    queue->m_node.Unlink();
}

qzThread* qzThread::CreateThread(const qzThreadDesc& desc) {
    qzLog(" Run Thread %s\n", desc.name);
    qzThread* thread = new qzWorkerThread();
    thread->m_function = desc.function;
    thread->m_userData = desc.userData;
    thread->m_queue = desc.queue;
    if (!thread->m_queue) {
        if (!s_defaultQueue) s_defaultQueue = new qzJobQueue();
        thread->m_queue = s_defaultQueue;
    }
    thread->m_running = true;
    thread->m_threadData = SDL_CreateThread(&qzThread::Entry, desc.name, thread);
    QZ_ASSERT_TEXT(thread->m_threadData != NULL, "newThread->m_threadData != NULL",
                   "qzThread::CreateThread couldn't create a thread!");
    if (!thread->m_threadData) {
        thread->m_running = false;
        delete thread;
        return nullptr;
    }
    s_threads.PushBack(&thread->m_node);
    return thread;
}

qzThread::~qzThread() {
    const bool wasRunning = m_running;
    m_running = false;
    if (wasRunning && m_threadData) SDL_WaitThread(m_threadData, nullptr);
    m_node.Unlink();
}

int qzThread::Entry(void* thread) {
    static_cast<qzThread*>(thread)->Run();
    return 0;
}

void qzThread::Run() {
    if (m_function) {
        m_function(m_userData);
        m_finished = true;
        return;
    }
    while (m_running && m_queue) {
        SDL_SemWait(m_queue->m_semaphore);
        // Removed jobs keep their semaphore counts, so a wake-up may find the list empty.
        qzJob* job = PopJob(m_queue);
        if (!job) continue;
        job->Run();
        const bool stop = job->m_stop;
        qzJob::Release(job);
        if (stop) break;
    }
    m_finished = true;
}

void qzThread::PushJob(qzThread* thread, qzJob* job) {
    qzJobQueue* queue = thread->m_queue;
    SDL_LockMutex(queue->m_mutex);
    queue->m_jobs.PushBack(&job->m_node);
    SDL_UnlockMutex(queue->m_mutex);
    SDL_SemPost(queue->m_semaphore);
}

int qzThread::RemoveJobs(qzThread* thread, const qzKeyedJob& match) {
    qzJobQueue* queue = thread->m_queue;
    int removed = 0;
    SDL_LockMutex(queue->m_mutex);
    for (qzListNode<qzJob>* node = queue->m_jobs.GetHead(); node;) {
        qzListNode<qzJob>* next = node->next;
        // Every job of a queue served this way is keyed (the save thread's).
        auto* job = static_cast<qzKeyedJob*>(node->owner);
        const bool kept = match.m_key == 0 && !match.m_flag && job->m_flag;
        if (job->m_key == match.m_key && !kept) {
            qzJob::Release(job);
            ++removed;
        }
        node = next;
    }
    SDL_UnlockMutex(queue->m_mutex);
    return removed;
}

void qzThread::SetReaderThread(qzThread* thread) { s_readerThread = thread; }

int qzThread::DiscardJobs() {
    if (!s_readerThread) return 0;
    int discarded = 0;
    while (qzJob* job = PopJob(s_readerThread->m_queue)) {
        qzJob::Release(job);
        ++discarded;
    }
    return discarded;
}

void qzThread::ShutdownAll() {
    // Every worker gets its stop job before any is joined: workers sharing a queue may take each other's
    // stop job, and joining one at a time could then wait on a worker that never sees one.
    s_threads.ForEach([](qzThread* thread) {
        if (!thread->m_queue) return;
        qzJob* stop = new qzJob();
        stop->m_stop = true;
        PushJob(thread, stop);
    });
    while (qzThread* thread = s_threads.GetFirst()) {
        thread->m_node.Unlink();
        delete thread;
    }
    s_readerThread = nullptr;
    // Queues are made with new by their owners (or here, the default one); jobs left are released unrun.
    while (qzJobQueue* queue = s_queues.GetFirst()) {
        if (queue == s_defaultQueue) s_defaultQueue = nullptr;
        delete queue;
    }
}

void qzThread::Sleep(float seconds) {
    if (seconds > 0.0f) SDL_Delay(static_cast<Uint32>(seconds * 1000.0f));
}

int qzThread::StartWithPriority(void* start) {
    const qzThreadStart record = *static_cast<qzThreadStart*>(start);
    free(start);
    SDL_SetThreadPriority(static_cast<SDL_ThreadPriority>(record.priority));
    record.function(record.userData);
    return 0;
}
