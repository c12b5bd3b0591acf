/*
 * Runs a dirt mound from its first frame to its removal. Hits do not dig by themselves: OnHit
 * notes the direction, how much to pay and how soon, and Update runs DigStep when the stun ends,
 * or in the next update after a dig-all hit. DigStep shrinks the sprite and drops gems, or hands
 * over to DigOut once the combat core's state flag is set. Both write health and money to the
 * spawn point's values, which the constructor reads back to resume a half-dug pile.
 */
#include "objects/DigPile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "combat/CombatSound.h"
#include "combat/Debris.h"
#include "enemies/TrollMole.h"
#include "hud/ItemDefines.h"
#include "objects/BubbleEmitter.h"
#include "objects/GemSpawn.h"
#include "objects/ItemPickup.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr uint32_t kDefenseMask = 0x10;
constexpr int32_t kKindDig = 3;
constexpr int32_t kKindBash = 4;
constexpr int32_t kKindBigDig = 20;
constexpr int32_t kKindDrill = 26;
constexpr int32_t kKindExact = 31;
constexpr int32_t kKindPound = 33;
constexpr uint32_t kFlagDigs = 1u << 7;
constexpr uint32_t kFlagDigsAll = 1u << 11;
constexpr uint32_t kFlagDraws = 1u << 24;
constexpr uint32_t kDigPileTakeHit = 0x1;
constexpr uint32_t kTakeHitBurst = 0x40001;
constexpr float kNextFrame = 1.0f / 60.0f;  // a stun this short runs the dig step in the next update
constexpr uint32_t kDigPileWaterCategory = 0x100;
constexpr float kWaterProbe = 0.1f;
constexpr uint32_t kPaidRangeTop = 100;
constexpr uint8_t kFanCount = 4;
constexpr float kFanMinVy = 19.0f, kFanMaxVy = 21.0f;
constexpr float kFirstBubbleMax = 1.5f;
constexpr const char* kShrink = "shrink";
constexpr const char* kShines[] = {"shine1", "shine2", "shine3", "shine4", "shine5"};
// uPlayerType of the heroes whose piles hold their own potions.
constexpr uint32_t kAlchemist = 1, kReaper = 2, kCrowned = 3;

SaveSlotRecord& Save() { return SaveManager::Get()->GetActiveRecord(); }

// Needs a session, the code active in it and a challenge runner in the stage; if one is absent,
// the modifier counts as off.
bool IsChallengeModifierSet(const tqEnv* env, uint32_t code) {
    const SessionManager* session = SessionManager::GetIfExists();
    return session && session->IsNameCodeActive(code) && tqEnv::FindChallengeRunner(env);
}
}  // namespace

DigPile::DigPile(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, bool troll)
    : LevelObject("DigPile", env, spawnPoint, position), m_isTroll(troll) {
    // Must come before the sprite is set up, since m_isGrave picks the bank.
    ReadKeys();
    const bool noTreasure = spawnPoint && spawnPoint->GetPropertyBool("noTreasure");
    // Clearing the game flag makes HasReward false, so such a pile shrinks and vanishes without
    // paying.
    if (noTreasure) spawnPoint->m_gameFlag = 0;
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(m_isGrave ? kGraveBank : kBank);
    m_anim->Play(kShrink, 1, 0.0f);
    m_anim->StoreOffset(qzVec3(0.0f, 0.0f, noTreasure ? kNoTreasureDepth : kDepth));
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);
    AddComponent(&m_sound, false);
    m_combat.Init(env, m_anim, kMaxHealth, kDefenseMask, 0);
    AddComponent(&m_combat, false);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_anim;
    AddComponent(&m_silhouette, false);

    if (spawnPoint) {
        // Zero reads as nothing stored and leaves the full health set by Init; other values are
        // held to 1 to 5.
        const float health = spawnPoint->m_objectValues[0];
        if (health != 0.0f) m_combat.m_health = std::clamp(health, 1.0f, kMaxHealth);
        const float paid = spawnPoint->m_objectValues[1];
        if (paid != 0.0f) m_moneyPaid = static_cast<uint32_t>(std::max(0.0f, std::round(paid)));
    }
    // Has to follow the restored health: 3 left of 5 shows frame 2 at once.
    UpdateFrame();
    // Sets m_underWater but not m_checkWater, so DigStep does not test again and the pile stays
    // wet for its whole life.
    if (IsChallengeModifierSet(env, kCodeUnderWater)) m_underWater = true;
    if (IsInWater()) {
        m_underWater = true;
        m_checkWater = true;
        m_bubbles = new BubbleEmitter(this);
        m_bubbles->SetEnabled(true);
        // A random head start, so that several piles built together do not bubble in step.
        m_bubbles->m_timer = BubbleEmitter::kPeriod - qzRandomFloat(kFirstBubbleMax);
        AddComponent(m_bubbles, true);
    }
}

