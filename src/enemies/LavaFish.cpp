/*
 * Runs a fish through a loop of hiding, leaping, hanging and falling between two points fixed in
 * the constructor, the rest position and the apex. A fall that meets ground before the rest height
 * leads to flopping, which ends in death; a hooked fish joins the same flopping state once its
 * line is gone. State entry sets the body's velocity, acceleration and filter along with the
 * combat masks, and OnStateUpdate watches for the condition that ends each state. Two sprites,
 * body and head, are kept on the same sequence.
 */
#include "enemies/LavaFish.h"

#include <cmath>

#include "enemies/EnemyBody.h"
#include "media/PaletteManager.h"
#include "objects/HookComponent.h"
#include "objects/LavaGooPool.h"
#include "objects/WaterDetector.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kFishDepth = 2.0f;
constexpr float kFishMass = 10000.0f;
const qzVec3 kFishFallbackHalf(0.8f, 0.8f, 1.0f);  // a bank without "world_collision"
const qzVec3 kFishDetectorBox(0.4f, 0.4f, 0.4f);
constexpr float kGlowRate = 0.2f;
constexpr float kApexNear = 2.0f, kApexReached = 0.05f;
constexpr float kSplashHeight = 4.0f;
constexpr float kFlopSpreadX = 5.0f, kFlopMinY = 5.0f, kFlopMaxY = 20.0f;
constexpr float kFlopAimFactor = 3.0f, kFlopAimTime = 0.5f, kFlopAimReset = -0.75f;
constexpr float kFlopPauseMin = 0.05f, kFlopPauseMax = 0.2f;
constexpr float kFlingX = 4.0f, kFlingSpreadX = 1.5f, kFlingY = 29.0f, kFlingSpreadY = 3.0f;
constexpr int32_t kFishHookedCull = 0, kFishFlungCull = 3;
constexpr uint32_t kFishFlags = 0x80;  // lava never kills it
constexpr int32_t kKindDownThrust = 4;
constexpr uint32_t kResponseThrustOff = 0x22;

void PlayFishSound(qzSoundEmitter* emitter, int32_t eventId, float volume) {
    qzSoundManager& manager = qzSoundManager::Get();
    // Without a sound scene nothing is played, and an empty handle is left alone below.
    if (manager.GetSceneCount() <= 0) return;
    qzSoundEventHandle handle = emitter->Play(0, eventId);
    if (handle.Get()) handle->SetVolume(volume);
}
}  // namespace

