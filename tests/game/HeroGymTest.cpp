// The plague gym (game state 4) and the king gym (state 2, the same room), the whole program in process on the
// demo data: a file of player type 1 makes the alchemist and one of type 3 the crowned hero, in a room of a
// ladder, a pit, blocks, a wall and two enemies.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "fixture/qzDemoPlagueGymWriter.h"
#include "enemies/Enemy.h"
#include "bosses/CardBottle.h"
#include "heroes/KingOstrel.h"
#include "heroes/LeechOrb.h"
#include "heroes/PlagueOstrel.h"
#include "heroes/PlagueVat.h"
#include "player/Player.h"
#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzWorldManager.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzController.h"
#include "support/qzDemoGameSuite.h"

namespace hero_gym_test {


class HeroGym : public qzDemoGameSuite {
protected:
    static void SetUpTestSuite() { BootSuite({"-window"}, false); }
    // The active file becomes the hero's type; the gym is requested and run until it plays.
    void EnterGym(uint32_t playerType, int32_t gym = GAMESTATE_PLAGUE_GYM) {
        SaveManager::Get()->GetActiveRecord().uPlayerType = playerType;
        qzWorldManager::RequestState(0, gym, 4, -1.0f, -1.0f, 0.0f);
        for (int frame = 0; frame < 1200 && !(qzWorldManager::s_currentState == gym && !qzWorldManager::IsTransitioning());
             ++frame) {
            m_game.m_app.RunFrame();
        }
        ASSERT_EQ(qzWorldManager::s_currentState, gym);
        m_env = tqWorld::Get()->m_pEnv;
        ASSERT_NE(m_env, nullptr);
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) m_game.m_app.RunFrame();
    }
    Player* Hero() const { return m_env->m_pPlayer[0]; }
    // The picture shows the hero: pixels other than the background's around where his body stands.
    void ExpectDrawn(Player* hero) {
        ASSERT_TRUE(m_game.RunCaptureFrame());
        unsigned width = 0, height = 0;
        const std::vector<unsigned char> rgb = qzDemoGame::ReadScreenshot(&width, &height);
        ASSERT_FALSE(rgb.empty());
        const qzBox view = m_env->m_camera->GetViewRect();
        const double unit = width / (2.0 * view.m_halfExtents.x);
        const qzVec3 at = hero->GetPosition();
        const int cx = int(width / 2.0 + (at.x - view.m_centre.x) * unit);
        const int cy = int(height / 2.0 - (at.y - view.m_centre.y) * unit);
        // Pixels unlike the background (the air four units above him, where nothing stands) in a box of the body's
        // size.
        const int airY = std::max(0, cy - int(4.0 * unit));
        const unsigned char* corner = &rgb[(size_t(airY) * width + size_t(cx)) * 3];
        auto drawnAround = [&](int bx, int by) {
            int drawn = 0;
            for (int y = by - int(unit); y <= by + int(unit); ++y) {
                for (int x = bx - int(unit) / 2; x <= bx + int(unit) / 2; ++x) {
                    if (x < 0 || y < 0 || x >= int(width) || y >= int(height)) continue;
                    const unsigned char* p = &rgb[(size_t(y) * width + size_t(x)) * 3];
                    drawn += std::abs(p[0] - corner[0]) + std::abs(p[1] - corner[1]) + std::abs(p[2] - corner[2]) > 24;
                }
            }
            return drawn;
        };
        const int body = drawnAround(cx, cy);
        const int air = drawnAround(cx, airY);
        EXPECT_GT(body, air + int(unit * unit / 4)) << "around (" << cx << ", " << cy << ") of " << width << " x "
                                                     << height << ": " << body << " drawn, " << air << " in the air above";
    }

    tqEnv* m_env = nullptr;
};

