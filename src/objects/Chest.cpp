/*
 * Runs a chest from its level keys to the moment its reward is gone. The constructor turns keys,
 * hero type and save into a style, a loot item and a first state; the style then decides whether
 * opening spills gems, hands over an item or brings a merchant. Hits and players only request
 * states, and the work is done on entering and updating them. The spawn point carries progress
 * between builds: its game flag means the reward is still there, value A that the chest was
 * opened, and value B that a payout was left without the item being taken.
 */
#include "objects/Chest.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cards/ChallengeRunner.h"
#include "combat/AnimEffect.h"
#include "combat/CombatSound.h"
#include "combat/Debris.h"
#include "heroes/PlagueBombManager.h"
#include "hud/ItemDefines.h"
#include "hud/RelicHUD.h"
#include "hud/ShopMenu.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "objects/GemSpawn.h"
#include "objects/ItemPickup.h"
#include "objects/TreasurePickup.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "towns/ChesterNPC.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {

constexpr float kChestSpriteDepth = 3.0f;
constexpr qzVec3 kSpriteOffset{0.0f, -0.8f, kChestSpriteDepth};
constexpr qzVec3 kBodyHalfExtents{1.2f, 0.8f, 1.0f};
constexpr qzVec3 kTouchHalfExtents{1.2f, 0.8f, 1.0f};
constexpr float kPushAside = 2.4f;
constexpr uint32_t kReleaseMask = 0x82c3;
constexpr float kReleaseGravity = 3.0f;
constexpr float kFirstGem = 5.0f / 12.0f;
// Seconds between gems. Large drops and long spills switch to the faster interval below so that
// the payout does not drag on.
constexpr float kGemInterval = 0.1f;
constexpr float kFastGemInterval = 0.05f;
constexpr float kFastAfter = 1.3f;
constexpr uint32_t kFastMoney = 500;
constexpr uint32_t kSmallMoney = 350;
constexpr float kSmallGemsFor = 1.0f;
constexpr float kSpillEnd = 0.8f;
constexpr qzVec3 kGemOffset{0.0f, 0.15f, 0.0f};
constexpr float kFakeThrowAt = 1.3f;
constexpr float kExclamationAt = 1.0f;
constexpr float kMerchantAt = 1.4f;
constexpr float kMerchantTalkAt = 1.2f;
constexpr int32_t kExclamationKind = 11;
constexpr qzVec3 kExclamationOffset{-2.4f, 2.4f, 0.0f};
constexpr float kLiftHeight = 2.0f;
constexpr float kLiftStart = 1.0f;
constexpr float kLiftTime = 2.0f;
constexpr float kLiftDone = 2.1f;
constexpr uint32_t kLiftCurve = 4;
constexpr float kCutShake = 2.0f;
constexpr float kCutShakeTime = 0.15f;
constexpr float kLidSwing = 0.8f;
constexpr float kBlinkAfter = 0.7f;
constexpr float kBlinkInterval = 0.05f;
// A hero holds what it takes this far above its feet (the hero's hold point).
constexpr qzVec3 kHoldPoint{0.0f, 2.4f, 0.0f};
constexpr qzVec3 kBoostHoldOffset{-0.8f, -0.4f, 0.0f};
constexpr int32_t kRandomPriceMin = 500;
constexpr int32_t kRandomPriceMax = 9999;
constexpr uint32_t kRelicSlotsOwned = 25;
constexpr uint32_t kRelicSlotsTurnedIn = 13;
constexpr uint32_t kChaliceDialogueBit = 22;
constexpr uint32_t kBitCount = 32;

enum : int32_t {
    kItemSongScroll = 29,
    kItemMealTicket = 30,
    kItemRelicFirst = 33,
    kItemRelicLast = 44,
    kItemAlchemyFirst = 90,
    kItemAlchemyLast = 98,
    kItemReaperRelicFirst = 146,
    kItemReaperRelicLast = 157,
    // The same row as the last reaper relic. ReadLoot stops short of that row when it lets relics
    // float free, so this one stays in its chest.
    kItemReaperChalice = 157,
    kItemPlagueHealthMax = 60,
    kItemWillBoost = 138,
    kItemDarknessBoost = 139,
    kItemCardPotionMax = 168,
};
enum : uint32_t { kHeroArmoured = 0, kHeroAlchemist = 1, kHeroReaper = 2, kHeroCrowned = 3 };

// Attack kinds the chest answers (0x21: taken, no damage reaction); 28 is the hook's and is ignored.
constexpr int32_t kOpeningKinds[] = {1, 4, 5, 19, 20, 26, 27, 32, 33, 34};
constexpr uint32_t kHitFlagOpens = 1u << 26;
constexpr uint32_t kResponseTaken = 0x21;

const char* const kBankRed = "objects/chestRed.anb";
const char* const kBankBoost = "objects/willBoost.anb";
const char* const kBankMoney = "objects/chest_money.anb";
const char* const kBankWooden = "objects/chestWoodenFancy.anb";
const char* const kBankPlain = "objects/chest.anb";
const char* const kBankLifted = "objects/chest_vorozer_end.anb";

