// The pond king's dances: the lift into the dance, the song dance of every hero but the alchemist (from the
// start, or the reprise from 37 s), the alchemist's own dance, and the farewell after a dance without gifts.
// Each is a script keyed to the song time; moves change on beats, chorus leaps are scheduled in ticks.
#include <cmath>

#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "towns/DumbrilChorus.h"
#include "towns/DumbrilKing.h"
#include "media/DialogueManager.h"
#include "qzAnimComponent.h"
#include "qzSoundEvent.h"

namespace {
// Both beat lengths turn a number of beats into seconds: for the song dance 10.1 beats are 3.03 s,
// and for the alchemist a dash of 2.1 beats lasts 0.84 s.
constexpr float kSongBeat = 0.3f;       // 3.3333333 beats a second in the king's stage
constexpr float kAlchemistBeat = 0.4f;  // 2.5 beats a second
// Seconds on the song's own clock. The reprise counts from 37, not from 0, so a time in the script
// names the same point of the song in both versions.
constexpr float kSongEnd = 51.0f, kRepriseEnd = 50.5f, kRepriseOffset = 37.0f;
constexpr float kAlchemistEnd = 64.5f;
constexpr float kDanceJitter = 0.04f;
// A curve code is the curve family times four plus the easing mode; StartTween takes it as one
// number.
constexpr uint32_t kCurveQuadIn = qzTween::kQuad * 4 + qzTween::kIn;
constexpr uint32_t kCurveQuadInOut = qzTween::kQuad * 4 + qzTween::kInOut;

// One window of the song dance's script: the move, the formation, the beat count a new move starts from, the
// jump delay base and the beat nudge in beats (NaN: unchanged).
struct SongWindow {
    // beatValue sets where in its three-beat pattern a move starts: move 2 entered with 0 opens on
    // a resting beat, with 1 it toggles at once. delayBase is added to each jump delay of the
    // formation issued with the window.
    int32_t move, formation, beatValue, delayBase;
    float nudgeBeats;
};

// A handle without an event counts as stopped. If no song could be started, the dance therefore
// ends on its first update instead of waiting for a song time that does not advance.
bool SongMusicStopped(const qzSoundEventHandle& music) {
    const qzSoundEvent* event = music.Get();
    return !event || !event->IsActive();
}

// Returned by reference, so the danced flag set in EnterDance is written into the active record
// itself.
SaveSlotRecord& DanceSave() { return SaveManager::Get()->GetActiveRecord(); }
}  // namespace

// ---- jumpers ----

DumbrilChorus* DumbrilKing::SpawnJumper(float takeOffX, const qzVec3& velocity, int32_t delay, float takeOffDepth,
                                        float depthVelocity, float hold, float delayTime, bool danceInTree) {
    // A new dumbril for this one leap, set up by hand because it is not one of the members in
    // m_chorus. The formations of the alchemist can thus put more leaps in the air than the chorus
    // has members.
    auto* jumper = new DumbrilChorus(GetEnv(), m_roomCentre, m_backDepth, kDepthHigh);
    jumper->m_room = m_room;
    jumper->m_perched = 0;
    jumper->SetLines();
    jumper->ScheduleJump(delay, takeOffX, velocity, takeOffDepth, depthVelocity, hold);
    jumper->m_delayTime = delayTime;
    jumper->m_danceInTree = danceInTree ? 1 : 0;
    jumper->m_oneShot = 1;
    jumper->m_depthDrift = 1;
    jumper->m_splashVolume = 0.2f;
    // As a child of the king the jumper is found by TickChorus(true) and CountJumpers. Left out of
    // the children, its scheduled leap would not be ticked by either loop of TickChorus.
    qzEntity::AddChild(this, jumper);
    return jumper;
}

// Each pair gives a distance from the middle, a number of vertical steps and a number of time
// steps. With spacing 1 the first pair stands 1.2 - 0.32 = 0.88 from the line's centre and the
// fourth 1.2 + 4.8 = 6.0. With base 28 and step 5 the sixth pair leaps at 28 + 4.5 * 5 = 50.5.
void DumbrilKing::SpawnChorusLine(float spacing, float verticalStep, float hold, float offsetX, float verticalBase,
                                  float timeStep, float depth, bool staggered, int32_t delay) {
    struct LinePair {
        float p, steps, times;
    };
    static constexpr LinePair kPairs[8] = {{-0.2f, 0.0f, 4.0f}, {1.0f, 1.0f, 3.0f}, {2.0f, 2.0f, 2.0f}, {3.0f, 3.0f, 1.0f},
                                           {2.5f, 4.0f, 1.0f},  {1.5f, 4.5f, 1.0f}, {0.5f, 4.0f, 0.0f}, {-0.2f, 3.0f, 0.0f}};
    const float c = m_room.m_centre.x;
    for (const LinePair& pair : kPairs) {
        const float vy = verticalBase + pair.steps * verticalStep;
        const float time = pair.times * timeStep;
        // Staggered lines shorten the hold by the pair's own delay time, so the two add up to the
        // same sum for each pair. With hold 5.1 and step 0.2 the first pair gets 0.8 and 4.3, the
        // seventh 0 and 5.1.
        const float pairHold = staggered ? hold - time : hold;
        const float right = (c + offsetX + 1.2f) + 1.6f * spacing * pair.p;
        const float left = (c + offsetX - 1.2f) - 1.6f * spacing * pair.p;
        SpawnJumper(right, qzVec3(0.0f, vy, 0.0f), delay, depth, 0.0f, pairHold, time, false);
        SpawnJumper(left, qzVec3(0.0f, vy, 0.0f), delay, depth, 0.0f, pairHold, time, false);
    }
}

int32_t DumbrilKing::CountJumpers() const {
    int32_t count = 0;
    // The test's result is added as 0 or 1. The king may have children of other types, and a dead
    // jumper may still be in the list; neither is counted.
    GetChildren().ForEach([&](qzEntity* child) { count += child->m_objectType == OBJECTTYPE_DUMBRIL_FISH && !child->IsDead(); });
    return count;
}

// One call is one tick for jumps already scheduled, so the caller decides how long a tick lasts: a
// beat for most formations, a half beat for song formations 6 and 9. Empty chorus slots are
// skipped.
void DumbrilKing::TickChorus(bool jumpersToo) {
    for (DumbrilChorus* member : m_chorus) {
        if (member) member->TickScheduledJump();
    }
    if (!jumpersToo) return;
    GetChildren().ForEach([](qzEntity* child) {
        // The object type is tested before the cast, since static_cast does no check of its own
        // and the children are held as plain entities.
        if (child->m_objectType == OBJECTTYPE_DUMBRIL_FISH && !child->IsDead()) static_cast<DumbrilChorus*>(child)->TickScheduledJump();
    });
}

// ---- states ----

