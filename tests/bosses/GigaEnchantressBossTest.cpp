/*
 * GoogleTest cases that drive a giant boss one fixed step at a time and check her states, hits,
 * projectiles, arena and ending. The fixture's Arena builds the scene in the order her
 * construction depends on, and Emit runs one emission by hand while her own attacks are held off.
 * Tests write her fields directly to reach a situation quickly, then call Step, because a
 * requested state is taken on the next update. Table-driven tests call RebuildEnv for a fresh
 * scene, so pointers from an earlier row must not be used after it. Frame counts assume sixty
 * steps a second.
 */
#include "bosses/GigaEnchantressBoss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "bosses/BossFixture.h"
#include "bosses/ShieldOstrelGiga.h"
#include "save/Achievements.h"
#include "save/SessionManager.h"
#include "steam/qzSteamApi.h"
#include "steam/qzSteamUserStats.h"
#include "support/qzOwnProcess.h"
#include "support/qzSteamStandIn.h"
#include "tables/GameState.h"
#include "qzPlatform.h"
#include "qzSteamStats.h"
#include "tables/ObjectType.h"
#include "qzActorComponent.h"
#include "qzAnbSpriteSet.h"
#include "qzAnimComponent.h"
#include "qzParticleEffect.h"
#include "qzParticleEffectComponent.h"
#include "qzParticleEmitter.h"
#include "qzTexture.h"

namespace giga_enchantress_boss_test {

constexpr float kPillar0X = -20.0f;  // the row starts at the view's left edge

// Shared helpers for the giant's tests. m_bearer belongs to the scene last built by Arena, so a
// test that rebuilds the scene has to call Arena again before using it.
class GigaEnchantressBossTest : public BossFixture {
protected:
    // The arena as the enchantress's hand-over builds it: a standing row, the shield-bearer landed on pillar 4,
    // then the giant.
    GigaEnchantressBoss* Arena(bool startNow = true, float bearerX = 0.0f) {
        // The row has to come first: constructing the giant asserts on the pillar count, which the
        // death test at the end provokes by removing one.
        GigaPillar::SpawnRowIn(m_env.get(), true, false);
        m_bearer = ShieldOstrelGiga::SpawnIn(m_env.get(), qzVec3(bearerX, -1.0f, 0.0f), false);
        return GigaEnchantressBoss::SpawnIn(m_env.get(), 0.0f, 8.0f, 0.0f, startNow);
    }
    // The default direction is horizontal on purpose. A kind 1 hit pointing straight up is refused
    // by her, so a vertical default would make such hits do nothing.
    static HitInfo Hit(int32_t kind, float damage, const qzVec3& direction = qzVec3(1.0f, 0.0f, 0.0f)) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = damage;
        hit.desc.direction = direction;
        return hit;
    }
    // The pointers are good for the current frame at best, since a Step can delete a ball. Ask
    // again after stepping, or hold a reference.
    std::vector<GigaFireball*> Balls() const { return Objects<GigaFireball>(OBJECTTYPE_ENCHANTRESS_BOSS_PROJ); }
    // Holds her in the hover state, where she starts no attack of her own, and runs one emission of the kind
    // for the frames given.
    void Emit(GigaEnchantressBoss* giant, int32_t source, int32_t kind, int frames,
              const std::function<void(int)>& each = nullptr) {
        // The request is not taken at once; the Step below lets her enter the hover state before
        // the emission is set up.
        giant->m_stateMachine.RequestState(GigaEnchantressBoss::kStateHover);
        Step();
        // Pushes her attack clock about a million seconds back, so it cannot reach an attack
        // interval within a test.
        giant->m_carriedTime = -1.0e6f;
        // Source and kind must be written before StartEmission, which takes no arguments and works
        // from these fields.
        giant->m_emissionSource = source;
        giant->m_emissionKind = kind;
        giant->StartEmission();
        for (int frame = 0; frame < frames; ++frame) {
            // The emission is advanced by hand before the world steps, and the callback runs after
            // both, so it sees the positions and velocities of the finished frame.
            giant->UpdateEmission();
            Step();
            if (each) each(frame);
        }
    }

    // Not owned here: the scene holds the object, and this stays null until Arena has run.
    ShieldOstrelGiga* m_bearer = nullptr;
};

// Covers both ways of spawning her: with startNow she begins in the reveal state, without it in
// the eyes state.
TEST_F(GigaEnchantressBossTest, SpawnBuildsHerLowerAndStartNowSkipsHerAwakening) {
    GigaEnchantressBoss* giant = Arena(true);
    Step();
    EXPECT_EQ(giant->GetState(), GigaEnchantressBoss::kStateReveal);
    // She is spawned at y 8 but her home is 3.2 lower, at 4.8.
    EXPECT_NEAR(giant->m_homePosition.y, 8.0f - 3.2f, 1e-4f);
    EXPECT_EQ(GigaEnchantressBoss::GetIfExists(), giant);
    // Here -1 marks a shield target that has not been chosen yet; the shield target test relies on
    // the same value.
    EXPECT_EQ(giant->m_shieldTargetX, -1.0f);
    EXPECT_EQ(giant->m_combat.m_maxHealth, 20.0f);
    EXPECT_EQ(giant->m_enemyFlags, 0xc01cu);
    EXPECT_TRUE(giant->IsFacingLeft());
    EXPECT_EQ(giant->Pillar(0)->GetPosition().x, kPillar0X);
    EXPECT_EQ(giant->GetShieldBearer(), m_bearer);
    EXPECT_TRUE(RunUntil([&] { return giant->GetState() == GigaEnchantressBoss::kStateHover; }, 200));
    Step();  // it takes the request on its next update
    EXPECT_TRUE(giant->m_hovering);
    EXPECT_EQ(m_bearer->GetState(), ShieldOstrelGiga::kStateStand) << "the arena set-up sends it into the fight";

    RebuildEnv();
    giant = Arena(false);
    Step();
    EXPECT_EQ(giant->GetState(), GigaEnchantressBoss::kStateEyes);
    // Kill takes effect over the next Step, after which the lookup must return null instead of a
    // stale pointer.
    giant->Kill();
    Step();
    EXPECT_EQ(GigaEnchantressBoss::GetIfExists(), nullptr);
}

