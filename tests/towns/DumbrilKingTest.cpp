// The pond king on his test stage: his audience, his shop and gifts, his dances and his scenes elsewhere.
#include <cmath>
#include <algorithm>
#include <cstring>

#include "hud/HUD.h"
#include "hud/ItemInfoPopup.h"
#include "objects/MusicNote.h"
#include "player/Player.h"
#include "player/PlayerStateTable.h"
#include "save/SessionManager.h"
#include "towns/DumbrilFixture.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzSoundEvent.h"

namespace dumbril_king_test {
using dumbril_test::kKingX;
using dumbril_test::kKingY;

// Most tests set the save record first, build the stage, then request a state directly instead of
// playing up to it. A request is taken up on a later frame, so a Step stands between it and the
// check. The result is read from the king's state, his last line, the save flags and the drops in
// the scene.
class DumbrilKingTest : public DumbrilFixture {
protected:
    void SetUp() override {
        DumbrilFixture::SetUp();
        // The old watch is destroyed before the new one is made. Assigning alone would build the
        // new one while the old still lived. The input below is replaced the same way.
        m_unlocks.reset();
        m_unlocks = std::make_unique<qzUnlockWatch>(64);
        m_input.reset();
        m_input = std::make_unique<qzInput>();  // the hero files' pad map, which binds up
    }
    // A king who has not spoken gives a null pointer, which must not reach std::string, so it
    // becomes an empty string. The keys come back without the DEF_ prefix that the dialogue rows
    // carry.
    static std::string Said(const DumbrilKing* king) { return king->GetLastDialogue() ? king->GetLastDialogue() : ""; }
    // A king already risen, idle, with a hero in talking reach in front of him.
    DumbrilKing* IdleKing(Player** hero = nullptr) {
        // The chalice and the risen flag must be in the save before Build, because the king picks
        // his first state from them in the frame that Build runs.
        GiveChalices(1);
        Save().uDialogueFlags |= DumbrilKing::kRisenFlag;
        Player* added = nullptr;
        // The hero is added before the king's first frame. Six units to the right lies inside the
        // talking reach of 4.8 to 17.6.
        DumbrilKing* king = Build([&] { added = AddHero(qzVec3(kKingX + 6.0f, kKingY, 0.0f)); });
        Step();
        if (hero) *hero = added;
        return king;
    }
    // The alchemist, who has danced before, in the king's dance with its song just started.
    DumbrilKing* AlchemistDancing() {
        // The player type is saved before the stage exists, while the danced flag is added
        // afterwards with OR, so the risen flag set by IdleKing survives.
        Save().uPlayerType = PLAYERTYPE_PLAGUE;
        DumbrilKing* king = IdleKing();
        Save().uDialogueFlags |= DumbrilKing::kDancedFlag;
        // The song is started before the dance is requested, so the dance finds it playing from
        // its first frame.
        king->PlayMusic(DumbrilKing::kMusic_Alchemist);
        king->RequestState(DumbrilKing::kState_AlchemistDance);
        Step();
        return king;
    }
    // True only while the request still waits to be taken up; a number left over from an earlier
    // request doesn't count.
    static bool Requested(const Player* hero, int32_t state) {
        return hero->m_stateMachine.m_requestPending && hero->m_stateMachine.m_requestedState == state;
    }
    // Frames on which the beat flag was up, as song times, over the seconds played.
    std::vector<float> BeatTimes(DumbrilKing* king, float seconds) {
        std::vector<float> times;
        const int frames = int(seconds / kStep + 0.5f);
        for (int i = 0; i < frames; ++i) {
            Play(kStep);
            if (king->m_beat) times.push_back(king->m_songTime);
        }
        return times;
    }
};

TEST_F(DumbrilKingTest, TheFirstStateFollowsTheChalicesTheRiseAndTheDeathTally) {
    struct Case {
        const char* what;
        int chalices;
        uint32_t flags;
        int32_t previous;
        int32_t state;
        const char* said;
    };
    // The first row has the risen flag but no chalice, which shows that the chalice is decisive:
    // without one he stays away even if he rose before. The last row differs from the third only
    // in the previous game state.
    const Case cases[] = {
        {"no chalice: the pond stays empty", 0, DumbrilKing::kRisenFlag, GAMESTATE_VILLAGE, DumbrilKing::kState_Absent, ""},
        {"a chalice, never risen", 1, 0, GAMESTATE_VILLAGE, DumbrilKing::kState_RiseDelay, ""},
        {"risen before", 1, DumbrilKing::kRisenFlag, GAMESTATE_VILLAGE, DumbrilKing::kState_Idle, ""},
        {"back from the tally", 1, DumbrilKing::kRisenFlag, DumbrilKing::kPreviousStateDeathTally, DumbrilKing::kState_StaySafe,
         "NPC_dumbrilKing_StaySafe_1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteStage();
        // The whole record is reset before the chalices are given, because GiveChalices only adds
        // bits and would keep those of the case before.
        Save() = SaveSlotRecord();
        GiveChalices(c.chalices);
        Save().uDialogueFlags = c.flags;
        // This has to be set before Build, as the king reads where the player came from when he
        // chooses his first state. The fixture restores the old value at the end.
        qzWorldManager::s_previousState = c.previous;
        DumbrilKing* king = Build();
        ASSERT_NE(king, nullptr);
        Step(2);
        EXPECT_EQ(king->GetState(), c.state);
        EXPECT_EQ(Said(king), c.said);
        if (c.state == DumbrilKing::kState_Absent) {
            // The absence must last, not just be the state he starts in, so two more seconds'
            // worth of frames would still have to leave him hidden at the usual frame rate.
            Step(120);
            EXPECT_EQ(king->GetState(), DumbrilKing::kState_Absent);
            EXPECT_FALSE(king->m_anim->m_visible);
            EXPECT_EQ(king->GetChorus(0)->GetState(), DumbrilChorus::kState_Hidden) << "the chorus does not stir";
        }
    }
}

TEST_F(DumbrilKingTest, TheFirstVisitRisesOverFiveAndAHalfSecondsThenIdles) {
    GiveChalices(1);
    DumbrilKing* king = Build();
    // The visit starts in the rise delay, so the test waits for the rise itself before it counts
    // frames.
    ASSERT_TRUE(RunUntil([&] { return king->GetState() == DumbrilKing::kState_Rising; }, 60));
    // He starts kRiseDepth below his place. The slack allows for movement in the frame that began
    // the rise.
    EXPECT_NEAR(king->GetPosition().y, kKingY - DumbrilKing::kRiseDepth, 0.5f);
    EXPECT_EQ(king->GetChorus(0)->GetState(), DumbrilChorus::kState_TreeWait);
    int frames = 0;
    while (king->GetState() == DumbrilKing::kState_Rising && frames < 600) Step(), ++frames;
    EXPECT_NEAR(frames * kStep, DumbrilKing::kRiseTime, 2.0f * kStep);
    EXPECT_EQ(king->GetState(), DumbrilKing::kState_Idle);
    EXPECT_FLOAT_EQ(king->GetPosition().y, kKingY);
    // The rise leaves this flag in the save, and it is what sends him straight to idle on the next
    // visit; IdleKing sets it by hand for that reason.
    EXPECT_TRUE(Save().uDialogueFlags & DumbrilKing::kRisenFlag);
}

TEST_F(DumbrilKingTest, OnlyTheFirstHeroInReachInFrontOfHimStartsTheTalk) {
    struct Case {
        float dx, dy;
        bool talks;
    };
    // Just inside and just outside each bound (4.8 < dx < 17.6, dy < 1.6), and behind him.
    const Case cases[] = {{6.0f, 0.0f, true},     {4.85f, 1.55f, true}, {17.55f, 0.0f, true}, {4.75f, 0.0f, false},
                          {17.65f, 0.0f, false}, {6.0f, 1.65f, false}, {-6.0f, 0.0f, false}};
    Player* hero = nullptr;
    DumbrilKing* king = IdleKing(&hero);
    ASSERT_EQ(king->GetState(), DumbrilKing::kState_Idle);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        // The offset is taken from the king's current position, and the press comes before the
        // step so that the same frame sees both.
        hero->SetPosition(king->GetPosition() + qzVec3(c.dx, c.dy, 0.0f));
        PressUp(hero);
        Step();
        // Comparing the two truths checks both directions: an offset of 4.85 must start the talk
        // and one of 4.75 must not.
        EXPECT_EQ(king->GetState() == DumbrilKing::kState_Talking, c.talks);
        // A talk started by this case is ended and the king sent back to idle, or the next case
        // would find him already talking.
        king->RequestState(DumbrilKing::kState_Idle);
        DialogueManager::Get().SkipToEnd();
        Step(2);
    }
}

TEST_F(DumbrilKingTest, TheOpeningLineFollowsTheDanceAndThePandemoniumFlags) {
    struct Case {
        const char* what;
        uint32_t type, flags, weapons;
        const char* key;
    };
    // The gift line needs three things at once: the alchemist, the 0x1000 bit and no pandemonium
    // flag. Each of the last two rows takes away one of them and falls back to the line for
    // someone who has danced.
    const Case cases[] = {
        {"first meeting", PLAYERTYPE_TOLVIN, 0, 0, "NPC_dumbrilKing_01"},
        {"danced before", PLAYERTYPE_TOLVIN, DumbrilKing::kDancedFlag, 0, "NPC_dumbrilKing_01-1"},
        {"the alchemist who may have the gift", PLAYERTYPE_PLAGUE, DumbrilKing::kDancedFlag, 0x1000, "Pandemonium_Dumbril_01"},
        {"the alchemist without the bit", PLAYERTYPE_PLAGUE, DumbrilKing::kDancedFlag, 0, "NPC_dumbrilKing_01-1"},
        {"the alchemist with the gift", PLAYERTYPE_PLAGUE, DumbrilKing::kDancedFlag | DumbrilKing::kPandemoniumFlag, 0x1000,
         "NPC_dumbrilKing_01-1"},
    };
    DumbrilKing* king = IdleKing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Save().uPlayerType = c.type;
        // The flags are assigned, not added, so nothing remains from the previous case. The risen
        // flag and chalice bit 11 are put back each time.
        Save().uDialogueFlags = c.flags | DumbrilKing::kRisenFlag;
        Save().uSubWeaponCollected = c.weapons | (1u << 11);
        king->RequestState(DumbrilKing::kState_Talking);
        Step();
        EXPECT_EQ(Said(king), c.key);
        // Some of these rows carry cues such as TriggerShop or Dance. The trigger is cleared
        // before the line is ended, so that no shop or dance starts between two cases.
        DialogueManager::Get().ClearTrigger();
        king->m_stateMachine.RequestState(DumbrilKing::kState_Idle);
        DialogueManager::Get().SkipToEnd();
        Step(2);
    }
}