void DumbrilKing::EnterDance(int32_t state) {
    SaveSlotRecord& save = DanceSave();
    const bool alchemist = save.uPlayerType == PLAYERTYPE_PLAGUE;
    switch (state) {
        case kState_DanceLift:
            m_anim->Play("danceSide", -1, 6.0f);
            m_anim->SetVisible(true);
            // The lift starts from wherever he stands, not from his home; the drop later ends at
            // m_home, so a small offset does not outlast the dance's opening.
            StartTween(GetPosition(), GetPosition() + qzVec3(0.0f, kLiftHeight, 0.0f), kCurveQuadIn, 1.5f);
            SetMenuAllowed(false);
            if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
            // The alchemist's song starts here, with the lift, while the other songs start in
            // kState_SongDance. Lift, hover and drop take about 2.5 + 0.5 + 0.15 s, so his dance
            // begins some 3.15 s into the song, still inside the first window, which runs to 5.8.
            if (alchemist) PlayMusic(kMusic_Alchemist);
            break;
        case kState_DanceHover: m_anim->m_speed = 10.0f; break;
        case kState_DanceDrop: StartTween(GetPosition(), m_home, qzTween::kLinear, 0.15f); break;
        // This state also sorts out which dance follows. The alchemist and a hero who asked again
        // after an earlier dance are sent on at once; the rest get the full song here. The choice
        // between spitting and farewell is stored now for the end of the song.
        case kState_SongDance:
            m_songOffset = 0.0f;
            m_spitAfterDance = 0;
            m_wobble.SetIntensity(20.0f);
            // Read before the flag is set further down; the other way round no dance would count
            // as the first. EndAlchemistDance uses it to pick the talk.
            m_firstDance = (save.uDialogueFlags & kDancedFlag) ? 0 : 1;
            m_spitAfterDance = m_askedToDance;
            if (alchemist) {
                RequestState(kState_AlchemistDance);
            } else if (m_askedToDance && (save.uDialogueFlags & kDancedFlag)) {
                RequestState(kState_SongDanceReprise);
            } else {
                Hold("danceSide");
                m_anim->SetVisible(true);
                // Both counters start below zero, and the window script enters its first new move
                // on a beat, where EnterSongMove gives the beat count its proper value.
                m_beatCount = m_halfBeatCount = -1;
                const bool partyRap = SessionManager::Get()->IsNameCodeActive(kNameCodePartyRap);
                PlayMusic(partyRap ? kMusic_PartyRap : kMusic_Dance);
                SendVisibleChorus(DumbrilChorus::kState_DanceDrop, false);
                m_formation = m_move = 0;
                save.uDialogueFlags |= kDancedFlag;
            }
            break;
        case kState_SongDanceReprise:
            // A positive offset is also the mark by which UpdateSongDance and formation 8 know the
            // reprise from the full song.
            m_songOffset = kRepriseOffset;
            m_beatCount = m_halfBeatCount = -1;
            // The reprise is reached when he was asked to dance, so it ends in the spit and not in
            // the farewell.
            m_spitAfterDance = 1;
            Hold("danceSide");
            m_anim->SetVisible(true);
            PlayMusic(kMusic_Dance);
            SendVisibleChorus(DumbrilChorus::kState_DanceDrop, false);
            m_formation = m_move = 0;
            break;
        // No song is started here because it has been running since the lift. Starting it again
        // would put the clock back to the beginning while the moves are timed for a song already
        // under way.
        case kState_AlchemistDance:
            m_songOffset = 0.0f;
            m_beatCount = m_halfBeatCount = -1;
            Hold("danceSide");
            m_anim->SetVisible(true);
            SendVisibleChorus(DumbrilChorus::kState_DanceDrop, false);
            m_formation = m_move = 0;
            break;
        case kState_DanceFarewell:
            // Gives back the menu that kState_DanceLift took away. The way through the spit does
            // not pass here.
            SetMenuAllowed(true);
            m_anim->Play("danceSide2", -1, 10.0f, true);
            Say("NPC_dumbrilKing_07");
            SendVisibleChorus(DumbrilChorus::kState_PondWait, true);
            break;
        default: break;
    }
}

void DumbrilKing::UpdateDance(int32_t state, float dt) {
    const float time = m_stateMachine.GetStateTime();
    switch (state) {
        // The alchemist's lift waits one second. The tween is advanced behind the time test, so it
        // does not move before then: for him the full height is reached at 2.5 s, for the others
        // at 1.5 s. Steps sound on each new animation frame even during the wait.
        case kState_DanceLift: {
            const float delay = DanceSave().uPlayerType == PLAYERTYPE_PLAGUE ? 1.0f : 0.0f;
            if (m_anim->GetBank() && m_anim->GetSequence() && m_anim->IsNewFrame()) PlayStepSound();
            if (time > delay + 1.4f) m_anim->m_speed = 8.0f;
            if (time > delay && AdvanceTween(dt)) RequestState(kState_DanceHover);
            break;
        }
        case kState_DanceHover:
            if (time > 0.5f) RequestState(kState_DanceDrop);
            break;
        // The landing in the pond. The dance proper is requested when the tween reports its end,
        // so the splash and the shake come just before the first move.
        case kState_DanceDrop:
            if (AdvanceTween(dt)) {
                Shake(8.0f, 0.5f);
                PlaySound(kSound_SplashBig, 0.55f);
                RequestState(kState_SongDance);
            }
            break;
        case kState_SongDance:
        case kState_SongDanceReprise: UpdateSongDance(dt); break;
        case kState_AlchemistDance: UpdateAlchemistDance(dt); break;
        case kState_DanceFarewell:
            // The crossing test is true on one update, which keeps the ambient music from being
            // restarted again and again.
            if (m_stateMachine.HasStateTimeCrossed(kRiseDelay)) {
                m_anim->Play("idle", -1, 1.0f);
                RestartAmbientMusic();
            }
            // The time is tested along with the dialogue because a quickly dismissed line could
            // otherwise lead to idle before 0.7 s, and the change of animation and music above
            // would be skipped.
            if (DialogueManager::Get().IsFinished() && time > kRiseDelay) RequestState(kState_Idle);
            break;
        default: break;
    }
}

// ---- the song dance ----

