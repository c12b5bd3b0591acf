// The village on the demo data, the whole program in process: one boot for the suite (a qzDemoGameSuite), each
// test entering the village anew with the armoured hero's file. The villager talks through its two keys in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "cards/ClimbGameHud.h"
#include "cards/ClimbGameNPC.h"
#include "bosses/DarkAcolyteBoss.h"
#include "bosses/EnchantressActor.h"
#include "bosses/PlagueFloorFlame.h"
#include "combat/Explosion.h"
#include "frontend/MirrorMenu.h"
#include "game/Route.h"
#include "fixture/qzSaveWriter.h"
#include "hud/CaptionText.h"
#include "hud/HUD.h"
#include "hud/HealthHUD.h"
#include "hud/PauseMenu.h"
#include "objects/LightningArea.h"
#include "objects/TowerWindow.h"
#include "objects/Warp.h"
#include "qzConsole.h"
#include "qzWorldManager.h"
#include "media/DialogueManager.h"
#include "tables/ObjectType.h"
#include "towns/MirrorAcolyteNPC.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "player/Player.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzMain.h"
#include "qzPhysicsCharacter.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "support/qzDemoGameSuite.h"
#include "tables/GameState.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorBallGame.h"
#include "towns/NPCBehaviorBlastAway.h"
#include "hud/HUD.h"
#include "towns/NPCBehaviorVersusGuard.h"
#include "cards/ArenaBoutBanner.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzLevel.h"
#include "fixture/qzDemoEventWriter.h"
#include "towns/NPCPasserby.h"
#include "towns/NPCPasserbyRect.h"
#include "fixture/qzDarkAcolyteBanks.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzDemoDialogue.h"
#include "fixture/qzDemoHubWriter.h"

namespace village_demo_test {

class VillageDemo : public qzDemoGameSuite {
protected:
    void SetUp() override {
        qzDemoGameSuite::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(m_game.RunToState(GAMESTATE_VILLAGE));
        ASSERT_NE(Hero(), nullptr);
        ASSERT_NE(Villager(), nullptr) << "the villager stands in the gate room";
    }

    static tqEnv* Env() { return tqWorld::TryGet() ? tqWorld::TryGet()->m_pEnv : nullptr; }
    static Player* Hero() { return Env() ? Env()->m_pPlayer[0] : nullptr; }
    static NPC* Villager() { return Env() ? dynamic_cast<NPC*>(Env()->FindEntityByName("villager")) : nullptr; }
    // A route's strike toward the dark acolyte boss within reach of the hero standing in the village.
    static RouteCondition TowardTheAcolyte(float reach) {
        RouteCondition toward;
        toward.m_kind = RouteCondition::kToward;
        toward.m_state = GAMESTATE_VILLAGE;
        toward.m_type = OBJECTTYPE_DARK_KESTRIN_BOSS;
        toward.m_x = reach;
        return toward;
    }

    void RunFrames(int frames) {
        for (int i = 0; i < frames; ++i) m_game.m_app.RunFrame();
    }
    // Walks the hero right until it stands within reach of the villager's talk box, then lets it settle.
    bool WalkUpToTheVillager() {
        Hero()->m_forcedInput[Player::kForcedRight] = 1;
        for (int i = 0; i < 600 && Hero()->GetPosition().x < Villager()->GetPosition().x - 2.0f; ++i) m_game.m_app.RunFrame();
        Hero()->m_forcedInput[Player::kForcedRight] = 0;
        RunFrames(30);
        return std::fabs(Hero()->GetPosition().x - Villager()->GetPosition().x) < Villager()->m_talk.m_interactHalfWidth;
    }
};

TEST_F(VillageDemo, OneTalkWithTheVillagerPlaysItsFirstKeyAndLeavesTheSecondNextWithInputBack) {
    ASSERT_TRUE(WalkUpToTheVillager()) << "the hero at x " << Hero()->GetPosition().x;
    NPCTalkComponent& talk = Villager()->m_talk;
    ASSERT_EQ(talk.m_talkCount, 0);
    m_game.Press("up");
    ASSERT_TRUE(talk.m_talking) << "up in the talk box starts the talk";
    EXPECT_FALSE(Hero()->InputOn()) << "the hero waits while the villager talks";
    const DialogueManager& dialogue = DialogueManager::Get();
    for (int i = 0; i < 40 && talk.m_talking; ++i) m_game.Press("buttonA");
    ASSERT_FALSE(talk.m_talking) << "the pages were pressed through";
    EXPECT_TRUE(dialogue.IsFinished());
    EXPECT_EQ(talk.m_talkCount, 1);
    EXPECT_EQ(talk.m_dialogIndex, 1) << "the second key is next";
    RunFrames(10);
    EXPECT_TRUE(Hero()->InputOn()) << "input on again";
}

// The magic seller in the street: with no relic owned it talks and keeps its shop shut; once a relic is owned
// the same talk opens the shop.
TEST_F(VillageDemo, TheMagicSellerSellsOnlyOnceARelicIsOwned) {
    auto* seller = dynamic_cast<NPC*>(Env()->FindEntityByName("magic_seller"));
    ASSERT_NE(seller, nullptr);
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    const uint32_t relics = slot.uSubWeaponCollected;
    slot.uSubWeaponCollected = 0;
    seller->m_talk.m_startNow = 1;
    RunFrames(2);
    if (relics == 0) {
        EXPECT_STREQ(seller->m_talk.GetOverrideKey(), "NPC_magicGuy_01");
        EXPECT_EQ(seller->m_talk.m_shopOnTalk, 0);
        ASSERT_TRUE(seller->m_talk.m_talking);
        const DialogueManager& dialogue = DialogueManager::Get();
        EXPECT_STREQ(dialogue.GetString(dialogue.GetPage(0).row), "DEF_NPC_magicGuy_01");
        for (int i = 0; i < 40 && seller->m_talk.m_talking; ++i) m_game.Press("buttonA");
        EXPECT_FALSE(seller->m_talk.m_shopOpen);
        slot.uSubWeaponCollected = 1u << 1;
        RunFrames(2);
    }
    EXPECT_EQ(seller->m_talk.m_shopOnTalk, 1) << "a relic opens the shop";
    slot.uSubWeaponCollected = relics;
}

// The standing townsfolk's talk boxes whose left side lies in [left, right): each widened by the walk of one
// who wanders, so a box is counted wherever its talker may stand.
struct TalkBox {
    std::string name;
    qzVec3 centre, half;
};
std::vector<TalkBox> TalkBoxesFrom(tqEnv* env, float left, float right) {
    std::vector<TalkBox> boxes;
    env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        auto* npc = dynamic_cast<NPC*>(child);
        if (!npc || !npc->m_talk.m_enabled || !npc->m_spawnPoint) return;
        TalkBox box;
        const char* name = npc->m_spawnPoint->GetProperty("npcName");
        box.name = name ? name : "type " + std::to_string(npc->m_objectType);
        npc->m_talk.GetInteractBox(box.centre, box.half);
        box.centre.x = npc->m_spawnPoint->GetSpawnPosition().x;
        box.half.x += npc->m_wanderRange;
        const float boxLeft = box.centre.x - box.half.x;
        if (boxLeft >= left && boxLeft < right) boxes.push_back(box);
    });
    return boxes;
}
void ExpectNoTwoShareAPlace(const std::vector<TalkBox>& boxes) {
    for (size_t i = 0; i < boxes.size(); ++i) {
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const TalkBox &a = boxes[i], &b = boxes[j];
            const bool shared = std::fabs(a.centre.x - b.centre.x) <= a.half.x + b.half.x &&
                                std::fabs(a.centre.y - b.centre.y) <= a.half.y + b.half.y;
            EXPECT_FALSE(shared) << a.name << " at " << a.centre.x << " and " << b.name << " at " << b.centre.x;
        }
    }
}

