/*
 * Runs a patch of floor through a cycle of hidden, appearing, lying and vanishing. Entering a
 * state sets the body's collision filter, while the updates count the time, blink the sprite and
 * request the next state. Nothing here leaves the hidden state by itself: that takes RequestState
 * from outside or a double landing reported through OnStep. Both the state entries and Blink write
 * m_shown, which the update turns into the sprite's visibility.
 */
#include "objects/SlimeFloor.h"

#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzLayerManager.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
constexpr float kSlimeFloorSpriteDepth = -0.6f;
constexpr float kBodyLift = 0.11f;
constexpr float kMass = 1000.0f;
constexpr uint32_t kPassableSides = 2;
constexpr int32_t kBlinkFrames = 10, kBlinkOn = 5;
}  // namespace

SlimeFloor::SlimeFloor(tqEnv* env, const qzVec3& position)
    : LevelObject("SlimeFloor", env, nullptr, position), m_stateMachine(this) {
    m_objectType = OBJECTTYPE_GOO_FLOOR;
    m_cullMode = 0;
    m_stateMachine.RequestState(kState_Hidden);
    // Ahead of the body, as the sprite's visibility is settled before the state's own work.
    AddComponent(&m_stateMachine, false);

    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank);
    m_anim->Play("twoTile", -1, 1.0f, true);
    // The body is built from this rectangle, so the sprite has to be set up before it.
    const qzVec3 size = m_anim->GetPropertyRectSize("world_collision");
    m_anim->m_localOffset = qzVec3(0.0f, size.y, kSlimeFloorSpriteDepth);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);

    m_body = qzPhysicsUtils::CreateBox(env->m_physicsWorld, qzVec3(size.x, size.y + kBodyLift, 1.0f), position, this, 0.0f,
                                       0, false);
    m_body->SetMass(kMass);
    m_body->SetFilter(0, 0);
    m_body->m_pContactListener = this;
    m_body->SetBodyType(0);
    m_body->m_behaviourFlags = kPassableSides;
    AttachPhysics(m_body);
    SetPosition(GetPosition());
    AddComponent(&m_sound, false);
}

void SlimeFloor::OnStep() {
    // The first landing only opens the 0.2 s window, which OnStateUpdate runs down. A landing
    // inside the window toggles the patch and opens the window again, so a third quick landing
    // toggles it back.
    if (m_stepTimer <= 0.0f) {
        m_stepTimer = kStepWindow;
        return;
    }
    const int32_t state = GetState();
    m_stateMachine.RequestState(state == kState_Hidden || state == kState_Vanishing ? kState_Appearing : kState_Vanishing);
    m_stepped = true;
    m_stepTimer = kStepWindow;
}

void SlimeFloor::OnStateEnter() {
    switch (GetState()) {
        case kState_Hidden:
            m_shown = false;
            m_body->SetFilter(0, 0);
            break;
        case kState_Lying:
            m_shown = true;
            m_body->SetFilter(kGooCategory, 0);
            // Drawn anew each time the patch comes to lie, so its stays differ in length.
            m_lifetime = qzRandomRange(kMinLife, kMaxLife);
            break;
        // A patch called back while vanishing loses its goo category here and has it again only
        // once it lies; a vanishing one keeps it until hidden.
        case kState_Appearing: m_body->SetFilter(0, 0); break;
        case kState_Vanishing: m_body->SetFilter(kGooCategory, 0); break;
        default: break;
    }
}

void SlimeFloor::OnStateUpdate() {
    if (m_stepTimer > 0.0f) m_stepTimer -= m_frameDt;
    const qzLayerManager* layers = m_env->GetLayerManager();
    // This applies the m_shown left by the state entry or the previous update, so a blink reaches
    // the sprite one update late. Without a layer manager, layer 0 counts as visible.
    m_anim->SetVisible(m_shown && (!layers || layers->IsLayerVisible(0)));
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kState_Lying:
            if (t > m_lifetime) m_stateMachine.RequestState(kState_Vanishing);
            break;
        case kState_Appearing:
            Blink();
            if (t > kBlinkTime) m_stateMachine.RequestState(kState_Lying);
            break;
        case kState_Vanishing:
            Blink();
            if (t > (m_stepped ? kSteppedVanishTime : kBlinkTime)) m_stateMachine.RequestState(kState_Hidden);
            break;
        default: break;
    }
}

void SlimeFloor::Blink() {
    // State time is counted in sixtieths of a second, five shown and five not, whatever the frame
    // rate. At 0.05 s the count is 3 and the patch shows; at 0.13 s it is 7 and it does not.
    m_shown = static_cast<int32_t>(m_stateMachine.GetStateTime() * 60.0f) % kBlinkFrames < kBlinkOn;
}
