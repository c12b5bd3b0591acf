/*
 * Moves a flame along floors, walls and ceilings by steering a physics character whose own gravity
 * vector serves as the pull toward the current surface. Update advances the trail, then either
 * waits for a landing or lets Crawl turn velocity and pull at corners, and checks for stillness
 * after the base update. The steps share that gravity, the velocity and the touching flags of this
 * frame and the one before. The trail kind moves by the same rules but is invisible and strikes
 * through the explosions SpawnTrailExplosion drops.
 */
#include "heroes/PlagueTracer.h"

#include "combat/Explosion.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzFixtureFilter.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace plague_tracer {
constexpr const char* kRect = "world_collision";
const qzVec3 kFallbackHalf(0.4f, 0.4f, 0.5f);
constexpr float kTrailDrop = 0.4f, kTrailSide = 0.4f, kTrailCeiling = 0.6f;
constexpr int32_t kTrailBlastKind = 5;
constexpr uint32_t kTrailFlags = 0x2000400;
constexpr float kTrailRehit = 1.0f / 3.0f;
}  // namespace plague_tracer
using namespace plague_tracer;

namespace flame_crawl {
// The component comes back even when the bank is absent, so callers need no null check; it then
// has no animation to show.
qzAnimComponent* MakeSprite(qzEntity* owner, bool backwards) {
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (qzFileReader::IsInData(kBank)) {
        anim->SetAnb(kBank);
        anim->Play(kSequence, -1, backwards ? -1.0f : 1.0f);
    } else {
        qzLog("flame: the bank \"%s\" is not in the data; the flame has no look\n", kBank);
    }
    anim->StoreOffset(qzVec3(0.0f, 0.0f, kDepth));
    anim->SetParent(&owner->m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    anim->m_sprite.m_stencilMask = 1;
    return anim;
}

qzPhysicsCharacter* MakeBody(qzAnimComponent* anim, qzEntity* owner, const qzVec3& position) {
    qzPhysicsWorld* world = owner->m_env->m_physicsWorld;
    if (anim->FindPropertyByName(kRect)) {
        return qzPhysicsUtils::CreateFromAnimRect(anim, owner, kRect, position, world, nullptr, 1.0f, 0);
    }
    qzLog("flame: \"%s\" has no \"%s\" rectangle; a small box stands in\n", kBank, kRect);
    return qzPhysicsUtils::CreateCharacter(world, position, kFallbackHalf, owner, 1.0f, 0, true);
}

// Exact equality is the test, so the slightest drift counts as movement. stillTime is a running
// total that movement does not reset: pauses of 0.15 s and 0.11 s together pass the 0.25 s limit.
bool StoodStill(qzEntity* owner, qzVec3& lastPosition, float& stillTime) {
    const qzVec3 position = owner->GetPosition();
    if (position == lastPosition) stillTime += owner->m_frameDt;
    lastPosition = position;
    return stillTime > kStillLimit;
}
}  // namespace flame_crawl

const HitDesc PlagueTracer::kHit = HitRow(1.0f, 100.0f, 0.25f, 0.75f, 0, 2, 0.0f, 1.0f, 0x2002);

// The last lines turn attachHint into the first pull. A hint of (-1, 0, 0) gives -4 on x and (0,
// 0.5, 0) gives +2 on y, while (0, -1, 0) and the zero vector both give -80, the falling state. A
// hint with only z set gives no pull.
PlagueTracer::PlagueTracer(qzEnv* env, const qzVec3& position, const qzVec3& direction, const qzVec3& attachHint,
                           int32_t kind, int32_t playerIndex)
    : qzEntity(env, nullptr), m_direction(direction), m_combatCore(this), m_kind(kind) {
    m_objectType = kObjectType;
    m_pAnim = flame_crawl::MakeSprite(this, direction.x < 0.0f || direction.y < 0.0f);
    m_pCharacter = flame_crawl::MakeBody(m_pAnim, this, position);
    m_pCharacter->SetFilter(0, kBodyMask);
    m_pCharacter->m_gravity.y = 0.0f;
    m_pCharacter->m_pushing = 1;
    // The body's mask 0x8285 lacks bit 0x20, so this separate sensor of the same size is what
    // reports that category to OnContactBegin. Update has to carry it along.
    m_pSensor = qzPhysicsUtils::CreateSensorBox(env->m_physicsWorld, position, m_pCharacter->GetHalfExtents(), this);
    m_pSensor->SetGravityScale(0.0f);
    m_pSensor->SetFilter(0, kSensorMask);
    m_pSensor->m_pContactListener = this;

    AttachPhysics(m_pCharacter);
    AddComponent(m_pSensor, true);
    AddComponent(m_pAnim, true);
    AddComponent(&m_combatCore, false);

    m_combatCore.Init(env, m_pAnim, 0.0f, 0, kAttackMask);
    m_combatCore.SetAttack(kHit);
    m_combatCore.SetAttackPlayerIndex(playerIndex);
    m_cullMode = 4;
    SetPosition(position);

    // m_speed must change before the launch velocity is computed from it. The runner's own attack
    // is off, yet its hit info still feeds its explosions.
    if (kind == kTracerKindTrail) {
        m_speed = kHiddenSpeed;
        m_pAnim->SetVisible(false);
        m_combatCore.SetAttackActive(false);
    }
    SetCrawlVelocity(direction.x * m_speed, direction.y * m_speed);
    m_turned = false;
    // The hint says which way the flame is pulled: toward a wall, by a small pull, or falling.
    if (attachHint.x != 0.0f) SetCrawlAcceleration(4.0f * attachHint.x, 0.0f);
    else if (attachHint.y <= -1.0f || (attachHint.y == 0.0f && attachHint.z == 0.0f)) SetCrawlAcceleration(0.0f, kFalling);
    else if (attachHint.y != 0.0f) SetCrawlAcceleration(0.0f, 4.0f * attachHint.y);
    else SetCrawlAcceleration(0.0f, 0.0f);
}

PlagueTracer::~PlagueTracer() {
    if (m_pSensor) m_pSensor->m_pContactListener = nullptr;
}

qzVec3 PlagueTracer::GetAcceleration() const { return m_pCharacter->m_gravity; }
qzVec3 PlagueTracer::GetVelocity() const { return m_pCharacter->GetVelocity(); }
uint8_t PlagueTracer::Touching() const { return m_pCharacter->m_touchingFlags; }
uint8_t PlagueTracer::TouchedBefore() const { return m_pCharacter->m_prevTouchingFlags; }

// Keeps z and marks a turn, which makes the remaining contact rules in Crawl stand down.
// SetCrawlAcceleration leaves that mark alone, so merely renewing a pull blocks nothing.
void PlagueTracer::SetCrawlVelocity(float x, float y) {
    const qzVec3 v = m_pCharacter->GetVelocity();
    m_pCharacter->SetVelocity(x, y, v.z);
    m_turned = true;
}

void PlagueTracer::SetCrawlAcceleration(float x, float y) {
    m_pCharacter->m_gravity.x = x;
    m_pCharacter->m_gravity.y = y;
}

void PlagueTracer::Update(float dt) {
    m_trailTimer -= dt;
    m_pSensor->SetPosition(GetPosition());
    if (m_kind == kTracerKindTrail) {
        SpawnTrailExplosion();
        if (m_localTime >= kTrailStop) {
            m_pCharacter->SetVelocity(0.0f, 0.0f, 0.0f);
            m_pCharacter->SetAcceleration(qzVec3());
        }
    }
    // Falling is -80 and the floor pull -79, so a flame held to a floor still passes this test. A
    // falling flame that lands gets -32 here and starts to crawl on the next update.
    if (GetAcceleration().y > kFalling) {
        Crawl();
    } else if (Touching() & kTouching_Down) {
        SetCrawlAcceleration(0.0f, -kPull);
    }
    if (m_localTime > (m_kind == kTracerKindTrail ? kTrailLife : kLife)) Kill();

    qzEntity::Update(dt);

    if (flame_crawl::StoodStill(this, m_lastPosition, m_stationaryTime)) {
        // A count of 10 is past kTrailMax (2), so a stalled runner drops nothing more, but its age
        // limit of 1.1 s still applies.
        if (m_kind == kTracerKindTrail) m_trailCount = kTrailStopped;
        else Kill();
    }
}

// The crawl rules in their order; each reads the controller afresh, so a later rule sees an earlier change, and
// a rule that turned the flame keeps the later contact rules from turning it again.
void PlagueTracer::Crawl() {
    // Around a block, clockwise from its top at speed 11.5: past the right edge A gives velocity
    // (0, -11.5) and pull (-32, 0); past the bottom F gives (-11.5, 0) and (0, 32); past the left
    // edge H gives (0, 11.5) and (32, 0); back at the top G gives (11.5, 0) and (0, -32).
    const float s = m_speed;
    const uint8_t now = Touching(), before = TouchedBefore();
    m_turned = false;
    auto acc = [this] { return GetAcceleration(); };
    auto vel = [this] { return GetVelocity(); };
    // A: ran off the end of a floor: down its side, pulled toward it.
    if (!(now & kTouching_Down) && (before & kTouching_Down) && acc().y < 0.0f) {
        SetCrawlAcceleration(vel().x < 0.0f ? kPull : -kPull, 0.0f);
        SetCrawlVelocity(0.0f, -s);
    }
    // An inner corner: a flame running left on a floor is pulled down, so the wall sends it up;
    // one coming along a ceiling is sent down. Once it is on the wall the y pull is 0, and only
    // the sideways pull is renewed.
    if ((now & kTouching_Left) && !m_turned) {  // B
        if (acc().y > 0.0f) SetCrawlVelocity(0.0f, -s);
        else if (acc().y < 0.0f) SetCrawlVelocity(0.0f, s);
        SetCrawlAcceleration(-kPull, 0.0f);
    }
    if ((now & kTouching_Down) && !m_turned) {  // C
        if (acc().x < 0.0f) SetCrawlVelocity(s, 0.0f);
        else if (acc().x > 0.0f) SetCrawlVelocity(-s, 0.0f);
        SetCrawlAcceleration(0.0f, kFloorPull);
    }
    if ((now & kTouching_Right) && !m_turned) {  // D
        if (acc().y > 0.0f) SetCrawlVelocity(0.0f, -s);
        else if (acc().y < 0.0f) SetCrawlVelocity(0.0f, s);
        SetCrawlAcceleration(kPull, 0.0f);
    }
    if ((now & kTouching_Up) && !m_turned) {  // E
        if (acc().x < 0.0f) SetCrawlVelocity(s, 0.0f);
        else if (acc().x > 0.0f) SetCrawlVelocity(-s, 0.0f);
        SetCrawlAcceleration(0.0f, kPull);
    }
    if (now == 0) {
        if (before & kTouching_Left) {  // F
            // Velocity has to be read before the next line replaces it: its sign tells whether the
            // flame left the wall at the bottom or at the top.
            SetCrawlAcceleration(0.0f, (acc().x < 0.0f && vel().y <= 0.0f) ? kPull : -kPull);
            SetCrawlVelocity(-s, 0.0f);
        }
        if (before & kTouching_Right) {  // G
            SetCrawlAcceleration(0.0f, (acc().x > 0.0f && vel().y <= 0.0f) ? kPull : -kPull);
            SetCrawlVelocity(s, 0.0f);
        }
        if (before & kTouching_Up) {  // H
            SetCrawlAcceleration(vel().x < 0.0f ? kPull : -kPull, 0.0f);
            SetCrawlVelocity(0.0f, s);
        }
    }
}

void PlagueTracer::SpawnTrailExplosion() {
    const qzVec3 acc = GetAcceleration();
    // A runner pulled downward ends at a wall, but the call goes on, so a blast that is due still
    // drops.
    if (acc.y < 0.0f && (Touching() & (kTouching_Left | kTouching_Right))) Kill();
    // The timer starts at 1/15 s and restarts at 7/60 s, so the two blasts come at roughly 0.07 s
    // and 0.18 s, before the stop at 0.4 s.
    if (m_trailTimer > 0.0f || m_trailCount >= kTrailMax) return;
    auto* blast = new Explosion(m_env, GetPosition() + qzVec3(0.0f, -kTrailDrop, 0.0f), kTrailBlastKind, true, 0.0f,
                                false, -1);
    const HitInfo& own = m_combatCore.GetAttackHitInfoConst();
    blast->SetKnockback(own.desc.direction.x);
    blast->MakePlayerBomb();
    HitInfo& attack = blast->m_combat.GetAttackHitInfo();
    attack.attackId = own.attackId;  // one damage timeout per target for the whole trail
    attack.desc.flags |= kTrailFlags;
    attack.desc.damage = 1.0f;
    attack.desc.rehitTime = kTrailRehit;
    attack.rehitTime = kTrailRehit;
    blast->SetAttackPlayerIndex(own.playerIndex);
    blast->m_pAnim->m_localOffset.z += m_pAnim->m_localOffset.z - m_baseDepth;
    blast->m_pAnim->m_rotation += m_pAnim->m_rotation;
    // The blast was created 0.4 below the runner. A wall adds 0.4 sideways toward it; a ceiling
    // adds 0.6 upward, so a runner at height 5 places it at 5.2.
    qzVec3 at = blast->GetPosition();
    if (acc.x < 0.0f) {
        blast->m_transform.m_rotation = -kPi / 2.0f;
        at.x -= kTrailSide;
    } else if (acc.x > 0.0f) {
        blast->m_transform.m_rotation = kPi / 2.0f;
        at.x += kTrailSide;
    } else if (acc.y > 0.0f) {
        blast->m_transform.m_rotation = kPi;
        at.y += kTrailCeiling;
    }
    blast->SetPosition(at);
    qzEntity::AddChild(m_env->GetRootEntity(), blast);
    ++m_trailCount;
    m_trailTimer = kTrailInterval;
}

void PlagueTracer::OnContactBegin(const qzContactInfo& info) {
    const uint32_t category = info.m_pOtherFixture ? qzFixtureGetFilter(info.m_pOtherFixture).m_categoryBits
                              : info.m_pOther                ? info.m_pOther->GetCategoryBits()
                                                             : 0u;
    if (category & kEndingCategories) Kill();
}
