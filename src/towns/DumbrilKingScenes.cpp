// The pond king outside his own stage: the reaper's scene with the dark acolyte (spat at, gooped, turned into a
// dumbril) and, for every other hero, a dance to a dumbril band. The actors are the level's named NPCs.
#include "combat/Debris.h"
#include "objects/MusicNote.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "towns/DumbrilChorus.h"
#include "towns/DumbrilKing.h"
#include "towns/IchorDrop.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"

namespace {
// This is both the size of the result array and the limit passed to the entity query, so the two
// stay in step. Actors beyond the first 30 NPCs returned are not considered.
constexpr uint32_t kSceneSearchLimit = 30;
// In seconds of m_songTime, as are the two end times below. The oolong gives no notes up to and
// including this moment.
constexpr float kBandNotesFrom = 5.0f;
// Past its end time the dance falls back to the defaults of UpdateBandDance: musicians idle to the
// left, formation 5, move 4.
constexpr float kBandEnd = 25.0f, kBandEndAlchemist = 24.0f;
// Relative to the king's own position. Each drop adds its entry of kSceneDropOffsets to it.
const qzVec3 kSceneDropTarget(0.0f, 0.5f, 0.0f);
// The acolyte's four drops: the first real, the rest decoys beside it.
const qzVec3 kSceneDropOffsets[4] = {qzVec3(0.0f, 0.0f, 0.0f), qzVec3(1.0f, 0.0f, 0.0f), qzVec3(0.5f, -0.25f, 0.0f),
                                     qzVec3(-0.7f, -0.5f, 0.0f)};

// The cast is unchecked, so the actor must be an NPC. A null actor and an NPC without a sprite
// both give null, which callers test once.
qzAnimComponent* SceneAnim(qzEntity* actor) { return actor ? static_cast<NPC*>(actor)->m_sprite : nullptr; }

// Does nothing when the actor or its sprite is missing, so the scenes can name an actor the level
// lacks.
void ScenePlay(qzEntity* actor, const char* sequence, int32_t loops, float speed, bool restart = false) {
    if (qzAnimComponent* anim = SceneAnim(actor)) anim->Play(sequence, loops, speed, restart);
}
}  // namespace

// Fills only references that are still empty, so the first NPC of a name in query order keeps the
// role and a repeated call leaves it alone. The band borrows m_acolyte for its "dumbrilGuy", which
// is why the two scenes share the field.
void DumbrilKing::FindSceneActors(bool band) {
    qzEntity* found[kSceneSearchLimit] = {};
    // Without an environment the count is 0 and the loop is skipped.
    const uint32_t count = GetEnv() ? GetEnv()->GetEntitiesByType(OBJECTTYPE_NPC, found, kSceneSearchLimit) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        NPC* npc = static_cast<NPC*>(found[i]);
        if (!band) {
            if (!m_missy.Get() && npc->IsNamed("missy")) qzEntityRef::Set(&m_missy, npc);
            if (!m_acolyte.Get() && npc->IsNamed("darkAcolyte")) {
                qzEntityRef::Set(&m_acolyte, npc);
                ScenePlay(npc, "idle", -1, 2.0f);
            }
            if (!m_sceneDumbril.Get() && npc->IsNamed("dumbril")) {
                qzEntityRef::Set(&m_sceneDumbril, npc);
                // Hidden from the moment it is found; entering kState_AcolyteTransformed shows it
                // in the acolyte's place.
                if (npc->m_sprite) npc->m_sprite->SetVisible(false);
                ScenePlay(npc, "idle", -1, 1.0f, true);
            }
        } else {
            // Binds one band role: it returns early if the slot is taken or the name differs,
            // otherwise it stores the NPC and starts its looping pose.
            auto take = [npc](qzEntityRef& slot, const char* name, const char* sequence) {
                if (slot.Get() || !npc->IsNamed(name)) return;
                qzEntityRef::Set(&slot, npc);
                ScenePlay(npc, sequence, -1, 1.0f);
            };
            take(m_acolyte, "dumbrilGuy", "idleLeft");
            take(m_leftDumbril, "dumbrilL", "idleLeft");
            take(m_oolong, "oolong", "idle");
        }
    }
}

