/*
 * Sets up a gem from its kind and level keys, adds a hidden and a warning state in front of the
 * base pickup's states, and pays out when it is collected. A hidden gem waits for its time, then
 * either appears directly or passes through the warning first; both ways end in Appear, which
 * hands it to the resting state. The state callbacks handle the two added states and the end of a
 * battle round, and leave the rest to Pickup. The game mode decides what a collected gem is worth,
 * and only the stage branch records its treasure id.
 */
#include "objects/TreasurePickup.h"

#include <cstdlib>

#include "battle/BattleManager.h"
#include "combat/CombatSound.h"
#include "combat/Debris.h"
#include "combat/SparkleComponent.h"
#include "media/PaletteManager.h"
#include "player/Player.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzSpawnPoint.h"

namespace {

constexpr uint32_t kSpawnKindThrown = 9;
constexpr uint32_t kNameCodeEndlessBounce = 156;
constexpr uint32_t kModifierJapaneseTwenty = 8 * 26 + 0;
constexpr int32_t kKindTwenty = 3;
constexpr int32_t kMaxTokens = 5;
constexpr uint32_t kAppearMask = 0xc0cf;
constexpr float kAppearGravity = 1.0f;
constexpr float kShownDepth = -4.5f;
constexpr float kShowBeforeEnd = 0.2f;
constexpr int32_t kSoundWarning = 285;
constexpr int32_t kSoundAppear = 293;
constexpr int32_t kSoundAppearLand = 292;
constexpr int32_t kWarningDebrisType = 77;
constexpr int32_t kWarningPalette = 1;

bool IsNameCodeOn(uint32_t code) {
    const SessionManager* session = SessionManager::GetIfExists();
    return session && session->IsNameCodeActive(code);
}

SaveSlotRecord* ActiveRecord() {
    SaveManager* saves = SaveManager::GetIfExists();
    return saves ? &saves->GetActiveRecord() : nullptr;
}

uint32_t TreasureGroup(const qzEnv* env) { return static_cast<uint32_t>(static_cast<const tqEnv*>(env)->m_treasureGroup); }

}  // namespace

