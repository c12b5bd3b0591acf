#include "objects/LightningArea.h"

#include <cmath>
#include <cstdio>

#include "enemies/OrbitProjectile.h"
#include "frontend/ScreenEffectsReduced.h"
#include "media/ControllerLight.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzEntityBody.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
// Controllers exist wherever the game runs; tools and tests that build areas without input skip them.
void SetControllers(uint32_t colour) {
    if (qzInput::Exists()) ControllerLight::SetAll(colour);
}
void SetControllersToDefault() { SetControllers(ControllerLight::GetDefault()); }

constexpr float kLightningAreaQuarterTurn = 1.5707964f;
constexpr float kBallDepth = -5.0f;
constexpr uint32_t kSineInOut = 4 * qzTween::kSine + qzTween::kInOut;
constexpr uint8_t kLightningAreaFollow = qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale;
// The bolt's attack: damage 1, re-hit time 1 s, hit flags 0x1000.
const HitDesc kBoltHit = [] {
    HitDesc desc;
    desc.damage = 1.0f;
    desc.rehitTime = 1.0f;
    desc.flags = 0x1000;
    return desc;
}();

qzAnimComponent* MakeSprite(qzEntity* owner, const char* bank) {
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    anim->SetAnb(bank);
    anim->StoreOffset(qzVec3(0.0f, 0.0f, kBallDepth));
    anim->SetParent(&owner->m_transform, kLightningAreaFollow);
    return anim;
}
}  // namespace

LightningArea::LightningArea(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& size)
    : LevelObject("LightningArea", env, spawnPoint, position), m_stateMachine(this), m_registryNode(this) {
    m_cullMode = 2;
    if (m_physics) m_physics->SetPosition(position);
    m_box.Set(position, std::fabs(size.x * 0.05f), std::fabs(size.y * 0.05f), 0.0f);
    for (uint32_t i = 0; i < kLayerSlots; ++i) m_iBlackLayerIndex[i] = m_iWhiteLayerIndex[i] = StageLayer::kNoLayer;
    if (spawnPoint) {
        ReadLayers("WHITELAYER", m_iWhiteLayerIndex);
        ReadLayers("BLACKLAYER", m_iBlackLayerIndex);
        if (spawnPoint->GetProperty("DISABLE")) {
            m_stateMachine.RequestState(kLightningDisabled);
            m_bDark = false;
            m_fFlickerTimer = kFlickerPeriod;
        } else {
            m_stateMachine.RequestState(kLightningWait);
        }
        m_bBlackRight = spawnPoint->GetProperty("BLACKRIGHT") != nullptr;
        m_bBlackLeft = spawnPoint->GetProperty("BLACKLEFT") != nullptr;
        if (spawnPoint->GetProperty("NOSTARTSTRIKE")) m_bStartStrike = false;
        if (spawnPoint->GetProperty("ALWAYSDARK")) {
            m_bAlwaysDark = true;
            m_bStartStrike = false;
        }
    }
    if (!LightningAreaRegistry::Exists()) new LightningAreaRegistry();
    LightningAreaRegistry::Get()->m_areas.PushBack(&m_registryNode);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
}

