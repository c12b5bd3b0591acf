/*
 * Runs a boss fight as one state machine: a wait for the camera, an intro, a loop of stance, jump,
 * throw, chase and dive kick, one fire summon, then defeat and exit. OnStateEnter sets up a
 * state's animation, gravity and speed, OnStateUpdate decides when to leave it, and OnStateExit
 * gives gravity back after a throw or dive kick. m_hasBoomerang ties the loop together: Throw
 * clears it, CatchTest sets it again, and the stance reads it to choose the next jump. Play,
 * Showing and AnimEnded cope with an absent animation bank, so the states still advance without a
 * look.
 */
#include "bosses/KestrinBoss.h"

#include <cmath>
#include <cstdlib>

#include "bosses/BossSpawn.h"
#include "bosses/KestrinBoomerang.h"
#include "enemies/OrbitProjectile.h"
#include "hud/HealthHUD.h"
#include "hud/HUD.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "objects/GemSpawn.h"
#include "objects/ItemPickup.h"
#include "objects/MoneyValue.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "save/SaveManager.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/NamedSoundEvents.h"
#include "tables/ObjectType.h"
#include "towns/SongScroll.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzNotificationQueue.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace kestrin_boss {
constexpr float kDepth = 2.0f;
constexpr float kBodyGravityScale = 3.0f;
const qzVec3 kFallbackHalf(0.7f, 1.4f, 0.5f);
constexpr uint32_t kCategory = 16, kMask = 0x82C5;
constexpr uint32_t kFlags = 0xC01C;
const HitDesc kSpawnHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.1f, 2);
const HitDesc kBodyHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);
const HitDesc kDiveHit = HitRow(1.0f, 30.0f, 1.0f, 0.0f, 0, 1, 0.0f, 1.0f, 0);
// The drop tween waits 0.2 s and then takes 0.6 s, so he lands at about 0.8 s. The landing sound
// at 0.78 s and the end of the heroes' walk at 0.8 s are matched to that; change them together.
constexpr float kIntroDropTime = 0.6f, kIntroWalkTime = 0.8f, kIntroTweenFrom = 0.2f;
constexpr float kIntroJumpSoundAt = 0.2f, kIntroLandSoundAt = 0.78f;
constexpr float kIntroTalkAt = 0.9f, kBarAt = 0.5f, kReadyTime = 2.4f;
constexpr float kRiseSpeed = 25.0f, kApexSpeed = -2.0f;
constexpr float kThrowRise = 0.2f, kThrowDrift = 6.0f;
constexpr float kChaseRise = 0.26666667f, kChaseDrift = 16.0f, kTurnRange = 12.8f;
constexpr float kDiveHigh = -3.2f, kDiveNear = 2.4f, kDiveFar = 4.8f;
// The hop's x is negative and goes through ApplyFacing, so he first moves backwards and up, away
// from the hero he is facing, before the dive carries him forwards and down.
constexpr float kDiveHopTime = 0.2f, kDiveHopX = -1.6f, kDiveHopY = 3.2f, kDiveX = 20.0f, kDiveY = -42.0f;
constexpr float kDiveShake = 4.0f, kDiveShakeTime = 0.26666667f;
constexpr float kHitFallTime = 0.46666667f;
constexpr float kKnockX = 15.0f, kKnockY = 30.0f;
constexpr float kSummonLift = 0.2f, kSummonStep = 0.15f, kSummonSpinAt = 2.1f, kSummonSpin = 6.0f;
constexpr float kSummonAngle = 2.65f, kSummonAngleRate = 7.5f, kReleaseSpeed = 16.0f;
constexpr float kDeathX = 20.0f, kDeathY = 27.0f;
constexpr float kHopBackX = -9.75f, kHopBackY = 23.0f, kVictoryTime = 7.0f;
constexpr float kLeaveX = -4.8f, kLeaveY = 17.0f, kLeaveGravity = -48.0f, kLeaveDepth = -4.5f, kHideAt = 2.5f;
constexpr float kGemLift = 0.8f, kScrollLift = 3.2f, kScrollCentreRange = 15.2f;
constexpr uint32_t kGroundSparkAchievement = 37;
constexpr int32_t kGroundSparkByte = 2;  // player 0's event byte 3

template <int32_t Id>
constexpr int32_t Known() {
    // The id is a template argument, so it is worked out while compiling, and a name whose id
    // comes out negative stops the build.
    static_assert(Id >= 0, "a sound name missing from NamedSoundEvents");
    return Id;
}
constexpr int32_t kSoundJump = Known<NamedSoundEvents::Id("EFFECT_KINGOSTREL_JUMP")>();
constexpr int32_t kSoundLand = Known<NamedSoundEvents::Id("EFFECT_ENEMY_LARGE_LAND")>();
constexpr int32_t kSoundThrow = Known<NamedSoundEvents::Id("EFFECT_KESTRIN_BOOMERANG")>();
constexpr int32_t kSoundCatch = Known<NamedSoundEvents::Id("EFFECT_KESTRIN_BOOMERANG_CATCH")>();
constexpr int32_t kSoundDie = Known<NamedSoundEvents::Id("EFFECT_M_BOSS_DIE")>();
constexpr int32_t kSoundDive = Known<NamedSoundEvents::Id("EFFECT_BLACKOSTREL_DOWNTHRUST")>();
constexpr int32_t kSoundDiveLand = Known<NamedSoundEvents::Id("EFFECT_EXPLODE_SMALL")>();
constexpr int32_t kSoundExplode = Known<NamedSoundEvents::Id("EFFECT_EXPLODE_LARGE")>();
constexpr int32_t kSoundIgnite = Known<NamedSoundEvents::Id("EFFECT_BURNER_IGNITE")>();
constexpr int32_t kMusic = Known<NamedSoundEvents::Id("MUSIC_DIRECTOR4DAY")>();

