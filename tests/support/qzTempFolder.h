#pragma once
// A scratch folder for tests that write files: made fresh, made the working directory (the data directory of
// mode 0), with XDG_DATA_HOME inside it so SDL_GetPrefPath lands there too; removed at the end.
#include <string>

#include "fixture/qzFixtureKit.h"

class qzTempFolder {
public:
    qzTempFolder();
    ~qzTempFolder();
    qzTempFolder(const qzTempFolder&) = delete;
    qzTempFolder& operator=(const qzTempFolder&) = delete;

    const std::string& GetPath() const { return m_path; }
    std::string Join(const std::string& name) const { return m_path + "/" + name; }
    // Writes a file relative to the folder; asserts in the test on failure.
    void Write(const std::string& name, const fixture::Bytes& bytes) const;
    bool Exists(const std::string& name) const;
    // Where the folders are made: $TMPDIR when set, else /dev/shm when it is roomy, else /tmp.
    static std::string Base();

private:
    bool m_made = false;
    std::string m_path;
    std::string m_previousDirectory;
};
