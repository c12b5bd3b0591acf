#pragma once
// A player's in-stage HUD: health pips, magic or the campaign meter, the gold counter, the relic or item icon,
// the campaign counters, the boss bar, the clocks and the minigame counter, and the co-op and arena panels. The
// environment owns one per player index and updates it every frame; the HUD of player index 0 also owns the
// border art, the stage's pause menu and its inventory menu. Every piece draws in the HUD's own render pass.
#include <cstdint>

#include "hud/MinigameScore.h"
#include "qzLocalizedStringTable.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzTextComponent.h"

class ChallengeRunner;
class CombatCore;
class HealthHUD;
class InventoryMenu;
class ItemIcon;
class ItemInfoPopup;
class MeterHUD;
class PauseMenu;
class Player;
class RelicHUD;
class qzAnimComponent;
class qzAnimInstanced;
class qzRenderPass;
class qzTexture;

enum HudMode : int32_t {
    kHudModeTolvin = 0,
    kHudModeArena = 1,
    kHudModePlague = 2,
    kHudModeVorozer = 3,
    kHudModeVorozerGamePlus = 4,
    kHudModeKing = 5,
    kHudModeCoop = 6,
};


class HUD : public qzComponent, public qzObject {
public:
    static constexpr uint32_t kPipQuads = 64;
    static constexpr int32_t kGemCount = 5;
    static constexpr int32_t kGoldCountSound = 86, kGoldDoneSound = 87;
    static constexpr uint32_t kTextColour = 0xFFFFFFFFu, kFullColour = 0xFFFCC038u, kGrey = 0xFF646464u;
    static constexpr float kBlinkStep = 0.7f;        // seconds between toggles of the minigame counter
    static constexpr float kReviveBlinkStep = 0.1f;  // seconds between colour flips of the revive prompt
    static constexpr uint32_t kMaxGold = 99999, kMaxCounter = 999, kMaxMinigame = 999;
    static constexpr int32_t kDownedState = 24;
    static constexpr const char* kFont = "fonts/pressStart_8.fnt";
    static constexpr const char* kStrings = "menus/menus.stb";

    HUD(Player* player, int32_t mode, bool pauseFlag, int32_t playerIndex);
    ~HUD() override;

    void Update(float dt) override;

    // The mode a request resolves to for the hero type, new game plus and a palette override (the reaper in its
    // sepia stages keeps the armoured hero's layout).
    static int32_t ResolveMode(int32_t requested, uint32_t playerType, bool gamePlus, bool paletteOverride);
    // Offset and size of the boss bar for the game state and hero type.
    struct BossBar {
        float dx;
        uint8_t maximum;
    };
    static BossBar ChooseBossBar(int32_t state, uint32_t playerType, bool liveChallengeBar);
    // The gold counter's next shown value on its way to the target.
    static uint32_t StepGold(uint32_t shown, uint32_t target, bool snap);
    // The border bank of the player-0 HUD by mode and screen shape.
    static const char* BorderBank(int32_t mode, bool borderMode);
    // "%01i:%02i" of whole minutes and seconds; negative times show 0:00.
    static void FormatClock(float seconds, char* out, uint32_t size);

    void SetBossHealth(const float* health);
    // Unbinds the boss bar when it follows this health: its owner is about to go.
    void ReleaseBossHealth(const float* health);
    void UpdatePlayerHealth();
    void FlashPlayerHealth();
    void SparkleHealthBar();
    void StartMoneyCountSound();
    void StopMoneyCountSound();
    void ShowItemInfo(int32_t itemType, bool fast, int32_t useKind, float delay);
    void SetPlayer(Player* player);
    bool IsHealthSettled() const;
    static void RefreshItemIcon(HUD* hud, bool updateNow) { hud->RefreshItemIcon(updateNow); }
    void RefreshItemIcon(bool updateNow);
    void UpdateHealthBags(bool updateNow);
    void ReloadLanguage();
    // The magic meter's look for the alchemist's or the reaper's cost.
    int32_t MeterLook() const;
    // The palette row the pieces that show the hero draw with (the portrait, the item icon, the meters'
    // sprites); the tint becomes the colour that row gives to white. The reaper's darkness steps it.
    void SetHeroPiecesPalette(int32_t row);
    // The same pieces draw with the palette texture (the hero's own); the tint stays.
    void PaintHeroPieces(qzTexture* palette);

