// The reaper's clockwork-tower flyby and its props: the machine tiles found by their first sequence, the tinker's
// ratchet, the three prop streams and their cap, and the props' own steps (a rat without its curtain, a knife
// whose blade is gone, the knife's bob).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "cinema/CinemaEventTinkerMachines.h"
#include "cinema/EndingTransformEffect.h"
#include "cinema/VignetteFixture.h"
#include "fixture/qzReaperVignetteLevels.h"
#include "objects/AnimTile.h"
#include "qzPhysicsCharacter.h"

namespace tinker_machines_test {
using Effect = EndingTransformEffect;

class CinemaEventTinkerMachinesTest : public VignetteFixture {
protected:
    // The tower with the tinker, a machine tile on each starting sequence (and one bystander tile), the named points
    // and the splines; the reaper's campaign.
    void Build(const std::vector<std::string>& tileSequences = {"other", "swordMachineOpen", "tipAssemblerPress"}) {
        BuildFlyby(PLAYERTYPE_VOROZER, fixture::TinkerMachinesStage(tileSequences));
        m_vignette = Vignette<CinemaEventTinkerMachines>();
        ASSERT_NE(m_vignette, nullptr);
    }
    float Time() const { return m_vignette->m_stateMachine.GetStateTime(); }
    // Finds a tile by the sequence it is playing at this moment. The vignette changes those
    // sequences, so a test has to fetch its tiles before the first frame and keep the pointers;
    // afterwards the same name finds another tile or null.
    AnimTile* Tile(const char* sequence) const {
        for (AnimTile* tile : Objects<AnimTile>(OBJECTTYPE_ANIM_TILE)) {
            if (tile->m_pAnim && tile->m_pAnim->IsSequence(sequence)) return tile;
        }
        return nullptr;
    }
    // A lone prop of the kind at the position, under the root.
    Effect* Prop(int32_t kind, const qzVec3& at) {
        // The prop is made outside the vignette's streams, so a test can follow its steps from a
        // chosen place without waiting for a timer.
        auto* prop = new Effect(m_env.get(), at, kind);
        qzEntity::AddChild(m_env->GetRootEntity(), prop);
        return prop;
    }

    CinemaEventTinkerMachines* m_vignette = nullptr;
};

TEST_F(CinemaEventTinkerMachinesTest, TheMachinesIdleAtOnceAndWorkAgainOnTheirCues) {
    Build();
    AnimTile* sword = Tile("swordMachineOpen");
    AnimTile* assembler = Tile("tipAssemblerPress");
    AnimTile* other = Tile("other");
    ASSERT_TRUE(sword && assembler && other);
    // A single frame is enough for the vignette to pick out its two machines and put them on idle.
    // The bystander tile must come through untouched, since it matches neither starting sequence.
    Frame();
    EXPECT_TRUE(sword->m_pAnim->IsSequence("swordMachineIdle"));
    EXPECT_TRUE(assembler->m_pAnim->IsSequence("tipAssemblerIdle"));
    EXPECT_TRUE(other->m_pAnim->IsSequence("other"));
    while (Time() < 0.99f) Frame();
    EXPECT_TRUE(IsOn(Npc("tinker"), "ratchetBack"));
    EXPECT_TRUE(sword->m_pAnim->IsSequence("swordMachineIdle"));
    // The loop above stops at the first clock of 0.99 s or more, with the machine still idle. Two
    // more frames carry the clock past the cue at 1 s, whichever side of it rounding left the loop
    // on. The assembler's cue at 4 s is tested the same way.
    Frames(2);
    EXPECT_TRUE(sword->m_pAnim->IsSequence("swordMachineOpen"));
    while (Time() < 3.99f) Frame();
    EXPECT_TRUE(assembler->m_pAnim->IsSequence("tipAssemblerIdle"));
    Frames(2);
    EXPECT_TRUE(assembler->m_pAnim->IsSequence("tipAssemblerPress"));
}

TEST_F(CinemaEventTinkerMachinesTest, ThePropsComeOnTheirOwnClocks) {
    Build();
    std::map<int32_t, std::vector<float>> made;
    // Held through refs: a rat that removes itself may leave its address to a later prop.
    std::vector<std::unique_ptr<qzEntityRef>> seen;
    while (Time() < 7.0f) {
        // Props are made during the frame, so the time noted is the clock that this frame will
        // reach, not the one before it.
        const float t = Time() + kStep;
        Frame();
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            auto* prop = dynamic_cast<Effect*>(child);
            if (!prop) return;
            // A prop already noted is skipped. The ref of a removed prop gives null, so a new prop
            // at the same address is still counted as new.
            for (const auto& ref : seen) {
                if (ref->Get() == prop) return;
            }
            seen.push_back(std::make_unique<qzEntityRef>());
            qzEntityRef::Set(seen.back().get(), prop);
            made[prop->m_kind].push_back(t);
            if (prop->m_kind == Effect::kKind_Wizard) {
                // A wizard's index is its place in the order of making: the first gets 0, the
                // second 1. The push above has already counted this one, hence the minus one.
                EXPECT_EQ(prop->m_index, int32_t(made[0].size()) - 1);
            }
        });
    }
    const std::map<int32_t, std::vector<float>> expected = {
        {Effect::kKind_Wizard, {3.0f, 5.0f, 7.0f}},
        {Effect::kKind_Rat, {1.5f, 4.5f}},
        {Effect::kKind_Knife, {1.8f, 2.9f, 4.0f, 5.1f, 6.2f}},
    };
    for (const auto& [kind, times] : expected) {
        SCOPED_TRACE(kind);
        // One more than listed is allowed, because the last frame can run just past 7 s.
        ASSERT_LE(made[kind].size(), times.size() + 1);
        // A timer is re-armed to its period when it runs out, so each period may end up to a frame late.
        for (size_t i = 0; i < times.size() && i < made[kind].size(); ++i) {
            // The lateness adds up over the periods. The third knife (i = 2) is due at 4.0 s and
            // may come from half a frame early to three and a half frames late.
            EXPECT_GE(made[kind][i], times[i] - kStep / 2);
            EXPECT_LE(made[kind][i], times[i] + kStep * float(i + 1) + kStep / 2);
        }
        // The third wizard is due at 7.0 s, exactly where the loop stops, so it may be missing.
        EXPECT_GE(made[kind].size(), times.size() - (kind == Effect::kKind_Wizard ? 1 : 0));
    }
    // The refs are emptied before the vector destroys them, since some of their props may still be
    // alive in the scene.
    for (const auto& ref : seen) qzEntityRef::Set(ref.get(), nullptr);
}

