#pragma once
// The co-op menu: offers co-op play, lets the first and then the second player claim a controller by holding
// any button for a second, and on the world map warns that co-op play disables the file's feats before the map
// reloads with two heroes. Its owner polls the phase and deletes the menu once it reads kPhase_Finished.
#include <cstdint>

#include "hud/HudTables.h"
#include "qzMenuManager.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzTextComponent.h"
#include "qzVec3.h"

class CornerCursor;
class ListLayout;
class PlayerLabel;
class TiledRectAnim;

class CoopMenu : public qzComponent, public qzObject, public qzMenuImplementor {
public:
    enum Phase : int32_t { kPhase_Opening = 0, kPhase_Interactive = 1, kPhase_Closing = 2, kPhase_Finished = 3 };
    enum Page : int32_t { kPage_Offer = 0, kPage_FirstJoin = 2, kPage_SecondJoin = 3, kPage_Joined = 37, kPage_Feats = 38 };
    enum Key : int32_t {
        kKey_Coop = 6,
        kKey_Leave = 7,
        kKey_JoinText = 8,
        kKey_FeatsText = 9,
        kKey_Continue = 10,
        kKey_Cancel = 11,
        kKey_JoinBar = 4323,
    };
    enum Sound : int32_t {
        kSound_Reload = 73,
        kSound_Move = 72,
        kSound_Back = 77,
        kSound_Accept = 78,
        kSound_FeatsCancel = 316,
        kSound_Close = 385,
        kSound_Open = 386,
    };
    static constexpr const char* kLayoutPath = HudTables::kCoopLayout;
    static constexpr int32_t kChannels = 16;
    static constexpr float kOpenDelay = 0.01f;
    static constexpr float kJoinScanDelay = 0.2f;  // seconds on a join page before holding counts
    static constexpr float kJoinHold = 1.0f;       // seconds a button is held to join
    static constexpr float kBackDelay = 0.3f;      // seconds on the second join page before back counts
    static constexpr uint32_t kFirstBarColour = 0xFFFCC038u;
    static constexpr uint32_t kSecondBarColour = 0xFF00A800u;
    static constexpr uint32_t kCoopPlayedBit = 1u << 1;
    static constexpr int32_t kMapState = 189;

    struct Binding {
        int32_t channel = 0;
        bool keyboard = false;
    };

    CoopMenu(int32_t style, const qzVec3& position);
    ~CoopMenu() override;

    void Update(float dt) override;
    void OpenFrame();
    void BuildPage();
    // Removes the page's objects (texts, menu, cursor, player label).
    void Close();

    // qzMenuImplementor
    bool IsInputEnabled() override { return true; }
    void OnSelectionChanged(int32_t) override {}

    int32_t GetPhase() const { return m_phase; }
    int32_t GetPage() const { return m_page; }
    qzMenuManager* GetMenu() const { return m_pMenu; }
    ListLayout* GetJoinBar() const;

    int32_t m_style;
    qzVec3 m_position;
    int32_t m_page = kPage_Offer;
    int32_t m_previousPage = kPage_Offer;
    int32_t m_returnPage = -1;
    float m_pageTime = 0.0f;
    int32_t m_phase = kPhase_Opening;
    float m_openDelay = kOpenDelay;
    bool m_coopChosen = false;
    bool m_coopAtOpen = false;
    bool m_figureVariant = true;
    int32_t m_labelCount = 0;  // the player number the label shows
    int32_t m_savedPlayerCount = 1;
    Binding m_savedBindings[kChannels];

private:
    void ScanJoin(int32_t page, float dt);
    void RestoreBindings();
    void Leave(int32_t sound);
    void Play(int32_t sound);

    qzMenuManager* m_pMenu = nullptr;
    CornerCursor* m_pCursor = nullptr;
    PlayerLabel* m_pLabel = nullptr;
    TiledRectAnim* m_pFrame = nullptr;
    qzTextComponent m_backHint;
    qzSoundEmitter m_emitter;
    qzLocalizedStringTable m_strings;
    int32_t m_nextPage = -1;
    int32_t m_closeSound = 0;
};
