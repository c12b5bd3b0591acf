/*
 * Builds a screen of text that surveys the stages of the current hero's campaign from their level
 * data. The constructor takes the campaign from the active save record, walks the game states and
 * lays out one of two tables before it returns. GetStagePath decides whether a state counts and
 * which file it has, ReadLevel acquires that file, and the counting methods go through its spawn
 * nodes or placements while PassesCampaign drops those restricted to another campaign. The
 * campaign therefore has to be known before a table is built. Afterwards Update waits for a press
 * that leads to the splash menu.
 */
#include "frontend/MoneyTotalEnv.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "objects/MoneyValue.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "tables/GameState.h"
#include "tables/HeroInfoTable.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzHashString.h"
#include "qzInput.h"
#include "qzLevel.h"
#include "qzLevelData.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzTextComponent.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"

// The column kinds in kColumnsByCampaign index this table, so its order is fixed: kind 5 must stay
// CARDS and kind 6 CROWNS. The object type is read just for kinds above kCoins, because money,
// songs and coins have counting methods of their own.
const MoneyTotalEnv::Column MoneyTotalEnv::kColumnTable[7] = {
    {" ", -1},
    {"MONEY", OBJECTTYPE_TREASURE_PICKUP},
    {"SONGS", OBJECTTYPE_SONG_SCROLL},
    {"COINS", OBJECTTYPE_PLAGUE_COIN_PICKUP},
    {"SKULLS", OBJECTTYPE_VOROZER_SKULL_PICKUP},
    {"CARDS", OBJECTTYPE_CARD_PICKUP},
    {"CROWNS", OBJECTTYPE_CROWN_COIN_PICKUP},
};

const uint32_t MoneyTotalEnv::kRowColours[8] = {0xFFFFFFFFu, 0xFFFCC038u, 0xFF2800ACu, 0xFF8C0094u,
                                                0xFF0038FCu, 0xFFFC7800u, 0xFF9CF858u, 0xFF48A0FCu};