void DumbrilKing::UpdateSongDance(float dt) {
    constexpr float B = kSongBeat;
    // The chain picks the first window that fits, so each test needs just its end time. The order
    // matters. Windows for moves 9 and 12 keep a higher m_move, which leaves the lift's own moves
    // 10 and 11 running instead of starting the lift again, and the window after the lift holds on
    // until the tween is done.
    const float T = m_songTime, O = m_songOffset;
    const float kNaN = NAN;
    // When no window fits he keeps his move, formation 0 is chosen and the nudge stays as it was.
    SongWindow w{m_move, 0, 0, 0, kNaN};
    bool regroup = false;
    // The reprise opens with move 2 until 37 + 3.03 = 40.03 s. After that the common windows
    // apply, and the first that fits is the one with formation 7.
    if (T - O < 10.1f * B && O > 0.0f) w = {2, 0, 0, 0, kNaN};
    else if (T - O < 10.1f * B) w = {0, 0, 0, 0, 0.35f};
    else if (T < 11.3f * B) w = {5, 0, 0, 0, kNaN};
    else if (T < 13.5f * B) w = {1, 1, 0, 1, kNaN};
    else if (T < 6.6f) w = {0, 1, 1, 1, 0.4f};
    else if (T < 7.3f) w = {5, 0, 0, 0, kNaN};
    else if (T < 10.8f) w = {2, 0, 0, 0, 0.35f};
    else if (T < 12.6f) w = {7, 2, 0, 0, 0.35f}, regroup = true;
    else if (T < 13.6f) w = {6, 2, 0, 0, 0.35f}, regroup = true;
    else if (T < 14.8f) w = {8, 2, 0, 0, 0.35f}, regroup = true;
    else if (T < 18.0f) w = {2, 3, 1, 0, 0.4f};
    else if (T < 20.5f) w = {4, 4, 1, 0, 0.34f};
    else if (T < 22.5f) w = {m_move >= 9 ? m_move : 9, 4, 0, 0, kNaN};
    else if (T <= 22.6f || !m_tween.IsDone()) w = {m_move, 0, 0, 0, kNaN};
    else if (T < 26.4f) w = {2, 0, 1, 0, -0.3f};
    else if (T < 29.9f) w = {2, 5, 1, -1, -0.3f};
    else if (T < 33.0f) w = {3, 0, 0, 0, 0.5f};
    else if (T < 36.0f) w = {3, 6, 0, 0, -0.1f};
    else if (T < 37.6f) w = {1, 6, 0, 0, 0.0f};
    else if ((O <= 0.0f && T < 44.5f) || T < 44.0f) w = {O > 0.0f ? 2 : 3, 7, 1, 2, kNaN};
    else if (T < 47.5f) w = {2, 8, 0, 0, kNaN};
    else if (T < 49.5f) w = {2, 9, 0, 0, kNaN};
    else if (T < 55.0f) w = {m_move >= 12 ? m_move : 12, 9, 0, 0, kNaN};
    // NaN stands for no change, as 0 is a real nudge in this script. The stored value is in
    // seconds: 0.35 beats become 0.105.
    if (!std::isnan(w.nudgeBeats)) m_beatNudge = w.nudgeBeats * B;

    // The window is looked up on each update but takes effect on a beat, so a change due between
    // beats waits for the next one. Old jumps are ticked before new ones are issued; a fresh
    // formation therefore does not lose its first tick on the beat that issues it.
    if (m_beat) {
        // Setting the formation to 0 makes it differ from the window's, so the same formation is
        // issued once more on this beat. Its old jumps get no tick now, because f is read after
        // the reset.
        if (regroup && m_beatCount % 12 == 0) m_formation = 0;
        const int32_t f = m_formation;
        if (f == 1 || f == 2 || f == 3 || f == 5 || f == 7 || f == 8) TickChorus(false);
        if (w.move != m_move) EnterSongMove(w.move, w.beatValue);
        if (w.formation != m_formation) {
            IssueSongFormation(w.formation, w.delayBase);
            m_formation = w.formation;
        }
    }
    // These two formations count their delays in half beats of 0.15 s: a delay of 19 is about 2.85
    // s. The test uses the formation as it stands after the change above, so one issued in this
    // update can take its first tick at once.
    if (m_halfBeat && (m_formation == 6 || m_formation == 9)) TickChorus(false);
    // Runs after the entry above, so a new move already acts on the beat that starts it, with its
    // start count as n.
    RunSongMove(dt);

    const float end = O > 0.0f ? kRepriseEnd : kSongEnd;
    // A song that stops early ends the dance at any point; the regular end waits for the first
    // beat past the end time.
    if (SongMusicStopped(m_music) || (m_beat && T > end)) RequestState(m_spitAfterDance ? kState_Spit : kState_DanceFarewell);
}

// Sets the pose and the beat count for a move chosen by the script. Moves 10 and 11 do not come
// through here: RunLiftMove steps to them itself, because entering them would reset the pose and
// the count.
void DumbrilKing::EnterSongMove(int32_t move, int32_t beatValue) {
    m_beatCount = beatValue;
    switch (move) {
        case 1: m_anim->Play("danceSide2", -1, 10.0f); break;
        // Speed 0 freezes whatever pose the last move left, as a short pause between two phrases.
        case 5: m_anim->m_speed = 0.0f; break;
        case 6: m_anim->Play("danceFront2", -1, 0.0f, true); break;
        case 7: m_anim->Play("danceFront2", -1, 10.0f); break;
        case 8: m_anim->Play("danceFront", -1, 0.0f, true); break;
        case 9:
            StartTween(GetPosition(), GetPosition() + qzVec3(0.0f, kLiftHeight, 0.0f), kCurveQuadInOut, 1.5f);
            m_anim->Play("danceFront", -1, 0.0f, true);
            break;
        // Holds the spit pose facing right; RunSongMove adds a tremble that grows until the song
        // ends.
        case 12:
            m_anim->Play("spit", -1, 0.0f, true);
            FaceRight();
            break;
        default: Hold("danceSide"); break;
    }
    m_move = move;
}

// Drives the current move on each update. Moves 1, 5 and 8 have no case here, since what was set
// on entry carries them. n is the beat count that EnterSongMove started.
void DumbrilKing::RunSongMove(float dt) {
    const int32_t n = m_beatCount;
    // Switches between side and front and turns him on the way back to the side. Four switches
    // make a full round: front, side turned, front, side as before.
    auto switchPose = [this](uint32_t frame) {
        const bool front = m_anim->IsSequence("danceFront") || m_anim->IsSequence("danceFront2");
        if (front) {
            Hold("danceSide");
            FlipFacing();
        } else {
            Hold("danceFront");
        }
        m_anim->SetFrame(frame);
    };
    switch (m_move) {
        case 0:
            if (m_beat && n % 3 != 0) Toggle(), PlayStepSound();
            break;
        case 2:
            // The phrase is three beats long. From beat 4 on, each beat with remainder 1 changes
            // the pose, then he toggles on it and on the next beat and rests on the third. The
            // test n > 2 keeps beat 1 from changing the pose just after entry.
            if (m_beat && n % 3 == 1 && n > 2) switchPose(1u);
            if (m_beat && n % 3 != 0) Toggle(), PlayStepSound();
            break;
        case 3:
            // Here the pose changes on the first beat of three, from beat 3 on, and the step
            // sounds on the change alone. Beat 0 does nothing, and the two beats after each change
            // toggle silently.
            if (m_beat && n % 3 == 0 && n > 2) switchPose(0u), PlayStepSound();
            else if (m_beat && n % 3 != 0) Toggle();
            break;
        case 4:
            if (m_beat) {
                // Alternates two sequences beat by beat, turning each time he comes back to the
                // side, so he faces the same way again after four beats.
                if (m_anim->IsSequence("danceSide2")) {
                    Hold("danceFront2");
                } else {
                    Hold("danceSide2");
                    FlipFacing();
                }
                PlayStepSound();
                m_anim->SetFrame(0u);
            }
            break;
        case 6:
        case 7:
            if (m_beat) Toggle(), PlayStepSound();
            break;
        case 9:
        case 10:
        // Drops on the first beat after 20 s, once the lift is complete, and goes on with move 3.
        case 11: RunLiftMove(dt, 9, 20.0f, 3, 0.5f); break;
        case 12:
            // The wobble gains 10 a second, so about one and a half seconds of this move add some
            // 15 to it.
            m_wobble.SetIntensity(m_wobble.GetIntensity() + dt * 10.0f);
            Jitter(kDanceJitter);
            break;
        default: break;
    }
}

void DumbrilKing::RunLiftMove(float dt, int32_t liftMove, float dropAfter, int32_t landedMove, float shakeTime) {
    if (m_move == liftMove) {
        m_wobble.SetIntensity(20.0f);
        Jitter(kDanceJitter);
        // The function writes m_move directly: lift, hover and drop are three moves in a row, and
        // each step on is taken when the tween ends or a beat comes.
        if (AdvanceTween(dt)) m_move = liftMove + 1;
    } else if (m_move == liftMove + 1) {
        Jitter(kDanceJitter);
        if (m_beat && m_songTime > dropAfter) {
            // Puts the sprite back on its base offset before the fall, as the tremble does not run
            // during the drop.
            m_anim->m_localOffset = m_spriteBase;
            StartTween(GetPosition(), m_home, qzTween::kLinear, 0.18f);
            m_move = liftMove + 2;
        }
    } else if (AdvanceTween(dt)) {
        // The next move is set without EnterSongMove, so its count is started here. Without this,
        // move 3 would take up the beat count of the lift.
        m_beatCount = 0;
        SendVisibleChorus(DumbrilChorus::kState_DanceDrop, false);
        m_move = landedMove;
        Shake(8.0f, shakeTime);
        PlaySound(kSound_SplashBig, 0.55f);
    }
}

