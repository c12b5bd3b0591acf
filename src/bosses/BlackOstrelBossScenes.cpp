// The rival's fight intros (the wait for the players, the intro, the laugh, the music, the plains' scene with the
// arcanist), the fight start, and the defeat with the plains' and the map's outro: the jump away, the run off and
// the stage's completion.
#include <cmath>

#include "bosses/BlackOstrelBoss.h"
#include "bosses/BlackOstrelTurtle.h"
#include "combat/AfterImage.h"
#include "hud/HUD.h"
#include "hud/HealthHUD.h"
#include "media/DialogueManager.h"
#include "objects/MoneyValue.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzAssert.h"
#include "qzNotificationQueue.h"
#include "qzPhysicsCharacter.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace black_ostrel_scenes {
// Indexed by m_bossType, 0 to 4. Entries 0 and 3 hold the same key, so those two types open with
// the same line.
constexpr const char* kIntroKeys[5] = {"BQ_Plains_BossIntro_01", "BQ_Map_BossIntro_01", "BQ_Tower_BossIntro1_01",
                                       "BQ_Plains_BossIntro_01", "BQ_Tower_BossIntro_01"};
// The end waits are measured from the start of the intro state, not from the end of the dialogue.
// kRiderSkipDelay counts only for type 3 with the intro skipped.
constexpr float kIntroDelay = 1.0f, kRiderSkipDelay = 0.9f, kIntroEndWait = 0.7f, kHiddenIntroEndWait = 1.0f;
constexpr float kPlaceMargin = 7.2f;
constexpr float kLaughTime = 1.6f, kRiderLaughOrder = 0.6f;
constexpr float kBarRevealTime = 0.5f, kBarReveal = 0.4f, kPlainsMusicTime = 1.55f, kMusicTime = 2.4f;
constexpr float kCrossedDepth = 2.9f;
constexpr float kWallExtent = 500.0f, kTopWallOffset = 32.0f;
// Launch speeds of the death jump. The sign of the sideways one is picked on entering kStateDying,
// from the side of the camera's centre the rival is on.
constexpr float kDeathRun = 20.0f, kDeathUp = 27.0f;
constexpr float kDefeatWait = 9.0f, kTowerRiderDefeatWait = 4.0f, kPlainsCompleteWait = 2.0f;
constexpr float kRunOffSpeed = 32.0f, kRunOffMargin = 4.0f;
constexpr uint32_t kRunOffCategory = 16;
constexpr int32_t kSoundIntroLaugh = 104, kSoundDie = 103, kSoundRunOff = 194, kSoundTowerDoor = 195;
constexpr uint32_t kAchievementKilledByOwnStrike = 38, kAchievementGroundSpark = 37;
constexpr uint32_t kGroundSparkRecord = 2;  // the stage record's event byte that notes a ground-spark kill
constexpr int32_t kStateRiderJumpOn = 82;
constexpr float kArcanistShift = 12.8f;                 // the rival waits this far right of its point
constexpr qzVec3 kArcanistOffset(4.8f, 1.6f, 0.0f);     // the arcanist stands this far left of and below it
constexpr const char* kArcanistBank = "NPCs/arcanist.anb";
constexpr float kPanDelay = 0.2f, kPanEnd = 1.15f, kPanSpeed = 24.0f;
constexpr float kArcanistWalkSpeed = 15.0f, kLongLine = 40.0f;

