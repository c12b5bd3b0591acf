/*
 * Builds the boss, answers hits and contacts, and keeps the arena's snow blocks and pillars for
 * his states. Blocks sit in slots along the floor and hang under the boss as children; pillars
 * hang under the root entity and are held in six slots, with m_pillarCount kept in step with the
 * filled ones. Damage and contacts mostly turn into state requests, and the timers advanced in
 * Update limit how soon he may slash, stomp or block again. The small helpers at the start
 * tolerate a boss without a body or an animation bank, so the state code can call them unchecked.
 */
#include "bosses/PolarOstrelBoss.h"

#include <algorithm>
#include <cmath>

#include "bosses/PolarPillar.h"
#include "bosses/PolarSnowFall.h"
#include "bosses/PolarSnowball.h"
#include "media/PaletteManager.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace polar_boss {
constexpr float kDepth = 2.0f;
constexpr float kBodyGravityScale = 3.0f;
const qzVec3 kFallbackHalf(1.4f, 1.8f, 0.5f), kHardFallbackHalf(1.6f, 2.0f, 0.5f);
constexpr float kShakeIntensity = 40.0f;
constexpr float kBlockWait = 0.7f, kReaperBlockWait = 0.6f;
}  // namespace polar_boss



PolarOstrelBoss* PolarOstrelBoss::s_instance = nullptr;

const HitDesc PolarOstrelBoss::kContactHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.1f, 0x2);
const HitDesc PolarOstrelBoss::kBasicHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);
const HitDesc PolarOstrelBoss::kSlashHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);
const HitDesc PolarOstrelBoss::kDeflectHit = HitRow(2.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);
const HitDesc PolarOstrelBoss::kStompHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);

