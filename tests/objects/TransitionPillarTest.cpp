// The scenes' transition pillar: its tipped motion, its slow return, its riders and the sprites it stacks.
#include "objects/TransitionPillar.h"

#include <gtest/gtest.h>

#include "fixture/qzTownToyBanks.h"
#include "objects/StageObjectFixture.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"

namespace transition_pillar_test {

constexpr const char* kRiderBank = "objects/pillarRider.anb";
constexpr uint32_t kLinear = 40, kQuadOut = 1;

// Gives each test a pillar already under the stage's root, so Step moves it. Tests start a tip and
// set the pillar's public fields directly, as an owning scene would; riders are ordinary
// characters handed over by pointer.
class TransitionPillarTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        WriteBank(fixture::kTransitionPillarBank, fixture::TransitionPillarRecipe());
        fixture::AnbRecipe rider;
        rider.images = {fixture::SolidAnbImage(8, 16, 0xff4080c0u)};
        // Four frames give the turn two halves, with frames 1 and 2 on either side of the middle;
        // the test of the settling turn relies on that.
        rider.sequences = {fixture::StillAnbSequence("turn", 4), fixture::StillAnbSequence("idle", 2),
                           fixture::StillAnbSequence("bow", 4)};
        WriteBank(kRiderBank, rider);
        BuildStage(fixture::LevelDesc());
        m_pillar = new TransitionPillar(m_env.get());
        qzEntity::AddChild(m_env->GetRootEntity(), m_pillar);
    }
    // A character with an animation, standing at the point.
    LevelObject* Rider(const qzVec3& at) {
        auto* rider = new LevelObject("Rider", m_env.get(), nullptr, at);
        rider->m_cullMode = 0;  // the scene keeps its riders
        auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        anim->SetAnb(kRiderBank);
        anim->Play("idle", -1, 1.0f);
        rider->AddComponent(anim, true);
        rider->SetPosition(at);
        qzEntity::AddChild(m_env->GetRootEntity(), rider);
        return rider;
    }
    static qzAnimComponent* Anim(const qzEntity* entity) { return entity->FindComponent<qzAnimComponent>(); }
    TransitionPillar* m_pillar = nullptr;
};

TEST_F(TransitionPillarTest, ATipEndsExactlyItsDropLowerWithTheValueAtOneAndItsSpritesStill) {
    m_pillar->SetPosition(qzVec3(3.0f, 2.0f, 0.0f));
    m_pillar->StartTip(kQuadOut, 2.0f, -24.0f);
    Step(60);
    // Sixty steps are half of the two seconds. A quadratic ease-out is then 1 - 0.5 x 0.5 = 0.75
    // of the way, so a value at or below 0.5 would mean the curve was ignored.
    EXPECT_GT(m_pillar->GetProgress(), 0.5f);
    EXPECT_LT(m_pillar->GetProgress(), 1.0f);
    EXPECT_GT(m_pillar->m_sprites[5]->m_speed, 0.0f) << "rumbling while it moves";
    // 125 steps in total pass the 120 of the tip, so the value has to stop at 1. The end is
    // compared exactly: 2 - 24 = -22, with no rounding left over from the movement.
    Step(65);
    EXPECT_EQ(m_pillar->GetProgress(), 1.0f);
    EXPECT_EQ(m_pillar->GetPosition().y, 2.0f - 24.0f);
    EXPECT_EQ(m_pillar->GetPosition().x, 3.0f);
    // The cap, the first piece of shaft and the last one. Sprites hang 1.592 apart below the
    // pillar's position, so sprite 19 is at -22 - 30.248 = -52.248.
    for (int32_t i : {0, 1, 19}) {
        SCOPED_TRACE(i);
        const qzAnimComponent* sprite = m_pillar->m_sprites[i];
        EXPECT_EQ(sprite->m_speed, 0.0f);
        EXPECT_TRUE(sprite->m_visible);
        EXPECT_NEAR(sprite->m_position.y, -22.0f - 1.592f * float(i), 1e-4f);
        EXPECT_EQ(sprite->m_position.z, 3.0f);
    }
    EXPECT_TRUE(m_pillar->m_sprites[0]->IsSequence("Cap"));
    EXPECT_TRUE(m_pillar->m_sprites[1]->IsSequence("shaftTop"));
    EXPECT_TRUE(m_pillar->m_sprites[19]->IsSequence("shaft"));
}

