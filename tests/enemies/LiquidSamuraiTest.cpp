/*
 * Checks how a LiquidSamurai picks its form and state from level keys, its node's vertical scale
 * and the hero's position. Place builds a room with a floor and a ceiling, keeps the hero far away
 * and runs one frame, so the first state can be read undisturbed. Tests of its behaviour then move
 * that hero close and wait, within a few frames, for the state that should follow. The credits
 * table and the damage rule are checked by direct calls instead.
 */
#include "enemies/LiquidSamurai.h"

#include <gtest/gtest.h>

#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzBurrowBanks.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"

namespace liquid_samurai_test {

using enemy_fixture::Solid;

class LiquidSamuraiTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kLiquidSamuraiBank, fixture::WriteAnb(fixture::LiquidSamuraiBank()));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));
    }
    // A samurai on a floor from x -40 to 40 (top 0) under a ceiling, built in its first frame; a hero far off.
    LiquidSamurai* Place(std::vector<fixture::LevelPropertyDesc> keys = {}, float scaleY = 1.0f, float ceiling = 12.0f) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_LIQUID_SAMURAI, 0.0f, 0.0f, std::move(keys));
        // A scale of -1 hangs the blob from the ceiling, while 1 leaves it on the floor.
        node.scaleY = scaleY;
        LoadLevel({node}, {Solid(-40, -2, 40, 0), Solid(-40, ceiling, 40, ceiling + 2.0f)});
        // Set after the load and before the first frame, so the samurai is built with these bounds
        // in place.
        m_env->m_currentBounds.Set(qzVec3(0.0f, 10.0f, 0.0f), 40.0f, 20.0f, 10.0f);
        m_hero = AddPlayer(qzVec3(35.0f, 1.0f, 0.0f));
        Frames(1);
        std::vector<LiquidSamurai*> found = Objects<LiquidSamurai>(OBJECTTYPE_LIQUID_SAMURAI);
        return found.empty() ? nullptr : found[0];
    }
    enemy_fixture::FixturePlayer* m_hero = nullptr;
};

TEST_F(LiquidSamuraiTest, ItsTypeAndFirstFormFollowTheKeys) {
    // A null entry leaves the key out altogether. Without TYPE the samurai gets the bow, and
    // without INIT_FORM it starts as a blob; MULTI sets all three bits of 0x26.
    const struct {
        const char* type;
        const char* initForm;
        uint32_t flags;
        int32_t state;
    } rows[] = {
        {nullptr, nullptr, LiquidSamurai::kCanBow, LiquidSamurai::kStateBlob},
        {"SWORD", "SWORD", LiquidSamurai::kCanSword, LiquidSamurai::kStateSword},
        {"SWORD", "BOW", LiquidSamurai::kCanSword, LiquidSamurai::kStateBlob},  // a form its type lacks
        {"BOW", "BOW", LiquidSamurai::kCanBow, LiquidSamurai::kStateBow},
        {"MULTI", nullptr, 0x26u, LiquidSamurai::kStateBlob},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.type ? row.type : "-") << " " << (row.initForm ? row.initForm : "-"));
        std::vector<fixture::LevelPropertyDesc> keys;
        if (row.type) keys.push_back({"TYPE", row.type});
        if (row.initForm) keys.push_back({"INIT_FORM", row.initForm});
        LiquidSamurai* samurai = Place(keys);
        ASSERT_NE(samurai, nullptr);
        // The mask drops any other bits the field may hold, so only the form bits are compared.
        EXPECT_EQ(samurai->m_formFlags & 0x26u, row.flags);
        EXPECT_EQ(samurai->GetState(), row.state);
    }
}

TEST_F(LiquidSamuraiTest, AHangingBlobHoldsToTheCeilingAndDropsOnAHeroBeneathIt) {
    // Its node at the floor: built 3.2 higher than a floor blob, its top against a ceiling at 4.8.
    LiquidSamurai* hanging = Place({}, -1.0f, 4.8f);
    ASSERT_NE(hanging, nullptr);
    EXPECT_EQ(hanging->GetState(), LiquidSamurai::kStateCeiling);
    Frames(20);
    EXPECT_NEAR(hanging->GetPosition().y, 4.0f, 0.1f) << "it does not fall";
    EXPECT_LT(hanging->m_transform.m_scale.y, 0.0f);
    m_hero->SetPosition(qzVec3(2.5f, 1.0f, 0.0f));  // 2.5 aside: out of its drop's reach
    Frames(10);
    EXPECT_EQ(hanging->GetState(), LiquidSamurai::kStateCeiling);
    // With 2.5 aside ignored and 1.5 enough, the edge of its reach lies between the two.
    m_hero->SetPosition(qzVec3(1.5f, 1.0f, 0.0f));
    ASSERT_TRUE(RunUntil([&] { return hanging->GetState() == LiquidSamurai::kStateDrop; }, 3));
    ASSERT_TRUE(RunUntil([&] { return hanging->GetState() == LiquidSamurai::kStateChange; }, 120))
        << "landed, it takes a form at once";
    EXPECT_GT(hanging->m_transform.m_scale.y, 0.0f) << "upright again";
    EXPECT_LT(hanging->GetPosition().y, 1.0f);
}

