// The alchemy page: its slots and links, the part menus it opens and takes back, the tonic, the count, the
// challenge lock, outfit 6's shuffle and the glow of slots with an unseen part.
#include "hud/PlagueInventoryMenu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fixture/qzDemoScreensWriter.h"
#include "heroes/PlagueBombManager.h"
#include "heroes/PlagueOstrel.h"
#include "hud/AlchemyPartMenu.h"
#include "hud/BombShowcase.h"
#include "hud/CornerCursor.h"
#include "hud/GearItems.h"
#include "hud/HUD.h"
#include "hud/HealthHUD.h"
#include "hud/HudTables.h"
#include "hud/InterfaceRig.h"
#include "player/PlayerFixture.h"
#include "hud/ItemIcon.h"
#include "media/PaletteAnimComponent.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzMenuAction.h"
#include "qzPlatform.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzTextComponent.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"

namespace plague_inventory_menu_test {

using Plays = std::vector<qzSoundRecorder::Play>;
constexpr uint32_t kGreen = 0xFF00B800u, kWhite = 0xFFFFFFFFu;
// Slot numbers run across the top row first, then the bottom one. Every part slot sits one above
// its index elsewhere: the casing is slot 1 but rPlayerEquipment[0] and part menu category 0, and
// the arcana is slot 5 but category 4.
constexpr int32_t kTonic = 0, kCasing = 1, kPowder = 2, kFuse = 3, kBurst = 4, kArcana = 5;

// Owns the world, the player, the HUD and the page under test, and the three texts the page writes
// into. A test fills the save record first and then calls Make, since the page reads the record as
// it is built. The player and the HUD are optional and stay null unless a test adds them.
class PlagueInventoryMenuTest : public PaletteInterfaceRig {
protected:
    // The base set-up has to run first because the font and the hero files are written into what
    // it prepares, m_folder among them.
    void SetUp() override {
        PaletteInterfaceRig::SetUp();
        WritePixelTestFont(HudTables::kSmallFont);
        player_test::WritePlagueFiles(*m_folder);  // the alchemist is a whole hero
        // The flag and the random generator are globals that outlive a test, so both are saved
        // here and put back in TearDown. Starting from false means a true flag later can be put
        // down to the page.
        m_savedFlag = InventoryChangedFlag;
        InventoryChangedFlag = false;
        m_savedRandom = g_random;
        m_world = new tqWorld(nullptr, 0);
    }
    // Takes things down in order of dependence: the page, the HUD that was given the player, the
    // player, then the world whose environment the player was built on. Destroying a page with a
    // part menu open still marks a part seen, so the page goes before everything else.
    void TearDown() override {
        m_page.reset();
        m_hud.reset();
        if (m_player) {
            // The environment holds a plain pointer to the player, so it is cleared before the
            // player is destroyed and the world never sees a dangling one.
            m_world->m_pEnv->m_pPlayer[0] = nullptr;
            m_player.reset();
        }
        delete m_world;
        InventoryChangedFlag = m_savedFlag;
        g_random = m_savedRandom;
        PaletteInterfaceRig::TearDown();
    }
    SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }
    // Builds the page on the fixture's texts. When a page already exists, the assignment builds
    // the new one before it destroys the old one, so tests that make several pages reset m_page in
    // between to keep two from living at once.
    PlagueInventoryMenu& Make() {
        m_page = std::make_unique<PlagueInventoryMenu>(qzRenderPass::Get(qzRenderPass::kPass_Screen), &m_desc, &m_name,
                                                       &m_count);
        return *m_page;
    }
    // An alchemist in the stage with the given health and maximum.
    PlagueOstrel& AddPlayer(float health, float maximum) {
        m_player = std::make_unique<PlagueOstrel>(m_world->m_pEnv, nullptr, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0);
        // Health goes straight into the combat values and leaves the save record alone. A test
        // that depends on the recorded upgrades has to set matching ones itself.
        m_player->m_combat.m_maxHealth = maximum;
        m_player->m_combat.m_health = health;
        // The environment borrows the player; m_player keeps ownership.
        m_world->m_pEnv->m_pPlayer[0] = m_player.get();
        return *m_player;
    }
    // One update of the page with the given buttons held. An empty list holds none, and tests run
    // such a frame after a press so that the same button can be pressed anew.
    void Frame(std::initializer_list<int> buttons) {
        Input(buttons);
        m_page->Update(kStep);
    }
    // Calls the page's handler directly, passing by button input and the MaySelect check. That is
    // why an accept works here even while the selection is locked.
    void Accept(int32_t slot) { m_page->OnAccept(PlagueInventoryMenu::SlotKey(slot)); }
    // Finds the slot by comparing the selected item's key with the key of each slot; -1 means the
    // selection matches none of them.
    int32_t SelectedSlot() const {
        for (int32_t slot = 0; slot < PlagueInventoryMenu::kSlotCount; ++slot) {
            if (m_page->GetMenu()->m_pSelection->m_key == PlagueInventoryMenu::SlotKey(slot)) return slot;
        }
        return -1;
    }
    // A text without a string gives a null pointer, which std::string must not be built from, so
    // it is read as empty.
    static std::string Text(const qzTextComponent& text) {
        const char* s = text.m_renderObject.GetText();
        return s ? s : "";
    }
    // The item number on the slot's icon; 0 stands for no item.
    int32_t Shown(int32_t slot) const { return m_page->GetIcon(slot)->m_itemType; }