// One-time work at the start of a scene state. UpdateScene then runs the state and requests the
// next one.
void DumbrilKing::EnterScene(int32_t state) {
    switch (state) {
        case kState_AcolyteScene:
        case kState_BandScene:
            m_anim->Play("idle", -1, 1.0f);
            m_anim->SetVisible(true);
            // An empty reference is what makes UpdateScene search again, so a replayed scene does
            // not hold on to an earlier actor.
            qzEntityRef::Set(&m_acolyte, nullptr);
            // The acolyte's search runs only while both references are empty; leaving this one set
            // would block it.
            if (state == kState_AcolyteScene) qzEntityRef::Set(&m_sceneDumbril, nullptr);
            for (int32_t i = 0; i < kVisibleChorus; ++i) {
                // Chorus slots may be null.
                if (m_chorus[i]) m_chorus[i]->Park();
            }
            break;
        case kState_AcolyteSpit:
            m_anim->Play("spit", -1, 1.0f);
            // Counts the drops already spat. It selects the next drop's time and offset, so it
            // must start at 0.
            m_spitCount = 0;
            break;
        case kState_AcolyteGooped: ScenePlay(m_acolyte.Get(), "gooped", -1, 1.0f); break;
        // The change is a swap of two NPCs: goop bursts where the acolyte stands, his sprite is
        // hidden and the waiting dumbril's is shown. The acolyte entity itself stays.
        case kState_AcolyteTransformed:
            if (m_acolyte.Get()) {
                const qzVec3 at = m_acolyte.Get()->GetPosition();
                Debris::SpawnGoopBurst(GetEnv(), at.x, at.y, at.z);
                if (qzAnimComponent* anim = SceneAnim(m_acolyte.Get())) anim->SetVisible(false);
            }
            if (qzAnimComponent* anim = SceneAnim(m_sceneDumbril.Get())) {
                anim->SetVisible(true);
                // Played once, so that UpdateScene can see its loops run out and go on to
                // "idleRight".
                anim->Play("idleToRight", 1, 1.0f, true);
            }
            break;
        case kState_BandDance:
            // The opening move is 0 and m_move starts at 0 too, so UpdateBandDance sees no change
            // of move on the first beat. The first pose therefore has to be set here.
            Hold("danceSide");
            m_anim->SetVisible(true);
            m_beatCount = m_halfBeatCount = -1;
            m_songOffset = 0.1f;
            // Formation 0 matches no entry of the timetable, so formation 1 counts as a change and
            // is issued on the first beat.
            m_formation = m_move = 0;
            break;
        default: break;
    }
}

