/*
 * Builds a scratch folder tree with input files in each data folder and makes its "bin" the boot
 * world's base folder until the destructor clears it.
 */
#include "support/qzBootFolder.h"

#include <filesystem>

#include "fixture/qzFixtureKit.h"
#include "qzBootWorld.h"

qzBootFolder::qzBootFolder(const std::vector<std::string>& dataFolders) : m_bin(m_folder.Join("bin")) {
    // "bin" must exist first for a path such as "bin/../data" to resolve.
    std::filesystem::create_directories(m_bin);
    for (const std::string& data : dataFolders) {
        std::filesystem::create_directories(m_bin + "/" + data);
        // The input manager the boot creates reads its map from the data directory.
        fixture::WriteInputData(m_bin + "/" + data);
    }
    qzBootWorld::SetBaseFolder(m_bin.c_str());
}

qzBootFolder::~qzBootFolder() { qzBootWorld::SetBaseFolder(nullptr); }

std::string qzJoinPhases(const std::vector<int32_t>& phases) {
    std::string text;
    for (int32_t phase : phases) text += std::to_string(phase) + " ";
    return text;
}
