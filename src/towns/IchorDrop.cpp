/*
 * Flies a launched blob to its target and lets it act on arrival. The constructor works out the
 * launch velocity and requests the flying state, OnStateUpdate moves the drop and watches the
 * distance, and OnStateEnter for the received state does the hand-over. A decoy, or a drop with no
 * first player, dies there. For a PLAYERTYPE_PLAGUE hero the drop stays on, hidden, until its
 * sparkle effect has finished.
 */
#include "towns/IchorDrop.h"

#include <cmath>

#include "combat/ParticleSpawn.h"
#include "combat/SparkleComponent.h"
#include "media/PaletteManager.h"
#include "objects/Pickup.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "towns/DumbrilChorus.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzParticleEffectComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {
constexpr float kIchorQuarterTurn = 1.5707964f;
constexpr float kIchorReleaseAt = 0.8f, kIchorPresentAt = 1.0f;
constexpr int32_t kIchorPresentState = 40, kIchorReceiveState = 41, kIchorIdleState = 0;
constexpr uint32_t kIchorSparkles = 10;
const qzVec3 kIchorSparkleOffset(0.25f, -0.25f, -5.1f);

// Looks at the first player slot alone; null without an environment or when that slot is empty.
Player* IchorFirstPlayer(qzEnv* env) {
    tqEnv* game = static_cast<tqEnv*>(env);
    return game ? game->m_pPlayer[0] : nullptr;
}
}  // namespace

// An item without a row, such as 0, gets the default palette.
const char* IchorDrop::PaletteFor(int32_t item) {
    for (const PaletteRow& row : kPalettes) {
        if (row.item == item) return row.path;
    }
    return kDefaultPalette;
}

IchorDrop::IchorDrop(qzEnv* env, const qzVec3& from, const qzVec3& target, int32_t item, int32_t index,
                     float extraHeight)
    : qzEntity(env, nullptr), m_index(index), m_target(target), m_item(item) {
    AddComponent(&m_stateMachine, false);
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    DumbrilChorus::LoadBank(m_anim, kBank, palettes ? palettes->GetPaletteByPath(PaletteFor(item)) : nullptr);
    m_anim->Play("ichorAngle", -1, 1.0f);
    m_anim->m_localOffset = qzVec3(0.0f, 0.0f, 0.8f);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);
    AddComponent(&m_emitter, false);
    SetPosition(from);
    m_acceleration = qzVec3(0.0f, kGravity, 0.0f);
    // Solved for the same kGravity that OnStateUpdate applies; changing one without the other
    // would make the arc miss the target.
    m_velocity = qzPhysicsUtils::ComputeLaunchVelocity(from, target, kGravity, extraHeight + kApexHeight, true);
    m_stateMachine.RequestState(kState_Flying);
}

IchorDrop::~IchorDrop() {
    m_emitter.StopAll();
    // The emitter and the state machine are members of this object, so they leave the component
    // list before they are destroyed.
    RemoveComponent(&m_emitter);
    RemoveComponent(&m_stateMachine);
}

void IchorDrop::OnStateEnter() {
    if (GetState() == kState_Flying) {
        m_anim->SetVisible(true);
        m_anim->Play("ichorAngle", -1, 1.0f);
    }
    if (GetState() != kState_Received) return;
    Player* player = IchorFirstPlayer(GetEnv());
    if (!player || m_decoy) {
        Kill();
        return;
    }
    m_emitter.Play(0, kSoundLand);
    // The item is stored before the state is requested, so it is in place when the player enters
    // that state.
    player->m_presentedItemArg = m_item;
    player->RequestState(kIchorReceiveState);
    if (player->m_playerType != PLAYERTYPE_PLAGUE) {
        Kill();
        return;
    }
    const qzVec3 at = player->GetPosition();
    player->AddComponent(new SparkleComponent(10, GetEnv(), at.x, at.y, at.z, 2.0f, 2.0f, 0.0f, -1.0f), true);
    if (qzGameCamera* camera = GetEnv()->m_camera) camera->AddShake(16.0f, 0.4f);
    m_received = ParticleSpawn::CollectSparkle(GetEnv(), kIchorSparkles);
    if (m_received) {
        m_received->m_localOffset = kIchorSparkleOffset;
        m_received->SetParent(&player->m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Rotation |
                                                        qzRenderComponent::kSync_Scale);
        m_received->SyncFromParent(m_received->m_syncFlags, &player->m_transform);
        AddComponent(m_received, true);
    }
    // The entity must outlive the hand-over because it holds the effect, so only its sprite goes.
    m_anim->SetVisible(false);
}

void IchorDrop::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    if (GetState() == kState_Received) {
        if (m_received && m_received->IsFinished()) Kill();
        return;
    }
    if (GetState() != kState_Flying) return;
    m_acceleration.y = kGravity;
    FaceDirection(-m_velocity.x);
    // Near the top of the arc, with less than 1 unit a second of vertical speed, the straight pose
    // replaces the angled one. The angled one is turned a quarter while rising and unturned while
    // falling.
    if (std::fabs(m_velocity.y) >= kStraightBelowSpeed) {
        m_anim->m_rotation = m_velocity.y >= 0.0f ? -kIchorQuarterTurn : 0.0f;
        if (!m_anim->IsSequence("ichorAngle")) m_anim->Play("ichorAngle", -1, 1.0f, true);
    } else {
        m_anim->m_rotation = 0.0f;
        if (!m_anim->IsSequence("ichorStraight")) m_anim->Play("ichorStraight", -1, 1.0f, true);
    }
    // Half the acceleration goes in before the move and half after, which keeps the arc exact at
    // different frame times. With v.y = 10 and dt = 0.1 it moves 6.8 * 0.1 = 0.68, the same as 1 -
    // 0.32.
    m_velocity += m_acceleration * (dt * 0.5f);
    qzVec3 at = GetPosition() + m_velocity * dt;
    at.z = 0.0f;
    SetPosition(at);
    m_velocity += m_acceleration * (dt * 0.5f);

    // The second gift: the hero lets go of the first and holds up a fresh empty item for this one.
    if (m_index == 1 && !m_decoy) {
        Player* player = IchorFirstPlayer(GetEnv());
        if (player && m_stateMachine.HasStateTimeCrossed(kIchorReleaseAt)) {
            if (qzEntity* held = player->m_pPresentedItem.Get()) held->Kill();
            qzEntityRef::Set(&player->m_pPresentedItem, nullptr);
            // From idle the player goes straight to presenting; from another state he is sent to
            // idle first, and the request at 1.0 s brings him to presenting.
            player->RequestState(player->GetState() == kIchorIdleState ? kIchorPresentState : kIchorIdleState);
        }
        if (player && m_stateMachine.HasStateTimeCrossed(kIchorPresentAt)) player->RequestState(kIchorPresentState);
    }
    const float dx = at.x - m_target.x, dy = at.y - m_target.y;
    // A squared distance: 0.5 means about 0.71 units, measured in x and y.
    if (dx * dx + dy * dy < kCatchRadiusSq) m_stateMachine.RequestState(kState_Received);
    if (m_item == kPandemoniumItem) m_anim->m_sprite.m_paletteRow += dt;
}
