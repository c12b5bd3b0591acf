/*
 * Swings a ball about a pivot: an angle advances over time, and the ball and an evenly spaced row
 * of links are placed from it. Both constructors end in Setup, which builds the sprites and combat
 * and places them once. From then on the state machine drives OnStateUpdate: a carried bird's
 * contacts may change direction and reach, then the angle advances, UpdatePosition places the
 * parts, and the bird is moved to the ball. Once collapsing, the links fall by their own
 * velocities until the mace is killed. m_attach is the transform the pivot rides: the mace's own,
 * its owner's or a platform's.
 */
#include "objects/ChainMace.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "combat/AnimEffect.h"
#include "enemies/AngleBouncer.h"
#include "enemies/OstrelMaceEnemy.h"
#include "media/PaletteManager.h"
#include "objects/SilhouetteComponent.h"
#include "stage/NodeKeys.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzPhysicsComponent.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr uint32_t kDefenceMask = 4, kAttackMask = 1;
// Added to the change in height or side before dividing by the length, so even a tiny change
// shortens the chain: at length 6.4 a contact takes at least 0.4 / 6.4 = 0.0625 off the scale.
constexpr float kRegrowthBias = 0.4f;
constexpr float kGroundCatchUp = 3.0f, kSideCatchUp = 1.0f;
constexpr int32_t kKindStrike = 4;
constexpr uint32_t kResponseStrike = 0x22, kResponseBlocked = 6;
const HitDesc kBallHit = [] {
    HitDesc d;
    d.damage = 2.0f;
    d.force = 30.0f;
    d.direction = qzVec3(0.5f, 0.5f, 0.0f);
    d.attackKind = 1;
    d.stunTime = 1.0f;
    d.rehitTime = 1.0f;
    return d;
}();

bool IgnoredKind(int32_t kind) { return kind == 6 || kind == 28 || kind == 36; }
}  // namespace

