// The reaper's tower hub on the demo data, the whole program in process: one boot for the suite
// (qzTowerHubSuite, a qzDemoGameSuite playing the demo save's reaper file), each test entering the hub anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "combat/CombatManager.h"
#include "fixture/qzDemoHubWriter.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "heroes/ThrownScythe.h"
#include "hud/HUD.h"
#include "media/PaletteManager.h"
#include "qzAnimInstanced.h"
#include "qzTexture.h"
#include "objects/DirtBlock.h"
#include "qzBox.h"
#include "fixture/qzSaveWriter.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "support/qzSoundRecorder.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "save/SaveManager.h"
#include "support/qzTowerHubSuite.h"
#include "towns/CurioNPC.h"
#include "towns/LuanNPC.h"
#include "towns/NPC.h"
#include "qzConsole.h"
#include "media/DialogueManager.h"
#include "towns/NPCBehaviorDancer.h"
#include "towns/NPCBehaviorEdgeFarmer.h"

namespace tower_hub_demo_test {

class TowerHubDemo : public qzTowerHubSuite {};

TEST_F(TowerHubDemo, TheReapersFileBuildsTheReaperWithItsFirstDarknessAndItsCurio) {
    const VorozerOstrel* reaper = Reaper();
    EXPECT_EQ(reaper->m_maxMagic, 40) << "no darkness upgrade";
    EXPECT_EQ(reaper->m_subWeapon, int32_t(fixture::kDemoReaperCurio));
    EXPECT_EQ(SaveManager::Get()->GetActiveRecord().uProgressFlags & 1u, 0u) << "its introduction not seen";
}

// Home in the hub the reaper sat on its locket (the suite's start presses it up): it stands on the floor below,
// facing the way it sat.
TEST_F(TowerHubDemo, HomeInItsHubTheReaperGetsUpFromItsLocketOntoTheFloor) {
    const VorozerOstrel* reaper = Reaper();
    EXPECT_EQ(reaper->GetState(), Player::kStateIdle);
    EXPECT_TRUE(reaper->IsGrounded());
    EXPECT_TRUE(reaper->IsFacingLeft());
}

// Seated on its locket the reaper hears the locket's tune (13); getting up ends it for the hub's own music.
TEST_F(TowerHubDemo, TheLocketSeatPlaysItsTuneUntilTheReaperGetsUp) {
    VorozerOstrel* reaper = Reaper();
    tqWorld* world = tqWorld::TryGet();
    ASSERT_NE(world, nullptr);
    reaper->m_stateMachine.RequestState(VorozerOstrel::kStateLocketSeat);
    RunFrames(2);
    ASSERT_EQ(reaper->GetState(), VorozerOstrel::kStateLocketSeat);
    EXPECT_TRUE(world->IsMusicPlaying(13));
    Hold(Player::kForcedButtonA, true);
    RunFrames(1);
    Hold(Player::kForcedButtonA, false);
    RunFrames(1);
    EXPECT_EQ(reaper->GetState(), VorozerOstrel::kStateLocketSeatOutro);
    EXPECT_FALSE(world->IsMusicPlaying(13));
    EXPECT_TRUE(world->IsMusicPlaying(fixture::kDemoPlainsMusicEvent));
    for (int i = 0; i < 120 && reaper->GetState() != Player::kStateIdle; ++i) RunFrames(1);
    EXPECT_EQ(reaper->GetState(), Player::kStateIdle);
}

// Home from the plains before the hub's introduction the seat is the long one: the reaper and its HUD pieces
// sit in the whole dark until a press, then the dark lifts step by step and the reaper stands on the floor.
TEST_F(TowerHubDemo, HomeFromThePlainsTheReaperSitsInTheDarkUntilAPressLiftsItStepByStep) {
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_PLAINS));
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_TOWER_HUB));
    VorozerOstrel* reaper = Reaper();
    ASSERT_NE(reaper, nullptr);
    for (int i = 0; i < 10 && reaper->GetState() != VorozerOstrel::kStateLocketSeatStory; ++i) RunFrames(1);
    ASSERT_EQ(reaper->GetState(), VorozerOstrel::kStateLocketSeatStory);
    HUD* hud = Env()->m_pHud[0];
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(reaper->m_stageDarkness, 6);
    EXPECT_EQ(hud->m_heroPiecesPalette, 451);
    // The health pips' batch draws through the darkest palette too.
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    ASSERT_NE(palettes, nullptr);
    ASSERT_NE(hud->m_pipAnim, nullptr);
    EXPECT_EQ(hud->m_pipAnim->GetPalette(), palettes->GetPalette(451, false));
    // Its pieces are looked up in the source palette: none falls through to the clear entry 0.
    const qzTexture* indexed = hud->m_pipAnim->m_renderer.m_texture;
    ASSERT_NE(indexed, nullptr);
    ASSERT_NE(indexed->GetPixels(), nullptr);
    const auto* indices = static_cast<const uint8_t*>(indexed->GetPixels());
    const uint32_t clear = 255 / palettes->GetPalette(450, false)->GetWidth();  // entry 0's index
    EXPECT_TRUE(std::none_of(indices, indices + indexed->GetWidth() * indexed->GetHeight(),
                             [clear](uint8_t i) { return i <= clear; }));
    ASSERT_NE(reaper->m_darknessPalettes[5], nullptr);
    EXPECT_EQ(reaper->GetAnim()->m_sprite.m_palette, reaper->m_darknessPalettes[5]) << "the body in its darkest colours";
    RunFrames(120);
    EXPECT_EQ(reaper->GetState(), VorozerOstrel::kStateLocketSeatStory) << "no press, still seated";
    Hold(Player::kForcedButtonA, true);
    RunFrames(1);
    Hold(Player::kForcedButtonA, false);
    std::vector<int32_t> steps{reaper->m_stageDarkness};
    for (int i = 0; i < 300 && reaper->GetState() != Player::kStateIdle; ++i) {
        RunFrames(1);
        if (steps.back() != reaper->m_stageDarkness) steps.push_back(reaper->m_stageDarkness);
    }
    EXPECT_EQ(steps, (std::vector<int32_t>{6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(reaper->GetState(), Player::kStateIdle);
    EXPECT_EQ(hud->m_heroPiecesPalette, 450);
    EXPECT_EQ(hud->m_pipAnim->GetPalette(), nullptr) << "the pips' own colours back";
}

// The dirt block on the step ahead: a jump toward it, the glow over it, and a press that dash-slashes it apart.
TEST_F(TowerHubDemo, AJumpTowardTheStepsBlockLocksItAndThePressDashSlashesItApart) {
    VorozerOstrel* reaper = Reaper();
    qzSpawnPoint* block = nullptr;
    ASSERT_EQ(Env()->m_pSpawnManager->CollectPointsOfType(OBJECTTYPE_DIRT_BLOCK_DOUBLE_TARGETABLE, 1, &block), 1u);
    ASSERT_NE(block->m_entity, nullptr);
    Hold(Player::kForcedRight, true);
    for (int i = 0; i < 600 && reaper->GetPosition().x < fixture::demo_hub::kLedgeLeft - 6.0f; ++i) RunFrames(1);
    qzSoundRecorder sounds;
    std::vector<int32_t> states;
    auto log = [&] {
        if (states.empty() || states.back() != reaper->GetState()) states.push_back(reaper->GetState());
    };
    Hold(Player::kForcedButtonA, true);
    RunFrames(1);
    Hold(Player::kForcedButtonA, false);
    bool glowSeen = false;
    for (int i = 0; i < 60 && !glowSeen; ++i) {
        RunFrames(1);
        log();
        glowSeen = reaper->IsDashGlowVisible();
    }
    ASSERT_TRUE(glowSeen) << "x " << reaper->GetPosition().x << " y " << reaper->GetPosition().y;
    // The glow's two parts (the block is narrower than 2.24 each way) stand at the block, one either side.
    const auto* dirt = dynamic_cast<const DirtBlock*>(block->m_entity);
    ASSERT_NE(dirt, nullptr);
    ASSERT_NE(dirt->m_combat.m_pDefenseShape->m_boxes[0], nullptr);
    const qzVec3 centre = dirt->m_combat.m_pDefenseShape->m_boxes[0]->m_centre;
    for (const qzAnimComponent* part : reaper->m_dashGlow) {
        EXPECT_TRUE(part->m_visible);
        EXPECT_NEAR(part->m_position.x, centre.x, 3.0f);
        EXPECT_NEAR(part->m_position.y, centre.y, 3.0f);
    }
    EXPECT_LT((reaper->m_dashGlow[0]->m_position.x - centre.x) * (reaper->m_dashGlow[1]->m_position.x - centre.x), 0.0f);
    Hold(Player::kForcedRight, false);
    Hold(Player::kForcedButtonBPressed, true);
    RunFrames(1);
    log();
    Hold(Player::kForcedButtonBPressed, false);
    for (int i = 0; i < 180; ++i) {
        RunFrames(1);
        log();
    }
    EXPECT_EQ(block->m_record.m_state, kSpawnState_Gone) << "the dash's hit broke it";
    EXPECT_FALSE(reaper->IsDashGlowVisible());
    EXPECT_EQ(sounds.Count(VorozerOstrel::kSoundDashSlash), 1);
    // The jump, the dash down onto the block, which the hit kills (so no spin follows), the landing, idle.
    EXPECT_EQ(states, (std::vector<int32_t>{Player::kStateJump, VorozerOstrel::kStateDashSlash,
                                            VorozerOstrel::kStateDashSlashLand, Player::kStateIdle}));
}

// The sickle thrown toward open ground: the state's log, the darkness paid as it leaves the hand, one sickle
// out while it flies and none once the reaper has caught it, and no drop on the way.
TEST_F(TowerHubDemo, TheSickleFliesOutComesBackAndIsCaughtPaidAsItLeavesTheHand) {
    VorozerOstrel* reaper = Reaper();
    ASSERT_EQ(reaper->m_subWeapon, 13);
    for (int i = 0; i < 30 && !reaper->IsGrounded(); ++i) RunFrames(1);
    ASSERT_TRUE(reaper->IsGrounded());
    reaper->FaceRight();
    qzSoundRecorder sounds;
    auto sickles = [] {
        int n = 0;
        Env()->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            n += child->m_objectType == OBJECTTYPE_THROWING_SCYTHE && !child->IsDead();
        });
        return n;
    };
    std::vector<int32_t> states;
    std::vector<int> darkness;
    int most = 0, framesOut = 0;
    reaper->UseSubWeapon(reaper->m_subWeapon);
    for (int i = 0; i < 150; ++i) {
        RunFrames(1);
        if (states.empty() || states.back() != reaper->GetState()) states.push_back(reaper->GetState());
        if (darkness.empty() || darkness.back() != reaper->m_magic) darkness.push_back(reaper->m_magic);
        const int out = sickles();
        most = std::max(most, out);
        framesOut += out > 0;
    }
    EXPECT_NE(std::find(states.begin(), states.end(), VorozerOstrel::kStateSickleThrow), states.end());
    EXPECT_EQ(darkness, (std::vector<int>{40, 30}));
    EXPECT_EQ(most, 1);
    EXPECT_GT(framesOut, 30) << "out and back";
    EXPECT_EQ(sickles(), 0) << "caught";
    EXPECT_EQ(sounds.Count(ThrownScythe::kSoundDrop), 0) << "it never dropped";
    EXPECT_EQ(reaper->GetState(), Player::kStateIdle);
}

