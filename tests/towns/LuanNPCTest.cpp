// The companion's sprite depth taken from the level's "luanD" points: which point applies where, the layer's
// depth and second value it takes, and the holds that keep it.
#include "towns/LuanNPC.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fixture/qzShieldOstrelBossBanks.h"
#include "objects/HeroStageFixture.h"
#include "objects/StageObjectFixture.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzRandom.h"

namespace luan_npc_test {

using Points = std::vector<LuanNPC::DepthPoint>;

Points At(std::initializer_list<float> xs) {
    Points points;
    for (float x : xs) {
        LuanNPC::DepthPoint point;
        point.x = x;
        points.push_back(point);
    }
    return points;
}

TEST(LuanDepthPointTest, TheFirstPointAppliesUntilALaterOneLiesFarEnoughLeftAndNearer) {
    const struct {
        const char* what;
        Points points;
        float x;
        int32_t chosen;
    } rows[] = {
        {"no points", {}, 0.0f, -1},
        {"left of every point: the first", At({0.0f, 10.0f}), -5.0f, 0},
        {"the second only 3.2 behind: not yet", At({0.0f, 10.0f}), 13.2f, 0},
        {"the second just past 3.2 behind", At({0.0f, 10.0f}), 13.3f, 1},
        {"the nearest of those far enough behind", At({0.0f, 10.0f, 20.0f, 40.0f}), 30.0f, 2},
        {"a later point must be nearer than the first", At({5.0f, -10.0f}), 0.0f, 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(LuanNPC::ChooseDepthPoint(row.points, row.x), row.chosen) << row.what;
    }
}

class LuanNPCTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        WriteBank(fixture::kLuanBank, fixture::StillsBank({"idle", "run"}));
    }
    // A stage of the kit's outdoor layers, "hills" at depth 5 with second value 0.5 and "ground" at 0 with 0.25,
    // whose named points carry the given "luanD" layer names at x (units); the companion stands at luanX.
    LuanNPC* Build(const std::vector<std::pair<float, std::string>>& points, float luanX) {
        fixture::LayerFileDesc layers = fixture::OutdoorLayers(1, [](uint32_t, uint32_t) { return -1; });
        layers.layers[1].drawScale = 0.5f;
        layers.layers[2].drawScale = 0.25f;
        fixture::LevelDesc level;
        for (const auto& [x, layer] : points) {
            fixture::LevelNodeDesc point;
            point.name = "depth_" + std::to_string(level.namedPoints.size());
            point.x = x * 10.0f;
            point.properties = {{LuanNPC::kDepthPointKey, layer}};
            level.namedPoints.push_back(point);
        }
        BuildStage(level, qzVec3(), &layers);
        auto* luan = new LuanNPC(m_env.get(), nullptr, qzVec3(luanX, 0.0f, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), luan);
        return luan;
    }
    static float Depth(const LuanNPC* luan) { return luan->m_anim->m_localOffset.z; }
    static float Bias(LuanNPC* luan) { return luan->m_anim->GetSprite().m_depthBias; }
    void MoveTo(LuanNPC* luan, float x) {
        luan->SetPosition(qzVec3(x, 0.0f, 0.0f));
        Step();
    }
};

TEST_F(LuanNPCTest, ItsSpriteTakesTheDepthOfThePointsLayerBehindItUnlessHeldOrNotFollowing) {
    LuanNPC* luan = Build({{0.0f, "hills"}, {10.0f, "ground"}}, -5.0f);
    ASSERT_NE(luan->m_anim, nullptr);
    ASSERT_EQ(luan->GetDepthPoints().size(), 2u);
    Step();
    EXPECT_FLOAT_EQ(Depth(luan), 5.0f + 1.5f) << "the first point's layer before any lies behind";
    EXPECT_FLOAT_EQ(Bias(luan), 0.5f);
    MoveTo(luan, 14.0f);
    EXPECT_FLOAT_EQ(Depth(luan), 0.0f + 1.5f) << "the ground's point is 4 behind";
    EXPECT_FLOAT_EQ(Bias(luan), 0.25f);

    // Not following, or holding its depth, it keeps what the scene gave it.
    const struct {
        bool follow, hold;
    } holds[] = {{false, false}, {true, true}};
    for (const auto& row : holds) {
        luan->m_followLayers = row.follow;
        luan->m_holdDepth = row.hold;
        luan->SetAnimDepth(3.0f);
        luan->SetLayerValue(8.0f);
        MoveTo(luan, -5.0f);
        EXPECT_FLOAT_EQ(Depth(luan), 3.0f) << row.follow << row.hold;
        EXPECT_FLOAT_EQ(Bias(luan), 8.0f) << row.follow << row.hold;
    }
    luan->m_followLayers = true;
    luan->m_holdDepth = false;
    Step();
    EXPECT_FLOAT_EQ(Depth(luan), 6.5f) << "followed again";
}

