/*
 * Plays the whole armory encounter as one long state machine: a crowd flees, onlookers gather,
 * waves of guards attack, and after the victory a ship rises and leaves. The session's arrival
 * value and a flag in the save record decide in the constructor where the sequence starts.
 * OnStateEnter does the one-off work of a state, and OnStateUpdate moves the cast and asks for the
 * next state when a time has passed or a dialogue has ended. Actors created here are children of
 * the root entity; the battle keeps plain pointers to them and removes them by setting their dead
 * flag. The fight itself is run by a WaveSpawner, which reads wave records owned by the battle and
 * reports back through OnWavesDone.
 */
#include "objects/ArmoryBattle.h"

#include <cmath>
#include <cstring>

#include "bosses/TolvinOstrelBoss.h"
#include "media/DialogueManager.h"
#include "objects/WaveSpawner.h"
#include "player/Player.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "towns/NPCPasserbyRect.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzLevel.h"
#include "qzPhysicsComponent.h"
#include "qzRandom.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"

// The wave lists refer to these rows by index, so reordering them changes the waves. Rows at the
// right marker have a negative x size, those at the left marker a positive one.
const ArmoryBattle::SpawnRow ArmoryBattle::kSpawnRows[kSpawnDescCount] = {
    {OBJECTTYPE_GUARD_ENEMY, false, 1.0f},   {OBJECTTYPE_GUARD_ENEMY, true, -1.0f},
    {OBJECTTYPE_GUARD_ENEMY, false, 1.0f},   {OBJECTTYPE_GUARD_ENEMY, true, -1.0f},
    {OBJECTTYPE_GUARD_ENEMY_2, false, 1.0f}, {OBJECTTYPE_GUARD_ENEMY_2, true, -1.0f},
    {OBJECTTYPE_GUARD_ENEMY_3, true, -1.0f}};

namespace {
constexpr int32_t kMusicScene = 2;
constexpr uint32_t kSoftCategory = 2;
constexpr uint32_t kHardCategory = 4;
constexpr uint32_t kHeroStateFlags = 8;
constexpr uint32_t kCameraCurve = 2;  // quadratic in and out
constexpr float kPanTime = 3.0f;
constexpr const char* kAfterBattleKey = "postBattle";
constexpr const char* kShipValue = "ship";
constexpr const char* kMinionBehaviour = "armorerMinion";

float Random01() { return qzRandomFloat(1.0f); }
// [min, max): one draw.
float RandomIn(float min, float max) { return min + (max - min) * Random01(); }

// A speed of zero leaves the entity facing as it was.
void Face(qzEntity* entity, float vx) {
    if (vx < 0.0f) entity->FaceLeft();
    else if (vx > 0.0f) entity->FaceRight();
}

qzAnimComponent* Sprite(NPC* npc) { return npc ? npc->m_sprite : nullptr; }
}  // namespace

ArmoryBattle::ArmoryBattle(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& size,
                           int32_t nodeParam)
    : LevelObject("ArmoryBattle", env, spawnPoint, position, kUnitScale), m_nodeParam(nodeParam), m_stateMachine(this) {
    AddComponent(&m_stateMachine, false);
    m_stateMachine.RequestState(kState_Idle);
    m_cameraTween.Init(kCameraCurve, kPanTime);
    // Soft collision is taken out of play for the battle; entering Minions or Done gives it
    // kSoftCategory back.
    SwitchCollision("collision_soft", 0);
    SwitchCollision("ladder", 0);
    for (int32_t i = 0; i < kShipLayerCount; ++i) m_shipLayers[i] = StageLayer::Find(m_env, kShipLayers[i], spawnPoint);

    const int32_t arrival = SessionManager::Get()->m_arrivalValue;
    const bool won = ArmoryWon();
    // A warp arrival stays in Idle whether or not the battle is won; a won one also clears the
    // stage of the ship.
    if (arrival == kArrival_Warp) {
        if (won) {
            SweepNPCs(Show::All);
            SetShipLayersVisible(false);
        }
        return;
    }
    // A normal arrival before the win also stays in Idle, whose entry spawns the boss and kills
    // this object. Neither of these early exits needs the area or the waves.
    if (arrival == kArrival_Normal && !won) return;

    // Half extents are a twentieth of the node's size, so a size of 640 gives a half width of 32.
    // The absolute value allows for mirrored nodes with a negative size.
    m_area.Set(position, std::fabs(0.05f * size.x), std::fabs(0.05f * size.y), 0.0f);
    AddComponent(&m_sound, false);
    FillWaves();
    // The requests go from the default to the special cases: the full intro, then the fight for a
    // resumed session, then the finished scene, and last the debug skip.
    m_stateMachine.RequestState(kState_Flee);
    if (arrival == kArrival_Resume) m_stateMachine.RequestState(kState_FightReady);
    if (arrival == kArrival_Finished || won) m_stateMachine.RequestState(kState_Done);
    if (g_debugSceneIndex == kCheatSkipScene) m_stateMachine.RequestState(kState_FightReady);
}

