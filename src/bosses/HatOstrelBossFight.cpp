// The hat boss's fight: the hat summons that swap his forms, the military form's runs, slashes and javelin
// volleys, and the fancy form's leaps with saucers and cups and its cane bounces.
#include <cmath>

#include "bosses/BossSpawn.h"
#include "bosses/HatOstrelBoss.h"
#include "bosses/HatOstrelJavelin.h"
#include "bosses/HatOstrelTeaCup.h"
#include <algorithm>

#include "enemies/OrbitProjectile.h"
#include "objects/GemSpawn.h"
#include "objects/ItemPickup.h"
#include "hud/HealthHUD.h"
#include "hud/HUD.h"
#include "media/DialogueManager.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/NamedSoundEvents.h"
#include "towns/NPCTalkComponent.h"
#include "towns/SongScroll.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzNotificationQueue.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"

namespace hat_ostrel_fight {
// The everyday downward pull of the fight. The leap swaps it for kLeapGravity and the fall and the
// wall cling for zero, so each way out of those states has to bring this value back.
constexpr float kGravity = -96.0f;
constexpr float kSetupTime = 1.4f;
constexpr float kHatAngle = 0.785398185f;
constexpr float kSpinEnd = 1.0f;
constexpr float kRunSpeed = 16.0f, kRunReach = 3.2f;
// From 12 units a second, a braking of 28 stops him after about 0.43 s and 2.6 units of slide. The
// blade's box is dropped at 0.3 s, so it is gone before the slide ends.
constexpr float kSlashSpeed = 12.0f, kSlashDecel = 28.0f, kSlashHurts = 0.3f;
constexpr uint8_t kBodyOnly = 1, kBodyAndBlade = 2;  // the attack boxes the core keeps
constexpr float kIdleWait = 0.5f, kQuickIdleWait = 0.2f;
const qzVec3 kJavelinHand(2.0f, 4.0f, 0.0f);
constexpr float kJavelinRise = 37.0f;
constexpr float kKnockSpeed = 18.0f, kKnockTime = 1.0f / 6.0f, kKnockDecay = 100.0f;
constexpr int32_t kNoKnockbackKind = 4;
constexpr int32_t kSoundEelAppear = NamedSoundEvents::Id("EFFECT_EEL_APPEAR");
constexpr int32_t kSoundToss = NamedSoundEvents::Id("EFFECT_HATOSTREL_TOSS");
constexpr uint32_t kJavelinFrame = 2;
constexpr int32_t kSoundJump = NamedSoundEvents::Id("EFFECT_HATOSTREL_JUMP");
constexpr int32_t kSoundSaucer = NamedSoundEvents::Id("EFFECT_HAT_THROW");
constexpr int32_t kSoundBounce = NamedSoundEvents::Id("EFFECT_HATOSTREL_BOUNCE");
constexpr int32_t kSoundCaneLand = NamedSoundEvents::Id("EFFECT_BEETLE_LAND");
constexpr int32_t kSoundHatSpin = NamedSoundEvents::Id("EFFECT_HATOSTREL_HATSPIN");
constexpr int32_t kSoundHatCatch = NamedSoundEvents::Id("EFFECT_HATOSTREL_HATCATCH");
constexpr int32_t kSoundBrandish = NamedSoundEvents::Id("EFFECT_HATOSTREL_BRANDISH");
constexpr int32_t kSoundHatsFly = NamedSoundEvents::Id("EFFECT_EXPLODE_SMALL");
constexpr int32_t kSoundSwipe = NamedSoundEvents::Id("EFFECT_HATOSTREL_SWIPE");
constexpr int32_t kSoundJavelinThrow = NamedSoundEvents::Id("EFFECT_BOOMERRANGER_FIRE");
constexpr int32_t kSoundDie = NamedSoundEvents::Id("EFFECT_M_BOSS_DIE");
constexpr int32_t kFightMusic = NamedSoundEvents::Id("MUSIC_DIRECTOR4DAY");
// A negative id stops the build here instead of reaching Sound during the fight.
static_assert(kSoundJump >= 0 && kSoundSaucer >= 0 && kSoundBounce >= 0 && kSoundCaneLand >= 0, "named sounds");
static_assert(kSoundHatSpin >= 0 && kSoundHatCatch >= 0 && kSoundBrandish >= 0 && kSoundHatsFly >= 0 && kSoundSwipe >= 0 &&
                  kSoundJavelinThrow >= 0 && kSoundDie >= 0 && kFightMusic >= 0,
              "named sounds");
constexpr float kBrandishAt = 1.1f;
constexpr int32_t kDepartMusicParameter = 0;
constexpr float kDepartMusicValue = 1.0f;
constexpr float kFancyIdleWait = 0.3f;
constexpr float kSpinAnimSpeed = 2.0f;
constexpr int32_t kGroundSparkByte = 2;  // player 0's record: the killing blow came from a ground spark
constexpr int32_t kAlchemist = 1;
constexpr float kGemLift = 0.8f, kScrollLift = 3.2f;
// Fills the unused last slot of the shorter pattern. Zero is none of the states in the boss's
// enum, so UpdateFancyIdle can test for it before asking for a state.
constexpr int32_t kNoAction = 0;
// The fancy patterns, chosen in turn by each fancy form; every one ends by taking the hat off.
constexpr int32_t kFancyPatterns[3][5] = {
    {HatOstrelBoss::kStateFancyJumpRise, HatOstrelBoss::kStateCaneContact, HatOstrelBoss::kStateFancyJumpRise,
     HatOstrelBoss::kStateRemoveHat, kNoAction},
    {HatOstrelBoss::kStateFancyJumpRise, HatOstrelBoss::kStateFancyJumpRise, HatOstrelBoss::kStateCaneContact,
     HatOstrelBoss::kStateFancyJumpRise, HatOstrelBoss::kStateRemoveHat},
    {HatOstrelBoss::kStateCaneContact, HatOstrelBoss::kStateFancyJumpRise, HatOstrelBoss::kStateFancyJumpRise,
     HatOstrelBoss::kStateCaneContact, HatOstrelBoss::kStateRemoveHat},
};
// Weaker than kGravity for a slow, high leap. EnterLeap uses it both to work out the launch and as
// the gravity in flight; if the two differed he would miss the aimed corner.
constexpr float kLeapGravity = -28.8f;
constexpr float kLeapInset = 6.4f;
// Rising across each of these heights over the room's floor throws a saucer, faster the lower it goes.
constexpr float kSaucerHeights[3] = {3.68f, 8.48f, 12.8f};
// Offsets and speeds are given for a boss facing right, so a negative x lies behind him. He leaps
// with his back to the player, which makes behind him the player's side.
constexpr float kSaucerSpeeds[3] = {-12.0f, -10.0f, -8.0f};
constexpr float kThrowHandX = -0.8f, kFirstSaucerY = 0.3f, kHandY = 0.8f;
constexpr float kFallFirstThrow = 0.2f, kFallNextThrow = 0.05f;
constexpr float kFallDrift = 1.5f, kFallSpeed = -8.0f;
constexpr float kCupSpeed = -16.0f, kCupRiseLow = 16.0f, kCupRiseHigh = 26.0f;
constexpr uint32_t kCupFrame = 1;
constexpr float kCaneContactTime = 0.075f, kCaneWallTime = 0.11f;
constexpr float kCaneSpeed = 20.0f, kCaneRiseLow = 20.0f, kCaneRiseHigh = 40.0f, kWallLeaveRise = 10.0f;
}  // namespace hat_ostrel_fight
namespace hof = hat_ostrel_fight;