PolarOstrelBoss::PolarOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("PolarOstrelBoss", env, spawnPoint, position) {
    m_objectType = kObjectType;
    m_stateMachine.RequestState(kStateWaiting);
    m_playerType = int32_t(PlayerSave::ActiveSlot().uPlayerType);
    m_hardVariant = m_playerType == 2 || m_playerType == 3;
    // Phase two starts once the health ratio drops below this. With 20 health that means under 19
    // for the hard variant, under 16 for player type 1 and under 14 otherwise.
    m_healthThreshold = m_hardVariant ? 0.95f : (m_playerType == 1 ? 0.8f : 0.7f);
    m_cullMode = 0;
    m_dropsEssence = true;
    m_palette = kPalette;
    m_stateAfterDialogue = kStateMusic;
    m_spriteShake.SetIntensity(polar_boss::kShakeIntensity);
    m_spawnPosition = position;
    if (env->m_camera) m_arenaBox = env->m_camera->GetBoundsAt(position, true);
    m_arenaCentre = m_arenaBox.m_centre;
    // Slot i is centred at this x plus 1.6 * i. Slot 0 therefore lies half a block outside the
    // arena's left edge, and slot 1 is the first one wholly inside it.
    m_snowOrigin = qzVec3(ArenaLeft() - 0.8f, ArenaBottom() + 3.2f, 0.0f);

    const char* bank = BodySwap::GetAnimBankPath(0, kBankRow);
    if (bank && qzFileReader::IsInData(bank)) {
        AddWorldAnim(bank, polar_boss::kDepth);
        m_pAnim->Play("idle", -1, 1.0f);
    } else {
        LogLevelNode(spawnPoint, "PolarOstrelBoss: the bank \"%s\" is not in the data; the boss has no look", bank ? bank : "");
        // An empty animation component is still made without the bank, because later code uses
        // m_pAnim without a null check.
        m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, polar_boss::kDepth);
        m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        AddComponent(m_pAnim, true);
    }
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(kPalette, true);
    }

    const char* rect = m_hardVariant ? "world_collisionEX" : "world_collision";
    qzPhysicsCharacter* body;
    if (m_pAnim->GetBank() && m_pAnim->FindPropertyByName(rect)) {
        body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, rect, position, env->m_physicsWorld, nullptr,
                                                  polar_boss::kBodyGravityScale, 0);
    } else {
        body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position,
                                               m_hardVariant ? polar_boss::kHardFallbackHalf : polar_boss::kFallbackHalf, this,
                                               polar_boss::kBodyGravityScale, 0, true);
    }
    body->SetFilter(kCategory, kMask);
    body->m_pContactListener = this;
    m_pBody = body;
    AttachPhysics(body);
    SetPosition(position);
    FaceLeft();

    const char* eating = BodySwap::GetAnimBankPath(0, kEatingBankRow);
    if (IsFrozen()) {
        if (eating && qzFileReader::IsInData(eating)) {
            m_pEatingAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
            m_pEatingAnim->SetAnb(eating);
            m_pEatingAnim->Play("idle", -1, 1.0f);
            // Only the scale follows the boss. The position is set once below, so this sprite
            // stays at its place when he leaves it.
            m_pEatingAnim->SetParent(&m_transform, qzRenderComponent::kSync_Scale);
            m_pEatingAnim->m_position = qzVec3(position.x, ArenaBottom() + 1.6f, position.z + 7.0f);
            AddComponent(m_pEatingAnim, true);
        }
        const qzLevel* level = env->GetLevel();
        m_collisionLayer = level ? level->FindCollisionLayer(kGuestLayer) : -1;
        if (m_collisionLayer < 0) LogLevelNode(spawnPoint, "PolarOstrelBoss: no collision layer \"%s\"", kGuestLayer);
    }

    m_combat.Init(env, m_pAnim, env->m_bTwoPlayer ? kTwoPlayerHealth : kHealth, 2, 5);
    m_combat.SetAttackBoxCount(2);
    Arm(kContactHit);
    // Both masks stay zero during the intro; EnterFightStart and the decide state set them.
    m_combat.SetAttackMask(0);
    m_combat.SetDefenseMask(0);
    AddComponent(&m_combat, false);
    m_enemyFlags = kFlags;

    m_knockback.m_pPhysics = body;
    m_knockback.m_pEnv = env;
    AddComponent(&m_knockback, false);
    m_deathFlash.Attach(this, m_playerType);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);

    // EnterFightStart writes 1 into this value of the spawn point, so a boss built again from the
    // same point skips the intro line.
    m_skipIntro = (spawnPoint && spawnPoint->m_objectValues[0] >= 1.0f) || env->m_mode == 3;
    // The destructor clears this pointer only if it still names this boss, so a newer one that has
    // taken it over is left alone.
    s_instance = this;
    ApplyChallengeHealth();
    CreateCharacter();
}

PolarOstrelBoss::~PolarOstrelBoss() {
    if (s_instance == this) s_instance = nullptr;
    // The pillars hang under the root and may outlive him: they must not call back.
    for (PolarPillar*& pillar : m_pillars) pillar = nullptr;
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_deathFlash);
    RemoveComponent(&m_knockback);
}

// ---- Small operations ----

qzPhysicsCharacter* PolarOstrelBoss::Body() const { return m_pBody ? m_pBody->AsCharacter() : nullptr; }

void PolarOstrelBoss::SetGravity(float y) {
    if (qzPhysicsCharacter* body = Body()) body->m_gravity.y = y;
}

// The x part of the body's gravity serves as a lasting horizontal acceleration. It keeps acting
// until it is set to zero, which OnStateExit does after the recoil and the scoop swing.
void PolarOstrelBoss::SetAccelerationX(float x) {
    if (qzPhysicsCharacter* body = Body()) body->m_gravity.x = x;
}

void PolarOstrelBoss::SetVelocity(float x, float y) {
    if (qzPhysicsCharacter* body = Body()) body->SetVelocity(x, y, 0.0f);
}

qzVec3 PolarOstrelBoss::Velocity() const {
    const qzPhysicsCharacter* body = Body();
    return body ? body->GetVelocity() : qzVec3();
}

bool PolarOstrelBoss::OnGround() const { return m_pBody && m_pBody->IsGrounded(); }

void PolarOstrelBoss::Play(const char* sequence, int32_t loops, float speed, bool restart) {
    if (m_pAnim->GetBank()) m_pAnim->Play(sequence, loops, speed, restart);
}

