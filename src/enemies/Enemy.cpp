/*
 * Runs what enemies share: timers, hit reactions, sleep, stun and death. Update steps the flash
 * and shake, tests for crushing, moves the death sensor and then lets qzEntity::Update run the
 * components, among them the state machine that drives OnStateEnter, OnStateUpdate and
 * OnStateExit. Flash and shake share one saved attack byte, m_attackWasActive, so a second one
 * starting must not overwrite it. Crushing and death-area contacts both lead to kStateDying, which
 * drops the loot, disables the body and soon flags the entity dead. A derived constructor must set
 * its body and flags before it calls CreateCharacter.
 */
#include "enemies/Enemy.h"

#include <cmath>

#include "bosses/BossDeathFlash.h"
#include "bosses/BossRoundTable.h"
#include "cards/ChallengeRunner.h"
#include "combat/CombatSound.h"
#include "enemies/EnemyBody.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "objects/CrushState.h"
#include "objects/CrushingLayer.h"
#include "objects/PlagueEssence.h"
#include "objects/SilhouetteComponent.h"
#include "objects/WaveSpawn.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzFixtureFilter.h"
#include "qzParticleEffectComponent.h"
#include "qzParticleSystem.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzFileReader.h"
#include "qzRenderPass.h"

namespace {

constexpr uint32_t kNameCodeFastEnemies = 187;
constexpr uint32_t kNameCodeDoubleSize = 191;
constexpr uint32_t kNameCodeQuadrupleSize = 192;
constexpr uint32_t kNameCodeOneHealth = 78;
constexpr uint32_t kNameCodeOneHealthAll = 80;
constexpr uint32_t kNameCodeHalfHealth = 79;
constexpr float kFastEnemyTimeScale = 1.5f;
constexpr uint32_t kHangOnCategory = 0x10;
constexpr int32_t kHurtPalette = 9;
constexpr float kDefaultHitTime = 1.0f / 3.0f;
constexpr float kFlashScale = 0.75f;
constexpr float kShakeJitter = 0.2f;
constexpr float kSleepDepth = 3.0f;
constexpr float kHangOnDepth = -1.2f;
constexpr float kFrontOffsetZ = -7.5f;
constexpr float kFrontDepth = -2.0f;
constexpr float kQuickDeathDelay = 0.6f;
constexpr float kDeathDelay = 2.5f;

// Without a session manager no name code counts as on, so enemies can be built before one exists.
bool IsNameCodeOn(uint32_t code) { return SessionManager::Exists() && SessionManager::Get()->IsNameCodeActive(code); }

}  // namespace

Enemy::Enemy(const char* className, tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : LevelObject(className, env, spawnPoint, position, scale), m_stateMachine(this), m_combat(this) {
    // These components are members and are listed without ownership, which is why the destructor
    // takes them out again. The combat core is not listed here; a derived constructor adds it
    // after setting it up.
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_slotTable, false);
    AddComponent(&m_sound, false);
    m_combat.m_pHitSource = this;
    if (m_physics) SetPosition(position);
    m_leechThreshold = 4.0f;
    if (env && tqEnv::FindChallengeRunner(env)) {
        ++env->m_liveEnemyCount;
        // Remembers that this enemy was counted, so the destructor does not count out one that was
        // built while no challenge runner existed.
        m_countedLive = true;
    }
    if (IsNameCodeOn(kNameCodeFastEnemies)) m_timeScale = kFastEnemyTimeScale;
}

Enemy::~Enemy() {
    // An environment that is being destroyed is no longer a whole tqEnv (its own destructor has run): it deletes
    // its particles and counts with itself.
    tqEnv* env = m_env && !m_env->m_beingDestroyed ? static_cast<tqEnv*>(m_env) : nullptr;
    if (m_pCardEffect && env) qzParticleSystem::RemoveEffect(env->GetParticleSystem(), m_pCardEffect);
    if (m_pAnim && m_pAnim->GetSpriteSet()) m_pAnim->GetSpriteSet()->RestoreTextures();
    ForgetTracker();
    // Every enemy counted in is counted out, spawn record or not; the runner counts defeats of placed ones only.
    if (env && m_countedLive) {
        if (env->m_liveEnemyCount > 0) --env->m_liveEnemyCount;
        // The runner is looked up only while this environment is the current one; otherwise the
        // defeat is not counted.
        ChallengeRunner* runner = g_pCurrentEnv == env ? tqEnv::FindChallengeRunner(env) : nullptr;
        if (runner && m_spawnPoint) ++runner->m_enemiesDefeated;
    }
    // The member components must leave the list before they are destroyed. m_wind and m_combat are
    // included because derived classes may have added them.
    RemoveComponent(&m_wind);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_slotTable);
    RemoveComponent(&m_stateMachine);
}

