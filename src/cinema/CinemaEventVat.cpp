/*
 * Runs the scene as a phase machine inside Update: phase 0 waits for a fixed time, phase 1 for the
 * mole's intro to end, and phase 2 keeps the rain and the reactions going with no exit. Shoot
 * marks the step into phase 2, and from then on two countdown timers trigger FireVolley and
 * DropSlimeClones. Both ask FreeSlot before building a spawn and hand the result to Track, so the
 * slot arrays bound the rain.
 */
#include "cinema/CinemaEventVat.h"

#include "bosses/LavaShot.h"
#include "bosses/MoleFlamingRock.h"
#include "combat/Debris.h"
#include "enemies/SlimeClone.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzGameCamera.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"

namespace {
constexpr float kMoleDepth = 2.0f;
constexpr float kColumnRise = 1.8f, kRockRise = 1.5f;
constexpr float kVatGravity = -64.0f;
constexpr float kGooLife = 0.4f;

qzAnimComponent* AnimOf(const qzEntity* entity) {
    return entity ? entity->FindComponent<qzAnimComponent>() : nullptr;
}

// Does nothing for a null entity or one without an animation component, so the script can address
// cast members that were not found.
void Play(const qzEntity* entity, const char* sequence, int32_t loops, float speed = 1.0f) {
    if (qzAnimComponent* anim = AnimOf(entity)) anim->Play(sequence, loops, speed);
}

// A character without a sprite has nothing left to play.
bool Played(const qzEntity* entity) {
    const qzAnimComponent* anim = AnimOf(entity);
    return !anim || anim->GetLoopsLeft() == 0;
}

qzEntity* Find(tqEnv* env, const char* name) {
    qzEntity* found = env->FindEntityByName(name);
    if (found) found->m_cullMode = 0;
    return found;
}

void Shake(tqEnv* env, float intensity, float duration) {
    if (env->m_camera) env->m_camera->AddShake(intensity, duration);
}
}  // namespace

// Dereferences m_mole unchecked. Update enters phase 2 only once the mole exists, which covers
// Shoot and FireVolley; DropClone is public and tests for itself.
qzVec3 CinemaEventVat::MoleAt() const {
    qzVec3 at = m_mole->GetPosition();
    if (m_mole->m_physics) at.z = 0.0f;
    return at;
}

qzEntityRef* CinemaEventVat::FreeSlot(qzEntityRef* slots, bool& logged, const char* what) {
    for (int32_t i = 0; i < kMaxLive; ++i) {
        const qzEntity* spawn = slots[i].Get();
        // A dead spawn frees its slot even while the reference still resolves, so the limit counts
        // living spawns.
        if (!spawn || spawn->IsDead()) return &slots[i];
    }
    if (!logged) {
        logged = true;
        qzLog("CinemaEventVat: %d %s are still alive; no more are spawned until one is gone\n", kMaxLive, what);
    }
    return nullptr;
}

void CinemaEventVat::Track(qzEntityRef* slot, qzEntity* spawn) {
    qzEntityRef::Set(slot, spawn);
    qzEntity::AddChild(m_pEnv->GetRootEntity(), spawn);
}

void CinemaEventVat::Shoot() {
    m_lavaShot = new LavaShot(m_pEnv, true, 1);
    qzEntity::AddChild(m_pEnv->GetRootEntity(), m_lavaShot);
    Play(m_mole, "lavaShotIdle", -1);
    m_lavaShot->SetActive(true);
    m_lavaShot->SetPosition(MoleAt() + qzVec3(0.0f, kColumnRise, 0.0f));
    Shake(m_pEnv, 2.0f, 8.0f);
    Shake(m_pEnv, 5.0f, 0.5f);
    // Rocks start at zero and fly at once, while the clones wait out a full interval first.
    m_slimeTimer = kSlimeEvery;
    m_rockTimer = 0.0f;
    Play(m_plague, "vatCreate", 1, 0.5f);
}

