/*
 * Plays the scene as three states in a row, March, Flight and Chase, each with cue times counted
 * from its own start. Entering March creates the undead once, and Chase moves the same actors to a
 * new place, so their index means the same actor in every table and loop. Flight uses the town's
 * own NPCs instead. The couple is looked for alongside all three states, and a flag in the save
 * decides whether the bride is there and how the groom behaves.
 */
#include "cinema/CinemaEventUndeadWedding.h"

#include <cstdio>

#include "cinema/VignetteCast.h"
#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "enemies/GhostEncroacher.h"
#include "enemies/SuperSkeleton.h"
#include "media/PaletteManager.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "qzActorComponent.h"
#include "qzActorEntity.h"
#include "qzAnimComponent.h"
#include "qzSpawnManager.h"

namespace {
constexpr const char* kVignette = "Undead wedding scene";
constexpr const char* kSkeletonBank = "enemies/skeleton.anb";
constexpr const char* kZombieBank = "enemies/zombie.anb";
constexpr int32_t kHeadlessPalette = 49;
constexpr float kCoupleDepth = 10.0f, kGroomStepLeft = 2.0f;
constexpr float kMarchAt = 1.3667f, kSettleFrom = 1.5f, kFlightAt = 5.0f, kLeapAt = 0.5f;
constexpr float kGhostTimes[] = {1.5f, 1.55f, 1.8f};
constexpr float kWallTimes[] = {4.4667f, 5.0f};
constexpr float kWallStrength = 1.0f;
constexpr float kHeadlessWalk = 34.88f, kHeadlessReturn = 33.6f, kCollideSpeed = 1.5f;
constexpr float kTownWalk = 73.6f, kTownStart = 0.25f, kLateStart = 1.1f, kLateRate = 2.4f, kChaseAt = 3.65f;
// The zero is never read, because UpdateFlight gives actor 2 the late rate instead.
constexpr float kTownRates[] = {1.3f, 1.25f, 0.0f, 1.2f, 1.1f, 0.72f};  // actor 2 leaves late
constexpr float kChasePlaceAt = 0.05f, kChaseSpacing = 3.2f, kChaseWalk = 17.6f;
constexpr float kChaseRates[] = {1.2f, 0.9f, 0.9f};
constexpr float kVanishTimes[] = {0.98333f, 1.46667f};
const qzVec3 kPoofLow(0.0f, 0.6f, 0.0f), kPoofHigh(0.0f, 2.2f, 0.0f);
constexpr float kSecondLeapAt = 2.0f, kSkeletonOffset = 4.8f;
constexpr float kRearAt = 2.25f, kRearWalk = 12.8f, kAllAt = 3.0f, kAllWalk = 14.4f, kRearRate = 0.6f;
constexpr float kGroomTurnAt = 2.3333f, kBrideTurnAt = 3.0833f, kGroomActsAt = 3.2333f, kLaughAt = 3.6f;
constexpr float kBrideWalkSpeed = 1.5f;

// Bank, palette (-1 none) and offset from its named point ("enemies_low" or, for the zombies, "enemies_high").
struct UndeadRow {
    const char* bank;
    int32_t palette;
    float dx;
    bool high;
};
// Row i here and row i of the march table describe the same actor, so the two must be reordered
// together. A row left out would be filled with zeros and so have a null bank.
constexpr UndeadRow kUndeadRows[CinemaEventUndeadWedding::kUndead] = {
    {kSkeletonBank, -1, -0.2f, false}, {kSkeletonBank, -1, 2.2f, false},  {kSkeletonBank, kHeadlessPalette, 4.6f, false},
    {kSkeletonBank, kHeadlessPalette, 11.52f, false}, {kSkeletonBank, -1, 6.2f, false}, {kSkeletonBank, -1, 8.6f, false},
    {kZombieBank, -1, 0.0f, true}, {kZombieBank, -1, 3.52f, true},
};
// The march: distance left, rate factor and sequence per actor.
struct MarchRow {
    float dx, rate;
    const char* sequence;
};
constexpr MarchRow kMarchRows[CinemaEventUndeadWedding::kUndead] = {
    {-35.2f, 1.1f, "walk"}, {-33.6f, 1.0f, "walk"}, {-33.6f, 1.0f, "walk"}, {-kHeadlessWalk, 0.96f, "headlessWalk"},
    {-33.6f, 1.0f, "walk"}, {-33.6f, 1.0f, "walk"}, {-11.2f, 0.5f, "walk"}, {-11.2f, 0.4f, "walk"},
};

// A null actor counts as not arrived, so callers need no check of their own.
bool Arrived(const qzActorComponent* actor) { return actor && actor->HasArrived(); }
}  // namespace

