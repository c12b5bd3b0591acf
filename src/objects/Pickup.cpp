/*
 * Runs an item from its throw or rest to its collection effect and removal. The constructor sets
 * up the state machine and the sound; InitBody must follow to give it a sprite and a body. The
 * launch functions store a velocity and request a state, and the state callbacks then set gravity,
 * contact mask and depth. A touch reaches OnCollected through the contact callback or through the
 * poll in Update, and acceptance leads to the collect state, whose style picks the effect. Removal
 * goes through the dead flag.
 */
#include "objects/Pickup.h"

#include <cmath>
#include <vector>

#include "combat/CombatSound.h"
#include "combat/Debris.h"
#include "combat/ParticleSpawn.h"
#include "combat/SparkleComponent.h"
#include "objects/CrushState.h"
#include "objects/CrushingLayer.h"
#include "objects/DigPileBubbles.h"
#include "objects/HookComponent.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzBox.h"
#include "qzFixtureFilter.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzParticleEffectComponent.h"
#include "qzPhysicsUtils.h"
#include "qzQuat.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

#include <box2d/box2d.h>

namespace {

constexpr float kFrontDepth = 2.5f;
constexpr float kBobDepth = 3.0f;
constexpr float kShownDepth = -0.6f;
constexpr float kCollectDepth = -4.5f;
constexpr float kReturnDepth = -4.9f;
constexpr float kFallLimit = -34.0f;
constexpr float kPulledSpeed = 22.0f;
constexpr float kPullRange = 2.4f;
constexpr float kCarryDrop = 1.8f;
constexpr float kLevelHookDelay = 0.2f;
constexpr float kClaimCollectDelay = 0.06666667f;
constexpr float kFlyCollectDelay = 3.0f;
constexpr float kPopCollectDelay = 1.5f;
constexpr float kSprayStart = 0.96666664f;
constexpr uint32_t kNameCodeEndlessBounce = 156;
constexpr uint32_t kSpawnKindThrown = 9;
constexpr int32_t kGameModeVersus = 4;
constexpr int32_t kGameModeTokens = 5;
constexpr int32_t kSoundPoof = 352;
constexpr int32_t kSoundShake = 316;
constexpr int32_t kSoundLand = 292;
constexpr int32_t kSoundLandThrown = 293;
constexpr int32_t kSoundAbsorb = 446;
constexpr int32_t kSoundAbsorbSecond = 438;

bool IsNameCodeOn(uint32_t code) { return SessionManager::Exists() && SessionManager::Get()->IsNameCodeActive(code); }
float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

}  // namespace

Pickup::Pickup(const char* className, tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject(className, env, spawnPoint, position), m_stateMachine(this) {
    m_objectType = OBJECTTYPE_PICKUP;
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_stateMachine.RequestState(kStateRest);
    if (m_physics) SetPosition(position);
    // No spawn point means a dropped item: it cannot be taken at first and it expires. InitBody
    // later carries the delay over into the contact mask.
    if (!spawnPoint) {
        SetCollectDelay(kDropCollectDelay);
        m_expires = true;
    }
}

// These components are members, so they must leave the list before they are destroyed. Sprite,
// body and hook were added as owned and are not touched here.
Pickup::~Pickup() {
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_windListener);
    RemoveComponent(&m_stateMachine);
}

void Pickup::InitBody(const char* anbPath, const char* sequence, float halfWidth, float halfHeight, float windDepth,
                      int32_t frame, bool crushable, bool flyForKind9) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(anbPath);
    m_pAnim->Play(sequence, -1, 1.0f);
    // A frame of 0 or more freezes the sprite on it; a negative one lets the sequence play.
    if (frame >= 0) {
        m_pAnim->SetFrame(static_cast<uint32_t>(frame));
        m_pAnim->m_speed = 0.0f;
    }
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    // Moves the sprite's origin from the body's centre down to its lower edge.
    m_pAnim->m_localOffset = qzVec3(0.0f, -halfHeight, kDepth);

    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);

    m_bodyHalfExtents = qzVec3(halfWidth, halfHeight, 0.0f);
    const qzVec3 at = m_physics ? m_physics->GetPosition() : m_transform.m_position;
    m_pPhysics = qzPhysicsUtils::CreateBox(env->m_physicsWorld, m_bodyHalfExtents, at, this, 1.0f, 0, false);
    m_pPhysics->SetMass(kMass);
    m_pPhysics->SetFilter(0, kBodyMask);
    m_pPhysics->m_pContactListener = this;
    m_pPhysics->m_behaviourFlags = kContactFlags;

    m_pHook = new HookComponent(m_pPhysics);
    AddComponent(m_pHook, true);
    // The hook gives its owner's body the hook bit; a pickup meets hooks only where its own masks say so (a
    // launched or level-placed one), so a freshly built one keeps its plain mask.
    m_pPhysics->SetFilter(0, kBodyMask);
    if (crushable) {
        m_pCrushContact = new CrushState(m_pPhysics);
        AddComponent(m_pCrushContact, true);
    }

    // Used for dropped and freely thrown items; one placed in the level or flying to a player gets
    // no wind.
    auto addWind = [&] {
        m_windListener.m_halfExtents = qzVec3(halfWidth, halfHeight, windDepth);
        m_windListener.m_pPhysics = m_pPhysics;
        AddComponent(&m_windListener, false);
    };
    if (!m_spawnPoint) {
        m_pPhysics->SetGravityScale(kDropGravity);
        addWind();
    } else if (m_spawnPoint->m_record.m_kind == kSpawnKindThrown && flyForKind9) {
        m_collectDelay = kDropCollectDelay;
        m_pPhysics->SetGravityScale(kDropGravity);
        const qzSpawnPoint* claim = m_spawnPoint->m_linkedPoint;
        // The linked node's value holds the player's index plus one, so 0 means no claim, 1 means
        // player 0 and 2 means player 1. A claimed item flies to its player; an unclaimed one is
        // thrown up and expires.
        if (claim && claim->m_objectValues[1] >= 1.0f) {
            m_collectDelay = kClaimCollectDelay;
            FlyToPlayer(static_cast<int32_t>(claim->m_objectValues[1] - 1.0f), qzVec3(0.0f, 12.0f, 0.0f));
        } else {
            addWind();
            m_expires = true;
            Launch(qzVec3(0.0f, 34.0f, 0.0f), false);
        }
    } else {
        // An item placed in the level hangs without gravity, and its mask leaves out the level
        // collision.
        m_pPhysics->SetGravityScale(0.0f);
        m_hookEnableDelay = kLevelHookDelay;
        m_pPhysics->SetFilter(0, kFishingLineCategory);
    }
    // Has to follow the branches above, since one of them replaces the whole mask. While a delay
    // runs the player bit stays out; Update puts it back at the end.
    if (m_collectDelay > 0.0f) m_pPhysics->RemoveMaskBits(kPlayerCategory);
    else m_pPhysics->AddMaskBits(kPlayerCategory);
    if (IsVersus()) m_silhouette.Suspend();

    if (!m_physics) {
        AttachPhysics(m_pPhysics);  // also lists it, owned
        m_pPhysics->SetPosition(m_transform.m_position);
    } else {
        // An entity that has a body already keeps it as its main one; the new body is just listed
        // beside it.
        AddComponent(m_pPhysics, true);
    }
    AddComponent(m_pAnim, true);
}

