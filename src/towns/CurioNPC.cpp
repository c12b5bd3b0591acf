/*
 * Runs the keeper of the curio challenges in the hub and in the challenge stages. The challenge
 * index lives in the session, so each newly built keeper reads it, together with the way the stage
 * was entered, to choose his first state. In the hub, ChooseReturnDialogue picks his line from the
 * save record, and a purchase or the console command writes the index and starts the offer or the
 * jump. His toss count is kept in the spawn point in the same way. He also trades gold skulls for
 * money and brings on his bride.
 */
#include "towns/CurioNPC.h"

#include <cstdio>
#include <cstring>

#include "hud/BloodSkulls.h"
#include "hud/RelicHUD.h"
#include "hud/ShopMenu.h"
#include "media/DialogueManager.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "objects/AnimTile.h"
#include "stage/StageLayer.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "towns/SkeletonDancer.h"
#include "qzAnimComponent.h"
#include "qzConsole.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"

namespace {
constexpr int32_t kTransitionOut = 16, kTransitionIn = 13;
constexpr float kOfferTalkAt = 0.5f;
constexpr float kJumpRiseSpeed = 18.0f, kJumpAcross = 4.0f;
constexpr float kJumpWarpAt = 1.2f;
constexpr float kJumpStopAt = 0.666667f;
constexpr int32_t kSoundJump = 198, kSoundSink = 339;

// The keeper's console command, carrying its keeper.
class CurioCommand : public qzConsoleCommand {
public:
    explicit CurioCommand(CurioNPC* keeper) : qzConsoleCommand(CurioNPC::kCommand, nullptr, nullptr), m_keeper(keeper) {}
    void Execute(const qzConsoleArgs& args) override {
        const char* argv[qzConsoleArgs::kMaxArgs] = {};
        for (int32_t i = 0; i < args.argc && i < qzConsoleArgs::kMaxArgs; ++i) argv[i] = args.argv[i];
        m_keeper->OnConsoleChallenge(args.argc, argv);
    }
    CurioNPC* m_keeper;
};

Player* FirstPlayer() { return PlayerUtil::GetPlayer(0); }
}  // namespace

// Returned by reference, so that callers change the session's own value. A value of 0 or more is
// an index into kChallengeNames; the values below say that no challenge is running or how one
// ended.
int32_t& CurioNPC::ChallengeIndex() { return SessionManager::Get()->m_coopRecords[0].m_words[4]; }

int32_t CurioNPC::RespawnKind() {
    RespawnRecord record;
    SessionManager::Get()->GetRespawnPoint(record);
    // The respawn record's facing field carries the kind of entry here, which the constructor
    // compares with kRespawnInChallenge.
    return record.m_facing;
}

SaveSlotRecord& CurioNPC::Record() const { return SaveManager::Get()->GetActiveRecord(); }

int32_t CurioNPC::CountCurios(const SaveSlotRecord& record, bool* somethingToBuy) {
    int32_t owned = 0;
    bool toBuy = false;
    // One completed game lifts the progress conditions, though a curio without a magic cost still
    // does not count as something to buy.
    const bool allUnlocked = record.uGameCompleteCount > 0;
    for (int32_t i = 0; i < kCurioCount; ++i) {
        const RelicSlotRow& row = kRelicSlots[kFirstCurioSlot + i];
        if ((record.uSubWeaponCollected >> (kFirstCurioSlot + i)) & 1u) {
            ++owned;
        } else if (row.magicCost != 0 && (allUnlocked || (row.flags & record.uProgressFlags) == row.flags)) {
            // The row's flags must all be present in the progress flags: a row asking for 0x6 is
            // refused at progress 0x4, since the masked result is 0x4, and a row with no flags
            // passes.
            toBuy = true;
        }
    }
    if (somethingToBuy) *somethingToBuy = toBuy;
    return owned;
}

