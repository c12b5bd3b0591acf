/*
 * Runs a keeper that begins as a tip jar and takes shape at tip level 3, in two variants told
 * apart by m_relicUpgrade. OnStateEnter sets up each state of the machine and OnStateUpdate
 * decides when to leave it. A new tip leads from the jar through filling to a short talk and back,
 * or at level 3 through burst, gathering and forming to the formed keeper. Looking around,
 * dissolving and gone are a separate path for the ending cinema. The donation bits in the save
 * hold the real level, and m_tipLevel is the last one acted on.
 */
#include "towns/NPCBehaviorRelicUpgrade.h"

#include <cmath>
#include <cstdio>

#include "combat/Debris.h"
#include "combat/SparkleComponent.h"
#include "enemies/ShadowKid.h"
#include "heroes/PlagueBombManager.h"
#include "hud/GearItems.h"
#include "hud/RelicUpgradeShop.h"
#include "media/DialogueManager.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzNotificationQueue.h"
#include "qzRandom.h"
#include "qzSoundEvent.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"

namespace {
// The row is the variant, relic upgrade first, and the column the tip level from 0 to 3.
constexpr const char* kJarLines[2][4] = {
    {"curioUpgrade_jar_01", "curioUpgrade_jar_03", "curioUpgrade_jar_04", "curioUpgrade_jar_05"},
    {"armorUpgrade_jar_01", "armorUpgrade_jar_03", "armorUpgrade_jar_04", "armorUpgrade_jar_05"}};

// Tests whether the button is down on player 0's controller, not whether it was just pressed.
// Without an input system or a controller the answer is false.
bool StartHeld() {
    qzInput* input = qzInput::GetIfExists();
    const qzController* controller = input ? input->GetPlayerController(0) : nullptr;
    return controller && controller->GetActionValueByName("start") > 0.0f;
}

void SetPauseAllowed(bool allowed) {
    if (tqWorld* world = tqWorld::TryGet()) world->m_bPauseAllowed = allowed;
}

template <typename F>
void ForEachActivePlayer(F each) {
    for (int32_t i = 0; i < PlayerUtil::GetPlayerCount(); ++i) {
        Player* player = PlayerUtil::GetPlayer(i);
        if (player && player->IsActive()) each(player);
    }
}
}  // namespace

uint32_t NPCBehaviorRelicUpgrade::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorRelicUpgrade::NPCBehaviorRelicUpgrade(NPC* npc, NPCTalkComponent* talk, qzAnimComponent* anim,
                                                 bool relicUpgrade)
    : NPCShopKeeper(npc, talk), m_anim(anim), m_relicUpgrade(relicUpgrade ? 1 : 0) {
    // Read first, because ChooseDialogue and the choice of the starting state below both depend on
    // it.
    m_tipLevel = GetTipLevel();
    if (m_relicUpgrade) {
        m_shop = new RelicUpgradeShop();
        // Without the key the shop keeps its own not-enough-money message.
        const char* noFunds = npc && npc->m_spawnPoint ? npc->m_spawnPoint->GetProperty("shop_nofunds") : nullptr;
        // An empty text is treated like an absent one.
        if (noFunds && *noFunds) m_shop->m_noFundsKey = noFunds;
        m_lastOwned = OwnedValue();
    } else if (m_anim) {
        m_anim->m_localOffset.z = 3.0f;
    }
    ChooseDialogue();
    if (m_relicUpgrade) HideFor(kHiddenCode);
    // A keeper already paid for starts formed, without replaying the burst; during the ending
    // flyby it starts by looking around instead.
    if (m_tipLevel == 3) {
        m_machine.RequestState(qzWorldManager::s_currentState == GAMESTATE_CINEMA_ENDING_FLYBY_START ? kState_LookingAround
                                                                                                   : kState_Formed);
    } else {
        m_machine.RequestState(kState_Jar);
    }
}

NPCBehaviorRelicUpgrade::~NPCBehaviorRelicUpgrade() {
    // The shop belongs to this object. It is null for the other variant, which delete accepts.
    delete m_shop;
    m_sound.StopAll();
}