// Hands out leaps to standing members of the chorus. d shifts the whole formation, and depth
// changes by dv, -4 unless given. GetChorus returns null for an empty or unknown index, and that
// leap is left out.
void DumbrilKing::IssueSongFormation(int32_t formation, int32_t d) {
    const float c = m_room.m_centre.x;
    const float left = c - m_room.m_halfExtents.x, right = c + m_room.m_halfExtents.x;
    auto jump = [this](int32_t member, int32_t delay, float x, float vx, float vy, float depth, float dv = -4.0f,
                       float hold = 0.0f) {
        if (DumbrilChorus* m = GetChorus(member)) m->ScheduleJump(delay, x, qzVec3(vx, vy, 0.0f), depth, dv, hold);
    };
    switch (formation) {
        // Mirrored pairs leap towards each other. From member 4 on, each pair starts farther out,
        // later, higher and at a smaller depth than the one before: speeds 40, 45, 50 and 55. The
        // script uses d = 1, so the first pair has a delay of 3 ticks.
        case 1: {
            struct Row {
                int32_t member, delay;
                float x, vx, vy, depth;
            };
            const Row rows[] = {{0, 2, left + 1.6f, 10, 40, 8},  {1, 2, right - 1.6f, -10, 40, 8}, {2, 4, left + 6.4f, 10, 40, 4},
                                {3, 4, right - 6.4f, -10, 40, 4}, {4, 7, c - 1.6f, 10, 40, 5},      {5, 7, c + 1.6f, -10, 40, 5},
                                {6, 8, c - 2.4f, 10, 45, 4},      {7, 8, c + 2.4f, -10, 45, 4},     {8, 9, c - 3.2f, 10, 50, 2},
                                {9, 9, c + 3.2f, -10, 50, 2},     {10, 10, c - 4.0f, 10, 55, 1},    {11, 10, c + 4.0f, -10, 55, 1}};
            for (const Row& r : rows) jump(r.member, d + r.delay, r.x, r.vx, r.vy, r.depth);
            break;
        }
        case 2:
        case 8: {
            // In the reprise the crossers of formation 8 come one tick later; the risers below
            // keep their times.
            const int32_t e = formation == 8 && m_songOffset > 0.0f ? 1 : 0;
            struct Crosser {
                int32_t delay;
                float x, vx, fixedDepth;
            };
            const Crosser crossers[8] = {{1, c + 6.4f, -10, 0},  {1, c - 6.4f, -10, 0}, {4, c + 10.4f, 10, 10}, {4, c - 2.4f, 10, 10},
                                         {1, c + 3.2f, -10, 4},  {1, c - 9.6f, -10, 4}, {4, c + 6.4f, 10, 8},   {4, c - 6.4f, 10, 8}};
            // Members 0 to 7 cross at an angle. Formation 2 draws a new depth for each leap,
            // formation 8 uses the table.
            for (int32_t i = 0; i < 8; ++i) {
                const float depth = formation == 2 ? RandomChorusDepth() : crossers[i].fixedDepth;
                jump(i, d + e + crossers[i].delay, crossers[i].x, crossers[i].vx, 34.0f, depth);
            }
            struct Riser {
                float a, vy, depth2, depth8;
                int32_t delay;
            };
            // Members 8 to 15 rise straight up in pairs, closing in from 11.2 to 1.6 on both sides
            // of the centre while the speed grows from 40 to 50. Pair i takes members 8 + 2i and 9
            // + 2i.
            const Riser risers[4] = {{11.2f, 40, 11, 0, 7}, {8.0f, 40, 7, 8, 8}, {4.8f, 45, 4, 4, 9}, {1.6f, 50, 0, 0, 10}};
            for (int32_t i = 0; i < 4; ++i) {
                const Riser& r = risers[i];
                const float depth = formation == 2 ? r.depth2 : r.depth8;
                jump(8 + 2 * i, d + r.delay, c - r.a, 0.0f, r.vy, depth, -4.0f, 0.2f);
                jump(9 + 2 * i, d + r.delay, c + r.a, 0.0f, r.vy, depth, -4.0f, 0.2f);
            }
            break;
        }
        case 3: {
            struct Row {
                int32_t delay;
                float x, vx, vy;
            };
            // The row number is the member. The four waves lie three ticks apart, at 1, 4, 7 and
            // 10, which matches the three-beat phrase of the king's own steps.
            const Row rows[10] = {{1, c + 12.8f, -18, 45}, {1, c - 12.8f, 18, 45}, {4, c + 1.6f, 10, 50}, {4, c - 1.6f, -10, 50},
                                  {4, c + 0.8f, 5, 50},    {4, c - 0.8f, -5, 50},  {7, c + 8.0f, -18, 45}, {7, c - 8.0f, 18, 45},
                                  {10, c + 1.6f, 6, 45},   {10, c - 1.6f, -6, 45}};
            for (int32_t i = 0; i < 10; ++i) jump(i, d + rows[i].delay, rows[i].x, rows[i].vx, rows[i].vy, RandomChorusDepth());
            break;
        }
        // A pause rather than a set of leaps: the visible six go to wait in the pond for two to
        // three seconds, and UpdateSongDance does not tick this formation. RunLiftMove calls them
        // to their dance when he lands.
        case 4:
            for (int32_t i = 0; i < kVisibleChorus; ++i) {
                if (!m_chorus[i]) continue;
                m_chorus[i]->m_waitTime = qzRandomRange(2.0f, 3.0f);
                m_chorus[i]->RequestState(DumbrilChorus::kState_PondWait);
            }
            break;
        case 5: {
            struct Stream {
                int32_t members[5];
                int32_t count;
                float x, vx, vy, depth;
                int32_t firstDelay;
            };
            // In a stream the members leap from one spot, one tick apart. No member stands in two
            // streams, so no leap is scheduled over another. The script uses d = -1, so members 0,
            // 1 and 2 get the delays 0, 1 and 2.
            const Stream streams[] = {{{0, 1, 2}, 3, c - 12.8f, 10, 34, 2, 1},
                                      {{3, 4, 5}, 3, c - 1.6f, -10, 34, 8, 4},
                                      {{6, 7, 8}, 3, c + 12.8f, -10, 34, 8, 1},
                                      {{9, 10, 11}, 3, c + 1.6f, 10, 34, 2, 4},
                                      {{12, 13, 14, 15, 28}, 5, c - 17.6f, 22, 45.5f, 12, 7},
                                      {{16, 17, 18, 19, 29}, 5, c - 15.2f, 22, 45.5f, 12, 7},
                                      {{20, 21, 22, 23, 30}, 5, c + 17.6f, -22, 45.5f, 6, 7},
                                      {{24, 25, 26, 27, 31}, 5, c + 15.2f, -22, 45.5f, 6, 7},
                                      {{33, 34, 35}, 3, c + 8.0f, -12, 35, 8.5f, 10},
                                      {{36, 37, 38}, 3, c - 8.0f, 12, 35, 1.5f, 10}};
            for (const Stream& s : streams) {
                for (int32_t j = 0; j < s.count; ++j) jump(s.members[j], d + s.firstDelay + j, s.x, s.vx, s.vy, s.depth);
            }
            break;
        }
        case 6:
            // Ten groups of six, members 0 to 59, all within the chorus of 64. Delays run in
            // blocks from 1, 7 and 13, one tick per member, and the last two groups go up together
            // at 19.
            for (int32_t i = 0; i < 6; ++i) {
                const float fi = float(i);
                // The first fan keeps speed 45 and turns its angle by 0.1 per leap, from 0.393
                // down to -0.107. On the right side vx goes from about 17.2 to -4.8, so the last
                // two leaps lean the other way.
                const float a = 0.3926991f - 0.1f * fi;
                jump(i, d + 1 + i, c + 12.8f, 45.0f * std::sin(a), 45.0f * std::cos(a), 1.2f * fi);
                jump(6 + i, d + 1 + i, c - 12.8f, -45.0f * std::sin(a), 45.0f * std::cos(a), 1.2f * fi);
                jump(12 + i, d + 7 + i, c + 12.8f, -17.2619f, 34.0366f, 4.0f + 1.2f * fi);
                jump(18 + i, d + 7 + i, c - 12.8f, 17.2619f, 34.0366f, 4.0f + 1.2f * fi);
                jump(24 + i, d + 13 + i, c + 12.8f, -17.2619f, 34.0366f, 4.0f + 1.2f * fi);
                jump(30 + i, d + 13 + i, c - 12.8f, 17.2619f, 34.0366f, 4.0f + 1.2f * fi);
                jump(36 + i, d + 13 + i, c, 10.0f, 50.0f, 1.2f * fi);
                jump(42 + i, d + 13 + i, c, -10.0f, 50.0f, 1.2f * fi);
                jump(48 + i, d + 19, c + 2.4f * fi, 1.0f + 0.5f * fi, 50.0f, 2.0f * fi);
                jump(54 + i, d + 19, c - 2.4f * fi, -(1.0f + 0.5f * fi), 50.0f, 2.0f * fi);
            }
            break;
        case 7: {
            struct Row {
                int32_t member;
                float x, vx, vy, depth;
            };
            const Row first[8] = {{0, c + 11.2f, -10, 38, 10}, {1, c + 9.6f, -10, 38, 10}, {2, c - 4.8f, 16, 33, 3},
                                  {3, c - 3.2f, 16, 33, 3},    {4, c - 4.8f, -10, 38, 3},  {5, c - 6.4f, -10, 38, 3},
                                  {6, c - 20.8f, 16, 33, 10},  {7, c - 19.2f, 16, 33, 10}};
            const Row second[8] = {{8, c + 20.8f, -10, 38, 5},  {9, c + 19.2f, -10, 38, 5},  {10, c + 4.8f, 16, 33, 10},
                                   {11, c + 6.4f, 16, 33, 10},  {12, c + 4.8f, -10, 38, 10}, {13, c + 3.2f, -10, 38, 10},
                                   {14, c - 11.2f, 16, 33, 5},  {15, c - 9.6f, 16, 33, 5}};
            for (const Row& r : first) jump(r.member, d + 1, r.x, r.vx, r.vy, r.depth);
            for (const Row& r : second) jump(r.member, d + 4, r.x, r.vx, r.vy, r.depth);
            // Four sweeps follow the two opening groups. Along each, the speed rises from 36 to 51
            // while the starting point moves 3.2 or 1.6 sideways per leap; the first two sweeps
            // start at tick 7, the other two at 12.
            for (int32_t i = 0; i < 6; ++i) {
                const float fi = float(i);
                jump(16 + i, d + 7 + i, c + 9.6f - 3.2f * fi, -10.0f, 36.0f + 3.0f * fi, 1.25f * fi);
                jump(28 + i, d + 7 + i, c - 9.6f + 3.2f * fi, 10.0f, 36.0f + 3.0f * fi, 1.25f * fi);
                jump(34 + i, d + 12 + i, c - 1.6f * fi, 5.0f, 36.0f + 3.0f * fi, 10.0f - fi);
                jump(40 + i, d + 12 + i, c + 1.6f * fi, -5.0f, 36.0f + 3.0f * fi, 10.0f - fi);
            }
            // The closing leaps go straight up at the sides with a short hold. Their ticks, 16 and
            // 17, fall together with the last leaps of the sweeps.
            jump(47, d + 16, c - 17.6f, 0.0f, 40.0f, 4.0f, 0.0f, 0.2f);
            jump(48, d + 16, c + 17.6f, 0.0f, 40.0f, 4.0f, 0.0f, 0.2f);
            jump(49, d + 17, c - 14.4f, 0.0f, 50.0f, 6.0f, 3.0f, 0.2f);
            jump(50, d + 17, c + 14.4f, 0.0f, 50.0f, 6.0f, 3.0f, 0.2f);
            break;
        }
        case 9:
            // Columns open outwards from 1.6 to 11.2 on both sides, one per tick. The second wave
            // starts at 6, right after the first has ended at 5, and needs its own members because
            // those of the first may still be in the air.
            for (int32_t i = 0; i < 5; ++i) {
                const float fi = float(i), a = 1.6f + 2.4f * fi;
                jump(16 + i, d + 1 + i, c - a, 0.0f, 50.0f, 1.2f * fi, -4.0f, 0.2f);
                jump(22 + i, d + 1 + i, c + a, 0.0f, 50.0f, 1.2f * fi, -4.0f, 0.2f);
                jump(28 + i, d + 6 + i, c - a, 0.0f, 50.0f, 1.2f * fi, -4.0f, 0.2f);
                jump(34 + i, d + 6 + i, c + a, 0.0f, 50.0f, 1.2f * fi, -4.0f, 0.2f);
            }
            break;
        default: break;
    }
}

