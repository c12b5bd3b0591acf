/*
 * Settles what a pickup is, how it looks and what it gives. The constructor may swap the item to
 * suit the hero, picks its bank and sequence and lets SetUpKind apply the rules of the kind, such
 * as removing a relic already owned. OnCollected is one large switch that changes the players and
 * the active save record and raises flags; the block after it acts on those flags, so
 * achievements, the save request and a stage reload see a record that is up to date. Skulls share
 * static counters, which the destructor has to give back.
 */
#include "objects/ItemPickup.h"

#include <cstdlib>

#include "cards/ChallengeRunner.h"
#include "heroes/PlagueBombManager.h"
#include "heroes/PlagueOstrel.h"
#include "heroes/VorozerOstrel.h"
#include "hud/BloodSkulls.h"
#include "hud/GearItems.h"
#include "hud/HUD.h"
#include "hud/ItemDefines.h"
#include "hud/RelicHUD.h"
#include "media/PaletteManager.h"
#include "objects/CrushState.h"
#include "player/FriendlyCompanion.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/LevelObject.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzNotificationQueue.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"

// Skulls now alive that had not been collected when they were built. SetUpKind and the destructor
// keep it balanced by means of m_countedSkull.
int32_t ItemPickup::s_liveSkullCount = 0;
bool ItemPickup::s_finalSkullShown = false;
bool ItemPickup::s_stageHealthUpgrade = false;

namespace {

enum : int32_t {
    kApple = 1, kCarrot = 2, kChicken = 3, kMagicSmall = 4, kMagicLarge = 5, kPlagueMagicSmall = 6,
    kPlagueMagicLarge = 7, kMeal = 8, kMagicUpgrade = 9, kTolvinBlue = 18, kSongScroll = 29, kMealTicket = 30,
    kTimeClock = 32, kChalice = 43, kChalice2 = 44, kPlagueCoin = 58, kPotion = 59, kPotionMax = 60,
    kPotionMaxFirst = 61, kPotionPickup = 62, kPlagueMagicUpgrade = 63, kBigBag = 65, kPandemonium = 66,
    kArtifactChaos = 99, kArtifactToad = 100, kArtifactGrave = 101, kBloodSkull = 134, kVorozerMagicSmall = 135,
    kVorozerMagicLarge = 136, kUpgradeWill = 138, kUpgradeDarkness = 139, kPowerUpRisk = 141, kCaltrops = 157,
    kCard = 166, kCardPotion = 167, kCardPotionMax = 168, kCardPotionMaxFirst = 169, kCardPotionPickup = 170,
    kCrownCoin = 171, kCrownCoinPiece = 172,
};
enum : uint32_t { kArmoured = 0, kAlchemist = 1, kReaper = 2, kCrowned = 3 };
constexpr uint32_t kNameCodeSongMoney = 232;  // a song scroll pays 500 and records nothing
constexpr uint32_t kNameCodeCollectMoney = 249;
// With code 249 a scroll pays this much and a coin or skull pays 25; unlike with code 232, the
// find is still recorded.
constexpr uint32_t kCollectMoney = 500;
constexpr uint32_t kCoinMoney = 25;
constexpr uint32_t kFullSkullSet = 420;
constexpr uint32_t kAchievementMintCondition = 46;
constexpr uint32_t kAchievementMasterTolviner = 19;
constexpr uint32_t kAchievementDeckedOut = 3;
constexpr uint32_t kAchievementPlagueDeckedOut = 47;
constexpr uint32_t kAchievementSelfMotivated = 74;
constexpr uint32_t kAchievementReaperDeckedOut = 67;
constexpr float kTimeClockSeconds = 5.0f;
constexpr int32_t kSongCollectedPalette = 152;
constexpr float kCompanionCheer = 1.6f;  // seconds the owner's companion reacts to a song or a skull
constexpr float kBehindPlayfieldDepth = 11.0f;
constexpr float kCollectBehindDepth = 9.0f;
constexpr const char* kRelicAuraBank = "HUD/vorozerRelicIcons.anb";
constexpr qzVec3 kRelicAuraOffset{0.0f, 0.0f, 0.76f};
constexpr int32_t kArmourSeventh = 7;
// Armour n is kept as bit n - 1, so the seventh is bit 6.
constexpr uint32_t kSeventhArmourBit = 1u << 6;
constexpr uint32_t kUpgradeAltFormKeep = 0x10;  // with the alternate form: the darkness maximum is left alone
// The reload of a stage after an armour change: out and in effects.
constexpr int32_t kReloadOutEffect = 5;
constexpr int32_t kReloadInEffect = 6;
constexpr float kReloadDuration = 1.0f;
constexpr float kReloadOutHold = 0.13333334f;

SaveSlotRecord& Save() { return SaveManager::Get()->GetActiveRecord(); }
uint32_t HeroType() { return Save().uPlayerType; }
bool IsCodeOn(uint32_t code) { return SessionManager::Exists() && SessionManager::Get()->IsNameCodeActive(code); }
bool IsMultiplayer() { return SessionManager::Exists() && SessionManager::Get()->m_multiplayer; }
int32_t CurrentState() { return qzWorldManager::s_currentState; }
bool IsSepiaState(int32_t s) { return s >= 37 && s <= 40; }
// The reaper's powers are off while a sepia flashback plays.
bool ReaperPowersOn() { return !IsSepiaState(CurrentState()); }
bool IsCollectible(int32_t kind) {
    return kind == kSongScroll || kind == kPlagueCoin || kind == kBloodSkull || kind == kCard || kind == kCrownCoin ||
           kind == kCrownCoinPiece;
}

void SetSpritePalette(qzAnimComponent* anim, int32_t palette) {
    PaletteManager* palettes = PaletteManager::GetIfExists();
    if (anim && palettes && palette >= 0) anim->m_sprite.m_palette = palettes->GetPalette(palette, true);
}

// Player 0's sprite depth, which decides whether a pickup behind or in front of the playfield may be touched;
// false without that player or sprite.
bool FirstPlayerDepth(float* depth) {
    if (PlayerUtil::GetPlayerCount() <= 0) return false;
    const Player* player = PlayerUtil::GetPlayer(0);
    if (!player || !player->GetAnim()) return false;
    *depth = player->GetAnim()->m_localOffset.z;
    return true;
}

void CheerCompanion(Player* player) {
    if (FriendlyCompanion* companion = player ? player->GetCompanion() : nullptr) companion->m_cheerTimer = kCompanionCheer;
}

void Unlock(uint32_t achievement) {
    if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(achievement, 0.0f);
}

// Calls f on the collector alone, or in a multiplayer game on every listed player.
template <typename F>
void ForEachTarget(Player* collector, F&& f) {
    if (!IsMultiplayer()) {
        if (collector) f(collector);
        return;
    }
    const int32_t count = PlayerUtil::GetPlayerCount();
    for (int32_t i = 0; i < count; ++i) {
        if (Player* player = PlayerUtil::GetPlayer(i)) f(player);
    }
}

// Unlike ForEachTarget this takes no notice of the collector or of the game mode. Both skip empty
// places in the player list.
template <typename F>
void ForEachListedPlayer(F&& f) {
    const int32_t count = PlayerUtil::GetPlayerCount();
    for (int32_t i = 0; i < count; ++i) {
        if (Player* player = PlayerUtil::GetPlayer(i)) f(player);
    }
}

// A value already at or above the cap is left as it is, not lowered to it.
void RaiseCapped(uint32_t& field, uint32_t cap) {
    if (field < cap) ++field;
}

void EquipRelic(Player* player, int32_t relic, bool save) {
    const uint32_t type = HeroType();
    // The former relic is noted before SetSubWeapon replaces it, and only if it differs, so taking
    // the same relic twice does not make it its own predecessor. Heroes other than the armoured
    // one and the reaper equip nothing here.
    if (type == kReaper && player->m_subWeapon != relic) player->m_subWeaponPrev = player->m_subWeapon;
    if (type == kArmoured || type == kReaper) player->SetSubWeapon(relic, false, false, save);
}

}  // namespace

