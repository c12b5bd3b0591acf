#include "objects/MusicNote.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "objects/StageObjectFixture.h"
#include "qzAnimComponent.h"

namespace music_note_test {

class MusicNoteTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        fixture::AnbRecipe bank;
        bank.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        bank.sequences = {fixture::StillAnbSequence("Default", 2)};
        WriteBank(MusicNote::kBank, bank);
        LoadPalettes();
        BuildStage({});
    }

    struct Flight {
        std::vector<qzVec3> speeds;  // per step, units per second
        int life = 0;                // steps it stayed listed
    };
    Flight Fly(MusicNote* note) {
        qzEntity::AddChild(m_env->GetRootEntity(), note);
        Flight flight;
        qzVec3 before = note->GetPosition();
        while (IsListed(note) && flight.life < 200) {
            Step();
            ++flight.life;
            if (!IsListed(note)) break;
            const qzVec3 now = note->GetPosition();
            flight.speeds.push_back((now - before) * 60.0f);
            before = now;
        }
        return flight;
    }
    static float Min(const std::vector<qzVec3>& v, float qzVec3::*axis) {
        float m = 1e9f;
        for (const qzVec3& s : v) m = std::min(m, s.*axis);
        return m;
    }
    static float Max(const std::vector<qzVec3>& v, float qzVec3::*axis) {
        float m = -1e9f;
        for (const qzVec3& s : v) m = std::max(m, s.*axis);
        return m;
    }
    // The mean over one whole bob (0.66668 s, 40 steps).
    static float BobMean(const std::vector<qzVec3>& v, float qzVec3::*axis) {
        float sum = 0.0f;
        for (size_t i = 0; i < 40; ++i) sum += v[i].*axis;
        return sum / 40.0f;
    }
};

// A note drifts at a steady speed one way and bobs by 2.5 units a second the other way around a mean; a fast
// note lives 0.4 s, any other 1.2 s; palette 345 rises straight and sways whatever its direction.
TEST_F(MusicNoteTest, NotesDriftAndBobForTheirLifeThenGo) {
    struct Case {
        const char* what;
        float directionX;
        bool fast;
        int32_t palette;
        int steps;           // of life, at 1/60 s
        float drift;         // steady speed along its axis
        float bobMean;       // mean speed along the other axis
        bool swaying;        // drift along y, bob along x
    };
    const Case cases[] = {
        {"normal left", -1.0f, false, 0, 72, -2.5f, 0.8f, false},
        {"normal right", 0.5f, false, 0, 72, 2.5f, 0.8f, false},
        {"normal right, own palette", 1.0f, false, 136, 72, 2.5f, 0.8f, false},
        {"fast left", -3.0f, true, 0, 24, -10.0f, 2.8f, false},
        {"swaying left", -1.0f, false, MusicNote::kSwayPalette, 72, 2.5f, 0.8f, true},
        {"swaying right", 1.0f, false, MusicNote::kSwayPalette, 72, 2.5f, 0.8f, true},
    };
    for (const Case& c : cases) {
        auto* note = new MusicNote(m_env.get(), qzVec3(1.0f, 2.0f, 0.0f), qzVec3(c.directionX, 1.0f, 0.0f), c.fast,
                                   c.palette);
        EXPECT_TRUE(note->m_anim->IsSequence("Default")) << c.what;
        EXPECT_EQ(note->m_sway, c.palette == MusicNote::kSwayPalette) << c.what;
        EXPECT_EQ(note->m_anim->m_sprite.m_palette, c.palette ? Palette(c.palette) : note->m_anim->m_basePalette)
            << c.what;
        const Flight flight = Fly(note);
        EXPECT_GE(flight.life, c.steps - 1) << c.what;
        EXPECT_LE(flight.life, c.steps + 1) << c.what;
        float qzVec3::*steady = c.swaying ? &qzVec3::y : &qzVec3::x;
        float qzVec3::*bobbing = c.swaying ? &qzVec3::x : &qzVec3::y;
        EXPECT_NEAR(Min(flight.speeds, steady), c.drift, 1e-3f) << c.what;
        EXPECT_NEAR(Max(flight.speeds, steady), c.drift, 1e-3f) << c.what;
        EXPECT_NEAR(Min(flight.speeds, bobbing), c.bobMean - 2.5f, 0.02f) << c.what;
        if (c.fast) continue;  // its 0.4 s are less than a whole bob
        EXPECT_NEAR(Max(flight.speeds, bobbing), c.bobMean + 2.5f, 0.02f) << c.what;
        EXPECT_NEAR(BobMean(flight.speeds, bobbing), c.bobMean, 0.01f) << c.what;
    }
}

}  // namespace music_note_test