ChainMace::ChainMace(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : LevelObject("ChainMace", env, spawnPoint, position, scale), m_stateMachine(this), m_attach(&m_transform) {
    m_objectType = OBJECTTYPE_CHAINMACE_OBJECT;
    if (spawnPoint) ReadKeys(spawnPoint, scale);
    // m_dir multiplies the speed, so scale.x counts by sign and by size: -1 mirrors the swing, and
    // together with swingDir "back" the two signs cancel to 1.
    m_dir *= scale.x;
    Setup(m_noHit ? kNoHitPalette : kPalette);
}

// A variant other than the bird-herder's becomes iron, because m_variant indexes the two entries
// of kBanks. With no attach transform the mace starts from a default position and m_attach falls
// back to its own transform, so it is not null either way.
ChainMace::ChainMace(tqEnv* env, qzEntity* owner, const qzTransformComponent* attach, const qzVec3& pivotOffset,
                     float dir, float angle, float length, float speed, int32_t variant, int32_t palette)
    : LevelObject("ChainMace", env, nullptr, attach ? attach->m_position + pivotOffset : qzVec3()),
      m_pivotOffset(pivotOffset),
      m_angle(angle),
      m_dir(dir),
      m_speed(speed),
      m_variant(variant == kVariant_BirdHerder ? kVariant_BirdHerder : kVariant_Iron),
      m_stateMachine(this),
      m_attach(attach ? attach : &m_transform) {
    m_objectType = OBJECTTYPE_CHAINMACE_OBJECT;
    if (owner) qzEntityRef::Set(&m_owner, owner);
    m_followsOwner = owner && attach;
    // The links have 20 slots: a longer chain would need more.
    const float held = std::clamp(length, 0.0f, kMaxOwnerLength);
    // A length of 25 is held at 19, which gives the full 20 links; a negative one is held at 0,
    // which leaves a single link.
    if (held != length) LogLevelNode(nullptr, "chain mace: length %.2f held at %.2f", length, held);
    m_length = held;
    Setup(palette);
}

ChainMace::~ChainMace() {
    if (AngleBouncer* bird = GetBird()) {
        // The back pointer is cleared just where it still names this mace: a bird that already
        // belongs to another mace keeps that one, and this one's bird is not left pointing at
        // freed memory.
        if (bird->m_pMace == this) bird->m_pMace = nullptr;
    }
    RemoveComponent(&m_combat);
}

// A number that reads as 0 leaves the member's default in place, so a node cannot ask for a speed
// of 0: it gets 3.75.
void ChainMace::ReadKeys(const qzSpawnPoint* node, const qzVec3&) {
    const char* dir = node->GetProperty("swingDir");
    if (dir && std::string_view(dir) == "back") m_dir = -1.0f;
    // The sign is turned because m_angle grows clockwise: 90 degrees becomes -pi/2, whose sine is
    // -1, and the ball starts to the left of the pivot.
    if (const float degrees = node->GetPropertyFloat("swingAngle"); degrees != 0.0f) m_angle = -degrees * kPi / 180.0f;
    if (const float speed = node->GetPropertyFloat("swingSpeed"); speed != 0.0f && std::isfinite(speed)) {
        m_speed = std::clamp(speed, -kMaxSpeed, kMaxSpeed);
    }
    if (node->GetProperty("noHit")) m_noHit = true;
    if (const float tiles = node->GetPropertyFloat("length"); tiles != 0.0f && std::isfinite(tiles)) {
        // 3 tiles give 4.8; 1 tile is raised to 2, giving 3.2; 8 are held at 6, giving 9.6 and 10
        // links, well within the 20 slots.
        m_length = std::clamp(tiles, kMinLengthTiles, kMaxLengthTiles) * kTile;
    }
    // Keeps the node's pointer and not a copy, so the text has to stay valid for as long as
    // FindPlatform may search by it. Null means no platform.
    m_platformName = node->GetProperty("PLATFORM");
}

qzAnimComponent* ChainMace::MakeSprite(const char* sequence, qzTexture* palette) {
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    anim->SetAnb(kBanks[m_variant]);
    anim->Play(sequence, -1, 1.0f);
    if (palette) anim->m_sprite.m_palette = palette;
    AddComponent(anim, true);
    auto* silhouette = new SilhouetteComponent();
    silhouette->m_pEntity = this;
    silhouette->m_pAnim = anim;
    AddComponent(silhouette, true);
    return anim;
}

// The order matters. Length, variant and platform name must be set by the constructor; the ball
// sprite must exist before the combat that takes it; and UpdatePosition goes through the ball and
// all counted links without a null check. The bird comes last because it is built at m_ballWorld,
// which UpdatePosition fills in.
void ChainMace::Setup(int32_t palette) {
    m_palette = palette;
    m_stateMachine.RequestState(kState_Turning);
    AddComponent(&m_stateMachine, false);
    m_cullMode = 2;
    PaletteManager* palettes = PaletteManager::GetIfExists();
    qzTexture* texture = palettes ? palettes->GetPalette(palette, true) : nullptr;
    m_ballAnim = MakeSprite("ball", texture);
    m_combat.Init(m_env, m_ballAnim, 1.0f, kDefenceMask, kAttackMask);
    m_combat.SetAttack(kBallHit);
    m_combat.SyncAttackToOwner();
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);
    // The default 6.4 gives 6 + 1 = 7 links. The upper bound of 19 keeps the count, after adding
    // 1, at the 20 slots of m_chainLinks.
    m_linkCount = uint32_t(ClampToInt(m_length, 0, int32_t(kMaxLinks) - 1, int32_t(kDefaultLength))) + 1;
    for (uint32_t i = 0; i < m_linkCount; ++i) m_chainLinks[i] = MakeSprite("chain", texture);
    UpdatePosition();
    if (m_variant == kVariant_BirdHerder) {
        auto* bird = new AngleBouncer(static_cast<tqEnv*>(m_env), nullptr, m_ballWorld, kUnitScale);
        bird->m_pMace = this;
        bird->RequestState(AngleBouncer::kStateCarried);
        qzEntity::AddChild(this, bird);
        qzEntityRef::Set(&m_bird, bird);
    }
}

AngleBouncer* ChainMace::GetBird() const { return static_cast<AngleBouncer*>(m_bird.Get()); }

// Sets the mace's side of the link alone. The bird's m_pMace has to name this mace as well, or a
// bird-herder's mace takes the bird for lost in its next UpdateBird.
void ChainMace::SetBird(AngleBouncer* bird) { qzEntityRef::Set(&m_bird, bird); }

void ChainMace::Release() {
    if (AngleBouncer* bird = GetBird()) {
        // The bird is a child of the mace, so it leaves that child list and moves under the root
        // entity before the chain collapses and the mace is killed; otherwise it would stay bound
        // to an entity about to go.
        qzList<qzEntity>::Remove(&bird->m_siblingNode);
        qzEntity::AddChild(m_env->GetRootEntity(), bird);
        bird->Release();
        qzEntityRef::Set(&m_bird, nullptr);
        m_stateMachine.RequestState(kState_Collapsing);
        return;
    }
    if (m_released) return;
    // Set before the poof is made, so a repeated call does not add a second poof or kill the mace
    // again.
    m_released = true;
    AnimEffect* poof = AnimEffect::AnimEffectOfKind(m_env, m_ballWorld, 0);
    if (poof->m_pAnim) poof->m_pAnim->m_localOffset.z = kPoofDepth;
    qzEntity::AddChild(m_env->GetRootEntity(), poof);
    Kill();
}