    void CreateTimeClock(ChallengeRunner* runner);
    void CreateProfileClock(float limit);
    void SetClockText(float dt);
    void CreateMinigameCounter();
    void UpdateReviveText(float dt);

    static qzRenderPass* Pass();
    // Player index 0's HUD hides the HUD pass while its player's display byte is clear and the pause menu is shut.
    void FollowDisplayByte();

    // The open item-information popup, owned; deleted once it reports finished.
    ItemInfoPopup* m_pItemInfo = nullptr;
    uint32_t m_itemIconRefreshes = 0;
    uint32_t m_itemIconImmediateRefreshes = 0;

    // Set by the options overlay when its binding and subweapon-input pages close: the HUD panels clear it
    // and rebuild their input-dependent parts.
    static inline bool s_hudRefresh = false;

    qzLocalizedStringTable m_stringTable;
    bool m_pauseFlag;
    int32_t m_language = -1;
    qzTextComponent m_timerText;
    Player* m_pPlayer;
    CombatCore* m_pPlayerCore = nullptr;
    ChallengeRunner* m_pChallengeRunner = nullptr;
    qzAnimComponent* m_pBorderAnim = nullptr;
    qzAnimInstanced* m_pipAnim = nullptr;
    bool m_gemVisible[kGemCount] = {};
    uint32_t m_gemQuad[kGemCount] = {};
    HealthHUD* m_pPlayerHealth = nullptr;
    MeterHUD* m_pGamePlusMeter = nullptr;
    HealthHUD* m_pBossHealth = nullptr;
    MeterHUD* m_pMeter = nullptr;
    qzTextComponent m_magicText;
    qzTextComponent m_goldText;
    qzTextComponent m_counterText1;
    qzTextComponent m_counterText2;
    qzTextComponent m_counterText3;
    uint32_t m_shownGold = 0;
    RelicHUD* m_pRelicHud = nullptr;
    ItemIcon* m_pItemIcon = nullptr;
    int32_t m_mode = kHudModeTolvin;
    uint8_t m_maxHealthShown = 0;
    qzSoundEmitter m_emitter;
    bool m_goldCounting = false;
    qzAnimComponent* m_pLanguageAnim = nullptr;
    qzAnimComponent* m_pClockAnim = nullptr;
    qzTextComponent m_clockText;
    qzTextComponent m_minigameText;
    qzTextComponent m_reviveText;
    qzAnimComponent* m_pHealthBagAnim = nullptr;
    uint32_t m_textColour = kTextColour;
    uint32_t m_fullColour = kFullColour;
    bool m_snapGold = true;
    bool m_minigameCreated = false;
    bool m_minigameShown = false;
    uint8_t m_minigameBlinks = 0;
    float m_minigameBlinkTimer = 0.0f;
    bool m_vorozerInSepia = false;
    int32_t m_heroPiecesPalette = -1;  // -1: the pieces' own
    uint32_t m_tint = 0xFFFFFFFFu;
    float m_reviveBlinkTimer = 0.0f;
    int32_t m_playerIndex;
    PauseMenu* m_pPauseMenu = nullptr;
    InventoryMenu* m_pInventoryMenu = nullptr;

private:
    void Refresh(float dt);
    void RefreshMagic();
    void RefreshArena();
    void RefreshCoop(float dt);
    void RefreshCounters();
    void RefreshMaxHealth();
    void RefreshMinigame(float dt);
    void SetUpText(qzTextComponent& text, const char* content, const qzVec3& at, uint32_t alignment = 0);
    void Link(qzComponent& component);
    qzAnimComponent* NewAnim(const char* bank, const qzVec3& at);
    void HideRelicPieces();
};