bool Pickup::IsVersus() const { return m_env && static_cast<const tqEnv*>(m_env)->m_mode == kGameModeVersus; }

void Pickup::PlaySound(int32_t eventId) { PlayCombatSound(&m_sound, eventId); }

void Pickup::SetGravity(float scale) {
    if (m_pPhysics) m_pPhysics->SetGravityScale(scale);
}

void Pickup::SetMask(uint32_t mask) {
    if (m_pPhysics) m_pPhysics->SetFilter(0, mask);
}

void Pickup::SetVelocity(const qzVec3& velocity) {
    if (m_pPhysics) m_pPhysics->SetVelocity(qzVec3(velocity.x, velocity.y, 0.0f));
}

qzVec3 Pickup::GetVelocity() const { return m_pPhysics ? m_pPhysics->GetLinearVelocity() : qzVec3(); }

// Drops a request for the state already running, so callers may ask on each frame. A forced
// Collect goes round this and asks the machine directly.
void Pickup::RequestState(int32_t state) {
    if (m_stateMachine.GetState() != state) m_stateMachine.RequestState(state);
}

// Needs the body from InitBody. The stored velocity is for the states that read it later, and a
// sprite put in front returns to its normal depth after 0.1 s of the launched state.
void Pickup::Launch(const qzVec3& velocity, bool inFront) {
    QZ_ASSERT_TEXT(m_pPhysics, "m_pPhysics");
    m_launchVelocity = velocity;
    SetVelocity(velocity);
    RequestState(kStateLaunched);
    if (inFront && m_pAnim) m_pAnim->m_localOffset.z = kFrontDepth;
}

// Applies just the upward part; the sideways part is stored and given at the end of the climb. The
// delay also chooses what follows: above 0 the item stops at the target height and hovers that
// long, at 0 it goes over into a normal launch.
void Pickup::Rise(const qzVec3& velocity, float targetY, float delay) {
    QZ_ASSERT_TEXT(m_pPhysics, "m_pPhysics");
    m_launchVelocity = velocity;
    m_riseTargetY = targetY;
    m_riseDelay = delay;
    m_riseStartY = GetPosition().y;
    SetVelocity(qzVec3(0.0f, velocity.y, 0.0f));
    RequestState(kStateRise);
}

void Pickup::FlyToPlayer(int32_t playerIndex, const qzVec3& velocity) {
    m_targetPlayer = PlayerUtil::GetPlayer(playerIndex);
    SetVelocity(velocity);
    RequestState(kStateFlyToPlayer);
    m_launchVelocity = velocity;
}

void Pickup::LaunchToward(const qzVec3& velocity, bool inFront) {
    // Without a body it only requests the bounce: there is nothing to throw.
    m_launchVelocity = velocity;
    SetVelocity(velocity);
    RequestState(kStateBounce);
    if (inFront && m_pAnim) m_pAnim->m_localOffset.z = kFrontDepth;
}

void Pickup::Spout(const qzVec3& velocity) {
    QZ_ASSERT_TEXT(m_pPhysics, "m_pPhysics");
    SetVelocity(velocity);
    m_launchVelocity = velocity;
    RequestState(kStateSpout);
}

// Only the body stops: bob style 1 keeps the sprite swinging while the item rests.
void Pickup::StopMotion() {
    m_bobStyle = 1;
    QZ_ASSERT_TEXT(m_pPhysics, "m_pPhysics");
    SetVelocity(qzVec3());
    SetGravity(0.0f);
}

// Spreads the items evenly round a circle and staggers their release; count must not be 0. For
// index 2 of 5 the fraction is 0.4, so the angle is 0.8 pi, the sideways speed 0.4 * 10 - 5 = -1
// and the delay 0.967 + 22/60 = 1.33 s. From 7 items on the step is 8 sixtieths of a second
// instead of 11, which keeps a long row short.
void Pickup::StartSpray(uint16_t count, uint16_t index, const qzVec3& centre) {
    m_sprayCentre = centre;
    const float fraction = float(index) / float(count);
    m_sprayAngle = fraction * 2.0f * kPi;
    m_launchVelocity = qzVec3(fraction * 10.0f - 5.0f, 20.0f, m_launchVelocity.z);
    m_sprayDelay = kSprayStart + float(index * (count < 7 ? 11 : 8)) / 60.0f;
    RequestState(kStateSpray);
}

void Pickup::AttachToHook(qzPhysicsComponent* hookBody, float direction) {
    // A rising item has given up its hook component, so the call does nothing then.
    if (!m_pHook) return;
    m_pHook->Attach(hookBody, m_pPhysics, direction);
    RequestState(kStateHooked);
}

// Goes to the shown state first, which leads on to the collect state after 1.2 s. Calling it again
// while the item is shown has an effect only with force.
void Pickup::Collect(bool force) {
    if (GetState() != kStateShownCollected) RequestState(kStateShownCollected);
    else if (force) m_stateMachine.RequestState(kStateShownCollected);
}

// Keeps the delay and the player bit of the mask in step; change the delay through here, or the
// body may go on meeting players during it.
void Pickup::SetCollectDelay(float seconds) {
    m_collectDelay = seconds;
    if (!m_pPhysics) return;
    if (seconds > 0.0f) m_pPhysics->RemoveMaskBits(kPlayerCategory);
    else m_pPhysics->AddMaskBits(kPlayerCategory);
}

// False once the item is taken, held or carried, and while the collect delay runs. The rule is
// shared by the normal and the versus collection.
bool Pickup::IsCollectable() const {
    switch (GetState()) {
        case kStateCollect: case kStateShownCollected: case kStateGone: case kStateWaitForDeath: case kStateHeld:
        case kStateCarried: return false;
        default: return !(m_collectDelay > 0.0f);
    }
}

