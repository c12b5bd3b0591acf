/*
 * Runs a boss gauntlet in one room: eight seated bosses are created at once and fought one by one
 * in shuffled order. A state machine drives it: OnStateEnter does what happens once, OnStateUpdate
 * polls and requests the next state, and Update adds frame work such as idle reactions, platter
 * flight and the sinking floor. After the last bout the camera sinks, the beaten bosses hang from
 * a rope as a chain and hits knock them off. The shuffled order links the phases: m_bout walks it
 * while fighting, m_fallenCount while the chain falls. The last few functions are helpers that
 * work on whichever guest they are passed.
 */
#include "bosses/BossRoundTable.h"

#include "bosses/BossDeathFlash.h"
#include "bosses/BossSpawn.h"
#include "bosses/TolvinOstrelBoss.h"
#include "enemies/Enemy.h"
#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "objects/Platter.h"
#include "objects/SilhouetteComponent.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzLevel.h"
#include "qzNotificationQueue.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

BossRoundTable* BossRoundTable::s_instance = nullptr;

namespace {
// A seat number indexes this table as well as the offsets, lights and speakers below, so the four
// must keep the same order. The constructor swaps in another boss at the special seat and leaves
// the other entries alone.
constexpr int32_t kSeatTypes[BossRoundTable::kSeats] = {
    OBJECTTYPE_KING_OSTREL_BOSS,      OBJECTTYPE_MOLE_OSTREL_BOSS,  OBJECTTYPE_PLAGUE_OSTREL_BOSS,
    OBJECTTYPE_PROPELLER_OSTREL_BOSS, OBJECTTYPE_VOROZER_OSTREL_BOSS, OBJECTTYPE_TINKER_OSTREL_BOSS,
    OBJECTTYPE_TREASURE_OSTREL_BOSS,  OBJECTTYPE_POLAR_OSTREL_BOSS};
// Distances from the room's left edge, not from this object: with that edge at x = 100 the first
// seat stands at 104 and the last at 136.8.
constexpr float kSeatOffsets[BossRoundTable::kSeats] = {4.0f, 8.0f, 12.8f, 16.48f, 22.4f, 24.96f, 28.8f, 36.8f};
constexpr uint32_t kSeatLights[BossRoundTable::kSeats] = {0xFF00B8FC, 0xFF0038FC, 0xFF007800, 0xFF0078FF,
                                                          0xFF00188C, 0xFF232300, 0xFF3B1222, 0xFFFFC432};
constexpr uint32_t kSpecialLight = 0xFFFCC038;
// The dialogue speakers of the seats, by seat, and of the host in the special seat.
constexpr const char* kSeatSpeakers[BossRoundTable::kSeats] = {
    "RoundTableKing",    "RoundTableMole",  "RoundTablePlague",   "RoundTablePropeller",
    "RoundTableVorozer", "RoundTableTinker", "RoundTableTreasure", "RoundTablePolar"};
constexpr const char* kSpecialSpeaker = "RoundTableHost";
constexpr int32_t kAlchemistCampaign = 1;
// Depth offsets of the two figures a boss owns: the seated one of a waiting boss is held at this
// offset by Update, the fighting one starts at the next and is brought to 2 when its bout begins.
constexpr float kTableFigureBehind = 9.0f;
constexpr float kFightingFigureDepth = 7.0f;
constexpr float kHangDepth = -1.0f;
constexpr uint32_t kWaterCategory = 256;
// Units per second for the water layer, as SettleLayers multiplies them by the frame time.
constexpr float kWaterRise = 10.0f, kWaterFall = 14.0f;
// The reaper's layer flips between shown and hidden at each step; once the hold time has passed,
// the blinking ends as soon as the layer is in the wanted state.
constexpr float kBlinkStep = 0.1f, kBlinkHold = 0.8f;
constexpr float kBoutGap = 2.0f;
constexpr float kInvincibleAtBout = 1.25f;
constexpr float kAlchemistDrop = 1.6f;
constexpr float kExitPast = 12.8f;
constexpr float kFloorSinkSpeed = 15.0f;
const qzVec3 kGreetHop(16.0f, 20.0f, 0.0f);
const qzVec3 kHangRoomHalf(20.0f, 12.0f, 0.0f);
constexpr float kHangRoomRight = 32.8f;
constexpr float kTileRebuildAt = 0.8f;
constexpr float kSkipWatchMin = 1.0f / 60.0f, kCueLineLongest = 28.0f;
constexpr float kHostLineEnds = 0.3f;
// A won bout's achievements, each keyed on a tracker byte of the first hero's stage record.
constexpr struct {
    int32_t tracker;
    int32_t achievement;
} kBoutAchievements[] = {{2, 34}, {4, 37}};
constexpr float kHoldOnAt = 5.0f;  // the alchemist heroes grip the rope before the camera stops
constexpr float kHostWaitShort = 2.4f, kHostLeavesPast = 3.2f;
constexpr int32_t kSoundTreasureBout = 446, kSoundReaperBout = 425, kSoundPlatter = 109, kSoundDescent = 163;
constexpr int32_t kSoundStageDone = 196, kSoundFloorSunk = 246, kSoundRopeWinds = 169, kSoundLoopGone = 385;

// The comparison value for kAlchemistCampaign: it decides whether there is a special seat, which
// loot the platters carry and whether the heroes turn to a speaker.
int32_t Campaign() { return int32_t(PlayerSave::ActiveSlot().uPlayerType); }

qzGameCamera* Camera(const qzEntity* owner) { return static_cast<tqEnv*>(owner->m_env)->m_camera; }

// The camera room at a point; an environment without a camera has a room of no size there.
qzBox RoomAt(const qzEntity* owner, const qzVec3& point) {
    if (const qzGameCamera* camera = Camera(owner)) return camera->GetBoundsAt(point, true);
    qzBox room;
    room.m_centre = point;
    return room;
}

void Shake(const qzEntity* owner, float intensity, float seconds) {
    if (qzGameCamera* camera = Camera(owner)) camera->AddShake(intensity, seconds);
}

qzPhysicsCharacter* CharacterOf(Enemy* boss) {
    return boss && boss->m_pBody ? boss->m_pBody->AsCharacter() : nullptr;
}

// An enemy's physics body is moved together with its entity, so that the two agree on where it
// stands. Whatever else is passed in is moved by its entity position alone.
void PlaceEntity(qzEntity* entity, const qzVec3& at) {
    if (auto* enemy = dynamic_cast<Enemy*>(entity); enemy && enemy->m_pBody) enemy->m_pBody->SetPosition(at);
    entity->SetPosition(at);
}

// The room's lines; nothing before the dialogue manager is set up (it then reads as finished).
void StartTalk(const char* key) {
    DialogueManager& talk = DialogueManager::Get();
    if (talk.IsInitialised()) talk.Start(key, true);
}

// A uniform draw in [0, 1] from the shared generator.
float UnitDraw() { return float(qzRandomInt() & 0x7fffffffu) / 2147483647.0f; }
}  // namespace

