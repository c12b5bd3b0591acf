/*
 * Builds the propeller boss and drives its fight, defeat and afterlife as a round-table guest. The
 * constructor assembles the figure, body, wind, deck halves and airship, and most optional pieces
 * may be missing, so later code tests for them. OnStateEnter, OnStateUpdate and OnStateExit run
 * the defeat and guest states directly and pass the rest to EnterDeck, UpdateDeck or Enemy. The
 * fan, sway and skiff helpers in between supply those states with positions and areas. m_exVariant
 * and m_laneHunt change gravity, banks and fall limits throughout, and m_pAnim can become null
 * once the boss is a guest.
 */
#include "bosses/PropellerOstrelBoss.h"

#include <cmath>

#include "bosses/BossRoundTable.h"
#include "bosses/PropellerOstrelBoat.h"
#include "bosses/PropellerOstrelDeckFloor.h"
#include "combat/Bomb.h"
#include "combat/ParticleSpawn.h"
#include "combat/Projectile.h"
#include "heroes/PlagueBomb.h"
#include "media/PaletteManager.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzParticleEffectComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"

namespace propeller_ostrel_boss {
constexpr float kDepth = 2.0f;
constexpr float kBodyGravityScale = 3.0f;
// Half sizes of the body used when the sprite has no "world_collision" rectangle: a block 2.4 wide
// and 2.4 high.
const qzVec3 kFallbackHalf(1.2f, 1.2f, 0.5f);
constexpr float kPushSpeed = 15.0f, kPushDecay = 100.0f, kPushTime = 1.0f / 6.0f;
constexpr int32_t kNoKnockbackKind = 4;
constexpr uint32_t kSineInOut = 4 * qzTween::kSine + qzTween::kInOut;
constexpr float kSwayTime = 0.8f, kSwayRange = 0.8f;
constexpr float kBounceReach = 2.0f;
// Size of the pointer arrays the skiff searches keep on the stack. Skiffs past this number in the
// root's child list are ignored rather than written beyond the array.
constexpr int32_t kMaxSkiffs = 256;
constexpr int32_t kCaughtPlayerState = 16, kReleasedPlayerState = 4;
constexpr float kGuestTalkHalfWidth = 2.0f;
constexpr const char* kGuestTalkKey = "RoundTableNPC_PRQ";
constexpr uint32_t kSparklerPowder = 4;
constexpr uint32_t kDeflectedProjectileFlag = 0x20;
}  // namespace propeller_ostrel_boss
namespace prb = propeller_ostrel_boss;

// Set by the constructor to the newest boss, and null when that boss is gone. GetSkiffLandingPoint
// is reached through it and must cope with null.
PropellerOstrelBoss* PropellerOstrelBoss::s_pInstance = nullptr;

const HitDesc PropellerOstrelBoss::kDefaultHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.1f, 0x2);
const HitDesc PropellerOstrelBoss::kContactHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);
const HitDesc PropellerOstrelBoss::kLungeHit = HitRow(2.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);
const HitDesc PropellerOstrelBoss::kBlowAwayHit = HitRow(3.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);

namespace {
// A body swap's bank is taken only if the data contains it. The fallback is returned unchecked, so
// the result can still name a bank that is not there and callers have to test it before relying on
// it.
const char* BankOf(uint32_t row, const char* fallback) {
    const char* bank = BodySwap::GetAnimBankPath(0, row);
    return bank && qzFileReader::IsInData(bank) ? bank : fallback;
}

// Returns a hidden component even when the bank is missing; GetBank() is then null and must be
// tested before a sequence is played. With sync 0 the part has no parent, so its m_position is
// moved by hand, as the death parts need. The caller still has to add it to the entity.
qzAnimComponent* SideAnim(qzEntity* owner, const char* bank, const char* sequence, float depth, uint8_t sync) {
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (qzFileReader::IsInData(bank)) {
        anim->SetAnb(bank);
        if (sequence) anim->Play(sequence, -1, 1.0f);
    }
    anim->m_localOffset = qzVec3(0.0f, 0.0f, depth);
    if (sync) anim->SetParent(&owner->m_transform, sync);
    anim->SetVisible(false);
    return anim;
}

// The flying skiffs among the root's children, in list order.
uint32_t Skiffs(qzEnv* env, qzEntity** out) {
    // Counts up to kMaxSkiffs living skiffs into out, which must have room for that many. Dead
    // children are skipped because they can still be in the list.
    uint32_t count = 0;
    env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (count < uint32_t(prb::kMaxSkiffs) && !child->IsDead() && child->m_objectType == OBJECTTYPE_FLYING_SKIFF) {
            out[count++] = child;
        }
    });
    return count;
}
}  // namespace

