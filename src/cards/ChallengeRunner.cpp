/*
 * Runs one challenge inside a stage: who plays with what, when it is won or lost, and what
 * follows. The constructor finds the challenge by the current game state, ParseDefinition turns
 * the level's properties into fields, and ApplyToPlayer copies those onto a player. Update then
 * works through m_result: a running challenge has its clock and goal checked, a failed one kills
 * the players and brings up the retry menu, a cleared one waits for the victory and returns to the
 * select screen. The iron man goal bypasses this and watches the save's play time.
 */
#include "cards/ChallengeRunner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "combat/CombatSound.h"
#include "combat/HitInfo.h"
#include "heroes/PlagueBombManager.h"
#include "hud/CaptionText.h"
#include "hud/CornerCursor.h"
#include "hud/TiledRectAnim.h"
#include "media/ControllerLight.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "qzHashString.h"
#include "qzInput.h"
#include "qzLevel.h"
#include "qzFileReader.h"
#include "qzLocalizedFormat.h"
#include "qzMenuItem.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzNotificationQueue.h"
#include "qzSpawnManager.h"
#include "qzWorldManager.h"
#include "save/NameCode.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"

// Index into kChallengeEntries of a challenge cleared for the first time, or -1. Clear sets it and
// each new runner resets it.
int32_t s_newlyClearedChallenge = -1;

namespace {
// The position is the goal kind, so the order has to follow the goal enum. Matching is exact,
// capital and space included.
constexpr const char* kGoalNames[ChallengeRunner::kGoalCount] = {"collectTreasure", "defeatEnemies", "defeatBoss",
                                                                  "reachGoal",       "iron Man",      "survive"};
// The intro keys lead the runner's string keys, in goal order.
constexpr const char* const* kIntroKeys = ChallengeRunner::kStringKeys;
// Relic slots 1..24 by their item names; slots 11 and 12 share one.
constexpr const char* kRelicNames[] = {
    nullptr,         "fireWand",        "phaseOut",     "dustKnucklers", "anchor",        "midasCoin",
    "mobileGear",    "horn",            "propellerDagger", "fishingRod", "bouncyBall",    "chalice",
    "chalice",       "throwingSickle",  "scytheWheel",  "deathTouch",    "healingSkull",  "soulLantern",
    "bloodMirror",   "reboundStone",    "flyFeather",   "blinkSlash",    "timeSlow",      "skeletonSummon",
    "caltrops"};
// 25 with the null at slot 0, which the loops skip by starting at 1.
constexpr uint32_t kRelicSlots = sizeof(kRelicNames) / sizeof(kRelicNames[0]);
// A part's item number is its position plus kFirstBombPartItem, so caseBounce is 67 and
// fuseStandard 73. A new name in the middle would shift all that follow.
constexpr const char* kBombPartNames[] = {
    "caseBounce",          "caseFloat",           "caseLob",
    "caseOrbit",           "caseDrop",            "caseWire",
    "fuseStandard",        "fuseLong",            "fuseQuick",
    "fuseImpact",          "fuseRemote",          "fuseSticky",
    "powderBlack",         "powderCascade",       "powderCluster",
    "powderComponent",     "powderSparkler",      "powderTracer",
    "detonateStandard",    "detonateAttack",      "detonateSparkler",
    "detonateFloat",       "detonateCloud",       "alchemyRelicBigBomb",
    "alchemyRelicSmokeBomb", "alchemyRelicFishBomb", "alchemyRelicVat",
    "alchemyRelicShine",   "alchemyRelicBerserker", "alchemyRelicLeech",
    "alchemyRelicSurgingStaff", "alchemyRelicBladedStaff"};
constexpr int32_t kFirstBombPartItem = 67;
// Armour values 2..6 by name, per campaign.
constexpr const char* kArmourHero[] = {"armorMage", "armorBounder", "armorHeavy", "armorOrnate", "armorRetrieval"};
constexpr const char* kArmourAlchemist[] = {"armorPlagueHeavy", "armorPlagueRetrieval", "armorPlagueGoo",
                                            "armorPlagueOrnate", "armorPlaguePandemonium"};
constexpr const char* kArmourReaper[] = {"armorVorozerStriker", "armorVorozerRail", "armorVorozerRisk",
                                         "armorVorozerClemency", "armorVorozerGarish"};
constexpr float kKillDamage = 100000.0f;
constexpr int32_t kRetrySoundScene = 1;  // the stage's sounds stop under the retry menu
constexpr float kRetryCursorDepth = -4.0f;
constexpr int32_t kGhostChallengeState = 119;
constexpr uint32_t kGhostRoomsLowBits = 0xf;
constexpr int32_t kIntroState = 29;
constexpr float kIntroHoldEnd = 0.15f;   // seconds in the intro before the pending transition is dropped
constexpr float kIntroMusicTime = 0.5f;  // seconds
constexpr int32_t kReaperType = 2;
constexpr int32_t kCrownedType = 3;
constexpr int32_t kAlchemistType = 1;
constexpr int32_t kSpeederStates[2] = {120, 121};
constexpr float kSpeederEndTime = 5.0f;  // seconds after the clear
// The time limit stands still while the main player is in one of these states.
constexpr int32_t kRunStopStates[] = {-1, 29, 31, 32, 35};

const char* Find(const qzLevelProperty* properties, uint32_t count, const char* key) {
    return properties ? qzFindLevelProperty(properties, count, key) : nullptr;
}
// A missing value and one that is not a number both read as 0, so "TRUE" counts as 0 here.
int32_t IntOf(const char* value) { return value ? atoi(value) : 0; }

// The 1-based index of value among names (2 + index is the armour value), or 0.
template <size_t N>
uint32_t ArmourOf(const char* value, const char* const (&names)[N]) {
    if (!value) return 0;
    for (size_t i = 0; i < N; ++i) {
        // The first name answers 2, which leaves 0 free for no match: armorHeavy, third in its
        // list, gives 4.
        if (strcmp(value, names[i]) == 0) return uint32_t(i + 2);
    }
    return 0;
}

bool InRunStopState(const Player* player) {
    const int32_t state = player->GetState();
    return std::find(std::begin(kRunStopStates), std::end(kRunStopStates), state) != std::end(kRunStopStates);
}

bool IsSpeederChallenge() {
    const int32_t state = qzWorldManager::s_currentState;
    return state == kSpeederStates[0] || state == kSpeederStates[1];
}
}  // namespace