// Builds the whole room up front: the layers and collisions are looked up and set to their resting
// state, the seats are filled, the order is drawn and the hit box and rope are made. What is
// created here waits in kStateWaiting until the room comes into view.
BossRoundTable::BossRoundTable(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("BossRoundTable", env, spawnPoint, position), m_stateMachine(this), m_combatCore(this) {
    s_instance = this;
    // Stays set through the bouts as well; within this class the destructor is what clears it.
    s_enemyFreeze = 1;
    m_stateMachine.RequestState(kStateWaiting);
    AddComponent(&m_stateMachine, false);
    // The first object value of the spawn point is the room's memory: kStateArena writes 1 into
    // it, so a room built again from the same spawn point goes straight to the fights.
    m_skipIntro = (spawnPoint && spawnPoint->m_objectValues[0] >= 1.0f) || env->m_mode == 3;
    const bool alchemist = Campaign() == kAlchemistCampaign;
    // With -1 no seat number matches, so the tests against m_specialSeat fall through to the
    // ordinary case without a separate check.
    m_specialSeat = alchemist ? kHostSeat : -1;
    for (qzCameraShake& shake : m_jitterShake) {
        shake.SetIntensity(1.0f);
        shake.SetDuration(1.0f);
    }

    // The water and the reaper's layer are what the bouts are about: a stage without them is broken. A stage
    // without tile layers at all (a headless stand-in) draws nothing and has nothing to check.
    const qzLayerManager* layers = env->GetLayerManager();
    const bool drawn = layers && layers->m_setup;
    m_iLayerIndex = StageLayer::Find(env, "waterl", spawnPoint);
    QZ_ASSERT_TEXT(!drawn || m_iLayerIndex >= 0, "m_iLayerIndex != ((u32)-1)",
                   "BossRoundTable (level node %08x): the stage has no tile layer \"waterl\"",
                   spawnPoint ? spawnPoint->m_nameHash : 0u);
    m_iLayerPF2Index = StageLayer::Find(env, "PF2", spawnPoint);
    m_iWaterCollision = StageLayer::FindCollision(env, "water2", spawnPoint);
    // The water and the reaper's platforms start without a collision category and get one from
    // StartBout for the bout that needs them. The second hard collision keeps its own until the
    // floor has sunk.
    SetCollisionCategory(m_iWaterCollision, 0);
    m_iHardCollision2 = StageLayer::FindCollision(env, "collision_hard2", spawnPoint);
    m_iHardCollision4 = StageLayer::FindCollision(env, "collision_hard4", spawnPoint);
    SetCollisionCategory(m_iHardCollision4, 0);
    // The collision is lowered by the same 1.6 as the drawn layer further down, so the platforms
    // are stood on where they are seen. Changing one shift without the other would part them.
    if (alchemist) StageLayer::MoveCollision(env, m_iHardCollision4, qzVec3(0.0f, -kAlchemistDrop, 0.0f));
    m_iLayerVorozerIndex = StageLayer::Find(env, "vorozerl", spawnPoint);
    QZ_ASSERT_TEXT(!drawn || m_iLayerVorozerIndex >= 0, "m_iLayerVorozerIndex != ((u32)-1)",
                   "BossRoundTable (level node %08x): the stage has no tile layer \"vorozerl\"",
                   spawnPoint ? spawnPoint->m_nameHash : 0u);
    StageLayer::SetVisible(env, m_iLayerVorozerIndex, false);
    if (alchemist && drawn && m_iLayerVorozerIndex >= 0) {
        env->GetLayerManager()->SetLayerPosition(m_iLayerVorozerIndex, 0.0f, -kAlchemistDrop, 0.0f);
    }

    const qzBox room = RoomAt(this, position);
    for (int32_t seat = 0; seat < kSeats; ++seat) {
        const int32_t type = seat == m_specialSeat ? OBJECTTYPE_TOLVIN_OSTREL_BOSS : kSeatTypes[seat];
        const qzVec3 at(room.GetMin().x + kSeatOffsets[seat], position.y - 1.6f, position.z);
        qzEntity* boss = qzSpawnManager::s_createObject
                             ? qzSpawnManager::s_createObject(env, nullptr, uint32_t(type), at, kUnitScale, 0.0f, 0, 0)
                             : nullptr;
        // A seat that could not be created stays empty. Later code tests for that, and UpdateBout
        // passes over an empty seat instead of waiting for it to be beaten.
        if (!boss) continue;
        qzEntityRef::Set(&m_seats[seat], boss);
        // The bosses become children of the root entity, not of this object, which keeps
        // references to them in m_seats.
        qzEntity::AddChild(env->GetRootEntity(), boss);
        Enemy* enemy = dynamic_cast<Enemy*>(boss);
        // State 5 is the seated one: idle reactions are given to bosses in that state alone.
        // StartBout later asks for 6, HangSeats for 7 and OnKilled for 8.
        if (enemy) enemy->RequestState(5);
        if (qzAnimComponent* fighting = FightingFigure(boss)) fighting->m_localOffset.z = kFightingFigureDepth;
        // The special boss sits in m_seats like the others and is also held in m_specialBoss. Many
        // later steps branch on that second reference: whether it is empty decides between the
        // long and the short path through the introduction and the ending.
        if (seat == m_specialSeat) {
            if (qzAnimComponent* table = TableFigure(boss)) table->SetVisible(false);
            qzEntityRef::Set(&m_specialBoss, boss);
            if (enemy && !m_skipIntro) enemy->RequestState(10);
        }
    }
    // One order serves two purposes: it says who fights in which bout, and later which boss hangs
    // highest on the chain and so drops first.
    ShuffleOrder(m_order, m_specialSeat, [] { return qzRandomInt(); });
    m_home = position;

    // This hit box belongs to the hanging scene. Both masks are zero for now, so it takes part in
    // no hits during the bouts; kStateStageDone gives it its defence mask.
    m_combatCore.Init(env, nullptr, 1.0f, 0, 0);
    m_combatCore.SetAttackMask(0);
    m_combatCore.SetDefenseMask(0);
    if (DefenseShape* defense = m_combatCore.m_pDefenseShape) {
        defense->m_bKeepBoxes = 1;
        defense->m_changeFlags |= kShapeChange_Frozen;
        // The slot may be empty, so the box is created when needed and then set once around the
        // spawn position.
        if (!defense->m_boxes[0]) defense->m_boxes[0] = new qzBox();
        defense->m_boxes[0]->Set(position, 2.0f, 2.0f, 2.0f);
    }
    m_combatCore.m_pHitSource = this;
    AddComponent(&m_combatCore, false);
    if (!qzFileReader::IsInData(kSpoolBank)) {
        LogLevelNode(spawnPoint, "BossRoundTable: the bank \"%s\" is not in the data; the rope is not drawn", kSpoolBank);
    }
    m_pSpool = AddRopePiece("spool", qzVec3(room.m_centre.x - 0.8f, room.GetMin().y + 3.2f, 8.0f));
    AddComponent(&m_sound, false);
    // The two top loops exist from the start because they show in the arena; AddLowerLoops adds
    // the rest when the camera goes down.
    for (int32_t k = 0; k < 2; ++k) {
        m_pLoops[k] = AddRopePiece("loop", qzVec3(room.m_centre.x - 0.8f, room.GetMin().y + 1.6f - 1.6f * float(k), -6.0f));
    }
}

// Returns null when the bank is missing, and callers store that null, so code that touches a rope
// piece has to test it. A piece without a loaded bank still exists but plays nothing.
qzAnimComponent* BossRoundTable::AddRopePiece(const char* sequence, const qzVec3& at) {
    if (!qzFileReader::IsInData(kSpoolBank)) return nullptr;  // logged once by the constructor
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    anim->SetAnb(kSpoolBank);
    if (anim->GetBank()) anim->Play(sequence, -1, 0.0f);
    // The position arrives in world units and is stored relative to this object: a piece wanted at
    // x = 20 with the object at x = 15 gets an offset of 5.
    anim->m_localOffset = at - GetPosition();
    anim->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    // Registered as owned, unlike the member components, which are added with false and taken off
    // again in the destructor.
    AddComponent(anim, true);
    return anim;
}

void BossRoundTable::RequestTileRebuild() const {
    if (qzLayerManager* layers = m_env->GetLayerManager()) layers->m_rebuildRequested = 1;
}

// The hanging alchemist heroes stay where the chain puts them: no drift, and (hold) their grip kept.
void BossRoundTable::HoldAlchemistsStill(bool hold) {
    PlayerUtil::ForEachActivePlayer([hold](Player* player) {
        // Heroes of another type are left alone, as they do not hang on the chain and may be
        // moving by themselves.
        if (player->m_playerType != kAlchemistCampaign) return;
        if (qzPhysicsCharacter* body = player->GetBody()) {
            body->SetVelocity(0.0f, 0.0f, 0.0f);
            body->SetAcceleration(qzVec3());
        }
        if (hold) player->m_forcedInput[Player::kForcedButtonBHeld] = 1;
    });
}

// The host walks by script to its mark; the mark is kept so that reaching it does not send it wandering.
void BossRoundTable::WalkHostTo(float x) {
    auto* host = dynamic_cast<TolvinOstrelBoss*>(m_specialBoss.Get());
    if (!host) return;
    host->m_bScripted = true;
    host->m_bFightActive = true;
    // The mark changes x and keeps the host's own height and depth, so the walk is purely
    // sideways.
    m_hostTarget = qzVec3(x, host->GetPosition().y, host->GetPosition().z);
    m_hostWalking = true;
    host->m_scriptTarget = m_hostTarget;
    // The host is turned when it faces away from the mark and left as it is otherwise. A mark
    // exactly at its own x counts as lying to the right.
    if ((x >= host->GetPosition().x) != host->IsFacingRight()) {
        if (x >= host->GetPosition().x) host->FaceRight();
        else host->FaceLeft();
    }
}

// Continues the constructor's column downwards with the same 1.6 spacing: loop 0 lies 1.6 above
// the room's lower edge, loop 1 on it and loop 2 lies 1.6 below. It reads m_roomBox, so
// kStateArena must have been entered first.
void BossRoundTable::AddLowerLoops() {
    for (int32_t k = 2; k < kLoops; ++k) {
        m_pLoops[k] = AddRopePiece("loop", qzVec3(m_roomBox.m_centre.x - 0.8f, m_roomBox.GetMin().y + 1.6f - 1.6f * float(k), -0.7f));
    }
}

// The rope belongs to the floor's layer: shown while it is, in its tint.
void BossRoundTable::ShowRope() {
    const qzLayerManager* layers = m_env->GetLayerManager();
    if (!layers || !layers->m_setup || m_iLayerPF2Index < 0) return;
    const bool shown = layers->IsLayerVisible(m_iLayerPF2Index);
    const uint32_t tint = layers->GetLayerTint(m_iLayerPF2Index);
    for (qzAnimComponent* piece : {m_pSpool, m_pLoops[0], m_pLoops[1]}) {
        if (!piece) continue;
        piece->SetVisible(shown);
        std::memcpy(piece->m_sprite.m_colour, &tint, sizeof tint);  // the layer keeps RGBA bytes too
    }
}

// Winds the rope up from the third second of kStateRopeWinds. The lowest remaining loop plays its
// end once, is hidden and hands over to the loop above, while the base of the chain rises. That
// state must have set m_loopCount to the full number beforehand.
void BossRoundTable::UpdateWinding(float t, float dt) {
    if (m_stateMachine.HasStateTimeCrossed(3.0f)) {
        m_sound.Play(0, kSoundRopeWinds);
        if (m_pSpool && m_pSpool->GetBank()) m_pSpool->Play("spool", -1, 2.0f, true);
        for (int32_t k = 0; k < kLoops; ++k) {
            qzAnimComponent* loop = m_pLoops[k];
            if (!loop || !loop->GetBank()) continue;
            // The loop at the bottom gets the closing animation, played once so that its end can
            // be detected below; the others turn endlessly until their turn comes.
            if (k == m_loopCount - 1) {
                loop->Play("end", 1, 2.5f, true);
            } else {
                loop->Play("loop", -1, 2.0f, true);
                loop->m_localOffset.z = -0.3f;
            }
        }
    }
    if (t <= 3.0f) return;
    if (m_loopCount >= 1) {
        qzAnimComponent* last = m_pLoops[m_loopCount - 1];
        if (last) last->m_localOffset.z = -0.3f;
        // A loop that is missing or has no bank counts as finished, so without the rope graphics
        // the count still runs down instead of stalling.
        if (!last || !last->GetBank() || !last->IsPlaying()) {
            m_sound.Play(0, kSoundLoopGone);
            if (last) last->SetVisible(false);
            --m_loopCount;
            qzAnimComponent* next = m_loopCount >= 1 ? m_pLoops[m_loopCount - 1] : nullptr;
            if (next && next->GetBank()) next->Play("end", 1, 2.0f, true);
        }
    }
    // Two units a second: between the start at 3 s and the end of the state at about 5.5 s the
    // chain climbs some 5 units, unless it reaches kChainTop sooner.
    m_chainBase = std::min(m_chainBase + 2.0f * dt, kChainTop);
}

BossRoundTable::~BossRoundTable() {
    // These components are members of this object, so they are taken off the component list before
    // they are destroyed; otherwise the list would be left pointing at dead members.
    RemoveComponent(&m_sound);
    RemoveComponent(&m_combatCore);
    RemoveComponent(&m_stateMachine);
    // If a newer room has already taken over the instance pointer, the enemy freeze belongs to
    // that room and must stay as it is.
    if (s_instance != this) return;
    s_instance = nullptr;
    s_enemyFreeze = 0;
}

Enemy* BossRoundTable::GetSeatBoss(int32_t seat) const { return dynamic_cast<Enemy*>(m_seats[seat].Get()); }

qzAnimComponent* BossRoundTable::FightingFigure(qzEntity* boss) {
    auto* enemy = dynamic_cast<Enemy*>(boss);
    return enemy ? enemy->m_pAnim : nullptr;
}

// Takes the first animation component that is not the fighting figure. It is searched anew at each
// call, so it keeps working after RetireSeatBoss has removed the fighting figure and cleared
// m_pAnim.
qzAnimComponent* BossRoundTable::TableFigure(qzEntity* boss) {
    if (!boss) return nullptr;
    const qzAnimComponent* fighting = FightingFigure(boss);
    qzAnimComponent* found = nullptr;
    boss->GetComponents().ForEach([&](qzComponent* component) {
        if (!found && component != fighting && component->IsType(qzAnimComponent::StaticTypeId())) {
            found = static_cast<qzAnimComponent*>(component);
        }
    });
    return found;
}

// Category 0 is how this room switches a collision layer off; a nonzero category switches it back
// on.
void BossRoundTable::SetCollisionCategory(int32_t slot, uint32_t category) const {
    StageLayer::SetCollisionFilter(m_env, slot, category, 0);
}

// A hit counts if its attack kind is 3 or if it carries flag 0x80 or 0x800. Kind 1 with flags
// 0x800 gives 65, the same kind with flags 0x100 gives 0.
uint32_t BossRoundTable::GetHitResponse(const HitInfo& hit) {
    const bool accepted = hit.desc.attackKind == 3 || (hit.desc.flags & (0x80u | 0x800u)) != 0;
    return accepted ? 65u : 0u;
}

// Each time the hit box runs out of health, the boss at the top of the chain is let go and the
// count moves on, even if that seat is empty. UpdateHangChain starts at the count, so the next
// boss moves up to the rope by itself.
void BossRoundTable::OnKilled(HitInfo&) {
    m_combatCore.m_health = m_combatCore.m_maxHealth;  // the box takes every later hit as well
    if (m_fallenCount >= kSeats) return;
    const int32_t seat = m_order[m_fallenCount++];
    if (Enemy* boss = GetSeatBoss(seat)) {
        boss->RequestState(8);
        // The body joins the character manager so that physics moves the boss from here on. The
        // managed test keeps it from being added twice.
        if (qzPhysicsCharacter* body = CharacterOf(boss); body && body->m_pPhysicsWorld && !body->IsManaged()) {
            body->m_pPhysicsWorld->GetCharacterManager().Add(body, body->m_priority);
        }
        if (qzAnimComponent* table = TableFigure(boss)) {
            table->m_localOffset = qzVec3(m_hangPos[seat].x, m_hangPos[seat].y, kHangDepth);
        }
    }
    // The chain jerks down by this amount, and UpdateHangChain lets it recover to zero over the
    // following frames. Quick hits in a row add up.
    m_chainDrop -= kDropSag;
    Shake(this, 2.2f, 0.15f);
}

// Turns the heroes toward whoever speaks the current line, matched by the speaker's key. Campaigns
// other than 0 and the alchemist's are left out, and an unknown key or an empty seat turns nobody.
void BossRoundTable::FacePlayersToSpeaker() {
    const int32_t campaign = Campaign();
    if (campaign != 0 && campaign != kAlchemistCampaign) return;
    const DialogueManager& talk = DialogueManager::Get();
    if (talk.IsFinished()) return;
    const auto* speaker = talk.GetLineSpeaker();
    if (!speaker) return;
    const std::string& id = speaker->key;
    // In this campaign the special boss occupies that seat, so a line by the seat's usual speaker
    // would turn the heroes to the wrong figure.
    if (campaign == kAlchemistCampaign && id == kSeatSpeakers[kHostSeat]) return;
    qzEntity* target = nullptr;
    if (id == kSpecialSpeaker) {
        target = m_specialBoss.Get();
    } else {
        for (int32_t seat = 0; seat < kSeats && !target; ++seat) {
            if (id == kSeatSpeakers[seat]) target = m_seats[seat].Get();
        }
    }
    if (!target) return;
    PlayerUtil::ForEachActivePlayer([&](Player* player) { qzEntity::FaceToward(player, target); });
}

// Strips a beaten boss down to its seated figure, which the hanging scene still needs; the entity
// itself stays alive. Pointers to the fighting figure are cleared in the silhouette, the combat
// core and both of its shapes before the figure is deleted, so a new holder of that pointer must
// be cleared here too.
void BossRoundTable::RetireSeatBoss(Enemy* boss) {
    if (!boss) return;
    qzAnimComponent* fighting = boss->m_pAnim;
    // Its silhouette would go on painting the fighting figure deleted below; it stays the boss's to free.
    if (auto* silhouette = boss->FindComponent<SilhouetteComponent>()) {
        boss->RemoveComponent(silhouette);
        if (silhouette->m_pAnim == fighting) silhouette->m_pAnim = nullptr;
    }
    qzAnimComponent* table = TableFigure(boss);
    // The seated figure takes over the fighting figure's offset, so the boss does not jump when
    // one replaces the other.
    if (table && fighting) table->m_localOffset = fighting->m_localOffset;
    if (fighting) {
        if (boss->m_combat.m_pAnim == fighting) boss->m_combat.m_pAnim = nullptr;
        if (boss->m_combat.m_pAttackShape && boss->m_combat.m_pAttackShape->m_pAnim == fighting) {
            boss->m_combat.m_pAttackShape->m_pAnim = nullptr;
        }
        if (boss->m_combat.m_pDefenseShape && boss->m_combat.m_pDefenseShape->m_pAnim == fighting) {
            boss->m_combat.m_pDefenseShape->m_pAnim = nullptr;
        }
        // Ownership is read while the figure is still attached. Taking it off the list does not
        // free it, so an owned figure is deleted here and one owned elsewhere is merely detached.
        const bool owned = fighting->IsOwned();
        boss->RemoveComponent(fighting);
        if (owned) delete fighting;
        boss->m_pAnim = nullptr;
    }
    boss->RemoveComponent(&boss->m_combat);
}

void BossRoundTable::Update(float dt) {
    const int32_t state = GetState();
    // From the first state up to the end of the bouts, bosses still waiting for their turn are
    // pushed behind. The current fighter and the beaten ones keep the depth they have.
    if (state >= 0 && state < kStateBoutsOver) {
        const int32_t current = CurrentSeat();
        for (int32_t seat = 0; seat < kSeats; ++seat) {
            if (seat == current || m_seatDone[seat]) continue;
            if (qzAnimComponent* table = TableFigure(m_seats[seat].Get())) table->m_localOffset.z = kTableFigureBehind;
        }
        // Once the current boss is beaten and its flash is over, the seated bosses each get their
        // own random delay, so they do not react in unison. The flag limits this to once per bout;
        // entering kStateBout clears it.
        if (!BossDeathFlash::s_active && !m_reactsStarted) {
            Enemy* boss = GetSeatBoss(current);
            if (boss && boss->m_combat.GetStateFlag()) {
                for (int32_t seat : m_order) {
                    Enemy* other = GetSeatBoss(seat);
                    qzAnimComponent* table = TableFigure(other);
                    if (other && other->GetState() == 5 && table && table->HasSequence("react")) {
                        m_reactTimer[seat] = qzRandomRange(0.6f, 2.0f);
                    }
                }
                m_reactsStarted = true;
            }
        }
    }
    for (int32_t seat : m_order) {
        Enemy* boss = GetSeatBoss(seat);
        // A timer of zero means no reaction is pending. A boss that has left its seat in the
        // meantime is skipped, so its reaction does not play during a fight.
        if (!boss || boss->GetState() != 5 || m_reactTimer[seat] <= 0.0f) continue;
        boss->m_idleTimer += dt;
        m_reactTimer[seat] -= dt;
        if (m_reactTimer[seat] <= 0.0f) {
            qzAnimComponent* table = TableFigure(boss);
            if (table && !table->IsSequence("react")) table->Play("react", 1, 1.0f);
            m_reactTimer[seat] = 0.0f;
        }
    }
    if (auto* platter = static_cast<Platter*>(m_platter.Get())) {
        // A broken or dead platter is merely let go here. With the reference empty,
        // StartBoutPlatter may send a new one at the next bout.
        if (platter->m_combatCore.GetStateFlag() || platter->IsDead()) {
            qzEntityRef::Set(&m_platter, nullptr);
        } else if (platter->GetPosition().x < m_roomBox.m_centre.x) {
            qzVec3 at = platter->GetPosition() + m_platterVelocity * dt;
            if (at.x > m_roomBox.m_centre.x) at.x = m_roomBox.m_centre.x;
            platter->SetPosition(at);
            m_platterVelocity = m_platterVelocity + m_platterAccel * dt;
        }
    }
    ShowRope();
    UpdateTremble(dt);
    if (auto* host = dynamic_cast<TolvinOstrelBoss*>(m_specialBoss.Get()); host && m_hostWalking) {
        host->m_scriptTarget = m_hostTarget;
    }
    if (m_walkOut) {
        // Any hero who gets 12.8 past the room's right edge ends the scene, whichever state it is
        // in: with that edge at x = 140 the exit is requested at 152.8.
        PlayerUtil::ForEachActivePlayer([&](Player* player) {
            if (player->GetPosition().x >= m_roomBox.GetMax().x + kExitPast && GetState() != kStateExit) {
                m_stateMachine.RequestState(kStateExit);
            }
        });
        if (dt != 0.0f) UpdateFloorSink(dt);
    }
    LevelObject::Update(dt);
}

// Makes hanging bosses struggle in bursts: 2 to 7 seconds of rest, then 0.5 to 0.8 seconds of
// shaking. The result is left in m_jitterOffset, which UpdateHangChain adds when it places the
// figure.
void BossRoundTable::UpdateTremble(float dt) {
    for (int32_t seat = 0; seat < kSeats; ++seat) {
        Enemy* boss = GetSeatBoss(seat);
        if (!boss || boss == m_specialBoss.Get() || boss->GetState() != 7) continue;
        m_jitterTimer[seat] -= dt;
        if (m_jitterOn[seat]) {
            if (m_jitterTimer[seat] > 0.0f) {
                m_jitterShake[seat].SetIntensity(20.0f);
                m_jitterShake[seat].Update(dt);
                const qzVec3& shake = m_jitterShake[seat].GetOffset();
                m_jitterOffset[seat] = qzVec3(shake.x * kTrembleScale, shake.y * kTrembleScale, 0.0f);
            } else {
                // The offset is cleared at the end of a burst, as the last shake value would
                // otherwise leave the boss hanging askew until the next one.
                m_jitterOffset[seat] = qzVec3();
                m_jitterOn[seat] = false;
                m_jitterTimer[seat] = 2.0f + 5.0f * UnitDraw();
            }
        } else if (m_jitterTimer[seat] <= 0.0f) {
            m_jitterOn[seat] = true;
            m_jitterTimer[seat] = 0.5f + 0.3f * UnitDraw();
        }
    }
}

// Lowers the floor's layer by 15 units a second, a quarter unit per frame at 60 frames, and
// returns early while it moves. The thud and the loss of collision come after that, so the floor
// carries the heroes until it is down. Without the layer the floor gives way at once.
void BossRoundTable::UpdateFloorSink(float dt) {
    qzLayerManager* layers = m_env->GetLayerManager();
    if (layers && layers->m_setup && m_iLayerPF2Index >= 0) {
        layers->SetLayerDepth(m_iLayerPF2Index, 0.5f);
        qzVec3 at = layers->GetLayerPosition(m_iLayerPF2Index);
        if (at.y > kFloorSinkTo) {
            at.y -= kFloorSinkSpeed * dt;
            layers->SetLayerPosition(m_iLayerPF2Index, at);
            return;
        }
    }
    if (!m_floorSunk) {
        m_floorSunk = true;
        Shake(this, 5.0f, 0.25f);
        m_sound.Play(0, kSoundFloorSunk);
    }
    SetCollisionCategory(m_iHardCollision2, 0);
}

// Chooses a platter's contents from campaign, finished playthroughs, number of players and bout;
// both results are written on every path. Outside the alchemist's campaign, odd bouts give plain
// chicken and even ones chicken with magic, which is doubled for two players in the first
// playthrough alone.
void BossRoundTable::PlatterLoot(bool alchemist, uint32_t cycles, bool multiplayer, int32_t bout, int32_t* kind,
                                 bool* extra) {
    const bool odd = (bout & 1) != 0;
    if (alchemist && cycles > 0) {
        *kind = odd ? Platter::kLoot_ChickenMagic : Platter::kLoot_Chicken;
        *extra = odd && multiplayer;
    } else if (alchemist) {
        // In the alchemist's first playthrough the kinds rotate. Bout 0 gets no platter, so the
        // players see them from the second entry on: bout 1 chicken, bout 2 chicken with potion,
        // bout 3 chicken with magic.
        constexpr int32_t kinds[3] = {Platter::kLoot_ChickenMagic, Platter::kLoot_Chicken,
                                      Platter::kLoot_ChickenPotion};
        *kind = kinds[bout % 3];
        *extra = multiplayer;
    } else if (odd) {
        *kind = Platter::kLoot_Chicken;
        *extra = multiplayer;
    } else {
        *kind = Platter::kLoot_ChickenMagic;
        *extra = multiplayer && cycles == 0;
    }
}

void BossRoundTable::StartBoutPlatter() {
    // The first bout has no platter, and one that is still around from an earlier bout is not
    // replaced.
    if (m_bout == 0 || m_platter.Get()) return;
    int32_t kind = 0;
    bool extra = false;
    PlatterLoot(Campaign() == kAlchemistCampaign, PlayerSave::ActiveSlot().uGameCompleteCount,
                static_cast<tqEnv*>(m_env)->m_bTwoPlayer != 0, m_bout, &kind, &extra);
    const qzBox room = RoomAt(this, GetPosition());
    auto* platter = new Platter(static_cast<tqEnv*>(m_env), nullptr,
                                qzVec3(room.GetMin().x, room.GetMin().y + 3.2f, 0.0f), kind, false);
    platter->m_double = extra;
    qzEntity::AddChild(m_env->GetRootEntity(), platter);
    qzEntityRef::Set(&m_platter, platter);
    m_sound.Play(0, kSoundPlatter);
    // The platter enters fast at the left edge and brakes. At 35 units a second and a deceleration
    // of 30 it covers about 35 * 35 / 60 = 20.4 units before it would turn back, so the room's
    // centre has to lie nearer than that for it to arrive. Update stops it at the centre.
    m_platterVelocity = qzVec3(35.0f, 0.0f, 0.0f);
    m_platterAccel = qzVec3(-30.0f, 0.0f, 0.0f);
}

// UpdateBout has already advanced m_bout, so the boss just beaten is one entry back. It is retired
// here and not at its defeat, which leaves it its fighting figure for as long as its own bout
// lasts.
void BossRoundTable::StartBout() {
    if (m_bout > 0) {
        const int32_t previous = m_order[m_bout - 1];
        if (previous == kTreasureSeat) m_sound.Play(0, kSoundTreasureBout);
        RetireSeatBoss(GetSeatBoss(previous));
    }
    const int32_t seat = CurrentSeat();
    qzEntity* boss = m_seats[seat].Get();
    PlayerUtil::ForEachActivePlayer([&](Player* player) {
        player->RequestState(0);
        // Input is taken from the heroes here; OnStateUpdate holds the bout back until the first
        // hero has it again.
        player->SetInputEnabled(false);
        if (boss) qzEntity::FaceToward(player, boss);
        player->ExtendInvincibility(kInvincibleAtBout);
    });
    static_cast<tqEnv*>(m_env)->m_bSuppressDeathCheck = false;
    if (Enemy* enemy = GetSeatBoss(seat)) {
        enemy->RequestState(6);
        if (qzAnimComponent* fighting = enemy->m_pAnim) {
            fighting->m_localOffset.z = 2.0f;
            fighting->SetVisible(true);
        }
        if (qzAnimComponent* table = TableFigure(enemy)) table->SetVisible(false);
        if (qzPhysicsCharacter* body = CharacterOf(enemy); body && body->m_pPhysicsWorld && !body->IsManaged()) {
            body->m_pPhysicsWorld->GetCharacterManager().Add(body, body->m_priority);
        }
    }
    ControllerLight::SetDefault(seat == m_specialSeat ? kSpecialLight : kSeatLights[seat]);
    // The water collides during the treasure bout alone and is switched off explicitly for each
    // other seat, which also cleans up after that bout.
    SetCollisionCategory(m_iWaterCollision, seat == kTreasureSeat ? kWaterCategory : 0);
    // Zero makes the first blink step flip the reaper's layer on the next update instead of a step
    // later.
    m_vorozerBlinkTimer = 0.0f;
    SetCollisionCategory(m_iHardCollision4, seat == kReaperSeat ? 1 : 0);
    StartBoutPlatter();
    if (seat == kTreasureSeat) m_sound.Play(0, kSoundTreasureBout);
    if (seat == kReaperSeat) m_sound.Play(0, kSoundReaperBout);
}

// Moves the water and the reaper's layer toward what the coming bout needs and tells whether the
// bout may open. With both flags false it puts them away again, which is how kStateBoutsOver uses
// it.
bool BossRoundTable::SettleLayers(float dt, bool reaperBout, bool treasureBout) {
    bool settled = false;
    if (treasureBout) {
        m_waterLayerPos.y += kWaterRise * dt;
        // The comma puts both assignments under the condition: the water is clamped and reported
        // as settled in the same step.
        if (m_waterLayerPos.y >= kWaterTop) m_waterLayerPos.y = kWaterTop, settled = true;
    } else if (m_waterLayerPos.y >= 0.0f) {
        m_waterLayerPos.y -= kWaterFall * dt;
        if (m_waterLayerPos.y <= 0.0f) m_waterLayerPos.y = 0.0f, settled = true;
    } else {
        settled = true;
    }
    qzLayerManager* layers = m_env->GetLayerManager();
    if (layers && layers->m_setup && m_iLayerIndex >= 0) layers->SetLayerPosition(m_iLayerIndex, m_waterLayerPos);

    const float t = m_stateMachine.GetStateTime();
    auto blink = [&] {
        // Blinking overrules a water level that is already settled, so the bout waits for the
        // layer as well.
        settled = false;
        m_vorozerBlinkTimer -= dt;
        if (m_vorozerBlinkTimer < 0.0f) {
            m_vorozerBlinkTimer = kBlinkStep;
            m_vorozerShown = !m_vorozerShown;
        }
    };
    if (reaperBout) {
        // Time alone is not enough: if the layer is hidden at 0.8 s, it goes on blinking until the
        // next flip shows it. m_vorozerUp then remembers that a later bout has to blink it away.
        if (t >= kBlinkHold && m_vorozerShown) {
            m_vorozerUp = true;
            settled = true;
        } else {
            blink();
        }
        StageLayer::SetVisible(m_env, m_iLayerVorozerIndex, m_vorozerShown);
    } else if (m_vorozerUp) {
        if (t >= kBlinkHold && !m_vorozerShown) {
            m_vorozerUp = false;
            settled = true;
        } else {
            blink();
        }
        StageLayer::SetVisible(m_env, m_iLayerVorozerIndex, m_vorozerShown);
    }
    return settled;
}

void BossRoundTable::UpdateBout(float dt) {
    // The death flash hides the level's layers while it runs, so the reaper's layer must not be
    // forced back into view until it is over.
    if (!BossDeathFlash::s_active) StageLayer::SetVisible(m_env, m_iLayerVorozerIndex, m_vorozerShown);
    const int32_t seat = CurrentSeat();
    qzEntity* entity = m_seats[seat].Get();
    Enemy* boss = GetSeatBoss(seat);
    // A seat whose class does not fight yet counts as beaten, so the room never stalls on it.
    const bool beaten = entity && (!boss || boss->m_combat.GetStateFlag());
    // Being beaten is not enough; the heroes must all have begun their celebration as well. The
    // done flag is set together with the timer, so the pause cannot be started a second time for
    // the same seat.
    if (entity && !m_seatDone[seat] && beaten && m_boutEndTimer <= 0.0f && PlayerUtil::AreAllPlayersCelebrating()) {
        m_boutEndTimer = kBoutGap;
        m_seatDone[seat] = true;
    }
    if (m_boutEndTimer > 0.0f) {
        m_boutEndTimer -= dt;
        if (m_boutEndTimer > 0.0f) return;
    }
    // An empty seat gets past this line at once, without a pause, because there is nobody to beat.
    if (!m_seatDone[seat] && entity) return;
    if (SessionManager* session = SessionManager::GetIfExists()) {
        for (const auto& won : kBoutAchievements) {
            if (!SessionFields::BossTracker(*session, won.tracker)) continue;
            if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(won.achievement, 0.0f);
        }
    }
    if (seat == m_specialSeat) {
        auto* special = dynamic_cast<Enemy*>(m_specialBoss.Get());
        // The host's bout goes on until the host has reached its own state 7. If the host no
        // longer exists, nothing is waited for.
        if (special && special->GetState() != 7) return;
    }
    m_boutEndTimer = 0.0f;
    ++m_bout;
    m_stateMachine.RequestState(m_bout >= kSeats ? kStateBoutsOver : kStateBoutStart);
}

void BossRoundTable::EndBouts() {
    static_cast<tqEnv*>(m_env)->m_bSuppressDeathCheck = true;
    SetCollisionCategory(m_iWaterCollision, 0);
    SetCollisionCategory(m_iHardCollision4, 0);
    // StartBout retires the boss of the bout before, so the last one has no successor to do it and
    // is handled here. The special boss is spared, because it still walks through the ending.
    const int32_t last = m_order[kSeats - 1];
    if (last == kTreasureSeat) m_sound.Play(0, kSoundTreasureBout);
    Enemy* boss = GetSeatBoss(last);
    if (boss != m_specialBoss.Get()) RetireSeatBoss(boss);
}

void BossRoundTable::HangSeats() {
    for (int32_t seat = 0; seat < kSeats; ++seat) {
        Enemy* boss = GetSeatBoss(seat);
        if (!boss || boss == m_specialBoss.Get()) continue;
        boss->RequestState(7);
        if (qzAnimComponent* table = TableFigure(boss)) {
            table->m_localOffset.z = kHangDepth;
            // The offset is remembered with its hanging depth, so that OnKilled can put the figure
            // back to exactly this place when the boss drops.
            m_hangPos[seat] = table->m_localOffset;
        }
        m_jitterOn[seat] = false;
        m_jitterTimer[seat] = qzRandomRange(1.0f, 8.0f);
        m_jitterOffset[seat] = qzVec3();
    }
}

// Starts a straight camera move downwards. The tween runs from 0 to 1 and serves as the fraction
// of the way: at 0.5 of a 48 unit drop the camera is 24 lower. Following is switched off and the
// bounds are locked so that neither works against the move.
void BossRoundTable::StartCameraMove(float seconds, float drop) {
    qzGameCamera* camera = Camera(this);
    m_cameraTween.Init(2, seconds);
    m_cameraTween.m_start = 0.0f;
    m_cameraTween.m_change = 1.0f;
    m_cameraFrom = camera ? camera->GetDesiredTarget() : GetPosition();
    m_cameraTo = m_cameraFrom - qzVec3(0.0f, drop, 0.0f);
    if (camera) {
        camera->SetFollowEnabled(false);
        camera->SetBoundsLocked(true);
    }
}

void BossRoundTable::UpdateCameraMove(float dt) {
    m_cameraTween.Advance(dt);
    if (qzGameCamera* camera = Camera(this)) camera->SetFocus(m_cameraFrom + (m_cameraTo - m_cameraFrom) * m_cameraTween.m_value);
}

// Places the hanging figures from top to bottom. Each one is put so that its hands meet the
// anchor, and its feet become the anchor of the next. With the anchor at y = 10, hands at 1.5,
// feet at -1 and no offset, the entity goes to 8.5 and the next one hangs from 7.5.
void BossRoundTable::UpdateHangChain(bool includeHeroes) {
    m_chainDrop += kSagRecovery * m_frameDt;
    if (m_chainDrop > 0.0f) m_chainDrop = 0.0f;
    qzVec3 anchor(m_roomBox.m_centre.x, m_roomBox.GetMin().y + m_chainBase + m_chainDrop, 0.0f);
    for (int32_t p = m_fallenCount; p < kSeats; ++p) {
        const int32_t seat = m_order[p];
        qzEntity* boss = m_seats[seat].Get();
        if (!boss) continue;
        qzEntity* figureOwner = boss;
        qzAnimComponent* figure = TableFigure(boss);
        if (boss == m_specialBoss.Get()) {
            // In the special boss's place on the chain hang the alchemist heroes. Passing false
            // leaves them out, so that they can walk away without being pulled back to the rope
            // each frame.
            if (!includeHeroes) continue;
            PlayerUtil::ForEachActivePlayer([&](Player* player) {
                if (player->m_playerType != kAlchemistCampaign) return;
                Player::RequestState92(player);
                player->PlayAnim("hangOn", -1, 1.0f, false);
                if (qzAnimComponent* anim = player->GetAnim()) {
                    anim->m_localOffset.z = kHangDepth;
                    figure = anim;
                    figureOwner = player;
                }
            });
        } else if (figure) {
            figure->SetVisible(true);
        }
        if (!figure) continue;
        const qzVec3 hands = figure->GetPropertyPoint("hangOnHands");
        const qzVec3 feet = figure->GetPropertyPoint("hangOnFeet");
        // The tremble is added to the position but not to the anchor, so one struggling boss does
        // not shake those hanging below it.
        PlaceEntity(figureOwner, anchor - hands - figure->m_localOffset + m_jitterOffset[seat]);
        anchor = anchor - hands + feet;
    }
}

// Holds the one-time work of each state. Some cases request the next state themselves, as
// kStateArena does, so that state has no waiting condition in OnStateUpdate.
void BossRoundTable::OnStateEnter() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    switch (GetState()) {
        case kStateWaiting:
            for (int32_t seat = 0; seat < kSeats; ++seat) {
                Enemy* boss = GetSeatBoss(seat);
                if (boss && boss != m_specialBoss.Get()) boss->RequestState(5);
            }
            break;
        case kStateIntro:
            PlayerUtil::SetAllPlayersInputEnabled(false);
            PlayerUtil::SetAllPlayersFlagB68(0);
            if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
            m_cullMode = 0;
            break;
        case kStateHostComes:
            if (auto* host = dynamic_cast<Enemy*>(m_specialBoss.Get())) host->RequestState(11);
            break;
        case kStateGreeting:
            // The heroes hop up to greet the host with their own gravity back.
            PlayerUtil::ForEachActivePlayer([](Player* player) {
                player->RequestState(8);
                if (qzPhysicsCharacter* body = player->GetBody()) {
                    body->m_gravity.y = player->m_gravity;
                    body->SetVelocity(kGreetHop.x, kGreetHop.y, 0.0f);
                }
            });
            if (auto* host = dynamic_cast<Enemy*>(m_specialBoss.Get())) host->RequestState(12);
            break;
        case kStateIntroTalk: StartTalk("RoundTableIntro2_01"); break;
        case kStateArena: {
            qzGameCamera* camera = Camera(this);
            const qzBox room = RoomAt(this, GetPosition());
            if (camera) camera->SetOverrideBounds(room);
            m_roomBox = room;
            if (qzLevel* level = env->GetLevel()) {
                const qzVec3 lo = room.GetMin(), hi = room.GetMax();
                const float near = room.m_centre.z - room.m_halfExtents.z;
                const float view = camera ? camera->GetViewHeight() : 0.0f;  // the lid lies a view above the room
                qzBox wall;
                // With a room from x = 0 to 40 the left wall fills -16 to 1.6 and the right one
                // 38.4 to 72, so both reach 1.6 into the room. The right wall starts 11.2 above
                // the lower edge and leaves a gap beneath it.
                wall.FromCorners(qzVec3(lo.x - 16.0f, lo.y - 16.0f, near - 16.0f), qzVec3(lo.x + 1.6f, hi.y + 2000.0f, 0.0f));
                level->AddBoxBody(0, nullptr, wall);
                wall.FromCorners(qzVec3(hi.x - 1.6f, lo.y + 11.2f, 0.0f), qzVec3(hi.x + 32.0f, hi.y + 2000.0f, 0.0f));
                level->AddBoxBody(0, nullptr, wall);
                wall.FromCorners(qzVec3(lo.x, hi.y + view, 0.0f), qzVec3(hi.x, hi.y + 2.0f * view, 0.0f));
                level->AddBoxBody(0, nullptr, wall);
            }
            BossSpawn::SetStageReward(int32_t(OBJECTTYPE_BOSS_ROUND_TABLE), nullptr);
            if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 1.0f;  // later visits skip the introduction
            m_stateMachine.RequestState(kStateBoutStart);
            break;
        }
        case kStateBoutStart: StartBout(); break;
        case kStateBout:
            m_reactsStarted = false;
            m_boutEndTimer = 0.0f;
            break;
        case kStateBoutsOver: EndBouts(); break;
        case kStateDescent:
        case kStateSecondDescent:
            // The second descent is 6.4 shorter, because the winding of the rope leaves the camera
            // 6.4 below where the first one began.
            StartCameraMove(5.0f, GetState() == kStateDescent ? 48.0f : 41.6f);
            HangSeats();
            AddLowerLoops();
            if (qzEntity* platter = m_platter.Get()) platter->m_cullMode = 0;
            m_sound.Play(0, kSoundDescent);
            break;
        case kStateRopeWinds: {
            if (auto* host = dynamic_cast<Enemy*>(m_specialBoss.Get())) {
                host->RequestState(1);
                WalkHostTo(m_cameraFrom.x - kHostWaitShort);
            } else {
                qzEntity* first = m_seats[0].Get();
                PlayerUtil::ForEachActivePlayer([&](Player* player) {
                    player->RequestState(0);
                    player->SetInputEnabled(false);
                    if (first) qzEntity::FaceToward(player, first);
                });
            }
            // Turns the camera round: it goes from the bottom of the descent back up to 6.4 below
            // the old start. Starting at y = 100, the descent ends at 52 and this move at 93.6;
            // the second descent of 41.6 from there leads to 52 again. The old start must be saved
            // before m_cameraFrom is overwritten.
            const qzVec3 from = m_cameraFrom;
            m_cameraTween.Init(2, 4.0f);
            m_cameraTween.m_start = 0.0f;
            m_cameraTween.m_change = 1.0f;
            m_cameraFrom = m_cameraTo;
            m_cameraTo = from - qzVec3(0.0f, 6.4f, 0.0f);
            if (qzEntity* platter = m_platter.Get()) platter->m_cullMode = 3;
            qzEntityRef::Set(&m_platter, nullptr);
            m_loopCount = kLoops;
            break;
        }
        case kStateHangTalk: {
            StartTalk("RoundTableHang_01");
            qzGameCamera* camera = Camera(this);
            // With the special boss present the camera stays fixed where it is, since the second
            // descent is still to come.
            if (!camera || m_specialBoss.Get()) break;
            // The camera follows the heroes again inside the hanging room, open far to the right for the walk out.
            const qzVec3 at = camera->GetDesiredTarget();
            qzBox box;
            box.Set(at, kHangRoomHalf.x, kHangRoomHalf.y, 0.0f);
            box.SetMax(qzVec3(at.x + kHangRoomRight, at.y + kHangRoomHalf.y, at.z));
            camera->SetFollowEnabled(true);
            camera->SetBoundsLocked(false);
            camera->SetOverrideBounds(box);
            break;
        }
        case kStateStageDone:
            // From here on Update watches for heroes leaving on the right and sinks the floor. The
            // hit box gets its defence mask in this state too, so the chain can now be knocked
            // down.
            m_walkOut = true;
            if (m_specialBoss.Get()) WalkHostTo(m_roomBox.GetMax().x + kHostLeavesPast);
            else PlayerUtil::SetAllPlayersInputEnabled(true);
            env->m_bSuppressDeathCheck = false;
            m_combatCore.SetDefenseMask(kBoxTeam);
            env->FinishStage(1);
            m_sound.Play(0, kSoundStageDone);
            break;
        case kStateEscapeTalk:
            HoldAlchemistsStill(false);
            StartTalk("RoundTableHangEscape_01");
            break;
        case kStateRelease:
            PlayerUtil::ForEachActivePlayer([](Player* player) {
                if (player->m_playerType != kAlchemistCampaign) return;
                player->SetInputEnabled(false);
                player->ResetToStandState();
            });
            break;
        case kStateExit:
            env->m_bStageCompleteRequest = true;
            PlayerUtil::SetAllPlayersInputEnabled(false);
            break;
        default: break;
    }
}