CinemaEventUndeadWedding::CinemaEventUndeadWedding(CameraController* owner, tqEnv* env)
    : CinemaEventStateDriven(owner, env) {
    m_stateMachine.RequestState(kState_March);
}

// Without a save manager the couple counts as not helped, which gives the scene with the groom
// alone.
bool CinemaEventUndeadWedding::Helped() const {
    SaveManager* saves = SaveManager::GetIfExists();
    return saves && (saves->GetActiveRecord().uDialogueFlags & kHelpedCouple) != 0;
}

// A missing point gives the zero vector, so callers carry on and place things around the origin.
// The caller passes the flag, which lets each named point have its own.
qzVec3 CinemaEventUndeadWedding::Point(const char* name, bool& logged) const {
    qzVec3 out;
    if (!m_pEnv->m_pSpawnManager || !m_pEnv->m_pSpawnManager->GetNamedPointPosition(name, out)) {
        char what[64];
        std::snprintf(what, sizeof(what), "named point \"%s\"", name);
        VignetteCast::LogMissing(logged, kVignette, what);
        return qzVec3();
    }
    return out;
}

void CinemaEventUndeadWedding::FindCouple() {
    NPC* npcs[VignetteCast::kMaxNpcs] = {};
    const uint32_t count = VignetteCast::FindNpcs(m_pEnv, npcs);
    for (uint32_t i = 0; i < count; ++i) {
        NPC* npc = npcs[i];
        // The check for a groom already found matters because this search can run every frame:
        // without it he would be shifted left and in depth again each time.
        if (!m_groom && npc->IsNamed("groom")) {
            m_groom = VignetteCast::Keep(npc);
            if (Helped()) {
                VignetteCast::PlayLoop(npc, "dance2");
                npc->FaceLeft();
            } else {
                VignetteCast::PlayLoop(npc, "idleSkull");
                npc->SetPosition(npc->GetPosition() + qzVec3(-kGroomStepLeft, 0.0f, 0.0f));
            }
            npc->SetPosition(npc->GetPosition() + qzVec3(0.0f, 0.0f, kCoupleDepth));
        } else if (!m_bride && npc->IsNamed("bride")) {
            // With the couple not helped the bride is removed and m_bride stays null, so
            // OnStateUpdate keeps calling this search for the whole scene. Later bride cues have
            // to allow for null.
            if (!Helped()) {
                npc->Kill();
                continue;
            }
            m_bride = VignetteCast::Keep(npc);
            VignetteCast::PlayLoop(npc, "dance1");
            npc->SetPosition(npc->GetPosition() + qzVec3(0.0f, 0.0f, kCoupleDepth));
        }
    }
}

void CinemaEventUndeadWedding::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
    case kState_March: {
        // The cast relies on the type id alone, so an entity with this id must really be a
        // SuperSkeleton.
        m_superSkeleton = static_cast<SuperSkeleton*>(m_pEnv->FindEntityByType(OBJECTTYPE_SUPER_SKELETON));
        if (m_superSkeleton) m_superSkeleton->m_cullMode = 0;
        else VignetteCast::LogMissing(m_loggedSkeleton, kVignette, "super skeleton");
        SpawnUndead();
        qzEntity* ghosts[kGhosts] = {};
        const uint32_t count = m_pEnv->GetEntitiesByType(OBJECTTYPE_GHOST_ENCROACHER, ghosts, kGhosts);
        // With fewer ghosts than slots the rest stay null, and the release cue checks for that.
        for (uint32_t i = 0; i < count; ++i) m_ghosts[i] = static_cast<GhostEncroacher*>(ghosts[i]);
        break;
    }
    case kState_Flight: EnterFlight(); break;
    default: break;
    }
}

// Fills every slot of m_undead, which Walk and Vanish then use without a null check. The last row,
// for example, stands 3.52 right of the high point. Without a palette manager the actors keep the
// colours of their bank.
void CinemaEventUndeadWedding::SpawnUndead() {
    const qzVec3 low = Point("enemies_low", m_loggedPoints[0]);
    const qzVec3 high = Point("enemies_high", m_loggedPoints[1]);
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    for (int32_t i = 0; i < kUndead; ++i) {
        const UndeadRow& row = kUndeadRows[i];
        const qzVec3 at = (row.high ? high : low) + qzVec3(row.dx, 0.0f, 0.0f);
        m_undead[i] = SpawnActorEntity(m_pEnv, at.x, at.y, at.z, row.bank);
        if (row.palette >= 0 && palettes) m_undead[i]->m_anim->SetAnb(row.bank, palettes->GetPalette(row.palette, true));
    }
}

