/*
 * Runs a character's conversation from the press that starts it to the hand-back of control. Setup
 * reads the spawn point's properties; Update then looks for a pressing player in the interact box
 * and calls StartTalk, or hands a running talk to UpdateTalking. That method steps the players
 * into place, turns keyword changes into OnTriggerStart and OnTriggerEnd, and, once the dialogue
 * is finished, goes through UpdatePurchaseStep to EndOfTalk. Handlers can start another line on
 * the way; StartNPCDialogue then clears m_finishedSeen, which keeps the talk from closing under
 * the new line.
 */
#include "towns/NPCTalkComponent.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "heroes/KingOstrel.h"
#include "hud/RecipeMenu.h"
#include "hud/ShopMenu.h"
#include "hud/ShopStock.h"
#include "media/DialogueManager.h"
#include "objects/GemSpawn.h"
#include "objects/ItemPickup.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/GameState.h"
#include "stage/tqEnv.h"
#include "towns/NPCBehaviorVersusGuard.h"
#include "qzAnimComponent.h"
#include "qzEntity.h"
#include "qzAssert.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {
constexpr const char* kShopTrigger = "TriggerShop";

bool InBox(const qzVec3& p, const qzVec3& centre, const qzVec3& half) {
    return std::fabs(p.x - centre.x) <= half.x && std::fabs(p.y - centre.y) <= half.y &&
           std::fabs(p.z - centre.z) <= half.z;
}

// A player's place: its body's, at depth 0, else its transform's.
qzVec3 PlayerPlace(const Player* player) {
    if (const qzPhysicsCharacter* body = player->GetBody()) {
        const qzVec3 p = body->GetPosition();
        return qzVec3(p.x, p.y, 0.0f);
    }
    return player->m_transform.m_position;
}

// A player of the owner's stage by index, or null.
Player* StagePlayer(const qzEntity* owner, int32_t index) {
    const tqEnv* env = owner ? static_cast<const tqEnv*>(owner->GetEnv()) : nullptr;
    return env && index >= 0 && index < tqEnv::kMaxPlayers ? env->m_pPlayer[index] : nullptr;
}

// Standing exactly at the owner's x counts as in front, whichever way it faces.
bool InFrontOf(const qzEntity* owner, const qzVec3& p) {
    const float dx = p.x - owner->GetPosition().x;
    return owner->IsFacingLeft() ? dx <= 0.0f : dx >= 0.0f;
}
}  // namespace

uint32_t NPCTalkComponent::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCTalkComponent::~NPCTalkComponent() {
    // The crowned heroes still in range forget this card player; a stage going down takes its heroes with it
    // (they may already be gone).
    const tqEnv* env = m_pOwner ? static_cast<const tqEnv*>(m_pOwner->GetEnv()) : nullptr;
    if (env && !env->m_bDestroying) {
        for (int32_t i = 0; i < tqEnv::kMaxPlayers; ++i) SetCardGameNearby(i, StagePlayer(m_pOwner, i), false);
    }
    delete m_shop;
    m_shop = nullptr;
    m_sound.StopAll();
}

const char* NPCTalkComponent::Property(const char* name) const {
    const qzSpawnPoint* point = m_pOwner ? m_pOwner->m_spawnPoint : nullptr;
    return point ? point->GetProperty(name) : nullptr;
}

