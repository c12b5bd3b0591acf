/*
 * Runs the gryphon as a loop of attacks: idle or recover plays out, ChooseAttack picks burst,
 * swipe or flap, and each of these returns to recover. The choice rests on m_lastAttack, which is
 * set on entering an attack, and on m_hard, which swaps the swipe for a wind-making flap. The wind
 * source and its particles are prepared once during construction and are active only while the
 * flap state lasts. StartDying and HitResponseOf take any Enemy and use nothing but its base
 * members.
 */
#include "enemies/GryphonEnemy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "combat/DeathDrop.h"
#include "combat/ParticleSpawn.h"
#include "enemies/EnemyBody.h"
#include "enemies/EnemyTiles.h"
#include "enemies/GryphonBall.h"
#include "media/PaletteManager.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzParticleEffectComponent.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
const qzVec3 kGryphonEnemyBodyHalf(0.8f, 0.8f, 1.0f);
const qzVec3 kGryphonEnemySpriteOffset(0.0f, -0.8f, 2.0f);
constexpr uint32_t kGryphonEnemyBodyCategory = 0x10;
constexpr uint32_t kGryphonFlags = 0x401C;
constexpr int32_t kHardBall = 0, kNormalBall = 1;
// Fireballs fly only inside these two windows of a burst.
constexpr float kWindows[2][2] = {{0.9f, 1.26667f}, {2.23333f, 2.6f}};
// The shot sound is played at ball counts 0 and 5 of a burst, not for each ball.
constexpr uint8_t kSecondVolley = 5;
constexpr float kHighHit = 2.0f;
constexpr int32_t kKindSwallowed = 4;
constexpr uint32_t kHitFlagThrough = 0x400;
constexpr uint32_t kResponseIgnored = 0x06, kGryphonEnemyResponseBlocked = 0x0A;
const qzVec3 kDropOffset(0.0f, 3.0f, 0.0f);
constexpr float kWindEffectDepth = 0.0001f;
constexpr float kDropSpreadX = 3.0f, kDropSpreadY = 2.0f;
}  // namespace

GryphonEnemy::GryphonEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("GryphonEnemy", env, spawnPoint, position) {
    const uint32_t playerType = PlayerSave::ActiveSlot().uPlayerType;
    // Decided once, from the active save's player type, and kept for the gryphon's life.
    m_hard = playerType == PLAYERTYPE_VOROZER || playerType == PLAYERTYPE_KING;
    m_palette = kPaletteIndex;
    // The presence of the property is enough; its value is not read.
    if (spawnPoint && spawnPoint->GetProperty("DARK")) m_palette = kDarkPaletteIndex;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    if (m_palette == kDarkPaletteIndex) {
        // Without a palette manager the sprite keeps its own colours, but m_palette still says
        // dark, and StartDying goes by that.
        if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
            m_pAnim->m_sprite.m_palette = palettes->GetPalette(kDarkPaletteIndex, false);
        }
    }
    m_pAnim->m_localOffset = kGryphonEnemySpriteOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pBody = qzPhysicsUtils::CreateBox(env->m_physicsWorld, kGryphonEnemyBodyHalf, position, this, 1.0f, 0, false);
    m_pBody->SetMass(kEnemyBodyMass);
    m_pBody->SetFilter(kGryphonEnemyBodyCategory, kEnemyBodyMask);
    AttachPhysics(m_pBody);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, kHealth, 2, 1);
    RefreshAttackShape(true);
    AddComponent(&m_combat, false);
    // Assigned, not or-ed in, so flags set earlier by the base constructor do not survive.
    m_enemyFlags = kGryphonFlags;
    m_objectType = OBJECTTYPE_GRYPHON_ENEMY;
    CreateCharacter();
    m_credits = spawnPoint && spawnPoint->GetProperty("credits");
    m_stateMachine.RequestState(kStateIdle);
    // The wind is set up before the facing, from the node's scale.
    if (m_hard) SetUpWind(scale.x < 0.0f ? -1.0f : 1.0f);
    if (scale.x < 0.0f) FaceLeft();
}

// The wind source is a member, so it has to leave both its registry and the component list before
// it is destroyed along with the gryphon.
GryphonEnemy::~GryphonEnemy() {
    m_windSource.Unregister();
    RemoveComponent(&m_windSource);
}

// Takes the facing as an argument because the constructor calls it before turning the gryphon. A
// property that is absent leaves the field's default; only the distance is given in tiles and
// converted.
void GryphonEnemy::SetUpWind(float facing) {
    m_windSource.Unregister();
    if (m_spawnPoint) {
        if (const char* cap = m_spawnPoint->GetProperty("WIND_VELCAP")) m_windCap = float(std::atof(cap));
        if (const char* power = m_spawnPoint->GetProperty("WIND_POWER")) m_windPower = float(std::atof(power));
        if (const char* distance = m_spawnPoint->GetProperty("WIND_DISTANCE")) {
            m_windDistance = float(std::atof(distance)) * kTileSize;
        }
    }
    // The gust blows away from the gryphon's facing.
    m_windDirection = qzVec3(facing < 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f);
    m_windSource.m_direction = m_windDirection;
    m_windSource.m_strength = m_windPower;
    m_windSource.m_maxSpeed = m_windCap;
    AddComponent(&m_windSource, false);
    m_pWindEffect = ParticleSpawn::PickupSparkle(m_env, m_windDistance, m_windDistance);
    if (!m_pWindEffect) return;
    // Silent until StartWindEffect resumes it. The effect can be null, so each later use tests the
    // pointer.
    m_pWindEffect->StopEmission();
    m_pWindEffect->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    AddComponent(m_pWindEffect, true);
}

