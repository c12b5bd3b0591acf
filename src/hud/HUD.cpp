/*
 * Builds one player's status display and keeps it in step with the player, the save record and the
 * session. The constructor settles the mode first, because the mode decides which pieces exist; a
 * piece that was not made stays null or without an owner, and the later methods test for that.
 * Update pulls fresh values into the pieces, runs them, and then shows or hides the pass that the
 * HUDs share. Pips, meters and gems draw through one instanced batch, which has to be made before
 * them, updated after them and deleted after them.
 */
#include "hud/HUD.h"

#include <cstdio>

#include "cards/ChallengeRunner.h"
#include "combat/CombatCore.h"
#include "combat/Debris.h"
#include "heroes/PlagueOstrel.h"
#include "heroes/VorozerOstrel.h"
#include "hud/HealthHUD.h"
#include "hud/HudTables.h"
#include "hud/ItemIcon.h"
#include "hud/MeterHUD.h"
#include "hud/InventoryMenu.h"
#include "hud/ItemInfoPopup.h"
#include "hud/PauseMenu.h"
#include "hud/RelicHUD.h"
#include "media/PaletteManager.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "qzAnbBank.h"
#include "qzAnimComponent.h"
#include "qzAnimInstanced.h"
#include "qzFileReader.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzWorldManager.h"

MinigameScore MinigameScore::s_current;

namespace {
constexpr int32_t kStateLichYard = 13;
constexpr int32_t kStatePlains = 11;
// Byte 29 bit 0 of the challenge's name codes: the lich yard's boss bar is sized for that challenge.
constexpr uint32_t kCodeLichYardBar = 8 * 29 + 0;
constexpr int32_t kNoItem = 102;  // "customNone"
constexpr int32_t kOverheatRelic = 16;
constexpr uint32_t kMaxBags = 10;
constexpr uint32_t kFullBagsFrame = 10;
constexpr float kFlashTime = 0.5f;

// Null without a save manager, so callers test the result before reading it.
SaveSlotRecord* ActiveSlot() { return SaveManager::Exists() ? &SaveManager::Get()->GetActiveRecord() : nullptr; }

// The live player's type wins and the save record is asked only when there is no player. A
// negative type or one above 3 ends as 0.
uint32_t PlayerTypeOf(const Player* player) {
    uint32_t type = player && player->m_playerType >= 0 ? uint32_t(player->m_playerType) : 0u;
    if (!player) {
        if (const SaveSlotRecord* slot = ActiveSlot()) type = slot->uPlayerType;
    }
    return type <= 3 ? type : 0u;
}

bool InBorderMode() {
    const qzRenderDevice* device = qzRenderDevice::GetIfExists();
    return device && device->IsBorderMode();
}

bool OverrideActive() {
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    return palettes && palettes->IsOverrideActive();
}

bool ChallengeRuns() {
    const tqWorld* world = tqWorld::TryGet();
    return world && world->m_pEnv && tqEnv::FindChallengeRunner(world->m_pEnv) != nullptr;
}

bool CodeActive(uint32_t code) { return SessionManager::Exists() && SessionManager::Get()->IsNameCodeActive(code); }

// Pips take at most 20 half-points in pairs; a larger maximum (the reaper's new game plus under an override)
// shows a full bar until health falls below 20.
uint8_t PipMaximum(uint8_t maximum) {
    if (maximum > HealthHUD::HEALTH_HUD_MAX * 2) maximum = HealthHUD::HEALTH_HUD_MAX * 2;
    // Clears the odd half-point, since a pip stands for two: 13 gives 12, and 25 is first cut to
    // 20.
    return uint8_t(maximum & ~1u);
}

uint32_t Cap(uint32_t value, uint32_t cap) { return value < cap ? value : cap; }
}  // namespace

int32_t HUD::ResolveMode(int32_t requested, uint32_t playerType, bool gamePlus, bool paletteOverride) {
    // The Tolvin mode doubles as the request to choose by hero; a request for another mode is kept
    // whatever the hero is.
    if (requested != kHudModeTolvin) return requested;
    switch (playerType) {
    case 1: return kHudModePlague;
    case 2:
        // Under a palette override the reaper gets the Tolvin layout, and this is tested before
        // new game plus, so the override wins over it.
        if (paletteOverride) return kHudModeTolvin;
        return gamePlus ? kHudModeVorozerGamePlus : kHudModeVorozer;
    case 3: return kHudModeKing;
    default: return kHudModeTolvin;
    }
}

// The maximum is in half-points. A shorter bar starts further right, about 0.9 for each missing
// pip: 20 half-points have no shift, and 12, four pips fewer, have 3.7.
HUD::BossBar HUD::ChooseBossBar(int32_t state, uint32_t playerType, bool liveChallengeBar) {
    if (state == kStateLichYard && liveChallengeBar) return {2.8f, 14};
    if (state == kStatePlains) return playerType == 2 ? BossBar{1.8f, 16} : BossBar{3.7f, 12};
    return {0.0f, 20};
}

uint32_t HUD::StepGold(uint32_t shown, uint32_t target, bool snap) {
    // A loss is shown at once instead of counted down; returning here also keeps the unsigned
    // subtraction below from wrapping.
    if (shown > target || snap) return target;
    const uint32_t gap = target - shown;
    // Each step is smaller than the gap that selects it, so the count cannot overshoot. From 0 to
    // 12000 it goes 1111, 2222, and then on by 111 as the gap has fallen to 9778.
    if (gap > 10000) return shown + 1111;
    if (gap > 1000) return shown + 111;
    if (gap > 100) return shown + 11;
    if (gap > 0) return shown + 1;
    return shown;
}

