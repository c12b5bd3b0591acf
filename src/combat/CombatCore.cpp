/*
 * On the attacking side, SetAttack loads the hit, and Update rebuilds changed boxes and keeps the
 * hit's direction and origin in step with the owner. On the defending side, ReceiveHit refuses an
 * attack that is still in the timeout list, asks the listener for response flags, lets it adjust a
 * copy of the hit and then applies that copy to health and stun. Init must come before an attack
 * is read or written, since it makes the shapes. The stun timer is shared by damage, blocking,
 * landed attacks and hit stops, so the latest of them sets it.
 */
#include "combat/CombatCore.h"

#include "combat/CombatManager.h"
#include "combat/HitEffectHook.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzEnv.h"

namespace {
uint32_t g_attackCounter = 0;
}  // namespace

// The first id is 1, so the zero of an unused DamageTimeout is not handed out until the 32-bit
// counter wraps.
uint32_t HitInfo::NextAttackId() { return ++g_attackCounter; }

HitInfo::HitInfo() : attackId(NextAttackId()) {}

CombatCore::CombatCore(CombatListener* listener) : m_pListener(listener) {
    QZ_ASSERT(listener, "a combat core needs its owner's listener");
}

CombatCore::~CombatCore() {
    delete m_pHitEffectHook;
    // The shapes must leave the manager's lists before they are deleted, or the lists would keep
    // nodes in freed memory.
    UnlinkShapes();
    delete m_pDefenseShape;
    delete m_pAttackShape;
}

uint32_t CombatCore::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

void CombatCore::UnlinkShapes() {
    if (m_pDefenseShape) m_pDefenseShape->m_listNode.Unlink();
    if (m_pAttackShape) m_pAttackShape->m_listNode.Unlink();
}

void CombatCore::Init(qzEnv* env, qzAnimComponent* anim, float health, uint32_t defenseMask, uint32_t attackMask) {
    // The shapes come first because attaching links only those that exist.
    if (!m_pAttackShape) m_pAttackShape = new AttackShape(this);
    if (!m_pDefenseShape) m_pDefenseShape = new DefenseShape(this);
    if (env) AttachToCombatManager(env);
    if (anim) {
        m_pAnim = anim;
        m_pAttackShape->m_pAnim = anim;
        m_pDefenseShape->m_pAnim = anim;
    }
    if (!m_pHitEffectHook) m_pHitEffectHook = new HitSparkEffects(env, anim);
    // Each call refills health and replaces both masks, so changes to them belong after Init.
    m_health = health;
    m_maxHealth = health;
    m_pDefenseShape->m_teamMask = defenseMask;
    m_pAttackShape->m_teamMask = attackMask;
}

void CombatCore::AttachToCombatManager(qzEnv* env) {
    CombatManager* manager = static_cast<CombatManager*>(env->FindComponent(CombatManager::StaticTypeId()));
    // The same manager again changes nothing, so shapes made after the first attach to it would
    // not be linked by a second one. m_bSecondDefenseList too is read only when the manager
    // changes.
    if (manager == m_pCombatManager) return;
    UnlinkShapes();
    m_pCombatManager = manager;
    if (!manager) return;
    if (m_pDefenseShape) {
        qzList<CombatShape>& list = m_bSecondDefenseList ? manager->m_secondDefenseList : manager->m_firstDefenseList;
        list.PushBack(&m_pDefenseShape->m_listNode);
    }
    if (m_pAttackShape) CombatShape::LinkToManagerList(manager, m_pAttackShape);
}

void CombatCore::Update(float dt) {
    // Cleared on each Update, so a kind 1 stop is refused only until the next one.
    m_bHitStopStarted = 0;
    AgeDamageTimeouts(dt);
    if (m_stunTime > 0.0f) {
        m_stunTime -= dt;
        if (m_stunTime <= 0.0f) {
            // Set to zero before the callback, so the listener sees the stun as over and may start
            // a new one without it being overwritten.
            m_stunTime = 0.0f;
            m_pListener->OnStunEnd();
        }
    }
    if (m_pDefenseShape && m_pDefenseShape->DetectChange(dt)) {
        for (uint8_t i = 0; i < m_defenseBoxCount; ++i) m_pDefenseShape->BuildPrimitive(m_defenseBoxNames[i], i);
    }
    if (m_pAttackShape) {
        if (m_pAttackShape->DetectChange(dt)) {
            for (uint8_t i = 0; i < m_attackBoxCount; ++i) m_pAttackShape->BuildPrimitive(m_attackBoxNames[i], i);
        }
        // Runs even when no box changed, since the owner may have moved or turned within the same
        // animation frame.
        SyncAttackToOwner();
    }
}

bool CombatCore::HasDamageTimeout(uint32_t attackId) const {
    for (uint8_t i = 0; i < m_damageTimeoutCount; ++i) {
        if (m_rDamageTimeouts[i].attackId == attackId) return true;
    }
    return false;
}

