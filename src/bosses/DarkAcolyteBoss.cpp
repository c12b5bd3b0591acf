/*
 * Runs a boss as one state machine whose states fall into four groups: introduction, fight, defeat
 * and a summoned appearance that hovers without fighting. The constructor builds the sprite, body
 * and effects and picks the first state from the spawn mode; after that OnStateEnter poses a
 * state, OnStateUpdate times it and requests the next, and OnStateExit undoes what must not leak
 * out. In the fight, NextPattern stores the next jump kind, and kStateJumpRise and ComeBack read
 * it to choose the attack. The move and bob tweens, their end points and the sprite shake are
 * shared by many states, so a state that does not set them up continues the previous state's
 * motion. BeginFight joins the introduction to the fight, and the end of kStateExit gives back the
 * input and death check that earlier states took.
 */
#include "bosses/DarkAcolyteBoss.h"

#include <algorithm>
#include <cmath>

#include "bosses/BossDialogue.h"
#include "bosses/BossSpawn.h"
#include "bosses/DarkAcolyteBoomerang.h"
#include "bosses/EnchantressActor.h"
#include "combat/AfterImage.h"
#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "combat/ParticleSpawn.h"
#include "hud/HealthHUD.h"
#include "hud/HUD.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "objects/LightningArea.h"
#include "objects/MoneyValue.h"
#include "objects/TowerWindow.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "towns/MirrorAcolyteNPC.h"
#include "qzActorComponent.h"
#include "qzActorEntity.h"
#include "qzAnimComponent.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzLayerManager.h"
#include "qzNotificationQueue.h"
#include "qzParticleEffectComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"

namespace dark_acolyte_boss {
constexpr uint32_t kAcolyteFlags = 0xC01C;
constexpr uint32_t kCategory = 16, kMask = 33477;
constexpr uint32_t kDefenceTeam = 2, kAttackTeam = 5;
constexpr float kDepth = 2.0f;
constexpr float kGravityScale = 3.0f;
const qzVec3 kFallbackHalf(0.7f, 1.4f, 0.5f);
// Sizes the array in kStateBurstIn and is also the limit passed to the query that fills it; the
// two must stay the same number.
constexpr int32_t kMaxWindows = 8;
constexpr float kWindowReach = 16.0f;  // a window this near the mirror keeper stands beside the mirror
constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;
constexpr float kBoxMargin = 1.6f;
constexpr int32_t kPaletteNormal = 464, kPaletteDark = 94;
constexpr int32_t kPaletteHurtA = 61, kPaletteHurtB = 62, kPaletteDarkA = 465, kPaletteDarkB = 466;
// The hurt flash changes palette after 1/6 s and the dark flicker after 1/15 s. They run on
// separate timers in UpdatePalette.
constexpr float kHurtSwap = 10.0f / 60.0f, kHurtOffsetRate = 0.45f, kFlickerSwap = 1.0f / 15.0f;
// ChargePalette walks this table with a literal count of 5, so a longer or shorter table needs
// that loop changed too.
constexpr int32_t kChargePalettes[] = {467, 468, 469, 470, 471};
constexpr float kRunSpeed = 11.75f;
// Compared with the full three-axis distance in TryCatchBoomerang, so a difference in depth uses
// up part of the reach.
constexpr float kCatchReach = 0.4f;
// Placement distances for ComeBack: 12.8 from the view centre for throws and falls, 7.2 from the
// player for dives and charged slashes, and 6.4 as the strip along the bounds in which the side is
// forced.
constexpr float kSideReach = 12.8f, kPlayerSide = 7.2f, kEdgeMargin = 6.4f;
// Measured on the teleport's own state time. ComeBack is first tried at 1.6 s, so waiting for a
// grounded player adds at most about 1.4 s.
constexpr float kWaitForGround = 3.0f;
constexpr float kRespawnX = 221.0f, kRespawnY = -142.399f;
// The arena wall travels 8 units at 30 units a second, which takes about 0.27 s in either
// direction.
constexpr float kWallDepth = -8.0f, kWallSpeed = 30.0f;
constexpr int32_t kWindowType = 276;
constexpr float kStarsWidth = 6.4f, kSummonedStarsWidth = 4.8f, kStarsMinSpeed = 25.0f, kStarsMaxSpeed = 40.0f;
constexpr uint32_t kStarsTint = 0xFF9CF858u;
constexpr const char kExclaimBank[] = "objects/fishingRod.anb";
}  // namespace dark_acolyte_boss
using namespace dark_acolyte_boss;

namespace {
// The environment's root takes the boss as its child, so the returned pointer is for the caller to
// use, not to delete. A null environment gives null, which is why the summoned entry point can
// pass TryGetEnv straight in.
DarkAcolyteBoss* Spawn(tqEnv* env, const qzVec3& position, int32_t mode) {
    if (!env) return nullptr;
    auto* boss = new DarkAcolyteBoss(env, nullptr, position, mode);
    boss->m_cullMode = 0;
    qzEntity::AddChild(env->GetRootEntity(), boss);
    return boss;
}

}  // namespace

DarkAcolyteBoss* SpawnDarkAcolyteBoss(const qzVec3& position) {
    tqEnv* env = tqWorld::TryGetEnv();
    if (!env) return nullptr;
    return SpawnDarkAcolyteBossIn(env, position);
}

// The mode is judged from the caller's raw position, not the resolved one. An all-zero position
// stands for the named point, and once resolved it may no longer be zero, which would select the
// wrong entrance.
DarkAcolyteBoss* SpawnDarkAcolyteBossIn(tqEnv* env, const qzVec3& position) {
    if (!env) return nullptr;
    return Spawn(env, BossSpawn::ResolvePosition(env, position, DarkAcolyteBoss::kBurstInPoint),
                 DarkAcolyteBoss::SpawnModeOf(position));
}

// Zero on all three axes is the signal for the burst-in entrance. (0, 0, 0) gives kModeBurstIn,
// while (0, 0, 0.5) already counts as a place chosen by the caller.
int32_t DarkAcolyteBoss::SpawnModeOf(const qzVec3& position) {
    const bool atPoint = position.x == 0.0f && position.y == 0.0f && position.z == 0.0f;
    return atPoint ? kModeBurstIn : kModeCaller;
}

// Takes the position literally: it does not go through ResolvePosition, so the origin means the
// origin here and not the named point.
DarkAcolyteBoss* SpawnDarkAcolyteBossSummoned(const qzVec3& position) {
    return Spawn(tqWorld::TryGetEnv(), position, DarkAcolyteBoss::kModeSummoned);
}

// The order matters: m_pAnim comes first because the body, the fire overlay, the after-image,
// m_combat and the silhouette are all given it or read it. The spawn mode is handled late, once
// everything the first state will touch exists.
DarkAcolyteBoss::DarkAcolyteBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t mode)
    : Enemy("DarkAcolyteBoss", env, spawnPoint, position), m_mode(mode) {
    m_objectType = kObjectType;
    // The default start. Three of the modes in the switch below replace this request with their
    // own first state.
    m_stateMachine.RequestState(kStateWaiting);

    // The boss must work without its bank. Play and FirePlay then do nothing and no after-image is
    // made, but m_pAnim and m_pFireAnim still exist, so the states may use them without a null
    // check.
    const bool banked = qzFileReader::IsInData(kBank);
    if (banked) {
        AddWorldAnim(kBank, kDepth);
        m_pAnim->Play("idleCombat", -1, 1.0f);
    } else {
        LogLevelNode(spawnPoint, "DarkAcolyteBoss: the bank \"%s\" is not in the data; the boss has no look", kBank);
        // A bare component at the same depth and with the same parent sync takes the sprite's
        // place, so offsets, palettes and visibility can still be set on it.
        m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kDepth);
        m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        AddComponent(m_pAnim, true);
    }
    // Either branch must end with a character body. The velocity and gravity helpers reach it
    // through AsCharacter and silently do nothing for another kind.
    qzPhysicsCharacter* body;
    if (banked && m_pAnim->FindPropertyByName("world_collision")) {
        body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld,
                                                  nullptr, kGravityScale, 0);
    } else {
        if (banked) LogLevelNode(spawnPoint, "DarkAcolyteBoss: no \"world_collision\" in its bank; a default box stands in");
        body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kFallbackHalf, this, kGravityScale, 0, true);
    }
    body->SetFilter(kCategory, kMask);
    body->m_pContactListener = this;
    m_pBody = body;
    AttachPhysics(body);

    // A second sprite laid over the first for the transformation fire. It shares the bank, offset
    // and parent, so the two line up, and it stays hidden until a state shows it.
    m_pFireAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (banked) m_pFireAnim->SetAnb(kBank);
    FirePlay("idleCombat", -1);
    m_pFireAnim->m_localOffset = m_pAnim->m_localOffset;
    m_pFireAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pFireAnim->SetVisible(false);
    AddComponent(m_pFireAnim, true);

    if (banked) {
        m_pAfterImage = new AfterImage(m_pAnim, kBank, "teleport");
        TrailOff();
        AddComponent(m_pAfterImage, true);
    }

    // Health depends on the number of players and is set before ApplyChallengeHealth runs at the
    // end of the constructor.
    m_combat.Init(env, m_pAnim, env->m_bTwoPlayer ? kTwoPlayerHealth : kHealth, kDefenceTeam, kAttackTeam);
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.m_pHitSource = this;
    // Components that are members are added with false; those made with new in this constructor
    // are added with true.
    AddComponent(&m_combat, false);

    m_enemyFlags = kAcolyteFlags;
    // Home is the place of construction. kStateWaiting tests whether it is in the spawn box, and
    // kStateDropIn uses it as the landing point.
    m_home = GetPosition();
    FaceRight();

    m_knockback.m_pPhysics = body;
    m_knockback.m_pEnv = env;
    AddComponent(&m_knockback, false);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    m_pShapeDraw = new qzShapeDraw(qzRenderPass::Get(qzRenderPass::kPass_World), 2, 0);
    AddComponent(m_pShapeDraw, true);
    const int32_t campaign = int32_t(PlayerSave::ActiveSlot().uPlayerType);
    m_deathFlash.Attach(this, campaign);

    const bool fought = SaveManager::Exists() && (SaveManager::Get()->GetActiveRecord().uDialogueFlags & kFoughtFlag);
    // This decides what kStateWaiting does next: line the players up at once, or play the drop-in
    // first. The burst-in entrance does not consult it, so it plays even after an earlier fight.
    m_skipIntro = fought || env->m_mode == 3 || mode == kModeCaller || mode == kModeSummoned;
    switch (mode) {
        case kModeBurstIn:
            SetPosition(position);
            m_stateMachine.RequestState(kStateBurstStart);
            break;
        case kModeCaller:
            // After the line-up a caller's boss is treated as a burst-in one, so BeginFight sets
            // the respawn point for it as well.
            m_mode = kModeBurstIn;
            m_stateMachine.RequestState(kStateLineUp);
            break;
        case kModeSummoned: m_stateMachine.RequestState(kStateFireIntro); break;
        default: SetPosition(m_home); break;
    }
    // The sprite's rest offset. Shaking states add their jitter to this stored value instead of to
    // the current offset, so the jitter cannot accumulate and the sprite can be put back exactly.
    m_spriteOffset = m_pAnim->m_localOffset;
    ApplyChallengeHealth();
    CreateCharacter();
}

DarkAcolyteBoss::~DarkAcolyteBoss() {
    // If the boss is destroyed in the middle of the transformation, the pause menu would otherwise
    // stay blocked. When this boss holds no block the call does nothing.
    HoldPause(false);
    // These three are members of the boss, so they are taken out of the component list before
    // their own destructors run.
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_knockback);
    RemoveComponent(&m_deathFlash);
}

// ---- Small operations ----

void DarkAcolyteBoss::StartStars(float width) {
    // The slots are about to be overwritten; without this a second start would lose the pointers
    // to emitters that are still attached.
    StopStars();
    for (qzParticleEffectComponent*& stars : m_pStars) {
        stars = ParticleSpawn::DarkStars(m_env, width, 0.0f, 0.0f, 0.0f, kStarsTint);
        // An emitter that could not be made leaves its slot null, which StopStars accepts.
        if (!stars) continue;
        // The upward speed is drawn once for each emitter, between 25 and 40, so the layers of
        // stars rise at different rates.
        ParticleSpawn::SetVelocityRange(stars, 0.0f, qzRandomRange(kStarsMinSpeed, kStarsMaxSpeed), 0.0f);
        stars->SetParent(&m_transform, qzRenderComponent::kSync_Position);
        stars->StoreOffset(qzVec3(0.0f, -0.5f, 5.0f));
        AddComponent(stars, true);
    }
}