    // Owned by the fixture through a plain pointer and deleted by hand in TearDown, after the
    // player and the page are gone.
    tqWorld* m_world = nullptr;
    std::unique_ptr<PlagueOstrel> m_player;
    std::unique_ptr<HUD> m_hud;
    std::unique_ptr<PlagueInventoryMenu> m_page;
    // The page keeps working on these texts through pointers. Members are destroyed in reverse
    // order, so these would go before m_page if TearDown did not reset the page first.
    qzTextComponent m_desc, m_name, m_count;
    bool m_savedFlag = false;
    qzRandom m_savedRandom;
};

TEST_F(PlagueInventoryMenuTest, ANewSaveShowsTheStartingPartsAndSelectsTheCasingSilently) {
    Record().uPlayerPotion = 3;
    Record().rPlayerEquipment[0] = 67, Record().rPlayerEquipment[1] = 79, Record().rPlayerEquipment[2] = 73;
    Record().rPlayerEquipment[3] = 85;
    Make();
    EXPECT_EQ(SelectedSlot(), kCasing);
    EXPECT_EQ(Text(m_name), MenuText("alchemy_caseBounce_name"));
    EXPECT_EQ(Text(m_desc), MenuText("alchemy_caseBounce_desc"));
    // Indexed by slot: the tonic's item 59, the four equipped parts in record order, and 0 for the
    // arcana slot, as no arcana is equipped.
    const int32_t expected[] = {59, 67, 79, 73, 85, 0};
    for (int32_t slot = 0; slot < PlagueInventoryMenu::kSlotCount; ++slot) EXPECT_EQ(Shown(slot), expected[slot]) << slot;
    EXPECT_TRUE(m_sounds->Plays().empty()) << "opening is silent";
    for (int32_t i = 0; i < PlagueInventoryMenu::kLabelCount; ++i) {
        EXPECT_EQ(Text(*m_page->GetLabel(i)), MenuText(InterfaceTables::kPlagueLabelKeys[i]));
    }
    // Each label sits on a black box, drawn again every update.
    m_page->Update(kStep);
    // A box is two triangles, so six vertices for each label. The exact count also shows that the
    // boxes of one update do not pile up on those of the last.
    EXPECT_EQ(m_page->GetLabelDrawer()->GetLastTriangleVertCount(), 6u * PlagueInventoryMenu::kLabelCount);
}