void ChainMace::OnBirdLost() {
    qzEntityRef::Set(&m_bird, nullptr);
    qzEntity* owner = m_owner.Get();
    // m_owner holds a plain entity, so its type is tested before the cast. Rewriting the type also
    // makes this a single message: a second call no longer passes the test.
    if (owner && (owner->m_objectType == OBJECTTYPE_OSTREL_MACE_ENEMY || owner->m_objectType == OBJECTTYPE_BIRDER_HERDER)) {
        owner->m_objectType = OBJECTTYPE_HORSE_HOPPER;
        static_cast<OstrelMaceEnemy*>(owner)->RequestState(kOwnerStateBirdLost);
    }
    m_stateMachine.RequestState(kState_Collapsing);
}

void ChainMace::OnStateEnter() {
    if (GetState() != kState_Collapsing) return;
    // Each link gets its own random sideways and upward or downward speed of up to 5, so the chain
    // scatters instead of falling as one line.
    for (uint32_t i = 0; i < m_linkCount; ++i) {
        const float x = qzRandomRange(-kCollapseSpread, kCollapseSpread);
        const float y = qzRandomRange(-kCollapseSpread, kCollapseSpread);
        m_linkVelocity[i] = qzVec3(x, y, 0.0f);
    }
    // The owner may go before the links have fallen: nothing follows it any more.
    m_attach = &m_transform;
}

void ChainMace::OnStateUpdate() {
    const float dt = m_frameDt;
    // Goes before the turn, because it may flip m_dir and set the catch-up steps that this same
    // update uses.
    if (m_variant == kVariant_BirdHerder) UpdateBird();
    switch (GetState()) {
        case kState_Turning:
            // At speed 3.75 and a frame of 0.016 s the turn is 0.06 rad. With 3 catch-up steps it
            // is 0.24 rad for this one update, after which they are cleared.
            m_angle += m_speed * dt * m_dir * (1.0f + m_catchUpSteps);
            m_catchUpSteps = 0.0f;
            UpdatePosition();
            break;
        case kState_Collapsing:
            for (uint32_t i = 0; i < m_linkCount; ++i) {
                // Gravity changes the speed before the speed moves the link: one thrown up at 5 is
                // falling at 27 a second later.
                m_linkVelocity[i].y -= kCollapseGravity * dt;
                m_chainLinks[i]->m_position += qzVec3(m_linkVelocity[i].x, m_linkVelocity[i].y, 0.0f) * dt;
            }
            if (m_stateMachine.GetStateTime() > kCollapseTime && !IsDead()) Kill();
            break;
        default: break;
    }
    if (AngleBouncer* bird = m_variant == kVariant_BirdHerder ? GetBird() : nullptr) {
        if (bird->m_pMace == this) {
            bird->FollowMace(m_ballWorld);
        } else {
            qzEntityRef::Set(&m_bird, nullptr);
        }
    }
}

void ChainMace::UpdateBird() {
    AngleBouncer* bird = GetBird();
    m_blockedLeft = m_blockedRight = 0;
    if (!bird) return;
    if (bird->m_pMace != this) {
        OnBirdLost();
        return;
    }
    const uint8_t touching = bird->m_pBody ? bird->m_pBody->m_touchingFlags : 0;
    m_blockedLeft = (touching & kTouching_Left) ? 1 : 0;
    m_blockedRight = (touching & kTouching_Right) ? 1 : 0;
    // Regrowth waits until no side touches at all. At 0.3 per second a chain shrunk to nothing
    // needs about 3.3 s to reach full length.
    if (!touching) {
        m_lengthScale = std::min(1.0f, m_lengthScale + kLengthRegrow * m_frameDt);
        return;
    }
    // Turns round on trial and looks one step ahead. If that step would press further into the
    // touched side, the ball was already leaving it, so the old direction is restored below with
    // extra steps and a shorter chain. If not, the reversal stands. Example: ball level with the
    // pivot on the right and touching below; swinging down, it turns back up, while swinging up,
    // it carries on up.
    m_dir = -m_dir;
    const float next = m_angle + m_speed * m_frameDt * m_dir;
    float change = 0.0f, catchUp = 0.0f;
    if ((touching & kTouching_Down) && std::cos(next) < std::cos(m_angle)) {
        change = std::cos(m_angle) - std::cos(next);
        catchUp = kGroundCatchUp;
    } else if ((touching & kTouching_Left) && std::sin(next) < std::sin(m_angle)) {
        change = std::sin(m_angle) - std::sin(next);
        catchUp = kSideCatchUp;
    } else if ((touching & kTouching_Right) && std::sin(next) > std::sin(m_angle)) {
        change = std::sin(next) - std::sin(m_angle);
        catchUp = kSideCatchUp;
    }
    if (catchUp == 0.0f) return;
    m_dir = -m_dir;
    m_catchUpSteps = catchUp;
    // With length 6.4 and a change of 0.06, the scale loses 0.46 / 6.4, about 0.07. A zero length
    // would divide by zero, so it takes the whole scale instead.
    const float shrink = m_length > 0.0f ? std::clamp((change + kRegrowthBias) / m_length, 0.0f, 1.0f) : 1.0f;
    m_lengthScale = std::clamp(m_lengthScale - shrink, 0.0f, 1.0f);
}

