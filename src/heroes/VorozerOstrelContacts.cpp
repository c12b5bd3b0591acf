// The reaper's contacts and hits: goo landings, lava that the Clemency attire survives, the pit rescue, the
// knockback and the hit types while the soul lantern is out.
#include <cmath>

#include "combat/HitInfo.h"
#include "heroes/VorozerOstrel.h"
#include "heroes/VorozerOstrelShared.h"
#include "objects/DirtBlock.h"
#include "objects/LavaGooPool.h"
#include "objects/MovingRoom.h"
#include "tables/ObjectType.h"
#include "qzEntity.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"

namespace {
constexpr uint32_t kFlagNoLanternBlock = 1u << 10;
constexpr float kLavaSideNormal = 0.3f;
constexpr float kGooLandingNormal = 0.5f;
constexpr float kHardLandingNormal = 0.1f, kHardLandingSpeed = -1.8f;
constexpr uint32_t kSpikeCategory = 0x80;      // the contact-flag bit of spikes
constexpr uint32_t kSpikeFloorExempt = 0x100;  // with it, a spiked floor still hurts a ducking rider

// Gives null for a missing body and for an owner that is not a qzEntity, so callers have one case
// to test.
qzEntity* OwnerOf(const qzPhysicsComponent* body) {
    return body ? dynamic_cast<qzEntity*>(body->GetOwner()) : nullptr;
}
}  // namespace

// While the lantern's launcher is busy, the answer comes from the attack kind alone. Kind 2 gives
// 0 unless its flags carry bit 10, in which case it falls through to 1. Kind 4 gives 0x21 for a
// negative player index and 0x41 otherwise.
uint32_t VorozerOstrel::GetHitTypeFor(const HitInfo& hit) {
    if (m_soulShotLauncher.IsBusy()) {
        const int32_t kind = hit.desc.attackKind;
        if (kind == 2 && !(hit.desc.flags & kFlagNoLanternBlock)) return 0;
        if (kind == 4) return hit.playerIndex < 0 ? 0x21 : 0x41;
        return 1;
    }
    return Player::GetHitTypeFor(hit);
}

// The push follows the hero's own facing, not the side of the hit. Facing left, a normal hit gives
// (-2.6, 2.2) and a strong one (-2.4, 1.4), which is flatter.
void VorozerOstrel::GetKnockbackVector(qzVec3& out, bool strong) const {
    const float facing = m_transform.m_scale.x >= 0.0f ? 1.0f : -1.0f;
    out = strong ? qzVec3(2.4f * facing, 1.4f, 0.0f) : qzVec3(2.6f * facing, 2.2f, 0.0f);
}

// The Rail attire slides, and ducks in the air or on a spiked floor, unhurt; spikes at a side or overhead still
// hurt.
bool VorozerOstrel::IsVulnerable() const {
    const qzPhysicsCharacter* body = GetBody();
    if (!IsAttire(kAttireRail) || !body) return Player::IsVulnerable();
    const uint32_t sides = body->m_touchedCategoriesLeft | body->m_touchedCategoriesRight | body->m_touchedCategoriesUp;
    // Spikes at the sides or above are tested before the slide and duck exemptions, so neither can
    // cancel them.
    if (sides & kSpikeCategory) return Player::IsVulnerable();
    const qzStateMachine& machine = m_stateMachine;
    const int32_t state = GetState();
    // A slide that is requested but not yet entered already counts, which closes the gap between
    // the request and the state change.
    if (state == kStateRailSlide || (machine.m_requestPending && machine.m_requestedState == kStateRailSlide)) {
        return false;
    }
    if (IsDownHeld()) {
        // For example, 0x80 below with 0x80 overall counts as a spiked floor, while 0x180 overall
        // does not, because the exempt bit is read from the combined contacts.
        const bool spikedFloor =
            (body->m_touchedCategoriesDown & kSpikeCategory) && !(body->m_touchedCategories & kSpikeFloorExempt);
        if (spikedFloor || state == kStateFall || state == kStateJump || state == kStateAirSlash) return false;
    }
    return Player::IsVulnerable();
}

