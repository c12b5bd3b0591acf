// The demo campaign's route, played as the headless run plays it: the whole program in process on the demo data
// and the demo's save, in a save folder of the run's own, every segment pressed through recorder slot 0 on
// controller 0 and nothing requested. One boot and one run of the route serve the suite's checks; beside it, the
// test executable (or the one QZ_ROUTE_TWIN_PROGRAM names) plays the route again in a process of its own (the
// same pictures and saves), and once more killed midway, while a player's save lies in the player's own folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <fstream>
#include <iterator>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "battle/btBlackOstrel.h"
#include "battle/btCaster.h"
#include "battle/btEnchantress.h"
#include "battle/btGildMail.h"
#include "battle/btMoleOstrel.h"
#include "battle/btPlagueOstrel.h"
#include "battle/btPolarOstrel.h"
#include "battle/btPropellerOstrel.h"
#include "battle/btShieldOstrel.h"
#include "battle/btTinkerOstrel.h"
#include "battle/btTreasureOstrel.h"
#include "battle/btTolvinOstrel.h"
#include "battle/btVorozerOstrel.h"
#include "bosses/BigGhost.h"
#include "bosses/BlackOstrelBoss.h"
#include "cards/CardGameEnv.h"
#include "cards/CardGameManager.h"
#include "cards/CardRewardMenu.h"
#include "bosses/DarkAcolyteBoss.h"
#include "bosses/EnchantressBoss.h"
#include "bosses/GigaPlagueBoss.h"
#include "bosses/KestrinBoss.h"
#include "bosses/KingZavodudovBoss.h"
#include "combat/Debris.h"
#include "bosses/MoleOstrelBoss.h"
#include "bosses/GigaPlagueBoss.h"
#include "bosses/PlagueOstrelBoss.h"
#include "bosses/PropellerOstrelBoss.h"
#include "bosses/ShieldOstrelBoss.h"
#include "bosses/TinkerOstrelBoss.h"
#include "bosses/TolvinOstrelBoss.h"
#include "enemies/GuardEnemy.h"
#include "enemies/PerchFlyer.h"
#include "enemies/SkeletonEnemy.h"
#include "fixture/qzFixtureKit.h"
#include "game/HeadlessRun.h"
#include "game/Route.h"
#include "heroes/KingOstrel.h"
#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "save/SessionManager.h"
#include "hud/HUD.h"
#include "hud/HealthHUD.h"
#include "hud/InventoryMenu.h"
#include "hud/PauseMenu.h"
#include "heroes/PlagueOstrel.h"
#include "heroes/VorozerOstrel.h"
#include "objects/PlagueEssence.h"
#include "fixture/qzDemoHubWriter.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzDemoPondWriter.h"
#include "fixture/qzDemoStageWriter.h"
#include "fixture/qzDemoTower4Writer.h"
#include "fixture/qzInputWriter.h"
#include "fixture/qzRouteWriter.h"
#include "frontend/MirrorMenu.h"
#include "frontend/TitleMenuEnv.h"
#include "hud/MessagePrompt.h"
#include "sound/qzEventSystem.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "towns/CurioNPC.h"
#include "towns/DumbrilKing.h"
#include "towns/IchorDrop.h"
#include "towns/MirrorAcolyteNPC.h"
#include "towns/NPCBehaviorEntranceDialog.h"
#include "towns/NPCBehaviorHedgeScientist.h"
#include "towns/NPCBehaviorImVorozer.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorMobileGearEnthusiast.h"
#include "towns/NPCBehaviorMuseumGuard.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzController.h"
#include "qzControllerDevicePC.h"
#include "qzEntity.h"
#include "qzFileReader.h"
#include "qzInput.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzMain.h"
#include "qzSpawnManager.h"
#include "qzWorldManager.h"
#include "save/SaveManager.h"
#include "support/qzCampaignCensus.h"
#include "support/qzDemoGame.h"
#include "support/qzScreenLayout.h"
#include "support/qzTempFolder.h"

extern char** environ;

namespace campaign_route_test {

namespace fs = std::filesystem;

// A second run of the route in a process of its own: the folder it plays in, the player's folder's XDG root,
// and the segment at whose start it kills itself.
constexpr const char* kRunFolderVariable = "QZ_ROUTE_RUN_FOLDER";
constexpr const char* kPlayerRootVariable = "QZ_ROUTE_PLAYER_ROOT";
constexpr const char* kKillAtVariable = "QZ_ROUTE_KILL_AT";
constexpr const char* kKillAt = "plains";
// The test executable that plays those runs, when not this one: CI names the normal build's, so that under the
// sanitizers the route is played once (the twin's checks, equal pictures and saves, then also hold between the
// two builds' code).
constexpr const char* kTwinProgramVariable = "QZ_ROUTE_TWIN_PROGRAM";

// What play reached: the states entered in order and the object types created.
struct RunLog {
    std::vector<int32_t> states;
    std::set<uint32_t> types;
    // The first hero's state and x as each segment starts.
    std::map<std::string, std::pair<int32_t, float>> heroAtStart;
    // The hero's health and attire as each segment of the Clemency pass starts.
    std::map<std::string, std::pair<float, int32_t>> clemencyAtStart;
    // The player slots whose seated fighter is the armoured hero fighter, as the versus stage's segment starts.
    std::vector<int32_t> armouredSlots;
    // The characters of slots 0 and 1 of each versus battle, as its segment starts, and whether the factory
    // built each as its own class.
    std::vector<std::pair<int32_t, int32_t>> battleDraws;
    int32_t ownClasses = 0;
    // The mirror keeper's dialogue mode as each segment in the village starts.
    std::map<std::string, int32_t> keeperAtStart;
    // The curio keeper's talk key as each segment in his hall starts.
    std::map<std::string, std::string> curioTalkAtStart;
    // The pond king's state and last talk, and the drops in flight, as each segment in his stage starts.
    struct PondMoment {
        int32_t kingState = -1;
        std::string said;
        int32_t drops = 0;
    };
    std::map<std::string, PondMoment> pondAtStart;
    // The first hero's health and maximum health as each segment of the crowned hero's zavodudov pass starts, and
    // as the pass after it starts.
    std::map<std::string, std::pair<float, float>> crownedHealthAtStart;
    // The seated king's health as each segment of that pass starts while he lives (no entry before he is built).
    std::map<std::string, float> seatedKingHealthAtStart;
    // The seated king watched on every frame of that fight: the states he entered, whether his gryphon was out, and
    // the most of his armour's pieces in flight at once; the hero's state as the king first covered his head, the
    // maces the king let go of still in flight (thrown, not taken back), and his gryphon's states from his armour's
    // burst on and whether it was still about as the stage ended.
    struct SeatedKingFight {
        std::set<int32_t> states;
        bool gryphon = false;
        int armourPieces = 0;
        int32_t heroAtCover = -1;
        int macesThrown = 0;
        std::set<int32_t> gryphonAfterBurst;
        bool gryphonAtStageEnd = false;
    };
    SeatedKingFight seatedKingFight;
    // The state of the King's essence in the alchemist's village as each segment starts (none: no entry).
    std::map<std::string, int32_t> kingsEssenceAtStart;
    // The hall of champions as each segment in it first starts: the save's cleared rooms, the big ghost's state (-1: not
    // built) and health, and whether the boss bar reads its health.
    struct HallMoment {
        uint32_t cleared = 0;
        int32_t ghostState = -1;
        float ghostHealth = 0.0f;
        bool barBound = false;
        // The museum guard's door: its rise over the level's place (-1: no guard), its mark that it shut behind
        // the party; the first hero's input and the respawn point's x.
        float doorRise = -1.0f;
        float doorShutMark = 0.0f;
        bool inputOn = false;
        float respawnX = 0.0f;
        // The session's hall counter and the guard enemies landed from their entrance.
        int32_t counter = 0;
        int landedGuards = 0;
        // The first hero's health and the save's progress word.
        float heroHealth = 0.0f;
        uint32_t progress = 0;
    };
    std::map<std::string, HallMoment> hallAtStart;
    // The mobile gear admirer's sequence ("clap", "hey", "idle" or "") as each segment in the village starts.
    std::map<std::string, std::string> gearFanAtStart;
    // In the village as each segment starts: the townsfolk talking, those whose shop is open, the first hero's input.
    struct TalkMoment {
        std::vector<std::string> talking, shopOpen;
        bool inputOn = false;
    };
    std::map<std::string, TalkMoment> villageTalkAtStart;
    // A card match's reward menu (its state, whether the hero lost, the money it changes) as each segment starts.
    struct RewardMoment {
        int32_t state = -1;
        int32_t lost = -1;
        int32_t money = 0;
    };
    std::map<std::string, RewardMoment> rewardAtStart;
    // The tinker in the clockwork tower as each segment starts there: its state, whether it is the travelling
    // arena's variant, and whether its war machine is out.
    struct TinkerMoment {
        int32_t state = -1;
        bool variant = false, machine = false;
    };
    std::map<std::string, TinkerMoment> tinkerAtStart;
    // The active file's money as each of the reaper rival's segments starts.
    std::map<std::string, uint32_t> rivalMoneyAtStart;
    // The hero's health and the shield-bearer's (-1: none built) as each segment of the sepia battle starts.
    std::map<std::string, std::pair<float, float>> shieldHealthAtStart;
    // The game state and the active file's story words as each segment of that pass starts.
    struct ShieldFile {
        int32_t state = -1;
        uint32_t dialogue = 0;
        uint32_t progress = 0;
        int32_t owed = -1;  // the sepia state the file owes, -1 none
    };
    std::map<std::string, ShieldFile> shieldFileAtStart;
    // The rival's state in the hub (-1 while none lives) and the active file's second flag word as each segment
    // of the burst-in's pass starts.
    std::map<std::string, std::pair<int32_t, uint32_t>> burstInAtStart;
    // The co-op pass as each of its segments starts: two-player play, the players' channels, the stand-in pads on
    // channels 0 and 1, and the second hero (his x and whether his pad reads as lost).
    struct CoopMoment {
        bool multiplayer = false;
        int32_t firstChannel = -1, secondChannel = -1;
        bool firstPad = false, secondPad = false;
        bool secondHero = false;
        float secondX = 0.0f, secondLost = -1.0f;
    };
    std::map<std::string, CoopMoment> coopAtStart;
    // The co-op plains frame by frame while both heroes play: the frames, those on which the second strikes while
    // the first does not and those on which they press opposite ways. (Frames whose actions merely differ show
    // nothing: there are some even when both pads press one recording.)
    struct CoopRoad {
        int frames = 0, secondStrikesAlone = 0, opposite = 0;
    } coopRoad;
    // The active file's third flag word and the first hero's input as each segment of the crowned hero's lost city
    // pass starts.
    std::map<std::string, std::pair<uint32_t, bool>> greetAtStart;
    // The crowned hero's pass to the digging boss's arena variant as each of its segments starts: the game state,
    // the active file's hero, and the boss (state -1 while none lives) and its variant.
    struct DigMoment {
        int32_t state = -1;
        uint32_t hero = 0;
        int32_t bossState = -1;
        bool variant = false;
    };
    std::map<std::string, DigMoment> digAtStart;
    // The active file's second flag word as each segment of the stranded ship's store room starts.
    std::map<std::string, uint32_t> shipDoorAtStart;
    // The lost city's pupil's scene as each segment of the pass that sets off his barrel starts.
    std::map<std::string, int32_t> pupilAtStart;
    // The propeller boss's health (-1 with none) and the game state and story flags as each airship segment first
    // starts.
    struct AirshipMoment {
        float bossHealth;
        int32_t state;
        uint32_t progress;
    };
    std::map<std::string, AirshipMoment> airshipAtStart;
    // The alchemist's tower pass as each of its segments first starts: the enchantress's state and health and his
    // rival's state (-1 while either is not built), the first hero's input.
    struct ShadowMoment {
        int32_t enchantressState = -1;
        float enchantressHealth = -1.0f;
        int32_t rivalState = -1;
        bool inputOn = false;
        float heroY = 0.0f, rivalY = 0.0f;
        float rivalHealth = -1.0f;
        int32_t giantState = -1;  // the giant alchemist's, -1 while none is built
        float giantHealth = -1.0f;
        bool hudShown = false;
    };
    std::map<std::string, ShadowMoment> shadowAtStart;
};
RunLog* s_log = nullptr;
qzWorldManager::WorldChangeHook s_gameWorldChange = nullptr;
qzSpawnManager::CreateObject s_gameCreate = nullptr;

void LogWorldChange(int32_t previous, int32_t next) {
    if (s_log) s_log->states.push_back(next);
    s_gameWorldChange(previous, next);
}
qzEntity* LogCreate(qzEnv* env, qzSpawnPoint* point, uint32_t type, const qzVec3& position, const qzVec3& scale,
                    float rotation, int32_t layer, int32_t managed) {
    qzEntity* entity = s_gameCreate(env, point, type, position, scale, rotation, layer, managed);
    if (s_log && entity) s_log->types.insert(type);
    return entity;
}

// The reward menu of the card match on screen, if one shows.
const CardRewardMenu* CardReward() {
    for (const qzListNode<qzWorld>* world = qzWorldManager::s_worlds.GetHead(); world; world = world->next) {
        for (const qzListNode<qzEnv>* env = world->owner->m_envs.GetHead(); env; env = env->next) {
            const auto* cards = dynamic_cast<const CardGameEnv*>(env->owner);
            if (cards && cards->GetMatch() && cards->GetMatch()->GetRewardMenu()) return cards->GetMatch()->GetRewardMenu();
        }
    }
    return nullptr;
}

// The village's admirer of the mobile gear, when the world holds him.
const NPC* GearFan(tqWorld* world) {
    if (!world || !world->m_pEnv || qzWorldManager::s_currentState != GAMESTATE_VILLAGE) return nullptr;
    const NPC* fan = nullptr;
    world->m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (!fan && child->m_objectType == OBJECTTYPE_NPC && child->FindComponent(NPCBehaviorMobileGearEnthusiast::StaticTypeId())) {
            fan = static_cast<const NPC*>(child);
        }
    });
    return fan && fan->m_sprite ? fan : nullptr;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file below the folder with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = ReadBytes(entry.path().string());
    }
    return files;
}

// Boots the demo game as the headless run does, in the folder (with the base-size video settings a player
// chose), up to the splash screen; playerRoot, when given, is the XDG root of the player's own folder.
// drawOften: every thirty-second frame is drawn besides the pictures' frames, so that what the route meets is
// drawn (the sanitizer build should see each draw; a scene stays on screen for far longer than half a second) at
// a thirty-second of the software rasteriser's time, which was most of the run's time at a quarter; otherwise
// only the pictures' frames are. The twin draws only those, so that its pictures matching the run's also shows that
// drawing changes nothing in play.
std::unique_ptr<qzDemoGame> BootInFolder(const std::string& folder, const char* playerRoot, bool drawOften) {
    auto game = std::make_unique<qzDemoGame>();
    qzRenderDevice::SetDrawCapturesOnly(true, drawOften ? 32 : 0);
    const std::string settings = std::string(qzFileReader::GetSaveFolder()) + "/render.bin";
    if (playerRoot) setenv("XDG_DATA_HOME", playerRoot, 1);
    EXPECT_TRUE(HeadlessRun::PrepareFolder(folder));
    fs::copy_file(settings, folder + "/render.bin");
    HeadlessRun::Use(game->m_app, folder);
    game->m_app.Boot();
    HeadlessRun::CopyDemoSave();
    game->m_app.BeginRun();
    // The route's first segment waits for it; the game installs its hooks while it boots.
    EXPECT_TRUE(game->RunUntilSettled(GAMESTATE_MENU_SPLASH));
    return game;
}

