/*
 * Creates one object type repeatedly from a fixed point, either on its own countdown or at a
 * manager's request. Both ways end in SpawnNow, which places the object, links or configures it by
 * type and adds it under the root entity; a managed request first passes through a portal that
 * calls back into Spawn. For types that report back, m_liveCount rises here and falls through the
 * link each object holds, and the own timer respects the limit on it. A managed spawner registers
 * from Update, not from its constructor.
 */
#include "objects/EndlessSpawner.h"

#include <algorithm>
#include <cstring>

#include "enemies/BubbleEnemy.h"
#include "enemies/CrowBomberPotion.h"
#include "enemies/FlyingRat.h"
#include "objects/Cannonball.h"
#include "objects/EndlessSpawnPortal.h"
#include "objects/EndlessSpawnerManager.h"
#include "objects/FlyingSkiff.h"
#include "objects/GooBall.h"
#include "objects/TreasurePickup.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzGameCamera.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"

namespace {
bool HasKey(const qzSpawnPoint* node, const char* key) { return node && node->GetProperty(key); }
// A missing key and a value of 0 both give 0, which the callers below take as "keep what is
// there".
float KeyFloat(const qzSpawnPoint* node, const char* key) {
    return HasKey(node, key) ? node->GetPropertyFloat(key) : 0.0f;
}
}  // namespace

EndlessSpawner::EndlessSpawner(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
                               float rotation, int32_t spawnedType, int32_t maxAlive, float interval, float firstDelay,
                               int32_t managed)
    : LevelObject("EndlessSpawner", env, spawnPoint, position, scale, rotation),
      m_spawnedType(spawnedType),
      m_maxAlive(std::clamp(maxAlive, 0, 255)),
      m_interval(interval),
      m_firstDelay(firstDelay),
      m_managed(managed),
      m_timer(firstDelay) {
    m_cullMode = 2;
    if (!spawnPoint) return;
    if (const float speed = KeyFloat(spawnPoint, "SPEED")) m_speed = speed;
    if (const float dx = KeyFloat(spawnPoint, "OFFSETX")) SetPosition(GetPosition() + qzVec3(dx * kOffsetUnit, 0.0f, 0.0f));
    // The order of these keys matters: SPAWNTIME replaces the first delay, QUICKSPAWN then
    // replaces only the countdown, and OFFSET is added to whichever won. SPAWNTIME 3 with
    // QUICKSPAWN and OFFSET 0.5 spawns first after about 0.52 s, then every 3 s.
    if (HasKey(spawnPoint, "SPAWNTIME")) m_interval = m_timer = spawnPoint->GetPropertyFloat("SPAWNTIME");
    if (HasKey(spawnPoint, "QUICKSPAWN")) m_timer = kQuickSpawnTime;
    if (HasKey(spawnPoint, "ID")) m_id = spawnPoint->GetPropertyInt("ID");
    m_timer += KeyFloat(spawnPoint, "OFFSET");
    if (const char* mode = spawnPoint->GetProperty("INTERVAL")) {
        if (std::strcmp(mode, "A") == 0) m_intervalMode = kSpawnThenSkip;
        if (std::strcmp(mode, "B") == 0) m_intervalMode = kSkipThenSpawn;
    }
    m_spawnSfx = HasKey(spawnPoint, "SPAWNSFX");
    // The level stores the limit in a byte.
    if (HasKey(spawnPoint, "MAX")) m_maxAlive = std::clamp(spawnPoint->GetPropertyInt("MAX"), 0, 255);
    // Has to precede the start spawns, so that a co-op spawner in a single-player session leaves
    // no object behind.
    if (HasKey(spawnPoint, "COOP_ONLY") && !(SessionManager::Exists() && SessionManager::Get()->m_multiplayer)) {
        m_active = false;
        Kill();
        return;
    }
    // STARTSPAWN wins when both keys are present. The two differ only for the bubble enemy, which
    // starts below the view or just above the spawner. The countdown is left as it was.
    if (HasKey(spawnPoint, "STARTSPAWN")) {
        SpawnNow(qzVec3(), false);
    } else if (HasKey(spawnPoint, "START_AT_SPAWN")) {
        SpawnNow(qzVec3(), true);
    }
}

EndlessSpawner::~EndlessSpawner() {
    // The manager keeps plain pointers to its spawners, so this one must leave its list and
    // cooldowns before it goes.
    if (EndlessSpawnerManager* manager = GetManager()) manager->SetRegistered(this, false);
}

EndlessSpawnerManager* EndlessSpawner::GetManager() const { return static_cast<EndlessSpawnerManager*>(m_manager.Get()); }

void EndlessSpawner::SetManager(EndlessSpawnerManager* manager) { qzEntityRef::Set(&m_manager, manager); }

bool EndlessSpawner::ReportsBack(int32_t type) {
    return type == OBJECTTYPE_BUBBLE_ENEMY || type == OBJECTTYPE_FLYING_RAT || type == OBJECTTYPE_GOO_BALL ||
           type == OBJECTTYPE_FLYING_SKIFF;
}

// Takes the first living manager with the same ID. The walk cannot be stopped early, so once a
// link exists the remaining children are skipped by the first test. Only managers count towards
// the limit of 32, whatever their ID.
void EndlessSpawner::FindManager() {
    int32_t looked = 0;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (GetManager() || looked >= kManagerScan || child->m_objectType != OBJECTTYPE_ENDLESS_SPAWNER_MANAGER) return;
        ++looked;
        auto* manager = static_cast<EndlessSpawnerManager*>(child);
        if (manager->m_id != m_id || (child->m_flags & kEntityFlag_Dead)) return;
        manager->SetRegistered(this, true);
        SetManager(manager);
    });
}