void Unlock(uint32_t achievement) {
    if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(achievement, 0.0f);
}

// The forced input stays on a player until it is written again, so a call with true needs a later
// call with false or a clear of the forced input.
void HoldAllPlayersRight(bool on) {
    const int32_t count = PlayerUtil::GetPlayerActiveCount();
    for (int32_t i = 0; i < count; ++i) {
        if (Player* player = PlayerUtil::GetPlayerActive(i)) player->m_forcedInput[Player::kForcedRight] = on ? 1 : 0;
    }
}
}  // namespace kestrin_boss
namespace kb = kestrin_boss;

KestrinBoss::KestrinBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("KestrinBoss", env, spawnPoint, position) {
    m_objectType = kObjectType;
    m_moveTween.Init(qzTween::kLinear, 0.0f);
    m_cullMode = 0;
    m_enemyFlags = kb::kFlags;
    m_palette = kPalette;

    const char* bank = BodySwap::GetAnimBankPath(0, kBankRow);
    // Two fallbacks in turn: a null or absent swapped bank gives way to kBank, and if that is
    // absent too, banked stays false and he fights without a look.
    if (!bank || !qzFileReader::IsInData(bank)) bank = kBank;
    const bool banked = qzFileReader::IsInData(bank);
    if (!banked) LogLevelNode(spawnPoint, "KestrinBoss: the bank \"%s\" is not in the data; the boss has no look", bank);
    if (banked) {
        AddWorldAnim(bank, kb::kDepth);
    } else {
        // Even without a bank m_pAnim must point at a component, since Play, Showing and the
        // palette step below use it unchecked.
        m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kb::kDepth);
        m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        AddComponent(m_pAnim, true);
    }
    Play("idleCombat", -1);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(kPalette, true);
    }

    qzPhysicsCharacter* body;
    // The body can take its size from the animation, so the look has to be built before this
    // point. Without the named rectangle, or without a bank, the default box is used.
    if (banked && m_pAnim->FindPropertyByName("world_collision")) {
        body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld,
                                                  nullptr, kb::kBodyGravityScale, 0);
    } else {
        if (banked) LogLevelNode(spawnPoint, "KestrinBoss: no \"world_collision\" in its bank; a default box stands in");
        body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kb::kFallbackHalf, this, kb::kBodyGravityScale, 0, true);
    }
    body->SetFilter(kb::kCategory, kb::kMask);
    body->m_pContactListener = this;
    m_pBody = body;
    AttachPhysics(body);
    SetPosition(position);

    m_combat.Init(env, m_pAnim, env->m_bTwoPlayer ? kTwoPlayerHealth : kHealth, 2, 5);
    m_combat.SetAttack(kb::kSpawnHit);
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);

    const int32_t playerType = int32_t(PlayerSave::ActiveSlot().uPlayerType);
    m_deathFlash.Attach(this, playerType);
    FaceRight();

    // m_home is the place he fights from. With the intro unseen he starts at an offset from it and
    // the drop tween brings him back, so code that needs the arena spot reads m_home, not his
    // position.
    m_home = position;
    m_introSeen = (PlayerSave::ActiveSlot().uDialogueFlags & kIntroSeenBit) != 0 || env->m_mode == 3;
    if (!m_introSeen) {
        SetPosition(qzVec3(position.x + kDropOffsetX, position.y + kDropOffsetY, position.z));
        PlayerUtil::MoveAllPlayersBy(kHeroShift, 0.0f, 0.0f);
        // Comes on top of the shift above: with two players the heroes move by the sum of both.
        if (env->m_bTwoPlayer) PlayerUtil::MoveAllPlayersBy(kTwoPlayerHeroShift, 0.0f, 0.0f);
    }
    ApplyChallengeHealth();
    m_stateMachine.RequestState(kStateWaitForCamera);
    CreateCharacter();
}

// The flash is a member and is destroyed before the base classes are, so it must leave the
// component list first.
KestrinBoss::~KestrinBoss() { RemoveComponent(&m_deathFlash); }

// ---- Small operations ----

qzPhysicsCharacter* KestrinBoss::Body() const { return m_pBody ? m_pBody->AsCharacter() : nullptr; }

void KestrinBoss::SetGravity(float g) {
    if (qzPhysicsCharacter* body = Body()) body->m_gravity.y = g;
}

void KestrinBoss::SetVelocity(float x, float y) {
    if (qzPhysicsCharacter* body = Body()) body->SetVelocity(x, y, 0.0f);
}

qzVec3 KestrinBoss::Velocity() const {
    const qzPhysicsCharacter* body = Body();
    return body ? body->GetVelocity() : qzVec3();
}

bool KestrinBoss::OnGround() const { return m_pBody && m_pBody->IsGrounded(); }

