// The test program's entry. With --qz_process_per_test each pattern of the filter (Suite.Test, or any pattern,
// with the filter's negative part) runs in a process of its own, forked from this one before any test ran: the
// child starts as a fresh process would, while the loader, the sanitizers' start-up and the static constructors
// have run once for all of them. The tests that need a process of their own (tests/support/qzOwnProcess.h, death
// tests) share one ctest entry per suite that way.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/BattleFighters.h"
#include "game/NPCBehaviors.h"
#include "qzRenderDevice.h"
#include "sound/qzEventSystem.h"

namespace {
constexpr char kProcessPerTest[] = "--qz_process_per_test";

// The positive patterns of a GoogleTest filter, each with the filter's negative part.
std::vector<std::string> SplitFilter(const std::string& filter) {
    const size_t dash = filter.find('-');
    const std::string positive = filter.substr(0, dash);
    const std::string negative = dash == std::string::npos ? "" : filter.substr(dash);
    std::vector<std::string> patterns;
    size_t start = 0;
    while (start <= positive.size()) {
        const size_t end = positive.find(':', start);
        const std::string pattern = positive.substr(start, end == std::string::npos ? end : end - start);
        if (!pattern.empty()) patterns.push_back(pattern + negative);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (patterns.empty()) patterns.push_back("*" + negative);
    return patterns;
}

int RunEachInItsOwnProcess() {
    int failed = 0;
    for (const std::string& pattern : SplitFilter(GTEST_FLAG_GET(filter))) {
        // Nothing buffered before the fork may be written twice.
        fflush(stdout);
        fflush(stderr);
        const pid_t child = fork();
        if (child < 0) {
            perror("fork");
            return 1;
        }
        if (child == 0) {
            GTEST_FLAG_SET(filter, pattern);
            // exit, not a return into the loop: the child ends as a test process does, with the leak check.
            exit(RUN_ALL_TESTS());
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0) {
            if (errno != EINTR) {
                perror("waitpid");
                return 1;
            }
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) continue;
        ++failed;
        // Named whatever ended the process: a failed test, a crash, or a sanitizer's report at exit (a leak, which
        // exits with the same status as a failed test).
        if (WIFSIGNALED(status)) {
            printf("[  FAILED  ] %s (its process ended by signal %d)\n", pattern.c_str(), WTERMSIG(status));
        } else {
            printf("[  FAILED  ] %s (its process exited with %d)\n", pattern.c_str(), WEXITSTATUS(status));
        }
    }
    fflush(stdout);
    return failed ? 1 : 0;
}
}  // namespace

int main(int argc, char** argv) {
    bool processPerTest = false;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && strcmp(argv[i], kProcessPerTest) == 0) processPerTest = true;
        else argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    testing::InitGoogleTest(&argc, argv);
    // Tests that open the default sound device share one output per process (each a process of its own keeps
    // that too, made after the fork).
    qzEventSystem::KeepOutputOpen(true);
    // Likewise the render devices one after another take over the last one's off-screen surface, quad buffers
    // and low-resolution target.
    qzRenderDevice::KeepForProcess(true);
    // Tests build townsfolk and fighters without booting the game: their classes come from the wiring's tables.
    NPCBehaviors::Install();
    BattleFighters::Install();
    return processPerTest ? RunEachInItsOwnProcess() : RUN_ALL_TESTS();
}