TEST_F(DumbrilKingTest, FishingWhileHeIdlesMakesHimScoldUntilTheTalkEnds) {
    DumbrilKing* king = IdleKing();
    EXPECT_TRUE(king->IsIdleForInteraction());
    king->RequestState(DumbrilKing::kState_Annoyed);
    ASSERT_TRUE(RunUntil([&] { return king->GetState() == DumbrilKing::kState_Scolding; }, 60));
    EXPECT_EQ(Said(king), "NPC_dumbrilKing_Mad_1");
    // The camera is updated by hand before each look at its strongest shake, so the reading
    // reflects what the king has just started or stopped.
    m_camera->Update(kStep);
    const qzCameraShake* shake = m_camera->GetStrongestShake();
    ASSERT_NE(shake, nullptr);
    // The shake has no end of its own: it runs until cleared, so it must still be there after 120
    // frames and be gone once the scolding is over.
    EXPECT_TRUE(shake->IsUntilCleared());
    Step(120);
    m_camera->Update(kStep);
    EXPECT_NE(m_camera->GetStrongestShake(), nullptr) << "it lasts";
    FinishDialogue();
    Step();
    m_camera->Update(kStep);
    EXPECT_EQ(king->GetState(), DumbrilKing::kState_Idle);
    EXPECT_EQ(m_camera->GetStrongestShake(), nullptr);
    // During a talk or a dance he is not idle for the haul.
    king->RequestState(DumbrilKing::kState_Talking);
    Step();
    EXPECT_FALSE(king->IsIdleForInteraction());
    // The dance is requested before the line is ended, so he goes from the talk into the dance
    // with no idle stretch in between.
    king->RequestState(DumbrilKing::kState_DanceLift);
    DialogueManager::Get().SkipToEnd();
    Step();
    EXPECT_FALSE(king->IsIdleForInteraction());
}