// The drop lets go only after its intro; a drop cut short during it still turns the blob upright.
TEST_F(LiquidSamuraiTest, ADropCutShortInItsIntroStillTurnsTheBlobUpright) {
    LiquidSamurai* hanging = Place({}, -1.0f, 4.8f);
    ASSERT_NE(hanging, nullptr);
    Frames(5);
    m_hero->SetPosition(qzVec3(1.5f, 1.0f, 0.0f));
    ASSERT_TRUE(RunUntil([&] { return hanging->GetState() == LiquidSamurai::kStateDrop; }, 3));
    EXPECT_LT(hanging->m_transform.m_scale.y, 0.0f) << "still hanging while the intro plays";
    // The request ends the drop before the blob has let go, so turning upright cannot depend on
    // the release alone.
    hanging->RequestState(LiquidSamurai::kStateBlob);
    Frames(1);
    EXPECT_GT(hanging->m_transform.m_scale.y, 0.0f);
}

TEST_F(LiquidSamuraiTest, TheCreditsScenesChooseTheirFirstState) {
    // The index is the scene number; scenes 1, 2 and 7 share state 35.
    const int32_t expected[] = {32, 35, 35, 36, 36, 37, 38, 35};
    for (int32_t scene = 0; scene < 8; ++scene) EXPECT_EQ(LiquidSamurai::CreditsStateFor(scene), expected[scene]) << scene;
    LiquidSamurai* actor = Place({{"credits", "5"}});
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->GetState(), LiquidSamurai::kStateCreditsHold5);
    EXPECT_EQ(actor->m_cullMode, 0u) << "never culled";
}

TEST_F(LiquidSamuraiTest, AMarkedArrowHitOfKindTwoDoesOne) {
    LiquidSamurai* samurai = Place();
    ASSERT_NE(samurai, nullptr);
    const struct {
        int32_t kind;
        uint32_t flags;
        float damage;
    } rows[] = {{2, 0x40000, 1.0f}, {2, 0, 3.0f}, {1, 0x40000, 3.0f}};
    for (const auto& row : rows) {
        // AdjustDamage changes the hit in place, so each row needs a fresh one.
        HitInfo hit;
        hit.desc.attackKind = row.kind;
        hit.desc.flags = row.flags;
        hit.desc.damage = 3.0f;
        samurai->AdjustDamage(hit);
        EXPECT_FLOAT_EQ(hit.desc.damage, row.damage) << row.kind << " " << row.flags;
    }
}

TEST_F(LiquidSamuraiTest, AHeroNearTheBlobDrawsTheSwordFormWhichLeapsOrDashesAtHim) {
    // A level hero: a clear way 8 up makes it hop at him, a low ceiling a dash.
    const struct {
        float ceiling;
        int32_t attack;
    } rows[] = {{12.0f, LiquidSamurai::kStateShortHop}, {6.0f, LiquidSamurai::kStateDash}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ceiling);
        LiquidSamurai* samurai = Place({{"TYPE", "SWORD"}}, 1.0f, row.ceiling);
        ASSERT_NE(samurai, nullptr);
        // The hero is still at 35 here, which shows that distance alone does not draw the blob
        // out.
        Frames(5);
        EXPECT_EQ(samurai->GetState(), LiquidSamurai::kStateBlob);
        // Placed from the samurai's own position, so he is exactly level with it and 6 to its
        // right, the side it must face at the end.
        m_hero->SetPosition(samurai->GetPosition() + qzVec3(6.0f, 0.0f, 0.0f));
        ASSERT_TRUE(RunUntil([&] { return samurai->GetState() == LiquidSamurai::kStateChange; }, 5));
        // The form is already set when the change begins, while the sword state comes only once
        // the change is over.
        EXPECT_EQ(samurai->m_form, LiquidSamurai::kFormSword);
        EXPECT_GE(samurai->m_formBudget, 6.0f - 0.1f);
        ASSERT_TRUE(RunUntil([&] { return samurai->GetState() == LiquidSamurai::kStateSword; }, 60));
        ASSERT_TRUE(RunUntil([&] { return samurai->GetState() == row.attack; }, 5)) << "straight after the change it acts";
        EXPECT_FALSE(samurai->IsFacingLeft());
    }
}

}  // namespace liquid_samurai_test