// An exclamation mark over the keeper's stand-in as the enchantress arrives; the stand-in owns it.
void DarkAcolyteBoss::ShowExclaim() {
    qzEntity* actor = m_actor.Get();
    if (!actor || !qzFileReader::IsInData(kExclaimBank)) return;
    // The pointer is kept here although the actor holds the component. Later code has to check
    // that m_actor is still alive before it touches m_pExclaim.
    m_pExclaim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pExclaim->SetAnb(kExclaimBank);
    m_pExclaim->SetParent(&actor->m_transform, qzRenderComponent::kSync_Position);
    m_pExclaim->m_localOffset = qzVec3(0.0f, 4.8f, 0.9f);
    if (m_pExclaim->HasSequence("exclamation")) m_pExclaim->Play("exclamation", -1, 1.0f);
    m_pExclaim->SetVisible(true);
    actor->AddComponent(m_pExclaim, true);
}

// An emitter is detached before it is deleted, so the component list does not keep a dead pointer.
// Clearing the slots makes a second call harmless to them.
void DarkAcolyteBoss::StopStars() {
    for (qzParticleEffectComponent*& stars : m_pStars) {
        if (stars) {
            RemoveComponent(stars);
            delete stars;
        }
        stars = nullptr;
    }
}

void DarkAcolyteBoss::StartSparkle() {
    // One sparkle is kept for the boss's whole life. Later calls find it and leave it running.
    if (m_pSparkle) return;
    m_pSparkle = ParticleSpawn::PickupSparkle(m_env, 1.0f, 1.0f);
    if (!m_pSparkle) return;
    m_pSparkle->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    m_pSparkle->StoreOffset(qzVec3(0.0f, -0.5f, 5.1f));
    m_pSparkle->ResumeEmission();
    AddComponent(m_pSparkle, true);
}

// Start skips the transformation: while it can, start must not also open the pause menu.
void DarkAcolyteBoss::HoldPause(bool hold) {
    // The world's flag is written only when this boss's own hold changes, so a release without a
    // hold cannot lift a block set elsewhere. With no world m_pauseHeld stays as it was, and a
    // later call tries again.
    if (hold == m_pauseHeld) return;
    tqWorld* world = tqWorld::TryGet();
    if (!world) return;
    world->m_bPauseAllowed = !hold;
    m_pauseHeld = hold;
}

// Null when there is no body or it is not a character. The helpers below test for that, so a state
// can set speeds without checking first.
qzPhysicsCharacter* DarkAcolyteBoss::Body() const { return m_pBody ? m_pBody->AsCharacter() : nullptr; }

void DarkAcolyteBoss::SetGravity(float g) {
    if (qzPhysicsCharacter* body = Body()) body->m_gravity.y = g;
}

void DarkAcolyteBoss::SetVelocity(float x, float y) {
    if (qzPhysicsCharacter* body = Body()) body->SetVelocity(x, y, 0.0f);
}

// Writes one axis and leaves the other alone, so a jump or fall keeps its vertical speed while the
// horizontal one changes. SetVelocity replaces both and clears z.
void DarkAcolyteBoss::SetVelocityX(float x) {
    if (qzPhysicsCharacter* body = Body()) body->m_velocity.x = x;
}

void DarkAcolyteBoss::SetVelocityY(float y) {
    if (qzPhysicsCharacter* body = Body()) body->m_velocity.y = y;
}

qzVec3 DarkAcolyteBoss::Velocity() const {
    const qzPhysicsCharacter* body = Body();
    return body ? body->GetVelocity() : qzVec3();
}

bool DarkAcolyteBoss::OnGround() const { return m_pBody && m_pBody->IsGrounded(); }
// Tests just the side the boss faces. Flipping after a wall contact therefore makes this false
// again unless there is a wall on the other side too.
bool DarkAcolyteBoss::TouchingFacedWall() const { return m_pBody && m_pBody->IsTouchingX(ApplyFacing(1.0f)); }
float DarkAcolyteBoss::HalfHeight() const { return m_pBody ? m_pBody->GetHalfExtents().y : kFallbackHalf.y; }

// Without a bank nothing starts, so Finished does not become true for the requested sequence. A
// state that waits on an animation needs another way out, as kStateStumble has.
void DarkAcolyteBoss::Play(const char* sequence, int32_t loops, float speed, bool restart) {
    if (m_pAnim->GetBank()) m_pAnim->Play(sequence, loops, speed, restart);
}

// The name must match as well: a sequence that was replaced by another does not count as finished,
// even if the new one has stopped.
bool DarkAcolyteBoss::Finished(const char* sequence) const {
    return m_pAnim->IsSequence(sequence) && !m_pAnim->IsPlaying();
}

void DarkAcolyteBoss::Sound(int32_t id) { m_sound.Play(0, id); }

void DarkAcolyteBoss::FirePlay(const char* sequence, int32_t loops) {
    if (m_pFireAnim->GetBank()) m_pFireAnim->Play(sequence, loops, 1.0f, true);
}

// The after-image exists only with a bank, hence the null test. TrailOff also clears the spread,
// so a wide trail from a dive kick does not carry over to the next user.
void DarkAcolyteBoss::TrailOn(uint8_t copies, bool spread) {
    if (!m_pAfterImage) return;
    m_pAfterImage->m_copyCount = copies;
    m_pAfterImage->m_spread = spread;
    m_pAfterImage->SetSequence("teleport");
    m_pAfterImage->Enable(true);
}

void DarkAcolyteBoss::TrailOff() {
    if (!m_pAfterImage) return;
    m_pAfterImage->m_spread = false;
    m_pAfterImage->Enable(false);
}

// Some callers pass a duration of -1 for a rumble that is meant to last; the states that follow
// end it with ClearShakes.
void DarkAcolyteBoss::Shake(float intensity, float duration) {
    if (m_env->m_camera) m_env->m_camera->AddShake(intensity, duration);
}

// The row carries no source, so the source is written again after the attack has been replaced.
// Setting an attack directly through m_combat would leave that step out.
void DarkAcolyteBoss::SetAttack(float damage, float force, float rehit) {
    m_combat.SetAttack(HitRow(damage, force, 1.0f, 0.0f, 0, 1, 0.0f, rehit, 0));
    m_combat.GetAttackHitInfo().desc.source = this;
}

// The number is remembered even when there is no palette manager, because the flicker in
// UpdatePalette compares it to decide which dark palette comes next.
void DarkAcolyteBoss::SetPalette(int32_t palette) {
    m_paletteId = palette;
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(palette, true);
    }
}

// Without a camera the boss counts as standing at the centre, so distance tests against the centre
// give 0 and take their near-centre branch.
float DarkAcolyteBoss::CameraCentreX() const {
    return m_env->m_camera ? m_env->m_camera->GetViewRect().m_centre.x : GetPosition().x;
}

void DarkAcolyteBoss::FaceCentre() { FaceTowardX(CameraCentreX()); }

// Speed is measured along the facing, so a negative value moves the boss backwards without turning
// it; the slide after defeat uses that.
void DarkAcolyteBoss::MoveAlong(float speed) { Move(qzVec3(ApplyFacing(speed), 0.0f, 0.0f)); }

// Turns the tween's target into the velocity that reaches it in one frame, so the body still moves
// through the physics and ground and wall tests keep working. A gap of 0.1 with a frame of 1/60 s
// gives a speed of 6.
void DarkAcolyteBoss::ScriptedMove() {
    const qzVec3 target = m_moveFrom + (m_moveTo - m_moveFrom) * m_moveTween.m_value;
    const float dt = m_frameDt;
    // A frame of zero length would divide by zero, so the position is set directly and the depth
    // is kept.
    if (dt == 0.0f) {
        SetPosition(qzVec3(target.x, target.y, GetPosition().z));
        return;
    }
    const qzVec3 v = (target - GetPosition()) * (1.0f / dt);
    SetVelocity(v.x, v.y);
}

// Sets the position outright, unlike ScriptedMove, so it suits scenes where nothing should stop
// the boss. With yFromBob the height follows its own tween: from 2.0 to 1.2 with a bob value of
// 0.5 gives 1.6, wherever x has got to.
void DarkAcolyteBoss::LerpPosition(bool xFromMove, bool yFromBob) {
    const qzVec3 pos = GetPosition();
    const float x = m_moveFrom.x + (m_moveTo.x - m_moveFrom.x) * m_moveTween.m_value;
    const float yValue = yFromBob ? m_bobTween.m_value : m_moveTween.m_value;
    const float y = m_moveFrom.y + (m_moveTo.y - m_moveFrom.y) * yValue;
    SetPosition(qzVec3(xFromMove ? x : pos.x, y, pos.z));
}

// Const because it moves a layer of the stage and not the boss. m_wallLayerPos is kept by the
// callers, so the wall's timing runs on even in a stage that lacks the layer.
void DarkAcolyteBoss::PlaceWallLayer(const qzVec3& at) const {
    const qzLayerManager* layers = static_cast<tqEnv*>(m_env)->GetLayerManager();
    if (!layers || !layers->m_setup) return;
    const int32_t index = layers->FindLayer(kWallLayer);
    if (index < 0) return;  // a stage without the arena wall skips it
    const_cast<qzLayerManager*>(layers)->SetLayerPosition(index, at);
}

bool DarkAcolyteBoss::DialogueRunning() const { return BossDialogue::IsRunning(); }

void DarkAcolyteBoss::StartDialogue(const char* key) { BossDialogue::Start(key); }

// The step is read before it is advanced. Steps 0, 1, 2, 3 give throw, teleport, throw, dive, and
// then the cycle starts again at 0.
void DarkAcolyteBoss::NextPattern() {
    m_jumpKind = PeekPattern();
    // A maximum of zero would divide by zero; it is treated as low health and gets the low-health
    // interval.
    const float ratio = m_combat.m_maxHealth != 0.0f ? m_combat.m_health / m_combat.m_maxHealth : 0.0f;
    m_patternTimer = ratio <= kLowRatio ? kPatternTimeLow : kPatternTime;
    // m_throwMode still holds the last throw's mode, and kStateThrow flips it on entry. A value
    // other than 1 therefore means the coming throw is the aimed one, which gets its own interval.
    if (m_jumpKind == kJumpThrow && m_throwMode != 1) m_patternTimer = kPatternTimeThrow;
    m_patternStep = uint8_t(m_patternStep >= 3 ? 0 : m_patternStep + 1);
}

// Changes nothing, so the charge checks can ask whether a teleport is next without using up a
// step.
uint8_t DarkAcolyteBoss::PeekPattern() const {
    return m_patternStep == 1 ? kJumpTeleport : m_patternStep == 3 ? kJumpDive : kJumpThrow;
}

// The kick starts near the top of the jump: no lower than 3.2 below the view centre and rising at
// 2 or less, or falling. With the centre at 10 the boss must be at 6.8 or higher. True means the
// request was made and the caller should stop steering.
bool DarkAcolyteBoss::CheckDiveHeight() {
    const float centreY = m_env->m_camera ? m_env->m_camera->GetViewRect().m_centre.y : GetPosition().y;
    if (GetPosition().y >= centreY - 3.2f && Velocity().y <= 2.0f) {
        RequestState(kStateDiveKick);
        return true;
    }
    return false;
}

// Looks at no more than two boomerangs and takes the first one in reach, not the nearest. Offsets
// of 0.3 and 0.2 are a distance of about 0.36 and are caught; 0.3 and 0.3 are about 0.42 and are
// not.
bool DarkAcolyteBoss::TryCatchBoomerang() {
    int32_t seen = 0;
    bool caught = false;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (caught || seen >= 2 || child->m_objectType != DarkAcolyteBoomerang::kObjectType) return;
        ++seen;
        const qzVec3 d = child->GetPosition() - GetPosition();
        if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) <= kCatchReach) {
            child->Kill();
            Sound(370);
            caught = true;
        }
    });
    return caught;
}

