/*
 * Turns accepted hits into flips of a switch channel and shows the channel's state. GetHitResponse
 * filters a hit, OnDamaged stores its details and requests the hit state, and entering that state
 * calls Flip. UpdateHit then shakes the sprite until the animation ends and settles on whatever
 * the channel says. The on and off states poll the same channel, so toggles that were not hit
 * follow along. With a deactivation time, either route leads through a hidden state before the new
 * one shows.
 */
#include "objects/SwitchToggle.h"

#include "combat/CombatSound.h"
#include "combat/HitSpark.h"
#include "combat/SparkleComponent.h"
#include "stage/StageLayer.h"
#include "stage/SwitchManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzRenderPass.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kSpriteDepth = 3.0f;
constexpr float kJitterIntensity = 20.0f;
constexpr float kJitterTime = 0.5f;
constexpr float kJitterScale = 0.1f;  // of the shake's offset: up to 0.1 units
constexpr uint8_t kSparkleCount = 5;
constexpr float kSparkleLift = 0.8f;
constexpr float kSparkleHalf = 1.0f;
constexpr float kSparkleDepth = -1.0f;
enum : int32_t { kToggleAttackSpin = 5, kToggleAttackKind26 = 26, kToggleAttackKind27 = 27, kToggleAttackHook = 28 };
}  // namespace

SwitchToggle::SwitchToggle(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : LevelObject("SwitchToggle", env, spawnPoint, position), m_stateMachine(this), m_shake(1.0f, 1.0f) {
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_pManager = env->m_pSwitchManager;
    QZ_ASSERT_TEXT(m_pManager, "m_pManager");
    SetCullModeFromSpawn();

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("off", -1, 1.0f);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, kSpriteDepth));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    m_combat.m_bSyncFacing = true;
    m_combat.Init(env, m_pAnim, 1.0f, 2, 1);
    AddComponent(&m_combat, false);

    // Set before the node's properties are read, so DEACTIVATE_TIME can replace the versus
    // default; a value of 0 there turns the vanishing off.
    if (env->m_mode == kGameStateMode_Battle) m_deactivateTime = kVersusDeactivateTime;
    if (spawnPoint) {
        if (spawnPoint->GetProperty("ID")) m_channel = spawnPoint->GetPropertyInt("ID");
        m_platformName = spawnPoint->GetProperty("PLATFORM");
        if (m_platformName) qzEntityRef::Set(&m_pPlatform, env->FindEntityByName(m_platformName));
        if (const char* layer = spawnPoint->GetProperty("ART_LAYER")) {
            m_hasArtLayer = true;
            m_artLayer = StageLayer::Find(env, layer, spawnPoint);
        }
        m_noTarget = spawnPoint->GetProperty("NO_TARGET") != nullptr;
        if (spawnPoint->GetProperty("DEACTIVATE_TIME")) {
            m_deactivateTime = spawnPoint->GetPropertyFloat("DEACTIVATE_TIME");
        }
    }
    if (scale.x < 0.0f) FaceLeft();

    // The starting state comes from the channel, so a toggle built while its channel is on starts
    // as on, and its art layer agrees.
    const bool on = IsChannelOn();
    m_stateMachine.RequestState(on ? kStateOn : kStateOff);
    if (m_hasArtLayer) StageLayer::SetVisible(env, m_artLayer, on);
    // UpdateHit adds its jitter to this resting offset and returns the sprite to it.
    m_pAnim->LoadOffset(m_baseOffset);
}

SwitchToggle::~SwitchToggle() {
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

bool SwitchToggle::IsChannelOn() const { return m_pManager->IsOn(m_channel); }

void SwitchToggle::Update(float dt) {
    // The cooldowns run on the toggle's own scaled time, while the base update gets the plain dt.
    const float frameTime = dt * m_timeScale;
    if (m_hitCooldown > 0.0f) m_hitCooldown -= frameTime;
    if (m_kind26Cooldown > 0.0f) m_kind26Cooldown -= frameTime;
    if (qzEntity* platform = m_pPlatform.Get()) SetPosition(platform->GetPosition() + m_platformOffset);
    qzEntity::Update(dt);
}

// A response of 0 refuses the hit. Only hits with kHitFlagRepeat wait for m_hitCooldown, so an
// unflagged hit within those 0.25 s still counts. A hidden toggle refuses every hit.
uint32_t SwitchToggle::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    if ((hit.desc.flags & kHitFlagRepeat) && m_hitCooldown > 0.0f) return 0;
    if (kind == kToggleAttackKind26 && m_kind26Cooldown > 0.0f) return 0;
    if (m_stateMachine.GetState() == kStateDeactivated) return 0;
    if (kind == kToggleAttackHook && m_noTarget) return 0;
    return kind == kToggleAttackKind27 ? 0x40001u : 1u;
}

