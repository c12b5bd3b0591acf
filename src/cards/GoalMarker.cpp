/*
 * Brings three triggers together in OnReached: floor buttons polled by UpdateSwitches, the column
 * polled by UpdateReach, and strikes delivered to OnDamaged. That call flags the player in
 * m_reached and, in a challenge, lights the fire, counts the flags and clears the challenge once
 * they match the player count. Both polls read m_reached so that a flagged player is not reported
 * again; the buttons alone can take a flag back. Once m_done is set, polls and strikes are ignored
 * and Update just keeps the fires burning.
 */
#include "cards/GoalMarker.h"

#include "cards/ChallengeRunner.h"
#include "cards/GoalMarkerSwitch.h"
#include "combat/CombatSound.h"
#include "combat/HitInfo.h"
#include "player/Player.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {
constexpr float kBrazierDepth = 3.0f;
constexpr float kFireDepth = 3.1f;
constexpr float kSecondFireShift = 2.2f;   // units right of the first fire
// The brazier stands where its node puts it: its body meets nothing, floors included, so with gravity it would
// fall out of the stage before anyone reached it.
constexpr float kGravityScale = 0.0f;
constexpr float kHealth = 100.0f;
constexpr uint32_t kDefenseMask = 4;
constexpr float kSwitchSpacing = 3.2f;
constexpr float kSwitchDrop = 2.4f;
// The column above the brazier a lone player walks into.
const qzVec3 kReachCentre(0.7f, 2.0f, 0.0f);
// With the centre above, the box spans x from -0.1 to 1.5, y from -4 to 8 and z from -1 to 1
// around the marker, so a player somewhat below its origin still counts.
const qzVec3 kReachHalf(0.8f, 6.0f, 1.0f);
}  // namespace

GoalMarker::GoalMarker(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("GoalMarker", env, spawnPoint, position) {
    m_bMultiplayer = SessionManager::IsMultiplayer();
    const char* bank = m_bMultiplayer ? kCoopBank : kBank;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(bank);
    m_pAnim->Play("base", -1, 1.0f);
    const qzVec3 size = m_pAnim->GetPropertyRectSize("world_collision");
    // The art is lowered by the height of its own collision rectangle. The fires take the same
    // drop, so they keep their place on the brazier.
    m_pAnim->StoreOffset(qzVec3(0.0f, -size.y, kBrazierDepth));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);

    const int32_t fires = m_bMultiplayer ? 2 : 1;
    for (int32_t i = 0; i < fires; ++i) {
        auto* fire = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        fire->SetAnb(bank);
        fire->Play("fireIdle", -1, 1.0f);
        fire->StoreOffset(qzVec3(i == 0 ? 0.0f : kSecondFireShift, -size.y, kFireDepth));
        fire->SetParent(&m_transform, qzRenderComponent::kSync_Position);
        // Mirrors the second fire. The fires follow the marker's position but not its scale, so
        // the flip is set on the fire itself.
        if (i == 1) fire->m_scale.x = -1.0f;
        fire->SetVisible(false);
        m_pFires[i] = fire;
    }

    // It only carries the combat shapes: a body that meets nothing.
    m_pPhysics = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, size * 0.5f, this, kGravityScale, 0,
                                                 true);
    m_pPhysics->SetFilter(0, 0);
    AttachPhysics(m_pPhysics);
    m_combat.Init(env, m_pAnim, kHealth, kDefenseMask, 0);

    AddComponent(m_pAnim, true);
    for (qzAnimComponent* fire : m_pFires) {
        if (fire) AddComponent(fire, true);
    }
    // These two are members, not made with new like the animations, so they are added with false
    // and the destructor takes them out before they go.
    AddComponent(&m_sound, false);
    AddComponent(&m_combat, false);

    if (!m_bMultiplayer) return;
    for (int32_t i = 0; i < 2; ++i) {
        // Button 0 lands 2.4 below the marker and button 1 at the same height, 3.2 to the right.
        // They hang under the root entity rather than the marker, which is why the destructor has
        // to kill them itself.
        auto* button = new GoalMarkerSwitch(env, position + qzVec3(kSwitchSpacing * float(i), -kSwitchDrop, 0.0f), 0.0f);
        button->m_roomRider.m_pNode = spawnPoint;
        qzEntity::AddChild(env->GetRootEntity(), button);
        qzEntityRef::Set(&m_pSwitches[i], button);
    }
}

GoalMarker::~GoalMarker() {
    // The buttons go with the brazier.
    for (const qzEntityRef& button : m_pSwitches) {
        if (qzEntity* entity = button.Get()) entity->Kill();
    }
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
}

GoalMarkerSwitch* GoalMarker::GetSwitch(int32_t i) const {
    return i >= 0 && i < 2 ? static_cast<GoalMarkerSwitch*>(m_pSwitches[i].Get()) : nullptr;
}