uint32_t ChallengeRunner::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

ChallengeRunner::ChallengeRunner() {
    AddComponent(&m_sound, false);
    const int32_t state = qzWorldManager::s_currentState;
    m_challengeIndex = FindEntryIndex(state);
    s_newlyClearedChallenge = -1;
    SaveSlotRecord* record = SaveManager::Exists() ? &SaveManager::Get()->GetActiveRecord() : nullptr;
    // Adds bits 0 to 3 and keeps whatever is already set.
    if (state == kGhostChallengeState && record) record->uGhostRoomsCleared |= kGhostRoomsLowBits;
    if (m_challengeIndex >= 0 && record) {
        record->uPlayerType = uint32_t(kChallengeEntries[m_challengeIndex].m_campaign);
        if (SessionManager::Exists()) SessionManager::Get()->SetPlayerTypeAll();
    }
}

ChallengeRunner::ChallengeRunner(int32_t goalKind, float timeLimit) : ChallengeRunner() {
    // Set after the shared setup. ParseProperties later replaces the goal when the level names a
    // known one, and the time limit in any case.
    m_goal = goalKind;
    m_timeLimit = timeLimit;
}

ChallengeRunner::~ChallengeRunner() {
    RemoveComponent(&m_sound);
    DestroyComponents();
}

int32_t ChallengeRunner::FindEntryIndex(int32_t state) {
    const ChallengeEntry* entry = FindEntry(state);
    // The entry lies in kChallengeEntries, so the pointer difference is its index.
    return entry ? int32_t(entry - kChallengeEntries) : -1;
}

const ChallengeEntry* ChallengeRunner::FindEntry(int32_t state, const ChallengeEntry* rows, uint32_t count) {
    const ChallengeEntry* found = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        // The search runs on, so the last of several rows with the same state wins.
        if (rows[i].m_gameState == state) found = &rows[i];
    }
    return found;
}

int32_t ChallengeRunner::FindGoal(const char* value) {
    if (!value) return -1;
    for (int32_t kind = 0; kind < kGoalCount; ++kind) {
        if (strcmp(value, kGoalNames[kind]) == 0) return kind;
    }
    return -1;
}

// The cast is unchecked, so a runner may only be added to a tqEnv.
tqEnv* ChallengeRunner::Env() const { return static_cast<tqEnv*>(GetOwner()); }

template <typename F>
void ChallengeRunner::ForEachPlayer(F&& f) const {
    tqEnv* env = Env();
    if (!env) return;
    // The count is cut to the array's size, and a slot below it may still be null.
    const int32_t count = std::min(env->m_activePlayerCount, int32_t(tqEnv::kMaxPlayers));
    for (int32_t i = 0; i < count; ++i) {
        if (Player* player = env->m_pActivePlayer[i]) f(player);
    }
}

// ---- Reading the definition ----