int32_t NPCBehaviorRelicUpgrade::GetTipLevel() const {
    const uint32_t base = m_relicUpgrade ? 0 : 4;
    // Each variant has three bits of its own, the relic one from bit 0 and the other from bit 4.
    // The highest one set decides: 0x30 shifted by 4 is 3, which gives level 2.
    const uint32_t tips = Slot().uDonation >> base;
    if (tips & 4u) return 3;
    if (tips & 2u) return 2;
    return (tips & 1u) ? 1 : 0;
}

// A count for one player type and a bit mask for the others, so results are fit only for comparing
// with an earlier one.
uint32_t NPCBehaviorRelicUpgrade::OwnedValue() const {
    if (Slot().uPlayerType == PLAYERTYPE_PLAGUE) return PlagueBombManager::CountOwnedParts();
    return Slot().uSubWeaponCollected;
}

qzVec3 NPCBehaviorRelicUpgrade::Home() const { return m_npc ? m_npc->GetPosition() : qzVec3(); }

void NPCBehaviorRelicUpgrade::ChooseDialogue() {
    SaveSlotRecord& slot = Slot();
    const int32_t state = m_machine.GetState();
    // At level 3 the jar lines still apply until the machine reaches the formed state. A negative
    // state leaves the decision to the level alone, which covers the call made in the constructor
    // before a state is requested.
    const bool formed = m_tipLevel == 3 && (state < 0 || state >= kState_Formed);
    if (!formed) {
        int32_t level = 0;
        // Only the talk after a tip uses the line of its level; in the other states before the
        // formed one, column 0 is used.
        if (state == kState_JarTalk) level = m_tipLevel = GetTipLevel();
        SetLine(kJarLines[m_relicUpgrade ? 0 : 1][level]);
        return;
    }
    const uint32_t own = m_relicUpgrade ? kCurioMetFlag : kArmorMetFlag;
    const uint32_t other = m_relicUpgrade ? kArmorMetFlag : kCurioMetFlag;
    // The first meeting has two introductions, depending on whether the other keeper has been met.
    // The flag is set as the line is chosen, so the next call already goes past the introduction.
    if (!(slot.uDialogueFlags & own)) {
        const bool metOther = (slot.uDialogueFlags & other) != 0;
        if (m_relicUpgrade) SetLine(metOther ? "curioUpgrade_intro_02" : "curioUpgrade_intro_01");
        else SetLine(metOther ? "armor_intro_02" : "armor_intro_01");
        slot.uDialogueFlags |= own;
        return;
    }
    if (!m_relicUpgrade) {
        SetLine("armor_01");
        return;
    }
    bool upgradable = false, missing = false;
    // Something to upgrade outranks a missing curio. The complete line needs each slot in the
    // range owned and none of them qualifying.
    for (int32_t curio = RelicUpgradeShop::kFirstSlot; curio <= RelicUpgradeShop::kLastSlot; ++curio) {
        upgradable = upgradable || RelicUpgradeShop::Qualifies(curio);
        missing = missing || !((slot.uSubWeaponCollected >> curio) & 1u);
    }
    SetLine(upgradable ? "curioUpgrade_01" : missing ? "curioUpgrade_out_01" : "curioUpgrade_complete_01");
}

void NPCBehaviorRelicUpgrade::Update(float dt) {
    // Kept for the state handlers, which take no argument, so it must be set before the machine
    // runs.
    m_dt = dt;
    m_machine.Update(dt);
    m_sound.Update(dt);
}

void NPCBehaviorRelicUpgrade::PlayJar() {
    char name[16];
    // The level is part of the sequence name: level 2 plays "tipJar2".
    std::snprintf(name, sizeof(name), "tipJar%d", m_tipLevel);
    if (m_anim) m_anim->Play(name, -1, 1.0f);
}

void NPCBehaviorRelicUpgrade::Shake(float intensity, float seconds) {
    qzEnv* env = m_npc ? m_npc->GetEnv() : nullptr;
    if (env && env->m_camera) env->m_camera->AddShake(intensity, seconds);
}

// The kid joins the root entity's children, not the keeper's. The result is null without an
// environment, so a caller that uses it has to test it.
ShadowKid* NPCBehaviorRelicUpgrade::ThrowKid(const qzVec3& at, const qzVec3& direction, float scale) {
    tqEnv* env = static_cast<tqEnv*>(m_npc->GetEnv());
    if (!env) return nullptr;
    auto* kid = new ShadowKid(env, nullptr, at, direction);
    qzEntity::AddChild(env->GetRootEntity(), kid);
    kid->Launch(scale);
    kid->m_speedScale = kKidSpeed;
    return kid;
}

