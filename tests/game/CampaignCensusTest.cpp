// The campaign census: the demo data walked as play walks it, without booting the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cards/ChallengeTable.h"
#include "bosses/BlackOstrelBoss.h"
#include "bosses/BlackOstrelTurtle.h"
#include "fixture/qzDemoHubWriter.h"
#include "fixture/qzDemoTower4Writer.h"
#include "fixture/qzFixtureKit.h"
#include "fixture/qzKingBankWriter.h"
#include "fixture/qzLevelWriter.h"
#include "fixture/qzSaveWriter.h"
#include "frontend/LevelMapEnv.h"
#include "frontend/TitleMenuEnv.h"
#include "game/ObjectFactory.h"
#include "heroes/KingOstrel.h"
#include "qzHashString.h"
#include "save/SaveSlotFields.h"
#include "qzFileReader.h"
#include "qzLevel.h"
#include "tables/PalettePaths.h"
#include "support/qzCampaignCensus.h"
#include "support/qzDemoData.h"
#include "support/qzTempFolder.h"
#include "tables/GameState.h"
#include "tables/MapEncounterTable.h"
#include "tables/ObjectType.h"
#include "towns/MirrorAcolyteNPC.h"

namespace campaign_census_test {
using namespace campaign_census;
using R = Reason;

// Built types play does not meet yet, each with its reason: a least form names the numbered task that builds it.
const std::vector<Exception> kExceptions = {
    {OBJECTTYPE_TOLVIN_OSTREL_BOSS, R::kOwnerOnly, "the alchemist boss's node in alchemylab builds it for the alchemist"},
    {OBJECTTYPE_DARK_KESTRIN_BOSS, R::kOwnerOnly, "the village mirror's ambush bursts it in"},
    {OBJECTTYPE_SHADOW_KID, R::kOwnerOnly, "the tower hub's tip jar bursts into them and a spectral dirt block lets them out"},
    {OBJECTTYPE_BOSS_ROUND_TABLE, R::kLeastForm, "140"},
    {OBJECTTYPE_ENDLESS_SPAWN_ZONE, R::kLeastForm, "150 (spawns the sine knife)"},
    {OBJECTTYPE_NPC_PASSERBY, R::kOwnerOnly, "the village tower room's rectangle sends them in"},
    // Made by their owners; a level node of theirs is never needed.
    {OBJECTTYPE_DIG_CLOD, R::kOwnerOnly, "a dig pile lets it out"},
    {OBJECTTYPE_LAVAGOO_DROP, R::kOwnerOnly, "the digging boss's goo volley"},
    // Another hero's campaign.
    {OBJECTTYPE_PLAGUE_COIN_PICKUP, R::kOtherEdition, "the alchemist's"},
    {OBJECTTYPE_VOROZER_SKULL_PICKUP, R::kOtherEdition, "the reaper's"},
    {OBJECTTYPE_CROWN_COIN_PICKUP, R::kOtherEdition, "the crowned hero's"},
    {OBJECTTYPE_CARDPOTION_PICKUP, R::kOtherEdition, "the crowned hero's"},
    {OBJECTTYPE_SECRET_ROOM, R::kOtherEdition, "the alchemist's and the reaper's secret rooms"},
    {OBJECTTYPE_TOWER_HUB_SCENE, R::kOtherEdition, "the reaper's hub"},
    {OBJECTTYPE_DARKNESS_WELL, R::kOtherEdition, "the reaper's"},
};

constexpr uint32_t kReaper = 2;  // the reaper's player type

// The demo campaign's stages and town by design, for checks that do not wait on the map.
constexpr int32_t kCampaignLevels[] = {GAMESTATE_PLAINS,          GAMESTATE_ZAVODUDOV,       GAMESTATE_LOST_CITY,
                                       GAMESTATE_ALCHEMY_LAB,     GAMESTATE_FLYING_MACHINE,  GAMESTATE_IRON_WHALE,
                                       GAMESTATE_CLOCKWORK_TOWER, GAMESTATE_TOWER_OF_END_4,  GAMESTATE_VILLAGE,
                                       GAMESTATE_STRANDED_SHIP,   GAMESTATE_DEATH_VILLAGE};

// How a stage ends: its boss once built, until then the stand-in exit.
struct StageEnd {
    int32_t state;
    int32_t boss;
};
constexpr StageEnd kStageEnds[] = {
    {GAMESTATE_PLAINS, OBJECTTYPE_BLACK_OSTREL_BOSS},          {GAMESTATE_ZAVODUDOV, OBJECTTYPE_KING_OSTREL_BOSS},
    {GAMESTATE_ZAVODUDOV, OBJECTTYPE_KING_ZAVODUDOV_BOSS},
    {GAMESTATE_LOST_CITY, OBJECTTYPE_MOLE_OSTREL_BOSS},        {GAMESTATE_CLOCKWORK_TOWER, OBJECTTYPE_TINKER_OSTREL_BOSS},
    {GAMESTATE_TOWER_OF_END_4, OBJECTTYPE_ENCHANTRESS_BOSS},   {GAMESTATE_ALCHEMY_LAB, OBJECTTYPE_PLAGUE_OSTREL_BOSS},
    {GAMESTATE_FLYING_MACHINE, OBJECTTYPE_PROPELLER_OSTREL_BOSS}, {GAMESTATE_IRON_WHALE, OBJECTTYPE_TREASURE_OSTREL_BOSS},
    {GAMESTATE_STRANDED_SHIP, OBJECTTYPE_POLAR_OSTREL_BOSS},   {GAMESTATE_DEATH_VILLAGE, OBJECTTYPE_VOROZER_OSTREL_BOSS},
};

// The ending chain, entered only when the last stage's boss (the enchantress) is beaten.
constexpr int32_t kEndingFirst = GAMESTATE_CINEMA_ENDING_FLYBY_START, kEndingLast = GAMESTATE_CINEMA_ENDING_CAMPFIRE_POST;

bool Ends(const LevelSurvey& survey) {
    if (survey.types.count(OBJECTTYPE_WARP)) return true;
    for (const StageEnd& end : kStageEnds) {
        if (end.state == survey.state && survey.types.count(end.boss)) return true;
    }
    return false;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "  " + line + "\n";
    return text;
}

const char* StateName(int32_t state) { return GameStateInfo::Get(state).m_enumName; }

// What a stage's copy for the other heroes places: the stage's own types, but for the plains and zavodudov, whose
// copies keep the stand-in exit in place of the armoured rival and the crowned boss (their ends are not built
// there; the crowned hero's zavodudov has the seated king), and the clockwork tower, whose copy holds the tinker.
std::set<int32_t> CopyTypesOf(int32_t state, std::set<int32_t> types) {
    if (state == GAMESTATE_PLAINS && types.erase(OBJECTTYPE_BLACK_OSTREL_BOSS)) types.insert(OBJECTTYPE_WARP);
    if (state == GAMESTATE_ZAVODUDOV && types.erase(OBJECTTYPE_KING_OSTREL_BOSS)) types.insert(OBJECTTYPE_WARP);
    if (state == GAMESTATE_CLOCKWORK_TOWER) types.insert(OBJECTTYPE_TINKER_OSTREL_BOSS);
    // The lost city's copy is its entry room and its arena: the start, the checkpoint, the townsfolk with the pupil's
    // barrel and dirt block, and the digging boss with its lava drips.
    if (state == GAMESTATE_LOST_CITY) {
        const std::set<int32_t> kept = {OBJECTTYPE_PLAYER,   OBJECTTYPE_CHECKPOINT,        OBJECTTYPE_NPC,
                                        OBJECTTYPE_EXPLODING_BARREL, OBJECTTYPE_SECRET_PF_DIRT, OBJECTTYPE_MOLE_OSTREL_BOSS,
                                        OBJECTTYPE_DRIP_LAVA, OBJECTTYPE_LAVA_DROP};
        std::set<int32_t> copy;
        for (int32_t type : types) {
            if (kept.count(type)) copy.insert(type);
        }
        EXPECT_EQ(copy, kept) << "the lost city lacks what its copy keeps";
        return copy;
    }
    return types;
}

// The demo data in a folder of its own, the working directory while the test runs: the build's copy (what the kit
// writes, qzDemoDataCopyTest holds them equal), not the kit's write, which took a fifth of its shard under the
// sanitizers.
struct CampaignCensus : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(qzWriteDemoData(folder.GetPath())); }
    qzTempFolder folder;
};

