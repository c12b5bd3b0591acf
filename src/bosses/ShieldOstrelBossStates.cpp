// The shield-bearer's battle: the intro with the companion, the fight's attack patterns and moves, and the defeat
// with its cave-in, the companion struck down and the floor breaking away under the hero.
#include <algorithm>
#include <cmath>

#include "bosses/BossSpawn.h"
#include "bosses/ShieldOstrelBoss.h"
#include "bosses/ShieldOstrelBossBlock.h"
#include "bosses/ShieldOstrelShields.h"
#include "combat/Debris.h"
#include "combat/ParticleSpawn.h"
#include "media/DialogueManager.h"
#include "objects/BreakBlock.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/NamedSoundEvents.h"
#include "tables/ObjectType.h"
#include "towns/LuanNPC.h"
#include "qzAnbSpriteSet.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzLevel.h"
#include "qzNotificationQueue.h"
#include "qzParticleEffectComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "qzSpawnPoint.h"

namespace shield_ostrel_states {
// A constexpr lookup, so an id below is fixed at compile time and can be tested by the
// static_assert that follows the list.
constexpr int32_t Named(const char* name) { return NamedSoundEvents::Id(name); }
constexpr int32_t kSoundCatch = Named("EFFECT_TINKEROSTREL_CATCH");
constexpr int32_t kSoundJump = Named("EFFECT_GIGA_SHIELD_JUMP");
constexpr int32_t kSoundJumpIn = Named("EFFECT_MOLEOSTREL_JUMP");
constexpr int32_t kSoundLand = Named("EFFECT_KINGOSTREL_LAND");
constexpr int32_t kSoundDoor = Named("EFFECT_ENEMY_BOSS_DOOR_SLIDE");
constexpr int32_t kMusic = Named("VOROZER_MUSIC_SHIELD");
constexpr int32_t kSoundShield = Named("EFFECT_SHIELDOSTREL_SHIELD");
constexpr int32_t kSoundBlock = Named("EFFECT_SHIELDOSTREL_BLOCK");
constexpr int32_t kSoundDash = Named("VOROZER_SFX_SHIELDOSTREL_DASH");
constexpr int32_t kSoundThrow = Named("VOROZER_SFX_SHIELDOSTREL_THROW");
constexpr int32_t kSoundAirThrow = Named("EFFECT_PLAGUEOSTREL_THROW");
constexpr int32_t kSoundDie = Named("EFFECT_M_BOSS_DIE");
constexpr int32_t kSoundCrumble = Named("EFFECT_M_TOWER_CRUMBLE");
constexpr int32_t kSoundRumble = Named("EFFECT_DUMBRIL_RUMBLE_LOOP");
constexpr int32_t kSoundRumbleEnd = Named("EFFECT_DUMBRIL_RUMBLE_END");
constexpr int32_t kSoundSlash = Named("EFFECT_PLAYER_SLASH");
constexpr int32_t kSoundFloorBreak = Named("EFFECT_TINKEROSTREL_FLOOR_BREAK");
constexpr int32_t kSoundBrandish = Named("EFFECT_PROPELLEROSTREL_BRANDISH");
// The build stops here if a listed name resolves to zero or less. A sound added above needs its
// own term in this condition to get the same check.
static_assert(kSoundCatch > 0 && kSoundJump > 0 && kSoundJumpIn > 0 && kSoundLand > 0 && kSoundDoor > 0 && kMusic > 0 &&
                  kSoundShield > 0 && kSoundBlock > 0 && kSoundDash > 0 && kSoundThrow > 0 && kSoundAirThrow > 0 &&
                  kSoundDie > 0 && kSoundCrumble > 0 && kSoundRumble > 0 && kSoundRumbleEnd > 0 && kSoundSlash > 0 &&
                  kSoundFloorBreak > 0 && kSoundBrandish > 0,
              "the battle's sounds are named events");
constexpr int32_t kAchievement = 73;
constexpr float kBigCatchRange = 6.4f, kSmallCatchRange = 4.0f;  // squared
// The small shield can be caught only once it has existed this long, however close it passes to
// the boss before that.
constexpr float kSmallCatchTime = 10.0f;
constexpr float kCompanionFromCentre = 13.2f;
constexpr float kRunSpeed = 13.0f, kFastRunSpeed = 14.0f, kRunPush = 50.0f;
// At 38 and braking by 60 the dash stops after about 0.63 seconds and some 6 units, just inside
// the 0.7 seconds that the state lasts.
constexpr float kDashSpeed = 38.0f, kDashBrake = 60.0f, kDashTime = 0.7f;
constexpr float kBashSpeed = 40.0f;
constexpr float kAimedSpeed = 32.0f;
// Size of the array that EnterFloorBreak fills. The same value is passed as the limit of the
// query, so the two must stay equal.
constexpr int32_t kMaxFloorBlocks = 42;
constexpr int32_t kPlayerFallState = 4, kPlayerReactState = 61;
constexpr float kFallCarrySpeed = 70.0f;     // the hero carried over the boss as the floor goes
constexpr float kFallCameraDrift = 2.0f;    // the hero's camera point sinks, then rises, this much a second
constexpr float kFallCameraTurn = 0.8f;
constexpr float kCompanionOutroDepth = 1.5f;
constexpr const char* kBossVoice = "VO_SHQ";
constexpr const char* kHeroVoice = "VO_SPQ";
constexpr float kCompanionFightLayer = 8.0f;

// A step of an attack pattern: its mode and what it changes of the step defaults.
struct PatternStep {
    // Index into kModeStates in StartMode, which turns it into the first state of the move. The
    // states then read m_mode again to decide how to go on.
    int32_t mode;
    // How many times the move is done in all. ChooseAttack counts after each go, so 3 means the
    // first go and two repeats.
    int32_t limit = 1;
    // Least time in seconds between this choice and the next one, measured by m_choiceTime.
    float delay = 0.0f;
    // Shape of the big shield's flight, copied for modes 7 and 8 and for a run that ends in a
    // throw. Style 2 is the swooping return; any other value gives an arc from the ground or an
    // aimed throw from the air.
    int32_t style = 0;
    bool runThenThrow = false;
    bool bashOrJump = false;  // mode 5 or 6 at even chance
};
// Four patterns, picked at random once the opening pattern 5 in ChooseAttack is over. The first
// one reads: three runs, then a bash from the ground or from a jump at even chance, then a bash
// from a jump.
const std::vector<PatternStep> kPatterns[4] = {
    {{3, 3}, {5, 1, 0.0f, 0, false, true}, {6}},
    {{3, 2}, {2}, {7, 1, 0.0f, 0}, {2, 1, 1.0f}, {8, 1, 0.0f, 1}, {4, 2}},
    {{2}, {3, 3, 0.0f, 2, true}, {4, 2}, {5, 1, 0.0f, 0, false, true}, {5}},
    {{3, 2}, {2}, {8, 1, 0.0f, 1}, {4, 2}, {8, 1, 0.0f, 2}, {4, 2}},
};

// A dialogue manager that was never set up counts as finished, so a scene waiting for its talk
// moves on. It is also true before a talk has begun, which is why callers pair it with a flag or a
// time.
bool DialogueDone() { return !DialogueManager::Get().IsInitialised() || DialogueManager::Get().IsFinished(); }
bool LineRuns(const char* name) { return DialogueManager::Get().IsInitialised() && DialogueManager::Get().IsRunning(name); }
void StartDialogue(const char* key) {
    if (DialogueManager::Get().InitIfNeeded()) DialogueManager::Get().Start(key, true);
}
// Checks for a running talk first, so it can be called when nothing is being said.
void SkipDialogue() {
    if (DialogueManager::Get().IsInitialised() && !DialogueManager::Get().IsFinished()) DialogueManager::Get().SkipToEnd();
}
// Without a session the tracker reads as not set.
bool Tracker(int32_t index) {
    SessionManager* session = SessionManager::GetIfExists();
    return session && SessionFields::BossTracker(*session, index) != 0;
}
// Player 0 falling with the floor: hurt, drifting backward at speed.
void StumbleFirstPlayer(float speed) {
    Player* first = PlayerUtil::GetPlayerActive(0);
    if (!first) return;
    first->PlayAnim("getHit", 1, 1.0f, false);
    const qzVec3 v = first->GetVelocity();
    first->SetVelocity(qzVec3(-first->ApplyFacing(speed), v.y, v.z));
}
// Player 0's camera point drifts up or down as it falls.
void DriftFirstCamera(float perSecond, float dt) {
    if (Player* first = PlayerUtil::GetPlayerActive(0)) first->m_cameraNode.m_offsetB.y += perSecond * dt;
}
void PlayCompanion(LuanNPC* companion, const char* name, int32_t loops) {
    // The companion, its animation and the bank may each be absent. The request is then dropped
    // and the scene goes on without it.
    if (companion && companion->m_anim && companion->m_anim->GetBank()) companion->m_anim->Play(name, loops, 1.0f);
}
}  // namespace shield_ostrel_states
namespace sos_states = shield_ostrel_states;