void Pickup::SetVisible(bool visible) {
    if (m_pAnim) m_pAnim->SetVisible(visible);
    if (m_pSecondAnim) m_pSecondAnim->SetVisible(visible);
}

// Counts the time in the current state, so each change of state starts the 8 s anew. From 6 s on
// the sprite toggles every third of a second, about six times before it goes.
void Pickup::UpdateExpiryBlink() {
    if (!m_expires) return;
    const float t = m_stateMachine.GetStateTime();
    if (t >= 8.0f) {
        RequestState(kStateGone);
        return;
    }
    if (t < 6.0f) return;
    m_blinkTimer -= m_stateMachine.m_lastDt;
    if (m_blinkTimer <= 0.0f) {
        m_blinkTimer = 0.33333334f;
        SetVisible(!(m_pAnim && m_pAnim->m_visible));
    }
}

void Pickup::Update(float dt) {
    // The contact callback just raises the flag; the sideways stop is made here, once, and only if
    // the item is still at rest. The vertical speed is kept.
    if (m_flags & kFlagLandedOnStatic) {
        if (GetState() == kStateRest) SetVelocity(qzVec3(0.0f, GetVelocity().y, 0.0f));
        m_flags &= ~kFlagLandedOnStatic;
    }
    if (m_hookEnableDelay > 0.0f) {
        // This delay follows the entity's time scale, while the collect delay below uses plain
        // frame time.
        m_hookEnableDelay -= dt * m_timeScale;
        if (m_hookEnableDelay <= 0.0f) {
            m_hookEnableDelay = 0.0f;
            if (m_pPhysics) m_pPhysics->AddMaskBits(kFishingLineCategory);
        }
    }
    if (m_collectDelay > 0.0f) {
        m_collectDelay -= dt;
        if (m_collectDelay <= 0.0f && m_pPhysics) m_pPhysics->AddMaskBits(kPlayerCategory);
    }
    if ((m_flags & kFlagLimitFall) && GetVelocity().y < kFallLimit) SetVelocity(qzVec3(GetVelocity().x, kFallLimit, 0.0f));
    const int32_t state = GetState();
    // The states listed are those in which the item is already taken or in someone's hands. A
    // crushed item is marked taken at its spawn point, and its effect becomes a component so that
    // the gone state can wait for it.
    if (m_pCrushContact && CrushingLayer::IsCrushed(m_pCrushContact) && state != kStateCollect &&
        state != kStateShownCollected && state != kStateGone && state != kStateHeld && state != kStateCarried) {
        m_pCrushEffect = ParticleSpawn::CollectSparkle(m_env, m_sparkleLevel);
        if (m_pCrushEffect) {
            m_pCrushEffect->m_localOffset = qzVec3(0.0f, -0.5f, 1.1f);
            m_pCrushEffect->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale |
                                                        qzRenderComponent::kSync_Rotation);
            AddComponent(m_pCrushEffect, true);
        }
        MarkSpawnTaken();
        RequestState(kStateGone);
    }
    // Versus mode compares boxes, the normal game looks at contacts, and token mode polls neither
    // way; the contact callback does not test for token mode.
    if (IsVersus()) VersusCollection();
    else if (!m_env || static_cast<const tqEnv*>(m_env)->m_mode != kGameModeTokens) Collection();
    qzEntity::Update(dt);
}

// Catches what the contact callback had to let go: a player who already stood on the item when the
// delay ended gets no new contact, so the lasting touch is polled here.
void Pickup::Collection() {
    const bool touched = (m_pPhysics && (m_pPhysics->m_touchedCategories & kPlayerCategory)) ||
                         (m_contactFlags & kPlayerCategory);
    if (!touched || !m_targetPlayer || !IsCollectable()) return;
    // The remembered touch makes the next updates try again until the player is ready.
    if (!m_targetPlayer->IsActionReady(this) || IsStateRequested(kStateCollect)) {
        m_contactFlags |= kPlayerCategory;
        return;
    }
    // OnCollected may refuse, and the item then stays where it is.
    if (OnCollected(m_targetPlayer)) RequestState(kStateCollect);
}

void Pickup::VersusCollection() {
    if (!IsCollectable() || GetState() == kStateWaitForDeath) return;
    const qzVec3 centre = m_pPhysics ? m_pPhysics->GetPosition() : m_transform.m_position;
    qzBox own;
    // Both boxes have the item's size, so a player takes it when the feet come within twice the
    // half extents on both axes. The large depth keeps z out of the test.
    own.Set(centre, m_bodyHalfExtents.x, m_bodyHalfExtents.y, 10.0f);
    std::vector<Player*> candidates;
    for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
        Player* player = PlayerUtil::GetPlayerActive(i);
        if (!player->IsActionReady(this) || IsStateRequested(kStateCollect)) continue;
        qzBox feet;
        feet.Set(player->GetFootPosition(), m_bodyHalfExtents.x, m_bodyHalfExtents.y, 10.0f);
        if (feet.Overlaps(own)) candidates.push_back(player);
    }
    if (candidates.empty()) return;
    Player* chosen = candidates[0];
    if (candidates.size() > 1) {
        // The player furthest behind takes it; ties are drawn.
        int32_t furthest = candidates[0]->m_battleStanding;
        // The highest standing wins. With standings 1, 3 and 3 the draw is between the last two.
        for (const Player* p : candidates) furthest = p->m_battleStanding > furthest ? p->m_battleStanding : furthest;
        std::vector<Player*> behind;
        for (Player* p : candidates) {
            if (p->m_battleStanding == furthest) behind.push_back(p);
        }
        // Drawn even when one player is alone in last place, so the random sequence advances with
        // each contest of two or more.
        const uint32_t draw = qzRandomInt();
        chosen = behind[draw % behind.size()];
    }
    if (OnCollected(chosen)) {
        m_targetPlayer = chosen;
        RequestState(kStateCollect);
    }
}

// Clearing the pointer makes a second call do nothing. From then on the item behaves like one
// without a spawn point, so read what you need from the record first.
void Pickup::MarkSpawnTaken() {
    if (!m_spawnPoint) return;
    m_spawnPoint->MarkTaken();
    m_spawnPoint = nullptr;
}

void Pickup::HookCheck() {
    if (m_pHook && m_pHook->GetLine()) RequestState(kStateHooked);
}

