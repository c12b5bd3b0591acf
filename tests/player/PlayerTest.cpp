/*
 * Tests the core of the player: what he takes from the campaign slot and the level node when made,
 * how a frame advances him, how input is read, and how he takes his place among the active
 * players. Mode, slot and session are set before Make, because the player reads them while he is
 * built. After that the tests write single fields, step frames and read the result. Press feeds
 * the controller one step at a time, so the same button given twice is first pressed and then
 * held.
 */
#include "player/Player.h"

#include "stage/ConsoleCommand.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "player/PlayerFixture.h"
#include "player/PlayerStateTable.h"
#include "qzConsole.h"
#include "qzHashString.h"
#include "qzMain.h"
#include "qzRenderDevice.h"
#include "qzPhysicsUtils.h"
#include "qzSpawnPoint.h"
#include "qzTextComponent.h"

using namespace player_test;

TEST_F(PlayerTest, HealthComesFromTheCampaignAndItsUpgrades) {
    struct Row {
        uint32_t playerType, healthUpgrades, magicUpgrades, cycles;
        int32_t mode;
        float maxHealth;
        uint8_t maxMagic;
        uint32_t money;
    };
    // An upgrade adds 2 health, so two of them turn 8 into 12, and a magic upgrade adds 10 to 30.
    // The cap of 20 does not bind the new-game-plus product, which reaches 91. Battle starts with
    // an empty purse, while Battleground keeps the slot's 500 but gives 1 health.
    const Row rows[] = {
        {0, 0, 0, 0, kGameStateMode_Stage, 8.0f, 30, 500},
        {3, 3, 0, 0, kGameStateMode_Stage, 18.0f, 30, 500},
        {3, 10, 0, 0, kGameStateMode_Stage, 20.0f, 30, 500},  // capped
        {2, 2, 1, 1, kGameStateMode_Stage, 91.0f, 40, 500},   // (8 + 4 + 2) x 6.5 in new-game-plus
        {2, 2, 1, 0, kGameStateMode_Stage, 12.0f, 40, 500},
        {0, 5, 2, 0, kGameStateMode_Battle, 8.0f, 30, 0},     // a versus fighter ignores the slot
        {0, 5, 2, 0, kGameStateMode_Battleground, 1.0f, 30, 500},
    };
    for (const Row& row : rows) {
        UseMode(row.mode);
        slot().uPlayerType = row.playerType;
        slot().uPlayerHealthUpgrade = row.healthUpgrades;
        slot().uPlayerMagicUpgrade = row.magicUpgrades;
        slot().uGameCompleteCount = row.cycles;
        slot().uPlayerMoney = 500;
        Player* player = Make();
        EXPECT_FLOAT_EQ(player->m_combat.m_maxHealth, row.maxHealth) << "type " << row.playerType << " mode " << row.mode;
        EXPECT_FLOAT_EQ(player->m_combat.m_health, row.maxHealth);
        EXPECT_EQ(player->m_maxMagic, row.maxMagic) << "type " << row.playerType << " mode " << row.mode;
        EXPECT_EQ(player->m_magic, player->m_maxMagic);
        EXPECT_EQ(player->m_money, row.money);
    }
}

TEST_F(PlayerTest, TownAndEncounterPlayersSortAboveAndMakeTheWorldReady) {
    const struct {
        int32_t mode;
        int32_t sortLayer;
        uint8_t ready;
    } rows[] = {{kGameStateMode_Stage, 31, 0},
                {kGameStateMode_Event, 29, 1},
                {kGameStateMode_Encounter, 29, 1},
                {kGameStateMode_Battleground, 30, 0}};
    for (const auto& row : rows) {
        // The world exists before the player is made, since the making of the player is what sets
        // its ready flag.
        tqWorld world(nullptr, 0);
        UseMode(row.mode);
        EXPECT_EQ(Make()->m_sortLayer, row.sortLayer) << "mode " << row.mode;
        EXPECT_EQ(world.m_bPlayerReady, row.ready) << "mode " << row.mode;
        // The environment goes while this row's world is still alive, and the next row starts with
        // a fresh one.
        DeleteEnv();
    }
}

