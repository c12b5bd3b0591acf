/*
 * Runs a projectile that circles a centre in one of six looks and can be launched. Each update
 * ages it, moves it, then acts by state: hold circles, flight ends by time or by leaving the view,
 * struck blinks, and removed flags it dead. Centre, angle and a radius worked out from the age
 * give the position, except for a fire in flight, which moves from where it is. Launch and the
 * combat callbacks request states, whose entry code sets the animation, the attack and the blink.
 */
#include "enemies/OrbitProjectile.h"

#include <algorithm>
#include <cmath>

#include "media/PaletteManager.h"
#include "player/PlayerSave.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzRenderPass.h"

namespace {
constexpr float kDepth = -0.6f;
constexpr float kBlinkStep = 2.0f / 15.0f;
constexpr float kBlinkStart = 0.1f;
constexpr float kBlinkLength = 0.4f;
constexpr int32_t kNoPalette = -1;
constexpr int32_t kKindCount = 6;

// Damage 2.0, knockback 10 along +x, attack kind 2, stun 0.5 s.
const HitDesc kOrbHit{2.0f, 10.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 2, 0.5f, 0.0f, 0, nullptr, 0.0f};

// One row per kind, indexed by the kind number, so the rows must keep the order of the kind
// constants. An unknown kind borrows row 0.
struct OrbitKind {
    const char* bank;
    const char* loop;  // nullptr: the energy ball picks its sequence by state
    int32_t palette;
    uint32_t attackMask;
};
const OrbitKind kOrbitKinds[kKindCount] = {
    {OrbitProjectile::kEnergyBallBank, nullptr, OrbitProjectile::kEnergyBallPalette, 1},
    {"enemies/kestrinFire.anb", "kestrinFire", kNoPalette, 1},
    {"enemies/hatOstrelFancyHat.anb", "fancyHat", kNoPalette, 0},
    {"enemies/hatOstrelMilitaryHat.anb", "militaryHat", kNoPalette, 0},
    {"enemies/bolt.anb", "lightningBall", kNoPalette, 1},
    {"playerVorozer/scytheWheel.anb", "spin", 444, 2},
};

bool IsKnownKind(int32_t kind) { return kind >= 0 && kind < kKindCount; }
bool IsHat(int32_t kind) { return kind == OrbitProjectile::kKindFancyHat || kind == OrbitProjectile::kKindMilitaryHat; }
constexpr int32_t kAlchemist = 1;
// For this player type the hats start with attack mask 1 instead of waiting out their harmless
// time.
bool HatsHurtAtOnce() { return PlayerSave::ActiveSlot().uPlayerType == kAlchemist; }
}  // namespace

OrbitProjectile::OrbitProjectile(tqEnv* env, const qzVec3& centre, int32_t kind)
    : qzEntity(env, nullptr), m_stateMachine(this), m_combat(this), m_orbitCentre(centre), m_kind(kind) {
    m_objectType = kObjectType;
    m_stateMachine.RequestState(kStateHold);
    AddComponent(&m_stateMachine, false);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    SetKind(kind);
    AddComponent(m_pAnim, true);
    m_combat.m_bSyncFacing = false;
    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    uint32_t attackMask = kOrbitKinds[IsKnownKind(kind) ? kind : 0].attackMask;
    if (IsHat(kind) && HatsHurtAtOnce()) attackMask = 1;
    m_combat.SetAttackMask(attackMask);
    m_combat.SetDefenseMask(kind == kKindScytheWheel ? 0 : 4);
    AddComponent(&m_combat, false);
    // Where its first orbit step puts it, so a creator aiming from it before that step aims true.
    m_transform.m_position = centre + qzVec3(0.0f, OrbitRadius(), 0.0f);
    m_cullMode = 2;
}

// Both components are members and are destroyed before the base destructor runs, so they are
// unhooked here while they still exist.
OrbitProjectile::~OrbitProjectile() {
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

// Changes the look and the motion only. The attack and defence masks come from the constructor, so
// a later change of kind leaves them as they were.
void OrbitProjectile::SetKind(int32_t kind) {
    m_kind = kind;
    const OrbitKind& look = kOrbitKinds[IsKnownKind(kind) ? kind : 0];
    m_pAnim->SetAnb(look.bank);
    // A loop already running is not restarted. An unknown kind gets the bank and palette of row 0
    // but starts no loop here.
    if (IsKnownKind(kind) && look.loop && !m_pAnim->IsSequence(look.loop)) m_pAnim->Play(look.loop, -1, 1.0f);
    if (look.palette != kNoPalette && (kind == kKindEnergyBall || kind == kKindScytheWheel || !IsKnownKind(kind))) {
        if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
            m_pAnim->m_sprite.m_palette = palettes->GetPalette(static_cast<uint16_t>(look.palette), true);
        }
    }
}

