/*
 * Builds the card's components once in the constructor, then rewrites them from a slot's record
 * each time Show runs. The record's player type steers the layout: it picks the portrait bank, the
 * health maximum, a magic number or a meter, and which item grid is drawn. Parts that depend on
 * the type (meter, coin and grid icons) are deleted and made anew on each Show, while the others
 * are only changed or hidden. Every component is also registered in m_children, which passes on
 * the updates and tears down what is left at the end.
 */
#include "frontend/ProfileDisplay.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "frontend/NameEntryPrompt.h"
#include "heroes/PlagueBombManager.h"
#include "hud/BloodSkulls.h"
#include "hud/HealthHUD.h"
#include "hud/ItemIcon.h"
#include "hud/MeterHUD.h"
#include "media/ControllerLight.h"
#include "media/PaletteManager.h"
#include "player/PlayerUtil.h"
#include "save/NameCode.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "tables/HeroInfoTable.h"
#include "towns/SongScroll.h"
#include "qzAnimComponent.h"
#include "qzAnimInstanced.h"
#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzPlatform.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"

namespace {
constexpr float kDepth = 3.0f;
constexpr uint32_t kProfileWhite = 0xFFFFFFFFu;
constexpr uint32_t kAlignLeft = 1, kAlignLeftCentred = 1 | 8;
constexpr int32_t kPipQuads = 54;
constexpr int32_t kNameCodeStill = 235;  // the reaper's still portrait
// Bit of uProgressFlags that turns on the file_game_cleared label.
constexpr uint32_t kClearedFlag = 1u << 11;
// Indexed by uPlayerType, so the order must match the types 0 to 3. Show returns for larger types
// before it reads this table.
constexpr const char* kPortraitBanks[4] = {"player/tqCharacterSelectionIcon.anb", "menus/plqCharacterSelectIcon.anb",
                                           "menus/spqCharacterSelectIcon.anb", "menus/kqCharacterSelectIcon.anb"};
constexpr const char* kSwappedPortraitBank = "player/tqCharacterSelectionIconBSwap.anb";

qzRenderPass* Pass() { return qzRenderPass::Get(qzRenderPass::kPass_Screen); }

// Relics 1 to 12 are item types 33 to 44, relics 13 to 24 item types 146 to 157.
int32_t RelicItem(int32_t relic) { return relic <= 12 ? 32 + relic : 133 + relic; }
// The relic number is used directly as the bit number: relic 1 is bit 1, and bit 0 is not asked
// for by the grids.
bool OwnsRelic(const SaveSlotRecord& slot, int32_t relic) { return (slot.uSubWeaponCollected >> relic) & 1u; }

// Leaves the sprite as it was when the bank is not in the data. The bank is set only when it
// differs from the current one, so repeated calls for the same bank just restart the sequence.
void Play(qzAnimComponent* sprite, const char* bank, const char* sequence, float speed) {
    if (!sprite || !qzFileReader::IsInData(bank)) return;
    if (!sprite->IsAnb(bank)) sprite->SetAnb(bank);
    sprite->Play(sequence, -1, speed, true);
}
}  // namespace

uint32_t ProfileDisplay::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

// Adds m_kanjiLift to the height of each text, so the constructor has to set the lift before its
// first call here.
qzTextComponent* ProfileDisplay::NewText(const char* text, const qzVec3& position, uint32_t flags) {
    qzTextComponent* component = new qzTextComponent();
    component->Setup(Pass(), kFont, text, kProfileWhite, flags, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false,
                     qzTextBox{});
    component->m_position = position + qzVec3(0.0f, m_kanjiLift, 0.0f);
    component->m_renderObject.m_depthBias = kDepth;
    component->SetVisible(true);
    m_children.AddComponent(component, true);
    return component;
}

// Returns a sprite even when its bank is absent; it is then placed but has no sequence playing, so
// callers need no null check.
qzAnimComponent* ProfileDisplay::NewSprite(const char* bank, const char* sequence, const qzVec3& position) {
    qzAnimComponent* sprite = new qzAnimComponent(Pass());
    Play(sprite, bank, sequence, 1.0f);
    sprite->m_position = position;
    sprite->GetSprite().m_depthBias = kDepth;
    m_children.AddComponent(sprite, true);
    return sprite;
}

