/*
 * Builds hanging platforms from spawn points made by hand and follows them through their states:
 * swaying, trembling, then falling. One group of tests reads the chain right after construction,
 * where the HEIGHT key decides its length and number of links. The others step the stage with a
 * hero placed at a fixed spot, or with none, and count frames until the state changes, at sixty to
 * the second. The spawn points live in the fixture, because a crowndalier is given a pointer to
 * its node.
 */
#include "objects/Crowndalier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fixture/qzPlatformBanks.h"
#include "objects/HeroStageFixture.h"
#include "qzAnimComponent.h"
#include "qzHashString.h"
#include "qzPhysicsCharacter.h"
#include "qzSpawnPoint.h"
#include "support/qzLogCapture.h"

namespace crowndalier_test {

using namespace fixture::platform_banks;
constexpr float kNodeX = 10.0f, kNodeY = 0.0f;

class CrowndalierTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        // A failure here ends the setup, and the test body is then not run, so no test goes on
        // without its sprites.
        ASSERT_TRUE(fixture::WritePlatformBanks(m_root));
        BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, 0.0f, 0.0f));
        m_env->m_culling = 0;
    }
    // Makes a spawn point from name and value pairs and builds the object at the given x. The root
    // entity holds the new object; the fixture keeps the point.
    Crowndalier* Build(const std::vector<std::pair<const char*, const char*>>& keys = {}, float x = kNodeX) {
        auto& point = m_points.emplace_back(std::make_unique<Point>());
        for (const auto& [name, value] : keys) point->keys.push_back({qzHashString(name), value});
        // Taken after the last push_back, because a growing vector moves its elements and would
        // leave this pointer dangling.
        point->node.m_properties = point->keys.data();
        point->node.m_propertyCount = uint32_t(point->keys.size());
        auto* crowndalier = new Crowndalier(m_env.get(), &point->node, qzVec3(x, kNodeY, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), crowndalier);
        return crowndalier;
    }
    // The hero held at (x, y) for the frames (tests place their heroes).
    void StepWithHeroAt(float x, float y, int frames) {
        // The first call creates the hero and later calls move the same one. His position is set
        // again before every step, so gravity and collisions cannot carry him away from the tested
        // spot.
        player_test::TestPlayer* hero = m_heroes.empty() ? AddHero(qzVec3(x, y, 0.0f)) : m_heroes[0].get();
        for (int i = 0; i < frames; ++i) {
            hero->SetPosition(qzVec3(x, y, 0.0f));
            Step();
        }
    }
    // Counts from 1, so the result is the number of steps taken, and -1 means that the state was
    // not reached within max. The state is looked at only after a step.
    int StepUntilState(const Crowndalier* crowndalier, int32_t state, int max) {
        for (int frame = 1; frame <= max; ++frame) {
            Step();
            if (crowndalier->GetState() == state) return frame;
        }
        return -1;
    }

    struct Point {
        std::vector<qzLevelProperty> keys;
        qzSpawnPoint node;
    };
    // Held by pointer so that adding another point does not move the earlier ones, whose nodes are
    // in use by objects already built.
    std::vector<std::unique_ptr<Point>> m_points;
};