void EndlessSpawner::Update(float dt) {
    LevelObject::Update(dt);
    if (m_managed) {
        // Repeated every frame until a manager is found, and again after a manager has cleared the
        // link, so creation order does not matter.
        if (!GetManager()) FindManager();
        return;
    }
    // Holding the countdown at the full interval means that a freed place is filled one whole
    // interval later, not at once. A limit of 0 keeps a reporting type from spawning on the timer
    // at all.
    if ((ReportsBack(m_spawnedType) && m_liveCount >= m_maxAlive) || !m_active) {
        m_timer = m_interval;
        return;
    }
    // A countdown at or below 0 is stopped, not due. With an interval of 0 the spawner therefore
    // fires once after its first delay and then stays idle.
    if (m_timer <= 0.0f) return;
    m_timer -= dt;
    if (m_timer > 0.0f) return;
    m_timer = m_interval;
    // With a first delay and interval of 2 s, mode A spawns at 2, 6 and 10 s and mode B at 4, 8
    // and 12 s, so a pair of them alternates.
    if (m_intervalMode == kSkipThenSpawn) {
        m_intervalMode = kSpawnThenSkip;
        return;
    }
    if (m_intervalMode == kSpawnThenSkip) m_intervalMode = kSkipThenSpawn;
    SpawnNow(qzVec3(), false);
}

// The portal receives only the position; offset and startAtSpawner are not passed on to it.
// Without a manager, viaPortal has no effect.
qzEntity* EndlessSpawner::Spawn(const qzVec3& offset, bool startAtSpawner, bool viaPortal) {
    if (GetManager() && viaPortal) {
        auto* portal = new EndlessSpawnPortal(static_cast<tqEnv*>(m_env), this, GetPosition());
        qzEntity::AddChild(m_env->GetRootEntity(), portal);
        return portal;
    }
    return SpawnNow(offset, startAtSpawner);
}

qzEntity* EndlessSpawner::SpawnNow(const qzVec3& offset, bool startAtSpawner) {
    if (!qzSpawnManager::s_createObject || !m_env) return nullptr;
    const qzVec3 facing(IsFacingLeft() ? -1.0f : 1.0f, 1.0f, 1.0f);
    qzVec3 at = GetPosition() + offset;
    if (m_spawnedType == OBJECTTYPE_ROLLING_DEATH) at.y += kRollingDeathLift;
    // Replaces the height, including the one from offset; x is kept. Without a camera the bubble
    // stays at the spawner's height.
    if (m_spawnedType == OBJECTTYPE_BUBBLE_ENEMY) {
        const qzGameCamera* camera = m_env->m_camera;
        if (startAtSpawner) {
            at.y = GetPosition().y + kBubbleAboveSpawner;
        } else if (camera) {
            at.y = camera->GetViewRect().GetMin().y - kBubbleBelowView;
        }
    }
    qzEntity* object = qzSpawnManager::s_createObject(m_env, m_spawnPoint, uint32_t(m_spawnedType), at, facing,
                                                      m_transform.m_rotation, 0, 1);
    // Set before the null check, so a failed creation also clears the previous object.
    qzEntityRef::Set(&m_lastSpawned, object);
    if (!object) return nullptr;
    if (object->m_objectType == 0) object->m_objectType = uint32_t(m_spawnedType);
    // The casts are unchecked and rely on the factory building the class that belongs to the type.
    // The cases that raise m_liveCount must match ReportsBack: a type listed there but not counted
    // here would never reach its limit.
    switch (m_spawnedType) {
        case OBJECTTYPE_BUBBLE_ENEMY:
            object->m_cullMode = 2;
            static_cast<BubbleEnemy*>(object)->m_spawner.Set(this);
            ++m_liveCount;
            break;
        case OBJECTTYPE_FLYING_RAT:
            FlyingRat::SetSpawner(static_cast<FlyingRat*>(object), this);
            ++m_liveCount;
            break;
        case OBJECTTYPE_GOO_BALL:
            static_cast<GooBall*>(object)->m_spawner.Set(this);
            static_cast<GooBall*>(object)->RequestState(GooBall::kStateDripped);
            ++m_liveCount;
            break;
        case OBJECTTYPE_FLYING_SKIFF:
            static_cast<FlyingSkiff*>(object)->m_spawner.Set(this);
            ++m_liveCount;
            break;
        case OBJECTTYPE_CANNONBALL:
        case OBJECTTYPE_CANNONBALL_SMALL: {
            auto* ball = static_cast<Cannonball*>(object);
            if (m_speed > 0.0f) ball->m_speed = m_speed;
            if (m_spawnSfx) ball->m_hearRange = kCannonballHearRange;
            break;
        }
        case OBJECTTYPE_CROW_BOMBER_POTION: {
            auto* potion = static_cast<CrowBomberPotion*>(object);
            potion->Release(0.0f, kPotionLaunchSpeed, 0.0f);
            // Clears only the potion's own node; the test that follows reads the spawner's.
            potion->m_spawnPoint = nullptr;
            if (m_spawnPoint && m_spawnPoint->m_record.m_state == kSpawnState_AfterForcedSpawn) potion->m_cullMode = 2;
            break;
        }
        case OBJECTTYPE_DIAMOND_SMALL:
        case OBJECTTYPE_DIAMOND_LARGE:
        case OBJECTTYPE_TREASURE_PICKUP:
            if (GetManager()) static_cast<TreasurePickup*>(object)->StartManagedDrop();
            break;
        default: break;
    }
    // Added last, so the object enters the tree already configured, and under the root, not under
    // the spawner.
    qzEntity::AddChild(m_env->GetRootEntity(), object);
    return object;
}
