#include "player/FriendlyCompanion.h"

#include "framework/ObjectType.h"
#include "objects/TreasurePickup.h"
#include "player/PlayerFixture.h"

using namespace player_test;

namespace {
struct FriendlyCompanionTest : PlayerTest {
    void SetUp() override {
        PlayerTest::SetUp();
        fixture::AnbRecipe bank;
        bank.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        for (const char* name : {"idle", "turn", "excited", "death", "celebrate", "lift", "lift2"}) {
            bank.sequences.push_back({name, {{0, 0.1f, {}}, {0, 0.1f, {}}}, {}});
        }
        m_folder->Write("NPCs/tolvinFairy.anb", fixture::WriteAnb(bank));
        fixture::AnbRecipe poof;
        poof.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        poof.sequences = {{"omniPoof", {{0, 0.1f, {}}}, {}}};
        m_folder->Write("effects/poofs.anb", fixture::WriteAnb(poof));
    }
    // A companion of the player's kind, listed under the root as the player builds it.
    FriendlyCompanion* Companion(Player* owner) {
        auto* companion = new FriendlyCompanion(m_env, owner, owner->GetPosition(), FriendlyCompanion::kKindPlayer, false);
        qzEntity::AddChild(m_env->GetRootEntity(), companion);
        return companion;
    }
    TreasurePickup* Treasure(const qzVec3& at) {
        auto* treasure = new TreasurePickup(m_env, nullptr, at, 0);
        treasure->m_objectType = OBJECTTYPE_TREASURE_PICKUP;
        qzEntity::AddChild(m_env->GetRootEntity(), treasure);
        return treasure;
    }
    static void Run(FriendlyCompanion* companion, int frames) {
        for (int i = 0; i < frames; ++i) companion->Update(kFrame);
    }
};
}  // namespace

TEST_F(FriendlyCompanionTest, EachPlayersCompanionPicksItsOwnTreasure) {
    TestPlayer* p0 = Make(nullptr, 0);
    TestPlayer* p1 = Make(nullptr, 1);
    FriendlyCompanion* c0 = Companion(p0);
    FriendlyCompanion* c1 = Companion(p1);
    Run(c0, 12);  // settle, then follow
    Run(c1, 12);
    ASSERT_EQ(c0->GetState(), FriendlyCompanion::kStateFollow);
    TreasurePickup* first = Treasure(qzVec3(1.0f, 1.0f, 0.0f));
    TreasurePickup* second = Treasure(qzVec3(-1.0f, 1.0f, 0.0f));
    Run(c0, 1);
    Run(c1, 1);
    EXPECT_EQ(c0->m_treasureTarget.Get(), first);
    EXPECT_EQ(c1->m_treasureTarget.Get(), second);
    EXPECT_EQ(c0->m_stateMachine.m_requestedState, FriendlyCompanion::kStateSeek);

    // With one treasure in range both take it; a dead target clears the reference.
    second->Kill();
    m_env->GetRootEntity()->DeleteMarkedChildren();
    qzEntityRef::Set(&c1->m_treasureTarget, nullptr);
    c1->m_stateMachine.RequestState(FriendlyCompanion::kStateFollow);
    c1->m_stateMachine.Update(0.0f);
    Run(c1, 1);
    EXPECT_EQ(c1->m_treasureTarget.Get(), first);
    first->Kill();
    m_env->GetRootEntity()->DeleteMarkedChildren();
    EXPECT_EQ(c0->m_treasureTarget.Get(), nullptr);
}

TEST_F(FriendlyCompanionTest, FrozenCompanionStaysHiddenForGood) {
    TestPlayer* owner = Make();
    FriendlyCompanion* companion = Companion(owner);
    Run(companion, 12);
    companion->m_frozen = 1;
    Run(companion, 2);
    EXPECT_EQ(companion->GetState(), FriendlyCompanion::kStateHidden);
    Run(companion, 600);
    EXPECT_EQ(companion->GetState(), FriendlyCompanion::kStateHidden);
    EXPECT_FALSE(companion->m_pAnim->m_visible);
}

TEST_F(FriendlyCompanionTest, FaintsWithItsOwnerAndComesBackBesideIt) {
    TestPlayer* owner = Make();
    FriendlyCompanion* companion = Companion(owner);
    Run(companion, 12);
    owner->m_stateMachine.m_state = 22;  // dead
    Run(companion, 2);
    EXPECT_EQ(companion->GetState(), FriendlyCompanion::kStateFaint);
    Run(companion, 6 * 60);
    EXPECT_EQ(companion->GetState(), FriendlyCompanion::kStateHidden);
    owner->m_stateMachine.m_state = Player::kStateIdle;
    Run(companion, 3);
    EXPECT_EQ(companion->GetState(), FriendlyCompanion::kStateFollow);
    EXPECT_TRUE(companion->m_pAnim->m_visible);
    const qzVec3 d = companion->GetPosition() - owner->GetPosition();
    EXPECT_NEAR(d.y, 1.4f, 0.1f);
}

TEST_F(FriendlyCompanionTest, DismissAndKindLookUpGoByPlayerIndex) {
    TestPlayer* p0 = Make(nullptr, 0);
    TestPlayer* p1 = Make(nullptr, 1);
    FriendlyCompanion* c0 = Companion(p0);
    Companion(p1);
    qzEntity* root = m_env->GetRootEntity();
    EXPECT_EQ(FriendlyCompanion::FindKindFor(root, 1), FriendlyCompanion::kKindPlayer);
    EXPECT_EQ(FriendlyCompanion::FindKindFor(root, 2), -1);
    FriendlyCompanion::DismissAllFor(root, 0);
    Run(c0, 1);
    EXPECT_TRUE(c0->IsDead());
    root->DeleteMarkedChildren();
    EXPECT_EQ(FriendlyCompanion::FindKindFor(root, 0), -1);
    EXPECT_EQ(FriendlyCompanion::FindKindFor(root, 1), FriendlyCompanion::kKindPlayer);
}

TEST_F(FriendlyCompanionTest, SwitchIsOffByDefaultAndAfterEveryReset) {
    EXPECT_FALSE(FriendlyCompanion::IsSwitchOn());
    SessionManager::Get()->m_sessionValues[FriendlyCompanion::kSwitchValue] = 1;
    EXPECT_TRUE(FriendlyCompanion::IsSwitchOn());
    SessionManager::Get()->Reset();
    EXPECT_FALSE(FriendlyCompanion::IsSwitchOn());
}

TEST_F(FriendlyCompanionTest, NeverTakesHitsOutsideItsOneCase) {
    TestPlayer* owner = Make();
    FriendlyCompanion* companion = Companion(owner);
    Run(companion, 12);
    HitInfo hit;
    hit.desc.attackKind = 3;
    EXPECT_EQ(companion->GetHitResponse(hit), 0u);
}