pid_t SpawnRun(const std::string& folder, bool killed, const std::string& log) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        if (strncmp(*variable, "TMPDIR=", 7) != 0) variables.push_back(*variable);
    }
    // The run's own scratch folders inside this suite's, which removes them: the killed run cannot.
    variables.push_back("TMPDIR=" + fs::path(folder).parent_path().string());
    variables.push_back(std::string(kRunFolderVariable) + "=" + folder);
    variables.push_back(std::string(kPlayerRootVariable) + "=" + getenv("XDG_DATA_HOME"));
    if (killed) variables.push_back(std::string(kKillAtVariable) + "=" + kKillAt);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(&variable[0]);
    envp.push_back(nullptr);
    const char* other = getenv(kTwinProgramVariable);
    std::string program = other && *other ? std::string(other) : fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=CampaignRouteRun.*";
    char* argv[] = {&program[0], &filter[0], nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = -1;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) child = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (child < 0) std::ofstream(log) << "could not start " << program << "\n";
    return child;
}

int WaitFor(pid_t child) {
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child ? status : -1;
}

// The notices open on the screen, with the texts each should show.
std::vector<screen_layout::Notice> OpenNotices() {
    std::vector<screen_layout::Notice> notices;
    for (const qzListNode<qzWorld>* world = qzWorldManager::s_worlds.GetHead(); world; world = world->next) {
        for (const qzListNode<qzEnv>* env = world->owner->m_envs.GetHead(); env; env = env->next) {
            const auto* title = dynamic_cast<const TitleMenuEnv*>(env->owner);
            const MessagePrompt* prompt = title ? title->GetPrompt() : nullptr;
            if (!prompt || !prompt->GetFrame() || prompt->m_state != MessagePrompt::kState_Shown) continue;
            screen_layout::Notice notice{"the title's notice " + std::to_string(prompt->GetMessageId()), {}};
            for (const qzTextComponent* text : {prompt->GetTitle(), prompt->GetDescription()}) {
                const char* words = text ? text->m_renderObject.GetText() : nullptr;
                if (words && std::string(words).find_first_not_of(' ') != std::string::npos) notice.texts.push_back(words);
            }
            notices.push_back(notice);
        }
    }
    return notices;
}

// The screen a person looks at: the menu state's name, or the stage's state with its pause or inventory open.
std::string ScreenName(bool* menu) {
    static const std::map<int32_t, const char*> kMenus = {
        {GAMESTATE_MENU_SPLASH, "splash"},           {GAMESTATE_MENU_TITLE, "title"},
        {GAMESTATE_MENU_FILE_SELECT, "file select"}, {GAMESTATE_MENU_LEVELMAP, "map"},
        {GAMESTATE_MENU_DEATHTALLY, "death tally"},  {GAMESTATE_MENU_STORYBOOK, "storybook"},
        {GAMESTATE_MENU_ACHIEVEMENTS, "feats"},      {GAMESTATE_MENU_CHALLENGE, "challenges"},
        {GAMESTATE_MENU_BODYSWAP, "body swap"},      {GAMESTATE_MENU_CHARACTER_SELECT, "hero chooser"},
        {GAMESTATE_MENU_STAGE_TALLY, "stage tally"}, {GAMESTATE_MENU_SOUNDTEST, "sound test"},
    };
    const int32_t state = qzWorldManager::s_currentState;
    const auto found = kMenus.find(state);
    if (found != kMenus.end()) {
        *menu = true;
        return found->second;
    }
    tqWorld* world = tqWorld::GetIfExists();
    const HUD* hud = world && world->m_pEnv ? world->m_pEnv->m_pHud[0] : nullptr;
    const bool paused = hud && hud->m_pPauseMenu && hud->m_pPauseMenu->GetState() != PauseMenu::kState_Closed;
    const bool inventory = hud && hud->m_pInventoryMenu && hud->m_pInventoryMenu->GetState() != InventoryMenu::kState_Closed;
    *menu = paused || inventory;
    std::string name = state >= 0 && state < kGameStateCount ? GameStateInfo::Get(state).m_displayName : "state " + std::to_string(state);
    name += paused ? " pause" : inventory ? " inventory" : " HUD";
    return name;
}

