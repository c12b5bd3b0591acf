/*
 * Runs a pushable statue that lays a platform behind itself as it slides, the platform segments,
 * and a projectile that bursts into a ring of balls. A hit on the statue requests a state; the
 * slide state creates a segment, pins one end where the push began and drags the other end along,
 * after which the segment ages, fades and kills itself. Segments can die before the statue lets go
 * of them, so a stored segment pointer has to be looked up in the list before use. The statue's
 * deck and pusher are separate bodies, moved after the state logic so that they follow what it
 * decided.
 */
#include "bosses/RainbowBridge.h"

#include <cmath>
#include <cstdlib>

#include "combat/CombatSound.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "tables/NamedSoundEvents.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace rainbow_bridge {
constexpr float kSkin = 0.002f;
constexpr float kPieceDepth = -0.59f;
const qzVec3 kPieceScale(1.005f, 1.0f, 1.0f);
constexpr float kBallDepth = -5.0f;
constexpr float kPi = 3.14159265f;
const HitDesc kBallHit = HitRow(2.0f, 10.0f, 1.0f, 0.0f, 0, 2, 0.5f, 0.0f, 0);
// The statue never hurts (attack mask 0); its description only names who pushed it.
const HitDesc kStatueHit = HitRow(100.0f, 10.0f, 1.0f, 0.0f, 0, 2, 0.5f, 0.5f, 0);
constexpr uint32_t kStatueMask = 0x8005, kPusherCategory = 0x10004, kSolidMask = 0x82C7;
// The statue's defence answers the heroes' strikes (their team bit), as a chest's does; it strikes nothing.
constexpr uint32_t kStatueStruckByHeroes = 4;
constexpr float kStatueDepth = -0.6f;
constexpr float kBarfOffsetX = 3.4f;
constexpr float kRiseLimit = 4.5f, kRiseRate = 10.0f, kRiseCooldown = 0.5f;
constexpr float kBumpSpeed = 10.0f, kBumpTime = 0.1f, kDropGravity = 20.0f;
constexpr float kShakeIntensity = 40.0f, kShakeScale = 0.05f;
constexpr float kBlockRangeX = 3.2f, kBlockFeet = 1.5f;
constexpr float kPusherDrop = 3.3f;
constexpr float kProbeGap = 0.05f, kProbeExtra = 0.1f;
constexpr float kPlatformSoundAt = 0.11f;
constexpr uint32_t kResponsePush = 0x121, kResponseOther = 0x41;

// Turns a failed name lookup into a build error: the id is a template argument, so it is computed
// at compile time, and a negative result trips the assertion instead of reaching the sound code.
template <int32_t Id>
constexpr int32_t KnownBridgeSound() {
    static_assert(Id >= 0, "a sound name missing from NamedSoundEvents");
    return Id;
}
constexpr int32_t kSoundPlatform = KnownBridgeSound<NamedSoundEvents::Id("EFFECT_RAINBOWBRIDGE_PLATFORM")>();
constexpr int32_t kSoundBallBurst = KnownBridgeSound<NamedSoundEvents::Id("VOROZER_SFX_RAINBOWBIRD_PROJECTILE")>();

qzAnimComponent* NewWorldAnim(const char* bank) {
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    anim->SetAnb(bank);
    return anim;
}

float ShapeHalfDepth(const qzPhysicsCharacter* body) { return body->GetHalfExtents().z; }
}  // namespace rainbow_bridge
namespace rbr = rainbow_bridge;

// ---------------------------------------------------------------- segment

RainbowBridgeSegment::RainbowBridgeSegment(qzEnv* env, qzEntity* creator)
    : qzEntity(env, nullptr), m_node(this), m_creator(creator) {
    m_cullMode = 2;
    // The body's owner is the segment: a creator that dies first would leave the physics layer a freed owner.
    m_pBody = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, qzVec3(), qzVec3(kHalfHeight, kHalfHeight, 0.5f),
                                              nullptr, 0.0f, 0, false);
    m_pBody->m_pOwnerEntity = this;
    // Without category or mask the body takes no part in collisions until the first Relayout gives
    // it a place, a width and the platform category.
    m_pBody->SetFilter(0, 0);
    // Riders are carried by its moves; with mask 0 the moves themselves are never swept.
    m_pBody->m_carrier = 1;
    AttachPhysics(m_pBody);
    // The whole pool is built up front and hidden; m_pieceCount tells how many pieces, counted
    // from the pinned end, have been laid. Played at speed -1, "fade" runs backwards and so serves
    // as the fade-in.
    for (uint32_t i = 0; i < kMaxPieces; ++i) {
        qzAnimComponent* piece = rbr::NewWorldAnim(kBank);
        piece->Play("fade", 1, -1.0f);
        piece->m_scale = rbr::kPieceScale;
        piece->SetVisible(false);
        m_pieces[i] = piece;
        AddComponent(piece, true);
    }
}

// Unlinking here is what lets Holds detect a dead segment: once destroyed, its address is no
// longer in the list.
RainbowBridgeSegment::~RainbowBridgeSegment() { m_node.Unlink(); }

