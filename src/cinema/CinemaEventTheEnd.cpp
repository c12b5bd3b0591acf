/*
 * Plays the closing scene as five numbered phases that Update steps through: walk in, snuggle,
 * camera dip, camera rise, then sign and sparkles. The constructor builds everything up front and
 * keeps the sign and sparkles hidden until the last phase, hung on the companion's entity. Most
 * phases end on m_time, which restarts at zero from the dip on, so each later wait counts from the
 * start of its own phase. The dip and the rise share one tween and one pair of end points, which
 * must be set before MoveCamera is called.
 */
#include "cinema/CinemaTween.h"
#include "cinema/CinemaEventTheEnd.h"

#include "cinema/CameraController.h"
#include "cinema/CinemaActor.h"
#include "objects/PathMotionComponent.h"
#include "save/BodySwap.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "qzActorComponent.h"
#include "qzAnimComponent.h"
#include "qzEntity.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzWorldManager.h"

namespace {
constexpr uint32_t kCompanionBankRow = 13;
constexpr float kHeroLeft = 5.6f;
// The companion starts this far left of the spawn plus 0.48 of the view width. With a view 40 wide
// that is 6.72 + 19.2 = 25.92 to the left, and a goal 4.32 to the left leaves 21.6 to walk.
constexpr float kCompanionStart = 6.72f;
constexpr float kCompanionViewShare = 0.48f;
constexpr float kCompanionGoal = 4.32f;
constexpr float kCompanionSpeed = 1.6f;
constexpr uint32_t kLimpFrame = 4;
constexpr float kSnuggleAt = 1.4f;
constexpr float kSnuggleDepth = 1.1f;
constexpr float kDipAfter = 4.75f;
constexpr float kDip = 0.8f;
constexpr float kDipTime = 3.0f;
constexpr float kRiseAfter = 3.75f;
constexpr float kRise = 88.0f;
constexpr float kRiseTime = 7.0f;
constexpr float kSignStereo = 10.0f;
constexpr float kSparkleZ = -2.0f;
constexpr const char* kButtons[] = {"buttonA", "buttonB", "buttonC", "start", "select"};

}  // namespace

CinemaEventTheEnd::CinemaEventTheEnd(CameraController* owner, tqEnv* env, const qzVec3& spawn)
    : CinemaEvent(owner, env), m_pan(FinishedCinemaTween()) {
    if (owner && owner->m_pPathMotion) owner->m_pPathMotion->m_paused = true;
    const float width = env->m_camera ? env->m_camera->GetViewWidth() : 0.0f;
    m_hero = CinemaActor::Make(env, qzVec3(spawn.x - kHeroLeft, spawn.y, spawn.z), CinemaActor::HeroBank(),
                               CinemaActor::HeroPalette());
    m_hero->m_anim->Play("campfireSleep", -1, 1.0f);

    m_companion = CinemaActor::Make(env, qzVec3(spawn.x - kCompanionStart - kCompanionViewShare * width, spawn.y, 0.0f),
                                    BodySwap::GetAnimBankPath(0, kCompanionBankRow), nullptr);
    m_companion->m_anim->Play("hurtWalk", -1, 1.0f);
    m_companion->m_speed = kCompanionSpeed;
    m_companion->MoveTo(spawn.x - kCompanionGoal, spawn.y, spawn.z);
    // The companion stands still until the first Update picks a speed from the walk's current
    // frame.
    m_companion->m_speedScale = 0.0f;
    qzEntity* holder = m_companion->m_ownerEntity;

    m_theEnd = CinemaActor::Sprite(kSignBank, nullptr, qzRenderPass::kPass_World);
    m_theEnd->Play("theEnd", 1, 0.0f);
    m_theEnd->SetVisible(false);
    m_theEnd->GetSprite().m_drawFactor = kSignStereo;
    holder->AddComponent(m_theEnd, true);

    for (int32_t i = 0; i < kSparkles; ++i) {
        qzAnimComponent* sparkle = CinemaActor::Sprite(kSparkleBank, nullptr, qzRenderPass::kPass_Screen);
        sparkle->SetVisible(false);
        sparkle->GetSprite().m_nearestFilter = 1;
        sparkle->Play("sparkleIn", 1, 1.0f);
        holder->AddComponent(sparkle, true);
        m_sparkles[i] = sparkle;
        // The random part keeps the sparkles from all coming at once. These timers run only in the
        // last phase, so the wait counts from the sign, not from the start of the scene.
        m_sparkleTimer[i] = 3.5f + qzRandomFloat(5.0f);
    }
}

// Blends between the two end points by the tween's eased value and gives the result to the camera
// as both target and focus, so the two don't drift apart.
void CinemaEventTheEnd::MoveCamera(float dt) {
    m_pan.Advance(dt);
    const qzVec3 at = m_panFrom + (m_panTo - m_panFrom) * m_pan.m_value;
    if (qzGameCamera* camera = m_pEnv->m_camera) {
        camera->SetTarget(at);
        camera->SetFocus(at);
    }
}

