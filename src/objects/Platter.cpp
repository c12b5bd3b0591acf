/*
 * Picks the loot when the platter is built, decides which hits may break it, and throws the loot
 * when it breaks. The combat callbacks only record the outcome in m_hit, m_strongHit and
 * m_attackerIndex; the break itself happens in Update, which plays the sound, calls DropLoot and
 * then Kill. A random kind stays undecided until DropLoot.
 */
#include "objects/Platter.h"

#include <cstring>

#include "combat/Bomb.h"
#include "combat/Debris.h"
#include "media/PaletteManager.h"
#include "objects/ItemPickup.h"
#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {
constexpr float kDepth = 3.0f, kSpecialDepth = -0.6f;
constexpr uint32_t kDefenceMask = 0x14;
constexpr uint32_t kResponseBreak = 0x21;
constexpr uint32_t kPlayerTypeAlchemist = 1;

// Game states where a new-game-plus platter keeps its food: the sepia scenes and two more.
bool KeepsFoodInNewGamePlus(int32_t state) { return (state >= 37 && state <= 40) || state == 90 || state == 152; }
}  // namespace

Platter::Platter(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t lootKind, bool special)
    : LevelObject("Platter", env, spawnPoint, position), m_lootKind(lootKind), m_special(special) {
    m_objectType = OBJECTTYPE_PLATTER;
    const bool newGamePlus = SaveSlotFields::CycleWord(SaveManager::Get()->GetActiveRecord()) > 0;
    // The exemption tests the creator's lootKind argument. LOOTDROP is read only when this branch
    // is not taken, so the bomb replaces whatever the spawn point names.
    if (newGamePlus && !KeepsFoodInNewGamePlus(qzWorldManager::s_currentState) && !special &&
        lootKind != kLoot_ChickenMagic) {
        m_lootKind = kLoot_Bomb;
    } else if (spawnPoint) {
        if (const char* name = spawnPoint->GetProperty("LOOTDROP")) {
            // A name that matches no row leaves the creator's kind in place.
            for (int32_t kind = 0; kind < kLootKinds; ++kind) {
                if (std::strcmp(name, kLoot[kind].name) == 0) m_lootKind = kind;
            }
        }
    }
    SetPosition(position);

    qzTexture* palette = nullptr;
    if (special) {
        if (const PaletteManager* palettes = PaletteManager::GetIfExists()) palette = palettes->GetPalette(kSpecialPalette, true);
        // Plain platters keep a speed of 0, so the slide in Update never runs for them.
        m_slideSpeed = kSpecialSlideSpeed;
    }
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank, palette);
    m_pAnim->Play("Idle", -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, special ? kSpecialDepth : kDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);

    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    m_silhouette.m_bEnabled = !IsBattle();
    AddComponent(&m_silhouette, false);

    m_combatCore.Init(env, m_pAnim, 1.0f, kDefenceMask, 0);
    m_combatCore.m_bMinimumDamage = true;
    AddComponent(&m_combatCore, false);
    AddComponent(&m_sound, false);
}

Platter::~Platter() {
    m_sound.StopAll();
    // These components are members of the platter, so they must leave the component list before
    // they are destroyed, right after this body.
    RemoveComponent(&m_combatCore);
    RemoveComponent(&m_silhouette);
}

bool Platter::IsBattle() const { return static_cast<const tqEnv*>(m_env)->m_mode == kGameStateMode_Battle; }

// Besides answering, this sets the flags that make Update break the platter without waiting for
// the stun time to run out. Order matters: a flashing platter refuses every hit before any flag is
// set, and the kinds that break in every mode come before the battle rule.
uint32_t Platter::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    const uint32_t flags = hit.desc.flags;
    if (IsFlashing() || kind == 6) return 0;
    if (kind == 20) {
        m_strongHit = true;
        return kResponseBreak;
    }
    if ((kind == 5 && (flags & 0x400)) || kind == 26 || kind == 33) {
        m_hit = true;
        return kResponseBreak;
    }
    if (IsBattle()) return (hit.playerIndex >= 0 && kind != 4) || kind == 11 ? kResponseBreak : 0;
    if (kind == 3 || kind == 4 || kind == 19 || kind == 34) return kResponseBreak;
    if ((kind == 1 || kind == 5) && (flags & 0x80)) return kResponseBreak;
    return (flags & (0x100 | 0x800)) ? kResponseBreak : 0;
}