// The yard: a short jump from under the rail lands on it, and the rail carries the reaper right; a jump off it
// keeps the ride as a rail launch; falling on to the wall beyond with the direction held grabs it, and a jump from
// the climb kicks off it.
TEST_F(TowerHubDemo, TheYardsRailCarriesAJumpOffKeepsTheRideAndTheWallBeyondIsClimbedAndKickedOff) {
    using namespace fixture::demo_hub;
    VorozerOstrel* reaper = Reaper();
    reaper->PlaceAt(qzVec3(kRailLeft + 2.0f, kFloorY + 3.0f, reaper->GetPosition().z));
    RunFrames(30);
    ASSERT_TRUE(reaper->IsGrounded());
    auto run = [&](int frames, auto until) {
        for (int i = 0; i < frames && !until(); ++i) RunFrames(1);
    };
    auto press = [&](uint32_t entry, int frames) {
        Hold(entry, true);
        RunFrames(frames);
        Hold(entry, false);
    };
    press(Player::kForcedButtonA, 12);
    run(120, [&] { return reaper->GetState() == VorozerOstrel::kStateRailGrind; });
    ASSERT_EQ(reaper->GetState(), VorozerOstrel::kStateRailGrind) << "y " << reaper->GetPosition().y;
    const float boarded = reaper->GetPosition().x;
    reaper->m_jumpBuffer = 0;  // the press that jumped up here is not kept for a rail jump
    RunFrames(12);
    EXPECT_EQ(reaper->GetState(), VorozerOstrel::kStateRailGrind);
    EXPECT_GT(reaper->GetPosition().x, boarded + 1.0f) << "the rail carries the rider";
    Hold(Player::kForcedButtonA, true);
    run(3, [&] { return reaper->GetState() == Player::kStateJump; });
    Hold(Player::kForcedButtonA, false);
    ASSERT_EQ(reaper->GetState(), Player::kStateJump);
    EXPECT_EQ(reaper->m_launchKind, 1);
    EXPECT_GT(reaper->m_launchSpeed, 0.0f);
    // Falling on to the wall with right held grabs it.
    Hold(Player::kForcedRight, true);
    run(300, [&] { return reaper->GetState() == VorozerOstrel::kStateWallClimb; });
    ASSERT_EQ(reaper->GetState(), VorozerOstrel::kStateWallClimb) << "x " << reaper->GetPosition().x;
    EXPECT_FLOAT_EQ(reaper->m_launchSpeed, -15.0f);
    RunFrames(4);
    Hold(Player::kForcedButtonA, true);
    run(3, [&] { return reaper->GetState() == Player::kStateJump; });
    Hold(Player::kForcedButtonA, false);
    Hold(Player::kForcedRight, false);
    ASSERT_EQ(reaper->GetState(), Player::kStateJump);
    EXPECT_NEAR(reaper->m_launchSpeed, -15.0f, 0.5f) << "the kick off the wall, after its first frame's steering";
    EXPECT_TRUE(reaper->IsFacingLeft());
}

