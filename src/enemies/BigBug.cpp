/*
 * Runs a beetle that takes no damage, sits until a player touches it and then walks the way it
 * faces. Contacts from two bodies reach OnContactBegin: the character body starts the walk and the
 * squish, while the sensor box only records that it met a category-1 fixture. OnStateUpdate reads
 * that record to end the walk. A target point is looked up on entering the walk, and ArrivalTest
 * swaps the pace when the beetle reaches it.
 */
#include "enemies/BigBug.h"

#include <cstdlib>

#include "player/PlayerSave.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzFixtureFilter.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"

#include <box2d/box2d.h>

namespace {
constexpr float kMinSpeed = 1.0f;
constexpr float kMaxSpeed = 15.0f;
constexpr float kBigBugSpriteDepth = 2.0f;
constexpr uint32_t kBigBugBodyCategory = 4;
constexpr uint32_t kBigBugBodyMask = 1;
// The goo box's own mask is blob bodies (0x400); a contact needs both sides, so players (0x8) join it.
constexpr uint32_t kGooMask = 0x400 | 0x8;
constexpr uint32_t kSensorMask = 1;
constexpr float kAirTime = 0.2f;
const qzVec3 kSensorHalf(5.65f, 2.9f, 1.0f);

// The fixture's own filter comes first because one body can carry fixtures of different
// categories, as the beetle does with its goo box. With neither fixture nor component the result
// is 0, which fails every category test below.
uint32_t CategoryOf(const qzContactInfo& info, bool other) {
    b2Fixture* fixture = other ? info.m_pOtherFixture : info.m_pThisFixture;
    if (fixture) return qzFixtureGetFilter(fixture).m_categoryBits;
    const qzPhysicsComponent* component = other ? info.m_pOther : info.m_pThis;
    return component ? component->GetCategoryBits() : 0u;
}

bool IsExCampaign() {
    const uint32_t type = PlayerSave::ActiveSlot().uPlayerType;
    return type == 2 || type == 3;
}
}  // namespace

// Zero is tested first because atof also returns 0 for text that holds no number. A walk speed of
// 0 therefore stays at 3, while 0.5 or -2 becomes 1 and 20 becomes 15.
float BigBug::ClampSpeed(float value, float fallback) {
    if (value == 0.0f) return fallback;
    if (value < kMinSpeed) return kMinSpeed;
    if (value > kMaxSpeed) return kMaxSpeed;
    return value;
}

