/*
 * Runs a cast fishing hook as a state machine that goes from cast to sinking, then through landing
 * or waiting for a bite, or directly, to reeling and done. The state steps mostly just change
 * m_hookOffset. UpdateTether, which runs first in each step until the line is done, turns that
 * offset into a target below the rod tip and steers the physics body towards it, so a change of
 * offset moves the hook one step later. The line's pieces hang at fixed spacings below the tip and
 * are shown or hidden by the hook's height. Reel leaves its result in m_bBiteTaken, which entering
 * the reeling state reads to spawn the catch.
 */
#include "objects/FishingLine.h"

#include <cstring>

#include "combat/CombatSound.h"
#include "stage/tqEnv.h"
#include "hud/RelicUsage.h"
#include "objects/Fish.h"
#include "objects/LavaGooPool.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

// Defined with the player: whether a name code is on for the running session.
bool IsNameCodeOn(uint32_t code);

namespace {
constexpr uint32_t kHookBehaviour = 0x44;
constexpr uint8_t kFollowPositionAndScale = qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale;

HitDesc HookHit() {
    HitDesc d;
    d.damage = 2.0f;
    d.force = 30.0f;
    d.direction = qzVec3(0.5f, 0.5f, 0.0f);
    d.hitType = 0;
    d.attackKind = 17;
    d.stunTime = 0.02f;
    d.rehitTime = 1.0f;
    d.flags = 0;
    return d;
}

// The sprite is newly allocated; each caller here must hand it on with AddComponent, as the
// constructor does for the hook, the pieces and the bite mark.
qzAnimComponent* NewLineSprite(const char* sequence) {
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    anim->SetAnb(FishingLine::kBank);
    anim->Play(sequence, -1, 1.0f);
    return anim;
}
}  // namespace

const HitDesc FishingLine::kHookHit = HookHit();

// The order matters: the hook sprite comes first because its "world_collision" rectangle gives the
// physics body its size, and the combat part needs that sprite too. The closing UpdateTether call
// uses the body, the sprites and the piece array, so it has to stay last.
FishingLine::FishingLine(tqEnv* env, qzTransformComponent* owner, qzAnimComponent* ownerAnim, const qzVec3& origin,
                         uint32_t ownerMask, int32_t playerIndex)
    : LevelObject("FishingLine", env, nullptr, owner->m_position),
      m_pOwner(owner),
      m_origin(origin),
      m_pOwnerAnim(ownerAnim) {
    m_stateMachine.m_state = kStateCast;
    AddComponent(&m_stateMachine, false);

    m_pHookAnim = NewLineSprite("anchor");
    const qzVec3 size = m_pHookAnim->GetPropertyRectSize("world_collision");
    m_pHookAnim->StoreOffset(qzVec3(-0.05f, size.y, 1.09f));
    m_pHookAnim->SetParent(&m_transform, kFollowPositionAndScale);
    m_pHookAnim->SetVisible(false);

    m_pHookBody = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, owner->m_position, size, this, 0.0f, 0, false);
    m_pHookBody->m_behaviourFlags = kHookBehaviour;
    m_pHookBody->SetFilter(0, kSolidMask);
    AttachPhysics(m_pHookBody);
    AddComponent(m_pHookAnim, true);

    m_combat.Init(env, m_pHookAnim, 1.0f, 4, ownerMask | 6);
    m_combat.SetAttack(kHookHit);
    m_combat.m_pHitSource = this;
    m_combat.SetAttackPlayerIndex(playerIndex);
    // The hook can't strike yet; the cast state switches the attack on at kShowHookTime, together
    // with the sprite.
    m_combat.SetAttackActive(false);
    AddComponent(&m_combat, false);

    const qzVec3 rest = owner->m_position + m_origin - qzVec3(0.0f, kSegmentSpacing, 0.0f);
    m_pHookBody->SetPosition(rest);
    m_transform.m_position = rest;

    m_segmentCount = kSegmentCount;
    m_hookOffset = 0.0f;
    m_pSegments = new qzAnimComponent*[kSegmentCount];
    for (uint32_t i = 0; i < kSegmentCount; ++i) {
        m_pSegments[i] = NewLineSprite("lineLower");
        m_pSegments[i]->SetVisible(false);
        AddComponent(m_pSegments[i], true);
    }

    m_pBiteMark = NewLineSprite("exclamation");
    m_pBiteMark->StoreOffset(qzVec3(0.0f, kBiteMarkHeight, 0.9f));
    m_pBiteMark->SetParent(owner, kFollowPositionAndScale);
    m_pBiteMark->SetVisible(false);
    AddComponent(m_pBiteMark, true);

    // The caller may pass the tip's x with either sign: it is made positive first, then mirrored
    // for an owner facing left. An x of -0.8 becomes 0.8 with an owner scale of 1 and -0.8 with a
    // scale of -1. UpdateTether relies on this when it flips the sign on a turn.
    if (m_origin.x < 0.0f) m_origin.x = -m_origin.x;
    if (owner->m_scale.x < 0.0f) {
        m_origin.x = -m_origin.x;
        if (m_transform.m_scale.x > 0.0f) m_transform.m_scale.x = -m_transform.m_scale.x;
    }
    m_objectType = kObjectType;
    UpdateTether();
}

