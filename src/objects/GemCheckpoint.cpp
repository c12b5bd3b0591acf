/*
 * Runs a gem checkpoint from construction to payout: it stacks base, flame and crack sprites,
 * restores what the spawn point remembers, and lights, shakes or breaks as it is called. The spawn
 * point's first object value is -1 once broken, or else a health to resume with; the second is 1
 * when lit. Its game flag is spent when the gems are paid. Update carries the one-shot ignite over
 * into the idle sequence, and the payout goes through the gem spawners, part as single gems and
 * the rest as a ring.
 */
#include "objects/GemCheckpoint.h"

#include "combat/Debris.h"
#include "heroes/LeechOrb.h"
#include "hud/ItemDefines.h"
#include "objects/GemSpawn.h"
#include "objects/ItemPickup.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {

constexpr float kSpriteDepth = 3.0f;
// Kept 0.01 off kSpriteDepth so that the cracks do not share a depth with the base and flame they
// lie over.
constexpr float kCracksDepth = 2.99f;
constexpr float kFlameDrop = 0.2f;       // the held gems start this far below the flame point
constexpr float kHeldItemLift = 3.0f;
constexpr float kArmouredHealth = 3.0f;  // the alchemist's and the crowned hero's checkpoints take 5
constexpr float kStrongHealth = 5.0f;
constexpr uint8_t kRiskArmour = 2;
constexpr uint32_t kReaper = 2;
constexpr int32_t kLeechOrbKind = 2;
constexpr qzVec3 kLeechOrbOffsets[] = {{-1.4f, 4.0f, 0.0f}, {-0.9f, 5.1f, 0.0f}, {1.2f, 3.6f, 0.0f}};

struct GemRow {
    const char* ignite;
    const char* idle;
};
constexpr GemRow kGemRows[GemCheckpoint::kGemKinds] = {
    {"igniteSilver", "idleSilver"}, {"igniteSapphire", "idleSapphire"}, {"igniteEmerald", "idleEmerald"},
    {"igniteGold", "idleGold"},     {"igniteRuby", "idleRuby"},         {"igniteDiamond", "idleDiamond"},
};

// Anything outside 0 to 5 becomes kind 0, so a bad "VALUE" such as 6 or -1 cannot index past
// kGemRows or kPayouts.
int32_t GemKindOf(int32_t value) { return value >= 0 && value < GemCheckpoint::kGemKinds ? value : 0; }
uint32_t ActivePlayerType() { return SaveManager::Get()->GetActiveRecord().uPlayerType; }

}  // namespace

