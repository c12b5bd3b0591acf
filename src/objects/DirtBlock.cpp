/*
 * Builds and runs many kinds of square block in two sizes from one class. The constructor picks
 * the sprite bank, the first state and either a static box or a moving character body.
 * GetHitResponse judges each hit by kind, state and attack, and OnKilled turns a kill into a crack
 * or a break. The state machine then drives the block through the OnState methods: a break ends in
 * Kill or, with a respawn time, in waiting and forming again. Breaking puyo blocks share one
 * counter, and blocks of a kind share a sound gate.
 */
#include "objects/DirtBlock.h"

#include <cmath>

#include "bosses/PlagueOstrelBoss.h"
#include "combat/AnimEffect.h"
#include "combat/CombatSound.h"
#include "media/PaletteAnimComponent.h"
#include "media/PaletteManager.h"
#include "objects/FishingLine.h"
#include "player/Player.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "enemies/ShadowKid.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

// Puyo blocks now in their break state, over all instances. The first starts the loop sound and
// the last stops it, so each count up needs exactly one count down.
uint32_t DirtBlock::s_breakingPuyos = 0;

namespace {

constexpr float kSpriteDepth = 3.0f;
constexpr float kFireDepth = 2.8f;
constexpr float kBreakDepth = 0.9f;
constexpr float kFallLift = 0.007f;
constexpr float kCharacterInset = 0.0005f;  // the character box is this much inside the visual square
constexpr float kBumpTime = 0.1f;
constexpr float kBumpDistance = 0.2f;
constexpr float kWobbleTime = 1.4f;
constexpr float kWobbleRange = 0.22f;
constexpr float kUnsupportedTime = 0.05f;
constexpr float kFallSpeed = 14.0f;
constexpr float kPitFallTime = 0.25f;
constexpr float kFallingAttackScale = 0.9f;
constexpr float kTowerBurstTime = 0.3f;
constexpr uint32_t kStaticCategory = 0x8000;
constexpr uint32_t kGooCategory = 0x200;
constexpr uint32_t kCharacterCategory = 0x9000;
constexpr uint32_t kCharacterMask = 0x82c7;
constexpr uint32_t kNotClimbable = 0x10000;
constexpr uint32_t kDeathArea = 0x20;
constexpr uint32_t kRespawnBlockers = 0x1e;  // players and enemies keep a block from forming again
// Palettes: dirt in the ship and relic stages, and in the tower; the enchantress's blocks and their forming.
constexpr int32_t kDirtShipPalette = 147;
constexpr int32_t kDirtTowerPalette = 148;
constexpr int32_t kEnchantressPalette = 102;
constexpr int32_t kEnchantressExPalette = 591;
constexpr int32_t kEnchantressFormPalette = 101;
constexpr const char* kEnchantressExAttackBox = "attack_collision_ex";
constexpr float kBlackPlagueDefenceScale = 1.3f;
constexpr int32_t kSpectralPalette = 460;
constexpr int32_t kSpectralEffect = 10;  // seven blues, 0.4 s each
constexpr uint32_t kMinShadowKids = 2;
constexpr uint32_t kShadowKidSpread = 3;

// Attack kinds the block tests.
enum : int32_t {
    kAttackBomb = 2, kAttackDigBubble = 4, kAttackSpin = 5, kAttackBlast6 = 6, kAttackBlast7 = 7,
    kAttackFishingLine = 17, kAttackPlagueBurst = 18, kAttackPuyo = 13, kAttackHook = 28, kAttackBlackBurst = 19,
    kAttackBlackBurst2 = 20,
};
constexpr uint32_t kHitFlagBubbleBomb = 1u << 13;
constexpr uint32_t kHitFlagOwnKill = 1u << 5;
constexpr uint32_t kHitFlagClaim = 1u << 21;

struct KindRow {
    const char* big;
    const char* small;
};
// Indexed by kind, so the rows must stay in the order of the kind enum. Kinds without small art
// repeat the same bank in both columns.
constexpr KindRow kBanks[DirtBlock::kKindCount] = {
    {"objects/dirtBlock.anb", "objects/dirtBlock_small.anb"},
    {"objects/bombBlock.anb", "objects/bombBlock_Small.anb"},
    {"objects/obsidianBlock.anb", "objects/obsidianBlock_small.anb"},
    {"objects/doubleDigBlock.anb", "objects/doubleDigBlock_small.anb"},
    {"objects/puyoBlock.anb", "objects/puyoBlock_small.anb"},
    {"objects/sandBlock.anb", "objects/sandBlock_small.anb"},
    {"objects/dirtBlock.anb", "objects/dirtBlock_small.anb"},
    {"objects/bubbleBlock.anb", "objects/bubbleBlock_Small.anb"},
    {"objects/plagueBlock.anb", "objects/plagueBlockSmall.anb"},
    {"objects/plagueBlock.anb", "objects/plagueBlockSmallBlack.anb"},
    {"objects/dirtBlockEnchantress.anb", "objects/dirtBlockEnchantress.anb"},
    {"objects/dirtBlockEnchantressEX.anb", "objects/dirtBlockEnchantressEX.anb"},
    {"objects/oneWayBlock.anb", "objects/oneWayBlock.anb"},
    {"objects/vorozerDirtBlock.anb", "objects/vorozerDirtBlock.anb"},
    {"objects/slashBlock.anb", "objects/slashBlock.anb"},
    {"objects/gooBlock.anb", "objects/gooBlock_small.anb"},
    {"objects/gooBlock.anb", "objects/gooBlock_small.anb"},
    {"objects/towerBlock.anb", "objects/towerBlock.anb"},
    {"objects/towerBlock.anb", "objects/towerBlock.anb"},
};
// Indexed by m_size: 0 is the big block, 3.2 units wide, and 1 the small one, 1.6 units wide.
constexpr float kHalfSizes[2] = {1.6f, 0.8f};

// The break sound of a kind (-1 none); goo plays 221 before it.
constexpr int32_t kBreakSounds[DirtBlock::kKindCount] = {115, -1, -1, 113, -1, 116, 115, 117, -1, -1,
                                                         115, 115, -1, 115, 115, 115, 115, -1, -1};

const HitDesc kPuyoBreakHit = DirtBlock::BreakStrike(kAttackPuyo);
const HitDesc kFallingBlockHit = DirtBlock::BreakStrike(9);
const HitDesc kPlagueBurstHit = [] {
    HitDesc d;
    d.damage = 1.0f;
    d.force = 100.0f;
    d.direction = qzVec3(0.25f, 0.75f, 0.0f);
    d.attackKind = kAttackBlast7;
    d.rehitTime = 1.0f;
    d.flags = 2;
    return d;
}();

bool IsPlagueKind(int32_t k) { return k == DirtBlock::kPlague || k == DirtBlock::kBlackPlague; }
bool IsEnchantressKind(int32_t k) { return k == DirtBlock::kEnchantress || k == DirtBlock::kEnchantressEx; }
bool IsGooKind(int32_t k) { return k == DirtBlock::kGoo || k == DirtBlock::kGooRider; }
float Sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

// A negative number, a null sprite or a missing palette manager leaves the bank's own colours.
void SetSpritePalette(qzAnimComponent* anim, int32_t palette) {
    PaletteManager* palettes = PaletteManager::GetIfExists();
    if (anim && palettes && palette >= 0) anim->m_sprite.m_palette = palettes->GetPalette(palette, true);
}
// Dirt takes its own colours in two groups of stages; elsewhere the bank's (-1).
int32_t DirtPaletteOf(int32_t state) {
    switch (state) {
        case GAMESTATE_STRANDED_SHIP: case GAMESTATE_RELIC_3: case GAMESTATE_CHALLENGE_19: case GAMESTATE_CHALLENGE_25:
            return kDirtShipPalette;
        case GAMESTATE_TOWER_OF_END_1: case GAMESTATE_TOWER_OF_END_3: case GAMESTATE_TOWER_OF_END_4:
            return kDirtTowerPalette;
        default: return -1;
    }
}
int32_t EnchantressPalette(int32_t kind) {
    return kind == DirtBlock::kEnchantressEx ? kEnchantressExPalette : kEnchantressPalette;
}

}  // namespace