void NPCTalkComponent::Setup(qzAnimComponent* anim, qzEntity* owner, NPCTalkListener* listener) {
    // Step 1.
    m_anim = anim;
    m_pOwner = owner;
    m_listener = listener;
    m_shopByTrigger = 0;
    m_prePurchaseIndex = 0;
    m_purchasePending = 0;
    m_hasPrePurchase = 0;
    if (anim) m_animOffsetY = anim->m_localOffset.y;
    if (!owner || !owner->m_spawnPoint) return;

    // Step 2.
    const char* shop = Property("shop");
    // Both properties name a shop, and "shop" wins if both are there. One from "shoptrigger" opens
    // only while the dialogue holds the shop keyword, which UpdatePurchaseStep checks.
    if (!shop) {
        shop = Property("shoptrigger");
        if (shop) m_shopByTrigger = 1;
    }
    if (shop) {
        // A repeated Setup would otherwise leak the earlier shop.
        delete m_shop;
        m_shop = std::strcmp(shop, "recipe") == 0 ? new RecipeMenu() : new ShopMenu(shop);
        if (const char* noFunds = Property("shop_nofunds")) m_shop->m_noFundsKey = noFunds;
    }
    // Step 3.
    m_cardGameKey = Property("cardGame");
    m_shopClose = Property("shopClose") ? 1 : 0;

    // Step 4: keys "dialog", "dialog1", ... up to the first gap.
    m_order = kOrder_Loop;
    m_keyCount = 0;
    m_dialogIndex = 0;
    const char* key = Property("dialog");
    // With "dialog", "dialog1" and "dialog2" present the count is 3 and valid indexes are 0 to 2.
    // The cap keeps each index within the 8 bits SelectDialog stores.
    while (key && *key && m_keyCount < 255) {
        ++m_keyCount;
        char name[16];
        std::snprintf(name, sizeof name, "dialog%u", unsigned(m_keyCount));
        key = Property(name);
    }
    // Step 5.
    if (const char* order = Property("dialogOrder")) {
        if (std::strcmp(order, "sequenceEnd") == 0) m_order = kOrder_End;
        else if (std::strcmp(order, "random") == 0) m_order = kOrder_Random;
    }
    // The other orders set no override here, so their first talk reads "dialog" itself in
    // StartTalk.
    if (m_order == kOrder_Random && m_keyCount > 0) SelectDialog(int32_t(qzRandomInt() % m_keyCount));

    // Step 6.
    m_postAnim = Property("postAnim");
    m_talkAnim = Property("talkAnim");
    m_postPurchaseAnim = Property("postPurchaseAnim");
    m_postAnimPlaying = 0;
    m_hasPrePurchase = Property("prePurchaseAnim0") ? 1 : 0;

    // Step 7.
    if (const char* x = Property("interactX")) {
        const float v = float(std::atof(x));
        // atof gives 0 for text that is no number, so such a value leaves the default width, as
        // zero and negatives do.
        if (v > 0.0f) m_interactHalfWidth = v;
    }
    if (const char* y = Property("interactY")) {
        const float v = float(std::atof(y));
        if (v > 0.0f) m_interactHalfHeight = v;
    }
    // Step 8: the shop hands control back after a purchase, so that the animations play before the hand-over.
    if (m_shop && (m_hasPrePurchase || m_postPurchaseAnim || m_shopClose)) {
        m_shop->m_giveOnPurchase = false;
        m_shop->m_closeAfterPurchase = true;
    }
}

void NPCTalkComponent::SetOverrideKey(const char* key, uint8_t flag) {
    // A null key removes the override, and StartTalk falls back to the "dialog" property.
    // SelectDialog relies on this when the property it names is absent.
    m_hasOverride = key != nullptr;
    m_overrideKey = key ? key : "";
    m_dialogueFlag = flag;
}

void NPCTalkComponent::SelectDialog(int32_t index) {
    char name[16];
    if (index == 0) std::snprintf(name, sizeof name, "dialog");
    else std::snprintf(name, sizeof name, "dialog%d", index);
    SetOverrideKey(Property(name), 1);
    m_dialogIndex = uint8_t(index);
}

// Moving on needs an advance of exactly 1, but the listener is told the value in either case. The
// new key is in place before the event, so a listener that sets its own override has the last
// word.
void NPCTalkComponent::NextDialog(int32_t advance) {
    if (m_keyCount > 0 && advance == 1) {
        m_previousIndex = m_dialogIndex;
        int32_t index = m_dialogIndex;
        switch (m_order) {
        // Stops at the last key: three keys play 0, 1, 2, 2.
        case kOrder_Loop:
            if (index < m_keyCount - 1) ++index;
            break;
        // Starts over after the last key: three keys play 0, 1, 2, 0.
        case kOrder_End: index = index + 1 >= m_keyCount ? 0 : index + 1; break;
        case kOrder_Random:
            // One key can never differ from itself: it is kept.
            if (m_keyCount > 1) {
                while (index == m_dialogIndex) index = int32_t(qzRandomInt() % m_keyCount);
            } else {
                qzLogOnce("NPCTalkComponent", "random-single", "talk order \"random\" with a single key keeps it");
            }
            break;
        default: break;
        }
        SelectDialog(index);
    }
    Send(advance);
}

void NPCTalkComponent::Send(int32_t event) {
    if (m_listener) m_listener->OnTalkEvent(event);
}

void NPCTalkComponent::GetInteractBox(qzVec3& centre, qzVec3& halfExtents) const {
    // The box follows the sprite's vertical offset as it was at Setup, not as it is now.
    centre = m_pOwner ? m_pOwner->GetPosition() + qzVec3(0.0f, m_animOffsetY + kBoxLift, 0.0f) : qzVec3();
    halfExtents = qzVec3(m_interactHalfWidth, m_interactHalfHeight, kBoxDepth);
}

qzVec3 NPCTalkComponent::GetPlayer0Position() const {
    const Player* player = StagePlayer(m_pOwner, 0);
    return player ? PlayerPlace(player) : qzVec3();
}

// Counts as busy too while the animation between a purchase and the shop's reopening plays.
bool NPCTalkComponent::IsShopBusy() const {
    return m_shopOpen || (m_postAnimPlaying && m_shop && m_shop->m_reopen);
}