// Only the pointer array is freed here; the pieces themselves were handed to AddComponent.
FishingLine::~FishingLine() { delete[] m_pSegments; }

qzVec3 FishingLine::HookPosition() const {
    if (!m_pHookBody) return m_transform.m_position;
    qzVec3 p = m_pHookBody->GetPosition();
    p.z = 0.0f;
    return p;
}

void FishingLine::CopyOwnerTint(qzAnimComponent* anim) const {
    if (m_pOwnerAnim && anim) std::memcpy(anim->m_sprite.m_colour, m_pOwnerAnim->m_sprite.m_colour, 4);
}

// SetFilter takes both values at once, so the current pair is read first to keep the mask and the
// other category bits. Clearing a bit that is already clear changes nothing, so repeated calls do
// no harm.
void FishingLine::RemoveHookCategory() {
    uint32_t category = 0, mask = 0;
    m_pHookBody->GetFilter(category, mask);
    m_pHookBody->SetFilter(category & ~kHookCategory, mask);
}

void FishingLine::UpdateTether() {
    CopyOwnerTint(m_pHookAnim);
    const qzVec3 owner = m_pOwner->m_position;
    const qzVec3 target = owner + m_origin + qzVec3(0.0f, -kSegmentSpacing + m_hookOffset, 0.0f);
    const qzVec3 hook = HookPosition();
    qzVec3 d = target - hook;
    const int32_t state = GetState();
    // While waiting, the hook keeps its height but still follows the owner sideways. While reeling
    // it is never pulled down, so it stays put until the rising target has passed it.
    if (state == kStateWaiting) d.y = 0.0f;
    if (state == kStateReeling && d.y < 0.0f) d.y = 0.0f;
    // The velocity is 60 times the remaining gap, so a step of 1/60 second would close it: a gap
    // of 0.5 gives a speed of 30.
    m_pHookBody->SetVelocity(kSteering * d.x, kSteering * d.y, kSteering * d.z);

    const uint8_t touching = m_pHookBody->m_touchingFlags;
    // Only a wall on the side the hook is being pulled towards counts; brushing one while moving
    // away does not end the cast.
    const bool againstWall = (d.x > 0.0f && (touching & kTouching_Right)) || (d.x < 0.0f && (touching & kTouching_Left));
    if (againstWall && (state == kStateSinking || state == kStateLanded || state == kStateWaiting)) {
        Request(kStateReeling);
    }

    for (uint32_t i = 0; i < m_segmentCount; ++i) {
        qzAnimComponent* piece = m_pSegments[i];
        // Piece 0 hangs 1.6 below the tip and piece 19 hangs 32 below. Pieces don't move with the
        // hook's depth; only their visibility changes.
        piece->m_position = qzVec3(target.x, owner.y + m_origin.y - kSegmentSpacing * static_cast<float>(i + 1),
                                   kSegmentDepth);
        CopyOwnerTint(piece);
    }

    // On a floor the offset is corrected so that the target matches the hook's real height;
    // otherwise the target would sink on below a hook that can't follow.
    if (touching & kTouching_Down) m_hookOffset -= target.y - m_pHookBody->GetPosition().y;

    const float scale = m_transform.m_scale.x;
    const float ownerScale = m_pOwner->m_scale.x;
    // When the owner has turned round, the tip's x and the line's scale flip together, so both
    // stay on the side the owner faces.
    if ((scale < 0.0f && ownerScale > 0.0f) || (scale > 0.0f && ownerScale < 0.0f)) {
        m_origin.x = -m_origin.x;
        m_transform.m_scale.x = -scale;
    }
}