TEST_F(PlayerTest, LevelNodeChoosesThePlayerIndexBeforePlayerZeroTakesTheConsoleCommands) {
    // Walks the console's linked list for the setgold command whose context is this player. The
    // cast gives null for commands of another class, which are skipped.
    const auto ownsCommands = [](const Player* player) {
        for (const qzConsoleCommand* c = qzConsole::GetCommands(); c; c = c->m_next) {
            const auto* owned = dynamic_cast<const ConsoleCommand*>(c);
            if (c->m_hash == qzHashString("setgold") && owned && owned->m_context == player) return true;
        }
        return false;
    };
    const struct {
        // A number in the node replaces the index given to Make, and one out of range, such as 7,
        // becomes 0. The first two rows show the order: made as 1 but resolved to 0 owns the
        // commands, made as 0 but resolved to 2 does not.
        const char* value;
        int32_t made, index;
    } rows[] = {{"7", 1, 0}, {"2", 0, 2}, {nullptr, 1, 1}, {nullptr, 0, 0}};
    for (const auto& row : rows) {
        const qzLevelProperty properties[] = {{qzHashString("PLAYERNUM"), row.value}};
        qzSpawnPoint node;
        node.m_properties = properties;
        // The array has one entry even without a value; a count of 0 keeps that entry from being
        // read.
        node.m_propertyCount = row.value ? 1 : 0;
        const Player* player = Make(&node, row.made);
        EXPECT_EQ(player->m_playerIndex, row.index) << (row.value ? row.value : "no property");
        EXPECT_EQ(ownsCommands(player), row.index == 0) << (row.value ? row.value : "no property") << " made " << row.made;
    }
}

TEST_F(PlayerTest, KillIfCinemaBuildsNothingInACinematic) {
    const qzLevelProperty properties[] = {{qzHashString("killIfCinema"), "TRUE"}};
    qzSpawnPoint node;
    node.m_properties = properties;
    node.m_propertyCount = 1;

    Player* kept = Make(&node);
    // The qualified call asks the entity itself, whatever Player answers under the same name.
    EXPECT_FALSE(kept->qzEntity::IsDead()) << "outside a cinematic the property does nothing";
    UseMode(kGameStateMode_Cinematic);
    Player* gone = Make(&node);
    EXPECT_TRUE(gone->qzEntity::IsDead());
    EXPECT_EQ(gone->GetBody(), nullptr);
    EXPECT_EQ(gone->GetAnim(), nullptr);
    // This player has no body and no animation, so an update that went on into the player's own
    // steps would use null pointers.
    gone->Update(kFrame);  // only the entity's own update runs
    m_env->AddPlayer(gone, true);
    EXPECT_EQ(m_env->m_playerCount, 0) << "the environment takes no dead hero";
    m_players.clear();  // destroyed cleanly (the sanitizer run checks the half-built members)
}

TEST_F(PlayerTest, OwnedControllerRestoresVsyncAndUpdateLockOnDestruction) {
    UseMode(kGameStateMode_Battleground);
    Player* player = Make();
    ASSERT_EQ(player->m_ownsController, 1);
    ASSERT_NE(player->m_pController, nullptr);
    // Both settings are moved away from the values expected at the end, so the checks prove that
    // the destructor restored them.
    qzRenderDevice::Get()->SetVsync(false);
    qzApp::Get().m_updateLock = 2.0f;
    m_players.clear();
    EXPECT_TRUE(qzRenderDevice::Get()->GetVsync());
    EXPECT_EQ(qzApp::Get().m_updateLock, 0.0f);
}

TEST_F(PlayerTest, HitShakeFreezesTheFrameButNotTheShake) {
    Player* player = Make();
    SetGrounded(player, true);
    // Two ordinary frames first, so that the state and the animation are running and a frame with
    // a dt of 0 can be told from one that advances them.
    Frame(player);
    Frame(player);
    const float timeInState = player->GetTimeInState();
    const float sequenceTime = player->GetAnim()->GetSequenceTime();
    player->m_hitShakeTimer = 0.5f;
    player->m_flashTimer = 0.5f;
    player->m_invincibleTimer = 1.0f;
    Frame(player, {}, 0.1f);
    EXPECT_FLOAT_EQ(player->m_hitShakeTimer, 0.4f) << "the shake advances with the real dt";
    EXPECT_FLOAT_EQ(player->m_flashTimer, 0.4f);
    EXPECT_EQ(player->GetTimeInState(), timeInState) << "the state machine ran with dt 0";
    EXPECT_EQ(player->GetAnim()->GetSequenceTime(), sequenceTime) << "the components ran with dt 0";
    EXPECT_EQ(player->m_invincibleTimer, 1.0f) << "the control step ran with dt 0";
}