void ChallengeRunner::ParseDefinition(const qzLevel* level, qzSpawnManager* spawnManager) {
    m_pSpawnManager = spawnManager;
    SessionManager* session = SessionManager::Exists() ? SessionManager::Get() : nullptr;
    m_updateCount = 0;
    m_enemiesDefeated = 0;
    if (session) {
        // Achievements stay off until the title's name-code refresh; the flags hold only this challenge's codes.
        if (qzNotificationQueue::Exists()) qzNotificationQueue::Get()->m_enabled = 0;
        session->m_nameCodesActive = 1;
        memset(session->m_nameCodes, 0, sizeof(session->m_nameCodes));
    }
    const qzLevelProperty* properties = nullptr;
    uint32_t count = 0;
    if (level) {
        properties = level->GetProperties();
        count = level->GetPropertyCount();
        if (spawnManager) {
            const qzNamedPoint* point = ReadDefinitionPoints(*spawnManager);
            if (point) {
                // The point's properties replace the level's own as a whole; the two lists are not
                // merged.
                properties = point->m_properties;
                count = point->m_propertyCount;
            }
        }
    }
    if (level) ParseProperties(properties, count);
    m_clockDelay = 0.0f;
    // The intro and the result banners take their texts from this table, so it has to be bound
    // before they are shown.
    m_strings.Bind("menus/menus.stb");
}

// Looks for named points whose "challenge" value is the enum name of the current game state. One
// with PLAYERNUM missing or 0 is the definition and moves the first player start; any other number
// places the second player. If several qualify as the definition, the last one is returned.
const qzNamedPoint* ChallengeRunner::ReadDefinitionPoints(qzSpawnManager& spawnManager) {
    const int32_t state = qzWorldManager::s_currentState;
    const char* name = state >= 0 && state < kGameStateCount ? GameStateInfo::Get(state).m_enumName : nullptr;
    if (!name) return nullptr;
    const qzNamedPoint* definition = nullptr;
    for (uint32_t i = 0; i < spawnManager.m_namedPointCount; ++i) {
        const qzNamedPoint& point = spawnManager.m_namedPoints[i];
        const char* challenge = point.GetProperty("challenge");
        if (!challenge || strcmp(challenge, name) != 0) continue;
        qzSpawnPoint* starts[2] = {};
        const uint8_t found = spawnManager.CollectPointsOfType(OBJECTTYPE_PLAYER, 2, starts);
        if (IntOf(point.GetProperty("PLAYERNUM")) == 0) {
            definition = &point;
            if (found > 0) MoveStart(starts[0], point.m_position);
        } else if (found >= 2) {
            MoveStart(starts[1], point.m_position);
        } else {
            // With fewer than two starts there is nothing to move, so the place is kept in the
            // second stage record and flagged as pending.
            m_secondStartPending = 1;
            if (SessionManager::Exists()) {
                StageRecord& second = SessionManager::Get()->m_stageRecords[1];
                second.m_position[0] = point.m_position.x;
                second.m_position[1] = point.m_position.y;
                second.m_position[2] = point.m_position.z;
            }
        }
    }
    return definition;
}

void ChallengeRunner::MoveStart(qzSpawnPoint* start, const qzVec3& position) {
    SetSpawnNodePosition(start, position);
    start->m_record.m_rectX = 1.0f;
    start->m_record.m_rectY = 1.0f;
    start->m_record.m_halfX = 0.0f;
}