namespace {
constexpr int32_t kSoundPay = 383;
constexpr int32_t kSoundHatTip = 287;
constexpr uint32_t kMuseumOpenBit = 1u << 11;
constexpr uint32_t kVersusEnabledBit = 0x80u;

// 1, 2, 3 for the versus guard's mode keywords, else 0.
int32_t VersusMode(const char* keyword) {
    for (int32_t i = 0; i < 3; ++i) {
        if (std::strcmp(keyword, NPCTalkComponent::kVersusModeTriggers[i]) == 0) return i + 1;
    }
    return 0;
}
constexpr uint32_t kCatapultFixedBit = 0x800000u;
constexpr uint32_t kPandemoniumBit = 0x10000000u;
constexpr uint32_t kCardGuestMetBit = 1u << 23;

constexpr const char* kToaderWhat[] = {"NPC_toader_07", "NPC_toader_11", "NPC_toader_23", "NPC_toader_21",
                                       "NPC_toader_29", "NPC_toader_31", "NPC_toader_33", "NPC_toader_35",
                                       "NPC_toader_37", "NPC_toader_41", "NPC_toader_43"};
constexpr const char* kToaderWhy[] = {"NPC_toader_09", "NPC_toader_13", "NPC_toader_15",
                                      "NPC_toader_17", "NPC_toader_19", "NPC_toader_23",
                                      "NPC_toader_25", "NPC_toader_27", "NPC_toader_39"};

SaveSlotRecord* ActiveSlot() { return SaveManager::Exists() ? &SaveManager::Get()->GetActiveRecord() : nullptr; }

// A ticket of a cleared stage is still to be found.
bool TicketWaiting(uint32_t collected) {
    // A set bit means the ticket is already collected, so a row counts when its bit is clear and
    // its stage is cleared.
    for (const WillDarknessPair& row : kWillDarknessPairs) {
        if (!(collected & (1u << row.bit)) && tqEnv::IsStageCleared(row.stage)) return true;
    }
    return false;
}

// The highest line not yet heard, or any line once all are; the line is marked heard.
const char* NextUnheard(uint32_t& heard, const char* const* keys, uint32_t count) {
    uint32_t index = count;
    // With 11 lines and bit 10 set, the scan from the top stops at 9. One bit stands for one line,
    // so a list must not exceed 32.
    for (uint32_t i = count; i-- > 0;) {
        if (!(heard & (1u << i))) {
            index = i;
            break;
        }
    }
    if (index == count) index = qzRandomInt() % count;
    heard |= 1u << index;
    return keys[index];
}

std::string Numbered(const char* format, uint32_t count) {
    char key[96];
    std::snprintf(key, sizeof key, format, int(1 + qzRandomInt() % count));
    return key;
}
}  // namespace

// Callers must have checked the player and the amount: the pointer is used unchecked, and nothing
// here compares the amount with the purse.
void NPCTalkComponent::Pay(Player* player, uint32_t amount) {
    m_sound.Play(0, kSoundPay);
    if (SaveSlotRecord* slot = ActiveSlot()) slot->uMoneySpent += amount;
    player->RemoveMoney(amount, true);
}

void NPCTalkComponent::Say(const char* key, bool prefix) {
    // An absent property may be passed straight in: null and empty keys start nothing.
    if (key && *key) StartNPCDialogue(this, key, prefix);
}

