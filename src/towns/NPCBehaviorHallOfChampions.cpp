/*
 * Runs one guard's part in a timed hunt. The constructor reads the session's counter and either
 * raises the trap door, switches the music or starts a result talk. From then on Update drives
 * everything: it re-arms the door, springs it behind player 0, runs the clock once the door has
 * landed and closes the result talk. The counter lives in the session, so it carries progress from
 * one instance of this behaviour to the next, while rewards and best time go to the active save
 * slot.
 */
#include "towns/NPCBehaviorHallOfChampions.h"

#include <cstdlib>

#include "combat/HitInfo.h"
#include "hud/HUD.h"
#include "media/DialogueManager.h"
#include "objects/ItemPickup.h"
#include "player/Player.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"
#include "towns/SongScroll.h"
#include "qzGameCamera.h"
#include "qzNotificationQueue.h"
#include "qzSpawnPoint.h"

namespace {
constexpr int32_t kSoundRaise = 193, kSoundDrop = 195, kSoundShut = 196;
constexpr int32_t kMusicHall = 60, kMusicInside = 533, kMusicHunt = 541;
constexpr int32_t kGuardScrollState = 9;
constexpr uint32_t kPaidBit = 0x800u;
constexpr float kTimeOutDamage = 100000.0f;
const qzVec3 kTalkStand(-4.8f, 1.40075f, 0.0f);
const qzVec3 kGuardScrollDrop(-1.6f, 6.4f, 0.0f);
const qzVec3 kRespawnInside(12.8f, 0.3f, 0.0f);

SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }
// Returns a reference, so assigning to Counter() changes the session's own value.
int32_t& Counter() { return SessionManager::Get()->m_museumValue; }

// A negative id only stops the current music, which the first run uses for silence after the door
// is sprung.
void StartMusic(int32_t id) {
    if (tqWorld* world = tqWorld::TryGet()) {
        world->StopMusic();
        if (id >= 0) world->PlayMusic(id);
    }
}

HUD* StageHud(tqEnv* env) { return env ? env->m_pHud[0] : nullptr; }
}  // namespace

uint32_t NPCBehaviorHallOfChampions::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorHallOfChampions::NPCBehaviorHallOfChampions(NPC* npc, NPCTalkComponent* talk)
    : m_npc(npc), m_talk(talk), m_env(static_cast<tqEnv*>(npc->GetEnv())) {
    SaveSlotRecord& slot = Slot();
    SessionManager* session = SessionManager::Get();
    // Copied before the paid bit is set below, so restoring this snapshot takes that bit back as
    // well.
    m_snapshot = slot;
    session->m_clockLimit = kClockLimit;
    slot.uDialogueFlags |= kPaidBit;
    const qzSpawnPoint* node = npc->m_spawnPoint;
    m_door.Attach(m_env, node);
    StageLayer::SetPaletteSwap(m_env, StageLayer::Find(m_env, "PF", node), 1);
    StageLayer::SetPaletteSwap(m_env, StageLayer::Find(m_env, "PF_BG", node), 1);
    StageLayer::SetVisible(m_env, StageLayer::Find(m_env, "ghostDoors", node), false);
    const int32_t counter = Counter();
    // The door starts open only for a counter of 0 or less with the open bit clear; otherwise it
    // stays down until Update sees counter 4.
    m_doorRaised = counter <= 0 && !(slot.uProgressFlags & kOpenBit);
    if (m_doorRaised) m_door.RaiseAtOnce();
    StartMusic(kMusicHall);

    const Player* hero = m_env ? m_env->m_pPlayer[0] : nullptr;
    // Player 0 already past the spawn point with counter 1 is beyond the sprung door, as after a
    // respawn there, so the hall music just started is replaced.
    if (hero && hero->GetPosition().x > SpawnX() && counter == 1) {
        StartMusic(kMusicInside);
    } else if (counter > 1) {
        StartCinematicTalk(counter);
    } else if (slot.uProgressFlags & kOpenBit) {
        if (m_talk) m_talk->SetOverrideKey(kIdleLine, 1);
        // Puts a slot with the open bit in the same "talked" state that a result talk leaves
        // behind.
        Counter() = 3;
    }
}