// Reads the keys into their fields. For many keys absence leaves the field as it was; player type,
// time limit and gold goal fall back to 0 instead. The order matters: the boss goal's start mode
// comes before the "start" key that may override it, and the player type before the equipment that
// depends on it.
void ChallengeRunner::ParseProperties(const qzLevelProperty* properties, uint32_t count) {
    SessionManager* session = SessionManager::Exists() ? SessionManager::Get() : nullptr;
    const auto get = [&](const char* key) { return Find(properties, count, key); };
    const auto has = [&](const char* key) { return get(key) != nullptr; };

    const int32_t goal = FindGoal(get("goal"));
    if (goal >= 0) m_goal = goal;
    if (m_goal == kGoal_DefeatBoss) m_startMode = kStart_Standing;

    // The maximum is doubled but the start is not: a healthMax of 4 gives 8, and a healthStart of
    // 10 is then clamped to 8. healthMax has to stay at or below 127 to fit the byte.
    if (has("healthMax")) m_healthMax = uint8_t(2 * IntOf(get("healthMax")));
    if (has("healthStart")) m_healthStart = uint8_t(std::max(1, IntOf(get("healthStart"))));
    m_healthStart = std::min(m_healthStart, m_healthMax);
    if (has("enemyCount")) m_enemyCount = IntOf(get("enemyCount"));
    if (has("enemyCantDrop")) m_enemyCantDrop = 1;

    // Name codes exist in the program only as hashes; the run stops at the first missing or empty key.
    if (has("cheat1") && session) {
        for (int32_t n = 1; n <= kNameCodeKeys; ++n) {
            char key[24];
            snprintf(key, sizeof(key), "cheat%i", n);
            const char* value = get(key);
            if (!value || !*value) break;
            const int32_t code = NameCode::FindByHash(qzHashString(value));
            // An unknown code is passed over and the next key is still read.
            if (code >= 0) session->ActivateNameCode(code);
        }
    }

    const char* player = get("player");
    int32_t playerType = 0;
    if (player && strcmp(player, "PQ") == 0) playerType = kAlchemistType;
    else if (player && strcmp(player, "KQ") == 0) playerType = kCrownedType;
    else if (player && strcmp(player, "SPQ") == 0) playerType = kReaperType;
    SaveSlotRecord* record = SaveManager::Exists() ? &SaveManager::Get()->GetActiveRecord() : nullptr;
    // This overrides the campaign the constructor stored; a missing or unknown "player" value
    // means type 0.
    if (record) record->uPlayerType = uint32_t(playerType);
    if (session) session->SetPlayerTypeAll();

    if (has("magicStart")) m_magicStart = uint8_t(IntOf(get("magicStart")));
    if (has("magicMax")) m_magicMax = uint8_t(IntOf(get("magicMax")));
    if (has("bossValue")) m_bossValue = float(atof(get("bossValue")));
    // 0 switches the clock in UpdateTimeLimit off.
    m_timeLimit = has("timeLimit") ? float(atof(get("timeLimit"))) : 0.0f;
    m_goldGoal = uint16_t(has("goldGoal") ? IntOf(get("goldGoal")) : 0);

    const char* pacifism = get("pacifism");
    if (pacifism && strcmp(pacifism, "TRUE") == 0) {
        m_disableFlags = kDisable_All;
    } else {
        // The key's presence is enough, whatever its value; pacifism above asks for the exact text
        // TRUE.
        if (has("disableAttack")) m_disableFlags |= kDisable_Attack;
        if (has("disableDownThrust")) m_disableFlags |= kDisable_DownThrust;
        if (has("disableCharge")) m_disableFlags |= kDisable_Charge;
        if (has("disableCoreAttacks")) m_disableFlags |= kDisable_Attack | kDisable_DownThrust | kDisable_Charge;
    }

    const char* start = get("start");
    if (start && strcmp(start, "flyin") == 0) m_startMode = kStart_FlyIn;
    else if (start && strcmp(start, "standing") == 0) m_startMode = kStart_Standing;

    ReadMultiplayer(has("multiplayer"));
    if (record) ReadHeroEquipment(properties, count, playerType, *record);
}

// Sets up one or two players according to where the game came from. With two, the session is
// filled in each time, but channels are assigned only when the state was entered neither from the
// select screen nor by a retry. With one, coming from the select screen changes nothing; otherwise
// the game goes back to a single player.
void ChallengeRunner::ReadMultiplayer(bool multiplayer) {
    SessionManager* session = SessionManager::Exists() ? SessionManager::Get() : nullptr;
    const int32_t previous = qzWorldManager::s_previousState;
    const bool fromSelect = previous == GAMESTATE_MENU_CHALLENGE;
    qzInput* input = qzInput::Exists() ? qzInput::Get() : nullptr;
    if (multiplayer) {
        m_bMultiplayer = true;
        if (session) {
            session->m_multiplayer = 1;
            session->SetPlayerCount(2);
        }
        // A retry or the select screen keeps the channels the players already have.
        if (fromSelect || previous == qzWorldManager::s_currentState) return;
        PlayerUtil::SetMultiplayer();
        if (input) {
            // The first player plays on channel 1, which the keyboard drives.
            input->GetController(1)->m_keyboard = input->GetKeyboard();
            input->SetPlayerChannel(0, 1);
            input->SetPlayerChannel(1, 0);
        }
        return;
    }
    if (fromSelect) return;
    m_bMultiplayer = false;
    UseOnePlayer();
}

void ChallengeRunner::UseOnePlayer() {
    if (qzInput::Exists()) qzInput::Get()->AssignAllPlayersToRecent();
    if (SessionManager::Exists()) {
        SessionManager* session = SessionManager::Get();
        session->m_multiplayer = 0;
        session->SetPlayerCount(1);
    }
    for (uint32_t channel = 0; channel < SaveData::kControllerChannels; ++channel) SaveData::ApplyControllerConfig(channel);
}