TEST_F(DumbrilKingTest, OneHeroDyingInHisStageTakesTheOtherAndNeitherDropsMoney) {
    Player* first = nullptr;
    Player* second = nullptr;
    // IdleKing adds a single hero, so the save is prepared by hand here and both heroes, with the
    // player count of two, are in place before the king's first frame.
    GiveChalices(1);
    Save().uDialogueFlags |= DumbrilKing::kRisenFlag;
    Build([&] {
        first = AddHero(qzVec3(kKingX + 6.0f, kKingY, 0.0f), 0);
        second = AddHero(qzVec3(kKingX + 9.0f, kKingY, 0.0f), 1);
        SessionManager::Get()->SetPlayerCount(2);
    });
    EXPECT_EQ(first->m_noMoneyDrop, 1) << "his stage keeps the heroes' money";
    Step();
    // Checked first with both alive, so that the request seen below can only come from the other
    // hero's death.
    EXPECT_FALSE(Requested(second, Player::kStateDeathHit));
    // The state is written directly, with no fall played out; the king has only to notice it on
    // the next frame.
    first->m_stateMachine.m_state = Player::kStateDeathPit;
    Step();
    EXPECT_TRUE(Requested(second, Player::kStateDeathHit));
    EXPECT_EQ(second->m_combat.m_health, 0.0f);
}

// ---- shop and gifts ----

TEST_F(DumbrilKingTest, ClosingTheShopWithoutBuyingGetsHisRegretThenIdle) {
    DumbrilKing* king = IdleKing();
    // The shop is swapped before the shopping state is requested, since UseTestShop deletes the
    // old one and the king must not be working with it.
    dumbril_test::TestShop* shop = UseTestShop(king);
    king->RequestState(DumbrilKing::kState_Shopping);
    // Opened before the next step, so the shopping state doesn't meet a closed shop in its first
    // frame and take the visit for finished.
    shop->SetOpen(true);
    Step(3);
    EXPECT_EQ(king->GetState(), DumbrilKing::kState_Shopping);
    shop->SetOpen(false);
    Step(2);
    EXPECT_EQ(king->GetState(), DumbrilKing::kState_NothingBought);
    EXPECT_EQ(Said(king), "NPC_dumbrilKing_08");
    FinishDialogue();
    Step();
    EXPECT_EQ(king->GetState(), DumbrilKing::kState_Idle);
}