// The order matters: the animation comes first because the body may be cut from its rectangle and
// the combat core is given it, and the anchors are taken before a round-table look moves the boss.
// AddComponent gets false for components that are members of the boss and true for those made with
// new.
PropellerOstrelBoss::PropellerOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("PropellerOstrelBoss", env, spawnPoint, position) {
    m_objectType = kObjectType;
    m_cullMode = 0;
    s_pInstance = this;
    m_palette = kPalette;
    // Gives all four tweens a valid curve and duration at once, so a state that reads one before
    // starting its own finds 0 to 1 over a second.
    for (qzTween* tween : {&m_introTween, &m_moveTweenX, &m_moveTweenY, &m_swayTween}) StartTween(*tween, qzTween::kLinear, 1.0f);
    m_stateMachine.RequestState(kStateWaitCamera);
    // Player types 2 and 3 get the other variant of the fight, which begins with pattern 1 and has
    // a second bank for the air.
    const int32_t playerType = int32_t(PlayerSave::ActiveSlot().uPlayerType);
    m_exVariant = playerType == 2 || playerType == 3;
    m_pattern = m_exVariant ? 1 : 0;

    const char* bank = BankOf(kBankRow, kBank);
    const bool banked = qzFileReader::IsInData(bank);
    if (banked) {
        AddWorldAnim(bank, prb::kDepth);
        m_pAnim->Play("flyingIdle", -1, 1.0f);
    } else {
        LogLevelNode(spawnPoint, "PropellerOstrelBoss: the bank \"%s\" is not in the data; the boss has no look", bank);
        // Stands in for the missing figure: a component without a bank keeps m_pAnim valid, so
        // code that dereferences it still works while Play and AnimFinished skip the sequences.
        m_pAnim = SideAnim(this, kBank, nullptr, prb::kDepth, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        m_pAnim->SetVisible(true);
        AddComponent(m_pAnim, true);
    }
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    // Looked up once and shared by the figure and both death parts, so pieces that fly off match
    // the body. Without a palette manager they keep the sprite's own colours.
    qzTexture* const palette = palettes ? palettes->GetPalette(kPalette, true) : nullptr;
    if (palette) m_pAnim->m_sprite.m_palette = palette;
    const uint8_t follow = qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale;
    if (m_exVariant) {
        m_pAirAnim = SideAnim(this, BankOf(kAirBankRow, kAirBank), "flyingIdle", prb::kDepth, follow);
        AddComponent(m_pAirAnim, true);
    }

    qzPhysicsCharacter* body;
    if (banked && m_pAnim->FindPropertyByName("world_collision")) {
        body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld,
                                                  nullptr, prb::kBodyGravityScale, 0);
    } else {
        body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, prb::kFallbackHalf, this, prb::kBodyGravityScale, 0, true);
    }
    body->SetFilter(kCategory, kMask);
    body->m_pContactListener = this;
    m_pBody = body;
    AttachPhysics(body);
    SetPosition(position);

    // The seated look follows the boss's scale but not its position, so it stays where it is put
    // here: 1.6 above the bottom of the room and 7 further along z. From here on in the
    // constructor, a non-null m_pEatingAnim means the round-table look.
    if ((m_enemyFlags & kFlagFrozen) || BossRoundTable::s_instance) {
        m_pEatingAnim = SideAnim(this, BankOf(kEatingBankRow, kEatingBank), "idle", 0.0f, qzRenderComponent::kSync_Scale);
        const qzBox room = Room();
        m_pEatingAnim->m_position =
            qzVec3(position.x, room.m_centre.y - room.m_halfExtents.y + 1.6f, position.z + 7.0f);
        m_pEatingAnim->SetVisible(true);
        AddComponent(m_pEatingAnim, true);
    }

    m_combat.Init(env, m_pAnim, env->m_bTwoPlayer ? kTwoPlayerHealth : kHealth, 2, 1);
    m_combat.SetAttack(kDefaultHit);
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);
    m_enemyFlags |= kFlags;
    m_dropsEssence = true;
    m_stateAfterDialogue = kStateFlyToStart;

    // The anchors stand about the node the boss was placed on, before a round-table look moves it to the table.
    m_spawnPoint = position;
    // Two high anchors far out and two low ones nearer in. For a node at (100, 10) the high ones
    // are at x 84 and 116, y 21, and the low ones at x 92 and 108, y 12.3. The low height also
    // sets the limit for falling off the deck in OnStateUpdate.
    m_anchorHighLeft = m_spawnPoint + qzVec3(-16.0f, 11.0f, 0.0f);
    m_anchorHighRight = m_spawnPoint + qzVec3(16.0f, 11.0f, 0.0f);
    m_anchorLowRight = m_spawnPoint + qzVec3(8.0f, 2.3f, 0.0f);
    m_anchorLowLeft = m_spawnPoint + qzVec3(-8.0f, 2.3f, 0.0f);
    m_skipIntro = (spawnPoint && spawnPoint->m_objectValues[0] >= 1.0f) || env->m_mode == 3;
    if (m_pEatingAnim) {
        const qzBox room = Room();
        m_spawnPoint = qzVec3(room.m_centre.x, position.y + 1.6f, position.z);
        SetPosition(m_spawnPoint);
    }

    m_windSource.m_maxSpeed = 30.0f;
    m_windSource.m_strength = 190.0f;
    AddComponent(&m_windSource, false);
    // Without their bank the boss blows unseen.
    const bool sparkles = qzFileReader::IsInData(ParticleSpawn::kSparkleBank);
    // Both effects are created silent and stay so until SetParticlesOn. Either pointer may remain
    // null, which the code using them has to allow.
    for (qzParticleEffectComponent** particles : {&m_fanParticles, &m_windParticles}) {
        if (!sparkles) break;
        *particles = ParticleSpawn::PickupSparkle(env, m_fanHalfExtents.x, m_fanHalfExtents.y);
        if (!*particles) continue;
        (*particles)->StoreOffset(qzVec3(0.0f, 0.0f, kParticleDepth));
        (*particles)->SetParent(&m_transform, qzRenderComponent::kSync_Position);
        (*particles)->StopEmission();
        AddComponent(*particles, true);
    }

    // The deck: both halves belong to the root, so a boss rebuilt after a retry finds new ones.
    const qzSpawnManager* points = env->m_pSpawnManager;
    const char* names[2] = {kFloorLeft, kFloorRight};
    for (int32_t i = 0; i < 2; ++i) {
        // A stage without a named point simply gets no floor there, and that entry of m_pFloors is
        // left as it was.
        const qzNamedPoint* point = points ? points->FindNamedPoint(names[i]) : nullptr;
        if (!point) continue;
        const qzVec3 at = point->m_position;
        m_pFloors[i] = new PropellerOstrelDeckFloor(env, qzVec3(at.x - (i == 1 ? 0.005f : 0.0f), at.y - 0.001f, 0.09f));
        qzEntity::AddChild(env->GetRootEntity(), m_pFloors[i]);
    }

    if (qzFileReader::IsInData(PropellerOstrelBoat::kBank)) {
        // Made with a null spawn point, which is how the ship knows it belongs to a boss. The root
        // holds it as a child and the boss keeps a reference, so use GetShip instead of assuming
        // it is still alive.
        auto* ship = new PropellerOstrelBoat(env, nullptr, position + qzVec3(0.0f, 7.0f, 11.0f), m_pEatingAnim ? 1 : 0);
        ship->m_cullMode = 0;
        qzEntity::AddChild(env->GetRootEntity(), ship);
        qzEntityRef::Set(&m_pShip, ship);
    } else {
        LogLevelNode(spawnPoint, "PropellerOstrelBoss: no \"%s\" in the data; the fight has no airship", PropellerOstrelBoat::kBank);
    }

    // The propeller and the rose wait hidden without a parent, because after the defeat they
    // travel on their own velocities while the boss falls another way.
    m_pDeathPropeller = SideAnim(this, bank, nullptr, prb::kDepth, 0);
    m_pDeathRose = SideAnim(this, bank, nullptr, prb::kDepth, 0);
    for (qzAnimComponent* part : {m_pDeathPropeller, m_pDeathRose}) {
        if (palette) part->m_sprite.m_palette = palette;
        AddComponent(part, true);
    }

    m_knockback.m_pPhysics = body;
    m_knockback.m_pEnv = env;
    m_knockback.m_decay = 0.5f;
    AddComponent(&m_knockback, false);
    m_deathFlash.Attach(this, playerType);
    m_silhouette.m_pEntity = this;
    // The silhouette holds its own pointer to the figure, so OnStateEnter has to clear it when the
    // figure is retired.
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    FaceLeft();
    ApplyChallengeHealth();
    CreateCharacter();
}