const char* HUD::BorderBank(int32_t mode, bool borderMode) {
    // The mode indexes the bank tables, so a value outside them falls back to the Tolvin row.
    if (mode < kHudModeTolvin || mode > kHudModeCoop) mode = kHudModeTolvin;
    return borderMode ? HudTables::kBorderBanks[mode] : HudTables::kBorderBanks5x3[mode];
}

void HUD::FormatClock(float seconds, char* out, uint32_t size) {
    // An overrun clock stays at 0:00; unclamped, -5 would print as 0:-5. Fractions are cut off, so
    // 59.9 reads 0:59 and 125 reads 2:05.
    if (seconds < 0.0f) seconds = 0.0f;
    const int32_t whole = int32_t(seconds);
    snprintf(out, size, "%01i:%02i", whole / 60, whole % 60);
}

qzRenderPass* HUD::Pass() { return qzRenderPass::Get(qzRenderPass::kPass_Hud); }

// The numbered steps depend on each other: texts take their colour from step 1, pips read the
// combat block set there, and positions and pieces follow the mode from step 2.
HUD::HUD(Player* player, int32_t mode, bool pauseFlag, int32_t playerIndex)
    : m_pauseFlag(pauseFlag), m_pPlayer(player), m_playerIndex(playerIndex) {
    // 1. Strings, the instanced pips, the colours and the player's combat block.
    if (qzFileReader::IsInData(kStrings)) m_stringTable.Bind(kStrings);
    // Without the HUD bank (a stage built without the interface data) there are no pips, meters or gems.
    if (qzFileReader::IsInData(HudTables::kHudBank)) m_pipAnim = new qzAnimInstanced(HudTables::kHudBank, kPipQuads, Pass());
    // The colours are mapped before the first SetUpText call, which hands m_textColour to the
    // text.
    if (PaletteManager* palettes = PaletteManager::GetIfExists(); palettes && palettes->IsOverrideActive()) {
        m_textColour = palettes->MapFromSourcePalette(palettes->m_overrideIndex, kTextColour);
        m_fullColour = palettes->MapFromSourcePalette(palettes->m_overrideIndex, kFullColour);
    }
    if (player) m_pPlayerCore = &player->m_combat;

    // 2. The mode.
    const uint32_t type = PlayerTypeOf(player);
    const SaveSlotRecord* slot = ActiveSlot();
    const bool gamePlus = slot && slot->uGameCompleteCount != 0;
    m_mode = ResolveMode(mode, type, gamePlus, OverrideActive());
    // Tests the requested mode as well as the hero, because the resolved mode is Tolvin here and
    // no longer tells the reaper apart.
    m_vorozerInSepia = mode == kHudModeTolvin && type == 2 && OverrideActive();

    // 3. Offsets.
    const bool border = InBorderMode();
    // Raises the top row by 0.3 outside border mode; the arena layout gets the same lift in border
    // mode too.
    const qzVec3 O = !border || m_mode == kHudModeArena ? qzVec3(0.0f, 0.3f, 0.0f) : qzVec3();
    const qzRenderDevice* device = qzRenderDevice::GetIfExists();
    const qzVec3 G = border && device ? device->GetBorderOffset() : qzVec3();

    // 4. Border art and the menus of player 0.
    if (playerIndex == 0) {
        if (m_mode == kHudModeArena) {
            m_pBorderAnim = NewAnim(HudTables::kArenaBank, G + qzVec3(0.0f, 9.65f, 2.1f));
            if (m_pBorderAnim) m_pBorderAnim->Play("hud", -1, 0.0f);
            m_pLanguageAnim = NewAnim(HudTables::kArenaBank, G + qzVec3(0.0f, 9.65f, 2.09f));
            if (m_pLanguageAnim) m_pLanguageAnim->Play("ENG", -1, 0.0f);
        } else {
            const char* bank = BorderBank(m_mode, border);
            m_pBorderAnim = NewAnim(bank, qzVec3(0.0f, 9.66f, 2.1f));
            if (m_pBorderAnim) m_pBorderAnim->Play(border ? "Border" : "Border_3DS", -1, 0.0f);
            // Has no sequence yet: ReloadLanguage, the constructor's last call, plays the label of
            // the current language.
            m_pLanguageAnim = NewAnim(bank, qzVec3(0.0f, 9.66f, 2.09f));
        }
        m_pPauseMenu = new PauseMenu(0, m_pauseFlag);
        AddComponent(m_pPauseMenu, true);
        m_pInventoryMenu = new InventoryMenu();
        AddComponent(m_pInventoryMenu, true);
    }

    // 5. Per-player anchors.
    qzVec3 A, B, C, D;
    // A shifts the magic text, B the relic or item icon, C the gem row and D the revive text. They
    // stay zero except in the arena and for the second co-op player, whose pieces move right by
    // 9.9.
    if (m_mode == kHudModeArena && playerIndex == 0) {
        A = G + qzVec3(0.9f, 0.3f, 0.0f);
        B = G + qzVec3(0.86f, 0.26f, 0.0f);
        C = G;
    } else if (m_mode == kHudModeArena && playerIndex == 1) {
        A = G + qzVec3(22.0f, 0.6f, 0.0f);
        B = G + qzVec3(21.96f, 0.56f, 0.0f);
        C = G + qzVec3(32.9f, 0.0f, 0.0f);
    } else if (m_mode == kHudModeCoop && playerIndex == 1) {
        A = B = D = qzVec3(9.9f, 0.0f, 0.0f);
    }
    if (m_mode == kHudModeCoop) {
        const char* text = m_stringTable.IsBound() ? m_stringTable.Get("coop_revive") : "";
        SetUpText(m_reviveText, text, O + D + qzVec3(-11.0f, 9.5f, 2.0f), qzRenderObjectFont::kAlign_CentreY);
        m_reviveText.Update(0.0f);
        PlayerUtil::SetMenuTextParam(&m_reviveText, m_playerIndex);
        Link(m_reviveText);
        // Stays hidden until RefreshCoop finds the player downed.
        m_reviveText.SetVisible(false);
    }

    // 6. Magic.
    SetUpText(m_magicText, "100", O + A + qzVec3(-11.0f, 9.56f, 2.0f));
    Link(m_magicText);
    // This range test and the one for the icon below rely on the order of the mode values: a mode
    // added between these bounds would be treated like its neighbours.
    if (m_mode >= kHudModePlague && m_mode <= kHudModeKing) m_magicText.SetVisible(false);

    // 7. The relic or item icon.
    qzVec3 P = O + B + qzVec3(-12.8f, border ? 9.55f : 9.6f, 0.0f);
    if (m_mode >= kHudModePlague && m_mode <= kHudModeVorozerGamePlus) P.x -= 0.7f;
    if (m_mode == kHudModePlague) {
        m_pItemIcon = new ItemIcon();
        m_pItemIcon->Create(P, Pass(), false, 0);
        AddComponent(m_pItemIcon, true);
    } else {
        // Takes back the 0.7 shift and adds 0.1, so the reaper's icon stands at x -12.8 - 0.7 +
        // 0.8 = -12.7.
        const qzVec3 at = m_mode == kHudModeVorozer || m_mode == kHudModeVorozerGamePlus ? P + qzVec3(0.8f, 0.0f, 0.0f) : P;
        m_pRelicHud = new RelicHUD(at, Pass(), 0);
        AddComponent(m_pRelicHud, true);
    }

    // 8. The campaign meter.
    const float meterY = border ? 9.01f : 9.3f;
    // The meters draw through the pip batch, so without it none is made and both meter pointers
    // stay null.
    if (!m_pipAnim) {
    } else if (m_mode == kHudModePlague) {
        m_pMeter = new MeterHUD(MeterHUD::kKind_Alchemist, false, m_pipAnim, Pass(), qzVec3(-11.6f, meterY, 2.0f), P);
        AddComponent(m_pMeter, true);
    } else if (m_mode == kHudModeVorozer) {
        m_pMeter = new MeterHUD(MeterHUD::kKind_Reaper, false, m_pipAnim, Pass(), qzVec3(-10.8f, meterY, 2.0f), P);
        AddComponent(m_pMeter, true);
    } else if (m_mode == kHudModeVorozerGamePlus) {
        // Kept apart from m_pMeter because RefreshMaxHealth fills it from health, while m_pMeter
        // is filled from magic.
        m_pGamePlusMeter =
            new MeterHUD(MeterHUD::kKind_ReaperGamePlus, false, m_pipAnim, Pass(), qzVec3(-10.8f, meterY, 2.0f), P);
        AddComponent(m_pGamePlusMeter, true);
    }

    if (m_mode == kHudModeArena) {
        // 9. The arena's gem row and timer.
        const int32_t gem = m_pipAnim && m_pipAnim->GetBank() ? m_pipAnim->GetBank()->FindImageIndex("gem") : -1;
        // The instances are taken even when the bank has no gem image, so the quad numbers that
        // RefreshArena uses are valid either way.
        for (int32_t i = 0; i < kGemCount && m_pipAnim; ++i) {
            m_gemQuad[i] = m_pipAnim->TakeInstance();
            if (gem >= 0) {
                // The gems stand 1.2 apart: with C at zero, gem 2 is at x -18.9 + 2.4 = -16.5.
                const qzVec3 at = C + qzVec3(-18.9f + 1.2f * float(i), 9.6f, 0.0f);
                m_pipAnim->DrawInstance(uint32_t(gem), m_gemQuad[i], 0, at.x, at.y, at.z);
            }
            // The remembered state has to match the hidden instance, because RefreshArena touches
            // an instance only when the two differ.
            m_gemVisible[i] = false;
            m_pipAnim->SetInstanceVisible(m_gemQuad[i], false);
        }
        if (playerIndex == 0) {
            const tqEnv* env = player ? static_cast<const tqEnv*>(player->m_env) : nullptr;
            char text[32];
            snprintf(text, sizeof(text), "%.2f", env ? double(env->m_arenaTime) : 0.0);
            SetUpText(m_timerText, text, O + G + qzVec3(0.0f, 10.0f, 2.0f), qzRenderObjectFont::kAlign_CentreX);
            Link(m_timerText);
        }
    } else {
        // 10. The player's pips.
        m_maxHealthShown = player ? player->GetMaxHealthByte() : 0;
        struct PipPlace {
            float x, y;
            int32_t style;
        };
        // Places the pips for the Tolvin mode; the tests below replace this for the other modes.
        PipPlace place{-4.0f, 9.3f, HealthHUD::kStyle_Player};
        if (m_mode == kHudModePlague) place = {-3.4f, 9.3f, HealthHUD::kStyle_Player};
        if (m_mode == kHudModeVorozer) place = {-3.4f, 9.3f, 4};
        if (m_mode == kHudModeKing) place = {-7.8f, 9.3f, HealthHUD::kStyle_Player};
        if (m_mode == kHudModeCoop) {
            place = playerIndex == 1 ? PipPlace{-1.7f, 9.95f, HealthHUD::kStyle_Coop2}
                                     : PipPlace{-11.6f, 9.95f, HealthHUD::kStyle_Coop};
        }
        // New game plus gets no pips because its meter shows the health, so code that uses
        // m_pPlayerHealth must allow for null.
        if (m_mode != kHudModeVorozerGamePlus && m_pipAnim) {
            m_pPlayerHealth = new HealthHUD(place.style, m_pipAnim, place.x + O.x, place.y + O.y, O.z,
                                            PipMaximum(m_maxHealthShown),
                                            m_pPlayerCore ? &m_pPlayerCore->m_health : nullptr, true);
            AddComponent(m_pPlayerHealth, true);
        }

        // 11. The boss bar.
        const BossBar bar = ChooseBossBar(qzWorldManager::s_currentState, type,
                                          ChallengeRuns() && CodeActive(kCodeLichYardBar));
        if (m_pipAnim) {
            // Starts without a health source; SetBossHealth attaches one when a boss appears.
            m_pBossHealth = new HealthHUD(HealthHUD::kStyle_Boss, m_pipAnim, O.x + 11.0f + bar.dx, O.y + 9.3f, O.z,
                                          bar.maximum, nullptr, false);
            AddComponent(m_pBossHealth, true);
        }

        // 12. Gold.
        if (playerIndex == 0) {
            // Only player 0 gets the gold text. Elsewhere it has no owner, which is what Refresh
            // tests before writing to it.
            SetUpText(m_goldText, "0", O + qzVec3(-18.8f, 9.56f, 2.0f));
            Link(m_goldText);
        }

        // 13. Campaign counters.
        if (m_mode == kHudModePlague || m_mode == kHudModeVorozer || m_mode == kHudModeVorozerGamePlus ||
            m_mode == kHudModeKing) {
            SetUpText(m_counterText1, "0", O + qzVec3(-18.8f, 10.36f, 2.0f));
            Link(m_counterText1);
        }
        if (m_mode == kHudModePlague) {
            m_pHealthBagAnim = NewAnim(HudTables::kHealthBagsBank, qzVec3(-4.6f, border ? 9.5f : 9.8f, 0.0f));
            if (m_pHealthBagAnim) m_pHealthBagAnim->Play("Default", -1, 0.0f);
        }
        if (m_mode == kHudModeKing) {
            SetUpText(m_counterText2, "0", O + qzVec3(-14.6f, 10.36f, 2.0f));
            Link(m_counterText2);
            SetUpText(m_counterText3, "0", O + qzVec3(-14.6f, 9.56f, 2.0f));
            Link(m_counterText3);
            m_magicText.SetVisible(false);
            HideRelicPieces();
        }
    }

    // 14. The instanced pips update after the pieces that draw through them.
    if (m_pipAnim) AddComponent(m_pipAnim, false);
    // Comes last because it sets the font of texts that are already linked and plays the label on
    // the language art.
    ReloadLanguage();
}

