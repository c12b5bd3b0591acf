/*
 * Runs the boss's life around his fight: waiting as a townsperson, the intro, the visits after his
 * defeat and his two credits appearances. The constructor picks the first state from the spawn
 * node's properties, the node's first object value and the save slot's flags. OnStateEnter and
 * OnStateUpdate handle the states named here and pass the rest to the fight code, then to Enemy.
 * That node value tells which visit is next, and it must change together with the node's position,
 * because a later build starts from both.
 */
#include "bosses/HatOstrelBoss.h"

#include <algorithm>

#include "media/DialogueManager.h"
#include "objects/CatapultWarp.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "save/SaveManager.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzNotificationQueue.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace hat_ostrel_boss {
constexpr float kDepth = 2.0f;
constexpr float kGravity = -96.0f;
// Half extents for the body when the sprite bank has no world_collision rectangle.
const qzVec3 kFallbackHalf(1.2f, 1.6f, 0.5f);
constexpr int32_t kAlchemist = 1, kCrowned = 3;
constexpr int32_t kChallengeMode = 3;
constexpr float kIntroTalkDelay = 2.0f;
constexpr float kIntroRetarget = 10.0f;
constexpr float kExitNudge = 0.1f;
// Where the node goes after each post-defeat visit (by the visit's value): first placed off its fight spot,
// then moved along; after the third it is spent.
const qzVec3 kFirstVisitOffset(11.2f, 9.6f, 0.0f);
// These moves add up. A node at (100, 50) goes to (111.2, 59.6) on defeat, to (130.4, 72.4) after
// the first visit and to (111.2, 91.6) after the second.
const qzVec3 kSecondVisitMove(19.2f, 12.8f, 0.0f);
const qzVec3 kThirdVisitMove(-19.2f, 19.2f, 0.0f);
// Indexed by SepiaCount while it is below 3; from 3 upwards the boss is ready and no line is
// looked up.
const char* const kNpcLines[3] = {"NPC_Hat_01", "NPC_Hat_02", "NPC_Hat_03"};
const char* const kPostDefeatLines[3] = {"Hat_PostDefeat_1_01", "Hat_PostDefeat_2_01", "Hat_PostDefeat_3_01"};
constexpr float kHopOffSpeed = 20.0f, kHopOffRiseLow = 15.0f, kHopOffRiseHigh = 20.0f;
constexpr float kWindowBreakQuicken = 0.5f, kWindowBreakSpeed = 3.0f, kWindowBreakLeave = 2.25f;
constexpr float kCreditsSummon = 11.0f;

// Looks up the active record on each call and returns a reference to it, so flags are read as they
// stand now.
SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }
int32_t HeroType() { return int32_t(PlayerSave::ActiveSlot().uPlayerType); }
bool AlchemistAfterArmory() {
    return HeroType() == kAlchemist && (Slot().uDialogueFlags & HatOstrelBoss::kArmoryWonBit) != 0;
}
}  // namespace hat_ostrel_boss
namespace hob = hat_ostrel_boss;