// The order matters: the labels are bound before Get reads them, m_kanjiLift is set before NewText
// uses it, and m_pips exists before the HealthHUD that receives it.
ProfileDisplay::ProfileDisplay() {
    m_labels.Bind(kStrings);
    m_kanjiLift = qzPlatform::Get().GetLanguage() == kLanguage_JapaneseKanji ? 0.1f : 0.0f;
    m_pips = new qzAnimInstanced(kHudBank, kPipQuads, Pass());
    m_children.AddComponent(m_pips, true);
    m_portrait = NewSprite(kPortraitBanks[0], "idle", qzVec3(-12.2f, -1.8f, 0.0f));
    m_name = NewText(" ", qzVec3(-7.2f, 3.1f, 0.0f), kAlignLeftCentred);
    m_cleared = NewText(m_labels.Get("file_game_cleared"), qzVec3(-14.4f, 3.1f, 0.0f), kAlignLeftCentred);
    m_cleared->SetColour(kLabelColour);
    m_cleared->SetVisible(false);
    m_gamePlus = NewText(m_labels.Get("file_game_plus"), qzVec3(-14.4f, -3.4f, 0.0f), kAlignLeftCentred);
    m_gamePlus->SetColour(kLabelColour);
    m_gamePlus->SetVisible(false);
    m_marker = NewSprite(kCursorsBank, "cheaterIcon", qzVec3(-15.6f, -3.3f, 0.0f));
    m_marker->SetVisible(false);
    m_health = new HealthHUD(HealthHUD::kStyle_Player, m_pips, -6.8f, 2.0f, 0.0f, 20, nullptr, true);
    m_children.AddComponent(m_health, true);
    m_magicIcon = NewSprite(kHudBank, "profileMagic", qzVec3(-6.75f, 0.5f, 0.0f));
    m_magic = NewText("99", qzVec3(-5.2f, 1.3f, 0.0f), kAlignLeft);
    m_moneyIcon = NewSprite(kHudBank, "profileMoney", qzVec3(-6.6f, -0.71f, 0.0f));
    m_money = NewText("999999", qzVec3(-5.2f, 0.1f, 0.0f), kAlignLeft);
    // Subtracting the lift cancels the one NewText adds, which keeps this text at height 0.1 in
    // every language. The coin sprite in Show is placed relative to it.
    m_coins = NewText("999", qzVec3(2.0f, 0.1f - m_kanjiLift, 0.0f), kAlignLeft);
    m_clockIcon = NewSprite(kHudBank, "profileClock", qzVec3(-6.7f, -2.3f, 0.0f));
    m_playTime = NewText("2:25", qzVec3(-5.2f, -1.3f, 0.0f), kAlignLeft);
    m_collectionIcon = NewSprite(kScrollBank, "idle", qzVec3(-6.7f, -4.1f, 0.0f));
    m_collection = NewText("22/25", qzVec3(-5.2f, -2.9f, 0.0f), kAlignLeft);
    // Three columns of two, numbered down each column: k = 0 is at (-15.1, -5.8), k = 1 below it
    // at (-15.1, -7.6), and k = 2 starts the next column at (-12.3, -5.8). SetSlotItemIcons relies
    // on k matching a bit of uArmorCollected.
    for (int32_t i = 0; i < 3; ++i) {
        for (int32_t j = 0; j < 2; ++j) {
            const int32_t k = 2 * i + j;
            ItemIcon* icon = new ItemIcon();
            icon->Create(qzVec3(-15.1f + 2.8f * float(i), -5.8f - 1.8f * float(j), 0.0f), Pass(), false, 10 + k);
            m_children.AddComponent(icon, true);
            m_fixedIcons[k] = icon;
        }
    }
}

// The grid icons go first because ClearItemIcons removes and deletes components that m_children
// still holds; after DestroyComponents those pointers could no longer be used.
ProfileDisplay::~ProfileDisplay() {
    ClearItemIcons();
    m_children.DestroyComponents();
}

void ProfileDisplay::Update(float dt) { m_children.UpdateComponents(dt); }

