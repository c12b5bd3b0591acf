/*
 * Lets a character be knocked out of the scene by a few kinds of attack. The hit core is built on
 * this object: GetHitResponse filters the hits, OnKilled sets up the launch, and Update flies the
 * character once it is struck. The owner is either an NPC or a passer-by; m_owner serves both,
 * while just one of m_npc and m_walker is set and selects the type's own handling.
 */
#include "towns/NPCBehaviorBlastAway.h"

#include "player/Player.h"
#include "stage/tqEnv.h"
#include "towns/NPC.h"
#include "towns/NPCPasserby.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzPhysicsComponent.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kHealth = 1.0f;
constexpr uint32_t kDefenseMask = 2;
constexpr float kFlyTime = 0.5f, kStereoFloor = -3.0f, kStereoRate = 12.0f, kFlyDepth = -0.5f;
constexpr uint32_t kSpawnKindNever = 13;
}  // namespace

uint32_t NPCBehaviorBlastAway::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorBlastAway::NPCBehaviorBlastAway(NPC* npc, NPCTalkComponent* talk, qzEnv* env, qzAnimComponent* anim,
                                           qzSpawnPoint* point, bool needsTalkFirst)
    : m_owner(npc), m_npc(npc), m_walker(nullptr), m_talk(talk), m_env(env), m_anim(anim), m_spawnPoint(point),
      m_core(this), m_needsTalkFirst(needsTalkFirst ? 1 : 0) {
    Init();
}

NPCBehaviorBlastAway::NPCBehaviorBlastAway(NPCPasserby* walker, NPCTalkComponent* talk, qzEnv* env,
                                           qzAnimComponent* anim, qzSpawnPoint* point, bool needsTalkFirst)
    : m_owner(walker), m_npc(nullptr), m_walker(walker), m_talk(talk), m_env(env), m_anim(anim), m_spawnPoint(point),
      m_core(this), m_needsTalkFirst(needsTalkFirst ? 1 : 0) {
    Init();
}

// Shared by both constructors; m_owner, m_env and m_anim must already be set.
void NPCBehaviorBlastAway::Init() {
    m_core.m_pHitSource = m_owner;
    m_core.Init(m_env, m_anim, kHealth, kDefenseMask, 0);
}

NPCBehaviorBlastAway::~NPCBehaviorBlastAway() = default;

uint32_t NPCBehaviorBlastAway::GetHitResponse(const HitInfo& hit) {
    // A refused hit returns 0. A character that must be talked to first cannot be hit before that,
    // and a struck one is not hit again.
    if (m_needsTalkFirst || IsStruck()) return 0;
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    const Player* first = env ? env->m_pPlayer[0] : nullptr;
    if (first && first->GetAnim() && first->GetAnim()->m_sprite.m_drawFactor != 0.0f) return 0;
    if (m_talk && (m_talk->m_talking || m_talk->m_hold)) return 0;
    const int32_t kind = hit.desc.attackKind;
    return kind == 7 || kind == 19 || kind == 20 ? uint32_t(kHitDamage) : 0u;
}

void NPCBehaviorBlastAway::OnKilled(HitInfo& hit) {
    const float r1 = float(qzRandomInt() % 12), r2 = float(qzRandomInt() % 12);
    // The rolls add 0 to 11: with r1 = 6, r2 = 3 and a hit towards -1, the launch is (-10, 21).
    m_launch = qzVec3((4.0f + r1) * hit.desc.direction.x, 18.0f + r2, 0.0f);
    m_flyTween.Init(4 * qzTween::kSine + qzTween::kOut, kFlyTime);
    m_core.m_bIgnoreHits = 1;
    // Faces against the flight, back towards where the blow came from.
    if (m_owner) m_owner->FaceDirection(-m_launch.x);
    if (m_talk) {
        m_talk->m_enabled = false;
        m_talk->m_postAnimPlaying = 1;
    }
    if (m_npc) {
        m_npc->m_frozen = 1;
        // With an empty mask the body hits nothing, so walls cannot stop the flight.
        if (m_npc->m_wanderBody) m_npc->m_wanderBody->SetFilter(0, 0);
    } else if (m_walker) {
        m_walker->m_state = NPCPasserby::kState_Blasted;
    }
    if (m_spawnPoint) {
        // The character does not come back in this visit.
        m_spawnPoint->m_record.m_kind = kSpawnKindNever;
        m_spawnPoint->m_record.m_state = kSpawnState_Gone;
        m_spawnPoint->m_entity = nullptr;
    }
}

void NPCBehaviorBlastAway::Update(float dt) {
    // The talk need only begin to lift the condition, but GetHitResponse still refuses hits until
    // it is over.
    if (m_needsTalkFirst && m_talk && m_talk->m_talking) m_needsTalkFirst = 0;
    m_core.Update(dt);
    if (!IsStruck()) return;
    if (m_anim) {
        if (!m_anim->IsSequence("getHit")) m_anim->Play("getHit", -1, 1.0f);
        m_anim->m_localOffset.z = kFlyDepth;
    }
    if (m_launch.y >= kFallLimit) m_launch.y -= kGravity * dt;
    m_flyTween.Advance(dt);
    if (!m_owner) return;
    // Starting from 0, the factor passes the floor of -3 after about a quarter of a second.
    if (m_anim && m_anim->m_sprite.m_drawFactor >= kStereoFloor) m_anim->m_sprite.m_drawFactor -= kStereoRate * dt;
    // As the tween goes from 0 to 1, the sideways speed falls from 1.25 to 0.25 of the launch:
    // 12.5 down to 2.5 for a launch of 10.
    const float vx = (1.25f - m_flyTween.m_value) * m_launch.x;
    // A wandering NPC is driven through its body; an owner without one is moved directly.
    if (m_npc && m_npc->m_wanderBody) m_npc->m_wanderBody->SetVelocity(qzVec3(vx, m_launch.y, 0.0f));
    else m_owner->Move(qzVec3(vx, m_launch.y, 0.0f));
}
