// The teleport platform under an arriving hero: opening, idling, and closing once its owner moves.
#include "player/PlayerFixture.h"
#include "player/Teleportal.h"

using namespace player_test;

namespace {
class TeleportalTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        fixture::AnbRecipe bank;
        bank.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        auto seq = [](const char* name, int frames) {
            fixture::AnbSequence s{name, {}, {}};
            for (int i = 0; i < frames; ++i) s.frames.push_back({0, 0.1f, {}});
            return s;
        };
        // At 0.1 s a frame the opening lasts 0.3 s and the closing 0.2 s; the update counts in the
        // tests rest on these lengths.
        bank.sequences = {seq("teleportalIntro", 3), seq("teleportalIdle", 2), seq("teleportalOutro", 2)};
        // The player's body-swap bank row of the platform, and the versus bank.
        m_folder->Write("playerVorozer/vorozerOstrel.anb", fixture::WriteAnb(bank));
        m_folder->Write("battle/btTeleportPlatform.anb", fixture::WriteAnb(bank));
    }
    Teleportal* MakePortal(qzEntity* owner, float verticalScale = 1.0f) {
        Teleportal* portal = new Teleportal(m_env, qzVec3(2.0f, 1.0f, 0.0f), verticalScale, 0, owner);
        // The root takes the portal as its child, and the tests do not delete it themselves.
        qzEntity::AddChild(m_env->GetRootEntity(), portal);
        return portal;
    }
};
}  // namespace

TEST_F(TeleportalTest, OwnerMovingDuringTheOpeningClosesItAtOnce) {
    qzEntity owner(m_env, nullptr);
    owner.SetPosition(qzVec3(2.0f, 1.0f, 0.0f));
    Teleportal* portal = MakePortal(&owner);
    EXPECT_EQ(portal->m_cullMode, 2);
    portal->Update(0.05f);
    EXPECT_TRUE(portal->GetAnim()->IsSequence("teleportalIntro"));

    owner.SetPosition(qzVec3(2.0f, 1.0f, 0.5f));  // a change in depth alone counts
    portal->Update(0.05f);
    EXPECT_TRUE(portal->GetAnim()->IsSequence("teleportalOutro")) << "closes without idling";
    bool idled = false;
    // The closing needs about four updates of 0.05 s, so ten leave room. The loop stops at IsDead
    // so that a finished portal is not updated again, and notes whether the idle sequence showed
    // up on the way.
    for (int i = 0; i < 10 && !portal->IsDead(); ++i) {
        portal->Update(0.05f);
        idled = idled || portal->GetAnim()->IsSequence("teleportalIdle");
    }
    EXPECT_FALSE(idled);
    EXPECT_TRUE(portal->IsDead()) << "removed once the closing has played";
}

TEST_F(TeleportalTest, WithoutOwnerOrWithAStillOwnerItIdles) {
    qzEntity owner(m_env, nullptr);
    owner.SetPosition(qzVec3(2.0f, 1.0f, 0.0f));
    Teleportal* still = MakePortal(&owner, -1.0f);
    Teleportal* alone = MakePortal(nullptr);
    EXPECT_TRUE(still->IsFlippedVertical()) << "a negative vertical scale draws it upside down";
    EXPECT_FALSE(alone->IsFlippedVertical());
    // Two seconds, far beyond the 0.3 s opening, so the idle sequence has to keep going by itself.
    for (int i = 0; i < 40; ++i) {
        still->Update(0.05f);
        alone->Update(0.05f);
    }
    EXPECT_TRUE(still->GetAnim()->IsSequence("teleportalIdle"));
    EXPECT_TRUE(alone->GetAnim()->IsSequence("teleportalIdle"));
    EXPECT_FALSE(alone->IsDead());
}

TEST_F(TeleportalTest, AnOwnerDestroyedFirstLeavesItIdling) {
    auto* owner = new qzEntity(m_env, nullptr);
    Teleportal* portal = MakePortal(owner);
    // The owner goes before the first update, so the portal must neither read its position
    // afterwards nor take its loss for a movement. Ten updates make 0.5 s, enough to get past the
    // opening.
    delete owner;
    for (int i = 0; i < 10; ++i) portal->Update(0.05f);
    EXPECT_TRUE(portal->GetAnim()->IsSequence("teleportalIdle"));
}

TEST_F(TeleportalTest, VersusUsesTheBattleBank) {
    // The mode has to be set before the portal is made: its bank is checked without any update in
    // between.
    UseMode(kGameStateMode_Battle);
    Teleportal* portal = MakePortal(nullptr);
    EXPECT_TRUE(portal->GetAnim()->IsAnb("battle/btTeleportPlatform.anb"));
    EXPECT_FLOAT_EQ(portal->GetAnim()->m_localOffset.z, -4.5f);
}
