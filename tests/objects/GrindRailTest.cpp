/*
 * Tests rails laid along the splines of a level and single pieces made without a node. BuildRails
 * builds a stage with one rail node and runs the spawn pass; Rails then reads the environment's
 * rail list, and Sequences turns a rail's pieces into a string of art names to compare. The cases
 * go from the layout of pieces and the node's keys to the switch channels and the valve that
 * reverse a rail, then to landing and overlap queries, and end with the sparks and culling of
 * pieces laid by a boss.
 */
#include "objects/GrindRail.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bosses/GigaKestrinBoss.h"
#include "combat/HitSpark.h"
#include "fixture/qzGigaKestrinBanks.h"
#include "fixture/qzRailBanks.h"
#include "fixture/qzSwitchBanks.h"
#include "objects/StageObjectFixture.h"
#include "objects/Valve.h"
#include "stage/SwitchManager.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"

namespace grind_rail_test {

// Sequences matches each piece's current art against this list. A piece that plays none of these
// adds nothing to the string, so a rail without art gives an empty one.
constexpr const char* kSequences[] = {"right", "rightUp", "rightDown", "rightShort",
                                      "left",  "leftUp",  "leftDown",  "leftShort"};

class GrindRailTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        WriteBank(fixture::kGrindRailBank, fixture::GrindRailRecipe());
        for (const auto& other : fixture::SwitchBanks()) WriteBank(other.first.c_str(), other.second);
        for (const auto& bank : fixture::GigaKestrinBanks()) WriteBank(bank.first, bank.second);
    }

    // One rail node at the origin with the keys, on a level with the given splines.
    void BuildRails(std::vector<fixture::SplineDesc> paths, std::vector<fixture::LevelPropertyDesc> keys,
                    std::vector<fixture::LevelNodeDesc> others = {}) {
        fixture::LevelDesc level;
        level.paths = std::move(paths);
        // The rail's node goes first, so a valve passed in others stands later in the level than
        // the rail that names it. The valve test steps two more frames before it reads the link.
        level.spawnNodes.push_back(Node(OBJECTTYPE_GRIND_RAIL, 0, 0, std::move(keys)));
        for (fixture::LevelNodeDesc& node : others) level.spawnNodes.push_back(std::move(node));
        BuildStage(level);
        // Done between building and the first step, so that the channels are there when the spawn
        // pass makes a rail with an ID key.
        m_env->AttachComponents();  // the switch channels
        Step(1);  // the spawn pass
    }
    // Keeps the order of the list, which the test of further paths relies on.
    std::vector<GrindRail*> Rails() const {
        std::vector<GrindRail*> rails;
        m_env->m_rails.ForEach([&](GrindRail* rail) { rails.push_back(rail); });
        return rails;
    }
    // Null for no rail and also for several, so asserting the result checks the count as well.
    GrindRail* OnlyRail() const {
        const std::vector<GrindRail*> rails = Rails();
        return rails.size() == 1 ? rails[0] : nullptr;
    }
    static std::string Sequences(const GrindRail* rail) {
        std::string out;
        for (const qzAnimComponent* anim : rail->GetPieces()) {
            for (const char* name : kSequences) {
                if (anim->IsSequence(name)) out += std::string(out.empty() ? "" : " ") + name;
            }
        }
        return out;
    }
};