// Without a bank this reports true at once, so states that wait for the end of a sequence still
// move on.
bool PolarOstrelBoss::Played() const { return !m_pAnim->GetBank() || !m_pAnim->IsPlaying(); }

// Needs a new frame as well as the right index, so an action tied to a frame does not repeat on
// each tick that frame is shown. Without a bank it is false and those actions do not happen.
bool PolarOstrelBoss::FrameEntered(int32_t frame) const {
    return m_pAnim->GetBank() && m_pAnim->IsNewFrame() && m_pAnim->GetFrameIndex() == uint32_t(frame);
}

void PolarOstrelBoss::Sound(int32_t id) { m_sound.Play(0, id); }

void PolarOstrelBoss::Shake(float intensity, float duration) {
    if (m_env->m_camera) m_env->m_camera->AddShake(intensity, duration);
}

// Compares with the running state, not with a pending request, so a second call in the same tick
// can still ask for something else.
void PolarOstrelBoss::Request(int32_t state) {
    if (GetState() != state) RequestState(state);
}

void PolarOstrelBoss::Arm(const HitDesc& desc) {
    m_combat.SetAttack(desc);
    // The hit constants are shared and static, so this boss is written in as the source after each
    // SetAttack.
    m_combat.m_pHitSource = this;
    m_combat.GetAttackHitInfo().desc.source = this;
}

float PolarOstrelBoss::HealthRatio() const { return m_combat.GetHealthRatio(); }

void PolarOstrelBoss::Update(float dt) {
    // The step and the timers are set before the base update, so whatever that runs already sees
    // this tick's values.
    m_frameDt = dt;
    m_stompTimer += dt;
    m_slashTimer += dt;
    m_blockTimer += dt;
    Enemy::Update(dt);
}

// ---- Combat ----

uint32_t PolarOstrelBoss::GetHitResponse(const HitInfo& hit) {
    if (m_ignoreHits) return 0;
    const int32_t state = GetState();
    const int32_t kind = hit.desc.attackKind;
    if ((state == kStateBlock || state == kStateDeflect) && (kind == 4 || kind == 27)) {
        // A blow from above restarts the wait in CanBlockPlayerAbove, which then stays false for
        // 0.7 s, or 0.6 s for player type 2.
        m_blockTimer = 0.0f;
        return 14;
    }
    uint32_t response = Enemy::GetHitResponse(hit);
    // Bit 8 of the base answer is exchanged for bit 4 and the rest is kept: 9 becomes 5. The 14
    // returned above skips this exchange.
    if (response & 8) response = (response & ~8u) | 4u;
    return response;
}

void PolarOstrelBoss::OnDamaged(HitInfo& hit) {
    if (hit.desc.attackKind == 4 || hit.desc.attackKind == 27) m_blockTimer = 0.0f;
    if (m_firstHitPending) {
        m_firstHitPending = false;
        Request(kStateCharge);
    }
    if (!m_phaseTwo && m_combat.m_maxHealth > 0.0f && m_combat.m_health / m_combat.m_maxHealth < m_healthThreshold) {
        // The pending flag outlives the charge requested here. That charge ends in a scoop swing,
        // which sees the flag and goes on to a jump and dive; Decide then clears it and requests
        // one more charge before the walk begins.
        m_chargePending = m_phaseTwo = true;
        Request(kStateCharge);
    }
    const int32_t state = GetState();
    if (m_playerType != 0 && !m_phaseTwo && (state == kStateKick || state == kStateDecide)) Request(kStateCharge);
    Enemy::OnDamaged(hit);
}

void PolarOstrelBoss::OnBlocked(HitInfo&) {
    if (GetState() != kStateBlock) return;
    ++m_blockedCount;
    // The hard variant zeroes the count on entering the block, so the second blocked blow in one
    // block brings the deflect.
    if (m_hardVariant && m_blockedCount > 1) Request(kStateDeflect);
}

