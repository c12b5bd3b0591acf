/*
 * Runs a floating caster through hover, dart, cast and return, while a summon timer fills the orb
 * slots alongside whatever state it is in. Hover picks the next move: a cast once every slot has
 * been tried, a dart has been made and an orb is still held, otherwise another dart. A cast leads
 * to a return, which climbs or sinks back to m_home.y before hovering again. m_nextOrb counts
 * slots tried rather than orbs held, and together with m_dartCount it paces casts and refills.
 * m_anchor is the moving base of the bobbing, whereas m_home stays where the body was created.
 */
#include "enemies/GulperMage.h"

#include <cmath>

#include "enemies/EnemyBody.h"
#include "enemies/OrbitProjectile.h"
#include "media/PaletteManager.h"
#include "player/Player.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
const qzVec3 kGulperHalf(0.8f, 1.4f, 1.0f);
constexpr float kBodyDrop = 1.6f;
const qzVec3 kGulperMageSpriteOffset(0.0f, 0.0f, -0.5f);
constexpr uint32_t kMageFlags = 0x02 | 0x40 | 0x80;
const qzVec3 kOrbitRaise(0.0f, 0.5f, 0.0f);
constexpr float kHoverBob = 0.25f, kDartBob = 0.5f;
// Held for kCastHold (0.8 s), this carries the body 3.6 units up or down, which kReturnSpeed then
// covers in about 0.9 s.
constexpr float kCastRise = 4.5f;
// The snap window is 0.1 units wide in total; a faster return needs a wider one, since a step
// longer than the window can jump over it and turn back.
constexpr float kReturnSpeed = 4.0f, kReturnSway = 0.8f, kReturnSnap = 0.05f;
constexpr float kFarTarget = 14.4f;   // beyond this a dart heads for the target
constexpr float kRightProbe = 11.2f;  // the point ahead tested against the right of the view
const qzVec3 kAimRaise(0.0f, 0.2f, 0.0f);
}  // namespace

GulperMage::GulperMage(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("GulperMage", env, spawnPoint, position) {
    m_pBody = qzPhysicsUtils::CreateBox(env->m_physicsWorld, kGulperHalf, position - qzVec3(0.0f, kBodyDrop, 0.0f),
                                        this, 1.0f, 0, false);
    m_pBody->SetMass(kEnemyBodyMass);
    m_pBody->SetFilter(0, 0);
    // The states set velocity and height themselves, so gravity would bend the cast's steady rise
    // and pull the hover down.
    m_pBody->SetGravityScale(0.0f);
    AttachPhysics(m_pBody);
    m_palette = kPaletteIndex;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    qzTexture* palette = nullptr;
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) palette = palettes->GetPalette(kPaletteIndex, true);
    m_pAnim->SetAnb(kBank, palette);
    if (palette) m_pAnim->m_sprite.m_palette = palette;
    m_pAnim->Play("idle", -1, 1.0f);
    m_pAnim->m_localOffset = kGulperMageSpriteOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, kHealth, 2, 1);
    RefreshAttackShape(true);
    AddComponent(&m_combat, false);
    FaceNearestPlayer(0.0f);
    m_enemyFlags |= kMageFlags;
    m_objectType = OBJECTTYPE_GULPER_MAGE;
    CreateCharacter();
    m_stateMachine.RequestState(kStateHover);
    m_home = m_anchor = m_pBody->GetPosition();
}

GulperMage::~GulperMage() = default;

OrbitProjectile* GulperMage::HeldOrb(int index) const { return static_cast<OrbitProjectile*>(m_orbs[index].Get()); }

int GulperMage::HeldOrbCount() const {
    int count = 0;
    for (int i = 0; i < kOrbCount; ++i) count += HeldOrb(i) ? 1 : 0;
    return count;
}

void GulperMage::SetBodyVelocity(float vx, float vy) { m_pBody->SetVelocity(qzVec3(vx, vy, 0.0f)); }

void GulperMage::Update(float dt) {
    if (!m_combat.GetStateFlag()) UpdateOrbs(dt);
    Enemy::Update(dt);
}

