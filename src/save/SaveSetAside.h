#pragma once
// A save already in a folder, moved out of the way for a run that plays on other data and put back after it.
#include <string>

class SaveSetAside {
public:
    static constexpr const char* kSuffix = ".kept";

    // The file of that name in the folder (no trailing separator); an empty folder sets nothing aside.
    SaveSetAside(std::string folder, const char* file);

    // Moves the save to its kept name. A kept save left by an interrupted run is the player's, so it is put back
    // first rather than overwritten. False when there was no save to move.
    bool SetAside();
    // Moves the kept save back over whatever the run wrote; false (and logged) when it could not, leaving it kept.
    bool PutBack();

    const std::string& GetSavePath() const { return m_save; }
    const std::string& GetKeptPath() const { return m_kept; }

private:
    std::string m_save;
    std::string m_kept;
};
