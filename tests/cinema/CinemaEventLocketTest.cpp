// The reaper's locket scene on the scene fixture: the hidden arrival, the storm of the teleport, the glide and the
// two lines, the sepia steps, the fade palettes and the stage without its reaper or some of its layers.
#include <gtest/gtest.h>

#include <cstring>

#include "cinema/CinemaEventLocket.h"
#include "cinema/EndingVignetteFixture.h"
#include "objects/LightningArea.h"
#include "objects/PathMotionComponent.h"
#include "qzAnimComponent.h"
#include "qzLayerManager.h"
#include "qzRenderDevice.h"
#include "qzTexture.h"

namespace locket_test {
// Plays the locket ending on a built stage and follows it phase by phase. Build puts the level,
// the layers and the characters in place and leaves the controller and the scene in members, which
// the helpers and tests then read. RunToPhase steps frames up to a phase, and the tests skip the
// spoken lines in between to move the scene on. The fade palettes are also tested apart from the
// story, once by counting GPU objects and once by calling FadePalette on small hand-made palettes.
constexpr const char* kBank = "test/locket.anb";
// Build takes the first layerCount names, so the order decides which layers a reduced stage has: 3
// gives waterFG, PF and ladder. The count must not exceed the 14 names here.
constexpr const char* kLayers[] = {"waterFG", "PF", "ladder", "TORCH", "vorozerRoom1", "vorozerRoom2", "vorozerRoomback",
                                   "PF_BG", "deepWater", "deepWaterBack", "fog", "mg1", "mg2", "BG"};

class CinemaEventLocketTest : public EndingVignetteFixture {
protected:
    void SetUp() override {
        // Calls SceneFixture's setup by name, so a SetUp of the direct base would be passed over;
        // what the scene needs is loaded in the lines below.
        SceneFixture::SetUp();
        LoadPalettes();
        WriteBank(kBank, fixture::StillsBank(
                             {"idle", "teleportIn", "locketIntro", "locketHold", "locketSitIntro", "locketSit"}));
        LoadDialogue({"DEF_Ending_Last1_01", "DEF_Ending_Last2_01"});
    }
    // The room with the reaper at (4, 2) unless left out, one lightning area and these of the room's layers.
    void Build(bool withReaper, uint32_t layerCount) {
        std::vector<fixture::LevelNodeDesc> nodes;
        if (withReaper) {
            // Level coordinates are ten times those of the world, with y pointing down, so 40, -20
            // puts him at (4, 2).
            fixture::LevelNodeDesc reaper =
                Node(OBJECTTYPE_NPC, 40.0f, -20.0f, {{NPC::kNameProperty, "reaper"}}, tqEnv::kSpawnMode_Removed);
            reaper.name = "vorozer";
            nodes.push_back(reaper);
        }
        fixture::LevelNodeDesc area = Node(OBJECTTYPE_LIGHTNING_AREA, 0.0f, -50.0f, {}, 3);
        area.scaleX = area.scaleY = 200.0f;
        nodes.push_back(area);
        m_controller = BuildVignetteScene(GAMESTATE_CINEMA_ENDING_LOCKET, PLAYERTYPE_VOROZER, std::move(nodes),
                                          {{"PATH", "pan"}, {"TIME", "600"}, {"STOPTIME", "1"}});
        fixture::LayerFileDesc layers = fixture::OutdoorLayers(1, [](uint32_t, uint32_t) { return -1; });
        const std::vector<fixture::LayerDesc> base = layers.layers;
        layers.layers.clear();
        for (uint32_t i = 0; i < layerCount; ++i) {
            // The template layers are reused in turn when there are fewer of them than names; only
            // the name is changed.
            fixture::LayerDesc layer = base[i % base.size()];
            layer.name = kLayers[i];
            layers.layers.push_back(layer);
        }
        LoadLayers(layers);
        SpawnCharacters(kBank);
        m_vignette = FindVignette<CinemaEventLocket>(m_controller);
        // ASSERT macros compile only in functions returning void, so Build hands its results over
        // through members.
        ASSERT_NE(m_vignette, nullptr);
    }
    // The cast is unchecked and holds because Build makes him from an OBJECTTYPE_NPC node.
    // Sprite() reads through this pointer, so neither helper is for a stage built without him.
    NPC* Reaper() const { return static_cast<NPC*>(m_vignette->m_vorozer); }
    qzAnimComponent* Sprite() const { return Reaper()->m_sprite; }
    // Frames until the phase begins; false when it does not within the limit.
    bool RunToPhase(int32_t phase, int limit) {
        // Tests for the exact phase, so one that began and ended within a single frame would be
        // missed. A phase already running returns at once without a frame.
        for (int i = 0; i < limit && m_vignette->m_phase != phase; ++i) Frame();
        return m_vignette->m_phase == phase;
    }

