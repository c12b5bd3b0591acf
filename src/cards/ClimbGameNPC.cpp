/*
 * Runs a tower climbing contest from the host's talk to the payout and back to idle. A talk
 * trigger leads through TryStart to the start platforms, the lightning, the rise and the climb; a
 * win adds a celebration, a loss goes straight to the end, and both then pass through reset,
 * result and back. OnStateEnter does a state's one-time work, OnStateUpdate its steps and the next
 * request. During rise and climb UpdateTower lets m_tower place sections through SetupSection and
 * removes what has sunk below the view. The camera bounds saved on entering the rise serve every
 * later step.
 */
#include "cards/ClimbGameNPC.h"

#include <cmath>
#include <cstdio>

#include "bosses/Confetti.h"
#include "cards/ClimbGameHud.h"
#include "cards/ClimbGameLightning.h"
#include "hud/HUD.h"
#include "media/DialogueManager.h"
#include "objects/InfiniteSlashLantern.h"
#include "objects/MovingPlatform.h"
#include "objects/PathMotionComponent.h"
#include "objects/TileBlock.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzMath.h"
#include "qzNotificationQueue.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSpawnManager.h"
#include "qzSplineComponent.h"

namespace {
constexpr float kTile = 1.6f;
constexpr float kRopeBase = 6.4f, kRopeDepth = 1.9f, kRopeShow = 3.2f;
constexpr float kHostDepth = 1.8f, kClimbDepth = -4.5f;
const qzVec3 kSpriteOffset(0.0f, 1.6f, 1.8f);
const qzVec3 kBoltOffset(-0.8f, 1.6f, 0.0f);
constexpr float kBoundsRaise = 160.0f;
constexpr float kPlatformSpacing = 4.8f, kPlatformLeft = 9.6f, kPlatformRise = 12.8f;
constexpr float kPlatformDrop = 10.0f, kPlatformClimb = 7.0f, kCameraClimb = 11.0f, kRiseAbove = 7.2f;
constexpr float kPlatformWidth = 64.0f, kPlatformHeight = 16.0f;
constexpr float kLightningReach = 1.6f, kFallMargin = 1.6f;
constexpr float kAheadPoint = 5.6f, kInViewMargin = 1.0f;
constexpr float kHostCelebrateLift = 2.4f, kHostCelebrateSpeed = 8.0f, kHostDropBelow = 6.4f;
constexpr float kHostReturnSpeed = 14.0f, kHostReturnHeight = 19.2f;
constexpr float kTeleportSpacing = 1.5f;
// The players are teleported for their drop at 1.2 seconds and shown a sixtieth of a second later,
// so they first appear in the air and not at the start point.
constexpr float kDropTime = 1.2f, kShowTime = 1.2166667f;
const qzVec3 kDropAbove(-6.4f, 11.2f, 0.0f);
constexpr float kCullBelow = 4.8f;
constexpr int32_t kSoundStart = 163, kSoundLightning = 330, kSoundStruck = 307, kSoundReturn = 169;
constexpr int32_t kMusicClimb = 630, kMusicReset = 632;
// Marks the objects a tower section has spawned. CullBelowView passes over everything with a lower
// cull mode, which spares the start platforms (0) and the host (0 or 2).
constexpr uint32_t kCullSpawned = 3;
constexpr int32_t kBurstSounds[] = {242, 454};
constexpr int32_t kConfettiPieces = 8;
constexpr float kConfettiDepth = -4.6f;
const qzVec3 kClimbCameraOffset(0.0f, 2.4f, 0.0f);
constexpr float kPlayerDepth = 1.0f;
constexpr int32_t kClimbLoopSounds[] = {132, 132, 449};  // two of the first may be playing

tqEnv* AsStage(qzEnv* env) { return static_cast<tqEnv*>(env); }

void SetLayerShown(qzLayerManager* layers, const char* name, bool shown) {
    if (!layers) return;
    const int32_t index = layers->FindLayer(name);
    // A level without the named layer is accepted: the negative index is dropped here.
    if (index >= 0) layers->SetLayerVisible(index, shown);
}

void SetEmotionLayers(qzLayerManager* layers, bool shown) {
    for (int32_t i = 1; i <= 6; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "EMO%i", i);
        SetLayerShown(layers, name, shown);
    }
}

// Built in the template and moved after: the objects that take tiles, rails or paths from where they stand.
bool IsPlacedRelative(const qzSpawnPoint* point) {
    switch (point->m_objectType) {
    case OBJECTTYPE_FALLING_BLOCK:
    case OBJECTTYPE_JELLYFISH_ENEMY:
    case OBJECTTYPE_BASTION_BLOCK:
    case OBJECTTYPE_GRIND_RAIL:
    case OBJECTTYPE_TILE_BLOCK: return true;
    case OBJECTTYPE_DRAGON_WHELP:
    // Without a PATH property these two have nothing to read from the template, so they are built
    // in place like the rest.
    case OBJECTTYPE_INFINITE_SLASH: return point->GetProperty("PATH") != nullptr;
    default: return false;
    }
}

// Moves the spline an object follows; the lantern keeps its path motion outside its component list.
void MovePath(qzEntity* object, const qzVec3& shift) {
    PathMotionComponent* motion = nullptr;
    if (auto* lantern = dynamic_cast<InfiniteSlashLantern*>(object)) motion = lantern->GetPathMotion();
    object->GetComponents().ForEach([&motion](qzComponent* component) {
        // The first path motion found wins, and one taken from the lantern keeps the list from
        // being searched for another.
        if (!motion && component->IsType(PathMotionComponent::StaticTypeId())) motion = static_cast<PathMotionComponent*>(component);
    });
    if (motion && motion->m_follower) motion->m_follower->m_params.m_offset = motion->m_follower->m_params.m_offset + shift;
}

void ForEachPlayer(const std::function<void(Player*)>& each) {
    for (int32_t i = 0; i < PlayerUtil::GetPlayerCount(); ++i) {
        if (Player* player = PlayerUtil::GetPlayer(i)) each(player);
    }
}
}  // namespace

