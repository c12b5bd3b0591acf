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

    // Set by the options overlay when its binding and subweapon-input pages close: the HUD panels clear it
    // and rebuild their input-dependent parts.
    static inline bool s_hudRefresh = false;

    // Refreshes the item icon of the HUD's mode; with updateNow the change shows in the same frame. (The
    // icon comes with the HUD; until then the refreshes are counted.)
    static void RefreshItemIcon(HUD* hud, bool updateNow) {
        ++hud->m_itemIconRefreshes;
        if (updateNow) ++hud->m_itemIconImmediateRefreshes;
    }
    // Opens the item-information popup unless one is open. (The popup comes with the HUD; until then the open
    // request is kept.)
    void ShowItemInfo(int32_t itemType, bool fast, int32_t useKind, float delay) {
        if (m_itemInfoOpen) return;
        m_itemInfoOpen = true;
        m_itemInfo = {itemType, fast, useKind, fast ? 0.01f : delay};
    }
    struct ItemInfoRequest {
        int32_t itemType;
        bool fast;
        int32_t useKind;
        float delay;
    };
    bool m_itemInfoOpen = false;
    ItemInfoRequest m_itemInfo{-1, false, 0, 0.0f};
    uint32_t m_itemIconRefreshes = 0;
    uint32_t m_itemIconImmediateRefreshes = 0;
    bool m_bShow = true;  // drawn at all
    int32_t m_kind = 0;   // 0 a stage, 1 the battleground, 6 a multiplayer session
};
