/*
 * Drives the whole scene from one clock that is never reset, so every time constant counts from
 * the start of the event. There is no phase variable: Update tests overlapping time windows, and
 * flags or counters keep the one-off steps from repeating. The runners are handled apart from
 * those windows, each with its own delay, speed and arrival state. One tween, m_rumble, serves the
 * camera shake twice, first for the rise and then for the fall.
 */
#include "cinema/CinemaEventChester.h"

#include "cinema/VignetteCast.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "towns/ChesterNPC.h"
#include "towns/NPC.h"
#include "qzCameraShake.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzRandom.h"
#include "qzSpawnManager.h"

namespace {
constexpr const char* kName = "CinemaEventChester";
constexpr float kStartShake = 0.8f;
constexpr float kRumbleStart = 1.5f;
constexpr float kRumbleRise = 7.0f;
constexpr float kRumbleFall = 4.0f;
constexpr float kCastleSink = 6.0f;
constexpr float kCastleDrop = 19.2f;
constexpr float kCastleShudder = 0.3f;
constexpr float kChesterTime = 9.5f;
constexpr float kArrivalTime = 11.0f;
constexpr float kRumbleRestartEnd = 11.5f;
constexpr float kBrightenTime = 12.0f;
constexpr float kAppearTime = 18.2f;
constexpr float kHomeOffset = 16.0f;
constexpr float kArrivalVolume = 0.3f;

using VignetteCast::InitUnit;
}  // namespace

CinemaEventChester::CinemaEventChester(CameraController* owner, tqEnv* env) : CinemaEvent(owner, env) {
    InitUnit(m_castleSink, qzTween::kSine * 4 + qzTween::kIn, kCastleSink);
    InitUnit(m_rumble, qzTween::kLinear, kRumbleRise);
    // The shake is kept because Update rewrites its intensity as the scene goes on; without a
    // camera it stays null and the rumble is skipped.
    if (env && env->m_camera) m_pShake = env->m_camera->AddShake(kStartShake, -1.0f);
    SetAllPaletteSwaps(kFirstSwap);
}

void CinemaEventChester::SetAllPaletteSwaps(uint32_t swap) {
    const qzLayerManager* layers = m_pEnv ? m_pEnv->GetLayerManager() : nullptr;
    const int32_t count = layers ? layers->GetLayerCount() : 0;
    for (int32_t i = 0; i < count; ++i) StageLayer::SetPaletteSwap(m_pEnv, i, swap);
}

// Update calls this each frame until at least one runner is found, then never again, so runners
// that turn up later are not taken in.
void CinemaEventChester::CollectRunners() {
    NPC* npcs[VignetteCast::kMaxNpcs] = {};
    const uint32_t count = VignetteCast::FindNpcs(m_pEnv, npcs);
    for (uint32_t i = 0; i < count; ++i) {
        NPC* npc = npcs[i];
        const bool runOff = npc->IsNamed("runOff");
        if (!runOff && !npc->IsNamed("run")) continue;
        if (m_runnerCount == kMaxRunners) {
            VignetteCast::LogMissing(m_loggedRunners, kName, "room for more than 15 runners");
            break;
        }
        const int32_t r = m_runnerCount++;
        m_runners[r] = VignetteCast::Keep(npc);
        // Home and facing must be read before the NPC is moved to its starting place further down,
        // as MoveRunners restores both on arrival.
        m_homePos[r] = npc->GetPosition();
        m_homeFacingLeft[r] = npc->IsFacingLeft();
        if (runOff) {
            m_delay[r] = 0.1f + qzRandomFloat(0.8f);
            m_runVelocity[r] = qzVec3(8.0f + qzRandomFloat(2.0f), 0.0f, 0.0f);
        } else {
            m_delay[r] = 0.5f + qzRandomFloat(1.5f);
            m_runVelocity[r] = qzVec3(6.0f + qzRandomFloat(6.0f), 0.0f, 0.0f);
        }
        VignetteCast::PlayLoop(npc, "walk");
        m_runnerState[r] = 0;
        // With random draws of 0, a "runOff" NPC starts 16 left of home, waits 0.1 s and covers
        // the distance at 8 units a second in 2 s.
        npc->SetPosition(qzVec3(m_homePos[r].x - kHomeOffset - qzRandomFloat(3.0f), m_homePos[r].y, m_homePos[r].z));
    }
}