void DarkAcolyteBoss::RecallBoomerangs() {
    int32_t seen = 0;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (seen >= 2 || child->m_objectType != DarkAcolyteBoomerang::kObjectType) return;
        ++seen;
        if (auto* boomerang = dynamic_cast<DarkAcolyteBoomerang*>(child)) {
            // The boomerang is asked to fade rather than killed, so it is still in the world for a
            // moment after the defeat begins.
            boomerang->RequestState(DarkAcolyteBoomerang::kStateVanish);
        }
    });
}

// Puts the sprite at the bottom of the body and keeps its depth. The fight's throw and dive use
// this offset, while the scenes return to the stored m_spriteOffset.
void DarkAcolyteBoss::ResetSpriteOffset() {
    m_pAnim->m_localOffset = qzVec3(0.0f, -HalfHeight(), m_pAnim->m_localOffset.z);
}

void DarkAcolyteBoss::ChargePalette() {
    // The hurt flash has priority; both effects write the same palette, and this one would
    // otherwise overwrite it.
    if (m_flashTimer > 0.0f) return;
    const float t = m_stateMachine.GetStateTime();
    int32_t palette = kPaletteNormal;
    // Steps through the five palettes at 1/15 s each. At t = 0.1 the first limit, 0.067, has
    // passed and the second, 0.133, has not, so palette 468 is shown. After 1/3 s the normal
    // palette remains.
    for (int32_t i = 0; i < 5; ++i) {
        if (t <= float(i + 1) / 15.0f) {
            palette = kChargePalettes[i];
            break;
        }
    }
    SetPalette(palette);
}

// Begins a new run from its first interval, even if an earlier run is still going.
void DarkAcolyteBoss::StartFlashBox() {
    m_flashBoxInterval = m_flashBoxTimer = kFlashBoxStart;
    m_flashBoxCount = 0;
    m_flashBoxOn = m_flashBoxActive = true;
}

// Blinks a full-screen box with growing gaps. From a first interval s the box is on for s, off for
// s, on for 1.5s, off for 1.5s, on for 2.25s, until the count reaches kFlashBoxCount.
void DarkAcolyteBoss::UpdateFlashBox() {
    if (!m_flashBoxActive) return;
    // Drawn before the timer is reduced, so even an interval shorter than one frame is seen once.
    if (m_flashBoxOn && m_env->m_camera) {
        const qzBox view = m_env->m_camera->GetViewRect();
        qzBox box;
        box.m_centre = view.m_centre;
        box.m_halfExtents = qzVec3(view.m_halfExtents.x + kBoxMargin, view.m_halfExtents.y + kBoxMargin, 0.0f);
        m_pShapeDraw->DrawBox(box, kWhite, true);
    }
    m_flashBoxTimer -= m_frameDt;
    if (m_flashBoxTimer > 0.0f) return;
    ++m_flashBoxCount;
    if (m_flashBoxCount >= kFlashBoxCount) {
        m_flashBoxActive = m_flashBoxOn = false;
        return;
    }
    if (m_flashBoxCount % 2 == 0) m_flashBoxInterval *= 1.5f;
    m_flashBoxTimer = m_flashBoxInterval;
    m_flashBoxOn = !m_flashBoxOn;
}

// Two effects write the palette, the hurt flash first and the dark flicker second, so the flicker
// wins while the boss is transformed.
void DarkAcolyteBoss::UpdatePalette() {
    const float step = m_stateMachine.m_lastDt;
    if (m_flashTimer > 0.0f) {
        m_flashTimer -= step;
        m_flashElapsed += step;
        // The division counts whole swaps. At 0.2 s the result is 1.2, cut to 1, which is odd and
        // picks the second palette; at 0.35 s it is 2 and the first returns.
        const bool second = int32_t(m_flashElapsed / kHurtSwap) % 2 == 1;
        SetPalette(m_transformed ? (second ? kPaletteDarkB : kPaletteDarkA) : (second ? kPaletteHurtB : kPaletteHurtA));
        m_pAnim->m_paletteParams[1] = m_flashElapsed * kHurtOffsetRate;
        // The step that uses up the timer also restores the resting palette and its offset. Code
        // that zeroes m_flashTimer by hand skips this and must reset the offset itself.
        if (m_flashTimer <= 0.0f) {
            SetPalette(m_transformed ? kPaletteDark : kPaletteNormal);
            m_pAnim->m_paletteParams[1] = 0.0f;
            m_flashElapsed = 0.0f;
        }
    }
    // The toggle timer arms the flicker and is refilled as it runs out, so the flicker lasts until
    // m_transformed is cleared.
    if (m_transformed && m_flickerToggleTimer > 0.0f) {
        // Times the spells of flicker and calm. While this timer is zero the spell does not
        // change, so an active flicker runs without a break.
        if (m_flickerTimer > 0.0f) {
            m_flickerTimer -= m_frameDt;
            if (m_flickerTimer <= 0.0f) {
                m_flickerOn = !m_flickerOn;
                m_flickerTimer = qzRandomRange(m_flickerMin, m_flickerMax);
            }
        }
        // In a calm spell the plain dark palette holds and the swap timer stands still, to be
        // taken up when the flicker returns.
        if (!m_flickerOn) {
            SetPalette(kPaletteDark);
            return;
        }
        m_flickerToggleTimer -= m_frameDt;
        if (m_flickerToggleTimer <= 0.0f) {
            SetPalette(m_paletteId == kPaletteDarkA ? kPaletteDarkB : kPaletteDarkA);
            m_flickerToggleTimer = kFlickerSwap;
        }
    }
}

// ---- Combat listener ----

uint32_t DarkAcolyteBoss::GetHitResponse(const HitInfo& hit) {
    // A teleporting boss can be hit by the teleport kind alone, and by that only while the sprite
    // can be seen. Once it vanishes at 0.8 s nothing gets through. Other states leave the answer
    // to Enemy.
    if (GetState() == kStateTeleport && !(hit.desc.attackKind == kTeleportKind && m_pAnim->m_visible)) return 0;
    return Enemy::GetHitResponse(hit);
}

void DarkAcolyteBoss::OnDamaged(HitInfo& hit) {
    // Damage brings the next teleport closer. The floor stops the reduction when little time is
    // left, so hits cannot keep pushing a nearly finished timer down.
    if (m_chargeTimer >= kChargeHitFloor) m_chargeTimer -= kChargeHitCost;
    Enemy::OnDamaged(hit);
}

// ---- State machine ----

void DarkAcolyteBoss::OnStateEnter() {
    const int32_t state = GetState();
    if (state == kStateIdle || (state >= kStateJumpRise && state <= kStateChargedSlash)) EnterFight(state);
    else if (state == kStateDefeated || (state >= kStateDefeatScene && state <= kStateExit)) EnterDefeat(state);
    else if (state >= kStateBurstStart && state <= kStateFightStart) EnterIntro(state);
    else if (state >= kStateFireIntro && state <= kStateStunned) EnterSummoned(state);
}

void DarkAcolyteBoss::OnStateUpdate() {
    // The shared effects run before the state's own code, so a palette the state sets in the same
    // update, such as the charge colours, is the one that stays.
    UpdateFlashBox();
    UpdatePalette();
    const int32_t state = GetState();
    const float t = m_stateMachine.GetStateTime();
    const float dt = m_stateMachine.m_lastDt;
    // The ranges match those in OnStateEnter except that kStateFightStart is left out: BeginFight
    // has already requested the run, and neither UpdateIntro nor the base update should act in
    // between. States outside the groups go to Enemy.
    if (state == kStateIdle || (state >= kStateJumpRise && state <= kStateChargedSlash)) UpdateFight(state, t, dt);
    else if (state == kStateDefeated || (state >= kStateDefeatScene && state <= kStateExit)) UpdateDefeat(state, t, dt);
    else if (state >= kStateBurstStart && state < kStateFightStart) UpdateIntro(state, t, dt);
    else if (state >= kStateFireIntro && state <= kStateStunned) UpdateSummoned(state, t, dt);
    else if (state != kStateFightStart) Enemy::OnStateUpdate();
}

void DarkAcolyteBoss::OnStateExit() {
    // On exit the machine already reports the new state as current and the one being left as
    // previous. The switch below therefore runs on the previous state.
    const int32_t next = GetState();
    switch (m_stateMachine.GetPreviousState()) {
        case kStateThrow:
            ResetSpriteOffset();
            SetGravity(kGravity);
            break;
        case kStateDiveKick:
            // The trail of a dive kick continues through the rebound, which switches it off on its
            // own exit. Other ways out of the kick end it here.
            if (next != kStateKickRebound) {
                TrailOff();
            }
            ResetSpriteOffset();
            SetGravity(kGravity);
            break;
        case kStateKickRebound:
            TrailOff();
            SetGravity(kGravity);
            break;
        case kStateWallGrab: SetGravity(kGravity); break;
        case kStateTeleport:
        case kStateChargedSlash:
            // The teleport hides the sprite and turns the attack off, so both are restored here
            // whichever state follows. Going on to another teleport keeps the attack off.
            m_pAnim->SetVisible(true);
            if (next != kStateTeleport) m_combat.SetAttackActive(true);
            SetGravity(kGravity);
            break;
        case kStateHover:
            m_pAnim->m_localOffset = m_pFireAnim->m_localOffset = m_spriteOffset;
            TrailOff();
            m_pFireAnim->SetVisible(false);
            break;
        // A lightning flash held on does not outlast the state that held it.
        case kStateEnchantressArrives:
        case kStateTransform:
        case kStateEnchantressReturns:
        case kStateExit: LightningArea::FlickerFirst(false); break;
        default: break;
    }
}

// ---- Introductions and arena set-up ----

namespace {
// Reads the first controller only, and reports a held button and not a fresh press. Without input
// or a controller the answer is no, so the scene plays at full length.
bool StartHeld() {
    qzInput* input = qzInput::GetIfExists();
    const qzController* controller = input ? input->GetPlayerController(0) : nullptr;
    return controller && controller->GetActionValueByName("start") > 0.0f;
}

void PlayersWalk(float centreX) {
    // Called again on each update while the players walk. They are turned to the right only once
    // the walk call reports success.
    if (PlayerUtil::WalkAllPlayersTo(centreX - 8.0f)) PlayerUtil::FaceAllPlayersRight();
}
}  // namespace

