// The first playable stage, the whole program in process as a headless run plays it: the demo data, the
// off-screen window, a clock of one sixtieth of a second a frame. The hero is driven only by its forced
// inputs (right, jump, attack), as the headless demo drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cinema/WarpTransitionEffect.h"
#include "fixture/qzPaletteWriter.h"
#include "combat/Bomb.h"
#include "combat/Explosion.h"
#include "heroes/PlagueBomb.h"
#include "media/DialogueManager.h"
#include "towns/PlagueIntroNPC.h"
#include "objects/Chest.h"
#include "objects/DirtBlock.h"
#include "objects/FallingBlock.h"
#include "hud/CaptionText.h"
#include "hud/HudTables.h"
#include "hud/HUD.h"
#include "hud/HealthHUD.h"
#include "hud/InventoryMenu.h"
#include "hud/ItemInfoPopup.h"
#include "hud/PauseMenu.h"
#include "hud/ShopMenu.h"
#include "hud/NumberEffect.h"
#include "objects/GemCheckpoint.h"
#include "objects/LightningArea.h"
#include "objects/MovingPlatform.h"
#include "objects/PathMotionComponent.h"
#include "objects/MoneyValue.h"
#include "objects/TreasurePickup.h"
#include "enemies/AmphibianEnemy.h"
#include "enemies/OstrelEnemy.h"
#include "frontend/LevelMapEnv.h"
#include "frontend/FileSelectEnv.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzMenuTexts.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "player/TolvinOstrel.h"
#include "qzAnimComponent.h"
#include "qzControllerDevicePC.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzRenderPass.h"
#include "qzMain.h"
#include "qzPhysicsCharacter.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzSplineComponent.h"
#include "steam/qzSteamUserStats.h"
#include "qzHashString.h"
#include "qzWorld.h"
#include "qzWorldManager.h"
#include "support/qzConsoleRun.h"
#include "support/qzDemoGameSuite.h"
#include "support/qzSoundRecorder.h"

namespace {
constexpr float kStep = 1.0f / 60.0f;
constexpr int32_t kStatePlains = 11;
constexpr int32_t kStateStart = 29;     // the stage intro wait
constexpr int32_t kStateDeathPit = 19;
constexpr int32_t kStateDead = 22;
constexpr int32_t kDeathTally = 190;
constexpr float kRunSpeed = 9.75f;      // the armoured hero's run speed

// A keyboard-lighting library that records every colour it is asked to show.
std::vector<uint32_t> s_lightColours;
int LightInit() { return 0; }
int RecordKeyboard(int, const void* param, void*) {
    s_lightColours.push_back(*static_cast<const uint32_t*>(param));
    return 0;
}
int OtherEffect(int, const void*, void*) { return 0; }
void* LightLookup(void*, const char* name) {
    const std::string entry = name;
    if (entry == "Init") return reinterpret_cast<void*>(LightInit);
    if (entry == "CreateKeyboardEffect") return reinterpret_cast<void*>(RecordKeyboard);
    return reinterpret_cast<void*>(OtherEffect);
}

// The suite's tests share one boot: each starts from the splash screen, as after a boot, and enters the stage
// anew, which builds its world, hero and objects from the data again; it reads only what its own run makes.
class FirstStage : public qzDemoGameSuite {
protected:
    static void SetUpTestSuite() {
        if (BootSuite({"-window"}, true)) qzInput::Get()->GetDevice()->StartLighting(LightLookup, nullptr);
    }
    void SetUp() override {
        qzDemoGameSuite::SetUp();
        s_lightColours.clear();
    }
    // Requests the stage and runs frames until it plays, calling watch after each frame from the one that
    // built its world on.
    template <typename Watch>
    void EnterStage(Watch watch) {
        qzWorldManager::RequestState(0, kStatePlains, 4, -1.0f, -1.0f, 0.0f);
        for (int frame = 0; frame < 1200 && !(qzWorldManager::s_currentState == kStatePlains &&
                                              !qzWorldManager::IsTransitioning());
             ++frame) {
            Frame();
            if (qzWorldManager::s_currentState == kStatePlains && tqWorld::GetIfExists()) {
                m_env = tqWorld::Get()->m_pEnv;
                watch();
            }
        }
        ASSERT_EQ(qzWorldManager::s_currentState, kStatePlains);
        ASSERT_FALSE(qzWorldManager::IsTransitioning());
        ASSERT_EQ(m_game.m_app.m_frameStep, kStep) << "the fixed clock";
        ASSERT_NE(m_env, nullptr);
    }
    void EnterStage() {
        EnterStage([] {});
    }

    Player* Hero() const { return m_env->m_pPlayer[0]; }
    void Frame() { m_game.m_app.RunFrame(); }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }
    // Runs frames until the condition holds (true) or the budget runs out (false).
    template <typename Condition>
    bool RunUntil(Condition condition, int budget) {
        for (int i = 0; i < budget; ++i) {
            if (condition()) return true;
            Frame();
        }
        return condition();
    }
    void Hold(uint32_t entry, bool on) { Hero()->m_forcedInput[entry] = on ? 1 : 0; }
    // One press: the entry is set for a single frame.
    void Press(uint32_t entry) {
        Hold(entry, true);
        Frame();
        Hold(entry, false);
    }
    float HeroX() const { return Hero()->GetPosition().x; }
    // One frame with the keyboard key down.
    void TapKey(int key) {
        qzKeyboard::s_rawState[key] = 1.0f;
        Frame();
        qzKeyboard::s_rawState[key] = 0.0f;
    }
    // The world pauses for its modal objects once the stage has finished its first room change: the hero walks
    // right (and keeps walking) until it has.
    void WalkUntilOverlaysHoldTheStage() {
        Hold(Player::kForcedRight, true);
        ASSERT_TRUE(RunUntil([] { return tqWorld::Get()->m_bPauseAnyKind; }, 1500)) << "no room change ended";
    }

    std::vector<Bomb*> Bombs() const {
        std::vector<Bomb*> bombs;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (child->m_objectType == Bomb::kObjectType && !child->IsDead()) bombs.push_back(static_cast<Bomb*>(child));
        });
        return bombs;
    }
    Bomb* BombNear(float x) const {
        for (Bomb* bomb : Bombs()) {
            if (std::fabs(bomb->GetPosition().x - x) < 4.0f) return bomb;
        }
        return nullptr;
    }
    bool Alive(const Bomb* bomb) const {
        const std::vector<Bomb*> bombs = Bombs();
        return std::find(bombs.begin(), bombs.end(), bomb) != bombs.end();
    }

    // The intro wait is over and the lit bomb near the start has burnt out.
    void SettleAtTheStart() {
        EnterStage();
        ASSERT_TRUE(RunUntil([&] { return Hero() && Hero()->GetState() != kStateStart; }, 60));
        ASSERT_TRUE(RunUntil([&] { return BombNear(fixture::plains::kLitBombX) == nullptr; }, 600))
            << "the lit bomb never went off";
    }
    // Runs right (holding entry 47) until the hero passes x.
    bool RunRightTo(float x, int budget = 1200) {
        Hold(Player::kForcedRight, true);
        const bool reached = RunUntil([&] { return HeroX() >= x; }, budget);
        Hold(Player::kForcedRight, false);
        return reached;
    }

    template <typename T>
    T* FirstOf(uint32_t objectType) const {
        T* found = nullptr;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (!found && child->m_objectType == objectType && !child->IsDead()) found = static_cast<T*>(child);
        });
        return found;
    }
    // Puts the hero's feet at the point, standing.
    void PlaceHero(float x, float feetY) {
        Hero()->SetPosition(qzVec3(x, feetY + Hero()->GetBody()->GetHalfExtents().y + 0.01f, 0.0f));
    }
    // Pixels of the screenshot within 12 of a colour (r, g, b) in every channel.
    static int CountColour(const std::vector<unsigned char>& rgb, int r, int g, int b) {
        int found = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
            found += std::abs(rgb[i] - r) <= 12 && std::abs(rgb[i + 1] - g) <= 12 && std::abs(rgb[i + 2] - b) <= 12;
        }
        return found;
    }

    tqEnv* m_env = nullptr;
};
}  // namespace