// The street's talk boxes, as the townsfolk stand, the gate room's beyond them and the tower room's, seen from the
// passers-by's stretch: no two of them share a place, so a press of up there starts one talk. The passers-by's box
// is one talker's box stretched over their whole walk, between the sides and as far past them as they come.
TEST_F(VillageDemo, EachOfTheStreetsTalkBoxesHoldsOneTalker) {
    using namespace fixture::demo_village;
    RunFrames(5);
    const std::vector<TalkBox> street = TalkBoxesFrom(Env(), -1000.0f, kKeeperX);
    EXPECT_GE(street.size(), 10u) << "the street's talkers and the mirror keeper";
    std::vector<TalkBox> all = TalkBoxesFrom(Env(), -1000.0f, kGateRoomRight);
    EXPECT_GE(all.size() - street.size(), 3u) << "the gate room's climbing host, bard and villager";
    const qzVec3 stretch(0.5f * (kWalkersLeft + kWalkersRight), Hero()->GetPosition().y, Hero()->GetPosition().z);
    Hero()->SetPosition(stretch);
    Env()->SnapCameraTo(stretch);
    RunFrames(30);
    const std::vector<TalkBox> tower = TalkBoxesFrom(Env(), kGateRoomRight, 1000.0f);
    EXPECT_GE(tower.size(), 1u) << "the ride keeper";
    all.insert(all.end(), tower.begin(), tower.end());
    size_t walkers = 0;
    Env()->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        auto* walker = child->m_objectType == OBJECTTYPE_NPC_PASSERBY ? static_cast<NPCPasserby*>(child) : nullptr;
        if (!walker || walker->IsDead() || !walker->GetTalk().m_enabled) return;
        ++walkers;
        TalkBox box{"passer-by", {}, {}};
        walker->GetTalk().GetInteractBox(box.centre, box.half);
        box.centre.x = stretch.x;
        box.half.x += 0.5f * (kWalkersRight - kWalkersLeft) + NPCPasserbyRect::kSideMargin;
        if (walkers == 1) all.push_back(box);
    });
    EXPECT_GE(walkers, 1u) << "the passers-by walk there";
    ExpectNoTwoShareAPlace(all);
}

// The cook right of the hero's start: a new meal ticket makes him ask; "Yes" turns it in, and after his cooking the meal
// stands by his counter.
TEST_F(VillageDemo, TheCookTakesANewTicketAndServesItsMeal) {
    auto* cook = dynamic_cast<NPC*>(Env()->FindEntityByName("cook"));
    ASSERT_NE(cook, nullptr);
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    const SaveSlotRecord before = slot;
    slot.uMealTicketCollected |= 1u << 5;
    slot.uMealTicketTurnedIn &= ~(1u << 5);
    slot.uDialogueFlags &= ~(1u << 8);
    slot.uMealsToServe = 0;
    RunFrames(2);
    EXPECT_STREQ(cook->m_talk.GetOverrideKey(), "NPC_healthGuy_ticket_01");
    auto meals = [] {
        int count = 0;
        Env()->GetRootEntity()->GetChildren().ForEach([&](qzEntity* e) { count += e->m_objectType == OBJECTTYPE_PLATTER; });
        return count;
    };
    ASSERT_EQ(meals(), 0);
    Hero()->SetPosition(qzVec3(cook->GetPosition().x, Hero()->GetPosition().y, Hero()->GetPosition().z));
    RunFrames(30);
    ASSERT_LT(std::fabs(Hero()->GetPosition().x - cook->GetPosition().x), cook->m_talk.m_interactHalfWidth);
    m_game.Press("up");
    ASSERT_TRUE(cook->m_talk.m_talking);
    // Through the question, taking its first answer.
    for (int i = 0; i < 40 && !(slot.uMealTicketTurnedIn & (1u << 5)); ++i) m_game.Press("buttonA");
    EXPECT_NE(slot.uMealTicketTurnedIn & (1u << 5), 0u) << "the ticket is turned in";
    for (int i = 0; i < 900 && meals() == 0; ++i) m_game.m_app.RunFrame();
    EXPECT_EQ(meals(), 1) << "the meal is served";
    EXPECT_EQ(slot.uMealsToServe, 0u);
    for (int i = 0; i < 600 && cook->m_talk.m_talking; ++i) m_game.Press("buttonA");
    EXPECT_FALSE(cook->m_talk.m_talking) << "the talk ends once the meal is out";
    RunFrames(10);
    EXPECT_TRUE(Hero()->InputOn());
    slot = before;
}

