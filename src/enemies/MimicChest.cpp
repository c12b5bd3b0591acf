/*
 * Plays a chest that turns out to hold a fox, which then hops after the heroes and spills money
 * when struck. The first strike opens the chest: EnterOpening frees the two halves, UpdateOpening
 * shakes and throws them, and from there the fox alternates between a short wait and a hop. Each
 * hop picks a random speed that AimJump may replace to clear a pit. The spawn point's two object
 * values outlast the fox and hold the money left and whether the chest was opened, so the
 * constructor reads them after the level's keys.
 */
#include "enemies/MimicChest.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "combat/CombatSound.h"
#include "combat/Debris.h"
#include "enemies/EnemyBody.h"
#include "media/PaletteManager.h"
#include "objects/GemSpawn.h"
#include "objects/ItemPickup.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr uint16_t kMimicPalette = 454;
constexpr float kMimicDepth = 2.0f, kMimicPartDepth = 0.1f, kMimicFlyingDepth = -1.0f;
constexpr float kMimicGravityScale = 3.0f;
constexpr uint32_t kMimicPriority = 3;
const qzVec3 kMimicFallbackHalf(0.8f, 0.7f, 1.0f);
constexpr float kMimicHealth = 4.0f, kMimicBite = 4.0f;
constexpr float kMimicKnockSpeed = 15.0f, kMimicKnockRise = 12.0f;
constexpr float kMimicSpillHeight = 0.8f;
constexpr float kMimicSlideSpeed = 8.0f, kMimicSlideBrake = -16.0f;
constexpr float kMimicShakeIntensity = 20.0f, kMimicShakeTime = 0.5f, kMimicShakeScale = 0.08f;
constexpr float kMimicLaunchTime = 1.0f, kMimicOutTime = 0.6f, kMimicOpenTime = 1.2f;
constexpr float kMimicPartGravity = -48.0f, kMimicPartBelowView = 2.4f;
constexpr int32_t kMimicLockType = 10;
constexpr float kMimicProbeHeight = 9.6f, kMimicProbeLength = 25.0f;
constexpr int32_t kMimicProbeSteps = 5, kMimicFurtherSteps = 12;
constexpr float kMimicAimAhead = 4.8f, kMimicAimUp = 4.8f, kMimicWallAhead = 0.8f;
constexpr float kMimicAimExtra = 10.0f;
constexpr uint32_t kMimicProbeSkipped = 0x80;
constexpr float kMimicKnockedTime = 0.1f;
constexpr int32_t kMimicSoundHop = 376, kMimicSoundYip = 656, kMimicSoundFall = 349, kMimicSoundOpen = 152, kMimicSoundRattle = 277,
                  kMimicSoundBurst = 274, kMimicSoundBurst2 = 267;

struct MimicLootRow {
    const char* name;
    int32_t kind;
};
constexpr MimicLootRow kMimicLootTable[] = {
    {"fireWand", 33},    {"phaseOut", 34},   {"dustKnucklers", 35},   {"anchor", 36},
    {"midasCoin", 37},   {"mobileGear", 38}, {"horn", 39},            {"propellerDagger", 40},
    {"fishingRod", 41},  {"bouncyBall", 42}, {"chalice", 43},         {"songScroll", MimicChest::kLootSongScroll},
};

// A missing key and text that is not a number both read as 0.
int32_t MimicIntKey(const qzSpawnPoint* point, const char* name) {
    const char* text = point->GetProperty(name);
    return text ? std::atoi(text) : 0;
}
}  // namespace

// Maps a LOOTDROP name to the kind OnKilled passes to ItemPickup. A null or unknown name returns
// current, so the loot chosen earlier stands.
int32_t MimicChest::LootKindOf(const char* name, int32_t current) {
    for (const MimicLootRow& row : kMimicLootTable) {
        if (name && std::strcmp(name, row.name) == 0) return row.kind;
    }
    return current;
}