void KestrinBoss::Play(const char* sequence, int32_t loops) {
    // Does nothing without a bank; Showing is then false for any name and AnimEnded true.
    if (m_pAnim->GetBank()) m_pAnim->Play(sequence, loops, 1.0f, true);
}

void KestrinBoss::PlayPair(const char* withBoomerang, const char* without, int32_t loops) {
    Play(m_hasBoomerang ? withBoomerang : without, loops);
}

// Reporting an end when there is no bank keeps states that wait for an animation, such as the
// throw, from waiting forever.
bool KestrinBoss::AnimEnded() const { return !m_pAnim->GetBank() || !m_pAnim->IsPlaying(); }

bool KestrinBoss::Showing(const char* sequence) const { return m_pAnim->GetBank() && m_pAnim->IsSequence(sequence); }

void KestrinBoss::StartMove(uint32_t curve, float duration, const qzVec3& to) {
    // The start is taken from where he stands now, so place him before calling this. The tween
    // itself just runs from 0 to 1, and StepMove uses its value as the blend between the two
    // points.
    m_moveFrom = GetPosition();
    m_moveTo = to;
    m_moveTween.m_start = 0.0f;
    m_moveTween.m_change = 1.0f;
    m_moveTween.Init(curve, duration);
}

void KestrinBoss::StepMove() {
    m_moveTween.Advance(m_frameDt);
    const qzVec3 at = qzVec3Lerp(m_moveFrom, m_moveTo, m_moveTween.m_value);
    // Writes the position directly, past the body's velocity. The states that use it zero gravity
    // and velocity on entry so that the two don't compete.
    SetPosition(at);
}

float KestrinBoss::CameraX() const {
    qzVec3 camera;
    GetCameraPosition(camera);
    return camera.x;
}

void KestrinBoss::FaceTowardCameraCentre() {
    const float x = CameraX();
    // Within 12.8 of the camera's x he keeps his facing, which stops him turning back and forth
    // near the middle. With the camera at 20 he keeps it at 30, but at 35 he turns left.
    if (std::fabs(GetPosition().x - x) < kb::kTurnRange) return;
    if (x > GetPosition().x) FaceRight();
    else FaceLeft();
}

void KestrinBoss::HoldIntroWalk(bool on) { kb::HoldAllPlayersRight(on); }

// ---- The boomerang and the fire orbs ----

int32_t KestrinBoss::FindBoomerangs(KestrinBoomerang* (&found)[kMaxBoomerangs]) const {
    // Fills found from the front and returns how many entries are valid; the rest stay as the
    // caller left them. Dead children are passed over, and the search takes no more than the array
    // can hold.
    int32_t count = 0;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (count >= kMaxBoomerangs || child->IsDead() || child->m_objectType != KestrinBoomerang::kObjectType) return;
        if (auto* boomerang = dynamic_cast<KestrinBoomerang*>(child)) found[count++] = boomerang;
    });
    return count;
}

bool KestrinBoss::CatchBoomerang() {
    KestrinBoomerang* found[kMaxBoomerangs] = {};
    const int32_t count = FindBoomerangs(found);
    // Stays true when there are no boomerangs at all, so one that vanished by other means still
    // counts as caught and he can throw again. With several out, the near ones are removed but the
    // result is false until none is left beyond kCatchRange.
    bool all = true;
    for (int32_t i = 0; i < count; ++i) {
        const qzVec3 d = found[i]->GetPosition() - GetPosition();
        if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) <= kCatchRange) {
            m_sound.Play(0, kb::kSoundCatch);
            found[i]->Kill();
        } else {
            all = false;
        }
    }
    return all;
}

void KestrinBoss::DisarmBoomerangs() {
    KestrinBoomerang* found[kMaxBoomerangs] = {};
    const int32_t count = FindBoomerangs(found);
    for (int32_t i = 0; i < count; ++i) found[i]->Disarm();
}

void KestrinBoss::CatchTest(const char* withBoomerang, bool keepSequence) {
    if (m_hasBoomerang || !CatchBoomerang()) return;
    m_hasBoomerang = true;
    // Swaps the empty-handed sequence for the one with the boomerang: looping if he was in the
    // idle loop, once otherwise. A caller that must not disturb the current animation passes
    // keepSequence.
    if (!keepSequence && withBoomerang) Play(withBoomerang, Showing("idleCombatNoBoom") ? -1 : 1);
}

bool KestrinBoss::TryDiveKick() {
    qzVec3 camera;
    GetCameraPosition(camera);
    // He must be no more than 3.2 below the camera's y and already facing the nearest hero. With
    // the camera at 10 that means a y of 6.8 or more, which leaves height for the dive.
    if (GetPosition().y < camera.y + kb::kDiveHigh || !IsFacingNearestPlayer()) return false;
    qzVec3 toPlayer;
    VectorToNearestPlayer(toPlayer);
    const float dx = std::fabs(toPlayer.x);
    // The hero must be 2.4 to 4.8 away sideways, both ends included: 3 starts the kick, 5 does
    // not.
    if (dx < kb::kDiveNear || dx > kb::kDiveFar) return false;
    RequestState(kStateDiveKick);
    // True means the state request has been made, so the caller must leave its update without
    // asking for another state.
    return true;
}

