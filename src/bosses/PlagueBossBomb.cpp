/*
 * Gives the thrown bomb and the spinning cane their behaviour. The bomb flies as a physics body
 * under a small state machine: a contact, a landed attack or a strike asks for the burst state,
 * and entering that state puts an Explosion under the root entity and kills the bomb. A strike can
 * instead bat the bomb back, after which it may hurt enemies too. m_bStruck, m_bAttackLanded and
 * m_kind, gathered on the way, settle which blast comes out and whether flames follow. The cane
 * has no combat core and dies once it is out of view.
 */
#include "bosses/PlagueOstrelBoss.h"

#include <cmath>

#include "bosses/PlagueFloorFlame.h"
#include "combat/CombatSound.h"
#include "combat/Explosion.h"
#include "combat/HitSpark.h"
#include "combat/CombatShape.h"
#include "player/PlayerSave.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {
namespace plague_boss_bomb {
constexpr uint32_t kBodyMask = 0x82c7;
constexpr float kDepth = 0.7f;
constexpr uint32_t kTeamPlayers = 1, kTeamEnemies = 2, kTeamProps = 4;
constexpr int32_t kBatKindA = 5, kBatKindB = 33;
constexpr int32_t kDownStrikeKind = 4;
constexpr uint32_t kStruckFlag = 0x80000;
constexpr int32_t kFanExplosionKind = 3, kExplosionKind = 6, kFanAttackKind = 14;
constexpr qzVec3 kFallbackHalf(0.4f, 0.4f, 0.0f);
constexpr qzVec3 kFlameLift(0.0f, 0.5f, 0.0f);
constexpr float kCaneView = 2.5f;  // half of the 5 x 5 box that must stay in view
constexpr int32_t kSoundBurst = NamedSoundEvents::Id("EFFECT_PLAGUEOSTREL_BOMB_EXPLODE");
static_assert(kSoundBurst > 0, "named sound");

// Tests the same two player types that set the boss's m_hardVariant, but reads them from the
// active save slot, so a bomb that outlives the main boss still bursts by the right rules.
bool HardCampaign() {
    const int32_t type = int32_t(PlayerSave::ActiveSlot().uPlayerType);
    return type == 2 || type == 3;
}

// With the bank missing, the component is still made and returned, so the callers may use the
// pointer without a null test.
qzAnimComponent* Sprite(qzEntity* owner, const char* bank, const char* sequence, float depth, float speed) {
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (qzFileReader::IsInData(bank)) anim->SetAnb(bank);
    anim->Play(sequence, -1, speed);
    anim->m_localOffset = qzVec3(0.0f, 0.0f, depth);
    anim->SetParent(&owner->m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    return anim;
}

qzPhysicsCharacter* Body(qzAnimComponent* anim, qzEntity* owner, const qzVec3& position, float gravityScale) {
    // The box comes from the sprite's "world_collision" property, so Sprite() has to run first.
    // Without that property the body is 0.8 by 0.8, twice kFallbackHalf.
    if (anim->FindPropertyByName("world_collision")) {
        return qzPhysicsUtils::CreateFromAnimRect(anim, owner, "world_collision", position, owner->m_env->m_physicsWorld,
                                                  nullptr, gravityScale, 0);
    }
    return qzPhysicsUtils::CreateCharacter(owner->m_env->m_physicsWorld, position, kFallbackHalf, owner, gravityScale, 0, true);
}
}  // namespace plague_boss_bomb
}  // namespace

namespace pbb = plague_boss_bomb;

const HitDesc PlagueBossBomb::kHit = HitRow(1.0f, 10.0f, 1.0f, 0.0f, 0, 2, 0.5f, 0.5f, 0x20);

PlagueBossBomb::PlagueBossBomb(qzEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t kind)
    : qzEntity(env, nullptr), m_kind(kind), m_stateMachine(this), m_combat(this) {
    m_objectType = kObjectType;
    m_cullMode = 0;
    m_stateMachine.RequestState(kStateFlying);
    m_pAnim = pbb::Sprite(this, kBank, "idle", pbb::kDepth, 1.0f);
    m_pCharacter = pbb::Body(m_pAnim, this, position, 1.0f);
    m_pCharacter->SetFilter(0, pbb::kBodyMask);
    m_pCharacter->SetVelocity(velocity.x, velocity.y, velocity.z);
    m_pCharacter->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
    AddComponent(&m_stateMachine, false);
    AttachPhysics(m_pCharacter);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);
    SetPosition(position);
    if (velocity.x < 0.0f) FaceLeft();
    const PlagueOstrelBoss* main = PlagueOstrelBoss::s_pMain;
    // In the hard variant the bomb is easier to strike (defence shape at 1.9) and, with two or
    // more alchemists counted by the main boss, harder to be hit by (attack shape at 0.7). Without
    // a living main boss both shapes keep their size.
    if (main && main->m_hardVariant) {
        if (m_combat.m_pDefenseShape) m_combat.m_pDefenseShape->m_sizeScale = 1.9f;
        if (m_combat.m_pAttackShape && main->m_alchemistCount >= 2) m_combat.m_pAttackShape->m_sizeScale = 0.7f;
    }
}