// Follows the bounce count through a full cycle: no strike, two silent bounces, an answered third,
// then a landing that clears both the count and the remembered bouncer.
TEST_F(GigaEnchantressBossTest, TwoHeadBouncesAreSilentTheThirdAnswersAndLandingResetsTheCount) {
    GigaEnchantressBoss* giant = Arena();
    boss_fixture::BossPlayer* player = AddBossPlayer(qzVec3(0.0f, 12.0f, 0.0f));
    Step(60);  // long after any strike
    player->bouncing = true;
    // A bounce needs a recent strike of kind 4 as well as a bouncing player, so the hit comes
    // before the check. Three hits of 0.1 take 0.3 of her 20 health, too little to change her
    // phase.
    auto bounce = [&] {
        HitInfo strike = Hit(4, 0.1f);
        giant->m_combat.ReceiveHit(0, strike);
        return giant->CheckHeadBounce();
    };
    EXPECT_FALSE(giant->CheckHeadBounce()) << "no strike: the cooldown has run out";
    EXPECT_EQ(giant->m_bounceCount, 0);
    EXPECT_FALSE(bounce());
    EXPECT_FALSE(bounce());
    EXPECT_EQ(giant->m_bounceCount, 2);
    EXPECT_TRUE(bounce());
    EXPECT_EQ(giant->m_bounceCount, 3);
    EXPECT_EQ(giant->m_bouncers[0], player);

    player->bouncing = false;
    // Starts the player 1.7 above the top of pillar 1, so that it really falls and lands; the
    // count is cleared by being grounded, not by the bouncing flag going off.
    player->SetPosition(giant->Pillar(1)->GetTopPosition() + qzVec3(0.0f, 1.7f, 0.0f));
    for (int frame = 0; frame < 120 && !player->IsGrounded(); ++frame) {
        Step();
        player->Update(kStep);
    }
    ASSERT_TRUE(player->IsGrounded());
    // One more step gives the giant a chance to notice the grounded player.
    Step();
    EXPECT_EQ(giant->m_bounceCount, 0) << "landing resets the count";
    EXPECT_EQ(giant->m_bouncers[0], nullptr);
}

// Checks the refusal of one exact combination, kind 1 with direction (0, 1, 0), and then the
// switch to phase two at 60 percent health.
TEST_F(GigaEnchantressBossTest, AStraightUpKindOneHitNeverHurtsHerAndPhaseTwoStartsOnce) {
    GigaEnchantressBoss* giant = Arena();
    Step();
    // The second row tilts the direction by just 0.01 and already hurts, so the refusal has no
    // tolerance that wide. The third shows that another kind may come from straight below.
    struct Row {
        int32_t kind;
        qzVec3 direction;
        bool hurts;
    } rows[] = {{1, qzVec3(0.0f, 1.0f, 0.0f), false},
                {1, qzVec3(0.01f, 1.0f, 0.0f), true},
                {2, qzVec3(0.0f, 1.0f, 0.0f), true}};
    for (const Row& row : rows) {
        const float before = giant->m_combat.m_health;
        HitInfo hit = Hit(row.kind, 1.0f, row.direction);
        EXPECT_EQ(giant->m_combat.ReceiveHit(0, hit) != 0, row.hurts) << row.kind << " " << row.direction.x;
        EXPECT_EQ(giant->m_combat.m_health < before, row.hurts) << row.kind << " " << row.direction.x;
    }
    EXPECT_FALSE(giant->m_phase2);
    // Any non-zero count would do; it has to be seen dropping to 0 when the phase changes.
    giant->m_attackCount = 7;
    float health = giant->m_combat.m_health;  // 18 of 20
    // Six hits of 1 bring her from 18 to 12. At 13 the ratio is 0.65 and phase two is still off;
    // at 12 it is 0.6, which counts as past the limit. The small margin ends the loop there
    // despite rounding.
    while (health / 20.0f > 0.6f + 1e-4f) {
        HitInfo hit = Hit(2, 1.0f);
        giant->m_combat.ReceiveHit(0, hit);
        health = giant->m_combat.m_health;
        EXPECT_EQ(giant->m_phase2 != 0, health / 20.0f <= 0.6f) << health;
    }
    EXPECT_TRUE(giant->m_phase2);
    EXPECT_EQ(giant->m_attackCount, 0);
    giant->m_attackCount = 3;
    HitInfo more = Hit(2, 1.0f);
    giant->m_combat.ReceiveHit(0, more);
    EXPECT_EQ(giant->m_attackCount, 3) << "only the first hit past 60 percent resets it";
}

