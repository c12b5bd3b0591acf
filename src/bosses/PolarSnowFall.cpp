/*
 * Runs one cell of diggable snow as a small state machine: intact, dug, waiting for a refill,
 * icicle falling, removed. Dig and Refill only request a state; entering it swaps the animation,
 * sound, puff and icicle, and the per-update code handles what depends on time. Two static boxes
 * share the cell centre, one to stand on and one for spikes, and the block changes by switching
 * their collision filters while the boxes stay in place. The icicle is a separate entity held by
 * reference, and the block polls it to learn whether it arrived, was broken or vanished.
 */
#include "bosses/PolarSnowFall.h"

#include <cmath>

#include "bosses/PolarIceBall.h"
#include "combat/Debris.h"
#include "player/PlayerSave.h"
#include "tables/NamedSoundEvents.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace polar_snow_fall {
const qzVec3 kAnimOffset(-0.79f, -0.84f, -0.6f);
// Against a cell half-width of 0.8, tops in neighbouring cells overlap by 0.02 (2 x 0.81 - 1.6),
// or by 0.38 in the hard variant, so a row of blocks has no gap to fall through. Spike boxes stay
// 0.02 apart.
const qzVec3 kTopHalf(0.81f, 0.79f, 1.0f), kHardTopHalf(0.99f, 0.79f, 1.0f), kSpikeHalf(0.79f, 0.79f, 1.0f);
constexpr float kRoundTableHalfHeight = 0.80f;
constexpr float kMass = 1000.0f;
constexpr float kIcicleSpeed = -8.0f;
// The dug snow's speed by its place in the walk.
const qzVec3 kThrow[3] = {qzVec3(5.0f, 35.0f, 0.0f), qzVec3(10.0f, 37.5f, 0.0f), qzVec3(20.0f, 40.0f, 0.0f)};
constexpr float kStrongThrow = 1.2f, kCrownedStrongThrow = 1.1f;
constexpr int32_t kSoundLand = NamedSoundEvents::Id("EFFECT_POLAROSTREL_ICE_LAND");
static_assert(kSoundLand > 0, "the ice landing is a named event");

// A static box centred on at (the maker takes the box's bottom centre and moves the owner to its centre).
qzPhysicsComponent* StaticBox(PolarSnowFall* owner, qzEnv* env, const qzVec3& half, const qzVec3& at) {
    qzPhysicsComponent* body =
        qzPhysicsUtils::CreateBox(env->m_physicsWorld, half, at - qzVec3(0.0f, half.y, 0.0f), owner, 0.0f, 0, true);
    // Both boxes start with an empty filter; the constructor then gives the top its category, and
    // the spikes get theirs only when a round-table block has been dug.
    body->SetFilter(0, 0);
    body->m_pContactListener = owner;
    owner->AddComponent(body, true);
    return body;
}
}  // namespace polar_snow_fall

namespace psf = polar_snow_fall;

PolarSnowFall::PolarSnowFall(qzEnv* env, const qzVec3& position, bool roundTable, bool hardVariant)
    : qzEntity(env, nullptr), m_roundTable(roundTable), m_stateMachine(this), m_hardVariant(hardVariant) {
    // Snaps to the cell centre. An x of 10 gives 1.6 x 6 + 0.8 = 10.4; a y of 8.5 gives 1.6 x 4 -
    // 0.8 = 5.6, because y is first lowered by a whole cell.
    const qzVec3 at(kSize * std::trunc(position.x / kSize) + kSize * 0.5f,
                    kSize * std::trunc((position.y - kSize) / kSize) - kSize * 0.5f, position.z);
    SetPosition(at);
    m_cullMode = 0;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (qzFileReader::IsInData(kBank)) m_pAnim->SetAnb(kBank);
    m_pAnim->m_localOffset = psf::kAnimOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_transform.m_scale = qzVec3(1.001f, 1.001f, 1.0f);
    AddComponent(m_pAnim, true);
    m_pAnim->SetVisible(false);
    qzVec3 top = hardVariant ? psf::kHardTopHalf : psf::kTopHalf, spikes = psf::kSpikeHalf;
    if (roundTable) top.y = spikes.y = psf::kRoundTableHalfHeight;
    m_pTop = psf::StaticBox(this, env, top, at);
    m_pSpikes = psf::StaticBox(this, env, spikes, at);
    m_pTop->SetFilter(kTopCategory, 0);
    // Making each box moved the entity, so the snapped centre is set once more as the final
    // position.
    SetPosition(at);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    if (roundTable) {
        // A random delay per block makes neighbouring cells fill at slightly different moments.
        m_refillDelay = qzRandomRange(0.0f, kMaxRefillDelay);
        m_stateMachine.RequestState(kStateWaiting);
    } else {
        m_stateMachine.RequestState(kStateIntact);
    }
}

// The sound and state machine are members, so they are detached before their own destructors run
// and the base class can no longer reach them.
PolarSnowFall::~PolarSnowFall() {
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
    qzEntityRef::Set(&m_ice, nullptr);
}

int32_t PolarSnowFall::GetState() const {
    // A block built this frame counts as in the state it was given.
    return m_stateMachine.GetState() < 0 ? m_stateMachine.m_requestedState : m_stateMachine.GetState();
}

PolarIceBall* PolarSnowFall::Ice() const { return static_cast<PolarIceBall*>(m_ice.Get()); }

void PolarSnowFall::Request(int32_t state) {
    // Compares with the entered state, not the requested one, so asking for the current state does
    // not run its entry code again. A new block still has a negative state and lets the first
    // request through.
    if (m_stateMachine.GetState() != state) m_stateMachine.RequestState(state);
}