void DarkAcolyteBoss::EnterIntro(int32_t state) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    switch (state) {
        case kStateBurstStart: FaceRight(); break;
        case kStateBurstIn: {
            Shake(5.0f, 0.4f);
            FaceLeft();
            // The stumble and transformation sequences are played from this bank; kStateFireOutro
            // switches back to the fight bank. If it is missing, the current bank stays in place.
            if (qzFileReader::IsInData(kTransformBank)) {
                m_pAnim->SetAnb(kTransformBank);
                m_pAnim->Play("jumpFallNoBoom", -1, 1.0f);
            }
            m_pAnim->SetVisible(true);
            // From here until kStateFireOutro the flash and flicker in UpdatePalette use the dark
            // palettes.
            m_transformed = true;
            SetVelocity(ApplyFacing(10.0f), 6.0f);
            SetGravity(kGravity);
            MirrorAcolyteNPC* keeper = MirrorAcolyteNPC::Find(m_env);
            qzEntity* windows[kMaxWindows] = {};
            const uint32_t count = m_env->GetEntitiesByType(kWindowType, windows, kMaxWindows);
            for (uint32_t i = 0; i < count; ++i) {
                auto* window = dynamic_cast<TowerWindow*>(windows[i]);
                // Only the horizontal distance counts, so a window high above the keeper still
                // shatters if it is within 16 units to either side. Without a keeper there is no
                // reference point and no window breaks.
                if (window && keeper && std::fabs(window->GetPosition().x - keeper->GetPosition().x) <= kWindowReach) {
                    window->Shatter();
                }
            }
            if (keeper) {
                // The keeper is hidden and an actor is put at the same spot, so the scene can walk
                // it away while the keeper itself stays in the stage for the defeat to find.
                keeper->Hide();
                const qzVec3 at = keeper->GetPosition();
                if (qzActorComponent* actor = SpawnActorEntity(m_env, at.x, at.y, at.z, kActorBank)) {
                    qzEntity* entity = actor->m_ownerEntity;
                    qzEntityRef::Set(&m_actor, entity);
                    entity->m_cullMode = 3;
                    actor->Play("idle", -1, 2.0f);
                }
            }
            // Slow motion for the entrance. UpdateIntro restores normal speed, so a new way out of
            // this state has to do that as well.
            m_env->m_timeScale = 0.16f;
            break;
        }
        case kStateStumble:
            Play("stumble", 1);
            SetVelocityX(ApplyFacing(8.0f));
            Sound(246);
            break;
        case kStateEmbarrassed:
            Play("idleEmbarrassed");
            Sound(197);
            break;
        case kStateEnchantressArrives:
            Shake(8.0f, 1.5f);
            Sound(410);
            break;
        case kStateIntroDialogue: StartDialogue("DKestrin_BossE_01"); break;
        case kStateTransform:
            PlayerUtil::TurnAllPlayersToward(this);
            if (auto* enchantress = dynamic_cast<EnchantressActor*>(GetEnchantress())) enchantress->RequestState(3);
            m_spriteShake.SetIntensity(40.0f);
            m_spriteShake.SetDuration(0.2f);
            // Equal end points make LerpPosition hold the boss where it is until the rise sets a
            // real target.
            m_moveFrom = m_moveTo = GetPosition();
            Sound(182);
            m_skipTransform = false;
            // These mark steps whose times move when start is held, so that each step still
            // happens once.
            m_transformStarted = m_enchantressLeaving = m_enchantressGone = false;
            HoldPause(true);
            break;
        // The move tween is left untouched on purpose of continuity: the rise begun in
        // kStateTransform goes on through this state.
        case kStateDarkFire: {
            StartStars(kStarsWidth);
            Debris::SpawnDarkBurst(m_env, GetPosition());
            FirePlay("transformFire", -1);
            m_pFireAnim->SetVisible(true);
            m_pAnim->SetVisible(false);
            Sound(723);
            StartFlashBox();
            // The first shake is the lasting rumble and the second a short jolt on top of it.
            // kStateFireOutro clears both kinds.
            Shake(0.2f, -1.0f);
            Shake(16.0f, 0.3f);
            break;
        }
        case kStateFireOutro: {
            HoldPause(false);
            StopStars();
            StartSparkle();
            m_moveFrom = GetPosition();
            // The flight ends 6.4 to the left of where the boss stood before it rose, at that same
            // height.
            m_moveTo = m_savedPos - qzVec3(6.4f, 0.0f, 0.0f);
            // A skipped scene lands in 1 s instead of 2.5 s. Height and distance use different
            // curves, which is why two tweens are started.
            if (m_skipTransform) {
                m_moveTween.Init(2, 1.0f);
                m_bobTween.Init(0, 1.0f);
            } else {
                m_moveTween.Init(6, 2.5f);
                m_bobTween.Init(4, 2.5f);
            }
            m_transformed = false;
            FirePlay("transformFireOutro", 1);
            m_pAnim->SetVisible(true);
            // The bank has to change before the next sequence is started, since the teleport pose
            // is looked up in the current bank.
            if (qzFileReader::IsInData(kBank)) m_pAnim->SetAnb(kBank);
            Play("teleport", -1, 1.0f, true);
            m_pAnim->m_localOffset = m_spriteOffset;
            // Ends the lasting rumble. It must come before the next shake, which would otherwise
            // be cleared with it.
            if (m_env->m_camera) m_env->m_camera->ClearShakes();
            Shake(8.0f, 1.5f);
            TrailOn(3, false);
            Sound(108);
            m_landedSound = false;
            break;
        }
        case kStateDropIn:
            Play("jumpFall");
            m_moveFrom = GetPosition();
            m_moveTo = m_home;
            m_moveTween.Init(16, 0.6f);
            // The fall is placed by LerpPosition, so gravity is off to keep it from pulling
            // against the tween.
            SetGravity(0.0f);
            PlayerUtil::DisableAllPlayersInput();
            break;
        case kStateWaiting:
            Play("teleport");
            if (m_skipIntro) FaceNearestPlayer(0.0f);
            break;
        case kStateLineUp:
            Play("teleport");
            m_cullMode = 0;
            SetGravity(kGravity);
            PlayerUtil::DisableAllPlayersInput();
            if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
            FaceNearestPlayer(0.0f);
            break;
        case kStateArenaCloses:
            Play("idleStandingToCombat", 1);
            SetGravity(kGravity);
            if (tqWorld* world = tqWorld::TryGet()) {
                world->StopMusic();
                world->PlayMusic(kMusic);
            }
            // The shared shake is set up again here because WallLayerLowering uses it to rattle
            // the arena wall.
            m_spriteShake.SetIntensity(40.0f);
            m_spriteShake.SetDuration(0.2f);
            FaceNearestPlayer(0.0f);
            break;
        case kStateFightStart: BeginFight(); break;
        default: break;
    }
    (void)env;
}

void DarkAcolyteBoss::BeginFight() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    if (SessionManager* session = SessionManager::GetIfExists()) {
        // Entries 0, 1, 5 and 6 are counted afresh for this fight. Entry 3 starts set and is read
        // at the defeat, so it has to be cleared during the fight for the achievement to be
        // withheld.
        for (int32_t i : {0, 1, 5, 6}) SessionFields::BossTracker(*session, i) = 0;
        SessionFields::BossTracker(*session, 3) = 1;
        session->m_pendingBossReward = uint32_t(MoneyValueOfObject(int32_t(kObjectType), m_spawnPoint));
    }
    PlayerUtil::SetAllPlayersInputEnabled(true);
    if (HUD* hud = env->m_pHud[0]; hud && hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 1.0f;
    // Recorded when the fight starts, not when it is won, so a new attempt after a loss already
    // skips the drop-in.
    if (SaveManager::Exists()) SaveManager::Get()->GetActiveRecord().uDialogueFlags |= kFoughtFlag;
    PlayerUtil::SetAllPlayersFlagE6D(0);
    FaceNearestPlayer(0.0f);
    SetGravity(kGravity);
    RequestState(kStateRun);
    // The room box first: the screen-edge walls stand on the camera's override box.
    if (qzGameCamera* camera = env->m_camera) camera->SetOverrideBounds(camera->GetBoundsAt(GetPosition(), true));
    env->SetScreenEdgeWalls(1.0f, 0.0f, 0.0f, 51.2f, tqEnv::kWall_Left, 0);
    env->SetScreenEdgeWalls(-1.0f, 0.0f, 0.0f, 51.2f, tqEnv::kWall_Right, 0);
    // The arena wall is also forced to its lowered position below, so the fight starts closed even
    // if the lowering had not run to its end.
    m_patternTimer = kPatternTime;
    m_wallLayerPos.y = kWallDepth;
    PlaceWallLayer(m_wallLayerPos);
    // This includes a boss placed by a caller, whose mode the constructor changed. The first
    // player's depth is used, or 0 when there is no such player.
    if (m_mode == kModeBurstIn) {
        const Player* first = env->m_pPlayer[0];
        const qzVec3 at(kRespawnX, kRespawnY, first ? first->GetPosition().z : 0.0f);
        if (SessionManager* session = SessionManager::GetIfExists()) session->SetRespawnPoint(RespawnRecord::BossFight(at));
    }
}

// Shared by the transformation and the summoned appearance. Both run it on their own state time;
// only the transformation asks for the flash at 1.5 s.
void DarkAcolyteBoss::DarkFireCues(bool flashAtLastCue) {
    if (Crossed(0.5f)) Sound(445);
    if (Crossed(1.0f)) {
        Sound(446);
        Sound(447);
        Shake(16.0f, 0.4f);
    }
    if (Crossed(1.5f)) {
        Sound(447);
        Sound(445);
        if (flashAtLastCue) StartFlashBox();
    }
}

void DarkAcolyteBoss::EnchantressFlash(float t, float settle) {
    // The enchantress arrives in the stage's own lightning, held on until she settles.
    LightningArea::FlickerFirst(t < settle);
    // The missing enchantress is what makes this run once: after she is created the reference is
    // set and later updates skip the block.
    if (t > 0.2f && !GetEnchantress()) {
        Shake(40.0f, 0.4f);
        qzVec3 at = GetPosition();
        const tqEnv* env = static_cast<tqEnv*>(m_env);
        if (!env->m_pSpawnManager || !env->m_pSpawnManager->GetNamedPointPosition(kEnchantressPoint, at)) {
            qzLog("DarkAcolyteBoss: named point \"%s\" is not in the stage; the enchantress shows at the boss\n",
                  kEnchantressPoint);
            // The point lookup is handed this variable, so it is set again to the boss's position
            // when the lookup fails.
            at = GetPosition();
        }
        auto* enchantress = new EnchantressActor(m_env, at);
        enchantress->FaceRight();
        // She becomes a child of the boss, not of the stage, and m_enchantress tracks her so the
        // scenes can find or remove her.
        qzEntity::AddChild(this, enchantress);
        qzEntityRef::Set(&m_enchantress, enchantress);
    }
    if (qzEntity* enchantress = GetEnchantress()) {
        PlayerUtil::TurnAllPlayersToward(enchantress);
        enchantress->FaceTowardX(GetPosition().x);
    }
}

// The wall shakes from 1.0 to 1.5 s, then drops 8 units at 30 a second and lands at about 1.77 s.
// That is well before the 2.4 s at which kStateArenaCloses hands over to the fight.
void DarkAcolyteBoss::WallLayerLowering(float t, float dt) {
    if (t > 1.0f && t <= 1.5f) {
        m_spriteShake.Update(m_frameDt);
        const qzVec3 s = m_spriteShake.GetOffset();
        PlaceWallLayer(qzVec3(s.x * 0.03f, s.y * 0.03f, 0.0f));
    } else if (t > 1.5f && m_wallLayerPos.y > kWallDepth) {
        // Clamped to the final depth, so a long frame cannot overshoot. Once that depth is reached
        // the outer test fails, and the landing sound and shake happen once.
        m_wallLayerPos.y = std::max(kWallDepth, m_wallLayerPos.y - kWallSpeed * dt);
        if (m_wallLayerPos.y <= kWallDepth) {
            Sound(200);
            Shake(5.0f, 0.25f);
        }
        PlaceWallLayer(m_wallLayerPos);
    }
}