qzAnimComponent* Enemy::AddWorldAnim(const char* bank, float depth) {
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (bank) m_pAnim->SetAnb(bank);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, depth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    // Unlike the member components, the sprite is allocated here and handed over with ownership,
    // so the destructor does not delete it.
    AddComponent(m_pAnim, true);
    return m_pAnim;
}

qzAnimComponent* Enemy::AddWorldAnimIfBanked(const char* bank, float depth) {
    if (qzFileReader::IsInData(bank)) return AddWorldAnim(bank, depth);
    LogLevelNode(m_spawnPoint, "%s: the bank \"%s\" is not in the data; it has no look", GetClassName(), bank);
    return AddWorldAnim(nullptr, depth);
}

void Enemy::CreateCharacter() {
    if (m_pBody && !(m_enemyFlags & kFlagNoCrushState)) {
        m_pCrushState = new CrushState(m_pBody);
        AddComponent(m_pCrushState, true);
    }
    // The mask is 0x20 by default and 0xA0 with kFlagKilledByCategory80. Ignoring death areas
    // leaves 0x80 or, without the other flag, 0, and then no sensor is made.
    uint32_t mask = (m_enemyFlags & kFlagIgnoreDeathAreas) ? 0u : kDeathAreaCategory;
    if (m_enemyFlags & kFlagKilledByCategory80) mask |= kEnemyKillerCategory;
    if (!m_pBody || mask == 0) return;
    const qzVec3 centre = m_physics ? m_pBody->GetPosition() : m_transform.m_position;
    m_pDeathSensor = qzPhysicsUtils::CreateSensorBox(m_env->m_physicsWorld, qzVec3(centre.x, centre.y, 0.0f),
                                                     m_pBody->GetHalfExtents(), this);
    m_pDeathSensor->SetFilter(0, mask);
    m_pDeathSensor->m_pContactListener = this;
    // With no physics component of its own, the entity takes the sensor as its physics. Update
    // therefore skips its follow step when the sensor is m_physics, as it would only be chasing
    // itself.
    if (!m_physics) {
        AttachPhysics(m_pDeathSensor);  // also lists it
        m_pDeathSensor->SetPosition(m_transform.m_position);
        return;
    }
    AddComponent(m_pDeathSensor, true);
}

void Enemy::Update(float dt) {
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    // Flash and shake run on the environment's raw frame time, outside the game speed.
    float t = dt;
    if (env && env->m_timeScale != 0.0f) t = env->m_rawDt;
    if (m_shakeTimer > 0.0f) {
        // Hit stop: the shake runs, everything else stands still this frame.
        UpdateHurtFlash(t);
        UpdateHitShake(dt);
        // Zero time still goes through the rest of the update, so the components are run but do
        // not advance, even in the frame where the shake runs out.
        dt = 0.0f;
        t = 0.0f;
    }
    const float shakeLeft = m_shakeTimer;
    // The timer is parked at zero so that the second UpdateHitShake below returns at once and one
    // frame never steps the shake twice.
    m_shakeTimer = 0.0f;
    // The second sprite takes over the tint of the first, so colour effects show on whichever of
    // the two is visible.
    if (m_pAnim && m_pAnim2) {
        for (int i = 0; i < 4; ++i) {
            m_pAnim2->m_sprite.m_colour[i] = m_pAnim->m_sprite.m_colour[i];
            m_pAnim2->m_sprite.m_addColour[i] = m_pAnim->m_sprite.m_addColour[i];
        }
    }
    if (m_pTracker && !(m_enemyFlags & kFlagFirstUpdateDone)) {
        m_enemyFlags |= kFlagFirstUpdateDone;
        OnFirstUpdate();
    }
    UpdateHurtFlash(t);
    UpdateHitShake(dt);
    if (m_retargetTimer != 0.0f) {
        // This timer follows the enemy's own time scale: at 1.5, half a second runs out in about a
        // third of a second. It is clamped because zero means stopped.
        m_retargetTimer -= dt * m_timeScale;
        if (m_retargetTimer < 0.0f) m_retargetTimer = 0.0f;
    }
    // A set combat state flag protects from crushing, and an enemy already dying is not sent there
    // again.
    if (m_pCrushState && CrushingLayer::IsCrushed(m_pCrushState) && !m_combat.GetStateFlag() &&
        GetState() != kStateDying) {
        RequestState(kStateDying);
    }
    if (m_pDeathSensor && m_pDeathSensor != m_physics) {
        const qzVec3 at = m_pBody ? m_pBody->GetPosition() : m_transform.m_position;
        m_pDeathSensor->SetPosition(qzVec3(at.x, at.y, 0.0f));
    }
    // The enlargement lasts only for the component update, so code outside it reads the normal
    // scale. The result of Begin must be passed to End, or a scale that was never enlarged would
    // be shrunk.
    const bool scaled = BeginChallengeScale();
    qzEntity::Update(dt);
    EndChallengeScale(scaled);
    m_shakeTimer = shakeLeft;
}