// Tells which kinds have a pickup look of their own in the item table. The constructor gives the
// rest the default bank, for instance 61 and 169, which OnCollected merely shows in the HUD.
bool ItemPickup::HasPickupColumns(int32_t kind) {
    switch (kind) {
        case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 29: case 30: case 32:
        case 43: case 44: case 58: case 59: case 60: case 62: case 66: case 99: case 100: case 101: case 134:
        case 135: case 136: case 138: case 139: case 141: case 157: case 166: case 167: case 168: case 170:
        case 171: case 172: return true;
        default:
            return (kind >= 10 && kind <= 15) || (kind >= 23 && kind <= 27) || (kind >= 33 && kind <= 42) ||
                   (kind >= 46 && kind <= 49) || (kind >= 146 && kind <= 156) || (kind >= 158 && kind <= 163);
    }
}

// Ten for the crowned hero, or for anyone once kind 65 has raised uMealsToServe, and five
// otherwise. OnCollected refuses a single potion when the count has reached this number.
uint32_t ItemPickup::GetHealthBagCapacity(const SaveSlotRecord& save) {
    return save.uPlayerType == kCrowned || save.uMealsToServe != 0 ? 10u : 5u;
}

int32_t ItemPickup::StageIndexOf(int32_t gameState) {
    // The index is the position of the stage's bit: 0x8 gives 3. No bit at all, or one above bit
    // 24, gives -1, which StageBitOfRecord turns away.
    const uint32_t bit = tqEnv::GetStageBit(gameState);
    return bit == 0 || bit > 0x1000000u ? -1 : LowestSetBitIndex(bit);
}