// ---- Attack choice ----

void ShieldOstrelBoss::StartMode() {
    static const int32_t kModeStates[10] = {-1, -1, kStateGuard, kStateRun, kStateRun, kStateWindUp,
                                            kStateJump, kStateGroundThrow, kStateJump, kStateBash};
    // A guard or run step with a delay does not start until the delay has passed, unless the big
    // shield is out. The boss stays in its present state meanwhile. In the second pattern the step
    // {2, 1, 1.0} holds the boss this way for a second between two throws.
    if ((m_mode == 2 || m_mode == 4) && !BigShieldOut() && m_repeatCount < m_repeatLimit && m_choiceTime < m_choiceDelay) return;
    if (m_mode < 0 || m_mode > 9 || kModeStates[m_mode] < 0) return;
    Request(kModeStates[m_mode]);
}

// Picks the next move: the small shield first, then waiting for the big shield, then a repeat of
// the current step, then the next step of the pattern. Returns true only when a small shield throw
// or a new step was chosen; waiting and repeats return false.
bool ShieldOstrelBoss::ChooseAttack() {
    if (m_choiceTime < m_choiceDelay) return false;
    // At 30% health or less the small shield goes before the pattern. It must not be out already,
    // and the delay set when it was last caught must have run down.
    if (m_smallShieldDelay <= 0.0f && !SmallShieldOut() &&
        (m_combat.m_maxHealth == 0.0f || m_combat.GetHealthRatio() <= 0.3f)) {
        m_choiceDelay = 0.0f;
        // Ends the interrupted step: with a limit of 1 the next count reaches it at once, so the
        // pattern moves on after this throw instead of repeating the old move.
        m_repeatCount = 0;
        m_repeatLimit = 1;
        m_bRunThenThrow = false;
        m_bThrowBig = false;
        Request(kStateGroundThrow);
        return true;
    }
    // Guard and run steps go on for as long as the big shield is in flight. Neither the repeat
    // count nor the step advances until it is back.
    if ((m_mode == 2 || m_mode == 4) && BigShieldOut()) {
        StartMode();
        return false;
    }
    m_choiceTime = 0.0f;
    // With a limit of 3 the count goes 1, 2 and starts the move again each time; at 3 the test
    // fails and the next step is taken.
    if (++m_repeatCount < m_repeatLimit) {
        StartMode();
        return false;
    }
    // Two attempts are enough: the first may find the pattern at its end and set m_step to -1, and
    // the second then begins the new pattern at step 0.
    for (int32_t attempt = 0; attempt < 2; ++attempt) {
        ++m_step;
        m_choiceDelay = 0.0f;
        // Puts the throw back to the big shield after a small one. A new step must do this, since
        // the small shield branch leaves the flag false.
        m_bThrowBig = true;
        m_repeatCount = 0;
        m_bRunThenThrow = false;
        m_repeatLimit = 1;
        // Pattern 5 is the opening and has no row in kPatterns. Down to 90% health it repeats
        // three running jumps and a dash, since steps 0, 1 and 2 give mode 3 and step 3 gives mode
        // 9.
        if (m_pattern == 5) {
            if (m_combat.GetHealthRatio() >= 0.9f) {
                m_mode = m_step % 4 == 3 ? 9 : 3;
                StartMode();
                return true;
            }
            // Below 90% health the opening closes with two shoulder bashes. When they are done
            // m_mode is still 5, so the fight passes to pattern 1 and the opening is not chosen
            // here again.
            if (m_mode != 5) {
                m_mode = 5;
                m_repeatLimit = 2;
                StartMode();
                return true;
            }
            m_pattern = 1;
            m_step = -1;
            continue;
        }
        const std::vector<sos_states::PatternStep>& steps = sos_states::kPatterns[std::clamp(m_pattern, 0, 3)];
        if (m_step >= int32_t(steps.size())) {
            const int32_t ended = m_pattern;
            // Draws until the number differs from the pattern just ended, so no pattern follows
            // itself. The mask drops the sign bit to keep the remainder between 0 and 3.
            do {
                m_pattern = int32_t((qzRandomInt() & 0x7fffffffu) % 4u);
            } while (m_pattern == ended);
            m_step = -1;
            continue;
        }
        const sos_states::PatternStep& step = steps[size_t(m_step)];
        m_mode = step.bashOrJump ? ((qzRandomInt() & 1u) ? 5 : 6) : step.mode;
        m_repeatLimit = step.limit;
        m_choiceDelay = step.delay;
        // Other steps leave the last throw style in place, so their style column has no effect.
        if (step.mode == 7 || step.mode == 8 || step.runThenThrow) m_throwStyle = step.style;
        m_bRunThenThrow = step.runThenThrow;
        StartMode();
        return true;
    }
    return false;
}

// ---- Throws ----

qzVec3 ShieldOstrelBoss::ThrowPoint() const {
    const qzVec3 point = m_pAnim->GetBank() ? m_pAnim->GetPropertyPoint("throw") : qzVec3();
    return point + m_pAnim->m_localOffset + GetPosition();
}

// Creates the big shield, hands it to the root entity and keeps a reference that OnStateUpdate
// uses to catch it. The flight depends on m_throwStyle and on whether the boss is in the air.
void ShieldOstrelBoss::ThrowBigShield(bool air) {
    const qzVec3 at = GetPosition(), from = ThrowPoint();
    BigShield* shield = nullptr;
    if (!air) {
        if (m_throwStyle == 2) {
            // The swooping ground throw goes out at 24 and turns back 25.6 ahead of the boss,
            // measured from the boss itself and not from the throw point.
            shield = new BigShield(m_env, from, qzVec3(ApplyFacing(24.0f), 8.0f, 0.0f));
            shield->m_turnBackX = at.x + ApplyFacing(25.6f);
            shield->m_swoopReturn = true;
        } else {
            shield = new BigShield(m_env, from, qzVec3(ApplyFacing(22.0f), 15.0f, 0.0f));
            shield->SetThrower(this);
            // The arc is aimed 25.6 ahead at the boss's own height, with -1.6 as its last
            // argument.
            shield->ThrowArc(at.x + ApplyFacing(25.6f), at.y, at.z, -1.6f);
        }
    } else if (m_throwStyle == 2) {
        // The air version of the swoop is faster and flatter than the ground one, turns 28.8 ahead
        // and has a hover time of 0.1.
        shield = new BigShield(m_env, from, qzVec3(ApplyFacing(32.0f), 6.0f, 0.0f));
        shield->m_hoverTime = 0.1f;
        shield->m_turnBackX = at.x + ApplyFacing(28.8f);
        shield->m_swoopReturn = true;
    } else {
        qzVec3 d;
        if (Player* nearest = GetNearestPlayer()) d = nearest->GetPosition() - at;
        const float playerX = at.x + d.x;
        // A hero behind the boss is mirrored to the front, because the shield leaves on the side
        // the boss faces. With no hero, d stays zero and the widening below sends the shield
        // straight ahead.
        if (!IsFacingX(at.x + d.x)) d.x = -d.x;
        // Lengthens a short aim. Facing right at 100 with a hero at 104, d.x is 4 and the gap 8,
        // so d.x becomes 20 and the aim 120. With a hero at 110 the gap is 20 and the aim stays. A
        // mirrored hero gives a gap of 0, so that aim is lengthened too.
        if (std::fabs(at.x - (playerX + d.x)) < 11.2f) d.x += ApplyFacing(16.0f);
        const float aimX = at.x + d.x;
        qzVec3 direction;
        qzVec3Normalize(d, direction);
        // A hero above the boss would send the shield upward. A fixed, slightly falling direction
        // is used instead.
        if (direction.y > 0.0f) direction = qzVec3(ApplyFacing(0.8f), -0.2f, direction.z);
        shield = new BigShield(m_env, from, direction * sos_states::kAimedSpeed);
        // The shield passes its aim by 4.8 before it turns, so an aim at 120 turns back at 124.8
        // when the boss faces right.
        shield->m_turnBackX = aimX + ApplyFacing(4.8f);
    }
    shield->SetThrower(this);
    qzEntity::AddChild(m_env->GetRootEntity(), shield);
    qzEntityRef::Set(&m_bigShield, shield);
    // The big shield is the one the boss guards with, so the guard drops as it leaves.
    // OnStateEnter raises the flag again, and OnStateUpdate lowers it for as long as the shield is
    // out.
    m_bGuard = false;
}

