#pragma once
// The magic mirror's stage choice in the hub, opened by the mirror keeper as the world's modal menu: three
// tiled windows, the listed stages with their map icons, the selected stage's name, boss, collectables, the
// boss's portrait and a bust of the boss inside the mirror. A confirmed stage is saved, the heroes walk to the
// mirror and its activation (shake, layer distortion, sounds, cycling controller lights) ends in the stage's
// warp, or in a boss ambushing the hero in the hub.
#include <cstddef>
#include <cstdint>

#include "frontend/CardboardMenu.h"
#include "frontend/MirrorSpin.h"
#include "frontend/MirrorStageTable.h"
#include "hud/RelicUpgradeShop.h"
#include "qzLocalizedStringTable.h"
#include "qzMenuManager.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzVec3.h"

class CornerCursor;
class TiledRectAnim;
class qzAnimComponent;
class qzMenuItem;
class qzTextComponent;


class MirrorMenu : public qzMenuImplementor, public qzComponent, public qzObject, public StateListener {
public:
    enum State : int32_t {
        kState_Closed = 0, kState_Browsing = 1, kState_Opening = 3, kState_Closing = 4, kState_Information = 5,
        kState_Confirmation = 6, kState_Confirmed = 7, kState_Activation = 8, kState_Warp = 9,
        kState_TowerWalk = 10, kState_TowerWait = 11
    };
    enum Sound : int32_t {
        kSound_Move = 72, kSound_Yes = 75, kSound_Question = 78, kSound_Open = 385, kSound_Close = 386,
        kSound_Opened = 387, kSound_Hum = 124, kSound_Swell = 118, kSound_Rise = 123, kSound_Crack = 127,
        kSound_Burst = 174
    };
    static constexpr int32_t kModalKind = 7;
    static constexpr int32_t kWindows = CardboardMenu::kWindows;
    static constexpr int32_t kYesScene = 1;  // the answer's sound is heard in the interface scene
    static constexpr float kOpenTime = 0.3f, kDialogueGuard = 0.2f, kTowerWaitTime = 1.0f;
    static constexpr float kAmbushTime = 1.9f, kWarpTime = 3.0f;
    static constexpr int32_t kWarpOut = 3, kWarpIn = 4;
    static constexpr int32_t kPlayerState_Gaze = 115, kPlayerState_Brace = 116, kPlayerState_Idle = 4,
                             kPlayerState_TowerWait = 114;
    static constexpr uint32_t kNoSaveNameCode = 232;
    static constexpr const char* kLayout = "menus/mirror.mnb";
    static constexpr const char* kStrings = "menus/menus.stb";
    static constexpr const char* kMapBank = "menus/levelMap.anb";
    static constexpr const char* kHudBank = "HUD/HUD.anb";
    static constexpr const char* kArrowBank = "menus/cursors.anb";
    static constexpr const char* kClearKey = kMirrorClearKey;
    static constexpr const char* kMirrorPoint = "magic_mirror";
    static constexpr const char* kTowerPoint = "bq_bust_in";
    static constexpr const char* kGlassLayer = "mirrorGlass2";

    static constexpr int32_t kRows = kMirrorStageRows;
    static constexpr int32_t kMaxListed = kRows;
    static constexpr uint32_t kLockedNameCode = 394;
    static constexpr int32_t kLockedSelection = 4;
    static constexpr int32_t kTowerState = 20, kTowerTopState = 22;
    static constexpr uint32_t kTowerTopBit = 1u << 9;
    static constexpr int32_t kDarkAcolyteBossCount = 3, kWhipBossCount = 6;
    static constexpr uint32_t kDarkAcolyteDialogueBit = 13, kWhipDialogueBit = 14;
    static constexpr int32_t kDarkAcolyteCutscene = 104, kWhipCutscene = 111;
    enum ActivationKind : int32_t { kActivation_Warp = 1, kActivation_DarkAcolyte = 2, kActivation_Whip = 3 };

    static const MirrorStageRow& GetRow(int32_t row);
    // The set bits among bits 1 to 8 of the progress word.
    static int32_t CountBosses(uint32_t progressFlags);
    static bool IsCleared(int32_t row, uint32_t progressFlags);
    // 2 when locked; else 9, 10 with all eight bosses beaten, 11 when bit 9 is also set.
    static int32_t StageCount(bool locked, uint32_t progressFlags);
    // The listed rows in table order; answers how many.
    static int32_t ListRows(bool locked, uint32_t progressFlags, int32_t (&rows)[kMaxListed]);
    // The x of the n-th of count listed items, world units.
    static float ListItemX(int32_t n, int32_t count);
    // The level map's node key of a row's stage (the save keeps map nodes by key); 0 when the map has none.
    static uint32_t NodeKeyOf(int32_t row);
    // The row selected when the list is built: row 4 when locked, the remembered row when there is one, else
    // the row of the saved map node; a key no listed row has selects the first listed row.
    static int32_t InitialRow(bool locked, int32_t remembered, uint32_t previousMapNode, const int32_t* rows,
                              int32_t count);
    // How the activation of a confirmed row ends.
    static int32_t ChooseActivationKind(int32_t cutscene, uint32_t progressFlags, int32_t row, uint32_t dialogueFlags);
    // The confirmation's dialogue key: the tower's entrance, a stage named with "the", or a plain one; variant 1
    // appends "Dark".
    static void ConfirmationKey(int32_t row, int32_t variant, char* out, size_t size);

