/*
 * Runs an enemy that lurks as a blob on the floor or ceiling and fights with a bow or a sword. The
 * constructor turns spawn point properties into form flags, builds the body and its components,
 * and requests the first state. From then on OnStateUpdate advances the shared timers and handles
 * the current state, adding to the body's velocities and choosing the next state with
 * RequestState, while OnStateEnter starts the animation, tween or jump that state relies on.
 * Members such as m_form, m_walkDir, m_formTime and m_formBudget carry decisions between states,
 * so they are set before the state that reads them is requested.
 */
#include "enemies/LiquidSamurai.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "combat/CombatSound.h"
#include "combat/Debris.h"
#include "combat/Projectile.h"
#include "enemies/EnemyBody.h"
#include "media/PaletteManager.h"
#include "objects/WaterDetector.h"
#include "objects/WaveSpawn.h"
#include "objects/WaveSpawnDesc.h"
#include "player/PlayerSave.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzHashString.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"

namespace {
const qzVec3 kSamuraiHalf(LiquidSamurai::kHalf, LiquidSamurai::kHalf, 1.0f);
// Shifted down by half the body height, so the sprite is placed from the bottom of the box rather
// than its centre.
const qzVec3 kSamuraiSpriteOffset(0.0f, -LiquidSamurai::kHalf, 2.0f);
const qzVec3 kSamuraiWaterHalf(0.8f, 0.8f, 0.0f);
constexpr float kSamuraiGravityScale = 3.0f, kSamuraiFriction = 1.0f;
constexpr uint32_t kSamuraiPriority = 5, kSamuraiCategory = 0x10;
constexpr float kSamuraiGravity = -96.0f;
constexpr float kSamuraiEngageX = 4.8f;
constexpr float kSamuraiTryRangeX = 8.0f, kSamuraiTryAbove = 6.4f, kSamuraiTryReach = 16.0f;
constexpr float kSamuraiFormSettle = 4.0f, kSamuraiMultiSettle = 3.0f;
// Two separate thresholds: CheckFall treats -1 as having lost the floor, while hops use -10 so
// that the top of a normal arc does not count as a fall. The two caps are magnitudes and are
// negated where they limit the fall speed.
constexpr float kSamuraiFallVelocity = -1.0f, kSamuraiFallCap = 34.0f, kSamuraiWaterFallCap = 10.0f, kSamuraiFallStart = -10.0f;
constexpr float kSamuraiPatrolSpeed = 3.0f, kSamuraiTurnWindow = 0.2f, kSamuraiTurnRest = 5.0f;
constexpr float kSamuraiCeilingSearch = 17.6f, kSamuraiCeilingRise = 12.0f, kSamuraiCeilingClimb = 24.0f, kSamuraiCeilingStep = 0.4f;
constexpr float kSamuraiDropSpeed = -12.0f;
constexpr float kSamuraiHopPush = 16.0f, kSamuraiShortHopPush = 8.0f, kSamuraiHopCeilingCap = 19.0f, kSamuraiWaterHop = 31.0f;
constexpr float kSamuraiLandDelay = 0.15f;
constexpr float kSamuraiBackHopPush = 17.0f, kSamuraiBackHopPushCampaign = 7.0f, kSamuraiArrowLift = 8.0f, kSamuraiArrowGravity = -56.0f;
constexpr float kSamuraiRetreatX = 4.8f, kSamuraiRetreatBelow = 6.4f, kSamuraiRetreatAbove = 8.0f;
constexpr float kSamuraiQuickShot = 0.2f, kSamuraiShotRecover = 0.2f, kSamuraiArrowSpacing = 0.2f;
constexpr uint8_t kSamuraiBackHopArrows = 2;
constexpr float kSamuraiSwordPause = 0.8f, kSamuraiMultiSwordPause = 0.4f, kSamuraiAfterBackOff = 0.25f;
constexpr float kSamuraiSwordReach = 12.8f, kSamuraiSwordRay = 3.2f, kSamuraiSwordBelow = 8.0f;
constexpr float kSamuraiSwordIdle = 2.0f, kSamuraiMultiSwordIdle = 1.0f;
constexpr float kSamuraiDashBase = 4.0f, kSamuraiDashPush = 18.0f, kSamuraiDashFar = 8.0f, kSamuraiDashLength = 0.5f, kSamuraiDashSoundAt = 0.2f;
constexpr float kSamuraiSlashAfterDash = 32.0f, kSamuraiSlashPush = 16.0f;
constexpr float kSamuraiStepPush = 1.75f, kSamuraiStepTime = 0.8f;
constexpr float kSamuraiHopRay = 1.6f;
constexpr float kSamuraiKnock = 30.0f, kSamuraiKnockStrong = 50.0f, kSamuraiBlockKnock = 15.0f, kSamuraiBlockKnockStrong = 30.0f;
constexpr float kSamuraiKnockDecay = 200.0f, kSamuraiKnockTime = 1.0f / 6.0f;
constexpr uint32_t kSamuraiHitFlagStrongKnock = 0x20000, kSamuraiHitFlagArrowHit = 0x40000;
constexpr int32_t kSamuraiKindArrowHit = 2;
constexpr float kSamuraiArrowAhead = 0.8f, kSamuraiArrowDrop = 0.8f, kSamuraiArrowLife = 20.0f, kSamuraiArrowSpeed = 24.0f;
constexpr uint32_t kSamuraiArrowMask = 0x8005, kSamuraiArrowFlags = 29, kSamuraiArrowFlagsCampaign = 0x8000;
const HitDesc kSamuraiArrowHit{1.0f, 15.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 2, 0.0f, 0.0f, 0, nullptr, 0.0f};
constexpr float kSamuraiDropAhead = 4.8f, kSamuraiDropClearance = 8.0f, kSamuraiDropBelow = 0.8f;
constexpr int32_t kSamuraiSoundArrow = 271, kSamuraiSoundDash = 385;
constexpr float kSamuraiCreditsDashEnd = 6.6f, kSamuraiCreditsDashPush = 24.0f, kSamuraiCreditsDashBase = 10.0f;
constexpr float kSamuraiCreditsSteadyEnd = 4.25f, kSamuraiCreditsSteadyEnd2 = 3.75f;
constexpr float kSamuraiCreditsLeapPush = 26.0f, kSamuraiCreditsWait = 1.0f, kSamuraiCreditsWait2 = 1.5f, kSamuraiCreditsPush = 1.0f;
constexpr float kSamuraiWindowBurstAt = 1.75f;
const qzVec3 kSamuraiWindowBurst(2.4f, 3.2f, 0.0f);

// Gives 0 to 9, so a test such as "> 4" is an even chance and "<= 1" is two in ten.
int32_t SamuraiRandomTenth() { return int32_t(g_random.Next() % 10u); }
// The top value is included: an argument of 2 gives 0, 1 or 2.
float SamuraiRandomWhole(uint32_t top) { return float(g_random.Next() % (top + 1u)); }
}  // namespace

