/*
 * Puts heroes into hurt, death, revive, spawn, launch and stun states and checks health, velocity,
 * gravity, death counters and the controller light. Players come from Make or Coop, and a state is
 * usually applied by Enter, whose zero-length update takes the request without letting time pass.
 * Frame or RunUntilLeft then steps the hero, and frame counts become seconds through kFrame. Tests
 * that loop over rows destroy the row's player at the end, but the save slot, the session and the
 * light default outlive it, so a row that depends on them sets them itself.
 */
#include <cmath>

#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "player/PlayerFixture.h"
#include "player/PlayerUtil.h"

using namespace player_test;

namespace player_damage_states_test {

namespace {
// The hero's bank with the sequences the damage states play.
fixture::AnbRecipe DamageBank() {
    fixture::AnbRecipe recipe = HeroBank();
    for (const char* name :
         {"getHit", "getHitSpike", "getHitStraight", "death", "deathCrush", "deathFall", "stunned", "inGround"}) {
        fixture::AnbSequence s{name, {}, {}};
        // These frames have no properties, so unlike "idle" in HeroBank the added sequences carry
        // no world_collision rectangle.
        for (int i = 0; i < 3; ++i) s.frames.push_back({0, 0.05f, {}});
        recipe.sequences.push_back(s);
    }
    return recipe;
}

struct DamageStatesTest : PlayerTest {
    void SetUp() override {
        PlayerTest::SetUp();
        // PlayerTest::SetUp writes the plain HeroBank to this same path, so this write has to
        // follow it, and it has to come before a test makes its first player.
        m_folder->Write("player/TolvinOstrel.anb", fixture::WriteAnb(DamageBank()));
        // A revived player comes back through the co-op spawn, which shows the intro effects.
        WriteIntroEffectBanks();
    }
    // Co-op players at x = 0, 10, 20 ..., all in the environment's lists and active.
    std::vector<TestPlayer*> Coop(int32_t count) {
        // The session is set up before the players are built. Multiplayer is switched on whatever
        // the count, so these players are always co-op ones.
        SessionManager::Get()->m_playerCount = count;
        SessionManager::Get()->m_multiplayer = 1;
        std::vector<TestPlayer*> players;
        for (int32_t i = 0; i < count; ++i) {
            TestPlayer* p = Make(nullptr, i, kArmouredTuning, qzVec3(10.0f * float(i), 0.0f, 0.0f));
            m_env->AddPlayer(p, true);
            p->Activate();
            players.push_back(p);
        }
        return players;
    }
    // A partner standing on safe ground with room behind it (no level to test the floor against).
    static void StandSafe(Player* p, const qzVec3& at) {
        // Facing right puts "behind" on the side of lower x, so a spot behind the partner lies at
        // a smaller x than the given point.
        p->m_safeGround = 1;
        p->m_respawnCheckMode = 2;
        p->m_lastGroundPos = at;
        p->FaceRight();
    }
    // Runs frames until the state changes or the limit passes; answers the frames run.
    int RunUntilLeft(Player* p, int32_t state, int limit = 600) {
        // Steps with no buttons pressed. The result is 0 if the player is not in the state to
        // begin with, and equals the limit if it never leaves, so callers check the state as well.
        // The default of 600 frames is ten seconds.
        int frames = 0;
        while (p->GetState() == state && frames < limit) {
            Frame(p);
            ++frames;
        }
        return frames;
    }
};
}  // namespace

TEST_F(DamageStatesTest, SpikesTakeEightAndTheNextHazardKills) {
    struct Row {
        float health, expected;
    };
    // The loss is 8, but health stops at 0: 5 gives 0 and not -3, while 20 gives 12.
    for (const Row& row : {Row{8.0f, 0.0f}, Row{5.0f, 0.0f}, Row{20.0f, 12.0f}}) {
        TestPlayer* p = Make();
        p->m_combat.m_health = row.health;
        p->m_knockVelocity = qzVec3(0.0f, 1.0f, 0.0f);  // spikes below
        Enter(p, Player::kStateSpikeHurt);
        EXPECT_EQ(p->GetState(), Player::kStateSpikeHurt);
        EXPECT_FLOAT_EQ(p->m_combat.m_health, row.expected) << row.health;
        EXPECT_FLOAT_EQ(p->GetVelocity().y, 30.0f);
        m_players.clear();
    }

    // The second half starts from exactly 8 health, so the spikes leave the hero at 0 and the hurt
    // state still runs to its end. The killing is left to the next hazard.
    TestPlayer* p = Make();
    p->m_combat.m_health = 8.0f;
    p->m_knockVelocity = qzVec3(-1.0f, 0.0f, 0.0f);
    Enter(p, Player::kStateSpikeHurt);
    RunUntilLeft(p, Player::kStateSpikeHurt);
    // The timers are zeroed so that nothing left over from the spike hit can hold back the hazard
    // set below.
    p->m_hurtTimer = 0.0f;
    p->m_invincibleTimer = 0.0f;
    p->m_coopInvulnTimer = 0.0f;
    p->GetBody()->m_touchedCategoriesDown = 0x80;  // a hazard below
    p->UpdateControl(kFrame);
    EXPECT_EQ(p->m_stateMachine.m_requestedState, Player::kStateDeathLaunch);
}

TEST_F(DamageStatesTest, ReviveTakesHalfThePartnersHealthRoundedDown) {
    std::vector<TestPlayer*> players = Coop(2);
    Player* partner = players[0];
    Player* dead = players[1];
    // An odd health shows the rounding: half of 3 is 1.5, so 1 moves over, leaving the partner 2
    // and giving the dead player 1.
    partner->m_combat.m_health = 3.0f;
    StandSafe(partner, qzVec3(1.0f, 0.0f, 0.0f));
    Enter(dead, 24);
    EXPECT_FALSE(dead->IsActive());
    // The button goes to the dead player's own pad channel, because Frame presses on the index of
    // the player it is given.
    Frame(dead, {kA});
    EXPECT_FLOAT_EQ(partner->m_combat.m_health, 2.0f);
    EXPECT_FLOAT_EQ(dead->m_combat.m_health, 1.0f);
    EXPECT_TRUE(dead->IsActive());
    EXPECT_FLOAT_EQ(dead->m_lastGroundPos.x, 1.0f - 2.24f);  // behind the partner
    EXPECT_EQ(dead->m_stateMachine.m_requestedState, 33);
}

TEST_F(DamageStatesTest, ThirdPlayerIsRevivedByTheFirstOtherActivePlayer) {
    // 1 - index names no player for index 2: the partner is the first other active player.
    std::vector<TestPlayer*> players = Coop(3);
    // The two candidates have different health, so the numbers show who paid: 10 splits into 5 and
    // 5, and the 8 stays whole.
    players[0]->m_combat.m_health = 10.0f;
    players[1]->m_combat.m_health = 8.0f;
    Player* dead = players[2];
    StandSafe(players[0], qzVec3(1.0f, 0.0f, 0.0f));
    Enter(dead, 24);
    Frame(dead, {kA});
    EXPECT_FLOAT_EQ(players[0]->m_combat.m_health, 5.0f);
    EXPECT_FLOAT_EQ(players[1]->m_combat.m_health, 8.0f);
    EXPECT_FLOAT_EQ(dead->m_combat.m_health, 5.0f);
}

TEST_F(DamageStatesTest, RefusalBuzzPlaysAtMostOncePerInterval) {
    std::vector<TestPlayer*> players = Coop(2);
    Player* dead = players[1];
    // StandSafe is not called for the partner here, so the presses are refused and the player
    // stays in state 24.
    Enter(dead, 24);
    std::vector<int> buzzes;
    float last = dead->m_reviveBuzzTimer;
    for (int frame = 0; frame < 120; ++frame) {  // two seconds of pressing every other frame
        // The button is released on odd frames so that each even frame is a fresh press and not a
        // held one.
        if (frame % 2 == 0) Frame(dead, {kA});
        else Frame(dead);
        // The timer only rises when a buzz restarts it. With 0.8 seconds being 48 frames, buzzes
        // fall near frames 0, 48 and 96, and a fourth would come after the 120 frames.
        if (dead->m_reviveBuzzTimer > last) buzzes.push_back(frame);
        last = dead->m_reviveBuzzTimer;
    }
    ASSERT_EQ(buzzes.size(), 3u);
    for (size_t i = 1; i < buzzes.size(); ++i) EXPECT_GE(float(buzzes[i] - buzzes[i - 1]) * kFrame, 0.8f - 1e-4f);
    EXPECT_EQ(dead->GetState(), 24);
}

TEST_F(DamageStatesTest, PitDeathWaitsLessAfterAnotherDeath) {
    struct Row {
        int32_t before;
        float wait;
    };
    for (const Row& row : {Row{18, 0.3f}, Row{0, 0.85f}}) {
        TestPlayer* p = Make();
        // A before of 0 means no earlier death state. Coming from state 18 the wait is 0.3
        // seconds, or 18 frames; otherwise it is 0.85, or 51 frames.
        if (row.before != 0) Enter(p, row.before);
        Enter(p, 19);
        const int frames = RunUntilLeft(p, 19);
        EXPECT_EQ(p->GetState(), 22) << row.before;
        EXPECT_NEAR(float(frames) * kFrame, row.wait, 1.5f * kFrame) << row.before;
        m_players.clear();
    }
}

TEST_F(DamageStatesTest, ScriptedDeathIsNotCountedInTheSlot) {
    struct Row {
        uint8_t forced;
        uint64_t counted;
    };
    for (const Row& row : {Row{1, 0}, Row{0, 1}}) {
        // Both counters live outside the player, so they are zeroed for each row; otherwise the
        // first row could affect the second.
        slot().uDeathCount = 0;
        SessionManager::Get()->m_stageRecords[0].m_deaths = 0;
        TestPlayer* p = Make();
        p->m_forceHits = row.forced;
        Enter(p, 22);
        EXPECT_EQ(slot().uDeathCount, row.counted) << int(row.forced);
        EXPECT_EQ(uint64_t(SessionManager::Get()->m_stageRecords[0].m_deaths), row.counted);
        m_players.clear();
    }
}

TEST_F(DamageStatesTest, SpawnEndsAfterSixUpdates) {
    TestPlayer* p = Make();
    // Gravity is zeroed first so that the check at the second update can only pass if the state
    // has put the player's own value back.
    p->SetGravityY(0.0f);
    Enter(p, 29);  // the entering update is the first
    int updates = 1;
    while (p->GetState() == 29 && updates < 60) {
        Frame(p);
        ++updates;
        if (updates == 2) {
            EXPECT_FLOAT_EQ(p->GetBody()->m_gravity.y, p->m_gravity);
        }
    }
    EXPECT_EQ(updates, 6);
    EXPECT_EQ(p->m_stateMachine.m_prevState, 29);
}

TEST_F(DamageStatesTest, PitRespawnCostsEightAndEndsAfterItsHold) {
    TestPlayer* p = Make();
    p->m_combat.m_health = 20.0f;
    Enter(p, 3);
    EXPECT_FLOAT_EQ(p->m_combat.m_health, 12.0f);
    Frame(p);
    EXPECT_FLOAT_EQ(p->GetVelocity().y, 0.0f);
    EXPECT_FLOAT_EQ(p->GetBody()->m_gravity.y, 0.0f);
    // The Frame call above already spent one frame of the hold and is not in this count; the
    // tolerance of one and a half frames covers it.
    const int frames = RunUntilLeft(p, 3);
    EXPECT_NE(p->GetState(), 3);
    EXPECT_NEAR(float(frames) * kFrame, 1.0f, 1.5f * kFrame);
    EXPECT_FLOAT_EQ(p->GetBody()->m_gravity.y, p->m_gravity);
}

TEST_F(DamageStatesTest, LaunchArcsToTheRequestersTarget) {
    TestPlayer* p = Make();
    const qzVec3 from = p->GetPosition();
    const qzVec3 target = from + qzVec3(6.0f, 3.0f, 0.0f);
    p->RequestLaunch(target);
    // A zero-length update enters the state without moving the hero, so the velocity read below is
    // the launch velocity itself.
    p->m_stateMachine.Update(0.0f);
    ASSERT_EQ(p->GetState(), 11);
    const qzVec3 v = p->GetVelocity();
    ASSERT_GT(v.x, 0.0f);
    const float g = p->GetBody()->m_gravity.y;
    EXPECT_FLOAT_EQ(g, 0.65f * p->m_gravity);
    // Checks the arc by its formula: t is the time needed to cover the 6 units across, and the
    // height reached at t must be the target's 3. The assertion on v.x above also keeps this
    // division from being by zero.
    const float t = 6.0f / v.x;
    EXPECT_NEAR(v.y * t + 0.5f * g * t * t, 3.0f, 0.05f);
}

TEST_F(DamageStatesTest, StunShortensOnlyWithAlternatingInputs) {
    TestPlayer* p = Make();
    Enter(p, 14);
    p->GetAnim()->Play("stunned", -1, 1.0f, true);  // already down
    const float before = p->m_stunTimer;
    Frame(p, {kLeft});
    Frame(p, {});
    Frame(p, {kLeft});  // the same input again: nothing
    // Three frames have passed but only the first press counted, so the timer has lost three frame
    // times plus one bonus of 0.1. The right press that follows adds the second bonus.
    EXPECT_NEAR(p->m_stunTimer, before - 3.0f * kFrame - 0.1f, 1e-4f);
    Frame(p, {kRight});
    EXPECT_NEAR(p->m_stunTimer, before - 4.0f * kFrame - 0.2f, 1e-4f);
    EXPECT_EQ(p->m_lastMashInput, 0);
}

TEST_F(DamageStatesTest, PitDeathFadesTheControllerLightToRedUntilThePlayerLivesAgain) {
    for (const bool suppressed : {false, true}) {
        TestPlayer* p = Make();
        ASSERT_NE(p->m_pController, nullptr);
        const uint32_t channel = uint32_t(p->m_pController->m_channel);
        ControllerLight::SetDefault(0xff00ff00u);
        m_env->m_bSuppressDeathCheck = suppressed ? 1 : 0;
        Enter(p, 19);
        EXPECT_EQ(p->m_deathLightOn, suppressed ? 0 : 1);
        // The light the pad showed at death (no lighting device here to report one).
        p->m_chromaColour = 0xff204080u;  // red 0x80, green 0x40, blue 0x20
        // Thirty frames are half of the one-second fade, so each channel is midway: red goes from
        // 128 to about 191.5, green from 64 to 32 and blue from 32 to 16. Red sits in the lowest
        // byte.
        for (int i = 0; i < 30; ++i) Frame(p);
        const uint32_t half = ControllerLight::GetChannelColour(channel);
        if (suppressed) {
            EXPECT_EQ(half, 0xff00ff00u) << "no death, no fade";
        } else {
            EXPECT_NEAR(double(half & 0xffu), 0x80 + (255 - 0x80) * 0.5, 3.0);
            EXPECT_NEAR(double((half >> 8) & 0xffu), 0x40 * 0.5, 3.0);
            EXPECT_NEAR(double((half >> 16) & 0xffu), 0x20 * 0.5, 3.0);
            // Forty more frames make 70, past the 60 of the fade, so this also shows that the
            // colour stays at full red.
            for (int i = 0; i < 40; ++i) Frame(p);
            EXPECT_EQ(ControllerLight::GetChannelColour(channel), 0xff0000ffu) << "full red after a second";
            Enter(p, 0);
            Frame(p);
            EXPECT_EQ(ControllerLight::GetChannelColour(channel), 0xff00ff00u) << "the default once alive";
            EXPECT_EQ(p->m_deathLightOn, 0);
        }
        m_players.clear();
    }
}

}  // namespace player_damage_states_test