// A kid from a random point of one of the view's edges, thrown toward the keeper.
void NPCBehaviorRelicUpgrade::SpawnFromEdge() {
    qzEnv* env = m_npc->GetEnv();
    if (!env || !env->m_camera) return;
    const qzBox view = env->m_camera->GetViewRect();
    const qzVec3 c = view.m_centre, h = view.m_halfExtents;
    qzVec3 at;
    // The low two bits pick an edge with equal chance: bottom, top, right or left. One coordinate
    // is fixed to that edge and the other varies around the view's centre by up to kEdgeSpread.
    switch (qzRandomInt() & 3) {
    case 0: at = qzVec3(c.x + qzRandomRange(-kEdgeSpread, kEdgeSpread), c.y - h.y, 0.0f); break;
    case 1: at = qzVec3(c.x + qzRandomRange(-kEdgeSpread, kEdgeSpread), c.y + h.y, 0.0f); break;
    case 2: at = qzVec3(c.x + h.x, c.y + qzRandomRange(-kEdgeSpread, kEdgeSpread), 0.0f); break;
    default: at = qzVec3(c.x - h.x, c.y + qzRandomRange(-kEdgeSpread, kEdgeSpread), 0.0f); break;
    }
    const qzVec3 target = Home() + qzVec3(qzRandomRange(-0.8f, 0.8f), 1.0f, 0.0f);
    // A positive direction faces the kid left: toward a target on its left.
    const float facing = target.x < at.x ? 1.0f : -1.0f;
    if (ShadowKid* kid = ThrowKid(at, qzVec3(facing, 1.0f, 1.0f), 3.0f)) kid->m_target = target;
}

// These kids start around the keeper and face either way at random; unlike those from the edges
// they are given no target.
void NPCBehaviorRelicUpgrade::SpawnAround() {
    const qzVec3 at = Home() + qzVec3(qzRandomRange(-2.0f, 2.0f), qzRandomRange(-2.0f, 4.0f), 0.0f);
    const float sign = (qzRandomInt() & 1) ? 1.0f : -1.0f;
    ThrowKid(at, qzVec3(sign, 1.0f, 1.0f), 1.0f);
}