// The chain height is the tile count times 1.6, less 0.5: 4 tiles give 5.9, and 0.5 tiles give
// 0.3. The heights 6.3 and 6.4 both give nine links, but the second goes past what the slots allow
// and is logged.
TEST_F(CrowndalierTest, TheHeightGivesTheChainAndItsLinksWithinTheirSlots) {
    const struct {
        const char* height;  // null: the default of 4 tiles
        float chainHeight;
        int32_t linkCount;
        bool logged;
    } rows[] = {
        {nullptr, 5.9f, 5, false}, {"6.3", 9.58f, 9, false}, {"6.4", 9.74f, 9, true},
        {"2", 2.7f, 1, false},     {"0.5", 0.3f, 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.height ? row.height : "default");
        qzLogCapture::Start();
        Crowndalier* c = row.height ? Build({{"HEIGHT", row.height}}) : Build();
        const std::string log = qzLogCapture::Stop();
        EXPECT_NEAR(c->m_chainHeight, row.chainHeight, 1e-4f);
        EXPECT_EQ(c->m_linkCount, row.linkCount);
        for (int32_t i = 0; i < int32_t(Crowndalier::kMaxLinks); ++i) {
            // The slots hold the left chain, then the right chain, then one top link. With five
            // links per chain, slots 0 to 4 are left, 5 to 9 right and 10 the top, and the rest
            // stay null.
            EXPECT_EQ(c->m_chainLinks[i] != nullptr, i < 2 * row.linkCount + 1) << "slot " << i;
        }
        EXPECT_EQ(log.find("crowndalier chain") != std::string::npos, row.logged) << log;
        EXPECT_NEAR(c->m_chainTop.y - c->m_anchor.y, row.chainHeight, 1e-4f);
        // Each chain runs from its point on the sprite to the top; the top link sits at the top.
        const qzVec3 top = c->m_chainLinks[2 * c->m_linkCount]->m_position;
        EXPECT_NEAR(top.y, c->m_chainTop.y, 1e-4f);
        EXPECT_NEAR(top.z, -0.5f, 1e-4f);
        // With no links the top link alone fills slot 0, so there is no left or right chain to
        // look at.
        if (c->m_linkCount > 0) {
            const qzVec3 left = c->m_chainLinks[0]->m_position, right = c->m_chainLinks[c->m_linkCount]->m_position;
            EXPECT_NEAR(left.x, c->GetPosition().x - kLinkX, 1e-4f);
            EXPECT_NEAR(right.x, c->GetPosition().x + kLinkX, 1e-4f);
            EXPECT_NEAR(left.y, c->GetPosition().y + kLinkY, 1e-4f);
            EXPECT_TRUE(std::isfinite(c->m_chainLinks[c->m_linkCount - 1]->m_position.y));
        }
        // With a single link, the first and the last of a chain are the same slot, and it stays at
        // the sprite's end instead of at the top.
        if (c->m_linkCount > 1) {
            EXPECT_NEAR(c->m_chainLinks[c->m_linkCount - 1]->m_position.y, c->m_chainTop.y, 1e-4f) << "last of a chain";
        }
        c->Kill();
        Step();
    }
}

// NaN is treated as no height at all, so the default of five links stands and nothing is logged.
// The huge values are numbers and are held at the nearest bound, which is logged. They lie far
// outside int32_t, where C++ leaves the conversion from float undefined, so a sound link count
// depends on limiting the height first.
TEST_F(CrowndalierTest, AHeightThatIsNoNumberKeepsTheDefaultAndAHugeOneIsHeldAtTheSlots) {
    const struct {
        const char* height;
        int32_t linkCount;
        bool logged;
    } rows[] = {{"nan", 5, false}, {"1e20", Crowndalier::kMaxLinksPerChain, true}, {"-1e20", 0, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.height);
        qzLogCapture::Start();
        Crowndalier* c = Build({{"HEIGHT", row.height}});
        const std::string log = qzLogCapture::Stop();
        EXPECT_EQ(c->m_linkCount, row.linkCount);
        EXPECT_EQ(log.find("crowndalier chain") != std::string::npos, row.logged) << log;
        EXPECT_TRUE(std::isfinite(c->m_chainHeight));
        c->Kill();
        Step();
    }
}

TEST_F(CrowndalierTest, AHeroStandingOnItMakesItTrembleASecondThenFall) {
    Crowndalier* c = Build();
    StepWithHeroAt(kNodeX - 20.0f, kNodeY, 10);
    EXPECT_EQ(c->GetState(), Crowndalier::kState_Sway);
    // Standing on it is staged by naming its body as the hero's ground. It is taken away once the
    // tremble starts, which shows that the fall no longer needs the hero.
    m_heroes[0]->m_groundComp = c->GetBody();
    ASSERT_GT(StepUntilState(c, Crowndalier::kState_Tremble, 3), 0);
    m_heroes[0]->m_groundComp = nullptr;
    EXPECT_EQ(Plays(Crowndalier::kSoundTremble), 1);
    Step();  // the sway's last move lands in this step
    const qzVec3 stopped = c->GetPosition();
    // The extra 1 counts the single step taken above, so the total covers the whole tremble.
    const int trembled = StepUntilState(c, Crowndalier::kState_Fall, 120) + 1;
    EXPECT_NEAR(trembled, 61, 1) << "1 s";
    EXPECT_NEAR(c->GetPosition().x, stopped.x, 1e-4f) << "the body keeps still while the sprite shakes";
    EXPECT_EQ(Plays(Crowndalier::kSoundFall), 1);
    EXPECT_EQ(c->m_anim->m_localOffset.x, c->m_basePos.x);
    const qzVec3 link = c->m_chainLinks[3]->m_position;
    // Half a second of falling under 32 is about 4 units, so a drop of more than 3 leaves room for
    // how the steps add up.
    Step(30);
    EXPECT_LT(c->GetPosition().y, stopped.y - 3.0f) << "falling under 32";
    EXPECT_EQ(c->GetCombat().GetAttackHitInfoConst().desc.attackKind, 3);
    EXPECT_NE(c->m_chainLinks[3]->m_position.x, link.x) << "links scatter";
}

