/*
 * Flies three kinds of small projectile on a shared base that builds the sprite, combat core and
 * state machine. The base requests state 0, which is the flying state in each subclass, and its
 * entry calls StartFlying to arm the projectile. From there a landed attack leads to the gone
 * state, whose entry sets the dead flag, while a hit goes through GetHitResponse and then
 * OnKilled, where IsStrikeBack decides whether it counts. Being struck swaps the attack and
 * defense masks, so the same object changes sides without being rebuilt.
 */
#include "bosses/MoleFlamingRock.h"

#include <cmath>

#include "bosses/MoleOstrelBoss.h"
#include "combat/HitSpark.h"
#include "enemies/EnemyAttackKinds.h"
#include "enemies/HalfStepMotion.h"
#include "media/PaletteManager.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzRenderPass.h"

namespace {
constexpr int32_t kAttackKindReturnHard = 26;
constexpr int32_t kAttackKindIgnored = 28;

void SetPalette(qzAnimComponent* anim, uint16_t palette) {
    if (const PaletteManager* palettes = PaletteManager::GetIfExists()) anim->m_sprite.m_palette = palettes->GetPalette(palette, true);
}
}  // namespace

const HitDesc MoleProjectile::kRockHit = HitRow(1.0f, 10.0f, 1.0f, 0.0f, 0, 2, 0.5f, 0.5f, 0);

MoleProjectile::MoleProjectile(qzEnv* env, const char* bank, const char* sequence, float depth,
                               const qzVec3& position, const qzVec3& velocity)
    : qzEntity(env, nullptr), m_stateMachine(this), m_combat(this) {
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (qzFileReader::IsInData(bank)) {
        m_pAnim->SetAnb(bank);
        m_pAnim->Play(sequence, -1, 1.0f);
    } else {
        qzLog("MoleProjectile: the bank \"%s\" is not in the data; the projectile has no look\n", bank);
    }
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, depth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    // Harmless and untouchable until its first state.
    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    m_combat.m_pHitSource = this;
    if (m_combat.m_pAttackShape) m_combat.m_pAttackShape->m_userValue = 1;
    AddComponent(&m_combat, false);
    SetPosition(position);
    m_cullMode = 0;
    m_velocity = velocity;
    // The subclass's OnStateEnter cannot be reached from this base constructor, so the request has
    // to be served later, once the whole object exists. Until then both combat masks stay 0.
    m_stateMachine.RequestState(0);
}

MoleProjectile::~MoleProjectile() {
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

void MoleProjectile::RequestState(int32_t state) {
    if (GetState() != state) m_stateMachine.RequestState(state);
}

uint32_t MoleProjectile::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    // Answers 0 to the ignored kind, to fire and once gone. Another hit gets 1 but may still do
    // nothing, as OnKilled drops it unless IsStrikeBack agrees.
    return kind == kAttackKindIgnored || kind == kAttackKindFire || GetState() == GoneState() ? 0u : 1u;
}

void MoleProjectile::OnAttackLanded(CombatCore*, uint32_t) { RequestState(GoneState()); }

bool MoleProjectile::IsStrikeBack(const HitInfo& hit, int32_t struckState) const {
    const int32_t kind = hit.desc.attackKind;
    // Times the stay in the current state, so a hit 0.08 s into the flight is refused and one at
    // 0.12 s counts.
    return (kind == kAttackKindReturn || kind == kAttackKindReturnHard) && GetState() != struckState &&
           m_stateMachine.GetStateTime() > kStrikeDelay;
}

bool MoleProjectile::IsOutsideView() const {
    const qzGameCamera* camera = m_env->m_camera;
    // With no camera the answer is false, so the projectile flies on.
    return camera && !camera->IsRectInView(GetPosition(), kViewMargin, kViewMargin);
}

void MoleProjectile::Spark() {
    qzEntity::AddChild(m_env->GetRootEntity(), new HitSpark(m_env, GetPosition(), m_pAnim->m_scale.x, 0, 0.0f));
}

void MoleProjectile::StartFlying() {
    // Attack mask 1 and defense mask 4 belong to the flying state; the struck states replace them
    // with other values.
    m_combat.SetAttackMask(1);
    m_combat.SetDefenseMask(4);
    m_combat.SetAttack(kRockHit);
    m_combat.m_bAttackLanded = 0;
}

uint16_t MoleProjectile::BossPalette() {
    return MoleOstrelBoss::s_pInstance ? MoleOstrelBoss::s_pInstance->m_palette : kBossPalette;
}

// ---- PileFlamingRock ----

PileFlamingRock::PileFlamingRock(qzEnv* env, const qzVec3& position, const qzVec3& velocity)
    : MoleProjectile(env, kBank, "idle", -0.75f, position, velocity) {
    // Piles outlive the boss: without one the rock takes the boss's usual palette.
    SetPalette(m_pAnim, BossPalette());
    const float length = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
    // The sprite is turned 45 degrees beyond its flight: straight up is 90, so it is drawn at 135.
    // A zero velocity is skipped, as it would divide by zero.
    if (length > 0.0f) m_pAnim->m_rotation = std::atan2(velocity.y / length, velocity.x / length) + kPi / 4.0f;
}

void PileFlamingRock::OnStateEnter() {
    if (GetState() == kStateFlying) StartFlying();
    else if (GetState() == kStateGone) m_flags |= kEntityFlag_Dead;
}