// Empties the list without deleting anything. The segments live on under the root entity and
// finish their own fade, but their nodes no longer refer to a list that is about to go away.
void RainbowBridgeSegment::ReleaseAll(qzList<RainbowBridgeSegment>& list) {
    while (qzListNode<RainbowBridgeSegment>* node = list.GetHead()) node->Unlink();
}

// Compares addresses only and does not dereference the segment asked about, so it can be called
// with a pointer whose object may already be gone. A null pointer is simply not found.
bool RainbowBridgeSegment::Holds(const qzList<RainbowBridgeSegment>& list, const RainbowBridgeSegment* segment) {
    bool found = false;
    list.ForEach([&](RainbowBridgeSegment* listed) { found = found || listed == segment; });
    return found;
}

// With now false the point becomes the pinned end and the segment will grow from it; nothing is
// laid out yet. With now true the point is the moving end, and the layout follows at once. Pin one
// end first, then move the other.
void RainbowBridgeSegment::SetMinEnd(const qzVec3& point, bool now) {
    m_minEnd = point;
    if (now) Relayout();
    else m_growFromMin = 1;
}

void RainbowBridgeSegment::SetMaxEnd(const qzVec3& point, bool now) {
    m_maxEnd = point;
    if (now) Relayout();
    else m_growFromMin = 0;
}

// Replaces the remaining life outright. A segment at or below zero is already fading, and its
// negative life times that fade, so it is left alone rather than revived.
void RainbowBridgeSegment::ShortenLife(float seconds) {
    if (m_life > 0.0f) m_life = seconds;
}

void RainbowBridgeSegment::ShapeBody(float halfWidth) {
    const qzVec3 half = m_pBody->GetHalfExtents();
    m_pBody->SetBoxHalfExtents(qzVec3(halfWidth, half.y - rbr::kSkin, half.z));
}

void RainbowBridgeSegment::Relayout() {
    qzBox box;
    box.m_centre = (m_maxEnd + m_minEnd) * 0.5f;
    box.m_halfExtents = (m_maxEnd - m_minEnd) * 0.5f;
    // An unchanged box has nothing to lay out; leaving here also means no velocity is added for a
    // frame in which the end stood still.
    if (m_hasLastBox && !(box != m_lastBox)) return;
    m_lastBox = box;
    m_hasLastBox = true;

    const float width = 2.0f * box.m_halfExtents.x;
    const float top = box.m_centre.y + box.m_halfExtents.y;
    // Lays at most one piece per call. The first appears once the width reaches kPieceLength -
    // kHalfHeight, the second at 2 * kPieceLength - kHalfHeight, and so on until the pool is used
    // up. Each is placed from the pinned end, so pieces already laid never shift as the other end
    // moves.
    if (m_pieceCount < kMaxPieces && kPieceLength * float(m_pieceCount + 1) - kHalfHeight <= width) {
        const float offset = kHalfHeight + kPieceLength * float(m_pieceCount);
        const float x = m_growFromMin ? m_minEnd.x + offset : m_maxEnd.x - offset;
        qzAnimComponent* piece = m_pieces[m_pieceCount];
        piece->m_position = qzVec3(x, top, rbr::kPieceDepth);
        piece->SetVisible(true);
        piece->Play("fade", 1, -1.0f, true);
        ++m_pieceCount;
    }

    // The body is never narrower than kMinWidth. Any extra width goes on the growing side, so the
    // pinned edge stays where it was set.
    float left = m_minEnd.x, right = m_maxEnd.x;
    if (m_growFromMin) right = std::fmax(m_maxEnd.x, m_minEnd.x + kMinWidth);
    else left = std::fmin(m_minEnd.x, m_maxEnd.x - kMinWidth);
    const qzVec3 c((left + right) * 0.5f, box.m_centre.y, box.m_centre.z);
    const float hx = (right - left) * 0.5f;
    const qzVec3 target(c.x, c.y + box.m_halfExtents.y - kHalfHeight, c.z);
    // The first placement jumps straight to the target, with a zero m_lastBodyPos standing for
    // "not placed yet". Later ones add the velocity that covers the step in one frame: 0.5 units
    // in a frame of 0.02 s gives 25 units per second. The m_frameDt test avoids dividing by zero
    // before any Update with a nonzero step.
    if (m_lastBodyPos != qzVec3() && m_frameDt != 0.0f) {
        m_pBody->m_extraVelocity += (target - m_lastBodyPos) * (1.0f / m_frameDt);
    } else {
        m_pBody->SetPosition(target);
        m_transform.m_position = target;
    }
    // Only from here on can others touch the platform; the constructor left it without a category.
    m_pBody->SetFilter(kPlatformCategory, 0);
    ShapeBody(hx);
    m_lastBodyPos = target;
}

