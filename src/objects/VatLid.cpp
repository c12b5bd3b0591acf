/*
 * Carries the lid's body and attack through resting, shaking and flying. The vat requests the
 * shake and the return to rest, while the lid starts its own flight when its shake timer runs out.
 * A colliding lid is left to the physics; one without collision is kept from sinking below its
 * rest height by Hold, which runs before the base update. The constructor turns the spawn keys
 * into a launch speed and gravity, which the vat also reads to work out a flight in progress.
 */
#include "objects/VatLid.h"

#include "objects/Vat.h"
#include "player/PlayerSave.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kSpriteDepth = -0.70000005f;
constexpr float kTileHeight = 1.6f;
constexpr float kDistanceTrim = 0.1f;

HitDesc LidHit() {
    HitDesc desc;
    desc.damage = 3.0f;
    desc.force = 30.0f;
    desc.direction = qzVec3(0.5f, 0.5f, 0.0f);
    desc.attackKind = 6;
    desc.stunTime = 1.0f;
    desc.rehitTime = 0.5f;
    return desc;
}
}  // namespace

VatLid::VatLid(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("VatLid", env, nullptr, position), m_stateMachine(this) {
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_objectType = OBJECTTYPE_VAT_LID;
    // The presence of the key decides, whatever its value.
    m_spiked = spawnPoint && spawnPoint->GetProperty("SPIKE");

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(Vat::kBank);
    m_pAnim->Play(m_spiked ? "spikeLid" : "lid", -1, 1.0f);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, kSpriteDepth));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);

    const uint32_t type = PlayerSave::ActiveSlot().uPlayerType;
    const bool battle = env->m_mode == kGameStateMode_Battle;
    // The same test as the vat's IsExVariant, made here from the environment and the save because
    // m_pVat is not assigned until after construction.
    m_noCollision = battle || type == 2 || type == 3;
    m_pBody = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, m_noCollision ? "world_collision_ex" : "world_collision",
                                                 position, env->m_physicsWorld, nullptr, 0.0f, 0);
    AttachPhysics(m_pBody);
    qzVec3 offset;
    m_pAnim->LoadOffset(offset);
    SetPosition(GetPosition() - qzVec3(offset.x * 0.5f, offset.y * 0.5f, 0.0f));
    m_pBody->SetFilter(kCategory, m_noCollision ? 0u : kMask);

    // The ex attack box depends on the player type alone: in a battle stage with another type the
    // body is the ex one but the attack box name stays the default.
    if (type == 2 || type == 3) m_combat.m_attackBoxNames[0] = "attack_collision_ex";
    m_combat.Init(env, m_pAnim, 1.0f, 4, 0);
    m_combat.SetAttack(LidHit());
    m_combat.m_pHitSource = this;
    m_combat.SetAttackMask(1);
    AddComponent(&m_combat, false);

    if (spawnPoint) {
        if (spawnPoint->GetProperty("VEL")) m_launchSpeed = spawnPoint->GetPropertyFloat("VEL");
        if (spawnPoint->GetProperty("ACCEL_Y")) m_gravity = spawnPoint->GetPropertyFloat("ACCEL_Y");
        // "DISTANCE" is handled last because it replaces "VEL" and needs the gravity from
        // "ACCEL_Y". Five tiles give 5 * 1.6 - 0.1 = 7.9, and reaching that under -64 takes about
        // 31.8, the default speed. Zero or a negative distance is ignored.
        if (spawnPoint->GetProperty("DISTANCE") && spawnPoint->GetPropertyFloat("DISTANCE") > 0.0f) {
            const float height = spawnPoint->GetPropertyFloat("DISTANCE") * kTileHeight - kDistanceTrim;
            m_launchSpeed =
                qzPhysicsUtils::ComputeLaunchVelocity(qzVec3(), qzVec3(0.0f, height, 0.0f), m_gravity, 0.0f, false).y;
        }
    }
    m_pAnim->LoadOffset(m_baseOffset);
    m_stateMachine.RequestState(kStateResting);
}

VatLid::~VatLid() {
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

// Changes what the body counts as while keeping its mask, so a lid without collision stays that
// way through the state changes.
void VatLid::SetCategory(uint32_t category) { m_pBody->SetFilter(category, m_noCollision ? 0u : kMask); }

void VatLid::Update(float dt) {
    if (m_noCollision) Hold();
    LevelObject::Update(dt);
}

void VatLid::Hold() {
    if (!m_pVat) return;
    // With the vat at y = 10 the lid's bottom rests at about 11.45, or 11.30 in a battle stage.
    const float rest = m_pVat->GetPosition().y + kRestHeight - (m_pVat->IsBattleStage() ? kBattleRestDrop : 0.0f);
    const float half = m_pBody->GetHalfExtents().y;
    float bottom = GetPosition().y - half;
    const qzVec3 velocity = m_pBody->GetVelocity();
    // Looks one step ahead, so a falling lid is caught before it passes the rest height rather
    // than after. A launched lid adds upward travel here and is let go.
    if (velocity.y < 0.0f || m_pBody->m_gravity.y < 0.0f) bottom += velocity.y * m_frameDt;
    if (bottom >= rest) return;
    m_pBody->SetVelocity(velocity.x, 0.0f, velocity.z);
    const float y = rest + half;
    // Move takes a velocity, so the gap is divided by the frame time to close it in one step. With
    // no frame time that would divide by zero, and the position is set directly.
    if (m_frameDt <= 0.0f) SetPosition(qzVec3(GetPosition().x, y, GetPosition().z));
    else Move(qzVec3(0.0f, (y - GetPosition().y) / m_frameDt, 0.0f));
    // Gravity is switched off while held; entering resting or flying sets the acceleration again.
    m_pBody->m_gravity.y = 0.0f;
    SetCategory(kCategory);
}

void VatLid::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
    case kStateResting:
        m_pBody->SetAcceleration(qzVec3(0.0f, m_gravity, 0.0f));
        SetCategory(kCategory);
        break;
    case kStateShaking:
        m_shake.SetIntensity(Vat::kShakeIntensity);
        m_shake.SetDuration(m_shakeTime - m_phase);
        m_phase = 0.0f;
        SetCategory(kCategory);
        break;
    case kStateFlying:
        SetCategory(kFlyingCategory);
        m_pBody->SetAcceleration(qzVec3(0.0f, m_gravity, 0.0f));
        // The launch speed is given only after a shake. A vat built mid-flight requests flying
        // directly and has already set a velocity partway along the arc, which must not be
        // overwritten.
        if (m_stateMachine.GetPreviousState() == kStateShaking) m_pBody->SetVelocity(0.0f, m_launchSpeed, 0.0f);
        break;
    default: break;
    }
}

void VatLid::OnStateUpdate() {
    // Only shaking needs work per update. The end of a flight is decided by the vat, which
    // requests resting once the lid has landed.
    if (m_stateMachine.GetState() != kStateShaking) return;
    m_shake.Update(m_frameDt);
    const qzVec3 jitter = m_shake.GetOffset();
    m_pAnim->StoreOffset(m_baseOffset + qzVec3(Vat::kJitter * jitter.x, Vat::kJitter * jitter.y, 0.0f));
    // The category changes shortly before launch: in a 0.75 s shake, after about 0.59 s. The
    // flying category is thus already in force when the upward speed is given.
    if (m_shake.GetTimeLeft() <= kLiftOffTime) SetCategory(kFlyingCategory);
    if (m_shake.GetTimeLeft() <= 0.0f) m_stateMachine.RequestState(kStateFlying);
}