void NPCBehaviorRelicUpgrade::OnStateEnter() {
    tqEnv* env = m_npc ? static_cast<tqEnv*>(m_npc->GetEnv()) : nullptr;
    switch (m_machine.GetState()) {
    case kState_Jar:
        // Sets the level that the update compares with after a talk; a higher one then means a tip
        // was given.
        m_tipLevel = GetTipLevel();
        ChooseDialogue();
        PlayJar();
        m_talk->m_interactHalfWidth = 4.5f;
        m_talk->m_nearMargin = m_talk->m_farMargin = 0.8f;
        // Talking to the jar must not open a shop; entering the formed state turns this on.
        m_talk->m_shopOnTalk = 0;
        m_talk->m_faceOnTalk = 0;
        break;
    case kState_Filling:
        // Asks for a save at the start of the show, so the tip does not have to wait for it to
        // end.
        if (SaveManager::Exists()) SaveManager::Get()->RequestSave(true);
        ForEachActivePlayer([&](Player* player) {
            player->FaceTowardX(m_npc->GetPosition().x);
            if (player->m_playerType == PLAYERTYPE_VOROZER) player->RequestState(kCoinThrowState);
        });
        m_coinTimer = 0.8f;
        // Cleared here only. A skip made while filling lasts through the burst and the gathering
        // and shortens them as well.
        m_skip = 0;
        break;
    case kState_JarTalk:
        PlayJar();
        ChooseDialogue();
        // Opens the talk without the player asking, so the line has to be chosen before it.
        m_talk->m_startNow = 1;
        break;
    case kState_Burst: {
        // A skipped burst plays at double speed, in step with the halved times in the update.
        if (m_anim) m_anim->Play("tipJarBurst", 1, m_skip ? 2.0f : 1.0f, true);
        Shake(2.0f, 2.0f);
        // Mirrors the starting points with the keeper's facing: the third kid starts 1.7 to the
        // right, or 1.7 to the left when it faces left. The throw directions stay the same.
        const float side = m_npc->IsFacingLeft() ? -1.0f : 1.0f;
        ThrowKid(Home() + qzVec3(-0.7f * side, 1.0f, 0.0f), qzVec3(-1.0f, 1.0f, 1.0f), 1.0f);
        ThrowKid(Home() + qzVec3(0.8f * side, 2.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f), 1.0f);
        ThrowKid(Home() + qzVec3(1.7f * side, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f), 1.0f);
        if (env) Debris::SpawnRandomPieces(env, Home(), side);
        m_sound.Play(0, kSoundBurst1);
        m_sound.Play(0, kSoundBurst2);
        break;
    }
    case kState_Gathering:
        if (m_anim) m_anim->Play("formIntro", -1, 1.0f);
        Shake(6.0f, 3.0f);
        // Lets the first group of kids come on the first update instead of after a delay.
        m_shadowTimer = 0.0f;
        m_sound.Play(0, kSoundGather);
        break;
    case kState_Forming:
        if (m_anim) m_anim->Play("form", 1, 1.0f, true);
        break;
    case kState_Formed:
        m_talk->m_shopOnTalk = 1;
        ChooseDialogue();
        // No state follows the formed one, so a keeper gets this component once.
        if (m_npc) m_npc->AddComponent(new NPCBehaviorIdleVariant(m_talk, m_anim), true);
        if (m_anim) m_anim->Play("idle", -1, 1.0f);
        // Speaks up by itself only when the players have just watched it form; a keeper that began
        // the visit formed waits to be addressed.
        if (m_machine.GetPreviousState() == kState_Forming) m_talk->m_startNow = 1;
        break;
    case kState_LookingAround:
        if (m_anim) m_anim->Play("idleFall", -1, 1.0f, true);
        break;
    case kState_Dissolving:
        if (m_anim) m_anim->Play("unform", 1, 0.6f, true);
        m_shadowTimer = qzRandomRange(0.06f, 0.15f);
        break;
    case kState_Gone:
        if (m_anim) m_anim->SetVisible(false);
        for (int i = 0; i < 5; ++i) SpawnAround();
        break;
    default: break;
    }
    // A step of no time, so the sequence just chosen is taken up without being moved on.
    if (m_anim) m_anim->Update(0.0f);
}

