/*
 * Checks the FlyingSkiff object frame by frame in a small built stage: its patrol, straight and
 * path movement, what wrecks it, its crew's animations, its colours and depth, and its sinking in
 * the airship boss's arena. A test asks Skiff() for an object configured by level-node keys,
 * advances the world with Step() at 60 frames per second, then reads the skiff's fields and the
 * children of the root entity. Where a row steps the world, its skiff is killed and one more frame
 * run before the next row. FlyingSkiffSkyArenaTest adds a linked boss and airship and configures
 * skiffs by setting fields instead of keys.
 */
#include "objects/FlyingSkiff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bosses/PropellerOstrelBoat.h"
#include "bosses/PropellerOstrelBoss.h"
#include "combat/Debris.h"
#include "fixture/qzAirshipBanks.h"
#include "fixture/qzTrapBanks.h"
#include "objects/EndlessSpawner.h"
#include "objects/HeroStageFixture.h"
#include "objects/LightningArea.h"
#include "objects/PathMotionComponent.h"
#include "objects/Stander.h"
#include "save/BodySwap.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzHashString.h"
#include "qzPhysicsCharacter.h"
#include "qzSpawnPoint.h"
#include "qzSplineComponent.h"
#include "qzWorldManager.h"

namespace flying_skiff_test {

constexpr float kNodeX = 10.0f, kNodeY = 0.0f;  // the camera's view top is at 12

class FlyingSkiffTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(fixture::kFlyingSkiffBank, fixture::FlyingSkiffRecipe());
        // The rose the rooster's crew tosses.
        WriteBank(BodySwap::GetAnimBankPath(0, FlyingSkiff::kRoseBankRow),
                  fixture::StillsBank({"deathRose"}, 0xff2020c0u));
        fixture::LevelDesc level;
        // A level track of 12 units at constant height, so an offset the skiff adds to its path
        // shows directly in its position. The PATH key selects it by the name "track".
        level.paths = {fixture::StraightSpline("track", {{10, 5, 0}, {22, 5, 0}}, 1.0f)};
        BuildStage(level, qzVec3(10.0f, 0.0f, 0.0f));
        m_env->m_culling = 0;
    }
    // Builds a skiff from level-node keys, as if a spawn point had made it, and hangs it under the
    // root entity. With no keys the property list has length zero and the skiff gets its defaults.
    // Checks made before the next Step() see what construction alone has set up.
    FlyingSkiff* Skiff(const std::vector<std::pair<const char*, const char*>>& keys = {}, float y = kNodeY) {
        m_points.push_back(std::make_unique<Point>());
        Point& p = *m_points.back();
        for (const auto& [name, value] : keys) p.keys.push_back({qzHashString(name), value});
        // The spawn point holds a bare pointer into p.keys, so it is taken only after the last
        // push_back; a later one could move the array and leave the pointer dangling.
        p.point.m_properties = p.keys.data();
        p.point.m_propertyCount = uint32_t(p.keys.size());
        auto* skiff = new FlyingSkiff(m_env.get(), &p.point, qzVec3(kNodeX, y, 0.0f), qzVec3(1.0f, 1.0f, 1.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), skiff);
        return skiff;
    }
    // Sends a real hit through the combat component, unlike GetHitResponse, which the tests use to
    // ask for the answer alone.
    static uint32_t Hit(FlyingSkiff* skiff, qzEntity* source, uint32_t flags = 0) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.flags = flags;
        hit.desc.source = source;
        return skiff->m_combat.ReceiveHit(0, hit);
    }
    // Looks only at direct children of the root entity. The cast gives null for children of other
    // classes, which are skipped.
    int CountDebris(int32_t type) const {
        int n = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            const Debris* debris = dynamic_cast<Debris*>(child);
            if (debris && debris->m_type == type) ++n;
        });
        return n;
    }
    // Compares addresses and does not dereference the argument, so it may be called with a pointer
    // to a skiff that has already been removed.
    bool Alive(const FlyingSkiff* skiff) const {
        bool found = false;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) { found = found || child == skiff; });
        return found;
    }

    // Keeps a spawn point together with the key array it points into, so both live equally long.
    struct Point {
        std::vector<qzLevelProperty> keys;
        qzSpawnPoint point;
    };
    // Held through unique_ptr because the skiffs are given the address of a Point's member:
    // growing the vector moves the pointers but not the Points.
    std::vector<std::unique_ptr<Point>> m_points;
};

