#pragma once
// ctest runs every test suite in one process, and a test marked here in a process of its own
// (tests/qzTestEntries.cmake reads the marks from the source; death tests need no mark).
//
// First in a test's body: the test reads state a process sets up only once (ids drawn in order of first use, a
// first boot) or changes state it cannot put back.
#define QZ_OWN_PROCESS() static_cast<void>(0)
// At file scope: every test of the suite keeps a process of its own, for a suite whose fixture cannot yet put
// back what the engine keeps process-wide (singletons a boot leaves). Fonts can be put back: a fixture that
// loads them ends with qzFont::DestroyAll() and qzFont::ResetPoolsForTests(); so can the save folder
// (qzFileReader::ResetSaveFolderForTests()). Tests that read a booted demo game without changing it share
// qzDemoGame::BootedOnce().
#define QZ_OWN_PROCESS_SUITE(suite) static_assert(true, #suite)