HUD::~HUD() {
    // The next stage's HUD starts shown.
    if (m_pPauseMenu) Pass()->m_shown = 1;
    if (m_goldCounting) m_emitter.StopByKey(kGoldCountSound, true);
    m_emitter.StopAll();
    DestroyComponents();
    // Deleted after the components, since the pips and meters were given this batch and draw
    // through it.
    delete m_pipAnim;
}

// Without the font data the text is placed but not set up, so a build without interface data still
// gets through the constructor. Null content counts as empty.
void HUD::SetUpText(qzTextComponent& text, const char* content, const qzVec3& at, uint32_t alignment) {
    if (qzFileReader::IsInData(kFont)) {
        text.Setup(Pass(), kFont, content ? content : "", m_textColour, alignment, qzVec3(1.0f, 1.0f, 1.0f), 0, 0,
                   false, false, qzTextBox{});
    }
    text.m_position = at;
}

void HUD::Link(qzComponent& component) {
    // The owner test lets callers link the same text again without adding it twice. An owner also
    // marks the text as in use for Refresh and ReloadLanguage.
    if (!component.GetOwner()) AddComponent(&component, false);
}

qzAnimComponent* HUD::NewAnim(const char* bank, const qzVec3& at) {
    // Callers have to expect null here: a missing bank leaves the piece out instead of failing.
    if (!qzFileReader::IsInData(bank)) return nullptr;
    auto* anim = new qzAnimComponent(Pass());
    anim->SetAnb(bank);
    anim->m_position = at;
    AddComponent(anim, true);
    return anim;
}

