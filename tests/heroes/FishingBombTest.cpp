/*
 * Drops fishing bombs below the view, onto lava and onto a floor, and checks when each one ends
 * and what it throws up. The fixture's Drop hangs a bomb under the root, a test links it to a
 * fishing spot by hand where it needs one, and Run advances the world. FramesToDeath counts frames
 * until no bomb is left. What a bomb would catch is also asked directly through ChooseCatch, with
 * the global random generator seeded where chances are counted.
 */
#include "heroes/FishingBomb.h"

#include <gtest/gtest.h>

#include "combat/Explosion.h"
#include "fixture/qzDumbrilBanks.h"
#include "towns/DumbrilChorus.h"
#include "objects/Fish.h"
#include "objects/FishingFixture.h"
#include "objects/ItemPickup.h"
#include "objects/LavaGooPool.h"
#include "towns/DumbrilKing.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"

namespace fishing_bomb_test {
using fishing_fixture::FishingFixture;
using fishing_fixture::Keys;
using fishing_fixture::Spot;

class FishingBombTest : public FishingFixture {
protected:
    void SetUp() override {
        FishingFixture::SetUp();
        Save().uPlayerType = 1;
    }
    // A bomb below the view (the view is 24 high around 0).
    FishingBomb* Drop(const qzVec3& at = qzVec3(0.0f, -16.0f, 0.0f)) {
        // With the bottom edge of the view at -12, the default start is 4 units below it.
        auto* bomb = new FishingBomb(m_env.get(), at);
        qzEntity::AddChild(m_env->GetRootEntity(), bomb);
        return bomb;
    }
    int FramesToDeath(FishingBomb* bomb, int limit) {
        for (int frame = 1; frame <= limit; ++frame) {
            Run(1);
            // The bomb is looked up by name and not through the pointer, which may be gone after a
            // frame. The result is the frame on which the last bomb vanished, so a test must have
            // no other bomb alive; -1 means the limit passed.
            if (Named<FishingBomb>("FishingBomb").empty()) return frame;
        }
        (void)bomb;
        return -1;
    }
};

TEST_F(FishingBombTest, TheBombIsAHiddenHookForFishingPoints) {
    FishingBomb* bomb = Drop();
    EXPECT_TRUE(bomb->m_pBody->GetCategoryBits() & FishingBomb::kHookCategory);
    EXPECT_TRUE(bomb->m_pBody->GetMaskBits() & 0x20u);
    EXPECT_FALSE(bomb->m_pAnim->m_visible);
    EXPECT_EQ(bomb->m_objectType, 195u);
    EXPECT_FLOAT_EQ(bomb->m_catchPosition.y, -16.4f);
}

TEST_F(FishingBombTest, InWaterItBurstsAfterPointFourSecondsAndThrowsUpTheSpotsCatch) {
    Spot& spot = NewSpot(Keys{{"FISH", "diamond"}});
    FishingBomb* bomb = Drop();
    bomb->m_spot = &spot.point;
    // Taken now, because the bomb no longer exists when the burst's depth is compared.
    const float spriteDepth = bomb->m_pAnim->m_localOffset.z;
    const int frames = FramesToDeath(bomb, 120);
    // 0.4 s is 24 frames; 26 with a tolerance of 2 leaves room for the frames around it.
    EXPECT_NEAR(frames, 26, 2) << "state 9 at once, then 0.4 s";
    EXPECT_EQ(Named<Pickup>("TreasurePickup").size(), 1u);
    EXPECT_EQ(spot.point.m_gameFlag, 0) << "the spot is fished out";
    const std::vector<Explosion*> bursts = Explosions();
    ASSERT_EQ(bursts.size(), 1u) << "the water burst";
    EXPECT_FLOAT_EQ(bursts[0]->m_pAnim->m_localOffset.z, Explosion::kDepth + spriteDepth - 1.0f)
        << "one unit in front of the bomb's sprite";
}

TEST_F(FishingBombTest, TheAlchemistGetsAHealthPotionForIchorsAndHealthFishAndNothingForLava) {
    const struct {
        const char* fish;
        const char* className;
    } cases[] = {{"ichorInvincibility", "ItemPickup"}, {"health", "ItemPickup"}, {"lava", nullptr}};
    for (const auto& c : cases) {
        Spot& spot = NewSpot(Keys{{"FISH", c.fish}});
        FishingBomb* bomb = Drop();
        bomb->m_spot = &spot.point;
        const int32_t kind = bomb->ChooseCatch();
        if (!c.className) {
            EXPECT_EQ(kind, -1) << c.fish;
        } else {
            EXPECT_EQ(kind, Fish::kCatch_HealthPotion) << c.fish;
        }
        // Killed and given a frame to go, so that each row works with one bomb.
        bomb->Kill();
        Run(1);
    }
}

TEST_F(FishingBombTest, WithNoSpotOnlyALargeJarOneTimeInTenExceptAtThePond) {
    FishingBomb* bomb = Drop();
    // A fixed seed makes the count repeatable. One in ten of 1000 is 100, with a standard
    // deviation of about 9.5, so 30 is some three of them.
    g_random.Seed(7);
    int jars = 0, nothing = 0;
    for (int i = 0; i < 1000; ++i) {
        const int32_t kind = bomb->ChooseCatch();
        jars += kind == Fish::kCatch_MagicLarge;
        nothing += kind == -1;
    }
    EXPECT_EQ(jars + nothing, 1000) << "no trash away from the pond";
    EXPECT_NEAR(jars, 100, 30);

    for (const auto& [path, recipe] : fixture::DumbrilBanks()) m_folder->Write(path, fixture::WriteAnb(recipe));
    m_folder->Write(DumbrilChorus::kSplashBank, fixture::WriteAnb(fixture::StillsBank({"splash"})));
    auto* king = new DumbrilKing(m_env.get(), nullptr, qzVec3());
    qzEntity::AddChild(m_env->GetRootEntity(), king);
    // The pond counts while the king is idle; the same king put in state 3 below gives no trash.
    king->m_stateMachine.m_state = DumbrilKing::kState_Idle;
    int trash = 0;
    for (int i = 0; i < 200; ++i) trash += bomb->ChooseCatch() == Fish::kCatch_Trash;
    EXPECT_GT(trash, 150) << "the pond gives trash";
    king->m_stateMachine.m_state = 3;
    for (int i = 0; i < 200; ++i) EXPECT_NE(bomb->ChooseCatch(), Fish::kCatch_Trash);
}

TEST_F(FishingBombTest, OnPlainLavaItSinksAndSplashesWithoutACatch) {
    Spot& spot = NewSpot(Keys{{"FISH", "small"}});
    auto* pool = new LavaGooPool(m_env.get(), nullptr, qzVec3(0.0f, 2.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), pool);
    FishingBomb* bomb = Drop(qzVec3(0.0f, 5.0f, 0.0f));
    bomb->m_spot = &spot.point;
    bomb->m_pBody->m_velocity.x = 3.0f;  // it came in sideways
    int lava = -1;
    for (int frame = 1; frame <= 30 && lava < 0; ++frame) {
        Run(1);
        if (bomb->GetState() == FishingBomb::kStateInLava) lava = frame;
    }
    ASSERT_GT(lava, 0) << "the lava test";
    // Five frames pass before the first reading, so that the two positions span steady sinking.
    Run(5);
    const qzVec3 sinking = bomb->GetPosition();
    Run(30);
    // The constant is negative, so its sign is turned: 30 frames are 0.5 s, and 0.5 times 1.8 is
    // 0.9 down.
    EXPECT_NEAR(bomb->GetPosition().y, sinking.y - 0.5f * -FishingBomb::kLavaSinkSpeed, 0.02f) << "sinking at 1.8";
    EXPECT_NEAR(bomb->GetPosition().x, sinking.x, 0.01f) << "it stopped at the surface: straight down";
    // 35 frames in the lava have already run; 0.9 s is 54 frames in all.
    const int frames = 35 + FramesToDeath(bomb, 120);
    EXPECT_NEAR(frames, 55, 2) << "0.9 s of sinking";
    EXPECT_TRUE(Named<Fish>("Fish").empty());
    EXPECT_EQ(spot.point.m_gameFlag, 1) << "the spot keeps its catch";
}

TEST_F(FishingBombTest, ABombThatStaysInViewVanishesAfterHalfASecondWithoutACatch) {
    // The floor holds the bomb in view, where it ends after 0.5 s, or 30 frames.
    AddFloor(qzVec3(0.0f, -1.0f, 0.0f), qzVec3(20.0f, 0.5f, 1.0f));
    FishingBomb* bomb = Drop(qzVec3(0.0f, 1.0f, 0.0f));
    const int frames = FramesToDeath(bomb, 120);
    EXPECT_NEAR(frames, 30, 2);
    EXPECT_TRUE(Named<Pickup>("ItemPickup").empty());
    EXPECT_TRUE(Named<Fish>("Fish").empty());
}

TEST_F(FishingBombTest, AFishBombFallingBelowTheViewTurnsIntoAFishingBomb) {
    // It starts at -9, 3 units above the bottom edge of the view. The last argument, player 1,
    // must pass on to the fishing bomb.
    auto* bomb = new PlagueBomb(m_env.get(), qzVec3(0.0f, -9.0f, 0.0f), qzVec3(0.0f, -9.0f, 0.0f),
                                qzVec3(0.0f, -5.0f, 0.0f), PlagueBomb::kKindFish, 1);
    qzEntity::AddChild(m_env->GetRootEntity(), bomb);
    for (int frame = 0; frame < 60 && Named<FishingBomb>("FishingBomb").empty(); ++frame) Run(1);
    ASSERT_EQ(Named<FishingBomb>("FishingBomb").size(), 1u);
    EXPECT_TRUE(Named<PlagueBomb>("PlagueBomb").empty());
    EXPECT_EQ(Named<FishingBomb>("FishingBomb")[0]->m_playerIndex, 1);
}

}  // namespace fishing_bomb_test