// Scenes 0 to 6 index the table. Other numbers, negative ones included, fall back to the waiting
// state instead of reading outside it.
int32_t LiquidSamurai::CreditsStateFor(int32_t scene) {
    return scene >= 0 && scene < 7 ? kCreditsStates[scene] : kStateCreditsWait;
}

LiquidSamurai::LiquidSamurai(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("LiquidSamurai", env, spawnPoint, position, scale) {
    m_tween.m_change = 1.0f;
    m_tween.Init(qzTween::kLinear, 1.0f);
    m_tween.m_t = 1.0f;
    // Used when there is no spawn point or it has no TYPE property.
    uint32_t typeHash = s_formHashes[0];
    const char* initForm = nullptr;
    if (spawnPoint) {
        if (const char* type = spawnPoint->GetProperty("TYPE")) typeHash = qzHashString(type);
        initForm = spawnPoint->GetProperty("INIT_FORM");
        const char* patrol = spawnPoint->GetProperty("PATROL");
        if (patrol && std::strcmp(patrol, "TRUE") == 0) m_formFlags = kPatrols;
        if (const char* credits = spawnPoint->GetProperty("credits")) {
            // atoi gives 0 for text that is not a number, so such a value selects scene 0. The
            // presence of the property is enough to put the samurai in the credits.
            m_creditsScene = std::atoi(credits);
            m_inCredits = true;
            m_cullMode = 0;
        }
        if (const char* index = spawnPoint->GetProperty("windowBreakIndex")) {
            m_windowBreakIndex = std::atoi(index);
            if (m_windowBreakIndex != 0) m_cullMode = 0;
        }
        // Overrides a default only with a number above zero. A missing key, zero, a negative value
        // or text that atof reads as 0 leaves the member as it was.
        const auto positive = [spawnPoint](const char* key, float& out) {
            if (const char* text = spawnPoint->GetProperty(key)) {
                const float value = float(std::atof(text));
                if (value > 0.0f) out = value;
            }
        };
        positive("SHOTTIME", m_shotTime);
        positive("DROP_ENGAGE_X", m_dropEngageX);
    }
    for (uint32_t i = 0; i < 3; ++i) {
        // Added with |= so that the patrol flag set above survives.
        if (typeHash == s_formHashes[i]) m_formFlags |= kTypeFlags[i];
    }
    // A TYPE that matches none of the three hashes would otherwise leave the samurai with no
    // weapon form to change into.
    if (!(m_formFlags & (kCanBow | kCanSword))) m_formFlags |= kTypeFlags[0];
    m_campaignFlag = PlayerSave::IsReaperOrCrownedCampaign();

    m_palette = kPaletteIndex;
    AddWorldAnim(kBank, kSamuraiSpriteOffset.z);
    m_pAnim->m_localOffset = kSamuraiSpriteOffset;
    m_pAnim->Play("blobIdle", -1, 1.0f);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(m_palette, true);
    }
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kSamuraiHalf, this,
                                                               kSamuraiGravityScale, kSamuraiPriority, false);
    body->m_primaryFriction = kSamuraiFriction;
    body->SetFilter(kSamuraiCategory, kEnemyBodyMask);
    body->m_gravity.y = kSamuraiGravity;
    // Character(), and through it most of the state code, reads m_pBody, so it has to be set
    // before the first state runs.
    m_pBody = body;
    if (!m_physics) AttachPhysics(body);
    m_combat.Init(env, m_pAnim, 2.0f, 2, kEnemyAttackTeam);
    m_combat.SetAttack(kEnemyTouchHit);
    // The combat, knockback and silhouette components are members of this object and are added
    // with false; the water detector comes from new and is added with true.
    AddComponent(&m_combat, false);
    m_knockback.m_pPhysics = body;
    m_knockback.m_pEnv = env;
    AddComponent(&m_knockback, false);
    m_pWater = new WaterDetector(body, env, true, this, kSamuraiWaterHalf, true);
    AddComponent(m_pWater, true);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    if (scale.x < 0.0f) FaceLeft();
    m_objectType = OBJECTTYPE_LIQUID_SAMURAI;
    CreateCharacter();

    // The first state: hanging from the ceiling, a form asked for by "INIT_FORM" when its type allows it, a
    // credits scene, or a blob.
    int32_t first = kStateBlob;
    if (scale.y < 0.0f) {
        first = kStateCeiling;
        // Upside down, its gravity holding it to the ceiling.
        SetPosition(GetPosition() + qzVec3(0.0f, 4.0f * kHalf, 0.0f));
        // Flips only while the scale is still positive, since a second flip would turn the samurai
        // upright again.
        if (m_transform.m_scale.y > 0.0f) FlipVertical();
        body->m_gravity.y = -kSamuraiGravity;
    } else if (m_inCredits) {
        first = CreditsStateFor(m_creditsScene);
    } else if (initForm) {
        const uint32_t hash = qzHashString(initForm);
        if (hash == s_formHashes[1] && (m_formFlags & kCanSword)) {
            m_form = kFormSword;
        } else if (hash == s_formHashes[0] && (m_formFlags & kCanBow)) {
            m_form = kFormBow;
        } else if (hash == s_formHashes[2] && (m_formFlags & kMulti)) {
            // A samurai with the multi flag starts with either weapon at even odds, decided by the
            // lowest random bit.
            m_form = (g_random.Next() & 1u) ? kFormSword : kFormBow;
        }
        // An INIT_FORM that is unknown, or that the type flags do not allow, leaves the form as
        // blob and the first state unchanged.
        if (m_form != kFormBlob) first = m_form == kFormSword ? kStateSword : kStateBow;
    }
    m_stateMachine.RequestState(first);
}