CurioNPC::CurioNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
                   int32_t layerIndex)
    : NPC("CurioNPC", env, spawnPoint, position, scale, layerIndex, true) {
    m_objectType = OBJECTTYPE_TOWER_HUB_CURIO;
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_cullMode = 2;
    // The first state, from the running challenge and how the stage was entered.
    int32_t& c = ChallengeIndex();
    if (m_talk.m_shop && c >= 0) c = kNone;  // a hub keeper cancels a challenge that never started
    // A finished challenge is tested first, then arrival inside a challenge, then one that is
    // chosen but not yet entered. Changing the order would send a returning keeper to the wrong
    // state.
    if (c <= kWon) {
        m_returned = 1;
        m_stateMachine.RequestState(kState_ReturnHidden);
    } else if (RespawnKind() == kRespawnInChallenge) {
        if (c == kChallengeArmor) {
            m_stateMachine.RequestState(kState_ArmorArrival);
        } else {
            m_stateMachine.RequestState(kState_Challenge);
            // Relics are locked for the ordinary challenges and the dance, but not on the armour
            // path above.
            if (Player* player = FirstPlayer()) player->m_relicsLocked = 1;
        }
    } else if (c >= 0) {
        FaceLeft();
        // He starts unseen here, since the player has not yet arrived by way of the challenge.
        if (m_sprite) m_sprite->SetVisible(false);
        m_stateMachine.RequestState(kState_HiddenArrival);
    } else {
        m_stateMachine.RequestState(kState_Hub);
    }
    if (!m_wanderBody && env && env->m_physicsWorld) {
        // A keeper without a body from the base class gets a box of his own. The sprite and the
        // talk offset are lowered by the same amount, so they stay in line with each other.
        qzPhysicsComponent* body =
            qzPhysicsUtils::CreateBox(env->m_physicsWorld, qzVec3(1.0f, 1.0f, 1.0f), position, this, 2.0f, 0, false);
        body->SetFilter(0, kBodyMask);
        AttachPhysics(body);
        if (m_sprite) m_sprite->m_localOffset.y = -1.0f;
        m_talk.m_animOffsetY = -1.0f;
        m_body = body;
    } else {
        m_body = m_wanderBody;
    }
    ChooseReturnDialogue();
    if (m_talk.m_shop) {
        // Buying a curio here starts its challenge through OnPurchase, so the shop must not hand
        // the item over itself, and it closes to make way for the offer.
        m_talk.m_shop->m_giveOnPurchase = false;
        m_talk.m_shop->m_closeAfterPurchase = true;
        m_talk.m_shop->m_reopen = false;
    }
    // Picks up the count that OnPurchase stored in the spawn point before this keeper was built.
    m_tossCount = int32_t(TossMark());
    if (qzWorldManager::s_currentState == GAMESTATE_CINEMA_ENDING_FLYBY_START) {
        // The ending asks for its walk whatever the challenge index says, and this branch brings
        // on no bride.
        m_stateMachine.RequestState(kState_EndingWalk);
    } else if (((Record().uDialogueFlags & kReunitedFlag) || c == kChallengeDance) && c != kChallengeArmor) {
        SpawnBride();
        // For the dance she is created with him but kept hidden at first.
        if (c == kChallengeDance && GetBride()) GetBride()->SetVisible(false);
    }
    m_command = new CurioCommand(this);
    qzConsole::RegisterCommand(m_command);
}

CurioNPC::~CurioNPC() {
    // The command names this keeper: it goes with him.
    if (m_command) qzConsole::RemoveCommand(m_command);
    // The bride belongs to the level root, which deletes her.
    if (NPC* bride = GetBride()) bride->Kill();
    DeleteTransitions();
    m_sound.StopAll();
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

float& CurioNPC::TossMark() { return m_spawnPoint ? m_spawnPoint->m_objectValues[0] : m_spareTossMark; }

void CurioNPC::DeleteTransitions() {
    for (qzTransitionEffect*& effect : m_transitions) {
        delete effect;
        // Set to null after deletion, so a second call does nothing.
        effect = nullptr;
    }
}

void CurioNPC::Play(const char* sequence, int32_t loops, float speed) {
    if (m_sprite) m_sprite->Play(sequence, loops, speed);
}

void CurioNPC::PlayOnce(const char* sequence, int32_t loops) {
    // Unlike Play, this leaves a sequence that is already showing alone, so repeated calls do not
    // restart it.
    if (m_sprite && !m_sprite->IsSequence(sequence)) m_sprite->Play(sequence, loops, 1.0f, true);
}

bool CurioNPC::Playing(const char* sequence) const { return m_sprite && m_sprite->IsSequence(sequence); }

// A keeper without a sprite counts as ended, so that nothing waits for an animation that cannot
// run.
bool CurioNPC::Ended() const { return !m_sprite || m_sprite->GetLoopsLeft() == 0; }

SkeletonDancer* CurioNPC::GetDancer(int32_t slot) const {
    return slot >= 0 && slot < kDancerCount ? static_cast<SkeletonDancer*>(m_dancers[slot].Get()) : nullptr;
}

void CurioNPC::SpawnBride() {
    // The reference keeps her to one at a time; once it is empty she can be made again.
    if (m_bride.Get()) return;
    tqEnv* env = static_cast<tqEnv*>(GetEnv());
    if (!env) return;
    qzVec3 at = GetPosition() + qzVec3(2.8f, m_sprite ? m_sprite->m_localOffset.y : 0.0f, 0.0f);
    // She stands closer when she is being revived: with the keeper at x = 10 she appears at 11.6
    // instead of 12.8.
    if (GetState() == kState_Revive) at.x = GetPosition().x + 1.6f;
    auto* bride = new NPC(env, nullptr, at, qzVec3(1.0f, 1.0f, 1.0f), m_value0, kBrideBank);
    bride->m_talk.SetOverrideKey("skullChallenge_wife_01", 1);
    if (!bride->m_wanderBody && env->m_physicsWorld) {
        // Made only when the base class gave her no body, so m_brideBody is not set for a bride
        // who already has one.
        m_brideBody = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, at, qzVec3(1.0f, 1.0f, 1.0f), bride, 1.0f, 3,
                                                      true);
        m_brideBody->SetFilter(0, kBodyMask);
        bride->AttachPhysics(m_brideBody);
    }
    if (bride->m_sprite) {
        bride->m_sprite->m_localOffset.y = -1.0f;
        bride->m_sprite->Play(GetState() == kState_Revive ? "skullIdle" : "idle", -1, 1.0f);
        bride->m_sprite->m_localOffset.z = 1.6f;
    }
    bride->m_talk.m_animOffsetY = -1.0f;
    FaceTowardX(at.x);
    bride->m_cullMode = 2;
    bride->m_talk.m_faceOnTalk = 0;
    bride->m_talk.m_interactionDisabled = 0;
    qzEntity::AddChild(env->GetRootEntity(), bride);
    qzEntityRef::Set(&m_bride, bride);
    m_talk.m_playerMustFace = 1;
}

