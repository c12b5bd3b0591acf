/*
 * Runs sprites whose frames carry a sound event name and counts what the sound log receives. A
 * singer pairs a sprite with the cue component; stepping the stage advances the sprite, and a
 * newly entered frame with a known name starts its event. The tests vary the sequence, the volume,
 * the owner's place and the sprite's visibility, and the last one finds the same component on a
 * town character. The sound system has to be set up with event names first, since the bank refers
 * to events by name.
 */
#include "objects/OnScreenSfxComponent.h"

#include <gtest/gtest.h>

#include <string>

#include "objects/StageObjectFixture.h"
#include "tables/SoundTables.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzHashString.h"
#include "qzRenderPass.h"
#include "qzSoundEvent.h"
#include "qzSoundScene.h"

namespace on_screen_sfx_component_test {

// Event ids that match the names in the bank: kCue is 100 and its frame says EVENT_100.
constexpr int32_t kCue = 100, kHold = 101, kShy = 102;

class OnScreenSfxComponentTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        // The numbered events again, now found by their names.
        qzSoundManager& sound = qzSoundManager::Get();
        // The base set-up already started the sound manager, so it is released before being
        // started again with the name table.
        sound.Release();
        const qzSoundInitParams params = {"sound.fev", 3, SoundTables::GetEventNames(), SoundTables::kEventCount,
                                          &m_group, 1, nullptr, 0, 64};
        sound.Init(&params);
        sound.LoadGroup("EFFECT");
        // Loading advances only through updates. Eight are allowed, and the assertion below ends
        // the test if the group is still not there.
        for (int i = 0; i < 8 && !sound.AreGroupsLoaded(); ++i) sound.UpdateEventSystem();
        ASSERT_TRUE(sound.AreGroupsLoaded());

        using fixture::AnbProperty;
        using fixture::AnbString;
        const AnbProperty onScreen{"onScreen", fixture::kAnbProperty_Bool, {1}};
        fixture::AnbRecipe bank;
        bank.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        // "cue" has its event on the second of two quarter-second frames, so a loop of 0.5 s
        // sounds once, halfway through. "hold" and "shy" have a single frame, which is entered
        // when playing starts.
        bank.sequences = {
            {"cue", {{0, 0.25f, {}}, {0, 0.25f, {AnbString("sfxEvent", "EVENT_100")}}}, {}},
            {"hold", {{0, 0.1f, {AnbString("sfxEvent", "EVENT_101")}}}, {}},
            {"unknown", {{0, 0.1f, {}}, {0, 0.1f, {AnbString("sfxEvent", "NO_SUCH_EVENT")}}}, {}},
            {"shy", {{0, 0.1f, {AnbString("sfxEvent", "EVENT_102"), onScreen}}}, {}},
        };
        WriteBank("npc/singer.anb", bank);
        BuildStage({});
    }

    // A character with its sprite and, after it, the cue component, under the root.
    OnScreenSfxComponent* AddSinger(const qzVec3& at, const char* sequence) {
        auto* owner = new LevelObject("Singer", m_env.get(), nullptr, at);
        m_sprite = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_sprite->SetAnb("npc/singer.anb");
        m_sprite->Play(sequence, -1, 1.0f);
        m_sprite->SetParent(&owner->m_transform, qzRenderComponent::kSync_Position);
        owner->AddComponent(m_sprite, true);
        auto* cue = new OnScreenSfxComponent(owner, m_sprite);
        owner->AddComponent(cue, true);
        qzEntity::AddChild(m_env->GetRootEntity(), owner);
        return cue;
    }
    // Returns -1 when no live event in scene 0 has the id, so a missing event cannot pass for a
    // silent one.
    static float VolumeOf(int32_t eventId) {
        float volume = -1.0f;
        qzSoundManager::Get().GetScene(0)->GetEvents().ForEach([&](qzSoundEvent* event) {
            if (event->GetEventId() == eventId) volume = event->GetOwnVolume();
        });
        return volume;
    }

    // The sprite of the singer added last; each AddSinger call replaces it.
    qzAnimComponent* m_sprite = nullptr;
};

