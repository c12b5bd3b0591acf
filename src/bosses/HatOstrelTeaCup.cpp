#include "bosses/HatOstrelTeaCup.h"

#include "combat/AnimEffect.h"
#include "enemies/HalfStepMotion.h"
#include "tables/NamedSoundEvents.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"

namespace hat_tea_cup {
constexpr int32_t kSoundBreak = NamedSoundEvents::Id("EFFECT_HATOSTREL_GLASS_BREAK");
constexpr int32_t kSoundBreakSmall = NamedSoundEvents::Id("EFFECT_ENCHANTRESS_GLASS_BREAK_SMALL");
static_assert(kSoundBreak > 0 && kSoundBreakSmall > 0, "the cup's sounds are named events");
}  // namespace hat_tea_cup

const HitDesc HatOstrelTeaCup::kHit = HitRow(1.0f, 10.0f, 1.0f, 0.0f, 0, 2, 0.5f, 1.5f, 0);

HatOstrelTeaCup::HatOstrelTeaCup(qzEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t kind)
    : qzEntity(env, nullptr),
      m_kind(kind),
      m_velocity(velocity),
      m_accel(0.0f, kind == kKindCup ? HatOstrelJavelin::kGravity : 0.0f, 0.0f),
      m_stateMachine(this),
      m_combat(this) {
    m_transform.m_position = position;
    m_roomBox = HatOstrelJavelin::RoomAt(env, position);
    m_pAnim = HatOstrelJavelin::BuildAnim(this, kBank, kind == kKindCup ? "teaCup" : "teaSaucer");
    if (kind == kKindCup) FaceDirection(-velocity.x);
    m_stateMachine.RequestState(kStateFlying);
    AddComponent(&m_stateMachine, false);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    m_combat.SetAttack(kHit);
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);
}

HatOstrelTeaCup::~HatOstrelTeaCup() {
    RemoveComponent(&m_sound);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

void HatOstrelTeaCup::Update(float dt) {
    m_dt = dt;
    qzEntity::Update(dt);
}

uint32_t HatOstrelTeaCup::GetHitResponse(const HitInfo& /*hit*/) { return GetState() == kStateBroken ? 0 : 0x41; }

void HatOstrelTeaCup::OnKilled(HitInfo& /*hit*/) {
    if (GetState() != kStateBroken) m_stateMachine.RequestState(kStateBroken);
}

void HatOstrelTeaCup::OnAttackLanded(CombatCore* /*victim*/, uint32_t /*flags*/) {
    if (GetState() != kStateBroken) m_stateMachine.RequestState(kStateBroken);
}

void HatOstrelTeaCup::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying:
            m_combat.SetAttack(kHit);
            m_combat.SetAttackMask(1);
            m_combat.SetDefenseMask(4);
            break;
        case kStateBroken:
            m_sound.Play(0, hat_tea_cup::kSoundBreak);
            m_sound.Play(0, hat_tea_cup::kSoundBreakSmall);
            if (AnimEffect* poof = AnimEffect::AnimEffectOfKind(m_env, GetPosition(), 0)) qzEntity::AddChild(m_env->GetRootEntity(), poof);
            m_flags |= kEntityFlag_Dead;
            break;
        default: break;
    }
}

void HatOstrelTeaCup::OnStateUpdate() {
    if (GetState() != kStateFlying) return;
    StepHalfSteps(this, m_velocity, m_accel, m_dt);
    const qzVec3 at = GetPosition();
    if (!(at.y > HatOstrelJavelin::FloorBand(m_roomBox) && HatOstrelJavelin::InsideBands(m_roomBox, at, false))) {
        m_stateMachine.RequestState(kStateBroken);
    }
}
