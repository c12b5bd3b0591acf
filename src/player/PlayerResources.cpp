// Money, magic, health, relics and armour of a hero, with their caps and their records in the save slot and
// the session.
#include <algorithm>
#include <cmath>

#include "tables/GameState.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "hud/NumberEffect.h"
#include "hud/HUD.h"
#include "hud/RelicHUD.h"
#include "objects/FlyingGem.h"
#include "battle/BattleManager.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzGameCamera.h"
#include "qzNotificationQueue.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"
#include "qzWorldManager.h"

// Changes a hero's resources in place and keeps each within its limits. Outside versus play the
// heroes share one purse, held by player 0: AddMoney and RemoveMoney forward a partner's change to
// it through PurseHolder, and GetMoney reads it back. In versus play each hero counts gems of his
// own. WritableSlot and SessionRecord can return null, so each write through them is tested first.
// DropMoneyOnDeath must read the total before RemoveMoney lowers it, since the difference is what
// the save slot records as lost.
bool IsNameCodeOn(uint32_t code);

namespace {
constexpr int32_t kSubWeaponCount = 25;
constexpr uint8_t kMinMagic = 30;
constexpr uint8_t kMaxMagic = 200;
constexpr float kMinHealth = 2.0f;
constexpr uint32_t kRichAchievementMoney = 50000;
constexpr float kGemShowTime = 3.0f;  // a versus team's gem count shows over it after a change
constexpr uint32_t kAchievementRich = 0;

// Null while no save manager runs, so writers must test it. PlayerSave::ActiveSlot hands out a
// read-only default slot in that case instead.
SaveSlotRecord* WritableSlot() { return SaveManager::Exists() ? &SaveManager::Get()->GetActiveRecord() : nullptr; }

StageRecord* SessionRecord(int32_t playerIndex) {
    if (!SessionManager::Exists() || playerIndex < 0 || playerIndex >= int32_t(SessionManager::kPlayers)) return nullptr;
    return &SessionManager::Get()->m_stageRecords[playerIndex];
}
}  // namespace

// The campaign of the active slot decides, not this hero's own m_playerType. AddHealthUpgrade
// takes a cap above 20 as the sign that the raised limit applies.
float Player::HealthCap() {
    const SaveSlotRecord& slot = PlayerSave::ActiveSlot();
    return slot.uPlayerType == 2 && slot.uGameCompleteCount != 0 ? 169.0f : 20.0f;
}

// Callers rule out versus play and player 0 before they ask, so for them null means that there is
// no player to hold the purse, and the purse then stays unchanged.
Player* Player::PurseHolder() const {
    if (m_playerIndex == 0 || IsModeBattle()) return nullptr;
    return PlayerUtil::GetPlayerCount() > 0 ? PlayerUtil::GetPlayer(0) : nullptr;
}

void Player::AddMoney(uint32_t amount, bool showPopup, bool reclaimed, bool playCounterSound, bool noStats) {
    StageRecord* record = SessionRecord(m_playerIndex);
    SaveSlotRecord* slot = WritableSlot();
    if (!IsModeBattle() && m_playerIndex != 0) {
        // Passing true for noStats keeps player 0's session record from being credited with a
        // partner's pickup; the partner's own record gets it on the next line. The slot's
        // rStats[1] still grows once, inside the holder's call. The popup is held back there
        // because it belongs over the partner.
        if (Player* holder = PurseHolder()) holder->AddMoney(amount, false, reclaimed, playCounterSound, true);
        if (!reclaimed && !noStats && record) record->m_money += static_cast<int32_t>(amount);
        if (showPopup && amount != 0) ShowMoneyPopup(int32_t(amount));
        return;
    }
    if (!IsModeBattle()) {
        if (!reclaimed) {
            if (slot) slot->rStats[1] += amount;
            if (!noStats && record) record->m_money += static_cast<int32_t>(amount);
        } else if (slot) {
            // Reclaimed money pays off the loss noted by DropMoneyOnDeath and does not count as
            // income. The unsigned difference must stop at zero: 250 lost and 300 reclaimed leaves
            // 0.
            slot->uMoneyLost = amount < slot->uMoneyLost ? slot->uMoneyLost - amount : 0;
        }
    }
    // The sum is formed in 64 bits so that it cannot wrap to a small number before the cap is
    // applied. With a cap of 999, 900 plus 200 gives 999.
    m_money = std::min<uint64_t>(uint64_t(m_money) + amount, m_maxMoney);
    if (GetState() != kStateVictory && record) record->m_moneyChanged = 1;
    if (m_money >= kRichAchievementMoney) {
        if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(kAchievementRich, 0.0f);
    }
    // A versus popup shows the new total, while elsewhere it shows only the gain.
    if (showPopup && amount != 0) ShowMoneyPopup(IsModeBattle() ? int32_t(m_money) : int32_t(amount));
    if (IsModeBattle()) {
        const tqEnv* env = GetGameEnv();
        ShowLabelInCoop(2.0f);
        if (record) record->m_money += static_cast<int32_t>(amount);
        m_gemDisplayTimer = 3.0f;
        if (BattleManager* battle = env ? env->m_pBattleManager : nullptr) {
            battle->OnScoreChanged(this, true);
            battle->ShowTeamGems(this, kGemShowTime);
        }
    } else if (slot) {
        slot->uPlayerMoney = m_money;
    }
    // The purse's HUD counts up to the new total with its counting sound.
    if (!IsModeBattle() && playCounterSound && amount != 0) {
        const tqEnv* env = GetGameEnv();
        if (HUD* hud = env ? env->m_pHud[m_playerIndex] : nullptr) hud->StartMoneyCountSound();
    }
}