PropellerOstrelBoss::~PropellerOstrelBoss() {
    // Cleared only if it still points here, since a boss built later may already have replaced it.
    // The components removed below are members of the boss, so they must leave the component list
    // before their memory goes.
    if (s_pInstance == this) s_pInstance = nullptr;
    m_windSource.Unregister();
    RemoveComponent(&m_windSource);
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_knockback);
    RemoveComponent(&m_deathFlash);
}

// ---- Small operations ----

PropellerOstrelBoat* PropellerOstrelBoss::GetShip() const {
    // A ship that is dead but still referenced counts as gone, so callers need just one null test.
    qzEntity* ship = m_pShip.Get();
    return ship && !ship->IsDead() ? static_cast<PropellerOstrelBoat*>(ship) : nullptr;
}

// The camera's bounds at the boss's own position, depth included. Without a camera the box is a
// default one, so positions derived from it mean nothing then.
qzBox PropellerOstrelBoss::Room() const {
    if (!m_env->m_camera) return qzBox();
    return m_env->m_camera->GetBoundsAt(GetPosition(), true);
}

// Writes the value directly, so callers multiply kGravity by m_gravityScale themselves. Without a
// character body this and SetVelocity do nothing.
void PropellerOstrelBoss::SetGravity(float g) {
    if (qzPhysicsCharacter* body = m_pBody ? m_pBody->AsCharacter() : nullptr) body->m_gravity.y = g;
}

void PropellerOstrelBoss::SetVelocity(float x, float y) {
    if (qzPhysicsCharacter* body = m_pBody ? m_pBody->AsCharacter() : nullptr) body->SetVelocity(x, y, 0.0f);
}

qzVec3 PropellerOstrelBoss::Velocity() const {
    const qzPhysicsCharacter* body = m_pBody ? m_pBody->AsCharacter() : nullptr;
    return body ? body->GetVelocity() : qzVec3();
}

bool PropellerOstrelBoss::OnGround() const { return m_pBody && m_pBody->IsGrounded(); }

// Without a bank this does nothing, so states can ask for sequences without testing for the
// figure's data first. m_pAnim itself must not be null.
void PropellerOstrelBoss::Play(const char* sequence, int32_t loops, float rate, bool restart) {
    if (m_pAnim->GetBank()) m_pAnim->Play(sequence, loops, rate, restart);
}

// Answers true when there is no bank, so a state that waits for its sequence to end moves on
// instead of waiting for ever.
bool PropellerOstrelBoss::AnimFinished() const { return !m_pAnim->GetBank() || !m_pAnim->IsPlaying(); }

void PropellerOstrelBoss::Sound(int32_t id) { m_sound.Play(0, id); }

// The hit rows are static and shared, so they cannot name this boss. The source is written after
// SetAttack has installed the row; the other way round it could be overwritten.
void PropellerOstrelBoss::SetHit(const HitDesc& desc) {
    m_combat.SetAttack(desc);
    m_combat.GetAttackHitInfo().desc.source = this;
}

// Runs from 0 to 1 whatever it is used for; callers scale the value to their own range, as
// UpdateSway does.
void PropellerOstrelBoss::StartTween(qzTween& tween, uint32_t curve, float duration) {
    tween.m_start = 0.0f;
    tween.m_change = 1.0f;
    tween.Init(curve, duration);
}

// A target exactly level with the boss turns it right.
void PropellerOstrelBoss::FaceX(float x) {
    if (x >= GetPosition().x) FaceRight();
    else FaceLeft();
}

// ---- Lanes and skiffs ----

float PropellerOstrelBoss::GetLaneX(int32_t lane) const {
    // Spreads lanes 0 to 5 evenly across the lower room, leaving kLaneInset free at both ends.
    // With a centre of 100, a half width of 20 and, say, an inset of 2, the lanes run from 82 to
    // 118 and lane 2 lies at 96.4. The index is not clamped, and m_lowerRoom must have been set.
    const float a = m_lowerRoom.m_centre.x - m_lowerRoom.m_halfExtents.x + kLaneInset;
    const float b = m_lowerRoom.m_centre.x + m_lowerRoom.m_halfExtents.x - kLaneInset;
    return a + (b - a) * float(lane) / 5.0f;
}

qzEntity* PropellerOstrelBoss::FindRightmostSkiff() const {
    // The strict comparison keeps the first skiff in list order when two share an x. The result is
    // null when no skiff is flying, here and in the leftmost search.
    qzEntity* skiffs[prb::kMaxSkiffs];
    const uint32_t count = Skiffs(m_env, skiffs);
    qzEntity* best = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (!best || skiffs[i]->GetPosition().x > best->GetPosition().x) best = skiffs[i];
    }
    return best;
}

