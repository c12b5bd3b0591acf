/*
 * Drives a ground enemy as a state machine fed by a countdown. OnStateUpdate runs m_actionTimer
 * down to 0, after which Decide draws a row of kDecisions, restarts the timer and perhaps requests
 * a state; where Decide declines, the idle, hop and grow code falls back to chasing. OnStateEnter
 * sets a state's animation or launch velocity, and the update code steers it. Separately, m_kind
 * records whether the blob burns: Ignite and Extinguish change it together with the palette and
 * the idle sequence, and are triggered by hits and contacts, not by the state.
 */
#include "enemies/BlobEnemy.h"

#include <cmath>
#include <cstring>

#include "combat/CombatShape.h"
#include "combat/CombatSound.h"
#include "enemies/EnemyAttackKinds.h"
#include "enemies/EnemyBody.h"
#include "media/PaletteManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr uint32_t kAttackMask = 0x401;
constexpr int32_t kKindExplosion = 7;
constexpr int32_t kKindFlameBurst = 28;
constexpr uint32_t kContactOnlyFlag = 0x20;
constexpr float kIdleRedecide = 2.5f;
constexpr float kHopMuchIdle = 1.0f;
constexpr float kTurnDistance = 1.6f;
// The half height 0.35 returns as the sprite's -0.35 offset below, so the two need to change
// together.
const qzVec3 kBlobEnemyHalfExtents(0.7f, 0.35f, 1.0f);
const qzVec3 kBlobEnemySpriteOffset(0.0f, -0.35f, 2.0f);

// One row of the decision table: the highest u of the row, the timer (a range, or a fixed value when min == max),
// the value pattern mode takes instead of the range, and the state requested (0: none).
struct DecisionRow {
    uint32_t lastU;
    float timerMin, timerMax, patternTimer;
    int32_t state;
};
// With u from 0 to 31 the rows weigh 5, 8, 7, 3 and 9 out of 32: idle, hop, crawl, fast crawl and
// no request. Rows must stay in rising lastU order, because RowOf takes the first one that fits.
constexpr DecisionRow kDecisions[] = {
    {4, 1.0f, 1.0f, 1.0f, Enemy::kStateNormal},
    {12, 2.75f, 2.75f, 2.75f, BlobEnemy::kStateHop},
    {19, 1.25f, 2.25f, 1.75f, BlobEnemy::kStateCrawl},
    {22, 2.25f, 2.75f, 2.5f, BlobEnemy::kStateFastCrawl},
    {31, 0.75f, 2.75f, 1.75f, 0},
};

const DecisionRow& RowOf(uint32_t u) {
    for (const DecisionRow& row : kDecisions) {
        if (u <= row.lastU) return row;
    }
    // Not reached for u up to 31, and both lookups in Decide mask with 31.
    return kDecisions[4];
}
}  // namespace

BlobEnemy::BlobEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("BlobEnemy", env, spawnPoint, position) {
    // Without a spawn point the defaults hold. The three flags test only that their key is
    // present, so its text does not matter. m_kind must be settled here, before the palette is
    // chosen from it.
    if (spawnPoint) {
        if (const char* type = spawnPoint->GetProperty("TYPE")) {
            if (std::strcmp(type, "flame") == 0) m_kind = kKindFlame;
        }
        m_explosionProof = spawnPoint->GetProperty("NOEXPLOSION") != nullptr;
        m_hopMuch = spawnPoint->GetProperty("HOPMUCH") != nullptr;
        m_ridesBelts = spawnPoint->GetProperty("NOCONVEYER") == nullptr;
    }
    m_palette = m_kind == kKindFlame ? kFlamePalette : kNormalPalette;
    m_stateMachine.RequestState(kStateNormal);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    SetPalette(m_palette);
    m_pAnim->m_localOffset = kBlobEnemySpriteOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    if (env->m_mode == kGameStateMode_Battle) {
        m_combat.m_attackBoxNames[0] = "attack_collision_bt";
        m_combat.m_defenseBoxNames[0] = "defense_collision_bt";
    }
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position + qzVec3(0.0f, 0.01f, 0.0f),
                                                               kBlobEnemyHalfExtents, this, 1.0f, 0, false);
    body->SetFilter(kBlobTeam, kEnemyBodyMask);
    m_pBody = body;
    AttachPhysics(body);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 2.0f, 3, kAttackMask);
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    m_objectType = OBJECTTYPE_BLOB_ENEMY;
    // The blob's facing rule is the other way round: a positive spawn x faces it left.
    if (scale.x > 0.0f) FaceLeft();
    // The random first delay keeps blobs spawned together from acting in step. Pattern mode
    // replaces it with 2.0 below, but the draw has been made by then, so the generator advances
    // equally in both modes.
    m_actionTimer = qzRandomRange(0.5f, 5.0f);
    CreateCharacter();
    if (SessionManager::Exists() && SessionManager::Get()->IsNameCodeActive(kNameCodePattern)) {
        m_patternMode = true;
        m_actionTimer = 2.0f;
        m_patternCounter = 0;
    }
}