ClimbGameNPC::ClimbGameNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
                           int32_t layerIndex)
    : NPC("ClimbGameNPC", env, spawnPoint, position, scale, layerIndex, true) {
    m_spawnY = position.y;
    m_objectType = OBJECTTYPE_CLIMB_GAME_NPC;  // the base names him a plain town character
    // Leaves the HUD, the rope and the camera pointer unset, which is why Update does its own work
    // only while he is not dead.
    if (IsDead()) return;  // the base hid him
    m_pCamera = env->m_camera;
    m_cullMode = 2;
    m_pSpawnManager = env->m_pSpawnManager;
    m_doorLayer = env->m_layerManager ? env->m_layerManager->FindLayer("PF_GAME_DOOR") : -1;
    if (m_sprite) m_sprite->StoreOffset(kSpriteOffset);
    for (uint32_t i = 0; i < kRopePieces; ++i) {
        auto* rope = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        rope->SetAnb(kBank);
        rope->Play("rope", -1, 1.0f);
        // Only x and depth last from here: UpdateRope sets the height anew on each update. The
        // host moves in y alone, so x never needs to follow him.
        rope->m_position = qzVec3(position.x, kRopeBase + kTile * float(i), kRopeDepth);
        AddComponent(rope, true);
        m_pRope[i] = rope;
    }
    AddComponent(&m_sound, false);
    AddComponent(&m_stateMachine, false);
    m_stateMachine.RequestState(kState_Idle);
    if (m_pSpawnManager) {
        m_pSpawnManager->GetNamedPointPosition("climb_loop_bottom", m_loopBottom);
        m_pSpawnManager->GetNamedPointPosition("climb_loop_top", m_loopTop);
        // Both loop heights are put on the tile grid, so the distance between them is a whole
        // number of tiles and a jump from one to the other keeps the scene on the grid.
        m_loopBottom.y = qzTruncateToMultiple(m_loopBottom.y, kTile);
        m_loopTop.y = qzTruncateToMultiple(m_loopTop.y, kTile);
    }
    // The count goes up on entering kState_Start, so the intro line is offered only while this
    // save has never begun a game.
    if (SaveManager::Get()->GetActiveRecord().rStats[kStartsStat] == 0) m_talk.SetOverrideKey(kKeyIntro, 0);
    AddComponent(&m_transition, false);
    m_pHud = new ClimbGameHud();
    AddComponent(m_pHud, true);
}

ClimbGameNPC::~ClimbGameNPC() {
    // These three are members, registered with false, so they are taken off the list before they
    // are destroyed. The rope pieces and the HUD were allocated here and registered with true, and
    // are left to the list.
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_transition);
    RemoveComponent(&m_sound);
    // The score record is shared and outlives the host. If he is destroyed in mid-game,
    // kState_Back never comes to clear the running mark, so it is cleared here.
    if (MinigameScore::s_current.m_running && m_stateMachine.GetState() >= kState_Rise) MinigameScore::s_current.m_running = 0;
}

tqEnv* ClimbGameNPC::Stage() const { return AsStage(m_env); }

// One metre is 4.8 / 0.625 = 7.68 units, and the fraction is cut off: 100 units give 13.02, so 13
// metres. The input must not be negative, because the result is converted to an unsigned number;
// the cap is applied after that.
uint32_t ClimbGameNPC::Metres(float climbed) {
    const uint32_t metres = uint32_t(climbed / 4.8f * 0.5f * 1.25f);
    return metres > kMaxMetres ? kMaxMetres : metres;
}

// He stands still until the wait time is over and he is more than kHostLead below the lowest
// player. Then he is slow (2.5) while the point above him is in view and fast (5.1) while it is
// not, so he catches up off screen and eases off once seen. From half progress on, the speeds are
// 3.5 and 6.3.
float ClimbGameNPC::HostSpeed(float time, float hostY, float lowestY, bool aheadInView, float progress) {
    if (!(hostY < lowestY - kHostLead) || !(time > kHostWaitTime)) return 0.0f;
    const bool late = progress >= 0.5f;
    if (aheadInView) return late ? 3.5f : 2.5f;
    return late ? 6.3f : 5.1f;
}

// The order of the tests is the rule: every loss comes before the win, so a team whose lowest
// player is struck in the same update in which another reaches the goal has lost. A bolt at height
// 20 strikes at 21.6 and below; with the view bottom at 50, a player at 48.4 or lower has fallen.
// The win needs the final section placed, the highest player at the goal and some player on the
// ground.
ClimbGameNPC::Ending ClimbGameNPC::JudgeEnding(float lowestY, float highestY, float lightningY, float viewBottom,
                                               bool allDead, bool finalPlaced, float goal, bool anyGrounded) {
    if (lowestY <= lightningY + kLightningReach) return kEnding_Lightning;
    if (lowestY <= viewBottom - kFallMargin) return kEnding_Fall;
    if (allDead) return kEnding_AllDead;
    if (finalPlaced && highestY >= goal && anyGrounded) return kEnding_Win;
    return kEnding_None;
}

// Changes the caller's flags as well as returning the sum: the first win sets the flag and pays
// kFirstWinReward, and later wins pay kWinReward. A loss pays nothing and leaves the flag alone,
// so the first-win sum is still to be had.
uint16_t ClimbGameNPC::Reward(bool won, uint32_t& dialogueFlags) {
    if (!won) return 0;
    if (dialogueFlags & kFirstWinFlag) return kWinReward;
    dialogueFlags |= kFirstWinFlag;
    return kFirstWinReward;
}

