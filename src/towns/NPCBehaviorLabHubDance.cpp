// Mona's dances in the lab: alone during the second campfire and the waltz after the credits. One beat-driven
// machine clocked by the music's position (or the scene's time when no music plays), with two step tables.
#include <cmath>

#include "media/PaletteManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorLabHub.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzNotificationQueue.h"
#include "qzSoundEvent.h"
#include "qzWorldManager.h"

namespace {
// Dances are driven by a clock taken from the music: UpdateDance turns it into beats, decides when
// the pending dance state is due, and then runs the current state. State 3 is the centre of the
// machine. Entering it loads a table row that names the next step, the next state and the length,
// and the character sways until that state is due. In the lab the figure states return to 3 after
// counted beats; after the credits the waltz re-enters 3 at fixed clock times. Both share m_step,
// where 0 to 11 index the lab table and 12 to 24 the waltz.
constexpr float kDanceAchievementClock = 108.0f;
constexpr int32_t kDanceMusic = 534;

bool DanceCredits() { return qzWorldManager::s_currentState == GAMESTATE_CINEMA_ENDING_CAMPFIRE_POST; }

// A row of the dance's step tables: the step after, the dance state after, the beats it lasts.
struct DanceStepRow {
    int32_t next;
    int32_t state;
    int32_t beats;
    uint8_t loopFast;  // "danceLoop" at speed 2.0
};
// Row 0 sways for 24 beats, then state 4 plays its figure for 6 beats and returns to state 3 with
// step 1. Row 11 repeats row 0 and also leads to step 1, so the dance loops without going back to
// 0.
const DanceStepRow kDanceSteps[12] = {
    {1, 4, 24, 0}, {2, 9, 48, 0}, {3, 3, 24, 0}, {4, 4, 24, 0}, {5, 6, 36, 0},  {6, 3, 12, 1},
    {7, 7, 12, 1}, {8, 8, 24, 0}, {9, 3, 24, 0}, {10, 8, 12, 0}, {11, 3, 6, 1}, {1, 4, 24, 0},
};

// The waltz's steps 12..24 (index step - 12); step 0 starts as 24 does.
struct WaltzStepRow {
    int32_t next;
    int32_t beats;
    const char* anim;  // null: the anim stays, only its speed changes
    int32_t loops;
    float speed;       // x the base speed b, or Mona's own speed when anim is null
    float bps;         // 0: unchanged
    uint8_t flip;
    float endLate, endEarly;  // the clock the step ends at past 60 s, and before
};
// From step 0 the last row ends at 18.39, step 12 at 20.52, step 13 at 26.4, and so on to step 24,
// which now starts past 60 and ends at 76.7. Step 12 then ends at 79.0, and the clock is set back
// for the next round.
const WaltzStepRow kWaltzSteps[13] = {
    {13, 6, "danceStep1_fast", 1, 1.0f, 2.5833f, 1, 79.0f, 20.52f},
    {14, 15, "danceLoop", -1, 0.95f, 2.5f, 0, 26.4f, 26.4f},
    {15, 12, "danceStep2_slow", 1, 0.93f, 2.3333f, 0, 31.29f, 31.29f},
    {16, 18, "danceLoop", -1, 1.0f, 2.5f, 0, 38.4f, 38.4f},
    {17, 6, "danceStep3_slow", 1, 1.0f, 0.0f, 0, 40.8f, 40.8f},
    {18, 18, "danceLoop", -1, 1.0f, 0.0f, 0, 48.1f, 48.1f},
    {19, 12, nullptr, 0, 1.5f, 0.0f, 0, 52.8f, 52.8f},
    {20, 12, nullptr, 0, 1.65f, 0.0f, 0, 57.55f, 57.55f},
    {21, 6, "danceStep3", 1, 0.9f, 0.0f, 0, 60.0f, 60.0f},
    {22, 6, "danceStep3", 1, 0.9f, 0.0f, 1, 62.4f, 62.4f},
    {23, 6, "danceLoop", -1, 0.7f, 0.0f, 0, 64.8f, 64.8f},
    {24, 10, "danceStep2", 1, 0.8f, 0.0f, 0, 68.8f, 68.8f},
    {12, 20, "danceLoop", -1, 0.9f, 0.0f, 0, 76.7f, 18.39f},
};

// The sway of dance state 3 for a step: duration factors, speeds, easings and the direction by the beat count.
struct DanceSway {
    // l, u and easeA shape the last beat of each group of three; t, v and easeB shape the other
    // two. The first of each set scales the duration and the second is the starting speed.
    float l = 0.8f, t = 0.5f, u = 6.0f, v = 6.0f;
    bool easeA = false, easeB = false, left = false;
};
// The caller passes m_step, which EnterDanceStep has already moved on, so a case number is one
// step ahead of the row being played: case 2 belongs to row 1.
DanceSway SwayFor(int32_t step, int32_t beats) {
    DanceSway s;
    const int32_t m12 = beats % 12, m24 = beats % 24;
    // True for beats 0 to 5 and 18 to 23 of each 24: beat 20 qualifies, and beat 30, which is 6 in
    // its group, does not.
    const bool outerHalves = !(m24 >= 6 && m24 < 18);
    switch (step) {
    case 2: case 5: case 8:
        if (m24 < 12) s.left = true; else s.u = s.v = 8.0f;
        break;
    case 3: s.u = 8.0f; s.v = 4.0f; s.l = 1.0f; s.easeA = true; s.left = m12 >= 7; break;
    case 4: s.l = 1.0f; s.easeA = s.easeB = true; s.t = 0.25f; s.u = 12.0f; s.v = 8.0f; s.left = m24 < 12; break;
    case 6: case 9: s.u = 2.0f; s.v = 1.0f; s.l = 1.0f; s.easeA = true; s.left = m12 >= 7; break;
    case 7: s.l = 1.0f; s.easeA = s.easeB = true; s.t = 1.0f; s.u = s.v = 10.0f; s.left = m12 < 6; break;
    case 10: s.l = 1.0f; s.easeA = s.easeB = true; s.t = 1.0f; s.u = s.v = 5.0f; s.left = true; break;
    case 11: s.left = true; break;
    case 12: case 14: s.u = 2.5f; s.v = 1.25f; s.left = outerHalves; break;
    // Zero speeds keep her in place while the animation plays.
    case 13: case 15: case 17: s.u = s.v = 0.0f; break;
    case 16: s.u = 8.0f; s.v = 6.0f; s.left = m24 < 6 || (m24 >= 12 && m24 < 16); break;
    // The same beats as case 16 with the direction mirrored, so the second sway runs against the
    // first.
    case 18: s.u = 8.0f; s.v = 6.0f; s.left = !(m24 < 6 || (m24 >= 12 && m24 < 16)); break;
    case 19: s.l = s.t = s.u = s.v = 1.0f; s.easeA = s.easeB = true; s.left = outerHalves; break;
    case 20: s.l = s.t = s.u = s.v = 4.0f; s.easeA = s.easeB = true; s.left = outerHalves; break;
    case 21: case 22: case 23: case 24: s.u = s.v = 0.0f; break;
    default: break;
    }
    return s;
}
}  // namespace

