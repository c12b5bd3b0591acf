/*
 * Drives a crowned boss by a state machine, in a stage fight with a sliding door, in a coronation
 * fight on rising pillars, or as a frozen guest at a round table. OnStateEnter sets up a state's
 * animation, speed, gravity and tween; OnStateUpdate watches for its end and requests the next
 * one. Fighting states lead back to kStateDecide, where Decide deals attacks from a shuffled bag
 * of three with hops between them. Leap, dash, lift and hover share one pair of path points, so
 * each sets them on entry. BeginFight must come before the attacks, since it measures the room box
 * they use.
 */
#include "bosses/KingOstrelBoss.h"

#include <algorithm>
#include <cmath>

#include "bosses/BossRoundTable.h"
#include "bosses/BossSpawn.h"
#include "bosses/KingOstrelGround.h"
#include "bosses/KingTrumpeters.h"
#include "bosses/ShineSparkle.h"
#include "bosses/TrumpetCard.h"
#include "bosses/ViewCover.h"
#include "combat/Debris.h"
#include "enemies/FlyingRatPropeller.h"
#include "hud/HUD.h"
#include "hud/HealthHUD.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "save/SessionManager.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/NamedSoundEvents.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzSpawnPoint.h"

namespace {
namespace king_ostrel_boss {
constexpr float kDepth = 2.0f;
constexpr float kBodyGravityScale = 3.0f;
// Half extents of the body when the animation bank has no world_collision rectangle to build it
// from.
const qzVec3 kFallbackHalf(1.2f, 1.8f, 0.5f);
constexpr float kGravity = -64.0f, kJumpGravity = -96.0f;
// Within this distance of the view's side edges kStateDecide turns him inward. With a view half
// width of 15 that starts 10 from the camera's centre.
constexpr float kEdgeMargin = 5.0f;
constexpr float kDoorSpeed = 20.0f;
constexpr float kPillarSpacing = 3.2f;
const qzVec3 kPillarOffset(3.1f, 4.8f, 0.0f);
// Used twice by UpdateThrone: as the downward acceleration and as the layer height at which the
// falling throne is hidden.
constexpr float kThroneFall = -32.0f;
// During a coronation dash, a side contact closer to the room's edge than this counts as the outer
// wall and is not climbed.
constexpr float kClimbMargin = 3.36f;
constexpr float kRatLiftBelowTop = 5.6f;
constexpr uint32_t kWhite = 0xffffffffu;
constexpr int32_t kSoundJump = NamedSoundEvents::Id("EFFECT_KINGOSTREL_JUMP");
constexpr int32_t kSoundDash = NamedSoundEvents::Id("EFFECT_KINGOSTREL_DASH");
constexpr int32_t kSoundSwipe = NamedSoundEvents::Id("EFFECT_KINGOSTREL_SWIPE");
constexpr int32_t kSoundLand = NamedSoundEvents::Id("EFFECT_KINGOSTREL_LAND");
constexpr int32_t kSoundPose = NamedSoundEvents::Id("EFFECT_KINGOSTREL_POSE");
constexpr int32_t kSoundHop = NamedSoundEvents::Id("EFFECT_WEIGHTED_PLATFORM_JUMPOFF");
constexpr int32_t kSoundDoor = NamedSoundEvents::Id("EFFECT_ENEMY_BOSS_DOOR_SLIDE");
constexpr int32_t kSoundDoorShut = NamedSoundEvents::Id("EFFECT_EXPLODE_MEDIUM");
constexpr int32_t kSoundDie = NamedSoundEvents::Id("EFFECT_M_BOSS_DIE");
constexpr int32_t kSoundLargeLand = NamedSoundEvents::Id("EFFECT_ENEMY_LARGE_LAND");
constexpr int32_t kSoundCards = NamedSoundEvents::Id("EFFECT_CROWBOMBER_DROP");
constexpr int32_t kSoundTurn = NamedSoundEvents::Id("VOROZER_SFX_PROPRAT_CHANGE_DIR");
constexpr int32_t kSoundRatDie = NamedSoundEvents::Id("EFFECT_FLYINGRAT_DIE");
constexpr int32_t kSoundLift = NamedSoundEvents::Id("EFFECT_SHOP_WINDOW_SLIDE_DOWN");
constexpr int32_t kSoundQuake = NamedSoundEvents::Id("EFFECT_ENCHANTRESS_SCREENSHAKE");
constexpr int32_t kMusic = NamedSoundEvents::Id("MUSIC_KINGOSTREL");
// Stops the build when one of the names above yields no positive id, instead of leaving a sound
// silently absent at run time.
static_assert(kSoundJump > 0 && kSoundDash > 0 && kSoundSwipe > 0 && kSoundLand > 0 && kSoundPose > 0 &&
                  kSoundHop > 0 && kSoundDoor > 0 && kSoundDoorShut > 0 && kSoundDie > 0 && kSoundLargeLand > 0 &&
                  kSoundCards > 0 && kSoundTurn > 0 && kSoundRatDie > 0 && kSoundLift > 0 && kSoundQuake > 0 &&
                  kMusic > 0,
              "the crowned boss's sounds are named events");

// A tween from 0 to 1.
void StartTween(qzTween& tween, uint32_t curve, float duration) {
    tween.m_start = 0.0f;
    tween.m_change = 1.0f;
    tween.Init(curve, duration);
}
}  // namespace king_ostrel_boss
}  // namespace

namespace kob = king_ostrel_boss;

// Armed by the constructor and kept through the intro, until the first kStateDecide replaces it
// with kHit.
const HitDesc KingOstrelBoss::kOpeningHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.1f, 0x2);
const HitDesc KingOstrelBoss::kHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);
// Differs from kHit only in its first value, 2 against 1. The swipe arms it in both fights, the
// leap only in the coronation.
const HitDesc KingOstrelBoss::kCoronationHit = HitRow(2.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);

