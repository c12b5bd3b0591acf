/*
 * Builds and refreshes one player's panel on the versus screen: label, portrait, health pips,
 * gems, lives and respawn countdown. The constructor chooses the layout from the session's rules
 * and hangs each component off one origin per slot, all of them held in one child list. Update
 * then pulls figures from the fighter, the manager and the session, pushes them into those
 * components and steps the list. Once the fighter is removed, the panel drops its pointers into it
 * and stays up with the last figures.
 */
#include "battle/BattleHud.h"

#include <algorithm>

#include "battle/BattleFighter.h"
#include "battle/BattleManager.h"
#include "combat/CombatCore.h"
#include "hud/HealthHUD.h"
#include "media/PaletteManager.h"
#include "qzAnimComponent.h"
#include "qzAnimInstanced.h"
#include "qzFileReader.h"
#include "qzLocalizedFormat.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"

namespace {
constexpr const char* kPanelFont = "fonts/pressStart_8.fnt";
constexpr const char* kPanelStrings = "menus/menus.stb";
constexpr const char* kPanelHudBank = "HUD/HUD.anb";
constexpr const char* kPanelBattleBank = "HUD/HUD_battle.anb";
constexpr uint32_t kPanelWhite = 0xFFFFFFFFu;
constexpr uint32_t kPanelTextSize = 64;

qzRenderPass* PanelPass() { return qzRenderPass::Get(qzRenderPass::kPass_Hud); }

int32_t PanelImageHeight() {
    const qzRenderDevice* device = qzRenderDevice::GetIfExists();
    return device ? device->GetBaseRenderHeight() : qzRenderDevice::kBaseRenderHeight;
}
}  // namespace

// The offset scales with the image height, and a 240-line image sits a further 1.6 lower: 240
// gives 12 - 1.6 - 1.6 = 8.8, while 270 gives 13.5 - 1.6 = 11.9.
float BattleHud::OriginY(int32_t imageHeight) {
    float y = float(imageHeight) * 0.05f - 1.6000004f;
    if (imageHeight == 240) y -= 1.6f;
    return y;
}

uint32_t BattleHud::TeamColour(int32_t team) {
    switch (team) {
        case 1: return BattleManager::kVersusColours[1];
        case 2: return BattleManager::kVersusColours[2];
        // Teams 1 and 2 have entries of their own; any other number, a negative one included,
        // falls back to entry 0.
        default: return BattleManager::kVersusColours[0];
    }
}

// One counting step towards the target. Each step is smaller than the gap that selects it, so the
// count can't overshoot: from 0 to 1500 it moves by 111 up to 555, then by 11 until the gap is 100
// or less, then by 1. A target at or below the shown figure is taken at once, so losses don't
// count down.
int32_t BattleHud::StepGems(int32_t shown, int32_t target) {
    if (shown >= target) return target;
    const int32_t gap = target - shown;
    if (gap > 10000) return shown + 1111;
    if (gap > 1000) return shown + 111;
    if (gap > 100) return shown + 11;
    return shown + 1;
}