// Order matters here: the sprite comes before the body, combat and talk set-up that use it, and
// the home position is taken after any shift. The state requested early on can be replaced at the
// end, when the node's value calls for a visit.
HatOstrelBoss::HatOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("HatOstrelBoss", env, spawnPoint, position) {
    m_objectType = kObjectType;
    // A boss beaten here is not rebuilt on a fresh visit; his node then reads 0 (or he has none).
    if (qzWorldManager::s_currentState == GAMESTATE_ARMORER && (hob::Slot().uMapEncounterFlags & kBeatenBit) &&
        NodeValue() <= 0.0f) {
        // Leaves before a sprite, body or talk component exists. The dead flag makes OnStateUpdate
        // return at once, and the destructor recognises this case by the null m_pTalk.
        m_flags |= kEntityFlag_Dead;
        return;
    }
    m_dropsEssence = false;
    m_stateAfterDialogue = kStateSummonHats;
    // The window break is tested first, so a node with both properties gets that scene.
    if (spawnPoint && spawnPoint->GetProperty("creditsWindowBreak")) {
        m_bWindowBreak = true;
    } else if (spawnPoint && spawnPoint->GetProperty("credits")) {
        m_bCreditsMode = true;
    }
    if (m_bWindowBreak || m_bCreditsMode) {
        m_stateMachine.RequestState(kStateCreditsIdle);
        m_cullMode = 0;
        FaceLeft();
    } else {
        m_stateMachine.RequestState(kStateNpcIdle);
    }

    const char* bank = m_bWindowBreak ? kWindowBreakBank : BodySwap::GetAnimBankPath(0, kBankRow);
    // Falls back to the default bank when the chosen one is unnamed or not in the data. The
    // default may be absent too, hence the second test below.
    if (!bank || !qzFileReader::IsInData(bank)) bank = kBank;
    const bool banked = qzFileReader::IsInData(bank);
    if (banked) {
        AddWorldAnim(bank, hob::kDepth);
        m_pAnim->Play("idle", -1, 1.0f);
    } else {
        // Without any bank an empty sprite component is still created, because the code below uses
        // m_pAnim without a null check.
        m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, hob::kDepth);
        m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        AddComponent(m_pAnim, true);
    }
    qzPhysicsCharacter* body;
    if (banked && m_pAnim->FindPropertyByName("world_collision")) {
        body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld,
                                                  nullptr, 3.0f, 0);
    } else {
        body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, hob::kFallbackHalf, this, 3.0f, 0, true);
    }
    body->m_primaryFriction = 1.0f;
    body->SetFilter(kCategory, kMask);
    body->m_gravity.y = hob::kGravity;
    body->m_pContactListener = this;
    m_pBody = body;
    AttachPhysics(body);
    SetPosition(position);

    m_combat.Init(env, m_pAnim, env->m_bTwoPlayer ? kTwoPlayerHealth : kHealth, 0, 5);
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);
    m_combat.SetAttack(kHatBodyHit);
    m_combat.SetAttackBoxCount(2);  // the body's box and the blade's
    // Attacks start switched off, so the boss does no harm by contact while he waits or talks.
    m_combat.SetAttackActive(false);
    m_knockback.m_pPhysics = body;
    m_knockback.m_pEnv = env;
    m_knockback.m_decay = 0.5f;
    AddComponent(&m_knockback, false);
    m_enemyFlags |= kFlags;
    m_deathFlash.Attach(this, hob::HeroType());

    const bool challenge = env->m_mode == hob::kChallengeMode;
    // The alchemist who has not yet won the armory gets no shift and keeps the node's own spot;
    // challenge mode is exempt from this.
    const bool alchemistBeforeArmory =
        hob::HeroType() == hob::kAlchemist && !(hob::Slot().uDialogueFlags & kArmoryWonBit) && !challenge;
    if (!m_bCreditsMode && !m_bWindowBreak && !alchemistBeforeArmory) {
        if ((hob::Slot().uDialogueFlags & kIntroSeenBit) || challenge) {
            m_bMetBefore = true;
            // The shift applies while the node is still at the fight spot. With a value of 1 or
            // more the node has already been moved for a visit, and shifting would misplace him.
            if (NodeValue() <= 0.0f) SetPosition(GetPosition() - qzVec3(kMetShift, 0.0f, 0.0f));
        } else if (hob::AlchemistAfterArmory()) {
            SetPosition(GetPosition() - qzVec3(kMetShift, 0.0f, 0.0f));
        }
    }
    // Taken after the shift above, so home is where he really stands.
    m_homePos = GetPosition();
    m_pTalk = new NPCTalkComponent();
    m_pTalk->Setup(m_pAnim, this, nullptr);
    m_pTalk->m_animOffsetY = m_pAnim->m_localOffset.y;
    AddComponent(m_pTalk, true);
    ApplyChallengeHealth();
    CreateCharacter();

    // A value of 1 or more means a visit is due, and this replaces the idle state requested
    // earlier. The alchemist past the armory gets no visits, so the boss is removed instead.
    if (!m_bCreditsMode && !m_bWindowBreak && NodeValue() >= 1.0f) {
        if (hob::AlchemistAfterArmory()) {
            m_flags |= kEntityFlag_Dead;
        } else {
            m_stateMachine.RequestState(kStatePostDefeatTalk);
        }
    }
}