// The order matters: m_coronation decides which layers and pillars are looked up, and the
// animation must exist before the body, which may be cut from its world_collision rectangle, and
// before the combat core and silhouette, which keep a pointer to it.
KingOstrelBoss::KingOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("KingOstrelBoss", env, spawnPoint, position) {
    m_objectType = kObjectType;
    kob::StartTween(m_depthTween, qzTween::kLinear, 0.5f);
    m_depthTween.m_t = 1.0f;  // finished until the fight starts it
    kob::StartTween(m_pathTween, qzTween::kLinear, 1.0f);
    // Left at its end as well; leap, dash and lift start it anew when they are entered.
    m_pathTween.m_t = 1.0f;
    m_stateMachine.RequestState(kStateIntroWait);

    const uint32_t playerType = PlayerSave::ActiveSlot().uPlayerType;
    // The player type of the active save slot picks the fight: 2 and 3 get the coronation, every
    // other value the stage fight.
    m_coronation = playerType == 2 || playerType == 3;
    m_cullMode = 0;
    m_dropsEssence = true;
    m_palette = kPalette;
    const char* bank = BodySwap::GetAnimBankPath(0, kBankRow);
    if (qzFileReader::IsInData(bank)) {
        AddWorldAnim(bank, kob::kDepth);
        m_pAnim->Play("wait", -1, 0.0f);
    } else {
        LogLevelNode(spawnPoint, "KingOstrelBoss: the bank \"%s\" is not in the data; the boss has no look", bank);
        // An empty component takes the place of the missing look, so later code may use m_pAnim
        // without a null test. Play, Played and Point ask for the bank instead.
        m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kob::kDepth);
        m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        AddComponent(m_pAnim, true);
    }
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(kPalette, true);
    }
    // The stage fight slides the door, the coronation drops the throne: a level without its layer is logged and
    // the boss leaves the stage's layers alone.
    m_throneLayer = m_coronation ? StageLayer::Find(env, "THRONE", spawnPoint)
                                 : (env->GetLayerManager() ? env->GetLayerManager()->FindLayer("THRONE") : -1);
    float drawScale = 0.0f;
    // Only the depth is wanted; the scale is read because the call hands it back too, and is then
    // dropped.
    if (m_throneLayer > 0) StageLayer::GetDepth(env, m_throneLayer, &m_throneDepth, &drawScale);
    // A challenge that resizes him draws him at depth 0: his throne's depth would misplace the larger sprite.
    SessionManager* session = SessionManager::Exists() ? SessionManager::Get() : nullptr;
    if (session && (session->IsNameCodeActive(kNameCodeDoubleSize) || session->IsNameCodeActive(kNameCodeQuadSize))) {
        m_throneDepth = 0.0f;
    }
    // The coronation and the frozen guest have no door to slide, so they never look the layer up.
    if (!m_coronation && !IsFrozen()) m_doorLayer = StageLayer::Find(env, "PF_DOOR", spawnPoint);
    // He starts out sorted at his throne's depth. BeginFight starts m_depthTween, and
    // OnStateUpdate then fades this bias to 0.
    m_pAnim->m_sprite.m_depthBias = m_throneDepth;

    qzPhysicsCharacter* body;
    if (m_pAnim->GetBank() && m_pAnim->FindPropertyByName("world_collision")) {
        body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld,
                                                  nullptr, kob::kBodyGravityScale, 0);
    } else {
        body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kob::kFallbackHalf, this,
                                               kob::kBodyGravityScale, 0, true);
    }
    body->SetFilter(kCategory, kMask);
    body->m_pContactListener = this;
    m_pBody = body;
    AttachPhysics(body);
    SetPosition(position);

    const char* eating = BodySwap::GetAnimBankPath(0, kEatingBankRow);
    // The frozen guest gets a second sprite for eating at the table, provided its bank is in the
    // data; StandGuestUp and FlingGuest receive it later.
    if (IsFrozen() && qzFileReader::IsInData(eating)) {
        m_pEatingAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_pEatingAnim->SetAnb(eating);
        m_pEatingAnim->Play("idle", -1, 1.0f);
        // Only the scale follows the boss. The position is set by hand below, so the eating sprite
        // stays in place when his body moves.
        m_pEatingAnim->SetParent(&m_transform, qzRenderComponent::kSync_Scale);
        qzBox room;
        if (env->m_camera) room = env->m_camera->GetBoundsAt(position, true);
        // Sits 1.6 above the lower edge of the view taken at his spawn position: with a centre y
        // of 0 and a half height of 9 that is -7.4. Without a camera the box keeps its default
        // values.
        m_pEatingAnim->m_position = qzVec3(position.x, room.m_centre.y - room.m_halfExtents.y + 1.6f, 7.0f);
        AddComponent(m_pEatingAnim, true);
    }

    m_combat.Init(env, m_pAnim, env->m_bTwoPlayer ? kTwoPlayerHealth : kHealth, 2, 1);
    SetHit(kOpeningHit);
    // Stays 0 through the intro; BeginFight sets both the attack and the defence mask.
    m_combat.SetDefenseMask(0);
    AddComponent(&m_combat, false);
    m_enemyFlags = kFlags;
    m_pFlash = new qzShapeDraw(qzRenderPass::Get(qzRenderPass::kPass_Screen), 2, 0);
    AddComponent(m_pFlash, true);

    // BeginFight writes 1 into this spawn value, so a boss built again from the same spawn point
    // leaves out his spoken line. The walk, the reveal and the door still play.
    m_skipIntro = (spawnPoint && spawnPoint->m_objectValues[0] >= 1.0f) || env->m_mode == 3;

    if (m_coronation) {
        m_pAnim->SetVisible(true);
        const std::vector<KingOstrelGround*> row =
            KingOstrelGround::BuildThroneRoomRow(env, position, kob::kPillarSpacing, kob::kPillarOffset);
        // A short row leaves its missing places empty: the rise and the throne's fall skip them.
        if (row.size() != size_t(kPillarCount)) {
            LogLevelNode(spawnPoint, "KingOstrelBoss: %zu floor pillars built, %d expected", row.size(), kPillarCount);
        }
        for (size_t i = 0; i < row.size() && i < size_t(kPillarCount); ++i) qzEntityRef::Set(&m_pillars[i], row[i]);
        // BeginFight opens with a pair of hops of its own. Starting the count at 1, with the leap
        // first in the bag, lets the first Decide go straight to that attack.
        m_jumpCount = 1;
    }

    m_knockback.m_pPhysics = body;
    m_knockback.m_pEnv = env;
    AddComponent(&m_knockback, false);
    m_deathFlash.Attach(this, int32_t(playerType));
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    ApplyChallengeHealth();
    m_hitCount = 0;
    m_bobAmplitude = 0.4f;
    CreateCharacter();
}

// These components are members of this object and are destroyed before the base destructor runs,
// so they are taken off the entity first. The pillar references are released here as well.
KingOstrelBoss::~KingOstrelBoss() {
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_deathFlash);
    RemoveComponent(&m_knockback);
    for (qzEntityRef& pillar : m_pillars) qzEntityRef::Set(&pillar, nullptr);
}

// ---- Small operations ----

qzPhysicsCharacter* KingOstrelBoss::Body() const { return m_pBody ? m_pBody->AsCharacter() : nullptr; }

// Replaces both axes. A state that wants to keep the sideways pull has to pass the body's current
// m_gravity.x back in.
void KingOstrelBoss::SetGravity(float x, float y) {
    if (qzPhysicsCharacter* body = Body()) body->m_gravity = qzVec3(x, y, 0.0f);
}

// Replaces both axes and clears z; callers keep one axis by passing the matching part of
// Velocity().
void KingOstrelBoss::SetVelocity(float x, float y) {
    if (qzPhysicsCharacter* body = Body()) body->SetVelocity(x, y, 0.0f);
}

// Without a body the result is zero, which also passes the "y <= 0" tests that end a rise.
qzVec3 KingOstrelBoss::Velocity() const {
    const qzPhysicsCharacter* body = Body();
    return body ? body->GetVelocity() : qzVec3();
}

bool KingOstrelBoss::OnGround() const { return m_pBody && m_pBody->IsGrounded(); }

// Does nothing without a bank; Played then reports true, so states that wait for a sequence still
// move on.
void KingOstrelBoss::Play(const char* sequence, int32_t loops, float speed) {
    if (m_pAnim->GetBank()) m_pAnim->Play(sequence, loops, speed);
}

bool KingOstrelBoss::Played() const { return !m_pAnim->GetBank() || !m_pAnim->IsPlaying(); }

// Falls back to the zero vector when the bank or the named point is absent, so things spawned from
// it appear at his own position plus the caller's offsets.
qzVec3 KingOstrelBoss::Point(const char* name) const {
    return m_pAnim->GetBank() && m_pAnim->FindPropertyByName(name) ? m_pAnim->GetPropertyPoint(name) : qzVec3();
}

void KingOstrelBoss::Sound(int32_t id) { m_sound.Play(0, id); }

void KingOstrelBoss::Shake(float intensity, float duration) {
    if (m_env->m_camera) m_env->m_camera->AddShake(intensity, duration);
}

// Asking for the state he is already in is ignored, so tests that stay true over several frames do
// not restart it.
void KingOstrelBoss::Request(int32_t state) {
    if (GetState() != state) RequestState(state);
}

// The rows are constants that cannot name an instance, so the source is written into the live hit
// info after SetAttack. States that later raise the damage there change only the live copy, and
// the next SetHit puts the row's own values back.
void KingOstrelBoss::SetHit(const HitDesc& desc) {
    m_combat.SetAttack(desc);
    m_combat.m_pHitSource = this;
    m_combat.GetAttackHitInfo().desc.source = this;
}