TEST_F(PlagueInventoryMenuTest, SpanishMovesTheArcanaLabelAndRussianRaisesTheTextsAboveTheirBoxes) {
    struct Placed {
        qzVec3 text, box;
    };
    // The language is a setting of the whole platform, so it is put back once the three layouts
    // are taken.
    const uint32_t savedLanguage = qzPlatform::Get().GetLanguage();
    // Builds a page under the given language and copies out where its labels and boxes ended up.
    // The language must be set before Make because the layout is compared as the constructor
    // leaves it, with no update run.
    auto place = [&](uint32_t language) {
        qzPlatform::Get().SetLanguage(language);
        Make();
        std::vector<Placed> out;
        for (int32_t i = 0; i < PlagueInventoryMenu::kLabelCount; ++i) {
            out.push_back({m_page->GetLabel(i)->m_position, m_page->GetLabelBoxMin(i)});
        }
        // The positions are copies, so they remain valid after the page is gone.
        m_page.reset();
        return out;
    };
    const std::vector<Placed> english = place(kLanguage_English);
    const std::vector<Placed> spanish = place(kLanguage_Spanish);
    const std::vector<Placed> russian = place(kLanguage_Russian);
    qzPlatform::Get().SetLanguage(savedLanguage);
    for (int32_t i = 0; i < PlagueInventoryMenu::kLabelCount; ++i) {
        // The arcana label is the last one and the only one that Spanish moves, by 0.3 to the
        // right with its box; the other labels must match English exactly.
        const float spanishShift = i == PlagueInventoryMenu::kLabelCount - 1 ? 0.3f : 0.0f;
        EXPECT_NEAR(spanish[i].text.x, english[i].text.x + spanishShift, 1e-5f) << i;
        EXPECT_NEAR(spanish[i].box.x, english[i].box.x + spanishShift, 1e-5f) << i;
        EXPECT_NEAR(russian[i].text.y, english[i].text.y + 0.1f, 1e-5f) << i;
        EXPECT_NEAR(russian[i].box.y, english[i].box.y, 1e-5f) << "the box stays where it was " << i;
        EXPECT_NEAR(english[i].text.y, english[i].box.y + 0.3f, 1e-5f) << "0.2 above the point, the box 0.1 below";
    }
}

// Covers the edge of the item table from both sides: 203 is the last valid item and is shown, 204
// is turned into no item. 0xFFFFFFFF becomes -1 when read as a signed number, so a check of the
// upper end alone would let it through.
TEST_F(PlagueInventoryMenuTest, DamagedEquipmentValuesShowNoItem) {
    Record().rPlayerEquipment[0] = 204;  // one past the item table
    Record().rPlayerEquipment[1] = 0xFFFFFFFFu;
    Record().rPlayerEquipment[2] = 203;
    Make();
    EXPECT_EQ(Shown(kCasing), 0);
    EXPECT_EQ(Shown(kPowder), 0);
    EXPECT_EQ(Shown(kFuse), 203);
}

TEST_F(PlagueInventoryMenuTest, TheCursorFollowsTheSlotLinksAndEachMovePlaysItsSound) {
    Make();
    // The steps form one walk, each starting where the one before ended. The top row is tonic,
    // casing, powder, fuse and the bottom row burst, arcana. Up and down join the tonic with the
    // burst and the other three with the arcana; down from the arcana leads to the casing
    // whichever slot led there.
    struct Step {
        int button;
        int32_t slot;
    };
    // From the casing: the bottom row, its wrap, back up, and along the top row with its wrap.
    const Step steps[] = {{kUp, kArcana},   {kLeft, kBurst},  {kLeft, kArcana}, {kDown, kCasing}, {kLeft, kTonic},
                          {kDown, kBurst},  {kUp, kTonic},    {kLeft, kFuse},   {kDown, kArcana}, {kRight, kBurst},
                          {kUp, kTonic},    {kRight, kCasing}, {kRight, kPowder}, {kUp, kArcana}};
    int moves = 0;
    for (const Step& step : steps) {
        Frame({step.button});
        Frame({});
        ++moves;
        // An assertion that ends the test, since every later step would start from the wrong slot
        // and fail with it.
        ASSERT_EQ(SelectedSlot(), step.slot) << "move " << moves;
    }
    // Fourteen steps give fourteen sounds, so the empty frames between them play none.
    EXPECT_EQ(m_sounds->Count(PlagueInventoryMenu::kMoveSound), moves);
    // The cursor rides on the selected slot; the arcana slot takes the smaller cursor.
    const qzVec3 arcana = m_page->GetMenu()->m_pSelection->m_manager->GetSelectedItem()->GetTransform()->m_position;
    const qzVec3 cursor = m_page->m_cursor->m_position;
    // The walk ends on the arcana slot, so the selected item read above is that slot's, and the
    // offsets are the cursor's place relative to it.
    EXPECT_FLOAT_EQ(cursor.x, arcana.x + 0.05f);
    EXPECT_FLOAT_EQ(cursor.y, arcana.y + 0.15f);
    EXPECT_FLOAT_EQ(m_page->m_cursor->m_halfExtents.x, 0.55f);
    // Down from the arcana selects the casing, which brings back the larger cursor.
    Frame({kDown});
    EXPECT_FLOAT_EQ(m_page->m_cursor->m_halfExtents.x, 0.6f);
}