// In a dark storm it is a black figure, as the heroes are.
TEST_F(LuanNPCTest, ADarkLightningAreaTurnsItsSpriteBlack) {
    fixture::LevelNodeDesc area = Node(OBJECTTYPE_LIGHTNING_AREA, 0.0f, 0.0f, {{"ALWAYSDARK", ""}}, 3);
    area.scaleX = area.scaleY = 400.0f;
    fixture::LevelDesc level;
    level.spawnNodes = {area};
    BuildStage(level);
    m_env->m_culling = 0;
    auto* luan = new LuanNPC(m_env.get(), nullptr, qzVec3(0.0f, 0.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), luan);
    ASSERT_NE(luan->m_anim, nullptr);
    bool dark = false;
    for (int i = 0; i < 120 && !dark; ++i) {
        Step();
        dark = qzRenderObjectSprite::PackColour(luan->m_anim->m_sprite.m_colour) == SilhouetteComponent::kDark;
    }
    EXPECT_TRUE(dark);
}

TEST_F(LuanNPCTest, APointNamingALayerTheStageLacksLeavesTheDepthAndTheCountIsBounded) {
    LuanNPC* luan = Build({{0.0f, "nowhere"}}, 5.0f);
    luan->SetAnimDepth(2.0f);
    Step(2);
    EXPECT_FLOAT_EQ(Depth(luan), 2.0f);

    std::vector<std::pair<float, std::string>> many;
    for (uint32_t i = 0; i <= LuanNPC::kDepthPointMax; ++i) many.emplace_back(float(i), "ground");
    EXPECT_EQ(Build(many, 0.0f)->GetDepthPoints().size(), size_t(LuanNPC::kDepthPointMax));
}

// Its body stands on its own ground only, not on the heroes' floor below; hurt, it is knocked back and up out of
// its ground's group and comes down on the level's floor.
TEST_F(LuanNPCTest, ItsBodyStandsOnItsOwnGroundAndHurtFallsToTheLevelsFloor) {
    fixture::LevelDesc level;
    // The floor's top at y -4 everywhere; the companion's ground from x -20 to 0, its top at y 0 (pixels, y down).
    level.layers = {{"collision_hard1", 0x1, 0x2, {{-400, 40, 800, 40, 0, 0}}},
                    {LuanNPC::kGroundLayer, 0x1, 0x2, {{-200, 0, 200, 10, 0, 0}}}};
    BuildStage(level);
    m_env->m_culling = 0;
    auto* onGround = new LuanNPC(m_env.get(), nullptr, qzVec3(-5.0f, 0.0f, 0.0f));
    auto* overFloor = new LuanNPC(m_env.get(), nullptr, qzVec3(10.0f, 0.0f, 0.0f));
    for (LuanNPC* luan : {onGround, overFloor}) qzEntity::AddChild(m_env->GetRootEntity(), luan);
    ASSERT_NE(onGround->GetBody(), nullptr);
    Step(60);
    EXPECT_TRUE(onGround->IsGrounded());
    EXPECT_NEAR(onGround->GetPosition().y, onGround->m_footOffset, 0.05f);
    EXPECT_FALSE(overFloor->IsGrounded());
    EXPECT_LT(overFloor->GetPosition().y, -8.0f) << "through the heroes' floor";

    onGround->FaceRight();
    onGround->Request(LuanNPC::kStateGetHit);
    Step(2);
    EXPECT_EQ(onGround->GetBody()->GetGroupIndex(), 0);
    EXPECT_LT(onGround->GetBody()->m_velocity.x, -30.0f) << "knocked away from where it faces";
    EXPECT_GT(onGround->GetPosition().y, onGround->m_footOffset) << "and up";
    Step(120);
    EXPECT_TRUE(onGround->IsGrounded());
    EXPECT_NEAR(onGround->GetPosition().y, -4.0f + onGround->m_footOffset, 0.05f) << "on the floor below its ground";
}

