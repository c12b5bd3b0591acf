/*
 * Runs a scene for six named characters, each with a slot in parallel arrays of pointers, timers,
 * velocities and accelerations. Update first scans until all slots are filled, then calls SetUp
 * once. While the tinker is in view, UpdateElders and UpdateKids choose gestures and speeds, Move
 * applies the speeds, and RunScript changes them for the next frame. RunScript also sets the flags
 * that UpdateKids obeys. Time spent searching or out of view still counts in m_time.
 */
#include "cinema/CinemaEventArmorer.h"

#include <algorithm>

#include "cinema/CinemaSound.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzRandom.h"

namespace {
// The order must match the Slot enum, because FindCrew uses the index as the slot: "tinker" at
// index 4 fills kTinker.
constexpr const char* kNames[CinemaEventArmorer::kSlots] = {"boy", "girl", "armorer", "tolvin", "tinker", "tinkerBot"};
constexpr float kArmorerCue = 2.0f;
constexpr float kTolvinCue = 3.0f;
// Puts a cue that has fired some 27 hours away, so that its gesture is not repeated.
constexpr float kCueSpent = 100000.0f;
constexpr float kBoyDepth = 1.6f;
constexpr float kGirlDepth = 1.7f;
constexpr float kTinkerDepth = 1.5f;
constexpr float kTinkerStereo = 5.0f;
constexpr float kBotDepth = 1.3f;
constexpr float kLandingDrop = 0.8f;
constexpr float kGravity = -64.0f;
constexpr float kKidWalkSpeed = 4.0f;
constexpr float kKidFleeAnimSpeed = 2.0f;
// Indexed by slot, which works because kBoy is 0 and kGirl is 1: the boy flees at 8, the girl at
// 5.
constexpr float kKidFleeSpeed[2] = {8.0f, 5.0f};
constexpr int32_t kJumpSound = 413;
constexpr int32_t kTripSound = 414;
constexpr int32_t kLandSound = 415;

void Play(NPC* npc, const char* sequence, int32_t loops, float speed = 1.0f) {
    if (npc->m_sprite) npc->m_sprite->Play(sequence, loops, speed);
}

// A character without a sprite never counts as finished.
bool Finished(const NPC* npc) { return npc->m_sprite && npc->m_sprite->GetLoopsLeft() == 0; }
}  // namespace

CinemaEventArmorer::CinemaEventArmorer(CameraController* owner, tqEnv* env) : CinemaEvent(owner, env) {}

// Repeated each frame until the crew is complete. The first character with a name takes its slot
// and only then does m_crewCount rise, so neither a new scan nor a namesake is counted twice. Each
// scan sets the cue timers afresh, but they do not run down before the crew is complete.
void CinemaEventArmorer::FindCrew() {
    qzEntity* found[kMaxNpcs];
    const uint32_t count = m_pEnv->GetEntitiesByType(OBJECTTYPE_NPC, found, kMaxNpcs);
    for (uint32_t i = 0; i < count; ++i) {
        NPC* npc = static_cast<NPC*>(found[i]);
        for (int32_t slot = 0; slot < kSlots; ++slot) {
            if (!npc->IsNamed(kNames[slot])) continue;
            if (!m_crew[slot]) {
                m_crew[slot] = npc;
                npc->m_cullMode = 0;
                ++m_crewCount;
            }
            qzAnimComponent* sprite = npc->m_sprite;
            if (slot == kBoy && sprite) sprite->m_localOffset.z = kBoyDepth;
            if (slot == kGirl && sprite) sprite->m_localOffset.z = kGirlDepth;
            if (slot == kArmorer) m_crewTimer[slot] = kArmorerCue;
            if (slot == kTolvin) m_crewTimer[slot] = kTolvinCue;
            if (slot == kBot && sprite) sprite->SetVisible(false);
        }
    }
}

void CinemaEventArmorer::SetUp() {
    m_initialised = true;
    NPC* tinker = m_crew[kTinker];
    NPC* bot = m_crew[kBot];
    // Both places are read before anything moves: the tinker will land 0.8 below his start, and
    // the bot's start becomes its floor in Move.
    m_landing = tinker->GetPosition() - qzVec3(0.0f, kLandingDrop, 0.0f);
    m_botHome = bot->GetPosition();
    if (tinker->m_sprite) {
        tinker->m_sprite->m_localOffset.z = kTinkerDepth;
        tinker->m_sprite->GetSprite().m_drawFactor = kTinkerStereo;
    }
    if (bot->m_sprite) {
        bot->m_sprite->m_localOffset.z = kBotDepth;
        bot->m_sprite->SetVisible(false);
    }
    bot->FlipFacing();
}

void CinemaEventArmorer::UpdateElders(float dt) {
    const struct {
        int32_t slot;
        const char* gesture;
    } elders[] = {{kArmorer, "timeOut"}, {kTolvin, "wipeSweat"}};
    for (const auto& elder : elders) {
        NPC* npc = m_crew[elder.slot];
        // The timers run only while the tinker is in view, so the gestures come after 2 s and 3 s
        // of visible time, not of m_time.
        m_crewTimer[elder.slot] -= dt;
        if (m_crewTimer[elder.slot] <= 0.0f) {
            Play(npc, elder.gesture, 1);
            m_crewTimer[elder.slot] = kCueSpent;
        }
        if (Finished(npc)) Play(npc, "idle", -1);
    }
}

