/*
 * Builds a platform or ghost wall around one body and keeps its picture and spike boxes in step
 * with it. The constructor picks one of three forms, then makes the body, the path motion, the
 * silhouette and last the spike boxes; each stage reads what earlier ones set, such as m_rotation,
 * the facing and the sprite's offset. Per frame, Update runs the base update and hands the body's
 * pending move on to the spike boxes. For a ghost, OnContactBegin only starts m_revealTimer; the
 * following updates play the jolt and blink from it.
 */
#include "objects/MovingPlatform.h"

#include <cmath>

#include "hud/TiledSpriteBox.h"
#include "objects/PathMotionComponent.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzFixtureFilter.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzSpawnPoint.h"
#include "qzSplineComponent.h"
#include "qzTween.h"
#include "qzWorldManager.h"

namespace {
constexpr float kQuarterTurn = 1.5707964f;
constexpr float kHalfTurn = 3.1415927f;
constexpr float kSingleWallShift = 0.4f;  // a single ghost wall's body stands this far from the node
constexpr float kTurnedBodyLift = 3.2f;   // a turned sprite's body: this far along the turned up axis
constexpr float kBoxSkin = 0.0005f;
constexpr float kUnpushableMass = 10000.0f;
constexpr uint32_t kBackOut = 4 * qzTween::kBack + qzTween::kOut;
// Rotation is left out: the sprite does not take it from m_transform, so the constructor writes
// m_rotation to the sprite itself.
constexpr uint8_t kFollow = qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale;
// Passable-side words of the ghost walls (the behaviour-flag word of the body).
constexpr uint32_t kSidesLevel = 0x300000, kSidesFacingRight = 0x400000, kSidesFacingLeft = 0x800000;
// 0xc00000 is both facing bits together; 0xd00000 adds 0x100000, one of the two bits in
// kSidesLevel.
constexpr uint32_t kSidesTurnedDown = 0xd00000, kSidesTurned = 0xc00000;
constexpr uint32_t kTurnedUpCategory = 0x2;
constexpr uint32_t kSpikeSideRight = 0x800, kSpikeSideLeft = 0x1000;
constexpr uint32_t kRiderCategoryIgnored = 0x10;

bool IsSepiaState(int32_t state) { return state >= GAMESTATE_SEPIA_INTRO && state <= GAMESTATE_SEPIA_POST; }
bool InWindow(float value, float low, float high) { return value >= low && value <= high; }
bool HasKey(const qzSpawnPoint* node, const char* key) { return node && node->GetProperty(key); }
}  // namespace

