// The death tally on the interface rig: the counters it keeps, the checkpoint track and the walk back along it,
// the lost bags' lines, the challenge end and the way out.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frontend/DeathTallyEnv.h"
#include "frontend/DeathTallyLootRow.h"
#include "hud/InterfaceRig.h"
#include "save/SessionFields.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzTextComponent.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"
#include "support/qzStateRequest.h"

namespace death_tally_env_test {

// The part of a checkpoint record these tests fill in. By default a checkpoint is lit and neither
// broken nor unbreakable, so a row needs to give only its order.
struct Checkpoint {
    int32_t order;
    uint8_t broken = 0;
    uint8_t unbreakable = 0;
    uint8_t lit = 1;
};

// The tally reads the shared session and the world manager's states, so the fixture saves each
// field it touches, starts from a one-player game without checkpoints or bags, and puts everything
// back afterwards.
class DeathTallyRig : public PaletteInterfaceRig {
protected:
    void SetUp() override {
        PaletteInterfaceRig::SetUp();
        SessionManager* s = SessionManager::Get();
        std::memcpy(m_savedCheckpoints, s->m_checkpoints, sizeof(m_savedCheckpoints));
        m_savedCount = s->m_checkpointValue;
        m_savedRespawn = s->m_respawn;
        m_savedPlayers = s->m_playerCount;
        std::memcpy(m_savedTypes, s->m_playerTypes, sizeof(m_savedTypes));
        m_savedCoop = s->m_multiplayer;
        m_savedBags = s->m_savedMoneyBags;
        m_savedExit = s->m_stageExitKind;
        m_savedCodesActive = s->m_nameCodesActive;
        std::memcpy(m_savedCodes, s->m_nameCodes, sizeof(m_savedCodes));
        m_savedState = qzWorldManager::s_currentState;
        m_savedPrevious = qzWorldManager::s_previousState;
        qzWorldManager::s_currentState = GAMESTATE_MENU_DEATHTALLY;
        // The stage the player died in, and where the tally is expected to lead back to under exit
        // kind 2.
        qzWorldManager::s_previousState = GAMESTATE_PLAINS;
        qzWorldManager::s_pendingState = qzWorldManager::kNoState;
        std::memset(s->m_checkpoints, 0, sizeof(s->m_checkpoints));
        s->m_checkpointValue = 0;
        s->m_respawn = RespawnRecord();
        s->m_playerCount = 1;
        std::memset(s->m_playerTypes, 0, sizeof(s->m_playerTypes));
        s->m_multiplayer = 0;
        s->m_savedMoneyBags.clear();
        s->m_stageExitKind = 2;
    }
    void TearDown() override {
        // The tally goes first, while the session it was built on still holds the test's values.
        m_env.reset();
        DropStateRequest();
        qzWorldManager::s_currentState = m_savedState;
        qzWorldManager::s_previousState = m_savedPrevious;
        SessionManager* s = SessionManager::Get();
        std::memcpy(s->m_checkpoints, m_savedCheckpoints, sizeof(m_savedCheckpoints));
        s->m_checkpointValue = m_savedCount;
        s->m_respawn = m_savedRespawn;
        s->m_playerCount = m_savedPlayers;
        std::memcpy(s->m_playerTypes, m_savedTypes, sizeof(m_savedTypes));
        s->m_multiplayer = m_savedCoop;
        s->m_savedMoneyBags = m_savedBags;
        s->m_stageExitKind = m_savedExit;
        s->m_nameCodesActive = m_savedCodesActive;
        std::memcpy(s->m_nameCodes, m_savedCodes, sizeof(m_savedCodes));
        PaletteInterfaceRig::TearDown();
    }