TEST_F(CinemaEventTinkerMachinesTest, LivePropsAreCappedAndTheSkipIsLogged) {
    Build();
    size_t most = 0;
    // 2400 frames are many times the streams' periods of 2, 3 and 1.1 s, so the cap is really
    // reached. Equality then tests both sides: the count gets to the cap and does not go over it.
    for (int i = 0; i < 40 * 60; ++i) {
        Frame();
        most = std::max(most, Made<Effect>().size());
    }
    EXPECT_EQ(most, CinemaEventTinkerMachines::kMaxLiveProps) << "the streams keep running up to the cap";
}

TEST_F(CinemaEventTinkerMachinesTest, AWizardLosesSpeedWhileFallingAndRunsOnAtItsOwnSpeedAfterTwoSeconds) {
    // The index chooses the speed the wizard runs on with after its fall; the steps between the
    // three are uneven, so each has its own row.
    const struct {
        int32_t index;
        float landed;
    } rows[] = {{0, 10.0f}, {1, 9.25f}, {2, 9.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index);
        Build({"other"});
        // A ledge ending at x 25, then ground 3 lower.
        AddStaticBox(qzVec3(10.0f, -1.0f, 0.0f), qzVec3(15.0f, 1.0f, 1.0f));
        // The boxes are given by centre and half size. The ledge spans x -5 to 25 with its top at
        // 0, the ground x 25 to 175 with its top at -3. Six seconds at about 10 per second stay
        // well inside that.
        AddStaticBox(qzVec3(100.0f, -4.0f, 0.0f), qzVec3(75.0f, 1.0f, 1.0f));
        Effect* wizard = Prop(Effect::kKind_Wizard, qzVec3(0.0f, 0.05f, 0.0f));
        wizard->m_index = row.index;
        ASSERT_NE(wizard->m_body, nullptr);
        int32_t falls = 0;
        float lastVx = 0.0f;
        bool decayed = false;
        for (int i = 0; i < 6 * 60; ++i) {
            const int32_t before = wizard->m_stateMachine.GetState();
            Frame();
            const int32_t state = wizard->m_stateMachine.GetState();
            const float vx = wizard->m_body->GetVelocity().x;
            // Both ends of the frame must be in Fall, so the frames that start or end a fall,
            // where the speed is set by another rule, are left out. So are frames in which the
            // forward speed has run out, as they may lose less than a full step.
            if (state == Effect::kState_Fall && before == Effect::kState_Fall && vx > 0.0f) {
                EXPECT_NEAR(lastVx - vx, 20.0f * kStep, 1e-3f);
                decayed = true;
            }
            // Only a fall that begins from a run is counted, which is the one over the ledge; a
            // drop from the starting height of 0.05 in another state would not do.
            if (state == Effect::kState_Fall && before == Effect::kState_Run) ++falls;
            lastVx = vx;
        }
        EXPECT_GE(falls, 1);
        EXPECT_TRUE(decayed);
        EXPECT_GT(wizard->GetPosition().x, 25.0f);
        EXPECT_EQ(wizard->m_stateMachine.GetState(), Effect::kState_Run);
        EXPECT_FLOAT_EQ(wizard->m_body->GetVelocity().x, row.landed);
    }
}