const HitDesc HatOstrelBoss::kHatBodyHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);
const HitDesc HatOstrelBoss::kHatSlashHit = HitRow(2.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.15f, 0);

// Gives a volley its fixed rhythm. The count includes the throw being made, so a volley of three
// goes 18, 2.5, 10 and a volley of two goes 6, 14. Other pairs get 15. The caller must lower the
// count only after the throw, or the speeds shift by one.
float HatOstrelBoss::JavelinSpeed(int32_t volleySize, int32_t left) {
    if (volleySize == 2) {
        if (left == 2) return 6.0f;
        if (left == 1) return 14.0f;
    } else if (volleySize == 3) {
        if (left == 3) return 18.0f;
        if (left == 2) return 2.5f;
        if (left == 1) return 10.0f;
    }
    return 15.0f;
}

// Counts the live references, so it falls as CatchHats clears them one by one.
int32_t HatOstrelBoss::HatsHeld() const {
    int32_t held = 0;
    for (const qzEntityRef& hat : m_hats) held += hat.Get() ? 1 : 0;
    return held;
}

// Without a sprite bank nothing is played. Played then reports every sequence as done, so states
// that wait for an animation still move on.
void HatOstrelBoss::Play(const char* sequence, int32_t loops, bool restart) {
    if (m_pAnim->GetBank()) m_pAnim->Play(sequence, loops, 1.0f, restart);
}

// A sequence has run its plays; a boss without a bank counts every one as done.
bool HatOstrelBoss::Played() const { return !m_pAnim->GetBank() || !m_pAnim->IsPlaying(); }

// The frame was entered this update: a throw on it spawns once per entry, however long the frame lasts.
bool HatOstrelBoss::OnFrame(const char* sequence, uint32_t frame) const {
    return m_pAnim->GetBank() && m_pAnim->IsSequence(sequence) && m_pAnim->GetFrameIndex() == frame &&
           m_pAnim->IsNewFrame();
}

// Does nothing unless the body is a physics character. Velocity answers zero in the same case,
// which UpdateLeap reads as the top of the leap.
void HatOstrelBoss::SetVelocity(float x, float y) {
    if (qzPhysicsCharacter* body = m_pBody ? m_pBody->AsCharacter() : nullptr) body->SetVelocity(x, y, 0.0f);
}

qzVec3 HatOstrelBoss::Velocity() const {
    const qzPhysicsCharacter* body = m_pBody ? m_pBody->AsCharacter() : nullptr;
    return body ? body->GetVelocity() : qzVec3();
}

void HatOstrelBoss::Sound(int32_t id) { m_sound.Play(0, id); }

void HatOstrelBoss::OnDamaged(HitInfo& hit) {
    const int32_t state = GetState();
    // Hits taken while he summons or catches hats still count as hits but do not push him, and one
    // attack kind never pushes him in any state.
    if (state != kStateSummonHats && state != kStateGrabHat && hit.desc.attackKind != hof::kNoKnockbackKind) {
        // Hits with flag 2 are judged by where they started: an origin to his right pushes him
        // left. The others go by their direction, so one travelling left (x below zero) also
        // counts as coming from the right.
        const bool fromRight = (hit.desc.flags & 2) ? hit.origin.x > GetPosition().x : hit.desc.direction.x < 0.0f;
        const float sign = fromRight ? -1.0f : 1.0f;
        m_knockback.Start(sign * hof::kKnockSpeed, hof::kKnockTime, sign * hof::kKnockDecay);
    }
    m_bHitThisFrame = true;
    Enemy::OnDamaged(hit);
}

void HatOstrelBoss::OnStateExit() {
    // Here the machine already holds the state entered; the previous state is the one being left.
    const int32_t left = m_stateMachine.GetPreviousState();
    // The slash brakes with a sideways gravity. Its update clears that once he stops, but a slash
    // cut short, as by death, would carry the pull into the next state without this.
    if (left == kStateMilitarySlash) {
        if (qzPhysicsCharacter* body = m_pBody ? m_pBody->AsCharacter() : nullptr) body->m_gravity.x = 0.0f;
    }
    // The fall is made with his back to the player; landing turns him about again.
    const int32_t entered = GetState();
    const bool falling = left == kStateFancyJumpFall || left == kStateFancyFallThrow;
    // Falling and cup throwing alternate until he lands. Passing between the two must neither turn
    // him nor bring gravity back, so both states are tested on each side of the change.
    if (falling && entered != kStateFancyJumpFall && entered != kStateFancyFallThrow) {
        TurnAbout();
        SetGravity(hof::kGravity);
    }
}

