#pragma once
// The files a fixture writer makes alike in every set-up, built once per process and then written from memory.
// Under the sanitizers building the recipes again, and the memo keys that find their banks, cost more than
// many of the tests they serve.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "fixture/qzFixtureKit.h"
#include "support/qzTempFolder.h"

class qzFileSet {
public:
    // Keeps a file for the set (the same call as qzTempFolder::Write, so a writer can fill either).
    void Write(const std::string& name, fixture::Bytes bytes) { m_files.emplace_back(name, std::move(bytes)); }
    void WriteTo(const qzTempFolder& folder) const {
        for (const auto& [name, bytes] : m_files) folder.Write(name, bytes);
    }

    // Writes the set `Fill` makes, made on the first call for each `Fill`.
    template <void (*Fill)(qzFileSet&)>
    static void WriteOnce(const qzTempFolder& folder) {
        static const qzFileSet s_files = [] {
            qzFileSet files;
            Fill(files);
            return files;
        }();
        s_files.WriteTo(folder);
    }

    // Writes what `Writer` writes into a folder (the kit's writers that take a directory), written once per process
    // into a scratch folder and kept from there; false when that write failed.
    template <bool (*Writer)(const std::string&)>
    static bool WriteOnceFrom(const qzTempFolder& folder) {
        static const std::optional<qzFileSet> s_files = Capture(Writer);
        if (!s_files) return false;
        s_files->WriteTo(folder);
        return true;
    }

private:
    static std::optional<qzFileSet> Capture(bool (*writer)(const std::string&)) {
        namespace fs = std::filesystem;
        const fs::path scratch = fs::path(qzTempFolder::Base()) / ("qz-file-set-" + std::to_string(getpid()));
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        std::optional<qzFileSet> files;
        if (writer(scratch.string())) {
            files.emplace();
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scratch)) {
                if (!entry.is_regular_file()) continue;
                std::ifstream in(entry.path(), std::ios::binary);
                files->Write(entry.path().lexically_relative(scratch).string(),
                             fixture::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
            }
        }
        fs::remove_all(scratch);
        return files;
    }

    std::vector<std::pair<std::string, fixture::Bytes>> m_files;
};