ItemPickup::ItemPickup(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t itemType)
    : Pickup("ItemPickup", env, spawnPoint, position), m_itemType(ItemDefines::IsValid(itemType) ? itemType : 0) {
    if (m_itemType == kArtifactChaos || m_itemType == kArtifactToad) {
        // The guest artifacts are never seen.
        Kill();
        // Construction goes on after Kill, so the item becomes a carrot and the steps below still
        // have a valid look to work with.
        m_itemType = kCarrot;
    }
    const uint32_t hero = HeroType();
    if (m_itemType == kMagicSmall || m_itemType == kMagicLarge) {
        const bool small = m_itemType == kMagicSmall;
        // The kind itself is swapped, so that look and reward both follow: small magic is worth 5
        // as kind 4, but 10 as kind 6 and 12 as kind 135.
        if (hero == kAlchemist) m_itemType = small ? kPlagueMagicSmall : kPlagueMagicLarge;
        else if (hero == kReaper && ReaperPowersOn()) m_itemType = small ? kVorozerMagicSmall : kVorozerMagicLarge;
    }
    bool popOut = true;
    if (IsCollectible(m_itemType)) {
        m_noAttract = true;
        popOut = false;
        if (m_itemType != kSongScroll && spawnPoint && spawnPoint->m_linkedPoint) spawnPoint->m_record.m_kind = 1;
    }

    const ItemDefine& row = ItemDefines::Get(m_itemType);
    const char* bank = row.bank;
    const char* sequence = row.sequence;
    int32_t frame = row.frame;
    if (!HasPickupColumns(m_itemType)) {
        LogLevelNode(spawnPoint, "item %d has no pickup look: shown with %s", m_itemType, kDefaultBank);
        bank = kDefaultBank;
        sequence = row.name;
        frame = 0;
    }
    if (IsJapaneseText()) {
        if (m_itemType == 37) {
            sequence = "JPN";
            frame = 0;
        } else if (m_itemType == kCarrot) {
            bank = "objects/daikon.anb";
        }
    }
    const int32_t state = CurrentState();
    // Comes after the Japanese looks, so the reaper's carrot replaces the daikon.
    if (hero == kReaper && !(state >= 37 && state <= 40) && state != 90 && state != 152) {
        if (m_itemType == kApple) bank = "objects/appleVorozer.anb";
        if (m_itemType == kCarrot) bank = "objects/carrotVorozer.anb";
        if (m_itemType == kChicken) bank = "objects/chickenVorozer.anb";
    }
    if (m_itemType == kMeal) {
        static const char* const kMeals[] = {"bubbleDragonSteak", "royalFeast", "stewedFrogLegs", "rawAngler",
                                             "fairyFricasee", "crownRoastOfMole", "plagueRatSurprise",
                                             "peanutButterAndJellyfish", "chilledDireWolf",
                                             "blackenedBlackGryphonTail", "braisedWhelpsTail"};
        bank = "objects/food.anb";
        // The divisor must stay equal to the number of names in kMeals, or the index would miss
        // entries or run past the end.
        const uint32_t meal = qzRandomInt() % 11u;
        sequence = kMeals[meal];
        if (IsJapaneseText()) {
            const uint32_t rice = qzRandomInt() % 20u;
            if (rice == 0) sequence = "riceBalls";
        }
    }
    InitBody(bank, sequence, kSize, kSize, 1.0f, frame, true, popOut);
    SetSpritePalette(m_pAnim, row.itemPalette);
    m_collectSound = row.collectSound;
    m_sparkleLevel = static_cast<uint8_t>(row.sparkleCount);
    // Runs last, because it works on the sprite and body that InitBody made and may override the
    // palette set above.
    SetUpKind(spawnPoint);
}