ArmoryBattle::~ArmoryBattle() {
    // A spawner still running must neither call back into a battle that is gone nor read its wave records; a
    // stage being torn down updates nothing more.
    if (WaveSpawner* spawner = GetWaveSpawner()) {
        if (m_env && !m_env->m_beingDestroyed) spawner->Abandon();
        else spawner->m_onEnd = nullptr;
    }
    // Frees only the pointer lists. The spawn records they point at are members of the battle, and
    // the spawner has been cut off above before its lists go away.
    for (WaveDesc& wave : m_waves) delete[] wave.spawns;
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

// Lets update code ask again each frame: a request for the state already running is dropped.
void ArmoryBattle::Then(int32_t state) {
    if (GetState() != state) m_stateMachine.RequestState(state);
}

bool ArmoryBattle::ArmoryWon() const {
    return (SaveManager::Get()->GetActiveRecord().uDialogueFlags & kArmoryFlag) != 0;
}

// Sets one bit and leaves the other dialogue flags of the record alone.
void ArmoryBattle::SetArmoryWon() { SaveManager::Get()->GetActiveRecord().uDialogueFlags |= kArmoryFlag; }

// Falls back to a default vector when there is no spawn manager or no such marker, so callers need
// no check but then work from that point.
qzVec3 ArmoryBattle::NamedPoint(const char* name) const {
    qzVec3 at;
    const qzSpawnManager* spawns = static_cast<tqEnv*>(m_env)->m_pSpawnManager;
    if (!spawns || !spawns->GetNamedPointPosition(name, at)) at = qzVec3();
    return at;
}

// Builds one shared record per spawn row, then the waves as lists of pointers to them. The records
// must be filled in place and not moved, because the same row may appear in several waves.
void ArmoryBattle::FillWaves() {
    const qzVec3 left = NamedPoint("marker_ll"), right = NamedPoint("marker_lr");
    for (int32_t i = 0; i < kSpawnDescCount; ++i) {
        WaveSpawnDesc& desc = m_spawnDescs[i];
        desc.type = kSpawnRows[i].objectType;
        desc.position = kSpawnRows[i].rightMarker ? right : left;
        desc.size = qzVec3(kSpawnRows[i].sizeX, 1.0f, 1.0f);
        desc.delay = 0.0f;
        desc.counted = true;
    }
    int32_t count = 0;
    for (const int32_t* rows : kWaveRows) AddWaveType(count, rows);
}

// Turns one row list, ended by a negative index, into a null-terminated pointer array. For {0, 1,
// -1} n is 2 and the array holds 3 entries, the last null. The count is advanced here, so each
// call fills the next wave.
void ArmoryBattle::AddWaveType(int32_t& count, const int32_t* rows) {
    QZ_ASSERT_TEXT(count < kWaveTypeCount, "index < kWaveTypeCount", "Max Waves!");
    // The assertion alone may not stop the program, so this keeps a surplus wave from being
    // written past the array.
    if (count >= kWaveTypeCount) return;
    int32_t n = 0;
    while (rows[n] >= 0) ++n;
    WaveDesc& wave = m_waves[count];
    delete[] wave.spawns;
    wave.delay = 0.0f;
    wave.threshold = 0;
    wave.spawns = new WaveSpawnDesc*[n + 1];
    for (int32_t i = 0; i < n; ++i) wave.spawns[i] = &m_spawnDescs[rows[i]];
    wave.spawns[n] = nullptr;
    ++count;
}

WaveSpawner* ArmoryBattle::GetWaveSpawner() const { return static_cast<WaveSpawner*>(m_waveSpawner.Get()); }

// The spawner's end callback. The void pointer must be the same ArmoryBattle pointer that was
// handed to the spawner. The reference is dropped before Victory is requested, and a second call
// finds no spawner and does nothing.
void ArmoryBattle::OnWavesDone(void* battle) {
    auto* self = static_cast<ArmoryBattle*>(battle);
    if (!self->GetWaveSpawner()) return;
    qzEntityRef::Set(&self->m_waveSpawner, nullptr);
    self->m_stateMachine.RequestState(kState_Victory);
}

// Sorts the stage's own NPCs. Those with a postBattle value stay and are shown or hidden by the
// rule; those without one, or with an empty one, are killed under each rule and their spawn record
// is marked too. Under AllButShip an NPC marked "ship" is hidden and any other value is shown. A
// single call handles at most kSweepLimit NPCs.
void ArmoryBattle::SweepNPCs(Show rule) {
    NPC* found[kSweepLimit];
    int32_t n = 0;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (n < kSweepLimit && child->m_objectType == OBJECTTYPE_NPC) found[n++] = static_cast<NPC*>(child);
    });
    for (int32_t i = 0; i < n; ++i) {
        NPC* npc = found[i];
        const char* value = npc->m_spawnPoint ? npc->m_spawnPoint->GetProperty(kAfterBattleKey) : nullptr;
        if (value && *value) {
            const bool ship = std::strcmp(value, kShipValue) == 0;
            npc->SetVisible(rule == Show::All || (rule == Show::AllButShip && !ship));
        } else {
            if (npc->m_spawnPoint) npc->m_spawnPoint->m_record.m_state = kSpawnState_Killed;
            npc->m_flags |= kEntityFlag_Dead;
        }
    }
}