// Sets what a state needs on entry. Whatever a case leaves out carries over from the state before:
// rest and bounce, for example, set no gravity, so the way into them decides whether the item
// falls.
void Pickup::OnStateEnter() {
    switch (GetState()) {
        case kStateRest: m_blinkTimer = 0.0f; break;
        case kStateLaunched: {
            // Replaces the whole mask, so the player bit must be added again unless a delay still
            // holds it back.
            uint32_t mask = kLaunchedMask;
            if (!(m_collectDelay > 0.0f)) mask |= kPlayerCategory;
            SetMask(mask);
            break;
        }
        case kStateRise:
            SetGravity(kDropGravity);
            // A rising item cannot be hooked. The component leaves the list before it is deleted,
            // and the null pointer tells the other methods; a later touch of a fishing line builds
            // a new one.
            if (m_pHook) {
                RemoveComponent(m_pHook);
                delete m_pHook;
                m_pHook = nullptr;
            }
            break;
        case kStateHover: m_hoverStarted = false; break;
        case kStateSpout:
            // Built once; an item that spouts again keeps the bubbles it has.
            if (!m_pDigBubbles) {
                m_pDigBubbles = new DigPileBubbles(m_env, &m_transform, m_bigDigBubbles);
                AddComponent(m_pDigBubbles, true);
            }
            SetGravity(0.0f);
            break;
        case kStateFloat: SetGravity(0.0f); break;
        case kStateHooked:
            SetGravity(0.0f);
            SetMask(kHookedMask);
            SetVelocity(qzVec3());
            if (m_pCrushContact) m_pCrushContact->m_enabled = true;
            break;
        case kStateSpray: SetGravity(0.0f); break;
        case kStatePoof:
            SetGravity(0.0f);
            Debris::SpawnPaletteSparklePair(m_env, GetPosition(), nullptr, 1.8f, 1.0f, 1.0f);
            m_blinkTimer = 0.0f;
            PlaySound(kSoundPoof);
            break;
        case kStateFlyToPlayer:
            m_noAttract = true;
            m_collectDelay = kFlyCollectDelay;
            break;
        case kStateShakePop:
            PlaySound(kSoundShake);
            SetGravity(0.0f);
            SetVelocity(qzVec3());
            if (m_pPhysics) m_pPhysics->RemoveMaskBits(kPlayerCategory);
            // Any value but 0 switches on the tracking of the player bit in the contact callbacks,
            // which skip it while the flags are 0.
            m_contactFlags = 1;
            // The pulled state had cut the mask down to players, so the normal one has to come
            // back.
            if (m_stateMachine.GetPreviousState() == kStatePulled) {
                m_noAttract = true;
                SetMask(kBodyMask);
            }
            break;
        case kStatePulled:
            SetGravity(0.0f);
            SetMask(kPlayerCategory);
            break;
        case kStateCollect: EnterCollect(); break;
        case kStateShownCollected:
            SetGravity(0.0f);
            SetVelocity(qzVec3());
            // An empty mask ends the contacts while the item is on show.
            SetMask(0);
            m_noAttract = true;
            m_windListener.SetEnabled(false);
            if (m_pAnim) m_pAnim->m_localOffset.z = kShownDepth;
            if (m_collectStyle == 5 && qzWorldManager::s_currentState != GAMESTATE_TOWER_HUB) ShowCollectInfo(1.0f);
            break;
        case kStateGone: EnterGone(); break;
        case kStateWaitForDeath:
            SetVisible(false);
            SetGravity(0.0f);
            SetVelocity(qzVec3());
            // The hidden item must go on updating when the camera leaves, or it would miss the
            // player's death.
            m_cullMode = 2;
            break;
        case kStateReturn:
            SetVisible(true);
            if (m_targetPlayer) {
                if (m_pPhysics) m_pPhysics->SetPosition(m_pPhysics->GetPosition());
                OnReturned(m_targetPlayer);
                // Cleared after OnReturned, so one death hands the item back once.
                m_targetPlayer = nullptr;
            }
            SetGravity(0.0f);
            SetVelocity(qzVec3());
            if (m_pAnim) m_pAnim->m_localOffset.z = kReturnDepth;
            break;
        case kStateHeld:
            SetGravity(0.0f);
            SetVelocity(qzVec3());
            break;
        case kStateCarried:
            SetGravity(0.0f);
            SetMask(0);
            break;
        case kStateHoldBeforeCollect:
            m_blinkTimer = 0.0f;
            SetGravity(0.0f);
            SetMask(0);
            // Picks the short rise with a sparkle for the collect state that follows.
            m_collectStyle = 4;
            break;
        default: break;
    }
}

void Pickup::EnterGone() {
    // An item on show stays visible for the step into its collection effect. EnterCollect ends
    // here too, so this holds for both states.
    if (m_stateMachine.GetPreviousState() != kStateShownCollected) SetVisible(false);
    SetGravity(0.0f);
    SetMask(0);
    SetVelocity(qzVec3());
    m_blinkTimer = 0.0f;
    m_noAttract = true;
}

void Pickup::EnterCollect() {
    m_noAttract = true;
    PlaySound(m_collectSound);
    if (m_spawnPoint) {
        // An item that can come back keeps its spawn point, because the return flight needs the
        // position; it is noted as claimed instead of taken.
        if (m_flags & kFlagReturnsAfterDeath) {
            m_spawnPoint->m_objectValues[1] = 1.0f;  // the claim value: kept for the return
        } else {
            MarkSpawnTaken();
        }
    }
    switch (m_collectStyle) {
        case 1: case 4:
            if (m_pAnim) {
                m_pAnim->m_localOffset.z = kCollectDepth;
                m_pAnim->Restart(-1, 3.0f);
            }
            break;
        case 2:
            if (m_pAnim) {
                m_pAnim->m_localOffset.z = kCollectDepth;
                m_pAnim->Play("collectRise", -1, 1.0f);
            }
            break;
        case 3:
            if (m_pAnim) m_pAnim->m_localOffset.z = kCollectDepth;
            break;
        case 0:
            // Style 0 has no motion, just sparkles over the area the sprite names, or over 1 by 1
            // without that property.
            if (!m_pSparkle && m_sparkleLevel > 0) {
                qzVec3 area(1.0f, 1.0f, 1.0f);
                if (m_pAnim && m_pAnim->FindPropertyByName("sparkle_range")) area = m_pAnim->GetPropertyRectSize("sparkle_range");
                const qzVec3 p = GetPosition();
                m_pSparkle = new SparkleComponent(m_sparkleLevel, m_env, p.x, p.y, p.z, area.x, area.y, -1.0f, 0.0f);
                AddComponent(m_pSparkle, true);
            }
            break;
        default: break;
    }
    // Comes last and hides the sprite, halts the item and empties its mask. Styles 1 to 4 show the
    // sprite again in their own updates.
    EnterGone();
}

