/*
 * Drives an encounter's marker as it stands, wanders from node to node and vanishes. StartWander
 * sets a number of hops and requests kNextHop, which claims a free neighbouring node and sets the
 * walk target; kWalking steps there and returns to kNextHop until no hops are left. The m_occupied
 * flags on the node items are shared between markers and keep two of them from picking the same
 * node. States without a case of their own here fall through to MapMarker.
 */
#include "frontend/MapEncounterMarker.h"

#include <algorithm>
#include <cmath>

#include "combat/AnimEffect.h"
#include "frontend/LevelMapEnv.h"
#include "frontend/MapNodeItem.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzEnv.h"
#include "qzMath.h"
#include "qzMenuManager.h"
#include "qzRandom.h"
#include "qzSoundEmitter.h"
#include "save/SaveManager.h"

namespace {
constexpr int32_t kSoundScene = 0;
constexpr qzVec3 kVanishOffset{0.0f, 0.8f, 0.0f};
constexpr float kSway = 1.0f;  // units per second
}  // namespace

MapEncounterMarker::MapEncounterMarker(qzEnv* env, qzMenuManager* menu, const char* bank, const char* sequence,
                                       uint32_t record, uint8_t staysPut, qzRenderPass* pass, float depth)
    : MapMarker(env, bank, sequence, nullptr, pass, depth), m_menu(menu), m_record(record), m_staysPut(staysPut) {
    // Replaces the hero key that the base constructor has just set.
    m_sequenceEntry.m_sortKey = kEncounterKey;
    m_stateMachine.RequestState(kStanding);
}

MapNodeItem* MapEncounterMarker::PickWanderTarget(const qzMenuManager& menu, const MapNodeItem* item,
                                                   uint32_t avoidKey) {
    MapNodeItem* free[4] = {};
    uint32_t count = 0;
    for (int32_t dir = kMenuInput_Up; dir <= kMenuInput_Right; ++dir) {
        QZ_ASSERT_TEXT(dir < kMenuInputDirCount, "dir < kMenuInputDirCount");
        const int32_t link = item->m_action->GetLink(dir);
        if (!link) continue;
        MapNodeItem* neighbour = dynamic_cast<MapNodeItem*>(menu.FindItem(link));
        // An avoidKey of 0 excludes nothing, as zero links are skipped above. A neighbour linked
        // in two directions is entered twice and so is twice as likely to be drawn.
        if (!neighbour || neighbour->m_nodeState == MapNodeItem::kLockClosed || neighbour->m_occupied ||
            static_cast<uint32_t>(neighbour->m_key) == avoidKey)
            continue;
        free[count++] = neighbour;
    }
    // Leaving here keeps the remainder below from dividing by zero. With three free nodes a draw
    // of 7 picks index 1.
    if (!count) return nullptr;
    const uint32_t draw = qzRandomInt();
    return free[draw % count];
}

// Without a save manager the play time counts as 0, so the guarded record still keeps off its
// node. The ban ends once 1500 s are reached.
uint32_t MapEncounterMarker::AvoidKey() const {
    if (m_record != kGuardedRecord) return 0;
    SaveManager* save = SaveManager::GetIfExists();
    const double playTime = save ? save->GetActiveRecord().fPlayTime : 0.0;
    return playTime < kGuardedPlayTime ? kGuardedNodeKey : 0;
}

void MapEncounterMarker::StartWander() {
    if (m_staysPut) return;
    const uint32_t draw = qzRandomInt();
    // kNextHop takes one off before each walk, so a count of 2 gives two walks: 2 to 1, walk, 1 to
    // 0, walk, stand.
    m_hopsLeft = static_cast<uint8_t>(2 + draw % 2);
    m_stateMachine.RequestState(kNextHop);
}

// A marker destroyed before it has vanished may still be in the screen's live list, which must not
// keep a pointer to it.
MapEncounterMarker::~MapEncounterMarker() { m_liveNode.Unlink(); }

// A vanishing marker does not count as busy even if an arrival has been requested for it.
bool MapEncounterMarker::IsBusy() { return GetState() != kVanishing && MapMarker::IsBusy(); }