void HatOstrelBoss::SummonHat() {
    // The ring shows the hat being given up; the first summon shows the form it opens with.
    const bool toFancy = m_hatForm == kFormFancy;
    // m_hatForm was already flipped on entering the summon, so it names the form to come. In a
    // later summon toward the fancy form the ring therefore starts as military hats and changes
    // kind at the burst.
    int32_t kind = toFancy ? kKindMilitaryHat : kKindFancyHat;
    if (m_bFirstSummon) kind = toFancy ? kKindFancyHat : kKindMilitaryHat;
    auto* hat = new OrbitProjectile(static_cast<tqEnv*>(m_env), GetPosition(), kind);
    // Starts the hat an eighth of a turn to one side or the other, mirrored by his facing.
    hat->m_orbitAngle = IsFacingLeft() ? hof::kHatAngle : -hof::kHatAngle;
    hat->m_angularSpeed = kHatSpinSpeed;
    // The hats hang from the root entity, not from him, so m_hats is his only hold on them:
    // EnterDying has to go through these references to remove them.
    qzEntity::AddChild(m_env->GetRootEntity(), hat);
    // m_hatCount is the next free slot. The caller summons only while it is below kHatTotal, and
    // entering the summon state resets it; without that check this would write past the array.
    qzEntityRef::Set(&m_hats[m_hatCount], hat);
    ++m_hatCount;
}

// Takes each hat as it sweeps past his hand. The hand's angle is 0.471 radians facing right and
// its mirror, 2π − 0.471 = 5.812, facing left. The previous angles must have been stored at the
// burst, before the first call.
void HatOstrelBoss::CatchHats() {
    const float catchAngle = IsFacingLeft() ? kCatchLeft : kCatchRight;
    constexpr float kTurn = 2.0f * float(M_PI);
    for (int32_t i = 0; i < kHatTotal; ++i) {
        auto* hat = static_cast<OrbitProjectile*>(m_hats[i].Get());
        if (!hat) continue;
        // Brings the angle into 0 to 2π whatever its sign or number of turns: -0.5 gives -0.5 from
        // the inner fmod, then 5.78 after adding a turn. The outer fmod brings results of a full
        // turn or more back into range.
        const float previous = std::fmod(std::fmod(m_hatPrevAngles[i], kTurn) + kTurn, kTurn);
        const float current = std::fmod(std::fmod(hat->m_orbitAngle, kTurn) + kTurn, kTurn);
        // Testing the sweep and not the exact angle keeps a fast hat from slipping between two
        // updates: 0.40 to 0.55 passes 0.471 and is caught. A step over the end of the turn, such
        // as 6.2 to 0.1, fails the test and only stores the new angle.
        if (previous <= catchAngle && catchAngle <= current) {
            hat->m_flags |= kEntityFlag_Dead;
            qzEntityRef::Set(&m_hats[i], nullptr);
        } else {
            m_hatPrevAngles[i] = hat->m_orbitAngle;
        }
    }
}

// ---- Defeat ----

void HatOstrelBoss::EnterDying() {
    SpawnEssence();
    for (qzEntityRef& ref : m_hats) {
        if (qzEntity* hat = ref.Get()) hat->m_flags |= kEntityFlag_Dead;
        qzEntityRef::Set(&ref, nullptr);
    }
    // Javelins are his own children, so unlike the hats they are found through his child list.
    // They are released, not marked dead.
    GetChildren().ForEach([](qzEntity* child) {
        if (auto* javelin = dynamic_cast<HatOstrelJavelin*>(child)) javelin->m_bRelease = true;
    });
    Play("death", -1);
    m_bDialogueStarted = false;
    // From here he can neither be hit nor hurt anyone, while the body still flies and bounces
    // through UpdateTouchdowns.
    m_combat.m_bIgnoreHits = 1;
    m_combat.SetAttackMask(0);
    static_cast<tqEnv*>(m_env)->m_bossDefeated = 1;
    m_deathFlash.Start(true);
    Sound(hof::kSoundDie);
    // He is thrown toward the middle of the view.
    qzVec3 centre;
    GetCameraPosition(centre);
    // Facing and throw are opposite, so he flies backwards: left of the middle he faces left and
    // moves right. UpdateTouchdowns relies on this pairing to carry the bounce on in the same
    // direction.
    if (GetPosition().x <= centre.x) {
        FaceLeft();
        SetVelocity(16.0f, 27.0f);
    } else {
        FaceRight();
        SetVelocity(-16.0f, 27.0f);
    }
    SetGravity(hof::kGravity);
}

// Runs the fall after defeat in two landings, each guarded by its own flag. It is called from both
// the dying and the victory state, so a landing that comes after the state change is still
// handled.
void HatOstrelBoss::UpdateTouchdowns() {
    if (!m_pBody || !m_pBody->IsGrounded()) return;
    if (!m_bLanded && Velocity().x != 0.0f) {
        m_bLanded = true;
        ReleaseEssence();
        Play("deathLand", 1);
        // The first landing bounces him up at 22 and halves his sideways speed from 16 to 8. Minus
        // the facing sign keeps him moving backwards, the way he was thrown.
        SetVelocity(-8.0f * FacingSign(), 22.0f);
    } else if (m_bLanded && !m_bSettled && Velocity().y <= 0.0f) {
        m_bSettled = true;
        SetVelocity(0.0f, 0.0f);
        Play("idle", 1);
    }
}