TEST_F(PlagueInventoryMenuTest, TheStartingPartsOpenTheirMenusAndTheArcanaRefusesUntilOneIsOwned) {
    Make();
    struct Case {
        int32_t slot, category;
    };
    // A new save owns one part of each of these four kinds, hence the single row in every menu.
    for (const Case c : {Case{kCasing, 0}, Case{kPowder, 1}, Case{kFuse, 2}, Case{kBurst, 3}}) {
        m_sounds->Clear();
        Accept(c.slot);
        ASSERT_NE(m_page->m_partMenu, nullptr) << c.slot;
        EXPECT_EQ(m_page->m_partMenu->m_category, c.category);
        EXPECT_EQ(m_page->m_partMenu->GetRowCount(), 1);
        EXPECT_EQ(m_sounds->Plays(), (Plays{{1, PlagueInventoryMenu::kOpenSound}}));
        EXPECT_FALSE(m_page->m_cursor->IsShown());
        EXPECT_FALSE(m_page->MaySelect());
        // Closing starts the selection lock, but the next pass can accept at once because the lock
        // holds back moves of the selection and not OnAccept.
        m_page->ClosePartMenu();
    }
    m_sounds->Clear();
    Accept(kArcana);
    EXPECT_EQ(m_page->m_partMenu, nullptr);
    EXPECT_EQ(m_sounds->Plays(), (Plays{{1, PlagueInventoryMenu::kRefusedSound}}));
    // Item 92 is one of the arcana. It is granted after the page was built, so ownership has to be
    // looked up at the moment of the accept.
    PlagueBombManager::GrantPartToCurrentSave(92);
    Accept(kArcana);
    ASSERT_NE(m_page->m_partMenu, nullptr);
    EXPECT_EQ(m_page->m_partMenu->m_category, 4);
}

TEST_F(PlagueInventoryMenuTest, InAChallengeThePartSlotsRefuseAndTheTonicStillWorks) {
    m_world->m_pEnv->m_mode = kGameStateMode_Challenge;
    // Health below the maximum is needed for the tonic to be accepted at the end.
    AddPlayer(4.0f, 8.0f);
    // With all parts owned, the arcana slot cannot be refusing for want of a part; the challenge
    // is the reason left.
    PlagueBombManager::GrantAllParts(Record());
    Record().uPlayerPotion = 2;
    Make();
    for (int32_t slot : {kCasing, kPowder, kFuse, kBurst, kArcana}) {
        m_sounds->Clear();
        Accept(slot);
        EXPECT_EQ(m_page->m_partMenu, nullptr) << slot;
        EXPECT_EQ(m_sounds->Plays(), (Plays{{1, PlagueInventoryMenu::kRefusedSound}})) << slot;
    }
    m_sounds->Clear();
    Accept(kTonic);
    EXPECT_EQ(Record().uPlayerPotion, 1u);
    EXPECT_EQ(m_sounds->Plays(), (Plays{{1, PlagueInventoryMenu::kDrinkSound}}));
}

TEST_F(PlagueInventoryMenuTest, TheCountShows99AtMostAndTurnsGreenAtTheBagsCapacity) {
    struct Case {
        uint32_t potions;
        uint32_t meals;  // meals to serve give the larger bag
        const char* text;
        uint32_t colour;
    };
    // The bag holds 5 tonics, or 10 with meals to serve, and the number turns green from that
    // count on. Nine tonics with meals stay white although they would be green in the smaller bag.
    // The colour follows the real count and the text the capped one, so 250 reads 99.
    const Case cases[] = {
        {0, 0, "0", kWhite},   {4, 0, "4", kWhite},   {5, 0, "5", kGreen},     {9, 1, "9", kWhite},
        {10, 1, "10", kGreen}, {99, 0, "99", kGreen}, {250, 0, "99", kGreen},
    };
    for (const Case& c : cases) {
        Record().uPlayerPotion = c.potions;
        Record().uMealsToServe = c.meals;
        Make();
        EXPECT_EQ(Text(m_count), c.text) << c.potions;
        EXPECT_EQ(m_count.m_renderObject.m_colour, c.colour) << c.potions;
        m_page.reset();
    }
}