SaveSlotRecord& Save() { return SaveManager::Get()->GetActiveRecord(); }
uint32_t HeroType() { return Save().uPlayerType; }
bool ChestCodeOn(uint32_t code) { return SessionManager::Exists() && SessionManager::Get()->IsNameCodeActive(code); }
bool HasNonEmpty(const qzSpawnPoint* point, const char* key) {
    // An empty value counts as no key, unlike SONG or LOOTDROP, whose mere presence is tested.
    const char* value = point->GetProperty(key);
    return value && value[0] != '\0';
}
// A bit number from level data: only 0-31 name a bit of a save word.
bool IsBitNumber(int32_t bit) { return bit >= 0 && bit < int32_t(kBitCount); }
// Owned and turned-in relics are read through the relic slot of the item.
bool OwnsRelic(int32_t item, uint32_t slots) {
    const int32_t slot = GetRelicSlot(item);
    // Slot 0 and below stand for no relic, and the upper bound keeps the slot within the range the
    // caller allows.
    return slot > 0 && uint32_t(slot) < slots && Save().HasRelic(uint32_t(slot));
}
bool TurnedIn(int32_t item) {
    const int32_t slot = GetRelicSlot(item);
    return slot > 0 && uint32_t(slot) < kRelicSlotsTurnedIn && ((Save().uSubWeaponTurnedIn >> slot) & 1u);
}
// The other players step aside from the chest's hero.
void PushOtherPlayersAway(Player* hero) {
    // Moves each living player but the hero to 2.4 from the hero, however near or far they were.
    // With the hero at x = 10, one at 9 lands on 7.6; one at exactly 10 goes right, to 12.4.
    const float x = hero->GetPosition().x;
    for (int32_t i = 0; i < PlayerUtil::GetPlayerCount(); ++i) {
        Player* other = PlayerUtil::GetPlayer(i);
        if (!other || other == hero || other->IsDead()) continue;
        const qzVec3 at = other->GetPosition();
        other->PlaceAt(qzVec3(x + (at.x < x ? -kPushAside : kPushAside), at.y, at.z));
    }
}
bool IsRelicLoot(int32_t item) {
    return (item >= kItemRelicFirst && item <= kItemRelicLast) ||
           (item >= kItemReaperRelicFirst && item <= kItemReaperRelicLast) ||
           (item >= kItemAlchemyFirst && item <= kItemAlchemyLast);
}

}  // namespace

// The highest price doubles as the answer for an item without a row: FirstState and SpawnMerchant
// compare with it to tell whether the item is priced at all.
int32_t Chest::AlchemyPriceOf(int32_t item) {
    for (const AlchemyPrice& row : kAlchemyPrices) {
        if (row.item == item) return row.price;
    }
    return kRandomPriceMax;
}

int32_t Chest::LockDebrisType(int32_t style) {
    switch (style) {
        case kStyleMoney: return 10;
        case kStyleWooden: return 11;
        case kStyleWillBoost: return 12;
        case kStyleDarknessBoost: return 13;
        default: return 9;
    }
}

// The keys come first because style and loot choose the sprite, and the sprite comes before the
// first state because entering a state plays a sequence on it.
Chest::Chest(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, bool red)
    : LevelObject("Chest", env, spawnPoint, position, scale), m_stateMachine(this), m_red(red) {
    m_objectType = kObjectType;
    m_spawnPos = position;
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    SetCullModeFromSpawn();
    if (spawnPoint) ReadKeys(spawnPoint);
    // The full drop, which UpdateMoney uses to choose gem size and pace however much has already
    // been paid.
    m_money = m_moneyDrop;
    // ReadLoot may have let the relic go and marked the chest dead. It then stays without sprite,
    // body or state.
    if (IsDead()) return;

    // 1. Sprite and body.
    const char* bank = kBankPlain;
    qzTexture* palette = nullptr;
    if (m_red) bank = kBankRed;
    else if (IsBoostChest()) {
        bank = kBankBoost;
        if (m_style == kStyleDarknessBoost && PaletteManager::Get()) {
            palette = PaletteManager::Get()->GetPalette(kDarknessPalette, true);
        }
    } else if (m_style == kStyleMoney) bank = kBankMoney;
    else if (m_style == kStyleWooden) bank = kBankWooden;
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(bank, palette);
    m_anim->m_localOffset = kSpriteOffset;
    m_anim->Play("Default", -1, 1.0f);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);
    m_body = qzPhysicsUtils::CreateBox(env->m_physicsWorld, kBodyHalfExtents, position, this, 0.0f, 0, false);
    if (m_body) {
        // With an empty filter the body collides with nothing; Release adds the mask that lets the
        // chest land.
        m_body->SetFilter(0, 0);
        AttachPhysics(m_body);
    }

    // 2. The first state, from what the spawn point and the save remember.
    RequestState(FirstState());

    // 3. Combat, silhouette, facing.
    m_combat.Init(env, m_anim, 1.0f, 4, 0);
    AddComponent(&m_combat, false);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_anim;
    AddComponent(&m_silhouette, false);
    if (scale.x < 0.0f) FaceLeft();
}

Chest::~Chest() {
    // These were added with false, so the entity does not own them. The talk component is on the
    // heap and is deleted here once it has left the list; the others are members and must leave
    // before their storage goes.
    if (m_talk) RemoveComponent(m_talk);
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
    delete m_talk;
}

// Players hold a plain pointer to the chest they are using, which would dangle once it is gone.
void Chest::OnKill() {
    for (int32_t i = 0; i < PlayerUtil::GetPlayerCount(); ++i) {
        Player* player = PlayerUtil::GetPlayer(i);
        if (player && player->m_pInteractTarget == this) player->m_pInteractTarget = nullptr;
    }
    LevelObject::OnKill();
}

