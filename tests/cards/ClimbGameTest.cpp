#include "cards/ClimbGameHud.h"
#include "cards/ClimbGameLightning.h"
#include "cards/ClimbGameNPC.h"
#include "cards/ClimbTower.h"

#include <gtest/gtest.h>

#include "bosses/Confetti.h"
#include "combat/Debris.h"
#include "hud/HUD.h"
#include "media/DialogueManager.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "objects/MovingPlatform.h"
#include "objects/HeroStageFixture.h"
#include "objects/PathMotionComponent.h"
#include "objects/TileBlock.h"
#include "objects/TileBlockFixture.h"
#include "qzAnimComponent.h"
#include "qzCamera.h"
#include "qzMath.h"
#include "qzRandom.h"
#include "qzSplineComponent.h"
#include "qzRenderPass.h"

namespace climb_game_test {

fixture::AnbRecipe Bank(std::initializer_list<const char*> sequences) {
    fixture::AnbRecipe recipe;
    recipe.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
    for (const char* name : sequences) recipe.sequences.push_back({name, {{0, 0.1f, {}}}, {}});
    return recipe;
}

class ClimbGameHudTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(ClimbGameHud::kBank, Bank({"tower", "horaceBottom", "horaceTop", "horaceRope"}));
        m_hudPass = qzRenderPass::Get(qzRenderPass::kPass_Hud);
        m_savedHudCamera = m_hudPass->GetCamera(0);
        m_view.SetViewSize(40.0f, 24.0f);
        m_view.SetTarget(qzVec3(0.0f, 0.0f, 0.0f));
        m_hudPass->SetCamera(0, &m_view);
    }
    void TearDown() override {
        m_hudPass->SetCamera(0, m_savedHudCamera);
        HeroStageFixture::TearDown();
    }
    static uint32_t ShownRope(const ClimbGameHud& hud) {
        uint32_t shown = 0;
        for (const qzAnimComponent* rope : hud.m_pRope) shown += rope->m_visible;
        return shown;
    }

    qzRenderPass* m_hudPass = nullptr;
    qzCamera* m_savedHudCamera = nullptr;
    qzCamera m_view;
};

TEST_F(ClimbGameHudTest, MarkersStandOnTheBarAndTheRopeRunsFromTheHostUp) {
    ClimbGameHud hud;
    EXPECT_FALSE(hud.IsShown());
    EXPECT_FALSE(hud.m_pHeroIcon->m_visible);
    EXPECT_EQ(ShownRope(hud), 0u);
    hud.SetVisible(true);
    EXPECT_TRUE(hud.m_pHeroIcon->m_visible && hud.m_pHostMarker->m_visible && hud.m_pTopMarker->m_visible &&
                hud.m_pTower->m_visible);
    EXPECT_EQ(ShownRope(hud), 0u) << "no rope before the next progress";

    struct Case {
        float hero, host, heroY, hostY;
        uint32_t rope;  // pieces strictly above the host marker
    };
    const Case cases[] = {
        {0.0f, 0.0f, -9.8f, -9.8f, 36},
        {1.0f, 1.0f, 7.2f, 7.2f, 1},     // the last piece, 7.48, stands above the top marker
        {0.5f, 0.25f, -1.3f, -5.55f, 28},
        {0.2f, 1.5f, -6.4f, 15.7f, 0},   // a host past the top hides the rope
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hero << " " << c.host);
        hud.SetProgress(c.hero, c.host);
        EXPECT_NEAR(hud.m_pHeroIcon->m_position.y, c.heroY, 1e-4f);
        EXPECT_EQ(hud.m_pHeroIcon->m_position.z, 0.0f);
        EXPECT_NEAR(hud.m_pHostMarker->m_position.y, c.hostY, 1e-4f);
        EXPECT_EQ(hud.m_pHostMarker->m_position.x, -19.2f);
        EXPECT_EQ(ShownRope(hud), c.rope);
        if (c.rope > 0) {
            EXPECT_TRUE(hud.m_pRope[35]->m_visible);
        }
    }
    hud.SetVisible(true);
    EXPECT_EQ(ShownRope(hud), 0u);
    hud.SetVisible(false);
    hud.SetProgress(0.0f, 0.0f);
    EXPECT_EQ(ShownRope(hud), 0u) << "hidden: progress shows no rope";
}

TEST_F(ClimbGameHudTest, TheStripIsDrawnOnlyWhileShown) {
    ClimbGameHud hud;
    hud.Update(kStep);
    EXPECT_EQ(hud.m_pStrip->GetLastTriangleVertCount(), 0u);
    hud.SetVisible(true);
    hud.Update(kStep);
    ASSERT_EQ(hud.m_pStrip->GetLastTriangleVertCount(), 6u);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (uint32_t i = 0; i < 6; ++i) {
        const qzShapeVertex& v = hud.m_pStrip->GetTriangleVerts()[i];
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
        EXPECT_EQ(v.colour, ClimbGameHud::kStripColour);
        EXPECT_EQ(v.z, 1.0f);
    }
    EXPECT_FLOAT_EQ(minX, -20.0f);
    EXPECT_FLOAT_EQ(maxX, -16.8f);
    EXPECT_FLOAT_EQ(minY, -12.0f);
    EXPECT_FLOAT_EQ(maxY, 12.0f);
    hud.SetVisible(false);
    hud.Update(kStep);
    EXPECT_EQ(hud.m_pStrip->GetLastTriangleVertCount(), 0u);
}

class ClimbGameLightningTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(ClimbGameLightning::kBank, Bank({"lightningBolt"}));
        WriteBank("objects/lightningBall.anb", Bank({"lightningWarn"}));
        BuildStage(fixture::LevelDesc{});
    }
    // Each bolt follows a host of its own.
    ClimbGameLightning* Build(float facing) {
        m_hosts.emplace_back(new qzTransformComponent());
        qzTransformComponent& host = *m_hosts.back();
        host.m_position = qzVec3(10.0f, 4.0f, 0.0f);
        host.m_scale.x = facing;
        auto* bolt = new ClimbGameLightning(m_env.get(), host, qzVec3(-0.8f, 1.6f, 0.0f), qzVec3(facing, 0, 0));
        qzEntity::AddChild(m_env->GetRootEntity(), bolt);
        return bolt;
    }
    int CountSparks() const {
        int count = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            count += dynamic_cast<Debris*>(child) != nullptr && !child->IsDead();
        });
        return count;
    }

    std::vector<std::unique_ptr<qzTransformComponent>> m_hosts;
};

TEST_F(ClimbGameLightningTest, ReachShowsSegmentsAlongTheFacing) {
    ClimbGameLightning* right = Build(1.0f);
    ClimbGameLightning* left = Build(-1.0f);
    right->Update(kStep);
    left->Update(kStep);
    EXPECT_EQ(right->CountShownSegments(), 1u) << "segment 0 from the first update";
    EXPECT_TRUE(right->m_pSegments[0]->m_visible);
    EXPECT_EQ(left->CountShownSegments(), 4u);
    for (int i = 0; i < 80; ++i) right->Update(kStep);
    EXPECT_NEAR(right->m_travel.x, 30.6f, 0.6f);
    EXPECT_EQ(right->CountShownSegments(), 20u);
    EXPECT_TRUE(right->m_pSegments[19]->m_visible);
    EXPECT_FALSE(right->m_pSegments[20]->m_visible);
    EXPECT_NEAR(right->GetPosition().x, 10.0f - 0.8f + right->m_travel.x, 1e-4f);
    EXPECT_NEAR(right->GetPosition().y, 5.6f, 1e-4f);
    // The same reach for both: the bolt along -x shows three more.
    for (float reach : {5.0f, 12.3f, 20.0f}) {
        right->m_travel = qzVec3(reach, 0, 0);
        left->m_travel = qzVec3(-reach, 0, 0);
        right->UpdateBolt();
        left->UpdateBolt();
        EXPECT_EQ(left->CountShownSegments(), right->CountShownSegments() + 3) << reach;
    }
}

TEST_F(ClimbGameLightningTest, TheBoltTurnsWithItsHost) {
    ClimbGameLightning* bolt = Build(1.0f);
    bolt->Update(kStep);
    EXPECT_NEAR(bolt->GetPosition().x, 10.0f - 0.8f, 0.6f);
    m_hosts[0]->m_scale.x = -1.0f;
    bolt->UpdateBolt();
    EXPECT_EQ(bolt->m_offset.x, 0.8f);
    EXPECT_LT(bolt->m_transform.m_scale.x, 0.0f);
    bolt->UpdateBolt();
    EXPECT_EQ(bolt->m_offset.x, 0.8f) << "turned once";
}

TEST_F(ClimbGameLightningTest, SparksComeAfterTheReachThenEveryThirdOfASecondOrSo) {
    ClimbGameLightning* bolt = Build(1.0f);
    std::vector<int> burstFrames;
    int seen = 0;
    for (int frame = 1; frame <= 200; ++frame) {
        bolt->Update(kStep);
        const int now = CountSparks();
        if (now > seen) {
            burstFrames.push_back(frame);
            EXPECT_GE(now - seen, 9);
            EXPECT_LE(now - seen, 12);
        }
        seen = now;
    }
    ASSERT_GE(burstFrames.size(), 4u);
    // The first update whose time in the state reaches 0.9 s (54 steps of 1/60 s add up to just under it).
    EXPECT_EQ(burstFrames[0], 55);
    for (size_t i = 1; i < burstFrames.size(); ++i) {
        EXPECT_GE(burstFrames[i] - burstFrames[i - 1], 20);
        EXPECT_LE(burstFrames[i] - burstFrames[i - 1], 25);
    }
}

}  // namespace climb_game_test