TEST_F(FirstStage, TheFactoryBuildsTheArmouredHeroWhoseIntroEndsAfterSixUpdatesWithTheLevelMusic) {
    // The hero arrives as a teleport does, in the spawn state; each frame from the one that built it runs one
    // update of its state machine (the stage's opening transition does not hold it).
    std::vector<int32_t> states;
    uint32_t updatesInStart = 0;
    EnterStage([&] {
        if (!Hero()) return;
        states.push_back(Hero()->GetState());
        if (Hero()->GetState() == kStateStart) updatesInStart = Hero()->m_stateMachine.m_framesInState;
    });
    Frames(10);
    Player* hero = Hero();
    ASSERT_NE(hero, nullptr);
    EXPECT_NE(dynamic_cast<TolvinOstrel*>(hero), nullptr);
    EXPECT_STREQ(hero->GetClassName(), "TolvinOstrel");
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), kStateStart);
    EXPECT_EQ(updatesInStart + 1, 6u) << "the sixth update ends the state, within its frame";
    EXPECT_EQ(hero->GetState(), Player::kStateIdle);
    EXPECT_TRUE(tqWorld::Get()->IsMusicPlaying(fixture::kDemoPlainsMusicEvent));
}

TEST_F(FirstStage, RunningRightReachesTheRunSpeed) {
    SettleAtTheStart();
    Hold(Player::kForcedRight, true);
    // The body moves by the run speed each step: its speed is the distance covered in a frame.
    float fastest = 0.0f;
    for (int i = 0; i < 60; ++i) {
        const float x = HeroX();
        Frame();
        fastest = std::fmax(fastest, (HeroX() - x) / kStep);
    }
    EXPECT_NEAR(fastest, kRunSpeed, 0.01f);
    EXPECT_EQ(Hero()->GetState(), Player::kStateRun);
}

TEST_F(FirstStage, TheLitBombHopsAtSpawn) {
    Bomb* lit = nullptr;
    int32_t firstState = -1;
    float highest = 0.0f;
    EnterStage([&] {
        if (!lit && (lit = BombNear(fixture::plains::kLitBombX)) != nullptr) firstState = lit->GetState();
        if (lit) highest = std::fmax(highest, lit->m_pPhysics->GetVelocity().y);
    });
    ASSERT_NE(lit, nullptr) << "the lit bomb spawns with the stage";
    EXPECT_EQ(firstState, Bomb::kStateLit);
    EXPECT_FLOAT_EQ(highest, Bomb::kHop);
}

TEST_F(FirstStage, ADigSlashLightsTheIdleBombWhichExplodesAfterEightPlaysWithAHalfSecondFlash) {
    SettleAtTheStart();
    // Up to the idle bomb, stopping two units short of it.
    ASSERT_TRUE(RunRightTo(fixture::plains::kIdleBombX - 2.5f));
    Frames(20);
    Bomb* bomb = BombNear(fixture::plains::kIdleBombX);
    ASSERT_NE(bomb, nullptr);
    ASSERT_EQ(bomb->GetState(), Bomb::kStateIdle);
    ASSERT_GT(bomb->m_stateMachine.GetStateTime(), 0.5f) << "the bomb's grace is over";

    Press(Player::kForcedButtonBPressed);
    ASSERT_TRUE(RunUntil([&] { return bomb->GetState() == Bomb::kStateLit; }, 30)) << "the dig slash lit the bomb";
    EXPECT_EQ(Hero()->GetState(), TolvinOstrel::kStateDigSlash);
    EXPECT_EQ(bomb->m_pAnim->GetLoopsLeft(), Bomb::kLitPlays);
    const float playTime = 0.25f;  // the demo bank's "lit"
    // Away from the blast while the fuse burns.
    Hold(Player::kForcedLeft, true);
    int burning = 0;
    while (bomb->GetState() == Bomb::kStateLit && burning < 600) {
        Frame();
        ++burning;
    }
    Hold(Player::kForcedLeft, false);
    ASSERT_EQ(bomb->GetState(), Bomb::kStateExploding);
    EXPECT_NEAR(burning * kStep, Bomb::kLitPlays * playTime, 2.5f * kStep);

    const size_t coloursBefore = s_lightColours.size();
    int flashing = 0;
    while (Alive(bomb) && flashing < 120) {
        Frame();
        ++flashing;
    }
    EXPECT_FALSE(Alive(bomb)) << "the bomb is gone after its flash";
    EXPECT_NEAR(flashing * kStep, Bomb::kFlashTime, 2.5f * kStep);
    const std::set<uint32_t> colours(s_lightColours.begin() + long(coloursBefore), s_lightColours.end());
    EXPECT_GE(colours.size(), 2u) << "the keyboard lights change with the flash";
}

TEST_F(FirstStage, CrossingIntoTheSecondRoomHoldsTheStageForADelayAndOneSecond) {
    SettleAtTheStart();
    EXPECT_EQ(m_env->m_roomIndex, 0);
    Hold(Player::kForcedRight, true);
    ASSERT_TRUE(RunUntil([&] { return m_env->m_entityUpdates == 0; }, 1200)) << "no room change began";
    int held = 0;
    while (m_env->m_entityUpdates == 0 && held < 300) {
        Frame();
        ++held;
    }
    Hold(Player::kForcedRight, false);
    EXPECT_NEAR(held * kStep, 0.1f + 1.0f, 1.5f * kStep);
    EXPECT_EQ(m_env->m_roomIndex, 1);
}

TEST_F(FirstStage, ThePitKillsTheHeroAndTheStageEndsWithOneDeathRecorded) {
    SettleAtTheStart();
    Hold(Player::kForcedRight, true);
    ASSERT_TRUE(RunUntil([&] { return Hero()->GetState() == kStateDeathPit; }, 1800)) << "the hero never fell in";
    Hold(Player::kForcedRight, false);
    EXPECT_EQ(m_env->m_roomIndex, 1);
    ASSERT_TRUE(RunUntil([&] { return Hero()->GetState() == kStateDead; }, 120));
    int dead = 0;
    while (!qzWorldManager::IsStatePending() && dead < 300) {
        Frame();
        ++dead;
    }
    EXPECT_NEAR(dead * kStep, 1.0f, 2.5f * kStep);
    EXPECT_EQ(qzWorldManager::s_pendingState, kDeathTally);
    const SessionManager* session = SessionManager::Get();
    EXPECT_EQ(session->m_stageExitKind, 2);
    EXPECT_EQ(session->m_stageRecords[0].m_deathsAtRoom, 1);
    EXPECT_EQ(session->m_stageRecords[0].m_deathRoomKey, 1);

    // The world goes with the switch to the tally; its destructor counts the death in the statistics.
    ASSERT_TRUE(RunUntil([&] { return qzWorldManager::s_currentState == kDeathTally; }, 600));
    int32_t deaths = 0;
    ASSERT_TRUE(SteamUserStats()->GetStat("StageDeaths_0", &deaths));
    EXPECT_EQ(deaths, 1);
}


TEST_F(FirstStage, TheHeroOnThePlatformMovesByThePlatformsStepEachFrame) {
    SettleAtTheStart();
    ASSERT_TRUE(RunRightTo(110.0f)) << "the second room, where the platform shuttles over the pit";
    MovingPlatform* platform = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (platform = FirstOf<MovingPlatform>(OBJECTTYPE_MOVING_PLATFORM)) != nullptr; }, 120));
    // On the platform as it rests at an end, at rest on it: the hero keeps its momentum where the platform
    // turns. Then the next leg (2 s).
    const qzSplineComponent* path = platform->GetPathMotion()->m_follower;
    ASSERT_TRUE(RunUntil([&] { return path->GetState() == qzSplineComponent::kState_Waiting; }, 400));
    PlaceHero(platform->GetBody()->GetPosition().x, fixture::plains::kPlatformY + 0.4f);
    ASSERT_TRUE(RunUntil([&] { return path->GetState() != qzSplineComponent::kState_Waiting; }, 120));
    // The hero's own motion settles in the leg's first frames (its speed follows its body's last step).
    Frames(5);
    ASSERT_TRUE(Hero()->GetBody()->IsGrounded());
    int moving = 0;
    for (int frame = 0; frame < 100; ++frame) {
        const float platformX = platform->GetBody()->GetPosition().x, heroX = HeroX();
        Frame();
        const float step = platform->GetBody()->GetPosition().x - platformX;
        moving += std::fabs(step) > 0.01f;
        EXPECT_NEAR(HeroX() - heroX, step, 1e-3f) << "frame " << frame;
    }
    EXPECT_GT(moving, 95) << "the platform moves through its leg (10 units in 2 s)";
    EXPECT_NEAR(Hero()->GetPosition().y - Hero()->GetBody()->GetHalfExtents().y, fixture::plains::kPlatformY + 0.4f,
                0.05f)
        << "still standing on it";
}

