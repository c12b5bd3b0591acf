/*
 * Runs a floating bubble that carries loot, takes hits and bursts. m_velocity holds the knock from
 * a hit or a rebound, kept apart from the body's velocity: OnDamaged and TurnAtEdges write it, and
 * Drift wears it down and copies it to the body. Each live update drifts first and then checks the
 * edges, so a rebound reaches the body on the following update. Both ways to burst, the last hit
 * and the end of a battle, go through Burst, which marks the entity dead before it drops the loot.
 */
#include "objects/FloatingGemPickup.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "battle/BattleManager.h"
#include "combat/Bomb.h"
#include "combat/Debris.h"
#include "objects/EntityTreeActive.h"
#include "objects/GemSpawn.h"
#include "objects/ItemPickup.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kHolderDepth = 3.0f;
constexpr float kLootNearer = 0.1f;
constexpr float kGravityScale = 2.5f;
constexpr uint32_t kBodyMask = 0x82c7;
constexpr uint32_t kDefenceMask = 4;
constexpr uint32_t kResponse = kHitDamage | kHitStruckEnemy;
// Item kinds as ItemPickup takes them. They are one higher than the matching Loot values, so the
// two must not be interchanged.
constexpr int32_t kItemApple = 1, kItemCarrot = 2;
constexpr float kBobRate = 4.0f;
constexpr float kRightMargin = 1.0f, kTopMargin = 4.0f;
constexpr float kLootRaise = 0.01f;
constexpr float kGemDrop = 0.2f, kGemSpread = 0.001f;
constexpr float kAimSpread = 1.5f, kTurnSpread = 0.3f;
constexpr float kDecayMin = 8.0f, kDecayMax = 16.0f;

qzAnimComponent* NewSprite(const char* bank, const char* sequence) {
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    anim->SetAnb(bank);
    anim->Play(sequence, -1, 1.0f);
    return anim;
}

// Toward rest by decay x dt, never past it.
float Decay(float v, float decay, float dt) {
    // Stops at exactly 0, which Drift depends on when it compares with 0: a speed of 1 with decay
    // 10 and dt 0.2 would reach -1 and is held at 0.
    if (v > 0.0f) return std::max(v - decay * dt, 0.0f);
    return std::min(v + decay * dt, 0.0f);
}

// The turned-back speed: 1.0 to 1.2 times the given one.
float Rebound(float speed) { return qzRandomRange(1.0f, 1.2f) * speed; }
}  // namespace

// Indexed by m_lootType, so the rows must keep the order of the Loot enum.
const FloatingGemPickup::LootRow FloatingGemPickup::kLootRows[kLootCount] = {
    {"objects/apple.anb", "idle", 0, {0.0f, 0.0f, 0.1f}},
    {"objects/carrot.anb", "idle", 0, {0.0f, 0.0f, 0.1f}},
    {"objects/bomb.anb", "idle", 0, {0.0f, 0.0f, 0.1f}},
    {"objects/gems.anb", "gems", 4, {0.0f, -0.2f, 0.1f}},
};

// Ignores case. A missing or unknown text gives the gem. The names stand in enum order because
// their index is returned as the loot kind.
int32_t FloatingGemPickup::ParseLoot(const char* text) {
    if (!text) return kLoot_Gem;
    static const char* const kNames[] = {"APPLE", "CARROT", "BOMB", "GEM"};
    for (int32_t i = 0; i < kLootCount; ++i) {
        if (strcasecmp(text, kNames[i]) == 0) return i;
    }
    if (strcasecmp(text, "RANDOM") == 0) return int32_t(qzRandomInt() % 3);
    return kLoot_Gem;
}

