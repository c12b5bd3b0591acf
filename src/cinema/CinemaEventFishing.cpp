/*
 * Runs one of two scripts, chosen by the current campaign, once both "bag" and "fish" have been
 * found. Search fills the cast pointers by name, and Update then hands over to UpdateAlchemist or
 * UpdateOthers, which step m_phase forward. Two clocks run side by side: m_total counts from the
 * start of the event, while m_time is restarted by the alchemist's phase changes. The other script
 * never restarts m_time, so its thresholds are times since the start.
 */
#include "cinema/CinemaEventFishing.h"

#include "cinema/CameraController.h"
#include "cinema/VignetteCast.h"
#include "objects/CoinSack.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzRenderPass.h"

namespace {
constexpr float kMonaSpeed = 10.0f;
const qzVec3 kThrowOffset(1.6f, 4.8f, 0.0f);

// The sack starts at an offset from where the thrower stands at that moment, so a walking thrower
// releases it from wherever it has got to. It is handed to the root entity and not kept here.
void Throw(tqEnv* env, NPC* from, const qzVec3& velocity, int32_t kind) {
    auto* sack = new CoinSack(env, from->GetPosition() + kThrowOffset, velocity, kind);
    qzEntity::AddChild(env->GetRootEntity(), sack);
}

void Walk(NPC* npc, float dx) {
    if (npc) npc->SetPosition(npc->GetPosition() + qzVec3(dx, 0.0f, 0.0f));
}
}  // namespace