// The emission runs against the facing, so with a positive power the particles travel from the far
// end back toward the gryphon.
void GryphonEnemy::StartWindEffect() {
    if (!m_pWindEffect) return;
    // At the far end of the area's centre row in the facing direction, just in front of the gryphon.
    const qzBox area = GetWindArea();
    const qzVec3 at = GetPosition();
    const float x = area.m_centre.x + ApplyFacing(area.m_halfExtents.x);
    m_pWindEffect->StoreOffset(qzVec3(x - at.x, area.m_centre.y - at.y, kWindEffectDepth));
    ParticleSpawn::SetEmissionDirection(m_pWindEffect, m_windDirection.x * m_windPower, m_windDirection.y * m_windPower,
                                        0.0f, 0, 0.0f);
    m_pWindEffect->ResumeEmission();
}

// The box reaches kWindBack behind the gryphon and the wind distance ahead, above and below. With
// distance 10 at the origin, facing right, it spans x from -kWindBack to 10 and y from -10 to 10.
// A negative distance gives the same box as a positive one.
qzBox GryphonEnemy::GetWindArea() const {
    const qzVec3 at = GetPosition();
    const float d = std::fabs(m_windDistance);
    const float back = at.x + ApplyFacing(-kWindBack), front = at.x + ApplyFacing(d);
    qzBox box;
    // Facing left puts the front at the smaller x, so the corners are sorted first.
    box.FromCorners(qzVec3(std::min(back, front), at.y - d, at.z), qzVec3(std::max(back, front), at.y + d, at.z));
    return box;
}

// The hard gryphon alternates burst and flap. The normal one never swipes twice in a row, and
// swipes only when the nearest player's distance lies from kSwipeMin up to, but not including,
// kSwipeMax.
int32_t GryphonEnemy::ChooseAttack() {
    if (m_hard) return m_lastAttack == kStateBurst ? kStateFlap : kStateBurst;
    if (m_lastAttack == kStateSwipe) return kStateBurst;
    const float ahead = ApplyFacing(-PlayerUtil::GetOffsetToNearestPlayer(GetPosition()).x);
    return ahead >= kSwipeMin && ahead < kSwipeMax ? kStateSwipe : kStateBurst;
}

void GryphonEnemy::Burst() {
    const float t = m_stateMachine.GetStateTime();
    bool firing = false;
    for (const auto& window : kWindows) firing = firing || (t > window[0] && t < window[1]);
    if (!firing) return;
    // The timer runs only inside a window. It is 0 on entering the state, so the first ball leaves
    // on the first update within the first window, and what is left over at its end carries into
    // the second.
    m_shotTimer -= m_frameDt;
    if (m_shotTimer > 0.0f) return;
    m_shotTimer = kShotInterval;
    if (m_shotCount == 0 || m_shotCount == kSecondVolley) m_sound.Play(0, kSoundShot);
    ++m_shotCount;
    // The point is already mirrored with the sprite's scale.
    const qzVec3 at = GetPosition() + m_pAnim->GetPropertyPoint("fireball_point");
    auto* ball = new GryphonBall(m_hard ? kHardBall : kNormalBall, m_env, at, FacingVector(1.0f, 0.0f));
    // Hung on the root entity, so balls in flight do not go with the gryphon.
    qzEntity::AddChild(m_env->GetRootEntity(), ball);
}

void GryphonEnemy::Flap() {
    if (m_pAnim->IsSequence("flap")) {
        // A frame can last several updates; the new-frame test plays its sound once.
        if (m_pAnim->IsNewFrame() && m_pAnim->FindPropertyByName("sound")) m_sound.Play(0, kSoundFlap);
        // The flap sequence is followed by flapEnd, and only when that has finished does the
        // gryphon recover.
        if (!m_pAnim->IsPlaying()) m_pAnim->Play("flapEnd", 1, 1.0f);
    } else if (!m_pAnim->IsPlaying()) {
        RequestState(kStateRecover);
    }
}

void GryphonEnemy::EnterDying() { StartDying(*this); }

