// Enemy: how it answers hits, the death effect and the loot.
#include "enemies/Enemy.h"

#include <cmath>

#include "battle/BattleManager.h"
#include "cards/ChallengeRunner.h"
#include "combat/AnimEffect.h"
#include "combat/CombatSound.h"
#include "combat/DeathDrop.h"
#include "combat/Debris.h"
#include "combat/Knockback.h"
#include "combat/ParticleSpawn.h"
#include "hud/HUD.h"
#include "heroes/LeechOrb.h"
#include "objects/FlyingGem.h"
#include "objects/GemSpawn.h"
#include "objects/ItemPickup.h"
#include "objects/MoneyValue.h"
#include "objects/PlagueEssence.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzNotificationQueue.h"
#include "qzParticleEffectComponent.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"

namespace {

// Turns hits on an enemy into consequences. GetHitResponse decides whether a hit is ignored,
// survived or lethal, AdjustDamage can rewrite its damage, OnDamaged holds the effects of a
// survived hit and OnKilled those of a fatal one. OnKilled collects bits in m_deathCause and sets
// m_lootDirection; SpawnDeathEffect and the drop methods read the bits, so they depend on OnKilled
// having run. The spawn point's m_gameFlag is a treasure mark that can be used once, shared by
// DropLoot, DropMoney and TakeSpawnTreasureValue.
constexpr int32_t kSoundDamaged = 191;
constexpr int32_t kKindCard = 37;
constexpr int32_t kKindIgnoredWhenFlagged = 29;
constexpr int32_t kKindIgnoredUnlessLethal = 36;
constexpr int32_t kKindFixedOne[] = {18, 10};
constexpr int32_t kKindEssenceFixed = 4;
constexpr int32_t kKindFixedTwo = 31;
constexpr int32_t kKindTen = 10;
constexpr int32_t kStatKinds[] = {26, 27};
// The two answers differ only in bit 0x04; GetHitResponse may add kHitWantsSparks to either, and 0
// means the hit is ignored.
constexpr uint32_t kResponseLethal = 0x41;
constexpr uint32_t kResponseSurvives = 0x45;
constexpr uint32_t kNameCodeMoneyDeath = 106;
constexpr uint32_t kNameCodeDoubleLeech = 178;
constexpr uint32_t kNameCodeSpoutGems = 154;
constexpr uint32_t kNameCodeFlyingGems = 155;
constexpr uint32_t kNameCodeNoFood = 249;
constexpr int32_t kItemBigFood = 5;
constexpr int32_t kItemFood = 4;
constexpr int32_t kItemExtra = 1;
constexpr int32_t kItemCard = 166;
constexpr float kFoodLaunchX = 1.5f;
constexpr float kFoodLaunchY = 24.0f;
constexpr float kCardLaunchY = 20.0f;
constexpr uint16_t kVersusGems = 50;
constexpr int32_t kEffectPlain = 0;
constexpr int32_t kEffectMoneySmall = 3;
constexpr int32_t kEffectMoneyLarge = 4;
constexpr int32_t kEffectMoneyBigSmall = 5;
constexpr int32_t kEffectMoneyBigLarge = 6;
constexpr float kMoneyPoofDepth = -1.5f;
constexpr float kKnockbackSpeed = 30.0f;
constexpr float kStrongKnockbackSpeed = 50.0f;
constexpr float kKnockbackDecay = 200.0f;
constexpr float kKnockbackTime = 1.0f / 6.0f;
constexpr int32_t kEssencePalette = 29;
constexpr float kEssenceFlash = 100.0f;
constexpr float kEssenceReleaseTime = 0.75f;
constexpr float kCardEffectDepth = -1.1f;

bool NameCodeActive(uint32_t code) { return SessionManager::Exists() && SessionManager::Get()->IsNameCodeActive(code); }

// Read from the active save slot, so the character checks below don't depend on which player
// landed the hit.
int32_t CampaignPlayerType() { return static_cast<int32_t>(PlayerSave::ActiveSlot().uPlayerType); }

// Dividing by 2^31 - 1 gives 0 to 1, both ends included, for random values from 0 to 2147483647.
float Unit() { return float(qzRandomInt()) / 2147483647.0f; }

bool IsOneOf(int32_t kind, const int32_t* kinds, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (kinds[i] == kind) return true;
    }
    return false;
}

}  // namespace

