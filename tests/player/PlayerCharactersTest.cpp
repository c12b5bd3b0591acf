/*
 * Checks the hero tables and the player helpers around them: palettes, colours, upgrades, relics,
 * bomb parts, stage start loadouts, labels, menu icons and the change between one and two players.
 * Much of the helpers' input is shared state, namely the active save slot, the session with its
 * name codes, the global stage state and the random generator. The tests write that state, call a
 * helper, and then check its result or the record it changed. Several tests build on values left
 * by their own earlier steps, so the order of calls inside them matters.
 */
#include <array>

#include "battle/BattleManager.h"
#include "tables/HeroInfoTable.h"
#include "heroes/PlagueBombManager.h"
#include "hud/ButtonTagScope.h"
#include "hud/InputIcon.h"
#include "hud/TiledRectAnim.h"
#include "player/PlayerFixture.h"
#include "player/PlayerLabel.h"
#include "player/PlayerUtil.h"
#include "qzRandom.h"
#include "qzTextComponent.h"

using namespace player_test;

namespace {
// A code stays on in the session until it is switched off, so tests that go on to check other
// cases call this again with false.
void Code(uint32_t code, bool on = true) { SessionManager::Get()->SetNameCode(code, on); }
}  // namespace

TEST_F(PlayerTest, CharacterTableIsTheHeroInfoTable) {
    EXPECT_EQ(&PlayerUtil::GetCharacterInfo(2), &HeroInfoTable::Get(2));
    EXPECT_EQ(&PlayerUtil::GetCharacterInfo(9), &HeroInfoTable::Get(0)) << "unknown types read row 0";
    EXPECT_EQ(PlayerUtil::GetCharacterPaletteId(3), 414);
    const struct {
        int32_t type, variant, palette;
    } rows[] = {{0, 0, 10}, {0, 1, 10}, {0, 2, 11}, {1, 1, 23}, {1, 3, 25}, {2, 0, 158}, {2, 4, 161}, {3, 5, 10}};
    // For types 0 to 2 the variant counts from 1, and 0 reads the same as 1. Type 2 starts at 158,
    // so variant 4 gives 158 + 3 = 161. Type 3 gives 10 even for variant 5.
    for (const auto& row : rows) {
        EXPECT_EQ(PlayerUtil::GetBasePaletteId(row.type, row.variant), row.palette) << row.type << "/" << row.variant;
    }
}

TEST_F(PlayerTest, PaletteFollowsArmourPlayerAndNameCodes) {
    struct Row {
        bool useNameCodes;
        int32_t playerIndex;
        uint32_t type, armour;
        uint32_t code;  // 0: none
        int32_t palette;
    };
    // The first argument decides whether codes count at all: type 0 in armour 7 with code 120
    // gives 174 when they do and the plain 203 when they do not.
    const Row rows[] = {
        {false, 1, 0, 7, 0, 599}, {false, 0, 0, 7, 0, 203},   {false, 2, 0, 1, 0, 367}, {false, 0, 0, 1, 0, 0},
        {true, 0, 0, 7, 120, 174}, {true, 0, 1, 2, 120, 250}, {false, 0, 0, 7, 120, 203},  // codes ignored
        {true, 0, 1, 5, 0, 238},  {true, 0, 1, 6, 0, 243},    {true, 0, 2, 2, 120, 405},  {true, 1, 2, 4, 0, 395},
        {true, 0, 3, 2, 120, 414}, {true, 0, 0, 3, 147, 201}, {true, 0, 1, 3, 129, 240},  // past the alchemist's codes
    };
    for (const Row& row : rows) {
        if (row.code) Code(row.code);
        EXPECT_EQ(PlayerUtil::GetPlayerPaletteId(row.useNameCodes, row.playerIndex, row.type, row.armour), row.palette)
            << "type " << row.type << " player " << row.playerIndex << " armour " << row.armour << " code " << row.code;
        // Left on, the code would also reach later rows that use codes but name none, such as type
        // 1 in armour 5.
        if (row.code) Code(row.code, false);
    }
    // The reaper's third armour depends on the player's session record; the sepia scenes keep its own palette.
    SessionManager::Get()->m_coopRecords[1].m_words[4] = 0;
    EXPECT_EQ(PlayerUtil::GetPlayerPaletteId(false, 1, 2, 3), 393);
    SessionManager::Get()->m_coopRecords[1].m_words[4] = 5;
    EXPECT_EQ(PlayerUtil::GetPlayerPaletteId(false, 1, 2, 3), 394);
    // The session word still holds 5, which gave 394 just above, so the stage state wins over the
    // record.
    qzWorldManager::s_currentState = 38;
    EXPECT_EQ(PlayerUtil::GetPlayerPaletteId(false, 1, 2, 3), 391);
}