// The clergy's offer starts his game at the end of the talk: the backdrop sinks, the first balls drop and the HUD
// counts the score.
TEST_F(VillageDemo, TheClergysGameStartedFromHisLineDropsBallsAndTheHudShowsTheScore) {
    auto* clergy = dynamic_cast<NPC*>(Env()->FindEntityByName("clergy"));
    ASSERT_NE(clergy, nullptr) << "the clergy stands in the tower room";
    auto* game = clergy->FindComponent<NPCBehaviorBallGame>();
    ASSERT_NE(game, nullptr);
    ASSERT_GE(game->m_hiddenLayer, 0) << "the village has the game's backdrop";
    const SaveSlotRecord before = SaveManager::Get()->GetActiveRecord();
    const qzVec3 stand = clergy->GetPosition() + qzVec3(-2.0f, 1.0f, 0.0f);
    Hero()->SetPosition(stand);
    Env()->SnapCameraTo(stand);
    RunFrames(30);
    ASSERT_LT(std::fabs(Hero()->GetPosition().x - clergy->GetPosition().x), clergy->m_talk.m_interactHalfWidth);
    m_game.Press("up");
    ASSERT_TRUE(clergy->m_talk.m_talking);
    for (int i = 0; i < 40 && !game->m_running; ++i) m_game.Press("buttonA");
    ASSERT_TRUE(game->m_running) << "the offer's keyword starts the game";
    for (int i = 0; i < 60 * 8 && game->m_ballIndex < 2; ++i) m_game.m_app.RunFrame();
    EXPECT_GE(game->m_ballIndex, 2);
    EXPECT_GT(game->m_liveBalls, 0);
    EXPECT_LT(game->m_layerOffset.y, 0.0f);
    // The host stays in sight while his game runs: the sunk backdrop stays behind him, his pale figure shows.
    ASSERT_TRUE(m_game.RunCaptureFrame());
    unsigned width = 0, height = 0;
    const std::vector<unsigned char> rgb = qzDemoGame::ReadScreenshot(&width, &height);
    ASSERT_FALSE(rgb.empty());
    const qzBox view = Env()->m_camera->GetViewRect();
    const double unit = width / (2.0 * view.m_halfExtents.x);
    const qzVec3 at = clergy->GetPosition();
    const int cx = int(width / 2.0 + (at.x - view.m_centre.x) * unit);
    const int cy = int(height / 2.0 - (at.y - view.m_centre.y) * unit);
    int pale = 0;
    for (int y = std::max(0, cy - int(2 * unit)); y <= std::min(int(height) - 1, cy + int(2 * unit)); ++y) {
        for (int x = std::max(0, cx - int(unit)); x <= std::min(int(width) - 1, cx + int(unit)); ++x) {
            const unsigned char* p = &rgb[(size_t(y) * width + size_t(x)) * 3];
            pale += p[0] > 0xC0 && p[1] > 0xC0 && p[2] > 0xC0;
        }
    }
    EXPECT_GT(pale, 0) << "the clergy at (" << cx << ", " << cy << ") of " << width << " x " << height;
    HUD* hud = Env()->m_pHud[0];
    ASSERT_NE(hud, nullptr);
    EXPECT_TRUE(hud->m_minigameText.IsVisible());
    MinigameScore::s_current.m_score = 42;
    RunFrames(2);
    const char* shown = hud->m_minigameText.m_renderObject.GetText();
    EXPECT_STREQ(shown ? shown : "", "42");
    SaveManager::Get()->GetActiveRecord() = before;
}

// Before a talk a bomb's blast leaves the villager be; after it the same blast knocks her up and away.
TEST_F(VillageDemo, OnceTalkedToTheVillagerIsKnockedFlyingByAPlayersBombBlast) {
    ASSERT_TRUE(WalkUpToTheVillager());
    auto* blast = Villager()->FindComponent<NPCBehaviorBlastAway>();
    ASSERT_NE(blast, nullptr) << "the villager's node asks for it";
    const auto bomb = [&] {
        const qzVec3 at = Villager()->GetPosition();
        Explosion::SpawnForFish(Env(), at, 1, 0, true);
        RunFrames(20);
    };
    bomb();
    EXPECT_FALSE(blast->IsStruck()) << "not yet talked to";
    m_game.Press("up");
    for (int i = 0; i < 40 && Villager()->m_talk.m_talking; ++i) m_game.Press("buttonA");
    RunFrames(10);
    const float y = Villager()->GetPosition().y;
    bomb();
    ASSERT_TRUE(blast->IsStruck());
    EXPECT_GT(Villager()->GetPosition().y, y + 1.0f) << "up and away";
    EXPECT_FALSE(Villager()->m_talk.m_enabled);
}

// Left of the start: the farmer, with no pile in the village, celebrates on his own line; the fancy townsperson
// (not paid off) and the gear's admirer (no gear about) stand at rest on their lines.
TEST_F(VillageDemo, TheTownsfolkLeftOfTheStartStandOnTheirLines) {
    RunFrames(5);
    const auto find = [](const char* name) { return dynamic_cast<NPC*>(Env()->FindEntityByName(name)); };
    NPC* farmer = find("farmer");
    NPC* fancy = find("fancy");
    NPC* fan = find("gearFan");
    ASSERT_TRUE(farmer && fancy && fan);
    EXPECT_TRUE(farmer->m_sprite->IsSequence("celebrate"));
    ASSERT_NE(farmer->m_talk.GetOverrideKey(), nullptr);
    ASSERT_TRUE(DialogueManager::Get().InitIfNeeded());
    for (const char* line : {farmer->m_talk.GetOverrideKey(), "NPC_fancy_01", "NPC_gearFan_01"}) {
        EXPECT_TRUE(DialogueManager::Get().HasLine(line, true)) << line;
    }
    EXPECT_FALSE(fancy->qzEntity::IsDead());
    EXPECT_EQ(fancy->m_straightWalker, 0);
    EXPECT_TRUE(fan->m_sprite->IsSequence("idle"));
    EXPECT_EQ(fan->m_talk.GetOverrideKey(), nullptr);
}

// The fancy townsperson's line asks his price: a hero with a thousand gold pays it, the payment bit is set and
// he walks off right; a hero short of it hears the short line and pays nothing.
TEST_F(VillageDemo, TheFancyTownspersonsLineTakesHisPriceOrAsksForMore) {
    struct Case {
        uint32_t money;
        bool pays;
    };
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    const uint32_t flags = slot.uDialogueFlags, money = Hero()->m_money;
    for (const Case c : {Case{999, false}, Case{1000, true}}) {
        SCOPED_TRACE(c.money);
        auto* fancy = dynamic_cast<NPC*>(Env()->FindEntityByName("fancy"));
        ASSERT_NE(fancy, nullptr);
        slot.uDialogueFlags &= ~0x10u;
        Hero()->m_money = c.money;
        fancy->m_talk.m_startNow = 1;
        RunFrames(2);
        ASSERT_TRUE(fancy->m_talk.m_talking);
        bool shortLine = false;
        const DialogueManager& dialogue = DialogueManager::Get();
        for (int i = 0; i < 40 && fancy->m_talk.m_talking; ++i) {
            for (uint32_t page = 0; page < dialogue.GetPageCount(); ++page) {
                const char* row = dialogue.GetString(dialogue.GetPage(page).row);
                shortLine |= row && std::string(row) == std::string("DEF_") + fixture::kDemoFancyShortLine;
            }
            m_game.Press("buttonA");
        }
        ASSERT_FALSE(fancy->m_talk.m_talking);
        RunFrames(5);
        EXPECT_EQ(Hero()->m_money, c.pays ? 0u : c.money);
        EXPECT_EQ((slot.uDialogueFlags & 0x10u) != 0, c.pays);
        EXPECT_EQ(shortLine, !c.pays);
        EXPECT_EQ(fancy->m_straightWalker != 0, c.pays) << "paid off, he walks out of town";
    }
    slot.uDialogueFlags = flags;
    Hero()->m_money = money;
}