    // The session's table holds these records in this order; progress is the checkpoint built last.
    static void Track(const std::vector<Checkpoint>& records, int32_t activated, int32_t progress) {
        // Writes straight into the raw records: the order as four bytes at offset 4, then one byte
        // each for broken, unbreakable and lit at 8, 9 and 10. Records beyond the given ones are
        // not cleared.
        SessionManager* s = SessionManager::Get();
        for (size_t i = 0; i < records.size(); ++i) {
            uint8_t* r = s->m_checkpoints[i];
            std::memcpy(r + 4, &records[i].order, 4);
            r[8] = records[i].broken;
            r[9] = records[i].unbreakable;
            r[10] = records[i].lit;
        }
        s->m_checkpointValue = int32_t(records.size());
        // An activated value of 0 stands for no checkpoint reached: the respawn record is marked
        // unset and its order becomes -1.
        s->m_respawn.m_set = activated > 0 ? 1 : 0;
        s->m_respawn.m_order = activated > 0 ? activated : -1;
        SessionFields::ProgressCheckpoint(*s) = progress;
    }
    static void LoseBag(int32_t owner, int32_t amount) {
        SavedMoneyBag bag;
        bag.m_owner = owner;
        bag.m_amount = amount;
        SessionManager::Get()->m_savedMoneyBags.push_back(bag);
    }
    // The session must be set up before this call, as the tally counts the death and lays out its
    // track while being built. When opening several in one test, reset m_env first: the assignment
    // destroys the old tally only after the new one is built.
    DeathTallyEnv& Open() {
        m_env = std::make_unique<DeathTallyEnv>();
        return *m_env;
    }
    void Run(float seconds) {
        // The half step rounds the time to the nearest whole number of steps. 0.2 s gives 12 of
        // them; comparing t alone could add a thirteenth through rounding errors in the sum.
        for (float t = 0.0f; t + kStep * 0.5f < seconds; t += kStep) {
            Input({});
            m_env->Update(kStep);
        }
    }
    // The sprites of the track bank playing the sequence.
    std::vector<const qzAnimComponent*> Pieces(const char* bank, const char* sequence) const {
        std::vector<const qzAnimComponent*> found;
        for (const qzListNode<qzComponent>* node = m_env->GetComponents().GetHead(); node; node = node->next) {
            // The list holds components of several kinds, so the type is checked before the cast.
            if (!node->owner->IsType(qzAnimComponent::StaticTypeId())) continue;
            const auto* sprite = static_cast<const qzAnimComponent*>(node->owner);
            if (sprite->IsAnb(bank) && sprite->IsSequence(sequence)) found.push_back(sprite);
        }
        return found;
    }
    // A line counts as shown only when its bag, icon and amount are all visible.
    static bool Shown(const DeathTallyLootRow::Line& line) {
        return line.bag->m_visible && line.icon->m_visible && line.amount->IsVisible();
    }