namespace climb_game_test {

// A tower whose lists have the given sizes; record r stands at height r (its corners carry it).
ClimbTower TowerOf(std::initializer_list<int32_t> sizes, bool mirrorable = false) {
    ClimbTower tower;
    int32_t level = 0;
    for (int32_t size : sizes) {
        for (int32_t i = 0; i < size; ++i) {
            ClimbTower::Section section;
            section.level = level;
            section.mirrorable = mirrorable;
            tower.AddSection(section);
        }
        ++level;
    }
    return tower;
}

struct Placement {
    int32_t record;
    float top;
    bool mirrored;
};

// Rises the view from the loop bottom in steps, placing as the host does (the base is the view top less 0.8,
// truncated to tiles), and records every placement.
std::vector<Placement> Climb(ClimbTower& tower, float loopBottom, float loopTop, float until,
                             std::vector<float>* shifts = nullptr) {
    std::vector<Placement> placed;
    tower.Start(loopBottom);
    float top = loopBottom;
    float risen = 0.0f;
    while (risen < until) {
        const float shift = tower.Update(top, 12.0f, loopBottom, loopTop, [&](int32_t record) {
            const bool mirrored = tower.WouldMirror(record);
            placed.push_back({record, top, mirrored});
            if (tower.GetSection(record)) tower.Placed(qzTruncateToMultiple(top - 0.8f, 1.6f), mirrored);
        });
        if (shift != 0.0f && shifts) shifts->push_back(shift);
        top += shift + 0.8f;
        risen += 0.8f;
    }
    return placed;
}

TEST(ClimbTowerTest, PicksRiseByLevelAndNeverRepeatTheLastSeven) {
    for (uint32_t seed : {1u, 7u, 99u, 12345u}) {
        SCOPED_TRACE(seed);
        const qzRandom saved = g_random;
        g_random.Seed(seed);
        ClimbTower tower = TowerOf({5, 4, 4, 1});
        ASSERT_EQ(tower.FindShortage(), "");
        tower.BuildOrder();
        g_random = saved;
        for (int32_t k = 0; k < ClimbTower::kPicks; ++k) {
            const ClimbTower::Section* section = tower.GetSection(tower.GetOrder()[k]);
            ASSERT_NE(section, nullptr);
            EXPECT_EQ(section->level, ClimbTower::kPickLevels[k]) << k;
            for (int32_t back = 1; back <= 7 && k - back >= 0; ++back)
                EXPECT_NE(tower.GetOrder()[k], tower.GetOrder()[k - back]) << k << " " << back;
        }
    }
}

TEST(ClimbTowerTest, ShortListsAreNamedBeforeAnyPick) {
    struct Case {
        std::vector<int32_t> sizes;
        std::string shortage;
    };
    const Case cases[] = {
        {{5, 4, 4, 1}, ""},
        {{6, 5, 9, 2}, ""},
        {{4, 4, 4, 1}, "level 0 has 4 sections of the 5 it needs"},
        {{5, 4, 3, 0}, "level 2 has 3 sections of the 4 it needs; level 3 has 0 sections of the 1 it needs"},
        {{}, "level 0 has 0 sections of the 5 it needs; level 1 has 0 sections of the 4 it needs; "
             "level 2 has 0 sections of the 4 it needs; level 3 has 0 sections of the 1 it needs"},
    };
    for (const Case& c : cases) {
        ClimbTower tower;
        int32_t level = 0;
        for (int32_t size : c.sizes) {
            for (int32_t i = 0; i < size; ++i) {
                ClimbTower::Section section;
                section.level = level;
                tower.AddSection(section);
            }
            ++level;
        }
        EXPECT_EQ(tower.FindShortage(), c.shortage);
    }
    // A "LEVEL" outside 0 to 3 is a record of its own but in no list.
    ClimbTower tower = TowerOf({5, 4, 4, 1});
    ClimbTower::Section odd;
    odd.level = 7;
    tower.AddSection(odd);
    EXPECT_EQ(tower.GetRecordCount(), 15);
    EXPECT_NE(tower.GetSection(14), nullptr);
    EXPECT_EQ(tower.GetListSize(0) + tower.GetListSize(1) + tower.GetListSize(2) + tower.GetListSize(3), 14);
}

TEST(ClimbTowerTest, SixteenSectionsThenTheFinalOneWithTheGoalHalfAStepAbove) {
    ClimbTower tower = TowerOf({5, 4, 4, 6});  // record 18 is a level-3 section
    tower.BuildOrder();
    const std::vector<Placement> placed = Climb(tower, 0.0f, 10000.0f, 1200.0f);
    ASSERT_EQ(placed.size(), 17u);
    EXPECT_NEAR(placed[0].top, 12.8f, 1e-3f) << "the first 12.8 above the loop bottom";
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(placed[i].record, tower.GetOrder()[i]) << i;
    EXPECT_EQ(placed[16].record, ClimbTower::kFinalRecord);
    for (size_t i = 1; i < placed.size(); ++i) {
        const float base = qzTruncateToMultiple(placed[i - 1].top - 0.8f, 1.6f);
        EXPECT_GE(placed[i].top - base, 46.4f - 1e-3f) << i;
        EXPECT_LT(placed[i].top - base, 46.4f + 0.8f) << "the first update past the step";
    }
    EXPECT_TRUE(tower.m_finalPlaced);
    EXPECT_NEAR(tower.m_goal, placed[16].top + 23.2f, 1e-3f);
}

TEST(ClimbTowerTest, MirrorableSectionsInARowAlternate) {
    ClimbTower tower = TowerOf({5, 4, 4, 1}, true);
    tower.BuildOrder();
    const std::vector<Placement> placed = Climb(tower, 0.0f, 10000.0f, 900.0f);
    ASSERT_GE(placed.size(), 4u);
    for (size_t i = 1; i < 16; ++i) EXPECT_NE(placed[i].mirrored, placed[i - 1].mirrored) << i;
    // A section that is not mirrorable clears the alternation.
    ClimbTower mixed = TowerOf({5, 4, 4, 1}, true);
    mixed.m_records[mixed.GetOrder()[0]].mirrorable = false;
    mixed.BuildOrder();
    mixed.m_records[mixed.GetOrder()[1]].mirrorable = false;
    const std::vector<Placement> second = Climb(mixed, 0.0f, 10000.0f, 200.0f);
    ASSERT_GE(second.size(), 3u);
    EXPECT_FALSE(second[1].mirrored);
    EXPECT_EQ(second[2].mirrored, mixed.m_records[mixed.GetOrder()[2]].mirrorable);
}

TEST(ClimbTowerTest, ALoopShiftMovesTheSceneButNotTheClimbedHeight) {
    ClimbTower tower = TowerOf({5, 4, 4, 1});
    tower.BuildOrder();
    std::vector<float> shifts;
    const std::vector<Placement> placed = Climb(tower, 0.0f, 80.0f, 400.0f, &shifts);
    ASSERT_GE(shifts.size(), 3u);
    // The view's bottom edge lands on the loop bottom: its top at twice the half height.
    for (float shift : shifts) EXPECT_LT(shift, 0.0f);
    // Only the rise counts, never the shift: the update after a shift starts over from the moved view (that
    // update's own rise of 0.8 is not counted).
    EXPECT_LE(tower.m_climbed, 400.0f - 0.8f + 1e-2f);
    EXPECT_GE(tower.m_climbed, 400.0f - 0.8f - 0.8f * float(shifts.size()) - 1e-2f);
    // The sections keep coming 46.4 apart in climbed height.
    EXPECT_GE(placed.size(), 8u);
}

}  // namespace climb_game_test