namespace {
// The named kinds are those BuildMoneyTable compares against. Kinds 4 to 6 stand below as plain
// numbers, as they serve as indexes into kColumnTable.
enum ColumnKind : int32_t { kNone = 0, kMoney = 1, kSongs = 2, kCoins = 3 };
// One row per campaign, its kinds in screen order from left to right. Row 4 holds 1, 6, 5 and so
// shows MONEY, CROWNS, CARDS; kNone leaves its column without header, cells and total.
constexpr int32_t kColumnsByCampaign[5][MoneyTotalEnv::kColumns] = {
    {kMoney, kSongs, kNone},  // the armoured hero and any other
    {kMoney, kSongs, kNone},
    {kMoney, kCoins, kSongs},
    {kMoney, 4, kNone},
    {kMoney, 6, 5},
};
constexpr uint32_t kAlignLeft = 0, kAlignRight = 2;
constexpr float kLeftX = -18.0f, kTopY = 9.3f, kRowStep = 0.9f;
constexpr float kColumnStep = 6.4f, kColumnX = -1.4f, kHeaderY = 10.5f;
constexpr float kCellRight = 3.8f, kTotalRight = 4.8f, kTotalY = -11.0f;
constexpr float kTreasureColumnStep = 12.8f, kTreasureTopY = 5.6f, kTreasureStep = 0.8f;
constexpr uint32_t kTreasureRows = 20;
constexpr int32_t kMusicScene = 2;
constexpr float kMarkerX = -5.6f, kMarkerY = -12.0f, kMarkerDepth = -4.0f;
constexpr const char* kMarkerSequence = "idle";
constexpr const char* kCutMark = "...";
constexpr const char* kLeaveActions[] = {"buttonA", "start", "buttonB", "buttonC", "pause"};

// Null text matches nothing, so a state without a category can be tested directly. The other
// string must not be null.
bool Is(const char* text, const char* other) { return text && strcmp(text, other) == 0; }

// First gathers a broad set of states, then takes out what the campaign does not have. Campaign 3
// loses the bonus stages and five named states; every other campaign loses just the tower hub.
bool TakenByTreasureWalk(int32_t state, const char* category, uint8_t campaign) {
    const bool bonus = Is(category, "Bonus");
    const bool taken = Is(category, "Levels") || bonus || (state >= GAMESTATE_VILLAGE && state <= GAMESTATE_HALL_OF_CHAMPS) ||
                       state == GAMESTATE_CATAPULT;
    if (!taken) return false;
    if (campaign == 3) {
        return !(bonus || state == GAMESTATE_VILLAGE || state == GAMESTATE_ARMORER || state == GAMESTATE_DUMBRIL_KING ||
                 state == GAMESTATE_HALL_OF_CHAMPS || state == GAMESTATE_CATAPULT);
    }
    return state != GAMESTATE_TOWER_HUB;
}

// Works like the treasure walk but with a narrower set. The tower hub and the two sepia states
// count as events of campaign 3 alone, unless their category already brings them in. Campaigns 3
// and 4 then drop the bonus and relic range, the village and the armorer; campaign 3 also drops
// the hall of champs, which campaign 4 keeps.
bool TakenByMoneyTable(int32_t state, const char* category, uint8_t campaign) {
    const bool reaperEvent = state == GAMESTATE_TOWER_HUB || state == GAMESTATE_SEPIA_INTRO || state == GAMESTATE_SEPIA_SHIELD;
    const bool taken = Is(category, "Levels") || Is(category, "Bonus") || state == GAMESTATE_VILLAGE ||
                       state == GAMESTATE_ARMORER || state == GAMESTATE_HALL_OF_CHAMPS || (reaperEvent && campaign == 3);
    if (!taken) return false;
    const bool bonusStage = state >= GAMESTATE_BONUS_1 && state <= GAMESTATE_RELIC_3;
    const bool sharedEvent = state == GAMESTATE_VILLAGE || state == GAMESTATE_ARMORER;
    if (campaign == 3) return !(bonusStage || sharedEvent || state == GAMESTATE_TOWER_OF_END_3 || state == GAMESTATE_HALL_OF_CHAMPS);
    if (campaign == 4) return !(bonusStage || sharedEvent);
    return true;
}

// The property's value of a placement, read from the document: its index in the pair table.
template <typename Visit>
void ForEachProperty(const qzLevelData& data, uint32_t placement, const char* key, Visit visit) {
    // A placement owns a contiguous run of the pair table: with first 10 and count 3, pairs 10, 11
    // and 12 are compared. Keys are matched by hash, and a key that occurs twice is visited twice.
    const uint8_t* record = data.GetPlacement(placement);
    const uint32_t count = qzReadU32(record + qzLevelData::kPlacementPropertyCount);
    const uint32_t first = qzReadU32(record + qzLevelData::kPlacementFirstProperty);
    const uint32_t hash = qzHashString(key);
    for (uint32_t i = 0; i < count; ++i) {
        if (data.GetPropertyHash(first + i) == hash) visit(data.GetPropertyValue(first + i));
    }
}

// Null when there is no input object or player 0 has no channel (a negative number); Update then
// offers no way to leave on that frame.
qzController* ActiveController() {
    if (!qzInput::Exists()) return nullptr;
    const int32_t channel = qzInput::Get()->GetPlayerChannel(0);
    return channel >= 0 ? qzInput::Get()->GetController(uint32_t(channel)) : nullptr;
}

void ClearToBlack() {
    qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear);
    clear->SetClearColour(0xFF000000u);
    clear->m_clearColourFlag = 1;
}
}  // namespace

// Campaign c owns bit 0x2 << c, so campaigns 1 to 4 use 0x04, 0x08, 0x10 and 0x20. Flags 0x08 pass
// campaign 2 only, flags without these bits pass everywhere, and two of the bits together pass
// nowhere, since each one excludes the other's campaign.
bool MoneyTotalEnv::PassesCampaign(uint8_t flags, uint8_t campaign) {
    for (uint8_t c = 1; c <= 4; ++c) {
        if ((flags & (0x2u << c)) && campaign != c) return false;
    }
    return true;
}

// Anything outside 2 to 4 falls back to row 1, which keeps the index in range for whatever
// SetCampaign was given.
const int32_t* MoneyTotalEnv::GetColumnKinds(uint8_t campaign) {
    return kColumnsByCampaign[campaign >= 2 && campaign <= 4 ? campaign : 1];
}

