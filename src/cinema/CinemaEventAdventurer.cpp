/*
 * Plays a scripted scene as a state machine that Update steps once a frame. Until the digger is
 * found, a frame only searches; then Start runs once, and while the digger is in view each frame
 * moves it by its velocity and updates the ladder, the crowd and the script step, in that order.
 * The script steers the other two through m_ladderFalling and m_crowdState. m_time is the wait
 * clock that the steps reset, and it keeps running while the scene is out of view.
 */
#include "cinema/CinemaEventAdventurer.h"

#include <algorithm>

#include "cinema/VignetteCast.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzRandom.h"

namespace {
constexpr float kHopLength = 2.4f;
constexpr float kLongHopExtra = 3.2f;
constexpr float kFirstHop = 0.5f;
constexpr float kNextHop = 0.42f;
constexpr int32_t kCrowdStartHop = 2;
constexpr int32_t kLongHopFrom = 5;
constexpr float kLadderSoundAt = 0.95f;
constexpr float kGatherGap = 3.2f;
constexpr uint32_t kAttackKind = 4;

using VignetteCast::InitUnit;

void Shake(tqEnv* env, float intensity, float duration) {
    if (env->m_camera) env->m_camera->AddShake(intensity, duration);
}
}  // namespace

CinemaEventAdventurer::CinemaEventAdventurer(CameraController* owner, tqEnv* env)
    : CinemaEvent(owner, env), m_ladderTo(0.0f, -19.2f, 0.0f) {
    InitUnit(m_ladderDrop, qzTween::kBounce * 4 + qzTween::kOut, 2.0f);
    m_ladderLayer = StageLayer::Find(env, "LADDER", nullptr);
    for (int32_t i = 0; i < kMaxCrowd; ++i) {
        // These values serve the first walk only: 1 to 2 s at 5 to 8 units per second. Later rests
        // and walks draw their own.
        m_crowdTimer[i] = 1.0f + qzRandomRange(0.0f, 1.0f);
        m_crowdSpeed[i] = 5.0f + qzRandomRange(0.0f, 3.0f);
    }
}

// Runs every frame until the digger turns up, so crowd members met in an earlier frame must be
// recognised. The scan that finds the digger still runs to its end, and after it the crowd is
// fixed.
void CinemaEventAdventurer::Search() {
    NPC* npcs[VignetteCast::kMaxNpcs] = {};
    const uint32_t count = VignetteCast::FindNpcs(m_pEnv, npcs);
    for (uint32_t i = 0; i < count; ++i) {
        NPC* npc = npcs[i];
        if (npc->IsNamed("mq")) m_digger = VignetteCast::Keep(npc);
        const bool celebrates = npc->IsNamed("celebrate");
        if (!celebrates && !npc->IsNamed("adventurer")) continue;
        if (std::find(m_crowd, m_crowd + m_crowdCount, npc) != m_crowd + m_crowdCount) continue;
        // The crowd arrays hold kMaxCrowd entries; a further match is reported and skipped, so
        // m_crowdCount stays within 6.
        if (m_crowdCount == kMaxCrowd) {
            VignetteCast::LogMissing(m_loggedCrowd, "CinemaEventAdventurer", "room for a seventh crowd member");
            continue;
        }
        m_crowdCelebrates[m_crowdCount] = celebrates;
        m_crowd[m_crowdCount++] = VignetteCast::Keep(npc);
    }
}

void CinemaEventAdventurer::Start() {
    m_started = true;
    VignetteCast::ArmActor(m_digger, m_pEnv, kAttackKind, 4);
    InitUnit(m_hop, qzTween::kQuad * 4 + qzTween::kOut, kFirstHop);
    m_hopFrom = m_digger->GetPosition();
    m_hopTo = m_hopFrom + qzVec3(kHopLength, 0.0f, 0.0f);
    m_hopCount = 0;
}

// Plans the next hop from where the digger stands. m_hopCount still holds the number of earlier
// calls here: with 0 to 4 the hop is 2.4 long, with 5 it is 2.4 + 3.2 = 5.6. Together with the hop
// from Start the planned way is 6 * 2.4 + 5.6 = 20 units.
void CinemaEventAdventurer::NextHop() {
    m_hopFrom = m_digger->GetPosition();
    m_hopTo = m_hopFrom + qzVec3(kHopLength, 0.0f, 0.0f);
    if (m_hopCount >= kLongHopFrom) {
        m_hopTo.x += kLongHopExtra;
        // Leaves the sprite one loop so that it can come to an end, which UpdateStep waits for
        // before the leap.
        if (qzAnimComponent* sprite = m_digger->m_sprite) sprite->m_loopsLeft = 1;
    }
    // True in the third call, so the crowd sets off with the digger's fourth hop.
    if (m_hopCount == kCrowdStartHop) SetCrowdState(kWalking);
    InitUnit(m_hop, qzTween::kQuad * 4 + qzTween::kOut, kNextHop);
    ++m_hopCount;
    Shake(m_pEnv, 2.0f, 0.2f);
}

void CinemaEventAdventurer::SetCrowdState(int32_t state) {
    for (int32_t i = 0; i < m_crowdCount; ++i) m_crowdState[i] = state;
}