const char* DirtBlock::BankOf(int32_t kind, int32_t size) {
    // An unknown kind falls back to row 0 instead of reading outside the table; a size other than
    // 1 counts as big.
    const KindRow& row = kBanks[kind >= 0 && kind < kKindCount ? kind : 0];
    return size == 1 ? row.small : row.big;
}

HitDesc DirtBlock::BreakStrike(int32_t attackKind) {
    HitDesc d;
    d.damage = 1.0f;
    d.force = 20.0f;
    d.direction = qzVec3(1.0f, 1.0f, 0.0f);
    d.attackKind = attackKind;
    d.stunTime = 0.1333f;
    d.rehitTime = 1.0f;
    return d;
}

// Non-zero flags make a falling block. The states requested here must not be entered before
// construction ends, because OnStateEnter uses m_anim, which is created further down.
DirtBlock::DirtBlock(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t kind, int32_t size,
                     uint32_t flags)
    : LevelObject("DirtBlock", env, spawnPoint, position),
      m_stateMachine(this),
      m_kind(kind >= 0 && kind < kKindCount ? kind : kDirt),
      m_size(size == 1 ? 1 : 0),
      m_fallFlags(flags),
      m_halfSize(kHalfSizes[size == 1 ? 1 : 0]) {
    AddComponent(&m_stateMachine, false);
    SetCullModeFromSpawn();

    if (IsEnchantressKind(m_kind)) {
        m_objectType = OBJECTTYPE_ENCHANTRESS_BLOCK;
        if (m_size == 0) RequestState(kStateForm);
    } else if ((IsPlagueKind(m_kind) && m_size == 0) || m_kind == kFormed) {
        RequestState(kStateForm);
    } else {
        RequestState(kStateIdle);
    }

    const float h = m_halfSize;
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(BankOf(m_kind, m_size));
    // The position is the centre of the square while the art stands on its bottom edge, so the
    // sprite is lowered by half a side. The crack and wobble states return to this same offset.
    m_anim->m_localOffset = qzVec3(0.0f, -h, kSpriteDepth);
    if (m_kind == kDirt) SetSpritePalette(m_anim, DirtPaletteOf(qzWorldManager::s_currentState));
    if (IsEnchantressKind(m_kind)) {
        SetSpritePalette(m_anim, EnchantressPalette(m_kind));
        m_fireAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_fireAnim->SetAnb(BankOf(m_kind, m_size));
        m_fireAnim->SetSequence("fireOutro");
        m_fireAnim->m_localOffset = qzVec3(0.0f, -h, kFireDepth);
        m_fireAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        m_fireAnim->SetVisible(false);
        AddComponent(m_fireAnim, true);
    }

    if (m_kind == kOneWay) {
        m_oneWayDir = spawnPoint ? spawnPoint->GetPropertyInt("DIR") : 0;
        const char* sequence = m_oneWayDir == kDirUp     ? "up"
                               : m_oneWayDir == kDirLeft ? "left"
                               : m_oneWayDir == kDirRight ? "right"
                                                          : "default";
        m_anim->Play(sequence, -1, 1.0f);
    } else if (m_kind == kGoo) {
        if (spawnPoint && spawnPoint->GetProperty("BIRDER")) {
            // Changed here, before the body is made, so that the later kind tests and the idle
            // state's choice of sequence see the rider.
            m_kind = kGooRider;
            m_anim->Play("idleBirder", -1, 1.0f);
        }
    } else if (m_kind == kTowerNoClimb) {
        m_anim->Play("noclimb", -1, 1.0f);
    } else {
        m_anim->Play("idle", -1, 1.0f);
    }
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);
    // Health 1: a hit of full damage kills, and blocks that last longer, such as the double-dig
    // one, restore it in OnKilled.
    m_combat.Init(env, m_anim, 1.0f, 4, 0);
    if (m_kind == kEnchantressEx) m_combat.m_attackBoxNames[0] = kEnchantressExAttackBox;
    AddComponent(&m_combat, false);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_anim;
    AddComponent(&m_silhouette, false);

    // The given point is the middle of the bottom edge of the leftmost small cell, so both sizes
    // share a left edge. For a point at (10, 4) a small block centres on (10, 4.8) and a big one
    // on (10.8, 5.6), and both start at x 9.2.
    const qzVec3 centre = position + qzVec3(h - 0.8f, h, 0.0f);
    const float e = h - kCharacterInset;
    // Blocks that can move need a character body; the others get a static box.
    if (m_kind == kObsidian || m_kind == kFormed || flags != 0) {
        m_transform.m_position = centre;
        m_character =
            qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, centre, qzVec3(e, e, 1.0f), this, 0.0f, 2, false);
        m_body = m_character;
        SetPosition(centre + qzVec3(0.0f, kFallLift, 0.0f));
        uint32_t category = kCharacterCategory;
        uint32_t mask = kCharacterMask;
        if (IsGooKind(m_kind)) {
            category |= kGooCategory;
            m_objectType = m_size == 0 ? OBJECTTYPE_GOO_BLOCK : OBJECTTYPE_GOO_BLOCK_SMALL;
        }
        // Falling blocks pass through goo instead of landing on it.
        if (flags != 0) mask &= ~kGooCategory;
        m_body->SetFilter(category, mask);
        AttachPhysics(m_body);
        if (flags == 0) {
            // A resting character block also carries a sensor square, which OnStateUpdate keeps on
            // the block's position. Its presence is what lets the fall state look for death areas.
            m_sensorBody = qzPhysicsUtils::CreateSensorBox(env->m_physicsWorld, position, qzVec3(e, e, 1.0f), this);
            m_sensorBody->SetFilter(kStaticCategory, kDeathArea);
            AddComponent(m_sensorBody, true);
        } else {
            m_character->SetAcceleration(qzVec3(0.0f, m_size == 1 ? -42.0f : -72.0f, 0.0f));
            if (m_combat.m_pAttackShape) m_combat.SetAttack(kFallingBlockHit);
            // Thrown blocks start at 35 downwards and accelerate harder than the ones merely
            // dropped.
            if (flags & kFallThrown) {
                m_character->SetVelocity(0.0f, -35.0f, 0.0f);
                m_character->SetAcceleration(qzVec3(0.0f, -80.0f, 0.0f));
            }
        }
    } else {
        SetPosition(centre);
        CreateStaticBody();
    }

    if (m_kind == kBlackPlague && m_size == 1) {
        if (m_combat.m_pDefenseShape) m_combat.m_pDefenseShape->m_sizeScale = kBlackPlagueDefenceScale;
        m_transform.m_scale = qzVec3(1.005f, 1.005f, 1.0f);
    }
    if (m_kind == kSpectral) {
        m_paletteAnim = new PaletteAnimComponent(m_anim, kSpectralPalette, PaletteAnimComponent::kMaxSlots,
                                                 kSpectralPalette);
        AddComponent(m_paletteAnim, true);
        m_paletteAnim->StartEffect(kSpectralEffect, false, -1.0f);
    }
    if (m_kind == kTowerNoClimb && m_body) m_body->AddCategoryBits(kNotClimbable);
    // Such a bubble exists only in a multiplayer session; otherwise it is removed as soon as it is
    // built.
    if (m_kind == kBubble && spawnPoint && spawnPoint->GetProperty("COOP_ONLY") &&
        !(SessionManager::Exists() && SessionManager::Get()->m_multiplayer)) {
        Kill();
    }
    // Read now because EnterBreak lets go of the spawn point. Zero means the block does not come
    // back.
    m_respawnTime = spawnPoint ? spawnPoint->GetPropertyFloat("respawn") : 0.0f;
    AddComponent(&m_sound, false);
}