void Enemy::RequestState(int32_t state) {
    if (m_stateMachine.GetState() != state) m_stateMachine.RequestState(state);
}

float Enemy::ChallengeScaleFactor() const {
    if (IsNameCodeOn(kNameCodeDoubleSize)) return 2.0f;
    if (IsNameCodeOn(kNameCodeQuadrupleSize)) return 4.0f;
    // Zero, not one, stands for no scaling; BeginChallengeScale tests for it.
    return 0.0f;
}

bool Enemy::BeginChallengeScale() {
    // No enlargement while the second sprite, used for the sleep and hang-on poses, is showing.
    if (m_pAnim2 && m_pAnim2->m_visible) return false;
    const float factor = ChallengeScaleFactor();
    if (factor == 0.0f) return false;
    m_transform.m_scale = m_transform.m_scale * factor;
    return true;
}

void Enemy::EndChallengeScale(bool scaled) {
    if (!scaled) return;
    // Name code 191 wins over 192 in Begin; the same test picks the divisor.
    const float factor = IsNameCodeOn(kNameCodeDoubleSize) ? 2.0f : 4.0f;
    // A scale of 3 under code 192 becomes 12 for the update and 12 * 0.25 = 3 again here. The
    // active codes must not change between the two calls, or the divisor would no longer match.
    m_transform.m_scale = m_transform.m_scale * (1.0f / factor);
}

// Works on the health already set, so the combat core has to be initialised first. The first
// active code wins; only the second also sets the players' health to 1.
void Enemy::ApplyChallengeHealth() {
    if (IsNameCodeOn(kNameCodeOneHealth)) {
        m_combat.m_health = m_combat.m_maxHealth = 1.0f;
    } else if (IsNameCodeOn(kNameCodeOneHealthAll)) {
        m_combat.m_health = m_combat.m_maxHealth = 1.0f;
        PlayerUtil::SetAllPlayersHealth(1.0f);
    } else if (IsNameCodeOn(kNameCodeHalfHealth)) {
        // Halves are cut to whole points: 25 becomes 12.
        m_combat.m_health = std::trunc(m_combat.m_health * 0.5f);
        m_combat.m_maxHealth = std::trunc(m_combat.m_maxHealth * 0.5f);
    }
}

bool Enemy::IsFrozen() const {
    return (m_enemyFlags & kFlagFrozen) || s_enemyFreeze != 0 || BossRoundTable::s_instance != nullptr;
}

void Enemy::BringToFront() {
    if (!m_pAnim) return;
    m_pAnim->m_localOffset.z = kFrontOffsetZ;
    m_pAnim->m_sprite.m_depthBias = kFrontDepth;
}

