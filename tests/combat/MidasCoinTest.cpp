/*
 * Throws a rolling coin into a small level and checks how it reacts to walls, to attacks and to
 * its own hits. The coin spins until a wall or a kind-6 attack turns it into a poof, which plays
 * out and removes it. Other attacks knock it up and can turn it round, with the fifth kind-5 hit
 * unlocking an achievement. The achievement watch and the relic mask are shared state, so the
 * fixture renews them for each test.
 */
#include "combat/MidasCoin.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "combat/BlastFixture.h"
#include "hud/RelicUsage.h"
#include "qzAnimComponent.h"
#include "support/qzUnlockWatch.h"
#include "qzPhysicsCharacter.h"

namespace {
// A reference to the watch's shared list, so tests can read the unlocks without going through the
// watch object.
std::vector<uint32_t>& s_unlocked = qzUnlockWatch::Unlocked();

class MidasCoinTest : public BlastFixture {
protected:
    std::unique_ptr<qzUnlockWatch> m_watch;
    void SetUp() override {
        BlastFixture::SetUp();
        using fixture::AnbProperty;
        const AnbProperty attack{"attack_collision", fixture::kAnbProperty_Rect, {0, 0, 5, 5, 0}};
        const AnbProperty defense{"defense_collision", fixture::kAnbProperty_Rect, {0, 0, 5, 5, 0}};
        // The coin's bank needs both spin names and the poof. The spin frames carry attack and
        // defence boxes; the poof has two frames of 0.1 s and no boxes. It is written before any
        // coin is thrown.
        fixture::AnbRecipe coin;
        coin.images = {fixture::SolidAnbImage(1, 1, 0xff00ffffu)};
        coin.sequences = {{"spin", {{0, 0.1f, {attack, defense}}}, {}},
                          {"spinJPN", {{0, 0.1f, {attack, defense}}}, {}},
                          {"poof", {{0, 0.1f, {}}, {0, 0.1f, {}}}, {}}};
        m_folder->Write(MidasCoin::kBank, fixture::WriteAnb(coin));
        AddFloor(qzVec3(0.0f, -1.0f, 0.0f), qzVec3(30.0f, 0.5f, 1.0f));

        m_watch = std::make_unique<qzUnlockWatch>();
        // The used mask is compared as a whole later, so bits left by another test would break
        // that check.
        RelicUsage::Reset();
    }
    void TearDown() override {
        m_watch.reset();
        BlastFixture::TearDown();
    }
    // The coin joins the root entity's children, and the tests do not delete it. The returned
    // pointer is good until the poof ends and the coin is removed.
    MidasCoin* Throw(const qzVec3& at, float facing) {
        auto* coin = new MidasCoin(m_env.get(), at, facing, 1, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), coin);
        return coin;
    }
    static HitInfo Hit(int32_t kind, float dx) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 3.0f;
        hit.desc.direction = qzVec3(dx, 0.0f, 0.0f);
        return hit;
    }
};
}  // namespace

TEST_F(MidasCoinTest, RollsAlongTheGroundAndPoofsAtAWall) {
    AddFloor(qzVec3(8.0f, 2.0f, 0.0f), qzVec3(0.5f, 3.0f, 1.0f));
    MidasCoin* coin = Throw(qzVec3(0.0f, 1.5f, 0.0f), 1.0f);
    Run(3);
    EXPECT_EQ(coin->GetState(), MidasCoin::kStateSpin);
    EXPECT_FLOAT_EQ(coin->m_pPhysics->GetVelocity().x, MidasCoin::kRollSpeed);
    int frames = 0;
    // The limit of 120 frames lets a coin that misses the wall fail the state check below instead
    // of looping for good.
    while (coin->GetState() == MidasCoin::kStateSpin && frames < 120) {
        Run(1);
        ++frames;
    }
    EXPECT_EQ(coin->GetState(), MidasCoin::kStatePoof);
    EXPECT_NEAR(coin->GetPosition().x, 6.9f, 0.3f) << "stopped by the wall";
    EXPECT_EQ(coin->m_combat.GetAttackMask(), 0u);
    EXPECT_EQ(coin->m_pPhysics->GetMaskBits(), 0u);
    // The poof lasts 0.2 s, which is 12 frames at 60 a second, and one more lets the removal
    // happen. The coin pointer is dead by then, so the test searches the children instead.
    Run(13);
    EXPECT_TRUE(Children<MidasCoin>(MidasCoin::kObjectType).empty()) << "gone once the puff has played";
}

