/*
 * Moves an NPC along a level spline one bezier at a time, with a second animation parented to it
 * as its load. The constructor reads the path and timings from the spawn point and asks for the
 * hidden state; from there the flying state enters itself again for the next leg, and the night
 * flag picks the ending. Entering a flight state sets the shared leg ends and the two tweens,
 * updating it advances them, and PlaceOnLeg turns both into a position. The final climb reuses the
 * same leg data without the path.
 */
#include "towns/NPCBehaviorKestrinCarry.h"

#include <cmath>
#include <cstdlib>

#include "media/PaletteManager.h"
#include "objects/AnimTile.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzLevel.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"
#include "qzSplineFormat.h"
#include "qzWorldManager.h"

namespace {
const qzVec3 kRiderDrop(-1.0f, 0.0f, 5.0f);
const qzVec3 kLift(-0.5f, 2.88f, 0.0f);
// Seconds into the pick-up: the load is set down at 0.6, the windows change at 1.5, and the
// lift-off follows after 2.25.
constexpr float kPickUpHold = 0.6f, kWindowsLight = 1.5f, kPickUpEnd = 2.25f;
// The door's second counts from the start of the lift-off, so it falls halfway through the
// two-second climb.
constexpr float kLiftTime = 2.0f, kDoorOpens = 1.0f;
constexpr uint32_t kQuadInOut = qzTween::kQuad * 4 + qzTween::kInOut;
constexpr uint32_t kParentAll = qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale |
                                qzRenderComponent::kSync_Rotation;

float Lerp(float a, float b, float t) { return a + (b - a) * t; }
}  // namespace

uint32_t NPCBehaviorKestrinCarry::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

// Length here is the straight distance between the leg's ends. With a time of 8, a leg of 5 on a
// path of 20 takes 8 * 5 / 20 = 2 seconds. The negated tests also turn away NaN, and returning
// early keeps a zero total out of the division.
float NPCBehaviorKestrinCarry::LegDuration(float time, const qzVec3& start, const qzVec3& end, float totalLength) {
    const float length = qzVec3Distance(start, end);
    if (!(length > 0.0f) || !(totalLength > 0.0f)) {
        qzLogOnce("kestrinCarry", "leg", "NPCBehaviorKestrinCarry: a leg of no length is flown at once\n");
        return 0.0f;
    }
    return time * length / totalLength;
}

NPCBehaviorKestrinCarry::NPCBehaviorKestrinCarry(NPC* npc, NPCTalkComponent* talk, qzAnimComponent* anim, tqEnv* env)
    : m_npc(npc), m_talk(talk), m_anim(anim), m_env(env), m_stateMachine(this) {
    m_rider = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_rider->SetAnb(kRiderBank);
    m_rider->Play("passedOutHeld", -1, 1.0f);
    // The load takes the hero's x and y offset and its own depth, so the two line up while it is
    // parented.
    if (m_anim) m_rider->m_localOffset = qzVec3(m_anim->m_localOffset.x, m_anim->m_localOffset.y, kRiderDepth);
    m_rider->SetParent(&m_npc->m_transform, kParentAll);
    m_rider->SetVisible(true);
    m_npc->AddComponent(m_rider, true);

    m_stateMachine.RequestState(kState_Hidden);
    m_night = qzWorldManager::s_currentState == kNightState ? 1 : 0;
    // Both ends start at the NPC's own place, so with no path the one leg it runs leaves it where
    // it stands.
    m_segmentStart = m_segmentEnd = m_npc->GetPosition();
    if (qzSpawnPoint* point = m_npc->m_spawnPoint) {
        const qzLevel* level = m_env ? m_env->GetLevel() : nullptr;
        if (const char* path = point->GetProperty("PATH")) m_path = level ? level->FindSpline(path) : nullptr;
        // A missing property keeps the member's default, while text that is no number reads as 0
        // through atof. A TIME of 0 makes the legs end at once.
        if (const char* v = point->GetProperty("TIME")) m_time = float(std::atof(v));
        if (const char* v = point->GetProperty("WAIT")) m_wait = float(std::atof(v));
        if (const char* v = point->GetProperty("START_WAIT")) m_startWait = float(std::atof(v));
    }
    if (m_anim && PaletteManager::Exists()) {
        const SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
        const int32_t palette = PlayerUtil::GetPlayerPaletteId(false, 0, slot.uPlayerType, slot.uPlayerArmor);
        if (qzTexture* texture = PaletteManager::Get()->GetPalette(palette, false)) m_anim->m_sprite.m_palette = texture;
    }
}