MimicChest::MimicChest(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& direction)
    : Enemy("MimicChest", env, spawnPoint, position) {
    m_palette = kMimicPalette;
    AddWorldAnim(kBank, kMimicDepth);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kMimicDepth);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(m_palette, true);
    }
    m_pAnim->Play(kFoxAnims[kFoxHiding], -1, 1.0f);
    const qzVec3 foxOffset = m_pAnim->m_localOffset;

    qzPhysicsCharacter* body = nullptr;
    if (m_pAnim->FindPropertyByName("world_collision")) {
        body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld, nullptr,
                                                  kMimicGravityScale, kMimicPriority);
    } else {
        LogLevelNode(spawnPoint, "MimicChest: bank %s has no world_collision; a default body stands in", kBank);
        body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kMimicFallbackHalf, this, kMimicGravityScale,
                                               kMimicPriority, false);
    }
    body->SetFilter(0, kEnemyBodyMask);
    body->m_pushing = 1;
    m_pBody = body;
    AttachPhysics(body);

    const char* halves[2] = {"chestBack", "chestFront"};
    for (int32_t i = 0; i < 2; ++i) {
        auto* part = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        part->SetAnb(kBank, m_pAnim->m_sprite.m_palette);
        // The back half sits at depth 2.1 and the front at 1.9, with the fox at 2.0 between them.
        part->m_localOffset = foxOffset + qzVec3(0.0f, 0.0f, i == kBack ? kMimicPartDepth : -kMimicPartDepth);
        part->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        part->Play(halves[i], -1, 1.0f);
        AddComponent(part, true);
        m_chestParts[i] = part;
        m_partList[i] = part;
    }

    m_combat.Init(env, m_pAnim, kMimicHealth, 2, 0);
    HitDesc bite = kEnemyTouchHit;
    bite.damage = kMimicBite;
    m_combat.SetAttack(bite);
    m_combat.m_bMinimumDamage = true;
    AddComponent(&m_combat, false);
    m_enemyFlags |= kFlagNoHitShake;
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    m_silhouette.m_pAnimList = m_partList;
    m_silhouette.m_animCount = 2;
    AddComponent(&m_silhouette, false);

    if (direction.x < 0.0f) FaceLeft();
    m_stateMachine.RequestState(kStateInChest);

    // A sleeping fox has no chest and reads no loot or money; its ranges are given in tiles.
    if (spawnPoint && spawnPoint->GetProperty("SLEEPING")) {
        m_wakeRangeX = spawnPoint->GetPropertyFloat("RANGE_X") * kTile;
        m_wakeRangeY = spawnPoint->GetPropertyFloat("RANGE_Y") * kTile;
        if (spawnPoint->GetProperty("WAIT_TIME")) m_wakeDelay = spawnPoint->GetPropertyFloat("WAIT_TIME");
        // AimJump tests m_avoidPits first, so this fox hops without probing the ground ahead.
        if (spawnPoint->GetProperty("PIT_FALL")) m_avoidPits = false;
        m_stateMachine.RequestState(kStateAsleep);
    } else if (spawnPoint) {
        ReadLoot(spawnPoint);
    }
    if (spawnPoint) {
        const float left = spawnPoint->m_objectValues[0];
        // 0 means nothing was stored yet and the level's amount stands. 75 means a struck fox has
        // that much left, and -1, written when it is killed, gives 0.
        if (m_moneyValue != 0 && left != 0.0f) m_moneyValue = left < 0.0f ? 0u : static_cast<uint32_t>(left);
        if (spawnPoint->m_objectValues[1] != 0.0f) {
            m_stateMachine.RequestState(kStateNormal);
            ShowParts(false);
        }
    }
    CreateCharacter();
    m_partsFlying = false;
}

MimicChest::~MimicChest() { RemoveComponent(&m_silhouette); }

