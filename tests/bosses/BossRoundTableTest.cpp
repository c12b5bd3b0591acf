#include "bosses/BossRoundTable.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>
#include <string>

#include "bosses/BossFixture.h"
#include "bosses/TolvinOstrelBoss.h"
#include "enemies/Enemy.h"
#include "fixture/qzMoleOstrelBanks.h"
#include "fixture/qzTolvinBossBanks.h"
#include "fixture/qzTreasureOstrelBanks.h"
#include "objects/Platter.h"
#include "objects/SilhouetteComponent.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzHashString.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"
#include "qzSpawnPoint.h"
#include "support/qzUnlockWatch.h"

namespace boss_round_table_test {

using T = BossRoundTable;
constexpr float kLeft = -20.0f, kRight = 20.0f, kTop = 24.0f;
const qzVec3 kHome(0.0f, 3.2f, 0.0f);

class BossRoundTableTest : public BossFixture {
protected:
    void SetUp() override {
        BossFixture::SetUp();
        for (const auto& bank : fixture::MoleOstrelBanks()) WriteBank(bank.first, bank.second);
        for (const auto& bank : fixture::TreasureOstrelBanks()) WriteBank(bank.first, bank.second);
        for (const auto& bank : fixture::TolvinBossBanks()) WriteBank(bank.first.c_str(), bank.second);
        LoadKitArena({}, {enemy_fixture::Solid(-40.0f, -4.0f, 40.0f, 0.0f)}, {enemy_fixture::Solid(kLeft, 0.0f, kRight, kTop)},
                     qzVec3(0.0f, 12.0f, 0.0f));
        m_hero = AddBossPlayer(qzVec3(12.0f, 1.0f, 0.0f));  // clear of the seats
    }
    void TearDown() override {
        Campaign(0);
        BossFixture::TearDown();
    }
    T* Build(float valueA = 0.0f) {
        qzSpawnPoint* point = MakeKeyedPoint({});
        point->m_objectValues[0] = valueA;
        auto* table = new T(m_env.get(), point, kHome);
        qzEntity::AddChild(m_env->GetRootEntity(), table);
        return table;
    }
    // The boss of the running bout is beaten while the heroes celebrate; answers the seconds from the win to the
    // next bout, or -1 when it never came.
    float WinBout(T* table) {
        const int32_t seat = table->CurrentSeat();
        // Beaten, the boss goes back to its seat (its own defeat scenes stand aside here).
        if (Enemy* boss = table->GetSeatBoss(seat)) {
            boss->m_combat.m_bIgnoreHits = 1;
            boss->RequestState(5);
        }
        // The fixture hero has no victory pose of its own: it is held in the state.
        auto celebrate = [&] { m_hero->m_stateMachine.m_state = Player::kStateVictory; };
        if (!RunUntil([&] { return celebrate(), table->m_seatDone[seat]; }, 600)) return -1.0f;
        const int32_t bout = table->m_bout;
        float seconds = 0.0f;  // on the room's own clock
        const bool next = RunUntil([&] { return celebrate(), seconds += table->m_frameDt, table->m_bout > bout; }, 600);
        m_hero->m_stateMachine.m_state = Player::kStateIdle;
        return next ? seconds : -1.0f;
    }
    // Through the bout's opening: the seat's boss gives the heroes their input back.
    bool EnterBout(T* table) {
        PlayerUtil::SetAllPlayersInputEnabled(true);
        return RunUntil([&] { return table->GetState() == T::kStateBout || table->GetState() >= T::kStateBoutsOver; },
                        600);
    }
    // The room with its tile layers ("waterl", "vorozerl", "PF2") and its collision layers ("water2",
    // "collision_hard2", "collision_hard4") but the one named missing.
    void LoadRoomWithout(const std::string& missing) {
        fixture::LayerFileDesc tiles = fixture::OutdoorLayers(1, [](uint32_t, uint32_t y) { return y > 12 ? 4 : -1; });
        const char* tileNames[] = {"waterl", "vorozerl", "PF2"};
        for (size_t i = 0; i < 3; ++i) tiles.layers[i].name = missing == tileNames[i] ? "unused" : tileNames[i];
        std::vector<fixture::LevelLayerDesc> collision;
        for (const char* name : {"water2", "collision_hard2", "collision_hard4"}) {
            if (missing != name) collision.push_back({name, 0x1, 0x2, {enemy_fixture::Solid(-40.0f, -20.0f, -36.0f, -18.0f)}});
        }
        m_traces.clear();
        m_players.clear();
        fixture::LevelDesc desc;
        desc.layers = {{"collision_hard1", 0x1, 0x2, {enemy_fixture::Solid(-40.0f, -4.0f, 40.0f, 0.0f)}}};
        desc.layers.insert(desc.layers.end(), collision.begin(), collision.end());
        fixture::LevelRectDesc room = enemy_fixture::Solid(kLeft, 0.0f, kRight, kTop);
        room.roomId = 1;
        desc.layers.push_back({"cameraRooms", 0, 0x4, {room}});
        BuildStage(desc, qzVec3(0.0f, 12.0f, 0.0f), &tiles);
        m_env->m_culling = 0;
        m_hero = AddBossPlayer(qzVec3(12.0f, 1.0f, 0.0f));
    }
    HitInfo BoxHit() const {
        HitInfo hit;
        hit.desc.attackKind = 3;
        hit.desc.damage = 1.0f;
        return hit;
    }

