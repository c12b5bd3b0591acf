/*
 * Alternates between a timed wait and a short opening, and fires one bullet as it opens. The
 * constructor turns spawn properties into an aim, a timing and shot speeds, places the shell on
 * floor or ceiling and looks for water once. After that the states do the work: entering the
 * shooting state calls Fire, which takes its sideways speed from the current aim and then moves
 * the aim on for the next shot.
 */
#include "enemies/BarnacleEnemy.h"

#include <cstdlib>
#include <cstring>

#include "combat/CombatSound.h"
#include "enemies/BarnacleBullet.h"
#include "enemies/EnemyBody.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kMuzzleRaise = 0.2f;
constexpr float kCeilingMuzzleDrop = 0.4f;
constexpr float kCeilingAirFactor = -0.48f;
constexpr float kCeilingWaterFactor = -0.08f;
constexpr float kCentreSpread = 0.5f;
constexpr float kWaterProbeHalf = 0.5f;
const qzVec3 kSpriteOffset(0.0f, 0.0f, 2.0f);
}  // namespace

BarnacleEnemy::BarnacleEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("BarnacleEnemy", env, spawnPoint, position) {
    if (spawnPoint) {
        if (const char* direction = spawnPoint->GetProperty("SHOTDIR")) {
            struct Choice {
                const char* key;
                int32_t aim;
                bool fixed;
            };
            // The first three keys hold one aim for good, while the START keys only choose where
            // the cycle begins. Text that matches none of them leaves the default: start left and
            // cycle.
            static constexpr Choice kChoices[] = {{"LEFT", kAimLeft, true},       {"RIGHT", kAimRight, true},
                                                  {"CENTER", kAimCentre, true},   {"START_TWO", kAimRight, false},
                                                  {"START_THREE", kAimCentre, false}};
            for (const Choice& choice : kChoices) {
                if (std::strcmp(direction, choice.key) != 0) continue;
                m_aim = choice.aim;
                m_fixedAim = choice.fixed;
            }
        }
        m_inOrder = spawnPoint->GetProperty("IN_ORDER") != nullptr;
        m_reverse = spawnPoint->GetProperty("REVERSE") != nullptr;
    }
    m_stateMachine.RequestState(kStateWait);
    m_palette = kPaletteIndex;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("idle", -1, 1.0f, true);
    m_pAnim->m_localOffset = kSpriteOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position,
                                                                  env->m_physicsWorld, nullptr, 0.0f, 0);
    body->SetFilter(0, kEnemyBodyMask);
    m_pBody = body;
    AttachPhysics(body);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 2.0f, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    m_objectType = OBJECTTYPE_BARNACLE_ENEMY;
    CreateCharacter();
    ReadLevelKeys();
    // For a ceiling the shell is moved up by half its height plus 2.54, and the sprite is shifted
    // by the same half height. The body must exist by now because its size is read here.
    if (scale.y < 0.0f) {
        FlipVertical();
        const float half = m_pBody->GetHalfExtents().y;
        SetPosition(GetPosition() + qzVec3(0.0f, half + kCeilingDrop, 0.0f));
        m_pAnim->m_localOffset = qzVec3(0.0f, half, kSpriteOffset.z);
    }
    // The probe comes after the ceiling shift so that it tests the final place. The result is kept
    // for good: water that rises or falls later does not change the shots.
    qzBox probe;
    probe.Set(GetPosition(), kWaterProbeHalf, kWaterProbeHalf, kWaterProbeHalf);
    qzAabbQueryResult found;
    env->m_physicsWorld->QueryAABB(probe, kWaterCategory, found, false);
    m_inWater = found.m_hit != 0;
}

void BarnacleEnemy::ReadLevelKeys() {
    if (!m_spawnPoint) return;
    // A missing key leaves the member's default alone, but text that isn't a number reads as 0
    // through atof.
    auto number = [this](const char* key, float& out) {
        if (const char* text = m_spawnPoint->GetProperty(key)) out = static_cast<float>(std::atof(text));
    };
    number("TIME", m_period);
    number("TIME_OFFSET", m_firstOffset);
    number("TRIGGER_RANGE_X", m_triggerRange);
    number("VEL_X", m_shotSpeedX);
    number("VEL_Y", m_shotSpeedY);
}