void SwitchToggle::OnDamaged(HitInfo& hit) {
    m_hitCooldown = kHitCooldown;
    // Armed by a flagged hit of any kind, but GetHitResponse lets it hold off attack kind 26 only.
    if (hit.desc.flags & kHitFlagRepeat) m_kind26Cooldown = kHitCooldown;
    // Flip runs on entering the state, when the hit itself is no longer at hand, so what the spark
    // needs is kept here.
    m_sparkOnHit = hit.desc.attackKind == kToggleAttackSpin;
    m_hitDirection = hit.desc.direction.x;
    m_stateMachine.RequestState(kStateHit);
}

void SwitchToggle::Flip() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    if (qzSoundManager::Get().GetSceneCount() > 0) {
        qzSoundEventHandle change = m_sound.Play(0, kSoundChange);
        if (change) change->SetVolume(kChangeVolume);
    }
    // Played once: the end of this animation is what ends the hit state in UpdateHit.
    m_pAnim->Play("toggleHit", 1, 1.0f, true);
    m_pManager->Toggle(m_channel);
    PlayCombatSound(&m_sound, kSoundClick);
    PlayCombatSound(&m_sound, kSoundChange);
    if (env->m_mode == kGameStateMode_Battle) env->m_freezeTime = kVersusFreezeTime;
    else if (env->m_freezeTime <= 0.0f) env->m_freezeTime = kFreezeTime;
    m_shake.SetDuration(kJitterTime);
    m_shake.SetIntensity(kJitterIntensity);
    if (m_sparkOnHit) {
        // The spark hangs from the root entity rather than the toggle, so it does not ride along
        // when a platform carries the toggle away.
        qzEntity::AddChild(env->GetRootEntity(), new HitSpark(env, GetPosition(), m_hitDirection, 0, 0.0f));
    }
}

void SwitchToggle::AddSparkles() {
    const qzVec3 p = GetPosition();
    AddComponent(new SparkleComponent(kSparkleCount, m_env, p.x, p.y + kSparkleLift, p.z, kSparkleHalf, kSparkleHalf,
                                      kSparkleHalf, kSparkleDepth),
                 true);
}

// Callers store m_targetState and request it first; the request here then takes its place. The
// stored state is the one the toggle comes back to. A time of 0 means it does not vanish.
void SwitchToggle::CheckDeactivate() {
    if (m_deactivateTime != 0.0f && m_stateMachine.GetState() != kStateDeactivated) {
        m_stateMachine.RequestState(kStateDeactivated);
    }
}

void SwitchToggle::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
        case kStateOff: m_pAnim->Play("off", -1, 1.0f); break;
        case kStateOn: m_pAnim->Play("on", -1, 1.0f); break;
        case kStateHit: Flip(); break;
        case kStateDeactivated:
            m_pAnim->SetVisible(false);
            AddSparkles();
            break;
        default: break;
    }
}

void SwitchToggle::UpdateHit() {
    // The channel's committed view: the flip shows on the layer one frame late.
    if (m_hasArtLayer && m_shake.GetTimeLeft() != kJitterTime) StageLayer::SetVisible(m_env, m_artLayer, IsChannelOn());
    if (m_shake.GetTimeLeft() <= 0.0f) {
        m_pAnim->StoreOffset(m_baseOffset);
    } else {
        m_shake.Update(m_stateMachine.m_lastDt);
        const qzVec3 jitter = m_shake.GetOffset() * kJitterScale;
        // Only x and y shake; the depth stays put, so the sprite keeps its drawing order.
        m_pAnim->StoreOffset(m_baseOffset + qzVec3(jitter.x, jitter.y, 0.0f));
    }
    if (m_pAnim->IsPlaying()) return;
    // The animation may end before the 0.5 s shake does, which would leave the sprite off its
    // place.
    m_pAnim->StoreOffset(m_baseOffset);
    // Read from the channel rather than assumed to be the opposite of the old state: if the
    // channel was flipped again during the animation, the toggle returns to where it started.
    m_targetState = IsChannelOn() ? kStateOn : kStateOff;
    m_stateMachine.RequestState(m_targetState);
    CheckDeactivate();
}

void SwitchToggle::OnStateUpdate() {
    switch (m_stateMachine.GetState()) {
        case kStateOff:
        case kStateOn: {
            const bool on = IsChannelOn();
            // Nothing to do while the shown state matches the channel. A mismatch means something
            // else changed it, and the toggle follows without the hit animation or a second flip.
            if (on == (m_stateMachine.GetState() == kStateOn)) break;
            m_targetState = on ? kStateOn : kStateOff;
            m_stateMachine.RequestState(m_targetState);
            CheckDeactivate();
            break;
        }
        case kStateHit: UpdateHit(); break;
        case kStateDeactivated: {
            float limit = m_deactivateTime;
            // With 4 s set, a toggle that was hit stays hidden for about 3.88 s, while one that
            // only followed its channel stays hidden for the full 4 s.
            if (m_stateMachine.GetPreviousState() == kStateHit) limit -= kAfterHitShortening;
            if (m_stateMachine.GetStateTime() > limit) {
                AddSparkles();
                m_pAnim->SetVisible(true);
                // If the channel changed while the toggle was hidden, m_targetState is out of
                // date; the on/off check then finds the mismatch and the toggle vanishes once
                // more.
                m_stateMachine.RequestState(m_targetState);
            }
            break;
        }
        default: break;
    }
}