void ChainMace::FindPlatform() {
    // Also leaves an owner's mace alone: without a name, m_attach must stay on the owner's
    // transform. With a name, the pointer is fetched afresh through the entity reference at each
    // call, since the platform may have gone in between.
    if (!m_platformName) return;
    if (qzEntity* platform = m_platform.Get()) {
        m_attach = &platform->m_transform;
        return;
    }
    if (qzEntity* platform = m_env->FindEntityByName(m_platformName)) {
        qzEntityRef::Set(&m_platform, platform);
        m_platformFound = true;
        m_attach = &platform->m_transform;
        return;
    }
    // A platform that was found and has gone leaves the mace turning where it stands.
    m_attach = &m_transform;
    if (m_platformFound) return;
    // A platform may appear later than the mace, so its absence is tolerated until the turning
    // state has lasted 1 second.
    const bool waiting = !(GetState() == kState_Turning && m_stateMachine.GetStateTime() >= kPlatformWait);
    QZ_ASSERT_TEXT(waiting, "m_stateMachine.GetStateTime() < 1.0f",
                   "ChainMace: Moving platform not found! level node %08x names \"%s\"",
                   m_spawnPoint ? m_spawnPoint->m_nameHash : 0u, m_platformName);
}

void ChainMace::UpdatePosition() {
    if (m_followsOwner && !m_owner.Get()) {
        // The owner went without releasing the mace: it turns on where it stands.
        m_followsOwner = false;
        m_attach = &m_transform;
    }
    FindPlatform();
    const qzVec3 base = m_attach->m_position;
    // The sideways offset follows the attach transform's scale, so an owner mirrored to -1 swings
    // the mace on its other side.
    const qzVec3 pivot(m_pivotOffset.x * m_attach->m_scale.x, m_pivotOffset.y, m_pivotOffset.z);
    // Skipped when the mace is its own base: writing base plus pivot back into that base would add
    // the offset again at each update.
    if (m_attach != &m_transform) SetPosition(base + pivot);
    const float r = m_length * m_lengthScale;
    // An owner's pivot height counts once more in the ball's height.
    const qzVec3 ball = pivot + qzVec3(r * std::sin(m_angle), r * std::cos(m_angle) + pivot.y, 0.0f);
    // A single link has no span to share: it stays at the pivot.
    const float share = m_linkCount > 1 ? 1.0f / float(m_linkCount - 1) : 0.0f;
    // With 7 links the shares run 0, 1/6 and so on up to 1: the first link sits on the pivot and
    // the last on the ball.
    for (uint32_t i = 0; i < m_linkCount; ++i) {
        m_chainLinks[i]->m_position = base + pivot + (ball - pivot) * (float(i) * share);
    }
    // Kept without the depth offset, because the bird and the poof are placed from it; the ball
    // sprite alone is shifted in depth.
    m_ballWorld = base + ball;
    m_ballAnim->m_position = m_ballWorld + qzVec3(0.0f, 0.0f, kBallDepth);
}

uint32_t ChainMace::GetHitResponse(const HitInfo& hit) {
    // A carried bird stands in for the ball, so the mace itself answers no hits while it has one.
    if (GetBird()) return 0;
    const int32_t kind = hit.desc.attackKind;
    if (IgnoredKind(kind)) return 0;
    if (kind == kKindStrike) return kResponseStrike;
    return kResponseBlocked;
}

void ChainMace::OnBlocked(HitInfo&) {
    if (!m_noHit) m_dir = -m_dir;
}
