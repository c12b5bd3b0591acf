/*
 * Runs a boss made of two halves that share one entity, each half with its own combat core,
 * animation, path (GigaMotion) and small part machine. A main state machine paces the fight:
 * ChooseAttack picks an action from the tables, RunAction turns it into a main state and orders
 * for the parts, and the attack ends once both parts are idle. In an update the part machines run
 * first, then the paths become positions, then the main state acts, and the lower sprites are
 * placed last. The entity's position and facing belong to the top half, and two flags,
 * m_bottomFollows and m_bottomFacesTop, tie the bottom half to it or let it act alone. Breaking
 * the lower core does not end the fight but leads through fall, stun and recovery, after which
 * that core is full again.
 */
#include "bosses/GigaPlagueBoss.h"

#include <algorithm>
#include <cmath>

#include "bosses/GigaEnchantressBoss.h"
#include "combat/CombatSound.h"
#include "combat/Debris.h"
#include "combat/Explosion.h"
#include "hud/HealthHUD.h"
#include "hud/HUD.h"
#include "media/ControllerLight.h"
#include "media/PaletteManager.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/SessionManager.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/NamedSoundEvents.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzSteamStats.h"

namespace {
namespace giga_plague {
// A curve is packed into one number, family times four plus direction, so that GigaMotion can
// store it in a plain integer field and hand it to qzTween::Init.
constexpr uint32_t kCurveQuadIn = qzTween::kQuad * 4 + qzTween::kIn;
constexpr uint32_t kCurveQuadOut = qzTween::kQuad * 4 + qzTween::kOut;
constexpr uint32_t kCurveQuadInOut = qzTween::kQuad * 4 + qzTween::kInOut;
constexpr uint32_t kCurveSineInOut = qzTween::kSine * 4 + qzTween::kInOut;
// Keeps the ends of the motion frame off the walls. With an arena centred on 0 and a half width of
// 20, u 0 and u 1 lie at -13.6 and 13.6.
constexpr float kArenaInset = 6.4f;
// World height of one step of v in MotionPoint and MotionUV, so v 5 is 8.0 above the spawn height.
constexpr float kUnit = 1.6f;
// The two axes of a sway take unequal times, 3.5 across and 2.0 up or down, so the turns of the
// two drift against each other instead of tracing the same line.
constexpr float kSwayLegX = 3.5f, kSwayLegY = 2.0f;
constexpr float kCrossInset = 9.6f;
constexpr float kJitterScale = 0.05f;
constexpr float kBodyHalf = 0.2f;
constexpr float kTopDepth = 2.0f, kBottomDepth = 2.1f, kChargeDepth = 2.05f;
constexpr uint32_t kEnemyFlags = 0xc01c;
constexpr uint16_t kIntroPalette = 104;
constexpr uint16_t kBackgroundPalette = 109;
constexpr uint32_t kIntroLight = 0xff006400u;
constexpr float kRegenStep = 1.1f, kRegenAfterHit = 2.0f, kRegenAfterHitLow = 4.0f;
// The last cracked frame holds for 0.3 before its first flip, and later flips come every 0.1.
constexpr float kCrackFlicker = 0.1f, kCrackRest = 0.3f;
constexpr uint32_t kPlayerGhostBit = 0x20;

// Entry i takes over at 1.2 + 0.6 * i in kStateAppear. The seventh comes in at 4.8, shortly before
// that state ends at 5.1, so more entries or a slower pace would need a longer state.
constexpr const char* kPalettesByTime[] = {"palettes/gigaPlague2.png", "palettes/gigaPlague3.png",
                                           "palettes/gigaPlague4.png", "palettes/gigaPlague5.png",
                                           "palettes/gigaPlague6.png", "palettes/gigaPlague7.png",
                                           "palettes/gigaPlague.png"};
constexpr const char* kOwnPalette = "palettes/gigaPlague.png";

// Both cores at construction, and the top's touch from the fight's start.
const HitDesc kTouchA{1.0f, 25.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 1, 0.0f, 0.1f, 2, nullptr, 0.0f};
const HitDesc kTouchB{1.0f, 25.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 1, 0.0f, 0.25f, 0, nullptr, 0.0f};

// Phase 1 and phase 2 columns of the two attack tables; -1 ends a column at a last entry.
struct Column {
    // Slots beyond count are filled with 0, which is also a real action (the dash), so count and
    // not the value tells where a column ends.
    int32_t entries[6];
    int32_t count;
    int32_t lastChoice;  // the first action of the last entry (phase 1), else -1
};
// In these two columns the last slot's entry is not read, because lastChoice is set. The first
// column plays 1, 4, 3, 5 and then either 0 or 1, which ChooseAttack decides.
constexpr Column kPhase1[2] = {{{1, 4, 3, 5, 0, 0}, 5, 1}, {{2, 4, 1, 5, 3, 0}, 6, 2}};
constexpr Column kPhase2[2] = {{{6, 11, 7, 12, 0, 0}, 4, -1}, {{10, 8, 9, 12, 0, 0}, 4, -1}};

// Being constexpr, the name lookup happens while building, which is what lets the static_assert
// below test the ids.
constexpr int32_t Sound(const char* name) { return NamedSoundEvents::Id(name); }
constexpr int32_t kSoundReappear = Sound("EFFECT_GIGA_REAPPEAR");
constexpr int32_t kSoundSkew = Sound("EFFECT_ENCHANTRESS_PLATFORMS_SKEW");
constexpr int32_t kSoundRumbleLoop = Sound("EFFECT_DUMBRIL_RUMBLE_LOOP");
constexpr int32_t kSoundRumbleEnd = Sound("EFFECT_DUMBRIL_RUMBLE_END");
constexpr int32_t kMusicGiga = Sound("PLAGUE_MUSIC_BOSS_GIGA_PLAGUE");
constexpr int32_t kSoundHurt = Sound("EFFECT_ENEMY_HURT");
constexpr int32_t kSoundGlass = Sound("EFFECT_ENCHANTRESS_GLASS_BREAK");
constexpr int32_t kSoundMoleDie = Sound("EFFECT_MOLEMINION_DIE");
constexpr int32_t kSoundDragonDie = Sound("EFFECT_BUBBLEDRAGON_DIE");
constexpr int32_t kSoundBirderDeath = Sound("EFFECT_BIRDER_DEATH");
constexpr int32_t kSoundPotionDie = Sound("EFFECT_POTIONMASTER_DIE");
constexpr int32_t kSoundChest = Sound("EFFECT_CHEST_OPEN");
constexpr int32_t kSoundShield = Sound("EFFECT_SHIELDOSTREL_SHIELD");
constexpr int32_t kSoundEel = Sound("EFFECT_EEL_APPEAR");
constexpr int32_t kSoundSlam = Sound("EFFECT_GIGA_SLAM");
constexpr int32_t kSoundSlamDash = Sound("EFFECT_GIGA_SLAM_DASH");
constexpr int32_t kSoundTransform = Sound("EFFECT_BLACKOSTREL_TRANSFORM");
constexpr int32_t kSoundLiftoff = Sound("EFFECT_BOULDER_LIFTOFF");
constexpr int32_t kSoundRush = Sound("EFFECT_ANGLERFISH_RUSH");
constexpr int32_t kSoundDash = Sound("EFFECT_ENCHANTRESS_DASH");
constexpr int32_t kSoundDie = Sound("EFFECT_M_ENCHANTRESS_DIE");
constexpr int32_t kSoundRoar = Sound("EFFECT_GRYPHON_ROAR");
constexpr int32_t kSoundWizardFire = Sound("EFFECT_WIZARD_FIRE");
constexpr int32_t kSoundShotMouth = Sound("EFFECT_GIGA_SHOT_MOUTH");
constexpr int32_t kSoundShotHand = Sound("EFFECT_GIGA_SHOT_HAND");
constexpr int32_t kSoundExplodeLarge = Sound("EFFECT_EXPLODE_LARGE");
// A name that yields an id of zero or less stops the build here instead of leaving a silent effect
// in the fight. A new sound constant needs its own term in this list.
static_assert(kSoundReappear > 0 && kSoundSkew > 0 && kSoundRumbleLoop > 0 && kSoundRumbleEnd > 0 && kMusicGiga > 0 &&
                  kSoundHurt > 0 && kSoundGlass > 0 && kSoundMoleDie > 0 && kSoundDragonDie > 0 &&
                  kSoundBirderDeath > 0 && kSoundPotionDie > 0 && kSoundChest > 0 && kSoundShield > 0 &&
                  kSoundEel > 0 && kSoundSlam > 0 && kSoundSlamDash > 0 && kSoundTransform > 0 &&
                  kSoundLiftoff > 0 && kSoundRush > 0 && kSoundDash > 0 && kSoundDie > 0 && kSoundRoar > 0 &&
                  kSoundWizardFire > 0 && kSoundShotMouth > 0 && kSoundShotHand > 0 && kSoundExplodeLarge > 0,
              "named sounds");

// Makes the tween run from 0 to 1, so that its value serves as the fraction between m_from and
// m_to in GigaMotion::Update.
void InitTween(qzTween& tween, uint32_t curve, float duration) {
    tween.m_start = 0.0f;
    tween.m_change = 1.0f;
    tween.Init(curve, duration);
}

// Puts the time level with the duration, 1 of 1, so the tween stands at its end from the start.
// Its value stays 0, so a blend with it still gives the from point.
void FinishedTween(qzTween& tween) {
    tween.m_curve = qzTween::kLinear;
    tween.m_value = 0.0f;
    tween.m_t = 1.0f;
    tween.m_start = 0.0f;
    tween.m_change = 1.0f;
    tween.m_duration = 1.0f;
}

// Gives 0 to n - 1. The mask drops the sign bit first, so the remainder cannot be negative; n must
// be above zero, since the code divides by it.
int32_t RandomBelow(int32_t n) { return int32_t((qzRandomInt() & 0x7fffffffu) % uint32_t(n)); }
}  // namespace giga_plague
}  // namespace

namespace gp = giga_plague;

// ---- GigaMotion ------------------------------------------------------------------------------------------------

GigaMotion::GigaMotion() {
    gp::FinishedTween(m_xTween);
    gp::FinishedTween(m_yTween);
}

// Takes over the other half's path but not its place: m_pos stays the receiver's own, and
// keepFacing leaves its facing alone too. The restart flag is copied along, so when the source was
// restarted just before the call, the receiver's next Update starts its legs from where it stands
// and both halves then head for the same target.
void GigaMotion::CopyFrom(const GigaMotion& other, bool keepFacing) {
    const qzVec3 pos = m_pos;
    const uint8_t facing = m_facingRight;
    m_centre = other.m_centre;
    m_sway = other.m_sway;
    m_curve = other.m_curve;
    m_mode = other.m_mode;
    m_prevMode = other.m_prevMode;
    m_restart = other.m_restart;
    m_yUp = other.m_yUp;
    m_xOut = other.m_xOut;
    m_legCount = other.m_legCount;
    m_duration = other.m_duration;
    m_xCurve = other.m_xCurve;
    m_yCurve = other.m_yCurve;
    m_xDuration = other.m_xDuration;
    m_yDuration = other.m_yDuration;
    m_xTween = other.m_xTween;
    m_yTween = other.m_yTween;
    m_from = other.m_from;
    m_to = other.m_to;
    // Just the strength of the shake is handed over; each half keeps running its own shake.
    m_jitter.SetIntensity(other.m_jitter.GetIntensity());
    m_savedUV = other.m_savedUV;
    m_offset = other.m_offset;
    m_facingRight = keepFacing ? facing : other.m_facingRight;
    m_pos = pos;
}