qzEntity* PropellerOstrelBoss::FindLeftmostSkiff() const {
    qzEntity* skiffs[prb::kMaxSkiffs];
    const uint32_t count = Skiffs(m_env, skiffs);
    qzEntity* best = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (!best || skiffs[i]->GetPosition().x < best->GetPosition().x) best = skiffs[i];
    }
    return best;
}

qzEntity* PropellerOstrelBoss::FindSkiffBelowViewTop(float margin) const {
    // Picks the highest skiff that is at least margin below the top of the view. With a view
    // centred at y 10, a half height of 8 and a margin of 4.8 the limit is 13.2, so of skiffs at
    // 12, 13 and 14 the one at 13 wins. There is no lower limit, so a skiff under the view can be
    // chosen. Ties go to the later one in the list.
    if (!m_env->m_camera) return nullptr;
    const qzBox view = m_env->m_camera->GetViewRect();
    const float top = view.m_centre.y + view.m_halfExtents.y - margin;
    qzEntity* skiffs[prb::kMaxSkiffs];
    const uint32_t count = Skiffs(m_env, skiffs);
    qzEntity* best = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const float y = skiffs[i]->GetPosition().y;
        if (y <= top && (!best || y >= best->GetPosition().y)) best = skiffs[i];
    }
    return best;
}

void PropellerOstrelBoss::GetSkiffLandingPoint(qzVec3& out) {
    // Without a boss out is left untouched, so callers should fill it beforehand. With no suitable
    // skiff the point is kLandingRise above the view's centre, or above the boss if there is no
    // camera.
    const PropellerOstrelBoss* boss = s_pInstance;
    if (!boss) return;
    if (const qzEntity* skiff = boss->FindSkiffBelowViewTop(4.8f)) {
        out = skiff->GetPosition();
        return;
    }
    const qzGameCamera* camera = boss->m_env->m_camera;
    out = (camera ? camera->GetViewRect().m_centre : boss->GetPosition()) + qzVec3(0.0f, kLandingRise, 0.0f);
}

// ---- Fan, sway and banks ----

bool PropellerOstrelBoss::IsPlayerBouncingOnTop(const Player* player) const {
    // The player must be in a bounce attack, above the boss's origin and less than 2 units to
    // either side; exactly 2 does not count.
    if (!player) return false;
    const qzVec3 at = player->GetPosition(), me = GetPosition();
    return at.y > me.y && player->IsBounceAttacking() && std::fabs(at.x - me.x) < prb::kBounceReach;
}

bool PropellerOstrelBoss::IsAnyPlayerBouncingOnTop() const {
    for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
        if (IsPlayerBouncingOnTop(PlayerUtil::GetPlayerActive(i))) return true;
    }
    return false;
}

// Starts the sway in the middle of its range, so the boss does not jump sideways. The tween is
// moved to the time at which the curve reaches 0.5, and there the offset is 2 * 0.8 * 0.5 - 0.8 =
// 0. Time and value are both set so that the next Advance goes on from that point.
void PropellerOstrelBoss::ResetSway() {
    m_swayFlip = false;
    m_swayOffset = 0.0f;
    StartTween(m_swayTween, prb::kSineInOut, prb::kSwayTime);
    const float t = m_swayTween.FindTimeForValue(0.5f, 1.0f / 60.0f);
    m_swayTween.m_t = t;
    m_swayTween.m_value = m_swayTween.m_previous = 0.5f;
}

// Turns the tween's 0 to 1 into an offset, with every second pass mirrored. At a value of 0.25 a
// forward pass gives -0.4 and a mirrored one 0.4. A forward pass ends at 0.8 and the mirrored one
// begins there, which keeps the motion unbroken when the flag flips.
void PropellerOstrelBoss::UpdateSway() {
    m_swayTween.Advance(m_frameDt);
    if (m_swayTween.IsDone()) {
        StartTween(m_swayTween, prb::kSineInOut, prb::kSwayTime);
        m_swayFlip = !m_swayFlip;
    }
    const float v = m_swayTween.m_value;
    m_swayOffset = m_swayFlip ? prb::kSwayRange - 2.0f * prb::kSwayRange * v : 2.0f * prb::kSwayRange * v - prb::kSwayRange;
}

// Starts with a box around the fan point and stretches one side of it by m_fanReach. With the fan
// at (10, 5), half sizes 0.4 and 1.2, blowing right with a reach of 8, it covers x 9.6 to 18.4 and
// y 3.8 to 6.2. Without a bank the boss's position, plus the stored offset, serves as the fan
// point.
qzBox PropellerOstrelBoss::GetFanBox() const {
    qzVec3 offset;
    m_pAnim->LoadOffset(offset);
    const qzVec3 p = GetPosition() + (m_pAnim->GetBank() ? m_pAnim->GetPropertyPoint("fan_pos") : qzVec3()) + offset;
    const float hx = std::fabs(m_fanHalfExtents.x), hy = std::fabs(m_fanHalfExtents.y);
    float left = p.x - hx, right = p.x + hx, bottom = p.y - hy, top = p.y + hy;
    switch (m_fanDirection) {
        case kFanUp: top += m_fanReach; break;
        case kFanRight: right += m_fanReach; break;
        case kFanDown: bottom -= m_fanReach; break;
        default: left -= m_fanReach; break;
    }
    qzBox box;
    box.SetMin(qzVec3(left, bottom, -5.0f));
    box.SetMax(qzVec3(right, top, 5.0f));
    return box;
}

// Signed distance from the boss's position, not from the fan point, to the stream's far edge:
// negative when blowing left or down. AimFan depends on that sign.
float PropellerOstrelBoss::GetFanReach() const {
    const qzBox box = GetFanBox();
    const qzVec3 at = GetPosition();
    switch (m_fanDirection) {
        case kFanUp: return box.m_centre.y + box.m_halfExtents.y - at.y;
        case kFanRight: return box.m_centre.x + box.m_halfExtents.x - at.x;
        case kFanDown: return box.m_centre.y - box.m_halfExtents.y - at.y;
        default: return box.m_centre.x - box.m_halfExtents.x - at.x;
    }
}