float OrbitProjectile::OrbitRadius() const {
    switch (m_kind) {
        case kKindFire: return kFireRadius * std::min(m_age / kFireGrowTime, 1.0f);
        // Grows evenly to 1.7 over 0.8 s, so at 0.4 s the radius is 0.85.
        case kKindLightningBall: return 1.7f * std::clamp(m_age / 0.8f, 0.0f, 1.0f);
        // Starts at 0.17 rather than at the centre and reaches its full 1.36 after 0.175 s, when
        // four times the age meets the 0.7 limit.
        case kKindScytheWheel: return 1.7f * (std::clamp(4.0f * m_age, 0.0f, 0.7f) + 0.1f);
        default: return kEnergyBallRadius;
    }
}

void OrbitProjectile::Launch(const qzVec3& velocity) {
    if (velocity.x < 0.0f) FaceLeft();
    else FaceRight();
    // Only a purely vertical shot turns the sprite, a quarter turn up or down; the rest rely on
    // the facing alone.
    if (velocity.x == 0.0f && velocity.y != 0.0f) m_pAnim->m_rotation = velocity.y > 0.0f ? kPi / 2.0f : -kPi / 2.0f;
    m_velocity = velocity;
    // A second launch in flight only changes the velocity and facing, so the flight time is not
    // started afresh.
    if (m_stateMachine.GetState() != kStateFlight) m_stateMachine.RequestState(kStateFlight);
}

bool OrbitProjectile::IsLaunched() const {
    // A pending request outranks the current state: this is true right after Launch, before the
    // machine has switched, and false once removal has been requested.
    if (m_stateMachine.m_requestPending) return m_stateMachine.m_requestedState == kStateFlight;
    return m_stateMachine.GetState() == kStateFlight;
}

void OrbitProjectile::Move(float dt) {
    const int32_t state = m_stateMachine.GetState();
    const auto place = [this]() {
        const float r = OrbitRadius();
        // Angle 0 is straight above the centre and positive angles run anticlockwise: a quarter
        // turn puts it at the left, at (-r, 0).
        SetPosition(m_orbitCentre + qzVec3(-r * std::sin(m_orbitAngle), r * std::cos(m_orbitAngle), 0.0f));
    };
    if (m_kind == kKindFire) {
        if (m_spinTimer <= 0.0f) {
            m_pAnim->m_rotation += kPi / 2.0f;
            m_spinTimer = kFireSpinStep;
        }
        if (state == kStateFlight) {
            // A flying fire leaves its orbit: it goes on from its present position, and the
            // centre, angle and radius no longer count.
            qzVec3 at = GetPosition();
            at.x += m_velocity.x * dt;
            at.y += m_velocity.y * dt;
            SetPosition(at);
        } else if (state == kStateHold || state == kStateStruck) {
            // Until it has grown, the fire only moves outward at its starting angle. Centre and
            // angle begin to move after that.
            if (m_age > kFireGrowTime) {
                m_orbitCentre += m_velocity * dt;
                m_orbitAngle += m_angularSpeed * dt;
            }
            place();
        }
        return;
    }
    // For the other kinds the velocity moves the centre in every state, and the position is then
    // rebuilt around it.
    m_orbitCentre += m_velocity * dt;
    // A launched or struck energy ball keeps its angle, so it moves straight beside its moving centre.
    const bool turns = IsHat(m_kind) || m_kind == kKindLightningBall || m_kind == kKindScytheWheel ||
                       (state != kStateFlight && state != kStateStruck);
    if (turns) m_orbitAngle += m_angularSpeed * dt;
    place();
}

// Flickers frame by frame for about 0.4 s, then stays shown or hidden.
void OrbitProjectile::Blink(float dt, bool endShown) {
    if (m_blinkTimer <= 0.0f) return;
    m_blinkTimer -= dt;
    m_pAnim->SetVisible(m_pAnim->m_visible == 0);
    const bool settled = m_stateMachine.GetStateTime() > kBlinkLength && (m_pAnim->m_visible != 0) == endShown;
    // The timer serves as a switch. It is refilled on each call, so the next call flips the sprite
    // again, and zero stops the flicker until a state entry arms it anew. Settling waits for the
    // wanted visibility, which can take one more flip after 0.4 s.
    m_blinkTimer = settled ? 0.0f : kBlinkStep;
}