void BossRoundTable::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    const float t = m_stateMachine.GetStateTime();
    DialogueManager& talk = DialogueManager::Get();
    // Both ways out of the introduction, by skipping or by reaching its end, share this choice:
    // with a host the greeting follows, otherwise the fights begin directly.
    auto afterIntro = [&] {
        if (m_specialBoss.Get()) {
            m_stateMachine.RequestState(kStateHostComes);
        } else {
            PlayerUtil::ClearAllPlayersForcedInput();
            m_stateMachine.RequestState(kStateArena);
        }
    };
    switch (GetState()) {
        case kStateWaiting: {
            // The spawn box is flat: only x and y tell whether the room has come into view.
            const qzSpawnManager* spawns = static_cast<tqEnv*>(m_env)->m_pSpawnManager;
            const qzGameCamera* camera = Camera(this);
            const qzBox box = spawns ? spawns->GetSpawnBox() : camera ? camera->GetViewRect() : qzBox();
            // The room has come into view when its home position lies inside the box, edges
            // included: a box centred on x = 50 with half width 30 takes homes from 20 to 80.
            if (std::fabs(box.m_centre.x - m_home.x) <= box.m_halfExtents.x &&
                std::fabs(box.m_centre.y - m_home.y) <= box.m_halfExtents.y) {
                m_stateMachine.RequestState(kStateIntro);
            }
            break;
        }
        case kStateIntro: {
            const float delay = m_skipIntro ? 1.0f : (m_specialBoss.Get() ? 1.5f : 2.0f);
            if (t >= delay && !m_introStarted) {
                if (m_skipIntro) {
                    PlayerUtil::ClearAllPlayersForcedInput();
                    m_stateMachine.RequestState(kStateArena);
                    break;
                }
                m_introStarted = true;
                StartTalk("RoundTableIntro_01");
            }
            // Skipping moves on at once, whereas the regular end further down also waits for the
            // heroes to stand on the ground.
            if (m_introStarted && talk.WasSkipped()) {
                afterIntro();
                break;
            }
            // A line that waits on a cue would hold the room for ever: after a long look at it the room goes on.
            const bool cueLine = !talk.IsFinished() && !talk.GetPage(talk.GetCurrentPage()).trigger.empty();
            if (cueLine) m_skipWatch += dt;
            PlayerUtil::WalkAllPlayersToCentre();
            FacePlayersToSpeaker();
            const bool lookedLong = cueLine && m_skipWatch > kSkipWatchMin && talk.GetPageTime() > kCueLineLongest;
            if (m_introStarted && (talk.IsFinished() || lookedLong) && PlayerUtil::AreAllPlayersGrounded()) afterIntro();
            break;
        }
        case kStateHostComes: {
            // A line still open when the host appears is cut off after 0.3 seconds.
            if (m_stateMachine.HasStateTimeCrossed(kHostLineEnds) && talk.IsInitialised()) talk.SkipToEnd();
            PlayerUtil::WalkAllPlayersToCentre();
            qzEntity* host = m_specialBoss.Get();
            // Without a host there is nobody to come near to, so the state must not wait for it.
            bool near = !host;
            PlayerUtil::ForEachActivePlayer([&](Player* player) {
                if (host && qzVec3Distance(player->GetPosition(), host->GetPosition()) <= 1.6f) near = true;
            });
            if (near) m_stateMachine.RequestState(kStateGreeting);
            break;
        }
        case kStateGreeting:
            if (t > 1.5f) m_stateMachine.RequestState(kStateIntroTalk);
            break;
        case kStateIntroTalk:
            FacePlayersToSpeaker();
            if (talk.IsFinished()) m_stateMachine.RequestState(kStateArena);
            break;
        case kStateBoutStart: {
            const int32_t seat = CurrentSeat();
            const bool settled = SettleLayers(dt, seat == kReaperSeat, seat == kTreasureSeat);
            if (qzEntity* boss = m_seats[seat].Get()) PlayerUtil::TurnAllPlayersToward(boss);
            Player* first = PlayerUtil::GetPlayerActiveCount() > 0 ? PlayerUtil::GetPlayerActive(0) : nullptr;
            if (settled && (!first || first->InputOn())) {
                // The protection given by StartBout may have run out while the water or the layer
                // was settling, so it is extended as the bout opens.
                PlayerUtil::ForEachActivePlayer([](Player* player) { player->ExtendInvincibility(kInvincibleAtBout); });
                m_stateMachine.RequestState(kStateBout);
            }
            break;
        }
        case kStateBout: UpdateBout(dt); break;
        case kStateBoutsOver:
            if (SettleLayers(dt, false, false) && t > 1.0f) m_stateMachine.RequestState(kStateDescent);
            break;
        case kStateDescent:
        case kStateSecondDescent:
            // The sunk room's tiles are drawn again once the camera has left the old ones behind.
            if (t >= kTileRebuildAt && t - dt < kTileRebuildAt) RequestTileRebuild();
            PlayerUtil::WalkAllPlayersToCentre();
            UpdateCameraMove(dt);
            UpdateHangChain(true);
            if (GetState() == kStateSecondDescent && t > kHoldOnAt) {
                PlayerUtil::ForEachActivePlayer([](Player* player) { player->m_forcedInput[Player::kForcedButtonBHeld] = 1; });
            }
            // Both must hold: the camera move lasts 5 seconds, and the extra 0.3 lets the picture
            // rest before the next state.
            if (m_cameraTween.IsDone() && t > 5.3f) {
                m_stateMachine.RequestState(GetState() == kStateDescent ? kStateRopeWinds : kStateEscapeTalk);
            }
            break;
        case kStateRopeWinds:
            UpdateCameraMove(dt);
            UpdateWinding(t, dt);
            UpdateHangChain(true);
            // By now the camera move of 4 seconds is over and the winding has run for 2.5, so the
            // spool is stopped along with the state.
            if (t > 5.5f) {
                if (m_pSpool) m_pSpool->m_speed = 0.0f;
                m_stateMachine.RequestState(kStateHangTalk);
            }
            break;
        case kStateHangTalk:
            UpdateHangChain(true);
            if (talk.IsFinished() || talk.WasSkipped()) m_stateMachine.RequestState(kStateStageDone);
            break;
        case kStateStageDone:
            UpdateHangChain(true);
            // Without a host the room stays in this state, with the heroes free to hit the chain,
            // until Update sees one of them leave and requests the exit.
            if (m_specialBoss.Get() && t > 1.2f) m_stateMachine.RequestState(kStateSecondDescent);
            break;
        case kStateEscapeTalk:
            HoldAlchemistsStill(true);
            if (t > 1.0f && talk.IsFinished()) m_stateMachine.RequestState(kStateRelease);
            break;
        case kStateRelease:
            // The heroes are left off the chain here, so that the forced walk to the left can
            // carry them away from the rope.
            UpdateHangChain(false);
            PlayerUtil::ForEachActivePlayer([](Player* player) {
                player->m_forcedInput[Player::kForcedLeft] = 1;
                if (player->IsFacingRight()) player->FaceLeft();
            });
            if (t > 1.5f) m_stateMachine.RequestState(kStateExit);
            break;
        case kStateExit:
            PlayerUtil::ForEachActivePlayer([](Player* player) { player->m_forcedInput[Player::kForcedRight] = 1; });
            break;
        default: break;
    }
}