// Left to itself among heroes: trailing the nearest, running to and hanging on target points, mourning.
struct MortalHero : player_test::TestPlayer {
    using TestPlayer::TestPlayer;
    bool IsDead() const override { return dead; }
    bool dead = false;
};

class LuanRoamTest : public HeroStageFixture {
protected:
    static constexpr float kFloorTop = -4.0f;
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(fixture::kLuanBank, fixture::StillsBank({"idle", "run", "jumpRise", "jumpFall", "wallGrabJump",
                                                           "wallGrabIntro", "wallGrabIdle", "wallGrabOutro",
                                                           "wallGrabFlip", "mourn", "backStep", "watchingIntro",
                                                           "watchingPause", "watchingLookBack", "watchingShakeHead",
                                                           "watching"}));
    }
    void TearDown() override {
        m_mortals.clear();
        HeroStageFixture::TearDown();
    }
    // Its own ground and the level's from x -40 to 40 (their tops at y -4) under a view of 40 by 24 about the origin; target points
    // at (x, 0) with the given properties. The companion stands on the ground at luanX.
    LuanNPC* Build(const std::vector<std::pair<float, std::vector<fixture::LevelPropertyDesc>>>& targets, float luanX) {
        fixture::LevelDesc level;
        level.layers = {{LuanNPC::kGroundLayer, 0x1, 0x2, {{-400, 40, 800, 40, 0, 0}}},
                        {"collision_hard1", 0x1, 0x2, {{-400, 40, 800, 40, 0, 0}}}};
        for (const auto& [x, properties] : targets) {
            fixture::LevelNodeDesc point;
            point.name = "target_" + std::to_string(level.namedPoints.size());
            point.x = x * 10.0f;
            point.properties = properties;
            point.properties.push_back({LuanNPC::kTargetKey, "1"});
            level.namedPoints.push_back(point);
        }
        BuildStage(level);
        m_env->m_culling = 0;
        auto* luan = new LuanNPC(m_env.get(), nullptr, qzVec3(luanX, kFloorTop + 0.8f, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), luan);
        return luan;
    }
    MortalHero* AddMortal(float x, int32_t index) {
        m_mortals.emplace_back(new MortalHero(m_env.get(), nullptr, qzVec3(x, kFloorTop + 0.8f, 0.0f),
                                              player_test::kArmouredTuning, index));
        MortalHero* hero = m_mortals.back().get();
        hero->m_objectType = OBJECTTYPE_PLAYER;
        m_env->AddPlayer(hero, true);
        hero->Activate();
        return hero;
    }
    // Steps until the companion is in the state (true) or the frames run out; every state it passes is kept.
    bool StepUntil(LuanNPC* luan, int32_t state, int frames) {
        for (int i = 0; i < frames; ++i) {
            Step();
            m_seen.push_back(luan->GetState());
            if (luan->GetState() == state) return true;
        }
        return false;
    }
    bool Seen(int32_t state) const { return std::find(m_seen.begin(), m_seen.end(), state) != m_seen.end(); }
    static float Gap(const LuanNPC* luan, const Player* hero) {
        return std::fabs(luan->GetPosition().x - hero->GetPosition().x);
    }
    std::vector<std::unique_ptr<MortalHero>> m_mortals;
    std::vector<int32_t> m_seen;
};