void DumbrilKing::UpdateScene(int32_t state, float dt) {
    const float time = m_stateMachine.GetStateTime();
    switch (state) {
        case kState_AcolyteScene:
            // Repeated on each update until at least one of the two is found; after that there is
            // no further search.
            if (!m_acolyte.Get() && !m_sceneDumbril.Get()) FindSceneActors(false);
            if (m_stateMachine.HasStateTimeCrossed(1.25f)) m_anim->Play("kneel", -1, 1.0f);
            if (m_stateMachine.HasStateTimeCrossed(2.5f)) m_anim->Play("rise", -1, 1.0f);
            // Without an acolyte the scene stays in this state.
            if (time > 4.0f && m_acolyte.Get()) RequestState(kState_AcolyteSpit);
            break;
        case kState_AcolyteSpit:
            if (time > 0.1f && time <= 1.0f) {
                // Grows by 10 a second, so the window from 0.1 to 1.0 s adds about 9.
                m_wobble.SetIntensity(m_wobble.GetIntensity() + dt * 10.0f);
                Jitter(0.4f);
            }
            if (m_stateMachine.HasStateTimeCrossed(1.0f)) m_anim->m_localOffset = m_spriteBase;
            // The threshold moves with the count: drops 0 to 3 leave at 1.0, 1.1, 1.2 and 1.3 s.
            // At most one leaves per update, and a count of 4 ends the spitting.
            if (m_spitCount <= 3 && m_stateMachine.HasStateTimeCrossed(1.0f + 0.1f * float(m_spitCount))) {
                // The offset goes back to its base before the mouth point is computed, because
                // that point includes m_localOffset.
                m_anim->m_localOffset = m_spriteBase;
                Shake(16.0f, 0.4f);
                m_emitter.Play(0, kSound_Spit);
                const qzVec3 from = m_anim->GetPropertyPoint("spit") + GetPosition() + m_anim->m_localOffset;
                // The third drop, for example, aims at (0.5, 0.25) from the king: 0 + 0.5 across
                // and 0.5 - 0.25 up.
                const qzVec3 target = GetPosition() + kSceneDropTarget + kSceneDropOffsets[m_spitCount];
                // Item 0 has no row in IchorDrop's palette table and so takes the default palette.
                // Index 0 keeps the drop out of the steps for a second gift.
                auto* drop = new IchorDrop(GetEnv(), from, target, 0, 0, 0.0f);
                // IchorDrop reads this on arrival: a decoy just disappears, while the first drop
                // runs the hand-over to the first player.
                drop->m_decoy = m_spitCount > 0 ? 1 : 0;
                // Hung on the root entity, not on the king, so it flies in world space.
                qzEntity::AddChild(GetEnv()->GetRootEntity(), drop);
                ++m_spitCount;
            }
            if (m_stateMachine.HasStateTimeCrossed(2.15f)) {
                if (m_acolyte.Get()) {
                    const qzVec3 at = m_acolyte.Get()->GetPosition();
                    Debris::SpawnGoopPoofs(GetEnv(), at.x, at.y, at.z);
                }
                m_anim->Play("idle", -1, 1.0f);
            }
            if (time > 2.5f) RequestState(kState_AcolyteGooped);
            break;
        case kState_AcolyteGooped:
            // The acolyte shakes for the last second, from 1.6 to 2.6 s. m_wobble is advanced by
            // hand here and a twentieth of its offset goes to his sprite; his entity does not
            // move.
            if (time > 1.6f) {
                m_wobble.SetIntensity(m_wobble.GetIntensity() + dt * 10.0f);
                m_wobble.Update(dt);
                if (qzAnimComponent* anim = SceneAnim(m_acolyte.Get())) {
                    anim->m_localOffset = m_spriteBase + m_wobble.GetOffset() * 0.05f;
                }
            }
            if (m_stateMachine.HasStateTimeCrossed(2.4f)) m_anim->Play("excited", -1, 1.0f);
            if (time > 2.6f) RequestState(kState_AcolyteTransformed);
            break;
        // No request follows from here: the king dances on and the dumbril idles.
        case kState_AcolyteTransformed:
            if (m_stateMachine.HasStateTimeCrossed(1.0f)) m_anim->Play("danceSide", -1, 2.0f);
            if (qzAnimComponent* anim = SceneAnim(m_sceneDumbril.Get())) {
                if (anim->GetLoopsLeft() == 0) anim->Play("idleRight", -1, 1.0f);
            }
            break;
        case kState_BandScene:
            // The search is keyed to m_acolyte alone. Once the "dumbrilGuy" is found, the other
            // two roles are not looked for again.
            if (!m_acolyte.Get()) FindSceneActors(true);
            if (time > 0.5f && m_acolyte.Get()) RequestState(kState_BandDance);
            break;
        case kState_BandDance: UpdateBandDance(dt); break;
        default: break;
    }
}