TEST_F(GrindRailTest, PiecesFollowEachBeziersLengthAndSlope) {
    // The horizontal run divided by 3.2 gives the number of pieces: 8 / 3.2 = 2.5, 7 / 3.2 =
    // 2.1875 and 9.6 / 3.2 = 3. On the slopes, a rise or fall of 4.5 over 9 matches the 1.6 per
    // 3.2 of the sloped art.
    const struct {
        float x3, y3;
        const char* pieces;
    } cases[] = {
        {8.0f, 10.0f, "right right rightShort"},  // 2.5 pieces: the half is a short one
        {7.0f, 10.0f, "right right"},             // 2.1875: the rest is too small for any piece
        {9.6f, 10.0f, "right right right"},
        {9.0f, 14.5f, "rightUp rightUp rightUp"},  // 2.8125 rounds to 3
        {9.0f, 5.5f, "rightDown rightDown rightDown"},
        {-4.0f, 10.0f, ""},  // a bezier that runs leftward lays nothing
    };
    for (const auto& c : cases) {
        BuildRails({fixture::StraightSpline("track", {{0, 10, 0}, {c.x3, c.y3, 0}}, 1.0f)}, {{"PATH", "track"}});
        GrindRail* rail = OnlyRail();
        ASSERT_NE(rail, nullptr) << c.x3;
        EXPECT_EQ(Sequences(rail), c.pieces) << c.x3 << ", " << c.y3;
    }
    // Anchors: 3.2 apart, 1.6 below the start, one more 1.6 step per piece on a slope, at the rail's depth.
    BuildRails({fixture::StraightSpline("track", {{2, 10, 0}, {11, 14.5f, 0}}, 1.0f)}, {{"PATH", "track"}});
    const std::vector<qzAnimComponent*>& pieces = OnlyRail()->GetPieces();
    ASSERT_EQ(pieces.size(), 3u);
    // For the third piece, index 2, x = 2 + 2 x 3.2 = 8.4 and y = 10 - 1.6 + 2 x 1.6 = 11.6.
    EXPECT_NEAR(pieces[2]->m_position.x, 8.4f, 1e-5f);
    EXPECT_NEAR(pieces[2]->m_position.y, 11.6f, 1e-5f);
    EXPECT_FLOAT_EQ(pieces[2]->m_position.z, 3.1f);
    EXPECT_NEAR(pieces[2]->m_speed, 2.0f, 1e-6f) << "speed 20 plays the art at 2";
}

TEST_F(GrindRailTest, AVeryLongBezierStopsAt255Pieces) {
    // The line is 3.2 x 300 = 960 long, enough for 300 pieces, so the limit leaves the last 45
    // unlaid.
    BuildRails({fixture::StraightSpline("track", {{0, 10, 0}, {3.2f * 300.0f, 10, 0}}, 50.0f)}, {{"PATH", "track"}});
    ASSERT_NE(OnlyRail(), nullptr);
    EXPECT_EQ(OnlyRail()->GetPieces().size(), 255u);
}

TEST_F(GrindRailTest, FurtherPathsBuildRailsUntilTheFirstMissingKey) {
    // PATH_3 is absent, so the search ends there and PATH_4 lays nothing: three rails from four
    // splines.
    BuildRails({fixture::StraightSpline("a", {{0, 10, 0}, {6.4f, 10, 0}}, 1.0f),
                fixture::StraightSpline("b", {{0, 20, 0}, {6.4f, 20, 0}}, 1.0f),
                fixture::StraightSpline("c", {{0, 30, 0}, {6.4f, 30, 0}}, 1.0f),
                fixture::StraightSpline("d", {{0, 40, 0}, {6.4f, 40, 0}}, 1.0f)},
               {{"PATH", "a"}, {"PATH_1", "b"}, {"PATH_2", "c"}, {"PATH_4", "d"}, {"SPEED", "30"}});
    const std::vector<GrindRail*> rails = Rails();
    ASSERT_EQ(rails.size(), 3u);
    // The further rails come first, share the node's settings and leave the node to the main rail.
    EXPECT_EQ(rails[0]->GetSpline()->m_name, std::string("b"));
    EXPECT_EQ(rails[1]->GetSpline()->m_name, std::string("c"));
    EXPECT_EQ(rails[2]->GetSpline()->m_name, std::string("a"));
    for (const GrindRail* rail : rails) EXPECT_FLOAT_EQ(rail->m_speed, 30.0f);
    EXPECT_EQ(rails[0]->m_spawnPoint, nullptr);
    EXPECT_NE(rails[2]->m_spawnPoint, nullptr);
    EXPECT_NE(rails[0]->m_group, rails[1]->m_group) << "level rails never share a group";
}