// Called once when a keyword appears. A branch can take payment, change the slot's flags or start
// another line in place of the current one; without a save slot no branch runs.
void NPCTalkComponent::OnTriggerStart(const char* keyword) {
    m_lastTrigger = keyword ? keyword : "";
    SaveSlotRecord* slot = ActiveSlot();
    if (!keyword || !slot) return;
    auto is = [keyword](const char* name) { return std::strcmp(keyword, name) == 0; };
    Player* player = StagePlayer(m_pOwner, 0);
    const uint32_t money = player ? player->GetMoney() : 0;
    DialogueManager& dialogue = DialogueManager::Get();

    if (is("TriggerMuseumOpened")) {
        if (slot->uDialogueFlags & kMuseumOpenBit)
            Say(slot->GhostHuntComplete() ? "NPC_museumGuard_09" : "NPC_museumGuard_03");
    } else if (is("TriggerOpenMuseum")) {
        // Player type 1 pays 500 each time the keyword comes, recorded in the session; the others
        // pay 5000 once, recorded by a bit in the save slot.
        if (slot->uPlayerType == 1) {
            if (player && money >= 500) {
                Pay(player, 500);
                if (SessionManager::Exists()) SessionManager::Get()->m_museumValue = 4;
                if (slot->rStats[6] != 0) Say("HallOfChamps_Retry");
            } else {
                Say("HallOfChamps_12");
            }
        } else if (!(slot->uDialogueFlags & kMuseumOpenBit)) {
            if (player && money >= 5000) {
                Pay(player, 5000);
                slot->uDialogueFlags |= kMuseumOpenBit;
            } else {
                Say("NPC_museumGuard_04");
            }
        }
    } else if (is("crunchTime")) {
        // Only the pieces are taken here; NPCBehaviorNuggeteer gives the coin when the line has
        // finished.
        if (slot->uCoinPieceCollectables >= 10) {
            slot->uCoinPieceCollectables -= 10;
            m_sound.Play(0, kSoundPay);
        } else {
            Say("NPC_nuggeteer_NotEnough");
        }
    } else if (is("TriggerMBRPay")) {
        // The payment is remembered until the keyword ends, because OnTriggerEnd makes the
        // journey.
        m_paid = 0;
        if (player && money >= 200) {
            Pay(player, 200);
            m_paid = 1;
        } else {
            Say("ToadsPimple_05");
        }
    } else if (is("TriggerFixCatapult")) {
        if (slot->uCoinCollectables >= 50) {
            slot->uCoinCollectables -= 50;
            m_sound.Play(0, kSoundPay);
            slot->uDialogueFlags |= kCatapultFixedBit;
        } else {
            Say("CatapultTrickNotEnough_01");
        }
    } else if (is("TriggerMissyWill")) {
        if ((slot->uMealTicketCollected & 0x3Fu) == 0x3Fu) dialogue.SkipToEnd();
    } else if (is("TriggerMissyLocations")) {
        if (TicketWaiting(slot->uMealTicketCollected)) return;
        std::string key = "banterMissyLocation_02_";
        // The letters run against the bits: 8 is a, 7 is b, 6 is c. With bits 8 and 6 still clear
        // the key ends in "_02_ac"; with none clear it still ends in an underscore and nothing is
        // said.
        for (uint32_t bit : {8u, 7u, 6u}) {
            if (!(slot->uMealTicketCollected & (1u << bit))) key += char('a' + (8 - bit));
        }
        // Her list of places is read without her name in front.
        if (key.back() != '_') Say(key.c_str(), false);
    } else if (is("TriggerMissyStock")) {
        // Nine low bits make up the full set here, against six for TriggerMissyWill.
        if ((slot->uMealTicketCollected & 0x1FFu) == 0x1FFu) Say("banterMissyShopDone_01");
        else if (!TicketWaiting(slot->uMealTicketCollected) && slot->uGameCompleteCount == 0) Say("banterMissyNoShop_01");
    } else if (is("TriggerHasCurio")) {
        // An owned relic at level 0 takes precedence over one not yet found; if the range 13 to 23
        // is owned and levelled, no line starts.
        bool unlevelled = false, missing = false;
        for (uint32_t id = 13; id <= 23; ++id) {
            if (!slot->HasRelic(id)) missing = true;
            else if (slot->rSubWeaponUpgradeLevel[id] == 0) unlevelled = true;
        }
        if (unlevelled) Say("curioUpgrade_01");
        else if (missing) Say("curioUpgrade_out_01");
    } else if (is("researchCoin") || is("researchCoinPercy")) {
        // A negative number is taken as a price of 0, since the unsigned conversion would turn it
        // into a huge one.
        const uint32_t price = uint32_t(g_dialogueNumber > 0 ? g_dialogueNumber : 0);
        if (slot->uCoinCollectables >= price) {
            slot->uCoinCollectables -= price;
            m_sound.Play(0, kSoundPay);
        } else {
            Say(is("researchCoinPercy") ? "PercyShop_Coins_Upgrade_Coin" : "MonaShop_Coins_Upgrade_Coin");
        }
    } else if (is("TriggerPotionGame")) {
        if (player && money >= 100) Pay(player, 100);
        else Say("NPC_clergy_06");
    } else if (is("TriggerAnim1") || is("TriggerAnim2")) {
        const char* anim = Property(is("TriggerAnim1") ? "anim1" : "anim2");
        if (m_anim && anim && *anim) m_anim->Play(anim, -1, 1.0f, false);
    } else if (is("TriggerAnimIdle") || is("TriggerIdle")) {
        if (m_anim) m_anim->Play("idle", -1, 1.0f, false);
    } else if (is("TriggerKingSlain")) {
        if (slot->uProgressFlags & 0x2u) Say("NPC_king_03");
    } else if (is("fancyPayOff")) {
        const char* index = Property("fancyPayOffIndex");
        const int32_t n = index ? std::atoi(index) : 0;
        // Index 2 gives 0x20. An index outside 1 to 3 gives an empty mask, which counts as already
        // paid, so no money is taken.
        const uint32_t bit = n >= 1 && n <= 3 ? 0x10u << (n - 1) : 0u;
        if (player && money >= 1000) {
            if ((slot->uDialogueFlags & bit) != bit) {
                Pay(player, 1000);
                slot->uDialogueFlags |= bit;
            }
        } else {
            Say(Property("payOffShortDialog"));
        }
    } else if (is("TriggerBanter")) {
        Say(Numbered("banterArcanist_0%i", 5).c_str());
    } else if (is(kVersusOpeningTrigger)) {
        // A missing session counts as 2, the value for which the record keyword below stays
        // silent.
        const int32_t newer = SessionManager::Exists() ? SessionManager::Get()->GetNewerRecording() : 2;
        Say(newer <= 1 ? "NPC_passMaster_10" : newer == 2 ? "NPC_passMaster_28" : "NPC_passMaster_16");
    } else if (is(kVersusRecordTrigger)) {
        const int32_t newer = SessionManager::Exists() ? SessionManager::Get()->GetNewerRecording() : 2;
        if (newer != 2) Say("NPC_passMaster_02-2");
    } else if (is("TriggerFancyArmor")) {
        if (player && player->m_armour != 5) dialogue.SkipToEnd();
    } else if (is("TriggerWhat")) {
        Say(NextUnheard(slot->uToaderLinesHeard, kToaderWhat, 11));
    } else if (is("TriggerWhy")) {
        Say(NextUnheard(slot->uToaderLinesHeard2, kToaderWhy, 9));
    } else if (is("TriggerChalice")) {
        if (slot->HasChalice()) Say("NPC_dumbrilGuy2_01");
    } else if (is("TriggerHatTip")) {
        if (player) player->AddMoney(1000, true, false, false, false);
        m_sound.Play(0, kSoundHatTip);
    } else if (is("TriggerTKAlive")) {
        if (slot->uProgressFlags & 0x10u) Say("NPC_shoresman_09");
    } else if (is("TriggerPandemonium")) {
        if (slot->uPlayerType == 1) slot->uDialogueFlags |= kPandemoniumBit;
    } else if (is(kCardGuestTrigger)) {
        if (!(slot->uProgressFlags & kCardGuestMetBit)) Say("NPC_cardGuest_06", false);
    }
}