void ShieldOstrelBoss::ThrowSmallShield() {
    auto* shield = new SmallShield(m_env, this, ThrowPoint(), qzVec3(ApplyFacing(0.9f), 0.7f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), shield);
    qzEntityRef::Set(&m_smallShield, shield);
}

// Removes both shields from play. Each is killed while its reference still leads to it, and only
// then are the references cleared.
void ShieldOstrelBoss::DropShields() {
    if (BigShieldOut()) BigShieldOut()->Kill();
    if (SmallShieldOut()) SmallShieldOut()->Kill();
    qzEntityRef::Set(&m_bigShield, nullptr);
    qzEntityRef::Set(&m_smallShield, nullptr);
}

// ---- Scenes ----

void ShieldOstrelBoss::FaceCameraCentre() {
    qzVec3 camera;
    GetCameraPosition(camera);
    FaceTowardX(camera.x);
}

// Brings a companion who is far behind to just outside the left edge of the view. With the edge at
// 100 the limit is 92: one at 80 is moved to 92 and made idle, one at 95 stays where it is.
void ShieldOstrelBoss::PlaceCompanion() {
    LuanNPC* const companion = Companion();
    const qzGameCamera* camera = m_env->m_camera;
    if (!companion || !camera) return;
    const qzBox view = camera->GetViewRect();
    const float left = view.GetMin().x - 8.0f;
    if (companion->GetPosition().x < left) {
        companion->SetPosition(qzVec3(left, view.GetMin().y + 3.2f + companion->m_footOffset + 0.00075f, 0.0f));
        companion->Request(LuanNPC::kStateIdle);
    }
}

// Runs the heroes' angry look through m_reactStage. 0 is unused and 5 is finished; 1 starts the
// intro, 2 goes over to the idle loop when the intro has ended, 3 starts the outro and 4 waits for
// it. The scenes set stages 1 and 3, and the steps from 1 to 2, 3 to 4 and 4 to 5 are made here.
void ShieldOstrelBoss::UpdatePlayerReactions() {
    if (m_reactStage == 0 || m_reactStage == 5) return;
    // Every hero is handled under the same stage. The member changes only after the loop, so the
    // last hero gets the same step as the first.
    const int32_t stage = m_reactStage;
    bool allDone = true;
    PlayerUtil::ForEachActivePlayer([&](Player* player) {
        switch (stage) {
            case 1:
                if (player->GetState() != sos_states::kPlayerReactState) player->RequestState(sos_states::kPlayerReactState);
                player->PlayAnim("angryReactIntro", 1, 1.0f, true);
                break;
            case 2:
                if (player->m_pAnim && player->m_pAnim->GetLoopsLeft() == 0 && !player->m_pAnim->IsSequence("angryReactIdle")) {
                    Sound(sos_states::kSoundBrandish);
                    player->PlayAnim("angryReactIdle", -1, 1.0f, false);
                }
                break;
            case 3: player->PlayAnim("angryReactOutro", 1, 1.0f, false); break;
            case 4:
                // Only a reaction outro still playing holds the heroes: a look without one would keep them in
                // the reaction for good.
                if (player->m_pAnim && player->m_pAnim->IsSequence("angryReactOutro") && player->m_pAnim->GetLoopsLeft() != 0) {
                    allDone = false;
                }
                break;
            default: break;
        }
    });
    // Stage 2 has no way on from here: the heroes hold the look until a scene sets stage 3 or ends
    // the reaction itself.
    if (stage == 1) m_reactStage = 2;
    else if (stage == 3) m_reactStage = 4;
    else if (stage == 4 && allDone) {
        PlayerUtil::SetAllPlayersIdle();
        m_reactStage = 5;
    }
}

// Starts the falling debris and the rumble once. The flag is set first, so a further call does
// nothing.
void ShieldOstrelBoss::StartCrumble() {
    if (m_crumbleStarted) return;
    m_crumbleStarted = true;
    m_debrisAnchor.m_position = m_arenaBox.m_centre;
    // Five emitters over the arena, each with its spread and depth.
    static const float kDebris[5][2] = {{5.0f, 5.0f}, {-5.0f, -5.0f}, {-10.0f, -8.0f}, {8.5f, 8.0f}, {0.0f, -3.0f}};
    for (const auto& row : kDebris) {
        ParticleSpawn::Handle debris = ParticleSpawn::TowerDebris(m_env, row[0]);
        if (!debris) continue;
        // Each emitter hangs 24 above the arena's centre and follows the anchor placed there.
        debris->StoreOffset(qzVec3(0.0f, 24.0f, row[1]));
        debris->SetParent(&m_debrisAnchor, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Rotation |
                                               qzRenderComponent::kSync_Scale);
        AddComponent(debris, true);
    }
    if (static_cast<tqEnv*>(m_env)->m_mode == 3) return;
    Sound(sos_states::kSoundCrumble);
    // The rumble runs on m_sound, which is why the StopAll at the end of the floor break is what
    // ends it. The handle may be empty, so it is tested before the volume is set.
    const qzSoundEventHandle rumble = m_sound.Play(0, sos_states::kSoundRumble);
    if (rumble.Get()) rumble->SetVolume(0.8f);
}

// While a line is said, its speaker turns to the companion: the boss for its own voice, player 0 for the hero's.
// The voices are the speakers' "VO" cells, resolved by name as the dialogue resolves them.
void ShieldOstrelBoss::FaceSpeakerTowardCompanion() {
    LuanNPC* const companion = Companion();
    DialogueManager& talk = DialogueManager::Get();
    if (!companion || !talk.IsInitialised() || talk.IsFinished()) return;
    const int32_t voice = talk.GetPage(talk.GetCurrentPage()).voiceEvent;
    // A page without a voice turns nobody. Leaving here keeps such a value from being compared
    // with the two speakers' indices.
    if (voice < 0 || voice == DialogueManager::kNoVoice) return;
    const qzSoundManager& sound = qzSoundManager::Get();
    if (voice == sound.FindEventIndex(sos_states::kBossVoice)) {
        qzEntity::FaceToward(this, companion);
    } else if (voice == sound.FindEventIndex(sos_states::kHeroVoice)) {
        if (Player* first = PlayerUtil::GetPlayerActive(0)) qzEntity::FaceToward(first, companion);
    }
}

// ---- The state machine ----