TEST_F(GrindRailTest, ARailWithoutItsSplineIsDeadAndUnlisted) {
    for (const char* name : {"nowhere", ""}) {
        std::vector<fixture::LevelPropertyDesc> keys;
        if (*name) keys.push_back({"PATH", name});
        BuildRails({fixture::StraightSpline("track", {{0, 10, 0}, {6.4f, 10, 0}}, 1.0f)}, keys);
        // Looks in both places where a live rail would show up, the environment's rail list and
        // the stage's objects by type.
        EXPECT_TRUE(Rails().empty()) << name;
        EXPECT_TRUE(Objects<GrindRail>(OBJECTTYPE_GRIND_RAIL).empty()) << name;
    }
}

TEST_F(GrindRailTest, NodeKeysSetSpeedTimeDirectionDepthAndVisibility) {
    // Acceleration is speed over ACCELTIME, and the default time of 0.4 s gives 20 / 0.4 = 50.
    // SPEED is held between 1 and 50, and text that is no number ends at 1. The time is held
    // between 1/60 and 60 s: a key of 100 gives 50 / 60, a key of 0 gives 10 x 60 = 600.
    const struct {
        std::vector<fixture::LevelPropertyDesc> keys;
        // A leftward rail lies at depth 3.05 instead of 3.1, unless PRIORITY sets the depth. DIR
        // is compared by exact case, so "Left" leaves the rail running right.
        float speed, acceleration, depth;
        bool reversed, visible;
        const char* pieces;
    } cases[] = {
        {{}, 20.0f, 50.0f, 3.1f, false, true, "right right"},
        {{{"SPEED", "0.5"}}, 1.0f, 2.5f, 3.1f, false, true, "right right"},
        {{{"SPEED", "fast"}}, 1.0f, 2.5f, 3.1f, false, true, "right right"},
        {{{"SPEED", "80"}, {"ACCELTIME", "100"}}, 50.0f, 50.0f / 60.0f, 3.1f, false, true, "right right"},
        {{{"SPEED", "10"}, {"ACCELTIME", "0"}}, 10.0f, 600.0f, 3.1f, false, true, "right right"},
        {{{"DIR", "left"}}, 20.0f, 50.0f, 3.05f, true, true, "left left"},
        {{{"DIR", "Left"}}, 20.0f, 50.0f, 3.1f, false, true, "right right"},
        {{{"DIR", "left"}, {"PRIORITY", "2.0"}}, 20.0f, 50.0f, 2.0f, true, true, "left left"},
        {{{"VISIBLE", "TRUE"}}, 20.0f, 50.0f, 3.1f, false, false, "right right"},
    };
    for (const auto& c : cases) {
        BuildRails({fixture::StraightSpline("track", {{0, 10, 0}, {6.4f, 10, 0}}, 1.0f)},
                   [&] {
                       // The row is const, so its keys are copied before PATH is added. The label
                       // below reads the row itself and so names the key under test.
                       std::vector<fixture::LevelPropertyDesc> keys = c.keys;
                       keys.push_back({"PATH", "track"});
                       return keys;
                   }());
        const GrindRail* rail = OnlyRail();
        ASSERT_NE(rail, nullptr);
        const std::string label = c.keys.empty() ? "defaults" : c.keys[0].name + "=" + c.keys[0].value;
        EXPECT_FLOAT_EQ(rail->m_speed, c.speed) << label;
        EXPECT_NEAR(rail->GetAcceleration(), c.acceleration, 1e-4f) << label;
        EXPECT_FLOAT_EQ(rail->m_depth, c.depth) << label;
        EXPECT_FLOAT_EQ(rail->m_transform.m_position.z, c.depth) << label;
        EXPECT_EQ(rail->IsReversed(), c.reversed) << label;
        EXPECT_EQ(rail->GetPieces()[0]->m_visible != 0, c.visible) << label;
        EXPECT_EQ(Sequences(rail), c.pieces) << label;
    }
}