// A timer at or below zero is idle. From kFirstOrb the slots come up at about 0.25, 0.67, 1.08,
// 1.5 and 1.92 s, so filling outlasts one hover of 1.5667 s and finishes during the dart. At
// kGatherSpeed one interval is 1.25 radians, close to a fifth of a turn.
void GulperMage::UpdateOrbs(float dt) {
    qzVec3 centre = GetPosition();
    // The orbit keeps to the base height here, so the orbs do not bob along with the body.
    if (GetState() == kStateHover) centre.y = m_anchor.y;
    centre += kOrbitRaise;
    if (m_summonTimer > 0.0f) {
        m_summonTimer -= dt;
        if (m_summonTimer <= 0.0f && m_nextOrb < kOrbCount) {
            if (!HeldOrb(m_nextOrb)) {
                auto* orb = new OrbitProjectile(static_cast<tqEnv*>(m_env), centre, OrbitProjectile::kKindEnergyBall);
                qzEntityRef::Set(&m_orbs[m_nextOrb], orb);
                orb->m_angularSpeed = kGatherSpeed;
                qzEntity::AddChild(m_env->GetRootEntity(), orb);
                if (m_nextOrb == 0) m_sound.Play(0, kSoundFirstOrb);
                m_sound.StopByKey(kSoundOrb, true);
                m_sound.Play(0, kSoundOrb);
            }
            // Advances even when the slot was still occupied, so a leftover orb is kept and does
            // not stall the filling.
            ++m_nextOrb;
            m_summonTimer = m_nextOrb >= kOrbCount ? -1.0f : kOrbInterval;
        }
    }
    for (int i = 0; i < kOrbCount; ++i) {
        if (OrbitProjectile* orb = HeldOrb(i)) orb->m_orbitCentre = centre;
    }
}

// Launches one held orb towards the nearest player; an empty slot does nothing. An offset of (3,
// 4, 0) has length 5 and gives a velocity of (11.4, 15.2). A zero offset skips the division and
// launches with no speed.
void GulperMage::Throw(int index, bool withSound) {
    OrbitProjectile* orb = HeldOrb(index);
    if (!orb) return;
    qzVec3 aim;
    NearestPlayerPosition(aim);
    aim += kAimRaise;
    qzVec3 d = aim - orb->GetPosition();
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length > 0.0f) d = d * (1.0f / length);
    orb->Launch(qzVec3(kThrowSpeed * d.x, kThrowSpeed * d.y, 0.0f));
    if (d.y > 0.0f) orb->FlipVertical();
    // Emptying the slot stops UpdateOrbs from moving this orb's centre and lets a later summon use
    // the slot.
    qzEntityRef::Set(&m_orbs[index], nullptr);
    if (!withSound) return;
    m_sound.StopByKey(kSoundThrow, true);
    m_sound.Play(0, kSoundThrow);
}

void GulperMage::Hover() {
    const float t = m_stateMachine.GetStateTime();
    // Refills wait for two darts. After a cast that threw everything, the first hover darts (count
    // 1), the second finds no orbs, resets m_nextOrb and darts (count 2), and the third starts the
    // timer here. The first filling skips this because the timer starts out armed.
    if (m_nextOrb == 0 && m_summonTimer <= 0.0f && m_dartCount > 1) {
        m_dartCount = 0;
        m_summonTimer = kFirstOrb;
    }
    FaceNearestPlayer(0.0f);
    SetPosition(qzVec3(m_pBody->GetPosition().x, m_anchor.y + kHoverBob * std::sin(2.0f * kPi * t / kHoverTime), 0.0f));
    const bool pastEdge = IsPastEdgeBehind();
    // Being past the edge behind it cuts the hover short and also rules out a cast below, so it
    // darts instead.
    if (t < kHoverTime && !pastEdge) return;
    if (m_nextOrb >= kOrbCount && m_dartCount >= 1 && !pastEdge) {
        if (HeldOrbCount() > 0) {
            RequestState(kStateCast);
            return;
        }
        m_nextOrb = 0;
    }
    RequestState(kStateDart);
}

// Goes right by default, and towards the target when that is over kFarTarget away or the probe
// point lies right of the view. A dart covers 15 * 0.7 = 10.5 units, so the 11.2 probe sits just
// beyond its end. With no player, the last m_targetX is used.
void GulperMage::EnterDart() {
    ++m_dartCount;
    m_pAnim->Play("swim", -1, 1.0f);
    if (const Player* player = GetNearestPlayer()) m_targetX = player->GetPosition().x;
    m_targetHeight = m_home.y;
    const float x = GetPosition().x;
    float direction = 1.0f;
    if (std::fabs(x - m_targetX) > kFarTarget) {
        direction = m_targetX < x ? -1.0f : 1.0f;
    } else {
        const qzGameCamera* camera = m_env->m_camera;
        if (camera && camera->IsRightOfView(GetPosition() + qzVec3(kRightProbe, 0.0f, 0.0f), 0.0f, 1.0f)) {
            direction = m_targetX > x ? 1.0f : -1.0f;
        }
    }
    SetBodyVelocity(kDartSpeed * direction, 0.0f);
    if (direction < 0.0f) FaceLeft();
    else FaceRight();
}