TEST_F(PlayerTest, RandomPaletteDrawsEvenWhenTheDrawFallsThrough) {
    // A seed whose first draw in [0, 42] is 35, the value that falls through to the armour colours.
    uint32_t seed = 1;
    for (;; ++seed) {
        // A separate generator does the searching, so the shared one is not touched until it gets
        // the seed that was found.
        qzRandom probe(seed);
        if (probe.Next() % 43 == 35) break;
    }
    Code(148);
    g_random.Seed(seed);
    // 203 is the plain palette of armour 7 for player 0, so the draw of 35 gave no palette of its
    // own.
    EXPECT_EQ(PlayerUtil::GetPlayerPaletteId(true, 0, 0, 7), 203);
    // A second generator with the same seed skips one value. The two agree on the next one only if
    // the palette call drew exactly once.
    qzRandom reference(seed);
    reference.Next();
    EXPECT_EQ(g_random.Next(), reference.Next()) << "exactly one draw was taken";

    // Other draws pick from the random row: after Seed(1) the first draw is 575746804, 24 in [0, 42],
    // palette 167 + 24.
    g_random.Seed(1);
    EXPECT_EQ(PlayerUtil::GetPlayerPaletteId(true, 0, 0, 7), 191);
}

TEST_F(PlayerTest, PlayerColoursDependOnVersusMode) {
    EXPECT_EQ(PlayerUtil::GetPlayerColour(1), 0xFF00A800u);
    EXPECT_EQ(PlayerUtil::GetPlayerColour(7), 0xFF00B800u) << "past 3: the fourth colour";
    UseMode(kGameStateMode_Battle);
    // The battle mode swaps the whole set: index 1 is asked for in both modes and gets a different
    // colour.
    EXPECT_EQ(PlayerUtil::GetPlayerColour(0), 0xFF2800ACu);
    EXPECT_EQ(PlayerUtil::GetPlayerColour(1), 0xFFFC7800u);
}

TEST_F(PlayerTest, UpgradeQuestionsByHero) {
    // The bits that are required depend on the hero: 0x1f is enough for hero 1 but not for hero 2,
    // and hero 3 passes with no bits at all.
    EXPECT_TRUE(PlayerUtil::HasAllUpgradeBits(0, 0x3f));
    EXPECT_FALSE(PlayerUtil::HasAllUpgradeBits(2, 0x1f));
    EXPECT_TRUE(PlayerUtil::HasAllUpgradeBits(1, 0x1f));
    EXPECT_TRUE(PlayerUtil::HasAllUpgradeBits(3, 0));
    EXPECT_TRUE(PlayerUtil::HasFullUpgradeSet(0, 0x7));
    EXPECT_FALSE(PlayerUtil::HasFullUpgradeSet(0, 0x3));
    // Hero 1 is judged by the save's meal count and not by the mask: 0xff fails while there are no
    // meals, and 0 passes once there is one.
    EXPECT_FALSE(PlayerUtil::HasFullUpgradeSet(1, 0xff));
    slot().uMealsToServe = 1;
    EXPECT_TRUE(PlayerUtil::HasFullUpgradeSet(1, 0));
    EXPECT_TRUE(PlayerUtil::HasFullUpgradeSet(2, 0x1));
    EXPECT_EQ(PlayerUtil::CountUpgradeBits(0, 0xff), 6u) << "bits 0 to 5";
    // The mask has eight bits set, and those outside the hero's own set are left out: seven count
    // for hero 2 and none for hero 3.
    EXPECT_EQ(PlayerUtil::CountUpgradeBits(2, 0xff), 7u);
    EXPECT_EQ(PlayerUtil::CountUpgradeBits(3, 0xff), 0u);
}