namespace climb_game_test {

TEST(ClimbGameRulesTest, MetresHostSpeedEndingsAndRewards) {
    const struct {
        float climbed;
        uint32_t metres;
    } metres[] = {{0.0f, 0}, {7.6f, 0}, {7.7f, 1}, {384.0f, 50}, {767.0f, 99}, {768.0f, 100}, {5000.0f, 100}};
    for (const auto& m : metres) EXPECT_EQ(ClimbGameNPC::Metres(m.climbed), m.metres) << m.climbed;

    const struct {
        float time, hostY, lowestY;
        bool inView;
        float progress, speed;
    } speeds[] = {
        {1.9f, -20.0f, 0.0f, true, 0.0f, 0.0f},   // the first 2 s
        {3.0f, -1.6f, 0.0f, true, 0.0f, 0.0f},    // within 1.6 below the lowest player
        {3.0f, -1.7f, 0.0f, true, 0.49f, 2.5f},
        {3.0f, -10.0f, 0.0f, true, 0.5f, 3.5f},
        {3.0f, -10.0f, 0.0f, false, 0.2f, 5.1f},
        {3.0f, -10.0f, 0.0f, false, 0.9f, 6.3f},
    };
    for (const auto& s : speeds)
        EXPECT_EQ(ClimbGameNPC::HostSpeed(s.time, s.hostY, s.lowestY, s.inView, s.progress), s.speed) << s.time << " " << s.hostY;

    using E = ClimbGameNPC::Ending;
    const struct {
        float lowest, highest, lightning, bottom;
        bool dead, finalPlaced;
        float goal;
        bool grounded;
        E ending;
    } endings[] = {
        {-8.4f, 30.0f, -10.0f, -20.0f, true, true, 0.0f, true, E::kEnding_Lightning},  // lightning before the rest
        {-21.6f, 30.0f, -50.0f, -20.0f, true, true, 0.0f, true, E::kEnding_Fall},      // then a fall
        {0.0f, 30.0f, -50.0f, -20.0f, true, true, 0.0f, true, E::kEnding_AllDead},     // then every player dead
        {0.0f, 30.0f, -50.0f, -20.0f, false, true, 30.0f, true, E::kEnding_Win},
        {0.0f, 29.9f, -50.0f, -20.0f, false, true, 30.0f, true, E::kEnding_None},      // below the goal
        {0.0f, 30.0f, -50.0f, -20.0f, false, false, 30.0f, true, E::kEnding_None},     // no final section yet
        {0.0f, 30.0f, -50.0f, -20.0f, false, true, 30.0f, false, E::kEnding_None},     // nobody on the ground
        {-21.5f, 0.0f, -50.0f, -20.0f, false, false, 0.0f, true, E::kEnding_None},
    };
    for (const auto& e : endings) {
        EXPECT_EQ(ClimbGameNPC::JudgeEnding(e.lowest, e.highest, e.lightning, e.bottom, e.dead, e.finalPlaced, e.goal,
                                            e.grounded),
                  e.ending)
            << e.lowest << " " << e.highest;
    }

    uint32_t flags = 0x1;
    EXPECT_EQ(ClimbGameNPC::Reward(false, flags), 0);
    EXPECT_EQ(flags, 0x1u);
    EXPECT_EQ(ClimbGameNPC::Reward(true, flags), 1700);
    EXPECT_EQ(flags, 0x9u);
    EXPECT_EQ(ClimbGameNPC::Reward(true, flags), 200);
    EXPECT_EQ(flags, 0x9u);
}

class ClimbGameNPCTest : public HeroStageFixture {
protected:
    static constexpr float kHostX = 10.0f;
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(ClimbGameNPC::kBank, Bank({"idle", "rope", "partyBall"}));
        WriteBank(ClimbGameHud::kBank, Bank({"tower", "horaceBottom", "horaceTop", "horaceRope"}));
        WriteBank(ClimbGameLightning::kBank, Bank({"lightningBolt"}));
        WriteBank("objects/lightningBall.anb", Bank({"lightningWarn"}));
        WriteBank(MovingPlatform::kBank, fixture::DemoPlatformBank());
        m_unlocks.reset();
        m_unlocks = std::make_unique<qzUnlockWatch>(ClimbGameNPC::kAchievement + 1);
    }
    void TearDown() override {
        MinigameScore::s_current = MinigameScore();
        HeroStageFixture::TearDown();
    }
    // The climb points and, when sections, a (5, 4, 4, 1) tower.
    fixture::LevelDesc Level(bool points, bool sections) {
        fixture::LevelDesc level;
        auto point = [](const std::string& name, float x, float y, std::vector<fixture::LevelPropertyDesc> props = {}) {
            fixture::LevelNodeDesc node = fixture::WorldNode(name, x, y, 0, 0);
            node.properties = std::move(props);
            return node;
        };
        if (points) {
            level.namedPoints.push_back(point("climb_start", 12.0f, 1.6f));
            level.namedPoints.push_back(point("climb_loop_bottom", 0.0f, -3.3f));
            level.namedPoints.push_back(point("climb_loop_top", 0.0f, 400.0f));
        }
        if (sections) {
            const int32_t levels[] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3};
            for (int32_t id = 0; id < 14; ++id) {
                const float x = 200.0f + 20.0f * float(id);
                level.namedPoints.push_back(point("climb_" + std::to_string(id) + "_0", x, 100.0f,
                                                  {{"LEVEL", std::to_string(levels[id])}}));
                level.namedPoints.push_back(point("climb_" + std::to_string(id) + "_1", x + 10.0f, 140.0f));
            }
        }
        return level;
    }
    ClimbGameNPC* Build(bool points = true, bool sections = true) {
        m_heroes.clear();
        BuildStage(Level(points, sections), qzVec3(kHostX, 8.0f, 0.0f));
        // A floor at y 0, as level collision is: no object the reset clears.
        auto* floor = new LevelObject("Floor", m_env.get(), nullptr, qzVec3(20.0f, -1.0f, 0.0f));
        floor->AttachPhysics(qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, qzVec3(80.0f, 1.0f, 1.0f),
                                                       qzVec3(20.0f, -1.0f, 0.0f), floor, 0.0f, 1, true));
        floor->m_cullMode = 0;
        qzEntity::AddChild(m_env->GetRootEntity(), floor);
        AddHero(qzVec3(4.0f, 1.0f, 0.0f));
        auto* host = new ClimbGameNPC(m_env.get(), MakeKeyedPoint({{"animResource", ClimbGameNPC::kBank}}),
                                      qzVec3(kHostX, 0.0f, 0.0f), qzVec3(1, 1, 1), 0);
        qzEntity::AddChild(m_env->GetRootEntity(), host);
        host->m_talk.m_enabled = false;  // the tests say when he talks
        return host;
    }
    // Steps the stage and the heroes, which the test owns.
    void StepAll(int frames) {
        for (int i = 0; i < frames; ++i) {
            Step();
            for (auto& hero : m_heroes) hero->Update(kStep);
        }
    }
    void StepUntil(ClimbGameNPC* host, int32_t state, int maxFrames) {
        for (int i = 0; i < maxFrames && host->GetState() != state; ++i) StepAll(1);
    }
};