// First cooldowns at the fight start (cd0, cd1, cd2, cd3, cd4, cd5, cd9, cd10, cd11); the rider rows only.
struct FirstCooldowns {
    // One value for each slot of kCooldownSlots, in the same order. A zero leaves that slot as it
    // was instead of clearing it.
    float cd[9];
};
constexpr FirstCooldowns kTowerCooldowns{{0.5f, 1.25f, 3.5f, 5.0f, 2.0f, 17.0f, 0.0f, 0.0f, 0.0f}};
// The third entry, 60, holds slot 2 back for a minute, where the other rider row gives it 5.
constexpr FirstCooldowns kTowerRiderCooldowns{{0.5f, 1.25f, 60.0f, 5.0f, 3.0f, 17.0f, 4.0f, 12.0f, 5.0f}};
constexpr FirstCooldowns kRiderCooldowns{{0.5f, 4.0f, 5.0f, 8.0f, 3.0f, 18.0f, 4.0f, 12.0f, 5.0f}};
constexpr FirstCooldowns kPlainCooldowns{{0.5f, 4.0f, 4.5f, 8.0f, 8.0f, 18.0f, 0.0f, 0.0f, 0.0f}};
// Maps a row's position to its index in m_cooldowns: position 6 goes to slot 9, so a rider row's
// 4.0 there lands in m_cooldowns[9]. Keep it in step with the rows above.
constexpr int32_t kCooldownSlots[9] = {0, 1, 2, 3, 4, 5, 9, 10, 11};

// The scenes only compare this with 1; every other value takes the other branch.
int32_t HeroCampaign() { return int32_t(PlayerSave::ActiveSlot().uPlayerType); }

// With no notification queue the unlock is dropped silently, with no retry.
void Unlock(uint32_t achievement) {
    if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(achievement, 0.0f);
}
}  // namespace black_ostrel_scenes
using namespace black_ostrel_scenes;

// A type outside 0 to 4 falls back to entry 0, so the table is never read out of bounds.
const char* BlackOstrelBoss::IntroKey(int32_t bossType) { return kIntroKeys[bossType >= 0 && bossType < 5 ? bossType : 0]; }

// True once the session has its name codes switched on and at least one code byte is not zero.
// UpdateDefeated then sends any boss type off with the jump rather than the injured scenes.
bool BlackOstrelBoss::IsNameCodeRunOff() {
    const SessionManager* session = SessionManager::GetIfExists();
    if (!session || !session->m_nameCodesActive) return false;
    for (uint8_t byte : session->m_nameCodes) {
        if (byte != 0) return true;
    }
    return false;
}

// A dialogue system that was never initialised counts as done, so a scene waiting here moves on
// instead of hanging when no dialogue is loaded.
bool BlackOstrelBoss::IsDialogueDone() const {
    const DialogueManager& dialogue = DialogueManager::Get();
    return !dialogue.IsInitialised() || dialogue.IsFinished();
}

void BlackOstrelBoss::StartDialogue(const char* key) {
    // Set before the checks below, so it is true even when the line is skipped. UpdateIntro
    // refuses to leave the intro until it is set, and a missing line would otherwise block the
    // fight.
    m_dialogueStarted = true;
    DialogueManager& dialogue = DialogueManager::Get();
    if (!dialogue.InitIfNeeded()) {
        qzLog("Rival: no dialogue is loaded; \"%s\" is skipped\n", key);
        return;
    }
    // The table may hold the key with or without the "DEF_" prefix, and either is enough. Start
    // still gets the key without the prefix.
    if (!dialogue.HasLine((std::string("DEF_") + key).c_str()) && !dialogue.HasLine(key)) {
        qzLog("Rival: \"%s\" is not in the dialogue table; skipped\n", key);
        return;
    }
    dialogue.Start(key, true);
}

