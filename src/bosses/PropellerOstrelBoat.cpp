/*
 * Flies a bobbing airship that drops volleys of cannonballs, driven by a state machine whose enter
 * step sets up a state and whose update step moves the ship and picks the next one. Without a
 * spawn point it starts hidden, and outside calls make it arrive, hover, fire and leave; with one
 * it patrols after a player, approaches and fires; in the flyby ending it waits for a cue and
 * drifts past. Hovering and steering share m_home, the resting position, to which the bob is added
 * only when the ship is placed. FireShot chooses where each ball falls from m_volleyMode, the
 * markers and the boss's current settings.
 */
#include "bosses/PropellerOstrelBoat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bosses/PropellerOstrelBoss.h"
#include "combat/CombatSound.h"
#include "media/PaletteManager.h"
#include "objects/ShipCannonball.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/NodeKeys.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {
constexpr float kTile = 1.6f;
constexpr uint32_t kQuadInOut = 2, kSineInOut = 18;
constexpr float kBobTime = 1.4f, kBobRange = 0.4f;
constexpr float kArriveTime = 3.0f, kSlowArriveTime = 4.0f;
constexpr float kLeaveDistance = 26.0f;
constexpr float kSteerGain = 0.025f * 60.0f, kSteerBlend = 0.1f * 60.0f;
constexpr float kFastCap = 12.0f, kSlowCap = 5.0f;
constexpr float kSortDepth = 15.0f, kFlybySortDepth = 21.0f, kFlybyDepth = 22.0f;
constexpr float kNoFlyAboveSkiff = 1.6f;

// The fallback covers a null point or an absent key only; text that is present but not a number
// reads as 0, because atof gives 0 for it.
float NamedKey(const qzNamedPoint* point, const char* key, float fallback) {
    const char* text = point ? point->GetProperty(key) : nullptr;
    return text ? float(std::atof(text)) : fallback;
}
qzVec3 Lerp(const qzVec3& a, const qzVec3& b, float t) { return a + (b - a) * t; }
}  // namespace

PropellerOstrelBoat::PropellerOstrelBoat(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position,
                                         int32_t usePalette)
    : LevelObject("PropellerOstrelBoat", env, spawnPoint, position), m_stateMachine(this) {
    m_glideTween.m_t = 1.0f;
    m_bobTween.m_start = 0.0f;
    m_bobTween.m_change = 1.0f;
    m_bobTween.Init(kSineInOut, kBobTime);
    m_home = position;
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);

    float offsetY = 0.0f, offsetZ = 4.0f;
    // These are the values for a ship made without a spawn point: hidden, and tinted only if the
    // caller asks. The spawn point branch replaces them.
    int32_t first = kStateHidden;
    bool palette = usePalette != 0;
    m_cullMode = 0;
    if (spawnPoint) {
        offsetY = NodeFloat(spawnPoint, "TRANSLATION_OFFSET_Y", 0.0f);
        offsetZ = NodeFloat(spawnPoint, "TRANSLATION_OFFSET_Z", 4.0f);
        // The sprite names four shot points; more shots would have nowhere to leave from.
        m_shotCount = ClampToInt(NodeFloat(spawnPoint, "SHOT_COUNT", float(kMaxShots)), 0, kMaxShots, kMaxShots);
        m_shotVelY = NodeFloat(spawnPoint, "SHOT_VEL_Y", -40.0f);
        m_shotDropTime = NodeFloat(spawnPoint, "SHOT_DROP_TIME", 1.5f);
        m_flybyVelocity = qzVec3(NodeFloat(spawnPoint, "VEL_X", 0.0f), 0.0f, 0.0f);
        const qzSpawnManager* points = env->m_pSpawnManager;
        // Markers must be numbered without gaps, since the loop ends at the first absent key or
        // unknown point: with MARKER_1 and MARKER_3 set, only the first is used.
        for (int32_t i = 1; i <= kMaxMarkers; ++i) {
            char key[24];  // "MARKER_" and any int
            std::snprintf(key, sizeof key, "MARKER_%i", i);
            const char* name = spawnPoint->GetProperty(key);
            if (!name) break;
            const qzNamedPoint* marker = points ? points->FindNamedPoint(name) : nullptr;
            if (!marker) {
                LogLevelNode(spawnPoint, "PropellerOstrelBoat: %s names no level point \"%s\"", key, name);
                break;
            }
            const float rangeX = NamedKey(marker, "RANGE_X", 6.5f) * kTile;
            const float rangeY = NamedKey(marker, "RANGE_Y", 26.0f) * kTile;
            const qzVec3 at = marker->m_position;
            // The zone's centre lies one vertical range below the marker. With the default keys
            // the ranges are 6.5 * 1.6 = 10.4 and 26 * 1.6 = 41.6, so a marker at y 50 puts the
            // centre at y 8.4.
            m_markers[m_markerCount].Set(qzVec3(at.x, at.y - rangeY, at.z), rangeX, rangeY, 0.0f);
            m_markerOffsetX[m_markerCount] = NamedKey(marker, "OFFSET_X", 0.0f) * kTile;
            ++m_markerCount;
        }
        const bool markers = m_markerCount > 0;
        m_timeMin = NodeFloat(spawnPoint, "TIME_MIN", markers ? 2.5f : 4.0f);
        m_timeMax = NodeFloat(spawnPoint, "TIME_MAX", markers ? 2.6f : 6.0f);
        m_cullMode = 2;
        palette = true;
        first = kStatePatrol;
    }

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("idle", -1, 1.0f);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pAnim->StoreOffset(qzVec3(0.0f, offsetY, offsetZ));
    m_pAnim->GetSprite().m_sortValue = kSortDepth;
    AddComponent(m_pAnim, true);

    // Has to follow the spawn point branch, because it overrides the palette, first state and cull
    // mode chosen there.
    if (qzWorldManager::s_currentState == GAMESTATE_CINEMA_ENDING_FLYBY_FM) {
        palette = false;
        m_flybyWait = NodeFloat(spawnPoint, "WAIT", 0.0f);
        first = kStateFlyby;
        m_heldForCue = true;
        m_pAnim->StoreOffset(qzVec3(0.0f, offsetY, kFlybyDepth));
        m_pAnim->GetSprite().m_sortValue = kFlybySortDepth;
        m_cullMode = 0;
    }
    if (palette) {
        if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
            m_pAnim->GetSprite().m_palette = palettes->GetPalette(kPaletteRow, true);
        }
    }
    m_stateMachine.RequestState(first);
}