TEST_F(ClimbGameNPCTest, TheFirstTalkIsTheIntroductionAndStartsAreCounted) {
    ClimbGameNPC* first = Build();
    EXPECT_EQ(first->GetTalkKey(), ClimbGameNPC::kKeyIntro);
    EXPECT_EQ(first->m_objectType, uint32_t(OBJECTTYPE_CLIMB_GAME_NPC));
    Step();
    EXPECT_EQ(first->GetState(), ClimbGameNPC::kState_Idle);
    // A talk in the idle state turns the key to the usual line once it is over.
    first->m_talk.m_talking = true;
    Step();
    first->m_talk.m_talking = false;
    Step();
    EXPECT_EQ(first->GetTalkKey(), ClimbGameNPC::kKeyAgain);

    first->m_stateMachine.RequestState(ClimbGameNPC::kState_Start);
    Step();
    EXPECT_EQ(SaveManager::Get()->GetActiveRecord().rStats[10], 1u);
    EXPECT_EQ(first->GetTalkKey(), ClimbGameNPC::kKeyYes);
    // The view's right edge is walled, and no other edge.
    EXPECT_NE(m_env->m_pWallRight, nullptr);
    EXPECT_EQ(m_env->m_pWallLeft, nullptr);
    EXPECT_EQ(m_env->m_pWallTop, nullptr);
    EXPECT_EQ(m_env->m_pWallBottom, nullptr);
    EXPECT_EQ(Objects<MovingPlatform>(OBJECTTYPE_MOVING_PLATFORM).size(), 5u);
    // A host built after a game has been played starts with his usual line.
    ClimbGameNPC* later = Build();
    EXPECT_EQ(later->GetTalkKey(), "");
}