// Compares two kinds that both spawn held balls 0.225 s apart and differ in how the hold changes
// from ball to ball.
TEST_F(GigaEnchantressBossTest, EmissionSevenReleasesItsHeldBallsTogetherAndSixOneByOne) {
    struct Row {
        // For kind 7 a ball born 0.225 s later is held 0.225 s less, so the releases coincide. For
        // kind 6 the hold grows by 1.1 s, so the releases are 0.225 + 1.1 = 1.325 s apart.
        int32_t kind;
        float holdStep;  // between the holds of consecutive balls
    } rows[] = {{7, -0.225f}, {6, 1.1f}};
    for (const Row& row : rows) {
        RebuildEnv();
        GigaEnchantressBoss* giant = Arena();
        AddBossPlayer(qzVec3(10.0f, -2.0f, 0.0f));
        // Balls leave the view and are deleted: held by reference, their holds copied when first seen.
        std::vector<std::unique_ptr<qzEntityRef>> balls;
        // Both run parallel to balls, by index in order of first sight. A launch time of -1 means
        // the ball has not moved off yet.
        std::vector<float> holds, launched;
        float clock = 0.0f;
        // Nine seconds cover the slowest case: the fifth ball of kind 6 leaves at about 2.25 + 4 *
        // 1.325 = 7.55 s.
        Emit(giant, GigaEnchantressBoss::kSourceLeftHand, row.kind, 60 * 9, [&](int) {
            clock += kStep;
            for (GigaFireball* ball : Balls()) {
                const bool known = std::any_of(balls.begin(), balls.end(), [&](const auto& ref) { return ref->Get() == ball; });
                if (known) continue;
                balls.push_back(std::make_unique<qzEntityRef>(ball));
                holds.push_back(ball->m_holdTime);
                launched.push_back(-1.0f);
            }
            for (size_t i = 0; i < balls.size(); ++i) {
                const auto* ball = static_cast<const GigaFireball*>(balls[i]->Get());
                // A held ball has zero velocity, so the first frame with a non-zero one is its
                // release. The reference may be empty by now, hence the check on ball.
                if (ball && launched[i] < 0.0f && !(ball->m_velocity == qzVec3())) launched[i] = clock;
            }
        });
        ASSERT_EQ(balls.size(), 5u) << row.kind << ": one every 0.225 s for a second";
        for (size_t i = 1; i < balls.size(); ++i) {
            EXPECT_NEAR(holds[i] - holds[i - 1], row.holdStep, 1e-4f) << row.kind << " " << i;
            ASSERT_GT(launched[i], 0.0f) << row.kind << " " << i;
            // Born 0.225 s apart (to a frame), each leaves at its own birth plus its hold.
            EXPECT_NEAR(launched[i] - launched[i - 1], 0.225f + row.holdStep, kStep * 1.01f) << row.kind << " " << i;
        }
        // The first release comes at 2.25 s for both kinds; the allowance of two steps covers the
        // frame of birth and the frame of release.
        EXPECT_NEAR(launched[0], 2.25f, 2.0f * kStep) << row.kind;
    }
}

// Watches the texels themselves: rows are eaten from the bottom of the image up, so row 0 is the
// last to start.
TEST_F(GigaEnchantressBossTest, TheDissolveStartsRowZeroAtFourAndAHalfSecondsAndClearsEveryTexelByEleven) {
    // The bank has to be written before Arena, because the giant's shown image is read from it; a
    // 16 texel width keeps the row checks small.
    WriteBank(fixture::kGigaEnchantressBank, fixture::GigaEnchantressRecipe(16, 10));
    GigaEnchantressBoss* giant = Arena();
    Step();
    qzTexture* texture = giant->m_pAnim->GetShownImage()->GetTexture();
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->GetWidth(), 16u);
    const uint32_t bytes = texture->GetFormat() == qzTexture::kFormat_RGBA ? 4u : 1u;
    // Returns one past the rightmost texel that has a non-zero byte, so 16 is a row reaching the
    // full width and 0 a cleared one. Gaps further left do not show in the result.
    auto rowLeft = [&](uint32_t row) {
        // Steps by the texture's own row size, which need not equal width times bytes per texel.
        const uint8_t* p = texture->GetPixels() + size_t(row) * texture->GetRowSize();
        uint32_t width = 0;
        for (uint32_t x = 0; x < 16; ++x) {
            bool set = false;
            for (uint32_t b = 0; b < bytes; ++b) set = set || p[x * bytes + b] != 0;
            if (set) width = x + 1;
        }
        return width;
    };
    ASSERT_EQ(rowLeft(0), 16u);
    // Set to running first, so that the zero checked below must come from the dissolve.
    giant->m_pAnim->m_speed = 1.0f;
    // Stops while the next step would still reach 4.5 s, leaving the clock just short of the
    // moment row 0 begins.
    while (giant->m_dissolveClock + kStep < 4.5f) {
        Step();
        giant->DissolveSprite();
    }
    EXPECT_EQ(giant->m_pAnim->m_speed, 0.0f) << "the body anim stops";
    EXPECT_EQ(giant->m_dissolveStarts[0], 4.5f);
    EXPECT_EQ(rowLeft(0), 16u) << "row 0 waits for 4.5 s";
    EXPECT_LT(rowLeft(texture->GetHeight() - 1), 16u) << "the bottom row went long ago";
    // Four steps are about 0.067 s, enough to carry the clock past 4.5 s and take at least one
    // texel off row 0.
    for (int i = 0; i < 4; ++i) {
        Step();
        giant->DissolveSprite();
    }
    EXPECT_LT(rowLeft(0), 16u) << "row 0 goes from 4.5 s";
    while (giant->m_dissolveClock < 11.0f) {
        Step();
        giant->DissolveSprite();
    }
    for (uint32_t r = 0; r < texture->GetHeight(); ++r) EXPECT_EQ(rowLeft(r), 0u) << r;
}

