/*
 * Turns meal tickets into meals through a cycle kept in two flags: neither set means he is open to
 * orders, m_cooking covers both cooking and serving, and m_waitingForMeal lasts until the served
 * meal is gone. Update moves between these phases, going straight back to serving while ordered
 * meals remain. The tickets, the count of meals owed and the bit for a meal on the counter live in
 * the save slot, so the constructor and destructor can carry an unfinished order over to the next
 * visit.
 */
#include "towns/NPCBehaviorShopCook.h"

#include <cstring>

#include "hud/GearItems.h"
#include "media/DialogueManager.h"
#include "objects/ItemPickup.h"
#include "objects/Platter.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzRandom.h"

namespace {
constexpr const char* kWaitingLine = "NPC_healthGuy_ticket_no";
constexpr const char* kServe = "serve";

int32_t CountTickets(uint32_t bits) {
    int32_t count = 0;
    // Each pass clears the lowest set bit, so the loop runs once per ticket: 0x2C becomes 0x28,
    // 0x20, then 0, giving 3. The mask drops everything above the six ticket bits.
    for (bits &= NPCBehaviorShopCook::kTicketBits; bits; bits &= bits - 1) ++count;
    return count;
}
}  // namespace

uint32_t NPCBehaviorShopCook::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorShopCook::NPCBehaviorShopCook(NPC* npc, NPCTalkComponent* talk, const qzVec3& spawnPosition)
    : NPCShopKeeper(npc, talk), m_anim(npc ? npc->m_sprite : nullptr), m_spawnPosition(spawnPosition) {
    // The flag is static and outlives this object, so a value left from an earlier stage would
    // make the first meal look eaten.
    ItemPickup::s_stageHealthUpgrade = false;
    if (HideFor(kHiddenCode)) return;
    // Starting from the current count keeps Update from choosing the dialogue again until a new
    // ticket is collected.
    m_lastTicketCount = uint8_t(CountTickets(Slot().uMealTicketCollected));
    if ((Slot().uDialogueFlags & kMealOnCounterBit) == 0) {
        ChooseDialogue();
        return;
    }
    // The meal left on the counter last time stands there again, without sliding in.
    PutMeal(kCounterX, false);
    SetLine(kWaitingLine);
    m_waitingForMeal = 1;
}

// A meal eaten as the town is left is gone; one still ordered moves onto the counter for the next visit.
NPCBehaviorShopCook::~NPCBehaviorShopCook() {
    if (!SaveManager::Exists()) return;  // the program is shutting down
    SaveSlotRecord& slot = Slot();
    // The flag is still set if the meal was taken after the last Update. Clearing the counter bit
    // first lets the next ordered meal take its place below: with two owed and one just eaten, the
    // bit ends up set and one stays owed.
    if (ItemPickup::s_stageHealthUpgrade) {
        slot.uDialogueFlags &= ~kMealOnCounterBit;
        ItemPickup::s_stageHealthUpgrade = false;
    }
    if (slot.uMealsToServe > 0 && (slot.uDialogueFlags & kMealOnCounterBit) == 0) {
        --slot.uMealsToServe;
        slot.uDialogueFlags |= kMealOnCounterBit;
    }
}

void NPCBehaviorShopCook::Play(const char* sequence, int32_t loops) {
    if (m_anim) m_anim->Play(sequence, loops, 1.0f, true);
}

void NPCBehaviorShopCook::PutMeal(float offsetX, bool slides) {
    tqEnv* env = m_npc ? static_cast<tqEnv*>(m_npc->GetEnv()) : nullptr;
    if (!env) return;
    auto* platter = new Platter(env, nullptr, m_spawnPosition + qzVec3(offsetX, kMealLift, 0.0f),
                                Platter::kLoot_HealthUpgrade, true);
    // The serve animation's platter keeps its own slide speed; a meal restored from the save must
    // simply stand at its place.
    if (!slides) platter->m_slideSpeed = 0.0f;
    qzEntity::AddChild(env->GetRootEntity(), platter);
}

// Counts by object type among the root's direct children, so pickups and platters that aren't the
// cook's are included. Update therefore also checks the static health-upgrade flag to learn that
// the meal was taken.
int32_t NPCBehaviorShopCook::CountMeals() const {
    qzEnv* env = m_npc ? m_npc->GetEnv() : nullptr;
    if (!env) return 0;
    int32_t count = 0;
    env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (child->m_objectType == OBJECTTYPE_PICKUP || child->m_objectType == OBJECTTYPE_PLATTER) ++count;
    });
    return count;
}

void NPCBehaviorShopCook::ChooseDialogue() {
    const SaveSlotRecord& slot = Slot();
    const int32_t collected = CountTickets(slot.uMealTicketCollected);
    const int32_t turnedIn = CountTickets(slot.uMealTicketTurnedIn);
    // Compares totals, not which tickets they are: 3 collected and 2 turned in is the
    // single-ticket line, 5 and 2 the multi-ticket line, 6 and 6 the line for having none left to
    // find, and 2 and 2 the ordinary one.
    if (collected == turnedIn + 1) {
        SetLine("NPC_healthGuy_ticket_01");
        Play("celebrate", -1);
    } else if (collected > turnedIn + 1) {
        SetLine("NPC_healthGuy_ticketMulti_01");
        Play("celebrate", -1);
    } else if (collected > 5) {
        SetLine("NPC_healthGuy_out_01");
    } else {
        SetLine("NPC_healthGuy_01");
        Play("idle", -1);
    }
}