// Static, so counted hits on different enemies add up to one total.
uint32_t Enemy::s_achievementHits = 0;

// Judges the hit by the damage it carries at the time of the call and changes nothing; a later
// change by AdjustDamage is not reflected in the answer.
uint32_t Enemy::GetHitResponse(const HitInfo& hit) {
    if (GetState() == kStateDying || m_combat.GetStateFlag()) return 0;
    if (hit.desc.attackKind == kKindIgnoredWhenFlagged && (m_enemyFlags & kFlagIgnoreKind29)) return 0;
    // Damage equal to the remaining health kills: 3 against 3 is lethal. A hit without damage
    // never is, and kHitFlagCannotKill sends even a large hit on to the checks for survivors.
    if (hit.desc.damage > 0.0f && hit.desc.damage >= m_combat.m_health && !(hit.desc.flags & kHitFlagCannotKill)) {
        return kResponseLethal | ((m_enemyFlags & kFlagSparkOnKill) ? kHitWantsSparks : 0u);
    }
    if (hit.desc.attackKind == kKindIgnoredUnlessLethal) return 0;
    return kResponseSurvives | ((m_enemyFlags & kFlagSparkOnHit) ? kHitWantsSparks : 0u);
}

// Enemies with kFlagFixedDamage take 1 from kinds 18 and 10, and from kind 4 only if it also has
// the essence flag; kind 31 does 2. Other kinds keep their damage.
void Enemy::AdjustDamage(HitInfo& hit) {
    if (m_enemyFlags & kFlagFixedDamage) {
        const int32_t kind = hit.desc.attackKind;
        if (IsOneOf(kind, kKindFixedOne, 2) || (kind == kKindEssenceFixed && (hit.desc.flags & kHitFlagEssence))) {
            hit.desc.damage = 1.0f;
        } else if (kind == kKindFixedTwo) {
            hit.desc.damage = 2.0f;
        }
    }
    // Comes last so that it overrides the fixed amounts: with 12 maximum health, a kind 18 hit
    // with this flag does 12, not 1.
    if (hit.desc.flags & kHitFlagMaxDamage) hit.desc.damage = m_combat.m_maxHealth;
}

// A negative index means no player was behind the hit. The earlier attacker is then kept, so a
// player who struck before still gets the credit if something else finishes the enemy.
void Enemy::RememberAttacker(const HitInfo& hit) {
    if (hit.playerIndex < 0) return;
    g_lastHitEnemyPosition = GetPosition();
    m_lastAttacker = hit.playerIndex;
}

void Enemy::CountAchievementHit(const HitInfo& hit) {
    if (!(hit.desc.flags & kHitFlagAchievementCount)) return;
    // Counts first, then compares, so hit number kAchievementHits is the one that unlocks; counted
    // hits after it make the same call again.
    if (++s_achievementHits < kAchievementHits) return;
    if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(kHitsAchievement, 0.0f);
}

// Marks are only ever set here, not cleared, and go into record 0 whichever player attacked. The
// hit's two "keep" flags each hold back one of the marks.
void Enemy::SetStatistics(const HitInfo& hit) {
    SessionManager* session = SessionManager::GetIfExists();
    if (!session) return;
    uint8_t* bytes = session->m_stageRecords[0].m_eventBytes;
    if (!(hit.desc.flags & kHitFlagKeepFirstStat)) bytes[0] = 1;
    if (IsOneOf(hit.desc.attackKind, kStatKinds, 2) && !(hit.desc.flags & kHitFlagKeepSecondStat)) bytes[1] = 1;
}

