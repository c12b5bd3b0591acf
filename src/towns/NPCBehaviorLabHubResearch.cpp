// The lab hub's research for coins (three levels, then the final research that yields an item), the shop talk's
// key and the health potion given after the campfires.
#include <cstdint>

#include "combat/Debris.h"
#include "combat/SparkleComponent.h"
#include "heroes/PlagueBombManager.h"
#include "hud/BloodSkulls.h"
#include "hud/RecipeMenu.h"
#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "objects/ItemPickup.h"
#include "objects/OrbitCoin.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorLabHub.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"

namespace {
// Indexed by uAlchemyRecipeLevel, so just levels 0 to 2 have a price. Check that the level is
// below 3 before reading, as UpdateResearchNumber does.
constexpr uint32_t kResearchPrices[3] = {40, 60, 80};
constexpr int32_t kResearchCoinsMax = 100;
constexpr int32_t kFinalCoins = 50;
constexpr int32_t kHeldPoseState = 42;

SaveSlotRecord& ResearchSlot() { return SaveManager::Get()->GetActiveRecord(); }
Player* ResearchPlayer() { return PlayerUtil::GetPlayer(0); }
// Without a scene 0 the sound is skipped, so the timed steps below can call this freely.
void ResearchSound(int32_t id) {
    if (qzSoundScene* scene = qzSoundManager::Get().GetScene(0)) scene->Play(id);
}
// The controller light's word holds red lowest.
uint32_t ResearchLight(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (b & 0xFF) << 16 | (g & 0xFF) << 8 | (r & 0xFF); }
bool ResearchStartPressed(const Player* player) { return player && NPCBehaviorLabHub::PadValue("start") != 0.0f; }
}  // namespace

// Fills the number the dialogue shows: the next level's price while research remains (level 1
// gives 60), the coins held from level 3 on. It reads the level at the time of the call, so call
// it again after the level changes, as UpdateResearch does.
void NPCBehaviorLabHub::UpdateResearchNumber() {
    const SaveSlotRecord& slot = ResearchSlot();
    g_dialogueNumber = slot.uAlchemyRecipeLevel < 3 ? int32_t(kResearchPrices[slot.uAlchemyRecipeLevel])
                                                    : int32_t(slot.uCoinCollectables);
}

// The cases are tried by priority. With 420 blood skulls, level 3 and kPandemoniumBit clear, the
// final research key wins over all shop keys. Otherwise the level picks the group and missing
// parts pick the key in it: level 2 with parts missing gives the plain shop key, level 3 with none
// missing gives the leave key.
void NPCBehaviorLabHub::ChooseShopKey() {
    const SaveSlotRecord& slot = ResearchSlot();
    const bool percy = PercyMode();
    const uint32_t level = slot.uAlchemyRecipeLevel;
    // The stage is capped at 3, so levels above 3 still ask about the same full set of parts.
    const bool missing = !PlagueBombManager::HasAllPartsUpToStage(uint8_t(level < 3 ? level : 3));
    const char* key;
    if (CountBloodSkulls(slot) >= 420 && level >= 3 && !(slot.uSubWeaponCollected & kPandemoniumBit)) {
        key = percy ? "PercyPandemonium_Returned_01" : "MonaPandemonium_Returned_01";
    } else if (level < 3) {
        key = missing ? (percy ? "PercyShop_01" : "MonaShop_01") : (percy ? "PercyShop_RL_01" : "MonaShop_RL_01");
    } else {
        key = missing ? (percy ? "PercyShop_SL_01" : "MonaShop_SL_01") : (percy ? "PercyShop_Leave" : "MonaShop_Leave");
    }
    m_talk->SetOverrideKey(key, 1);
}

// Sets the key in every case but starts the talk only while a level or a part is still to be had.
// At level 3 with all parts the key waits until something else starts the talk.
void NPCBehaviorLabHub::OpenShopTalk() {
    ChooseShopKey();
    const uint32_t level = ResearchSlot().uAlchemyRecipeLevel;
    if (level < 3 || !PlagueBombManager::HasAllPartsUpToStage(3)) {
        m_talk->m_talking = true;
        m_talk->m_startNow = 1;
        // Runs the talk component once right away, with no time passing, instead of leaving the
        // start to its next regular update.
        m_talk->Update(0.0f);
    }
}