void BlackOstrelBoss::BindBossBar(float value) {
    HUD* hud = static_cast<tqEnv*>(m_env)->m_pHud[0];
    if (!hud) return;
    // Hands over the address of the health field, not a copy of its value, so the field has to
    // stay in place while the HUD holds it.
    hud->SetBossHealth(&m_combat.m_health);
    if (hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = value;
}

// Entry work of kStateFightStart. It hands the controls back, refills the rival, sets the reward,
// the arena and the first cooldowns, and asks for the first fighting state. Both the full and the
// skipped intros come through here, so anything a scene leaves behind has to be undone here.
void BlackOstrelBoss::StartFight() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    m_burstTimer = 0.0f;
    m_runSpeed = 0.0f;
    m_combat.m_health = m_combat.m_maxHealth;
    PlayerUtil::SetAllPlayersInputEnabled(true);
    // Takes over from the smaller value that kStateMusic gave when it bound the bar.
    if (HUD* hud = env->m_pHud[0]; hud && hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 1.0f;
    if (SessionManager* session = SessionManager::GetIfExists()) {
        session->m_stageRecords[0].m_eventBytes[kGroundSparkRecord] = 0;  // this fight's own flag
        // A stage already beaten pays nothing more.
        const uint32_t bit = tqEnv::GetStageBit(qzWorldManager::s_currentState);
        // A stage with no bit counts as not beaten and so still pays. Without the test for zero,
        // the masked comparison would be 0 == 0 and every such stage would look beaten.
        const bool beaten = bit != 0 && (PlayerSave::ActiveSlot().uProgressFlags & bit) == bit;
        session->m_pendingBossReward = beaten ? 0u : uint32_t(MoneyValueOfObject(int32_t(OBJECTTYPE_BLACK_OSTREL_BOSS), m_spawnPoint));
    }
    if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 1.0f;  // a retry skips the intro
    FaceNearestPlayer(0.0f);
    SetGravity(kGravity);
    // Type 4 starts on the flying shell, any other mounted rival starts with the mounted run, and
    // one on foot simply runs.
    if (IsRiding()) RequestState(m_bossType == 4 ? kStateShellRide : kStateMountedRun);
    else RequestState(kStateRun);
    if (qzGameCamera* camera = env->m_camera) {
        // The room around the rival becomes the camera's fixed bounds, and its centre is kept as
        // m_arenaCentre. The tower rider's clod rain, slam rows and glide are all placed from that
        // centre.
        const qzBox room = camera->GetBoundsAt(GetEnemyPosition(), true);
        camera->SetOverrideBounds(room);
        m_arenaCentre = room.m_centre;
    }
    // Rider fights pass 1 for the left wall and -1 for the right one; fights on foot pass 0 for
    // both.
    const float side = m_riderMode ? 1.0f : 0.0f;
    const uint32_t setting = m_riderMode ? 1u : 0u;
    env->SetScreenEdgeWalls(side, 0.0f, kWallExtent, 0.0f, tqEnv::kWall_Left, setting);
    env->SetScreenEdgeWalls(-side, 0.0f, kWallExtent, 0.0f, tqEnv::kWall_Right, setting);
    env->SetScreenEdgeWalls(0.0f, kTopWallOffset, kWallExtent, 0.0f, tqEnv::kWall_Top, 0);
    // The boss type is tested before m_riderMode, so types 2 and 4 get their own rows whether or
    // not the rival is riding.
    const FirstCooldowns& first = m_bossType == 2   ? kTowerCooldowns
                                  : m_bossType == 4 ? kTowerRiderCooldowns
                                  : m_riderMode     ? kRiderCooldowns
                                                    : kPlainCooldowns;
    for (int32_t i = 0; i < 9; ++i) {
        if (first.cd[i] > 0.0f) m_cooldowns[kCooldownSlots[i]] = first.cd[i];
    }
    // The guests leave when the fight starts, even if their walk off was cut short. Clearing the
    // pointers matters because WalkGuestRight takes a null guest as nobody to move.
    for (NPC** guest : {&m_monaNpc, &m_arcanistNpc}) {
        if (*guest) (*guest)->Kill();
        *guest = nullptr;
    }
    if (BlackOstrelTurtle* turtle = GetTurtle(); turtle && m_riderMode) turtle->Command(0);
}

// One-time work on entering a state; the repeated work is in UpdateSceneState. A state without a
// case here goes on to EnterStoryState.
void BlackOstrelBoss::EnterSceneState(int32_t state) {
    const int32_t from = m_stateMachine.GetPreviousState();
    qzPhysicsCharacter* body = Body();
    switch (state) {
        case kStateParked:
            m_pAnim->Play("idle", -1, 1.0f);
            SetGravity(kGravity);
            m_attackTemplate = nullptr;
            SetAttackTemplate(kContactHit);
            // Keeps the current x but goes back to the spawn point's height and depth.
            PlaceAt(qzVec3(GetEnemyPosition().x, m_spawnPosition.y, m_spawnPosition.z));
            m_runSpeed = 0.0f;
            break;
        // Without gravity the rival hangs where it was put until the players arrive; the intro
        // turns gravity back on.
        case kStateWaitForPlayers: SetGravity(0.0f); break;
        case kStateIntro:
            FaceNearestPlayer(0.0f);
            m_pAnim->Play("idle", -1, 1.0f);
            // The players stay without control through the scene; StartFight gives it back.
            PlayerUtil::SetAllPlayersInputEnabled(false);
            PlaceAt(m_spawnPosition);
            m_flags &= ~uint32_t(kEntityFlag_Dead);
            SetGravity(kGravity);
            // Coming from state 37, the music already playing is left alone.
            if (from != 37) {
                if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
            }
            if (m_bossType == 1) PlayerUtil::SetAllPlayersVisible(true);
            // The same condition as the wobble at the top of UpdateIntro, so the two should change
            // together.
            if (m_bossType == 2 && HeroCampaign() == 1) StartFlicker();
            if (m_bossType == 4) m_sound.Play(0, kSoundTowerDoor);
            // Clears the mark of an earlier line. Left set, UpdateIntro could take that old line
            // as this intro's own and end before its dialogue began.
            m_dialogueStarted = false;
            break;
        case kStateLaugh:
            m_sound.Play(0, kSoundIntroLaugh);
            m_burstTimer = 0.0f;
            if (m_bossType == 2) {
                m_pAnim->Play("laughCrazy", -1, 1.0f);
                StartFlicker();
            } else if (m_bossType == 4) {
                m_pAnim->Play("idleCrossed", -1, 1.0f);
                // The crossed-arms pose needs this depth shift; the tower rider's shell states set
                // the same value again on entry.
                m_pAnim->m_localOffset.z = kCrossedDepth;
            } else {
                m_pAnim->Play("laugh", -1, 1.0f);
            }
            break;
        case kStateMusic:
            if (tqWorld* world = tqWorld::TryGet()) {
                // Ends what the intro left playing before the track of this boss type starts.
                world->StopMusic();
                world->PlayMusic(kVariants[m_bossType].music);
            }
            if (!m_riderMode) SetGravity(kGravity);
            break;
        case kStateFightStart: StartFight(); break;
        case kStateDying: {
            SpawnEssence();
            if (m_bossType == 2) ShatterMeteors();
            if (BlackOstrelTurtle* turtle = GetTurtle(); turtle && m_riderMode) turtle->m_mounted = false;
            m_pAnim->Play("death", -1, 1.0f, true);
            m_nextAction = 12;
            // From here the body neither takes hits nor, with its attack mask cleared, deals them
            // while it flies and lands.
            m_combat.m_bIgnoreHits = 1;
            m_combat.ClearAttackMask();
            if (m_afterImage) m_afterImage->Enable(false);
            m_deathFlash.Start(true);
            m_sound.Play(0, kSoundDie);
            // The rival is thrown toward the side with more room while facing the other way, so it
            // flies backward. At or left of the camera's centre it faces left and gets x speed 20
            // and upward speed 27; right of it, it faces right and gets -20.
            const bool leftOfCentre = GetEnemyPosition().x <= CameraCentreX();
            if (leftOfCentre) FaceLeft();
            else FaceRight();
            if (body) body->SetVelocity(leftOfCentre ? kDeathRun : -kDeathRun, kDeathUp, 0.0f);
            SetGravity(kGravity);
            if (m_bossType == 4 && m_riderMode) {
                // Clods still in the air would otherwise outlast the rider who called them.
                KillDirtClods();
                if (BlackOstrelTurtle* turtle = GetTurtle()) turtle->Command(3);
            }
            break;
        }
        case kStateDefeated: {
            if (m_killedByFlagged) Unlock(kAchievementKilledByOwnStrike);
            const SessionManager* session = SessionManager::GetIfExists();
            // StartFight cleared this byte, so a mark found here was made during this fight and
            // not an earlier one.
            if (session && session->m_stageRecords[0].m_eventBytes[kGroundSparkRecord]) Unlock(kAchievementGroundSpark);
            m_deathFlash.Start(false);
            if (m_bossType == 3 && m_riderMode) {
                if (BlackOstrelTurtle* turtle = GetTurtle()) turtle->Command(1);
            }
            break;
        }
        case kStateRunOff:
            m_pAnim->Play("run", -1, 1.0f);
            FaceRight();
            SetGravity(0.0f);
            if (body) {
                // Stops what is left of the fall; gravity is off as well, so only MoveAt in the
                // update carries the run.
                body->SetVelocity(0.0f, 0.0f, 0.0f);
                body->SetFilter(kRunOffCategory, 0);
            }
            m_sound.Play(0, kSoundRunOff);
            if (m_riderMode) {
                if (BlackOstrelTurtle* turtle = GetTurtle()) turtle->Command(2);
            }
            break;
        case kStateArcanist:
        case kStateArcanistLine:
        case kStateArcanistLeaves: EnterArcanistState(state); break;
        default: EnterStoryState(state); break;
    }
}

// Starts the line once, walks the players to their places, then picks the next scene. A skipped
// intro leaves from inside the delay check and starts no dialogue at all.
void BlackOstrelBoss::UpdateIntro(float t) {
    if (m_bossType == 2 && HeroCampaign() == 1) m_pAnim->m_localOffset = m_animBase + m_wobble.GetOffset() * 0.03f;
    if (m_bossType == 4) LowerDoor();
    const float delay = (m_bossType == 3 && m_skipIntro) ? kRiderSkipDelay : kIntroDelay;
    // True only in the update where the state's time passes the delay, so the block below runs
    // once per intro.
    if (m_stateMachine.HasStateTimeCrossed(delay)) {
        if (m_skipIntro) {
            RequestState(m_bossType == 3 ? kStateRiderIntro : m_bossType == 4 ? kStateRiderJumpOn : kStateLaugh);
            return;
        }
        StartDialogue(IntroKey(m_bossType));
        if (m_monaNpc) FaceLeft();
        if (m_riderMode) PlayerUtil::TurnAllPlayersToward(this);
    }
    // Type 1 without the hidden intro is the one case where the players are left where they stand.
    if (!(m_bossType == 1 && !m_hiddenIntro)) PlayerUtil::WalkAllPlayersToX(true, kPlaceMargin);
    const float wait = m_hiddenIntro ? kHiddenIntroEndWait : kIntroEndWait;
    // All three must hold: the line was started, it is over, and the minimum time has passed. The
    // line starts at 1.0 s and the normal wait is 0.7 s, so a skipped line can end the intro
    // almost as soon as it was asked for.
    if (!m_dialogueStarted || !IsDialogueDone() || t <= wait) return;
    PlayerUtil::ClearAllPlayersForcedInput();
    // The order of these tests matters. An intro entered from kStateMonaLine has to finish the
    // companion's exit first, and the hidden intro goes to the laugh before any boss type is
    // looked at.
    if (m_stateMachine.GetPreviousState() == kStateMonaLine) RequestState(kStateCompanionLeaves);
    else if (m_hiddenIntro) RequestState(kStateLaugh);
    else if (m_bossType == 3) RequestState(kStateRiderIntro);
    else if (m_bossType == 4) RequestState(kStateRiderJumpOn);
    else if (m_bossType == 2 && HeroCampaign() != 1) RequestState(kStateTowerLightning);
    else {
        // Only campaign 1 gets here with type 2. Its wobble moved the sprite in each update, so
        // the resting offset is put back before the laugh.
        if (m_bossType == 2) m_pAnim->m_localOffset = m_animBase;
        RequestState(kStateLaugh);
    }
}

// Holds the rival on the ground while the players celebrate, then chooses how it leaves.
void BlackOstrelBoss::UpdateDefeated(float t) {
    if (m_pBody && m_pBody->IsGrounded()) {
        if (qzPhysicsCharacter* body = Body()) body->SetVelocity(0.0f, 0.0f, 0.0f);
        // Covers a rival that was still in the air when kStateDying ended. The sequence check
        // keeps the landing from starting over in each update.
        if (!m_pAnim->IsSequence("deathLand")) m_pAnim->Play("deathLand", -1, 1.0f);
    }
    PlayerUtil::StartAllPlayersCelebrate(true);
    const float wait = m_bossType == 4 ? kTowerRiderDefeatWait : kDefeatWait;
    // Time alone is not enough when m_victoryWait is set: the players' victory must be over too.
    // Type 4 waits 4 s here, the others 9 s.
    if (t <= wait || (m_victoryWait && !PlayerUtil::AreAllPlayersVictoryDone(0.0f))) return;
    // Types 0 and 1 jump away, type 2 gets the injured tower scene and the rest the injured rider
    // one. An active name code overrides the type.
    if (m_bossType <= 1 || IsNameCodeRunOff()) RequestState(kStateJumpRise);
    else if (m_bossType == 2) RequestState(kStateInjuredTower);
    else RequestState(kStateInjuredRider);
}

void BlackOstrelBoss::UpdateSceneState(int32_t state, float dt) {
    const float t = m_stateMachine.GetStateTime();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    switch (state) {
        case kStateWaitForPlayers: {
            // The arcanist's scene opens as soon as the rival is there; it ends in the laugh, not the intro.
            if (m_bossType == 0 && HeroCampaign() == 1 && !m_skipIntro && !m_arcanistNpc) {
                MeetArcanist();
                break;
            }
            const qzGameCamera* camera = env->m_camera;
            // The rival waits until its spawn point is in view. With no camera there is nothing to
            // wait for, and the scene starts at once.
            if (camera && !camera->IsPointInView(m_spawnPosition, 0.0f)) break;
            // Skipping wins over the hidden intro, so a retry goes to the plain intro, which then
            // cuts itself short.
            if (!m_hiddenIntro || m_skipIntro) RequestState(kStateIntro);
            else RequestState(HeroCampaign() == 1 ? kStateMona : kStateEnchantressVisit);
            break;
        }
        case kStateIntro: UpdateIntro(t); break;
        case kStateLaugh:
            if (m_stateMachine.HasStateTimeCrossed(kRiderLaughOrder) && m_riderMode) {
                if (BlackOstrelTurtle* turtle = GetTurtle()) turtle->Command(14);
            }
            if (t > kLaughTime) RequestState(kStateMusic);
            break;
        case kStateMusic:
            if (m_stateMachine.HasStateTimeCrossed(kBarRevealTime)) {
                // Refilled just before the bar is bound, so the bar first shows full health.
                m_combat.m_health = m_combat.m_maxHealth;
                BindBossBar(kBarReveal);
            }
            if (t > (m_bossType == 0 ? kPlainsMusicTime : kMusicTime)) RequestState(kStateFightStart);
            break;
        case kStateDying:
            // The rival leaves the ground at this state's start, so the upward speed and the zero
            // time are ruled out, or the launch itself could pass for a landing.
            if (m_pBody && m_pBody->IsGrounded() && VerticalSpeed() <= 0.0f && t > 0.0f) {
                // Zeroing the speed also closes this branch, which makes the landing animation
                // start once instead of in each update.
                if (qzPhysicsCharacter* body = Body(); body && body->GetVelocity().x != 0.0f) {
                    body->SetVelocity(0.0f, 0.0f, 0.0f);
                    m_pAnim->Play("deathLand", -1, 1.0f);
                }
            }
            if (HasDeathDelayElapsed(-1)) RequestState(kStateDefeated);
            break;
        case kStateDefeated: UpdateDefeated(t); break;
        case kStateStageComplete:
            // Types 0 and 3 hold the scene for 2 s first; the others ask for completion in their
            // first update.
            if ((m_bossType != 0 && m_bossType != 3) || t > kPlainsCompleteWait) env->m_bStageCompleteRequest = true;
            break;
        case kStateRunOff: {
            MoveAt(kRunOffSpeed);
            const qzGameCamera* camera = env->m_camera;
            // Without a camera the edge of the view cannot be tested, so the stage completes at
            // once rather than never.
            if (!camera || camera->IsRightOfView(GetEnemyPosition(), kRunOffMargin, 1.0f)) RequestState(kStateStageComplete);
            break;
        }
        case kStateArcanist:
        case kStateArcanistLine:
        case kStateArcanistLeaves: UpdateArcanistState(state, dt); break;
        default: UpdateStoryState(state, dt); break;
    }
}

// Names the states that the enter and update switches above handle themselves, then asks
// IsStoryState about the rest. A state added to those switches belongs in this list too.
bool BlackOstrelBoss::IsSceneState(int32_t state) {
    switch (state) {
        case kStateParked:
        case kStateDying:
        case kStateWaitForPlayers:
        case kStateIntro:
        case kStateLaugh:
        case kStateMusic:
        case kStateFightStart:
        case kStateDefeated:
        case kStateStageComplete:
        case kStateRunOff:
        case kStateArcanist:
        case kStateArcanistLine:
        case kStateArcanistLeaves: return true;
        default: return IsStoryState(state);
    }
}

// ---- The arcanist's intro ----

void BlackOstrelBoss::WalkGuestRight(NPC* guest, float speed, float dt) {
    if (!guest) return;
    guest->FaceRight();
    // Started only when another sequence is showing; playing it in each update would hold the walk
    // on its first frame.
    if (guest->m_sprite && !guest->m_sprite->IsSequence("walk")) guest->m_sprite->Play("walk", -1, 1.0f);
    // Moves the guest by setting its position directly: at speed 15 and a step of 1/60 s it goes
    // 0.25 to the right.
    guest->SetPosition(guest->GetPosition() + qzVec3(speed * dt, 0.0f, 0.0f));
}

// The rival waits further on, the arcanist in its place; the scene opens at once.
void BlackOstrelBoss::MeetArcanist() {
    // Done first because the arcanist's place is measured from the rival's new one. With the spawn
    // point at x 100, the rival stands at 112.8 and the arcanist at 108, 1.6 lower.
    PlaceAt(m_spawnPosition + qzVec3(kArcanistShift, 0.0f, 0.0f));
    auto* arcanist = new NPC(static_cast<tqEnv*>(m_env), nullptr, GetEnemyPosition() - kArcanistOffset,
                             qzVec3(1.0f, 1.0f, 1.0f), 0, kArcanistBank);
    arcanist->m_objectType = OBJECTTYPE_NPC_PASSERBY;
    arcanist->m_cullMode = 0;
    arcanist->m_flags &= ~uint32_t(kEntityFlag_Dead);
    if (arcanist->m_sprite) arcanist->m_sprite->Play("idle", -1, 1.0f);
    qzEntity::AddChild(m_env->GetRootEntity(), arcanist);
    // Besides serving the walk off, a set pointer keeps kStateWaitForPlayers from creating a
    // second arcanist.
    m_arcanistNpc = arcanist;
    RequestState(kStateArcanist);
}

// Moves the camera's target along x, never left of where the pan began; follow stays off meanwhile.
void BlackOstrelBoss::PanCamera(float speed, float dt) {
    qzGameCamera* camera = m_env->m_camera;
    if (!camera) return;
    camera->SetFollowEnabled(false);
    qzVec3 at = camera->GetTarget();
    // With m_anchor.x at 100, a pan of 24 adds 0.4 per 1/60 s step, and a pan of -24 comes back to
    // 100 and stays there. A speed of 0 just holds the view.
    at.x = std::fmax(at.x + speed * dt, m_anchor.x);
    camera->SetTarget(at);
    camera->SetFocus(at);
}

void BlackOstrelBoss::EnterArcanistState(int32_t state) {
    switch (state) {
        case kStateArcanist:
            FaceLeft();
            m_pAnim->Play("idle", -1, 1.0f);
            PlayerUtil::SetAllPlayersInputEnabled(false);
            m_flags &= ~uint32_t(kEntityFlag_Dead);
            SetGravity(kGravity);
            // Remembers the view before the pan, which PanCamera uses as its left limit. It must
            // be taken on entry, before the first update moves the target.
            if (m_env->m_camera) m_anchor = m_env->m_camera->GetTarget();
            if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
            break;
        case kStateArcanistLine: StartDialogue(IntroKey(m_bossType)); break;
        case kStateArcanistLeaves: StartDialogue("BQ_Plains_BossIntro2_01"); break;
        default: break;
    }
}

void BlackOstrelBoss::UpdateArcanistState(int32_t state, float dt) {
    const float t = m_stateMachine.GetStateTime();
    switch (state) {
        case kStateArcanist:
            PanCamera(0.0f, dt);
            // For the first 0.2 s the players walk to their places under a still camera; then the
            // walk is released once and the view pans right until 1.15 s, about 23 units in all.
            if (t <= kPanDelay) {
                PlayerUtil::WalkAllPlayersToX(true, kPlaceMargin);
            } else {
                if (m_stateMachine.HasStateTimeCrossed(kPanDelay)) PlayerUtil::ClearAllPlayersForcedInput();
                PanCamera(kPanSpeed, dt);
            }
            if (t > kPanEnd) RequestState(kStateArcanistLine);
            break;
        case kStateArcanistLine: {
            const bool done = IsDialogueDone();
            // The arcanist sets off when the line ends, or earlier if the page has been up for
            // longer than kLongLine. Only the end of the line changes the state.
            if (done || DialogueManager::Get().GetPageTime() > kLongLine) WalkGuestRight(m_arcanistNpc, kArcanistWalkSpeed, dt);
            if (done) RequestState(kStateArcanistLeaves);
            break;
        }
        case kStateArcanistLeaves: {
            PanCamera(-kPanSpeed, dt);
            WalkGuestRight(m_arcanistNpc, kArcanistWalkSpeed, dt);
            FaceNearestPlayer(0.0f);
            bool standing = true;
            if (GetEnemyPosition().x > m_spawnPosition.x) {
                if (!m_pAnim->IsSequence("run")) m_pAnim->Play("run", -1, 1.0f);
                // Speed builds up in the direction faced, which FaceNearestPlayer has just set,
                // and is held within kTopSpeed either way.
                m_runSpeed = std::fmax(-kTopSpeed, std::fmin(kTopSpeed, m_runSpeed + kRunAcceleration * dt * Facing()));
                MoveAt(m_runSpeed);
                standing = false;
            } else {
                if (!m_pAnim->IsSequence("idle")) m_pAnim->Play("idle", -1, 1.0f);
                m_runSpeed = 0.0f;
            }
            // The second line and the run back to the spawn point end in either order, and the
            // scene waits for both. Otherwise the laugh could start with the rival still away from
            // its place.
            if (IsDialogueDone() && standing) {
                // The pan has come back: the camera follows the heroes again.
                if (qzGameCamera* camera = m_env->m_camera) camera->SetFollowEnabled(true);
                RequestState(kStateLaugh);
            }
            break;
        }
        default: break;
    }
}