void NPCBehaviorKestrinCarry::RefreshAnims() {
    if (m_anim) m_anim->Update(0.0f);
    if (m_rider) m_rider->Update(0.0f);
}

void NPCBehaviorKestrinCarry::ShowBoth(bool visible) {
    if (m_anim) m_anim->SetVisible(visible);
    if (m_rider) m_rider->SetVisible(visible);
}

// With no path, or an index past its last bezier, the old leg ends stay in force.
void NPCBehaviorKestrinCarry::SetLeg(uint32_t index) {
    if (!m_path || index >= m_path->m_beziersCount) return;
    m_segmentStart = m_path->GetSegmentStart(index);
    m_segmentEnd = m_path->GetSegmentEnd(index);
}

// The tweens run from 0 to 1 as fractions of the leg, not as coordinates, so one pair serves a leg
// of any size. Both get the same duration and differ only in easing.
void NPCBehaviorKestrinCarry::StartTweens(float duration) {
    m_horizontal.m_start = m_vertical.m_start = 0.0f;
    m_horizontal.m_change = m_vertical.m_change = 1.0f;
    m_horizontal.Init(qzTween::kLinear, duration);
    m_vertical.Init(kQuadInOut, duration);
    if (!(duration > 0.0f)) {
        // Nothing to fly: the leg is over at once.
        m_horizontal.m_t = m_vertical.m_t = 1.0f;
        // The values are set as well as the times, because the end-of-leg test compares the
        // horizontal value with exactly 1.
        m_horizontal.m_value = m_vertical.m_value = 1.0f;
    }
}

// x and z follow the even tween, y the eased one. A quarter of the way through a leg 4 wide and 8
// high, h is 0.25 and v is 2 * 0.25 * 0.25 = 0.125, so the NPC has moved 1 across and 1 up.
void NPCBehaviorKestrinCarry::PlaceOnLeg() {
    const float h = m_horizontal.m_value, v = m_vertical.m_value;
    m_npc->SetPosition(qzVec3(Lerp(m_segmentStart.x, m_segmentEnd.x, h), Lerp(m_segmentStart.y, m_segmentEnd.y, v),
                              Lerp(m_segmentStart.z, m_segmentEnd.z, h)));
}

void NPCBehaviorKestrinCarry::SwitchTiles(const char* from, const char* to) {
    if (!m_env) return;
    // Looks at the root's direct children alone; the cast below rests on the object type test.
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (child->m_objectType != OBJECTTYPE_ANIM_TILE) return;
        auto* tile = static_cast<AnimTile*>(child);
        if (tile->m_pAnim && tile->m_pAnim->IsSequence(from)) tile->m_pAnim->Play(to, 1, 1.0f);
    });
}

// Meant to be called on every update: once a tile loops the hold, its loop count is no longer 0
// and it is passed over. The ended sequence's name is not checked, so whichever tile has run out
// takes the hold, up to the first kMaxTiles animated tiles.
void NPCBehaviorKestrinCarry::HoldTiles(const char* hold) {
    if (!m_env) return;
    int32_t seen = 0;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (child->m_objectType != OBJECTTYPE_ANIM_TILE || seen >= kMaxTiles) return;
        ++seen;
        auto* tile = static_cast<AnimTile*>(child);
        if (tile->m_pAnim && tile->m_pAnim->GetLoopsLeft() == 0) tile->m_pAnim->Play(hold, -1, 1.0f);
    });
}

void NPCBehaviorKestrinCarry::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
    case kState_Flying:
        if (m_anim) m_anim->Play("flyKestrin", -1, 1.0f);
        ShowBoth(true);
        SetLeg(uint32_t(m_segment));
        StartTweens(LegDuration(m_time, m_segmentStart, m_segmentEnd, m_path ? m_path->m_totalLength : 0.0f));
        break;
    case kState_StartWait:
        if (m_anim) m_anim->Play("flyKestrin", -1, 1.0f);
        ShowBoth(true);
        SetLeg(uint32_t(m_segment));
        // Shown waiting at the start of the leg, so the flight begins without a jump.
        m_npc->SetPosition(m_segmentStart);
        break;
    case kState_Hidden: ShowBoth(false); break;
    case kState_PickUp:
        if (m_anim) m_anim->Play("liftKestrinPickup", -1, 1.0f);
        if (m_rider) m_rider->Play("passedOutLifted", -1, 1.0f);
        break;
    case kState_LiftOff:
        if (m_anim) m_anim->Play("fly", -1, 1.0f);
        // The climb starts wherever the path ended and goes 0.5 left and 2.88 up; overwriting the
        // leg ends is fine here, as no path leg follows.
        m_segmentStart = m_npc->GetPosition();
        m_segmentEnd = m_segmentStart + kLift;
        StartTweens(kLiftTime);
        break;
    default: break;
    }
    RefreshAnims();
}