TEST_F(PlayerTest, HurtBlinkTogglesEveryThirtiethAndEndsVisible) {
    Player* player = Make();
    // A time of 0.25 s is 15 frames, and a thirtieth is 2. The sprite is hidden for two frames and
    // shown for two, and from the 15th frame on it stays visible because the timer has run out.
    player->m_hurtTimer = 0.25f;
    std::vector<bool> shown;
    for (int i = 0; i < 20; ++i) {
        Frame(player);
        shown.push_back(player->GetAnim()->m_visible != 0);
    }
    const std::vector<bool> expected = {false, false, true, true, false, false, true, true, false, false,
                                        true,  true,  false, false, true,  true, true, true, true, true};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(player->m_hurtTimer, 0.0f);
}

TEST_F(PlayerTest, HazardContactHurtsFromItsSideOrKillsAtNoHealth) {
    struct Row {
        int side;  // 0 bottom, 1 top, 2 left, 3 right
        uint32_t word;
        float health;
        int32_t state;
        float kx, ky;
    };
    // The bit 0x80 marks a hazard and the knock points away from the touched side, so a hazard
    // below pushes up. In 0x4084 the extra bits 0x4000 and 0x4 change nothing, while the bit 0x1
    // in 0x81 cancels the hazard. Without health the result is state 20 and no knock.
    const Row rows[] = {
        {0, 0x80, 5.0f, 13, 0.0f, 1.0f},  {1, 0x80, 5.0f, 13, 0.0f, -1.0f}, {2, 0x80, 5.0f, 13, 1.0f, 0.0f},
        {3, 0x80, 5.0f, 13, -1.0f, 0.0f}, {0, 0x80, 0.0f, 20, 0.0f, 0.0f},  {0, 0x4084, 5.0f, 13, 0.0f, 1.0f},
        {0, 0x81, 5.0f, 0, 0.0f, 0.0f},  // a solid bit beside the hazard bit: no hazard
    };
    for (const Row& row : rows) {
        Player* player = Make();
        SetGrounded(player, true);
        Frame(player);
        player->m_combat.m_health = row.health;
        qzPhysicsCharacter* body = player->GetBody();
        // The order has to match the side numbers in Row, since the side is used as the index.
        uint32_t* words[] = {&body->m_touchedCategoriesDown, &body->m_touchedCategoriesUp,
                             &body->m_touchedCategoriesLeft, &body->m_touchedCategoriesRight};
        *words[row.side] = row.word;
        Frame(player);
        EXPECT_EQ(player->GetState(), row.state) << "side " << row.side << " word " << row.word;
        if (row.state == 13) {
            EXPECT_EQ(player->m_knockVelocity.x, row.kx) << "side " << row.side;
            EXPECT_EQ(player->m_knockVelocity.y, row.ky) << "side " << row.side;
        }
    }
}

TEST_F(PlayerTest, ForcedInputAnswersWithInputOffButHeldDoesNot) {
    Player* player = Make();
    player->SetInputEnabled(false);
    Press(0, {kA});
    EXPECT_FALSE(player->IsButtonAPressed()) << "the controller is not read with input off";
    player->m_forcedInput[Player::kForcedButtonA] = 1;
    EXPECT_TRUE(player->IsButtonAPressed());
    EXPECT_FALSE(player->IsButtonAHeld());

    // The button is let go first. Otherwise the next press would continue the one made while input
    // was off and would not count as new.
    Press(0, {});
    player->SetInputEnabled(true);
    EXPECT_FALSE(player->IsButtonAPressed()) << "enabling input clears the forced block";
    Press(0, {kA});
    EXPECT_TRUE(player->IsButtonAPressed());
    EXPECT_FALSE(player->IsButtonAHeld()) << "no down time on the frame of the press";
    Press(0, {kA});
    EXPECT_FALSE(player->IsButtonAPressed());
    EXPECT_TRUE(player->IsButtonAHeld());
}

