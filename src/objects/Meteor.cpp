/*
 * Drives a rock through a state machine: it falls diagonally, lands, then either breaks up at once
 * or stands glowing until a kill makes it burst. The constructor places the body, sets its speed
 * and requests Falling; after that OnStateEnter does a state's one-time work and OnStateUpdate
 * looks for the next state. Combat comes in through OnKilled, which requests Burst. Flash, combat
 * core, sound and state machine are members attached as components, so the destructor detaches
 * them before they are destroyed.
 */
#include "objects/Meteor.h"

#include <cmath>

#include "combat/CombatSound.h"
#include "combat/Explosion.h"
#include "combat/Projectile.h"
#include "media/ControllerLight.h"
#include "media/PaletteManager.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {
const qzVec3 kHalfExtents(1.4f, 1.2f, 0.0f);
constexpr float kMass = 10000.0f;
// The step back to 85 at the end makes the glow rise and fall instead of jumping from 86 to 84.
constexpr int32_t kGlowPalettes[4] = {84, 85, 86, 85};

HitDesc RockHit() {
    HitDesc d;
    d.damage = 2.0f;
    d.rehitTime = 1.0f;
    return d;
}

ProjectileDesc ChunkDesc(int32_t startFrame) {
    ProjectileDesc d;
    d.anbPath = Meteor::kMeteoriteBank;
    d.sequenceName = "meteoriteChunks";
    d.startFrame = startFrame;
    d.size = qzVec3(1.0f, 1.0f, 0.0f);
    d.lifetime = 15.0f;
    d.flags = kProjectile_InFront;
    d.hit = RockHit();
    return d;
}

void ShakeCamera(qzEnv* env) {
    if (qzGameCamera* camera = env->m_camera) camera->AddShake(Meteor::kShake, Meteor::kShakeTime);
}
}  // namespace

Meteor::Meteor(tqEnv* env, const qzVec3& position, const qzVec3& direction, bool becomesMeteorite)
    : LevelObject("Meteor", env, nullptr, position), m_becomesMeteorite(becomesMeteorite), m_stateMachine(this) {
    m_objectType = kObjectType;
    m_cullMode = 2;
    if (direction.x < 0.0f) FaceLeft();
    const bool left = IsFacingLeft();
    // The rock starts on the side it comes from: aimed left at x 50 it starts at 68, aimed right
    // at 32.
    qzVec3 start(position.x + (left ? kStartBehind : -kStartBehind), position.y, position.z);
    if (const qzGameCamera* camera = env->m_camera) {
        const qzBox bounds = camera->GetBoundsAt(camera->GetTarget(), false);
        start.y = bounds.m_centre.y + bounds.m_halfExtents.y + kStartAbove;
    }
    SetPosition(start);

    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank);
    m_anim->m_localOffset = qzVec3(0.0f, -1.2f, 0.7f);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);

    // The controller stands on the point it is given: its centre is the start position.
    const qzVec3 feet = start - qzVec3(0.0f, kHalfExtents.y, 0.0f);
    m_physics = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, feet, kHalfExtents, this, 0.0f, 0, false);
    m_physics->SetMass(kMass);
    // OnStateUpdate replaces this empty mask after kSolidAfter; without that step the rock would
    // never land.
    m_physics->SetFilter(0, 0);
    m_physics->SetVelocity(left ? -kSpeed : kSpeed, -kSpeed, 0.0f);
    AttachPhysics(m_physics);

    m_combat.Init(env, m_anim, 1.0f, 4, 1);
    m_combat.SetAttack(RockHit());
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);
    AddComponent(&m_stateMachine, false);
    m_stateMachine.RequestState(kState_Falling);
}

Meteor::~Meteor() {
    m_sound.StopAll();
    if (m_flashAdded) RemoveComponent(&m_flash);
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
}