qzPhysicsCharacter* BlobEnemy::Character() const { return m_pBody->AsCharacter(); }

void BlobEnemy::SetPalette(uint16_t palette) {
    m_palette = palette;
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) m_pAnim->m_sprite.m_palette = palettes->GetPalette(palette, true);
}

void BlobEnemy::Extinguish() {
    SetPalette(kNormalPalette);
    m_kind = kKindNormal;
    // Only a running idle is swapped. Another sequence, such as "grow", plays on, and the next
    // PlayIdle picks its name from m_kind.
    if (m_pAnim->IsSequence("idleFlamey")) m_pAnim->SetSequence("idle");
}

void BlobEnemy::Ignite() {
    PlayCombatSound(&m_sound, kIgniteSound);
    SetPalette(kFlamePalette);
    m_kind = kKindFlame;
    if (m_pAnim->IsSequence("idle")) m_pAnim->SetSequence("idleFlamey");
}

bool BlobEnemy::Decide() {
    // The exact comparison works because OnStateUpdate clamps the countdown to 0.0f; a negative
    // remainder would block every later decision.
    if (m_actionTimer != 0.0f) return false;
    // Pattern mode takes the generator's output and the range draw of its row too, so the generator advances
    // the same way in both modes.
    const uint32_t drawn = qzRandomInt() & 31u;
    const DecisionRow& drawnRow = RowOf(drawn);
    const float timer = drawnRow.timerMin == drawnRow.timerMax ? drawnRow.timerMin
                                                               : qzRandomRange(drawnRow.timerMin, drawnRow.timerMax);
    if (m_patternMode) {
        // The counter steps by 8, so u runs 0, 8, 16, 24 and round again: idle with a timer of
        // 1.0, hop with 2.75, crawl with 1.75, then a row without a state with 1.75.
        const DecisionRow& row = RowOf(uint32_t(m_patternCounter) & 31u);
        m_patternCounter += 8;
        m_actionTimer = row.patternTimer;
        if (row.state != 0) m_stateMachine.RequestState(row.state);
        return row.state != 0;
    }
    // A row without a state still restarts the timer, so the caller's fallback lasts until the
    // next draw.
    m_actionTimer = timer;
    if (drawnRow.state != 0) m_stateMachine.RequestState(drawnRow.state);
    return drawnRow.state != 0;
}

void BlobEnemy::PlayIdle(float speed) {
    const char* name = IdleSequenceName();
    // When the right idle is already playing only its speed changes, so going from crawl to fast
    // crawl does not start it anew.
    if (m_pAnim->IsSequence(name) && m_pAnim->IsPlaying()) m_pAnim->m_speed = speed;
    else m_pAnim->Play(name, -1, speed);
}

bool BlobEnemy::IsWallAhead() const { return m_pBody->IsTouchingSide(IsFacingLeft()); }

void BlobEnemy::Push(float speed) { m_pBody->m_extraVelocity.x += ApplyFacing(speed); }

void BlobEnemy::OnStateEnter() {
    qzPhysicsCharacter* body = Character();
    switch (GetState()) {
        case kStateNormal: PlayIdle(0.5f); break;
        case kStateHop:
            // m_hopDraw links the pair: a draw of 0.5 gives a first hop straight up at 6.5, then a
            // leap at 7.0 sideways and 8.0 up. If Decide picks a hop after the leap, the previous
            // state is again kStateHop, so another leap follows with the same draw.
            if (m_stateMachine.GetPreviousState() == kStateHop) {
                // The second hop of a pair: a leap at the player.
                FaceNearestPlayer(0.0f);
                body->m_velocity = qzVec3(ApplyFacing(m_hopDraw * 4.0f + 5.0f), 8.0f, 0.0f);
            } else {
                m_hopDraw = qzRandomRange(0.0f, 1.0f);
                body->m_velocity = qzVec3(0.0f, m_hopDraw + 6.0f, 0.0f);
            }
            PlayCombatSound(&m_sound, kHopSound);
            break;
        case kStateCrawl: case kStateChase: PlayIdle(1.0f); break;
        case kStateFastCrawl: PlayIdle(1.5f); break;
        case kStateGrow: m_pAnim->Play("grow", 1, 1.0f, true); break;
        default: Enemy::OnStateEnter(); break;
    }
}