// SONG is taken before MEAL, and a known LOOTDROP name replaces either. A negative MONEYDROP
// counts as 0, since the amount is unsigned.
void MimicChest::ReadLoot(qzSpawnPoint* spawnPoint) {
    if (spawnPoint->GetProperty("SONG")) {
        m_lootKind = kLootSongScroll;
        m_songId = MimicIntKey(spawnPoint, "SONG");
    } else if (spawnPoint->GetProperty("MEAL")) {
        m_lootKind = kLootMealTicket;
    }
    if (spawnPoint->GetProperty("MONEYDROP")) m_moneyValue = static_cast<uint32_t>(std::max(0, MimicIntKey(spawnPoint, "MONEYDROP")));
    if (spawnPoint->GetProperty("TREASUREID")) m_treasureId = MimicIntKey(spawnPoint, "TREASUREID");
    if (const char* loot = spawnPoint->GetProperty("LOOTDROP")) m_lootKind = LootKindOf(loot, m_lootKind);
}

qzPhysicsCharacter* MimicChest::Body() const { return m_pBody->AsCharacter(); }

bool MimicChest::IsFoxAnim(int32_t index) const { return m_pAnim->IsSequence(kFoxAnims[index]); }

void MimicChest::PlayFoxAnim(int32_t index, int32_t loops) {
    if (!IsFoxAnim(index)) m_pAnim->Play(kFoxAnims[index], loops, 1.0f, true);
}

// Both records change together because UpdateFlyingParts goes by m_partVisible to skip a hidden
// half.
void MimicChest::ShowParts(bool visible) {
    for (int32_t i = 0; i < 2; ++i) {
        m_partVisible[i] = visible;
        m_chestParts[i]->SetVisible(visible);
    }
}

// Refuses hits while dying or while the core's state flag is set, and lets the closed chest ignore
// kNoResponseKind. The opening chest answers 0x42 where the other states answer 0x41.
uint32_t MimicChest::GetHitResponse(const HitInfo& hit) {
    const int32_t state = GetState();
    if (state == kStateDying || m_combat.GetStateFlag()) return 0;
    if (state == kStateInChest && hit.desc.attackKind == kNoResponseKind) return 0;
    return state == kStateOpening ? 0x42u : 0x41u;
}

void MimicChest::AdjustDamage(HitInfo& hit) {
    if (GetState() == kStateInChest) hit.desc.damage = 0.0f;
    Enemy::AdjustDamage(hit);
}

// Pushes the fox away from the hit: a hit flagged as pushing from a position is judged by which
// side its origin lies on, others by their direction. A closed chest only starts to open, keeping
// m_knockDir for its slide, and spills nothing.
void MimicChest::OnDamaged(HitInfo& hit) {
    Enemy::OnDamaged(hit);
    const bool fromPosition = (hit.desc.flags & kHitFlagPushFromPosition) != 0;
    if (fromPosition) m_knockDir = hit.origin.x < GetPosition().x ? 1.0f : -1.0f;
    else m_knockDir = hit.desc.direction.x > 0.0f ? 1.0f : -1.0f;
    if (GetState() == kStateInChest) {
        RequestState(kStateOpening);
        return;
    }
    const bool backward = fromPosition ? hit.origin.x > GetPosition().x : hit.desc.direction.x < 0.0f;
    const float knock = backward ? -kMimicKnockSpeed : kMimicKnockSpeed;
    // Whole-number division: 100 spills 25, the remaining 75 spills 18, then 57 spills 14. Below 4
    // the quarter is 0 and the rest stays for OnKilled.
    const uint32_t quarter = m_moneyValue / 4;
    if (quarter != 0) {
        m_moneyValue -= quarter;
        // Stored at once, so a fox built again from this point does not have the spilled money a
        // second time.
        if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = static_cast<float>(m_moneyValue);
        SpawnGemsForValue(static_cast<uint16_t>(quarter), 0, m_env, GetPosition() + qzVec3(0.0f, kMimicSpillHeight, 0.0f),
                          knock < 0.0f ? -1.0f : 1.0f, qzVec3());
    }
    Body()->SetVelocity(knock, kMimicKnockRise, 0.0f);
    RequestState(kStateKnocked);
}