// Separates kinds that compute a shield target from kinds that leave the stored one alone. The
// order matters: the held kinds are tried before and after a target exists.
TEST_F(GigaEnchantressBossTest, ShieldTargetsOfTheHeldKindsStayUnsetUntilAnotherKindSetsOne) {
    GigaEnchantressBoss* giant = Arena(true, kPillar0X);
    Step();
    // Nothing has set a target yet, so these kinds hand back the initial -1.
    for (int32_t kind : {3, 5, 6, 7, 8, 9}) {
        giant->m_emissionKind = kind;
        EXPECT_EQ(giant->GetShieldTargetX(), -1.0f) << kind;
    }
    // Kind 0 with the beam off the shield-bearer's way, which stands left of the arena's edge: that edge.
    giant->m_emissionKind = 0;
    giant->m_beamAngle = AngleFromUp(m_bearer->GetPosition() - giant->GetPosition());
    // The result is -20 + 0.16 = -19.84, a little right of the shield-bearer standing at -20.
    EXPECT_NEAR(giant->GetShieldTargetX(), kPillar0X + 0.16f, 1e-4f) << "pillar 0's x + 0.16";
    // The getter is not free of side effects: asking for the target also starts the
    // shield-bearer's 0.1 s countdown, so extra calls can change behaviour.
    EXPECT_EQ(m_bearer->m_retargetCountdown, 0.1f);
    // The result of kind 4 is checked as a range, from -19.84 to -20 + 38.4 + 1.6 = 20.
    giant->m_emissionKind = 4;
    const float x = giant->GetShieldTargetX();
    EXPECT_GE(x, kPillar0X + 0.16f);
    EXPECT_LE(x, kPillar0X + 8.0f * 4.8f + 1.6f);
    // The held kinds now repeat the value kind 4 stored, to the bit.
    for (int32_t kind : {3, 5, 9}) {
        giant->m_emissionKind = kind;
        EXPECT_EQ(giant->GetShieldTargetX(), x) << kind;
    }
}

// The answer depends on the hover flag, the heading side and the distance. The rows write the
// hover fields directly and never step, so her position stays at here throughout.
TEST_F(GigaEnchantressBossTest, SheIsInThePathOnlyWhileHoveringOnTheSideSheHeadsTo) {
    GigaEnchantressBoss* giant = Arena();
    Step();
    ASSERT_EQ(giant->GetState(), GigaEnchantressBoss::kStateReveal);
    const float here = giant->GetPosition().x;
    EXPECT_FALSE(giant->IsInPath(here + 1.0f)) << "not hovering";
    giant->m_hovering = 1;
    // Target and previous x give the direction of the leg, and value is its progress. At 0.2 and
    // 0.5 the side is that of the target; at 0.9 and 0.95 it is already the opposite one, as she
    // is about to turn back. On the heading side 9.5 units away is in the path and 9.7 is not.
    struct Row {
        float target, prev, value;
        int32_t side;
        float x;
        bool inPath;
    } rows[] = {{here, here, 0.0f, GigaEnchantressBoss::kSideNone, here - 9.5f, true},
                {here - 5.0f, here, 0.5f, GigaEnchantressBoss::kSideLeft, here - 9.5f, true},
                {here - 5.0f, here, 0.5f, GigaEnchantressBoss::kSideLeft, here + 1.0f, false},
                {here - 5.0f, here, 0.95f, GigaEnchantressBoss::kSideRight, here + 1.0f, true},
                {here + 5.0f, here, 0.2f, GigaEnchantressBoss::kSideRight, here + 9.7f, false},
                {here + 5.0f, here, 0.9f, GigaEnchantressBoss::kSideLeft, here - 2.0f, true}};
    for (const Row& row : rows) {
        giant->m_hoverTarget.x = row.target;
        giant->m_prevPosition.x = row.prev;
        giant->m_hoverTweenX.m_value = row.value;
        EXPECT_EQ(giant->GetHeadingSide(), row.side) << row.target << " " << row.value;
        EXPECT_EQ(giant->IsInPath(row.x), row.inPath) << row.target << " " << row.value << " " << row.x;
    }
}