// The state decides first. A falling rock answers 0, and so does a shattered or bursting one whose
// attack shape is off, which is arranged on entering Shattered and from 0.7 s into Burst. Until
// then a bursting rock still answers hits that lack the 0x1000 flag.
uint32_t Meteor::GetHitResponse(const HitInfo& hit) {
    const int32_t state = GetState();
    if (state == kState_Falling) return 0;
    const bool attackOff = m_combat.m_pAttackShape && !m_combat.m_pAttackShape->m_bActive;
    if ((state == kState_Shattered || state == kState_Burst) && attackOff) return 0;
    const bool flagged = (hit.desc.flags & 0x1000) != 0;
    if (state == kState_Burst && flagged) return 0;
    if (hit.desc.attackKind == 4) return flagged ? 0xC1 : 0x42;
    return 0x0A;
}

// A further kill while bursting is dropped, so the burst's state time is not started over.
void Meteor::OnKilled(HitInfo&) {
    if (GetState() != kState_Burst) m_stateMachine.RequestState(kState_Burst);
}

// m_flashAdded prevents a second attach and tells the destructor and UpdateMeteorite whether there
// is a flash to remove.
void Meteor::LandingEffects() {
    ShakeCamera(m_env);
    PlayCombatSound(&m_sound, kSoundLand);
    m_flash.m_running = true;
    m_flash.m_timer = kFlashTime;
    if (!m_flashAdded) AddComponent(&m_flash, false);
    m_flashAdded = true;
}

// Slots 0 to 2 lie to the right and 3 to 5 mirror them. A flung set leaves out every third chunk,
// so four fly, at offsets 0 and 1 per side, rising at 10 and 16. A held set has all six, at 0,
// about 2.13 and 4.27 per side.
void Meteor::SpawnChunks(Meteor* meteor, bool flung) {
    for (uint32_t i = 0; i < kChunkCount; ++i) {
        // UpdateBurst calls this on each shaking frame, so this test keeps live chunks and
        // replaces just the ones that have gone.
        if (meteor->m_chunks[i].Get()) continue;
        const uint32_t r = i % 3;
        if (flung && r == 2) continue;
        float offset = flung ? float(r) : float(r) * 6.4f / 3.0f;
        if (i > 2) offset = -offset;
        ProjectileDesc desc = ChunkDesc(flung ? int32_t(r) : int32_t(2 - r));
        auto* chunk = new Projectile(meteor->m_env, meteor->GetPosition() + qzVec3(offset, -0.6f, 0.0f), qzVec3(), desc);
        qzEntity::AddChild(meteor->m_env->GetRootEntity(), chunk);
        if (i > 2) chunk->FaceLeft();
        if (flung) {
            chunk->m_pPhysics->SetVelocity(qzVec3(i < 3 ? 5.0f : -5.0f, float(r) * 6.0f + 10.0f, 0.0f));
            chunk->m_pPhysics->SetGravityScale(2.0f);
        } else {
            qzEntityRef::Set(&meteor->m_chunks[i], chunk);
        }
    }
}

void Meteor::FlingChunks(Meteor* meteor) {
    // SpawnChunks skips filled slots, so they must be emptied first or the new set would have
    // gaps.
    for (qzEntityRef& slot : meteor->m_chunks) {
        if (qzEntity* chunk = slot.Get()) chunk->m_flags |= kEntityFlag_Dead;
        qzEntityRef::Set(&slot, nullptr);
    }
    SpawnChunks(meteor, true);
}

void Meteor::OnStateEnter() {
    switch (GetState()) {
        case kState_Falling: m_anim->Play("meteor", -1, 1.0f); break;
        case kState_Landed: LandingEffects(); break;
        case kState_Shattered:
            LandingEffects();
            SpawnChunks(this, true);
            // The rock is hidden, not removed, because the flash is its member and has to run out
            // first.
            m_anim->SetVisible(false);
            m_combat.SetAttackActive(false);
            break;
        case kState_Meteorite:
            m_glowTimer = kGlowStep;
            m_glowIndex = 0;
            m_anim->SetAnb(kMeteoriteBank);
            m_anim->Play("meteorite", -1, 1.0f);
            m_anim->m_localOffset.z = 3.0f;
            m_physics->SetVelocity(0.0f, 0.0f, 0.0f);
            break;
        default: break;
    }
}

