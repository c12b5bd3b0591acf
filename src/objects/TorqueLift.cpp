/*
 * Moves a tiled shaft along one axis in answer to players standing on it or on its partner. Each
 * update works out whether the lift is pressed or pushed, and the state machine turns that into
 * movement: pressed runs against m_direction, pushed runs along it, and returning heads for
 * m_home. Travel, the signed distance from home along m_direction, decides the limits and the way
 * back. Entering a state sets the speed, and the updates only watch for the moment to leave it.
 */
#include "objects/TorqueLift.h"

#include <cmath>
#include <cstring>

#include "combat/CombatSound.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/NodeKeys.h"
#include "stage/tqEnv.h"
#include "qzAnbBank.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSoundEvent.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kFeetShift = 3.2f;
constexpr float kTileDepth = 0.5f;
constexpr float kTileOverlap = 1.005f;

// Upright needs a rotation of exactly 0. The sideways bands surround a quarter turn (about 1.571)
// to either side, and what falls outside them, pi included, counts as upside down.
int32_t OrientationOf(float r) {
    if (r == 0.0f) return TorqueLift::kUpright;
    if (r > 1.4f && r < 1.6f) return TorqueLift::kSidewaysLeft;
    if (r > -1.6f && r < -1.4f) return TorqueLift::kSidewaysRight;
    return TorqueLift::kUpsideDown;
}

qzVec3 DirectionOf(int32_t orientation) {
    switch (orientation) {
    case TorqueLift::kUpright: return qzVec3(0.0f, 1.0f, 0.0f);
    case TorqueLift::kSidewaysRight: return qzVec3(1.0f, 0.0f, 0.0f);
    case TorqueLift::kSidewaysLeft: return qzVec3(-1.0f, 0.0f, 0.0f);
    default: return qzVec3(0.0f, -1.0f, 0.0f);
    }
}

float Dot(const qzVec3& a, const qzVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
}  // namespace

TorqueLift::TorqueLift(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, float rotation)
    : LevelObject("TorqueLift", env, spawnPoint, position, kUnitScale, rotation), m_stateMachine(this) {
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_cullMode = 2;
    // The spawn point is required: its properties are read without a further null check.
    QZ_ASSERT_TEXT(spawnPoint, "pSpawnPoint", "TorqueLift");

    float length = float(kDefaultTiles) * kTileSize;
    if (spawnPoint->GetProperty("SPEED_FALL")) m_speedFall = spawnPoint->GetPropertyFloat("SPEED_FALL");
    if (spawnPoint->GetProperty("SPEED_RESET")) m_speedReset = spawnPoint->GetPropertyFloat("SPEED_RESET");
    if (spawnPoint->GetProperty("MAX_TILE")) m_maxTile = spawnPoint->GetPropertyFloat("MAX_TILE");
    if (spawnPoint->GetProperty("TIME_RESET")) m_timeReset = spawnPoint->GetPropertyFloat("TIME_RESET");
    m_pairName = spawnPoint->GetProperty("LIFT");
    const char* pair = spawnPoint->GetProperty("PAIR");
    m_linkBehavior = pair && std::strcmp(pair, "MATCH") == 0 ? 1 : 0;
    if (spawnPoint->GetProperty("SIZE")) {
        const float size = spawnPoint->GetPropertyFloat("SIZE");
        // Tile count and body length are worked out separately. SIZE 80 draws 64 tiles, yet the
        // body is 80 * 1.6 = 128 long. A SIZE that is not finite leaves the default length.
        m_tileCount = ClampToInt(size, 0, kMaxTiles, kDefaultTiles);
        if (std::isfinite(size)) length = size * kTileSize;
        // Written as a negated comparison so that NaN is logged as well.
        if (!(size < float(kMaxTiles + 1))) {
            LogLevelNode(spawnPoint, "SIZE %g draws %d tiles", double(size), m_tileCount);
        }
    }
    // Must follow the reading of PAIR, because FindPartner compares the link behaviour of both
    // lifts.
    if (m_pairName) FindPartner();

    m_orientation = OrientationOf(rotation);
    m_direction = DirectionOf(m_orientation);
    const bool vertical = m_orientation == kUpright || m_orientation == kUpsideDown;
    const float half = length * 0.5f;
    const qzVec3 extents = vertical ? qzVec3(kHalfWidth, half, 0.0f) : qzVec3(half, kHalfWidth, 0.0f);
    // Shifts the body back by its half length less 3.2, so the cap end keeps its place whatever
    // the size. With 13 tiles half is 10.4, and an upright lift shifts by -7.2.
    const qzVec3 feet = vertical ? position + qzVec3(0.0f, (kFeetShift - half) * m_direction.y, 0.0f)
                                 : position - qzVec3(m_direction.x * (half - kFeetShift), 0.0f, 0.0f);
    m_pBody = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, feet, extents, this, 0.0f, 0, false);
    m_pBody->SetFilter(kCategory, 0);
    m_pBody->m_carrier = 1;  // what stands on it goes with it
    AttachPhysics(m_pBody);
    SetPosition(m_pBody->GetPosition());
    // Tiles sync this scale and are drawn 0.5% larger than their spacing, so that neighbours
    // overlap slightly and leave no seam.
    m_transform.m_scale = qzVec3(kTileOverlap, kTileOverlap, 1.0f);

    const qzVec3 start = m_direction * half;
    for (int32_t i = 0; i < m_tileCount; ++i) {
        qzAnimComponent* tile = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        tile->SetAnb(kBank);
        tile->Play(i == 0 ? "cap" : i == 1 ? "shaftTop" : "shaft", -1, 0.0f);
        if (const qzAnbSequenceNode* sequence = tile->GetSequence()) {
            // Staggers the frames down the shaft and wraps them within the sequence; the test for
            // 0 guards the modulo.
            if (sequence->m_frameCount > 0) tile->SetFrame(uint32_t(i) % sequence->m_frameCount);
        }
        tile->m_speed = 0.0f;
        tile->m_rotation = rotation;
        // Tiles are laid from the cap backwards. With 13 of them, the cap sits at 10.4 - 1.6 = 8.8
        // along the direction and the last at -10.4.
        qzVec3 offset = start - m_direction * (float(i + 1) * kTileSize);
        offset.z = kTileDepth;
        tile->StoreOffset(offset);
        tile->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        tile->SetVisible(true);
        AddComponent(tile, true);
        m_pTiles.push_back(tile);
    }

    // The zero point of Travel, so it is taken after the body has been placed.
    m_home = m_pBody->GetPosition();
    m_atHome = true;
    m_stateMachine.RequestState(kStateIdle);
}