// Shows the pieces at least 0.8 above the hook and hides those below that. With the tip at 10 and
// the hook at 5 the limit is 5.8, so the pieces at 8.4 and 6.8 show and the one at 5.2 does not.
// The newest piece plays "lineEnd", and the one above it goes back to "lineLower".
void FishingLine::UpdateLineSprites() {
    const float c = HookPosition().y + kSegmentShowHeight;
    for (uint32_t i = 0; i < m_segmentCount; ++i) {
        qzAnimComponent* piece = m_pSegments[i];
        if (!piece) continue;
        const float y = piece->m_position.y;
        if (!piece->m_visible && y >= c) {
            piece->SetVisible(true);
            if (!piece->IsSequence("lineEnd")) piece->Play("lineEnd", 1, 4.0f, true);
            qzAnimComponent* above = i > 0 ? m_pSegments[i - 1] : nullptr;
            if (above && above->IsSequence("lineEnd")) {
                // The piece above joins the others so that the whole line animates in step.
                const qzAnimComponent* first = m_pSegments[0];
                above->Play("lineLower", -1, 1.0f, true);
                above->SetFrame(first->GetFrameIndex());
                above->m_frameTime = first->m_frameTime;
                above->m_loopTime = 0.0f;
            }
        } else if (piece->m_visible && y <= c) {
            piece->SetVisible(false);
        }
    }
}

void FishingLine::ChooseCatch() {
    // A spawned fishing spot decides the catch alone, without the random draw, the name code or
    // the lava check. The result can be kCatch_None.
    if (m_pFishingSpot && m_pFishingSpot->m_record.m_state == kSpawnState_Spawned) {
        m_catchKind = Fish::ParseCatchKind(m_pFishingSpot);
        return;
    }
    // Of the values 0 to 10, trash has three (0, 1 and 9), small four, medium three and large one.
    const uint32_t r = qzRandomInt() % 11;
    if (r <= 1) m_catchKind = Fish::kCatch_Trash;
    else if (r <= 5) m_catchKind = Fish::kCatch_Small;
    else if (r <= 8) m_catchKind = Fish::kCatch_Medium;
    else if (r == 9) m_catchKind = Fish::kCatch_Trash;
    else m_catchKind = Fish::kCatch_Large;
    // This overrides the draw, but a plain lava pool near enough still overrides this.
    if (IsNameCodeOn(kCodeSmallCatch)) m_catchKind = Fish::kCatch_Small;

    qzEntity* pools[kMaxLavaPools];
    const uint32_t count = m_env->GetEntitiesByType(61, pools, kMaxLavaPools);
    const qzVec3 here = GetPosition();
    for (uint32_t i = 0; i < count; ++i) {
        const qzVec3 at = pools[i]->GetPosition();
        const float dx = at.x > here.x ? at.x - here.x : here.x - at.x;
        const float dy = at.y > here.y ? at.y - here.y : here.y - at.y;
        if (dx < kLavaReachX && dy < kLavaReachY && static_cast<LavaGooPool*>(pools[i])->IsPlainLava()) {
            m_catchKind = Fish::kCatch_Lava;
            break;
        }
    }
}