void PolarOstrelBoss::OnContactBegin(const qzContactInfo& info) {
    const int32_t state = GetState();
    if (state != kStateCharge && state != kStateDive) return;
    const qzEntity* other = info.m_pOther ? info.m_pOther->m_pOwnerEntity : nullptr;
    if (!other || other->m_objectType != PolarPillar::kObjectType) return;
    for (PolarPillar*& pillar : m_pillars) {
        if (pillar != other) continue;
        // The slot is emptied together with the count, so a later ForgetPillar for this pillar
        // finds no match and does not lower the count twice.
        --m_pillarCount;
        m_hitPillar = true;
        pillar->Request(PolarPillar::kStateBroken);
        pillar = nullptr;
        return;
    }
}

bool PolarOstrelBoss::CanBlockPlayerAbove() {
    const float wait = m_playerType == 2 ? polar_boss::kReaperBlockWait : polar_boss::kBlockWait;
    if (m_blockTimer <= wait) return false;
    return PlayerUtil::FindPlayerAboveInReach(GetPosition(), IsFacingLeft()) != nullptr;
}

// ---- The arena ----

int32_t PolarOstrelBoss::BlockIndex(float x) const { return int32_t((x - m_snowOrigin.x) / kBlockSize + 0.5f); }

int32_t PolarOstrelBoss::CountIntactBlocksAhead(float x) const {
    const int32_t step = IsFacingLeft() ? -1 : 1;
    int32_t count = 0;
    // The slot is the nearest one: a point 8.2 right of the snow origin gives 8.2 / 1.6 + 0.5 =
    // 5.625, so slot 5. Facing right, slots 5, 6 and 7 are then looked at.
    for (int32_t k = 0, i = BlockIndex(x); k < 3; ++k, i += step) {
        if (i < 1 || i > 37) continue;
        if (const PolarSnowFall* block = m_snowBlocks[i]; block && block->IsIntact()) ++count;
    }
    return count;
}

bool PolarOstrelBoss::DigSnowBlocks(float x, int32_t count, bool spawnIce) {
    const int32_t step = IsFacingLeft() ? -1 : 1;
    bool dug = false;
    for (int32_t n = 0, i = BlockIndex(x); n < count; ++n, i += step) {
        // A skipped slot still uses up one of the count: from slot 2 facing left with a count of
        // 3, only slots 2 and 1 can be dug.
        if (i < 1 || i > 37 || !m_snowBlocks[i]) continue;
        if (m_snowBlocks[i]->Dig(IsFacingLeft(), spawnIce, m_pillarCount > 1, n)) dug = true;
    }
    return dug;
}

int32_t PolarOstrelBoss::CountIntactBlocks() const {
    int32_t count = 0;
    for (int32_t i = m_snowStart; i < m_snowStart + m_snowCount && i < kSlots; ++i) {
        if (m_snowBlocks[i] && m_snowBlocks[i]->IsIntact()) ++count;
    }
    return count;
}

void PolarOstrelBoss::SpawnSnowBlocks(int32_t start, int32_t count) {
    m_snowStart = std::max(0, start);
    // The range is cut to the array: a start of 2 and a count of 23 fill slots 2 to 24. Old
    // pointers are overwritten without removing their blocks, so the callers make sure to call
    // this once per boss.
    m_snowCount = std::max(0, std::min(count, kSlots - m_snowStart));
    for (int32_t i = 0; i < kSlots; ++i) {
        if (i < m_snowStart || i >= m_snowStart + m_snowCount) {
            m_snowBlocks[i] = nullptr;
            continue;
        }
        auto* block = new PolarSnowFall(m_env, m_snowOrigin + qzVec3(kBlockSize * float(i), 0.0f, 0.0f), IsFrozen(),
                                        m_hardVariant);
        block->Update(1.0f / 60.0f);
        qzEntity::AddChild(this, block);
        m_snowBlocks[i] = block;
    }
}

void PolarOstrelBoss::SpawnPillar(int32_t slot, const qzVec3& position, int32_t kind, int32_t column) {
    if (slot < 0 || slot >= kPillarSlots) return;
    // A pillar already in the slot is broken and uncounted first, so replacing one leaves the
    // count unchanged.
    if (PolarPillar* old = m_pillars[slot]) {
        old->Request(PolarPillar::kStateBroken);
        m_pillars[slot] = nullptr;
        --m_pillarCount;
    }
    auto* pillar = new PolarPillar(m_env, position, kind, column);
    qzEntity::AddChild(m_env->GetRootEntity(), pillar);
    m_pillars[slot] = pillar;
    ++m_pillarCount;
}