// Detaches the components embedded by value before they are destroyed as members.
DigPile::~DigPile() {
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
}

// Picks the loot from the point's keys and the save's hero. Later tests overwrite earlier ones, so
// a matching relic name wins over CARROT, and a TONIC key rules out the POTION one. Without a
// spawn point the defaults stay.
void DigPile::ReadKeys() {
    qzSpawnPoint* point = m_spawnPoint;
    if (!point) return;
    m_isGrave = point->GetPropertyBool("GRAVE");
    const uint32_t hero = Save().uPlayerType;
    if (point->GetProperty("CARROT")) m_loot = kLootCarrot;
    const bool tonic = point->GetProperty("TONIC") != nullptr;
    if (tonic && hero == kAlchemist) m_loot = kLootTonic;
    if (tonic && hero == kCrowned) m_loot = kLootCardTonic;
    if (!tonic && hero == kCrowned && point->GetProperty("POTION")) m_loot = kLootCardPotion;
    const char* relic = point->GetProperty("SPQ_LOOTDROP");
    if (relic && hero == kReaper) {
        for (int32_t kind = kLootRelicFirst; kind <= kLootRelicLast; ++kind) {
            if (std::strcmp(ItemDefines::Get(kind).name, relic) == 0) m_loot = kind;
        }
    }
}

int32_t DigPile::MissingToTarget(uint32_t paid) {
    if (paid > kPaidRangeTop) return 0;
    const int32_t missing = kPaidTarget - static_cast<int32_t>(paid);
    return missing >= 0 ? missing : 0;
}

// Health 3 of 5 gives stage 2. Health 0 would give 5 and is cut to 4, which also keeps the frame
// number within the five stages.
int32_t DigPile::Stage() const {
    const float max = m_combat.m_maxHealth;
    int32_t n = static_cast<int32_t>(std::round(max - m_combat.m_health));
    if (max <= static_cast<float>(n)) n = static_cast<int32_t>(std::round(max)) - 1;
    return n;
}

// A cardPotion pile launches its potion as the other single potions do.
bool DigPile::LaunchesLoot() const {
    return m_loot == kLootCarrot || m_loot == kLootTonic || m_loot == kLootCardTonic || m_loot == kLootCardPotion ||
           (m_loot >= kLootRelicFirst && m_loot <= kLootRelicLast);
}

// The gate for payment: a pile without a spawn point, or whose point has a cleared game flag,
// gives nothing.
bool DigPile::HasReward() const { return m_spawnPoint && m_spawnPoint->m_gameFlag; }

bool DigPile::IsInWater() const {
    qzPhysicsWorld* world = m_env ? m_env->m_physicsWorld : nullptr;
    if (!world) return false;
    qzBox box;
    box.Set(GetPosition(), kWaterProbe, kWaterProbe, kWaterProbe);
    return world->TestAABB(box, kDigPileWaterCategory);
}