// Later keys override the style set by earlier ones, so the order of the blocks is their priority:
// a node with both dialog and FAKE ends up plain and fake, though its talk component has been
// built.
void Chest::ReadKeys(qzSpawnPoint* point) {
    const uint32_t hero = HeroType();
    const char* value = nullptr;
    if ((value = point->GetProperty("SONG"))) {
        m_loot = kItemSongScroll;
        m_style = kStyleMoney;
        m_songIndex = std::atoi(value);
    } else if (point->GetProperty("MEAL")) {
        m_loot = kItemMealTicket;
        m_style = kStylePlain;
    }
    if ((value = point->GetProperty("MONEYDROP"))) {
        const int32_t n = std::atoi(value);
        const uint32_t amount = n > 0 ? uint32_t(n) : 0u;
        // Holds back the value of the gem that GiveLoot puts in the hero's hand: a drop of
        // kHandGemValue + 30 spills 30. A smaller drop is spilled whole.
        m_moneyDrop = amount >= kHandGemValue ? amount - kHandGemValue : amount;
        m_style = kStyleMoney;
    }
    if ((value = point->GetProperty("TREASUREID"))) m_treasureId = std::atoi(value);
    if ((value = point->GetProperty("price"))) m_price = std::atoi(value);
    // A money chest skips its loot key, except for the alchemist, who may find an item there too.
    if (m_style != kStyleMoney || hero == kHeroAlchemist) {
        if ((value = point->GetProperty("LOOTDROP"))) ReadLoot(value);
    }
    if (IsDead()) return;
    if (hero == kHeroAlchemist && (value = point->GetProperty("PL_LOOTSWAP"))) {
        for (int32_t row = kItemAlchemyFirst; row <= kItemAlchemyLast; ++row) {
            if (std::strcmp(ItemDefines::Get(row).name, value) != 0) continue;
            // The relic first meant for the chest is remembered as what the alchemist can trade
            // for the new item. A name that matches no row leaves both as they were.
            m_swappedLoot = m_loot;
            m_loot = row;
            break;
        }
    }
    m_talk = nullptr;
    if (HasNonEmpty(point, "dialog")) {
        m_style = kStylePurchase;
        m_talk = new NPCTalkComponent();
        m_talk->m_pOwner = this;
        // Talking opens once the chest offers its goods (kStatePurchase); the offer sits in the shop's trade
        // entry. The chest runs the talk itself (UpdatePurchase): the component neither starts nor ends one.
        m_talk->m_enabled = false;
        m_talk->m_interactionDisabled = 1;
        m_talk->m_hold = 1;
        m_talk->SetOverrideKey(point->GetProperty("dialog"), 0);
        m_talk->m_shop = new ShopMenu(nullptr);
        AddComponent(m_talk, false);
    }
    // Changes the style alone: a talk component made just above stays, which is why later code
    // tests m_talk and the style separately.
    if (hero == kHeroAlchemist && HasNonEmpty(point, "PL_CHEST_NORMAL")) m_style = kStylePlain;
    if (HasNonEmpty(point, "WILL_BOOST")) {
        m_loot = kItemWillBoost;
        m_style = kStyleWillBoost;
        m_boostIndex = point->GetPropertyInt("INDEX");
    }
    if (HasNonEmpty(point, "DARKNESS_BOOST")) {
        m_loot = kItemDarknessBoost;
        m_style = kStyleDarknessBoost;
        // Both boosts share one save word. The shift by 6 turns INDEX 2 into bit 8, so will boosts
        // on bits 0 to 5 are not mistaken for darkness boosts.
        m_boostIndex = point->GetPropertyInt("INDEX") + 6;
    }
    if (HasNonEmpty(point, "FAKE")) {
        m_style = kStylePlain;
        m_fake = true;
    }
    // An absent key becomes an empty text, so BoughtKey can return it without a null.
    const char* bought = point->GetProperty("dialogBought");
    m_boughtKey = bought ? bought : "";

    if (hero == kHeroAlchemist && m_swappedLoot == 0 && m_moneyDrop == 0 && m_style == kStylePlain && !m_fake) {
        m_style = kStyleWooden;
    }
    // A challenge run's price rules.
    if (ChallengeRunner* runner = tqEnv::FindChallengeRunner(static_cast<tqEnv*>(GetEnv()))) {
        // Once an offer has been stored, later chests repeat it; 0 means none yet. The modulus is
        // 9500, so a fresh price runs from 500 + 0 to 500 + 9499 = 9999.
        if (ChestCodeOn(kCodeStoredPrice)) {
            m_price = runner->m_storedChestPrice != 0
                          ? runner->m_storedChestPrice
                          : kRandomPriceMin + int32_t(qzRandomInt() % uint32_t(kRandomPriceMax - kRandomPriceMin + 1));
        }
        // Tested last, so it wins when both codes are on.
        if (ChestCodeOn(kCodeFixedPrice)) m_price = kFixedPrice;
    }
    // A trade needs the relic in hand; without it the talk opens with the line that says so.
    if (m_style == kStylePurchase && m_swappedLoot != 0 && !OwnsRelic(m_swappedLoot, kRelicSlotsOwned) && m_talk) {
        m_talk->SetOverrideKey("NPC_relicChest_noTrade_01", 1);
    }
}