// Gives the save record what the definition grants. Type 0 gets relics, upgrades, armour and bomb
// parts, the alchemist bomb parts and armour, the reaper relics with levels and armour; the
// crowned type gets nothing here.
void ChallengeRunner::ReadHeroEquipment(const qzLevelProperty* properties, uint32_t count, int32_t playerType,
                                        SaveSlotRecord& record) {
    const auto get = [&](const char* key) { return Find(properties, count, key); };
    const char* armour = get("armor");
    if (playerType == 0) {
        uint32_t collected = 0;
        for (uint32_t slot = 1; slot < kRelicSlots; ++slot) {
            const char* value = get(kRelicNames[slot]);
            if (!value) continue;
            // TRUE makes the relic owned. 1 or 2 instead hands it to that player without adding it
            // to the owned set; ApplyToPlayer equips it, and of several such relics the highest
            // slot wins.
            if (strcmp(value, "TRUE") == 0) {
                collected |= 1u << slot;
                // Slots are walked upwards, so with nothing equipped the lowest owned relic
                // becomes the current one.
                if (record.uPlayerSubWeaponCurrent == 0) record.uPlayerSubWeaponCurrent = slot;
            } else if (IntOf(value) == 1) {
                m_relicPlayer1 = int32_t(slot);
            } else if (IntOf(value) == 2) {
                m_relicPlayer2 = int32_t(slot);
            }
        }
        // The set is replaced, not extended. With "chalice" alone set to TRUE, slots 11 and 12
        // give 0x1800.
        record.uSubWeaponCollected = collected;
        if (get("chargeUpgrade")) record.uPlayerUpgrades |= 1;
        if (get("bigDigUpgrade")) record.uPlayerUpgrades |= 2;
        if (get("sparkUpgrade")) record.uPlayerUpgrades |= 4;
        if (const uint32_t value = ArmourOf(armour, kArmourHero)) record.uPlayerArmor = value;
    }
    if (playerType == 0 || playerType == kAlchemistType) {
        // An alchemist's bomb starts from the four standard parts, whatever the file had equipped.
        PlayerUtil::InitBombLoadout(record);
        record.uEquipmentNotify = 0xffffff;
        for (uint32_t i = 0; i < sizeof(kBombPartNames) / sizeof(kBombPartNames[0]); ++i) {
            if (!get(kBombPartNames[i])) continue;
            const int32_t item = kFirstBombPartItem + int32_t(i);
            const int32_t group = PlagueBombManager::FindPartRow(item).m_group;
            // The group indexes the equipment array, hence the range test. Two parts of one group
            // are both granted, and the one later in the table is equipped.
            if (group >= 0 && group < int32_t(sizeof(record.rPlayerEquipment) / sizeof(record.rPlayerEquipment[0])))
                record.rPlayerEquipment[group] = uint32_t(item);
            PlagueBombManager::GrantPartToCurrentSave(item);
        }
        if (playerType == kAlchemistType) {
            if (const uint32_t value = ArmourOf(armour, kArmourAlchemist)) record.uPlayerArmor = value;
        }
    }
    if (playerType == kReaperType) {
        uint32_t collected = 0;
        for (uint32_t slot = 1; slot < kRelicSlots; ++slot) {
            // A plain number is needed here: a missing key or TRUE reads as 0 and skips the relic.
            const int32_t value = IntOf(get(kRelicNames[slot]));
            if (value == 0) continue;
            collected |= 1u << slot;
            if (record.uPlayerSubWeaponCurrent == 0) record.uPlayerSubWeaponCurrent = slot;
            // 1 stores level 0 and 2 stores level 1; any other number grants the relic and leaves
            // its level alone.
            if (value == 1 || value == 2) record.rSubWeaponUpgradeLevel[slot] = uint32_t(value - 1);
        }
        record.uSubWeaponCollected = collected;
        if (const uint32_t value = ArmourOf(armour, kArmourReaper)) record.uPlayerArmor = value;
    }
}

// ---- Players ----

const char* ChallengeRunner::ShowIntro() {
    // The text with the gold amount is built in a member buffer, so the returned pointer lasts as
    // long as the runner, and its text until the next call.
    if (m_goal == kGoal_CollectTreasure) {
        qzLocalizedFormat::Format(m_introText, sizeof(m_introText), m_strings.GetOrBlank(kIntroKeys[m_goal]),
                                  kIntroKeys[m_goal], {qzLocalizedFormat::Arg(int32_t(m_goldGoal))});
        return m_introText;
    }
    // A goal of -1 or out of range reads the reachGoal intro.
    const int32_t kind = m_goal >= 0 && m_goal < kGoalCount ? m_goal : int32_t(kGoal_ReachGoal);
    return m_strings.GetOrBlank(kIntroKeys[kind]);
}

