/*
 * Runs a trap door and its reward from two save bits, paid and cleared. The constructor puts the
 * door, layers and music where the save says they belong, and Update then watches for changes:
 * payment opens the door, a player going far enough in shuts it, and clearing opens it for good.
 * Clearing also starts a chain of thanks delay, dialogue, money and achievement, each step arming
 * the next. Player input is off while the door closes and comes back when it lands.
 */
#include "towns/NPCBehaviorMuseumGuard.h"

#include "media/DialogueManager.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"
#include "qzGameCamera.h"
#include "qzNotificationQueue.h"
#include "qzSpawnPoint.h"

namespace {
constexpr int32_t kSoundOpen = 193, kSoundClose = 195, kSoundShut = 196, kSoundReward = 287;
constexpr int32_t kMusicMuseum = 28, kMusicRestored = 60;
constexpr uint32_t kReward = 50;
constexpr const char* kRestoredLayers[] = {"PF", "PF_BG", "PF_ROOM_6", "PF_BG_6", "PF_ROOM_5", "PF_BG_5",
                                           "PF_ROOM_4", "PF_BG_4"};

SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }

}  // namespace

uint32_t NPCBehaviorMuseumGuard::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorMuseumGuard::NPCBehaviorMuseumGuard(NPC* npc, NPCTalkComponent* talk, qzSpawnPoint* spawnPoint)
    : m_npc(npc), m_talk(talk), m_env(static_cast<tqEnv*>(npc->GetEnv())), m_spawnPoint(spawnPoint) {
    const SaveSlotRecord& slot = Slot();
    // Taken from the save so that an earlier payment or clearing does not replay its opening or
    // its thanks.
    m_paidSeen = (slot.uDialogueFlags & kPaidBit) ? 1 : 0;
    m_museumWasOpen = (slot.uProgressFlags & kClearedBit) ? 1 : 0;
    m_door.Attach(m_env, spawnPoint);
    StageLayer::SetVisible(m_env, StageLayer::Find(m_env, "ghostDoors", spawnPoint), false);
    // A paid door starts open only while it has not yet shut behind the party; a cleared museum
    // overrides that.
    if ((m_paidSeen && RevisitMark() < 1.0f) || m_museumWasOpen) m_door.RaiseAtOnce();
    if (m_museumWasOpen) {
        for (const char* name : kRestoredLayers) StageLayer::SetPaletteSwap(m_env, StageLayer::Find(m_env, name, spawnPoint), 1);
        StartMusic(kMusicRestored);
    } else if (m_env && m_env->m_pPlayer[0] && spawnPoint &&
               m_env->m_pPlayer[0]->GetPosition().x > spawnPoint->GetSpawnPosition().x) {
        StartMusic(kMusicMuseum);
    }
}

NPCBehaviorMuseumGuard::~NPCBehaviorMuseumGuard() {
    // Leaving the room early keeps the reward.
    if (m_achievementTimer > 0.0f) {
        // The timer runs only after the money has been paid, so just the achievement is still owed
        // here.
        if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(kAchievement, 0.0f);
    }
    m_door.Detach();
}

float NPCBehaviorMuseumGuard::RevisitMark() const { return m_spawnPoint ? m_spawnPoint->m_objectValues[0] : 0.0f; }

void NPCBehaviorMuseumGuard::StartMusic(int32_t id) const {
    if (tqWorld* world = tqWorld::TryGet()) {
        world->StopMusic();
        world->PlayMusic(id);
    }
}

void NPCBehaviorMuseumGuard::Shake() const {
    if (m_env && m_env->m_camera) m_env->m_camera->AddShake(3.0f, 2.0f);
}

void NPCBehaviorMuseumGuard::Sound(int32_t id) const {
    if (m_talk) m_talk->m_sound.Play(0, id);
}

float NPCBehaviorMuseumGuard::SpawnX() const { return m_spawnPoint ? m_spawnPoint->GetSpawnPosition().x : 0.0f; }