LightningArea::~LightningArea() {
    // On its black side the dark carries on into the next area of the stage.
    if (!IsOnBlackSide()) GiveStageBack();
    m_registryNode.Unlink();
    LightningAreaRegistry* registry = LightningAreaRegistry::GetIfExists();
    if (registry && registry->m_areas.IsEmpty()) delete registry;
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

void LightningArea::GiveStageBack() {
    SetStormLook(false);
    if (m_env->GetLayerManager()) SetControllersToDefault();
    m_bDark = false;
    SetWhiteAdd(0);
}

qzList<LightningArea>& LightningArea::GetSingleton() { return LightningAreaRegistry::Get()->m_areas; }

LightningArea* LightningArea::GetNext(const LightningArea* area) {
    return area->m_registryNode.next ? area->m_registryNode.next->owner : nullptr;
}

void LightningArea::ReadLayers(const char* key, int32_t* slots) {
    slots[0] = StageLayer::Find(m_env, m_spawnPoint->GetProperty(key), m_spawnPoint);
    for (uint32_t i = 1;; ++i) {
        char numbered[32];
        snprintf(numbered, sizeof numbered, "%s%u", key, i);
        const char* name = m_spawnPoint->GetProperty(numbered);
        if (!name) return;
        if (i >= kLayerSlots) {
            LogLevelNode(m_spawnPoint, "\"%s\" and later layer keys pass the %u slots and are left out", numbered,
                         kLayerSlots);
            return;
        }
        slots[i] = StageLayer::Find(m_env, name, m_spawnPoint);
    }
}

void LightningArea::SetWhiteAdd(uint32_t colour) {
    for (int32_t index : m_iWhiteLayerIndex) StageLayer::SetAddColor(m_env, index, colour);
}

void LightningArea::SetBlackTint(uint32_t colour) {
    for (int32_t index : m_iBlackLayerIndex) StageLayer::SetTint(m_env, index, colour);
}

void LightningArea::SetStormLook(bool dark) {
    SetControllers(dark ? kDarkColour : kLitColour);
    SetWhiteAdd(dark ? 0 : kWhiteAdd);
    SetBlackTint(dark ? kDarkColour : kLitColour);
}

void LightningArea::SetFlash(bool on) {
    SetWhiteAdd(on ? kWhiteAdd : 0);
    SetBlackTint(on ? kDarkColour : kLitColour);
    m_bDark = on;
}

void LightningArea::RequestStrike() { RequestOther(kLightningStrike); }

void LightningArea::RequestOther(int32_t state) {
    if (m_stateMachine.GetState() != state) m_stateMachine.RequestState(state);
}

bool LightningArea::IsOnBlackSide() const {
    const qzGameCamera* camera = m_env->m_camera;
    if (!camera) return false;
    const float cameraX = camera->GetTarget().x;
    return (m_bBlackRight && m_box.m_centre.x < cameraX) || (m_bBlackLeft && m_box.m_centre.x > cameraX);
}

void LightningArea::UpdateFlicker() {
    if (ScreenEffectsReduced()) {
        m_bDark = false;
        SetStormLook(false);
        if (m_fFlickerTimer > 0.0f) m_fFlickerTimer -= m_frameDt;
        else m_fFlickerTimer = kFlickerPeriod;
        return;
    }
    if (m_fFlickerTimer > 0.0f) {
        m_fFlickerTimer -= m_frameDt;
        return;
    }
    m_fFlickerTimer = kFlickerPeriod;
    m_bDark = !m_bDark;
    SetStormLook(m_bDark);
}

void LightningArea::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
        case kLightningDark:
            m_bDark = true;
            SetStormLook(true);
            m_fDarkDelay = m_iStrikesLeft == 0 ? qzRandomRange(0.0f, 0.25f) : qzRandomRange(1.3f, 1.8f);
            break;
        case kLightningStrike:
            m_fFlickerTimer = kStartFlicker;
            SetStormLook(true);
            m_fStrikeLength = qzRandomRange(m_fStrikeMin, m_fStrikeMax);
            if (m_iStrikesLeft == 0) {
                const uint32_t count = qzRandomInt();
                m_iStrikesLeft = static_cast<int32_t>(count % 3) + 1;
                m_fStrikeLength = qzRandomRange(m_fStrikeMin, m_fStrikeMax * 0.5f);
            }
            m_sound.Play(0, kThunderSound);
            if (m_bStartStrike) m_fStrikeLength = m_fStrikeMax;
            m_fStrikeLength = std::fmin(m_fStrikeLength, kLongestStrike);
            m_iStrikesLeft -= 1;
            m_bStartStrike = false;
            break;
        case kLightningWait:
            SetStormLook(false);
            SetWhiteAdd(0);
            break;
        case kLightningDisabled:
            SetStormLook(false);
            SetControllersToDefault();
            m_bDark = false;
            SetWhiteAdd(0);
            break;
        default:
            break;
    }
}