// Does nothing while a shine sequence plays; callers that need the stage shown switch back to the
// shrink sequence first.
void DigPile::UpdateFrame() {
    const int32_t n = Stage();
    if (m_anim->IsSequence(kShrink) && (n > 0 || m_combat.m_maxHealth > 0.0f)) m_anim->SetFrame(static_cast<uint32_t>(std::max(n, 0)));
}

// Takes attack kind 3 or a hit carrying one of the two dig flags; the rest pass through. A bash
// therefore needs a flag too, and then gets its own response.
uint32_t DigPile::GetHitResponse(const HitInfo& hit) {
    const uint32_t flags = hit.desc.flags;
    if (hit.desc.attackKind != kKindDig && !(flags & kFlagDigs) && !(flags & kFlagDigsAll)) return 0;
    return hit.desc.attackKind == kKindBash ? kTakeHitBurst : kDigPileTakeHit;
}

void DigPile::AdjustDamage(HitInfo& hit) {
    if (hit.desc.attackKind == kKindExact) hit.desc.damage = 1.0f;
}

void DigPile::OnDamaged(HitInfo& hit) { OnHit(hit); }

void DigPile::OnKilled(HitInfo& hit) {
    OnHit(hit);
    // Blocks further hits between the killing blow and the delayed DigStep that removes the pile.
    m_combat.m_bIgnoreHits = 1;
}

// Only records; the work waits for Update. m_trollDir keeps the true hit direction even where
// m_digDir is zeroed to throw dirt and gems straight up.
void DigPile::OnHit(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    const uint32_t flags = hit.desc.flags;
    const bool digsAll = (flags & kFlagDigsAll) != 0;
    m_digDir = m_trollDir = hit.desc.direction.x;
    if (kind == kKindBigDig) {
        m_digAll = m_payFixed = true;
        m_digDir = 0.0f;
    }
    if (kind == kKindDrill || kind == kKindPound || (kind == kKindBash && !digsAll)) {
        // Replaces the longer stun, so these attacks dig at once instead of after a pause.
        m_combat.m_stunTime = kNextFrame;
        if (kind != kKindDrill) m_dropCount = 1;
    }
    if (digsAll) {
        if (kind == 2 || kind == kKindBash || kind == 7) {
            m_digAll = m_payFixed = true;
            m_digDir = 0.0f;
        } else if (kind == kKindExact) {
            m_digAll = m_payFixed = true;
        }
        // The hit takes the whole pile, so DigOut must also pay for the health still left. The
        // kinds above get one fixed sum and skip the stun.
        m_payAll = true;
        m_combat.m_bIgnoreHits = 1;
    }
    // Such hits step the shared generator once more, whatever the pile does with them.
    if (flags & kFlagDraws) qzRandomInt();
}

void DigPile::Update(float dt) {
    // Looks ahead, before the base update, for the stun that runs out within this dt, so one stun
    // gives one dig step.
    const bool stunEnds = m_combat.m_stunTime > 0.0f && m_combat.m_stunTime <= dt;
    if (m_digAll || stunEnds) {
        DigStep();
    } else {
        UpdateShine(dt);
    }
    qzEntity::Update(dt);
}

void DigPile::DigStep() {
    m_digAll = false;
    if (m_checkWater) m_underWater = IsInWater();
    const qzVec3 at = GetPosition();
    if (m_isGrave) Debris::SpawnRandomPieces(m_env, at, m_digDir);
    else Debris::SpawnFan(m_env, at, kFanCount, m_digDir, kFanMinVy, kFanMaxVy);
    PlayCombatSound(&m_sound, kDigSound);
    m_shineTimer = 0.0f;
    if (m_combat.GetStateFlag()) {
        DigOut();
        return;
    }
    // A shine may have been playing; UpdateFrame sets a frame only on the shrink sequence.
    if (!m_anim->IsSequence(kShrink)) m_anim->Play(kShrink, 1, 0.0f);
    UpdateFrame();
    if (HasReward()) {
        // Stored at each step so that leaving the stage midway keeps the progress.
        m_spawnPoint->m_objectValues[0] = m_combat.m_health;
        for (uint8_t i = 0; i < m_dropCount; ++i) DropGems();
        m_dropCount = 1;
    }
    if (m_underWater && m_bubbles) m_bubbles->EmitBubbles(kDigBubbles);
}