TEST_F(PlayerTest, HealthMeterSizeByHero) {
    struct Row {
        uint32_t type, health, special, magic, cycles;
        uint8_t size;
    };
    // With no finished game, hero 2 has 8 plus 2 per health upgrade, 8 + 2 x 2 = 12. Hero 1 also
    // gets 2 per special upgrade, 8 + 4 + 6 = 18, and hero 0 does not, 8 + 2 x 3 = 14. One
    // finished game takes hero 2 from 12 to 91 with the same upgrades.
    const Row rows[] = {{2, 2, 0, 1, 1, 91}, {2, 2, 0, 1, 0, 12}, {1, 2, 3, 0, 0, 18}, {0, 3, 3, 3, 1, 14},
                        {2, 40, 0, 0, 1, 255}};
    for (const Row& row : rows) {
        slot().uPlayerType = row.type;
        slot().uPlayerHealthUpgrade = row.health;
        slot().uPlayerHealthSpecial = row.special;
        slot().uPlayerMagicUpgrade = row.magic;
        slot().uGameCompleteCount = row.cycles;
        EXPECT_EQ(PlayerUtil::GetHealthMeterSize(), row.size) << "type " << row.type << " health " << row.health;
    }
}

TEST_F(PlayerTest, ChalicesAndSavedSubWeapons) {
    SaveSlotRecord record;
    EXPECT_EQ(PlayerUtil::CountEmptyChalices(record), 0u);
    // Bits 11 and 12 mark the two chalices as owned, and their contents are entries 0 and 1. Entry
    // 1 is filled, so only chalice 11 counts as empty. The default record above gave 0 because no
    // chalice was owned.
    record.uSubWeaponCollected = 0x1800;
    record.rChaliceContents[1] = 4;
    EXPECT_EQ(PlayerUtil::CountEmptyChalices(record), 1u);
    slot().uSubWeaponCollected = 0x1000;  // only chalice 12
    slot().rChaliceContents[1] = 2;
    EXPECT_TRUE(PlayerUtil::HasChalice());
    EXPECT_FALSE(PlayerUtil::HasEmptyChalice()) << "chalice 11 is empty but not owned";
    slot().rChaliceContents[1] = 0;
    EXPECT_TRUE(PlayerUtil::HasEmptyChalice());

    slot().uPlayerSubWeaponCurrent = 5;
    // Player 0 reads the save slot, while the others read the session record with their own index.
    SessionManager::Get()->m_coopRecords[2].m_words[1] = 9;
    EXPECT_EQ(PlayerUtil::GetPlayerSubWeapon(0), 5);
    EXPECT_EQ(PlayerUtil::GetPlayerSubWeapon(2), 9);
    EXPECT_EQ(PlayerUtil::GetPlayerSubWeapon(7), 0) << "no such player";
    PlayerUtil::SetPlayerSubWeaponSlot(0, 3);
    PlayerUtil::SetPlayerSubWeaponSlot(1, 4);
    // An index below zero must be ignored: the save slot keeps 3 and player 1 keeps 4.
    PlayerUtil::SetPlayerSubWeaponSlot(-1, 8);
    EXPECT_EQ(slot().uPlayerSubWeaponSlotCurrent, 3u);
    EXPECT_EQ(PlayerUtil::GetPlayerSubWeaponSlot(1), 4);
}

TEST_F(PlayerTest, BombLoadoutStartsWithTheBasicPartsAndRepairsBadEntries) {
    SaveSlotRecord record;
    PlayerUtil::InitBombLoadout(record);
    EXPECT_EQ(record.rPlayerEquipment[0], 0u) << "not an alchemist slot";
    record.uPlayerType = 1;
    PlayerUtil::InitBombLoadout(record);
    // The first four entries always need a part, so each has a basic one to fall back on. The
    // fifth is the arcana and may stay 0.
    const uint32_t basic[] = {67, 79, 73, 85, 0};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(record.rPlayerEquipment[i], basic[i]) << i;

    const struct {
        uint32_t entries[5];
        uint32_t repaired[5];
    } rows[] = {
        {{67, 79, 73, 90, 0}, {67, 79, 73, 85, 0}},   // the fourth entry's range is 85 to 89; no arcana stays
        {{68, 80, 99, 85, 90}, {67, 79, 73, 85, 0}},  // not owned, out of range, unowned arcana
        {{0, 79, 73, 85, 91}, {67, 79, 73, 85, 91}},
    };
    // Granted before the rows are checked, so arcana 91 survives in the last row, while 90, which
    // this record does not own, is taken out.
    PlagueBombManager::GrantPart(91, record);
    for (const auto& row : rows) {
        for (uint32_t i = 0; i < 5; ++i) record.rPlayerEquipment[i] = row.entries[i];
        // Each entry is repaired by itself, and valid neighbours are kept. In the second row 68,
        // 80 and 99 go back to the basic parts, 85 stays, and the arcana drops to 0.
        PlayerUtil::ValidateBombLoadout(record);
        for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(record.rPlayerEquipment[i], row.repaired[i]) << "entry " << i;
    }

    // With this code on, setting up the loadout also grants arcana 90, equips it and raises the
    // recipe level to 3.
    Code(232);
    SaveSlotRecord quick;
    quick.uPlayerType = 1;
    PlayerUtil::InitBombLoadout(quick);
    EXPECT_EQ(quick.rPlayerEquipment[4], 90u);
    EXPECT_TRUE(PlagueBombManager::HasPart(90, quick));
    EXPECT_EQ(quick.uAlchemyRecipeLevel, 3u);
    Code(232, false);
}