// Called when a keyword is replaced, goes away or is left over at the dialogue's end. What must
// wait for the line to be read, such as leaving for another world state, sits here.
void NPCTalkComponent::OnTriggerEnd(const char* keyword) {
    SaveSlotRecord* slot = ActiveSlot();
    if (!keyword || !slot) return;
    auto is = [keyword](const char* name) { return std::strcmp(keyword, name) == 0; };
    DialogueManager& dialogue = DialogueManager::Get();

    if (is("TriggerChaliceShop")) {
        if (slot->HasChalice()) {
            dialogue.SkipToEnd();
            m_shopOnTalk = 0;
        }
    } else if (is("TriggerMBRPay")) {
        if (m_paid) {
            qzWorldManager::RequestState(3, GAMESTATE_ENCOUNTER_MB, 4, -1.0f, -1.0f, 0.0f);
            if (SessionManager::Exists()) SessionManager::Get()->m_guestArrival = 1;
        }
        m_paid = 0;
    } else if (is("TriggerPercyCurse")) {
        Say(Numbered("songScrollsPercy_postExchange_plague%i", 4).c_str());
    } else if (is("TriggerPercyHateTip")) {
        Say(Numbered("songScrollsPercy_postExchange_plague_romance_%i", 4).c_str());
    } else if (is("TriggerPercyTip")) {
        Say(Numbered("songScrollsPercy_postExchangeTip_%i", 5).c_str());
    } else if (const int32_t mode = VersusMode(keyword)) {
        if (auto* guard = m_pOwner ? m_pOwner->FindComponent<NPCBehaviorVersusGuard>() : nullptr) guard->m_mode = mode;
        dialogue.ClearTrigger();
    } else if (is(kVersusEnabledTrigger)) {
        slot->uDialogueFlags |= kVersusEnabledBit;
        Say("NPC_passMaster_20");
        dialogue.ClearTrigger();
    } else if (is("TriggerGuardTip")) {
        tqEnv* env = m_pOwner ? static_cast<tqEnv*>(m_pOwner->GetEnv()) : nullptr;
        if (env && m_moneyReward != 0) {
            SpawnGemsForValue(m_moneyReward, 0, env, m_pOwner->GetPosition() + qzVec3(0.0f, kRewardLift, 0.0f), -1.0f,
                              qzVec3());
        }
        // Zeroed so that EndOfTalk does not pay the same reward again.
        m_moneyReward = 0;
    }
}

// The shop must exist; both callers test for it first.
void NPCTalkComponent::OpenShop() {
    m_shop->Open();
    m_shopOpen = 1;
    Send(kEvent_ShopOpened);
}