NPCBehaviorHallOfChampions::~NPCBehaviorHallOfChampions() {
    m_door.Detach();
    // The last visit is played on a copy: leaving it puts the slot back as it was, all but the time played.
    if (SessionManager::Exists() && Counter() == 8 && SaveManager::GetIfExists()) {
        SaveSlotRecord& slot = Slot();
        const double played = slot.fPlayTime;
        slot = m_snapshot;
        slot.fPlayTime = played;
    }
}

float NPCBehaviorHallOfChampions::SpawnX() const {
    return m_npc->m_spawnPoint ? m_npc->m_spawnPoint->GetSpawnPosition().x : m_npc->GetPosition().x;
}

void NPCBehaviorHallOfChampions::Sound(int32_t id) const {
    if (m_talk) m_talk->m_sound.Play(0, id);
}

void NPCBehaviorHallOfChampions::Shake() const {
    if (m_env && m_env->m_camera) m_env->m_camera->AddShake(3.0f, 2.0f);
}

// Counters 2 and 8 have their own lines, and 8 pays nothing. Any other value takes the last
// branch, which pays 750 and records the time. The session counter becomes 3 at the end, so the
// choice rests on the value passed in.
void NPCBehaviorHallOfChampions::StartCinematicTalk(int32_t counter) {
    SaveSlotRecord& slot = Slot();
    if (Player* hero = m_env ? m_env->m_pPlayer[0] : nullptr) {
        hero->SetPosition(m_npc->GetPosition() + kTalkStand);
        hero->SetInputEnabled(false);
    }
    m_cinematicTalk = 1;
    const char* line = "HallOfChamps_10";
    if (counter == 2) {
        if (m_talk) m_talk->m_moneyReward = 500;
        line = "HallOfChamps_04";
    } else if (counter == 8) {
        line = "HallOfChamps_11";
    } else {
        if (m_talk) m_talk->m_moneyReward = 750;
        const float clock = SessionManager::Get()->m_clockTime;
        // Fractions are dropped, so 183.9 seconds is stored as 183. A stored 0 means no time yet,
        // and otherwise only a lower time replaces the old one.
        const uint32_t seconds = static_cast<uint32_t>(clock);
        uint32_t& best = slot.rStats[kBestTimeStat];
        if (best == 0 || best > seconds) best = seconds;
        if (clock <= kClockLimit) {
            if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(kAchievementFast, 0.0f);
        }
        const char* song = m_npc->m_spawnPoint ? m_npc->m_spawnPoint->GetProperty("SONG") : nullptr;
        // A missing or non-numeric SONG gives 0, which is looked up like any other number. The
        // scroll itself is dropped by Update once the talk is over.
        const int32_t scroll = song ? std::atoi(song) : 0;
        if (!SongScroll::HasScroll(slot, scroll)) m_songReward = 1;
    }
    if (m_talk) {
        m_talk->SetOverrideKey(line, 1);
        m_talk->m_startNow = 1;  // the talk starts on its next update, without a button
    }
    Counter() = 3;
}

