/*
 * Runs a boss fight as one state machine: a waiting and intro sequence, a rotation of four attacks
 * picked in the idle state, and the defeat with its carry-off. OnStateEnter, OnStateUpdate and
 * OnStateExit do the common work and hand the attack states to their own Enter and Update methods.
 * BeginFight measures the room, and the wall, play-box and mole code later works from the centre
 * it stores. Other objects reach the boss through s_pInstance: piles raise m_quickReveal,
 * projectiles and the lava column read m_palette, and lava drips report where they splash.
 */
#include "bosses/MoleOstrelBoss.h"

#include <cmath>

#include "bosses/BossRoundTable.h"
#include "bosses/BossSpawn.h"
#include "bosses/LavaShot.h"
#include "hud/HealthHUD.h"
#include "hud/HUD.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "objects/DirtBlock.h"
#include "objects/EndlessSpawner.h"
#include "objects/MoneyValue.h"
#include "objects/SlimeFloor.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "save/SaveManager.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "towns/NPCTalkComponent.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzLevel.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace mole_ostrel_boss {
constexpr float kDepth = 2.0f, kEffectDepth = 1.9f;
constexpr float kBodyGravityScale = 3.0f;
const qzVec3 kFallbackHalf(1.2f, 1.2f, 0.5f);
constexpr float kPushSpeed = 15.0f, kPushDecay = 100.0f, kPushTime = 1.0f / 6.0f;
constexpr int32_t kNoKnockbackKind = 4;
constexpr float kHiddenLayerLow = -6.4f, kHiddenLayerSpeed = 20.0f;
constexpr float kArenaDamage = 2.0f;
// Fractions of full health: the two pinch limits are for the normal and the alternative tuning,
// and below half health the first attack of the rotation can become a rain of blocks.
constexpr float kPinchRatio = 0.33f, kAltPinchRatio = 0.4f, kRainRatio = 0.5f;
constexpr float kBlockLandingLift = 6.2f;
// The round-table guest answers a hero beside it with its line.
constexpr float kGuestTalkHalfWidth = 2.5f;
constexpr const char* kGuestTalkKey = "RoundTableNPC_MQ";
}  // namespace mole_ostrel_boss
using namespace mole_ostrel_boss;

MoleOstrelBoss* MoleOstrelBoss::s_pInstance = nullptr;

const HitDesc MoleOstrelBoss::kMoleHitInit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.1f, 0x2);
const HitDesc MoleOstrelBoss::kMoleHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);
const HitDesc MoleOstrelBoss::kMoleHitHeavy = HitRow(3.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);

namespace {
// Returns a hidden sprite that the caller must still add as a component. One that does not follow
// its owner has no parent and is placed through m_position, as ShowEffectAt does.
qzAnimComponent* EffectAnim(qzEntity* owner, const char* bank, float depth, bool follows) {
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (bank && qzFileReader::IsInData(bank)) anim->SetAnb(bank);
    anim->m_localOffset = qzVec3(0.0f, 0.0f, depth);
    if (follows) anim->SetParent(&owner->m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    anim->SetVisible(false);
    return anim;
}
}  // namespace

MoleOstrelBoss::MoleOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("MoleOstrelBoss", env, spawnPoint, position) {
    m_objectType = kObjectType;
    m_moveTween.Init(qzTween::kLinear, 0.0f);
    m_moveTween.m_change = 1.0f;  // a fraction of the way, as the moves lerp by it
    s_pInstance = this;

    m_cullMode = 0;
    m_dropsEssence = true;
    m_stateAfterDialogue = kStateIntroJump;
    const int32_t playerType = int32_t(PlayerSave::ActiveSlot().uPlayerType);
    // The arena variant is a subset of the alternative tuning: player type 1 gets the tuning
    // alone, types 2 and 3 get both, and any other type gets neither.
    m_altTuning = playerType >= 1 && playerType <= 3;
    m_arenaVariant = playerType == 2 || playerType == 3;
    m_stateMachine.RequestState(kStateOffScreen);
    // Must be set before the LavaShot is built below: its constructor finds this boss through
    // s_pInstance, already assigned above, and paints itself with m_palette.
    m_palette = kPalette;

    const char* bank = BodySwap::GetAnimBankPath(0, kBankRow);
    // A swapped bank that is not in the data falls back to the boss's own, and that one is tested
    // again, since it may be absent too.
    if (!bank || !qzFileReader::IsInData(bank)) bank = kBank;
    const bool banked = qzFileReader::IsInData(bank);
    if (banked) {
        AddWorldAnim(bank, kDepth);
        m_pAnim->Play("idle", -1, 1.0f);
    } else {
        LogLevelNode(spawnPoint, "MoleOstrelBoss: the bank \"%s\" is not in the data; the boss has no look", bank);
        // An empty sprite stands in, because the rest of the class uses m_pAnim without a null
        // test. EffectAnim hides what it makes, so it is shown again here.
        m_pAnim = EffectAnim(this, nullptr, kDepth, true);
        m_pAnim->SetVisible(true);
        AddComponent(m_pAnim, true);
    }
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(kPalette, true);
    }

    m_pSlideSparkAnim = EffectAnim(this, kSlideSparkBank, kDepth, true);
    m_pWallBurstAnim = EffectAnim(this, kWallBurstBank, kEffectDepth, false);
    m_pRubbleAnim = EffectAnim(this, kRubbleBank, kEffectDepth, false);

    m_pLavaShot = new LavaShot(env, IsRoundTableLook(), 0);
    qzEntity::AddChild(env->GetRootEntity(), m_pLavaShot);