TEST_F(PlayerTest, RelicButtonTypeDecidesWhatButtonCDoes) {
    Player* player = Make();
    player->m_relicInputType = 0;
    Press(0, {kC});
    EXPECT_TRUE(player->IsButtonBPressed()) << "type 0: C doubles as B";
    EXPECT_FALSE(player->IsRelicPressed());
    player->m_relicInputType = 1;
    // The controller has not moved since the last check; the same press is simply read differently
    // under type 1.
    EXPECT_FALSE(player->IsButtonBPressed());
    EXPECT_TRUE(player->IsRelicPressed());

    player->m_relicInputType = 0;
    // Up goes down one step earlier, so that it is already held when B is newly pressed.
    Press(0, {kUp});
    Press(0, {kUp, kB});
    EXPECT_TRUE(player->IsRelicPressed()) << "type 0: up held and B pressed";

    player->m_mirrorControls = 1;
    Press(0, {kLeft});
    // Directions count as held on the very step of the press, unlike button A, which needs a step
    // with down time first.
    EXPECT_TRUE(player->IsRightHeld());
    EXPECT_TRUE(player->IsRightPressed());
    EXPECT_FALSE(player->IsLeftHeld());
}

TEST_F(PlayerTest, InteractNeedsTheStateFlagAndIsRefusedAtAVat) {
    Player* player = Make();
    player->m_stateFlags = kStateFlagInteract;
    player->m_canInteract = 1;
    const struct {
        int32_t type;
        bool answer;
    } rows[] = {{OBJECTTYPE_PLAGUE_VAT, false}, {OBJECTTYPE_CHEST, true}};
    for (const auto& row : rows) {
        player->m_interactType = row.type;
        // Releasing up between the rows makes the press in each row a new one.
        Press(0, {});
        Press(0, {kUp});
        EXPECT_EQ(player->IsInteractPressed(), row.answer) << "type " << row.type;
    }
    // Up is still pressed and the chest still set, so the missing state flag alone makes the
    // answer false.
    player->m_stateFlags = 0;
    EXPECT_FALSE(player->IsInteractPressed());
}

TEST_F(PlayerTest, DeactivatingKeepsTheActiveListPacked) {
    Player* players[3] = {Make(nullptr, 0), Make(nullptr, 1), Make(nullptr, 2)};
    for (Player* p : players) p->Activate();
    ASSERT_EQ(m_env->m_activePlayerCount, 3);
    EXPECT_EQ(ProximityDisplacerListener::GetList().GetSize(), 3u);
    EXPECT_EQ(m_camera->GetFollowSpeed(), 18.0f);

    players[0]->Deactivate();
    EXPECT_EQ(m_env->m_activePlayerCount, 2);
    // The last entry moves into the gap, so players 0, 1, 2 become 2, 1. There are no holes in the
    // list, but its order is not kept, and a player who comes back goes to the end.
    EXPECT_EQ(m_env->m_pActivePlayer[0], players[2]);
    EXPECT_EQ(m_env->m_pActivePlayer[1], players[1]);
    EXPECT_EQ(m_env->m_pActivePlayer[2], nullptr);
    EXPECT_FALSE(players[0]->IsActive());
    EXPECT_EQ(players[0]->m_inactiveFlag, 1);
    EXPECT_EQ(ProximityDisplacerListener::GetList().GetSize(), 2u);

    players[0]->Activate();
    players[0]->Activate();
    EXPECT_EQ(m_env->m_activePlayerCount, 3) << "a second activation adds nothing";
    EXPECT_EQ(m_env->m_pActivePlayer[2], players[0]);
}

TEST_F(PlayerTest, AFifthActivationLeavesThePlayerInactive) {
    for (int32_t i = 0; i < 4; ++i) Make(nullptr, i)->Activate();
    // The list has four entries, all taken by now. The index repeats 0 because the place in the
    // list, not the index, is what runs out.
    Player* fifth = Make(nullptr, 0);
    fifth->Activate();
    EXPECT_EQ(m_env->m_activePlayerCount, 4);
    EXPECT_FALSE(fifth->IsActive()) << "no entry holds it, so it must not count as active";
    EXPECT_FALSE(fifth->m_proximity.IsListed());
}