TEST_F(FirstStage, TheFirstTouchOfTheGhostWallPlaysItsSoundOnceAndShowsIt) {
    SettleAtTheStart();
    qzSoundRecorder sounds;
    // Into the second room, then over the pit to short of the wall, and walking into it.
    ASSERT_TRUE(RunRightTo(100.0f));
    PlaceHero(fixture::plains::kGhostWallX - 3.5f, fixture::plains::kFloorY);  // past the dirt blocks
    MovingPlatform* wall = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (wall = FirstOf<MovingPlatform>(OBJECTTYPE_GHOST_PLATFORM)) != nullptr; }, 180));
    ASSERT_TRUE(RunUntil([&] { return m_env->m_entityUpdates != 0; }, 180)) << "the room change ends";
    EXPECT_FALSE(wall->GetSprite()->m_visible) << "hidden at first";
    Hold(Player::kForcedRight, true);
    ASSERT_TRUE(RunUntil([&] { return wall->m_revealTimer != 0.0f; }, 60)) << "no touch";
    // Hidden before every frame of the blink: only the end of the reveal shows it, whatever the blink showed last.
    ASSERT_TRUE(RunUntil([&] {
        if (wall->m_revealTimer < 0.0f) return true;
        wall->GetSprite()->SetVisible(false);
        return false;
    }, 30));
    EXPECT_TRUE(wall->GetSprite()->m_visible) << "shown for good";
    Frames(60);
    Hold(Player::kForcedRight, false);
    EXPECT_LT(HeroX(), fixture::plains::kGhostWallX - 0.4f) << "the wall stopped the hero";
    EXPECT_EQ(sounds.Count(MovingPlatform::kRevealSound), 1);
    EXPECT_EQ(wall->m_revealTimer, -1.0f);
    EXPECT_TRUE(wall->GetSprite()->m_visible);
}

TEST_F(FirstStage, TheStormThundersAndDarkensTheGroundAndThePlatformBetweenLitFlickers) {
    SettleAtTheStart();
    qzSoundRecorder sounds;
    ASSERT_TRUE(RunRightTo(112.0f));
    LightningArea* storm = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (storm = FirstOf<LightningArea>(OBJECTTYPE_LIGHTNING_AREA)) != nullptr; }, 120));
    MovingPlatform* platform = FirstOf<MovingPlatform>(OBJECTTYPE_MOVING_PLATFORM);
    ASSERT_NE(platform, nullptr);
    ASSERT_TRUE(RunUntil([&] { return sounds.Count(LightningArea::kThunderSound) > 0; }, 120)) << "no thunder";

    // The ground's soil and grass and the platform's plank, by their colours (the demo data's), in a dark
    // frame and then in a lit one.
    struct Seen {
        int soil, grass, plank;
    };
    auto shoot = [&](Seen& seen) {
        ASSERT_TRUE(m_game.RunCaptureFrame());
        unsigned width = 0, height = 0;
        const std::vector<unsigned char> rgb = qzDemoGame::ReadScreenshot(&width, &height);
        ASSERT_FALSE(rgb.empty());
        seen = {CountColour(rgb, 0x70, 0x40, 0x20), CountColour(rgb, 0x40, 0xc0, 0x30), CountColour(rgb, 170, 120, 60)};
    };
    ASSERT_TRUE(RunUntil([&] { return storm->GetState() == LightningArea::kLightningDark; }, 240));
    Seen dark{};
    shoot(dark);
    EXPECT_EQ(dark.soil, 0) << "the ground is black";
    EXPECT_EQ(dark.grass, 0);
    EXPECT_EQ(dark.plank, 0) << "the platform is a silhouette";
    // A lit flicker frame just begun: it lasts past the next frame's update.
    ASSERT_TRUE(RunUntil([&] {
        return storm->GetState() == LightningArea::kLightningStrike && !storm->m_bDark && storm->m_fFlickerTimer > 0.04f &&
               storm->m_stateMachine.GetStateTime() + 2.0f * kStep < storm->m_fStrikeLength;
    }, 400));
    Seen lit{};
    shoot(lit);
    EXPECT_GT(lit.soil, 1000) << "the ground in its colours";
    EXPECT_GT(lit.grass, 500);
    EXPECT_GT(lit.plank, 100) << "the platform in its colours";
}

TEST_F(FirstStage, ThePlainsOpenWithABlinkingIntroCardThatIsGoneAfterItsTime) {
    std::string text;
    std::set<bool> seen;
    float lastElapsed = 0.0f;
    EnterStage([&] {
        if (CaptionText* card = m_env->m_pIntroCaption) text = card->GetText();
    });
    bool introLine = false;  // one of the armoured hero's lines
    for (int32_t line = 0; line < HudTables::kIntroLines; ++line) {
        introLine = introLine || text == fixture::MenuEnglishText("level_intro_tq_" + std::to_string(line));
    }
    EXPECT_TRUE(introLine) << text;
    ASSERT_TRUE(RunUntil(
        [&] {
            CaptionText* card = m_env->m_pIntroCaption;
            if (!card) return true;
            seen.insert(card->IsTextVisible());
            lastElapsed = card->m_elapsed;
            return false;
        },
        400));
    EXPECT_EQ(seen.size(), 2u) << "shown and hidden in turn";
    EXPECT_LE(lastElapsed, CaptionText::kDefaultDuration);
    EXPECT_GT(lastElapsed, CaptionText::kDefaultDuration - 2.0f * kStep) << "kept until its 2.5 s ran out";
}

TEST_F(FirstStage, ThreeQuickGemPickupsShowOneRisingNumberAboveTheHero) {
    SettleAtTheStart();
    auto numbers = [&] {
        std::vector<NumberEffect*> found;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (child->m_objectType == OBJECTTYPE_NUMBER_EFFECT && !child->IsDead()) {
                found.push_back(static_cast<NumberEffect*>(child));
            }
        });
        return found;
    };
    const float heroY = Hero()->GetPosition().y;
    for (int pickup = 0; pickup < 3; ++pickup) {
        Hero()->AddMoney(5, true, false, true, false);
        Frames(4);
    }
    ASSERT_EQ(numbers().size(), 1u);
    NumberEffect* number = numbers().front();
    EXPECT_EQ(number->m_amount, 15);
    EXPECT_TRUE(number->GetDigit(6)->m_visible && number->GetDigit(6)->GetFrameIndex() == 1);
    EXPECT_EQ(number->GetDigit(7)->GetFrameIndex(), 5u);
    const float startY = number->GetPosition().y;
    EXPECT_GE(startY, heroY - 0.05f);
    Frames(40);
    EXPECT_GT(number->GetPosition().y, startY + 0.5f) << "rising";
    ASSERT_TRUE(RunUntil([&] { return numbers().empty(); }, 90)) << "removed after its rise";
}

// Just past the start the hero runs through the magic jar and the song scroll and takes both by touch.
TEST_F(FirstStage, OnItsWayTheHeroTakesTheMagicJarAndTheSongScroll) {
    SettleAtTheStart();
    const int maximum = Hero()->m_maxMagic;
    Hero()->m_magic = uint8_t(maximum - 8);  // room for the jar's 5
    const int magic = Hero()->m_magic;
    const uint64_t songBit = uint64_t(1) << fixture::plains::kSongScrollSong;
    ASSERT_EQ(SaveManager::Get()->GetActiveRecord().uSongScrollsCollected & songBit, 0u);
    ASSERT_TRUE(RunRightTo(fixture::plains::kSongScrollX + 2.0f));
    Frames(10);
    EXPECT_EQ(SaveManager::Get()->GetActiveRecord().uSongScrollsCollected & songBit, songBit);
    EXPECT_EQ(int(Hero()->m_magic), std::min(magic + 5, maximum));
}

// On the way to the idle bomb the hero walks into the checkpoint's box and lights it.
TEST_F(FirstStage, OnItsWayTheHeroLightsTheCheckpointWhichMovesTheRespawnPoint) {
    SettleAtTheStart();
    qzSoundRecorder sounds;
    const GemCheckpoint* checkpoint = FirstOf<GemCheckpoint>(OBJECTTYPE_CHECKPOINT);
    ASSERT_NE(checkpoint, nullptr);
    EXPECT_FALSE(checkpoint->m_activated);
    ASSERT_TRUE(RunRightTo(fixture::plains::kCheckpointX + 1.0f));
    Frames(2);
    EXPECT_TRUE(checkpoint->m_activated);
    RespawnRecord respawn;
    SessionManager::Get()->GetRespawnPoint(respawn);
    EXPECT_EQ(respawn.m_set, 1);
    EXPECT_EQ(respawn.m_order, 1);
    EXPECT_NEAR(respawn.m_x, checkpoint->GetPosition().x - 0.6f, 1e-4f);
    EXPECT_EQ(sounds.Count(Checkpoint::kSoundLit), 1);
}
// Past the pit the hero digs through the big dirt block and then the small one: each point is gone for good
// once its block breaks, and the break sounds.
TEST_F(FirstStage, TheRunningHeroSetsOffTheFallingBlocksAndIsAcrossBeforeTheyDrop) {
    using namespace fixture::plains;
    SettleAtTheStart();
    ASSERT_TRUE(RunRightTo(kFallingLeft - 4.0f));
    std::vector<FallingBlock*> blocks;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (child->m_objectType == OBJECTTYPE_FALLING_BLOCK && !child->IsDead()) blocks.push_back(static_cast<FallingBlock*>(child));
    });
    ASSERT_EQ(blocks.size(), size_t(kFallingColumns)) << "built in view";
    ASSERT_TRUE(RunRightTo(kFallingRight + 2.0f, 120));
    const float feet = Hero()->GetPosition().y - Hero()->GetBody()->GetHalfExtents().y;
    EXPECT_NEAR(feet, kFloorY, 0.1f) << "across on the floor";
    for (FallingBlock* block : blocks) {
        EXPECT_EQ(block->GetState(), FallingBlock::kState_Falling) << "behind the hero";
        EXPECT_NEAR(block->GetPosition().y, blocks[0]->GetPosition().y, 1e-4f) << "all three together";
        EXPECT_LT(block->GetPosition().y, kFallingCentreY);
    }
    Frames(40);
    EXPECT_NEAR(Hero()->GetPosition().y - Hero()->GetBody()->GetHalfExtents().y, kFloorY, 0.1f) << "left standing";
}