// The order matters: the clock comes first, beats are derived from it, transitions use the beats,
// and only then does the state run.
void NPCBehaviorLabHub::UpdateDance() {
    const bool credits = DanceCredits();
    tqWorld* world = tqWorld::TryGet();
    // Step 1.
    const qzSoundEventHandle music = world ? world->GetMusicRef() : qzSoundEventHandle();
    if (world) world->m_bControlHold = 0;
    // Step 2.
    m_danceClockPrev = m_danceClock;
    // Scene time stands in until there is music, so the clock can jump, even backwards, when the
    // music takes over. The offset lets the waltz set the clock back without touching the music.
    m_danceClock = (music ? music->GetPositionSeconds() : m_scene.GetStateTime()) + m_clockOffset;
    // Step 3.
    bool beat = false;
    if (m_danceClock != m_danceClockPrev) {
        const float p = 1.0f / m_beatsPerSecond;
        const float a = std::fmod(m_danceClockPrev, p), c = std::fmod(m_danceClock, p);
        // A beat is a wrap of the clock within its period. At 2 beats per second, going from 0.49
        // to 0.51 gives remainders 0.49 and 0.01, one on each side of 0.25, so it counts. A small
        // step back from 0.49 to 0.45 also lowers the remainder but stays above 0.25 and is
        // ignored.
        if (a > c && c <= p * 0.5f && p * 0.5f <= a) {
            ++m_beats;
            m_sinceBeat = 0.0f;
            beat = true;
        }
        const float h = p * 0.5f;
        const float ha = std::fmod(m_danceClockPrev, h), hc = std::fmod(m_danceClock, h);
        if (ha > hc && hc <= h * 0.5f && h * 0.5f <= ha) ++m_halfBeats;
    }
    // Step 4.
    if (credits && m_dance.GetState() >= 3 && m_nextDance >= 0) {
        if (m_danceClock >= m_stepEnd) {
            m_dance.RequestState(m_nextDance);
            m_nextDance = -1;
        }
    } else if (m_nextDance >= 0 && beat) {
        if (--m_beatsLeft <= 0) {
            m_dance.RequestState(m_nextDance);
            m_nextDance = -1;
        }
    }
    // Step 5.
    m_dance.Update(m_dt);
    // Step 6.
    if (!credits && !m_achievement && m_danceClock >= kDanceAchievementClock) {
        // Latched, as the clock stays past this mark for the rest of the dance.
        m_achievement = 1;
        if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) {
            queue->UnlockAchievement(kDanceAchievement, 0.0f);
        }
    }
    // Step 7.
    RunDanceState(m_dance.GetState());
    // Added after the state has run, so on the tick of a beat the state still sees zero and starts
    // its push at full speed.
    m_sinceBeat += m_dt;
}

