/*
 * Drives a claw trap and the harpoons it fires through a stepped stage and checks their state
 * changes. The fixture writes both sprite banks and builds an empty stage before an object is
 * created, and claws, walls and harpoons are then added under the stage's root entity. Claw tests
 * go from watching through warning to firing and find the shot by searching the root, while
 * harpoon tests create the harpoon directly and need no hero. States are read after Step, so most
 * waits are loops with a frame limit, followed by an assertion on the state reached.
 */
#include "objects/SkillClaw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fixture/qzTrapBanks.h"
#include "objects/HeroStageFixture.h"
#include "objects/PathMotionComponent.h"
#include "stage/LevelObject.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzSpawnPoint.h"

namespace skill_claw_test {

class SkillClawTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(fixture::kSkillClawBank, fixture::SkillClawRecipe());
        WriteBank(fixture::kSkillClawHarpoonBank, fixture::SkillClawHarpoonRecipe());
        BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, 5.0f, 0.0f));
        // Set after BuildStage, and set again by the path test once it has built a stage of its
        // own.
        m_env->m_culling = 0;
    }
    SkillClaw* Claw(const qzVec3& at, float angle) {
        auto* claw = new SkillClaw(m_env.get(), &m_point, at, angle);
        qzEntity::AddChild(m_env->GetRootEntity(), claw);
        return claw;
    }
    // A solid static box (category 1) from corner (x0, y0) to (x1, y1).
    void AddWall(float x0, float y0, float x1, float y1) {
        // Corners (16, 0) and (18, 10) give half extents (1, 5, 1) and the base point (17, 0, 0),
        // the middle of the bottom edge.
        const qzVec3 half((x1 - x0) * 0.5f, (y1 - y0) * 0.5f, 1.0f);
        const qzVec3 base((x0 + x1) * 0.5f, y0, 0.0f);
        auto* owner = new LevelObject("Wall", m_env.get(), nullptr, base);
        owner->AttachPhysics(qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, half, base, owner, 0.0f, 1, true));
        qzEntity::AddChild(m_env->GetRootEntity(), owner);
    }
    std::vector<SkillClawHarpoon*> Harpoons() const {
        std::vector<SkillClawHarpoon*> found;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            const auto* object = static_cast<const LevelObject*>(child);
            // Other loose entities can have type 0 too, so the class name settles it, compared as
            // a string and not by pointer. The name is asked for only once the child is known to
            // be a living type 0 object.
            if (child->m_objectType == 0 && !child->IsDead() && std::string(object->GetClassName()) == "SkillClawHarpoon") {
                found.push_back(static_cast<SkillClawHarpoon*>(child));
            }
        });
        return found;
    }
    SkillClawHarpoon* Harpoon(const qzVec3& at, int32_t mode) {
        auto* harpoon = new SkillClawHarpoon(m_env.get(), at, mode);
        qzEntity::AddChild(m_env->GetRootEntity(), harpoon);
        return harpoon;
    }

    qzSpawnPoint m_point;
};

TEST_F(SkillClawTest, ThePlacedAngleChoosesTheFiringDirection) {
    const struct {
        float angle;
        // Only angles close to 0, 1.5 and -1.5 pick down, right and left. Being 0.1 away already
        // falls through to up, which is the default as well as the answer for 3.14.
        int32_t mode;
    } rows[] = {{0.0f, SkillClaw::kMode_Down}, {1.5f, SkillClaw::kMode_Right}, {-1.5f, SkillClaw::kMode_Left},
                {3.14f, SkillClaw::kMode_Up},  {1.4f, SkillClaw::kMode_Up},    {1.6f, SkillClaw::kMode_Up},
                {-1.4f, SkillClaw::kMode_Up}};
    for (const auto& row : rows) EXPECT_EQ(SkillClaw::ModeOfAngle(row.angle), row.mode) << row.angle;
    EXPECT_FLOAT_EQ(SkillClawHarpoon::RotationOfMode(SkillClaw::kMode_Down), -1.5707964f);
    EXPECT_FLOAT_EQ(SkillClawHarpoon::RotationOfMode(SkillClaw::kMode_Left), 3.1415927f);
}