// The floor rail by the start room's wall: a reaper dropped onto it rides it right, and leaving its end onto the
// ground slides on (98) with the Rail attire put on; in any other attire he runs or stands.
TEST_F(TowerHubDemo, LeavingTheFloorRailOntoTheGroundSlidesOnOnlyInTheRailAttire) {
    using namespace fixture::demo_hub;
    for (const uint8_t attire : {uint8_t(VorozerOstrel::kAttireRail), uint8_t(VorozerOstrel::kAttireNormal)}) {
        SCOPED_TRACE(int(attire));
        VorozerOstrel* reaper = Reaper();
        reaper->SetArmour(attire);
        reaper->PlaceAt(qzVec3(kFloorRailLeft + 0.4f, kFloorY + 3.0f, reaper->GetPosition().z));
        reaper->FaceRight();
        bool rode = false;
        for (int i = 0; i < 120 && !rode; ++i) {
            RunFrames(1);
            rode = reaper->GetState() == VorozerOstrel::kStateRailGrind;
        }
        ASSERT_TRUE(rode) << "y " << reaper->GetPosition().y;
        for (int i = 0; i < 120 && reaper->GetState() == VorozerOstrel::kStateRailGrind; ++i) RunFrames(1);
        EXPECT_GE(reaper->GetPosition().x, kFloorRailRight - 0.5f) << "carried to the rail's end";
        EXPECT_TRUE(reaper->IsGrounded()) << reaper->GetState();
        if (attire == VorozerOstrel::kAttireRail) {
            EXPECT_EQ(reaper->GetState(), VorozerOstrel::kStateRailSlide);
        } else {
            EXPECT_TRUE(reaper->GetState() == Player::kStateIdle || reaper->GetState() == Player::kStateRun)
                << reaper->GetState();
        }
        reaper->SetArmour(VorozerOstrel::kAttireNormal);
        RunFrames(60);
    }
}