// After the form is chosen exactly one of m_anim and m_box is set, and the later steps tell the
// forms apart by that. The sign of width means mirroring, so it is kept for BuildSpikeBoxes while
// the half extents use the absolute value.
MovingPlatform::MovingPlatform(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, float width,
                               float height, float rotation, int32_t kind)
    : LevelObject("MovingPlatform", env, spawnPoint, position), m_kind(kind), m_rotation(rotation) {
    // Step 1.
    SetCullModeFromSpawn();
    if (height < 0.0f) m_transform.m_scale = qzVec3(1.0f, -1.0f, 1.0f);
    // Ten pixels make one unit, and this is half of that: a width of -64 gives hw = 3.2.
    const float hw = std::fabs(width * 0.05f), hh = std::fabs(height * 0.05f);
    qzVec3 bodyPos = position;
    bool facingRight = false;

    // Steps 2 to 4: the sprite, the single wall or the box.
    if (kind == kKind_Moving) {
        m_rotation = 0.0f;
        BuildSprite(IsSepiaState(qzWorldManager::s_currentState) ? kSepiaBank : kBank, "Default");
    } else if (std::fabs(width) == 1.0f && std::fabs(height) == 1.0f) {
        // A size of exactly 1 by 1, with either sign, selects the single wall; the real size then
        // comes from the sprite's collision rectangle.
        BuildSprite(kGhostBank, "ghostWallFront");
        m_anim->SetVisible(false);
        // Only an unturned wall is mirrored. Width 1 puts the body 0.4 to the left of the node,
        // width -1 flips the sprite and puts it 0.4 to the right. A turned wall is moved along its
        // own up axis further down instead.
        if (m_rotation == 0.0f) {
            if (width < 0.0f) {
                m_transform.m_scale.x = -1.0f;
                bodyPos.x += kSingleWallShift;
                facingRight = true;
            } else {
                bodyPos.x -= kSingleWallShift;
            }
        }
    } else {
        BuildGhostBox(hw, hh, facingRight);
    }

    // Steps 5 and 6.
    const char* sequence = spawnPoint ? spawnPoint->GetProperty("SEQUENCE") : nullptr;
    if (m_anim) {
        m_anim->m_rotation = m_rotation;
        if (m_rotation != 0.0f) {
            // (-sin, cos) is the up axis after the turn: a quarter turn of 1.57 moves the body by
            // about (-3.2, 0).
            bodyPos += qzVec3(-std::sin(m_rotation) * kTurnedBodyLift, std::cos(m_rotation) * kTurnedBodyLift, 0.0f);
        }
        // Has to come before the body is made, because the body is sized from a rectangle of the
        // sprite.
        if (sequence) m_anim->Play(sequence, -1, 1.0f, true);
    }
    qzPhysicsWorld* world = env->m_physicsWorld;
    if (m_box) {
        m_physics = qzPhysicsUtils::CreateCharacter(world, position, qzVec3(hw + kBoxSkin, hh + kBoxSkin, 0.0f), this,
                                                    0.0f, 0, false);
    } else {
        m_physics = qzPhysicsUtils::CreateFromAnimRect(m_anim, this, "world_collision", bodyPos, world, nullptr, 0.0f, 0);
    }
    m_physics->m_carrier = 1;  // riders take on its step
    AttachPhysics(m_physics);
    if (m_box) SetPosition(position);
    m_physics->SetMass(kUnpushableMass);
    m_physics->SetFilter(kCategory, 0);

    // Step 7.
    if (HasKey(spawnPoint, "HALFTILE")) m_shiftHalfTile = false;
    if (m_anim && (HasKey(spawnPoint, "STENCIL") || HasKey(spawnPoint, "BEHIND_HUD"))) {
        m_anim->m_sprite.m_stencilMask = 1;
    }
    if (HasKey(spawnPoint, "COOP_ONLY") && !SessionManager::Get()->m_multiplayer) {
        if (m_anim) m_anim->SetVisible(false);
        // Construction goes on after Kill, so the members that later code and the destructor use
        // are still set up.
        Kill();
    }
    // The default for turned-up walls and odd angles; SetPassableSides replaces it for the other
    // cases, so it must be set before that call.
    m_knockDir = qzVec3(0.0f, 1.0f, 0.0f);
    if (kind == kKind_Ghost) {
        m_physics->m_pContactListener = this;
        SetPassableSides(facingRight);
    }

    // Step 8: the path, the sprite's rest place and the silhouette.
    qzVec3 pathOffset;
    // With both flags at their defaults the shift is (0.8, -0.8). "HALFTILE" removes the x part,
    // and a sprite with "half_x" takes 0.8 off x, which gives 0, or -0.8 if both apply.
    if (m_dropHalfTile) pathOffset.y = -kHalfTile;
    if (m_shiftHalfTile) pathOffset.x += kHalfTile;
    if (m_anim && m_anim->HasProperty("half_x")) pathOffset.x -= kHalfTile;
    // 0x804 still contains the ordinary category bit 0x4. This runs after SetPassableSides, so for
    // an ice sprite it is the last category set.
    if (m_anim && m_anim->HasProperty("ice")) m_physics->SetFilter(kIceCategory, 0);
    PathMotionDefaults defaults;
    defaults.type = PathMotionComponent::kType_Loop;
    // The path carries the body, not the node, so the body's own shift is included. An unturned
    // single wall of width 1 with the default half tile shifts gets (-0.4, 0) + (0.8, -0.8) =
    // (0.4, -0.8).
    defaults.offset = (bodyPos - position) + pathOffset;
    m_pathOffset = defaults.offset;
    m_pathMotion = new PathMotionComponent(this, defaults);
    AddComponent(m_pathMotion, true);
    // The rest place to which SetVisualOffset adds the jolt. It is read only now because making
    // the body from the sprite's rectangle can move the sprite's offset.
    m_visualBase = m_box ? m_box->GetOrigin() : m_anim->m_localOffset;
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_anim;
    if (m_box && m_box->GetTileCount() > 0) {
        m_silhouette.m_pAnimList = m_box->GetTiles();
        m_silhouette.m_animCount = m_box->GetTileCount();
    }
    AddComponent(&m_silhouette, false);
    if (HasKey(spawnPoint, "IGNORELIGHTNING")) {
        m_silhouette.m_bEnabled = false;
        if (m_silhouette.m_bBlack) m_silhouette.SetNormal();
        m_silhouette.m_bBlack = false;
    }

    // Step 9.
    BuildSpikeBoxes(width, bodyPos);
}