// Gives the bodies of a named collision layer a new category with a mask of 0. An unknown name or
// a missing level leaves slot at -1, which stops the loop before level is used. Bodies that
// already have the filter are left untouched.
void ArmoryBattle::SwitchCollision(const char* name, uint32_t category) {
    const qzLevel* level = m_env->GetLevel();
    const int32_t slot = level ? level->FindCollisionLayer(name) : -1;
    for (int32_t i = 0; slot >= 0 && i < level->m_collisionBodyCount[slot]; ++i) {
        qzPhysicsComponent* body = level->m_pCollisionBodies[slot][i];
        if (!body) continue;
        uint32_t c = 0, m = 0;
        body->GetFilter(c, m);
        if (c != category || m != 0) body->SetFilter(category, 0);
    }
}

void ArmoryBattle::SetShipLayersVisible(bool visible) {
    for (int32_t index : m_shipLayers) StageLayer::SetVisible(m_env, index, visible);
}

// Only the first passerby rectangle found among the root's children is enabled.
void ArmoryBattle::EnablePasserbyRect() {
    qzEntity* rect = nullptr;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (!rect && child->m_objectType == OBJECTTYPE_NPC_PASSERBY_RECT) rect = child;
    });
    if (rect) static_cast<NPCPasserbyRect*>(rect)->m_enabled = 1;
}

// Creates a cast member for the battle. The passerby type matters: SweepNPCs looks only for
// OBJECTTYPE_NPC, so it neither hides nor kills the battle's own crowd. The root entity takes the
// NPC as a child, and callers keep the returned pointer to move it.
NPC* ArmoryBattle::MakeNPC(const char* bank, const qzVec3& at, const char* sequence, float rate) {
    NPC* npc = new NPC(static_cast<tqEnv*>(m_env), nullptr, at, kUnitScale, m_nodeParam, bank);
    npc->m_objectType = OBJECTTYPE_NPC_PASSERBY;
    if (npc->m_sprite) npc->m_sprite->Play(sequence, -1, rate);
    npc->m_cullMode = 0;
    qzEntity::AddChild(m_env->GetRootEntity(), npc);
    return npc;
}

// Scatters the townsfolk over the area, 3.2 in from both ends, and makes them run from the hero:
// those to the left of the hero get a negative speed, the others run right. Without a hero they
// all run right.
void ArmoryBattle::MakeTownsfolk() {
    const Player* hero = static_cast<tqEnv*>(m_env)->m_pPlayer[0];
    const float left = m_area.GetMin().x, right = m_area.GetMax().x, bottom = m_area.GetMin().y;
    for (int32_t i = 0; i < kTownsfolkCount; ++i) {
        const float x = RandomIn(left + 3.2f, right - 3.2f);
        m_townsfolk[i] = MakeNPC(kTownsfolkBanks[i], qzVec3(x, bottom, 0.0f), "idle", 1.0f);
        float speed = RandomIn(10.0f, 20.0f);
        if (hero && x < hero->GetPosition().x) {
            speed = -speed;
            m_townsfolk[i]->FaceLeft();
        }
        m_townsfolkVelocity[i] = qzVec3(speed, 0.0f, 0.0f);
    }
}

void ArmoryBattle::MoveTownsfolk(float dt) {
    for (int32_t i = 0; i < kTownsfolkCount; ++i) {
        NPC* npc = m_townsfolk[i];
        if (!npc) continue;
        const float vx = m_townsfolkVelocity[i].x;
        if (qzAnimComponent* sprite = Sprite(npc)) {
            if (!sprite->IsSequence("walk")) sprite->Play("walk", -1, 1.0f);
            sprite->m_speed = 1.0f + 0.5f * (20.0f - vx) / 10.0f;
        }
        npc->SetPosition(npc->GetPosition() + qzVec3(vx * dt, 0.0f, 0.0f));
        Face(npc, vx);
    }
}

