#include "bosses/GigaEnchantressBoss.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bosses/ShieldOstrelGiga.h"
#include "cinema/CinemaDialogue.h"
#include "combat/AnimEffect.h"
#include "combat/CombatSound.h"
#include "combat/ParticleSpawn.h"
#include "combat/Projectile.h"
#include "hud/HealthHUD.h"
#include "hud/HUD.h"
#include "media/DialogueManager.h"
#include "save/BodySwap.h"
#include "media/PaletteManager.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/SessionManager.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/NamedSoundEvents.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzActorComponent.h"
#include "qzAnbSpriteSet.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzMath.h"
#include "qzParticleEffectComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzSteamStats.h"
#include "qzWorldManager.h"
#include "qzTexture.h"

int32_t GigaEnchantressBoss::s_endingPlayer = 0;
GigaEnchantressBoss* GigaEnchantressBoss::s_instance = nullptr;

namespace {
constexpr uint32_t kQuadIn = qzTween::kQuad * 4 + qzTween::kIn;
constexpr uint32_t kQuadOut = qzTween::kQuad * 4 + qzTween::kOut;
constexpr uint32_t kSineInOut = qzTween::kSine * 4 + qzTween::kInOut;
constexpr float kRiseTime = 1.0f;
constexpr float kSinkTime = 1.4f;
constexpr float kMoveJitter = 5.0f;
constexpr float kJitterScale = 0.04f;
constexpr float kRowLift = 2.4f;  // the row stands this far above the view's bottom edge
constexpr int32_t kShardKind = 3;
constexpr int32_t kShardRows = 4;
constexpr float kShardDepth = -1.5f;  // the depth bias of an enemy's death poof
constexpr float kShardMaxDelay = 0.25f;
}  // namespace

float AngleFromUp(const qzVec3& d) { return std::atan2(d.x, d.y); }

// ---- GigaPillar ------------------------------------------------------------------------------------------------

GigaPillar::GigaPillar(tqEnv* env, const qzVec3& position)
    : LevelObject("GigaPillar", env, nullptr, position), m_stateMachine(this), m_combat(this) {
    m_jitter.SetIntensity(1.0f);
    m_moveTween.m_curve = qzTween::kLinear;
    m_moveTween.m_t = 1.0f;
    m_moveTween.m_start = 0.0f;
    m_moveTween.m_change = 1.0f;
    m_moveTween.m_duration = 1.0f;
    AddComponent(&m_stateMachine, false);

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("idle", -1, 1.0f, false);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, position.z));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);

    m_pBody = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld,
                                                 nullptr, 0.0f, 0);
    m_pBody->SetFilter(1, 0);
    m_pBody->m_carrier = 1;  // what stands on it rides its moves
    AttachPhysics(m_pBody);
    AddComponent(m_pAnim, true);
    PlaceAt(position);

    m_combat.Init(env, m_pAnim, 1.0f, 4, 0);
    AddComponent(&m_combat, false);
    m_objectType = OBJECTTYPE_GIGA_PILLAR;
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    m_basePosition = m_pBody->GetPosition();
    m_cullMode = 0;
}

GigaPillar::~GigaPillar() {
    if (m_env && !m_env->m_beingDestroyed) m_lift.Release();
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

void GigaPillar::SpawnRow(bool standUp, bool stagger) {
    tqEnv* env = tqWorld::TryGetEnv();
    QZ_ASSERT_TEXT(env, "s_singleton", "GigaPillar::SpawnRow needs the gameplay world");
    if (env) SpawnRowIn(env, standUp, stagger);
}

void GigaPillar::SpawnRowIn(tqEnv* env, bool standUp, bool stagger) {
    const qzGameCamera* camera = env->m_camera;
    const qzBox view = camera ? camera->GetViewRect() : qzBox();
    const float left = view.m_centre.x - view.m_halfExtents.x;
    const float bottom = view.m_centre.y - view.m_halfExtents.y + kRowLift;
    for (int32_t i = 0; i < int32_t(kGroundCount); ++i) {
        const bool odd = (i & 1) != 0;
        const qzVec3 at(left + float(i) * kSpacing, bottom + (stagger && odd ? kStaggerLift : 0.0f), 0.0f);
        auto* pillar = new GigaPillar(env, at);
        qzEntity::AddChild(env->GetRootEntity(), pillar);
        if (standUp) pillar->RequestState(kStateStand);
        else pillar->m_riseOffset = odd ? -kStaggerLift : 0.0f;
        pillar->m_index = i;
    }
}

uint32_t GigaPillar::Collect(qzEnv* env, GigaPillar** out, uint32_t capacity) {
    uint32_t count = 0;
    env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (child->m_objectType != OBJECTTYPE_GIGA_PILLAR || child->IsDead()) return;
        if (count < capacity) out[count] = static_cast<GigaPillar*>(child);
        ++count;
    });
    return count;
}

qzVec3 GigaPillar::GetTopPosition() const {
    qzVec3 top = GetPosition();
    if (m_pBody) top.y += m_pBody->GetHalfExtents().y;
    return top;
}

void GigaPillar::RequestState(int32_t state) {
    if (state != GetState()) m_stateMachine.RequestState(state);
}

uint32_t GigaPillar::GetHitResponse(const HitInfo& hit) {
    return (hit.desc.flags & kSinkHitFlag) ? uint32_t(kHitDamage) : 0u;
}

void GigaPillar::OnDamaged(HitInfo&) { RequestState(kStateSink); }

void GigaPillar::PlaceAt(const qzVec3& position) {
    m_pBody->SetPosition(position);
    m_pBody->SetVelocity(0.0f, 0.0f, 0.0f);
    m_pBody->SetExtraVelocity(0.0f, 0.0f, 0.0f);  // a move step's speed must not carry it off the spot
    m_transform.m_position = position;
}

void GigaPillar::StartMove(const qzVec3& to, uint32_t curve, float duration) {
    m_moveFrom = GetPosition();
    m_moveTo = to;
    m_moveTween.m_start = 0.0f;
    m_moveTween.m_change = 1.0f;
    m_moveTween.Init(curve, duration);
    m_baseSpriteOffset = m_pAnim->m_localOffset;
    m_jitter.SetIntensity(kMoveJitter);
    m_jitter.SetDuration(kRiseTime);
}

void GigaPillar::OnStateEnter() {
    const qzVec3 sunk = m_basePosition - qzVec3(0.0f, kSunkDepth, 0.0f);
    switch (GetState()) {
        case kStateRise:
            if (m_stateMachine.GetPreviousState() != kStateStand) PlaceAt(sunk);
            StartMove(m_basePosition + qzVec3(0.0f, m_riseOffset, 0.0f), kQuadOut, kRiseTime);
            break;
        case kStateSink: StartMove(sunk, kQuadIn, kSinkTime); break;
        case kStateDown: PlaceAt(sunk); break;
        case kStateShatter:
            m_pAnim->SetVisible(false);
            SpawnShards();
            Kill();
            break;
        default: break;
    }
}

void GigaPillar::OnStateUpdate() {
    switch (GetState()) {
        case kStateRise:
        case kStateSink: MoveStep(); break;
        case kStateDown:
            if (m_stateMachine.GetStateTime() > kDownTime) RequestState(kStateRise);
            break;
        default: break;
    }
}

void GigaPillar::MoveStep() {
    const float dt = m_frameDt;
    if (GetState() == kStateRise) m_lift.Lift(m_env, m_pBody);
    m_jitter.Update(dt);
    const qzVec3 jitter = m_jitter.GetOffset();
    m_pAnim->m_localOffset = m_baseSpriteOffset + qzVec3(jitter.x * kJitterScale, jitter.y * kJitterScale, 0.0f);
    // The value from before this frame's advance: the move trails its tween by one frame.
    const qzVec3 at = m_moveFrom + (m_moveTo - m_moveFrom) * m_moveTween.m_value;
    m_moveTween.Advance(dt);
    if (dt == 0.0f) {
        PlaceAt(at);
    } else {
        // A velocity for this step only: the body comes to rest when the move ends.
        const qzVec3 v = (at - GetPosition()) * (1.0f / dt);
        m_pBody->SetExtraVelocity(v.x, v.y, v.z);
    }
    if (!m_moveTween.IsDone()) return;
    m_lift.Release();
    m_pAnim->m_localOffset = m_baseSpriteOffset;
    RequestState(GetState() == kStateRise ? kStateStand : kStateDown);
}

void GigaPillar::SpawnShards() {
    const qzVec3 top = GetTopPosition();
    for (int32_t i = 0; i < kShardRows; ++i) {
        for (int32_t j = 0; j < kShardRows; ++j) {
            const qzVec3 at = top + qzVec3(float(j) * 1.6f - 0.8f, -1.6f - float(i) * 1.6f, 0.0f);
            AnimEffect* shard = AnimEffect::AnimEffectOfKind(m_env, at, kShardKind);
            if (shard->m_pAnim) shard->m_pAnim->m_sprite.m_depthBias = kShardDepth;
            const float delay = qzRandomRange(0.0f, kShardMaxDelay);
            shard->m_delay = delay;
            qzEntity::AddChild(m_env->GetRootEntity(), shard);
        }
    }
}

// ---- GigaEnchantressBoss ---------------------------------------------------------------------------------------