// ---- the alchemist's dance ----

void DumbrilKing::UpdateAlchemistDance(float dt) {
    constexpr float B = kAlchemistBeat;
    const float T = m_songTime;
    struct AlchemistWindow {
        float until;
        bool inclusive;
        int32_t move, formation;
        float nudgeBeats;
        bool forced;
    };
    // Sorted by end time, and the first row that fits is taken. inclusive tells whether the end
    // itself still belongs to the row. Past the last row the move and the formation stay as they
    // are.
    static constexpr AlchemistWindow kWindows[] = {
        {5.8f, true, 0, 0, -0.15f, false},   {9.2f, true, 2, 0, -0.15f, false},  {14.0f, false, 3, 1, -0.15f, false},
        {18.7f, true, 4, 1, -0.15f, false},  {20.0f, true, 5, 3, 0.0f, false},   {22.05f, true, 0, 3, 0.0f, true},
        {26.05f, false, 16, 3, 0.0f, true},  {29.3f, false, 11, 4, -0.33f, false}, {32.4f, true, 12, 4, -0.33f, false},
        {34.1f, true, 5, 7, -0.29f, false},  {39.0f, true, 14, 7, -0.29f, false}, {39.25f, true, 0, 7, 0.0f, false},
        {42.7f, true, 7, 8, 0.2f, false},    {45.85f, true, 8, 8, 0.2f, false},  {52.2f, false, 9, 9, 0.2f, false},
        {58.7f, false, 10, 10, 0.2f, false}, {61.5f, false, 13, 11, 0.2f, false}, {80.0f, true, 15, 12, 0.2f, false}};
    // The current values are the fallback for a time that no row covers.
    int32_t move = m_move, formation = m_formation;
    bool forced = false;
    for (const AlchemistWindow& w : kWindows) {
        if (w.inclusive ? T <= w.until : T < w.until) {
            move = w.move;
            formation = w.formation;
            m_beatNudge = w.nudgeBeats * B;
            forced = w.forced;
            break;
        }
    }
    m_forcedMoveWindow = forced ? 1 : 0;
    const int32_t f = m_formation;
    // Formations 0 and 6 do not tick. The others tick every living jumper, also those of earlier
    // formations. This matters for the last line of formation 1: its 25 beats last 10 s, so it
    // falls due when formation 3 is already current.
    if (m_beat && ((f >= 1 && f <= 5) || (f >= 7 && f <= 12))) TickChorus(true);
    // A forced window does not wait for the beat. Move 16 is due after 22.05 s and makes its first
    // step at 22.32; a beat may come as late as 0.4 s after the window opens, and that step would
    // be missed.
    if ((m_beat || forced) && move != m_move) EnterAlchemistMove(move);
    if (m_beat && formation != m_formation) {
        IssueAlchemistFormation(formation);
        m_formation = formation;
    }
    RunAlchemistMove(dt);
    // The end by time needs more than three frames in this state, so a late song time on the first
    // frames cannot end the dance. A stopped song is not held back by this.
    const bool ran = m_stateMachine.m_framesInState > 3;
    if (SongMusicStopped(m_music) || (m_beat && T > kAlchemistEnd && ran)) EndAlchemistDance();
}