// Makes the box wide across the stream and thin along it. It reads m_fanDirection, so call it
// again after changing the direction and before using GetFanBox.
void PropellerOstrelBoss::SetFanExtents() {
    const bool vertical = m_fanDirection == kFanUp || m_fanDirection == kFanDown;
    m_fanHalfExtents = vertical ? qzVec3(1.2f, 0.4f, 0.0f) : qzVec3(0.4f, 1.2f, 0.0f);
}

// Call it again whenever the boss moves, turns or changes its reach, since the wind's area is a
// box in the world that is set only here. m_windReversed turns the push into a pull but leaves the
// area in place.
void PropellerOstrelBoss::AimFan() {
    float x = IsFacingRight() ? 1.0f : -1.0f;
    if (m_windReversed) x = -x;
    m_windSource.m_direction = qzVec3(x, 0.0f, 0.0f);
    m_windSource.SetArea(GetFanBox());
    if (!m_windParticles) return;
    // From the fan point to the stream's far edge; a pulling stream blows from that edge back to the boss.
    const qzVec3 fan = m_pAnim->GetBank() ? m_pAnim->GetPropertyPoint("fan_pos") : qzVec3();
    // GetFanReach measures from the boss, so the fan's own offset comes off: a reach of 8.9 with
    // the fan at 0.5 leaves 8.4 of stream.
    const float e = GetFanReach() - fan.x;
    const float speed = m_windSource.m_maxSpeed;
    qzVec3 offset(fan.x, fan.y, kParticleDepth);
    // The particle speed is a share of the wind's: at a maximum of 30 a blowing stream sends them
    // at 21 and a pulling one at 36. For the pull the emitter moves to the far edge, and the
    // length and direction code are turned round to match.
    if (!m_windReversed) {
        ParticleSpawn::SetEmissionDirection(m_windParticles, x * 0.7f * speed, 0.0f, 0.0f, uint32_t(m_fanDirection), e);
    } else {
        offset.x += e;
        ParticleSpawn::SetEmissionDirection(m_windParticles, x * 1.2f * speed, 0.0f, 0.0f, m_fanDirection == kFanRight ? 3u : 1u, -e);
    }
    m_windParticles->StoreOffset(offset);
}

// Accepts null because the effects may not exist. Switching on attaches the particles to the boss
// again, which is needed after LeaveWindParticles has detached them. A frame rate of 0 or less
// keeps the renderer's own.
void PropellerOstrelBoss::SetParticlesOn(qzParticleEffectComponent* particles, bool on, float frameRate) {
    if (!particles) return;
    if (!on) {
        particles->StopEmission();
        return;
    }
    if (frameRate > 0.0f) {
        if (qzParticleModule* renderer = particles->FindEmitter(kParticleNode_AnimRenderer)) renderer->m_framesPerSecond = frameRate;
    }
    particles->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    particles->ResumeEmission();
}

// Attaching first brings the effect to the boss's current position; detaching then leaves it
// there, so the stream does not trail along when the boss moves on.
void PropellerOstrelBoss::LeaveWindParticles() {
    if (!m_windParticles) return;
    m_windParticles->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    m_windParticles->SetParent(nullptr, 0);
}

// Swaps the figure's bank beneath the sequence it is playing. It does nothing outside the variant
// or when the wanted bank is already in use, so it can be called repeatedly.
void PropellerOstrelBoss::SetAirBank(bool air) {
    if (!m_exVariant || air == m_airBank) return;
    m_airBank = air;
    // The sequence belongs to the bank it came from: find the one of the same name in the other bank.
    const uint32_t hash = m_pAnim->GetSequenceHash();
    const bool playing = m_pAnim->GetSequence() != nullptr;
    const char* bank = air ? BankOf(kAirBankRow, kAirBank) : BankOf(kBankRow, kBank);
    if (!qzFileReader::IsInData(bank)) return;
    m_pAnim->SetAnb(bank);
    if (playing) m_pAnim->m_pSequence = m_pAnim->GetBank()->FindSequence(hash);
}

// Chooses bank and sequence by whether the boss touches the ground at this moment. The sequence is
// exchanged directly instead of through Play, so no restart is requested; a name missing from the
// bank leaves the current one.
void PropellerOstrelBoss::SelectGroundAirSequence(const char* ground, const char* air) {
    if (!m_exVariant) return;
    const bool airborne = !OnGround();
    SetAirBank(airborne);
    if (!m_pAnim->GetBank()) return;
    if (qzAnbSequenceNode* sequence = m_pAnim->GetBank()->FindSequenceByName(airborne ? air : ground)) {
        m_pAnim->m_pSequence = sequence;
    }
}

// ---- Combat ----