namespace {
constexpr float kBodyDepth = 2.0f;
constexpr float kEyesDepth = 1.9f;
constexpr float kHealth = 20.0f;
constexpr float kCoopHealth = 40.0f;
constexpr uint32_t kEnemyFlags = 0xc01c;
// Her touch: knocked away from her, attack kind 1.
const HitDesc kGigaTouchHit{1.0f, 25.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 1, 0.0f, 0.1f, 0x2, nullptr, 0.0f};
constexpr uint32_t kProjectileRelicFlag = 0x20;
constexpr uint32_t kAnswerRelic = 0x2000;
constexpr int32_t kStraightUpKind = 1;
constexpr int32_t kDownStrikeKind = 4;
constexpr float kTile = 1.6f;
constexpr float kPathReach = 9.6f;
constexpr float kHeadingSwitch = 0.9f;  // the last tenth of a leg already heads for the other side
constexpr float kGigaLegTime = 8.0f, kGigaBobTime = 2.0f, kGigaBob = 0.4f;
constexpr float kCrossTiles = 6.0f, kHurryTiles = 1.5f;
constexpr float kHurryScale = 2.5f, kLowHealthScale = 1.5f, kLowHealth = 0.4f;
constexpr float kShieldAim = 0.8f;
constexpr float kRetarget = 0.1f;
constexpr float kShotShake = 2.0f, kShotShakeTime = 0.15f;
constexpr float kBeamSpeed = 25.0f, kBeamStep = 0.05f, kDualBeamStep = 0.0375f;
constexpr float kBeamBlockWindow = 0.34f;
constexpr float kFanSpeed = 15.0f, kSpraySpeed = 40.0f;
constexpr float kHoldWindow = 1.0f, kHoldShotTime = 0.225f;
constexpr float kHeldBase = 2.25f, kThrownGap = 1.1f;
constexpr float kBounceWindow = 0.7f, kBounceCooldown = 0.8f, kQuickBounceTime = 2.5f;
constexpr int32_t kStateRiseAfterStomp = 35;
constexpr float kDissolveSpan = 9.0f, kDissolveJitter = 1.5f, kDissolveStep = 0.02f;
constexpr float kCarryDrop = 0.2f;
constexpr float kEyesTime = 3.0f, kAwakeTime = 4.5f, kRevealTime = 2.4f;
constexpr int32_t kPlayerVictoryStates[] = {8, 17, 18, 22};

constexpr int32_t kSoundShotMouth = NamedSoundEvents::Id("EFFECT_GIGA_SHOT_MOUTH");
constexpr int32_t kSoundShotHand = NamedSoundEvents::Id("EFFECT_GIGA_SHOT_HAND");
constexpr int32_t kSoundBullet = NamedSoundEvents::Id("EFFECT_ENCHANTRESS_BULLET");
constexpr int32_t kSoundBulletQuiet = NamedSoundEvents::Id("EFFECT_ENCHANTRESS_BULLET_QUIET");
constexpr int32_t kSoundHyper = NamedSoundEvents::Id("EFFECT_ENCHANTRESS_HYPER");
constexpr int32_t kSoundHyperM = NamedSoundEvents::Id("EFFECT_M_ENCHANTRESS_HYPER");
constexpr int32_t kSoundRumbleEnd = NamedSoundEvents::Id("EFFECT_DUMBRIL_RUMBLE_END");
static_assert(kSoundShotMouth > 0 && kSoundShotHand > 0 && kSoundBullet > 0 && kSoundBulletQuiet > 0 &&
                  kSoundHyper > 0 && kSoundHyperM > 0 && kSoundRumbleEnd > 0,
              "named sounds");

bool IsCoop() { return SessionManager::Get()->m_multiplayer != 0; }

qzVec3 FromAngle(float angle, float speed) { return qzVec3(std::sin(angle), std::cos(angle), 0.0f) * speed; }
}  // namespace

GigaEnchantressBoss::GigaEnchantressBoss(tqEnv* env, const qzVec3& position)
    : Enemy("GigaEnchantressBoss", env, nullptr, position) {
    s_instance = this;
    m_homePosition = m_prevPosition = m_lastPosition = position;
    m_hoverFrom = m_hoverTarget = position;
    m_hoverTweenX.m_t = m_hoverTweenY.m_t = 1.0f;
    m_cullMode = 0;

    AddWorldAnim(BodySwap::GetAnimBankPath(0, kBankRow), kBodyDepth);
    m_pAnim->Play("idle", -1, 1.0f);
    m_pEyes = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pEyes->SetAnb(BodySwap::GetAnimBankPath(0, kBankRow));
    m_pEyes->Play("eyesIntro", 1, 1.0f);
    m_pEyes->StoreOffset(qzVec3(0.0f, 0.0f, kEyesDepth));
    m_pEyes->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pEyes->SetVisible(false);
    AddComponent(m_pEyes, true);

    qzPhysicsCharacter* body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position,
                                                                  env->m_physicsWorld, nullptr, 1.0f, 0);
    // She rests on the pillars and the level until her hover places her; heroes and their attacks pass her body.
    body->SetFilter(0, 0x1);
    body->m_pContactListener = this;
    m_pBody = body;
    AttachPhysics(body);

    m_combat.Init(env, m_pAnim, IsCoop() ? kCoopHealth : kHealth, 2, 1);
    m_combat.SetAttack(kGigaTouchHit);
    AddComponent(&m_combat, false);

    m_palette = kPalette;
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->GetSprite().m_palette = palettes->GetPalette(kPalette, true);
        const int32_t layer = StageLayer::Find(env, "PF_BG2", nullptr);
        if (layer != StageLayer::kNoLayer && env->m_layerManager) {
            env->m_layerManager->SetLayerPalette(layer, palettes->GetPalette(kBackgroundPalette, true));
        }
    }
    m_enemyFlags = kEnemyFlags;
    m_objectType = OBJECTTYPE_GIGA_ENCHANTRESS_BOSS;
    FaceLeft();
    CollectArena();
    m_stateMachine.RequestState(kStateEyes);
    CreateCharacter();
    m_restOffset = m_pAnim->m_localOffset;
    m_deathTween.m_t = 1.0f;
    m_deathFlash.Attach(this, int32_t(PlayerSave::ActiveSlot().uPlayerType));
}

GigaEnchantressBoss::~GigaEnchantressBoss() {
    RemoveComponent(&m_deathFlash);
    delete[] m_dissolveWidths;
    delete[] m_dissolveStarts;
    if (s_instance == this) s_instance = nullptr;
}

void GigaEnchantressBoss::CollectArena() {
    if (const qzGameCamera* camera = m_env->m_camera) m_arenaBox = camera->GetBoundsAt(GetPosition(), false);
    m_arenaCentreX = m_arenaBox.m_centre.x;

    GigaPillar* pillars[kGroundCount] = {};
    const uint32_t count = GigaPillar::Collect(m_env, pillars, kGroundCount);
    QZ_ASSERT_TEXT(count == kGroundCount, "uEntityCount == kGroundCount",
                   "the giant enchantress found %u giant pillars, needs %u", count, kGroundCount);
    for (uint32_t i = 0; i < kGroundCount && i < count; ++i) qzEntityRef::Set(&m_pillars[i], pillars[i]);

    qzEntity* bearers[2] = {};
    const uint32_t bearerCount = m_env->GetEntitiesByType(OBJECTTYPE_SHIELD_OSTREL_GIGA, bearers, 2);
    QZ_ASSERT_TEXT(bearerCount == 1, "uEntityCount == 1", "the giant enchantress found %u giant shield-bearers",
                   bearerCount);
    if (bearerCount > 0) qzEntityRef::Set(&m_shieldBearer, bearers[0]);
}

GigaEnchantressBoss* GigaEnchantressBoss::Spawn(float x, float y, float z, bool startNow) {
    tqEnv* env = tqWorld::TryGetEnv();
    QZ_ASSERT_TEXT(env, "s_singleton", "GigaEnchantressBoss::Spawn needs the gameplay world");
    return env ? SpawnIn(env, x, y, z, startNow) : nullptr;
}

GigaEnchantressBoss* GigaEnchantressBoss::SpawnIn(tqEnv* env, float x, float y, float z, bool startNow) {
    auto* boss = new GigaEnchantressBoss(env, qzVec3(x, y - kSpawnDrop, z));
    qzEntity::AddChild(env->GetRootEntity(), boss);
    if (startNow) boss->m_stateMachine.RequestState(kStateReveal);
    return boss;
}

GigaPillar* GigaEnchantressBoss::Pillar(uint32_t index) const {
    return index < kGroundCount ? static_cast<GigaPillar*>(m_pillars[index].Get()) : nullptr;
}

ShieldOstrelGiga* GigaEnchantressBoss::GetShieldBearer() const {
    return static_cast<ShieldOstrelGiga*>(m_shieldBearer.Get());
}

// ---- Hits ----

uint32_t GigaEnchantressBoss::GetHitResponse(const HitInfo& hit) {
    if (m_dead) return 0;
    const qzVec3& d = hit.desc.direction;
    if (hit.desc.attackKind == kStraightUpKind && d.x == 0.0f && d.y == 1.0f && d.z == 0.0f) return 0;
    const qzEntity* source = hit.desc.source;
    if (source && source->m_objectType == OBJECTTYPE_PROJECTILE &&
        (static_cast<const Projectile*>(source)->m_flags & kProjectileRelicFlag)) {
        return kAnswerRelic;
    }
    uint32_t answer = Enemy::GetHitResponse(hit);
    if (answer & 0x8) answer = (answer & ~0x8u) | kHitSurvives;
    return answer;
}

void GigaEnchantressBoss::OnDamaged(HitInfo& hit) {
    if (!m_phase2 && m_combat.GetHealthRatio() <= kPhase2Ratio) {
        m_phase2 = 1;
        m_attackCount = 0;
    }
    if (hit.desc.attackKind == kDownStrikeKind) m_bounceCooldown = 0.0f;
    Enemy::OnDamaged(hit);
}

// ---- Path and shield queries ----

int32_t GigaEnchantressBoss::GetHeadingSide() const {
    const float target = m_hoverTarget.x;
    const float here = m_prevPosition.x;
    const bool late = m_hoverTweenX.m_value >= kHeadingSwitch;
    if (target == here) return kSideNone;
    if (target < here) return late ? kSideRight : kSideLeft;
    return late ? kSideLeft : kSideRight;
}