void HUD::HideRelicPieces() {
    if (m_pRelicHud) m_pRelicHud->SetVisible(false);
}

// --- update -----------------------------------------------------------------------------------------------------

void HUD::Update(float dt) {
    // Values are refreshed before the components run, so a change in the player or the save
    // reaches the pieces in the same frame. The pass follows last, when the pause menu has already
    // had its update.
    Refresh(dt);
    UpdateComponents(dt);
    FollowDisplayByte();
}

// Every HUD draws in the one pass; the HUD that owns the pause menu (player index 0's) shows or hides it by its
// player's display byte, and an open pause menu always shows.
void HUD::FollowDisplayByte() {
    if (!m_pPauseMenu) return;
    // Hiding needs a live player: once Refresh has dropped the pointer, the pass is shown again.
    const bool hidden = m_pPlayer && !m_pPlayer->m_hudDisplay && m_pPauseMenu->GetState() == PauseMenu::kState_Closed;
    Pass()->m_shown = hidden ? 0 : 1;
}

void HUD::Refresh(float dt) {
    // Runs ahead of the player checks because the minigame counter works without a player.
    RefreshMinigame(dt);
    if (m_pPlayer) {
        // Dropping the pointer keeps later frames from reading a dead player. The return also
        // leaves the snap flag and the popup for the next refresh, which then runs without a
        // player.
        if (static_cast<const qzEntity*>(m_pPlayer)->IsDead()) {
            m_pPlayer = nullptr;
            return;
        }
        RefreshMagic();
        RefreshItemIcon(false);
        if (m_mode == kHudModeArena) {
            RefreshArena();
        } else {
            const uint32_t target = m_pPlayer->GetMoney();
            // Takes one step per call and is not scaled by dt, so an extra Update(0.0f) also moves
            // the count on.
            m_shownGold = StepGold(m_shownGold, target, m_snapGold);
            // Only the printed number is capped; the count itself goes on to the real amount.
            if (m_goldText.GetOwner()) m_goldText.SetTextf("%u", Cap(m_shownGold, kMaxGold));
            // The closing sound needs the counting sound to be still playing when the target is
            // reached, so gold that changes without it ends silently.
            if (m_goldCounting && m_shownGold == target && m_emitter.IsPlaying(kGoldCountSound)) {
                m_goldCounting = false;
                m_emitter.StopByKey(kGoldCountSound, true);
                m_emitter.Play(0, kGoldDoneSound);
            }
            if (m_mode == kHudModeCoop) RefreshCoop(dt);
            RefreshCounters();
        }
    }
    if (m_pPlayer && m_mode != kHudModeArena) RefreshMaxHealth();
    // A requested snap lasts for one refresh; later changes are counted up again.
    m_snapGold = false;
    // The finished popup is removed here, before the components are updated, and the null pointer
    // lets ShowItemInfo open another.
    if (m_pItemInfo && m_pItemInfo->IsFinished()) {
        RemoveComponent(m_pItemInfo);
        delete m_pItemInfo;
        m_pItemInfo = nullptr;
    }
}