void MimicChest::OnKilled(HitInfo& hit) {
    Enemy::OnKilled(hit);
    const qzVec3 at = GetPosition() + qzVec3(0.0f, kMimicSpillHeight, 0.0f);
    if (m_moneyValue != 0) {
        SpawnGemsForValue(static_cast<uint16_t>(m_moneyValue), 0, m_env, at, IsFacingLeft() ? -1.0f : 1.0f, qzVec3());
        m_moneyValue = 0;
    }
    // A point whose fox was killed may build it again: it must not pay twice (a negative value reads as none).
    if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = -1.0f;
    if (m_lootKind != 0) {
        const bool keepsPoint = m_lootKind == kLootSongScroll || m_lootKind == kLootMealTicket;
        auto* item = new ItemPickup(static_cast<tqEnv*>(m_env), keepsPoint ? m_spawnPoint : nullptr, at, m_lootKind);
        qzEntity::AddChild(m_env->GetRootEntity(), item);
    }
}

// Drops a ray through the point that lies distance ahead of the fox, from 9.6 above its height to
// 15.4 below. A miss returns the zero vector, which AimJump reads as no ground.
qzVec3 MimicChest::ProbeGround(float distance) const {
    const qzVec3 at = GetPosition();
    const float x = at.x + (IsFacingLeft() ? -distance : distance);
    const qzVec3 from(x, at.y + kMimicProbeHeight, 0.0f), to(x, at.y + kMimicProbeHeight - kMimicProbeLength, 0.0f);
    uint32_t mask = m_pBody->GetMaskBits();
    if (m_probeWithoutBit80) mask &= ~kMimicProbeSkipped;
    qzRayCastResult hit;
    m_env->m_physicsWorld->RayCast(hit, from, to, mask, 0);
    if (!hit.m_hit) return qzVec3();
    return from + (to - from) * hit.m_closestFraction;
}

// Changes the hop only if one of five probes ahead finds no ground. It then looks for the far side
// from two steps past the gap, for up to twelve steps: a gap at step 2 searches steps 4 to 15.
// Callers must set the hop's velocity first, as the rise speed feeds the launch and the sideways
// speed may be reversed.
void MimicChest::AimJump() {
    if (!m_avoidPits) return;
    int32_t gap = 0;
    for (int32_t k = 1; k <= kMimicProbeSteps && gap == 0; ++k) {
        const qzVec3 g = ProbeGround(kPitStep * static_cast<float>(k));
        if (g.x == 0.0f && g.y == 0.0f && g.z == 0.0f) gap = k;
    }
    if (gap == 0) return;
    const float forward = IsFacingLeft() ? -1.0f : 1.0f;
    // Used when no far side is found: a leap towards a point 4.8 ahead and 4.8 up.
    qzVec3 target = GetPosition() + qzVec3(kMimicAimAhead * forward, kMimicAimUp, 0.0f);
    const float h = m_pBody->GetHalfExtents().y;
    qzPhysicsCharacter* body = Body();
    for (int32_t step = 0; step < kMimicFurtherSteps; ++step) {
        const qzVec3 g = ProbeGround(kPitStep * static_cast<float>(gap + 2 + step));
        if (g.x == 0.0f && g.y == 0.0f && g.z == 0.0f) continue;
        // Looks for a wall at the landing, with a level ray half a body above the ground running
        // back from 0.8 beyond it to 0.8 before. If something is there the fox turns round and
        // keeps its hop, mirrored.
        const qzVec3 from(g.x + kMimicWallAhead * forward, g.y + h, 0.0f);
        const qzVec3 to = from - qzVec3(2.0f * kMimicWallAhead * forward, 0.0f, 0.0f);
        if (m_env->m_physicsWorld->RayCastAny(from, to, m_pBody->GetMaskBits())) {
            m_transform.m_scale.x = -m_transform.m_scale.x;
            body->m_velocity.x = -body->m_velocity.x;
            return;
        }
        target = g;
        break;
    }
    // The target can be a point on the ground, so it is raised by half the body's height and 0.1
    // for the body to clear it.
    const qzVec3 v = qzPhysicsUtils::ComputeLaunchVelocity(GetPosition(), target + qzVec3(0.0f, h + 0.1f, 0.0f),
                                                           body->m_gravity.y, body->m_velocity.y + kMimicAimExtra, true);
    body->SetVelocity(v.x, v.y, v.z);
}