TreasurePickup::TreasurePickup(tqEnv* env, int32_t kind, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Pickup("TreasurePickup", env, spawnPoint, position), m_kind(kind) {
    m_objectType = OBJECTTYPE_TREASURE_PICKUP;
    // The level keys must be read before the range check, because kKindFromLevel (6) is itself out
    // of range until TYPE replaces it. Without a spawn point it stays 6 and falls back to kind 0.
    ReadLevelKeys(kind);
    if (m_kind < 0 || m_kind >= kKindCount) {
        // Past both kind tables: not valid level data.
        qzLog("TreasurePickup: gem kind %d is not 0 to 5: kind 0 is used\n", m_kind);
        m_kind = 0;
    }
    const Kind& row = kKinds[m_kind];
    InitBody(kBank, kSequence, row.halfWidth, row.halfHeight, 0.0f, m_kind, true, true);
    m_landSound = true;
    m_collectSound = row.collectSound;
    m_sparkleLevel = m_kind == 4 ? 3 : (m_kind == 5 ? 6 : 1);
    m_bigDigBubbles = m_kind == 5;
    if (m_kind == kKindTwenty && env && tqEnv::FindChallengeRunner(env) && IsNameCodeOn(kModifierJapaneseTwenty) &&
        m_pAnim->HasSequence("JPN")) {
        m_pAnim->Play("JPN", 1, 0.0f);
    }
    // Only a thrown gem that already has its launch requested is switched to bouncing; other
    // starting states are left alone.
    if (m_spawnPoint && m_spawnPoint->m_record.m_kind == kSpawnKindThrown && IsStateRequested(kStateLaunched) &&
        IsNameCodeOn(kNameCodeEndlessBounce)) {
        RequestState(kStateBounce);
    }
    if (env && env->m_mode == kGameStateMode_Battle) m_flags |= kFlagLimitFall;
}

void TreasurePickup::ReadLevelKeys(int32_t kindArgument) {
    if (!m_spawnPoint) return;
    if (kindArgument == kKindFromLevel) {
        const char* type = m_spawnPoint->GetProperty("TYPE");
        // A missing TYPE gives kind 0, and so does text that does not start with a number, since
        // atoi returns 0 for it.
        m_kind = type ? std::atoi(type) : 0;
    }
    if (const char* id = m_spawnPoint->GetProperty("TREASUREID")) {
        m_treasureId = std::atoi(id);
        const SaveSlotRecord* record = ActiveRecord();
        // Ids of 32 or more name no bit of the word: the save logs them and remembers nothing.
        if (m_treasureId >= 0 && record &&
            SaveData::IsTreasureCollected(TreasureGroup(m_env), *record, static_cast<uint32_t>(m_treasureId))) {
            // An already collected gem is only marked dead here; the constructor still runs to its
            // end, so the body is set up as usual.
            qzEntity::m_flags |= kEntityFlag_Dead;  // Pickup has its own m_flags
        }
    }
    if (const char* time = m_spawnPoint->GetProperty("TIME")) {
        const float seconds = static_cast<float>(std::atof(time));
        // A TIME of 0, or one that is not a number, counts as no time, and the gem is not hidden
        // for it.
        if (seconds != 0.0f) {
            m_appearTime = seconds;
            RequestState(kStateHidden);
        }
    }
    if (m_spawnPoint->GetProperty("SPARKLEIN")) {
        m_sparkleIn = true;
        RequestState(kStateHidden);
        // This comes after TIME on purpose of order: SPARKLEIN overwrites the time read above, and
        // UpdateHidden does not wait for the clock when m_sparkleIn is set.
        m_appearTime = 0.0f;
    }
    // This key does not hide the gem by itself; it takes effect only when TIME, SPARKLEIN or a
    // managed drop has put the gem in the hidden state.
    if (m_spawnPoint->GetProperty("SPARKLE_WARNING")) m_sparkleWarning = true;
    if (m_spawnPoint->GetProperty("NOGRAV")) m_gravityOn = false;
}

void TreasurePickup::Appear() {
    const qzVec3 p = GetPosition();
    AddComponent(new SparkleComponent(3, m_env, p.x, p.y, p.z, 1.0f, 1.0f, -1.0f, 0.0f), true);
    PlayCombatSound(&m_sound, kSoundAppear);
    PlayCombatSound(&m_sound, kSoundAppearLand);
    if (m_pPhysics) {
        m_pPhysics->SetPosition(m_pPhysics->GetPosition());
        m_pPhysics->SetVelocity(qzVec3());
        m_pPhysics->SetGravityScale(kAppearGravity);
        // UpdateHidden set the filter and gravity to zero, so both must be restored here or the
        // gem would neither collide nor fall.
        m_pPhysics->SetFilter(0, kAppearMask);
        m_pPhysics->SetGravityScale(m_gravityOn ? kDropGravity : 0.0f);
    }
    SetVisible(true);
    RequestState(kStateRest);
    m_expires = true;
}

bool TreasurePickup::OnCollected(Player* player) {
    const int32_t mode = m_env ? static_cast<const tqEnv*>(m_env)->m_mode : kGameStateMode_Stage;
    if (mode == kGameStateMode_Battle) {
        // In battle every kind pays 1: a gem of kind 5 is worth 200 in a stage but 1 here.
        player->AddMoney(1, true, false, false, false);
    } else if (mode == kGameStateMode_Battleground) {
        // At five tokens the count stays as it is, but the gem is still used up because the method
        // returns true.
        if (player->m_tokenCount < kMaxTokens) ++player->m_tokenCount;
    } else {
        player->AddMoney(kKinds[m_kind].value, true, false, false, false);
        SaveSlotRecord* record = ActiveRecord();
        if (m_treasureId >= 0 && record) {
            SaveData::SetTreasureCollected(TreasureGroup(m_env), *record, static_cast<uint32_t>(m_treasureId));
        }
    }
    return true;
}

void TreasurePickup::StartManagedDrop() {
    m_managedDrop = true;
    RequestState(kStateHidden);
    m_appearTime = 0.0f;
    // With no warning time, a gem that does enter the warning state appears on that state's first
    // update.
    m_warningTime = 0.0f;
}

void TreasurePickup::OnStateEnter() {
    switch (GetState()) {
        case kStateHidden: break;
        // Entering the hidden state does nothing; UpdateHidden makes the gem invisible on each
        // update instead.
        case kStateWarning: {
            PlayCombatSound(&m_sound, kSoundWarning);
            Debris::SpawnTypeBurst(m_env, GetPosition() + qzVec3(0.0f, 0.8f, 0.0f), kWarningDebrisType, nullptr, 9.6f,
                                   0.4f, 0.9f * m_warningTime);
            break;
        }
        default: Pickup::OnStateEnter(); break;
    }
}

void TreasurePickup::OnStateUpdate() {
    switch (GetState()) {
        case kStateHidden: UpdateHidden(); break;
        case kStateWarning: UpdateWarning(); break;
        case kStateRest:
            if (m_env && static_cast<const tqEnv*>(m_env)->m_mode == kGameStateMode_Battle &&
                !BattleManager::IsRoundRunning()) {
                RequestState(kStateCollect);  // the round is over: it vanishes with its collect animation
                break;
            }
            Pickup::OnStateUpdate();
            break;
        default: Pickup::OnStateUpdate(); break;
    }
}

void TreasurePickup::OnStateExit() {
    if (m_stateMachine.GetPreviousState() == kStateHidden) {
        // The time since the gem was due counts toward the expiry of the state it goes to. A spawner's gem is
        // due when it is made, not at a stage time: it gets its whole rest.
        if (!m_sparkleIn && !m_sparkleWarning && !m_managedDrop) {
            // A gem due at 30 that is first updated at 42 gets 12 seconds as its time in state, so
            // it does not get a full rest for arriving late.
            m_stateMachine.m_timeInState = m_env->m_totalTime - m_appearTime;
        }
    }
    Pickup::OnStateExit();
}

void TreasurePickup::UpdateHidden() {
    SetVisible(false);
    if (m_pPhysics) {
        m_pPhysics->SetFilter(0, 0);
        m_pPhysics->SetGravityScale(0.0f);
    }
    // The comparison is strict, so a gem with an appear time of 0 waits until the running time is
    // above 0, unless SPARKLEIN skips the check.
    if (!m_sparkleIn && !(m_env->m_totalTime > m_appearTime)) return;
    if (m_sparkleWarning) RequestState(kStateWarning);
    else Appear();
}

void TreasurePickup::UpdateWarning() {
    const float t = m_stateMachine.GetStateTime();
    // With the default 1.8 seconds the gem becomes visible after 1.6, while still in the warning
    // state, and Appear follows at 1.8.
    if (t > m_warningTime - kShowBeforeEnd) {
        if (m_pAnim) m_pAnim->m_localOffset.z = kShownDepth;
        SetVisible(true);
    }
    if (t < m_warningTime) return;
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    // Without a palette manager the sparkles are spawned with a null palette, and the gem appears
    // all the same.
    Debris::SpawnSparkleCross(m_env, GetPosition(), 0.0f, 0.0f,
                              palettes ? palettes->GetPalette(kWarningPalette, true) : nullptr, false);
    Appear();
}
