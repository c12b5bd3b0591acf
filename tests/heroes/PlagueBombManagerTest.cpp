// The alchemist's bomb parts over a save slot, and the bombs, chains and vat his bomb manager keeps.
#include "heroes/PlagueBombManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "heroes/ExplosionChain.h"
#include "heroes/PlagueBomb.h"
#include "heroes/PlagueTracer.h"
#include "heroes/PlagueVat.h"
#include "fixture/qzPlagueEffectBanks.h"
#include "heroes/StickyFuseShield.h"
#include "player/PlayerFixture.h"

namespace plague_bomb_manager_test {

const qzVec3 kRight(1.0f, 0.0f, 0.0f);

// The manager under test is a plain member, apart from any the stage may use. Bombs belong to
// m_bombs and the manager merely tracks them, while chains and tracers go under the root, where
// its counts find them. Most tests set states and parts by hand and read the requests that result
// without stepping the world.
class PlagueBombManagerTest : public player_test::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // A composed bomb's bank: one bounce frame with no boxes of its own, and the world
        // collision box given as a property of the whole bank.
        fixture::AnbRecipe cases;
        cases.images = {fixture::SolidAnbImage(4, 4, 0xff40a040u)};
        cases.sequences = {{"bounce", {{0, 0.1f, {}}}, {}}};
        cases.properties = {{"world_collision", fixture::kAnbProperty_Rect, {0.0f, 2.0f, 2.0f, 2.0f, 0.0f}}};
        m_folder->Write(PlagueBomb::kKindBanks[PlagueBomb::kKindComposed], fixture::WriteAnb(cases));
        m_folder->Write(fixture::kPlagueVatBank, fixture::WriteAnb(fixture::PlagueVatRecipe()));
        // The manager is not set up by the stage here, so it is given the environment by hand
        // before a test uses it.
        m_manager.m_pEnv = m_env;
    }
    void TearDown() override {
        // These bombs have no parent to delete them and were built on the stage's environment, so
        // they must be gone before the base class tears it down.
        m_bombs.clear();
        PlayerTest::TearDown();
    }
    // A composed bomb of the parts, not under the root.
    PlagueBomb* Bomb(int32_t casing, int32_t fuse, int32_t powder, int32_t state = PlagueBomb::kStateFlying) {
        // The vector holds pointers, so its growth moves those and not the bombs: the pointer
        // returned stays good until that entry is reset or cleared.
        m_bombs.emplace_back(new PlagueBomb(m_env, qzVec3(), qzVec3(), qzVec3(), PlagueBomb::kKindComposed, 0));
        PlagueBomb* bomb = m_bombs.back().get();
        bomb->m_casing = casing;
        bomb->m_fuse = fuse;
        bomb->m_powder = powder;
        // Written straight into the state machine, so the bomb sits in the state without a
        // request, and a request seen later comes from the manager.
        bomb->m_stateMachine.m_state = state;
        return bomb;
    }
    // Builds an entity on the stage and hands it to the root, which owns it from then on; the
    // returned pointer is for setting it up.
    template <typename T, typename... Args>
    T* UnderRoot(Args... args) {
        T* entity = new T(m_env, args...);
        qzEntity::AddChild(m_env->GetRootEntity(), entity);
        return entity;
    }
    static int32_t Requested(const PlagueBomb* bomb) {
        // A requested state counts just while the pending flag is set; without one the answer is
        // -1, which the case tables use for no request.
        return bomb->m_stateMachine.m_requestPending ? bomb->m_stateMachine.m_requestedState : -1;
    }

    PlagueBombManager m_manager;
    std::vector<std::unique_ptr<PlagueBomb>> m_bombs;
};