// Hats still held are flagged dead so that they do not outlast the boss.
HatOstrelBoss::~HatOstrelBoss() {
    for (qzEntityRef& hat : m_hats) {
        if (qzEntity* held = hat.Get()) held->m_flags |= kEntityFlag_Dead;
    }
    if (!m_pTalk) return;  // a boss not rebuilt attached neither
    RemoveComponent(&m_deathFlash);
    RemoveComponent(&m_knockback);
}

// Without a spawn point this reads 0, the same as a node that has no visit pending.
float HatOstrelBoss::NodeValue() const { return m_spawnPoint ? m_spawnPoint->m_objectValues[0] : 0.0f; }

// Counts how many of the kSepiaBits are set in the save. UpdateNpcIdle picks his line from 0 to 2
// and treats 3 or more as ready, so the 4 given to the alchemist passes at once.
int32_t HatOstrelBoss::SepiaCount() {
    const uint32_t flags = hob::Slot().uDialogueFlags;
    int32_t count = 0;
    for (uint32_t bit : kSepiaBits) count += (flags & bit) ? 1 : 0;
    // The alchemist past the armory is ready at once (no stage here is entered by catapult).
    if (hob::AlchemistAfterArmory()) count = 4;
    return count;
}

void HatOstrelBoss::SetGravity(float g) {
    if (qzPhysicsCharacter* body = m_pBody ? m_pBody->AsCharacter() : nullptr) body->m_gravity.y = g;
}

// Against the alchemist, two moments override the usual answer whatever the hit is: a hat grab
// more than 0.8 seconds in, and summoning while there are hats. Everything else goes to Enemy.
uint32_t HatOstrelBoss::GetHitResponse(const HitInfo& hit) {
    if (hob::HeroType() == hob::kAlchemist) {
        const int32_t state = GetState();
        const float t = m_stateMachine.GetStateTime();
        if ((state == kStateGrabHat && t > 0.8f) || (state == kStateSummonHats && m_hatCount > 0)) return 2;
    }
    return Enemy::GetHitResponse(hit);
}

// Only the crowned hero meeting him for the first time goes through the dialogue state; everyone
// else goes straight to the summoning.
int32_t HatOstrelBoss::IntroNextState() const {
    return hob::HeroType() == hob::kCrowned && !m_bMetBefore ? int32_t(kStateDialogue) : int32_t(kStateSummonHats);
}

void HatOstrelBoss::OnStateEnter() {
    const int32_t state = GetState();
    switch (state) {
        case kStateNpcIdle: SetGravity(0.0f); break;
        case kStateIntroWalk:
            PlayerUtil::DisableAllPlayersInput();
            PlayerUtil::TurnAllPlayersToward(this);
            break;
        case kStatePostDefeatTalk: EnterPostDefeatTalk(); break;
        case kStateCaneRise: {
            SetGravity(hob::kGravity);
            Play("fancyCaneBounceRise", -1);
            // One state serves three jumps. The credits exit is tested first, then the ordinary
            // bounce in the fight, and what remains is a departure with a scripted velocity.
            if (m_bExitRun) {
                FaceRight();
                SetVelocity(hob::kHopOffSpeed, qzRandomRange(hob::kHopOffRiseLow, hob::kHopOffRiseHigh));
                break;
            }
            if (!m_bDeparting) {
                EnterCaneRise(m_stateMachine.GetPreviousState());
                break;
            }
            PlayerUtil::DisableAllPlayersInput();
            // Each visit leaves its own way: the first up and right, the second back left, the last low right.
            const float value = NodeValue();
            qzVec3 velocity(20.0f, qzRandomRange(35.0f, 40.0f), 0.0f);
            if (value == 2.0f) velocity = qzVec3(-10.0f, 20.0f, 0.0f);
            if (value != 1.0f && value != 2.0f) velocity = qzVec3(10.0f, 30.0f, 0.0f);
            // A departure straight from the fight has had no talk yet, so this replaces whichever
            // velocity the node value chose. With a value of 0 the (10, 30) picked above becomes
            // 20 across and 15 to 20 up.
            if (!m_bPostTalkStarted) {  // from the fight
                velocity = qzVec3(hob::kHopOffSpeed, qzRandomRange(hob::kHopOffRiseLow, hob::kHopOffRiseHigh), 0.0f);
            }
            if (velocity.x < 0.0f) {
                FaceLeft();
            } else {
                FaceRight();
            }
            if (m_pBody) m_pBody->AsCharacter()->SetVelocity(velocity.x, velocity.y, 0.0f);
            break;
        }
        case kStateLaunched:
            Play("fancyCaneBounceWall", -1);
            // The catapult flings him clear of everything.
            if (m_pBody) m_pBody->SetFilter(0, 0);
            // With no gravity and equal speeds across and up, he leaves in a straight diagonal
            // line.
            SetGravity(0.0f);
            SetVelocity(FacingSign() * kLaunchSpeed, kLaunchSpeed);
            break;
        case kStateCreditsIdle: Play(m_bWindowBreak ? "fancyIdle" : "idle", -1); break;
        case kStateCreditsMilitaryIdle: Play("militaryIdle", -1); break;
        default:
            // The fight code gets the first chance at a state, and Enemy's handling runs only if
            // it declines.
            if (!EnterFightState(state, m_stateMachine.GetPreviousState())) Enemy::OnStateEnter();
            break;
    }
}