// RememberAttacker has to come before SpawnReaperLeechOrbs, which reads m_lastAttacker through
// IsReaperDarknessOn.
void Enemy::OnDamaged(HitInfo& hit) {
    RememberAttacker(hit);
    if (m_enemyFlags & kFlagKnockback) ApplyHitKnockback(hit);
    PlayCombatSound(&m_sound, kSoundDamaged);
    bool flash = true;
    // Only the first card hit gets in here. A later one finds m_carded set and is treated as an
    // ordinary hit, so a second effect is never attached. The mark stays even when no effect can
    // be made, because the death effect and the card drop depend on it.
    if (!m_carded && hit.desc.attackKind == kKindCard && !(m_enemyFlags & kFlagNoCard)) {
        m_carded = true;
        StartHitShake(1.0f / 3.0f);
        if (m_env && m_pAnim) {
            // Half the image size, so the offset below lifts the effect by a quarter of the image
            // height: an image 4 high gives size.y 2 and an offset of 1.
            const qzVec3 size = m_pAnim->GetImageWorldSize() * 0.5f;
            m_pCardEffect = ParticleSpawn::CardPoof(m_env, size.x, size.y);
            if (m_pCardEffect) {
                m_pCardEffect->m_localOffset = qzVec3(0.0f, size.y * 0.5f, kCardEffectDepth);
                m_pCardEffect->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Rotation |
                                                           qzRenderComponent::kSync_Scale);
                AddComponent(m_pCardEffect, true);
            }
        }
    } else if ((hit.desc.flags & kHitFlagShake) && !(m_enemyFlags & kFlagNoHitShake)) {
        StartHitShake(1.0f / 3.0f);
        // A shaking hit shows the shake instead of the hurt flash, whereas the card hit above
        // shows both.
        flash = false;
    }
    if (flash && hit.desc.damage > 0.0f) StartHurtFlash();
    if (m_countsForStats && (hit.desc.flags & kHitFlagEssence)) qzRandomInt();  // drawn and discarded
    if (m_countsForStats) SetStatistics(hit);
    SpawnHitLeechOrbs(hit, true);
    SpawnReaperLeechOrbs(hit.desc.damage);
    CountAchievementHit(hit);
}

// The attacker is recorded first because the defeat count and m_lastKiller both use
// m_lastAttacker. The cause bits are added up rather than chosen between, so several can be set at
// once; the readers decide which wins.
void Enemy::OnKilled(HitInfo& hit) {
    if (m_carded && m_pCardEffect) m_pCardEffect->StopEmission();
    RememberAttacker(hit);
    if (m_enemyFlags & kFlagKnockback) ApplyHitKnockback(hit);
    if (m_countsForStats) {
        CountDefeatForKiller();
        if (SessionManager* session = SessionManager::GetIfExists()) {
            session->m_lastKiller = m_lastAttacker;
            if (hit.desc.source && hit.desc.source->m_objectType == OBJECTTYPE_GROUND_SPARK) {
                session->m_stageRecords[0].m_eventBytes[2] = 1;
            }
        }
    }
    CountAchievementHit(hit);
    if (m_countsForStats) SetStatistics(hit);
    // Once the enemy is in this state, GetHitResponse returns 0 and further hits are ignored.
    RequestState(kStateDying);
    if (hit.desc.attackKind == kKindTen) m_deathCause |= kCauseKind10;
    if (hit.desc.hitType == 5 || hit.desc.hitType == 6) m_deathCause |= kCauseDots;
    // An enemy that drops essence itself never gets this cause.
    if ((hit.desc.flags & kHitFlagEssence) && !m_dropsEssence) m_deathCause |= kCauseEssence;
    // A card hit that kills outright skips OnDamaged's card branch, so the mark is set here; the
    // card still drops, but there is no shake or attached effect.
    if (hit.desc.attackKind == kKindCard && !m_carded && !(m_enemyFlags & kFlagNoCard)) m_carded = true;
    SpawnHitLeechOrbs(hit, false);
    const SessionManager* session = SessionManager::GetIfExists();
    if ((hit.desc.flags & kHitFlagMoneyDeath) || (session && session->m_nameCodesActive && NameCodeActive(kNameCodeMoneyDeath))) {
        m_deathCause |= kCauseMoney;
    }
    if (hit.desc.flags & kHitFlagItemDeath) m_deathCause |= kCauseItem;
    // Must follow the lines that set these two bits. Battles strip them whatever the hit or the
    // name codes asked for, while the other causes stay.
    if (m_env && static_cast<const tqEnv*>(m_env)->m_mode == kGameStateMode_Battle) m_deathCause &= ~(kCauseMoney | kCauseItem);
    // A hit with no sideways direction counts as 1, so loot thrown by this value always has a side
    // to go to.
    m_lootDirection = hit.desc.direction.x != 0.0f ? hit.desc.direction.x : 1.0f;
}