// Guards repeatability: any state that survives RebuildEnv and influences the fight would make the
// two recordings differ.
TEST_F(GigaEnchantressBossTest, TwoSeededRunsOfTheFightWithTheSameHitsGiveTheSameFrames) {
    struct Frame {
        std::vector<float> positions;
        size_t sounds;
        // Exact float comparison is intended. The vectors also differ in length when one run has
        // an extra object, so spawns and removals are compared too.
        bool operator==(const Frame& other) const { return positions == other.positions && sounds == other.sounds; }
    };
    auto run = [&] {
        RebuildEnv();
        // The sound log is cleared by hand so that both runs count from zero.
        m_sounds->Clear();
        GigaEnchantressBoss* giant = Arena();
        AddBossPlayer(qzVec3(-6.0f, 6.0f, 0.0f));
        std::vector<Frame> frames;
        constexpr int32_t kKinds[] = {3, 4, 5, 0, 7};
        for (int frame = 0; frame < 60 * 16; ++frame) {
            // The first forced emission is at frame 360, since 300 is not a multiple of 120:
            // source 3 with kKinds[3], which is 0. Frame 480 gives source 0 and kind 7, frame 600
            // source 1 and kind 3.
            if (frame >= 300 && frame % 120 == 0) {
                giant->m_emissionSource = (frame / 120) % 4;
                giant->m_emissionKind = kKinds[(frame / 120) % 5];
                giant->StartEmission();
            }
            if (frame >= 300) giant->UpdateEmission();
            // Hits fall on frames 45, 135 and so on to 945, eleven in all. They cost at most 11 of
            // her 20 health, so she survives, yet pass the 60 percent mark and bring phase two
            // into the comparison.
            if (frame % 90 == 45) {
                HitInfo hit = Hit(2, 1.0f);
                giant->m_combat.ReceiveHit(0, hit);
            }
            Step();
            Frame f;
            m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                f.positions.push_back(child->GetPosition().x);
                f.positions.push_back(child->GetPosition().y);
            });
            f.sounds = m_sounds->Plays().size();
            frames.push_back(f);
        }
        // Keeps the comparison from passing on two runs in which nothing happened.
        EXPECT_GT(Balls().size() + frames.back().sounds, 0u);
        return frames;
    };
    const std::vector<Frame> first = run();
    const std::vector<Frame> second = run();
    ASSERT_EQ(first.size(), second.size());
    // Stops at the first differing frame, as later ones would differ merely as a consequence.
    for (size_t i = 0; i < first.size(); ++i) ASSERT_TRUE(first[i] == second[i]) << "frame " << i;
}

// ---- Her fight ----

TEST_F(GigaEnchantressBossTest, AtFullHealthSheHoversInPlaceAndFromEightyFivePercentSweepsInEightSecondLegs) {
    struct Row {
        float health;
        bool sweeps;
    } rows[] = {{20.0f, false}, {17.2f, false}, {17.0f, true}};
    for (const Row& row : rows) {
        RebuildEnv();
        GigaEnchantressBoss* giant = Arena();
        ASSERT_TRUE(RunUntil([&] { return giant->GetState() == GigaEnchantressBoss::kStateHover; }, 400));
        giant->m_carriedTime = -1.0e6f;  // no attack of her own
        // Written straight to the field, so no hit reaction or phase check comes between.
        giant->m_combat.m_health = row.health;
        const float x = giant->GetPosition().x;
        Step(60 * 3);
        EXPECT_EQ(giant->m_hoverMode, row.sweeps ? GigaEnchantressBoss::kHoverCross : GigaEnchantressBoss::kHoverStay)
            << row.health;
        // Three seconds are well inside the first leg of eight, so she is still under way and more
        // than a unit from the start.
        EXPECT_EQ(std::fabs(giant->GetPosition().x - x) > 1.0f, row.sweeps) << row.health;
        if (row.sweeps) {
            EXPECT_EQ(giant->m_hoverTweenX.m_duration, 8.0f);
        }
    }
}

// A stomp turn needs the pillars beside her target to stand. She hovers over pillar 4 here, so
// sinking 3 or 5 holds the stomp back, and sinking 2 does not.
TEST_F(GigaEnchantressBossTest, InPhaseTwoTheFirstTwoOfFiveAttacksStompAPillarWhoseInnerNeighboursStand) {
    struct Row {
        int32_t sunk;  // a pillar sunk before the turn, -1 none
        bool stomps;
    } rows[] = {{-1, true}, {3, false}, {5, false}, {2, true}};
    for (const Row& row : rows) {
        RebuildEnv();
        GigaEnchantressBoss* giant = Arena();
        ASSERT_TRUE(RunUntil([&] { return giant->GetState() == GigaEnchantressBoss::kStateHover; }, 400));
        if (row.sunk >= 0) giant->Pillar(uint32_t(row.sunk))->RequestState(GigaPillar::kStateSink);
        // The phase is set by hand with the count at 0, which makes the coming turn the first of
        // the five.
        giant->m_phase2 = 1;
        giant->m_attackCount = 0;
        // The trace must start before the steps below, or the move to the pillar would not be
        // recorded.
        enemy_fixture::StateTrace& trace = Trace(giant);
        Step(int(60 * 1.2f));  // past the one-second interval of a stomp turn
        if (!row.stomps) {
            EXPECT_EQ(giant->GetState(), GigaEnchantressBoss::kStateHover) << row.sunk;
            // A blocked stomp does not use up the turn: the count stays at 0 while the wait grows.
            EXPECT_EQ(giant->m_attackCount, 0) << row.sunk;
            EXPECT_GT(giant->m_stompWait, 0.0f) << row.sunk;
            // The wait counts the frames of each try; once past ten seconds the stomp is skipped.
            giant->m_stompWait = 9.99f;
            // From 9.99 a single frame gives about 10.007, past the limit, so the turn is counted
            // although no stomp state was entered.
            ASSERT_TRUE(RunUntil([&] { return giant->m_attackCount == 1; }, 60)) << row.sunk;
            EXPECT_EQ(giant->GetState(), GigaEnchantressBoss::kStateHover) << row.sunk;
            EXPECT_TRUE(trace.From(GigaEnchantressBoss::kStateToPillar).empty()) << row.sunk;
            continue;
        }
        EXPECT_EQ(giant->m_attackCount, 1) << row.sunk;
        EXPECT_EQ(giant->m_pillarIndex, 4) << "she hovers over pillar 4";
        ASSERT_TRUE(RunUntil([&] { return giant->GetState() == GigaEnchantressBoss::kStateHover; }, 60 * 6));
        EXPECT_EQ(trace.From(GigaEnchantressBoss::kStateToPillar),
                  (std::vector<int32_t>{GigaEnchantressBoss::kStateToPillar, GigaEnchantressBoss::kStateFall,
                                        GigaEnchantressBoss::kStateStomp, GigaEnchantressBoss::kStateRise,
                                        GigaEnchantressBoss::kStateHover}));
        // Either state is accepted because the pillar may have finished sinking by the time she is
        // back in hover.
        const int32_t pillar = giant->Pillar(4)->GetState();
        EXPECT_TRUE(pillar == GigaPillar::kStateSink || pillar == GigaPillar::kStateDown) << pillar;
    }
}