// Returns an empty string for a playable level, or else all the problems joined by "; ", so that
// one log line names everything to be added. It is more than a test: it also reads the sections
// into m_tower, which BuildOrder needs later.
std::string ClimbGameNPC::CheckLevel() {
    std::string problem;
    for (const char* name : {"climb_start", "climb_loop_bottom", "climb_loop_top"}) {
        if (!m_pSpawnManager || !m_pSpawnManager->FindNamedPoint(name)) problem += std::string(problem.empty() ? "" : "; ") + "no \"" + name + "\"";
    }
    if (m_pSpawnManager) m_tower.ReadSections(*m_pSpawnManager);
    const std::string shortage = m_pSpawnManager ? m_tower.FindShortage() : std::string();
    if (!shortage.empty()) problem += (problem.empty() ? "" : "; ") + shortage;
    return problem;
}

// A level that fails the check leaves the state as it was, so the host simply stays in his present
// state. On success the state is only requested here; the setup is done in OnStateEnter.
bool ClimbGameNPC::TryStart() {
    const std::string problem = CheckLevel();
    if (!problem.empty()) {
        qzLog("ClimbGameNPC: the climbing game cannot be played in this level: %s\n", problem.c_str());
        return false;
    }
    m_stateMachine.RequestState(kState_Start);
    return true;
}

// The party ball's frames: the lanterns' bang, then their confetti over the host.
void ClimbGameNPC::CelebrateFrame() {
    // A sprite frame can last for several updates. Without the new-frame test its sounds and
    // confetti would be repeated on each of them.
    if (!m_sprite->GetSequence() || !m_sprite->IsNewFrame()) return;
    if (m_sprite->GetPropertyBool("lantern_burst_sound")) {
        for (const int32_t sound : kBurstSounds) m_sound.Play(0, sound);
    }
    if (!m_sprite->GetPropertyBool("lantern_burst")) return;
    const qzVec3 lantern = m_sprite->GetPropertyPoint("lantern_pos") + GetPosition();
    for (int32_t i = 0; i < kConfettiPieces; ++i) {
        const float r1 = qzRandomRange(-0.8f, 0.8f), r2 = qzRandomRange(-0.8f, 0.8f);
        const float r3 = qzRandomRange(0.3f, 1.1f), r4 = qzRandomRange(-1.6f, 1.6f);
        // The two random pairs add up to a spread of -2.4 to 2.4 across and -0.5 to 1.9 upward, so
        // the cloud sits mostly above the lantern.
        const qzVec3 at = lantern + qzVec3(r2 + r4, r1 + r3, 0.0f);
        auto* piece = new Confetti(m_env, at, at, true, 0.0f, false);
        if (piece->m_pAnim) piece->m_pAnim->m_localOffset.z = kConfettiDepth;
        qzEntity::AddChild(m_env->GetRootEntity(), piece);
    }
}

// The closing effect is over (the opening one runs or is over too).
bool ClimbGameNPC::IsScreenCovered() const {
    return m_transition.m_current == TransitionScreenComponent::kTransition_Out ||
           (!m_transition.IsRunning() && !m_transition.m_rTransitions[TransitionScreenComponent::kTransition_In]);
}

float ClimbGameNPC::ViewHalfHeight() const { return m_pCamera ? m_pCamera->GetViewRect().m_halfExtents.y : 0.0f; }
float ClimbGameNPC::ViewTop() const { return m_pCamera ? m_pCamera->GetViewRect().GetMax().y : 0.0f; }
float ClimbGameNPC::ViewBottom() const { return m_pCamera ? m_pCamera->GetViewRect().GetMin().y : 0.0f; }

void ClimbGameNPC::Update(float dt) {
    if (!IsDead()) {
        DialogueManager& dialogue = DialogueManager::Get();
        // A trigger counts only while this host is talking, and it is cleared before the start is
        // tried, so a refused start is not tried again on the next update. One that arrives during
        // kState_Start is swallowed, which keeps that start from being requested twice.
        if (m_talk.m_talking && dialogue.HasTrigger(kTrigger)) {
            dialogue.ClearTrigger();
            if (m_stateMachine.GetState() != kState_Start) TryStart();
        }
        UpdateRope();
    }
    NPC::Update(dt);
}

// The host's sprite and his rope stand at one depth.
void ClimbGameNPC::SetHostDepth(float z) {
    if (m_sprite) m_sprite->m_localOffset.z = z;
    for (qzAnimComponent* rope : m_pRope) rope->m_position.z = z;
}

// The pieces hang from the view's bottom edge and not from the host, so a fixed number covers the
// screen at any height of the tower. Those less than 3.2 above him are hidden. With the bottom at
// 100 and the host at 98, the piece at 100 is hidden (96.8) and the one at 101.6 is the first
// shown (98.4).
void ClimbGameNPC::UpdateRope() {
    const float bottom = ViewBottom();
    const float hostY = GetPosition().y;
    for (uint32_t i = 0; i < kRopePieces; ++i) {
        qzAnimComponent* rope = m_pRope[i];
        rope->m_position.y = bottom + kTile * float(i);
        rope->SetVisible(rope->m_position.y - kRopeShow > hostY);
    }
}

// Moves the offset toward the target from either side and stops exactly on it, so it can be called
// on every update. The offset also advances when the level has no door layer, because kState_Back
// reads it to decide when the edge walls may go.
void ClimbGameNPC::MoveDoor(float target, float dt) {
    const float step = kDoorSpeed * dt;
    m_doorOffset.y = m_doorOffset.y > target ? qzMaxf(m_doorOffset.y - step, target) : qzMinf(m_doorOffset.y + step, target);
    if (m_doorLayer >= 0 && m_env->m_layerManager) m_env->m_layerManager->SetLayerPosition(m_doorLayer, m_doorOffset);
}

void ClimbGameNPC::RemovePlatforms() {
    qzEntity* found[128];
    // Takes moving platforms by type, up to 128 of them, so those spawned by tower sections go
    // together with the host's own. They are only marked dead here, and the references are emptied
    // so that no later step moves them.
    const uint32_t count = m_env->GetEntitiesByType(OBJECTTYPE_MOVING_PLATFORM, found, 128);
    for (uint32_t i = 0; i < count; ++i) found[i]->m_flags |= kEntityFlag_Dead;
    for (qzEntityRef& platform : m_platforms) qzEntityRef::Set(&platform, nullptr);
}

