// The harder variant's sky arena: the deck collapses under the airship's fire, everyone falls into the room
// below through clouds onto skiffs, and the boss hops and lunges from skiff to skiff while it keeps clouds and
// skiffs drifting through the room and calls its airship back at half health.
#include <algorithm>
#include <cmath>

#include "bosses/PropellerOstrelBoat.h"
#include "bosses/PropellerOstrelBoss.h"
#include "objects/BreakBlock.h"
#include "objects/FlyingSkiff.h"
#include "objects/TorvashCloud.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"

namespace propeller_ostrel_sky {
// Curve and easing direction share one number, the curve times four plus the direction, which is
// the form StartTween takes here. The ease-out variant has no constant and is put together where
// it is needed.
constexpr uint32_t kQuadIn = 4 * qzTween::kQuad + qzTween::kIn;
constexpr uint32_t kQuadInOut = 4 * qzTween::kQuad + qzTween::kInOut;
constexpr float kCatchHalfWidth = 400.0f, kCatchHalfHeight = 4.0f;
// Measured from a room's bottom down to a floor's centre. With a half height of 4, the tops lie 4
// and 8.8 below the room, so the first floor is the one met first.
constexpr float kCatchDrop = 8.0f, kLowCatchDrop = 12.8f;
constexpr uint32_t kCatchCategory = 0x20, kLowCatchCategory = 1;
// Used twice: as the time scale during the collapse, and as the state time after which UpdateSky
// sets the scale back to 1. Changing it alters both the speed and the length of the effect.
constexpr float kSlowMotion = 0.2f;
// A hero who stayed above the hole holds the camera, and so the collapse, for ever: the boss goes on without him.
constexpr float kCollapseWatchLimit = 5.0f;
constexpr float kSkyGravityScale = 0.4f, kLungeGravityScale = 0.7f;
constexpr int32_t kFallingHeroState = 4;
constexpr float kHeroShield = 1.25f;
constexpr float kViewCatchUp = 70.0f;  // units a second
constexpr int32_t kMaxBlocks = 60;
constexpr int32_t kFirstClouds = 15;
constexpr int32_t kFirstSkiffs = 4;
constexpr float kSkiffBelowCentre = 12.0f, kSkiffLowered = 4.8f, kSkiffClearance = 1.6f;
constexpr int32_t kMaxSkiffs = 256;
constexpr float kSkyLayerTop = 32.0f, kSkyLayerRise = 2.5f;
constexpr float kHopBand = 4.8f, kHopReach = 9.6f, kHopSettle = 2.4f;
constexpr float kFallMargin = 0.16f;
constexpr float kReturnDrop = 35.2f;
// Vertical speed and acceleration of the skiffs already in the room, by their shuffled lane value.
constexpr float kSkiffRise[4][2] = {{3.75f, -0.9f}, {3.0f, -0.6f}, {3.25f, -0.75f}, {3.0f, -0.9f}};

bool Active(const Player* player) { return player && player->IsActive(); }

// Mixes by swapping random pairs, four attempts a round, so the entries stay a permutation of what
// came in. An attempt that draws the same index twice does nothing. The count must be above zero
// because it is a divisor.
void Shuffle(int32_t* order, int32_t count, int32_t rounds) {
    for (int32_t round = 0; round < rounds; ++round) {
        for (int32_t attempt = 0; attempt < 4; ++attempt) {
            const int32_t a = int32_t(qzRandomInt() % uint32_t(count));
            const int32_t b = int32_t(qzRandomInt() % uint32_t(count));
            if (a != b) std::swap(order[a], order[b]);
        }
    }
}
}  // namespace propeller_ostrel_sky
namespace pos = propeller_ostrel_sky;

// Builds the floors once: an existing first floor, or a missing level, ends the call early.
// CollapseDeck later moves these same bodies under the lower room instead of making new ones.
void PropellerOstrelBoss::MakeCatchFloors() {
    qzLevel* level = m_env->GetLevel();
    if (!level || m_catchFloor) return;
    // The first floor is a death area for whoever falls on it: the heroes, not the boss that made it, whose
    // fall out of the sky passes it on the way back.
    m_enemyFlags |= kFlagIgnoreDeathAreas;
    // Kept as a member because CollapseDeck stretches this box downwards for the camera, and
    // MakeSkiff compares against its centre.
    m_upperRoom = Room();
    const float cx = m_upperRoom.m_centre.x;
    const float bottom = m_upperRoom.m_centre.y - m_upperRoom.m_halfExtents.y;
    qzBox box;
    box.m_halfExtents = qzVec3(pos::kCatchHalfWidth, pos::kCatchHalfHeight, 1.0f);
    box.m_centre = qzVec3(cx, bottom - pos::kCatchDrop, 0.0f);
    m_catchFloor = level->AddBoxBody(pos::kCatchCategory, nullptr, box);
    if (!SessionManager::IsNameCodeOn(kOneCatchFloorCode)) {
        box.m_centre.y = bottom - pos::kLowCatchDrop;
        m_lowCatchFloor = level->AddBoxBody(pos::kLowCatchCategory, nullptr, box);
    }
}