void BlobEnemy::UpdateIdle() {
    qzVec3 offset;
    VectorToNearestPlayer(offset);
    // A player within 14 units is acted on right after spawning, or once the idle has lasted over
    // 2.5 seconds. Just after spawning the timer is normally still running, so Decide declines and
    // the chase begins. With no player in range the blob waits for the timer and then crawls.
    const bool fresh = m_stateMachine.GetPreviousState() == -1 || m_stateMachine.GetStateTime() > kIdleRedecide;
    if (fresh && std::fabs(offset.x) < kChaseRange) {
        if (!Decide()) m_stateMachine.RequestState(kStateChase);
    } else if (m_actionTimer == 0.0f) {
        m_stateMachine.RequestState(kStateCrawl);
    }
    if (m_hopMuch && m_stateMachine.GetStateTime() > kHopMuchIdle) m_stateMachine.RequestState(kStateHop);
}

void BlobEnemy::UpdateHop() {
    qzPhysicsCharacter* body = Character();
    if (IsWallAhead()) {
        // Facing and speed are reversed together, so the blob bounces off the wall looking the way
        // it flies.
        FlipFacing();
        body->m_velocity.x = -body->m_velocity.x;
    }
    if (IsBelowRoomBounds()) {
        // Returning here keeps the landing code below from requesting another state over the dying
        // one.
        RequestState(kStateDying);
        return;
    }
    // Landing: grounded and not rising (the contact of the take-off frame is not a landing).
    if (!body->IsGrounded() || body->m_velocity.y > 0.0f) return;
    body->m_velocity.x = 0.0f;
    // Requesting the same state again launches the second hop; OnStateEnter recognises it by the
    // previous state.
    if (m_stateMachine.GetPreviousState() != kStateHop) m_stateMachine.RequestState(kStateHop);
    else if (!Decide()) m_stateMachine.RequestState(kStateChase);
}

void BlobEnemy::OnStateUpdate() {
    if ((m_pBody->m_touchedCategories & kGooCategory) && m_kind == kKindFlame) Extinguish();
    if (m_actionTimer > 0.0f) {
        m_actionTimer -= m_frameDt;
        if (m_actionTimer < 0.0f) m_actionTimer = 0.0f;
    }
    switch (GetState()) {
        case kStateNormal: UpdateIdle(); break;
        case kStateHop: UpdateHop(); break;
        case kStateCrawl: case kStateFastCrawl:
            // The result is not needed: when no state is drawn, the blob crawls on until the timer
            // next runs out.
            Decide();
            if (IsWallAhead()) FlipFacing();
            Push(GetState() == kStateFastCrawl ? 2.0f : 1.0f);
            break;
        case kStateChase: {
            qzVec3 offset;
            VectorToNearestPlayer(offset);
            if (std::fabs(offset.x) >= kChaseRange) {
                m_stateMachine.RequestState(kStateNormal);
                break;
            }
            // Within 1.6 units neither test holds, so a player directly above does not make the
            // blob flip on every update.
            if ((offset.x > kTurnDistance && !IsFacingLeft()) || (offset.x < -kTurnDistance && IsFacingLeft())) FlipFacing();
            if (!Decide()) Push(1.0f);
            break;
        }
        case kStateGrow:
            // Decide is asked only after the animation has ended, so a draw cannot cut the growing
            // short.
            if (!m_pAnim->IsPlaying() && !Decide()) m_stateMachine.RequestState(kStateChase);
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}

// Filters hits before the base class answers, with 0 for a hit that does not strike. Asking can
// also change the blob, since Ignite is called from here.
uint32_t BlobEnemy::GetHitResponse(const HitInfo& hit) {
    if (GetState() == kStateDying || m_combat.GetStateFlag()) return 0;
    const int32_t kind = hit.desc.attackKind;
    if (m_kind == kKindFlame && (kind == kAttackKindFire || kind == kKindFlameBurst)) return 0;
    if (m_explosionProof && kind == kKindExplosion) return 0;
    // The base class answers when the source shape is missing or lacks team bit 1, and also for
    // explosions and flag 0x20 hits whatever their team. The null test must stay first, as the
    // next operand reads the shape.
    if (!hit.sourceShape || !(hit.sourceShape->m_teamMask & 1u) || kind == kKindExplosion ||
        (hit.desc.flags & kContactOnlyFlag)) {
        return Enemy::GetHitResponse(hit);
    }
    // An attack of the enemies' side does not strike; a lava drop sets a normal blob alight.
    const qzEntity* source = hit.desc.source;
    if (source && source->m_objectType == OBJECTTYPE_LAVA_DROP && m_kind != kKindFlame) Ignite();
    return 0;
}

void BlobEnemy::OnAttackLanded(CombatCore* victim, uint32_t flags) {
    Enemy::OnAttackLanded(victim, flags);
    // The victim and its defence shape may each be null, so both are tested before the team mask
    // is read.
    if (m_kind == kKindFlame && victim && victim->m_pDefenseShape && (victim->m_pDefenseShape->m_teamMask & kBlobTeam)) {
        Extinguish();
    }
}