void DarkAcolyteBoss::UpdateIntro(int32_t state, float t, float dt) {
    const float centreX = CameraCentreX();
    auto* actor = m_actor.Get() ? m_actor.Get()->FindComponent(qzActorComponent::StaticTypeId()) : nullptr;
    auto* actorComponent = static_cast<qzActorComponent*>(actor);
    auto settle = [&] {
        // The walk check makes this a single change: after the switch to idle the test fails, so
        // the idle pose is not restarted on later updates.
        if (actorComponent && actorComponent->HasArrived() && actorComponent->m_anim &&
            actorComponent->m_anim->IsSequence("walk")) {
            actorComponent->Play("idle", -1, 1.0f);
            actorComponent->m_ownerEntity->FaceRight();
        }
    };
    switch (state) {
        case kStateBurstStart:
            if (t > 0.1f) RequestState(kStateBurstIn);
            break;
        case kStateBurstIn:
            // With the scale at 0.16 the limit is 0.8 * 0.16 = 0.128 of state time. Once the scale
            // is back at 1 the first test fails and the line does nothing more.
            if (m_env->m_timeScale != 1.0f && t > 0.8f * m_env->m_timeScale) m_env->m_timeScale = 1.0f;
            if (t > 2.0f) PlayersWalk(centreX);
            if (Crossed(0.5f) && actorComponent) {
                const qzVec3 at = actorComponent->m_ownerEntity->GetPosition();
                actorComponent->Play("walk", -1, 2.0f);
                actorComponent->m_speed = 16.0f;
                actorComponent->MoveTo(at.x - 10.0f, at.y, at.z);
            }
            settle();
            PlayerUtil::SetAllPlayersInputEnabled(false);
            // The entering update, at time zero, is not accepted as a landing.
            if (OnGround() && t > 0.0f) RequestState(kStateStumble);
            break;
        case kStateStumble:
            PlayersWalk(centreX);
            settle();
            // The cues are read only when the animation reaches a new frame; otherwise a frame
            // shown for several updates would repeat its sound.
            if (m_pAnim->IsSequence("stumble") && m_pAnim->IsPlaying() && m_pAnim->IsNewFrame()) {
                if (m_pAnim->GetPropertyBool("slow")) {
                    SetVelocityX(ApplyFacing(1.0f));
                    Sound(193);
                } else if (m_pAnim->GetPropertyBool("stop")) {
                    SetVelocityX(0.0f);
                    Sound(550);
                }
            }
            // Without a bank the stumble cannot finish, so the second test keeps the scene moving.
            if (Finished("stumble") || !m_pAnim->GetBank()) RequestState(kStateEmbarrassed);
            break;
        case kStateEmbarrassed:
            PlayersWalk(centreX);
            settle();
            // The line must start before the next test runs. In the same update t is already past
            // 0.5, and with no dialogue running the scene would move on at once.
            if (Crossed(0.5f)) StartDialogue("DKestrin_BossIntro_01");
            if (t > 0.5f && !DialogueRunning()) RequestState(kStateEnchantressArrives);
            else if (t > 0.5f && !m_pAnim->IsSequence("idleStandingNoBoom")) Play("idleStandingNoBoom");
            break;
        case kStateEnchantressArrives:
            if (Crossed(0.2f)) {
                Sound(194);
                Sound(326);
                ShowExclaim();
            }
            if (Crossed(0.7f) && m_pExclaim && m_actor.Get()) m_pExclaim->SetVisible(false);
            if (Crossed(0.7f) && actorComponent) {
                const qzVec3 at = actorComponent->m_ownerEntity->GetPosition();
                actorComponent->Play("walk", -1, 4.0f);
                actorComponent->MoveTo(at.x - 30.0f, at.y, at.z);
            }
            EnchantressFlash(t, 0.5f);
            if (t > 1.75f) RequestState(kStateIntroDialogue);
            break;
        case kStateIntroDialogue:
            if (!DialogueRunning()) RequestState(kStateTransform);
            break;
        case kStateTransform: {
            // Holding start shortens the scene instead of cutting it. The flag stays set once
            // raised, and kStateDarkFire and kStateFireOutro read it too.
            if (StartHeld() && t > 0.1f && !DialogueRunning()) m_skipTransform = true;
            // The two main steps come at 3.1 and 5.6 s, or at 2.1 and 3.6 s when skipping. Most
            // later times in this state are derived from them.
            const float t1 = m_skipTransform ? 2.1f : 3.1f, t2 = m_skipTransform ? 3.6f : 5.6f;
            // Seven jolts 0.28 s apart: 1.6, 1.88 and so on up to 3.28 s. Each shakes the screen
            // and pushes the boss.
            for (int i = 0; i <= 6; ++i) {
                if (Crossed(1.6f + 0.28f * float(i))) {
                    Shake(4.0f, 0.1f);
                    m_knockback.Start(14.0f, 0.16666667f, 100.0f);
                }
            }
            if (Crossed(1.6f)) {
                Play("transformIntro1");
                Sound(158);
                Sound(103);
                // Any value above zero arms the flicker. The spell timer stays at 0, so the
                // palettes swap without a calm spell until the next step gives it a value.
                m_flickerToggleTimer = 0.01f;
                m_flickerOn = true;
                m_flickerTimer = 0.0f;
                m_flickerMin = 0.4f;
                m_flickerMax = 0.2f;
            }
            if (Crossed(t1)) {
                Play("transformIntro2");
                Sound(158);
                m_flickerToggleTimer = 0.01f;
                m_flickerTimer = 0.02f;
                m_flickerMin = 0.2f;
                m_flickerMax = 0.1f;
            }
            // Uses a flag and not Crossed because t2 drops from 5.6 to 3.6 when start is held. At
            // t = 4.5 the new time would already be behind and would not be crossed.
            if (t > t2 && !m_transformStarted) {
                m_transformStarted = true;
                Play("transform");
                Sound(158);
                m_moveFrom = GetPosition();
                m_moveTo = GetPosition() + qzVec3(0.0f, 4.8f, 0.0f);
                m_moveTween.Init(2, 3.5f);
                Shake(1.5f, -1.0f);
            }
            if (Crossed(5.0f)) Sound(724);
            if (Crossed(6.0f)) Sound(127);
            if (Crossed(6.8f)) {
                Sound(446);
                Sound(447);
            }
            // The enchantress begins to leave one second before the rise: at 4.6 s, or 2.6 s when
            // skipping. She is removed 0.8 s later.
            const float z = t2 - 1.0f;
            if (t >= z) LightningArea::FlickerFirst(t < z + 0.5f);
            if (t > z && !m_enchantressLeaving) {
                m_enchantressLeaving = true;
                if (auto* enchantress = dynamic_cast<EnchantressActor*>(GetEnchantress())) enchantress->RequestState(6);
            }
            if (t > z + 0.8f && !m_enchantressGone) {
                m_enchantressGone = true;
                Shake(10.0f, 0.4f);
                if (qzEntity* enchantress = GetEnchantress()) enchantress->Kill();
                // The reference is cleared along with the kill, because the fire overlay below
                // waits for GetEnchantress to return null.
                qzEntityRef::Set(&m_enchantress, nullptr);
            }
            if (Crossed(t1 + 2.0f)) StartDialogue("DKestrin_BossExcited_01");
            // The fire starts at 8.1 s, or just after 3.6 s when skipping, and only when she is
            // gone. The visibility test keeps it from being restarted.
            if (!m_pFireAnim->m_visible && !GetEnchantress() && t > (m_skipTransform ? t2 : t2 + 2.5f)) {
                m_pFireAnim->SetVisible(true);
                FirePlay("transformFireIntro", 1);
            }
            if (t > 1.6f) {
                m_spriteShake.Update(m_frameDt);
                // The jitter doubles once the rise begins. Both sprites get the same offset so the
                // fire stays on the boss.
                const qzVec3 s = m_spriteShake.GetOffset() * (t > t2 ? 0.06f : 0.03f);
                m_pAnim->m_localOffset = m_pFireAnim->m_localOffset = m_spriteOffset + qzVec3(s.x, s.y, 0.0f);
            }
            if (t > t2) {
                m_moveTween.Advance(dt);
                LerpPosition(true, false);
            } else {
                // Updated until the rise begins, so it includes the pushes from the jolts. After
                // t2 it stays fixed as the place on the ground that kStateFireOutro returns to.
                m_savedPos = GetPosition();
            }
            if (m_pFireAnim->m_visible && m_pFireAnim->IsSequence("transformFireIntro") && !m_pFireAnim->IsPlaying()) {
                RequestState(kStateDarkFire);
            }
            break;
        }
        case kStateDarkFire: {
            if (StartHeld() && t > 0.1f && !DialogueRunning()) m_skipTransform = true;
            // The fire burns for 4 s, or 1 s when skipping. Since this is worked out on each
            // update, holding start later than 1 s into the state ends it immediately.
            const float d = m_skipTransform ? 1.0f : 4.0f;
            DarkFireCues(true);
            if (Crossed(2.5f)) {
                Sound(445);
                Shake(16.0f, 0.3f);
            }
            if (Crossed(3.0f)) StartFlashBox();
            m_moveTween.Advance(dt);
            LerpPosition(true, false);
            m_spriteShake.Update(m_frameDt);
            // The jitter grows with the state's progress, from 0.06 at the start to 0.10 at its
            // end, for either length.
            const qzVec3 s = m_spriteShake.GetOffset() * (t / d * 0.04f + 0.06f);
            m_pFireAnim->m_localOffset = m_spriteOffset + qzVec3(s.x, s.y, 0.0f);
            if (t > d) {
                Shake(16.0f, 0.3f);
                StartFlashBox();
                // A line still being spoken is ended here because the next state starts a dialogue
                // of its own and also waits for dialogue to finish.
                if (DialogueRunning()) DialogueManager::Get().SkipToEnd();
                RequestState(kStateFireOutro);
            }
            break;
        }
        case kStateFireOutro: {
            if (t > 0.3f) {
                // The branch is entered only after 0.3 s, so the mark is set one step later to
                // fall inside it. The shakes are then cleared once and not on each update.
                if (m_env->m_camera && Crossed(0.3f + dt)) m_env->m_camera->ClearShakes();
                m_moveTween.Advance(dt);
                m_bobTween.Advance(dt);
                LerpPosition(true, true);
                m_pAnim->m_localOffset = m_pFireAnim->m_localOffset = m_spriteOffset;
            } else {
                m_spriteShake.Update(m_frameDt);
                const qzVec3 s = m_spriteShake.GetOffset() * 0.06f;
                m_pAnim->m_localOffset = m_pFireAnim->m_localOffset = m_spriteOffset + qzVec3(s.x, s.y, 0.0f);
                // Holds the boss at the start of its flight for the first 0.3 s, while only the
                // sprites shake.
                SetPosition(m_moveFrom);
            }
            // A missing bank counts as done, so the fire overlay cannot hold up the scene.
            const bool overlayDone = !m_pFireAnim->IsPlaying() || !m_pFireAnim->GetBank();
            if (overlayDone && m_pFireAnim->m_visible) {
                m_pFireAnim->SetVisible(false);
                if (!m_landedSound) Sound(kSoundLand);
                m_landedSound = true;
            }
            if (Crossed(m_skipTransform ? 0.8f : 1.5f)) StartDialogue("DKestrin_BossFightIntro_01");
            if (m_moveTween.IsDone() && !m_pAnim->IsSequence("deathIdle")) Play("deathIdle");
            // Three things may end in any order: the fire, the flight and the dialogue. The arena
            // closes when the last of them is over.
            if (overlayDone && m_moveTween.IsDone() && !DialogueRunning()) {
                m_pAnim->m_localOffset = m_pFireAnim->m_localOffset = m_spriteOffset;
                TrailOff();
                m_pFireAnim->SetVisible(false);
                RequestState(kStateArenaCloses);
            }
            break;
        }
        case kStateDropIn:
            for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
                Player* player = PlayerUtil::GetPlayerActive(i);
                if (!player) continue;
                // The forced input is written again on each update for 0.8 s. The boss starts down
                // at 0.2 s and its tween lasts 0.6 s, so both end together.
                if (t < 0.8f) player->m_forcedInput[Player::kForcedRight] = 1;
                else player->ClearForcedInput();
            }
            if (Crossed(0.2f)) Sound(245);
            if (Crossed(0.78f)) Sound(193);
            if (t > 0.2f) {
                m_moveTween.Advance(dt);
                LerpPosition(true, false);
            }
            if (m_moveTween.IsDone()) {
                PlayerUtil::ClearAllPlayersForcedInput();
                RequestState(kStateLineUp);
            }
            break;
        case kStateWaiting: {
            const tqEnv* env = static_cast<tqEnv*>(m_env);
            // A boss whose home never comes into view waits here.
            if (env->m_pSpawnManager && env->m_pSpawnManager->GetSpawnBox().ContainsPoint(m_home)) {
                RequestState(m_skipIntro ? kStateLineUp : kStateDropIn);
            }
            break;
        }
        case kStateLineUp:
            // The walk is driven by forced input, which is why it is cleared below before the
            // arena closes.
            PlayerUtil::WalkAllPlayersToX(true, 7.2f);
            if (t > 1.0f && !DialogueRunning()) {
                PlayerUtil::ClearAllPlayersForcedInput();
                RequestState(kStateArenaCloses);
            }
            break;
        case kStateArenaCloses: {
            if (Finished("idleStandingToCombat")) Play("idle");
            // The wall runs on the state's time, independent of the boss's stance animation above.
            WallLayerLowering(t, dt);
            if (Crossed(0.5f)) {
                if (HUD* hud = static_cast<tqEnv*>(m_env)->m_pHud[0]) {
                    // The health bar reads the value through this pointer into the boss.
                    // kStateExit sets it to null before the boss is killed.
                    hud->SetBossHealth(&m_combat.m_health);
                    if (hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = kBarRateIntro;
                }
            }
            if (t > 2.4f) RequestState(kStateFightStart);
            break;
        }
        default: break;
    }
}

// ---- The fight ----

void DarkAcolyteBoss::ChargeCheck() {
    // Fires when the charge has run down, unless the pattern is about to teleport anyway.
    // NextPattern then yields a throw or a dive, so ComeBack returns with a jump; the charged
    // slash follows when the chosen kind itself is the teleport.
    if (m_chargeTimer <= 0.0f && PeekPattern() != kJumpTeleport) {
        RequestState(kStateTeleport);
        m_chargeTimer = kChargeTime;
        NextPattern();
    }
}