// Begins a horizontal leg at the current position. The sway modes and the cross mode work out
// their own target here, while scripted and split modes use the m_to that the caller has already
// set.
void GigaMotion::StartXLeg(const GigaPlagueBoss& giant) {
    m_from.x = m_pos.x;
    switch (m_mode) {
        case kModeSway:
            // m_xOut flips after each leg, so the sway goes out and back. With a sway of 3.2 the
            // far point is 6.4 from the centre on the facing side; with a sway of 0 the half does
            // not move sideways at all.
            m_to.x = m_xOut ? m_centre.x + SignedByFacing(2.0f * m_sway.x) : m_centre.x;
            m_xOut = m_xOut ? 0 : 1;
            break;
        case kModeSwayShifted:
            // The same total width as the plain sway but moved back by a quarter of it: a sway of
            // 3.2 runs from 1.6 behind the centre to 4.8 ahead of it.
            m_to.x = m_xOut ? m_centre.x + SignedByFacing(1.5f * m_sway.x) : m_centre.x - SignedByFacing(0.5f * m_sway.x);
            m_xOut = m_xOut ? 0 : 1;
            break;
        case kModeCross: {
            const qzBox& arena = giant.m_arena;
            // Heads for the side of the arena that the giant is not on, stopping 9.6 short of the
            // wall. The side is judged by the entity's position, which is the top half's, for
            // either half.
            m_to.x = arena.m_centre.x > giant.GetPosition().x ? arena.m_centre.x + arena.m_halfExtents.x - gp::kCrossInset
                                                              : arena.m_centre.x - arena.m_halfExtents.x + gp::kCrossInset;
            break;
        }
        default: break;
    }
    // Scripted motion shares one curve and duration between the axes, split motion has a pair for
    // each axis, and the sways use fixed times, so a caller must fill the fields that belong to
    // the mode it picks.
    if (m_mode == kModeScripted) gp::InitTween(m_xTween, uint32_t(m_curve), m_duration);
    else if (m_mode == kModeSplit) gp::InitTween(m_xTween, uint32_t(m_xCurve), m_xDuration);
    else gp::InitTween(m_xTween, gp::kCurveSineInOut, gp::kSwayLegX);
    ++m_legCount;
}

// Vertical twin of StartXLeg. In the sway modes the half alternates between one sway height below
// and above the centre, and the shifted mode lifts both ends by 1.6.
void GigaMotion::StartYLeg() {
    m_from.y = m_pos.y;
    if (m_mode == kModeScripted) {
        gp::InitTween(m_yTween, uint32_t(m_curve), m_duration);
    } else if (m_mode == kModeSplit) {
        gp::InitTween(m_yTween, uint32_t(m_yCurve), m_yDuration);
    } else {
        m_to.y = m_centre.y + (m_yUp ? m_sway.y : -m_sway.y) + (m_mode == kModeSwayShifted ? gp::kUnit : 0.0f);
        gp::InitTween(m_yTween, gp::kCurveSineInOut, gp::kSwayLegY);
        m_yUp = m_yUp ? 0 : 1;
    }
    ++m_legCount;
}

// Moves one half along its legs by blending m_from to m_to with the tween values. The position is
// read before the tweens advance, so the first frame after a restart still shows the starting
// point and the path has no jump.
void GigaMotion::Update(const GigaPlagueBoss& giant) {
    // A change of m_mode restarts the legs by itself. Setting a new m_to in the mode already
    // running does not, so callers call Restart for that. Clearing both direction flags makes a
    // fresh sway begin with the downward leg and the inner x target.
    if (m_restart || m_mode != m_prevMode) {
        m_yUp = 0;
        m_xOut = 0;
        StartXLeg(giant);
        StartYLeg();
        m_restart = 0;
    }
    // Scripted motion rests on m_to when its tweens are done. The other modes chain a new leg at
    // once, so a finished split leg is seen as done only until the next Update.
    if (m_mode != kModeScripted) {
        if (m_xTween.IsDone()) StartXLeg(giant);
        if (m_yTween.IsDone()) StartYLeg();
    }
    // With a physics component the half is kept in the plane z 0; otherwise the entity's own depth
    // is carried over.
    const float z = giant.m_physics ? 0.0f : giant.m_transform.m_position.z;
    const float x = m_from.x + (m_to.x - m_from.x) * m_xTween.m_value;
    const float y = m_from.y + (m_to.y - m_from.y) * m_yTween.m_value;
    m_xTween.Advance(giant.Dt());
    m_yTween.Advance(giant.Dt());
    m_pos = qzVec3(x, y, z);
    m_jitter.Update(giant.Dt());
    m_prevMode = m_mode;
    const qzVec3 jitter = m_jitter.GetOffset();
    // The shake is added after the blend and leaves m_from and m_to alone, so it does not build up
    // over a leg. A leg that starts during a shake does begin from the shaken position.
    m_pos.x += jitter.x * gp::kJitterScale;
    m_pos.y += jitter.y * gp::kJitterScale;
}

// ---- GigaPlagueBoss: construction --------------------------------------------------------------------------------

GigaPlagueBoss::GigaPlagueBoss(tqEnv* env, const qzVec3& position, const qzVec3& anchor)
    : Enemy("GigaPlagueBoss", env, nullptr, position), m_bottomCore(this), m_anchor(anchor) {
    // The order below matters in places: the cores need their animations, the arena is read at the
    // spawn position, and the first path is copied to the bottom half only once the top's fields
    // are filled.
    m_cullMode = 0;
    m_dropsEssence = false;
    m_palette = kPalette;

    // Parts start hidden and are shown by the main states. Following the entity's scale lets them
    // mirror with its facing until PlaceParts has to separate the two.
    auto makeAnim = [&](const char* bank, const char* sequence, int32_t loops, float speed, float depth) {
        auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        anim->SetAnb(bank);
        anim->Play(sequence, loops, speed);
        anim->StoreOffset(qzVec3(0.0f, 0.0f, depth));
        anim->SetVisible(false);
        anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        return anim;
    };
    m_topAnim = makeAnim(kTopBank, "closed", -1, 1.0f, gp::kTopDepth);
    // Speed 0 holds the sequence still, because UpdateShell picks the frame from the lower core's
    // health.
    m_bottomAnim = makeAnim(kBottomBank, "open", -1, 0.0f, gp::kBottomDepth);
    m_chargeAnim = makeAnim(kLaserBank, "bottomChargeEffect", -1, 1.0f, gp::kChargeDepth);
    m_pAnim = m_topAnim;

    qzPhysicsCharacter* body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position,
                                                               qzVec3(gp::kBodyHalf, gp::kBodyHalf, gp::kBodyHalf), this, 1.0f,
                                                               0, true);
    // With an empty category and mask the body collides with nothing. It is moved by UpdateMotion,
    // and hits go through the combat cores instead.
    body->SetFilter(0, 0);
    body->SetVelocity(0.0f, 0.0f, 0.0f);
    m_pBody = body;
    AttachPhysics(body);
    AddComponent(m_topAnim, true);
    AddComponent(m_bottomAnim, true);
    AddComponent(m_chargeAnim, true);

    m_combat.m_attackBoxCount = 3;
    m_combat.m_defenseBoxCount = 2;
    m_combat.Init(env, m_topAnim, kTopHealth, 2, 1);
    m_combat.SetAttack(gp::kTouchA);
    // Both cores name the giant as their hit source, so the hit methods below serve the two and
    // tell them apart by comparing hit.target with &m_bottomCore.
    m_bottomCore.m_pHitSource = this;
    m_bottomCore.m_attackBoxCount = 3;
    m_bottomCore.m_defenseBoxCount = 3;
    m_bottomCore.Init(env, m_bottomAnim, kShellHealth, 0, 0);
    m_bottomCore.SetAttack(gp::kTouchA);
    // The animations made with new are added with true, these two member cores with false; the
    // flag has to match how the object is held.
    AddComponent(&m_combat, false);
    AddComponent(&m_bottomCore, false);

    m_enemyFlags = gp::kEnemyFlags;
    m_spawnPos = body->GetPosition();
    // The arena is fixed once, here, and the motion frame is built on it. A camera that moves
    // later does not shift the giant's home positions.
    if (const qzGameCamera* camera = env->m_camera) m_arena = camera->GetBoundsAt(m_spawnPos, false);
    const int32_t campaign = int32_t(PlayerSave::ActiveSlot().uPlayerType);
    m_deathFlash.Attach(this, campaign);
    m_shapeDraw = new qzShapeDraw(qzRenderPass::Get(qzRenderPass::kPass_Screen), 2, 0);
    AddComponent(m_shapeDraw, true);
    FaceLeft();

    GigaPillar* pillars[kGroundCount] = {};
    const uint32_t count = GigaPillar::Collect(env, pillars, kGroundCount);
    QZ_ASSERT_TEXT(count == kGroundCount, "uEntityCount == kGroundCount",
                   "the giant alchemist found %u giant pillars, needs %u", count, kGroundCount);
    // Bounded by both numbers, so if fewer pillars turn up the remaining references stay as they
    // were, and Pillar has to be checked for null by its users.
    for (uint32_t i = 0; i < kGroundCount && i < count; ++i) qzEntityRef::Set(&m_pillars[i], pillars[i]);

    // The giant carries the object type named for the enchantress, so lookups by that type find
    // this boss.
    m_objectType = OBJECTTYPE_GIGA_ENCHANTRESS_BOSS;
    m_bottomFollows = m_bottomFacesTop = 1;
    env->m_roomFollow = 0;
    ApplyChallengeHealth();

    // Palettes and layers are optional at this point: a missing manager, layer manager or layer
    // skips just its own step, and the fight goes on.
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        const int32_t background = StageLayer::Find(env, "PF_BG2", nullptr);
        if (background != StageLayer::kNoLayer && env->m_layerManager) {
            env->m_layerManager->SetLayerPalette(background, palettes->GetPalette(gp::kBackgroundPalette, true));
        }
        m_topAnim->GetSprite().m_palette = palettes->GetPalette(kPalette, true);
    }
    const int32_t front = StageLayer::Find(env, "PF", nullptr);
    if (front != StageLayer::kNoLayer && env->m_layerManager) env->m_layerManager->SetLayerVisible(front, false);

    m_stateMachine.RequestState(kStateAppear);

    GigaMotion& top = m_motion[kTop];
    top.m_centre = m_spawnPos;
    top.m_pos = qzVec3(m_spawnPos.x, m_spawnPos.y, 0.0f);
    // No sideways sway at first, just a bob of 0.4. ChooseAttack widens x to 3.2 once health is at
    // 95 percent or less.
    top.m_sway = qzVec3(0.0f, 0.4f, 0.0f);
    PlayerUtil::FaceTowardCameraCentre(this);
    // The position is set by hand because CopyBottom leaves the bottom's own m_pos untouched.
    m_motion[kBottom].m_pos = top.m_pos;
    CopyBottom(false);
    m_tableSide = IsFacingLeft() ? 1 : 0;
    m_crackFlicker = 0.0f;
    // Start of the flicker pair 6 and 7; UpdateShell flips between them with 13 - frame, which
    // works just for a start value of 6 or 7.
    m_crackFrame = 6;
    m_parts[kTop].m_anim = m_topAnim;
    m_parts[kBottom].m_anim = m_bottomAnim;
    m_motion[kTop].m_facingRight = m_motion[kBottom].m_facingRight = FacesRight() ? 1 : 0;
}