void Enemy::OnKill() {
    auto* env = static_cast<tqEnv*>(m_env);
    if (!env) return;
    // Each HUD gets the address of this enemy's health, not its value; empty slots are skipped.
    for (HUD* hud : env->m_pHud) {
        if (hud) hud->ReleaseBossHealth(&m_combat.m_health);
    }
}

void Enemy::SpawnHitLeechOrbs(const HitInfo& hit, bool fromHitPosition) {
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    if (!env || !(env->m_leechOnHit || (hit.desc.flags & kHitFlagLeech))) return;
    int32_t n = static_cast<int32_t>(hit.desc.damage);
    if (n > 4) n = 4;
    if (NameCodeActive(kNameCodeDoubleLeech)) n *= 2;
    for (int32_t i = 0; i < n; ++i) {
        qzVec3 start = BodyCentre();
        // An origin of exactly zero is taken as no position given, and the orb starts from the
        // body centre instead.
        if (fromHitPosition && (m_enemyFlags & kFlagLeechAtHit) && !(hit.origin == qzVec3())) start = hit.origin;
        // Separate variables fix the order of the two draws, which C++ would leave open between
        // constructor arguments. The orb lands within 0.5 to either side and from 0.5 below to 1.5
        // above the start.
        const float u1 = Unit();
        const float u2 = Unit();
        auto* orb = new LeechOrb(static_cast<tqEnv*>(m_env), start + qzVec3(u2 - 0.5f, 2.0f * u1 - 0.5f, 0.0f), 0);
        qzEntity::AddChild(m_env->GetRootEntity(), orb);
    }
}

// Also guarantees an environment and an attacker index from 0 to 3, so callers can go straight on
// to SpawnLeechOrb, which uses m_env unchecked.
bool Enemy::IsReaperDarknessOn() const {
    const SessionManager* session = SessionManager::GetIfExists();
    return CampaignPlayerType() == PLAYERTYPE_VOROZER && m_lastAttacker >= 0 && m_lastAttacker <= 3 && m_env &&
           static_cast<const tqEnv*>(m_env)->m_mode != kGameStateMode_Battle && session && session->m_sceneFlag;
}

void Enemy::SpawnLeechOrb(int32_t kind) {
    const float dx = qzRandomRange(-0.5f, 0.5f);
    const float dy = qzRandomRange(-1.0f, 1.0f);
    auto* orb = new LeechOrb(static_cast<tqEnv*>(m_env), GetPosition() + qzVec3(dx, 0.5f + dy, 0.0f), kind);
    qzEntity::AddChild(m_env->GetRootEntity(), orb);
}

// Damage adds up across hits and each full threshold pays out two orbs, the rest being carried
// over. With a threshold of 10, a total of 25 gives four orbs and leaves 5. Enemies with less than
// 5 maximum health give none.
void Enemy::SpawnReaperLeechOrbs(float damage) {
    if (!IsReaperDarknessOn() || m_combat.m_maxHealth < 5.0f) return;
    m_leechDamage += damage;
    // The test for a positive threshold also ends the loop: subtracting 0 would never bring the
    // total below it.
    while (m_leechThreshold > 0.0f && m_leechDamage >= m_leechThreshold) {
        m_leechDamage = std::fmax(m_leechDamage - m_leechThreshold, 0.0f);
        SpawnLeechOrb(1);
        SpawnLeechOrb(1);
    }
}