TEST_F(DumbrilKingTest, TheFirstPurchaseEverInvitesToADanceALaterOneGoesStraightToTheDrops) {
    struct Case {
        const char* what;
        uint32_t flags;
        int32_t next;
    };
    for (const Case& c : {Case{"never danced", 0u, DumbrilKing::kState_DanceInvitation},
                          Case{"danced before", DumbrilKing::kDancedFlag, DumbrilKing::kState_SpitWindUp}}) {
        SCOPED_TRACE(c.what);
        m_heroes.clear();
        DeleteStage();
        Save() = SaveSlotRecord();
        Player* hero = nullptr;
        DumbrilKing* king = IdleKing(&hero);
        // Added after IdleKing, which sets up the save for a hero who has met the king but not
        // danced.
        Save().uDialogueFlags |= c.flags;
        dumbril_test::TestShop* shop = UseTestShop(king);
        king->RequestState(DumbrilKing::kState_Shopping);
        shop->SetOpen(true);
        Step(2);
        // The flag is read while the shop is open and before the sale: with one empty chalice, a
        // single purchase fills what there is.
        EXPECT_TRUE(shop->m_closeAfterPurchase) << "one empty chalice: one ichor";
        // Sell records the item and raises the purchase count but leaves the shop open; the king
        // picks the sale up on the next frame and sets the item back to 0.
        shop->Sell(47);
        Step();
        EXPECT_EQ(shop->GetPurchasedItem(), 0) << "the king took it, the shop hands nothing over";
        shop->SetOpen(false);
        Step(2);
        // With the same purchase in both cases, the danced flag alone decides whether the
        // invitation comes first or the drops do.
        EXPECT_EQ(king->GetState(), c.next);
        if (c.next == DumbrilKing::kState_DanceInvitation) {
            EXPECT_EQ(Said(king), "NPC_dumbrilKing_09");
            FinishDialogue();
            Step();
            EXPECT_EQ(king->GetState(), DumbrilKing::kState_DanceLift);
            EXPECT_EQ(king->m_askedToDance, 1);
        } else {
            // The wind-up comes before the spit, so the test waits for it to pass; the drop
            // appears a frame after the spit state begins.
            ASSERT_TRUE(RunUntil([&] { return king->GetState() == DumbrilKing::kState_Spit; }, 90));
            Step();
            ASSERT_EQ(Drops().size(), 1u);
            EXPECT_EQ(Drops()[0]->m_item, 47);
            // Request 40 comes when the drop leaves the king. The drop itself asks for 41 when it
            // lands, as the chorus tests check.
            EXPECT_TRUE(Requested(hero, 40)) << "the hero holds up an empty item for it";
        }
    }
}

TEST_F(DumbrilKingTest, TwoChalicesAndTwoIchorsGiveTwoDropsASecondApart) {
    Player* hero = nullptr;
    // Bit 12 is the second chalice; IdleKing adds bit 11 with OR, so both are owned.
    Save().uSubWeaponCollected |= 1u << 12;
    DumbrilKing* king = IdleKing(&hero);
    Save().uDialogueFlags |= DumbrilKing::kDancedFlag;
    dumbril_test::TestShop* shop = UseTestShop(king);
    king->RequestState(DumbrilKing::kState_Shopping);
    shop->SetOpen(true);
    Step(2);
    EXPECT_FALSE(shop->m_closeAfterPurchase) << "two empty chalices";
    // The close flag follows the purchases: false before the first, false after it, and true once
    // the second has been taken. Each sale needs its own step, because a second Sell would
    // overwrite the item of the first.
    shop->Sell(47);
    Step();
    EXPECT_FALSE(shop->m_closeAfterPurchase);
    shop->Sell(49);
    Step();
    EXPECT_TRUE(shop->m_closeAfterPurchase) << "both chalices bought for";
    shop->SetOpen(false);
    ASSERT_TRUE(RunUntil([&] { return king->GetState() == DumbrilKing::kState_Spit; }, 120));
    // The two lists run side by side: the frame at which a drop was first seen, and its item.
    // Drops are told apart by item, which works because 47 and 49 differ and is not upset when the
    // first one is removed.
    std::vector<int> spitFrames;
    std::vector<int32_t> items;
    for (int frame = 0; frame < 300 && king->GetState() != DumbrilKing::kState_AfterGift; ++frame) {
        for (IchorDrop* drop : Drops()) {
            bool known = false;
            for (int32_t item : items) known = known || item == drop->m_item;
            if (!known) items.push_back(drop->m_item), spitFrames.push_back(frame);
        }
        Step();
    }
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], 47);
    EXPECT_EQ(items[1], 49);
    EXPECT_NEAR((spitFrames[1] - spitFrames[0]) * kStep, 1.0f, 3.0f * kStep);
    // The queue holds two: a third purchase in one opening is dropped.
    king->m_giftCount = 0;
    king->QueueGift(1);
    king->QueueGift(2);
    king->QueueGift(3);
    EXPECT_EQ(king->m_giftCount, 2);
    EXPECT_EQ(king->m_giftItems[1], 2);
}