// Measures the time in the current state, so it is meaningful only once the boss has entered its
// dying state. With a pacing scale of 2 the usual wait is 5 seconds and the quick one 1.2. The
// plague player type waits for the essence orb instead, if there is one.
bool Enemy::HasDeathDelayElapsed(int32_t playerType) {
    if (playerType < 0) {
        const int32_t campaign = static_cast<int32_t>(PlayerSave::ActiveSlot().uPlayerType);
        // A stored type outside 1 to 3 is treated as 0.
        playerType = campaign >= 1 && campaign <= 3 ? campaign : 0;
    }
    bool elapsed;
    const PlagueEssence* essence = GetEssence();
    if (playerType == PLAYERTYPE_PLAGUE && essence) {
        elapsed = essence->m_stateMachine.GetState() == PlagueEssence::kStateDelayOver;
        if (!elapsed) return false;
    } else {
        const bool quick = (m_objectType == OBJECTTYPE_KING_OSTREL_BOSS || m_objectType == OBJECTTYPE_TREASURE_OSTREL_BOSS) &&
                           !IsFrozen();
        const float pacing = m_env ? static_cast<const tqEnv*>(m_env)->m_pacingScale : 1.0f;
        elapsed = m_stateMachine.GetStateTime() > pacing * (quick ? kQuickDeathDelay : kDeathDelay);
    }
    // The next update ends any hurt flash and puts the palette back.
    if (playerType == PLAYERTYPE_PLAGUE && elapsed && !(m_hurtTimer > 0.0f)) m_hurtTimer = 0.0001f;
    return elapsed;
}

bool Enemy::IsAttackActive() const { return m_combat.m_pAttackShape && m_combat.m_pAttackShape->m_bActive; }

void Enemy::SetAttackActiveByte(uint8_t active) {
    if (m_combat.m_pAttackShape) m_combat.m_pAttackShape->m_bActive = active;
}

void Enemy::StartHurtFlash(int32_t palette, float seconds) {
    if (palette < 0) palette = kHurtPalette;
    if (seconds <= 0.0f) seconds = kDefaultHitTime;
    // The attack byte is saved only if neither effect is already holding the attack off. Otherwise
    // the 0 written by the earlier one would be saved, and the attack would stay off for good.
    if (!(m_hurtTimer > 0.0f) && (!(m_shakeTimer > 0.0f) || !m_shakeStopsAttack)) {
        m_attackWasActive = IsAttackActive() ? 1 : 0;
    }
    if (!m_keepAttackWhenHurt) SetAttackActiveByte(0);
    m_hurtTimer = seconds;
    if (m_palette != kNoPalette && m_pAnim) {
        if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
            m_pAnim->m_sprite.m_palette = palettes->GetPalette(palette, true);
        }
        m_pAnim->m_sprite.m_flashAmount = 0.0f;
        if (SilhouetteComponent* silhouette = FindComponent<SilhouetteComponent>()) silhouette->Suspend();
    }
}

void Enemy::UpdateHurtFlash(float dt) {
    if (!(m_hurtTimer > 0.0f)) return;
    m_hurtTimer -= dt;
    // The flash fades with the time left: 0.2 seconds remaining gives an amount of 0.15.
    if (m_pAnim) m_pAnim->m_sprite.m_flashAmount = m_hurtTimer * kFlashScale;
    if (m_hurtTimer > 0.0f) return;
    m_hurtTimer = 0.0f;
    if (m_pAnim) m_pAnim->m_sprite.m_flashAmount = 0.0f;
    // If a shake that stops the attack is still running, the attack stays off and UpdateHitShake
    // restores it at its end.
    if (!(m_shakeTimer > 0.0f) || !m_shakeStopsAttack) SetAttackActiveByte(m_attackWasActive);
    if (m_palette != kNoPalette && m_pAnim) {
        if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
            m_pAnim->m_sprite.m_palette = palettes->GetPalette(m_palette, true);
        }
    }
    if (SilhouetteComponent* silhouette = FindComponent<SilhouetteComponent>()) silhouette->Resume();
}

void Enemy::StartHitShake(float seconds) {
    if (seconds <= 0.0f) seconds = kDefaultHitTime;
    // The base offset is taken only when no shake is running. A hit during a shake would otherwise
    // store a jittered offset as the resting one, and the sprite would stay displaced.
    if (!(m_shakeTimer > 0.0f)) {
        m_shakeStartPos = GetPosition();
        if (m_pAnim) m_shakeBaseOffset = m_pAnim->m_localOffset;
        if (!(m_hurtTimer > 0.0f) && m_shakeStopsAttack) m_attackWasActive = IsAttackActive() ? 1 : 0;
    }
    if (!m_keepAttackWhenHurt && m_shakeStopsAttack) SetAttackActiveByte(0);
    m_shakeTimer = seconds;
}

