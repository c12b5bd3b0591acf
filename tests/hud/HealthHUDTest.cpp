// Health pips: the frames a value shows, the fill rate and the boss refill sound, hiding pips past the
// maximum, the special pips and a flashing pip.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "hud/HealthHUD.h"
#include "hud/HudTables.h"
#include "hud/InterfaceRig.h"
#include "qzAnimInstanced.h"
#include "qzRenderPass.h"
#include "qzVertexBuffer.h"

namespace health_hud_test {

// Checks the health bar by stepping a HealthHUD in 1/60 s frames and reading back the frame and
// visibility each pip holds and the depth of its quad in the instanced batch. Full, half and empty
// are the basic frames, and the alternate look is an offset added to them. The fixture owns the
// batch while each test owns its bar, so a bar has to be gone before its batch is reset or
// replaced.
constexpr uint32_t F = HealthHUD::kFrame_Full, H = HealthHUD::kFrame_Half, E = HealthHUD::kFrame_Empty;
constexpr uint32_t AF = HealthHUD::kFrame_Alternate + F, AH = HealthHUD::kFrame_Alternate + H;

class HealthHUDTest : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        m_anim = std::make_unique<qzAnimInstanced>(HudTables::kHudBank, 64, qzRenderPass::Get(qzRenderPass::kPass_Screen));
    }
    void TearDown() override {
        // The batch was made after the rig's SetUp, so it goes before the rig takes the render
        // environment down.
        m_anim.reset();
        InterfaceRig::TearDown();
    }
    void Step(HealthHUD& bar, int frames) {
        for (int i = 0; i < frames; ++i) bar.Update(kStep);
    }
    std::vector<uint32_t> Frames(const HealthHUD& bar, uint32_t count = 10) const {
        std::vector<uint32_t> frames;
        for (uint32_t i = 0; i < count; ++i) frames.push_back(bar.m_pips[i].frame);
        return frames;
    }
    // The depth of a pip's quad in the batch's CPU copy.
    float QuadDepth(const HealthHUD& bar, uint32_t pip) const {
        const float* vertices = static_cast<const float*>(m_anim->GetVertexBuffer()->GetBuffer());
        // A quad takes 20 floats and float 2 is the z read here, so quad 3 is read at 3 * 20 + 2 =
        // 62.
        return vertices[bar.m_pips[pip].quad * 20 + 2];
    }
    std::unique_ptr<qzAnimInstanced> m_anim;
};

TEST_F(HealthHUDTest, PipsShowTheSourcesHealthInHalfPoints) {
    struct Case {
        const char* name;
        int32_t style;
        uint8_t maximum;
        float health;
        std::vector<uint32_t> frames;
    };
    // A pip stands for two half points, and a started half point shows as a half: 5 gives two full
    // pips and a half, 0.3 still gives one half. For the boss, 25 is 5 over the maximum of 20, and
    // that surplus puts the first pips in the alternate look, two full and one half.
    const Case cases[] = {
        {"8 with 5", HealthHUD::kStyle_Player, 8, 5.0f, {F, F, H, E}},
        {"8 with 0.3", HealthHUD::kStyle_Player, 8, 0.3f, {H, E, E, E}},
        {"8 with 0", HealthHUD::kStyle_Player, 8, 0.0f, {E, E, E, E}},
        {"boss 20 with 25", HealthHUD::kStyle_Boss, 20, 25.0f, {AF, AF, AH, F, F, F, F, F, F, F}},
    };
    for (const Case& c : cases) {
        // The previous case's bar ended with its loop pass, so no bar still points at the batch
        // replaced here.
        m_anim = std::make_unique<qzAnimInstanced>(HudTables::kHudBank, 64, nullptr);
        // The bar is given the address of this copy, which is declared first so that it outlives
        // the bar.
        float health = c.health;
        HealthHUD bar(c.style, m_anim.get(), 0.0f, 0.0f, 0.0f, c.maximum, &health, true);
        Step(bar, 60);
        EXPECT_EQ(Frames(bar, uint32_t(c.frames.size())), c.frames) << c.name;
    }
}