DirtBlock::~DirtBlock() {
    // Must come before m_sound is removed, as counting out the last puyo plays the end sound
    // through it. A block deleted in the middle of its break would otherwise leave the loop
    // running.
    if (m_countedPuyo) CountPuyoOut();
    RemoveComponent(&m_sound);
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

void DirtBlock::CreateStaticBody() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    const float h = m_halfSize;
    const uint32_t category = IsGooKind(m_kind) ? kStaticCategory | kGooCategory : kStaticCategory;
    // The box helper stands its owner on the given point: give it the bottom of the square.
    m_body = qzPhysicsUtils::CreateBox(env->m_physicsWorld, qzVec3(h, h, 1.0f), GetPosition() - qzVec3(0.0f, h, 0.0f),
                                       this, 0.0f, category, true);
    // Enchantress blocks get an empty mask and so collide with nothing, though their body exists.
    m_body->SetFilter(category, IsEnchantressKind(m_kind) ? 0u : 0xffffu);
    AttachPhysics(m_body);
}

void DirtBlock::PlaySound(int32_t eventId) { PlayCombatSound(&m_sound, eventId); }

void DirtBlock::SetSpriteOffset(float x, float y) { m_anim->m_localOffset = qzVec3(x, y, m_anim->m_localOffset.z); }

void DirtBlock::SetFilter(uint32_t category, uint32_t mask) {
    if (m_body) m_body->SetFilter(category, mask);
}

// Works once: the waiting bit is cleared here, so a second call, or one on a block not waiting,
// does nothing.
void DirtBlock::Launch(float vx, float vy, float vz) {
    if (!(m_fallFlags & kFallWaiting) || !m_character) return;
    m_character->SetVelocity(vx, vy, vz);
    m_fallFlags = (m_fallFlags & ~kFallWaiting) | kFallLaunched;
}

// A character body is moved by speed so that the physics step still resolves collisions: 0.1 units
// at a step of 1/60 s becomes 6 units per second. Static blocks, and a zero time step, are shifted
// directly.
void DirtBlock::MoveBy(float dx, float dy) {
    const float dt = m_stateMachine.m_lastDt;
    if (m_character && dt != 0.0f) {
        m_character->SetVelocity(dx / dt, dy / dt, 0.0f);
    } else {
        SetPosition(GetPosition() + qzVec3(dx, dy, 0.0f));
    }
}