bool GigaEnchantressBoss::IsInPath(float x) const {
    if (!m_hovering) return false;
    const float here = GetPosition().x;
    const float d = std::fabs(here - x);
    if (d >= kPathReach) return false;
    switch (GetHeadingSide()) {
        case kSideRight: return x > here;
        case kSideLeft: return x < here;
        default: return true;
    }
}

float GigaEnchantressBoss::GetPathX() const {
    const float here = GetPosition().x;
    switch (GetHeadingSide()) {
        case kSideRight: return qzRandomRange(here, here + kPathReach);
        case kSideLeft: return qzRandomRange(here - kPathReach, here);
        default: {
            const uint32_t step = qzRandomInt();
            return (step & 1) ? qzRandomRange(here + 2.0f * kTile, here + 4.0f * kTile)
                              : qzRandomRange(here - 4.0f * kTile, here - 2.0f * kTile);
        }
    }
}

float GigaEnchantressBoss::GetShieldTargetX() {
    const GigaPillar* first = Pillar(0);
    const GigaPillar* last = Pillar(kGroundCount - 1);
    ShieldOstrelGiga* bearer = GetShieldBearer();
    if (!first || !last || !bearer) return m_shieldTargetX;
    // 0.16, not a tile: the arena's left edge sits just past the first pillar's centre.
    const float left = first->GetPosition().x + 0.16f;
    const float right = last->GetPosition().x + kTile;
    const float width = right - left;
    const qzVec3 emit = GetPosition() + m_emitOffset;
    const qzVec3 shield = bearer->GetPosition();
    qzVec3 n;
    qzVec3Normalize(shield - emit, n);
    const float a = AngleFromUp(n);
    const float u = std::clamp((shield.x - left) / width, 0.0f, 1.0f);
    float x = m_shieldTargetX;
    switch (m_emissionKind) {
        case 0:
        case 1: {
            const float r = qzRandomRange(-0.1f, 0.1f);
            bearer->m_retargetCountdown = kRetarget;
            const float away = m_emissionKind == 0 ? 0.75f : 0.25f;
            x = std::fabs(a - m_beamAngle) > kShieldAim ? left + width * (away + r) : left + width * u;
            break;
        }
        case 2: {
            const float r = qzRandomRange(-0.1f, 0.1f);
            bearer->m_retargetCountdown = kRetarget;
            if (StateTime() < 1.0f) x = GetPosition().x + width * r;
            break;
        }
        case 4: x = qzRandomRange(left, right); break;
        default: break;
    }
    m_shieldTargetX = x;
    return x;
}

// ---- Hover ----

bool GigaEnchantressBoss::IsHurrying() const {
    return m_phase2 && GetState() == kStateHover && m_attackCount % 5 < 2;
}

void GigaEnchantressBoss::StartHoverLegX() {
    m_hoverFrom.x = GetPosition().x;
    if (m_hoverMode == kHoverScripted) {
        m_hoverTweenX.m_start = 0.0f;
        m_hoverTweenX.m_change = 1.0f;
        m_hoverTweenX.Init(m_moveTime < 1.0f ? qzTween::kLinear : kSineInOut, m_moveTime);
        return;
    }
    if (m_hoverMode == kHoverStay) {
        m_hoverTarget.x = GetPosition().x;
    } else {
        const float k = IsHurrying() ? kHurryTiles : kCrossTiles;
        const float leftEdge = m_arenaBox.m_centre.x - m_arenaBox.m_halfExtents.x;
        const float rightEdge = m_arenaBox.m_centre.x + m_arenaBox.m_halfExtents.x;
        m_hoverTarget.x = m_arenaCentreX <= GetPosition().x ? leftEdge + k * kTile : rightEdge - k * kTile;
    }
    m_hoverTweenX.m_start = 0.0f;
    m_hoverTweenX.m_change = 1.0f;
    m_hoverTweenX.Init(kSineInOut, kGigaLegTime);
}

void GigaEnchantressBoss::StartHoverLegY() {
    m_hoverFrom.y = GetPosition().y;
    m_hoverTweenY.m_start = 0.0f;
    m_hoverTweenY.m_change = 1.0f;
    if (m_hoverMode == kHoverScripted) {
        m_hoverTweenY.Init(m_moveTime < 1.0f ? qzTween::kLinear : kSineInOut, m_moveTime);
        return;
    }
    m_hoverTarget.y = m_homePosition.y + (m_bobUp ? kGigaBob : -kGigaBob);
    m_hoverTweenY.Init(kSineInOut, kGigaBobTime);
    m_bobUp = m_bobUp ? 0 : 1;
}

float GigaEnchantressBoss::HoverStepScale() const {
    if (IsHurrying()) return kHurryScale;
    const int32_t state = GetState();
    if (m_combat.GetHealthRatio() <= kLowHealth && !(state >= 32 && state <= kStateRiseAfterStomp)) {
        return kLowHealthScale;
    }
    return 1.0f;
}

void GigaEnchantressBoss::UpdateHover() {
    m_hoverFrom.z = GetPosition().z;
    if (m_restartHover || m_hoverMode != m_lastHoverMode) {
        m_bobUp = 0;
        StartHoverLegX();
        StartHoverLegY();
        m_restartHover = 0;
    }
    if (m_hoverMode != kHoverScripted) {
        if (m_hoverTweenX.IsDone()) StartHoverLegX();
        if (m_hoverTweenY.IsDone()) StartHoverLegY();
    }
    const float step = Dt() * HoverStepScale();
    m_hoverTweenX.Advance(step);
    m_hoverTweenY.Advance(step);
    const qzVec3 at(m_hoverFrom.x + (m_hoverTarget.x - m_hoverFrom.x) * m_hoverTweenX.m_value,
                    m_hoverFrom.y + (m_hoverTarget.y - m_hoverFrom.y) * m_hoverTweenY.m_value, GetPosition().z);
    if (m_pBody) {
        m_pBody->SetPosition(at);
        // Placed, not flown: no speed is left over for her body to carry on with.
        static_cast<qzPhysicsCharacter*>(m_pBody)->SetVelocity(0.0f, 0.0f, 0.0f);
    }
    m_transform.m_position = at;
    m_lastHoverMode = m_hoverMode;
}

// ---- Emissions ----

void GigaEnchantressBoss::PlayHeld(int32_t eventId) {
    if (m_heldEvent >= 0) m_sound.StopByKey(m_heldEvent, false);
    m_heldEvent = eventId;
    PlayCombatSound(&m_sound, eventId);
}

void GigaEnchantressBoss::StartEmission() {
    m_emissionTime = 5.5f;
    m_shotCount = 0;
    m_bigShots = 0;
    m_blockRequest = 0;
    m_shotTimer = 0.0f;
    m_emitOffset = m_emitOffset2 = qzVec3();
    const qzVec3 base = m_pAnim->m_localOffset;
    switch (m_emissionSource) {
        case kSourceMouth:
            m_emitOffset = base + m_pAnim->GetPropertyPoint("mouthEmission");
            PlayCombatSound(&m_sound, kSoundShotMouth);
            break;
        case kSourceLeftHand:
            m_emitOffset = base + m_pAnim->GetPropertyPoint("leftHandEmission");
            m_bigShots = 1;
            break;
        case kSourceRightHand:
            m_emitOffset = base + m_pAnim->GetPropertyPoint("rightHandEmission");
            m_bigShots = 1;
            break;
        default:
            m_emitOffset = base + m_pAnim->GetPropertyPoint("leftHandEmission");
            m_emitOffset2 = base + m_pAnim->GetPropertyPoint("rightHandEmission");
            m_bigShots = 1;
            break;
    }
    constexpr float kThreeHalvesPi = 4.712389f;
    switch (m_emissionKind) {
        case 0:
        case 1:
        case 2:
            m_beamAngle = m_emissionKind == 1 ? -kThreeHalvesPi : kThreeHalvesPi;
            if (m_emissionKind == 2) m_beamAngle2 = -kThreeHalvesPi;
            GetShieldTargetX();
            PlayHeld(kSoundBullet);
            break;
        case 3: m_emissionTime = m_combat.GetHealthRatio() >= 0.85f ? 6.0f : 4.0f; break;
        case 4:
            m_emissionTime = 4.0f;
            GetShieldTargetX();
            break;
        case 5: m_emissionTime = 4.2f; break;
        case 6: m_emissionTime = 6.0f; break;
        case 7: m_emissionTime = 4.0f; break;
        case 8:
            m_emissionTime = 4.0f;
            PlayHeld(kSoundBullet);
            PlayCombatSound(&m_sound, kSoundHyper);
            break;
        case 9:
            PlayHeld(kSoundBulletQuiet);
            PlayCombatSound(&m_sound, kSoundHyperM);
            break;
        default: break;
    }
}

GigaFireball* GigaEnchantressBoss::MakeFireball(const qzVec3& at, const qzVec3& velocity, int32_t mode) {
    return new GigaFireball(m_env, at, velocity, this, m_bigShots != 0, mode, qzVec3());
}

void GigaEnchantressBoss::Fire(const qzVec3& at, float angle, float speed, int32_t mode, bool lethal, float holdTime) {
    GigaFireball* ball = MakeFireball(at, FromAngle(angle, speed), mode);
    ball->m_lethal = lethal ? 1 : 0;
    ball->m_holdTime = holdTime;
    qzEntity::AddChild(m_env->GetRootEntity(), ball);
    ball->Launch();
}