// On false the path is left untouched, so callers must test the result before using it. On true
// the path is only a name; whether the data holds such a file is for ReadLevel to find out.
bool MoneyTotalEnv::GetStagePath(int32_t state, int32_t mode, uint8_t campaign, char (&path)[kPathSize]) {
    const GameStateInfo& row = GameStateInfo::Get(state);
    const bool money = mode == kMode_Money;
    if (money ? !TakenByMoneyTable(state, row.m_category, campaign) : !TakenByTreasureWalk(state, row.m_category, campaign)) {
        return false;
    }
    std::string name = row.m_levelPath ? row.m_levelPath : "";
    const bool plagueStage = state == GAMESTATE_VILLAGE || state == GAMESTATE_ARMORER ||
                             (state >= GAMESTATE_RELIC_1 && state <= GAMESTATE_RELIC_3);
    if (campaign == 2 && plagueStage) name += "_plague";
    // Second versions are used by the money table alone, so for campaigns 3 and 4 the two modes
    // can read different files for the same state. Campaign 3 keeps the plain file for Events,
    // campaign 4 for the hall of champs.
    const bool secondVersion = money && ((campaign == 3 && !Is(row.m_category, "Events")) ||
                                         (campaign == 4 && state != GAMESTATE_HALL_OF_CHAMPS));
    if (secondVersion) {
        // Both the folder and the file name change: "core/stage" becomes "core_v2/stage_v2", and
        // then gets its extension. Only the first "core" in the path is replaced; a path without
        // it still gets the suffix.
        const size_t at = name.find("core");
        if (at != std::string::npos) name.replace(at, 4, "core_v2");
        name += "_v2";
    }
    name += ".lvb";
    snprintf(path, kPathSize, "%s", name.c_str());
    return true;
}

MoneyTotalEnv::MoneyTotalEnv(int32_t mode) : m_mode(mode) {
    ClearToBlack();
    const uint32_t type = SaveManager::Get()->GetActiveRecord().uPlayerType;
    // A player type outside the table is read as type 0, so the lookup stays in range.
    const CharacterInfo& info = PlayerUtil::GetCharacterInfo(type < kPlayerTypeCount ? int32_t(type) : 0);
    m_campaign = uint8_t(info.m_levelCampaign);
    qzAnimComponent* marker = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    // The marker is added even when its animation is not in the data; it then simply has no
    // sequence started. The sequence is checked by name as well before it is played.
    if (info.m_mapMarkerAnim && qzFileReader::IsInData(info.m_mapMarkerAnim)) {
        marker->SetAnb(info.m_mapMarkerAnim);
        if (marker->HasSequence(kMarkerSequence)) marker->Play(kMarkerSequence, -1, 1.0f, true);
    }
    marker->m_position = qzVec3(kMarkerX, kMarkerY, 0.0f);
    marker->GetSprite().m_depthBias = kMarkerDepth;
    AddComponent(marker, true);
    // Both builders read m_campaign, set above. A mode other than these two leaves the screen with
    // the marker alone.
    if (mode == kMode_Treasure) BuildTreasureTable();
    else if (mode == kMode_Money) BuildMoneyTable();
}

MoneyTotalEnv::~MoneyTotalEnv() {
    if (qzSoundScene* music = qzSoundManager::Get().GetScene(kMusicScene)) music->StopAll(true);
    ClearToBlack();
}

qzTextComponent* MoneyTotalEnv::AddText(const char* text, uint32_t colour, float x, float y, uint32_t alignment) {
    qzTextComponent* component = new qzTextComponent();
    component->Setup(qzRenderPass::Get(qzRenderPass::kPass_World), kFont, text, colour, alignment,
                     qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, qzTextBox{});
    component->m_position = qzVec3(x, y, 0.0f);
    AddComponent(component, true);
    return component;
}

const qzTextComponent* MoneyTotalEnv::FindText(const char* text) const {
    for (const qzListNode<qzComponent>* node = GetComponents().GetHead(); node; node = node->next) {
        // The marker shares this component list with the texts, so the type is checked before the
        // cast. The comparison is exact and the first hit wins: of several cells reading "0", one
        // is returned.
        if (!node->owner->IsType(qzTextComponent::StaticTypeId())) continue;
        const qzTextComponent* component = static_cast<const qzTextComponent*>(node->owner);
        if (Is(component->m_renderObject.GetText(), text)) return component;
    }
    return nullptr;
}