// Both the win and the reset call this, so after a win the second call finds nothing to do. With
// the pointer empty, UpdateClimb has no bolt height to judge by.
void ClimbGameNPC::DropLightning() {
    if (!m_pLightning) return;
    // A dead child is deleted by its parent's next update: the host forgets it at once.
    m_pLightning->m_flags |= kEntityFlag_Dead;
    m_pLightning = nullptr;
}

void ClimbGameNPC::WalkPlayerToCentre() {
    QZ_ASSERT_TEXT(PlayerUtil::GetPlayerCount() > 0, "PlayerUtil::GetPlayer Access is too high");
    Player* player = PlayerUtil::GetPlayer(0);
    if (!player || !m_pCamera) return;
    const float centre = m_pCamera->GetViewRect().m_centre.x;
    const float x = player->GetPosition().x;
    // The old direction is released first, so a player who has arrived stops. The band of one tile
    // prevents walking to and fro: with the centre at 100 he is sent right below 100, sent left
    // above 101.6, and left standing in between.
    player->ClearForcedInput();
    if (x < centre) player->m_forcedInput[Player::kForcedRight] = 1;
    else if (x > centre + kTile) player->m_forcedInput[Player::kForcedLeft] = 1;
}

// Copies one template section of the level to just above the view. Each spawn point inside the
// section's box is used as a stamp: it is moved or mirrored for the moment, spawned, and put back.
// The tower calls this through the callback given in UpdateTower. An index without a section is
// logged and dropped before m_tower hears of a placement.
void ClimbGameNPC::SetupSection(int32_t index) {
    const ClimbTower::Section* section = m_tower.GetSection(index);
    if (index >= ClimbTower::kMaxRecords || !section) {
        qzLog("SetupSection: Attempting to build invalid section %i\n", index);
        return;
    }
    // The section's floor goes on the tile grid near the view's top edge: a view top of 50 gives
    // 49.2, cut to 48.
    const float top = qzTruncateToMultiple(ViewTop() - 0.8f, kTile);
    const qzVec3 a(qzTruncateToMultiple(section->first.x - 0.5333333f, kTile),
                   qzTruncateToMultiple(section->first.y - kTile, kTile), section->first.z);
    const qzVec3 b(qzTruncateToMultiple(section->second.x + kTile, kTile),
                   qzTruncateToMultiple(section->second.y + 0.8f, kTile), section->second.z);
    // The marked corners were widened and put on the grid above; taking the minimum and maximum
    // lets either marker be the lower or the left one on each axis.
    const qzVec3 lo = qzVec3Min(a, b), hi = qzVec3Max(a, b);
    const bool mirrored = m_tower.WouldMirror(index);
    const qzBox bounds = m_pCamera ? m_pCamera->GetOverrideBounds() : qzBox();
    const float columnLeft = bounds.GetMin().x, columnRight = bounds.GetMax().x;
    // Objects that read their surroundings where they are built (tiles, rails, paths) are built in the template
    // and then moved; the rest are built in place. A spline follower's path moves with its object.
    const qzVec3 pathShift(columnLeft - lo.x + 0.8f, top - lo.y - 0.8f, -lo.z);
    if (m_pSpawnManager) {
        m_pSpawnManager->m_points.ForEach([&](qzSpawnPoint* point) {
            const qzVec3 at = point->GetSpawnPosition();
            // The test is made on template positions and includes the edges. It works for a
            // repeated section only because each point is put back after its spawn.
            if (at.x < lo.x || at.x > hi.x || at.y < lo.y || at.y > hi.y) return;
            const uint32_t type = point->m_objectType;
            const bool relative = IsPlacedRelative(point);
            if (type == OBJECTTYPE_DIG_PILE) point->m_objectValues[0] = point->m_objectValues[1] = 0.0f;
            const qzVec3 savedScale = point->m_scale;
            const float savedX = point->m_record.m_x, savedY = point->m_record.m_y;
            float x = columnLeft + (at.x - lo.x);
            // Mirroring measures the same distance from the right edge. With the column from 10 to
            // 42, a point 4.8 into the section stands at 14.8 plainly and at 40.4 mirrored. The
            // three block types get one tile of correction instead of two, so 38.8, and keep their
            // scale.
            if (mirrored) {
                const bool block = type == OBJECTTYPE_DIRT_BLOCK || type == OBJECTTYPE_DIRT_BLOCK_DOUBLE ||
                                   type == OBJECTTYPE_GOO_BLOCK;
                x = columnRight - (at.x - lo.x) + (block ? kTile : 2.0f * kTile);
                if (!block) point->m_scale.x = -point->m_scale.x;
            }
            const qzVec3 to(x, (at.y - lo.y) + top, 0.0f);
            if (!relative) SetSpawnNodePosition(point, to);
            point->Spawn(true);
            if (qzEntity* object = point->m_entity) {
                // The object took its tiles, rail or path at the template place, so it is carried
                // over by the difference between target and template. In z this comes to -lo.z,
                // whatever the point's own depth.
                if (relative) tqEnv::ShiftEntity(object, qzVec3(to.x, to.y, at.z - lo.z) - at);
                object->m_cullMode = kCullSpawned;
                // A moving platform is built in place but still follows a spline, so its path
                // needs the shift too. Rails and the block types that are built in the template
                // have no path to move.
                const bool pathed = type == OBJECTTYPE_MOVING_PLATFORM ||
                                    (relative && (type == OBJECTTYPE_JELLYFISH_ENEMY || type == OBJECTTYPE_DRAGON_WHELP ||
                                                  type == OBJECTTYPE_INFINITE_SLASH));
                if (pathed) MovePath(object, pathShift);
            }
            // From here the template is restored, position and scale alike, so that the same
            // section can be stamped again later. The point stays marked as spawned until
            // CullBelowView removes its object and makes it ready again.
            point->m_record.m_x = savedX;
            point->m_record.m_y = savedY;
            point->m_scale = savedScale;
            point->m_objectValues[0] = point->m_objectValues[1] = 0.0f;
            point->m_record.m_state = kSpawnState_Spawned;
        });
    }
    // Reported last, once the objects stand, with the height and the mirroring that were really
    // used.
    m_tower.Placed(top, mirrored);
}