void DumbrilKing::EnterAlchemistMove(int32_t move) {
    // Both counters restart, since the rhythm tests combine beats with half beats and need them in
    // step from the first beat of a move.
    m_beatCount = m_halfBeatCount = 0;
    switch (move) {
        case 7:
        case 10:
        case 13: Hold("danceWiggle"); break;
        case 8: Hold("danceFront2"); break;
        case 11:
            // Puts him back in the middle of the room at his present height, with the standard
            // draw depth, whatever the move before has done to them.
            PlaceAt(qzVec3(m_room.m_centre.x, GetPosition().y, GetPosition().z));
            Hold("danceSide");
            m_anim->m_sprite.m_depthBias = kDrawDepth;
            Shake(8.0f, 0.4f);
            PlaySound(kSound_SplashBig, 0.75f);
            break;
        // Leaves the pose alone; the first dash of the move sets the running sequence.
        case 14: break;
        case 15:
            Hold("spit");
            FaceRight();
            PlayStepSound();
            // The lift is prepared here but not advanced before 62.2 s. Its 2.0 s then end at
            // about 64.2, just ahead of the drop at 64.5.
            StartTween(GetPosition(), GetPosition() + qzVec3(0.0f, kLiftHeight, 0.0f), kCurveQuadInOut, 2.0f);
            break;
        case 16:
            Hold("danceFront2");
            // Starts him 8 below his home in the middle of the room, wherever the dash of move 5
            // left him. The duration is 5 * 0.4 = 2.0 s, which RunAlchemistMove uses up in four
            // equal steps.
            StartTween(qzVec3(m_room.m_centre.x, m_home.y - 8.0f, m_home.z), qzVec3(m_room.m_centre.x, m_home.y, m_home.z),
                       qzTween::kLinear, 5.0f * kAlchemistBeat);
            PlaceAt(m_tweenFrom);
            break;
        case 9:
            // Cleared on entry, so that the first part of move 9 holds one depth until its wiggle
            // has been shown.
            m_wiggleSeen = m_depthPhase = 0;
            Hold("danceSide");
            break;
        default: Hold("danceSide"); break;
    }
    m_move = move;
}

// With the usual depths of 11 and 2, x = 0.25 gives 8.75, x = 0.5 gives 6.5 and x = 1 gives 2. x
// is not clamped.
void DumbrilKing::SetDanceDepth(float x) { m_anim->m_sprite.m_depthBias = m_depthHigh + (m_depthLow - m_depthHigh) * x; }

void DumbrilKing::SideStep(int32_t n) {
    // Beat 0 goes left because of its own test; later beats with remainder 0 stand still. Beats 0
    // to 2 go left and 3 to 7 right, so the first eight leave him 3.2 to the right of where he
    // began.
    const float dx = n == 0 || n % 8 == 1 || n % 8 == 2 ? -1.6f : n % 8 >= 3 ? 1.6f : 0.0f;
    PlaceAt(GetPosition() + qzVec3(dx, 0.0f, 0.0f));
}