void ItemPickup::SetUpKind(qzSpawnPoint* spawnPoint) {
    SaveSlotRecord& save = Save();
    switch (m_itemType) {
        case kSongScroll: {
            // Only 1 to 63 name a bit of the 64-bit word; anything else records nothing.
            const char* song = spawnPoint ? spawnPoint->GetProperty("SONG") : nullptr;
            // A missing key, or text that is no number, gives 0, which stands for no song; bit 0
            // of the word is therefore left unused here.
            m_song = song ? std::atoi(song) : 0;
            if (m_song < 0 || m_song >= static_cast<int32_t>(kSongBits)) {
                LogLevelNode(spawnPoint, "SONG %d is no song bit: the scroll records nothing", m_song);
                m_song = 0;
            }
            m_objectType = spawnPoint ? spawnPoint->m_objectType : static_cast<uint32_t>(OBJECTTYPE_SONG_SCROLL);
            // It floats through the ground, so nothing may crush it there.
            if (m_pCrushContact) m_pCrushContact->m_enabled = false;
            if (m_song > 0 && ((save.uSongScrollsCollected >> m_song) & 1u)) {
                SetSpritePalette(m_pAnim, kSongCollectedPalette);
            }
            m_bobStyle = 3;
            if (m_pPhysics) {
                // Through the ground: only heroes and the fishing hook meet it.
                uint32_t mask = kPlayerCategory | kFishingLineCategory;
                float depth = 0.0f;
                if (spawnPoint && spawnPoint->GetProperty("COLLECTINPF") && FirstPlayerDepth(&depth) && depth != 0.0f) {
                    // While player 0 stands at a depth other than 0, heroes cannot touch the
                    // scroll, and the fishing hook alone is left in the mask.
                    mask &= ~kPlayerCategory;
                }
                m_pPhysics->SetFilter(0, mask);
            }
            break;
        }
        case 146: case 147: case 148: case 149: case 150: case 151: case 152: case 153: case 154: case 155:
        case 156: {
            const int32_t slot = GetRelicSlot(m_itemType);
            // The range test keeps the shift within the 25 relic bits. A relic without a spawn
            // point stays even if it is already owned.
            if (slot < 25 && ((save.uSubWeaponCollected >> slot) & 1u) && spawnPoint) {
                Kill();  // an owned relic does not lie in the stage again
                break;
            }
            m_expires = false;
            m_bobStyle = 1;
            // Slot 24 has no level looked up and counts as level 1. Levels 0 and 1 serve directly
            // as the sprite's frame; a higher level leaves the frame alone.
            const uint32_t level = slot == 24 ? 1u : (slot < 24 ? GetRelicUpgradeLevel(save, slot) : 0u);
            if (level < 2 && m_pAnim) m_pAnim->SetFrame(level);
            AddRelicAura();
            break;
        }
        case kCard:
            m_objectType = OBJECTTYPE_CARD_PICKUP;
            m_expires = false;
            break;
        case kPlagueCoin:
            m_expires = false;
            SetUpPlagueCoin(spawnPoint);
            break;
        case kCrownCoin:
        case kCrownCoinPiece:
            m_expires = false;
            if (spawnPoint && spawnPoint->m_objectValues[1] == 1.0f) {
                if (spawnPoint->GetProperty("COLLECT_HIDE")) Kill();
                else if (m_pAnim) m_pAnim->Play("idleCollected", -1, 1.0f);
            }
            break;
        case kBloodSkull: {
            m_objectType = OBJECTTYPE_VOROZER_SKULL_PICKUP;
            m_expires = false;
            if (spawnPoint && spawnPoint->m_scale.x < 0.0f) m_transform.m_scale.x = -1.0f;
            // Leaves before the counting below, so a skull collected earlier neither adds to the
            // live count nor becomes the final one.
            if (spawnPoint && spawnPoint->m_objectValues[1] == 1.0f) {
                if (spawnPoint->GetProperty("COLLECT_HIDE")) Kill();
                else if (m_pAnim) m_pAnim->Play("idleCollected", -1, 1.0f);
                break;
            }
            // True when the saved skulls and the live ones together are one short of the full
            // number, so that this one completes it: with 2 live, the save must hold
            // kFinalSkullCount - 3. The test has to come before the live count goes up, or the
            // skull would count itself.
            if (!s_finalSkullShown &&
                static_cast<int32_t>(CountBloodSkulls(save)) == kFinalSkullCount - 1 - s_liveSkullCount) {
                m_finalSkull = 1;
                s_finalSkullShown = true;
                if (m_pAnim) {
                    m_pAnim->SetAnb("objects/bloodSkullFinal.anb");
                    m_pAnim->Play("idle", -1, 1.0f);
                }
            }
            ++s_liveSkullCount;
            m_countedSkull = 1;
            break;
        }
        case kPotion: case kPotionPickup: case kCardPotion: case kCardPotionPickup: m_expires = true; break;
        case kMeal: m_expires = false; break;
        default: break;
    }
}

// A collected coin shows "idleCollected". A fishing point's coin is collected when its stage bit is set; any
// other by its point's collected mark. The keys place the coin behind or in front of the playfield.
void ItemPickup::SetUpPlagueCoin(qzSpawnPoint* spawnPoint) {
    if (!spawnPoint) return;
    const bool marked = spawnPoint->m_objectValues[1] == 1.0f;
    bool collected = marked;
    if (spawnPoint->m_objectType == OBJECTTYPE_FISHING_POINT) {
        const int32_t index = static_cast<int32_t>(spawnPoint->m_objectValues[0]);
        collected = IsStageCollectableSet(StageIndexOf(CurrentState()), index, Save());
    }
    if (collected && m_pAnim) m_pAnim->Play("idleCollected", -1, 1.0f);
    // Asks the mark and not the result above, so a fishing point's coin that is known just by its
    // stage bit is shown as collected instead of being removed.
    if (marked && spawnPoint->GetProperty("COLLECT_HIDE")) {
        Kill();
        return;
    }
    if (!m_pAnim) return;
    if (spawnPoint->GetProperty("BEHIND_PF")) m_pAnim->m_localOffset.z = kBehindPlayfieldDepth;
    float playerDepth = 0.0f;
    const bool hasPlayer = FirstPlayerDepth(&playerDepth);
    if (spawnPoint->GetProperty("COLLECT_BEHIND")) {
        m_pAnim->m_localOffset.z = kCollectBehindDepth;
        // With player 0 at another depth, heroes lose contact with the coin; without a player 0
        // the mask stays whole.
        if (hasPlayer && playerDepth != kCollectBehindDepth && m_pPhysics) m_pPhysics->RemoveMaskBits(kPlayerCategory);
    } else if (spawnPoint->GetProperty("COLLECTINPF") && hasPlayer) {
        m_pAnim->m_localOffset.z = playerDepth;
    }
}