// Fills a group just outside the place it will walk into. The draw is 0 to 2, so the left group
// has 6 to 8 members and the right one 3 to 5. Speeds are stored as positive numbers for both
// sides; MoveOnlookers applies the direction. Existing members are overwritten, so the group
// should be empty.
void ArmoryBattle::MakeOnlookers(Group& group, bool left, bool nearCamera) {
    const int32_t draw = static_cast<int32_t>(qzRandomInt() % 3u);
    group.count = draw + (left ? 6 : 3);
    const float areaLeft = m_area.GetMin().x, bottom = m_area.GetMin().y;
    const float cameraX = m_env->m_camera ? m_env->m_camera->GetTarget().x : 0.0f;
    for (int32_t i = 0; i < group.count; ++i) {
        float x;
        // Near the camera they start 16 to 20.8 away from its target; otherwise the distances are
        // measured from the area's left edge for both groups.
        if (nearCamera) x = left ? RandomIn(cameraX - 20.8f, cameraX - 16.0f) : RandomIn(cameraX + 16.0f, cameraX + 20.8f);
        else x = left ? RandomIn(areaLeft - 9.6f, areaLeft - 3.2f) : RandomIn(areaLeft + 51.2f, areaLeft + 59.2f);
        NPC* npc = MakeNPC(kOnlookerBank, qzVec3(x, bottom, 0.0f), "walk", 1.0f);
        if (!left) npc->FaceLeft();
        group.members[i] = npc;
        group.velocity[i] = qzVec3(RandomIn(8.0f, 15.0f), 0.0f, 0.0f);
    }
}

// Each member draws separately, so a group mixes celebrating and idle figures.
void ArmoryBattle::Cheer(Group& group) {
    for (int32_t i = 0; i < group.count; ++i) {
        const bool celebrate = qzRandomInt() % 2u == 0;
        if (qzAnimComponent* sprite = Sprite(group.members[i])) sprite->Play(celebrate ? "celebrate" : "idle", -1, 1.0f);
    }
}

// The sign is the direction of arrival: 1 for the left group, -1 for the right. Leaving reverses
// it at half speed, so a left onlooker with speed 10 comes in at +10 and goes away at -5.
void ArmoryBattle::MoveOnlookers(Group& group, float sign, bool leaving, float dt) {
    for (int32_t i = 0; i < group.count; ++i) {
        NPC* npc = group.members[i];
        if (!npc) continue;
        const float speed = group.velocity[i].x;
        const float vx = leaving ? -sign * speed * 0.5f : sign * speed;
        if (qzAnimComponent* sprite = Sprite(npc)) {
            if (!sprite->IsSequence("walk")) sprite->Play("walk", -1, 1.0f);
            // Slower arrivals get a faster walk cycle: speed 15 plays at 1.0 and speed 8 at 1.2.
            sprite->m_speed = leaving ? 1.0f : 1.0f + 0.2f * (15.0f - speed) / 7.0f;
        }
        npc->SetPosition(npc->GetPosition() + qzVec3(vx * dt, 0.0f, 0.0f));
        Face(npc, vx);
    }
}

// Clearing the pointers and the count turns later moves of the group into no-ops, so no dead NPC
// is touched again.
void ArmoryBattle::RemoveGroup(Group& group) {
    for (int32_t i = 0; i < group.count; ++i) {
        if (group.members[i]) group.members[i]->m_flags |= kEntityFlag_Dead;
        group.members[i] = nullptr;
    }
    group.count = 0;
}

// Reuses the m_townsfolk slots for the people on the ship, so the earlier townsfolk must have been
// let go first; entering the fight does that. The first figure stands apart at left + 11.2 and
// never paces. The others start at left + 22.4 and then every 3.2, to the right of the bound at
// left + 17.6.
void ArmoryBattle::MakeDeckSpectators() {
    const float left = m_area.GetMin().x, deck = m_area.GetMin().y + kDeckHeight;
    for (int32_t i = 0; i < kTownsfolkCount; ++i) {
        const float x = i == 0 ? left + 11.2f : left + 19.2f + 3.2f * static_cast<float>(i);
        if (i == 0) {
            m_townsfolk[i] = MakeNPC(kTownsfolkBanks[i], qzVec3(x, deck, 0.0f), "jokeReact", 1.0f);
            m_townsfolk[i]->FaceRight();
            m_townsfolkVelocity[i] = qzVec3();
            continue;
        }
        m_townsfolk[i] = MakeNPC(kTownsfolkBanks[i], qzVec3(x, deck, 0.0f), "idle", 2.0f);
        const float speed = RandomIn(2.0f, 4.0f);
        const bool negative = qzRandomInt() % 2u == 0;
        m_townsfolkVelocity[i] = qzVec3(negative ? -speed : speed, 0.0f, 0.0f);
        if (negative) m_townsfolk[i]->FaceLeft();
        m_deckTimer[i] = RandomIn(0.1f, 0.2f);
    }
    m_deckLeftBound = left + 17.6f;
}

