#include "objects/DrawBridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fixture/qzBridgeBanks.h"
#include "objects/SwitchStageFixture.h"
#include "objects/Valve.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzSpawnPoint.h"

namespace draw_bridge_test {

constexpr float kBridgeX = 10.0f, kBridgeY = 10.0f;

// A character of the heroes' filter, floating (no gravity) and walking at a set speed.
struct Walker : LevelObject {
    Walker(tqEnv* env, const qzVec3& feet, float speedX) : LevelObject("Walker", env, nullptr, feet) {
        m_objectType = OBJECTTYPE_PLAYER;
        body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, feet, qzVec3(0.4f, 0.8f, 0.0f), this, 0.0f, 0, false);
        body->SetFilter(0x8, 0x8ae7);
        body->m_carriable = 1;
        body->SetVelocity(speedX, 0.0f, 0.0f);
        AttachPhysics(body);
    }
    qzPhysicsCharacter* body;
};

class DrawBridgeTest : public SwitchStageFixture {
protected:
    void SetUp() override {
        SwitchStageFixture::SetUp();
        WriteBank(fixture::kDrawBridgeBank, fixture::DrawBridgeRecipe());
    }
    DrawBridge* Build(std::vector<fixture::LevelPropertyDesc> keys, std::vector<fixture::LevelNodeDesc> more = {}) {
        more.insert(more.begin(), WorldNode(OBJECTTYPE_DRAW_BRIDGE, kBridgeX, kBridgeY, std::move(keys)));
        BuildSwitchStage(std::move(more));
        return Bridge();
    }
    DrawBridge* Bridge(size_t i = 0) const {
        const auto bridges = Objects<DrawBridge>(OBJECTTYPE_DRAW_BRIDGE);
        return i < bridges.size() ? bridges[i] : nullptr;
    }
    // The extension fraction after each of the next frames.
    std::vector<float> Fractions(const DrawBridge* bridge, int frames) {
        std::vector<float> out;
        for (int i = 0; i < frames; ++i) {
            Step();
            out.push_back(bridge->GetFraction());
        }
        return out;
    }
    // Frames (1-based, from now) at which the bridge starts out of its base.
    static std::vector<int> Departures(const std::vector<float>& fractions, float from = 0.0f) {
        std::vector<int> out;
        for (size_t i = 1; i < fractions.size(); ++i) {
            if (fractions[i - 1] == from && fractions[i] != from) out.push_back(int(i) + 1);
        }
        return out;
    }
};

TEST_F(DrawBridgeTest, DefaultsRunOutInHalfASecondStandTwoRunInAndCycleIn4Point2Seconds) {
    DrawBridge* bridge = Build({});
    ASSERT_NE(bridge, nullptr);
    ASSERT_EQ(bridge->GetTileCount(), DrawBridge::kDefaultTiles);
    // Every tile starts parked on the base, the cell right of the node.
    const qzVec3 base = bridge->m_base;
    EXPECT_NEAR(base.x, kBridgeX + 0.8f, 1e-4f);
    for (uint32_t i = 0; i < bridge->GetTileCount(); ++i) {
        EXPECT_NEAR(bridge->GetTile(i).body->GetPosition().x, base.x, 1e-4f) << "tile " << i;
    }
    const std::vector<float> f = Fractions(bridge, 600);
    const std::vector<int> out = Departures(f);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[1] - out[0], 252) << "4.2 s a cycle";
    // 0.5 s out, 2.0 s standing out, 1.5 s in.
    const int start = out[0] - 1;
    EXPECT_LT(f[start + 28], 1.0f);
    EXPECT_EQ(f[start + 30], 1.0f);
    EXPECT_EQ(f[start + 149], 1.0f);
    EXPECT_LT(f[start + 150], 1.0f) << "in after 2.5 s";
    EXPECT_NEAR(f[start + 150 + 44], 0.5f, 0.01f) << "half way in after 0.75 s";
    // Out in full, the head leads by four tiles and the last tile stays on the base.
    Step(out[1] - 600 + 40 > 0 ? out[1] - 600 + 40 : 0);
    while (bridge->GetFraction() < 1.0f) Step();
    Step(2);
    EXPECT_NEAR(bridge->GetTile(0).body->GetPosition().x, base.x + 4.0f * 1.6f, 1e-3f);
    EXPECT_NEAR(bridge->GetTile(1).body->GetPosition().x, base.x + 3.0f * 1.6f, 1e-3f);
    EXPECT_NEAR(bridge->GetTile(4).body->GetPosition().x, base.x, 1e-3f);
    EXPECT_NEAR(bridge->GetTile(0).body->GetPosition().y, base.y, 1e-3f);
}