float DirtBlock::GetTopY() const { return GetPosition().y + m_halfSize; }

// Reduces the direction to one axis for the bump, with the horizontal one winning: (0.25, 0.75)
// becomes (1, 1) and then (1, 0).
void DirtBlock::RecordHitDirection(const HitInfo& hit) {
    m_hitDir = qzVec3(Sign(hit.desc.direction.x), Sign(hit.desc.direction.y), 0.0f);
    if (m_hitDir.x != 0.0f && m_hitDir.y != 0.0f) m_hitDir.y = 0.0f;
}

// Goes by object type, not by kind; types outside the list, such as the goo blocks, give false.
bool DirtBlock::IsBreakableBlockType(uint32_t type) {
    switch (type) {
        case OBJECTTYPE_DIRT_BLOCK:
        case OBJECTTYPE_DIRT_BLOCK_SMALL:
        case OBJECTTYPE_BOMB_BLOCK:
        case OBJECTTYPE_BOMB_BLOCK_SMALL:
        case OBJECTTYPE_DIRT_BLOCK_DOUBLE:
        case OBJECTTYPE_DIRT_BLOCK_DOUBLE_SMALL:
        case OBJECTTYPE_OBSIDIAN_BLOCK:
        case OBJECTTYPE_OBSIDIAN_BLOCK_SMALL:
        case OBJECTTYPE_PUYO_BLOCK:
        case OBJECTTYPE_PUYO_BLOCK_SMALL:
        case OBJECTTYPE_SAND_BLOCK:
        case OBJECTTYPE_SAND_BLOCK_SMALL:
        case OBJECTTYPE_BUBBLE_BLOCK:
        case OBJECTTYPE_BUBBLE_BLOCK_SMALL:
        case OBJECTTYPE_ONEWAY_BLOCK:
        case OBJECTTYPE_ENCHANTRESS_BLOCK: return true;
        default: return false;
    }
}

// The filters run in order and the first match decides, so general rules about the attack come
// before the switch on kind. A result of 0 lets the attack pass. The call is not a pure query: it
// may shake the camera, change a fishing line's state or even kill the block.
uint32_t DirtBlock::GetHitResponse(const HitInfo& hit) {
    const int32_t k = m_kind;
    const int32_t a = hit.desc.attackKind;
    const int32_t s = GetState();
    const qzEntity* source = hit.desc.source;
    const uint32_t sourceType = source ? source->m_objectType : 0;

    if (a == kAttackPlagueBurst && !IsPlagueKind(k)) return 0;
    if (a == 11 || a == 29 || a == 32) return 0;
    // The hook finds hold only on spectral and slash blocks.
    if (a == kAttackHook && k != kSpectral && k != kSlash) return 0;
    // For player type 0 a player's hit reaches a purple plague block only as a plague burst, a dig
    // bubble or a spin.
    if (k == kPlague && a != kAttackPlagueBurst && a != kAttackDigBubble && a != kAttackSpin && hit.playerIndex >= 0 &&
        SaveManager::Get()->GetActiveRecord().uPlayerType == 0) {
        return 0;
    }
    if (a == kAttackPuyo && k != kPuyo) return 0;
    // Placed before the switch so that the boss's own projectile also breaks a block that is still
    // forming.
    if (IsEnchantressKind(k) && sourceType == OBJECTTYPE_ENCHANTRESS_BOSS_PROJ) {
        if (qzGameCamera* camera = static_cast<tqEnv*>(m_env)->m_camera) camera->AddShake(2.0f, 0.1f);
        return kHitDamage;
    }
    // Ordinary bombs are stopped. Those with the bubble flag go on to the rules below, except
    // against bubble blocks, which stop them too.
    if (a == kAttackBomb && (!(hit.desc.flags & kHitFlagBubbleBomb) || k == kBubble)) return kHitBlocked;
    if (a == 10 || a == 11 || sourceType == OBJECTTYPE_SECRET_PF_DIRT || (k == kBubble && a == kAttackDigBubble)) {
        return 0;
    }
    switch (k) {
        case kDirt: case kDoubleDig: case kPuyo: case kSand: case kFormed: case kBubble: case kEnchantress:
        case kEnchantressEx: case kSpectral: case kSlash: case kGoo: case kGooRider:
            // A block that is forming or already breaking cannot be hit, so one break is not
            // started twice.
            if (s == kStateBreak || s == kStateForm) return 0;
            if (k == kSand) return 0x81;
            if ((k == kDoubleDig && s != kStateCracked) || k == kBubble) return 0x21;
            return 0xa1;
        case kOneWay: {
            // Compares the hit's origin with the block's edges, so the side struck from counts and
            // not the direction of the blow. With DIR right, centre x 10 and half width 1.6, an
            // origin at 11.7 breaks it and one at 11.5 is blocked.
            const qzVec3 p = GetPosition();
            const qzVec3 e = m_body ? m_body->GetHalfExtents() : qzVec3(m_halfSize, m_halfSize, 0.0f);
            const qzVec3 q = hit.origin;
            switch (m_oneWayDir) {
                case kDirUp: return q.y > p.y + e.y ? 0x21u : kHitBlocked;
                case kDirLeft:
                    if (q.y > p.y + e.y) return 0;
                    return q.x >= p.x - e.x ? kHitBlocked : 0x21u;
                case kDirRight:
                    if (q.y > p.y + e.y) return 0;
                    return q.x > p.x + e.x ? 0x21u : kHitBlocked;
                default: return 0x21;
            }
        }
        // Only a blast breaks a bomb block, and only while idle; a block already going off does
        // not react as breakable again.
        case kBomb: return (a == kAttackBlast6 || a == kAttackBlast7) && s == kStateIdle ? 0x21u : 6u;
        case kPlague:
        case kBlackPlague: {
            if (a == kAttackFishingLine) {
                if (sourceType == OBJECTTYPE_FISHING_LINE) {
                    auto* line = const_cast<FishingLine*>(static_cast<const FishingLine*>(source));
                    // Sends the line to its state 4 once; a line already there is not restarted.
                    if (line->m_stateMachine.GetState() != 4) line->m_stateMachine.RequestState(4);
                }
                return 0;
            }
            if (m_size == 0) {
                if (a == kAttackDigBubble) return 0x42;
                if (a == 14) return 0x21;
                if (a == kAttackSpin || a == 34) return 6;
                if (a == 26 || a == 27) return 10;
            }
            // Only an idle block catches a burst, which lets a chain run from block to block
            // without striking the same one twice.
            if (s == kStateIdle && (a == kAttackBlast6 || a == kAttackBlast7 || a == kAttackPlagueBurst ||
                                    a == kAttackBlackBurst || (a == kAttackBlackBurst2 && k == kBlackPlague))) {
                if (a == kAttackBlackBurst && (hit.desc.flags & kHitFlagOwnKill)) {
                    // OnKilled takes a changeable hit and this one is const, hence the copy. The
                    // block enters its kill path during the query itself.
                    HitInfo copy = hit;
                    OnKilled(copy);
                }
                if (k == kPlague) return 0x21;
                qzGameCamera* camera = static_cast<tqEnv*>(m_env)->m_camera;
                const qzVec3 p = GetPosition();
                // A black block whose top is still below the view ignores bursts, so a chain does
                // not run on into blocks the player has yet to reach.
                if (camera && camera->IsBelowView(qzVec3(p.x, GetTopY(), 0.0f), 0.0f, 1.0f)) return 0;
                return 0x21;
            }
            return 0;
        }
        default: return 0;
    }
}