void PileFlamingRock::OnStateUpdate() {
    if (GetState() != kStateFlying) return;
    SetPosition(GetPosition() + m_velocity * m_frameDt);
    if (IsOutsideView()) RequestState(kStateGone);
}

void PileFlamingRock::OnKilled(HitInfo& hit) {
    if (!IsStrikeBack(hit, kStateGone)) return;
    Spark();
    RequestState(kStateGone);
}

// ---- MoleFlamingRock ----

MoleFlamingRock::MoleFlamingRock(qzEnv* env, const qzVec3& position, const qzVec3& velocity, bool returnable)
    : MoleProjectile(env, kBank, "idle", kDepth, position, velocity), m_returnable(returnable) {
    m_objectType = OBJECTTYPE_MOLE_OSTREL_PROJ;
    m_pAnim->m_sprite.m_stencilMask = 1;
    SetPalette(m_pAnim, returnable ? kReturnablePalette : BossPalette());
}

void MoleFlamingRock::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying:
            StartFlying();
            // Set after StartFlying, which loads a fresh attack row. During its lava state the
            // boss looks at the source's object type to tell this rock from other hits.
            m_combat.GetAttackHitInfo().desc.source = this;
            break;
        case kStateStruck:
            m_combat.SetAttackMask(m_returnable ? 2u : 0u);
            m_combat.SetDefenseMask(0);
            break;
        case kStateGone: m_flags |= kEntityFlag_Dead; break;
        default: break;
    }
}

void MoleFlamingRock::OnStateUpdate() {
    if (GetState() == kStateGone) return;
    // A returnable rock's flame runs on a clock of its own on top of the component's step: it flickers twice as
    // fast as the others, which marks the rock a hero can strike back at the boss.
    if (m_returnable) m_pAnim->Update(m_frameDt);
    // The sprite turns by the quadrant of its flight.
    if (m_velocity.x > 0.0f) m_pAnim->m_rotation = m_velocity.y < 0.0f ? 0.0f : kPi / 2.0f;
    else m_pAnim->m_rotation = m_velocity.y <= 0.0f ? -kPi / 2.0f : -kPi;
    // The turn above reads the velocity from before this step; a rock with no sideways speed takes
    // the leftward branch.
    StepHalfSteps(this, m_velocity, qzVec3(0.0f, kGravity, 0.0f), m_frameDt);
    if (IsOutsideView()) RequestState(kStateGone);
}

void MoleFlamingRock::OnKilled(HitInfo& hit) {
    if (!IsStrikeBack(hit, kStateStruck)) return;
    m_combat.GetAttackHitInfo().desc.flags |= kStruckFlag;
    Spark();
    if (hit.desc.attackKind == 26) m_cullMode |= 1;
    if ((hit.desc.direction.x < 0.0f && m_velocity.x > 0.0f) || (hit.desc.direction.x > 0.0f && m_velocity.x < 0.0f)) {
        // Only a hit against the flight turns the rock sideways. At x speed 6, a hit pointing left
        // gives -6 to a returnable rock and -7.8 to any other; a hit from behind keeps 6. The
        // vertical speed is reversed below in either case.
        m_velocity.x = m_returnable ? -m_velocity.x : -m_velocity.x * kReturnSpeedUp;
    }
    if (m_returnable && hit.playerIndex >= 0) m_combat.SetAttackPlayerIndex(hit.playerIndex);
    m_velocity.y = -m_velocity.y;
    RequestState(kStateStruck);
}

// ---- MoleSlideSpark ----

MoleSlideSpark::MoleSlideSpark(qzEnv* env, const qzVec3& position, const qzVec3& velocity)
    : MoleProjectile(env, kBank, "projectile", -0.75f, position, velocity) {}

void MoleSlideSpark::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying: StartFlying(); break;
        case kStateStruck:
            // The turn happens on entering the state and not in OnKilled: a spark at (8, -10)
            // leaves at (-8, 10), and gravity goes on pulling it down.
            m_velocity.x = -m_velocity.x;
            m_velocity.y = -m_velocity.y;
            m_combat.SetAttackMask(2);
            m_combat.SetDefenseMask(0);
            break;
        case kStateGone: m_flags |= kEntityFlag_Dead; break;
        default: break;
    }
}

void MoleSlideSpark::OnStateUpdate() {
    if (GetState() == kStateGone) return;
    // Gravity is added before the move, so a step of 0.05 s first takes 2 from the vertical speed
    // and then moves by the new value.
    m_velocity.y += kGravity * m_frameDt;
    SetPosition(GetPosition() + m_velocity * m_frameDt);
    if (GetState() != kStateFlying) return;
    const qzGameCamera* camera = m_env->m_camera;
    if (camera && camera->IsBelowView(GetPosition(), kViewMargin, 1.0f)) RequestState(kStateGone);
}

void MoleSlideSpark::OnKilled(HitInfo& hit) {
    if (!IsStrikeBack(hit, kStateStruck)) return;
    m_combat.GetAttackHitInfo().desc.flags |= kStruckFlag;
    Spark();
    if (hit.desc.attackKind == 26) m_cullMode |= 1;
    RequestState(kStateStruck);
    if (hit.playerIndex >= 0) m_combat.SetAttackPlayerIndex(hit.playerIndex);
}