// Turns on slot-dependent parts too, such as the cleared label and the marker, and leaves it to
// Show to hide those that do not apply. The sprites are tested for null because m_coinIcon exists
// only while a type 1 card is shown; the texts are all made in the constructor.
void ProfileDisplay::SetVisible(bool show) {
    m_health->SetPipsVisible(show);
    for (qzAnimComponent* sprite : {m_portrait, m_clockIcon, m_moneyIcon, m_magicIcon, m_collectionIcon, m_coinIcon, m_marker}) {
        if (sprite) sprite->SetVisible(show);
    }
    for (qzTextComponent* text : {m_name, m_cleared, m_gamePlus, m_magic, m_money, m_coins, m_collection, m_playTime}) {
        text->SetVisible(show);
    }
    for (ItemIcon* icon : m_fixedIcons) icon->SetVisible(show);
    for (int32_t i = 0; i < m_extraCount; ++i) m_extraIcons[i]->SetVisible(false);
    if (m_meter) SetAllSpritesVisible(&m_meter->m_children, false);
}

void ProfileDisplay::FormatPlayTime(char* out, size_t size, double seconds) {
    // Infinity is turned into 0 as well, so the integer conversions below get only finite values.
    const double t = std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
    double hours = std::floor(t / 3600.0);
    if (hours > 999.0) hours = 999.0;
    // The remainder is taken in double before the conversion, so a huge time cannot overflow
    // int32_t. 3725.9 seconds gives 1 hour, 62 mod 60 = 2 minutes and 3725 mod 60 = 5 seconds,
    // printed as 1:02:05. Only the hours are capped: 3600061 seconds prints 999:01:01.
    const int32_t minutes = int32_t(std::fmod(std::floor(t / 60.0), 60.0));
    const int32_t secs = int32_t(std::fmod(std::floor(t), 60.0));
    snprintf(out, size, "%i:%02i:%02i", int32_t(hours), minutes, secs);
}

// Either part may be null, as each is made only for certain player types. A part leaves m_children
// before it is deleted so the list keeps no dangling pointer, and the null tells SetVisible that
// there is nothing to show.
void ProfileDisplay::DeleteMeterAndCoin() {
    for (qzComponent** part : {reinterpret_cast<qzComponent**>(&m_meter), reinterpret_cast<qzComponent**>(&m_coinIcon)}) {
        if (!*part) continue;
        m_children.RemoveComponent(*part);
        delete *part;
        *part = nullptr;
    }
}