TEST_F(DumbrilKingTest, TheGiftTalkEndsInTheAcolyteFeatAndAMapEvent) {
    DumbrilKing* king = IdleKing();
    king->RequestState(DumbrilKing::kState_AfterGift);
    Step();
    EXPECT_EQ(Said(king), "NPC_dumbrilKing_06");
    // The feat must wait for the end of the talk, so it is checked before the line is finished as
    // well as after.
    EXPECT_TRUE(Unlocked().empty());
    FinishDialogue();
    Step(40);
    EXPECT_EQ(king->GetState(), DumbrilKing::kState_Idle);
    // Asserted, not just expected, because back() on an empty list is undefined.
    ASSERT_FALSE(Unlocked().empty());
    EXPECT_EQ(Unlocked().back(), uint32_t(DumbrilKing::kAchievementAcolyte));
    EXPECT_EQ(SessionManager::Get()->m_mapEventKind, DumbrilKing::kMapEventGift);
    EXPECT_EQ(SessionManager::Get()->m_mapEventState, GAMESTATE_DUMBRIL_KING);
}

TEST_F(DumbrilKingTest, TheAlchemistsPandemoniumGiftIsFourDropsOfWhichOnlyTheFirstIsReal) {
    // All three save fields are set before the stage is built. IdleKing then only adds to them, so
    // the risen flag and chalice 11 join the danced flag and the 0x1000 bit.
    Save().uPlayerType = PLAYERTYPE_PLAGUE;
    Save().uDialogueFlags = DumbrilKing::kDancedFlag;
    Save().uSubWeaponCollected = 0x1000;
    Player* hero = nullptr;
    DumbrilKing* king = IdleKing(&hero);
    HUD hud(nullptr, kHudModePlague, true, 0);
    m_env->m_pHud[0] = &hud;
    // Locals are destroyed in reverse order, so this clears the stage's pointer before the HUD
    // itself goes. It also does so when an ASSERT leaves the test early.
    struct HudRelease {
        tqEnv* env;
        ~HudRelease() { env->m_pHud[0] = nullptr; }  // the stack's HUD is not the stage's to delete
    } release{m_env.get()};
    king->RequestState(DumbrilKing::kState_Talking);
    Step();
    ASSERT_EQ(Said(king), "Pandemonium_Dumbril_01");
    FinishDialogue();
    ASSERT_TRUE(RunUntil([&] { return king->GetState() == DumbrilKing::kState_Spit; }, 120));
    int real = 0, decoys = 0;
    // A drop is in flight for many frames, so the ones already counted are remembered by pointer.
    std::vector<IchorDrop*> seen;
    for (int frame = 0; frame < 300 && king->GetState() == DumbrilKing::kState_Spit; ++frame) {
        for (IchorDrop* drop : Drops()) {
            if (std::find(seen.begin(), seen.end(), drop) != seen.end()) continue;
            seen.push_back(drop);
            EXPECT_EQ(drop->m_item, DumbrilKing::kPandemoniumItem);
            (drop->m_decoy ? decoys : real) += 1;
        }
        Step();
    }
    EXPECT_EQ(real, 1);
    // The decoys carry the same item as the real drop, so the flag on the drop is what tells them
    // apart.
    EXPECT_EQ(decoys, 3);
    ASSERT_EQ(king->GetState(), DumbrilKing::kState_AfterGift);
    ASSERT_NE(hud.m_pItemInfo, nullptr) << "the gift's item popup";
    EXPECT_EQ(hud.m_pItemInfo->m_itemType, DumbrilKing::kPandemoniumItem);
    EXPECT_TRUE(Save().uDialogueFlags & DumbrilKing::kPandemoniumFlag);
    EXPECT_FALSE(hero->m_inputEnabled);
    // The lock is bracketed: still on after 50 frames, off after 65, with the king back at idle by
    // then.
    Step(50);
    EXPECT_FALSE(hero->m_inputEnabled) << "input stays off for a second";
    Step(15);
    EXPECT_TRUE(hero->m_inputEnabled);
    EXPECT_EQ(king->GetState(), DumbrilKing::kState_Idle);
}

// ---- dances ----

TEST_F(DumbrilKingTest, TheSongDanceCountsBeatsOfThreeTenthsAndChangesMovesOnlyOnThem) {
    DumbrilKing* king = IdleKing();
    king->RequestState(DumbrilKing::kState_SongDance);
    Step();
    ASSERT_EQ(king->GetState(), DumbrilKing::kState_SongDance);
    ASSERT_NE(king->m_music.Get(), nullptr);
    EXPECT_EQ(king->m_music->GetEventId(), DumbrilKing::kMusic_Dance);
    EXPECT_TRUE(Save().uDialogueFlags & DumbrilKing::kDancedFlag) << "set at once";
    int32_t move = king->m_move;
    int changesOffBeat = 0;
    std::vector<float> beats;
    // Twelve seconds are played one frame at a time, so that no beat or change of move falls
    // between two looks.
    for (int i = 0; i < int(12.0f / kStep); ++i) {
        // Play moves the music clock before it steps; Step alone would leave the song time
        // standing still. With a length of kStep it comes to exactly one frame, as int(1 + 0.5) is
        // 1.
        Play(kStep);
        if (king->m_beat) beats.push_back(king->m_songTime);
        // Moves 10 and 11 are left out of the count, so they may begin between beats; a change to
        // another move must fall on one.
        if (king->m_move != move && !king->m_beat && king->m_move != 10 && king->m_move != 11) ++changesOffBeat;
        move = king->m_move;
    }
    // Twelve seconds at 0.3 s would hold about 40 beats, so more than 30 leaves room for the
    // nudges and makes sure the loop below has something to check.
    ASSERT_GT(beats.size(), 30u);
    // Within a window the nudge holds and the beats come every 0.3 s.
    for (size_t i = 1; i < beats.size(); ++i) {
        // Only pairs with both beats inside one window are compared. The gap across a window's
        // edge may differ from 0.3 s, because the nudge changes there.
        const bool sameWindow = (beats[i - 1] > 0.5f && beats[i] < 3.0f) || (beats[i - 1] > 4.1f && beats[i] < 6.5f);
        if (sameWindow) {
            EXPECT_NEAR(beats[i] - beats[i - 1], 0.3f, 0.02f) << beats[i];
        }
    }
    EXPECT_EQ(changesOffBeat, 0);
}