bool CombatCore::IsKillingHit(const HitInfo& hit, float health) {
    // Damage equal to the health kills. The first test keeps a hit of zero damage from killing an
    // owner whose health is already zero.
    return hit.desc.damage > 0.0f && hit.desc.damage >= health && !(hit.desc.flags & kAttackToOneHealth);
}

uint32_t CombatCore::ReceiveHit(uint8_t attackBoxIndex, HitInfo& hit) {
    const uint32_t flags = ReceiveHitNoDamage(attackBoxIndex, hit);
    if (!flags) return 0;
    // A damaging hit is recorded even when the listener asks for no timeout. This happens before
    // ApplyHit, so the entry is already there when the listener's callbacks run.
    if (!(flags & kHitNoTimeout) || (flags & kHitDamage)) AddDamageTimeout({hit.rehitTime, hit.attackId});
    // The defender works on its own copy, so the attacker's record never changes.
    HitInfo copy = hit;
    ModifyHit(copy);
    uint32_t result = flags;
    // Judged after ModifyHit, so the flag follows the adjusted damage. A listener that sets damage
    // to zero, as Bomb does, never yields a lethal result. ApplyHit makes the same test on the
    // same values.
    if ((flags & kHitDamage) && IsKillingHit(copy, m_health)) result |= kHitLethal;
    ApplyHit(result, copy);
    return result;
}

uint32_t CombatCore::ReceiveHitNoDamage(uint8_t attackBoxIndex, HitInfo& hit) {
    m_hitByBoxIndex = attackBoxIndex;
    // An attack that stays in contact over many frames counts once per rehitTime, because its id
    // is refused until the entry runs out.
    if (HasDamageTimeout(hit.attackId)) return 0;
    return FilterHit(hit);
}

uint32_t CombatCore::FilterHit(const HitInfo& hit) { return m_pListener->GetHitResponse(hit); }

void CombatCore::ModifyHit(HitInfo& hit) {
    // Raises 0.3 to 1 but leaves zero and healing damage alone. The listener comes afterwards and
    // so has the last word.
    if (m_bMinimumDamage && hit.desc.damage > 0.0f && hit.desc.damage < 1.0f) hit.desc.damage = 1.0f;
    m_pListener->AdjustDamage(hit);
}

void CombatCore::ApplyHit(uint32_t flags, HitInfo& hit) {
    if (flags & kHitDamage) {
        // Set before the callbacks, so the listener can change it. OnStunStart is not called on
        // this path; only SetStunTime does that.
        m_stunTime = hit.desc.stunTime;
        const float oldHealth = m_health;
        if (IsKillingHit(hit, m_health)) {
            // The damage dealt is what was left to take: a hit of 10 against 3 health reports 3.
            hit.desc.damageDealt = oldHealth;
            m_health = 0.0f;
            m_pListener->OnKilled(hit);
        } else {
            // A negative damage heals, with no cap at the maximum.
            float health = (hit.desc.flags & kAttackToOneHealth) ? 1.0f : m_health - hit.desc.damage;
            if (health < 0.0f) health = 0.0f;
            m_health = health;
            // Taken from the real change in health: 10 health and 4 damage leave 6 and report 4,
            // while -2 damage gives 12 and reports -2.
            hit.desc.damageDealt = oldHealth - health;
            m_pListener->OnDamaged(hit);
        }
    }
    if (flags & kHitRepelled) m_pListener->OnRepelled(hit);
    if (flags & kHitBlocked) {
        m_stunTime = hit.desc.stunTime;
        m_pListener->OnBlocked(hit);
    }
    if (m_pHitEffectHook) m_pHitEffectHook->OnHit(flags, hit);
}

void CombatCore::OnAttackLanded(CombatCore* victim, uint32_t flags, const HitInfo& attack, uint8_t attackBoxIndex) {
    m_pListener->OnAttackLanded(victim, flags);
    // The listener hears of a repelled attack too, but the attack is not marked as landed and the
    // attacker's stun time stays as it was.
    if (flags & kHitRepelled) return;
    m_bAttackLanded = 1;
    m_landedBoxIndex = attackBoxIndex;
    m_stunTime = attack.desc.stunTime;
}

void CombatCore::OnAttackClash(const HitInfo& otherAttack, CombatCore* other) {
    if (HasDamageTimeout(otherAttack.attackId)) return;
    // Clashes share the timeout list with received hits, so an attack that has clashed with this
    // core cannot hurt it either until the entry runs out.
    AddDamageTimeout({otherAttack.rehitTime, otherAttack.attackId});
    m_pListener->OnAttackClash(other, kHitClash);
}

void CombatCore::AddDamageTimeout(const DamageTimeout& entry) {
    // The count stops at 23. After that a new entry replaces the one nearest its end, which gives
    // up the least remaining protection.
    if (m_damageTimeoutCount + 1u < kMaxDamageTimeouts) {
        m_rDamageTimeouts[m_damageTimeoutCount++] = entry;
        return;
    }
    uint32_t uShortestIndex = 0;
    for (uint32_t i = 1; i < m_damageTimeoutCount; ++i) {
        if (m_rDamageTimeouts[i].timeLeft < m_rDamageTimeouts[uShortestIndex].timeLeft) uShortestIndex = i;
    }
    QZ_ASSERT_TEXT(uShortestIndex < kMaxDamageTimeouts, "uShortestIndex < QZ_ARRAY_SIZE( m_rDamageTimeouts )");
    m_rDamageTimeouts[uShortestIndex] = entry;
}