// Makes a skiff that stands still, in its sinking state, with no speed or acceleration. The
// callers set the mode and any speed on the returned pointer afterwards, so a value they leave out
// stays at zero.
FlyingSkiff* PropellerOstrelBoss::MakeSkiff(const qzVec3& at) {
    // The flag is 1 left of the room's centre and 0 on it or to the right, handed over in all
    // three components of the vector.
    const float f = at.x < m_upperRoom.m_centre.x ? 1.0f : 0.0f;
    auto* skiff = new FlyingSkiff(static_cast<tqEnv*>(m_env), nullptr, at, qzVec3(f, f, f));
    skiff->m_cullMode = 0;
    if (qzPhysicsCharacter* body = skiff->GetBody()) body->SetAcceleration(qzVec3());
    skiff->m_velocity = qzVec3();
    skiff->m_stateMachine.RequestState(FlyingSkiff::kState_Sinking);
    qzEntity::AddChild(m_env->GetRootEntity(), skiff);
    return skiff;
}

// Runs once on entering the collapse. It sends the boss up and away, drops the heroes, opens the
// deck, moves the catch floors and fills the lower room, so that there is something to land on
// when the fall ends.
void PropellerOstrelBoss::CollapseDeck() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    Play("flyingIdle", -1);
    StartTween(m_moveTweenX, pos::kQuadInOut, 1.0f);
    StartTween(m_moveTweenY, 4 * qzTween::kQuad + qzTween::kOut, 1.4f);
    m_moveFrom = GetPosition();
    m_moveTo = m_anchorHighRight + qzVec3(19.2f, 19.2f + 0.5f, 0.0f);
    FaceX(m_moveTo.x);
    // The boss is moved by writing its position each frame, so gravity and leftover speed must be
    // off or they would pull against the tween.
    SetGravity(0.0f);
    SetVelocity(0.0f, 0.0f);

    // A hero sent falling holds the view's height at first, then it drops after him faster than he falls.
    const float viewY = env->m_camera ? env->m_camera->GetViewRect().m_centre.y : GetPosition().y;
    for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
        Player* player = PlayerUtil::GetPlayerActive(i);
        if (!pos::Active(player)) continue;
        // Granted before the state check, so a hero who is already falling gets the shield as well
        // but keeps the anchor he has.
        player->ExtendInvincibility(pos::kHeroShield);
        if (player->GetState() == pos::kFallingHeroState) continue;
        player->RequestState(pos::kFallingHeroState);
        player->m_anchorPos = qzVec3(GetPosition().x, viewY, GetPosition().z);
        player->m_anchorGliding = 0;
        player->m_anchorXFirst = 1;
        player->m_anchorSpeedY = pos::kViewCatchUp;
    }
    if (PropellerOstrelBoat* ship = GetShip()) {
        // Ceasing fire first: on a ship that was not firing it would call the ship back to hover.
        ship->SetFiring(false, 0.0f);
        ship->StartSinking();
        // UpdateSkyArena fetches this ship again through GetShip at half health, so it has to
        // outlast its departure.
        ship->m_keepAfterLeaving = true;
    }
    qzLayerManager* layers = env->GetLayerManager();
    if (layers) {
        const int32_t upper = layers->FindLayer(kUpperSkyLayer);
        if (upper >= 0) layers->SetLayerVisible(upper, false);
    }
    m_laneHunt = true;
    m_cloudSpeed = 20.0f;
    m_gravityScale = pos::kSkyGravityScale;
    // The camera now spans both rooms, so it follows the fall.
    m_upperRoom.SetMin(m_lowerRoom.GetMin());
    if (qzGameCamera* camera = env->m_camera) {
        camera->SetOverrideBounds(m_upperRoom);
        camera->SetOverrideActive(true);
        camera->AddShake(20.0f, 1.0f);
    }
    Sound(417);
    env->m_timeScale = pos::kSlowMotion;

    int32_t blocks = 0;
    // Throws up to 60 live blocks, each with a random sideways speed from -30 to 30 and an upward
    // speed from 20 to 60.
    env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (blocks >= pos::kMaxBlocks || child->IsDead() || child->m_objectType != OBJECTTYPE_BREAK_BLOCK) return;
        ++blocks;
        auto* block = static_cast<BreakBlock*>(child);
        if (qzSpawnPoint* point = block->m_spawnPoint) point->m_objectValues[0] = 1.0f;
        block->m_cullMode = 5;
        block->Launch(qzRandomFloat(1.0f) * 60.0f - 30.0f, qzRandomFloat(1.0f) * 40.0f + 20.0f, 0.0f);
    });
    if (qzLevel* level = env->GetLevel()) {
        const int32_t slot = level->FindCollisionLayer(kDeckCollisionLayer);
        // The bodies stay in the level with both filter values cleared, so the deck stops
        // colliding without being removed. A layer that was not found gives a negative slot and
        // the loop does not run.
        for (int32_t i = 0; slot >= 0 && i < level->m_collisionBodyCount[slot]; ++i) {
            if (qzPhysicsComponent* body = level->m_pCollisionBodies[slot][i]) body->SetFilter(0, 0);
        }
    }

    const qzVec3 lmin = m_lowerRoom.GetMin(), lmax = m_lowerRoom.GetMax();
    const float L = lmin.x, R = lmax.x, B = lmin.y, T = lmax.y;
    // Stacks the clouds downwards in steps of 3.2 with a random offset: the first lies 8 to 9.6
    // under the room's top, the fifteenth 52.8 to 54.4 under it. The x is random over the full
    // width.
    for (int32_t i = 0; i < pos::kFirstClouds; ++i) {
        const float x = L + qzRandomFloat(1.0f) * (R - L);
        const float y = T - 6.4f - (1.6f + 1.6f * qzRandomFloat(1.0f)) - 3.2f * float(i);
        qzEntity::AddChild(env->GetRootEntity(), new TorvashCloud(env, qzVec3(x, y, 0.0f)));
    }
    // Left under the upper room, the floor would stop the heroes halfway down. Only the height
    // changes; the x is kept.
    if (m_catchFloor) m_catchFloor->SetPosition(qzVec3(m_catchFloor->GetPosition().x, B - pos::kCatchDrop, 0.0f));
    if (m_lowCatchFloor && !SessionManager::IsNameCodeOn(kOneCatchFloorCode)) {
        m_lowCatchFloor->SetPosition(qzVec3(m_lowCatchFloor->GetPosition().x, B - pos::kLowCatchDrop, 0.0f));
    }
    m_deckCollapsed = true;

    const float halfView = env->m_camera ? env->m_camera->GetViewRect().m_halfExtents.y : 0.0f;
    // Twelve below the centre of a view resting on the room's bottom; a view of 24 or less would put the lowest
    // skiff under the room, inside the deadly catch floor, so the row is raised to keep it above the bottom.
    const float skiffY = std::max(B + halfView - pos::kSkiffBelowCentre, B + pos::kSkiffLowered + pos::kSkiffClearance);
    // Spreads the row evenly between margins of 4.96. In a room from 0 to 80 the skiffs stand at x
    // 4.96, 28.32, 51.68 and 75.04. With skiffY at 6.4 their heights are 1.6, 6.4, 4.8 and 6.4.
    for (int32_t i = 0; i < pos::kFirstSkiffs; ++i) {
        float y = skiffY;
        if (i == 0) y -= pos::kSkiffLowered;
        if (i == 2) y -= 1.6f;
        FlyingSkiff* skiff = MakeSkiff(qzVec3(L + 4.96f + (R - L - 9.92f) * float(i) / 3.0f, y, 0.0f));
        skiff->m_airshipMode = false;
    }
    // Has to follow the loop, since the searches can only find skiffs that exist. The entry flight
    // picks one of these two as its goal.
    qzEntityRef::Set(&m_rightSkiff, FindRightmostSkiff());
    qzEntityRef::Set(&m_leftSkiff, FindLeftmostSkiff());
}