void Chest::ReadLoot(const char* name) {
    const uint32_t hero = HeroType();
    if (std::strcmp(name, "songScroll") == 0) {
        m_loot = kItemSongScroll;
        m_style = kStyleMoney;
        return;
    }
    if (hero == kHeroAlchemist && std::strcmp(name, "plagueHealthPotionMax") == 0) {
        m_loot = kItemPlagueHealthMax;
        m_style = kStyleMoney;
        // The potion is the whole reward: a drop read earlier from MONEYDROP is cancelled so that
        // no gems spill.
        m_moneyDrop = 0;
        return;
    }
    if (hero == kHeroCrowned && std::strcmp(name, "cardPotionMax") == 0) {
        m_loot = kItemCardPotionMax;
        m_style = kStyleMoney;
        m_moneyDrop = 0;
        return;
    }
    // The reaper has relic rows of its own, so the same name is searched in a different range for
    // that hero.
    const int32_t first = hero == kHeroReaper ? kItemReaperRelicFirst : kItemRelicFirst;
    const int32_t last = hero == kHeroReaper ? kItemReaperRelicLast : kItemRelicLast;
    for (int32_t row = first; row <= last; ++row) {
        if (std::strcmp(ItemDefines::Get(row).name, name) == 0) {
            m_loot = row;
            break;
        }
    }
    if (m_loot == 0) {
        LogLevelNode(m_spawnPoint, "chest LOOTDROP \"%s\" names no relic: the chest holds nothing", name);
        return;
    }
    // The reaper's relics float free of their chest.
    if (hero == kHeroReaper && m_loot >= kItemReaperRelicFirst && m_loot < kItemReaperRelicLast) {
        qzSpawnPoint* point = m_spawnPoint;
        // The flag is cleared before the relic is built, so a rebuilt chest does not release a
        // second one. The chest is marked dead either way and does not show, even when its relic
        // has already gone.
        if (point && point->m_gameFlag) {
            point->m_gameFlag = 0;
            ItemPickup* relic = new ItemPickup(static_cast<tqEnv*>(GetEnv()), nullptr,
                                               m_spawnPos + qzVec3(0.0f, 2.6f, 0.0f), m_loot);
            relic->StopMotion();
            relic->m_cullMode = 0;
            qzEntity::AddChild(GetEnv()->GetRootEntity(), relic);
        }
        m_flags |= kEntityFlag_Dead;
    }
}

// Asks the spawn point first, then the save, which still knows of relics, boosts and treasures
// after the stage has been built anew. A chest without a spawn point is judged by the save alone.
bool Chest::RewardGone() const {
    if (m_spawnPoint && !m_spawnPoint->m_gameFlag) return true;
    const SaveSlotRecord& save = Save();
    if (IsRelicLoot(m_loot) && OwnsRelic(m_loot, kRelicSlotsOwned)) return true;
    if (m_loot == kItemReaperChalice && ((save.uDialogueFlags >> kChaliceDialogueBit) & 1u)) return true;
    if (IsBoostChest()) {
        // Guards the shift: a bit number outside 0 to 31 cannot be recorded, so such a boost
        // counts as not yet taken.
        if (IsBitNumber(m_boostIndex)) {
            if ((save.uMealTicketCollected >> m_boostIndex) & 1u) return true;
        } else {
            LogLevelNode(m_spawnPoint, "chest boost bit %d is no bit of the save: never taken", m_boostIndex);
        }
    }
    if (m_treasureId >= 0) {
        const tqEnv* env = static_cast<const tqEnv*>(GetEnv());
        const uint32_t group = uint32_t(env->m_treasureGroup);
        if (group < SaveData::kTreasureGroup_Count &&
            SaveData::IsTreasureCollected(group, save, uint32_t(m_treasureId))) {
            return true;
        }
    }
    return false;
}

// Tests from the most finished state down. A chest opened earlier but not emptied has value A at
// 1.0 with its flag still set, so it comes back open, without the opening sequence or lock debris.
// A purchase chest goes to its offer in both cases, with the bought line if the goods are gone.
int32_t Chest::FirstState() const {
    const bool purchase = m_style == kStylePurchase;
    if (RewardGone()) {
        if (purchase && m_talk) m_talk->SetOverrideKey(BoughtKey(), m_talk->m_dialogueFlag);
        return purchase ? kStatePurchase : kStateEmptied;
    }
    if (m_spawnPoint && m_spawnPoint->m_objectValues[0] == 1.0f) return purchase ? kStatePurchase : kStateOpened;
    // The alchemist already has this priced part, so the chest goes straight to the merchant,
    // whose line SpawnMerchant then changes.
    if (HeroType() == kHeroAlchemist && PlagueBombManager::HasPart(m_loot, Save()) &&
        AlchemyPriceOf(m_loot) != kRandomPriceMax) {
        return kStatePurchase;
    }
    return kStateClosed;
}

const char* Chest::BoughtKey() const {
    if (m_swappedLoot != 0 && !TurnedIn(m_swappedLoot)) return "NPC_relicChest_noTrade_05";
    return m_boughtKey;
}

// A money chest can give even without loot, because GiveLoot then hands over a gem. Purchase
// chests hand over nothing here.
bool Chest::CanGiveItem() const {
    switch (m_style) {
        case kStylePlain: return m_loot != 0;
        case kStyleMoney: case kStyleWooden: case kStyleWillBoost: case kStyleDarknessBoost: return true;
        default: return false;
    }
}

// A plain or wooden chest that is not fake requests no state here; GiveLoot empties it. Fake is
// tested first, so the trap springs whatever the style.
void Chest::OnPlayerOpen(Player* player) {
    m_opener = player;
    if (m_fake) m_sprung = true;
    if (m_fake || m_style == kStylePurchase) RequestState(kStatePurchaseIntro);
    else if (m_style == kStyleMoney) RequestState(kStateMoney);
    else if (IsBoostChest()) RequestState(kStateBoost);
}