TEST_F(GrindRailTest, EveryChangeOfItsChannelFlipsTheRail) {
    BuildRails({fixture::StraightSpline("track", {{0, 10, 0}, {6.4f, 10, 0}}, 1.0f)}, {{"PATH", "track"}, {"ID", "3"}});
    GrindRail* rail = OnlyRail();
    ASSERT_NE(rail, nullptr);
    // Lets the rail take in the channel's starting value, which must not count as a change.
    Step(2);
    EXPECT_FALSE(rail->IsReversed());
    m_env->m_pSwitchManager->Toggle(3);
    Step(2);
    EXPECT_TRUE(rail->IsReversed()) << "switched on";
    EXPECT_EQ(Sequences(rail), "left left");
    m_env->m_pSwitchManager->Toggle(3);
    Step(2);
    EXPECT_FALSE(rail->IsReversed()) << "switched off again: back where it was";
    EXPECT_EQ(Sequences(rail), "right right");
    m_env->m_pSwitchManager->Toggle(4);
    Step(2);
    EXPECT_FALSE(rail->IsReversed()) << "another channel";
}

TEST_F(GrindRailTest, AnIdOutsideTheTenChannelsIsIgnored) {
    // These are the nearest values outside the channels 0 to 9. Such a rail holds no switch
    // manager, and toggling every channel shows that it does not follow some other one instead.
    for (const char* id : {"10", "-1"}) {
        BuildRails({fixture::StraightSpline("track", {{0, 10, 0}, {6.4f, 10, 0}}, 1.0f)},
                   {{"PATH", "track"}, {"ID", id}});
        GrindRail* rail = OnlyRail();
        ASSERT_NE(rail, nullptr);
        EXPECT_EQ(rail->m_pSwitchManager, nullptr) << id;
        for (int32_t channel = 0; channel < SwitchManager::kChannels; ++channel) m_env->m_pSwitchManager->Toggle(channel);
        Step(2);
        EXPECT_FALSE(rail->IsReversed()) << id;
    }
}

TEST_F(GrindRailTest, ASpinningValveRunsTheRailAgainstItsConfiguredDirection) {
    // The rail's VALVE key finds the valve by this name. The node is copied into the level for
    // each direction, so one description serves both.
    fixture::LevelNodeDesc wheel = Node(OBJECTTYPE_VALVE, 60, -100);
    wheel.name = "wheel";
    for (const char* dir : {"right", "left"}) {
        const bool left = std::string(dir) == "left";
        BuildRails({fixture::StraightSpline("track", {{0, 10, 0}, {6.4f, 10, 0}}, 1.0f)},
                   {{"PATH", "track"}, {"VALVE", "wheel"}, {"DIR", dir}}, {wheel});
        GrindRail* rail = OnlyRail();
        ASSERT_NE(rail, nullptr);
        Step(2);
        ASSERT_NE(rail->m_valve.Get(), nullptr) << dir;
        auto* valve = static_cast<Valve*>(rail->m_valve.Get());
        EXPECT_EQ(valve->m_cullMode, 2);
        EXPECT_EQ(rail->IsReversed(), left) << dir << ": at rest the configured way";
        HitInfo hit{};
        // Called directly to start the spin, without passing a hit through the combat part.
        valve->OnDamaged(hit);
        Step(1);
        EXPECT_EQ(rail->IsReversed(), !left) << dir << ": while it turns the other way";
        // The art follows the way the rail is running at the moment, not the DIR key.
        EXPECT_EQ(Sequences(rail), left ? "right right" : "left left") << dir;
        // 600 frames are 10 s, enough for the spin to end and the rail to turn back without
        // another hit.
        Step(600);
        EXPECT_EQ(rail->IsReversed(), left) << dir << ": spun down";
    }
}