void GigaEnchantressBoss::UpdateEmission() {
    const qzVec3 here = GetPosition();
    const qzVec3 e = here + m_emitOffset;
    const qzVec3 e2 = here + m_emitOffset2;
    const int32_t kind = m_emissionKind;
    ShieldOstrelGiga* bearer = GetShieldBearer();

    // Per frame, before the shot clock.
    if (kind <= 2) {
        if (StateTime() > (kind == 2 ? 0.75f : 2.0f) && bearer) {
            const float toShield = AngleFromUp(bearer->GetPosition() - e);
            if (kind == 2 || std::fabs(toShield - m_beamAngle) <= kBeamBlockWindow) m_blockRequest = 1;
        }
    } else if (kind == 4) {
        m_blockRequest = 1;
        UpdateHover();
    } else if (kind >= 3 && kind <= 7) {
        UpdateHover();
    }

    float period = 0.0f;
    switch (kind) {
        case 0:
        case 1:
        case 2: period = 0.06f; break;
        case 3: period = 1.6f; break;
        case 4: period = 0.5f; break;
        case 5: period = m_shotCount % 3 == 2 ? 0.95f : 0.1f; break;
        case 6:
        case 7:
            if (StateTime() > kHoldWindow) return;
            period = kHoldShotTime;
            break;
        default: period = 0.05f; break;
    }
    // The clock keeps what a frame overran, so shots come every period on average, not a frame later each time.
    m_shotTimer -= Dt();
    if (m_shotTimer > 0.0f) return;
    m_shotTimer += period;
    if (m_shotTimer <= 0.0f) m_shotTimer = period;

    switch (kind) {
        case 0:
        case 1:
        case 2:
            Fire(e, m_beamAngle, kBeamSpeed, GigaFireball::kModeBallistic);
            m_beamAngle += kind == 0 ? -kBeamStep : kind == 1 ? kBeamStep : -kDualBeamStep;
            if (kind == 2) {
                Fire(e2, m_beamAngle2, kBeamSpeed, GigaFireball::kModeBallistic);
                m_beamAngle2 += kBeamStep;
            }
            break;
        case 3: {
            PlayCombatSound(&m_sound, kSoundShotHand);
            GigaFireball* left = MakeFireball(e, qzVec3(-5.0f, -4.6f, 0.0f), GigaFireball::kModeSway);
            GigaFireball* right = MakeFireball(e, qzVec3(5.0f, -4.6f, 0.0f), GigaFireball::kModeSway);
            left->SetPartner(right);
            right->SetPartner(left);
            for (GigaFireball* ball : {left, right}) {
                qzEntity::AddChild(m_env->GetRootEntity(), ball);
                ball->Launch();
            }
            break;
        }
        case 4: {
            const float theta = AngleFromUp(NearestPlayerAt() - e);
            PlayCombatSound(&m_sound, kSoundShotHand);
            for (float offset : {-0.3f, 0.3f, 0.9f}) Fire(e, theta + offset, kFanSpeed, GigaFireball::kModeBallistic);
            break;
        }
        case 5: {
            const qzVec3 from = m_shotCount % 6 < 3 ? e : e2;
            Fire(from, AngleFromUp(NearestPlayerAt() - from), kFanSpeed, GigaFireball::kModeBallistic);
            PlayCombatSound(&m_sound, kSoundShotHand);
            ++m_shotCount;
            break;
        }
        case 6:
        case 7: {
            PlayCombatSound(&m_sound, kSoundShotHand);
            const bool thrown = kind == 6;
            const float hold = thrown ? float(m_shotCount) * kThrownGap + kHeldBase
                                      : kHeldBase - float(m_shotCount) * kHoldShotTime;
            const int32_t mode = thrown ? GigaFireball::kModeHeldThrown : GigaFireball::kModeHeldSpiral;
            Fire(e, 0.0f, 0.0f, mode, false, hold);
            if (!(m_emitOffset2 == qzVec3())) Fire(e2, 0.0f, 0.0f, mode, false, hold);
            ++m_shotCount;
            break;
        }
        case 8: {
            if (tqEnv* env = static_cast<tqEnv*>(m_env); env->m_activePlayerCount > 0) {
                Player* first = env->m_pActivePlayer[0];
                // The flag the die command forces hits with: the spray kills whatever shields the hero.
                first->m_forceHits = 1;
                const float theta = AngleFromUp(first->GetPosition() - e);
                for (float offset : {-0.105f, -0.035f, 0.035f, 0.105f, 0.175f}) {
                    Fire(e, theta + offset, kSpraySpeed, GigaFireball::kModeBallistic, true);
                }
                const int32_t state = first->GetState();
                bool done = first->IsInVictoryPose();
                for (int32_t s : kPlayerVictoryStates) done = done || state == s;
                if (done) PlayerUtil::DisableAllPlayersInput();
            }
            ++m_shotCount;
            break;
        }
        case 9: {
            if (bearer) {
                const float theta = AngleFromUp(bearer->GetPosition() - e);
                for (float offset : {-0.225f, -0.075f, 0.075f}) Fire(e, theta + offset, kSpraySpeed, GigaFireball::kModeBallistic);
            }
            ++m_shotCount;
            m_blockRequest = 1;
            break;
        }
        default: return;
    }
    if (m_env->m_camera) m_env->m_camera->AddShake(kShotShake, kShotShakeTime);
}

qzVec3 GigaEnchantressBoss::NearestPlayerAt() {
    qzVec3 at;
    NearestPlayerPosition(at);
    return at;
}

// ---- Head bounces ----

bool GigaEnchantressBoss::CheckHeadBounce() {
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    const float y = GetPosition().y;
    for (int32_t i = 0; i < env->m_activePlayerCount; ++i) {
        Player* player = env->m_pActivePlayer[i];
        if (!player || !(player->GetPosition().y > y) || !player->IsBounceAttacking()) continue;
        if (m_bounceCooldown > kBounceWindow) continue;
        const int32_t slot = std::clamp(player->m_playerIndex, 0, 3);
        if (m_stateMachine.GetPreviousState() == kStateRiseAfterStomp && m_freeTimer <= kQuickBounceTime &&
            m_bounceCount > 0) {
            return true;
        }
        m_bouncers[slot] = player;
        ++m_bounceCount;
        if (m_bounceCount <= 2) {
            m_bounceCooldown = kBounceCooldown;
            return false;
        }
        return true;
    }
    return false;
}

void GigaEnchantressBoss::UpdateBouncers() {
    bool airborne = false;
    for (Player*& bouncer : m_bouncers) {
        if (bouncer && (!bouncer->IsActive() || bouncer->IsGrounded())) bouncer = nullptr;
        airborne = airborne || bouncer;
    }
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    if (env->m_activePlayerCount > 1) {
        if (!airborne) m_bounceCount = 0;
    } else if (env->m_activePlayerCount == 1 && env->m_pActivePlayer[0]->IsGrounded()) {
        m_bounceCount = 0;
    }
}

// ---- Dissolve and the carried player ----

void GigaEnchantressBoss::DissolveSprite() {
    const qzAnbSprite* image = m_pAnim ? m_pAnim->GetShownImage() : nullptr;
    qzTexture* texture = image ? image->GetTexture() : nullptr;
    if (!m_dissolveWidths && texture) {
        const int32_t rows = int32_t(texture->GetHeight());
        const int32_t width = int32_t(texture->GetWidth());
        m_pAnim->m_speed = 0.0f;
        m_dissolveRows = rows;
        m_dissolveWidths = new int32_t[size_t(rows)];
        m_dissolveStarts = new float[size_t(rows)];
        for (int32_t r = 0; r < rows; ++r) {
            const float start = (1.0f - float(r) / float(rows)) * kDissolveSpan;
            m_dissolveWidths[r] = width;
            if (r % 5 == 0) {
                m_dissolveStarts[r] = start * 0.5f;
            } else {
                const float jitter = qzRandomRange(0.0f, kDissolveJitter);
                m_dissolveStarts[r] = start + jitter;
            }
        }
    }
    m_dissolveStepTimer += Dt();
    if (m_dissolveWidths && texture && texture->GetPixels() && m_dissolveStepTimer >= kDissolveStep) {
        m_dissolveStepTimer -= kDissolveStep;
        const int32_t rows = std::min(m_dissolveRows, int32_t(texture->GetHeight()));
        const int32_t width = int32_t(texture->GetWidth());
        const uint32_t texel = texture->GetFormat() == qzTexture::kFormat_RGBA ? 4u : 1u;
        for (int32_t r = 0; r < rows; ++r) {
            if (m_dissolveClock < m_dissolveStarts[r]) continue;
            const float band = 1.0f - float(r) / float(m_dissolveRows);
            const int32_t cut = band >= 0.5f ? 2 : band >= 0.25f ? 8 : 16;
            m_dissolveWidths[r] = std::max(0, m_dissolveWidths[r] - cut);
            uint8_t* row = texture->GetPixels() + size_t(r) * texture->GetRowSize();
            const int32_t keep = std::min(m_dissolveWidths[r], width);
            std::memset(row + size_t(keep) * texel, 0, size_t(width - keep) * texel);
        }
        texture->UpdatePixels();
    }
    m_dissolveClock += Dt();
}

void GigaEnchantressBoss::CarryHeldPlayer() {
    if (!m_carrying || !m_rival.Get() || !m_pRival) return;
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    if (env->m_activePlayerCount <= 0) return;
    Player* first = env->m_pActivePlayer[0];
    const qzAnimComponent* rivalAnim = m_pRival->m_anim;
    const qzAnimComponent* heroAnim = first->m_pAnim;
    qzVec3 offset;
    if (rivalAnim && heroAnim) offset = rivalAnim->m_localOffset - heroAnim->m_localOffset;
    first->SetPosition(m_pRival->GetOwnerPosition() + offset - qzVec3(0.0f, kCarryDrop, 0.0f));
    if (rivalAnim && rivalAnim->m_scale.x >= 0.0f) first->FaceRight();
    else first->FaceLeft();
    first->Update(0.0f);
}

// ---- States ----