void ChallengeRunner::ApplyToPlayer(Player* player) {
    if (!player) return;
    // The clock, the intro and the treasure goal do nothing until this pointer is set.
    if (player->m_playerIndex == 0) m_pMainPlayer = player;
    player->ResetMaxHealth(m_healthMax);
    player->m_combat.m_health = float(m_healthStart);
    // The maximum is forced into its range first, then caps the starting amount.
    player->m_maxMagic = std::clamp(m_magicMax, kMagicMin, kMagicMax);
    player->m_magic = std::min(m_magicStart, player->m_maxMagic);
    player->m_disableFlags = m_disableFlags;
    const int32_t relic = player->m_playerIndex == 0 ? m_relicPlayer1 : player->m_playerIndex == 1 ? m_relicPlayer2 : 0;
    if (relic != 0) player->SetSubWeapon(relic, false, false, true);
}

// ---- Result ----

void ChallengeRunner::ReplaceBanner(const char* key, float duration) {
    tqEnv* env = Env();
    if (!env) return;
    // Whatever overlay is up goes first, as the new caption takes over m_pIntroCaption.
    env->DestroyOverlay();
    auto* caption = new CaptionText(m_strings.GetOrBlank(key), true);
    caption->m_duration = duration;
    env->m_pIntroCaption = caption;
    env->AddComponent(caption, true);
}

void ChallengeRunner::Clear() {
    // A failed run can still be cleared, but a cleared one can be neither cleared again nor
    // failed.
    if (m_result != kResult_Running && m_result != kResult_Failed) return;
    m_result = kResult_Cleared;
    m_resultTime = 0.0f;
    ReplaceBanner("challenge_clear", kClearCaptionTime);
    if (tqWorld* world = tqWorld::GetIfExists()) world->m_bCountPlayTime = true;
    // From here on Fail and KillLivingPlayers hold back.
    if (tqEnv* env = Env()) env->m_bStageFinished = true;
    ForEachPlayer([](Player* player) { player->StartVictory(true, 0.0f, 1); });
    if (m_challengeIndex < 0) return;
    // The save changes in memory only: the select screen asks for the write.
    const ChallengeEntry& entry = kChallengeEntries[m_challengeIndex];
    // Read before the line below sets it, or no clear would ever count as new.
    const bool before = SaveData::IsChallengeCleared(uint32_t(entry.m_campaign), uint64_t(entry.m_slot));
    SaveData::SetChallengeCleared(uint32_t(entry.m_campaign), uint64_t(entry.m_slot));
    if (!before) s_newlyClearedChallenge = m_challengeIndex;
}

void ChallengeRunner::Fail() {
    const tqEnv* env = Env();
    if (m_result != kResult_Running || (env && env->m_bStageFinished)) return;
    m_result = kResult_Failed;
    m_resultTime = 0.0f;
    ReplaceBanner("challenge_failure", kFailCaptionTime);
}

// Called on each update while the run is failed, hence the test for the dead. The damage of 100000
// dwarfs the at most 255 health that ApplyToPlayer hands out.
void ChallengeRunner::KillLivingPlayers() {
    const tqEnv* env = Env();
    ForEachPlayer([env](Player* player) {
        if (player->IsDead() || (env && env->m_bStageFinished)) return;
        player->m_forceHits = 1;
        HitInfo hit;
        hit.desc.damage = kKillDamage;
        player->m_combat.ReceiveHit(0, hit);
    });
}

// ---- Update ----

void ChallengeRunner::Update(float dt) {
    if (m_pRetryMenu) m_pRetryMenu->m_enabled = !qzWorldManager::IsTransitioning();
    if (m_goal == kGoal_IronMan) {
        UpdateIronMan(dt);
        UpdateComponents(dt);
        return;
    }
    // Counts the seconds since Clear or Fail, which both reset it.
    if (m_result != kResult_Running) m_resultTime += dt;
    bool judge = true;
    if (m_result == kResult_Failed) judge = UpdateFailed();
    if (judge && m_result == kResult_Cleared) UpdateCleared(dt);
    if (judge) {
        // The clock is checked before the goal: if both fall in the same update the time limit
        // decides, as Fail ends the running state that JudgeGoal is asked in.
        UpdateTimeLimit(dt);
        UpdateIntro(dt);
        ++m_updateCount;
        if (m_result == kResult_Running && JudgeGoal()) Clear();
    }
    UpdateComponents(dt);
}

