/*
 * Moves a bumper out of its rest place while a ball game is running and back when it ends, and
 * scores points when a ball toy touches it. The constructor turns the spawn point's keys into a
 * score, a slide target (m_outPos) and an optional, paused path follower. OnContact adds to the
 * game's shared points and starts the sound, flash and wobble; Update then carries the effects on
 * frame by frame. No phase is stored: Update works it out from the running flag, the current
 * position and the follower's pause flag, so code that moves the bumper also steers it.
 */
#include "objects/BallBumper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cards/BallGameState.h"
#include "hud/NumberEffect.h"
#include "media/ControllerLight.h"
#include "objects/BallToy.h"
#include "objects/PathMotionComponent.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr uint32_t kCurveSineIn = 16, kCurveSineOut = 17, kCurveDone = 40;
constexpr float kBallBumperMass = 10000.0f;
constexpr uint32_t kCategoryPlatform = 4;
constexpr float kExtendSide = 0.8f, kExtendDown = 1.6f, kExtendUp = 0.8f;
constexpr float kNumberDx = -0.4f, kNumberDy = 0.4f;
constexpr float kTwoPi = 6.2831855f;
constexpr uint16_t kSuperValue = 10;

const char* KeyValue(const qzSpawnPoint* point, const char* key) { return point ? point->GetProperty(key) : nullptr; }
}  // namespace

// Exactly 1 is low and 10 or more is super; the rest is medium, including 0, so a bumper that
// scores nothing still looks like a medium one.
BallBumper::Look BallBumper::LookOf(uint16_t value) {
    if (value == 1) return {"lowBumper", "lowBumperImpact"};
    if (value >= kSuperValue) return {"superBumper", "superBumperImpact"};
    return {"mediumBumper", "mediumBumperImpact"};
}

BallBumper::BallBumper(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& nodeSize)
    : LevelObject("BallBumper", env, spawnPoint, position), m_restPos(position), m_outPos(position) {
    // The tween starts out finished, because Slide sets up a new run only when it finds the last
    // one done.
    m_tween.m_curve = kCurveDone;
    m_tween.m_t = 1.0f;
    // The absolute value keeps the extents positive for a mirrored node; a size of -16 gives 0.8.
    const qzVec3 half(std::fabs(nodeSize.x) * 0.05f, std::fabs(nodeSize.y) * 0.05f, 0.0f);
    m_body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, half, this, 0.0f, 0, true);
    m_body->m_pContactListener = this;
    AttachPhysics(m_body);
    SetPosition(position);

    // A node without "Value" scores nothing; no node at all scores 1. Negative values keep the default.
    if (spawnPoint) {
        const char* value = KeyValue(spawnPoint, "Value");
        const long parsed = value ? std::strtol(value, nullptr, 10) : 0;
        // The score is clamped to 16 bits, so "70000" becomes 65535, and text without a leading
        // number gives 0.
        m_value = parsed >= 0 ? uint16_t(std::min<long>(parsed, UINT16_MAX)) : 0;
    }
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank);
    m_anim->Play(LookOf(m_value).idle, -1, 1.0f);
    m_anim->StoreOffset(qzVec3(0.0f, 0.0f, kSpriteDepth));
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);
    m_body->SetMass(kBallBumperMass);
    m_body->SetFilter(kCategoryPlatform, 0);
    ReadExtend(KeyValue(spawnPoint, "Extend"));
    if (KeyValue(spawnPoint, "PATH")) NewPath();
    // After the path, whose follower starts the owner at the path's first point.
    SetPosition(m_restPos);
    AddComponent(&m_sound, false);
    AddComponent(&m_flash, false);
}

BallBumper::~BallBumper() {
    // Both components are members, destroyed before the base class destructor runs, so they must
    // leave the component list here.
    m_sound.StopAll();
    RemoveComponent(&m_flash);
    RemoveComponent(&m_sound);
}

void BallBumper::ReadExtend(const char* extend) {
    // Matching is by substring and one direction wins: "upright" contains "right", so it extends
    // sideways and not up.
    if (!extend) return;
    // The first word that matches, in this order, counts.
    if (std::strstr(extend, "left")) {
        m_outPos.x -= kExtendSide;
    } else if (std::strstr(extend, "right")) {
        m_outPos.x += kExtendSide;
        FlipFacing();
    } else if (std::strstr(extend, "down")) {
        m_outPos.y -= kExtendDown;
    } else if (std::strstr(extend, "up")) {
        m_outPos.y += kExtendUp;
    }
}

void BallBumper::NewPath() {
    PathMotionDefaults defaults;
    defaults.type = PathMotionComponent::kType_Reverse;
    m_path = new PathMotionComponent(this, defaults);
    // The follower waits until Update has finished the slide out; otherwise both would set the
    // position.
    m_path->m_paused = true;
    AddComponent(m_path, true);
}

