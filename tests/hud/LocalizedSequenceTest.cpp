/*
 * Checks that GetLocalizedSequence swaps the title sequence for its Japanese counterpart and back
 * when the platform language changes. The same bank is written under two paths, so only the path
 * separates the title screen from the other bank. Each test plays a sequence, sets the language
 * and then calls the function. The language is global, so both tests set it to 0 at the end.
 */
#include "hud/LocalizedSequence.h"

#include <gtest/gtest.h>

#include "fixture/qzAnbWriter.h"
#include "save/SessionManager.h"
#include "qzAnimComponent.h"
#include "qzHashString.h"
#include "qzPlatform.h"
#include "support/qzRenderTestEnv.h"

namespace {
// Both title sequences have three frames of 0.1 s, so a frame index and time taken from one fit
// the other.
fixture::AnbRecipe TitleBank() {
    fixture::AnbRecipe recipe;
    recipe.images = {fixture::SolidAnbImage(8, 8, 0xff0000ff), fixture::SolidAnbImage(8, 8, 0xff00ff00)};
    recipe.sequences = {{"title", {{0, 0.1f, {}}, {1, 0.1f, {}}, {0, 0.1f, {}}}, {}},
                        {"titleJPN", {{1, 0.1f, {}}, {0, 0.1f, {}}, {1, 0.1f, {}}}, {}},
                        {"press", {{0, 0.1f, {}}}, {}}};
    return recipe;
}

class LocalizedSequenceTest : public qzRenderTestEnv {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        m_folder->Write("menus/titleScreen.anb", fixture::WriteAnb(TitleBank()));
        m_folder->Write("other.anb", fixture::WriteAnb(TitleBank()));
    }
};
}  // namespace

TEST_F(LocalizedSequenceTest, TitleLogosFollowTheLanguageKeepingFrameAndTime) {
    qzAnimComponent anim(nullptr);
    anim.SetAnb("menus/titleScreen.anb");
    anim.Play("title", -1, 1.0f);
    // 0.15 s is half way through the second frame, so a swap that restarted the sequence would
    // show up as frame 0.
    anim.Update(0.15f);
    const uint32_t frame = anim.GetFrameIndex();
    const float frameTime = anim.GetFrameTime();

    qzPlatform::Get().SetLanguage(kLanguage_JapaneseKanji);
    GetLocalizedSequence(&anim);
    EXPECT_EQ(anim.GetSequenceHash(), qzHashString("titleJPN"));
    EXPECT_EQ(anim.GetFrameIndex(), frame);
    EXPECT_EQ(anim.GetFrameTime(), frameTime);
    EXPECT_EQ(anim.GetLoopsLeft(), -1);

    qzPlatform::Get().SetLanguage(0);
    GetLocalizedSequence(&anim);
    EXPECT_EQ(anim.GetSequenceHash(), qzHashString("title"));
    EXPECT_EQ(anim.GetFrameIndex(), frame);
}

TEST_F(LocalizedSequenceTest, OtherSequencesAndBanksStayUnchanged) {
    qzPlatform::Get().SetLanguage(kLanguage_JapaneseKanji);
    qzAnimComponent press(nullptr);
    press.SetAnb("menus/titleScreen.anb");
    press.Play("press");
    GetLocalizedSequence(&press);
    EXPECT_EQ(press.GetSequenceHash(), qzHashString("press"));
    qzAnimComponent other(nullptr);
    other.SetAnb("other.anb");
    other.Play("title");
    GetLocalizedSequence(&other);
    EXPECT_EQ(other.GetSequenceHash(), qzHashString("title")) << "only the title screen's bank";
    // A null component must be accepted without a crash.
    GetLocalizedSequence(nullptr);
    qzPlatform::Get().SetLanguage(0);
}