// The silhouette is a member, so it is destroyed before the base class is; taking it out first
// keeps the component list from pointing at a dead object.
MovingPlatform::~MovingPlatform() { RemoveComponent(&m_silhouette); }

void MovingPlatform::BuildSprite(const char* bank, const char* sequence) {
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(bank);
    m_anim->Play(sequence, -1, 1.0f, false);
    m_anim->StoreOffset(qzVec3(0.0f, 0.0f, kSpriteDepth));
    AddComponent(m_anim, true);
    m_anim->SetParent(&m_transform, kFollow);
}

// Makes a box whose tile slots all use the same picture, then turns it by the node's direction
// keys. The shifts bring each tile back into its own cell after a turn about its upper left
// corner: a quarter turn to the left swings it one tile up, so y drops by one tile. facingRight
// and m_rotation are results too, read later by SetPassableSides.
void MovingPlatform::BuildGhostBox(float hw, float hh, bool& facingRight) {
    m_box = new TiledSpriteBox();
    TiledSpriteBox& box = *m_box;
    box.m_bankPath = kGhostBank;
    for (const char** name : {&box.m_centre, &box.m_corner, &box.m_bar, &box.m_upperLeft, &box.m_upperRight,
                              &box.m_lowerRight, &box.m_lowerLeft, &box.m_top, &box.m_bottom, &box.m_right,
                              &box.m_left, &box.m_singleMiddle, &box.m_singleTop, &box.m_singleBottom}) {
        *name = "ghostWallSingle";
    }
    box.ResetRenderPass();
    qzVec3 shift;
    const qzSpawnPoint* node = m_spawnPoint;
    if (HasKey(node, "LEFT")) {
        box.m_turn = kQuarterTurn;
        shift.y -= TiledSpriteBox::kTileSize;
    }
    if (HasKey(node, "RIGHT")) {
        box.m_turn = -kQuarterTurn;
        shift.x += TiledSpriteBox::kTileSize;
        facingRight = true;
    }
    // A ghost box has no sprite to rotate, so here m_rotation serves to choose the passable sides
    // and the jolt direction.
    if (HasKey(node, "UP")) m_rotation = -kQuarterTurn;
    if (HasKey(node, "DOWN")) {
        box.m_turn = kHalfTurn;
        shift += qzVec3(TiledSpriteBox::kTileSize, -TiledSpriteBox::kTileSize, 0.0f);
        m_rotation = kQuarterTurn;
    }
    // The cast rounds down, so a part of a tile left over in the size is not drawn.
    const auto tiles = [](float half) { return static_cast<uint32_t>(2.0f * half / TiledSpriteBox::kTileSize); };
    box.Build(tiles(hw), tiles(hh));
    AddComponent(m_box, true);
    box.SetListener(&m_transform);
    box.SetPosition(-hw + shift.x, hh + shift.y, kSpriteDepth);
    // Stays hidden until a first accepted touch starts the reveal.
    box.SetVisible(false);
}