TEST_F(DrawBridgeTest, TimerKeysSetHowFarAndWhetherTheBridgeRuns) {
    const struct {
        std::vector<fixture::LevelPropertyDesc> keys;
        float low, high;  // over ten seconds
        const char* what;
    } rows[] = {
        {{}, 0.0f, 1.0f, "defaults"},
        {{{"TIMEON", "0"}}, 1.0f, 1.0f, "extends once and stays out"},
        {{{"TIMEOFF", "0"}}, 0.0f, 0.0f, "stays in"},
        {{{"TILES", "5"}, {"TILESEXT", "3"}}, 0.0f, 0.6f, "stops at 0.6"},
        {{{"TILES", "5"}, {"TILESEXT", "3"}, {"EXTENDED", "1"}}, 0.6f, 1.0f, "runs in no further than 0.6"},
        {{{"EXTENDED", "1"}}, 1.0f, 1.0f, "extended with the default limit never moves"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        DrawBridge* bridge = Build(row.keys);
        ASSERT_NE(bridge, nullptr);
        Step(60);  // the first run out is over
        const std::vector<float> f = Fractions(bridge, 540);
        EXPECT_FLOAT_EQ(*std::min_element(f.begin(), f.end()), row.low);
        EXPECT_FLOAT_EQ(*std::max_element(f.begin(), f.end()), row.high);
    }
}

TEST_F(DrawBridgeTest, TilesExtendedToThreeOfFiveLeadTheHeadTwoPointFourTilesOut) {
    DrawBridge* bridge = Build({{"TILESEXT", "3"}});
    ASSERT_NE(bridge, nullptr);
    Step(60);
    EXPECT_FLOAT_EQ(bridge->GetFraction(), 0.6f);
    EXPECT_NEAR(bridge->GetTile(0).body->GetPosition().x - bridge->m_base.x, 2.4f * 1.6f, 1e-3f);
}

TEST_F(DrawBridgeTest, OverlongAndZeroTimedNodesAreMendedAndLogged) {
    StartLogCapture();
    DrawBridge* bridge = Build({{"TILES", "25"}, {"TIMEGROW", "0"}, {"TIMESHRINK", "0"}, {"TIMEOFF", "0.5"}});
    const std::string log = StopLogCapture();
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->GetTileCount(), DrawBridge::kMaxTiles);
    EXPECT_NE(log.find("\"TILES\" 25"), std::string::npos) << log;
    EXPECT_NE(log.find("takes one frame"), std::string::npos) << log;
    // Out in one frame, in in one frame: nothing divides by zero.
    const std::vector<float> f = Fractions(bridge, 300);
    for (size_t i = 1; i < f.size(); ++i) {
        ASSERT_TRUE(std::isfinite(f[i])) << "frame " << i;
        if (f[i] != f[i - 1]) {
            EXPECT_TRUE(f[i] == 0.0f || f[i] == 1.0f) << "frame " << i << ": " << f[i];
        }
    }
    EXPECT_GE(Departures(f).size(), 2u);
}