    qzPhysicsCharacter* body;
    // The body takes its size from the animation's collision rectangle when there is one;
    // otherwise a box of half extents 1.2 by 1.2 is used, so a body is made on either path.
    if (banked && m_pAnim->FindPropertyByName("world_collision")) {
        body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld,
                                                  nullptr, kBodyGravityScale, 0);
    } else {
        if (banked) LogLevelNode(spawnPoint, "MoleOstrelBoss: no \"world_collision\" in its bank; a default box stands in");
        body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kFallbackHalf, this, kBodyGravityScale, 0, true);
    }
    body->SetFilter(kCategory, kMask);
    body->m_pContactListener = this;
    m_pBody = body;
    AttachPhysics(body);
    SetPosition(position);

    if (IsRoundTableLook()) {
        const char* eating = BodySwap::GetAnimBankPath(0, kEatingBankRow);
        if (!eating || !qzFileReader::IsInData(eating)) eating = kEatingBank;
        m_pEatingAnim = EffectAnim(this, eating, 0.0f, false);
        // This second SetParent syncs the scale only. The sprite therefore keeps the place given
        // below, just above the room's floor, when the boss itself moves.
        m_pEatingAnim->SetParent(&m_transform, qzRenderComponent::kSync_Scale);
        const qzBox room = Room();
        m_pEatingAnim->m_position = qzVec3(position.x, room.m_centre.y - room.m_halfExtents.y + kRoomInset, position.z + 7.0f);
        m_pEatingAnim->SetVisible(true);
    }
    for (qzAnimComponent* anim : {m_pSlideSparkAnim, m_pWallBurstAnim, m_pRubbleAnim, m_pEatingAnim}) {
        // m_pEatingAnim is still null outside the round table, hence the test; later users of it
        // test it as well.
        if (anim) AddComponent(anim, true);
    }

    m_combat.Init(env, m_pAnim, env->m_bTwoPlayer ? kTwoPlayerHealth : kHealth, 2, 1);
    m_combat.SetAttack(kMoleHitInit);
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);

    m_knockback.m_pPhysics = body;
    m_knockback.m_pEnv = env;
    m_knockback.m_decay = 0.5f;
    AddComponent(&m_knockback, false);
    // Its passes, dive and reveal tween it through walls, blocks and the floor: squeezed there is no crush.
    m_enemyFlags = kFlags | kFlagNoCrushState;
    m_homePosition = GetPosition();
    m_deathFlash.Attach(this, playerType);
    FaceLeft();

    for (qzEntityRef& ref : m_dripSpawners) {
        auto* drip = new EndlessSpawner(env, nullptr, GetPosition(), kUnitScale, 0.0f, OBJECTTYPE_LAVA_DROP, 1, 2.0f, 1.0f, 0);
        // The spawners start switched off, and OnStateUpdate switches them off again whenever
        // m_dripTimer is not running.
        drip->m_active = false;
        qzEntity::AddChild(env->GetRootEntity(), drip);
        qzEntityRef::Set(&ref, drip);
    }
    if (m_arenaVariant) {
        // Only the arena variant fills this array, so code that walks it tests each entry for
        // null.
        for (SlimeFloor*& floor : m_slimeFloors) {
            floor = new SlimeFloor(env, GetPosition());
            qzEntity::AddChild(env->GetRootEntity(), floor);
        }
    }

    // BeginFight writes 1 into the same spawn point value, so once a fight has begun, a boss built
    // later from that spawn point skips the intro line.
    m_skipIntro = (spawnPoint && spawnPoint->m_objectValues[0] >= 1.0f) || env->m_mode == 3;
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    ApplyChallengeHealth();
    CreateCharacter();
}

MoleOstrelBoss::~MoleOstrelBoss() {
    // This frees the array of moles; their sprites were added to the entity as components in
    // CallTrollMoles.
    delete[] m_pTrollMoles;
    RemoveComponent(&m_silhouette);
    // Cleared only if it still points here, so that destroying an older boss does not unregister a
    // newer one.
    if (s_pInstance == this) s_pInstance = nullptr;
    RemoveComponent(&m_knockback);
    RemoveComponent(&m_deathFlash);
}

// ---- Small operations ----

qzPhysicsCharacter* MoleOstrelBoss::Body() const { return m_pBody ? m_pBody->AsCharacter() : nullptr; }

void MoleOstrelBoss::SetGravity(float g) {
    if (qzPhysicsCharacter* body = Body()) body->m_gravity.y = g;
}

void MoleOstrelBoss::SetVelocity(float x, float y) {
    if (qzPhysicsCharacter* body = Body()) body->SetVelocity(x, y, 0.0f);
}

qzVec3 MoleOstrelBoss::Velocity() const {
    const qzPhysicsCharacter* body = Body();
    return body ? body->GetVelocity() : qzVec3();
}

bool MoleOstrelBoss::OnGround() const { return m_pBody && m_pBody->IsGrounded(); }

void MoleOstrelBoss::Play(const char* sequence, int32_t loops, bool restart) {
    if (m_pAnim->GetBank()) m_pAnim->Play(sequence, loops, 1.0f, restart);
}

bool MoleOstrelBoss::AnimFinished() const { return !m_pAnim->GetBank() || !m_pAnim->IsPlaying(); }

void MoleOstrelBoss::Sound(int32_t id) { m_sound.Play(0, id); }

void MoleOstrelBoss::Shake(float intensity, float duration) {
    if (m_env->m_camera) m_env->m_camera->AddShake(intensity, duration);
}

// Without a camera this is a default box, and ViewSize is zero, so nothing derived from either
// describes a real room.
qzBox MoleOstrelBoss::Room() const {
    if (!m_env->m_camera) return qzBox();
    return m_env->m_camera->GetBoundsAt(GetPosition(), true);
}

qzVec3 MoleOstrelBoss::ViewSize() const {
    if (!m_env->m_camera) return qzVec3();
    const qzBox view = m_env->m_camera->GetViewRect();
    return qzVec3(view.m_halfExtents.x * 2.0f, view.m_halfExtents.y * 2.0f, 0.0f);
}

float MoleOstrelBoss::RoomTop() const {
    const qzBox room = Room();
    return room.m_centre.y + room.m_halfExtents.y;
}

void MoleOstrelBoss::SetHit(const HitDesc& desc) {
    m_combat.SetAttack(desc);
    m_combat.GetAttackHitInfo().desc.source = this;
}

// Gives a new state a clean attack. Damage and source are written after SetAttack, because they
// adjust the row it has just loaded; in the arena variant the damage becomes 2 whatever the row
// says.
void MoleOstrelBoss::ResetAttack() {
    m_combat.SetAttack(kMoleHit);
    m_combat.m_bAttackLanded = 0;
    if (m_arenaVariant) m_combat.GetAttackHitInfo().desc.damage = kArenaDamage;
    m_combat.GetAttackHitInfo().desc.source = this;
}