TEST_F(CampaignCensus, PlayFromThePlainsMeetsEveryBuiltTypeOrItsReason) {
    // The village opens by the story's home-town bit, which the demo file holds; the stages open by play.
    const MapWalk walk = WalkMap(fixture::kDemoSlotHomeTownBit);
    ASSERT_TRUE(walk.mapFound) << LevelMapEnv::kLevelPath;
    EXPECT_TRUE(walk.blocks.empty()) << "the map blocks play:\n" << Lines(walk.blocks);
    for (int32_t state : kCampaignLevels) {
        const bool entered = std::count(walk.stages.begin(), walk.stages.end(), state) ||
                             std::count(walk.events.begin(), walk.events.end(), state);
        EXPECT_TRUE(entered) << StateName(state) << " is not reached from the plains";
    }

    std::vector<LevelSurvey> reached;
    for (int32_t state : walk.stages) {
        reached.push_back(SurveyLevel(state));
        EXPECT_TRUE(reached.back().found) << StateName(state) << ": no level file " << reached.back().file;
        EXPECT_TRUE(Ends(reached.back())) << StateName(state) << ": neither its boss nor an exit ends it";
        // The stages that end by their boss alone, no exit beside it.
        for (const StageEnd& only : {StageEnd{GAMESTATE_PLAINS, OBJECTTYPE_BLACK_OSTREL_BOSS},
                                     StageEnd{GAMESTATE_TOWER_OF_END_4, OBJECTTYPE_ENCHANTRESS_BOSS}}) {
            if (state != only.state) continue;
            EXPECT_TRUE(reached.back().types.count(only.boss) && !reached.back().types.count(OBJECTTYPE_WARP))
                << StateName(state) << " ends by its boss alone";
        }
    }
    for (int32_t state : walk.events) {
        reached.push_back(SurveyLevel(state));
        EXPECT_TRUE(reached.back().found) << StateName(state) << ": no level file " << reached.back().file;
        EXPECT_TRUE(reached.back().types.count(OBJECTTYPE_WARP)) << StateName(state) << ": no exit back to the map";
    }
    // The map encounters the demo's file, the veteran's and the whip file's meet: those their progress calls for and
    // they have not won yet.
    const uint32_t progress = walk.progress | fixture::kDemoSlotHomeTownBit;
    bool rivalMet = false, boltMet = false, whipMet = false;
    for (const uint32_t won : {fixture::kDemoSlotEncountersWon, fixture::kVeteranEncountersWon, fixture::kWhipEncountersWon}) {
        for (uint32_t i = 1; i < MapEncounterTable::kRecords; ++i) {
            const MapEncounterRecord& record = MapEncounterTable::kRecordsTable[i];
            if ((record.m_bit & won) || !MapEncounterTable::IsRequirementMet(record, progress)) continue;
            const LevelSurvey survey = SurveyLevel(record.m_gameState);
            if (!survey.found) continue;
            reached.push_back(survey);
            rivalMet = rivalMet || survey.types.count(OBJECTTYPE_KESTRIN_BOSS);
            boltMet = boltMet || survey.types.count(OBJECTTYPE_BOLT_BOSS);
            whipMet = whipMet || survey.types.count(OBJECTTYPE_ZUBAZ_BOSS);
        }
    }
    EXPECT_TRUE(rivalMet) << "the reaper rival's encounter " << LevelFileOf(GAMESTATE_ENCOUNTER_KESTRIN);
    EXPECT_TRUE(boltMet) << "the lightning boss's encounter " << LevelFileOf(GAMESTATE_ENCOUNTER_BOLT);
    EXPECT_TRUE(whipMet) << "the whip boss's encounter " << LevelFileOf(GAMESTATE_ENCOUNTER_ZUBAZ);
    // The reaper's road from a new file: the levels of it the data holds.
    for (int32_t state : ReaperRoad(0)) {
        const LevelSurvey survey = SurveyLevel(state, kReaper);
        if (survey.found) reached.push_back(survey);
    }
    // Its return after the fifth stage of that road plays the sepia shield battle.
    ASSERT_GE(ReaperRoad(0).size(), 7u);
    SaveSlotRecord fifth;
    fifth.uProgressFlags = 0x3eu;  // five stage bits
    EXPECT_EQ(SaveSlotFields::OwedSepiaState(fifth), GAMESTATE_SEPIA_SHIELD);
    const LevelSurvey shieldBattle = SurveyLevel(GAMESTATE_SEPIA_SHIELD, kReaper);
    EXPECT_TRUE(shieldBattle.found) << shieldBattle.file;
    EXPECT_TRUE(shieldBattle.types.count(OBJECTTYPE_SHIELD_OSTREL_BOSS) && shieldBattle.types.count(OBJECTTYPE_LUAN_NPC));
    reached.push_back(shieldBattle);
    // The crowned hero's file: his village, whose exit leads to the map, and the copies of the stages his map
    // walk enters (his zavodudov ends in the seated king's throne room).
    const MapWalk crownedWalk = WalkMap(fixture::kDemoSlotProgress);  // his file's progress is the demo file's
    reached.push_back(SurveyLevel(GAMESTATE_VILLAGE, PLAYERTYPE_KING));
    for (int32_t state : crownedWalk.stages) {
        const LevelSurvey copy = SurveyLevel(state, PLAYERTYPE_KING);
        if (copy.found) reached.push_back(copy);
    }
    // The alchemist's file walks the same map into his own village, and with the demo file's progress into the
    // same stages, played in his campaign (the clockwork tower ends in the tinker's room for him).
    const LevelSurvey alchemistVillage = SurveyLevel(GAMESTATE_VILLAGE, PLAYERTYPE_PLAGUE);
    EXPECT_TRUE(alchemistVillage.found) << alchemistVillage.file;
    reached.push_back(alchemistVillage);
    for (int32_t state : walk.stages) {
        const LevelSurvey copy = SurveyLevel(state, PLAYERTYPE_PLAGUE);
        if (copy.found) reached.push_back(copy);
    }
    // The title's challenges: the first row of the list, whose stage holds its definition point and its goal.
    const LevelSurvey challenge = SurveyLevel(kChallengeEntries[0].m_gameState);
    EXPECT_TRUE(challenge.found) << "no challenge level " << challenge.file;
    EXPECT_TRUE(challenge.types.count(OBJECTTYPE_GOAL_MARKER)) << "the first challenge has no goal";
    reached.push_back(challenge);
    // The ending chain's levels are there, though only the enchantress's defeat leads into them: what they alone
    // place is counted apart.
    std::vector<LevelSurvey> ending;
    for (int32_t state = kEndingFirst; state <= kEndingLast; ++state) {
        ending.push_back(SurveyLevel(state));
        EXPECT_TRUE(ending.back().found) << StateName(state) << ": no level file " << LevelFileOf(state);
    }

    const Verdict verdict = Judge(reached, kExceptions, ending);
    EXPECT_TRUE(verdict.faults.empty()) << Lines(verdict.faults);
    std::printf("census: %zu types placed by play; %zu only in the ending chain;", verdict.placed.size(),
                verdict.endingOnly.size());
    for (const auto& [reason, count] : verdict.excepted) std::printf(" %d %s;", count, ReasonName(reason));
    std::printf(" stages %zu, events %zu reached\n", walk.stages.size(), walk.events.size());
}