qzVec3 KingOstrelBoss::CameraCentre() const {
    qzVec3 at;
    GetCameraPosition(at);
    return at;
}

qzVec3 KingOstrelBoss::ViewHalf() const {
    return m_env->m_camera ? m_env->m_camera->GetViewRect().m_halfExtents : qzVec3();
}

void KingOstrelBoss::PlaceDoor() {
    qzLayerManager* layers = m_env->GetLayerManager();
    if (layers && m_doorLayer != StageLayer::kNoLayer) layers->SetLayerPosition(m_doorLayer, m_doorPos);
}

// The cast holds because the constructor fills m_pillars from a row of KingOstrelGround alone. The
// index is not checked, and a place left empty by a short row gives null, which callers must test.
KingOstrelGround* KingOstrelBoss::Pillar(int32_t index) const {
    return static_cast<KingOstrelGround*>(m_pillars[index].Get());
}

// Moves (or, with move false, places) the boss at the path's point for the tween's advanced value.
void KingOstrelBoss::Follow(bool move) {
    // Moving asks for the speed that covers the whole gap in one frame: 0.5 units at a dt of 1/60
    // gives 30 units per second. A dt of zero would divide by zero, so that frame places him
    // directly.
    const float dt = m_frameDt;
    m_pathTween.Advance(dt);
    const qzVec3 target = qzVec3Lerp(m_pathFrom, m_pathTo, m_pathTween.m_value);
    if (move && dt > 0.0f) Move((target - GetPosition()) * (1.0f / dt));
    else SetPosition(target);
}

// ---- Combat ----

uint32_t KingOstrelBoss::GetHitResponse(const HitInfo& hit) {
    // EnterDefeat sets the flag, so hits after his defeat get no response.
    if (m_invulnerable) return 0;
    return Enemy::GetHitResponse(hit);
}

// With flag 0x2 the attacker's position tells the side the hit came from, otherwise the hit's
// direction does. A hit from the right gives side -1 and pushes him left at 15 for a sixth of a
// second; attack kind 4 does not push. m_hitCount goes up for every hit and is what ends the rat
// hover early.
void KingOstrelBoss::OnDamaged(HitInfo& hit) {
    ++m_hitCount;
    const bool fromRight = (hit.desc.flags & 0x2) ? (hit.desc.source && hit.desc.source->GetPosition().x > GetPosition().x)
                                                   : hit.desc.direction.x < 0.0f;
    if (hit.desc.attackKind != 4) {
        const float side = fromRight ? -1.0f : 1.0f;
        m_knockback.Start(15.0f * side, 1.0f / 6.0f, 100.0f * side);
    }
    const int32_t state = GetState();
    const float t = m_stateMachine.GetStateTime();
    // A hit breaks off the walk, sending him back to choose again before he reaches a hero.
    if (state == kStateWalk) Request(kStateDecide);
    // The proclamation can be broken only after a short grace time, 0.1 s in the coronation and 1
    // s in the stage fight, and then skips its outro. m_recoil lengthens the next pause; in the
    // coronation only attack kind 27 earns that.
    if (state == kStateProclaim && t >= (m_coronation ? 0.1f : 1.0f)) {
        m_recoil = !m_coronation || hit.desc.attackKind == 27;
        Request(kStateDecide);
    }
    Enemy::OnDamaged(hit);
}

void KingOstrelBoss::OnAttackLanded(CombatCore* victim, uint32_t flags) {
    // Only noted here; UpdateDash turns it into the slash and the flash on its next run.
    if (GetState() == kStateSamuraiDash) m_slashHit = true;
    Enemy::OnAttackLanded(victim, flags);
}

bool KingOstrelBoss::IsOverPit(const qzVec3& point) {
    // A zero vector stands for his own position, so the exact origin cannot be asked about.
    const qzVec3 from = (point.x == 0.0f && point.y == 0.0f && point.z == 0.0f) ? GetPosition() : point;
    if (!m_env->m_physicsWorld) return true;
    const qzVec3 to = from - qzVec3(0.0f, 128.0f, 0.0f);
    qzRayCastResult ray;
    m_env->m_physicsWorld->RayCast(ray, from, to, 1, 0);
    if (!ray.m_hit) return true;
    // Turns the ray's fraction back into a height. From y 10 a fraction of 0.25 over 128 units
    // gives 10 - 32 = -22. Ground lying below the room's bottom still counts as a pit, as does a
    // ray that meets nothing.
    const float hitY = from.y + (to.y - from.y) * ray.m_closestFraction;
    return hitY < RoomBottom();
}

// ---- The decision and the attacks ----

int32_t KingOstrelBoss::PitGroupSize(float ratio) {
    // The lower his health, the smaller the group, and so the more pillars RaisePillars singles
    // out. A ratio of 0.35 gives 3, 0.5 gives 4, and exactly 0.7 already gives 6.
    if (ratio <= 0.15f) return 2;
    if (ratio <= 0.35f) return 3;
    if (ratio < 0.7f) return 4;
    return 6;
}

void KingOstrelBoss::Decide() {
    m_recoil = false;
    // A repeated dash returns before the hop count and the bag are touched, so it costs no turn of
    // either.
    if (m_dashAgain) {
        Request(kStateSamuraiIntro);
        return;
    }
    // Each trip through here is a pair of hops that ends back in Decide. Dash and proclamation
    // wait for two such pairs. The leap waits for one, because its own case below begins with
    // another pair, so two pairs come before each kind of attack.
    if (m_jumpCount == 0 || (m_jumpCount == 1 && m_pattern[m_patternIndex] != kBagLeap)) {
        ++m_jumpCount;
        m_secondJump = m_leapAfterJumps = false;
        Request(kStateJumpRise);
        return;
    }
    m_jumpCount = 0;
    switch (m_pattern[m_patternIndex]) {
        case 0:
        case 1:
            m_secondJump = false;
            // Makes kStateJumpLand go on to kStateLeap after the second hop instead of returning
            // to kStateDecide.
            m_leapAfterJumps = true;
            Request(kStateJumpRise);
            break;
        case kBagDash: Request(kStateSamuraiIntro); break;
        case kBagProclaim: Request(kStateProclaimIntro); break;
        default: break;
    }
    // After three attacks the bag is refilled and mixed by six random swaps. Each attack thus
    // comes once in every three, though the last of one bag may be the first of the next.
    if (++m_patternIndex == 3) {
        m_patternIndex = 0;
        m_pattern[0] = kBagLeap, m_pattern[1] = kBagDash, m_pattern[2] = kBagProclaim;
        for (int32_t i = 0; i < 6; ++i) {
            const int32_t a = int32_t(qzRandomInt() % 3u), b = int32_t(qzRandomInt() % 3u);
            if (a != b) std::swap(m_pattern[a], m_pattern[b]);
        }
    }
}

// Finds the pillar nearest to him, then splits the row into groups and singles out one random
// pillar in each. Empty places are skipped throughout.
void KingOstrelBoss::RaisePillars() {
    const float x = GetPosition().x;
    int32_t nearest = 0;
    float best = 10000.0f;
    for (int32_t i = 0; i < kPillarCount; ++i) {
        const KingOstrelGround* pillar = Pillar(i);
        if (!pillar) continue;
        const float d = std::fabs(pillar->GetPosition().x - x);
        if (d < best) best = d, nearest = i;
    }
    const int32_t g = PitGroupSize(m_combat.GetHealthRatio());
    int32_t sunk = 0;
    for (int32_t i = 0; i < kPillarCount; ++i) {
        // Picks anew at the start of each group: with g = 3, index 0 chooses from 0 to 2 and index
        // 3 from 3 to 5. If the last group is short, the choice can fall past the row's end, and
        // then no pillar of that group is singled out.
        if (i % g == 0) sunk = i + int32_t(qzRandomInt() % uint32_t(g));
        // The second value grows by 0.1 for each place away from the nearest pillar: with nearest
        // 4, pillar 7 gets 0.3.
        if (KingOstrelGround* pillar = Pillar(i)) pillar->Rise(i == sunk, 0.1f * float(std::abs(i - nearest)));
    }
}