void HatOstrelBoss::UpdateVictory(float t) {
    UpdateTouchdowns();
    const bool challenge = static_cast<tqEnv*>(m_env)->m_mode == 3;
    // For the first seven seconds the players' victory is asked for on each update and the last
    // answer kept. After that the scene goes on only if the answer was true; otherwise it asks
    // again.
    if (t < kVictoryHold || !m_bVictoryStarted || challenge) {
        m_bVictoryStarted = PlayerUtil::StartAllPlayersVictory(this);
        return;  // in a challenge he stays beaten here
    }
    DialogueManager& dialogue = DialogueManager::Get();
    if (!PlayerUtil::AreAllPlayersVictoryDone(0.0f)) {
        if (!m_bDialogueStarted) PlayerUtil::StartAllPlayersCelebrate(false);
    } else if (!m_bDialogueStarted) {
        PlayerUtil::EndAllPlayersVictoryOnGround();
        PlayerUtil::DisableAllPlayersInput();
        m_bDialogueStarted = true;
        FaceNearestPlayer(0.0f);
        if (dialogue.InitIfNeeded() && dialogue.HasLine(kDefeatLine, true)) dialogue.Start(kDefeatLine, true);
    }
    // He goes whenever no talk runs: heroes still celebrating do not hold him.
    if (dialogue.IsFinished()) RequestState(kStateDepart);
}

void HatOstrelBoss::EnterDepart() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    Play("fancyJumpFall", -1);
    // The win is recorded on departure, not at the killing blow. In a challenge UpdateVictory
    // never gets this far, so the bit is not set there.
    SaveManager::Get()->GetActiveRecord().uMapEncounterFlags |= kBeatenBit;
    if (PlayerSave::ActiveSlot().uPlayerType == hof::kAlchemist) EnterDepartRewards();
    // The bar was given a pointer to his own health in the fight's setup, so it has to let go
    // before he leaves the stage.
    if (HUD* hud = env->m_pHud[0]) hud->SetBossHealth(nullptr);
    if (tqWorld* world = tqWorld::TryGet()) {
        world->PlayLevelMusic();
        world->SetMusicParameter(hof::kDepartMusicParameter, hof::kDepartMusicValue);
    }
    m_cullMode = 0;
    env->m_bossDefeated = 0;
    env->ClearScreenEdgeWalls(tqEnv::kWall_Right | tqEnv::kWall_Bottom);
    // Makes the cane hops endless: with this set, kStateCaneContact asks for the next rise without
    // counting down m_bounceCount.
    m_bDeparting = true;
    // 33 is kStateCaneRise, so he leaves by the same cane hops he uses in the fight.
    RequestState(33);
}

void HatOstrelBoss::EnterDepartRewards() {
    const qzVec3 at = GetPosition();
    SpawnGemsForValue(kAlchemistGems, 0, m_env, at + qzVec3(0.0f, hof::kGemLift, 0.0f), FacingSign(), qzVec3());
    // The gems above are paid either way; only the scroll is held back from a hero who already has
    // it.
    if (SongScroll::HasScroll(PlayerSave::ActiveSlot(), kSongScrollIndex)) return;
    tqEnv* env = static_cast<tqEnv*>(m_env);
    auto* scroll = new ItemPickup(env, m_spawnPoint, at + qzVec3(0.0f, hof::kScrollLift, 0.0f), kSongScrollItem);
    scroll->m_objectType = OBJECTTYPE_PICKUP;
    scroll->Poof();
    // The scroll goes under the root entity, so it does not hang from a boss who is on his way
    // out.
    qzEntity::AddChild(env->GetRootEntity(), scroll);
}

// ---- Fancy form ----

void HatOstrelBoss::TurnAbout() {
    if (IsFacingLeft()) {
        FaceRight();
    } else {
        FaceLeft();
    }
}

void HatOstrelBoss::UpdateFancyIdle(float t, int32_t previous) {
    FaceNearestPlayer(0.0f);
    // The wait is 0.2 s straight after catching the hat and 0.3 s between the later actions of a
    // pattern.
    if (t < (previous == kStateGrabHat ? hof::kQuickIdleWait : hof::kFancyIdleWait)) return;
    // Drawn before every action, even a leap, so a cane run always starts with a fresh count of at
    // least four contacts.
    m_bounceCount = 4 + qzRandomRangeInt(0, 3);
    // The double modulo keeps the index in 0 to 2 even for the starting -1, which gives 2. In the
    // fight kStateGrabHat raises the index before the first fancy idle, so the first form uses
    // pattern 0 and the fourth starts over.
    const int32_t* pattern = hof::kFancyPatterns[((m_patternIndex % 3) + 3) % 3];
    // A step past the pattern's end asks for nothing.
    const int32_t next = m_patternStep >= 0 && m_patternStep < 5 ? pattern[m_patternStep] : hof::kNoAction;
    ++m_patternStep;
    if (next != hof::kNoAction) RequestState(next);
}

void HatOstrelBoss::EnterLeap(int32_t previous) {
    m_combat.SetAttackMask(1);
    Play("fancyJumpRise", -1);
    m_prevPos = GetPosition();
    // The velocity, gravity and saucer count of the leap under way must survive the throw; going
    // on would launch him again in mid-air.
    if (previous == kStateFancyRiseThrow) return;  // the leap goes on after a saucer
    m_saucerCount = 0;
    qzBox room = m_roomBox;
    // The target comes from the camera's bounds where he stands now; the room box stored at the
    // start of the fight serves when there is no camera.
    if (m_env->m_camera) room = m_env->m_camera->GetBoundsAt(GetPosition(), true);
    qzVec3 nearest;
    NearestPlayerPosition(nearest);
    const bool leftOfPlayer = GetPosition().x < nearest.x;
    // Aims 6.4 units in from the side wall and from the ceiling. A room centred on 0 with
    // half-width 20 gives x = -13.6 when he stands left of the player and 13.6 otherwise.
    const float x = leftOfPlayer ? room.m_centre.x - room.m_halfExtents.x + hof::kLeapInset
                                 : room.m_centre.x + room.m_halfExtents.x - hof::kLeapInset;
    const float y = room.m_centre.y + room.m_halfExtents.y - hof::kLeapInset;
    // He leaps toward the wall on his own side, his back to the player.
    FaceNearestPlayer(0.0f);
    TurnAbout();
    const qzVec3 v = qzPhysicsUtils::ComputeLaunchVelocity(GetPosition(), qzVec3(x, y, GetPosition().z),
                                                           hof::kLeapGravity, 0.0f, true);
    SetVelocity(v.x, v.y);
    SetGravity(hof::kLeapGravity);
    Sound(hof::kSoundJump);
}