// The reaper's road: its storybook's stage and the stages its hub's mirror lists are the "_v2" copies, where the
// world loads them for the reaper, each placing what the stage places and ending as the stage does; its hub holds
// the mirror keeper and the yard.
TEST_F(CampaignCensus, TheReapersRoadPlaysTheStagesCopiesAndItsHub) {
    const std::vector<int32_t> road = ReaperRoad(0);
    ASSERT_GE(road.size(), 2u);
    EXPECT_EQ(road[0], GAMESTATE_PLAINS) << "the storybook's stage";
    EXPECT_EQ(road[1], GAMESTATE_TOWER_HUB);
    int32_t copies = 0;
    for (int32_t state : kCampaignLevels) {
        if (state == GAMESTATE_VILLAGE) continue;
        SCOPED_TRACE(StateName(state));
        const LevelSurvey own = SurveyLevel(state), copy = SurveyLevel(state, kReaper);
        EXPECT_NE(copy.file.find("_v2.lvb"), std::string::npos) << copy.file;
        ASSERT_TRUE(copy.found) << "no copy " << copy.file;
        EXPECT_EQ(copy.types, CopyTypesOf(state, own.types));
        EXPECT_TRUE(Ends(copy));
        copies += std::count(road.begin(), road.end(), state) ? 1 : 0;
    }
    EXPECT_EQ(copies, 9) << "every stage but the last is listed by the mirror of a new file";
    const LevelSurvey hub = SurveyLevel(GAMESTATE_TOWER_HUB, kReaper);
    ASSERT_TRUE(hub.found) << hub.file;
    EXPECT_TRUE(hub.types.count(OBJECTTYPE_MIRROR_NPC));
    EXPECT_TRUE(hub.types.count(OBJECTTYPE_PLAYER));
    EXPECT_TRUE(hub.types.count(OBJECTTYPE_LUAN_NPC)) << "Luan, with his wall spots";
    // Its yard: a rail to grind, the three encounter characters by their behaviour rows, the two tip jars and the
    // dancer; the patrons of the cleared stages; the curio keeper's hall with its dance partner.
    EXPECT_TRUE(hub.types.count(OBJECTTYPE_GRIND_RAIL));
    EXPECT_TRUE(hub.types.count(OBJECTTYPE_TOWER_HUB_CURIO));
    for (const char* behavior : {"lightOnFire", "kissofdeath", "grandmaMirror", "relicUpgrade", "towerMinion",
                                 "towerBoss", "patron", "barBirder", "edgeFarmer", "dancer", "armorerForm",
                                 "dancerSPQ", "relicShop", "darkBarkeep"}) {
        EXPECT_TRUE(hub.behaviors.count(behavior)) << behavior;
    }
}