FloatingGemPickup::FloatingGemPickup(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("FloatingGemPickup", env, spawnPoint, position) {
    m_objectType = OBJECTTYPE_FLOATING_GEM_PICKUP;
    SetPosition(position);
    m_lootType = ParseLoot(spawnPoint ? spawnPoint->GetProperty("LOOTDROP") : nullptr);

    m_holder = NewSprite(kHolderBank, "idle");
    m_holder->StoreOffset(qzVec3(0.0f, 0.0f, kHolderDepth));
    m_holder->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    // A damaged bank without its box still gets a body of the usual size rather than stopping the stage.
    if (m_holder->HasProperty("world_collision")) {
        m_body = qzPhysicsUtils::CreateFromAnimRect(m_holder, this, "world_collision", position,
                                                    env->m_physicsWorld, nullptr, kGravityScale, 0);
    } else {
        m_body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, qzVec3(0.8f, 0.8f, 1.0f), this,
                                                 kGravityScale, 0, true);
    }
    m_body->SetFilter(0, kBodyMask);
    m_body->SetVelocity(0.0f, 0.0f, 0.0f);

    const qzVec3 holderOffset = m_holder->m_localOffset;
    m_crack = NewSprite(kHolderBank, "glassCrack");
    // The crack does not animate by itself: its speed is 0 and Update sets the frame from the
    // health lost.
    m_crack->m_speed = 0.0f;
    m_crack->StoreOffset(holderOffset);
    m_crack->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);

    const LootRow& row = kLootRows[m_lootType];
    m_loot = NewSprite(row.bank, row.sequence);
    m_loot->SetFrame(row.frame);
    // Held on the frame from the row, so of the "gems" sequence only frame 4 is seen.
    m_loot->m_speed = 0.0f;
    // The row's 0.1 and kLootNearer add up, which puts the loot 0.2 from the holder in z.
    m_loot->StoreOffset(holderOffset + row.offset + qzVec3(0.0f, 0.0f, kLootNearer));
    m_loot->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);

    m_combat.Init(env, m_holder, kHealth, kDefenceMask, 0);
    AttachPhysics(m_body);
    AddComponent(m_holder, true);
    AddComponent(m_crack, true);
    AddComponent(m_loot, true);
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);
    // The wind listener works on the body, so the body has to exist and have its size before this
    // point.
    m_wind.m_pPhysics = m_body;
    m_wind.m_halfExtents = m_body->GetHalfExtents();
    m_wind.SetEnabled(true);
    AddComponent(&m_wind, false);
    // Kept out of the screen wrapping.
    SetEntityTreeActive(this, false);
}

// These three are members of this object, so they leave the component list before their own
// destructors run.
FloatingGemPickup::~FloatingGemPickup() {
    m_sound.StopAll();
    RemoveComponent(&m_wind);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
}

int32_t FloatingGemPickup::CrackFrame() const {
    const float lost = m_combat.m_maxHealth - m_combat.m_health;
    // With 3 health the frames go 0, 1, 2; the cap keeps a loss of 3 on frame 2.
    return std::min(int32_t(lost), int32_t(m_combat.m_maxHealth - 1.0f));
}

// Without an environment or a battle manager the answer is false, so gem loot is still released
// there.
bool FloatingGemPickup::IsBattleOver() const {
    const auto* env = static_cast<const tqEnv*>(m_env);
    const BattleManager* manager = env ? env->m_pBattleManager : nullptr;
    return manager && manager->IsRoundStopped();
}

uint32_t FloatingGemPickup::GetHitResponse(const HitInfo& hit) {
    // Only flagged hits are turned away during the cooldown, and only flagged hits start it in
    // OnDamaged. Other hits get the full response at any time.
    if ((hit.desc.flags & kCooldownFlag) && m_hitCooldown > 0.0f) return 0;
    return kResponse;
}

void FloatingGemPickup::OnDamaged(HitInfo& hit) {
    // A hit with no sideways direction counts as one to the right.
    const float side = hit.desc.direction.x < 0.0f ? -1.0f : 1.0f;
    // One draw each, in this order.
    const float aim = qzRandomRange(-kAimSpread, kAimSpread);
    const float turn = qzRandomRange(-kTurnSpread, kTurnSpread);
    // Scales the direction to length 1, so the knock has a speed of 20 whatever the draws. With
    // side 1 and aim 1.5 the length is about 1.80 and the direction (0.55, 0.83), some 56 degrees
    // up. The turn adds at most about 17 degrees, so the bubble always leaves toward the struck
    // side.
    const float length = std::sqrt(side * side + aim * aim);
    const float dx = side / length, dy = aim / length;
    const float c = std::cos(turn), s = std::sin(turn);
    m_velocity = qzVec3(dx * c - dy * s, dx * s + dy * c, 0.0f) * kKnockSpeed;
    const float decayX = qzRandomRange(kDecayMin, kDecayMax);
    const float decayY = qzRandomRange(kDecayMin, kDecayMax);
    // Each axis slows at its own rate, so the path bends. An axis starting at 20 comes to rest in
    // 1.25 to 2.5 seconds.
    m_decay = qzVec3(decayX, decayY, 0.0f);
    m_sound.Play(0, kHitSound);
    if (hit.desc.flags & kCooldownFlag) m_hitCooldown = kCooldown;
}

void FloatingGemPickup::OnKilled(HitInfo& hit) {
    m_sound.Play(0, kBurstSound);
    // A hit without a player leaves the earlier value, -1 at first. DropLoot passes it to the
    // bomb.
    if (hit.playerIndex >= 0) m_striker = hit.playerIndex;
    m_combat.m_bIgnoreHits = 1;
    if (m_spawnPoint) {
        m_spawnPoint->m_objectValues[0] = -1.0f;
        m_spawnPoint->m_objectValues[1] = 0.0f;
    }
    Burst();
}

void FloatingGemPickup::Burst() {
    // Set first so that later updates skip the live branch and cannot burst the bubble a second
    // time.
    m_flags |= kEntityFlag_Dead;
    DropLoot();
    const qzVec3 at = GetPosition();
    Debris::SpawnShardCross(m_env, at.x, at.y, at.z);
}

