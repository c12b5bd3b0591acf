/*
 * Checks the shadow that accompanies a hero: where it stands, when it can strike, what it picks
 * up, what can hit it and what it draws. The shadow is built on the hero's combat block, body and
 * sprite, and each Update reads them to place itself and to copy the current attack and sequence.
 * Its m_side value runs from 1 to -1 as it changes sides, and its attack shape is active once it
 * has arrived. Tests change the hero first and then update the shadow, since the shadow follows on
 * its next Update.
 */
#include "player/ShadowAfterImage.h"

#include <memory>

#include "PlayerFixture.h"
#include "save/SessionManager.h"
#include "combat/CombatShape.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "objects/GemSpawn.h"
#include "objects/TreasurePickup.h"
#include "player/PlayerStateTable.h"

namespace player_test {
namespace {

class ShadowAfterImageTest : public PlayerTest {
protected:
    // The shadow is handed pointers into the hero, so the hero has to be made first and outlive
    // it. Using the hero's own bank path means that both have the same sequences.
    ShadowAfterImage& MakeShadow() {
        m_hero = Make();
        m_hero->m_playerType = 0;
        m_shadow = std::make_unique<ShadowAfterImage>("player/TolvinOstrel.anb", m_hero, &m_hero->m_combat,
                                                      m_hero->GetBody(), m_env, m_hero->GetAnim());
        return *m_shadow;
    }
    void TearDown() override {
        // The session manager is shared through a global accessor, so a name code left on by one
        // test would still double the scale in the next. The shadow then goes before the base
        // teardown, while the hero it points into is still there.
        SessionManager::Get()->SetNameCode(112, false);
        m_shadow.reset();
        PlayerTest::TearDown();
    }
    const AttackShape& ShadowAttack() const { return *m_shadow->m_combat.m_pAttackShape; }

