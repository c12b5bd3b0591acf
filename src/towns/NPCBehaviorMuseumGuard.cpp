#include "towns/NPCBehaviorMuseumGuard.h"

#include <algorithm>

#include "media/DialogueManager.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/LevelObject.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzLevel.h"
#include "qzNotificationQueue.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsCharacterManager.h"
#include "qzPhysicsWorld.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {
constexpr int32_t kSoundOpen = 193, kSoundClose = 195, kSoundShut = 196, kSoundReward = 287;
constexpr int32_t kMusicMuseum = 28, kMusicRestored = 60;
constexpr uint32_t kReward = 50;
constexpr const char* kRestoredLayers[] = {"PF", "PF_BG", "PF_ROOM_6", "PF_BG_6", "PF_ROOM_5", "PF_BG_5",
                                           "PF_ROOM_4", "PF_BG_4"};
const qzVec3 kRaised(0.0f, NPCBehaviorMuseumGuard::kDoorRise, 0.0f);

SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }

void MoveBy(qzPhysicsComponent* body, const qzVec3& delta) {
    const qzVec3 p = body->GetPosition();
    body->SetPosition(qzVec3(p.x + delta.x, p.y + delta.y, 0.0f));  // wakes it
}
}  // namespace

uint32_t NPCBehaviorMuseumGuard::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorMuseumGuard::NPCBehaviorMuseumGuard(NPC* npc, NPCTalkComponent* talk, qzSpawnPoint* spawnPoint)
    : m_npc(npc), m_talk(talk), m_env(static_cast<tqEnv*>(npc->GetEnv())), m_spawnPoint(spawnPoint) {
    const SaveSlotRecord& slot = Slot();
    m_paidSeen = (slot.uDialogueFlags & kPaidBit) ? 1 : 0;
    m_museumWasOpen = (slot.uProgressFlags & kClearedBit) ? 1 : 0;
    m_doorLayer = StageLayer::Find(m_env, "trapDoor", spawnPoint);
    if (const qzLevel* level = m_env ? m_env->GetLevel() : nullptr) {
        m_doorCollision = level->FindCollisionLayer("collision_hard1");
        if (m_doorCollision < 0) LogLevelNode(spawnPoint, "collision group \"collision_hard1\" is not in the stage");
    }
    StageLayer::SetVisible(m_env, StageLayer::Find(m_env, "ghostDoors", spawnPoint), false);
    // The door boxes ride with the door: the character manager sweeps them by their pending velocity.
    // Their step time is set once here, as no entity updates them.
    ForEachDoorBox([](qzPhysicsCharacter* box) {
        if (box->m_pPhysicsWorld && !box->IsManaged()) box->m_pPhysicsWorld->GetCharacterManager().Add(box, box->m_priority);
        box->Update(1.0f / 60.0f);
    });
    if ((m_paidSeen && RevisitMark() < 1.0f) || m_museumWasOpen) RaiseDoorAtOnce();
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
        if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(kAchievement, 0.0f);
    }
    // With the stage the level's boxes are gone already; else they go back to being the level's.
    if (!m_env || m_env->m_beingDestroyed) return;
    ForEachDoorBox([](qzPhysicsCharacter* box) {
        if (box->m_pPhysicsWorld && box->IsManaged()) box->RemoveFromManager();
    });
}

float NPCBehaviorMuseumGuard::RevisitMark() const { return m_spawnPoint ? m_spawnPoint->m_objectValues[0] : 0.0f; }

template <typename Fn>
void NPCBehaviorMuseumGuard::ForEachDoorBox(Fn&& fn) const {
    const qzLevel* level = m_env ? m_env->GetLevel() : nullptr;
    if (!level || m_doorCollision < 0 || !level->m_pCollisionBodies[m_doorCollision]) return;
    for (int32_t b = 0; b < level->m_collisionBodyCount[m_doorCollision]; ++b) {
        qzPhysicsComponent* body = level->m_pCollisionBodies[m_doorCollision][b];
        if (qzPhysicsCharacter* box = body ? body->AsCharacter() : nullptr) fn(box);
    }
}