void RainbowBridgeSegment::Update(float dt) {
    // Kept for Relayout, which is called from outside with no time step and needs one to turn a
    // distance into a velocity.
    m_frameDt = dt;
    m_life -= dt;
    m_pBody->SetVelocity(0.0f, 0.0f, 0.0f);
    // Life keeps counting below zero and serves as the fade clock: piece i starts at -kFadeGap *
    // i, so the platform dissolves piece by piece from its pinned end. The speed test tells a
    // running fade-out from the backwards fade-in, and keeps the fade from restarting on each
    // frame.
    if (m_life <= 0.0f) {
        for (uint32_t i = 0; i < m_pieceCount; ++i) {
            qzAnimComponent* piece = m_pieces[i];
            if (m_life <= -kFadeGap * float(i) && !(piece->IsSequence("fade") && piece->GetSpeed() > 0.0f)) {
                piece->Play("fade", 1, 1.0f, true);
            }
        }
    }
    bool playing = false;
    for (uint32_t i = 0; i < m_pieceCount; ++i) {
        qzAnimComponent* piece = m_pieces[i];
        if (piece->IsPlaying()) {
            playing = true;
            continue;
        }
        // A piece that has finished fading in moves to its idle loop while the segment lives.
        // Asking IsPlaying again afterwards keeps the flag for this frame right.
        if (m_life > 0.0f) {
            piece->Play("idle", -1, 1.0f);
            playing = piece->IsPlaying() || playing;
        } else if (piece->m_visible) {
            // A piece has just faded out, so the pinned end moves in by one piece length and the
            // body shrinks with the picture. Hiding the piece afterwards makes this happen once
            // per piece.
            if (m_growFromMin) m_minEnd.x += kPieceLength;
            else m_maxEnd.x -= kPieceLength;
            const float left = m_minEnd.x, right = m_maxEnd.x;
            const qzVec3 at((left + right) * 0.5f, std::fmax(m_minEnd.y, m_maxEnd.y) - kHalfHeight, m_pBody->GetPosition().z);
            m_pBody->SetPosition(at);
            // The ends can pass each other when the last piece goes, since the width need not be a
            // whole number of pieces. The floor keeps the half width positive.
            ShapeBody(std::fmax((right - left) * 0.5f, rbr::kSkin));
            m_lastBodyPos = at;
            piece->SetVisible(false);
        }
    }
    // Looping idle pieces count as playing, so the segment waits for those whose turn to fade has
    // not come. With no pieces laid it dies as soon as its life runs out.
    if (!playing && m_life <= 0.0f) Kill();
    qzEntity::Update(dt);
}

// ---------------------------------------------------------------- rainbow ball

RainbowBall::RainbowBall(qzEnv* env, const qzVec3& position, int32_t mode, const qzVec3& acceleration,
                         const qzVec3& velocity)
    : qzEntity(env, nullptr), m_combat(this), m_startPos(position), m_mode(mode), m_velocity(velocity),
      m_acceleration(acceleration) {
    m_transform.m_position = position;
    m_pAnim = rbr::NewWorldAnim(kBank);
    m_pAnim->Play("cluster", -1, 1.0f);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, rbr::kBallDepth));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    AddComponent(m_pAnim, true);
    // A ball made in kModeBall starts on "cluster" like the others; OrientToVelocity below then
    // replaces that sequence and sets the rotation.
    m_combat.Init(env, m_pAnim, 1.0f, 0, 1);
    m_combat.SetAttack(rbr::kBallHit);
    m_combat.SetAttackActive(true);
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);
    if (mode == kModeBall) OrientToVelocity();
}

// Both components are members and are destroyed before the base class destructor runs, so they
// must be detached here or the entity would still hold pointers to them.
RainbowBall::~RainbowBall() {
    RemoveComponent(&m_sound);
    RemoveComponent(&m_combat);
}

bool RainbowBall::IsBursting() const { return m_pAnim->IsSequence("ballBurst"); }

void RainbowBall::StartBurst() {
    m_pAnim->Play("ballBurst", 1, 1.0f, true);
    m_velocity = qzVec3();
}

// Picks a sequence and a rotation from the velocity. The diagonal picture is used when both speeds
// are at least 1, and is turned in quarter turns from up-right at 0: (3, -4) gives -pi/2,
// down-right. Otherwise the straight picture lies sideways only above a horizontal speed of 5, so
// (6, -0.5) gives 0, and stands upright or upside down in other cases. It must not run during a
// burst, as it would replace that sequence.
void RainbowBall::OrientToVelocity() {
    const float vx = m_velocity.x, vy = m_velocity.y;
    const bool angled = std::fabs(vx) >= 1.0f && std::fabs(vy) >= 1.0f;
    const char* sequence = angled ? "ballAngle" : "ball";
    if (!m_pAnim->IsSequence(sequence)) m_pAnim->Play(sequence, -1, 1.0f);
    float angle;
    if (angled) {
        if (vx > 0.0f) angle = vy >= 0.0f ? 0.0f : -rbr::kPi / 2.0f;
        else angle = vy <= 0.0f ? -rbr::kPi : -3.0f * rbr::kPi / 2.0f;
    } else if (std::fabs(vx) > 5.0f) {
        angle = vx > 0.0f ? 0.0f : -rbr::kPi;
    } else {
        angle = vy >= 0.0f ? rbr::kPi / 2.0f : -rbr::kPi / 2.0f;
    }
    m_pAnim->m_rotation = angle;
}