void CinemaEventVat::FireVolley() {
    const qzVec3 mole = MoleAt();
    const qzVec3 origin = mole + qzVec3(0.0f, kRockRise, 0.0f);
    // With the mole at x = 10 the aim point lies between 16.4 and 29.2; negating velocity.x sends
    // the twin towards 3.6 to -9.2.
    const qzVec3 target = mole + qzVec3(qzRandomRange(6.4f, 19.2f), 0.0f, 0.0f);
    const qzVec3 velocity =
        qzPhysicsUtils::ComputeLaunchVelocity(origin, target, kVatGravity, qzRandomRange(25.0f, 32.0f), true);
    // The pair lands mirrored about the mole.
    for (const qzVec3& v : {velocity, qzVec3(-velocity.x, velocity.y, velocity.z)}) {
        // Each rock claims its own slot, so with one slot left only the right-hand rock flies.
        // Sixteen slots hold eight full pairs.
        if (qzEntityRef* slot = FreeSlot(m_rocks, m_loggedRocks, "rocks")) {
            Track(slot, new MoleFlamingRock(m_pEnv, origin, v, false));
        }
    }
}

void CinemaEventVat::DropClone(float dx, float dy) {
    if (!m_mole) return;
    qzEntityRef* slot = FreeSlot(m_clones, m_loggedClones, "slime clones");
    // Leaving before anything is built also skips the goo, which would otherwise appear without
    // its clone.
    if (!slot) return;
    const qzVec3 at = MoleAt() + qzVec3(dx, dy, 0.0f);
    const qzVec3 facing(dx > 0.0f ? 1.0f : -1.0f, 1.0f, 1.0f);
    Track(slot, new SlimeClone(m_pEnv, nullptr, at, facing, 1));
    auto* goo = new Debris(m_pEnv, qzVec3(), at, kGooType, nullptr);
    goo->m_lifetime = kGooLife;
    goo->m_gravity = 0.0f;
    qzEntity::AddChild(m_pEnv->GetRootEntity(), goo);
}

void CinemaEventVat::DropSlimeClones() {
    // Two to the right of the mole, two to the left.
    for (int32_t i = 0; i < kClonesPerDrop; ++i) {
        float dx = qzRandomRange(0.0f, 1.0f) * 8.0f;
        if (i >= 2) dx = -dx;
        // The height above the mole runs from 11.6 for a random 0 to 13.2 for a random 1.
        const float dy = qzRandomRange(0.0f, 1.0f) * 1.6f - 1.2f + 12.8f;
        DropClone(dx, dy);
    }
}

void CinemaEventVat::Update(float dt) {
    m_time += dt;
    if (!m_mole) {
        m_mole = Find(m_pEnv, "mole");
        if (qzAnimComponent* anim = AnimOf(m_mole)) anim->m_localOffset = qzVec3(0.0f, 0.0f, kMoleDepth);
    }
    if (!m_plague) m_plague = Find(m_pEnv, "plague");
    if (!m_mona) m_mona = Find(m_pEnv, "mona");
    switch (m_phase) {
        case 0:
            if (m_time <= kShotAt) break;
            m_time = 0.0f;
            m_phase = 1;
            Play(m_mole, "lavaShotIntro", 1);
            break;
        case 1:
            // The column rises from the mole: without it the scene waits.
            if (!m_mole || !Played(m_mole)) break;
            // Restarting the clock makes the 0.3, 1.3 and 2.0 second marks below count from the
            // column, not from the intro.
            m_time = 0.0f;
            m_phase = 2;
            Shoot();
            // The first volley flies with the column, in this same frame.
            [[fallthrough]];
        default:
            // Idle bridges the gap between the end of vatCreate and the 2 second mark; after that
            // the drinking call comes later in the same frame and wins.
            if (m_plague && Played(m_plague)) Play(m_plague, "idle", -1);
            if (m_time > 2.0f) Play(m_plague, "drinking", -1);
            if (m_time > 1.3f) Play(m_mona, "laugh", -1);
            else if (m_time > 0.3f) Play(m_mona, "surprised", -1);
            // The timer is tested before it is lowered, so the drop comes on the frame after it
            // runs out. With frames of 0.25 seconds, 0.8 falls to 0.55, 0.3, 0.05 and -0.2, and
            // the fifth frame drops the clones.
            if (m_slimeTimer <= 0.0f) {
                m_slimeTimer = kSlimeEvery;
                DropSlimeClones();
            } else {
                m_slimeTimer -= dt;
            }
            if (m_rockTimer <= 0.0f) {
                m_rockTimer = kRockEvery;
                FireVolley();
            } else {
                m_rockTimer -= dt;
            }
            break;
    }
}