// Watches the rise for the saucer heights and for its top. The room box from the start of the
// fight gives the floor, so the heights do not change as he moves.
void HatOstrelBoss::UpdateLeap() {
    const float floor = m_roomBox.m_centre.y - m_roomBox.m_halfExtents.y;
    const float y = GetPosition().y;
    for (float height : hof::kSaucerHeights) {
        // True only in the update that passes the height: with the floor at 0, going from 3.5 to
        // 3.8 crosses 3.68. The throw state keeps m_prevPos up to date too, so a height passed
        // during a throw does not set off another when the leap resumes.
        if (m_prevPos.y <= floor + height && floor + height <= y) RequestState(kStateFancyRiseThrow);
    }
    m_prevPos = GetPosition();
    if (Velocity().y <= 0.0f) RequestState(kStateFancyJumpFall);
}

void HatOstrelBoss::ThrowTeaCup(int32_t kind, const qzVec3& offset, const qzVec3& velocity) {
    const float sign = FacingSign();
    // Offset and sideways speed are mirrored by his facing, so callers write both as if he faced
    // right.
    auto* cup = new HatOstrelTeaCup(m_env, GetPosition() + qzVec3(sign * offset.x, offset.y, 0.0f),
                                    qzVec3(sign * velocity.x, velocity.y, 0.0f), kind);
    cup->Update(m_frameDt);
    qzEntity::AddChild(m_env->GetRootEntity(), cup);
}

void HatOstrelBoss::EnterCaneRise(int32_t previous) {
    if (previous == kStateCaneWall) return;  // it leaves the wall with the push it was given
    // He turns to the player only on every third count and otherwise keeps his way. The contact
    // lowers the count first, so a run of four rises with 3, 2, 1 and turns only on the first of
    // them.
    if (m_bounceCount % 3 == 0) FaceNearestPlayer(0.0f);
    SetVelocity(FacingSign() * hof::kCaneSpeed, qzRandomRange(hof::kCaneRiseLow, hof::kCaneRiseHigh));
}