void FishingLine::OnStateEnter() {
    switch (GetState()) {
        case kStateSinking:
            m_groundTime = 0.0f;
            PlayCombatSound(&m_sound, kSoundCast);
            m_pHookBody->AddCategoryBits(kHookCategory);
            break;
        case kStateLanded:
            PlayCombatSound(&m_sound, kSoundThud);
            if (qzGameCamera* camera = m_env->m_camera) {
                camera->AddShake(2.0f, IsNameCodeOn(kCodeFast) ? kFastCastTime : 0.2f);
            }
            break;
        case kStateWaiting: {
            ChooseCatch();
            // A point that names no catch has no row of its own: its times are row 0's.
            const CatchRow& row = Fish::GetCatchRow(m_catchKind);
            m_biteDelay = qzRandomRange(row.biteDelayMin, row.biteDelayMax);
            if (IsNameCodeOn(kCodeSmallCatch)) m_biteDelay = row.biteDelayMin;
            if (IsNameCodeOn(kCodeFast)) m_biteDelay *= 0.2f;
            m_bBiteTaken = false;
            m_biteWindow = 0.0f;
            break;
        }
        case kStateReeling: {
            // From here to the end of reeling the hook strikes with an extra mask bit and flag;
            // the bit is taken off again when the line is fully in.
            if (m_combat.m_pAttackShape) m_combat.AddAttackMask(kReelTeamBit);
            m_combat.GetAttackHitInfo().desc.flags |= kReelAttackFlag;
            uint32_t category = 0, mask = 0;
            m_pHookBody->GetFilter(category, mask);
            // With an empty mask the body no longer collides on its way up, while its category
            // stays until the hook is nearly home.
            m_pHookBody->SetFilter(category, 0);
            m_pHookBody->SetVelocity(0.0f, 0.0f, 0.0f);
            if (m_stateMachine.GetPreviousState() != kStateLanded) PlayCombatSound(&m_sound, kSoundReel);
            // Set only by a Reel call inside the bite window, so a line that reels itself in
            // brings up nothing.
            if (m_bBiteTaken) {
                const float facing = m_transform.m_scale.x < 0.0f ? -1.0f : 1.0f;
                Fish::SpawnCatch(static_cast<tqEnv*>(m_env), m_pFishingSpot, GetPosition(), qzVec3(), facing,
                                 m_pHookBody, m_catchKind, m_combat.GetAttackPlayerIndex());
            }
            for (uint32_t i = 0; i < m_segmentCount; ++i) {
                qzAnimComponent* piece = m_pSegments[i];
                if (piece->IsSequence("lineLower")) piece->m_speed = -1.0f;
                else piece->Play("lineLower", -1, -1.0f, false);
            }
            break;
        }
        case kStateDone:
            m_pFishingSpot = nullptr;
            RemoveHookCategory();
            m_sound.StopAll();
            break;
        default: break;
    }
}

