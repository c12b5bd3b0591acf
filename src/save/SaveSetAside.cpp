/*
 * Moves a save between its own name and a kept name by renaming, with both paths built once from
 * the folder and file; for an empty folder they stay empty and both moves answer false.
 */
#include "save/SaveSetAside.h"

#include <cstdio>
#include <utility>

#include "qzAssert.h"

SaveSetAside::SaveSetAside(std::string folder, const char* file) {
    if (folder.empty()) return;
    m_save = std::move(folder) + "/" + file;
    m_kept = m_save + kSuffix;
}

bool SaveSetAside::SetAside() {
    if (m_save.empty()) return false;
    // The result is ignored: when no kept save was left over, there is nothing to put back.
    std::rename(m_kept.c_str(), m_save.c_str());
    if (std::rename(m_save.c_str(), m_kept.c_str()) != 0) return false;
    qzLog("The save in the folder waits as %s during the run\n", m_kept.c_str());
    return true;
}

bool SaveSetAside::PutBack() {
    if (m_save.empty()) return false;
    if (std::rename(m_kept.c_str(), m_save.c_str()) == 0) return true;
    qzLog("The kept save could not be put back: it stays as %s\n", m_kept.c_str());
    return false;
}