// Puts one coin at the player's hold point, 0.2 lower. A negative state leaves the coin in the
// state it starts with. Without a player nothing is made and m_coinCount stays put, so the caller
// tries again when its timer next runs out.
void NPCBehaviorLabHub::MakeCoin(int32_t state) {
    Player* player = ResearchPlayer();
    if (!player) return;
    qzVec3 hold;
    player->GetKnockbackVector(hold, true);
    // The coin gets the count before it is raised, so the first one is number 0.
    auto* coin = new OrbitCoin(m_env, player->GetPosition() + hold + qzVec3(0.0f, -0.2f, 0.0f), m_npc, m_coinCount);
    // ResearchCoins finds coins by walking the root entity's children, so they have to be added
    // there.
    qzEntity::AddChild(m_env->GetRootEntity(), coin);
    if (state >= 0) coin->m_stateMachine.RequestState(state);
    ++m_coinCount;
}

// Asks every coin of the lab for a state, or bursts them into research particles (state < 0).
static void ResearchCoins(tqEnv* env, int32_t state) {
    int32_t seen = 0;
    env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        // Dead coins can still be in the list and must not burst twice. Past kResearchCoinsMax the
        // remaining coins are ignored.
        if (child->m_objectType != OBJECTTYPE_ORBIT_COIN || child->IsDead() || seen >= kResearchCoinsMax) return;
        ++seen;
        auto* coin = static_cast<OrbitCoin*>(child);
        if (state >= 0) {
            if (coin->m_stateMachine.GetState() != state) coin->m_stateMachine.RequestState(state);
        } else {
            Debris::SpawnResearchParticles(env, coin->GetPosition());
            coin->Kill();
        }
    });
}

// Runs each frame of the research state, with the At() checks marking moments on the state's
// clock. m_skip, m_skipAccumulator and m_coinCount are not reset here and must be zero when the
// state begins. The level goes up only in the last step, and the slot's coin count is not touched.
void NPCBehaviorLabHub::UpdateResearch() {
    Player* player = ResearchPlayer();
    const float t = m_scene.GetStateTime();
    const int32_t frames = m_scene.m_framesInState;
    const bool percy = PercyMode();
    qzAnimComponent* holder = Holder();
    SaveSlotRecord& slot = ResearchSlot();
    // Step 1.
    if (player) {
        player->SetInputEnabled(false);
        player->FaceLeft();
        // The press is latched, so one at 0.5 s is remembered and takes effect once the clock
        // reaches 1.0.
        if (t > 0.2f && ResearchStartPressed(player)) m_skip = 1;
    }
    // Step 2.
    if (At(0.2f)) {
        ResearchSound(572);
        if (player) player->PlayAnim("presentItem", -1, 1.0f, true);
        // Green at 64, the same value the pulse in step 5 starts from.
        ControllerLight::SetAll(0xFF004000u);
    }
    // Shared by the skip and the 6.0 mark, so both ways lead to the same ending.
    auto endPoses = [&]() {
        if (holder) holder->Play(percy ? "swoon" : "laughHandClosed", 1, 1.0f, true);
        m_researchEffect->Play("researchEffectEnd", 1, 1.0f, true);
        ResearchSound(172);
    };
    // Step 3.
    if (m_skip && t >= 1.0f) {
        // A skip replaces the rest of the timeline. The accumulator is zero just on its first
        // frame, so the jump to the end poses happens once, and from 6.0 s on they have already
        // been played. A press at 4.0 s ends the scene near 4.8 s instead of 9.5 s.
        if (m_skipAccumulator == 0.0f && t < 6.0f) {
            if (player) player->PlayAnim("idle", -1, 1.0f, true);
            ShowLever();
            endPoses();
        }
        m_skipAccumulator += m_dt;
    } else if (At(1.0f)) {
        if (player) player->PlayAnim("idle", -1, 1.0f, true);
        ShowLever();
    } else if (At(2.0f)) {
        ResearchSound(573);
        if (holder) holder->Play(percy ? "excited" : "laughArmRaised");
        ShowLever();
    } else if (At(2.25f)) {
        ResearchCoins(m_env, OrbitCoin::kState_ToTarget);
    } else if (At(3.0f)) {
        m_researchEffect->Play("researchEffectIdle", -1, 1.0f, true);
        m_researchEffect->SetVisible(true);
    } else if (At(6.0f)) {
        endPoses();
    }
    // Step 5.
    if (t > 6.0f) {
        // A sawtooth that restarts every 9 frames: at frame 4 of the cycle f is 0.44, giving red
        // and blue 14 and green 117.
        const float f = float(frames % 9) / 9.0f;
        ControllerLight::SetAll(ResearchLight(uint32_t(32.0f * f), uint32_t(120.0f * f) + 64, uint32_t(32.0f * f)));
    } else if (t > 2.0f) {
        // The slower pulse climbs over 28 frames, green only, from 64 to 179; halfway, at frame
        // 14, it is 124.
        ControllerLight::SetAll(ResearchLight(0, uint32_t(float(frames % 28) * 120.0f / 28.0f + 64.0f), 0));
    }
    // Step 6.
    const int32_t total = 4 * int32_t(slot.uAlchemyRecipeLevel) + 4;
    // Levels 0, 1 and 2 give 4, 8 and 12 coins. At most one appears per frame, 0.05 s or more
    // apart, so at normal frame rates all are out well before the 2.25 mark sends them to the
    // target. A coin made after that mark would miss the request.
    if (t > 0.2f && m_coinCount < total) {
        m_coinTimer -= m_dt;
        if (m_coinTimer <= 0.0f) {
            m_coinTimer = 0.05f;
            MakeCoin(-1);
        }
    }
    // Step 7.
    if (m_researchEffect->m_visible && HubEffectEnded()) {
        // Hiding the effect closes this branch. The finished end sequence would otherwise trigger
        // the burst and the shake again on the next frame.
        m_researchEffect->SetVisible(false);
        ResearchCoins(m_env, -1);
        if (m_env->m_camera) m_env->m_camera->AddShake(4.0f, 0.333f);
        Debris::SpawnResearchParticles(m_env, m_npc->GetPosition() + qzVec3(1.6f, 4.8f, 0.0f));
        ResearchSound(574);
    }
    // Step 9.
    if (t >= 9.5f || (m_skip && m_skipAccumulator > 0.8f)) {
        ControllerLight::SetAll(ControllerLight::GetDefault());
        if (holder) {
            holder->Play("idle");
            holder->m_localOffset.z = 1.8f;
        }
        m_lever->m_localOffset.z = 1.7f;
        // Must come before the menu, number and key below, which all read the new level. Going
        // from 2 to 3 makes the number show the coins held and picks the hint key.
        ++slot.uAlchemyRecipeLevel;
        // The keeper's recipe menu marks the parts this research unlocked as new.
        if (auto* recipes = dynamic_cast<RecipeMenu*>(m_talk->m_shop)) {
            recipes->m_newRecipeLevel = int8_t(slot.uAlchemyRecipeLevel);
        }
        UpdateResearchNumber();
        const char* key = slot.uAlchemyRecipeLevel >= 3
                              ? (percy ? "PercyPandemonium_Hint_01" : "MonaPandemonium_Hint_01")
                              : (percy ? "PercyShop_Coins_Upgrade_Shop" : "MonaShop_Coins_Upgrade_Shop");
        m_talk->SetOverrideKey(key, 1);
        m_talk->m_startNow = 1;
        Request(1);
    }
}