TEST_F(GrindRailTest, NodeLessPiecesLandingAndOverlap) {
    BuildStage(fixture::LevelDesc{});
    // Without a node the last argument picks the shape, and kind 0 is a flat piece 3.2 long. Its
    // end is 10 + 3.2 - 0.001 = 13.199. The constructor itself puts the piece last in the rail
    // list.
    GrindRail piece(m_env.get(), nullptr, qzVec3(10.0f, 5.0f, 0.0f), GrindRail::kUnitScale, 0, 0);
    const qzVec3 end = piece.GetEndPosition();
    EXPECT_NEAR(end.x, 13.199f, 1e-5f);
    EXPECT_FLOAT_EQ(end.y, 5.0f);
    EXPECT_FLOAT_EQ(end.z, 0.0f);
    EXPECT_EQ(Sequences(&piece), "right");
    ASSERT_NE(piece.GetSpline(), nullptr);
    EXPECT_NEAR(piece.GetSpline()->m_totalLength, 3.2f, 1e-6f);
    EXPECT_EQ(m_env->m_rails.GetLast(), &piece);

    qzBox touching;
    // A half height of 0.25 puts the underside of this box at 5.0, right on the rail, and that of
    // the next box at 5.25.
    touching.Set(qzVec3(11.0f, 5.25f, 0.0f), 0.5f, 0.25f, 0.0f);
    qzBox above;
    above.Set(qzVec3(11.0f, 5.5f, 0.0f), 0.5f, 0.25f, 0.0f);
    // A box resting on the rail still lands with an upward offset of 0.19, but no longer with 0.2.
    // A box a quarter unit higher does not land even with no offset.
    const struct {
        const qzBox* box;
        float offsetY;
        bool lands;
    } cases[] = {{&touching, 0.0f, true}, {&touching, 0.19f, true}, {&touching, 0.2f, false},
                 {&touching, 0.5f, false}, {&above, 0.0f, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(piece.FindLanding(nullptr, 1.0f / 60.0f, *c.box, qzVec3(0.0f, c.offsetY, 0.0f)), c.lands)
            << c.box->m_centre.y << " " << c.offsetY;
    }
    EXPECT_TRUE(piece.OverlapsBox(touching, qzVec3(), nullptr));
    EXPECT_FALSE(piece.OverlapsBox(above, qzVec3(), nullptr));
    // Moved down by 0.3, the underside is at 4.95, just below the rail's height of 5.
    EXPECT_TRUE(piece.OverlapsBox(above, qzVec3(0.0f, -0.3f, 0.0f), nullptr));

    // With m_static cleared, both queries refuse the same box that they accepted above.
    piece.m_static = false;
    EXPECT_FALSE(piece.FindLanding(nullptr, 1.0f / 60.0f, touching, qzVec3()));
    EXPECT_FALSE(piece.OverlapsBox(touching, qzVec3(), nullptr));

    // Kinds 4 and 5 have an end point but neither art nor a spline, and still count as alive. The
    // sloped kinds 2 and 3 measure sqrt(3.2 x 3.2 + 1.6 x 1.6) = 3.5777 along the line.
    const struct {
        int32_t kind;
        float endX, endY;
        const char* art;
        bool hasSpline;
    } kinds[] = {{1, 1.6f, 0.0f, "rightShort", true},  {2, 3.2f, 1.6f, "rightUp", true},
                 {3, 3.2f, -1.6f, "rightDown", true}, {4, 3.2f, 0.0f, "", false},
                 {5, 1.6f, 0.0f, "", false}};
    for (const auto& k : kinds) {
        GrindRail other(m_env.get(), nullptr, qzVec3(), GrindRail::kUnitScale, 0, k.kind);
        EXPECT_FALSE(other.IsDead()) << k.kind;
        EXPECT_EQ(other.GetSpline() != nullptr, k.hasSpline) << k.kind;
        EXPECT_NEAR(other.GetEndPosition().x, k.endX - 0.001f, 1e-6f) << k.kind;
        EXPECT_FLOAT_EQ(other.GetEndPosition().y, k.endY) << k.kind;
        EXPECT_EQ(Sequences(&other), k.art) << k.kind;
        if (k.hasSpline) {
            EXPECT_NEAR(other.GetSpline()->m_totalLength, k.kind == 1 ? 1.6f : (k.kind == 0 ? 3.2f : 3.5777087f), 1e-5f);
            // The spline reaches the full end, x 3.2 for a sloped piece, while GetEndPosition
            // stays 0.001 short of it.
            const qzVec3 far = other.GetSpline()->Evaluate(1.0f);
            EXPECT_NEAR(far.x, k.endX, 1e-5f) << k.kind;
            EXPECT_NEAR(far.y, k.endY, 1e-5f) << k.kind;
        }
    }
    // The first values on either side of the kinds 0 to 5. Such a piece is dead from its
    // constructor on and, unlike a valid one, does not become the last in the rail list.
    for (int32_t kind : {6, -1}) {
        GrindRail beyond(m_env.get(), nullptr, qzVec3(), GrindRail::kUnitScale, 0, kind);
        EXPECT_TRUE(beyond.IsDead()) << kind;
        EXPECT_NE(m_env->m_rails.GetLast(), &beyond) << kind;
    }
}

TEST_F(GrindRailTest, TheBossesPiecesShowTheirSparksOnceNearTheViewsRightEdgeAndCullBehindItsCentre) {
    BuildStage(fixture::LevelDesc{});  // the view spans x -20..20
    GigaKestrinBoss boss(m_env.get(), nullptr, qzVec3());
    auto sparks = [&] {
        std::vector<HitSpark*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            // No step runs between the rows, so a killed spark may still be among the children.
            // Skipping the dead ones keeps the next row's count right.
            if (auto* spark = dynamic_cast<HitSpark*>(child); spark && !child->IsDead()) out.push_back(spark);
        });
        return out;
    };
    // The limit for the sparks is 20 + 2.4 = 22.4, measured at the piece's end: 19.2 + 3.199 =
    // 22.399 is within it, 19.21 + 3.199 = 22.409 is not.
    const struct {
        float x;
        bool bossLaid, cullPassed;
        bool sparks;
        int32_t cullMode;
    } cases[] = {
        {19.2f, true, false, true, 0},    // its end (3.199 on) lies within 2.4 past the right edge
        {19.21f, true, false, false, 0},  // just beyond it
        {19.2f, false, false, false, 0},  // a level's rail never shows them
        {-0.1f, true, true, true, 3},     // left of the centre of a scrolling track: culled again
        {-0.1f, true, false, true, 0},    // the track stands: kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        for (HitSpark* spark : sparks()) spark->Kill();
        GrindRail piece(m_env.get(), nullptr, qzVec3(c.x, 1.0f, 0.0f), GrindRail::kUnitScale, 0, 0);
        piece.m_bossLaid = c.bossLaid;
        // Starts at 0, so that a 3 found afterwards can only have been set by the updates.
        piece.m_cullMode = 0;
        // Stands for a scrolling or a standing track; the boss itself is never updated here.
        boss.m_cullPassedRails = c.cullPassed;
        // Two updates that leave two sparks in all show that the second update adds none.
        piece.Update(1.0f / 60.0f);
        piece.Update(1.0f / 60.0f);
        const std::vector<HitSpark*> shown = sparks();
        ASSERT_EQ(shown.size(), c.sparks ? 2u : 0u) << "once per piece";
        if (c.sparks) {
            // the top and bottom halves at the view's right edge + 0.8, just below the piece's end
            EXPECT_EQ(shown[0]->m_kind, 12);
            EXPECT_EQ(shown[1]->m_kind, 13);
            for (const HitSpark* spark : shown) {
                // The right edge gives 20 + 0.8 = 20.8, and the piece's height 1.0 - 0.2 = 0.8.
                EXPECT_NEAR(spark->GetPosition().x, 20.8f, 1e-4f);
                EXPECT_NEAR(spark->GetPosition().y, 0.8f, 1e-4f);
            }
        }
        EXPECT_EQ(piece.m_cullMode, c.cullMode);
    }
}

}  // namespace grind_rail_test