// Works in two stages: fields common to all slots come first, then, for types 0 to 3, the parts
// that depend on the type. Since cards are reused, each stage also has to undo what the previous
// slot left behind.
void ProfileDisplay::Show(int32_t nSaveFile) {
    QZ_ASSERT_TEXT(nSaveFile < int32_t(kSaveSlot_Count) && nSaveFile >= 0, "nSaveFile < kSaveSlot_Count && nSaveFile >= 0");
    // Keeps a bad index away from GetSlot when execution goes on past the assertion.
    if (nSaveFile < 0 || nSaveFile >= int32_t(kSaveSlot_Count)) return;
    const SaveSlotRecord& slot = SaveManager::Get()->GetSlot(uint32_t(nSaveFile));
    // The saved name is read as untrusted: at most 27 bytes, cut at a broken sequence.
    char name[NameEntryPrompt::kNameSize];
    NameEntryPrompt::CopyName(name, sizeof(name), slot.m_rPlayerName);
    m_name->SetText(name[0] ? name : " ");

    const uint32_t type = slot.uPlayerType;
    // An unknown type borrows entry 0, so the money icon and the controller light still get valid
    // data.
    const CharacterInfo& info = HeroInfoTable::Get(type < kPlayerTypeCount ? int32_t(type) : 0);
    Play(m_moneyIcon, kHudBank, info.m_moneySequence, 1.0f);
    ControllerLight::SetAll(info.m_colour);

    char text[64];
    snprintf(text, sizeof(text), "%u", slot.uPlayerMoney);
    m_money->SetText(text);
    // The magic maximum starts at 30 and gains 10 per upgrade: 3 upgrades print 60. The text is
    // shown for type 0 only.
    snprintf(text, sizeof(text), "%u", 10u * slot.uPlayerMagicUpgrade + 30u);
    m_magic->SetText(text);
    m_coins->SetVisible(false);
    DeleteMeterAndCoin();
    FormatPlayTime(text, sizeof(text), slot.fPlayTime);
    m_playTime->SetText(text);
    m_gamePlus->SetVisible(slot.uGameCompleteCount > 0);
    m_cleared->SetVisible((slot.uProgressFlags & kClearedFlag) != 0);
    // Type 1 counts scrolls out of 41, the others out of 46. For type 2 this text is replaced
    // further down by the skull count.
    snprintf(text, sizeof(text), "%02i/%02i", int32_t(SongScroll::CountCollected(slot)), type == 1 ? 41 : 46);
    m_collection->SetText(text);

    // Stays -1 when no name hash is stored or none matches. A match takes precedence over
    // uAltModesPlayed, so a slot with both gets cheaterIcon.
    const int32_t code = slot.m_rCheatName ? NameCode::FindByHash(slot.m_rCheatName) : -1;
    if (code >= 0) {
        Play(m_marker, kCursorsBank, "cheaterIcon", 1.0f);
        m_marker->SetVisible(true);
    } else if (slot.uAltModesPlayed != 0) {
        Play(m_marker, kCursorsBank, "noFeatsIcon", 1.0f);
        m_marker->SetVisible(true);
    } else {
        m_marker->SetVisible(false);
    }
    // Done ahead of the type check so that the previous card's grid is gone even when the type is
    // unknown.
    ClearItemIcons();
    if (type > 3) return;

    const char* bank = kPortraitBanks[type];
    if (type == 0 && (slot.uBodyType & 1u)) bank = kSwappedPortraitBank;
    // Types 2 and 3 play at speed 0, which holds their portrait on one frame.
    const bool still = type >= 2;
    const char* sequence = "idle";
    // Either armor 7 or a name code that implies kNameCodeStill selects the other portrait. The
    // test for code >= 0 must come first, since -1 is not a code.
    if (type == 2 && (slot.uPlayerArmor == 7 || (code >= 0 && NameCode::Implies(code, kNameCodeStill)))) sequence = "idleJS";
    Play(m_portrait, bank, sequence, still ? 0.0f : 1.0f);
    if (type <= 2) {
        if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
            const int32_t palette = PlayerUtil::GetPlayerPaletteId(false, 0, type, slot.uPlayerArmor);
            if (qzTexture* texture = palettes->GetPalette(palette, true)) m_portrait->GetSprite().m_palette = texture;
        }
    }

    // Capping at 6 limits the base maximum to 2 * 6 + 8 = 20, well inside uint8_t. With 3 upgrades
    // it is 14; a type 1 slot with a special value of 5 counts it as 2 and ends at 18, of which 4
    // are special half points.
    const uint32_t healthUpgrades = slot.uPlayerHealthUpgrade < 6 ? slot.uPlayerHealthUpgrade : 6;
    uint8_t maximum = uint8_t(2 * healthUpgrades + 8);
    // Cleared for each card, or the special points of an earlier type 1 slot would carry over.
    m_health->m_specialHalfPoints = 0;
    if (type == 1) {
        const uint32_t special = slot.uPlayerHealthSpecial < 2 ? slot.uPlayerHealthSpecial : 2;
        maximum = uint8_t(maximum + 2 * special);
        m_health->m_specialHalfPoints = uint8_t(2 * special);
    }
    m_health->SetStyle(type == 2 ? 4 : HealthHUD::kStyle_Player);
    // Both values are set to the maximum, so the card shows full health and not a saved current
    // amount.
    m_health->m_fixedValue = m_health->m_shownValue = float(maximum);
    m_health->SetMaxHealth(maximum);
    if (type == 0 || type == 2) m_health->Update(0.0f);

    const bool magicShown = type == 0;
    m_magicIcon->SetVisible(magicShown);
    m_magic->SetVisible(magicShown);
    if (type == 1 || type == 2) {
        const qzVec3 at = m_magicIcon->m_position + qzVec3(-0.35f, 0.0f, 0.0f);
        m_meter = new MeterHUD(type == 1 ? MeterHUD::kKind_Alchemist : MeterHUD::kKind_Reaper, false, nullptr, Pass(), at, at);
        m_children.AddComponent(m_meter, true);
        const uint32_t upgrades = slot.uPlayerMagicUpgrade;
        // Type 1 steps through 50, 75 and 100. Type 2 starts at 40 and gains 20 per upgrade,
        // reaching 100 at 3; larger results are cut to 100 before the narrowing to uint8_t.
        const uint32_t fill = type == 1 ? (upgrades == 0 ? 50u : upgrades == 1 ? 75u : 100u) : 20u * (upgrades + 2u);
        m_meter->SetFill(100, uint8_t(fill < 100u ? fill : 100u));
    }

    // The icon's bank and height are both changed here, which is why the branch for types 0 and 1
    // sets them back instead of relying on the constructor.
    if (type == 2) {
        Play(m_collectionIcon, kItemsBank, "bloodSkull", 0.0f);
        m_collectionIcon->m_position.y = -3.2f;
        snprintf(text, sizeof(text), "%03i/%i", int32_t(CountBloodSkulls(slot)), 100);
        m_collection->SetText(text);
    } else if (type <= 1) {
        Play(m_collectionIcon, kScrollBank, "idle", 1.0f);
        m_collectionIcon->m_position.y = -4.0f;
    }

    // Each range holds exactly six item types, one for each fixed icon.
    if (type == 0) SetSlotItemIcons(slot, 10, 15);
    if (type == 1) SetSlotItemIcons(slot, 23, 28);
    if (type == 2) SetSlotItemIcons(slot, 158, 163);
    // The crowned hero has no items of the card's own: the previous card's stay hidden.
    if (type == 3) {
        for (ItemIcon* icon : m_fixedIcons) icon->SetVisible(false);
    }

    if (type == 1) {
        const uint32_t coins = slot.uCoinCollectables < 999u ? slot.uCoinCollectables : 999u;
        snprintf(text, sizeof(text), "%u", coins);
        m_coins->SetText(text);
        m_coins->SetVisible(true);
        m_coinIcon = NewSprite(kHudBank, "plagueProfileCoin", m_coins->m_position + qzVec3(-0.8f, -0.7f, 0.0f));
        m_coinIcon->SetVisible(true);
    }
    if (type == 0 || type == 2) ShowRelicGrid(slot, type == 2);
    if (type == 1) ShowPartGrid(slot);
}