TEST_F(LuanRoamTest, WithoutTargetPointsItTrailsTheNearestHeroThreeToFiveUnitsAwayOnEitherSide) {
    const struct {
        float luanX, heroX, movedTo;
    } rows[] = {{-16.0f, 0.0f, 12.0f}, {16.0f, 0.0f, -12.0f}, {-4.0f, 14.0f, -14.0f}};
    bool leftOf = false, rightOf = false;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        for (const auto& row : rows) {
            g_random.Seed(seed);
            m_seen.clear();
            m_heroes.clear();
            LuanNPC* luan = Build({}, row.luanX);
            Player* hero = AddHero(qzVec3(row.heroX, kFloorTop + 0.8f, 0.0f));
            for (float x : {row.heroX, row.movedTo}) {
                hero->SetPosition(qzVec3(x, kFloorTop + 0.8f, 0.0f));
                Step(150);
                ASSERT_EQ(luan->GetState(), LuanNPC::kStateIdle) << row.luanX << " " << x;
                // Its brake stops it within 0.2 of its mark.
                EXPECT_GE(Gap(luan, hero), LuanNPC::kFollowNear - 0.2f) << row.luanX << " " << x;
                EXPECT_LE(Gap(luan, hero), LuanNPC::kFollowFar + 0.2f) << row.luanX << " " << x;
                (luan->GetPosition().x < x ? leftOf : rightOf) = true;
            }
            EXPECT_LT(luan->GetActiveTarget(), 0);
            for (int32_t state : {LuanNPC::kStateJump, LuanNPC::kStateGrab}) EXPECT_FALSE(Seen(state));
        }
    }
    EXPECT_TRUE(leftOf && rightOf) << "either side of the hero";
}

// The first point: a hero between 3.2 left and 3.2 right of it sends the companion there; the second's ranges
// hold no x at all.
TEST_F(LuanRoamTest, AHeroWithinAPointsRangeSendsItToThePointWhereItHangsUntilTheHeroMovesOn) {
    LuanNPC* luan = Build({{12.0f, {{"RANGE_XLEFT", "2"}, {"RANGE_XRIGHT", "2"}, {"FACING", "1"}}},
                           {-12.0f, {{"RANGE_XLEFT", "0"}, {"RANGE_XRIGHT", "0"}}}},
                          -16.0f);
    ASSERT_EQ(luan->GetTargetPoints().size(), 2u);
    EXPECT_FLOAT_EQ(luan->GetTargetPoints()[0].left, 3.2f) << "tiles of 1.6";
    EXPECT_FLOAT_EQ(luan->GetTargetPoints()[1].right, 0.0f);
    EXPECT_FLOAT_EQ(luan->GetTargetPoints()[1].leave, 3.2f) << "the default";
    Player* hero = AddHero(qzVec3(-12.0f, kFloorTop + 0.8f, 0.0f));
    Step(150);
    EXPECT_LT(luan->GetActiveTarget(), 0) << "no range holds the hero";
    EXPECT_NEAR(Gap(luan, hero), 4.0f, 0.9f) << "it trails the hero";

    hero->SetPosition(qzVec3(10.0f, kFloorTop + 0.8f, 0.0f));
    ASSERT_TRUE(StepUntil(luan, LuanNPC::kStateHang, 240));
    EXPECT_EQ(luan->GetActiveTarget(), 0);
    for (int32_t state : {LuanNPC::kStateRun, LuanNPC::kStateJump, LuanNPC::kStateGrab}) EXPECT_TRUE(Seen(state)) << state;
    EXPECT_NEAR(luan->GetPosition().x, 12.0f, 0.01f);
    EXPECT_NEAR(luan->GetPosition().y, 0.0f, 0.01f);
    EXPECT_FALSE(luan->IsFacingLeft()) << "as the point says";
    EXPECT_EQ(luan->GetCombat().GetDefenseMask(), LuanNPC::kWallDefenceMask) << "struck only on the wall";

    // Within the leave range it stays; past it, it leaps off and trails the hero again.
    hero->SetPosition(qzVec3(12.0f - 3.2f - 3.0f, kFloorTop + 0.8f, 0.0f));
    Step(60);
    EXPECT_EQ(luan->GetState(), LuanNPC::kStateHang);
    hero->SetPosition(qzVec3(-12.0f, kFloorTop + 0.8f, 0.0f));
    m_seen.clear();
    StepUntil(luan, -1, 240);
    EXPECT_TRUE(Seen(LuanNPC::kStateLeapOff));
    EXPECT_LT(luan->GetActiveTarget(), 0);
    EXPECT_EQ(luan->GetState(), LuanNPC::kStateIdle);
    EXPECT_NEAR(Gap(luan, hero), 4.0f, 0.9f);
}