TEST_F(HealthHUDTest, ABossBarFillsInTwoThirdsOfASecondWithARefillSoundEveryTwoHalfPoints) {
    float health = 20.0f;
    HealthHUD bar(HealthHUD::kStyle_Boss, m_anim.get(), 0.0f, 0.0f, 0.0f, 20, &health, true);
    // Starting from zero makes the bar run its whole fill. At half a point a frame, 39 frames
    // reach 19.5 and the 40th reaches 20; one sound per two half points makes 10.
    bar.m_shownValue = 0.0f;
    Step(bar, 39);
    EXPECT_LT(bar.m_shownValue, 20.0f);
    Step(bar, 1);
    EXPECT_EQ(bar.m_shownValue, 20.0f) << "40 frames";
    EXPECT_EQ(m_sounds->Count(HealthHUD::kRefillSound), 10);
    EXPECT_EQ(Frames(bar), std::vector<uint32_t>(10, F));
}

TEST_F(HealthHUDTest, PipsPastTheMaximumAreHiddenAndShownWhenItRises) {
    HealthHUD bar(HealthHUD::kStyle_Player, m_anim.get(), 0.0f, 0.0f, 0.0f, 6, nullptr, true);
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(bar.m_pips[i].visible, i < 3) << "pip " << i;
        EXPECT_EQ(QuadDepth(bar, i), i < 3 ? 0.0f : qzAnimInstanced::kHiddenZ) << "pip " << i;
    }
    // The depths are checked before any Update, so SetMaxHealth itself has to move the quads.
    bar.SetMaxHealth(10);
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(QuadDepth(bar, i), i < 5 ? 0.0f : qzAnimInstanced::kHiddenZ) << "pip " << i;
    Step(bar, 8);  // the shown value fills from 6 to 10 at half a point a frame
    EXPECT_EQ(Frames(bar, 5), std::vector<uint32_t>(5, F));
}

TEST_F(HealthHUDTest, SpecialHalfPointsDrawTheLastPipsInTheAlternateLook) {
    HealthHUD bar(HealthHUD::kStyle_Player, m_anim.get(), 0.0f, 0.0f, 0.0f, 20, nullptr, true);
    // Four half points are two pips, so of the ten pips only the last two change.
    bar.m_specialHalfPoints = 4;
    Step(bar, 1);
    EXPECT_EQ(Frames(bar), (std::vector<uint32_t>{F, F, F, F, F, F, F, F, AF, AF}));
}

TEST_F(HealthHUDTest, AFlashTogglesAPipSixTimesAndEndsVisible) {
    HealthHUD bar(HealthHUD::kStyle_Player, m_anim.get(), 0.0f, 0.0f, 0.0f, 8, nullptr, true);
    bar.m_pips[1].flashTime = 0.5f;
    bar.m_pips[1].blinkTime = HealthHUD::kBlinkTime;
    int toggles = 0;
    bool visible = true;
    // The loop runs a full second, twice the flash time, so a toggle after the flash has ended
    // would be counted too.
    for (int frame = 0; frame < 60; ++frame) {
        bar.Update(kStep);
        if (bar.m_pips[1].visible != visible) ++toggles;
        visible = bar.m_pips[1].visible;
    }
    EXPECT_EQ(toggles, 6);
    EXPECT_TRUE(bar.m_pips[1].visible);
    EXPECT_EQ(QuadDepth(bar, 1), 0.0f);
}

TEST_F(HealthHUDTest, AnOddMaximumIsFatal) {
    EXPECT_DEATH(HealthHUD(HealthHUD::kStyle_Player, m_anim.get(), 0.0f, 0.0f, 0.0f, 7, nullptr, true),
                 "uMaxHealth");
}

}  // namespace health_hud_test
