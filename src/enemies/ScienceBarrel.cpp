/*
 * Runs a barrel that hits break open and that then launches the hero standing on it. The
 * constructor settles the target and derives the orientation from it, which picks the row of
 * sequence names used from then on. Once the barrel is open, Update looks for a hero to capture; a
 * capture starts two countdowns, these start the intro and launch sequences, and the launch
 * sequence itself marks the moment of the shot. Hits come in through the combat core, whose health
 * decides whether the barrel is open, and each starts a shake that Jolt plays out.
 */
#include "enemies/ScienceBarrel.h"

#include <cmath>
#include <cstring>

#include "combat/CombatSound.h"
#include "combat/Debris.h"
#include "objects/StandingBody.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzRenderPass.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kBarrelShiftLeft = 2.4f;
const qzVec3 kBarrelAnimOffset(0.0f, 0.0f, 3.5f);
const qzVec3 kBarrelCoverOffset(-0.1f, 0.2f, 3.4f);
constexpr float kBarrelLeftAnimX = -0.1f;
constexpr uint32_t kBarrelCategory = 4;
constexpr uint32_t kBarrelExplosionTeam = 4;
constexpr int32_t kBarrelKindIgnored = 2;
constexpr uint32_t kBarrelAccept = 0x21;
constexpr float kBarrelHitShake = 0.25f, kBarrelHitIntensity = 35.0f;
constexpr float kBarrelBreakShake = 0.4f, kBarrelBreakIntensity = 50.0f;
constexpr float kBarrelShakeScale = 0.04f;
constexpr float kBarrelBurstLift = 0.5f;
constexpr float kBarrelCatchX = 1.2f, kBarrelCatchY = 1.6f, kBarrelHeroInset = 0.05f;
constexpr int32_t kBarrelBreakSound = 283, kBarrelShootSound = 145, kBarrelCatchSound = 202;
}  // namespace