// Three bounces have a different result in each of the two starting states, and the count at the
// moment of shaking off sets how far she dashes.
TEST_F(GigaEnchantressBossTest, ThreeHeadBouncesShakeHerOffOrEndAnEmissionAndSixMakeTheDashLonger) {
    for (int32_t from : {GigaEnchantressBoss::kStateHover, GigaEnchantressBoss::kStateEmit}) {
        RebuildEnv();
        GigaEnchantressBoss* giant = Arena();
        ASSERT_TRUE(RunUntil([&] { return giant->GetState() == GigaEnchantressBoss::kStateHover; }, 400));
        boss_fixture::BossPlayer* player = AddBossPlayer(giant->GetPosition() + qzVec3(0.0f, 5.0f, 0.0f));
        player->bouncing = true;
        if (from == GigaEnchantressBoss::kStateEmit) {
            // The source and kind must be in place before the emit state is entered by the Step
            // below.
            giant->m_emissionSource = GigaEnchantressBoss::kSourceLeftHand;
            giant->m_emissionKind = 3;
            giant->m_stateMachine.RequestState(GigaEnchantressBoss::kStateEmit);
        }
        Step();
        ASSERT_EQ(giant->GetState(), from);
        // The loop ends as soon as she leaves the starting state, so that later strikes cannot
        // push her on into yet another one.
        for (int bounce = 0; bounce < 3 && giant->GetState() == from; ++bounce) {
            HitInfo strike = Hit(4, 0.1f);
            giant->m_combat.ReceiveHit(0, strike);
            for (int frame = 0; frame < 6; ++frame) {  // the bouncer stays in the air
                // The player is put back above her head with zero velocity in each frame; if it
                // fell and landed, the bounce count would start over.
                player->SetPosition(giant->GetPosition() + qzVec3(0.0f, 5.0f, 0.0f));
                player->SetVelocity(qzVec3());
                Step();
            }
        }
        EXPECT_EQ(giant->GetState(), from == GigaEnchantressBoss::kStateHover ? GigaEnchantressBoss::kStateShakeOff
                                                                               : GigaEnchantressBoss::kStateLower)
            << from;
    }
    struct Row {
        int32_t count;
        float extra;
    } rows[] = {{5, 0.0f}, {6, 4.0f}, {9, 4.0f}};
    for (const Row& row : rows) {
        RebuildEnv();
        GigaEnchantressBoss* giant = Arena();
        ASSERT_TRUE(RunUntil([&] { return giant->GetState() == GigaEnchantressBoss::kStateHover; }, 400));
        // The count has to be set before the state is entered, because the dash length is derived
        // from it.
        giant->m_bounceCount = row.count;
        giant->m_stateMachine.RequestState(GigaEnchantressBoss::kStateShakeOff);
        Step();
        // Distances are in tiles of 1.6 units. With a count of 5 the dash is 7.5 to 8.5 tiles, or
        // 12 to 13.6 units; from 6 on it is 11.5 to 12.5 tiles, or 18.4 to 20 units. What is left
        // after the subtraction must lie in [0, 1).
        const float tiles = std::fabs(giant->m_hoverTarget.x - giant->m_hoverFrom.x) / 1.6f - 7.5f - row.extra;
        EXPECT_GE(tiles, -1e-3f) << row.count;
        EXPECT_LT(tiles, 1.0f) << row.count;
        EXPECT_TRUE(RunUntil([&] { return giant->GetState() == GigaEnchantressBoss::kStateHover; }, 80)) << row.count;
    }
}