    MirrorMenu();
    ~MirrorMenu() override;
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return 0; }

    // Only while closed: takes the world's modal slot and starts opening.
    void Open(int32_t variant);

    // qzMenuImplementor
    bool CanSelect(int32_t, int32_t) override { return MaySelect(); }
    bool MaySelect() const { return GetState() == kState_Browsing; }
    void OnAccept(int32_t key) override;
    void OnExtraButton(int32_t key) override { OnAccept(key); }
    void OnBack(int32_t key) override;
    void OnSelectionChanged(int32_t key) override;
    // StateListener
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // The layers' effect values follow x; above 1 the controllers' lights cycle.
    void SetMirrorLayers(float x, float dt);

    int32_t GetState() const { return m_stateMachine.GetState(); }
    // Closed with no state asked for: an owner may delete it.
    bool IsClosed() const { return GetState() == kState_Closed && !m_stateMachine.m_requestPending; }
    int32_t GetStageCount() const { return m_stageCount; }
    bool IsLocked() const { return m_locked; }
    int32_t GetVariant() const { return m_variant; }
    int32_t GetSelectedRow() const { return m_selectedRow; }
    int32_t GetActivationKind() const { return m_activationKind; }
    float GetActivationTime() const { return m_activationTime; }
    // The game camera's distortion during the activation; no renderer reads it yet, so the menu keeps it.
    float GetCameraEffect() const { return m_cameraEffect; }
    qzMenuManager* GetMenu() const { return m_menu; }
    TiledRectAnim* GetWindowFrame(int32_t i) const { return m_windowFrames[i]; }
    qzMenuItem* GetListItem(int32_t n) const { return m_listItems[n]; }
    qzAnimComponent* GetArrow(int32_t i) const { return m_arrows[i]; }
    qzAnimComponent* GetBust() const { return m_bust; }
    qzAnimComponent* GetPortrait() const { return m_portrait; }
    qzTextComponent* GetStageNameText() const { return m_stageNameText; }
    qzTextComponent* GetCollectText() const { return m_collectText; }
    qzTextComponent* GetGoldText() const { return m_goldText; }
    qzAnimComponent* GetMoneyIcon() const { return m_moneyIcon; }
    qzAnimComponent* GetSkullIcon() const { return m_skullIcon; }

private:
    void Request(int32_t state) { RelicUpgradeShop::RequestState(m_stateMachine, state); }
    void Play(int32_t sound) { RelicUpgradeShop::PlaySound(m_emitter, sound); }
    void BuildWindows();
    void BuildInfo();
    void BuildList();
    void RefreshStageIcons();
    void Teardown();
    void EnterConfirmed();
    void EnterActivation();
    void UpdateActivation(float dt);
    void EndInAmbush();
    void RequestWarp();
    void ShowBust(int32_t row);
    void FindLayers();
    void SetGlassVisible(bool visible);
    qzVec3 NamedPoint(const char* name) const;
    int32_t RowOfKey(int32_t key) const;

    qzStateMachine m_stateMachine{this};
    qzSoundEmitter m_emitter;
    qzMenuManager* m_menu = nullptr;
    TiledRectAnim* m_windowFrames[kWindows] = {};
    qzMenuItem* m_windowItems[kWindows] = {};
    TiledRectAnim* m_tileFrame = nullptr;
    qzTextComponent* m_stageNameText = nullptr;  // the layout's; deleted with the menu
    qzTextComponent* m_collectText = nullptr;
    qzTextComponent* m_goldText = nullptr;
    qzAnimComponent* m_skullIcon = nullptr;
    qzAnimComponent* m_moneyIcon = nullptr;
    qzAnimComponent* m_portrait = nullptr;
    qzAnimComponent* m_bust = nullptr;
    qzAnimComponent* m_arrows[2] = {};
    CornerCursor* m_cursor = nullptr;
    int32_t m_selectedKey = 0;
    int32_t m_selectedRow = 0;
    int32_t m_rememberedRow = -1;
    int32_t m_page = 0;
    int32_t m_stageCount = 0;
    qzLocalizedStringTable m_labels;
    bool m_silent = false;
    int32_t m_variant = 0;
    bool m_tower = false;
    qzVec3 m_bustHome;
    bool m_bustPending = false;
    qzMenuItem* m_listItems[kMaxListed] = {};
    qzAnimComponent* m_listIcons[kMaxListed] = {};
    int32_t m_listRows[kMaxListed] = {};
    int32_t m_listedCount = 0;
    float m_tweenTime = 0.0f;
    float m_activationTime = 0.0f;
    int32_t m_activationKind = kActivation_Warp;
    bool m_locked = false;
    float m_cameraEffect = 0.0f;
    bool m_layersFound = false;
    int32_t m_glassLayer = -1;
    MirrorSpin m_spin;
    int32_t m_walkFrames = 0;
};