void MoleOstrelBoss::StartMove(uint32_t curve, float duration, const qzVec3& to) {
    m_moveFrom = GetPosition();
    m_moveTo = to;
    m_moveTween.Init(curve, duration);
}

void MoleOstrelBoss::StepMove(bool advance) {
    // The position uses the value from before this step's advance. When the tween finishes inside
    // Advance, the boss reaches the target only on the next StepMove, so a state that leaves on
    // the finished tween has to place it itself or step once more.
    SetPosition(qzVec3Lerp(m_moveFrom, m_moveTo, m_moveTween.m_value));
    if (advance) m_moveTween.Advance(m_frameDt);
}

void MoleOstrelBoss::ShowEffect(qzAnimComponent* anim, bool shown) {
    if (anim) anim->SetVisible(shown);
}

void MoleOstrelBoss::ShowEffectAt(qzAnimComponent* anim, const qzVec3& at, const char* sequence, int32_t loops) {
    anim->m_position = at;
    // The scale is reset on each showing, so a caller that wants a mirrored effect must set its
    // scale after this call. Rotation is left as it was.
    anim->m_scale = kUnitScale;
    anim->SetVisible(true);
    if (anim->GetBank()) anim->Play(sequence, loops, 1.0f, true);
}

void MoleOstrelBoss::BreakDroppedBlocks() {
    m_children.ForEach([](qzEntity* child) {
        auto* block = dynamic_cast<DirtBlock*>(child);
        // Blocks already breaking are passed over, so their break is not requested twice. Other
        // children of the boss fail the cast and are left alone.
        if (block && block->GetState() != DirtBlock::kStateBreak) block->RequestState(DirtBlock::kStateBreak);
    });
}

void MoleOstrelBoss::PlaceHiddenLayer() {
    if (IsRoundTableLook()) return;
    qzLayerManager* layers = m_env->GetLayerManager();
    const int32_t index = layers ? layers->FindLayer(kHiddenLayer) : -1;
    if (index >= 0) layers->SetLayerPosition(index, m_hiddenLayerPos);
}

// ---- Operations of the states and the props ----

bool MoleOstrelBoss::IsWhollyOffPlayBox() const {
    // The whole body must be past an edge, not just its centre: with the right edge at 18 and a
    // half width of 1.2, the answer turns true at x = 19.2. The top and bottom edges count only in
    // the arena variant.
    if (!m_pBody) return false;
    const qzVec3 view = ViewSize();
    const float left = m_roomCentre.x - view.x * 0.5f + kPlayBoxInset;
    const float right = m_roomCentre.x + view.x * 0.5f - kPlayBoxInset;
    const float bottom = m_roomCentre.y - view.y * 0.5f, top = m_roomCentre.y + view.y * 0.5f;
    const qzVec3 at = m_pBody->GetPosition();
    const qzVec3 half = m_pBody->GetHalfExtents();
    if (at.x - half.x >= right || at.x + half.x <= left) return true;
    return m_arenaVariant && (at.y - half.y >= top || at.y + half.y <= bottom);
}

// The order of the tests matters: the lava state answers first, so only a rock gets past it, and a
// defeated boss refuses whatever is left. The range tests here and in OnDamaged rely on the order
// of the state values, so a state inserted in the enum can change which ones they cover.
uint32_t MoleOstrelBoss::GetHitResponse(const HitInfo& hit) {
    const int32_t state = GetState();
    if (state == kStateLava && !(hit.desc.source && hit.desc.source->m_objectType == kRockType)) return 2;
    // A hit that would kill is refused while the boss is wholly outside the play box, so it cannot
    // be beaten out of sight in the middle of a slide or pass. Weaker hits still go through.
    if (state >= kStateSlide && state <= kStatePassEnd && hit.desc.damage >= m_combat.m_health && IsWhollyOffPlayBox()) {
        return 0;
    }
    if (m_defeated) return 0;
    uint32_t answer = Enemy::GetHitResponse(hit);
    // Bit 0x8 of the base answer is exchanged for 0x4 and the other bits stay: 0x9 becomes 0x5.
    if (answer & 0x8) answer = (answer & ~0x8u) | 0x4;
    return answer;
}

void MoleOstrelBoss::OnDamaged(HitInfo& hit) {
    const int32_t state = GetState();
    float velocity = kPushSpeed, decay = kPushDecay;
    // A hit from the right pushes left. Speed and decay change sign together, so the decay still
    // works against the push.
    if (IsHitFromRight(hit)) {
        velocity = -velocity;
        decay = -decay;
    }
    // Lists when a hit gives no push: the kind without knockback, the dive, the lava, the drop
    // attack, and the slide under the alternative tuning.
    const bool still = hit.desc.attackKind == kNoKnockbackKind || (state >= kStateDiveRise && state <= kStateUnder) ||
                       state == kStateLava || (state >= kStateDropJump && state <= kStatePunch) ||
                       (m_altTuning && state == kStateSlide);
    if (!still) m_knockback.Start(velocity, kPushTime, decay);
    // Hits taken during the drop attack are counted in m_dropHits. The arena variant counts from
    // the jump onward, the plain alternative tuning only from the drop itself.
    if ((m_arenaVariant && state >= kStateDropJump && state <= kStatePunchPause) ||
        (m_altTuning && state >= kStateDrop && state <= kStatePunchPause)) {
        ++m_dropHits;
    }
    Enemy::OnDamaged(hit);
}