ScienceBarrel::ScienceBarrel(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("ScienceBarrel", env, spawnPoint, position) {
    const qzVec3 at(position.x - kBarrelShiftLeft, position.y, position.z);
    SetPosition(at);
    m_cullMode = 1;
    m_objectType = OBJECTTYPE_SCIENCE_BARREL;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->m_localOffset = kBarrelAnimOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pCoverAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pCoverAnim->SetAnb(kBank);
    m_pCoverAnim->m_localOffset = kBarrelCoverOffset;
    m_pCoverAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pCoverAnim->Play("coverDamage0", -1, 1.0f);

    if (spawnPoint) {
        // Directions are measured from the unshifted node, the orientation below from the shifted
        // barrel. With "up" the target lies 2.4 to the side, within the 4.8 limit, so height
        // decides; "left" lies 10.4 away and "right" 15.2, so both count as sideways.
        const qzVec3 node = position;
        if (const char* out = spawnPoint->GetProperty("out")) {
            qzVec3 named;
            if (env->m_pSpawnManager && env->m_pSpawnManager->GetNamedPointPosition(out, named)) m_target = named;
        }
        // Read after "out", so a recognised direction replaces the named point; other text leaves
        // that point in place.
        if (const char* dir = spawnPoint->GetProperty("dir")) {
            if (std::strcmp(dir, "up") == 0) m_target = node + qzVec3(0.0f, kTargetReach, 0.0f);
            else if (std::strcmp(dir, "down") == 0) m_target = node + qzVec3(0.0f, -kTargetReach, 0.0f);
            else if (std::strcmp(dir, "left") == 0) m_target = node + qzVec3(-kTargetReach, 0.0f, 0.0f);
            else if (std::strcmp(dir, "right") == 0) m_target = node + qzVec3(kTargetReach, 0.0f, 0.0f);
        }
    }
    FaceRight();
    // A target of zero on all three axes counts as none, and the barrel then keeps its default kUp
    // and faces right.
    if (m_target.x != 0.0f || m_target.y != 0.0f || m_target.z != 0.0f) {
        if (std::fabs(m_target.x - at.x) > kVerticalReach) {
            m_orientation = m_target.x < at.x ? kLeft : kRight;
            if (m_orientation == kLeft) FaceLeft();
        } else {
            m_orientation = m_target.y < at.y ? kDown : kUp;
        }
    }
    // Must come before the rest offsets are stored at the end, because Jolt puts the sprite back
    // to those.
    if (m_orientation == kLeft) m_pAnim->m_localOffset.x = kBarrelLeftAnimX;

    m_combatCore.Init(env, m_pAnim, 3.0f, kBarrelExplosionTeam, 0);
    m_combatCore.m_bMinimumDamage = true;
    m_pAnim->Play(kSequenceNames[m_orientation][0], -1, 1.0f);
    // OnKilled stores this 1 when the cover bursts. Zero health makes IsOpen true from the start,
    // so the barrel returns open and without its cover. It follows Init, which is given the full
    // 3.
    if (spawnPoint && spawnPoint->m_objectValues[0] == 1.0f) {
        m_combatCore.m_health = 0.0f;
        m_combatCore.m_bIgnoreHits = 1;
        m_pCoverAnim->SetVisible(false);
    }
    AddComponent(&m_soundEmitter, false);
    m_pBarrelBody = AttachStandingBody(this, m_pAnim, at, kBarrelCategory, 0);
    AddComponent(m_pAnim, true);
    AddComponent(m_pCoverAnim, true);
    AddComponent(&m_combatCore, false);
    m_animOffset = m_pAnim->m_localOffset;
    m_coverOffset = m_pCoverAnim->m_localOffset;
}

ScienceBarrel::~ScienceBarrel() {
    // The emitter and the combat core are members, destroyed before the base class part, so they
    // leave the component list while they still exist.
    m_soundEmitter.StopAll();
    RemoveComponent(&m_combatCore);
    RemoveComponent(&m_soundEmitter);
}

uint32_t ScienceBarrel::GetHitResponse(const HitInfo& hit) {
    if (hit.desc.attackKind == kBarrelKindIgnored || m_combatCore.GetStateFlag()) return 0;
    return kBarrelAccept;
}

void ScienceBarrel::StartShake(float seconds, float intensity) {
    m_shakeTime = seconds;
    m_shake.SetIntensity(intensity);
    m_shake.SetDuration(seconds);
}

// The look follows the health left: at 2 the cover plays "coverDamage1", at 1 "coverDamage2". A
// look already playing is not restarted, but the shake and the debris come with each call.
void ScienceBarrel::OnDamaged(HitInfo&) {
    StartShake(kBarrelHitShake, kBarrelHitIntensity);
    const char* look = m_combatCore.m_health == 1.0f ? "coverDamage2" : "coverDamage1";
    if (!m_pCoverAnim->IsSequence(look)) m_pCoverAnim->Play(look, -1, 1.0f);
    Debris::SpawnBarrelCover(m_env, GetPosition() + m_coverOffset);
}

void ScienceBarrel::OnKilled(HitInfo&) {
    StartShake(kBarrelBreakShake, kBarrelBreakIntensity);
    m_combatCore.m_bIgnoreHits = 1;
    m_pAnim->Play(kSequenceNames[m_orientation][0], -1, 1.0f);
    // The spawn point outlives this object's state, so the next barrel built from it reads the 1
    // and starts open.
    if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 1.0f;
    PlayCombatSound(&m_soundEmitter, kBarrelBreakSound);
    m_pCoverAnim->SetVisible(false);
    const qzVec3 cover = GetPosition() + m_coverOffset;
    Debris::SpawnBarrelCovers(m_env, cover.x, cover.y + kBarrelBurstLift, cover.z);
}

// Runs while the launch sequence is the current one. The sequence's "shoot" property may hold for
// several frames, so m_hasShot lets it act once. A hero who has left the held state meanwhile is
// not launched, though the shot still sounds. When the sequence ends, the open idle returns and
// Update can capture again.
void ScienceBarrel::Launching() {
    Player* hero = PlayerUtil::GetPlayer(0);
    if (!m_hasShot && m_pAnim->GetPropertyBool("shoot")) {
        m_hasShot = true;
        if (hero && hero->GetState() == kHeroHeldState) hero->RequestState(kHeroLaunchedState);
        PlayCombatSound(&m_soundEmitter, kBarrelShootSound);
    }
    if (!m_pAnim->IsPlaying()) {
        m_pAnim->Play(kSequenceNames[m_orientation][0], -1, 1.0f);
        m_hasShot = false;
    }
}

void ScienceBarrel::Capture() {
    Player* hero = PlayerUtil::GetPlayer(0);
    if (!hero) return;
    const qzVec3 barrel = GetPosition() + m_pAnim->m_localOffset;
    const qzVec3 at = hero->GetPosition();
    // The hero must be within 1.2 sideways and 1.6 in height of the drawn barrel, and also idle
    // while something touches the body's top, so running or jumping across does not trigger a
    // capture.
    if (std::fabs(at.x - barrel.x) > kBarrelCatchX || std::fabs(at.y - barrel.y) > kBarrelCatchY) return;
    if (!(m_pBarrelBody->m_touchingFlags & kTouching_Up) || hero->GetState() != Player::kStateIdle) return;
    hero->PlaceAt(qzVec3(GetPosition().x - kBarrelHeroInset, at.y, 0.0f));
    hero->m_walkTarget = m_target;
    hero->m_stateFlags &= Player::kKeptStateFlags;
    hero->RequestState(kHeroHeldState);
    if (IsFacingLeft()) hero->FaceLeft();
    else hero->FaceRight();
    PlayCombatSound(&m_soundEmitter, kBarrelCatchSound);
    // A positive launch delay also keeps Update from calling Capture again during the wind-up.
    m_launchDelay = kLaunchDelay;
    m_introDelay = kIntroDelay;
    m_hasShot = false;
}

void ScienceBarrel::Jolt(float dt) {
    if (m_shakeTime <= 0.0f) return;
    m_shakeTime -= dt;
    // The offset is added to the stored rest position each time, so it cannot build up. The frame
    // in which the time runs out restores the rest position exactly; later calls return early.
    if (m_shakeTime > 0.0f) {
        m_shake.Update(dt);
        const qzVec3 offset = m_shake.GetOffset() * kBarrelShakeScale;
        m_pAnim->m_localOffset = m_animOffset + qzVec3(offset.x, offset.y, 0.0f);
        m_pCoverAnim->m_localOffset = m_coverOffset + qzVec3(offset.x, offset.y, 0.0f);
    } else {
        m_pAnim->m_localOffset = m_animOffset;
        m_pCoverAnim->m_localOffset = m_coverOffset;
    }
}

void ScienceBarrel::Update(float dt) {
    const char* const* row = kSequenceNames[m_orientation];
    // Tested before the countdowns, because m_launchDelay has already run out by the time the
    // launch sequence plays.
    if (m_pAnim->IsSequence(row[2])) {
        Launching();
    } else if (IsOpen()) {
        // Both delays run together from the capture: the intro starts after about 0.57 s and the
        // launch after about 1.23 s, which leaves the intro some 0.67 s.
        if (m_launchDelay > 0.0f) {
            if (m_introDelay > 0.0f) {
                m_introDelay -= dt;
                if (m_introDelay <= 0.0f) m_pAnim->Play(row[1], 1, 1.0f, true);
            }
            m_launchDelay -= dt;
            if (m_launchDelay <= 0.0f) m_pAnim->Play(row[2], 1, 1.0f, true);
        } else {
            Capture();
        }
    }
    Jolt(dt);
    LevelObject::Update(dt);
}