void ChallengeRunner::UpdateIronMan(float dt) {
    SessionManager* session = SessionManager::Exists() ? SessionManager::Get() : nullptr;
    if (session) session->m_clockTime += dt;
    // A pending switch means the limit was already handled or the stage is being left.
    if (qzWorldManager::IsStatePending() || !SaveManager::Exists()) return;
    SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    if (!(record.fPlayTime > kIronManLimit)) return;
    // The death tally reads the stage as a death leaves it.
    if (tqEnv* env = Env()) env->SaveStageState();
    if (tqWorld* world = tqWorld::GetIfExists()) world->m_bCountPlayTime = false;
    // Back at exactly the limit, the play time no longer passes the test above.
    record.fPlayTime = kIronManLimit;
    qzWorldManager::RequestState(19, GAMESTATE_MENU_DEATHTALLY, 18, 1.0f, 1.0f, -1.0f);
}

// Answers false when a revive took the run back (the update ends there).
bool ChallengeRunner::UpdateFailed() {
    bool reviving = false;
    ForEachPlayer([&](Player* player) { reviving = reviving || player->GetState() == kRevivingState; });
    if (reviving) {
        // The run resumes; Update skips the clock and the goal this once but still updates the
        // components.
        m_result = kResult_Running;
        return false;
    }
    KillLivingPlayers();
    // m_bRetryMenu latches, so the menu is built once, kRetryDelay after the failure.
    if (m_resultTime > kRetryDelay && !m_bRetryMenu) {
        m_bRetryMenu = true;
        if (tqWorld* world = tqWorld::GetIfExists()) {
            world->RequestTransition(tqWorld::kPause_Challenge, this);
            world->m_bCountPlayTime = false;
        }
        BuildRetryMenu();
        PlayCombatSound(&m_sound, kSound_RetryMenu);
    }
    // Its choices show once the frame has opened.
    if (m_pRetryFrame && !m_pRetryFrame->IsAnimating()) {
        m_pRetryMenu->Build("retry");
        m_pRetryMenu->Select(m_retrySelection, true, false);
        m_pRetryMenu->CallListener(true);
        // Clearing the pointer marks the choices as built, so this block runs once.
        m_pRetryFrame = nullptr;
    }
    return true;
}