TEST_F(MidasCoinTest, ThrownIntoAWallItPoofsAtOnce) {
    AddFloor(qzVec3(3.0f, 2.0f, 0.0f), qzVec3(1.0f, 3.0f, 1.0f));
    // This coin starts at the centre of the block, the other well clear of it, so the difference
    // after one frame comes from the place alone.
    MidasCoin* inside = Throw(qzVec3(3.0f, 2.0f, 0.0f), 1.0f);
    MidasCoin* free = Throw(qzVec3(-3.0f, 2.0f, 0.0f), -1.0f);
    Run(1);
    EXPECT_EQ(inside->GetState(), MidasCoin::kStatePoof);
    EXPECT_EQ(free->GetState(), MidasCoin::kStateSpin);
    EXPECT_LT(free->m_combat.GetAttackHitInfo().desc.direction.x, 0.0f) << "the attack points the way it rolls";
}

TEST_F(MidasCoinTest, AttacksNeverWearItDownAndTheFifthKindFiveHitUnlocksTheAchievement) {
    MidasCoin* coin = Throw(qzVec3(0.0f, 6.0f, 0.0f), 1.0f);
    Run(1);
    // This asks for the response without delivering a hit, so it does not add to the count of five
    // below.
    HitInfo plain = Hit(3, 1.0f);
    EXPECT_EQ(coin->GetHitResponse(plain), MidasCoin::kResponseStruck) << "in the air";
    for (int i = 1; i <= 6; ++i) {
        // Odd hits push left and even ones right, and the coin takes the direction of the hit.
        HitInfo hit = Hit(5, i % 2 ? -1.0f : 1.0f);
        coin->m_combat.ReceiveHit(0, hit);
        EXPECT_FLOAT_EQ(coin->m_pPhysics->GetVelocity().y, MidasCoin::kBounceSpeed);
        EXPECT_EQ(coin->IsMovingRight(), i % 2 == 0);
        // The list stays empty through hit four, gains one entry at hit five and still holds one
        // after hit six, so the unlock is not repeated.
        EXPECT_EQ(s_unlocked.size(), i >= 5 ? 1u : 0u) << "hit " << i;
    }
    EXPECT_EQ(s_unlocked.back(), MidasCoin::kAchievementBounces);
    // Six hits of 3 damage against a health of 1 would have killed it many times over; the health
    // is unchanged.
    EXPECT_FLOAT_EQ(coin->m_combat.m_health, 1.0f);
    EXPECT_EQ(coin->GetState(), MidasCoin::kStateSpin);
    HitInfo finisher = Hit(6, 1.0f);
    coin->m_combat.ReceiveHit(0, finisher);
    Run(1);
    EXPECT_EQ(coin->GetState(), MidasCoin::kStatePoof) << "only a kind-6 attack ends it";
}

TEST_F(MidasCoinTest, AfterAnEnemyItRollsBackFaster) {
    MidasCoin* coin = Throw(qzVec3(0.0f, 1.5f, 0.0f), 1.0f);
    Run(10);
    coin->OnAttackLanded(nullptr, kHitDamage | kHitLethal | kHitBlocked);
    EXPECT_EQ(RelicUsage::GetUsedMask(), 1u << 5);
    EXPECT_FALSE(coin->IsMovingRight());
    EXPECT_FLOAT_EQ(coin->m_pPhysics->GetVelocity().y, MidasCoin::kBounceSpeed);
    // The bounce and the turn show at once, but the faster sideways speed is applied by the next
    // update.
    Run(1);
    EXPECT_FLOAT_EQ(coin->m_pPhysics->GetVelocity().x, -MidasCoin::kFastRollSpeed);
    // The same flags without kHitBlocked. A second turn would send the coin right again, so still
    // moving left shows that nothing turned.
    coin->OnAttackLanded(nullptr, kHitDamage | kHitLethal);
    EXPECT_FALSE(coin->IsMovingRight()) << "a plain finishing blow does not turn it";
    EXPECT_EQ(coin->m_fast, 1);
}