float BarnacleEnemy::ShotSpeedX() {
    // Normally aims 0, 1, 2 mean left, right, centre. IN_ORDER swaps the last two, so the same
    // counting sweeps left, centre, right.
    const bool centre = m_inOrder ? m_aim == kAimRight : m_aim == kAimCentre;
    const bool right = m_inOrder ? m_aim == kAimCentre : m_aim == kAimRight;
    // A centre shot isn't quite straight: it drifts at a random speed of up to 0.5 to either side.
    if (centre) return qzRandomRange(-kCentreSpread, kCentreSpread);
    return right ? m_shotSpeedX : -m_shotSpeedX;
}

void BarnacleEnemy::Fire() {
    qzVec3 start = GetPosition() + qzVec3(0.0f, kMuzzleRaise, 0.0f);
    // On a floor in air the lift is the fixed 25 and VEL_Y is not used; against the bullet's
    // gravity of 50 that climbs 25 * 25 / 100 = 6.25 units.
    float vy = m_inWater ? m_shotSpeedY : kAirLift;
    if (IsFlippedVertical()) {
        start.y -= kCeilingMuzzleDrop;
        // The factors are negative, so ceiling shots go down: the default 25 gives -12 in air and
        // -2 in water. The muzzle ends up 0.2 below the shell's position, 0.2 - 0.4.
        vy = m_shotSpeedY * (m_inWater ? kCeilingWaterFactor : kCeilingAirFactor);
    }
    const float vx = ShotSpeedX();
    PlayCombatSound(&m_sound, kShotSound);
    qzEntity::AddChild(m_env->GetRootEntity(), new BarnacleBullet(m_env, start, qzVec3(vx, vy, 0.0f), m_inWater));
    if (m_fixedAim) return;
    // The aim moves on after the shot, so the first bullet uses the starting aim. It wraps at both
    // ends: 0, 1, 2, 0 forward and 0, 2, 1, 0 in reverse.
    if (m_reverse) m_aim = m_aim == 0 ? 2 : m_aim - 1;
    else m_aim = m_aim == 2 ? 0 : m_aim + 1;
}

void BarnacleEnemy::OnStateEnter() {
    switch (GetState()) {
        case kStateWait:
            if (qzPhysicsCharacter* character = m_pBody->AsCharacter()) character->m_velocity = qzVec3();
            m_pAnim->Play("idle", -1, 1.0f);
            break;
        case kStateShoot:
            m_pAnim->Play("open", -1, 1.0f);
            // Firing on entry gives exactly one bullet per opening, however long the state lasts.
            Fire();
            break;
        case kStateNormal: RequestState(kStateWait); break;  // back from a stun: the firing cycle goes on
        default: Enemy::OnStateEnter(); break;
    }
}

void BarnacleEnemy::OnStateUpdate() {
    switch (GetState()) {
        case kStateWait:
            // TIME_OFFSET shortens only the wait before the first shot: with TIME 2 and an offset
            // of 0.5 it comes after 1.5 s, and later waits last 2 s. A range of 0 needs no player
            // near. Otherwise the shell stays ready when the time is up and fires as soon as a
            // player is in range.
            if (m_stateMachine.GetStateTime() > m_period - m_firstOffset &&
                (m_triggerRange == 0.0f || IsAnyPlayerWithinRangeX(m_triggerRange, false))) {
                m_firstOffset = 0.0f;
                RequestState(kStateShoot);
            }
            break;
        case kStateShoot:
            // The opening adds its 0.5 s to the period, so the default of 1 s gives a shot about
            // every 1.5 s.
            if (m_stateMachine.GetStateTime() > kOpenTime) RequestState(kStateWait);
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}