void HatOstrelBoss::OnStateUpdate() {
    if (IsDead()) return;
    // Without a camera he counts as in view, so neither exit below is triggered by a missing
    // camera.
    const bool inView = !m_env->m_camera || m_env->m_camera->IsRectInView(GetPosition(), 1.0f, 1.0f);
    if (m_bExitRun) {
        // A wall on his right would stop him leaving the screen, so he is pushed 0.1 to the right
        // on each update while he touches it.
        if (m_pBody && m_pBody->IsTouchingSide(false)) SetPosition(GetPosition() + qzVec3(hob::kExitNudge, 0.0f, 0.0f));
        if (!inView) {
            m_flags |= kEntityFlag_Dead;
            return;
        }
    }
    if (m_bDeparting && m_hiddenLayerY < 0.0f) {
        // The hidden layer rises from its negative height while he departs, and stops at exactly
        // 0.
        m_hiddenLayerY = std::min(0.0f, m_hiddenLayerY + kHiddenLayerSpeed * m_frameDt);
        PlaceHiddenLayer();
    }
    if (m_bDeparting && m_bPostTalkStarted && m_pBody && m_pBody->IsTouchingSide(false)) {
        SetPosition(GetPosition() + qzVec3(hob::kExitNudge, 0.0f, 0.0f));
    }
    // Once he is off screen the departure is over. After a fight the alchemist gets control back
    // and the boss is removed; otherwise the talk state is entered, which either opens the first
    // visit or closes the current one.
    if (m_bDeparting && !inView) {
        m_bDeparting = false;
        if (!m_bPostTalkStarted && hob::HeroType() == hob::kAlchemist) {
            PlayerUtil::SetAllPlayersInputEnabled(true);
            m_flags |= kEntityFlag_Dead;
        } else {
            RequestState(kStatePostDefeatTalk);
        }
        return;
    }
    // Waits for the talk to really begin, then clears the flag so the other players are picked up
    // once. The first player, index 0, is left alone because the loop starts at 1.
    if (m_bHoldOtherPlayers && m_pTalk && m_pTalk->m_talking) {
        m_bHoldOtherPlayers = false;
        for (int32_t i = 1; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
            if (Player* player = PlayerUtil::GetPlayerActive(i)) player->StartCarried(nullptr);
        }
    }
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateNpcIdle: UpdateNpcIdle(); break;
        case kStateIntroWalk: UpdateIntroWalk(t); break;
        case kStatePostDefeatTalk: UpdatePostDefeatTalk(); break;
        case kStateCreditsIdle: UpdateCredits(t); break;
        case kStateCreditsMilitaryIdle:
        case kStateLaunched: break;
        case kStateCaneRise:
            if (m_bDeparting) PlayerUtil::TurnAllPlayersToward(this);
            if (m_pBody && m_pBody->AsCharacter()->GetVelocity().y < 0.0f) RequestState(kStateCaneFall);
            // Wall bounces belong to the fight. A boss who is departing or leaving the credits
            // ignores walls here and relies on the nudges above.
            if (!m_bDeparting && !m_bExitRun && m_pBody && m_pBody->IsTouchingSide(IsFacingLeft())) {
                RequestState(kStateCaneWall);
            }
            break;
        case kStateCaneFall:
            if (m_bDeparting) PlayerUtil::TurnAllPlayersToward(this);
            if (!m_bDeparting && !m_bExitRun && m_pBody && m_pBody->IsTouchingSide(IsFacingLeft())) {
                RequestState(kStateCaneWall);
            }
            if (m_pBody && m_pBody->IsGrounded()) RequestState(kStateCaneContact);
            break;
        default:
            if (!UpdateFightState(GetState(), t, m_frameDt, m_stateMachine.GetPreviousState())) {
                Enemy::OnStateUpdate();
            }
            break;
    }
    // Cleared after the state code has run, so a hit is seen by one update and not by the next.
    m_bHitThisFrame = false;
}