void ShieldOstrelBoss::OnStateEnter() {
    // The companion may appear later than the boss, so the search is repeated at each state entry
    // until a living one is found. It can still be absent, and the scenes below must work without
    // it.
    if (!Companion()) {
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (!Companion() && child->m_objectType == OBJECTTYPE_LUAN_NPC && !child->IsDead()) {
                qzEntityRef::Set(&m_companion, static_cast<LuanNPC*>(child));
            }
        });
    }
    LuanNPC* const companion = Companion();
    // Counts hits within one state only; UpdateFight uses it to break out of a long guard.
    m_hitsInState = 0;
    m_bGuard = true;
    tqEnv* env = static_cast<tqEnv*>(m_env);
    const int32_t state = GetState();
    switch (state) {
        case kStateWaiting:
            SetGravity(0.0f);
            // Until the jump-in the boss waits 19.2 to the right of its spawn point, without
            // gravity so that it does not drop.
            if (!m_bJumpedIn) SetPosition(m_spawnPos + qzVec3(19.2f, 0.0f, 0.0f));
            return;
        case kStateIntro:
            FaceNearestPlayer(0.0f);
            PlayAnim("idle");
            PlayerUtil::DisableAllPlayersInput();
            if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
            SetGravity(kGravity);
            m_cullMode = 0;
            PlaceCompanion();
            if (companion) {
                companion->m_runToTarget = true;
                companion->m_arrival = 0;
                // The companion runs to 13.2 left of the middle of the view. Without a camera its
                // target is the place where it already stands.
                const float x = m_env->m_camera ? m_env->m_camera->GetViewRect().m_centre.x - sos_states::kCompanionFromCentre
                                                : companion->GetPosition().x;
                companion->SetTargetPosition(x, companion->GetPosition().y, 0.0f);
                companion->m_followLayers = false;
                companion->SetLayerValue(0.0f);
            }
            return;
        case kStateWorry:
            sos_states::StartDialogue("shieldBattle_Worry1");
            PlayAnim("idle");
            sos_states::PlayCompanion(companion, "interjectIdle", -1);
            return;
        case kStateReady:
            PlayAnim("idle");
            SetVelocity(0.0f, 0.0f);
            if (companion) {
                companion->m_holdDepth = true;
                companion->SetLayerValue(sos_states::kCompanionFightLayer);
            }
            return;
        case kStateMusic:
            PlayAnim("idle");
            FaceNearestPlayer(0.0f);
            SetGravity(kGravity);
            m_combat.SetAttackMask(1);
            m_combat.SetDefenseMask(2);
            if (!InRoundTable()) Sound(sos_states::kSoundDoor);
            return;
        case kStateBattleStart: EnterFightStart(); return;
        case kStateDying: EnterDeath(); return;
        case kStateBeaten:
            m_deathFlash.Start(false);
            if (InRoundTable()) BringToFront();
            return;
        case kStateOutro:
            PlayAnim("idle");
            // The outro is steered by these four flags, and UpdateOutroTalk expects each to be
            // false at the start.
            m_bInterjectStarted = m_bCompanionSent = m_bTalkDone = m_bInPlace = false;
            m_reactStage = 0;
            PlayerUtil::SetAllPlayersInputEnabled(false);
            PlayerUtil::SetAllPlayersFlag12FE();
            if (companion) {
                companion->SetTargetPosition(m_arenaBox.m_centre.x, m_arenaBox.m_centre.y, companion->GetPosition().z);
                companion->m_holdDepth = companion->m_holdScene = false;
                companion->SetAnimDepth(sos_states::kCompanionOutroDepth);
                companion->SetLayerValue(0.0f);
            }
            return;
        case kStateStrike: PlayerUtil::TurnAllPlayersToward(companion); return;
        case kStateBreakTalk:
            PlayerUtil::TurnAllPlayersToward(this);
            m_reactStage = 1;
            return;
        case kStateFloorBreak: EnterFloorBreak(); return;
        case kStateEnd:
            env->m_bStageCompleteRequest = true;
            return;
        // This state does nothing itself and passes straight on to kStateReady.
        case 6: Request(kStateReady); return;
        default: break;
    }
    // Relies on the order of the state values: the moves must lie together between kStateGuard and
    // kStateAirThrow. The same range is tested in OnStateUpdate.
    if (state >= kStateGuard && state <= kStateAirThrow) {
        EnterFight(state);
        return;
    }
    Enemy::OnStateEnter();
}

// Turns the scene into a fight: gives the heroes their input back, shows the boss bar, puts the
// boss in its place, closes the room and sets the first guard.
void ShieldOstrelBoss::EnterFightStart() {
    LuanNPC* const companion = Companion();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    BossSpawn::RecordFightStart(kObjectType, m_spawnPoint, true, BossSpawn::kNoDeathFlagOnly);
    PlayerUtil::SetAllPlayersInputEnabled(true);
    PlayerUtil::SetAllPlayersCrushable(0);
    BossSpawn::ShowBossBar(*this, 0.4f);
    if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 1.0f;
    FaceNearestPlayer(0.0f);
    // In the round table the boss fights from where it stands, and that place becomes its spawn
    // point. Elsewhere it is put back on the spawn point, which undoes drift from the intro.
    if (InRoundTable()) m_spawnPos = GetPosition();
    else SetPosition(m_spawnPos);
    if (qzAnbSpriteSet* set = m_pAnim->GetSpriteSet()) set->ReleaseTextures();
    SetGravity(kGravity);
    Request(kStateGuard);
    if (qzGameCamera* camera = env->m_camera) {
        // Must come after the boss is in place, since the room is looked up from its position.
        const qzBox room = camera->GetBoundsAt(GetPosition(), true);
        camera->SetOverrideBounds(room);
        camera->SetOverrideActive(true);
        if (!InRoundTable()) {
            if (qzLevel* level = env->GetLevel()) {
                const qzVec3 low = room.GetMin(), high = room.GetMax();
                qzBox wall;
                // Closes the room with two solid boxes just outside its edges. A room from 100 to
                // 140 gets one from 84 to 100 and one from 140 to 156. They rise 2000 above the
                // top so that nothing jumps over them.
                wall.FromCorners(qzVec3(low.x - 16.0f, low.y - 16.0f, low.z - 16.0f), qzVec3(low.x, high.y + 2000.0f, 0.0f));
                level->AddBoxBody(1, nullptr, wall);
                wall.FromCorners(qzVec3(high.x, low.y, 0.0f), qzVec3(high.x + 16.0f, high.y + 2000.0f, 0.0f));
                level->AddBoxBody(1, nullptr, wall);
            }
        }
        // Middle of the locked room; the jump before an air throw is aimed from it.
        m_fightCentre = room.m_centre;
    }
    // With the intro skipped, the companion's place and depth are set here as well. A companion
    // within 0.1 of its place gets no new target.
    if (m_bSkipIntro && companion) {
        PlaceCompanion();
        companion->m_runToTarget = true;
        companion->m_arrival = 0;
        const float x = m_env->m_camera ? m_env->m_camera->GetViewRect().m_centre.x - sos_states::kCompanionFromCentre
                                        : companion->GetPosition().x;
        if (std::fabs(companion->GetPosition().x - x) > 0.1f) {
            companion->SetTargetPosition(x, companion->GetPosition().y, 0.0f);
        }
        companion->m_holdDepth = companion->m_holdScene = true;
        companion->SetLayerValue(sos_states::kCompanionFightLayer);
    }
}

