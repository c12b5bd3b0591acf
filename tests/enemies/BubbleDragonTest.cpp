/*
 * Runs a dragon enemy in a small level, 60 frames to the second, and checks its breath, its step
 * back, its blocking and its removal after death. The fixture writes the animation banks, then
 * Place loads a level with one dragon and hands back a raw pointer to it. Tests steer it through
 * RequestState, OnDamaged or its combat fields, advance time with Frames and read state and
 * velocity between frames. The pointer stays usable as long as the level keeps the dragon.
 */
#include "enemies/BubbleDragon.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "enemies/BubbleEnemy.h"
#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "tables/ObjectType.h"
#include "qzAnbBank.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace bubble_dragon_test {

class BubbleDragonTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kDemoBubblesBank, fixture::WriteAnb(fixture::DemoBubblesBank()));
        m_folder->Write(fixture::kDemoBubbleDragonBank, fixture::WriteAnb(fixture::DemoBubbleDragonBank()));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));  // its death drop
    }
    // The node sits at 3.8 over a floor whose top is at y 0. One frame runs before the lookup, and
    // at(0) throws if no dragon exists by then. A scaleX of -1 mirrors the dragon, which turns its
    // facing to the left.
    BubbleDragon* Place(std::vector<fixture::LevelPropertyDesc> keys = {}, float scaleX = 1.0f) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_BUBBLE_DRAGON, 0, 3.8f, std::move(keys));
        node.scaleX = scaleX;
        LoadLevel({node}, {enemy_fixture::Solid(-60, -2, 60, 0)});
        Frames(1);
        return Objects<BubbleDragon>(OBJECTTYPE_BUBBLE_DRAGON).at(0);
    }
};

TEST_F(BubbleDragonTest, ABreathBlowsThreeBubblesFromItsMouthAFifthApartEachLowerAndTheSecondFaster) {
    // The bank's "bubbles" point lies 3.0 ahead of the dragon's position.
    for (float facing : {1.0f, -1.0f}) {
        BubbleDragon* dragon = Place({{"MOVE", "1"}}, facing);
        struct Blown {
            int frame;
            float x, y, vx;
        };
        std::vector<Blown> blown;
        // Bubbles already met are remembered by address, so a bubble is recorded in the first
        // frame it is listed and its offset is taken before it drifts further.
        std::set<BubbleEnemy*> seen;
        for (int frame = 0; frame < 240 && blown.size() < 3; ++frame) {
            Frames(1);
            for (BubbleEnemy* bubble : Objects<BubbleEnemy>(OBJECTTYPE_BUBBLE_ENEMY)) {
                if (!seen.insert(bubble).second) continue;
                const qzVec3 offset = bubble->GetPosition() - dragon->GetPosition();
                blown.push_back({frame, offset.x, offset.y, bubble->m_pBody->GetLinearVelocity().x});
            }
        }
        SCOPED_TRACE(facing);
        ASSERT_EQ(blown.size(), 3u);
        // 0.2 s at 60 frames a second is 12 frames; one frame either way is allowed for rounding.
        EXPECT_NEAR(blown[1].frame - blown[0].frame, 12, 1) << "0.2 s apart";
        EXPECT_NEAR(blown[2].frame - blown[1].frame, 12, 1);
        EXPECT_NEAR(blown[0].x, 3.0f * facing, 0.3f) << "ahead, at the mouth";
        EXPECT_NEAR(blown[0].y - blown[1].y, 0.3f, 0.05f);
        EXPECT_NEAR(blown[1].y - blown[2].y, 0.3f, 0.05f);
        EXPECT_FLOAT_EQ(blown[0].vx, 20.0f * facing);
        EXPECT_FLOAT_EQ(blown[1].vx, 24.5f * facing);
        EXPECT_FLOAT_EQ(blown[2].vx, 20.0f * facing);
        EXPECT_EQ(dragon->m_bubblesThisBreath, 3);
    }
}

TEST_F(BubbleDragonTest, AStepBackMovesAgainstItsFacingAndStandsOnItsLastFrame) {
    BubbleDragon* dragon = Place();
    dragon->RequestState(BubbleDragon::kStateStepBack);
    Frames(1);
    // The sequence is read after a frame has run, so that it belongs to the step back and not to
    // the state before it.
    const uint32_t last = dragon->m_pAnim->GetSequence()->m_frameCount - 1;
    const float startX = dragon->GetPosition().x;
    int moving = 0, standing = 0;
    while (dragon->GetState() == BubbleDragon::kStateStepBack) {
        // The frame index is read before the update because the velocity found afterwards was set
        // for the frame shown at that time.
        const uint32_t frame = dragon->m_pAnim->GetFrameIndex();
        Frames(1);
        // The step may end during this very frame, and the velocity would then belong to the next
        // state.
        if (dragon->GetState() != BubbleDragon::kStateStepBack) break;
        const float vx = dragon->m_pBody->AsCharacter()->m_velocity.x;
        if (frame == last) {
            EXPECT_EQ(vx, 0.0f);
            ++standing;
        } else {
            EXPECT_FLOAT_EQ(vx, -BubbleDragon::kStepSpeed) << "frame " << frame;
            ++moving;
        }
    }
    EXPECT_GT(moving, 0);
    EXPECT_GT(standing, 0) << "the last frame is shown before the step ends";
    EXPECT_LT(dragon->GetPosition().x, startX);
}

TEST_F(BubbleDragonTest, WithMoveItNeverStepsNotEvenWhenHit) {
    BubbleDragon* dragon = Place({{"MOVE", "1"}});
    for (int frame = 0; frame < 600; ++frame) {
        // Hits fall at frames 30, 90, 150 and so on up to 570. Kind 4 comes at 30, 150, 270 and
        // kind 1 at 90, 210, 330, so both kinds are tried five times.
        if (frame % 60 == 30) {
            HitInfo hit;
            hit.desc.attackKind = frame % 120 == 30 ? 4 : 1;
            dragon->OnDamaged(hit);
        }
        Frames(1);
        ASSERT_NE(dragon->GetState(), BubbleDragon::kStateStepForward) << frame;
        ASSERT_NE(dragon->GetState(), BubbleDragon::kStateStepBack) << frame;
    }
}

TEST_F(BubbleDragonTest, HitsOnItsSecondDefenceBoxAreBlocked) {
    BubbleDragon* dragon = Place();
    HitInfo hit;
    hit.desc.attackKind = 1;
    hit.desc.damage = 1.0f;
    // The index counts from 0, so 1 is the second box. It is set by hand because no real contact
    // takes place here.
    dragon->m_combat.m_hitByBoxIndex = 1;
    EXPECT_EQ(dragon->GetHitResponse(hit), 10u);
    dragon->m_combat.m_hitByBoxIndex = 0;
    EXPECT_NE(dragon->GetHitResponse(hit), 10u);
    EXPECT_NE(dragon->GetHitResponse(hit), 0u);
}

TEST_F(BubbleDragonTest, AfterDeathItStaysForItsFlash) {
    BubbleDragon* dragon = Place();
    // The dragon is deleted while the frames run, so its presence is asked through a reference,
    // which gives null once it is gone.
    qzEntityRef ref(dragon);
    dragon->RequestState(Enemy::kStateDying);
    Frames(100);
    ASSERT_NE(ref.Get(), nullptr) << "1.67 s: still flashing";
    // 1.8 s is 108 frames: after 100 the dragon must still be there, after 112 it must be gone.
    Frames(12);
    EXPECT_EQ(ref.Get(), nullptr) << "gone after 1.8 s";
}

}  // namespace bubble_dragon_test