void CinemaEventUndeadWedding::OnStateUpdate() {
    if (!m_groom || !m_bride) FindCouple();
    switch (m_stateMachine.GetState()) {
    case kState_March: UpdateMarch(); break;
    case kState_Flight: UpdateFlight(); break;
    case kState_Chase: UpdateChase(); break;
    default: break;
    }
}

// Leaps only from the ending pose or from an earlier ending leap, so the cue cannot pull the
// skeleton out of another state. Accepting the leap state itself is what lets the chase ask for a
// second one.
void CinemaEventUndeadWedding::Leap() {
    if (!m_superSkeleton) return;
    const int32_t state = m_superSkeleton->GetState();
    if (state == SuperSkeleton::kStateEndingPose || state == SuperSkeleton::kStateEndingLeap) {
        m_superSkeleton->RequestState(SuperSkeleton::kStateEndingLeap);
    }
}

// The goal is measured from where the actor stands now, so any repositioning has to come first,
// and a second call in mid-walk replaces the goal instead of adding to what was left. A negative
// dx goes left.
void CinemaEventUndeadWedding::Walk(int32_t index, float dx, float rate, const char* sequence) {
    qzActorComponent* actor = m_undead[index];
    actor->m_speedScale = rate;
    const qzVec3 at = actor->GetOwnerPosition();
    actor->MoveTo(at.x + dx, at.y, at.z);
    actor->Play(sequence, -1);
}

void CinemaEventUndeadWedding::March() {
    for (int32_t i = 0; i < kUndead; ++i) Walk(i, kMarchRows[i].dx, kMarchRows[i].rate, kMarchRows[i].sequence);
}

void CinemaEventUndeadWedding::UpdateMarch() {
    // At most one cue a frame, in this order.
    if (Crossed(kLeapAt)) Leap();
    else if (Crossed(kMarchAt)) March();
    else if (Crossed(kGhostTimes[0]) || Crossed(kGhostTimes[1]) || Crossed(kGhostTimes[2])) {
        for (int32_t i = 0; i < kGhosts; ++i) {
            if (!Crossed(kGhostTimes[i])) continue;
            if (m_ghosts[i]) m_ghosts[i]->Release();
            break;
        }
    } else if (Crossed(kFlightAt)) {
        m_stateMachine.RequestState(kState_Flight);
    }

    // Starts after the march cue at 1.3667, so that arrival is asked about that walk and not about
    // actors who have not been sent anywhere yet.
    if (Time() >= kSettleFrom) {
        for (int32_t i = 0; i < kUndead; ++i) {
            if (!Arrived(m_undead[i])) continue;
            if (i == kHeadless) m_undead[i]->Play("headlessWallCollide", 1, kCollideSpeed);
            else if (i == 0) m_undead[i]->Play("attack", -1, kCollideSpeed);
            else m_undead[i]->Play("idle", -1);
        }
    }
    for (const float t : kWallTimes) {
        if (Crossed(t)) Debris::SpawnVignetteDirt(m_pEnv, Point("house_wall", m_loggedPoints[2]), kWallStrength);
    }
    qzActorComponent* headless = m_undead[kHeadless];
    // Once the single collision loop has played out, the actor turns back at the rate it already
    // had. The new goal also ends its arrived status, which stops the loop above from playing the
    // collision again on the next frame.
    if (Arrived(headless) && headless->m_anim->IsSequence("headlessWallCollide") && headless->m_anim->GetLoopsLeft() == 0) {
        Walk(kHeadless, kHeadlessReturn, headless->m_speedScale, "headlessWalk");
    }
}

void CinemaEventUndeadWedding::EnterFlight() {
    NPC* npcs[VignetteCast::kMaxNpcs] = {};
    const uint32_t count = VignetteCast::FindNpcs(m_pEnv, npcs);
    // Only the first kTownActors NPCs of the list are searched. A name not among them leaves its
    // slot null, and UpdateFlight skips it.
    const uint32_t searched = count < uint32_t(kTownActors) ? count : uint32_t(kTownActors);
    for (int32_t i = 0; i < kTownActors; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "npc%i", i);
        for (uint32_t n = 0; n < searched; ++n) {
            if (!npcs[n]->IsNamed(name)) continue;
            NPC* npc = VignetteCast::Keep(npcs[n]);
            // The NPC gets an actor component around its own sprite, which gives it the MoveTo and
            // speed scale that the flight needs.
            m_townActors[i] = new qzActorComponent(npc, npc->m_sprite);
            npc->AddComponent(m_townActors[i], true);
            break;
        }
    }
}