class CampaignRoute : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The player's own folder, as the boot of a window game finds it, holding a save of the player's.
        s_scratch = std::make_unique<qzTempFolder>();
        const std::string root = getenv("XDG_DATA_HOME");
        s_playerFolder = root;
        fs::create_directories(root + "/player");
        std::ofstream(root + "/player/saveData.bin", std::ios::binary) << "a player's own save";
        s_playerBefore = Snapshot(s_playerFolder);

        s_twinLog = s_scratch->Join("twin.log");
        s_killedLog = s_scratch->Join("killed.log");
        s_twin = SpawnRun(s_scratch->Join("twin"), false, s_twinLog);
        s_killed = SpawnRun(s_scratch->Join("killed"), true, s_killedLog);

        s_folder = s_scratch->Join("run");
        s_game = BootInFolder(s_folder, root.c_str(), true);
        s_run.states.push_back(qzWorldManager::s_currentState);
        std::string error;
        s_loaded = s_route.Load(Route::kFile, &error);
        s_failure = error;
        if (s_loaded) {
            s_gameWorldChange = qzWorldManager::s_worldChangeHook;
            s_gameCreate = qzSpawnManager::s_createObject;
            qzWorldManager::s_worldChangeHook = LogWorldChange;
            qzSpawnManager::s_createObject = LogCreate;
            s_log = &s_run;
            RoutePlayer player(s_game->m_app, s_route);
            player.SetOnStart([](const RouteSegment& segment) {
                s_segment = segment.m_name;
                tqWorld* world = tqWorld::GetIfExists();
                const Player* hero = world && world->m_pEnv ? world->m_pEnv->m_pPlayer[0] : nullptr;
                if (hero) s_run.heroAtStart[segment.m_name] = {hero->GetState(), hero->GetPosition().x};
                if (hero && segment.m_name.rfind("clemency-", 0) == 0) {
                    s_run.clemencyAtStart[segment.m_name] = {hero->m_combat.m_health, hero->m_armour};
                }
                if (segment.m_name.rfind("shield-", 0) == 0 && hero) {
                    float bearer = -1.0f;
                    world->m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                        if (auto* boss = dynamic_cast<ShieldOstrelBoss*>(child)) bearer = boss->m_combat.m_health;
                    });
                    s_run.shieldHealthAtStart[segment.m_name] = {hero->m_combat.m_health, bearer};
                }
                if (segment.m_name.rfind("shield-", 0) == 0 && SaveManager::Exists()) {
                    const SaveSlotRecord& file = SaveManager::Get()->GetActiveRecord();
                    s_run.shieldFileAtStart[segment.m_name] = {qzWorldManager::s_currentState, file.uDialogueFlags,
                                                               file.uProgressFlags, SaveSlotFields::OwedSepiaState(file)};
                }
                if (const TinkerOstrelBoss* tinker =
                        qzWorldManager::s_currentState == GAMESTATE_CLOCKWORK_TOWER ? TinkerOstrelBoss::s_pInstance : nullptr) {
                    s_run.tinkerAtStart[segment.m_name] = {tinker->GetState(), tinker->m_arenaVariant != 0,
                                                           tinker->MobileGear() != nullptr};
                }
                if (hero && (segment.m_name.rfind("kingzav-", 0) == 0 || segment.m_name == "mirror-quit")) {
                    s_run.crownedHealthAtStart[segment.m_name] = {hero->m_combat.m_health, hero->m_combat.m_maxHealth};
                }
                s_watchSeatedKing = segment.m_name.rfind("kingzav-king", 0) == 0 || segment.m_name == "kingzav-won";
                s_watchCoopRoad = segment.m_name.rfind("coop-plains", 0) == 0;
                if (segment.m_name.rfind("kingzav-", 0) == 0 && world && world->m_pEnv) {
                    world->m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                        if (auto* king = dynamic_cast<KingZavodudovBoss*>(child); king && !king->IsDead()) {
                            s_run.seatedKingHealthAtStart[segment.m_name] = king->m_combat.m_health;
                        }
                    });
                }
                if (segment.m_name.rfind("burstin-", 0) == 0 && world && world->m_pEnv && SaveManager::Exists()) {
                    int32_t rival = -1;
                    world->m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                        if (auto* boss = dynamic_cast<BlackOstrelBoss*>(child); boss && !boss->IsDead()) rival = boss->GetState();
                    });
                    s_run.burstInAtStart[segment.m_name] = {rival, SaveManager::Get()->GetActiveRecord().uDialogueFlags};
                }
                if (hero && segment.m_name.rfind("kingbird-", 0) == 0 && SaveManager::Exists()) {
                    s_run.greetAtStart[segment.m_name] = {SaveManager::Get()->GetActiveRecord().uInfoFlags, hero->InputOn()};
                }
                if (segment.m_name.rfind("dig-", 0) == 0 && SaveManager::Exists()) {
                    const MoleOstrelBoss* boss = MoleOstrelBoss::s_pInstance;
                    s_run.digAtStart[segment.m_name] = {qzWorldManager::s_currentState,
                                                        SaveManager::Get()->GetActiveRecord().uPlayerType,
                                                        boss ? boss->GetState() : -1, boss && boss->m_arenaVariant};
                }
                if ((segment.m_name == "pupil-blast" || segment.m_name == "lostcity-again") && world && world->m_pEnv) {
                    world->m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                        if (const auto* pupil = child->FindComponent<NPCBehaviorHedgeScientist>()) {
                            s_run.pupilAtStart[segment.m_name] = pupil->m_scene;
                        }
                    });
                }
                if ((segment.m_name.rfind("shipdoor-", 0) == 0 || segment.m_name == "polar") && SaveManager::Exists()) {
                    s_run.shipDoorAtStart[segment.m_name] = SaveManager::Get()->GetActiveRecord().uDialogueFlags;
                }
                if (segment.m_name.rfind("airship-", 0) == 0 && SaveManager::Exists()) {
                    const PropellerOstrelBoss* boss = PropellerOstrelBoss::Get();
                    // The first play of a repeated segment.
                    s_run.airshipAtStart.emplace(segment.m_name, RunLog::AirshipMoment{boss ? boss->m_combat.m_health : -1.0f,
                                                                                       qzWorldManager::s_currentState,
                                                                                       SaveManager::Get()->GetActiveRecord().uProgressFlags});
                }
                if (hero && segment.m_name.rfind("shadowtower-", 0) == 0) {
                    RunLog::ShadowMoment moment;
                    moment.inputOn = hero->InputOn();
                    moment.heroY = hero->GetPosition().y;
                    world->m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                        if (child->IsDead()) return;
                        if (auto* her = dynamic_cast<EnchantressBoss*>(child)) {
                            moment.enchantressState = her->GetState();
                            moment.enchantressHealth = her->m_combat.m_health;
                        }
                        if (auto* rival = dynamic_cast<PlagueOstrelBoss*>(child)) {
                            moment.rivalState = rival->GetState();
                            moment.rivalY = rival->GetPosition().y;
                            moment.rivalHealth = rival->m_combat.m_health;
                        }
                        if (auto* giant = dynamic_cast<GigaPlagueBoss*>(child)) {
                            moment.giantState = giant->GetState();
                            moment.giantHealth = giant->m_combat.m_health;
                        }
                    });
                    moment.hudShown = qzRenderPass::Get(qzRenderPass::kPass_Hud)->m_shown != 0;
                    // The first play of a repeated segment.
                    s_run.shadowAtStart.emplace(segment.m_name, moment);
                }
                if (segment.m_name.rfind("kestrin-", 0) == 0 && SaveManager::Exists()) {
                    s_run.rivalMoneyAtStart[segment.m_name] = SaveManager::Get()->GetActiveRecord().uPlayerMoney;
                }
                if (segment.m_name == "battle" && hero) {
                    for (int32_t slot = 0; slot < tqEnv::kMaxPlayers; ++slot) {
                        if (dynamic_cast<const btTolvinOstrel*>(world->m_pEnv->m_pPlayer[slot])) s_run.armouredSlots.push_back(slot);
                    }
                }
                const bool battle = segment.m_name == "battle" || segment.m_name == "fighters" ||
                                    (segment.m_name.rfind("fighters", 0) == 0 && segment.m_name.size() == 9);
                if (battle && hero) {
                    const BattleSession& session = BattleManager::s_session;
                    s_run.battleDraws.push_back({session.nPlayerCharacter[0] + 1, session.nPlayerCharacter[1] + 1});
                    for (int32_t slot = 0; slot < 2; ++slot) {
                        const Player* fighter = world->m_pEnv->m_pPlayer[slot];
                        const int32_t id = session.nPlayerCharacter[slot] + 1;
                        const bool own = (id == btTolvinOstrel::kCharacterId && dynamic_cast<const btTolvinOstrel*>(fighter)) ||
                                         (id == btPlagueOstrel::kCharacterId && dynamic_cast<const btPlagueOstrel*>(fighter)) ||
                                         (id == btVorozerOstrel::kCharacterId && dynamic_cast<const btVorozerOstrel*>(fighter)) ||
                                         (id == btShieldOstrel::kCharacterId && dynamic_cast<const btShieldOstrel*>(fighter)) ||
                                         (id == btBlackOstrel::kCharacterId && dynamic_cast<const btBlackOstrel*>(fighter)) ||
                                         (id == btGildMail::kCharacterId && dynamic_cast<const btGildMail*>(fighter)) ||
                                         (id == btMoleOstrel::kCharacterId && dynamic_cast<const btMoleOstrel*>(fighter)) ||
                                         (id == btCaster::kCharacterId && dynamic_cast<const btCaster*>(fighter)) ||
                                         (id == btDigger::kCharacterId && dynamic_cast<const btDigger*>(fighter)) ||
                                         (id == btPolarOstrel::kCharacterId && dynamic_cast<const btPolarOstrel*>(fighter)) ||
                                         (id == btEnchantress::kCharacterId && dynamic_cast<const btEnchantress*>(fighter)) ||
                                         (id == btPropellerOstrel::kCharacterId && dynamic_cast<const btPropellerOstrel*>(fighter)) ||
                                         (id == btTinkerOstrel::kCharacterId && dynamic_cast<const btTinkerOstrel*>(fighter)) ||
                                         (id == btTreasureOstrel::kCharacterId && dynamic_cast<const btTreasureOstrel*>(fighter));
                        s_run.ownClasses += own ? 1 : 0;
                    }
                }
                if (const MirrorAcolyteNPC* keeper = world ? MirrorAcolyteNPC::Find(world->m_pEnv) : nullptr) {
                    s_run.keeperAtStart[segment.m_name] = keeper->GetDialogueMode();
                }
                const auto* curio = world && world->m_pEnv
                                        ? static_cast<const CurioNPC*>(world->m_pEnv->FindEntityByType(OBJECTTYPE_TOWER_HUB_CURIO))
                                        : nullptr;
                if (curio && curio->m_talk.GetOverrideKey()) s_run.curioTalkAtStart[segment.m_name] = curio->m_talk.GetOverrideKey();
                if (const DumbrilKing* king = qzWorldManager::s_currentState == GAMESTATE_DUMBRIL_KING ? DumbrilKing::Get() : nullptr) {
                    RunLog::PondMoment& moment = s_run.pondAtStart[segment.m_name];
                    moment.kingState = king->GetState();
                    moment.said = king->GetLastDialogue() ? king->GetLastDialogue() : "";
                    world->m_pEnv->GetRootEntity()->GetChildren().ForEach(
                        [&](qzEntity* child) { moment.drops += dynamic_cast<const IchorDrop*>(child) ? 1 : 0; });
                }
                if (qzWorldManager::s_currentState == GAMESTATE_VILLAGE && world && world->m_pEnv) {
                    world->m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                        const auto* essence = dynamic_cast<const PlagueEssence*>(child);
                        if (essence && essence->m_sourceType == uint32_t(OBJECTTYPE_KING_OSTREL_BOSS) && !essence->IsDead()) {
                            s_run.kingsEssenceAtStart[segment.m_name] = essence->GetState();
                        }
                    });
                }
                if (const CardRewardMenu* reward = CardReward()) {
                    s_run.rewardAtStart[segment.m_name] = {reward->GetState(), reward->GetRecord().winner,
                                                           reward->GetMoneyChange()};
                }
                // A segment played again keeps the moment of its first play.
                if (qzWorldManager::s_currentState == GAMESTATE_HALL_OF_CHAMPS && world && world->m_pEnv &&
                    !s_run.hallAtStart.count(segment.m_name)) {
                    RunLog::HallMoment& moment = s_run.hallAtStart[segment.m_name];
                    moment.cleared = SaveManager::Get()->GetActiveRecord().uGhostRoomsCleared;
                    if (const auto* ghost = static_cast<const BigGhost*>(world->m_pEnv->FindEntityByType(OBJECTTYPE_BIG_GHOST))) {
                        moment.ghostState = ghost->GetState();
                        moment.ghostHealth = ghost->m_combat.m_health;
                        const HUD* hud = world->m_pEnv->m_pHud[0];
                        moment.barBound = hud && hud->m_pBossHealth && hud->m_pBossHealth->m_pSource == &ghost->m_combat.m_health;
                    }
                    world->m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                        const auto* guard = child->m_objectType == OBJECTTYPE_NPC ? child->FindComponent<NPCBehaviorMuseumGuard>() : nullptr;
                        if (!guard) return;
                        moment.doorRise = guard->m_door.m_offset.y;
                        moment.doorShutMark = guard->RevisitMark();
                    });
                    if (const Player* hero = world->m_pEnv->m_pPlayer[0]) {
                        moment.inputOn = hero->InputOn();
                        moment.heroHealth = hero->m_combat.m_health;
                    }
                    moment.progress = SaveManager::Get()->GetActiveRecord().uProgressFlags;
                    RespawnRecord respawn;
                    SessionManager::Get()->GetRespawnPoint(respawn);
                    moment.respawnX = respawn.m_x;
                    moment.counter = SessionManager::Get()->m_museumValue;
                    world->m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                        const auto* guard = child->m_objectType == OBJECTTYPE_GUARD_ENEMY ? static_cast<const GuardEnemy*>(child) : nullptr;
                        moment.landedGuards += guard && guard->m_spawnPoint &&
                                               guard->m_spawnPoint->m_objectValues[1] == GuardEnemy::kEnteredMarker;
                    });
                }
                if (world && world->m_pEnv && qzWorldManager::s_currentState == GAMESTATE_VILLAGE) {
                    RunLog::TalkMoment& moment = s_run.villageTalkAtStart[segment.m_name];
                    world->m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                        const auto* npc = dynamic_cast<const NPC*>(child);
                        const char* name = npc && npc->m_spawnPoint ? npc->m_spawnPoint->GetProperty("npcName") : nullptr;
                        if (!name) return;
                        if (npc->m_talk.m_talking) moment.talking.push_back(name);
                        if (npc->m_talk.m_shopOpen) moment.shopOpen.push_back(name);
                    });
                    if (const Player* hero = world->m_pEnv->m_pPlayer[0]) moment.inputOn = hero->InputOn();
                }
                if (segment.m_name.rfind("coop-", 0) == 0 && qzInput::Exists()) {
                    RunLog::CoopMoment& moment = s_run.coopAtStart[segment.m_name];
                    qzInput* input = qzInput::Get();
                    moment.multiplayer = SessionManager::Get()->m_multiplayer != 0;
                    moment.firstChannel = input->GetPlayerChannel(0);
                    moment.secondChannel = input->GetPlayerChannel(1);
                    moment.firstPad = input->GetDevice()->IsStandIn(0);
                    moment.secondPad = input->GetDevice()->IsStandIn(1);
                    if (const Player* second = world && world->m_pEnv ? world->m_pEnv->m_pPlayer[1] : nullptr) {
                        moment.secondHero = true;
                        moment.secondX = second->GetPosition().x;
                        if (const qzController* pad = input->GetPlayerController(1)) moment.secondLost = pad->m_disconnectedTime;
                    }
                }
                if (const NPC* fan = GearFan(world)) {
                    std::string& sequence = s_run.gearFanAtStart[segment.m_name];
                    for (const char* name : {"clap", "hey", "idle"}) {
                        if (fan->m_sprite->IsSequence(name)) sequence = name;
                    }
                }
            });
            // What the screens show: every picture's frame, and each menu screen once it has stood still a while
            // (one of the frames the run draws besides the pictures', checked when it matches the one drawn
            // before it). No frame is drawn for the check: under the sanitizers more drawing changed the run.
            screen_layout::Recorder layout;
            uint32_t menuFrames = 0;
            bool armed = false, checked = false;
            screen_layout::Frame standing;
            std::string screen;
            layout.m_onFrame = [&](screen_layout::Frame&& frame, bool picture) {
                const bool same = frame.items.size() == standing.items.size() &&
                                  std::equal(frame.items.begin(), frame.items.end(), standing.items.begin(),
                                             [](const screen_layout::Item& a, const screen_layout::Item& b) {
                                                 return a.text == b.text && a.box.Describe() == b.box.Describe();
                                             });
                const bool still = armed && same;
                if (!same) checked = false;
                armed = false;
                // A screen that stands on is checked once.
                if (picture || (still && !checked)) {
                    checked = still;
                    const std::string where = picture ? s_segment + "'s picture" : "during " + s_segment;
                    for (const std::string& fault : screen_layout::Faults(frame, OpenNotices())) s_layoutFaults[screen].emplace(fault, where);
                    const char* dump = getenv("QZ_LAYOUT_DUMP");
                    if (dump && screen.find(dump) != std::string::npos)
                        printf("%s, %s:\n%s", screen.c_str(), where.c_str(), screen_layout::Describe(frame).c_str());
                }
                standing = std::move(frame);
            };
            // Segment starts miss what lasts less than a segment: the seated king's fight is watched frame by frame.
            while (player.Step()) {
                bool menu = false;
                screen = ScreenName(&menu);
                layout.m_menu = menu;
                menuFrames = menu && !qzWorldManager::IsTransitioning() ? menuFrames + 1 : 0;
                armed = menuFrames >= kStandingFrames;
                if (s_watchSeatedKing) WatchSeatedKing();
                if (s_watchCoopRoad) WatchCoopRoad();
            }
            s_played = player.Run();
            s_failure = player.GetFailure();
            for (const std::string& picture : player.GetPictures()) s_pictures.push_back(fs::path(picture).filename().string());
            s_log = nullptr;
            qzWorldManager::s_worldChangeHook = s_gameWorldChange;
            qzSpawnManager::s_createObject = s_gameCreate;
        }
        s_twinStatus = WaitFor(s_twin);
        s_killedStatus = WaitFor(s_killed);
    }
    static void WatchCoopRoad() {
        tqWorld* world = tqWorld::GetIfExists();
        if (!world || !world->m_pEnv || qzWorldManager::s_currentState != GAMESTATE_PLAINS || !qzInput::Exists()) return;
        const Player* first = world->m_pEnv->m_pPlayer[0];
        const Player* second = world->m_pEnv->m_pPlayer[1];
        qzController* firstPad = qzInput::Get()->GetPlayerController(0);
        qzController* secondPad = qzInput::Get()->GetPlayerController(1);
        if (!first || !second || !firstPad || !secondPad) return;
        RunLog::CoopRoad& road = s_run.coopRoad;
        ++road.frames;
        const auto down = [](qzController* pad, const char* action) { return pad->GetActionValueByName(action) > 0.0f; };
        road.secondStrikesAlone += down(secondPad, "buttonB") && !down(firstPad, "buttonB");
        road.opposite += (down(firstPad, "left") && down(secondPad, "right")) || (down(firstPad, "right") && down(secondPad, "left"));
    }
    static void WatchSeatedKing() {
        tqWorld* world = tqWorld::GetIfExists();
        if (!world || !world->m_pEnv || qzWorldManager::s_currentState != GAMESTATE_ZAVODUDOV) return;
        RunLog::SeatedKingFight& fight = s_run.seatedKingFight;
        int pieces = 0;
        world->m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (const auto* king = dynamic_cast<const KingZavodudovBoss*>(child)) {
                const int32_t state = king->GetState();
                const Player* hero = world->m_pEnv->m_pPlayer[0];
                if (state == KingZavodudovBoss::kStateCoverHead && !fight.states.count(state) && hero) {
                    fight.heroAtCover = hero->GetState();
                }
                fight.states.insert(state);
                fight.gryphon = fight.gryphon || king->m_gryphon.Get() != nullptr;
                for (int k = 0; k < 2; ++k) {
                    qzEntity* held = king->m_heldMaces[k].Get();
                    qzEntity* was = s_heldMaces[k].Get();
                    if (!held && was && !was->IsDead()) ++fight.macesThrown;
                    qzEntityRef::Set(&s_heldMaces[k], held);
                }
                if (const auto* gryphon = static_cast<const Enemy*>(king->m_gryphon.Get())) {
                    const bool burst = state == KingZavodudovBoss::kStateDeathFall || state == KingZavodudovBoss::kStateDefeated ||
                                       state == KingZavodudovBoss::kStateVictoryWait || state == KingZavodudovBoss::kStateStageEnd;
                    if (burst) fight.gryphonAfterBurst.insert(gryphon->GetState());
                    fight.gryphonAtStageEnd = fight.gryphonAtStageEnd || state == KingZavodudovBoss::kStateStageEnd;
                }
            }
            const auto* debris = dynamic_cast<const Debris*>(child);
            pieces += debris && debris->m_type == kArmourPieceDebris;
        });
        fight.armourPieces = std::max(fight.armourPieces, pieces);
    }
    static void TearDownTestSuite() {
        if (s_game) s_game->m_app.Shutdown();
    }

    static inline std::unique_ptr<qzTempFolder> s_scratch;
    static inline std::unique_ptr<qzDemoGame> s_game;
    static inline std::string s_folder, s_playerFolder, s_twinLog, s_killedLog, s_failure;
    static inline std::map<std::string, std::string> s_playerBefore;
    static inline pid_t s_twin = -1, s_killed = -1;
    static inline int s_twinStatus = -1, s_killedStatus = -1;
    static inline Route s_route;
    static inline bool s_loaded = false, s_played = false;
    static inline RunLog s_run;
    static inline bool s_watchSeatedKing = false, s_watchCoopRoad = false;
    static inline qzEntityRef s_heldMaces[2];
    static constexpr int32_t kArmourPieceDebris = 69;
    static constexpr uint32_t kStandingFrames = 32;
    static inline std::vector<std::string> s_pictures;
    static inline std::string s_segment;
    // The faults a reader meets, by screen, each with where it was first seen.
    static inline std::map<std::string, std::map<std::string, std::string>> s_layoutFaults;
};

// Every screen the route shows reads cleanly: no text over other text, off the screen or under what is drawn
// after it, no notice without its words, no placeholder words. The screens below still fail, for the reasons
// their faults (printed) give; one of them that comes to read cleanly leaves the list.
TEST_F(CampaignRoute, EveryScreenReadsCleanly) {
    ASSERT_TRUE(s_played) << s_failure;
    static const std::set<std::string> kStillFailing = {
        "death tally",         // the gem icon over the gold figure
        "file select",         // the co-op prompt off the left edge; the hero chooser's portrait over its description
        "map",                 // the health pips over the money; the boss's portrait and the saving notice over his name
        "stage tally",         // the players' panels over their labels
        "Tower Hub HUD",       // the shop's icons over its prices
        "Village HUD",         // the shop's icons over its prices
        "Battle Village HUD",  // the versus HUD's panels over its figures, "P1" off the left edge
        "Ruvidad 2 HUD",       // the reward's icon over its count
    };
    for (const auto& [screen, faults] : s_layoutFaults) {
        const bool known = kStillFailing.count(screen) != 0;
        for (const auto& [fault, where] : faults) {
            if (known) printf("still failing: %s: %s (%s)\n", screen.c_str(), fault.c_str(), where.c_str());
            else ADD_FAILURE() << screen << ": " << fault << " (" << where << ")";
        }
    }
    for (const std::string& screen : kStillFailing) {
        const auto found = s_layoutFaults.find(screen);
        EXPECT_TRUE(found != s_layoutFaults.end() && !found->second.empty()) << screen << " reads cleanly now: take it off the list";
    }
}