// A step on its way is jumped up; an edge with nothing below stops it setting off.
TEST_F(LuanRoamTest, ItJumpsUpAStepOnItsWayAndWaitsAtAnEdge) {
    fixture::LevelDesc level;
    // Its ground from x -40 to 0 with its top at y -4, and from 0 to 40 a step 1.6 higher.
    level.layers = {{LuanNPC::kGroundLayer, 0x1, 0x2, {{-400, 40, 400, 40, 0, 0}, {0, 24, 400, 56, 0, 0}}}};
    BuildStage(level);
    m_env->m_culling = 0;
    auto* luan = new LuanNPC(m_env.get(), nullptr, qzVec3(-10.0f, kFloorTop + 0.8f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), luan);
    Player* hero = AddHero(qzVec3(12.0f, kFloorTop + 2.4f, 0.0f));
    StepUntil(luan, -1, 240);
    EXPECT_TRUE(Seen(LuanNPC::kStateJump));
    EXPECT_EQ(luan->GetState(), LuanNPC::kStateIdle);
    EXPECT_NEAR(luan->GetPosition().y, kFloorTop + 1.6f + luan->m_footOffset, 0.05f) << "up on the step";
    EXPECT_NEAR(Gap(luan, hero), 4.0f, 1.0f);

    // The hero beyond the step's far end, over nothing: the companion stays on the ground.
    hero->SetPosition(qzVec3(45.0f, kFloorTop + 2.4f, 0.0f));
    luan->SetPosition(qzVec3(38.0f, kFloorTop + 1.6f + luan->m_footOffset, 0.0f));
    m_seen.clear();
    StepUntil(luan, -1, 120);
    EXPECT_FALSE(Seen(LuanNPC::kStateRun));
    EXPECT_TRUE(luan->IsGrounded());
}

// The scan ahead looks 4.8 far until it has once met a gap; from then on 9.6 far.
TEST_F(LuanRoamTest, OnceItsScanMetAGapItLooksTwiceAsFarAhead) {
    fixture::LevelDesc level;
    level.layers = {{LuanNPC::kGroundLayer, 0x1, 0x2, {{-400, 40, 400, 40, 0, 0}}}};  // its ground ends at x 0
    BuildStage(level);
    auto* luan = new LuanNPC(m_env.get(), nullptr, qzVec3(-7.0f, kFloorTop + 0.8f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), luan);
    luan->FaceRight();
    auto scanFrom = [&](float x) {
        luan->SetPosition(qzVec3(x, kFloorTop + luan->m_footOffset, 0.0f));
        return luan->ScanGroundAhead();
    };
    EXPECT_EQ(scanFrom(-7.0f), 0) << "the edge lies beyond six rays";
    EXPECT_EQ(scanFrom(-3.0f), 2 + 3) << "the fourth ray, at x 0.2, finds nothing";
    EXPECT_EQ(scanFrom(-7.0f), 2 + 8) << "now the ninth ray, at x 0.2, reaches past the edge";
}