// The coin cruncher in the tower room, talked to: ten coin pieces become a crown coin; nine only earn his
// "not enough".
TEST_F(VillageDemo, TheCoinCruncherTurnsTenPiecesIntoACrownCoin) {
    auto* cruncher = dynamic_cast<NPC*>(Env()->FindEntityByName("nuggeteer"));
    ASSERT_NE(cruncher, nullptr) << "the cruncher stands in the tower room";
    for (int move = 0; move < 2; ++move) {
        Hero()->SetPosition(qzVec3(cruncher->GetPosition().x - 1.0f, Hero()->GetPosition().y, Hero()->GetPosition().z));
        RunFrames(120);
    }
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    const uint32_t pieces = slot.uCoinPieceCollectables, coins = slot.uCoinCollectables;
    for (const uint32_t held : {9u, 10u}) {
        SCOPED_TRACE(held);
        const bool crunched = held >= 10;
        slot.uCoinPieceCollectables = held;
        slot.uCoinCollectables = 0;
        m_game.Press("up");
        ASSERT_TRUE(cruncher->m_talk.m_talking) << "the hero at x " << Hero()->GetPosition().x;
        bool notEnough = false;
        const DialogueManager& dialogue = DialogueManager::Get();
        for (int i = 0; i < 40 && !dialogue.IsFinished(); ++i) {
            for (uint32_t page = 0; page < dialogue.GetPageCount(); ++page) {
                const char* row = dialogue.GetString(dialogue.GetPage(page).row);
                notEnough |= row && std::string(row) == "DEF_NPC_nuggeteer_NotEnough";
            }
            m_game.Press("buttonA");
        }
        RunFrames(30);
        EXPECT_EQ(notEnough, !crunched);
        EXPECT_EQ(slot.uCoinPieceCollectables, crunched ? 0u : held);
        EXPECT_EQ(slot.uCoinCollectables, crunched ? 1u : 0u);
    }
    slot.uCoinPieceCollectables = pieces;
    slot.uCoinCollectables = coins;
}

// The walker at the gate room's right end: a hero dropped onto its back stands there, is carried along as it
// walks, and the walker shows its burdened pose until the hero jumps off.
TEST_F(VillageDemo, AHeroOnTheWalkersBackIsCarriedAndBurdensIt) {
    auto* walker = dynamic_cast<NPC*>(Env()->FindEntityByName("walker"));
    ASSERT_NE(walker, nullptr);
    RunFrames(2);
    EXPECT_TRUE(walker->m_sprite->IsSequence("idle") || walker->m_sprite->IsSequence("walk"));
    const qzVec3 at = walker->GetPosition();
    const float standing = Hero()->GetPosition().y - at.y;  // the hero's height over the floor they share
    Hero()->SetPosition(qzVec3(at.x, at.y + fixture::demo_village::kWalkerTop + 1.0f, Hero()->GetPosition().z));
    RunFrames(40);
    EXPECT_TRUE(walker->m_sprite->IsSequence("standOn"));
    EXPECT_NEAR(Hero()->GetPosition().y, at.y + standing + fixture::demo_village::kWalkerTop, 0.1f)
        << "on its back, not the floor";
    // The walker steps right (its wander is held still meanwhile): the hero goes with it.
    walker->m_frozen = 1;
    const float heroX = Hero()->GetPosition().x;
    for (int i = 0; i < 30; ++i) {
        walker->SetPosition(walker->GetPosition() + qzVec3(0.02f, 0.0f, 0.0f));
        m_game.m_app.RunFrame();
    }
    EXPECT_NEAR(Hero()->GetPosition().x - heroX, 0.6f, 0.1f);
    EXPECT_TRUE(walker->m_sprite->IsSequence("standOn"));
    Hero()->SetPosition(qzVec3(at.x - 6.0f, at.y + 1.0f, Hero()->GetPosition().z));
    RunFrames(10);
    EXPECT_FALSE(walker->m_sprite->IsSequence("standOn")) << "unburdened once the hero is off";
    walker->m_frozen = 0;
}

// The passers-by pace their stretch of the tower room once the hero comes near it.
TEST_F(VillageDemo, WalkersPaceTheirStretchOfTheTowerRoom) {
    const qzVec3 near(fixture::demo_village::kWalkersLeft - 8.0f, Hero()->GetPosition().y, Hero()->GetPosition().z);
    Hero()->SetPosition(near);
    Env()->SnapCameraTo(near);
    RunFrames(60);
    int walking = 0;
    Env()->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (child->m_objectType != OBJECTTYPE_NPC_PASSERBY || child->IsDead()) return;
        const auto* walker = static_cast<const NPCPasserby*>(child);
        const float x = walker->GetPosition().x;
        walking += walker->IsSetUp() && walker->m_velocity.x != 0.0f &&
                   x > fixture::demo_village::kWalkersLeft - NPCPasserbyRect::kSideMargin - 0.1f &&
                   x < fixture::demo_village::kWalkersRight + NPCPasserbyRect::kSideMargin + 0.1f;
    });
    EXPECT_GE(walking, 1);
}

// The hero beside the villager: both show in the frame, each box holding pixels other than the village's
// background.
TEST_F(VillageDemo, TheFrameShowsTheVillagerAndTheHero) {
    ASSERT_TRUE(WalkUpToTheVillager());
    const qzBox view = Env()->m_camera->GetViewRect();
    ASSERT_TRUE(m_game.RunCaptureFrame());
    unsigned width = 0, height = 0;
    const std::vector<unsigned char> rgb = qzDemoGame::ReadScreenshot(&width, &height);
    ASSERT_FALSE(rgb.empty());
    // The picture's pixel of a world point of the view.
    auto pixel = [&](float x, float y) {
        const float u = (x - (view.m_centre.x - view.m_halfExtents.x)) / (2.0f * view.m_halfExtents.x);
        const float v = ((view.m_centre.y + view.m_halfExtents.y) - y) / (2.0f * view.m_halfExtents.y);
        const unsigned px = std::min(width - 1, unsigned(std::max(0.0f, u * float(width))));
        const unsigned py = std::min(height - 1, unsigned(std::max(0.0f, v * float(height))));
        return &rgb[(size_t(py) * width + px) * 3];
    };
    // The background: the sky well above both.
    const unsigned char* sky = pixel(Hero()->GetPosition().x, Hero()->GetPosition().y + 6.0f);
    auto differing = [&](const qzVec3& low, const qzVec3& high) {
        int count = 0;
        for (float y = low.y; y <= high.y; y += 0.1f) {
            for (float x = low.x; x <= high.x; x += 0.1f) {
                const unsigned char* p = pixel(x, y);
                count += std::abs(p[0] - sky[0]) + std::abs(p[1] - sky[1]) + std::abs(p[2] - sky[2]) > 24;
            }
        }
        return count;
    };
    const qzVec3 hero = Hero()->GetPosition(), half = Hero()->GetBody()->GetHalfExtents();
    EXPECT_GT(differing(hero - half, hero + half), 20) << "the hero's box";
    // The villager stands on its origin, 1.6 wide and 3.2 tall.
    const qzVec3 feet = Villager()->GetPosition();
    EXPECT_GT(differing(feet + qzVec3(-0.8f, 0.1f, 0.0f), feet + qzVec3(0.8f, 3.2f, 0.0f)), 20) << "the villager's box";
    // A box of the same size in the sky above them holds none.
    EXPECT_EQ(differing(feet + qzVec3(-0.8f, 6.0f, 0.0f), feet + qzVec3(0.8f, 9.0f, 0.0f)), 0) << "the sky's box";
}