TEST_F(FlyingSkiffTest, PatrolSwingsItsWidthInItsPeriodAndAZeroPeriodHoldsThatAxis) {
    // A tile is 1.6 units, so 5 tiles give a swing of 8.0 and 2 tiles one of 3.2. The last two
    // rows set one period to zero, where a plain division by the period would yield infinity or
    // NaN.
    struct Row {
        const char* timeX;
        const char* timeY;
        float width;   // of the x swing, left end to right end
        float height;  // of the y swing
    } rows[] = {
        {"4", "4", 8.0f, 3.2f},   // PATROL_X 5 tiles, PATROL_Y 2 tiles
        {"0", "4", 0.0f, 3.2f},   // no x patrol
        {"4", "0", 8.0f, 0.0f},   // no y patrol
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("TIME_X ") + row.timeX + " TIME_Y " + row.timeY);
        FlyingSkiff* skiff = Skiff({{"BEHAVIOR", "PATROL"}, {"PATROL_X", "5"}, {"PATROL_Y", "2"},
                                    {"TIME_X", row.timeX}, {"TIME_Y", row.timeY}});
        // The patrol centre is read after one update, and the measuring starts from there.
        Step();
        const qzVec3 centre = skiff->m_patrolCentre;
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        // 240 frames are 4 s, exactly one period, so both ends of each swing are passed and the
        // final position can be compared with the start of the loop.
        for (int frame = 0; frame < 240; ++frame) {
            Step();
            const qzVec3 at = skiff->GetPosition();
            // Checked first, since std::min and std::max could let a NaN slip by and leave the
            // extremes looking plausible.
            ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y));
            minX = std::min(minX, at.x), maxX = std::max(maxX, at.x);
            minY = std::min(minY, at.y), maxY = std::max(maxY, at.y);
        }
        EXPECT_NEAR(maxX - minX, row.width, 0.15f);
        EXPECT_NEAR(maxY - minY, row.height, 0.15f);
        EXPECT_NEAR((maxX + minX) / 2.0f, centre.x, 0.15f);
        // A full period later it is back at the loop's left end.
        EXPECT_NEAR(skiff->GetPosition().x, skiff->PatrolTarget(0.0f).x, 0.15f);
        skiff->Kill();
        Step();
    }
}

TEST_F(FlyingSkiffTest, MoveFliesAtItsGivenSpeedOrEightWithoutOne) {
    // The last row has no BEHAVIOR key: such a skiff stays where it is, so the default speed of 8
    // belongs to MOVE and not to skiffs in general.
    const std::pair<std::vector<std::pair<const char*, const char*>>, float> rows[] = {
        {{{"BEHAVIOR", "MOVE"}, {"VEL_X", "3"}}, 3.0f},
        {{{"BEHAVIOR", "MOVE"}}, 8.0f},
        {{}, 0.0f},
    };
    for (const auto& [keys, speed] : rows) {
        SCOPED_TRACE(speed);
        FlyingSkiff* skiff = Skiff(keys);
        Step(2);
        const float from = skiff->GetPosition().x;
        // 60 frames are one second, so the distance covered equals the speed in units per second.
        // The two frames before it keep the start-up out of the measurement.
        Step(60);
        EXPECT_NEAR(skiff->GetPosition().x - from, speed, 0.1f);
        skiff->Kill();
        Step();
    }
}