void KestrinBoss::ReleaseSummons() {
    if (!m_summonActive) return;
    for (OrbitProjectile*& orb : m_summons) {
        if (!orb) continue;
        const qzVec3 d = orb->GetPosition() - orb->m_orbitCentre;
        // Each orb leaves along its own line from the orbit centre, at a speed that grows with its
        // distance: an offset of (0.5, 0) gives (8, 0). The z part is not scaled.
        orb->m_velocity = qzVec3(d.x * kb::kReleaseSpeed, d.y * kb::kReleaseSpeed, d.z);
        orb->m_stateMachine.RequestState(OrbitProjectile::kStateFlight);
        // From here the orb flies by itself, so the slot is emptied and Update no longer moves its
        // centre.
        orb = nullptr;
    }
    m_summonActive = false;
}

void KestrinBoss::Throw(const char* point, bool steep) {
    const qzVec3 at = GetPosition() + m_pAnim->GetPropertyPoint(point);
    const float x = steep ? KestrinBoomerang::kSteepX : KestrinBoomerang::kFlatX;
    const float y = steep ? KestrinBoomerang::kSteepY : KestrinBoomerang::kFlatY;
    // x is mirrored by his facing and y is not, so a flat throw to the left starts as (-1.5,
    // -0.1).
    auto* boomerang = new KestrinBoomerang(m_env, at, qzVec3(ApplyFacing(x), y, 0.0f), steep);
    qzEntity::AddChildFront(m_env->GetRootEntity(), boomerang);
    m_sound.Play(0, kb::kSoundThrow);
    // From now on PlayPair picks the empty-handed sequences and the next stance chooses a chase
    // jump, until CatchTest sets this again.
    m_hasBoomerang = false;
}

// ---- Combat ----

uint32_t KestrinBoss::GetHitResponse(const HitInfo& hit) {
    if (GetState() == kStateFireSummon) return kBlockResponse;
    return Enemy::GetHitResponse(hit);
}

void KestrinBoss::OnDamaged(HitInfo& hit) {
    qzVec3 k(-kb::kKnockX, kb::kKnockY, 0.0f);
    const float x = GetPosition().x, cameraX = CameraX();
    // Three rules in order. Far from the camera's x he is knocked back toward it, whatever the
    // hit, which keeps him in view. Otherwise a hit with the push flag drives him away from its
    // origin, so an origin at 8 with him at 10 gives +15. Failing both, the hit's own direction
    // decides.
    if (std::fabs(x - cameraX) >= kEdgeRange) k.x = x < cameraX ? kb::kKnockX : -kb::kKnockX;
    else if (hit.desc.flags & kHitFlagPushFromPosition) k.x = hit.origin.x < x ? kb::kKnockX : -kb::kKnockX;
    else k.x = hit.desc.direction.x > 0.0f ? kb::kKnockX : -kb::kKnockX;
    SetVelocity(k.x, k.y);
    // He turns toward the origin of the hit whichever way the knock sends him.
    FaceTowardX(hit.origin.x);
    RequestState(kStateGetHit);
    Enemy::OnDamaged(hit);
}

void KestrinBoss::Update(float dt) {
    if (m_summonActive) {
        for (OrbitProjectile* orb : m_summons) {
            // The orbs circle a stored point, not the boss himself, so once the spin has begun
            // that point has to be carried along with him in each update.
            if (orb) orb->m_orbitCentre = GetPosition() + qzVec3(0.0f, kb::kSummonLift, 0.0f);
        }
    }
    Enemy::Update(dt);
}

// ---- States ----

void KestrinBoss::BeginFight() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    PlayerUtil::SetAllPlayersInputEnabled(true);
    if (HUD* hud = env->m_pHud[0]; hud && hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 1.0f;
    BossSpawn::RecordFightStart(kObjectType, m_spawnPoint, false, BossSpawn::kEveryRunFlag);
    // The same bit the constructor tests, so once the fight has begun a later meeting can skip the
    // drop and the opening line.
    if (SaveManager::Exists()) SaveManager::Get()->GetActiveRecord().uDialogueFlags |= kIntroSeenBit;
    FaceNearestPlayer(0.0f);
    // Comes before the camera step, which looks up the room bounds from his position.
    SetPosition(m_home);
    SetGravity(kGravity);
    RequestState(kStateStance);
    if (qzGameCamera* camera = env->m_camera) {
        const qzBox room = camera->GetBoundsAt(GetPosition(), true);
        camera->SetOverrideBounds(room);
        camera->SetOverrideActive(true);
        // Kept for Leave, which drops the song scroll here if he ends too far to one side.
        m_arenaCentre = room.m_centre;
    } else {
        m_arenaCentre = m_home;
    }
    env->SetScreenEdgeWalls(0.0f, 0.0f, 0.0f, 0.0f, tqEnv::kWall_Left, 0);
    m_decisionTimer = kDecisionTime;
    m_hasBoomerang = true;
    m_fireSummoned = false;
    m_summonActive = false;
}