TEST_F(HeroGym, AnAlchemistsFileMakesTheAlchemistWhoJumpsThePitAndIsDrawn) {
    using namespace fixture::plague_gym;
    EnterGym(PLAYERTYPE_PLAGUE);
    auto* alchemist = dynamic_cast<PlagueOstrel*>(Hero());
    ASSERT_NE(alchemist, nullptr) << "a type-1 file makes the alchemist";
    EXPECT_EQ(alchemist->m_maxMagic, 50);
    EXPECT_EQ(alchemist->m_magic, 50);
    alchemist->m_combat.SetDefenseMask(0);  // the enemies' touches are not this test's
    // Right to the pit's edge, then a running jump over it.
    alchemist->m_forcedInput[Player::kForcedRight] = 1;
    for (int frame = 0; frame < 600 && alchemist->GetPosition().x < kPitLeft - 1.2f; ++frame) Frames(1);
    alchemist->m_forcedInput[Player::kForcedButtonA] = 1;
    Frames(12);
    alchemist->m_forcedInput[Player::kForcedButtonA] = 0;
    bool landed = false;
    for (int frame = 0; frame < 120 && !landed; ++frame) {
        Frames(1);
        landed = alchemist->IsGrounded() && alchemist->GetPosition().x > kPitRight;
    }
    alchemist->m_forcedInput[Player::kForcedRight] = 0;
    EXPECT_TRUE(landed) << "the hero at x " << alchemist->GetPosition().x << " y " << alchemist->GetPosition().y;
    EXPECT_EQ(Hero(), alchemist) << "still the same hero: no death in the pit";
    Frames(10);

    ExpectDrawn(alchemist);
}