BattleHud::BattleHud(BattleFighter* fighter, int32_t slot, uint32_t colour) : m_slot(slot) {
    qzEntityRef::Set(&m_fighter, fighter);
    m_combat = fighter ? &fighter->m_combat : nullptr;
    m_strings.Bind(kPanelStrings);
    BattleSession& s = BattleManager::s_session;
    const bool teams = s.TeamsInUse();
    // A negative team number is raised to 0, which keeps the pip style chosen from this index at
    // or above the first team style.
    m_colourIndex = std::max(0, teams ? s.nPlayerTeam[slot] : slot);
    const bool gems = s.IsGemBattle();
    const bool stock = s.nStockCount > 0;

    const float x0 = OriginX(slot), y0 = OriginY(PanelImageHeight());
    // Either bank may be absent from the data. Without the battle bank there is no gem icon and no
    // health bar, so later code tests those pointers before use.
    if (qzFileReader::IsInData(kPanelHudBank)) {
        m_hudSprites = new qzAnimInstanced(kPanelHudBank, kSpriteInstances, PanelPass());
    }
    if (qzFileReader::IsInData(kPanelBattleBank)) {
        m_battleSprites = new qzAnimInstanced(kPanelBattleBank, kSpriteInstances, PanelPass());
    }

    char text[kPanelTextSize];
    qzLocalizedFormat::Format(text, sizeof(text), m_strings.Get("battle_hud_player"), "battle_hud_player", {slot + 1});
    m_label = AddText(text, x0 - 0.8f, y0, teams ? TeamColour(s.nPlayerTeam[slot]) : colour, true);
    // Lives take the left edge in a stock battle without gems; otherwise they move right, leaving
    // x0 to the gem total.
    m_livesText = AddText("", stock && !gems ? x0 - 0.8f : x0 + 1.6f, y0 - 0.85f, kPanelWhite, false);
    if (gems && m_battleSprites) {
        m_gemIcon = new qzAnimComponent(PanelPass());
        m_gemIcon->SetAnb(kPanelBattleBank);
        m_gemIcon->Play("gemIcon", -1, 1.0f);
        m_gemIcon->m_position = qzVec3(x0 - 0.4f, y0 - 1.6f, kDepth);
        m_children.AddComponent(m_gemIcon, true);
    }
    const char* portraitBank = "";
    // A palette still negative after the lookup, or a missing palette manager, passes null to
    // SetAnb instead of a palette.
    int32_t palette = -1;
    BattleManager::GetPlayerCharacterEntry(s, slot, &portraitBank, &palette, nullptr, true);
    if (*portraitBank && qzFileReader::IsInData(portraitBank)) {
        const PaletteManager* palettes = PaletteManager::GetIfExists();
        m_portrait = new qzAnimComponent(PanelPass());
        m_portrait->SetAnb(portraitBank, palettes && palette >= 0 ? palettes->GetPalette(palette, true) : nullptr);
        m_portrait->Play("Default", -1, 1.0f);
        m_portrait->m_position = qzVec3(x0 - 2.72f, y0 + 0.1f, kDepth);
        m_children.AddComponent(m_portrait, true);
    }
    // Created in every mode and merely hidden outside gem battles, because UpdateGems writes to it
    // without a null test.
    m_gemText = AddText("0", x0, y0 - 0.85f, kPanelWhite, gems);
    const float countdownX = gems || !stock ? x0 + 3.7f : x0 + 4.2f;
    m_countdownText = AddText("0", countdownX, y0 - 0.85f, kPanelWhite, false);
    if (m_battleSprites) {
        // The bar gets the address of the fighter's health, not a copy, so it must be detached
        // before the fighter goes; ForgetFighter does that. Colour indices above 3 share the style
        // of index 3.
        m_healthBar = new HealthHUD(kPipStyleOfTeam0 + std::min(m_colourIndex, 3), m_battleSprites, x0 + 3.2f,
                                    y0 - 0.35f, kDepth, kStartHealth, m_combat ? &m_combat->m_health : nullptr, true);
        m_children.AddComponent(m_healthBar, true);
        if (m_combat) {
            m_shownMaxHealth = uint8_t(m_combat->m_maxHealth);
            m_healthBar->SetMaxHealth(m_shownMaxHealth);
        }
    }
    // The sprite sets draw after the pips and icons placed through them.
    if (m_battleSprites) m_children.AddComponent(m_battleSprites, true);
    if (m_hudSprites) m_children.AddComponent(m_hudSprites, true);
    // Fills in the lives before the first Update; it needs m_livesText to exist already.
    UpdateLives();
}

// Every component the panel creates was added to m_children, so none is deleted separately here.
BattleHud::~BattleHud() { m_children.DestroyComponents(); }

BattleFighter* BattleHud::GetFighter() const {
    auto* player = static_cast<Player*>(m_fighter.Get());
    return player ? player->AsBattleFighter() : nullptr;
}

qzTextComponent* BattleHud::AddText(const char* text, float x, float y, uint32_t colour, bool visible) {
    auto* line = new qzTextComponent();
    line->Setup(PanelPass(), kPanelFont, text, colour, 0, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, qzTextBox());
    line->m_position = qzVec3(x, y, kDepth);
    line->SetVisible(visible);
    m_children.AddComponent(line, true);
    return line;
}