TEST_F(ClimbGameNPCTest, ALevelWithoutItsPointsOrSectionsDeclinesTheGame) {
    const struct {
        bool points, sections;
        const char* logged;
    } cases[] = {{false, true, "no \"climb_start\""}, {true, false, "level 0 has 0 sections of the 5 it needs"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        ClimbGameNPC* host = Build(c.points, c.sections);
        Step();
        StartLogCapture();
        EXPECT_FALSE(host->TryStart());
        Step();
        const std::string log = StopLogCapture();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_EQ(host->GetState(), ClimbGameNPC::kState_Idle);
        EXPECT_EQ(SaveManager::Get()->GetActiveRecord().rStats[10], 0u);
    }
}

// The table from the level: an id without its second point or with "DISABLE" is skipped and the later ids move
// up, so that the final record, 18, is the section of id 20.
TEST_F(ClimbGameNPCTest, TheSectionTableSkipsDisabledAndHalfMadeIdsAndCompacts) {
    fixture::LevelDesc level;
    for (int32_t id = 0; id < ClimbTower::kSectionIds; ++id) {
        fixture::LevelNodeDesc first = fixture::WorldNode("climb_" + std::to_string(id) + "_0", float(id), 10.0f, 0, 0);
        if (id == 1) first.properties = {{"DISABLE", "TRUE"}};
        if (id == 3) first.properties = {{"MIRROR", "TRUE"}, {"LEVEL", "2"}};
        if (id == 4) first.properties = {{"MIRROR", "YES"}};
        level.namedPoints.push_back(first);
        if (id != 5) level.namedPoints.push_back(fixture::WorldNode("climb_" + std::to_string(id) + "_1", float(id), 20.0f, 0, 0));
    }
    BuildStage(level, qzVec3(0.0f, 8.0f, 0.0f));
    ClimbTower tower;
    tower.ReadSections(*m_env->m_pSpawnManager);
    ASSERT_EQ(tower.GetRecordCount(), 19);
    const int32_t ids[] = {0, 2, 3, 4, 6};
    for (int32_t record = 0; record < 5; ++record) EXPECT_EQ(tower.GetSection(record)->first.x, float(ids[record])) << record;
    EXPECT_EQ(tower.GetSection(ClimbTower::kFinalRecord)->first.x, 20.0f);
    EXPECT_EQ(tower.GetSection(2)->level, 2);
    EXPECT_TRUE(tower.GetSection(2)->mirrorable);
    EXPECT_FALSE(tower.GetSection(3)->mirrorable) << "only \"TRUE\" mirrors";
    EXPECT_EQ(tower.GetSection(3)->level, 0) << "no \"LEVEL\": level 0";
    EXPECT_EQ(tower.GetListSize(0), 18);
}

TEST_F(ClimbGameNPCTest, EveryEndingReachesTheResultLine) {
    constexpr int32_t kDeadState = 17;
    struct Case {
        const char* name;
        ClimbGameNPC::Ending ending;
        int32_t playerState;  // requested on the players, 0 none
        const char* key;
        uint16_t reward;
    };
    const Case cases[] = {
        {"lightning", ClimbGameNPC::kEnding_Lightning, ClimbGameNPC::kLightningPlayerState, ClimbGameNPC::kKeyOver, 0},
        {"fall", ClimbGameNPC::kEnding_Fall, ClimbGameNPC::kFallPlayerState, ClimbGameNPC::kKeyOver, 0},
        {"all dead", ClimbGameNPC::kEnding_AllDead, 0, ClimbGameNPC::kKeyOver, 0},
        {"win", ClimbGameNPC::kEnding_Win, 0, ClimbGameNPC::kKeySuccess, 1700},
        {"second win", ClimbGameNPC::kEnding_Win, 0, ClimbGameNPC::kKeySuccess, 200},
    };
    constexpr uint32_t kSlot = 0;
    SaveManager::Get()->SetActiveSlot(kSlot);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClimbGameNPC* host = Build();
        StepAll(30);  // the hero lands on the floor
        ASSERT_EQ(host->CheckLevel(), "");
        host->m_tower.BuildOrder();
        host->m_tower.Start(host->m_loopBottom.y);
        player_test::TestPlayer* hero = m_heroes[0].get();
        if (c.ending == ClimbGameNPC::kEnding_Lightning) {
            host->m_pLightning = new ClimbGameLightning(m_env.get(), host->m_transform, qzVec3(-0.8f, 1.6f, 0.0f),
                                                        qzVec3(1.0f, 0.0f, 0.0f));
            qzEntity::AddChild(host, host->m_pLightning);
            host->SetPosition(qzVec3(kHostX, 0.0f, 0.0f));  // the bolt at 1.6: the hero on the floor is within reach
            host->m_pLightning->UpdateBolt();
        } else {
            host->SetPosition(qzVec3(kHostX, -60.0f, 0.0f));
        }
        if (c.ending == ClimbGameNPC::kEnding_Fall) PlaceCamera(qzVec3(kHostX, 30.0f, 0.0f));
        if (c.ending == ClimbGameNPC::kEnding_AllDead) {
            hero->m_stateMachine.RequestState(kDeadState);
            hero->Update(kStep);
            ASSERT_TRUE(hero->IsDead());
        }
        if (c.ending == ClimbGameNPC::kEnding_Win) {
            host->m_tower.m_finalPlaced = true;
            host->m_tower.m_goal = -1.0f;
        }
        host->m_stateMachine.RequestState(ClimbGameNPC::kState_Climb);
        StepAll(1);  // the first climb update judges
        // The climb leaves the camera room upwards, the view held above the hero.
        EXPECT_EQ(m_env->m_roomFollow, 0);
        EXPECT_FLOAT_EQ(hero->m_cameraNode.m_offsetB.y, 2.4f);
        EXPECT_EQ(host->m_ending, c.ending == ClimbGameNPC::kEnding_Win ? ClimbGameNPC::kEnding_None : c.ending);
        if (c.playerState) {
            EXPECT_EQ(hero->m_stateMachine.m_requestedState, c.playerState);
        }
        if (c.ending == ClimbGameNPC::kEnding_Win) {
            EXPECT_EQ(host->GetState(), ClimbGameNPC::kState_Won);
            EXPECT_NE(std::find(Unlocked().begin(), Unlocked().end(), ClimbGameNPC::kAchievement), Unlocked().end());
            host->m_stateMachine.RequestState(ClimbGameNPC::kState_End);
        }
        StepUntil(host, ClimbGameNPC::kState_End, 120);
        EXPECT_EQ(host->GetState(), ClimbGameNPC::kState_End);
        PlaceCamera(qzVec3(kHostX, 8.0f, 0.0f));
        // The reset waits for the closing screen, and the line for the opening one.
        StepUntil(host, ClimbGameNPC::kState_Reset, 120);
        ASSERT_EQ(host->GetState(), ClimbGameNPC::kState_Reset);
        EXPECT_EQ(host->m_transition.m_current, int32_t(TransitionScreenComponent::kTransition_Out));
        EXPECT_FLOAT_EQ(hero->m_cameraNode.m_offsetB.y, 0.0f);
        StepUntil(host, ClimbGameNPC::kState_Result, 600);
        ASSERT_EQ(host->GetState(), ClimbGameNPC::kState_Result);
        EXPECT_FALSE(host->m_transition.IsRunning());
        EXPECT_EQ(host->GetTalkKey(), c.key);
        EXPECT_EQ(host->m_talk.m_moneyReward, c.reward);
        EXPECT_FALSE(host->m_pHud->IsShown());
        EXPECT_TRUE(Objects<MovingPlatform>(OBJECTTYPE_MOVING_PLATFORM).empty());
        // The talk over, the host goes back: the save is requested (the file's record copied to its slot) and
        // the usual line returns.
        host->m_talk.m_startNow = 0;
        host->m_talk.m_talking = false;
        SaveData::GetFileData().slots[kSlot].uPlayerMoney = 0;
        SaveManager::Get()->GetActiveRecord().uPlayerMoney = 4321;
        Step();
        EXPECT_EQ(host->GetState(), ClimbGameNPC::kState_Back);
        EXPECT_EQ(SaveData::GetFileData().slots[kSlot].uPlayerMoney, 4321u);
        EXPECT_EQ(host->GetTalkKey(), ClimbGameNPC::kKeyAgain);
        EXPECT_EQ(host->m_pLightning, nullptr);
        EXPECT_EQ(MinigameScore::s_current.m_running, 0);
        EXPECT_EQ(m_env->m_roomFollow, 1);
        StepUntil(host, ClimbGameNPC::kState_Idle, 200);
        EXPECT_EQ(host->GetState(), ClimbGameNPC::kState_Idle);
        EXPECT_EQ(host->m_doorOffset.y, 0.0f);
    }
}

// The host comes forward for the climb, his rope with him, and goes back behind with it at the reset.
TEST_F(ClimbGameNPCTest, TheRopeKeepsTheHostsDepth) {
    ClimbGameNPC* host = Build();
    StepAll(30);
    auto depths = [host](float z) {
        EXPECT_FLOAT_EQ(host->m_sprite->m_localOffset.z, z);
        for (const qzAnimComponent* rope : host->m_pRope) EXPECT_FLOAT_EQ(rope->m_position.z, z);
    };
    host->m_stateMachine.RequestState(ClimbGameNPC::kState_Lightning);
    StepAll(1);
    ASSERT_EQ(host->GetState(), ClimbGameNPC::kState_Lightning);
    depths(-4.5f);
    host->m_stateMachine.RequestState(ClimbGameNPC::kState_Reset);
    StepAll(1);
    ASSERT_EQ(host->GetState(), ClimbGameNPC::kState_Reset);
    depths(1.8f);
}

