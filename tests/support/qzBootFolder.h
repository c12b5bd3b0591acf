#pragma once
// A scratch folder with a stand-in executable folder "bin" for the boot world's data directory search, and
// the text of a list of boot phases.
#include <cstdint>
#include <string>
#include <vector>

#include "support/qzTempFolder.h"

class qzBootFolder {
public:
    // Creates each folder relative to "bin" ("data", "../data", "PC/data"), each with the input files.
    explicit qzBootFolder(const std::vector<std::string>& dataFolders);
    ~qzBootFolder();

    qzTempFolder m_folder;
    std::string m_bin;
};

// "1 2 2 4 " for the phases 1, 2, 2, 4.
std::string qzJoinPhases(const std::vector<int32_t>& phases);