// The climbing game by play: the hero walks up to the host, talks until the offer's trigger starts the game, hops
// onto a platform that came down and rides it up; the climb shows the HUD and is lost (the hero stands still), the
// result line is pressed through, and the host ends where he began, his door back in place.
TEST_F(VillageDemo, AClimbStartedByTalkEndsWithTheResultLineAndTheHostBackAtRest) {
    auto* host = dynamic_cast<ClimbGameNPC*>(Env()->FindEntityByName("climb_host"));
    ASSERT_NE(host, nullptr) << "the climbing game's host stands in the gate room";
    ASSERT_GE(host->m_doorLayer, 0) << "the village has the door layer";
    const uint32_t starts = SaveManager::Get()->GetActiveRecord().rStats[ClimbGameNPC::kStartsStat];
    Hero()->m_forcedInput[Player::kForcedRight] = 1;
    for (int i = 0; i < 600 && Hero()->GetPosition().x < host->GetPosition().x - 1.0f; ++i) m_game.m_app.RunFrame();
    Hero()->m_forcedInput[Player::kForcedRight] = 0;
    RunFrames(30);
    m_game.Press("up");
    ASSERT_TRUE(host->m_talk.m_talking) << "up starts the talk";
    for (int i = 0; i < 40 && host->m_talk.m_talking; ++i) m_game.Press("buttonA");
    ASSERT_EQ(host->GetState(), ClimbGameNPC::kState_Start) << "the offer's trigger starts the game";
    EXPECT_EQ(SaveManager::Get()->GetActiveRecord().rStats[ClimbGameNPC::kStartsStat], starts + 1);
    // The platforms come down beside the hero; a hop lands on one.
    RunFrames(200);
    Hero()->m_forcedInput[Player::kForcedButtonA] = 1;
    RunFrames(15);
    Hero()->m_forcedInput[Player::kForcedButtonA] = 0;
    bool hudShown = false, doorSunk = false, signsHidden = false;
    size_t ledges = 0;  // the most section ledges standing at once
    qzLayerManager* layers = Env()->m_layerManager;
    const int32_t signs = layers->FindLayer("EMO1");
    ASSERT_GE(signs, 0);
    ASSERT_GE(layers->FindLayer("game_bg_0_top"), 0);
    ASSERT_GE(layers->FindLayer("game_bg_0_bottom"), 0);
    for (int i = 0; i < 1800 && host->GetState() != ClimbGameNPC::kState_Result; ++i) {
        m_game.m_app.RunFrame();
        hudShown |= host->GetState() == ClimbGameNPC::kState_Climb && host->m_pHud->IsShown();
        doorSunk |= Env()->m_layerManager->GetLayerPosition(host->m_doorLayer).y < -6.0f;
        signsHidden |= host->GetState() == ClimbGameNPC::kState_Climb && !layers->IsLayerVisible(signs);
        size_t standing = 0;
        Env()->GetRootEntity()->GetChildren().ForEach([&standing](qzEntity* e) {
            standing += e->m_objectType == OBJECTTYPE_MOVING_PLATFORM && e->m_cullMode == 3 && !e->IsDead();
        });
        ledges = std::max(ledges, standing);
    }
    EXPECT_GT(ledges, 0u) << "the first section's ledges were copied above the view";
    ASSERT_EQ(host->GetState(), ClimbGameNPC::kState_Result) << "the climb ended";
    EXPECT_TRUE(hudShown) << "the HUD showed during the climb";
    EXPECT_TRUE(doorSunk) << "the door sank while the game ran";
    EXPECT_TRUE(signsHidden) << "the townsfolk's signs were hidden during the climb";
    EXPECT_TRUE(layers->IsLayerVisible(signs)) << "and shown again after it";
    EXPECT_FALSE(host->m_pHud->IsShown());
    RunFrames(30);
    ASSERT_TRUE(host->m_talk.m_talking) << "the host says the result";
    EXPECT_EQ(host->GetTalkKey(), ClimbGameNPC::kKeyOver);
    for (int i = 0; i < 40 && host->m_talk.m_talking; ++i) m_game.Press("buttonA");
    for (int i = 0; i < 600 && host->GetState() != ClimbGameNPC::kState_Idle; ++i) m_game.m_app.RunFrame();
    EXPECT_EQ(host->GetState(), ClimbGameNPC::kState_Idle);
    EXPECT_EQ(Env()->m_layerManager->GetLayerPosition(host->m_doorLayer).y, 0.0f);
    EXPECT_EQ(host->GetTalkKey(), ClimbGameNPC::kKeyAgain);
}