void Pickup::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateRest:
            HookCheck();
            // In the air a resting item falls straight down; on the ground its sideways speed is
            // left alone.
            if (m_pPhysics && !m_pPhysics->IsGrounded()) SetVelocity(qzVec3(0.0f, GetVelocity().y, 0.0f));
            Bob(t);
            UpdateExpiryBlink();
            break;
        case kStateRise:
            Rising(t);
            [[fallthrough]];  // then the checks of a launch, in the same frame
        case kStateLaunched:
            HookCheck();
            if (m_stateMachine.HasStateTimeCrossed(0.1f) && m_pAnim) m_pAnim->m_localOffset.z = kDepth;
            Landing(t);
            break;
        case kStateHover: Hover(t); break;
        case kStateBounce: {
            HookCheck();
            if (m_stateMachine.HasStateTimeCrossed(0.1f) && m_pAnim) m_pAnim->m_localOffset.z = kDepth;
            // Turning the stored speed as well matters: the next bounce off the ground starts from
            // it and would otherwise send the item back at the wall.
            if (m_pPhysics && m_launchVelocity.x != 0.0f && m_pPhysics->IsTouchingX(m_launchVelocity.x)) {
                m_launchVelocity.x = -m_launchVelocity.x;
                SetVelocity(qzVec3(m_launchVelocity.x, GetVelocity().y, 0.0f));
            }
            // Each bounce gets the full launch velocity again, so the hops do not lose height.
            if (m_pPhysics && m_pPhysics->IsGrounded() && GetVelocity().y <= 0.0f) SetVelocity(m_launchVelocity);
            UpdateExpiryBlink();
            break;
        }
        case kStateSpout: SpoutUpdate(t); break;
        case kStateFloat: FloatUpdate(t); break;
        case kStateHooked:
            // Nothing happens while the line holds. Once it is gone the item is thrown up at 29
            // plus a random part. Sideways, side 1 gives -4 less a random part, and a hook that
            // faces left turns the sign round.
            if (m_pHook && m_pHook->GetLine()) break;
            {
                SetGravity(kDropGravity);
                SetMask(kReleasedMask);
                const float vy = qzRandomFloat(3.0f) + 29.0f;
                float vx = -4.0f * m_launchSide - qzRandomFloat(1.5f);
                if (m_pHook && m_pHook->m_faceLeft) vx = -vx;
                if (m_pPhysics) Launch(qzVec3(vx, vy, 0.0f), false);
                else RequestState(kStateLaunched);
            }
            break;
        case kStateSpray: SprayUpdate(t); break;
        case kStatePoof:
            // Flickers every thirtieth of a second for 1 s, shows a sparkle, then stays visible
            // for another quarter second before it rests.
            if (t < 1.0f) {
                m_blinkTimer -= m_stateMachine.m_lastDt;
                if (m_blinkTimer <= 0.0f) {
                    m_blinkTimer = 0.033333335f;
                    SetVisible(!(m_pAnim && m_pAnim->m_visible));
                }
            } else {
                SetVisible(true);
            }
            if (m_stateMachine.HasStateTimeCrossed(1.0f)) Debris::SpawnSparkleCross(m_env, GetPosition(), 0.0f, 0.0f, nullptr, false);
            if (t >= 1.25f) {
                SetVisible(true);
                RequestState(kStateRest);
            }
            break;
        case kStateFlyToPlayer:
            if (t >= 0.3f && m_targetPlayer && m_targetPlayer->IsActionReady(this)) {
                if (OnCollected(m_targetPlayer)) RequestState(kStateCollect);
            } else if (GetVelocity().y <= m_launchVelocity.y) {
                SetVelocity(qzVec3(GetVelocity().x, m_launchVelocity.y, 0.0f));
            } else if (t > 2.0f) {
                qzEntity::m_flags |= kEntityFlag_Dead;
            }
            break;
        case kStateShakePop:
            // Shakes the sprite by up to 0.1 around its resting offset for 0.3 s; the body stays
            // still. After that the item hops up at 14 and goes to rest.
            if (t <= 0.3f) {
                if (m_pAnim) {
                    const float x = qzRandomRange(-0.1f, 0.1f);
                    const float y = qzRandomRange(-0.1f, 0.1f);
                    m_pAnim->m_localOffset = qzVec3(x, y - 0.8f, m_pAnim->m_localOffset.z);
                }
                break;
            }
            if (m_pAnim) m_pAnim->m_localOffset = qzVec3(0.0f, -0.8f, kBobDepth);
            SetVelocity(qzVec3(GetVelocity().x, 14.0f, 0.0f));
            SetGravity(2.0f);
            m_collectDelay = kPopCollectDelay;
            RequestState(kStateRest);
            // Contacts count again at once while the 1.5 s delay still refuses collection, so a
            // player already touching the item gets it as soon as the delay ends.
            if (m_pPhysics) m_pPhysics->AddMaskBits(kPlayerCategory);
            if (m_stateMachine.GetPreviousState() == kStatePulled) m_noAttract = false;
            break;
        case kStatePulled:
            if (m_pFollowTarget) {
                const qzVec3 d = m_pFollowTarget->GetPosition() - GetPosition();
                const float length = std::sqrt(d.x * d.x + d.y * d.y);
                // Inside 2.4 units the item keeps its last velocity. The limit also keeps the
                // length from being 0 in the division.
                if (length > kPullRange) SetVelocity(qzVec3(d.x / length * kPulledSpeed, d.y / length * kPulledSpeed, 0.0f));
            }
            break;
        case kStateCollect: UpdateCollect(t); break;
        case kStateShownCollected:
            if (t > 1.2f) RequestState(kStateCollect);
            break;
        case kStateGone:
            // Without a crush effect the item goes at once; with one it waits for the end, at most
            // 2 s.
            if (!m_pCrushEffect || m_pCrushEffect->IsFinished() || t > 2.0f) qzEntity::m_flags |= kEntityFlag_Dead;
            break;
        case kStateWaitForDeath:
            if (m_targetPlayer && m_targetPlayer->IsDead()) RequestState(kStateReturn);
            break;
        case kStateReturn: ReturnUpdate(t); break;
        case kStateCarried:
            if (m_pFollowTarget) SetPosition(m_pFollowTarget->GetPosition() - qzVec3(0.0f, kCarryDrop, 0.0f));
            break;
        case kStateHoldBeforeCollect:
            SetVelocity(qzVec3());
            if (t > 1.0f) RequestState(kStateCollect);
            break;
        default: break;
    }
}