LavaFish::LavaFish(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("LavaFish", env, spawnPoint, position) {
    m_stateMachine.RequestState(kStateHidden);
    m_palette = kPalette;
    PaletteManager* palettes = PaletteManager::GetIfExists();
    AddWorldAnimIfBanked(kBank, kFishDepth);
    m_pAnim->Play("idle", -1, 1.0f);
    // The palette manager may not exist, and then the sprite keeps the palette it has.
    if (qzTexture* palette = palettes ? palettes->GetPalette(kPalette, true) : nullptr) m_pAnim->m_sprite.m_palette = palette;
    m_pHeadAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (qzFileReader::IsInData(kHeadBank)) m_pHeadAnim->SetAnb(kHeadBank);
    m_pHeadAnim->Play("idleHead", -1, 1.0f);
    if (qzTexture* palette = palettes ? palettes->GetPalette(kHeadPalette, true) : nullptr) {
        m_pHeadAnim->m_sprite.m_palette = palette;
    }
    m_pHeadAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);

    qzPhysicsCharacter* body = nullptr;
    // A width of zero is taken to mean that the bank lacks the rectangle.
    if (m_pAnim->GetPropertyRectSize("world_collision").x > 0.0f) {
        body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld,
                                                  nullptr, 0.0f, 0);
    } else {
        LogLevelNode(spawnPoint, "LavaFish: the bank has no \"world_collision\"; a box of half 0.8 stands in");
        body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kFishFallbackHalf, this, 0.0f, 0, false);
    }
    // The head copies the body sprite's offset so that the two line up. It is a copy, so a later
    // change to one must be made to the other.
    m_pHeadAnim->m_localOffset = m_pAnim->m_localOffset;
    AddComponent(m_pHeadAnim, true);
    body->SetMass(kFishMass);
    // The fish starts hidden, so its body collides with nothing until a leap sets the enemy mask.
    body->SetFilter(0, 0);
    body->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
    m_pBody = body;
    AttachPhysics(body);

    m_combat.Init(env, m_pAnim, 1.0f, 2, kEnemyAttackTeam);
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.SyncAttackToOwner();
    AddComponent(&m_combat, false);
    m_enemyFlags |= kFishFlags;

    if (spawnPoint) {
        // A missing key keeps the default range, but text that isn't a number reads as 0.
        if (const char* x = spawnPoint->GetProperty("TRIGGER_RANGE_X")) m_triggerRangeX = std::strtof(x, nullptr);
        if (const char* y = spawnPoint->GetProperty("TRIGGER_RANGE_Y")) m_triggerRangeY = std::strtof(y, nullptr);
    }
    float jumpTiles = kDefaultJumpTiles;
    if (spawnPoint && spawnPoint->GetProperty("JUMP_DISTANCE")) jumpTiles = spawnPoint->GetPropertyFloat("JUMP_DISTANCE");

    // For a node at height 10 and the default 6 tiles, the fish rests at 6.3 and peaks at 6.3 +
    // 9.6 = 15.9. JUMP_DISTANCE is thus measured from the rest point, not from the node.
    m_restPosition = qzVec3(position.x, position.y - kRestDepth, position.z);
    m_apex = qzVec3(position.x, m_restPosition.y + jumpTiles * kTile, position.z);
    SetPosition(m_restPosition);
    // Needs both points above. A rise of 9.6 against a gravity of 100 takes a launch speed of
    // about 43.8.
    m_launchVelocity = qzPhysicsUtils::ComputeLaunchVelocity(m_restPosition, m_apex, kGravity, 0.0f, false);

    m_pHook = new HookComponent(body);
    AddComponent(m_pHook, true);
    // Its liquid is lava as well as water.
    m_pWater = new WaterDetector(body, env, true, this, kFishDetectorBox, false);
    if (m_pWater->m_pSensor) m_pWater->m_pSensor->SetFilter(0, WaterDetector::kWaterCategory | LavaGooPool::kLavaCategory);
    // The contact count starts from zero under the widened filter.
    m_pWater->m_waterContacts = 0;
    AddComponent(m_pWater, true);
    // Gives the first frame a valid previous height for the splash test.
    m_lastPosition = m_restPosition;
    CreateCharacter();
}

qzPhysicsCharacter* LavaFish::Character() const { return m_pBody->AsCharacter(); }

void LavaFish::Update(float dt) {
    const float scaled = dt * m_timeScale;
    // Counts in the fish's own scaled time and stops at 0, which means it can be hurt again.
    m_invulnerableTime = std::fmax(0.0f, m_invulnerableTime - scaled);
    m_glowPhase += kGlowRate * scaled;
    Enemy::Update(dt);
    // Stored after the base update, so the next update can compare its height with that of the
    // frame before.
    m_lastPosition = GetPosition();
}

bool LavaFish::IsTriggered() {
    if (!PlayerUtil::FindPlayerWithinBox(GetPosition(), m_triggerRangeX, m_triggerRangeY)) return false;
    // The stored target is dropped before the nearest hero is asked for, so the height test
    // doesn't rest on an earlier choice.
    SetTargetPlayer(nullptr);
    return GetNearestPlayer() && IsBelowNearestPlayer(0.0f);
}

void LavaFish::PlayBoth(const char* sequence, float speed, bool restart) {
    m_pAnim->Play(sequence, -1, speed, restart);
    m_pHeadAnim->Play(sequence, -1, speed, restart);
}