// Sets up the state just entered and returns false for a state it does not know, so the caller can
// handle it. The previous state matters: several cases must not reset a volley, a leap or a fall
// that is only being resumed.
bool HatOstrelBoss::EnterFightState(int32_t state, int32_t previous) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    switch (state) {
        case kStateDying: EnterDying(); return true;
        case kStateVictory: {
            m_deathFlash.Start(false);
            m_bDialogueStarted = false;
            SessionManager* session = SessionManager::GetIfExists();
            if (session && session->m_stageRecords[0].m_eventBytes[hof::kGroundSparkByte]) {
                if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) {
                    queue->UnlockAchievement(kAchievementSparker, 0.0f);
                }
            }
            return true;
        }
        case kStateDepart: EnterDepart(); return true;
        case kStateRecover:
            Play("idle", 1);
            SetGravity(hof::kGravity);
            m_combat.SetAttack(kHatBodyHit);
            // Brings him back to his home height and depth but keeps his x, so he recovers where
            // he was along the floor.
            SetPosition(qzVec3(GetPosition().x, m_homePos.y, m_homePos.z));
            RequestState(kStateSummonHats);
            return true;
        case kStateFightSetup:
            if (m_pTalk) {
                m_pTalk->m_enabled = false;
                m_pTalk->SetOverrideKey(" ", 1);
            }
            Play("militaryIdle", -1);
            m_cullMode = 0;
            // The intro counts as seen once the fight is set up, whether or not it is won; the
            // beaten bit waits for his departure.
            SaveManager::Get()->GetActiveRecord().uDialogueFlags |= kIntroSeenBit;
            SetGravity(hof::kGravity);
            m_combat.SetDefenseMask(2);
            env->SetScreenEdgeWalls(-1.0f, 0.0f, 0.0f, 0.0f, tqEnv::kWall_Right | tqEnv::kWall_Bottom, 0);
            if (HUD* hud = env->m_pHud[0]) {
                hud->SetBossHealth(&m_combat.m_health);
                if (hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 0.4f;
            }
            return true;
        case kStateFightStart: {
            // Gives back the control taken from the players when the opening summon began.
            PlayerUtil::SetAllPlayersInputEnabled(true);
            if (HUD* hud = env->m_pHud[0]; hud && hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 1.0f;
            BossSpawn::SetStageReward(int32_t(kObjectType), m_spawnPoint);
            FaceNearestPlayer(0.0f);
            // Must come before the camera is asked for its bounds: the room box is taken around
            // his position and then fixes the camera, the saucer heights and the spare leap
            // target.
            SetPosition(m_homePos);
            SetGravity(hof::kGravity);
            m_combat.SetAttackActive(true);
            if (qzGameCamera* camera = env->m_camera) {
                m_roomBox = camera->GetBoundsAt(GetPosition(), true);
                camera->SetOverrideBounds(m_roomBox);
                camera->SetOverrideActive(true);
            }
            env->SetScreenEdgeWalls(-1.0f, 0.0f, 0.0f, 0.0f,
                                    tqEnv::kWall_Left | tqEnv::kWall_Right | tqEnv::kWall_Bottom, 0);
            if (qzAnbSpriteSet* set = m_pAnim->GetSpriteSet()) set->ReleaseTextures();
            m_militaryAttacks = qzRandomRangeInt(3, 4);
            // The first military form makes three or four attacks, where later ones get four or
            // five from kStateGrabHat. The form and the summon flag are set here as well, so the
            // fight starts correctly even if no opening summon ran.
            m_patternStep = 0;
            m_bFirstSummon = false;
            m_hatForm = kFormMilitary;
            if (m_pTalk) m_pTalk->m_enabled = false;
            RequestState(kStateMilitaryIdle);
            return true;
        }
        case kStateRemoveHat:
            FaceNearestPlayer(0.0f);
            // Still the old form: m_hatForm flips only when the summon state is entered, so this
            // picks the hat he is wearing.
            Play(m_hatForm == kFormFancy ? "removeHatFancy" : "removeHatMilitary", 1);
            return true;
        case kStateSummonHats:
            // After a hat removal the running sequence is left to finish, and the update switches
            // to the summon sequence once it has.
            if (previous != kStateRemoveHat) Play("summonHats", -1);
            m_spinTime = m_hatSpawnTimer = 0.0f;
            m_hatCount = 0;
            // Flips 0 and 1. The form starts at fancy, so the opening summon turns it to military,
            // the form he fights in first.
            m_hatForm = 1 - m_hatForm;
            Sound(hof::kSoundHatSpin);
            // The opening summon, straight from the intro or after the crowned hero's talk, starts his music.
            if (previous == kStateIntroWalk || previous == kStateDialogue) {
                PlayerUtil::DisableAllPlayersInput();
                if (tqWorld* world = tqWorld::TryGet()) {
                    world->StopMusic();
                    world->PlayMusic(hof::kFightMusic);
                }
            }
            return true;
        case kStateGrabHat:
            Play(m_hatForm == kFormFancy ? "summonHatsGrabFancy" : "summonHatsGrabMilitary", 1);
            Sound(hof::kSoundHatCatch);
            return true;
        case kStateMilitaryIdle:
            Play("militaryIdle", -1);
            m_combat.SetAttack(kHatBodyHit);
            // A slash leaves only the body's box and EnterLeap narrows the attack mask to 1. Both
            // are put back here, at the start of each round of military attacks.
            m_combat.SetAttackBoxCount(hof::kBodyAndBlade);
            m_combat.SetAttackMask(5);
            return true;
        case kStateMilitaryRun:
            FaceNearestPlayer(0.0f);
            SetVelocity(FacingSign() * hof::kRunSpeed, Velocity().y);
            Play("militaryRun", -1);
            // Coming from a slash the volley goes on with what is left of it; from the idle state
            // a new one is drawn.
            if (previous != kStateMilitarySlash) m_volleySize = m_volleyLeft = qzRandomRangeInt(2, 3);
            m_combat.SetAttack(kHatBodyHit);
            return true;
        case kStateMilitarySlash:
            Play("militarySlash", 1);
            m_combat.SetAttack(kHatSlashHit);
            m_combat.SetAttackBoxCount(hof::kBodyAndBlade);
            Sound(hof::kSoundSwipe);
            SetVelocity(FacingSign() * hof::kSlashSpeed, Velocity().y);
            if (qzPhysicsCharacter* body = m_pBody ? m_pBody->AsCharacter() : nullptr) {
                // A sideways gravity against his facing brakes the lunge. The update must clear it
                // as soon as he stops, or it would drag him backwards.
                body->m_gravity.x = -FacingSign() * hof::kSlashDecel;
            }
            return true;
        case kStateJavelinThrow:
            FaceNearestPlayer(0.0f);
            Play("militaryJavelinThrow", 1, true);
            Sound(hof::kSoundJavelinThrow);
            if (previous != kStateJavelinThrow) m_volleySize = m_volleyLeft = qzRandomRangeInt(2, 3);
            return true;
        case kStateFancyIdle:
            Play("fancyIdle", -1);
            m_combat.SetAttack(kHatBodyHit);
            SetVelocity(0.0f, 0.0f);
            return true;
        case kStateFancyJumpRise: EnterLeap(previous); return true;
        case kStateFancyRiseThrow: {
            Play("fancyJumpRiseThrow", 1, true);
            // Saucers go at 12, 10 and 8; any after the third keep the last speed, so the table is
            // never read past its end.
            const int32_t n = m_saucerCount < 3 ? m_saucerCount : 2;
            ThrowTeaCup(HatOstrelTeaCup::kKindSaucer,
                        qzVec3(hof::kThrowHandX, m_saucerCount == 0 ? hof::kFirstSaucerY : hof::kHandY, 0.0f),
                        qzVec3(hof::kSaucerSpeeds[n], 0.0f, 0.0f));
            ++m_saucerCount;
            Sound(hof::kSoundSaucer);
            return true;
        }
        case kStateFancyJumpFall:
            Play("fancyJumpFall", -1);
            // Coming back from a cup throw keeps the timer and the speed. On the first entry
            // gravity is switched off, so he sinks at a steady 8 units a second.
            if (previous != kStateFancyFallThrow) {
                m_fallThrowTimer = hof::kFallFirstThrow;
                SetVelocity(FacingSign() * hof::kFallDrift, hof::kFallSpeed);
                SetGravity(0.0f);
            }
            return true;
        case kStateFancyFallThrow: Play("fancyJumpFallThrow", 1); return true;
        case kStateCaneContact:
            Play("fancyCaneBounceContact", -1);
            SetVelocity(0.0f, 0.0f);
            Sound(hof::kSoundBounce);
            Sound(hof::kSoundCaneLand);
            // He may arrive from states with other gravity, so the normal pull is set again before
            // the hop.
            SetGravity(hof::kGravity);
            return true;
        case kStateCaneFall:
            Play("fancyCaneBounceFall", -1);
            SetGravity(hof::kGravity);
            return true;
        case kStateCaneWall:
            Play("fancyCaneBounceWall", -1);
            SetVelocity(Velocity().x, 0.0f);
            SetGravity(0.0f);
            // Turns him away from the wall, so the push at the end of the cling, made along his
            // facing, carries him back into the room.
            TurnAbout();
            Sound(hof::kSoundBounce);
            return true;
        default: return false;
    }
}