// Places three heralds on each side, one unit inside the view's edges, and tells them what to
// burst: confetti in the stage fight, cards or rats in the coronation.
void KingOstrelBoss::CallHeralds() {
    const qzVec3 centre = CameraCentre();
    const float halfWidth = ViewHalf().x;
    int32_t kind = KingTrumpeters::kBurstConfetti;
    if (m_coronation) {
        int32_t rats = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            rats += child->m_objectType == OBJECTTYPE_FLYING_RAT && !child->IsDead();
        });
        // Even counts give cards and odd counts rats, but a level that already holds more than
        // kRatCrowd living rats gets cards again.
        kind = (m_proclamationCount % 2 == 0 || rats > kRatCrowd) ? KingTrumpeters::kBurstCards
                                                                   : KingTrumpeters::kBurstRats;
    }
    for (int32_t k = 0; k < 6; ++k) {
        const bool left = k < 3;
        // Counts from the bottom up on both sides. For k = 4 the herald is on the right with i =
        // 1: 3.1 above the camera's centre, 0.1 further along z, with a delay value of 0.2 and a
        // depth bias of -3.
        const int32_t i = left ? k : k - 3;
        const float x = centre.x + (left ? -1.0f : 1.0f) * (halfWidth - 1.0f);
        const qzVec3 at(x, centre.y + 2.0f + 1.1f * float(i), GetPosition().z + 0.1f * float(i));
        auto* herald = new KingTrumpeters(m_env, at, left, uint32_t(3 - i), 0.1f * float(3 - i));
        herald->m_burstKind = kind;
        if (qzAnimComponent* anim = herald->GetAnim()) anim->m_sprite.m_depthBias = -1.0f - 2.0f * float(2 - i);
        qzEntity::AddChild(m_env->GetRootEntity(), herald);
    }
    // Raised after the kind is chosen, so the next call sees the other parity.
    ++m_proclamationCount;
}

void KingOstrelBoss::ThrowCards() {
    Sound(kob::kSoundCards);
    const float side = IsFacingLeft() ? -1.0f : 1.0f;
    const char* pockets[2] = {"pocket_left", "pocket_right"};
    for (int32_t c = 0; c < 2; ++c) {
        const qzVec3 spawn = GetPosition() + m_pAnim->m_localOffset + Point(pockets[c]);
        auto* card = new TrumpetCard(m_env, spawn, qzVec3(), c == 0, 0.0f, false);
        // The two cards fly apart, and the signs follow his facing as the pockets do: facing right
        // the first goes to -5, facing left to +5.
        card->Knock(qzVec3((c == 0 ? -5.0f : 5.0f) * side, 4.0f, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), card);
    }
}

void KingOstrelBoss::ReleaseRat() {
    const qzVec3 q = GetPosition() + Point("rat_point") - m_pAnim->m_localOffset;
    auto* rat = new FlyingRatPropeller(m_env, q, IsFacingLeft());
    qzEntity::AddChild(m_env->GetRootEntity(), rat);
    Debris::SpawnDeadRat(m_env, q);
}

void KingOstrelBoss::AimAtNearest() {
    qzVec3 at;
    NearestPlayerPosition(at);
    // Aims 3.2 units in front of the hero, on the side the hero faces: a hero at x 10 looking
    // right gives 13.2.
    m_aimPoint = at + qzVec3(IsNearestPlayerFacingRight() ? 3.2f : -3.2f, 0.0f, 0.0f);
}

// In the hover the y of m_pathFrom and m_pathTo hold offsets around m_hoverCentre, not world
// heights. Each new swing starts where the last one ended, which keeps the bob from jumping.
void KingOstrelBoss::UpdateHoverBob() {
    m_bobTween.Advance(m_frameDt);
    m_bobOffset = m_pathFrom.y + (m_pathTo.y - m_pathFrom.y) * m_bobTween.m_value;
    if (m_bobTween.IsDone()) {
        kob::StartTween(m_bobTween, qzTween::kQuad * 4u + qzTween::kInOut, qzRandomRange(0.2f, 0.3f));
        m_pathFrom.y = m_pathTo.y;
        m_pathTo.y = qzRandomRange(-m_bobAmplitude, m_bobAmplitude);
    }
}

// Steers by facing alone: he turns toward the aim point, a sideways gravity of 20 pulls him that
// way, and the speed is capped at 12, so he overshoots and swings back. Cards and a fresh aim run
// on their own random timers.
void KingOstrelBoss::UpdateHover(float dt) {
    m_cardTimer -= dt;
    if (m_cardTimer <= 0.0f) {
        m_cardTimer = qzRandomRange(1.1f, 1.2f);
        ThrowCards();
    }
    m_aimTimer -= dt;
    if (m_aimTimer <= 0.0f) {
        AimAtNearest();
        m_aimTimer = qzRandomRange(0.3f, 0.4f);
    }
    const bool wasLeft = IsFacingLeft();
    FaceTowardX(m_aimPoint.x);
    m_turnCooldown -= dt;
    // The cooldown keeps quick flips around the aim point from arming the sound again within 0.1
    // s.
    if (m_turnCooldown <= 0.0f && wasLeft != IsFacingLeft()) {
        m_turnCooldown = 0.1f;
        m_turnSoundDelay = 0.6f;
        m_turnFacingLeft = IsFacingLeft();
    }
    // The propeller's turn sound comes late, and only when he has not turned back meanwhile.
    if (m_turnSoundDelay > 0.0f && IsFacingLeft() == m_turnFacingLeft) {
        m_turnSoundDelay -= dt;
        if (m_turnSoundDelay <= 0.0f) Sound(kob::kSoundTurn);
    } else {
        m_turnSoundDelay = 0.0f;
    }
    if (qzPhysicsCharacter* body = Body()) {
        body->m_gravity.x = ApplyFacing(20.0f);
        qzVec3 v = body->GetVelocity();
        body->SetVelocity(std::clamp(v.x, -12.0f, 12.0f), v.y, v.z);
    }
    UpdateHoverBob();
    const qzVec3 at = GetPosition();
    // The height is set outright each frame from the hover centre and the bob; only the sideways
    // motion is left to the body.
    SetPosition(qzVec3(at.x, m_hoverCentre.y + m_bobOffset, at.z));
    // Ends after six seconds or on the third hit, counted from the start of the hover.
    if (m_stateMachine.GetStateTime() > 6.0f || m_hitCount > 2) Request(kStateRatRelease);
}

