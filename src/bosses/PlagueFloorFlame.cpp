/*
 * Moves a flame along whatever surface it touches by looking up its velocity in a rule table. It
 * first falls under its own gravity; once grounded that gravity is set to zero, and from the next
 * update on Crawl() compares the contact sides of this step and the previous one with the rules
 * for its direction. Update() ends the flame when its time is up or when it has stopped moving.
 */
#include "bosses/PlagueFloorFlame.h"

#include "heroes/PlagueTracer.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzPhysicsCharacter.h"

namespace plague_floor_flame {
// The velocities run along a surface at 10 and press into it at 1, so contact holds: on a floor
// the rightward flame gets (10, -1). The diagonal ones carry it round a corner.
struct Rule {
    uint8_t now;     // contact sides that must be touched now (0 with `none`: none at all)
    uint8_t before;  // sides touched in the previous step
    bool none;       // nothing touched now
    bool notNow;     // `before` set and `now` side not touched (ran off a surface)
    float vx, vy;
};
// In order: a later rule that applies overwrites an earlier one.
constexpr Rule kRightward[] = {
    {kTouching_Down, kTouching_Down, false, true, -10.0f, -10.0f},
    {kTouching_Left, 0, false, false, -1.0f, -10.0f},
    {kTouching_Down, 0, false, false, 10.0f, -1.0f},
    {kTouching_Right, 0, false, false, 1.0f, 10.0f},
    {kTouching_Up, 0, false, false, -10.0f, 1.0f},
    {0, kTouching_Left, true, false, -10.0f, 1.0f},
    {0, kTouching_Right, true, false, 10.0f, -1.0f},
    {0, kTouching_Up, true, false, 10.0f, 10.0f},
};
// Later rules win here too: with floor and left wall both touched, the floor's (-10, -1) is
// overwritten by the wall's (-1, 10) and the flame climbs.
constexpr Rule kLeftward[] = {
    {kTouching_Up, kTouching_Up, false, true, -10.0f, 10.0f},
    {kTouching_Right, 0, false, false, 1.0f, -10.0f},
    {kTouching_Down, 0, false, false, -10.0f, -1.0f},
    {kTouching_Left, 0, false, false, -1.0f, 10.0f},
    {kTouching_Up, 0, false, false, 10.0f, 1.0f},
    {0, kTouching_Left, true, false, -10.0f, -1.0f},
    {0, kTouching_Right, true, false, 10.0f, 1.0f},
    {0, kTouching_Down, true, false, 1.0f, -10.0f},
};

// The notNow test comes first because such a rule also fills `now`, which the last line would read
// the opposite way.
bool Applies(const Rule& rule, uint8_t now, uint8_t before) {
    if (rule.notNow) return !(now & rule.now) && (before & rule.before);
    if (rule.none) return now == 0 && (before & rule.before);
    return (now & rule.now) != 0;
}
}  // namespace plague_floor_flame
using namespace plague_floor_flame;

const HitDesc PlagueFloorFlame::kHit = HitRow(1.0f, 100.0f, 0.25f, 0.75f, 0, 2, 0.0f, 1.0f, 0x2);

PlagueFloorFlame::PlagueFloorFlame(qzEnv* env, const qzVec3& position, bool leftward)
    : qzEntity(env, nullptr), m_leftward(leftward) {
    m_pAnim = flame_crawl::MakeSprite(this, leftward);
    m_pCharacter = flame_crawl::MakeBody(m_pAnim, this, position);
    m_pCharacter->SetFilter(0, kBodyMask);
    if (leftward) m_transform.m_scale = qzVec3(-1.0f, 1.0f, 1.0f);  // the sprite follows the entity's scale
    // The body's gravity doubles as the phase: kFalling while dropping, 0 while crawling. Update()
    // tests for exactly 0.
    m_pCharacter->m_gravity.y = kFalling;
    m_pCharacter->SetVelocity(0.0f, 0.0f, 0.0f);
    m_combatCore.Init(env, m_pAnim, 0.0f, 0, 1);
    m_combatCore.SetAttack(kHit);
    AttachPhysics(m_pCharacter);
    AddComponent(m_pAnim, true);
    AddComponent(&m_combatCore, false);
    SetPosition(position);
}

void PlagueFloorFlame::Crawl() {
    const uint8_t now = m_pCharacter->m_touchingFlags, before = m_pCharacter->m_prevTouchingFlags;
    for (const Rule& rule : m_leftward ? kLeftward : kRightward) {
        // Running right off a ledge, `before` holds Down and `now` is 0, so the first rule gives
        // (-10, -10) and the flame curls back against the ledge's side. When no rule applies the
        // old velocity stands.
        if (Applies(rule, now, before)) m_pCharacter->SetVelocity(rule.vx, rule.vy, 0.0f);
    }
}

void PlagueFloorFlame::Update(float dt) {
    if (m_pCharacter->m_gravity.y == 0.0f) Crawl();
    else if (m_pCharacter->IsGrounded()) m_pCharacter->m_gravity.y = 0.0f;
    if (m_localTime > kLife) Kill();
    qzEntity::Update(dt);
    // m_lastPosition and m_stationaryTime carry this check's memory from one update to the next.
    if (flame_crawl::StoodStill(this, m_lastPosition, m_stationaryTime)) Kill();
}