// Both components are members added without ownership, so they are detached before the members
// themselves are destroyed.
TorqueLift::~TorqueLift() {
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

TorqueLift* TorqueLift::GetOther() const { return static_cast<TorqueLift*>(m_other.Get()); }

// Links this side only; the partner finds this lift through its own LIFT name. A missing entity,
// one of another class or the lift itself leaves the link empty, and OnStateUpdate tries again.
void TorqueLift::FindPartner() {
    TorqueLift* other = dynamic_cast<TorqueLift*>(m_env->FindEntityByName(m_pairName));
    if (!other || other == this) return;
    QZ_ASSERT_TEXT(other->GetLinkBehavior() == GetLinkBehavior(), "m_other->GetLinkBehavior() == GetLinkBehavior()",
                   "%s", kMismatch);
    qzEntityRef::Set(&m_other, other);
}

bool TorqueLift::IsPlayerOn(const TorqueLift* lift) {
    if (!lift || lift->m_orientation != kUpright) return false;
    for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
        const Player* player = PlayerUtil::GetPlayerActive(i);
        if (player && player->m_groundComp == lift->m_pBody) return true;
    }
    return false;
}

// Positive when pushed out along m_direction, negative when pressed in.
float TorqueLift::Travel() const { return Dot(m_pBody->GetPosition() - m_home, m_direction); }

bool TorqueLift::IsAtTop() const { return Travel() >= m_maxTile * kTileSize + kLimitSlack; }

bool TorqueLift::IsAtBottom() const { return Travel() <= kLimitSlack - m_maxTile * kTileSize; }

void TorqueLift::SetSpeed(float v) {
    const qzVec3 velocity = m_direction * v;
    m_pBody->SetVelocity(velocity.x, velocity.y, 0.0f);
    float speed = 0.0f;
    // Tiles animate against the sign of v, and stand still below a speed of 0.5. From there the
    // rate grows from 1 to 3 at speed 4: the default fall, v = -2, gives 1 + 2 * 1.5 / 3.5, about
    // 1.86.
    if (std::fabs(v) >= 0.5f) speed = (v > 0.0f ? -1.0f : 1.0f) * (1.0f + 2.0f * (std::fabs(v) - 0.5f) / 3.5f);
    SetTileSpeed(speed);
}