void CurioNPC::SetSkullPileJiggle(bool on) {
    qzEnv* env = GetEnv();
    if (!env || m_skullJiggle == int8_t(on)) return;
    // Stored before the layer is looked up, so a stage without that layer is not searched again
    // for the same setting.
    m_skullJiggle = int8_t(on);
    const int32_t layer = StageLayer::Find(env, kSkullLayer, nullptr);
    if (layer == StageLayer::kNoLayer) return;
    const char* sequence = on ? "skullsJiggle" : "skullsIdle";
    int32_t seen = 0;
    env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (child->m_objectType != OBJECTTYPE_ANIM_TILE || seen >= 20) return;
        // Counted before the layer is compared, so the limit of 20 covers animated tiles of every
        // layer, not just the skulls.
        ++seen;
        auto* tile = static_cast<AnimTile*>(child);
        if (tile->m_layerIndex != layer || !tile->m_pAnim || tile->m_pAnim->IsSequence(sequence)) return;
        tile->m_pAnim->Play(sequence, -1, 1.0f, true);
    });
}

void CurioNPC::ClearAbsorbOrbs() {
    qzEnv* env = GetEnv();
    if (!env) return;
    int32_t seen = 0;
    env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (child->m_objectType != OBJECTTYPE_ABSORB_ORB || seen >= 20) return;
        ++seen;
        child->Kill();
    });
}

void CurioNPC::ChooseReturnDialogue() {
    const SaveSlotRecord& record = Record();
    // Other player types leave here with the talk settings and m_goldSeen untouched.
    if (record.uPlayerType != PLAYERTYPE_VOROZER) return;
    bool somethingToBuy = false;
    const int32_t owned = CountCurios(record, &somethingToBuy);
    const bool reunited = (record.uDialogueFlags & kReunitedFlag) != 0;
    const uint32_t gold = record.uCoinCollectables;
    const char* key;
    // The tests run from the first meeting, through a full collection, to something for sale and
    // finally nothing for sale. Each path also decides whether talking opens the shop, so the line
    // and the shop stay in agreement.
    if (!(record.uDialogueFlags & kMetFlag)) {
        key = "skullReturn_intro_01";
        m_talk.m_shopOnTalk = somethingToBuy && owned < kCurioCount ? 1 : 0;
    } else if (owned >= kCurioCount) {
        m_talk.m_shopOnTalk = 0;
        if (gold > 1) {
            uint32_t shown = gold;
            // Announces the number ExchangeGoldSkulls will really take: with 5 gold skulls, enough
            // blood skulls and no reunion yet, one is held back and the line says 4.
            if (CountBloodSkulls(record) >= kBloodSkullsToRevive && !reunited) shown -= 1;
            g_dialogueNumber = int32_t(shown);
            key = reunited ? "skullReturnReunited_gold_multi_01" : "skullReturn_gold_multi_01";
            Play("excited");
        } else if (gold == 1) {
            key = reunited ? "skullReturnReunited_gold_01" : "skullReturn_gold_01";
            Play("excited");
        } else if (record.uDialogueFlags & kArmorDoneFlag) {
            key = "skullChallenge_completed";
        } else if (reunited) {
            key = "skullChallenge_findMore_01";
        } else {
            key = "skullReturn_curio_out_01";
        }
    } else if (somethingToBuy) {
        key = "skullReturn_01";
        m_talk.m_shopOnTalk = 1;
    } else {
        key = "skullReturn_out_01";
        m_talk.m_shopOnTalk = 0;
    }
    m_talk.SetOverrideKey(key, 1);
    m_goldSeen = gold;
}

