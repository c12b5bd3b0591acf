#pragma once
// One player's panel at the top of a versus battle: the player's number in its colour, the fighter's portrait,
// its health as pips, the team's gems rolling up in a gem battle, the lives left in a stock battle and the
// countdown while the fighter waits to come back. Owned and updated by the battle manager.
#include <cstdint>

#include "qzEntity.h"
#include "qzLocalizedStringTable.h"
#include "qzObject.h"

class BattleFighter;
class CombatCore;
class HealthHUD;
class qzAnimComponent;
class qzAnimInstanced;
class qzTextComponent;

class BattleHud : public qzComponent {
public:
    static constexpr int32_t kPipStyleOfTeam0 = 5;  // "healthP1" .. "healthP4"
    static constexpr uint8_t kStartHealth = 20;      // half-points
    static constexpr uint32_t kSpriteInstances = 60;
    static constexpr float kDepth = 2.0f;
    static constexpr float kCountdownFrom = 4.0f;  // seconds
    static constexpr int32_t kMaxShownGems = 99999;
    // The keys of "menus/menus.stb" the panel shows (formats with one integer).
    static constexpr const char* kStringKeys[] = {"battle_hud_player", "battle_hud_stock"};

    BattleHud(BattleFighter* fighter, int32_t slot, uint32_t colour);
    ~BattleHud() override;
    BattleHud(const BattleHud&) = delete;
    BattleHud& operator=(const BattleHud&) = delete;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

    // The panel's origin for a slot and the internal image's height in pixels. The right pair of panels stands
    // 5.6 further right (-19.8, -9.0, 7.4, 18.2).
    static float OriginX(int32_t slot) { return float(slot) * 10.8f - 19.8f + (slot >= 2 ? 5.6f : 0.0f); }
    static float OriginY(int32_t imageHeight);
    // The label's colour of a team while teams are in use.
    static uint32_t TeamColour(int32_t team);
    // The next shown gem count on its way to the target: rolling up in steps by the gap, dropping at once.
    static int32_t StepGems(int32_t shown, int32_t target);

    BattleFighter* GetFighter() const;

    qzEntityRef m_fighter;
    CombatCore* m_combat = nullptr;
    qzAnimInstanced* m_hudSprites = nullptr;
    qzAnimInstanced* m_battleSprites = nullptr;
    qzTextComponent* m_label = nullptr;
    qzTextComponent* m_livesText = nullptr;
    int32_t m_shownLives = -1;
    uint8_t m_livesAllowed = 0;
    qzTextComponent* m_gemText = nullptr;
    int32_t m_shownGems = 0;
    int32_t m_gemTarget = 0;
    qzTextComponent* m_countdownText = nullptr;
    qzAnimComponent* m_gemIcon = nullptr;
    qzAnimComponent* m_portrait = nullptr;
    HealthHUD* m_healthBar = nullptr;
    uint8_t m_shownMaxHealth = 0;
    int32_t m_colourIndex = 0;
    int32_t m_slot = 0;
    qzLocalizedStringTable m_strings;
    qzObject m_children;

private:
    qzTextComponent* AddText(const char* text, float x, float y, uint32_t colour, bool visible);
    void ForgetFighter();
    void UpdateGems();
    void UpdateLives();
    void UpdateCountdown();
};