TEST_F(DrawBridgeTest, TwoRoomTimeBridgesBuiltApartRunInPhase) {
    // The second is built as the view reaches it, 100 frames after the first; the first is built by the level's
    // first spawn pass, or before the stage's clock has run at all.
    for (const bool atTimeZero : {false, true}) {
        SCOPED_TRACE(atTimeZero ? "first built at time 0" : "first spawned");
        fixture::LevelNodeDesc later = WorldNode(OBJECTTYPE_DRAW_BRIDGE, 200.0f, kBridgeY, {{"ROOMTIME", "1"}});
        later.spawnKind = tqEnv::kSpawnMode_Normal;
        fixture::LevelNodeDesc early = WorldNode(OBJECTTYPE_DRAW_BRIDGE, kBridgeX, kBridgeY, {{"ROOMTIME", "1"}});
        if (atTimeZero) {
            early.x = -600.0f;  // never in view: built by hand below
            early.spawnKind = tqEnv::kSpawnMode_Normal;
            fixture::LevelDesc level;
            level.spawnNodes = {early, later};
            BuildStage(level, qzVec3(kBridgeX, kBridgeY, 0.0f));
            m_env->m_culling = 0;
            ASSERT_EQ(m_env->m_totalTime, 0.0f);
            qzSpawnPoint* point = Points()[0];
            auto* bridge = new DrawBridge(m_env.get(), point, point->GetSpawnPosition(), qzVec3(1.0f, 1.0f, 1.0f));
            bridge->m_objectType = OBJECTTYPE_DRAW_BRIDGE;
            qzEntity::AddChild(m_env->GetRootEntity(), bridge);
        } else {
            BuildSwitchStage({early, later});
        }
        DrawBridge* first = Bridge(0);
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(Objects<DrawBridge>(OBJECTTYPE_DRAW_BRIDGE).size(), 1u);
        Step(100);
        PlaceCamera(qzVec3(200.0f, kBridgeY, 0.0f));
        Step();
        DrawBridge* second = Bridge(1);
        ASSERT_NE(second, nullptr);
        // Built between frames, the first counts the frame it was built in once more: a frame's move apart at most.
        const float slack = atTimeZero ? 1.0f / 60.0f / 0.5f + 1e-3f : 1e-3f;
        for (int i = 0; i < 500; ++i) {
            ASSERT_NEAR(second->GetFraction(), first->GetFraction(), slack) << "frame " << i;
            Step();
        }
    }
}

fixture::LevelNodeDesc Named(fixture::LevelNodeDesc node, const char* name) {
    node.name = name;
    return node;
}

TEST_F(DrawBridgeTest, AValveDrivesTheBridgeOutAndItsHoldKeepsItStillBeforeItRunsIn) {
    // A name that no valve answers to leaves the valve times on the timer: out in 0.6 s, and out for good.
    DrawBridge* bridge = Build({{"VALVEXT", "wheel"}}, {Named(WorldNode(OBJECTTYPE_MARKER, 20.0f, 10.0f), "wheel")});
    ASSERT_NE(bridge, nullptr);
    Step(35);
    EXPECT_EQ(bridge->GetValve(0), nullptr) << "a marker is no valve";
    EXPECT_EQ(bridge->GetFraction(), 1.0f);
    Step(300);
    EXPECT_EQ(bridge->GetFraction(), 1.0f);

    // A named valve turning at the top rate runs the bridge out in 0.6 s.
    DrawBridge* driven = Build({{"VALVEXT", "wheel"}, {"VALVEONTIME", "1.5"}},
                               {Named(WorldNode(OBJECTTYPE_VALVE, 20.0f, 10.0f), "wheel")});
    ASSERT_NE(driven, nullptr);
    ASSERT_EQ(Objects<Valve>(OBJECTTYPE_VALVE).size(), 1u);
    Valve* valve = Objects<Valve>(OBJECTTYPE_VALVE)[0];
    ASSERT_EQ(driven->GetValve(0), valve);
    EXPECT_EQ(valve->m_cullMode, 2);
    const auto turn = [&](bool on) {
        valve->m_decrease = 0.0f;
        valve->m_remaining = valve->m_peak = 1.0f;
        valve->m_rate = on ? Valve::kMaxRate : 0.0f;
        valve->m_hitFrames = 0;
    };
    turn(true);
    Step(18);  // 0.3 s: half way
    EXPECT_NEAR(driven->GetFraction(), 0.5f, 0.02f);
    turn(false);
    const float held = driven->GetFraction();
    Step(60);
    EXPECT_EQ(driven->GetFraction(), held) << "a second into the hold";
    turn(true);
    Step();
    EXPECT_NEAR(driven->GetFraction(), held + 1.0f / 60.0f / 0.6f, 1e-3f) << "turning again goes on from there";
    Step(30);
    EXPECT_EQ(driven->GetFraction(), 1.0f);
    turn(false);
    int still = 0;
    while (driven->GetFraction() == 1.0f && still < 200) Step(), ++still;
    EXPECT_NEAR(still, 91, 1) << "1.5 s still once let go";
    Step(30);
    EXPECT_NEAR(driven->GetFraction(), 0.5f, 0.03f) << "then in at the fixed speed of 1 s";
}