void HUD::RefreshMagic() {
    switch (m_mode) {
    case kHudModePlague:
    case kHudModeVorozer:
        m_magicText.SetVisible(false);
        if (m_pMeter) {
            m_pMeter->SetFill(m_pPlayer->m_maxMagic, m_pPlayer->m_magic);
            m_pMeter->SetLook(MeterLook());
        }
        break;
    case kHudModeVorozerGamePlus: m_magicText.SetVisible(false); break;
    // The constructor has hidden the magic text for this mode and nothing shows it again, so there
    // is nothing to refresh.
    case kHudModeKing: break;
    default: {
        const uint32_t magic = Cap(m_pPlayer->m_magic, 200);
        m_magicText.SetTextf("%i", int32_t(magic));
        // Compares the real values and not the capped one: 250 of 250 prints 200 in the full
        // colour.
        m_magicText.SetColour(m_pPlayer->m_magic == m_pPlayer->m_maxMagic ? m_fullColour : m_textColour);
        break;
    }
    }
}

// 2: overheated, 1: the next arcana or relic costs more than the meter holds, 0: otherwise.
int32_t HUD::MeterLook() const {
    if (const auto* alchemist = dynamic_cast<const PlagueOstrel*>(m_pPlayer)) {
        if (alchemist->m_bMagicExhausted) return 2;
        // A cost equal to the magic left already gives look 1.
        return alchemist->GetArcanaCost() >= int32_t(alchemist->m_magic) ? 1 : 0;
    }
    if (const auto* reaper = dynamic_cast<const VorozerOstrel*>(m_pPlayer)) return reaper->IsCurioUnaffordable() ? 1 : 0;
    return 0;
}

void HUD::SetHeroPiecesPalette(int32_t row) {
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    qzTexture* texture = palettes && row >= 0 ? palettes->GetPalette(row, false) : nullptr;
    // Without a palette manager, with a negative row or with no texture for it, the pieces keep
    // the palette they have.
    if (!texture) return;
    m_heroPiecesPalette = row;
    m_tint = palettes->MapFromSourcePalette(row, 0xFFFFFFFFu);
    PaintHeroPieces(texture);
    // The health pips share one batch: the source palette is their own colours.
    if (m_pipAnim) {
        const int32_t source = HudTables::kSourcePalette;
        m_pipAnim->SetPalette(row == source ? nullptr : texture, palettes->GetPalette(source, false));
    }
}

// Covers the pieces that exist at the time of the call; a piece made later has to be painted by
// another call.
void HUD::PaintHeroPieces(qzTexture* palette) {
    if (!palette) return;
    auto paint = [palette](qzAnimComponent* anim) {
        if (anim) anim->m_sprite.m_palette = palette;
    };
    paint(m_pBorderAnim);
    if (m_pRelicHud) paint(m_pRelicHud->m_pIcon);
    if (m_pItemIcon) {
        paint(m_pItemIcon->m_pSprite);
        paint(m_pItemIcon->m_pBorder);
    }
    for (MeterHUD* meter : {m_pMeter, m_pGamePlusMeter}) {
        if (!meter) continue;
        // The getters return null past the last piece or cell, and that ends these loops without a
        // count.
        for (int32_t i = 0; meter->GetPiece(i); ++i) paint(meter->GetPiece(i));
        for (int32_t i = 0; meter->GetCell(i); ++i) paint(meter->GetCell(i));
    }
}

void HUD::RefreshArena() {
    if (m_timerText.IsVisible() && m_pPlayer) {
        const float time = static_cast<const tqEnv*>(m_pPlayer->m_env)->m_arenaTime;
        // The timer may run below zero, and the text then stays at 0.00.
        m_timerText.SetTextf("%.2f", time > 0.0f ? double(time) : 0.0);
    }
    for (int32_t i = 0; i < kGemCount && m_pipAnim; ++i) {
        // Tokens fill the row from the left: a count of 2 shows gems 0 and 1.
        const bool visible = m_pPlayer->m_tokenCount > i;
        if (visible == m_gemVisible[i]) continue;
        m_gemVisible[i] = visible;
        m_pipAnim->SetInstanceVisible(m_gemQuad[i], visible);
    }
}