// A scene's watch: scripted with the back step, it steps 0.64 to the left facing right, its sprite going to the
// watching depth, and stands there; the watch trigger then turns it to watching.
TEST_F(LuanRoamTest, AScriptedBackStepTakesItBackFacingRightAndTheWatchTriggerThenWatches) {
    LuanNPC* luan = Build({}, 0.0f);
    AddHero(qzVec3(4.0f, kFloorTop + 2.4f, 0.0f));  // near enough that it stands idle
    Step(60);
    ASSERT_EQ(luan->GetState(), LuanNPC::kStateIdle);
    luan->FaceLeft();
    const float startX = luan->GetPosition().x;
    luan->m_roam = false;
    luan->m_scriptedBackStep = true;
    ASSERT_TRUE(StepUntil(luan, LuanNPC::kStateScriptedBackStep, 10));
    StepUntil(luan, -1, 60);
    EXPECT_EQ(luan->GetState(), LuanNPC::kStateScriptedBackStep) << "it waits for the trigger";
    EXPECT_NEAR(luan->GetPosition().x, startX - LuanNPC::kScriptedStep, 0.01f);
    EXPECT_FALSE(luan->IsFacingLeft());
    EXPECT_FLOAT_EQ(luan->m_anim->m_localOffset.z, LuanNPC::kWatchDepth);
    EXPECT_FLOAT_EQ(luan->m_anim->GetSprite().m_depthBias, LuanNPC::kWatchLayerValue);
    EXPECT_TRUE(luan->m_anim->IsSequence("idle")) << "its step played out";

    luan->m_watchTrigger = true;
    ASSERT_TRUE(StepUntil(luan, LuanNPC::kStateWatching, 10));
    EXPECT_TRUE(luan->m_anim->IsSequence("watchingIntro")) << "after the back step its watch begins with the intro";
    EXPECT_FALSE(Seen(LuanNPC::kStateRun)) << "scripted, it never trails the hero";
    // Over a long watch every one of its three turns comes up.
    std::set<std::string> turns;
    for (int i = 0; i < 60 * 120; ++i) {
        Step();
        for (const char* turn : {"watchingLookBack", "watchingShakeHead", "watching"})
            if (luan->m_anim->IsSequence(turn)) turns.insert(turn);
    }
    EXPECT_EQ(turns.size(), 3u);
}

// A room change up or down: within its first tenth Luan leaves the ground's filter and leaps up from below (or
// drops in from above) to the ground beside the first hero, toward the room's middle; landed, he has his filter
// and his pull back.
TEST_F(LuanRoamTest, ARoomChangeUpOrDownBringsItInToTheGroundBesideTheHero) {
    const struct {
        float dirY;
        int32_t state;
        const char* sequence;
    } rows[] = {{1.0f, LuanNPC::kStateReenterBelow, "jumpRise"}, {-1.0f, LuanNPC::kStateReenterAbove, "jumpFall"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        // Left behind out of the view, beyond the stay range so that it is running when the room changes.
        LuanNPC* luan = Build({}, -30.0f);
        Player* hero = AddHero(qzVec3(-2.0f, kFloorTop + 2.4f, 0.0f));
        Step(2);
        m_env->m_transitionDir = qzVec3(0.0f, row.dirY, 0.0f);
        m_env->m_transitionTime = 0.95f;
        m_seen.clear();
        StepUntil(luan, row.state, 2);
        m_env->m_transitionTime = 0.0f;
        m_env->m_transitionDir = qzVec3();
        ASSERT_TRUE(Seen(row.state));
        EXPECT_EQ(luan->GetBody()->GetCategoryBits(), 0u) << "through the ground on its way in";
        EXPECT_TRUE(luan->m_anim->IsSequence(row.sequence));
        const qzVec3 spot = luan->GetRunTarget();
        EXPECT_NEAR(spot.y, kFloorTop, 0.05f) << "the ground's top";
        EXPECT_NEAR(std::fabs(spot.x - hero->GetPosition().x), 0.8f, 0.5f) << "the first ray";
        m_seen.clear();
        StepUntil(luan, LuanNPC::kStateIdle, 240);
        EXPECT_TRUE(Seen(LuanNPC::kStateFall));
        EXPECT_TRUE(luan->IsGrounded());
        EXPECT_NEAR(luan->GetPosition().y, kFloorTop + luan->m_footOffset, 0.1f) << "on the ground, not under it";
        EXPECT_LT(std::fabs(luan->GetPosition().x - hero->GetPosition().x), 6.4f) << "beside the hero";
        EXPECT_EQ(luan->GetBody()->GetCategoryBits(), LuanNPC::kBodyCategory);
        EXPECT_EQ(luan->GetBody()->GetMaskBits(), LuanNPC::kBodyMask);
        TearDown();
        SetUp();
    }
}

TEST_F(LuanRoamTest, MoreThanTheMostTargetPointsKeepsTheFirst) {
    std::vector<std::pair<float, std::vector<fixture::LevelPropertyDesc>>> many;
    for (uint32_t i = 0; i <= LuanNPC::kDepthPointMax; ++i) many.push_back({float(i) * 0.1f, {}});
    const LuanNPC* luan = Build(many, 0.0f);
    ASSERT_EQ(luan->GetTargetPoints().size(), size_t(LuanNPC::kDepthPointMax));
    EXPECT_FLOAT_EQ(luan->GetTargetPoints().back().at.x, float(LuanNPC::kDepthPointMax - 1) * 0.1f);
}

TEST_F(LuanRoamTest, OnlyTheDashStrikesReachItAndAHerosKillKnocksItOffTheWall) {
    LuanNPC* luan = Build({{12.0f, {{"RANGE_XLEFT", "2"}, {"RANGE_XRIGHT", "2"}, {"NOEXIT", "1"}}}}, 6.0f);
    AddHero(qzVec3(10.0f, kFloorTop + 0.8f, 0.0f));
    for (int32_t kind : {2, 7, 26, 27, 28, 29}) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.hitType = 5;
        EXPECT_EQ(luan->GetHitResponse(hit), kind == 27 || kind == 28 ? 1u : 0u) << kind;
        luan->AdjustDamage(hit);
        EXPECT_EQ(hit.desc.hitType, kind == 27 ? 0 : 5) << kind;
    }
    ASSERT_TRUE(StepUntil(luan, LuanNPC::kStateHang, 240));
    HitInfo byStage;
    luan->OnKilled(byStage);
    Step();
    EXPECT_EQ(luan->GetState(), LuanNPC::kStateHang) << "only a hero's blow";
    HitInfo byHero;
    byHero.playerIndex = 0;
    luan->OnKilled(byHero);
    m_seen.clear();
    ASSERT_TRUE(StepUntil(luan, LuanNPC::kStateKnockedOff, 2));
    EXPECT_TRUE(luan->IsFacingLeft()) << "away from its wall";
    ASSERT_TRUE(StepUntil(luan, LuanNPC::kStateHang, 30)) << "a point without an exit takes it back";
    EXPECT_FALSE(Seen(LuanNPC::kStateLeapOff));
}