    std::unique_ptr<DeathTallyEnv> m_env;
    uint8_t m_savedCheckpoints[SessionManager::kCheckpointRecords][SessionManager::kCheckpointRecordSize] = {};
    int32_t m_savedCount = 0;
    RespawnRecord m_savedRespawn;
    int32_t m_savedPlayers = 1;
    int32_t m_savedTypes[SessionManager::kPlayers] = {};
    uint8_t m_savedCoop = 0;
    std::vector<SavedMoneyBag> m_savedBags;
    int32_t m_savedExit = 0;
    uint8_t m_savedCodesActive = 1;
    uint8_t m_savedCodes[SessionManager::kNameCodeBytes] = {};
    int32_t m_savedState = 0;
    int32_t m_savedPrevious = 0;
};

using DeathTallyEnvTest = DeathTallyRig;

TEST_F(DeathTallyEnvTest, CountsTheDeathAndCapsTheMoney) {
    SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    record.uDeathScreenCount = 41;
    record.rStats[2] = 6;
    record.uPlayerMoney = 123456;
    DeathTallyEnv& env = Open();
    // No update has run yet, so both counters were raised while the tally was being built.
    EXPECT_EQ(record.uDeathScreenCount, 42u);
    EXPECT_EQ(record.rStats[2], 7u);
    // The text stops at 99999, although the slot holds 123456.
    EXPECT_STREQ(env.m_moneyText->m_renderObject.GetText(), " 99999");
    EXPECT_STREQ(env.m_playerName->m_renderObject.GetText(), "Tolvin Ostrel");
}

// Marker x is truncated to a 1/15 grid and set 0.01 short, so a place is matched within a grid step and 0.01.
TEST_F(DeathTallyEnvTest, HeroesWalkBackToTheirCheckpoint) {
    // One grid step of 0.0667 plus 0.011 allows for the truncation and for the 0.01 the marker is
    // set short.
    constexpr float kGrid = 1.0f / 15.0f + 0.011f;
    struct Case {
        const char* name;
        std::vector<Checkpoint> records;
        int32_t activated, progress;
        float fromX, toX;
        bool walks;
    };
    // Three checkpoints: x0 = -6.4, cells at -3.2, 0 and 3.2, the boss mark at 5.6.
    const std::vector<Checkpoint> three = {{3}, {1}, {2}};
    // The records are out of order on purpose: a cell belongs to an order, not to a place in the
    // table, so 1 is at -3.2, 2 at 0 and 3 at 3.2. In the last row progress 3 starts at 3.2 + 1.6
    // = 4.8 and the walk ends on order 1 at -3.2. Progress -2 is the boss fight; -3 leaves the
    // heroes where they are.
    const Case cases[] = {
        // Progress at the last activated checkpoint (order 2, the middle cell): 1.6 right of it, onto it.
        {"at the last checkpoint", three, 2, 2, 1.6f, 0.0f, true},
        // The boss fight began: from just right of the boss mark back to the activated one.
        {"boss fight", three, 1, -2, 6.2f, -3.2f, true},
        // ... or to the track's start when none was activated.
        {"boss fight, none lit", three, 0, -2, 6.2f, -6.39f, true},
        {"still", three, 1, -3, 6.2f, 6.2f, false},
        // Built past the activated one: from that later cell back.
        {"further on", three, 1, 3, 4.8f, -3.2f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Track(c.records, c.activated, c.progress);
        DeathTallyEnv& env = Open();
        // Where there is nothing to walk, the walk already counts as done before the first update.
        EXPECT_EQ(env.m_walkDone, !c.walks);
        EXPECT_NEAR(env.m_markerBase.x, c.fromX, kGrid);
        EXPECT_FLOAT_EQ(env.m_markerBase.y, 1.3f);
        EXPECT_FLOAT_EQ(env.m_markerBase.z, -0.4f);
        Run(0.2f);
        EXPECT_NEAR(env.m_markerBase.x, c.fromX, kGrid) << "the walk waits 0.25 s";
        // 1.2 s in all: the 0.25 s wait and then at most 0.95 s for the walk, whatever its length.
        Run(1.0f);
        EXPECT_NEAR(env.m_markerBase.x, c.toX, kGrid);
        EXPECT_FLOAT_EQ(env.m_markerBase.y, 1.3f);
        EXPECT_EQ(Pieces(DeathTallyEnv::kTrackBank, "boss").size(), 1u);
        EXPECT_EQ(Pieces(DeathTallyEnv::kTrackBank, "path_center").size(), 3u);
        // Destroyed before the next row changes the session's track.
        m_env.reset();
    }
}

TEST_F(DeathTallyEnvTest, NoCheckpointsShowOnlyTheSinglePiece) {
    SessionManager::Get()->m_playerCount = 2;
    SessionManager::Get()->m_playerTypes[1] = 1;
    DeathTallyEnv& env = Open();
    // Two heroes 1.5 apart about the base, drawn 4 in front of it.
    ASSERT_TRUE(env.m_markers[0] && env.m_markers[1]);
    EXPECT_EQ(env.m_markers[2], nullptr);
    // The base is at x -0.15, so the pair stands at -0.15 - 0.75 = -0.9 and -0.15 + 0.75 = 0.6.
    EXPECT_FLOAT_EQ(env.m_markers[0]->m_position.x, -0.9f);
    EXPECT_FLOAT_EQ(env.m_markers[1]->m_position.x, 0.6f);
    EXPECT_FLOAT_EQ(env.m_markers[1]->m_position.z, -4.4f);
    EXPECT_TRUE(env.m_markers[1]->IsAnb("menus/pqMapMarker.anb"));
    EXPECT_TRUE(env.m_walkDone);
    // The heroes stand at the piece's right end, x exactly 0, which is moved to -0.15.
    EXPECT_FLOAT_EQ(env.m_markerBase.x, -0.15f);
    EXPECT_FLOAT_EQ(env.m_markerBase.y, 2.1f);
    EXPECT_EQ(Pieces(DeathTallyEnv::kTrackBank, "path_single").size(), 1u);
    EXPECT_TRUE(Pieces(DeathTallyEnv::kTrackBank, "boss").empty());
    // Well past the 0.25 s wait, to show that no walk starts without checkpoints.
    Run(1.5f);
    EXPECT_FLOAT_EQ(env.m_markerBase.x, -0.15f);
}

TEST_F(DeathTallyEnvTest, CheckpointCountIsHeldToTheTable) {
    Track({{1}, {2}}, 1, 1);
    // Only two records are filled, but the count claims 200. It has to be held down before the
    // track is laid out, as the number of cells sets both its width and how many records are read.
    SessionManager::Get()->m_checkpointValue = 200;
    Open();
    // Ten cells: the end piece stands at x0 + 3.2 x 11 - 0.8 with x0 = 11 x -1.6.
    const auto ends = Pieces(DeathTallyEnv::kTrackBank, "path_right");
    ASSERT_EQ(ends.size(), 1u);
    // -17.6 + 35.2 - 0.8 = 16.8. The same sum gives the boss mark of a three-checkpoint track:
    // -6.4 + 3.2 x 4 - 0.8 = 5.6.
    EXPECT_NEAR(ends[0]->m_position.x, 16.8f, 0.001f);
}

TEST_F(DeathTallyEnvTest, LostBagsShowThreeLinesOneAfterAnother) {
    // The amounts sit around the size limits: 100 is still a small bag, 500 still a medium one and
    // 501 already a large one. The fourth bag is one more than the lines can show.
    for (int32_t amount : {100, 500, 501, 7}) LoseBag(0, amount);
    LoseBag(1, 900);  // a second player's bag in a one-player game
    DeathTallyEnv& env = Open();
    ASSERT_NE(env.m_lootRows[0], nullptr);
    EXPECT_EQ(env.m_lootRows[1], nullptr);
    DeathTallyLootRow& row = *env.m_lootRows[0];
    // The count takes in all four of the first player's bags, though no more than three lines
    // appear.
    EXPECT_EQ(row.m_lineCount, 4);
    EXPECT_TRUE(row.m_lines[0].bag->IsSequence("SMAir"));
    EXPECT_TRUE(row.m_lines[1].bag->IsSequence("MDAir"));
    EXPECT_TRUE(row.m_lines[2].bag->IsSequence("LGAir"));
    EXPECT_STREQ(row.m_lines[2].amount->m_renderObject.GetText(), "501");
    // Each line stands 2.4 below the one before, so the second is at -6.2.
    EXPECT_NEAR(row.m_lines[1].bag->m_position.y, -3.8f - 2.4f, 0.001f);
    // The lines appear at 1.2, 1.567 and 1.933 s with the hint. At 1/60 s steps each runs out on the frame
    // after: the restart at 0.36667 s is a hair over 22 frames and drops the overshoot, so 1.217, 1.6, 1.983.
    const struct { float until; int shown; bool hint; } steps[] = {
        {1.18f, 0, false}, {1.235f, 1, true}, {1.55f, 1, true}, {1.61f, 2, true},
        {1.95f, 2, true},  {2.0f, 3, true}, {3.0f, 3, true},
    };
    float now = 0.0f;
    for (const auto& step : steps) {
        // Each stretch is rounded to whole steps, so the checks fall at 71, 74, 93, 97, 117, 120
        // and 180 steps. The lines are due at steps 73, 96 and 119, which leaves at least one step
        // on either side.
        Run(step.until - now);
        now = step.until;
        for (int i = 0; i < DeathTallyLootRow::kMaxLines; ++i) {
            EXPECT_EQ(Shown(row.m_lines[i]), i < step.shown) << "line " << i << " at " << now;
        }
        EXPECT_EQ(env.m_hint->IsVisible(), step.hint) << now;
    }
    EXPECT_GE(m_sounds->Count(DeathTallyLootRow::kShowSound), 1);
}

TEST_F(DeathTallyEnvTest, ChallengeEndWaitsForStartAndShowsNoLines) {
    SessionManager* s = SessionManager::Get();
    s->m_nameCodesActive = 1;
    // The code turns the tally into the end of a challenge: it no longer leaves by itself but
    // waits for start, and then goes to the title screen.
    s->SetNameCode(DeathTallyEnv::kNameCode_ChallengeEnd, true);
    SaveManager::Get()->GetActiveRecord().fPlayTime = 180.0f;
    LoseBag(0, 300);
    DeathTallyEnv& env = Open();
    EXPECT_TRUE(env.m_challengeEnd);
    ASSERT_NE(env.m_lootRows[0], nullptr);
    Run(3.0f);
    // This press comes at about 3.02 s, too early to count, and must not be remembered for later.
    Input({kStart});
    env.Update(kStep);
    EXPECT_FALSE(qzWorldManager::IsStatePending()) << "start counts only after 3.25 s";
    // Also releases start, so that the next one is a new press. By now, at 5 s, an ordinary tally
    // would have shown its lines and left.
    Run(2.0f);
    EXPECT_FALSE(Shown(env.m_lootRows[0]->m_lines[0]));
    EXPECT_FALSE(qzWorldManager::IsStatePending());
    Input({kStart});
    env.Update(kStep);
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_MENU_TITLE);
}

TEST_F(DeathTallyEnvTest, LeavesAfterItsTimeForTheStageOrTheMap) {
    struct Case {
        int32_t exitKind, state, outType, inType;
        float outTime, inTime;
    };
    // Exit kind 3 goes to the map with short times of its own, 0.1 s out and 0.75 s in. Kind 2
    // goes back to the stage with the default times of the same two effects.
    const Case cases[] = {
        {3, GAMESTATE_MENU_LEVELMAP, 2, 9, 0.1f, 0.75f},
        {2, GAMESTATE_PLAINS, 2, 9, qzWorldManager::DefaultDuration(2), qzWorldManager::DefaultDuration(9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitKind);
        SessionManager::Get()->m_stageExitKind = c.exitKind;
        Open();
        // The tally must still be up at 3.2 s and have made its request by 3.3 s, without any
        // button being pressed.
        Run(3.2f);
        EXPECT_FALSE(qzWorldManager::IsStatePending());
        Run(0.1f);
        ASSERT_EQ(qzWorldManager::s_pendingState, c.state);
        const qzTransitionEffect* out = qzWorldManager::s_effects[qzWorldManager::kEffect_Out];
        const qzTransitionEffect* in = qzWorldManager::s_effects[qzWorldManager::kEffect_In];
        ASSERT_TRUE(out && in);
        EXPECT_EQ(out->GetType(), c.outType);
        EXPECT_FLOAT_EQ(out->GetDuration(), c.outTime);
        EXPECT_EQ(in->GetType(), c.inType);
        EXPECT_FLOAT_EQ(in->GetDuration(), c.inTime);
        m_env.reset();
        // The request of the first case would otherwise still be pending when the second checks
        // that there is none.
        DropStateRequest();
    }
}

}  // namespace death_tally_env_test