GemCheckpoint::GemCheckpoint(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Checkpoint("GemCheckpoint", env, spawnPoint, position) {
    m_gemKind = spawnPoint ? GemKindOf(spawnPoint->GetPropertyInt("VALUE")) : 0;
    m_baseAnim = NewSprite("base", kSpriteDepth);
    m_anim = NewSprite("unlit", kSpriteDepth);
    m_cracksAnim = NewSprite("cracks", kCracksDepth);
    m_cracksAnim->m_speed = 0.0f;

    const uint32_t type = ActivePlayerType();
    const float health = type == 1 || type == 3 ? kStrongHealth : kArmouredHealth;
    // Has to come before the restore below, which overwrites the health set here.
    m_combat.Init(env, m_anim, health, 4, 0);
    AddComponent(&m_combat, false);

    if (IsChallengeUnbreakable(m_order) || (spawnPoint && spawnPoint->GetPropertyBool("UNBREAKABLE"))) {
        m_unbreakable = true;
    }
    if (m_unbreakable) m_cracksAnim->Play("unbreakable", -1, 1.0f);

    if (spawnPoint) {
        const float valueA = spawnPoint->m_objectValues[0];
        // A stored break is ignored when the checkpoint is unbreakable. Otherwise it comes back
        // with no health, no hits taken and only its base showing.
        if (valueA < 0.0f && !m_unbreakable) {
            m_broken = true;
            m_combat.m_health = 0.0f;
            m_combat.m_bIgnoreHits = 1;
            m_anim->SetVisible(false);
            m_anim->m_speed = 0.0f;
            m_cracksAnim->SetVisible(false);
        } else {
            if (spawnPoint->m_objectValues[1] == 1.0f) {
                m_activated = true;
                m_anim->Play(m_unbreakable ? "idleUnbreakable" : IdleSequence(m_gemKind), -1, 1.0f);
            }
            // Only player type 0 resumes with the stored health, held between 1 and 3: 0.4 becomes
            // 1 and 5 becomes 3. A stored 0 means nothing was recorded, so the full health from
            // Init stays.
            if (valueA > 0.0f && !m_unbreakable && type == 0) {
                m_combat.m_health = valueA < 1.0f ? 1.0f : (valueA > 3.0f ? 3.0f : valueA);
                m_cracksAnim->SetFrame(GetCrackFrame());
            }
        }
    }

    const Player* first = PlayerUtil::GetPlayer(0);
    // The held item needs upgrade bit 0x2 set and bit 0x4 clear. A broken or unbreakable
    // checkpoint gets none, which is why this test follows the restore above.
    if (type == 2 && first && first->m_armour == kRiskArmour && (first->m_upgrades & 0x2) && !(first->m_upgrades & 0x4) &&
        !m_unbreakable && !m_broken) {
        m_heldItem = kHeldItem;
        const ItemDefine& row = ItemDefines::Get(kHeldItem);
        m_itemAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_itemAnim->SetAnb(row.bank);
        m_itemAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        m_itemAnim->m_localOffset = qzVec3(0.0f, 0.0f, kSpriteDepth);
        AddComponent(m_itemAnim, true);
        // When restored as lit, the item's idle takes the place of the gem flame, so the idle
        // chosen earlier is put back to "unlit".
        if (m_activated) {
            m_anim->Play("unlit", -1, 1.0f);
            m_itemAnim->Play("checkpointIdle", -1, 1.0f);
        } else {
            m_itemAnim->SetVisible(false);
        }
    }
}

qzAnimComponent* GemCheckpoint::NewSprite(const char* sequence, float depth) {
    auto* sprite = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    sprite->SetAnb(kBank);
    sprite->Play(sequence, -1, 1.0f);
    sprite->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    sprite->m_localOffset = qzVec3(0.0f, 0.0f, depth);
    AddComponent(sprite, true);
    return sprite;
}

const char* GemCheckpoint::IgniteSequence(int32_t gemKind) { return kGemRows[GemKindOf(gemKind)].ignite; }
const char* GemCheckpoint::IdleSequence(int32_t gemKind) { return kGemRows[GemKindOf(gemKind)].idle; }

// One random offset is shared by the three sprites so that they shake as one piece. On the frame
// the timer runs out the offset stays 0, which brings them back to the centre.
void GemCheckpoint::Update(float dt) {
    float offset = 0.0f;
    if (m_shakeTimer > 0.0f) {
        m_shakeTimer -= dt;
        if (m_shakeTimer > 0.0f) offset = qzRandomRange(-kShakeRange, kShakeRange);
    }
    m_baseAnim->m_localOffset.x = offset;
    m_anim->m_localOffset.x = offset;
    m_cracksAnim->m_localOffset.x = offset;

    // The ignite sequences are started with a count of 1 and stop by themselves; this is where the
    // idle takes over. With a held item the flame sprite goes to "unlit" and the item sprite
    // carries the glow.
    if (m_activated && !m_broken && !m_anim->IsPlaying()) {
        if (m_unbreakable) m_anim->Play("idleUnbreakable", -1, 1.0f);
        else m_anim->Play(m_heldItem ? "unlit" : IdleSequence(m_gemKind), -1, 1.0f);
    }
    if (m_itemAnim && m_activated && !m_itemAnim->IsPlaying()) m_itemAnim->Play("checkpointIdle", -1, 1.0f);
    Checkpoint::Update(dt);
}

// Just one sprite ignites: the unbreakable flame first, then the held item if there is one, else
// the flame of the gem kind.
void GemCheckpoint::Activate() {
    PlaySound(kSoundLit);
    if (m_unbreakable) {
        m_anim->Play("igniteUnbreakable", 1, 1.0f);
    } else if (m_itemAnim) {
        m_itemAnim->SetVisible(true);
        m_itemAnim->Play("ignite", 1, 1.0f);
    } else {
        m_anim->Play(IgniteSequence(m_gemKind), 1, 1.0f);
    }
    const SaveSlotRecord& save = SaveManager::Get()->GetActiveRecord();
    if (save.uPlayerType == kReaper && save.uGameCompleteCount > 0) ReleaseLeechOrbs();
    Checkpoint::Activate();
}

// After a finished game the reaper's checkpoints give darkness: three orbs, each flying to the nearest hero.
void GemCheckpoint::ReleaseLeechOrbs() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    for (const qzVec3& offset : kLeechOrbOffsets) {
        const qzVec3 at = GetPosition() + offset;
        auto* orb = new LeechOrb(env, at, kLeechOrbKind);
        // The target is chosen from each orb's own starting point, so with several heroes the
        // three orbs may go to different ones.
        orb->SetTarget(PlayerUtil::GetNearestActivePlayer(at));
        orb->Start();
        qzEntity::AddChild(env->GetRootEntity(), orb);
    }
}