void GulperMage::Cast() {
    m_castTimer -= m_frameDt;
    // Until the hold ends the body keeps drifting and nothing is thrown; from then on it stands
    // still and releases at most one orb per update.
    if (m_stateMachine.GetStateTime() > kCastHold) {
        m_pBody->SetVelocityY(0.0f);
        for (int i = 0; i < kOrbCount; ++i) {
            const OrbitProjectile* orb = HeldOrb(i);
            if (!orb) continue;
            // The orbit angle can run past a full turn, so it is reduced first: 6.4 becomes about
            // 0.12 and falls inside the window.
            const float angle = std::fmod(orb->m_orbitAngle, 2.0f * kPi);
            if (angle >= -kFrontWindow && angle <= kFrontWindow) {
                Throw(i, true);
                break;
            }
        }
    }
    if (m_stateMachine.GetStateTime() >= kCastTime) RequestState(kStateReturn);
}

void GulperMage::Return() {
    const float t = m_stateMachine.GetStateTime();
    const qzVec3 body = m_pBody->GetPosition();
    // Height comes from the velocity while x is written directly as a sway around m_anchor.x,
    // starting to the left.
    m_pBody->SetVelocityY(body.y > m_home.y ? -kReturnSpeed : kReturnSpeed);
    qzVec3 at(m_anchor.x + kReturnSway * std::sin(-kPi * t / kDartTime), body.y, 0.0f);
    if (std::fabs(at.y - m_home.y) <= kReturnSnap) {
        at.y = m_home.y;
        SetPosition(at);
        SetBodyVelocity(0.0f, 0.0f);
        RequestState(kStateHover);
        return;
    }
    SetPosition(at);
}

void GulperMage::OnStateEnter() {
    switch (GetState()) {
        case kStateHover:
            FaceNearestPlayer(0.0f);
            m_pAnim->Play("idle", -1, 1.0f);
            SetBodyVelocity(0.0f, 0.0f);
            m_anchor.y = GetPosition().y;
            break;
        case kStateDart: EnterDart(); break;
        case kStateCast: {
            m_castTimer = 0.0f;
            m_pAnim->Play("idle", -1, 1.0f);
            // Clearing the count forces at least one dart before another cast, even if orbs are
            // left over.
            m_dartCount = 0;
            m_anchor.x = GetPosition().x;
            m_sound.Play(0, kSoundCast);
            const uint32_t draw = qzRandomInt();
            const float s = draw % 2 == 0 ? -1.0f : 1.0f;
            SetBodyVelocity(0.0f, kCastRise * s);
            FaceNearestPlayer(0.0f);
            const float speed = IsFacingLeft() ? kCastSpeed : -kCastSpeed;
            for (int i = 0; i < kOrbCount; ++i) {
                if (OrbitProjectile* orb = HeldOrb(i)) orb->m_angularSpeed = speed;
            }
            break;
        }
        case kStateReturn: m_anchor.x = GetPosition().x; break;
        case kStateDying:
            m_combat.m_bIgnoreHits = 1;
            // Releases the orbs before the base class handles the death, silently so that up to
            // five throw sounds do not pile up.
            for (int i = 0; i < kOrbCount; ++i) Throw(i, false);
            Enemy::OnStateEnter();
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void GulperMage::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateHover: Hover(); break;
        case kStateDart:
            // Takes x from the body so the dart velocity carries it sideways, and replaces only
            // the height; the wave completes one cycle in kDartTime, ending near the base height
            // that the next hover adopts.
            SetPosition(qzVec3(m_pBody->GetPosition().x, m_anchor.y + kDartBob * std::sin(-2.0f * kPi * t / kDartTime), 0.0f));
            if (t >= kDartTime) RequestState(kStateHover);
            break;
        case kStateCast: Cast(); break;
        case kStateReturn: Return(); break;
        default: Enemy::OnStateUpdate(); break;
    }
}