void FloatingGemPickup::DropLoot() {
    auto* env = static_cast<tqEnv*>(m_env);
    if (!env) return;
    // The body's position is preferred, with the entity's own as a fallback when there is no body.
    const qzVec3 at = (m_body ? m_body->GetPosition() : GetPosition()) + qzVec3(0.0f, kLootRaise, 0.0f);
    const qzVec3 launch(0.0f, kLootLaunchSpeed, 0.0f);
    switch (m_lootType) {
        case kLoot_Apple:
        case kLoot_Carrot: {
            auto* item = new ItemPickup(env, nullptr, at, m_lootType == kLoot_Apple ? kItemApple : kItemCarrot);
            qzEntity::AddChild(env->GetRootEntity(), item);
            item->Launch(launch, false);
            break;
        }
        case kLoot_Bomb: {
            auto* bomb = new Bomb(env, nullptr, at, false, m_striker);
            bomb->SetLaunchVelocity(launch.x, launch.y, launch.z);
            qzEntity::AddChild(env->GetRootEntity(), bomb);
            break;
        }
        default:
            // Only gems are withheld once the battle is over; apples, carrots and bombs drop even
            // then.
            if (IsBattleOver()) break;
            // The raise of 0.01 and the drop of 0.2 together start the gems 0.19 below the
            // bubble's position.
            SpawnGemsForValue(kGemValue, 0, env, at - qzVec3(0.0f, kGemDrop, 0.0f), kGemSpread, qzVec3());
            break;
    }
}

// Handles each axis alone: while a knock remains there it sets the speed, otherwise x stands still
// and y bobs. The bob is a speed of sin(4t), so one cycle takes about 1.57 seconds and covers
// about half a unit from lowest to highest. The body's z speed is passed through unchanged.
void FloatingGemPickup::Drift(float dt) {
    qzVec3 body = m_body->GetVelocity();
    if (m_velocity.y != 0.0f) {
        m_velocity.y = Decay(m_velocity.y, m_decay.y, dt);
        body.y = m_velocity.y;
    } else {
        body.y = std::sin(kBobRate * m_localTime);
    }
    if (m_velocity.x != 0.0f) {
        m_velocity.x = Decay(m_velocity.x, m_decay.x, dt);
        body.x = m_velocity.x;
    } else {
        body.x = 0.0f;
    }
    m_body->SetVelocity(body.x, body.y, body.z);
}

void FloatingGemPickup::TurnAtEdges() {
    const qzGameCamera* camera = m_env ? m_env->m_camera : nullptr;
    const qzVec3 at = GetPosition();
    const qzVec3 moving = m_body->GetVelocity();
    const uint8_t touching = m_body->m_touchingFlags;
    // A slow or resting bubble is still pushed off with at least 5, so a touch at rest gives a
    // speed of 5 to 6, and one at 10 gives 10 to 12.
    const float sx = std::max(std::fabs(m_velocity.x), kMinBounceSpeed);
    const float sy = std::max(std::fabs(m_velocity.y), kMinBounceSpeed);
    const qzBox view = camera ? camera->GetViewRect() : qzBox();
    // The right and top limits lie inside the view: with the centre at 0 and a half width of 20,
    // the bubble turns at 19.
    const float right = view.m_centre.x + view.m_halfExtents.x - kRightMargin;
    const float top = view.m_centre.y + view.m_halfExtents.y - kTopMargin;
    // The view tests also ask for movement toward that edge. Otherwise a bubble already beyond it
    // and on its way back would be turned again on every update. Wall contact needs no such test,
    // and without a camera it is the only thing that turns the bubble.
    if ((touching & kTouching_Right) || (camera && moving.x > 0.0f && at.x > right)) {
        m_velocity.x = -Rebound(sx);
    } else if ((touching & kTouching_Left) || (camera && moving.x < 0.0f && camera->IsLeftOfView(at, -1.0f, 1.0f))) {
        m_velocity.x = Rebound(sx);
    }
    if ((touching & kTouching_Up) || (camera && moving.y > 0.0f && at.y > top)) {
        m_velocity.y = -Rebound(sy);
    } else if ((touching & kTouching_Down) || (camera && moving.y < 0.0f && camera->IsBelowView(at, -1.0f, 1.0f))) {
        m_velocity.y = Rebound(sy);
    }
}

void FloatingGemPickup::Update(float dt) {
    if (!IsDead()) {
        Drift(dt);
        TurnAtEdges();
        if (m_hitCooldown > 0.0f) m_hitCooldown -= dt;
        m_crack->SetFrame(uint32_t(CrackFrame()));
        const auto* env = static_cast<const tqEnv*>(m_env);
        // Outside battle mode a stopped round does not burst the bubble.
        if (env && env->m_mode == kGameStateMode_Battle && IsBattleOver()) Burst();
    }
    LevelObject::Update(dt);
}