TEST_F(SkillClawTest, APlayerTwoOffTheLineTriggersItOneLevelWithItDoesNotAndNoPlayerNeverDoes) {
    SkillClaw* claw = Claw(qzVec3(10.0f, 10.0f, 0.0f), 0.0f);
    Step(5);
    EXPECT_EQ(claw->GetState(), SkillClaw::kState_Watching) << "no active player";
    player_test::TestPlayer* hero = AddHero(qzVec3(12.0f, 10.0f, 0.0f));
    Step(3);
    EXPECT_EQ(claw->GetState(), SkillClaw::kState_Watching) << "level with the claw";
    // The claw fires down from x 10, so its line is vertical. The hero keeps x 12, exactly 2 off,
    // and only the height changes from level to 6 below, which also pins the limit as inclusive.
    hero->SetPosition(qzVec3(12.0f, 4.0f, 0.0f));
    Step(2);
    EXPECT_EQ(claw->GetState(), SkillClaw::kState_Warning) << "exactly 2 off the line";
}

TEST_F(SkillClawTest, TheWarningBlinksEveryTwentiethOfASecondThenTheHarpoonFliesAndTheClawRestsASecond) {
    SkillClaw* claw = Claw(qzVec3(10.0f, 10.0f, 0.0f), 0.0f);
    AddHero(qzVec3(10.0f, 2.0f, 0.0f));
    Step();
    for (int i = 0; i < 5 && claw->GetState() != SkillClaw::kState_Warning; ++i) Step();
    ASSERT_EQ(claw->GetState(), SkillClaw::kState_Warning);
    Step();
    // The blink frames, every 0.05 s counted down in steps of 1/60 s: three steps leave a hair above 0, so every
    // fourth frame.
    std::vector<bool> warning;
    // Each sample is taken before its Step, so the first one shows the sprite as the lines above
    // left it.
    for (int i = 0; i < 12; ++i) {
        warning.push_back(claw->m_pAnim->IsSequence("topWarning"));
        Step();
    }
    EXPECT_EQ(warning, std::vector<bool>({true, true, true, true, false, false, false, false, true, true, true, true}));
    EXPECT_TRUE(Harpoons().empty());
    // With the 13 frames already stepped this makes 33, or 0.55 s of warning, and the single
    // harpoon has to exist by then.
    Step(20);
    EXPECT_EQ(claw->GetState(), SkillClaw::kState_Firing);
    ASSERT_EQ(Harpoons().size(), 1u);
    EXPECT_LT(Harpoons()[0]->m_pBody->GetVelocity().y, -29.0f) << "straight down at 30";
    Step(35);
    EXPECT_EQ(claw->GetState(), SkillClaw::kState_Watching);
    EXPECT_EQ(Harpoons().size(), 1u) << "half a second of rest before it looks again";
}

TEST_F(SkillClawTest, ASidewaysHarpoonSticksInTheWallShakesBlinksAndGoes) {
    AddWall(16.0f, 0.0f, 18.0f, 10.0f);
    SkillClawHarpoon* harpoon = Harpoon(qzVec3(10.0f, 5.0f, 0.0f), SkillClaw::kMode_Right);
    for (int i = 0; i < 60 && harpoon->GetState() != SkillClawHarpoon::kState_Stuck; ++i) Step();
    ASSERT_EQ(harpoon->GetState(), SkillClawHarpoon::kState_Stuck);
    EXPECT_EQ(harpoon->m_pBody->GetCategoryBits(), 2u);
    EXPECT_EQ(harpoon->m_combatCore.GetAttackMask(), 0u) << "harmless once stuck";
    EXPECT_NEAR(harpoon->GetPosition().x, 16.0f - 0.8f, 0.3f);
    // Read once the harpoon has stuck, as this is the offset the jitter moves around and must
    // return to exactly.
    const qzVec3 base = harpoon->m_baseOffset;
    Step(5);
    EXPECT_NE(harpoon->m_pAnim->m_localOffset, base) << "jittering";
    Step(20);
    EXPECT_EQ(harpoon->m_pAnim->m_localOffset, base) << "still after 0.25 s";
    // 5 + 20 + 36 is 61 frames, just over a second after sticking.
    Step(36);
    ASSERT_EQ(harpoon->GetState(), SkillClawHarpoon::kState_Vanishing);
    int toggles = 0;
    bool shown = harpoon->m_pAnim->m_visible;
    for (int i = 0; i < 30; ++i) {
        Step();
        // Comparing with the previous frame counts each change once, so 30 frames with a change in
        // every third give 10.
        if (bool(harpoon->m_pAnim->m_visible) != shown) ++toggles;
        shown = harpoon->m_pAnim->m_visible;
    }
    EXPECT_EQ(toggles, 10) << "every 0.032 s counted down in steps of 1/60 s: every third frame";
    Step(40);
    EXPECT_FALSE(IsListed(harpoon));
}