void DirtBlock::OnBlocked(HitInfo& hit) {
    // Only the one-way block answers a blocked hit: it flashes and bumps in its cracked state,
    // then returns to idle.
    if (m_kind != kOneWay) return;
    RecordHitDirection(hit);
    RequestState(kStateCracked);
}

// Decides what a killing hit does: push a player back from goo, crack a double-dig block instead
// of breaking it, or start the break. The claim and the break cause are set before EnterBreak
// needs them.
void DirtBlock::OnKilled(HitInfo& hit) {
    RecordHitDirection(hit);
    const qzEntity* source = hit.desc.source;
    if (IsGooKind(m_kind) && source && source->m_objectType == OBJECTTYPE_PLAYER && !(hit.desc.flags & (1u << 27))) {
        float sign = -1.0f;
        // With this flag the push goes to the side the hit came from; otherwise it goes against
        // the blow's horizontal direction, so a strike to the right pushes the player left.
        if (hit.desc.flags & 0x2) {
            if (GetPosition().x < hit.origin.x) sign = 1.0f;
        } else if (hit.desc.direction.x < 0.0f) {
            sign = 1.0f;
        }
        auto* player = const_cast<Player*>(static_cast<const Player*>(source));
        // An origin at least 1.6 above the centre, the half side of a big block, counts as a hit
        // from above and lifts the player instead.
        if (hit.origin.y >= GetPosition().y + 1.6f) player->AddExternalVelocity(0.0f, 1.0f);
        else player->AddExternalVelocity(sign, 0.0f);
    }
    // Only the first hit from idle, and only of exactly 1 damage or of two special kinds, is
    // survived. Stronger hits and the fishing line break the block at once.
    if (m_kind == kDoubleDig && GetState() == kStateIdle && hit.desc.attackKind != kAttackFishingLine &&
        (hit.desc.damage == 1.0f || hit.desc.attackKind == kAttackBlast7 || hit.desc.attackKind == 34)) {
        // The block survives its first dig.
        m_combat.m_health = m_combat.m_maxHealth;
        RequestState(kStateCracked);
        return;
    }
    if ((hit.desc.flags & kHitFlagClaim) && m_spawnPoint) {
        // Stores the claiming player as a number from 1: index 0, or no player, gives 1 and index
        // 1 gives 2.
        m_spawnPoint->m_objectValues[1] = hit.playerIndex >= 1 ? static_cast<float>(hit.playerIndex + 1) : 1.0f;
    }
    // The bubble stays solid for now; its break animation says when the collision ends.
    if (m_kind != kBubble) SetFilter(0, 0);
    m_breakCause = 1;
    if (m_kind == kBlackPlague && m_size == 0 &&
        (hit.desc.attackKind == kAttackBlackBurst || hit.desc.attackKind == kAttackBlackBurst2)) {
        m_breakCause = 2;
    }
    RequestState(kStateBreak);
}

// A falling block shatters on what it hits; one at rest ignores the call. The cause may be set
// after the request only because the state is entered later.
void DirtBlock::OnAttackLanded(CombatCore*, uint32_t) {
    if (m_fallFlags == 0) return;
    RequestState(kStateBreak);
    m_breakCause = 1;
}

void DirtBlock::CountPuyoOut() {
    // Cleared first, so that the state exit and the destructor cannot both count the same block.
    m_countedPuyo = false;
    if (s_breakingPuyos == 0) return;
    // Other puyos are still breaking, so the loop sound has to go on.
    if (--s_breakingPuyos > 0) return;
    qzSoundManager& sound = qzSoundManager::Get();
    if (sound.GetSceneCount() > 0) sound.StopInScene(0, kSoundPuyoLoop);
    PlaySound(kSoundPuyoEnd);
}