void MoleOstrelBoss::ShowWallImpact(bool warningOnly) {
    const qzVec3 view = ViewSize();
    const float L = m_roomCentre.x - view.x * 0.5f, R = m_roomCentre.x + view.x * 0.5f;
    const float B = m_roomCentre.y - view.y * 0.5f, T = m_roomCentre.y + view.y * 0.5f;
    const qzVec3 at = GetPosition();
    qzAnimComponent* burst = m_pWallBurstAnim;
    // A side wall is tried first, for an upright boss more than 4 from both the top and the
    // bottom. It must face the wall and be within 4 of it; if not, nothing is shown.
    if (at.y < T - 4.0f && at.y > B + 4.0f && m_pAnim->m_rotation == 0.0f) {
        if (IsFacingRight() && at.x > R - 4.0f) {
            ShowEffectAt(burst, qzVec3(R - kRoomInset, at.y + 0.75f, at.z), "wall", 1);
            // The burst is drawn for the left wall and mirrored for the right one. The flip has to
            // follow ShowEffectAt, which resets the scale.
            burst->m_scale = qzVec3(-1.0f, 1.0f, 1.0f);
        } else if (IsFacingLeft() && at.x < L + 4.0f) {
            ShowEffectAt(burst, qzVec3(L + kRoomInset, at.y + 0.75f, at.z), "wall", 1);
        } else {
            return;
        }
        m_wallBurstShown = true;
        burst->m_rotation = 0.0f;
        Shake(3.0f, 0.15f);
        Sound(263);
        return;
    }
    // The burst sits 0.8 to the left of the boss unless its rotation is negative: at x = 10 it is
    // 9.2, or 10 with a negative rotation.
    const float x = at.x - 0.8f + (m_pAnim->m_rotation < 0.0f ? 0.8f : 0.0f);
    float y, rotation;
    // Within 6.4 of the top the burst is placed 3.2 below the edge and turned downward; otherwise,
    // within 8 of the bottom, it is placed 4.8 above that edge and turned the other way.
    if (at.y > T - 6.4f) {
        y = T - 3.2f;
        rotation = -kPi / 2.0f;
    } else if (at.y < B + 8.0f) {
        y = B + 4.8f;
        rotation = kPi / 2.0f;
    } else {
        if (warningOnly) {
            m_wallBurstShown = false;
            if (burst->GetBank()) burst->Play("wallAntic", -1, 1.0f);
        }
        return;
    }
    ShowEffectAt(burst, qzVec3(x, y, at.z), "wall", 1);
    burst->m_rotation = rotation;
    // A warning swaps the burst just started for the repeating \"wallAntic\" and stays silent;
    // only a real impact shakes the camera and sounds.
    if (warningOnly) {
        m_wallBurstShown = false;
        if (burst->GetBank()) burst->Play("wallAntic", -1, 1.0f);
    } else {
        Shake(3.0f, 0.15f);
        Sound(263);
    }
}

qzEntity* MoleOstrelBoss::SpawnDropBlock(const qzVec3& position, bool withLanding) {
    const qzBox room = Room();
    const float left = room.m_centre.x - room.m_halfExtents.x + kRoomInset;
    const float right = room.m_centre.x + room.m_halfExtents.x - kRoomInset;
    // A position on or beyond the inset side walls yields no block, so callers must expect null.
    if (!(position.x > left && position.x < right)) return nullptr;
    auto* block = new DirtBlock(static_cast<tqEnv*>(m_env), nullptr, position, m_arenaVariant ? kGooBlockKind : 0, 0, 1);
    // The block becomes a child of the boss and not of the root entity, which is how
    // BreakDroppedBlocks finds it again.
    qzEntity::AddChild(this, block);
    if (withLanding) block->m_floorY = m_homePosition.y + kBlockLandingLift;
    block->m_cullMode = 0;
    return block;
}

void MoleOstrelBoss::SetGooMode(bool on) {
    m_gooMode = on;
    const uint16_t old = m_palette;
    m_palette = on ? kGooPalette : kPalette;
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        // The sprite changes only if it still shows the old palette, so another palette put on it
        // in the meantime is not overwritten.
        if (m_pAnim->m_sprite.m_palette == palettes->GetPalette(old, true)) {
            m_pAnim->m_sprite.m_palette = palettes->GetPalette(m_palette, true);
        }
    }
    // Comes after m_palette has changed, because the column reads the new value back through
    // s_pInstance.
    if (m_pLavaShot) m_pLavaShot->RefreshPalette();
}

bool MoleOstrelBoss::IsOnSlimeFloor() const {
    if (!m_arenaVariant || !m_pBody) return false;
    const float x = GetPosition().x, h = m_pBody->GetHalfExtents().x;
    for (const SlimeFloor* floor : m_slimeFloors) {
        if (!floor || (floor->GetState() != SlimeFloor::kState_Lying && floor->GetState() != SlimeFloor::kState_Vanishing)) {
            continue;
        }
        const qzPhysicsComponent* shape = floor->GetBody();
        const float w = shape ? shape->GetHalfExtents().x * 2.0f : 0.0f;
        const float fx = floor->GetPosition().x;
        // Only the middle half of the boss's width counts. With a half width of 1.2 it covers 0.6
        // to each side; against a floor 8 wide centred at 10, x = 5.5 reaches 6.1 and touches it,
        // while x = 5.3 reaches 5.9 and does not.
        if (x - h * 0.5f <= fx + w * 0.5f && x + h * 0.5f >= fx - w * 0.5f) return true;
    }
    return false;
}

EndlessSpawner* MoleOstrelBoss::DripSpawner(int32_t i) const {
    return static_cast<EndlessSpawner*>(m_dripSpawners[i].Get());
}

void MoleOstrelBoss::OnDripSplash(float x) {
    MoleOstrelBoss* boss = s_pInstance;
    // A splash matters only in the arena variant and while more than 5 s remain on the drip timer.
    if (!boss || !boss->m_arenaVariant || !(boss->m_dripTimer > 5.0f)) return;
    for (int32_t i = 0; i < 3; ++i) {
        const EndlessSpawner* drip = boss->DripSpawner(i);
        if (!drip || std::fabs(x - drip->GetPosition().x) > 0.1f) continue;
        // The drip is recognised by its x, to within 0.1, and its floor is taken from the current
        // set: drip 2 of set 1 uses floor 6.
        SlimeFloor* floor = boss->m_slimeFloors[i + 4 * boss->m_slimeSet];
        if (!floor) continue;
        // A floor that is lying or appearing is not restarted, but it is still moved under the
        // splash.
        if (floor->GetState() != SlimeFloor::kState_Lying && floor->GetState() != SlimeFloor::kState_Appearing) {
            floor->RequestState(SlimeFloor::kState_Appearing);
        }
        floor->SetPosition(qzVec3(x, floor->GetPosition().y, 0.0f));
    }
}

// ---- The state machine: common work, intro, idle, defeat, round table ----