TEST_F(PlagueInventoryMenuTest, ATonicRaisesAMaximumBelow20ThenOnlyHealsAndIsRefusedAtFullHealth) {
    PlagueOstrel& player = AddPlayer(10.0f, 18.0f);
    // The record has to agree with the player's maximum of 18, because the tonic's raise is
    // recorded in uPlayerHealthSpecial.
    Record().uPlayerHealthUpgrade = 3, Record().uPlayerHealthSpecial = 2;  // 8 + 2 x 5 = 18
    Record().uPlayerPotion = 3;
    Make();
    Accept(kTonic);
    // The first tonic adds 2 to both values: the maximum goes from 18 to 20 and the health from 10
    // to 12, while the special upgrades go from 2 to 3.
    EXPECT_FLOAT_EQ(player.m_combat.m_maxHealth, 20.0f);
    EXPECT_FLOAT_EQ(player.m_combat.m_health, 12.0f);
    EXPECT_EQ(Record().uPlayerHealthSpecial, 3u);
    EXPECT_EQ(Record().uPlayerPotion, 2u);
    // This entry counts the tonics drunk, whether or not they raise the maximum: 1 here and 2
    // after the next.
    EXPECT_EQ(Record().rStats[7], 1u);
    EXPECT_TRUE(InventoryChangedFlag);
    EXPECT_TRUE(PlagueBombManager::IsPartSeen(59));
    EXPECT_EQ(Text(m_count), "2");
    // Drinking makes the page skip its next update. The second accept below comes before any
    // update, so it does not wait for that.
    EXPECT_EQ(m_page->m_skipUpdate, 1);

    // At 20 the next tonic heals 2 and leaves the maximum.
    InventoryChangedFlag = false;
    Accept(kTonic);
    EXPECT_FLOAT_EQ(player.m_combat.m_maxHealth, 20.0f);
    EXPECT_FLOAT_EQ(player.m_combat.m_health, 14.0f);
    EXPECT_EQ(Record().uPlayerHealthSpecial, 3u);
    EXPECT_EQ(Record().uPlayerPotion, 1u);
    EXPECT_EQ(Record().rStats[7], 2u);
    EXPECT_TRUE(InventoryChangedFlag);

    // Neither the health nor the maximum could rise now, so the tonic is refused and the count
    // stays at 1.
    player.m_combat.m_health = 20.0f;
    m_sounds->Clear();
    Accept(kTonic);
    EXPECT_EQ(Record().uPlayerPotion, 1u);
    EXPECT_EQ(m_sounds->Plays(), (Plays{{1, PlagueInventoryMenu::kRefusedSound}}));
}

TEST_F(PlagueInventoryMenuTest, TheTonicIsRefusedWithoutTonicsOrALivingPlayerOrWhileATransitionRuns) {
    Record().uPlayerPotion = 0;
    Make();
    Accept(kTonic);
    EXPECT_EQ(m_sounds->Plays(), (Plays{{1, PlagueInventoryMenu::kRefusedSound}}));
    EXPECT_FALSE(PlagueBombManager::IsPartSeen(59)) << "nothing to drink marks nothing";

    // Written after the page was built: the accept reads the record itself and not the number on
    // display.
    Record().uPlayerPotion = 2;
    EXPECT_FALSE(PlagueTonicAllowed()) << "no player";
    Accept(kTonic);
    EXPECT_EQ(Record().uPlayerPotion, 2u);
    EXPECT_TRUE(PlagueBombManager::IsPartSeen(59)) << "a refused tonic is seen";

    // With a hurt, living player the tonic is allowed. From here one condition at a time is broken
    // and then restored, so each refusal has a single cause.
    AddPlayer(4.0f, 8.0f);
    EXPECT_TRUE(PlagueTonicAllowed());
    m_world->m_bMenuAllowed = false;
    EXPECT_FALSE(PlagueTonicAllowed()) << "the inventory closed to the player";
    m_world->m_bMenuAllowed = true;
    // The effects table is global and holds plain pointers, so the test deletes its effect and
    // clears the entry before going on.
    qzWorldManager::s_effects[qzWorldManager::kEffect_In] = new qzTransitionEffect(0, 0.1f, 0.0f);
    EXPECT_FALSE(PlagueTonicAllowed()) << "a screen transition runs";
    delete qzWorldManager::s_effects[qzWorldManager::kEffect_In];
    qzWorldManager::s_effects[qzWorldManager::kEffect_In] = nullptr;
    // Comes last and is not undone, as the player is discarded in TearDown.
    m_player->m_stateMachine.m_state = 17;  // the first death state
    EXPECT_FALSE(PlagueTonicAllowed()) << "dead";
}