void CombatCore::AgeDamageTimeouts(float dt) {
    for (uint8_t i = 0; i < m_damageTimeoutCount;) {
        m_rDamageTimeouts[i].timeLeft -= dt;
        if (m_rDamageTimeouts[i].timeLeft <= 0.0f) {
            // The last entry fills the gap and i stays put, so the moved entry is aged in this
            // pass too. With A, B, C and A expired, the list becomes C, B and C is handled next.
            // Order does not matter, as lookups search the whole list.
            m_rDamageTimeouts[i] = m_rDamageTimeouts[--m_damageTimeoutCount];
        } else {
            ++i;
        }
    }
}

void CombatCore::SetStunTime(float t) {
    m_stunTime = t;
    // A time of zero or less ends the stun silently, because Update calls OnStunEnd only when it
    // counts a positive timer down.
    if (t > 0.0f) m_pListener->OnStunStart();
}

bool CombatCore::StartHitStop(int32_t kind, qzAnimComponent* pHitStopAnim, float time) {
    if (m_bHitStopStarted && m_hitStopKind != 1 && kind == 1) return false;
    m_hitStopKind = kind;
    m_stunTime = time;
    m_bHitStopStarted = 1;
    QZ_ASSERT(pHitStopAnim);
    // Kind 2 adds to the wait already running by moving the frame's time back, while the other
    // kinds replace what is left of it.
    if (kind == 2) pHitStopAnim->m_frameTime -= time;
    else pHitStopAnim->SetFrameTimeLeft(time);
    return true;
}

void CombatCore::SetAttack(const HitDesc& desc) {
    if (m_pAttackShape) {
        m_pAttackShape->SetHit(desc);
        // Synced at once, so the new hit has the right direction and origin even if it is tested
        // before the next Update.
        SyncAttackToOwner();
    }
    m_bAttackLanded = 0;
}

HitInfo& CombatCore::GetAttackHitInfo() {
    QZ_ASSERT(m_pAttackShape);
    return m_pAttackShape->m_hitInfo;
}

const HitInfo& CombatCore::GetAttackHitInfoConst() const {
    QZ_ASSERT(m_pAttackShape);
    return m_pAttackShape->m_hitInfo;
}

void CombatCore::SetAttackBoxCount(uint8_t n) {
    if (m_pAttackShape) {
        // Going from 5 boxes to 2 frees boxes 2, 3 and 4, which Update would no longer rebuild. A
        // larger count frees nothing, and the added boxes are built at the next change the shape
        // detects.
        for (uint8_t i = n; i < m_attackBoxCount && i < kMaxAttackBoxes; ++i) m_pAttackShape->FreePrimitive(i);
    }
    m_attackBoxCount = n;
}

void CombatCore::SyncAttackToOwner() {
    if (!m_pAttackShape || !m_pAnim) return;
    HitInfo& hit = m_pAttackShape->m_hitInfo;
    if (m_bSyncFacing && m_pAnim->m_parent) {
        const float facing = m_pAnim->m_parent->m_scale.x;
        float& x = hit.desc.direction.x;
        // Flips only when the signs disagree, so repeated calls do not turn it back and forth. A
        // direction or facing of zero is left alone.
        if ((x < 0.0f && facing > 0.0f) || (x > 0.0f && facing < 0.0f)) x = -x;
    }
    hit.origin = m_pAnim->m_position;
}

void CombatCore::SetAttackActive(bool active) {
    // Only the flag changes; the shape stays in its list and keeps its hit and boxes.
    if (m_pAttackShape) m_pAttackShape->m_bActive = active ? 1 : 0;
}

void CombatCore::SetRotateWithAnim(bool rotate) {
    if (m_pAttackShape) m_pAttackShape->m_bRotateWithAnim = rotate ? 1 : 0;
    if (m_pDefenseShape) m_pDefenseShape->m_bRotateWithAnim = rotate ? 1 : 0;
}

void CombatCore::SetAttackMask(uint32_t mask) {
    // Without a shape the mask is dropped, not kept for later, and the same holds for the other
    // mask setters.
    if (m_pAttackShape) m_pAttackShape->m_teamMask = mask;
}

void CombatCore::AddAttackMask(uint32_t mask) {
    if (m_pAttackShape) m_pAttackShape->m_teamMask |= mask;
}

void CombatCore::RemoveAttackMask(uint32_t mask) {
    if (m_pAttackShape) m_pAttackShape->m_teamMask &= ~mask;
}

void CombatCore::SetDefenseMask(uint32_t mask) {
    if (m_pDefenseShape) m_pDefenseShape->m_teamMask = mask;
}

void CombatCore::AddDefenseMask(uint32_t mask) {
    if (m_pDefenseShape) m_pDefenseShape->m_teamMask |= mask;
}