TEST_F(PlayerTest, BombPartBitsFollowTheTableOrder) {
    EXPECT_EQ(PlagueBombManager::GetPartBit(68), 2) << "caseFloat is the third casing row";
    EXPECT_EQ(PlagueBombManager::GetPartBit(90), 1) << "the arcana share the tonic's numbering";
    EXPECT_EQ(PlagueBombManager::GetPartBit(66), -1);
    // An unknown item still gets a row, that of item 67. Only the -1 from GetPartBit tells a
    // caller that there is no such part.
    EXPECT_EQ(PlagueBombManager::FindPartRow(66).m_itemType, 67);
    SaveSlotRecord record;
    EXPECT_TRUE(PlagueBombManager::HasPart(67, record)) << "owned from the start";
    EXPECT_FALSE(PlagueBombManager::HasPart(76, record));
    PlagueBombManager::GrantPart(76, record);
    // The collected parts are kept in several words, one bit per part: part 76 is bit 5 of word 2.
    EXPECT_EQ(record.rPlayerEquipmentCollected[2], 1u << 5);
    EXPECT_EQ(PlagueBombManager::GrantPartToCurrentSave(66), -1);
    EXPECT_EQ(PlagueBombManager::GrantPartToCurrentSave(88), 3);
    EXPECT_TRUE(PlagueBombManager::HasPart(88, slot()));
}

TEST_F(PlayerTest, QuickStartLoadoutEquipsTheHeroForTheStage) {
    qzWorldManager::s_currentState = 18;
    Player* player = Make();
    // Starting from 1 shows that the loadout fills the magic itself and does not just raise its
    // maximum.
    player->m_magic = 1;
    PlayerUtil::ApplyStageStartLoadout(player, true);
    EXPECT_EQ(player->m_combat.m_maxHealth, 20.0f) << "22 asked, the health cap holds";
    EXPECT_EQ(player->m_maxMagic, 75);
    EXPECT_EQ(player->m_magic, 75);
    EXPECT_EQ(slot().uSubWeaponCollected, 0x1F7Eu);

    qzWorldManager::s_currentState = 48;
    // A value that no loadout in this test gives, so that an unwanted write would show.
    player->m_maxMagic = 40;
    PlayerUtil::ApplyStageStartLoadout(player, false);
    EXPECT_EQ(player->m_combat.m_maxHealth, 12.0f);
    EXPECT_EQ(player->m_maxMagic, 40) << "unchanged in state 48";
    EXPECT_EQ(slot().uSubWeaponCollected, 0x1F7Eu) << "without force the mask is not written";

    Code(232);
    qzWorldManager::s_currentState = 13;
    PlayerUtil::ApplyStageStartLoadout(player, true);
    EXPECT_EQ(player->m_combat.m_maxHealth, 14.0f);
    EXPECT_EQ(player->m_maxMagic, 70);
    EXPECT_EQ(slot().uPlayerMagicUpgrade, 4u);
    // The mask is replaced, not merged. All bits of 0x502 are also in 0x1F7E, so combining the two
    // would have left 0x1F7E.
    EXPECT_EQ(slot().uSubWeaponCollected, 0x502u);
    EXPECT_EQ(SessionManager::Get()->m_stageValues[0], 2);
    Code(232, false);
}