// The farmer at the yard's edge watches a near hero who stands with arms crossed (the fancy attire's idle, shown
// here on the reaper's look) and praises the pose; a talk then speaks the praise and pays. The master's seat stays
// empty while no master's stage is cleared.
TEST_F(TowerHubDemo, TheEdgeFarmerPraisesCrossedArmsAndTheMastersSeatWaitsForAClearedStage) {
    using namespace fixture::demo_hub;
    auto named = [](const char* name) -> NPC* {
        qzEntity* found[64] = {};
        const uint32_t count = Env()->GetEntitiesByType(OBJECTTYPE_NPC, found, 64);
        for (uint32_t i = 0; i < count; ++i) {
            auto* npc = static_cast<NPC*>(found[i]);
            if (npc->IsNamed(name) && !npc->IsDead()) return npc;
        }
        return nullptr;
    };
    EXPECT_EQ(named("tower_master"), nullptr) << "the file has cleared no master's stage";
    NPC* farmer = named("edge_farmer");
    ASSERT_NE(farmer, nullptr);
    auto* praise = farmer->FindComponent<NPCBehaviorEdgeFarmer>();
    ASSERT_NE(praise, nullptr);
    EXPECT_EQ(praise->m_praising, 0);
    VorozerOstrel* reaper = Reaper();
    // Above the floor, as the other placements here: 1.0 up the body stood in the floor and fell through it.
    reaper->PlaceAt(qzVec3(kEdgeFarmerX + 3.0f, kFloorY + 3.0f, reaper->GetPosition().z));
    RunFrames(30);
    ASSERT_TRUE(reaper->IsGrounded()) << "standing, the pose holds: a fall plays its own";
    for (int i = 0; i < 120 && !praise->m_praising; ++i) {
        if (!reaper->GetAnim()->IsSequence("idleDownArmsCrossed")) reaper->GetAnim()->Play("idleDownArmsCrossed", -1, 1.0f);
        RunFrames(1);
    }
    EXPECT_EQ(praise->m_praising, 1) << "x " << reaper->GetPosition().x;
    EXPECT_EQ(praise->m_praiseKind, NPCBehaviorEdgeFarmer::kPraise_ArmsCrossed);
    ASSERT_NE(farmer->m_talk.GetOverrideKey(), nullptr);
    EXPECT_STREQ(farmer->m_talk.GetOverrideKey(), "EdgeFarmer_02");
    EXPECT_EQ(farmer->m_talk.m_moneyReward, NPCBehaviorEdgeFarmer::kPraiseReward);
}