// Gives the point to land on, checked anew on each call because a skiff can die while the boss is
// heading for it. The type test protects the cast below it.
qzVec3 PropellerOstrelBoss::SkiffTarget(const qzEntityRef& skiff) const {
    const qzEntity* entity = skiff.Get();
    if (entity && !entity->IsDead() && entity->m_objectType == OBJECTTYPE_FLYING_SKIFF) {
        return static_cast<const FlyingSkiff*>(entity)->GetRiderPosition();
    }
    // No skiff left to aim at: the point a falling hero is caught at.
    qzVec3 out = GetPosition();
    GetSkiffLandingPoint(out);
    return out;
}

// Does the one-time set-up of a sky state; UpdateSky then runs that state frame by frame. The
// first landing goes through collapse, skiff phase, entry flight, drop and laugh. After a fall it
// goes through fallen out, hidden, return and drop.
void PropellerOstrelBoss::EnterSky(int32_t state) {
    const qzVec3 lmin = m_lowerRoom.GetMin(), lmax = m_lowerRoom.GetMax();
    const float cx = m_lowerRoom.m_centre.x, cy = m_lowerRoom.m_centre.y;
    const float h = m_pBody ? m_pBody->GetHalfExtents().y : 0.0f;
    switch (state) {
        case kStateCollapse: CollapseDeck(); break;
        case kStateSkiffPhase: {
            if (qzGameCamera* camera = m_env->m_camera) {
                qzBox bounds;
                bounds.SetMin(lmin);
                // The top of the bounds is the room's centre, so the camera is held to the lower
                // half of the lower room.
                bounds.SetMax(qzVec3(lmax.x, cy, lmax.z));
                camera->SetOverrideBounds(bounds);
            }
            // Only the first four places are shuffled and the others hold 0, so a fifth or sixth
            // skiff gets the same speeds as the one that drew 0.
            for (int32_t i = 0; i < kLaneCount; ++i) m_laneOrder[i] = i < 4 ? i : 0;
            pos::Shuffle(m_laneOrder, 4, 2);
            int32_t k = 0;
            m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                if (k >= pos::kMaxSkiffs || child->IsDead() || child->m_objectType != OBJECTTYPE_FLYING_SKIFF) return;
                auto* skiff = static_cast<FlyingSkiff*>(child);
                skiff->m_needsView = skiff->m_airshipMode = true;
                // A seventh and later skiff have no lane: they keep their speeds.
                if (k < kLaneCount) {
                    const int32_t v = m_laneOrder[k];
                    if (v <= 3) {
                        // The speed points up and the acceleration down, so the skiffs rise, slow
                        // and sink again, out of step with each other. By these numbers alone,
                        // value 0 turns after 3.75 / 0.9, about 4.2 seconds, and value 1 after 5.
                        skiff->m_velocity.y = pos::kSkiffRise[v][0];
                        skiff->m_acceleration.y = pos::kSkiffRise[v][1];
                    }
                }
                ++k;
            });
            m_cloudSpeed = 45.0f;
            m_skiffsEnabled = m_cloudsEnabled = true;
            m_slowClouds = false;
            m_skiffPhase = true;
            // This state only prepares the room: it asks for the next one while it is being
            // entered.
            RequestState(kStateEntryFlight);
            break;
        }
        case kStateEntryFlight: {
            Play("flyingIdle", -1);
            StartTween(m_moveTweenX, pos::kQuadInOut, 1.4f);
            StartTween(m_moveTweenY, 4 * qzTween::kQuad + qzTween::kOut, 1.6f);
            m_moveFrom = qzVec3(cx, cy + 12.8f, GetPosition().z);
            // The boss comes in on the side away from the nearest hero. With a hero right of the
            // centre it starts 20.8 to the left and aims at the left skiff; otherwise, or with no
            // hero, it uses the right.
            qzEntityRef::Assign(&m_targetSkiff, &m_rightSkiff);
            const Player* nearest = PlayerUtil::GetNearestActivePlayer(GetPosition());
            if (nearest && nearest->GetPosition().x > cx) {
                m_moveFrom.x = cx - 20.8f;
                qzEntityRef::Assign(&m_targetSkiff, &m_leftSkiff);
            } else {
                m_moveFrom.x = cx + 20.8f;
            }
            SetPosition(m_moveFrom);
            // Used here only for the facing, because UpdateSky works out the goal again before its
            // first move. Adding h puts the feet, not the body's centre, on the rider's point.
            m_moveTo = SkiffTarget(m_targetSkiff) + qzVec3(0.3f, h, 0.0f);
            FaceX(m_moveTo.x);
            SetGravity(0.0f);
            SetVelocity(0.0f, 0.0f);
            break;
        }
        case kStateEntryDrop:
        case kStateReturnDrop:
            // The flight ran without gravity, so the drop needs a starting speed and gravity
            // switched back on to bring the boss into contact with the skiff.
            SetVelocity(0.0f, -5.0f);
            SetGravity(kGravity * m_gravityScale);
            break;
        case kStateLandingLaugh:
            Play("attackLaugh", -1);
            Sound(365);
            Player::FaceTowardX(this);
            SetGravity(kGravity * m_gravityScale);
            break;
        case kStateSkiffIdle:
            Play("idle", -1);
            SetGravity(kGravity * m_gravityScale);
            SetHit(kContactHit);
            m_deflectBombs = false;
            // UpdateSky reads this count to shorten the wait before the next attack, so it must
            // start from zero on each visit.
            m_hitCount = 0;
            break;
        case kStateSkiffHop:
            Play("flyingIdle", -1);
            qzEntityRef::Set(&m_targetSkiff, FindSkiffBelowViewTop(kLandingMargin));
            // Flags from an earlier hop would carry its damping and its climbing direction into
            // this one.
            m_hopDamping = m_hopClimbing = m_hopAccelRight = false;
            break;
        case kStateFallenOut:
            Play("flyingIdle", -1);
            m_windSource.Unregister();
            SetParticlesOn(m_windParticles, false);
            m_moveFrom = GetPosition();
            // Start and goal share the same x, so the boss sinks straight down, and UpdateSky ends
            // the state once it is out of view.
            m_moveTo = m_moveFrom - qzVec3(0.0f, pos::kReturnDrop, 0.0f);
            StartTween(m_moveTweenX, pos::kQuadInOut, 2.4f);
            StartTween(m_moveTweenY, 4 * qzTween::kQuad + qzTween::kOut, 2.8f);
            SetGravity(0.0f);
            SetVelocity(0.0f, 0.0f);
            break;
        case kStateHidden: m_pAnim->SetVisible(false); break;
        case kStateReturnToSkiff: {
            m_pAnim->SetVisible(true);
            qzEntityRef::Set(&m_targetSkiff, FindSkiffBelowViewTop(kLandingMargin));
            const qzVec3 rider = SkiffTarget(m_targetSkiff);
            // Starts 4.8 above the room's top and up to 6.4 to either side of the chosen skiff, so
            // the descent slants in.
            m_moveFrom = qzVec3(rider.x + qzRandomRange(-6.4f, 6.4f), lmax.y + 4.8f, GetPosition().z);
            SetPosition(m_moveFrom);
            m_moveTo = rider + qzVec3(0.0f, h, 0.0f);
            FaceX(m_moveTo.x);
            StartTween(m_moveTweenX, pos::kQuadInOut, 1.4f);
            StartTween(m_moveTweenY, 4 * qzTween::kQuad + qzTween::kOut, 1.8f);
            SetGravity(0.0f);
            SetVelocity(0.0f, 0.0f);
            break;
        }
        default: break;
    }
}