void Chest::GiveLoot(Player* player) {
    // Set before any state change, since kStateEmptied takes a payout without it as broken off and
    // opens the chest again.
    m_given = true;
    PlaySound(kSoundGive);
    tqEnv* env = static_cast<tqEnv*>(GetEnv());
    const qzVec3 hold = player->GetPosition() + kHoldPoint;
    if (m_loot != 0) {
        // These two items take the spawn point along; other items are built without one.
        const bool keepsPoint = m_loot == kItemSongScroll || m_loot == kItemMealTicket;
        qzVec3 at = hold;
        if (IsBoostChest()) {
            // The offset is mirrored with the hero, so the boost is held on the matching side
            // whichever way the hero faces.
            at = at + qzVec3(player->IsFacingLeft() ? -kBoostHoldOffset.x : kBoostHoldOffset.x, kBoostHoldOffset.y, 0.0f);
        }
        ItemPickup* item = new ItemPickup(env, keepsPoint ? m_spawnPoint : nullptr, at, m_loot);
        item->m_song = m_songIndex;
        item->m_fromLevel = 1;  // a chest's meal ticket is a level ticket, node or not
        if (IsBoostChest()) {
            if (player->IsFacingLeft()) item->FaceLeft();
            if (IsBitNumber(m_boostIndex)) {
                // Saved at once, and the same bit RewardGone reads, so the boost cannot be taken
                // again from a rebuilt chest.
                Save().uMealTicketCollected |= 1u << m_boostIndex;
                SaveManager::Get()->RequestSave(true);
            } else {
                LogLevelNode(m_spawnPoint, "chest boost bit %d is no bit of the save: not saved", m_boostIndex);
            }
            item->m_targetPlayer = player;
            item->Collect(true);
        } else {
            item->PrepareCollect(player);
            // A refused item is still added to the world below, so it is left there instead of
            // being lost.
            if (item->Accepts(player)) item->Collect(true);
        }
        qzEntity::AddChild(env->GetRootEntity(), item);
    } else if (m_style == kStyleMoney) {
        TreasurePickup* gem = new TreasurePickup(env, kHandGem, nullptr, hold);
        gem->m_targetPlayer = player;
        if (gem->OnCollected(player)) gem->Collect(true);
        qzEntity::AddChild(env->GetRootEntity(), gem);
    }
    // A money chest is left to finish its spill, after which UpdateMoney empties it. A purchase
    // chest stays with its merchant.
    if (GetState() != kStatePurchase && m_style != kStyleMoney) RequestState(kStateEmptied);
}

// Until now the body had an empty filter; gravity and mask let it drop. UpdateOpened then waits
// for the ground before players can use it. Without a body nothing happens, not even the change of
// state.
void Chest::Release() {
    if (!m_body) return;
    m_released = true;
    m_body->SetGravityScale(kReleaseGravity);
    m_body->AddMaskBits(kReleaseMask);
    RequestState(kStateOpened);
}

void Chest::SetVelocity(const qzVec3& velocity) {
    if (m_body) m_body->SetVelocity(velocity);
}

// Skips kStateOpening, so there is no lock debris and value A is not written.
void Chest::ForceOpen() {
    RequestState(kStateOpened);
    m_spillDir = FacingSign();
}

void Chest::OnDialogueEvent(int32_t event) {
    if (event == 3) {
        m_dialogueEventSeen = true;
        return;
    }
    // Event 1 counts just after an event 3, and the mark is cleared on use, so one visit gives one
    // parting line. If something was bought the line is left out.
    if (event != 1 || !m_dialogueEventSeen || !m_talk) return;
    if (m_talk->m_shop && m_talk->m_shop->GetPurchaseCount() != 0) return;
    m_dialogueEventSeen = false;
    const bool noTrade = HeroType() == kHeroAlchemist && m_swappedLoot != 0 && !OwnsRelic(m_swappedLoot, kRelicSlotsOwned);
    StartNPCDialogue(m_talk, noTrade ? "NPC_relicChest_noTrade_04" : "NPC_relicChest_03", true);
}

// The state plays no part here: an open chest still takes the hit, and OnDamaged ignores it. Kind
// 28 is turned away before the flag is read, so even a flagged hit of that kind does not open the
// chest.
uint32_t Chest::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    if (kind == 28) return 0;
    for (int32_t opening : kOpeningKinds) {
        if (kind == opening) return kResponseTaken;
    }
    return (hit.desc.flags & kHitFlagOpens) ? kResponseTaken : 0;
}

void Chest::AdjustDamage(HitInfo& hit) { hit.desc.damage = 0.0f; }

void Chest::OnDamaged(HitInfo& hit) {
    if (GetState() != kStateClosed) return;
    // Gems and debris fly the way the blow went. A blow without sideways direction leaves 0 here,
    // which kStateOpening replaces with the chest's facing.
    m_spillDir = hit.desc.direction.x;
    RequestState(kStateOpening);
}

void Chest::PlaySound(int32_t eventId) { PlayCombatSound(&m_sound, eventId); }

void Chest::Update(float dt) {
    UpdateLanding();
    LevelObject::Update(dt);
}