// Sets up the break: sounds, sprite, release of the spawn point, end of collision and defence, and
// for puyo and big plague blocks a burst that can strike others. OnStateUpdate waits for the
// animation it starts here.
void DirtBlock::EnterBreak() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    const int32_t breakSound = kBreakSounds[m_kind];
    // The gate is shared by kind, so a row of blocks breaking together sounds once rather than
    // stacking the same sound until the gate is cleared.
    if (breakSound >= 0 && !g_blockSoundGates[m_kind]) {
        g_blockSoundGates[m_kind] = 1;
        if (IsGooKind(m_kind)) PlaySound(221);
        PlaySound(breakSound);
    }
    if (m_kind == kPuyo) {
        ++s_breakingPuyos;
        m_countedPuyo = true;
        qzSoundManager& sound = qzSoundManager::Get();
        if (sound.GetSceneCount() > 0 && !sound.IsPlayingInScene0(kSoundPuyoLoop)) PlaySound(kSoundPuyoLoop);
    }
    if ((IsPlagueKind(m_kind) || IsEnchantressKind(m_kind)) && m_size == 0) {
        // Must precede the Play call below, which then finds its break sequence in the explosion
        // bank instead of the block's own.
        m_anim->SetAnb("effects/explosionPurple.anb");
        if (env->m_camera) env->m_camera->AddShake(9.0f, 0.5f);
        PlaySound(295);
        if (PlagueOstrelBoss* boss = PlagueOstrelBoss::s_pMain) boss->FlashForBrokenBlock(true);
        PlaySound(172);
    }
    m_anim->Play("break", 1, 1.0f);
    m_anim->m_localOffset.z = kBreakDepth;
    if (qzSpawnPoint* point = m_spawnPoint) {
        // A point with a link target adds a poof and its sound, sized to the block.
        if (point->m_linkTarget) {
            AnimEffect* poof = AnimEffect::AnimEffectOfKind(env, GetPosition(), m_size == 0 ? 4 : 3);
            qzEntity::AddChild(env->GetRootEntity(), poof);
            PlaySound(kSoundMoneyPoof);
        }
        // Released at once, as the entity's destructor would: the point may make its object again.
        point->m_record.m_state = kSpawnState_Gone;
        point->m_entity = nullptr;
        m_spawnPoint = nullptr;
    }
    if (m_body) {
        if (m_kind != kBubble) SetFilter(0, 0);
        // Without collision the body would sink out of its own break animation.
        m_body->SetGravityScale(0.0f);
    }
    m_combat.m_bIgnoreHits = 1;
    m_combat.SetDefenseMask(0);
    if (m_fallFlags != 0 && m_character) {
        // A falling puyo broken by a hit keeps its motion, with no category for others to collide
        // with. Other falling blocks, and a puyo that broke with no cause set, stop where they
        // are.
        if (m_kind == kPuyo && m_breakCause == 1) {
            SetFilter(0, kCharacterMask);
        } else {
            m_character->SetVelocity(0.0f, 0.0f, 0.0f);
            m_character->SetAcceleration(qzVec3());
        }
    }
    if (m_kind == kPuyo) {
        // A falling puyo's own box goes: the break frames give the burst its boxes.
        if (AttackShape* attack = m_combat.m_pAttackShape) {
            attack->m_bKeepBoxes = 0;
            attack->m_changeFlags &= ~kShapeChange_Frozen;
            attack->FreePrimitive(0);
        }
        // The burst strikes as a puyo attack, which GetHitResponse accepts only on puyo blocks, so
        // the chain stays among them.
        m_combat.SetAttack(kPuyoBreakHit);
        m_combat.SetAttackMask(4);
    }
    if (m_kind == kSpectral) ReleaseShadowKids();
    if (IsPlagueKind(m_kind) && m_size == 0) {
        m_combat.SetAttackMask(m_kind == kBlackPlague && m_breakCause == 2 ? 12 : 13);
        m_combat.SetAttack(kPlagueBurstHit);
        // The explosion sits on the block's centre, not on its bottom edge.
        SetSpriteOffset(0.0f, 0.0f);
    }
}

// Two to four kids run out of a breaking spectral block: the first half facing left, set off to the right, the
// rest facing right, set off to the left.
void DirtBlock::ReleaseShadowKids() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    const uint32_t count = kMinShadowKids + qzRandomInt() % kShadowKidSpread;
    const qzVec3 at = GetPosition();
    for (uint32_t i = 0; i < count; ++i) {
        // Integer division gives the odd kid to the second group: of three, one faces left and two
        // face right.
        const float facing = i < count / 2 ? -1.0f : 1.0f;
        const float dx = qzRandomRange(-0.2f, 1.6f);
        const float dy = qzRandomRange(-1.6f, 1.6f);
        auto* kid = new ShadowKid(env, nullptr, qzVec3(at.x - facing * dx, at.y + dy, at.z), qzVec3(facing, 1.0f, 1.0f));
        kid->Launch(1.0f);
        qzEntity::AddChild(env->GetRootEntity(), kid);
    }
}

// The sensor square's overlap with a death area, asked of the world: the sensor itself reports no contacts.
bool DirtBlock::TouchesDeathArea() const {
    qzBox square;
    square.m_centre = GetPosition();
    square.m_halfExtents = qzVec3(m_halfSize, m_halfSize, 1.0f);
    return static_cast<tqEnv*>(m_env)->m_physicsWorld->TestAABB(square, kDeathArea);
}

// Runs before the state switch in each update, and only for blocks built with fall flags. It
// handles acceleration, landing, the optional floor and the moving block's attack.
void DirtBlock::UpdateFallingBody() {
    if (!m_character || m_fallFlags == 0) return;
    if (GetState() == kStateBreak) {
        // The block stops hurting once it breaks; a puyo keeps its mask because its burst is meant
        // to strike.
        if (m_kind != kPuyo) m_combat.SetAttackMask(0);
        return;
    }
    // After one second of life a small block drops its strong pull from -42 to -20.
    if (m_size == 1 && m_life > 1.0f) m_character->SetAcceleration(qzVec3(0.0f, -20.0f, 0.0f));
    if ((m_fallFlags & kFallThrown) && (m_character->m_touchedCategoriesDown & 0x8005)) {
        m_character->SetAcceleration(qzVec3());
    }
    // A floor height of 0 means no floor is set. Otherwise a block that has passed it in one step
    // is put back on it and stopped.
    if (m_floorY != 0.0f && GetPosition().y < m_floorY) {
        SetPosition(qzVec3(GetPosition().x, m_floorY, GetPosition().z));
        m_character->SetVelocity(0.0f, 0.0f, 0.0f);
        m_character->SetAcceleration(qzVec3());
    }
    if (m_character->IsGrounded() && !(m_fallFlags & kFallLanded)) {
        // The bit is set once, so the landing sound plays for the first contact only; thrown
        // blocks land without it.
        m_fallFlags |= kFallLanded;
        if (!(m_fallFlags & kFallThrown)) PlaySound(115);
    }
    const qzVec3 v = m_character->GetVelocity();
    // Only a moving block strikes, so one that has come to rest can be touched without harm.
    m_combat.SetAttackMask(v.x != 0.0f || v.y != 0.0f ? 1u : 0u);
    FitFallingAttackBox();
    if ((m_character->m_touchedCategoriesLeft | m_character->m_touchedCategoriesRight) & 0x1) {
        RequestState(kStateBreak);
    }
}