void DigPile::DigOut() {
    PlayCombatSound(&m_sound, kDugOutSound);
    if (m_payAll && HasReward()) {
        if (m_payFixed) {
            PayFixed();
        } else {
            // Health does not change inside the loop: a pile taken whole at health 3 makes three
            // drops.
            const int32_t left = static_cast<int32_t>(std::round(m_combat.m_health));
            for (int32_t i = 0; i < left; ++i) DropGems();
        }
    }
    if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = kDugOut;
    ++Save().rStats[0];
    if (HasReward()) {
        const qzVec3 at = GetPosition();
        auto* env = static_cast<tqEnv*>(m_env);
        if (LaunchesLoot()) {
            auto* item = new ItemPickup(env, nullptr, at, m_loot);
            item->Launch(qzVec3(kLaunchX * m_digDir, kLaunchY, 0.0f), false);
            qzEntity::AddChild(env->GetRootEntity(), item);
        } else if (!m_isTroll) {
            // Only the money branch clears the flag. Pay still works after it, because it does not
            // ask HasReward.
            m_spawnPoint->m_gameFlag = 0;
            // Four drops of 7, 9, 6 and 11 make 33, so 7 is missing and the last payment is 117,
            // 150 in all. Drops that passed 40 raise the total: 44 paid gives 154.
            Pay(MissingToTarget(m_moneyPaid) + kFinalBase);
        } else {
            qzEntity::AddChild(env->GetRootEntity(), new TrollMole(env, at, m_trollDir));
            m_spawnPoint->m_objectValues[0] = kDugOut;
        }
    }
    m_flags |= kEntityFlag_Dead;
    if (m_underWater && m_bubbles) m_bubbles->EmitBubbles(kDugOutBubbles);
}

void DigPile::DropGems() {
    int32_t amount = kDropBase + static_cast<int32_t>(qzRandomInt() % kDropSpread);
    if (IsChallengeModifierSet(static_cast<tqEnv*>(m_env), kCodeFixedDrops)) amount = kChallengeDrop;
    const bool lastPoint = m_combat.m_health <= 1.0f;
    // These piles end with an item or a mole instead of the big payment, so their drop at the last
    // health point settles the money: after 24 paid it is 10 + 16 = 26, making 50.
    if ((m_loot == kLootCarrot || m_isTroll) && lastPoint) amount = kLastDropBase + MissingToTarget(m_moneyPaid);
    Pay(amount);
}

void DigPile::PayFixed() { Pay(kFixedDrop); }

// The single way money leaves the pile, so the running total and the spawn point's copy stay
// equal. The amounts used here are small and fit the 16-bit gem value.
void DigPile::Pay(int32_t amount) {
    m_moneyPaid += static_cast<uint32_t>(amount);
    SpawnGemsForValue(static_cast<uint16_t>(amount), m_underWater ? kGemSpout : 0u, m_env, GetPosition(), m_digDir, qzVec3());
    if (m_spawnPoint) m_spawnPoint->m_objectValues[1] = static_cast<float>(m_moneyPaid);
}

// Waits 4 seconds, plays the stage's shine once, then returns to the shrink frame and restarts the
// wait. DigStep zeroes the timer, so a pile being dug does not shine.
void DigPile::UpdateShine(float dt) {
    if (m_shineTimer < kShineTime) {
        m_shineTimer += dt;
        return;
    }
    if (m_anim->IsSequence(kShrink)) {
        const int32_t stage = std::clamp(Stage(), 0, 4);
        m_anim->Play(kShines[stage], 1, 1.0f, true);
        return;
    }
    if (m_anim->GetLoopsLeft() == 0) {
        m_shineTimer = 0.0f;
        m_anim->Play(kShrink, 1, 0.0f, true);
        UpdateFrame();
    }
}