void CinemaEventAdventurer::UpdateLadder(float dt) {
    if (!m_ladderFalling) return;
    // The old value is kept so that the crossing of 0.95 is noticed even when one frame jumps over
    // it, say from 0.90 to 0.97.
    const float before = m_ladderDrop.m_value;
    m_ladderDrop.Advance(dt);
    const float value = m_ladderDrop.m_value;
    // The bounce crosses the mark on each rebound: the crash is heard once, when the ladder first lands.
    if (!m_ladderSounded && before < kLadderSoundAt && kLadderSoundAt < value) {
        m_ladderSounded = true;
        VignetteCast::PlaySound(kLadderSound);
    }
    qzLayerManager* layers = m_pEnv->GetLayerManager();
    // Without the layer the crash is still heard; only the movement is left out.
    if (layers && m_ladderLayer != StageLayer::kNoLayer) {
        layers->SetLayerPosition(m_ladderLayer, m_ladderFrom + (m_ladderTo - m_ladderFrom) * value);
    }
}

void CinemaEventAdventurer::UpdateCrowd(float dt) {
    for (int32_t i = 0; i < m_crowdCount; ++i) {
        NPC* npc = m_crowd[i];
        switch (m_crowdState[i]) {
            case kWalking:
                VignetteCast::PlayLoop(npc, "walk");
                npc->SetPosition(npc->GetPosition() + qzVec3(m_crowdSpeed[i] * dt, 0.0f, 0.0f));
                // One timer per member serves both walking and resting, and each change draws a
                // new random length, so the members do not move in step.
                m_crowdTimer[i] -= dt;
                if (m_crowdTimer[i] <= 0.0f) {
                    m_crowdState[i] = kResting;
                    m_crowdTimer[i] = qzRandomRange(1.0f, 2.0f);
                }
                break;
            case kResting:
                VignetteCast::PlayLoop(npc, "idle");
                m_crowdTimer[i] -= dt;
                if (m_crowdTimer[i] <= 0.0f) {
                    m_crowdState[i] = kWalking;
                    m_crowdTimer[i] = qzRandomRange(0.5f, 1.5f);
                    m_crowdSpeed[i] = qzRandomRange(5.0f, 8.0f);
                }
                break;
            case kGathering:
                if (m_crowdCelebrates[i]) {
                    VignetteCast::PlayLoop(npc, "celebrate");
                } else if (npc->GetPosition().x < m_digger->GetPosition().x + kGatherGap) {
                    VignetteCast::PlayLoop(npc, "walk");
                    npc->SetPosition(npc->GetPosition() + qzVec3(m_crowdSpeed[i] * dt, 0.0f, 0.0f));
                } else {
                    npc->FaceLeft();
                    VignetteCast::PlayLoop(npc, "idle");
                    m_crowdSpeed[i] = 0.0f;
                }
                break;
            default: break;
        }
    }
}

void CinemaEventAdventurer::UpdateStep(float dt) {
    qzAnimComponent* sprite = m_digger->m_sprite;
    switch (m_step) {
        case 0: {
            m_hop.Advance(dt);
            m_digger->SetPosition(m_hopFrom + (m_hopTo - m_hopFrom) * m_hop.m_value);
            // Tested before NextHop, so that the end of the long hop leads to the leap and not to
            // another hop.
            if (m_hopCount > kLongHopFrom && VignetteCast::Finished(m_digger)) {
                m_time = 0.0f;
                m_step = 1;
                break;
            }
            // A digger without a sprite hops on the beat of its hops alone.
            const bool beat = !sprite || (sprite->IsPlaying() && sprite->GetFrameIndex() == 1);
            if (m_hop.IsDone() && beat) NextHop();
            break;
        }
        case 1:
            if (m_time <= 0.7f) break;
            VignetteCast::PlayLoop(m_digger, "jumpRise");
            // The rise lasts 20 / 64 = 0.31 s and gains about 3.1 units. Update applies both
            // values from the next frame on.
            m_velocity.y = 20.0f;
            m_accel.y = -64.0f;
            m_step = 2;
            break;
        case 2:
            if (m_velocity.y > 0.0f) break;
            m_step = 3;
            VignetteCast::PlayLoop(m_digger, "blockDrop");
            break;
        case 3:
            // m_hopTo still holds the target of the last hop and serves as the landing spot. A
            // frame can carry the digger below it, hence the snap.
            if (m_digger->GetPosition().y > m_hopTo.y) break;
            m_velocity = m_accel = qzVec3();
            m_digger->SetPosition(m_hopTo);
            m_step = 4;
            break;
        case 4:
            VignetteCast::PlaySound(kLandSound);
            Shake(m_pEnv, 7.0f, 0.5f);
            m_time = 0.0f;
            // The ladder's tween takes 2 s but step 5 waits only 1 s, so the crowd sets out while
            // the ladder is still moving.
            m_ladderFalling = true;
            m_step = 5;
            break;
        case 5:
            if (m_time <= 1.0f) break;
            VignetteCast::PlayLoop(m_digger, "idle");
            SetCrowdState(kGathering);
            m_step = kLastStep;
            break;
        default: m_digger->FaceLeft(); break;
    }
}

void CinemaEventAdventurer::Update(float dt) {
    m_time += dt;
    if (!m_digger) {
        Search();
        return;
    }
    if (!m_started) Start();
    if (!VignetteCast::InView(m_pEnv, m_digger->GetPosition())) return;
    // Half of the acceleration goes in before the move and half after it, which gives the exact
    // path under constant acceleration whatever the frame length.
    m_velocity = m_velocity + m_accel * (dt * 0.5f);
    m_digger->SetPosition(m_digger->GetPosition() + m_velocity * dt);
    m_velocity = m_velocity + m_accel * (dt * 0.5f);
    UpdateLadder(dt);
    UpdateCrowd(dt);
    UpdateStep(dt);
}