void NPCBehaviorLabHub::RunDanceState(int32_t state) {
    const bool credits = DanceCredits();
    const bool entry = m_dance.m_framesInState <= 1;
    qzAnimComponent* mona = m_sprite;
    auto* doubleActor = m_double.Get();
    qzAnimComponent* doubleAnim = doubleActor ? doubleActor->FindComponent<qzAnimComponent>() : nullptr;
    tqWorld* world = tqWorld::TryGet();
    auto setNext = [&](int32_t next, int32_t beats) {
        m_nextDance = next;
        m_beatsLeft = beats;
    };
    switch (state) {
    case 0:
        if (entry) {
            if (credits) {
                m_dance.RequestState(1);
            } else if (mona) {
                mona->Play("danceIntro", 1, 0.0f, true);
            }
            m_npc->FaceRight();
        }
        if (!qzWorldManager::IsTransitioning() && mona) {
            // A speed of zero shows that the intro is still held. Music starts then, and only once
            // any transition is over.
            if (mona->GetSpeed() <= 0.0f && world && !world->HasMusic()) world->PlayMusic(kDanceMusic);
            if (HasDanceTimeCrossed(0.75f)) mona->m_speed = 1.0f;
            if (!credits && mona->IsSequence("danceIntro") && !mona->IsPlaying()) m_dance.RequestState(3);
        }
        break;
    case 1: {
        // A value above 100 stands for not started yet; the first tick with the clock at 1 second
        // or more clears it.
        if (m_danceClock >= 1.0f && m_spinTimer > 100.0f) m_spinTimer = 0.0f;
        if (HasDanceTimeCrossed(1.6f) || HasDanceTimeCrossed(2.0f)) m_dance.RequestState(2);
        m_spinTimer -= m_dt;
        const bool windy = mona && mona->IsSequence("idleWindy");
        if (!windy) {
            // The speed factor falls with the timer: at 0.4 left w is 0.667 and e 1.53 units per
            // second, at 0 they are 0.5 and 1.15. The two actors move by the same amount in
            // opposite directions, and their animations slow down with them.
            const float w = m_spinTimer / 1.2f * 0.5f + 0.5f, e = w * 4.6f * 0.5f;
            if (doubleActor) doubleActor->SetPosition(doubleActor->GetPosition() - qzVec3(e * m_dt, 0.0f, 0.0f));
            m_npc->SetPosition(m_npc->GetPosition() + qzVec3(e * m_dt, 0.0f, 0.0f));
            if (mona) mona->m_speed = w;
            if (doubleAnim) doubleAnim->m_speed = 0.75f * w;
        }
        if (m_spinTimer <= 0.0f) {
            if (windy) {
                if (doubleAnim) doubleAnim->Play("idle");
                if (mona) mona->Play("idleWindy", -1, 0.75f);
                m_spinTimer = 0.8f;
            } else {
                if (doubleAnim) doubleAnim->Play("runLoop", -1, 0.75f);
                if (mona) mona->Play("walk", -1, 0.75f);
                m_spinTimer = 0.4f;
            }
        }
        break;
    }
    case 2:
        if (entry) {
            if (qzGameCamera* camera = m_env->m_camera) {
                m_npc->SetPosition(qzVec3(camera->GetTarget().x, m_npc->GetPosition().y, m_npc->GetPosition().z));
            }
            if (mona) {
                mona->SetAnb("NPCs/coupleWaltz.anb");
                mona->Play("danceIntro", -1, 0.0f, true);
                // Black until the 3.6 second cue below sets the colours back to 255. The second
                // actor is hidden as Mona's sprite takes the new sheet.
                mona->GetSprite().m_colour[0] = mona->GetSprite().m_colour[1] = mona->GetSprite().m_colour[2] = 0;
                if (PaletteManager::Exists()) mona->GetSprite().m_palette = PaletteManager::Get()->GetPalette(350, false);
                mona->Update(0.0f);
            }
            if (doubleAnim) doubleAnim->SetVisible(false);
        }
        if (mona) {
            const float frames[5] = {1.05f, 2.3f, 3.6f, 4.1f, 4.6f};
            for (uint32_t i = 0; i < 5; ++i) {
                // The sequence was started at speed 0, so frames change only at these clock times
                // until 6.5 seconds lets it run by itself.
                if (!HasDanceTimeCrossed(frames[i])) continue;
                mona->SetFrame(i);
                if (i == 2) mona->GetSprite().m_colour[0] = mona->GetSprite().m_colour[1] = mona->GetSprite().m_colour[2] = 255;
            }
            if (HasDanceTimeCrossed(6.5f)) mona->m_speed = 1.0f;
        }
        if (HasDanceTimeCrossed(10.4f)) m_dance.RequestState(3);
        break;
    case 3:
        // The row is loaded before the first sway, so that sway already uses the new step and its
        // cleared beat count.
        if (entry) EnterDanceStep();
        Sway();
        break;
    case 4:
    case 5:
    case 6:
        if (entry) {
            m_npc->FaceRight();
            static const char* const kSteps[3] = {"danceStep1", "danceStep2", "danceStep3"};
            if (mona) mona->Play(kSteps[state - 4]);
            setNext(3, 6);
        }
        break;
    case 7:
        if (entry) {
            m_npc->FaceDirection(m_npc->IsFacingLeft() ? 1.0f : -1.0f);
            if (mona) mona->Play("danceStep1");
            ++m_stepSub;
            // EnterDanceStep clears the counter, so the figure is danced four times with a turn
            // each time: 24 beats in all before state 3.
            setNext(m_stepSub >= 4 ? 3 : 7, 6);
        }
        break;
    case 8:
        if (entry) {
            // No turn on the first pass, since the state before was not 8; only the repeat is
            // mirrored.
            if (m_dance.GetPreviousState() == 8) m_npc->FaceDirection(m_npc->IsFacingLeft() ? 1.0f : -1.0f);
            if (mona) mona->Play("danceStep3", 1, 1.0f, true);
            ++m_stepSub;
            setNext(m_stepSub >= 2 ? 3 : 8, 6);
        }
        break;
    case 9: {
        if (entry) {
            m_npc->FaceRight();
            if (mona) mona->Play("danceStepFace");
            setNext(6, 6);
            // Starting the count at zero makes the first push go right; odd beats then go left.
            m_beats = m_halfBeats = 0;
        }
        const float p = 1.0f / m_beatsPerSecond;
        m_danceTween.m_start = 0.0f;
        m_danceTween.m_change = 1.0f;
        // The tween is rebuilt each tick and advanced by the time since the beat, so no progress
        // is carried over between ticks. At 2 beats per second it runs for 0.25 seconds and the
        // push has died away by then.
        m_danceTween.Init(1, p * 0.5f);
        m_danceTween.Advance(m_sinceBeat);
        const float vx = 5.0f * (1.0f - m_danceTween.m_value) * (m_beats % 2 ? -1.0f : 1.0f);
        m_npc->SetPosition(m_npc->GetPosition() + qzVec3(vx * m_dt, 0.0f, 0.0f));
        break;
    }
    default: break;
    }
}