void HUD::RefreshCoop(float dt) {
    const bool downed = m_pPlayer->GetState() == kDownedState;
    // RefreshMagic has already written the number this frame but leaves visibility alone in co-op,
    // so this setting holds.
    m_magicText.SetVisible(!downed);
    if (m_pPlayerHealth) m_pPlayerHealth->SetPipsVisible(!downed);
    m_reviveText.SetVisible(downed);
    if (downed) UpdateReviveText(dt);
}

void HUD::RefreshCounters() {
    const SaveSlotRecord* slot = ActiveSlot();
    // Without a save record the counters keep what they last showed.
    if (!slot) return;
    if (m_mode == kHudModePlague) {
        m_counterText1.SetTextf("%u", Cap(slot->uCoinCollectables, kMaxCounter));
        UpdateHealthBags(false);
    } else if (m_mode == kHudModeVorozer || m_mode == kHudModeVorozerGamePlus) {
        m_counterText1.SetTextf("%u", Cap(slot->uCoinCollectables, kMaxCounter));
    } else if (m_mode == kHudModeKing) {
        m_counterText1.SetTextf("%u", Cap(slot->uCoinCollectables, kMaxCounter));
        m_counterText2.SetTextf("%u", Cap(slot->uCoinPieceCollectables, kMaxCounter));
        m_counterText3.SetTextf("%u", Cap(slot->uPlayerPotion, kMaxBags));
    }
}

void HUD::RefreshMaxHealth() {
    const CombatCore& core = m_pPlayer->m_combat;
    // This mode has no pips: the meter takes maximum and current health, cut to whole bytes, so
    // 7.5 is passed as 7.
    if (m_mode == kHudModeVorozerGamePlus) {
        if (m_pGamePlusMeter) {
            m_pGamePlusMeter->SetFill(uint8_t(core.m_maxHealth), uint8_t(core.m_health));
            const auto* reaper = dynamic_cast<const VorozerOstrel*>(m_pPlayer);
            m_pGamePlusMeter->SetLook(reaper && reaper->IsCurioUnaffordable() ? 1 : 0);
        }
        return;
    }
    // The pips are laid out anew only when the maximum differs from the one last used, not on each
    // frame.
    if (uint8_t(core.m_maxHealth) == m_maxHealthShown) return;
    m_maxHealthShown = m_pPlayer->GetMaxHealthByte();
    if (m_pPlayerHealth) m_pPlayerHealth->SetMaxHealth(PipMaximum(m_maxHealthShown));
}

// Shows the score with a blink at the start and the end. Each change sets four toggles, which
// bring the text back to where it began, and one more step then sets the wanted state. At the end
// a visible text goes hidden, shown, hidden, shown, and finally hidden.
void HUD::RefreshMinigame(float dt) {
    const MinigameScore& score = MinigameScore::s_current;
    bool desired = false;
    if (score.m_running && score.m_showOnHud) {
        // The counter is made at its first use, so stages without a minigame never build it.
        if (!m_minigameCreated) CreateMinigameCounter();
        m_minigameText.SetTextf("%u", Cap(score.m_score, kMaxMinigame));
        m_minigameShown = true;
        desired = true;
    } else if (m_minigameCreated && m_minigameShown) {
        m_minigameShown = false;
        m_minigameBlinks = 4;
    }
    if (!m_minigameCreated) return;
    // With no toggles left and the wanted state reached, the timer rests at zero or below, so the
    // next blink starts without a delay.
    if (m_minigameBlinks == 0 && m_minigameText.IsVisible() == desired) return;
    m_minigameBlinkTimer -= dt;
    if (m_minigameBlinkTimer > 0.0f) return;
    if (m_minigameBlinks != 0) {
        m_minigameBlinkTimer = kBlinkStep;
        --m_minigameBlinks;
        m_minigameText.SetVisible(!m_minigameText.IsVisible());
    } else {
        m_minigameText.SetVisible(desired);
    }
}

// --- operations -------------------------------------------------------------------------------------------------

void HUD::SetBossHealth(const float* health) {
    if (!m_pBossHealth) return;
    // Keeps the address and not the value, so the float must stay alive until ReleaseBossHealth or
    // another source replaces it.
    m_pBossHealth->m_pSource = health;
    m_pBossHealth->m_soundMark = uint8_t(m_pBossHealth->m_shownValue);
}

void HUD::ReleaseBossHealth(const float* health) {
    // Detaches only the source that is still attached: if a second boss has taken the bar, the
    // first one's release does not clear it.
    if (m_pBossHealth && health && m_pBossHealth->m_pSource == health) m_pBossHealth->m_pSource = nullptr;
}

void HUD::UpdatePlayerHealth() {
    // Writes the shown value directly, so the bar jumps to the current health instead of moving
    // there.
    if (m_pPlayerHealth && m_pPlayerCore) m_pPlayerHealth->m_shownValue = m_pPlayerCore->m_health;
}

void HUD::FlashPlayerHealth() {
    if (!m_pPlayerHealth) return;
    UpdatePlayerHealth();
    // Brings the pips up to date with no time passing before the last one is chosen; it is a full
    // update and also steps the gold.
    Update(0.0f);
    // The pip flashed is the last of the bar, at index count - 1, so an empty bar has to return
    // first.
    const int32_t count = m_pPlayerHealth->m_pipCount;
    if (count == 0) return;
    HealthHUD::Pip& pip = m_pPlayerHealth->m_pips[count - 1];
    pip.flashTime = kFlashTime;
    pip.blinkTime = HealthHUD::kBlinkTime;
    if (tqWorld* world = tqWorld::TryGet(); world && world->m_pEnv) {
        Debris::SpawnSparkleTrail(world->m_pEnv, qzVec3(pip.x, pip.y, pip.z));
    }
}