// Follows the entrance in time order: no bar before 0.5 s, the bar bound on the step that reaches
// it, and the respawn point stored by the time she hovers.
TEST_F(GigaEnchantressBossTest, TheRevealBindsTheBarAtHalfASecondAndTheArenaSetUpWritesTheCheckpoint) {
    AddBossPlayer(qzVec3(-6.0f, 2.0f, 0.0f));
    GigaEnchantressBoss* giant = Arena(true);
    ASSERT_NE(PlayerHud(), nullptr);
    Step();
    ASSERT_EQ(giant->GetState(), GigaEnchantressBoss::kStateReveal);
    // The small margin keeps a rounded sum of steps from running the loop once too often, past the
    // frame that binds the bar.
    while (giant->StateTime() + kStep < 0.5f - 1e-4f) {
        EXPECT_EQ(BoundBossHealth(), nullptr) << giant->StateTime();
        Step();
    }
    Step();
    // The bar holds the address of her health field, not a copy, so it follows her damage without
    // further calls.
    EXPECT_EQ(BoundBossHealth(), &giant->m_combat.m_health);
    EXPECT_EQ(PlayerHud()->m_pBossHealth->m_bossTiming, 0.4f);
    ASSERT_TRUE(RunUntil([&] { return giant->GetState() == GigaEnchantressBoss::kStateHover; }, 200));
    EXPECT_EQ(PlayerHud()->m_pBossHealth->m_bossTiming, 1.0f);
    RespawnRecord record;
    SessionManager::Get()->GetRespawnPoint(record);
    const qzVec3 top = giant->Pillar(3)->GetTopPosition();
    EXPECT_EQ(record.m_x, top.x);
    // The respawn point lies on pillar 3, lifted 0.1165 above its top.
    EXPECT_NEAR(record.m_y, top.y + 0.11575f + 0.00075f, 1e-4f);
    EXPECT_EQ(record.m_order, -2);
    EXPECT_EQ(record.m_set, 1);
    EXPECT_EQ(record.m_lastOrder, -3);
}

// Two defeats in fresh scenes check what must happen once per defeat, including the Steam
// statistic that is carried across both.
TEST_F(GigaEnchantressBossTest, HerDefeatFinishesTheStageOnceBurstsHerFireballsAndNamesTheEndingPlayer) {
    QZ_OWN_PROCESS();
    qzSteamStandIn steam(m_folder->Join("steam"));
    ASSERT_TRUE(steam.Running());
    // Starting from 2 instead of 0 shows that a defeat adds to the stored value: 2 + 1 + 1 = 4.
    SteamUserStats()->SetStat("GigaDeath", 2);
    struct Row {
        std::vector<int32_t> players;
        int32_t endingPlayer;
    } rows[] = {{{0, 1}, 0}, {{1, 2}, 1}};
    for (const Row& row : rows) {
        RebuildEnv();
        // A static outlives RebuildEnv, so without this the second row could see the first row's
        // answer.
        GigaEnchantressBoss::s_endingPlayer = -1;
        for (int32_t index : row.players) AddBossPlayer(qzVec3(-6.0f + float(index), 2.0f, 0.0f), index);
        GigaEnchantressBoss* giant = Arena();
        ASSERT_TRUE(RunUntil([&] { return giant->GetState() == GigaEnchantressBoss::kStateHover; }, 400));
        // Half a second of kind 3 puts fireballs in the air, so there is something for the defeat
        // to burst.
        Emit(giant, GigaEnchantressBoss::kSourceLeftHand, 3, 30);
        std::vector<GigaFireball*> balls = Balls();
        ASSERT_FALSE(balls.empty());
        HitInfo lethal = Hit(2, 100.0f);
        giant->m_combat.ReceiveHit(0, lethal);
        Step(2);
        ASSERT_EQ(giant->GetState(), GigaEnchantressBoss::kStateDying);
        for (GigaFireball* ball : Balls()) EXPECT_NE(ball->GetState(), GigaFireball::kStateArmed);
        EXPECT_TRUE(m_env->m_bStageFinished);
        EXPECT_TRUE(m_env->m_bSuppressDeathCheck);
        EXPECT_EQ(GigaEnchantressBoss::s_endingPlayer, row.endingPlayer);
        EXPECT_TRUE(m_bearer->m_enchantressDefeated);
        HitInfo again = Hit(2, 1.0f);
        EXPECT_EQ(giant->m_combat.ReceiveHit(0, again), 0u) << "she takes no more hits";
        // Keeps the dying giant running for half a second, so that a statistic raised repeatedly
        // would show in the final count.
        Step(30);
    }
    int32_t count = 0;
    EXPECT_TRUE(SteamUserStats()->GetStat("GigaDeath", &count));
    EXPECT_EQ(count, 4) << "one more for each defeat";
}