bool GoalMarker::IsFireLit(int32_t player) const {
    return player >= 0 && player < 2 && m_pFires[player] && m_pFires[player]->m_visible != 0;
}

// Players 2 and 3 have no fire, nor has player 1 in a lone game; the call then does nothing. The
// ignite clip runs once, and Update or UpdateSwitches starts the idle clip when it has ended.
void GoalMarker::ShowFire(int32_t index, bool shown) {
    qzAnimComponent* fire = index >= 0 && index < 2 ? m_pFires[index] : nullptr;
    if (!fire) return;
    fire->SetVisible(shown);
    fire->Play(shown ? "fireIgnite" : "fireIdle", 1, 1.0f, true);
}

void GoalMarker::OnReached(int32_t index, Player* player) {
    if (index >= 0 && index < int32_t(kMaxPlayers)) m_reached[index] = 1;
    tqEnv* env = static_cast<tqEnv*>(m_env);
    ChallengeRunner* runner =
        env->m_mode == kGameStateMode_Challenge ? tqEnv::FindChallengeRunner(env) : nullptr;
    if (runner) {
        ShowFire(index, true);
        PlayCombatSound(&m_sound, kSoundReached);
        // The flags are 0 or 1, so their sum is the number of players there. With two players the
        // first arrival gives 1 and play goes on; the second gives 2 and clears the challenge.
        int32_t reached = 0;
        for (uint8_t flag : m_reached) reached += flag;
        if (reached >= env->m_playerCount) {
            runner->Clear();
            m_done = 1;
        }
    }
    // The buttons report with a null player, so in two-player play nobody loses control here.
    if (!player) return;
    player->SetInputEnabled(false);
    player->m_proximity.RemoveFromList();
    if (player->GetState() != kReachedState) player->RequestState(kReachedState);
}

void GoalMarker::Update(float dt) {
    if (m_done) {
        for (qzAnimComponent* fire : m_pFires) {
            if (fire && !fire->IsPlaying()) fire->Play("fireIdle", -1, 1.0f);
        }
    } else if (m_bMultiplayer) {
        UpdateSwitches();
    } else {
        UpdateReach();
    }
    LevelObject::Update(dt);
}

void GoalMarker::UpdateSwitches() {
    // Stops as soon as OnReached sets m_done, so a fire lit by the clearing press is not touched
    // again in this pass.
    for (int32_t i = 0; i < 2 && !m_done; ++i) {
        const GoalMarkerSwitch* button = GetSwitch(i);
        // A button that no longer exists counts as released.
        const bool pressed = button && button->m_pressed;
        if (pressed && m_reached[i]) {
            if (m_pFires[i] && !m_pFires[i]->IsPlaying()) m_pFires[i]->Play("fireIdle", -1, 1.0f);
        } else if (pressed) {
            OnReached(i, nullptr);
        } else if (m_reached[i]) {
            // Off the button before the other player stood on his: the fire goes out.
            m_reached[i] = 0;
            if (m_pFires[i]) {
                m_pFires[i]->SetVisible(false);
                m_pFires[i]->Play("fireIdle", 1, 1.0f);
            }
        }
    }
}

void GoalMarker::UpdateReach() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    qzBox column;
    column.m_centre = GetPosition() + kReachCentre;
    column.m_halfExtents = kReachHalf;
    const int32_t count = env->m_activePlayerCount;
    for (int32_t i = 0; i < count && i < tqEnv::kMaxPlayers; ++i) {
        Player* player = env->m_pActivePlayer[i];
        if (!player) continue;
        // Flags go by the player's own index, not by the place i in the active list, as the two
        // may differ.
        const int32_t index = player->m_playerIndex;
        if (index < 0 || index >= int32_t(kMaxPlayers) || m_reached[index]) continue;
        if (column.ContainsPoint(player->GetPosition())) OnReached(index, player);
    }
}

uint32_t GoalMarker::GetHitResponse(const HitInfo& hit) {
    return hit.desc.attackKind == kStrikeKind ? kStrikeResponse : 0;
}

void GoalMarker::OnDamaged(HitInfo& hit) {
    if (m_bMultiplayer || m_done) return;
    const CombatCore* source = hit.sourceShape ? hit.sourceShape->m_pOwner : nullptr;
    // The hit leads to a combat core, which knows its owner only as a listener. The cast gives
    // null for anything but a Player, and such a hit is ignored.
    auto* attacker = source ? dynamic_cast<Player*>(source->m_pListener) : nullptr;
    if (!attacker || attacker->m_objectType != OBJECTTYPE_PLAYER) return;
    OnReached(attacker->m_playerIndex, attacker);
}