void HUD::SparkleHealthBar() {
    if (!m_pPlayerHealth) return;
    const HealthHUD::Pip& pip = m_pPlayerHealth->m_pips[0];
    if (tqWorld* world = tqWorld::TryGet(); world && world->m_pEnv) {
        Debris::SpawnSparkleTrail(world->m_pEnv, qzVec3(pip.x, pip.y, pip.z));
    }
}

void HUD::StartMoneyCountSound() {
    // Refresh ends the sound by this flag once the shown gold reaches the target. Calling again
    // while it plays does not start a second one.
    m_goldCounting = true;
    if (!m_emitter.IsPlaying(kGoldCountSound)) m_emitter.Play(0, kGoldCountSound);
}

void HUD::StopMoneyCountSound() {
    // Stops without the closing sound, unlike the end of a count in Refresh.
    m_goldCounting = false;
    m_emitter.StopByKey(kGoldCountSound, true);
}

void HUD::ShowItemInfo(int32_t itemType, bool fast, int32_t useKind, float delay) {
    // One popup at a time: a request made while another is open is dropped, not queued.
    if (m_pItemInfo) return;
    m_pItemInfo = new ItemInfoPopup(itemType, qzVec3(), useKind, delay);
    AddComponent(m_pItemInfo, true);
    // The fast delay replaces the delay passed in.
    if (fast) m_pItemInfo->m_delay = ItemInfoPopup::kFastDelay;
}

// Points the health bar at the new player's combat block, or at nothing for null. The mode and the
// pieces stay as the constructor made them, so a hero of another type would keep the old layout.
void HUD::SetPlayer(Player* player) {
    m_pPlayer = player;
    m_pPlayerCore = player ? &player->m_combat : nullptr;
    if (m_pPlayerHealth) {
        m_pPlayerHealth->m_pSource = m_pPlayerCore ? &m_pPlayerCore->m_health : nullptr;
        m_pPlayerHealth->m_soundMark = uint8_t(m_pPlayerHealth->m_shownValue);
    }
}

bool HUD::IsHealthSettled() const {
    // A HUD without pips counts as settled, so a caller that waits for this does not wait for
    // ever.
    return !m_pPlayerHealth || m_pPlayerHealth->m_shownValue == float(m_pPlayerHealth->m_targetValue);
}

void HUD::RefreshItemIcon(bool updateNow) {
    ++m_itemIconRefreshes;
    if (updateNow) ++m_itemIconImmediateRefreshes;
    const SaveSlotRecord* slot = ActiveSlot();
    if (m_mode == kHudModePlague) {
        // The alchemist's icon comes from worn part 4 of the save record, not from the player.
        if (m_pItemIcon && slot) m_pItemIcon->SetItem(int32_t(slot->rPlayerEquipment[4]), false);
        if (updateNow && m_pItemIcon) m_pItemIcon->Update(0.0f);
        return;
    }
    if (m_mode == kHudModeKing) {
        HideRelicPieces();
        return;
    }
    if (!m_pRelicHud || !m_pPlayer) return;
    const int32_t relic = m_pPlayer->GetSubWeapon(false);
    if (m_mode == kHudModeVorozer || m_mode == kHudModeVorozerGamePlus) {
        // Read before SetRelic overwrites it, so the overheat icon is set only when the relic
        // changes.
        const int32_t before = m_pRelicHud->m_relicSlot;
        m_pRelicHud->SetRelic(relic);
        if (m_mode == kHudModeVorozerGamePlus && relic != before) {
            m_pRelicHud->ShowOverheatIcon(Pass(), relic == kOverheatRelic && slot && slot->uGameCompleteCount != 0);
        }
        if (updateNow) m_pRelicHud->Update(0.0f);
        return;
    }
    if (relic != kRelicSlotNone) {
        if (m_pItemIcon) m_pItemIcon->SetVisible(false);
        // A relic already on show is left alone; the visibility test brings back the same relic
        // after it was hidden.
        if (m_pRelicHud->m_relicSlot != relic || !m_pRelicHud->m_pIcon->m_visible) m_pRelicHud->SetRelic(relic);
    } else {
        HideRelicPieces();
        // Made the first time no relic is held, at the relic's place, and afterwards only hidden
        // and shown.
        if (!m_pItemIcon) {
            m_pItemIcon = new ItemIcon();
            m_pItemIcon->Create(m_pRelicHud->m_position, Pass(), false, kNoItem);
            AddComponent(m_pItemIcon, true);
        }
        m_pItemIcon->SetVisible(true);
        m_pItemIcon->SetItem(kNoItem, false);
        m_pItemIcon->SetChalicePalette();
        if (updateNow) m_pItemIcon->Update(0.0f);
    }
}

void HUD::UpdateHealthBags(bool updateNow) {
    if (!m_pHealthBagAnim) return;
    const SaveSlotRecord* slot = ActiveSlot();
    const uint32_t bags = slot ? Cap(slot->uPlayerPotion, kMaxBags) : 0;
    // Without a save record the count is 0 and this returns, so the record can be read below
    // without another test.
    if (bags == 0) {
        m_pHealthBagAnim->SetVisible(false);
        return;
    }
    m_pHealthBagAnim->SetVisible(true);
    const bool capacityFive = slot->uPlayerType != 3 && slot->uMealsToServe == 0;
    // Frames count from 0, so 3 bags use frame 2. Five bags use frame 10 for the alchemist while
    // five is the capacity, and frame 4 otherwise.
    const uint32_t frame = bags == 5 && m_mode == kHudModePlague && capacityFive ? kFullBagsFrame : bags - 1;
    // Played at speed 0, the animation holds the frame set.
    m_pHealthBagAnim->SetFrame(frame);
    if (updateNow) m_pHealthBagAnim->Update(0.0f);
}