namespace {
constexpr float kAttackInterval = 3.0f, kHurryInterval = 1.0f, kLowInterval = 0.4f;
constexpr float kStompGiveUp = 10.0f, kStompRetryTime = 0.9f;
constexpr float kPillarHalfOffset = 1.6f;
constexpr float kFallDrop = 3.76f, kOddPillarDrop = 3.2f;
constexpr float kShakeOffBase = 7.5f, kShakeOffExtra = 4.0f;
constexpr int32_t kLongShakeOffCount = 6;
constexpr float kBarBindTime = 0.5f, kIntroBarTiming = 0.4f;
constexpr float kDeathSink = 4.0f, kDeathTime = 3.0f;
constexpr float kRivalBackX = 0.8f, kRivalLift = 2.32f, kRivalCarryLift = 2.4f;
constexpr float kRivalShieldGap = 5.6f;
constexpr float kEndingRivalDepth = 0.9f;
constexpr float kRivalCarrySpeed = 7.0f;
constexpr float kGatherSide = 6.4f, kGatherSpread = 2.0f, kArrivedWithin = 0.4f;
constexpr float kGatherFloor = 7.719249f, kBearerFloor = 7.72f;
constexpr float kLineLimit = 28.0f;
constexpr float kSoundStopTransition = 5.0f;
constexpr int32_t kPlayerStateFollower = 26, kPlayerStateIdle = 0;
// The crumble's debris emitters: (depth, z offset).
constexpr float kCrumbleDebris[5][2] = {{5.0f, 5.0f}, {-5.0f, -5.0f}, {-10.0f, -8.0f}, {8.5f, 8.0f}, {0.0f, -3.0f}};
constexpr float kDebrisHeight = 24.0f;

constexpr int32_t kSoundIgnite = NamedSoundEvents::Id("EFFECT_BURNER_IGNITE");
constexpr int32_t kSoundReappear = NamedSoundEvents::Id("EFFECT_GIGA_REAPPEAR");
constexpr int32_t kSoundSkew = NamedSoundEvents::Id("EFFECT_ENCHANTRESS_PLATFORMS_SKEW");
constexpr int32_t kSoundRumbleLoop = NamedSoundEvents::Id("EFFECT_DUMBRIL_RUMBLE_LOOP");
constexpr int32_t kMusicFinal = NamedSoundEvents::Id("MUSIC_ENCHANTRESS_FINAL");
constexpr int32_t kSoundSlamDash = NamedSoundEvents::Id("EFFECT_GIGA_SLAM_DASH");
constexpr int32_t kSoundSlam = NamedSoundEvents::Id("EFFECT_GIGA_SLAM");
constexpr int32_t kSoundRoar = NamedSoundEvents::Id("EFFECT_POTIONMASTER_ROAR");
constexpr int32_t kSoundDie = NamedSoundEvents::Id("EFFECT_M_ENCHANTRESS_DIE");
constexpr int32_t kSoundTowerCrumble = NamedSoundEvents::Id("EFFECT_M_TOWER_CRUMBLE");
constexpr int32_t kSoundCrumbling = NamedSoundEvents::Id("EFFECT_GIGA_CRUMBLING");
static_assert(kSoundIgnite > 0 && kSoundReappear > 0 && kSoundSkew > 0 && kSoundRumbleLoop > 0 && kMusicFinal > 0 &&
                  kSoundSlamDash > 0 && kSoundSlam > 0 && kSoundRoar > 0 && kSoundDie > 0 &&
                  kSoundTowerCrumble > 0 && kSoundCrumbling > 0,
              "named sounds");

const HitDesc kGigaContactHit{1.0f, 25.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 1, 0.0f, 0.25f, 0, nullptr, 0.0f};
constexpr const char* kDebrisLayers[] = {"stainedGlass", "stainedGlassCrack1", "stainedGlassCrack2",
                                          "stainedGlassCrack3"};

void Shake(qzEnv* env, float intensity, float seconds) {
    if (env->m_camera) env->m_camera->AddShake(intensity, seconds);
}

bool IsBearerIn(const ShieldOstrelGiga* bearer, int32_t state) { return bearer && bearer->GetState() == state; }

// Her hover and attacks; her death and ending.
bool IsFightState(int32_t state) {
    return state == GigaEnchantressBoss::kStateHover ||
           (state >= GigaEnchantressBoss::kStateToPillar && state <= GigaEnchantressBoss::kStateShakeOff);
}
bool IsEndingState(int32_t state) {
    return state == GigaEnchantressBoss::kStateDying ||
           (state >= GigaEnchantressBoss::kStateCrumble && state <= GigaEnchantressBoss::kStateFade);
}
}  // namespace

void GigaEnchantressBoss::Update(float dt) { Enemy::Update(dt); }

Player* GigaEnchantressBoss::FirstPlayer() const {
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    return env->m_activePlayerCount > 0 ? env->m_pActivePlayer[0] : nullptr;
}

qzVec3 GigaEnchantressBoss::ViewSize() const {
    const qzBox view = m_env->m_camera ? m_env->m_camera->GetViewRect() : m_arenaBox;
    return view.m_halfExtents * 2.0f;
}

void GigaEnchantressBoss::SetAttackOn(bool on) {
    if (m_combat.m_pAttackShape) m_combat.m_pAttackShape->m_bActive = on ? 1 : 0;
}

void GigaEnchantressBoss::ArmTouch() {
    HitDesc desc = kGigaContactHit;
    desc.source = this;
    m_combat.SetAttack(desc);
}

void GigaEnchantressBoss::BodyPalette(uint16_t palette) {
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->GetSprite().m_palette = palettes->GetPalette(palette, true);
    }
}

void GigaEnchantressBoss::LevelPillars() {
    for (uint32_t i = 0; i < kGroundCount; ++i) {
        GigaPillar* pillar = Pillar(i);
        if (!pillar || pillar->m_riseOffset == 0.0f) continue;
        pillar->m_riseOffset = 0.0f;
        pillar->RequestState(GigaPillar::kStateRise);
    }
}

void GigaEnchantressBoss::StartLine(const char* key) {
    CinemaDialogue::Start(key, false);
    m_lineTimer = 0.0f;
}

void GigaEnchantressBoss::ChooseAttack() {
    UpdateHover();
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    const Player* first = FirstPlayer();
    if (env->m_activePlayerCount > 1 || (first && first->IsGrounded())) m_shieldBounce = 0;
    const int32_t n = m_phase2 ? 5 : 3;
    const bool stompTurn = m_phase2 && m_attackCount % 5 < 2;
    const float ratio = m_combat.GetHealthRatio();
    float interval = stompTurn ? kHurryInterval : kAttackInterval;
    if (ratio <= kLowHealth) interval *= 0.5f;
    if (CheckHeadBounce()) {
        m_carriedTime += StateTime();
        RequestState(kStateShakeOff);
        return;
    }
    const ShieldOstrelGiga* bearer = GetShieldBearer();
    const bool bearerBusy = IsBearerIn(bearer, ShieldOstrelGiga::kStatePlatformRise) ||
                            (IsBearerIn(bearer, ShieldOstrelGiga::kStatePlatformHover) &&
                             bearer->m_stateMachine.GetStateTime() <= 1.0f);
    if (!(StateTime() > interval - m_carriedTime) || m_shieldBounce || bearerBusy) return;

    if (!stompTurn) {
        const int32_t c = m_attackCount % n;
        if (c == n - 1) {
            m_emissionSource = kSourceMouth;
            m_emissionKind = ratio <= kLowHealth ? 2 : (qzRandomInt() & 1) ? 1 : 0;
        } else if (ratio > kPhase2Ratio || m_attackCount % (2 * n) >= n) {
            m_emissionSource = (qzRandomInt() & 1) ? kSourceRightHand : kSourceLeftHand;
            m_emissionKind = 3;
        } else if (c == 2) {
            m_emissionSource = kSourceBothHands;
            m_emissionKind = 5;
        } else {
            m_emissionSource = kSourceBothHands;
            m_emissionKind = m_heldToggle ? 7 : 6;
            m_heldToggle = m_heldToggle ? 0 : 1;
        }
        RequestState(kStateRaise);
        ++m_attackCount;
        return;
    }
    if (m_pillarIndex >= 0) return;
    const GigaPillar* first0 = Pillar(0);
    const float row = first0 ? first0->GetPosition().x : 0.0f;
    const float under = (qzTruncateToMultiple(GetPosition().x, GigaPillar::kSpacing) + kPillarHalfOffset - row) /
                        GigaPillar::kSpacing;
    const int32_t i = std::clamp(int32_t(under), 0, int32_t(kGroundCount) - 1);
    auto stands = [&](int32_t k) {
        const GigaPillar* pillar = Pillar(uint32_t(k));
        return pillar && pillar->IsStanding();
    };
    if (stands(i) && (i <= 1 || stands(i - 1)) && (i >= 7 || stands(i + 1))) {
        m_pillarIndex = i;
        m_stompWait = 0.0f;
        m_hoverMode = kHoverScripted;
        RequestState(kStateToPillar);
        ++m_attackCount;
    } else if (m_stompWait > kStompGiveUp) {
        m_stompWait = 0.0f;
        ++m_attackCount;
    } else {
        m_pillarIndex = -1;
        m_stompWait += Dt();
        m_stateMachine.m_timeInState = kStompRetryTime;
    }
}