// Both are members of this class, and members are destroyed before the base class destructor runs,
// so they are taken off the component list while they still exist.
GigaPlagueBoss::~GigaPlagueBoss() {
    RemoveComponent(&m_deathFlash);
    RemoveComponent(&m_bottomCore);
}

// Needs the gameplay world: without it the call asserts and returns null, so callers must check
// the result.
GigaPlagueBoss* GigaPlagueBoss::Spawn(float x, float y, float z, bool startNow, float floorY) {
    tqEnv* env = tqWorld::TryGetEnv();
    QZ_ASSERT_TEXT(env, "s_singleton", "GigaPlagueBoss::Spawn needs the gameplay world");
    return env ? SpawnIn(env, x, y, z, startNow, floorY) : nullptr;
}

GigaPlagueBoss* GigaPlagueBoss::SpawnIn(tqEnv* env, float x, float y, float z, bool startNow, float floorY) {
    const qzBox view = env->m_camera ? env->m_camera->GetViewRect() : qzBox();
    // A floorY of 0 means none was given, and the floor is then taken from the bottom of the
    // camera's view plus a lift. A floor that really lies at height 0 therefore cannot be passed
    // in.
    if (floorY == 0.0f) floorY = view.m_centre.y - view.m_halfExtents.y + kFloorLift;
    auto* giant = new GigaPlagueBoss(env, qzVec3(x, y, z), qzVec3(view.m_centre.x, floorY, 0.0f));
    qzEntity::AddChild(env->GetRootEntity(), giant);
    // Skips the slow appearance: the boss music starts here, as kStateAppear would have done, and
    // the intro is asked for directly.
    if (startNow) {
        if (tqWorld* world = tqWorld::TryGet()) {
            world->StopMusic();
            world->PlayMusic(gp::kMusicGiga);
        }
        giant->m_stateMachine.RequestState(kStateIntro);
    }
    return giant;
}

// Null both for an index out of range and for a pillar whose reference is empty.
GigaPillar* GigaPlagueBoss::Pillar(uint32_t index) const {
    return index < kGroundCount ? static_cast<GigaPillar*>(m_pillars[index].Get()) : nullptr;
}

// ---- Arena frame and motion ----------------------------------------------------------------------------------

qzVec3 GigaPlagueBoss::MotionPoint(bool facingRight, float u, float v) const {
    // Turns (u, v) into a world point as seen by a half with the given facing: u 0 is its home
    // end, behind it, and u 1 the far end ahead. For an arena from -20 to 20 and a half facing
    // right, u 0 is -13.6 and u 0.5 is 0. Values outside 0 to 1 are allowed: u 1.7 gives 32.64,
    // well beyond the wall, which the dashes use to leave the arena.
    float nearX = m_arena.m_centre.x - m_arena.m_halfExtents.x + gp::kArenaInset;
    float farX = m_arena.m_centre.x + m_arena.m_halfExtents.x - gp::kArenaInset;
    if (!facingRight) std::swap(nearX, farX);
    return qzVec3(nearX + (farX - nearX) * u, m_spawnPos.y + gp::kUnit * v, m_spawnPos.z);
}

qzVec3 GigaPlagueBoss::MotionUV(bool facingRight, const qzVec3& point) const {
    // Inverse of MotionPoint for x and y, and it must use the same facing to give the same u. The
    // result is not clamped, and an arena without usable width gives u 0 instead of dividing by
    // zero.
    float nearX = m_arena.m_centre.x - m_arena.m_halfExtents.x + gp::kArenaInset;
    float farX = m_arena.m_centre.x + m_arena.m_halfExtents.x - gp::kArenaInset;
    if (!facingRight) std::swap(nearX, farX);
    const float span = farX - nearX;
    return qzVec3(span != 0.0f ? (point.x - nearX) / span : 0.0f, (point.y - m_spawnPos.y) / gp::kUnit, 0.0f);
}

bool GigaPlagueBoss::IsPlayerPastX(const GigaMotion& motion) const {
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    const Player* first = env->m_pPlayer[0];
    if (!first) return false;
    const float x = first->GetPosition().x;
    return motion.m_facingRight ? x < motion.m_pos.x : x > motion.m_pos.x;
}

void GigaPlagueBoss::UpdateMotion() {
    // The top's path starts from the entity's real position, and its result is written to both the
    // physics body and the transform, so the three agree after each call.
    GigaMotion& top = m_motion[kTop];
    top.m_pos = GetPosition();
    top.m_facingRight = FacesRight() ? 1 : 0;
    top.Update(*this);
    if (m_pBody) {
        m_pBody->SetPosition(qzVec3(top.m_pos.x, top.m_pos.y, 0.0f));
        // The position was set directly, so any speed left in the body would carry it off the
        // path.
        static_cast<qzPhysicsCharacter*>(m_pBody)->SetVelocity(0.0f, 0.0f, 0.0f);
    }
    m_transform.m_position = top.m_pos;
    GigaMotion& bottom = m_motion[kBottom];
    // The bottom's path keeps running even while it follows, and the result is then overwritten.
    // Following also copies the top's shake, since top.m_pos already contains it.
    bottom.Update(*this);
    if (m_bottomFollows) bottom.m_pos = top.m_pos;
    if (m_bottomFacesTop) bottom.m_facingRight = FacesRight() ? 1 : 0;
}

void GigaPlagueBoss::CopyBottom(bool keepFacing) { m_motion[kBottom].CopyFrom(m_motion[kTop], keepFacing); }

void GigaPlagueBoss::PlaceParts() {
    // The lower sprites hang on the entity, which stands where the top half is, so the distance
    // between the halves becomes their local offset. It is near zero while they are joined.
    const GigaMotion& bottom = m_motion[kBottom];
    const qzVec3 d = bottom.m_pos - GetPosition();
    const bool apart = bottom.m_facingRight != m_motion[kTop].m_facingRight;
    for (qzAnimComponent* anim : {m_bottomAnim, m_chargeAnim}) {
        anim->m_localOffset.x = d.x;
        anim->m_localOffset.y = d.y;
        // Parts that face apart no longer mirror with the entity.
        anim->m_syncFlags = apart ? qzRenderComponent::kSync_Position
                                  : qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale;
        if (apart) anim->m_scale.x = bottom.m_facingRight ? 1.0f : -1.0f;
    }
}

// ---- Parts ---------------------------------------------------------------------------------------------------

qzVec3 GigaPlagueBoss::TopPoint(const char* name) const {
    // Relative to the entity, so callers add a position themselves: the entity's for the mouth,
    // the firing half's for the lasers.
    return m_topAnim->m_localOffset + m_topAnim->GetPropertyPoint(name);
}

void GigaPlagueBoss::UpdateParts() {
    // Steps both part machines and carries out their current state. The entity's facing is read
    // first, because a part may turn its own motion while it runs.
    const bool facedRight = FacesRight();
    for (int32_t i = 0; i < 2; ++i) {
        GigaPlaguePart& part = m_parts[i];
        const int32_t before = part.State();
        part.m_machine.Update(Dt());
        // Remembers which part state the top came from when it falls idle. kStateAttack reads this
        // to tell whether the attack ended in a slam.
        if (part.State() == GigaPlaguePart::kIdle && before != GigaPlaguePart::kIdle && i == kTop) {
            m_topPrevPartState = before;
        }
        // A frame count of 1 or less marks the pass in which EnterPart has to run for the new
        // state.
        const bool entered = part.m_machine.m_framesInState <= 1;
        part.m_busy = 0;
        UpdatePart(i, entered);
        // OnStateUpdate has just set the top motion's facing from the entity, so a difference here
        // means the part turned round during its dash, and the entity is turned to match.
        if (i == kTop && facedRight != (m_motion[kTop].m_facingRight != 0)) {
            if (facedRight) FaceLeft();
            else FaceRight();
        }
    }
}

void GigaPlagueBoss::FireBubble(GigaMotion& motion, const GigaPlaguePart& part) {
    qzVec3 at = TopPoint("mouth_pos") + GetPosition() +
                qzVec3(qzRandomRange(-0.6f, 0.6f), qzRandomRange(-0.6f, 0.6f), 0.0f);
    qzVec3 velocity, acceleration;
    // Two kinds of shot. The arc leaves upward at 20 against a pull of 30, which peaks after 0.67
    // at about 6.7 above the start. The other dives and is pulled back up: 36 down against 65 up
    // turns after 0.55, about 10 below.
    if (part.m_bubbleArc) {
        const int32_t r = gp::RandomBelow(8);
        // Sideways speed is one of 1.5, 3, 6 and so on up to 21; the 0 that r would give is
        // replaced by 1.5, so no bubble goes straight up and falls back on its own start.
        velocity = qzVec3(motion.SignedByFacing(r == 0 ? 1.5f : float(r) * 3.0f), 20.0f, 0.0f);
        acceleration = qzVec3(0.0f, -30.0f, 0.0f);
        at.y -= 0.25f;
    } else {
        const float vx = motion.SignedByFacing(qzRandomRange(16.0f, 24.0f));
        velocity = qzVec3(vx, qzRandomRange(-40.0f, -33.0f), 0.0f);
        acceleration = qzVec3(0.0f, qzRandomRange(60.0f, 70.0f), 0.0f);
    }
    PlayCombatSound(&m_sound, gp::kSoundWizardFire);
    qzEntity::AddChild(m_env->GetRootEntity(), new GigaPlagueBubble(m_env, at, velocity, acceleration));
}