// While an earlier popup is still alive the value goes into it, so quick pickups do not stack
// numbers on top of each other. Once the reference comes back empty, a new popup is hung under the
// root entity and remembered for the next call.
void Player::ShowMoneyPopup(int32_t value) {
    m_moneyPopupTimer = 0.15f;
    if (NumberEffect* live = static_cast<NumberEffect*>(m_pMoneyPopup.Get())) {
        live->AddAmount(value);
        m_moneyPopupReused = 1;
        return;
    }
    m_moneyPopupReused = 0;
    tqEnv* env = GetGameEnv();
    if (!env || !env->GetRootEntity()) return;
    NumberEffect* popup = new NumberEffect(env, GetPosition(), value);
    qzEntity::AddChild(env->GetRootEntity(), popup);
    qzEntityRef::Set(&m_pMoneyPopup, popup);
}

// Taking more than there is leaves 0 and not a wrapped, huge total. A partner's call takes from
// the holder, whose own nested call updates the save slot; that is why only player 0 writes it
// below.
void Player::RemoveMoney(uint32_t amount, bool showPopup, float popupHeight) {
    if (!IsModeBattle() && m_playerIndex != 0) {
        if (Player* holder = PurseHolder()) holder->RemoveMoney(amount, false, 0.0f);
    } else {
        m_money = amount < m_money ? m_money - amount : 0;
    }
    tqEnv* env = GetGameEnv();
    if (showPopup && amount != 0 && env && env->GetRootEntity()) {
        const int32_t shown = IsModeBattle() ? int32_t(m_money) : -int32_t(amount);
        NumberEffect* popup = new NumberEffect(env, GetPosition() + qzVec3(0.0f, popupHeight + 1.2f, 0.0f), shown);
        qzEntity::AddChild(env->GetRootEntity(), popup);
    }
    if (IsModeBattle()) {
        // The record is set to what is left and not lowered by the amount, so it agrees with
        // m_money even when the loss was cut short at zero.
        if (StageRecord* record = SessionRecord(m_playerIndex)) record->m_money = static_cast<int32_t>(m_money);
        if (amount != 0 && m_money != 0) m_gemDisplayTimer = 3.0f;
        if (BattleManager* battle = env ? env->m_pBattleManager : nullptr) {
            battle->OnScoreChanged(this, false);
            battle->ShowTeamGems(this, kGemShowTime);
        }
    } else if (m_playerIndex == 0) {
        if (SaveSlotRecord* slot = WritableSlot()) slot->uPlayerMoney = m_money;
    }
}

// Outside versus play a partner's own m_money is not the answer. The purse is, or the slot's saved
// total when nobody holds the purse.
uint32_t Player::GetMoney() const {
    if (IsModeBattle() || m_playerIndex == 0) return m_money;
    if (const Player* holder = PurseHolder()) return holder->m_money;
    return PlayerSave::ActiveSlot().uPlayerMoney;
}