TEST_F(CampaignRoute, ReachesItsStatesAndPicturesByInputAlone) {
    ASSERT_TRUE(s_loaded) << s_failure;
    EXPECT_TRUE(s_played) << s_failure;
    // The demo's file through the plains, their rival fought down, and out, the village (the mobile gear ridden), a fall in the lost city and the stage again, the
    // map, the clockwork tower's wheels and its road through its trap pool to the tinker, fought down on foot
    // and in its walking machine, and the map (the tower entered again to quit from it), then a new file through the storybook,
    // the reaper's file through its storybook and the plains' copy to its tower hub, the reaper's file with every boss beaten into its hub (the rival's burst-in), the alchemist's file into the plains, the reaper's file
    // again to its hub's dash slash, the demo's file through the lost city's wizards and its crypt into its flyers' room (its stomper beaten), through its guards' room to its digging boss, fought down (the stage
    // ends on the map), the reaper's
    // file once more to its hub's sickle, and again to its hub's yard, its rail and its wall, the Clemency file into
    // the plains' pit and its rescue, the reaper's file
    // four stages on from its hub over the floor rail and through the mirror into the iron whale, fought down, back to its hub owing the sepia
    // shield battle, into the battle, fought down and back to its hub (the battle seen),
    // the alchemist's file
    // into the plains for his vats, the crowned hero's file into his village (a bash and a bottle) and out by the map into the plains' copy
    // (a bash into its wall, the frog and the shield-bearer beaten), and again out of his village by the map into the lab (the potions master
    // fought down), the demo's file
    // into the alchemy lab's boss room, the alchemist's file into it (its armoured boss), then twice into the village (the climbing game and the versus guard's three recorded bouts, the arena hub and back by the map; then the mirror's ambush),
    // and into the plains for the mobile gear's ride, into the iron whale, the alchemist's file onto the armoured
    // rival's map encounter, fought down, and on into his village; the demo's file into the stranded ship, its polar
    // boss fought down (the first clear's camp fire, then the map); the demo's file into the last stage, through it to
    // the enchantress's fight, fought by hops into her third phase; the alchemist's tower file into it, to the
    // enchantress's floor; and through zavodudov to its angler fish, fought down; the veteran's file onto the
    // lightning boss's map marker, fought down, back to the map, on into the village of death to the reaper, fought down,
    // through the camp fire's dream back to the map, and the crowned hero's file (out
    // of his village) into it too, to the reaper's and the rival reaper's fights; the road file onto the reaper rival's
    // map marker, fought down, back to the map; the crowned hero's tower file through the clockwork tower to the
    // tinker on its war machine, fought down into its travelling arena, and into zavodudov, through it to the seated king, fought down; the title's challenges (the first one played and cleared, back
    // to their screen, the title and the file select); the developer menu into the mine-cart ride, and again into the
    // versus stage, six battles in all; then into a card match played out on select, back to the title, and into the card tutorial.
    EXPECT_EQ(s_run.states,
              (std::vector<int32_t>{GAMESTATE_MENU_SPLASH, GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT,
                                    GAMESTATE_MENU_LEVELMAP, GAMESTATE_PLAINS, GAMESTATE_MENU_LEVELMAP,
                                    GAMESTATE_VILLAGE, GAMESTATE_MENU_LEVELMAP, GAMESTATE_LOST_CITY,
                                    GAMESTATE_MENU_DEATHTALLY, GAMESTATE_LOST_CITY, GAMESTATE_MENU_LEVELMAP,
                                    GAMESTATE_CLOCKWORK_TOWER, GAMESTATE_MENU_LEVELMAP, GAMESTATE_CLOCKWORK_TOWER,
                                    GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT,
                                    GAMESTATE_MENU_STORYBOOK, GAMESTATE_PLAINS, GAMESTATE_MENU_TITLE,
                                    GAMESTATE_MENU_FILE_SELECT, GAMESTATE_MENU_STORYBOOK, GAMESTATE_PLAINS,
                                    GAMESTATE_TOWER_HUB, GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT,
                                    GAMESTATE_TOWER_HUB, GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT,
                                    GAMESTATE_MENU_LEVELMAP, GAMESTATE_PLAINS, GAMESTATE_MENU_TITLE,
                                    GAMESTATE_MENU_FILE_SELECT, GAMESTATE_MENU_STORYBOOK, GAMESTATE_PLAINS,
                                    GAMESTATE_TOWER_HUB, GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT,
                                    GAMESTATE_MENU_LEVELMAP, GAMESTATE_LOST_CITY, GAMESTATE_MENU_LEVELMAP,
                                    GAMESTATE_MENU_TITLE,
                                    GAMESTATE_MENU_FILE_SELECT, GAMESTATE_MENU_STORYBOOK, GAMESTATE_PLAINS,
                                    GAMESTATE_TOWER_HUB, GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT,
                                    GAMESTATE_MENU_STORYBOOK, GAMESTATE_PLAINS, GAMESTATE_TOWER_HUB,
                                    GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT,
                                    GAMESTATE_MENU_STORYBOOK, GAMESTATE_PLAINS,
                                    GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT, GAMESTATE_TOWER_HUB,
                                    GAMESTATE_IRON_WHALE, GAMESTATE_TOWER_HUB,
                                    GAMESTATE_SEPIA_SHIELD, GAMESTATE_TOWER_HUB,
                                    GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT, GAMESTATE_MENU_LEVELMAP,
                                    GAMESTATE_PLAINS, GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT,
                                    GAMESTATE_VILLAGE, GAMESTATE_MENU_LEVELMAP, GAMESTATE_PLAINS, GAMESTATE_MENU_TITLE,
                                    GAMESTATE_MENU_FILE_SELECT, GAMESTATE_VILLAGE, GAMESTATE_MENU_LEVELMAP,
                                    GAMESTATE_ALCHEMY_LAB, GAMESTATE_MENU_TITLE,
                                    GAMESTATE_MENU_FILE_SELECT, GAMESTATE_VILLAGE, GAMESTATE_MENU_LEVELMAP,
                                    GAMESTATE_LOST_CITY, GAMESTATE_MENU_TITLE,
                                    GAMESTATE_MENU_FILE_SELECT, GAMESTATE_MENU_LEVELMAP, GAMESTATE_ALCHEMY_LAB, GAMESTATE_MENU_TITLE,
                                    GAMESTATE_MENU_FILE_SELECT, GAMESTATE_MENU_LEVELMAP, GAMESTATE_ALCHEMY_LAB,
                                    GAMESTATE_DREAM_SEQUENCE, GAMESTATE_MENU_LEVELMAP, GAMESTATE_MENU_TITLE,
                                    GAMESTATE_MENU_FILE_SELECT, GAMESTATE_MENU_LEVELMAP, GAMESTATE_ALCHEMY_LAB, GAMESTATE_MENU_TITLE,
                                    GAMESTATE_MENU_FILE_SELECT, GAMESTATE_MENU_LEVELMAP, GAMESTATE_ALCHEMY_LAB, GAMESTATE_MENU_TITLE,
                                    GAMESTATE_MENU_FILE_SELECT, GAMESTATE_MENU_LEVELMAP, GAMESTATE_VILLAGE,
                                    GAMESTATE_LV_BATTLEGROUND, GAMESTATE_LV_BATTLEGROUND, GAMESTATE_LV_BATTLEGROUND,
                                    GAMESTATE_LV_ARENA, GAMESTATE_MENU_LEVELMAP, GAMESTATE_VILLAGE, GAMESTATE_MENU_TITLE,
                                    GAMESTATE_MENU_FILE_SELECT, GAMESTATE_MENU_LEVELMAP, GAMESTATE_VILLAGE,
                                    GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT, GAMESTATE_MENU_LEVELMAP, GAMESTATE_PLAINS,
                                    GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT, GAMESTATE_MENU_LEVELMAP, GAMESTATE_ARMORER, GAMESTATE_MENU_LEVELMAP,
                                    GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT, GAMESTATE_MENU_LEVELMAP,
                                    GAMESTATE_IRON_WHALE, GAMESTATE_DREAM_SEQUENCE, GAMESTATE_MENU_LEVELMAP,
                                    GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT,
                                    GAMESTATE_MENU_LEVELMAP, GAMESTATE_ENCOUNTER_BLACK_OSTREL, GAMESTATE_VILLAGE,
                                    GAMESTATE_MENU_LEVELMAP, GAMESTATE_HALL_OF_CHAMPS,
                                    GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT, GAMESTATE_MENU_LEVELMAP,
                                    GAMESTATE_STRANDED_SHIP, GAMESTATE_DREAM_SEQUENCE, GAMESTATE_MENU_LEVELMAP,
                                    GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT, GAMESTATE_MENU_LEVELMAP,
                                    GAMESTATE_TOWER_OF_END_4, GAMESTATE_CINEMA_ENDING_FLYBY_START, GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE,
                                    GAMESTATE_MENU_CREDITS, GAMESTATE_CINEMA_ENDING_CAMPFIRE_POST, GAMESTATE_MENU_SPLASH, GAMESTATE_MENU_TITLE,
                                    GAMESTATE_MENU_FILE_SELECT, GAMESTATE_MENU_LEVELMAP,
                                    GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT, GAMESTATE_MENU_LEVELMAP, GAMESTATE_TOWER_OF_END_4,
                                    GAMESTATE_CINEMA_ENDING_FLYBY_START, GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE, GAMESTATE_MENU_CREDITS,
                                    GAMESTATE_CINEMA_ENDING_CAMPFIRE_POST, GAMESTATE_MENU_SPLASH, GAMESTATE_MENU_TITLE,
                                    GAMESTATE_MENU_FILE_SELECT, GAMESTATE_MENU_LEVELMAP,
                                    GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT, GAMESTATE_MENU_LEVELMAP,
                                    GAMESTATE_ZAVODUDOV, GAMESTATE_MENU_LEVELMAP, GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT,
                                    GAMESTATE_MENU_LEVELMAP, GAMESTATE_ZAVODUDOV, GAMESTATE_VILLAGE, GAMESTATE_MENU_TITLE,
                                    GAMESTATE_MENU_FILE_SELECT, GAMESTATE_MENU_LEVELMAP, GAMESTATE_DUMBRIL_KING, GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT,
                                    GAMESTATE_MENU_LEVELMAP, GAMESTATE_HALL_OF_CHAMPS, GAMESTATE_MENU_LEVELMAP, GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT,
                                    GAMESTATE_MENU_LEVELMAP, GAMESTATE_FLYING_MACHINE,
                                    GAMESTATE_DREAM_SEQUENCE, GAMESTATE_MENU_LEVELMAP, GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT,
                                    GAMESTATE_MENU_LEVELMAP, GAMESTATE_ENCOUNTER_BOLT, GAMESTATE_MENU_LEVELMAP,
                                    GAMESTATE_DEATH_VILLAGE, GAMESTATE_DREAM_SEQUENCE, GAMESTATE_MENU_LEVELMAP,
                                    GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT,
                                    GAMESTATE_VILLAGE, GAMESTATE_MENU_LEVELMAP, GAMESTATE_DEATH_VILLAGE,
                                    GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT, GAMESTATE_VILLAGE,
                                    GAMESTATE_MENU_LEVELMAP, GAMESTATE_FLYING_MACHINE,
                                    GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT, GAMESTATE_MENU_LEVELMAP,
                                    GAMESTATE_ENCOUNTER_ZUBAZ, GAMESTATE_MENU_LEVELMAP, GAMESTATE_MENU_TITLE,
                                    GAMESTATE_MENU_FILE_SELECT, GAMESTATE_MENU_LEVELMAP, GAMESTATE_ENCOUNTER_KESTRIN,
                                    GAMESTATE_MENU_LEVELMAP, GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT,
                                    GAMESTATE_VILLAGE, GAMESTATE_MENU_LEVELMAP, GAMESTATE_CLOCKWORK_TOWER,
                                    GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT, GAMESTATE_VILLAGE,
                                    GAMESTATE_MENU_LEVELMAP, GAMESTATE_ZAVODUDOV,
                                    // the seated king fought down, home to the crowned hero's village
                                    GAMESTATE_VILLAGE, GAMESTATE_MENU_TITLE,
                                    GAMESTATE_MENU_FILE_SELECT, GAMESTATE_MENU_LEVELMAP, GAMESTATE_VILLAGE,
                                    GAMESTATE_MENU_TITLE, GAMESTATE_MENU_CHALLENGE, GAMESTATE_CHALLENGE_10,
                                    GAMESTATE_MENU_CHALLENGE, GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT,
                                    GAMESTATE_DEVINIT, GAMESTATE_CARTING, GAMESTATE_DEVINIT,
                                    // The first battle is fought out to its tally; the later ones are quit
                                    // from the pause menu once their fighters are seen.
                                    GAMESTATE_BATTLE_VILLAGE, GAMESTATE_BATTLE_TALLY, GAMESTATE_BATTLE_SETUP,
                                    GAMESTATE_DEVINIT, GAMESTATE_BATTLE_VILLAGE, GAMESTATE_BATTLE_SETUP,
                                    GAMESTATE_DEVINIT, GAMESTATE_BATTLE_VILLAGE, GAMESTATE_BATTLE_SETUP,
                                    GAMESTATE_DEVINIT, GAMESTATE_BATTLE_VILLAGE, GAMESTATE_BATTLE_SETUP,
                                    GAMESTATE_DEVINIT, GAMESTATE_BATTLE_VILLAGE, GAMESTATE_BATTLE_SETUP,
                                    GAMESTATE_DEVINIT, GAMESTATE_BATTLE_VILLAGE, GAMESTATE_BATTLE_SETUP,
                                    GAMESTATE_DEVINIT, GAMESTATE_BATTLE_VILLAGE, GAMESTATE_BATTLE_SETUP,
                                    GAMESTATE_DEVINIT,
                                    GAMESTATE_RUVIDAD_HARDEST, GAMESTATE_MENU_TITLE, GAMESTATE_DEVINIT,
                                    GAMESTATE_RUVIDAD_1, GAMESTATE_DEVINIT, GAMESTATE_RUVIDAD_2,
                                    GAMESTATE_MENU_TITLE, GAMESTATE_DEVINIT, GAMESTATE_RUVIDAD_DECK,
                                    // Co-op: joined on the map, which comes back in two-player play, the plains
                                    // played by both and their tally, and again as the second leaves.
                                    GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT, GAMESTATE_MENU_LEVELMAP,
                                    GAMESTATE_MENU_LEVELMAP, GAMESTATE_PLAINS, GAMESTATE_MENU_STAGE_TALLY,
                                    GAMESTATE_MENU_LEVELMAP, GAMESTATE_MENU_LEVELMAP,
                                    // The crowned hero's file by the map into his lost city.
                                    GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT, GAMESTATE_VILLAGE,
                                    GAMESTATE_MENU_LEVELMAP, GAMESTATE_LOST_CITY}));
    EXPECT_EQ(s_pictures, (std::vector<std::string>{"splash.png", "title.png", "fileselect.png", "map.png",
                                                    "checkpoint.png", "shieldbearer.png", "screenshot.png", "stageEnd.png", "rival.png", "bossflash.png",
                                                    "village.png", "walker.png", "ballGame.png", "magicShop.png", "lostcity.png", "deathtally.png", "pupilPanic.png", "wheels.png",
                                                    "tower.png", "trappool.png", "ratLeap.png", "launchBarrel.png", "tinker.png", "warMachine.png", "storybook.png", "minions.png", "darkness.png", "reaper.png",
                                                    "rivalBurstIn.png", "alchemist.png", "dashslash.png",
                                                    "wizards.png", "crypt.png", "flyers.png", "stomper.png", "stomperPogo.png", "guards.png", "climber.png", "rainbowStatue.png", "rainbowBirdSwoop.png", "diggingBoss.png", "sickle.png", "luan.png", "curioShop.png", "rail.png", "dancer.png", "tipJar.png", "curioKeeper.png", "pet.png", "rescue.png", "reaperMirror.png", "shieldBattle.png", "sepiaShield.png", "vat.png", "alchemistBurst.png",
                                                    "crowned.png", "kingBottle.png", "crownMenu.png", "crownLibrary.png", "kingWall.png", "kingFrog.png", "kingBearer.png", "potionsMaster.png", "gatekeeper.png", "rainbowBird.png", "alchemistBoss.png", "labCleared.png", "armouredBoss.png", "lab.png", "climb.png", "versusGuard.png", "arena.png",
                                                    "darkAcolyte.png", "darkKeeper.png", "gear.png", "hatBoss.png", "treasureBoss.png", "whaleLock.png", "rivalEncounter.png", "oolong.png", "croaker.png", "hallGuardLine.png", "shipDoor.png", "polarBoss.png", "enchantress.png", "enchantressFloor.png", "handover.png", "giant.png", "flyby.png", "credits.png", "shadowEnchantress.png", "shadowHandOver.png", "shadowShaft.png", "gigaAlchemist.png", "gigaOutro.png", "angler.png", "tentacle.png", "crownedBoss.png", "essence.png", "pondKing.png", "museumDoor.png", "bigGhost.png", "ghostHandOver.png", "propellerBoss.png", "propellerDefeat.png", "bolt.png", "reaperBoss.png", "rivalReaper.png", "skyArena.png", "whipBoss.png", "kestrin.png", "tinkerWarMachine.png", "tinkerArena.png", "seatedKing.png", "gryphon.png", "whipCameo.png", "challenge.png", "challenges.png", "cart.png", "battle.png",
                                                    "battletally.png", "fighters1.png", "fighters2.png", "fighters3.png", "cards.png", "cardsEnd.png", "tutorial.png", "reward.png",
                                                    "coopFeats.png", "coopTally.png", "coopLeave.png", "diggingArena.png"}));
    // The skull struck in the crypt knocks the skeleton's head off while the hero stands still: a segment waits
    // for the headless skeleton's walk, so a strike that misses fails the run there.
    EXPECT_TRUE(std::any_of(s_route.m_segments.begin(), s_route.m_segments.end(), [](const RouteSegment& segment) {
        return segment.m_condition.m_kind == RouteCondition::kNear &&
               segment.m_condition.m_type == OBJECTTYPE_SKELETON_ENEMY && segment.m_condition.m_objectState == SkeletonEnemy::kStateHeadlessWalk;
    }));
    // The mirror's ambush is skipped with start in the dark acolyte's transformation: a segment waits for it.
    EXPECT_TRUE(std::any_of(s_route.m_segments.begin(), s_route.m_segments.end(), [](const RouteSegment& segment) {
        return segment.m_condition.m_kind == RouteCondition::kNear &&
               segment.m_condition.m_type == OBJECTTYPE_DARK_KESTRIN_BOSS &&
               segment.m_condition.m_objectState == DarkAcolyteBoss::kStateTransform;
    }));
    // The armoured rival is fought down in the plains and in his map encounter: segments wait for his jump away.
    for (int32_t state : {GAMESTATE_PLAINS, GAMESTATE_ENCOUNTER_BLACK_OSTREL}) {
        EXPECT_TRUE(std::any_of(s_route.m_segments.begin(), s_route.m_segments.end(), [&](const RouteSegment& segment) {
            return segment.m_condition.m_kind == RouteCondition::kNear && segment.m_condition.m_state == state &&
                   segment.m_condition.m_type == OBJECTTYPE_BLACK_OSTREL_BOSS &&
                   segment.m_condition.m_objectState == BlackOstrelBoss::kStateJumpRise;
        })) << GameStateInfo::Get(state).m_enumName;
    }
    // The file with all eight bosses beaten meets the rival's burst-in in the tower hub: the rival speaks there
    // once landed, which only the mirror keeper's giving way makes, and the scene is marked played; gone at its
    // end, it leaves the hub to the keeper.
    {
        const auto& at = s_run.burstInAtStart;
        ASSERT_TRUE(at.count("burstin-hub") && at.count("burstin-enter") && at.count("burstin-done"));
        EXPECT_EQ(at.at("burstin-enter").first, BlackOstrelBoss::kStateHubEnter);
        EXPECT_TRUE(at.at("burstin-done").second & MirrorAcolyteNPC::kRivalSceneFlag);
        EXPECT_EQ(at.at("burstin-done").first, -1);
    }
    // The crowned hero's file had not met the lost city's gatekeeper though it holds the home town's bit: his
    // greeting holds the hero, and once its line is pressed through the hero walks on, greeted.
    {
        const auto& at = s_run.greetAtStart;
        ASSERT_TRUE(at.count("kingbird-greet") && at.count("kingbird-stage"));
        EXPECT_FALSE(at.at("kingbird-greet").first & NPCBehaviorEntranceDialog::kGreetedBit);
        EXPECT_FALSE(at.at("kingbird-greet").second);
        EXPECT_TRUE(at.at("kingbird-stage").first & NPCBehaviorEntranceDialog::kGreetedBit);
        EXPECT_TRUE(at.at("kingbird-stage").second);
    }
    // The lost city's pupil, calm as the stage starts, panics as the barrel the hero set off blows up.
    ASSERT_TRUE(s_run.pupilAtStart.count("pupil-blast") && s_run.pupilAtStart.count("lostcity-again"));
    EXPECT_EQ(s_run.pupilAtStart.at("pupil-blast"), NPCBehaviorHedgeScientist::kScene_Calm);
    EXPECT_EQ(s_run.pupilAtStart.at("lostcity-again"), NPCBehaviorHedgeScientist::kScene_Panic);
    // The stranded ship's crumbled skeleton: his first talk lifts the store room's door, which lets the hero
    // through into the room behind it.
    {
        const auto& at = s_run.shipDoorAtStart;
        ASSERT_TRUE(at.count("shipdoor-rise") && at.count("polar") && s_run.heroAtStart.count("polar"));
        EXPECT_FALSE(at.at("shipdoor-rise") & NPCBehaviorImVorozer::kDoorOpenBit);
        EXPECT_TRUE(at.at("polar") & NPCBehaviorImVorozer::kDoorOpenBit);
        EXPECT_LT(s_run.heroAtStart.at("polar").second, fixture::demo_ship::kStoreDoorX) << "the hero is in the store room";
    }
    // The clockwork tower's wheels rolled out of their spawner; the lab built its alchemist boss.
    EXPECT_TRUE(s_run.types.count(OBJECTTYPE_ROLLING_DEATH_ENDLESS));
    EXPECT_TRUE(s_run.types.count(OBJECTTYPE_ROLLING_DEATH));
    // The tower's road went on past the wheels' room: the next room's belt, which the view brings in only there.
    EXPECT_TRUE(s_run.types.count(OBJECTTYPE_CONVEYOR_BELT));
    // Zavodudov's road went on past the angler through the creepers' room to the crowned boss, whose defeat by
    // strikes ends the stage on the map (the state list).
    EXPECT_TRUE(s_run.types.count(OBJECTTYPE_TENTACLE));
    EXPECT_TRUE(s_run.types.count(OBJECTTYPE_KING_OSTREL_BOSS));
    // The lost city's road went on through the guards' room (its meanie, which the view brings in only at the
    // room's far end) to the digging boss, and a segment waits for the boss in its fight.
    EXPECT_TRUE(s_run.types.count(OBJECTTYPE_HOVER_MEANIE));
    EXPECT_TRUE(s_run.types.count(OBJECTTYPE_MOLE_OSTREL_BOSS));
    EXPECT_TRUE(std::any_of(s_route.m_segments.begin(), s_route.m_segments.end(), [](const RouteSegment& segment) {
        return segment.m_condition.m_kind == RouteCondition::kNear &&
               segment.m_condition.m_type == OBJECTTYPE_MOLE_OSTREL_BOSS &&
               segment.m_condition.m_objectState == MoleOstrelBoss::kStateIdle;
    }));
    EXPECT_TRUE(s_run.types.count(OBJECTTYPE_PLAGUE_OSTREL_BOSS));
    // For the alchemist the lab's node builds the armoured boss in its place (not through the spawn manager): a
    // segment waits for it in its fight.
    EXPECT_TRUE(std::any_of(s_route.m_segments.begin(), s_route.m_segments.end(), [](const RouteSegment& segment) {
        return segment.m_condition.m_kind == RouteCondition::kNear &&
               segment.m_condition.m_type == OBJECTTYPE_TOLVIN_OSTREL_BOSS &&
               segment.m_condition.m_objectState == TolvinOstrelBoss::kStateIdle;
    }));
}