void DumbrilKing::RunAlchemistMove(float dt) {
    const int32_t n = m_beatCount, h = m_halfBeatCount;
    // The basic rhythm, repeated every four beats: a step on beats 2 and 3 and one on half beat 3
    // of eight.
    const bool stepRule = (m_beat && n % 4 >= 2) || (m_halfBeat && h % 8 == 3);
    // For sequences that run by themselves: a step sounds each time they come round to their first
    // frame.
    const bool stepOnFrameZero = m_anim->IsNewFrame() && m_anim->GetFrameIndex() == 0;
    const float c = m_room.m_centre.x;
    // Slides him to x at his present height with a swipe. The tween moves him when the move's case
    // calls AdvanceTween, and a second dash in the same update replaces the first.
    auto dash = [this](float x, float beats) {
        PlaySound(kSound_Swipe, 0.4f);
        StartTween(GetPosition(), qzVec3(x, GetPosition().y, GetPosition().z), qzTween::kLinear, beats * kAlchemistBeat);
    };
    switch (m_move) {
        case 1:
        case 2:
        case 3:
        case 11:
            if (stepRule) Toggle(), PlayStepSound();
            if (m_move == 2 && m_beat && n % 8 == 4) Hold("danceSide2"), m_anim->SetFrame(1u);
            if (m_move == 2 && m_beat && n % 4 == 1) Hold("danceSide");
            // The bar opens with a turn and a front pose, already on beat 0. Beat 8 of 32 shows
            // the second front sequence instead.
            if (m_move == 3 && m_beat && n % 4 == 0) {
                FlipFacing();
                Hold(n % 32 == 8 ? "danceFront2" : "danceFront");
                m_anim->SetFrame(1u);
                PlayStepSound();
            }
            if (m_move == 11 && m_beat && n % 4 == 0) FlipFacing(), PlayStepSound();
            break;
        case 4:
            if (stepRule) Toggle(), PlayStepSound();
            // Each bar takes him to the other side of the centre, 5.6 away from it. The slide
            // lasts 0.84 s of the bar's 1.6, so he stands still before the next one.
            if (m_beat && n % 4 == 0) {
                const bool rightOf = GetPosition().x >= c;
                if (rightOf) FaceRight();
                else FaceLeft();
                dash(rightOf ? c - 5.6f : c + 5.6f, 2.1f);
            }
            if (m_beat && n % 32 == 8) Hold("danceSide2");
            AdvanceTween(dt);
            break;
        case 5:
            // Crosses the room and runs on to 32 from the centre. Move 16 later places him anew,
            // so nothing brings him back from there.
            if (m_beat && n % 4 == 0) {
                const bool toRight = GetPosition().x < c;
                if (toRight) FaceRight();
                else FaceLeft();
                dash(toRight ? c + 32.0f : c - 32.0f, 3.0f);
            }
            AdvanceTween(dt);
            break;
        case 6:
            if (m_beat) Toggle(), PlayStepSound();
            break;
        case 7:
            if (m_beat && n % 8 == 4) FlipFacing();
            if ((m_beat && n % 4 > 2) || (m_halfBeat && h % 8 == 5)) Toggle(), PlayStepSound();
            if (m_beat && n % 2 == 0) SetDanceDepth(0.75f);
            // Comes after the even-beat line, so the shallow push wins if both apply in one
            // update. The depth swings between 4.25 and 9.2.
            if ((m_beat && n % 4 == 1) || (m_halfBeat && h % 8 == 5)) SetDanceDepth(0.2f);
            break;
        case 8: {
            SetDanceDepth(0.0f);
            // From beat 4 the wiggle runs by itself and the sounds follow its frames; the toggled
            // steps belong to the beats before. He turns left on beat 6.
            if (m_beat && n % 8 == 4) m_anim->Play("danceWiggle", -1, 10.0f, true), FaceRight();
            if (m_beat && n % 16 == 6) FaceLeft();
            if (!m_anim->IsSequence("danceWiggle")) {
                FaceRight();
                if (stepRule) Toggle(), PlayStepSound();
            } else if (stepOnFrameZero) {
                PlayStepSound();
            }
            break;
        }
        case 9:
            // The held wiggle ends at the next toggle; from then on the toggles sway between two depths.
            if (m_beat && n % 32 == 0) FaceRight();
            if (m_beat && n % 32 == 4) FlipFacing();
            // The window from 45.85 to 52.2 s has about sixteen beats, so the wiggle comes once,
            // on beat 8.
            if (m_beat && n % 22 == 8) {
                Hold("danceWiggle");
                FaceLeft();
                m_wiggleSeen = 1;
            } else if (stepRule) {
                if (m_wiggleSeen && m_anim->IsSequence("danceWiggle")) Hold("danceSide");
                Toggle();
                PlayStepSound();
                if (!m_wiggleSeen) {
                    SetDanceDepth(0.5f);
                } else {
                    // The first toggle after the wiggle turns the phase to 1 and gives 0.25, the
                    // next gives 0.5, and so on.
                    m_depthPhase ^= 1u;
                    SetDanceDepth(m_depthPhase ? 0.25f : 0.5f);
                }
            }
            break;
        case 10:
        case 12:
            if (!m_beat) break;
            // The turn is left out on beat 0, so the move begins in the direction he already has.
            if (n > 0 && n % 4 == 0) FlipFacing(), PlayStepSound();
            SideStep(n);
            if (m_move == 10) {
                static constexpr float kSwayDepth[4] = {0.5f, 0.25f, 0.75f, 0.5f};
                Toggle();
                SetDanceDepth(kSwayDepth[n % 4]);
            } else if (n % 8 == 2 || n % 8 == 3 || n % 8 == 6 || n % 8 == 7) {
                m_anim->Play("spit", -1, 0.0f, true);
            } else if (m_anim->IsSequence("danceFront")) {
                m_anim->Play("spit", 0, 1.0f, true);
            } else {
                m_anim->SetFrame(1u);
            }
            PlayStepSound();
            break;
        case 13:
            SetDanceDepth(0.0f);
            if (!m_halfBeat) break;
            // Four turns on the first four half beats, then four half beats without a turn while
            // the wiggle plays.
            if (h % 8 < 4) FlipFacing(), PlayStepSound();
            if (h % 8 == 0) Hold("danceWiggle");
            if (h % 8 == 3) m_anim->Play("danceWiggle", 1, 8.0f, true);
            if (h % 16 == 11) m_anim->Play("danceWiggle", -1, 8.0f);
            break;
        case 14:
            SetDanceDepth(0.5f);
            if (m_beat && n % 4 == 0 && n < 10) {
                m_anim->Play("danceSide", -1, 8.0f);
                dash(GetPosition().x >= c ? c - 32.0f : c + 32.0f, 4.0f);
            }
            // On beat 8 the test above passes as well. This dash comes second and replaces that
            // one, so he returns to the centre instead of running out again.
            if (m_beat && n % 32 == 8) dash(c, 4.0f);
            AdvanceTween(dt);
            break;
        case 15:
            if (IsSongTimeCrossed(62.2f)) m_anim->Play("danceSide", -1, 8.0f), FaceRight();
            // The advance stands before the drop is started below, so the drop takes its first
            // step on the next update.
            if (m_songTime >= 62.2f) AdvanceTween(dt);
            if (IsSongTimeCrossed(kAlchemistEnd)) {
                m_anim->m_localOffset = m_spriteBase;
                StartTween(GetPosition(), qzVec3(GetPosition().x, m_home.y, GetPosition().z), qzTween::kLinear, 0.13f);
            }
            if (stepOnFrameZero) PlayStepSound();
            break;
        case 16:
            // The plunge in four steps down to the pond's near edge, a trembling rise, and the drop home.
            for (float t : {22.32f, 22.55f, 22.85f, 23.16f}) {
                if (!IsSongTimeCrossed(t)) continue;
                // Advances by a fixed 0.5 s, not by the frame time. Four steps make up the tween's
                // 2.0 s, so each brings him 2 of the 8 units up and the fourth reports the end. A
                // missed mark would leave the tween unfinished.
                const bool done = AdvanceTween(kAlchemistBeat * 5.0f / 4.0f);
                SetDanceDepth(m_tween.m_value);
                Shake(2.0f, 0.1f);
                Toggle();
                PlayStepSound();
                if (done) {
                    SetDanceDepth(1.0f);
                    m_anim->Play("danceFront2", -1, 8.0f);
                }
            }
            // Lasts 1.4 s, so it is over at 25.9, where the drop starts.
            if (IsSongTimeCrossed(24.5f)) StartTween(GetPosition(), GetPosition() + qzVec3(0.0f, kLiftHeight, 0.0f), qzTween::kLinear, 1.4f);
            // The previous song time is tested against the end, so the update that passes 25.9
            // still takes a last step of the rise before the drop replaces the tween.
            if (m_songTime >= 24.5f && m_previousSongTime < 25.9f) {
                m_wobble.SetIntensity(20.0f);
                Jitter(kDanceJitter);
                AdvanceTween(dt);
                SetDanceDepth(1.0f - m_tween.m_value);
            }
            if (IsSongTimeCrossed(25.9f)) {
                m_anim->m_localOffset = m_spriteBase;
                // Starts from the height actually reached and takes 0.12 s, to about 26.02. That
                // is just inside this window, which ends at 26.05.
                StartTween(GetPosition(), qzVec3(GetPosition().x, m_home.y, GetPosition().z), qzTween::kLinear, 0.12f);
                SetDanceDepth(0.0f);
            }
            if (m_songTime > 25.9f && !m_tween.IsDone()) AdvanceTween(dt);
            break;
        default: break;
    }
}