TEST_F(FirstStage, PastThePitTheHeroDigsThroughTheDirtBlocksWhosePointsAreGoneForGood) {
    SettleAtTheStart();
    ASSERT_TRUE(RunRightTo(100.0f));
    PlaceHero(fixture::plains::kPitRight + 1.2f, fixture::plains::kFloorY);
    ASSERT_TRUE(RunUntil([&] { return m_env->m_entityUpdates != 0; }, 180)) << "the room change ends";
    // Each block by its type and the left edge of its square, where the hero stands to dig.
    const struct {
        uint32_t objectType;
        float left;
    } blocks[] = {{OBJECTTYPE_DIRT_BLOCK, fixture::plains::kDirtBlockX - 0.8f},
                  {OBJECTTYPE_DIRT_BLOCK_SMALL, fixture::plains::kDirtBlockSmallX - 0.8f}};
    for (const auto& block : blocks) {
        qzSpawnPoint* point = nullptr;
        ASSERT_EQ(m_env->m_pSpawnManager->CollectPointsOfType(block.objectType, 1, &point), 1u);
        ASSERT_TRUE(RunUntil([&] { return point->m_entity != nullptr; }, 60)) << "type " << block.objectType;
        qzSoundRecorder sounds;
        // On the floor just short of the block, facing it, one dig slash.
        PlaceHero(block.left - Hero()->GetBody()->GetHalfExtents().x - 0.2f, fixture::plains::kFloorY);
        Hero()->FaceRight();
        Frames(5);
        Press(Player::kForcedButtonBPressed);
        Frames(30);
        EXPECT_EQ(point->m_record.m_state, kSpawnState_Gone) << "type " << block.objectType;
        EXPECT_EQ(sounds.Count(115), 1) << "type " << block.objectType;
    }
    EXPECT_TRUE(RunRightTo(fixture::plains::kDirtBlockSmallX + 1.0f, 120)) << "dug through";
}

namespace first_stage_gems {

// The gems and the frog past the idle bomb: by class, as the spawn point gives each the key of its node.
template <typename T>
std::vector<T*> OfClass(tqEnv* env, const char* className) {
    std::vector<T*> out;
    env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        T* object = dynamic_cast<T*>(child);  // not every child is a level object
        if (object && !child->IsDead() && std::string(object->GetClassName()) == className) out.push_back(object);
    });
    return out;
}

// Shares one boot as FirstStage does: the treasure bit and money a test takes go back with the save record and
// the session in SetUp.
class FirstStageGems : public FirstStage {
protected:
    std::vector<TreasurePickup*> Gems() const { return OfClass<TreasurePickup>(m_env, "TreasurePickup"); }
    uint32_t TreasureWord() const {
        return SaveManager::Get()->GetActiveRecord().rTreasureFlags[m_env->m_treasureGroup];
    }
    // The dropped gems (no spawn point), in list order.
    std::vector<TreasurePickup*> DroppedGems() const {
        std::vector<TreasurePickup*> out;
        for (TreasurePickup* gem : Gems()) {
            if (!gem->m_spawnPoint) out.push_back(gem);
        }
        return out;
    }
    // The hero steps onto the gem where it rests and takes it by touch; true once the money rose.
    bool WalkOnto(float x) {
        const uint32_t before = Hero()->GetMoney();
        PlaceHero(x, fixture::plains::kFloorY);
        return RunUntil([&] { return Hero()->GetMoney() > before; }, 60);
    }
    // What a defeat spilled: checks the gems are worth the money given, lets them settle and walks onto each;
    // the hero's money then holds as much more than before the fight.
    void TakeSpilledGems(uint32_t value, uint32_t money) {
        uint32_t spilled = 0;
        for (const TreasurePickup* gem : DroppedGems()) spilled += TreasurePickup::ValueOfKind(gem->m_kind);
        EXPECT_EQ(spilled, value) << "the node's money, once";
        RunUntil([&] {
            for (const TreasurePickup* gem : DroppedGems()) {
                if (!gem->IsCollectable()) return false;
            }
            return true;
        }, 60);
        std::vector<float> restingAt;
        for (const TreasurePickup* gem : DroppedGems()) restingAt.push_back(gem->GetPosition().x);
        for (float x : restingAt) WalkOnto(x);
        EXPECT_EQ(Hero()->GetMoney(), money + value) << "every spilled gem taken by touch";
    }
};

TEST_F(FirstStageGems, TheGemAddsFiftyAndSetsItsTreasureBitAndIsNotBuiltWhenTheStageIsEnteredAgain) {
    SettleAtTheStart();
    // Past the idle bomb, with the gem in view.
    PlaceHero(fixture::plains::kGemX - 3.0f, fixture::plains::kFloorY);
    Frames(2);
    std::vector<TreasurePickup*> gems = Gems();
    ASSERT_EQ(gems.size(), 1u);
    EXPECT_EQ(gems[0]->m_kind, 4);
    EXPECT_EQ(gems[0]->m_treasureId, fixture::plains::kGemTreasureId);
    const uint32_t money = Hero()->GetMoney();
    ASSERT_TRUE(WalkOnto(gems[0]->GetPosition().x)) << "the touch never took the gem";
    EXPECT_EQ(Hero()->GetMoney(), money + 50);
    EXPECT_EQ(TreasureWord() & (1u << fixture::plains::kGemTreasureId), 1u << fixture::plains::kGemTreasureId);

    EnterStage();
    ASSERT_TRUE(RunUntil([&] { return Hero() && Hero()->GetState() != kStateStart; }, 60));
    PlaceHero(fixture::plains::kGemX - 3.0f, fixture::plains::kFloorY);
    Frames(2);
    EXPECT_TRUE(Gems().empty()) << "a taken treasure is not built again";
}

TEST_F(FirstStageGems, TheFrogsDeathSpillsGemsWorthItsMoneyValueWhichTheHeroCollects) {
    SettleAtTheStart();
    PlaceHero(fixture::plains::kFrogX - 6.0f, fixture::plains::kFloorY);
    Frames(2);
    std::vector<AmphibianEnemy*> frogs = OfClass<AmphibianEnemy>(m_env, "AmphibianEnemy");
    ASSERT_EQ(frogs.size(), 1u);
    AmphibianEnemy* frog = frogs[0];
    EXPECT_EQ(frog->GetState(), AmphibianEnemy::kStateAsleepFrog);
    const int32_t value = MoneyValueOfObject(OBJECTTYPE_AMPHIBIAN_ENEMY, nullptr);
    EXPECT_EQ(value, 10);
    const uint32_t money = Hero()->GetMoney();
    // Strike at it until it dies: stand beside it, facing it, and slash.
    bool dead = false;
    for (int attempt = 0; attempt < 40 && !dead; ++attempt) {
        const float x = frog->GetPosition().x;
        PlaceHero(x - 2.2f, fixture::plains::kFloorY);
        Hero()->FaceRight();
        Press(Player::kForcedButtonBPressed);
        dead = RunUntil([&] { return OfClass<AmphibianEnemy>(m_env, "AmphibianEnemy").empty(); }, 30);
    }
    ASSERT_TRUE(dead) << "the frog never died";
    TakeSpilledGems(uint32_t(value), money);
}