void CinemaEventArmorer::UpdateKids(float dt) {
    for (int32_t slot : {kBoy, kGirl}) {
        NPC* kid = m_crew[slot];
        // Fleeing must be tested first, since m_kidsRunning stays true once it is set.
        if (m_kidsFleeing) {
            if (kid->m_sprite) kid->m_sprite->m_speed = kKidFleeAnimSpeed;
            kid->FaceRight();
            m_crewVelocity[slot].x = kKidFleeSpeed[slot];
        } else if (m_kidsRunning) {
            // The children's timers start at 0, so both turn in the first running frame and then
            // again every 0.1 to 0.2 s. The flip comes before ApplyFacing, so the new speed goes
            // with the new side.
            m_crewTimer[slot] -= dt;
            if (m_crewTimer[slot] > 0.0f) continue;
            Play(kid, "walk", -1, kKidWalkSpeed);
            m_crewTimer[slot] = qzRandomRange(0.1f, 0.2f);
            kid->FlipFacing();
            m_crewVelocity[slot].x = kid->ApplyFacing(qzRandomRange(2.0f, 5.0f));
        }
    }
}

void CinemaEventArmorer::Move(float dt) {
    // The crew pointers are used unchecked here; Update guarantees them by returning early until
    // all six slots are filled.
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        qzVec3& velocity = m_crewVelocity[slot];
        velocity = velocity + m_crewAccel[slot] * (dt * 0.5f);
        m_crew[slot]->SetPosition(m_crew[slot]->GetPosition() + velocity * dt);
        velocity = velocity + m_crewAccel[slot] * (dt * 0.5f);
    }
    NPC* bot = m_crew[kBot];
    qzVec3 at = bot->GetPosition();
    // Ends the bot's hop, which at 8 up against 64 down lasts 2 * 8 / 64 = 0.25 s. Gravity is
    // cleared along with the speed, so the bot then keeps to its floor.
    if (at.y <= m_botHome.y) {
        at.y = m_botHome.y;
        bot->SetPosition(at);
        m_crewVelocity[kBot].y = 0.0f;
        m_crewAccel[kBot].y = 0.0f;
    }
    m_crewVelocity[kBot].x = std::min(m_crewVelocity[kBot].x, kBotTopSpeed);
}

void CinemaEventArmorer::RunScript() {
    NPC* tinker = m_crew[kTinker];
    NPC* bot = m_crew[kBot];
    switch (m_step) {
    case 0:
        if (m_time <= kJumpAt) break;
        Play(tinker, "surpriseJumpBack", -1);
        tinker->FlipFacing();
        if (tinker->m_sprite) tinker->m_sprite->GetSprite().m_drawFactor = 0.0f;
        // Read after the flip, so he flies backwards: to the right when he now faces left. Rising
        // at 13 and landing 0.8 lower takes about 0.46 s, which carries him some 5.5 units.
        m_crewVelocity[kTinker] = qzVec3(tinker->IsFacingLeft() ? 12.0f : -12.0f, 13.0f, 0.0f);
        m_crewAccel[kTinker] = qzVec3(0.0f, kGravity, 0.0f);
        m_crewVelocity[kBot] = qzVec3(1.5f, 8.0f, 0.0f);
        m_crewAccel[kBot] = qzVec3(0.0f, kGravity, 0.0f);
        CinemaSound::Play(kJumpSound);
        if (bot->m_sprite) bot->m_sprite->SetVisible(true);
        m_step = 1;
        break;
    case 1: {
        qzVec3 at = tinker->GetPosition();
        // He starts above the landing height, so the rise needs no check of its own.
        if (at.y > m_landing.y) break;
        at.y = m_landing.y;
        tinker->SetPosition(at);
        Play(tinker, "surpriseIdle", -1);
        m_crewVelocity[kTinker] = qzVec3();
        m_crewAccel[kTinker] = qzVec3();
        m_step = 2;
        m_time = 0.0f;
        m_kidsRunning = true;
        Play(bot, "move", -1);
        m_crewAccel[kBot].x = 0.0f;
        break;
    }
    case 2:
        if (m_time > 1.0f) {
            m_kidsFleeing = true;
            m_crewAccel[kBot].x = 4.0f;
        }
        if (m_time > 2.4f) {
            // The bot rolls at 1.5, gains 4 per second from 1.0 s to 2.4 s and so reaches about
            // 7.1. With 8 per second it then meets the cap of 10 after roughly 0.36 s.
            m_crewAccel[kBot].x = 8.0f;
            m_crewVelocity[kTinker].x = 8.0f;
            Play(tinker, "run", -1);
            m_step = 3;
            m_time = 0.0f;
        }
        break;
    case 3:
        // By now he has run about 8 * 1.5 = 12 units; the trip adds some 4 * 0.4 = 1.6 before he
        // lies still.
        if (m_time <= 1.5f) break;
        m_time = 0.0f;
        m_step = 4;
        Play(tinker, "trip", -1);
        CinemaSound::Play(kTripSound);
        m_crewVelocity[kTinker] = qzVec3(4.0f, 0.0f, 0.0f);
        m_crewAccel[kTinker].y = 0.0f;
        break;
    case 4:
        if (m_time <= 0.4f) break;
        m_time = 0.0f;
        m_step = 5;
        m_crewVelocity[kTinker] = qzVec3();
        m_crewAccel[kTinker] = qzVec3();
        Play(tinker, "tripLand", -1);
        CinemaSound::Play(kLandSound);
        break;
    default: break;
    }
}

void CinemaEventArmorer::Update(float dt) {
    m_time += dt;
    if (!m_crew[kTinker] || m_crewCount < kSlots) {
        FindCrew();
        return;
    }
    if (!m_initialised) SetUp();
    const qzGameCamera* camera = m_pEnv->m_camera;
    // With the tinker out of view only m_time goes on. If he first appears after more than 9 s,
    // the jump starts in that very frame.
    if (!camera || !camera->IsRectInView(m_crew[kTinker]->GetPosition(), 0.0f, 0.0f)) return;
    UpdateElders(dt);
    UpdateKids(dt);
    Move(dt);
    RunScript();
}