void CinemaEventUndeadWedding::UpdateFlight() {
    for (int32_t i = 0; i < kTownActors; ++i) {
        qzActorComponent* actor = m_townActors[i];
        const bool late = i == 2;
        if (!actor || !Crossed(late ? kLateStart : kTownStart)) continue;
        actor->m_speedScale = late ? kLateRate : kTownRates[i];
        const qzVec3 at = actor->GetOwnerPosition();
        actor->MoveTo(at.x - kTownWalk, at.y, at.z);
    }
    // Goes by time alone, so the chase starts even if some of the town actors are still running.
    if (Time() >= kChaseAt) m_stateMachine.RequestState(kState_Chase);
}

void CinemaEventUndeadWedding::Vanish(int32_t index) {
    qzActorComponent* actor = m_undead[index];
    // Only the sprite is hidden. The actor stays in m_undead, because UpdateChase goes on using
    // the slot. The two puffs, 0.6 and 2.2 above its position, cover its height.
    actor->m_anim->SetVisible(false);
    const qzVec3 at = actor->GetOwnerPosition();
    for (const qzVec3& offset : {kPoofLow, kPoofHigh}) {
        qzEntity::AddChild(m_pEnv->GetRootEntity(), AnimEffect::AnimEffectOfKind(m_pEnv, at + offset, 0));
    }
}

void CinemaEventUndeadWedding::UpdateChase() {
    if (Crossed(kChasePlaceAt)) {
        const qzVec3 chase = Point("enemies_chase", m_loggedPoints[3]);
        for (int32_t i = 0; i < kUndead; ++i) {
            // Lines the undead up to the right of the chase point, 3.2 apart. Actor 0 lands at
            // -0.1, actor 1 at 3.2 and actor 2 at 6.4 + 3.52 = 9.92, just beyond actor 3 at 9.6.
            float dx = kChaseSpacing * float(i);
            if (i == 0) dx -= 0.1f;
            if (i == 2) dx += 3.52f;
            m_undead[i]->m_ownerEntity->SetPosition(chase + qzVec3(dx, 0.0f, 0.0f));
        }
        // Has to follow the placement, since the goals are relative: actor 2 goes from 9.92 to
        // -7.68, measured from the chase point.
        for (int32_t i = 0; i < 3; ++i) Walk(i, -kChaseWalk, kChaseRates[i], "walk");
    }
    if (Time() >= kSettleFrom) {
        if (Arrived(m_undead[1])) m_undead[1]->Play("attack", 1);
        if (Arrived(m_undead[2])) m_undead[2]->Play("idle", -1);
    }
    for (int32_t i = 0; i < 2; ++i) {
        if (Crossed(kVanishTimes[i])) Vanish(i);
    }
    if (Crossed(kSecondLeapAt) && m_superSkeleton) {
        // Moved into place before the leap is requested, so that it starts 4.8 right of the chase
        // point.
        m_superSkeleton->SetPosition(Point("enemies_chase", m_loggedPoints[3]) + qzVec3(kSkeletonOffset, 0.0f, 0.0f));
        Leap();
    }
    if (Crossed(kRearAt)) {
        for (int32_t i = 3; i < kUndead; ++i) Walk(i, -kRearWalk, kRearRate, "walk");
    }
    if (Crossed(kAllAt)) {
        // Sends the rear group on from wherever its walk of 0.75 s has brought it, and actor 2
        // joins in. Actors 0 and 1 are left out because they have already vanished.
        for (int32_t i = 2; i < kUndead; ++i) Walk(i, -kAllWalk, kRearRate, "walk");
    }
    if (Crossed(kGroomTurnAt)) {
        if (m_groom) {
            m_groom->FaceRight();
            VignetteCast::PlayLoop(m_groom, "idle");
        } else {
            // The groom's absence is reported here, at his first cue, and not during the search,
            // which may still find him in a later frame.
            VignetteCast::LogMissing(m_loggedGroom, kVignette, "NPC \"groom\"");
        }
        if (qzAnimComponent* bride = VignetteCast::Sprite(m_bride)) bride->Play("walk", -1, kBrideWalkSpeed);
    }
    if (Crossed(kBrideTurnAt) && m_bride) {
        m_bride->FaceRight();
        VignetteCast::PlayLoop(m_bride, "idle");
    }
    if (Crossed(kGroomActsAt) && m_groom) {
        m_groom->FaceRight();
        // The save flag decides this too: a helped groom shakes his head, one left alone gets
        // excited.
        VignetteCast::PlayLoop(m_groom, Helped() ? "HeadShake" : "excited");
    }
    if (Crossed(kLaughAt) && m_superSkeleton && m_superSkeleton->m_pAnim) m_superSkeleton->m_pAnim->Play("laugh", -1, 1.0f);
}