void PolarSnowFall::Update(float dt) {
    qzEntity::Update(dt);
    if (m_visible) {
        // The blocks vanish with the level's layers while a boss's defeat flash runs.
        const qzLayerManager* layers = m_env->GetLayerManager();
        // No layer manager, or one without layers, counts as visible. This runs only while
        // m_visible is set, so a dug block's hidden sprite is not switched back on here.
        m_pAnim->SetVisible(!layers || layers->GetLayerCount() == 0 || layers->IsLayerVisible(0));
    }
}

// Returns true only when the block really goes from intact to dug; a standing pillar blocks it.
// Without spawnIce the snow is dug but nothing is thrown.
bool PolarSnowFall::Dig(bool facingLeft, bool spawnIce, bool strong, int32_t n) {
    if (GetState() != kStateIntact || m_pPillar) return false;
    if (spawnIce) {
        // Out-of-range n is clamped to the table. A strong dig scales both axes: n = 1 gives (12,
        // 45), or (11, 41.25) for player type 3. The sideways part is then mirrored when facing
        // left.
        qzVec3 v = psf::kThrow[n < 0 ? 0 : (n > 2 ? 2 : n)];
        if (strong) v = v * (PlayerSave::ActiveSlot().uPlayerType == 3 ? psf::kCrownedStrongThrow : psf::kStrongThrow);
        if (facingLeft) v.x = -v.x;
        const qzVec3 at = GetPosition();
        auto* ball = new PolarIceBall(m_env, qzVec3(at.x + kSize * 0.5f, at.y, at.z), v, PolarIceBall::kKindBall, true);
        qzEntity::AddChild(m_env->GetRootEntity(), ball);
    }
    Request(kStateDug);
    return true;
}

void PolarSnowFall::Refill() {
    if (GetState() != kStateDug) return;
    // The delay is drawn before the request because the waiting state compares its time with it.
    m_refillDelay = qzRandomRange(0.0f, kMaxRefillDelay);
    Request(kStateWaiting);
}

void PolarSnowFall::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
        case kStateIntact:
            m_visible = true;
            m_pAnim->SetVisible(true);
            if (m_roundTable) {
                if (m_pAnim->GetBank()) m_pAnim->Play("onSpikesRoundTable", -1);
                m_sound.Play(0, psf::kSoundLand);
                m_pSpikes->SetFilter(0, 0);
            } else if (m_initial) {
                if (m_pAnim->GetBank()) m_pAnim->Play("bossCover", -1);
            } else {
                if (m_pAnim->GetBank()) m_pAnim->Play("onSpikes", -1);
                m_sound.Play(0, psf::kSoundLand);
            }
            // Undoes the filter change that the dug state makes after its delay, so the refilled
            // block carries characters again.
            m_pTop->SetFilter(kTopCategory, 0);
            m_initial = false;
            break;
        case kStateDug:
            // The top's collision is left on here; OnStateUpdate drops it 0.2 or 0.3 seconds
            // later. A round-table block stays drawn, since it has to show its spikes.
            if (m_roundTable) {
                if (m_pAnim->GetBank()) m_pAnim->Play("spikesRoundTable", -1);
            } else {
                m_visible = false;
                m_pAnim->SetVisible(false);
            }
            // An icicle struck out of the air leaves no puff.
            if (m_stateMachine.GetPreviousState() != kStateIceFalling) Debris::SpawnSnowPuff(m_env, GetPosition());
            break;
        case kStateIceFalling: {
            const qzGameCamera* camera = m_env->m_camera;
            const qzVec3 at = GetPosition();
            // The icicle starts at the top edge of the camera's view, or 20 above the cell when
            // there is no camera.
            float top = at.y + 20.0f;
            if (camera) {
                const qzBox view = camera->GetViewRect();
                top = view.m_centre.y + view.m_halfExtents.y;
            }
            auto* icicle = new PolarIceBall(m_env, qzVec3(at.x, top, at.z), qzVec3(0.0f, psf::kIcicleSpeed, 0.0f),
                                       PolarIceBall::kKindIcicle, !m_initial);
            qzEntity::AddChild(m_env->GetRootEntity(), icicle);
            qzEntityRef::Set(&m_ice, icicle);
            m_initial = false;
            break;
        }
        case kStateRemoved:
        case kStateRemovedToo:
            Debris::SpawnSnowPuff(m_env, GetPosition());
            m_flags |= kEntityFlag_Dead;
            break;
        default: break;
    }
}

void PolarSnowFall::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    switch (m_stateMachine.GetState()) {
        case kStateDug:
            // The same filters are set again on each update past the limit, which changes nothing
            // further.
            if (t > (m_hardVariant ? kHardSolidTime : kSolidTime)) {
                m_pTop->SetFilter(0, 0);
                if (m_roundTable) m_pSpikes->SetFilter(kSpikeCategory, 0);
            }
            break;
        case kStateWaiting:
            if (t > m_refillDelay) Request(kStateIceFalling);
            break;
        case kStateIceFalling:
            // A broken icicle is tested for before arrival, so one struck at the last moment
            // leaves the cell dug. Arrival means reaching the cell's top edge, 0.8 above its
            // centre; the block then breaks the icicle itself and becomes intact.
            if (PolarIceBall* ice = Ice()) {
                if (ice->GetState() == PolarIceBall::kStateBroken) {
                    qzEntityRef::Set(&m_ice, nullptr);
                    Request(kStateDug);
                } else if (ice->GetPosition().y <= GetPosition().y + kSize * 0.5f) {
                    ice->Request(PolarIceBall::kStateBroken);
                    qzEntityRef::Set(&m_ice, nullptr);
                    Request(kStateIntact);
                }
            } else {
                // An icicle gone without breaking leaves the cell open for the next refill.
                Request(kStateDug);
            }
            break;
        default: break;
    }
}