// Start of each move: animation, speed, gravity and the hit the body deals. Some states pass on at
// once, so a move is a chain of states that m_mode leads through.
void ShieldOstrelBoss::EnterFight(int32_t state) {
    const bool guarding = Guarding();
    switch (state) {
        case kStateGuard:
            PlayAnim(guarding ? "block" : "idle");
            SetVelocityX(0.0f);
            SetAccelerationX(0.0f);
            SetGravity(kGravity);
            Arm(kFightContactHit);
            // Chooses as soon as the guard begins. When the delay has already passed, a new move
            // can start without the boss visibly standing still.
            ChooseAttack();
            break;
        case kStateFall:
            PlayAnim(guarding ? "jumpFallShieldBlock" : "jumpFall");
            SetGravity(kGravity);
            Arm(kFightContactHit);
            // A mode 8 jump becomes the air throw at its highest point. Sideways speed is taken
            // away and gravity set to -1.6 while the shield is thrown.
            if (m_mode == 8) {
                SetGravity(-1.6f);
                SetVelocityX(0.0f);
                // In mode 6 the fall turns into a wind-up that hangs in the air. After the impact
                // the boss enters this state again, and without the test of the previous state it
                // would bash once more instead of landing.
                Request(kStateAirThrow);
            } else if (m_mode == 6 && m_stateMachine.GetPreviousState() != kStateImpact) {
                SetGravity(0.0f);
                SetVelocityX(0.0f);
                Request(kStateWindUp);
            }
            break;
        case kStateJump: {
            PlayAnim(guarding ? "jumpRiseBlock" : "jumpRise");
            SetGravity(kGravity);
            const qzVec3 v = Velocity();
            // The plain jump keeps the speed of the run, varied by up to a fifth. Modes 6 and 8
            // replace this velocity below.
            SetVelocity(v.x * qzRandomRange(0.8f, 1.2f), qzRandomRange(25.0f, 33.0f));
            Arm(kFightContactHit);
            if (m_mode == 8) {
                const qzVec3 at = GetPosition();
                // Aims at a point 16 from the centre on the boss's own side. With the centre at
                // 100, a boss at 110 jumps toward 116 and one at 90 toward 84.
                const float x = m_fightCentre.x + (at.x > m_fightCentre.x ? 16.0f : -16.0f);
                FaceNearestPlayer(0.0f);
                const qzVec3 launch = qzPhysicsUtils::ComputeLaunchVelocity(at, qzVec3(x, m_fightCentre.y + 2.4f, at.z),
                                                                            kGravity, 0.0f, true);
                SetVelocity(launch.x, launch.y);
            } else if (m_mode == 6) {
                // Straight up, so that the bash starts above the place where the boss stood.
                SetVelocity(0.0f, 26.0f);
            }
            Sound(sos_states::kSoundJump);
            break;
        }
        case kStateRun:
            // After a ground throw the boss runs the other way, out of the throw's direction.
            // Otherwise it runs at the nearest hero.
            if (m_stateMachine.GetPreviousState() == kStateGroundThrow) FlipFacing();
            else FaceNearestPlayer(0.0f);
            PlayAnim("run", 1);
            // Starts at 8 and is pushed by 50 a second, so the cap of 13 in UpdateFight is reached
            // after 0.1 seconds.
            SetVelocityX(ApplyFacing(8.0f));
            SetAccelerationX(ApplyFacing(sos_states::kRunPush));
            SetGravity(kGravity);
            m_runTime = m_mode == 3 ? qzRandomRange(0.4f, 0.8f) : 0.7f;
            Arm(kFightContactHit);
            break;
        case kStateBash:
            FaceNearestPlayer(0.0f);
            PlayAnim("bash", 1);
            SetVelocityX(0.0f);
            SetAccelerationX(0.0f);
            break;
        case kStateDash:
            FaceNearestPlayer(0.0f);
            SetVelocityX(ApplyFacing(sos_states::kDashSpeed));
            // The brake points against the dash. UpdateFight waits for the velocity to take its
            // sign and stops the boss there.
            SetAccelerationX(-ApplyFacing(sos_states::kDashBrake));
            Arm(kDashHit);
            Sound(sos_states::kSoundShield);
            Sound(sos_states::kSoundDash);
            break;
        case kStateWindUp:
            // Facing the middle of the view sends the bash across the arena and not into the
            // nearer wall.
            FaceCameraCentre();
            PlayAnim("shoulderBashWindUp", 1);
            SetVelocityX(0.0f);
            SetAccelerationX(0.0f);
            SetGravity(0.0f);
            Sound(sos_states::kSoundShield);
            // Remembers whether the bash began on the ground or in a fall. The impact needs this
            // later, when the previous state is already the bash itself.
            m_bWindUpOnGround = m_stateMachine.GetPreviousState() != kStateFall;
            break;
        case kStateShoulderBash:
            Arm(kDashHit);
            PlayAnim("shoulderBash", 1);
            SetVelocityX(ApplyFacing(sos_states::kBashSpeed));
            Sound(sos_states::kSoundDash);
            break;
        case kStateImpact:
            PlayAnim("shoulderBash", 1);
            Arm(kDashHit);
            Shake(10.0f, 0.7f);
            Sound(sos_states::kSoundLand);
            Sound(sos_states::kSoundBlock);
            SetVelocityX(0.0f);
            SetGravity(0.0f);
            // The blow against the wall is what brings the ceiling blocks down a row, whether the
            // bash came from the ground or the air.
            LowerBlockRows();
            break;
        case kStateGroundThrow:
            FaceNearestPlayer(0.0f);
            m_bShieldThrown = false;
            SetVelocityX(0.0f);
            SetAccelerationX(0.0f);
            PlayAnim(m_bThrowBig ? "tossBigShield" : "tossSmallShield", 1);
            Sound(sos_states::kSoundThrow);
            break;
        case kStateAirThrow:
            m_bShieldThrown = false;
            PlayAnim(m_bThrowBig ? "tossBigShield" : "tossSmallShield", 1);
            Sound(sos_states::kSoundAirThrow);
            // Clears the mode so that the fall after this throw does not take the mode 8 branch
            // again and throw a second time.
            m_mode = 0;
            FaceCameraCentre();
            break;
        default: break;
    }
}

// Ends the fight: the boss can no longer hurt or be hurt, its shields go, and it is thrown through
// the air. UpdateOutroTalk takes over from there.
void ShieldOstrelBoss::EnterDeath() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    SpawnEssence();
    m_sound.StopAll();
    PlayAnim("death");
    m_combat.m_bIgnoreHits = 1;
    env->FinishStage(0);
    m_bInvulnerable = true;
    m_combat.ClearAttackMask();
    env->m_bossDefeated = 1;
    if (sos_states::Tracker(3)) {
        if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(sos_states::kAchievement, 0.0f);
    }
    m_deathFlash.Start(true);
    Sound(sos_states::kSoundDie);
    qzVec3 camera;
    GetCameraPosition(camera);
    // The boss is thrown backward toward the middle of the view. With the camera to its left it
    // faces right and flies left at 20.
    if (camera.x < GetPosition().x) {
        FaceRight();
        SetVelocity(-20.0f, 27.0f);
    } else {
        FaceLeft();
        SetVelocity(20.0f, 27.0f);
    }
    SetGravity(kGravity);
    DropShields();
    // In the round table the body stops colliding, so the state cannot count on a landing and has
    // a time limit in UpdateOutroTalk.
    if (InRoundTable() && m_pBody) m_pBody->SetFilter(0, 0);
    m_pAnim->m_localOffset.z = 1.1f;
}

// Breaks the floor under the hero. Loose blocks fly off, time slows, the first hero and the
// companion lose their collision so that they can fall, and the camera is allowed to follow.
void ShieldOstrelBoss::EnterFloorBreak() {
    LuanNPC* const companion = Companion();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    sos_states::SkipDialogue();
    PlayAnim("idle");
    Player* first = PlayerUtil::GetPlayerActive(0);
    const float centreX = m_arenaBox.m_centre.x;
    if (first) {
        const float side = first->GetPosition().x - centreX;
        qzEntity* blocks[sos_states::kMaxFloorBlocks] = {};
        const uint32_t count = env->GetEntitiesByType(OBJECTTYPE_BREAK_BLOCK, blocks, sos_states::kMaxFloorBlocks);
        for (uint32_t i = 0; i < count; ++i) {
            const float offset = blocks[i]->GetPosition().x - centreX;
            const bool otherSide = (offset < 0.0f) != (side < 0.0f);
            // On the hero's side only blocks within 6.4 of the centre fly; on the other side all
            // those found do. With the centre at 100 and the hero at 110, blocks at 104 and 88 go
            // and one at 108 stays.
            if (!otherSide && std::fabs(offset) > 6.4f) continue;
            blocks[i]->m_cullMode = 5;
            static_cast<BreakBlock*>(blocks[i])->Launch(qzRandomRange(-20.0f, 20.0f), qzRandomRange(10.0f, 40.0f), 0.0f);
        }
    }
    env->m_timeScale = 0.15f;
    Shake(20.0f, 1.0f);
    Sound(sos_states::kSoundFloorBreak);
    if (first) {
        first->m_flagB68 = 0;
        first->RequestState(sos_states::kPlayerFallState);
        qzVec3 camera;
        GetCameraPosition(camera);
        if (camera.x < first->GetPosition().x) first->FaceRight();
        else first->FaceLeft();
        // Two updates of zero length run the hero's logic without letting time pass, between the
        // request for the fall and the start of the carried move.
        first->Update(0.0f);
        first->Update(0.0f);
        // Carries the hero over the boss's place at the camera's height. The collision filter is
        // cleared after it so that the floor does not hold the hero back.
        first->StartMoveTo(qzVec3(GetPosition().x, camera.y, GetPosition().z), sos_states::kFallCarrySpeed);
        if (qzPhysicsCharacter* body = first->GetBody()) body->SetFilter(0, 0);
    }
    if (companion) {
        if (qzPhysicsCharacter* body = companion->GetBody()) body->SetFilter(0, 0);
        companion->m_holdDepth = false;
        qzVec3 at = companion->GetPosition();
        at.z = 0.0f;
        companion->SetPosition(at);
        companion->Request(LuanNPC::kStateDeath);
    }
    if (qzGameCamera* camera = env->m_camera) {
        qzBox box = m_arenaBox;
        // Lowers only the bottom of the box, by 320, so the view can follow the fall while the
        // sides and the top stay as they were.
        box.SetMin(box.GetMin() - qzVec3(0.0f, 320.0f, 0.0f));
        camera->SetOverrideBounds(box);
    }
}