// Removes spawned tower objects that lie more than 4.8 below the view, or all of them when the
// game is reset. Only the root's direct children with the spawned cull mode are considered.
void ClimbGameNPC::CullBelowView(bool everything) {
    const float limit = ViewBottom() - kCullBelow;
    qzBox keep;
    if (m_pCamera) {
        // The lower corner comes from the saved bounds, because the current lower edge is pinned
        // to the view bottom and would leave out the very objects that have sunk below it.
        keep.FromCorners(m_savedBounds.GetMin(), m_pCamera->GetOverrideBounds().GetMax() + qzVec3(0.6f, 0.6f, 0.0f));
    }
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* entity) {
        // An object already marked dead is passed over, so OnKill does not run for it a second
        // time here while it waits to be deleted.
        if (entity->IsDead() || entity->m_cullMode < int32_t(kCullSpawned)) return;
        if (!everything) {
            const qzVec3 at = entity->GetPosition();
            // A tile block counts from its raised height, so that a block still reaching into the view stays.
            const bool tile = entity->m_objectType == OBJECTTYPE_TILE_BLOCK;
            // With the limit at 100, a tile block at 99 with a half height of 3 counts as 102 and
            // stays, while another object at 99 goes.
            const float raise = tile ? static_cast<TileBlock*>(entity)->m_halfExtents.y : 0.0f;
            if (at.y + raise > limit) return;
            const qzVec3 lo = keep.GetMin(), hi = keep.GetMax();
            if (at.x < lo.x || at.x > hi.x || at.y < lo.y || at.y > hi.y) return;
        }
        entity->OnKill();
        if (entity->m_spawnPoint) entity->m_spawnPoint->m_record.m_state = kSpawnState_Ready;
        // Only marked, not deleted, since the list of children is being walked at this moment.
        entity->m_flags |= kEntityFlag_Dead;
    });
}

// The camera cannot go back down: the override bounds' lower edge follows the view bottom.
void ClimbGameNPC::PinBoundsToViewBottom() {
    if (!m_pCamera) return;
    qzBox bounds = m_pCamera->GetOverrideBounds();
    qzVec3 lower = bounds.GetMin();
    lower.y = ViewBottom();
    bounds.SetMin(lower);
    m_pCamera->SetOverrideBounds(bounds);
}

// One step of the endless tower: opens the bounds upward, places what is due, removes what is past
// and passes on the loop's jump. Returns that jump, or 0 when there was none or there is no
// camera; UpdateClimb needs it to judge the goal.
float ClimbGameNPC::UpdateTower() {
    if (!m_pCamera) return 0.0f;
    const float top = ViewTop();
    if (m_tower.m_loopPending) {
        // Raised from the saved bounds and not from the current ones, so repeated passes do not
        // add 160 units each time.
        qzBox raised = m_savedBounds;
        raised.SetMax(raised.GetMax() + qzVec3(0.0f, kBoundsRaise, 0.0f));
        m_pCamera->SetOverrideBounds(raised);
        if (m_tower.m_placed > 8) {
            // One background goes per pass, the top one first and the bottom one on a later pass.
            // The two flags remember how far this has come, and the reset sets them again.
            if (m_topBackgroundShown && m_bottomBackgroundShown) {
                SetLayerShown(m_env->m_layerManager, "game_bg_0_top", false);
                m_topBackgroundShown = false;
            } else if (m_bottomBackgroundShown) {
                SetLayerShown(m_env->m_layerManager, "game_bg_0_bottom", false);
                m_bottomBackgroundShown = false;
            }
        }
    }
    // Must follow the block above, which puts back the saved lower edge and would otherwise let
    // the camera sink again.
    PinBoundsToViewBottom();
    const float shift = m_tower.Update(top, ViewHalfHeight(), m_loopBottom.y, m_loopTop.y,
                                       [this](int32_t record) { SetupSection(record); });
    CullBelowView(false);
    // The jump is added to what the world shift already holds, so a shift still waiting there is
    // not lost.
    if (shift != 0.0f) Stage()->m_worldShift = Stage()->m_worldShift + qzVec3(0.0f, shift, 0.0f);
    return shift;
}

// Closes a lost climb; a win goes through kState_Won instead. Lightning and a fall put the players
// into their own states and stop the music, while a team that is already dead needs neither. m_won
// stays false from the start of the game, and this later selects the line and the payout.
void ClimbGameNPC::EndGame(Ending ending) {
    m_ending = ending;
    if (ending == kEnding_Lightning || ending == kEnding_Fall) {
        m_sound.Play(0, kSoundStruck);
        if (tqWorld* world = tqWorld::GetIfExists()) world->StopMusic();
    }
    ForEachPlayer([ending](Player* player) {
        player->m_stateFlags = 0;
        if (ending == kEnding_Lightning) player->m_stateMachine.RequestState(kLightningPlayerState);
        if (ending == kEnding_Fall) player->m_stateMachine.RequestState(kFallPlayerState);
    });
    PlayerUtil::SetAllPlayersInputEnabled(false);
    m_stateMachine.RequestState(kState_End);
}

