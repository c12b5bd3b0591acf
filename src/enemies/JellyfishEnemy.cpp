/*
 * Drives a jellyfish that floats in place or along a path, and can go through a quick burst into a
 * chase that speeds up toward the nearest player. The constructor's order matters: the palette is
 * chosen from the health set just before it, and the charge phase from the times read out of the
 * spawn keys. GetHitResponse settles what an incoming hit does, but for a shock it merely notes
 * the player in m_shockTarget, and the next Float update delivers it. Float alone runs the charge
 * timer down, and the m_charged it flips steers both the flicker and the hit answers.
 */
#include "enemies/JellyfishEnemy.h"

#include <cmath>
#include <cstdlib>

#include "media/PaletteManager.h"
#include "objects/PathMotionComponent.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzMath.h"
#include "qzRenderPass.h"
#include "qzSplineComponent.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kJellyfishEnemyDepth = -0.5f;
constexpr float kBobPeriod = 0.666668f, kBobHeight = 0.085f, kBobFrameRate = 60.0f;
constexpr float kInfiniteHealth = 100.0f, kCoopHealth = 2.0f;
constexpr float kBurstSpeed = 5.0f;
constexpr float kChaseRamp = 1.4f, kChaseSpeed = 9.75f, kChaseKeepHeadingX = 2.5f;
constexpr int32_t kKindBounce = 4, kKindDownStrike = 5, kKindHeavyBounce = 35;
constexpr int32_t kKindShockA = 26, kKindShockB = 27;
constexpr uint32_t kResponseBounce = 0x41, kResponseHit = 0x1, kResponseHeavy = 0x40041;

// Kind 35 is left out on purpose of the shock test: even a charged jellyfish gives it the ordinary
// bounce response.
bool IsBounce(int32_t kind) { return kind == kKindBounce || kind == kKindDownStrike; }

// The player of the index when it exists and is active.
Player* ActivePlayer(int32_t index) {
    if (index < 0 || index >= PlayerUtil::GetPlayerCount()) return nullptr;
    Player* player = PlayerUtil::GetPlayer(index);
    return player && player->IsActive() ? player : nullptr;
}

// A positive number of the node's key, else the fallback.
float PositiveKey(const qzSpawnPoint* spawnPoint, const char* key, float fallback) {
    const char* text = spawnPoint->GetProperty(key);
    if (!text) return fallback;
    // Text that is no number reads as 0 and takes the fallback, as do zero and negative values.
    // This keeps the sum of the on and off times above zero, which StartCycle needs as the divisor
    // of its fmod.
    const float value = float(std::atof(text));
    return value > 0.0f ? value : fallback;
}
}  // namespace

JellyfishEnemy::JellyfishEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("JellyfishEnemy", env, spawnPoint, position, scale) {
    SetPosition(position + qzVec3(0.0f, kRise, 0.0f));
    float health = 1.0f;
    if (spawnPoint) {
        m_electric = spawnPoint->GetProperty("ELECTRIC") != nullptr;
        if (spawnPoint->GetProperty("INFINITE_HEALTH")) {
            m_infiniteHealth = true;
            health = kInfiniteHealth;
        }
        m_onTime = PositiveKey(spawnPoint, "TIMEON", m_onTime);
        m_offTime = PositiveKey(spawnPoint, "TIMEOFF", m_offTime);
        const float offset = PositiveKey(spawnPoint, "TIMEOFFSET", 0.0f);
        // Adding the on time shifts the clock so that, with equal on and off times and no offset,
        // clock 0 falls on the edge where the charge comes on.
        m_phaseOffset = offset + m_onTime;
        const bool multiplayer = SessionManager::Exists() && SessionManager::Get()->m_multiplayer;
        if (multiplayer && spawnPoint->GetProperty("coopMultiHit")) health = kCoopHealth;
    } else {
        m_phaseOffset = m_onTime;
    }
    m_stateMachine.RequestState(kStateFloat);

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kJellyfishEnemyDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, health, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.SyncAttackToOwner();
    m_combat.GetAttackHitInfo().desc.damage = 1.0f;
    m_combat.m_bAttackLanded = 0;
    // Components made with new are added with true, members such as this one with false, because
    // their storage belongs to the jellyfish.
    AddComponent(&m_combat, false);
    UpdatePalette();
    m_enemyFlags |= kFlagIgnoreDeathAreas;
    m_heading = qzVec3();
    m_floatY = GetPosition().y;
    if (scale.x < 0.0f) FaceLeft();
    if (m_electric) StartCycle();
    m_enemyFlags |= kFlagNoLoot;
    CreateCharacter();
    if (spawnPoint) {
        PathMotionDefaults defaults;
        defaults.type = PathMotionComponent::kType_Reverse;
        m_pPath = new PathMotionComponent(this, defaults);
        AddComponent(m_pPath, true);
    }
    const uint32_t playerType = PlayerSave::ActiveSlot().uPlayerType;
    if (playerType == PLAYERTYPE_VOROZER || playerType == PLAYERTYPE_KING) {
        m_silhouette.m_pEntity = this;
        m_silhouette.m_pAnim = m_pAnim;
        AddComponent(&m_silhouette, false);
        m_hasSilhouette = true;
    }
}