void Chest::UpdateLanding() {
    if (!m_body) return;
    if (!m_body->IsGrounded()) return;
    // The first touch of the ground fixes the resting place and plays the sound once. After that
    // the chest is put back there in each update while it is grounded, so it does not slide.
    if (!m_landed) {
        m_landed = true;
        m_landPos = GetPosition();
        PlaySound(kSoundLand);
    }
    SetPosition(m_landPos);
}

void Chest::OnStateEnter() {
    tqEnv* env = static_cast<tqEnv*>(GetEnv());
    switch (GetState()) {
        case kStateClosed: m_anim->Play("Default", -1, 1.0f); break;
        case kStateOpening:
            m_anim->Play("open", 1, 1.0f);
            if (m_spillDir == 0.0f) m_spillDir = FacingSign();
            if (IsBoostChest()) {
                Debris::SpawnChestSparks(env, GetPosition(), m_spillDir);
                PlaySound(kSoundOpenBoost);
            } else {
                PlaySound(kSoundOpen);
            }
            Debris::SpawnChestLock(env, GetPosition(), m_spillDir, LockDebrisType(m_style));
            // Remembers the opening on the spawn point, so FirstState brings a rebuilt chest back
            // open.
            if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 1.0f;
            break;
        case kStateOpened: m_anim->Play(IsBoostChest() ? "openWaiting" : "opened", -1, 1.0f); break;
        case kStateMoney:
        case kStateBoost:
            m_anim->Play("opened", -1, 1.0f);
            m_spillInterval = kFirstGem;
            m_spillDir = FacingSign();
            // Cleared as the payout starts, so a chest rebuilt in the middle of it does not pay
            // from the beginning. OnStateExit gives the flag back if the item was not taken.
            if (m_spawnPoint) m_spawnPoint->m_gameFlag = 0;
            m_paying = true;
            break;
        case kStateEmptied:
            m_anim->Play("opened", -1, 1.0f);
            if (m_spawnPoint) m_spawnPoint->m_gameFlag = 0;
            // The payout ended with nothing handed over: the flag is set again and the chest goes
            // back to open, so the player can return for the item. Leaving here also keeps the
            // treasure bit unsaved.
            if (m_paying && !m_given) {
                if (m_spawnPoint) m_spawnPoint->m_gameFlag = 1;
                m_paying = false;
                RequestState(kStateOpened);
                break;
            }
            if (m_treasureId >= 0) {
                const uint32_t group = uint32_t(env->m_treasureGroup);
                // Both numbers come from the level and are checked before the save is touched; a
                // bad one is logged and the treasure is not recorded.
                if (IsBitNumber(m_treasureId) && group < SaveData::kTreasureGroup_Count) {
                    SaveData::SetTreasureCollected(group, Save(), uint32_t(m_treasureId));
                    SaveManager::Get()->RequestSave(true);
                } else {
                    LogLevelNode(m_spawnPoint, "chest TREASUREID %d is no treasure bit: not saved", m_treasureId);
                }
            }
            if (m_spawnPoint) m_spawnPoint->m_objectValues[1] = 0.0f;
            break;
        case kStateMerchant:
            m_anim->Play("opened", -1, 1.0f);
            SpawnMerchant(false);
            if (m_opener) PushOtherPlayersAway(m_opener);
            break;
        case kStatePurchase:
            m_anim->Play("opened", -1, 1.0f);
            if (m_talk) m_talk->m_enabled = true;
            // A chest that came through kStateMerchant already has its merchant and this call does
            // nothing. One that starts in this state gets it here, at the low position.
            SpawnMerchant(true);
            break;
        case kStateLifted:
            m_anim->SetAnb(kBankLifted);
            m_anim->Play("chestLifted", -1, 1.0f);
            // Measured from where the chest is now, while UpdateLifted starts from the spawn
            // position.
            m_liftTarget = GetPosition() + qzVec3(0.0f, kLiftHeight, 0.0f);
            m_liftTween.m_start = 0.0f;
            m_liftTween.m_change = 1.0f;
            m_liftTween.Init(kLiftCurve, kLiftTime);
            break;
        case kStateCut:
            if (env->m_camera) env->m_camera->AddShake(kCutShake, kCutShakeTime);
            // The two halves are two sprites of one sequence, both at rate 0: frame 0 stays with
            // the chest and frame 1 is the part that drifts away.
            m_anim->Play("chestLiftedCut", -1, 0.0f);
            m_anim->SetFrame(0);
            // The second sprite is built once and reused; its offset is reset below, because
            // UpdateCut moves it.
            if (!m_lidAnim) {
                m_lidAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
                m_lidAnim->SetAnb(kBankLifted);
                m_lidAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
                AddComponent(m_lidAnim, true);
            }
            m_lidAnim->Play("chestLiftedCut", -1, 0.0f);
            m_lidAnim->SetFrame(1);
            m_lidAnim->m_localOffset = kSpriteOffset;
            m_blinkTimer = 0.0f;
            break;
        default: break;
    }
}