// The rows bracket the zone measured from the node: 4 and 5 units to the side trigger the drop and
// 6 does not, while 3 units below is low enough and 2.5 is not. A hero above is left to the
// standing test.
TEST_F(CrowndalierTest, AHeroWellBelowMakesItDropAfterAThirdOfASecondAndOneCloseNeverDoes) {
    const struct {
        float dx, dy;
        bool quick;
    } rows[] = {{4.0f, -3.0f, true}, {-5.0f, -3.0f, true}, {6.0f, -3.0f, false},
                {0.0f, -2.5f, false}, {1.0f, 2.0f, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "hero at (" << row.dx << ", " << row.dy << ")");
        // The heroes belong to the previous stage, so they are dropped before a new one is built.
        // Culling is switched off again for the new stage.
        m_heroes.clear();
        BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, 0.0f, 0.0f));
        m_env->m_culling = 0;
        Crowndalier* c = Build();
        for (int frame = 0; frame < 120 && c->GetState() != Crowndalier::kState_Tremble; ++frame) {
            StepWithHeroAt(kNodeX + row.dx, kNodeY + row.dy, 1);
        }
        EXPECT_EQ(c->m_quickDrop, row.quick);
        if (!row.quick) {
            EXPECT_EQ(c->GetState(), Crowndalier::kState_Sway);
            continue;
        }
        EXPECT_EQ(c->GetState(), Crowndalier::kState_Tremble);
        // The hero is no longer held in place here, so the short tremble has to finish without
        // him.
        EXPECT_NEAR(StepUntilState(c, Crowndalier::kState_Fall, 60), 21, 1) << "0.33 s";
    }
}

// Positions are measured from each object's own anchor, so the 20 units between the two do not
// count as a difference in phase. One moment with the offsets more than 0.2 apart is enough.
TEST_F(CrowndalierTest, ItSwaysFromSideToSideRisingAtTheEnds) {
    Crowndalier* c = Build();
    Crowndalier* other = Build({}, kNodeX + 20.0f);
    float left = 1e9f, right = -1e9f, low = 1e9f, high = -1e9f;
    int lastTurn = -1, halfSwing = 0;
    bool apart = false;
    for (int frame = 0; frame < 400; ++frame) {
        Step();
        const qzVec3 at = c->GetPosition();
        left = std::min(left, at.x - c->m_anchor.x);
        right = std::max(right, at.x - c->m_anchor.x);
        low = std::min(low, at.y - c->m_anchor.y);
        high = std::max(high, at.y - c->m_anchor.y);
        apart = apart || std::fabs((at.x - c->m_anchor.x) - (other->GetPosition().x - other->m_anchor.x)) > 0.2f;
        // The frames between reaching one end and the other.
        const float dx = at.x - c->m_anchor.x;
        // Several frames in a row lie beyond 0.799 at one end, so anything within 30 frames of the
        // last turn counts as the same turn. The gap to the next one is half a swing: 1.5 s, or 90
        // frames. The 400 frames hold more than two full swings.
        if (std::fabs(dx) > 0.799f && (lastTurn < 0 || frame - lastTurn > 30)) {
            if (lastTurn >= 0) halfSwing = frame - lastTurn;
            lastTurn = frame;
        }
    }
    EXPECT_NEAR(left, -0.8f, 0.01f);
    EXPECT_NEAR(right, 0.8f, 0.01f);
    EXPECT_NEAR(low, 0.0f, 0.01f);
    EXPECT_NEAR(high, 0.2f, 0.01f);
    EXPECT_NEAR(halfSwing, 90, 2) << "1.5 s each way";
    EXPECT_TRUE(apart) << "two built together start at different phases";
}

}  // namespace crowndalier_test