JellyfishEnemy::~JellyfishEnemy() {
    // The silhouette is a member that was added for some player types only, so the flag decides
    // whether there is anything to take out before it is destroyed.
    if (m_hasSilhouette) RemoveComponent(&m_silhouette);
}

// Off for the first off time of each period, on for the rest, measured on the environment clock.
void JellyfishEnemy::StartCycle() {
    // With both times 2 and no offset, clock 1 gives phase 3: past the off time, so it starts
    // charged with 2 - (3 - 2) = 1 second left. Clock 3 gives 5 mod 4 = 1, so it starts uncharged
    // with 1 second left.
    const float phase = std::fmod(m_env->m_totalTime + m_phaseOffset, m_onTime + m_offTime);
    if (phase > m_offTime) {
        m_charged = true;
        m_chargeTimer = m_onTime - (phase - m_offTime);
        m_sound.Play(0, kSoundChargeOn);
    } else {
        m_chargeTimer = m_offTime - phase;
    }
}

void JellyfishEnemy::UpdatePalette() {
    // Infinite health wins over the rest. Otherwise the limit is 1: a co-op jellyfish starts at 2
    // with a strong palette and changes to a weak one once its health is down to 1.
    if (m_infiniteHealth) m_palette = kPaletteInfinite;
    else if (m_combat.m_health <= 1.0f) m_palette = m_electric ? kPaletteWeakElectric : kPaletteWeak;
    else m_palette = m_electric ? kPaletteStrongElectric : kPaletteStrong;
    // While the hurt timer runs, m_palette is still brought up to date but the sprite keeps the
    // colours it has; a later call applies the choice.
    if (m_hurtTimer > 0.0f) return;
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) m_pAnim->m_sprite.m_palette = palettes->GetPalette(m_palette, true);
}

// The follower steps its owner by the change of point since its last one: both move with the world, or the
// shifted origin would read as one huge step.
void JellyfishEnemy::Translate(const qzVec3& offset) {
    if (!m_pPath || !m_pPath->m_follower) return;
    qzSplineComponent* follower = m_pPath->m_follower;
    follower->m_params.m_offset = follower->m_params.m_offset + offset;
    follower->m_lastPosition = follower->m_lastPosition + offset;
}

float JellyfishEnemy::Bob() const {
    // Half a sine wave takes 0.666668 seconds. The frame time times 60 is 1 at 60 frames a second,
    // so the value then peaks at 0.085, a third of a second into the state.
    return std::sin(m_stateMachine.GetStateTime() / kBobPeriod * kPi) * kBobHeight * m_frameDt * kBobFrameRate;
}