// The crowned hero's file, started from the title, takes the map into his lost city, where the rainbow bird walls
// the entry room until it is beaten; in the arena past it the digging boss builds its arena variant for him, asleep
// until its room comes into view; pressed through, his line goes on in the boss's talk state, and the boss stands
// in its fight.
TEST_F(CampaignRoute, TheCrownedHeroMeetsTheDiggingBossesArenaVariantInHisLostCity) {
    ASSERT_TRUE(s_played) << s_failure;
    const auto& at = s_run.digAtStart;
    ASSERT_TRUE(at.count("dig-stage") && at.count("dig-arena") && at.count("dig-line") && at.count("dig-talk") &&
                at.count("dig-met"));
    EXPECT_EQ(at.at("dig-stage").state, GAMESTATE_LOST_CITY);
    EXPECT_EQ(at.at("dig-stage").hero, uint32_t(PLAYERTYPE_KING));
    EXPECT_EQ(at.at("dig-stage").bossState, -1) << "the boss sleeps until its room comes into view";
    EXPECT_EQ(at.at("dig-arena").bossState, -1) << "the bird beaten in the entry room, the boss still asleep";
    EXPECT_EQ(at.at("dig-line").bossState, MoleOstrelBoss::kStateIntroLine);
    EXPECT_EQ(at.at("dig-talk").bossState, MoleOstrelBoss::kStateDialogue);
    EXPECT_EQ(at.at("dig-met").state, GAMESTATE_LOST_CITY);
    EXPECT_EQ(at.at("dig-met").bossState, MoleOstrelBoss::kStateIdle);
    EXPECT_TRUE(at.at("dig-met").variant);
}

// The reaper's yard by input alone: it jumps from the grind rail while riding it, holds the wall beyond while
// climbing it, stands past it after the hop over its top and walks on past the yard's characters.
TEST_F(CampaignRoute, TheReaperRidesTheYardsRailAndClimbsTheWallBeyond) {
    ASSERT_TRUE(s_played) << s_failure;
    const auto& at = s_run.heroAtStart;
    ASSERT_TRUE(at.count("rail-jump") && at.count("rail-climb") && at.count("rail-beyond"));
    EXPECT_EQ(at.at("rail-jump").first, VorozerOstrel::kStateRailGrind);
    EXPECT_GT(at.at("rail-jump").second, fixture::demo_hub::kRailLeft);
    EXPECT_EQ(at.at("rail-climb").first, VorozerOstrel::kStateWallClimb);
    EXPECT_GE(at.at("rail-beyond").second, fixture::demo_hub::kClimbWallRight) << "over the wall's top";
    ASSERT_TRUE(at.count("rail-yard-end"));
    EXPECT_GT(at.at("rail-yard-end").second, fixture::demo_hub::kGrannyX) << "past the yard's three characters";
}

// The reaper wearing the Clemency attire, his file's, walks into the plains' pit: the fall enters the rescue, which
// takes its 8 health and teleports him back onto the last safe ground before the pit.
TEST_F(CampaignRoute, TheClemencyReapersFallIntoThePitIsRescuedOntoTheGroundBeforeIt) {
    ASSERT_TRUE(s_played) << s_failure;
    const auto& at = s_run.heroAtStart;
    const auto& file = s_run.clemencyAtStart;
    ASSERT_TRUE(at.count("clemency-rescue") && at.count("clemency-teleport") && file.count("clemency-drop") &&
                file.count("clemency-teleport"));
    EXPECT_EQ(file.at("clemency-drop").second, int32_t(VorozerOstrel::kAttireClemency)) << "worn from the file";
    EXPECT_EQ(at.at("clemency-rescue").first, VorozerOstrel::kStateRescueHit);
    EXPECT_EQ(at.at("clemency-teleport").first, VorozerOstrel::kStateRescueTeleportIn);
    EXPECT_LT(at.at("clemency-teleport").second, fixture::plains::kPitLeft + 1.0f) << "back on the pit's near edge";
    EXPECT_GT(at.at("clemency-teleport").second, fixture::plains::kPitLeft - 2.0f) << "where he last stood";
    EXPECT_FLOAT_EQ(file.at("clemency-teleport").first, file.at("clemency-drop").first - 8.0f);
}

// The shield file wears the Rail attire: its reaper's steps back onto the end of the hub's floor rail catch its
// ride, which leaves onto the ground at once, where he slides on (98) rather than running.
TEST_F(CampaignRoute, TheRailAttiredReaperSlidesOnOffTheHubsFloorRail) {
    ASSERT_TRUE(s_played) << s_failure;
    const auto& at = s_run.heroAtStart;
    ASSERT_TRUE(at.count("shield-rail-slide"));
    EXPECT_EQ(at.at("shield-rail-slide").first, VorozerOstrel::kStateRailSlide);
    EXPECT_GT(at.at("shield-rail-slide").second, fixture::demo_hub::kFloorRailRight) << "off the rail's end";
}

// The alchemist's first pass throws a bomb from the platform (a segment waits for the dirt block beyond the gap
// to be gone), then one from the plains' ladder.
TEST_F(CampaignRoute, TheAlchemistBombsTheDirtBlockAndThrowsFromTheLadder) {
    ASSERT_TRUE(s_played) << s_failure;
    const auto& at = s_run.heroAtStart;
    ASSERT_TRUE(at.count("alchemist-block-thrown") && at.count("alchemist-ladder-throw"));
    EXPECT_EQ(at.at("alchemist-block-thrown").first, PlagueOstrel::kStateStandingThrow);
    EXPECT_EQ(at.at("alchemist-ladder-throw").first, PlagueOstrel::kStateLadderThrow);
}

// The crowned hero's charged bash at the plains' tall wall behind his start stops against it and turns into his
// spin (a bash that meets nothing skids out instead); then the shield-bearer is fought down (a segment waits for
// it to be gone).
TEST_F(CampaignRoute, TheCrownedHeroBashesIntoTheWallAndBeatsTheShieldBearer) {
    ASSERT_TRUE(s_played) << s_failure;
    const auto& at = s_run.heroAtStart;
    ASSERT_TRUE(at.count("king-wall-back") && at.count("king-bearer-gone"));
    EXPECT_EQ(at.at("king-wall-back").first, KingOstrel::kStateSpin);
    EXPECT_LT(at.at("king-wall-back").second, fixture::plains::kStartX) << "he bashed left, toward the wall";
}