void BallBumper::OnContact(qzPhysicsComponent* other) {
    auto* owner = other ? static_cast<qzEntity*>(other->GetOwner()) : nullptr;
    if (!BallGameState::Running() || !owner || owner->m_objectType != OBJECTTYPE_BALL_TOY) return;
    const Look look = LookOf(m_value);
    m_anim->Play(look.hit, 1, 1.0f, true);
    if (m_value == 1) {
        m_sound.Play(0, kLowSound);
    } else if (m_value < kBigValue) {
        m_sound.Play(0, kMediumSound);
    } else {
        m_sound.Play(0, kBigSound);
        if (m_env && m_env->m_camera) m_env->m_camera->AddShake(kShakeIntensity, kShakeTime);
        // A hit during a flash only renews the timer, so the colour cycle runs on without a
        // restart.
        if (!m_flash.m_running) {
            m_flash.m_running = true;
            m_flash.m_colourTimer = 0.0f;
        }
        m_flash.m_timer = kFlashTime;
    }
    const qzVec3 ball = owner->GetPosition();
    auto* number = new NumberEffect(m_env, ball + qzVec3(kNumberDx * owner->ApplyFacing(1.0f), kNumberDy, 0.0f),
                                    int32_t(m_value));
    qzEntity::AddChild(m_env->GetRootEntity(), number);
    BallGameState::Points() += m_value;
    if (m_path) {
        m_wobbleDir.y = 1.0f;
    } else {
        // A ball on the left gives +1, so the sprite first swings right, away from the ball.
        m_wobbleDir.x = ball.x < GetPosition().x ? 1.0f : -1.0f;
    }
    m_wobbleTime = 0.0f;
}

// Advances the shared tween, a fraction from 0 to 1, by one frame and returns true once the target
// is reached. Depth stays as it is, and yOnly leaves x alone too.
bool BallBumper::Slide(float dt, const qzVec3& from, const qzVec3& to, uint32_t curve, bool yOnly) {
    if (m_tween.IsDone()) {
        m_tween.m_start = 0.0f;
        m_tween.m_change = 1.0f;
        m_tween.Init(curve, kSlideTime);
    }
    m_tween.Advance(dt);
    const qzVec3 at = GetPosition();
    qzVec3 next = from + (to - from) * m_tween.m_value;
    // The end is exact, so that the slide is seen to be over.
    if (m_tween.IsDone()) next = to;
    next.z = at.z;
    if (yOnly) next.x = at.x;
    SetPosition(next);
    return m_tween.IsDone();
}

void BallBumper::EndFlash() {
    // m_running makes the reset happen once per flash, after its timer has run out.
    if (m_flash.m_timer > 0.0f || !m_flash.m_running) return;
    if (qzInput::GetIfExists()) ControllerLight::SetAll(ControllerLight::GetDefault());
    m_flash.m_running = false;
}

void BallBumper::Wobble(float dt) {
    if (m_wobbleTime >= kWobbleTime) {
        m_anim->m_localOffset.x = m_anim->m_localOffset.y = 0.0f;
        return;
    }
    // One full sine swing is over at time 0.25: at 0.0625 r is 0.25 and the offset peaks, and from
    // 0.25 on r stays 1, which holds the sprite near its centre.
    const float r = std::min(4.0f * m_wobbleTime, 1.0f);
    m_anim->m_localOffset.x = kWobbleSize * std::sin(kTwoPi * r * m_wobbleDir.x);
    m_anim->m_localOffset.y = kWobbleSize * std::sin(kTwoPi * r * m_wobbleDir.y);
    m_wobbleTime += dt;
}

void BallBumper::Update(float dt) {
    const bool running = BallGameState::Running();
    const qzVec3 at = GetPosition();
    if (!m_path) {
        // The exact float comparison works because Slide ends by setting the target itself.
        if (running && at.x != m_outPos.x) Slide(dt, m_restPos, m_outPos, kCurveSineIn, false);
        else if (!running && at.x != m_restPos.x) Slide(dt, m_outPos, m_restPos, kCurveSineOut, false);
    } else if (running) {
        // Out first, then along the path; an extension that is not vertical slides nowhere for the same time.
        if (m_path->m_paused && Slide(dt, m_restPos, m_outPos, kCurveSineIn, true)) m_path->m_paused = false;
    } else if (at.y != m_restPos.y || !m_path->m_paused) {
        // A path that ran level still ends with the game.
        m_path->m_paused = true;
        if (Slide(dt, m_outPos, m_restPos, kCurveSineOut, true)) {
            // A fresh follower starts the path from its beginning on the next run.
            RemoveComponent(m_path);
            delete m_path;
            NewPath();
            // Building the new follower moved the bumper to the path's first point, so the rest
            // place is set again.
            SetPosition(m_restPos);
        }
    }
    EndFlash();
    if (!m_anim->IsPlaying()) m_anim->Play(LookOf(m_value).idle, -1, 1.0f);
    // Only the sprite's offset shakes; the position that the slide tests compare is untouched.
    Wobble(dt);
    LevelObject::Update(dt);
}