// Turns m_songTime into a group for the musicians, a formation for the chorus and a move for the
// king. The musicians follow at once, while a new move or formation waits for a beat, so m_move
// and m_formation can lag behind the timetable.
void DumbrilKing::UpdateBandDance(float dt) {
    const float T = m_songTime;
    const bool alchemist = SaveManager::Get()->GetActiveRecord().uPlayerType == PLAYERTYPE_PLAGUE;
    m_beatNudge = 0.0f;
    // Notes from the oolong: fours, three close together, then a rest.
    if (m_oolong.Get() && T > kBandNotesFrom) {
        m_noteTimer -= dt;
        if (m_noteTimer <= 0.0f) {
            qzAnimComponent* anim = SceneAnim(m_oolong.Get());
            const qzVec3 point = anim ? anim->GetPropertyPoint("note_point") : qzVec3();
            // The note leaves opposite to the oolong's facing, except in "music2", where the sign
            // is turned round. The same dx shifts the starting point and fills the third argument.
            float dx = m_oolong.Get()->ApplyFacing(-1.0f);
            if (anim && anim->IsSequence("music2")) dx = -dx;
            auto* note = new MusicNote(static_cast<tqEnv*>(GetEnv()),
                                       m_oolong.Get()->GetPosition() + point + qzVec3(dx, 1.0f, 0.0f),
                                       qzVec3(dx, 0.0f, 0.0f), false);
            qzEntity::AddChild(GetEnv()->GetRootEntity(), note);
            ++m_noteCounter;
            // After notes 1, 2 and 3 of a four comes the short gap, after the fourth the rest. The
            // timer is set afresh, so any overshoot is dropped and one update gives at most one
            // note.
            m_noteTimer = m_noteCounter % 4 == 0 ? kNoteRest : kNoteGap;
        }
    }
    const float end = alchemist ? kBandEndAlchemist : kBandEnd;
    // These values hold once the end time has passed, when no branch below matches.
    int32_t group = 0, formation = 5, move = 4;
    // The first bound not yet passed wins, and bounds are inclusive. At T = 4.5 the test for 4.0
    // fails and the one for 5.0 holds, giving group 2, formation 2, move 0.
    if (T <= 2.0f) group = 0, formation = 1, move = 0;
    else if (T <= 4.0f) group = 3, formation = 3, move = 1;
    else if (T <= 5.0f) group = 2, formation = 2, move = 0;
    else if (T <= 8.0f) group = 3, formation = 4, move = 1, ScenePlay(m_oolong.Get(), "music1", -1, 1.0f);
    else if (T <= 12.0f) group = 4, formation = 5, move = 4;
    else if (T <= 13.6f) group = 4, formation = 5, move = 10, ScenePlay(m_oolong.Get(), "music2", -1, 1.0f);
    else if (T <= 13.9f) group = 4, formation = 5, move = 12, ScenePlay(m_oolong.Get(), "music3", -1, 1.0f);
    else if (T <= 14.5f) group = 4, formation = 6, move = 12;
    else if (T <= end) group = 4, formation = 6, move = 8;
    // The musicians' poses.
    for (qzEntity* musician : {m_acolyte.Get(), m_leftDumbril.Get()}) {
        qzAnimComponent* anim = SceneAnim(musician);
        if (!anim) continue;
        switch (group) {
            case 0: anim->Play("idleLeft", -1, 1.0f); break;
            case 1: anim->Play("idleRight", -1, 1.0f); break;
            case 2:
            case 3: {
                // Groups 2 and 3 turn before they settle. A musician in "idleLeft" who gets group
                // 3 plays "turnRight" once, and when its loops run out he stays in "idleRight".
                const char* settled = group == 2 ? "idleLeft" : "idleRight";
                const char* turn = group == 2 ? "turnLeft" : "turnRight";
                if (anim->IsSequence(settled) || (anim->IsSequence(turn) && anim->GetLoopsLeft() == 0)) anim->Play(settled, -1, 1.0f);
                else if (!anim->IsSequence(turn)) anim->Play(turn, 1, 1.0f);
                break;
            }
            default: anim->Play("idle", -1, 1.25f); break;
        }
    }
    if (m_beat && move != m_move) {
        // The step pattern below is counted from the beat on which the move changed.
        m_beatCount = 0;
        switch (move) {
            case 0: FaceRight(), Hold("danceSide"); break;
            case 1: FaceLeft(), Hold("danceSide"); break;
            case 8: m_anim->Play(alchemist ? "danceWiggle" : "danceFront2", -1, 10.0f); break;
            case 10:
                // The lift starts where he stands now and ends kLiftHeight above that.
                StartTween(GetPosition(), GetPosition() + qzVec3(0.0f, kLiftHeight, 0.0f), qzTween::kQuad * 4 + qzTween::kInOut, 1.5f);
                m_anim->Play("danceFront", -1, 0.0f, true);
                break;
            default: Hold("danceSide"); break;
        }
        m_move = move;
    }
    // Issued once per change, since the chorus jumps are queued by the call.
    if (m_beat && formation != m_formation) {
        IssueBandFormation(formation, alchemist);
        m_formation = formation;
    }
    // Tests m_formation after the change above, so a formation issued in this update is ticked in
    // it too.
    if (m_halfBeat && m_formation >= 1 && m_formation <= 6) TickChorus(true);
    switch (m_move) {
        case 0:
        case 1:
            // Two steps, then a rest: counts 1 and 2 toggle, 3 does not. The beat of a change has
            // count 0 and rests as well.
            if (m_beat && m_beatCount % 3 != 0) Toggle(), PlayStepSound();
            break;
        case 4:
            if (m_beat) {
                // Alternates front and side by beats; he flips only on going to the side, so
                // successive side poses face opposite ways.
                if (m_anim->IsSequence("danceSide2")) Hold("danceFront2");
                else Hold("danceSide2"), FlipFacing();
                PlayStepSound();
            }
            break;
        case 7:
        case 8:
            if (m_beat) Toggle(), PlayStepSound();
            break;
        case 10:
        case 11:
        case 12: RunLiftMove(dt, 10, 13.0f, 4, 0.4f); break;
        default: break;
    }
}

