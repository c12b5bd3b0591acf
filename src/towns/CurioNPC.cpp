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
#include "tables/ObjectType.h"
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

void LockPlayer(Player* player) {
    if (player) player->SetInputEnabled(false);
}
}  // namespace

int32_t& CurioNPC::ChallengeIndex() { return SessionManager::Get()->m_coopRecords[0].m_words[4]; }

int32_t CurioNPC::RespawnKind() {
    RespawnRecord record;
    SessionManager::Get()->GetRespawnPoint(record);
    return record.m_facing;
}

SaveSlotRecord& CurioNPC::Record() const { return SaveManager::Get()->GetActiveRecord(); }

int32_t CurioNPC::CountCurios(const SaveSlotRecord& record, bool* somethingToBuy) {
    int32_t owned = 0;
    bool toBuy = false;
    const bool allUnlocked = record.uGameCompleteCount > 0;
    for (int32_t i = 0; i < kCurioCount; ++i) {
        const RelicSlotRow& row = kRelicSlots[kFirstCurioSlot + i];
        if ((record.uSubWeaponCollected >> (kFirstCurioSlot + i)) & 1u) {
            ++owned;
        } else if (row.magicCost != 0 && (allUnlocked || (row.flags & record.uProgressFlags) == row.flags)) {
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
    if (c <= kWon) {
        m_returned = 1;
        m_stateMachine.RequestState(kState_Hub);
    } else {
        m_stateMachine.RequestState(kState_Hub);
    }
    if (!m_wanderBody && env && env->m_physicsWorld) {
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
        m_talk.m_shop->m_giveOnPurchase = false;
        m_talk.m_shop->m_closeAfterPurchase = true;
        m_talk.m_shop->m_reopen = false;
    }
    m_tossCount = int32_t(TossMark());
    m_command = new CurioCommand(this);
    qzConsole::RegisterCommand(m_command);
}

CurioNPC::~CurioNPC() {
    // The command names this keeper: it goes with him.
    if (m_command) qzConsole::RemoveCommand(m_command);
    DeleteTransitions();
    m_sound.StopAll();
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

float& CurioNPC::TossMark() { return m_spawnPoint ? m_spawnPoint->m_objectValues[0] : m_spareTossMark; }

void CurioNPC::DeleteTransitions() {
    for (qzTransitionEffect*& effect : m_transitions) {
        delete effect;
        effect = nullptr;
    }
}

void CurioNPC::Play(const char* sequence, int32_t loops) {
    if (m_sprite) m_sprite->Play(sequence, loops, 1.0f);
}

bool CurioNPC::Playing(const char* sequence) const { return m_sprite && m_sprite->IsSequence(sequence); }

void CurioNPC::ChooseReturnDialogue() {
    const SaveSlotRecord& record = Record();
    if (record.uPlayerType != PLAYERTYPE_VOROZER) return;
    bool somethingToBuy = false;
    const int32_t owned = CountCurios(record, &somethingToBuy);
    const bool reunited = (record.uDialogueFlags & kReunitedFlag) != 0;
    const uint32_t gold = record.uCoinCollectables;
    const char* key;
    if (!(record.uDialogueFlags & kMetFlag)) {
        key = "skullReturn_intro_01";
        m_talk.m_shopOnTalk = somethingToBuy && owned < kCurioCount ? 1 : 0;
    } else if (owned >= kCurioCount) {
        m_talk.m_shopOnTalk = 0;
        if (gold > 1) {
            uint32_t shown = gold;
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
    if (markerType < 0 || markerType >= kMarkerTypeCount || challengeIndex < 0 || challengeIndex >= kChallengeCount) {
        return qzVec3();
    }
    char name[64];
    std::snprintf(name, sizeof(name), "%s_%s_%s", "cc", kChallengeNames[challengeIndex], kMarkerNames[markerType]);
    qzVec3 at;
    const tqEnv* env = static_cast<const tqEnv*>(GetEnv());
    if (env && env->m_pSpawnManager) env->m_pSpawnManager->GetNamedPointPosition(name, at);
    if (at == qzVec3()) qzConsole::Printf("Curio Challenge Marker Not Found: %s\n", name);
    return at;
}

void CurioNPC::OnPurchase(int32_t itemId) {
    const int32_t index = itemId - kFirstCurioItem;
    // Only the curios' own challenges: the dance and the armour are never sold, and nothing past them exists.
    if (index < 0 || index >= kCurioCount) return;
    ChallengeIndex() = index;
    RequestState(kState_Offer);
    const int16_t slot = GetRelicSlot(itemId);
    if (slot > 0 && slot < kRelicSlotCount) {
        m_tossCount = int32_t(kRelicSlots[slot].price);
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
    if (gold > 1 && CountBloodSkulls(record) >= kBloodSkullsToRevive && !reunited) {
        m_tossCount = int32_t(gold) - 1;
        record.uCoinCollectables = 1;
    } else {
        record.uCoinCollectables = 0;
    }
    if (Player* player = FirstPlayer()) player->AddMoney(uint32_t(m_tossCount) * kGoldSkullValue, true, false, false, false);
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
    if (GetState() != kState_Hub) return;
    for (int32_t i = 0; i < kChallengeCount; ++i) {
        if (std::strcmp(argv[1], kChallengeNames[i]) != 0) continue;
        qzConsole::Printf("Starting Curio Challenge\n");
        ChallengeIndex() = i;
        RequestState(i >= kChallengeDance ? kState_JumpIn : kState_Offer);
        return;
    }
    if (std::strcmp(argv[1], "return") == 0) m_stateMachine.RequestState(18);
}

void CurioNPC::OnStateEnter() {
    Player* player = FirstPlayer();
    switch (GetState()) {
        case kState_Hub:
            ChooseReturnDialogue();
            m_talk.m_playersTurnInstead = 0;
            m_talk.m_hold = 0;
            m_talk.m_interactionDisabled = 0;
            if (m_stateMachine.GetPreviousState() == kState_SkullReturn) {
                FaceLeft();
                if (player) player->SetInputEnabled(true);
            } else if (m_stateMachine.GetPreviousState() == kState_Toss) {
                FaceLeft();
            }
            if (Record().uGameCompleteCount == 0 &&
                (Record().uProgressFlags & 0xFFFu) != (Record().uProgressFlagsRecruitReward & 0xFFFu)) {
                Play("excited");
            } else if (!Playing("excited")) {
                Play("idle");
            }
            break;
        case kState_SkullReturn:
            LockPlayer(player);
            [[fallthrough]];
        case kState_Toss:
            m_talk.m_hold = 1;
            m_talk.m_interactionDisabled = 1;
            FaceRight();
            Play("idleSkull");
            break;
        case kState_Offer:
            m_talk.m_hold = 1;
            LockPlayer(player);
            if (player) {
                player->FaceTowardX(GetPosition().x);
                FaceTowardX(player->GetPosition().x);
            }
            m_talk.m_shopOnTalk = 0;
            break;
        case kState_JumpIn:
            m_sound.Play(0, kSoundJump);
            Play("jumpRise");
            if (m_body) m_body->SetVelocity(qzVec3(kJumpAcross, kJumpRiseSpeed, 0.0f));
            m_talk.m_playersTurnInstead = 1;
            m_talk.m_hold = 1;
            LockPlayer(player);
            if (player) {
                player->FaceTowardX(GetPosition().x);
                FaceTowardX(player->GetPosition().x);
            }
            m_talk.m_shopOnTalk = 0;
            break;
        case kState_Warp:
            m_transitionSlot = 0;
            DeleteTransitions();
            m_transitions[0] = new qzTransitionEffect(kTransitionOut, kWarpTime, 0.0f);
            m_transitions[1] = new qzTransitionEffect(kTransitionIn, kWarpTime, 0.0f);
            m_talk.m_hold = 0;
            break;
        default: break;
    }
}

void CurioNPC::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    SaveSlotRecord& record = Record();
    DialogueManager& dialogue = DialogueManager::Get();
    switch (GetState()) {
        case kState_Hub: {
            if (m_talk.m_talking) {
                Play("idle");
                record.uProgressFlagsRecruitReward = record.uProgressFlags;
            }
            if (m_talk.m_shop && m_talk.m_shop->GetPurchasedItem() != 0) {
                OnPurchase(m_talk.m_shop->GetPurchasedItem());
                return;
            }
            if (dialogue.GetTrigger() && dialogue.IsFinished()) {
                if (dialogue.HasTrigger("introOver")) {
                    record.uDialogueFlags |= kMetFlag;
                    ChooseReturnDialogue();
                    dialogue.ClearTrigger();
                    record.uProgressFlagsRecruitReward = record.uProgressFlags;
                } else if (dialogue.HasTrigger("skullGold")) {
                    ExchangeGoldSkulls();
                } else if (dialogue.HasTrigger("dance")) {
                    dialogue.ClearTrigger();
                    ChallengeIndex() = kChallengeDance;
                    RequestState(kState_JumpIn);
                }
            } else if (!m_talk.m_talking && !m_talk.m_shopOpen && record.uCoinCollectables != m_goldSeen) {
                ChooseReturnDialogue();
            }
            if (m_talkDelay > 0.0f) {
                m_talkDelay -= dt;
                if (m_talkDelay <= 0.0f) ChooseReturnDialogue();
            }
            break;
        }
        case kState_SkullReturn:
        case kState_Toss:
            if (GetState() == kState_SkullReturn && m_stateMachine.HasStateTimeCrossed(1.0f)) {
                StartNPCDialogue(&m_talk, (record.uDialogueFlags & kReunitedFlag) ? "skullReturnReunited_post_01"
                                                                                  : "skullReturn_post_01",
                                 true);
            }
            if (m_stateMachine.GetStateTime() > 1.1f && (dialogue.IsFinished() || GetState() == kState_Toss)) {
                if (Playing("idleSkull")) Play("toss", 7);
                if (Playing("toss") && m_sprite->GetLoopsLeft() == 0) {
                    if (FirstPlayer()) FirstPlayer()->SetInputEnabled(true);
                    RequestState(kState_Hub);
                }
                if (!m_sprite) RequestState(kState_Hub);
            }
            break;
        case kState_Offer:
            if (m_stateMachine.HasStateTimeCrossed(kOfferTalkAt)) StartNPCDialogue(&m_talk, "skullChallenge_warpToChallenge", true);
            if (m_stateMachine.GetStateTime() > kOfferTalkAt && dialogue.IsFinished()) RequestState(kState_JumpIn);
            break;
        case kState_JumpIn:
            if (m_stateMachine.HasStateTimeCrossed(0.1f) && m_body) m_body->SetFilter(0, 0);
            if (m_stateMachine.HasStateTimeCrossed(kJumpStopAt) && m_body) m_body->SetVelocityX(0.0f);
            if (m_body && m_body->GetLinearVelocity().y <= 4.0f) Play("jumpFall");
            if (m_stateMachine.GetStateTime() > kJumpWarpAt) {
                m_sound.Play(0, kSoundSink);
                RequestState(kState_Warp);
            }
            break;
        case kState_Warp: {
            qzTransitionEffect* effect = m_transitions[m_transitionSlot];
            if (effect) {
                effect->Update(dt);
                if (!effect->IsDone()) break;
                delete effect;
                m_transitions[m_transitionSlot] = nullptr;
            }
            if (m_transitionSlot == 1) {
                MarkDead();
                break;
            }
            m_transitionSlot = 1;
            if (m_transitions[1]) m_transitions[1]->Update(dt);
            Player* player = FirstPlayer();
            const qzVec3 start = GetChallengeMarker(kMarkerStart, ChallengeIndex());
            FaceRight();
            if (m_sprite) m_sprite->SetVisible(false);
            if (m_body) {
                m_body->SetFilter(0, kBodyMask);
                m_body->SetVelocity(qzVec3());
            }
            if (player) {
                player->FaceRight();
                LockPlayer(player);
            }
            if (!(start == qzVec3())) {
                SetPosition(start);
                if (m_body) m_body->SetPosition(start);
                if (player) {
                    const float half = player->GetBody() ? player->GetBody()->GetHalfExtents().y : 0.0f;
                    player->SetPosition(start.x, start.y + half, start.z, true);
                }
            }
            Play("idle");
            break;
        }
        default: break;
    }
}

void CurioNPC::OnStateExit() {
    const int32_t left = m_stateMachine.GetPreviousState();
    if (left == kState_Warp) DeleteTransitions();
}