void GigaPlagueBoss::FireLasers(GigaMotion& motion) {
    const qzVec3 point = TopPoint("laser_shot") + motion.m_pos +
                         qzVec3(qzRandomRange(-0.2f, 0.2f), qzRandomRange(-0.2f, 0.2f), 0.0f);
    PlayCombatSound(&m_sound, gp::kSoundShotMouth);
    PlayCombatSound(&m_sound, gp::kSoundExplodeLarge);
    for (int32_t k = 0; k < 9; ++k) {
        // Nine explosions on a 3 by 3 grid, k / 3 giving the column and k % 3 the row, at -1.44,
        // -0.48 and 0.48 from the point before the random spread.
        const qzVec3 at(point.x - 1.44f + float(k / 3) * 0.96f + qzRandomRange(-0.2f, 0.2f),
                        point.y - 1.44f + float(k % 3) * 0.96f + qzRandomRange(-0.3f, 0.3f), -1.0f);
        const int32_t kind = (qzRandomInt() & 1) ? 15 : 16;
        const float delay = qzRandomRange(0.0f, 0.2f);
        qzEntity::AddChild(m_env->GetRootEntity(), new Explosion(m_env, at, kind, false, delay, false, -1));
    }
    struct Shot {
        float vy, rise;
    };
    // Each row is one volley of two lasers. The first three send one up and one down, and the last
    // sends both up, so the space below stays open.
    static constexpr Shot kPatterns[4][2] = {
        {{10.0f, 4.0f}, {-10.0f, -3.2f}},
        {{10.0f, 1.2f}, {-10.0f, -1.2f}},
        {{10.0f, 4.8f}, {-10.0f, -1.6f}},
        {{10.0f, 4.8f}, {10.0f, 2.4f}},
    };
    const int32_t pattern = gp::RandomBelow(4);
    for (const Shot& shot : kPatterns[pattern]) {
        const qzVec3 velocity(motion.SignedByFacing(15.0f), shot.vy, 0.0f);
        qzEntity::AddChild(m_env->GetRootEntity(), new GigaPlagueLaser(m_env, point, velocity, qzVec3(), shot.rise));
    }
}

void GigaPlagueBoss::LaunchBombs() {
    const qzBox view = m_env->m_camera ? m_env->m_camera->GetViewRect() : m_arena;
    // The target field is the view less a margin, and a further 9.6 is taken off the side behind
    // the giant's facing, where its home is.
    float left = view.m_centre.x - view.m_halfExtents.x + 0.8f;
    float right = view.m_centre.x + view.m_halfExtents.x - 0.8f;
    if (FacesRight()) left += 9.6f;
    else right -= 9.6f;
    const float bottom = view.m_centre.y - view.m_halfExtents.y + 3.2f;
    const float top = view.m_centre.y + view.m_halfExtents.y - 7.2f;
    // Six gaps make seven columns and, one line on, five gaps make six rows, so the outermost
    // targets lie on the edges of the field.
    const float columnWidth = std::fabs(right - left) / 6.0f;
    const float rowHeight = std::fabs(top - bottom) / 5.0f;
    int32_t columns[7] = {0, 1, 2, 3, 4, 5, 6};
    // Swaps only reorder the list, so no number is lost or doubled. Six bombs then take six
    // different columns, and one column out of seven stays free.
    for (int32_t s = 0; s < 14; ++s) {
        const int32_t a = gp::RandomBelow(7), b = gp::RandomBelow(7);
        if (a != b) std::swap(columns[a], columns[b]);
    }
    float delays[6] = {0.0f, 0.3f, 0.6f, 0.9f, 1.2f, 1.5f};
    // The delays are shuffled the same way: one bomb goes off without delay and the others 0.3
    // apart, but not in order of height.
    for (int32_t s = 0; s < 12; ++s) {
        const int32_t a = gp::RandomBelow(6), b = gp::RandomBelow(6);
        if (a != b) std::swap(delays[a], delays[b]);
    }
    for (int32_t k = 0; k < 6; ++k) {
        const qzVec3 target(left + float(columns[k]) * columnWidth + qzRandomRange(-0.1f, 0.1f),
                            bottom + float(k) * rowHeight + qzRandomRange(-0.1f, 0.1f), 0.0f);
        const qzVec3 start = GetPosition() + TopPoint("mona_pos") +
                             qzVec3(qzRandomRange(-0.6f, 0.6f), qzRandomRange(-0.6f, 0.6f), 0.0f);
        qzEntity::AddChild(m_env->GetRootEntity(), new PhantomMonaBomb(m_env, start, target, this, delays[k]));
    }
}

void GigaPlagueBoss::EnterPart(int32_t index, GigaPlaguePart& part, GigaMotion& motion) {
    // One-time setup when a part enters a state: sounds, animation and the legs of its path.
    // UpdatePart then only watches times and tweens.
    const bool top = index == kTop;
    const int32_t previous = part.m_machine.GetPreviousState();
    switch (part.State()) {
        case GigaPlaguePart::kIdle:
            if (top) m_topAnim->Play("closed", -1, 1.0f);
            // Ends any shake, whichever state the part came from.
            motion.m_jitter.SetIntensity(0.0f);
            break;
        case GigaPlaguePart::kOpenBubbles:
        case GigaPlaguePart::kOpenBombs: {
            const bool bombs = part.State() == GigaPlaguePart::kOpenBombs;
            // Between volleys the bubble attack returns to this state with the mouth still open,
            // so the check keeps the opening sounds to the first time.
            if (!m_topAnim->IsSequence("open")) {
                if (bombs) {
                    for (int32_t id : {gp::kSoundChest, gp::kSoundBirderDeath, gp::kSoundEel, gp::kSoundRoar}) PlayCombatSound(&m_sound, id);
                } else {
                    for (int32_t id : {gp::kSoundRoar, gp::kSoundChest, gp::kSoundBirderDeath, gp::kSoundEel}) PlayCombatSound(&m_sound, id);
                }
            }
            m_topAnim->Play("open", -1, 1.0f);
            // Length of a bubble volley. It is set here and counted down in kBubbles, so each
            // return to kOpenBubbles grants a new volley.
            part.m_timer2 = 0.65f;
            // Bombs always bring the top back to a plain sway. Bubbles do so just while the halves
            // are joined, because actions 7 and 8 have put the top into the shifted sway and this
            // would undo it.
            if (motion.m_mode != GigaMotion::kModeSway && (bombs || m_bottomFollows)) {
                motion.Restart();
                motion.m_mode = GigaMotion::kModeSway;
                motion.m_centre = MotionPoint(motion.m_facingRight != 0, 0.0f, 0.0f);
            }
            break;
        }
        // Zero makes the first bubble leave on the first update of the volley.
        case GigaPlaguePart::kBubbles: part.m_timer = 0.0f; break;
        case GigaPlaguePart::kSlamCharge: PlayCombatSound(&m_sound, gp::kSoundSlamDash); break;
        case GigaPlaguePart::kHop: {
            const bool follows = m_bottomFollows != 0;
            if (follows) {
                m_motion[kTop].m_jitter.SetIntensity(0.0f);
                m_motion[kBottom].m_jitter.SetIntensity(0.0f);
            }
            part.m_leg = 0;
            motion.Restart();
            motion.m_from = motion.m_pos;
            motion.m_mode = GigaMotion::kModeSplit;
            motion.m_xCurve = 0;
            motion.m_yCurve = 1;
            motion.m_xDuration = motion.m_yDuration = follows ? 0.45f : 0.5f;
            // The step is kept in m_offset so that the second half of the hop covers the same
            // share of the arena as the first.
            motion.m_offset = follows ? qzRandomRange(0.15f, 0.2f) : qzRandomRange(0.2f, 0.22f);
            const qzVec3 uv = MotionUV(motion.m_facingRight != 0, motion.m_from);
            const float lift = follows ? 0.0f : (top ? -3.0f : -1.5f);
            const float u = IsPlayerPastX(motion) ? uv.x + motion.m_offset : uv.x - motion.m_offset;
            // Height of the hop's peak: v 5 or 8.0 units when joined, v 2 or 3.2 for the top
            // alone, and v 3.5 or 5.6 for the bottom alone.
            motion.m_to = MotionPoint(motion.m_facingRight != 0, u, lift + 5.0f);
            break;
        }
        case GigaPlaguePart::kLand:
            ++part.m_count;
            if (top || !m_bottomFollows) PlayCombatSound(&m_sound, gp::kSoundSlam);
            if (m_env->m_camera) m_env->m_camera->AddShake(8.0f, 0.3f);
            break;
        case GigaPlaguePart::kLaserCharge:
            PlayCombatSound(&m_sound, gp::kSoundShotHand);
            m_chargeAnim->SetVisible(true);
            if (motion.m_mode != GigaMotion::kModeSway) {
                motion.Restart();
                motion.m_mode = GigaMotion::kModeSway;
                motion.m_centre = MotionPoint(motion.m_facingRight != 0, 0.0f, 0.0f);
            }
            break;
        case GigaPlaguePart::kLasers: part.m_timer = 0.0f; break;
        case GigaPlaguePart::kLaserEnd: m_chargeAnim->SetVisible(false); break;
        case GigaPlaguePart::kBombs: LaunchBombs(); break;
        case GigaPlaguePart::kBombsClose: m_topAnim->Play("closed", -1, 1.0f); break;
        case GigaPlaguePart::kDashWindUp: {
            PlayCombatSound(&m_sound, gp::kSoundRush);
            // From here each half may turn round by itself; with the flag left on, UpdateMotion
            // would reset the bottom's facing in the same frame.
            m_bottomFacesTop = 0;
            motion.m_jitter.SetIntensity(20.0f);
            motion.Restart();
            motion.m_mode = GigaMotion::kModeScripted;
            motion.m_duration = 1.0f;
            motion.m_curve = int32_t(gp::kCurveQuadInOut);
            motion.m_from = motion.m_pos;
            motion.m_savedUV = MotionUV(motion.m_facingRight != 0, motion.m_from);
            // Pulls back by 5 percent of the frame before the run. The top rises to 2.4 above the
            // spawn height and the bottom sinks to 3.2 below it, and kDash keeps those heights.
            motion.m_to = MotionPoint(motion.m_facingRight != 0, motion.m_savedUV.x - 0.05f, top ? 1.5f : -2.0f);
            break;
        }
        case GigaPlaguePart::kDash: {
            PlayCombatSound(&m_sound, gp::kSoundDash);
            motion.m_jitter.SetIntensity(0.0f);
            motion.Restart();
            motion.m_mode = GigaMotion::kModeScripted;
            // The first run takes 1.5 and a repeated one 1.9, as a repeat starts from beyond the
            // arena and has farther to go.
            motion.m_duration = previous == GigaPlaguePart::kDash ? 1.9f : 1.5f;
            motion.m_legCount = 0;
            motion.m_curve = int32_t(gp::kCurveQuadInOut);
            motion.m_from = motion.m_pos;
            const float v = MotionUV(motion.m_facingRight != 0, motion.m_from).y;
            motion.m_to = MotionPoint(motion.m_facingRight != 0, 1.7f, v);
            break;
        }
        case GigaPlaguePart::kDashReturn:
            motion.m_duration = 1.5f;
            motion.Restart();
            // The last run ends beyond the far side, so after the turn that side is the new home
            // and the half glides in to its u 0.
            motion.m_facingRight = motion.m_facingRight ? 0 : 1;
            motion.m_mode = GigaMotion::kModeScripted;
            motion.m_curve = int32_t(gp::kCurveQuadOut);
            motion.m_from = qzVec3(motion.m_pos.x, m_spawnPos.y, motion.m_pos.z);
            motion.m_to = MotionPoint(motion.m_facingRight != 0, 0.0f, 0.0f);
            break;
        default: break;
    }
}