// A type taken out of the only stage that places it is named, unless the ending chain places it; an exception for
// a type play places is named too.
TEST_F(CampaignCensus, AnUnplacedTypeAndAnExceptionPlayPlacesAreNamed) {
    auto survey = [] {
        std::vector<LevelSurvey> out;
        for (int32_t state : kCampaignLevels) out.push_back(SurveyLevel(state));
        return out;
    };
    const std::vector<std::string> before = Judge(survey(), kExceptions).faults;

    fixture::LevelDesc level = fixture::DemoTower4Level();
    auto& nodes = level.spawnNodes;
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(),
                               [](const fixture::LevelNodeDesc& node) { return node.objectType == OBJECTTYPE_PUYO_BLOCK; }),
                nodes.end());
    folder.Write(fixture::kDemoTower4Level, fixture::WriteLevel(level));
    std::vector<std::string> after = Judge(survey(), kExceptions).faults;
    for (const std::string& fault : before) {
        auto found = std::find(after.begin(), after.end(), fault);
        if (found != after.end()) after.erase(found);
    }
    ASSERT_EQ(after.size(), 1u) << Lines(after);
    EXPECT_EQ(after[0].rfind("PUYO_BLOCK:", 0), 0u) << after[0];
    // Placed only where the ending chain goes, it is counted apart instead.
    LevelSurvey flyby;
    flyby.state = GAMESTATE_CINEMA_ENDING_FLYBY_END;
    flyby.types = {OBJECTTYPE_PUYO_BLOCK};
    const Verdict ending = Judge(survey(), kExceptions, {flyby});
    EXPECT_EQ(ending.faults, before);
    EXPECT_EQ(ending.endingOnly, std::set<int32_t>({OBJECTTYPE_PUYO_BLOCK}));

    std::vector<Exception> honest = kExceptions;
    honest.push_back({OBJECTTYPE_OBSIDIAN_BLOCK, R::kOwnerOnly, "a test's false claim"});
    const std::vector<std::string> faults = Judge(survey(), honest).faults;
    EXPECT_EQ(std::count(faults.begin(), faults.end(),
                         "OBSIDIAN_BLOCK: listed as \"made by its owner\" but placed by GAMESTATE_TOWER_OF_END_4"),
              1)
        << Lines(faults);
}

// The last stage holds the hero's start, a checkpoint, a deadly pit and its boss, whose giant form's defeat is
// its only way out, and every type it places builds an object.
TEST_F(CampaignCensus, TheLastStagePlacesItsTypesWithAWayThroughAndOut) {
    const LevelSurvey tower = SurveyLevel(GAMESTATE_TOWER_OF_END_4);
    ASSERT_TRUE(tower.found) << tower.file;
    for (int32_t type : {OBJECTTYPE_PLAYER, OBJECTTYPE_CHECKPOINT, OBJECTTYPE_ENCHANTRESS_BOSS}) {
        EXPECT_TRUE(tower.types.count(type)) << kObjectTypeNames[type];
    }
    // Spawners count what they make.
    EXPECT_TRUE(tower.types.count(OBJECTTYPE_CANNONBALL_SMALL));
    EXPECT_TRUE(tower.types.count(OBJECTTYPE_BUBBLE_ENEMY));
    const fixture::LevelDesc level = fixture::DemoTower4Level();
    for (const fixture::LevelNodeDesc& node : level.spawnNodes) {
        EXPECT_TRUE(ObjectFactory::BuildsObject(node.objectType)) << node.name;
    }
    const bool pit = std::any_of(level.layers.begin(), level.layers.end(), [](const fixture::LevelLayerDesc& layer) {
        return layer.name == "collision_pit" && layer.category == fixture::kCategoryPit && !layer.rects.empty();
    });
    EXPECT_TRUE(pit);
}