// Builds each formation from fresh jumpers. Delays are in ticks, one per beat of 0.4 s, and the
// time value adds an offset in seconds within them. pair sends two with the same height and depth;
// tree sends one that holds for 0.4 and may dance in the trees.
void DumbrilKing::IssueAlchemistFormation(int32_t formation) {
    const float c = m_room.m_centre.x;
    const float L = c - m_room.m_halfExtents.x, R = c + m_room.m_halfExtents.x;
    auto pair = [this](float x0, float vx0, float x1, float vx1, float vy, int32_t delay, float depth, float dv,
                       float time) {
        SpawnJumper(x0, qzVec3(vx0, vy, 0.0f), delay, depth, dv, 0.0f, time, false);
        SpawnJumper(x1, qzVec3(vx1, vy, 0.0f), delay, depth, dv, 0.0f, time, false);
    };
    auto tree = [this](float x, float vx, float vy, int32_t delay, float depth, float dv, float time) {
        SpawnJumper(x, qzVec3(vx, vy, 0.0f), delay, depth, dv, 0.4f, time, true);
    };
    switch (formation) {
        case 1:
            // Formation 1 makes 72 jumpers: 32 here, 24 in the loop below and 16 in the closing
            // line. The times 0.2 to 0.8 string the four rounds out behind each other.
            for (int32_t i = 0; i < 4; ++i) {
                const float t = 0.2f * float(i + 1);
                pair(c - 8.8f, 22, R, -22, 44, 1, 11, -2, t);
                pair(c - 4.0f, 18, R, -18, 51, 5, 2, 4, t);
                pair(R + 1.6f, -28, R + 4.8f, -28, 48, 9, 8, -6, t);
                pair(R + 2.4f, -26, R, -26, 52, 17, 4, -3, t);
            }
            for (int32_t j = 0; j < 6; ++j) {
                const float fj = float(j), t = 0.2f * float(j + 1);
                pair(L - 0.8f - 0.48f * fj, 25, L + 1.6f - 0.48f * fj, 25, 52, 12, 8, 3, t);
                pair(R - 28.8f - 3.2f * fj, 12, R - 30.4f - 3.2f * fj, 12, 50, 20, 8, 3, t);
            }
            SpawnChorusLine(1.5f, 5.0f, 0.75f, 0.0f, 28.0f, 0.2f, 2.0f, false, 25);
            break;
        case 3:
            // Two lines side by side, 11.6 left and right of the centre. The long staggered hold
            // gives every pair the same total of 5.1 for delay time and hold.
            SpawnChorusLine(1.0f, 3.5f, 5.1f, -11.6f, 32.0f, 0.2f, 8.0f, true, 5);
            SpawnChorusLine(1.0f, 3.5f, 5.1f, 11.6f, 32.0f, 0.2f, 8.0f, true, 5);
            break;
        case 4:
            // Three pairs run outwards, each lower and 0.2 later than the last, with a single tree
            // jumper after them. Four beats later the left side answers in the other direction.
            pair(R - 12.8f, 20, R - 11.2f, 20, 45, 9, 3, 3, 0.0f);
            pair(R - 11.2f, 20, R - 9.6f, 20, 40, 9, 5, 3, 0.2f);
            pair(R - 9.6f, 20, R - 8.0f, 20, 35, 9, 7, 3, 0.4f);
            tree(R - 6.4f, -22, 31, 10, 8, -3, 0.0f);
            pair(L + 12.8f, -20, L + 11.2f, -20, 45, 13, 3, 3, 0.0f);
            pair(L + 11.2f, -20, L + 9.6f, -20, 40, 13, 4, 3, 0.2f);
            pair(L + 9.6f, -20, L + 8.0f, -20, 35, 13, 7, 3, 0.4f);
            tree(L + 2.8f, 22, 31, 14, 8, 3, 0.0f);
            break;
        case 7: {
            const float rightX[6] = {2.08f, 8.0f, 11.68f, 17.6f, 21.28f, 27.2f};
            const float rightT[6] = {0.4f, 0.4f, 0.6f, 0.6f, 0.8f, 0.8f};
            // Neighbours with the same time lean towards each other: on the right the one at 2.08
            // goes left at 2.0 and the one at 8.0 goes right. The left side follows four beats
            // later.
            for (int32_t i = 0; i < 6; ++i) tree(R - rightX[i], i % 2 ? 2.0f : -2.0f, 45, 5, 4, 0, rightT[i]);
            const float leftX[8] = {2.08f, 8.0f, 11.68f, 17.6f, 21.28f, 27.2f, 30.88f, 36.8f};
            const float leftT[8] = {0.2f, 0.2f, 0.4f, 0.4f, 0.6f, 0.6f, 0.8f, 0.8f};
            for (int32_t i = 0; i < 8; ++i) tree(L + leftX[i], i % 2 ? -2.0f : 2.0f, 45, 9, 2, 0, leftT[i]);
            break;
        }
        case 8:
        case 9:
            for (int32_t i = 0; i < 6; ++i) {
                const float t = 0.2f * float(i);
                if (formation == 8) {
                    // Formation 8 keeps its depths of 8 and 2, while in formation 9 the two
                    // streams trade places, one going from 2 deeper by 8, the other from 10 back
                    // by 8.
                    pair(c - 16.0f, 24, c + 16.0f, -24, 46, 1, 8, 0, t);
                    pair(c - 16.0f, 24, c + 16.0f, -24, 46, 5, 2, 0, t);
                } else {
                    pair(c - 16.0f, 24, c + 16.0f, -24, 46, 1, 2, 8, t);
                    pair(c - 16.0f, 24, c + 16.0f, -24, 46, 5, 10, -8, t);
                }
            }
            for (int32_t k = 0; k < 16; ++k) {
                const float fk = float(k);
                // The fan's angle from the vertical, at a constant speed of 52. Formation 8
                // narrows from 0.401 to 0.226, then jumps back and widens to 0.576. Formation 9
                // swings from 0.101 to -0.099 at k = 8 and back; a negative angle leans away from
                // the centre.
                float theta = 0.0f;
                if (formation == 8) theta = k < 8 ? 0.401f - 0.025f * fk : 0.401f + 0.025f * (fk - 8.0f);
                else theta = 0.101f - 0.025f * float(k < 16 - k ? k : 16 - k);
                const float t = 0.1f * float(k + 1);
                SpawnJumper(c + 16.0f, qzVec3(-52.0f * std::sin(theta), 52.0f * std::cos(theta), 0.0f), 9, 1.2f * fk, -4, 0,
                            t, false);
                SpawnJumper(c - 16.0f, qzVec3(52.0f * std::sin(theta), 52.0f * std::cos(theta), 0.0f), 9, 1.2f * fk, -4, 0,
                            t, false);
            }
            break;
        case 10:
            // Each wave uses two spots 24 apart whose jumpers leap towards each other. The waves
            // come at ticks 2, 5, 9 and 13, and the last two add a third, steeper leap at 51 per
            // spot.
            tree(L + 1.6f, 14, 47, 2, 7, -3, 0.0f), tree(L + 1.6f, 16, 42, 2, 7, -3, 0.2f);
            tree(L + 25.6f, -14, 47, 2, 7, -3, 0.0f), tree(L + 25.6f, -16, 42, 2, 7, -3, 0.2f);
            tree(R - 1.6f, -14, 47, 5, 7, -3, 0.0f), tree(R - 1.6f, -16, 42, 5, 7, -3, 0.2f);
            tree(R - 25.6f, 14, 47, 5, 7, -3, 0.0f), tree(R - 25.6f, 16, 42, 5, 7, -3, 0.2f);
            tree(R - 33.6f, 14, 47, 9, 7, -3, 0.2f), tree(R - 33.6f, 16, 42, 9, 7, -3, 0.4f), tree(R - 33.6f, 12, 51, 9, 7, -3, 0.0f);
            tree(R - 9.6f, -14, 47, 9, 7, -3, 0.2f), tree(R - 9.6f, -16, 42, 9, 7, -3, 0.4f), tree(R - 9.6f, -13.2f, 51, 9, 7, -3, 0.0f);
            tree(R - 24.0f, 14, 47, 13, 7, -3, 0.2f), tree(R - 24.0f, 16, 42, 13, 7, -3, 0.0f), tree(R - 24.0f, 12, 51, 13, 7, -3, 0.4f);
            tree(R, -14, 47, 13, 7, -3, 0.2f), tree(R, -16, 42, 13, 7, -3, 0.0f), tree(R, -13.2f, 51, 13, 7, -3, 0.4f);
            break;
        case 11: SpawnChorusLine(1.5f, 5.0f, 0.8f, -10.56f, 28.0f, 0.1f, 4.0f, true, 1); break;
        case 12: tree(L + 7.2f, 22, 31, 1, 8, 3, 0.0f); break;
        default: break;
    }
}

void DumbrilKing::EndAlchemistDance() {
    // The song may stop in the middle of a dash, a side-step or the final drop, so he is put
    // straight on his home instead of relying on a tween to get there.
    PlaceAt(m_home);
    Hold("danceSide");
    Shake(8.0f, 0.4f);
    PlaySound(kSound_SplashBig, 0.75f);
    FaceRight();
    // The first dance leads to the talk even when a spit is due; that test comes second.
    if (m_firstDance) RequestState(kState_Talking);
    else if (m_spitAfterDance) RequestState(kState_Spit);
    else RequestState(kState_DanceFarewell);
}
