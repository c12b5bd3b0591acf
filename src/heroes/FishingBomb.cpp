/*
 * Carries a bomb from its fall to a burst in water or lava, and picks what the water burst throws
 * up. The states extend those of PlagueBomb: the falling update requests the next state,
 * OnStateEnter does the one-time work and OnStateUpdate counts the time. The bursts happen on
 * entry, and the following state update only marks the bomb dead. States not handled here go to
 * the base class.
 */
#include "heroes/FishingBomb.h"

#include <cmath>

#include "combat/CombatSound.h"
#include "combat/Debris.h"
#include "combat/Explosion.h"
#include "objects/Fish.h"
#include "objects/LavaGooPool.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "towns/DumbrilKing.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"

// The base and the transform are raised while the body is put back at the given point. For y 10
// the transform is at 11.6, the body at 10 and the catch position at 9.6.
FishingBomb::FishingBomb(tqEnv* env, const qzVec3& position)
    : PlagueBomb(env, position + qzVec3(0.0f, kRaise, 0.0f), position + qzVec3(0.0f, kRaise, 0.0f), qzVec3(),
                 kKindFish, -1),
      m_catchPosition(position - qzVec3(0.0f, kCatchDrop, 0.0f)) {
    m_className = "FishingBomb";
    m_pAnim->SetVisible(false);
    m_pBody->AddMaskBits(kDeathCategory);
    m_pBody->AddCategoryBits(kHookCategory);
    m_pBody->SetPosition(position);
    m_transform.m_position = position + qzVec3(0.0f, kRaise, 0.0f);
}

// Tests the distance between centres on each axis, strictly less than 1.6 across and 6.4 up or
// down. Pools that are near but not plain lava are skipped and the search goes on.
bool FishingBomb::NearPlainLava() const {
    qzEntity* pools[kMaxLavaPools];
    const uint32_t count = m_env->GetEntitiesByType(OBJECTTYPE_LAVA_GOO_POOL, pools, kMaxLavaPools);
    const qzVec3 here = GetPosition();
    for (uint32_t i = 0; i < count; ++i) {
        const qzVec3 at = pools[i]->GetPosition();
        if (std::fabs(at.x - here.x) < kLavaReachX && std::fabs(at.y - here.y) < kLavaReachY &&
            static_cast<LavaGooPool*>(pools[i])->IsPlainLava()) {
            return true;
        }
    }
    return false;
}

void FishingBomb::UpdateFalling() {
    qzGameCamera* camera = m_env->m_camera;
    const qzVec3 at = GetPosition();
    qzVec3& velocity = m_pBody->m_velocity;
    // A one-way change: it waits until the bomb is falling and no longer above the view.
    if (camera && m_cullMode != 2 && velocity.y < 0.0f && !camera->IsAboveView(at, 0.0f, 1.0f)) m_cullMode = 2;

    const uint8_t touching = m_pBody->m_touchingFlags;
    if (touching & (kTouching_Left | kTouching_Right)) {
        // Contacts 1 to 3 turn the bomb round and the 4th detonates it. The hit direction is
        // turned with the velocity so that the knockback keeps to the way it travels.
        if (++m_sideBounces > kMaxSideBounces) {
            RequestState(kStateDetonating);
        } else {
            velocity.x = -velocity.x;
            qzVec3& direction = m_combat.GetAttackHitInfo().desc.direction;
            direction.x = -direction.x;
        }
    }
    if ((touching & kTouching_Up) && velocity.y > 0.0f) velocity.y = kCeilingSpeed;
    if (!m_lavaTested && (m_pBody->m_touchedCategories & kDeathCategory)) {
        // Set before the test, so only the first touch is examined; a bomb that found no plain
        // lava then does not ask again.
        m_lavaTested = true;
        if (NearPlainLava()) RequestState(kStateInLava);
    }

    // The time limit is tested first, so a bomb that passes below the view only at 0.5 s is
    // removed instead of entering the water.
    if (m_stateMachine.GetStateTime() >= kLifeTime) {
        m_flags |= kEntityFlag_Dead;
    } else if (camera && camera->IsBelowView(at, kBelowViewMargin, 1.0f)) {
        RequestState(kStateUnderWater);
    }
}