void NPCBehaviorRelicUpgrade::OnStateUpdate() {
    // Undoes the pause lock of the previous update. While a skipped filling goes on, the lock is
    // set again further down, so pausing returns on the first update after that state is left.
    if (m_worldFlagPending) {
        m_worldFlagPending = 0;
        SetPauseAllowed(true);
    }
    const bool talking = m_talk->m_talking;
    // True for the single update in which a talk stops. It is worked out before the switch, so
    // m_wasTalking stays current in states that ignore it.
    const bool talkEnded = m_wasTalking && !talking;
    m_wasTalking = talking ? 1 : 0;
    const float time = m_machine.GetStateTime();
    switch (m_machine.GetState()) {
    case kState_Jar: {
        if (!talkEnded) break;
        const int32_t level = GetTipLevel();
        // An unchanged level means the talk ended without a new tip, and the jar stays as it is.
        if (level == m_tipLevel) break;
        m_tipLevel = level;
        // Input stays off through the filling. It comes back at the end of the jar talk, or below
        // when a skipped filling returns to the jar.
        PlayerUtil::SetAllPlayersInputEnabled(false);
        m_machine.RequestState(kState_Filling);
        break;
    }
    case kState_Filling: {
        m_coinTimer -= m_dt;
        if (m_coinTimer <= 0.0f) {
            qzSoundEventHandle coin = m_sound.Play(0, kSoundCoin);
            if (coin) coin->SetVolume(0.5f);
            // After the first 0.8 seconds the coins sound every 0.05 to 0.1 seconds.
            m_coinTimer = qzRandomRange(0.05f, 0.1f);
        }
        // The button counts only early in the state, but once seen the skip stays on. Pausing is
        // locked because the same button would otherwise be free to pause the game.
        if (m_skip || (time < kSkipWindow && StartHeld())) {
            m_skip = 1;
            m_worldFlagPending = 1;
            SetPauseAllowed(false);
        }
        // Normally the sparkle comes at 0.9 seconds and the state ends after 2; a skip brings both
        // down to 0.2.
        const float first = m_skip ? 0.2f : 0.9f, second = m_skip ? 0.2f : 2.0f;
        if (m_machine.HasStateTimeCrossed(first)) {
            const qzVec3 at = Home() + qzVec3(0.0f, 0.8f, 0.0f);
            m_npc->AddComponent(new SparkleComponent(SparkleComponent::kRestartCount, m_npc->GetEnv(), at.x, at.y, at.z,
                                                     1.2f, 1.2f, 0.0f, 0.0f),
                                true);
            PlayJar();
        }
        if (time > second) {
            // Cuts short the coin throw that players may still be in.
            if (m_skip) ForEachActivePlayer([](Player* player) { player->RequestState(Player::kStateIdle); });
            // Needed again for a late skip: at 0.5 seconds the 0.2 mark is already past, so the
            // branch above does not run and the jar would keep its old look.
            PlayJar();
            if (m_tipLevel == 3) {
                m_machine.RequestState(kState_Burst);
            } else if (m_skip) {
                // A skip passes over the jar talk, whose end would have given input back, so it is
                // done here.
                PlayerUtil::SetAllPlayersInputEnabled(true);
                m_machine.RequestState(kState_Jar);
            } else {
                m_machine.RequestState(kState_JarTalk);
            }
        }
        break;
    }
    case kState_JarTalk:
        if (talkEnded) {
            PlayerUtil::SetAllPlayersInputEnabled(true);
            m_machine.RequestState(kState_Jar);
        }
        break;
    case kState_Burst: {
        // The crack comes halfway and the break at the full time, both halved on a skip to match
        // the faster animation.
        const float t = m_skip ? kBurstTime / 2.0f : kBurstTime;
        if (m_machine.HasStateTimeCrossed(t / 2.0f)) m_sound.Play(0, kSoundCrack);
        if (m_machine.HasStateTimeCrossed(t)) {
            Shake(12.0f, 0.4f);
            if (tqEnv* env = static_cast<tqEnv*>(m_npc->GetEnv())) {
                Debris::SpawnRandomPieces(env, Home() + qzVec3(0.0f, 0.8f, 0.0f), m_npc->IsFacingLeft() ? -1.0f : 1.0f);
            }
            m_sound.Play(0, kSoundBreak1);
            m_sound.Play(0, kSoundBreak2);
        }
        // The state ends with the animation and not at a set time; without an animation it moves
        // on at once.
        if (!m_anim || m_anim->GetLoopsLeft() == 0) {
            const uint32_t tips = Slot().uDonation;
            if ((tips & kCurioFullBit) && (tips & kArmorFirstTipBit)) {
                if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(kPatronAchievement, 0.0f);
            }
            m_machine.RequestState(kState_Gathering);
        }
        break;
    }
    case kState_Gathering:
        if (time < kGatherSpawnTime) {
            m_shadowTimer -= m_dt;
            if (m_shadowTimer <= 0.0f) {
                // Between none and two kids per group, and the next group follows 0.06 to 0.15
                // seconds later. Groups stop at kGatherSpawnTime, before which the state time has
                // to be.
                const uint32_t count = qzRandomInt() % 3;
                for (uint32_t i = 0; i < count; ++i) SpawnFromEdge();
                m_shadowTimer = qzRandomRange(0.06f, 0.15f);
            }
        }
        if (m_machine.HasStateTimeCrossed(2.0f)) m_sound.Play(0, kSoundGathered);
        if (time > (m_skip ? kSkipGatherTime : kGatherTime)) m_machine.RequestState(kState_Forming);
        break;
    case kState_Forming:
        if (!m_anim || m_anim->GetLoopsLeft() == 0) m_machine.RequestState(kState_Formed);
        break;
    case kState_Formed: UpdateFormed(); break;
    case kState_LookingAround: {
        m_shadowTimer -= m_dt;
        if (m_shadowTimer <= 0.0f) {
            // Turns the other way at uneven intervals, which gives the look of searching about.
            m_shadowTimer = qzRandomRange(0.1f, 0.4f);
            m_npc->FlipFacing();
        }
        const qzEnv* env = m_npc->GetEnv();
        // Without a camera its own position stands in, so the distance is 0 and it dissolves as
        // soon as 0.4 seconds have passed.
        const float cameraX = env && env->m_camera ? env->m_camera->GetTarget().x : m_npc->GetPosition().x;
        if (std::fabs(cameraX - m_npc->GetPosition().x) < kDissolveReach && time > 0.4f) {
            m_machine.RequestState(kState_Dissolving);
        }
        break;
    }
    case kState_Dissolving:
        m_shadowTimer -= m_dt;
        if (m_shadowTimer <= 0.0f) {
            m_shadowTimer = qzRandomRange(0.06f, 0.4f);
            SpawnAround();
        }
        if (!m_anim || m_anim->GetLoopsLeft() == 0) m_machine.RequestState(kState_Gone);
        break;
    default: break;
    }
}