// Icon k shows item first + k and is visible when bit k of uArmorCollected is set: with first =
// 23, bit 2 shows item 25. Icons that would pass last are hidden.
void ProfileDisplay::SetSlotItemIcons(const SaveSlotRecord& slot, int32_t first, int32_t last) {
    for (int32_t k = 0; k < kFixedIcons; ++k) {
        ItemIcon* icon = m_fixedIcons[k];
        if (first + k > last) {
            icon->SetVisible(false);
            continue;
        }
        icon->SetItem(first + k, false);
        icon->SetVisible(((slot.uArmorCollected >> k) & 1u) != 0);
    }
}

// Returns null once kMaxExtraIcons are in use. The largest layout, the part grid, needs at most 23
// + 12 = 35. The icon is recorded in m_extraIcons so that ClearItemIcons can delete it before the
// next card.
ItemIcon* ProfileDisplay::AddItemIcon(const qzVec3& position, int32_t itemType, bool framed) {
    if (m_extraCount >= kMaxExtraIcons) return nullptr;
    ItemIcon* icon = new ItemIcon();
    icon->Create(position, Pass(), framed, itemType);
    m_children.AddComponent(icon, true);
    m_extraIcons[m_extraCount++] = icon;
    return icon;
}

void ProfileDisplay::ClearItemIcons() {
    for (int32_t i = 0; i < m_extraCount; ++i) {
        m_children.RemoveComponent(m_extraIcons[i]);
        delete m_extraIcons[i];
        m_extraIcons[i] = nullptr;
    }
    m_extraCount = 0;
}