// Holds him in place until enough flags are set and no dialogue is running; challenge mode skips
// both conditions.
void HatOstrelBoss::UpdateNpcIdle() {
    const int32_t seen = SepiaCount();
    const bool challenge = static_cast<tqEnv*>(m_env)->m_mode == hob::kChallengeMode;
    const bool ready = challenge || (seen >= 3 && DialogueManager::Get().IsFinished());
    if (!ready) {
        // The key is set only when the count changes, not on every frame.
        if (seen != m_npcLine && seen < 3) {
            m_npcLine = seen;
            m_pTalk->SetOverrideKey(hob::kNpcLines[seen], 1);
        }
        return;
    }
    if (challenge) {
        m_env->GetRootEntity()->GetChildren().ForEach([](qzEntity* child) {
            if (child->m_objectType == OBJECTTYPE_NPC) child->m_flags |= kEntityFlag_Dead;
        });
    }
    if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) {
        queue->UnlockAchievement(kAchievementReady, 0.0f);
    }
    // If the first player is on a ladder the intro is put off, and this check is repeated on each
    // update until he is off it.
    Player* first = PlayerUtil::GetPlayer(0);
    if (!first || !first->IsOnLadder()) RequestState(kStateIntroWalk);
}

void HatOstrelBoss::UpdateIntroWalk(float t) {
    PlayerUtil::DisableAllPlayersInput();
    const bool multiplayer = PlayerUtil::GetPlayerActiveCount() > 1;
    // On a first meeting with a hero other than the alchemist, a lone player is not walked
    // anywhere and a group goes to 9. In the other cases everyone walks to 7.2.
    if (!(hob::Slot().uDialogueFlags & kIntroSeenBit) && hob::HeroType() != hob::kAlchemist) {
        if (multiplayer) PlayerUtil::WalkAllPlayersToX(false, 9.0f);
    } else {
        PlayerUtil::WalkAllPlayersToX(false, 7.2f);
    }
    DialogueManager& dialogue = DialogueManager::Get();
    if (!m_bDialogueStarted && t >= hob::kIntroTalkDelay) {
        if (multiplayer) {
            if (Player* first = PlayerUtil::GetPlayer(0)) SetTargetPlayer(first);
        }
        FaceNearestPlayer(0.0f);
        m_bDialogueStarted = true;
        // A boss met before skips the spoken line and goes straight to his next state.
        if (m_bMetBefore) {
            RequestState(IntroNextState());
            return;
        }
        // Stays false if the dialogue data does not load or lacks the line. The test below then
        // moves on at once, so the players are not left without control.
        m_bLineStarted = dialogue.InitIfNeeded() && dialogue.HasLine(kIntroLine, true) && dialogue.Start(kIntroLine, true);
    }
    if (!dialogue.IsFinished()) m_retargetTimer = hob::kIntroRetarget;
    if (m_bDialogueStarted && (!m_bLineStarted || dialogue.IsFinished())) {
        PlayerUtil::ClearAllPlayersForcedInput();
        RequestState(IntroNextState());
    }
}