void NPCBehaviorMuseumGuard::Update(float dt) {
    SaveSlotRecord& slot = Slot();
    const bool paid = (slot.uDialogueFlags & kPaidBit) != 0;
    if (paid != (m_paidSeen != 0)) {
        m_paidSeen = 1;
        Shake();
        m_door.Start(true);
        Sound(kSoundOpen);
    }
    // The mark limits this to one closing, and the dropping check keeps a moving door from being
    // started again. With the spawn at x 100, the player has to be beyond 119.2.
    if (paid && !m_door.m_dropping && !slot.GhostHuntComplete() && RevisitMark() < 1.0f && PlayerUtil::FindPlayerRightOfX(SpawnX() + kCloseBeyond)) {
        PlayerUtil::SetAllPlayersInputEnabled(false);
        m_door.Start(false);
        Sound(kSoundClose);
        if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 1.0f;
        Shake();
    }
    // Read before Advance, which may end the drop; afterwards a finished closing could not be told
    // from a finished opening.
    const bool closing = m_door.m_dropping != 0;
    if (closing && dt != 0.0f) {
        for (int32_t i = 0; i < PlayerUtil::GetPlayerCount(); ++i) {
            Player* player = PlayerUtil::GetPlayer(i);
            if (!player || !player->IsActive()) continue;
            // Input is off, so stragglers are walked in: with the spawn at x 100, a player at 110
            // is pushed right until 116, then released.
            if (player->GetPosition().x < SpawnX() + kWalkInside) player->m_forcedInput[Player::kForcedRight] = 1;
            else player->ClearForcedInput();
        }
    }
    // Advance has to stand first in the condition, since it moves the door when opening as well.
    if (m_door.Advance(dt) && closing) {
        Sound(kSoundShut);
        if (const Player* hero = m_env ? m_env->m_pPlayer[0] : nullptr) {
            SessionManager::Get()->SetRespawnPoint(
                RespawnRecord::Here(hero->GetPosition() - qzVec3(0.0f, kRespawnDrop, 0.0f)));
        }
        PlayerUtil::SetAllPlayersInputEnabled(true);
        StartMusic(kMusicMuseum);
    }
    const bool open = (slot.uProgressFlags & kClearedBit) != 0;
    // True only if the museum is cleared while this guard exists; one built afterwards starts with
    // the flag already set.
    if (open && !m_museumWasOpen) {
        m_museumWasOpen = 1;
        m_door.RaiseAtOnce();
        m_thanksTimer = kThanksDelay;
    }
    if (m_thanksTimer > 0.0f) {
        m_thanksTimer -= dt;
        if (m_thanksTimer <= 0.0f) {
            m_thanksTimer = 0.0f;
            DialogueManager& dialogue = DialogueManager::Get();
            if (dialogue.InitIfNeeded() && dialogue.HasLine(kThanksLine, true)) dialogue.Start(kThanksLine, true);
            // Set even if the line could not be started, so missing dialogue does not hold back
            // the reward: the check below also passes when the dialogue is not initialised or is
            // finished.
            m_waitingForThanks = 1;
        }
    }
    const DialogueManager& dialogue = DialogueManager::Get();
    if (m_waitingForThanks && (!dialogue.IsInitialised() || dialogue.IsFinished())) {
        PlayerUtil::SetAllPlayersInputEnabled(true);
        for (int32_t i = 0; i < PlayerUtil::GetPlayerCount(); ++i) {
            Player* player = PlayerUtil::GetPlayer(i);
            // Each active player receives the full 50; it is not shared out.
            if (player && player->IsActive()) player->AddMoney(kReward, true, false, false, false);
        }
        Sound(kSoundReward);
        m_waitingForThanks = 0;
        m_achievementTimer = kAchievementDelay;
    }
    if (m_achievementTimer > 0.0f) {
        m_achievementTimer -= dt;
        if (m_achievementTimer <= 0.0f) {
            m_achievementTimer = 0.0f;
            if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(kAchievement, 0.0f);
        }
    }
    m_museumWasOpen = open ? 1 : 0;
}