bool VorozerOstrel::TrySavePitFall() {
    // A rescue already under way reports success without being requested again, so repeated calls
    // during one fall do not restart it.
    if (GetState() == kStateRescueHit) return true;
    if (!(m_combat.m_health > 0.0f) || !IsAttire(kAttireClemency)) return false;
    m_pitSaveUsedSafePoint = 0;
    if (const MovingRoom* room = MovingRoom::GetCurrent()) {
        const qzVec3 here = GetPosition();
        const qzVec3 safe = room->SafeRespawnPosition(here.x, here.y, here.z);
        // An unchanged position means the room offered no other place. m_lastSafePos then keeps
        // its earlier value and the flag stays 0.
        if (safe.x != here.x || safe.y != here.y || safe.z != here.z) {
            m_lastSafePos = safe;
            m_pitSaveUsedSafePoint = 1;
        }
    }
    m_stateFlags &= kKeptStateFlags;
    RequestState(kStateRescueHit);
    return true;
}

void VorozerOstrel::OnContactBegin(const qzContactInfo& contact) {
    qzEntity* other = OwnerOf(contact.m_pOther);
    const uint32_t type = other ? other->m_objectType : 0;
    if ((type == OBJECTTYPE_GOO_BLOCK || type == OBJECTTYPE_GOO_BLOCK_SMALL) &&
        contact.m_normal.y > kGooLandingNormal && !(m_stateFlags & (1u << 28))) {
        m_gooLanding = 1;
    }
    // A hard landing needs an upward normal and a fast fall: a vertical speed of -2.5 qualifies,
    // -1.0 does not.
    const bool hard = contact.m_normal.y > kHardLandingNormal && GetVelocity().y < kHardLandingSpeed;
    if (hard && type == OBJECTTYPE_ENCHANTRESS_BLOCK && DirtBlock::IsBreakableBlockType(type)) m_hardBlockLanding = 1;
    if (hard && (type == OBJECTTYPE_SAND_BLOCK || type == OBJECTTYPE_SAND_BLOCK_SMALL)) {
        // The sand gives way under a hard landing: the reaper falls on through it.
        auto* sand = dynamic_cast<DirtBlock*>(other);
        if (sand && sand->GetState() == DirtBlock::kStateIdle) sand->RequestState(DirtBlock::kStateBreak);
        if (m_pPhysics) {
            // The down contact is withdrawn so that the breaking sand does not go on counting as
            // ground.
            m_pPhysics->m_touchingFlags &= uint8_t(~kTouching_Down);
            m_pPhysics->m_touchedCategoriesDown &= ~vorozer::kBreakableFloor;
        }
        m_sandFall = 1;
        // The base handler is skipped on purpose here, since it would be given a contact that has
        // just been treated as no floor.
        return;
    }
    Player::OnContactBegin(contact);
}

bool VorozerOstrel::AllowPassThrough(const qzContactInfo& contact) {
    const qzEntity* other = OwnerOf(contact.m_pOther);
    if (!other || other->m_objectType != OBJECTTYPE_LAVA_GOO_POOL) return Player::AllowPassThrough(contact);
    const auto* pool = static_cast<const LavaGooPool*>(other);
    const float nx = contact.m_normal.x;
    const int32_t tile = pool->m_tileType;
    // Tiles 6 to 9 react to a normal pointing right and tiles 0 to 3 to one pointing left. Tile 7
    // with nx 0.8 qualifies; tiles 4 and 5 match neither range and go to the base rule.
    const bool facing = (tile >= 6 && tile <= 9 && nx > kLavaSideNormal) ||
                        (tile >= 0 && tile <= 3 && nx < -kLavaSideNormal);
    if (!facing || m_hurtTimer > 0.0f || m_invincibleTimer > 0.0f) return Player::AllowPassThrough(contact);
    if (m_lavaKills || !(m_combat.m_health > 0.0f)) {
        RequestState(kStateDeathLaunch);
    } else {
        // The bounce goes along the normal, away from the pool: nx 0.8 gives (1, 1, 0).
        m_bounceDirection = qzVec3(nx > kLavaSideNormal ? 1.0f : -1.0f, 1.0f, 0.0f);
        RequestState(kStateSpikeHurt);
    }
    return false;
}