// Entered twice in a visit. The first entry sets up the talk; the second, after he has hopped off
// screen, finds m_bPostTalkStarted set and ends the visit.
void HatOstrelBoss::EnterPostDefeatTalk() {
    if (m_pBody) m_pBody->SetFilter(kCategory, kTalkMask);
    m_pTalk->m_playersTurnInstead = 1;
    PlayerUtil::SetAllPlayersInputEnabled(true);
    if (m_bPostTalkStarted) {
        EndVisit();
        return;
    }
    m_bDeparting = false;
    // Coming straight from the fight, the value is still 0. The node is moved and set to 1 here,
    // which makes this the first visit.
    if (NodeValue() <= 0.0f && m_spawnPoint) {
        m_spawnPoint->m_record.m_x += hob::kFirstVisitOffset.x;
        m_spawnPoint->m_record.m_y += hob::kFirstVisitOffset.y;
        m_spawnPoint->m_objectValues[0] = 1.0f;
    }
    m_cullMode = 3;
    if (m_pAnim->GetBank()) m_pAnim->Play("idle", -1, 1.0f);
    SetGravity(0.0f);
    const float value = NodeValue();
    const int32_t line = value == 1.0f ? 0 : value == 2.0f ? 1 : 2;
    m_bHoldOtherPlayers = line == 2;
    m_pTalk->m_enabled = true;
    m_pTalk->SetOverrideKey(hob::kPostDefeatLines[line], 1);
}

void HatOstrelBoss::UpdatePostDefeatTalk() {
    // Remembers that the talk has begun, so the next time m_talking is false it means finished
    // rather than not yet started.
    if (m_pTalk->m_talking) m_bPostTalkStarted = true;
    if (m_bPostTalkStarted && !m_pTalk->m_talking) {
        m_bDeparting = true;
        m_pTalk->m_enabled = false;
        RequestState(kStateCaneRise);
    }
}

void HatOstrelBoss::UpdateCredits(float t) {
    if (m_bWindowBreak) {
        if (m_stateMachine.HasStateTimeCrossed(hob::kWindowBreakQuicken) && m_pAnim->GetBank()) {
            m_pAnim->m_speed = hob::kWindowBreakSpeed;
        }
        if (t >= hob::kWindowBreakLeave) {
            // Set before the state request, because entering the cane rise checks this flag to
            // choose the exit jump.
            m_bExitRun = true;
            RequestState(kStateCaneRise);
        }
    } else if (t >= hob::kCreditsSummon) {
        RequestState(kStateSummonHats);
    }
}

void HatOstrelBoss::PlaceHiddenLayer() {
    // A stored -2 means the layer has not been looked up. The result is kept even when there is no
    // such layer, so the search is made once.
    if (m_hiddenLayer == -2) m_hiddenLayer = StageLayer::Find(m_env, kHiddenLayer, m_spawnPoint);
    if (m_hiddenLayer == StageLayer::kNoLayer) return;
    if (qzLayerManager* layers = m_env->GetLayerManager()) {
        layers->SetLayerPosition(m_hiddenLayer, qzVec3(0.0f, m_hiddenLayerY, 0.0f));
    }
}

// Takes the first living catapult among the root's children and asks it to fire. Returns false if
// there is none, leaving m_catapult unchanged.
bool HatOstrelBoss::FindCatapult() {
    qzEntity* found = nullptr;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (!found && child->m_objectType == OBJECTTYPE_CATAPULT_WARP && !child->IsDead()) found = dynamic_cast<CatapultWarp*>(child);
    });
    if (!found) return false;
    qzEntityRef::Set(&m_catapult, found);
    static_cast<CatapultWarp*>(found)->m_fireRequest = true;
    return true;
}

// Moves the node on for the next visit and removes the boss. Value 1 becomes 2 and 2 becomes 3,
// each with its move; 3 becomes 0 with no move, which the constructor reads, together with the
// beaten flag, as a boss not to be rebuilt.
void HatOstrelBoss::EndVisit() {
    if (m_spawnPoint) {
        float& value = m_spawnPoint->m_objectValues[0];
        // The move is chosen before the value changes, since value is a reference into the node
        // itself.
        const qzVec3* move = value == 1.0f ? &hob::kSecondVisitMove : value == 2.0f ? &hob::kThirdVisitMove : nullptr;
        if (move) {
            m_spawnPoint->m_record.m_x += move->x;
            m_spawnPoint->m_record.m_y += move->y;
        }
        value = move ? value + 1.0f : 0.0f;
    }
    m_flags |= kEntityFlag_Dead;
}