// The reaper's relics float in an aura drawn just behind them.
void ItemPickup::AddRelicAura() {
    if (!m_pAnim) return;
    m_pSecondAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pSecondAnim->SetAnb(kRelicAuraBank);
    m_pSecondAnim->Play("aura", -1, 1.0f);
    m_pSecondAnim->SetParent(m_pAnim, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pSecondAnim->m_localOffset = kRelicAuraOffset;
    AddComponent(m_pSecondAnim, true);
}

ItemPickup::~ItemPickup() {
    // Gives the claim back, so that a skull built later can be the final one. The flag is static
    // and would otherwise stay set after this skull is gone.
    if (m_finalSkull && s_finalSkullShown) s_finalSkullShown = false;
    if (m_itemType == kBloodSkull && m_countedSkull && s_liveSkullCount > 0) --s_liveSkullCount;
}

// Changes the kind, and with it the reward, and then the look. SetUpKind is not run again, so
// expiry, bobbing and object type stay those of the first kind.
void ItemPickup::SetItemType(int32_t itemType) {
    m_itemType = ItemDefines::IsValid(itemType) ? itemType : 0;
    const ItemDefine& row = ItemDefines::Get(m_itemType);
    if (!m_pAnim || !row.bank[0]) return;
    m_pAnim->SetAnb(row.bank);
    m_pAnim->Play(row.sequence, -1, 1.0f, true);
    // A frame of 0 or more is a still picture, held by setting the speed to zero; with a negative
    // one the sequence keeps running.
    if (row.frame >= 0) {
        m_pAnim->SetFrame(static_cast<uint32_t>(row.frame));
        m_pAnim->m_speed = 0.0f;
    }
    SetSpritePalette(m_pAnim, row.itemPalette);
}

void ItemPickup::ShowInfo(float delay) {
    HUD* hud = static_cast<tqEnv*>(m_env)->m_pHud[0];
    if (hud) hud->ShowItemInfo(m_itemType, false, 0, delay);
}

void ItemPickup::StageBitOfRecord(bool set) {
    if (!m_spawnPoint) return;
    const int32_t stage = StageIndexOf(CurrentState());
    const int32_t index = static_cast<int32_t>(m_spawnPoint->m_objectValues[0]);
    // The stage picks a 32-bit word and the point's first value picks the bit, so index 5 is 0x20.
    // Values outside 0 to 31 would shift or index out of range and are dropped.
    if (stage < 0 || stage > 31 || index < 0 || index > 31) return;
    uint32_t& word = Save().rStageCollectables[stage];
    if (set) word |= 1u << index;
    else word &= ~(1u << index);
}

// Pays out and records a coin or a skull. The early return leaves the save alone and the inventory
// flag down; OnCollected takes no notice of the returned value.
bool ItemPickup::CollectCollectible(Player* player, bool& inventory) {
    if (m_pAnim) m_pAnim->m_localOffset.z = 0.0f;
    // Having no spawn point counts as collected before, but that alone does not end the call: the
    // sprite must also be showing idleCollected. A coin without a point that still has its idle
    // look is paid and counted.
    const bool collectedBefore = !m_spawnPoint || m_spawnPoint->m_objectValues[1] != 0.0f;
    if (collectedBefore && m_pAnim && m_pAnim->IsSequence("idleCollected")) {
        m_sparkleLevel = 1;
        m_collectSound = kSoundCollectedBefore;
        return false;
    }
    inventory = true;
    if (IsCodeOn(kNameCodeCollectMoney) && player) player->AddMoney(kCoinMoney, true, false, true, false);
    if (m_itemType == kBloodSkull) {
        CheerCompanion(player);
        m_collectStyle = m_pAnim && m_pAnim->GetPropertyBool("finalSkull") ? 3 : 2;
    } else if (m_itemType == kPlagueCoin) {
        m_collectStyle = 1;
    } else {
        m_collectStyle = 4;
    }
    SaveSlotRecord& save = Save();
    if (m_itemType == kCrownCoinPiece) ++save.uCoinPieceCollectables;
    else ++save.uCoinCollectables;
    // The coin counter and this bit belong together; for a skull, OnReturned takes both back.
    StageBitOfRecord(true);
    // Tested after the stage bit has been set, so that a skull taken just now can complete the
    // set.
    if (save.uPlayerType == kAlchemist && CountBloodSkulls(save) >= kFullSkullSet) Unlock(kAchievementMintCondition);
    return true;
}

// Returns false in one case, a potion that does not fit, and then skips the whole block after the
// switch. A null player is allowed: the cases that need the collector test for one.
bool ItemPickup::OnCollected(Player* player) {
    bool achievements = false, inventory = false, popup = false, requestSave = false, upgradeSet = false;
    bool reload = false;
    float popupDelay = kPopupDelay;
    SaveSlotRecord& save = Save();
    const int32_t kind = m_itemType;
    switch (kind) {
        case kApple: if (player) player->AddHealth(6); break;
        case kCarrot: if (player) player->AddHealth(4); break;
        case kChicken: if (player) player->AddHealth(20); break;
        case kMagicSmall: if (player) player->AddMagic(5); break;
        case kMagicLarge: if (player) player->AddMagic(30); break;
        case kPlagueMagicSmall: if (player) player->AddMagic(10); break;
        case kPlagueMagicLarge: if (player) player->AddMagic(50); break;
        case kVorozerMagicSmall: if (player) player->AddMagic(12); break;
        case kVorozerMagicLarge: if (player) player->AddMagic(60); break;
        case kMeal:
            ForEachTarget(player, [&](Player* p) {
                p->AddHealthUpgrade();
                // Alone, the hero is healed in any case. With several players, one whose health is
                // 0 gets the larger maximum but is not brought back by the healing.
                if (!IsMultiplayer() || p->m_combat.m_health > 0.0f) p->AddHealth(2);
            });
            // Raised once per meal, outside the loop, because the players share one record.
            RaiseCapped(save.uPlayerHealthUpgrade, kMaxHealthUpgrades);
            s_stageHealthUpgrade = true;
            achievements = inventory = true;
            break;
        case kMagicUpgrade:
            ForEachTarget(player, [&](Player* p) {
                p->RaiseMaxMagic();
                p->AddMagic(10);
            });
            RaiseCapped(save.uPlayerMagicUpgrade, kMaxMagicUpgrades);
            achievements = inventory = true;
            break;
        case 10: case 11: case 12: case 13: case 14: case 15:
            // Kinds 10 to 15 are armours 1 to 6, and so are 23 to 28 and 158 to 163 in the cases
            // further down.
            SetAllPlayersArmour(kind - 9);
            achievements = inventory = true;
            break;
        case 23: case 24: case 25: case 26: case 27: case 28:
            SetAllPlayersArmour(kind - 22);
            achievements = inventory = true;
            break;
        case kTolvinBlue:
            if (player) player->m_weapon = 0;
            save.uPlayerWeapon = 0;
            achievements = inventory = true;
            break;
        case 19: case 20: case 21:
            // Kinds 19, 20 and 21 give the bits 1, 2 and 4; together they make the 7 that is
            // tested for an achievement after the switch.
            AddAllPlayersUpgradeFlags(1u << (kind - 19), true);
            achievements = upgradeSet = inventory = true;
            break;
        // The false keeps this bit out of the record, so the players alone carry it.
        case kPowerUpRisk: AddAllPlayersUpgradeFlags(4, false); break;
        case kSongScroll:
            CheerCompanion(player);
            // With this code the scroll pays and leaves before its bit is recorded, so the
            // inventory flag stays down as well.
            if (IsCodeOn(kNameCodeSongMoney)) {
                if (player) player->AddMoney(kCollectMoney, true, false, true, false);
                break;
            }
            if (IsCodeOn(kNameCodeCollectMoney) && player) player->AddMoney(kCollectMoney, true, false, true, false);
            // The shifted one has to be 64 bits wide, or songs above 31 would fall outside it.
            if (m_song > 0 && m_song < static_cast<int32_t>(kSongBits)) save.uSongScrollsCollected |= 1ull << m_song;
            inventory = true;
            break;
        case kMealTicket: {
            const bool level = m_spawnPoint || m_fromLevel;
            // Tickets from the level fill bits 0 to 2 and others bits 3 to 5, the lowest free bit
            // first. With bit 3 set, the next one of the second group sets bit 4; with all three
            // set no bit changes.
            const uint32_t first = level ? 0 : 3;
            for (uint32_t bit = first; bit < first + 3; ++bit) {
                if (!((save.uMealTicketCollected >> bit) & 1u)) {
                    save.uMealTicketCollected |= 1u << bit;
                    break;
                }
            }
            popup = level;
            inventory = true;
            break;
        }
        case kTimeClock:
            if (ChallengeRunner* runner = tqEnv::FindChallengeRunner(static_cast<tqEnv*>(m_env))) {
                runner->m_elapsed -= kTimeClockSeconds;
            }
            break;
        case 33: case 34: case 35: case 36: case 37: case 38: case 39: case 40: case 41: case 42:
            GiveAllPlayersRelic(kind - 32, true);
            achievements = popup = true;
            break;
        case kChalice:
        case kChalice2: {
            // Read before a bit is set: the first chalice takes slot 11 and a later one slot 12,
            // whichever of the two kinds is picked up.
            const bool second = (save.uSubWeaponCollected >> 11) & 1u;
            const int32_t relic = second ? 12 : 11;
            save.uSubWeaponCollected |= 1u << relic;
            if (player) EquipRelic(player, relic, true);
            achievements = popup = true;
            break;
        }
        case kPandemonium:
            save.uSubWeaponCollected |= 1u << 12;
            if (player) EquipRelic(player, 12, true);
            achievements = popup = true;
            break;
        case 47: case 48: case 49: SaveData::FillEmptyChalice(static_cast<uint32_t>(kind - 46)); break;
        case kPlagueCoin: case kBloodSkull: case kCrownCoin: case kCrownCoinPiece:
            CollectCollectible(player, inventory);
            break;
        case kPotion: case kPotionPickup: case kCardPotion: case kCardPotionPickup:
            // Tested before the count changes, so a full bag leaves the record untouched and the
            // pickup goes to its shake state instead.
            if (save.uPlayerPotion >= GetHealthBagCapacity(save)) {
                RequestState(kStateShakePop);
                return false;
            }
            ++save.uPlayerPotion;
            inventory = true;
            break;
        case kPotionMax:
        case kCardPotionMax:
            if (!(save.uInfoFlags & 1u)) {
                save.uInfoFlags |= 1u;
                HUD* hud = static_cast<tqEnv*>(m_env)->m_pHud[0];
                if (hud) hud->ShowItemInfo(kind == kPotionMax ? kPotionMaxFirst : kCardPotionMaxFirst, false, 0, popupDelay);
            }
            // A value of 0 fills the bag; otherwise 100 of value makes one potion, so 300 adds 3.
            if (m_value == 0) save.uPlayerPotion = GetHealthBagCapacity(save);
            else save.uPlayerPotion += static_cast<uint32_t>(m_value / 100);
            inventory = true;
            break;
        case kPlagueMagicUpgrade:
            ++save.uPlayerMagicUpgrade;
            if (auto* alchemist = dynamic_cast<PlagueOstrel*>(player)) alchemist->RefreshMaxMagic(true);
            achievements = inventory = true;
            break;
        case kBigBag:
            ++save.uMealsToServe;
            achievements = inventory = true;
            break;
        case kArtifactChaos: case kArtifactToad: save.uKeyItemFlags |= 1u; popup = true; break;
        case kArtifactGrave: save.uKeyItemFlags |= 2u; popup = true; break;
        case kUpgradeWill:
            m_collectStyle = 5;
            RaiseCapped(save.uPlayerHealthUpgrade, kMaxHealthUpgrades);
            // A hero that may not take the upgrade keeps his maximum; alone he is still healed in full.
            ForEachTarget(player, [&](Player* p) {
                const bool allowed = p->CanTakeHealthUpgrade();
                if (allowed) p->AddHealthUpgrade();
                if (!IsMultiplayer() || (allowed && p->m_combat.m_health > 0.0f)) p->AddHealth(p->GetMaxHealthByte());
            });
            if (CurrentState() == 24) requestSave = true;
            s_stageHealthUpgrade = true;
            achievements = inventory = true;
            break;
        case kUpgradeDarkness: {
            m_collectStyle = 5;
            RaiseCapped(save.uPlayerMagicUpgrade, kMaxDarknessUpgrades);
            // A full meter: as health in the alternate form when the hero may take it there, else as darkness.
            auto fillMeter = [](Player* p) {
                auto* reaper = dynamic_cast<VorozerOstrel*>(p);
                if (reaper && reaper->m_combinedMeter && p->CanTakeHealthUpgrade()) p->AddHealth(p->GetMaxHealthByte());
                else p->AddMagic(p->m_maxMagic);
            };
            if (!IsMultiplayer()) {
                auto* reaper = dynamic_cast<VorozerOstrel*>(player);
                // The refill comes first because fillMeter reads m_maxMagic after it. Alone, a
                // hero with the combined meter and upgrade bit 0x10 skips the refill, but his
                // meter is still filled below.
                if (reaper && !(reaper->m_combinedMeter && (reaper->m_upgrades & kUpgradeAltFormKeep))) {
                    reaper->RefillDarkness(true);
                }
                if (player) fillMeter(player);
            } else {
                ForEachTarget(player, [&](Player* p) {
                    if (auto* reaper = dynamic_cast<VorozerOstrel*>(p)) reaper->RefillDarkness(true);
                    fillMeter(p);
                });
            }
            if (CurrentState() == 24) requestSave = true;
            achievements = inventory = true;
            break;
        }
        case 146: case 147: case 148: case 149: case 150: case 151: case 152: case 153: case 154: case 155:
        case 156: {
            popupDelay = 1.0f / 60.0f;
            const int32_t slot = GetRelicSlot(kind);
            // Asked before GiveAllPlayersRelic sets the bit; afterwards a new relic would look
            // owned and get no popup.
            if (slot >= 25 || !save.HasRelic(static_cast<uint32_t>(slot))) popup = achievements = true;
            GiveAllPlayersRelic(slot, true);
            break;
        }
        case kCaltrops: {
            const int32_t state = CurrentState();
            const bool sepia = state == 37 || state == 38;
            if (sepia) save.uDialogueFlags |= 0x400000u;
            // In states 37 and 38 the players are given relic 24 without its bit in the record,
            // and a dialogue flag is set instead.
            GiveAllPlayersRelic(24, !sepia);
            popup = achievements = true;
            break;
        }
        case 158: case 159: case 160: case 161: case 162: case 163:
            // Out of the seventh armour in the hub, the stage is built again in the new one.
            if (save.uPlayerArmor == kArmourSeventh && CurrentState() == GAMESTATE_TOWER_HUB) reload = true;
            // Has to follow the test above, because this call overwrites the armour that the test
            // reads.
            SetAllPlayersArmour(kind - 157);
            achievements = inventory = requestSave = true;
            break;
        case 164:
        case 165:
            if (save.uPlayerArmor != kArmourSeventh && CurrentState() == GAMESTATE_TOWER_HUB) {
                // A seventh armour that is already owned brings a reload, a new one the popup.
                // Kind 164 sets this very bit a few lines down, so the test must come before that.
                if (save.uArmorCollected & kSeventhArmourBit) reload = true;
                else popup = true;
            }
            if (kind == 164) SetAllPlayersArmour(kArmourSeventh);
            achievements = inventory = requestSave = true;
            break;
        default:
            // Kinds 67 to 98 are parts handed to PlagueBombManager; from 90 on, the kind is also
            // stored as the fifth equipment entry. Other kinds that reach this case change nothing
            // in the record.
            if (kind >= 67 && kind <= 98) {
                PlagueBombManager::GrantPartToCurrentSave(kind);
                if (kind >= 90) save.rPlayerEquipment[4] = static_cast<uint32_t>(kind);
                achievements = popup = inventory = true;
            }
            break;
    }

    if (save.uPlayerType == kAlchemist && (kind == kPandemonium || (kind >= 33 && kind <= 45))) inventory = true;
    if (popup) ShowInfo(popupDelay);
    if (inventory) InventoryChangedFlag = true;
    if (upgradeSet && (save.uPlayerUpgrades & 7u) == 7u) Unlock(kAchievementMasterTolviner);
    if (achievements) CheckCollectAchievements();
    if (requestSave) SaveManager::Get()->RequestSave(true);
    if (reload) ReloadStage();
    m_presentMode = kPresentHanded;
    if (player) m_targetPlayer = player;
    return true;
}

// The stage is built again (with the new armour) through an out and an in transition, unless a state is
// already pending.
void ItemPickup::ReloadStage() {
    if (qzWorldManager::IsStatePending()) return;
    qzWorldManager::SetTransition(new qzTransitionEffect(kReloadOutEffect, kReloadDuration, kReloadOutHold),
                                  new qzTransitionEffect(kReloadInEffect, kReloadDuration, 0.0f), CurrentState());
}

// Compares the record with the full set for the hero's type and unlocks what is complete, so it
// must run after the item has been recorded. The crowned hero has no set here.
void ItemPickup::CheckCollectAchievements() {
    const SaveSlotRecord& save = Save();
    const uint32_t armour = save.uArmorCollected & 0xffu;
    auto all = [](uint32_t word, uint32_t mask) { return (word & mask) == mask; };
    switch (save.uPlayerType) {
        case kArmoured:
            // 0x3f stands for armours 1 to 6 and 0x1ffe for relic slots 1 to 12; the seventh
            // armour is not asked for.
            if (save.uPlayerHealthUpgrade >= 6 && save.uPlayerMagicUpgrade >= 7 && all(armour, 0x3f) &&
                all(save.uPlayerUpgrades, 0x7) && all(save.uSubWeaponCollected, 0x1ffe)) {
                Unlock(kAchievementDeckedOut);
            }
            break;
        case kAlchemist:
            if (save.uPlayerHealthUpgrade >= 3 && save.uPlayerMagicUpgrade >= 2 && all(armour, 0x1f) &&
                save.uMealsToServe != 0 && PlagueBombManager::HasAllParts()) {
                Unlock(kAchievementPlagueDeckedOut);
            }
            break;
        case kReaper: {
            const bool upgrades = save.uPlayerHealthUpgrade >= 6 && save.uPlayerMagicUpgrade >= 3;
            if (upgrades && !(save.uDialogueFlags & 0x800000u)) Unlock(kAchievementSelfMotivated);
            // 0xffe000 stands for slots 13 to 23. Owning them is not enough: the loop stops at the
            // first one whose upgrade level is 0, and the set then counts as incomplete.
            bool curios = all(save.uSubWeaponCollected, 0xffe000u);
            for (int32_t slot = 13; slot <= 23 && curios; ++slot) curios = save.rSubWeaponUpgradeLevel[slot] != 0;
            if (upgrades && all(armour, 0x3f) && (save.uPlayerUpgrades & 1u) && curios) {
                Unlock(kAchievementReaperDeckedOut);
            }
            break;
        }
        default: break;
    }
}

void ItemPickup::OnKill() {
    if (m_spawnPoint && m_itemType == kSongScroll) m_spawnPoint->m_gameFlag = 1;
    // Marks the point as gone and cuts the link on both sides, so that neither the point nor the
    // dying pickup keeps a pointer to the other.
    if ((m_flags & kFlagReturnsAfterDeath) && GetState() == kStateWaitForDeath && m_spawnPoint) {
        m_spawnPoint->m_record.m_state = kSpawnState_Gone;
        m_spawnPoint->m_entity = nullptr;
        m_spawnPoint = nullptr;
    }
}

// Takes a skull out of the record again: its point's mark, and the counter and stage bit that
// CollectCollectible set. The counter is tested first, since an unsigned 0 would wrap.
void ItemPickup::OnReturned(Player*) {
    if (m_itemType != kBloodSkull || !m_spawnPoint || m_spawnPoint->m_objectValues[1] != 1.0f) return;
    m_spawnPoint->m_objectValues[1] = 0.0f;
    SaveSlotRecord& save = Save();
    if (save.uCoinCollectables > 0) --save.uCoinCollectables;
    StageBitOfRecord(false);
}

// Puts one armour on the listed players and into the record. The record is written inside the
// loop, so with no player listed nothing is noted.
void SetAllPlayersArmour(int32_t armour) {
    SaveSlotRecord& save = Save();
    ForEachListedPlayer([&](Player* player) {
        player->m_armour = static_cast<uint8_t>(armour);
        save.uPlayerArmor = static_cast<uint32_t>(armour);
        // Armour 0 has no bit, and a shift by -1 would be undefined.
        if (armour != 0) save.uArmorCollected |= 1u << (armour - 1);
        player->ApplyArmour();
    });
}

// Gives each listed player the relic and 20 magic. Relics 0 to 24 have a bit in the record; one
// outside that range is still passed to EquipRelic but is not noted as collected.
void GiveAllPlayersRelic(int32_t relic, bool save) {
    SaveSlotRecord& slot = Save();
    ForEachListedPlayer([&](Player* player) {
        if (save && relic >= 0 && relic < 25) slot.uSubWeaponCollected |= 1u << relic;
        EquipRelic(player, relic, save);
        player->AddMagic(20);
    });
}

// Adds upgrade bits and clears none. With save false the record stays as it is, which is how kind
// 141 uses it.
void AddAllPlayersUpgradeFlags(uint32_t mask, bool save) {
    SaveSlotRecord& slot = Save();
    ForEachListedPlayer([&](Player* player) {
        player->m_upgrades |= mask;
        if (save) slot.uPlayerUpgrades |= mask;
        player->ApplyArmour();
    });
}