void ShieldOstrelBoss::OnStateExit() {
    const int32_t state = GetState(), previous = m_stateMachine.GetPreviousState();
    // Run and dash push the body with a lasting acceleration. Unless it is cleared, a following
    // state that sets none of its own would keep being pushed.
    if (previous == kStateRun) SetAccelerationX(0.0f);
    if (previous == kStateDash) {
        SetVelocityX(0.0f);
        SetAccelerationX(0.0f);
    }
    (void)state;
    Enemy::OnStateExit();
}

// Moves the two pillars that close the arena after the defeat. Mode 0 does nothing, mode 1 shows
// and lowers them, and other modes only let the tweens run out.
void ShieldOstrelBoss::UpdatePillars(float dt) {
    if (m_pillarMode == 0) return;
    const qzVec3 c = m_arenaBox.m_centre, h = m_arenaBox.m_halfExtents;
    for (int32_t i = 0; i < 2; ++i) {
        qzTween& tween = m_pillarTweens[i];
        const bool wasDone = tween.IsDone();
        tween.Advance(dt);
        // Shakes once for each pillar, on the update in which its tween ends.
        if (!wasDone && tween.IsDone()) Shake(10.0f, 0.3f);
        // Mode 1 makes both pillars visible on each update. The strike scene sets mode 3 before
        // hiding the broken one, or it would be back on the next update.
        if (m_pillarMode != 1) continue;
        // Pillar 0 stands at the right edge and pillar 1, mirrored, at the left, each 0.8 inside.
        // An arena centred on 100 with a half width of 20 puts them at 119.2 and 80.8.
        const float x0 = i == 0 ? c.x + h.x - 0.8f : c.x - h.x + 0.8f;
        const float y0 = c.y - 6.4f;
        qzAnimComponent* pillar = m_pillarAnims[i];
        pillar->SetVisible(true);
        pillar->m_scale = qzVec3(i == 1 ? -1.0f : 1.0f, 1.0f, 1.0f);
        // As the tween goes from 0 to 1 the pillar comes down from 25.6 above its resting height.
        pillar->m_position = qzVec3(x0, y0 + 25.6f - 25.6f * tween.m_value, 12.0f);
    }
}

// Shared work of each update: catching shields, running down timers, pillars and reactions. The
// current state is read only after that and handed to the method for its part of the battle.
void ShieldOstrelBoss::OnStateUpdate() {
    const float dt = m_frameDt;
    m_choiceTime += dt;
    if (BigShieldOut()) {
        m_bGuard = false;
        // The limit is squared, so the big shield is caught within about 2.5 units. Killing it and
        // clearing the reference ends the waiting in ChooseAttack.
        if (qzVec3DistanceSquared(GetPosition(), BigShieldOut()->GetPosition()) < sos_states::kBigCatchRange) {
            Sound(sos_states::kSoundCatch);
            BigShieldOut()->Kill();
            qzEntityRef::Set(&m_bigShield, nullptr);
        }
    }
    if (SmallShieldOut() && qzVec3DistanceSquared(GetPosition(), SmallShieldOut()->GetPosition()) < sos_states::kSmallCatchRange &&
        SmallShieldOut()->m_localTime > sos_states::kSmallCatchTime) {
        Sound(sos_states::kSoundCatch);
        SmallShieldOut()->Kill();
        qzEntityRef::Set(&m_smallShield, nullptr);
        // The delay runs from the catch and not from the throw, so the next small shield comes 10
        // to 15 seconds after this one is back at the earliest.
        m_smallShieldDelay = qzRandomRange(10.0f, 15.0f);
    }
    if (m_smallShieldDelay > 0.0f) m_smallShieldDelay -= dt;
    if (m_guardTimer > 0.0f) m_guardTimer -= dt;
    UpdatePillars(dt);
    UpdatePlayerReactions();

    const int32_t state = GetState();
    const float t = m_stateMachine.GetStateTime();
    if (state >= kStateWaiting && state <= kStateMusic) UpdateIntro(t);
    else if (state >= kStateGuard && state <= kStateAirThrow) UpdateFight(state, t);
    else if (state == kStateDying || (state >= kStateBeaten && state <= kStateEnd)) UpdateOutroTalk(t);
    else if (state != kStateBattleStart) Enemy::OnStateUpdate();

    RefreshAnimVariant(m_baseAnim);
}

void ShieldOstrelBoss::UpdateIntro(float t) {
    switch (GetState()) {
        case kStateWaiting:
            // Tests the spawn point and not the boss, which is waiting off to the side of it.
            if (m_env->m_camera && m_env->m_camera->GetViewRect().ContainsPoint(m_spawnPos)) Request(kStateIntro);
            break;
        case kStateIntro: {
            // Called on each update, so the heroes keep walking until the intro clears their
            // forced input.
            PlayerUtil::WalkAllPlayersToX(false, 5.0f);
            if (m_stateMachine.HasStateTimeCrossed(1.0f)) {
                m_bIntroStarted = true;
                if (m_bSkipIntro) {
                    Request(kStateReady);
                    break;
                }
                sos_states::StartDialogue("shieldBattle_Intro1");
            }
            if (sos_states::LineRuns("angry") && m_reactStage == 0) m_reactStage = 1;
            // The boss jumps in on the "JumpIn" line or when the talk is over. The intro flag is
            // needed because DialogueDone is also true before the talk has begun.
            if (!m_bJumpedIn && ((m_bIntroStarted && sos_states::DialogueDone()) || sos_states::LineRuns("JumpIn"))) {
                m_bJumpedIn = true;
                SetPosition(m_spawnPos + qzVec3(12.8f, 6.4f, 0.0f));
                const qzVec3 v = qzPhysicsUtils::ComputeLaunchVelocity(GetPosition(), m_spawnPos, kGravity, 10.0f, true);
                SetVelocity(v.x, v.y);
                // Collision is off so that the leap from 12.8 to the side and 6.4 above is not
                // stopped on its way. It returns below, once the boss is within 1.6 of the spawn
                // height.
                if (m_pBody) m_pBody->SetFilter(0, 0);
                PlayAnim("jumpFall");
                Sound(sos_states::kSoundJump);
                Sound(sos_states::kSoundJumpIn);
            }
            if (m_pBody && GetPosition().y <= m_spawnPos.y + 1.6f) m_pBody->SetFilter(kCategory, kMask);
            // The frame of the jump still reports the ground it stood on before: a landing comes down.
            if (m_bJumpedIn && OnGround() && Velocity().y <= 0.0f) {
                // The speed is set to zero just after this, so the landing sound is heard once and
                // not on each update on the ground.
                if (Velocity().x != 0.0f) Sound(sos_states::kSoundLand);
                if (m_pAnim->IsSequence("jumpFall")) PlayAnim("block");
                SetVelocity(0.0f, 0.0f);
                if (sos_states::LineRuns("idle")) PlayAnim("idle");
            }
            if (!m_bSkipIntro && m_bIntroStarted && sos_states::DialogueDone() && m_bJumpedIn && OnGround()) {
                PlayerUtil::ClearAllPlayersForcedInput();
                // Makes sure the heroes react even if the "angry" line never ran; the next state
                // ends the reaction.
                if (m_reactStage == 0) m_reactStage = 1;
                Request(kStateWorry);
            }
            break;
        }
        case kStateWorry:
            if (sos_states::LineRuns("putaway") && m_reactStage < 3) m_reactStage = 3;
            if (sos_states::DialogueDone()) {
                // Brings an unfinished reaction to its outro, while one already at 4 or 5 keeps
                // its stage and does not play the outro twice.
                m_reactStage = std::max(m_reactStage, 3);
                Request(kStateReady);
            }
            break;
        case kStateReady:
            if (t > 0.3f) Request(kStateMusic);
            break;
        case kStateMusic:
            if (m_stateMachine.HasStateTimeCrossed(0.1f)) {
                if (tqWorld* world = tqWorld::TryGet()) {
                    world->StopMusic();
                    world->PlayMusic(sos_states::kMusic);
                }
            }
            if (m_stateMachine.HasStateTimeCrossed(0.5f)) BossSpawn::ShowBossBar(*this, 0.4f);
            if (t > 1.3f) Request(kStateBattleStart);
            break;
        default: break;
    }
}