qzVec3 CurioNPC::GetChallengeMarker(int32_t markerType, int32_t challengeIndex) const {
    // Both indices are checked before they reach the name arrays. A bad one gives the zero vector,
    // the same answer as a marker that is not found.
    if (markerType < 0 || markerType >= kMarkerTypeCount || challengeIndex < 0 || challengeIndex >= kChallengeCount) {
        return qzVec3();
    }
    char name[64];
    std::snprintf(name, sizeof(name), "%s_%s_%s", "cc", kChallengeNames[challengeIndex], kMarkerNames[markerType]);
    qzVec3 at;
    const tqEnv* env = static_cast<const tqEnv*>(GetEnv());
    if (env && env->m_pSpawnManager) env->m_pSpawnManager->GetNamedPointPosition(name, at);
    // The position stays zero when the lookup finds nothing, so a marker placed exactly at the
    // origin would be reported as missing too.
    if (at == qzVec3()) qzConsole::Printf("Curio Challenge Marker Not Found: %s\n", name);
    return at;
}

void CurioNPC::OnPurchase(int32_t itemId) {
    const int32_t index = itemId - kFirstCurioItem;
    // Only the curios' own challenges: the dance and the armour are never sold, and nothing past them exists.
    if (index < 0 || index >= kCurioCount) return;
    // The item's offset from the first curio is the challenge index: the third curio item gives 2.
    ChallengeIndex() = index;
    RequestState(kState_Offer);
    const int16_t slot = GetRelicSlot(itemId);
    if (slot > 0 && slot < kRelicSlotCount) {
        m_tossCount = int32_t(kRelicSlots[slot].price);
        // The price becomes the number of skulls to toss and is stored in the spawn point as well,
        // so a keeper built afterwards can read it back.
        TossMark() = float(m_tossCount);
    }
    DialogueManager::Get().ClearTrigger();
    m_talk.m_shopOnTalk = 0;
}

void CurioNPC::ExchangeGoldSkulls() {
    qzSoundManager::Get().GetScene(0)->Play(kSoundGold);
    SaveSlotRecord& record = Record();
    const uint32_t gold = record.uCoinCollectables;
    const bool reunited = (record.uDialogueFlags & kReunitedFlag) != 0;
    m_tossCount = int32_t(gold);
    // Must match the sum in ChooseReturnDialogue: 5 gold skulls become 4 tossed and 1 kept while
    // the revival is still ahead, otherwise 5 tossed and none kept.
    if (gold > 1 && CountBloodSkulls(record) >= kBloodSkullsToRevive && !reunited) {
        m_tossCount = int32_t(gold) - 1;
        record.uCoinCollectables = 1;
    } else {
        record.uCoinCollectables = 0;
    }
    // Pays for the tossed skulls only; one that was kept back earns nothing yet.
    if (Player* player = FirstPlayer()) player->AddMoney(uint32_t(m_tossCount) * kGoldSkullValue, true, false, false, false);
    // Runs after the record has changed, so the next line is chosen from what is left.
    ChooseReturnDialogue();
    DialogueManager::Get().ClearTrigger();
    RequestState(kState_SkullReturn);
}

void CurioNPC::OnConsoleChallenge(int32_t argc, const char* const* argv) {
    if (argc < 2) {
        qzConsole::Printf("Challenge name parameter expected. Options include:\n");
        for (const char* name : kChallengeNames) qzConsole::Printf("%s", name);
        return;
    }
    // Challenges can be started by command only from the hub state; in any other the command is
    // ignored.
    if (GetState() != kState_Hub) return;
    for (int32_t i = 0; i < kChallengeCount; ++i) {
        if (std::strcmp(argv[1], kChallengeNames[i]) != 0) continue;
        qzConsole::Printf("Starting Curio Challenge\n");
        ChallengeIndex() = i;
        // The dance and the challenges after it have no offer and go straight to the jump, which
        // relies on their standing after the curios in kChallengeNames.
        RequestState(i >= kChallengeDance ? kState_JumpIn : kState_Offer);
        return;
    }
    if (std::strcmp(argv[1], "return") == 0) m_stateMachine.RequestState(18);
}