// Puts a guest on its feet and makes sure it can be spoken to. The talk component is created when
// null is passed in, so the caller has to keep the returned pointer and hand it back next time, or
// the guest would get another one.
NPCTalkComponent* BossRoundTable::StandGuestUp(Enemy* guest, qzAnimComponent* eatingAnim, NPCTalkComponent* talk,
                                               float halfWidth, const char* key) {
    if (eatingAnim) {
        if (eatingAnim->GetBank()) eatingAnim->Play("idleStanding", -1, 1.0f);
        eatingAnim->m_localOffset.z = 1.8f;
    }
    if (qzPhysicsCharacter* body = guest->m_pBody ? guest->m_pBody->AsCharacter() : nullptr) {
        // Sideways motion stops, while the vertical speed is kept so that a guest still in the air
        // goes on falling.
        body->SetVelocity(0.0f, body->GetVelocity().y, 0.0f);
    }
    if (talk) return talk;
    talk = new NPCTalkComponent();
    talk->Setup(nullptr, guest, nullptr);
    talk->m_interactHalfWidth = halfWidth;
    if (eatingAnim) talk->m_animOffsetY = eatingAnim->m_localOffset.y;
    talk->SetOverrideKey(key, 1);
    guest->AddComponent(talk, true);
    return talk;
}