void MapEncounterMarker::OnStateEnter() {
    const int32_t state = GetState();
    switch (state) {
        case kStanding: {
            const int32_t from = m_stateMachine.GetPreviousState();
            // A marker free to wander sways only after a walk or a failed hop, not after it has
            // just appeared; one that stays put sways whenever it stands.
            m_swaying = m_staysPut || from == kWalking || from == kNextHop;
            m_anim->m_speed = 1.0f;
            break;
        }
        case kWalking:
            m_anim->m_speed = 2.0f;  // the hopping gait
            // Drops what is left of the sway, so that the sprite walks centred on the marker's
            // position.
            SetSpriteOffset(0.0f, m_anim->m_localOffset.y);
            break;
        case kHopping: m_anim->m_speed = 4.0f; break;
        case kSurprised: m_emitter->Play(kSoundScene, kSurprisedSound); break;
        case kAppearing:
            m_emitter->Play(kSoundScene, m_staysPut ? kAppearStaysPutSound : kAppearSound);
            MapMarker::OnStateEnter();
            break;
        default: MapMarker::OnStateEnter(); break;
    }
}

void MapEncounterMarker::OnStateUpdate() {
    const float t = StateTime();
    switch (GetState()) {
        case kStanding:
            if (m_swaying) {
                float x = m_anim->m_localOffset.x + (IsFacingLeft() ? -kSway : kSway) * Dt();
                if (x < -kSwayLimit || x > kSwayLimit) {
                    // Clamping before the turn matters: from 0.53 a step of 0.016 back would still
                    // lie beyond 0.5, and the marker would turn again on the next frame.
                    x = std::min(kSwayLimit, std::max(-kSwayLimit, x));
                    FlipFacing();
                    m_anim->Restart(-1, m_anim->GetSpeed());
                }
                SetSpriteOffset(x, m_anim->m_localOffset.y);
            }
            break;
        case kWalking:
            if (StepToward(kWalkSpeedX, kWalkSpeedY, Dt()))
                m_stateMachine.RequestState(m_hopsLeft ? kNextHop : kStanding);
            break;
        case kNextHop: {
            if (m_hopsLeft) --m_hopsLeft;
            // After a walk the marker stands 0.75 to the right of its node, which is within the
            // range of 1.0, so the search finds the node it is on.
            qzMenuItem* nearest = LevelMapEnv::FindNearestNode(*m_menu, GetPosition(), kNearestNodeRange);
            MapNodeItem* here = dynamic_cast<MapNodeItem*>(nearest);
            if (here) here->m_occupied = 0;
            MapNodeItem* next = here ? PickWanderTarget(*m_menu, here, AvoidKey()) : nullptr;
            if (!next) {
                // Nowhere free to go: the marker stays on its node.
                if (here) here->m_occupied = 1;
                m_hopsLeft = 0;
                m_stateMachine.RequestState(kStanding);
                break;
            }
            // The node is claimed on departure, not on arrival, so another marker choosing during
            // the walk already passes it over.
            next->m_occupied = 1;
            const qzVec3 to = next->GetPosition();
            SetWalkTarget(to.x + LevelMapEnv::kHeroOffsetX, to.y, GetPosition().z);
            break;
        }
        case kSurprised:
            FaceRight();
            // The sine swings between -0.9 and 0.1 and is cut off at -0.25, so the sprite stays to
            // the left of its place, between -0.9 and -0.25.
            SetSpriteOffset(std::min(-0.25f, std::sin(-t * 4.0f * kPi) * 0.5f - 0.4f), m_anim->m_localOffset.y);
            break;
        case kVanishing:
            SetSpriteOffset(qzRandomRange(-kShake, kShake), m_anim->m_localOffset.y);
            if (m_stateMachine.HasStateTimeCrossed(kVanishTime) && !IsDead()) {
                m_emitter->Play(kSoundScene, kVanishSound);
                if (m_env) {
                    qzVec3 at = GetPosition() + kVanishOffset;
                    AnimEffect* effect = AnimEffect::AnimEffectOfKind(m_env, at, 0);
                    // The effect hangs from the root entity and not from this marker, which is
                    // killed just below.
                    qzEntity::AddChild(m_env->GetRootEntity(), effect);
                }
                Kill();
                // Both list nodes are unlinked at once, so neither list holds the marker between
                // its kill and its destruction.
                m_sequenceEntry.m_node.Unlink();
                m_liveNode.Unlink();
            }
            break;
        default: MapMarker::OnStateUpdate(); break;
    }
}