void MimicChest::StartHop() {
    // Facing comes first, since ApplyFacing takes the hop's direction from it.
    FaceNearestPlayer(0.0f);
    PlayCombatSound(&m_sound, kMimicSoundHop);
    if (qzRandomInt() % 9 == 0) PlayCombatSound(&m_sound, kMimicSoundYip);
    float vx = 0.0f, vy = 0.0f;
    switch (qzRandomInt() % 4) {
        case 0:
            vx = static_cast<float>(8 + qzRandomInt() % 6);
            vy = qzRandomRange(28.0f, 37.0f);
            break;
        case 1:
            vx = qzRandomRange(15.0f, 20.0f);
            vy = qzRandomRange(10.0f, 15.0f);
            break;
        case 2:
            vx = qzRandomRange(6.0f, 10.0f);
            vy = qzRandomRange(9.0f, 14.0f);
            break;
        default:
            vx = qzRandomRange(16.0f, 20.0f);
            vy = qzRandomRange(16.0f, 20.0f);
            break;
    }
    vx = ApplyFacing(vx);
    m_pAnim->Play(kFoxAnims[kFoxJumpRise], -1, 1.0f);
    Body()->SetVelocity(vx, vy, 0.0f);
    m_fallSoundPlayed = false;
    AimJump();
}

void MimicChest::UpdateHop() {
    qzPhysicsCharacter* body = Body();
    // True only at the start of the hop: a fox that sets off against a wall has its rise replaced
    // by a high one of 28 to 37, and the jump is aimed again with it.
    if (m_stateMachine.GetStateTime() <= m_frameDt && body->IsTouchingX(body->m_velocity.x)) {
        body->m_velocity.y = qzRandomRange(28.0f, 37.0f);
        AimJump();
    }
    if (IsPastScreenEdgeX(body->m_velocity.x, 0.0f)) body->m_velocity.x = 0.0f;
    if (IsFoxAnim(kFoxJumpRise)) {
        const bool ceiling = body->IsTouchingY(1.0f);
        // The fall sequence starts just before the top, at a rise of 1 or less, or at once under a
        // ceiling, where the remaining rise is cut.
        if (body->m_velocity.y <= 1.0f || ceiling) {
            if (ceiling && body->m_velocity.y > 0.0f) body->m_velocity.y = 0.0f;
            m_pAnim->Play(kFoxAnims[kFoxJumpFall], 1, 1.0f, true);
        }
    } else if (IsFoxAnim(kFoxJumpFall) && !m_pAnim->IsPlaying() && !m_fallSoundPlayed) {
        // The fall has played through once: it is looped from here, and the flag keeps the sound
        // to one per hop.
        m_fallSoundPlayed = true;
        PlayCombatSound(&m_sound, kMimicSoundFall);
        m_pAnim->Play(kFoxAnims[kFoxJumpFall], -1, 1.0f, true);
    }
    if (IsBelowRoomBounds()) {
        RequestState(kStateDying);
        return;
    }
    if (body->IsGrounded()) {
        body->m_velocity.x = 0.0f;
        // The landing plays through once before the wait begins; until then each grounded update
        // comes back here with the sideways speed held at zero.
        if (IsFoxAnim(kFoxJumpLand)) {
            if (!m_pAnim->IsPlaying()) RequestState(kStateNormal);
        } else {
            m_pAnim->Play(kFoxAnims[kFoxJumpLand], 1, 1.0f, true);
        }
    }
}