LiquidSamurai::~LiquidSamurai() {
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_knockback);
}

qzPhysicsCharacter* LiquidSamurai::Character() const { return m_pBody->AsCharacter(); }

bool LiquidSamurai::InWater() const { return m_pWater && m_pWater->IsInWater(); }

// Entry mode 1 in the wave description makes the samurai hop in; without a tracker or description
// it begins as a blob.
void LiquidSamurai::OnFirstUpdate() {
    m_entering = true;
    const WaveSpawnDesc* desc = m_pTracker ? m_pTracker->m_desc : nullptr;
    RequestState(desc && desc->entryMode == 1 ? kStateHop : kStateBlob);
}

// Sets a time in seconds, not a number of attacks: OnStateUpdate drains it by the frame time. The
// result is 5, 6 or 7 for a samurai with the multi flag and 6, 7 or 8 otherwise.
void LiquidSamurai::RollAttackCount() {
    m_formBudget = ((m_formFlags & kMulti) ? 5.0f : 6.0f) + SamuraiRandomWhole(2);
}

// The old form is saved before the new one is written because OnStateEnter picks the transition
// animation from the pair. Leaving the blob form also rolls a fresh time budget, while a swap
// between bow and sword keeps what is left of the current one.
void LiquidSamurai::ChangeForm(int32_t form) {
    m_formTime = 0.0f;
    m_previousForm = m_form;
    m_form = form;
    if (m_previousForm == kFormBlob) RollAttackCount();
    RequestState(kStateChange);
}

// Maps the current form to its resting state. Landings and finished transitions come through here,
// so m_form must already hold the form wanted.
void LiquidSamurai::EnterFormState() {
    RequestState(m_form == kFormBow ? kStateBow : (m_form == kFormSword ? kStateSword : kStateBlob));
}

// Returns true when it has requested the fall, which lets callers skip their own request.
// Restarting m_formTime also puts off the next form change, since time spent falling should not
// count as time settled in a form.
bool LiquidSamurai::CheckFall() {
    if (Character()->m_velocity.y > kSamuraiFallVelocity) return false;
    m_formTime = 0.0f;
    RequestState(kStateFall);
    return true;
}

// Decides whether the hero is close enough to act on. From the ceiling this can only lead to a
// drop; from the floor it leads to a weapon form. The forced argument skips the floor range test,
// which is how a landing after a drop goes straight into a weapon.
void LiquidSamurai::TryEngage(bool forced) {
    const int32_t state = GetState();
    if (!GetNearestPlayer()) return;
    qzVec3 v;
    VectorToNearestPlayer(v);  // the samurai less the hero: v.y > 0 when the hero is below
    if (state == kStateCeiling || state == kStateCeilingPatrol) {
        // On the ceiling the hero has to be below, within the drop distance on both axes. A hero
        // level with the samurai or above it is ignored.
        if (v.y > 0.0f && v.y <= m_dropEngageY && std::fabs(v.x) <= m_dropEngageX) RequestState(kStateDrop);
        return;
    }
    // On the floor the hero must be level or up to 6.4 higher, within 8 sideways and 16 in all.
    // For example, a hero 6 to the side and 5 above gives v.y = -5 and a distance of about 7.8,
    // which passes; a hero slightly below fails on v.y.
    const bool near = IsNearestPlayerInRangeX(kSamuraiTryRangeX, false) && v.y <= 0.0f && -v.y <= kSamuraiTryAbove &&
                      DistanceToNearestPlayer() <= kSamuraiTryReach;
    if (!forced && !near) return;
    int32_t form = kFormBow;
    // With both weapons allowed, rolls 5 to 9 choose the sword and 0 to 4 the bow.
    if ((m_formFlags & (kCanBow | kCanSword)) == (kCanBow | kCanSword)) form = SamuraiRandomTenth() > 4 ? kFormSword : kFormBow;
    else if (m_formFlags & kCanSword) form = kFormSword;
    ChangeForm(form);
}

// Spawns one arrow in the facing direction, either level or downwards at 45 degrees for the shots
// made during the backward hop.
void LiquidSamurai::FireArrow(bool angled) {
    ProjectileDesc desc;
    desc.anbPath = kBank;
    desc.sequenceName = angled ? "arrowAngle" : "arrowForward";
    desc.paletteArg = m_palette;
    desc.attackMask = kEnemyAttackTeam;
    desc.collisionMask = kSamuraiArrowMask;
    desc.size = qzVec3(0.4f, 0.2f, 0.0f);
    desc.lifetime = kSamuraiArrowLife;
    desc.flags = kSamuraiArrowFlags | (m_campaignFlag ? kSamuraiArrowFlagsCampaign : 0u);
    desc.hit = kSamuraiArrowHit;
    const qzVec3 at = GetEnemyPosition() + FacingVector(kSamuraiArrowAhead, angled ? -kSamuraiArrowDrop : 0.0f);
    // 0.7071 is the sine and cosine of 45 degrees, so the angled arrow moves about 16.97 on each
    // axis and still travels at 24 overall.
    const qzVec3 velocity = angled ? FacingVector(kSamuraiArrowSpeed * 0.7071f, -kSamuraiArrowSpeed * 0.7071f) : FacingVector(kSamuraiArrowSpeed, 0.0f);
    auto* arrow = new Projectile(m_env, at, velocity, desc);
    if (IsFacingLeft()) arrow->FaceLeft();
    // The arrow becomes a child of the root entity, not of the samurai, so it does not move along
    // with the archer.
    qzEntity::AddChild(m_env->GetRootEntity(), arrow);
}