void Enemy::UpdateHitShake(float dt) {
    if (!(m_shakeTimer > 0.0f)) return;
    m_shakeTimer -= dt;
    if (!m_pAnim) return;
    qzVec3 offset;
    if (m_shakeTimer > 0.0f) {
        const float x = qzRandomRange(-kShakeJitter, kShakeJitter);
        const float y = qzRandomRange(-kShakeJitter, kShakeJitter);
        offset = qzVec3(x, y, 0.0f);
    } else if (m_shakeStopsAttack) {
        SetAttackActiveByte(m_attackWasActive);
    }
    // Each step offsets from the saved base rather than the last position, so jitter does not add
    // up, and the final step puts the sprite back exactly.
    m_pAnim->m_localOffset = m_shakeBaseOffset + offset;
}

void Enemy::ForgetTracker() {
    if (!m_pTracker) return;
    // The wave spawn's reference is cleared only if it still points to this enemy, so another one
    // it may hold by now is left alone.
    if (m_pTracker->m_spawned.Get() == this) qzEntityRef::Set(&m_pTracker->m_spawned, nullptr);
    m_pTracker = nullptr;
}

// Acts on character bodies only; EnterDying stops other kinds of body itself.
void Enemy::StopCharacter() {
    if (qzPhysicsCharacter* character = m_pBody ? m_pBody->AsCharacter() : nullptr) {
        character->SetAcceleration(qzVec3());
        character->m_velocity = qzVec3();
    }
}

void Enemy::OnStateEnter() {
    switch (GetState()) {
        // The mask cleared here is given back by OnStateExit when the stun ends.
        case kStateStunned: m_combat.SetAttackMask(0); break;
        case kStateDying: EnterDying(); break;
        case kStateAsleep:
            m_idleTimer = qzRandomRange(5.0f, 10.0f);
            // Makes the first UpdateAsleep set the pose.
            m_sleepReady = false;
            break;
        case kStateHangingOn:
            m_combat.SetAttackMask(0);
            m_combat.SetDefenseMask(0);
            StopCharacter();
            if (m_pBody) m_pBody->SetFilter(kHangOnCategory, kEnemyBodyMask);
            FaceRight();
            if (m_pAnim2) {
                m_pAnim2->SetVisible(false);
                m_pAnim2->Play("hangOn", -1, 1.0f);
                m_pAnim2->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
                m_pAnim2->m_localOffset.z = kHangOnDepth;
            }
            if (qzPhysicsCharacter* character = m_pBody ? m_pBody->AsCharacter() : nullptr) {
                if (character->IsManaged()) character->RemoveFromManager();
            }
            break;
        // Stays set until OnStateUpdate sees that the dialogue has finished.
        case kStateDialogue: g_enemyStateFlag = 1; break;
        default: break;
    }
}

// Hides and disables the enemy at once, but leaves the object alive until OnStateUpdate flags it
// dead after kDyingTime.
void Enemy::EnterDying() {
    if (!(m_enemyFlags & kFlagNoDeathSound)) PlayCombatSound(&m_sound, kDeathSound);
    SpawnDeathEffect();
    DropLoot(m_lootDirection, false);
    m_combat.SetAttackMask(0);
    m_attackWasActive = 0;  // no flash or shake that ends later switches the attack back on
    if (m_pAnim) m_pAnim->SetVisible(false);
    if (m_pBody && !(m_enemyFlags & kFlagKeepBodyWhenDying)) {
        if (qzPhysicsCharacter::IsInstance(m_pBody)) {
            StopCharacter();
            m_pBody->SetFilter(0, 0);
        } else {
            m_pBody->SetVelocity(qzVec3());
            m_pBody->SetFilter(0, 0);
            // With its filter cleared the body collides with nothing, so gravity would pull it
            // through the floor.
            m_pBody->SetGravityScale(0.0f);
        }
    }
    // Lets go of the wave spawn at the start of dying, not at deletion.
    ForgetTracker();
}