// Flies the boss to a skiff by setting its acceleration, not its position. There are three cases:
// blocked from above, above the landing height, and below it. Touching ground ends the hop before
// any steering is done.
void PropellerOstrelBoss::UpdateSkiffHop() {
    const float dt = m_frameDt;
    const float h = m_pBody ? m_pBody->GetHalfExtents().y : 0.0f;
    // A target that died during the hop is replaced at once, and damping is dropped because it
    // belonged to the old approach.
    if (!m_targetSkiff.Get() || m_targetSkiff.Get()->IsDead()) {
        m_hopDamping = false;
        qzEntityRef::Set(&m_targetSkiff, FindSkiffBelowViewTop(kLandingMargin));
    }
    // Read again each frame because the skiff keeps moving.
    m_landingPoint = SkiffTarget(m_targetSkiff);
    const qzVec3 P = m_landingPoint, at = GetPosition();
    float factor = 1.0f;
    bool right = false;
    if (OnGround()) {
        RequestState(kStateIdle);
        return;
    }
    qzVec3 v = Velocity();
    float gravity = 0.0f;
    const uint8_t touching = m_pBody ? m_pBody->m_touchingFlags : 0;
    if ((touching & kTouching_Up) && P.y > at.y) {
        if (!m_hopClimbing) {
            // Something overhead blocks the way up, so the boss slides sideways, towards the
            // room's centre. The direction is chosen on first contact and then held, which stops
            // it jittering about the centre line; a wall on the right turns it left.
            m_hopClimbing = true;
            m_hopDamping = false;
            m_hopAccelRight = at.x < m_lowerRoom.m_centre.x;
        } else if (touching & kTouching_Right) {
            m_hopAccelRight = false;
        }
        right = m_hopAccelRight;
    } else if (m_hopClimbing = false; P.y + h < at.y) {
        // Above the landing height: glide in over the skiff.
        m_hopDamping = false;
        if ((touching & (kTouching_Left | kTouching_Right)) && m_targetSkiff.Get()) {
            qzEntityRef::Set(&m_targetSkiff, FindSkiffBelowViewTop(kLandingMargin));
        }
        // A boss still rising is braked hard at -80; one already falling gets no vertical
        // acceleration unless it is near the skiff.
        gravity = v.y > 0.0f ? -80.0f : 0.0f;
        right = at.x < P.x;
        // Within 4.8 sideways, the push grows to 25 * 5 = 125 and the boss is also pulled down at
        // 30. Within 2.4, and slower than 10, the push and the sideways speed are both zeroed so
        // that it falls straight onto the skiff.
        if (at.y > P.y && std::fabs(at.x - P.x) < pos::kHopBand) {
            gravity = -30.0f;
            factor = 5.0f;
        }
        if (std::fabs(at.x - P.x) < pos::kHopSettle && std::fabs(v.x) < 10.0f) {
            factor = 0.0f;
            v.x = 0.0f;
        }
    } else {
        // Below it: rise, drifting away from the nearest hero but not too far from the skiff.
        const float px = PlayerUtil::GetNearestActivePlayerPosX(at.x).x;
        // With the skiff at x 50, the boss at 61 and a hero at 40, fleeing means going right, but
        // 61 is past 59.6, so it turns back left. Damping then stays on until another case clears
        // it.
        if (px < at.x) {
            right = true;
            if (at.x > P.x + pos::kHopReach) right = false, m_hopDamping = true;
        } else {
            right = false;
            if (at.x <= P.x - pos::kHopReach) right = true, m_hopDamping = true;
        }
        gravity = 20.0f;
    }
    if (qzPhysicsCharacter* body = m_pBody ? m_pBody->AsCharacter() : nullptr) {
        body->SetAcceleration(qzVec3((right ? 25.0f : -25.0f) * factor, gravity, 0.0f));
    }
    // Takes off a share of the speed that depends on the frame time: at 0.02 seconds, 24 percent.
    // The clamps come after it, so they bound the speed that is finally set.
    if (m_hopDamping) v.x -= 12.0f * v.x * dt;
    v.x = std::clamp(v.x, -15.0f, 15.0f);
    v.y = std::clamp(v.y, -25.0f, 25.0f);
    SetVelocity(v.x, v.y);
    // Below a speed of 3 the facing is left alone, so that small corrections do not flip the
    // sprite.
    if (std::fabs(v.x) > 3.0f) FaceDirection(v.x);
}

