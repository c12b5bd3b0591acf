/*
 * Plays a group dance around a leader NPC. Update looks for the leader first, poses the band once,
 * then walks m_step through an intro, hearts over the band and the start of the dance, each step
 * waiting on m_time or on the leader's animation. From then on Dance moves the members on every
 * update in which the leader is in view. Empty band slots are skipped throughout.
 */
#include "cinema/CinemaEventMolly.h"

#include "cinema/VignetteCast.h"
#include "combat/ParticleSpawn.h"
#include "objects/MusicNote.h"
#include "stage/tqEnv.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzParticleEffectComponent.h"
#include "qzRandom.h"

namespace {
constexpr const char* kBandNames[CinemaEventMolly::kBandSize] = {"flower", "lady", "molly", "mary", "horse"};
// Indexed by band slot up to kMary; the horse has no pose and keeps the animation it had.
constexpr const char* kPoses[CinemaEventMolly::kMary + 1] = {"idle", "smilingIdle", "leer", "excited"};
constexpr float kPoseTime = 11.0f;
constexpr float kDanceDelay = 0.5f;
constexpr float kDanceAnimSpeed = 2.5f;
constexpr float kHorseStride = 0.25f;

void DrawDance(float& timer, float& speed) {
    timer = qzRandomRange(0.1f, 0.25f);
    speed = qzRandomRange(2.0f, 5.0f);
}
}  // namespace

// Repeated on every update until "pq" is found. Slots filled by an earlier pass are kept, but no
// search follows once the leader is known, so the band is whatever was found by then.
void CinemaEventMolly::Search() {
    NPC* npcs[VignetteCast::kMaxNpcs] = {};
    const uint32_t count = VignetteCast::FindNpcs(m_pEnv, npcs);
    for (uint32_t i = 0; i < count; ++i) {
        if (npcs[i]->IsNamed("pq")) {
            m_leader = VignetteCast::Keep(npcs[i]);
            continue;
        }
        for (int32_t slot = 0; slot < kBandSize; ++slot) {
            // A second member of a name finds its slot taken: the band keeps one per name.
            if (m_band[slot] || !npcs[i]->IsNamed(kBandNames[slot])) continue;
            m_band[slot] = VignetteCast::Keep(npcs[i]);
            ++m_bandCount;
            break;
        }
    }
}

void CinemaEventMolly::Pose() {
    m_posed = true;
    for (int32_t slot = 0; slot <= kMary; ++slot) VignetteCast::PlayLoop(m_band[slot], kPoses[slot]);
}

void CinemaEventMolly::Whistle(NPC* molly, bool first) {
    qzAnimComponent* sprite = molly->m_sprite;
    if (first) {
        m_noteSent = false;
        VignetteCast::PlayOnce(molly, "whistle");
    }
    // Once another sequence replaces the whistle, neither note nor sound is produced.
    if (!sprite || !sprite->IsSequence("whistle")) return;
    // The animation's own properties choose the moment and the place of the note; m_noteSent
    // limits it to one per dance.
    if (!m_noteSent && sprite->GetPropertyBool("notes")) {
        const qzVec3 at = molly->GetPosition() + sprite->GetPropertyPoint("note_point");
        auto* note = new MusicNote(m_pEnv, at, molly->FacingVector(1.0f, 1.0f), false);
        qzEntity::AddChild(m_pEnv->GetRootEntity(), note);
        m_noteSent = true;
    }
    if (sprite->GetPropertyBool("sfx") && sprite->IsPlaying()) VignetteCast::PlaySound(kWhistleSound);
}

void CinemaEventMolly::Dance(float dt, bool first) {
    for (int32_t slot = 0; slot < kBandSize; ++slot) {
        NPC* member = m_band[slot];
        if (!member || slot == kMary) continue;
        if (slot == kMolly) {
            Whistle(member, first);
            continue;
        }
        if (first) {
            if (member->m_sprite) member->m_sprite->Play("walk", -1, kDanceAnimSpeed);
            DrawDance(m_turnTimer[slot], m_danceSpeed[slot]);
        }
        // The horse covers a quarter of its drawn speed: at 4.0 it moves 1.0 unit per second.
        const float stride = slot == kHorse ? kHorseStride : 1.0f;
        const float facing = member->IsFacingLeft() ? -1.0f : 1.0f;
        member->SetPosition(member->GetPosition() + qzVec3(facing * m_danceSpeed[slot] * dt * stride, 0.0f, 0.0f));
        m_turnTimer[slot] -= dt;
        if (m_turnTimer[slot] <= 0.0f) {
            member->FlipFacing();
            // A new turn time and speed are drawn at each turn, so the dancers drift out of step
            // with each other.
            DrawDance(m_turnTimer[slot], m_danceSpeed[slot]);
        }
    }
}

void CinemaEventMolly::Update(float dt) {
    // The clock also runs while the leader is missing or out of view, so the 11 s wait may already
    // be over when it first appears.
    m_time += dt;
    if (!m_leader) {
        Search();
        return;
    }
    if (!m_posed) Pose();
    // Out of view the script and the dance both stand still.
    if (!VignetteCast::InView(m_pEnv, m_leader->GetPosition())) return;
    bool firstDance = false;
    switch (m_step) {
        case 0:
            if (m_time <= kPoseTime) break;
            VignetteCast::PlayOnce(m_leader, "attackIntro");
            VignetteCast::PlaySound(kPoseSound);
            m_time = 0.0f;
            m_step = 1;
            break;
        case 1:
            // Waits for the leader's intro to end before the hearts appear.
            if (!VignetteCast::Finished(m_leader)) break;
            m_time = 0.0f;
            m_step = 2;
            for (int32_t slot = 0; slot < kBandSize; ++slot) {
                NPC* member = m_band[slot];
                if (!member) continue;
                ParticleSpawn::Handle hearts = ParticleSpawn::Hearts(m_pEnv);
                if (!hearts) continue;
                hearts->m_localOffset = qzVec3(0.0f, slot == kHorse ? 4.3f : 3.8f, 0.0f);
                hearts->SetParent(&member->m_transform, qzRenderComponent::kSync_Position);
                member->AddComponent(hearts, true);
            }
            break;
        case 2:
            if (m_time <= kDanceDelay) break;
            m_dancing = true;
            // True for this one update only: Dance, called below in the same update, uses it to
            // start the animations and draw the first timers.
            firstDance = true;
            VignetteCast::PlayLoop(m_leader, "attackLaugh");
            VignetteCast::PlaySound(kLaughSound);
            m_step = kLastStep;
            break;
        default: break;
    }
    if (m_dancing) Dance(dt, firstDance);
}