// The banks carry no attack rectangle for a falling block: it strikes with its own square, a little inside the
// defence box so that it must really reach what it lands on. The core leaves the box alone (frozen shape).
void DirtBlock::FitFallingAttackBox() {
    AttackShape* attack = m_combat.m_pAttackShape;
    const qzBox* defence = m_combat.m_pDefenseShape ? m_combat.m_pDefenseShape->m_boxes[0] : nullptr;
    if (!attack || !defence) return;
    attack->m_bKeepBoxes = 1;
    attack->m_changeFlags |= kShapeChange_Frozen;
    // Made once and then reused; EnterBreak frees it for a puyo through FreePrimitive.
    if (!attack->m_boxes[0]) attack->m_boxes[0] = new qzBox();
    const qzVec3& e = defence->m_halfExtents;
    // A defence box with a half width of 1.6 gives a striking box of 1.44.
    attack->m_boxes[0]->Set(defence->m_centre, kFallingAttackScale * e.x, kFallingAttackScale * e.y, e.z);
}

// Does the one-time work of each state, while OnStateUpdate holds the timing and the ways out.
// Leaving the one-way block's cracked state is undone in OnStateExit.
void DirtBlock::OnStateEnter() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    switch (GetState()) {
        case kStateIdle:
            // Idle is also entered again after other states, so the rider, one-way and no-climb
            // blocks must keep the sequences the constructor chose.
            if (m_kind == kGooRider) m_anim->Play("idleBirder", -1, 1.0f);
            else if (m_kind != kOneWay && m_kind != kTowerNoClimb) m_anim->Play("idle", -1, 1.0f);
            if (IsEnchantressKind(m_kind)) {
                if (m_fireAnim) m_fireAnim->SetVisible(false);
                // Undoes the fire states: the fire stops hurting, the block can be hit again and
                // takes back its normal colours after forming.
                m_combat.SetAttackMask(0);
                m_combat.SetDefenseMask(4);
                SetSpritePalette(m_anim, EnchantressPalette(m_kind));
            }
            if (m_kind == kObsidian && m_character) m_character->SetAcceleration(qzVec3(0.0f, -60.2f, 0.0f));
            break;
        case kStateCracked:
            if (m_kind == kOneWay) {
                if (m_combat.m_pDefenseShape) m_combat.m_pDefenseShape->m_shapeFlags |= kFlashingShapeFlag;
                break;
            }
            m_anim->Play("cracked", -1, 1.0f);
            PlaySound(kSoundCrack);
            break;
        case kStateBreak: EnterBreak(); break;
        case kStateWobble:
            if (m_character) {
                // Holds the block in the air while it shakes, before the fall begins.
                m_character->SetVelocity(0.0f, 0.0f, 0.0f);
                m_character->SetAcceleration(qzVec3());
            }
            break;
        case kStateFall:
            if (m_character) m_character->SetAcceleration(qzVec3(0.0f, -3.2f, 0.0f));
            break;
        case kStatePitFall:
            if (m_character) {
                m_character->SetAcceleration(qzVec3(0.0f, -3.2f, 0.0f));
                // With its collision mask gone the block drops through the ground into the pit.
                m_character->RemoveMaskBits(kCharacterMask);
            }
            break;
        case kStateForm:
            // Small plague blocks play their break sequence backwards to form.
            if (IsPlagueKind(m_kind) && m_size == 1) m_anim->Play("break", 1, -1.0f);
            else m_anim->Play("form", 1, 1.0f);
            if (IsEnchantressKind(m_kind)) SetSpritePalette(m_anim, kEnchantressFormPalette);
            break;
        case kStateFireIntro:
            // While burning, the block can hurt others and has no defence box to be hit on.
            m_combat.SetAttackMask(1);
            m_combat.SetDefenseMask(0);
            m_combat.SetAttack(kPlagueBurstHit);
            if (m_fireAnim) {
                m_fireAnim->SetVisible(true);
                m_fireAnim->Play("fireIntro", 1, 1.0f);
            }
            m_anim->Play("idle", -1, 1.0f);
            break;
        case kStateFire:
            // The loop has no time limit in OnStateUpdate; the block burns until another state is
            // requested.
            if (m_fireAnim) m_fireAnim->Play("fire", -1, 1.0f);
            break;
        case kStateFireOutro:
            if (m_fireAnim) m_fireAnim->Play("fireOutro", 1, 1.0f);
            break;
        case kStateFormAgain:
            PlaySound(kSoundFormAgain);
            m_anim->Play("form", 1, 1.0f);
            m_anim->m_localOffset.z = kSpriteDepth;
            m_anim->SetVisible(true);
            // Reverses what EnterBreak switched off: hits, health, collision and drawing depth.
            // The defence mask comes back only when the form animation is done, so a half-formed
            // block cannot be struck.
            m_combat.m_bIgnoreHits = 0;
            m_combat.m_health = m_combat.m_maxHealth;
            SetFilter(kStaticCategory, 0xffff);
            break;
        case kStateWait: m_anim->SetVisible(false); break;
        default: break;
    }
    (void)env;
}