void GigaEnchantressBoss::SetUpArena() {
    LevelPillars();
    BodyPalette(kPalette);
    m_pAnim->SetVisible(true);
    m_pEyes->SetVisible(false);
    PlayerUtil::SetAllPlayersInputEnabled(true);
    PlayerUtil::SetAllPlayersCollisionGhost();
    PlayerUtil::RefillAllPlayersHealth();
    PlayerUtil::RefillAllPlayersMagic();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    if (HUD* hud = env->m_pHud[0]; hud && hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 1.0f;
    if (qzGameCamera* camera = env->m_camera) {
        const qzBox view = camera->GetViewRect();
        camera->SetOverrideBounds(view);
        m_arenaCentreX = view.m_centre.x;
        m_arenaBox.m_centre = view.m_centre;
    }
    env->SetScreenEdgeWalls(tqEnv::kWall_Left | tqEnv::kWall_Right);
    SetAttackOn(true);
    m_combat.SetDefenseMask(2);
    if (ShieldOstrelGiga* bearer = GetShieldBearer()) bearer->RequestState(ShieldOstrelGiga::kStateStand);
    RequestState(kStateHover);
    const GigaPillar* pillar = Pillar(3);
    const qzVec3 at = pillar ? pillar->GetTopPosition() + qzVec3(0.0f, kCheckpointLift, 0.0f) : qzVec3();
    SessionManager::Get()->SetRespawnPoint(RespawnRecord::BossFight(at));
}

void GigaEnchantressBoss::EnterFight(int32_t state) {
    switch (state) {
        case kStateHover:
            m_pAnim->Play("idle", -1, 1.0f);
            m_hovering = 1;
            ArmTouch();
            m_pillarIndex = -1;
            break;
        case kStateToPillar:
            m_spriteShake.SetIntensity(40.0f);
            m_spriteShake.SetDuration(0.9f);
            SetAttackOn(false);
            m_moveTime = 0.5f;
            m_hoverMode = kHoverScripted;
            m_hoverTarget.x = qzTruncateToMultiple(GetPosition().x, GigaPillar::kSpacing) + kPillarHalfOffset;
            break;
        case kStateFall: {
            ArmTouch();
            m_pAnim->Play("fall", -1, 1.0f);
            m_restartHover = 1;
            m_hoverMode = kHoverScripted;
            m_hoverTarget.x = qzTruncateToMultiple(GetPosition().x, GigaPillar::kSpacing) + kPillarHalfOffset;
            const GigaPillar* pillar = Pillar(uint32_t(std::max(m_pillarIndex, 0)));
            const float top = pillar ? pillar->GetTopPosition().y : GetPosition().y;
            m_hoverTarget.y = top - kFallDrop - ((m_pillarIndex & 1) ? kOddPillarDrop : 0.0f);
            m_moveTime = 0.3f;
            PlayCombatSound(&m_sound, kSoundSlamDash);
            break;
        }
        case kStateStomp:
            if (ShieldOstrelGiga* bearer = GetShieldBearer()) bearer->m_retargetCountdown = kRetarget;
            m_pAnim->Play("pillarStomp", -1, 1.0f);
            Shake(m_env, 10.0f, 0.85f);
            if (GigaPillar* pillar = Pillar(uint32_t(std::max(m_pillarIndex, 0)))) {
                if (pillar->GetState() != GigaPillar::kStateSink && pillar->GetState() != GigaPillar::kStateDown) {
                    pillar->RequestState(GigaPillar::kStateSink);
                }
            }
            m_hovering = 1;
            PlayCombatSound(&m_sound, kSoundSlam);
            break;
        case kStateRise:
            if (ShieldOstrelGiga* bearer = GetShieldBearer()) bearer->m_retargetCountdown = kRetarget;
            SetAttackOn(true);
            ArmTouch();
            m_pAnim->Play("rise", -1, 1.0f);
            m_hoverTarget.y = m_homePosition.y;
            m_hovering = 1;
            m_moveTime = 1.35f;
            m_freeTimer = 0.0f;
            break;
        case kStateRaise: {
            SetAttackOn(false);
            static constexpr const char* kRaise[] = {"mightyRoarIntro", "leftHandRaise", "rightHandRaise",
                                                     "bothHandsRaise"};
            m_pAnim->Play(kRaise[std::clamp(m_emissionSource, 0, 3)], m_emissionSource == kSourceMouth ? -1 : 1, 1.0f);
            break;
        }
        case kStateEmit: {
            SetAttackOn(false);
            static constexpr const char* kHeld[] = {"mightyRoar", "leftHandRaisedIdle", "rightHandRaisedIdle",
                                                    "bothHandsRaisedIdle"};
            m_pAnim->Play(kHeld[std::clamp(m_emissionSource, 0, 3)], -1, 1.0f);
            StartEmission();
            break;
        }
        case kStateLower: {
            SetAttackOn(false);
            if (m_emissionSource == kSourceMouth) {
                RequestState(kStateHover);
                break;
            }
            static constexpr const char* kLower[] = {"", "leftHandLower", "rightHandLower", "bothHandsLower"};
            m_pAnim->Play(kLower[std::clamp(m_emissionSource, 1, 3)], 1, 1.0f);
            break;
        }
        case kStateShakeOff: {
            Shake(m_env, 10.0f, 1.0f);
            PlayCombatSound(&m_sound, kSoundRoar);
            PlayCombatSound(&m_sound, kSoundShotMouth);
            m_pAnim->Play("idle", -1, 2.0f);
            m_hoverFrom = m_hoverTarget = GetPosition();
            const float extra = m_bounceCount >= kLongShakeOffCount ? kShakeOffExtra : 0.0f;
            const float distance = (qzRandomFloat(1.0f) + kShakeOffBase + extra) * kTile;
            m_hoverTarget.x = GetPosition().x <= m_arenaCentreX ? GetPosition().x + distance : GetPosition().x - distance;
            m_hoverTarget.y = m_homePosition.y;
            for (qzTween* tween : {&m_hoverTweenX, &m_hoverTweenY}) {
                tween->m_start = 0.0f;
                tween->m_change = 1.0f;
                tween->Init(kQuadOut, 1.0f);
            }
            break;
        }
        default: break;
    }
}

void GigaEnchantressBoss::UpdateFight(int32_t state, float t) {
    switch (state) {
        case kStateHover: ChooseAttack(); break;
        case kStateToPillar: {
            UpdateHover();
            m_spriteShake.Update(Dt());
            m_pAnim->m_localOffset = m_restOffset + m_spriteShake.GetOffset() * kJitterScale;
            if (!(m_spriteShake.GetTimeLeft() > 0.0f) && m_hoverTweenX.IsDone()) RequestState(kStateFall);
            break;
        }
        case kStateFall:
            if (m_hoverTweenY.m_value > 0.75f) SetAttackOn(true);
            UpdateHover();
            if (m_hoverTweenY.IsDone()) RequestState(kStateStomp);
            break;
        case kStateStomp:
            if (t > 0.1f) SetAttackOn(false);
            if (t > 0.75f) RequestState(kStateRise);
            break;
        case kStateRise:
            UpdateHover();
            if (m_hoverTweenY.IsDone()) RequestState(kStateHover);
            break;
        case kStateRaise:
            if (m_emissionSource != kSourceMouth) UpdateHover();
            if (!m_pAnim->IsPlaying() || (m_emissionSource == kSourceMouth && t > 0.5f)) RequestState(kStateEmit);
            break;
        case kStateEmit: {
            UpdateEmission();
            if (t > m_emissionTime) {
                RequestState(kStateLower);
            } else if (m_emissionKind != 4 && CheckHeadBounce()) {
                if (static_cast<const tqEnv*>(m_env)->m_activePlayerCount > 1) {
                    SetAttackOn(false);
                    m_emissionKind = 0;
                    m_shieldTargetX = -1.0f;
                    RequestState(kStateHover);
                } else {
                    RequestState(kStateLower);
                }
            }
            break;
        }
        case kStateLower:
            if (m_emissionSource != kSourceMouth) UpdateHover();
            m_emissionKind = 0;
            if (!m_pAnim->IsPlaying()) RequestState(kStateHover);
            break;
        case kStateShakeOff: {
            m_hoverTweenX.Advance(Dt());
            m_hoverTweenY.Advance(Dt());
            const qzVec3 at(m_hoverFrom.x + (m_hoverTarget.x - m_hoverFrom.x) * m_hoverTweenX.m_value,
                            m_hoverFrom.y + (m_hoverTarget.y - m_hoverFrom.y) * m_hoverTweenY.m_value, GetPosition().z);
            if (m_pBody) {
                m_pBody->SetPosition(at);
                static_cast<qzPhysicsCharacter*>(m_pBody)->SetVelocity(0.0f, 0.0f, 0.0f);
            }
            m_transform.m_position = at;
            if (m_hoverTweenX.m_value >= 1.0f) RequestState(kStateHover);
            break;
        }
        default: break;
    }
}

void GigaEnchantressBoss::EnterDeath() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    SpawnEssence();
    m_pAnim->Play("idle", -1, 1.0f);
    PlayerUtil::SetAllPlayersKeepMoneyOnDeath(1);
    if (!m_finished) {
        m_finished = 1;
        env->FinishStage(0);
        qzSteamStats::SetInt(kStatGigaDeath, -1, qzSteamStats::GetInt(kStatGigaDeath, -1) + 1);
    }
    // The player whose hero the endings show: player 0 when active, else the first active one.
    s_endingPlayer = 0;
    if (!(env->m_pPlayer[0] && env->m_pPlayer[0]->IsActive())) {
        for (int32_t i = 0; i < env->m_activePlayerCount; ++i) {
            if (env->m_pActivePlayer[i]) {
                s_endingPlayer = env->m_pActivePlayer[i]->m_playerIndex;
                break;
            }
        }
    }
    StartHurtFlash(-1, 10000.0f);
    for (uint32_t i = 0; i < kGroundCount; ++i) {
        GigaPillar* pillar = Pillar(i);
        if (!pillar) continue;
        pillar->m_riseOffset = (i & 1) ? -GigaPillar::kStaggerLift : 0.0f;
        pillar->RequestState(GigaPillar::kStateRise);
    }
    PlayCombatSound(&m_sound, kSoundSkew);
    // Her fireballs hang under the root, not under her: every live one she owns bursts.
    m_env->GetRootEntity()->GetChildren().ForEach([this](qzEntity* child) {
        if (child->m_objectType != OBJECTTYPE_ENCHANTRESS_BOSS_PROJ || child->IsDead()) return;
        auto* ball = dynamic_cast<GigaFireball*>(child);
        if (ball && ball->GetOwner() == this && ball->GetState() != GigaFireball::kStateBurst) {
            ball->m_stateMachine.RequestState(GigaFireball::kStateBurst);
        }
    });
    m_combat.m_bIgnoreHits = 1;
    m_dead = 1;
    SetAttackOn(false);
    m_deathTime = 0.0f;
    m_hoverFrom = GetPosition();
    m_hoverTarget = m_homePosition + qzVec3(0.0f, -kDeathSink, 0.0f);
    m_deathTween.m_start = 0.0f;
    m_deathTween.m_change = 1.0f;
    m_deathTween.Init(kQuadOut, kDeathTime);
    env->m_bSuppressDeathCheck = true;
    m_blockRequest = 0;
    m_deathFlash.Start(true);
    PlayCombatSound(&m_sound, kSoundDie);
    if (ShieldOstrelGiga* bearer = GetShieldBearer()) bearer->m_enchantressDefeated = true;
    m_shieldTargetX = -1.0f;
}