TEST_F(DumbrilKingTest, TheSongDanceEndsInTheFarewellWhenTheMusicStopsAndRunsOnThePartyRapUnderItsCode) {
    DumbrilKing* king = IdleKing();
    // The name code is set before the dance is requested, since it decides which song the dance
    // starts.
    SessionManager::Get()->SetNameCode(DumbrilKing::kNameCodePartyRap, true);
    king->RequestState(DumbrilKing::kState_SongDance);
    Play(2.0f);
    ASSERT_NE(king->m_music.Get(), nullptr);
    EXPECT_EQ(king->m_music->GetEventId(), DumbrilKing::kMusic_PartyRap);
    king->m_music->Release();  // the song ends
    Step();
    EXPECT_EQ(king->GetState(), DumbrilKing::kState_DanceFarewell);
    EXPECT_EQ(Said(king), "NPC_dumbrilKing_07");
    // The session is shared, so the code is switched off again to keep it from later tests.
    SessionManager::Get()->SetNameCode(DumbrilKing::kNameCodePartyRap, false);
}

TEST_F(DumbrilKingTest, TheAlchemistsDanceCountsBeatsOfFourTenthsAndForcesMovesOnlyInItsWindows) {
    DumbrilKing* king = AlchemistDancing();
    std::vector<float> beats, offBeatChanges;
    int32_t move = king->m_move;
    // Twenty-seven seconds reach past the end of the last forced window checked here, at 26.05.
    for (int i = 0; i < int(27.0f / kStep); ++i) {
        Play(kStep);
        if (king->m_beat) beats.push_back(king->m_songTime);
        // Times are kept instead of a count, so that each change can be placed inside or outside
        // the window.
        if (king->m_move != move && !king->m_beat) offBeatChanges.push_back(king->m_songTime);
        move = king->m_move;
    }
    ASSERT_GT(beats.size(), 20u);
    for (size_t i = 1; i < beats.size(); ++i) {
        if (beats[i - 1] > 0.5f && beats[i] < 18.5f) {
            EXPECT_NEAR(beats[i] - beats[i - 1], 0.4f, 0.02f) << beats[i];
        }
    }
    // Without a single off-beat change the loop below would check nothing and pass.
    EXPECT_FALSE(offBeatChanges.empty()) << "the plunge is forced";
    for (float t : offBeatChanges) {
        EXPECT_GE(t, 20.0f);
        EXPECT_LT(t, 26.05f);
    }
}