void Pickup::OnStateExit() {
    // Relies on the machine naming the state being left as the previous one by the time this runs.
    const int32_t left = m_stateMachine.GetPreviousState();
    if (left == kStateSpout && m_pDigBubbles) m_pDigBubbles->Burst();
    if (left == kStateCarried) SetGravity(2.0f);
}

// Moves the sprite and leaves the body in place, so contacts do not bob along. Style 2 lifts its
// middle from -0.8 to -0.4 in the first second. Style 3 swings by 0.5 once a second but is held at
// -0.8 from below: it is at -0.3 after 0.25 s and at -0.8 after 0.75 s. The other styles swing by
// 0.25 both ways.
void Pickup::Bob(float t) {
    if (m_bobStyle == 0 || !m_pAnim) return;
    float y, z;
    if (m_bobStyle == 2) {
        y = -0.8f + 0.4f * Clamp01(t / 1.0f) + 0.25f * std::sin(kPi * t);
        z = kShownDepth;
    } else {
        const bool upper = m_bobStyle == 3;
        const float a = upper ? 0.5f : 0.25f, f = upper ? 2.0f : 1.2f;
        y = -0.8f + a * std::sin(f * kPi * t);
        if (upper && y < -0.8f) y = -0.8f;
        z = kBobDepth;
    }
    m_pAnim->m_localOffset = qzVec3(0.0f, y, z);
}

void Pickup::Landing(float t) {
    // The first 0.1 s is ignored, as the item may still touch the ground it was thrown from.
    if (!m_pPhysics || t <= 0.1f) return;
    // A touch of the soft category counts as ground too.
    if (!m_pPhysics->IsGrounded() && !(m_pPhysics->m_touchedCategories & kSoftCategory)) return;
    if (m_landSound) {
        const bool thrown = m_spawnPoint && m_spawnPoint->m_record.m_kind == kSpawnKindThrown;
        PlaySound(thrown ? kSoundLandThrown : kSoundLand);
    }
    SetVelocity(qzVec3());
    RequestState(kStateRest);
}

void Pickup::Rising(float) {
    const float y = GetPosition().y;
    // The climb with a hover: full speed up to the target, then exactly onto it, leaving at half
    // speed. For a launch at 20 the hover begins with 10.
    if (m_riseDelay > 0.0f) {
        if (y < m_riseTargetY) {
            SetVelocity(qzVec3(GetVelocity().x, m_launchVelocity.y, 0.0f));
            return;
        }
        SetPosition(qzVec3(GetPosition().x, m_riseTargetY, 0.0f));
        SetVelocity(qzVec3(GetVelocity().x, m_launchVelocity.y * 0.5f, 0.0f));
        RequestState(kStateHover);
        return;
    }
    const bool ceiling = m_pPhysics && (m_pPhysics->m_touchingFlags & kTouching_Up);
    // The climb without a hover ends 2 units early, at 8 for a target of 10, or at a ceiling;
    // otherwise an item under a low roof would push against it for good.
    if (y < m_riseTargetY - 2.0f && !ceiling) {
        SetVelocity(qzVec3(GetVelocity().x, m_launchVelocity.y, 0.0f));
        return;
    }
    SetVelocity(qzVec3(m_launchVelocity.x, GetVelocity().y, 0.0f));
    // A launch above 38 keeps its speed and gets stronger gravity; a slower one is cut to 30 at
    // most.
    if (m_launchVelocity.y > 38.0f) SetGravity(3.5f);
    else if (GetVelocity().y >= 30.0f) SetVelocity(qzVec3(GetVelocity().x, 30.0f, 0.0f));
    RequestState(kStateLaunched);
}

void Pickup::Hover(float t) {
    // The rest of the upward speed runs out first. When the item starts to sink, gravity is
    // switched off and it hangs until the delay is over.
    if (t < m_riseDelay) {
        if (m_pAnim) m_pAnim->m_speed = 2.0f;
        if (GetVelocity().y < 0.0f) {
            SetVelocity(qzVec3(GetVelocity().x, 0.0f, 0.0f));
            SetGravity(0.0f);
        }
        return;
    }
    // Runs once after the wait: a last hop at 12 with gravity back on. The frames after it just
    // watch for the floor height.
    if (!m_hoverStarted) {
        m_hoverStarted = true;
        m_cullMode = 0;
        if (m_pAnim) m_pAnim->m_speed = 0.5f;
        SetGravity(kDropGravity);
        SetVelocity(qzVec3(GetVelocity().x, 12.0f, 0.0f));
        return;
    }
    // Without a spawn record the fall-back ends at the height the pickup rose from.
    const float floorY = m_spawnPoint ? m_spawnPoint->GetSpawnPosition().y : m_riseStartY;
    if (GetPosition().y > floorY) return;
    // An item nobody took clears the claim value in its record before it dies, unlike
    // MarkSpawnTaken.
    if (m_spawnPoint) {
        m_spawnPoint->m_objectValues[1] = 0.0f;
        m_spawnPoint->m_gameFlag = 1;
    }
    qzEntity::m_flags |= kEntityFlag_Dead;
}

void Pickup::ReverseAtEdges() {
    if (!m_pPhysics) return;
    const qzGameCamera* camera = m_env ? m_env->m_camera : nullptr;
    const qzVec3 p = GetPosition();
    const float vx = GetVelocity().x;
    // An edge of the view counts only while the item moves toward it, so one already turned back
    // is not turned again. Walls count in either direction.
    const bool right = m_pPhysics->IsTouchingSide(false) || (vx > 0.0f && camera && camera->IsRightOfView(p, -1.0f, 1.0f));
    const bool left = m_pPhysics->IsTouchingSide(true) || (vx < 0.0f && camera && camera->IsLeftOfView(p, -1.0f, 1.0f));
    if (!right && !left) return;
    // The draw gives 0 or 1, so the new speed is 0.5 or 1.5, away from the edge. With both sides
    // blocked the right one decides.
    const float r = float(qzRandomInt() % 2u);
    SetVelocity(qzVec3(right ? -(r + 0.5f) : r + 0.5f, GetVelocity().y, 0.0f));
}