void OrbitProjectile::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
        case kStateHold:
            if (m_kind == kKindEnergyBall) m_pAnim->Play("energyBallForm", 1, 1.0f);
            // The scythe wheel is given no hit here, so whoever creates it has to supply one.
            if (m_kind != kKindScytheWheel) m_combat.SetAttack(kOrbHit);
            if (m_kind == kKindLightningBall) {
                m_blinkTimer = kBlinkStart;
                // The storm ball appears flickering and harmless; the hold update turns its attack
                // on after the harmless time.
                m_combat.SetAttackActive(false);
            }
            break;
        case kStateFlight:
            if (m_kind == kKindEnergyBall) m_pAnim->Play("energyBallShot", -1, 1.0f);
            m_cullMode = 3;
            break;
        case kStateRemoved:
            m_flags |= kEntityFlag_Dead;
            break;
        case kStateStruck:
            // Once struck it can neither be hit again nor hurt, while it flickers towards hidden.
            m_combat.SetDefenseMask(0);
            m_combat.SetAttackActive(false);
            m_blinkTimer = kBlinkStart;
            break;
        default:
            break;
    }
}

void OrbitProjectile::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    m_age += dt;
    m_spinTimer -= dt;
    if (IsHat(m_kind) && m_age > kHatHarmlessTime) m_combat.SetAttackMask(1);
    // The age is raised before the move, so the radius already belongs to this frame.
    Move(dt);
    const float t = m_stateMachine.GetStateTime();
    switch (m_stateMachine.GetState()) {
        case kStateHold:
            if (m_kind == kKindLightningBall) {
                if (t < kStormHarmlessTime) Blink(dt, true);
                else m_combat.SetAttackActive(true);
                // At the end of its life the storm ball takes the struck path, so it blinks away
                // instead of vanishing at once.
                if (m_stateMachine.HasStateTimeCrossed(kStormLifetime)) m_stateMachine.RequestState(kStateStruck);
            } else if (m_kind == kKindEnergyBall && m_pAnim->IsSequence("energyBallForm") && !m_pAnim->IsPlaying()) {
                m_pAnim->Play("energyBallIdle", -1, 1.0f);
            }
            break;
        case kStateFlight: {
            const qzGameCamera* camera = m_env ? m_env->m_camera : nullptr;
            const bool gone = camera && !camera->IsRectInView(GetPosition(), kViewMargin, kViewMargin);
            // Without a camera only the flight time ends the shot.
            if (gone || t > kFlightTime) m_stateMachine.RequestState(kStateRemoved);
            break;
        }
        case kStateStruck:
            Blink(dt, false);
            // Only these two kinds are flagged dead here; a struck fire stays hidden and goes on
            // circling.
            if ((m_kind == kKindEnergyBall || m_kind == kKindLightningBall) && t > kStruckRemoveTime) {
                m_flags |= kEntityFlag_Dead;
            }
            break;
        default:
            break;
    }
}

uint32_t OrbitProjectile::GetHitResponse(const HitInfo& hit) {
    if (m_stateMachine.GetState() == kStateRemoved) return 0;
    // Only energy balls and fires can be struck down. Fires also ignore hits carrying flag 0x1000,
    // and both react just to the attack kinds listed below.
    if (m_kind != kKindEnergyBall && m_kind != kKindFire) return 0;
    if (m_kind == kKindFire && (hit.desc.flags & 0x1000u)) return 0;
    switch (hit.desc.attackKind) {
        case 2: case 4: case 5: case 19: case 20: case 26: case 27: return 0x41;
        default: return 0;
    }
}

void OrbitProjectile::OnKilled(HitInfo&) {
    if (m_kind == kKindEnergyBall || m_kind == kKindFire) m_stateMachine.RequestState(kStateStruck);
}

void OrbitProjectile::OnAttackLanded(CombatCore*, uint32_t) {
    // An energy ball is spent on its first landed hit and skips the struck blink; the other kinds
    // carry on after hitting.
    if (m_kind == kKindEnergyBall && m_stateMachine.GetState() != kStateRemoved) m_stateMachine.RequestState(kStateRemoved);
}