// A loop lowers the goal at once, while the heroes move down with the scene only at the next update: the frame
// judges the goal they still stand under, so a hero below it does not win.
TEST_F(ClimbGameNPCTest, ALoopFrameJudgesTheGoalBeforeItsShift) {
    ClimbGameNPC* host = Build();
    StepAll(30);
    ASSERT_EQ(host->CheckLevel(), "");
    host->m_tower.BuildOrder();
    host->m_tower.Start(host->m_loopBottom.y);
    host->SetPosition(qzVec3(kHostX, -60.0f, 0.0f));
    player_test::TestPlayer* hero = m_heroes[0].get();
    ASSERT_TRUE(hero->IsGrounded());
    host->m_tower.m_finalPlaced = true;
    host->m_tower.m_goal = hero->GetPosition().y + 2.0f;
    // Every view top is past the loop, and the loop's bottom far below: a shift of about -1000.
    host->m_loopTop.y = host->m_loopBottom.y = -1000.0f;
    host->m_stateMachine.RequestState(ClimbGameNPC::kState_Climb);
    StepAll(1);
    ASSERT_LT(host->m_tower.m_goal, hero->GetPosition().y) << "the loop shifted the goal";
    EXPECT_NE(host->GetState(), ClimbGameNPC::kState_Won);
    EXPECT_EQ(host->m_ending, ClimbGameNPC::kEnding_None);
}

// The celebration: the party ball at 8 s, whose burst frame throws eight confetti pieces about the lanterns.
TEST_F(ClimbGameNPCTest, TheWinsPartyBallBurstsIntoConfettiAboutTheLanterns) {
    fixture::AnbRecipe bank = Bank({"idle", "rope"});
    fixture::AnbSequence party{"partyBall", {}, {}};
    for (int i = 0; i < 4; ++i) {
        fixture::AnbFrame frame{0, 0.25f, {fixture::AnbPoint("lantern_pos", 0.0f, 2.4f)}};
        if (i == 2) frame.properties.push_back(fixture::AnbProperty("lantern_burst", fixture::kAnbProperty_Bool, {1.0f}));
        party.frames.push_back(frame);
    }
    bank.sequences.push_back(party);
    WriteBank(ClimbGameNPC::kBank, bank);
    ClimbGameNPC* host = Build();
    StepAll(30);
    host->m_stateMachine.RequestState(ClimbGameNPC::kState_Won);
    auto confetti = [this] {
        std::vector<Confetti*> pieces;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* e) {
            if (auto* piece = dynamic_cast<Confetti*>(e)) pieces.push_back(piece);
        });
        return pieces;
    };
    StepAll(int(7.9f / kStep));
    EXPECT_TRUE(confetti().empty());
    StepAll(int(0.3f / kStep));
    EXPECT_EQ(host->m_sprite->GetSequence()->m_nameHash, qzHashString("partyBall"));
    StepAll(int(0.5f / kStep));  // past the burst frame
    const std::vector<Confetti*> pieces = confetti();
    ASSERT_EQ(pieces.size(), 8u);
    const qzVec3 lantern = host->GetPosition() + qzVec3(0.0f, 2.4f, 0.0f);
    for (Confetti* piece : pieces) {
        // Thrown within (-2.4, 2.4) across and (-0.5, 1.9) up of the lanterns; the outward flight starts from there.
        EXPECT_NEAR(piece->m_target.x, lantern.x, 2.4f);
        EXPECT_GT(piece->m_target.y, lantern.y - 0.5f);
        EXPECT_LT(piece->m_target.y, lantern.y + 1.9f);
        EXPECT_FLOAT_EQ(piece->m_pAnim->m_localOffset.z, -4.6f);
    }
}

// A section template beside the stone tiles: a one-tile block (which copies its tile where it is built) and a
// platform riding its path, copied into a column from x 0 to 40 with the view top at 42.
class ClimbSectionTest : public TileBlockFixture {
protected:
    static constexpr float kColumnLeft = 0.0f, kColumnRight = 40.0f;
    static constexpr float kTop = 40.0f;  // the view top less 0.8, down to a whole tile
    static constexpr float kBoxLeft = 12.8f, kBoxBottom = -12.8f;  // the template's lower corner
    void SetUp() override {
        TileBlockFixture::SetUp();
        WriteBank(ClimbGameNPC::kBank, Bank({"idle", "rope"}));
        WriteBank(ClimbGameHud::kBank, Bank({"tower", "horaceBottom", "horaceTop", "horaceRope"}));
        WriteBank(MovingPlatform::kBank, fixture::DemoPlatformBank());
    }
    ClimbGameNPC* Build() {
        constexpr uint16_t kOnlyCopied = 13;
        // A sized node spawns at its own height: the block is built centred on its tile.
        fixture::LevelNodeDesc block = fixture::WorldNode("block", TileX(10), TileY(kRow), OBJECTTYPE_TILE_BLOCK, kOnlyCopied);
        block.scaleX = block.scaleY = 16.0f;
        block.properties = {{"LAYER", "ground"}};
        fixture::LevelNodeDesc platform = fixture::WorldNode("ledge", 18.4f, -6.4f, OBJECTTYPE_MOVING_PLATFORM, kOnlyCopied);
        platform.scaleX = 64.0f;
        platform.scaleY = 16.0f;
        platform.properties = {{"PATH", "ride"}, {"TYPE", "REVERSE"}, {"TIME", "4"}};
        fixture::LevelDesc level;
        level.paths = {fixture::StraightSpline("ride", {{18.4f, -5.6f, 0.0f}, {20.0f, -5.6f, 0.0f}}, 1.0f)};
        fixture::LevelNodeDesc first = fixture::WorldNode("climb_0_0", 14.0f, -12.0f, 0, 0);
        first.properties = {{"MIRROR", "TRUE"}};
        level.namedPoints = {first, fixture::WorldNode("climb_0_1", 20.0f, -4.0f, 0, 0)};
        BuildWithTiles({block, platform}, level);
        auto* host = new ClimbGameNPC(m_env.get(), MakeKeyedPoint({{"animResource", ClimbGameNPC::kBank}}),
                                      qzVec3(30.0f, -20.0f, 0.0f), qzVec3(1, 1, 1), 0);
        qzEntity::AddChild(m_env->GetRootEntity(), host);
        host->CheckLevel();  // reads the section table
        qzBox column;
        column.FromCorners(qzVec3(kColumnLeft, -20.0f, -10.0f), qzVec3(kColumnRight, 200.0f, 10.0f));
        m_camera->SetOverrideBounds(column);
        PlaceCamera(qzVec3(20.0f, 30.0f, 0.0f));
        return host;
    }
    qzSpawnPoint* PointOf(uint32_t type) const {
        for (qzSpawnPoint* point : Points()) {
            if (point->m_objectType == type) return point;
        }
        return nullptr;
    }
};