void Chest::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    switch (GetState()) {
        case kStateOpening:
            if (!m_anim->IsPlaying()) RequestState(kStateOpened);
            break;
        case kStateOpened: UpdateOpened(); break;
        case kStateMoney: UpdateMoney(dt); break;
        // Moves on at the first update. If the boost has not been given by then, kStateEmptied
        // sends the chest back to open.
        case kStateBoost: RequestState(kStateEmptied); break;
        case kStatePurchaseIntro: UpdatePurchaseIntro(); break;
        case kStateMerchant:
            if (m_stateMachine.HasStateTimeCrossed(kMerchantTalkAt)) {
                // Ends the input lock that began when the player touched the chest and was renewed
                // before the merchant came.
                if (m_opener) m_opener->SetInputEnabled(true);
                if (ChallengeRunner* runner = tqEnv::FindChallengeRunner(static_cast<tqEnv*>(GetEnv()))) {
                    // ReadKeys reads this back, so the next chest of the run asks the same price
                    // under the stored-price code.
                    runner->m_storedChestPrice = m_price;
                }
                if (PlayerUtil::GetPlayerCount() > 0 && PlayerUtil::IsPlayerPresent(0)) {
                    m_firstPlayerActive = true;
                    if (m_talk) m_talk->m_dialogueFlag = 1;
                }
                RequestState(kStatePurchase);
            }
            break;
        case kStatePurchase: UpdatePurchase(); break;
        case kStateLifted: UpdateLifted(); break;
        case kStateCut: UpdateCut(dt); break;
        default: break;
    }
}

void Chest::OnStateExit() {
    const int32_t state = m_stateMachine.GetPreviousState();  // the state being left
    // The opener left without the item, so the flag is restored. Value B marks the gems as already
    // spilled: on a second opening UpdateMoney returns at once and just the item can still be had.
    if ((state == kStateMoney || state == kStateBoost) && m_opener && !m_given && m_spawnPoint) {
        m_spawnPoint->m_objectValues[1] = 1.0f;
        m_spawnPoint->m_gameFlag = 1;
    }
}

void Chest::UpdateOpened() {
    // A released chest is out of reach until it lands; one without a body, or not released, can be
    // used right away.
    const bool free = !m_body || !m_released || m_body->IsGrounded();
    if (!free) return;
    qzBox box;
    box.m_centre = GetPosition();
    box.m_halfExtents = kTouchHalfExtents;
    Player* player = PlayerUtil::FindPlayerTouchingWithFlag(box);
    if (!player) return;
    player->m_pInteractTarget = this;
    // The player is held from the first touch until the merchant has appeared and kStateMerchant
    // gives the input back.
    if (m_style == kStylePurchase) player->SetInputEnabled(false);
    PushOtherPlayersAway(player);
}

void Chest::UpdateMoney(float dt) {
    if (m_spawnPoint && m_spawnPoint->m_objectValues[1] == 1.0f) return;
    // Runs once the last gem is out: the chest stays in this state for another 0.8 s before it is
    // emptied.
    if (m_spillEndTimer > 0.0f) {
        m_spillEndTimer -= dt;
        if (m_spillEndTimer <= 0.0f) RequestState(kStateEmptied);
        return;
    }
    m_spillInterval -= dt;
    if (m_spillInterval > 0.0f) return;
    const float t = m_stateMachine.GetStateTime();
    // A drop of 200 uses level 3 during the first second and 4 after it; a drop of 350 or more
    // uses 4 from the start.
    const int32_t level = (m_money < kSmallMoney && t < kSmallGemsFor) ? 3 : 4;
    const uint32_t left = m_moneyDrop > m_moneyPaid ? m_moneyDrop - m_moneyPaid : 0u;
    // The amount is passed in 16 bits, so it is capped first: 70000 left asks for 65535 instead of
    // wrapping round to 4464. What remains is paid by later calls.
    const uint16_t paid = SpawnRandomGemsForValue(uint16_t(left > 0xffffu ? 0xffffu : left), GetEnv(),
                                                  GetPosition() + kGemOffset, m_spillDir, level, 0.0f);
    m_moneyPaid += paid;
    m_spillDir = -m_spillDir;
    // A call that paid nothing ends the spill as well; otherwise a remainder that no gem fits
    // would keep the chest here for good.
    if (m_moneyPaid < m_moneyDrop && paid != 0) {
        m_spillInterval = (m_money > kFastMoney || t >= kFastAfter) ? kFastGemInterval : kGemInterval;
    } else {
        m_spillEndTimer = kSpillEnd;
    }
}

void Chest::UpdatePurchaseIntro() {
    tqEnv* env = static_cast<tqEnv*>(GetEnv());
    const qzVec3 exclamationAt =
        GetPosition() + qzVec3(ApplyFacing(kExclamationOffset.x), kExclamationOffset.y, kExclamationOffset.z);
    // The trap requests no further state, so the chest stays in this one for good. The hero is
    // thrown at 1.3 s, and both pointers between hero and chest are dropped so that neither holds
    // on to the other.
    if (m_fake) {
        if (m_stateMachine.HasStateTimeCrossed(kFakeThrowAt)) {
            if (m_opener) {
                m_opener->RequestState(kHeroStateThrown);
                if (m_opener->m_pInteractTarget == this) m_opener->m_pInteractTarget = nullptr;
                m_opener = nullptr;
            }
            qzEntity::AddChild(env->GetRootEntity(), AnimEffect::AnimEffectOfKind(env, exclamationAt, kExclamationKind));
        }
        return;
    }
    if (m_stateMachine.HasStateTimeCrossed(kExclamationAt)) {
        qzEntity::AddChild(env->GetRootEntity(), AnimEffect::AnimEffectOfKind(env, exclamationAt, kExclamationKind));
    }
    // The merchant follows the exclamation mark by 0.4 s. The input lock is set again here in case
    // it was lifted since the touch.
    if (m_stateMachine.HasStateTimeCrossed(kMerchantAt)) {
        if (m_opener) m_opener->SetInputEnabled(false);
        RequestState(kStateMerchant);
    }
}