// Decides whether the backward hop may start. In the campaign the test is about the hero, who must
// be grounded and no more than 0.8 below; otherwise it is about the terrain behind the samurai.
bool LiquidSamurai::CanDropOnto() {
    if (m_campaignFlag) {
        qzVec3 v;
        VectorToNearestPlayer(v);
        return IsNearestPlayerGrounded() && v.y <= kSamuraiDropBelow;
    }
    // A landing spot behind it (the hop goes backwards) with room above it.
    const qzVec3 at = GetEnemyPosition();
    const qzVec3 spot(at.x - Facing() * kSamuraiDropAhead, at.y, 0.0f);
    qzRayCastResult ray;
    m_env->m_physicsWorld->RayCast(ray, spot, spot - qzVec3(0.0f, kSamuraiDropClearance, 0.0f), kSamuraiArrowMask, 0);
    // No ground within 8 units below the spot means a pit, so the hop is refused.
    if (!ray.m_hit) return false;
    // The fraction runs along the 8 unit ray: from a height of 10, a hit at 0.25 puts the ground
    // at 8, and the room test is then made around 16.
    const float ground = spot.y - kSamuraiDropClearance * ray.m_closestFraction;
    qzBox box;
    box.Set(qzVec3(spot.x, ground + kSamuraiDropClearance, 0.0f), 1.6f, 0.8f, 1.0f);
    return !m_env->m_physicsWorld->TestAABB(box, kSamuraiArrowMask);
}

// Direction is relative to the facing: 1 hops forward and -1 backward, so a left-facing samurai
// hopping backward gets a m_walkDir of 1, to the right. If terrain lies within 1.6 that way, the
// short hop with half the push is used.
void LiquidSamurai::StartHop(float direction) {
    m_walkDir = direction * Facing();
    const qzVec3 at = GetEnemyPosition();
    const bool blocked =
        m_env->m_physicsWorld->RayCastAny(at, at + qzVec3(kSamuraiHopRay * m_walkDir, 0.0f, 0.0f), kEnemyBodyMask);
    RequestState(blocked ? kStateShortHop : kStateHop);
}

bool LiquidSamurai::IsBlockedAhead() {
    return m_pBody->IsTouchingSide(IsFacingLeft()) || IsPastScreenEdgeX(Facing(), 0.0f);
}

// Adds to the extra velocity rather than replacing it, and mirrors the speed by the facing; a
// negative speed therefore moves the samurai backward.
void LiquidSamurai::Push(float speed) { Character()->m_extraVelocity.x += ApplyFacing(speed); }

// Speed and decay take the same sign, pointing away from the side the hit came from: a hit from
// the right pushes left with both negative.
void LiquidSamurai::Shove(float speed, bool fromRight) {
    const float sign = fromRight ? -1.0f : 1.0f;
    m_knockback.Start(sign * speed, kSamuraiKnockTime, sign * kSamuraiKnockDecay);
}

// Sets up a linear run from 0 to 1 over the duration, which the dash uses to speed up and the
// slash to slow down.
void LiquidSamurai::RestartTween(float duration) {
    m_tween.Init(qzTween::kLinear, duration);
    m_tween.m_start = 0.0f;
    m_tween.m_change = 1.0f;
}

// Holds what must happen once per entry: starting the animation, giving jumps their upward speed,
// and firing the standing bow shot. Sequences played with a count of 1 matter to the logic,
// because OnStateUpdate waits for them to stop.
void LiquidSamurai::OnStateEnter() {
    const int32_t state = GetState();
    qzPhysicsCharacter* body = Character();
    switch (state) {
        case kStateBlob:
        case kStatePatrol: m_pAnim->Play("blobIdle", -1, 1.0f); break;
        case kStateCeiling:
        case kStateCeilingPatrol: m_pAnim->Play("blobCeilingIdle", -1, 1.0f); break;
        case kStateRise:
        case kStateDrop: m_pAnim->Play("blobToCeilingIntro", 1, 1.0f, true); break;
        case kStateHop:
        case kStateShortHop:
            m_pAnim->Play(kJumpFallSequences[m_form], -1, 1.0f);
            // Both hops leave the ground at the same speed; they differ in the sideways push that
            // UpdateHop applies.
            body->m_velocity.y = kSamuraiHopCeilingCap;
            m_touchedCeiling = false;
            break;
        case kStateFall: m_pAnim->Play(kJumpFallSequences[m_form], -1, 1.0f); break;
        case kStateChange: {
            const char* sequence = kChangeSequences[m_previousForm][m_form];
            // Some pairs of forms may have no transition sequence. The fallback is played once,
            // not looped, because the change state ends when the animation stops.
            m_pAnim->Play(sequence ? sequence : "blobIdle", 1, 1.0f, true);
            break;
        }
        case kStateBow: m_pAnim->Play("bowIdle", -1, 1.0f); break;
        case kStateBowShot:
            m_pAnim->Play("bowWalkFire", 1, 1.0f, true);
            // Firing on entry ties one arrow to each visit to this state; the update then just
            // waits out the recovery.
            FireArrow(false);
            PlayCombatSound(&m_sound, kSamuraiSoundArrow);
            break;
        case kStateHopBack:
            m_pAnim->Play("bowJumpRise", -1, 1.0f);
            m_walkDir = -Facing();
            m_shotsLeft = kSamuraiBackHopArrows;
            // The shot timer starts at zero, so UpdateHopBack fires the first of its two arrows on
            // its first update.
            m_shotTimer = 0.0f;
            body->m_velocity.y = kSamuraiHopCeilingCap;
            break;
        case kStateSword:
        case kStateCreditsStand: m_pAnim->Play("swordIdle", -1, 1.0f); break;
        case kStateDash:
        case kStateCreditsDash:
            m_pAnim->Play("swordSlashRun", -1, 1.0f);
            RestartTween(1.0f);
            break;
        case kStateAdvance: m_pAnim->Play("swordSlashRun", -1, 1.0f); break;
        case kStateSlash:
            m_pAnim->Play("swordSlash", 1, 1.0f, true);
            RestartTween(0.3f);
            break;
        case kStateBackOff: m_pAnim->Play("swordWalk", -1, 1.0f); break;
        case kStateCreditsLeap: body->m_velocity.y = kSamuraiHopCeilingCap; m_pAnim->Play(kJumpFallSequences[m_form], -1, 1.0f); break;
        case kStateCreditsWait:
        case kStateCreditsPush:
        case kStateCreditsHold5:
        case kStateCreditsHold6:
        case kStateWindowBreak:
        case kStateWindowLeap: m_pAnim->Play(m_pAnim->HasSequence("credits") ? "credits" : "blobIdle", -1, 1.0f); break;
        default: Enemy::OnStateEnter(); break;
    }
}