// The armourer's jar opens on its first jar line, which the demo's table holds.
TEST_F(TowerHubDemo, TheArmourersJarAsksForItsFirstTip) {
    qzEntity* found[64] = {};
    const uint32_t count = Env()->GetEntitiesByType(OBJECTTYPE_NPC, found, 64);
    NPC* jar = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (static_cast<NPC*>(found[i])->IsNamed("armorer_jar")) jar = static_cast<NPC*>(found[i]);
    }
    ASSERT_NE(jar, nullptr);
    ASSERT_NE(jar->m_talk.GetOverrideKey(), nullptr);
    EXPECT_STREQ(jar->m_talk.GetOverrideKey(), "armorUpgrade_jar_01");
    DialogueManager& dialogue = DialogueManager::Get();
    ASSERT_TRUE(dialogue.InitIfNeeded());
    EXPECT_TRUE(dialogue.HasLine(jar->m_talk.GetOverrideKey(), true));
}

TEST_F(TowerHubDemo, TheDancersYesStartsHerShowWhichPlaysOutAndHandsTheHeroesBack) {
    qzEntity* found[64] = {};
    const uint32_t count = Env()->GetEntitiesByType(OBJECTTYPE_NPC, found, 64);
    NPC* dancer = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (static_cast<NPC*>(found[i])->IsNamed("dancer")) dancer = static_cast<NPC*>(found[i]);
    }
    ASSERT_NE(dancer, nullptr);
    auto* routine = dancer->FindComponent<NPCBehaviorDancer>();
    ASSERT_NE(routine, nullptr);
    ASSERT_NE(dancer->m_talk.GetOverrideKey(), nullptr);
    VorozerOstrel* reaper = Reaper();
    reaper->PlaceAt(qzVec3(fixture::demo_hub::kDancerX - 4.0f, fixture::demo_hub::kFloorY + 1.0f, reaper->GetPosition().z));
    RunFrames(30);
    // Her opening is in the demo's lines; its "yes" page raises the keyword.
    DialogueManager& dialogue = DialogueManager::Get();
    ASSERT_TRUE(dialogue.InitIfNeeded());
    EXPECT_TRUE(dialogue.HasLine(dancer->m_talk.GetOverrideKey(), true)) << dancer->m_talk.GetOverrideKey();
    ASSERT_TRUE(dialogue.Start("NPC_dancer_yes", true));
    dialogue.Update(1.0f / 60.0f);
    dialogue.SkipToEnd();
    ASSERT_TRUE(dialogue.HasTrigger("Dance"));
    RunFrames(2);
    EXPECT_EQ(routine->m_mode, NPCBehaviorDancer::kMode_Dancing);
    EXPECT_EQ(DialogueManager::Get().GetTrigger(), nullptr) << "the keyword is taken";
    EXPECT_FALSE(reaper->InputOn()) << "the show holds the heroes";
    DialogueManager::Get().ClearTrigger();
    dialogue.Close();
    // The whole routine plays out in the hub and hands the heroes back.
    for (int i = 0; i < 60 * 40 && routine->m_mode == NPCBehaviorDancer::kMode_Dancing; ++i) RunFrames(1);
    EXPECT_EQ(routine->m_mode, NPCBehaviorDancer::kMode_Done)
        << "stalled at step " << int(routine->m_step) << " playing loops " << dancer->m_sprite->GetLoopsLeft();
    EXPECT_TRUE(reaper->InputOn());
}