void NPCBehaviorMuseumGuard::PlaceDoor(const qzVec3& offset) {
    qzLayerManager* layers = m_env ? m_env->GetLayerManager() : nullptr;
    if (layers && layers->m_setup && m_doorLayer >= 0) layers->SetLayerPosition(m_doorLayer, offset);
}

void NPCBehaviorMuseumGuard::RaiseDoorAtOnce() {
    const qzVec3 delta = kRaised - m_doorOffset;
    ForEachDoorBox([&](qzPhysicsCharacter* box) { MoveBy(box, delta); });
    PlaceDoor(kRaised);
    m_doorOffset = kRaised;
}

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
        m_opening = 1;
        Sound(kSoundOpen);
    }
    if (paid && !m_closing && !slot.GhostHuntComplete() && RevisitMark() < 1.0f && PlayerUtil::FindPlayerRightOfX(SpawnX() + kCloseBeyond)) {
        PlayerUtil::SetAllPlayersInputEnabled(false);
        m_opening = 0;
        m_closing = 1;
        m_doorTime = 0.0f;
        Sound(kSoundClose);
        if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 1.0f;
        Shake();
    }
    if ((m_opening || m_closing) && dt != 0.0f) {
        if (m_closing) {
            for (int32_t i = 0; i < PlayerUtil::GetPlayerCount(); ++i) {
                Player* player = PlayerUtil::GetPlayer(i);
                if (!player || !player->IsActive()) continue;
                if (player->GetPosition().x < SpawnX() + kWalkInside) player->m_forcedInput[Player::kForcedRight] = 1;
                else player->ClearForcedInput();
            }
        }
        m_doorTime = std::min(m_doorTime + dt, kDoorTime);
        const float value = m_doorTime / kDoorTime;
        const qzVec3 start = m_closing ? kRaised : qzVec3();
        const qzVec3 end = m_closing ? qzVec3() : kRaised;
        const qzVec3 offset = start + (end - start) * value;
        PlaceDoor(offset);
        const qzVec3 velocity = (offset - m_doorOffset) * (1.0f / dt);
        ForEachDoorBox([&](qzPhysicsCharacter* box) { box->m_pendingMove += velocity; });
        m_doorOffset = offset;
        if (value >= 1.0f) {
            if (m_closing) {
                Sound(kSoundShut);
                if (const Player* hero = m_env ? m_env->m_pPlayer[0] : nullptr) {
                    const qzVec3 at = hero->GetPosition();
                    RespawnRecord record;
                    record.m_x = at.x;
                    record.m_y = at.y - kRespawnDrop;
                    record.m_z = at.z;
                    record.m_state = qzWorldManager::s_currentState;
                    record.m_set = 1;
                    SessionManager::Get()->SetRespawnPoint(record);
                }
                PlayerUtil::SetAllPlayersInputEnabled(true);
                StartMusic(kMusicMuseum);
            }
            m_doorTime = 0.0f;
            m_opening = m_closing = 0;
        }
    }
    const bool open = (slot.uProgressFlags & kClearedBit) != 0;
    if (open && !m_museumWasOpen) {
        m_museumWasOpen = 1;
        RaiseDoorAtOnce();
        m_thanksTimer = kThanksDelay;
    }
    if (m_thanksTimer > 0.0f) {
        m_thanksTimer -= dt;
        if (m_thanksTimer <= 0.0f) {
            m_thanksTimer = 0.0f;
            DialogueManager& dialogue = DialogueManager::Get();
            if (dialogue.IsInitialised() && dialogue.HasLine(kThanksLine, true)) dialogue.Start(kThanksLine, true);
            m_waitingForThanks = 1;
        }
    }
    const DialogueManager& dialogue = DialogueManager::Get();
    if (m_waitingForThanks && (!dialogue.IsInitialised() || dialogue.IsFinished())) {
        PlayerUtil::SetAllPlayersInputEnabled(true);
        for (int32_t i = 0; i < PlayerUtil::GetPlayerCount(); ++i) {
            Player* player = PlayerUtil::GetPlayer(i);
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