TEST_F(DumbrilKingTest, TheAlchemistsMovesPlungeSwayAndWiggleInTheirWindows) {
    DumbrilKing* king = AlchemistDancing();
    struct Sample {
        float t, x, y, depth;
        bool wiggle, spit;
    };
    std::vector<Sample> samples;
    // The whole dance is recorded first and judged afterwards. The state check ends the loop if he
    // leaves the dance early, and the assert on the last time then catches it.
    while (king->m_songTime < 61.4f && king->GetState() == DumbrilKing::kState_AlchemistDance) {
        Play(kStep);
        samples.push_back({king->m_songTime, king->GetPosition().x, king->GetPosition().y,
                           king->m_anim->m_sprite.m_depthBias, king->m_anim->IsSequence("danceWiggle"),
                           king->m_anim->IsSequence("spit")});
    }
    ASSERT_GT(samples.back().t, 61.0f);
    const float homeY = king->m_home.y;
    // Turns a fraction into a depth between the two limits: 0 gives kDepthHigh, 1 gives kDepthLow,
    // and 0.75 lies three quarters of the way towards kDepthLow.
    auto depth = [](float x) { return DumbrilKing::kDepthHigh + (DumbrilKing::kDepthLow - DumbrilKing::kDepthHigh) * x; };
    auto in = [](float d, const std::vector<float>& allowed) {
        return std::any_of(allowed.begin(), allowed.end(), [d](float a) { return std::fabs(d - a) < 1e-3f; });
    };
    struct Window {
        const char* name;
        float from, to;
        std::vector<float> depths;  // every depth the move may take
        bool wiggles, spits, sideSteps;
    };
    // An empty list of depths, as for the spit steps, means no particular depth is asked for, only
    // that it doesn't change during the window.
    const Window windows[] = {
        {"spit steps", 29.8f, 32.3f, {}, false, true, true},
        {"sway", 39.8f, 42.6f, {depth(0.75f), depth(0.2f)}, true, false, false},
        {"wiggle", 43.2f, 45.8f, {depth(0.0f)}, true, false, false},
        {"wiggle then sway", 47.0f, 52.1f, {depth(0.5f), depth(0.25f)}, true, false, false},
        {"side-steps", 52.7f, 58.6f, {depth(0.5f), depth(0.25f), depth(0.75f)}, true, false, true},
        {"half-beat wiggle", 59.2f, 61.4f, {depth(0.0f)}, true, false, false},
    };
    for (const Window& w : windows) {
        bool wiggled = false, spat = false, left = false, right = false;
        std::vector<float> depthsSeen;
        // Reset for every window, so the first sample inside has no predecessor and a move made
        // between windows isn't taken for a side-step.
        const Sample* previous = nullptr;
        for (const Sample& s : samples) {
            if (s.t < w.from || s.t > w.to) continue;
            wiggled |= s.wiggle;
            spat |= s.spit;
            if (w.depths.size() > 0) {
                EXPECT_TRUE(in(s.depth, w.depths)) << w.name << " at " << s.t << ": " << s.depth;
            }
            // Collects the distinct depths, equal within a thousandth, to show that every listed
            // one is used: the sway must show two, not stay at one allowed depth.
            if (!in(s.depth, depthsSeen)) depthsSeen.push_back(s.depth);
            if (previous && w.sideSteps && s.x != previous->x) {
                // A change of x must be one whole side-step of 1.6 within a single frame; a glide
                // would give smaller differences and fail.
                EXPECT_NEAR(std::fabs(s.x - previous->x), 1.6f, 1e-3f) << w.name << " at " << s.t;
                (s.x < previous->x ? left : right) = true;
            }
            previous = &s;
        }
        EXPECT_EQ(wiggled, w.wiggles) << w.name;
        EXPECT_EQ(spat, w.spits) << w.name;
        EXPECT_EQ(depthsSeen.size(), std::max<size_t>(w.depths.size(), 1u)) << w.name << ": each depth is taken";
        if (w.sideSteps) {
            EXPECT_TRUE(left && right) << w.name;
        }
    }
    // The plunge: from 8 below his home, down to the pond's near depth in four steps, a rise of 3.2 and the drop home.
    auto at = [&](float t) {
        // Gives the first sample at or after t. It is dereferenced unchecked, which holds because
        // the recording is known to pass 61 s and the times asked for end at 26.1.
        return *std::find_if(samples.begin(), samples.end(), [t](const Sample& s) { return s.t >= t; });
    };
    EXPECT_NEAR(at(22.1f).y, homeY - 8.0f, 1e-3f);
    EXPECT_NEAR(at(23.3f).y, homeY, 1e-3f);
    EXPECT_NEAR(at(23.3f).depth, DumbrilKing::kDepthLow, 1e-3f);
    // Sampled shortly before the drop home, when he must be within 0.2 of the full rise of 3.2.
    EXPECT_GT(at(25.85f).y, homeY + 3.0f);
    EXPECT_GT(at(25.85f).depth, 10.5f) << "the rise takes him back to the far depth";
    EXPECT_NEAR(at(26.1f).y, homeY, 1e-3f);
    EXPECT_NEAR(at(26.1f).depth, DumbrilKing::kDepthHigh, 1e-3f);
}

TEST_F(DumbrilKingTest, TheAlchemistsFormationsMakeTheirJumpers) {
    Save().uPlayerType = PLAYERTYPE_PLAGUE;
    DumbrilKing* king = IdleKing();
    // Pairs of formation number and the jumpers it adds. Formation 2 adds none, which is a valid
    // result and not an omission.
    const std::pair<int32_t, int> cases[] = {{1, 72}, {2, 0}, {3, 32}, {4, 14}, {7, 14}, {8, 56}, {9, 56}, {10, 20},
                                             {11, 16}, {12, 1}};
    for (const auto& [formation, jumpers] : cases) {
        // Jumpers of earlier formations are still there, as no frame runs between the cases, so
        // the difference is what counts.
        const int before = king->CountJumpers();
        king->IssueAlchemistFormation(formation);
        EXPECT_EQ(king->CountJumpers() - before, jumpers) << "formation " << formation;
    }
}

TEST_F(DumbrilKingTest, AChorusLineIsSixteenJumpersThatGoWhenTheyLand) {
    DumbrilKing* king = IdleKing();
    const int before = king->CountJumpers();
    king->SpawnChorusLine(1.5f, 5.0f, 0.8f, -10.56f, 28.0f, 0.1f, 4.0f, true, 1);
    EXPECT_EQ(king->CountJumpers() - before, 16);
    // The chorus is ticked once by hand to start the line; after that the test only steps frames
    // until the count is back to what it was before.
    king->TickChorus(true);
    ASSERT_TRUE(RunUntil([&] { return king->CountJumpers() == before; }, 600)) << "each leaps once and is gone";
}