TEST_F(PlagueInventoryMenuTest, TheHealthDisplayFillsAndFlashesWhileThePageRuns) {
    m_folder->Write(fixture::kSparkleBank, fixture::WriteAnb(fixture::SparkleBankRecipe()));  // the flash's sparkle
    PlagueOstrel& player = AddPlayer(6.0f, 8.0f);
    Record().uPlayerPotion = 1;
    m_hud = std::make_unique<HUD>(&player, kHudModePlague, true, 0);
    // The page reaches the health display through the environment. This pointer is borrowed and is
    // cleared at the end of the test, before TearDown destroys the HUD.
    m_world->m_pEnv->m_pHud[0] = m_hud.get();
    m_hud->Update(kStep);
    HealthHUD& display = *m_hud->m_pPlayerHealth;
    Make();
    Accept(kTonic);  // maximum 8: raised to 10 with 2 more health, the last pip flashing
    // Looked up after the drink, because the raised maximum changes the pip count that picks the
    // last one.
    const HealthHUD::Pip& last = display.m_pips[display.m_pipCount - 1];
    ASSERT_GT(last.flashTime, 0.0f);
    const float flash = last.flashTime;
    m_page->Update(kStep);  // the update after a drink is skipped
    EXPECT_FLOAT_EQ(last.flashTime, flash);
    // Updates the page alone, never the world or the HUD, so a flash that runs out was advanced by
    // the page. The limit of 40 keeps a stuck flash from hanging the test.
    for (int i = 0; i < 40 && last.flashTime > 0.0f; ++i) m_page->Update(kStep);
    EXPECT_FLOAT_EQ(last.flashTime, 0.0f) << "the flash ran out although the stage stands still";
    EXPECT_TRUE(m_hud->IsHealthSettled());
    m_world->m_pEnv->m_pHud[0] = nullptr;
}

TEST_F(PlagueInventoryMenuTest, OutfitSixShufflesThePartIconsHidesTheBombAndKeepsThePartsSecret) {
    // A fixed seed makes the shuffle the same on every run.
    g_random.Seed(1);
    Record().uPlayerArmor = 6;
    Record().uPlayerPotion = 1;
    Make();
    for (int32_t slot = 0; slot < PlagueInventoryMenu::kSlotCount; ++slot) {
        EXPECT_GE(m_page->GetShuffleTimer(slot), 0.25f) << slot;
        // The longest first wait grows with the slot: 0.6 for the casing, up to 1.0 for the
        // arcana.
        EXPECT_LE(m_page->GetShuffleTimer(slot), 0.5f + 0.1f * float(slot)) << slot;
    }
    // The item range each slot may draw from, as first item and number of items: the casing shows
    // 67 to 72, the fuse 73 to 76, the arcana 90 to 98. The tonic's entry is unused, as the loops
    // start at the casing.
    const int32_t first[] = {0, 67, 79, 73, 85, 90};
    const int32_t count[] = {0, 6, 5, 4, 5, 9};
    bool changed[PlagueInventoryMenu::kSlotCount] = {};
    // Ninety updates have to outlast the longest first wait, the arcana's 1.0, or its slot would
    // never count as changed.
    for (int frame = 0; frame < 90; ++frame) {
        m_page->Update(kStep);
        for (int32_t slot = kCasing; slot < PlagueInventoryMenu::kSlotCount; ++slot) {
            const int32_t shown = Shown(slot);
            // A slot shows no item until its first shuffle. The range and the shorter waits that
            // follow, at most 0.2 plus 0.1 per slot, apply from then on.
            if (shown == 0) continue;
            changed[slot] = true;
            EXPECT_GE(shown, first[slot]);
            EXPECT_LT(shown, first[slot] + count[slot]);
            EXPECT_LE(m_page->GetShuffleTimer(slot), 0.2f + 0.1f * float(slot));
        }
    }
    for (int32_t slot = kCasing; slot < PlagueInventoryMenu::kSlotCount; ++slot) EXPECT_TRUE(changed[slot]) << slot;
    EXPECT_EQ(Shown(kTonic), 59) << "the tonic keeps still";
    EXPECT_FALSE(m_page->GetShowcase()->m_casing->m_visible != 0);
    EXPECT_FALSE(m_page->GetShowcase()->m_fuse->m_visible != 0);

    // The handler is called directly to set the texts without moving the cursor there. The tonic
    // is checked as well to show that its name is not kept secret.
    m_page->OnSelectionChanged(PlagueInventoryMenu::SlotKey(kCasing));
    EXPECT_EQ(Text(m_name), "???");
    EXPECT_EQ(Text(m_desc), "");
    m_page->OnSelectionChanged(PlagueInventoryMenu::SlotKey(kTonic));
    EXPECT_EQ(Text(m_name), MenuText("arcanistshop_potion_name"));
    m_sounds->Clear();
    Accept(kCasing);
    EXPECT_EQ(m_page->m_partMenu, nullptr);
    EXPECT_EQ(m_sounds->Count(PlagueInventoryMenu::kRefusedSound), 1);
}