// The shield-bearer early in the second room: a slash at its front is blocked (the hero recoils, its health
// stays whole); down-thrusts from above kill it, and its gems are worth its money value.
TEST_F(FirstStageGems, TheShieldBearerBlocksAFrontalSlashAndSpillsGemsWorthAHundredWhenDownThrustsKillIt) {
    using namespace fixture::plains;
    SettleAtTheStart();
    PlaceHero(kShieldBearerX - 8.0f, kFloorY);
    std::vector<OstrelEnemy*> bearers;
    ASSERT_TRUE(RunUntil([&] {
        bearers = OfClass<OstrelEnemy>(m_env, "OstrelEnemy");
        return !bearers.empty() && m_env->m_entityUpdates != 0;
    }, 240)) << "built in the second room, its room change over";
    ASSERT_EQ(bearers.size(), 1u);
    OstrelEnemy* bearer = bearers[0];
    const int32_t value = MoneyValueOfObject(OBJECTTYPE_OSTREL_ENEMY, nullptr);
    EXPECT_EQ(value, 100);
    // Walking to keep its distance, it faces the hero: the slash meets the shield.
    ASSERT_TRUE(RunUntil([&] { return bearer->GetState() == OstrelEnemy::kStateKeepDistance; }, 120));
    PlaceHero(bearer->GetPosition().x - 2.2f, kFloorY);
    Hero()->FaceRight();
    Frame();
    ASSERT_TRUE(bearer->IsFacingLeft());
    const float before = HeroX();
    Press(Player::kForcedButtonBPressed);
    Frames(20);
    EXPECT_EQ(bearer->m_combat.m_health, OstrelEnemy::kHealth) << "blocked";
    EXPECT_LT(HeroX(), before - 0.5f) << "the hero recoils from the shield";
    const uint32_t money = Hero()->GetMoney();
    // From a little above its head, falling with down held: a down-thrust. Its shield goes up only against a hero
    // falling from higher; each attempt waits until it is down.
    bool dead = false;
    for (int attempt = 0; attempt < 40 && !dead; ++attempt) {
        RunUntil([&] { return bearer->GetState() != OstrelEnemy::kStateShieldUp; }, 120);
        const qzVec3 at = bearer->GetPosition();
        PlaceHero(at.x, at.y + 1.6f);
        Hold(Player::kForcedDown, true);
        dead = RunUntil([&] { return OfClass<OstrelEnemy>(m_env, "OstrelEnemy").empty(); }, 20);
        Hold(Player::kForcedDown, false);
        if (!dead) dead = RunUntil([&] { return OfClass<OstrelEnemy>(m_env, "OstrelEnemy").empty(); }, 40);
    }
    ASSERT_TRUE(dead) << "the shield-bearer never died";
    TakeSpilledGems(uint32_t(value), money);
}

}  // namespace first_stage_gems

// As the headless play does: the hero drops onto the far floor holding right, against the big dirt block. It
// stands there, so a dig slash (not the air slash) breaks the block.
TEST_F(FirstStage, LandingAgainstTheDirtBlockTheHeroStandsAndDigsThroughIt) {
    SettleAtTheStart();
    ASSERT_TRUE(RunRightTo(100.0f));
    PlaceHero(fixture::plains::kPitRight + 1.2f, fixture::plains::kFloorY);
    ASSERT_TRUE(RunUntil([&] { return m_env->m_entityUpdates != 0; }, 180)) << "the room change ends";
    qzSpawnPoint* point = nullptr;
    ASSERT_EQ(m_env->m_pSpawnManager->CollectPointsOfType(OBJECTTYPE_DIRT_BLOCK, 1, &point), 1u);
    ASSERT_TRUE(RunUntil([&] { return point->m_entity != nullptr; }, 60));
    const float left = fixture::plains::kDirtBlockX - 0.8f;
    PlaceHero(left - 1.5f, fixture::plains::kFloorY + 3.0f);
    Hold(Player::kForcedRight, true);
    Frames(40);
    EXPECT_NEAR(HeroX() + Hero()->GetBody()->GetHalfExtents().x, left, 0.02f) << "pressed against the block";
    EXPECT_TRUE(Hero()->GetBody()->IsGrounded());
    Hold(Player::kForcedRight, false);
    Frames(2);
    Press(Player::kForcedButtonBPressed);
    Frames(2);
    EXPECT_EQ(Hero()->GetState(), TolvinOstrel::kStateDigSlash);
    Frames(30);
    EXPECT_EQ(point->m_record.m_state, kSpawnState_Gone) << "the block broke";
}

// The headless run's picture of the stage: a few steps past the checkpoint the hero stops, and once its flame
// burns steadily the lit checkpoint stands in view with it (red, the demo bank's Ruby), which the unlit lantern
// at the start does not show.
TEST_F(FirstStage, TheLitCheckpointShowsItsFlameInThePictureOfTheRun) {
    SettleAtTheStart();
    const GemCheckpoint* checkpoint = FirstOf<GemCheckpoint>(OBJECTTYPE_CHECKPOINT);
    ASSERT_NE(checkpoint, nullptr);
    auto flamePixels = [&] {
        EXPECT_TRUE(m_game.RunCaptureFrame());
        unsigned width = 0, height = 0;
        const std::vector<unsigned char> rgb = qzDemoGame::ReadScreenshot(&width, &height);
        EXPECT_FALSE(rgb.empty());
        return CountColour(rgb, 240, 40, 60);
    };
    EXPECT_EQ(flamePixels(), 0) << "unlit at the start";
    ASSERT_TRUE(RunRightTo(fixture::plains::kCheckpointX + 4.0f));
    ASSERT_TRUE(checkpoint->m_activated);
    ASSERT_TRUE(RunUntil([&] { return checkpoint->m_anim->IsSequence(GemCheckpoint::IdleSequence(4)); }, 30));
    EXPECT_GT(flamePixels(), 20) << "the lit flame in view";
}

TEST_F(FirstStage, ThePlainsShowTheHudOfPlayerZeroWithFourFullPipsAndTheGoldCounter) {
    SettleAtTheStart();
    HUD* hud = m_env->m_pHud[0];
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->m_pPlayer, Hero());
    ASSERT_NE(hud->m_pPlayerHealth, nullptr);
    EXPECT_EQ(Hero()->m_combat.m_maxHealth, 8.0f);
    EXPECT_EQ(hud->m_pPlayerHealth->m_pipCount, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(hud->m_pPlayerHealth->m_pips[i].visible) << "pip " << i;
        EXPECT_EQ(hud->m_pPlayerHealth->m_pips[i].frame, uint32_t(HealthHUD::kFrame_Full)) << "pip " << i;
    }
    EXPECT_FALSE(hud->m_pPlayerHealth->m_pips[4].visible);
    EXPECT_TRUE(hud->m_goldText.IsVisible());
    EXPECT_STREQ(hud->m_goldText.m_renderObject.GetText(), std::to_string(Hero()->GetMoney()).c_str());

    // The pips reach the picture through the HUD's own pass: the full pip's colour of the generated bank (its
    // image 0, the source palette's entry 1).
    const uint32_t full = fixture::PaletteColours(HudTables::kSourcePalette)[1];
    const int r = int(full & 0xff), g = int(full >> 8 & 0xff), b = int(full >> 16 & 0xff);
    ASSERT_TRUE(m_game.RunCaptureFrame());
    unsigned width = 0, height = 0;
    const std::vector<unsigned char> rgb = qzDemoGame::ReadScreenshot(&width, &height);
    ASSERT_FALSE(rgb.empty());
    const int pipPixels = CountColour(rgb, r, g, b);
    qzRenderPass::Get(qzRenderPass::kPass_Hud)->m_enabled = 0;
    ASSERT_TRUE(m_game.RunCaptureFrame());
    const std::vector<unsigned char> without = qzDemoGame::ReadScreenshot(&width, &height);
    qzRenderPass::Get(qzRenderPass::kPass_Hud)->m_enabled = 1;
    EXPECT_GE(pipPixels - CountColour(without, r, g, b), 4 * 8 * 8) << "four 8-pixel pips at least";
}

TEST_F(FirstStage, AfterFiftyGoldTheCounterClimbsOneAFrameToTheNewTotal) {
    SettleAtTheStart();
    HUD* hud = m_env->m_pHud[0];
    ASSERT_NE(hud, nullptr);
    const uint32_t before = Hero()->GetMoney();
    ASSERT_EQ(hud->m_shownGold, before);
    qzSoundRecorder sounds;
    Hero()->AddMoney(50, false, false, true, false);
    for (uint32_t frame = 1; frame <= 50; ++frame) {
        Frame();
        ASSERT_EQ(hud->m_shownGold, before + frame) << "frame " << frame;
    }
    EXPECT_STREQ(hud->m_goldText.m_renderObject.GetText(), std::to_string(before + 50).c_str());
    EXPECT_EQ(sounds.Count(HUD::kGoldCountSound), 1);
    Frame();
    EXPECT_EQ(hud->m_shownGold, before + 50);
}