void TorqueLift::SetTileSpeed(float s) {
    for (qzAnimComponent* tile : m_pTiles) tile->m_speed = s;
}

void TorqueLift::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
    case kStateIdle:
        m_pBody->SetVelocity(0.0f, 0.0f, 0.0f);
        SetTileSpeed(0.0f);
        m_resetTimer = m_timeReset;
        // The first entry, from the constructor's request, has no previous state and makes no stop
        // sound.
        if (m_stateMachine.GetPreviousState() != -1) PlayCombatSound(&m_sound, kSoundStop);
        break;
    case kStatePressed:
        SetSpeed(-m_speedFall);
        m_atHome = false;
        PlayCombatSound(&m_sound, kSoundPressed);
        PlayCombatSound(&m_sound, kSoundMove);
        break;
    case kStatePushed:
        SetSpeed(m_speedFall);
        m_atHome = false;
        PlayCombatSound(&m_sound, kSoundPushed);
        PlayCombatSound(&m_sound, kSoundMove);
        break;
    case kStateReturning:
        m_soundTimer = 0.0f;
        // Heads back toward home from whichever side the lift is on.
        SetSpeed(Travel() > 0.0f ? -m_speedReset : m_speedReset);
        break;
    default: break;
    }
}

void TorqueLift::OnStateUpdate() {
    // The partner may be built later than this lift, or may have gone, so an empty link is looked
    // up again on each update.
    if (m_pairName && !m_other.Get()) FindPartner();
    TorqueLift* other = GetOther();
    const bool mine = IsPlayerOn(this);
    const bool partner = other && IsPlayerOn(other);
    bool pressed = mine, pushed = partner;
    // In step, a player on either lift presses both and nothing is pushed. Otherwise a player here
    // presses this lift, and one on the partner pushes it.
    if (m_linkBehavior == 1) {
        pressed = mine || partner;
        pushed = false;
    }
    const float frame = m_frameDt;
    switch (m_stateMachine.GetState()) {
    case kStateIdle:
        if (pressed && !IsAtBottom()) m_stateMachine.RequestState(kStatePressed);
        else if (pushed && !IsAtTop()) m_stateMachine.RequestState(kStatePushed);
        // A wait of exactly 0 has run out.
        else if (!m_atHome && m_resetTimer <= 0.0f && !mine && !partner) m_stateMachine.RequestState(kStateReturning);
        // The wait runs only while both lifts are empty. A player standing at the limit pauses it
        // without refilling it; entering idle again refills it.
        if (m_resetTimer > 0.0f && !mine && !partner) m_resetTimer -= frame;
        break;
    case kStatePressed:
        if (!pressed || IsAtBottom()) m_stateMachine.RequestState(kStateIdle);
        break;
    case kStatePushed:
        if (!pushed || IsAtTop()) m_stateMachine.RequestState(kStateIdle);
        break;
    case kStateReturning: {
        m_soundTimer -= frame;
        if (m_soundTimer <= 0.0f) {
            m_soundTimer = kTickInterval;
            if (qzSoundManager::Get().GetSceneCount() > 0) {
                qzSoundEventHandle tick = m_sound.Play(0, kSoundTick);
                if (tick) tick->SetVolume(kTickVolume);
            }
        }
        if (pressed) m_stateMachine.RequestState(kStatePressed);
        else if (pushed) m_stateMachine.RequestState(kStatePushed);
        else if (m_atHome) m_stateMachine.RequestState(kStateIdle);
        const qzVec3 velocity = m_pBody->GetVelocity();
        // A dot product of 0 or more means the lift is at home or moving away from it, so it has
        // arrived or overshot. At travel -0.02 and speed 1 it is still negative; at +0.01 it is
        // positive, and the lift snaps to m_home. Idle follows on the next update.
        if (Dot(velocity, m_pBody->GetPosition() - m_home) >= 0.0f) {
            m_atHome = true;
            SetPosition(m_home);
        }
        break;
    }
    default: break;
    }
}