void MoleOstrelBoss::OnStateEnter() {
    const int32_t state = GetState();
    // Each state starts with a fresh attack except the three end states, so the beaten boss is not
    // given a new one.
    if (state != kStateDefeat && state != kStateDefeatLanded && state != kStateStageEnd) ResetAttack();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    switch (state) {
        case kStateIdle:
            Play("idle", -1);
            SetGravity(kGravity);
            SetHit(kMoleHit);
            if (m_arenaVariant) m_combat.GetAttackHitInfo().desc.damage = kArenaDamage;
            SetPosition(qzVec3(GetPosition().x, m_homePosition.y, m_homePosition.z));
            m_combat.SetDefenseMask(2);
            break;
        case kStateDefeat: {
            SpawnEssence();
            m_sound.StopAll();
            Play("blockDrop", -1);
            ShowEffect(m_pRubbleAnim, false);
            // Zeroing the timer is enough to stop the drips, as OnStateUpdate switches the
            // spawners off on its next run.
            m_dripTimer = 0.0f;
            m_combat.m_bIgnoreHits = 1;
            // From here on GetHitResponse refuses hits and the drop sequencer no longer runs.
            m_defeated = true;
            m_combat.SetAttackMask(0);
            env->m_bossDefeated = 1;
            m_deathFlash.Start(true);
            Sound(719);
            qzVec3 camera;
            GetCameraPosition(camera);
            // The boss is thrown back toward the middle of the view: with the camera at 50 and the
            // boss at 60 it faces right and flies left at 20.
            const bool cameraLeft = camera.x < GetPosition().x;
            if (cameraLeft) FaceRight();
            else FaceLeft();
            SetVelocity(cameraLeft ? -20.0f : 20.0f, 27.0f);
            SetGravity(kGravity);
            BreakDroppedBlocks();
            for (SlimeFloor* floor : m_slimeFloors) {
                if (floor && floor->GetState() != SlimeFloor::kState_Hidden) floor->RequestState(SlimeFloor::kState_Hidden);
            }
            if (IsRoundTableLook() && m_pBody) m_pBody->SetFilter(0, BossRoundTable::kGuestFloorMask);
            m_pAnim->m_localOffset.z = 1.1f;
            break;
        }
        // This state only passes on to the jump, but it stays behind as the previous state, which
        // is how the jump's entry knows to play \"jumpRise\".
        case kStateJumpRequest: RequestState(kStateIntroJump); break;
        case kStateFlingRequest: RequestState(kStateFlung); break;
        case kStateStandingGuest:
            if (m_pEatingAnim) {
                if (m_pEatingAnim->GetBank()) m_pEatingAnim->Play("idleStanding", -1, 1.0f);
                m_pEatingAnim->m_localOffset.z = 1.8f;
            }
            SetVelocity(0.0f, Velocity().y);
            // The talk component is made on the first entry and kept, so coming back to this state
            // does not add a second one.
            if (!m_pTalk) {
                m_pTalk = new NPCTalkComponent();
                m_pTalk->Setup(m_pEatingAnim ? m_pEatingAnim : m_pAnim, this, nullptr);
                m_pTalk->m_interactHalfWidth = kGuestTalkHalfWidth;
                if (m_pEatingAnim) m_pTalk->m_animOffsetY = m_pEatingAnim->m_localOffset.y;
                m_pTalk->m_order = NPCTalkComponent::kOrder_Loop;
                m_pTalk->SetOverrideKey(kGuestTalkKey, 0);
                AddComponent(m_pTalk, true);
            }
            break;
        case kStateOffScreen:
            SetGravity(0.0f);
            // The boss waits weightless 7 above its home until the spawn box contains the home
            // position.
            SetPosition(m_homePosition + qzVec3(0.0f, 7.0f, 0.0f));
            break;
        case kStateIntroLine:
            FaceNearestPlayer(0.0f);
            Play("idle", -1);
            // The players stay without input from here until BeginFight gives it back, so a new
            // path through the intro must also end there.
            PlayerUtil::DisableAllPlayersInput();
            if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
            SetPosition(m_homePosition);
            m_cullMode = 0;
            SetGravity(kGravity);
            break;
        case kStateIntroJump:
            Sound(264);
            Play(m_stateMachine.GetPreviousState() == kStateJumpRequest ? "jumpRise" : "blockDrop", -1);
            // At the round table a player within 3 makes the boss jump aside at 15; otherwise it
            // keeps the sideways speed it had.
            SetVelocity(IsRoundTableLook() && IsAnyPlayerWithinRangeX(3.0f, false) ? 15.0f : Velocity().x, 20.0f);
            SetGravity(kGravity);
            break;
        case kStateIntroLanding:
            Play("blockDrop", 1, true);
            Sound(262);
            SetVelocity(0.0f, 0.0f);
            Shake(7.0f, 0.5f);
            break;
        case kStateIntroRoar:
            Play("idle", -1);
            FaceNearestPlayer(0.0f);
            SetGravity(kGravity);
            m_combat.SetAttackMask(1);
            m_combat.SetDefenseMask(2);
            if (!IsRoundTableLook()) Sound(195);
            break;
        case kStateFightStart: BeginFight(); break;
        case kStateDefeatLanded:
            m_deathFlash.Start(false);
            if (m_celebrate) PlayerUtil::StartAllPlayersCelebrate(!IsRoundTableLook());
            if (IsRoundTableLook()) BringToFront();
            // Clears what UpdateTrollMoles and the carrying below run on, so the carry-off starts
            // from its first step.
            m_molesReturning = m_molesCalled = m_carried = false;
            m_carryDelay = 0.0f;
            break;
        case kStateStageEnd: env->m_bStageCompleteRequest = true; break;
        case kStateFlung:
            BossRoundTable::FlingGuest(this, m_pEatingAnim, -11.34f, kGravity);
            Sound(245);
            break;
        case kStateFlungFall: SetGravity(kGravity); break;
        case kStateSlide: EnterSlide(); break;
        case kStatePass: EnterPass(); break;
        case kStateDiveRise:
        case kStateDiveFall:
        case kStateDiveLand:
        case kStateDiveWiggle:
        case kStateUnder: EnterDive(state); break;
        case kStateRevealPiles:
        case kStateRevealUp:
        case kStateRevealLand: EnterReveal(state); break;
        case kStateLavaIntro:
        case kStateLava: EnterLava(state); break;
        case kStateDropJump:
        case kStateDrop:
        case kStatePunch:
        case kStatePunchPause: EnterDrop(state); break;
        case kStatePassEnd:
        case kStateReemerge: break;
        default: Enemy::OnStateEnter(); break;
    }
}