void ChallengeRunner::BuildRetryMenu() {
    m_pRetryMenu = new qzMenuManager(this);
    // Without the layout the menu has no items, so no frame is found and the branch at the end
    // builds the choices directly.
    if (qzFileReader::IsInData(kRetryLayout)) m_pRetryMenu->Load(kRetryLayout);
    else qzLog("ChallengeRunner: no retry layout \"%s\"; the menu stays empty\n", kRetryLayout);
    AddComponent(m_pRetryMenu, true);
    qzSoundManager& sound = qzSoundManager::Get();
    if (kRetrySoundScene < sound.GetSceneCount()) sound.GetScene(kRetrySoundScene)->StopAll(false);
    m_pRetryMenu->Build("base");
    if (qzMenuItem* item = m_pRetryMenu->FindItem(kRetryFrameItem)) m_pRetryFrame = item->FindComponent<TiledRectAnim>();
    if (m_pRetryFrame) m_pRetryFrame->Open();
    m_pRetryCursor = new CornerCursor(m_pRetryMenu->m_pass);
    m_pRetryCursor->StoreOffset(qzVec3(0.0f, 0.0f, kRetryCursorDepth));
    m_pRetryCursor->SetParent(&m_pRetryMenu->m_selectionTransform,
                              qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    // The first Select comes with the choices, so the cursor starts hidden.
    m_pRetryCursor->SetVisible(false);
    AddComponent(m_pRetryCursor, true);
    m_pRetryMenu->m_listener = m_pRetryCursor;
    m_pRetryMenu->CallListener(false);
    // Without a frame the choices show at once.
    if (!m_pRetryFrame) {
        m_pRetryMenu->Build("retry");
        m_pRetryMenu->Select(m_retrySelection, true, false);
        m_pRetryMenu->CallListener(true);
    }
}

void ChallengeRunner::UpdateCleared(float dt) {
    m_pulseTime += dt;
    // p climbs from 0 during one half period and falls back from 1 in the next. At 0 the light is
    // 225, 225, 0, at 0.5 it is 200, 200, 112 and at 1 it is 175, 175, 225.
    const float p = m_pulseDirection >= 0.0f ? 2.0f * m_pulseTime : 1.0f - 2.0f * m_pulseTime;
    const uint32_t redGreen = uint32_t(225 - int32_t(50.0f * p)) & 0xffu;
    // The mask stops a p just outside 0 to 1 from spilling into the neighbouring channel.
    const uint32_t blue = uint32_t(int32_t(225.0f * p)) & 0xffu;
    ControllerLight::SetAll(redGreen | (redGreen << 8) | (blue << 16) | (225u << 24));
    if (m_pulseTime >= kPulseHalfPeriod) {
        m_pulseTime = 0.0f;
        m_pulseDirection = m_pulseDirection > 0.0f ? -1.0f : 1.0f;
    }
    bool done = false;
    if (IsSpeederChallenge()) {
        // These two challenges end on a fixed time after the clear instead of on a player's
        // victory.
        done = m_resultTime > kSpeederEndTime;
    } else {
        ForEachPlayer([&](Player* player) {
            player->StartVictory(true, 0.0f, 1);
            // One player being done is enough to end the run.
            done = done || player->IsVictoryDone(0.0f);
        });
    }
    if (!done) return;
    EndRun();
}

void ChallengeRunner::EndRun() {
    if (tqWorld* world = tqWorld::GetIfExists()) {
        world->RequestTransition(tqWorld::kPause_Challenge, this);
        world->m_bCountPlayTime = false;
    }
    qzWorldManager::RequestState(3, GAMESTATE_MENU_CHALLENGE, 4, -1.0f, -1.0f, -1.0f);
}

void ChallengeRunner::UpdateTimeLimit(float dt) {
    if (!(m_timeLimit > 0.0f) || m_result != kResult_Running || qzWorldManager::IsStatePending()) return;
    if (!m_pMainPlayer || InRunStopState(m_pMainPlayer)) return;
    const float step = m_startMode == kStart_Standing ? kStandingClockStep : kClockStep;
    m_clockDelay += dt;
    if (m_clockDelay < step) return;
    // Holds the delay at step, so once it is reached each later update passes and adds its whole
    // dt. step is thus a single wait before the clock starts, not a tick length.
    m_clockDelay = step;
    m_elapsed += dt;
    // The shown clock reads 0:00 one second before the limit.
    if (m_elapsed + 1.0f >= m_timeLimit) {
        // With a limit of 60 this is reached at 59 seconds. For the survival goal, running out of
        // time is the win.
        if (m_goal == kGoal_Survive) Clear();
        else Fail();
    }
}

void ChallengeRunner::UpdateIntro(float dt) {
    tqWorld* world = tqWorld::GetIfExists();
    if (!m_pMainPlayer || m_pMainPlayer->GetState() != kIntroState) return;
    m_introStateTime += dt;
    if (m_introStateTime >= kIntroHoldEnd && world) world->CancelPendingTransition();
    // HasMusic keeps this from starting the music over on each update after the half second.
    if (m_introStateTime >= kIntroMusicTime && world && m_startMode == kStart_Standing && !world->HasMusic() &&
        m_pMainPlayer->m_playerType == kReaperType && m_goal != kGoal_DefeatBoss)
        world->PlayLevelMusic();
}

bool ChallengeRunner::JudgeGoal() const {
    if (m_goal == kGoal_CollectTreasure) return m_pMainPlayer && m_pMainPlayer->GetMoney() >= m_goldGoal;
    // In the first updates no enemy may be alive yet, and a live count of zero would win at once.
    // Boss, reach and survive goals are not judged here; their win has to come through a call to
    // Clear.
    if (m_goal != kGoal_DefeatEnemies || m_updateCount <= kGoalJudgeUpdates) return false;
    // 0 means every enemy, so the live count decides instead of the tally.
    if (m_enemyCount != 0) return m_enemiesDefeated >= m_enemyCount;
    const tqEnv* env = Env();
    return env && env->m_liveEnemyCount == 0;
}

// ---- Retry menu ----

void ChallengeRunner::OnMenuAccept(int32_t item) {
    if (qzWorldManager::IsTransitioning()) return;
    if (item == kRetryItem) {
        PlayCombatSound(&m_sound, kSound_Retry);
        // Requesting the current state again makes it the previous one too, which is how
        // ReadMultiplayer recognises a retry.
        qzWorldManager::RequestState(3, qzWorldManager::s_currentState, 6, -1.0f, -1.0f, -1.0f);
    } else if (item == kQuitItem) {
        PlayCombatSound(&m_sound, kSound_Quit);
        if (!qzWorldManager::IsStatePending())
            qzWorldManager::RequestState(3, GAMESTATE_MENU_CHALLENGE, 6, 0.75f, 0.75f, -1.0f);
    }
}

// Back works in two steps: on retry it moves the selection to quit, on quit it leaves.
void ChallengeRunner::OnMenuBack(int32_t item) {
    if (qzWorldManager::IsTransitioning()) return;
    if (item == kQuitItem) {
        OnMenuAccept(kQuitItem);
        return;
    }
    if (item == kRetryItem) {
        PlayCombatSound(&m_sound, kSound_Back);
        // Remembered, so that choices built later start on quit.
        m_retrySelection = kQuitItem;
        if (m_pRetryMenu) m_pRetryMenu->Select(kQuitItem, false, false);
    }
}