// Runs the current move and decides when it gives way to the next state. The guard's animation is
// requested on each update, so it changes when the shield leaves or returns in mid-move.
void ShieldOstrelBoss::UpdateFight(int32_t state, float t) {
    const bool guarding = Guarding();
    const qzVec3 v = Velocity();
    switch (state) {
        case kStateGuard:
            if (guarding) PlayAnim("block");
            if (m_mode == 2) {
                // The third hit taken during one guard breaks it: the boss changes to mode 4 and
                // runs.
                if (m_hitsInState > 2) {
                    m_mode = 4;
                    StartMode();
                } else if (t > m_choiceDelay && !BigShieldOut()) {
                    ChooseAttack();
                }
            } else if (t > m_choiceDelay) {
                ChooseAttack();
            }
            break;
        case kStateFall:
            if (guarding) PlayAnim("jumpFallShieldBlock");
            if (OnGround()) Request(kStateGuard);
            break;
        case kStateJump:
            if (guarding) PlayAnim("jumpRiseBlock");
            if (v.y < 0.0f) Request(kStateFall);
            break;
        case kStateRun: {
            PlayAnim(guarding ? "runBlock" : "run");
            float vx = v.x;
            if (m_pBody && (m_pBody->IsTouchingSide(true) || m_pBody->IsTouchingSide(false))) {
                // At a wall the boss turns and keeps its speed in the new direction, so a run
                // lasts its full time and may cross the arena again.
                FlipFacing();
                vx = ApplyFacing(std::fabs(vx));
            }
            const float cap = m_combat.GetHealthRatio() < 0.5f ? sos_states::kFastRunSpeed : sos_states::kRunSpeed;
            SetVelocityX(std::clamp(vx, -cap, cap));
            SetAccelerationX(ApplyFacing(sos_states::kRunPush));
            SetGravity(kGravity);
            if (t > m_runTime) {
                if (m_mode == 4) {
                    // With its shield still out the boss jumps and goes on waiting. Once the
                    // shield is back, the next choice is made straight from the run.
                    if (BigShieldOut()) Request(kStateJump);
                    else ChooseAttack();
                } else if (m_mode == 3) {
                    // A run that ends in a throw goes run, throw, run, because the throw returns
                    // here. The shield is normally out on the second run, so that one ends in a
                    // jump and not in another throw.
                    Request(m_bRunThenThrow && !BigShieldOut() ? kStateGroundThrow : kStateJump);
                } else {
                    Request(kStateGuard);
                }
            }
            break;
        }
        case kStateBash:
            if (t > 0.2f) Request(kStateDash);
            break;
        case kStateDash: {
            const float ax = AccelerationX();
            // The velocity has taken the sign of the brake, so the dash is over. Without this stop
            // the brake would pull the boss backward for the rest of the state.
            if ((v.x >= 0.0f) == (ax >= 0.0f)) {
                SetVelocityX(0.0f);
                SetAccelerationX(0.0f);
            }
            if (t > sos_states::kDashTime) Request(kStateGuard);
            break;
        }
        case kStateWindUp:
            if (Played() && t > 0.4f) Request(kStateShoulderBash);
            break;
        case kStateShoulderBash:
            // The bash has no time limit here; it ends at the wall on the side the boss faces.
            if (m_pBody && m_pBody->IsTouchingSide(IsFacingLeft())) Request(kStateImpact);
            break;
        case kStateImpact:
            // A bash from the air hangs at the wall for 0.6 seconds before gravity returns, then
            // goes on to the fall at 0.85. One from the ground keeps its pose and returns to the
            // guard.
            if (m_stateMachine.HasStateTimeCrossed(0.6f) && !m_bWindUpOnGround) {
                PlayAnim("jumpFall");
                SetGravity(kGravity);
            }
            if (t > 0.85f) Request(m_bWindUpOnGround ? kStateGuard : kStateFall);
            break;
        case kStateGroundThrow:
        case kStateAirThrow: {
            // The shield leaves on the first update in which the animation gives a "throw" point
            // other than zero. The flag holds it to one shield for each throw.
            if (!m_bShieldThrown && m_pAnim->GetBank() && m_pAnim->GetPropertyPoint("throw") != qzVec3()) {
                if (m_bThrowBig) ThrowBigShield(state == kStateAirThrow);
                else ThrowSmallShield();
                m_bShieldThrown = true;
            }
            if (Played()) {
                if (state == kStateGroundThrow && m_bRunThenThrow) Request(kStateRun);
                else Request(OnGround() ? kStateGuard : kStateFall);
            }
            break;
        }
        default: break;
    }
}