void JellyfishEnemy::OnStateEnter() {
    switch (GetState()) {
        case kStateFloat:
            m_pAnim->Play("idle", 1, 1.0f, false);
            m_floatY = GetPosition().y;
            break;
        // The animation must be played a finite number of times: OnStateUpdate waits for it to
        // stop before it requests the chase.
        case kStateBurst: m_pAnim->Play("idle", 1, kBurstSpeed, false); break;
        case kStateChase:
            m_pAnim->Play("idle", -1, 1.0f, true);
            m_chaseTween.m_start = 0.0f;
            m_chaseTween.m_change = 1.0f;
            m_chaseTween.Init(qzTween::kQuad * 4 + qzTween::kIn, kChaseRamp);
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void JellyfishEnemy::ShockTarget() {
    // The player may have gone since the bounce was noted, so the index is looked up again. The
    // target is cleared and the cooldown started even when nobody is hit, so a stale index is not
    // retried.
    if (Player* player = ActivePlayer(m_shockTarget)) {
        HitInfo hit = m_combat.GetAttackHitInfo();
        player->m_combat.ReceiveHit(0, hit);
    }
    m_shockTarget = -1;
    m_shockCooldown = kShockCooldown;
}

void JellyfishEnemy::Float() {
    if (m_shockTarget >= 0) ShockTarget();
    if (!m_pAnim->IsPlaying()) m_pAnim->Restart(1, 1.0f);
    // Only the sprite bobs here. The entity's own position stays untouched, which leaves it free
    // for the path to move.
    m_pAnim->m_localOffset.y = Bob();
    if (!m_electric) return;
    // A cycle that starts on a phase edge has no time left and flips at once.
    if (m_chargeTimer > 0.0f) m_chargeTimer -= m_frameDt;
    if (m_chargeTimer <= 0.0f) {
        m_charged = !m_charged;
        if (m_charged) {
            m_sound.Play(0, kSoundChargeOn);
        } else {
            // The charge can run out in the middle of a flicker. Without this the sprite would
            // stay on "zap", since the toggle below runs only while charged.
            m_pAnim->SetSequence("idle");
            UpdatePalette();
        }
        m_chargeTimer = m_charged ? m_onTime : m_offTime;
    }
    if (m_charged) {
        m_flickerTimer -= m_frameDt;
        if (m_flickerTimer <= 0.0f) {
            m_flickerTimer = kFlickerTime;
            if (m_pAnim->IsSequence("zap")) {
                m_pAnim->SetSequence("idle");
                UpdatePalette();
            } else {
                m_pAnim->SetSequence("zap");
            }
        }
    }
    if (m_hurtTimer > 0.0f) return;
    if (m_pAnim->IsSequence("idle")) {
        UpdatePalette();
    } else if (m_pAnim->IsSequence("zap")) {
        if (PaletteManager* palettes = PaletteManager::GetIfExists()) m_pAnim->m_sprite.m_palette = palettes->GetPalette(kPaletteZap, true);
    }
}

void JellyfishEnemy::Chase() {
    m_chaseTween.Advance(m_frameDt);
    const float speed = m_chaseTween.m_value * kChaseSpeed;
    qzVec3 d;
    DirectionToNearestPlayer(d);
    qzVec3 toPlayer;
    VectorToNearestPlayer(toPlayer);
    // Within 2.5 units sideways it holds the x heading of the last frame, so it sweeps past the
    // player instead of turning back and forth above them. With heading 0.8 and the player 2 units
    // to the left it still goes right. The first frame has no heading yet and takes the real
    // direction.
    if (std::fabs(toPlayer.x) <= kChaseKeepHeadingX && m_heading.x != 0.0f) d.x = m_heading.x;
    m_floatY = GetPosition().y;
    const qzVec3 at = GetPosition();
    // Unlike in Float, the bob is added to the position itself, so it builds up from frame to
    // frame as a small step.
    SetPosition(qzVec3(at.x, m_floatY + Bob(), at.z));
    Move(d * speed);
    m_heading = d;
    if (d.x < 0.0f) FaceLeft();
    else if (d.x > 0.0f) FaceRight();
}

void JellyfishEnemy::OnStateUpdate() {
    if (m_shockCooldown > 0.0f) m_shockCooldown -= m_frameDt;
    switch (GetState()) {
        case kStateFloat: Float(); break;
        case kStateBurst:
            if (!m_pAnim->IsPlaying()) RequestState(kStateChase);
            break;
        case kStateChase: Chase(); break;
        default: Enemy::OnStateUpdate(); break;
    }
}

bool JellyfishEnemy::MayShock(const HitInfo& hit) {
    // True here means no objection, not that a shock is due: the caller checks the charge and the
    // player index again. During the cooldown the player is not asked either.
    if (!m_charged || m_shockCooldown > 0.0f || hit.playerIndex < 0 || !IsBounce(hit.desc.attackKind)) return true;
    Player* player = ActivePlayer(hit.playerIndex);
    if (!player) return true;
    HitInfo test = m_combat.GetAttackHitInfo();
    // The jellyfish's own attack is tried on the player first, and the low bit of the answer
    // decides. If it is clear, the bounce counts as a normal hit.
    return (player->m_combat.ReceiveHitNoDamage(0, test) & 0x1u) != 0;
}

uint32_t JellyfishEnemy::GetHitResponse(const HitInfo& hit) {
    if (GetState() == kStateBurst) return 0;
    if (Enemy::GetHitResponse(hit) == 0) return 0;
    const bool shock = m_charged && MayShock(hit) && hit.playerIndex >= 0;
    const int32_t kind = hit.desc.attackKind;
    if (shock && IsBounce(kind)) {
        m_shockTarget = hit.playerIndex;
        // Returning 0 makes the jellyfish ignore the hit, while the noted index carries the shock
        // over to the next Float update.
        return 0;
    }
    // A down strike that was not answered with a shock ends here with the plain hit response,
    // although it counts as a bounce for the shock.
    if (kind != kKindShockA && kind != kKindShockB) return (kind == kKindBounce || kind == kKindHeavyBounce) ? kResponseBounce : kResponseHit;
    if (shock) {
        m_shockTarget = hit.playerIndex;
        return 0;
    }
    return kResponseHeavy;
}

void JellyfishEnemy::OnDamaged(HitInfo& hit) {
    Enemy::OnDamaged(hit);
    // The refill follows the base handling, so whatever that took off is restored before the next
    // hit.
    if (m_infiniteHealth) m_combat.m_health = m_combat.m_maxHealth;
    UpdatePalette();
}