TEST_F(PlayerTest, QuickStartLoadoutForTheReaperAndTheAlchemist) {
    slot().uPlayerType = 2;
    qzWorldManager::s_currentState = 37;
    Player* reaper = Make();
    PlayerUtil::ApplyStageStartLoadout(reaper, false);
    EXPECT_EQ(reaper->m_combat.m_maxHealth, 12.0f);
    EXPECT_EQ(reaper->m_maxMagic, 50);
    EXPECT_EQ(slot().uPlayerMagicUpgrade, 1u);
    qzWorldManager::s_currentState = 30;
    // Health goes back to 8 first, so the 10 below is this stage's own result and not a remainder
    // of the 12 from state 37.
    reaper->ResetMaxHealth(8);
    PlayerUtil::ApplyStageStartLoadout(reaper, false);
    EXPECT_EQ(reaper->m_combat.m_maxHealth, 10.0f);

    // A new record drops what the reaper's loadouts wrote, so the upgrade values checked below can
    // only come from the alchemist's.
    slot() = SaveSlotRecord();
    slot().uPlayerType = 1;
    qzWorldManager::s_currentState = 17;  // tier 7
    Player* alchemist = Make();
    PlayerUtil::ApplyStageStartLoadout(alchemist, true);
    EXPECT_EQ(alchemist->m_combat.m_maxHealth, 8.0f) << "no interlude flag and no quick-start code: nothing";
    slot().uDialogueFlags = 0x80000;
    // Starting at 6 makes the 7 checked below a sign that the loadout wrote it.
    slot().uPlayerPotion = 6;
    PlayerUtil::ApplyStageStartLoadout(alchemist, true);
    EXPECT_EQ(alchemist->m_combat.m_maxHealth, 12.0f) << "8 + 2 x floor(21 / 10)";
    EXPECT_EQ(slot().uPlayerHealthUpgrade, 2u);
    EXPECT_EQ(slot().uPlayerHealthSpecial, 2u);
    EXPECT_EQ(slot().uMealsToServe, 1u);
    EXPECT_EQ(slot().uPlayerPotion, 7u);
    EXPECT_TRUE(PlagueBombManager::HasPart(98, slot()));
    EXPECT_TRUE(PlagueBombManager::HasPart(72, slot())) << "every row up to level 4";
    EXPECT_FALSE(PlagueBombManager::HasPart(92, slot())) << "arcana only from 99 on, and 92 not handed out";
}

TEST_F(PlayerTest, PlayerLabelsFrameTheirNumber) {
    fixture::StringTableRecipe strings;
    strings.rows = {"menu_player_short", "menu_pause_player"};
    strings.columns = {"English"};
    strings.cells = {{std::string("P%i")}, {std::string("Player %i (%i)")}};
    m_folder->Write("menus/labels.stb", fixture::WriteStringTable(strings));
    qzLocalizedStringTable table;
    table.Bind("menus/labels.stb");

    // The caller owns the label that is returned. It starts hidden, and ShowPlayerLabel switches
    // frame and text together.
    std::unique_ptr<PlayerLabel> versus(PlayerUtil::CreatePlayerLabel(2, &table, 10.0f, 5.0f, 1.0f));
    // The frame begins left of the given x: 10 - 1.6 = 8.4 for the short label and 10 - 4.8 = 5.2
    // for the long one.
    EXPECT_FLOAT_EQ(versus->m_pFrame->m_position.x, 8.4f);
    EXPECT_EQ(versus->m_pFrame->GetColumns(), 2u);
    EXPECT_EQ(versus->m_pFrame->GetRows(), 2u);
    EXPECT_FLOAT_EQ(versus->m_pText->m_position.y, 4.7f);
    EXPECT_FALSE(versus->m_pText->IsVisible());
    std::unique_ptr<PlayerLabel> coop(PlayerUtil::CreatePlayerLabel(0, &table, 10.0f, 5.0f, 1.0f));
    EXPECT_FLOAT_EQ(coop->m_pFrame->m_position.x, 5.2f);
    EXPECT_FLOAT_EQ(coop->m_pText->m_position.x, 10.1f);
    EXPECT_FLOAT_EQ(coop->m_pText->m_position.y, 4.5f);

    PlayerUtil::ShowPlayerLabel(true, 2, versus.get());
    EXPECT_TRUE(versus->m_pText->IsVisible());
    EXPECT_TRUE(versus->m_pFrame->IsVisible());
    // Labels show the index plus one, so index 2 reads P3. The long form takes the same number
    // twice, and index 1 fills both places with 2.
    EXPECT_STREQ(versus->m_pText->m_renderObject.GetText(), "P3");
    // Red is the lowest byte of the colour: 0xFC is 252, 0xB8 is 184, and the top byte is the
    // alpha.
    EXPECT_EQ(versus->m_pText->m_renderObject.m_colour, 0xFF00B8FCu) << "display slot 2's yellow (252, 184, 0)";
    PlayerUtil::ShowPlayerLabel(true, 1, coop.get());
    EXPECT_STREQ(coop->m_pText->m_renderObject.GetText(), "Player 2 (2)");
    PlayerUtil::ShowPlayerLabel(false, 1, coop.get());
    EXPECT_FALSE(coop->m_pText->IsVisible());
    EXPECT_FALSE(coop->m_pFrame->IsVisible());
}