// Carries him along the dash path. The first hit that lands starts the slash and a white flash
// over the view, lasting about three frames at 60 frames per second; the dash itself runs on to
// its end.
void KingOstrelBoss::UpdateDash(float dt) {
    if (m_slashHit && !m_slashStarted) {
        Play("samuraiSlash", 1);
        m_slashStarted = true;
        m_flashTimer = 0.05f;
    }
    if (m_flashTimer > 0.0f) {
        if (m_pFlash) DrawViewCover(*m_pFlash, m_env->m_camera, m_roomBox, kob::kWhite);
        m_flashTimer -= dt;
    } else {
        m_flashTimer = 0.0f;
    }
    // The slash plays once and then gives way to its loop sequence for the rest of the dash.
    if (m_slashStarted && m_pAnim->IsSequence("samuraiSlash") && !m_pAnim->IsPlaying()) Play("samuraiSlashLoop", 1);
    if (!m_coronation) {
        Follow(false);
    } else {
        const float x = GetPosition().x;
        const float left = m_roomBox.m_centre.x - m_roomBox.m_halfExtents.x;
        const float right = m_roomBox.m_centre.x + m_roomBox.m_halfExtents.x;
        const bool walled = m_pBody && (m_pBody->m_touchingFlags & (kTouching_Left | kTouching_Right));
        // Side contact away from the room's edges is taken for a pillar that stands in the way.
        // Follow is not called on such a frame, so the tween does not advance and no part of the
        // path is lost to the climb.
        if (walled && x > left + kob::kClimbMargin && x < right - kob::kClimbMargin) {
            // Over a raised pillar: climb it this frame, the path waits.
            if (m_pBody) m_pBody->ClearExtraVelocity();
            Move(qzVec3(ApplyFacing(5.0f), 50.0f, 0.0f));
        } else {
            // The path takes over his present height; otherwise Follow would pull him back to the
            // level at which the dash began.
            m_pathFrom.y = m_pathTo.y = GetPosition().y;
            Follow(true);
        }
    }
    if (m_pathTween.IsDone()) Request(kStateSamuraiOutro);
}

// Runs in every coronation update, whatever the state, and handles both the throne's fall and his
// own rescue from a pit.
void KingOstrelBoss::UpdateThrone(float dt) {
    const KingOstrelGround* fifth = Pillar(5);
    // The throne falls once the pillar at index 5 has left its home height. The flag is never
    // cleared here, so the pillar's return does not stop the fall.
    if (fifth && fifth->GetPosition().y != fifth->m_homePos.y) m_throneFalling = true;
    if (m_throneFalling && m_throneLayer != StageLayer::kNoLayer) {
        qzLayerManager* layers = m_env->GetLayerManager();
        if (m_thronePos.y > kob::kThroneFall) {
            const float a = kob::kThroneFall;
            // Half of the speed gain comes before the move and half after it, which keeps the fall
            // nearly the same at different frame rates. From rest with dt 0.1: speed -1.6,
            // position -0.16, then speed -3.2.
            m_throneVel.y += 0.5f * a * dt;
            m_thronePos.y += m_throneVel.y * dt;
            m_throneVel.y += 0.5f * a * dt;
            if (layers) layers->SetLayerPosition(m_throneLayer, m_thronePos);
        } else {
            StageLayer::SetVisible(m_env, m_throneLayer, false);
        }
    }
    // Dropping below the room during the fight sends him to the rat lift. EnterDefeat clears
    // m_fightStarted, so a beaten boss is not lifted out again.
    if (m_fightStarted && GetPosition().y < RoomBottom()) Request(kStateRatLift);
}

// Moves him sideways at 8 and turns him round at walls while keeping his vertical speed. Callers
// repeat it each frame until IsOverPit finds ground below him.
void KingOstrelBoss::DriftOverPit() {
    if (m_pBody && (m_pBody->m_touchingFlags & (kTouching_Left | kTouching_Right))) FlipFacing();
    const qzVec3 v = Velocity();
    SetVelocity(ApplyFacing(8.0f), v.y);
}

// ---- The fight's start and end ----