// The walk on small maps of its own: a lock stands after the stage whose bit opens it, or play stops there.
// The alchemist's road: his file of the demo save holds the armoured hero's progress and walks the same map; the
// data holds his story pack, banks, palettes and gym.
TEST_F(CampaignCensus, TheAlchemistsFileWalksTheSameRoadWithHisDataInPlace) {
    std::map<std::string, std::string> save;
    for (const auto& [key, value] : fixture::DemoSaveEntries()) save[key] = value;
    ASSERT_EQ(save["uPlayerType_3"], "1");
    // His own lock's bit besides (his map swaps in the village of death's lock after zavodudov).
    EXPECT_EQ(std::stoul(save["uProgressFlags_3"]), std::stoul(save["uProgressFlags_1"]) | 0x80u);
    const MapWalk walk = WalkMap(uint32_t(std::stoul(save["uProgressFlags_3"])));
    EXPECT_TRUE(walk.blocks.empty()) << "the map blocks the alchemist:\n" << Lines(walk.blocks);
    for (int32_t state : kCampaignLevels) {
        const bool entered = std::count(walk.stages.begin(), walk.stages.end(), state) ||
                             std::count(walk.events.begin(), walk.events.end(), state);
        EXPECT_TRUE(entered) << StateName(state) << " is not reached by the alchemist";
    }
    std::vector<std::string> files = {"story_plague.pak", "playerPlague/plagueOstrel.anb", "playerPlague/component.anb",
                                      LevelFileOf(GAMESTATE_PLAGUE_GYM)};
    for (int32_t palette : {236, 242}) files.push_back(kPalettePaths[palette]);
    for (int32_t palette = 243; palette <= 258; ++palette) files.push_back(kPalettePaths[palette]);
    for (const std::string& file : files) EXPECT_TRUE(qzFileReader::Exists(file.c_str())) << file;
    // His village: the village's rooms with Oolong in the bard's place, the croaker in the villager's and a guest toad,
    // the lab keeper's hub past the tower room, and the director of his ending's scenes, which play in this level.
    const LevelSurvey village = SurveyLevel(GAMESTATE_VILLAGE, PLAYERTYPE_PLAGUE);
    EXPECT_EQ(village.file, "levels/event/village_plague.lvb");
    ASSERT_TRUE(village.found) << village.file;
    std::set<int32_t> rooms = SurveyLevel(GAMESTATE_VILLAGE).types;
    rooms.erase(OBJECTTYPE_BARD_NPC);
    rooms.insert(OBJECTTYPE_OOLONG_NPC);
    rooms.insert(OBJECTTYPE_CAMERA_CONTROLLER);
    EXPECT_EQ(village.types, rooms);
    for (const char* behavior : {"croaker", "marshBruteer", "mona"}) {
        EXPECT_TRUE(village.behaviors.count(behavior)) << behavior;
    }
    EXPECT_TRUE(SurveyLevel(GAMESTATE_VILLAGE).behaviors.count("pimple")) << "the ride keeper stands in the village";
    // The lab's keeper meets the alchemist only; the other heroes cross her hub empty.
    EXPECT_TRUE(SurveyLevel(GAMESTATE_ALCHEMY_LAB, PLAYERTYPE_PLAGUE).behaviors.count("mona"));
    EXPECT_FALSE(SurveyLevel(GAMESTATE_ALCHEMY_LAB).behaviors.count("mona"));
    // The village's band, loiterers, walker, scroll collector, versus guard and coin cruncher, and the ending's actors
    // (shown in its cinematic).
    for (const char* behavior : {"playInstrument", "leerWhistle", "piggyBack", "PercyScroll", "hover", "versusGuard",
                                 "nuggeteer", "zubazCredits", "boltCredits", "kestrinCredits"}) {
        EXPECT_TRUE(SurveyLevel(GAMESTATE_VILLAGE).behaviors.count(behavior)) << behavior;
    }
    // His hall of champions: his own guard of the hall, and the guard enemy whom his first visit's trap sends in;
    // the other heroes' hall holds neither.
    const LevelSurvey hall = SurveyLevel(GAMESTATE_HALL_OF_CHAMPS, PLAYERTYPE_PLAGUE);
    EXPECT_TRUE(hall.behaviors.count("museumGuardPlague"));
    EXPECT_TRUE(hall.types.count(OBJECTTYPE_GUARD_ENEMY));
    EXPECT_FALSE(SurveyLevel(GAMESTATE_HALL_OF_CHAMPS).behaviors.count("museumGuardPlague"));
    EXPECT_FALSE(SurveyLevel(GAMESTATE_HALL_OF_CHAMPS).types.count(OBJECTTYPE_GUARD_ENEMY));
    // Its shops and the clergy's ball game with the bumpers its balls score on.
    for (const char* behavior : {"shopCook", "magicShop", "ballGame"}) {
        EXPECT_TRUE(SurveyLevel(GAMESTATE_VILLAGE).behaviors.count(behavior)) << behavior;
    }
    EXPECT_TRUE(SurveyLevel(GAMESTATE_VILLAGE).types.count(OBJECTTYPE_BALL_BUMPER));
    const LevelSurvey gym = SurveyLevel(GAMESTATE_PLAGUE_GYM);
    for (int32_t type : {OBJECTTYPE_PLAYER, OBJECTTYPE_DIRT_BLOCK, OBJECTTYPE_BREAK_BLOCK, OBJECTTYPE_BEETLE_HOPPER,
                         OBJECTTYPE_BLOB_ENEMY}) {
        EXPECT_TRUE(gym.types.count(type)) << "type " << type << " in " << gym.file;
    }
}

// The rival's burst-in is met by play: the demo's save holds a reaper's file with every boss beaten, owing no
// sepia scene and not past the burst-in, whose hub holds the keeper that gives way, the point the rival bursts in
// at, and the scene's banks.
TEST_F(CampaignCensus, TheReapersFileWithEveryBossBeatenMeetsTheRivalsBurstIn) {
    std::map<std::string, std::string> save;
    for (const auto& [key, value] : fixture::DemoSaveEntries()) save[key] = value;
    const std::string slot = "_" + std::to_string(fixture::kRivalSceneSlot);
    ASSERT_EQ(save["uPlayerType" + slot], std::to_string(kReaper));
    SaveSlotRecord record;
    record.uProgressFlags = uint32_t(std::stoul(save["uProgressFlags" + slot]));
    record.uDialogueFlags = uint32_t(std::stoul(save["uDialogueFlags" + slot]));
    EXPECT_EQ(MirrorAcolyteNPC::ModeOf(record.uProgressFlags, record.uDialogueFlags), MirrorAcolyteNPC::kMode_AllBeaten);
    EXPECT_FALSE(record.uDialogueFlags & MirrorAcolyteNPC::kRivalSceneFlag);
    EXPECT_EQ(SaveSlotFields::OwedSepiaState(record), -1) << "its locket would lead to a flashback";
    EXPECT_TRUE(SurveyLevel(GAMESTATE_TOWER_HUB, kReaper).types.count(OBJECTTYPE_MIRROR_NPC));
    const fixture::LevelDesc hub = fixture::DemoHubLevel();
    EXPECT_TRUE(std::any_of(hub.namedPoints.begin(), hub.namedPoints.end(),
                            [](const fixture::LevelNodeDesc& point) { return point.name == "bq_bust_in"; }));
    for (const char* bank : {BlackOstrelBoss::kHubBank, BlackOstrelTurtle::kHubBank, "NPCs/darkAcolyte.anb"}) {
        EXPECT_TRUE(qzFileReader::Exists(bank)) << bank;
    }
}

// The story-beat characters stand in the stages their lines speak of, and in the reaper's copies of them: the first
// stage's guide in the plains, the explorer in the clockwork tower, the gatekeeper, the catapult scholar and the hedge
// maze's pupil in the lost city.
TEST_F(CampaignCensus, TheStoryBeatCharactersStandInTheirStages) {
    const std::pair<int32_t, const char*> placed[] = {{GAMESTATE_PLAINS, "PlainsHelper"},
                                                      {GAMESTATE_CLOCKWORK_TOWER, "dumbrilExplorer"},
                                                      {GAMESTATE_LOST_CITY, "entranceDialog"},
                                                      {GAMESTATE_LOST_CITY, "ScholarCatapult"},
                                                      {GAMESTATE_LOST_CITY, "HedgeScientist"},
                                                      {GAMESTATE_STRANDED_SHIP, "imVorozer"}};
    for (const auto& [state, behavior] : placed) {
        EXPECT_TRUE(SurveyLevel(state).behaviors.count(behavior)) << behavior;
        EXPECT_TRUE(SurveyLevel(state, kReaper).behaviors.count(behavior)) << behavior << " in the reaper's copy";
    }
}

