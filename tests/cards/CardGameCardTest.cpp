// The card sprite: its arrow answers, the deal slide's length, the card data it needs, and with the render test
// environment its faces, its arrow marks and the table's border-mode placement.
#include <gtest/gtest.h>

#include <memory>

#include "cards/CardDataManager.h"
#include "cards/CardGameCard.h"
#include "cards/CardGameManager.h"
#include "fixture/qzCardDataWriter.h"
#include "qzCardBenchFixture.h"
#include "qzRenderDevice.h"
#include "support/qzRenderTestEnv.h"
#include "support/qzSoundFixture.h"

namespace card_game_card_test {

// Builds cards straight from the card table and asks them about their arrows, their deal slide and
// their need for loaded data, on the shared card bench. The checks of faces and arrow marks need a
// render device and use the second fixture below.
class CardGameCardTest : public card_bench::CardBench {};

// Direction codes count from 1, and code n reads bit n - 1 of a card's mask. Card 5 is 1 + 4, so
// it has codes 1 and 3, up and down.
constexpr int32_t kUp = 1, kLeft = 2, kDown = 3, kRight = 4;

TEST_F(CardGameCardTest, ArrowQueriesReadTheFlagsAndTheirOpposites) {
    CardGameManager match;
    // Card 5: up and down. Card 8: right only.
    std::unique_ptr<CardGameCard> upDown(CardGameCard::Create(&match, 5, 0, 0));
    std::unique_ptr<CardGameCard> right(CardGameCard::Create(&match, 8, 1, 0));
    ASSERT_TRUE(upDown && right);
    EXPECT_TRUE(upDown->HasArrow(kUp));
    EXPECT_FALSE(upDown->HasArrow(kLeft));
    // The query reads the flag opposite to the code it is given: against left it looks at the
    // right arrow, which is the one card 8 has.
    EXPECT_TRUE(right->HasArrowAgainst(kLeft));
    EXPECT_FALSE(right->HasArrowAgainst(kRight));
    EXPECT_FALSE(right->HasArrowAgainst(kUp));
    // Against up reads the down flag.
    std::unique_ptr<CardGameCard> down(CardGameCard::Create(&match, 4, 0, 0));
    EXPECT_TRUE(down->HasArrowAgainst(kUp));
    EXPECT_FALSE(down->HasArrowAgainst(kDown));
    // A code outside 1 to 4 answers false to both questions, so a caller without a direction can
    // pass 0.
    for (int32_t code : {0, 5, -1, 9}) {
        EXPECT_FALSE(upDown->HasArrow(code)) << code;
        EXPECT_FALSE(upDown->HasArrowAgainst(code)) << code;
    }
    EXPECT_EQ(upDown->ArrowMask(), 5u);
    // A side-1 card keeps its flags: right stays right.
    EXPECT_TRUE(right->HasArrow(kRight));
    EXPECT_EQ(right->ArrowMask(), 8u);
    // Identifiers outside the card table build nothing.
    EXPECT_EQ(CardGameCard::Create(&match, 16, 0, 0), nullptr);
    // Create answers null for an id outside 0 to 15, so its result has to be checked before use.
    EXPECT_EQ(CardGameCard::Create(&match, -1, 0, 0), nullptr);
}

TEST_F(CardGameCardTest, TheDealSlideTakesItsTimeAndLessWhenFreshlyDrawn) {
    CardGameManager match;
    for (bool fresh : {false, true}) {
        std::unique_ptr<CardGameCard> card(CardGameCard::Create(&match, 3, 1, 0));
        // The flag is set before the deal state is asked for, because it decides how long the
        // slide takes.
        card->m_freshlyDrawn = fresh;
        card->m_targetSet = true;
        card->m_targetPosition = qzVec3(2.0f, 1.0f, 0.0f);
        card->RequestState(CardGameCard::kState_Deal);
        // An update of no time enters the deal state and puts the card at its starting place
        // without moving it on.
        card->Update(0.0f);
        EXPECT_FLOAT_EQ(card->GetPosition().x, 18.5f);
        EXPECT_FLOAT_EQ(card->GetPosition().y, 5.4f);
        // A freshly drawn card takes 0.6 of the usual time: 0.8 * 0.6 = 0.48.
        const float duration = fresh ? 0.48f : 0.8f;
        EXPECT_FLOAT_EQ(card->GetDealDuration(), duration);
        const float step = 0.01f;
        float elapsed = 0.0f;
        // The limit of two seconds ends the loop if the card never leaves the deal state.
        while (card->GetState() == CardGameCard::kState_Deal && elapsed < 2.0f) {
            card->Update(step);
            elapsed += step;
        }
        // The slide can end only on a whole step of 0.01, so the tolerance is one and a half
        // steps.
        EXPECT_NEAR(elapsed, duration, 0.015f) << (fresh ? "fresh" : "dealt");
        EXPECT_EQ(card->GetState(), CardGameCard::kState_Reveal);
        // The card stands exactly on its target, even when the last step runs past the end of the
        // slide.
        EXPECT_FLOAT_EQ(card->GetPosition().x, 2.0f);
        EXPECT_FLOAT_EQ(card->GetPosition().y, 1.0f);
    }
}

TEST_F(CardGameCardTest, ACardNeedsTheCardData) {
    // The bench has loaded the data, so it is released here to leave the constructor without it.
    CardDataManager::Release();
    EXPECT_DEATH(CardGameCard card(7), "m_cardData");
}

// Adds a device, sound and the card files to the render test environment. The files are written
// before the load that reads them.
class CardGameCardSpriteTest : public qzRenderTestEnv {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        ASSERT_TRUE(StartNumberedSound(*m_folder, &m_group));  // a match card plays its turn
        ASSERT_TRUE(fixture::WriteCardGameData(m_root));
        ASSERT_TRUE(CardDataManager::Load());
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp, so the card data lets go of its preloaded
        // animation before the environment ends.
        CardDataManager::Release();
        qzSoundManager::Get().Release();
        qzRenderTestEnv::TearDown();
    }

