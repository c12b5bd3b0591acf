#pragma once
// The save-transfer service. Nothing starts a transfer on this platform, so the state stays 0.
#include <cstdint>

#include "qzSingleton.h"

struct SaveGlobalBlock;

class SaveTransfer : public qzSingleton<SaveTransfer> {
public:
    bool IsFinished() const { return m_state == 2; }
    bool HasFailed() const { return m_state > 2; }
    int32_t GetState() const { return m_state; }
    void Request() {}

    uint8_t m_flag = 0;
    int32_t m_state = 0;
    // The online copy's global block after a refresh; null while the service holds none.
    const SaveGlobalBlock* m_remoteGlobal = nullptr;
};