BigBug::BigBug(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("BigBug", env, spawnPoint, position) {
    if (spawnPoint) {
        m_running = spawnPoint->GetPropertyBool("RUN");
        if (const char* walk = spawnPoint->GetProperty("WALK_SPEED")) m_walkSpeed = ClampSpeed(float(std::atof(walk)), m_walkSpeed);
        if (const char* run = spawnPoint->GetProperty("RUN_SPEED")) m_runSpeed = ClampSpeed(float(std::atof(run)), m_runSpeed);
    }
    m_cullMode = 2;
    m_stateMachine.RequestState(kStateNormal);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("idle", -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kBigBugSpriteDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    if (scale.x < 0.0f) FaceLeft();
    const bool ex = IsExCampaign();
    qzVec3 half;
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, ex ? "world_collision_ex" : "world_collision",
                                                                  position, env->m_physicsWorld, &half, 1.0f, 0);
    body->SetFilter(kBigBugBodyCategory, kBigBugBodyMask);
    body->m_pContactListener = this;
    m_pBody = body;
    AttachPhysics(body);
    AddComponent(m_pAnim, true);
    // The goo box: a second box on the body, placed by the bank's "goo_collision" rectangle.
    const qzVec3 gooHalf = m_pAnim->GetPropertyRectSize("goo_collision");
    qzVec3 goo = m_pAnim->GetPropertyRectPosition("goo_collision");
    // The rectangle is mirrored by hand for a beetle facing left, so the facing must be settled
    // before this point.
    if (IsFacingLeft()) goo.x = -goo.x;
    const float lift = ex ? 1.6f : 0.0f;
    b2Fixture* gooFixture = nullptr;
    body->AddBoxAt(qzVec3(goo.x - 0.6f, goo.y + 0.05f + lift - half.y, goo.z), gooHalf, &gooFixture, 0.0f, 0.0f,
                   kGooCategory, kGooMask);
    if (gooFixture) gooFixture->SetSensor(true);  // touched, never stood on
    m_pSensor = qzPhysicsUtils::CreateSensorBox(env->m_physicsWorld, position, kSensorHalf, this);
    m_pSensor->SetFilter(0, kSensorMask);
    m_pSensor->m_pContactListener = this;
    AddComponent(m_pSensor, true);
    m_combat.Init(env, m_pAnim, 1.0f, 2, 0);
    AddComponent(&m_combat, false);
    m_enemyFlags = kFlagNoCrushState | kFlagIgnoreDeathAreas;
    m_objectType = OBJECTTYPE_BIG_BUG;
    CreateCharacter();
}

uint32_t BigBug::GetHitResponse(const HitInfo&) { return 0x41; }

void BigBug::AdjustDamage(HitInfo& hit) { hit.desc.damage = 0.0f; }

void BigBug::OnContactBegin(const qzContactInfo& info) {
    if (info.m_pThis == m_pSensor) {
        if (CategoryOf(info, true) & 1u) m_sensorMetGround = true;
        return;
    }
    if (!(CategoryOf(info, true) & kPlayerCategory)) return;
    // A beetle that stopped after a walk has kStateWalk as its previous state, so another touch
    // leaves it sitting. OnStateUpdate applies the same test.
    if (GetState() == kStateNormal && m_stateMachine.GetPreviousState() != kStateWalk) RequestState(kStateWalk);
    if (CategoryOf(info, false) & kGooCategory) {
        m_squishCount = kSquishToggles;
        // A zero timer makes the first swap happen at the next UpdateSquish; the other five follow
        // 0.05 s apart. Six is even, so a run begun on a plain sequence ends on one.
        m_squishTimer = 0.0f;
    }
}

void BigBug::UpdateSquish(float dt) {
    if (m_squishCount == 0) return;
    m_squishTimer -= dt;
    if (m_squishTimer > 0.0f) return;
    m_squishTimer = kSquishInterval;
    --m_squishCount;
    static constexpr const char* kPairs[][2] = {{"walkSquish", "walk"}, {"walk", "walkSquish"}, {"idle", "idleSquish"}, {"idleSquish", "idle"}};
    // Only the first match may act: without the break, walkSquish would become walk and the next
    // pair would turn it straight back.
    for (const auto& pair : kPairs) {
        if (!m_pAnim->IsSequence(pair[0])) continue;
        m_pAnim->SetSequence(pair[1]);
        break;
    }
}

void BigBug::Update(float dt) {
    if (m_pSensor && m_pBody) m_pSensor->SetPosition(m_pBody->GetPosition());
    UpdateSquish(dt * m_timeScale);
    Enemy::Update(dt);
    // Cleared after Enemy::Update, so a contact recorded since the last frame can still be read
    // during it. Clearing it earlier would lose the signal to stop.
    m_sensorMetGround = false;
}

qzVec3 BigBug::FindPointAhead() const {
    qzVec3 point;
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    if (env->m_pSpawnManager) env->m_pSpawnManager->FindNearestNamedPoint(point, GetPosition(), IsFacingLeft() ? -1.0f : 1.0f);
    return point;
}

void BigBug::ArrivalTest() {
    if (m_targetPoint == qzVec3()) return;
    const float x = GetPosition().x;
    // Arrival is measured from the front, kReach ahead of the centre: facing right with a target
    // at x = 20, it counts from x = 14.35.
    const bool arrived = IsFacingLeft() ? x - kReach <= m_targetPoint.x : x + kReach >= m_targetPoint.x;
    if (!arrived) return;
    m_running = !m_running;
    m_pAnim->m_speed = m_running ? 2.0f : 1.0f;
    // Arrival comes before the centre passes the point, so the search can return the same point
    // again. Dropping the target then keeps the pace from flipping every frame.
    if (FindPointAhead() == m_targetPoint) m_targetPoint = qzVec3();
}

void BigBug::OnStateEnter() {
    qzPhysicsCharacter* body = m_pBody->AsCharacter();
    switch (GetState()) {
        case kStateNormal:
            m_pAnim->Play("idle", -1, 1.0f);
            body->m_velocity.x = 0.0f;
            break;
        case kStateWalk:
            m_pAnim->Play("walk", -1, 1.0f);
            m_targetPoint = FindPointAhead();
            break;
        case kStateFall: m_pAnim->Play("walk", -1, 4.0f, true); break;
        case kStateDying:
            m_pAnim->m_speed = 0.0f;
            Enemy::OnStateEnter();
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void BigBug::OnStateUpdate() {
    qzPhysicsCharacter* body = m_pBody->AsCharacter();
    switch (GetState()) {
        case kStateNormal:
            // The 0.2 s grace gives a beetle that has just entered this state time to settle
            // before missing ground counts as a fall.
            if (m_stateMachine.GetStateTime() > kAirTime && !body->IsGrounded()) {
                RequestState(kStateFall);
            } else if ((body->m_touchedCategories & kPlayerCategory) && m_stateMachine.GetPreviousState() != kStateWalk) {
                RequestState(kStateWalk);
            }
            break;
        case kStateWalk:
            if (!body->IsGrounded()) {
                RequestState(kStateFall);
                break;
            }
            ArrivalTest();
            body->m_velocity.x = ApplyFacing(m_running ? m_runSpeed : m_walkSpeed);
            if (m_sensorMetGround) RequestState(kStateNormal);
            break;
        case kStateFall:
            // Cull mode 2 never removes it: once below the room it is gone.
            if (IsBelowRoomBounds()) m_flags |= kEntityFlag_Dead;
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}