void GigaPlagueBoss::UpdatePart(int32_t index, bool entered) {
    GigaPlaguePart& part = m_parts[index];
    GigaMotion& motion = m_motion[index];
    const bool top = index == kTop;
    const int32_t state = part.State();
    // UpdateParts clears the flag each pass, so it holds just while one of the bomb states is
    // current.
    if (state == GigaPlaguePart::kOpenBombs || state == GigaPlaguePart::kBombs || state == GigaPlaguePart::kBombsClose) {
        part.m_busy = 1;
    }
    if (entered) EnterPart(index, part, motion);
    const float t = part.Time();
    const int32_t previous = part.m_machine.GetPreviousState();
    switch (state) {
        case GigaPlaguePart::kIdle:
            // The count of volleys, hops or runs is cleared in idle, so an attack starts at 0
            // without RunAction having to reset it.
            part.m_count = 0;
            if (!top) m_chargeAnim->SetVisible(false);
            break;
        case GigaPlaguePart::kWait:
            // Delays one half's attack against the other's. An m_next that is still kWait keeps
            // the part waiting instead of asking for the same state again.
            if (t > part.m_wait && part.m_next != GigaPlaguePart::kWait) part.Request(part.m_next);
            break;
        case GigaPlaguePart::kOpenBubbles:
            // The first opening lasts 0.5 and the pauses between volleys 1.0, told apart by the
            // state the part came from.
            if (t > (previous == GigaPlaguePart::kBubbles ? 1.0f : 0.5f)) part.Request(GigaPlaguePart::kBubbles);
            break;
        case GigaPlaguePart::kOpenBombs:
            if (t > (previous == GigaPlaguePart::kBubbles ? 1.0f : 0.5f)) part.Request(GigaPlaguePart::kBombs);
            break;
        case GigaPlaguePart::kBubbles:
            part.m_timer -= Dt();
            if (part.m_timer <= 0.0f) {
                part.m_timer = qzRandomRange(0.1f, 0.2f);
                FireBubble(motion, part);
            }
            part.m_timer2 -= Dt();
            if (part.m_timer2 <= 0.0f) {
                ++part.m_count;
                // Three volleys: the count reaches 1 and 2 and goes back to opening, then 3 closes
                // the mouth.
                part.Request(part.m_count < 3 ? GigaPlaguePart::kOpenBubbles : GigaPlaguePart::kClose);
            }
            break;
        case GigaPlaguePart::kClose:
        case GigaPlaguePart::kLaserEnd:
        case GigaPlaguePart::kBombsClose:
            if (t > 0.15f) part.Request(GigaPlaguePart::kIdle);
            break;
        case GigaPlaguePart::kSlamCharge: {
            // The shake grows in steps, 40 up to 0.4, 80 up to 0.6 and 100 up to 0.8, and stops
            // just as the hop is asked for.
            const float intensity = t > 0.8f ? 0.0f : t <= 0.4f ? 40.0f : t <= 0.6f ? 80.0f : 100.0f;
            // While joined, a single part drives the slam, so it has to shake both halves.
            if (m_bottomFollows) {
                m_motion[kTop].m_jitter.SetIntensity(intensity);
                m_motion[kBottom].m_jitter.SetIntensity(intensity);
            } else {
                motion.m_jitter.SetIntensity(intensity);
            }
            if (t > 0.8f) part.Request(GigaPlaguePart::kHop);
            break;
        }
        case GigaPlaguePart::kHop:
            if (!motion.m_xTween.IsDone()) break;
            if (part.m_leg == 1) {
                part.Request(GigaPlaguePart::kLand);
                break;
            }
            {
                const bool follows = m_bottomFollows != 0;
                // The direction of the first leg is read from its end points, and this must come
                // before m_from is overwritten below. The second leg then continues the same way
                // even if the player has moved to the other side meanwhile.
                const bool forward = (motion.m_to.x - motion.m_from.x) * (motion.m_facingRight ? 1.0f : -1.0f) > 0.0f;
                motion.Restart();
                motion.m_from = motion.m_pos;
                motion.m_mode = GigaMotion::kModeSplit;
                motion.m_xCurve = 1;
                motion.m_yCurve = 0;
                motion.m_xDuration = motion.m_yDuration = follows ? 0.425f : 0.5f;
                const qzVec3 uv = MotionUV(motion.m_facingRight != 0, motion.m_from);
                const float u = forward ? uv.x + motion.m_offset : uv.x - motion.m_offset;
                motion.m_to = MotionPoint(motion.m_facingRight != 0, u, (top && !follows) ? -4.5f : -2.0f);
                // A value of 1 marks the way down; when that leg is done as well, the part lands.
                ++part.m_leg;
            }
            break;
        case GigaPlaguePart::kLand: {
            // Apart from the other half, a landing with more hops to come holds for 0.8; otherwise
            // 0.6 is enough.
            const float limit = (!m_bottomFollows && part.m_count < part.m_max) ? 0.8f : 0.6f;
            if (t > limit) part.Request(part.m_count >= part.m_max ? GigaPlaguePart::kIdle : GigaPlaguePart::kHop);
            break;
        }
        case GigaPlaguePart::kLaserCharge:
            if (t > 0.75f) part.Request(GigaPlaguePart::kLasers);
            break;
        case GigaPlaguePart::kLasers:
            part.m_timer -= Dt();
            if (part.m_timer <= 0.0f) {
                // Pause between volleys, longer by 0.2 when the halves fight apart. The timer
                // starts at 0, so the first volley is immediate.
                part.m_timer = qzRandomRange(1.4f, 1.45f) + (m_bottomFollows ? 0.0f : 0.2f);
                FireLasers(motion);
                ++part.m_count;
                // The count goes up after firing, so the fourth volley ends the attack, eight
                // lasers in all.
                if (part.m_count > 3) part.Request(GigaPlaguePart::kLaserEnd);
            }
            break;
        case GigaPlaguePart::kBombs:
            // The mouth shuts after 2.0, past the longest bomb delay of 1.5, but the part stays in
            // this state until 8.5, which keeps the main state from choosing a new attack.
            if (t > 2.0f && !m_topAnim->IsSequence("closed")) m_topAnim->Play("closed", -1, 1.0f);
            if (t > 8.5f) part.Request(GigaPlaguePart::kBombsClose);
            break;
        case GigaPlaguePart::kDashWindUp:
            if (motion.m_xTween.IsDone() && part.m_machine.m_framesInState > 0) part.Request(GigaPlaguePart::kDash);
            break;
        case GigaPlaguePart::kDash:
            // True in the one update where the time passes 1.65, so a run is counted once. With
            // m_max 2, the first crossing turns the half and starts a second run, and the second
            // goes on to kDashReturn, which makes the last turn.
            if (t > 1.65f && part.m_machine.m_prevTimeInState <= 1.65f) {
                ++part.m_count;
                if (part.m_count < part.m_max) {
                    motion.m_facingRight = motion.m_facingRight ? 0 : 1;
                    part.m_machine.RequestState(GigaPlaguePart::kDash);  // a new run, not a stay
                } else {
                    part.Request(GigaPlaguePart::kDashReturn);
                }
            }
            break;
        case GigaPlaguePart::kDashReturn:
            // On entry the frame count is still 1 or less and the tween may be the finished one of
            // the dash, so the count has to pass 1 before a done tween means that the glide is
            // over.
            if (motion.m_xTween.IsDone() && part.m_machine.m_framesInState > 1) {
                motion.Restart();
                part.Request(GigaPlaguePart::kIdle);
            }
            break;
        default: break;
    }
}

// ---- Hits ----------------------------------------------------------------------------------------------------

uint32_t GigaPlagueBoss::GetHitResponse(const HitInfo& hit) {
    // Once the giant is defeated, hits get an empty answer whichever core they reach.
    if (m_defeated) return 0;
    const bool bottom = hit.target == &m_bottomCore;
    // The top can be hurt while its mouth is open or while it lies stunned. During other
    // sequences, the move into the stun included, hits are blocked.
    if (!bottom && !m_topAnim->IsSequence("open") && !m_topAnim->IsSequence("stunned")) return kBlockedAnswer;
    const CombatCore& core = bottom ? m_bottomCore : m_combat;
    // The defence box that was struck decides the answer: box 0 takes normal damage, box 2 has its
    // own answers, and the others block.
    switch (core.m_hitByBoxIndex) {
        case 0: {
            uint32_t answer = Enemy::GetHitResponse(hit);
            // Trades the 0x8 bit of the base answer for kHitSurvives; the other bits pass through
            // unchanged.
            if (answer & 0x8) answer = (answer & ~0x8u) | kHitSurvives;
            return answer | kHitNoTimeout;
        }
        // Both answers contain the bits 0xa; hits of other kinds than 19 carry 0x20000 as well.
        case 2: return hit.desc.attackKind == 19 ? 10u : 0x2000au;
        default: return kBlockedAnswer;
    }
}

void GigaPlagueBoss::OnDamaged(HitInfo& hit) {
    // The hurt sound plays for the top even at zero damage, but only real damage counts towards
    // ending the stun and reaches the base class.
    if (hit.target != &m_bottomCore) {
        PlayCombatSound(&m_sound, gp::kSoundHurt);
        if (hit.desc.damage > 0.0f) {
            ++m_stunHits;
            Enemy::OnDamaged(hit);
        }
        return;
    }
    const GigaMotion& bottom = m_motion[kBottom];
    qzVec3 at = m_topAnim->m_localOffset + m_bottomAnim->GetPropertyPoint("laser_shot") + qzVec3(0.0f, 1.0f, 0.0f);
    // The point comes from the unmirrored animation, so it is flipped by hand for a bottom half
    // that faces left.
    if (!bottom.m_facingRight) at.x = -at.x;
    Debris::SpawnSlimeSpray(m_env, at + bottom.m_pos, qzVec3(bottom.m_facingRight ? 1.0f : -1.0f, 0.0f, 0.0f));
    const bool low = m_bottomCore.m_health <= 1.0f;
    // Each hit on the shell restarts the wait, so steady hits hold off the regrowth in
    // UpdateShell.
    m_regenTimer = low ? gp::kRegenAfterHitLow : gp::kRegenAfterHit;
    if (low) PlayCombatSound(&m_sound, gp::kSoundGlass);
}

void GigaPlagueBoss::OnKilled(HitInfo& hit) {
    // The lower core running out is a stage of the fight and not a death, so the base class hears
    // only of the top's.
    if (hit.target == &m_bottomCore) {
        RequestState(kStateFall);
        return;
    }
    Enemy::OnKilled(hit);
}

// ---- States --------------------------------------------------------------------------------------------------

void GigaPlagueBoss::SetMasks(uint32_t topAttack, uint32_t topDefence, uint32_t bottomAttack, uint32_t bottomDefence) {
    // The fight uses 1, 2, 1, 2. The fall passes 0, 2, 0, 0, so neither half deals touch damage
    // and the shell cannot be struck, and the stun passes 1, 2, 1, 0, which leaves the shell out
    // until kStateFight sets the full masks again.
    m_combat.SetAttackMask(topAttack);
    m_combat.SetDefenseMask(topDefence);
    m_bottomCore.SetAttackMask(bottomAttack);
    m_bottomCore.SetDefenseMask(bottomDefence);
}