void CinemaEventFishing::Search() {
    NPC* npcs[VignetteCast::kMaxNpcs] = {};
    const uint32_t count = VignetteCast::FindNpcs(m_pEnv, npcs);
    for (uint32_t i = 0; i < count; ++i) {
        NPC* npc = npcs[i];
        if (npc->IsNamed("bag")) {
            m_bag = VignetteCast::Keep(npc);
        } else if (npc->IsNamed("fish")) {
            m_fish = VignetteCast::Keep(npc);
        } else if (npc->IsNamed("mona")) {
            m_mona = VignetteCast::Keep(npc);
        } else if (npc->IsNamed("treasure")) {
            // One mark per character: the search repeats every frame until the cast is complete.
            if (m_treasure == npc && m_pExclamation) continue;
            // The mark is built hidden and tied to the character's position and scale; phase 8 of
            // the alchemist's script only has to make it visible.
            m_treasure = VignetteCast::Keep(npc);
            m_pExclamation = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
            m_pExclamation->SetAnb("objects/fishingRod.anb");
            m_pExclamation->Play("exclamation", -1, 1.0f);
            m_pExclamation->StoreOffset(qzVec3(0.0f, 4.8f, 0.9f));
            m_pExclamation->SetVisible(false);
            m_pExclamation->SetParent(&npc->m_transform,
                                      qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
            npc->AddComponent(m_pExclamation, true);
        } else if (npc->IsNamed("plague")) {
            // The alchemist takes the part of "fish" as well, which both satisfies the wait in
            // Update and makes the later walk and throw act on this character.
            m_plague = m_fish = VignetteCast::Keep(npc);
        }
    }
}

void CinemaEventFishing::Update(float dt) {
    // Both clocks advance before the search, so time spent waiting for the cast counts towards the
    // first thresholds.
    m_total += dt;
    m_time += dt;
    // Only these two are waited for. "mona" and "treasure" have to turn up in the same searches,
    // as none is made after both are found.
    if (!m_bag || !m_fish) {
        Search();
        if (!m_bag || !m_fish) return;
    }
    if (CameraController::GetCampaign() == PLAYERTYPE_PLAGUE) UpdateAlchemist(dt);
    else UpdateOthers();
}

void CinemaEventFishing::UpdateAlchemist(float dt) {
    // Restarts the phase clock along with the change, so each wait on m_time below is a length,
    // not a point in the scene.
    const auto next = [this](int32_t phase) {
        m_phase = phase;
        m_time = 0.0f;
    };
    switch (m_phase) {
        case 0:
            if (m_time > 2.0f) {
                VignetteCast::PlayLoop(m_mona, "walk");
                // She walks only between 2 s and 4 s, so at 10 units a second she covers about 20
                // units; phase 3 takes her back about 10.
                Walk(m_mona, kMonaSpeed * dt);
                VignetteCast::PlayLoop(m_bag, "heftWaiting");
            }
            if (m_time > 4.0f) next(1);
            break;
        case 1:
            VignetteCast::PlayLoop(m_mona, "idle");
            if (m_time > 1.0f) next(2);
            break;
        case 2:
            VignetteCast::PlayLoop(m_mona, "laugh");
            if (m_time > 2.0f) next(3);
            break;
        case 3:
            if (m_mona) m_mona->FaceLeft();
            VignetteCast::PlayLoop(m_mona, "walk");
            Walk(m_mona, -kMonaSpeed * dt);
            if (m_time > 1.0f) next(4);
            break;
        case 4:
            if (m_time <= 0.5f) break;
            next(5);
            VignetteCast::PlayOnce(m_plague, "timeOut");
            // The sequence names are changed before WalkOff is called in the next phase, so that
            // the walk can use the one with the bag.
            m_bag->m_idleSequence = "idle";
            m_bag->m_walkSequence = "walkBag";
            VignetteCast::PlayOnce(m_bag, "heft");
            break;
        case 5:
            if (!VignetteCast::Finished(m_bag)) break;
            next(6);
            m_bag->WalkOff(-1.0f, 0.0f, 0.0f, 2.0f);
            break;
        case 6:
            // From here on the waits go by m_total, because the length of the "heft" animation
            // before them is not a fixed number here. The walk starts after 11 s and the bomb
            // follows about 1.25 s later.
            if (m_total <= 11.0f) break;
            m_fish->m_idleSequence = "idle";
            m_fish->m_walkSequence = "runLoop";
            m_fish->WalkOff(-1.0f, 0.0f, 0.0f, 2.5f);
            next(7);
            break;
        case 7:
            if (m_total <= 12.25f) break;
            Throw(m_pEnv, m_fish, qzVec3(22.0f, 10.5f, 0.0f), CoinSack::kKind_Bomb);
            // Set directly, without restarting m_time, as the next phase looks only at m_total.
            m_phase = 8;
            break;
        case 8:
            if (m_total <= 15.0f) break;
            if (m_pExclamation) m_pExclamation->SetVisible(true);
            next(9);
            break;
        case 9:
            if (m_time <= 15.5f) break;
            if (m_pEnv->m_camera) m_pEnv->m_camera->AddShake(5.0f, 0.75f);
            m_phase = kLastAlchemistPhase;
            break;
        default: break;
    }
}

void CinemaEventFishing::UpdateOthers() {
    switch (m_phase) {
        case 0:
            if (m_time <= 8.0f) break;
            m_phase = 1;
            VignetteCast::PlayOnce(m_bag, "heft");
            break;
        case 1:
            // The walk waits for the end of "heft", so the bag is lifted before it is carried off.
            if (!VignetteCast::Finished(m_bag)) break;
            m_bag->WalkOff(-1.0f, 0.0f, 0.0f, 1.5f);
            m_phase = 2;
            break;
        case 2:
            if (m_time < 11.0f) break;
            m_fish->WalkOff(-1.0f, 0.0f, 0.0f, 2.5f);
            m_phase = 3;
            break;
        case 3:
            if (m_time <= 12.25f) break;
            // The same throw as the alchemist's, but with coins and a slower sideways speed, 16
            // against 22.
            Throw(m_pEnv, m_fish, qzVec3(16.0f, 10.5f, 0.0f), CoinSack::kKind_Coins);
            m_phase = kLastPhase;
            break;
        default: break;
    }
}