void MimicChest::EnterOpening() {
    m_pAnim->Play(kFoxAnims[kFoxHiding], -1, 1.0f);
    PlayCombatSound(&m_sound, kMimicSoundOpen);
    qzPhysicsCharacter* body = Body();
    body->m_velocity.x = m_knockDir * kMimicSlideSpeed;
    // Works against the slide. UpdateOpening has to clear it, or it would drive the fox back once
    // the slide is spent: 8 against 16 takes half a second.
    body->m_gravity.x = m_knockDir * kMimicSlideBrake;
    for (int32_t i = 0; i < 2; ++i) {
        qzAnimComponent* part = m_chestParts[i];
        m_partOffset[i] = part->m_localOffset;
        // Without a parent a half no longer follows the fox, so the scale is copied over here and
        // the position is written by hand from now on.
        part->m_parent = nullptr;
        part->m_scale = m_transform.m_scale;
        part->m_position = GetPosition() + m_partOffset[i];
        m_partShake[i].SetIntensity(kMimicShakeIntensity);
        m_partShake[i].SetDuration(kMimicShakeTime);
    }
    // Marks the chest as opened for the constructor of the next fox built from this point.
    if (m_spawnPoint) m_spawnPoint->m_objectValues[1] = 1.0f;
    Debris::SpawnChestLock(m_env, GetPosition() + m_pAnim->m_localOffset, IsFacingLeft() ? -1.0f : 1.0f, kMimicLockType);
}

// Runs on the state's clock: the halves shake until 1.0 s, the rattle comes at 0.4, the fox stops
// sliding and shows its idle at 0.6, the halves are thrown at 1.0 and the fox is free at 1.2.
void MimicChest::UpdateOpening() {
    const float t = m_stateMachine.GetStateTime();
    if (m_stateMachine.HasStateTimeCrossed(0.4f)) PlayCombatSound(&m_sound, kMimicSoundRattle);
    if (m_stateMachine.HasStateTimeCrossed(kMimicOutTime)) {
        PlayCombatSound(&m_sound, kMimicSoundBurst);
        PlayCombatSound(&m_sound, kMimicSoundBurst2);
    }
    if (t < kMimicLaunchTime) {
        for (int32_t i = 0; i < 2; ++i) {
            m_partShake[i].Update(m_frameDt);
            m_chestParts[i]->m_position =
                GetPosition() + m_partOffset[i] + qzVec3(m_partShake[i].GetOffset().x * kMimicShakeScale, 0.0f, 0.0f);
        }
    } else if (!m_partsFlying) {
        const float forward = IsFacingLeft() ? -1.0f : 1.0f;
        for (int32_t i = 0; i < 2; ++i) {
            const float side = i == kBack ? -forward : forward;
            m_partVelocity[i] = qzVec3(side * qzRandomRange(5.0f, 7.0f), qzRandomRange(10.0f, 12.0f), 0.0f);
        }
        // Hands the halves to UpdateFlyingParts, which OnStateUpdate calls in any state, so they
        // go on falling after the fox has left this one. It also keeps the throw from being
        // repeated while they fly.
        m_partsFlying = true;
    }
    if (t > kMimicOutTime) {
        m_pAnim->Play(kFoxAnims[kFoxIdle], -1, 1.0f);
        Body()->m_velocity.x = 0.0f;
        Body()->m_gravity.x = 0.0f;
    }
    if (t > kMimicOpenTime) RequestState(kStateNormal);
}