// Fills four rows of three, left to right. Row 2, column 1 is relic 8 (item 40) or, for the
// reaper, relic 20 (item 153), placed at (11.1, -4.0). Unowned relics still get an icon, but a
// hidden one.
void ProfileDisplay::ShowRelicGrid(const SaveSlotRecord& slot, bool reaper) {
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t relic = reaper ? 13 + 3 * r + c : 3 * r + c + 1;
            const qzVec3 at(7.9f + 3.2f * float(c), 2.4f - 3.2f * float(r), 0.0f);
            const bool owned = OwnsRelic(slot, relic);
            int32_t item = RelicItem(relic);
            // Relics 11 and 12 read entries 0 and 1 of rChaliceContents. Contents 1 to 3 become
            // items 47 to 49; with other values the relic keeps its own item, 43 or 44.
            if (!reaper && owned && (relic == 11 || relic == 12)) {
                const uint32_t contents = slot.rChaliceContents[relic - 11];
                if (contents >= 1 && contents <= 3) item = 46 + int32_t(contents);
            }
            // Relic 24 counts as upgraded without a look at its level, so entry 24 of the array is
            // not read.
            const bool upgraded = reaper && (relic == 24 || slot.rSubWeaponUpgradeLevel[relic] != 0);
            ItemIcon* icon = AddItemIcon(at, item, upgraded);
            if (!icon) return;
            icon->SetVisible(owned);
            if (owned && upgraded && icon->m_pSprite) icon->m_pSprite->SetFrame(1);
        }
    }
    // Item 145 is shown for every reaper slot. The last icon uses bit 6 of uArmorCollected, the
    // one after the six bits taken by the fixed icons.
    if (reaper) {
        AddItemIcon(qzVec3(-4.4f, -6.6f, 0.0f), 145, false);
        if (ItemIcon* icon = AddItemIcon(qzVec3(-0.8f, -6.6f, 0.0f), 144, false)) icon->SetVisible(slot.uPlayerUpgrades & 1u);
        if (ItemIcon* icon = AddItemIcon(qzVec3(2.8f, -6.6f, 0.0f), 164, false)) icon->SetVisible((slot.uArmorCollected >> 6) & 1u);
        return;
    }
    // Item 18 is unconditional; items 19 to 21 follow bits 0 to 2 of uPlayerUpgrades.
    AddItemIcon(qzVec3(-0.8f, -5.4f, 0.0f), 18, false);
    const float xs[3] = {-4.0f, -0.8f, 2.4f};
    for (int32_t i = 0; i < 3; ++i) {
        if (ItemIcon* icon = AddItemIcon(qzVec3(xs[i], -7.3f, 0.0f), 19 + i, false)) {
            icon->SetVisible((slot.uPlayerUpgrades >> i) & 1u);
        }
    }
}

// The upper grid runs down its columns: column 1, row 2 is m = 8, item 75, at (10.0, -1.2). Its 24
// cells hold 23 parts, items 67 to 89, so the last cell is skipped.
void ProfileDisplay::ShowPartGrid(const SaveSlotRecord& slot) {
    for (int32_t c = 0; c < 4; ++c) {
        for (int32_t r = 0; r < 6; ++r) {
            const int32_t m = 6 * c + r;
            if (m > 22) continue;
            ItemIcon* icon = AddItemIcon(qzVec3(7.6f + 2.4f * float(c), 2.4f - 1.8f * float(r), 0.0f), 67 + m, false);
            if (icon) icon->SetVisible(PlagueBombManager::HasPart(67 + m, slot));
        }
    }
    // The lower rows continue with parts 90 to 98, followed by three cells with their own
    // conditions. Here an icon is made only when it is shown, but its place comes from the cell,
    // so a missing item leaves a gap and the others do not move up.
    for (int32_t r = 0; r < 2; ++r) {
        for (int32_t c = 0; c < 6; ++c) {
            const int32_t m = c + 6 * r;
            int32_t item = 0;
            bool shown = false;
            if (m <= 8) {
                item = 90 + m;
                shown = PlagueBombManager::HasPart(item, slot);
            } else if (m == 9) {
                item = 65;
                shown = slot.uMealsToServe != 0;
            } else if (m == 10) {
                item = 43;
                shown = OwnsRelic(slot, 11) || OwnsRelic(slot, 12);
            } else {
                item = 66;
                shown = OwnsRelic(slot, 12);
            }
            if (shown) AddItemIcon(qzVec3(-5.8f + 2.0f * float(c), -5.8f - 1.8f * float(r), 0.0f), item, false);
        }
    }
}