void NPCBehaviorRelicUpgrade::UpdateFormed() {
    DialogueManager& dialogue = DialogueManager::Get();
    const bool finished = dialogue.IsFinished();
    // Repeated on each update without a running dialogue, so the next talk already has a line that
    // fits the save.
    if (finished) ChooseDialogue();
    if (m_relicUpgrade) {
        if (finished && dialogue.HasTrigger(kIntroTrigger)) ChooseDialogue();
        // The upgrade shop opens after the line that asked for it has finished. Clearing the
        // trigger keeps it from opening again once closed, and m_hold marks the talk as held
        // meanwhile.
        if (finished && dialogue.HasTrigger(kUpgradeTrigger) && !m_talk->m_hold && m_shop) {
            dialogue.ClearTrigger();
            m_shop->Open();
            m_talk->m_hold = 1;
        }
        if (m_shop) {
            m_shop->Update(m_dt);
            // An idle shop with the talk still held means it has just closed. This test follows
            // Open in the same update, so Open must leave the idle state or the hold would be
            // dropped straight away.
            if (m_shop->GetState() == RelicUpgradeShop::kState_Idle && m_talk->m_hold) {
                InventoryChangedFlag = true;
                m_talk->m_hold = 0;
                ChooseDialogue();
            }
        }
    }
    const bool ownShopOpen = m_talk->m_shop && m_talk->m_shopOpen;
    // Changes made in the keeper's own open shop are noticed together once it closes.
    if (!ownShopOpen && OwnedValue() != m_lastOwned) {
        m_lastOwned = OwnedValue();
        ChooseDialogue();
        InventoryChangedFlag = true;
    }
}

uint32_t NPCBehaviorIdleVariant::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

// The first change comes after 1.25 to 6.25 seconds, and a coin toss picks the starting idle, so
// keepers side by side need not move alike.
NPCBehaviorIdleVariant::NPCBehaviorIdleVariant(NPCTalkComponent* talk, qzAnimComponent* anim)
    : m_talk(talk), m_anim(anim), m_timer(1.25f + 5.0f * qzRandomRange(0.0f, 1.0f)), m_secondIdle((qzRandomInt() & 1) != 0) {
    if (m_anim) m_anim->Play(m_secondIdle ? "idle2" : "idle", -1, 1.0f);
}

void NPCBehaviorIdleVariant::Update(float dt) {
    if (!m_anim) return;
    if (m_timer > 0.0f) m_timer -= dt;
    // "idleFall" is the passage between the two idles. When its one pass ends, the idle chosen
    // beforehand starts and the timer is drawn anew.
    if (m_anim->IsSequence("idleFall")) {
        if (m_anim->GetLoopsLeft() == 0) {
            m_anim->Play(m_secondIdle ? "idle2" : "idle", -1, 1.0f);
            m_timer = qzRandomRange(1.6f, 6.25f);
        }
        return;
    }
    // The timer keeps running during a talk, so a change that fell due in it comes right after.
    if (m_talk && m_talk->m_talking) return;
    if (m_timer <= 0.0f) {
        // Switched before the passage starts, because the branch above reads it when the passage
        // ends.
        m_secondIdle = !m_secondIdle;
        m_anim->Play("idleFall", 1, 1.0f, true);
    }
}