// Runs one frame of a sky state and returns true if the state is one of its own, false for any
// other.
bool PropellerOstrelBoss::UpdateSky(int32_t state) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    const float t = m_stateMachine.GetStateTime();
    const float dt = m_frameDt;
    const float h = m_pBody ? m_pBody->GetHalfExtents().y : 0.0f;
    const float cx = m_lowerRoom.m_centre.x;
    auto lerp = [&]() {
        // Places the boss before advancing the tweens, so the first frame of a move shows its
        // starting point. Separate tweens for x and y give the path its curve.
        SetPosition(qzVec3(m_moveFrom.x + (m_moveTo.x - m_moveFrom.x) * m_moveTweenX.m_value,
                           m_moveFrom.y + (m_moveTo.y - m_moveFrom.y) * m_moveTweenY.m_value, GetPosition().z));
        m_moveTweenX.Advance(dt);
        m_moveTweenY.Advance(dt);
    };
    switch (state) {
        case kStateCollapse: {
            m_collapseTimer = 0.0f;
            lerp();
            // The test on the scale makes this happen once: normal speed returns and clouds begin
            // to spawn, at the slower rate.
            if (t > pos::kSlowMotion && env->m_timeScale != 1.0f) {
                env->m_timeScale = 1.0f;
                m_cloudsEnabled = m_slowClouds = true;
            }
            const qzGameCamera* camera = env->m_camera;
            const qzBox view = camera ? camera->GetViewRect() : qzBox();
            // The fall is over when the view rests on the lower room's bottom. With the bottom at
            // 0 and a half height of 18, that is a view centre of 18 or less.
            if (!camera || view.m_centre.y <= m_lowerRoom.GetMin().y + view.m_halfExtents.y || t > pos::kCollapseWatchLimit) {
                RequestState(kStateSkiffPhase);
            }
            return true;
        }
        case kStateSkiffPhase: return true;
        case kStateEntryFlight:
            // The goal follows the moving skiff, with a nudge of 0.3 away from the room's centre.
            m_moveTo = SkiffTarget(m_targetSkiff);
            m_moveTo += qzVec3(m_moveTo.x > cx ? 0.3f : -0.3f, h, 0.0f);
            Player::FaceTowardX(this);
            lerp();
            if (m_moveTweenX.IsDone() && m_moveTweenY.IsDone()) RequestState(kStateEntryDrop);
            return true;
        case kStateEntryDrop:
            if (OnGround()) RequestState(kStateLandingLaugh);
            return true;
        case kStateReturnDrop:
            if (OnGround()) RequestState(kStateIdle);
            return true;
        case kStateLandingLaugh:
            // The laugh lasts a second, but after a quarter of a second a hit or losing the skiff
            // cuts it short.
            if (t > 1.0f || (t > 0.25f && (m_wasHit || !OnGround()))) RequestState(kStateIdle);
            return true;
        case kStateSkiffIdle: {
            m_canBlock = true;
            FaceNearestPlayer(0.0f);
            const float wait = m_hitCount > 0 ? 0.1f : 0.5f;
            if (!OnGround()) {
                Play("flyingIdle", -1);
                qzRayCastResult hit;
                const qzVec3 at = GetPosition();
                if (env->m_physicsWorld) env->m_physicsWorld->RayCast(hit, at, at - qzVec3(0.0f, 3.2f, 0.0f), 4, 0);
                // Ground within 3.2 below means the skiff is merely sinking away, so the boss is
                // pushed down at 10 to stay on it. With nothing there for longer than 0.2 seconds,
                // it hops to another.
                if (hit.m_hit) SetVelocity(Velocity().x, -10.0f);
                else if (t > 0.2f) RequestState(kStateSkiffHop);
            } else {
                Play("idle", -1);
            }
            // The state is checked again because the hop may have been requested just above, and
            // an attack must not replace it.
            if (t > wait && GetState() == kStateSkiffIdle) ChooseAttack();
            return true;
        }
        case kStateSkiffHop: UpdateSkiffHop(); return true;
        case kStateFallenOut:
            lerp();
            if (env->m_camera && !env->m_camera->IsPointInView(GetPosition(), 4.8f)) RequestState(kStateHidden);
            return true;
        case kStateHidden:
            if (t > 1.0f) RequestState(kStateReturnToSkiff);
            return true;
        case kStateReturnToSkiff:
            m_moveTo = SkiffTarget(m_targetSkiff) + qzVec3(0.0f, h, 0.0f);
            lerp();
            FaceX(m_moveTo.x);
            // The vertical tween is the longer, 1.8 seconds against 1.4, so testing it alone is
            // enough.
            if (m_moveTweenY.IsDone()) RequestState(kStateReturnDrop);
            return true;
        default: return false;
    }
}