void ClimbGameNPC::UpdateClimb(float dt) {
    // Both heights are read before the tower moves on, so they belong to the scene as it stood
    // before any loop in this update.
    const float lowest = PlayerUtil::GetLowestPlayerY().y;
    const float highest = PlayerUtil::GetHighestPlayerY().y;
    const uint32_t metres = Metres(m_tower.m_climbed);
    MinigameScore::s_current.m_score = metres;
    const float progress = float(metres) / 100.0f;
    // Both fractions move in whole metres, so the HUD markers advance in steps of a hundredth.
    const float hostProgress = float(uint32_t(m_hostHeight / kUnitsPerMetre)) / 100.0f;
    m_pHud->SetProgress(progress, hostProgress);

    const qzVec3 ahead = GetPosition() + qzVec3(0.0f, kAheadPoint, 0.0f);
    const bool inView = m_pCamera && m_pCamera->IsPointInView(ahead, kInViewMargin);
    const float speed = HostSpeed(m_stateMachine.GetStateTime(), GetPosition().y, lowest, inView, progress);
    if (speed > 0.0f) {
        SetPosition(GetPosition() + qzVec3(0.0f, speed * dt, 0.0f));
        // Counts his whole climb apart from his position, which belongs to the looping scene and
        // cannot tell how far he has come.
        m_hostHeight += speed * dt;
    }
    // A loop lowers the goal at once, but the players move with the scene only at the environment's next
    // update: they are judged against the goal they still stand under.
    const float shift = UpdateTower();
    // Without a bolt this height lies far below any player, so the lightning test cannot hold.
    const float lightningY = m_pLightning ? m_pLightning->GetPosition().y : -1e30f;
    const Ending ending = JudgeEnding(lowest, highest, lightningY, ViewBottom(), PlayerUtil::AreAllPlayersDead(),
                                      m_tower.m_finalPlaced, m_tower.m_goal - shift, PlayerUtil::IsAnyPlayerGrounded());
    if (ending == kEnding_Win) m_stateMachine.RequestState(kState_Won);
    else if (ending != kEnding_None) EndGame(ending);
}

// Does the setup that must happen once per state. What the start, rise and climb change (cull
// modes, camera, room following, layers, score) is undone in kState_Reset and kState_Back, so a
// setting added to the former needs its counterpart in the latter.
void ClimbGameNPC::OnStateEnter() {
    tqEnv* stage = Stage();
    SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    switch (m_stateMachine.GetState()) {
    case kState_Idle: m_talked = false; break;
    case kState_Start: {
        ++record.rStats[kStartsStat];
        m_cullMode = 0;
        MinigameScore::s_current = MinigameScore();
        m_talk.SetOverrideKey(kKeyYes, 0);
        m_won = false;
        m_ending = kEnding_None;
        m_tower.m_lastMirrored = (qzRandomInt() & 1) != 0;
        // TryStart has normally read the sections already; this covers a start requested without
        // it, because the order is built from those records.
        if (m_tower.GetRecordCount() == 0) CheckLevel();
        m_tower.BuildOrder();
        m_tower.Start(m_loopBottom.y);
        stage->SetScreenEdgeWalls(kEdgeWallFlag);
        const qzVec3 target = m_pCamera ? m_pCamera->GetTarget() : GetPosition();
        for (uint32_t i = 0; i < kPlatforms; ++i) {
            // The first platform stands 8.8 to the left of the camera target and the next ones
            // follow at 4.8 each: -8.8, -4, 0.8. All begin 13.6 above the target and at one
            // height, which lets the first stand for the whole row later.
            const qzVec3 at(target.x + kPlatformSpacing * float(i) - kPlatformLeft + 0.8f, target.y + kPlatformRise + 0.8f,
                            target.z + 0.8f);
            auto* platform = new MovingPlatform(stage, nullptr, at, kPlatformWidth, kPlatformHeight, 0.0f, 0);
            if (platform->GetSprite() && platform->GetSprite()->HasSequence("tower")) platform->GetSprite()->Play("tower", -1, 1.0f);
            // The cull mode keeps CullBelowView away from the platforms the players stand on, and
            // the object type below lets RemovePlatforms find them at the reset.
            platform->m_cullMode = 0;
            platform->m_objectType = OBJECTTYPE_MOVING_PLATFORM;
            qzEntity::AddChild(m_env->GetRootEntity(), platform);
            qzEntityRef::Set(&m_platforms[i], platform);
        }
        m_sound.Play(0, kSoundStart);
        break;
    }
    case kState_Lightning:
        m_pLightning = new ClimbGameLightning(m_env, m_transform, kBoltOffset, qzVec3(IsFacingLeft() ? -1.0f : 1.0f, 0, 0));
        // The bolt is the host's child and follows his transform; he keeps a plain pointer only to
        // read its height and to drop it.
        qzEntity::AddChild(this, m_pLightning);
        SetHostDepth(kClimbDepth);
        PlayerUtil::SetAllPlayersInputEnabled(false);
        m_sound.Play(0, kSoundLightning);
        break;
    case kState_Rise: {
        if (tqWorld* world = tqWorld::GetIfExists()) world->PlayMusic(kMusicClimb);
        MinigameScore::s_current.m_running = 1;
        MinigameScore::s_current.m_showOnHud = 0;
        m_hostHeight = kStartHostHeight;
        m_tower.Start(m_loopBottom.y);
        if (m_pCamera) {
            // Saved before anything is raised or pinned. The tower, the culling and the way back
            // all start from this box, so it must not be taken again while the climb is running.
            m_savedBounds = m_pCamera->GetOverrideBounds();
            qzBox raised = m_savedBounds;
            raised.SetMax(raised.GetMax() + qzVec3(0.0f, kBoundsRaise, 0.0f));
            m_pCamera->SetOverrideBounds(raised);
            m_pCamera->SetDeadZoneY(0.8f);
            // During the rise the camera is moved by hand in OnStateUpdate; following the player
            // would work against it. The climb turns following on again.
            m_pCamera->SetFollowEnabled(false);
        }
        m_env->m_culling = 0;
        PlayerUtil::SetAllPlayersInputEnabled(true);
        PlayerUtil::RefillAllPlayersHealth();
        PlayerUtil::RefillAllPlayersMagic();
        SetHostDepth(kClimbDepth);
        SetEmotionLayers(m_env->m_layerManager, false);
        break;
    }
    case kState_Climb:
        m_tower.m_lastViewTop = m_pCamera ? m_pCamera->GetTarget().y : 0.0f;
        if (m_pCamera) m_pCamera->SetFollowEnabled(true);
        stage->m_roomFollow = 0;  // the climb leaves the camera room upwards
        if (Player* first = PlayerUtil::GetPlayer(0)) {
            first->m_cameraNode.m_offsetB = kClimbCameraOffset;
            // Ends the walk to the centre. Forced input would otherwise stay on after the last
            // call of WalkPlayerToCentre.
            first->ClearForcedInput();
        }
        PlayerUtil::SetAllPlayersInputEnabled(true);
        m_pHud->SetVisible(true);
        break;
    case kState_Won:
        if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(kAchievement, 0.0f);
        if (tqWorld* world = tqWorld::GetIfExists()) world->StopMusic();
        DropLightning();
        m_won = true;
        // Brings a host who is far behind to just under the screen, so he soon rises into the
        // celebration: with the view bottom at 200, one at 150 is put at 193.6.
        if (GetPosition().y < ViewBottom() - kHostDropBelow) SetPosition(qzVec3(GetPosition().x, ViewBottom() - kHostDropBelow, 0.0f));
        break;
    case kState_End: break;
    case kState_Reset:
        // Clearing the tower, hiding the players and moving them all happen behind the closed
        // screen; kState_End requests this state only once it is covered.
        CullBelowView(true);
        ForEachPlayer([](Player* player) { player->SetVisible(false); });
        if (tqWorld* world = tqWorld::GetIfExists()) world->PlayMusic(kMusicReset);
        DropLightning();
        RemovePlatforms();
        // He is lowered from here at 14 units a second, and 19.2 units take about 1.37 seconds, so
        // he is normally down before the check at 1.5 seconds.
        SetPosition(qzVec3(GetPosition().x, m_spawnY + kHostReturnHeight, 0.0f));
        // The pinned lower edge would hold the camera up at the tower, so the saved bounds return
        // before the players go back to the start.
        if (m_pCamera) m_pCamera->SetOverrideBounds(m_savedBounds);
        if (Player* first = PlayerUtil::GetPlayer(0)) first->m_cameraNode.m_offsetB = qzVec3();
        PlayerUtil::RefillAllPlayersHealth();
        PlayerUtil::RefillAllPlayersMagic();
        if (m_pSpawnManager) {
            qzVec3 start;
            if (m_pSpawnManager->GetNamedPointPosition("climb_start", start)) PlayerUtil::TeleportAllPlayers(start, kTeleportSpacing, 0);
        }
        PlayerUtil::SetAllPlayersSpriteDepth(kPlayerDepth);
        PlayerUtil::SetHeldFlagForKind2();
        SetHostDepth(kHostDepth);
        SetLayerShown(m_env->m_layerManager, "game_bg_0_top", true);
        SetLayerShown(m_env->m_layerManager, "game_bg_0_bottom", true);
        m_topBackgroundShown = m_bottomBackgroundShown = true;
        SetEmotionLayers(m_env->m_layerManager, true);
        if (qzSoundManager::Get().GetSceneCount() > 0) {
            for (const int32_t event : kClimbLoopSounds) qzSoundManager::Get().StopInScene(0, event);
        }
        m_pHud->SetVisible(false);
        break;
    case kState_Result: {
        // Called here and not in the update because it sets the first-win flag in the save record;
        // a second call for the same win would pay the lesser sum.
        const uint16_t reward = Reward(m_won, record.uDialogueFlags);
        m_talk.SetOverrideKey(m_won ? kKeySuccess : kKeyOver, 0);
        m_talk.m_moneyReward = reward;
        m_talk.m_startNow = 1;
        break;
    }
    case kState_Back:
        m_cullMode = 2;
        m_env->m_culling = 1;
        stage->m_roomFollow = 1;
        MinigameScore::s_current.m_running = 0;
        if (m_pCamera) {
            m_pCamera->SetOverrideBounds(m_savedBounds);
            m_pCamera->SetDeadZoneY(3.6f);
        }
        // Requested after the result, so the count of starts and the first-win flag are already in
        // the record.
        if (SaveManager::Exists()) SaveManager::Get()->RequestSave(true);
        m_talk.SetOverrideKey(kKeyAgain, 0);
        if (m_pLightning) {
            m_pLightning->DetachAndDelete();
            m_pLightning = nullptr;
        }
        break;
    default: break;
    }
}