TEST_F(PlagueBombManagerTest, PartBitsFollowRowOrderAndUnknownItemsChangeNothing) {
    // A reference into the active slot, so assigning a fresh record below clears the very save
    // that the calls without a record argument work on.
    SaveSlotRecord& record = slot();
    struct Case {
        int32_t item;
        uint32_t word;
        uint32_t bit;
    };
    // Arcana share the tonic's numbering, whose row comes first; powders number in row order, not kind order.
    const Case cases[] = {{90, 4, 1}, {98, 4, 9}, {59, 5, 0}, {69, 0, 1}, {84, 1, 1}, {80, 1, 2}, {76, 2, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        record = SaveSlotRecord();
        PlagueBombManager::GrantPart(uint32_t(c.item), record);
        for (uint32_t word = 0; word < 10; ++word) {
            // All ten words are compared, so a stray bit elsewhere fails too. Item 98, for one,
            // must leave 1 << 9, or 512, in word 4 and zero in the other nine.
            EXPECT_EQ(record.rPlayerEquipmentCollected[word], word == c.word ? 1u << c.bit : 0u) << "word " << word;
        }
        EXPECT_TRUE(PlagueBombManager::HasPart(c.item, record));
    }
    record = SaveSlotRecord();
    // An unknown item falls back to the first row of the table, so the row alone cannot tell it
    // from a real part. The bit of -1 does, and it keeps the grants below from giving the first
    // row's part.
    EXPECT_EQ(&PlagueBombManager::FindPartRow(12345), &PlagueBombManager::kBombPartTable[0]);
    EXPECT_EQ(PlagueBombManager::GetPartBit(12345), -1);
    EXPECT_EQ(PlagueBombManager::GrantPartToCurrentSave(12345), -1);
    PlagueBombManager::GrantPart(12345, record);
    PlagueBombManager::MarkPartSeen(12345);
    EXPECT_EQ(record.uEquipmentNotify, 0u);
    for (uint32_t word : record.rPlayerEquipmentCollected) EXPECT_EQ(word, 0u);
}

TEST_F(PlagueBombManagerTest, TheSeenBitIsTheRowModuloThirtyTwo) {
    // Row 32 modulo 32 is 0, which sets bit 0, and row 1 then adds bit 1, making 3. Rows 32 apart
    // therefore share a seen bit.
    PlagueBombManager::MarkPartSeen(98);  // row 32
    EXPECT_EQ(slot().uEquipmentNotify, 1u);
    PlagueBombManager::MarkPartSeen(69);  // row 1
    EXPECT_EQ(slot().uEquipmentNotify, 3u);
    EXPECT_TRUE(PlagueBombManager::IsPartSeen(69));
    EXPECT_TRUE(PlagueBombManager::IsPartSeen(93)) << "arcana always count as seen";
}

TEST_F(PlagueBombManagerTest, OwnershipOverTheActiveSlot) {
    // From a fresh slot the stage-255 rows alone are owned: one casing, powder, fuse and burst.
    EXPECT_EQ(PlagueBombManager::CountOwnedParts(), 4u);
    // One part hangs on this field having the right value: 1 adds it to the four, and 2 takes it
    // away again, so a higher value is not enough.
    slot().uMealsToServe = 1;
    EXPECT_EQ(PlagueBombManager::CountOwnedParts(), 5u);
    slot().uMealsToServe = 2;
    EXPECT_EQ(PlagueBombManager::CountOwnedParts(), 4u);
    EXPECT_FALSE(PlagueBombManager::HasAllPartsUpToStage(0));
    // Together with the parts owned from the start, these five complete stage 0, while stage 1
    // still lacks some.
    for (int32_t item : {69, 74, 84, 80, 88}) PlagueBombManager::GrantPart(uint32_t(item), slot());  // stage 0
    EXPECT_TRUE(PlagueBombManager::HasAllPartsUpToStage(0)) << "stages 1 to 3, arcana and the tonic are left out";
    EXPECT_FALSE(PlagueBombManager::HasAllPartsUpToStage(1));
    EXPECT_FALSE(PlagueBombManager::HasAllParts());
    PlagueBombManager::GrantAllParts(slot());
    // Word 5 is where the tonic, item 59, has its bit. Clearing it leaves every other part owned,
    // so the checks below differ by the tonic alone.
    slot().rPlayerEquipmentCollected[5] = 0;  // the tonic does not count
    EXPECT_TRUE(PlagueBombManager::HasAllParts());
    EXPECT_TRUE(PlagueBombManager::HasAllPartsUpToStage(99));
    EXPECT_FALSE(PlagueBombManager::HasAllPartsUpToStage(100)) << "the tonic comes in at stage 100";
    EXPECT_EQ(PlagueBombManager::CountOwnedParts(), 32u);
}

TEST_F(PlagueBombManagerTest, PowderCountsAddTracerGroupsAndChainStages) {
    // Two component chains of stages 2 and 3, plus one component bomb in play.
    UnderRoot<ExplosionChain>(qzVec3(), 0)->m_stage = 2;
    UnderRoot<ExplosionChain>(qzVec3(20.0f, 0.0f, 0.0f), 0)->m_stage = 3;
    EXPECT_EQ(m_manager.CountBombsOfPowder(PlagueBombManager::kPowderComponent), 5u);
    m_manager.AddBomb(Bomb(0, 0, PlagueBombManager::kPowderComponent));
    EXPECT_EQ(m_manager.CountBombsOfPowder(PlagueBombManager::kPowderComponent), 6u);
    // Adding 256 leaves the low byte as it was, so the count is the same 6.
    EXPECT_EQ(m_manager.CountBombsOfPowder(PlagueBombManager::kPowderComponent + 256), 6u) << "the low byte counts";
    // Three flames of two bombs: two groups, for the cascade and the tracer powders alike.
    PlagueTracer* first = UnderRoot<PlagueTracer>(qzVec3(), kRight, qzVec3(), 0, -1);
    // Sharing the first flame's attack id puts both in one group; the third keeps its own id, so
    // three flames count as 2.
    UnderRoot<PlagueTracer>(qzVec3(), kRight, qzVec3(), 1, -1)->SetAttackId(first->GetAttackId());
    UnderRoot<PlagueTracer>(qzVec3(), kRight, qzVec3(), 0, -1);
    EXPECT_EQ(m_manager.CountBombsOfPowder(PlagueBombManager::kPowderTracer), 2u);
    EXPECT_EQ(m_manager.CountBombsOfPowder(PlagueBombManager::kPowderCascade), 2u);
    EXPECT_EQ(m_manager.CountBombsOfPowder(0), 0u);
}

TEST_F(PlagueBombManagerTest, ThirtyTwoBombsAreTrackedAndADestroyedOneFreesItsSlot) {
    // One bomb more than there are slots: the last call finds none free and leaves the 32 tracked
    // bombs as they are.
    for (uint32_t i = 0; i < PlagueBombManager::kMaxBombs + 1; ++i) m_manager.AddBomb(Bomb(0, 0, 2));
    EXPECT_EQ(m_manager.CountBombsOfPowder(2), 32u) << "the 33rd is not tracked";
    // Destroys the bomb in slot 0 but keeps its empty entry in the vector. The manager is not
    // told, yet its slot reads null and the count drops to 31.
    m_bombs.front().reset();
    EXPECT_EQ(m_manager.CountBombsOfPowder(2), 31u);
    EXPECT_EQ(m_manager.GetBomb(0), nullptr);
    // This is the 33rd bomb, turned away before; it now goes into slot 0 instead of after the
    // others.
    m_manager.AddBomb(m_bombs.back().get());
    EXPECT_EQ(m_manager.GetBomb(0), m_bombs.back().get()) << "the first free slot";
}

TEST_F(PlagueBombManagerTest, RemoteFusesDetonateOnlyInStatesZeroAndSixAndTheFlagLastsUntilTheNextBomb) {
    const int32_t remote = PlagueBombManager::kFuseRemote;
    struct Case {
        int32_t fuse;
        int32_t state;
        int32_t requested;
    };
    const Case cases[] = {{remote, PlagueBomb::kStateFlying, PlagueBomb::kStateDetonating},
                          {remote, PlagueBomb::kStateRemoteArmed, PlagueBomb::kStateDetonating},
                          {remote, PlagueBomb::kStateDeflected, -1},
                          {0, PlagueBomb::kStateFlying, -1}};
    std::vector<PlagueBomb*> bombs;
    for (const Case& c : cases) {
        bombs.push_back(Bomb(0, c.fuse, 0, c.state));
        m_manager.AddBomb(bombs.back());
    }
    m_manager.DetonateRemoteBombs();
    // Bombs and cases share an index. The deflected remote bomb and the flying one with another
    // fuse must show no request at all.
    for (size_t i = 0; i < bombs.size(); ++i) EXPECT_EQ(Requested(bombs[i]), cases[i].requested) << "case " << i;
    EXPECT_TRUE(m_manager.m_bRemoteDetonated);
    // Triggering leaves the flag set by the detonation alone; the next added bomb clears it, even
    // though that bomb has no remote fuse.
    m_manager.TriggerRemoteBombs();
    EXPECT_TRUE(m_manager.m_bRemoteDetonated);
    m_manager.AddBomb(Bomb(0, 0, 0));
    EXPECT_FALSE(m_manager.m_bRemoteDetonated);
}

TEST_F(PlagueBombManagerTest, TriggeringSkipsAnExplodingCascadeBombAndDropCasings) {
    const int32_t remote = PlagueBombManager::kFuseRemote;
    PlagueBomb* plain = Bomb(0, remote, 0);
    // Cascade powder and the detonating state must come together for a bomb to be skipped: the
    // next bomb has the same powder, is still flying and does get triggered.
    PlagueBomb* cascadeExploding = Bomb(0, remote, PlagueBombManager::kPowderCascade, PlagueBomb::kStateDetonating);
    PlagueBomb* cascadeFlying = Bomb(0, remote, PlagueBombManager::kPowderCascade);
    PlagueBomb* drop = Bomb(PlagueBombManager::kCasingDrop, remote, 0);
    PlagueBomb* standard = Bomb(0, 0, 0);
    for (PlagueBomb* bomb : {plain, cascadeExploding, cascadeFlying, drop, standard}) m_manager.AddBomb(bomb);
    m_manager.TriggerRemoteBombs();
    EXPECT_EQ(plain->m_triggered, 1);
    EXPECT_EQ(cascadeExploding->m_triggered, 0);
    EXPECT_EQ(cascadeFlying->m_triggered, 1);
    EXPECT_EQ(drop->m_triggered, 0);
    EXPECT_EQ(standard->m_triggered, 0);
}

TEST_F(PlagueBombManagerTest, ReleasingAVatBurstsItOnlyInItsStillStates) {
    EXPECT_EQ(m_manager.ReleaseVat(), nullptr);
    struct Case {
        int32_t state;
        bool bursts;
    };
    const Case cases[] = {{PlagueVat::kStateIdle, true},    {PlagueVat::kStateBurst, false},
                          {PlagueVat::kStateHeld, true},    {PlagueVat::kStateFalling, true},
                          {4, false},                       {PlagueVat::kStateForming, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        PlagueVat vat(m_env, qzVec3());
        vat.m_stateMachine.m_state = c.state;
        // Clears any request left from construction, so one found after the release was made by
        // ReleaseVat.
        vat.m_stateMachine.m_requestPending = 0;
        m_manager.SetVat(&vat);
        // The vat is handed back in every state, also in those where it is not told to burst.
        EXPECT_EQ(m_manager.ReleaseVat(), &vat);
        EXPECT_EQ(vat.m_stateMachine.m_requestPending != 0, c.bursts);
        if (c.bursts) {
            EXPECT_EQ(vat.m_stateMachine.m_requestedState, PlagueVat::kStateBurst);
        }
        // Release forgets the vat whether or not it bursts. The next round depends on this, as
        // SetVat asserts that no vat is held.
        EXPECT_EQ(m_manager.GetVat(), nullptr);
    }
    // A destroyed vat is forgotten by itself.
    auto vat = std::make_unique<PlagueVat>(m_env, qzVec3());
    m_manager.SetVat(vat.get());
    // The manager does not own the vat, so its reference has to clear itself when the vat dies;
    // otherwise the release below would return a dangling pointer.
    vat.reset();
    EXPECT_EQ(m_manager.ReleaseVat(), nullptr);
}

TEST_F(PlagueBombManagerTest, ASecondVatWithoutARelease) {
    PlagueVat first(m_env, qzVec3()), second(m_env, qzVec3());
    m_manager.SetVat(&first);
    // The failing call runs in a child process and must die with this assertion text; in the
    // test's own process the manager still holds the first vat.
    EXPECT_DEATH(m_manager.SetVat(&second), "m_pVat == NULL");
}

TEST_F(PlagueBombManagerTest, TheStickyFusesShieldOpensThenClosesIn) {
    qzTransformComponent owner;
    // The owner stands away from the origin, so the distances measured below come out right only
    // if the orbiters follow him.
    owner.m_position = qzVec3(3.0f, 4.0f, 0.0f);
    StickyFuseShield shield(&owner);
    shield.Update(0.1f);
    EXPECT_GT(shield.Radius(), 0.0f);
    EXPECT_LT(shield.Radius(), StickyFuseShield::kOpenRadius) << "still opening";
    // Closing takes two calls here: the first merely finishes the opening, and the second starts
    // the shrinking, which the 20 frames then complete.
    shield.Close();
    EXPECT_TRUE(shield.m_tween.IsDone()) << "a close while opening snaps the opening to its end";
    shield.Close();
    EXPECT_FALSE(shield.m_tween.IsDone()) << "the next close shrinks it";
    for (int i = 0; i < 20; ++i) shield.Update(player_test::kFrame);
    ASSERT_TRUE(shield.m_tween.IsDone());
    // Closed in: radius 0.6 about the owner, turning 11 radians a second.
    const float angle = shield.m_angle;
    shield.Update(0.1f);
    // At 11 radians a second, 0.1 seconds turn the orbiters by 1.1.
    EXPECT_NEAR(shield.m_angle - angle, 1.1f, 1e-4f);
    for (qzAnimComponent* orbiter : shield.m_pOrbiters) {
        const float dx = orbiter->m_position.x - 3.0f, dy = orbiter->m_position.y - 4.0f;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 0.6f, 1e-4f);
    }
    EXPECT_FALSE(shield.m_pShield->m_visible) << "the shield hides once it closes";
}

TEST_F(PlagueBombManagerTest, AThrownBombKeepsItsPartsAndTheVersusMasks) {
    struct Case {
        int32_t playerIndex;
        uint32_t attack, defense;
    };
    // Each player's bomb strikes the other player's bit and is struck by it.
    for (const Case& c : {Case{0, 128, 64}, Case{1, 64, 128}, Case{2, 0, 0}}) {
        SCOPED_TRACE(c.playerIndex);
        // The last five arguments are casing, fuse, powder, air and player index. They are passed
        // to the constructor here, unlike in Bomb, because the shield is made from the fuse while
        // the bomb is built.
        PlagueBomb bomb(m_env, qzVec3(), qzVec3(), qzVec3(1.0f, 0.0f, 0.0f), 2, 5, 3, 1, c.playerIndex);
        EXPECT_EQ(bomb.m_casing, 2);
        EXPECT_EQ(bomb.m_fuse, 5);
        EXPECT_EQ(bomb.m_powder, 3);
        EXPECT_EQ(bomb.m_air, 1);
        EXPECT_EQ(bomb.m_versusAttackBits, c.attack);
        EXPECT_EQ(bomb.m_versusDefenseBits, c.defense);
        ASSERT_NE(bomb.m_pShield, nullptr) << "the sticky fuse";
        // The shield is also registered as a component of the bomb, and a lookup by type must find
        // the same object as the member.
        EXPECT_EQ(bomb.FindComponent(StickyFuseShield::StaticTypeId()), bomb.m_pShield);
    }
    PlagueBomb plain(m_env, qzVec3(), qzVec3(), qzVec3(), 0, 0, 0, 0, 0);
    EXPECT_EQ(plain.m_pShield, nullptr);
}

}  // namespace plague_bomb_manager_test