// Needs the final m_rotation and the body. An unturned wall is recognised by an exact 0, quarter
// turns by a window, so 1.5707964 falls within 1.4 to 1.6 despite rounding. Other angles keep
// kSidesTurned and the upward jolt. The bits are added to the body's flags, not written over them.
void MovingPlatform::SetPassableSides(bool facingRight) {
    uint32_t sides = kSidesTurned;
    if (m_rotation == 0.0f) {
        sides = kSidesLevel | (facingRight ? kSidesFacingRight : kSidesFacingLeft);
        m_knockDir = qzVec3(facingRight ? 1.0f : -1.0f, 0.0f, 0.0f);
    } else if (InWindow(m_rotation, 1.4f, 1.6f)) {
        sides = kSidesTurnedDown;
        m_knockDir = qzVec3(0.0f, -1.0f, 0.0f);
    } else if (InWindow(m_rotation, -1.6f, -1.4f)) {
        m_physics->SetFilter(kTurnedUpCategory, 0);
    }
    m_physics->m_behaviourFlags |= sides;
}

// Fills m_extraCol from slot 0 without gaps, even if the sprite has only the second rectangle;
// Update relies on this when it stops at the first null. A ghost box has no sprite and so gets no
// spikes.
void MovingPlatform::BuildSpikeBoxes(float width, const qzVec3& bodyPos) {
    if (!m_anim) return;
    uint32_t used = 0;
    for (const char* name : {"spike_collision", "spike_collision2"}) {
        if (!m_anim->HasProperty(name)) continue;
        QZ_ASSERT_TEXT(used < kExtraColCount, "i < kExtraColCount");
        // Sizing the box from the rectangle moves the sprite by the rectangle's offset: keep the sprite put.
        const qzVec3 spriteAt = m_anim->m_localOffset;
        qzPhysicsCharacter* spike = qzPhysicsUtils::CreateFromAnimRect(m_anim, nullptr, name, bodyPos,
                                                                       m_env->m_physicsWorld, nullptr, 0.0f, 0);
        // How far the sizing moved the sprite, which gives the spike box its place relative to the
        // sprite; a mirrored platform uses the opposite direction.
        const qzVec3 d = spriteAt - m_anim->m_localOffset;
        m_anim->StoreOffset(spriteAt);
        const qzVec3 at = GetPosition() + qzVec3(spriteAt.x, spriteAt.y, 0.0f) + (width < 0.0f ? d * -1.0f : d);
        spike->SetPosition(at);
        spike->m_carrier = 1;
        spike->SetFilter(kSpikeCategory, 0);
        // Only the sign counts: width -32 with d.x = 1 gives -32, a box on the left. With d.x = 0
        // neither side flag is set.
        const float side = width * d.x;
        if (side > 0.0f) spike->m_behaviourFlags |= kSpikeSideRight;
        else if (side < 0.0f) spike->m_behaviourFlags |= kSpikeSideLeft;
        spike->m_pOwnerEntity = this;
        AddComponent(spike, true);
        m_extraColOffset[used] = at - GetPosition();
        m_extraCol[used++] = spike;
    }
}