// The crowned hero's road: his file of the demo save (the fifth slot) holds the armoured hero's progress and
// starts in his village, the village's rooms under his own names with their exit to the map; he walks the same
// map and plays the stages' "_v2" copies. The data holds his story pack, banks, palettes and gym.
TEST_F(CampaignCensus, TheCrownedHerosFileStartsInHisVillageAndPlaysTheStagesCopies) {
    std::map<std::string, std::string> save;
    for (const auto& [key, value] : fixture::DemoSaveEntries()) save[key] = value;
    ASSERT_EQ(save["uPlayerType_5"], std::to_string(PLAYERTYPE_KING));
    EXPECT_EQ(save["uProgressFlags_5"], save["uProgressFlags_1"]);
    const LevelSurvey village = SurveyLevel(GAMESTATE_VILLAGE, PLAYERTYPE_KING);
    EXPECT_EQ(village.file, "levels/event/village_kingOstrel.lvb");
    ASSERT_TRUE(village.found) << village.file;
    EXPECT_EQ(village.types, SurveyLevel(GAMESTATE_VILLAGE).types) << "the village's rooms";
    EXPECT_TRUE(village.types.count(OBJECTTYPE_WARP)) << "no exit to the map";
    const MapWalk walk = WalkMap(uint32_t(std::stoul(save["uProgressFlags_5"])));
    EXPECT_TRUE(walk.blocks.empty()) << "the map blocks the crowned hero:\n" << Lines(walk.blocks);
    for (int32_t state : kCampaignLevels) {
        SCOPED_TRACE(StateName(state));
        EXPECT_TRUE(std::count(walk.stages.begin(), walk.stages.end(), state) ||
                    std::count(walk.events.begin(), walk.events.end(), state));
        if (state == GAMESTATE_VILLAGE) continue;
        const LevelSurvey copy = SurveyLevel(state, PLAYERTYPE_KING);
        EXPECT_NE(copy.file.find("_v2.lvb"), std::string::npos) << copy.file;
        ASSERT_TRUE(copy.found) << "no copy " << copy.file;
        // His zavodudov ends in the seated king's throne room instead of the stand-in exit.
        std::set<int32_t> expected = CopyTypesOf(state, SurveyLevel(state).types);
        if (state == GAMESTATE_ZAVODUDOV) {
            expected.erase(OBJECTTYPE_WARP);
            expected.insert(OBJECTTYPE_KING_ZAVODUDOV_BOSS);
        }
        // His lost city opens on the rainbow bird and its statues, with chickens on platters for its fight, his lab
        // on the potions master; the pupil's barrel and its dirt block stand in the others' lost city only, where
        // his gatekeeper's walk-in would meet them.
        if (state == GAMESTATE_LOST_CITY) {
            expected.insert({OBJECTTYPE_RAINBOW_BIRD, OBJECTTYPE_RAINBOW_BRIDGE, OBJECTTYPE_INFINITE_SLASH, OBJECTTYPE_PLATTER});
            expected.erase(OBJECTTYPE_EXPLODING_BARREL);
            expected.erase(OBJECTTYPE_SECRET_PF_DIRT);
        }
        if (state == GAMESTATE_ALCHEMY_LAB) expected.insert(OBJECTTYPE_POTION_MASTER);
        EXPECT_EQ(copy.types, expected);
        EXPECT_TRUE(Ends(copy));
    }
    std::vector<std::string> files = {"story_king.pak",          fixture::kDemoKingBank,     fixture::kDemoKingBeamBank,
                                      fixture::kDemoLeechOrbBank, fixture::kDemoDarknessOrbBank,
                                      LevelFileOf(GAMESTATE_KING_GYM)};
    for (int32_t palette : {KingOstrel::kBasePalette, KingOstrel::kAfterImagePalette}) {
        files.push_back(kPalettePaths[palette]);
    }
    for (const std::string& file : files) EXPECT_TRUE(qzFileReader::Exists(file.c_str())) << file;
    const LevelSurvey gym = SurveyLevel(GAMESTATE_KING_GYM);
    for (int32_t type : {OBJECTTYPE_PLAYER, OBJECTTYPE_BEETLE_HOPPER, OBJECTTYPE_BLOB_ENEMY}) {
        EXPECT_TRUE(gym.types.count(type)) << "type " << type << " in " << gym.file;
    }
}

TEST_F(CampaignCensus, ALockBeforeItsStageBlocksTheWalkNamingThatStage) {
    auto point = [](const char* name, float x) {
        fixture::LevelNodeDesc node;
        node.name = name;
        node.x = x * fixture::kPixelsPerUnit;
        node.milestone = "milestone_0";
        return node;
    };
    auto map = [&](const std::vector<const char*>& names) {
        fixture::LevelDesc level;
        std::vector<std::vector<float>> stops;
        for (size_t i = 0; i < names.size(); ++i) {
            level.namedPoints.push_back(point(names[i], 10.0f * float(i)));
            if (i == 0) continue;
            fixture::SplineDesc path = fixture::StraightSpline(
                "path" + std::to_string(i), {{10.0f * float(i - 1), 0.0f, 0.0f}, {10.0f * float(i), 0.0f, 0.0f}}, 1.0f);
            path.milestone = "milestone_0";
            level.paths.push_back(path);
        }
        folder.Write(LevelMapEnv::kLevelPath, fixture::WriteLevel(level));
        return WalkMap();
    };
    const MapWalk blocked = map({"plains", "Lhaughtfen", "zavodudov"});
    EXPECT_EQ(blocked.stages, std::vector<int32_t>({GAMESTATE_PLAINS}));
    ASSERT_EQ(blocked.blocks.size(), 1u);
    EXPECT_NE(blocked.blocks[0].find("\"Lhaughtfen\""), std::string::npos) << blocked.blocks[0];
    EXPECT_NE(blocked.blocks[0].find("zavodudov"), std::string::npos) << blocked.blocks[0];

    const MapWalk open = map({"plains", "zavodudov", "Lhaughtfen", "lostcity", "clockworktower", "Lclockworktower",
                              "tower4"});
    EXPECT_TRUE(open.blocks.empty()) << Lines(open.blocks);
    EXPECT_EQ(open.stages, std::vector<int32_t>({GAMESTATE_PLAINS, GAMESTATE_ZAVODUDOV, GAMESTATE_LOST_CITY,
                                                 GAMESTATE_CLOCKWORK_TOWER, GAMESTATE_TOWER_OF_END_4}));
}