// With kHitFlagPushFromPosition the side comes from where the hit started, otherwise from its
// travel: a hit moving left came from the right. A direction of 0 counts as from the left.
bool Enemy::IsHitFromRight(const HitInfo& hit) const {
    return (hit.desc.flags & kHitFlagPushFromPosition) ? hit.origin.x > GetPosition().x : hit.desc.direction.x < 0.0f;
}

// Speed and decay must change sign together: a hit from the right starts at -30 with a decay of
// -200. Without a Knockback component the body's velocity is set from the hit's force and
// direction, which can also push it vertically.
void Enemy::ApplyHitKnockback(const HitInfo& hit) {
    if (hit.desc.flags & kHitFlagShake) return;
    if ((hit.desc.flags & kHitFlagKnockbackOnlyArmoured) && CampaignPlayerType() != PLAYERTYPE_TOLVIN) return;
    if (Knockback* knockback = FindComponent<Knockback>()) {
        float velocity = (m_enemyFlags & kFlagStrongKnockback) ? kStrongKnockbackSpeed : kKnockbackSpeed;
        float decay = kKnockbackDecay;
        if (IsHitFromRight(hit)) {
            velocity = -velocity;
            decay = -decay;
        }
        knockback->Start(velocity, kKnockbackTime, decay);
    } else if (m_pBody) {
        m_pBody->SetVelocity(qzVec3(hit.desc.force * hit.desc.direction.x, hit.desc.force * hit.desc.direction.y, 0.0f));
    }
}

qzVec3 Enemy::BodyCentre() const {
    if (!m_pBody) return GetPosition();
    const qzVec3 at = m_pBody->GetPosition();
    return qzVec3(at.x, at.y, 0.0f);
}

void Enemy::SpawnDeathEffect() {
    if (!m_env) return;
    // A kind 10 death shows its effect even on enemies that normally have none.
    if ((m_enemyFlags & kFlagNoDeathEffect) && !(m_deathCause & kCauseKind10)) return;
    const qzVec3 centre = BodyCentre();
    qzVec3 p = centre;
    // Measured up from the feet, so tall and short enemies match: centre 5 with half height 1.5
    // gives 4.3, and the raised position is 5.1.
    if (m_pBody) p.y = centre.y - m_pBody->GetHalfExtents().y + 0.8f;
    const bool large = (m_enemyFlags & kFlagLargeDeathEffect) != 0;
    qzVec3 raised = p;
    if (m_enemyFlags & (kFlagLargeDeathEffect | kFlagNoLoot)) raised.y += 0.8f;
    auto place = [this](const qzVec3& at, int32_t kind, bool money) {
        AnimEffect* effect = AnimEffect::AnimEffectOfKind(m_env, at, kind);
        if (money && effect->m_pAnim) effect->m_pAnim->m_sprite.m_depthBias = kMoneyPoofDepth;
        qzEntity::AddChild(m_env->GetRootEntity(), effect);
    };
    // The order sets the priority when several causes are present: card, money, kind 10, dots,
    // then the plain effect.
    if (m_carded) {
        Debris::SpawnDefeatPoof(m_env, centre);
        place(raised, large ? kEffectMoneyLarge : kEffectMoneySmall, true);
    } else if (m_deathCause & kCauseMoney) {
        place(raised, large ? kEffectMoneyBigLarge : kEffectMoneyBigSmall, true);
    } else if (m_deathCause & kCauseKind10) {
        place(raised, large ? kEffectMoneyLarge : kEffectMoneySmall, true);
    } else if (m_deathCause & kCauseDots) {
        Debris::SpawnDefeatDots(m_env, p);
    } else {
        place(p, kEffectPlain, false);
        if (large) place(p + qzVec3(0.0f, 1.6f, 0.0f), kEffectPlain, false);
    }
}

void Enemy::CountDefeatForKiller() {
    if (m_lastAttacker < 0 || m_lastAttacker > 3) return;
    if (SessionManager* session = SessionManager::GetIfExists()) ++session->m_stageRecords[m_lastAttacker].m_defeats;
}