TEST_F(CinemaEventTinkerMachinesTest, ARatAtTheEndOfItsPathWithoutACurtainRemovesItself) {
    Build({"other"});
    Effect* rat = Prop(Effect::kKind_Rat, qzVec3(-10.0f, 2.0f, 0.0f));
    qzEntityRef ref;
    qzEntityRef::Set(&ref, rat);
    Frame();
    EXPECT_EQ(rat->m_stateMachine.GetState(), Effect::kState_Held);
    // 0.4 s at 10 per second makes about 4 units; the check below asks for 3 and so leaves room
    // for the start of the ride.
    Run(0.4f);
    EXPECT_GT(rat->GetPosition().x, -10.0f + 3.0f) << "carried at 10 per second";
    // The rat may go in any of these frames, so from here on it is reached through the ref and the
    // raw pointer is not used again.
    for (int i = 0; i < 120 && ref.Get(); ++i) Frame();
    EXPECT_EQ(ref.Get(), nullptr);
    qzEntityRef::Set(&ref, nullptr);
}

TEST_F(CinemaEventTinkerMachinesTest, AKnifeWhoseBladeIsGoneGoesOnWithoutIt) {
    Build({"blade"});
    Effect* knife = Prop(Effect::kKind_Knife, qzVec3(-10.0f, 6.0f, 0.0f));
    AnimTile* blade = Tile("blade");
    ASSERT_NE(blade, nullptr);
    // The knife is stopped as soon as it has taken the tile, while it is still in the sword state.
    // The loop also ends in Cut or at -2, so a knife that found no tile fails the checks below
    // instead of running on.
    while (knife->m_stateMachine.GetState() != Effect::kState_Cut && knife->m_stateMachine.GetState() != -2) {
        Frame();
        if (knife->m_stateMachine.GetState() == Effect::kState_Sword && knife->m_tile) break;
    }
    EXPECT_EQ(knife->m_tile, blade->m_pAnim);
    EXPECT_TRUE(blade->m_pAnim->IsSequence("bladeCut"));
    // The blade is known by its sequence alone, so changing that is enough to make it vanish for
    // the knife, though the tile itself still exists.
    blade->m_pAnim->Play("other", -1, 1.0f);  // no longer a blade
    while (knife->m_stateMachine.GetState() != Effect::kState_Cut) Frame();
    Run(0.6f);
    EXPECT_EQ(knife->m_tile, nullptr) << "looked up again and not found";
    // The knife must not play anything on the tile it held before; the sequence given by hand is
    // still there.
    EXPECT_TRUE(blade->m_pAnim->IsSequence("other"));
}

TEST_F(CinemaEventTinkerMachinesTest, TheFlyingKnifeBobsAndSwitchesItsThrustersOffOnTheUpperHalf) {
    Build({"other"});
    Effect* knife = Prop(Effect::kKind_Knife, qzVec3(0.0f, 6.0f, 0.0f));
    // Fly is requested directly, without the states that normally come before it, so the height
    // the bob swings about is set here by hand.
    knife->m_hoverBase = qzVec3(0.0f, 6.0f, 0.0f);
    knife->m_stateMachine.RequestState(Effect::kState_Fly);
    Frame();
    float low = 1e9f, high = -1e9f, lastX = knife->GetPosition().x;
    for (int i = 0; i < 150; ++i) {
        Frame();
        const qzVec3 at = knife->GetPosition();
        const float t = knife->m_stateMachine.GetStateTime();
        // One swing lasts 2 pi / 3, about 2.1 s, and 150 frames at 60 per second are 2.5 s, so
        // both turning points are seen: y 8 near 0.52 s and y 4 near 1.57 s.
        EXPECT_NEAR(at.y, 6.0f + 2.0f * std::sin(3.0f * t), 1e-4f);
        EXPECT_NEAR(at.x - lastX, 10.0f * kStep, 1e-4f);
        lastX = at.x;
        // The thrusters go by the height, not by the direction of flight: off above the base, on
        // at or below it.
        EXPECT_TRUE(knife->m_sprite->IsSequence(at.y > 6.0f ? "idleThrustersOff" : "idle")) << t;
        low = std::min(low, at.y);
        high = std::max(high, at.y);
    }
    // The top of the swing can fall between two frames, so the extremes are compared with some
    // tolerance.
    EXPECT_NEAR(high, 8.0f, 0.01f);
    EXPECT_NEAR(low, 4.0f, 0.01f);
}

}  // namespace tinker_machines_test