void MimicChest::UpdateFlyingParts(float dt) {
    const qzGameCamera* camera = m_env->m_camera;
    const float bottom = camera ? camera->GetTarget().y - 0.5f * camera->GetZoom() * camera->GetViewHeight() : -1e30f;
    bool any = false;
    for (int32_t i = 0; i < 2; ++i) {
        if (!m_partVisible[i]) continue;
        qzAnimComponent* part = m_chestParts[i];
        qzVec3& v = m_partVelocity[i];
        // Half the gravity goes in before the move and half after, which makes the fall the same
        // at any frame rate.
        v.y += 0.5f * kMimicPartGravity * dt;
        part->m_position = part->m_position + v * dt;
        v.y += 0.5f * kMimicPartGravity * dt;
        part->m_position.z = kMimicFlyingDepth;
        if (part->m_position.y < bottom - kMimicPartBelowView) {
            m_partVisible[i] = false;
            part->SetVisible(false);
        } else {
            any = true;
        }
    }
    if (!any) m_partsFlying = false;
}

void MimicChest::OnStateEnter() {
    switch (GetState()) {
        case kStateNormal:
            m_pAnim->Play("idle", -1, 1.0f, true);
            m_combat.SetAttackMask(kEnemyAttackTeam);
            // One wait in five is longer, 0.2 to 0.25 s; the others last 0.01 to 0.08 s.
            m_idleWait = qzRandomInt() % 5 == 0 ? qzRandomRange(0.2f, 0.25f) : qzRandomRange(0.01f, 0.08f);
            break;
        case kStateHop: StartHop(); break;
        case kStateKnocked:
            m_pAnim->Play(kFoxAnims[kFoxJumpFall], -1, 1.0f, true);
            PlayCombatSound(&m_sound, kMimicSoundYip);
            break;
        case kStateInChest:
            m_pAnim->Play(kFoxAnims[kFoxHiding], -1, 1.0f);
            m_chestParts[kFront]->Play("chestFront", -1, 1.0f);
            m_chestParts[kBack]->Play("chestBack", -1, 1.0f);
            break;
        case kStateOpening: EnterOpening(); break;
        case kStateAsleep:
            m_pAnim->Play(kFoxAnims[kFoxHiding], -1, 1.0f);
            ShowParts(false);
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void MimicChest::OnStateUpdate() {
    if (m_partsFlying) UpdateFlyingParts(m_frameDt);
    qzPhysicsCharacter* body = Body();
    switch (GetState()) {
        case kStateNormal:
            if (m_stateMachine.GetStateTime() > m_idleWait) RequestState(kStateHop);
            break;
        case kStateHop: UpdateHop(); break;
        case kStateKnocked:
            // The tenth of a second gives the body time to leave the ground after the strike; it
            // could still read as grounded at first and end the knock at once.
            if (body->IsGrounded() && m_stateMachine.GetStateTime() > kMimicKnockedTime) {
                body->m_velocity.x = 0.0f;
                RequestState(kStateNormal);
            }
            break;
        case kStateInChest: break;
        case kStateOpening: UpdateOpening(); break;
        case kStateAsleep: {
            // A range of 0 sets no limit on that axis.
            const bool inX = m_wakeRangeX == 0.0f || IsNearestPlayerInRangeX(m_wakeRangeX, false);
            const bool inY = m_wakeRangeY == 0.0f || IsNearestPlayerWithinY(m_wakeRangeY);
            if (inX && inY) {
                // Counts only while a hero is in range and is not reset: with a wait of 1 s, 0.4 s
                // now and 0.6 s later wake it.
                m_wakeDelay -= m_frameDt;
                if (m_wakeDelay <= 0.0f) RequestState(kStateNormal);
            }
            break;
        }
        default: Enemy::OnStateUpdate(); break;
    }
}

void MimicChest::OnStateExit() {
    const int32_t left = m_stateMachine.GetPreviousState();
    if (left == kStateOpening) {
        // Covers an opening that ends before UpdateOpening has cleared the slide.
        Body()->m_gravity.x = 0.0f;
        Body()->m_velocity.x = 0.0f;
    } else if (left == kStateStunned) {
        m_combat.SetAttackMask(kEnemyAttackTeam);
    }
    Enemy::OnStateExit();
}