// Runs the whole ending and records it in two ways: the emission kind on entry to each roar, and
// the list of states passed through.
TEST_F(GigaEnchantressBossTest, TheEndingSpraysKindEightOnceThenNineThenTheRivalCarriesPlayerZeroAway) {
    LoadDialogue({"Enc_GigaGone1_01", "Enc_BlackOstrel1_01", "Enc_BlackOstrel2_01"});
    boss_fixture::BossPlayer* player = AddBossPlayer(qzVec3(-6.0f, 2.0f, 0.0f));
    GigaEnchantressBoss* giant = Arena();
    ASSERT_TRUE(RunUntil([&] { return giant->GetState() == GigaEnchantressBoss::kStateHover; }, 400));
    enemy_fixture::StateTrace& trace = Trace(giant);
    std::vector<int32_t> kinds;
    HitInfo lethal = Hit(2, 100.0f);
    giant->m_combat.ReceiveHit(0, lethal);
    bool carried = false;
    int32_t state = giant->GetState();
    // The limit of 3600 frames is a minute; it turns an ending that hangs into a failed assertion.
    for (int frame = 0; frame < 60 * 60 && giant->GetState() != GigaEnchantressBoss::kStateFade; ++frame) {
        Step();
        // Dialogue is skipped as soon as it opens, so the ending does not wait on its text.
        if (Talking()) DialogueManager::Get().SkipToEnd();
        // Compares with the state of the previous frame, so a roar lasting many frames is recorded
        // once, on entry.
        if (giant->GetState() == GigaEnchantressBoss::kStateRoar && state != GigaEnchantressBoss::kStateRoar) {
            kinds.push_back(giant->m_emissionKind);
        }
        state = giant->GetState();
        // Remembers that carrying happened at any time, whatever the flag says in the last frame.
        carried = carried || giant->m_carrying;
    }
    ASSERT_EQ(giant->GetState(), GigaEnchantressBoss::kStateFade);
    EXPECT_EQ(kinds, (std::vector<int32_t>{8, 9}));
    const std::vector<int32_t> ending = trace.From(GigaEnchantressBoss::kStateRoarIntro);
    // The pair 23, 24 occurs twice, once for each roar. After the first the sequence goes through
    // 25 and 26 and back; after the second it goes on from 27 to 31.
    EXPECT_EQ(ending, (std::vector<int32_t>{23, 24, 25, 26, 23, 24, 27, 28, 29, 30, 31}));
    EXPECT_TRUE(carried);
    ASSERT_NE(giant->m_rival.Get(), nullptr);
    EXPECT_NEAR(player->GetPosition().x, giant->m_pRival->GetOwnerPosition().x, 3.0f) << "the rival carries player 0";
    EXPECT_TRUE(m_env->m_bStageCompleteRequest);
    // The completion request is already up at the fade; half a second more lets it turn into the
    // completed flag.
    Step(30);
    EXPECT_TRUE(m_env->m_bStageCompleted);
}

// In challenge mode the crumble is the last state: there is no roar, and the player celebrates.
TEST_F(GigaEnchantressBossTest, InAChallengeTheEndingStopsAfterTheCrumbleWithEveryPlayerCelebrating) {
    RebuildEnv(kGameStateMode_Challenge);
    AddBossPlayer(qzVec3(-6.0f, 2.0f, 0.0f));
    GigaEnchantressBoss* giant = Arena();
    ASSERT_TRUE(RunUntil([&] { return giant->GetState() == GigaEnchantressBoss::kStateHover; }, 400));
    HitInfo lethal = Hit(2, 100.0f);
    giant->m_combat.ReceiveHit(0, lethal);
    ASSERT_TRUE(RunUntil([&] { return giant->GetState() == GigaEnchantressBoss::kStateCrumble; }, 60 * 10));
    // The tower's five debris emitters, each with its own depth and place.
    std::vector<std::pair<float, float>> debris;  // (depth, z offset)
    giant->GetComponents().ForEach([&](qzComponent* component) {
        const auto* effect = dynamic_cast<qzParticleEffectComponent*>(component);
        // The cast skips components of other types, and the second test skips effects with nothing
        // loaded.
        if (!effect || !effect->GetEffect()) return;
        for (const qzParticleModule& module : effect->GetEffect()->GetEmitter()->m_desc.m_modules) {
            if (module.m_anbPath == "effects/gigaEnchantressDebris.anb") {
                debris.emplace_back(module.m_depth, effect->m_localOffset.z);
            }
        }
    });
    // The comparison includes the order in which the components are listed, so adding the emitters
    // in another order fails here too.
    EXPECT_EQ(debris, (std::vector<std::pair<float, float>>{
                          {5.0f, 5.0f}, {-5.0f, -5.0f}, {-10.0f, -8.0f}, {8.5f, 8.0f}, {0.0f, -3.0f}}));
    // Eight seconds in which she could move on to the rest of the ending; the state is checked
    // afterwards.
    for (int frame = 0; frame < 60 * 8; ++frame) {
        Step();
        m_players[0]->Update(kStep);
    }
    EXPECT_EQ(giant->GetState(), GigaEnchantressBoss::kStateCrumble);
    EXPECT_TRUE(m_players[0]->IsCelebrating());
}

using GigaEnchantressBossDeathTest = GigaEnchantressBossTest;

// GoogleTest runs suites whose name ends in DeathTest ahead of the others, which is why the
// fixture has an alias.
TEST_F(GigaEnchantressBossDeathTest, EightPillarsEndHerConstruction) {
    GigaPillar::SpawnRowIn(m_env.get(), true, false);
    ShieldOstrelGiga::SpawnIn(m_env.get(), qzVec3(0.0f, -1.0f, 0.0f), false);
    // Removes the last of the nine pillars; the Step below takes it out of the scene before the
    // giant counts them.
    Objects<GigaPillar>(OBJECTTYPE_GIGA_PILLAR)[8]->Kill();
    Step();
    // The statement runs in a child process, and the text is matched against its error output, so
    // rewording the assertion breaks this test.
    EXPECT_DEATH(GigaEnchantressBoss::SpawnIn(m_env.get(), 0.0f, 8.0f, 0.0f, true), "uEntityCount == kGroundCount");
}

}  // namespace giga_enchantress_boss_test