void LiquidSamurai::OnStateExit() {
    // Goes back to the plain touch hit whichever state is left, so an attack set during a state
    // does not outlast it.
    m_combat.SetAttack(kEnemyTouchHit);
    // The machine already holds the state being entered; the one left is its previous state.
    if (m_stateMachine.GetPreviousState() == kStateDrop && m_transform.m_scale.y < 0.0f) {
        // Reached when a drop is cut short before its intro finished and turned the samurai
        // upright. Without this it would stay upside down, with gravity pulling it up.
        FlipVertical();
        Character()->m_gravity.y = kSamuraiGravity;
    }
    Enemy::OnStateExit();
}

// Changes form once the current one has been held for more than 4 seconds. With both weapons, a
// budget rolled at 6 still has time left at the first check, so bow and sword swap; by the next
// check it has run out and the first branch applies instead.
void LiquidSamurai::UpdateForm() {
    if (m_formTime <= kSamuraiFormSettle) return;
    if (m_form != kFormBlob && m_formBudget <= 0.0f && (m_formFlags & kEngaged)) {
        m_formFlags |= kPatrols | kSeeksCeiling;
        m_wanderTimer = 4.0f + SamuraiRandomWhole(3);
        ChangeForm(kFormBlob);
        // ChangeForm rolls a budget only when the form being left is the blob, so the spent one is
        // renewed here.
        RollAttackCount();
        return;
    }
    if (m_form == kFormBow && (m_formFlags & kCanSword)) ChangeForm(kFormSword);
    else if (m_form == kFormSword && (m_formFlags & kCanBow)) ChangeForm(kFormBow);
}

// Walks along the floor, turning at obstacles and screen edges, while looking for the hero or a
// ceiling to climb to.
void LiquidSamurai::UpdatePatrol() {
    qzPhysicsCharacter* body = Character();
    if (m_turnTimer > 0.0f) {
        m_turnTimer -= m_frameDt;
        if (m_turnTimer <= 0.0f) m_turnCount = 0;
    }
    if (ProbeTerrainAhead(0.3f, 0.0f) || IsBlockedAhead()) {
        // Limits rapid turning in a tight spot. The first turn opens a 0.2 second window; two more
        // turns, each inside the window of the one before, raise the count to 2. The next obstacle
        // then starts a 5 second rest without turning, and when that timer runs out the count
        // returns to 0.
        if (m_turnCount < 2) {
            FlipFacing();
            if (m_turnTimer > 0.0f) ++m_turnCount;
            m_turnTimer = kSamuraiTurnWindow;
        } else if (m_turnCount == 2) {
            m_turnCount = 3;
            m_turnTimer = kSamuraiTurnRest;
        }
    }
    body->m_velocity.x = ApplyFacing(kSamuraiPatrolSpeed);
    const float settle = (m_formFlags & kMulti) ? kSamuraiMultiSettle : kSamuraiFormSettle;
    // Once engaged, the samurai stays a blob for 3 seconds with the multi flag, or 4 without it,
    // before it tries to engage again. Before that first contact it tries on every update.
    if (!((m_formFlags & kEngaged) && m_formTime <= settle)) TryEngage(false);
    if ((m_formFlags & kSeeksCeiling) && m_wanderTimer <= 0.0f) {
        // Restarted before the ray is cast, so when there is no ceiling within 17.6 the next
        // search waits another 4 to 7 seconds.
        m_wanderTimer = 4.0f + SamuraiRandomWhole(3);
        const qzVec3 at = GetEnemyPosition();
        if (m_env->m_physicsWorld->RayCastAny(at, at + qzVec3(0.0f, kSamuraiCeilingSearch, 0.0f), kEnemyBodyMask)) {
            RequestState(kStateRise);
        }
    }
}

void LiquidSamurai::UpdateHop(float push) {
    qzPhysicsCharacter* body = Character();
    // Reaching the screen edge clears the direction for good, so the rest of the hop goes straight
    // up and down. The fall state reads the same member and drifts no further either.
    if (m_walkDir != 0.0f && IsPastScreenEdgeX(m_walkDir, 0.0f)) m_walkDir = 0.0f;
    else body->m_extraVelocity.x += m_walkDir * push;
    if (body->IsTouchingY(1.0f)) {
        body->m_velocity.y = std::min(body->m_velocity.y, kSamuraiHopCeilingCap);
        m_touchedCeiling = true;
    }
    const float t = m_stateMachine.GetStateTime();
    // Leaving water needs a stronger start, so during the first 0.1 seconds of a full hop the
    // upward speed is held at 31 instead of the usual 19.
    if (GetState() == kStateHop && InWater() && t < 0.1f) body->SetVelocity(0.0f, kSamuraiWaterHop, 0.0f);
    if (body->m_velocity.y <= kSamuraiFallStart) {
        // The landing test waits 0.15 seconds because the body can still count as grounded just
        // after take-off, which would end the hop at once.
        RequestState(kStateFall);
    } else if (body->IsGrounded() && t > kSamuraiLandDelay) {
        EnterFormState();
    }
}

void LiquidSamurai::UpdateBow() {
    if (static_cast<tqEnv*>(m_env)->m_freezeTime > 0.0f) {
        // While time is frozen the state clock is held at zero, so the full wait before a shot
        // starts again once the freeze ends.
        m_stateMachine.m_timeInState = 0.0f;
        return;
    }
    FaceNearestPlayer(0.0f);
    if (m_retreatCooldown > 0.0f) m_retreatCooldown -= m_frameDt;
    if (m_retreatCooldown <= 0.0f && GetNearestPlayer()) {
        qzVec3 v;
        VectorToNearestPlayer(v);
        // The hero has to be within 4.8 sideways, at most 6.4 below or 8 above, before the
        // costlier landing test in CanDropOnto is made.
        if (std::fabs(v.x) <= kSamuraiRetreatX && v.y <= kSamuraiRetreatBelow && -v.y <= kSamuraiRetreatAbove && CanDropOnto()) {
            RequestState(kStateHopBack);
            return;
        }
    }
    const float t = m_stateMachine.GetStateTime();
    const bool afterChange = m_stateMachine.GetPreviousState() == kStateChange;
    // Fires at once after a form change, after 0.2 seconds when a backward hop left m_quickShot
    // set, and otherwise after the shot time. Coming back from a shot, the previous state is the
    // shot itself, so the normal wait applies.
    if (t >= m_shotTime || afterChange || (m_quickShot && t >= kSamuraiQuickShot)) {
        m_quickShot = false;
        RequestState(kStateBowShot);
        return;
    }
    UpdateForm();
}