void KestrinBoss::OnStateEnter() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    const int32_t state = GetState();
    switch (state) {
        case kStateWaitForCamera:
            if (m_introSeen) {
                FaceNearestPlayer(0.0f);
                Play("idleStandingNoBoom", -1);
            } else {
                Play("idleMap", -1);
            }
            break;
        case kStateIntroDrop:
            Play("jumpFallNoBoom", -1);
            // A curve number is the family times four plus the easing side. The tween starts from
            // the offset place the constructor gave him.
            StartMove(qzTween::kSine * 4u + qzTween::kIn, kb::kIntroDropTime, m_home);
            SetGravity(0.0f);
            SetVelocity(0.0f, 0.0f);
            PlayerUtil::DisableAllPlayersInput();
            break;
        case kStateIntroTalk:
            Play("idleStandingNoBoom", -1);
            if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
            m_cullMode = 0;
            SetGravity(kGravity);
            PlayerUtil::DisableAllPlayersInput();
            // One latch serves several states: here it marks the opening line as tried, and in the
            // beaten state the defeat line. A state that uses it must clear it on entry.
            m_stepDone = false;
            break;
        case kStateReadyUp:
            Play("idleStandingToCombat", 1);
            SetGravity(kGravity);
            if (tqWorld* world = tqWorld::TryGet()) {
                world->StopMusic();
                world->PlayMusic(kb::kMusic);
            }
            break;
        case kStateFightStart: BeginFight(); break;
        case kStateStance: {
            PlayPair("idleCombat", "idleCombatNoBoom", -1);
            SetGravity(kGravity);
            // Stops sideways movement but keeps the fall speed.
            SetVelocity(0.0f, Velocity().y);
            m_combat.SetAttack(kb::kBodyHit);
            // SetAttack brings in a whole new hit description, so the source has to be written
            // after it. The same pair of steps follows when the dive kick swaps in its own attack,
            // which lasts until a stance puts this one back.
            m_combat.GetAttackHitInfo().desc.source = this;
            const qzVec3 at = GetPosition();
            // Puts him back at the arena's height and depth, so small landing errors don't add up
            // from jump to jump. This takes the fighting floor to be level with m_home.
            SetPosition(qzVec3(at.x, m_home.y, m_home.z));
            break;
        }
        case kStateJumpRise:
            PlayPair("jumpRise", "jumpRiseNoBoom", 1);
            m_sound.Play(0, kb::kSoundJump);
            m_fallFromHit = false;
            if (m_jumpKind == kJumpChase) {
                FaceTowardCameraCentre();
                // A chase holds its rise for 0.267 s against 0.2 s for a throw, so he goes higher
                // and has longer to cross the arena.
                m_riseTime = kb::kChaseRise;
            } else {
                m_riseTime = kb::kThrowRise;
            }
            SetVelocity(0.0f, kb::kRiseSpeed);
            break;
        case kStateJumpFall:
            // A fall that follows a hit gets no chase drift and cannot turn into a dive kick.
            m_fallFromHit = m_stateMachine.GetPreviousState() == kStateGetHit;
            PlayPair("jumpFall", "jumpFallNoBoom", 1);
            break;
        case kStateGetHit: Play("getHit", 1); break;
        case kStateThrow:
            Play("throw", 1);
            // He hangs at the height where the throw starts, keeping only his sideways speed.
            // OnStateExit brings gravity back.
            SetGravity(0.0f);
            SetVelocity(Velocity().x, 0.0f);
            break;
        case kStateDiveKick:
            PlayPair("diveKick", "diveKickNoBoom", 1);
            SetGravity(0.0f);
            SetVelocity(0.0f, 0.0f);
            m_combat.SetAttack(kb::kDiveHit);
            m_combat.GetAttackHitInfo().desc.source = this;
            m_sound.Play(0, kb::kSoundDive);
            StartMove(qzTween::kCubic * 4u + qzTween::kOut, kb::kDiveHopTime,
                      GetPosition() + qzVec3(ApplyFacing(kb::kDiveHopX), kb::kDiveHopY, 0.0f));
            break;
        case kStateFireSummon:
            Play("fireSummonIntro", 1);
            // Zero, so the first orb is lit on the first update after the intro animation gives
            // way.
            m_summonTimer = 0.0f;
            m_summonIndex = 0;
            SetVelocity(0.0f, Velocity().y);
            break;
        case kStateDying: {
            SpawnEssence();
            ReleaseSummons();
            DisarmBoomerangs();
            m_stepDone = false;
            Play("death", -1);
            // From here he neither takes hits nor deals them, while the body still falls and lands
            // normally.
            m_combat.m_bIgnoreHits = 1;
            m_combat.ClearAttackMask();
            // Stays set through the dying and beaten states; Leave clears it.
            env->m_bossDefeated = 1;
            m_deathFlash.Start(true);
            m_sound.Play(0, kb::kSoundDie);
            const bool rightOfCamera = GetPosition().x > CameraX();
            if (rightOfCamera) FaceRight();
            else FaceLeft();
            // Thrown back across the camera's centre while facing outward: to the right of it he
            // faces right and flies left.
            SetVelocity(rightOfCamera ? -kb::kDeathX : kb::kDeathX, kb::kDeathY);
            SetGravity(kGravity);
            break;
        }
        case kStateBeaten: {
            m_deathFlash.Start(false);
            m_stepDone = false;
            m_victoryStarted = false;
            SessionManager* session = SessionManager::GetIfExists();
            if (session && session->m_stageRecords[0].m_eventBytes[kb::kGroundSparkByte]) kb::Unlock(kb::kGroundSparkAchievement);
            break;
        }
        case kStateLeave: Leave(); break;
        default: Enemy::OnStateEnter(); break;
    }
}