void Pickup::SpoutUpdate(float t) {
    if (m_launchVelocity.y != 0.0f) {
        // The first push fades by 32 per second: one of 16 is gone after half a second. At exactly
        // 0 the item goes over to a slow drift, which is why the value is held there and not
        // below.
        m_launchVelocity.y -= 32.0f * m_stateMachine.m_lastDt;
        if (m_launchVelocity.y < 0.0f) m_launchVelocity.y = 0.0f;
        SetVelocity(qzVec3(GetVelocity().x, m_launchVelocity.y, 0.0f));
    } else {
        ReverseAtEdges();
        SetVelocity(qzVec3(GetVelocity().x, std::sin(0.2f * kPi * t), 0.0f));
    }
    // Burst bubbles drop the item from a standstill with gravity 1.5. Missing bubbles, or ones
    // whose combat flag is set, let it go with a small hop of 2.5. Leaving the state bursts
    // bubbles that are still there.
    if (m_pDigBubbles && m_pDigBubbles->m_burst) {
        if (m_pPhysics) Launch(qzVec3(), false);
        SetGravity(1.5f);
    } else if (!m_pDigBubbles || m_pDigBubbles->m_combat.GetStateFlag()) {
        if (m_pPhysics) Launch(qzVec3(0.0f, 2.5f, 0.0f), false);
    }
    UpdateExpiryBlink();
}

void Pickup::FloatUpdate(float t) {
    UpdateExpiryBlink();
    if (m_launchVelocity.y != 0.0f) {
        const qzGameCamera* camera = m_env ? m_env->m_camera : nullptr;
        // Ends the climb early near the top of the view. The subtraction below takes the value
        // under 0 and the next line brings it back to exactly 0, which starts the bobbing.
        if (camera && camera->IsAboveView(GetPosition() + qzVec3(0.0f, 3.2f, 0.0f), -2.2f, 1.0f)) m_launchVelocity.y = 0.0f;
        m_launchVelocity.y -= 32.0f * m_stateMachine.m_lastDt;
        if (m_launchVelocity.y < 0.0f) m_launchVelocity.y = 0.0f;
        SetVelocity(qzVec3(GetVelocity().x, m_launchVelocity.y, 0.0f));
    } else {
        SetVelocity(qzVec3(GetVelocity().x, (kPi / 2.0f) * std::sin(4.0f * t), 0.0f));
    }
    ReverseAtEdges();
}

void Pickup::SprayUpdate(float t) {
    // One turn a second. The radius grows from 0.2 to 0.7 in the first half second, and the same
    // vector turned about the y axis is added, which makes the circle look tilted. That second
    // turn stops changing after 1.4 s.
    m_sprayAngle -= m_stateMachine.m_lastDt * 2.0f * kPi;
    const float r = 0.2f + 0.5f * Clamp01(t / 0.5f);
    const qzQuat spin = qzQuat::FromAxisAngle(qzVec3(0.0f, 0.0f, 1.0f), m_sprayAngle);
    const qzVec3 v = spin.Rotate(qzVec3(0.0f, r, 0.0f));
    const qzQuat tilt = qzQuat::FromAxisAngle(qzVec3(0.0f, 1.0f, 0.0f), 4.0f * std::fmin(t + 1.0f, 2.4f));
    const qzVec3 w = tilt.Rotate(qzVec3(v.x, v.y, 0.0f));
    SetPosition(m_sprayCentre + qzVec3(0.0f, 0.6f, 0.0f) + v + w);
    if (t < m_sprayDelay) return;
    SetGravity(kDropGravity);
    // With the name code on, the item bounces on instead of coming to rest where it lands.
    if (IsNameCodeOn(kNameCodeEndlessBounce)) LaunchToward(m_launchVelocity, false);
    else if (m_pPhysics) Launch(m_launchVelocity, false);
    else RequestState(kStateLaunched);
}

void Pickup::ReturnUpdate(float t) {
    const qzVec3 here = GetPosition();
    qzVec3 target = here;
    // Takes off the sprite's offset so that the picture, not the body's centre, ends at the spawn
    // position.
    if (m_spawnPoint) target = m_spawnPoint->GetSpawnPosition() - (m_pAnim ? m_pAnim->m_localOffset : qzVec3());
    qzVec3 d(target.x - here.x, target.y - here.y, 0.0f);
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    if (length > 0.0f) d = d * (1.0f / length);
    qzVec3 velocity = GetVelocity();
    // First a rise that slows from 20 to 0 within 0.6 s, then the flight home: it starts at 5 + 28
    // * 0.5 = 19 and reaches 33 at 1.5 s.
    if (t < 0.75f) velocity.y = 20.0f * (1.0f - Clamp01(t / 0.6f));
    else velocity = d * (5.0f + 28.0f * Clamp01(t / 1.5f));
    SetVelocity(velocity);
    // Looks one step ahead: an axis on which the item would pass the target is set onto it and
    // stopped, since at up to 33 units a second it would otherwise swing back and forth. Rest
    // needs both axes to arrive in the same frame.
    const qzVec3 p = here + velocity * m_stateMachine.m_lastDt;
    bool snappedX = false, snappedY = false;
    if ((d.x >= 0.0f && p.x > target.x) || (d.x < 0.0f && p.x < target.x)) {
        SetVelocity(qzVec3(0.0f, GetVelocity().y, 0.0f));
        SetPosition(qzVec3(target.x, GetPosition().y, 0.0f));
        snappedX = true;
    }
    if ((d.y >= 0.0f && p.y > target.y) || (d.y < 0.0f && p.y < target.y)) {
        SetVelocity(qzVec3(GetVelocity().x, 0.0f, 0.0f));
        SetPosition(qzVec3(GetPosition().x, target.y, 0.0f));
        snappedY = true;
    }
    if (snappedX && snappedY) {
        if (m_pAnim) m_pAnim->m_speed = 1.0f;
        RequestState(kStateRest);
    }
}

// The rise of the collect styles 1 to 4: up at 12 slowing by 6 over 0.3 s.
void Pickup::RiseAndCollectStyle(float t) {
    // EnterGone may have hidden the sprite on the way in.
    SetVisible(true);
    SetVelocity(qzVec3(GetVelocity().x, 12.0f - 6.0f * Clamp01(t / 0.3f), 0.0f));
}