void LightningArea::OnStateUpdate() {
    // Liveness: a frozen environment counts only an area whose dark side the camera stands on.
    bool viewTests = false;
    if (m_frameDt > 0.0f) {
        m_bLive = true;
        viewTests = m_env->m_camera != nullptr;
    } else {
        m_bLive = IsOnBlackSide();
    }
    const bool outOfView = viewTests && !m_env->m_camera->IsRectInView(m_box);
    const float t = m_stateMachine.GetStateTime();
    switch (m_stateMachine.GetState()) {
        case kLightningWait: {
            if (outOfView) break;
            const float p = std::fmod(m_env->m_totalTime + m_fPhaseOffset, m_fDarkTime + m_fStrikeTime);
            if (m_bAlwaysDark) {
                RequestOther(kLightningDark);
            } else if (m_bStartStrike) {
                RequestOther(kLightningStrike);
            } else if (p > m_fDarkTime) {
                m_fPhaseOffset = p - m_fDarkTime;
                RequestOther(kLightningStrike);
            } else {
                RequestOther(kLightningDark);
            }
            break;
        }
        case kLightningDark:
            if (m_bAlwaysDark) break;
            if (outOfView) RequestOther(kLightningStrike);
            if (t > m_fDarkTime + m_fPhaseOffset + m_fDarkDelay) {
                m_fPhaseOffset = 0.0f;
                RequestOther(kLightningStrike);
            }
            break;
        case kLightningStrike:
            if (t < m_fStrikeLength) {
                UpdateFlicker();
            } else {
                m_bDark = true;
                SetStormLook(true);
            }
            if (outOfView && t > kLeaveDelay) RequestOther(kLightningWait);
            if (t > m_fStrikeTime + m_fPhaseOffset) {
                m_fPhaseOffset = 0.0f;
                RequestOther(kLightningDark);
            }
            break;
        default:
            break;
    }
    if (m_bForceFlicker) UpdateFlicker();
}

LightningBall::LightningBall(tqEnv* env, const qzVec3& start, const qzVec3& end)
    : qzEntity(env, nullptr), m_start(start), m_end(end) {
    m_objectType = kObjectType;
    SetPosition(start);
    m_anim = MakeSprite(this, kBank);
    m_anim->Play("magicCharge", -1, 1.0f, false);
    AddComponent(m_anim, true);
    AddComponent(&m_sound, false);
    m_tween.Init(kSineInOut, kFlightTime);
    m_tween.m_start = 0.0f;
    m_tween.m_change = 1.0f;
}

void LightningBall::Update(float dt) {
    m_anim->SetVisible(!m_anim->m_visible);  // blinks: shown every other update
    m_tween.Advance(dt);
    const float along = m_tween.m_value;
    qzVec3 at = GetPosition();
    at.x = m_start.x + (m_end.x - m_start.x) * along;
    at.y = m_start.y + (m_end.y - m_start.y) * along;
    SetPosition(at);
    if (m_tween.m_t >= 1.0f && !IsDead()) {
        if (m_anim->IsSequence("magicCharge")) {
            m_anim->Play("lightningBallExplosion", 1, 1.0f, true);
            for (int32_t sound : kBurstSounds) m_sound.Play(0, sound);
        } else if (!m_anim->IsPlaying()) {
            for (int32_t i = 0; i < 4; ++i) {
                auto* piece = new OrbitProjectile(static_cast<tqEnv*>(m_env), m_end, OrbitProjectile::kKindLightningBall);
                const float angle = static_cast<float>(i) * kLightningAreaQuarterTurn;
                piece->m_orbitAngle = IsFacingLeft() ? -angle : angle;
                piece->m_angularSpeed = kPieceSpeed;
                qzEntity::AddChild(m_env->GetRootEntity(), piece);
            }
            Kill();
        }
    }
    qzEntity::Update(dt);
}

LightningBolt::LightningBolt(tqEnv* env, const qzVec3& position) : qzEntity(env, nullptr) {
    SetPosition(position);
    m_anim = MakeSprite(this, kBank);
    m_anim->Play("warning", 4, 1.0f, false);
    m_combat.Init(env, m_anim, 1.0f, 0, 1);
    m_combat.SetAttack(kBoltHit);
    AddComponent(m_anim, true);
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);
    m_sound.Play(0, kWarningSound);
}

LightningBolt::~LightningBolt() {
    RemoveComponent(&m_sound);
    RemoveComponent(&m_combat);
}

void LightningBolt::Update(float dt) {
    if (!m_anim->IsPlaying()) {
        if (m_anim->IsSequence("warning")) {
            m_sound.Play(0, kStrikeSound);
            if (qzGameCamera* camera = m_env->m_camera) camera->AddShake(kShakeIntensity, kShakeTime);
            m_anim->Play("bolt", 1, 1.0f, true);
        } else {
            Kill();
        }
    }
    qzEntity::Update(dt);
}

void LightningArea::FlickerFirst(bool on) {
    LightningArea* area = HasRegistry() ? GetSingleton().GetFirst() : nullptr;
    if (!area) return;
    if (on) {
        area->m_bForceFlicker = true;
        area->UpdateFlicker();
    } else if (area->m_bForceFlicker) {
        area->m_bForceFlicker = false;
        area->SetFlash(false);
    }
}