void GigaPlagueBoss::Palette(uint16_t palette) {
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        // Set on the top sprite alone; UpdateShell copies it to the bottom in the next update.
        m_topAnim->GetSprite().m_palette = palettes->GetPalette(palette, true);
    }
}

void GigaPlagueBoss::PaletteFile(const char* path) {
    PaletteManager* palettes = PaletteManager::GetIfExists();
    if (!palettes) return;
    // A palette that cannot be had leaves the current one in place.
    if (qzTexture* palette = palettes->GetPaletteByPath(path)) m_topAnim->GetSprite().m_palette = palette;
}

void GigaPlagueBoss::Refill() {
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    Player* first = env->m_pPlayer[0];
    if (!first) return;
    // Rounds the maximum down, so a fractional maximum still gives a whole number of health.
    first->m_combat.m_health = std::floor(first->m_combat.m_maxHealth);
    first->m_magic = first->m_maxMagic;
}

// Scales the travel time with the larger of the two axis distances, from 0.1 to 2.1. For an arena
// half width of 20 the span is 24, and a distance of 12 gives 1.1. It reads m_to, so the target
// must be set before the call.
float GigaPlagueBoss::ReturnDuration(const GigaMotion& motion) const {
    const qzVec3 d = motion.m_pos - motion.m_to;
    const float span = 2.0f * m_arena.m_halfExtents.x - 16.0f;
    const float reach = std::max(std::fabs(d.x), std::fabs(d.y));
    return 0.1f + 2.0f * std::clamp(span != 0.0f ? reach / span : 1.0f, 0.0f, 1.0f);
}

// Carries out one table action. Settings such as m_max, m_next and m_wait stay in the part after
// an attack, so an action has to set those that its part states will read.
void GigaPlagueBoss::RunAction(int32_t action) {
    GigaPlaguePart& top = m_parts[kTop];
    GigaPlaguePart& bottom = m_parts[kBottom];
    GigaMotion& topMotion = m_motion[kTop];
    GigaMotion& bottomMotion = m_motion[kBottom];
    // Frees the bottom half in both position and facing, for actions in which each half attacks by
    // itself.
    auto bothBytesOff = [&] { m_bottomFollows = m_bottomFacesTop = 0; };
    switch (action) {
        case 0:
            RequestState(kStateDashWindUp);
            m_bottomFollows = 0;
            m_bottomFacesTop = 1;
            break;
        case 1:
        case 2:
            RequestState(kStateAttack);
            top.m_bubbleArc = action == 1 ? 1 : 0;
            top.Request(GigaPlaguePart::kOpenBubbles);
            break;
        case 3:
            RequestState(kStateAttack);
            top.Request(GigaPlaguePart::kOpenBombs);
            break;
        case 4:
            RequestState(kStateAttack);
            bottom.Request(GigaPlaguePart::kLaserCharge);
            break;
        case 5:
            // Three, four or five hops.
            top.m_max = 3 + gp::RandomBelow(3);
            RequestState(kStateAttack);
            top.Request(GigaPlaguePart::kSlamCharge);
            break;
        case 6:
            bothBytesOff();
            RequestState(kStateAttack);
            top.Request(GigaPlaguePart::kSlamCharge);
            top.m_max = 3 + gp::RandomBelow(3);
            bottom.Request(GigaPlaguePart::kWait);
            bottomMotion.Restart();
            // The bottom starts about 3 later and makes one hop fewer, so with 4 hops for the top
            // it makes 3.
            bottom.m_max = top.m_max - 1;
            bottom.m_next = GigaPlaguePart::kSlamCharge;
            bottom.m_wait = qzRandomRange(3.0f, 3.1f);
            break;
        case 7:
            bothBytesOff();
            RequestState(kStateAttack);
            top.Request(GigaPlaguePart::kOpenBubbles);
            top.m_bubbleArc = 1;
            topMotion.m_mode = GigaMotion::kModeSwayShifted;
            topMotion.Restart();
            bottom.Request(GigaPlaguePart::kWait);
            bottom.m_max = 3;
            bottom.m_next = GigaPlaguePart::kSlamCharge;
            bottom.m_wait = qzRandomRange(1.5f, 2.0f);
            break;
        case 8:
            // Only the position is released here; the wind-up of the bottom's dash clears the
            // facing flag when its turn comes.
            m_bottomFollows = 0;
            RequestState(kStateAttack);
            top.Request(GigaPlaguePart::kOpenBubbles);
            top.m_bubbleArc = 0;
            topMotion.m_mode = GigaMotion::kModeSwayShifted;
            topMotion.Restart();
            bottom.Request(GigaPlaguePart::kWait);
            bottom.m_next = GigaPlaguePart::kDashWindUp;
            bottom.m_max = 2;
            bottom.m_wait = qzRandomRange(1.0f, 1.2f);
            break;
        case 9:
        case 11:
            if (action == 11) bothBytesOff();
            else m_bottomFollows = 0;
            RequestState(kStateAttack);
            bottom.Request(GigaPlaguePart::kLaserCharge);
            bottomMotion.m_mode = GigaMotion::kModeSway;
            bottomMotion.Restart();
            top.Request(GigaPlaguePart::kWait);
            // Two runs for action 9 and one for 11, while the bottom fires its lasers.
            top.m_max = action == 9 ? 2 : 1;
            top.m_next = GigaPlaguePart::kDashWindUp;
            top.m_wait = qzRandomRange(1.0f, 1.2f);
            break;
        case 10:
            m_bottomFollows = 0;
            RequestState(kStateAttack);
            top.Request(GigaPlaguePart::kDashWindUp);
            top.m_max = 2;
            bottom.Request(GigaPlaguePart::kWait);
            bottom.m_next = GigaPlaguePart::kDashWindUp;
            bottom.m_max = 2;
            // Both halves run the same dash, and this delay makes the bottom follow about 1
            // behind.
            bottom.m_wait = qzRandomRange(1.0f, 1.2f);
            break;
        case 12:
            RequestState(kStateAttack);
            top.Request(GigaPlaguePart::kOpenBombs);
            m_bottomFollows = 0;
            // The bottom keeps its own sway during the bombs but still turns with the top.
            m_bottomFacesTop = 1;
            bottomMotion.Restart();
            break;
        default: break;
    }
}

// Called on each update of kStateFight; does nothing until the pause is over, then starts one
// action. The pause shrinks with health, from 1.5 to 1.25, 1.0 and at last 0.75.
void GigaPlagueBoss::ChooseAttack() {
    const float ratio = m_combat.GetHealthRatio();
    float wait = 1.5f;
    if (ratio <= 0.95f) {
        wait = 1.25f;
        // Set during the pause, but a leg under way keeps its target; the wider sway shows from
        // the next leg on.
        m_motion[kTop].m_sway = m_motion[kBottom].m_sway = qzVec3(3.2f, 0.4f, 0.0f);
    }
    if (ratio <= 0.85f) wait = 1.0f;
    if (ratio <= 0.6f) wait = 0.75f;
    const bool phase2 = ratio <= 0.5f;
    if (!(StateTime() > wait)) return;
    // The halves count as joined again before each choice, and the action parts them anew if it
    // needs to.
    m_bottomFollows = m_bottomFacesTop = 1;
    // A new column is drawn when the last one is used up, and once more, even in mid-column, when
    // health first reaches half. m_phase2Started keeps that from happening at every choice after
    // it.
    if (m_attackIndex == 0 || (phase2 && !m_phase2Started)) {
        if (phase2) {
            m_phase2Started = 1;
            m_attackIndex = 0;
        }
        // The second column comes up one time in three.
        m_attackTable = qzRandomInt() % 3 == 0 ? 1 : 0;
        m_tableSide = IsFacingLeft() ? 1 : 0;
    }
    // True if the giant faces the other way than when the column was drawn, which means it has
    // changed sides.
    const bool switched = m_tableSide != (IsFacingLeft() ? 1 : 0);
    const gp::Column* table = phase2 ? gp::kPhase2 : gp::kPhase1;
    const gp::Column& column = table[m_attackTable];
    const int32_t index = std::clamp(m_attackIndex, 0, column.count - 1);
    if (index == column.count - 1) {
        // The last slot of a phase 1 column is normally the dash, action 0. If the giant has
        // already changed sides and has dashed before, the column's opening action is played
        // instead. Phase 2 columns have lastChoice -1 and play their last entry.
        m_attackAction = column.lastChoice < 0 ? column.entries[index] : (switched && m_dashDone) ? column.lastChoice : 0;
        // Index 0 makes the next call draw a new column.
        m_attackIndex = 0;
    } else {
        m_attackAction = column.entries[index];
        ++m_attackIndex;
    }
    RunAction(m_attackAction);
}

void GigaPlagueBoss::UpdateShell() {
    // The bottom sprite takes its colours and flash from the top, so damage flashes and palette
    // changes need to be set on the top alone.
    m_bottomAnim->GetSprite().m_palette = m_topAnim->GetSprite().m_palette;
    m_bottomAnim->GetSprite().m_paletteRow = m_topAnim->GetSprite().m_paletteRow;
    m_bottomAnim->GetSprite().m_flashAmount = m_topAnim->GetSprite().m_flashAmount;
    // The frame choice and the regrowth belong to the intact shell. While it plays its stunned or
    // closing sequence, neither the frame nor the health is touched here.
    if (!m_bottomAnim->IsSequence("open")) return;
    // More cracks for less health: 7 points show frame 0, 4 show frame 3 and 1 shows frame 6.
    // Above 7 the result is negative and is raised to 0 below.
    const int32_t frame = int32_t(7.0f - m_bottomCore.m_health);
    int32_t shown = frame;
    // At one point or less the shell flickers between frames 6 and 7.
    if (frame >= 6) {
        m_crackFlicker -= Dt();
        if (m_crackFlicker <= 0.0f) {
            m_crackFlicker = gp::kCrackFlicker;
            m_crackFrame = 13 - m_crackFrame;
        }
        shown = m_crackFrame;
    } else {
        m_crackFrame = 6;
        m_crackFlicker = gp::kCrackRest;
    }
    m_bottomAnim->SetFrame(uint32_t(std::max(shown, 0)));
    // Regrows one point at a time. After a hit at 5 points the next point comes back after 2.0 and
    // further ones after 1.1 each, up to the maximum.
    if (m_bottomCore.m_health < m_bottomCore.m_maxHealth) {
        m_regenTimer -= Dt();
        if (m_regenTimer <= 0.0f) {
            m_regenTimer = gp::kRegenStep;
            m_bottomCore.m_health = std::min(m_bottomCore.m_health + 1.0f, m_bottomCore.m_maxHealth);
        }
    } else {
        m_regenTimer = gp::kRegenStep;
    }
}