PlagueBossBomb::~PlagueBossBomb() {
    // These three are embedded members. They are destroyed before the qzEntity base is, so they
    // must leave its component list here or the base would be left holding dead pointers.
    RemoveComponent(&m_sound);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

qzVec3 PlagueBossBomb::Velocity() const { return m_pCharacter->GetVelocity(); }

void PlagueBossBomb::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying: {
            m_combat.SetAttackMask(pbb::kTeamPlayers);
            m_combat.SetDefenseMask(pbb::kTeamProps);
            HitDesc desc = kHit;
            desc.source = this;
            m_combat.SetAttack(desc);
            break;
        }
        case kStateBatted:
            // Adding the enemy team lets a batted bomb hit the boss that threw it. The attack set
            // on entering the flying state stays in place; m_bStruck tells Burst() who caused the
            // blast.
            m_combat.SetAttackMask(pbb::kTeamPlayers | pbb::kTeamEnemies);
            m_combat.SetDefenseMask(pbb::kTeamProps);
            m_bStruck = true;
            break;
        case kStateBurst: Burst(); break;
        default: break;
    }
}

void PlagueBossBomb::OnStateUpdate() {
    switch (GetState()) {
        case kStateFlying:
            if (m_pCharacter->m_touchingFlags != 0) m_stateMachine.RequestState(kStateBurst);
            break;
        case kStateBatted:
            if (m_pCharacter->m_touchedCategories != 0) m_stateMachine.RequestState(kStateBurst);
            break;
        default: break;
    }
}

void PlagueBossBomb::Burst() {
    PlayCombatSound(&m_sound, pbb::kSoundBurst);
    // A fan bomb that hit somebody, or that was struck in a hard campaign, gives up its fan blast.
    // Both tests must come before the kKindFan branch, which returns early.
    if (m_kind == kKindFan && m_bAttackLanded) m_kind = kKindPlain;
    if (m_env->m_camera) m_env->m_camera->AddShake(3.0f, 0.3f);
    const bool hardCampaign = pbb::HardCampaign();
    if (m_bStruck && hardCampaign) m_kind = kKindPlain;
    if (m_kind == kKindFan) {
        auto* blast = new Explosion(m_env, GetPosition() + qzVec3(0.0f, -0.3f, 1.0f), pbb::kFanExplosionKind, true, 0.0f,
                                    false, -1);
        HitInfo& hit = blast->m_combat.GetAttackHitInfo();
        hit.desc.attackKind = pbb::kFanAttackKind;
        hit.desc.damage = 1.0f;
        qzEntity::AddChild(m_env->GetRootEntity(), blast);
        Kill();
        return;
    }
    auto* blast = new Explosion(m_env, GetPosition(), pbb::kExplosionKind, true, 0.0f, false, -1);
    uint32_t mask = blast->m_combat.GetAttackMask();
    // Picks whom the blast hurts. Starting from a mask of 3 (players 1, enemies 2), a struck bomb
    // in a hard campaign leaves 2, a struck bomb elsewhere leaves 3, and an unstruck one leaves 1,
    // so the boss is spared by its own throw.
    if (m_bStruck && hardCampaign) mask &= ~pbb::kTeamPlayers;
    else if (m_bStruck) mask |= pbb::kTeamEnemies;
    else mask &= ~pbb::kTeamEnemies;
    blast->m_combat.SetAttackMask(mask);
    blast->m_combat.GetAttackHitInfo().desc.damage = 1.0f;
    const PlagueOstrelBoss* main = PlagueOstrelBoss::s_pMain;
    if (main && main->m_hardVariant && blast->m_combat.m_pAttackShape) blast->m_combat.m_pAttackShape->m_sizeScale = 0.6f;
    qzEntity::AddChild(m_env->GetRootEntity(), blast);
    Kill();
    // Two flames, one crawling each way, start half a unit up and fall to the floor. A struck bomb
    // leaves none.
    if (m_kind == kKindFlame && !m_bStruck) {
        for (bool leftward : {true, false}) {
            qzEntity::AddChild(m_env->GetRootEntity(), new PlagueFloorFlame(m_env, GetPosition() + pbb::kFlameLift, leftward));
        }
    }
}