void KestrinBoss::Leave() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    Play("deathJumpBack", -1);
    SetVelocity(ApplyFacing(kb::kLeaveX), kb::kLeaveY);
    SetGravity(kb::kLeaveGravity);
    // Must come with the leave velocity and gravity above: the empty filter removes the floor, and
    // the upward speed of 17 makes him hop before he drops.
    if (m_pBody) m_pBody->SetFilter(0, 0);  // he falls through the floor
    m_pAnim->m_localOffset.z = kb::kLeaveDepth;
    m_cullMode = 2;
    m_sound.Play(0, kb::kSoundJump);
    const qzVec3 at = GetPosition();
    SpawnGemsForValue(kGemValue, 0, m_env, at + qzVec3(0.0f, kb::kGemLift, 0.0f), ApplyFacing(1.0f), qzVec3());
    const char* song = m_spawnPoint ? m_spawnPoint->GetProperty("SONG") : nullptr;
    // An absent SONG property gives song 0, and so does text that does not start with a number.
    const int32_t songIndex = song ? std::atoi(song) : 0;
    if (!SongScroll::HasScroll(PlayerSave::ActiveSlot(), songIndex)) {
        // A boss 15.2 or more from the arena's centre leaves the scroll at the centre, where it
        // can be reached. With the centre at 50, ending at 66 puts it at 50, while ending at 60
        // keeps it at 60.
        const float x = std::fabs(at.x - m_arenaCentre.x) >= kb::kScrollCentreRange ? m_arenaCentre.x : at.x;
        auto* scroll = new ItemPickup(env, m_spawnPoint, qzVec3(x, at.y + kb::kScrollLift, at.z), kSongScrollItem);
        scroll->Poof();
        scroll->m_objectType = OBJECTTYPE_PICKUP;
        qzEntity::AddChild(env->GetRootEntity(), scroll);
    }
    // Gives back the control that UpdateBeaten took away before the defeat line.
    PlayerUtil::SetAllPlayersInputEnabled(true);
    env->m_bossDefeated = 0;
}