TEST_F(LuanRoamTest, EveryHeroDeadItMournsAfterAMomentAndARevivalSendsItBackToIdle) {
    LuanNPC* luan = Build({}, -4.0f);
    MortalHero* first = AddMortal(0.0f, 0);
    MortalHero* second = AddMortal(3.0f, 1);
    Step(20);
    ASSERT_EQ(luan->GetState(), LuanNPC::kStateIdle);
    first->dead = true;
    Step(20);
    EXPECT_EQ(luan->GetState(), LuanNPC::kStateIdle) << "one hero still stands";
    second->dead = true;
    ASSERT_TRUE(StepUntil(luan, LuanNPC::kStateMourn, 2));
    Step(30);
    EXPECT_FALSE(luan->m_anim->IsSequence("mourn")) << "before 0.6 s";
    Step(10);
    EXPECT_TRUE(luan->m_anim->IsSequence("mourn"));
    EXPECT_NEAR(luan->GetBody()->m_velocity.x, 0.0f, 1e-4f);
    second->dead = false;
    EXPECT_TRUE(StepUntil(luan, LuanNPC::kStateIdle, 2));
}

TEST_F(LuanRoamTest, StruckItFliesToTheViewsSideSlidesDownAndTheSlowMotionEnds) {
    LuanNPC* luan = Build({}, 0.0f);
    AddHero(qzVec3(-3.5f, kFloorTop + 0.8f, 0.0f));
    Step(10);
    luan->FaceLeft();
    m_env->m_timeScale = 0.25f;
    luan->Request(LuanNPC::kStateGetHit);
    Step(2);
    EXPECT_FLOAT_EQ(m_env->m_timeScale, 0.25f);
    Step(60);
    EXPECT_FLOAT_EQ(m_env->m_timeScale, 1.0f) << "after 0.7 of the slowed time";
    ASSERT_TRUE(StepUntil(luan, LuanNPC::kStateLand, 240));
    for (int32_t state : {LuanNPC::kStateHitWall, LuanNPC::kStateSlideDown}) EXPECT_TRUE(Seen(state)) << state;
    EXPECT_GT(luan->GetPosition().x, 15.0f) << "below the view's right side";
    Step(60);
    EXPECT_EQ(luan->GetState(), LuanNPC::kStateLand);
}

}  // namespace luan_npc_test