    CameraController* m_controller = nullptr;
    CinemaEventLocket* m_vignette = nullptr;
};

TEST_F(CinemaEventLocketTest, TheReaperArrivesUnseenUnderOneStrikeAndGlidesToHisSeat) {
    Build(true, 14);
    Frame();
    ASSERT_NE(m_vignette->m_vorozer, nullptr);
    const qzVec3 home = m_vignette->m_home;
    // m_home keeps his place while he himself waits 9.6 to the right of it and 3.2 above; the
    // glide is measured against it at the end.
    EXPECT_FLOAT_EQ(Reaper()->GetPosition().x, home.x + 9.6f);
    EXPECT_FLOAT_EQ(Reaper()->GetPosition().y, home.y + 3.2f);
    std::vector<LightningArea*> areas = Objects<LightningArea>(OBJECTTYPE_LIGHTNING_AREA);
    ASSERT_EQ(areas.size(), 1u);
    // -1 marks a moment that has not been seen yet.
    int frames = 1, strikes = 0, shownAt = -1, calmAt = -1, strikeAt = -1;
    int32_t lastState = areas[0]->GetState();
    for (; frames < 60 * 12 && m_vignette->m_phase < 3; ++frames) {
        Frame();
        if (shownAt < 0 && Sprite()->m_visible) shownAt = frames;
        const int32_t state = areas[0]->GetState();
        // The area keeps its own weather until the teleport.
        if (frames > 60 * 7 && state != lastState && state == LightningArea::kLightningStrike) {
            // Counted on the change into the strike state, so a strike that lasts several frames
            // counts once.
            ++strikes;
            strikeAt = frames;
        }
        // Overwritten at each change to the disabled state, so it ends up holding the last calm
        // before phase 3.
        if (state != lastState && state == LightningArea::kLightningDisabled) calmAt = frames;
        lastState = state;
        // Frame 414 is 6.9 s, just before the pan is due to stop; the check after the loop finds
        // it paused.
        if (frames == 60 * 7 - 6) {
            EXPECT_FALSE(m_controller->m_pPathMotion->m_paused) << "the pan runs for 7 s";
        }
    }
    EXPECT_NEAR(shownAt * kStep, 7.1f, 2 * kStep) << "invisible until the teleport";
    EXPECT_TRUE(m_controller->m_pPathMotion->m_paused);
    EXPECT_EQ(strikes, 1);
    EXPECT_NEAR(strikeAt, shownAt, 1);
    EXPECT_NEAR((calmAt - shownAt) * kStep, 0.5f, 2 * kStep) << "the storm calms half a second after the teleport";
    EXPECT_FLOAT_EQ(areas[0]->m_fStrikeMin, 0.5f);
    EXPECT_FLOAT_EQ(areas[0]->m_fStrikeMax, 0.5f);
    // Compared exactly, so the glide has to finish on the point itself and not merely within a
    // frame's travel of it.
    EXPECT_EQ(Reaper()->GetPosition(), home) << "the glide ends on his place";
    EXPECT_TRUE(Sprite()->IsSequence("idle"));
}

TEST_F(CinemaEventLocketTest, AfterTheSecondLineTheRoomFadesToSepiaInSixStepsAndTheSceneEnds) {
    Build(true, 14);
    ASSERT_TRUE(RunToPhase(4, 60 * 14));
    // Confirms that a line is being spoken before it is skipped; otherwise the skip would prove
    // nothing about the wait.
    EXPECT_TRUE(Talking());
    DialogueManager::Get().SkipToEnd();
    ASSERT_TRUE(RunToPhase(6, 60 * 5));
    EXPECT_TRUE(Sprite()->IsSequence("locketSit"));
    // He has moved on from the place where the glide ended: the seat is 4.0 to its left and 1.28
    // below it.
    EXPECT_FLOAT_EQ(Reaper()->GetPosition().x, m_vignette->m_home.x - 4.0f);
    EXPECT_FLOAT_EQ(Reaper()->GetPosition().y, m_vignette->m_home.y - 1.28f);
    DialogueManager::Get().SkipToEnd();
    int waited = 0;
    for (; waited < 300 && m_vignette->m_phase == 6; ++waited) Frame();
    EXPECT_NEAR(waited * kStep, 1.0f, 3 * kStep) << "a quickly skipped line still holds the fade a second";

    std::vector<int> stepFrames;
    int32_t last = 0;
    for (int frame = 0; frame < 60 * 5 && m_vignette->m_phase == 7; ++frame) {
        Frame();
        const int32_t step = m_vignette->m_sepiaStep;
        // Acts only on a change, and the new step must be exactly one higher, so a skipped or
        // repeated step fails.
        if (step != last) {
            stepFrames.push_back(frame);
            EXPECT_EQ(step, last + 1);
            last = step;
            for (const char* name : kLayers) {
                EXPECT_EQ(m_layers->GetPaletteSwap(m_layers->FindLayer(name)), uint32_t(step)) << name;
            }
            // Step 0 is the room before the fade, so palettes are stored one lower: step 3 goes
            // with layer swap 3 and m_fadePalettes[2].
            EXPECT_EQ(Sprite()->m_sprite.m_palette, m_vignette->m_fadePalettes[step - 1]);
        }
    }
    ASSERT_EQ(stepFrames.size(), 6u);
    // Times are taken from the first step, so the sixth is due 2.0 s after it; the wait before the
    // first is not measured here.
    for (size_t i = 0; i < stepFrames.size(); ++i) EXPECT_NEAR((stepFrames[i] - stepFrames[0]) * kStep, 0.4f * i, 2 * kStep);
    EXPECT_EQ(m_vignette->m_phase, 8);
    // The last phase needs a frame of its own to end the path: not done when phase 8 begins, done
    // one frame later.
    EXPECT_FALSE(m_controller->m_pathDone);
    Frame();
    EXPECT_TRUE(m_controller->m_pathDone);
}

TEST_F(CinemaEventLocketTest, TheFadePalettesAreReleasedWithTheSceneEvenWhenNoFadeRan) {
    Build(true, 14);
    Frame();
    // Deletions still pending would lower the count later and spoil the comparison, so they are
    // carried out before the baseline is taken.
    m_device->FlushDeferredDeletes();
    const uint32_t before = m_device->GetGpuObjectCount();
    // A second scene made by hand, without a controller. A single update creates its palettes,
    // long before any fade could begin.
    auto* vignette = new CinemaEventLocket(nullptr, m_env.get());
    vignette->Update(kStep);
    for (const qzTexture* palette : vignette->m_fadePalettes) ASSERT_NE(palette, nullptr);
    EXPECT_EQ(m_device->GetGpuObjectCount(), before + 6);
    delete vignette;
    // Deleting the scene only queues its GPU objects; the count drops back once the queue is
    // flushed.
    m_device->FlushDeferredDeletes();
    EXPECT_EQ(m_device->GetGpuObjectCount(), before);
}

// Without its reaper or with layers missing the scene plays what it has and ends as usual.
TEST_F(CinemaEventLocketTest, AMissingReaperOrLayerSkipsItsStepsAndTheSceneStillEnds) {
    Build(false, 3);
    ASSERT_TRUE(RunToPhase(4, 60 * 12));
    DialogueManager::Get().SkipToEnd();
    ASSERT_TRUE(RunToPhase(6, 60 * 5));
    DialogueManager::Get().SkipToEnd();
    ASSERT_TRUE(RunToPhase(8, 60 * 8));
    // The fade still goes through all six steps on a layer that exists, although eleven of the
    // fourteen are absent.
    EXPECT_EQ(m_layers->GetPaletteSwap(m_layers->FindLayer("ladder")), 6u);
    Frame();
    EXPECT_TRUE(m_controller->m_pathDone);
}

// Colours of 8-entry palettes as 0xAABBGGRR words.
struct Row8 {
    uint32_t c[8];
};
// Makes a texture of one row that the caller must delete. The entry count is a separate float and
// may differ from the 8 texels, which the width checks below make use of.
qzTexture* MakePalette(const Row8& row, float entries) {
    auto* texture = new qzTexture();
    texture->Create(qzTexture::kFormat_RGBA, row.c, 8, 1);
    texture->m_paletteEntryCount = entries;
    return texture;
}
// Copies one row at four bytes a texel, which fits the RGBA palettes of height 1 used here.
std::vector<uint32_t> Colours(const qzTexture* texture) {
    std::vector<uint32_t> out(texture->GetWidth());
    std::memcpy(out.data(), texture->GetPixels(), out.size() * 4);
    return out;
}

TEST_F(CinemaEventLocketTest, AFadePaletteMovesOnlyTheKeysColoursWithinThePalettesWidth) {
    const Row8 key{{0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000002, 0xFF000007, 0xFF000008}};
    const Row8 target{{0xFF0000A1, 0xFF0000A2, 0xFF0000A3, 0xFF0000A4, 0xFF0000A5, 0xFF0000A6, 0xFF0000A7, 0xFF0000A8}};
    // Colour 0 is a key colour but stays; 0x77 is no key colour; the first match of 0x02 counts; 6 and 7 lie past
    // the float width.
    const Row8 hero{{0xFF000001, 0xFF000002, 0xFF000077, 0xFF000005, 0xFF000002, 0xFF000008, 0xFF000003, 0xFF000004}};
    qzTexture* k = MakePalette(key, 0.0f);
    qzTexture* t = MakePalette(target, 0.0f);
    qzTexture* p = MakePalette(hero, 6.0f);
    qzTexture* fade = CinemaEventLocket::FadePalette(p, k, t);
    ASSERT_NE(fade, nullptr);
    // Entry 3 holds 05, found at key index 4, and becomes A5. Entry 1 holds 02, which the key has
    // at 1 and 5; index 1 wins and gives A2, not A6. Entry 5 holds 08, the key's last colour, and
    // becomes A8.
    EXPECT_EQ(Colours(fade), (std::vector<uint32_t>{0xFF000001, 0xFF0000A2, 0xFF000077, 0xFF0000A5, 0xFF0000A2,
                                                     0xFF0000A8, 0xFF000003, 0xFF000004}));
    EXPECT_FLOAT_EQ(fade->m_paletteEntryCount, 6.0f);
    delete fade;

    // A float width past the texels reads no further than them.
    p->m_paletteEntryCount = 20.0f;
    fade = CinemaEventLocket::FadePalette(p, k, t);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->GetWidth(), 8u);
    // Entry 7 holds 04 and was left alone at width 6. At width 20, held to the 8 texels, it is
    // reached and takes the target's colour at key index 3.
    EXPECT_EQ(Colours(fade)[7], 0xFF0000A4u);
    delete fade;

    // A palette wider than the buffer keeps its first 256 colours.
    std::vector<uint32_t> wide(300, 0xFF000002u);
    qzTexture big;
    big.Create(qzTexture::kFormat_RGBA, wide.data(), 300, 1);
    fade = CinemaEventLocket::FadePalette(&big, k, t);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->GetWidth(), CinemaEventLocket::kMaxColours);
    // Index 255 is the last entry kept, so the replacement has to run right up to the edge of the
    // cut.
    EXPECT_EQ(Colours(fade)[255], 0xFF0000A2u);
    delete fade;
    delete k;
    delete t;
    delete p;
}

}  // namespace locket_test