void GigaEnchantressBoss::DeathMotion() {
    m_deathTween.Advance(Dt());
    const qzVec3 at = m_hoverFrom + (m_hoverTarget - m_hoverFrom) * m_deathTween.m_value;
    if (m_pBody) {
        m_pBody->SetPosition(at);
        static_cast<qzPhysicsCharacter*>(m_pBody)->SetVelocity(0.0f, 0.0f, 0.0f);
    }
    m_transform.m_position = at;
    const float pacing = static_cast<const tqEnv*>(m_env)->m_pacingScale;
    m_spriteShake.SetIntensity(std::clamp(pacing * m_deathTime / 6.0f * 9.0f + 3.0f, 1.0f, 12.0f));
    m_deathTime += Dt();
    m_spriteShake.Update(Dt());
    m_pAnim->m_localOffset = m_restOffset + m_spriteShake.GetOffset() * 0.25f;
}

void GigaEnchantressBoss::BuildRival() {
    const qzVec3 view = ViewSize();
    const qzVec3 at(m_arenaCentreX - kRivalBackX * view.x, m_arenaBox.m_centre.y - 0.5f * view.y + kRivalLift,
                    GetPosition().z);
    auto* rival = new qzEntity(m_env, nullptr);
    rival->m_cullMode = 0;
    rival->SetPosition(at);
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    anim->SetAnb(BodySwap::GetAnimBankPath(0, kRivalBankRow));
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        anim->GetSprite().m_palette = palettes->GetPalette(kRivalPalette, true);
    }
    anim->Play("idle", -1, 1.0f);
    anim->StoreOffset(qzVec3(0.0f, 0.0f, kEndingRivalDepth));
    anim->SetParent(&rival->m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    rival->AddComponent(anim, true);
    m_pRival = new qzActorComponent(rival, anim);
    rival->AddComponent(m_pRival, true);
    qzEntity::AddChild(m_env->GetRootEntity(), rival);
    qzEntityRef::Set(&m_rival, rival);
    float x = at.x;
    if (const ShieldOstrelGiga* bearer = GetShieldBearer()) {
        x = bearer->GetPosition().x - kRivalShieldGap;
        const qzBox rect = m_env->m_camera ? m_env->m_camera->GetViewRect() : m_arenaBox;
        if (x < rect.m_centre.x - rect.m_halfExtents.x) x = bearer->GetPosition().x;
    }
    RivalRunTo(x, "run", 1.0f);
}

void GigaEnchantressBoss::RivalRunTo(float x, const char* sequence, float speed) {
    if (!m_pRival || !m_rival.Get()) return;
    m_rivalDestination = qzVec3(x, m_pRival->GetOwnerPosition().y, GetPosition().z);
    m_pRival->Play(sequence, -1, 1.0f);
    m_pRival->m_speedScale = speed;
    m_pRival->MoveTo(x, m_rivalDestination.y, m_rivalDestination.z);
}

bool GigaEnchantressBoss::RivalArrived() const { return !m_pRival || !m_rival.Get() || m_pRival->HasArrived(); }

void GigaEnchantressBoss::UpdateGather(float t) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    ++m_gatherFrames;
    bool arrived = true;
    for (int32_t i = 0; i < env->m_activePlayerCount; ++i) {
        Player* player = env->m_pActivePlayer[i];
        if (!player) continue;
        const int32_t slot = std::clamp(player->m_playerIndex, 0, 3);
        const float dx = m_walkTargets[slot] - player->GetPosition().x;
        if (std::fabs(dx) <= kArrivedWithin) {
            player->ClearForcedInput();
            continue;
        }
        arrived = false;
        player->m_forcedInput[Player::kForcedRight] = dx > 0.0f ? 1 : 0;
        player->m_forcedInput[Player::kForcedLeft] = dx < 0.0f ? 1 : 0;
    }
    ShieldOstrelGiga* bearer = GetShieldBearer();
    if (t > 3.0f && !m_placed) {
        m_placed = 1;
        for (int32_t i = 0; i < env->m_activePlayerCount; ++i) {
            Player* player = env->m_pActivePlayer[i];
            if (!player) continue;
            const int32_t slot = std::clamp(player->m_playerIndex, 0, 3);
            player->ClearForcedInput();
            player->SetPosition(qzVec3(m_walkTargets[slot], m_arenaBox.m_centre.y - kGatherFloor, player->GetPosition().z));
            player->RequestState(kPlayerStateIdle);
        }
        if (bearer && bearer->GetState() != ShieldOstrelGiga::kStateStand) {
            bearer->SetPosition(qzVec3(m_focusX, m_arenaBox.m_centre.y - kBearerFloor, GetPosition().z));
            if (Player* first = FirstPlayer()) {
                if (bearer->GetPosition().x < first->GetPosition().x) first->FaceLeft();
                else first->FaceRight();
            }
        }
        arrived = true;
    }
    const bool bearerReady = !bearer || bearer->GetState() == ShieldOstrelGiga::kStateStand || m_placed;
    if (arrived && bearerReady && m_gatherFrames >= 3) {
        if (bearer) PlayerUtil::TurnAllPlayersToward(bearer);
        RequestState(kStateLastWords);
    }
}

void GigaEnchantressBoss::EnterEnding(int32_t state) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    switch (state) {
        case kStateDying: EnterDeath(); break;
        case kStateCrumble: {
            m_deathFlash.Start(false);
            if (env->m_layerManager) {
                for (const char* name : kDebrisLayers) {
                    const int32_t layer = StageLayer::Find(env, name, nullptr);
                    if (layer != StageLayer::kNoLayer) env->m_layerManager->SetLayerVisible(layer, false);
                }
            }
            for (const auto& row : kCrumbleDebris) {
                ParticleSpawn::Handle debris = ParticleSpawn::TowerDebris(m_env, row[0]);
                if (!debris) continue;
                debris->StoreOffset(qzVec3(0.0f, kDebrisHeight, row[1]));
                debris->SetParent(&m_transform, qzRenderComponent::kSync_Position);
                AddComponent(debris, true);
            }
            if (env->m_mode != kGameStateMode_Challenge) {
                PlayCombatSound(&m_sound, kSoundTowerCrumble);
                PlayCombatSound(&m_sound, kSoundCrumbling);
            }
            break;
        }
        case kStateGather: {
            if (qzGameCamera* camera = env->m_camera) {
                camera->ClearShakes();
                camera->AddShake(3.0f, -1.0f);
            }
            const float x = GetPosition().x;
            const float f = x <= m_arenaCentreX ? 0.4f : 0.6f;
            m_focusX = x + 0.16f + (x + 1.6f - (x + 0.16f)) * f;
            PlayerUtil::DisableAllPlayersInput();
            bool seenFirst = false;
            for (int32_t i = 0; i < env->m_playerCount && i < 4; ++i) {
                Player* player = env->m_pPlayer[i];
                if (!player) continue;
                if (seenFirst) player->RequestState(kPlayerStateFollower);
                seenFirst = true;
            }
            for (int32_t i = 0; i < env->m_activePlayerCount; ++i) {
                Player* player = env->m_pActivePlayer[i];
                if (!player) continue;
                const float side = player->GetPosition().x < m_focusX ? -kGatherSide : kGatherSide;
                const int32_t slot = std::clamp(player->m_playerIndex, 0, 3);
                m_walkTargets[slot] = m_focusX + side + PlayerUtil::GetPlayerSpreadOffset(player, kGatherSpread, 0).x;
            }
            m_placed = 0;
            m_gatherFrames = 0;
            break;
        }
        case kStateLastWords: StartLine("Enc_GigaGone1_01"); break;
        case kStateRoarIntro:
            SetAttackOn(false);
            m_pAnim->Play("mightyRoarIntro", -1, 1.0f);
            m_emissionKind = m_finalShot ? 8 : 9;
            break;
        case kStateRoar:
            SetAttackOn(false);
            m_pAnim->Play("mightyRoar", -1, 1.0f);
            StartEmission();
            if (m_finalShot) Shake(m_env, 9.0f, 4.0f);
            if (DialogueManager::Get().IsInitialised()) DialogueManager::Get().ClearLines();
            break;
        case kStateRoarEnd:
            SetAttackOn(false);
            RequestState(kStatePause);
            if (qzGameCamera* camera = env->m_camera) {
                camera->ClearShakes();
                camera->AddShake(3.0f, -1.0f);
            }
            m_blockRequest = 0;
            m_finalShot = m_finalShot ? 0 : 1;
            break;
        case kStatePause: m_pAnim->Play("idle", -1, 1.0f); break;
        case kStateRivalArrives:
            StartLine("Enc_BlackOstrel1_01");
            m_rumbleTimer = 1.0f;
            BuildRival();
            break;
        case kStateRivalToPlayer:
            if (const Player* first = FirstPlayer()) RivalRunTo(first->GetPosition().x, "run", 1.0f);
            break;
        case kStateRivalSpeaks: StartLine("Enc_BlackOstrel2_01"); break;
        case kStatePickup: {
            FaceRight();
            m_pAnim->SetAnb(BodySwap::GetAnimBankPath(0, kDieBankRow));
            m_pAnim->Play("Default", 1, 1.0f);
            BodyPalette(kDiePalette);
            if (m_pRival && m_rival.Get()) {
                m_pRival->Play("pickupTQ", 1, 1.0f);
                if (const Player* first = FirstPlayer()) {
                    if (first->IsFacingLeft()) m_rival.Get()->FaceLeft();
                    else m_rival.Get()->FaceRight();
                }
            }
            break;
        }
        case kStateFade: env->m_bStageCompleteRequest = true; break;
        default: break;
    }
}