// Queues one jump per chorus member, measured from the room's centre. Delay and depth mostly grow
// with the place in the row, which makes the jumps ripple along it; the right-hand rows mirror the
// left by negating x and vx.
void DumbrilKing::IssueBandFormation(int32_t formation, bool alchemist) {
    const float c = m_room.m_centre.x, R = c + m_room.m_halfExtents.x;
    auto jump = [this](int32_t member, int32_t delay, float x, float vx, float vy, float depth) {
        // A member that does not exist is skipped, so the rows may name more than the chorus
        // holds.
        if (DumbrilChorus* m = GetChorus(member)) m->ScheduleJump(delay, x, qzVec3(vx, vy, 0.0f), depth, -4.0f, 0.0f);
    };
    switch (formation) {
        case 1:
            if (alchemist) {
                // Three pairs, each launched from two points 24 apart with opposite vx and the
                // same vy and delay.
                const float vx[3] = {14.0f, 16.0f, 13.2f}, vy[3] = {47.0f, 42.0f, 51.0f}, t[3] = {0.2f, 0.4f, 0.0f};
                for (int32_t i = 0; i < 3; ++i) {
                    SpawnJumper(R - 41.6f, qzVec3(vx[i], vy[i], 0.0f), 1, 7.0f, -3.0f, 0.4f, t[i], true);
                    SpawnJumper(R - 17.6f, qzVec3(-vx[i], vy[i], 0.0f), 1, 7.0f, -3.0f, 0.4f, t[i], true);
                }
            } else {
                // Member 2 is left out. Place j = 2 goes to member 3, with delay 3 and x = c -
                // 17.6 + 3.2 = c - 14.4.
                const int32_t members[6] = {0, 1, 3, 4, 5, 6};
                for (int32_t j = 0; j < 6; ++j) jump(members[j], 1 + j, c - 17.6f + 1.6f * float(j), 5.0f, 44.0f, 2.0f);
            }
            break;
        case 2:
            // Two rows of eight, members 0 to 7 and 8 to 15, jumping in pairs. For j = 3 the first
            // row starts at c - 18.4 with depth 3.6.
            for (int32_t j = 0; j < 8; ++j) {
                jump(j, j, c - 20.8f + 0.8f * float(j), 15.0f, 50.0f, 1.2f * float(j));
                jump(8 + j, j, c - 11.2f + 0.8f * float(j), 15.0f, 50.0f, 1.2f * float(j));
            }
            break;
        case 3:
            // The mirror of formation 1 for members 7 to 12, running inward from c + 17.6 to c +
            // 9.6.
            for (int32_t j = 0; j < 6; ++j) jump(7 + j, 1 + j, c + 17.6f - 1.6f * float(j), -5.0f, 44.0f, 2.0f);
            break;
        case 4:
            // Members 16 to 31, so those sent by formation 2 are not called again.
            for (int32_t j = 0; j < 8; ++j) {
                jump(16 + j, j, c + 20.8f - 0.8f * float(j), -15.0f, 50.0f, 1.2f * float(j));
                jump(24 + j, j, c + 11.2f - 0.8f * float(j), -15.0f, 50.0f, 1.2f * float(j));
            }
            break;
        case 5: IssueSongFormation(6, 0); break;
        case 6:
            // Four rows of twelve use members 0 to 47, two rows from each side. The last place, j
            // = 11, of the first row starts at c - 15.2 with depth 13.2.
            for (int32_t j = 0; j < 12; ++j) {
                const float fj = float(j);
                jump(j, j, c - 24.0f + 0.8f * fj, 30.0f, 48.0f, 1.2f * fj);
                jump(12 + j, j, c - 20.8f + 0.8f * fj, 30.0f, 48.0f, 1.2f * fj);
                jump(24 + j, j, c + 24.0f - 0.8f * fj, -30.0f, 48.0f, 1.2f * fj);
                jump(36 + j, j, c + 20.8f - 0.8f * fj, -30.0f, 48.0f, 1.2f * fj);
            }
            break;
        default: break;
    }
}
