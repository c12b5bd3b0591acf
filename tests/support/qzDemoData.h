#pragma once
// The demo data for a test's boot folder.
#include <string>

// Writes the demo data into `directory` as fixture::WriteDemoData does: a copy of the demo-data/ folder that the
// build wrote beside the test executable after its link (the kit's own write costs seconds of an unoptimised
// process, and most booting test processes would pay it once more), or the kit's write where that folder is
// missing.
// Its route/ folder is a link to the build's, which no test may write through.
bool qzWriteDemoData(const std::string& directory);

// The folder the copy is taken from (it may be missing).
std::string qzDemoDataCopyFolder();