TEST_F(PlagueInventoryMenuTest, ASlotWithAnUnseenPartGlowsUntilThePartIsShown) {
    // Granted before the page is built, so the glow is already on when the page opens. Item 74
    // lies in the fuse range.
    PlagueBombManager::GrantPartToCurrentSave(74);  // a fuse, not yet seen
    Make();
    // Every slot below kGlowCount has a glow object even when dark. A dark one has its frame
    // hidden and no effect, given as -1.
    for (int32_t slot = 0; slot < PlagueInventoryMenu::kGlowCount; ++slot) {
        const bool glows = slot == kFuse;
        EXPECT_EQ(m_page->GetGlowFrame(slot)->m_visible != 0, glows) << slot;
        ASSERT_NE(m_page->GetGlow(slot), nullptr);
        EXPECT_EQ(m_page->GetGlow(slot)->GetEffectId(), glows ? PlagueInventoryMenu::kGlowEffect : -1) << slot;
    }
    EXPECT_EQ(m_page->GetGlow(kFuse)->m_replacedEntry, 2);
    EXPECT_EQ(m_page->GetGlow(kArcana), nullptr) << "the arcana slot has no glow";

    // The fuse menu shows the new part as the arrow reaches it; the page's glow goes out after the menu closes.
    Accept(kFuse);
    ASSERT_NE(m_page->m_partMenu, nullptr);
    // Moving the arrow to the second row is enough to mark the part seen and to equip it, before
    // anything is chosen with the button.
    Frame({kDown});
    Frame({});
    EXPECT_TRUE(PlagueBombManager::IsPartSeen(74));
    EXPECT_EQ(Record().rPlayerEquipment[2], 74u);
    Frame({kA});
    Frame({});
    Frame({kA});
    // The menu needs some updates to close; the limit ends the wait if it never does.
    for (int i = 0; i < 30 && m_page->m_partMenu; ++i) Frame({});
    EXPECT_EQ(m_page->m_partMenu, nullptr);
    EXPECT_FALSE(m_page->GetGlowFrame(kFuse)->m_visible != 0);
    EXPECT_EQ(m_page->GetGlow(kFuse)->GetEffectId(), -1);
    EXPECT_EQ(Shown(kFuse), 74) << "the slot shows the part chosen";

    // Tonics carried and not yet looked at glow on the tonic slot.
    Record().uPlayerPotion = 1;
    // No new page is needed: an update compares the record again and lights the tonic slot.
    m_page->Update(kStep);
    EXPECT_TRUE(m_page->GetGlowFrame(kTonic)->m_visible != 0);
}