// Carries the spectators along with the ship and, once it leaves, makes all but the first run
// about in random bursts. The left bound travels with the ship too, so they stay on the same
// stretch of deck.
void ArmoryBattle::MoveDeckSpectators(float dt) {
    // Relies on the order of the states: ShipLeaves and the later ones have to keep higher values
    // than ShipRises.
    const bool pacing = GetState() >= kState_ShipLeaves;
    for (int32_t i = 0; i < kTownsfolkCount; ++i) {
        NPC* npc = m_townsfolk[i];
        if (!npc) continue;
        qzVec3 at = npc->GetPosition() + m_shipVelocity * dt;
        if (pacing && i > 0) {
            float& v = m_townsfolkVelocity[i].x;
            m_deckTimer[i] -= dt;
            if (m_deckTimer[i] <= 0.0f) {
                m_deckTimer[i] = RandomIn(0.05f, 0.1f);
                const float speed = RandomIn(8.0f, 12.0f);
                v = qzRandomInt() % 2u == 0 ? -speed : speed;
            }
            // At the bound the new speed is always positive, which turns the figure back to the
            // right; the clamp below catches a step that would still end beyond it.
            if (at.x <= m_deckLeftBound) {
                v = RandomIn(8.0f, 12.0f);
                m_deckTimer[i] = RandomIn(0.05f, 0.1f);
            }
            if (qzAnimComponent* sprite = Sprite(npc)) {
                if (!sprite->IsSequence("walk")) sprite->Play("walk", -1, 1.0f);
                sprite->m_speed = 1.0f + 0.125f * (12.0f - v);
            }
            at.x += v * dt;
            Face(npc, v);
            if (at.x < m_deckLeftBound) at.x = m_deckLeftBound;
        }
        npc->SetPosition(at);
    }
    m_deckLeftBound += m_shipVelocity.x * dt;
}

void ArmoryBattle::StartCameraPan(const qzVec3& from, const qzVec3& to) {
    m_cameraFrom = from;
    m_cameraTo = to;
    m_cameraTween.Init(kCameraCurve, kPanTime);
    // The tween runs from 0 to 1 and serves as the blend factor between the two points.
    m_cameraTween.m_start = 0.0f;
    m_cameraTween.m_change = 1.0f;
}

void ArmoryBattle::UpdateCameraPan(float dt) {
    m_cameraTween.Advance(dt);
    const qzVec3 at = m_cameraFrom + (m_cameraTo - m_cameraFrom) * m_cameraTween.m_value;
    if (qzGameCamera* camera = m_env->m_camera) {
        // Target and focus are set to the same point, so the view itself follows the pan.
        camera->SetTarget(at);
        camera->SetFocus(at);
    }
}

// Works as a pair with DialogueDone: when no dialogue can be loaded, the line is logged and
// DialogueDone reports true, so the scene moves on instead of waiting forever.
void ArmoryBattle::StartDialogue(const char* key) {
    DialogueManager& dialogue = DialogueManager::Get();
    if (dialogue.InitIfNeeded()) dialogue.Start(key, true);
    else LogLevelNode(m_spawnPoint, "no dialogue is loaded: \"%s\" is skipped", key);
}

bool ArmoryBattle::DialogueDone() const {
    const DialogueManager& dialogue = DialogueManager::Get();
    return !dialogue.IsInitialised() || dialogue.IsFinished();
}

// Records a respawn point slightly below the hero's position. Without a hero the previous point
// stays.
void ArmoryBattle::StoreRespawn() {
    const Player* hero = static_cast<tqEnv*>(m_env)->m_pPlayer[0];
    if (!hero) return;
    RespawnRecord record = RespawnRecord::Here(hero->GetPosition() - qzVec3(0.0f, kRespawnDrop, 0.0f));
    record.m_lastOrder = -1;
    SessionManager::Get()->SetRespawnPoint(record);
}

// Prefers the world's music, stopping the current piece first. Without a world the battle's own
// emitter plays it, provided the sound manager has the scene for music.
void ArmoryBattle::PlayMusic(int32_t id) {
    if (tqWorld* world = tqWorld::TryGet()) {
        world->StopMusic();
        world->PlayMusic(id);
    } else if (qzSoundManager::Get().GetSceneCount() > kMusicScene) {
        m_sound.Play(kMusicScene, id);
    }
}

// Places a scripted boss with a hidden sprite at its marker; used when the battle is met in Idle
// before the win.
void ArmoryBattle::SpawnBoss() {
    auto* boss = new TolvinOstrelBoss(static_cast<tqEnv*>(m_env), nullptr,
                                      NamedPoint("marker_1") + qzVec3(0.0f, kBossLift, 0.0f));
    boss->m_bScripted = true;
    boss->RequestState(kBossState);
    boss->HideSprite();
    qzEntity::AddChild(m_env->GetRootEntity(), boss);
}

// Forces the spawn points of NPCs whose behavior key names the minions to spawn now, and then
// marks their records as force-spawned.
void ArmoryBattle::SpawnMinions() {
    qzSpawnManager* spawns = static_cast<tqEnv*>(m_env)->m_pSpawnManager;
    if (!spawns) return;
    spawns->m_points.ForEach([](qzSpawnPoint* point) {
        if (point->m_objectType != OBJECTTYPE_NPC) return;
        const char* behaviour = point->GetProperty("behavior");
        if (!behaviour || std::strcmp(behaviour, kMinionBehaviour) != 0) return;
        point->Spawn(true);
        point->m_record.m_state = kSpawnState_AfterForcedSpawn;
    });
}