void Player::DropMoneyOnDeath(bool alongBody) {
    if (m_noMoneyDrop) return;
    m_pendingMoneyDrop = 0;
    tqEnv* env = GetGameEnv();
    // Bags of an earlier death still lying about are lost with this one.
    if (env) env->RecallMoneyBags(m_playerIndex, SessionManager::Exists() && SessionManager::Get()->m_multiplayer);
    if (!IsModeBattle() && m_playerIndex != 0) {
        // AddMoney and RemoveMoney leave a partner's own m_money alone, so it is brought up to
        // date from the purse here.
        if (const Player* holder = PurseHolder()) m_money = holder->m_money;
    }
    const uint32_t before = GetMoney();
    // Integer division rounds down: 1000 loses 250, or 125 with the reduced loss, and 3 loses
    // nothing. The two codes below raise the loss to all or half, but not for a hero with the
    // reduced loss.
    uint32_t amount = m_reducedMoneyLoss ? before / 8 : before / 4;
    if (!m_reducedMoneyLoss) {
        if (IsNameCodeOn(101)) amount = before;
        else if (IsNameCodeOn(102)) amount = before / 2;
    }
    // Versus play replaces the share with a gem count: none from 0, one from 1 to 5, two from 6
    // upwards.
    if (IsModeBattle()) amount = before == 0 ? 0 : (before > 5 ? 2 : 1);
    const float height = alongBody ? m_spriteOffset.y : 0.0f;
    RemoveMoney(amount, true, height);
    if (!IsModeBattle()) {
        // Records the real change of the purse. If there was no holder to take from, both readings
        // agree and nothing is added.
        if (SaveSlotRecord* slot = WritableSlot()) slot->uMoneyLost += before - GetMoney();
    }
    m_lastMoneyDrop = amount;
    if (env && amount != 0) {
        qzVec3 at = GetPosition();
        at.y += height;
        if (IsModeBattle() && GetState() == kStateDeathPit) at.y += 0.8f;
        // Keeps the drop at least 2.5 below the top edge of the view, however high the hero was.
        if (env->m_camera) at.y = std::min(at.y, env->m_camera->GetViewRect().GetMax().y - 2.5f);
        if (IsModeBattle()) {
            for (uint32_t i = 0; i < amount; ++i) {
                // Two gems land at x offsets -0.5 and 0.5, the second half a unit higher, so they
                // do not overlap.
                const qzVec3 gem(at.x + float(i) - 0.5f, at.y + 0.5f * float(i), at.z);
                FlyingGem::Spawn(env, gem, 1, -1, m_playerIndex);
            }
        } else {
            FlyingGem::SpawnForValue(env, at, amount, 0.0f, false, false, -1, m_playerIndex);
        }
    }
    if (!IsModeBattle() && IsNameCodeOn(151)) {
        if (SaveSlotRecord* slot = WritableSlot()) slot->uSubWeaponCollected = 0;
    }
}

void Player::AddMagic(int32_t n) {
    const int32_t magic = m_magic + n;  // summed wide: 255 more must not wrap
    m_magic = static_cast<uint8_t>(std::clamp<int32_t>(magic, 0, m_maxMagic));
}

void Player::SetMagic(uint8_t n) { m_magic = std::min(n, m_maxMagic); }

// Worked out as int, so 195 becomes 205 and is then cut to 200. The unary plus turns the limits
// into int as well, because std::clamp needs three arguments of one type.
void Player::RaiseMaxMagic() { m_maxMagic = static_cast<uint8_t>(std::clamp(m_maxMagic + 10, +kMinMagic, +kMaxMagic)); }

uint8_t Player::GetSubWeaponCost() const { return GetAbilityCost(m_subWeapon); }

uint8_t Player::GetAbilityCost(int32_t id) const { return m_infiniteMagic ? 0 : GetRelicMagicCost(id, true); }

void Player::SpendAbilityCost(int32_t id) { SpendMagic(GetAbilityCost(id)); }

// A cost above what is left empties the magic and is not refused, so 10 spent from 8 gives 0.
// Whoever must not overspend has to compare first.
void Player::SpendMagic(int32_t n) {
    if (m_infiniteMagic || IsNameCodeOn(75)) return;
    m_magic = static_cast<uint8_t>(n > m_magic ? 0 : m_magic - n);
}

void Player::AddHealth(uint8_t n) {
    // The draw comes before every condition, so the count of random numbers used does not depend
    // on health or mode. One value in five lets the hint through.
    const uint32_t draw = qzRandomInt();
    const tqEnv* env = GetGameEnv();
    if (draw % 5 == 0 && n != 0 && m_combat.m_health <= 2.0f && (!env || env->m_mode != kGameStateMode_Challenge) &&
        SessionManager::Exists() && SessionManager::Get()->m_hintTimer <= 0.0f) {
        SessionManager::Get()->RequestHint(5, env ? env->m_roomIndex : -1);
    }
    if (StageRecord* record = SessionRecord(m_playerIndex)) {
        record->m_healed = 1;
        ++record->m_heals;
    }
    m_combat.m_health = std::min(m_combat.m_health + n, m_combat.m_maxHealth);
}