void RainbowBall::Update(float dt) {
    m_age += dt;
    if (m_mode == kModeCluster) {
        if (m_age > kTrembleAt) {
            const float jx = qzRandomRange(-0.1f, 0.1f);
            const float jy = qzRandomRange(-0.1f, 0.1f);
            m_pAnim->m_localOffset = qzVec3(jx, jy, m_pAnim->m_localOffset.z);
        }
        // The ring starts straight up and runs clockwise, since sine drives x and cosine drives y:
        // i = 0 gives (0, 1), and a quarter of the way round gives (1, 0). Each ball starts on the
        // ring and flies outward without acceleration. They hang under the root entity because
        // this cluster is killed right after. The IsDead test prevents a second ring if Update
        // runs again before removal.
        if (m_age > kBurstAt && !IsDead()) {
            PlayCombatSound(&m_sound, rbr::kSoundBallBurst);
            for (int32_t i = 0; i < kClusterBalls; ++i) {
                const float theta = float(i) * 2.0f * rbr::kPi / float(kClusterBalls);
                const float s = std::sin(theta), c = std::cos(theta);
                auto* ball = new RainbowBall(m_env, GetPosition() + qzVec3(kRingRadius * s, kRingRadius * c, 0.0f),
                                             kModeBall, qzVec3(), qzVec3(kRingSpeed * s, kRingSpeed * c, 0.0f));
                qzEntity::AddChild(m_env->GetRootEntity(), ball);
            }
            Kill();
        }
    } else if (m_acceleration.y < 0.0f && !IsBursting()) {
        OrientToVelocity();
    }
    // Half the velocity change goes in before the move and half after, which is exact for constant
    // acceleration. From rest at -20 with a step of 0.1, the velocity becomes -1, the ball moves
    // -0.1, and the velocity ends at -2.
    m_velocity += m_acceleration * (dt * 0.5f);
    m_transform.m_position += m_velocity * dt;
    m_velocity += m_acceleration * (dt * 0.5f);
    if (IsBursting() && !m_pAnim->IsPlaying()) Kill();
    qzEntity::Update(dt);
}

// Asking for the response is also what pops the ball: a poppable one younger than kPopWindow
// starts its burst when struck by one of these four kinds. The answer is 0 whether or not it
// popped.
uint32_t RainbowBall::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    if (m_poppable && m_age < kPopWindow && (kind == 26 || kind == 27 || kind == 33 || kind == 34)) StartBurst();
    return 0;
}

// The attack stays active during the burst, so the IsBursting test stops a later contact from
// restarting the animation. A cluster ignores landing and waits for its timer.
void RainbowBall::OnAttackLanded(CombatCore*, uint32_t) {
    if (m_mode == kModeBall && !IsBursting()) StartBurst();
}

// ---------------------------------------------------------------- statue

float RainbowBridge::ReadPieces(qzSpawnPoint* spawnPoint, const char* key, float fallback) {
    const char* text = spawnPoint ? spawnPoint->GetProperty(key) : nullptr;
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const float pieces = std::strtof(text, &end);
    if (end == text || !std::isfinite(pieces) || pieces < 0.0f) {
        LogLevelNode(spawnPoint, "RainbowBridge: \"%s\" %s is no distance; the default stands", key, text);
        return fallback;
    }
    return pieces * RainbowBridgeSegment::kPieceLength;
}