void GigaEnchantressBoss::UpdateEnding(int32_t state, float t) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    switch (state) {
        case kStateDying:
            DeathMotion();
            if (HasDeathDelayElapsed(-1)) RequestState(kStateCrumble);
            break;
        case kStateCrumble:
            DeathMotion();
            if (env->m_mode == kGameStateMode_Challenge) {
                PlayerUtil::StartAllPlayersCelebrate(false);
            } else if (t > env->m_pacingScale) {
                RequestState(kStateGather);
            }
            break;
        case kStateGather: UpdateGather(t); break;
        case kStateLastWords: {
            DialogueManager& dialogue = DialogueManager::Get();
            if (!dialogue.IsFinished()) m_lineTimer += Dt();
            if (dialogue.IsFinished() || (m_lineTimer > 1.0f / 60.0f && t > kLineLimit)) RequestState(kStateRoarIntro);
            break;
        }
        case kStateRoarIntro:
            if (t > (m_finalShot ? 0.6f : 0.5f)) RequestState(kStateRoar);
            break;
        case kStateRoar:
            UpdateEmission();
            if (m_finalShot ? t > 2.0f : t > 0.5f) RequestState(m_finalShot ? kStateRoarEnd : kStateRivalArrives);
            break;
        case kStatePause:
            if (t > 0.7f) RequestState(kStateRoarIntro);
            break;
        case kStateRivalArrives:
            UpdateEmission();
            if (m_pRival && m_rival.Get() && m_pRival->HasArrived()) m_pRival->Play("idle", -1, 1.0f);
            if (DialogueManager::Get().IsFinished() && RivalArrived()) RequestState(kStateRivalToPlayer);
            break;
        case kStateRivalToPlayer:
            UpdateEmission();
            if (RivalArrived()) {
                if (m_pRival && m_rival.Get()) {
                    m_pRival->Play("idle", -1, 1.0f);
                    if (const Player* first = FirstPlayer()) {
                        if (first->GetPosition().x < m_pRival->GetOwnerPosition().x) m_rival.Get()->FaceLeft();
                        else m_rival.Get()->FaceRight();
                    }
                }
                RequestState(kStateRivalSpeaks);
            }
            break;
        case kStateRivalSpeaks:
            UpdateEmission();
            if (DialogueManager::Get().IsFinished()) RequestState(kStatePickup);
            break;
        case kStatePickup: {
            if (t > 0.6f && !m_carrying && m_pRival && m_rival.Get() && m_pRival->m_anim &&
                m_pRival->m_anim->IsSequence("pickupTQ")) {
                const qzVec3 view = ViewSize();
                m_pRival->Play("run", -1, 1.0f);
                m_pRival->m_speed = kRivalCarrySpeed;
                m_pRival->MoveTo(m_arenaCentreX - kRivalBackX * view.x,
                                 m_arenaBox.m_centre.y - 0.5f * view.y + kRivalCarryLift, GetPosition().z);
                m_carrying = 1;
                if (Player* first = FirstPlayer(); first && first->m_pAnim) first->m_pAnim->Play("runHeld", -1, 1.0f);
            }
            if (t > 0.6f) {
                for (int32_t i = 1; i < env->m_activePlayerCount; ++i) {
                    if (Player* other = env->m_pActivePlayer[i]) other->m_forcedInput[Player::kForcedRight] = 1;
                }
            }
            DissolveSprite();
            UpdateEmission();
            if (t > 5.4f) RequestState(kStateFade);
            break;
        }
        case kStateFade:
            DissolveSprite();
            UpdateEmission();
            if (!m_soundsStopped && qzWorldManager::GetTransitionTime() > kSoundStopTransition) {
                m_soundsStopped = 1;
                qzSoundManager& sound = qzSoundManager::Get();
                for (int32_t scene = 0; scene < sound.GetSceneCount(); ++scene) sound.GetScene(scene)->StopAll(true);
            }
            break;
        default: break;
    }
}

void GigaEnchantressBoss::OnStateEnter() {
    m_hovering = 0;
    const int32_t state = GetState();
    switch (state) {
        case kStateEyes:
            m_pEyes->Play("eyesIntro", 1, 1.0f, true);
            m_pEyes->SetVisible(true);
            m_pAnim->SetVisible(false);
            break;
        case kStateAwaken:
            m_pAnim->SetVisible(true);
            BodyPalette(104);
            for (uint32_t i = 0; i < kGroundCount; ++i) {
                GigaPillar* pillar = Pillar(i);
                if (!pillar || pillar->m_riseOffset == 0.0f) continue;
                pillar->m_riseOffset = 0.0f;
                pillar->RequestState(GigaPillar::kStateRise);
            }
            PlayCombatSound(&m_sound, kSoundReappear);
            PlayCombatSound(&m_sound, kSoundSkew);
            PlayCombatSound(&m_sound, kSoundRumbleLoop);
            break;
        case kStateReveal:
            LevelPillars();
            BodyPalette(kPalette);
            m_pEyes->SetVisible(false);
            m_pAnim->SetVisible(true);
            m_pAnim->Play("idle", -1, 1.0f);
            m_sound.StopAll();
            PlayCombatSound(&m_sound, kSoundRumbleEnd);
            PlayerUtil::RefillAllPlayersHealth();
            PlayerUtil::RefillAllPlayersMagic();
            if (tqWorld* world = tqWorld::TryGet()) {
                world->StopMusic();
                world->StopMusic();
                world->PlayMusic(kMusicFinal);
            }
            break;
        case kStateArena: SetUpArena(); break;
        default:
            if (IsFightState(state)) EnterFight(state);
            else if (IsEndingState(state)) EnterEnding(state);
            else Enemy::OnStateEnter();
            break;
    }
}

void GigaEnchantressBoss::OnStateUpdate() {
    const float dt = Dt();
    m_freeTimer += dt;
    if (m_rumbleTimer > 0.0f) {
        m_rumbleTimer -= dt;
        if (m_rumbleTimer <= 0.0f) {
            m_rumbleTimer = qzRandomRange(0.75f, 3.0f);
            Shake(m_env, 14.0f, 0.4f);
        }
    }
    m_bounceCooldown += dt;
    const int32_t state = GetState();
    if (state < kStateToPillar || state > kStateRise) {
        m_hoverMode = m_combat.GetHealthRatio() <= 0.85f ? kHoverCross : kHoverStay;
    }
    UpdateBouncers();
    const float t = StateTime();
    switch (state) {
        case kStateEyes:
            if (m_pEyes->IsNewFrame() && m_pEyes->HasProperty("shake")) {
                Shake(m_env, 5.0f, 0.25f);
                PlayCombatSound(&m_sound, kSoundIgnite);
            }
            if (t > kEyesTime) RequestState(kStateAwaken);
            break;
        case kStateAwaken: {
            uint16_t palette = 104;
            if (t >= 1.5f) palette = 105;
            if (t >= 2.25f) palette = 106;
            if (t >= 3.0f) palette = 107;
            if (t >= 3.75f) palette = kPalette;
            BodyPalette(palette);
            if (t >= kAwakeTime) RequestState(kStateReveal);
            break;
        }
        case kStateReveal:
            if (m_stateMachine.HasStateTimeCrossed(kBarBindTime)) {
                if (HUD* hud = static_cast<tqEnv*>(m_env)->m_pHud[0]) {
                    hud->SetBossHealth(&m_combat.m_health);
                    if (hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = kIntroBarTiming;
                }
            }
            if (t > kRevealTime) RequestState(kStateArena);
            break;
        case kStateArena: break;
        default:
            if (IsFightState(state)) UpdateFight(state, t);
            else if (IsEndingState(state)) UpdateEnding(state, t);
            else Enemy::OnStateUpdate();
            break;
    }
    m_prevPosition = m_lastPosition;
    m_lastPosition = GetPosition();
    CarryHeldPlayer();
}

void GigaEnchantressBoss::OnStateExit() {
    const int32_t previous = m_stateMachine.GetPreviousState();
    switch (previous) {
        case kStateHover:
            if (GetState() != kStateShakeOff) m_carriedTime = 0.0f;
            return;
        case kStateToPillar: m_pAnim->m_localOffset = m_restOffset; return;
        case kStateRise: m_moveTime = 4.0f; return;
        case kStateEmit:
            if (m_heldEvent >= 0) m_sound.StopByKey(m_heldEvent, false);
            m_heldEvent = -1;
            return;
        case kStateShakeOff:
            m_restartHover = 1;
            m_pAnim->m_speed = 1.0f;
            return;
        default: break;
    }
    if (previous >= kStateEyes || previous == kStateDying) return;
    Enemy::OnStateExit();
}