TEST_F(FirstStage, AWarpShowsItsStreakAndGoesOneSecondAfterItsDuration) {
    EnterStage();
    Player* hero = Hero();
    const qzVec3 at = hero->GetPosition();
    hero->StartWarpTransition(at - qzVec3(6.0f, 0.0f, 0.0f), qzVec3(), 0, 0.4f);
    const WarpTransitionEffect* warp = hero->m_pWarpEffect;
    ASSERT_NE(warp, nullptr);
    Frame();
    EXPECT_TRUE(warp->IsVisible());
    EXPECT_STREQ(warp->GetSequence(), "side");
    int frames = 1;
    for (; hero->m_pWarpEffect && frames < 300; ++frames) Frame();
    EXPECT_EQ(hero->m_pWarpEffect, nullptr);
    // 0.4 s of streak and one second after it.
    EXPECT_NEAR(frames * kStep, 1.4f, 2.0f * kStep);
}

TEST_F(FirstStage, StartOpensThePauseMenuWhichHoldsTheStageUntilResumed) {
    SettleAtTheStart();
    HUD* hud = m_env->m_pHud[0];
    ASSERT_NE(hud, nullptr);
    PauseMenu* menu = hud->m_pPauseMenu;
    ASSERT_NE(menu, nullptr);
    tqWorld* world = tqWorld::Get();
    WalkUntilOverlaysHoldTheStage();
    qzSoundRecorder sounds;
    TapKey(qzKeyboard::kKeyReturn);  // "start" of the demo's input map
    EXPECT_EQ(world->m_pauseKind, tqWorld::kPause_Menu);
    EXPECT_EQ(world->m_pPauseObject, menu);
    EXPECT_EQ(std::count(sounds.Plays().begin(), sounds.Plays().end(), qzSoundRecorder::Play{1, PauseMenu::kSound_Open}), 1);
    ASSERT_TRUE(RunUntil([&] { return menu->GetState() == PauseMenu::kState_Main; }, 120));
    const float x = HeroX();
    Frames(20);
    EXPECT_EQ(HeroX(), x) << "the stage stands still";
    EXPECT_TRUE(world->WasPaused());

    // Back leaves the page: the menu closes and hands the stage back.
    TapKey(PauseMenu::kKeyEscape);  // "cancelMenu" of the demo's input map
    ASSERT_TRUE(RunUntil([&] { return menu->GetState() == PauseMenu::kState_Closed; }, 120));
    EXPECT_EQ(world->m_pauseKind, tqWorld::kPause_None);
    EXPECT_EQ(world->m_pPauseObject, nullptr);
    Frames(5);
    EXPECT_GT(HeroX(), x) << "the stage runs again";
    Hold(Player::kForcedRight, false);
}

TEST_F(FirstStage, SelectOpensTheRelicPageOverThePausedStageAndSelectClosesIt) {
    SettleAtTheStart();
    InventoryMenu* inventory = m_env->m_pHud[0] ? m_env->m_pHud[0]->m_pInventoryMenu : nullptr;
    ASSERT_NE(inventory, nullptr);
    tqWorld* world = tqWorld::Get();
    WalkUntilOverlaysHoldTheStage();
    qzSoundRecorder sounds;
    const int tab = 1;  // "select" of the demo's input map
    TapKey(tab);
    EXPECT_EQ(world->m_pauseKind, InventoryMenu::kOverlayKind);
    EXPECT_EQ(world->m_pPauseObject, inventory);
    EXPECT_EQ(std::count(sounds.Plays().begin(), sounds.Plays().end(), qzSoundRecorder::Play{1, InventoryMenu::kOpenSound}), 1);
    ASSERT_TRUE(RunUntil([&] { return inventory->GetState() == InventoryMenu::kState_Relics; }, 120));
    const float x = HeroX();
    Frames(20);
    EXPECT_EQ(HeroX(), x) << "the stage stands still";
    EXPECT_TRUE(world->WasPaused());

    TapKey(tab);
    ASSERT_TRUE(RunUntil([&] { return inventory->GetState() == InventoryMenu::kState_Closed; }, 120));
    EXPECT_EQ(world->m_pauseKind, tqWorld::kPause_None);
    Frames(5);
    EXPECT_GT(HeroX(), x) << "the stage runs again";
    Hold(Player::kForcedRight, false);
}

TEST_F(FirstStage, TheItemInfoCommandShowsThePopupWhichHoldsTheStageUntilAPress) {
    SettleAtTheStart();
    HUD* hud = m_env->m_pHud[0];
    ASSERT_NE(hud, nullptr);
    tqWorld* world = tqWorld::Get();
    WalkUntilOverlaysHoldTheStage();
    qzConsoleRun("iteminfo 40");
    ItemInfoPopup* popup = hud->m_pItemInfo;
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(RunUntil([&] { return popup->m_state == ItemInfoPopup::kState_Shown; }, 120));
    EXPECT_EQ(world->m_pPauseObject, popup);
    const float x = HeroX();
    Frames(20);
    EXPECT_EQ(HeroX(), x) << "the stage waits on the popup";

    TapKey(69);  // "buttonA" of the demo's input map
    ASSERT_TRUE(RunUntil([&] { return hud->m_pItemInfo == nullptr; }, 120)) << "the HUD deletes the finished popup";
    EXPECT_EQ(world->m_pauseKind, tqWorld::kPause_None);
    Frames(5);
    EXPECT_GT(HeroX(), x) << "the stage runs again";
    Hold(Player::kForcedRight, false);
}

namespace first_stage_chest {

// The demo bank's money chest, closed: the pixels of its box's colour in a picture of the stage.
int ChestBoxPixels(qzDemoGame& game) {
    EXPECT_TRUE(game.RunCaptureFrame());
    unsigned width = 0, height = 0;
    const std::vector<unsigned char> rgb = qzDemoGame::ReadScreenshot(&width, &height);
    EXPECT_FALSE(rgb.empty());
    int found = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        found += std::abs(rgb[i] - 170) <= 12 && std::abs(rgb[i + 1] - 110) <= 12 && std::abs(rgb[i + 2] - 40) <= 12;
    }
    return found;
}

// As the headless play does: in the storm the hero strikes the money chest open, walks into it and takes the
// 200 gem in hand while 300 more fountain out, then picks those up from the floor on either side.
TEST_F(FirstStage, InTheStormTheHeroStrikesTheMoneyChestOpenAndTakesItsFiveHundred) {
    SettleAtTheStart();
    ASSERT_TRUE(RunRightTo(fixture::plains::kChestX - 12.0f));
    ASSERT_TRUE(RunUntil([&] { return m_env->m_entityUpdates != 0; }, 180)) << "the room change ends";
    // The shield-bearer on the way is left out (without its gems): it would stand between the hero and the gems.
    qzEntity* bearer = FirstOf<qzEntity>(OBJECTTYPE_OSTREL_ENEMY);
    ASSERT_NE(bearer, nullptr);
    bearer->Kill();
    Chest* chest = FirstOf<Chest>(OBJECTTYPE_CHEST);
    ASSERT_NE(chest, nullptr);
    EXPECT_EQ(chest->GetState(), Chest::kStateClosed);

    // A silhouette while the storm is dark, in its colours in a lit flicker frame.
    LightningArea* storm = FirstOf<LightningArea>(OBJECTTYPE_LIGHTNING_AREA);
    ASSERT_NE(storm, nullptr);
    ASSERT_TRUE(RunUntil([&] { return storm->GetState() == LightningArea::kLightningDark; }, 400));
    EXPECT_EQ(ChestBoxPixels(m_game), 0) << "black in the dark";
    ASSERT_TRUE(RunUntil([&] {
        return storm->GetState() == LightningArea::kLightningStrike && !storm->m_bDark && storm->m_fFlickerTimer > 0.04f &&
               storm->m_stateMachine.GetStateTime() + 2.0f * kStep < storm->m_fStrikeLength;
    }, 400));
    EXPECT_GT(ChestBoxPixels(m_game), 100) << "coloured when lit";

    qzSoundRecorder sounds;
    // Running, the hero slides 1.2 on after letting go: it stops about 2.4 short of the chest.
    ASSERT_TRUE(RunRightTo(fixture::plains::kChestX - 3.6f));
    Frames(10);
    const uint32_t purse = Hero()->GetMoney();
    Press(Player::kForcedButtonBPressed);
    ASSERT_TRUE(RunUntil([&] { return chest->GetState() == Chest::kStateOpened; }, 60)) << "the strike opened it";
    EXPECT_EQ(chest->m_spawnPoint->m_objectValues[0], 1.0f);
    EXPECT_EQ(sounds.Count(Chest::kSoundOpen), 1);
    Hold(Player::kForcedRight, true);
    const bool opening = RunUntil([&] { return Hero()->GetState() == Player::kStateOpenChest; }, 60);
    Hold(Player::kForcedRight, false);
    ASSERT_TRUE(opening) << "walking into the open chest";
    ASSERT_TRUE(RunUntil([&] { return chest->GetState() == Chest::kStateEmptied; }, 600));
    EXPECT_EQ(chest->m_moneyPaid, 300u) << "fountained after the 200 in hand";
    EXPECT_GE(Hero()->GetMoney(), purse + Chest::kHandGemValue);
    // The gems the hero's spot did not catch lie on the floor within ten units of the chest.
    Frames(60);
    Hold(Player::kForcedLeft, true);
    ASSERT_TRUE(RunUntil([&] { return HeroX() <= fixture::plains::kChestX - 10.0f; }, 120));
    Hold(Player::kForcedLeft, false);
    ASSERT_TRUE(RunRightTo(fixture::plains::kChestX + 10.0f));
    Frames(10);
    EXPECT_EQ(Hero()->GetMoney(), purse + 500u) << "the 200 in hand and every fountained gem";
}

}  // namespace first_stage_chest