TEST_F(TransitionPillarTest, SlowReturnSinksAHalfWayPillarAtATenthASecondButLeavesAFinishedOne) {
    m_pillar->StartTip(kLinear, 2.0f, 10.0f);
    Step(60);
    ASSERT_NEAR(m_pillar->GetProgress(), 0.5f, 1e-4f);
    // The flag alone already halts the tip: thirty more linear steps would have brought the value
    // from 0.5 to 0.75.
    m_pillar->m_slowReturn = true;
    Step(30);
    EXPECT_NEAR(m_pillar->GetProgress(), 0.5f, 1e-4f) << "only once the owner allows it";
    m_pillar->m_returnAllowed = true;
    Step(60);
    EXPECT_NEAR(m_pillar->GetProgress(), 0.4f, 1e-4f);
    // Position follows the value back down: 0.4 of a rise of 10 from y 0 is 4.
    EXPECT_NEAR(m_pillar->GetPosition().y, 4.0f, 1e-3f);

    // Clearing the flag lets the tip go on from 0.4 to its end. At its former rate of 0.5 a second
    // the missing 0.6 takes 72 steps, well within the 120.
    m_pillar->m_slowReturn = false;
    Step(120);
    ASSERT_EQ(m_pillar->GetProgress(), 1.0f);
    // The owner's permission is still set from before, so what holds the pillar up now is that its
    // value has reached 1.
    m_pillar->m_slowReturn = true;
    Step(60);
    EXPECT_EQ(m_pillar->GetProgress(), 1.0f) << "a finished pillar stays";
    EXPECT_EQ(m_pillar->GetPosition().y, 10.0f);
}

TEST_F(TransitionPillarTest, RidersAboveTheTopWaitUntilTheTopReachesOneAndThenAllRideAtOnce) {
    m_pillar->SetPosition(qzVec3(0.0f, -10.0f, 0.0f));
    LevelObject* near = Rider(qzVec3(0.0f, 5.0f, 0.0f));
    // The pillar rises from -10 to 14, so its top ends at 15.6 and never gets to this rider at 30.
    // It can only be taken along because the nearer one is reached.
    LevelObject* far = Rider(qzVec3(2.0f, 30.0f, 0.0f));
    m_pillar->m_turnRider = near;
    m_pillar->m_seqRider = far;
    m_pillar->m_seqRiderName = "bow";
    m_pillar->m_riderOffsetY = 0.5f;
    m_pillar->StartTip(kLinear, 2.0f, 24.0f);
    int frames = 0;
    // The tip takes 120 steps; the cap of 130 ends the loop if the riders are never taken.
    while (!m_pillar->m_ridersAttached && frames < 130) {
        Step();
        ++frames;
        // Asked again after the step, because the step that attaches the riders also moves them
        // and changes their sequences.
        if (!m_pillar->m_ridersAttached) {
            ASSERT_EQ(near->GetPosition().y, 5.0f) << "left alone, frame " << frames;
            ASSERT_TRUE(Anim(near)->IsSequence("idle"));
        }
    }
    ASSERT_TRUE(m_pillar->m_ridersAttached);
    // The top (y + 1.6) passes 5 once the pillar is above 3.4, 13.4 of 24 into its rise.
    EXPECT_NEAR(m_pillar->GetPosition().y, 3.4f, 0.25f);
    EXPECT_NEAR(near->GetPosition().y, m_pillar->GetPosition().y + 1.6f, 1e-4f);
    // m_riderOffsetY lifts the rider with the named sequence and not the turning one, which stands
    // right on the top.
    EXPECT_NEAR(far->GetPosition().y, m_pillar->GetPosition().y + 1.6f + 0.5f, 1e-4f) << "taken with it";
    EXPECT_EQ(far->GetPosition().x, 2.0f);
    EXPECT_TRUE(Anim(near)->IsSequence("turn"));
    EXPECT_TRUE(Anim(far)->IsSequence("bow"));
    // A rise of 24 in 2 s is 12 units a second, and the turn plays at 0.65 x 4 = 2.6.
    EXPECT_NEAR(Anim(near)->m_speed, 0.65f * 5.0f * 0.8f, 1e-3f) << "12 units a second: rumble 4";
}

TEST_F(TransitionPillarTest, AStillPillarRunsTheRidersTurnToItsNearerEndThenIdles) {
    LevelObject* rider = Rider(qzVec3(0.0f, 1.0f, 0.0f));
    m_pillar->m_turnRider = rider;
    // A drop of 0 keeps the pillar still at y 0. The rider at 1 is already below the top at 1.6,
    // so the first step attaches it.
    m_pillar->StartTip(kLinear, 0.5f, 0.0f);
    Step();
    ASSERT_TRUE(m_pillar->m_ridersAttached);
    // The turn has frames 0 to 3: from frame 1 the nearer end is 0, so it plays backwards, and
    // from frame 2 it is 3, so it plays forwards.
    const struct {
        uint32_t frame;
        float speed;
    } rows[] = {{1, -1.0f}, {2, 1.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.frame);
        qzAnimComponent* anim = Anim(rider);
        // The first row ends with the rider idling, so the turn is started again before its frame
        // is set.
        anim->Play("turn", -1, 1.0f, true);
        anim->SetFrame(row.frame);
        Step();
        EXPECT_TRUE(anim->IsSequence("turn"));
        EXPECT_EQ(anim->m_speed, row.speed);
        EXPECT_TRUE(m_pillar->m_settling);
        int frames = 0;
        while (anim->IsSequence("turn") && frames < 60) Step(), ++frames;
        EXPECT_TRUE(anim->IsSequence("idle")) << "at its end it idles";
        // The settling mark lasts just as long as the turn is being finished, so the second row
        // begins with it cleared.
        EXPECT_FALSE(m_pillar->m_settling);
    }
}

}  // namespace transition_pillar_test