// Every menu state and how a player meets its screen: by play (from the title, naming the title's item where one
// leads there), or the reason play does not.
enum class Screen { kByPlay, kEndingOnly, kWaitsForBosses, kOtherEdition, kDeveloperMenu, kNoScreenOfItsOwn };
struct ScreenRow {
    int32_t state;
    Screen how;
    int32_t titleItem;  // the title's item that leads there, 0 none
    const char* route;
};
const ScreenRow kScreens[] = {
    {GAMESTATE_MENU_SPLASH, Screen::kByPlay, 0, "the program's first screen"},
    {GAMESTATE_MENU_TITLE, Screen::kByPlay, 0, "the splash screen hands over"},
    {GAMESTATE_MENU_FILE_SELECT, Screen::kByPlay, TitleMenuEnv::kItem_Start, "the title's start"},
    {GAMESTATE_MENU_STORYBOOK, Screen::kByPlay, 0, "a new file in the file select"},
    {GAMESTATE_MENU_LEVELMAP, Screen::kByPlay, 0, "a file whose story was seen; a stage's exit"},
    {GAMESTATE_MENU_DEATHTALLY, Screen::kByPlay, 0, "a death in a stage (the plains' pit)"},
    {GAMESTATE_MENU_ACHIEVEMENTS, Screen::kByPlay, TitleMenuEnv::kItem_Achievements, "the title's feats"},
    {GAMESTATE_MENU_SOUNDTEST, Screen::kByPlay, TitleMenuEnv::kItem_SoundTest, "the title's sound test, once a stage is cleared"},
    {GAMESTATE_MENU_CHALLENGE, Screen::kByPlay, TitleMenuEnv::kItem_Challenges, "the title's challenges, once a campaign is cleared"},
    {GAMESTATE_MENU_CREDITS, Screen::kByPlay, 0, "the ending chain, after the giant enchantress in tower4"},
    {GAMESTATE_MENU_STAGE_TALLY, Screen::kByPlay, 0, "a stage's end in co-op: the map's co-op menu, then the plains' rival"},
    {GAMESTATE_MENU_DEMOEND, Screen::kOtherEdition, 0, "the demo edition's end"},
    {GAMESTATE_MENU_UPSELL, Screen::kOtherEdition, 0, "the demo edition's offer"},
    {GAMESTATE_MENU_HIGHSCORE, Screen::kOtherEdition, 0, "the restricted (show-floor) title"},
    {GAMESTATE_MENU_CHARACTER_SELECT, Screen::kOtherEdition, 0, "the restricted (show-floor) title"},
    {GAMESTATE_MENU_CALIBRATE, Screen::kDeveloperMenu, 0, "or the quick-play name code"},
    {GAMESTATE_MENU_BODYSWAP, Screen::kDeveloperMenu, 0, ""},
    {GAMESTATE_BODY_SWAP_DISPLAY, Screen::kDeveloperMenu, 0, ""},
    {GAMESTATE_MENU_FILE_TRANSFER, Screen::kDeveloperMenu, 0, ""},
    {GAMESTATE_MENU_FIGURESAVE, Screen::kDeveloperMenu, 0, ""},
    {GAMESTATE_NETWORK_COMMUNITY, Screen::kDeveloperMenu, 0, ""},
    {GAMESTATE_MONEY_TOTALS, Screen::kDeveloperMenu, 0, ""},
    {GAMESTATE_TREASURE_ID, Screen::kDeveloperMenu, 0, ""},
    {GAMESTATE_TEXT_DISPLAY, Screen::kDeveloperMenu, 0, ""},
    {GAMESTATE_STATS, Screen::kDeveloperMenu, 0, ""},
    {GAMESTATE_BATTLE_TALLY, Screen::kDeveloperMenu, 0, "the end of the developer menu's versus battle"},
    {GAMESTATE_VIBRATION, Screen::kNoScreenOfItsOwn, 0, "builds no screen"},
    {GAMESTATE_RUVIDAD_DECK, Screen::kDeveloperMenu, 0, "the card game's deck page: no play leads into the card states"},
    {GAMESTATE_RUVIDAD_CROWN, Screen::kDeveloperMenu, 0, "the card game's crown page: no play leads into the card states"},
    {GAMESTATE_RUVIDAD_AISIM, Screen::kDeveloperMenu, 0, "the card AI simulation: no play leads into the card states"},
    {GAMESTATE_RUVIDAD_SETUP, Screen::kDeveloperMenu, 0, "the card match set-up: no play leads into the card states"},
    {GAMESTATE_RUVIDAD_HARDEST, Screen::kDeveloperMenu, 0, "a card match against the hardest computer: no play leads into the card states"},
    {GAMESTATE_RUVIDAD_DEFAULT, Screen::kDeveloperMenu, 0, "a card match against the default computer: no play leads into the card states"},
    {GAMESTATE_RUVIDAD_EASY, Screen::kDeveloperMenu, 0, "a card match against the easy computer: no play leads into the card states"},
    {GAMESTATE_RUVIDAD_DUMB, Screen::kDeveloperMenu, 0, "a card match against the dumb computer: no play leads into the card states"},
    {GAMESTATE_RUVIDAD_RANDOM, Screen::kDeveloperMenu, 0, "a card match against the random computer: no play leads into the card states"},
    {GAMESTATE_RUVIDAD_1, Screen::kDeveloperMenu, 0, "story card battle 1 (the tutorial): no play leads into the card states"},
    {GAMESTATE_RUVIDAD_2, Screen::kDeveloperMenu, 0, "story card battle 2: no play leads into the card states"},
    {GAMESTATE_RUVIDAD_3, Screen::kDeveloperMenu, 0, "story card battle 3: no play leads into the card states"},
    {GAMESTATE_RUVIDAD_4, Screen::kDeveloperMenu, 0, "story card battle 4: no play leads into the card states"},
    {GAMESTATE_RUVIDAD_5, Screen::kDeveloperMenu, 0, "story card battle 5: no play leads into the card states"},
    {GAMESTATE_RUVIDAD_6, Screen::kDeveloperMenu, 0, "story card battle 6: no play leads into the card states"},
    {GAMESTATE_RUVIDAD_7, Screen::kDeveloperMenu, 0, "story card battle 7: no play leads into the card states"},
    {GAMESTATE_RUVIDAD_8, Screen::kDeveloperMenu, 0, "story card battle 8: no play leads into the card states"},
    {GAMESTATE_RUVIDAD_9, Screen::kDeveloperMenu, 0, "story card battle 9: no play leads into the card states"},
    {GAMESTATE_RUVIDAD_10, Screen::kDeveloperMenu, 0, "story card battle 10: no play leads into the card states"},
    {GAMESTATE_RUVIDAD_11, Screen::kDeveloperMenu, 0, "story card battle 11: no play leads into the card states"},
    {GAMESTATE_RUVIDAD_12, Screen::kDeveloperMenu, 0, "story card battle 12: no play leads into the card states"},
    {GAMESTATE_RUVIDAD_13, Screen::kDeveloperMenu, 0, "story card battle 13: no play leads into the card states"},
};