// The crowned hero's tower file goes through zavodudov's first room by play: his crown's health cards give him 20
// health, his swing breaks the crowd's platter (his campaign's), whose chicken fills him up, and the angler's.
TEST_F(CampaignRoute, TheCrownedHerosCrownCarriesHimThroughZavodudovsFirstRoomOnItsPlatters) {
    ASSERT_TRUE(s_played) << s_failure;
    const auto& health = s_run.crownedHealthAtStart;
    const std::string crowdPlatter = "kingzav-crowd-platter", afterCrowd = "kingzav-hop-25";
    for (const std::string& segment : {std::string("kingzav-gap"), crowdPlatter, afterCrowd, std::string("mirror-quit")}) {
        ASSERT_TRUE(health.count(segment)) << segment;
        EXPECT_EQ(health.at(segment).second, 20.0f) << segment;
    }
    EXPECT_LT(health.at(crowdPlatter).first, 10.0f) << "the crowd wore him down";
    EXPECT_EQ(health.at(afterCrowd).first, 20.0f) << "the crowd's platter fed him";
    ASSERT_TRUE(health.count("kingzav-lure-bash"));
    EXPECT_EQ(health.at("kingzav-lure-bash").first, 20.0f) << "the angler's platter fed him";
}

// On past the angler's platter he opens the lure's chest by input: a bash into the pool's near wall turns into his
// spin, which comes down on the chest and strikes it open, and he rummages in it, which raises the fish; the
// fish fought down by swings, the road on to the corridor, whose platter (his campaign's) feeds him, and the seated
// king, met at full health and fought down by swings, whose defeat ends the stage in his village.
TEST_F(CampaignRoute, TheCrownedHeroSpinsTheLureOpenAndFightsTheSeatedKingDown) {
    ASSERT_TRUE(s_played) << s_failure;
    const auto& at = s_run.heroAtStart;
    ASSERT_TRUE(at.count("kingzav-lure") && at.count("kingzav-follow"));
    EXPECT_EQ(at.at("kingzav-lure").first, KingOstrel::kStateSpin);
    EXPECT_EQ(at.at("kingzav-follow").first, Player::kStateOpenChest) << "he rummages in the opened lure";
    const auto& health = s_run.crownedHealthAtStart;
    ASSERT_TRUE(health.count("kingzav-corridor-platter") && health.count("kingzav-king"));
    EXPECT_LT(health.at("kingzav-corridor-platter").first, 10.0f) << "the road wore him down";
    EXPECT_EQ(health.at("kingzav-king").first, 20.0f) << "the corridor's platter fed him";
    const auto& king = s_run.seatedKingHealthAtStart;
    ASSERT_TRUE(king.count("kingzav-king"));
    EXPECT_EQ(king.at("kingzav-king"), KingZavodudovBoss::kHealth);
    const auto fallen = std::find_if(king.begin(), king.end(), [](const auto& moment) { return moment.second <= 0.0f; });
    EXPECT_NE(fallen, king.end()) << "the seated king was not fought down";
}

// In that fight the seated king, worn to 0.4 or below, leaps from a walk and calls his gryphon, which comes; at his
// defeat his nine armour pieces burst off him.
TEST_F(CampaignRoute, TheSeatedKingCallsHisGryphonAndBurstsHisArmourInTheCrownedHerosFight) {
    ASSERT_TRUE(s_played) << s_failure;
    const RunLog::SeatedKingFight& fight = s_run.seatedKingFight;
    for (int32_t state : {KingZavodudovBoss::kStateWalk, KingZavodudovBoss::kStateLeap, KingZavodudovBoss::kStateGryphon,
                          KingZavodudovBoss::kStateDeathFall}) {
        EXPECT_TRUE(fight.states.count(state)) << "the seated king never entered state " << state;
    }
    EXPECT_TRUE(fight.gryphon) << "his gryphon never came";
    EXPECT_EQ(fight.armourPieces, 9);
    // Beaten, he sends it off: it no longer arrives, perches or breathes while he falls, and is gone by the end.
    for (int32_t state : fight.gryphonAfterBurst) {
        EXPECT_FALSE(state >= PerchFlyer::kStateSwoop && state <= PerchFlyer::kStateStream) << "his gryphon in state " << state;
    }
    EXPECT_FALSE(fight.gryphonAtStageEnd);
}

// The hero's bash into him turns into a spin that bounces on his head: at the third bounce he covers it. In his
// second walk he throws his pair of maces.
TEST_F(CampaignRoute, TheSeatedKingCoversHisHeadUnderTheSpinsBouncesAndThrowsHisMaces) {
    ASSERT_TRUE(s_played) << s_failure;
    const RunLog::SeatedKingFight& fight = s_run.seatedKingFight;
    ASSERT_TRUE(fight.states.count(KingZavodudovBoss::kStateCoverHead)) << "he never covered his head";
    EXPECT_EQ(fight.heroAtCover, KingOstrel::kStateSpin);
    ASSERT_TRUE(fight.states.count(KingZavodudovBoss::kStateThrow)) << "he never threw";
    EXPECT_GE(fight.macesThrown, 2) << "his pair let go of in flight";
}

// The alchemist's charged burst carries him by input over the plains' wall taller than a jump, into the pocket
// beyond, where his bomb breaks the dirt block (a segment waits for it).
TEST_F(CampaignRoute, TheAlchemistBurstsOverTheTallWallAndBombsTheBlockBehindIt) {
    ASSERT_TRUE(s_played) << s_failure;
    const auto& at = s_run.heroAtStart;
    ASSERT_TRUE(at.count("burst-jet") && at.count("burst-throw"));
    EXPECT_GT(at.at("burst-jet").second, fixture::plains::kTallWallLeft + fixture::plains::kTallWallWidth);
    EXPECT_LT(at.at("burst-throw").second, fixture::plains::kTallWallLeft) << "over the wall";
}

// The dark acolyte is fought down by strikes turned toward it: its defeat plays to its end with the hero still
// standing in the gate room (a hero who lost stands on the respawn floor far right of it) and the keeper dark.
TEST_F(CampaignRoute, TheDarkAcolyteIsStruckDownAndLeavesTheKeeperDark) {
    ASSERT_TRUE(s_played) << s_failure;
    EXPECT_TRUE(std::any_of(s_route.m_segments.begin(), s_route.m_segments.end(), [](const RouteSegment& segment) {
        return segment.m_condition.m_kind == RouteCondition::kToward && segment.m_condition.m_type == OBJECTTYPE_DARK_KESTRIN_BOSS;
    }));
    ASSERT_TRUE(s_run.keeperAtStart.count("acolyte-strike-0") && s_run.keeperAtStart.count("acolyte-keeper-dark"));
    EXPECT_EQ(s_run.keeperAtStart.at("acolyte-strike-0"), MirrorAcolyteNPC::kMode_Normal);
    EXPECT_EQ(s_run.keeperAtStart.at("acolyte-keeper-dark"), MirrorAcolyteNPC::kMode_Dark);
    const float x = s_run.heroAtStart.at("acolyte-keeper-dark").second;
    EXPECT_GE(x, fixture::demo_village::kGateRoomLeft);
    EXPECT_LE(x, fixture::demo_village::kGateRoomRight);
}

// The demo's file visits the pond king with its unfilled chalice: on this first visit he rises for 5.5 s after
// a 0.7 s pause, then idles; a talk from 6.0 away starts his first line; the one ichor traded for is one drop,
// which lands in the hero's hands (he presents it, then receives it).
TEST_F(CampaignRoute, ThePondKingRisesTalksAndSpitsTheIchorIntoTheHerosHands) {
    ASSERT_TRUE(s_played) << s_failure;
    const auto& pond = s_run.pondAtStart;
    for (const char* segment : {"pond-risen", "pond-walk", "pond-line", "pond-catch", "pond-caught", "pond-gift-line"}) {
        ASSERT_TRUE(pond.count(segment) && s_run.heroAtStart.count(segment)) << segment;
    }
    EXPECT_EQ(pond.at("pond-risen").kingState, DumbrilKing::kState_Rising) << "still rising after 5 s";
    EXPECT_EQ(pond.at("pond-walk").kingState, DumbrilKing::kState_Idle) << "idle after 7 s";
    EXPECT_EQ(pond.at("pond-line").said, "NPC_dumbrilKing_01");
    EXPECT_NEAR(s_run.heroAtStart.at("pond-line").second - fixture::kDemoPondKingX, 6.0f, 0.5f);
    EXPECT_EQ(pond.at("pond-catch").drops, 1);
    EXPECT_EQ(s_run.heroAtStart.at("pond-catch").first, 40) << "presenting as the drop flies";
    EXPECT_EQ(pond.at("pond-caught").drops, 0) << "gone on arrival";
    EXPECT_EQ(s_run.heroAtStart.at("pond-caught").first, 41) << "the drop received";
    EXPECT_EQ(pond.at("pond-gift-line").said, "NPC_dumbrilKing_06");
}

// The file that owes the sepia shield battle fights it down by input, the flashback's scene in the stage: it gives
// the reaper his caltrops for the battle and marks the battle seen, so the boss lies beaten with the hero still
// standing, the stage's end takes the reaper back to his hub and his rise from the locket there stays in the hub.
TEST_F(CampaignRoute, TheSepiaShieldBattleIsFoughtDownAndItsEndLeadsBackToTheHub) {
    ASSERT_TRUE(s_played) << s_failure;
    const auto& health = s_run.shieldHealthAtStart;
    ASSERT_TRUE(health.count("shield-bash") && health.count("shield-beaten") && health.count("shield-return"));
    EXPECT_GT(health.at("shield-bash").second, 0.0f) << "the fight under way";
    EXPECT_LE(health.at("shield-beaten").second, 0.0f) << "his health spent";
    EXPECT_GT(health.at("shield-beaten").first, 0.0f) << "the reaper standing";
    EXPECT_EQ(health.at("shield-return").second, -1.0f) << "out of the battle";
    const auto& file = s_run.shieldFileAtStart;
    ASSERT_TRUE(file.count("shield-rise") && file.count("shield-return") && file.count("shield-risen"));
    EXPECT_EQ(file.at("shield-rise").dialogue & 0x20u, 0u) << "owed as the pass starts";
    EXPECT_NE(file.at("shield-return").dialogue & 0x20u, 0u) << "seen once won";
    EXPECT_EQ(file.at("shield-return").owed, -1);
    EXPECT_EQ(file.at("shield-risen").state, GAMESTATE_TOWER_HUB) << "the rise no longer leads into the battle";
}

// The file that owes the battle comes to owe it by play: four stages cleared, it owes nothing in its hub; its mirror
// sends it to the iron whale, whose boss it fights down, and that fifth stage's clear brings it home owing the battle.
TEST_F(CampaignRoute, AReaperFourStagesOnClearsTheIronWhaleThroughTheHubsMirrorAndComesHomeOwingTheShieldBattle) {
    ASSERT_TRUE(s_played) << s_failure;
    const auto& file = s_run.shieldFileAtStart;
    ASSERT_TRUE(file.count("shield-mirror-hub") && file.count("shield-mirror-walk") && file.count("shield-whale") &&
                file.count("shield-hub"));
    auto stages = [](uint32_t progress) { return MirrorMenu::CountBosses(progress); };
    constexpr uint32_t kWhaleBit = 0x10u;
    EXPECT_EQ(stages(file.at("shield-mirror-hub").progress), 4);
    EXPECT_EQ(file.at("shield-mirror-hub").progress & kWhaleBit, 0u);
    EXPECT_EQ(file.at("shield-mirror-hub").owed, -1);
    EXPECT_EQ(file.at("shield-mirror-walk").state, GAMESTATE_TOWER_HUB) << "risen, he stays in the hub";
    EXPECT_EQ(file.at("shield-whale").state, GAMESTATE_IRON_WHALE) << "through the mirror";
    EXPECT_EQ(file.at("shield-hub").state, GAMESTATE_TOWER_HUB) << "the clear leads home";
    EXPECT_EQ(stages(file.at("shield-hub").progress), 5);
    EXPECT_NE(file.at("shield-hub").progress & kWhaleBit, 0u);
    EXPECT_EQ(file.at("shield-hub").owed, GAMESTATE_SEPIA_SHIELD);
}

// The ESSENCE file's alchemist fights through zavodudov and its crowned boss by play; the first clear takes him to
// his village, where the keeper's hub takes the King's essence: none before he walks in, resting on the machine
// (28) as the next file starts.
TEST_F(CampaignRoute, TheAlchemistsFirstZavodudovClearHandsTheKingsEssenceToTheKeeper) {
    ASSERT_TRUE(s_played) << s_failure;
    const auto& essence = s_run.kingsEssenceAtStart;
    ASSERT_TRUE(s_run.heroAtStart.count("essence-hub-walk") && s_run.heroAtStart.count("pond-quit"));
    EXPECT_EQ(essence.count("essence-hub-walk"), 0u);
    ASSERT_EQ(essence.count("pond-quit"), 1u);
    EXPECT_EQ(essence.at("pond-quit"), 28);
}

// The road file meets the reaper rival on the map: he drops in, is fought down by strikes and leaves his gems,
// which the hero collects before the encounter ends on the map.
TEST_F(CampaignRoute, TheReaperRivalIsFoughtDownAndHisGemsCollected) {
    ASSERT_TRUE(s_played) << s_failure;
    const auto& money = s_run.rivalMoneyAtStart;
    ASSERT_TRUE(money.count("kestrin-fight") && money.count("kestrin-won"));
    EXPECT_GE(money.at("kestrin-won") - money.at("kestrin-fight"), uint32_t(KestrinBoss::kGemValue));
}

// The crowned hero's tower file plays the clockwork tower through to the tinker's room, where the tinker of his
// campaign's copy runs out its war machine and sits on it; fought down on it, it rides its travelling arena as the
// pass leaves.
TEST_F(CampaignRoute, TheCrownedHerosTowerPassFightsTheWarMachineIntoTheArena) {
    ASSERT_TRUE(s_played) << s_failure;
    const auto& tinker = s_run.tinkerAtStart;
    for (const char* segment : {"kingtower-fight-0-close", "kingzav-quit"}) {
        ASSERT_TRUE(tinker.count(segment)) << "no tinker as " << segment << " starts";
        EXPECT_TRUE(tinker.at(segment).variant) << segment;
        EXPECT_TRUE(tinker.at(segment).machine) << segment;
    }
    EXPECT_EQ(tinker.at("kingtower-tinker").state, TinkerOstrelBoss::kStateSeated);
    EXPECT_EQ(tinker.at("kingzav-quit").state, TinkerOstrelBoss::kStateArenaBattle);
}

// The demo's file fights the propeller boss on its airship's deck down by play: whole as the fight starts, its
// health spent at its defeat, which ends the stage and sets the stage's story bit (the camp fire, then the map).
TEST_F(CampaignRoute, TheDemoFileFightsThePropellerBossDownAndClearsTheFlyingMachine) {
    ASSERT_TRUE(s_played) << s_failure;
    const auto& ship = s_run.airshipAtStart;
    ASSERT_TRUE(ship.count("airship-fight") && ship.count("airship-defeat") && ship.count("airship-camp") &&
                ship.count("airship-cleared"));
    const uint32_t bit = tqEnv::GetStageBit(GAMESTATE_FLYING_MACHINE);
    EXPECT_EQ(ship.at("airship-fight").bossHealth, 20.0f);
    EXPECT_EQ(ship.at("airship-fight").progress & bit, 0u);
    EXPECT_EQ(ship.at("airship-defeat").bossHealth, 0.0f);
    EXPECT_EQ(ship.at("airship-defeat").state, GAMESTATE_FLYING_MACHINE);
    EXPECT_EQ(ship.at("airship-camp").state, GAMESTATE_DREAM_SEQUENCE) << "the stage ended";
    EXPECT_NE(ship.at("airship-camp").progress & bit, 0u);
    EXPECT_EQ(ship.at("airship-cleared").state, GAMESTATE_MENU_LEVELMAP);
}

