/*
 * Flies a thrown bomb through the physics world and ends it in an explosion or a silent fade. The
 * thrower sets the velocity and links the bomb into the scene; from then on Update checks for
 * contact, while the combat callbacks bat it away or set it off. The dead flag and the just-batted
 * mark are shared between these paths, so that one contact gives one explosion and a bat gives
 * none.
 */
#include "enemies/ArcTosserBomb.h"

#include "combat/CombatShape.h"
#include "combat/CombatSound.h"
#include "combat/Explosion.h"
#include "enemies/ArcTosser.h"
#include "enemies/EnemyBody.h"
#include "media/PaletteManager.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {
constexpr uint32_t kArcTosserBombPriority = 5;
constexpr float kArcTosserBombDepth = 0.75f;
constexpr uint32_t kBatResponse = 0x102;
constexpr uint32_t kBattedFlag = 0x80000;
const qzVec3 kHalfExtents(0.4f, 0.4f, 1.0f);
// Touch without damage: it only tells the bomb it struck something.
const HitDesc kBombHit{0.0f, 0.0f, qzVec3(), 0, 0, 0.0f, 1.0f, kAttackContactOnly, nullptr, 0.0f};
}  // namespace

ArcTosserBomb::ArcTosserBomb(qzEnv* env, const qzVec3& position) : qzEntity(env, nullptr), m_combat(this) {
    AddComponent(&m_sound, false);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(ArcTosser::kBank);
    // The bomb is drawn from the tosser's bank and palette; with no palette manager the sprite
    // keeps the palette it has.
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(ArcTosser::kPaletteIndex, true);
    }
    m_pAnim->Play("bomb", -1, 1.0f, true);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kArcTosserBombDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pBody = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kHalfExtents, this, 1.0f,
                                              kArcTosserBombPriority, false);
    m_pBody->SetMass(kEnemyBodyMass);
    m_pBody->SetFilter(0, kEnemyBodyMask);
    // With this gravity a throw with lift 22 is back at its starting height after 2 * 22 / 70.4 =
    // 0.625 s, so in open air a speed of 14.5 carries it about 9 units and 5.5 about 3.4.
    m_pBody->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
    AttachPhysics(m_pBody);
    AddComponent(m_pAnim, true);
    m_wind.m_pPhysics = m_pBody;
    m_wind.m_halfExtents = kHalfExtents;
    m_wind.SetEnabled(true);
    AddComponent(&m_wind, false);
    m_combat.m_pHitSource = this;
    m_combat.Init(env, m_pAnim, 1.0f, 4, 1);
    m_combat.SetAttack(kBombHit);
    AddComponent(&m_combat, false);
}

// The members are detached before they are destroyed, which happens ahead of the base class's own
// destructor.
ArcTosserBomb::~ArcTosserBomb() {
    RemoveComponent(&m_combat);
    RemoveComponent(&m_wind);
    RemoveComponent(&m_sound);
}

void ArcTosserBomb::SetVelocity(const qzVec3& velocity) { m_pBody->m_velocity = velocity; }

void ArcTosserBomb::Update(float dt) {
    qzEntity::Update(dt);
    if (IsDead()) return;
    // A negative timer means no fade. Started at 0, it removes the bomb after 0.75 s without an
    // explosion.
    if (m_fadeTimer >= 0.0f) {
        m_fadeTimer += dt;
        if (m_fadeTimer > kFadeTime) {
            m_flags |= kEntityFlag_Dead;
            return;
        }
    }
    // A bomb batted while it touches something would go off at once; the mark spares it for one
    // update and is then cleared.
    if (m_pBody->m_touchingFlags != 0 && !m_justBatted) Explode();
    m_justBatted = false;
}

void ArcTosserBomb::Explode() {
    m_armed = false;
    PlayCombatSound(&m_sound, kExplodeSound);
    // The explosion goes under the root rather than under the bomb, which is marked dead here and
    // must not take it along.
    Explosion* explosion = new Explosion(m_env, GetPosition() + qzVec3(0.0f, kExplosionRaise, 0.0f), kExplosionKind,
                                         true, 0.0f, false, -1);
    qzEntity::AddChild(m_env->GetRootEntity(), explosion);
    m_flags |= kEntityFlag_Dead;
}

uint32_t ArcTosserBomb::GetHitResponse(const HitInfo& hit) { return hit.desc.attackKind == kKindBat ? kBatResponse : 0u; }

void ArcTosserBomb::OnBlocked(HitInfo& hit) {
    m_combat.GetAttackHitInfo().desc.flags |= kBattedFlag;
    m_justBatted = true;
    // The new velocity replaces the old one: 34 sideways along the hit and 34 up, a hit with no
    // sideways direction counting as right.
    SetVelocity(qzVec3(hit.desc.direction.x < 0.0f ? -kBatSpeed : kBatSpeed, kBatSpeed, 0.0f));
}

void ArcTosserBomb::OnAttackLanded(CombatCore*, uint32_t) {
    // Contact in Update may already have exploded the bomb, and Explode has no check of its own,
    // so this test prevents a second explosion.
    if (!IsDead()) Explode();
}