void PolarOstrelBoss::ForgetPillar(PolarPillar* pillar) {
    for (PolarPillar*& slot : m_pillars) {
        if (slot != pillar) continue;
        slot = nullptr;
        --m_pillarCount;
    }
    for (PolarSnowFall* block : m_snowBlocks) {
        if (block && block->m_pPillar == pillar) block->m_pPillar = nullptr;
    }
}

void PolarOstrelBoss::RefillSnow(int32_t limit) {
    int32_t n = CountIntactBlocks();
    const int32_t end = m_snowStart + m_snowCount;
    auto refill = [&](int32_t i) {
        PolarSnowFall* block = m_snowBlocks[i];
        if (!block || block->IsIntact()) return;
        block->Refill();
        ++n;
    };
    while (n < limit) {
        // A pass that raises the count no more ends the refill: the range may hold fewer blocks than the limit.
        const int32_t before = n;
        // Each group of three slots gets one random pick. The limit is tested only before a group,
        // so the count may end above it: with a limit of 20 a group entered at 20 can still make
        // 21, or 22 in the hard variant.
        for (int32_t g = m_snowStart; g < end && n <= limit; g += 3) {
            const int32_t r = int32_t(qzRandomInt() % 3u);
            const int32_t i = std::min(g + r, end - 1);
            refill(i);
            if (m_hardVariant && qzRandomInt() % 4u > 0u) {
                // Picks one of the other two slots in the group. With the group at 6 and r = 2, i
                // is 8 and the second pick is 6 or 7.
                const int32_t other = (i - r) + ((qzRandomInt() & 1u) ? (r + 1) % 3 : (r + 2) % 3);
                refill(std::min(other, end - 1));
            }
        }
        if (n == before) break;
    }
}

void PolarOstrelBoss::DropPillars() {
    m_refillPending = false;
    for (int32_t s = 0; s < kPillarSlots && m_pillarCount < kPillarSlots; ++s) {
        // Each pillar slot has its own stretch of the floor: slot 0 gets columns 3 to 5 and slot 5
        // gets 33 to 35.
        const int32_t column = std::min(6 * s + 3 + int32_t(qzRandomInt() % 3u), 37);
        int32_t kind = int32_t(qzRandomInt() % 4u);
        if (m_playerType == 3) kind = int32_t(qzRandomInt() % 3u);
        const qzVec3 at = m_snowOrigin + qzVec3(kBlockSize * float(column) + 0.8f, 30.0f + kBlockSize * float(kind), 0.0f);
        // A slot is left empty when the nearest player is within 9.6 of its column, so one drop
        // may bring fewer than six pillars.
        if (!m_pillars[s] && std::fabs(PlayerUtil::GetOffsetToNearestPlayer(at).x) > 9.6f) SpawnPillar(s, at, kind, column);
    }
}

// Reaches only balls that are still his children, such as kicked ones. Those launched by the scoop
// swing hang under the root and fly on.
void PolarOstrelBoss::BurstChildSnowballs() {
    GetChildren().ForEach([](qzEntity* child) {
        if (child->m_objectType != PolarSnowball::kObjectType) return;
        auto* ball = static_cast<PolarSnowball*>(child);
        if (ball->GetState() != PolarSnowball::kStateBurst) ball->Request(PolarSnowball::kStateBurst);
    });
}

void PolarOstrelBoss::SetGuestLayer(uint32_t category) {
    const qzLevel* level = m_env->GetLevel();
    if (!level || m_collisionLayer < 0) return;
    // Rewrites the filter of each body in the guest layer. The fight's start passes 0 and his
    // death passes 1.
    for (int32_t i = 0; i < level->m_collisionBodyCount[m_collisionLayer]; ++i) {
        if (qzPhysicsComponent* body = level->m_pCollisionBodies[m_collisionLayer][i]) body->SetFilter(category, 0);
    }
}