void GemCheckpoint::Shake() { m_shakeTimer = kShakeTime; }

// The base class handles the hit first, and the crack frame is picked afterwards.
void GemCheckpoint::OnDamaged(HitInfo& hit) {
    Checkpoint::OnDamaged(hit);
    m_cracksAnim->SetFrame(GetCrackFrame());
    PlaySound(m_unbreakable ? kSoundUnbreakableHit : kSoundDamaged);
    Shake();
}

// The flame and crack sprites are hidden, not deleted, because Update goes on moving them and the
// flame point is still read from m_anim below. The base sprite stays visible as the stump.
void GemCheckpoint::OnKilled(HitInfo&) {
    m_cracksAnim->SetVisible(false);
    if (m_itemAnim) m_itemAnim->SetVisible(false);
    m_anim->SetVisible(false);
    m_anim->m_speed = 0.0f;
    Shake();
    PlaySound(kSoundBroken);
    m_broken = true;
    m_combat.m_bIgnoreHits = 1;
    if (m_spawnPoint) {
        // Makes the constructor take its broken branch when a checkpoint is next built from this
        // spawn point, and clears the lit mark.
        m_spawnPoint->m_objectValues[0] = -1.0f;
        m_spawnPoint->m_objectValues[1] = 0.0f;
    }
    UpdateRespawnPoint(this);
    const qzVec3 flame = GetPosition() + m_anim->GetPropertyPoint("flame_point");
    Debris::SpawnShardCross(m_env, flame.x, flame.y, flame.z);
    PayOut();
}

void GemCheckpoint::PayOut() {
    // The flag lets each spawn point pay once: it is cleared before anything is spawned, and a
    // checkpoint without a spawn point pays nothing.
    if (!m_spawnPoint || !m_spawnPoint->m_gameFlag) return;
    m_spawnPoint->m_gameFlag = 0;
    tqEnv* env = static_cast<tqEnv*>(m_env);
    uint32_t value = static_cast<uint32_t>(kPayouts[m_gemKind]);
    if (m_heldItem) {
        auto* item = new ItemPickup(env, nullptr, GetPosition() + qzVec3(0.0f, kHeldItemLift, 0.0f), m_heldItem);
        item->StopMotion();
        qzEntity::AddChild(env->GetRootEntity(), item);
    }
    const qzVec3 flame = GetPosition() + m_anim->GetPropertyPoint("flame_point");
    if (value >= kHeldGems) {
        // With no item the gems hover at the flame. With one, flags of 0 and a zero velocity make
        // SpawnOneGem throw them at random instead. A gold checkpoint (kind 3) pays 500: 200 here
        // and 300 left for the ring.
        SpawnGemsForValue(static_cast<uint16_t>(kHeldGems), m_heldItem ? 0u : static_cast<uint32_t>(kGemHover), env,
                          flame - qzVec3(0.0f, kFlameDrop, 0.0f), 0.0f, qzVec3());
        value -= kHeldGems;
    }
    // The ring holds value / the kind's denomination gems.
    SpawnGemRing(0, env, flame, m_gemKind, static_cast<uint16_t>(value));
}