// The curio seller in the keeper's hall: his line first, then his shop; backing out of it ends the talk and hands
// the reaper back his input.
TEST_F(TowerHubDemo, TheCurioSellersShopOpensAfterHisLineAndClosingItEndsTheTalk) {
    qzEntity* found[64] = {};
    const uint32_t count = Env()->GetEntitiesByType(OBJECTTYPE_NPC, found, 64);
    NPC* seller = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (static_cast<NPC*>(found[i])->IsNamed("relic_seller")) seller = static_cast<NPC*>(found[i]);
    }
    ASSERT_NE(seller, nullptr);
    ASSERT_NE(seller->m_talk.m_shop, nullptr);
    VorozerOstrel* reaper = Reaper();
    reaper->PlaceAt(qzVec3(fixture::demo_hub::kRelicSellerX - 2.0f, fixture::demo_hub::kFloorY + 2.0f,
                           reaper->GetPosition().z));
    RunFrames(30);
    DialogueManager& dialogue = DialogueManager::Get();
    ASSERT_TRUE(dialogue.InitIfNeeded());
    m_game.Press("up");
    ASSERT_TRUE(seller->m_talk.m_talking);
    EXPECT_EQ(seller->m_talk.m_shopOpen, 0) << "the line comes first";
    for (int i = 0; i < 300 && !seller->m_talk.m_shopOpen; ++i) {
        dialogue.SkipToEnd();
        RunFrames(1);
    }
    ASSERT_EQ(seller->m_talk.m_shopOpen, 1) << "the shop opens after the line";
    RunFrames(60);
    // Back moves to the shop's exit, and again leaves.
    for (int i = 0; i < 2; ++i) {
        m_game.Press("buttonB");
        RunFrames(30);
    }
    for (int i = 0; i < 300 && seller->m_talk.m_talking; ++i) RunFrames(1);
    EXPECT_FALSE(seller->m_talk.m_talking);
    EXPECT_EQ(seller->m_talk.m_shopOpen, 0);
    RunFrames(10);
    EXPECT_TRUE(reaper->InputOn());
}