void KingOstrelBoss::BeginFight() {
    // Reached from the door scene or straight from the drop, so it sets everything the fight needs
    // without relying on the intro having run.
    tqEnv* env = static_cast<tqEnv*>(m_env);
    kob::StartTween(m_depthTween, qzTween::kLinear, 0.5f);
    BossSpawn::RecordFightStart(kObjectType, m_spawnPoint, true, BossSpawn::kEveryRunFlag);
    if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 1.0f;
    // Gives back the control that kStateIntroWait took from the heroes.
    PlayerUtil::SetAllPlayersInputEnabled(true);
    m_secondJump = m_leapAfterJumps = false;
    RequestState(kStateJumpRise);
    if (HUD* hud = env->m_pHud[0]; hud && hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 1.0f;
    m_combat.SetAttackMask(1);
    m_combat.SetDefenseMask(2);
    if (qzAnbSpriteSet* set = m_pAnim->GetSpriteSet()) set->ReleaseTextures();
    qzGameCamera* camera = env->m_camera;
    // The frozen guest leaves the camera, the screen walls and the door as they are. For the
    // others the view is pinned to its bounds at his position.
    if (!IsFrozen()) {
        if (camera) {
            camera->SetOverrideBounds(camera->GetBoundsAt(GetPosition(), true));
            camera->SetOverrideActive(true);
        }
        env->SetScreenEdgeWalls(4);
        // Coming from kStateDrop the door has not slid, so it is put in its shut place here.
        m_doorPos.y = kDoorLow;
        PlaceDoor();
        env->SetScreenEdgeWalls(1.0f, 0.0f, 0.0f, 0.0f, 4, 0);
        Sound(kob::kSoundDash);
    }
    m_dashAgain = false;
    m_fightStarted = true;
    // The first bag has a fixed order, leap, dash, proclamation; shuffling begins when Decide
    // refills it.
    m_pattern[0] = kBagLeap, m_pattern[1] = kBagDash, m_pattern[2] = kBagProclaim;
    m_patternIndex = 0;
    // Measured for the frozen guest too, since the flash, the coronation dash and the rat lift all
    // read this box.
    if (camera) m_roomBox = camera->GetBoundsAt(GetPosition(), true);
    // Made once at most: a later start finds m_pKillFloor set. It is centred 8.8 below the room's
    // bottom.
    if (m_coronation && !m_pKillFloor && env->m_physicsWorld) {
        const qzVec3 at(m_roomBox.m_centre.x, RoomBottom() - 8.8f, 0.0f);
        m_pKillFloor = qzPhysicsUtils::CreateBox(env->m_physicsWorld, qzVec3(80.0f, 4.0f, 0.5f), at, this, 0.0f, 0x20, true);
        m_pKillFloor->SetFilter(0x20, 0);
        AddComponent(m_pKillFloor, true);
    }
}

// Throws him toward the camera's centre with his face turned away from the flight, and sends the
// crown the same way but faster, 15 against 10. Hits are then shut off in both directions before
// the death flash starts.
void KingOstrelBoss::EnterDefeat() {
    // Cleared first, so UpdateThrone cannot pull him out of his defeat into the rat lift.
    m_fightStarted = false;
    SpawnEssence();
    Play("deathIntro", -1);
    const qzVec3 at = GetPosition();
    float crownSpeed;
    if (CameraCentre().x >= at.x) {
        SetVelocity(10.0f, 20.0f);
        FaceLeft();
        crownSpeed = 15.0f;
    } else {
        SetVelocity(-10.0f, 20.0f);
        FaceRight();
        crownSpeed = -15.0f;
    }
    const qzVec3 p = Point("crown");
    auto* crown = new ShineSparkle(static_cast<tqEnv*>(m_env), qzVec3(at.x - p.x, at.y + p.y - 1.0f, at.z + p.z),
                                   qzVec3(crownSpeed, 25.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), crown);
    if (IsFrozen()) {
        // The beaten guest keeps the floor: with no mask at all he would drop out of the room and never land
        // back in his seat when the table flings him.
        if (m_pBody) m_pBody->SetFilter(0, BossRoundTable::kGuestFloorMask);
        if (crown->GetBody()) crown->GetBody()->SetFilter(0, 0);
    }
    if (m_coronation) SetGravity(0.0f, kob::kGravity);
    static_cast<tqEnv*>(m_env)->m_bossDefeated = 1;
    m_combat.m_bIgnoreHits = 1;
    m_invulnerable = true;
    m_combat.ClearAttackMask();
    m_deathFlash.Start(true);
    Sound(kob::kSoundDie);
}

// ---- The state machine ----

void KingOstrelBoss::OnStateEnter() {
    // Entry work happens once per state; what must be repeated each frame is in OnStateUpdate.
    // States without a case here go to Enemy.
    const int32_t state = GetState();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    const bool c = m_coronation;
    switch (state) {
        case kStateDecide:
            Play("idle", -1);
            SetGravity(Body() ? Body()->m_gravity.x : 0.0f, kob::kGravity);
            // Also undoes the damage of 2 that the get-up and the rat release write into the live
            // hit info.
            SetHit(kHit);
            break;
        case kStateDying: EnterDefeat(); break;
        // This state and kStateFlingRequest only pass on to another state as they are entered, so
        // their updates have nothing to do.
        case kStateLeaveSeat: RequestState(kStateSeatJump); break;
        case kStateFlingRequest: RequestState(kStateFlung); break;
        case kStateSeated:
            m_pTalk = BossRoundTable::StandGuestUp(this, m_pEatingAnim, m_pTalk, 2.5f, kGuestTalkKey);
            SetVelocity(0.0f, Velocity().y);
            break;
        case kStateIntroWait:
            FaceNearestPlayer(0.0f);
            Play("wait", -1);
            // No gravity holds him at his spawn height for as long as he waits.
            SetGravity(0.0f, 0.0f);
            PlayerUtil::DisableAllPlayersInput();
            if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
            m_introStarted = false;
            break;
        case kStateReveal: Play("reveal", 1); break;
        case kStateDoorClose:
            FaceNearestPlayer(0.0f);
            Play("idle", -1);
            SetVelocity(0.0f, Velocity().y);
            if (tqWorld* world = tqWorld::TryGet()) {
                // The old music is stopped before the boss theme starts. The seated guest also
                // comes through here after his jump, but without a door sound.
                world->StopMusic();
                world->PlayMusic(kob::kMusic);
            }
            if (!IsFrozen()) Sound(kob::kSoundDoor);
            m_doorShut = false;
            break;
        case kStateDrop:
            Play("fall", -1);
            SetGravity(0.0f, kob::kGravity);
            break;
        case kStateSeatJump: {
            FaceTowardX(CameraCentre().x);
            Play("jumpRise", -1);
            Sound(kob::kSoundJump);
            // A hero standing where he would land: he jumps higher and further.
            const qzVec3 landing = GetEnemyPosition() + qzVec3(5.6f, 0.0f, 0.0f);
            const bool crowded = GetNearestPlayer() && PlayerUtil::FindPlayerWithinX(landing, 2.4f, false);
            // The jump goes to the right in both cases: 14 across and 25 up, or 21 and 30 when a
            // hero is within the landing range.
            SetVelocity(crowded ? 21.0f : 14.0f, crowded ? 30.0f : 25.0f);
            SetGravity(0.0f, kob::kJumpGravity);
            break;
        }
        case kStateSeatFall:
            Play("fall", -1);
            SetGravity(0.0f, kob::kJumpGravity);
            break;
        case kStateFightStart: BeginFight(); break;
        case kStateLeap: {
            FaceNearestPlayer(0.0f);
            Play("coronation_intro", 1);
            kob::StartTween(m_pathTween, qzTween::kCubic * 4u + qzTween::kOut, 1.5f);
            m_pathFrom = m_pathTo = GetPosition();
            qzVec3 p;
            NearestPlayerPosition(p);
            // Here reach is the camera's centre and half the distance he may land from it. A
            // random side of the hero is tried at 2 to 7 units, and a spot outside the range is
            // swapped for the other side. With the camera at 0, a view half width of 15 and a hero
            // at 8, the right side gives 10 or more, so he lands left, between 1 and 6.
            const float reach = CameraCentre().x, half = ViewHalf().x - 5.0f;
            auto right = [&] { return p.x + 2.0f + qzRandomFloat(5.0f); };
            auto left = [&] { return p.x - 2.0f - qzRandomFloat(5.0f); };
            float x = (qzRandomInt() % 2u == 0) ? right() : left();
            if (x <= reach - half) x = right();
            if (x >= reach + half) x = left();
            m_pathTo.x = x;
            Sound(kob::kSoundJump);
            if (c) SetHit(kCoronationHit);
            SetGravity(0.0f, kob::kGravity);
            break;
        }
        case kStateLeapHang: SetVelocity(0.0f, 0.0f); break;
        case kStateWalk:
            FaceNearestPlayer(0.0f);
            Play("coronation_walk", -1);
            SetVelocity(ApplyFacing(4.0f), Velocity().y);
            break;
        case kStateSwipe:
            Play("coronation_hit", 1);
            SetVelocity(0.0f, Velocity().y);
            SetHit(kCoronationHit);
            Sound(kob::kSoundSwipe);
            break;
        case kStateGetUp:
            Play("coronation_getup", 1);
            if (c) SetGravity(0.0f, kob::kGravity);
            Shake(7.0f, 0.8f);
            Sound(kob::kSoundLand);
            PlayerUtil::ClearAllPlayersHitFlags();
            if (c) {
                Sound(kob::kSoundQuake);
                // Written over the live hit only; kStateDecide arms kHit again. RaisePillars then
                // reads his health to set the number of pits.
                m_combat.GetAttackHitInfo().desc.damage = 2.0f;
                RaisePillars();
            }
            break;
        case kStateDive:
            Play("coronation_descend", -1);
            SetVelocity(Velocity().x, -35.0f);
            SetGravity(0.0f, kob::kGravity);
            break;
        case kStateProclaimIntro: Play("proclamationIntro", 1); break;
        case kStateProclaim:
            // Hits are counted afresh from the start of the pose.
            m_hitCount = 0;
            Play("proclamationIdle", -1);
            CallHeralds();
            Sound(kob::kSoundPose);
            break;
        case kStateProclaimOutro: Play("proclamationOutro", 1); break;
        case kStateSamuraiIntro:
            Play("samuraiIntro", 1);
            // Cleared before the dash, so a hit left over from an earlier one cannot start the
            // slash.
            m_slashHit = false;
            Sound(kob::kSoundPose);
            break;
        case kStateSamuraiReady: Play("samuraiIntroLoop", -1); break;
        case kStateSamuraiDash: {
            Play("samuraiDash", -1);
            m_slashStarted = false;
            Sound(kob::kSoundDash);
            m_pathFrom = m_pathTo = GetPosition();
            const float half = ViewHalf().x;
            m_pathTo.x = CameraCentre().x + ApplyFacing(half - 4.0f);
            const float usable = std::max(2.0f * half - 8.0f, 1.0f);
            // The time follows the distance, so all dashes have the same average speed. With a
            // view half width of 15 the usable width is 22: a run from -11 to 11 takes 0.5 s, one
            // from the centre 0.25 s. The lower limit on usable keeps a missing or tiny view from
            // dividing by zero.
            kob::StartTween(m_pathTween, qzTween::kQuad * 4u + qzTween::kOut, 0.5f * std::fabs(m_pathFrom.x - m_pathTo.x) / usable);
            m_flashTimer = 0.0f;
            if (m_pFlash) m_pFlash->SetPosition(qzVec3());
            if (c) {
                SetVelocity(Velocity().x, 0.0f);
                SetGravity(0.0f, 0.0f);
            }
            break;
        }
        case kStateSamuraiOutro:
            // After a dash he may be in mid-air over a pit; without gravity he stays there until
            // the outro has played.
            if (c) {
                SetVelocity(Velocity().x, 0.0f);
                SetGravity(0.0f, 0.0f);
            }
            Play("proclamationOutro", 1);
            // A second dash now and then, never a third.
            if (m_dashAgain) m_dashAgain = false;
            else m_dashAgain = qzRandomInt() % 3u == 0;
            break;
        case kStateRatLift: {
            Play("jumpLift", -1);
            Sound(kob::kSoundLift);
            m_pathFrom = m_pathTo = GetPosition();
            m_pathTo.y = m_roomBox.m_centre.y + m_roomBox.m_halfExtents.y - kob::kRatLiftBelowTop;
            // Rises at an average of 16 units per second but takes at least 0.4 s: 24 units last
            // 1.5 s, while 4 units would last 0.25 s and are stretched to 0.4.
            kob::StartTween(m_pathTween, qzTween::kQuad * 4u + qzTween::kOut, std::max(0.4f, std::fabs(m_pathTo.y - m_pathFrom.y) / 16.0f));
            SetVelocity(Velocity().x, 0.0f);
            SetGravity(Body() ? Body()->m_gravity.x : 0.0f, 0.0f);
            break;
        }
        case kStateRatHover:
            SetVelocity(Velocity().x, 0.0f);
            SetGravity(Body() ? Body()->m_gravity.x : 0.0f, 0.0f);
            m_hoverCentre = GetPosition();
            kob::StartTween(m_bobTween, qzTween::kQuad * 4u + qzTween::kInOut, qzRandomRange(0.2f, 0.3f));
            // From here the path points hold bob offsets, so the world positions left by the lift
            // must be wiped.
            m_pathFrom = m_pathTo = qzVec3();
            m_pathTo.y = qzRandomRange(-m_bobAmplitude, m_bobAmplitude);
            AimAtNearest();
            m_aimTimer = 0.1f;
            m_cardTimer = qzRandomRange(0.4f, 0.5f);
            m_hitCount = 0;
            m_turnCooldown = m_turnSoundDelay = 0.0f;
            break;
        case kStateRatRelease:
            Play("coronation_intro", 1, 0.5f);
            SetVelocity(Velocity().x, 5.0f);
            // A weak pull and a small upward speed let him float while the sequence plays at half
            // speed; the fast descent comes in OnStateUpdate.
            SetGravity(Body() ? Body()->m_gravity.x : 0.0f, -12.8f);
            FaceNearestPlayer(0.0f);
            if (c) m_combat.GetAttackHitInfo().desc.damage = 2.0f;
            Sound(kob::kSoundRatDie);
            ReleaseRat();
            break;
        case kStateJumpRise:
            Play("jumpRise", -1);
            // The second hop of a pair rises faster, 35 against 25, and both go the way he faces.
            SetVelocity(ApplyFacing(14.0f), m_secondJump ? 35.0f : 25.0f);
            Sound(kob::kSoundJump);
            SetGravity(0.0f, kob::kJumpGravity);
            break;
        case kStateJumpFall:
            // After an air turn or on a raised pillar he may already be standing, and then the
            // fall and the landing are left out.
            if (c && OnGround()) {
                Request(kStateDecide);
                break;
            }
            Play("fall", -1);
            if (c) SetGravity(0.0f, kob::kGravity);
            break;
        case kStateJumpLand:
            SetVelocity(0.0f, Velocity().y);
            if (c) SetGravity(0.0f, kob::kGravity);
            Play("idle", -1);
            Sound(kob::kSoundHop);
            break;
        case kStateDeathDown:
            ReleaseEssence();
            Play("death", 1);
            SetVelocity(0.0f, 0.0f);
            break;
        case kStateDefeated:
            m_deathFlash.Start(false);
            if (IsFrozen()) BringToFront();
            break;
        case kStateStageEnd: env->m_bStageCompleteRequest = true; break;
        case kStateFlung:
            // The table's end pose took his body out of the character update: the fling moves it again.
            BossRoundTable::FlingGuest(this, m_pEatingAnim, -8.7f, kob::kJumpGravity, 38.0f);
            Sound(kob::kSoundJump);
            break;
        case kStateFlungFall: SetGravity(0.0f, kob::kJumpGravity); break;
        // Nothing to set up; the cases keep these states from reaching Enemy's own handling.
        case kStateTurn:
        case kStateStageEndWait: break;
        default: Enemy::OnStateEnter(); break;
    }
}

// Throne and depth fade run ahead of the state switch because they go on across states. Most cases
// only test for their end and request the next state; the longer ones have their own Update
// methods.
void KingOstrelBoss::OnStateUpdate() {
    const float dt = m_frameDt;
    if (m_coronation) UpdateThrone(dt);
    if (!m_depthTween.IsDone()) {
        m_depthTween.Advance(dt);
        // The bias shrinks as the tween runs: a throne depth of 4 at a tween value of 0.25 gives
        // 3.
        m_pAnim->m_sprite.m_depthBias = m_throneDepth * (1.0f - m_depthTween.m_value);
    }
    const int32_t state = GetState();
    const float t = m_stateMachine.GetStateTime();
    const bool c = m_coronation;
    switch (state) {
        case kStateDecide: {
            FaceNearestPlayer(0.0f);
            // The edge test comes after facing the hero and overrules it, because the hops go the
            // way he faces and would otherwise carry him out of view. With the camera at 100 and a
            // view half width of 15 he faces left from x 110 on.
            const float x = GetPosition().x, centre = CameraCentre().x, reach = ViewHalf().x - kob::kEdgeMargin;
            if (x <= centre - reach) FaceRight();
            else if (x >= centre + reach) FaceLeft();
            // The pause before the next choice is 0.25 s in the coronation and 0.5 s in the stage
            // fight, or 0.5 s and 2 s after a recoil.
            const float wait = c ? (m_recoil ? 0.5f : 0.25f) : (m_recoil ? 2.0f : 0.5f);
            if (t > wait) Decide();
            break;
        }
        case kStateDying:
            // EnterDefeat flings him up from where he stands, so the first 0.1 s is ignored;
            // otherwise the ground he is leaving would count as the landing. The frozen guest
            // waits for the death delay instead.
            if (IsFrozen() ? HasDeathDelayElapsed(-1) : (OnGround() && t > 0.1f)) {
                Request(IsFrozen() ? kStateDefeated : kStateDeathDown);
            }
            break;
        case kStateSeated: FaceNearestPlayer(0.0f); break;
        case kStateIntroWait: {
            if (dt > 0.0f) m_pAnim->SetVisible(true);
            PlayerUtil::WalkAllPlayersToX(true, BossSpawn::kIntroWalk);
            DialogueManager& dialogue = DialogueManager::Get();
            // Only a skip of his own line counts: the flag outlives earlier conversations.
            if (m_lineStarted && dialogue.WasSkipped()) {
                PlayerUtil::ClearAllPlayersForcedInput();
                Request(kStateReveal);
                break;
            }
            if (t > 1.0f && !m_introStarted && !m_skipIntro) {
                m_introStarted = true;
                // A missing line is logged and the intro goes on without it.
                if (dialogue.InitIfNeeded() && dialogue.HasLine(kIntroLine, true)) {
                    m_lineStarted = dialogue.Start(kIntroLine, true);
                } else {
                    LogLevelNode(m_spawnPoint, "KingOstrelBoss: no dialogue line \"%s\"", kIntroLine);
                }
            }
            // The 1.3 s minimum holds when no line was started, whether left out or missing; a
            // running line has to finish first. The forced walk is released here, but the heroes
            // get their input back only in BeginFight.
            if (t > 1.3f && (!m_lineStarted || dialogue.IsFinished())) {
                PlayerUtil::ClearAllPlayersForcedInput();
                Request(kStateReveal);
            }
            break;
        }
        case kStateReveal:
            if (Played()) Request(kStateDoorClose);
            break;
        case kStateDoorClose:
            if (m_stateMachine.HasStateTimeCrossed(0.5f)) BossSpawn::ShowBossBar(*this, 0.4f);
            if (!IsFrozen() && !m_doorShut) {
                PlaceDoor();
                // Slides down at 20 units per second, so 5 units take a quarter of a second. The
                // last step is clamped to kDoorLow, whatever the frame time, before the slide
                // sound is cut and the slam plays.
                if (m_doorPos.y > kDoorLow) m_doorPos.y -= kob::kDoorSpeed * dt;
                if (m_doorPos.y <= kDoorLow) {
                    m_doorShut = true;
                    m_doorPos.y = kDoorLow;
                    PlaceDoor();
                    m_sound.StopAll();
                    Sound(kob::kSoundDoorShut);
                    Shake(5.0f, 0.25f);
                }
            }
            if (t > 2.4f) Request(kStateFightStart);
            break;
        case kStateDrop:
            if (OnGround()) Request(kStateFightStart);
            break;
        case kStateSeatJump:
            if (Velocity().y <= 0.0f) Request(kStateSeatFall);
            break;
        case kStateSeatFall:
            if (OnGround()) {
                Sound(kob::kSoundHop);
                Request(kStateDoorClose);
            }
            break;
        case kStateTurn:
            // Turns him once and goes on to the state stored by whoever asked for the turn.
            FlipFacing();
            Request(m_turnReturnState);
            break;
        case kStateLeap: {
            // The upward speed is given while the sequence shows frame 1. During frame 0 he
            // crouches, and the sideways path below has not started yet.
            if (m_pAnim->GetBank() && m_pAnim->IsSequence("coronation_intro") && m_pAnim->GetFrameIndex() == 1) {
                SetVelocity(Velocity().x, 35.0f);
            }
            if (!m_pAnim->GetBank() || m_pAnim->GetFrameIndex() >= 1 || !m_pAnim->IsSequence("coronation_intro")) {
                m_pathTween.Advance(dt);
                const float x = qzVec3Lerp(m_pathFrom, m_pathTo, m_pathTween.m_value).x;
                const qzVec3 at = GetPosition();
                // The coronation goes through Move, as in the dash, and the stage fight sets x
                // directly. A frame with no time passing is placed too, which avoids the division
                // by dt.
                if (!c || dt <= 0.0f) SetPosition(qzVec3(x, at.y, at.z));
                else Move(qzVec3((x - at.x) / dt, 0.0f, 0.0f));
            }
            if (Velocity().y < 0.0f) Request(kStateLeapHang);
            break;
        }
        case kStateLeapHang:
            SetVelocity(0.0f, 0.0f);
            // Over a pit he keeps hanging and drifts sideways until there is ground below, and
            // only then may he dive.
            if (c && IsOverPit(qzVec3())) {
                DriftOverPit();
                break;
            }
            if (Played()) Request(kStateDive);
            break;
        case kStateWalk:
            SetVelocity(ApplyFacing(4.0f), Velocity().y);
            if (IsAnyPlayerWithinRangeX(4.0f, false)) Request(kStateSwipe);
            break;
        case kStateSwipe:
            if (Played()) Request(kStateDecide);
            break;
        case kStateGetUp:
            // The 0.8 s matches the length of the camera shake. The coronation goes back to
            // choosing at once; the stage fight follows up with the walk and its swipe.
            if (Played() && t > 0.8f) Request(c ? kStateDecide : kStateWalk);
            break;
        case kStateDive:
            if (OnGround()) Request(kStateGetUp);
            break;
        case kStateProclaimIntro:
            if (Played()) Request(kStateProclaim);
            break;
        case kStateProclaim:
            if (t > (c ? 3.0f : 5.0f)) Request(kStateProclaimOutro);
            break;
        case kStateProclaimOutro:
            if (Played()) Request(kStateDecide);
            break;
        case kStateSamuraiIntro:
            if (Played()) Request(kStateSamuraiReady);
            break;
        case kStateSamuraiReady:
            if (t > 0.5f) Request(kStateSamuraiDash);
            break;
        case kStateSamuraiDash: UpdateDash(dt); break;
        case kStateSamuraiOutro:
            if (!Played()) break;
            if (!c || OnGround()) {
                Request(kStateDecide);
            } else {
                // Still in the air after the dash: gravity returns, a slight downward speed begins
                // the fall, and he turns round once before kStateJumpFall.
                SetGravity(0.0f, kob::kGravity);
                SetVelocity(Velocity().x, -0.1f);
                m_turnReturnState = kStateJumpFall;
                Request(kStateTurn);
            }
            break;
        case kStateRatLift:
            Follow(true);
            if (m_pathTween.IsDone()) Request(kStateRatHover);
            break;
        case kStateRatHover: UpdateHover(dt); break;
        case kStateRatRelease:
            if (IsOverPit(qzVec3())) {
                DriftOverPit();
            } else {
                // With ground below, the sideways speed and pull are removed so that he comes
                // straight down. The sequence test starts the fast descent once, after the release
                // has played.
                const qzVec3 v = Velocity();
                SetVelocity(0.0f, v.y);
                if (Body()) Body()->m_gravity.x = 0.0f;
                if (Played() && !m_pAnim->IsSequence("coronation_descend")) {
                    Play("coronation_descend", -1);
                    SetVelocity(0.0f, -35.0f);
                    SetGravity(0.0f, kob::kGravity);
                }
            }
            if (OnGround()) Request(kStateGetUp);
            break;
        case kStateJumpRise:
            if (Velocity().y <= 0.0f) Request(kStateJumpFall);
            break;
        case kStateJumpFall:
            if (OnGround()) Request(kStateJumpLand);
            break;
        case kStateJumpLand:
            // A brief touch of the ground between hops. The first landing starts the second hop;
            // the second leads to the leap or back to kStateDecide, as Decide set it up.
            if (t > (c ? 0.025f : 0.05f)) {
                if (m_secondJump) {
                    Request(m_leapAfterJumps ? kStateLeap : kStateDecide);
                } else {
                    m_secondJump = true;
                    Request(kStateJumpRise);
                }
            }
            break;
        case kStateDeathDown:
            // Repeated each frame so that gravity or a last push cannot move the body while the
            // death plays.
            SetVelocity(0.0f, 0.0f);
            if (HasDeathDelayElapsed(-1)) Request(kStateDefeated);
            break;
        case kStateDefeated:
            BossRoundTable::AwaitVictory(this, !IsFrozen(), kStateTableEnd, kStateStageEndWait);
            break;
        case kStateStageEndWait: Request(kStateStageEnd); break;
        case kStateFlung: BossRoundTable::UpdateFlungGuest(this, false, kStateFlungFall); break;
        case kStateFlungFall:
            if (OnGround()) Sound(kob::kSoundLargeLand);
            BossRoundTable::UpdateFlungGuest(this, true, kStateSeated);
            break;
        // Their work is finished on entry; listing them keeps Enemy's default update away from
        // them.
        case kStateFightStart:
        case kStateStageEnd:
        case kStateLeaveSeat:
        case kStateFlingRequest: break;
        default: Enemy::OnStateUpdate(); break;
    }
}

void KingOstrelBoss::OnStateExit() {
    // The stage fight sets its gravity when entering states and needs no clean-up here.
    if (!m_coronation) return;
    switch (m_stateMachine.GetPreviousState()) {
        case kStateLeapHang:
        case kStateRatLift:
        case kStateRatHover:
        case kStateRatRelease:
            SetVelocity(0.0f, 0.0f);
            // These states hang, lift or float with gravity off, weakened or pulling sideways.
            // Restoring it on the way out covers every exit, including one forced by a hit or by
            // his defeat.
            SetGravity(0.0f, kob::kGravity);
            break;
        case kStateSamuraiDash:
            // Keeps the sideways speed of the dash but drops the climbing speed a pillar may have
            // given him.
            SetVelocity(Velocity().x, 0.0f);
            SetGravity(Body() ? Body()->m_gravity.x : 0.0f, kob::kGravity);
            break;
        default: break;
    }
}