TEST_F(PlayerTest, MenuInputIconsTakeThePlayer) {
    qzEntity menu(m_env, nullptr);
    auto* icon = new InputIcon();
    menu.AddComponent(icon, true);
    // Set after the icon was made, so finding skin 3 below shows that assigning the player also
    // picks the skin again.
    InputIcon::s_familyOverride = 3;
    PlayerUtil::SetMenuInputIconsPlayer(&menu, 1);
    EXPECT_EQ(icon->m_playerIndex, 1);
    EXPECT_EQ(icon->m_skin, 3);
    // The override is static and would otherwise carry over into other tests.
    InputIcon::s_familyOverride = InputIcon::kAutomaticFamily;
}

TEST_F(PlayerTest, MenuTextTagsTakeThePlayer) {
    // Declared before the text, so it is destroyed after it.
    ButtonTagScope tags;
    qzTextComponent text;
    text.Setup(nullptr, "fonts/pressStart_8.fnt", "<b action=buttonA/> or <b action=buttonB/>", 0xFFFFFFFFu, 0,
               qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, qzTextBox{});
    // The text is updated once before its tags are looked up. Both button tags then belong to
    // player 0 until the call below.
    text.Update(0.0f);
    ASSERT_EQ(ButtonTagScope::TagPlayers(&text), (std::vector<int32_t>{0, 0}));
    InputIcon::s_familyOverride = 3;
    PlayerUtil::SetMenuTextParam(&text, 1);
    EXPECT_EQ(ButtonTagScope::TagPlayers(&text), (std::vector<int32_t>{1, 1}));
    // The cast relies on the text having no tags other than button tags.
    const auto* tag = static_cast<const ButtonTag*>(text.m_renderObject.GetResults()->openTags.GetFirst());
    EXPECT_EQ(tag->GetIcon()->m_skin, 3) << "the skin is chosen again";
    InputIcon::s_familyOverride = InputIcon::kAutomaticFamily;
    // A null text must be accepted; returning at all is the check.
    PlayerUtil::SetMenuTextParam(nullptr, 1);
}

TEST_F(PlayerTest, PlayModesSwitchTheSession) {
    SessionManager* session = SessionManager::Get();
    // Leftovers are planted for the second player, a 7 in word 1 and a cleared active flag, so the
    // test can see the change to two players overwrite them.
    session->m_coopRecords[1].m_words[1] = 7;
    session->m_playerActive[1] = 0;
    PlayerUtil::SetMultiplayer();
    EXPECT_EQ(session->m_multiplayer, 1);
    EXPECT_EQ(session->m_playerCount, 2);
    EXPECT_EQ(session->m_playerActive[1], 1);
    EXPECT_EQ(session->m_coopRecords[1].m_words[1], 0);
    EXPECT_EQ(session->m_coopRecords[1].m_words[4], -1);
    PlayerUtil::SetSinglePlayer();
    EXPECT_EQ(session->m_multiplayer, 0);
    EXPECT_EQ(session->m_playerCount, 1);
    EXPECT_EQ(m_input->GetPlayerChannel(1), 0) << "every player reads the most recent device";
}

TEST_F(PlayerTest, SecondPlayerJoinsOnTheChannelThatConfirmed) {
    // Nothing has been pressed yet, so the second player keeps channel 1.
    PlayerUtil::JoinSecondPlayer();
    EXPECT_EQ(SessionManager::Get()->m_multiplayer, 1) << "two-player play even without a join";
    EXPECT_EQ(m_input->GetPlayerChannel(1), 1);
    // A press on a channel without a connected pad counts for nothing (it stands for the keyboard).
    m_input->GetDevice()->m_idleTime[3] = 0.0f;
    Press(3, {kA});
    PlayerUtil::JoinSecondPlayer();
    EXPECT_EQ(m_input->GetPlayerChannel(1), 1);
    // Only the connected flag changes. The press from before still counts, and the same call now
    // moves the second player to channel 3.
    m_input->GetDevice()->m_connected[3] = 1;
    PlayerUtil::JoinSecondPlayer();
    EXPECT_EQ(m_input->GetPlayerChannel(1), 3);
}
