/*
 * Flies a decorative bottle through the level and breaks it on the first thing its body touches.
 * The constructor launches the body, Update watches the contact flags after the base update, and
 * Shatter plays the sound, spawns the debris and marks the object dead, which ends the cycle.
 */
#include "heroes/DroppedPlagueBottle.h"

#include "combat/CombatSound.h"
#include "combat/Debris.h"
#include "media/PaletteManager.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {
constexpr float kBottleDepth = 0.75f;
constexpr uint32_t kBottlePriority = 5;
constexpr float kBottleMass = 10000.0f;  // never pushed by what it meets
}  // namespace

DroppedPlagueBottle::DroppedPlagueBottle(tqEnv* env, const qzVec3& position, float speed)
    : LevelObject("DroppedPlagueBottle", env, nullptr, position) {
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("dropped", -1, 1.0f, true);
    m_pAnim->m_localOffset.z = kBottleDepth;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    AddComponent(&m_sound, false);

    m_pBody = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, qzVec3(0.4f, 0.4f, 1.0f), this, 1.0f,
                                              kBottlePriority, false);
    m_pBody->SetMass(kBottleMass);
    m_pBody->SetFilter(0, kWorldMask);
    // The sign of speed picks the side: -1 gives a launch velocity of (-5, 22), and the downward
    // acceleration of 64 then turns the rise into a fall.
    m_pBody->m_velocity = qzVec3(kSpeedScale * speed, kLaunchSpeed, 0.0f);
    m_pBody->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
    m_transform.m_position = position;
    AttachPhysics(m_pBody);
}

// The emitter is a member, gone before the base destructor runs, so it is unlisted first.
DroppedPlagueBottle::~DroppedPlagueBottle() { RemoveComponent(&m_sound); }

void DroppedPlagueBottle::Update(float dt) {
    LevelObject::Update(dt);
    // Any contact bit counts, whichever side it is on. The dead test keeps a bottle that has
    // already shattered from bursting again.
    if (!IsDead() && m_pBody->m_touchingFlags != 0) Shatter();
}

void DroppedPlagueBottle::Shatter() {
    PlayCombatSound(&m_sound, kSoundShatter);
    const qzVec3 at = GetPosition();
    Debris::SpawnShardBurst(m_env, at.x - 0.1f, at.y, at.z);
    qzTexture* palette = nullptr;
    // Without a palette manager the ring is still spawned, with a null palette.
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) palette = palettes->GetPalette(kSparklePalette, true);
    Debris::SpawnSparkleRing(m_env, at, palette, 0.0f, 0.0f, false);
    m_flags |= kEntityFlag_Dead;
}