TEST_F(PlagueInventoryMenuTest, ClosingThePartMenuDeletesItRefreshesTheIconShowsTheCursorAndLocksSelection) {
    // Lives on the stack while the environment points to it, so the pointer is cleared at the end
    // of the test, before the HUD goes out of scope.
    HUD hud(nullptr, kHudModeTolvin, true, 0);
    m_world->m_pEnv->m_pHud[0] = &hud;
    Make();
    PlagueInventoryMenu& page = *m_page;
    Accept(kCasing);
    ASSERT_NE(page.m_partMenu, nullptr);
    EXPECT_FALSE(page.m_cursor->IsShown());
    EXPECT_FALSE(page.MaySelect()) << "refused while a part menu is open";
    page.Update(kStep);
    page.Update(kStep);
    // Counted with the part menu open, as the menu is one of the page's components. One fewer
    // after closing shows that it was removed from the list too.
    const size_t components = page.GetComponents().GetSize();

    // The player chose: the menu closes after its flash.
    page.m_partMenu->m_closing = true;
    page.m_partMenu->m_closeTimer = AlchemyPartMenu::kChooseCloseTime;
    int updates = 0;
    while (page.m_partMenu && updates < 60) {
        page.Update(kStep);
        ++updates;
    }
    EXPECT_EQ(page.m_partMenu, nullptr);
    EXPECT_EQ(page.GetComponents().GetSize(), components - 1);
    // Exactly one refresh, although many updates pass while the menu closes.
    EXPECT_EQ(hud.m_itemIconImmediateRefreshes, 1u);
    EXPECT_TRUE(page.m_cursor->IsShown());
    // The lock is still whole here, so the update that closes the menu does not count it down.
    EXPECT_FLOAT_EQ(page.m_selectionLock, PlagueInventoryMenu::kSelectionLock);

    // Locked in the closing update and the next eight; the ninth allows moves again.
    EXPECT_FALSE(page.MaySelect());
    for (int i = 0; i < 8; ++i) {
        page.Update(kStep);
        EXPECT_FALSE(page.MaySelect()) << "update " << i + 1;
    }
    // The ninth update after the closing one uses up the rest of the lock.
    page.Update(kStep);
    EXPECT_TRUE(page.MaySelect());
    // A skipped update counts nothing down.
    page.m_selectionLock = 0.5f;
    // The skip is handled before the countdown, so the lock keeps its full 0.5.
    page.m_skipUpdate = 1;
    page.Update(kStep);
    EXPECT_FLOAT_EQ(page.m_selectionLock, 0.5f);
    // An accept during the lock opens the next part menu at once.
    page.ClosePartMenu();
    // Goes straight to OnAccept, which the lock does not hold back.
    Accept(kPowder);
    EXPECT_NE(page.m_partMenu, nullptr);
    m_world->m_pEnv->m_pHud[0] = nullptr;
}

TEST_F(PlagueInventoryMenuTest, ThePageLeftWithAPartMenuOpenMarksTheEquippedPartSeen) {
    PlagueBombManager::GrantPartToCurrentSave(68);
    Record().rPlayerEquipment[0] = 68;
    Make();
    Accept(kCasing);
    ASSERT_NE(m_page->m_partMenu, nullptr);
    // Opening the menu does not mark the part by itself, so the mark found below comes from
    // destroying the page.
    EXPECT_FALSE(PlagueBombManager::IsPartSeen(68));
    m_page.reset();
    EXPECT_TRUE(PlagueBombManager::IsPartSeen(68));
}

TEST_F(PlagueInventoryMenuTest, AnEquipmentChangeFromOutsideRefreshesTheSlotsAndShowcase) {
    Make();
    // Changed behind the page's back, with no part menu involved; the next update has to notice
    // that the record differs.
    Record().rPlayerEquipment[3] = 88;
    m_page->Update(kStep);
    EXPECT_EQ(Shown(kBurst), 88);
    m_page->OnSelectionChanged(PlagueInventoryMenu::SlotKey(kBurst));
    EXPECT_FLOAT_EQ(m_desc.m_renderObject.m_extraSpacing, 0.3f) << "the tall description";
    // The spacing belongs to the selected part, so moving to one with an ordinary description must
    // bring it back to 0.2.
    m_page->OnSelectionChanged(PlagueInventoryMenu::SlotKey(kCasing));
    EXPECT_FLOAT_EQ(m_desc.m_renderObject.m_extraSpacing, 0.2f);
}

}  // namespace plague_inventory_menu_test