TEST_F(FlyingSkiffTest, OnlyACannonballOrASpecialHitWellBelowTheViewTopWrecksIt) {
    qzEntity cannonball(m_env.get(), nullptr);
    cannonball.m_objectType = OBJECTTYPE_CANNONBALL;
    qzEntity sword(m_env.get(), nullptr);
    // Each refused row differs in one respect from an accepted one: the sword lacks flag 0x10, the
    // high skiff sits 3 units under the view top at 12 instead of 12 units, and the boss's skiff
    // has m_noHit set.
    struct Row {
        const char* name;
        float y;
        qzEntity* source;
        uint32_t flags;
        bool noHit;
        uint32_t response;
    } rows[] = {
        {"cannonball", 0.0f, &cannonball, 0, false, 1},
        {"special hit", 0.0f, &sword, 0x10, false, 1},
        {"sword", 0.0f, &sword, 0, false, 0},
        {"cannonball near the view top", 9.0f, &cannonball, 0, false, 0},
        {"cannonball on a boss's skiff", 0.0f, &cannonball, 0, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FlyingSkiff* skiff = Skiff({}, row.y);
        skiff->m_noHit = row.noHit;
        Step();
        // Only asks how the skiff would answer; no hit is delivered, so the skiff is not wrecked
        // by the question.
        EXPECT_EQ(skiff->GetHitResponse([&] {
            HitInfo hit;
            hit.desc.source = row.source;
            hit.desc.flags = row.flags;
            return hit;
        }()),
                  row.response);
        skiff->Kill();
        Step();
    }
}

TEST_F(FlyingSkiffTest, AWreckLeavesTenPiecesLowersItsSpawnerAndRemovesTheSkiff) {
    auto* spawner = new EndlessSpawner(m_env.get(), nullptr, qzVec3(0.0f, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f), 0.0f,
                                       OBJECTTYPE_FLYING_SKIFF, 3, 10.0f, 0.0f, 0);
    qzEntity::AddChild(m_env->GetRootEntity(), spawner);
    FlyingSkiff* skiff = Skiff();
    skiff->m_spawner.Set(spawner);
    // Set by hand to 2, because this skiff was not built by the spawner. A single lowering must
    // then give 1, and a second one would show as 0.
    spawner->m_liveCount = 2;
    Step();
    qzEntity cannonball(m_env.get(), nullptr);
    cannonball.m_objectType = OBJECTTYPE_CANNONBALL;
    Hit(skiff, &cannonball);
    // The hit carries damage 1, equal to the health, so an unchanged health shows that the wreck
    // does not come about through lost health.
    EXPECT_EQ(skiff->m_combat.m_health, 1.0f) << "it takes no damage";
    Step(2);
    EXPECT_EQ(CountDebris(35), 10);
    EXPECT_EQ(spawner->m_liveCount, 1);
    EXPECT_EQ(Plays(FlyingSkiff::kSoundWreck), 1);
    // The pieces, the sound and the lowered count are there before the skiff's removal is checked.
    // Reading the count again afterwards shows that removal does not lower it a second time.
    Step(2);
    EXPECT_FALSE(Alive(skiff));
    EXPECT_EQ(spawner->m_liveCount, 1) << "lowered once";
}

TEST_F(FlyingSkiffTest, EverySkiffDrawsWithTheStencilTest) {
    // The first entry spells out its type because the element type of the list is deduced from it;
    // the entries made of bare braces could not supply one. The mask is read without a Step, so it
    // must be in place from construction.
    for (const auto& keys : {std::vector<std::pair<const char*, const char*>>{},
                             {{"STENCIL", "1"}}, {{"BEHIND_HUD", "1"}}}) {
        FlyingSkiff* skiff = Skiff(keys);
        EXPECT_EQ(skiff->m_anim->m_sprite.m_stencilMask, 1);
    }
}

TEST_F(FlyingSkiffTest, TheRoosterLooksAfterTwelveAndAHalfSecondsTossesARoseAndSpeedsOffOnceItLeavesTheView) {
    FlyingSkiff* skiff = Skiff({{"rooster", "1"}, {"VEL_X", "5"}});
    // 748 frames, two short of the 750 that make 12.5 s. The three frames after it reach 751, so
    // the change to "look" is pinned to within a few frames.
    Step(int(12.5f * 60.0f) - 2);
    EXPECT_TRUE(skiff->m_anim->IsSequence("idle"));
    Step(3);
    EXPECT_TRUE(skiff->m_anim->IsSequence("look")) << "12.5 s after its first update";
    EXPECT_EQ(skiff->GetRose(), nullptr);
    // Looking lasts 2.5 s, or 150 frames. Braking at 1.2 per second for that long takes 3.0 off
    // the speed of 5 and leaves 2.0.
    Step(int(2.5f * 60.0f));
    ASSERT_NE(skiff->GetRose(), nullptr);
    EXPECT_TRUE(skiff->m_anim->IsSequence("toss"));
    EXPECT_NEAR(skiff->m_velocity.x, 5.0f - 1.2f * 2.5f, 0.05f) << "braked while looking";
    EXPECT_GT(skiff->GetRose()->m_position.y, skiff->GetPosition().y + 1.0f) << "thrown up";
    EXPECT_LT(skiff->GetRose()->m_position.x, skiff->GetPosition().x + 0.5f) << "over the stern of a skiff facing right";

    // Thrown left at 19 from x 10.5, it leaves the view's left edge (-10) plus the margin of 5 after 1.34 s.
    int frames = 0;
    float rotation = 0.0f;
    // The rotation is copied before each Step because the rose no longer exists when the loop
    // ends; what remains is its value in its last frame. The travel of 25.5 units at 19 per second
    // takes about 80.5 frames, and the cap of 120 ends the loop if the rose stays.
    while (skiff->GetRose() && frames < 120) {
        rotation = skiff->GetRose()->m_rotation;
        Step();
        ++frames;
    }
    EXPECT_NEAR(frames, 81, 2);
    EXPECT_FLOAT_EQ(rotation, -3.14159265f / 2.0f) << "falling stem first";
    // The 2.0 left after braking is what gets doubled, not the original 5.
    EXPECT_NEAR(skiff->m_velocity.x, 2.0f * 2.0f, 0.1f) << "doubled";
    EXPECT_FLOAT_EQ(skiff->m_velocity.y, FlyingSkiff::kAfterTossLift);
    EXPECT_TRUE(skiff->m_anim->IsSequence("idle"));
}

TEST_F(FlyingSkiffTest, ARiderMakesTheCrewReactAndSweatUntilItLeaves) {
    FlyingSkiff* skiff = Skiff({{"SEQUENCE", "look"}});
    Step(5);
    EXPECT_TRUE(skiff->m_anim->IsSequence("look")) << "the node's own sequence stays until someone lands";
    EXPECT_FALSE(skiff->IsSweating());
    // The rider starts one unit above the spot the skiff reports for riders, and 30 frames are
    // allowed before the reaction is checked.
    auto* rider = new stage_object_test::Stander(m_env.get(), skiff->GetRiderPosition() + qzVec3(0.0f, 1.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), rider);
    Step(30);
    EXPECT_TRUE(skiff->m_anim->IsSequence("react"));
    EXPECT_TRUE(skiff->IsSweating());
    rider->Kill();
    Step(5);
    // After a rider the crew goes to "idle"; the sequence named by the node's SEQUENCE key does
    // not come back.
    EXPECT_TRUE(skiff->m_anim->IsSequence("idle"));
    EXPECT_FALSE(skiff->IsSweating());
}

TEST_F(FlyingSkiffTest, APathCarriesItHalfATileLowerAndHalfATileRightUnlessHalftile) {
    // The track runs from (10, 5) to (22, 5).
    const struct {
        // Half a tile is 0.8 units. HALFTILE drops only the shift to the right, from 10.8 to 10.0;
        // the height is 5 - 0.8 = 4.2 in both rows.
        bool halfTile;
        float left;
    } rows[] = {{false, 10.8f}, {true, 10.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.halfTile ? "HALFTILE" : "plain");
        std::vector<std::pair<const char*, const char*>> keys = {{"PATH", "track"}, {"TIME", "2"}};
        if (row.halfTile) keys.push_back({"HALFTILE", "1"});
        FlyingSkiff* skiff = Skiff(keys, 5.0f);
        ASSERT_NE(skiff->GetPathMotion()->m_follower, nullptr);
        float minX = 1e9f, maxX = -1e9f;
        // The loop takes 120 frames, and the other 30 make sure its end is passed. At 12 units in
        // 2 s the skiff moves 0.1 per frame, which is why the right end gets a wider tolerance
        // than the left.
        for (int frame = 0; frame < 150; ++frame) {  // one loop of 2 s
            Step();
            const qzVec3 at = skiff->GetPosition();
            ASSERT_NEAR(at.y, 4.2f, 1e-3f) << frame;
            minX = std::min(minX, at.x), maxX = std::max(maxX, at.x);
        }
        EXPECT_NEAR(minX, row.left, 0.05f);
        EXPECT_NEAR(maxX, row.left + 12.0f, 0.15f);  // the frame of the end jumps back
        skiff->Kill();
        Step();
    }
    EXPECT_EQ(Skiff()->GetPathMotion()->m_follower, nullptr) << "inert without a path";
}

TEST_F(FlyingSkiffTest, InADarkStormOnlyASkiffWithIgnoreLightningKeepsItsColours) {
    // Held by the test and not added to the root entity, so that reset() below ends the storm at a
    // chosen moment. One Step later the plain skiff must have its normal colour back.
    std::unique_ptr<LightningArea> storm(
        new LightningArea(m_env.get(), nullptr, qzVec3(kNodeX, 0.0f, 0.0f), qzVec3(400.0f, 400.0f, 0.0f)));
    ASSERT_TRUE(storm->m_bDark && storm->m_bLive);
    FlyingSkiff* plain = Skiff();
    FlyingSkiff* ignoring = Skiff({{"IGNORELIGHTNING", "1"}});
    Step(2);
    auto colour = [](const FlyingSkiff* skiff) { return qzRenderObjectSprite::PackColour(skiff->m_anim->m_sprite.m_colour); };
    EXPECT_EQ(colour(plain), SilhouetteComponent::kDark);
    EXPECT_EQ(colour(ignoring), SilhouetteComponent::kNormal);
    // The skiff keeps its colours because its silhouette component is switched off, not because
    // the dark colour is overwritten afterwards.
    EXPECT_FALSE(ignoring->m_silhouette.m_bEnabled);
    storm.reset();
    Step();
    EXPECT_EQ(colour(plain), SilhouetteComponent::kNormal) << "the storm is over";
}

TEST_F(FlyingSkiffTest, OnTheFlybyBackDrawsItFarBehindAndOthersNearerAtRandom) {
    // Set before a skiff is built, because the depth and draw factor are checked without a Step
    // and so must already depend on the state during construction.
    qzWorldManager::s_currentState = GAMESTATE_CINEMA_ENDING_FLYBY_FM;
    const struct {
        bool back;
        float depth, drawMin, drawMax;
    } rows[] = {{true, 17.0f, 17.0f, 19.9f}, {false, 3.0f, 0.0f, 8.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.back ? "BACK" : "front");
        std::vector<std::pair<const char*, const char*>> keys = {{"WAIT", "1"}};
        if (row.back) keys.push_back({"BACK", "1"});
        // The draw factor is random within a half-open range, so four skiffs per row are sampled
        // against its limits. The depth offset is fixed and compared exactly.
        for (int i = 0; i < 4; ++i) {
            FlyingSkiff* skiff = Skiff(keys);
            EXPECT_FLOAT_EQ(skiff->m_anim->m_localOffset.z, row.depth);
            const float draw = skiff->m_anim->m_sprite.m_drawFactor;
            EXPECT_GE(draw, row.drawMin);
            EXPECT_LT(draw, row.drawMax);
            EXPECT_EQ(skiff->m_cullMode, 0);
        }
    }
}

class FlyingSkiffSkyArenaTest : public FlyingSkiffTest {
protected:
    void SetUp() override {
        FlyingSkiffTest::SetUp();
        WriteBank(fixture::kAirshipBank, fixture::AirshipRecipe());
        m_boss = new PropellerOstrelBoss(m_env.get(), nullptr, qzVec3(kNodeX, 6.0f, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), m_boss);
        m_ship = new PropellerOstrelBoat(m_env.get(), nullptr, qzVec3(kNodeX, 8.0f, 0.0f), 0);
        qzEntity::AddChild(m_env->GetRootEntity(), m_ship);
        // Ties the ship to the boss. The culling test clears and restores this reference to cover
        // a boss without an airship.
        qzEntityRef::Set(&m_boss->m_pShip, m_ship);
    }
    // A skiff as the boss builds it.
    FlyingSkiff* BossSkiff(float y, float velY) {
        FlyingSkiff* skiff = Skiff({}, y);
        skiff->m_noHit = true;
        skiff->m_airshipMode = true;
        skiff->m_cullMode = 0;
        skiff->m_velocity = qzVec3(0.0f, velY, 0.0f);
        skiff->m_stateMachine.RequestState(FlyingSkiff::kState_Sinking);
        return skiff;
    }

    PropellerOstrelBoss* m_boss = nullptr;
    PropellerOstrelBoat* m_ship = nullptr;
};

TEST_F(FlyingSkiffSkyArenaTest, WhileTheArenaScrollsASkiffBelowTheViewCentreIsCulledOnceItHasBeenSeen) {
    // The view spans y -12 to 12 around the camera's target at 0.
    const struct {
        const char* name;
        float y;
        bool scrolling, ship, needsView;
        int32_t cullMode;
    } rows[] = {
        {"below the centre", -5.0f, true, true, false, 3},
        {"above the centre", 5.0f, true, true, false, 0},
        {"the arena not scrolling", -5.0f, false, true, false, 0},
        {"no airship", -5.0f, true, false, false, 0},
        {"never seen", -20.0f, true, true, true, 0},
        {"seen", -5.0f, true, true, true, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_boss->m_skiffPhase = row.scrolling;
        // Set anew for each row, since an earlier one may have cleared it.
        qzEntityRef::Set(&m_boss->m_pShip, row.ship ? m_ship : nullptr);
        FlyingSkiff* skiff = BossSkiff(row.y, 0.0f);
        skiff->m_needsView = row.needsView;
        Step(2);
        EXPECT_EQ(skiff->m_cullMode, row.cullMode);
        skiff->Kill();
        Step();
    }
}

TEST_F(FlyingSkiffSkyArenaTest, BehindTheSinkingAirshipASkiffSinksAtPointSixElseAtItsFloor) {
    // Each skiff starts at -1.6. In the last row an unlimited acceleration of -3 would reach -3.1
    // after the first 30 frames and cover about 4.6 units in the next second, so a result near
    // 1.65 shows the floor holding.
    const struct {
        const char* name;
        bool shipSinking;
        float acceleration;
        float speed;  // per second, after the first frames
    } rows[] = {
        {"airship sinking", true, -3.0f, -0.6f},
        {"airship hovering", false, 0.0f, -1.65f},
        {"airship hovering, accelerating down", false, -3.0f, -1.65f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.shipSinking) {
            // The ship's state is read 30 frames later and the ship is used again by the following
            // rows, so it has to outlast its departure.
            m_ship->m_keepAfterLeaving = true;
            m_ship->StartSinking();
        } else {
            // The first row leaves the ship sinking. This call takes it out of that state for the
            // hovering rows, and the assertion on GetState() below confirms it.
            m_ship->SetFiring(false, 0.0f);
        }
        FlyingSkiff* skiff = BossSkiff(0.0f, -1.6f);
        skiff->m_acceleration.y = row.acceleration;
        // Half a second for the speed to settle before the one-second measurement starts.
        Step(30);
        ASSERT_EQ(m_ship->GetState() == PropellerOstrelBoat::kStateLeaving, row.shipSinking);
        const float from = skiff->GetPosition().y;
        Step(60);
        EXPECT_NEAR(skiff->GetPosition().y - from, row.speed, 0.05f);
        if (row.shipSinking) {
            // The row set this to -3, so zero means the skiff itself cancelled it; otherwise the
            // speed could not hold at -0.6.
            EXPECT_EQ(skiff->m_acceleration.y, 0.0f);
        }
        skiff->Kill();
        Step();
    }
}

}  // namespace flying_skiff_test