TEST_F(DumbrilKingTest, TheAlchemistsFirstDanceEndsInHisTalkWithoutGifts) {
    Save().uPlayerType = PLAYERTYPE_PLAGUE;
    DumbrilKing* king = IdleKing();
    king->PlayMusic(DumbrilKing::kMusic_Alchemist);
    // Marks this as the first dance. The danced flag is left unset in the save, unlike in
    // AlchemistDancing, so the last check can show that leaving the dance sets it.
    king->m_firstDance = 1;
    king->RequestState(DumbrilKing::kState_AlchemistDance);
    Step();
    // Releasing the music ends the song, and the dance ends with it, without playing it through.
    king->m_music->Release();
    Step();
    EXPECT_EQ(king->GetState(), DumbrilKing::kState_Talking);
    EXPECT_EQ(Said(king), "NPC_dumbrilKing_03-2");
    EXPECT_TRUE(Drops().empty());
    EXPECT_TRUE(Save().uDialogueFlags & DumbrilKing::kDancedFlag) << "leaving the dance marks it";
}

// ---- scenes in other stages ----

TEST_F(DumbrilKingTest, AReaperWithoutTheAcolyteSeesHimKneelRiseAndWait) {
    // Another game state, set before Build, makes the king choose a scene there instead of his
    // pond states.
    qzWorldManager::s_currentState = GAMESTATE_PLAINS;
    Save().uPlayerType = PLAYERTYPE_VOROZER;
    DumbrilKing* king = Build();
    Step();
    EXPECT_EQ(king->GetState(), DumbrilKing::kState_AcolyteScene);
    // The time is cumulative: he kneels at about 1.3 s, rises at about 2.6 s, and at about 5.6 s
    // is still in the scene, having given nothing.
    Step(int(1.3f / kStep));
    EXPECT_TRUE(king->m_anim->IsSequence("kneel"));
    Step(int(1.3f / kStep));
    EXPECT_TRUE(king->m_anim->IsSequence("rise"));
    Step(int(3.0f / kStep));
    EXPECT_EQ(king->GetState(), DumbrilKing::kState_AcolyteScene);
    EXPECT_TRUE(Drops().empty());
}

TEST_F(DumbrilKingTest, BandNotesComeInFoursAfterFiveSeconds) {
    qzWorldManager::s_currentState = GAMESTATE_PLAINS;
    // The bank must exist before the stage is built, because the two musicians are spawned from it
    // at once.
    WriteBank("NPCs/band.anb", fixture::StillsBank({"idle", "idleLeft", "idleRight", "music1", "music2", "music3"}));
    auto named = [&](const char* name, float x) {
        // Positions are multiplied by 10 and y is negated, the same conversion the fixture uses
        // for the king's own node.
        return Node(OBJECTTYPE_NPC, x * 10.0f, -kKingY * 10.0f,
                    {{"animResource", "NPCs/band.anb"}, {"animSequence", "idle"}, {"npcName", name}}, tqEnv::kSpawnMode_AtOnce);
    };
    DumbrilKing* king = Build(nullptr, {named("dumbrilGuy", 8.0f), named("oolong", 30.0f)});
    ASSERT_TRUE(RunUntil([&] { return king->GetState() == DumbrilKing::kState_BandDance; }, 60));
    ASSERT_NE(king->m_oolong.Get(), nullptr);
    std::vector<float> notes;
    size_t count = 0;
    for (int i = 0; i < int(9.0f / kStep); ++i) {
        Step();
        size_t now = 0;
        // Notes are counted by type among the children of the root, each match adding one.
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* e) { now += dynamic_cast<MusicNote*>(e) != nullptr; });
        // Only a rise in the count marks a new note; notes may also vanish, so the count is taken
        // afresh every frame.
        if (now > count) notes.push_back(king->m_songTime);
        count = now;
    }
    // The first five notes are due at about 5.27, 5.53, 5.80, 6.07 and 7.13 s, well within the
    // nine seconds played. The assert also guards the indexing below.
    ASSERT_GE(notes.size(), 5u);
    EXPECT_NEAR(notes[0], 5.0f + 0.26666668f, 2.0f * kStep) << "the note timer runs once the song passes 5 s";
    // Four notes: each after the previous by 0.2667 s, then a rest of 1.0667 s.
    EXPECT_NEAR(notes[1] - notes[0], 0.26666668f, 2.0f * kStep);
    EXPECT_NEAR(notes[2] - notes[1], 0.26666668f, 2.0f * kStep);
    EXPECT_NEAR(notes[3] - notes[2], 0.26666668f, 2.0f * kStep);
    EXPECT_NEAR(notes[4] - notes[3], 1.0666667f, 2.0f * kStep);
    // The level's cull may take a musician mid-song: the king reads on without him.
    king->m_oolong.Get()->Kill();
    Step();
    // The king's handle empties itself once the musician is gone, so code that uses it has to
    // check it every time.
    EXPECT_EQ(king->m_oolong.Get(), nullptr);
    Step(int(2.0f / kStep));
    EXPECT_EQ(king->GetState(), DumbrilKing::kState_BandDance);
}
}  // namespace dumbril_king_test