void DarkAcolyteBoss::ThrowBoomerang() {
    // The digging throw goes down at an angle in front of the boss. In mode 1 the direction to the
    // nearest player replaces it.
    qzVec3 direction(ApplyFacing(1.0f), -1.0f, 0.0f);
    if (m_throwMode == 1) {
        DirectionToNearestPlayer(direction);
        // An aimed throw does not go upwards. A direction of (0.6, 0.8) becomes (1, 0), level and
        // towards the same side.
        if (direction.y > 0.0f) direction = qzVec3(direction.x >= 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f);
    }
    const qzVec3 point = m_pAnim->GetBank() ? m_pAnim->GetPropertyPoint("throw") : qzVec3();
    // The mode is passed on as it is, so the boss's 0 and 1 must keep matching the boomerang's
    // kModeDig and kModeAimed.
    auto* boomerang = new DarkAcolyteBoomerang(m_env, this, GetPosition() + point, direction, m_throwMode);
    qzEntity::AddChildFront(m_env->GetRootEntity(), boomerang);
    // An update of zero length lets the boomerang run its update code in the frame of the throw
    // without advancing its time.
    boomerang->Update(0.0f);
}

// Chooses where the boss reappears and starts the attack. An early return leaves it in
// kStateTeleport, and UpdateFight calls this again on the next update.
void DarkAcolyteBoss::ComeBack(float t) {
    if (!m_env->m_camera) return;
    const qzVec3 target = m_env->m_camera->GetViewRect().m_centre;
    const qzBox bounds = m_env->m_camera->GetBoundsAt(GetPosition(), false);
    const qzVec3 pos = GetPosition();
    // The charged slash runs along the floor, so it waits for a player on the ground, but no
    // longer than 3 s of teleport time.
    if (m_jumpKind == kJumpTeleport && !PlayerUtil::FindGroundedPlayer() && t < kWaitForGround) return;
    if (m_jumpKind == kJumpThrow || m_jumpKind == kJumpFall) {
        // The boss comes back on the other side of the view. With the centre at 100 and the boss
        // at 90 it reappears at 112.8.
        const float x = pos.x < target.x ? target.x + kSideReach : target.x - kSideReach;
        // m_throwMode is the previous throw's mode and will flip. After an aimed throw the digging
        // one comes next and starts high; otherwise the aimed one starts 1.6 below the centre.
        const float y = (m_jumpKind == kJumpFall || m_throwMode == 1) ? target.y + 3.2f : target.y - 1.6f;
        SetPosition(qzVec3(x, y, pos.z));
        FaceNearestPlayer(0.0f);
        RequestState(kStateJumpRise);
        Sound(211);
        return;
    }
    qzVec3 player;
    NearestPlayerPosition(player);
    const float left = bounds.m_centre.x - bounds.m_halfExtents.x, right = bounds.m_centre.x + bounds.m_halfExtents.x;
    // The side of the player to appear on. Within 6.4 of a bound it is the inner side, so the boss
    // does not land outside the arena; elsewhere it keeps the side it was on. A player at 100 with
    // side -1 gives 92.8.
    float side;
    if (player.x >= right - kEdgeMargin) side = -1.0f;
    else if (player.x <= left + kEdgeMargin) side = 1.0f;
    else side = pos.x > target.x ? 1.0f : -1.0f;
    // A dive starts from the middle of the bounds and a charged slash from their lower edge, both
    // raised by 3.2.
    const float base = m_jumpKind == kJumpDive ? bounds.m_centre.y : bounds.m_centre.y - bounds.m_halfExtents.y;
    SetPosition(qzVec3(player.x + side * kPlayerSide, base + 3.2f + 0.00075f, pos.z));
    Sound(211);
    if (m_jumpKind == kJumpDive) {
        FaceNearestPlayer(0.0f);
        RequestState(kStateJumpRise);
    } else {
        // Turns the boss towards the player it was just placed beside: to the right of the player
        // it must look left.
        if (side > 0.0f) FaceLeft();
        else FaceRight();
        RequestState(kStateChargedSlash);
    }
}

void DarkAcolyteBoss::EnterFight(int32_t state) {
    const int32_t previous = m_stateMachine.GetPreviousState();
    qzVec3 toPlayer;
    VectorToNearestPlayer(toPlayer);
    const float dx = std::fabs(toPlayer.x);
    switch (state) {
        case kStateIdle:
            if (previous == kStateRun) FaceNearestPlayer(0.0f);
            Play("idle");
            SetGravity(kGravity);
            SetVelocityX(0.0f);
            // Attack values persist across states, so this puts the ordinary touch hit back after
            // a kick or a charged slash.
            SetAttack(1.0f, 25.0f, 0.25f);
            break;
        case kStateJumpRise:
            Play("jumpRise", 1);
            Sound(245);
            SetGravity(kGravity);
            if (previous == kStateTeleport) {
                // After a teleport there is no timed rise; UpdateFight first holds the boss in the
                // air for 0.4 s while the charge colours play.
                m_riseTime = 0.0f;
                m_pAnim->SetVisible(true);
                SetPalette(467);
            } else if (previous == kStateWallGrab) {
                FaceCentre();
                // Off a wall the rise is short. The 12 set here is raised to 25 by UpdateFight for
                // as long as the rise time lasts.
                m_riseTime = 0.1f;
                SetVelocity(0.0f, 12.0f);
            } else {
                // Far from the centre the jump leads back inwards, whatever attack is planned;
                // nearer in, a dive turns towards the player.
                if (std::fabs(CameraCentreX() - GetPosition().x) >= 12.0f) FaceCentre();
                else if (m_jumpKind == kJumpDive) FaceNearestPlayer(0.0f);
                m_riseTime = m_jumpKind != kJumpThrow ? 0.26666668f : 0.2f;
                // A player who is close and moving up or down makes the boss jump away: it faces
                // the player first and then flips.
                if (IsNearestPlayerMovingVertically() && dx <= 7.2f) {
                    FaceNearestPlayer(0.0f);
                    FlipFacing();
                }
                SetVelocity(0.0f, 25.0f);
            }
            break;
        case kStateJumpFall: Play("jumpFall", 1); break;
        case kStateRun:
            Play("run");
            // Marks the turning tween as done, so a new run starts at full speed and not with the
            // slow start used after a turn.
            m_moveTween.m_t = 1.0f;
            break;
        case kStateSlash:
            // A run leads straight into the cut. From other states the wind-up plays first, and
            // UpdateFight starts the cut and sets its attack when that ends.
            if (previous == kStateRun) {
                Play("slash", 1, 1.0f, true);
                Sound(109);
                SetAttack(1.0f, 25.0f, 0.25f);
            } else {
                Play("slashIntro", 1, 1.0f, true);
            }
            SetGravity(0.0f);
            SetVelocityY(0.0f);
            // Each slash takes a second off the charge, so a boss that slashes often teleports
            // sooner.
            m_chargeTimer -= 1.0f;
            break;
        case kStateThrow: {
            Play(OnGround() ? "throw" : "throwAir", 1, 1.0f, true);
            SetGravity(0.0f);
            SetVelocityY(0.0f);
            // One throw per visit to this state: the flag is cleared when the boomerang leaves the
            // hand.
            m_throwArmed = true;
            // Throws alternate between digging and aimed. This must come before the facing below
            // and ThrowBoomerang, which both use the new mode.
            m_throwMode = m_throwMode == 1 ? 0 : 1;
            const qzBox bounds = m_env->m_camera ? m_env->m_camera->GetBoundsAt(GetPosition(), false) : qzBox();
            const float right = bounds.m_centre.x + bounds.m_halfExtents.x, left = bounds.m_centre.x - bounds.m_halfExtents.x;
            const float x = GetPosition().x;
            // Within 8 units of a bound the throw goes inwards even if it is an aimed one, so it
            // has room to travel.
            if (x >= right - 8.0f || x <= left + 8.0f) FaceCentre();
            else if (m_throwMode == 1) FaceNearestPlayer(0.0f);
            m_spriteShake.SetIntensity(3.0f);
            m_spriteShake.SetDuration(0.33333334f);
            break;
        }
        case kStateDiveKick:
            Play("diveKick", 1, 1.0f, true);
            SetGravity(0.0f);
            SetVelocity(0.0f, 0.0f);
            SetAttack(1.0f, 30.0f, 1.0f);
            if (previous != kStateWallGrab) FaceNearestPlayer(0.0f);
            Sound(109);
            m_moveFrom = GetPosition();
            // The wind-up goes 1.6 back and 3.2 up in 0.2 s. The kick itself starts when this
            // tween is done.
            m_moveTo = GetPosition() + qzVec3(ApplyFacing(-1.6f), 3.2f, 0.0f);
            m_moveTween.Init(5, 0.2f);
            break;
        case kStateKickRebound:
            Play("kickRebound");
            m_moveFrom = GetPosition();
            // The path covers 6.4 forward and 10.4 up in a second, but UpdateFight leaves the
            // state after half that time, so the end point is not reached.
            m_moveTo = GetPosition() + qzVec3(ApplyFacing(6.4f), 10.400001f, 0.0f);
            m_moveTween.Init(25, 1.0f);
            SetGravity(0.0f);
            SetVelocity(0.0f, 0.0f);
            break;
        case kStateWallGrab:
            Play("wallGrab", 1, 1.0f, true);
            SetGravity(0.0f);
            SetVelocity(0.0f, 0.0f);
            // Advances the pattern while the boss hangs, so the jump off the wall already has its
            // own kind.
            NextPattern();
            Sound(370);
            break;
        case kStateTeleport:
            Play("teleport");
            // Uses the hurt flash as the teleport's shimmer. UpdateFight cuts it off at 0.5 s.
            m_flashTimer = 1.0f;
            m_combat.SetAttackActive(false);
            SetGravity(0.0f);
            SetVelocity(0.0f, 0.0f);
            Sound(676);
            FaceNearestPlayer(0.0f);
            break;
        case kStateChargedSlash:
            Play("slashIntro", 1, 1.0f, true);
            m_moveTween.Init(8, 0.75f);
            m_pAnim->SetVisible(true);
            m_combat.SetAttackActive(true);
            FaceNearestPlayer(0.0f);
            SetGravity(0.0f);
            SetVelocity(0.0f, 0.0f);
            SetAttack(2.0f, 45.0f, 0.25f);
            // The flag from an earlier hit would otherwise make this slash count as landed on its
            // first update.
            m_combat.m_bAttackLanded = 0;
                m_blackoutTimer = 1.0f / 12.0f;
            m_blackoutShown = false;
            m_slashLanded = false;
            m_flashElapsed = 0.0f;
            SetPalette(467);
            break;
        default: break;
    }
}