// On true the caller holds a reference and must give it back with DropReference; on false the out
// pointer is not written, which is why callers start it at null.
bool MoneyTotalEnv::ReadLevel(const char* path, qzLevelData** out) {
    // Not every stage of every campaign is in the data: a missing file is skipped rather than fatal.
    if (!qzFileReader::IsInData(path)) {
        qzLog("MoneyTotalEnv: no level \"%s\" in the data\n", path);
        return false;
    }
    *out = qzLevelData::Acquire(path);
    return true;
}

// The whole walk must finish before any text is made, because a collision may come from the last
// stage read. Counts add up in m_treasureCounts over all stages.
void MoneyTotalEnv::BuildTreasureTable() {
    char path[kPathSize];
    for (int32_t state = 0; state < kGameStateCount; ++state) {
        qzLevelData* data = nullptr;
        // The order matters: the path is filled by GetStagePath, and ReadLevel runs only if the
        // state was taken. Skipped states hold no reference, so nothing is dropped for them.
        if (!GetStagePath(state, m_mode, m_campaign, path) || !ReadLevel(path, &data)) continue;
        CheckTreasureIds(*data, path);
        data->DropReference();
    }
    AddText("Treasure Indexes\nID(Count)", kWhite, kLeftX, kTopY, kAlignLeft);
    for (uint32_t id = 0; id < kTreasureIds; ++id) {
        char text[32];
        snprintf(text, sizeof(text), "%u(%u)", id, uint32_t(m_treasureCounts[id]));
        const uint8_t count = m_treasureCounts[id];
        // Dark grey marks an id that was never found, white one found exactly once, red one found
        // more often.
        const uint32_t colour = count == 0 ? kDarkGrey : count == 1 ? kWhite : kRed;
        // Ids run down in columns of 20. Id 19 ends the first column at y = 5.6 - 0.8 * 19 = -9.6;
        // id 20 starts the second at x = 12.8 - 18 = -5.2, back at y = 5.6.
        AddText(text, colour, kTreasureColumnStep * float(id / kTreasureRows) + kLeftX,
                kTreasureTopY - kTreasureStep * float(id % kTreasureRows), kAlignLeft);
    }
}

// Makes one line per state taken and adds each cell to its column's total in the same pass.
void MoneyTotalEnv::BuildMoneyTable() {
    const int32_t* kinds = GetColumnKinds(m_campaign);
    for (uint32_t c = 0; c < kColumns; ++c) {
        if (kinds[c] != kNone) AddText(kColumnTable[kinds[c]].header, kDarkGrey, kColumnStep * float(c) + kColumnX, kHeaderY, kAlignLeft);
    }
    uint32_t totals[kColumns] = {};
    uint32_t row = 0;
    char path[kPathSize];
    for (int32_t state = 0; state < kGameStateCount; ++state) {
        if (!GetStagePath(state, m_mode, m_campaign, path)) continue;
        const float y = kTopY - kRowStep * float(row);
        const uint32_t colour = kRowColours[row % 8];
        const char* name = GameStateInfo::Get(state).m_displayName;
        AddText(name ? name : "", colour, kLeftX, y, kAlignLeft);
        // The row advances for a state whose file is not in the data too: its name still shows,
        // with 0 in the number columns and an empty songs cell.
        ++row;
        qzLevelData* data = nullptr;
        const bool read = ReadLevel(path, &data);
        for (uint32_t c = 0; c < kColumns; ++c) {
            const int32_t kind = kinds[c];
            if (kind == kNone) continue;
            char cell[kCellSize] = "";
            uint32_t value = 0;
            if (kind == kSongs) {
                // ListSongs appends, so the cell has to start as an empty string. The cell shows
                // the song numbers, while the total receives how many there are.
                if (read) value = ListSongs(*data, cell, sizeof(cell));
                AddText(cell, colour, kColumnStep * float(c) + kColumnX, y, kAlignLeft);
            } else {
                if (read) {
                    value = kind == kMoney ? SumLevelMoney(*data)
                          : kind == kCoins ? CountPlagueCoins(*data)
                                           : CountObjectsOfType(*data, kColumnTable[kind].objectType);
                }
                snprintf(cell, sizeof(cell), "%u", value);
                // Numbers are aligned by their right edge. For column 1 the cell origin is 6.4 -
                // 1.4 = 5.0, where songs and headers start, and the right edge is 5.0 + 3.8 = 8.8.
                AddText(cell, colour, kColumnStep * float(c) + kColumnX + kCellRight, y, kAlignRight);
            }
            totals[c] += value;
        }
        if (data) data->DropReference();
    }
    AddText("Game Total", kGrey, kLeftX, kTotalY, kAlignLeft);
    for (uint32_t c = 0; c < kColumns; ++c) {
        if (kinds[c] == kNone) continue;
        char text[32];
        snprintf(text, sizeof(text), "%u ", totals[c]);
        AddText(text, kGrey, kColumnStep * float(c) + kColumnX + kTotalRight, kTotalY, kAlignRight);
    }
}