void KestrinBoss::OnStateUpdate() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    const int32_t state = GetState();
    const float t = m_stateMachine.GetStateTime();
    switch (state) {
        case kStateWaitForCamera: {
            const qzSpawnManager* spawns = env->m_pSpawnManager;
            // Tests m_home and not his position, because before the drop he waits at an offset
            // from it.
            if (spawns && spawns->GetSpawnBox().ContainsPoint(m_home)) {
                RequestState(m_introSeen ? kStateIntroTalk : kStateIntroDrop);
            }
            break;
        }
        case kStateIntroDrop:
            // Called on each update, so the first one past 0.8 s passes false and releases the
            // heroes.
            HoldIntroWalk(t < kb::kIntroWalkTime);
            if (m_stateMachine.HasStateTimeCrossed(kb::kIntroJumpSoundAt)) m_sound.Play(0, kb::kSoundJump);
            if (m_stateMachine.HasStateTimeCrossed(kb::kIntroLandSoundAt)) m_sound.Play(0, kb::kSoundLand);
            if (t > kb::kIntroTweenFrom) {
                StepMove();
                if (m_moveTween.IsDone()) {
                    PlayerUtil::ClearAllPlayersForcedInput();
                    RequestState(kStateIntroTalk);
                }
            }
            break;
        case kStateIntroTalk: {
            DialogueManager& dialogue = DialogueManager::Get();
            if (t > kb::kIntroTalkAt && !m_stepDone) {
                m_stepDone = true;
                Play("idleMap", -1);
                // If the intro was seen, or the line cannot be started, he goes straight on, so
                // absent dialogue cannot stall the fight.
                if (m_introSeen || !dialogue.InitIfNeeded() || !dialogue.Start(kIntroLine, false)) {
                    RequestState(kStateReadyUp);
                }
                break;
            }
            // Until a line has been started, IsFinished has nothing to say about this scene, so it
            // is not asked.
            if (!m_stepDone) break;
            if (!dialogue.IsFinished()) {
                if (Showing("idleMap")) {
                    FaceNearestPlayer(0.0f);
                    Play("idleStandingToCombat", 1);
                } else if (Showing("idleStandingToCombat") && AnimEnded()) {
                    Play("idleStandingNoBoom", -1);
                }
            } else {
                RequestState(kStateReadyUp);
            }
            break;
        }
        case kStateReadyUp:
            if (Showing("idleStandingToCombat") && AnimEnded()) Play("idleCombat", -1);
            if (m_stateMachine.HasStateTimeCrossed(kb::kBarAt)) {
                if (HUD* hud = env->m_pHud[0]) {
                    // The HUD receives a pointer to the health inside this boss, not a copy of the
                    // number.
                    hud->SetBossHealth(&m_combat.m_health);
                    if (hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 0.4f;
                }
            }
            if (t > kb::kReadyTime) RequestState(kStateFightStart);
            break;
        case kStateStance:
            if (!m_hasBoomerang) CatchTest("idleCombat", false);
            // Checked ahead of the jump timer, so the summon wins when both are due.
            // m_fireSummoned limits it to one per fight, and the refilled timer gives him a full
            // pause when he returns to the stance.
            if (m_combat.GetHealthRatio() <= kSummonRatio && !m_fireSummoned) {
                m_fireSummoned = true;
                m_decisionTimer = kDecisionTime;
                RequestState(kStateFireSummon);
                break;
            }
            m_decisionTimer -= m_frameDt;
            if (m_decisionTimer <= 0.0f) {
                m_decisionTimer = kDecisionTime;
                // With the boomerang in hand he jumps to throw it; without it he jumps across the
                // arena, trying to catch it on the way.
                m_jumpKind = m_hasBoomerang ? kJumpThrow : kJumpChase;
                RequestState(kStateJumpRise);
            }
            break;
        case kStateJumpRise: {
            const bool chase = m_jumpKind == kJumpChase;
            if (chase && !m_hasBoomerang) CatchTest("jumpRise", false);
            const qzVec3 v = Velocity();
            // Holding the speed until m_riseTime fixes the height of the jump; after that gravity
            // slows him.
            if (t <= m_riseTime) SetVelocity(v.x, kb::kRiseSpeed);
            if (qzPhysicsCharacter* body = Body()) body->m_extraVelocity.x += ApplyFacing(chase ? kb::kChaseDrift : kb::kThrowDrift);
            if (chase && TryDiveKick()) break;
            // Ground contact is ignored while the rise is held, since he still touches the floor
            // at take-off. Past the rise, touching down means a stance, and falling at 2 or faster
            // means the top is behind him.
            if (t > m_riseTime && OnGround() && Velocity().y <= 0.0f) {
                RequestState(kStateStance);
            } else if (Velocity().y <= kb::kApexSpeed) {
                RequestState(chase ? kStateJumpFall : kStateThrow);
            }
            break;
        }
        case kStateJumpFall: {
            const bool chase = m_jumpKind == kJumpChase && !m_fallFromHit;
            if (m_jumpKind == kJumpChase && !m_hasBoomerang) CatchTest("jumpFall", false);
            if (chase) {
                if (qzPhysicsCharacter* body = Body()) body->m_extraVelocity.x += ApplyFacing(kb::kChaseDrift);
                if (TryDiveKick()) break;
            }
            if (OnGround() && Velocity().y <= 0.0f) {
                FaceTowardCameraCentre();
                m_sound.Play(0, kb::kSoundLand);
                RequestState(kStateStance);
            }
            break;
        }
        case kStateGetHit:
            if (!m_hasBoomerang) CatchTest(nullptr, true);
            // The knock starts upward at 30, so the test for no upward speed keeps the floor he
            // was standing on from counting as a landing.
            if (OnGround() && Velocity().y <= 0.0f) {
                FaceNearestPlayer(0.0f);
                RequestState(kStateStance);
            } else if (t > kb::kHitFallTime) {
                RequestState(kStateJumpFall);
            }
            break;
        case kStateThrow:
            // One boomerang per entry of a throw frame, however many updates the frame lasts.
            if (m_pAnim->GetBank() && (m_pAnim->IsPlaying() || m_stateMachine.m_framesInState <= 1) &&
                (m_pAnim->IsNewFrame() || m_stateMachine.m_framesInState <= 1)) {
                // A frame that carries both points gives the flat throw, since throw2 is tested
                // first.
                if (m_pAnim->HasProperty("throw2")) Throw("throw2", false);
                else if (m_pAnim->HasProperty("throw1")) Throw("throw1", true);
            }
            // Without a bank this is true at once: no boomerang is made, m_hasBoomerang stays
            // true, and he goes on making throw jumps.
            if (AnimEnded()) RequestState(kStateJumpFall);
            break;
        case kStateDiveKick:
            if (!m_hasBoomerang) CatchTest("diveKick", false);
            // The kick has two parts: the hop, moved by the tween, then the dive, whose velocity
            // is written again on each update so that it stays straight. The floor is tested only
            // in the second part, because the hop may begin while he stands on it.
            if (!m_moveTween.IsDone()) {
                StepMove();
                if (m_moveTween.IsDone()) SetVelocity(ApplyFacing(kb::kDiveX), kb::kDiveY);
                break;
            }
            SetVelocity(ApplyFacing(kb::kDiveX), kb::kDiveY);
            if (OnGround()) {
                m_sound.Play(0, kb::kSoundDiveLand);
                if (m_env->m_camera) m_env->m_camera->AddShake(kb::kDiveShake, kb::kDiveShakeTime);
                RequestState(kStateStance);
            }
            break;
        case kStateFireSummon: UpdateFireSummon(t); break;
        case kStateDying:
            // The sideways speed doubles as a latch: the landing step sets it to zero, so the
            // sound and the release don't run a second time.
            if (OnGround() && Velocity().y <= 0.0f && Velocity().x != 0.0f) {
                m_sound.Play(0, kb::kSoundLand);
                SetVelocity(0.0f, 0.0f);
                Play("deathLand", 1);
                ReleaseEssence();
            }
            // This can come true while he is still in the air; UpdateBeaten then plays the
            // landing.
            if (HasDeathDelayElapsed(-1)) RequestState(kStateBeaten);
            break;
        case kStateBeaten: UpdateBeaten(t); break;
        case kStateLeave:
            if (m_stateMachine.HasStateTimeCrossed(kb::kHideAt)) {
                // He is hidden, not removed, because this state still has to watch for a hero
                // leaving the centre, which asks for the stage to end.
                m_pAnim->SetVisible(false);
                SetVelocity(0.0f, 0.0f);
                SetGravity(0.0f);
            }
            if (PlayerUtil::IsAnyPlayerOffCentre()) env->m_bStageCompleteRequest = true;
            break;
        // BeginFight has already requested the stance on entry. The empty case keeps this state
        // away from the base class's update.
        case kStateFightStart: break;
        default: Enemy::OnStateUpdate(); break;
    }
}