void NPCBehaviorShopCook::PickCookingAnim() {
    struct Cooking {
        const char* sequence;
        int32_t loops;
    };
    static constexpr Cooking kCooking[] = {
        {"cookingChopping", 4}, {"cookingSautee", 1}, {"cookingStirring", 4}, {"cookingTipToes", 4}};
    int32_t pick;
    do {
        // The mask yields 0 to 3, matching the four table entries. Rerolling avoids the same
        // sequence twice running, and the initial -1 excludes nothing.
        pick = int32_t(qzRandomInt() & 3u);
    } while (pick == m_lastCookingAnim);
    m_lastCookingAnim = pick;
    Play(kCooking[pick].sequence, kCooking[pick].loops);
}

void NPCBehaviorShopCook::Update(float dt) {
    m_sound.Update(dt);
    SaveSlotRecord& slot = Slot();
    if (m_waitingForMeal) {
        const int32_t meals = CountMeals();
        // A count of zero means eaten only once the meal has been seen, so m_mealPresent must be
        // set by an earlier frame.
        if (m_mealPresent) {
            if (meals == 0 || ItemPickup::s_stageHealthUpgrade) {
                m_mealPresent = 0;
                // The bit has to be cleared before the next serving, because the serve step below
                // places a platter only while it is clear.
                slot.uDialogueFlags &= ~kMealOnCounterBit;
                // Left set, it would make the next meal count as eaten as soon as it appeared.
                ItemPickup::s_stageHealthUpgrade = false;
                if (slot.uMealsToServe == 0) {
                    m_waitingForMeal = 0;
                    if (m_talk) m_talk->m_interactionDisabled = 0;
                    ChooseDialogue();
                } else {
                    // Further meals skip the cooking sequences: setting m_cooking with the serve
                    // sequence playing leads into the serve branch.
                    Play(kServe, 1);
                    m_cooking = 1;
                    m_waitingForMeal = 0;
                }
            }
        } else if (meals > 0) {
            m_mealPresent = 1;
        }
    }
    if (m_cooking && m_anim && m_anim->IsSequence(kServe)) {
        // The sequence's own property times the platter's appearance. The counter bit doubles as a
        // latch, so a property that stays true for several frames still yields one meal.
        if (m_anim->GetPropertyBool(kServe) && (slot.uDialogueFlags & kMealOnCounterBit) == 0) {
            m_sound.Play(0, kSoundServe);
            PutMeal(kServeX, true);
            slot.uDialogueFlags |= kMealOnCounterBit;
            if (slot.uMealsToServe > 0) --slot.uMealsToServe;
        }
        if (!m_anim->IsPlaying()) {
            m_mealPresent = 0;
            m_waitingForMeal = 1;
            SetLine(kWaitingLine);
            m_cooking = 0;
            m_cookingLoops = 0;
            m_lastCookingAnim = -1;
            if (m_talk) m_talk->m_hold = 0;
            Play("idle", -1);
        }
    } else if (m_cooking) {
        if (m_anim && !m_anim->IsPlaying()) {
            PickCookingAnim();
            // The order itself starts the first sequence with the count at 0, and two more follow
            // as it rises to 2, so three play in full. When the third ends, the sequence just
            // picked is replaced at once by the serve one.
            if (m_cookingLoops < kCookingLoops) {
                ++m_cookingLoops;
            } else {
                m_sound.StopByKey(kSoundCooking, true);
                m_sound.Play(0, kSoundServed);
                if (m_anim) m_anim->m_localOffset.z = 0.0f;
                Play(kServe, 1);
            }
        }
    } else if (!m_waitingForMeal) {
        const uint8_t tickets = uint8_t(CountTickets(slot.uMealTicketCollected));
        if (tickets != m_lastTicketCount) {
            ChooseDialogue();
            m_lastTicketCount = tickets;
        }
        DialogueManager& dialogue = DialogueManager::Get();
        const bool resting = !m_anim || m_anim->IsSequence("idle") || m_anim->IsSequence("celebrate");
        // The answer is acted on only after the talk has closed and while he is idle or
        // celebrating, so another animation isn't cut off.
        if (dialogue.HasTrigger("Yes") && dialogue.IsFinished() && resting) {
            if (m_npc) m_npc->FaceRight();
            if (m_talk) m_talk->m_hold = 1;
            m_cooking = 1;
            PickCookingAnim();
            // Without this the same answer would be taken as a new order once he is free again.
            dialogue.ClearTrigger();
            if (m_anim) m_anim->m_localOffset.z = kCookingDepth;
            for (uint32_t bit = 0; bit < 6; ++bit) {
                const uint32_t ticket = 1u << bit;
                // All outstanding tickets are taken at once. With 0b000111 collected and 0b000001
                // turned in, two meals are added and turned in becomes 0b000111; marking each bit
                // keeps a ticket from paying twice.
                if ((slot.uMealTicketCollected & ticket) && !(slot.uMealTicketTurnedIn & ticket)) {
                    ++slot.uMealsToServe;
                    InventoryChangedFlag = true;
                    slot.uMealTicketTurnedIn |= ticket;
                }
            }
            m_sound.Play(0, kSoundCooking);
        }
    }
}