    qzSoundGroup m_group{};
};

TEST_F(CardGameCardSpriteTest, FacesMirrorSideOneAndArrowMarksAreBuiltOnce) {
    // Loading the card data has already preloaded one animation, before any card exists.
    EXPECT_EQ(CardDataManager::Get().m_preloadedAnimCount, 1);
    CardGameManager match;
    std::unique_ptr<CardGameCard> left(CardGameCard::Create(&match, 11, 0, 0));
    std::unique_ptr<CardGameCard> right(CardGameCard::Create(&match, 11, 1, 1));
    ASSERT_TRUE(left->HasSprites());
    for (const char* sequence : {"cardFrontBG", "cardFrontBGFramed", "cardBack", "cardTurn", "cardFlip", "cardflipLand",
                                 "reward", "arrows", "getGemFanfare", "bg", "bg_small"}) {
        EXPECT_TRUE(left->GetFront()->HasSequence(sequence)) << sequence;
    }
    left->Update(0.0f);
    right->Update(0.0f);
    EXPECT_FLOAT_EQ(left->GetFront()->m_scale.x, 1.0f);
    // Side 1 is mirrored by a negative width in the sprite alone. The mask stays 11, so the rules
    // see the same arrows on both sides.
    EXPECT_FLOAT_EQ(right->GetFront()->m_scale.x, -1.0f);
    EXPECT_TRUE(right->GetFront()->IsSequence("cardFrontBGFramed"));
    EXPECT_EQ(right->ArrowMask(), 11u);

    // Card 11: up, left and right.
    EXPECT_EQ(right->GetArrowMarkCount(), 0);
    right->ShowArrows();
    right->ShowArrows();
    // Card 11 is 1 + 2 + 8, three arrows. The second ShowArrows adds nothing, otherwise there
    // would be six marks.
    EXPECT_EQ(right->GetArrowMarkCount(), 3);

    // A deck-editor card shows its marks at once, on the plain face.
    std::unique_ptr<CardGameCard> editor(new CardGameCard(static_cast<qzComponent*>(nullptr), 5));
    // Card 5 has two arrows, and their marks are there without a call to ShowArrows.
    EXPECT_EQ(editor->GetArrowMarkCount(), 2);
    EXPECT_TRUE(editor->GetFront()->IsSequence("cardFrontBG"));

    left->SetGemFace(true);
    EXPECT_TRUE(left->GetFront()->IsSequence("getGemFanfare"));
    left->SetGemFace(false);
    // Leaving the gem face brings back the framed face of a match card, not the plain one of the
    // editor.
    EXPECT_TRUE(left->GetFront()->IsSequence("cardFrontBGFramed"));
}

TEST_F(CardGameCardSpriteTest, BorderModeLowersTheTable) {
    CardGameManager match;
    // The mode is read at each CellToWorld call, so one match gives both heights without being
    // built again.
    m_device->SetBorderMode(true);
    const qzVec3 lowered = match.CellToWorld(2, 2, 1);
    m_device->SetBorderMode(false);
    EXPECT_FLOAT_EQ(lowered.x, 0.0f);
    EXPECT_FLOAT_EQ(lowered.y, 0.1f - 0.75f);
    EXPECT_FLOAT_EQ(match.CellToWorld(2, 2, 1).y, 0.1f);
}

}  // namespace card_game_card_test