void CinemaEventChester::MoveRunners(float dt) {
    for (int32_t r = 0; r < m_runnerCount; ++r) {
        NPC* npc = m_runners[r];
        // An arrived runner is pinned to its home every update, which also takes back the
        // overshoot of its last step.
        if (m_runnerState[r] == 1) {
            npc->SetPosition(m_homePos[r]);
            if (m_homeFacingLeft[r]) npc->FaceLeft();
            else npc->FaceRight();
            continue;
        }
        m_delay[r] -= dt;
        if (m_delay[r] > 0.0f) continue;
        npc->SetPosition(npc->GetPosition() + m_runVelocity[r] * dt);
        npc->FaceDirection(m_runVelocity[r].x);
        // Arrival is tested towards the right only, so the run velocity must have a positive x.
        if (npc->GetPosition().x >= m_homePos[r].x) {
            m_runnerState[r] = 1;
            VignetteCast::PlayLoop(npc, "idle");
        }
    }
}

void CinemaEventChester::SinkCastle(float dt) {
    if (!m_castleLooked) {
        m_castleLooked = true;
        m_castleLayer = StageLayer::Find(m_pEnv, "CASTLE", nullptr);
        if (m_castleLayer == StageLayer::kNoLayer) {
            // A local flag is enough, since m_castleLooked lets this branch run only once.
            bool logged = false;
            VignetteCast::LogMissing(logged, kName, "\"CASTLE\" layer");
        }
    }
    qzLayerManager* layers = m_pEnv->GetLayerManager();
    if (m_castleLayer == StageLayer::kNoLayer || !layers) return;
    m_castleSink.Advance(dt);
    // A random 1 or 2 makes x jump between -0.3 and -0.6, while the tween lowers y by up to 19.2
    // over 6 s.
    const float shudder = static_cast<float>(1 + (qzRandomInt() & 1));
    m_castleOffset = qzVec3(-kCastleShudder * shudder, -kCastleDrop * m_castleSink.m_value, 0.0f);
    layers->SetLayerPosition(m_castleLayer, m_castleOffset);
}

void CinemaEventChester::Update(float dt) {
    m_prevTime = m_time;
    m_time += dt;
    if (m_runnerCount == 0) CollectRunners();

    if (m_time > kRumbleStart && m_time < kArrivalTime) {
        m_rumble.Advance(dt);
        // Rises from 1 to 4 over 7 s, so it peaks at about 8.5 s and holds until the fall begins.
        if (m_pShake) m_pShake->SetIntensity(1.0f + 3.0f * m_rumble.m_value);
    }
    MoveRunners(dt);

    if (m_time > kChesterTime && !m_pChester) {
        qzVec3 point;
        if (!m_pEnv->m_pSpawnManager || !m_pEnv->m_pSpawnManager->GetNamedPointPosition("chester", point)) {
            VignetteCast::LogMissing(m_loggedPoint, kName, "named point \"chester\"");
            // Without the named point the merchant is placed relative to the origin, so that the
            // later Appear still has an object to work on.
            point = qzVec3();
        }
        m_pChester = new ChesterNPC(m_pEnv, point - qzVec3(0.6f, 0.0f, 0.0f));
        m_pChester->m_cullMode = 0;  // held to the end for its appearance
        if (m_pChester->m_transform.m_scale.x > 0.0f) m_pChester->FlipFacing();
        qzEntity::AddChild(m_pEnv->GetRootEntity(), m_pChester);
    }

    if (m_time > kArrivalTime) {
        if (HasTimeCrossed(kArrivalTime)) VignetteCast::PlaySound(kArrivalSound, kArrivalVolume);
        // Restarting the tween here readies it for the fall. Left at its finished value of 1, it
        // would cut the shake to 0 as soon as the brightening starts.
        if (m_time < kRumbleRestartEnd) InitUnit(m_rumble, qzTween::kLinear, kRumbleFall);
        SinkCastle(dt);
    }

    if (m_time > kBrightenTime) {
        m_rumble.Advance(dt);
        if (m_pShake) m_pShake->SetIntensity((1.0f - m_rumble.m_value) * 4.0f);
        m_paletteTimer -= dt;
        if (m_paletteTimer <= 0.0f && m_paletteStep <= 4) {
            m_paletteTimer = 1.0f;
            // The first pass sets swap 4 again, as the constructor did; then come 3, 2, 1 and 0 a
            // second apart, so the last falls at about 16 s.
            SetAllPaletteSwaps(static_cast<uint32_t>(kFirstSwap - m_paletteStep));
            ++m_paletteStep;
        }
        if (!m_celebrated) {
            m_celebrated = true;
            NPC* npcs[VignetteCast::kMaxNpcs] = {};
            const uint32_t count = VignetteCast::FindNpcs(m_pEnv, npcs);
            for (uint32_t i = 0; i < count; ++i) npcs[i]->Signal(NPC::kSignal_Celebrate);
        }
    }

    if (m_time > kAppearTime && !m_chesterAppeared && m_pChester) {
        m_chesterAppeared = true;
        m_pChester->Appear();
    }
}
