/*
 * Plays one of two scripts, picked by the campaign, once the NPC "kq" has been found. Update
 * advances the clock and gathers the cast, then hands over to UpdateWasher or UpdateAlchemist.
 * Both scripts step through the same m_phase and m_time, so the campaign has to stay the same for
 * the whole scene. The alchemist's script restarts the clock at each phase change, and its times
 * therefore count from the last step.
 */
#include "cinema/CinemaEventWashingFloor.h"

#include "bosses/ShineSparkle.h"
#include "cinema/CameraController.h"
#include "cinema/VignetteCast.h"
#include "tables/ObjectType.h"
#include "stage/tqEnv.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzSpawnPoint.h"

namespace {
constexpr const char* kName = "CinemaEventWashingFloor";
constexpr float kJumpTime = 8.5f;
constexpr float kFloorDrop = 2.4f;
constexpr float kGravity = -64.0f;
constexpr float kRunSpeed = 8.5f;
constexpr float kDepthStep = 2.0f;
constexpr float kOutroTime = 10.0f;
}  // namespace

void CinemaEventWashingFloor::Update(float dt) {
    m_time += dt;
    // The search repeats each frame until "kq" turns up, and the pass that finds it is the last.
    // The other actors are picked up in these same passes, and the alchemist's script waits for
    // "kq" too although it never moves him.
    if (!m_kq) {
        NPC* npcs[VignetteCast::kMaxNpcs] = {};
        const uint32_t count = VignetteCast::FindNpcs(m_pEnv, npcs);
        for (uint32_t i = 0; i < count; ++i) {
            NPC* npc = npcs[i];
            if (npc->IsNamed("kq")) m_kq = VignetteCast::Keep(npc);
            else if (npc->IsNamed("mona")) m_mona = VignetteCast::Keep(npc);
            else if (npc->IsNamed("king")) m_king = VignetteCast::Keep(npc);
            else if (npc->IsNamed("plague")) m_plague = VignetteCast::Keep(npc);
        }
        if (!m_kq) return;
    }
    if (CameraController::GetCampaign() == PLAYERTYPE_PLAGUE) UpdateAlchemist(dt);
    else UpdateWasher();
}

void CinemaEventWashingFloor::UpdateWasher() {
    if (m_phase == 0 && m_time > kOutroTime) {
        VignetteCast::PlayOnce(m_kq, "washingFloorOutro");
        // The else below keeps the end of the outro from being tested in the frame that starts it.
        m_phase = 1;
    } else if (m_phase == 1 && VignetteCast::Finished(m_kq)) {
        VignetteCast::PlayLoop(m_kq, "shakeFist");
        m_phase = 2;
    }
}

void CinemaEventWashingFloor::UpdateAlchemist(float dt) {
    if (!m_king) {
        // The whole alchemist's script is the king's: without him it has nothing to show.
        VignetteCast::LogMissing(m_loggedCast, kName, "NPC \"king\"");
        return;
    }
    switch (m_phase) {
        case 0:
            if (m_time <= kJumpTime) break;
            m_time = 0.0f;
            m_phase = 1;
            if (qzAnimComponent* sprite = VignetteCast::Sprite(m_king)) sprite->m_sprite.m_drawFactor = 0.0f;
            VignetteCast::PlayLoop(m_king, "jumpDown");
            // From his spawn height the king rises 8 * 8 / (2 * 64) = 0.5 units, then reaches the
            // floor 2.4 below after about 0.43 seconds, having drifted some 0.85 to the left.
            m_kingVelocity = qzVec3(-2.0f, 8.0f, 0.0f);
            m_kingAccel = qzVec3(0.0f, kGravity, 0.0f);
            break;
        case 1: {
            // Half of the acceleration goes in before the move and half after, which is exact for
            // constant gravity at any frame length. From 8 with dt = 0.1 the speed becomes 4.8,
            // the king moves 0.48, and the speed ends at 1.6.
            m_kingVelocity = m_kingVelocity + m_kingAccel * (dt * 0.5f);
            qzVec3 position = m_king->GetPosition() + m_kingVelocity * dt;
            m_kingVelocity = m_kingVelocity + m_kingAccel * (dt * 0.5f);
            const float home = m_king->m_spawnPoint ? m_king->m_spawnPoint->GetSpawnPosition().y : position.y;
            const float floor = home - kFloorDrop;
            if (position.y < floor) {
                VignetteCast::PlayLoop(m_king, "jumpDownLand");
                m_king->FaceLeft();
                // A long frame can carry him past the floor, so the height is clamped before
                // SetPosition stores it.
                position.y = floor;
                m_time = 0.0f;
                m_phase = 2;
            }
            m_king->SetPosition(position);
            break;
        }
        case 2:
            if (m_plague) {
                // The dash lasts from 0.1 to 0.4 seconds after the landing, about 2.55 units to
                // the right at 8.5 per second; outside that window the alchemist idles.
                if (m_time > 0.1f && m_time < 0.4f) {
                    VignetteCast::PlayLoop(m_plague, "runLoop");
                    m_plague->SetPosition(m_plague->GetPosition() + qzVec3(kRunSpeed * dt, 0.0f, 0.0f));
                } else {
                    VignetteCast::PlayLoop(m_plague, "idle");
                }
            }
            if (m_time > 0.4f) {
                VignetteCast::PlayOnce(m_king, "ostrel");
                m_time = 0.0f;
                m_phase = 3;
            }
            break;
        case 3: {
            qzAnimComponent* sprite = VignetteCast::Sprite(m_king);
            if (sprite && sprite->IsSequence("ostrel") && sprite->IsPlaying() && sprite->GetFrameIndex() == 2) {
                qzVec3 offset;
                sprite->LoadOffset(offset);
                offset.z += kDepthStep;
                sprite->StoreOffset(offset);
            }
            if (m_time > 1.5f) VignetteCast::PlayLoop(m_mona, "laugh");
            if (m_plague) {
                // The later mark is tested first: stunned holds from 0.4 to 3 seconds after
                // "ostrel" began, then celebrate takes over.
                if (m_time > 3.0f) {
                    m_plague->FaceRight();
                    VignetteCast::PlayLoop(m_plague, "celebrate");
                } else if (m_time > 0.4f) {
                    VignetteCast::PlayLoop(m_plague, "stunned");
                }
            }
            // Switching to "clap" makes the sequence test fail from then on, so one sparkle is
            // spawned although phase 3 has no exit and keeps running for the others.
            if (VignetteCast::IsSequence(m_king, "ostrel") && VignetteCast::Finished(m_king)) {
                VignetteCast::PlayLoop(m_king, "clap");
                auto* sparkle = new ShineSparkle(m_pEnv, m_king->GetPosition() + qzVec3(0.0f, 3.2f, 0.0f),
                                                 qzVec3(6.0f, 12.0f, 0.0f));
                qzEntity::AddChild(m_pEnv->GetRootEntity(), sparkle);
            }
            break;
        }
        default: break;
    }
}