void NPCTalkComponent::Update(float dt) {
    m_sound.Update(dt);
    if (m_pOwner && m_enabled) {
        if (m_cardGameKey) UpdateCardGameNearby();
        if (!m_talking) {
            if (m_anim && m_talkAnim && m_anim->IsSequence(m_talkAnim)) m_anim->Play("idle", -1, 1.0f);
            qzVec3 centre, half;
            GetInteractBox(centre, half);
            // A start asked for through m_startNow needs no player in the box and no press.
            bool start = m_startNow != 0;
            for (int32_t i = 0; i < tqEnv::kMaxPlayers; ++i) {
                Player* player = StagePlayer(m_pOwner, i);
                const bool inBox = player && player->IsActive() && InBox(PlayerPlace(player), centre, half);
                if (!inBox) continue;
                const qzVec3 at = PlayerPlace(player);
                // In reach of something to talk to: up interacts (the player clears the mark each frame).
                player->m_canInteract = 1;
                if (!player->IsInteractPressed()) continue;
                if (m_playerMustFace && !InFrontOf(m_pOwner, at)) continue;
                if (i == 0) {
                    // While interaction is disabled a press starts nothing but is noted in
                    // m_interactRequested; the next accepted press clears that note.
                    start = start || !m_interactionDisabled;
                    m_interactRequested = m_interactionDisabled;
                }
                else player->PlayInteractSound();  // co-op players cannot start a talk
            }
            // Decided after the loop, so that each player in reach gets the mark before the talk
            // begins.
            if (start) StartTalk();
        } else {
            UpdateTalking(dt);
        }
    }
    // Outside the test above: an open shop keeps running when the talk is switched off.
    if (m_shop) m_shop->Update(dt);
}

// Player 0 is told every frame, talking or not, by a box taller than the talk box (a crowned hero on a step or in a
// jump is still near).
void NPCTalkComponent::UpdateCardGameNearby() {
    Player* first = StagePlayer(m_pOwner, 0);
    qzVec3 centre, half;
    GetInteractBox(centre, half);
    half.y = kCardGameHalfHeight;
    SetCardGameNearby(0, first, first && InBox(PlayerPlace(first), centre, half));
}

void NPCTalkComponent::SetCardGameNearby(int32_t index, Player* player, bool inBox) {
    // Changes alone are passed on, so the per-frame caller does not flood the hero. The flag is
    // stored even when the cast yields no king, null included.
    if (m_cardHeroNear[index] == uint8_t(inBox)) return;
    m_cardHeroNear[index] = uint8_t(inBox);
    if (auto* king = dynamic_cast<KingOstrel*>(player)) king->SetCardGameNearby(this, inBox);
}

// A line goes first: the shop opens directly only if there is no key at all. With a line,
// UpdatePurchaseStep opens the shop after it. Input is taken from the players in both cases, and
// EndOfTalk is where it comes back.
void NPCTalkComponent::StartTalk() {
    m_walkTimer = 0.0f;
    m_startNow = 0;
    m_talking = true;
    m_shopOpen = 0;
    if (m_faceOnTalk) m_pOwner->FaceTowardX(GetPlayer0Position().x);
    if (m_anim && m_talkAnim) m_anim->Play(m_talkAnim, -1, 1.0f);
    const char* key = m_hasOverride ? m_overrideKey.c_str() : Property("dialog");
    if (key && *key) {
        StartNPCDialogue(this, key, m_dialogueFlag != 0);
        m_finishedSeen = 0;
        PlayerUtil::SetAllPlayersInputEnabled(false);
        Send(kEvent_Started);
    } else if (m_shop && m_shopOnTalk) {
        m_shop->Open();
        PlayerUtil::SetAllPlayersInputEnabled(false);
        m_shopOpen = 1;
        Send(kEvent_ShopOpened);
    }
    ++m_talkCount;
}

void NPCTalkComponent::UpdateTalking(float dt) {
    DialogueManager& dialogue = DialogueManager::Get();
    // Step 5.1: the players are placed.
    if (m_placePlayer && !m_postAnimPlaying) {
        // Placing stops once the closing animation plays, because the players may have their
        // controls back by then.
        if (!m_playersTurnInstead) {
            FacePlayer(m_pOwner->GetPosition().x, dt);
        } else if (std::fabs(GetPlayer0Position().x - m_pOwner->GetPosition().x) > 0.01f) {
            PlayerUtil::TurnAllPlayersToward(m_pOwner);
        }
    }
    // Step 5.2: trigger keywords.
    const char* current = dialogue.GetTrigger();
    const std::string now = current ? current : "";
    // From keyword A to B the end of A runs before the start of B. The copy taken above is stored
    // even if a handler has since changed the dialogue's trigger, so that change shows up as new
    // on the next update.
    if (now != m_lastTrigger) {
        if (!m_lastTrigger.empty()) OnTriggerEnd(m_lastTrigger.c_str());
        if (!now.empty()) OnTriggerStart(now.c_str());
        m_lastTrigger = now;
    }
    // Step 5.3.
    if (!m_finishedSeen && dialogue.IsFinished()) {
        m_lastTrigger.clear();
        // Set before the leftover keyword is ended: its handler may start a line, which clears the
        // flag again, and setting it afterwards would undo that.
        m_finishedSeen = 1;
        if (const char* left = dialogue.GetTrigger()) OnTriggerEnd(left);
    }
    // Step 5.4: the end of the talk.
    if (!dialogue.IsFinished() || m_hold) return;
    if (m_saveAfterTalk) {
        if (SaveManager::Exists()) SaveManager::Get()->RequestSave(true);
        m_saveAfterTalk = 0;
    }
    if (!UpdatePurchaseStep()) return;
    EndOfTalk();
}