void Pickup::UpdateCollect(float t) {
    // An item that was on show keeps its sprite for the first frame only; the styles that need it
    // after that show it again themselves.
    if (m_stateMachine.GetPreviousState() == kStateShownCollected && m_stateMachine.m_framesInState > 1) SetVisible(false);
    const float spriteY = m_pAnim ? m_pAnim->m_localOffset.y : 0.0f;
    auto remove = [this] { qzEntity::m_flags |= kEntityFlag_Dead; };
    switch (m_collectStyle) {
        case 1:
            RiseAndCollectStyle(t);
            if (t > 0.4f) {
                // Half the sprite's offset puts the effect between the body's centre and the
                // sprite's origin.
                Debris::SpawnCollectBurst(m_env, GetPosition() + qzVec3(0.0f, 0.5f * spriteY, 0.0f));
                remove();
            }
            break;
        case 2:
            // Rises for 0.4 s, then plays the burst sequence once. Its end removes the item, or
            // hides it until the player's death if it can come back.
            if (t <= 0.4f) {
                RiseAndCollectStyle(t);
                break;
            }
            SetVisible(true);
            SetVelocity(qzVec3(GetVelocity().x, 0.0f, 0.0f));
            if (!m_pAnim) {
                remove();
            } else if (m_pAnim->IsSequence("collectBurst")) {
                if (!m_pAnim->IsPlaying()) {
                    if (m_flags & kFlagReturnsAfterDeath) RequestState(kStateWaitForDeath);
                    else remove();
                }
            } else {
                m_pAnim->Play("collectBurst", 1, 1.0f);
            }
            break;
        case 3:
            if (t <= 0.4f) {
                RiseAndCollectStyle(t);
                break;
            }
            Debris::SpawnSparkleCross(m_env, GetPosition(), 0.0f, 0.0f, nullptr, false);
            remove();
            break;
        case 4:
            RiseAndCollectStyle(t);
            if (t > 0.4f) {
                Debris::SpawnSparkleCross(m_env, GetPosition() + qzVec3(0.0f, 0.5f * spriteY, 0.0f), 0.0f, 0.0f, nullptr,
                                          false);
                remove();
            }
            break;
        case 5: {
            if (m_stateMachine.HasStateTimeCrossed(0.01f)) {
                PlaySound(kSoundAbsorb);
                PlaySound(kSoundAbsorbSecond);
            }
            // Read before the sprite is shown again, so that the item is given once: after the
            // gift the sprite is hidden and the next frame finds false here.
            const bool wasVisible = m_pAnim && m_pAnim->m_visible;
            SetVisible(true);
            SetVelocity(qzVec3());
            if (!m_pAnim) {
                remove();
                break;
            }
            m_pAnim->Play("absorb", 1, 1.0f);
            if (!m_pAnim->IsPlaying()) {
                // Without a player there is no one to give the item to (a scripted giver may have none).
                if (wasVisible && m_targetPlayer) OnCollected(m_targetPlayer);
                SetVisible(false);
                if (!m_pSparkle && m_sparkleLevel > 0 && m_targetPlayer) {
                    const qzVec3 p = m_targetPlayer->GetPosition();
                    m_pSparkle = new SparkleComponent(m_sparkleLevel, m_env, p.x, p.y, p.z, 2.2f, 2.0f, -1.0f, 0.0f);
                    AddComponent(m_pSparkle, true);
                }
            }
            // Waits for the sparkles at the player to run out; without any, the hidden item goes
            // at once.
            if (!m_pAnim->m_visible && (!m_pSparkle || !m_pSparkle->m_remaining)) remove();
            break;
        }
        default: {
            const bool sparkling = m_pSparkle && m_pSparkle->m_remaining;
            const bool bubbles = m_pDigBubbles && m_pDigBubbles->m_anim->m_visible;
            // Sparkles and dig bubbles are components of the item, so removing it earlier would
            // cut them off.
            if (!sparkling && !bubbles) remove();
            break;
        }
    }
}

void Pickup::OnContactBegin(const qzContactInfo& info) {
    qzPhysicsComponent* other = info.m_pOther;
    const uint32_t otherCategory = other ? other->GetCategoryBits() : 0u;
    qzEntity* owner = other ? other->m_pOwnerEntity : nullptr;
    // Only a contact from below counts, by the upward normal. A conveyor belt is left out, so an
    // item on it keeps its sideways speed.
    if ((m_flags & kFlagStopOnStatic) && GetState() == kStateRest && info.m_normal.y > 0.1f) {
        const bool isStatic = other && other->m_pPhysicsBody && other->m_pPhysicsBody->GetType() == b2_staticBody;
        if (isStatic && !(owner && owner->m_objectType == OBJECTTYPE_CONVEYOR_BELT)) m_flags |= kFlagLandedOnStatic;
        else m_flags &= ~kFlagLandedOnStatic;
    }
    // Allies share the players' category (the rival boss among them): only a player becomes the target.
    Player* player = dynamic_cast<Player*>(owner);
    if (player && (otherCategory & kPlayerCategory)) m_targetPlayer = player;
    if (m_contactFlags && (otherCategory & kPlayerCategory)) m_contactFlags |= kPlayerCategory;
    if (otherCategory & kFishingLineCategory) {
        // Rising removed the hook component; the first line to touch the item builds a new one.
        // The return below keeps a line from being taken for a collector.
        if (!m_pHook) {
            m_pHook = new HookComponent(m_pPhysics);
            AddComponent(m_pHook, true);
        }
        m_pHook->OnContactBegin(info);
        return;
    }
    const int32_t state = GetState();
    // During a delay the touch is not used, but the target player was stored above, so Collection
    // can finish the job later.
    if (state == kStateCollect || state == kStateShownCollected || state == kStateGone || state == kStateHeld ||
        state == kStateCarried || state == kStateHoldBeforeCollect || m_collectDelay > 0.0f || !other) {
        return;
    }
    // The touching fixture decides, as a body's fixtures may differ in category; the body's own
    // bits serve when no fixture is given.
    const uint32_t touching = info.m_pOtherFixture ? qzFixtureGetFilter(info.m_pOtherFixture).m_categoryBits : otherCategory;
    if (!(touching & kPlayerCategory)) return;
    // The boss takes the item away without a call to OnCollected, so no player receives it.
    if (owner && owner->m_objectType == OBJECTTYPE_TOLVIN_OSTREL_BOSS) {
        RequestState(kStateCollect);
    } else if (!IsVersus() && player) {
        if (player->IsActionReady(this) && !IsStateRequested(kStateCollect) && OnCollected(player)) {
            RequestState(kStateCollect);
        }
    }
}

void Pickup::OnContactEnd(const qzContactInfo& info) {
    const uint32_t otherCategory = info.m_pOther ? info.m_pOther->GetCategoryBits() : 0u;
    if (m_contactFlags && (otherCategory & kPlayerCategory)) m_contactFlags &= ~kPlayerCategory;
    // An item that can come back keeps its player, whose death it waits for.
    if ((otherCategory & kPlayerCategory) && !(m_flags & kFlagReturnsAfterDeath)) m_targetPlayer = nullptr;
    if ((otherCategory & kFishingLineCategory) && m_pHook) m_pHook->OnContactEnd(info);
}