TEST_F(PlayerTest, RecordedSettingsAreTakenOnlyWhenValid) {
    Player* player = Make();
    const struct {
        // The rows build on each other: a value outside 0 to 25 leaves the one before it, which is
        // why 26, -1 and 1000 all read 25. The final 0 shows that the lower end is valid.
        int32_t value, subWeapon;
    } rows[] = {{3, 3}, {25, 25}, {26, 25}, {-1, 25}, {1000, 25}, {0, 0}};
    for (const auto& row : rows) {
        Player::ApplyRecordedSetting(player, 5, row.value);
        EXPECT_EQ(player->m_subWeapon, row.subWeapon) << "value " << row.value;
    }
    player->m_maxMagic = 40;
    // Setting the armour also fills the magic up to its maximum, here 40.
    Player::ApplyRecordedSetting(player, 7, 3);
    EXPECT_EQ(player->m_armour, 3);
    EXPECT_EQ(player->m_magic, 40);
    Player::ApplyRecordedSetting(player, 10, 2);
    // The value 2 is stored as 1.
    EXPECT_EQ(player->m_relicInputType, 1);
    // Sets the maximum along with the current magic, so 12 also lowers the maximum from 40.
    Player::ApplyRecordedSetting(player, 6, 12);
    EXPECT_EQ(player->m_magic, 12);
    EXPECT_EQ(player->m_maxMagic, 12);
}

TEST_F(PlayerTest, VulnerabilityHasSixConditions) {
    Player* player = Make();
    EXPECT_TRUE(player->IsVulnerable());
    // The conditions are switched on one at a time and off again, so each refusal has a single
    // cause.
    player->m_hurtTimer = 0.1f;
    EXPECT_FALSE(player->IsVulnerable());
    player->m_hurtTimer = 0.0f;
    player->m_invincibleTimer = 0.1f;
    EXPECT_FALSE(player->IsVulnerable());
    player->m_invincibleTimer = 0.0f;
    player->m_stateFlags = kStateFlagInvulnerable;
    EXPECT_FALSE(player->IsVulnerable());
    player->m_stateFlags = 0;
    player->m_combat.m_bIgnoreHits = 1;
    EXPECT_FALSE(player->IsVulnerable());
    player->m_combat.m_bIgnoreHits = 0;
    m_env->m_bSuppressDeathCheck = 1;
    EXPECT_FALSE(player->IsVulnerable());
    m_env->m_bSuppressDeathCheck = 0;
    SessionManager::Get()->SetNameCode(169, true);
    EXPECT_FALSE(player->IsVulnerable());
}

TEST_F(PlayerTest, CoopLabelNamesThePlayerAndShowsWhileProtected) {
    Player* first = Make(nullptr, 0);
    Player* second = Make(nullptr, 1);
    ASSERT_NE(second->m_pLabel, nullptr);
    EXPECT_STREQ(first->m_pLabel->m_renderObject.GetText(), "P1 %s%") << "only the number is filled in";
    EXPECT_STREQ(second->m_pLabel->m_renderObject.GetText(), "P2 %s%");
    EXPECT_FALSE(second->m_pLabel->IsVisible());

    second->Activate();
    // At 60 frames a second this is 2.4 frames: about 0.007 s are left after the second, and the
    // third takes the timer below zero.
    second->m_coopInvulnTimer = 0.04f;
    SetGrounded(second, true);
    for (int i = 0; i < 2; ++i) {
        Frame(second);
        EXPECT_TRUE(second->m_pLabel->IsVisible()) << "frame " << i;
        EXPECT_TRUE(second->m_pCoopArrow->m_visible) << "frame " << i;
    }
    Frame(second);
    EXPECT_LE(second->m_coopInvulnTimer, 0.0f);
    EXPECT_FALSE(second->m_pLabel->IsVisible()) << "hidden in the frame the protection ends";
    EXPECT_FALSE(second->m_pCoopArrow->m_visible);
}