uint32_t PropellerOstrelBoss::GetHitResponse(const HitInfo& hit) {
    // Asking for the response can change things: the boss may raise its guard or set off a bomb
    // here. The guards are tried first, then bombs, then the defeat check, and whatever is left
    // goes to Enemy.
    const qzEntity* source = hit.desc.source;
    const int32_t state = GetState();
    const bool facingRight = !IsFacingLeft();
    const float x = GetPosition().x;
    const float bodyY = m_pBody ? m_pBody->GetPosition().y : GetPosition().y;
    const bool sparkler = source && source->m_objectType == PlagueBomb::kObjectType &&
                          uint32_t(static_cast<const PlagueBomb*>(source)->m_powder) == prb::kSparklerPowder;
    // This guard covers low hits of the catch kind, outside the two lunge states. A bomb with
    // sparkler powder gets past it.
    if (hit.desc.attackKind == int32_t(kCatchHitType) && !sparkler && hit.origin.y < bodyY + kLowHitRise &&
        state != kStateLunge && state != kStateLungeEnd) {
        const float t = facingRight ? hit.origin.x - kGuardReach : hit.origin.x + kGuardReach;
        if (m_blocking && x > t && !facingRight) return kHitWantsSparks;
        if (x < t && facingRight) return kHitWantsSparks;
        const bool facesHit = facingRight ? hit.origin.x >= x : hit.origin.x <= x;
        // A boss that may block but is not yet doing so raises its guard in answer to this very
        // hit, so the first frontal blow is stopped too. OnStateEnter clears m_canBlock, so a
        // state has to allow blocking again after it is entered.
        if (!m_blocking && m_canBlock && facesHit) {
            m_blocking = true;
            Play("block", -1);
            return kHitWantsSparks;
        }
    }
    // A projectile carrying the deflected flag skips the stab guard below, even when it comes from
    // the front.
    const bool deflected = source && source->m_objectType == OBJECTTYPE_PROJECTILE &&
                           (static_cast<const Projectile*>(source)->m_flags & prb::kDeflectedProjectileFlag);
    if (hit.desc.attackKind == int32_t(kStabHitType) && !deflected) {
        // A hit at exactly the boss's x counts as frontal whichever way it faces.
        const bool fromFront = facingRight ? hit.origin.x >= x : hit.origin.x <= x;
        if (m_blocking && fromFront) return kHitBlocked;
        if (!m_blocking && m_canBlock && fromFront) {
            m_blocking = true;
            Play("block", -1);
            return kHitBlocked;
        }
    }
    // The hit carries its source as const, but the bomb has to be altered, hence the cast. While
    // bombs are deflected, one below the boss is made to explode and does no damage; the state
    // test avoids restarting an explosion already under way. Other bombs count only if
    // m_bHitByPlayerBomb is set.
    if (source && source->m_objectType == OBJECTTYPE_BOMB) {
        auto* bomb = const_cast<Bomb*>(static_cast<const Bomb*>(source));
        if (m_deflectBombs && GetPosition().y > bomb->GetPosition().y) {
            if (bomb->GetState() != Bomb::kStateExploding) bomb->m_stateMachine.RequestState(Bomb::kStateExploding);
            bomb->m_bStruck = false;
            return 0;
        }
        if (!bomb->m_bHitByPlayerBomb) return 0;
    }
    if (m_defeated) return 0;
    return Enemy::GetHitResponse(hit);
}

void PropellerOstrelBoss::OnDamaged(HitInfo& hit) {
    // Stays set until the end of OnStateUpdate, so the state code has one update in which to react
    // to the hit.
    m_wasHit = true;
    if (hit.desc.attackKind != prb::kNoKnockbackKind) {
        // Speed and decay share a sign so that the push points away from the hit: from the right
        // it is -15 with a decay of -100. Attack kind 4 hurts without pushing.
        const float s = IsHitFromRight(hit) ? -1.0f : 1.0f;
        m_knockback.Start(s * prb::kPushSpeed, prb::kPushTime, s * prb::kPushDecay);
    }
    Enemy::OnDamaged(hit);
}

void PropellerOstrelBoss::OnAttackLanded(CombatCore* victim, uint32_t flags) {
    // The timer starts only from zero, so a stab that lands on a second target while it is running
    // does not set it back.
    if (GetState() == kStateStab && m_stabEndTimer == 0.0f) m_stabEndTimer = 0.1f;
    Enemy::OnAttackLanded(victim, flags);
}

// ---- Defeat and round table ----

void PropellerOstrelBoss::MoveFlyingPart(qzAnimComponent*& anim, qzVec3& velocity, float fall, float depthRate,
                                         float lowest) {
    // The part may be gone already, since UpdateDying deletes it and nulls the pointer.
    if (!anim) return;
    const float dt = m_frameDt;
    anim->m_position = anim->m_position + velocity * dt;
    // Slides the part along z until it reaches lowest. The propeller starts at 2 and goes down to
    // -6 at 3.5 a second, which takes about 2.3 seconds.
    if (depthRate > 0.0f) anim->m_localOffset.z = std::max(lowest, anim->m_localOffset.z - depthRate * dt);
    if (fall > 0.0f) {
        // Gravity applies after the move, and the part makes a quarter turn once it stops rising.
        // The rose leaves at 28 and loses 60 a second, so it tips over after roughly 0.47 seconds.
        velocity.y -= fall * dt;
        if (velocity.y <= 0.0f) anim->m_rotation = IsFacingLeft() ? kPi / 2.0f : -kPi / 2.0f;
    }
}

void PropellerOstrelBoss::StartDefeatSweat() {
    // Without its bank the boss is beaten dry.
    if (m_defeatSweat || !qzFileReader::IsInData(ParticleSpawn::kSweatParticleBank)) return;
    // The offset depends on the facing, so the boss must be turned before this is called. The
    // pointer is kept both to prevent a second burst and so that kStateTableEnd can stop the
    // emission.
    m_defeatSweat = ParticleSpawn::SweatBurst(m_env, m_transform.m_scale.x, kDefeatSweatDepth);
    if (!m_defeatSweat) return;
    // Synced once, then left standing: the boss flies off without it.
    m_defeatSweat->StoreOffset(qzVec3(ApplyFacing(0.5f), 0.5f, 0.0f));
    m_defeatSweat->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    m_defeatSweat->SetParent(nullptr, 0);
    m_defeatSweat->ResumeEmission();
    AddComponent(m_defeatSweat, true);
}