void Platter::AdjustDamage(HitInfo& hit) {
    // Outside battle kind 4 still gets kResponseBreak, but deals no damage.
    if (hit.desc.attackKind == 4) hit.desc.damage = 0.0f;
}

void Platter::OnDamaged(HitInfo& hit) {
    if (IsFlashing() && hit.desc.attackKind != 3) m_hit = true;
    if (IsBattle() && hit.playerIndex >= 0 && hit.desc.attackKind != 4) {
        m_hit = true;
        m_combatCore.m_bIgnoreHits = 1;
    }
}

void Platter::OnKilled(HitInfo& hit) {
    if (hit.playerIndex >= 0) {
        // Kept for a bomb thrown by DropLoot; without a player it stays -1.
        m_attackerIndex = hit.playerIndex;
        if (IsBattle()) m_hit = true;
    }
    m_combatCore.m_bIgnoreHits = 1;
    if (IsFlashing() && hit.desc.attackKind != 3) m_hit = true;
}

void Platter::Update(float dt) {
    qzEntity::Update(dt);
    const float timer = m_combatCore.m_stunTime;
    // The last test looks one step ahead to catch the update in which the stun time ends: with
    // 0.01 left and a dt of 0.016 it passes.
    if (m_hit || m_strongHit || (timer > 0.0f && timer - dt <= 0.0f)) {
        // While this flag is unset nothing breaks. m_hit and m_strongHit are not cleared, so a
        // flagged platter tries again on the next update.
        if (m_combatCore.GetStateFlag()) {
            m_sound.Play(0, kSoundBreak);
            DropLoot();
            Kill();
        }
        return;
    }
    // The last step may take the speed below zero, which ends the slide instead of reversing it.
    // With an m_frameDt of 0.1 the speed runs 10, 7.6, 5.2, 2.8, 0.4, -2.
    if (m_slideSpeed > 0.0f) {
        Move(qzVec3(-m_slideSpeed, 0.0f, 0.0f));
        m_slideSpeed -= kSlideSlowing * m_frameDt;
    }
}

void Platter::DropLoot() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    if (m_lootKind == kLoot_Random) {
        const uint32_t draw = qzRandomInt();
        const bool applesOnly = env->m_mode == kGameStateMode_Challenge && SessionManager::Get()->IsNameCodeActive(kCodeApplesOnly);
        // The remainder covers kinds 0 to 3, apple to bomb; a draw of 7 gives 3, a bomb.
        m_lootKind = applesOnly ? kLoot_Apple : int32_t(draw % 4);
    }
    const qzVec3 at = GetPosition();
    Debris::SpawnPlatterPieces(env, at, m_special, m_strongHit);
    // Tested after the debris, so a kind outside the table still shatters but throws nothing, and
    // kLoot is never indexed out of range.
    if (m_lootKind < 0 || m_lootKind >= kLootKinds) return;
    const bool alchemist = SaveManager::Get()->GetActiveRecord().uPlayerType == kPlayerTypeAlchemist;
    const LootRow& row = m_lootKind == kLoot_ChickenPotion && !alchemist ? kChickenPotionElsewhere : kLoot[m_lootKind];
    const int32_t count = m_double ? row.doubledCount : row.count;
    const Throw* throws = m_double ? row.doubled : row.plain;
    const qzVec3 from = at + qzVec3(0.0f, kThrowLift, 0.0f);
    // Unused entries in a row are zero-filled, so only the first count may be read. A doubled
    // CHICKENPOTION throws four items for the alchemist, but two chickens otherwise.
    for (int32_t i = 0; i < count; ++i) {
        const Throw& t = throws[i];
        // kItemBomb is a marker, not a pickup kind, so it must be caught before an ItemPickup is
        // built.
        if (t.item == kItemBomb) {
            auto* bomb = new Bomb(env, nullptr, from, true, m_attackerIndex);
            bomb->SetLaunchVelocity(t.vx, kThrowSpeed, 0.0f);
            qzEntity::AddChild(env->GetRootEntity(), bomb);
            continue;
        }
        auto* item = new ItemPickup(env, nullptr, from, t.item);
        qzEntity::AddChild(env->GetRootEntity(), item);
        item->Launch(qzVec3(t.vx, kThrowSpeed, 0.0f), false);
    }
}