void ArmoryBattle::UpdateWalkToMark() {
    Player* hero = static_cast<tqEnv*>(m_env)->m_pPlayer[0];
    if (!hero) return;
    const float markX = NamedPoint("marker_respawn").x, x = hero->GetPosition().x;
    if (x < markX - 0.5f) {
        hero->m_forcedInput[Player::kForcedRight] = 1;
    } else if (x > markX + 1.0f) {
        hero->m_forcedInput[Player::kForcedLeft] = 1;
    } else {
        hero->ClearForcedInput();
        if (!m_dialogue2Started && m_stateMachine.GetStateTime() > 0.8f && hero->IsGrounded()) {
            m_dialogue2Started = true;
            StartDialogue("armoryBattleIntro2_01");
        }
    }
    if (m_dialogue2Started && DialogueDone()) Then(kState_FightReady);
}

// The previous state matters in two cases: FightReady and Done can each be reached by playing
// through or directly from the constructor, and the direct way has to make up for the skipped
// states.
void ArmoryBattle::OnStateEnter() {
    auto* env = static_cast<tqEnv*>(m_env);
    Player* hero = env->m_pPlayer[0];
    qzGameCamera* camera = m_env->m_camera;
    const int32_t from = m_stateMachine.GetPreviousState();
    switch (GetState()) {
        case kState_Idle:
            // Before the win only the boss is needed, so the battle removes itself; the lines
            // below still run for it.
            if (!ArmoryWon()) {
                SpawnBoss();
                Kill();
            }
            SwitchCollision("collision_hard4", kHardCategory);
            SwitchCollision("collision_hard3", kHardCategory);
            if (m_spawnPoint) m_spawnPoint->m_record.m_state = kSpawnState_Killed;
            break;
        case kState_Flee:
            SweepNPCs(Show::Hide);
            MakeTownsfolk();
            break;
        case 1:
            if (hero) hero->SetInputEnabled(true);
            break;
        case 2: MakeOnlookers(m_leftOnlookers, true, false); break;
        case 3:
            StartDialogue("armoryBattleIntro1_01");
            Cheer(m_leftOnlookers);
            break;
        case 4:
            if (hero) {
                hero->SetInputEnabled(false);
                hero->m_stateFlags = kHeroStateFlags;
                hero->m_forcedInput[Player::kForcedButtonA] = 1;
            }
            break;
        case 5: MakeOnlookers(m_rightOnlookers, false, false); break;
        case 6:
            if (hero) hero->ClearForcedInput();
            Cheer(m_leftOnlookers);
            Cheer(m_rightOnlookers);
            // Reset here because UpdateWalkToMark starts its dialogue once per visit to this
            // state.
            m_dialogue2Started = false;
            break;
        case kState_FightReady:
            PlayMusic(kFightMusic);
            SweepNPCs(Show::AllButShip);
            // Coming from the intro, the hero's place and the arrival value are stored, so the
            // next arrival resumes at the fight. Otherwise the states that bring in the onlookers
            // were skipped, and both groups are created next to the camera.
            if (from == 6) {
                StoreRespawn();
                SessionManager::Get()->m_arrivalValue = kArrival_Resume;
            } else {
                MakeOnlookers(m_leftOnlookers, true, true);
                MakeOnlookers(m_rightOnlookers, false, true);
                Cheer(m_leftOnlookers);
                Cheer(m_rightOnlookers);
            }
            break;
        case kState_Fight: {
            if (hero) {
                hero->FindGroundUnderPlayer();
                hero->SetInputEnabled(true);
            }
            // The list needs a closing null. The spawner takes over this array through m_ownsList,
            // but the waves it points at still belong to the battle.
            WaveDesc** list = new WaveDesc*[kWaveTypeCount + 1];
            for (int32_t i = 0; i < kWaveTypeCount; ++i) list[i] = &m_waves[i];
            list[kWaveTypeCount] = nullptr;
            auto* spawner = new WaveSpawner(m_env, GetPosition(), list, &ArmoryBattle::OnWavesDone, this);
            spawner->m_ownsList = true;
            spawner->m_cullMode = 0;
            qzEntity::AddChild(m_env->GetRootEntity(), spawner);
            qzEntityRef::Set(&m_waveSpawner, spawner);
            // The records the spawner points at live in this battle: culling it mid-fight would free them.
            m_cullMode = 2;
            // Freezes the view where it is and walls off both sides, so the fight stays on one
            // screen until Minions removes the walls.
            if (camera) camera->SetOverrideBounds(camera->GetViewRect());
            env->SetScreenEdgeWalls(0.0f, 0.0f, kWallExtent, kWallThickness, tqEnv::kWall_Left | tqEnv::kWall_Right, 0);
            // Empties the slots, because MakeDeckSpectators fills them again later.
            for (NPC*& npc : m_townsfolk) {
                if (!npc) continue;
                npc->m_spawnPoint = nullptr;
                npc->m_flags |= kEntityFlag_Dead;
                npc = nullptr;
            }
            break;
        }
        case kState_Victory:
            RemoveGroup(m_leftOnlookers);
            RemoveGroup(m_rightOnlookers);
            if (hero) hero->SetInputEnabled(false);
            if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
            // The victory update runs each frame, and this flag limits the fanfare to one play.
            m_fanfarePlayed = false;
            break;
        case kState_Minions:
            env->ClearScreenEdgeWalls(tqEnv::kWall_Left | tqEnv::kWall_Right);
            SwitchCollision("collision_soft", kSoftCategory);
            SwitchCollision("ladder", 0);
            SpawnMinions();
            m_sound.Play(0, kMinionSound);
            break;
        case kState_ShipRises:
            if (camera) {
                // The pan takes over from the follow camera, so following is switched off. The
                // rumble started in Minions is cleared before this state's own shake is added.
                StartCameraPan(camera->GetTarget(), camera->GetTarget() + qzVec3(0.0f, kDeckHeight, 0.0f));
                camera->SetFollowEnabled(false);
                camera->SetBoundsLocked(true);
                camera->ClearShakes();
                camera->AddShake(2.0f, 3.0f);
            }
            // The win is recorded before the ship leaves, so a battle built again from here on
            // takes the won branch and does not repeat the fight.
            SetArmoryWon();
            MakeDeckSpectators();
            break;
        case kState_ShipLeaves:
            SweepNPCs(Show::AllButShip);
            // The ship starts from rest; the update of this state accelerates it.
            m_shipVelocity = qzVec3();
            if (camera) camera->AddShake(8.0f, 3.5f);
            m_sound.Play(0, kShipSound);
            break;
        case kState_ShipGone:
            SweepNPCs(Show::All);
            SetShipLayersVisible(false);
            m_sound.StopAll();
            m_sound.Play(0, kShipGoneSound);
            if (camera) StartCameraPan(camera->GetTarget(), m_cameraFrom);
            break;
        case kState_Outro:
            // The deck spectators have done their part and are removed before normal camera
            // control returns.
            for (NPC*& npc : m_townsfolk) {
                if (npc) npc->m_flags |= kEntityFlag_Dead;
                npc = nullptr;
            }
            SweepNPCs(Show::All);
            if (camera) {
                camera->SetFollowEnabled(true);
                camera->SetBoundsLocked(false);
            }
            StartDialogue("armoryBattleIntro5_01");
            PlayMusic(kAfterMusic);
            break;
        case kState_Done:
            SetShipLayersVisible(false);
            SwitchCollision("collision_soft", kSoftCategory);
            SwitchCollision("ladder", 0);
            SetArmoryWon();
            // Played through to the end: the session is marked as finished, the hero gets control
            // back and the camera's override changes from the fight's frozen view to the bounds of
            // the hero's room. On a later arrival only the hero's footing and the NPCs need
            // setting up.
            if (from == kState_Outro) {
                StoreRespawn();
                SessionManager::Get()->m_arrivalValue = kArrival_Finished;
                if (hero && camera) {
                    hero->m_anchorPos = camera->GetTarget();
                    camera->SetOverrideBounds(camera->GetBoundsAt(hero->GetPosition(), true));
                }
                if (env->m_pWallLeft) env->ClearScreenEdgeWalls(tqEnv::kWall_Left);
                if (env->m_pWallRight) env->ClearScreenEdgeWalls(tqEnv::kWall_Right);
                if (hero) hero->SetInputEnabled(true);
            } else {
                if (hero) hero->FindGroundUnderPlayer();
                SweepNPCs(Show::All);
            }
            break;
        default: break;
    }
}