PropellerOstrelBoat::~PropellerOstrelBoat() {
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

// Asking for the current state is ignored, so repeated calls do not restart its animation and
// timers. SetFiring goes to the state machine directly and skips this test.
void PropellerOstrelBoat::RequestState(int32_t state) {
    if (state != GetState()) m_stateMachine.RequestState(state);
}

// Nothing sinks: the ship glides off towards larger x at its present height and is then killed,
// unless m_keepAfterLeaving is set.
void PropellerOstrelBoat::StartSinking() { RequestState(kStateLeaving); }

// The delay and counters are taken only while firing is off, so a second call with firing on
// cannot change the delay. Switching off just clears the flag; a volley under way still finishes,
// as UpdateVolley does not look at it.
void PropellerOstrelBoat::SetFiring(bool on, float delay) {
    if (!m_firing) {
        m_stateMachine.RequestState(kStateHovering);
        m_fireDelay = delay;
        m_altIndex = 0;
        m_volleyCount = 0;
    }
    m_firing = on;
}

// The counters restart only when the mode really changes, so calling this repeatedly does not
// reset the count that limits the volleys.
void PropellerOstrelBoat::SelectAlternatingVolleys() {
    if (m_volleyMode != 1) m_volleyCount = m_shotIndex = 0;
    m_volleyMode = 1;
}

// Clears the hold that the constructor sets for the flyby, on up to 256 ships at once. The cast
// relies on this object type being used by this class alone.
void PropellerOstrelBoat::ReleaseFlyby(qzEnv* env) {
    qzEntity* ships[256];
    const uint32_t count = env->GetEntitiesByType(OBJECTTYPE_BG_PROPELLER_SHIP, ships, 256);
    for (uint32_t i = 0; i < count; ++i) static_cast<PropellerOstrelBoat*>(ships[i])->m_heldForCue = false;
}

void PropellerOstrelBoat::UpdateBob() {
    m_bobTween.Advance(Dt());
    if (m_bobTween.m_t == 1.0f) {
        m_bobTween.Init(kSineInOut, kBobTime);
        m_bobReverse = !m_bobReverse;
    }
    const float v = m_bobTween.m_value;
    // Maps the tween's 0 to 1 onto -0.4 to 0.4: 0 gives -0.4, 0.5 gives 0 and 1 gives 0.4. The
    // reversed form starts at 0.4, where the forward one ended, so the motion has no jump when the
    // direction flips.
    m_bobOffset = m_bobReverse ? kBobRange - 2.0f * kBobRange * v : 2.0f * kBobRange * v - kBobRange;
}

// The bob is added to the placed position and never stored in m_home, otherwise it would pile up
// from update to update.
void PropellerOstrelBoat::Place() { SetPosition(qzVec3(m_home.x, m_home.y + m_bobOffset, m_home.z)); }

void PropellerOstrelBoat::Glide(float duration, const qzVec3& end) {
    m_glideStart = GetPosition();
    m_glideEnd = end;
    m_glideTween.m_start = 0.0f;
    m_glideTween.m_change = 1.0f;
    m_glideTween.Init(kQuadInOut, duration);
}

// Returns true once the tween is done and leaves the change of state to the caller. It moves the
// ship without touching m_home, so an arrival must end at m_home for Hovering to carry on from the
// same place.
bool PropellerOstrelBoat::UpdateGlide() {
    m_glideTween.Advance(Dt());
    UpdateBob();
    const qzVec3 at = Lerp(m_glideStart, m_glideEnd, m_glideTween.m_value);
    SetPosition(qzVec3(at.x, at.y + m_bobOffset, m_home.z));
    return m_glideTween.IsDone();
}

void PropellerOstrelBoat::OnStateEnter() {
    switch (GetState()) {
        case kStateHidden: {
            m_pAnim->Play("idle", -1, 1.0f);
            m_pAnim->SetVisible(false);
            const qzGameCamera* camera = m_env->m_camera;
            const float halfView = camera ? camera->GetViewRect().m_halfExtents.x : 0.0f;
            // Glide starts from the current position, so this spot is where the arrival begins:
            // with home at x 100 and a half view of 20, the ship waits at x 70.
            SetPosition(qzVec3(m_home.x - (halfView + 10.0f), m_home.y, m_home.z));
            break;
        }
        case kStateArriving:
            m_pAnim->Play("idle", -1, 1.0f);
            m_pAnim->SetVisible(true);
            Glide(m_slowArrival ? kSlowArriveTime : kArriveTime, m_home);
            PlayCombatSound(&m_sound, kSoundArrive);
            break;
        case kStateHovering:
            m_pAnim->Play("idle", -1, 1.0f);
            m_isPresent = true;
            break;
        case kStateLeaving: {
            m_pAnim->Play("idle", -1, 1.0f);
            const qzVec3 at = GetPosition();
            const float cameraX = m_env->m_camera ? m_env->m_camera->GetViewRect().m_centre.x : at.x;
            // The end lies at least 26 units beyond both the ship and the camera centre. A ship at
            // x 10 with the camera at 20 flies 36 units to 46 and gets 4 seconds; a ship at 30
            // flies just 26 units, to 56, in 3 seconds.
            const float endX = std::max(at.x + kLeaveDistance, cameraX + kLeaveDistance);
            Glide(endX - at.x > kLeaveDistance ? kSlowArriveTime : kArriveTime, qzVec3(endX, at.y, at.z));
            break;
        }
        case kStateVolley:
        case kStateMovingVolley:
        case kStateLaneVolley:
            // The animation plays once, and its end is what finishes the volley in UpdateVolley.
            m_pAnim->Play("attack", 1, 1.0f, true);
            m_shotIndex = 0;
            break;
        case kStatePatrol:
        case kStateLaneHunt:
            m_pAnim->Play("idle", -1, 1.0f);
            m_isPresent = true;
            m_velocity = qzVec3();
            if (GetState() == kStateLaneHunt) {
                // Overwrites the times read from the spawn point for good, so a later patrol would
                // use these too.
                m_timeMin = 2.8f;
                m_timeMax = 3.0f;
            }
            m_stateTimer = qzRandomRange(m_timeMin, m_timeMax);
            break;
        case kStateFlyby: m_pAnim->SetVisible(false); break;
        default: break;
    }
}

void PropellerOstrelBoat::OnStateUpdate() {
    switch (GetState()) {
        case kStateArriving:
            if (UpdateGlide()) {
                const PropellerOstrelBoss* boss = PropellerOstrelBoss::Get();
                // With no boss present the ship simply hovers.
                RequestState(boss && boss->m_laneHunt ? kStateLaneHunt : kStateHovering);
            }
            break;
        case kStateHovering:
            UpdateBob();
            Place();
            // The first volley waits for the delay given to SetFiring, later ones for 2 seconds of
            // hovering. In mode 1, counting from zero, five volleys fire; from the sixth count on
            // the ship only hovers until the count is reset.
            if (m_stateMachine.GetStateTime() > m_fireDelay && m_firing) {
                ++m_volleyCount;
                m_fireDelay = 2.0f;
                if (!(m_volleyMode == 1 && m_volleyCount >= 6)) RequestState(kStateVolley);
            }
            break;
        case kStateLeaving:
            if (UpdateGlide() && !m_keepAfterLeaving) Kill();
            break;
        case kStateVolley:
            UpdateBob();
            Place();
            UpdateVolley(kStateHovering);
            break;
        case kStatePatrol: UpdatePatrol(); break;
        case kStateApproach:
            Steer(kFastCap);
            // The target is not refreshed here, so the ship closes in on the spot UpdatePatrol
            // last chose, even if the player has moved on. Firing starts within 1.6 units of it
            // sideways.
            if (std::fabs(m_target.x - GetPosition().x) < kTile) RequestState(kStateMovingVolley);
            break;
        case kStateMovingVolley:
            Steer(kFastCap);
            UpdateVolley(kStatePatrol);
            break;
        case kStateLaneHunt: UpdateLaneHunt(); break;
        case kStateLaneVolley:
            Steer(kSlowCap);
            UpdateVolley(kStateLaneHunt);
            break;
        case kStateFlyby: UpdateFlyby(); break;
        default: break;
    }
}

// Eases the velocity towards one proportional to the distance left, which slows the ship as it
// nears the target. At 4 units away the wanted speed is 4 * 1.5 = 6; at 12 units it would be 18
// and is cut to the cap, 12 for fast states. With 60 updates a second, each closes a tenth of the
// gap to that velocity.
void PropellerOstrelBoat::Steer(float cap) {
    const float dt = Dt();
    qzVec3 desired = (m_target - GetPosition()) * kSteerGain;
    const float length = std::sqrt(desired.x * desired.x + desired.y * desired.y + desired.z * desired.z);
    if (length > cap) desired = desired * (cap / length);
    m_velocity = m_velocity - (m_velocity - desired) * (kSteerBlend * dt);
    m_velocity.z = 0.0f;
    // The resting position moves rather than the entity, so that Place can add the bob afterwards.
    m_home = m_home + m_velocity * dt;
    UpdateBob();
    Place();
}

// Fires one ball per update from the start of the animation, so four shots leave on four
// successive updates; their spacing on the way down comes from the rise times set in FireShot. The
// state lasts until the animation has no loops left, even when the shot count is zero.
void PropellerOstrelBoat::UpdateVolley(int32_t next) {
    if (m_pAnim->IsPlaying() && int32_t(m_shotIndex) < m_shotCount) FireShot();
    if (m_pAnim->GetLoopsLeft() != 0) return;
    if (m_volleyMode == 1) m_altIndex = (m_altIndex + 1) % 2;
    RequestState(next);
}

void PropellerOstrelBoat::FireShot() {
    const PropellerOstrelBoss* boss = PropellerOstrelBoss::Get();
    const bool hasNode = m_spawnPoint != nullptr;
    const int32_t state = GetState();
    const uint32_t shot = m_shotIndex;
    ShipCannonballParams params;
    params.Reset();
    char point[8];
    // Shot 0 uses the sprite point "ball1", shot 3 uses "ball4".
    std::snprintf(point, sizeof point, "ball%u", shot + 1);
    const qzVec3 from = m_pAnim->GetPropertyPoint(point);
    qzVec3 offset;
    m_pAnim->LoadOffset(offset);
    const qzVec3 sprite = GetPosition() + offset;
    // The point is relative to the sprite, so the entity's position and the stored drawing offset
    // are both added. Depth comes from the entity alone, which keeps the ball out of the sprite's
    // deeper layer.
    params.m_start = qzVec3(from.x + sprite.x, from.y + sprite.y, GetPosition().z);
    params.m_riseVelocity = qzVec3(0.0f, 20.0f, 0.0f);
    params.m_fallVelocity = qzVec3(0.0f, m_shotVelY, 0.0f);
    params.m_dropPosition = qzVec3(m_home.x, m_home.y + 10.0f, m_home.z);
    params.m_dropKind = m_volleyMode == 0 ? 1 : 0;

    if (m_volleyMode == 0) {
        float scaleX = 1.0f, scaleT = 1.0f;
        if (hasNode) scaleX = 0.5f, scaleT = 0.75f;
        const bool pattern = boss && boss->m_pattern == 1;
        if (pattern) scaleT = 0.75f;
        if (m_markerCount > 0 || state == kStateLaneVolley) {
            // With markers the shots share one column near the target and fall in quick
            // succession: a drop time of 1.5 gives 1.5, 1.55, 1.6 and 1.65 before the common cut
            // of 0.2.
            params.m_dropPosition.x = m_target.x - (m_markerCount > 0 ? 1.92f : 0.4f);
            params.m_riseTime = m_shotDropTime + 0.05f * float(shot);
        } else {
            // Without a spawn point or pattern, and with home at x 100, shots 0 and 1 fall at 92.1
            // and shots 2 and 3 at 107.9, one of each pair at 1.5 and the other at 2.5. The
            // pattern moves shots 1 and 3 out to 84.2 and 115.8 and drops each pair together. A
            // spawn point halves the spread to 3.95.
            const float x = m_home.x, spread = 7.9f * scaleX;
            switch (shot) {
                case 0: params.m_dropPosition.x = x - spread, params.m_riseTime = 1.5f * scaleT; break;
                case 1:
                    params.m_dropPosition.x = x - spread - (pattern ? 7.9f : 0.0f);
                    params.m_riseTime = (pattern ? 1.5f : 2.5f) * scaleT;
                    break;
                case 2: params.m_dropPosition.x = x + spread, params.m_riseTime = (pattern ? 1.3f : 1.5f) * scaleT; break;
                case 3:
                    params.m_dropPosition.x = x + spread + (pattern ? 7.9f : 0.0f);
                    params.m_riseTime = (pattern ? 1.3f : 2.5f) * scaleT;
                    break;
                default: params.m_dropPosition.x = x, params.m_riseTime = 0.0f; break;
            }
        }
        // Here the drop x becomes an offset from home, which travels along as the anchor: shot 0,
        // normally 3.95 left of home, ends up as -6.35.
        if (hasNode && m_markerCount == 0) {
            params.m_dropPosition.x -= m_home.x + 2.4f;
            params.m_anchor = m_home;
        }
    } else {
        float b = 0.0f;
        uint32_t a = m_altIndex;
        // At 40 percent health or less the first row serves both turns, with the odd turn drawn in
        // by 2: -12, -4, 4, 12 alternates with -10, -2, 2, 10. Otherwise the odd turn uses -15,
        // -7, 1, 9. A lane volley has its own row, -8, -4, 4, 8, which narrows in the same way.
        if (boss && boss->m_lowHealthAlternation && boss->m_combat.GetHealthRatio() <= 0.4f) {
            if (a == 1) b = -2.0f;
            a = 0;
        }
        static const float kRise[kMaxShots] = {1.5f, 1.8f, 2.2f, 2.6f};
        float o = 0.0f;
        if (shot < uint32_t(kMaxShots)) {
            const float inLane[kMaxShots] = {-8.0f - b, -4.0f - b, b + 4.0f, b + 8.0f};
            const float first[kMaxShots] = {-12.0f - b, -4.0f - b, b + 4.0f, b + 12.0f};
            const float second[kMaxShots] = {-15.0f, -7.0f, b + 1.0f, b + 9.0f};
            o = state == kStateLaneVolley ? inLane[shot] : (a == 0 ? first[shot] : second[shot]);
            params.m_riseTime = kRise[shot];
        }
        // Flipping the sign after the row is chosen mirrors either pattern about the ship, so -15,
        // -7, 1, 9 becomes 15, 7, -1, -9.
        if (m_mirrored) o = -o;
        params.m_dropPosition.x = m_home.x + o;
    }
    // Applies to both volley modes, so a listed rise time of 1.5 reaches the ball as 1.3.
    params.m_riseTime -= 0.2f;

    auto* ball = new ShipCannonball(static_cast<tqEnv*>(m_env), params);
    if (hasNode) ball->m_bigSprite = false;
    qzEntity::AddChild(m_env->GetRootEntity(), ball);
    // Advanced only after the sprite point and drop offsets have used it; UpdateVolley compares it
    // with the shot count to stop firing.
    ++m_shotIndex;
    PlayCombatSound(&m_sound, kSoundShot);
}

qzVec3 PropellerOstrelBoat::TargetPlayerPosition() {
    const Player* player = PlayerUtil::PickTargetPlayer(m_targetPlayer, m_retargetTimer, GetPosition(), false);
    return player ? player->GetPosition() : qzVec3();
}

// Follows the player's x at 5.6 units above the camera centre. Without markers the ship may attack
// as soon as its timer is up; with them, that aiming point must also lie inside a zone. The first
// zone that contains it wins and replaces the player's x with its own centre plus offset, so shots
// land in a fixed column.
void PropellerOstrelBoat::UpdatePatrol() {
    const qzVec3 p = TargetPlayerPosition();
    const float cameraY = m_env->m_camera ? m_env->m_camera->GetViewRect().m_centre.y : 0.0f;
    m_target = qzVec3(p.x, cameraY + 5.6f, p.z);
    bool ready = m_markerCount == 0;
    for (int32_t i = 0; i < m_markerCount && !ready; ++i) {
        if (!m_markers[i].ContainsPoint(m_target)) continue;
        ready = true;
        m_target.x = m_markers[i].m_centre.x + m_markerOffsetX[i];
    }
    Steer(kFastCap);
    if (m_stateMachine.GetStateTime() > m_stateTimer && ready) {
        m_volleyMode = 0;
        RequestState(kStateApproach);
    }
}

void PropellerOstrelBoat::UpdateLaneHunt() {
    const qzVec3 p = TargetPlayerPosition();
    const float cameraY = m_env->m_camera ? m_env->m_camera->GetViewRect().m_centre.y : 0.0f;
    qzVec3 candidate(p.x, cameraY + 3.2f, p.z);
    if (const PropellerOstrelBoss* boss = PropellerOstrelBoss::Get()) {
        float best = 10000.0f;
        for (int32_t i = 0; i < PropellerOstrelBoss::kLaneCount; ++i) {
            // Picks the nearest lane, shifted by 0.8: with lanes at 0 and 8 and a player at 5, the
            // distances are 4.2 and 3.8, so the ship heads for 8.8. On a tie the lower index
            // stays.
            const float lane = boss->GetLaneX(i) + 0.8f;
            if (std::fabs(lane - p.x) < best) {
                best = std::fabs(lane - p.x);
                candidate.x = lane;
            }
        }
    }
    const float x = GetPosition().x;
    // Tests the target kept from the previous update, so it must run before the target is replaced
    // below. The four seconds outlast the state's own timer of 2.8 to 3.0, and so set the earliest
    // moment for a volley.
    bool locked = m_stateMachine.GetStateTime() > 4.0f && std::fabs(x - m_target.x) < 3.2f && std::fabs(x - p.x) < 4.8f;
    if (locked) {
        qzEntity* skiffs[256];
        const uint32_t count = m_env->GetEntitiesByType(OBJECTTYPE_FLYING_SKIFF, skiffs, 256);
        for (uint32_t i = 0; i < count && locked; ++i) {
            const qzVec3 at = skiffs[i]->GetPosition();
            // A skiff above the player and within 1.6 units of the target column breaks the lock,
            // so no volley starts over it.
            if (std::fabs(at.x - m_target.x) < kNoFlyAboveSkiff && at.y > p.y) locked = false;
        }
    }
    // While locked the target stays put and the player can step out of the lane. The lock is
    // worked out afresh each update, so a player 4.8 units or more from the ship sets it following
    // again.
    if (!locked) m_target = candidate;
    Steer(kSlowCap);
    if (m_stateMachine.GetStateTime() > m_stateTimer && locked) {
        m_volleyMode = 1;
        RequestState(kStateLaneVolley);
    }
}

// Held ships do nothing until ReleaseFlyby, then count down WAIT while still hidden. The update
// that ends the wait shows the ship but does not move it; movement starts with the next one.
void PropellerOstrelBoat::UpdateFlyby() {
    if (m_heldForCue) return;
    if (m_flybyWait > 0.0f) {
        m_flybyWait -= Dt();
        if (m_flybyWait <= 0.0f) m_pAnim->SetVisible(true);
        return;
    }
    // Covers a wait of zero, where the countdown above is skipped and would never have shown the
    // sprite.
    if (!m_pAnim->m_visible) m_pAnim->SetVisible(true);
    Move(m_flybyVelocity);
}
