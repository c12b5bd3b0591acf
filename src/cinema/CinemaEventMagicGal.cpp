/*
 * Drives five named characters with one countdown per cue, plus a three-step transformation.
 * Update searches on each call until the whole cast is found, and only then may the rest run,
 * because Transform uses cast pointers without testing them. The transform cue restarts m_time,
 * which from then on times the steps in Transform; the cues count in their own timers and are not
 * disturbed by that.
 */
#include "cinema/CinemaEventMagicGal.h"

#include "bosses/PotionMasterBottle.h"
#include "cinema/VignetteCast.h"
#include "stage/tqEnv.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"

namespace {
constexpr int32_t kCaneSound = 298;
constexpr int32_t kTransformSound = 353;
constexpr int32_t kHoldSound = 355;
constexpr int32_t kFlickerSound = 356;
constexpr float kThrowTime = 0.1333334f;
constexpr float kFlicker = 0.1333333f;
constexpr float kLookAround = 0.4f;

struct Role {
    const char* name;
    float timer;  // its cue's first delay; the clone has none
};
// The order must match the Cast enum: Search uses one index for this table, the timers and m_cast.
constexpr Role kRoles[CinemaEventMagicGal::kCastSize] = {
    {"magicGal", 4.0f}, {"plague", 2.2f}, {"potionMaster", 0.4f}, {"caprimage", 2.5f}, {"clone", 0.0f}};

// Counts a cue timer down; true in the update it runs out, after which it never fires again.
bool Cue(float& timer, float dt) {
    timer -= dt;
    if (timer > 0.0f) return false;
    timer = CinemaEventMagicGal::kSpent;
    return true;
}
}  // namespace

void CinemaEventMagicGal::Search() {
    NPC* npcs[VignetteCast::kMaxNpcs] = {};
    const uint32_t count = VignetteCast::FindNpcs(m_pEnv, npcs);
    float* timers[kCastSize] = {&m_bowTimer, &m_caneTimer, &m_transformTimer, &m_eatTimer, nullptr};
    for (uint32_t i = 0; i < count; ++i) {
        for (int32_t role = 0; role < kCastSize; ++role) {
            if (!npcs[i]->IsNamed(kRoles[role].name)) continue;
            if (timers[role]) *timers[role] = kRoles[role].timer;
            // A second character of the same name resets the timer but does not replace the first,
            // so m_castCount counts filled roles.
            if (!m_cast[role]) {
                m_cast[role] = npcs[i];
                npcs[i]->m_cullMode = 0;
                ++m_castCount;
                if (role == kClone) npcs[i]->SetVisible(false);
            }
            break;
        }
    }
}

void CinemaEventMagicGal::SetPaletteCycle(float value) {
    // Both sprites get the same amount, so the flicker between them shows no jump in it.
    for (int32_t role : {kPotionMaster, kClone}) {
        if (qzAnimComponent* sprite = VignetteCast::Sprite(m_cast[role])) sprite->m_sprite.m_flashAmount = value;
    }
}

void CinemaEventMagicGal::Transform(float dt) {
    NPC* master = m_cast[kPotionMaster];
    NPC* clone = m_cast[kClone];
    if (m_transformStep == 1 && m_time > 1.5f) {
        m_time = 0.0f;
        m_transformStep = 2;
        VignetteCast::PlaySound(kHoldSound);
    }
    if (m_transformStep == 2) {
        // The clock is held at 0 until Update has put the master on transformHold, so the throw at
        // 0.13 s and the flicker from 1.0 s count from the start of the hold.
        if (!VignetteCast::IsSequence(master, "transformHold")) {
            m_time = 0.0f;
            return;
        }
        SetPaletteCycle(m_time);
        if (HasTimeCrossed(kThrowTime)) {
            if (m_pEnv->m_camera) m_pEnv->m_camera->AddShake(5.0f, 0.75f);
            const qzVec3 from = master->GetPosition() + qzVec3(0.0f, -3.2f, 0.0f) +
                                master->m_sprite->GetPropertyPoint("potion_point");
            for (float vx : {-4.0f, 4.0f}) {
                auto* bottle = new PotionMasterBottle(m_pEnv, from, 0);
                bottle->SetVelocity(vx, 28.0f, 0.0f);
                qzEntity::AddChild(m_pEnv->GetRootEntity(), bottle);
            }
        }
        if (HasTimeCrossed(1.0f)) VignetteCast::PlaySound(kFlickerSound);
        if (m_time > 1.0f) {
            m_swapTimer -= dt;
            if (m_swapTimer <= 0.0f) {
                m_swapTimer = kFlicker;
                // Search hid the clone, so exchanging the two flags keeps one of the pair shown. A
                // swap every 0.13 s makes about eight of them before 2.0 s.
                const bool masterShown = master->IsVisible();
                master->SetVisible(clone->IsVisible());
                clone->SetVisible(masterShown);
            }
        }
        if (m_time > 2.0f) {
            SetPaletteCycle(0.0f);
            // The end state is set outright, as the number of swaps depends on the frame lengths.
            master->SetVisible(false);
            clone->SetVisible(true);
            if (qzAnimComponent* sprite = VignetteCast::Sprite(clone)) sprite->Play("bow", 1, 1.0f, true);
            m_transformStep = 3;
        }
    } else if (m_transformStep == 3) {
        m_flipTimer -= dt;
        if (m_flipTimer <= 0.0f) {
            m_cast[kPlague]->FlipFacing();
            m_flipTimer = kLookAround;
        }
    }
}

void CinemaEventMagicGal::Update(float dt) {
    m_prevTime = m_time;
    m_time += dt;
    if (!m_cast[kPlague] || m_castCount < kCastSize) {
        Search();
        return;
    }
    m_started = true;
    // Nothing but the clock runs until the pan brings "plague" into view.
    if (!VignetteCast::InView(m_pEnv, m_cast[kPlague]->GetPosition())) return;
    if (Cue(m_eatTimer, dt)) VignetteCast::PlayLoop(m_cast[kCaprimage], "eat");
    if (Cue(m_bowTimer, dt)) VignetteCast::PlayOnce(m_cast[kMagicGal], "bow");
    if (Cue(m_caneTimer, dt)) {
        VignetteCast::PlayOnce(m_cast[kPlague], "caneAttack");
        VignetteCast::PlaySound(kCaneSound);
    }
    if (VignetteCast::Sprite(m_cast[kPlague]) && VignetteCast::Finished(m_cast[kPlague])) {
        VignetteCast::PlayLoop(m_cast[kPlague], "idle");
    }
    if (Cue(m_transformTimer, dt)) {
        VignetteCast::PlayOnce(m_cast[kPotionMaster], "transform");
        VignetteCast::PlaySound(kTransformSound);
        m_transformStep = 1;
        // Both times go to 0, so step 1 measures its 1.5 s from this cue and HasTimeCrossed does
        // not compare against an older, larger time.
        m_time = 0.0f;
        m_prevTime = 0.0f;
    }
    if (VignetteCast::Sprite(m_cast[kPotionMaster]) && VignetteCast::Finished(m_cast[kPotionMaster])) {
        VignetteCast::PlayLoop(m_cast[kPotionMaster], "transformHold");
    }
    // Comes after the hold is started above, so step 2 can see it in the same update.
    Transform(dt);
}