void HUD::ReloadLanguage() {
    m_language = int32_t(qzPlatform::Get().GetLanguage());
    if (m_mode == kHudModeCoop) {
        if (m_stringTable.IsBound()) {
            // The language has to be selected before the string is fetched, or the text would keep
            // the previous one.
            m_stringTable.SelectLanguage();
            m_reviveText.SetText(m_stringTable.Get("coop_revive"));
        }
        m_reviveText.Update(0.0f);
        PlayerUtil::SetMenuTextParam(&m_reviveText, m_playerIndex);
        UpdateReviveText(0.0f);
        m_reviveText.Update(0.0f);
    }
    int32_t language = m_language;
    // The language indexes the label table, so an unknown one uses entry 0; m_language keeps the
    // value as reported.
    if (language < 0 || language > 8) language = 0;
    const bool plainFont = language == kLanguage_JapaneseKanji;
    qzTextComponent* texts[] = {&m_timerText, &m_magicText, &m_goldText, &m_clockText, &m_minigameText,
                                &m_counterText1, &m_counterText2, &m_counterText3};
    for (qzTextComponent* text : texts) {
        // Texts that were never linked were not set up in this mode and are passed over.
        if (text->GetOwner() && qzFileReader::IsInData(kFont)) text->m_renderObject.SetFont(kFont, plainFont);
    }
    if ((m_mode == kHudModeVorozer || m_mode == kHudModeVorozerGamePlus) && m_stringTable.IsBound()) {
        m_stringTable.SelectLanguage();
    }
    if (m_pLanguageAnim) m_pLanguageAnim->Play(HudTables::kLanguageLabels[language], -1, 0.0f);
}

// --- clocks -----------------------------------------------------------------------------------------------------

void HUD::CreateTimeClock(ChallengeRunner* runner) {
    m_pChallengeRunner = runner;
    // The runner is kept even without a limit; only the text and the art are left out. Written
    // this way, the test also turns away a limit that is not a number.
    if (!runner || !(runner->m_timeLimit > 0.0f)) return;
    SetUpText(m_clockText, "0", qzVec3(6.2f, 9.8f, 2.0f));
    Link(m_clockText);
    if (!m_pClockAnim) {
        m_pClockAnim = NewAnim(HudTables::kTimeClockBank, qzVec3(4.8f, 8.75f, 2.0f));
        if (m_pClockAnim) {
            m_pClockAnim->Play("Default", -1, 1.0f);
            m_pClockAnim->SetVisible(false);
        }
    }
}

void HUD::CreateProfileClock(float limit) {
    SessionManager* session = SessionManager::Get();
    session->m_clockLimit = limit;
    // The clock counts up from zero, and the time left is the limit minus this.
    session->m_clockTime = 0.0f;
    SetUpText(m_clockText, "0", qzVec3(6.1f, 9.56f, 2.0f));
    // The challenge stage may have linked the text for its own clock already.
    Link(m_clockText);
    m_pClockAnim = NewAnim(HudTables::kHudBank, qzVec3(5.4f, 8.75f, 2.0f));
    if (m_pClockAnim) {
        m_pClockAnim->SetSequence("profileClock");
        m_pClockAnim->SetVisible(false);
    }
}

void HUD::SetClockText(float dt) {
    // The clock art decides whether there is a clock: without its bank the text is not refreshed
    // either.
    if (!m_pClockAnim) return;
    float left;
    // A challenge runner takes precedence over the session's clock. With a limit of 90 and 25
    // elapsed the text is 1:05.
    if (m_pChallengeRunner) {
        left = m_pChallengeRunner->m_timeLimit - m_pChallengeRunner->m_elapsed;
    } else {
        const SessionManager* session = SessionManager::Get();
        left = session->m_clockLimit - session->m_clockTime;
    }
    char text[16];
    FormatClock(left, text, sizeof(text));
    m_clockText.SetText(text);
    m_clockText.Update(dt);
}

void HUD::CreateMinigameCounter() {
    SetUpText(m_minigameText, "0", qzVec3(6.2f, 9.6f, 2.0f));
    Link(m_minigameText);
    // A timer at zero makes the first toggle happen in the same refresh that creates the counter.
    m_minigameBlinkTimer = 0.0f;
    m_minigameBlinks = 4;
    m_minigameText.SetVisible(false);
    m_minigameCreated = true;
}

// --- co-op ------------------------------------------------------------------------------------------------------

void HUD::UpdateReviveText(float dt) {
    // The player's own index chooses the colour; the HUD's index stands in when there is no
    // player.
    const uint32_t colour = PlayerUtil::GetPlayerColour(m_pPlayer ? m_pPlayer->m_playerIndex : m_playerIndex);
    // A downed player waits while no spot beside its partner is free.
    const bool waiting = !m_pPlayer || !m_pPlayer->m_reviveAvailable;
    if (!waiting) {
        // With the timer cleared, the next wait changes colour at once instead of finishing an old
        // step.
        m_reviveBlinkTimer = 0.0f;
        m_reviveText.SetColour(colour);
        return;
    }
    m_reviveBlinkTimer -= dt;
    if (m_reviveBlinkTimer > 0.0f) return;
    m_reviveBlinkTimer = kReviveBlinkStep;
    // While waiting, the colour alternates between the player's and grey at each step; without a
    // player it stays grey.
    const bool isPlayerColour = m_pPlayer && m_reviveText.m_renderObject.m_colour == colour;
    m_reviveText.SetColour(isPlayerColour || !m_pPlayer ? kGrey : colour);
}