// In his hall the curio keeper meets the reaper with his first greeting, a line of the demo's; the sickle's
// keyword, in his hub state, warps him to the sickle challenge's start marker past the hall's wall.
TEST_F(TowerHubDemo, TheCurioKeeperGreetsTheReaperAndTheSickleKeywordWarpsHimToItsMarker) {
    using namespace fixture::demo_hub;
    VorozerOstrel* reaper = Reaper();
    // From the yard's end, a run and a hop up its step into the hall, whose room builds the keeper.
    reaper->PlaceAt(qzVec3(kCurioDoorX - 8.0f, kFloorY + 1.0f, reaper->GetPosition().z));
    RunFrames(30);
    Hold(Player::kForcedRight, true);
    RunFrames(20);
    Hold(Player::kForcedButtonA, true);
    RunFrames(24);
    Hold(Player::kForcedButtonA, false);
    for (int i = 0; i < 600 && reaper->GetPosition().x < kCurioKeeperX - 3.0f; ++i) RunFrames(1);
    Hold(Player::kForcedRight, false);
    RunFrames(30);
    ASSERT_GE(reaper->GetPosition().x, kCurioKeeperX - 3.0f) << "y " << reaper->GetPosition().y;
    CurioNPC* keeper = static_cast<CurioNPC*>(Env()->FindEntityByType(OBJECTTYPE_TOWER_HUB_CURIO));
    ASSERT_NE(keeper, nullptr) << "built as the reaper comes into his hall";
    ASSERT_EQ(keeper->GetState(), CurioNPC::kState_Hub);
    ASSERT_NE(keeper->m_talk.GetOverrideKey(), nullptr);
    EXPECT_STREQ(keeper->m_talk.GetOverrideKey(), "skullReturn_intro_01");
    DialogueManager& dialogue = DialogueManager::Get();
    ASSERT_TRUE(dialogue.InitIfNeeded());
    EXPECT_TRUE(dialogue.HasLine("skullReturn_intro_01", true));

    qzConsole::Execute("curioChallenge sickle");
    for (int i = 0; i < 600 && keeper->GetState() != CurioNPC::kState_Warp; ++i) {
        RunFrames(1);
        dialogue.SkipToEnd();
    }
    ASSERT_EQ(keeper->GetState(), CurioNPC::kState_Warp);
    for (int i = 0; i < 120 && keeper->m_transitionSlot == 0; ++i) RunFrames(1);
    EXPECT_NEAR(keeper->GetPosition().x, kSickleStartX, 0.5f);
    EXPECT_NEAR(reaper->GetPosition().x, kSickleStartX, 2.0f) << "the reaper goes with him";
    RunFrames(90);
    dialogue.Close();
    CurioNPC::ChallengeIndex() = CurioNPC::kNone;
}

// Luan trails the reaper 3.2 to 4.8 away until the reaper comes within reach of a wall spot (the step's, 6.4
// left of it to 3.2 right); then he runs to the spot and hangs there.
TEST_F(TowerHubDemo, LuanTrailsTheReaperUntilHeComesWithinASpotsReachThenRunsToIt) {
    using namespace fixture::demo_hub;
    LuanNPC* luan = nullptr;
    Env()->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (!luan && child->m_objectType == OBJECTTYPE_LUAN_NPC) luan = static_cast<LuanNPC*>(child);
    });
    ASSERT_NE(luan, nullptr);
    ASSERT_EQ(luan->GetTargetPoints().size(), 2u);
    VorozerOstrel* reaper = Reaper();
    // Between the two spots' reaches, each place more than 6.4 from where he stood (nearer, he stays put).
    for (float x : {28.0f, 42.0f, 28.0f}) {
        reaper->PlaceAt(qzVec3(x, kFloorY + 1.0f, reaper->GetPosition().z));
        RunFrames(150);
        const float gap = std::fabs(luan->GetPosition().x - reaper->GetPosition().x);
        EXPECT_GE(gap, LuanNPC::kFollowNear - 0.2f) << x;
        EXPECT_LE(gap, LuanNPC::kFollowFar + 0.2f) << x;
        EXPECT_EQ(luan->GetState(), LuanNPC::kStateIdle) << x;
        EXPECT_LT(luan->GetActiveTarget(), 0) << x;
    }
    reaper->PlaceAt(qzVec3(kLuanStepSpotX - 5.0f, kFloorY + 1.0f, reaper->GetPosition().z));
    for (int i = 0; i < 240 && luan->GetState() != LuanNPC::kStateHang; ++i) RunFrames(1);
    ASSERT_EQ(luan->GetState(), LuanNPC::kStateHang);
    EXPECT_EQ(luan->GetActiveTarget(), 0);
    EXPECT_NEAR(luan->GetPosition().x, kLuanStepSpotX, 0.01f);
    EXPECT_NEAR(luan->GetPosition().y, kLuanStepSpotY, 0.01f);
}

}  // namespace tower_hub_demo_test