void FishingLine::OnStateUpdate() {
    const int32_t state = GetState();
    if (state != kStateDone) UpdateTether();
    const bool fast = IsNameCodeOn(kCodeFast);
    const float dt = StepDt();
    switch (state) {
        case kStateCast:
            if (m_stateMachine.HasStateTimeCrossed(kShowHookTime)) {
                m_pHookAnim->SetVisible(true);
                m_combat.SetAttackActive(true);
            }
            if (m_stateMachine.GetStateTime() >= (fast ? kFastCastTime : kCastTime)) Request(kStateSinking);
            break;
        case kStateSinking: {
            const float p = m_stateMachine.GetStateProgress(0.4f, 0.0f);
            // At a progress of 0.5 the speed is 30, which is 0.5 units in a step of 1/60 second;
            // the fast code applies the same amount twice.
            const float sink = (kSinkSpeed + kSinkSpeedRise * p) * dt;
            m_hookOffset -= sink;
            if (fast) m_hookOffset -= sink;
            UpdateLineSprites();
            const bool onBareGround =
                (m_pHookBody->m_touchingFlags & kTouching_Down) && m_pHookBody->m_touchedCategoriesDown == 0;
            // Any step off such ground restarts the count, so only 0.2 seconds of unbroken contact
            // reels the hook in.
            m_groundTime = onBareGround ? m_groundTime + dt : 0.0f;
            const qzVec3 here = GetPosition();
            if (qzGameCamera* camera = m_env->m_camera) {
                if (camera->IsRightOfView(here, -1.0f, 1.0f) || camera->IsLeftOfView(here, -1.0f, 1.0f)) {
                    Request(kStateReeling);
                }
                if (camera->IsBelowView(here, kBelowViewMargin, 1.0f)) Request(kStateWaiting);
            }
            if (m_pHookBody->m_touchingFlags && (m_pHookBody->m_touchedCategories & kSolidMask)) {
                // The target is pinned to where the hook came to rest.
                m_hookOffset -= (m_pOwner->m_position.y + m_origin.y - kSegmentSpacing + m_hookOffset) -
                                m_pHookBody->GetPosition().y;
                m_sound.StopByKey(kSoundCast, true);
                Request(kStateLanded);
            } else if (m_groundTime >= kGroundRestTime) {
                Request(kStateReeling);
            }
            break;
        }
        case kStateLanded:
            UpdateLineSprites();
            if (m_stateMachine.GetStateTime() > (fast ? kFastCastTime : kLandedTime)) Request(kStateReeling);
            break;
        case kStateWaiting:
            UpdateLineSprites();
            // The delay must start above zero, since the window is opened only in the step where
            // the delay runs out. After that the window counts down, and when it is used up the
            // line comes in empty.
            if (m_biteDelay > 0.0f) {
                m_biteDelay -= dt;
                if (m_biteDelay <= 0.0f) {
                    const CatchRow& row = Fish::GetCatchRow(m_catchKind);
                    m_biteWindow = qzRandomRange(row.biteWindowMin, row.biteWindowMax);
                    m_pBiteMark->SetVisible(true);
                    PlayCombatSound(&m_sound, kSoundBite);
                }
            } else if (m_biteWindow >= 0.0f) {
                m_biteWindow -= dt;
                m_pBiteMark->m_localOffset.y = kBiteMarkHeight + qzRandomRange(-kBiteMarkJitter, kBiteMarkJitter);
            }
            if (m_biteDelay <= 0.0f && m_biteWindow <= 0.0f) {
                m_pBiteMark->SetVisible(false);
                Request(kStateReeling);
            }
            break;
        case kStateReeling: {
            const float hookY = HookPosition().y;
            // An offset of -16 takes 0.8 seconds to wind in, or 0.4 with the fast code.
            m_hookOffset += (fast ? 2.0f : 1.0f) * kReelSpeed * dt;
            for (uint32_t i = 0; i < m_segmentCount; ++i) {
                qzAnimComponent* piece = m_pSegments[i];
                // Reeling hides pieces with its own loop because UpdateLineSprites could also show
                // pieces and restart their sequences.
                if (piece->m_visible && piece->m_position.y <= hookY + kSegmentShowHeight) piece->SetVisible(false);
            }
            if (m_hookOffset >= -0.4f) RemoveHookCategory();
            if (m_hookOffset >= 0.0f) {
                m_combat.RemoveAttackMask(kReelTeamBit);
                Request(kStateDone);
            }
            break;
        }
        default: break;
    }
}

// Hiding the mark on every exit covers a Reel call that leaves the waiting state while the mark is
// still up.
void FishingLine::OnStateExit() { m_pBiteMark->SetVisible(false); }

void FishingLine::Reel() {
    if (GetState() != kStateWaiting) return;
    // The window is zero until the bite, so reeling too early comes up empty. The flag must be set
    // before the request, because entering the reeling state reads it.
    if (m_biteWindow > 0.0f) m_bBiteTaken = true;
    Request(kStateReeling);
}

void FishingLine::OnAttackLanded(CombatCore* victim, uint32_t flags) {
    if (flags & kHitLethal) MarkRelicUsed(kRelicFishingRod);
    // Only a sinking hook is stopped by what it hits, and a victim that has a hit source of its
    // own lets it sink on.
    if (GetState() == kStateSinking && flags != 0 && (!victim || !victim->m_pHitSource)) Request(kStateReeling);
}