void Meteor::OnStateUpdate() {
    switch (GetState()) {
        case kState_Falling:
            if (m_stateMachine.GetStateTime() >= kSolidAfter) m_physics->SetFilter(0, kWorldMask);
            if (m_physics->IsGrounded()) {
                m_physics->SetVelocity(0.0f, 0.0f, 0.0f);
                m_stateMachine.RequestState(m_becomesMeteorite ? kState_Landed : kState_Shattered);
            }
            break;
        case kState_Landed: m_stateMachine.RequestState(kState_Meteorite); break;
        case kState_Shattered:
            if (m_flash.m_timer <= 0.0f) m_flags |= kEntityFlag_Dead;
            break;
        case kState_Meteorite: UpdateMeteorite(); break;
        case kState_Burst: UpdateBurst(); break;
        default: break;
    }
}

void Meteor::UpdateMeteorite() {
    if (m_flashAdded && m_flash.m_timer <= 0.0f && m_flash.m_running) {
        ControllerLight::SetAll(ControllerLight::GetDefault());
        RemoveComponent(&m_flash);
        m_flashAdded = false;
        m_flash.m_running = false;
    }
    m_glowTimer -= m_frameDt;
    if (m_glowTimer > 0.0f) return;
    // The mask wraps 3 to 0. Each step lasts at least a sixth of a second, since the timer's
    // overshoot is dropped.
    m_glowIndex = uint8_t((m_glowIndex + 1) & 3);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_anim->m_sprite.m_palette = palettes->GetPalette(kGlowPalettes[m_glowIndex], true);
    }
    m_glowTimer = kGlowStep;
}

// Runs on state time alone: up to 0.7 s the rock just stands, then shaking chunks take its place,
// and at 1.3 s these are thrown and the rock is marked dead.
void Meteor::UpdateBurst() {
    const float t = m_stateMachine.GetStateTime();
    if (m_stateMachine.HasStateTimeCrossed(kShakeFrom)) PlayCombatSound(&m_sound, kSoundWarn);
    if (t >= kShakeFrom && t < kBurstAt) {
        SpawnChunks(this, false);
        m_anim->SetVisible(false);
        m_combat.SetAttackActive(false);
        // The sideways swing grows with p, from about 1.28 units at 0.7 s to 2.2 at 1.2 s, while
        // the vertical swing stays at 2.2. Odd chunks are 3 radians out of step vertically, so
        // neighbours move nearly opposite.
        float p = t / 1.2f;
        p = p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
        for (uint32_t i = 0; i < kChunkCount; ++i) {
            qzEntity* chunk = m_chunks[i].Get();
            if (!chunk) continue;
            const float fi = float(i);
            const float dx = std::sin(8.0f * t + 1.2f * fi) * kPi * p * 0.7f + 0.1f * fi;
            const float dy = std::sin(3.0f * float(i % 2) + 12.0f * t) * kPi * 0.7f;
            chunk->SetPosition(GetPosition() + qzVec3(dx, dy, 0.0f));
        }
    } else if (t >= kBurstAt) {
        for (uint32_t i = 0; i < kChunkCount; ++i) {
            if (auto* chunk = static_cast<Projectile*>(m_chunks[i].Get())) {
                const float vx = kSpeed + 1.5f * float(i % 3);
                chunk->m_pPhysics->SetVelocityX(i > 2 ? -vx : vx);
            }
            qzEntityRef::Set(&m_chunks[i], nullptr);
        }
        Explosion::SpawnBarrelExplosion(m_env, GetPosition(), 0, true, 0);
        m_flags |= kEntityFlag_Dead;
        ShakeCamera(m_env);
        PlayCombatSound(&m_sound, kSoundBurst1);
        PlayCombatSound(&m_sound, kSoundBurst2);
    }
}