TEST_F(ClimbSectionTest, BlocksAreBuiltInTheTemplateAndMovedPlatformsBuiltInPlaceWithTheirPaths) {
    const struct {
        const char* name;
        bool mirrored;
    } cases[] = {{"plain", false}, {"mirrored", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClimbGameNPC* host = Build();
        ASSERT_EQ(host->m_tower.GetRecordCount(), 1);
        host->m_tower.m_lastMirrored = !c.mirrored;  // a mirrorable section mirrors when the last one did not
        qzSpawnPoint* blockPoint = PointOf(OBJECTTYPE_TILE_BLOCK);
        qzSpawnPoint* ledgePoint = PointOf(OBJECTTYPE_MOVING_PLATFORM);
        ASSERT_TRUE(blockPoint && ledgePoint);
        const qzVec3 blockAt = blockPoint->GetSpawnPosition(), ledgeAt = ledgePoint->GetSpawnPosition();
        host->SetupSection(0);

        // Into the column: from its left edge, or mirrored from its right (other than the dirt blocks, 3.2 over).
        auto columnX = [&](float x) { return c.mirrored ? kColumnRight - (x - kBoxLeft) + 3.2f : kColumnLeft + (x - kBoxLeft); };
        auto* block = static_cast<TileBlock*>(blockPoint->m_entity);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->GetVertexCount(), 4u);  // it found its stone where it was built
        EXPECT_NEAR(block->m_pBody->GetPosition().x, columnX(blockAt.x), 1e-3f);
        EXPECT_NEAR(block->m_pBody->GetPosition().y, blockAt.y - kBoxBottom + kTop, 1e-3f);
        EXPECT_EQ(block->m_cullMode, 3);

        auto* ledge = static_cast<MovingPlatform*>(ledgePoint->m_entity);
        ASSERT_NE(ledge, nullptr);
        PathMotionComponent* motion = ledge->GetPathMotion();
        ASSERT_TRUE(motion && motion->m_follower);
        // The platform's own half-tile offsets (0.8 right, 0.8 down) plus the template's move.
        const qzVec3 pathShift(kColumnLeft - kBoxLeft + 0.8f, kTop - kBoxBottom - 0.8f, 0.0f);
        EXPECT_NEAR(motion->m_follower->m_params.m_offset.x, 0.8f + pathShift.x, 1e-3f);
        EXPECT_NEAR(motion->m_follower->m_params.m_offset.y, -0.8f + pathShift.y, 1e-3f);
        Step(30);
        // It rides the moved path, which runs from the column's x whichever way the section faces.
        EXPECT_NEAR(ledge->GetPosition().y, -5.6f - 0.8f + pathShift.y, 0.01f);
        EXPECT_GT(ledge->GetPosition().x, 18.4f + pathShift.x);
        EXPECT_LT(ledge->GetPosition().x, 20.0f + 0.8f + pathShift.x);

        // The points stay in the template, ready for the next copy.
        EXPECT_EQ(blockPoint->GetSpawnPosition().x, blockAt.x);
        EXPECT_EQ(ledgePoint->GetSpawnPosition().y, ledgeAt.y);
        EXPECT_GT(blockPoint->m_scale.x, 0.0f);
        EXPECT_EQ(blockPoint->m_record.m_state, kSpawnState_Spawned);
    }
}

// Below the view a tile block is measured by its own raised height: with the cull's limit between its y and its
// raised y it stays; under the limit it goes.
TEST_F(ClimbSectionTest, TheCullBelowTheViewRaisesATileBlockByItsHeight) {
    ClimbGameNPC* host = Build();
    host->m_savedBounds = m_camera->GetOverrideBounds();
    qzSpawnPoint* blockPoint = PointOf(OBJECTTYPE_TILE_BLOCK);
    ASSERT_NE(blockPoint, nullptr);
    host->SetupSection(0);
    auto* block = static_cast<TileBlock*>(blockPoint->m_entity);
    ASSERT_NE(block, nullptr);
    const float y = block->GetPosition().y, raise = block->m_halfExtents.y;
    ASSERT_GT(raise, 0.0f);
    for (const float limit : {y + 0.5f * raise, y + 1.5f * raise}) {
        SCOPED_TRACE(limit - y);
        const float bottom = m_camera->GetViewRect().GetMin().y;
        PlaceCamera(m_camera->GetTarget() + qzVec3(0.0f, limit + 4.8f - bottom, 0.0f));
        host->CullBelowView(false);
        EXPECT_EQ(block->IsDead(), limit > y + raise);
    }
}

}  // namespace climb_game_test