// The bar keeps the health last shown once its source goes.
void BattleHud::ForgetFighter() {
    qzEntityRef::Set(&m_fighter, nullptr);
    m_combat = nullptr;
    if (m_healthBar) {
        // The shown value is copied before the source is cleared, so the bar has a figure to fall
        // back on.
        m_healthBar->m_fixedValue = m_healthBar->m_shownValue;
        m_healthBar->m_pSource = nullptr;
    }
}

// Losing the fighter is handled once: ForgetFighter clears m_combat, so later calls skip both
// blocks and only step the components. A panel built with no fighter takes that same short path
// from the start.
void BattleHud::Update(float dt) {
    BattleFighter* fighter = GetFighter();
    // The entity's removal mark, not the player's knocked-out states (the countdown runs in those).
    if (m_combat && (!fighter || fighter->qzEntity::IsDead())) {
        ForgetFighter();
        return;
    }
    if (fighter) {
        const uint8_t maximum = uint8_t(m_combat->m_maxHealth);
        if (m_healthBar && maximum != m_shownMaxHealth) {
            m_shownMaxHealth = maximum;
            m_healthBar->SetMaxHealth(maximum);
        }
        UpdateGems();
        UpdateLives();
        UpdateCountdown();
    }
    m_children.UpdateComponents(dt);
}

// Called once per Update, so the count advances by calls and not by elapsed time.
void BattleHud::UpdateGems() {
    const BattleManager* manager = BattleManager::GetIfExists();
    if (!manager) return;
    const int32_t team = manager->m_teamOfSlot[m_slot];
    const int32_t target = manager->TeamGems(team);
    if (target == m_gemTarget && m_shownGems == target) return;
    m_shownGems = StepGems(m_shownGems, target);
    // This holds the figure drawn, limited to kMaxShownGems, while m_shownGems goes on counting
    // without the limit. The early return above needs both to equal the team's total.
    m_gemTarget = std::min(m_shownGems, kMaxShownGems);
    char text[kPanelTextSize];
    qzLocalizedFormat::Format(text, sizeof(text), "%d", "", {int64_t(m_gemTarget)});
    m_gemText->SetText(text);
}

void BattleHud::UpdateLives() {
    const BattleSession& s = BattleManager::s_session;
    const BattleManager* manager = BattleManager::GetIfExists();
    const bool stock = s.nStockCount > 0;
    m_livesAllowed = stock && !(manager && manager->m_suddenDeath) ? 1 : 0;
    // Hiding comes before the unchanged-count return below, so sudden death removes the text even
    // when no life was just lost.
    if (!m_livesAllowed) m_livesText->SetVisible(false);
    // With a stock of 3 and one death this gives 2; at three deaths it gives 0 and the text is
    // hidden.
    const int32_t lives = stock ? s.nStockCount - s.nDeaths[m_slot] : 0;
    if (lives == m_shownLives) return;
    m_shownLives = lives;
    char text[kPanelTextSize];
    qzLocalizedFormat::Format(text, sizeof(text), m_strings.Get("battle_hud_stock"), "battle_hud_stock", {lives});
    m_livesText->SetText(text);
    m_livesText->SetVisible(m_livesAllowed && lives > 0);
}

// Needs a live fighter, which Update has checked before calling.
void BattleHud::UpdateCountdown() {
    const BattleFighter* fighter = GetFighter();
    const int32_t state = fighter->GetState();
    const float left = fighter->GetRespawnTimeLeft();
    if (state >= 22 && state <= 24 && left > 0.0f && left <= kCountdownFrom) {
        char text[kPanelTextSize];
        // Part seconds round up, so 2.4 left shows 3 and 0.5 shows 1; zero is never drawn because
        // the condition requires time left.
        qzLocalizedFormat::Format(text, sizeof(text), "%d", "", {int64_t(int32_t(left) + 1)});
        m_countdownText->SetText(text);
        m_countdownText->SetVisible(true);
    } else {
        m_countdownText->SetVisible(false);
    }
}