TEST_F(PlayerTest, AttackShapeCarriesTheOwningPlayer) {
    Player* player = Make(nullptr, 2);
    HitDesc desc;
    desc.damage = 2.0f;
    player->SetupAttackShape(desc, false);
    const uint32_t firstId = player->m_combat.GetAttackHitInfo().attackId;
    EXPECT_EQ(player->m_combat.GetAttackHitInfo().playerIndex, 2);
    EXPECT_FLOAT_EQ(player->m_combat.GetAttackHitInfo().desc.damage, 2.0f);
    // With true the shape keeps its attack id, so it still counts as the same attack; with false
    // it gets a new one and can hit the same target again.
    player->SetupAttackShape(desc, true);
    EXPECT_EQ(player->m_combat.GetAttackHitInfo().attackId, firstId) << "the kept id hits no target twice";
    player->SetupAttackShape(desc, false);
    EXPECT_NE(player->m_combat.GetAttackHitInfo().attackId, firstId);
    player->m_instantKill = 1;
    player->SetupAttackShape(desc, false);
    // The instant kill replaces the described damage of 2 with 50.
    EXPECT_FLOAT_EQ(player->m_combat.GetAttackHitInfo().desc.damage, 50.0f);

    Player* other = Make(nullptr, 0);
    player->m_attackHitMask = 0x10;
    other->m_combat.SetAttackMask(0x1);
    player->ApplyAttackOwner(&other->m_combat, true, true);
    EXPECT_EQ(other->m_combat.GetAttackPlayerIndex(), 2);
    // The mask is 0x10 from the player plus 0x2. The 0x1 set before is gone from the attack mask.
    EXPECT_EQ(other->m_combat.GetAttackMask(), 0x12u);
    EXPECT_EQ(other->m_combat.GetDefenseMask() & 0x1u, 0x1u);
}

TEST_F(PlayerTest, AFreshPlayerCarriesItsTeamMasks) {
    struct Row {
        int32_t mode, index;
        uint32_t attack, defence;
    };
    // The team 0xe, in a challenge plus the bits of the other players; own bit 0x40 << index.
    const Row rows[] = {{kGameStateMode_Stage, 0, 0xeu, 0x1u}, {kGameStateMode_Challenge, 1, 0x34eu, 0x81u}};
    for (const Row& row : rows) {
        UseMode(row.mode);
        Player* player = Make(nullptr, row.index);
        EXPECT_EQ(player->m_combat.GetAttackMask(), row.attack) << "mode " << row.mode;
        EXPECT_EQ(player->m_combat.GetDefenseMask(), row.defence) << "mode " << row.mode;
    }
}

TEST_F(PlayerTest, RoomChangeKeepsALadderClimberNearTheEntry) {
    const struct {
        float dx, dy;
        bool passThrough;
    } rows[] = {{1.5f, 4.7f, true}, {1.7f, 0.0f, false}, {0.0f, 4.9f, false}};
    std::unique_ptr<qzPhysicsComponent> ladder(qzPhysicsUtils::CreateBox(
        m_env->m_physicsWorld, qzVec3(0.5f, 20.0f, 0.5f), qzVec3(10.0f, 0.0f, 0.0f), nullptr, 0.0f, 0x40, true));
    for (const auto& row : rows) {
        Player* player = Make();
        // The ladder and the contact have to be in place before state 27 is entered, as the player
        // is to be climbing it.
        player->m_pLadder = ladder.get();
        player->m_ladderContact = 1;
        player->PlaceAt(qzVec3(10.0f, 10.0f, 0.0f));
        Enter(player, 27);
        ASSERT_EQ(player->GetState(), 27);
        player->SetVelocity(qzVec3(0.0f, 6.0f, 0.0f));
        m_env->m_leaderTarget = qzVec3(10.0f + row.dx, 10.0f + row.dy, 0.0f);
        m_env->m_transitionDir = qzVec3(0.0f, 1.0f, 0.0f);
        player->BeginRoomChange(true, 27, true);
        EXPECT_EQ(player->m_passThrough, row.passThrough ? 1 : 0) << "dx " << row.dx << " dy " << row.dy;
        EXPECT_EQ(player->m_stateMachine.m_requestPending, row.passThrough ? 0 : 1);
        if (!row.passThrough) {
            EXPECT_EQ(player->m_stateMachine.m_requestedState, 69);
        }
        EXPECT_EQ(player->m_resumeState, 27);
        // The speed of 6 is put aside for the length of the change, so the player does not drift
        // meanwhile, and EndRoomChange gives it back.
        EXPECT_EQ(player->GetVelocity().y, 0.0f);

        // Moved while the change is running, so that the safe position checked below must come
        // from where the player ends up and not from where he began.
        player->PlaceAt(qzVec3(12.0f, 20.0f, 0.0f));
        player->EndRoomChange();
        EXPECT_FLOAT_EQ(player->GetVelocity().y, 6.0f) << "the velocity comes back";
        EXPECT_FLOAT_EQ(player->m_lastSafePos.y, 20.0f);
    }
}