// The drop is filled in before it is attached. Essence wins over kind 10 when both bits are set,
// and the result tells the caller whether either mark was made.
bool Enemy::AddDeathDrop(DeathDrop* drop) {
    drop->m_objectType = m_objectType;
    drop->m_spawnPoint = m_spawnPoint;
    bool marked = true;
    if (m_deathCause & kCauseEssence) drop->m_bombDrop = 1;
    else if (m_deathCause & kCauseKind10) drop->m_underwater = 1;
    else marked = false;
    AddComponent(drop, true);
    return marked;
}

// Only the sign of the direction counts: 0.2 and 3 both give 1.5 sideways, and 0 sends the item
// straight up.
void Enemy::DropItem(int32_t kind, float direction, float launchY) {
    const float vx = direction > 0.0f ? kFoodLaunchX : (direction < 0.0f ? -kFoodLaunchX : 0.0f);
    auto* item = new ItemPickup(static_cast<tqEnv*>(m_env), nullptr, GetPosition(), kind);
    item->Launch(qzVec3(vx, launchY, 0.0f), false);
    qzEntity::AddChild(m_env->GetRootEntity(), item);
}

// Food falls on a roll of 0 to 5: 6 in 20 normally, 6 in 10 with altRoll, with 0 giving the big
// one. Challenge mode sets 20, which never passes, though a money death still yields ordinary
// food. The name code and the dark scene block both routes.
void Enemy::DropFood(float direction, bool altRoll, bool noFood) {
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    uint32_t r = qzRandomInt() % 20u;
    if (altRoll) r = qzRandomInt() % 10u;
    if (env->m_mode == kGameStateMode_Challenge) r = 20;
    const SessionManager* session = SessionManager::GetIfExists();
    const bool reaperDark = CampaignPlayerType() == PLAYERTYPE_VOROZER && session && session->m_sceneFlag;
    if (noFood || reaperDark || !(r <= 5 || (m_deathCause & kCauseMoney))) return;
    DropItem(r == 0 ? kItemBigFood : kItemFood, direction, kFoodLaunchY);
}

// Pays only for a marked spawn point or an enemy with a tracker. The mark is cleared before the
// value is looked up, so the lookup sees it as 0 and the same treasure can't pay again.
void Enemy::DropMoney(uint32_t gemFlags, float direction) {
    const bool treasure = m_spawnPoint && m_spawnPoint->m_gameFlag;
    if (!treasure && !m_pTracker) return;
    if (m_spawnPoint) m_spawnPoint->m_gameFlag = 0;
    const int32_t value = MoneyValueOfObject(static_cast<int32_t>(m_objectType), m_spawnPoint);
    if (value > 0) SpawnGemsForValue(static_cast<uint16_t>(value), gemFlags, m_env, BodyCentre(), direction, qzVec3());
}