void LavaFish::SetShapes(bool on) {
    m_combat.SetAttackMask(on ? kEnemyAttackTeam : 0);
    m_combat.SetDefenseMask(on ? 2 : 0);
}

uint32_t LavaFish::GetHitResponse(const HitInfo& hit) {
    // The grace period comes first and covers every kind of blow.
    if (m_invulnerableTime > 0.0f) return 0;
    // A flopping fish takes a down-thrust like other blows; in the other states it is turned away.
    if (hit.desc.attackKind == kKindDownThrust && GetState() != kStateFlop) return kResponseThrustOff;
    return Enemy::GetHitResponse(hit);
}

void LavaFish::OnStateEnter() {
    qzPhysicsCharacter* body = Character();
    switch (GetState()) {
        case kStateHidden:
            // The fall turns the fish upside down. The absolute value sets it upright again,
            // whichever way it was left.
            m_transform.m_scale.y = std::fabs(m_transform.m_scale.y);
            SetPosition(m_restPosition);
            PlayBoth("idle", 0.0f, false);
            SetShapes(false);
            body->SetVelocity(0.0f, 0.0f, 0.0f);
            // With any acceleration left, the fish would sink away from its rest point while it
            // waits.
            body->SetAcceleration(qzVec3());
            body->SetFilter(0, 0);
            break;
        case kStateLeap:
            // During the leap this timer serves as a flag, and 0 means the apex sequence has not
            // started yet.
            m_flopTimer = 0.0f;
            SetShapes(true);
            // The stored launch velocity was worked out from the rest point, so the leap has to
            // begin exactly there.
            SetPosition(m_restPosition);
            body->SetVelocity(m_launchVelocity.x, m_launchVelocity.y, 0.0f);
            body->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
            body->SetFilter(0, kEnemyBodyMask);
            PlayFishSound(&m_sound, kSoundLeap, kSoundVolume);
            break;
        case kStateHang:
            if (!m_pAnim->IsSequence("idle")) PlayBoth("idle", 1.0f, true);
            // The leap ends a little short of the apex, and this closes the gap. A fish stopped by
            // a ceiling stays where it hit, since the apex may lie inside it.
            if (!m_pBody->IsTouchingY(1.0f)) SetPosition(m_apex);
            body->SetVelocity(0.0f, 0.0f, 0.0f);
            body->SetAcceleration(qzVec3());
            break;
        case kStateFall:
            PlayBoth("idle", 1.0f, true);
            FlipVertical();
            // The drop starts from rest, so its speed comes from the acceleration alone.
            body->SetVelocity(0.0f, 0.0f, 0.0f);
            body->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
            body->SetFilter(0, kEnemyBodyMask);
            break;
        case kStateFlop:
            PlayBoth("flop", 1.0f, false);
            SetShapes(true);
            // A fish released from the hook has just been given its fling velocity, which must
            // survive this entry.
            if (m_stateMachine.GetPreviousState() != kStateHooked) body->SetVelocity(0.0f, 0.0f, 0.0f);
            body->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
            body->SetFilter(0, kEnemyBodyMask);
            // With the timer at zero the first hop comes as soon as the fish is on the ground.
            m_flopTimer = 0.0f;
            m_aimTime = kFlopAimTime;
            break;
        case kStateHooked:
            PlayBoth("flop", 1.0f, false);
            m_cullMode = kFishHookedCull;
            // A hooked fish neither hurts nor can be hurt; the flopping state switches both back
            // on.
            SetShapes(false);
            break;
        case kStateDying:
            m_pAnim->m_speed = 0.0f;
            // The base class handles the dying body sprite but the head is the fish's own
            // addition, so it is hidden here.
            m_pHeadAnim->SetVisible(false);
            Enemy::OnStateEnter();
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void LavaFish::OnStateUpdate() {
    qzPhysicsCharacter* body = Character();
    const float t = m_stateMachine.GetStateTime();
    const qzVec3 at = GetPosition();
    switch (GetState()) {
        case kStateHidden:
            // The delay applies after each return to the rest point too, so leaps can't follow one
            // another at once.
            if (t > kWakeTime && IsTriggered()) RequestState(kStateLeap);
            break;
        case kStateLeap: {
            const float toApex = m_apex.y - at.y;
            // Starts the sequence once, 2 units below the apex; setting the flag to 1 keeps later
            // frames from restarting it.
            if (m_flopTimer == 0.0f && toApex <= kApexNear) {
                PlayBoth("idle", 1.0f, true);
                m_flopTimer = 1.0f;
            }
            // A small tolerance is used because the apex may not be met exactly, and a ceiling
            // ends the leap early.
            if (toApex <= kApexReached || m_pBody->IsTouchingY(1.0f)) RequestState(kStateHang);
            break;
        }
        case kStateHang:
            if (t > kHangTime) RequestState(kStateFall);
            break;
        case kStateFall: {
            const float splashY = m_restPosition.y + kSplashHeight;
            // Sounds once, on the frame that crosses the line. With the rest point at 6.3 the line
            // is at 10.3, so a step from 10.8 to 9.9 plays it.
            if (m_lastPosition.y > splashY && at.y <= splashY) PlayFishSound(&m_sound, kSoundSplash, kSoundVolume);
            // Reaching the rest height is tested before the ground, so a fish that is back down
            // hides even if it touches something there.
            if (at.y <= m_restPosition.y) RequestState(kStateHidden);
            else if (m_pBody->IsGrounded()) RequestState(kStateFlop);
            break;
        }
        case kStateFlop:
            m_flopTimer -= m_frameDt;
            m_aimTime -= m_frameDt;
            if (m_flopTimer <= 0.0f && m_pBody->IsGrounded()) {
                float vx = qzRandomRange(-kFlopSpreadX, kFlopSpreadX);
                const float vy = qzRandomRange(kFlopMinY, kFlopMaxY);
                if (m_aimTime > 0.0f && GetNearestPlayer()) {
                    qzVec3 offset;
                    VectorToNearestPlayer(offset);
                    // The random speed is tripled and its sign replaced: a draw of -2 becomes -6
                    // when the offset's x is positive and 6 otherwise.
                    vx = kFlopAimFactor * std::fabs(vx) * (offset.x > 0.0f ? -1.0f : 1.0f);
                }
                body->SetVelocity(vx, vy, 0.0f);
                m_flopTimer = qzRandomRange(kFlopPauseMin, kFlopPauseMax);
            }
            // Aiming lasts while m_aimTime runs from 0.5 to 0, then hops go at random until it
            // passes -0.75, which makes a cycle of about 1.25 seconds.
            if (m_aimTime < kFlopAimReset) m_aimTime = kFlopAimTime;
            // The detector counts lava as well as water, so a fish that flops back into its own
            // lava dies instead of hiding again.
            if (t > kFlopLife || m_pWater->IsInWater()) RequestState(kStateDying);
            break;
        case kStateHooked:
            // While a line is attached the fish does nothing of its own.
            if (m_pHook->GetLine()) break;
            m_cullMode = kFishFlungCull;
            {
                const float vx = kFlingX + qzRandomRange(0.0f, kFlingSpreadX);
                const float vy = kFlingY + qzRandomRange(0.0f, kFlingSpreadY);
                // Flings the fish to the right if the hook faces left and to the left otherwise,
                // at 4 to 5.5 sideways and 29 to 32 upward.
                body->SetVelocity(m_pHook->m_faceLeft ? vx : -vx, vy, 0.0f);
            }
            // Set before the flopping state makes the fish hittable again, so it is covered from
            // its first moment off the hook.
            m_invulnerableTime = kHookedGrace;
            RequestState(kStateFlop);
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}