// Moves a beaten boss on after more than 9 seconds in its state. If the heroes celebrate, they
// must also have finished; without a celebration the time alone decides. A frozen boss goes to
// tableEnd, another to stageEnd.
void BossRoundTable::AwaitVictory(Enemy* boss, bool celebrate, int32_t tableEnd, int32_t stageEnd) {
    if (celebrate) PlayerUtil::StartAllPlayersCelebrate(!boss->IsFrozen());
    if (boss->m_stateMachine.GetStateTime() > 9.0f && (PlayerUtil::AreAllPlayersVictoryDone(0.0f) || !celebrate)) {
        boss->RequestState(boss->IsFrozen() ? tableEnd : stageEnd);
    }
}

void BossRoundTable::FlingGuest(Enemy* guest, qzAnimComponent* eatingAnim, float vx, float gravity, float rise) {
    guest->FaceLeft();
    if (eatingAnim && eatingAnim->GetBank()) eatingAnim->Play("flung", -1, 1.0f);
    qzPhysicsCharacter* body = guest->m_pBody ? guest->m_pBody->AsCharacter() : nullptr;
    if (!body) return;
    // With no category of its own and just the floor in its mask, the flung guest is meant to meet
    // the floor and nothing else.
    body->SetFilter(0, kGuestFloorMask);
    // The body has to be managed for the speed and gravity set below to carry it; the test avoids
    // adding it a second time.
    if (!body->IsManaged() && body->m_pPhysicsWorld) body->m_pPhysicsWorld->GetCharacterManager().Add(body, body->m_priority);
    body->SetVelocity(vx, rise, 0.0f);
    body->m_gravity.y = gravity;
}

// Covers both halves of the flight, chosen by the caller: the rise ends when the upward speed is
// used up, the fall when the body touches ground, with a sound. Without a character body the rise
// counts as over at once.
void BossRoundTable::UpdateFlungGuest(Enemy* boss, bool falling, int32_t next) {
    const qzPhysicsCharacter* body = boss->m_pBody ? boss->m_pBody->AsCharacter() : nullptr;
    if (!falling) {
        if (!body || body->GetVelocity().y <= 0.0f) boss->RequestState(next);
    } else if (boss->m_pBody && boss->m_pBody->IsGrounded()) {
        boss->m_sound.Play(0, 193);
        boss->RequestState(next);
    }
}