void GigaPlagueBoss::OnStateEnter() {
    const int32_t state = GetState();
    // Every state begins without shake and with both parts asked to go idle; a state that wants
    // shake sets it in its own case, after this.
    for (int32_t i = 0; i < 2; ++i) {
        m_motion[i].m_jitter.SetIntensity(0.0f);
        m_parts[i].Request(GigaPlaguePart::kIdle);
    }
    tqEnv* env = static_cast<tqEnv*>(m_env);
    GigaMotion& top = m_motion[kTop];
    GigaMotion& bottom = m_motion[kBottom];
    // Facing as it was on entry. A case that turns the giant has to ask FacesRight again, as the
    // dash return does.
    const bool right = FacesRight();
    switch (state) {
        case kStateAppear:
            m_topAnim->SetVisible(true);
            m_bottomAnim->SetVisible(true);
            Palette(gp::kIntroPalette);
            if (env->m_camera) env->m_camera->AddShake(2.0f, 6.15f);
            for (int32_t id : {gp::kSoundReappear, gp::kSoundSkew, gp::kSoundRumbleLoop}) PlayCombatSound(&m_sound, id);
            if (tqWorld* world = tqWorld::TryGet()) {
                world->StopMusic();
                world->StopMusic();
                world->PlayMusic(gp::kMusicGiga);
            }
            break;
        case kStateIntro:
            // Palette and visibility are set again because a giant spawned with startNow comes
            // here without going through the appearance.
            PaletteFile(gp::kOwnPalette);
            m_topAnim->SetVisible(true);
            m_bottomAnim->SetVisible(true);
            // Cuts off the rumble loop that kStateAppear started.
            m_sound.StopAll();
            PlayCombatSound(&m_sound, gp::kSoundRumbleEnd);
            Refill();
            ControllerLight::SetAll(gp::kIntroLight);
            break;
        case kStateArena: {
            m_attackIndex = 0;
            PaletteFile(gp::kOwnPalette);
            m_topAnim->SetVisible(true);
            m_bottomAnim->SetVisible(true);
            Player* first = env->m_pPlayer[0];
            if (first) {
                first->SetInputEnabled(true);
                // The rival's essence left him celebrating, a pose nothing else ends: he fights from here.
                if (first->GetState() == Player::kStateVictory) {
                    first->RequestState(first->IsGrounded() ? Player::kStateIdle : Player::kStateFall);
                }
            }
            Refill();
            // A first playthrough meets the giant with two potions at least.
            if (SaveManager::Exists() && env->m_mode != kGameStateMode_Challenge) {
                SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
                if (slot.uGameCompleteCount == 0 && slot.uPlayerPotion < 2) slot.uPlayerPotion = 2;
            }
            if (first) first->m_noMoneyDrop = 1;
            if (HUD* hud = env->m_pHud[0]; hud && hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 1.0f;
            if (SessionManager* session = SessionManager::GetIfExists()) session->m_pendingBossReward = 0;
            // Locks the camera to the view of this moment; the walls that follow close off its
            // left and right edges.
            if (qzGameCamera* camera = env->m_camera) camera->SetOverrideBounds(camera->GetViewRect());
            env->SetScreenEdgeWalls(0.0f, 0.0f, 500.0f, 0.0f, tqEnv::kWall_Left | tqEnv::kWall_Right, 0);
            SetMasks(1, 2, 1, 2);
            RequestState(kStateFight);
            // SetRespawnPoint adds the lift.
            if (SessionManager* session = SessionManager::GetIfExists()) session->SetRespawnPoint(RespawnRecord::BossFight(m_anchor));
            break;
        }
        case kStateFight: {
            m_topAnim->Play("closed", -1, 1.0f);
            m_bottomAnim->Play("open", -1, 0.0f);
            // The shared description is const, so a copy is made to fill in the giant as the
            // source.
            HitDesc desc = gp::kTouchB;
            desc.source = this;
            m_combat.SetAttack(desc);
            SetMasks(1, 2, 1, 2);
            top.m_mode = GigaMotion::kModeSway;
            top.m_centre = MotionPoint(top.m_facingRight != 0, 0.0f, 0.0f);
            // The bottom keeps its own facing here, and so gets a home of its own from the next
            // line; the two homes differ if the halves face apart.
            CopyBottom(true);
            bottom.m_centre = MotionPoint(bottom.m_facingRight != 0, 0.0f, 0.0f);
            break;
        }
        case kStateReturn:
            m_topAnim->Play("closed", -1, 1.0f);
            m_bottomAnim->Play("open", -1, 0.0f);
            top.Restart();
            top.m_mode = GigaMotion::kModeScripted;
            top.m_curve = int32_t(gp::kCurveQuadInOut);
            top.m_centre = top.m_to = MotionPoint(right, 0.0f, 0.0f);
            // Has to follow the line that sets m_to. The bottom gets its own time after the copy,
            // since it may start from another place than the top.
            top.m_duration = ReturnDuration(top);
            CopyBottom(false);
            bottom.m_duration = ReturnDuration(bottom);
            break;
        case kStateDashWindUp: {
            m_topAnim->Play("closed", -1, 1.0f);
            top.m_jitter.SetIntensity(20.0f);
            m_dashDone = 1;
            top.Restart();
            top.m_duration = 1.0f;
            top.m_mode = GigaMotion::kModeScripted;
            top.m_curve = int32_t(gp::kCurveQuadInOut);
            CopyBottom(false);
            // Decides between the straight run (1) and the two-stage arc (0). The arc stays
            // possible for free halves in either case, at even odds; for joined halves the value
            // is 0 here and kStateDash raises it.
            m_splitDash = (qzRandomInt() % 2 == 0 && !m_bottomFollows) ? 1 : 0;
            m_bottomFacesTop = 1;
            PlayCombatSound(&m_sound, gp::kSoundRush);
            for (GigaMotion* m : {&top, &bottom}) {
                m->m_savedUV = MotionUV(right, m->m_pos);
                const bool isTop = m == &top;
                m->m_to = m_splitDash ? MotionPoint(right, m->m_savedUV.x - 0.05f, isTop ? 1.5f : -2.0f)
                                      : MotionPoint(right, m->m_savedUV.x - 0.1f, 0.0f);
            }
            break;
        }
        case kStateDash:
            // Joined halves always take the straight run.
            if (m_bottomFollows) m_splitDash = 1;
            PlayCombatSound(&m_sound, gp::kSoundDash);
            top.Restart();
            top.m_legCount = bottom.m_legCount = 0;
            top.m_mode = m_splitDash ? GigaMotion::kModeScripted : GigaMotion::kModeSplit;
            if (m_splitDash) {
                top.m_curve = int32_t(gp::kCurveQuadInOut);
                top.m_duration = 1.5f;
                CopyBottom(false);
                // Added after the copy, so the bottom keeps 1.5 while the top takes between 1.25
                // and 1.75, and free halves cross at different speeds.
                top.m_duration += qzRandomRange(-0.25f, 0.25f);
                top.m_to = MotionPoint(right, 1.7f, top.m_savedUV.y);
                bottom.m_to = MotionPoint(right, 1.7f, bottom.m_savedUV.y);
            } else {
                top.m_xCurve = 0;
                top.m_yCurve = int32_t(gp::kCurveQuadInOut);
                top.m_xDuration = top.m_yDuration = 0.7f;
                top.m_savedUV.x = std::max(0.0f, top.m_savedUV.x);
                CopyBottom(false);
                // First stage of the arc: both halves go half a frame forward, the top up by 7.2
                // and the bottom down by 0.8. OnStateUpdate sends them on from there.
                top.m_to = MotionPoint(right, top.m_savedUV.x + 0.5f, top.m_savedUV.y + 4.5f);
                bottom.m_to = MotionPoint(right, bottom.m_savedUV.x + 0.5f, bottom.m_savedUV.y - 0.5f);
            }
            break;
        case kStateDashReturn:
            // Turns first, so that u 0 below means the home on the side the giant has just
            // reached.
            PlayerUtil::FaceTowardCameraCentre(this);
            top.m_duration = 1.5f;
            top.Restart();
            top.m_mode = GigaMotion::kModeScripted;
            top.m_curve = int32_t(gp::kCurveQuadOut);
            CopyBottom(false);
            top.m_from.y = bottom.m_from.y = m_spawnPos.y;
            top.m_to = bottom.m_to = MotionPoint(FacesRight(), 0.0f, 0.0f);
            break;
        case kStateFall: {
            m_topAnim->Play("closed", -1, 1.0f);
            m_bottomAnim->Play("stunned", -1, 0.0f);
            SetMasks(0, 2, 0, 0);
            const float half = m_arena.m_halfExtents.x;
            // The halves meet midway between their positions, kept at least 3.2 inside the arena.
            const float xT = std::clamp((top.m_pos.x + bottom.m_pos.x) * 0.5f, m_arena.m_centre.x - half + 3.2f,
                                        m_arena.m_centre.x + half - 3.2f);
            // The farther half sets the time, at 1/16 per unit: 8 units give 0.5, and 16 or more
            // give 1. The closing move then takes 0.6 more.
            const float t = std::clamp(std::max(std::fabs(top.m_pos.x - xT), std::fabs(bottom.m_pos.x - xT)) * 0.0625f,
                                       0.0f, 1.0f);
            for (int32_t id : {gp::kSoundMoleDie, gp::kSoundDragonDie, gp::kSoundGlass}) PlayCombatSound(&m_sound, id);
            if (env->m_camera) env->m_camera->AddShake(8.0f, t + 0.3f);
            m_fallTime = t;
            top.Restart();
            top.m_mode = GigaMotion::kModeScripted;
            top.m_curve = int32_t(gp::kCurveQuadIn);
            top.m_jitter.SetIntensity(80.0f);
            top.m_duration = t + 0.6f;
            top.m_to = qzVec3(xT, m_spawnPos.y, top.m_pos.z);
            CopyBottom(false);
            m_dropped = 0;
            break;
        }
        case kStateStunned:
            for (int32_t id : {gp::kSoundChest, gp::kSoundShield, gp::kSoundEel, gp::kSoundSlam}) PlayCombatSound(&m_sound, id);
            m_stunHits = 0;
            m_topAnim->Play("openToStunned", 1, 1.0f);
            m_bottomAnim->Play("stunned", -1, 1.0f);
            if (env->m_camera) env->m_camera->AddShake(10.0f, 0.8f);
            top.m_mode = GigaMotion::kModeSway;
            top.m_xOut = 0;
            // The stunned giant bobs around the spot where the fall ended.
            top.m_centre = top.m_to;
            top.m_curve = int32_t(gp::kCurveQuadIn);
            CopyBottom(false);
            SetMasks(1, 2, 1, 0);
            break;
        case kStateRecover:
            PlayCombatSound(&m_sound, gp::kSoundTransform);
            top.m_duration = 1.0f;
            top.m_mode = GigaMotion::kModeScripted;
            top.m_curve = int32_t(gp::kCurveQuadInOut);
            // Rises straight up to the spawn height and keeps its x; getting back home is left to
            // the state that follows.
            top.m_to = qzVec3(GetPosition().x, m_spawnPos.y, GetPosition().z);
            CopyBottom(false);
            m_topAnim->Play("stunnedToOpen", 1, 1.0f);
            m_bottomAnim->Play("close", 1, 1.0f);
            break;
        case kStateDefeated: {
            SpawnEssence();
            m_topAnim->Play("stunned", -1, 1.0f);
            m_bottomAnim->Play("stunned", -1, 1.0f);
            Player* first = env->m_pPlayer[0];
            if (first) {
                first->m_noMoneyDrop = 1;
                first->SetInputEnabled(false);
            }
            qzEntity* bombs[kMaxBombs] = {};
            const uint32_t found = m_env->GetEntitiesByType(OBJECTTYPE_PLAGUE_OSTREL_BOMB, bombs, kMaxBombs);
            // Checks the array size as well as the count, so a count above the size cannot run
            // past the end.
            for (uint32_t i = 0; i < found && i < uint32_t(kMaxBombs); ++i) bombs[i]->Kill();
            if (tqWorld* world = tqWorld::TryGet()) world->m_bCountPlayTime = false;
            env->FinishStage(0);
            qzSteamStats::SetInt(GigaEnchantressBoss::kStatGigaDeath, -1,
                                 qzSteamStats::GetInt(GigaEnchantressBoss::kStatGigaDeath, -1) + 1);
            StartHurtFlash(-1, 10000.0f);
            PlayCombatSound(&m_sound, gp::kSoundSkew);
            m_combat.m_bIgnoreHits = 1;
            m_defeated = 1;
            m_combat.SetAttackMask(0);
            top.Restart();
            top.m_mode = GigaMotion::kModeScripted;
            top.m_duration = 4.0f;
            top.m_curve = int32_t(qzTween::kCubic * 4 + qzTween::kOut);
            const qzBox view = env->m_camera ? env->m_camera->GetViewRect() : m_arena;
            top.m_to = qzVec3(view.m_centre.x, view.m_centre.y - 3.2f, view.m_centre.z);
            CopyBottom(false);
            m_deathFlash.Start(true);
            PlayCombatSound(&m_sound, gp::kSoundDie);
            break;
        }
        // RunAction has already given the parts their orders, so nothing is set up here.
        case kStateAttack: break;
        case kStateFlashEnd:
        case kStateMona:
        case kStateOutro:
        case kStateExit: EnterEnding(state); break;
        default: Enemy::OnStateEnter(); break;
    }
}

void GigaPlagueBoss::OnStateUpdate() {
    // Runs one frame of the giant. The shell is handled before the main state so that a palette or
    // flash set in the last frame reaches both halves.
    UpdateShell();
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    if (Player* first = env->m_pPlayer[0]) {
        // Kept as it plays: nothing gives the bit back.
        if (qzPhysicsComponent* body = first->m_pPhysics; body && (body->GetMaskBits() & gp::kPlayerGhostBit)) {
            body->SetFilter(body->GetCategoryBits(), body->GetMaskBits() & ~gp::kPlayerGhostBit);
        }
    }
    m_motion[kTop].m_facingRight = FacesRight() ? 1 : 0;
    // Parts must run before UpdateMotion. In split mode the motion starts a new leg as soon as the
    // old one is done, so with the order swapped a hop would miss the end of its leg.
    UpdateParts();
    UpdateMotion();

    const float t = StateTime();
    GigaMotion& top = m_motion[kTop];
    GigaMotion& bottom = m_motion[kBottom];
    switch (GetState()) {
        case kStateAppear: {
            const char* palette = nullptr;
            for (int32_t i = 0; i < 7; ++i) {
                // Later entries overwrite earlier ones, so the last one whose time has come wins;
                // before 1.2 there is none and the intro palette stays.
                if (t >= 1.2f + 0.6f * float(i)) palette = gp::kPalettesByTime[i];
            }
            if (palette) PaletteFile(palette);
            if (t >= 5.1f) RequestState(kStateIntro);
            break;
        }
        case kStateIntro:
            // Fires once, as the state time passes 0.5. The health bar is given the address of the
            // top core's health and not a number, so it follows that value.
            if (m_stateMachine.HasStateTimeCrossed(0.5f)) {
                if (HUD* hud = env->m_pHud[0]) {
                    hud->SetBossHealth(&m_combat.m_health);
                    if (hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 0.4f;
                }
            }
            if (t > 2.4f) RequestState(kStateArena);
            break;
        case kStateFight: ChooseAttack(); break;
        case kStateAttack:
            // The attack lasts until both parts are idle, so the slower half decides its length.
            if (m_parts[kTop].State() != GigaPlaguePart::kIdle || m_parts[kBottom].State() != GigaPlaguePart::kIdle) break;
            if (!m_bottomFollows) {
                top.Restart();
                bottom.Restart();
            }
            // After a slam the giant may stand far from home, so it glides back if it faces the
            // player and otherwise dashes, which changes its side. Clearing the note keeps the
            // next attack from taking this branch again.
            if (m_topPrevPartState == GigaPlaguePart::kLand) {
                m_topPrevPartState = -1;
                RequestState(IsFacingNearestPlayer() ? kStateReturn : kStateDashWindUp);
            } else if (m_attackTable == 0 && m_attackIndex == 3 && m_phase2Started) {
                m_bottomFacesTop = 1;
                bottom.m_centre = MotionPoint(FacesRight(), 0.0f, 0.0f);
                bottom.m_facingRight = FacesRight() ? 1 : 0;
                bottom.m_mode = GigaMotion::kModeSway;
                bottom.Restart();
                RequestState(kStateFight);
            } else {
                RequestState(kStateFight);
            }
            break;
        case kStateReturn:
            // Waits for the slower of the two halves, as each has its own duration.
            if (t > std::max(top.m_duration, bottom.m_duration)) {
                top.Restart();
                bottom.Restart();
                RequestState(kStateFight);
            }
            break;
        case kStateDashWindUp:
            // UpdateMotion has already run in this pass and restarted the tween, so a done tween
            // here belongs to the wind-up and not to an earlier move.
            if (top.m_xTween.IsDone()) RequestState(kStateDash);
            break;
        case kStateDash: {
            if (!m_splitDash) {
                const float u = top.m_savedUV.x + 1.7f;
                // Second stage of the arc, for each half by itself. A duration of 1.5 marks that
                // the stage has begun, so it starts once even though the mode stays the same.
                if (top.m_xTween.IsDone() && top.m_mode == GigaMotion::kModeSplit && top.m_xDuration != 1.5f) {
                    top.Restart();
                    top.m_xDuration = top.m_yDuration = 1.5f;
                    top.m_xCurve = top.m_yCurve = int32_t(gp::kCurveQuadOut);
                    top.m_from = top.m_pos;
                    top.m_to = MotionPoint(FacesRight(), u, 0.0f);
                }
                if (bottom.m_xTween.IsDone() && bottom.m_mode == GigaMotion::kModeSplit && bottom.m_xDuration != 1.5f) {
                    bottom.Restart();
                    bottom.m_xDuration = bottom.m_yDuration = 1.5f;
                    bottom.m_xCurve = int32_t(gp::kCurveQuadOut);
                    bottom.m_yCurve = int32_t(gp::kCurveQuadInOut);
                    bottom.m_from = bottom.m_pos;
                    bottom.m_to = MotionPoint(FacesRight(), u, 0.0f);
                }
            }
            // Covers the longest move of each kind: 1.5 + 0.25 for the straight run, and 0.7 + 1.5
            // = 2.2 for the arc.
            if (t > (m_splitDash ? 1.75f : 2.25f)) RequestState(kStateDashReturn);
            break;
        }
        case kStateDashReturn:
            if (top.m_xTween.IsDone()) {
                top.Restart();
                bottom.Restart();
                RequestState(kStateFight);
            }
            break;
        case kStateFall:
            if (t <= m_fallTime + 0.75f) {
                top.m_jitter.SetIntensity(80.0f);
                bottom.m_jitter.SetIntensity(80.0f);
            } else if (!m_dropped) {
                PlayCombatSound(&m_sound, gp::kSoundBirderDeath);
                PlayCombatSound(&m_sound, gp::kSoundPotionDie);
                top.m_jitter.SetIntensity(0.0f);
                top.m_duration = 0.35f;
                top.Restart();
                top.m_mode = GigaMotion::kModeScripted;
                top.m_curve = int32_t(gp::kCurveQuadIn);
                const qzBox view = env->m_camera ? env->m_camera->GetViewRect() : m_arena;
                top.m_to = qzVec3(GetPosition().x, view.m_centre.y - 6.4f, GetPosition().z);
                CopyBottom(false);
                m_dropped = 1;
            }
            // The extra 0.1 over the time of the drop lets UpdateMotion start the drop's own leg;
            // without it, the finished tween of the first move could end the fall too early.
            if (t > m_fallTime + 0.85f && top.m_yTween.IsDone()) RequestState(kStateStunned);
            break;
        case kStateStunned: {
            // Moves to the looping stun when the transition has played out, or when some other
            // sequence is showing.
            if ((m_topAnim->IsSequence("openToStunned") && !m_topAnim->IsPlaying()) ||
                (!m_topAnim->IsSequence("openToStunned") && !m_topAnim->IsSequence("stunned"))) {
                m_topAnim->Play("stunned", -1, 1.0f);
                PlayCombatSound(&m_sound, gp::kSoundReappear);
            }
            const float ratio = m_combat.GetHealthRatio();
            const float stun = ratio <= 0.3f ? 3.75f : ratio <= 0.85f ? 4.25f : 5.0f;
            // The stun gets shorter as health falls, from 5.0 to 4.25 and 3.75, and the sixth
            // damaging hit ends it early.
            if (t > stun || m_stunHits > 5) RequestState(kStateRecover);
            break;
        }
        case kStateRecover:
            if (m_topAnim->IsSequence("stunnedToOpen") && !m_topAnim->IsPlaying()) m_topAnim->Play("open", -1, 1.0f);
            if (top.m_yTween.IsDone() && m_stateMachine.m_framesInState > 1) {
                PlayCombatSound(&m_sound, gp::kSoundLiftoff);
                top.Restart();
                bottom.Restart();
                // Within 9.6 of home the normal sway can take the giant back; farther away it
                // needs a glide or a dash.
                if (std::fabs(MotionPoint(FacesRight(), 0.0f, 0.0f).x - GetPosition().x) < 9.6f) {
                    RequestState(kStateFight);
                } else {
                    RequestState(IsFacingNearestPlayer() ? kStateReturn : kStateDashWindUp);
                }
            }
            break;
        case kStateDefeated:
            if (t > env->m_pacingScale * 4.0f) RequestState(kStateFlashEnd);
            break;
        case kStateFlashEnd:
        case kStateMona:
        case kStateOutro:
        case kStateExit: UpdateEnding(GetState()); break;
        default: Enemy::OnStateUpdate(); break;
    }
    // Comes last, so the lower sprites use the positions and facings as this frame has left them.
    PlaceParts();
}

void GigaPlagueBoss::OnStateExit() {
    // Fills the shell again when recovery ends, so the next fall takes a whole shell's worth of
    // hits.
    if (m_stateMachine.GetPreviousState() == kStateRecover) m_bottomCore.m_health = m_bottomCore.m_maxHealth;
}