// Moves the sensor and the falling body first, then tests the current state for its way out, using
// the time since that state was entered.
void DirtBlock::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    const float t = m_stateMachine.GetStateTime();
    m_life += dt;
    if (m_sensorBody) m_sensorBody->SetPosition(GetPosition());
    UpdateFallingBody();
    const float h = m_halfSize;
    switch (GetState()) {
        case kStateIdle:
            // Contact from above with category 0x8 pops the bubble block without a hit.
            if (m_kind == kBubble && m_body && (m_body->m_touchedCategoriesUp & 0x8)) RequestState(kStateBreak);
            if (m_kind == kObsidian && m_character) {
                // Support must be missing for 0.05 s in a row, about three updates at 60 per
                // second, so a single step without ground contact does not start a wobble.
                if (m_character->IsGrounded()) m_unsupportedTime = 0.0f;
                else if ((m_unsupportedTime += dt) >= kUnsupportedTime) RequestState(kStateWobble);
            }
            if (m_kind == kBlackPlague) {
                qzGameCamera* camera = static_cast<tqEnv*>(m_env)->m_camera;
                // Tests a point 1.6 above the top edge; once that is above the view the block
                // breaks by itself.
                if (camera && camera->IsAboveView(qzVec3(GetPosition().x, GetTopY() + 1.6f, 0.0f), 0.0f, 1.0f)) {
                    RequestState(kStateBreak);
                }
            }
            break;
        case kStateCracked:
            if (t < kBumpTime) {
                // Half a sine wave: no shift at 0 s, the full 0.2 units along the hit at 0.05 s,
                // and back to none at 0.1 s.
                const float bump = std::sin(kPi * (t / kBumpTime)) * kBumpDistance;
                SetSpriteOffset(bump * m_hitDir.x, bump * m_hitDir.y - h);
            } else {
                SetSpriteOffset(0.0f, -h);
                // The one-way block recovers after the bump, while a double-dig block stays
                // cracked and breaks on its next dig.
                if (m_kind == kOneWay) RequestState(kStateIdle);
            }
            break;
        case kStateBreak:
            // In the tower the burst reaches about only for its first moments.
            if (m_kind == kPlague && m_size == 0 && t >= kTowerBurstTime) {
                const PlagueOstrelBoss* boss = PlagueOstrelBoss::s_pMain;
                if (boss && boss->m_mode == PlagueOstrelBoss::kModeTower) m_combat.SetAttackMask(0);
            }
            if (m_kind == kBubble && m_body && m_anim->GetPropertyBool("collision_off")) SetFilter(0, 0);
            if (!m_anim->IsPlaying()) {
                // Without a respawn time the object ends here; with one it stays, hidden, to form
                // again in the same place.
                if (m_respawnTime > 0.0f) RequestState(kStateWait);
                else Kill();
            }
            break;
        case kStateWobble:
            if (t < kWobbleTime) {
                const float x = qzRandomRange(-kWobbleRange, kWobbleRange);
                SetSpriteOffset(x, -h);
            } else {
                SetSpriteOffset(0.0f, -h);
                RequestState(kStateFall);
            }
            break;
        case kStateFall:
            // Set anew in each update, so the fall keeps a steady 14 units per second and the
            // acceleration does not build up.
            if (m_character) m_character->SetVelocity(0.0f, -kFallSpeed, 0.0f);
            // The pit is tested before the ground, so a block touching both goes on into the pit
            // instead of coming to rest.
            if (m_sensorBody && TouchesDeathArea()) RequestState(kStatePitFall);
            else if (m_character && (m_character->m_touchedCategoriesDown & 0x5)) RequestState(kStateIdle);
            break;
        case kStatePitFall:
            if (m_kind == kObsidian && m_spawnPoint) {
                // Lets go of the point without marking it gone, unlike a break, so an obsidian
                // block lost in a pit does not count as broken.
                m_spawnPoint->m_entity = nullptr;
                m_spawnPoint = nullptr;
            }
            if (m_character) m_character->SetVelocity(0.0f, -kFallSpeed, 0.0f);
            // At 14 units per second the block sinks about 3.5 units before it is removed.
            if (t >= kPitFallTime) Kill();
            break;
        case kStateForm:
            if (m_anim->IsPlaying()) break;
            // Plague blocks go straight to idle, while enchantress blocks burn first. Other kinds
            // do not leave this state on their own.
            if (IsPlagueKind(m_kind)) RequestState(kStateIdle);
            else if (IsEnchantressKind(m_kind)) RequestState(kStateFireIntro);
            break;
        case kStateFireIntro:
            if (m_fireAnim && !m_fireAnim->IsPlaying()) RequestState(kStateFire);
            break;
        case kStateFireOutro:
            if (m_fireAnim && !m_fireAnim->IsPlaying()) RequestState(kStateIdle);
            break;
        case kStateFormAgain:
            if (!m_anim->IsPlaying()) {
                m_combat.SetDefenseMask(4);
                RequestState(kStateIdle);
            }
            break;
        case kStateWait: {
            if (t < m_respawnTime) break;
            qzBox square;
            square.m_centre = GetPosition();
            square.m_halfExtents = qzVec3(h, h, 1.0f);
            // Once the time is up the test repeats in each update until the square is free, so the
            // block does not close around a player or an enemy.
            if (!static_cast<tqEnv*>(m_env)->m_physicsWorld->TestAABB(square, kRespawnBlockers)) {
                RequestState(kStateFormAgain);
            }
            break;
        }
        default: break;
    }
}

void DirtBlock::OnStateExit() {
    const int32_t left = m_stateMachine.GetPreviousState();
    // The breaking-puyo count goes down once per count up: when the break ends here, or with the block.
    if (left == kStateBreak && m_countedPuyo) CountPuyoOut();
    // Takes off the flash set on entering the cracked state; otherwise the one-way block would go
    // on flashing after its bump.
    if (left == kStateCracked && m_kind == kOneWay && m_combat.m_pDefenseShape) {
        m_combat.m_pDefenseShape->m_shapeFlags &= ~kFlashingShapeFlag;
    }
}
