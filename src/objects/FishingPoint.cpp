/*
 * Sets up a touch sensor with sparkles over a spawn point and hands that spawn point to the
 * fishing line or bomb that meets it. The constructor decides once whether the spot exists for the
 * active save; if not, it kills the entity and leaves the component pointers null, which is why
 * Update tests m_sparkles. Update and the contact callback both read the catch flag in the spawn
 * point, so clearing it stops sparkles and contacts alike.
 */
#include "objects/FishingPoint.h"

#include "combat/SparkleComponent.h"
#include "heroes/FishingBomb.h"
#include "heroes/PlagueBombManager.h"
#include "objects/FishingLine.h"
#include "objects/HookComponent.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzPhysicsUtils.h"
#include "qzSpawnPoint.h"

namespace {
const qzVec3 kSpotOffset(-0.8f, 1.6f, 0.0f);
}  // namespace

bool FishingPoint::CanFish() {
    const SaveSlotRecord& save = SaveManager::Get()->GetActiveRecord();
    switch (save.uPlayerType) {
        case PLAYERTYPE_TOLVIN: return save.HasRelic(kRelicFishingRod);
        case PLAYERTYPE_PLAGUE: return PlagueBombManager::HasPart(kPartFishingBomb, save);
        default: return false;
    }
}

FishingPoint::FishingPoint(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("FishingPoint", env, spawnPoint, position) {
    if (!CanFish()) {
        Kill();
        return;
    }
    const qzVec3 at = position + kSpotOffset;
    m_transform.m_position = at;
    m_sensor = qzPhysicsUtils::CreateSensorBox(env->m_physicsWorld, at,
                                               qzVec3(kSensorHalfExtent, kSensorHalfExtent, 0.0f), this);
    m_sensor->m_pContactListener = this;
    m_sensor->SetFilter(0, kHookCategory);
    AttachPhysics(m_sensor);
    m_cullMode = 2;

    m_hook = new HookComponent(m_sensor);
    AddComponent(m_hook, true);

    m_sparkles = new SparkleComponent(kSparkleCount, env, at.x, at.y, at.z, kSparkleArea, kSparkleArea, 0.0f,
                                      SparkleComponent::kMaxDrawDepth);
    m_sparkles->m_interval = kSparkleInterval;
    AddComponent(m_sparkles, true);

    // The alchemist finds a catch again at a spot no bomb has touched in this visit.
    if (spawnPoint && SaveManager::Get()->GetActiveRecord().uPlayerType == PLAYERTYPE_PLAGUE &&
        spawnPoint->m_objectCount == 0) {
        // The count leaves 0 at the first accepted contact, so a spot built again after that keeps
        // the flag it was left with.
        spawnPoint->m_gameFlag = 1;
    }
}

bool FishingPoint::HoldsCatch() const { return m_spawnPoint && m_spawnPoint->m_gameFlag != 0; }

void FishingPoint::Update(float dt) {
    LevelObject::Update(dt);
    if (!m_sparkles) return;
    if (!HoldsCatch()) {
        m_sparkles->m_remaining = 0;
        return;
    }
    // The timer runs only while there is a catch. A refill sets the count back to 5 and does not
    // add to what is left.
    m_sparkleTimer -= dt;
    if (m_sparkleTimer <= 0.0f) {
        m_sparkles->m_remaining = kSparkleCount;
        m_sparkleTimer = kSparklePause;
    }
}

void FishingPoint::OnContactBegin(const qzContactInfo& info) {
    qzPhysicsComponent* other = info.m_pOther;
    // HoldsCatch fails on a null spawn point, so everything below may use m_spawnPoint without
    // another test.
    if (!HoldsCatch() || !other || !(other->GetCategoryBits() & kHookCategory)) return;
    qzEntity* owner = other->m_pOwnerEntity;
    if (owner && owner->m_objectType == OBJECTTYPE_FISHING_LINE) {
        static_cast<FishingLine*>(owner)->m_pFishingSpot = m_spawnPoint;
    } else if (owner && owner->m_objectType == OBJECTTYPE_PLAGUE_OSTREL_BOMB) {
        static_cast<FishingBomb*>(owner)->m_spot = m_spawnPoint;
    }
    // Goes 0, 1, 2 and then stays at 2. Whatever carries the hook category counts, even if its
    // owner is neither a line nor a bomb.
    m_spawnPoint->m_objectCount = m_spawnPoint->m_objectCount == 0 ? 1 : 2;
}