// The name is checked as well as the playing state, so an effect stopped in another sequence does
// not count as ended.
bool NPCBehaviorLabHub::HubEffectEnded() const {
    return m_researchEffect->IsSequence("researchEffectEnd") && !m_researchEffect->IsPlaying();
}

// Draws one box over the view, 1.6 larger on each side, so a view 32 wide gets a half extent of
// 17.6. The final research calls it on each frame of a flash.
void NPCBehaviorLabHub::FlashView(uint32_t colour) {
    qzGameCamera* camera = m_env->m_camera;
    if (!camera || !m_flash) return;
    qzBox box;
    box.m_centre = camera->GetTarget();
    box.m_halfExtents = qzVec3(camera->GetViewWidth() * 0.5f + 1.6f, camera->GetViewHeight() * 0.5f + 1.6f, 0.0f);
    m_flash->DrawBox(box, colour, true);
}

// Works like UpdateResearch but cannot be skipped. Coins spiral from 0.2 s, the item appears at
// 9.4, the player walks to it from 12, collects it at 15.5, and the talk resumes at 17.25.
void NPCBehaviorLabHub::UpdateFinalResearch() {
    Player* player = ResearchPlayer();
    const float t = m_scene.GetStateTime();
    const int32_t frames = m_scene.m_framesInState;
    const bool percy = PercyMode();
    qzAnimComponent* holder = Holder();
    qzGameCamera* camera = m_env->m_camera;
    // Worked out anew each frame from the camera's target; the item takes it only when it is
    // created.
    const qzVec3 itemPoint = (camera ? camera->GetTarget() : m_npc->GetPosition()) - qzVec3(0.2f, 1.3f, 0.0f);
    // Step 1.
    if (player) player->SetInputEnabled(false);
    // Step 2.
    if (At(0.2f)) {
        ResearchSound(572);
        if (player) {
            player->PlayAnim("presentItem", -1, 1.0f, true);
            player->FaceRight();
        }
        ResearchSound(573);
        if (holder) {
            holder->Play(percy ? "excited" : "laughArmRaised");
            holder->m_localOffset.z = -4.5f;
        }
    }
    // Step 3.
    if (t > 9.4f) {
        // With red in the lowest byte this word is full red and green, so the light turns yellow.
        ControllerLight::SetAll(0xFF00FFFFu);
    } else if (t > 0.2f) {
        ControllerLight::SetAll(ResearchLight(0, uint32_t(float(frames % 20) * 200.0f / 20.0f + 32.0f), 0));
    }
    // Step 4.
    if (At(4.75f)) {
        if (player) player->PlayAnim("idle", -1, 1.0f, true);
        if (camera) camera->AddShake(5.0f, 0.8f);
        ResearchSound(573);
    } else if (At(4.6f)) {
        m_researchEffect->Play("researchEffectIdle", -1, 1.0f, true);
        m_researchEffect->SetVisible(true);
    } else if (At(9.25f)) {
        if (holder) holder->Play(percy ? "swoon" : "laughHandClosed", 1, 1.0f, true);
        m_researchEffect->Play("researchEffectEnd", 1, 1.0f, true);
        ResearchSound(172);
    } else if (At(9.3f)) {
        ResearchSound(574);
    } else if (At(9.4f)) {
        ResearchSound(570);
        auto* item = new ItemPickup(m_env, nullptr, itemPoint, kResearchItemKind);
        item->StopMotion();
        qzEntity::AddChild(m_env->GetRootEntity(), item);
        // The reference carries the item over to later frames, where steps 8 and 10 pick it up
        // again.
        qzEntityRef::Set(&m_researchItem, item);
    }
    // Step 5.
    if ((t > 9.0f && t < 9.25f) || (t > 9.4f && t < 9.65f)) {
        // Two flashes of a quarter second each. The white light is set after step 3 and so
        // overrides its colour for these frames.
        FlashView(0xFFFFFFFFu);
        ControllerLight::SetAll(0xFFFFFFFFu);
    }
    if (t >= 9.25f && t <= 9.5f) {
        Debris::SpawnResearchParticles(m_env, itemPoint);
        Debris::SpawnPaletteSparkleBurst(m_env, itemPoint);
    }
    // Step 6.
    if (t > 0.2f && m_coinCount < kFinalCoins) {
        // The coins come at least 0.0667 s apart, so all 50 need 3.3 s or more.
        m_coinTimer -= m_dt;
        if (m_coinTimer <= 0.0f) {
            m_coinTimer = 0.0667f;
            MakeCoin(OrbitCoin::kState_Spiral);
        }
    }
    // Step 7.
    if (m_researchEffect->m_visible && HubEffectEnded()) {
        m_researchEffect->SetVisible(false);
        if (camera) camera->AddShake(8.0f, 0.7f);
        Debris::SpawnResearchParticles(m_env, m_npc->GetPosition() + qzVec3(1.6f, 4.8f, 0.0f));
        ResearchSound(574);
    }
    // Null before 9.4 s and after the hand-over at 15.5, hence the checks below. The cast holds
    // because only an ItemPickup is stored in this reference here.
    auto* item = static_cast<ItemPickup*>(m_researchItem.Get());
    // Step 8.
    if (t > 12.0f && t < 15.0f && player) {
        qzVec3 hold;
        player->GetKnockbackVector(hold, false);
        // The item sinks 1.5 per second until it is 0.2 above the player's hold point.
        if (item && item->GetPosition().y > player->GetPosition().y + hold.y + 0.2f) {
            item->SetPosition(item->GetPosition() - qzVec3(0.0f, 1.5f * m_dt, 0.0f));
        }
        const float targetX = camera ? camera->GetTarget().x : m_npc->GetPosition().x;
        if (player->GetPosition().x < targetX - 1.2f) {
            // Player input is off, so the walk is driven by forced input until the player is
            // within 1.2 left of the target.
            player->m_forcedInput[Player::kForcedRight] = 1;
        } else if (player->HasForced(Player::kForcedRight)) {
            // Clearing the forced input also closes this branch, so the pose starts once.
            player->ClearForcedInput();
            player->PlayAnim("presentItem", -1, 1.0f, true);
        }
    }
    // Step 9.
    if (At(13.0f) && holder) {
        holder->Play("idle");
        holder->m_localOffset.z = 1.8f;
    }
    // Step 10.
    if (At(15.5f)) {
        ResearchSlot().uDialogueFlags |= kResearchItemBit;
        if (player) {
            // This assignment replaces all state flags, not just one bit.
            player->m_stateFlags = 0x1000;
            player->RequestState(kHeldPoseState);
        }
        ResearchSound(154);
        if (item && player) {
            item->PrepareCollect(player);
            if (item->Accepts(player)) item->Collect(false);
        }
        qzEntityRef::Set(&m_researchItem, nullptr);
    } else if (At(17.25f)) {
        ControllerLight::SetAll(ControllerLight::GetDefault());
        m_talk->SetOverrideKey(percy ? "PercyPandemonium_Returned_02" : "MonaPandemonium_Returned_02", 1);
        m_talk->m_startNow = 1;
        Request(1);
    }
}