// Without a refill, health grows by the same n as the maximum: 6 of 10 raised by 2 becomes 8 of
// 12. At the cap the maximum stays put, but m_healthUpgrades still counts up.
void Player::RaiseMaxHealth(uint8_t n, bool refill, bool /*snapMeter*/) {
    m_healthUpgrades = static_cast<uint8_t>(m_healthUpgrades + n);
    m_combat.m_maxHealth = std::clamp(m_combat.m_maxHealth + n, kMinHealth, HealthCap());
    m_combat.m_health = refill ? m_combat.m_maxHealth : std::min(m_combat.m_health + n, m_combat.m_maxHealth);
}

// The new maximum is n itself: doubling it would disagree with the counter the meter shows.
void Player::SetMaxHealth(uint8_t n) {
    m_healthUpgrades = n;
    m_combat.m_maxHealth = std::clamp(static_cast<float>(n), kMinHealth, HealthCap());
    m_combat.m_health = m_combat.m_maxHealth;
}

void Player::ResetMaxHealth(uint8_t n) {
    m_healthUpgrades = 0;
    m_combat.m_maxHealth = m_combat.m_health = std::min(static_cast<float>(n), HealthCap());
}

void Player::AddHealthUpgrade() {
    const float cap = HealthCap();
    // With the raised cap the maximum is taken over from the meter's size, and current health is
    // only cut to fit, never raised.
    if (m_playerType == 2 && cap > 20.0f) {
        m_combat.m_maxHealth = static_cast<float>(PlayerUtil::GetHealthMeterSize());
        m_combat.m_health = std::min(m_combat.m_health, m_combat.m_maxHealth);
        return;
    }
    // At the cap two upgrades are taken back, and the slot gets half of the rest, rounded up: 6
    // become 4 and are stored as 2, while 3 become 1 and are stored as 0.
    if (m_healthUpgrades > 2 && m_combat.m_maxHealth >= cap) {
        m_healthUpgrades = static_cast<uint8_t>(m_healthUpgrades - 2);
        if (SaveSlotRecord* slot = WritableSlot()) {
            slot->uPlayerHealthSpecial = m_healthUpgrades < 2 ? 0 : (m_healthUpgrades + 1u) / 2u;
        }
    }
    m_combat.m_maxHealth = std::clamp(m_combat.m_maxHealth + 2.0f, kMinHealth, cap);
}

// With clear set, the id is ignored, and requireOwned then turns the call into a no-op. An id that
// must be owned but is not leaves the present choice alone. Without save, only the hero changes
// and no record does.
void Player::SetSubWeapon(int32_t id, bool requireOwned, bool clear, bool save) {
    if (clear) {
        if (!requireOwned) m_subWeapon = kNoSubWeapon;
        return;
    }
    if (requireOwned && !HasRelic(id)) return;
    m_subWeapon = id;
    if (id == kNoSubWeapon || !save) return;
    QZ_ASSERT_TEXT(id < kSubWeaponCount, "m_subWeaponType < kSubWeaponCount");
    // Ids 1 to 12 and 13 to 24 both map to menu places 0 to 11, so 5 and 17 both give 4. Id 0 has
    // no place, which is why the stored place is left untouched for it below.
    const uint32_t menuSlot = id == 0 ? 0u : static_cast<uint32_t>(id >= 13 ? id - 13 : id - 1);
    if (m_playerIndex == 0) {
        if (SaveSlotRecord* slot = WritableSlot()) {
            slot->uPlayerSubWeaponCurrent = static_cast<uint32_t>(id);
            if (id != 0) slot->uPlayerSubWeaponSlotCurrent = menuSlot;
        }
    } else if (SessionManager::Exists() && m_playerIndex > 0 && m_playerIndex < int32_t(SessionManager::kPlayers)) {
        CoopRecord& coop = SessionManager::Get()->m_coopRecords[m_playerIndex];
        coop.m_words[1] = id;
        if (id != 0) coop.m_words[2] = static_cast<int32_t>(menuSlot);
    }
}

bool Player::HasAnyRelic(bool ignore) { return !ignore && PlayerSave::ActiveSlot().uSubWeaponCollected != 0; }

// The range test must come before the shift, since shifting by a negative or too large id is
// undefined.
bool Player::HasRelic(int32_t id) {
    return id >= 0 && id < kSubWeaponCount && ((PlayerSave::ActiveSlot().uSubWeaponCollected >> id) & 1u);
}

void Player::SetArmour(uint8_t id) {
    m_armour = id;
    if (SaveSlotRecord* slot = WritableSlot()) {
        slot->uPlayerArmor = id;
        // Armour n owns bit n - 1, so 3 sets the bit of value 4. Id 0 is stored as worn but has no
        // bit, and an id above 32 would shift past the word.
        if (id != 0 && id <= 32) slot->uArmorCollected |= 1u << (id - 1);
    }
    ApplyArmour();
}