TEST_F(DrawBridgeTest, ArrivalSoundsPlayOncePerArrival) {
    DrawBridge* bridge = Build({});
    ASSERT_NE(bridge, nullptr);
    // The test runs faster than the sounds play: each is stopped as soon as it started.
    std::vector<float> f;
    for (int i = 0; i < 600; ++i) {
        Step();
        f.push_back(bridge->GetFraction());
        qzSoundManager::Get().GetScene(0)->StopAll(false);
    }
    int far = 0, near = 0;
    for (size_t i = 1; i < f.size(); ++i) {
        far += f[i] == 1.0f && f[i - 1] != 1.0f;
        near += f[i] == 0.0f && f[i - 1] != 0.0f;
    }
    ASSERT_GE(far, 2);
    ASSERT_GE(near, 2);
    EXPECT_EQ(Plays(DrawBridge::kSoundFarEnd), far);
    EXPECT_EQ(Plays(DrawBridge::kSoundNearEnd), near);
}

TEST_F(DrawBridgeTest, AWalkerBehindTheBaseWalkingAwayIsNotPushed) {
    // Which characters the base pushes: behind it (short of the base's centre by more than their half width)
    // and walking away from it, whichever way the bridge extends.
    const struct {
        bool left;
        float x, vx;
        bool pushed;
    } rows[] = {{false, -0.9f, -1.0f, false}, {false, -0.9f, 1.0f, true}, {false, -0.3f, -1.0f, true},
                {true, 0.9f, 1.0f, false},    {true, 0.9f, -1.0f, true},  {true, 0.3f, 1.0f, true}};
    for (const auto& row : rows) {
        DrawBridge* bridge = Build(row.left ? std::vector<fixture::LevelPropertyDesc>{{"LEFT", "1"}}
                                            : std::vector<fixture::LevelPropertyDesc>{});
        ASSERT_NE(bridge, nullptr);
        const qzVec3 base = bridge->m_base;
        Walker probe(m_env.get(), qzVec3(base.x + row.x, base.y - 0.8f, 0.0f), 0.0f);
        probe.body->m_move = qzVec3(row.vx / 60.0f, 0.0f, 0.0f);
        EXPECT_EQ(DrawBridge::ContactFilter(bridge->GetTile(1).body, probe.body, qzVec3(row.left ? 1.0f : -1.0f, 0.0f, 0.0f),
                                            qzVec3()),
                  row.pushed)
            << (row.left ? "left" : "right") << " bridge, " << row.x << " from the base, moving " << row.vx;
    }

    // A left bridge out in full, then a walker steps in behind its base as the tiles run in over it.
    DrawBridge* bridge = Build({{"LEFT", "1"}});
    ASSERT_NE(bridge, nullptr);
    const qzVec3 base = bridge->m_base;
    while (bridge->GetFraction() < 1.0f) Step();
    while (bridge->GetFraction() == 1.0f) Step();
    EXPECT_LT(bridge->GetTile(0).body->GetPosition().x, base.x - 6.0f) << "out to the left";
    const float speed = 0.2f;
    auto* walker = new Walker(m_env.get(), qzVec3(base.x + 0.9f, base.y - 0.8f, 0.0f), speed);
    qzEntity::AddChild(m_env->GetRootEntity(), walker);
    Step();
    const float from = walker->GetPosition().x;
    Step(90);
    EXPECT_EQ(bridge->GetFraction(), 0.0f);
    EXPECT_NEAR(walker->GetPosition().x - from, speed * 1.5f, 0.01f) << "it only walked";
}