// Holds input off until the dialogue is over, the player is in state 0 and the presenting pose has
// ended, then asks for state 27 after a further 0.25 s. The timer does not restart if one of these
// lapses; it sums the time in which they hold.
void NPCBehaviorLabHub::UpdatePotionWait() {
    Player* player = ResearchPlayer();
    if (Entry()) m_potionTimer = 0.0f;
    if (!player) return;
    player->SetInputEnabled(false);
    if (DialogueManager::Get().IsFinished() && player->GetState() == 0 &&
        !(player->GetAnim() && player->GetAnim()->IsSequence("presentItem"))) {
        m_potionTimer += m_dt;
        if (m_potionTimer > 0.25f) Request(27);
    }
}

// m_scratch splits the scene in two: at zero the upgrade is still to be given, above zero it has
// been given and the value counts the time until the scene ends.
void NPCBehaviorLabHub::UpdatePotion() {
    Player* player = ResearchPlayer();
    const float t = m_scene.GetStateTime();
    if (!player) return;
    player->SetInputEnabled(false);
    auto sparkle = [&]() {
        const qzVec3 at = player->GetPosition();
        player->AddComponent(new SparkleComponent(20, m_env, at.x, at.y, at.z, 2.0f, 2.0f, 0.0f, -1.0f), true);
    };
    if (Entry()) {
        player->PlayAnim("presentItem", -1, 1.0f, true);
        ResearchSound(154);
        // A value left over from earlier would pass the check below at once and skip the upgrade.
        m_scratch = 0.0f;
        m_bottle = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_bottle->SetAnb("objects/droppedPlagueBottle.anb");
        m_bottle->SetParent(&m_npc->m_transform, qzRenderComponent::kSync_Position);
        m_bottle->m_localOffset = qzVec3(-0.7f, 2.7f, 0.75f);
        m_bottle->Play("dropped");
        m_npc->AddComponent(m_bottle, true);
    }
    if (At(1.5f)) {
        if (m_bottle) m_bottle->SetVisible(false);
        sparkle();
        player->PlayAnim("drinkLoopHealth", -1, 1.0f, true);
        ResearchSound(355);
    }
    // Start works only after 1.5 s, once the drink has begun. The m_scratch test keeps this branch
    // running after the button is let go: with no dialogue open, a press at 2.0 s gives the
    // upgrade at once and ends the scene about 0.5 s later.
    if (t > 3.5f || m_scratch > 0.0f || (t > 1.5f && ResearchStartPressed(player))) {
        if (m_scratch == 0.0f) player->PlayAnim("idle", -1, 1.0f, false);
        // An open dialogue holds back the upgrade and the exit, since m_scratch does not grow
        // either.
        if (!DialogueManager::Get().IsFinished()) return;
        if (m_scratch == 0.0f) {
            SaveSlotRecord& slot = ResearchSlot();
            // Raises the saved count up to its cap; the calls after it change the live player.
            if (slot.uPlayerHealthUpgrade < kMaxHealthUpgrade) ++slot.uPlayerHealthUpgrade;
            player->AddHealthUpgrade();
            player->AddHealth(2);
            Debris::SpawnSparkleTrail(m_env, player->GetPosition());
            ResearchSound(284);
            sparkle();
            ItemPickup::CheckCollectAchievements();
        }
        m_scratch += m_dt;
        if (m_scratch > 0.5f) {
            // Percy mode goes on to state 28; otherwise the shop talk is prepared before state 1
            // is requested.
            if (PercyMode()) {
                Request(28);
            } else {
                OpenShopTalk();
                Request(1);
            }
        }
    }
}