// Carries out the backward hop with its two angled arrows, then hands over to the fall state or
// back to the bow.
void LiquidSamurai::UpdateHopBack() {
    qzPhysicsCharacter* body = Character();
    if (m_walkDir != 0.0f && IsPastScreenEdgeX(m_walkDir, 0.0f)) m_walkDir = 0.0f;
    body->m_extraVelocity.x += m_walkDir * (m_campaignFlag ? kSamuraiBackHopPushCampaign : kSamuraiBackHopPush);
    if (m_pAnim->IsSequence("bowJumpBackFire") && !m_pAnim->IsPlaying()) m_pAnim->Play("bowJumpBack", -1, 1.0f);
    if (m_shotTimer > 0.0f) m_shotTimer -= m_frameDt;
    if (m_shotTimer <= 0.0f && m_shotsLeft > 0) {
        --m_shotsLeft;
        m_shotTimer = kSamuraiArrowSpacing;
        FireArrow(true);
        PlayCombatSound(&m_sound, kSamuraiSoundArrow);
        m_pAnim->Play("bowJumpBackFire", 1, 1.0f, true);
        // Each shot stops the sideways movement and gives a small lift of 8. Gravity is eased to
        // -56 while another arrow is due, which keeps the samurai in the air for the 0.2 seconds
        // between shots, and returns to full strength with the last one.
        m_walkDir = 0.0f;
        body->m_velocity.y = kSamuraiArrowLift;
        body->m_gravity.y = m_shotsLeft > 0 ? kSamuraiArrowGravity : kSamuraiGravity;
    }
    // Outside the campaign a fast descent goes through the fall state, with gravity restored
    // first. In the campaign the hop runs until it lands and then sets up a quick shot.
    if (!m_campaignFlag && m_shotsLeft == 0 && body->m_velocity.y <= kSamuraiFallStart) {
        body->m_gravity.y = kSamuraiGravity;
        RequestState(kStateFall);
    } else if (body->IsGrounded() && m_stateMachine.GetStateTime() > kSamuraiLandDelay) {
        body->m_gravity.y = kSamuraiGravity;
        if (m_campaignFlag) m_quickShot = true;
        m_retreatCooldown = 1.0f;
        EnterFormState();
    }
}

// Chooses the next sword move. A pause of 0.8 seconds, or 0.4 with the multi flag, separates
// moves; it is skipped after a form change or an advance and cut to 0.25 after backing off.
void LiquidSamurai::UpdateSword() {
    const float t = m_stateMachine.GetStateTime();
    const int32_t previous = m_stateMachine.GetPreviousState();
    const float pause = (m_formFlags & kMulti) ? kSamuraiMultiSwordPause : kSamuraiSwordPause;
    const bool acts = t > pause || previous == kStateChange || previous == kStateAdvance ||
                      (previous == kStateBackOff && t > kSamuraiAfterBackOff);
    if (acts && GetNearestPlayer()) {
        // Within 12.8 sideways, a wall less than 3.2 ahead calls for a short hop. Otherwise the
        // samurai dashes, unless the hero is well above and not moving vertically; then it hops,
        // provided nothing solid lies within 8 overhead.
        if (IsAnyPlayerWithinRangeX(kSamuraiSwordReach, false)) {
            FaceNearestPlayer(0.0f);
            const qzVec3 at = GetEnemyPosition();
            const bool wall = m_env->m_physicsWorld->RayCastAny(at, at + FacingVector(kSamuraiSwordRay, 0.0f), kEnemyBodyMask);
            if (wall) {
                m_walkDir = Facing();
                RequestState(kStateShortHop);
            } else if (!IsBelowNearestPlayer(kSamuraiSwordBelow) || IsNearestPlayerMovingVertically()) {
                RequestState(kStateDash);
            } else {
                const bool blocked = m_env->m_physicsWorld->RayCastAny(at, at + qzVec3(0.0f, kSamuraiSwordBelow, 0.0f), kEnemyBodyMask);
                if (!blocked) m_walkDir = Facing();
                RequestState(blocked ? kStateDash : kStateShortHop);
            }
        } else if (t > ((m_formFlags & kMulti) ? kSamuraiMultiSwordIdle : kSamuraiSwordIdle)) {
            FaceNearestPlayer(0.0f);
            RequestState(kStateAdvance);
        }
    }
    // Runs even when a move was requested above, so losing the floor is noticed here too. The form
    // check is skipped when a fall begins.
    if (!CheckFall()) UpdateForm();
}

// Shared by advancing and backing off, which push at the same speed in opposite directions without
// turning the samurai round.
void LiquidSamurai::UpdateSteps(bool advance) {
    const float t = m_stateMachine.GetStateTime();
    Push(advance ? kSamuraiStepPush : -kSamuraiStepPush);
    const bool wall = advance ? m_pBody->IsTouchingSide(IsFacingLeft())
                              : (m_pBody->IsTouchingSide(!IsFacingLeft()) || IsPastScreenEdgeX(-Facing(), 0.0f));
    if (t > kSamuraiStepTime || wall) {
        // Rolls 0 and 1 return to the sword stance, 2 and 3 hop backward, and 4 to 9 hop forward.
        const int32_t roll = SamuraiRandomTenth();
        if (roll <= 1) RequestState(kStateSword);
        else StartHop(roll <= 3 ? -1.0f : 1.0f);
    }
    CheckFall();
}