// Lifts the layer by 2.5 a second and stops exactly at 32; from 0 that takes 12.8 seconds. A layer
// already at or above that height is left where it is.
void PropellerOstrelBoss::RaiseSkyLayer() {
    qzLayerManager* layers = m_env->GetLayerManager();
    const int32_t index = layers ? layers->FindLayer(kLowerSkyLayer) : -1;
    if (index < 0) return;
    qzVec3 at = layers->GetLayerPosition(index);
    if (at.y >= pos::kSkyLayerTop) return;
    at.y = std::min(pos::kSkyLayerTop, at.y + pos::kSkyLayerRise * m_frameDt);
    layers->SetLayerPosition(index, at);
}

// Deals the lanes like cards, one per call, so each lane comes up once before the order is
// shuffled again. Now and then a second skiff is added to bridge a wide jump.
void PropellerOstrelBoss::SpawnSkiffs() {
    if (m_laneIndex <= 0 || m_laneIndex >= kLaneCount) {
        m_laneIndex = 0;
        for (int32_t i = 0; i < kLaneCount; ++i) m_laneOrder[i] = i;
        pos::Shuffle(m_laneOrder, kLaneCount, 3);
        // The first lane of a round repeats neither of the last spawn's lanes; bounded, then a plain search.
        for (int32_t tries = 0; (m_laneOrder[0] == m_lastLane || m_laneOrder[0] == m_lastSecondLane) && tries < 64; ++tries) {
            const int32_t j = int32_t(qzRandomInt() % uint32_t(kLaneCount));
            if (j != 0) std::swap(m_laneOrder[0], m_laneOrder[j]);
        }
        // Takes over if the random tries ran out. At most two lanes are barred and the entries are
        // all different, so one of the later places must hold a lane that will do.
        for (int32_t j = 1; j < kLaneCount && (m_laneOrder[0] == m_lastLane || m_laneOrder[0] == m_lastSecondLane); ++j) {
            std::swap(m_laneOrder[0], m_laneOrder[j]);
        }
    }
    const int32_t lane = m_laneOrder[m_laneIndex];
    // True when the new lane is at the opposite edge from the last one: from 0 or 1 to 4 or 5, or
    // the reverse.
    const bool across = (m_lastLane < 2 && lane > 3) || (lane < 2 && m_lastLane > 3);
    // A second skiff also requires that the last spawn had none, so pairs never come twice in a
    // row.
    const bool two = m_lastSecondLane == -1 && across;
    if (!two) m_lastSecondLane = -1;
    const float T = m_lowerRoom.GetMax().y;
    const qzVec3 first(GetLaneX(lane) + 0.5f * qzRandomFloat(1.0f) - 0.25f, T + 4.8f, 0.0f);
    qzVec3 spots[2] = {first, first};
    int32_t count = 1;
    if (two) {
        const int32_t r = int32_t(qzRandomInt() & 1u);
        const int32_t steps[3] = {2 + r, 3 - r, 1};
        for (int32_t step : steps) {
            // Steps from the new lane back towards the middle. For lane 5 with r at 0, the
            // candidates are 3, 2 and 4 in that order. Lanes next to this one in the dealing order
            // are skipped; they can rule out two of the three at most.
            const int32_t lane2 = std::clamp(lane > 3 ? lane - step : lane + step, 0, kLaneCount - 1);
            const bool clashAfter = m_laneIndex + 1 < kLaneCount && m_laneOrder[m_laneIndex + 1] == lane2;
            const bool clashBefore = m_laneIndex > 0 && m_laneOrder[m_laneIndex - 1] == lane2;
            if (clashAfter || clashBefore) continue;
            m_lastSecondLane = lane2;
            qzVec3 second(GetLaneX(lane2) + 0.5f * qzRandomFloat(1.0f) - 0.25f, T + 4.8f, 0.0f);
            // A second skiff in the neighbouring lane is pushed another 6.4 away from the first to
            // keep a gap between them.
            if (std::abs(lane - lane2) < 2) second.x += second.x < first.x ? -6.4f : 6.4f;
            spots[count++] = second;
            break;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        FlyingSkiff* skiff = MakeSkiff(spots[i]);
        skiff->m_airshipMode = true;
        skiff->m_velocity = qzVec3(0.3f * qzRandomFloat(1.0f) - 0.15f, -1.6f - 0.1f * qzRandomFloat(1.0f), 0.0f);
    }
    ++m_skiffSpawnCount;
    m_lastLane = lane;
    ++m_laneIndex;
}

// Runs the room itself, apart from the boss's state: the heroes' movement tuning, the ship's
// return, then clouds, then skiffs. The skiff timer can leave the method early, so work needed
// every frame belongs above it.
void PropellerOstrelBoss::UpdateSkyArena() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    const float dt = m_frameDt;
    for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
        Player* player = PlayerUtil::GetPlayerActive(i);
        if (pos::Active(player) && player->IsGrounded()) player->ApplyMovementTuning();
    }
    const float cx = m_lowerRoom.m_centre.x, cy = m_lowerRoom.m_centre.y;
    // The maximum is tested first to avoid dividing by zero. Exactly half health does not count
    // yet, and the flag is set even when there is no ship, so this is not tried again.
    if (!m_shipReturned && (m_combat.m_maxHealth <= 0.0f || m_combat.m_health / m_combat.m_maxHealth < 0.5f)) {
        m_shipReturned = true;
        if (PropellerOstrelBoat* ship = GetShip()) {
            ship->SetFiring(true, 0.0f);
            if (ship->GetState() != PropellerOstrelBoat::kStateArriving) {
                ship->m_stateMachine.RequestState(PropellerOstrelBoat::kStateArriving);
            }
            const float z = ship->GetPosition().z;
            // The ship is placed 28.8 left of the centre while its home is the centre itself, so
            // it has a stretch to fly in.
            ship->m_home = qzVec3(cx, cy + 3.2f, z);
            ship->SetPosition(qzVec3(cx - 28.8f, cy + 3.2f, z));
        }
    }
    const qzVec3 lmin = m_lowerRoom.GetMin(), lmax = m_lowerRoom.GetMax();
    if (m_cloudTimer > 0.0f || !m_cloudsEnabled) {
        // The timer also runs down while clouds are off, so the first batch appears on the first
        // update after they are enabled.
        m_cloudTimer -= dt;
    } else {
        // Between 0.025 and 0.07 seconds, or 0.0625 to 0.175 at the slow rate. Each batch has 0 to
        // 3 clouds, the first on the room's bottom edge and the others below it.
        m_cloudTimer = (0.025f + 0.045f * qzRandomFloat(1.0f)) * (m_slowClouds ? 2.5f : 1.0f);
        const uint32_t n = qzRandomInt() & 3u;
        for (uint32_t i = 0; i < n; ++i) {
            const float x = lmin.x + qzRandomFloat(1.0f) * (lmax.x - lmin.x);
            const float y = lmin.y - float(i) * (1.6f + 1.6f * qzRandomFloat(1.0f));
            qzEntity::AddChild(env->GetRootEntity(), new TorvashCloud(env, qzVec3(x, y, 0.0f)));
        }
    }
    if (m_skiffTimer > 0.0f || !m_skiffsEnabled || m_combat.GetStateFlag()) {
        // Time spent blocked counts too, so a skiff that came due in the meantime is spawned as
        // soon as the block lifts.
        m_skiffTimer -= dt;
        return;
    }
    m_skiffTimer = 4.1f + 0.1f * qzRandomFloat(1.0f);
    SpawnSkiffs();
}