// Runs for both stages of the defeat. Before the death delay is over the parts also slide in depth
// and the landing releases the essence; afterwards they just fly on until they are removed.
void PropellerOstrelBoss::UpdateDying(bool defeated) {
    if (defeated) {
        MoveFlyingPart(m_pDeathPropeller, m_propellerVelocity, 0.0f, 0.0f, 0.0f);
        MoveFlyingPart(m_pDeathRose, m_roseVelocity, 40.0f, 0.0f, 0.0f);
        // Parts that have left the view go for good.
        for (qzAnimComponent** part : {&m_pDeathPropeller, &m_pDeathRose}) {
            if (*part && m_env->m_camera && !m_env->m_camera->IsPointInView(GetPosition(), 5.0f)) {
                // The part leaves the component list before it is deleted, and the pointer is
                // nulled because MoveFlyingPart tests it on the next update.
                RemoveComponent(*part);
                delete *part;
                *part = nullptr;
            }
        }
    } else {
        MoveFlyingPart(m_pDeathPropeller, m_propellerVelocity, 0.0f, 3.5f, -6.0f);
        MoveFlyingPart(m_pDeathRose, m_roseVelocity, 60.0f, 2.5f, -4.0f);
    }
    const qzVec3 v = Velocity();
    // The launch sets an upward speed of 27, and the test on v.y keeps that first moment on the
    // ground from counting as a landing. In the first stage the boss must also still be moving
    // sideways; the landing sets its speed to zero, so the essence is not released again on the
    // next update.
    if (OnGround() && v.y <= 0.0f && (defeated || v.x != 0.0f)) {
        if (!defeated) ReleaseEssence();
        if (!m_pAnim->IsSequence("deathLand")) {
            Play("deathLand", 1);
            Sound(193);
        }
        SetVelocity(0.0f, 0.0f);
    }
    // IsNewFrame limits the sound to the update in which frame 2 appears; without it the sound
    // would repeat for as long as that frame is shown.
    if (m_pAnim->IsSequence("deathLand") && m_pAnim->IsPlaying() && m_pAnim->IsNewFrame() && m_pAnim->GetFrameIndex() == 2) {
        Sound(129);
    }
}

// The states that can run without m_pAnim. A state added here must not touch the figure, since
// OnStateEnter and OnStateUpdate let it through when the pointer is null.
bool PropellerOstrelBoss::IsGuestState(int32_t state) {
    return state == kStateTableEnd || state == kStateFlingRequest || state == kStateStandingGuest ||
           state == kStateFlung || state == kStateFlungFall;
}

void PropellerOstrelBoss::OnStateEnter() {
    const int32_t state = GetState();
    // The room retires a beaten guest's fighting figure; from then on it is only ever a guest.
    if (!m_pAnim) {
        // The silhouette's copy of the pointer goes too, or it would refer to a figure that no
        // longer exists. Any state that needs the figure is turned into the standing guest.
        m_silhouette.m_pAnim = nullptr;
        if (!IsGuestState(state)) {
            RequestState(kStateStandingGuest);
            return;
        }
    }
    // Blocking does not carry over from one state to the next; EnterDeck and UpdateDeck run after
    // this and may allow it again.
    m_blocking = m_canBlock = false;
    tqEnv* env = static_cast<tqEnv*>(m_env);
    switch (state) {
        case kStateDefeat: {
            SpawnEssence();
            Play("deathLoop", -1);
            m_collapseTimer = m_shipDelayTimer = 0.0f;
            // The ship may be missing or dead. Its firing stops with the boss, and at the round
            // table it also begins to sink at once.
            if (PropellerOstrelBoat* ship = GetShip()) {
                ship->SetFiring(false, 0.0f);
                ship->m_keepAfterLeaving = false;
                if (IsRoundTableLook()) ship->StartSinking();
            }
            m_combat.m_bIgnoreHits = 1;
            m_defeated = true;
            m_combat.SetAttackMask(0);
            m_windSource.Unregister();
            SetParticlesOn(m_fanParticles, false);
            SetParticlesOn(m_windParticles, false);
            // A player still held in the caught state is let go here, because the beaten boss no
            // longer carries out the attack that would release them.
            for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
                Player* player = PlayerUtil::GetPlayerActive(i);
                if (player && player->GetState() == prb::kCaughtPlayerState) player->RequestState(prb::kReleasedPlayerState);
            }
            env->m_bossDefeated = 1;
            m_deathFlash.Start(true);
            Sound(719);
            // The boss is thrown towards the point the camera is heading for and faces the other
            // way, so it flies backwards. Without a camera the target is its own position, which
            // sends it right.
            qzVec3 target = GetPosition();
            if (m_env->m_camera) target = m_env->m_camera->GetTarget();  // where the view is heading
            const bool towardRight = target.x >= GetPosition().x;
            if (towardRight) FaceLeft();
            else FaceRight();
            float vx = towardRight ? 20.0f : -20.0f, vy = 27.0f;
            // In the variant's lane hunt the throw is weaker: 20 becomes 12 and 27 becomes 20.25.
            if (m_exVariant && m_laneHunt) vx *= 0.6f, vy *= 0.75f;
            SetVelocity(vx, vy);
            SetGravity(kGravity * m_gravityScale);
            const qzVec3 at = GetPosition();
            if (m_pDeathPropeller) {
                if (m_pDeathPropeller->GetBank()) m_pDeathPropeller->Play("deathPropeller", -1, 1.0f, true);
                m_pDeathPropeller->SetVisible(true);
                // ApplyFacing mirrors these offsets and speeds, so the parts must be launched
                // after the boss has been turned above.
                m_pDeathPropeller->m_position = at + qzVec3(ApplyFacing(-1.0f), 1.5f, 0.0f);
                m_propellerVelocity = qzVec3(ApplyFacing(qzRandomRange(4.0f, 5.0f)), 20.0f, 0.0f);
            }
            if (m_pDeathRose) {
                if (m_pDeathRose->GetBank()) m_pDeathRose->Play("deathRose", -1, 1.0f, true);
                // The variant loses no rose: the part still moves but stays hidden.
                m_pDeathRose->SetVisible(!m_exVariant);
                m_pDeathRose->m_position = at + qzVec3(ApplyFacing(0.5f), 0.5f, 0.0f);
                m_pDeathRose->m_scale = m_transform.m_scale;
                m_roseVelocity = qzVec3(ApplyFacing(15.0f), 28.0f, 0.0f);
            }
            StartDefeatSweat();
            m_pAnim->m_localOffset.z = 1.1f;
            // At the round table the falling body keeps only the guest floor in its mask, so it
            // drops past everything else.
            if (IsRoundTableLook() && m_pBody) m_pBody->SetFilter(0, BossRoundTable::kGuestFloorMask);
            break;
        }
        case kStateDefeated:
            m_deathFlash.Start(false);
            if (IsRoundTableLook()) BringToFront();
            break;
        case kStateTableEnd:
            SetParticlesOn(m_defeatSweat, false);
            EnterDeck(state);
            break;
        case kStateStageEnd: env->m_bStageCompleteRequest = true; break;
        // Passes straight on to the fling, so another part of the game can ask for it through this
        // state.
        case kStateFlingRequest: RequestState(kStateFlung); break;
        case kStateFlung:
            BossRoundTable::FlingGuest(this, m_pEatingAnim, 8.45f, kGravity * m_gravityScale);
            break;
        case kStateFlungFall: SetGravity(kGravity * m_gravityScale); break;
        case kStateStandingGuest:
            m_pTalk = BossRoundTable::StandGuestUp(this, m_pEatingAnim, m_pTalk, prb::kGuestTalkHalfWidth, prb::kGuestTalkKey);
            break;
        default: EnterDeck(state); break;
    }
}