// Turns the end of the intro into a running fight: it returns control to the players, fixes the
// boss's home, locks the camera to the room, walls the room in and resets the attack rotation. It
// requests the idle state itself, so the fight-start state needs no update of its own.
void MoleOstrelBoss::BeginFight() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    BossSpawn::RecordFightStart(kObjectType, m_spawnPoint, true, BossSpawn::kEveryRunFlag);
    PlayerUtil::SetAllPlayersInputEnabled(true);
    PlayerUtil::SetAllPlayersFlagC(0);
    if (HUD* hud = env->m_pHud[0]; hud && hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 0.4f;
    if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 1.0f;
    FaceNearestPlayer(0.0f);
    // A round-table guest fights from where it stands, so that spot becomes its home; elsewhere
    // the boss is put back on the home it was built with.
    if (IsRoundTableLook()) m_homePosition = GetPosition();
    else SetPosition(m_homePosition);
    if (qzAnbSpriteSet* set = m_pAnim->GetSpriteSet()) set->ReleaseTextures();
    SetGravity(kGravity);
    RequestState(kStateIdle);

    // The room is read before the camera gets its override, and this one box then serves the
    // camera, the side walls and the stored centre.
    const qzBox room = Room();
    if (qzGameCamera* camera = env->m_camera) {
        camera->SetOverrideBounds(room);
        camera->SetOverrideActive(true);
    }
    const float L = room.m_centre.x - room.m_halfExtents.x, R = room.m_centre.x + room.m_halfExtents.x;
    const float B = room.m_centre.y - room.m_halfExtents.y, T = room.m_centre.y + room.m_halfExtents.y;
    if (!IsRoundTableLook() && env->GetLevel()) {
        qzBox wall;
        wall.SetMin(qzVec3(L - 16.0f, B - 16.0f, -1.0f));
        // The walls rise 2000 above the room, so leaving the view upward offers no way around
        // them.
        wall.SetMax(qzVec3(L + kRoomInset, T + 2000.0f, 1.0f));
        env->GetLevel()->AddBoxBody(1, nullptr, wall);
        wall.SetMin(qzVec3(R - kRoomInset, B, -1.0f));
        wall.SetMax(qzVec3(R + 16.0f, T + 2000.0f, 1.0f));
        env->GetLevel()->AddBoxBody(1, nullptr, wall);
    }
    m_roomCentre = room.m_centre;
    m_attackIndex = 0;
    // The rotation starts in plain order: pass or rain, drop, dive, lava.
    for (int32_t i = 0; i < 4; ++i) m_attackOrder[i] = i;
    if (!IsRoundTableLook()) {
        m_hiddenLayerPos.y = kHiddenLayerLow;
        PlaceHiddenLayer();
    }
    if (m_arenaVariant) {
        for (int32_t i = 0; i < kSlimeFloors; ++i) {
            if (!m_slimeFloors[i]) continue;
            // The floors stand 8 apart from the left edge: floor 0 at L + 8, floor 3 at L + 32.
            m_slimeFloors[i]->SetPosition(qzVec3(L + 8.0f + 8.0f * float(i), B + 2.56f, m_slimeFloors[i]->GetPosition().z));
        }
    }
}