void NPCBehaviorLabHub::EnterDanceStep() {
    const bool credits = DanceCredits();
    const float b = credits ? 0.8333f : 1.0f;
    qzAnimComponent* mona = m_sprite;
    m_stepSub = 0;
    m_npc->FaceRight();
    // The waltz rows for steps 18 and 19 have no animation and only change the speed, so
    // restarting the loop here would break the one they continue.
    if (m_step != 18 && m_step != 19 && mona) mona->Play("danceLoop", -1, b, true);
    m_beats = m_halfBeats = 0;
    if (!credits) {
        // Steps outside 0 to 11 have no row here; the return then leaves the pending state as it
        // was and she simply sways.
        const int32_t index = m_step == 11 ? 11 : (m_step >= 0 && m_step < 11 ? m_step : -1);
        if (index < 0) return;
        const DanceStepRow& row = kDanceSteps[index];
        // Returning to the home point at the start of each round removes the distance gathered by
        // the sways.
        if (index == 0 || index == 11) m_npc->SetPosition(m_home);
        if (row.loopFast && mona) mona->Play("danceLoop", -1, 2.0f, true);
        m_step = row.next;
        m_nextDance = row.state;
        m_beatsLeft = row.beats;
        return;
    }
    if (m_step >= 1 && m_step <= 11) return;
    // Step 0 shares the last row with step 24; the others map directly, so step 12 reads row 0 and
    // step 24 row 12.
    const int32_t index = m_step == 0 ? 12 : m_step - 12;
    const WaltzStepRow& row = kWaltzSteps[index];
    const bool late = m_danceClock > 60.0f;
    if (index == 12) {
        if (qzGameCamera* camera = m_env->m_camera) {
            m_npc->SetPosition(qzVec3(camera->GetTarget().x, m_npc->GetPosition().y, m_npc->GetPosition().z));
        }
    }
    if (mona) {
        if (row.anim) {
            mona->Play(row.anim, row.loops, row.speed * b, true);
        } else {
            // Taken as it stands, without the base speed that the branch above multiplies in.
            mona->m_speed = row.speed;
        }
    }
    if (row.bps > 0.0f) m_beatsPerSecond = row.bps;
    if (row.flip) m_npc->FaceDirection(m_npc->IsFacingLeft() ? 1.0f : -1.0f);
    // Closes the loop: step 12 ends late at 79.0, and 79.0 - 58.47 is about 20.53, just past the
    // 20.52 at which the same step ends in the early round. The table can then be reused from step
    // 13.
    if (index == 1 && late) m_clockOffset -= 58.47267f;
    m_step = row.next;
    m_nextDance = 3;
    m_beatsLeft = row.beats;
    m_stepEnd = late ? row.endLate : row.endEarly;
}

// Moves her by a push on each beat that fades before the next one. For step 3 on beat 8, the third
// of its group, the push starts at 8 units per second to the left, as 8 is at least 7, and fades
// over one full period.
void NPCBehaviorLabHub::Sway() {
    const float p = 1.0f / m_beatsPerSecond;
    const DanceSway s = SwayFor(m_step, m_beats);
    const bool third = m_beats % 3 == 2;
    m_danceTween.m_start = 0.0f;
    m_danceTween.m_change = 1.0f;
    m_danceTween.Init(third ? (s.easeA ? 40 : 1) : (s.easeB ? 40 : 1), (third ? s.l : s.t) * p);
    m_danceTween.Advance(m_sinceBeat);
    const float speed = (third ? s.u : s.v) * (1.0f - m_danceTween.m_value) * (s.left ? -1.0f : 1.0f);
    m_npc->SetPosition(m_npc->GetPosition() + qzVec3(speed * m_dt, 0.0f, 0.0f));
}