// Returns false while the shop or an animation still needs time, which keeps EndOfTalk away;
// UpdateTalking calls it again next frame. In order: open the shop, wait for it to close, play the
// numbered animations, hand over the purchase.
bool NPCTalkComponent::UpdatePurchaseStep() {
    if (!m_shop || m_postAnimPlaying) return true;
    if (!m_purchasePending) {
        if (m_shopOpen) {
            if (m_shop->GetState() != ShopMenu::kState_Idle) return false;
            m_shopOpen = 0;
            // Closing without buying leaves nothing pending, and this step no longer holds up the
            // end of the talk.
            if (m_shop->GetPurchaseCount() > 0) {
                m_prePurchaseIndex = 0;
                m_purchasePending = 1;
            }
        } else if (m_shopOnTalk && m_shop->GetPurchaseCount() == 0 &&
                   (!m_shopByTrigger || DialogueManager::Get().HasTrigger(kShopTrigger))) {
            PlayerUtil::ClearAllPlayersForcedInput();
            OpenShop();
            return false;
        }
    }
    if (!m_purchasePending) return true;
    // The pre-purchase animations, one after another, before the purchase is handed over.
    if (m_anim && m_anim->GetLoopsLeft() > 0 && !m_anim->IsSequence("idle") && !m_anim->IsSequence("idle2") &&
        !(m_talkAnim && m_anim->IsSequence(m_talkAnim))) {
        // An earlier finite animation is still running; idle and talk poses do not hold things up.
        return false;
    }
    char name[24];
    std::snprintf(name, sizeof name, "prePurchaseAnim%u", unsigned(m_prePurchaseIndex));
    // Call by call this walks prePurchaseAnim0, prePurchaseAnim1 and so on; the first missing
    // number ends the series and lets the purchase through.
    if (const char* anim = Property(name)) {
        if (m_anim) m_anim->Play(anim, 1, 1.0f, true);
        ++m_prePurchaseIndex;
        return false;
    }
    if (!m_shop->m_giveOnPurchase) m_shop->GivePurchase();
    m_purchasePending = 0;
    return true;
}