TEST_F(DrawBridgeTest, ASingleBodyLeavesTheCharacterManagerWhileParkedAndRejoinsOnTheWayOut) {
    DrawBridge* bridge = Build({{"ONE", "1"}});
    ASSERT_NE(bridge, nullptr);
    qzPhysicsCharacter* body = bridge->GetTile(0).body;
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(bridge->m_bodyMode, DrawBridge::kBody_One);
    for (uint32_t i = 1; i < bridge->GetTileCount(); ++i) EXPECT_EQ(bridge->GetTile(i).body, nullptr);
    EXPECT_NEAR(body->GetHalfExtents().x, 5.0f * 0.8f, 0.01f) << "one box as long as the bridge";
    while (bridge->GetFraction() == 0.0f) Step();
    EXPECT_TRUE(body->IsManaged());
    EXPECT_EQ(body->GetCategoryBits(), DrawBridge::kCategory);
    while (bridge->GetFraction() > 0.0f) Step();
    EXPECT_FALSE(body->IsManaged()) << "parked: out of the manager";
    EXPECT_EQ(body->GetCategoryBits(), 0u);
    const qzVec3 parked = body->GetPosition();
    EXPECT_NEAR(parked.x, bridge->m_base.x, 1e-3f) << "on the base when it left";
    while (bridge->GetFraction() == 0.0f) Step();
    EXPECT_TRUE(body->IsManaged()) << "back with the head's first move";
    EXPECT_EQ(body->GetCategoryBits(), DrawBridge::kCategory);
    // Each step takes the body to the target the bridge set the frame before.
    for (int i = 0; i < 3; ++i) {
        const float f = bridge->GetFraction();
        Step();
        EXPECT_NEAR(body->GetPosition().x, bridge->TileTarget(0, f).x, 1e-3f) << "no move was left pending, frame " << i;
    }
}

TEST_F(DrawBridgeTest, TheOneVariantsSizeTheSingleBodyOrLeaveItOut) {
    const struct {
        bool up;
        const char* variant;
        int32_t mode;
        float halfX, halfY;  // 0: no body
    } rows[] = {
        {false, "1", DrawBridge::kBody_One, 4.0f, 0.8f},    {true, "1", DrawBridge::kBody_One, 0.8f, 4.0f},
        {true, "two", DrawBridge::kBody_Two, 1.6f, 4.0f},   {true, "three", DrawBridge::kBody_Three, 2.4f, 4.0f},
        {false, "none", DrawBridge::kBody_None, 0.0f, 0.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.variant) + (row.up ? " up" : " right"));
        std::vector<fixture::LevelPropertyDesc> keys = {{"ONE", row.variant}};
        if (row.up) keys.push_back({"UP", "1"});
        DrawBridge* bridge = Build(keys);
        ASSERT_NE(bridge, nullptr);
        EXPECT_EQ(bridge->m_bodyMode, row.mode);
        qzPhysicsCharacter* body = bridge->GetTile(0).body;
        if (row.halfX == 0.0f) {
            EXPECT_EQ(body, nullptr);
        } else {
            ASSERT_NE(body, nullptr);
            EXPECT_NEAR(body->GetHalfExtents().x, row.halfX, 0.01f);
            EXPECT_NEAR(body->GetHalfExtents().y, row.halfY, 0.01f);
        }
        // Out in full, whatever the body, the drawn tiles stand in a row from the head back.
        for (int i = 0; i < 60 && bridge->GetFraction() < 1.0f; ++i) Step();
        ASSERT_EQ(bridge->GetFraction(), 1.0f);
        const qzVec3 head = bridge->GetTile(0).transform.m_position, next = bridge->GetTile(1).transform.m_position;
        EXPECT_NEAR(row.up ? head.y - next.y : head.x - next.x, 1.6f, 1e-3f);
        EXPECT_TRUE(bridge->GetTile(4).anim->m_visible) << "the last tile shows once the one before it is out";
    }
}

}  // namespace draw_bridge_test