// Tests whether a button is down, not whether it has just gone down, so one held since before the
// wait ended counts at once. No input, no pad or an unknown action name counts as no press.
bool CinemaEventTheEnd::Pressed() const {
    qzInput* input = qzInput::GetIfExists();
    const qzController* pad = input ? input->GetPlayerController(0) : nullptr;
    if (!pad) return false;
    for (const char* name : kButtons) {
        const int32_t action = pad->GetActionIndex(name);
        if (action >= 0 && pad->GetActionValue(action) != 0.0f) return true;
    }
    return false;
}

void CinemaEventTheEnd::UpdateSparkles(float dt) {
    for (int32_t i = 0; i < kSparkles; ++i) {
        if (m_sparkleTimer[i] <= 0.0f) continue;
        qzAnimComponent* sparkle = m_sparkles[i];
        // The wait counts down only once the animation has played out, so the random time is the
        // gap between two sparkles and does not include the sparkle itself.
        if (sparkle->GetLoopsLeft() != 0) continue;
        m_sparkleTimer[i] -= dt;
        sparkle->SetVisible(false);
        if (m_sparkleTimer[i] > 0.0f) continue;
        sparkle->SetVisible(true);
        const float x = qzRandomRange(-15.0f, 15.0f);
        const float y = qzRandomRange(-10.0f, 10.0f);
        sparkle->m_position = qzVec3(x, y, kSparkleZ);
        sparkle->Play("sparkleIn", 1, 1.0f, true);
        sparkle->Update(dt);
        sparkle->GetSprite().m_drawFactor = qzRandomRange(-5.0f, 0.0f);
        // Re-armed in the same call that ran it out. A timer left at zero or below would be
        // skipped by the check at the top of the loop, and this sparkle would never show again.
        m_sparkleTimer[i] = qzRandomRange(1.5f, 4.5f);
    }
}

void CinemaEventTheEnd::Update(float dt) {
    qzGameCamera* camera = m_pEnv->m_camera;
    m_prevTime = m_time;
    switch (m_phase) {
    case 0:
        // Makes the limp: the companion stops while the walk shows frame 4 and moves during the
        // others, so the halt stays in step with the animation.
        m_companion->m_speedScale = m_companion->m_anim->GetFrameIndex() == kLimpFrame ? 0.0f : 1.0f;
        if (m_companion->HasArrived()) {
            m_companion->Play("hurtIdle", 1, 1.0f);
            m_phase = 1;
            // The clock stands still during the walk and starts on arrival, so the snuggle and the
            // dip are timed from there however long the walk took.
            m_time += dt;
        }
        break;
    case 1:
        m_time += dt;
        if (m_prevTime <= kSnuggleAt && kSnuggleAt <= m_time) {
            m_companion->m_anim->m_localOffset.z = kSnuggleDepth;
            m_companion->Play("hurtSnuggle", 1, 1.0f);
        }
        if (m_time > kDipAfter && camera) {
            m_time = 0.0f;
            m_panFrom = camera->GetTarget();
            m_panTo = m_panFrom - qzVec3(0.0f, kDip, 0.0f);
            // The pan sets the camera's target itself from here on, so following is switched off
            // first. Without a camera this phase never ends.
            camera->SetFollowEnabled(false);
            camera->SetBoundsLocked(true);
            // The easing is packed as the curve family times four plus the direction.
            m_pan.Init(qzTween::kQuad * 4 + qzTween::kInOut, kDipTime);
            m_phase = 2;
        }
        break;
    case 2:
        m_time += dt;
        MoveCamera(dt);
        if (m_time > kRiseAfter && camera) {
            m_pan.Init(qzTween::kCubic * 4 + qzTween::kInOut, kRiseTime);
            // Read after MoveCamera has run, so the rise begins exactly where the dip left the
            // camera. It ends 88 above that, which is 87.2 above the height before the dip.
            m_panFrom = camera->GetTarget();
            m_panTo = m_panFrom + qzVec3(0.0f, kRise, 0.0f);
            m_time = 0.0f;
            m_phase = 3;
        }
        break;
    case 3:
        m_time += dt;
        MoveCamera(dt);
        // The rise takes 7 s and this wait 9 s, so the camera has been still for 2 s when the sign
        // is placed at its target. The last phase no longer moves the camera, which keeps the sign
        // centred.
        if (m_time > kSignWait && camera) {
            m_time = 0.0f;
            m_phase = 4;
            const qzVec3 at = camera->GetTarget();
            m_theEnd->m_position = qzVec3(at.x, at.y, 0.0f);
            m_theEnd->Play("theEnd", 1, 1.0f, true);
            m_theEnd->SetVisible(true);
        }
        break;
    case 4:
        m_time += dt;
        if (TakesPress() && Pressed()) {
            // The world's freeze is lifted only when no state change is already waiting; the
            // splash is requested in either case.
            if (!qzWorldManager::IsStatePending()) {
                if (tqWorld* world = tqWorld::TryGet()) world->m_bTransitionFreeze = false;
            }
            CameraController::RequestSplash();
        }
        UpdateSparkles(dt);
        break;
    default: break;
    }
}