// The versus guard's trap door is the tower room's floor: opened, it falls away while the street's ground stays,
// and the hero drops into the battleground, whose bout clock runs out into the banner; the arena hub the bouts
// lead on to stands ready.
TEST_F(VillageDemo, TheVersusGuardsDoorDropsTheHeroIntoTheBattlegroundWhoseClockEndsTheBout) {
    auto* guard = dynamic_cast<NPC*>(Env()->FindEntityByName("versusGuard"));
    ASSERT_NE(guard, nullptr) << "the guard stands in the tower room";
    auto* door = guard->FindComponent<NPCBehaviorVersusGuard>();
    ASSERT_NE(door, nullptr);
    ASSERT_GE(door->m_doorCollision, 0);
    ASSERT_GE(door->m_doorLayer, 0) << "the door's tiles";
    const qzLevel* level = Env()->GetLevel();
    const int32_t street = level->FindCollisionLayer("collision_hard");
    ASSERT_GE(street, 0);
    ASSERT_GT(level->m_collisionBodyCount[street], 0);
    const uint32_t streetCategory = level->m_pCollisionBodies[street][0]->GetCategoryBits();
    // Talked to, his greeting's keyword opens the door.
    const qzVec3 at = guard->GetPosition();
    // Into the tower room (its room change sets him down at its entry), then beside the guard.
    for (int move = 0; move < 2; ++move) {
        Hero()->SetPosition(qzVec3(at.x - 1.0f, Hero()->GetPosition().y, Hero()->GetPosition().z));
        RunFrames(120);
    }
    m_game.Press("up");
    ASSERT_TRUE(guard->m_talk.m_talking) << "the hero at x " << Hero()->GetPosition().x;
    for (int i = 0; i < 10 && guard->m_talk.m_talking; ++i) m_game.Press("buttonA");
    EXPECT_EQ(door->m_mode, NPCBehaviorVersusGuard::kMode_Record);
    RunFrames(30);
    for (int32_t i = 0; i < level->m_collisionBodyCount[door->m_doorCollision]; ++i)
        EXPECT_EQ(level->m_pCollisionBodies[door->m_doorCollision][i]->GetCategoryBits(), 0u) << "the door fell away";
    EXPECT_EQ(level->m_pCollisionBodies[street][0]->GetCategoryBits(), streetCategory) << "the street stays";
    EXPECT_GT(Env()->m_layerManager->GetLayerPosition(door->m_doorLayer).y, 0.0f) << "its tiles move with it";

    // The door itself asks for the battleground once it has fallen open; the recording's three bouts follow, each
    // played live on the pad and ended by its clock's banner, whose captions name the recording's progress.
    const char* const firstCaptions[] = {"challenge_intro_timeup", "challenge_intro_timeup", "challenge_intro_recorddone"};
    for (int32_t bout = 0; bout < 3; ++bout) {
        SCOPED_TRACE(bout);
        for (int i = 0; i < 300 && !qzWorldManager::IsStatePending() && !qzWorldManager::IsTransitioning(); ++i)
            m_game.m_app.RunFrame();
        ASSERT_TRUE(m_game.RunUntilSettled(GAMESTATE_LV_BATTLEGROUND));
        ASSERT_NE(Hero(), nullptr);
        EXPECT_EQ(Env()->m_mode, kGameStateMode_Battleground);
        EXPECT_EQ(SessionManager::Get()->m_recordMode, SessionManager::kRecord_Record) << "the door's mode holds";
        EXPECT_GT(Env()->m_arenaTime, 0.0f);
        EXPECT_LE(Env()->m_arenaTime, fixture::demo_event::kBoutTime);
        for (int i = 0; i < 600 && Hero()->GetState() == Player::kStateArenaIntro; ++i) m_game.m_app.RunFrame();
        const float startX = Hero()->GetPosition().x;
        const int32_t right = qzInput::Get()->GetController(0)->GetBinding("right", true, 0);
        qzKeyboard::s_rawState[right] = 1.0f;
        RunFrames(20);
        qzKeyboard::s_rawState[right] = 0.0f;
        EXPECT_GT(Hero()->GetPosition().x, startX + 1.0f) << "the pad moves the recorded hero";
        ArenaBoutBanner* banner = nullptr;
        for (int i = 0; i < 60 * 12 && !banner; ++i) {
            m_game.m_app.RunFrame();
            banner = tqWorld::TryGet() ? dynamic_cast<ArenaBoutBanner*>(tqWorld::TryGet()->m_pPauseObject) : nullptr;
        }
        ASSERT_NE(banner, nullptr) << "the bout's clock ran out";
        CaptionText expected(firstCaptions[bout]);
        EXPECT_FALSE(expected.GetText().empty());
        EXPECT_EQ(banner->GetCaption(0)->GetText(), expected.GetText());
    }
    // The third bout's banner sends the hero on to the arena hub.
    ASSERT_TRUE(m_game.RunUntilSettled(GAMESTATE_LV_ARENA));
    ASSERT_NE(Env(), nullptr);
    EXPECT_NE(Env()->m_pPlayer[0], nullptr);
    // Back in the village the guard reports the recording at once, and the report is heard once.
    SessionManager* session = SessionManager::Get();
    EXPECT_EQ(session->m_matchResult, NPCBehaviorVersusGuard::kResult_Recorded);
    const std::string report = std::string("DEF_") + (session->m_matchLineFlag ? NPCBehaviorVersusGuard::kRecordedAgainLine
                                                                               : NPCBehaviorVersusGuard::kRecordedLine);
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_VILLAGE));
    const DialogueManager& dialogue = DialogueManager::Get();
    ASSERT_FALSE(dialogue.IsFinished());
    EXPECT_STREQ(dialogue.GetString(dialogue.GetPage(0).row), report.c_str());
    EXPECT_EQ(session->m_matchResult, NPCBehaviorVersusGuard::kResult_None);
    for (int i = 0; i < 10 && !dialogue.IsFinished(); ++i) m_game.Press("buttonA");
    RunFrames(10);
    EXPECT_TRUE(Hero()->InputOn()) << "the hero is let go after the report";
    session->SetRecordMode(SessionManager::kRecord_Off);
}