// The order of the tests matters: kinds 28, 32 and 34, and kind 4 from player type 3, are answered
// even while the bomb is bursting; the remaining kinds get no response in that state. For other
// player types kind 4 gives 0.
uint32_t PlagueBossBomb::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    if (kind == 28 || kind == 32) return 0;
    if (kind == 34) return 0x40001;
    if (kind == pbb::kDownStrikeKind && int32_t(PlayerSave::ActiveSlot().uPlayerType) == 3) return kHitDamage;
    if (GetState() == kStateBurst) return 0;
    return kind == pbb::kDownStrikeKind ? 0u : uint32_t(kHitDamage);
}

void PlagueBossBomb::OnStruck(HitInfo& hit) {
    // Strikes within kStrikeGuard seconds of entering the current state are dropped, so one swing
    // cannot bat the bomb twice in a row.
    if (m_stateMachine.GetStateTime() <= kStrikeGuard) return;
    const int32_t kind = hit.desc.attackKind;
    if (kind == pbb::kBatKindA || kind == pbb::kBatKindB) {
        m_combat.GetAttackHitInfo().desc.flags |= pbb::kStruckFlag;
        qzEntity::AddChild(m_env->GetRootEntity(), new HitSpark(m_env, GetPosition(), 1.0f, 0, 0.0f));
        qzVec3 v = Velocity();
        // Turns the bomb round at half speed when the strike points against its flight: v.x of -12
        // hit with a positive direction becomes 6. A strike along the flight, or a zero on either
        // side, leaves v.x as it is; the vertical speed is flipped in both cases.
        if ((hit.desc.direction.x < 0.0f) != (v.x < 0.0f) && hit.desc.direction.x != 0.0f && v.x != 0.0f) v.x = -v.x * 0.5f;
        v.y = -v.y;
        m_pCharacter->SetVelocity(v.x, v.y, v.z);
        m_stateMachine.RequestState(kStateBatted);
    } else if (kind == 27 || kind == 26 || kind == 34 || kind == pbb::kDownStrikeKind) {
        m_combat.GetAttackHitInfo().desc.flags |= pbb::kStruckFlag;
        qzEntity::AddChild(m_env->GetRootEntity(), new HitSpark(m_env, GetPosition(), 1.0f, 0, 0.0f));
        // Set here because this branch goes straight to the burst state and skips the batted
        // state, which otherwise sets it.
        m_bStruck = true;
        m_stateMachine.RequestState(kStateBurst);
    }
}

void PlagueBossBomb::OnAttackLanded(CombatCore*, uint32_t) {
    // Recorded before the state request, since Burst() reads it to turn a fan bomb into a plain
    // one.
    m_bAttackLanded = true;
    if (GetState() != kStateBurst) m_stateMachine.RequestState(kStateBurst);
}

// ---- Cane -------------------------------------------------------------------------------------------------------

PlagueCaneSpin::PlagueCaneSpin(qzEnv* env, const qzVec3& position, const qzVec3& velocity) : qzEntity(env, nullptr) {
    m_cullMode = 0;
    m_pAnim = pbb::Sprite(this, PlagueOstrelBoss::kBank, "caneSpin", -8.0f, 3.0f);
    m_pCharacter = pbb::Body(m_pAnim, this, position, 2.5f);
    // With category and mask both 0 the cane passes through floors and walls and falls out of the
    // picture.
    m_pCharacter->SetFilter(0, 0);
    m_pCharacter->SetVelocity(velocity.x, velocity.y, velocity.z);
    // Scales -68.8 by this body's 2.5 over the boss body's 3.0, which gives about -57.3.
    m_pCharacter->SetAcceleration(qzVec3(0.0f, -68.8f * 2.5f / 3.0f, 0.0f));
    AttachPhysics(m_pCharacter);
    AddComponent(m_pAnim, true);
    SetPosition(position);
    FaceDirection(velocity.x);
}

void PlagueCaneSpin::Update(float dt) {
    qzEntity::Update(dt);
    // The base update may have ended the cane, so nothing below touches it then. Without a camera
    // it dies on its first update.
    if (IsDead()) return;
    m_angle -= 3.0f * dt;
    m_pAnim->m_rotation = m_angle;
    const qzGameCamera* camera = m_env->m_camera;
    if (!camera || !camera->IsRectInView(GetPosition(), pbb::kCaneView, pbb::kCaneView)) Kill();
}