void DarkAcolyteBoss::UpdateFight(int32_t state, float t, float dt) {
    const int32_t previous = m_stateMachine.GetPreviousState();
    const float frame = m_frameDt;
    qzVec3 toPlayer;
    VectorToNearestPlayer(toPlayer);
    const float dx = std::fabs(toPlayer.x);
    switch (state) {
        case kStateIdle:
            m_patternTimer -= frame;
            m_chargeTimer -= frame;
            // While the charge is running the pattern timer decides. When it has run out the boss
            // teleports as soon as a player is within 6.4, or after 2.5 s in any case, even if the
            // pattern's next step is the teleport.
            if (m_chargeTimer > 0.0f) {
                if (m_patternTimer <= 0.0f) {
                    NextPattern();
                    RequestState(kStateJumpRise);
                }
            } else if ((PeekPattern() != kJumpTeleport && dx <= 6.4f) || t >= 2.5f) {
                RequestState(kStateTeleport);
                m_chargeTimer = kChargeTime;
                NextPattern();
            }
            break;
        case kStateJumpRise: {
            const bool fromTeleport = previous == kStateTeleport;
            if (fromTeleport) ChargePalette();
            // Appearing from a teleport, the boss hangs in place for 0.4 s before the jump kind
            // takes over, which gives the charge colours time to finish.
            if (fromTeleport && t <= 0.4f) {
                SetVelocityY(0.0f);
            } else {
                const float vy = Velocity().y;
                switch (m_jumpKind) {
                    case kJumpThrow:
                        // A vertical speed of -2 marks the moment just after the top of the jump,
                        // when the throw starts.
                        if (vy <= -2.0f) RequestState(kStateThrow);
                        else MoveAlong(6.0f);
                        break;
                    case kJumpDive:
                        if (!CheckDiveHeight()) MoveAlong(15.0f);
                        break;
                    case kJumpTeleport:
                        if (vy <= -2.0f) RequestState(kStateTeleport);
                        break;
                    default:
                        MoveAlong(11.75f);
                        if (vy <= -2.0f) RequestState(kStateJumpFall);
                        break;
                }
            }
            // Upward speed is renewed for the whole rise time, so gravity does not slow the first
            // part of the jump.
            if (t <= m_riseTime) SetVelocityY(25.0f);
            // The speed test comes with the ground test because the body may still touch the floor
            // on take-off; at 25 upwards that is not a landing.
            if (Velocity().y <= 0.0f && OnGround()) RequestState(kStateRun);
            break;
        }
        case kStateJumpFall:
            if (m_jumpKind == kJumpDive) {
                // After a rebound, a wall ahead is grabbed before a new dive is considered.
                if (previous == kStateKickRebound && TouchingFacedWall()) {
                    SetVelocity(0.0f, 0.0f);
                    RequestState(kStateWallGrab);
                } else if (!CheckDiveHeight()) {
                    MoveAlong(15.0f);
                }
            } else if (m_jumpKind == kJumpFall) {
                if (TouchingFacedWall()) {
                    SetVelocity(0.0f, 0.0f);
                    RequestState(kStateWallGrab);
                } else {
                    MoveAlong(8.0f);
                }
            } else if (previous == kStateJumpRise || previous == kStateChargedSlash) {
                MoveAlong(11.75f);
            }
            if (OnGround()) {
                if (std::fabs(CameraCentreX() - GetPosition().x) >= 12.8f) FaceCentre();
                Sound(193);
                RequestState(kStateRun);
            }
            break;
        case kStateRun: {
            // After a turn the speed grows with the tween for 0.133 s: at a value of 0.5 the boss
            // runs at 5.875.
            const float speed = m_moveTween.IsDone() ? kRunSpeed : kRunSpeed * m_moveTween.m_value;
            if (!m_moveTween.IsDone()) m_moveTween.Advance(dt);
            MoveAlong(speed);
            // Turns at a wall or at the edge of the screen, so the run stays in view in an arena
            // wider than the camera.
            if (TouchingFacedWall() || IsPastScreenEdgeX(ApplyFacing(1.0f), 3.2f)) {
                m_moveTween.Init(16, 0.13333334f);
                FlipFacing();
            }
            m_patternTimer -= frame;
            m_chargeTimer -= frame;
            // With 2.5 s or less of charge left and a player 8 to 16 away, the boss stops and
            // waits in idle. A coming teleport pattern rules this out.
            if (t > 0.25f && m_chargeTimer <= 2.5f && PeekPattern() != kJumpTeleport && dx >= 8.0f && dx <= 16.0f) {
                RequestState(kStateIdle);
            }
            ChargeCheck();
            // Goes on only if nothing above has asked for another state. ChargeCheck has already
            // advanced the pattern in that case, and a second NextPattern would skip a step.
            if (t >= 0.5f && RequestedState() == kStateRun) {
                if (m_patternTimer <= 0.0f) {
                    NextPattern();
                    RequestState(kStateJumpRise);
                } else if (IsFacingNearestPlayer() && dx < 7.2f) {
                    RequestState(kStateSlash);
                }
            }
            break;
        }
        case kStateSlash:
            // Waits for the current sequence; without a bank there is nothing to wait for.
            if (m_pAnim->IsPlaying() && m_pAnim->GetBank()) break;
            if (m_pAnim->IsSequence("slashIntro")) {
                Sound(109);
                Play("slash", 1, 1.0f, true);
                SetAttack(1.0f, 25.0f, 0.25f);
                break;
            }
            ChargeCheck();
            if (RequestedState() == kStateSlash) {
                // One in three each: 0 runs on, 1 turns and runs, 2 jumps into a dive. The dive
                // sets m_jumpKind directly, so the regular pattern does not lose a step.
                const uint32_t pick = qzRandomInt() % 3;
                if (pick == 1) FlipFacing();
                if (pick == 2) {
                    FaceNearestPlayer(0.0f);
                    m_jumpKind = kJumpDive;
                    RequestState(kStateJumpRise);
                } else {
                    RequestState(kStateRun);
                }
            }
            break;
        case kStateThrow:
            if (m_throwMode == 0) {
                if (m_spriteShake.GetTimeLeft() > 0.0f) {
                    m_spriteShake.Update(frame);
                    const qzVec3 s = m_spriteShake.GetOffset();
                    m_pAnim->m_localOffset = qzVec3(s.x, s.y - HalfHeight(), m_pAnim->m_localOffset.z);
                } else {
                    ResetSpriteOffset();
                }
            }
            // An aimed boomerang is not waited for. The boss starts to fall at 1.9 s, before the
            // catching below begins.
            if (m_throwMode == 1 && t >= 1.9f) {
                RequestState(kStateJumpFall);
                break;
            }
            // For a digging throw the boss hangs in the air from 2 s on and tests for a catch on
            // each update. If none comes it gives up at 6.5 s, so a lost boomerang cannot hold it
            // there.
            if (t >= 2.0f) {
                if (TryCatchBoomerang()) Play("catchAir", 1, 1.0f, true);
                if (Finished("catchAir") || t >= 6.5f) RequestState(kStateJumpFall);
            } else if ((m_pAnim->IsPlaying() || m_stateMachine.m_framesInState <= 1) && m_throwArmed &&
                       m_pAnim->GetBank() && m_pAnim->HasProperty("throw")) {
                // Released on the animation frame that carries the throw property, so hand and
                // boomerang line up.
                ThrowBoomerang();
                Sound(371);
                m_throwArmed = false;
            }
            break;
        case kStateDiveKick:
            // Once landed, the state just waits for the landing pose to end. The steering below
            // must not run, or it would drive the boss into the floor again.
            if (m_pAnim->IsSequence("kickLand")) {
                if (!m_pAnim->IsPlaying()) RequestState(kStateKickRebound);
                break;
            }
            if (OnGround()) {
                SetVelocityX(0.0f);
                Play("kickLand", 1, 1.0f, true);
                Sound(199);
                Shake(4.0f, 0.26666668f);
            } else if (TouchingFacedWall()) {
                SetVelocity(0.0f, 0.0f);
                RequestState(kStateWallGrab);
            }
            if (Crossed(0.13333334f)) {
                TrailOn(2, true);
            }
            if (!m_moveTween.IsDone()) {
                m_moveTween.Advance(dt);
                ScriptedMove();
            } else if (RequestedState() == kStateDiveKick && !m_pAnim->IsSequence("kickLand")) {
                // Reached after the wind-up and only if no wall was met and no landing pose
                // started; the fixed speed would overwrite the stop made above.
                SetVelocity(ApplyFacing(22.0f), -36.0f);
            }
            break;
        case kStateKickRebound:
            m_moveTween.Advance(dt);
            ScriptedMove();
            if (TouchingFacedWall()) {
                SetVelocity(0.0f, 0.0f);
                RequestState(kStateWallGrab);
            } else if (t >= 0.5f) {
                // A finished rebound becomes a plain fall, in which the boss drifts forward and
                // may grab a wall.
                m_jumpKind = kJumpFall;
                SetVelocityX(0.0f);
                RequestState(kStateJumpFall);
                TrailOff();
            }
            break;
        case kStateWallGrab:
            if (Crossed(0.2f)) {
                SetGravity(kGravity);
                RequestState(kStateJumpRise);
                FlipFacing();
            }
            break;
        case kStateTeleport:
            // Repeated on each update so that nothing turns the attack back on while the boss is
            // away.
            m_combat.SetAttackActive(false);
            if (Crossed(0.5f)) {
                Sound(108);
                auto* flame = new AnimEffect(m_env, GetPosition() + m_pAnim->m_localOffset, kBank, "teleportFlame", nullptr);
                qzEntity::AddChild(m_env->GetRootEntity(), flame);
                // Ends the flash before its time. UpdatePalette then skips its own clean-up, so
                // the palette offset is reset here.
                m_flashTimer = 0.0f;
                m_pAnim->m_paletteParams[1] = 0.0f;
            }
            // From here the sprite is hidden, and GetHitResponse refuses hits of the teleport kind
            // as well.
            if (Crossed(0.8f)) m_pAnim->SetVisible(false);
            if (t >= 1.6f) ComeBack(t);
            break;
        case kStateChargedSlash:
            if (t <= 0.36666667f) {
                ChargePalette();
            } else if (m_flashTimer <= 0.0f) {
                SetPalette(kPaletteNormal);
            }
            if (m_combat.m_bAttackLanded) {
                // The landed flag remains set, so this second flag keeps the pose and the effect
                // from being started again on each update.
                if (!m_slashLanded) {
                    m_slashLanded = true;
                    Play("slashHold", 1, 1.0f, true);
                    AnimEffect* effect = AnimEffect::AnimEffectOfKind(m_env, GetPosition() + qzVec3(ApplyFacing(1.2f), 0.0f, -100.0f), 9);
                    qzEntity::AddChild(m_env->GetRootEntity(), effect);
                }
                // Blacks out the view for 1/12 s after the hit, about five frames at 60 a second.
                // Without a camera there is no view to cover.
                if (m_blackoutTimer > 0.0f && m_env->m_camera) {
                    const qzBox view = m_env->m_camera->GetViewRect();
                                m_pShapeDraw->DrawBox(view, kBlack, true);
                    m_blackoutShown = true;
                    m_blackoutTimer -= dt;
                } else {
                    m_blackoutShown = false;
                }
            } else if (t < 0.8f) {
                if (!m_pAnim->IsSequence("run")) Play("run");
            } else if (!m_pAnim->IsSequence("kickLand")) {
                Play("kickLand", 1, 1.0f, true);
            }
            if (t >= 1.2f) RequestState(kStateRun);
            m_moveTween.Advance(dt);
            // The dash starts at 30 and slows to nothing as the 0.75 s tween completes; the boss
            // then stands until 1.2 s.
            MoveAlong((1.0f - m_moveTween.m_value) * 30.0f);
            break;
        default: break;
    }
}

// ---- Defeat ----

namespace {
void Unlock(uint32_t achievement) {
    if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(achievement, 0.0f);
}

bool TrackerSet(int32_t index) {
    SessionManager* session = SessionManager::GetIfExists();
    // Without a session the answer is no, so neither defeat achievement is given.
    return session && SessionFields::BossTracker(*session, index) != 0;
}
}  // namespace

void DarkAcolyteBoss::EnterDefeat(int32_t state) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    switch (state) {
        case kStateDefeated: {
            SpawnEssence();
            // Boomerangs in flight fade now, since the boss will not be there to catch them.
            RecallBoomerangs();
            Play("death");
            m_victoryDone = false;
            // The beaten boss stays on stage for the whole scene, so it must neither take hits nor
            // hurt a player who touches it.
            m_combat.m_bIgnoreHits = 1;
            m_combat.ClearAttackMask();
            if (SessionManager* session = SessionManager::GetIfExists()) session->ClearCarry();
            // Set for the length of the scene and taken back at the end of kStateExit. A new way
            // out of the defeat states must clear it too.
            env->m_bSuppressDeathCheck = true;
            if (TrackerSet(3)) Unlock(kAchievementUnhurt);
            m_deathFlash.Start(true);
            Sound(kSoundDefeat);
            const bool right = GetPosition().x > CameraCentreX();
            if (right) FaceRight();
            else FaceLeft();
            // The boss flies towards the centre while facing away from it: at the right it looks
            // right and moves left at 14. The slide in kStateDefeatScene then moves it backwards
            // along that facing.
            SetVelocity(right ? -14.0f : 14.0f, 36.0f);
            SetGravity(kGravity);
            // Not advanced during the flight. It times the slide after landing, in
            // kStateDefeatScene.
            m_moveTween.Init(16, 0.23333333f);
            break;
        }
        case kStateDefeatScene:
            m_deathFlash.Start(false);
            m_victoryDone = false;
            if (TrackerSet(4)) Unlock(kAchievementSecond);
            break;
        case kStateEnchantressReturns:
            Shake(8.0f, 1.5f);
            Sound(410);
            break;
        case kStateOutroDialogue: StartDialogue("DKestrin_BossOutro_01"); break;
        case kStateExit: {
            Play("teleport", -1, 1.0f, true);
            TrailOn(3, false);
            PlayerUtil::SetAllPlayersFlagE6D(1);
            Sound(108);
            m_moveFrom = GetPosition();
            // Height stays as it is and x goes to the keeper. Without a keeper both ends are equal
            // and the boss fades where it stands.
            m_moveTo = m_moveFrom;
            if (const MirrorAcolyteNPC* keeper = MirrorAcolyteNPC::Find(m_env)) m_moveTo.x = keeper->GetPosition().x;
            m_moveTween.Init(6, 2.0f);
            Shake(5.0f, 0.4f);
            if (auto* enchantress = dynamic_cast<EnchantressActor*>(GetEnchantress())) enchantress->RequestState(6);
            Sound(410);
            m_wallLayerPos.y = kWallDepth;
            // The bar points at this boss's health and must let go before the boss is killed at
            // the end of this state.
            if (HUD* hud = env->m_pHud[0]) hud->SetBossHealth(nullptr);
            break;
        }
        default: break;
    }
}