    TestPlayer* m_hero = nullptr;
    std::unique_ptr<ShadowAfterImage> m_shadow;
};

TEST_F(ShadowAfterImageTest, TurnSlidesThroughAtSixAndAHalfAndStrikesOnlyOnArrival) {
    ShadowAfterImage& shadow = MakeShadow();
    m_hero->FaceRight();
    shadow.SetEnabled(true);
    EXPECT_EQ(shadow.m_mode, ShadowAfterImage::kModeSlideOut);
    shadow.Update(kFrame);
    EXPECT_FLOAT_EQ(shadow.m_side, 3.0f * kFrame) << "slides out at 3 per second";
    // With the update above this makes 25 frames. At 3 per second m_side needs 20 frames of 1/60 s
    // to get from 0 to 1, so the shadow is out with five to spare.
    for (int i = 0; i < 24; ++i) shadow.Update(kFrame);
    ASSERT_TRUE(shadow.IsOut());
    EXPECT_EQ(shadow.m_mode, ShadowAfterImage::kModeFollow);
    EXPECT_TRUE(ShadowAttack().m_bActive);
    EXPECT_TRUE(shadow.m_pAnim->m_visible);
    const qzVec3 owner = m_hero->GetAnim()->m_position;
    EXPECT_FLOAT_EQ(shadow.m_pAnim->m_position.x, owner.x + ShadowAfterImage::kDistance);
    EXPECT_FLOAT_EQ(shadow.m_pAnim->m_position.z, owner.z + ShadowAfterImage::kDepth);

    m_hero->FaceLeft();
    int frames = 0;
    float side = 1.0f;
    // The limit of 40 ends the loop if the shadow fails to arrive, and the frame count below then
    // reports it.
    while (!shadow.IsOut() && frames < 40) {
        shadow.Update(kFrame);
        ++frames;
        // Each frame covers 6.5 / 60, about 0.108. After 18 frames the value is -0.95, and the
        // 19th would overshoot, so it is clamped to -1.
        side = std::max(side - 6.5f * kFrame, -1.0f);
        EXPECT_NEAR(shadow.m_side, side, 1e-5f) << "frame " << frames;
        if (!shadow.IsOut()) {
            EXPECT_FALSE(ShadowAttack().m_bActive) << "no strike on the way, frame " << frames;
        }
    }
    EXPECT_EQ(frames, 19) << "two sides apart at 6.5 per second";
    EXPECT_FLOAT_EQ(shadow.m_side, -1.0f);
    EXPECT_TRUE(ShadowAttack().m_bActive) << "strikes once arrived";

    EXPECT_FLOAT_EQ(shadow.m_pAnim->m_scale.y, m_hero->GetAnim()->m_scale.y) << "the owner's scale";
    SessionManager::Get()->m_nameCodesActive = 1;
    SessionManager::Get()->SetNameCode(112, true);
    shadow.Update(kFrame);
    EXPECT_FLOAT_EQ(shadow.m_pAnim->m_scale.y, 2.0f * m_hero->GetAnim()->m_scale.y) << "doubled under modifier 112";

    // Switching off takes effect in the call itself: the checks below run without another Update.
    shadow.SetEnabled(false);
    EXPECT_FALSE(ShadowAttack().m_bActive);
    EXPECT_FALSE(shadow.m_pAnim->m_visible);
}

TEST_F(ShadowAfterImageTest, ACollectingShadowSendsTheGemsInItsBoxToTheirCollectStateForItsOwner) {
    // The gem bank has to be in the data folder before SpawnOneGem builds sprites from it.
    m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));
    ShadowAfterImage& shadow = MakeShadow();
    m_hero->FaceRight();
    shadow.SetEnabled(true);
    for (int i = 0; i < 25; ++i) shadow.Update(kFrame);
    ASSERT_TRUE(shadow.IsOut());
    m_hero->m_stateFlags |= kStateFlagActionReady;
    m_hero->m_actionReady = true;
    // The sprite's depth offset is no place in the stage: the box stands at the owner's depth.
    const qzVec3 at(shadow.m_pAnim->m_position.x, shadow.m_pAnim->m_position.y, m_hero->GetPosition().z);
    // The box: half size 1.6 by 3.2 (depth 1.6), its centre 1.6 above the shadow.
    const struct {
        // Offsets from the shadow. The box reaches from 1.6 - 3.2 = -1.6 to 1.6 + 3.2 = 4.8 in
        // height and 1.6 to either side, so 4.7 is inside while 5.0, -1.7 and a sideways 1.7 are
        // outside. The last row lies at the centre and is passed over because of its state.
        float dx, dy;
        int32_t state;  // -1: no collect state
        bool taken;
    } rows[] = {
        {1.5f, 4.7f, -1, true},  {-1.5f, -1.5f, -1, true}, {1.7f, 1.6f, -1, false},
        {0.0f, -1.7f, -1, false}, {0.0f, 5.0f, -1, false}, {0.0f, 1.6f, Pickup::kStateShownCollected, false},
    };
    std::vector<TreasurePickup*> gems;
    for (const auto& row : rows) {
        TreasurePickup* gem = SpawnOneGem(m_env, 1, at, 0.0f, kGemHover, qzVec3());
        gem->SetPosition(at + qzVec3(row.dx, row.dy, 0.0f));
        // No delay is left to run, so a gem that stays behind does so because of its place or its
        // state.
        gem->SetCollectDelay(0.0f);
        if (row.state >= 0) {
            gem->m_stateMachine.RequestState(row.state);
            // A request is taken up by the next update of the state machine; zero time makes the
            // change without ageing the state.
            gem->m_stateMachine.Update(0.0f);
        }
        gems.push_back(gem);
    }
    const uint32_t money = m_hero->GetMoney();
    shadow.Update(kFrame);
    EXPECT_FALSE(gems[0]->IsStateRequested(Pickup::kStateCollect)) << "only while collecting";
    shadow.m_collecting = 1;
    shadow.Update(kFrame);
    for (size_t i = 0; i < gems.size(); ++i) {
        EXPECT_EQ(gems[i]->IsStateRequested(Pickup::kStateCollect), rows[i].taken) << "gem " << i;
        if (rows[i].taken) {
            EXPECT_EQ(gems[i]->m_targetPlayer, m_hero) << "gem " << i;
        }
    }
    // Two gems of the six are taken, at 5 each, so the hero's money goes up by 10.
    EXPECT_EQ(m_hero->GetMoney(), money + 2 * 5) << "the owner is paid for both";
}

TEST_F(ShadowAfterImageTest, MirroredHitNeverDealsMoreThanOne) {
    ShadowAfterImage& shadow = MakeShadow();
    shadow.SetEnabled(true);
    struct Case {
        float damage, dealt;
    };
    // The copy deals the smaller of the hero's damage and 1: 2 and 5 both become 1, while 0.5
    // stays as it is.
    for (const Case& c : {Case{2.0f, 1.0f}, Case{5.0f, 1.0f}, Case{0.5f, 0.5f}}) {
        SCOPED_TRACE(c.damage);
        HitDesc desc;
        desc.damage = c.damage;
        desc.flags = 0x2;
        // A new attack of the owner in each round is what makes the next Update copy again; the
        // second Update of the round finds the same attack and has to keep the id.
        m_hero->m_combat.SetAttack(desc);
        const uint32_t ownerId = m_hero->m_combat.m_pAttackShape->m_hitInfo.attackId;
        shadow.Update(kFrame);
        const HitInfo& copy = ShadowAttack().m_hitInfo;
        EXPECT_FLOAT_EQ(copy.desc.damage, c.dealt);
        EXPECT_EQ(copy.desc.flags, 0x2u | ShadowAfterImage::kMirroredHitFlags);
        EXPECT_NE(copy.attackId, ownerId) << "a shadow of the armoured hero strikes with its own id";
        EXPECT_EQ(copy.origin, shadow.m_pAnim->m_position);
        const uint32_t copied = copy.attackId;
        shadow.Update(kFrame);
        EXPECT_EQ(ShadowAttack().m_hitInfo.attackId, copied) << "one copy per attack of the owner";
    }
}