// The alchemist's tower pass fights the enchantress down by thrown bombs; his rival comes to wait unseen under her
// floor as she falls; her words pressed through, she hands the tower to the rival, whose fight starts with the
// hero's input off.
TEST_F(CampaignRoute, TheAlchemistBombsTheEnchantressDownAndSheHandsTheTowerToHisRival) {
    ASSERT_TRUE(s_played) << s_failure;
    const auto& tower = s_run.shadowAtStart;
    ASSERT_TRUE(tower.count("shadowtower-fight") && tower.count("shadowtower-words") && tower.count("shadowtower-rival"));
    const RunLog::ShadowMoment& fight = tower.at("shadowtower-fight");
    EXPECT_EQ(fight.enchantressHealth, 20.0f);
    EXPECT_EQ(fight.rivalState, -1) << "the rival is built as she falls";
    EXPECT_TRUE(fight.inputOn);
    const RunLog::ShadowMoment& words = tower.at("shadowtower-words");
    EXPECT_EQ(words.enchantressState, EnchantressBoss::kStateDefeated);
    EXPECT_EQ(words.enchantressHealth, 0.0f);
    EXPECT_EQ(words.rivalState, PlagueOstrelBoss::kStateWaiting);
    const RunLog::ShadowMoment& rival = tower.at("shadowtower-rival");
    EXPECT_EQ(rival.enchantressState, EnchantressBoss::kStateHandOverAlchemist);
    EXPECT_EQ(rival.rivalState, PlagueOstrelBoss::kStateFightStart);
    EXPECT_FALSE(rival.inputOn);
}

// The ground under her floor goes as she falls: the rival's fight starts in the shaft below her arena, where he
// and the hero stand on his blocks.
TEST_F(CampaignRoute, TheRivalsFightStartsInTheShaftUnderHerFloor) {
    ASSERT_TRUE(s_played) << s_failure;
    ASSERT_TRUE(s_run.shadowAtStart.count("shadowtower-shaft"));
    const RunLog::ShadowMoment& shaft = s_run.shadowAtStart.at("shadowtower-shaft");
    EXPECT_EQ(shaft.rivalState, PlagueOstrelBoss::kStateIdle);
    EXPECT_TRUE(shaft.inputOn);
    for (float y : {shaft.heroY, shaft.rivalY}) {
        EXPECT_LT(y, fixture::tower4::kShaftTopY);
        EXPECT_GT(y, fixture::tower4::kShaftBottomY);
    }
}

// The rival is fought down in the shaft by the alchemist's bombs, his HUD and the rival's bar back; his defeat runs
// 4, 40, 42, 43, and the giant alchemist it reveals comes to its fight with the hero's input on and his victory
// pose over.
TEST_F(CampaignRoute, TheAlchemistBombsHisRivalDownIntoTheGiantAlchemist) {
    ASSERT_TRUE(s_played) << s_failure;
    const auto& tower = s_run.shadowAtStart;
    for (const char* name : {"shadowtower-rival-fight", "shadowtower-defeat", "shadowtower-defeat-down", "shadowtower-defeat-rumble",
                             "shadowtower-defeat-reveal", "shadowtower-defeat-giant"}) {
        ASSERT_TRUE(tower.count(name)) << name;
    }
    const RunLog::ShadowMoment& fight = tower.at("shadowtower-rival-fight");
    EXPECT_EQ(fight.rivalHealth, PlagueOstrelBoss::kHealth);
    EXPECT_TRUE(fight.hudShown);
    EXPECT_EQ(fight.giantState, -1);
    const std::pair<const char*, int32_t> defeat[] = {{"shadowtower-defeat", PlagueOstrelBoss::kStateDefeated},
                                                      {"shadowtower-defeat-down", PlagueOstrelBoss::kStateDown},
                                                      {"shadowtower-defeat-rumble", PlagueOstrelBoss::kStateRumble},
                                                      {"shadowtower-defeat-reveal", PlagueOstrelBoss::kStateReveal}};
    for (const auto& [name, state] : defeat) {
        EXPECT_EQ(tower.at(name).rivalState, state) << name;
        EXPECT_EQ(tower.at(name).rivalHealth, 0.0f) << name;
    }
    EXPECT_EQ(tower.at("shadowtower-defeat-rumble").giantState, -1);
    EXPECT_NE(tower.at("shadowtower-defeat-reveal").giantState, -1) << "the reveal builds the giant";
    const RunLog::ShadowMoment& giant = tower.at("shadowtower-defeat-giant");
    EXPECT_EQ(giant.giantState, GigaPlagueBoss::kStateFight);
    EXPECT_EQ(giant.rivalState, -1) << "the rival is gone";
    EXPECT_TRUE(giant.inputOn);
    EXPECT_TRUE(giant.hudShown);
    ASSERT_TRUE(s_run.heroAtStart.count("shadowtower-defeat-over"));
    EXPECT_NE(s_run.heroAtStart.at("shadowtower-defeat-over").first, Player::kStateVictory) << "still in his victory pose";
}

// Past the rival's fall the giant alchemist rises and fights; the alchemist's bombs bring it down, its ending's
// lines are pressed through and the stage ends into his ending chain, which leads back to the map.
TEST_F(CampaignRoute, TheAlchemistBombsTheGiantDownAndItsEndingLeadsBackToTheMap) {
    ASSERT_TRUE(s_played) << s_failure;
    const auto& tower = s_run.shadowAtStart;
    ASSERT_TRUE(tower.count("shadowtower-giant-fight") && tower.count("shadowtower-outro"));
    const RunLog::ShadowMoment& fight = tower.at("shadowtower-giant-fight");
    EXPECT_EQ(fight.giantState, GigaPlagueBoss::kStateFight);
    EXPECT_EQ(fight.giantHealth, GigaPlagueBoss::kTopHealth);
    EXPECT_TRUE(fight.inputOn);
    const RunLog::ShadowMoment& outro = tower.at("shadowtower-outro");
    EXPECT_EQ(outro.giantState, GigaPlagueBoss::kStateOutro);
    EXPECT_EQ(outro.giantHealth, 0.0f);
    // The ending chain entered twice: after the main pass's giant and after this one.
    EXPECT_GE(std::count(s_run.states.begin(), s_run.states.end(), GAMESTATE_CINEMA_ENDING_FLYBY_START), 2);
}

// The demo's file in the hall of champions: each room of the hunt is cleared as the light of its orb, struck up by
// the hero, lays its ghost; with the four found, the haunted hall's ghost wakes as he comes in and
// starts its fight with the boss bar reading its health; the light of the orb it lets fall, struck up by the
// hero, takes its points, a whole one a blow.
TEST_F(CampaignRoute, TheHallsOrbsLayTheHuntsGhostsAndTheHauntedHallsGhostWakes) {
    ASSERT_TRUE(s_played) << s_failure;
    const auto& hall = s_run.hallAtStart;
    // On the way in the museum guard's door, open for the file's paid entry, shuts behind the hero past the first
    // room's ghost: his input is back once it is down, and a fall respawns him inside.
    ASSERT_TRUE(hall.count("ghost-room0-strike") && hall.count("ghost-door") && hall.count("ghost-room1-walk"));
    EXPECT_FLOAT_EQ(hall.at("ghost-room0-strike").doorRise, TrapDoor::kRise);
    EXPECT_EQ(hall.at("ghost-room0-strike").doorShutMark, 0.0f);
    EXPECT_EQ(hall.at("ghost-room1-walk").doorRise, 0.0f);
    EXPECT_EQ(hall.at("ghost-room1-walk").doorShutMark, 1.0f);
    EXPECT_TRUE(hall.at("ghost-room1-walk").inputOn);
    EXPECT_GT(hall.at("ghost-room1-walk").respawnX, fixture::demo_event::kTrapDoorRight);
    for (uint32_t room = 0; room < fixture::demo_event::kHuntRoomCount; ++room) {
        const std::string strike = "ghost-room" + std::to_string(room) + "-strike", laid = "ghost-room" + std::to_string(room) + "-laid";
        ASSERT_TRUE(hall.count(strike) && hall.count(laid)) << room;
        EXPECT_EQ(hall.at(strike).cleared, (1u << room) - 1u) << "before the strike in room " << room;
        EXPECT_EQ(hall.at(laid).ghostState, -1) << "the big ghost waits in its own room";
    }
    ASSERT_TRUE(hall.count("ghost-wakes"));
    EXPECT_EQ(hall.at("ghost-wakes").cleared, 0xFu) << "every room of the hunt cleared, the hall itself not yet won";
    EXPECT_EQ(hall.at("ghost-wakes").ghostState, BigGhost::kStateDecide);
    EXPECT_TRUE(hall.at("ghost-wakes").barBound);
    EXPECT_EQ(hall.at("ghost-wakes").ghostHealth, BigGhost::kHealth);
    // The light of the orb it lets fall, struck up as the ghost hovers where it sweeps, takes its points through
    // its first cycle; its look-alikes' phase is ended by the light on the ghost itself, which then drifts high again.
    ASSERT_TRUE(hall.count("ghost-fight") && hall.count("ghost-fight-alike") && hall.count("ghost-struck"));
    EXPECT_EQ(hall.at("ghost-fight-alike").ghostState, BigGhost::kStateHauntWithClones);
    const float alike = hall.at("ghost-fight-alike").ghostHealth, struck = hall.at("ghost-struck").ghostHealth;
    EXPECT_LE(alike, BigGhost::kHealth - 4.0f) << "struck while it hovers where the light sweeps";
    EXPECT_EQ(hall.at("ghost-struck").ghostState, BigGhost::kStateHighDrift);
    EXPECT_LT(struck, alike) << "the look-alikes' phase ended by the light on the ghost";
    EXPECT_GT(struck, 0.0f);
    EXPECT_EQ(struck, std::floor(struck)) << "each blow takes a whole point";
    // Low after its second cycle, the hero eats the corner's chicken while it drifts high, then fights it down: its
    // defeat marks the save and hands him over to the museum guard, whose line holds the input until pressed
    // through; he then walks out of the hall.
    ASSERT_TRUE(hall.count("ghost-eat-walk") && hall.count("ghost-fight-last") && hall.count("ghost-thanks") &&
                hall.count("ghost-leave"));
    EXPECT_EQ(hall.at("ghost-eat-walk").ghostState, BigGhost::kStateHighDrift);
    EXPECT_LT(hall.at("ghost-eat-walk").ghostHealth, struck);
    EXPECT_LT(hall.at("ghost-eat-walk").heroHealth, 10.0f);
    EXPECT_EQ(hall.at("ghost-fight-last").heroHealth, 20.0f) << "the chicken eaten";
    EXPECT_EQ(hall.at("ghost-fight-last").cleared & BigGhost::kClearedBit, 0u);
    const RunLog::HallMoment& thanks = hall.at("ghost-thanks");
    EXPECT_TRUE(thanks.ghostState == -1 || thanks.ghostHealth == 0.0f) << thanks.ghostState << " " << thanks.ghostHealth;
    EXPECT_EQ(hall.at("ghost-thanks").cleared, 0xFu | BigGhost::kClearedBit);
    EXPECT_NE(hall.at("ghost-thanks").progress & BigGhost::kProgressBit, 0u);
    EXPECT_FALSE(hall.at("ghost-thanks").inputOn);
    EXPECT_TRUE(hall.at("ghost-leave").inputOn);
    EXPECT_FALSE(hall.count("ghost-left")) << "the hall left for the map";
}

// The alchemist's first visit to the hall: walked in, he is carried past his guard until the trap door drops behind
// him, which leaves him without input; the hall's guard enemy, waiting out of sight for the trap, leaps in and his
// line, pressed through, gives the input back.
TEST_F(CampaignRoute, OnTheAlchemistsFirstVisitTheHallsGuardEnemyGivesTheInputBackAfterTheTrap) {
    ASSERT_TRUE(s_played) << s_failure;
    const auto& hall = s_run.hallAtStart;
    ASSERT_TRUE(hall.count("alchall-hall") && hall.count("alchall-line") && hall.count("alchall-free"));
    EXPECT_EQ(hall.at("alchall-hall").counter, 0) << "a first visit";
    EXPECT_TRUE(hall.at("alchall-hall").inputOn);
    EXPECT_EQ(hall.at("alchall-line").counter, 1) << "the trap sprung on a first run";
    EXPECT_FALSE(hall.at("alchall-line").inputOn);
    EXPECT_EQ(hall.at("alchall-line").landedGuards, 1);
    EXPECT_TRUE(hall.at("alchall-free").inputOn) << "the line gives the input back";
}

// The first village pass throws the mobile gear by the mirror (its "up" starts no talk) and rides it toward the
// street: its admirer stands idle before the throw, claps while it drives, and is idle again once the villager's
// two lines are read.
TEST_F(CampaignRoute, TheVillageGearRideMakesItsAdmirerClap) {
    ASSERT_TRUE(s_played) << s_failure;
    const auto& fan = s_run.gearFanAtStart;
    ASSERT_TRUE(fan.count("village-gear") && fan.count("village-gear-ride") && fan.count("village-walker"));
    EXPECT_EQ(fan.at("village-gear"), "idle");
    EXPECT_EQ(fan.at("village-gear-ride"), "clap");
    EXPECT_EQ(fan.at("village-walker"), "idle");
    const auto& at = s_run.heroAtStart;
    EXPECT_LT(at.at("village-gear-ride").second, at.at("village-gear-board").second) << "carried toward the street";
}

// Out along the village's street the hero stops by the cook and by the magic seller, and each press of up starts
// that one's talk alone: the cook's line, then the seller's shop, whose closing ends the talk with input back.
TEST_F(CampaignRoute, TheVillageStreetsShopKeepersTalkOneAtATime) {
    ASSERT_TRUE(s_played) << s_failure;
    const auto& at = s_run.villageTalkAtStart;
    using Names = std::vector<std::string>;
    ASSERT_TRUE(at.count("village-cook-line") && at.count("village-magic-open") && at.count("village-exit"));
    EXPECT_EQ(at.at("village-cook-line").talking, Names{"cook"});
    EXPECT_EQ(at.at("village-magic-walk").talking, Names{});
    EXPECT_EQ(at.at("village-magic-open").talking, Names{"magic_seller"});
    EXPECT_EQ(at.at("village-magic-open").shopOpen, Names{"magic_seller"});
    EXPECT_FALSE(at.at("village-magic-open").inputOn);
    EXPECT_EQ(at.at("village-exit").talking, Names{});
    EXPECT_EQ(at.at("village-exit").shopOpen, Names{});
    EXPECT_TRUE(at.at("village-exit").inputOn) << "the shop's closing gives the hero back";
}