void Enemy::DropLoot(float direction, bool altRoll) {
    if (!m_env) return;
    tqEnv* env = static_cast<tqEnv*>(m_env);
    CountDefeatForKiller();
    if (IsReaperDarknessOn()) SpawnLeechOrb(1);
    if (env->m_mode == kGameStateMode_Challenge) {
        const ChallengeRunner* runner = tqEnv::FindChallengeRunner(env);
        if (runner && runner->m_enemyCantDrop) return;
    }
    if (m_enemyFlags & kFlagNoLoot) return;
    const SessionManager* session = SessionManager::GetIfExists();
    uint32_t gemFlags = (session && session->m_nameCodesActive && NameCodeActive(kNameCodeSpoutGems)) ? 9u : 0u;
    if ((session && session->m_gemFlag) || NameCodeActive(kNameCodeFlyingGems)) gemFlags += kGemFlyToPlayer;
    // Battles end here with gems only: 50 normally, one flying gem for a death area, nothing once
    // the round is stopped. Food, items and cards are never reached.
    if (env->m_mode == kGameStateMode_Battle) {
        const BattleManager* battle = BattleManager::GetIfExists();
        if (battle && battle->IsRoundStopped()) return;
        if (m_deathCause & kCauseDeathArea) {
            FlyingGem::SpawnForValue(env, GetPosition(), 1, 0.0f, 1, 0, -1, -1);
        } else {
            SpawnGemsForValue(kVersusGems, gemFlags, env, GetPosition(), direction, qzVec3());
        }
        return;
    }
    const bool noFood = NameCodeActive(kNameCodeNoFood);
    DropFood(direction, altRoll, noFood);
    // Must come before DropMoney, which clears the m_gameFlag tested here.
    if ((m_deathCause & kCauseItem) && m_spawnPoint && m_spawnPoint->m_gameFlag) DropItem(kItemExtra, direction, kFoodLaunchY);
    // The draw still moves the generator on; without it, later rolls such as r10 would come out
    // differently for the same sequence.
    if (m_deathCause & kCauseEssence) qzRandomInt();  // drawn and discarded
    DropMoney(gemFlags, direction);
    if (m_carded) DropItem(kItemCard, 0.0f, kCardLaunchY);
    if (m_deathCause & kCauseKind10) {
        // A roll of 0 gives 2 x 50 = 100, 1 to 4 give 3 x 20 = 60, and 5 to 9 give 4 x 1 = 4. With
        // the no-food code it is always 60, but the roll is still drawn.
        const uint32_t r10 = qzRandomInt() % 10u;
        uint16_t value = 1;
        int count = 4;
        if (noFood) {
            value = 20;
            count = 3;
        } else if (r10 == 0) {
            value = 50;
            count = 2;
        } else if (r10 <= 4) {
            value = 20;
            count = 3;
        }
        for (int i = 0; i < count; ++i) SpawnGemsForValue(value, gemFlags, env, GetPosition(), direction, qzVec3());
    }
}

// Shares its mark with DropMoney: whichever runs first takes the treasure, and a second call here
// returns 0.
int32_t Enemy::TakeSpawnTreasureValue() {
    if (!m_spawnPoint || !m_spawnPoint->m_gameFlag) return 0;
    m_spawnPoint->m_gameFlag = 0;
    return MoneyValueOfObject(static_cast<int32_t>(m_objectType), nullptr);
}

// The landed mark is cleared even without an attack shape, but asking for resetScale requires one.
void Enemy::RefreshAttackShape(bool resetScale) {
    if (m_combat.m_pAttackShape) {
        m_combat.m_pAttackShape->SetHit(kEnemyTouchHit);
        m_combat.SyncAttackToOwner();
    }
    m_combat.m_bAttackLanded = 0;
    if (!resetScale) return;
    QZ_ASSERT_TEXT(m_combat.m_pAttackShape, "m_pAttackShape");
    if (m_combat.m_pAttackShape) m_combat.m_pAttackShape->m_sizeScale = 1.0f;
}

void Enemy::SpawnEssence() {
    if (CampaignPlayerType() != PLAYERTYPE_PLAGUE) return;
    // Flashes before the checks below, so a frozen enemy still flashes though it yields no
    // essence.
    StartHurtFlash(kEssencePalette, kEssenceFlash);
    if (IsFrozen() || !m_dropsEssence || !m_env || static_cast<const tqEnv*>(m_env)->m_mode == kGameStateMode_Challenge) return;
    auto* essence = new PlagueEssence(m_env, GetPosition(), this, m_objectType);
    if (essence->m_stateMachine.GetState() != 1) essence->m_stateMachine.RequestState(1);
    qzEntity::AddChild(m_env->GetRootEntity(), essence);
    // The essence hangs from the root entity, not from this enemy, which only keeps a reference to
    // it. GetEssence's cast relies on m_essence holding a PlagueEssence.
    qzEntityRef::Set(&m_essence, essence);
}

PlagueEssence* Enemy::GetEssence() const { return static_cast<PlagueEssence*>(m_essence.Get()); }

void Enemy::ReleaseEssence() {
    PlagueEssence* essence = GetEssence();
    // Acts once: a repeated call must not start the release timer again.
    if (!essence || essence->m_released) return;
    essence->m_released = 1;
    essence->m_releaseTimer = kEssenceReleaseTime;
}