// Totals the value of the spawn nodes open to this campaign, checkpoints left out. A level whose
// properties cannot be copied counts as 0.
uint32_t MoneyTotalEnv::SumLevelMoney(const qzLevelData& data) {
    qzLevel level;
    if (!level.CopyProperties(data)) return 0;
    // The point pool belongs to a spawn manager; a screen has none of its own, so one holds it meanwhile.
    qzSpawnManager pool(this);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < level.GetSpawnNodeCount(); ++i) {
        const qzLevelNode* node = level.GetNode(i);
        if (!PassesCampaign(node->m_flags, m_campaign) || node->m_objectType == OBJECTTYPE_CHECKPOINT) continue;
        // The value is worked out from a spawn point, so each node gets a temporary one carrying
        // its type and properties. It is freed within the same pass, so no more than one is in use
        // here at a time and none outlives the local pool.
        qzSpawnPoint* point = qzSpawnManager::AllocSpawnPoint(this, qzVec3(0.0f, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f),
                                                              node->m_extra, node->m_objectType, node->m_layer,
                                                              node->m_spawnKind, node->m_properties,
                                                              node->m_propertyCount, node->m_nameHash);
        sum += uint32_t(MoneyValueOfObject(node->m_objectType, point));
        qzSpawnManager::FreeSpawnPoint(point);
    }
    return sum;
}

// Coins come from two sources: pickups placed in the level, and fishing points whose FISH property
// reads "plagueCoin". A fishing point with two such properties adds 2.
uint32_t MoneyTotalEnv::CountPlagueCoins(const qzLevelData& data) {
    qzLevel level;
    if (!level.CopyProperties(data)) return 0;
    const uint32_t fish = qzHashString("FISH");
    uint32_t count = 0;
    for (uint32_t i = 0; i < level.GetSpawnNodeCount(); ++i) {
        const qzLevelNode* node = level.GetNode(i);
        if (!PassesCampaign(node->m_flags, m_campaign)) continue;
        if (node->m_objectType == OBJECTTYPE_PLAGUE_COIN_PICKUP) ++count;
        if (node->m_objectType != OBJECTTYPE_FISHING_POINT) continue;
        for (uint32_t p = 0; p < node->m_propertyCount; ++p) {
            const qzLevelProperty& property = node->m_properties[p];
            if (property.m_nameHash == fish && Is(property.m_value, "plagueCoin")) ++count;
        }
    }
    return count;
}

uint32_t MoneyTotalEnv::CountObjectsOfType(const qzLevelData& data, int32_t objectType) {
    qzLevel level;
    if (!level.CopyProperties(data)) return 0;
    uint32_t count = 0;
    for (uint32_t i = 0; i < level.GetSpawnNodeCount(); ++i) {
        const qzLevelNode* node = level.GetNode(i);
        if (PassesCampaign(node->m_flags, m_campaign) && node->m_objectType == objectType) ++count;
    }
    return count;
}