// Plays the scripted movement of the credits and of the window entrance. In the credits, waiting
// leads to a leap, the leap to a dash and the dash to standing still.
void LiquidSamurai::UpdateCredits() {
    qzPhysicsCharacter* body = Character();
    const float t = m_stateMachine.GetStateTime();
    // Keeps the window table lookups within 0 to 6: an index of 9 reads the last entry and a
    // negative one the first.
    const int32_t index = std::clamp(m_windowBreakIndex, 0, 6);
    switch (GetState()) {
        case kStateCreditsDash: {
            const bool steady = m_stateMachine.GetPreviousState() == kStateCreditsLeap;
            m_tween.Advance(m_frameDt);
            // A dash that follows a leap keeps a steady 10. Otherwise the push starts at 34 and
            // eases down to 10 over the first second as the tween runs from 0 to 1.
            Push(steady ? kSamuraiCreditsDashBase : (1.0f - m_tween.m_value) * kSamuraiCreditsDashPush + kSamuraiCreditsDashBase);
            const float end = steady ? (m_creditsScene == 2 ? kSamuraiCreditsSteadyEnd2 : kSamuraiCreditsSteadyEnd) : kSamuraiCreditsDashEnd;
            // Stops the running animation while in the air and lets it go on from the same point
            // after landing.
            m_pAnim->m_speed = body->IsGrounded() ? 1.0f : 0.0f;
            if (t > end) RequestState(kStateCreditsStand);
            break;
        }
        case kStateCreditsLeap:
            Push(kSamuraiCreditsLeapPush);
            if (body->IsGrounded() && t > kSamuraiLandDelay) RequestState(kStateCreditsDash);
            break;
        case kStateCreditsWait:
            if (t > (m_creditsScene == 2 ? kSamuraiCreditsWait2 : kSamuraiCreditsWait)) RequestState(kStateCreditsLeap);
            break;
        case kStateCreditsPush: Push(kSamuraiCreditsPush); break;
        case kStateWindowBreak:
            // Crossing the time, rather than being past it, triggers the glass a single time while
            // the state goes on. Index 2 bursts no glass but keeps the same timing.
            if (m_stateMachine.HasStateTimeCrossed(kSamuraiWindowBurstAt) && index != 2) {
                Debris::SpawnWindowGlass(m_env, GetEnemyPosition() + FacingVector(kSamuraiWindowBurst.x, kSamuraiWindowBurst.y), Facing());
            }
            if (t > kSamuraiWindowBurstAt + kWindowDelays[index]) RequestState(kStateWindowLeap);
            break;
        case kStateWindowLeap:
            // Pushes forward while airborne, then holds the landing pose until the wait for this
            // index is over. Only then does normal fighting begin, facing right.
            if (!body->IsGrounded()) {
                Push(kWindowPushes[index]);
            } else if (t > kWindowWaits[index]) {
                FaceRight();
                m_walkDir = 1.0f;
                EnterFormState();
            } else {
                m_pAnim->Play(kLandingSequences[m_form], -1, 1.0f);
            }
            break;
        default: break;
    }
}