// Plays everything after the last blow: the fall, the cave-in, the talk, the strike at the
// companion and the broken floor. Each part sets a state that leads to the next.
void ShieldOstrelBoss::UpdateOutroTalk(float t) {
    LuanNPC* const companion = Companion();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    const qzVec3 v = Velocity();
    switch (GetState()) {
        case kStateDying:
            // The body stops on landing, or after 2.5 seconds if it has not landed. Setting the
            // speed to zero also keeps this from running twice.
            if ((t > 2.5f || (OnGround() && v.y <= 0.0f)) && v.x != 0.0f) {
                SetVelocity(0.0f, 0.0f);
                ReleaseEssence();
                PlayAnim("deathLand", 1);
            }
            if (HasDeathDelayElapsed(-1)) Request(kStateBeaten);
            break;
        case kStateBeaten:
            // Covers a boss that was still in the air when the death delay ran out, so its landing
            // and the release of the essence are not lost.
            if (!InRoundTable() && OnGround() && v.x != 0.0f) {
                SetVelocity(0.0f, 0.0f);
                ReleaseEssence();
                PlayAnim("deathLand", 1);
                Shake(7.0f, 0.5f);
            }
            // The mode leaves 0 here, so the cave-in starts on one update only.
            if (m_pillarMode == 0) {
                m_pillarMode = 1;
                if (qzGameCamera* camera = env->m_camera) {
                    camera->ClearShakes();
                    camera->AddShake(3.0f, -1.0f);
                }
                StartCrumble();
                m_pillarTweens[0].Init(qzTween::kQuad * 4 + qzTween::kIn, 0.9f);
                // The second pillar gets 1.5 against 0.9 for the first, so the two land one after
                // the other, each with its own shake.
                m_pillarTweens[1].Init(qzTween::kQuad * 4 + qzTween::kIn, 1.5f);
                for (int32_t k = 0; k < kRows; ++k) {
                    for (ShieldOstrelBossBlock*& block : m_blockRows[kRows - 1 - k]) {
                        if (!block) continue;
                        // Rows fall from the last to the first, half a second apart: 0.1 to 0.3
                        // seconds for the first to go, 0.6 to 0.8 for the next. The random part
                        // keeps a row from dropping as one piece.
                        block->m_fallDelay = qzRandomRange(0.1f, 0.3f) + 0.5f * float(k);
                        block->Request(block->m_fallDelay > 0.0f ? ShieldOstrelBossBlock::kStateWaiting
                                                                 : ShieldOstrelBossBlock::kStateFalling);
                        // The block now ends by itself, so the boss lets go of it and does not
                        // reach for it later.
                        block = nullptr;
                    }
                }
            }
            // In this mode the battle ends with the heroes' celebration, and the talk and the
            // broken floor do not follow.
            if (env->m_mode == 3) {
                PlayerUtil::StartAllPlayersCelebrate(true);
            } else if (t > env->m_timeScale) {
                Request(kStateOutro);
            }
            break;
        case kStateOutro: {
            // The companion walks up to plead; the hero answers once the talk is over.
            Player* nearest = GetNearestPlayer();
            // The sign of s is the side of the nearest hero. With the centre at 100 and that hero
            // to the right, the heroes walk to 108 and the boss to 92.
            const float s = nearest && nearest->GetPosition().x >= m_arenaBox.m_centre.x ? 5.0f : -5.0f;
            // Each walk below takes the place of this one; arrived here, the heroes turn to the boss.
            bool arrived = PlayerUtil::WalkAllPlayersTo(m_arenaBox.m_centre.x + 1.6f * s);
            if (arrived) PlayerUtil::TurnAllPlayersToward(this);
            if (!m_bInPlace) {
                const float x = m_arenaBox.m_centre.x - 1.6f * s;
                if (std::fabs(GetPosition().x - x) <= 0.16f) {
                    m_bInPlace = true;
                    PlayAnim("idle", 1);
                    FaceNearestPlayer(0.0f);
                    SetVelocityX(0.0f);
                } else {
                    FaceTowardX(x);
                    PlayAnim("run");
                    SetVelocityX(ApplyFacing(sos_states::kRunSpeed));
                }
            }
            if (!m_bInterjectStarted && (!companion || !companion->m_anim || companion->m_anim->IsSequence("idle") ||
                                         !companion->m_anim->GetBank())) {
                sos_states::PlayCompanion(companion, "interjectIdle", 10);
                m_bInterjectStarted = true;
            }
            if (m_bInterjectStarted && m_stateMachine.HasStateTimeCrossed(1.5f)) sos_states::StartDialogue("shieldBattle_Outro1");
            if (m_bInterjectStarted && t > 1.5f) {
                // The companion sets off on the "threaten" line, or when the talk ends without it,
                // so the scene cannot stall on a skipped dialogue.
                if (!m_bCompanionSent && (sos_states::LineRuns("threaten") || sos_states::DialogueDone())) {
                    m_bCompanionSent = true;
                    if (companion) {
                        const Player* first = PlayerUtil::GetPlayerActive(0);
                        companion->SetTargetPosition(first ? first->GetPosition().x : m_arenaBox.m_centre.x,
                                                        m_arenaBox.m_centre.y, companion->GetPosition().z);
                    }
                }
                if (!m_bTalkDone) FaceSpeakerTowardCompanion();
                // Walked up to the threat, the heroes bristle.
                if (m_bCompanionSent && !m_bTalkDone) {
                    PlayerUtil::ClearAllPlayersForcedInput();
                    arrived = PlayerUtil::WalkAllPlayersTo(m_arenaBox.m_centre.x);
                    if (arrived && m_reactStage == 0) m_reactStage = 1;
                }
                if (sos_states::LineRuns("shield")) PlayAnim("block");
                if (sos_states::LineRuns("plead") && !m_bTalkDone) {
                    if (companion && companion->m_anim && !companion->m_anim->IsSequence("interjectIdle")) {
                        sos_states::PlayCompanion(companion, "interjectIdle", -1);
                    }
                    PlayerUtil::TurnAllPlayersToward(companion);
                }
                const bool companionIdle = !companion || companion->GetState() == LuanNPC::kStateIdle;
                // By now arrived refers to the walk to the centre, since that walk replaced the
                // first one. The strike is prepared only when heroes, companion and talk are all
                // done.
                if (!m_bTalkDone && arrived && companionIdle && sos_states::DialogueDone() && m_bCompanionSent) {
                    m_bTalkDone = true;
                    PlayerUtil::SetAllPlayersIdle();
                    if (companion) {
                        if (Player* first = PlayerUtil::GetPlayerActive(0)) qzEntity::FaceToward(first, companion);
                        companion->Request(LuanNPC::kStateBackStep);
                    }
                    m_reactStage = 0;
                }
                // The heroes step back to 6.4 from the centre on their side, and any line still
                // running is cut when they get there. This overwrites arrived again, so the test
                // below waits for this last walk.
                if (m_bTalkDone) {
                    PlayerUtil::ClearAllPlayersForcedInput();
                    arrived = PlayerUtil::WalkAllPlayersTo(m_arenaBox.m_centre.x + 1.28f * s);
                    if (arrived) sos_states::SkipDialogue();
                }
                if (m_bTalkDone && arrived && sos_states::DialogueDone() && m_bInPlace && m_bCompanionSent) {
                    m_reactStage = 5;
                    Request(kStateStrike);
                }
            }
            break;
        }
        case kStateStrike:
            // The blow is timed in three steps: the slash at 0.15 with time slowed to a quarter,
            // the companion's hit at 0.19, and the broken pillar at 0.55, where normal speed
            // returns.
            if (m_stateMachine.HasStateTimeCrossed(0.15f)) {
                PlayerUtil::SetAllPlayersState(sos_states::kPlayerReactState);
                if (Player* first = PlayerUtil::GetPlayerActive(0)) first->PlayAnim("slashStanding", 1, 1.0f, false);
                env->m_timeScale = 0.25f;
                Sound(sos_states::kSoundSlash);
                PlayAnim("idle");
            }
            if (m_stateMachine.HasStateTimeCrossed(0.19f) && companion) companion->Request(LuanNPC::kStateGetHit);
            if (m_stateMachine.HasStateTimeCrossed(0.55f)) {
                Shake(15.0f, 0.6f);
                m_pillarMode = 3;
                // Chooses the pillar on the companion's side of the centre, with index 0 on the
                // right as in UpdatePillars. Without a companion it is the right one.
                const bool right = !companion || companion->GetPosition().x > m_arenaBox.m_centre.x;
                qzAnimComponent* pillar = m_pillarAnims[right ? 0 : 1];
                pillar->SetVisible(false);
                Debris::SpawnPillarPieces(m_env, pillar->m_position, pillar->m_scale);
                Debris::SpawnCeilingDebris(m_env, pillar->m_position);
                PlayerUtil::SetAllPlayersIdle();
                env->m_timeScale = 1.0f;
            }
            if (t > 1.5f) {
                m_reactStage = 5;
                Request(kStateBreakTalk);
            }
            break;
        case kStateBreakTalk:
            if (m_stateMachine.HasStateTimeCrossed(0.3f)) sos_states::StartDialogue("shieldBattle_Break1");
            // Waits past 0.3 seconds because DialogueDone would be true before the line has
            // started. After 2.25 seconds the floor goes even if the line is still running;
            // EnterFloorBreak cuts it.
            if (t > 0.3f && (t > 2.25f || sos_states::DialogueDone())) {
                m_reactStage = 5;
                Request(kStateFloorBreak);
            }
            break;
        case kStateFloorBreak:
            sos_states::StumbleFirstPlayer(1.0f);
            // The camera point sinks by about 1.6 in the first 0.8 seconds and then rises for the
            // rest of the fall.
            sos_states::DriftFirstCamera(t <= sos_states::kFallCameraTurn ? -sos_states::kFallCameraDrift
                                                                          : sos_states::kFallCameraDrift,
                                         m_frameDt);
            // The boss turns its back to the nearest hero and leaps away. It is hidden half a
            // second later but stays alive, since this state still has to end the stage.
            if (m_stateMachine.HasStateTimeCrossed(0.75f)) {
                FaceNearestPlayer(0.0f);
                FlipFacing();
                PlayAnim("jumpRiseBlock");
                SetGravity(kGravity);
                SetVelocity(ApplyFacing(10.0f), 30.0f);
            }
            if (m_stateMachine.HasStateTimeCrossed(1.25f)) m_pAnim->SetVisible(false);
            // The slowed scale enters its own limit: at 0.15 normal speed returns after about 0.19
            // seconds of state time. Later passes only set 1 again.
            if (t > 1.25f * env->m_timeScale) env->m_timeScale = 1.0f;
            if (t > 3.0f) {
                m_sound.StopAll();
                Sound(sos_states::kSoundRumbleEnd);
                Request(kStateEnd);
            }
            break;
        case kStateEnd:
            // The stage's end was requested on entry. Until it comes, the hero keeps falling and
            // the camera point keeps rising, so the picture does not freeze.
            sos_states::StumbleFirstPlayer(2.0f);
            sos_states::DriftFirstCamera(sos_states::kFallCameraDrift, m_frameDt);
            break;
        default: break;
    }
}