void NPCBehaviorKestrinCarry::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    const float t = m_stateMachine.GetStateTime();
    switch (m_stateMachine.GetState()) {
    case kState_Flying: {
        // Placed before the tweens advance, so the position shows the values reached on the update
        // before.
        PlaceOnLeg();
        m_horizontal.Advance(dt);
        m_vertical.Advance(dt);
        // The leg with index 4 is placed again after advancing, which puts the NPC exactly on that
        // leg's end before the state changes.
        if (m_segment == 4) PlaceOnLeg();
        // Both tweens must be finished. On a path of five beziers the index runs 0 to 4; the step
        // to 5 fails the test below and picks the ending. With no path the count is 0, so the
        // first leg is also the last.
        if (m_horizontal.m_value == 1.0f && m_vertical.IsDone()) {
            ++m_segment;
            const int32_t legs = m_path ? int32_t(m_path->m_beziersCount) : 0;
            if (m_segment < legs) {
                m_stateMachine.RequestState(kState_Flying);  // entered again for the next leg
            } else {
                m_stateMachine.RequestState(m_night ? kState_PickUp : kState_Gone);
            }
        }
        break;
    }
    case kState_StartWait:
        if (t > m_startWait) m_stateMachine.RequestState(kState_Flying);
        break;
    case kState_Hidden:
        ShowBoth(false);
        // A START_WAIT of 0 skips the visible wait and goes straight from hidden to flying.
        if (t > m_wait) m_stateMachine.RequestState(m_startWait != 0.0f ? kState_StartWait : kState_Flying);
        break;
    case kState_PickUp:
        if (m_stateMachine.HasStateTimeCrossed(kPickUpHold)) {
            if (m_anim) m_anim->Play("liftKestrinIdle", -1, 1.0f);
            if (m_rider) {
                // The hero's place is read first, then the load is cut loose with its offset
                // cleared, so that the climb does not carry it along. A hero at (10, 2, 0) leaves
                // it at (9, 2, 5).
                const qzVec3 at = m_anim ? m_anim->m_position : m_npc->GetPosition();
                m_rider->m_localOffset = qzVec3();
                m_rider->SetParent(nullptr, kParentAll);
                m_rider->m_position = at + kRiderDrop;
                m_rider->m_scale = qzVec3(1.0f, 1.0f, 1.0f);
                m_rider->Play("passedOut", -1, 1.0f);
            }
        }
        if (m_stateMachine.HasStateTimeCrossed(kWindowsLight)) SwitchTiles("windowIdle", "windowLight");
        HoldTiles("windowLightHold");
        if (t > kPickUpEnd) m_stateMachine.RequestState(kState_LiftOff);
        break;
    case kState_LiftOff:
        m_horizontal.Advance(dt);
        m_vertical.Advance(dt);
        PlaceOnLeg();
        // The sequence test keeps the teleport from starting over on each update after the climb
        // is done. Its single loop running out then hides the hero.
        if (m_vertical.m_value == 1.0f && m_anim && !m_anim->IsSequence("teleportOut")) m_anim->Play("teleportOut", 1, 1.0f);
        if (m_anim && m_anim->GetLoopsLeft() == 0 && m_anim->m_visible) m_anim->SetVisible(false);
        if (m_stateMachine.HasStateTimeCrossed(kDoorOpens)) SwitchTiles("doorIdle", "doorOpen");
        // No further state is requested from here, so the opened door goes on being held.
        HoldTiles("doorOpenHold");
        break;
    case kState_Gone:
        if (m_anim) m_anim->SetVisible(false);
        break;
    default: break;
    }
    RefreshAnims();
}

void NPCBehaviorKestrinCarry::Update(float dt) {
    m_stateMachine.Update(dt);
    m_sound.Update(dt);
}