// The reaper walks into the curio keeper's hall and talks to him: a keeper it has not met greets it with his
// introduction, whose end has him choose the talk of a reaper he knows.
TEST_F(CampaignRoute, TheReaperMeetsTheCurioKeeperInHisHall) {
    ASSERT_TRUE(s_played) << s_failure;
    const auto& talk = s_run.curioTalkAtStart;
    ASSERT_TRUE(talk.count("curio-talk") && talk.count("curio-shop"));
    EXPECT_EQ(talk.at("curio-talk"), "skullReturn_intro_01");
    EXPECT_NE(talk.at("curio-shop"), "skullReturn_intro_01");
}

// The hero's own turns play the story match out to the computer's win: its result, confirmed, opens the reward
// menu of a loss, whose money goes before the retry list offers its choices; giving up, the menu goes.
TEST_F(CampaignRoute, AStoryMatchPlayedOutOpensItsRewardMenu) {
    ASSERT_TRUE(s_played) << s_failure;
    EXPECT_FALSE(s_run.rewardAtStart.count("story-reward")) << "the result waits for its confirm";
    ASSERT_TRUE(s_run.rewardAtStart.count("story-reward-take") && s_run.rewardAtStart.count("story-retry"));
    const RunLog::RewardMoment& shown = s_run.rewardAtStart.at("story-reward-take");
    EXPECT_EQ(shown.state, CardRewardMenu::kState_Choosing);
    EXPECT_EQ(shown.lost, 1);
    const RunLog::RewardMoment& retry = s_run.rewardAtStart.at("story-retry");
    EXPECT_EQ(retry.state, CardRewardMenu::kState_Retry);
    EXPECT_LT(retry.money, 0);
    EXPECT_FALSE(s_run.rewardAtStart.count("deck-key")) << "the reward menu has gone";
}

// Every type the census says a level of the route places (for the armoured hero, whose campaign the demo's file
// and most passes play) is created by its play.
TEST_F(CampaignRoute, CreatesWhatTheCensusPlacesInItsStages) {
    ASSERT_TRUE(s_played) << s_failure;
    const std::set<int32_t> entered(s_run.states.begin(), s_run.states.end());
    int32_t surveyed = 0;
    for (int32_t state : entered) {
        const campaign_census::LevelSurvey survey = campaign_census::SurveyLevel(state);
        if (!survey.found) continue;
        ++surveyed;
        for (int32_t type : survey.types) {
            EXPECT_TRUE(s_run.types.count(uint32_t(type))) << "type " << type << " of " << survey.file << " never created";
        }
    }
    EXPECT_GE(surveyed, 20) << "the route's levels were surveyed";
}

TEST_F(CampaignRoute, TheVersusStagesRandomDrawSeatsTheArmouredHeroFighterFirst) {
    ASSERT_TRUE(s_played) << s_failure;
    EXPECT_EQ(s_run.armouredSlots, std::vector<int32_t>{0});
}

// The later battles' seeds draw the other versus fighters, each built as its own class: the first battle's
// second fighter is the alchemist, then the gold armour and the reaper, the dark rival and the shield-bearer, the
// digging fighter and the caster, the digger and the polar fighter, the enchantress and the propeller fighter,
// the tinker and the treasure fighter.
TEST_F(CampaignRoute, TheVersusBattlesDrawEachFighterOfTheRoster) {
    ASSERT_TRUE(s_played) << s_failure;
    const std::vector<std::pair<int32_t, int32_t>> draws = {{btTolvinOstrel::kCharacterId, btPlagueOstrel::kCharacterId},
                                                            {btGildMail::kCharacterId, btVorozerOstrel::kCharacterId},
                                                            {btBlackOstrel::kCharacterId, btShieldOstrel::kCharacterId},
                                                            {btMoleOstrel::kCharacterId, btCaster::kCharacterId},
                                                            {btDigger::kCharacterId, btPolarOstrel::kCharacterId},
                                                            {btEnchantress::kCharacterId, btPropellerOstrel::kCharacterId},
                                                            {btTinkerOstrel::kCharacterId, btTreasureOstrel::kCharacterId}};
    EXPECT_EQ(s_run.battleDraws, draws);
    EXPECT_EQ(s_run.ownClasses, 14);
}

// A second process played the same route to the same pictures and saves.
TEST_F(CampaignRoute, ASecondRunLeavesTheSamePicturesAndSaves) {
    ASSERT_TRUE(s_played) << s_failure;
    ASSERT_TRUE(WIFEXITED(s_twinStatus) && WEXITSTATUS(s_twinStatus) == 0) << ReadBytes(s_twinLog);
    const std::string twin = s_scratch->Join("twin");
    std::vector<std::string> compared = s_pictures;
    compared.push_back("saveData.bin");
    for (const std::string& name : compared) {
        const std::string ours = ReadBytes(s_folder + "/" + name);
        EXPECT_FALSE(ours.empty()) << name;
        EXPECT_TRUE(ours == ReadBytes(twin + "/" + name)) << name << " differs between the runs";
    }
}

// A run's sounds keep its counted clock, not the wall clock, so that a sound ends on the same frame in every run
// however fast the frames go: no time passes for them between the run's ticks, and they read the run's count.
TEST_F(CampaignRoute, SoundsKeepTheRunsCountedClock) {
    const uint32_t tick = s_game->m_app.m_clock.m_getTicks();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(qzEventSystem::Now(), tick);
}

// The player's folder holds the same bytes after a whole run and after one killed midway.
TEST_F(CampaignRoute, ThePlayersFolderIsUntouchedByARunAndByAKilledRun) {
    ASSERT_TRUE(WIFSIGNALED(s_killedStatus) && WTERMSIG(s_killedStatus) == SIGKILL) << ReadBytes(s_killedLog);
    EXPECT_TRUE(fs::exists(s_scratch->Join("killed/saveData.bin"))) << "the killed run played in its own folder";
    EXPECT_EQ(Snapshot(s_playerFolder), s_playerBefore);
}

// A segment whose condition never holds ends the run within its bound, naming itself and the state the game
// stood in.
TEST_F(CampaignRoute, ASegmentThatNeverMeetsItsConditionFailsNamed) {
    Route route;
    std::string error;
    ASSERT_TRUE(route.Parse("route 1\nsegment never-credits 30 - - settled " + std::to_string(GAMESTATE_MENU_CREDITS) +
                                "\nend\n",
                            "test", &error))
        << error;
    // The route ends as the tally is asked for: its screen comes in first.
    for (int i = 0; i < 600 && (qzWorldManager::IsStatePending() || qzWorldManager::IsTransitioning()); ++i) {
        s_game->m_app.RunFrame();
    }
    ASSERT_FALSE(qzWorldManager::IsTransitioning());
    const int32_t state = qzWorldManager::s_currentState;
    RoutePlayer player(s_game->m_app, route);
    int frames = 0;
    while (player.Step()) ++frames;
    EXPECT_TRUE(player.Failed());
    EXPECT_EQ(frames, 30);
    const std::string& failure = player.GetFailure();
    EXPECT_NE(failure.find("never-credits"), std::string::npos) << failure;
    EXPECT_NE(failure.find("state " + std::to_string(state) + " "), std::string::npos) << failure;
}

// A cut segment whose bound runs out while the recording it would cut still plays says so (the hero it names is
// on his way, not stopped short); once that recording has ended, the wait is the condition's alone.
TEST_F(CampaignRoute, ACutsFailureNamesTheRecordingStillPlaying) {
    std::vector<fixture::RecordingRecordRecipe> records;
    std::string error;
    ASSERT_TRUE(fixture::ConvertRouteScript("wait 120", fixture::DefaultInputMapRecipe(), &records, &error)) << error;
    Route route;
    route.m_segments.resize(2);
    route.m_segments[0].m_name = "long-wait";
    route.m_segments[0].m_recording = fixture::WriteRecording(records);
    RouteSegment& never = route.m_segments[1];
    never.m_name = "never-credits";
    never.m_cut = true;
    never.m_bound = 10;
    never.m_condition.m_kind = RouteCondition::kSettled;
    never.m_condition.m_state = GAMESTATE_MENU_CREDITS;
    for (const bool recorded : {true, false}) {
        if (!recorded) route.m_segments[0].m_recording.clear();
        RoutePlayer player(s_game->m_app, route);
        EXPECT_FALSE(player.Run());
        const std::string& failure = player.GetFailure();
        EXPECT_NE(failure.find("never-credits"), std::string::npos) << failure;
        EXPECT_EQ(failure.find("the recording of long-wait still playing") != std::string::npos, recorded) << failure;
    }
}

// A segment played again until its condition holds, checked before each play (the first too), each play the first
// input whose condition holds; past its frames in all the run fails, naming the segment and its plays.
TEST_F(CampaignRoute, ARepeatedSegmentPlaysItsInputUntilItsConditionHolds) {
    std::vector<fixture::RecordingRecordRecipe> records;
    std::string error;
    ASSERT_TRUE(fixture::ConvertRouteScript("wait 5", fixture::DefaultInputMapRecipe(), &records, &error)) << error;
    Route route;
    route.m_segments.resize(2);
    RouteSegment& again = route.m_segments[0];
    again.m_name = "again";
    again.m_bound = 10;
    again.m_condition.m_kind = RouteCondition::kSettled;  // never: its other input plays
    again.m_condition.m_state = GAMESTATE_MENU_CREDITS;
    again.m_else.push_back({});
    again.m_else[0].m_recording = fixture::WriteRecording(records);
    again.m_repeats = true;
    again.m_untilBound = 60;
    route.m_segments[1].m_name = "after";
    for (const RouteCondition::Kind until : {RouteCondition::kSettled, RouteCondition::kNow}) {
        again.m_until.m_kind = until;
        again.m_until.m_state = GAMESTATE_MENU_CREDITS;
        std::map<std::string, int> starts;
        RoutePlayer player(s_game->m_app, route);
        player.SetOnStart([&starts](const RouteSegment& segment) { ++starts[segment.m_name]; });
        const bool played = player.Run();
        if (until == RouteCondition::kNow) {
            EXPECT_TRUE(played) << player.GetFailure();
            EXPECT_EQ(starts["again"], 0) << "its condition held before its first play";
            EXPECT_EQ(starts["after"], 1);
            continue;
        }
        EXPECT_FALSE(played);
        // Each play lasts its recording: an input without one would start again on every frame.
        EXPECT_GE(starts["again"], 60 / 7);
        EXPECT_LE(starts["again"], 60 / 5);
        EXPECT_EQ(starts["after"], 0);
        const std::string& failure = player.GetFailure();
        EXPECT_NE(failure.find("route segment again played " + std::to_string(starts["again"]) + " times in 60 frames without state " +
                               std::to_string(GAMESTATE_MENU_CREDITS) + " settled"),
                  std::string::npos)
            << failure;
    }
}

// The second run: plays the route in the folder it is given, or is killed as the segment named starts.
TEST(CampaignRouteRun, PlaysTheRouteInTheFolderItIsGiven) {
    const char* folder = getenv(kRunFolderVariable);
    if (!folder) GTEST_SKIP() << "run by CampaignRoute in a process of its own";
    std::unique_ptr<qzDemoGame> game = BootInFolder(folder, getenv(kPlayerRootVariable), false);
    Route route;
    std::string error;
    ASSERT_TRUE(route.Load(Route::kFile, &error)) << error;
    RoutePlayer player(game->m_app, route);
    const char* killAt = getenv(kKillAtVariable);
    player.SetOnStart([killAt](const RouteSegment& segment) {
        if (killAt && segment.m_name == killAt) kill(getpid(), SIGKILL);
    });
    EXPECT_TRUE(player.Run()) << player.GetFailure();
    game->m_app.Shutdown();
}

// Co-op by play: each player joins the map's co-op menu by holding a button on a pad of his own (the join pages
// read the pads, not the actions a replay answers), and both play the plains to their stage tally; the second
// player's pad never reads as lost, and the stand-ins are gone once the route has played.
TEST_F(CampaignRoute, TheSecondPlayerJoinsOnHisOwnPadAndBothPlayOnToTheStageTally) {
    ASSERT_TRUE(s_played) << s_failure;
    const auto& at = s_run.coopAtStart;
    ASSERT_TRUE(at.count("coop-offer") && at.count("coop-feats") && at.count("coop-plains-checkpoint") && at.count("coop-tally"));
    EXPECT_FALSE(at.at("coop-offer").multiplayer);
    EXPECT_FALSE(at.at("coop-offer").firstPad) << "no stand-in before the first join";
    const RunLog::CoopMoment& joined = at.at("coop-feats");
    EXPECT_TRUE(joined.multiplayer);
    EXPECT_EQ(joined.firstChannel, 0);
    EXPECT_EQ(joined.secondChannel, 1);
    EXPECT_TRUE(joined.firstPad && joined.secondPad);
    const RunLog::CoopMoment& playing = at.at("coop-plains-checkpoint");
    EXPECT_TRUE(playing.multiplayer);
    ASSERT_TRUE(playing.secondHero);
    EXPECT_EQ(playing.secondLost, 0.0f) << "his pad connected";
    EXPECT_NEAR(playing.secondX, s_run.heroAtStart.at("coop-plains-checkpoint").second, 4.0f) << "he plays along";
    // Still in play past the pit (a second player out of step with the first falls into it).
    ASSERT_TRUE(at.count("coop-plains-far-floor"));
    EXPECT_TRUE(at.at("coop-plains-far-floor").secondHero) << "he crossed the pit";
    // Each on his own pad: the second leaves some strikes to the first and strikes at the rival on his own
    // chances. (Neither falls on the way: a fallen hero starts the stage over, and the tally never comes.)
    const RunLog::CoopRoad& road = s_run.coopRoad;
    const std::string counts = "of " + std::to_string(road.frames) + " frames " + std::to_string(road.secondStrikesAlone) +
                               " striking alone, " + std::to_string(road.opposite) + " pressing the other way";
    EXPECT_GT(road.secondStrikesAlone, 0) << counts;
    EXPECT_GT(road.opposite, 0) << "he turns toward an enemy from where he stands: " << counts;
    EXPECT_TRUE(at.at("coop-tally").multiplayer);
    EXPECT_EQ(s_run.heroAtStart.count("coop-tally"), 0u) << "the tally has no heroes of the stage";
    // The second player leaves by his own pause menu, on his pad alone: the map comes back in one-player play.
    ASSERT_TRUE(at.count("coop-leave") && at.count("coop-left"));
    EXPECT_TRUE(at.at("coop-leave").multiplayer);
    EXPECT_FALSE(at.at("coop-left").multiplayer) << "he left by the pause menu's entry";
    EXPECT_TRUE(at.at("coop-left").secondPad) << "his pad stays plugged in to the route's end";
    const qzControllerDevicePC* device = qzInput::Get()->GetDevice();
    EXPECT_FALSE(device->IsStandIn(0) || device->IsStandIn(1) || device->HasController(1)) << "unplugged with the route";
}

}  // namespace campaign_route_test