TEST_F(SkillClawTest, ADownwardHarpoonDropsOffTheGroundAtOnceAndGoesBelowTheView) {
    AddWall(0.0f, -2.0f, 20.0f, 0.0f);
    SkillClawHarpoon* harpoon = Harpoon(qzVec3(10.0f, 4.0f, 0.0f), SkillClaw::kMode_Down);
    // The loop below runs only while the harpoon is flying, so it would end at once if the harpoon
    // had not yet entered that state.
    Step();
    for (int i = 0; i < 60 && harpoon->GetState() == SkillClawHarpoon::kState_Flying; ++i) Step();
    ASSERT_EQ(harpoon->GetState(), SkillClawHarpoon::kState_Dropping);
    const qzVec3 v = harpoon->m_pBody->GetVelocity();
    // The limit is 8 and not 10 so that gravity may already have taken a little off the kick.
    EXPECT_GT(v.y, 8.0f) << "an upward kick of 10";
    EXPECT_LE(std::fabs(v.x), 5.0f);
    EXPECT_FLOAT_EQ(harpoon->m_pAnim->m_localOffset.z, -0.75f);
    for (int i = 0; i < 300 && IsListed(harpoon); ++i) Step();
    EXPECT_FALSE(IsListed(harpoon));
}

TEST_F(SkillClawTest, AKindFiveStrikeDropsAFlyingHarpoonButNotAStuckOne) {
    AddWall(16.0f, 0.0f, 18.0f, 20.0f);
    SkillClawHarpoon* flying = Harpoon(qzVec3(2.0f, 5.0f, 0.0f), SkillClaw::kMode_Right);
    // This one starts 3 units from the wall and the other 14, at different heights, so stepping
    // until this one sticks leaves the other still in the air.
    SkillClawHarpoon* stuck = Harpoon(qzVec3(13.0f, 12.0f, 0.0f), SkillClaw::kMode_Right);
    for (int i = 0; i < 30 && stuck->GetState() != SkillClawHarpoon::kState_Stuck; ++i) Step();
    ASSERT_EQ(stuck->GetState(), SkillClawHarpoon::kState_Stuck);
    ASSERT_EQ(flying->GetState(), SkillClawHarpoon::kState_Flying);
    for (SkillClawHarpoon* harpoon : {flying, stuck}) {
        HitInfo hit;
        hit.desc.attackKind = 5;
        harpoon->OnDamaged(hit);
        HitInfo other;
        other.desc.attackKind = 1;
        // The ordinary hit follows the kind 5 hit before a frame has run, which shows that it does
        // not cancel the drop.
        harpoon->OnDamaged(other);
    }
    Step();
    EXPECT_EQ(flying->GetState(), SkillClawHarpoon::kState_Dropping);
    EXPECT_EQ(stuck->GetState(), SkillClawHarpoon::kState_Stuck);
}

TEST_F(SkillClawTest, AClawOnAPathStopsWhileItWarnsAndFires) {
    fixture::LevelDesc level;
    level.spawnNodes = {Node(OBJECTTYPE_CLAW, 0.0f, 0.0f, {{"PATH", "slide"}, {"TIME", "4"}})};
    level.paths = {fixture::StraightSpline("slide", {{0, 0, 0}, {16, 0, 0}}, 0.5f)};
    BuildStage(level, qzVec3(10.0f, 5.0f, 0.0f));
    m_env->m_culling = 0;
    Step();
    SkillClaw* claw = nullptr;
    // The stage creates this claw from its spawn node, so there is no pointer to keep and it has
    // to be looked up by type.
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (child->m_objectType == OBJECTTYPE_CLAW) claw = static_cast<SkillClaw*>(child);
    });
    ASSERT_NE(claw, nullptr);
    const float start = claw->GetPosition().x;
    Step(30);
    EXPECT_GT(claw->GetPosition().x - start, 1.0f) << "travelling";
    // The claw is moving, so the hero is put below wherever it is at this moment.
    AddHero(qzVec3(claw->GetPosition().x, -6.0f, 0.0f));
    for (int i = 0; i < 5 && claw->GetState() != SkillClaw::kState_Warning; ++i) Step();
    ASSERT_EQ(claw->GetState(), SkillClaw::kState_Warning);
    // The resting position is read one update after the warning began, so a last bit of travel in
    // that update does not count. From then on the comparison is exact.
    Step();
    const float held = claw->GetPosition().x;
    Step(50);
    EXPECT_EQ(claw->GetState(), SkillClaw::kState_Firing);
    EXPECT_FLOAT_EQ(claw->GetPosition().x, held);
    Step(40);
    EXPECT_EQ(claw->GetState(), SkillClaw::kState_Watching);
    EXPECT_GT(claw->GetPosition().x, held) << "travelling again";
}

}  // namespace skill_claw_test