    boss_fixture::BossPlayer* m_hero = nullptr;
};

TEST(BossRoundTableOrder, EverySeedGivesAPermutationWithThePolarSeatEarlyAndTheHostLast) {
    for (uint32_t seed : {1u, 7u, 42u, 1234u, 99991u, 0xdeadbeefu}) {
        for (int32_t special : {-1, T::kHostSeat}) {
            uint32_t state = seed;
            auto draw = [&state] {
                state = state * 1664525u + 1013904223u;
                return state >> 8;
            };
            int32_t order[T::kSeats];
            T::ShuffleOrder(order, special, draw);
            SCOPED_TRACE(testing::Message() << "seed " << seed << " special " << special);
            int32_t sorted[T::kSeats];
            std::copy(order, order + T::kSeats, sorted);
            std::sort(sorted, sorted + T::kSeats);
            for (int32_t i = 0; i < T::kSeats; ++i) EXPECT_EQ(sorted[i], i);
            const int32_t polarBout = int32_t(std::find(order, order + T::kSeats, T::kPolarSeat) - order);
            EXPECT_LT(polarBout, 3);
            if (special >= 0) {
                EXPECT_EQ(order[T::kSeats - 1], special);
            }
        }
    }
}

TEST_F(BossRoundTableTest, TheFirstBoutsBossLeavesItsSeatWhileTheOthersSit) {
    T* table = Build(1.0f);
    EXPECT_EQ(T::s_instance, table);
    for (int32_t seat = 0; seat < T::kSeats; ++seat) EXPECT_NE(table->GetSeat(seat), nullptr) << seat;
    ASSERT_TRUE(RunUntil([&] { return table->GetState() >= T::kStateIntro; }, 60));
    // A second visit: the bouts begin without the introduction.
    ASSERT_TRUE(RunUntil([&] { return table->GetState() == T::kStateBoutStart; }, 600));
    const int32_t first = table->CurrentSeat();
    for (int32_t seat = 0; seat < T::kSeats; ++seat) {
        Enemy* boss = table->GetSeatBoss(seat);
        if (!boss) continue;  // a seat whose class does not fight yet
        // A boss updated before the table this frame takes its request on its next update.
        const qzStateMachine& machine = boss->m_stateMachine;
        EXPECT_EQ(machine.m_requestPending ? machine.m_requestedState : machine.GetState(), seat == first ? 6 : 5) << seat;
    }
    EXPECT_EQ(table->m_platter.Get(), nullptr) << "no platter in the first bout";
}

TEST_F(BossRoundTableTest, ASecondVisitStartsTheBoutsASecondAfterTheIntroBegins) {
    T* table = Build(1.0f);
    ASSERT_TRUE(RunUntil([&] { return table->GetState() == T::kStateIntro; }, 60));
    float seconds = 0.0f;  // on the room's own clock
    ASSERT_TRUE(RunUntil([&] { return seconds += table->m_frameDt, table->GetState() >= T::kStateArena; }, 120));
    EXPECT_NEAR(seconds, 1.0f, 0.05f);
    EXPECT_FALSE(table->m_introStarted);
}

TEST_F(BossRoundTableTest, EightWonBoutsRunIntoTheDescentAndEightHitsDropEightBosses) {
    qzUnlockWatch watch(64);
    SessionManager& session = *SessionManager::GetIfExists();
    SessionFields::BossTracker(session, 2) = SessionFields::BossTracker(session, 4) = 1;
    T* table = Build(1.0f);
    ASSERT_TRUE(RunUntil([&] { return table->GetState() == T::kStateBoutStart; }, 600));
    const Platter* lastPlatter = nullptr;
    // A retired boss keeps no silhouette: it would paint the fighting figure the retirement deleted.
    Enemy* retired = nullptr;
    int32_t silhouettes = 0;
    auto expectNoSilhouette = [&] {
        if (retired) {
            EXPECT_EQ(retired->FindComponent<SilhouetteComponent>(), nullptr);
        }
    };
    for (int32_t bout = 0; bout < T::kSeats; ++bout) {
        SCOPED_TRACE(bout);
        ASSERT_TRUE(EnterBout(table));
        expectNoSilhouette();
        const int32_t seat = table->CurrentSeat();
        retired = table->GetSeatBoss(seat);
        if (retired && retired->FindComponent<SilhouetteComponent>()) ++silhouettes;
        // The water stands only in the treasure bout; the reaper's layer is up from its bout on.
        EXPECT_FLOAT_EQ(table->m_waterLayerPos.y, seat == T::kTreasureSeat ? T::kWaterTop : 0.0f);
        if (seat == T::kReaperSeat) {
            EXPECT_TRUE(table->m_vorozerUp);
        }
        if (bout > 0) {
            const auto* platter = static_cast<const Platter*>(table->m_platter.Get());
            if (lastPlatter) {
                EXPECT_EQ(platter, lastPlatter) << "no second platter while the first still stands";
            } else {
                EXPECT_NE(platter, nullptr) << "a platter in every later bout";
            }
            // Breaking it lets the next bout bring a new one.
            if (bout % 2 == 1 && platter) {
                const_cast<Platter*>(platter)->Kill();
                Frames(1);
                lastPlatter = nullptr;
            } else {
                lastPlatter = platter;
            }
        }
        // Not while a hero stands idle.
        if (Enemy* boss = table->GetSeatBoss(seat)) boss->m_combat.m_bIgnoreHits = 1;
        Frames(30);
        EXPECT_EQ(table->m_bout, bout) << "the bout waits for the heroes' celebration";
        EXPECT_NEAR(WinBout(table), 2.0f, 0.05f) << "the next bout comes 2 s after the win";
        if (bout == 0) {
            EXPECT_EQ(qzUnlockWatch::Unlocked(), std::vector<uint32_t>({34u, 37u})) << "the bout's end reads bytes 26 and 28";
        }
        if (seat == T::kReaperSeat && bout + 1 < T::kSeats) {
            EXPECT_TRUE(table->m_vorozerUp) << "the reaper's layer stays until the next opening lowers it";
        }
        if (seat == T::kTreasureSeat) {
            EXPECT_FLOAT_EQ(table->m_waterLayerPos.y, T::kWaterTop);
        }
    }
    ASSERT_TRUE(RunUntil([&] { return table->GetState() == T::kStateDescent; }, 600));
    expectNoSilhouette();  // the last bout's boss, retired as the bouts end
    EXPECT_GT(silhouettes, 0);
    SessionFields::BossTracker(session, 2) = SessionFields::BossTracker(session, 4) = 0;
    // The box cannot be struck before the stage is done.
    EXPECT_EQ(table->m_combatCore.GetDefenseMask(), 0u);
    ASSERT_TRUE(RunUntil([&] { return table->GetState() == T::kStateStageDone; }, 1200));
    EXPECT_EQ(table->m_combatCore.GetDefenseMask(), T::kBoxTeam);
    EXPECT_TRUE(table->m_walkOut);
    // The rope has wound up: its loops are gone and the chain's base has climbed to its top.
    EXPECT_EQ(table->m_loopCount, 0);
    EXPECT_FLOAT_EQ(table->m_chainBase, T::kChainTop);

    for (int32_t hit = 0; hit < T::kSeats + 1; ++hit) {
        SCOPED_TRACE(hit);
        HitInfo info = BoxHit();
        EXPECT_EQ(table->GetHitResponse(info), 65u);
        table->m_combatCore.ReceiveHit(0, info);
        EXPECT_EQ(table->m_fallenCount, std::min(hit + 1, int32_t(T::kSeats))) << "one boss per hit, none after eight";
        if (hit >= T::kSeats) continue;
        // The top boss of the chain is asked to fall (what its fall looks like is its own class's).
        if (Enemy* boss = table->GetSeatBoss(table->m_order[hit])) {
            EXPECT_EQ(boss->m_stateMachine.m_requestedState, 8);
        }
        Frames(1);
    }
    HitInfo other;
    other.desc.attackKind = 1;
    EXPECT_EQ(table->GetHitResponse(other), 0u);
}

// The arena's lid lies one view above the room's top, however tall the room.
TEST_F(BossRoundTableTest, TheArenaLidLiesOneViewAboveTheRoomsTop) {
    const float view = m_env->m_camera->GetViewHeight();
    ASSERT_GT(view, 0.0f);
    const float top = 2.0f * view;  // a room two views tall
    LoadKitArena({}, {enemy_fixture::Solid(-40.0f, -4.0f, 40.0f, 0.0f)}, {enemy_fixture::Solid(kLeft, 0.0f, kRight, top)},
                 qzVec3(0.0f, 12.0f, 0.0f));
    m_hero = AddBossPlayer(qzVec3(12.0f, 1.0f, 0.0f));
    T* table = Build(1.0f);
    ASSERT_TRUE(RunUntil([&] { return table->GetState() >= T::kStateBoutStart; }, 600));
    int32_t lids = 0;
    for (const b2Body* body = m_env->m_physicsWorld->GetBox2DWorld()->GetBodyList(); body; body = body->GetNext()) {
        for (const b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
            const b2AABB& box = fixture->GetAABB(0);
            if (std::fabs(box.lowerBound.x - kLeft) > 0.1f || std::fabs(box.upperBound.x - kRight) > 0.1f) continue;
            if (box.lowerBound.y < top) continue;
            ++lids;
            EXPECT_NEAR(box.lowerBound.y, top + view, 0.1f);
            EXPECT_NEAR(box.upperBound.y, top + 2.0f * view, 0.1f);
        }
    }
    EXPECT_EQ(lids, 1);
}

TEST_F(BossRoundTableTest, TheChainSagsOnADropAndClimbsBack) {
    T* table = Build(1.0f);
    table->m_roomBox.Set(qzVec3(0.0f, 12.0f, 0.0f), 20.0f, 12.0f, 1.0f);
    HitInfo info = BoxHit();
    table->OnKilled(info);
    EXPECT_FLOAT_EQ(table->m_chainDrop, -T::kDropSag);
    table->m_frameDt = 0.1f;
    table->UpdateHangChain(false);
    EXPECT_NEAR(table->m_chainDrop, -T::kDropSag + T::kSagRecovery * 0.1f, 1e-4f);
    table->UpdateHangChain(false);
    EXPECT_FLOAT_EQ(table->m_chainDrop, 0.0f) << "never above its rest";
}

TEST_F(BossRoundTableTest, AHangingBossTremblesBrieflyThenRests) {
    T* table = Build(1.0f);
    Enemy* boss = nullptr;
    int32_t seat = 0;
    for (; seat < T::kSeats && !boss; ++seat) boss = table->GetSeatBoss(seat);
    ASSERT_NE(boss, nullptr);
    --seat;
    boss->m_stateMachine.m_state = 7;
    table->m_stateMachine.RequestState(T::kStateStageDone);  // out of the bouts' own work
    int32_t phases = 0;
    bool was = table->m_jitterOn[seat];
    for (int32_t frame = 0; frame < 60 * 120 && phases < 20; ++frame) {
        boss->m_stateMachine.m_state = 7;
        Frames(1);
        const bool on = table->m_jitterOn[seat];
        if (on != was) {
            ++phases;
            const float t = table->m_jitterTimer[seat];
            if (on) {
                EXPECT_GE(t, 0.5f);
                EXPECT_LE(t, 0.8f);
            } else {
                EXPECT_GE(t, 2.0f);
                EXPECT_LE(t, 7.0f);
            }
            was = on;
        }
        const qzVec3& jitter = table->m_jitterOffset[seat];
        if (!on) {
            EXPECT_FLOAT_EQ(jitter.x, 0.0f);
            EXPECT_FLOAT_EQ(jitter.y, 0.0f);
        }
    }
    EXPECT_GE(phases, 2);
}

TEST_F(BossRoundTableTest, AnIntroLineWaitingOnACueLetsTheBoutsBeginAfterALongLook) {
    LoadDialogue({{"DEF_RoundTableIntro_01", "cue"}});
    // Without a host the bouts begin; the alchemist's host comes next, and 0.3 s on the line is ended.
    for (const int32_t campaign : {0, 1}) {
        SCOPED_TRACE(campaign);
        Campaign(campaign);
        if (campaign == 1) {  // a room of its own
            LoadKitArena({}, {enemy_fixture::Solid(-40.0f, -4.0f, 40.0f, 0.0f)},
                         {enemy_fixture::Solid(kLeft, 0.0f, kRight, kTop)}, qzVec3(0.0f, 12.0f, 0.0f));
            m_hero = AddBossPlayer(qzVec3(12.0f, 1.0f, 0.0f));
        }
        T* table = Build(0.0f);
        ASSERT_TRUE(RunUntil([&] { return table->m_introStarted; }, 600));
        ASSERT_FALSE(DialogueManager::Get().IsFinished());
        float seconds = 0.0f;  // on the room's own clock
        const int32_t next = campaign == 1 ? T::kStateHostComes : T::kStateArena;
        // The fixture hero moves only when stepped: it stands on the floor while the line shows.
        ASSERT_TRUE(RunUntil([&] {
            m_hero->Update(table->m_frameDt);
            return seconds += table->m_frameDt, table->GetState() >= next;
        }, 60 * 40));
        EXPECT_NEAR(seconds, 28.0f, 0.2f);
        EXPECT_GT(table->m_skipWatch, 0.0f);
        if (campaign == 0) continue;
        ASSERT_EQ(table->GetState(), T::kStateHostComes);
        EXPECT_FALSE(DialogueManager::Get().IsFinished()) << "the line stays up as the host comes";
        ASSERT_TRUE(RunUntil([&] { return table->m_stateMachine.GetStateTime() > 0.2f; }, 60));
        EXPECT_FALSE(DialogueManager::Get().IsFinished());
        ASSERT_TRUE(RunUntil([&] { return table->m_stateMachine.GetStateTime() > 0.32f; }, 60));
        EXPECT_TRUE(DialogueManager::Get().IsFinished());
    }
}

TEST_F(BossRoundTableTest, TheHeroesHopToGreetTheHostWithTheirOwnGravity) {
    Campaign(1);
    T* table = Build(1.0f);
    qzPhysicsCharacter* body = m_hero->GetBody();
    ASSERT_NE(body, nullptr);
    body->m_gravity.y = 0.0f;  // as a scene leaves it
    body->SetVelocity(0.0f, 0.0f, 0.0f);
    table->m_stateMachine.RequestState(T::kStateGreeting);
    Frames(1);
    ASSERT_EQ(table->GetState(), T::kStateGreeting);
    EXPECT_FLOAT_EQ(body->m_gravity.y, m_hero->m_gravity);
    EXPECT_GT(body->GetVelocity().x, 15.0f);
    EXPECT_GT(body->GetVelocity().y, 15.0f);
}

TEST_F(BossRoundTableTest, TheDescentHoldsTheCameraAndTheHangingTalkOpensTheRoomToTheRight) {
    T* table = Build(1.0f);
    table->m_roomBox.Set(qzVec3(0.0f, 12.0f, 0.0f), 20.0f, 12.0f, 1.0f);
    qzGameCamera* camera = m_env->m_camera;
    ASSERT_NE(camera, nullptr);
    table->m_stateMachine.RequestState(T::kStateDescent);
    Frames(1);
    EXPECT_FALSE(camera->IsFollowEnabled());
    EXPECT_TRUE(camera->IsBoundsLocked());

    table->m_stateMachine.RequestState(T::kStateHangTalk);
    Frames(1);
    ASSERT_GE(table->GetState(), T::kStateHangTalk);  // with no lines to say it goes on at once
    const qzVec3 at = camera->GetDesiredTarget();
    const qzBox& box = camera->GetOverrideBounds();
    EXPECT_TRUE(camera->IsFollowEnabled());
    EXPECT_FALSE(camera->IsBoundsLocked());
    EXPECT_NEAR(box.GetMin().x, at.x - 20.0f, 0.5f);
    EXPECT_NEAR(box.GetMax().x, at.x + 32.8f, 0.5f);
    EXPECT_NEAR(box.GetMax().y - box.GetMin().y, 24.0f, 1e-3f);
}

TEST_F(BossRoundTableTest, InTheAlchemistsCampaignTheHeroesGripTheRopeAndTheHostWalksOff) {
    Campaign(1);
    m_hero->m_playerType = 1;
    T* table = Build(1.0f);
    table->m_roomBox.Set(qzVec3(0.0f, 12.0f, 0.0f), 20.0f, 12.0f, 1.0f);
    auto* host = dynamic_cast<TolvinOstrelBoss*>(table->m_specialBoss.Get());
    ASSERT_NE(host, nullptr);

    table->m_stateMachine.RequestState(T::kStateRopeWinds);
    const float fromX = table->m_cameraFrom.x;
    Frames(1);
    EXPECT_TRUE(host->m_bScripted);
    EXPECT_FLOAT_EQ(host->m_scriptTarget.x, fromX - 2.4f);
    table->m_stateMachine.RequestState(T::kStateStageDone);
    Frames(30);
    EXPECT_FLOAT_EQ(host->m_scriptTarget.x, table->m_roomBox.GetMax().x + 3.2f) << "the host keeps its mark";

    table->m_stateMachine.RequestState(T::kStateSecondDescent);
    Frames(1);
    m_hero->ClearForcedInput();
    bool heldEarly = false;
    while (table->GetState() == T::kStateSecondDescent) {
        const float t = table->m_stateMachine.GetStateTime();
        Frames(1);
        if (t < 4.9f && m_hero->m_forcedInput[Player::kForcedButtonBHeld]) heldEarly = true;
        if (table->m_stateMachine.GetStateTime() > 20.0f) break;
    }
    EXPECT_FALSE(heldEarly);
    ASSERT_EQ(table->GetState(), T::kStateEscapeTalk);
    EXPECT_TRUE(m_hero->m_forcedInput[Player::kForcedButtonBHeld]);
    // While the escape talk runs the hanging hero neither drifts nor lets go.
    m_hero->ClearForcedInput();
    m_hero->GetBody()->SetVelocity(3.0f, -5.0f, 0.0f);
    Frames(1);
    EXPECT_FLOAT_EQ(m_hero->GetBody()->GetVelocity().x, 0.0f);
    EXPECT_FLOAT_EQ(m_hero->GetBody()->GetVelocity().y, 0.0f);
    EXPECT_TRUE(m_hero->m_forcedInput[Player::kForcedButtonBHeld]);
}

// The platform, water and hard collision layers only dress the bouts: a stage without one plays on without it,
// saying so once.
TEST_F(BossRoundTableTest, AMissingOptionalLayerIsSkippedAndLoggedOnce) {
    const struct {
        const char* name;
        int32_t T::*index;
    } rows[] = {{"PF2", &T::m_iLayerPF2Index},
                {"water2", &T::m_iWaterCollision},
                {"collision_hard2", &T::m_iHardCollision2},
                {"collision_hard4", &T::m_iHardCollision4}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoadRoomWithout(row.name);
        StartLogCapture();
        T* table = Build(1.0f);
        // Through the first bout's opening and a won bout, where the water and the hard layers change.
        const bool ran = EnterBout(table) && WinBout(table) > 0.0f && EnterBout(table);
        const std::string log = StopLogCapture();
        EXPECT_TRUE(ran);
        EXPECT_EQ(table->*row.index, StageLayer::kNoLayer);
        for (const auto& other : rows) {
            if (other.index != row.index) {
                EXPECT_GE(table->*other.index, 0) << other.name;
            }
        }
        const std::string quoted = std::string("\"") + row.name + "\"";
        size_t count = 0;
        for (size_t at = log.find(quoted); at != std::string::npos; at = log.find(quoted, at + 1)) ++count;
        EXPECT_EQ(count, 1u) << log;
        table->Kill();
        Frames(1);
    }
}

// The water and the reaper's layer are what the bouts are about: without either the room stops, naming its node.
TEST_F(BossRoundTableTest, AStageWithoutTheWaterOrTheReapersLayerIsFatalNamingTheNode) {
    // The fixture's stage runs threads: the death runs in a fresh process.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* name : {"waterl", "vorozerl"}) {
        SCOPED_TRACE(name);
        LoadRoomWithout(name);
        qzSpawnPoint* point = MakeKeyedPoint({});
        point->m_nameHash = qzHashString("roundTable");
        char pattern[96];
        snprintf(pattern, sizeof pattern, "level node %08x.*no tile layer \"%s\"", point->m_nameHash, name);
        EXPECT_DEATH(new T(m_env.get(), point, kHome), pattern);
    }
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace boss_round_table_test