void MoleOstrelBoss::OnStateUpdate() {
    // Common work of every frame.
    const float ratio = m_combat.GetHealthRatio();
    // Nothing here clears the pinch flag, so healing back above the limit does not undo it. The
    // alternative tuning sets it at 0.4 or less, the normal one below 0.33 or with no maximum
    // health at all.
    if (m_altTuning ? ratio <= kAltPinchRatio : (ratio < kPinchRatio || m_combat.m_maxHealth == 0.0f)) m_pinch = true;
    if (!m_defeated) RunDropSequencer();
    if (m_dripTimer > 0.0f) m_dripTimer -= m_frameDt;
    if (!(m_dripTimer > 0.0f)) {
        m_dripTimer = 0.0f;
        for (int32_t i = 0; i < kDrips; ++i) {
            if (EndlessSpawner* drip = DripSpawner(i)) drip->m_active = false;
        }
    }
    if (m_pLavaShot) {
        const qzVec3 at = GetPosition();
        // The column follows the boss on every update, even while hidden, so it is already in
        // place when the lava state switches it on.
        m_pLavaShot->SetPosition(qzVec3(at.x, at.y, 0.0f));
    }
    // Hides a burst that has played out; the repeating warning goes on playing and so stays
    // visible.
    if (m_pWallBurstAnim->m_visible && m_pWallBurstAnim->GetBank() && !m_pWallBurstAnim->IsPlaying()) {
        m_pWallBurstAnim->SetVisible(false);
    }

    const int32_t state = GetState();
    const float t = m_stateMachine.GetStateTime();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    switch (state) {
        case kStateIdle: {
            FaceNearestPlayer(0.0f);
            // After a dug-up true pile the normal boss stands open for 0.6 s instead of 0.2.
            const float wait = m_quickReveal && !m_arenaVariant ? 0.6f : 0.2f;
            if (!(t > wait)) break;
            m_afterReemerge = false;
            m_passCount = 0;
            m_passLimit = m_arenaVariant ? 3 : 4;
            switch (m_attackOrder[m_attackIndex]) {
                case 0:
                    // Below half health the first attack turns into the rain: each time round for
                    // the normal boss, but for the arena variant only while m_rainDone is unset.
                    if (ratio < kRainRatio && (!m_arenaVariant || !m_rainDone)) {
                        m_dropKind = kDropRain;
                        RequestState(kStateDropJump);
                    } else {
                        RequestState(kStatePass);
                    }
                    break;
                case 1:
                    if (m_arenaVariant) {
                        // The arena variant steps through drop kinds 2, 3, 4 and back to 2: from 4
                        // the kind is set to 1 and then raised. A rain already done is replaced by
                        // the gap columns.
                        if (m_dropKind > 3) m_dropKind = 1;
                        ++m_dropKind;
                        if (m_dropKind == kDropRain && m_rainDone) m_dropKind = kDropGapColumns;
                    } else {
                        // The normal boss alternates between kinds 2 and 3; the rain, once chosen
                        // above, also leaves its own kind here as the starting point.
                        if (m_dropKind >= 3) m_dropKind = 1;
                        ++m_dropKind;
                    }
                    RequestState(kStateDropJump);
                    break;
                case 2: RequestState(kStateDiveRise); break;
                default: RequestState(kStateLavaIntro); break;
            }
            // The index moves on after the choice has been made and wraps from 3 to 0, so the four
            // attacks repeat in order.
            m_attackIndex = m_attackIndex >= 3 ? 0 : m_attackIndex + 1;
            // Cleared only after the wait above has used it; from now on a new set of piles does
            // not see the old signal.
            m_quickReveal = false;
            break;
        }
        case kStateDefeat: {
            const qzVec3 v = Velocity();
            // The test for sideways speed makes this happen once: stopping the boss also ends the
            // condition. After 2.5 s it is stopped even if it has not landed.
            if ((t > 2.5f || (OnGround() && v.y <= 0.0f)) && v.x != 0.0f) {
                SetVelocity(0.0f, 0.0f);
                ReleaseEssence();
            }
            if (HasDeathDelayElapsed(-1)) RequestState(kStateDefeatLanded);
            break;
        }
        case kStateStandingGuest: FaceNearestPlayer(0.0f); break;
        case kStateOffScreen: {
            const qzSpawnManager* spawns = env->m_pSpawnManager;
            if (spawns && spawns->GetSpawnBox().ContainsPoint(m_homePosition)) RequestState(kStateIntroLine);
            break;
        }
        case kStateIntroLine: {
            const int32_t player = int32_t(PlayerSave::ActiveSlot().uPlayerType);
            // Player type 3 gets a dialogue before the jump unless the intro is skipped;
            // m_stateAfterDialogue then leads back to the same jump.
            const int32_t next = player == 3 && !m_skipIntro ? int32_t(kStateDialogue) : int32_t(kStateIntroJump);
            DialogueManager& dialogue = DialogueManager::Get();
            if (t > 1.0f && !m_introStarted) {
                m_introStarted = true;
                if (m_skipIntro) {
                    RequestState(next);
                } else {
                    // Its line may be the session's first: the dialogue is set up on demand.
                    m_lineStarted = dialogue.InitIfNeeded() && dialogue.Start(kIntroLine, true);
                }
            }
            PlayerUtil::WalkAllPlayersToX(true, BossSpawn::kIntroWalk);
            // A line that could not be started does not hold up the fight: m_lineStarted stays
            // false and the boss moves on at once.
            if (m_introStarted && !m_skipIntro && (!m_lineStarted || dialogue.IsFinished())) {
                PlayerUtil::ClearAllPlayersForcedInput();
                RequestState(next);
            }
            break;
        }
        case kStateIntroJump:
            if (Velocity().y < 0.0f) Play("blockDrop", -1);
            // The first 0.1 s is ignored, since a boss that has only just left the floor may still
            // count as grounded.
            if (t > 0.1f && OnGround()) RequestState(kStateIntroLanding);
            break;
        case kStateIntroLanding:
            if (t > 0.3f) RequestState(kStateIntroRoar);
            break;
        case kStateIntroRoar:
            // The roar runs on a clock: music at 0.1 s, the health bar at 0.5 s and the fight at
            // 1.3 s, while the hidden layer sinks throughout.
            if (m_stateMachine.HasStateTimeCrossed(0.1f)) {
                if (tqWorld* world = tqWorld::TryGet()) {
                    world->StopMusic();
                    world->PlayMusic(kMusic);
                }
            }
            BossSpawn::SinkHiddenLayer(*this, m_hiddenLayerPos.y, kHiddenLayerLow, kHiddenLayerSpeed);
            PlaceHiddenLayer();
            if (m_stateMachine.HasStateTimeCrossed(0.5f)) BossSpawn::ShowBossBar(*this, 0.4f);
            if (t > 1.3f) RequestState(kStateFightStart);
            break;
        case kStateDefeatLanded: {
            if (!IsRoundTableLook()) UpdateTrollMoles();
            const qzVec3 v = Velocity();
            if (OnGround() && v.x != 0.0f) {
                SetVelocity(0.0f, 0.0f);
                ReleaseEssence();
            }
            if (m_carryDelay > 0.0f) {
                m_carryDelay -= m_frameDt;
                if (m_carryDelay <= 0.0f) m_carried = true;
            }
            if (m_carried && m_pTrollMoles) {
                const qzAnimComponent* carrier = m_pTrollMoles[kCarrierMole].anim;
                // The carried boss takes its x from the carrier mole and gets a new random lift of
                // up to 0.1 each update, which makes the ride shake.
                SetPosition(qzVec3(carrier->m_position.x, m_homePosition.y + 0.2f + qzRandomRange(0.0f, 0.1f), GetPosition().z));
            }
            BossRoundTable::AwaitVictory(this, m_celebrate, kStateTableEnd, kStateStageEnd);
            break;
        }
        case kStateFightStart:
        case kStateStageEnd:
        case kStateJumpRequest:
        case kStateFlingRequest: break;
        case kStateFlung: BossRoundTable::UpdateFlungGuest(this, false, kStateFlungFall); break;
        case kStateFlungFall: BossRoundTable::UpdateFlungGuest(this, true, kStateStandingGuest); break;
        case kStateSlide: UpdateSlide(); break;
        case kStatePass: UpdatePass(); break;
        case kStatePassEnd: UpdatePassEnd(); break;
        case kStateReemerge: UpdateReemerge(); break;
        case kStateDiveRise:
        case kStateDiveFall:
        case kStateDiveLand:
        case kStateDiveWiggle:
        case kStateUnder: UpdateDive(state); break;
        case kStateRevealPiles:
        case kStateRevealUp:
        case kStateRevealLand: UpdateReveal(state); break;
        case kStateLavaIntro:
        case kStateLava: UpdateLava(state); break;
        case kStateDropJump:
        case kStateDrop:
        case kStatePunch:
        case kStatePunchPause: UpdateDrop(state); break;
        default: Enemy::OnStateUpdate(); break;
    }
}

