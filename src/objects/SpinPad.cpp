/*
 * The constructor wires sprite, body, combat and state machine together; after that two inputs
 * drive the state. Contact flags on top of the body are polled in each state update, and hits
 * arrive through OnDamaged. Entering a state only picks the sequence to play, and a press that has
 * run out leads back to rest. The pad applies no force itself: the speed worked out from the node
 * waits in public fields.
 */
#include "objects/SpinPad.h"

#include "objects/ObjectAttackKinds.h"
#include "stage/NodeKeys.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {
constexpr float kSpriteDepth = 3.0f;
constexpr float kBodyShift = -0.8f;
constexpr uint32_t kHeroCategory = 0x8;
constexpr float kStruckSpeed = 2.0f;
// "bounceHeight" h gives h x 6.5 + 9.5, so that 5 is the default speed.
constexpr float kHeightScale = 6.5f, kHeightBase = 9.5f;
}  // namespace

SpinPad::SpinPad(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("SpinPad", env, spawnPoint, position), m_stateMachine(this) {
    m_objectType = OBJECTTYPE_SPIN_PAD;
    SetCullModeFromSpawn();
    // OnStateEnter uses m_anim, which is still null here, so the first entry has to run after the
    // sprite has been made.
    m_stateMachine.RequestState(kState_Rest);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);

    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank);
    m_anim->Play("idle", -1, 1.0f);
    m_anim->StoreOffset(qzVec3(0.0f, 0.0f, kSpriteDepth));
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);

    m_body = qzPhysicsUtils::CreateFromAnimRect(m_anim, this, "world_collision", position + qzVec3(kBodyShift, 0.0f, 0.0f),
                                                env->m_physicsWorld, nullptr, 0.0f, 0);
    AttachPhysics(m_body);
    // The body was made 0.8 left of the node, so the entity is moved onto it; the sprite follows
    // the entity's transform and stays aligned with the box.
    SetPosition(m_body->GetPosition());
    AddComponent(m_anim, true);
    if (m_body->GetCategoryBits() != kCategory || m_body->GetMaskBits() != 0) m_body->SetFilter(kCategory, 0);

    m_combat.Init(env, m_anim, 1.0f, 4, 0);
    m_combat.m_bSyncFacing = false;
    AddComponent(&m_combat, false);

    const float height = NodeFloat(spawnPoint, "bounceHeight", 0.0f);
    // A missing, zero or negative height keeps the default of 42. A height of 2 gives 2 x 6.5 +
    // 9.5 = 22.5.
    if (height > 0.0f) m_bounceSpeed = height * kHeightScale + kHeightBase;
}

SpinPad::~SpinPad() {
    // These three are members, destroyed before the base class destructor runs, so they must leave
    // the entity first.
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

uint32_t SpinPad::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    return kind == kAttackKind4 || kind == kAttackHook ? 0u : uint32_t(kHitDamage);
}

// A hit during a struck press does not restart it.
void SpinPad::OnDamaged(HitInfo&) {
    if (GetState() != kState_Struck) m_stateMachine.RequestState(kState_Struck);
}

bool SpinPad::IsHeroOnTop() const { return (m_body->m_touchedCategoriesUp & kHeroCategory) != 0; }

void SpinPad::OnStateEnter() {
    switch (GetState()) {
        case kState_Rest: m_anim->Play("idle", -1, 1.0f); break;
        case kState_Pressed: m_anim->Play("depress", 1, 1.0f, true); break;
        case kState_Struck: m_anim->Play("depress", 1, kStruckSpeed, true); break;
        default: break;
    }
}

// A standing hero keeps the pad pressed; one landing during a struck press restarts it at normal speed.
void SpinPad::OnStateUpdate() {
    const int32_t state = GetState();
    if (IsHeroOnTop()) {
        // This also overrides a hit: a struck pad goes back to Pressed while the hero stands on
        // it.
        if (state != kState_Pressed) m_stateMachine.RequestState(kState_Pressed);
        return;
    }
    if (state != kState_Rest && !m_anim->IsPlaying()) m_stateMachine.RequestState(kState_Rest);
}
