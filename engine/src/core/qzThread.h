#pragma once
// Worker threads serving job queues. (Filled in with the platform and threads work.)

class qzThread {
public:
    // Stops every worker thread; the first step of shutdown.
    static void ShutdownAll();
    static void Sleep(float seconds);
};