// Stages no Part lets a player walk into, entered through the developer menu's state list.
struct DeveloperMenuStage {
    int32_t state;
    const char* why;
};
const DeveloperMenuStage kDeveloperMenuStages[] = {
    {GAMESTATE_BATTLE_VILLAGE, "the versus battle: the title's versus item leads to the battle setup, which shows no "
                               "screen; with an empty session two random fighters start on keyboard and pad 1"},
};

// Each stage the developer menu enters has its level, with the four player points and respawn markers a battle
// stage needs, and is not also a stage of the map.
TEST_F(CampaignCensus, TheVersusStageIsEnteredThroughTheDeveloperMenuWithItsPointsAndMarkers) {
    const MapWalk walk = WalkMap();
    for (const DeveloperMenuStage& row : kDeveloperMenuStages) {
        SCOPED_TRACE(StateName(row.state));
        const LevelSurvey survey = SurveyLevel(row.state);
        ASSERT_TRUE(survey.found) << "no level file " << survey.file << " (" << row.why << ")";
        EXPECT_TRUE(survey.types.count(OBJECTTYPE_PLAYER)) << "no player points";
        EXPECT_EQ(std::count(walk.stages.begin(), walk.stages.end(), row.state), 0) << "the map reaches it after all";
        qzLevel level;
        ASSERT_TRUE(level.Setup(survey.file.c_str(), nullptr));
        int32_t points = 0, markers = 0;
        for (uint32_t i = 0; i < level.GetSpawnNodeCount() + level.GetNamedPointCount(); ++i) {
            const qzLevelNode* node = level.GetNode(i);
            points += i < level.GetSpawnNodeCount() && node->m_objectType == OBJECTTYPE_PLAYER;
            for (int32_t marker = 1; marker <= 4; ++marker) {
                markers += node->m_nameHash == qzHashString(("RESPAWNER" + std::to_string(marker)).c_str());
            }
        }
        EXPECT_EQ(points, 4);
        EXPECT_EQ(markers, 4);
    }
}

// Side modes no Part lets a player walk into, whose states are the developer menu's gyms: each has its level and
// the map never reaches it.
const DeveloperMenuStage kDeveloperMenuGyms[] = {
    {GAMESTATE_CARTING, "the mine-cart ride: its states are the developer menu's gyms and the ride requests none"},
};

TEST_F(CampaignCensus, TheMineCartRideIsEnteredThroughTheDeveloperMenuWithItsLevel) {
    const MapWalk walk = WalkMap();
    for (const DeveloperMenuStage& row : kDeveloperMenuGyms) {
        SCOPED_TRACE(StateName(row.state));
        const LevelSurvey survey = SurveyLevel(row.state);
        EXPECT_TRUE(survey.found) << "no level file " << survey.file << " (" << row.why << ")";
        EXPECT_EQ(std::count(walk.stages.begin(), walk.stages.end(), row.state), 0) << "the map reaches it after all";
        EXPECT_EQ(std::string(GameStateInfo::Get(row.state).m_category), "Gyms") << "listed in the menu's gyms";
    }
}

const char* ScreenHowName(Screen how) {
    switch (how) {
        case Screen::kByPlay: return "by play";
        case Screen::kEndingOnly: return "ending chain only";
        case Screen::kWaitsForBosses: return "waits for the bosses";
        case Screen::kOtherEdition: return "another edition";
        case Screen::kDeveloperMenu: return "developer menu";
        case Screen::kNoScreenOfItsOwn: return "no screen of its own";
    }
    return "?";
}

// A menu state without a row shows the title screen (the menu world's stand-in for screens not built): every
// state with a row is listed once, and every title item a row names is in the demo's title layout.
TEST_F(CampaignCensus, EveryMenuScreenIsReachedFromTheTitleOrHasItsReason) {
    std::map<Screen, int32_t> counts;
    std::set<int32_t> listed;
    for (const ScreenRow& row : kScreens) {
        EXPECT_TRUE(listed.insert(row.state).second) << StateName(row.state) << " is listed twice";
        EXPECT_EQ(GameStateInfo::Get(row.state).m_kind, kGameStateKind_Menu) << StateName(row.state);
        ++counts[row.how];
        if (row.titleItem) {
            EXPECT_TRUE(LayoutHasItem(TitleMenuEnv::kLayoutPath, row.titleItem))
                << StateName(row.state) << ": the title has no item " << row.titleItem;
        }
    }
    int32_t showingTitle = 0;
    for (int32_t state = 0; state < kGameStateCount; ++state) {
        if (GameStateInfo::Get(state).m_kind == kGameStateKind_Menu && !listed.count(state)) ++showingTitle;
    }
    std::printf("screens:");
    for (const auto& [how, count] : counts) std::printf(" %d %s;", count, ScreenHowName(how));
    std::printf(" %d menu states show the title\n", showingTitle);
}
}  // namespace campaign_census_test