TEST_F(ShadowAfterImageTest, StruckOnlyByBodyAttacksUntilItFades) {
    ShadowAfterImage& shadow = MakeShadow();
    HitInfo hit;
    struct Case {
        int32_t kind;
        bool fading;
        uint32_t response;
    };
    // Kind 2 hits from the start, kind 3 once the shadow is fading, and kind 28 not even then. The
    // fading rows stand last because the test does not undo StartFadeOut.
    const Case cases[] = {{2, false, kHitDamage}, {3, false, 0}, {3, true, kHitDamage}, {28, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << (c.fading ? " fading" : ""));
        if (c.fading && !shadow.m_fading) shadow.StartFadeOut();
        hit.desc.attackKind = c.kind;
        EXPECT_EQ(shadow.GetHitResponse(hit), c.response);
    }
    EXPECT_EQ(shadow.m_combat.m_attackBoxCount, 2);
    EXPECT_STREQ(shadow.m_combat.m_attackBoxNames[0], "defense_collision");
    EXPECT_EQ(shadow.m_combat.GetDefenseMask(), 2u);
    EXPECT_FALSE(shadow.m_struckWhileFading);
    shadow.OnDamaged(hit);
    EXPECT_TRUE(shadow.m_struckWhileFading);
}

TEST_F(ShadowAfterImageTest, PaletteFlickersBetweenItsTwoRows) {
    ShadowAfterImage& shadow = MakeShadow();
    shadow.m_paletteA = 361;
    shadow.m_paletteB = 362;
    shadow.SetPalette(361);
    shadow.SetEnabled(true);
    shadow.Update(kFrame);
    // The first Update switches at once. The next switch is due after 0.1333 s, which is 8 frames:
    // after 7 more the row is still 362, and the 8th brings back 361.
    EXPECT_EQ(shadow.m_palette, 362);
    for (int i = 0; i < 7; ++i) shadow.Update(kFrame);
    EXPECT_EQ(shadow.m_palette, 362) << "0.1333 s between switches";
    shadow.Update(kFrame);
    EXPECT_EQ(shadow.m_palette, 361);
}

// The shadow's own bank may hold a shorter sequence than the owner's: it shows its last frame there.
TEST_F(ShadowAfterImageTest, AShorterSequenceOfItsOwnBankShowsItsLastFrame) {
    using fixture::AnbProperty;
    const AnbProperty copies{"shadowOstrel", fixture::kAnbProperty_Bool, {1.0f}};
    auto seq = [&](const char* name, int frames) {
        fixture::AnbSequence s{name, {}, {}};
        for (int i = 0; i < frames; ++i) s.frames.push_back({0, 0.05f, {copies}});
        return s;
    };
    fixture::AnbRecipe owner = HeroBank();
    owner.sequences.push_back(seq("swingLong", 4));
    owner.sequences.push_back(seq("slash", 4));
    m_folder->Write("player/TolvinOstrel.anb", fixture::WriteAnb(owner));
    // Both banks know the two sequences, but here slash has a single frame, so the hero's frame
    // index 3 does not exist in it.
    fixture::AnbRecipe own = HeroBank();
    own.sequences.push_back(seq("swingLong", 4));
    own.sequences.push_back(seq("slash", 1));
    m_folder->Write("player/ShadowShort.anb", fixture::WriteAnb(own));

    m_hero = Make();
    m_hero->m_playerType = 0;
    m_shadow = std::make_unique<ShadowAfterImage>("player/ShadowShort.anb", m_hero, &m_hero->m_combat,
                                                  m_hero->GetBody(), m_env, m_hero->GetAnim());
    ShadowAfterImage& shadow = *m_shadow;
    EXPECT_EQ(shadow.m_pAnim->m_pass, m_hero->GetAnim()->m_pass) << "drawn in the player's pass";
    shadow.SetEnabled(true);
    qzAnimComponent* anim = m_hero->GetAnim();
    anim->Play("swingLong", 1, 1.0f, true);
    // Bringing both to frame 3 of a four-frame sequence first means that an index carried over
    // unchanged into slash would show up below.
    anim->SetFrame(3);
    shadow.Update(kFrame);
    ASSERT_TRUE(shadow.m_pAnim->IsSequence("swingLong"));
    ASSERT_EQ(shadow.m_pAnim->GetFrameIndex(), 3u);
    anim->Play("slash", 1, 1.0f, true);
    anim->SetFrame(3);
    shadow.Update(kFrame);
    EXPECT_TRUE(shadow.m_pAnim->IsSequence("slash"));
    EXPECT_EQ(shadow.m_pAnim->GetFrameIndex(), 0u) << "the only frame of its own sequence";
    // A second update covers the case where the shadow is already in the sequence and merely
    // follows the frame, which must hold at 0 too.
    shadow.Update(kFrame);
    EXPECT_EQ(shadow.m_pAnim->GetFrameIndex(), 0u);
}

}  // namespace
}  // namespace player_test