// Runs again on each update while a closing animation plays, so what must happen once is reset as
// soon as it is done: the override, the item and the gems.
void NPCTalkComponent::EndOfTalk() {
    PlayerUtil::ClearAllPlayersForcedInput();
    const bool purchased = m_shop && m_shop->GetPurchaseCount() > 0;
    if (SaveManager::Exists()) SaveManager::Get()->GetActiveRecord().uDialogueFlags |= m_dialogueFlagBits;
    if (m_clearOverrideAfter) {
        // Cleared before NextDialog, which may select the next numbered key.
        SetOverrideKey(nullptr, 1);
        m_clearOverrideAfter = 0;
    }
    tqEnv* env = static_cast<tqEnv*>(m_pOwner->GetEnv());
    const qzVec3 drop = m_pOwner->GetPosition() + qzVec3(0.0f, kRewardLift, 0.0f);
    const float side = m_pOwner->IsFacingLeft() ? -1.0f : 1.0f;
    if (m_rewardKind != kNoReward && env) {
        auto* item = new ItemPickup(env, nullptr, drop, m_rewardKind);
        item->Launch(qzVec3(kRewardThrowX * side, kRewardThrowY, 0.0f), false);
        qzEntity::AddChild(env->GetRootEntity(), item);
        m_rewardKind = kNoReward;
        if (m_pOwner->m_spawnPoint) m_pOwner->m_spawnPoint->m_gameFlag = 0;
    }
    if (m_moneyReward != 0 && env) {
        SpawnGemsForValue(m_moneyReward, 0, env, drop, side, qzVec3());
        m_moneyReward = 0;
        if (m_pOwner->m_spawnPoint) m_pOwner->m_spawnPoint->m_gameFlag = 0;
    }
    const bool postAnim = m_postAnim && std::strcmp(m_postAnim, "idle") != 0;
    if (m_anim && (postAnim || (m_postPurchaseAnim && purchased))) {
        if (!m_postAnimPlaying) {
            // A purchase prefers its own animation; without one, the ordinary closing animation
            // plays.
            m_anim->Play(purchased && m_postPurchaseAnim ? m_postPurchaseAnim : m_postAnim, 1, 1.0f, true);
            m_postAnimPlaying = 1;
            if (!(m_shop && m_shop->m_reopen)) {
                // Players move again while the animation plays, unless the shop is about to
                // reopen.
                PlayerUtil::SetAllPlayersInputEnabled(true);
                m_walkBlocked = 0;
            }
        }
        // With a cut time of 1.5, a closing animation of 4 is dropped on the first update past
        // 1.5. The purchase animation is exempt and plays to its end.
        const bool cut = m_postPurchaseCutTime > 0.0f && m_anim->GetLoopsLeft() != 0 &&
                         !(m_postPurchaseAnim && m_anim->IsSequence(m_postPurchaseAnim)) &&
                         m_anim->GetSequenceTime() > m_postPurchaseCutTime;
        if (m_anim->GetLoopsLeft() != 0 && !cut) return;
        m_postAnimPlaying = 0;
        m_anim->Play("idle", -1, 1.0f);
        m_lastTrigger.clear();
        if (m_shop && m_shop->m_reopen) {
            // The talk stays active here: it returns to UpdatePurchaseStep, which waits for the
            // shop to close again.
            OpenShop();
            return;
        }
        NextDialog(1);
        m_talking = false;
        ++m_talksEnded;
        // UpdatePurchaseStep opens the shop only at a count of 0, so the next talk needs this.
        if (m_shop) m_shop->SetPurchaseCount(0);
        return;
    }
    m_lastTrigger.clear();
    NextDialog(1);
    // NextDialog has just told the listener; if that started a new line the flag is clear and the
    // talk goes on.
    if (m_finishedSeen) {
        m_talking = false;
        ++m_talksEnded;
        m_walkBlocked = 0;
        if (m_reenableInput) {
            PlayerUtil::SetAllPlayersInputEnabled(true);
            PlayerUtil::ClearAllPlayersForcedInput();
        }
    }
}

// Returns true when the player needs no more walking. Two limits keep him from stopping and
// starting at one: with a half width of 5 and margins of 2 and 1, a walk begins below 3 and
// carries on to 4.
bool NPCTalkComponent::FacePlayer(float ownerX, float dt) {
    Player* player = StagePlayer(m_pOwner, 0);
    if (!player) return true;
    const float x = PlayerPlace(player).x;
    const float d = std::fabs(ownerX - x);
    const float nearLimit = m_interactHalfWidth - m_nearMargin;
    const float farLimit = m_interactHalfWidth - m_farMargin;
    const bool walk = (d < nearLimit && m_walkTimer == 0.0f) || (d < farLimit && m_walkTimer > 0.0f && !m_walkBlocked);
    auto finish = [this] {
        PlayerUtil::ClearAllPlayersForcedInput();
        PlayerUtil::TurnAllPlayersToward(m_pOwner);
        return true;
    };
    // Far enough: done, unless the owner turns its back to the player, who then walks round to its front.
    const bool ownerFacesPlayer = m_pOwner->IsFacingLeft() ? x <= ownerX : x >= ownerX;
    if (!walk && (m_faceOnTalk || ownerFacesPlayer)) return finish();
    // The timer runs on for the rest of the talk: a walk once begun goes on out to the far limit.
    m_walkTimer += dt;
    player->ClearForcedInput();
    // With an owner that turns to the player, he backs away on his own side; otherwise he heads
    // for the side the owner faces.
    const bool left = m_faceOnTalk ? x < ownerX : m_pOwner->IsFacingLeft();
    player->m_forcedInput[left ? Player::kForcedLeft : Player::kForcedRight] = 1;
    const qzPhysicsCharacter* body = player->GetBody();
    if (body && (body->IsTouchingX(-1.0f) || body->IsTouchingX(1.0f))) {
        // A wall ends the walk, and the flag stops the far limit from starting it again.
        m_walkBlocked = 1;
        return finish();
    }
    return false;
}

bool StartNPCDialogue(NPCTalkComponent* talk, const char* key, bool keyFlag) {
    if (!talk || !key) return false;
    // The new line's end has not been seen yet; leaving this set would let UpdateTalking miss it
    // and skip its leftover keyword.
    talk->m_finishedSeen = 0;
    // A town may be the first place of the run to talk: the manager loads its tables then.
    DialogueManager& dialogue = DialogueManager::Get();
    return dialogue.InitIfNeeded() && dialogue.Start(key, keyFlag);
}