// The dark acolyte by play, on a file with three bosses beaten: the mirror keeper's talk opens the mirror, its
// first stage (not cleared) confirmed bursts the boss in at "kestrin_bust_in" and shatters the two windows beside
// the mirror; its lines pressed through and its transformation skipped with start (which opens no pause menu), the
// fight starts with the bar
// bound and its music; every enemy struck down then plays the defeat to its end: the boss gone and the keeper in
// its dark form.
TEST_F(VillageDemo, TheMirrorsAmbushBurstsTheDarkAcolyteInAndItsDefeatLeavesTheKeeperDark) {
    auto* keeper = dynamic_cast<MirrorAcolyteNPC*>(Env()->FindEntityByName("mirror_keeper"));
    ASSERT_NE(keeper, nullptr);
    EXPECT_TRUE(keeper->IsShown()) << "the keeper stands in sight before the ambush";
    SaveManager::Get()->GetActiveRecord().uProgressFlags = fixture::kDemoSlotProgress;
    ASSERT_EQ(MirrorMenu::CountBosses(fixture::kDemoSlotProgress), MirrorMenu::kDarkAcolyteBossCount);
    Hero()->m_forcedInput[Player::kForcedRight] = 1;
    for (int i = 0; i < 600 && Hero()->GetPosition().x < keeper->GetPosition().x - 1.0f; ++i) m_game.m_app.RunFrame();
    Hero()->m_forcedInput[Player::kForcedRight] = 0;
    RunFrames(30);
    m_game.Press("up");
    for (int i = 0; i < 10 && !keeper->GetMenu(); ++i) m_game.Press("buttonA");
    ASSERT_NE(keeper->GetMenu(), nullptr) << "the keeper's line opens the mirror";
    RunFrames(60);
    // The first stage, its question shown and answered yes.
    for (int i = 0; i < 6 && keeper->GetMenu() && keeper->GetMenu()->GetState() != MirrorMenu::kState_Activation; ++i) {
        m_game.Press("buttonA");
        RunFrames(20);
    }
    auto boss = [&]() -> DarkAcolyteBoss* {
        qzEntity* found[2] = {};
        return Env() && Env()->GetEntitiesByType(OBJECTTYPE_DARK_KESTRIN_BOSS, found, 2) ? static_cast<DarkAcolyteBoss*>(found[0]) : nullptr;
    };
    for (int i = 0; i < 600 && !boss(); ++i) m_game.m_app.RunFrame();
    ASSERT_NE(boss(), nullptr) << "the ambush bursts the boss in";
    qzVec3 bustIn;
    ASSERT_TRUE(Env()->m_pSpawnManager->GetNamedPointPosition("kestrin_bust_in", bustIn));
    EXPECT_NEAR(boss()->GetPosition().x, bustIn.x, 0.01f);
    EXPECT_EQ(boss()->m_mode, DarkAcolyteBoss::kModeBurstIn);
    // Lines pressed through, the transformation skipped.
    bool skipped = false;
    // The fight's start (29) hands over to a fight state within its own update.
    auto fighting = [&] { return boss()->GetState() >= DarkAcolyteBoss::kStateJumpRise; };
    // The enchantress comes in a flash of the gate room's lightning, which gives the room back once she stands.
    ASSERT_TRUE(LightningArea::HasRegistry());
    LightningArea* lightning = LightningArea::GetSingleton().GetFirst();
    ASSERT_NE(lightning, nullptr);
    const int32_t flashLayer = lightning->GetWhiteLayers()[0];
    ASSERT_NE(flashLayer, StageLayer::kNoLayer);
    bool flashed = false;
    // The enchantress's scene figure: drawn from her bank, and her volley asked for as the boss transforms.
    bool enchantressDrawn = false;
    std::set<int32_t> enchantressStates;
    for (int i = 0; i < 3600 && boss() && !fighting(); ++i) {
        if (boss()->GetState() == DarkAcolyteBoss::kStateEnchantressArrives) {
            flashed |= Env()->GetLayerManager()->GetLayerAddColor(flashLayer) == LightningArea::kWhiteAdd;
        }
        if (auto* enchantress = dynamic_cast<EnchantressActor*>(boss()->GetEnchantress())) {
            enchantressDrawn |= enchantress->m_anim != nullptr;
            enchantressStates.insert(enchantress->GetState());
        }
        if (boss()->GetState() == DarkAcolyteBoss::kStateTransform && !skipped && DialogueManager::Get().IsFinished()) {
            RunFrames(10);
            m_game.Press("start");
            skipped = true;
            RunFrames(30);
            EXPECT_EQ(tqWorld::TryGet()->m_pauseKind, tqWorld::kPause_None) << "start skips without pausing";
        } else if (!DialogueManager::Get().IsFinished() && i % 20 == 0) {
            m_game.Press("buttonA");
        } else {
            m_game.m_app.RunFrame();
        }
    }
    ASSERT_NE(boss(), nullptr);
    ASSERT_TRUE(fighting()) << "the boss in " << boss()->GetState();
    EXPECT_TRUE(SaveManager::Get()->GetActiveRecord().uDialogueFlags & DarkAcolyteBoss::kFoughtFlag);
    EXPECT_TRUE(skipped);
    EXPECT_TRUE(flashed) << "the room flares white as the enchantress arrives";
    EXPECT_TRUE(enchantressDrawn) << "her figure's bank is in the village's data";
    EXPECT_TRUE(enchantressStates.count(EnchantressActor::kStateShotIntro)) << ::testing::PrintToString(enchantressStates);
    EXPECT_FALSE(lightning->m_bForceFlicker);
    EXPECT_EQ(Env()->GetLayerManager()->GetLayerAddColor(flashLayer), 0u) << "the flash is over by the fight";
    int32_t shattered = 0;
    qzEntity* windows[4] = {};
    const uint32_t count = Env()->GetEntitiesByType(OBJECTTYPE_TOWER_WINDOW, windows, 4);
    for (uint32_t i = 0; i < count; ++i) shattered += static_cast<TowerWindow*>(windows[i])->m_stateMachine.GetState() != TowerWindow::kStateWhole;
    EXPECT_EQ(shattered, 2) << "the two windows beside the mirror, not the tower room's";
    HUD* hud = Env()->m_pHud[0];
    ASSERT_TRUE(hud && hud->m_pBossHealth);
    EXPECT_EQ(hud->m_pBossHealth->m_pSource, &boss()->m_combat.m_health) << "the bar is bound";
    ASSERT_NE(tqWorld::TryGet(), nullptr);
    EXPECT_TRUE(tqWorld::TryGet()->IsMusicPlaying(635));
    EXPECT_TRUE(tqWorld::TryGet()->m_bPauseAllowed) << "the fight can be paused again";
    // The fight is held to the gate room, whose edge keeps a hero knocked back clear of the village's exit.
    ASSERT_NE(Env()->m_camera, nullptr);
    EXPECT_GT(Env()->m_camera->GetOverrideBounds().GetMin().x, fixture::demo_village::kExitX + Warp::kHalfExtents.x);
    // Paused and resumed mid-fight, the menu leaves nothing of its page on screen.
    PauseMenu* pause = hud->m_pPauseMenu;
    ASSERT_NE(pause, nullptr);
    m_game.Press("start");
    for (int i = 0; i < 120 && pause->GetState() != PauseMenu::kState_Main; ++i) m_game.m_app.RunFrame();
    ASSERT_EQ(pause->GetState(), PauseMenu::kState_Main);
    RunFrames(10);
    m_game.Press("start");
    for (int i = 0; i < 120 && pause->GetState() != PauseMenu::kState_Closed; ++i) m_game.m_app.RunFrame();
    ASSERT_EQ(pause->GetState(), PauseMenu::kState_Closed);
    EXPECT_EQ(pause->m_pMenu->GetItems().GetSize(), 0u) << "the page's items go with it";
    // The charged slash comes back standing on the gate room's floor (a box reaching lower put it inside the floor,
    // which it then fell through).
    for (int i = 0; i < 2400 && boss() && boss()->GetState() != DarkAcolyteBoss::kStateChargedSlash; ++i) m_game.m_app.RunFrame();
    ASSERT_NE(boss(), nullptr);
    ASSERT_EQ(boss()->GetState(), DarkAcolyteBoss::kStateChargedSlash);
    EXPECT_NEAR(boss()->GetPosition().y, fixture::enemy_gym::kFloorY + fixture::kDarkAcolyteHalfHeight, 0.05f);

    qzConsole::Execute("killall");
    for (int i = 0; i < 3600 && boss(); ++i) {
        if (!DialogueManager::Get().IsFinished() && i % 20 == 0) m_game.Press("buttonA");
        else m_game.m_app.RunFrame();
    }
    ASSERT_NE(Env(), nullptr);
    EXPECT_EQ(boss(), nullptr) << "the defeat ends with the boss gone";
    EXPECT_EQ(keeper->GetDialogueMode(), MirrorAcolyteNPC::kMode_Dark);
    EXPECT_TRUE(keeper->IsShown()) << "the keeper back in its dark form";
    EXPECT_EQ(keeper->GetTalkKey(), "kestrinMirrorDark_01");
}