// Hits and attack are switched off first, so the dying gryphon can neither be struck again nor
// hurt anyone. The flash sets the length of the death: OnStateUpdate removes the gryphon when
// m_hurtTimer has run out.
void GryphonEnemy::StartDying(Enemy& enemy) {
    enemy.m_combat.m_bIgnoreHits = 1;
    enemy.m_combat.SetAttackMask(0);
    enemy.m_pAnim->Play("mouthOpen", -1, 1.0f);
    enemy.StartHurtFlash(-1, kDeathFlash);
    enemy.CountDefeatForKiller();
    auto* drop = new DeathDrop(3, enemy.GetEnv(), enemy.GetPosition(), kDeathFlash,
                               uint16_t(enemy.TakeSpawnTreasureValue()), kDropOffset, kDropSpreadX, kDropSpreadY, 0.0f,
                               enemy.m_lastAttacker, 5.0f, 1.0f);
    // Unless its death cause chose the drop's variant, a dark gryphon pays a jackpot.
    if (!enemy.AddDeathDrop(drop) && enemy.m_palette == kDarkPaletteIndex) drop->m_jackpot = 1;
    enemy.m_sound.Play(0, IsJapaneseText() ? kSoundDeathJapanese : kSoundDeath);
}

void GryphonEnemy::OnStateEnter() {
    switch (GetState()) {
        // With the credits property the idle loops without end, so IsPlaying stays true and no
        // attack is ever chosen.
        case kStateIdle: m_pAnim->Play("idle", m_credits ? -1 : 1, 1.0f); break;
        // One round of idle after a hard gryphon's burst, two after anything else.
        case kStateRecover: m_pAnim->Play("idle", m_hard && m_lastAttack == kStateBurst ? 1 : 2, 1.0f); break;
        case kStateBurst:
            m_sound.Play(0, kSoundBurst);
            m_pAnim->Play("mouthOpen", -1, 1.0f);
            m_shotTimer = 0.0f;
            m_shotCount = 0;
            m_lastAttack = kStateBurst;
            break;
        case kStateSwipe:
            m_pAnim->Play("swipe", 1, 1.0f);
            m_lastAttack = kStateSwipe;
            break;
        case kStateFlap:
            m_pAnim->Play("flap", 4, 1.0f, true);
            m_lastAttack = kStateFlap;
            // Taken anew for each flap, from the current position and facing, and set before the
            // source is registered.
            m_windSource.SetArea(GetWindArea());
            if (!m_windSource.m_registered) m_windSource.Register();
            m_sound.Play(0, kSoundFlap);
            StartWindEffect();
            break;
        case kStateDying: EnterDying(); break;
        default: Enemy::OnStateEnter(); break;
    }
}

void GryphonEnemy::OnStateUpdate() {
    switch (GetState()) {
        case kStateIdle:
        case kStateRecover:
            if (!m_pAnim->IsPlaying()) RequestState(ChooseAttack());
            break;
        case kStateBurst:
            Burst();
            if (m_stateMachine.GetStateTime() >= kBurstTime) RequestState(kStateRecover);
            break;
        case kStateSwipe:
            // True only on the update in which the state time passes the mark, so the swipe sounds
            // once.
            if (m_stateMachine.HasStateTimeCrossed(kSwipeSoundTime)) m_sound.Play(0, kSoundSwipe);
            if (!m_pAnim->IsPlaying()) RequestState(kStateRecover);
            break;
        case kStateFlap: Flap(); break;
        case kStateDying:
            if (m_hurtTimer <= 0.0f) m_flags |= kEntityFlag_Dead;
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}

// The state being left is read as the previous one. Stopping the wind here covers every way out of
// the flap, including death in the middle of it. The other listed states break so that the base's
// exit code does not run for them.
void GryphonEnemy::OnStateExit() {
    switch (m_stateMachine.GetPreviousState()) {
        case kStateFlap:
            m_windSource.Unregister();
            if (m_pWindEffect) m_pWindEffect->StopEmission();
            break;
        case kStateIdle:
        case kStateRecover:
        case kStateBurst:
        case kStateSwipe:
        case kStateDying: break;
        default: Enemy::OnStateExit(); break;
    }
}

uint32_t GryphonEnemy::GetHitResponse(const HitInfo& hit) { return HitResponseOf(*this, hit); }

// Tests in order: a set state flag gives 0, then a hit of the swallowed kind is ignored unless it
// carries the through flag. What remains is either judged by the base rule or blocked.
uint32_t GryphonEnemy::HitResponseOf(Enemy& enemy, const HitInfo& hit) {
    if (enemy.m_combat.GetStateFlag()) return 0;
    if (hit.desc.attackKind == kKindSwallowed && !(hit.desc.flags & kHitFlagThrough)) return kResponseIgnored;
    const qzVec3 at = enemy.GetPosition();
    // With the gryphon at (10, 5), a hit from (9, 7.5) goes to the base rule, while one from (9,
    // 6) or (12, 7.5) needs the through flag. The call names Enemy explicitly, because a virtual
    // call would come back into this function without end.
    if (hit.origin.y >= at.y + kHighHit && hit.origin.x <= at.x) return enemy.Enemy::GetHitResponse(hit);
    return (hit.desc.flags & kHitFlagThrough) ? enemy.Enemy::GetHitResponse(hit) : kGryphonEnemyResponseBlocked;
}