namespace first_stage_shop {

// Keys of the demo's input map: "buttonA" and "right".
constexpr int kKeyConfirm = 69, kKeyRight = 90;

class FirstStageShop : public FirstStage {
protected:
    // The talking character that owns a shop updates it in its own update: here each frame does.
    void Step(ShopMenu& shop) {
        Frame();
        shop.Update(kStep);
    }
    void Tap(ShopMenu& shop, int key) {
        qzKeyboard::s_rawState[key] = 1.0f;
        Step(shop);
        qzKeyboard::s_rawState[key] = 0.0f;
        Step(shop);
    }
    bool StepUntil(ShopMenu& shop, int32_t state, int budget) {
        for (int i = 0; i < budget && shop.GetState() != state; ++i) Step(shop);
        return shop.GetState() == state;
    }
};

TEST_F(FirstStageShop, AHealthShopKeepsTheStageRunningAndItsUpgradeReachesTheHeroAndTheGoldCounterAtOnce) {
    SettleAtTheStart();
    HUD* hud = m_env->m_pHud[0];
    ASSERT_NE(hud, nullptr);
    tqWorld* world = tqWorld::Get();
    ShopMenu shop("health");
    Hero()->m_money = 5000;
    SaveSlotRecord& save = SaveManager::Get()->GetActiveRecord();
    const uint32_t upgrades = save.uPlayerHealthUpgrade;
    shop.Open();
    EXPECT_EQ(world->m_pauseKind, ShopMenu::kModalKind);
    const float x = HeroX();
    Hold(Player::kForcedRight, true);
    ASSERT_TRUE(StepUntil(shop, ShopMenu::kState_Browse, 120));
    Hold(Player::kForcedRight, false);
    EXPECT_FALSE(world->WasPaused());
    EXPECT_GT(HeroX(), x) << "the stage runs under the shop";
    for (int i = 0; i < 300 && hud->m_shownGold != 5000u; ++i) Step(shop);
    ASSERT_EQ(hud->m_shownGold, 5000u);
    for (int i = 0; i < 10; ++i) Step(shop);

    qzSoundRecorder sounds;
    Tap(shop, kKeyConfirm);
    Step(shop);
    ASSERT_EQ(shop.GetState(), ShopMenu::kState_Confirm);
    Tap(shop, kKeyRight);
    Tap(shop, kKeyConfirm);
    ASSERT_TRUE(StepUntil(shop, ShopMenu::kState_Message, 10));
    EXPECT_EQ(Hero()->GetMoney(), 2000u);
    EXPECT_EQ(save.uPlayerHealthUpgrade, upgrades + 1) << "collected once";
    EXPECT_EQ(sounds.Count(ShopMenu::kSound_Hand), 1);
    Step(shop);
    EXPECT_EQ(hud->m_shownGold, 2000u) << "a lower total shows at once";
    EXPECT_STREQ(hud->m_goldText.m_renderObject.GetText(), "2000");
}

}  // namespace first_stage_shop

namespace first_stage_road {

constexpr int32_t kFileSelect = 188, kLevelMap = 189;
constexpr int kKeyConfirm = 69;  // "buttonA" of the demo's input map

// The road through the front end: the file select starts the demo's file, the map chooses the plains, the pause
// menu leaves them for the map, the plains again, a death's tally and the plains once more.
class FirstStageRoad : public FirstStage {
protected:
    void SetUp() override {
        FirstStage::SetUp();
        m_savedSlot = SaveData::GetFileData().slots[0];
        m_savedGlobal = SaveData::GetGlobalBlock();
        m_savedActive = SaveManager::Get()->GetActiveSlotIndex();
    }
    void TearDown() override {
        SaveData::GetFileData().slots[0] = m_savedSlot;
        SaveData::GetGlobalBlock() = m_savedGlobal;
        if (m_savedActive <= SaveManager::kDebugSlot) SaveManager::Get()->SetActiveSlot(m_savedActive);
        for (int key : {int(qzKeyboard::kKeyReturn), kKeyConfirm}) qzKeyboard::s_rawState[key] = 0.0f;
    }
    // One frame, logging each new state the world settles in.
    void Step() {
        Frame();
        // The log starts at the file select, leaving the splash screen the test starts on.
        const int32_t state = qzWorldManager::s_currentState;
        if (m_states.empty() ? state == kFileSelect : m_states.back() != state) m_states.push_back(state);
    }
    bool StepUntil(const std::function<bool()>& condition, int budget) {
        for (int i = 0; i < budget; ++i) {
            if (condition()) return true;
            Step();
        }
        return condition();
    }
    bool StepUntilSettledIn(int32_t state) {
        return StepUntil([state] { return qzWorldManager::s_currentState == state && !qzWorldManager::IsTransitioning(); },
                         1200);
    }
    // The key down for one frame, then up for a few.
    void Tap(int key) {
        qzKeyboard::s_rawState[key] = 1.0f;
        Step();
        qzKeyboard::s_rawState[key] = 0.0f;
        for (int i = 0; i < 20; ++i) Step();
    }
    template <typename Screen>
    static Screen* CurrentScreen() {
        qzWorld* world = qzWorldManager::s_worlds.GetFirst();
        return world ? dynamic_cast<Screen*>(world->m_envs.GetFirst()) : nullptr;
    }
    // On the map, idle once its encounters and its save are done: confirm chooses the node the heroes stand on.
    void ChooseOnTheMap() {
        ASSERT_TRUE(StepUntilSettledIn(kLevelMap));
        ASSERT_TRUE(StepUntil([] {
            const LevelMapEnv* map = CurrentScreen<LevelMapEnv>();
            return map && map->GetState() == LevelMapEnv::kState_Idle;
        }, 600));
        Tap(kKeyConfirm);
        ASSERT_EQ(qzWorldManager::s_pendingState, kStatePlains);
        ASSERT_TRUE(StepUntilSettledIn(kStatePlains));
        m_env = tqWorld::Get()->m_pEnv;
        ASSERT_TRUE(StepUntil([&] { return Hero() && Hero()->GetState() != kStateStart; }, 120));
    }
    // The save file as the save thread last wrote it.
    std::unique_ptr<SaveFileData> WrittenSave() {
        // The save thread keeps the wall clock, the frames do not: each frame waits a millisecond for it.
        EXPECT_TRUE(StepUntil([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return SaveManager::Get()->GetPendingJobs() == 0 && SaveManager::Get()->GetSaveStatus() != -1;
        }, 5000));
        auto data = std::make_unique<SaveFileData>();
        SaveInputBlock input;
        bool upgraded = false;
        EXPECT_EQ(SaveManager::LoadFiles(*data, input, upgraded), 0);
        return data;
    }