// The crowned hero in the king gym: a swing; the bash charged from it runs into the wall, whose impact spins him up
// and down to the spin's landing; a bottle thrown; then, with spin level 2, spin bounces on an enemy drop a leech
// orb that heals him.
TEST_F(HeroGym, ACrownedHerosFileMakesTheCrownedHeroWhoBashesSpinsThrowsAndIsHealed) {
    using namespace fixture::plague_gym;
    SaveSlotRecord& file = SaveManager::Get()->GetActiveRecord();
    int32_t* levels = SessionManager::Get()->m_cardAbilityLevels;
    // The booted game outlives the test: the bottles and the spin level go back as they were.
    struct Restore {
        SaveSlotRecord& file;
        uint32_t potions;
        int32_t& spin;
        int32_t spinLevel;
        ~Restore() {
            file.uPlayerPotion = potions;
            spin = spinLevel;
        }
    } restore{file, file.uPlayerPotion, levels[KingOstrel::kSpin], levels[KingOstrel::kSpin]};
    EnterGym(PLAYERTYPE_KING, GAMESTATE_KING_GYM);
    auto* king = dynamic_cast<KingOstrel*>(Hero());
    ASSERT_NE(king, nullptr) << "a type-3 file makes the crowned hero";
    EXPECT_EQ(file.uPlayerPotion, KingOstrel::kBottlesAtStart);
    king->m_combat.SetDefenseMask(0);  // the enemies' touches are not this test's
    std::vector<int32_t> states;
    auto frames = [&](int count, auto done) {
        for (int frame = 0; frame < count; ++frame) {
            Frames(1);
            if (states.empty() || states.back() != king->GetState()) states.push_back(king->GetState());
            if (done()) return true;
        }
        return false;
    };
    auto settled = [&] { return king->GetState() == Player::kStateIdle && king->IsGrounded(); };
    // Between the dirt block and the wall, facing it, at the height he stands at.
    const float standing = king->GetPosition().y;
    king->SetPosition(kWallLeft - 4.0f, standing, 0.0f, true);
    king->FaceRight();
    ASSERT_TRUE(frames(600, settled)) << "states " << ::testing::PrintToString(states) << " at y "
                                      << king->GetPosition().y;
    states.clear();
    king->StartAttack();
    ASSERT_TRUE(frames(6, [&] { return king->GetState() == KingOstrel::kStateSwing; }));
    king->m_chargeEligible = 1;
    ASSERT_TRUE(king->TryChargeAttack(1.0f));
    EXPECT_TRUE(frames(240, [&] { return king->GetState() == KingOstrel::kStateSpinLand; }))
        << "the bash, its impact and the spin end in the landing";
    ASSERT_TRUE(frames(240, settled));
    const std::vector<int32_t> bash = {KingOstrel::kStateBashStart, KingOstrel::kStateBash, KingOstrel::kStateBashImpact,
                                       KingOstrel::kStateSpin, KingOstrel::kStateSpinLand};
    EXPECT_NE(std::search(states.begin(), states.end(), bash.begin(), bash.end()), states.end())
        << "states " << ::testing::PrintToString(states);
    EXPECT_EQ(states.front(), KingOstrel::kStateSwing);
    // Up and the attack pressed together throw a bottle: it flies ahead, lands and bursts into its explosions.
    qzController* pad = qzInput::Get()->GetController(0);
    const int32_t keys[] = {pad->GetBinding("up", true, 0), pad->GetBinding("buttonB", true, 0)};
    for (int32_t key : keys) qzKeyboard::s_rawState[key] = 1.0f;
    Frames(1);
    for (int32_t key : keys) qzKeyboard::s_rawState[key] = 0.0f;
    EXPECT_TRUE(frames(4, [&] { return king->GetState() == KingOstrel::kStateBottle; }));
    EXPECT_EQ(file.uPlayerPotion, KingOstrel::kBottlesAtStart - 1);
    CardBottle* bottle = nullptr;
    ASSERT_TRUE(frames(30, [&] {
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (!bottle) bottle = dynamic_cast<CardBottle*>(child);
        });
        return bottle != nullptr;
    })) << "no bottle thrown";
    const float thrownAt = bottle->GetPosition().x;
    float farthest = thrownAt;
    int bursts = 0;
    ASSERT_TRUE(frames(120, [&] {
        farthest = std::max(farthest, bottle->GetPosition().x);
        return bottle->GetState() == CardBottle::kStateBurst;
    })) << "the bottle never burst, at " << bottle->GetPosition().x << ", " << bottle->GetPosition().y;
    EXPECT_GT(farthest, thrownAt + 0.5f) << "the bottle flew nowhere";
    m_env->GetRootEntity()->GetChildren().ForEach(
        [&](qzEntity* child) { bursts += child->m_objectType == OBJECTTYPE_EXPLOSION; });
    EXPECT_GE(bursts, 9) << "a burst sets off its grid of explosions";
    ASSERT_TRUE(frames(600, settled));

    // Spin level 2: two counted bounces on the beetle drop an orb, which flies to the hero and heals him.
    levels[KingOstrel::kSpin] = 2;
    king->m_combat.m_health = king->m_combat.m_maxHealth - 2.0f;
    const float hurt = king->m_combat.m_health;
    LeechOrb* orb = nullptr;
    auto findOrb = [&] {
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (!orb) orb = dynamic_cast<LeechOrb*>(child);
        });
        return orb != nullptr;
    };
    // Near the beetle, so that the camera brings it in.
    king->SetPosition(kBeetleX - 5.0f, standing, 0.0f, true);
    ASSERT_TRUE(frames(120, settled));
    qzEntity* beetle = nullptr;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (child->m_objectType == OBJECTTYPE_BEETLE_HOPPER) beetle = child;
    });
    ASSERT_NE(beetle, nullptr);
    // The spin meets the beetle twice (the hits land through its own combat block, the second after the
    // bounce's fifteenth of a second).
    auto* enemy = dynamic_cast<Enemy*>(beetle);
    ASSERT_NE(enemy, nullptr);
    enemy->m_combat.SetDefenseMask(enemy->m_combat.GetDefenseMask() | 0x2);
    king->SetPosition(beetle->GetPosition().x - 3.0f, standing + 3.0f, 0.0f, true);
    ASSERT_TRUE(frames(10, [&] { return king->GetState() == Player::kStateFall; }));
    king->m_spinMode = 3;
    king->RequestState(KingOstrel::kStateSpin);
    states.clear();
    ASSERT_TRUE(frames(10, [&] { return king->GetState() == KingOstrel::kStateSpin; }))
        << ::testing::PrintToString(states);
    king->OnAttackLanded(&enemy->m_combat, 0x3);
    frames(6, [] { return false; });
    EXPECT_FALSE(findOrb()) << "one bounce drops nothing";
    king->OnAttackLanded(&enemy->m_combat, 0x3);
    findOrb();
    ASSERT_NE(orb, nullptr) << "no orb from the spin's bounces";
    EXPECT_TRUE(frames(600, [&] { return king->m_combat.m_health > hurt; })) << "the orb never healed the hero";
    ASSERT_TRUE(frames(600, settled));
    ExpectDrawn(king);
}