void FishingBomb::OnStateUpdate() {
    switch (GetState()) {
        case kStateFlying: UpdateFalling(); break;
        case kStateUnderWater: {
            const bool fast = SessionManager::Get()->IsNameCodeActive(kCodeFast);
            if (m_stateMachine.GetStateTime() >= (fast ? kFastWaterTime : kWaterTime)) RequestState(kStateBurstWater);
            break;
        }
        case kStateInLava:
            // Written on every update so the sinking speed holds; 0.9 s at 1.8 is about 1.6 units
            // of depth.
            m_pBody->m_velocity.y = kLavaSinkSpeed;
            if (m_stateMachine.GetStateTime() >= kLavaTime) RequestState(kStateBurstLava);
            break;
        case kStateBurstWater:
        case kStateBurstLava: m_flags |= kEntityFlag_Dead; break;
        default: PlagueBomb::OnStateUpdate(); break;
    }
}

void FishingBomb::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying: break;
        case kStateDetonating:
            // The constructor added these bits for the lava test, and they are dropped before the
            // base class starts the detonation.
            m_pBody->RemoveMaskBits(kDeathCategory);
            PlagueBomb::OnStateEnter();
            break;
        case kStateUnderWater:
            m_pAnim->SetVisible(false);
            Stop();
            break;
        case kStateInLava:
            // It stops at the lava's surface and sinks straight through it.
            Stop();
            m_pBody->m_velocity.y = kLavaSinkSpeed;
            m_pBody->SetFilter(0, 0);
            break;
        case kStateBurstWater:
        case kStateBurstLava: Burst(GetState() == kStateBurstLava); break;
        default: PlagueBomb::OnStateEnter(); break;
    }
}

// A spot with game data decides the catch itself. Otherwise chance does: 5 of the 50 remainders,
// one in ten, give the jar, and the rest depend on the king's state.
int32_t FishingBomb::ChooseCatch() const {
    if (m_spot && m_spot->m_gameFlag) {
        int32_t kind = Fish::ParseCatchKind(m_spot);
        // For this player type the ichor range and plain health are exchanged for a health potion.
        if (SaveManager::Get()->GetActiveRecord().uPlayerType == PLAYERTYPE_PLAGUE &&
            ((kind >= Fish::kCatch_IchorHealthMagic && kind <= Fish::kCatch_IchorCelerity) || kind == Fish::kCatch_Health)) {
            kind = Fish::kCatch_HealthPotion;
        }
        return kind == Fish::kCatch_Lava ? -1 : kind;
    }
    const bool jar = qzRandomInt() % 50u < kJarChance;
    if (jar) return Fish::kCatch_MagicLarge;
    // Trash comes up only at the pond while its king is ready for the haul.
    const DumbrilKing* king = DumbrilKing::Get();
    if (!king || king->GetState() < DumbrilKing::kState_Idle) return -1;
    return Fish::kCatch_Trash;
}

void FishingBomb::Burst(bool lava) {
    PlayCombatSound(&m_sound, kSoundBurst);
    if (qzGameCamera* camera = m_env->m_camera) camera->AddShake(4.0f, 0.25f);
    const qzVec3 at = GetPosition();
    // The water bursts one unit in front of the bomb's sprite.
    const qzVec3 depth(0.0f, 0.0f, m_pAnim->m_localOffset.z - kBurstAhead);
    Explosion::SpawnForFish(m_env, at + qzVec3(0.0f, kRaise, 0.0f), 1, -1, true, depth);
    if (lava) {
        Debris::SpawnMagmaSplash(m_env, at);
        return;
    }
    const int32_t kind = ChooseCatch();
    if (kind < 0) return;
    // A bomb left of the catch position gives -1; one to the right or exactly level gives 1.
    const float facing = at.x < m_catchPosition.x ? -1.0f : 1.0f;
    Fish::SpawnCatch(static_cast<tqEnv*>(m_env), m_spot, at, m_catchPosition, facing, nullptr, kind, m_playerIndex);
}