void KestrinBoss::UpdateFireSummon(float t) {
    // No orb is lit until the intro animation has given way to the lift.
    if (!Showing("fireSummonIntro")) {
        m_summonTimer -= m_frameDt;
        if (m_summonTimer <= 0.0f) {
            m_summonTimer = kb::kSummonStep;
            if (m_summonIndex < kSummons) {
                OrbitProjectile*& slot = m_summons[m_summonIndex];
                if (!slot) {
                    const qzVec3 centre = GetPosition() + qzVec3(0.0f, kb::kSummonLift, 0.0f);
                    slot = new OrbitProjectile(static_cast<tqEnv*>(m_env), centre, OrbitProjectile::kKindFire);
                    // The angle follows the state time, so orbs lit 0.15 s apart sit 1.125 apart.
                    // Using the real time and not the index means a late update shifts the angle
                    // with it. Facing left mirrors the ring.
                    slot->m_orbitAngle = ApplyFacing(kb::kSummonAngle - kb::kSummonAngleRate * t);
                    // Orbs wait in place as they are lit, then start turning together at 2.1 s.
                    slot->m_angularSpeed = 0.0f;
                    slot->m_cullMode = 0;
                    qzEntity::AddChild(m_env->GetRootEntity(), slot);
                    m_sound.Play(0, kb::kSoundIgnite);
                }
                ++m_summonIndex;
            }
        }
    }
    if (m_stateMachine.HasStateTimeCrossed(kb::kSummonSpinAt)) {
        // The loop sequence repeats without end, so this moment in the state's time is what breaks
        // out of it; the chain below only follows sequences that finish.
        Play("fireSummonOutro", 1);
        m_summonActive = true;
        for (OrbitProjectile* orb : m_summons) {
            if (orb) orb->m_angularSpeed = kb::kSummonSpin;
        }
    }
    if (!AnimEnded()) return;
    if (Showing("fireSummonIntro")) {
        m_sound.Play(0, kb::kSoundExplode);
        Play("fireSummonLift", 1);
    } else if (Showing("fireSummonLift")) {
        Play("fireSummonLoop", -1);
    } else if (Showing("fireSummonOutro") || !m_pAnim->GetBank()) {
        // Without a bank no sequence is ever showing, so that case ends the state here.
        RequestState(kStateStance);
    }
}

void KestrinBoss::UpdateBeaten(float t) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    if (OnGround()) {
        SetVelocity(0.0f, 0.0f);
        // Handles a boss who reached this state before landing. The sequence then changes, so the
        // sound is not repeated on later updates.
        if (Showing("death")) {
            Play("deathLand", 1);
            m_sound.Play(0, kb::kSoundLand);
        } else if (Showing("deathJumpBack")) {
            FaceNearestPlayer(0.0f);
            Play("idleStandingNoBoom", -1);
        }
    }
    if (Showing("deathLand") && AnimEnded()) {
        Play("deathJumpBack", 1);
        // The hop goes backwards from his facing, and the grounded step above ends it by standing
        // him up.
        SetVelocity(ApplyFacing(kb::kHopBackX), kb::kHopBackY);
    }
    // Asks for the victory pose again on each update for 7 s, and beyond that until it has
    // started. In mode 3 this branch is always taken, so neither the defeat line nor the exit is
    // reached.
    if (t < kb::kVictoryTime || !m_victoryStarted || env->m_mode == 3) {
        m_victoryStarted = PlayerUtil::StartAllPlayersVictory(this);
        return;
    }
    DialogueManager& dialogue = DialogueManager::Get();
    if (!m_stepDone) {
        if (PlayerUtil::AreAllPlayersVictoryDone(0.0f)) {
            PlayerUtil::EndAllPlayersVictoryOnGround();
            PlayerUtil::DisableAllPlayersInput();
            m_stepDone = true;
            // As in the intro, a line that cannot start sends him straight on, so the ending
            // cannot hang.
            if (!dialogue.InitIfNeeded() || !dialogue.Start(kDefeatLine, false)) RequestState(kStateLeave);
        } else {
            PlayerUtil::StartAllPlayersCelebrate(false);
        }
        return;
    }
    if (!dialogue.IsFinished()) {
        FaceNearestPlayer(0.0f);
        // The check keeps the loop from being restarted on each update while the line is open.
        if (!Showing("idleEmbarrassed")) Play("idleEmbarrassed", -1);
    } else {
        RequestState(kStateLeave);
    }
}

void KestrinBoss::OnStateExit() {
    // The state being left is already the previous one when this runs. Restoring gravity here
    // covers whichever state follows, such as a hit in the middle of a dive kick, since neither
    // the hit state nor the fall sets gravity itself.
    switch (m_stateMachine.GetPreviousState()) {
        case kStateThrow:
        case kStateDiveKick: SetGravity(kGravity); break;
        default: Enemy::OnStateExit(); break;
    }
}