// The route's conditions as the fight's segments read them: the hero standing within a span of x, a strike toward a
// boss within reach (and, when a band is given, at a height in it), and one toward a boss whose health is spent
// going ahead at once, wherever the boss lies, as though none were left.
TEST_F(VillageDemo, TheRoutesSpanAndStrikeConditionsReadTheHeroAndABeatenBoss) {
    for (int i = 0; i < 120 && !Hero()->IsGrounded(); ++i) m_game.m_app.RunFrame();
    const float x = Hero()->GetPosition().x;
    auto heroIn = [&](float from, float to) {
        RouteCondition condition;
        condition.m_kind = RouteCondition::kHero;
        condition.m_state = GAMESTATE_VILLAGE;
        condition.m_x = from;
        condition.m_xMax = to;
        return condition.Holds();
    };
    EXPECT_TRUE(heroIn(x - 1.0f, x + 1.0f));
    // At most so much health: at the amount and under it, not over it.
    RouteCondition hurt;
    hurt.m_kind = RouteCondition::kHealth;
    hurt.m_state = GAMESTATE_VILLAGE;
    hurt.m_x = 5.0f;
    const float health = Hero()->m_combat.m_health;
    for (const auto& [left, holds] : std::vector<std::pair<float, bool>>{{6.0f, false}, {5.0f, true}, {4.0f, true}}) {
        Hero()->m_combat.m_health = left;
        EXPECT_EQ(hurt.Holds(), holds) << "with " << left;
    }
    Hero()->m_combat.m_health = health;
    EXPECT_FALSE(heroIn(x - 2.0f, x - 1.0f)) << "past the span's end";
    EXPECT_FALSE(heroIn(x + 1.0f, x + 2.0f));

    DarkAcolyteBoss* boss = SpawnDarkAcolyteBoss(Hero()->GetPosition() + qzVec3(20.0f, 0.0f, 0.0f));
    ASSERT_NE(boss, nullptr);
    RouteCondition strike = TowardTheAcolyte(3.0f);
    EXPECT_FALSE(strike.Holds()) << "the boss stands out of reach";
    boss->SetPosition(Hero()->GetPosition() + qzVec3(-2.0f, 0.0f, 0.0f));
    EXPECT_TRUE(strike.Holds());
    EXPECT_TRUE(strike.FacesLeft());
    // With a band of heights, a boss in reach on x but hopping over the hero waits for its fall.
    strike.m_yMin = -2.0f;
    strike.m_yMax = 1.5f;
    EXPECT_TRUE(strike.Holds());
    boss->SetPosition(Hero()->GetPosition() + qzVec3(-2.0f, 5.0f, 0.0f));
    EXPECT_FALSE(strike.Holds()) << "over the band";
    boss->SetPosition(Hero()->GetPosition() + qzVec3(-2.0f, -3.0f, 0.0f));
    EXPECT_FALSE(strike.Holds()) << "under it";
    boss->SetPosition(Hero()->GetPosition() + qzVec3(-2.0f, 1.5f, 0.0f));
    EXPECT_TRUE(strike.Holds()) << "at its top";
    boss->SetPosition(Hero()->GetPosition() + qzVec3(20.0f, 0.0f, 0.0f));
    boss->m_combat.m_health = 0.0f;
    EXPECT_TRUE(strike.Holds()) << "a beaten boss is no longer one to strike at";
    EXPECT_FALSE(strike.FacesLeft());
}

// The flame condition sees the floor flames a boss's bomb leaves (they have no type to look up): any of them in a
// box ahead of the standing hero, the way he faces or toward a joined toward's object.
TEST_F(VillageDemo, TheFlameConditionSeesAnyFloorFlameInItsBoxes) {
    for (int i = 0; i < 120 && !Hero()->IsGrounded(); ++i) m_game.m_app.RunFrame();
    RouteCondition flames;
    flames.m_kind = RouteCondition::kFlame;
    flames.m_state = GAMESTATE_VILLAGE;
    flames.m_bands = {{0.5f, 3.0f, -1.0f, 1.0f}};
    EXPECT_FALSE(flames.Holds()) << "no flame";
    const qzVec3 at = Hero()->GetPosition();
    const float ahead = Hero()->IsFacingLeft() ? -1.0f : 1.0f;
    // Two flames: one far off, one that moves about the hero (read before it is updated).
    auto* far = new PlagueFloorFlame(Env(), at + qzVec3(ahead * 20.0f, 0.0f, 0.0f), false);
    auto* near = new PlagueFloorFlame(Env(), at + qzVec3(ahead * 2.0f, 0.0f, 0.0f), false);
    qzEntity::AddChild(Env()->GetRootEntity(), far);
    qzEntity::AddChild(Env()->GetRootEntity(), near);
    EXPECT_TRUE(flames.Holds()) << "the second flame counts though the first is out of the box";
    near->SetPosition(at + qzVec3(ahead * 2.0f, 3.0f, 0.0f));
    EXPECT_FALSE(flames.Holds()) << "over the box";
    near->SetPosition(at + qzVec3(-ahead * 2.0f, 0.0f, 0.0f));
    EXPECT_FALSE(flames.Holds()) << "behind the hero";
    // A joined toward turns the boxes toward its object: here the flame behind him.
    DarkAcolyteBoss* boss = SpawnDarkAcolyteBoss(at + qzVec3(-ahead * 10.0f, 0.0f, 0.0f));
    ASSERT_NE(boss, nullptr);
    flames.m_and.push_back(TowardTheAcolyte(40.0f));
    EXPECT_TRUE(flames.Holds()) << "ahead toward the boss";
    near->Kill();
    EXPECT_FALSE(flames.Holds()) << "a flame gone";
}

// A hero who falls in the dark acolyte's fight is put back at the point the fight wrote: a floor walled in at both
// ends (no walking off into the void), with a warp back to the map.
TEST_F(VillageDemo, AHeroLostToTheAcolyteIsPutBackOnAWalledFloorWithAWayToTheMap) {
    using namespace fixture::demo_village;
    RespawnRecord record;
    record.m_x = 0.5f * (kRespawnFloorLeft + kRespawnFloorRight);
    record.m_y = kRespawnFloorY;
    record.m_z = Hero()->GetPosition().z;
    record.m_state = GAMESTATE_VILLAGE;
    record.m_set = 1;
    record.m_order = -2;
    record.m_lastOrder = -3;
    SessionManager::Get()->SetRespawnPoint(record);
    qzConsole::Execute("die");
    auto onTheFloor = [&] {
        return Hero() && Hero()->IsGrounded() && Hero()->GetPosition().x > kRespawnFloorLeft &&
               Hero()->GetPosition().x < kRespawnFloorRight;
    };
    for (int i = 0; i < 1800 && !onTheFloor(); ++i) m_game.m_app.RunFrame();
    ASSERT_TRUE(onTheFloor()) << "the hero put back on the respawn floor";
    Hero()->m_forcedInput[Player::kForcedLeft] = 1;
    RunFrames(120);
    Hero()->m_forcedInput[Player::kForcedLeft] = 0;
    EXPECT_TRUE(onTheFloor()) << "the hero at x " << Hero()->GetPosition().x << " y " << Hero()->GetPosition().y;
    Hero()->m_forcedInput[Player::kForcedRight] = 1;
    for (int i = 0; i < 300 && qzWorldManager::s_pendingState != GAMESTATE_MENU_LEVELMAP; ++i) m_game.m_app.RunFrame();
    if (Hero()) Hero()->m_forcedInput[Player::kForcedRight] = 0;
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_MENU_LEVELMAP) << "the warp leads back to the map";
}

}  // namespace village_demo_test