RainbowBridge::RainbowBridge(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("RainbowBridge", env, spawnPoint, position), m_combat(this), m_stateMachine(this) {
    // A spawn point is required: LIFE is read through it directly below, although ReadPieces
    // itself accepts null.
    QZ_ASSERT_TEXT(spawnPoint, "pSpawnPoint");
    m_objectType = kObjectType;
    if (const char* life = spawnPoint->GetProperty("LIFE")) {
        char* end = nullptr;
        const float value = std::strtof(life, &end);
        if (end != life && std::isfinite(value)) m_life = value;
    }
    m_distance = ReadPieces(spawnPoint, "DISTANCE", kDefaultDistance);
    m_dropDistance = ReadPieces(spawnPoint, "DISTANCEDOWN", kDefaultDrop);

    m_pAnim = rbr::NewWorldAnim(kBank);
    m_pAnim->Play("statue", -1, 1.0f);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, rbr::kStatueDepth));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    // The resting offset that the wall shake is added to and finally restored from. The second
    // sprite's offset is built on it, with a slight difference in depth so the two do not share a
    // plane.
    m_baseOffset = m_pAnim->m_localOffset;
    m_barfAnim = rbr::NewWorldAnim(RainbowBridgeSegment::kBank);
    m_barfAnim->StoreOffset(m_baseOffset + qzVec3(0.0f, -0.1f, 0.001f));
    m_barfAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_barfAnim->SetVisible(false);

    qzPhysicsWorld* world = env->m_physicsWorld;
    const qzVec3 lowered = position - qzVec3(0.0f, 1.0f, 0.0f);
    m_statueBody = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", lowered, world, nullptr, 0.0f, 0);
    // With category 0 nothing meets the statue's own body, while its mask still lets it be stopped
    // by the world. What others touch are the deck and the pusher.
    m_statueBody->SetFilter(0, rbr::kStatueMask);
    m_statueBody->SetPosition(position);
    AttachPhysics(m_statueBody);
    m_transform.m_position = m_statueBody->GetPosition();
    const qzVec3 at = GetPosition();

    // The deck and the pusher: kinematic boxes from the bank's rectangles, following the statue.
    auto makeBox = [&](const char* rect, qzVec3& half) {
        const qzVec3 size = m_pAnim->GetPropertyRectSize(rect);
        const qzVec3 offset = m_pAnim->GetPropertyRectPosition(rect);
        // The anim answers rectangles in world units already.
        half = qzVec3(size.x, size.y, rbr::ShapeHalfDepth(m_statueBody));
        const qzVec3 centre = at + qzVec3(offset.x, offset.y, 0.0f);
        qzPhysicsCharacter* body = qzPhysicsUtils::CreateCharacter(world, centre, half, nullptr, 0.0f, 0, false);
        body->m_pOwnerEntity = this;
        body->SetPosition(centre);
        return body;
    };
    // The deck carries its riders only while the statue floats (state 0); the pusher always does.
    m_deckBody = makeBox("world_collision1", m_deckHalf);
    m_deckBody->SetFilter(kDeckCategory, 0);
    m_pusherBody = makeBox("world_collision3", m_pusherHalf);
    m_pusherBody->m_carrier = 1;
    // The lowering must come before m_pusherOffset is taken, since FollowStatue restores exactly
    // that offset on each update.
    m_pusherBody->SetPosition(m_pusherBody->GetPosition() - qzVec3(0.0f, rbr::kPusherDrop, 0.0f));
    m_pusherBody->SetFilter(rbr::kPusherCategory, 0);
    m_deckOffset = m_deckBody->GetPosition() - at;
    m_pusherOffset = m_pusherBody->GetPosition() - at;

    AddComponent(&m_stateMachine, false);
    AddComponent(m_deckBody, true);
    AddComponent(m_pusherBody, true);
    AddComponent(m_pAnim, true);
    AddComponent(m_barfAnim, true);
    m_combat.Init(env, m_pAnim, 1.0f, rbr::kStatueStruckByHeroes, 0);
    m_combat.SetAttack(rbr::kStatueHit);
    m_combat.SetAttackBoxCount(2);
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);
    m_shaker.SetIntensity(rbr::kShakeIntensity);
    m_lastPosition = at;
    // Requested last, because entering the float state uses the statue body, the deck body and the
    // attack set up above.
    m_stateMachine.RequestState(kStateFloat);
}

