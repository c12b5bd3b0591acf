#pragma once
// The files a fixture writer makes alike in every set-up, built once per process and then written from memory.
// Under the sanitizers building the recipes again, and the memo keys that find their banks, cost more than
// many of the tests they serve.
#include <string>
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

private:
    std::vector<std::pair<std::string, fixture::Bytes>> m_files;
};