// The state entries of the alchemist, in order, while the frames run.
struct StateTrace {
    std::vector<int32_t> states;
    void Note(const Player* hero) {
        if (states.empty() || states.back() != hero->GetState()) states.push_back(hero->GetState());
    }
    bool Has(std::initializer_list<int32_t> run) const {
        return std::search(states.begin(), states.end(), run.begin(), run.end()) != states.end();
    }
};

TEST_F(HeroGym, TheAlchemistThrowsFromTheGroundTheAirAndTheLadderAndBurstsUp) {
    using namespace fixture::plague_gym;
    EnterGym(PLAYERTYPE_PLAGUE);
    auto* alchemist = dynamic_cast<PlagueOstrel*>(Hero());
    ASSERT_NE(alchemist, nullptr);
    alchemist->m_combat.SetDefenseMask(0);
    SessionManager* session = SessionManager::Get();
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    const uint32_t uses = session->m_itemUseCount, bombs = session->m_stageBombCount;
    const uint32_t bursts = SaveSlotFields::BurstStatistic(slot);
    StateTrace trace;
    auto run = [&](int frames, auto done) {
        for (int i = 0; i < frames && !done(); ++i) {
            Frames(1);
            trace.Note(alchemist);
        }
    };
    auto press = [&](uint32_t input) {
        alchemist->m_forcedInput[input] = 1;
        run(1, [] { return false; });
        alchemist->m_forcedInput[input] = 0;
    };
    // To the ladder and up it, then a throw from it.
    alchemist->m_forcedInput[Player::kForcedRight] = 1;
    run(600, [&] { return alchemist->GetPosition().x >= kLadderLeft + kLadderWidth / 2.0f - 0.1f; });
    alchemist->m_forcedInput[Player::kForcedRight] = 0;
    alchemist->m_forcedInput[Player::kForcedUp] = 1;
    run(60, [&] { return alchemist->GetState() == Player::kStateLadder && alchemist->GetPosition().y > kFloorY + 2.5f; });
    alchemist->m_forcedInput[Player::kForcedUp] = 0;
    press(Player::kForcedButtonBPressed);
    run(60, [&] { return alchemist->GetState() == Player::kStateLadder; });
    // Down to the floor, a jump and a throw at its top.
    alchemist->m_forcedInput[Player::kForcedDown] = 1;
    run(300, [&] { return alchemist->IsGrounded() && alchemist->GetState() != Player::kStateLadder; });
    alchemist->m_forcedInput[Player::kForcedDown] = 0;
    run(10, [] { return false; });
    press(Player::kForcedButtonA);
    run(15, [] { return false; });
    press(Player::kForcedButtonBPressed);
    run(120, [&] { return alchemist->IsGrounded() && alchemist->GetState() == Player::kStateIdle; });
    // A standing throw, then a charged burst.
    press(Player::kForcedButtonBPressed);
    run(120, [&] { return alchemist->GetState() == Player::kStateIdle; });
    alchemist->m_forcedInput[Player::kForcedButtonBHeld] = 1;  // held 0.9 s and let go
    run(54, [] { return false; });
    alchemist->m_forcedInput[Player::kForcedButtonBHeld] = 0;
    run(120, [&] {
        return trace.Has({PlagueOstrel::kStateBurstStart, PlagueOstrel::kStateBurst, Player::kStateFall}) &&
               alchemist->IsGrounded() && alchemist->GetState() != Player::kStateFall;
    });
    // Past the pit, a bomb thrown from a throw's length short of the dirt block comes down on it and breaks it.
    auto dirtBlock = [&] {
        qzEntity* block = nullptr;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (child->m_objectType == OBJECTTYPE_DIRT_BLOCK && !child->IsDead()) block = child;
        });
        return block;
    };
    ASSERT_NE(dirtBlock(), nullptr);
    alchemist->SetPosition(kDirtBlockX + 0.8f - 8.4f, alchemist->GetPosition().y, 0.0f, true);
    alchemist->FaceRight();
    run(120, [&] { return alchemist->IsGrounded() && alchemist->GetState() == Player::kStateIdle; });
    press(Player::kForcedButtonBPressed);
    run(120, [&] { return dirtBlock() == nullptr; });
    EXPECT_EQ(dirtBlock(), nullptr) << "the dirt block stands";
    EXPECT_TRUE(trace.Has({PlagueOstrel::kStateLadderThrow})) << "from the ladder";
    EXPECT_TRUE(trace.Has({PlagueOstrel::kStateAirThrow})) << "in the air";
    EXPECT_TRUE(trace.Has({PlagueOstrel::kStateStandingThrow})) << "standing";
    EXPECT_TRUE(trace.Has({PlagueOstrel::kStateBurstStart, PlagueOstrel::kStateBurst, Player::kStateFall}))
        << testing::PrintToString(trace.states);
    EXPECT_EQ(session->m_itemUseCount, uses + 4 + 1) << "one per bomb and one for the (standard) burst";
    EXPECT_EQ(session->m_stageBombCount, bombs + 4);
    EXPECT_EQ(SaveSlotFields::BurstStatistic(slot), bursts + 1);
    SaveSlotFields::BurstStatistic(slot) = bursts;
}

