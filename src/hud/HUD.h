#pragma once
// A player's in-game HUD. (Its pieces come with the HUD; the environment owns one per player index and keeps
// it updated.)
#include <cstdint>

class HUD {
public:
    HUD(int32_t playerIndex, uint32_t language) : m_playerIndex(playerIndex), m_language(language) {}
    virtual ~HUD() = default;

    virtual void Update(float) {}
    // Rebuilds the revive prompt in the current language.
    virtual void CreateReviveButton(uint32_t language) { m_language = language; }

    int32_t m_playerIndex;
    uint32_t m_language;  // the platform language the HUD was built in
    bool m_bShow = true;  // drawn at all
    int32_t m_kind = 0;   // 0 a stage, 1 the battleground, 6 a multiplayer session
};