void DarkAcolyteBoss::UpdateDefeat(int32_t state, float t, float dt) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    switch (state) {
        case kStateDefeated: {
            const qzVec3 v = Velocity();
            if (v.y <= 12.0f && m_pAnim->IsSequence("death")) Play("deathFlip", 1, 1.0f, true);
            // The test on v.x makes the landing happen once: the speed is set to zero here, so the
            // next update no longer passes.
            if (OnGround() && v.y <= 0.0f && v.x != 0.0f) {
                Sound(kSoundLand);
                SetVelocity(0.0f, 0.0f);
                Play("deathLand", 1, 1.0f, true);
                ReleaseEssence();
            }
            if (Finished("deathLand")) Play("deathIdle");
            if (HasDeathDelayElapsed(-1)) RequestState(kStateDefeatScene);
            break;
        }
        case kStateDefeatScene:
            if (OnGround()) {
                if (m_pAnim->IsSequence("deathLand") && m_pAnim->IsPlaying()) {
                    m_moveTween.Advance(dt);
                    // Slides backwards from a speed of 14 to rest while the landing pose plays.
                    MoveAlong(-(1.0f - m_moveTween.m_value) * 14.0f);
                } else if (m_pAnim->IsSequence("death") || m_pAnim->IsSequence("deathFlip")) {
                    // Catches a boss that was still in the air when the death delay ran out, and
                    // does the landing work that kStateDefeated did not get to.
                    SetVelocity(0.0f, 0.0f);
                    ReleaseEssence();
                    FaceNearestPlayer(0.0f);
                    Play("deathLand", 1, 1.0f, true);
                    Sound(kSoundLand);
                }
            }
            if (Finished("deathLand")) Play("deathIdle");
            PlayerUtil::StartAllPlayersCelebrate(env->m_mode == 3);
            // Leaves no earlier than 7 s and not before the players' victory poses are over.
            // m_victoryDone stops the request from being repeated.
            if (t >= 7.0f && !m_victoryDone && PlayerUtil::AreAllPlayersVictoryDone(0.0f)) {
                PlayerUtil::EndAllPlayersVictoryOnGround();
                PlayerUtil::SetAllPlayersInputEnabled(false);
                m_victoryDone = true;
                RequestState(kStateEnchantressReturns);
            }
            break;
        case kStateEnchantressReturns:
            EnchantressFlash(t, 0.5f);
            if (t > 1.0f) RequestState(kStateOutroDialogue);
            break;
        case kStateOutroDialogue:
            if (!DialogueRunning()) RequestState(kStateExit);
            break;
        case kStateExit: {
            LightningArea::FlickerFirst(t < 0.5f);
            if (Crossed(0.8f)) {
                Shake(10.0f, 0.4f);
                if (qzEntity* enchantress = GetEnchantress()) enchantress->Kill();
                qzEntityRef::Set(&m_enchantress, nullptr);
            }
            if (t > 1.0f && t <= 1.5f) {
                m_spriteShake.Update(m_frameDt);
                const qzVec3 s = m_spriteShake.GetOffset();
                // The same rattle as when the wall came down, but around the lowered position.
                m_wallLayerPos = qzVec3(s.x * 0.03f, s.y * 0.03f + kWallDepth, 0.0f);
            } else if (t > 1.5f && m_wallLayerPos.y < 0.0f) {
                // Rises at 30 a second and stops at 0, about 0.27 s after it starts. Reaching 0
                // ends this branch, so the sound plays once.
                m_wallLayerPos = qzVec3(0.0f, std::min(0.0f, m_wallLayerPos.y + kWallSpeed * dt), 0.0f);
                if (m_wallLayerPos.y >= 0.0f) {
                    Sound(200);
                    Shake(5.0f, 0.25f);
                }
            }
            // The screen-edge walls open with the arena wall, whether or not the stage has its layer.
            if (m_wallLayerPos.y >= 0.0f) {
                env->ClearScreenEdgeWalls(tqEnv::kWall_Left);
                env->ClearScreenEdgeWalls(tqEnv::kWall_Right);
            }
            PlaceWallLayer(m_wallLayerPos);
            if (t > 1.0f) {
                m_moveTween.Advance(dt);
                LerpPosition(true, false);
            }
            // The dead test keeps this ending from running again if further updates arrive after
            // the kill.
            if (t > kExitTime && !IsDead()) {
                if (MirrorAcolyteNPC* keeper = MirrorAcolyteNPC::Find(m_env)) keeper->BecomeDark();
                m_pAnim->SetVisible(false);
                Kill();
                Sound(kSoundLand);
                // Gives back what the scene took: the input disabled after the victory poses and
                // the death check suppressed when the boss fell.
                PlayerUtil::SetAllPlayersInputEnabled(true);
                env->m_bSuppressDeathCheck = false;
                PlayerUtil::SetHeldFlagForKind2();
            }
            break;
        }
        default: break;
    }
}

// ---- The summoned appearance ----

void DarkAcolyteBoss::EnterSummoned(int32_t state) {
    switch (state) {
        case kStateFireIntro:
            m_hoverStarted = false;
            Play("teleport");
            m_pAnim->SetVisible(false);
            // This appearance does not fight: with both masks empty it neither hits nor is hit.
            m_combat.SetAttackMask(0);
            m_combat.SetDefenseMask(0);
            FaceNearestPlayer(0.0f);
            SetGravity(0.0f);
            SetVelocity(0.0f, 0.0f);
            m_pFireAnim->SetVisible(true);
            FirePlay("transformFireIntro", 1);
            m_spriteShake.SetIntensity(40.0f);
            m_spriteShake.SetDuration(0.2f);
            // Equal end points hold the boss in place while the fire burns, although
            // kStateSummonFire keeps advancing the tween.
            m_moveFrom = m_moveTo = GetPosition();
            Sound(446);
            Sound(447);
            StartFlashBox();
            break;
        case kStateSummonFire:
            StartStars(kSummonedStarsWidth);
            Debris::SpawnDarkBurst(m_env, GetPosition());
            FirePlay("transformFire", -1);
            m_pAnim->SetVisible(false);
            Sound(723);
            Shake(0.2f, -1.0f);
            Shake(16.0f, 0.3f);
            break;
        case kStateHover:
            StopStars();
            StartSparkle();
            FirePlay("transformFireOutro", 1);
            m_pAnim->SetVisible(true);
            Play("teleport", -1, 1.0f, true);
            m_pAnim->m_localOffset = m_spriteOffset;
            // Stops the lasting rumble from kStateSummonFire before the next shake is added.
            if (m_env->m_camera) m_env->m_camera->ClearShakes();
            Shake(8.0f, 1.5f);
            TrailOn(3, false);
            Sound(108);
            m_moveTween.Init(2, 1.0f);
            m_bobTween.Init(2, 1.0f);
            m_moveFrom = GetPosition();
            m_moveTo = GetPosition() - qzVec3(0.0f, 0.8f, 0.0f);
            m_landedSound = false;
            break;
        case kStateStruck:
            Play("death", -1, 1.5f);
            m_moveTween.Init(2, 1.0f);
            // The bob ends at 0.8 s and also ends the state, so the sideways move, timed for 1 s,
            // is cut off shortly before its end.
            m_bobTween.Init(2, 0.8f);
            m_moveFrom = GetPosition();
            m_moveTo = GetPosition() + qzVec3(1.6f, -1.6f, 0.0f);
            TrailOff();
            m_spriteShake.SetIntensity(3.0f);
            break;
        case kStateStunned: m_spriteShake.SetIntensity(3.0f); break;
        default: break;
    }
}

void DarkAcolyteBoss::UpdateSummoned(int32_t state, float t, float dt) {
    // Shakes the sprite around its rest offset and leaves the body's position alone.
    auto jitter = [&](float scale) {
        m_spriteShake.Update(m_frameDt);
        const qzVec3 s = m_spriteShake.GetOffset() * scale;
        m_pAnim->m_localOffset = m_spriteOffset + qzVec3(s.x, s.y, 0.0f);
    };
    const bool overlayDone = !m_pFireAnim->IsPlaying() || !m_pFireAnim->GetBank();
    switch (state) {
        case kStateFireIntro:
            if (overlayDone) RequestState(kStateSummonFire);
            break;
        case kStateSummonFire: {
            DarkFireCues(false);
            m_moveTween.Advance(dt);
            LerpPosition(true, false);
            m_spriteShake.Update(m_frameDt);
            // The shaking grows from 0.06 to 0.10 over the 2 s that this state lasts.
            const qzVec3 s = m_spriteShake.GetOffset() * (t * 0.02f + 0.06f);
            m_pFireAnim->m_localOffset = m_spriteOffset + qzVec3(s.x, s.y, 0.0f);
            if (t > 2.0f) {
                Shake(16.0f, 0.3f);
                RequestState(kStateHover);
            }
            break;
        }
        // Makes no request of its own, so the boss goes on hovering until another state is asked
        // for.
        case kStateHover:
            if (!m_hoverStarted) {
                if (t > 0.3f) {
                    if (m_env->m_camera) m_env->m_camera->ClearShakes();
                    m_moveTween.Advance(dt);
                    m_bobTween.Advance(dt);
                    LerpPosition(true, true);
                    m_pAnim->m_localOffset = m_pFireAnim->m_localOffset = m_spriteOffset;
                } else {
                    jitter(0.06f);
                    m_pFireAnim->m_localOffset = m_pAnim->m_localOffset;
                    SetPosition(m_moveFrom);
                }
            }
            if (overlayDone && m_pFireAnim->m_visible) {
                if (!m_landedSound) Sound(kSoundLand);
                m_landedSound = true;
                m_pFireAnim->SetVisible(false);
            }
            m_moveTween.Advance(dt);
            m_bobTween.Advance(dt);
            LerpPosition(true, true);
            // When the approach is over the end points are set again for the endless bob. Both
            // have the same x, so the finished move tween holds the boss still sideways.
            if (!m_hoverStarted && m_moveTween.IsDone()) {
                m_hoverStarted = true;
                m_moveFrom = m_moveTo = GetPosition();
                m_moveTo.y = GetPosition().y - 0.8f;
                m_bobUp = true;
                m_bobTween.Init(18, 1.0f);
            }
            // Each time a bob ends, its target becomes the new start and the direction is
            // reversed. From a height of 10 the boss goes to 9.2, back to 10 and down to 9.2
            // again. The restart above comes first, so the first swing is not skipped.
            if (m_bobTween.IsDone()) {
                m_moveFrom.y = m_moveTo.y;
                m_moveTo.y += m_bobUp ? 0.8f : -0.8f;
                m_bobTween.Init(18, 1.0f);
                m_bobUp = !m_bobUp;
            }
            if (overlayDone && m_moveTween.IsDone()) {
                m_pAnim->m_localOffset = m_pFireAnim->m_localOffset = m_spriteOffset;
                TrailOff();
                m_pFireAnim->SetVisible(false);
            }
            break;
        case kStateStruck:
            m_moveTween.Advance(dt);
            m_bobTween.Advance(dt);
            LerpPosition(true, true);
            if (m_bobTween.IsDone()) RequestState(kStateStunned);
            // Comes after the move so the sprite shakes about the new position; kStateStunned
            // carries on with the same strength.
            jitter(0.5f);
            break;
        case kStateStunned: jitter(0.5f); break;
        default: break;
    }
}