bool HatOstrelBoss::UpdateFightState(int32_t state, float t, float dt, int32_t previous) {
    const qzStateMachine& sm = m_stateMachine;
    switch (state) {
        case kStateDying:
            UpdateTouchdowns();
            if (HasDeathDelayElapsed(-1)) RequestState(kStateVictory);
            return true;
        case kStateVictory: UpdateVictory(t); return true;
        case kStateFightSetup:
            if (t >= hof::kSetupTime) RequestState(kStateFightStart);
            return true;
        case kStateRemoveHat:
            // The hatgone mark lets the hats start to appear while the rest of the removal is
            // still playing; the sequence's end is the fallback.
            if (!m_pAnim->GetBank() || m_pAnim->HasProperty("hatgone") || Played()) RequestState(kStateSummonHats);
            return true;
        case kStateSummonHats: {
            if (sm.HasStateTimeCrossed(0.3f) && !m_bCreditsMode) Sound(hof::kSoundEelAppear);
            if (previous == kStateRemoveHat && Played() && !m_pAnim->IsSequence("summonHats")) Play("summonHats", -1);
            // First phase: the timer starts at zero, so the first hat appears on the first update
            // and the sixth about 0.83 s later. The return below holds back the spin-up until all
            // six are out.
            if (m_hatCount < uint32_t(kHatTotal)) {
                m_hatSpawnTimer -= dt;
                if (m_hatSpawnTimer <= 0.0f) {
                    // Between two hats the ring turns by about 6.1 × 0.1667 = 1.02, close to a
                    // sixth of a turn in radians (1.047), which spaces the six almost evenly.
                    m_hatSpawnTimer = kHatInterval;
                    SummonHat();
                }
                return true;
            }
            if (m_pAnim->GetBank()) m_pAnim->m_speed = hof::kSpinAnimSpeed;
            m_spinTime += dt;
            for (qzEntityRef& ref : m_hats) {
                if (auto* hat = static_cast<OrbitProjectile*>(ref.Get())) {
                    // Worked out from the time spent spinning, not added up, so each hat gets the
                    // same speed: 6.1 at the start, 14.1 after half a second, 22.1 at the burst.
                    hat->m_angularSpeed = kHatSpinSpeed + kHatSpinGain * m_spinTime;
                }
            }
            if (m_spinTime > hof::kSpinEnd) {
                if (!m_bCreditsMode) {
                    if (m_env->m_camera) m_env->m_camera->AddShake(7.0f, 0.3f);
                    Sound(hof::kSoundHatsFly);
                }
                for (int32_t i = 0; i < kHatTotal; ++i) {
                    auto* hat = static_cast<OrbitProjectile*>(m_hats[i].Get());
                    if (!hat) continue;
                    // The ring has shown the old form's hats and now turns into the new form's.
                    // The opening ring already shows the right kind and stays as it is.
                    if (!m_bFirstSummon) hat->SetKind(m_hatForm == kFormFancy ? kKindFancyHat : kKindMilitaryHat);
                    // CatchHats compares against this angle on its first call; without it a stale
                    // angle could make a hat count as caught at once.
                    m_hatPrevAngles[i] = hat->m_orbitAngle;
                }
                // Stuck javelins are knocked loose by the burst.
                GetChildren().ForEach([](qzEntity* child) {
                    if (auto* javelin = dynamic_cast<HatOstrelJavelin*>(child)) javelin->m_bRelease = true;
                });
                RequestState(kStateGrabHat);
            }
            return true;
        }
        case kStateGrabHat:
            // The opening summon lowers the hidden layer over the arena; his departure raises it again.
            if (m_bFirstSummon && !m_bCreditsMode && m_hiddenLayerY > kHiddenLayerLow) {
                // Falls at 20 units a second and stops exactly at -6.4, about 0.32 s when it
                // starts from 0. The first-summon flag must stay set until the catch is over for
                // this to keep running.
                m_hiddenLayerY = std::max(kHiddenLayerLow, m_hiddenLayerY - kHiddenLayerSpeed * dt);
                PlaceHiddenLayer();
            }
            if (sm.HasStateTimeCrossed(hof::kBrandishAt)) Sound(hof::kSoundBrandish);
            CatchHats();
            if (Played()) {
                if (m_bCreditsMode) {
                    // 41 is kStateCreditsMilitaryIdle: in the credits the catch leads to a pose,
                    // not to the fight.
                    RequestState(41);
                } else if (m_bFirstSummon) {
                    m_bFirstSummon = false;
                    RequestState(kStateFightSetup);
                } else {
                    // A new form starts its series from the beginning. Only a fancy form moves on
                    // to the next pattern, so the military form between two of them does not skip
                    // one.
                    m_patternStep = 0;
                    m_militaryAttacks = qzRandomRangeInt(4, 5);
                    if (m_hatForm == kFormFancy) ++m_patternIndex;
                    RequestState(m_hatForm == kFormFancy ? kStateFancyIdle : kStateMilitaryIdle);
                }
            }
            return true;
        case kStateMilitaryIdle: {
            FaceNearestPlayer(0.0f);
            const bool quick = previous == kStateMilitarySlash || previous == kStateGrabHat;
            if (t < (quick ? hof::kQuickIdleWait : hof::kIdleWait)) return true;
            // Odd series end on a run: the parity shifts by one so that the last attack is always a run.
            const int32_t parity = m_patternStep + ((m_militaryAttacks & 1) ? 1 : 0);
            int32_t next = (parity % 2 == 0) ? kStateJavelinThrow : kStateMilitaryRun;
            ++m_patternStep;
            if (m_patternStep > m_militaryAttacks) next = kStateRemoveHat;
            RequestState(next);
            return true;
        }
        case kStateMilitaryRun:
            // He faces the player only on entering the run, so at a wall he turns and runs back
            // until the player is within reach.
            if (m_pBody && m_pBody->IsTouchingSide(IsFacingLeft())) {
                if (IsFacingLeft()) {
                    FaceRight();
                } else {
                    FaceLeft();
                }
            }
            SetVelocity(FacingSign() * hof::kRunSpeed, Velocity().y);
            if (DistanceToNearestPlayer() <= hof::kRunReach) {
                RequestState(kStateMilitarySlash);
            }
            return true;
        case kStateMilitarySlash: {
            qzPhysicsCharacter* body = m_pBody ? m_pBody->AsCharacter() : nullptr;
            if (body && body->m_gravity.x != 0.0f) {
                const float vx = body->GetVelocity().x;
                // He has stopped, or already moves the way the brake pulls. Ending the pull and
                // the speed here keeps the slash from sliding backwards.
                if (vx == 0.0f || (vx > 0.0f) == (body->m_gravity.x > 0.0f)) {
                    body->m_gravity.x = 0.0f;
                    SetVelocity(0.0f, Velocity().y);
                }
            }
            // The blade's box goes; his body hurts on.
            if (sm.HasStateTimeCrossed(hof::kSlashHurts)) m_combat.SetAttackBoxCount(hof::kBodyOnly);
            if (Played()) {
                // Each slash uses up one of the volley. With two drawn he runs, slashes, runs,
                // slashes and then idles.
                RequestState(--m_volleyLeft <= 0 ? kStateMilitaryIdle : kStateMilitaryRun);
            }
            return true;
        }
        case kStateJavelinThrow:
            // Without a bank no frame is ever reached, so the javelin leaves on the state's first
            // update instead.
            if (OnFrame("militaryJavelinThrow", hof::kJavelinFrame) || (!m_pAnim->GetBank() && t == 0.0f)) {
                Sound(hof::kSoundToss);
                const qzVec3 at = GetPosition() + qzVec3(FacingSign() * hof::kJavelinHand.x, hof::kJavelinHand.y, 0.0f);
                auto* javelin = new HatOstrelJavelin(
                    m_env, at, qzVec3(FacingSign() * JavelinSpeed(m_volleySize, m_volleyLeft), hof::kJavelinRise, 0.0f));
                // Added as his own child, which is how the hat burst and EnterDying find the
                // javelins to release.
                qzEntity::AddChild(this, javelin);
            }
            if (Played()) {
                // The state machine does not re-enter a state: the next throw of the volley restarts here.
                if (--m_volleyLeft > 0) {
                    FaceNearestPlayer(0.0f);
                    // The restart is needed because the same sequence has just ended; playing it
                    // afresh brings the throwing frame round again for the next javelin.
                    Play("militaryJavelinThrow", 1, true);
                    Sound(hof::kSoundJavelinThrow);
                } else {
                    RequestState(kStateMilitaryIdle);
                }
            }
            return true;
        case kStateFancyIdle: UpdateFancyIdle(t, previous); return true;
        case kStateFancyJumpRise: UpdateLeap(); return true;
        case kStateFancyRiseThrow:
            m_prevPos = GetPosition();
            if (Played()) RequestState(kStateFancyJumpRise);
            return true;
        case kStateFancyJumpFall:
            // The timer runs only in this state, so cups are apart by the throw's own length plus
            // 0.05 s. The first comes 0.2 s into the fall.
            m_fallThrowTimer -= dt;
            if (m_fallThrowTimer <= 0.0f) {
                m_fallThrowTimer = hof::kFallNextThrow;
                RequestState(kStateFancyFallThrow);
            }
            if (m_pBody && m_pBody->IsGrounded()) RequestState(kStateFancyIdle);
            return true;
        case kStateFancyFallThrow:
            if (OnFrame("fancyJumpFallThrow", hof::kCupFrame) || (!m_pAnim->GetBank() && t == 0.0f)) {
                ThrowTeaCup(HatOstrelTeaCup::kKindCup, qzVec3(hof::kThrowHandX, hof::kHandY, 0.0f),
                            qzVec3(hof::kCupSpeed, qzRandomRange(hof::kCupRiseLow, hof::kCupRiseHigh), 0.0f));
                Sound(hof::kSoundToss);
            }
            if (Played()) RequestState(kStateFancyJumpFall);
            if (m_pBody && m_pBody->IsGrounded()) RequestState(kStateFancyIdle);
            return true;
        case kStateCaneContact:
            if (t < hof::kCaneContactTime) return true;
            // The third visit leaves by the stage's catapult when it has one.
            if (m_bDeparting && m_bPostTalkStarted && NodeValue() == 3.0f && !m_bCatapultLooked) {
                // The flag makes this a single look: the contact state goes on updating, and is
                // entered again on each hop.
                m_bCatapultLooked = true;
                if (!FindCatapult() && m_spawnPoint) m_spawnPoint->m_objectValues[0] = kNoCatapultValue;
            }
            if (m_catapult.Get()) {
                // With a catapult found he stays on it until 0.467 s into the contact and is then
                // launched, so no further hop is asked for.
                if (t >= kCatapultHold) RequestState(kStateLaunched);
                return true;
            }
            // Hops while leaving are not counted.
            if (m_bDeparting || m_bExitRun) {
                RequestState(kStateCaneRise);
            } else {
                // The contact counts, not the rise: with four drawn he touches down four times and
                // rises three times before going back to idle.
                RequestState(--m_bounceCount <= 0 ? kStateFancyIdle : kStateCaneRise);
            }
            return true;
        case kStateCaneWall:
            if (t >= hof::kCaneWallTime) {
                // The push has to be given before the rise is entered, since EnterCaneRise leaves
                // the speed alone when he comes from the wall.
                SetVelocity(FacingSign() * hof::kCaneSpeed, hof::kWallLeaveRise);
                RequestState(kStateCaneRise);
            }
            return true;
        default: return false;
    }
}