RainbowBridge::~RainbowBridge() {
    // The segments outlive the statue and finish their life under the root entity, so they must
    // leave m_segments before that list is destroyed.
    RainbowBridgeSegment::ReleaseAll(m_segments);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

// Tells whether m_currentSegment still points to a living segment; check this before dereferencing
// it.
bool RainbowBridge::HasCurrentSegment() const { return RainbowBridgeSegment::Holds(m_segments, m_currentSegment); }

void RainbowBridge::Update(float dt) { qzEntity::Update(dt); }

uint32_t RainbowBridge::GetHitResponse(const HitInfo& hit) {
    return hit.desc.attackKind == 5 ? rbr::kResponsePush : rbr::kResponseOther;
}

// Sorts hits into a push, a drop or nothing. Kinds 19 and 20 push only when the active save slot
// has player type 0, and kind 4 asks for a drop. With flag 0x2 the push goes away from the hit's
// origin: an origin at x = 10 and a statue at x = 8 push left. Otherwise it follows the sign of
// the hit's direction. A hit without a player index keeps the earlier attacker.
void RainbowBridge::OnDamaged(HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    const bool armoured = PlayerSave::ActiveSlot().uPlayerType == 0;
    if (kind == 5 || kind == 26 || kind == 27 || kind == 34 || (armoured && (kind == 19 || kind == 20))) {
        const bool fromPosition = (hit.desc.flags & 0x2) != 0;
        const bool left = fromPosition ? hit.origin.x > GetPosition().x : hit.desc.direction.x < 0.0f;
        m_pushDir = qzVec3(left ? -1.0f : 1.0f, 1.0f, 1.0f);
        if (hit.playerIndex >= 0) m_lastAttacker = hit.playerIndex;
        // Pushed again while sliding, the slide starts over with a new segment.
        m_stateMachine.RequestState(kStateSlide);
    } else if (kind == 4) {
        if (hit.playerIndex >= 0) m_lastAttacker = hit.playerIndex;
        m_stateMachine.RequestState(kStateDropCheck);
    }
}

void RainbowBridge::SetAttackWord(int32_t kind, bool byAttacker) {
    if (!m_combat.m_pAttackShape) return;
    m_combat.GetAttackHitInfo().desc.attackKind = kind;
    if (byAttacker) m_combat.SetAttackPlayerIndex(m_lastAttacker);
}

// Common start of the drop states. A drop can interrupt a slide, so the slide's velocity and its
// braking acceleration must both be cleared, or the statue would drift sideways while falling.
void RainbowBridge::EnterStill() {
    SetAttackWord(2, true);
    m_riseCooldown = rbr::kRiseCooldown;
    m_risingSpeed = 0.0f;
    m_statueBody->SetVelocity(0.0f, 0.0f, 0.0f);
    m_statueBody->SetAcceleration(qzVec3());
    m_barfAnim->SetVisible(false);
}

void RainbowBridge::OnStateEnter() {
    const qzVec3 at = GetPosition();
    switch (GetState()) {
        case kStateFloat:
            m_statueBody->SetVelocity(0.0f, 0.0f, 0.0f);
            m_statueBody->SetAcceleration(qzVec3());
            m_deckBody->m_carrier = 1;
            SetAttackWord(0, false);
            break;
        case kStateSlide: {
            SetAttackWord(2, true);
            m_barfAnim->SetVisible(true);
            m_barfAnim->Play("barfIntro", 1, 1.0f, true);
            // The starting speed that constant braking brings to zero after exactly m_distance,
            // from v * v = 2 * a * d. With a = 20 and d = 10, v is 20 and the statue stops after
            // one second, 10 units on.
            const float v = std::sqrt(2.0f * kSlideAccel * m_distance);
            m_statueBody->SetVelocity(m_pushDir.x * v, 0.0f, 0.0f);
            m_statueBody->SetAcceleration(qzVec3(-m_pushDir.x * kSlideAccel, 0.0f, 0.0f));
            auto* segment = new RainbowBridgeSegment(m_env, this);
            m_currentSegment = segment;
            // Order matters: the life is set first, because the Update that follows subtracts a
            // frame from it and would kill the segment if none were left. That Update also stores
            // the frame time which Relayout needs.
            segment->ShortenLife(m_life);
            segment->Update(m_frameDt);
            segment->JoinList(m_segments);
            const float top = m_deckBody->GetPosition().y + m_deckHalf.y;
            const float w = m_deckHalf.x;
            // The pinned end is the deck's trailing edge at the moment of the push, and the slide
            // update moves the other end with that same edge. The width therefore starts at zero
            // and equals the distance slid. The 2 units between the two heights give the box its
            // thickness.
            if (m_pushDir.x < 0.0f) segment->SetMaxEnd(qzVec3(at.x + w, top, 0.0f), false);
            else segment->SetMinEnd(qzVec3(at.x - w, top - 2.0f, 0.0f), false);
            qzEntity::AddChild(m_env->GetRootEntity(), segment);
            FaceDirection(m_pushDir.x);
            m_barfAnim->m_localOffset.x = IsFacingRight() ? rbr::kBarfOffsetX : -rbr::kBarfOffsetX;
            m_riseCooldown = rbr::kRiseCooldown;
            break;
        }
        // All the work is done on entry: it measures the room below, then hands over to the fall
        // or the bump.
        case kStateDropCheck: {
            EnterStill();
            m_segments.ForEach([](RainbowBridgeSegment* segment) {
                // Starts the fade of the living segments only. Those already below zero keep their
                // negative life, because resetting it would set their fade clock back.
                if (segment->m_life > 0.0f) segment->m_life = 0.0f;
            });
            const qzVec3 from(at.x, at.y - m_statueBody->GetHalfExtents().y - rbr::kProbeGap, at.z);
            const float length = m_dropDistance + rbr::kProbeExtra;
            const qzVec3 to = from - qzVec3(0.0f, length, 0.0f);
            qzRayCastResult ray;
            m_env->m_physicsWorld->RayCast(ray, from, to, rbr::kSolidMask, 0);
            // A ratio of 0 means the full drop distance to kStateFall; anything else scales it.
            m_dropRatio = 0.0f;
            m_nextState = kStateFall;
            if (ray.m_hit) {
                const float d = ray.m_closestFraction * length;
                // Multiplied out in kStateFall, this ratio gives d minus one piece length, so the
                // statue stops that far above what the ray hit. A negative ratio is clamped there
                // to no drop at all.
                if (d < kNoRoom) m_nextState = kStateBumpDown;
                else if (m_dropDistance > 0.0f) m_dropRatio = (d - RainbowBridgeSegment::kPieceLength) / m_dropDistance;
            } else if (const qzGameCamera* camera = m_env->m_camera; camera && camera->IsOverrideActive()) {
                const float bottom = camera->GetOverrideBounds().GetMin().y;
                // With nothing solid below, the drop ends near the bottom of the camera bounds
                // instead. From y = 10 with bottom 4 and a probe of 12.1, the probe ends at -2.1,
                // the ratio is 6 / 12.1, and a drop distance of 12 shrinks to about 5.95.
                if (to.y <= bottom - 0.5f) m_dropRatio = std::fabs(from.y - bottom) / length;
            }
            m_stateMachine.RequestState(m_nextState);
            break;
        }
        case kStateFall: {
            EnterStill();
            const float d = m_dropRatio == 0.0f ? m_dropDistance : m_dropDistance * m_dropRatio;
            // Same braking formula as the slide, turned downwards: for 10 units the speed starts
            // at -20 and the upward pull of 20 stops it after one second. Reaching zero speed is
            // what ends the state.
            m_statueBody->SetVelocity(0.0f, -std::sqrt(2.0f * rbr::kDropGravity * std::fmax(d, 0.0f)), 0.0f);
            m_statueBody->SetAcceleration(qzVec3(0.0f, rbr::kDropGravity, 0.0f));
            break;
        }
        case kStateBumpDown:
            EnterStill();
            m_bumpFromY = at.y;
            m_statueBody->SetVelocity(0.0f, -rbr::kBumpSpeed, 0.0f);
            break;
        case kStateBumpUp: m_statueBody->SetVelocity(0.0f, rbr::kBumpSpeed, 0.0f); break;
        default: break;
    }
}

void RainbowBridge::OnStateExit() {
    if (m_stateMachine.GetPreviousState() == kStateFloat) m_deckBody->m_carrier = 0;
}

// Rising is blocked only by a player with something overhead, who would be squeezed. The player
// must be within 3.2 units sideways, with feet level with the pusher or within 1.5 of its top: a
// top at 6 and feet at 7.2 block it.
bool RainbowBridge::PlayerBlocksRise() const {
    const qzVec3 at = GetPosition();
    const float pusherTop = m_pusherBody->GetPosition().y + m_pusherHalf.y;
    const float pusherBottom = m_pusherBody->GetPosition().y - m_pusherHalf.y;
    bool blocked = false;
    PlayerUtil::ForEachActivePlayer([&](Player* player) {
        qzPhysicsCharacter* body = player->GetBody();
        if (!body || !(body->m_touchingFlags & kTouching_Up)) return;
        const qzVec3 p = body->GetPosition();
        const float feet = p.y - body->GetHalfExtents().y;
        if (std::fabs(p.x - at.x) > rbr::kBlockRangeX) return;
        if (std::fabs(feet - pusherTop) <= rbr::kBlockFeet || (feet >= pusherBottom && feet <= pusherTop)) blocked = true;
    });
    return blocked;
}

void RainbowBridge::UpdateFloating(float dt) {
    // Without a camera override both edges stay 0, so the limits below are then measured from
    // world height 0.
    float top = 0.0f, bottom = 0.0f;
    if (const qzGameCamera* camera = m_env->m_camera; camera && camera->IsOverrideActive()) {
        top = camera->GetOverrideBounds().GetMax().y;
        bottom = camera->GetOverrideBounds().GetMin().y;
    }
    const qzVec3 at = GetPosition();
    const bool stoodOn = ((m_deckBody->m_touchedCategoriesUp | m_pusherBody->m_touchedCategoriesUp) & kPlayerCategory) != 0;
    // A player's weight makes the statue sink, reaching the limit of 4.5 after 0.45 s from rest.
    // It stops on the ground, one piece length above the lower edge, or when another player's head
    // touches the deck. Clearing the cooldown lets it start back up as soon as the rider leaves.
    if (stoodOn) {
        m_risingSpeed = std::fmax(m_risingSpeed - rbr::kRiseRate * dt, -rbr::kRiseLimit);
        if (m_statueBody->IsGrounded() || at.y - RainbowBridgeSegment::kPieceLength < bottom) m_risingSpeed = 0.0f;
        bool underneath = false;
        PlayerUtil::ForEachActivePlayer([&](Player* player) {
            if (player->GetBody() && (player->GetBody()->m_touchedCategoriesUp & kDeckCategory)) underneath = true;
        });
        if (underneath) m_risingSpeed = 0.0f;
        m_statueBody->SetVelocity(0.0f, m_risingSpeed, 0.0f);
        m_riseCooldown = 0.0f;
        // Being stood on or pushed is what enables the climb in the branch below.
        m_riseEnabled = 1;
    } else if (m_riseEnabled && at.y < top - RainbowBridgeSegment::kPieceLength && m_riseCooldown <= 0.0f) {
        // Speed builds up from its current value, so a statue that was sinking first slows down
        // and then climbs. A ceiling or a player in the way sets it back to zero.
        m_risingSpeed = PlayerBlocksRise() ? 0.0f : std::fmin(m_risingSpeed + rbr::kRiseRate * dt, rbr::kRiseLimit);
        if (m_statueBody->m_touchingFlags & kTouching_Up) m_risingSpeed = 0.0f;
        m_statueBody->SetVelocity(0.0f, m_risingSpeed, 0.0f);
    } else {
        m_statueBody->SetVelocity(0.0f, 0.0f, 0.0f);
        m_risingSpeed = 0.0f;
    }
    // The cooldown runs down only while floating, so the half second set at the start of a slide
    // is still whole when the slide ends.
    m_riseCooldown = std::fmax(m_riseCooldown - dt, 0.0f);
    if (m_barfAnim->m_visible) {
        if (m_barfAnim->IsSequence("barf")) m_barfAnim->Play("barfOutro", 1, 1.0f, true);
        else if (m_barfAnim->IsSequence("barfOutro") && !m_barfAnim->IsPlaying()) m_barfAnim->SetVisible(false);
    }
}

void RainbowBridge::FollowStatue(float dt) {
    const qzVec3 at = GetPosition();
    for (auto [body, offset] : {std::pair<qzPhysicsCharacter*, qzVec3>{m_deckBody, m_deckOffset},
                                std::pair<qzPhysicsCharacter*, qzVec3>{m_pusherBody, m_pusherOffset}}) {
        // Adds the velocity that closes the gap to the statue in one frame. A zero step would
        // divide by zero, so the body is then placed directly.
        if (dt == 0.0f) body->SetPosition(at + offset);
        else body->m_extraVelocity += (at + offset - body->GetPosition()) * (1.0f / dt);
    }
    m_lastPosition = at;
    // When the deck meets something below while the statue moves down, the statue stops too and is
    // drawn back to its usual distance from the deck. In kStateFall the cleared speed also ends
    // the state on the next update.
    if ((m_deckBody->m_touchingFlags & kTouching_Down) && m_statueBody->GetVelocity().y < 0.0f) {
        m_statueBody->SetVelocity(m_statueBody->GetVelocity().x, 0.0f, 0.0f);
        m_statueBody->SetAcceleration(qzVec3());
        const qzVec3 settle = m_deckBody->GetPosition() - m_deckOffset;
        if (dt == 0.0f) m_statueBody->SetPosition(settle);
        else m_statueBody->m_extraVelocity += (settle - at) * (1.0f / dt);
    }
}

void RainbowBridge::OnStateUpdate() {
    const float dt = m_frameDt;
    if (m_shakeTimer > 0.0f) {
        m_shaker.Update(dt);
        const qzVec3 shake = m_shaker.GetOffset();
        m_pAnim->m_localOffset = m_baseOffset + qzVec3(shake.x, shake.y, 0.0f) * rbr::kShakeScale;
        m_shakeTimer -= dt;
        // Restores the exact resting offset, so no remainder of the last shake stays behind.
        if (m_shakeTimer <= 0.0f) m_pAnim->m_localOffset = m_baseOffset;
    }
    const float t = m_stateMachine.GetStateTime();
    const qzVec3 at = GetPosition();
    switch (GetState()) {
        case kStateFloat: UpdateFloating(dt); break;
        case kStateSlide: {
            m_riseEnabled = 1;
            const bool wall = m_statueBody->IsTouchingSide(true) || m_statueBody->IsTouchingSide(false);
            // Hitting a wall right after the push leaves no room for a bridge, so the new segment
            // is removed and the statue shakes. Unlinking it at once, without waiting for its
            // destructor, takes it off the list immediately.
            if (wall && t <= kWallWindow && m_currentSegment && HasCurrentSegment()) {
                m_currentSegment->Kill();
                m_currentSegment->m_node.Unlink();
                m_currentSegment = nullptr;
                m_barfAnim->SetVisible(false);
                m_shakeTimer = kWallShake;
                m_shaker.SetDuration(kWallShake);
            }
            if (m_stateMachine.HasStateTimeCrossed(rbr::kPlatformSoundAt)) PlayCombatSound(&m_sound, rbr::kSoundPlatform);
            if (m_barfAnim->m_visible && !m_barfAnim->IsPlaying()) m_barfAnim->Play("barf", -1, -1.0f, true);
            // The segment may have run out of life during the slide; the pointer is dropped before
            // the lines below use it.
            if (m_currentSegment && !HasCurrentSegment()) m_currentSegment = nullptr;
            if (m_currentSegment) {
                const float top = m_deckBody->GetPosition().y + m_deckHalf.y;
                const float w = m_deckHalf.x;
                if (m_pushDir.x > 0.0f) m_currentSegment->SetMaxEnd(qzVec3(at.x - w, top, 0.0f), true);
                else m_currentSegment->SetMinEnd(qzVec3(at.x + w, top - 2.0f, 0.0f), true);
            }
            const float vx = m_statueBody->GetVelocity().x;
            // The slide must end once the speed reaches or passes zero, as the braking
            // acceleration would otherwise drive the statue back the way it came. Contact on the
            // side it moves towards ends it as well.
            const bool done = m_pushDir.x > 0.0f ? (vx <= 0.0f || m_statueBody->IsTouchingSide(false))
                                                 : (vx >= 0.0f || m_statueBody->IsTouchingSide(true));
            if (done) {
                m_stateMachine.RequestState(kStateFloat);
                m_statueBody->SetVelocity(0.0f, m_statueBody->GetVelocity().y, 0.0f);
                m_statueBody->SetAcceleration(qzVec3());
            }
            break;
        }
        case kStateFall:
            if (m_statueBody->GetVelocity().y >= 0.0f) {
                m_statueBody->SetVelocity(0.0f, 0.0f, 0.0f);
                m_statueBody->SetAcceleration(qzVec3());
                m_stateMachine.RequestState(kStateFloat);
            }
            break;
        case kStateBumpDown:
            // At speed 10 for 0.1 s the statue dips by about one unit, then returns at the same
            // speed to the height stored on entry. The dip is timed, so it ends even if the way
            // down is blocked.
            if (t > rbr::kBumpTime) m_stateMachine.RequestState(kStateBumpUp);
            break;
        case kStateBumpUp:
            if (at.y >= m_bumpFromY) {
                m_statueBody->SetVelocity(0.0f, 0.0f, 0.0f);
                m_stateMachine.RequestState(kStateFloat);
            }
            break;
        default: break;
    }
    // Runs after the switch because it reads the velocity the state has just set, and may cancel a
    // downward one.
    FollowStatue(dt);
}