// Reads the placements in the document directly, without a qzLevel. A song may hang on a chest, a
// scroll or a fishing point, and the result counts SONG properties, not objects.
uint32_t MoneyTotalEnv::ListSongs(const qzLevelData& data, char* text, size_t size) {
    uint32_t count = 0;
    bool cut = false;
    // Keeps three characters back for the cut mark. With a 128 byte cell room is 125, so numbers
    // fill at most 124 characters; the mark brings that to 127 and the terminator still fits. A
    // size of 3 or less gives room 0, and no number is written.
    const size_t room = size > strlen(kCutMark) ? size - strlen(kCutMark) : 0;
    for (uint32_t i = 0; i < data.GetPlacementCount(); ++i) {
        const uint16_t type = data.GetPlacementType(i);
        if (type != OBJECTTYPE_CHEST && type != OBJECTTYPE_SONG_SCROLL && type != OBJECTTYPE_FISHING_POINT) continue;
        if (!PassesCampaign(data.GetPlacementFlags(i), m_campaign)) continue;
        ForEachProperty(data, i, "SONG", [&](const char* value) {
            ++count;
            // Once cut, a later and shorter number must not slip in behind the mark, but it has
            // already been counted.
            if (cut) return;
            char entry[16];
            snprintf(entry, sizeof(entry), "%u ", uint32_t(atoi(value)));
            const size_t used = strlen(text);
            if (used + strlen(entry) < room) {
                memcpy(text + used, entry, strlen(entry) + 1);
                return;
            }
            // The next number does not fit: mark the cut and keep counting.
            cut = true;
            if (used + strlen(kCutMark) < size) memcpy(text + used, kCutMark, strlen(kCutMark) + 1);
        });
    }
    return count;
}

void MoneyTotalEnv::CheckTreasureIds(const qzLevelData& data, const char* path) {
    for (uint32_t i = 0; i < data.GetPlacementCount(); ++i) {
        const uint16_t type = data.GetPlacementType(i);
        if (type != OBJECTTYPE_DIAMOND_SMALL && type != OBJECTTYPE_DIAMOND_LARGE && type != OBJECTTYPE_CHEST &&
            type != OBJECTTYPE_TREASURE_PICKUP) {
            continue;
        }
        if (!PassesCampaign(data.GetPlacementFlags(i), m_campaign)) continue;
        ForEachProperty(data, i, "TREASUREID", [&](const char* value) {
            // A negative value wraps to a large unsigned number ("-1" becomes 4294967295), so the
            // single upper bound catches both ends.
            const uint32_t id = uint32_t(atoi(value));
            QZ_ASSERT_TEXT(id < kTreasureIds, "uTreasureID < 32", "MoneyTotalEnv: treasure id %u in %s, placement %u\n",
                           id, path, i);
            // Keeps the array index in range if execution goes on after the assertion.
            if (id >= kTreasureIds) return;
            // The log comes before the increment, so the first find is silent and each further one
            // is reported, whether in the same level or a later one.
            if (m_treasureCounts[id] > 0) qzLog("TREASUREID Collision(%i) - Found again in %s \n", int32_t(id), path);
            ++m_treasureCounts[id];
        });
    }
}

void MoneyTotalEnv::Update(float dt) {
    qzController* pad = ActiveController();
    // The time is advanced at the end of Update, so this compares the time before the current
    // step. Presses during the first five seconds are ignored, not remembered.
    if (m_time > kLeaveDelay && pad) {
        bool pressed = false;
        for (const char* action : kLeaveActions) {
            const int32_t index = pad->GetActionIndex(action);
            if (index >= 0 && pad->GetActionValue(index) != 0.0f) {
                pressed = true;
                break;
            }
        }
        // A button held down reads as pressed on every frame; the pending test keeps it from
        // requesting the change again.
        if (pressed && !qzWorldManager::IsStatePending()) {
            delete qzWorldManager::s_effects[qzWorldManager::kEffect_In];
            // The slot is cleared right after the delete so that it never holds a dangling pointer
            // when SetTransition runs.
            qzWorldManager::s_effects[qzWorldManager::kEffect_In] = nullptr;
            qzWorldManager::SetTransition(new qzTransitionEffect(kLeaveOutType, kLeaveFade, 0.0f),
                                          new qzTransitionEffect(kLeaveInType, kLeaveFade, 0.0f), GAMESTATE_MENU_SPLASH);
        }
    }
    qzEnv::Update(dt);
    m_time += dt;
}