TEST_F(OnScreenSfxComponentTest, AFrameCarryingACuePlaysItEachTimeTheSpriteStepsOntoIt) {
    OnScreenSfxComponent* cue = AddSinger(qzVec3(), "cue");
    Step(60);
    EXPECT_EQ(Plays(kCue), 2) << "the cue's frame starts at 0.25 s and 0.75 s";
    EXPECT_EQ(m_sounds->Plays()[0].scene, 0);

    // The component's volume is changed between two cues. The next 30 frames are one full loop, so
    // exactly one new event starts with the lowered value.
    cue->m_volume = 0.1f;
    m_sounds->Clear();
    Step(30);
    ASSERT_EQ(Plays(kCue), 1);
    EXPECT_FLOAT_EQ(VolumeOf(kCue), 0.1f) << "a lowered volume is given to the event";
}

TEST_F(OnScreenSfxComponentTest, AOneFrameLoopCuesOnceAndAnUnknownNameNothing) {
    AddSinger(qzVec3(), "hold");
    Step(60);
    EXPECT_EQ(Plays(kHold), 1) << "wrapping onto the same frame is no new frame";
    // The last argument forces a restart, although the same sequence is already playing.
    m_sprite->Play("hold", -1, 1.0f, true);
    Step();
    EXPECT_EQ(Plays(kHold), 2) << "a restart is";

    m_sounds->Clear();
    m_sprite->Play("unknown", -1, 1.0f);
    StartLogCapture();
    Step(60);
    const std::string log = StopLogCapture();
    EXPECT_TRUE(m_sounds->Plays().empty());
    EXPECT_EQ(log, "") << "a name the event table lacks is no fault";
}

// With "onScreen" the owner must stand in the view (40 x 24 around the camera) with its sprite shown.
TEST_F(OnScreenSfxComponentTest, AnOnScreenCueIsSilentWhileTheOwnerIsOutOfViewOrHidden) {
    struct Case {
        float x;
        bool shown;
        int plays;
    };
    // Half the view's width is 20, so 20.5 lies just outside and 19.5 just inside. The last two
    // rows share the centre position, which leaves the sprite's visibility as the only difference.
    const Case cases[] = {{20.5f, true, 0}, {19.5f, true, 1}, {-20.5f, true, 0}, {0.0f, false, 0}, {0.0f, true, 1}};
    for (const Case& c : cases) {
        m_sounds->Clear();
        OnScreenSfxComponent* cue = AddSinger(qzVec3(c.x, 0.0f, 0.0f), "shy");
        // Visibility must be set before the first step, because the only frame of "shy" cues in
        // that step.
        m_sprite->SetVisible(c.shown);
        Step();
        EXPECT_EQ(Plays(kShy), c.plays) << c.x << (c.shown ? " shown" : " hidden");
        // Removes this singer before the next row, so that it cannot add to the next count.
        static_cast<qzEntity*>(cue->GetOwner())->Kill();
        Step();
    }
}

TEST_F(OnScreenSfxComponentTest, ATownCharacterBuiltFromABankPlaysItsCues) {
    auto* npc = new NPC(m_env.get(), nullptr, qzVec3(), LevelObject::kUnitScale, 0, "npc/singer.anb");
    qzEntity::AddChild(m_env->GetRootEntity(), npc);
    const OnScreenSfxComponent* cue = npc->FindComponent<OnScreenSfxComponent>();
    ASSERT_NE(cue, nullptr);
    EXPECT_EQ(cue->m_anim, npc->m_sprite);
    EXPECT_EQ(cue->m_volume, 1.0f);
    npc->m_sprite->Play("hold", -1, 1.0f);
    Step(10);
    EXPECT_EQ(Plays(kHold), 1);
}

}  // namespace on_screen_sfx_component_test