void MoleOstrelBoss::OnStateExit() {
    // The state being left is the previous one here. Whatever a state changes in masks, filter,
    // gravity or rotation has to be put back here, or the next state inherits it.
    switch (m_stateMachine.GetPreviousState()) {
        case kStateSlide:
            m_pAnim->m_sprite.m_stencilMask = 1;
            m_combat.SetAttackMask(1);
            ShowEffect(m_pSlideSparkAnim, false);
            m_sound.StopAll();
            if (m_pBody) m_pBody->SetFilter(kCategory, kMask);
            break;
        case kStatePass:
            m_combat.SetShapeUserValue(0);
            m_pAnim->m_rotation = 0.0f;
            m_combat.SetAttackMask(1);
            break;
        case kStateUnder:
        case kStateRevealPiles:
            m_combat.SetAttackMask(1);
            m_combat.SetDefenseMask(2);
            break;
        case kStateLava:
            if (m_env->m_camera) m_env->m_camera->ClearShakes();
            if (m_pLavaShot) m_pLavaShot->SetActive(false);
            m_sound.StopAll();
            break;
        case kStateDropJump: SetGravity(kGravity); break;
        default: Enemy::OnStateExit(); break;
    }
}

// ---- The troll moles that carry the beaten boss away ----

namespace {
// Maps a mole's depth to a draw bias that is 0 between 1.0 and 1.1 and grows outside that gap:
// 1.25 gives 2 and 0.85 gives -2, the two ends of the range the moles are given.
float MoleDepthOffset(float z) {
    if (z >= 1.1f) return 2.0f * (z - 1.1f) / 0.15f;
    if (z <= 1.0f) return -2.0f * (1.0f - (z - 0.85f) / 0.15f);
    return 0.0f;
}
}  // namespace

void MoleOstrelBoss::CallTrollMoles() {
    m_molesCalled = true;
    const float L = m_roomCentre.x - ViewSize().x * 0.5f + kRoomInset;
    const qzVec3 at = GetPosition();
    ShowEffectAt(m_pWallBurstAnim, qzVec3(L, m_homePosition.y + 1.0f, at.z), "wall", 1);
    Shake(30.0f, 1.0f);
    if (qzLayerManager* layers = m_env->GetLayerManager()) {
        const int32_t index = layers->FindLayer(kHiddenLayer);
        if (index >= 0) layers->SetLayerVisible(index, false);
    }
    // Matches the carrier mole's run of 1.0 + 0.1 s below, so the boss is picked up as that mole
    // reaches it; change the two together.
    m_carryDelay = 1.1f;
    Sound(128);
    Sound(275);
    m_pTrollMoles = new TrollMole[kTrollMoles];
    const bool banked = qzFileReader::IsInData(kTrollMoleBank);
    for (int32_t i = 0; i < kTrollMoles; ++i) {
        TrollMole& mole = m_pTrollMoles[i];
        mole.anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        if (banked) {
            mole.anim->SetAnb(kTrollMoleBank);
            mole.anim->Play("run", -1, 1.0f);
        }
        AddComponent(mole.anim, true);
        // Spaces the moles about 1 apart, from 4 behind the boss onward, with up to 0.4 of
        // scatter. The same dx is used at both ends of the run, so the group keeps its shape.
        float dx = qzRandomRange(-0.4f, 0.4f) + float(i) - 4.0f;
        float extra = qzRandomRange(0.0f, 0.5f);
        const float dy = qzRandomRange(-0.1f, 0.1f);
        const float z = qzRandomRange(0.1f, 0.5f) + 0.75f;
        // The carrier gets no offset, since it has to stop exactly at the boss's x, and its time
        // is fixed while the others take 1.0 to 1.5 s.
        if (i == kCarrierMole) {
            dx = 0.0f;
            extra = 0.1f;
        }
        mole.from = qzVec3(dx + L - 6.0f, m_homePosition.y - 2.0f + dy, z);
        mole.to = qzVec3(dx + at.x, m_homePosition.y - 2.0f + dy, z);
        mole.tween.Init(qzTween::kLinear, 1.0f + extra);
        mole.tween.m_change = 1.0f;
        mole.anim->m_position = mole.from;
        mole.anim->m_sprite.m_depthBias = MoleDepthOffset(z);
    }
}

void MoleOstrelBoss::UpdateTrollMoles() {
    if (!m_molesCalled) {
        // The moles are called once the boss has come down to within 2 of its home height and 0.25
        // s have passed.
        if (GetPosition().y <= m_homePosition.y + 2.0f && m_stateMachine.GetStateTime() > 0.25f) CallTrollMoles();
        return;
    }
    bool allDone = true;
    for (int32_t i = 0; i < kTrollMoles; ++i) {
        TrollMole& mole = m_pTrollMoles[i];
        mole.tween.Advance(m_frameDt);
        qzVec3 at = qzVec3Lerp(mole.from, mole.to, mole.tween.m_value);
        at.y += qzRandomRange(0.0f, 0.05f);
        mole.anim->m_position = at;
        mole.anim->m_sprite.m_depthBias = MoleDepthOffset(at.z);
        if (!mole.tween.IsDone()) allDone = false;
    }
    // The way back starts only when the slowest mole has arrived. m_molesReturning keeps it from
    // starting again when the second run is done.
    if (!allDone || m_molesReturning) return;
    m_molesReturning = true;
    const float L = m_roomCentre.x - ViewSize().x * 0.5f + kRoomInset;
    for (int32_t i = 0; i < kTrollMoles; ++i) {
        TrollMole& mole = m_pTrollMoles[i];
        mole.anim->m_scale = qzVec3(-1.0f, 1.0f, 1.0f);
        // The return starts from where the sprite stands now, so turning round causes no jump.
        mole.from = mole.anim->m_position;
        // The targets lie 6 to 10 beyond the left edge. The carrier gets one too and draws the
        // boss along with it.
        mole.to = qzVec3(qzRandomRange(-2.0f, 2.0f) + L - 8.0f, mole.from.y, qzRandomRange(0.1f, 0.5f) + 0.75f);
        mole.tween.Init(qzTween::kQuad * 4u + qzTween::kIn, 4.0f);
        mole.tween.m_change = 1.0f;
    }
}