void Enemy::OnStateUpdate() {
    switch (GetState()) {
        case kStateStunned:
            // Both conditions must hold: an enemy still in the air after 3 seconds stays stunned
            // until it lands, and one without a body does not recover here.
            if (m_stateMachine.GetStateTime() > kStunTime && m_pBody && m_pBody->IsGrounded()) RequestState(kStateNormal);
            break;
        case kStateDying:
            if (m_stateMachine.GetStateTime() > kDyingTime) m_flags |= kEntityFlag_Dead;
            break;
        case kStateAsleep: UpdateAsleep(); break;
        case kStateDialogue:
            if (DialogueManager::Get().IsFinished()) {
                g_enemyStateFlag = 0;
                RequestState(m_stateAfterDialogue);
            }
            break;
        default: break;
    }
}

void Enemy::SetSleepPose() {
    // The main sprite is held still and hidden; the second sprite, if there is one, shows the
    // sleeper.
    m_pAnim->Play("idle", -1, 0.0f);
    m_pAnim->SetVisible(false);
    if (m_pAnim2) {
        m_pAnim2->Play("idle", m_objectType == OBJECTTYPE_TOLVIN_OSTREL_BOSS ? 1 : -1, 1.0f);
        m_pAnim2->m_localOffset.z = kSleepDepth;
    }
    m_combat.SetAttackMask(0);
    m_combat.SetDefenseMask(0);
    StopCharacter();
    m_enemyFlags |= kFlagFrozen;
    Player::FaceTowardX(this);
    m_sleepReady = true;
}

// The first call sets the pose, and later ones take a managed character off its manager. The
// remaining steps need the second sprite.
void Enemy::UpdateAsleep() {
    if (!m_sleepReady && m_pAnim) {
        SetSleepPose();
    } else if (qzPhysicsCharacter* character = m_pBody ? m_pBody->AsCharacter() : nullptr) {
        if (character->IsManaged()) character->RemoveFromManager();
    }
    if (m_pAnim) m_pAnim->m_frameTime = 0.0f;
    if (!m_pAnim2) return;
    m_pAnim2->SetVisible(!BossDeathFlash::s_active);
    if (!m_pAnim2->IsPlaying()) {
        // Brings the idle pose back after the single run of "timeOut", and restarts an idle that
        // is played only once.
        m_pAnim2->Play("idle", m_objectType == OBJECTTYPE_TOLVIN_OSTREL_BOSS ? 1 : -1, 1.0f, true);
    }
    if (m_idleTimer > 0.0f) {
        m_idleTimer -= m_frameDt;
        if (m_idleTimer <= 0.0f) {
            if (m_pAnim2->HasSequence("timeOut")) m_pAnim2->Play("timeOut", 1, 1.0f, true);
            // The first "timeOut" comes 5 to 10 seconds after falling asleep, later ones 10 to 20
            // seconds apart. The timer restarts even if the sprite has no such sequence.
            m_idleTimer = qzRandomRange(10.0f, 20.0f);
        }
    }
}

void Enemy::OnStateExit() {
    // The mask becomes the standard enemy team whatever it was before the stun. Sleeping and
    // hanging on clear it too, but leaving those states does not restore it here.
    if (m_stateMachine.GetPreviousState() == kStateStunned) m_combat.SetAttackMask(kEnemyAttackTeam);
}

void Enemy::OnContactBegin(const qzContactInfo& info) {
    if (m_combat.GetStateFlag()) return;
    uint32_t category = 0;
    // The touched fixture's own category comes first, then that of the whole component; with
    // neither, the category stays 0 and nothing matches.
    if (info.m_pOtherFixture) category = qzFixtureGetFilter(info.m_pOtherFixture).m_categoryBits;
    else if (info.m_pOther) category = info.m_pOther->GetCategoryBits();
    if (!(m_enemyFlags & kFlagIgnoreDeathAreas) && (category & kDeathAreaCategory)) {
        // The cause is recorded before the state request, so it is already set when dying begins.
        m_deathCause |= kCauseDeathArea;
        RequestState(kStateDying);
        return;
    }
    if ((m_enemyFlags & kFlagKilledByCategory80) && (category & kEnemyKillerCategory)) {
        m_deathCause |= kCauseCategory80;
        RequestState(kStateDying);
    }
}

void Enemy::OnAttackLanded(CombatCore* victim, uint32_t) {
    // The object type check is what makes the cast to Player below valid.
    if (!victim || !victim->m_pHitSource || victim->m_pHitSource->m_objectType != OBJECTTYPE_PLAYER) return;
    static_cast<Player*>(victim->m_pHitSource)->SetLastAttacker(this);
}