// Timers run before the state is handled, so the checks below see values that already include this
// frame.
void LiquidSamurai::OnStateUpdate() {
    const float dt = m_frameDt;
    qzPhysicsCharacter* body = Character();
    m_formTime += dt;
    if (m_formBudget > 0.0f) m_formBudget -= dt;
    if (m_wanderTimer > 0.0f) m_wanderTimer -= dt;
    if (!(m_formFlags & kEngaged) && GetNearestPlayer()) {
        qzVec3 offset;
        VectorToNearestPlayer(offset);
        // Engagement looks at horizontal distance alone, so a hero passing far above or below also
        // counts. It starts the time budget that later limits the weapon forms.
        if (std::fabs(offset.x) <= kSamuraiEngageX) {
            m_formFlags |= kEngaged;
            RollAttackCount();
        }
    }
    const int32_t state = GetState();
    const float t = m_stateMachine.GetStateTime();
    switch (state) {
        case kStateBlob:
            if ((m_formFlags & kPatrols) && t > 0.5f) {
                RequestState(kStatePatrol);
                break;
            }
            // Until it is engaged the blob tries on every update; afterwards it first has to
            // settle for 4 seconds.
            if (!(m_formFlags & kEngaged) || m_formTime > kSamuraiFormSettle) TryEngage(false);
            CheckFall();
            break;
        case kStatePatrol: UpdatePatrol(); break;
        case kStateRise:
            // Rising has two steps. When the intro ends, gravity is switched off and a nudge of
            // 0.4 lifts the body off the floor; after that it climbs at 24 until it touches
            // something above, where it is flipped and its gravity reversed to hold it there.
            if (m_pAnim->IsSequence("blobToCeilingIntro") && !m_pAnim->IsPlaying()) {
                m_pAnim->Play("blobToCeilingIdle", -1, 1.0f);
                body->m_gravity.y = 0.0f;
                body->m_velocity.y = kSamuraiCeilingRise;
                SetPosition(GetPosition() + qzVec3(0.0f, kSamuraiCeilingStep, 0.0f));
            } else if (m_pAnim->IsSequence("blobToCeilingIdle")) {
                body->m_velocity.y = kSamuraiCeilingClimb;
                if (body->IsTouchingY(1.0f)) {
                    if (m_formFlags & kEngaged) FaceNearestPlayer(0.0f);
                    FlipVertical();
                    body->m_gravity.y = -kSamuraiGravity;
                    RequestState(kStateCeilingPatrol);
                }
            }
            break;
        case kStateCeiling:
            if ((m_formFlags & kPatrols) && t > 0.5f) RequestState(kStateCeilingPatrol);
            TryEngage(false);
            break;
        case kStateCeilingPatrol:
            if (ProbeTerrain(-1.3f, 0.0f, IsFacingLeft()) || IsBlockedAhead()) FlipFacing();
            if (!(m_formFlags & kEngaged) || t > 1.0f) TryEngage(false);
            body->m_velocity.x = ApplyFacing(kSamuraiPatrolSpeed);
            break;
        case kStateDrop:
            // The fall starts when the intro has played out: the samurai is turned upright,
            // gravity is restored and a nudge of 0.4 takes the body clear of the ceiling.
            if (m_pAnim->IsSequence("blobToCeilingIntro") && !m_pAnim->IsPlaying()) {
                m_pAnim->Play("blobToCeilingIdle", -1, 1.0f);
                if (m_transform.m_scale.y < 0.0f) FlipVertical();
                body->m_gravity.y = kSamuraiGravity;
                body->m_velocity.y = kSamuraiDropSpeed;
                SetPosition(GetPosition() - qzVec3(0.0f, kSamuraiCeilingStep, 0.0f));
            } else if (body->IsGrounded()) {
                TryEngage(true);
                // TryEngage requests nothing when there is no player. Without this fallback the
                // samurai would remain in the drop state after landing.
                if (GetState() == kStateDrop && !m_stateMachine.m_requestPending) RequestState(kStateBlob);
            }
            break;
        case kStateHop: UpdateHop(kSamuraiHopPush); break;
        case kStateShortHop: UpdateHop(kSamuraiShortHopPush); break;
        case kStateFall: {
            const int32_t previous = m_stateMachine.GetPreviousState();
            // Keeps up the sideways push of the hop that led here, 8 after a short hop and 16
            // otherwise. After a backward hop m_walkDir is already 0, so the samurai comes
            // straight down.
            body->m_extraVelocity.x += m_walkDir * (previous == kStateShortHop ? kSamuraiShortHopPush : kSamuraiHopPush);
            const float cap = InWater() ? kSamuraiWaterFallCap : kSamuraiFallCap;
            body->m_velocity.y = std::max(body->m_velocity.y, -cap);
            if (IsBelowRoomBounds()) {
                RequestState(kStateDying);
            } else if (body->IsGrounded()) {
                // Landing after a full hop ends the entrance that OnFirstUpdate began.
                if (previous == kStateHop) m_entering = false;
                EnterFormState();
            }
            break;
        }
        case kStateChange:
            if (!m_pAnim->IsPlaying()) {
                if (m_form == kFormBlob) m_form = kFormBow;
                EnterFormState();
            }
            break;
        case kStateBow: UpdateBow(); break;
        case kStateBowShot:
            // The retreat cooldown has to run here as well, or time spent shooting would not count
            // towards it.
            if (m_retreatCooldown > 0.0f) m_retreatCooldown -= dt;
            if (t > kSamuraiShotRecover) RequestState(kStateBow);
            break;
        case kStateHopBack: UpdateHopBack(); break;
        case kStateSword: UpdateSword(); break;
        case kStateDash:
            m_tween.Advance(dt);
            // The dash gathers speed: from 4 at the start to 13 after half a second and 22 once
            // the one second tween is complete.
            Push(m_tween.m_value * kSamuraiDashPush + kSamuraiDashBase);
            if (m_stateMachine.HasStateTimeCrossed(kSamuraiDashSoundAt)) PlayCombatSound(&m_sound, kSamuraiSoundDash);
            m_pAnim->m_speed = body->IsGrounded() ? 1.0f : 0.0f;
            if (IsBlockedAhead()) {
                FaceNearestPlayer(0.0f);
                RequestState(kStateSword);
            } else if (t > kSamuraiDashLength && GetNearestPlayer() && !IsFacingNearestPlayer() &&
                       !IsNearestPlayerInRangeX(kSamuraiDashFar, false)) {
                FaceNearestPlayer(0.0f);
                if (!CheckFall()) RequestState(kStateBackOff);
            }
            break;
        case kStateSlash:
            m_tween.Advance(dt);
            // The lunge fades to nothing over 0.3 seconds, starting from 32 when it grows out of a
            // dash and from 16 otherwise.
            Push((1.0f - m_tween.m_value) *
                 (m_stateMachine.GetPreviousState() == kStateDash ? kSamuraiSlashAfterDash : kSamuraiSlashPush));
            if (!m_pAnim->IsPlaying()) {
                FaceNearestPlayer(0.0f);
                // Rolls 6 to 9 advance and 0 to 5 back off, so retreating is slightly more likely.
                if (!CheckFall()) RequestState(SamuraiRandomTenth() >= 6 ? kStateAdvance : kStateBackOff);
            }
            break;
        case kStateAdvance: UpdateSteps(true); break;
        case kStateBackOff: UpdateSteps(false); break;
        case kStateCreditsStand:
        case kStateCreditsHold5:
        case kStateCreditsHold6: break;
        case kStateCreditsDash:
        case kStateCreditsLeap:
        case kStateCreditsWait:
        case kStateCreditsPush:
        case kStateWindowBreak:
        case kStateWindowLeap: UpdateCredits(); break;
        default: Enemy::OnStateUpdate(); break;
    }
}

// The damage is replaced before the base class sees the hit, so its own adjustments work on 1
// rather than on the weapon's value.
void LiquidSamurai::AdjustDamage(HitInfo& hit) {
    if (hit.desc.attackKind == kSamuraiKindArrowHit && (hit.desc.flags & kSamuraiHitFlagArrowHit)) hit.desc.damage = 1.0f;
    Enemy::AdjustDamage(hit);
}

void LiquidSamurai::OnDamaged(HitInfo& hit) {
    Shove((hit.desc.flags & kSamuraiHitFlagStrongKnock) ? kSamuraiKnockStrong : kSamuraiKnock, IsHitFromRight(hit));
    Enemy::OnDamaged(hit);
}

// A blocked hit still pushes the samurai back, but at 15 or 30 instead of the 30 or 50 of a hit
// that does damage.
void LiquidSamurai::OnBlocked(HitInfo& hit) {
    Shove((hit.desc.flags & kSamuraiHitFlagStrongKnock) ? kSamuraiBlockKnockStrong : kSamuraiBlockKnock, IsHitFromRight(hit));
}

// Contact is what turns a dash, or a fall in sword form, into a slash. Because the previous state
// is then the dash or the fall, the slash can tell which lunge strength to use.
void LiquidSamurai::OnAttackLanded(CombatCore* victim, uint32_t flags) {
    const int32_t state = GetState();
    if (state == kStateDash || (state == kStateFall && m_form == kFormSword)) RequestState(kStateSlash);
    Enemy::OnAttackLanded(victim, flags);
}