// The base update runs first, since the spike boxes read the follower's state and the body's
// pending move after it. Without a follower the spike boxes are left where they were built.
void MovingPlatform::Update(float dt) {
    LevelObject::Update(dt);
    if (m_kind == kKind_Ghost && m_revealTimer > 0.0f) UpdateReveal(dt);
    const qzSplineComponent* follower = m_pathMotion ? m_pathMotion->m_follower : nullptr;
    if (!m_extraCol[0] || !follower) return;
    // The spike boxes go where the body goes: placed with it after a loop's jump or in a frozen frame, and
    // swept with it. The jump's frame sweeps too: the body goes on by the time carried past the path's end, and
    // a box that missed that step would trail the body by it after every loop.
    const bool place = follower->m_jumped || m_frameDt <= 0.0f;
    for (uint32_t i = 0; i < kExtraColCount && m_extraCol[i]; ++i) {
        if (place) m_extraCol[i]->SetPosition(GetPosition() + m_extraColOffset[i]);
        if (m_frameDt > 0.0f) m_extraCol[i]->m_pendingMove += m_physics->m_pendingMove;
    }
}

// The jolt starts 0.7 behind the rest place, against m_knockDir, and eases to it in 0.18 s,
// overshooting on the way; the blink lasts the full 0.2 s. With 0.1 s left, elapsed is 0.1 and the
// ease stands at 0.1 / 0.18, about 0.56 of its time.
void MovingPlatform::UpdateReveal(float dt) {
    m_revealTimer -= dt;
    const float left = std::fmin(std::fmax(m_revealTimer, 0.0f), kRevealTime);
    const float elapsed = kRevealTime - left;
    const float v = qzTween::Ease(kBackOut, std::fmin(elapsed / kJoltTime, 1.0f), 0.0f, 1.0f, 1.0f);
    qzVec3 offset = m_knockDir * (-(1.0f - v) * kJoltDistance);
    if (m_revealTimer <= 0.0f) {
        // A value other than 0 makes OnContactBegin ignore later touches, so the reveal happens
        // once.
        m_revealTimer = -1.0f;
        offset = qzVec3();
        SetShown(true);
    } else {
        // One blink takes 8 / 240 s: at 0.19 s left, 45 % 8 = 5 is hidden; at 0.18 s, 43 % 8 = 3
        // is shown.
        SetShown(static_cast<int32_t>(m_revealTimer * 240.0f) % 8 < 4);  // a fast blink
    }
    SetVisualOffset(offset);
}

// The offset is added to the stored rest place and never piles up, so a zero offset restores it
// exactly.
void MovingPlatform::SetVisualOffset(const qzVec3& offset) {
    const qzVec3 at = m_visualBase + offset;
    if (m_box) m_box->SetPosition(at.x, at.y, at.z);
    else if (m_anim) m_anim->StoreOffset(at);
}

void MovingPlatform::SetShown(bool shown) {
    if (m_box) m_box->SetVisible(shown);
    if (m_anim) m_anim->SetVisible(shown);
}

// A touch that fails one of the tests leaves the timer at 0, so a later one can still reveal the
// wall. Nothing is shown here; the next Update does that.
void MovingPlatform::OnContactBegin(const qzContactInfo& info) {
    if (m_revealTimer != 0.0f) return;  // revealing or revealed
    const qzPhysicsComponent* other = info.m_pOther;
    const qzEntity* entity = other ? other->m_pOwnerEntity : nullptr;
    if (!entity) return;
    const uint32_t type = entity->m_objectType;
    if (type != OBJECTTYPE_BASE && type != OBJECTTYPE_PLAYER && type != OBJECTTYPE_THROWING_SCYTHE &&
        type != OBJECTTYPE_VOROZER_SKELETON_SUMMON) {
        return;
    }
    // The touching fixture's own category is preferred, as one body may have fixtures of different
    // categories.
    const uint32_t category =
        info.m_pOtherFixture ? qzFixtureGetFilter(info.m_pOtherFixture).m_categoryBits : other->GetCategoryBits();
    if (category & kRiderCategoryIgnored) return;
    m_revealTimer = kRevealTime;
    qzSoundManager& sound = qzSoundManager::Get();
    if (sound.GetSceneCount() > 0) sound.GetScene(0)->Play(kRevealSound);
}