// Cooldowns and sky upkeep run before the state's own work, and the fall checks after it, so a
// fall replaces whatever state was requested during the same update.
void PropellerOstrelBoss::OnStateUpdate() {
    const int32_t state = GetState();
    if (!m_pAnim && !IsGuestState(state)) return;
    if (m_blowUpCooldown > 0.0f) m_blowUpCooldown = std::max(0.0f, m_blowUpCooldown - m_frameDt);
    if (m_laneHunt) {
        RaiseSkyLayer();
        UpdateSkyArena();
    }
    // Probes the distance the push would cover in this update and ends it when terrain is in the
    // way, so a hit does not drive the boss into a wall.
    if (m_knockback.IsActive() && ProbeTerrain(0.3f, m_knockback.m_velocity * m_frameDt, true)) {
        m_knockback.Start(0.0f, 0.0f, 0.0f);
    }
    switch (state) {
        case kStateDefeat:
            if (IsRoundTableLook() || m_exVariant) {
                if (PropellerOstrelBoat* ship = GetShip()) ship->StartSinking();
            }
            UpdateDying(false);
            if (HasDeathDelayElapsed(-1)) RequestState(kStateDefeated);
            break;
        case kStateDefeated:
            UpdateDying(true);
            BossRoundTable::AwaitVictory(this, m_celebrate, kStateTableEnd, kStateStageEnd);
            break;
        case kStateStageEnd:
        case kStateFlingRequest: break;
        case kStateFlung: BossRoundTable::UpdateFlungGuest(this, false, kStateFlungFall); break;
        case kStateFlungFall: BossRoundTable::UpdateFlungGuest(this, true, kStateStandingGuest); break;
        case kStateStandingGuest: FaceNearestPlayer(0.0f); break;
        default:
            // UpdateDeck answers false for a state it does not handle, and Enemy takes that one.
            if (!UpdateDeck(state)) Enemy::OnStateUpdate();
            break;
    }
    // Cleared after the state has run, so it could see the hit; clearing it earlier would lose
    // hits that arrived between updates.
    m_wasHit = false;
    // Brings back a boss that has dropped off the deck. The low anchor is 2.3 above the node, so
    // the limit lies 1.7 below it. The cycle counters restart because the interrupted pattern
    // cannot go on, and the intro states are left out since the boss may start outside the deck
    // area.
    if (!m_laneHunt && !m_combat.GetStateFlag() && !m_defeated && state != kStateWaitCamera &&
        state != kStateIntroHover && state != kStateFlyToStart && !IsRoundTableLook() &&
        GetPosition().y < m_anchorLowLeft.y - 4.0f) {
        m_cycleCount = m_cycleIndex = 0;
        RequestState(kStateFlyUp);
    }
    // In the lane hunt there is no deck, so the limit is 0.16 below the bottom of the lower room.
    // The hidden and fallen states are left out, or the request would repeat while the boss is
    // down there.
    if (m_laneHunt && !m_defeated && !m_combat.GetStateFlag() && state != kStateFallenOut && state != kStateHidden &&
        GetPosition().y < m_lowerRoom.GetMin().y - 0.16f) {
        RequestState(kStateFallenOut);
    }
}

// The scale is remembered as well as applied, because the defeat and the fling later rebuild
// gravity from m_gravityScale.
void PropellerOstrelBoss::SetSkyGravityScale(float scale) {
    m_gravityScale = scale;
    SetGravity(kGravity * scale);
}

void PropellerOstrelBoss::OnStateExit() {
    // The state being left is the previous one by now, so the cleanup goes by it and not by
    // GetState().
    const int32_t previous = m_stateMachine.GetPreviousState();
    // Each state starts on the ground bank; one that plays in the air asks for the other bank
    // again through SelectGroundAirSequence. The figure may already be retired, hence the null
    // test.
    if (m_exVariant && m_airBank && m_pAnim) SetAirBank(false);
    switch (previous) {
        // The particles are detached before the boss moves on, and the sounds are stopped here so
        // that a state cut short by a hit or the defeat does not leave them running.
        case kStateBlowUp:
        case kStateWind:
            LeaveWindParticles();
            m_sound.StopAll();
            break;
        // The slow motion of the collapse ends with it, however the state is left.
        case kStateCollapse: static_cast<tqEnv*>(m_env)->m_timeScale = 1.0f; break;
        case kStateHidden: m_pAnim->SetVisible(true); break;
        // Clears the acceleration and the speed along with it, or the boss would carry the hop's
        // drift into the next state. In the lane hunt the light gravity of 0.4 returns.
        case kStateSkiffHop:
        case kStateSkiffIdle:
            if (qzPhysicsCharacter* body = m_pBody ? m_pBody->AsCharacter() : nullptr) body->SetAcceleration(qzVec3());
            SetVelocity(0.0f, 0.0f);
            if (m_laneHunt) SetSkyGravityScale(0.4f);
            break;
        case kStateLunge:
            if (m_laneHunt) SetSkyGravityScale(0.4f);
            break;
        // Leaving the wind-up raises gravity to 0.7 of normal, and leaving the lunge puts it back
        // to 0.4.
        case kStateLungeWindUp:
            if (m_laneHunt) SetSkyGravityScale(0.7f);
            break;
        default: break;
    }
    if (previous < 16) Enemy::OnStateExit();
}