void NPCBehaviorHallOfChampions::Update(float dt) {
    if (m_npc->IsDead()) return;
    SaveSlotRecord& slot = Slot();
    SessionManager* session = SessionManager::Get();
    Player* hero = m_env ? m_env->m_pPlayer[0] : nullptr;

    // Raising the door sets m_doorRaised, so this runs once even while the counter stays 4. The
    // cleared rooms are reset before the new snapshot, which therefore holds the slot as it stands
    // at the start of the hunt.
    if (!m_doorRaised && Counter() == 4) {
        m_doorRaised = 1;
        Shake();
        m_door.Start(true);
        Sound(kSoundRaise);
        slot.uGhostRoomsCleared = 0;
        if (m_talk) m_talk->SetOverrideKey("HallOfChamps_13", 1);
        m_snapshot = slot;
    }

    if (m_doorRaised && !slot.GhostHuntComplete() && !m_sprung && hero) {
        const float x = hero->GetPosition().x;
        // The farther mark is tested first. With the spawn at x 100, player 0 is walked right by
        // force beyond 108 and the door springs beyond 112.8; the forced step must be released
        // here or he would keep walking.
        if (x > SpawnX() + kSpringAt) {
            hero->m_forcedInput[Player::kForcedRight] = 0;
            hero->SetInputEnabled(false);
            m_door.Start(false);
            Sound(kSoundDrop);
            m_sprung = 1;
            Shake();
            // Counter 2 or more means a repeat run, which becomes 5 and gets the hunt music; a
            // first run becomes 1.
            if (Counter() >= 2) {
                hero->m_noMoneyDrop = 1;
                Counter() = 5;
                StartMusic(kMusicHunt);
            } else {
                Counter() = 1;
                StartMusic(-1);
            }
        } else if (x > SpawnX() + kCarryFrom) {
            hero->m_forcedInput[Player::kForcedRight] = 1;
            hero->SetInputEnabled(false);
        }
    }

    if (m_clockRunning && !slot.GhostHuntComplete()) {
        session->m_clockTime += dt;
        // The clock is held at the limit, so the display never passes 210 seconds. The hit repeats
        // on later updates for as long as player 0 is still alive.
        if (session->m_clockTime >= session->m_clockLimit) {
            session->m_clockTime = session->m_clockLimit;
            if (hero && !hero->IsDead()) {
                HitInfo hit;
                hit.desc.damage = kTimeOutDamage;
                hero->m_combat.ReceiveHit(0, hit);
            }
        }
        if (HUD* hud = StageHud(m_env)) hud->SetClockText(dt);
    }

    // Read before Advance, so the test below knows which way the door was moving whatever Advance
    // does to the flag.
    const bool dropping = m_door.m_dropping != 0;
    if (m_door.Advance(dt) && dropping) {
        Sound(kSoundShut);
        RespawnRecord record = RespawnRecord::Here(m_npc->GetPosition() + kRespawnInside);
        record.m_order = -1;
        record.m_lastOrder = -1;
        session->SetRespawnPoint(record);
        // Control, HUD clock and timing start only when the door has landed, so the drop costs no
        // time. With counter 1 this block is skipped and no clock runs.
        if (Counter() != 1) {
            if (hero) hero->SetInputEnabled(true);
            if (HUD* hud = StageHud(m_env)) {
                hud->CreateProfileClock(kClockLimit);
                hud->SetClockText(0.0f);
            }
            session->m_clockTime = 0.0f;
            m_clockRunning = 1;
        }
    }

    const DialogueManager& dialogue = DialogueManager::Get();
    // m_startNow covers the gap between asking for the talk and its start; without it the scene
    // would count as over before a word was said.
    const bool talkOver = !m_talk || (!m_talk->m_startNow && !m_talk->m_talking);
    if (m_cinematicTalk && talkOver && (!dialogue.IsInitialised() || dialogue.IsFinished())) {
        if (hero) hero->SetInputEnabled(true);
        if (m_talk) m_talk->SetOverrideKey(kIdleLine, 1);
        // Clearing the flag after the drop keeps it to one scroll for each reward.
        if (m_songReward && m_env) {
            auto* scroll = new ItemPickup(m_env, m_npc->m_spawnPoint, m_npc->GetPosition() + kGuardScrollDrop, kSongScrollItem);
            scroll->m_objectType = OBJECTTYPE_PICKUP;
            scroll->SetItemState(kGuardScrollState);
            qzEntity::AddChild(m_env->GetRootEntity(), scroll);
            m_songReward = 0;
        }
        m_cinematicTalk = 0;
    }
}