    std::vector<int32_t> m_states;
    SaveSlotRecord m_savedSlot;
    SaveGlobalBlock m_savedGlobal;
    uint8_t m_savedActive = 0;
};

TEST_F(FirstStageRoad, FromTheFileSelectThroughTheMapToThePlainsBackToTheMapAndThroughADeathsTally) {
    SaveSlotRecord& demo = SaveData::GetFileData().slots[0];
    demo = SaveSlotRecord();
    std::snprintf(demo.m_rPlayerName, sizeof(demo.m_rPlayerName), "DEMO");
    demo.uProgressFlags = 0x1;  // the introduction seen
    demo.uPlayerMoney = 500;
    qzSoundRecorder sounds;

    qzWorldManager::RequestState(5, kFileSelect, 6, -1.0f, -1.0f, 0.0f);
    ASSERT_TRUE(StepUntilSettledIn(kFileSelect));
    for (int i = 0; i < 40; ++i) Step();  // past the screen's input gate
    Tap(kKeyConfirm);                     // the first slot
    Tap(kKeyConfirm);                     // its start
    ASSERT_EQ(qzWorldManager::s_pendingState, kLevelMap);
    EXPECT_STREQ(SaveManager::Get()->GetActiveRecord().m_rPlayerName, "DEMO");
    ASSERT_NO_FATAL_FAILURE(ChooseOnTheMap());

    HUD* hud = m_env->m_pHud[0];
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->m_pPlayerHealth, nullptr);
    EXPECT_EQ(hud->m_pPlayerHealth->m_pipCount, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(hud->m_pPlayerHealth->m_pips[i].visible) << "pip " << i;
        EXPECT_EQ(hud->m_pPlayerHealth->m_pips[i].frame, uint32_t(HealthHUD::kFrame_Full)) << "pip " << i;
    }

    // Start opens the pause menu once the stage lets overlays hold it; exit to map, then yes.
    Hold(Player::kForcedRight, true);
    ASSERT_TRUE(StepUntil([] { return tqWorld::Get()->m_bPauseAnyKind; }, 1500)) << "no room change ended";
    Hold(Player::kForcedRight, false);
    PauseMenu* pause = hud->m_pPauseMenu;
    ASSERT_NE(pause, nullptr);
    Tap(qzKeyboard::kKeyReturn);
    ASSERT_TRUE(StepUntil([&] { return pause->GetState() == PauseMenu::kState_Main; }, 120));
    pause->m_pMenu->Select(PauseMenu::kKey_ExitToMap, true, false);
    Tap(kKeyConfirm);
    ASSERT_TRUE(StepUntil([&] { return pause->GetState() == PauseMenu::kState_Confirm; }, 120));
    const int32_t yes = pause->m_pMenu->FindItem(PauseMenu::kKey_Yes2) ? PauseMenu::kKey_Yes2 : PauseMenu::kKey_Yes;
    pause->m_pMenu->Select(yes, true, false);
    qzKeyboard::s_rawState[kKeyConfirm] = 1.0f;
    Step();
    qzKeyboard::s_rawState[kKeyConfirm] = 0.0f;
    ASSERT_EQ(qzWorldManager::s_pendingState, kLevelMap);

    // Back on the map, which saved the heroes' node with the file.
    ASSERT_TRUE(StepUntilSettledIn(kLevelMap));
    ASSERT_TRUE(StepUntil([] {
        const LevelMapEnv* map = CurrentScreen<LevelMapEnv>();
        return map && map->GetState() == LevelMapEnv::kState_Idle;
    }, 600));
    const std::unique_ptr<SaveFileData> written = WrittenSave();
    EXPECT_EQ(written->slots[0].uCurrentMapNode, qzHashString("plains"));
    EXPECT_STREQ(written->slots[0].m_rPlayerName, "DEMO");
    ASSERT_NO_FATAL_FAILURE(ChooseOnTheMap());

    // A death: the tally, and 3.25 s after it opened the plains again.
    qzConsoleRun("die");
    ASSERT_TRUE(StepUntil([] { return qzWorldManager::s_currentState == kDeathTally; }, 600));
    int tally = 0;
    while (qzWorldManager::s_pendingState != kStatePlains && tally < 600) {
        Step();
        ++tally;
    }
    EXPECT_NEAR(tally * kStep, 3.25f, 3.0f * kStep);
    ASSERT_TRUE(StepUntilSettledIn(kStatePlains));

    EXPECT_EQ(m_states, (std::vector<int32_t>{kFileSelect, kLevelMap, kStatePlains, kLevelMap, kStatePlains, kDeathTally,
                                              kStatePlains}));
    EXPECT_EQ(sounds.Count(FileSelectEnv::kSound_Start), 1);
    EXPECT_EQ(sounds.Count(75), 2) << "the map's choice, twice";
    EXPECT_EQ(sounds.Count(PauseMenu::kSound_Open), 1);
    EXPECT_GE(sounds.Count(PauseMenu::kSound_Accept), 1);
}

}  // namespace first_stage_road

namespace first_stage_minions {

// A fresh alchemist file (its first story stage not cleared): the plains open with his two minions.
class FirstStageMinions : public FirstStage {
protected:
    void SetUp() override {
        FirstStage::SetUp();
        SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
        m_savedRecord = record;
        record.uPlayerType = PLAYERTYPE_PLAGUE;
        record.uProgressFlags = 0;
    }
    void TearDown() override {
        SaveManager::Get()->GetActiveRecord() = m_savedRecord;
        qzKeyboard::s_rawState[kMinionsConfirmKey] = 0.0f;
        FirstStage::TearDown();
    }
    static constexpr int kMinionsConfirmKey = 69;  // "buttonA" of the demo's input map
    SaveSlotRecord m_savedRecord;
};

// Their line read, each minion throws one bomb, which goes off in one kind-7 blast and is removed; minion A's
// flies right, minion B's left. The stage's caption follows.
TEST_F(FirstStageMinions, EachMinionsBombIsMadeAndRemovedWithOneBlastAndMinionBsFliesLeft) {
    EnterStage();
    // The scene is removed once dead: it is looked up each frame, never kept.
    const auto intro = [&] { return FirstOf<PlagueIntroNPC>(OBJECTTYPE_PLAGUE_INTRO); };
    ASSERT_NE(intro(), nullptr) << "the plains build the opening for a fresh alchemist file";
    EXPECT_LT(intro()->GetPosition().x, fixture::plains::kStartX);
    struct Followed {
        PlagueBomb* bomb;
        float firstX, flightDx;  // flightDx: x three frames after it was first seen, less firstX
        qzVec3 last;
        int age;
        bool gone;
        int blasts;
    };
    std::vector<Followed> bombs;
    // Blasts are told apart from the frame before: a later one may take a removed one's address.
    std::vector<qzEntity*> blastsBefore;
    bool lineRead = false;
    for (int frame = 0; frame < 60 * 40 && intro(); ++frame) {
        const DialogueManager& dialogue = DialogueManager::Get();
        if (dialogue.IsInitialised() && !dialogue.IsFinished() && dialogue.IsPageRevealed()) {
            lineRead = true;
            TapKey(kMinionsConfirmKey);
            Frame();  // let go, so the next press is a new one
        } else {
            Frame();
        }
        std::vector<PlagueBomb*> listed;
        std::vector<qzEntity*> blastsNow, fresh;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (child->m_objectType == PlagueBomb::kObjectType && !child->IsDead()) {
                listed.push_back(static_cast<PlagueBomb*>(child));
            } else if (child->m_objectType == Explosion::kObjectType) {
                blastsNow.push_back(child);
                const bool isNew = std::find(blastsBefore.begin(), blastsBefore.end(), child) == blastsBefore.end();
                if (isNew && static_cast<Explosion*>(child)->m_kind == 7) fresh.push_back(child);
            }
        });
        blastsBefore = blastsNow;
        for (Followed& f : bombs) {
            if (f.gone) continue;
            f.gone = std::find(listed.begin(), listed.end(), f.bomb) == listed.end();
            if (f.gone) {
                // Gone this frame: the blasts new this frame around where it was are its own.
                for (const qzEntity* blast : fresh) {
                    const qzVec3 d = blast->GetPosition() - f.last;
                    f.blasts += std::fabs(d.x) < 2.0f && std::fabs(d.y) < 2.0f;
                }
                continue;
            }
            f.last = f.bomb->GetPosition();
            if (++f.age == 3) f.flightDx = f.last.x - f.firstX;
        }
        for (PlagueBomb* bomb : listed) {
            const bool known = std::any_of(bombs.begin(), bombs.end(), [&](const Followed& f) { return !f.gone && f.bomb == bomb; });
            if (!known) bombs.push_back({bomb, bomb->GetPosition().x, 0.0f, bomb->GetPosition(), 0, false, 0});
        }
    }
    EXPECT_TRUE(lineRead) << "the minions' line waited for a press";
    ASSERT_EQ(intro(), nullptr) << "the opening never ended";
    EXPECT_NE(m_env->m_pIntroCaption, nullptr) << "the stage's caption follows the minions";
    EXPECT_EQ(m_env->m_introHold, 0);
    ASSERT_EQ(bombs.size(), 2u);
    for (const Followed& f : bombs) {
        EXPECT_TRUE(f.gone);
        EXPECT_EQ(f.blasts, 1) << "bomb thrown from x " << f.firstX;
    }
    EXPECT_GT(bombs[0].flightDx, 0.0f) << "minion A throws right";
    EXPECT_LT(bombs[1].flightDx, 0.0f) << "minion B throws left";
}

}  // namespace first_stage_minions
