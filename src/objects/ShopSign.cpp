/*
 * A strike and a pointer tap lead to the same swing: OnDamaged reacts to the one, and
 * OnStateUpdate polls IsTapped for the other while the sign is idle. Each asks for the struck
 * state, and OnStateEnter then starts the sound and the animation, drops a jar and adds the spark.
 * The end of the animation brings the sign back to idle. OnDamaged stores the strike's kind and
 * direction before its request because OnStateEnter reads them.
 */
#include "objects/ShopSign.h"

#include "combat/HitSpark.h"
#include "objects/ItemPickup.h"
#include "stage/PointerInput.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzController.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "qzWorldManager.h"

namespace {
constexpr float kHangX = -0.4f, kHangY = 1.6f;  // from the node
constexpr float kFancyShift = -0.8f;
constexpr float kDropReach = 1.6f;  // jars and sparks come out this far right of the sign
constexpr float kDropScatter = 0.25f;
constexpr float kLaunchX = 4.0f, kLaunchMinY = 12.0f, kLaunchMaxY = 18.0f;
constexpr float kTapDepth = 10.0f;
constexpr int32_t kAttackSpin = 5;
}  // namespace

ShopSign::ShopSign(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : LevelObject("ShopSign", env, spawnPoint, position), m_stateMachine(this) {
    SetCullModeFromSpawn();
    m_stateMachine.RequestState(kState_Idle);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    const int32_t state = qzWorldManager::s_currentState;
    // Settled before anything else is built, since the bank, the sequence and the hanging position
    // all depend on it.
    m_fancy = state == GAMESTATE_ARMORER || state == GAMESTATE_CINEMA_ENDING_ARMORY;

    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(m_fancy ? kFancyBank : kBank);
    m_anim->Play(m_fancy ? "idleFancy" : "idle", -1, 1.0f);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);

    m_combat.Init(env, m_anim, 1.0f, 2, 1);
    AddComponent(&m_combat, false);

    // The fancy sign hangs further left: -0.4 - 0.8 = -1.2 from the node instead of -0.4.
    SetPosition(position + qzVec3(kHangX + (m_fancy ? kFancyShift : 0.0f), kHangY, 0.0f));
    if (scale.x < 0.0f) FaceLeft();
}

ShopSign::~ShopSign() {
    m_sound.StopAll();
    // These three are members added as unowned, so they are taken off before their storage goes.
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

// A strike during the swing asks for the state the sign is in: ignored.
void ShopSign::OnDamaged(HitInfo& hit) {
    m_sparkOnHit = hit.desc.attackKind == kAttackSpin;
    m_hitDirX = hit.desc.direction.x;
    if (GetState() != kState_Struck) m_stateMachine.RequestState(kState_Struck);
}

void ShopSign::OnStateEnter() {
    if (GetState() != kState_Struck) {
        m_anim->Play(m_fancy ? "idleFancy" : "idle", -1, 1.0f);
        return;
    }
    if (qzSoundManager::Get().GetSceneCount() > 0) {
        if (qzSoundEventHandle handle = m_sound.Play(0, kSoundSwing)) handle->SetVolume(kSwingVolume);
    }
    // Played once, unlike the looping idle, so that IsPlaying turns false and OnStateUpdate can
    // end the swing.
    m_anim->Play(m_fancy ? "hitFancy" : "hit", 1, 1.0f, true);
    DropJar();
    if (m_sparkOnHit) {
        qzEntity::AddChild(m_env->GetRootEntity(),
                           new HitSpark(m_env, GetPosition() + qzVec3(kDropReach, 0.0f, 0.0f), m_hitDirX, 0, 0.0f));
    }
}

void ShopSign::OnStateUpdate() {
    if (GetState() == kState_Idle) {
        if (IsTapped()) m_stateMachine.RequestState(kState_Struck);
    } else if (!m_anim->IsPlaying()) {
        m_stateMachine.RequestState(kState_Idle);
    }
}

void ShopSign::DropJar() {
    if (m_dropsLeft == 0) return;
    // Counted down before the jar's kind is chosen: going from 5 to 4 gives a small jar, and going
    // from 1 to 0 gives the large one. Once the count is 0 the sign still swings but drops
    // nothing.
    --m_dropsLeft;
    const qzVec3 at = GetPosition();
    const float r1 = qzRandomRange(-kDropScatter, kDropScatter);
    const float r2 = qzRandomRange(-kDropScatter, kDropScatter);
    auto* jar = new ItemPickup(static_cast<tqEnv*>(m_env), nullptr, qzVec3(at.x + kDropReach + r1, at.y + r2, at.z),
                               m_dropsLeft > 0 ? kSmallJar : kLargeJar);
    // The jar may fly to either side, but its vertical speed is at least kLaunchMinY, so it is
    // thrown upwards.
    const float vx = qzRandomRange(-kLaunchX, kLaunchX);
    const float vy = qzRandomRange(kLaunchMinY, kLaunchMaxY);
    jar->Launch(qzVec3(vx, vy, 0.0f), false);
    qzEntity::AddChild(m_env->GetRootEntity(), jar);
}

// The first player's channel stands for the application's input channel.
bool ShopSign::IsTapped() const {
    const qzController* controller = pointer_input::FirstPlayerController();
    if (!controller || controller->IsAnyPointerButtonDown() <= 0.0f) return false;
    const qzGameCamera* camera = static_cast<tqEnv*>(m_env)->m_camera;
    const qzPointerView view = pointer_input::ViewOf(camera);
    qzBox box;
    // The reaches are half sizes, so the tap area is a square of 6.4 centred on the sign's
    // position.
    box.Set(GetPosition(), kTapReach, kTapReach, kTapDepth);
    return controller->IsPointerInBox(box, camera ? &view : nullptr, true);
}