TEST_F(HeroGym, TheAlchemistStandsOnHisVatAndHidesInHisSmoke) {
    using namespace fixture::plague_gym;
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    const SaveSlotRecord saved = slot;
    slot.uPlayerMagicUpgrade = 2;
    slot.rPlayerEquipment[4] = 93;
    slot.rPlayerEquipmentCollected[4] |= (1u << 2) | (1u << 4);  // the smoke bomb and the vat owned
    EnterGym(PLAYERTYPE_PLAGUE);
    auto* alchemist = dynamic_cast<PlagueOstrel*>(Hero());
    ASSERT_NE(alchemist, nullptr);
    alchemist->m_combat.SetDefenseMask(0);
    Frames(20);
    ASSERT_EQ(alchemist->m_magic, 100);
    alchemist->UseSubWeapon(alchemist->m_subWeapon);
    Frames(1);
    EXPECT_EQ(alchemist->GetState(), PlagueOstrel::kStateVat);
    EXPECT_EQ(alchemist->m_magic, 40) << "the vat's 60 paid";
    const float floorHeight = alchemist->GetPosition().y;  // where he stands on the floor
    bool stood = false;
    for (int frame = 0; frame < 90 && !stood; ++frame) {
        Frames(1);
        const PlagueVat* vat = alchemist->m_bombManager.GetVat();
        stood = vat && alchemist->IsGrounded() && alchemist->GetPosition().y > floorHeight + 0.5f &&
                std::fabs(alchemist->GetPosition().x - vat->GetPosition().x) < 2.0f;
    }
    EXPECT_TRUE(stood) << "the hero at y " << alchemist->GetPosition().y;

    // The smoke bomb's cloud hides him while he stands in it.
    slot.rPlayerEquipment[4] = 91;
    Frames(120);
    alchemist->m_magic = 100;
    alchemist->m_bMagicExhausted = 0;
    alchemist->m_smokeCoverTimer = 0.0f;
    alchemist->UseSubWeapon(alchemist->m_subWeapon);
    bool hidden = false;
    for (int frame = 0; frame < 400 && !hidden; ++frame) {
        // After the throw he walks and hops after the cloud, which drifts above his head (short of the pit).
        alchemist->m_forcedInput[Player::kForcedRight] = frame > 30 && alchemist->GetPosition().x < kPitLeft - 4.0f;
        alchemist->m_forcedInput[Player::kForcedButtonA] = frame > 30 && frame % 40 < 12;
        Frames(1);
        hidden = alchemist->m_smokeCoverTimer > 0.0f;
    }
    alchemist->m_forcedInput[Player::kForcedRight] = alchemist->m_forcedInput[Player::kForcedButtonA] = 0;
    EXPECT_TRUE(hidden) << "the hero at x " << alchemist->GetPosition().x;
    slot = saved;
}

}  // namespace hero_gym_test