// Sweeps are repeated in several states because an NPC that appears after the entry sweep would
// otherwise keep its normal look. Time limits are measured from the start of each state.
void ArmoryBattle::OnStateUpdate() {
    Player* hero = static_cast<tqEnv*>(m_env)->m_pPlayer[0];
    qzGameCamera* camera = m_env->m_camera;
    const float t = m_stateMachine.GetStateTime();
    const float dt = m_stateMachine.m_lastDt;
    switch (GetState()) {
        case kState_Idle:
            if (!ArmoryWon()) break;
            EnablePasserbyRect();
            m_cullMode = 2;
            SweepNPCs(Show::All);
            if (m_spawnPoint) m_spawnPoint->m_record.m_state = kSpawnState_AfterForcedSpawn;
            break;
        case kState_Flee:
            if (t > 0.3f) Then(1);
            break;
        case 1:
            MoveTownsfolk(dt);
            if (t > 0.3f) Then(2);
            break;
        case 2:
            MoveTownsfolk(dt);
            MoveOnlookers(m_leftOnlookers, 1.0f, false, dt);
            if (t > 1.0f) Then(3);
            break;
        case 3:
            MoveTownsfolk(dt);
            if (hero) hero->m_forcedInput[Player::kForcedButtonBHeld] = 1;
            // The time limit also applies when the dialogue counts as done at once, so this scene
            // lasts a little over 0.8 seconds at least.
            if (DialogueDone() && t > 0.8f) Then(4);
            break;
        case 4:
            MoveTownsfolk(dt);
            if (hero) {
                // The forced button and the disabled input are renewed each frame until the hero
                // is released and sent walking right.
                hero->m_forcedInput[Player::kForcedButtonBHeld] = 1;
                hero->m_inputEnabled = 0;
            }
            if (t > 0.3f) {
                if (hero) {
                    hero->ClearForcedInput();
                    hero->m_forcedInput[Player::kForcedRight] = 1;
                    hero->ResetToStandState();
                }
                Then(5);
            }
            break;
        case 5:
            SweepNPCs(Show::Hide);
            MoveTownsfolk(dt);
            if (hero) hero->m_forcedInput[Player::kForcedRight] = 1;
            MoveOnlookers(m_leftOnlookers, 1.0f, false, dt);
            MoveOnlookers(m_rightOnlookers, -1.0f, false, dt);
            if (t > 0.5f) Then(6);
            break;
        case 6:
            MoveTownsfolk(dt);
            UpdateWalkToMark();
            break;
        case kState_FightReady:
            if (t > 0.2f) Then(g_debugSceneIndex == kCheatSkipScene ? kState_Victory : kState_Fight);
            break;
        case kState_Fight:
            // Gone without its callback, the spawner would leave the hero walled in for good.
            if (!GetWaveSpawner() && !m_stateMachine.m_requestPending) {
                LogLevelNode(m_spawnPoint, "armory battle: the wave spawner is gone; the fight ends");
                Then(kState_Victory);
            }
            // The onlookers stay for the first five seconds of the fight, then walk off the way
            // they came.
            if (t > 5.0f) {
                MoveOnlookers(m_leftOnlookers, 1.0f, true, dt);
                MoveOnlookers(m_rightOnlookers, -1.0f, true, dt);
            }
            break;
        case kState_Victory:
            // Without a hero there is no celebration to wait for, and the sequence would stop
            // here.
            if (!hero) {
                Then(kState_Minions);
                break;
            }
            hero->StartVictory(true, 0.0f, 1);
            if (hero->IsCelebrating() && !m_fanfarePlayed) {
                m_fanfarePlayed = true;
                hero->PlayFanfare();
            }
            if (!m_dialogue3Started && hero->IsVictoryDone(9.0f)) {
                m_dialogue3Started = true;
                StartDialogue("armoryBattleIntro3_01");
            }
            // Waits for its own dialogue: DialogueDone alone would also be true before this one
            // has started.
            if (m_dialogue3Started && DialogueDone()) {
                hero->RequestState(Player::kStateIdle);
                Then(kState_Minions);
            }
            break;
        case kState_Minions:
            // Fires once, when the state time passes 0.8. The dialogue is started before the check
            // below, so that check does not mistake the previous, finished dialogue for this one.
            if (m_stateMachine.HasStateTimeCrossed(0.8f)) {
                qzSoundEventHandle rumble = m_sound.Play(0, kRumbleSound);
                if (rumble) rumble->SetVolume(0.25f);
                StartDialogue("armoryBattleIntro4_01");
                if (camera) camera->AddShake(1.5f, -1.0f);
            }
            if (t > 0.8f && DialogueDone()) Then(kState_ShipRises);
            break;
        case kState_ShipRises:
            MoveDeckSpectators(dt);
            SweepNPCs(Show::AllButShip);
            UpdateCameraPan(dt);
            if (t > 3.0f) Then(kState_ShipLeaves);
            break;
        case kState_ShipLeaves: {
            MoveDeckSpectators(dt);
            SweepNPCs(Show::AllButShip);
            // Builds up the ship's speed to a limit: sideways it gains 15 a second and reaches 25
            // after about 1.7 seconds, upwards 2.5 a second and reaches 8 after 3.2, shortly
            // before the state ends.
            m_shipVelocity.x = std::fmin(m_shipVelocity.x + 15.0f * dt, 25.0f);
            m_shipVelocity.y = std::fmin(m_shipVelocity.y + 2.5f * dt, 8.0f);
            qzLayerManager* layers = m_env->GetLayerManager();
            for (int32_t index : m_shipLayers) {
                if (index == StageLayer::kNoLayer || !layers || !layers->m_setup) continue;
                // The layers move by the same velocity that carries the spectators, which keeps
                // the people on the deck. Ship layers the stage does not have are skipped.
                layers->SetLayerPosition(index, layers->GetLayerPosition(index) + m_shipVelocity * dt);
            }
            if (t > 3.5f) Then(kState_ShipGone);
            break;
        }
        case kState_ShipGone:
            MoveDeckSpectators(dt);
            SweepNPCs(Show::All);
            UpdateCameraPan(dt);
            if (t > 3.0f) Then(kState_Outro);
            break;
        case kState_Outro:
            if (DialogueDone()) Then(kState_Done);
            break;
        case kState_Done:
            // Repeated for as long as the battle exists, so NPCs that spawn later also get their
            // look for after the battle.
            SweepNPCs(Show::All);
            EnablePasserbyRect();
            break;
        default: break;
    }
}