void Chest::UpdatePurchase() {
    if (!m_talk || !m_talk->m_talking) return;
    if (!m_secondPlayerCarried && PlayerUtil::GetPlayerCount() > 1 && m_opener) {
        // Set before the second player is checked, so this is tried once: a second player who is
        // dead at that moment is not picked up later in the talk.
        m_secondPlayerCarried = true;
        Player* second = PlayerUtil::GetPlayer(1);
        if (second && second != m_opener && !second->IsDead()) second->StartCarried(m_opener);
    }
    const bool finished = DialogueManager::Get().IsFinished();
    // The sale counts when the dialogue has finished and the shop reports a purchase; a talk that
    // ends without one changes nothing here.
    if (!finished || !m_talk->m_shop || m_talk->m_shop->GetPurchaseCount() == 0) return;
    if (ChesterNPC* merchant = GetMerchant()) merchant->Appear();
    // Stops this block from running again. With the flag cleared, RewardGone holds from now on,
    // but the chest stays in its purchase state and answers with the bought line.
    m_talk->m_talking = false;
    if (m_spawnPoint) m_spawnPoint->m_gameFlag = 0;
    m_talk->SetOverrideKey(BoughtKey(), m_talk->m_dialogueFlag);
}

ChesterNPC* Chest::GetMerchant() const { return static_cast<ChesterNPC*>(m_merchant.Get()); }

void Chest::SpawnMerchant(bool low) {
    // The states that call this may follow one another, so an existing merchant is kept.
    if (m_merchant.Get()) return;
    tqEnv* env = static_cast<tqEnv*>(GetEnv());
    const qzVec3 base = m_body ? m_body->GetPosition() : GetPosition();
    // The merchant stands 0.2 behind the chest's centre and is turned the opposite way to the
    // chest.
    const float dx = IsFacingLeft() ? 0.2f : -0.2f;
    ChesterNPC* merchant = new ChesterNPC(env, base + qzVec3(dx, low ? kMerchantLow : kMerchantHigh, 0.0f));
    if (!IsFacingLeft()) merchant->FaceLeft();
    if (m_cullMode < 3) merchant->m_cullMode = 0;
    merchant->m_pChest = this;
    qzEntity::AddChild(env->GetRootEntity(), merchant);
    qzEntityRef::Set(&m_merchant, merchant);

    if (!m_talk || !m_talk->m_shop) return;
    ShopMenu& shop = *m_talk->m_shop;
    // Other heroes pay the price from the level or the challenge; the alchemist's price comes from
    // the table below.
    if (HeroType() != kHeroAlchemist) {
        shop.m_outsideItem = m_loot;
        shop.m_outsidePrice = m_price;
        shop.m_outsideTradeRelic = 0;
        return;
    }
    const int32_t price = AlchemyPriceOf(m_loot);
    if (price != kRandomPriceMax && PlagueBombManager::HasPart(m_loot, Save())) {
        m_talk->SetOverrideKey(TurnedIn(m_swappedLoot) ? m_boughtKey : "NPC_relicChest_noTrade_05", 1);
    }
    shop.m_outsideItem = m_loot;
    // Owning the swapped relic turns the sale into an exchange: the price is 0 and the relic is
    // named as payment. Without it the table price stands.
    const bool trade = m_swappedLoot != 0 && OwnsRelic(m_swappedLoot, kRelicSlotsOwned);
    shop.m_outsidePrice = trade ? 0 : price;
    shop.m_outsideTradeRelic = trade ? m_swappedLoot : 0;
}

void Chest::UpdateLifted() {
    m_liftTween.Advance(m_stateMachine.m_lastDt);
    const float f = m_liftTween.m_value;
    const qzVec3 from = m_spawnPos + qzVec3(0.0f, kLiftStart, 0.0f);
    // Blends from 1 above the spawn position to the target. For a chest that has not moved, the
    // target is 2 above, so a tween value of 0.5 puts it at 1.5.
    SetPosition(from + (m_liftTarget - from) * f);
    // The tween lasts 2.0 s and the cut comes at 2.1 s, so the lift has reached its end before the
    // chest is split.
    if (m_stateMachine.HasStateTimeCrossed(kLiftDone)) RequestState(kStateCut);
}

void Chest::UpdateCut(float dt) {
    const float t = m_stateMachine.GetStateTime();
    // Rises to 1 at 0.8 s and falls back to 0 at 1.6 s: 0.4 s gives 0.5, and so does 1.2 s. The
    // clamp below keeps it at 0 afterwards. Over the whole swing the lid drifts about 1.6 to the
    // right and 1.6 down.
    float v = t <= kLidSwing ? t / kLidSwing : 1.0f - (t - kLidSwing) / kLidSwing;
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    if (m_lidAnim) m_lidAnim->m_localOffset = m_lidAnim->m_localOffset + qzVec3(2.0f * v * dt, -2.0f * v * dt, 0.0f);
    if (t < kBlinkAfter) return;
    m_blinkTimer += dt;
    if (m_blinkTimer < kBlinkInterval) return;
    // Subtracts the interval instead of clearing the timer, so the overshoot carries into the next
    // blink and the rhythm does not depend on the frame rate. Both halves are switched together.
    m_blinkTimer -= kBlinkInterval;
    m_anim->SetVisible(!m_anim->m_visible);
    if (m_lidAnim) m_lidAnim->SetVisible(!m_lidAnim->m_visible);
}