// Moves the running state along and requests the next one when its condition holds. The times are
// seconds since the state was entered, and a crossed time is used for what must happen once, a
// plain comparison for what may wait on something else.
void ClimbGameNPC::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    const float time = m_stateMachine.GetStateTime();
    switch (m_stateMachine.GetState()) {
    case kState_Idle:
        // Remembers that a talk took place, so the line for a returning player is set only after
        // that talk has ended.
        if (m_talk.m_talking) m_talked = true;
        else if (m_talked) m_talk.SetOverrideKey(kKeyAgain, 0);
        break;
    case kState_Start: {
        MoveDoor(kDoorOpen, dt);
        qzVec3 start;
        const float target = (m_pSpawnManager && m_pSpawnManager->GetNamedPointPosition("climb_start", start) ? start.y : 0.0f) - 0.8f;
        // The platforms share one height and one step, so the first is tested for all. If it is
        // gone the state waits.
        MovingPlatform* first = static_cast<MovingPlatform*>(m_platforms[0].Get());
        if (!first) break;
        if (first->GetPosition().y > target) {
            for (qzEntityRef& ref : m_platforms) {
                if (qzEntity* platform = ref.Get()) platform->SetPosition(platform->GetPosition() + qzVec3(0.0f, -kPlatformDrop * dt, 0.0f));
            }
            break;
        }
        bool stoodOn = false;
        for (qzEntityRef& ref : m_platforms) {
            auto* platform = static_cast<MovingPlatform*>(ref.Get());
            if (!platform) continue;
            // The last step may have gone past the target, so the whole row is set exactly on it.
            // This repeats until something stands on a platform.
            platform->SetPosition(qzVec3(platform->GetPosition().x, target, platform->GetPosition().z));
            stoodOn |= platform->GetBody() && (platform->GetBody()->m_touchingFlags & kTouching_Up) != 0;
        }
        if (stoodOn) {
            if (tqWorld* world = tqWorld::GetIfExists()) world->StopMusic();
            m_stateMachine.RequestState(kState_Lightning);
        }
        break;
    }
    case kState_Lightning:
        WalkPlayerToCentre();
        if (time >= 1.0f) m_stateMachine.RequestState(kState_Rise);
        break;
    case kState_Rise: {
        WalkPlayerToCentre();
        const float target = m_loopBottom.y + kRiseAbove;
        MovingPlatform* first = static_cast<MovingPlatform*>(m_platforms[0].Get());
        // The platforms climb at 7 and the camera at 11 units a second, so the view runs ahead of
        // the players and UpdateTower has room to fill above them before the climb begins.
        if (first && first->GetPosition().y < target) {
            for (qzEntityRef& ref : m_platforms) {
                if (qzEntity* platform = ref.Get()) platform->SetPosition(platform->GetPosition() + qzVec3(0.0f, kPlatformClimb * dt, 0.0f));
            }
            if (m_pCamera) m_pCamera->SetTarget(m_pCamera->GetTarget() + qzVec3(0.0f, kCameraClimb * dt, 0.0f));
            UpdateTower();
            break;
        }
        for (qzEntityRef& ref : m_platforms) {
            if (qzEntity* platform = ref.Get()) platform->SetPosition(qzVec3(platform->GetPosition().x, target, platform->GetPosition().z));
        }
        UpdateTower();
        m_stateMachine.RequestState(kState_Climb);
        break;
    }
    case kState_Climb: UpdateClimb(dt); break;
    case kState_Won:
        if (m_pCamera && GetPosition().y < m_pCamera->GetViewRect().m_centre.y - kHostCelebrateLift)
            SetPosition(GetPosition() + qzVec3(0.0f, kHostCelebrateSpeed * dt, 0.0f));
        // Starts the one run of the party ball at 8 seconds. The else branch is skipped in that
        // update, so the idle animation cannot replace the ball before it has begun.
        if (m_sprite && m_stateMachine.HasStateTimeCrossed(8.0f) && m_sprite->HasSequence("partyBall")) {
            m_sprite->Play("partyBall", 1, 1.0f, true);
        } else if (m_sprite) {
            CelebrateFrame();
            if (!m_sprite->IsPlaying() && m_sprite->HasSequence("idle")) m_sprite->Play("idle", -1, 1.0f);
        }
        PlayerUtil::StartAllPlayersCelebrate(false);
        // Leaves the party ball at least 2.5 seconds, and waits longer if a player has not
        // finished his victory.
        if (time >= 10.5f && PlayerUtil::AreAllPlayersVictoryDone(0.0f)) m_stateMachine.RequestState(kState_End);
        break;
    case kState_End:
        // The camera may still move while the screen closes, so the lower edge goes on following
        // it.
        PinBoundsToViewBottom();
        // The screen closes over the reset and opens again on the host's line.
        if (m_stateMachine.HasStateTimeCrossed(1.0f) && !m_transition.IsRunning()) m_transition.SetTransitions();
        if (time >= 1.0f && IsScreenCovered()) m_stateMachine.RequestState(kState_Reset);
        break;
    case kState_Reset:
        if (GetPosition().y > m_spawnY) {
            SetPosition(qzVec3(GetPosition().x, qzMaxf(GetPosition().y - kHostReturnSpeed * dt, m_spawnY), 0.0f));
        }
        if (m_stateMachine.HasStateTimeCrossed(1.0f / 15.0f)) m_sound.Play(0, kSoundReturn);
        // The players, hidden at the start point until now, are moved 6.4 to the left and 11.2
        // above it. Their speed is cleared and they are turned to the host, so they fall into the
        // scene facing him.
        if (m_stateMachine.HasStateTimeCrossed(kDropTime)) {
            qzVec3 start;
            if (m_pSpawnManager && m_pSpawnManager->GetNamedPointPosition("climb_start", start)) {
                PlayerUtil::TeleportAllPlayers(start + kDropAbove, kTeleportSpacing, 0);
            }
            ForEachPlayer([this](Player* player) {
                player->SetVelocity(qzVec3());
                player->ClearForcedInput();
                player->StartFalling();
                player->FaceTowardX(GetPosition().x);
                player->SetPlayerCollisionFilter();
            });
        }
        if (m_stateMachine.HasStateTimeCrossed(kShowTime)) ForEachPlayer([](Player* player) { player->SetVisible(true); });
        // Holds them still until the drop, so no falling speed builds up while they are hidden.
        if (time < kDropTime) ForEachPlayer([](Player* player) { player->SetVelocity(qzVec3()); });
        // Asked only from 1.5 seconds on, 0.3 after the drop: earlier, players still standing at
        // the start point could pass for landed ones.
        if (time >= 1.5f && PlayerUtil::AreAllPlayersGrounded() && !m_transition.IsRunning()) {
            SetPosition(qzVec3(GetPosition().x, m_spawnY, 0.0f));
            m_stateMachine.RequestState(kState_Result);
        }
        break;
    case kState_Result:
        // Both flags must be clear. The request to talk may not have been taken up yet, and
        // m_talking alone would then look like a talk that is over.
        if (!m_talk.m_talking && !m_talk.m_startNow) m_stateMachine.RequestState(kState_Back);
        break;
    case kState_Back:
        MoveDoor(0.0f, dt);
        // The edge walls stay up until the door offset is back at zero, so the sides remain closed
        // while the door is moving.
        if (m_doorOffset.y >= 0.0f) Stage()->ClearScreenEdgeWalls(kEdgeWallFlag);
        if (time >= 2.0f) m_stateMachine.RequestState(kState_Idle);
        break;
    default: break;
    }
}
