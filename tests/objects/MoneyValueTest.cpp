/*
 * Checks MoneyValueOfObject() against tables of expected amounts. The result depends on the object
 * type and the optional spawn point passed in, and also on global state: the hero in the active
 * save record, the current world state and the session's name codes. Each test therefore sets the
 * hero before asking for a value, and the tests that touch the multipliers put them out of effect
 * or restore them before they end.
 */
#include "objects/MoneyValue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "qzHashString.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {
using Properties = std::vector<std::pair<std::string, std::string>>;

// A spawn point carrying the given name/value properties.
struct PointWith {
    // The property list points into the strings of m_texts, and m_point points into the property
    // list, so nothing here owns a second copy of the text. The loop reads m_texts and not the
    // parameter, which has been moved from. Use the object where it was built: the pointers in a
    // copy would still lead to the source's storage.
    explicit PointWith(Properties properties) : m_texts(std::move(properties)) {
        for (const auto& property : m_texts) m_properties.push_back({qzHashString(property.first.c_str()), property.second.c_str()});
        // Taken only after the loop, since push_back can move the vector's buffer as it grows.
        m_point.m_properties = m_properties.data();
        m_point.m_propertyCount = uint32_t(m_properties.size());
    }
    Properties m_texts;
    std::vector<qzLevelProperty> m_properties;
    qzSpawnPoint m_point;
};

// The choice stays in the save record until the next call, so it also applies to every later
// lookup in the same test.
void SetHero(int32_t hero) { SaveManager::Get()->GetActiveRecord().uPlayerType = uint32_t(hero); }
}  // namespace

TEST(MoneyValueTest, FixedAndHeroValues) {
    const struct {
        int32_t type, hero, value;
    } cases[] = {
        {OBJECTTYPE_HOVER_ENEMY, PLAYERTYPE_TOLVIN, 5},
        {OBJECTTYPE_BLOB_THWIMP, PLAYERTYPE_TOLVIN, 15},
        {OBJECTTYPE_DIAMOND_LARGE, PLAYERTYPE_VOROZER, 200},
        {OBJECTTYPE_BIG_GHOST, PLAYERTYPE_TOLVIN, 6000},
        {OBJECTTYPE_PLAYER, PLAYERTYPE_TOLVIN, 0},
        {OBJECTTYPE_JELLYFISH_ENEMY, PLAYERTYPE_TOLVIN, 0},
        {OBJECTTYPE_PLAGUE_COIN_PICKUP, PLAYERTYPE_PLAGUE, 0},
        {OBJECTTYPE_KING_OSTREL_BOSS, PLAYERTYPE_VOROZER, 1000},
        {OBJECTTYPE_KING_OSTREL_BOSS, PLAYERTYPE_KING, 1500},
        {OBJECTTYPE_TENTACLE, PLAYERTYPE_VOROZER, 0},
        {OBJECTTYPE_TENTACLE, PLAYERTYPE_PLAGUE, 15},
        {OBJECTTYPE_POLAR_OSTREL_BOSS, PLAYERTYPE_VOROZER, 1000},
        {OBJECTTYPE_POLAR_OSTREL_BOSS, PLAYERTYPE_TOLVIN, 3500},
        {OBJECTTYPE_ANGLER_FISH, PLAYERTYPE_KING, 200},
        {OBJECTTYPE_ANGLER_FISH, PLAYERTYPE_VOROZER, 200},
        {OBJECTTYPE_ANGLER_FISH, PLAYERTYPE_PLAGUE, 0},
        {OBJECTTYPE_OSTREL_ENEMY, PLAYERTYPE_TOLVIN, 100},
        {OBJECTTYPE_BLACK_OSTREL_BOSS, PLAYERTYPE_TOLVIN, 1000},
        {OBJECTTYPE_CHEST, PLAYERTYPE_TOLVIN, 0},
        {OBJECTTYPE_DIG_CLOD, PLAYERTYPE_TOLVIN, 45},
        {OBJECTTYPE_CHECKPOINT, PLAYERTYPE_TOLVIN, 0},
        {OBJECTTYPE_FISHING_POINT, PLAYERTYPE_TOLVIN, 0},
    };
    for (const auto& c : cases) {
        SetHero(c.hero);
        // With no spawn point, types that read properties fall back to a default: 45 for the dig
        // clod, 0 for the chest and the checkpoint. The next test gets the same 45 and 0 for a
        // clod and a chest whose point has no properties.
        EXPECT_EQ(MoneyValueOfObject(c.type, nullptr), c.value) << "type " << c.type << " hero " << c.hero;
    }
}

// The rows pin down the edges of property reading. Texts are matched by case: "Dasher" earns the
// plain 100, and "true" does not count as "TRUE". A key that is present wins over the default even
// when it is zero, so a dig clod with MONEYDROP 0 gives 0 and not 45. Checkpoint values run from 0
// to 5, and 6 or -1 yields 0. A fishing point with both SONG and FISH gives 500, not the golden
// fish's 350.
TEST(MoneyValueTest, SpawnPointProperties) {
    SetHero(PLAYERTYPE_TOLVIN);
    const struct {
        int32_t type;
        Properties properties;
        int32_t value;
    } cases[] = {
        {OBJECTTYPE_OSTREL_ENEMY, {{"type", "dasher"}}, 120},
        {OBJECTTYPE_OSTREL_ENEMY, {{"type", "master"}}, 200},
        {OBJECTTYPE_OSTREL_ENEMY, {{"type", "Dasher"}}, 100},
        {OBJECTTYPE_OSTREL_ENEMY, {}, 100},
        {OBJECTTYPE_BLACK_OSTREL_BOSS, {{"bossType", "1"}}, 1500},
        {OBJECTTYPE_BLACK_OSTREL_BOSS, {{"bossType", "2"}}, 2500},
        {OBJECTTYPE_BLACK_OSTREL_BOSS, {{"bossType", "3"}}, 1000},
        {OBJECTTYPE_CHEST, {{"MONEYDROP", "75"}}, 75},
        {OBJECTTYPE_CHEST, {}, 0},
        {OBJECTTYPE_DIG_CLOD, {{"MONEYDROP", "0"}}, 0},
        {OBJECTTYPE_DIG_CLOD, {}, 45},
        {OBJECTTYPE_CHECKPOINT, {{"VALUE", "0"}}, 210},
        {OBJECTTYPE_CHECKPOINT, {{"VALUE", "5"}}, 1000},
        {OBJECTTYPE_CHECKPOINT, {{"VALUE", "6"}}, 0},
        {OBJECTTYPE_CHECKPOINT, {{"VALUE", "-1"}}, 0},
        {OBJECTTYPE_CHECKPOINT, {{"VALUE", "5"}, {"UNBREAKABLE", "TRUE"}}, 0},
        {OBJECTTYPE_CHECKPOINT, {{"VALUE", "5"}, {"UNBREAKABLE", "true"}}, 1000},
        {OBJECTTYPE_TREASURE_PICKUP, {{"TYPE", "0"}}, 1},
        {OBJECTTYPE_TREASURE_PICKUP, {{"TYPE", "5"}}, 200},
        {OBJECTTYPE_TREASURE_PICKUP, {{"TYPE", "-2"}}, 0},
        {OBJECTTYPE_FISHING_POINT, {{"FISH", "golden"}}, 350},
        {OBJECTTYPE_FISHING_POINT, {{"FISH", "diamond"}}, 200},
        {OBJECTTYPE_FISHING_POINT, {{"SONG", "1"}, {"FISH", "golden"}}, 500},
        {OBJECTTYPE_FISHING_POINT, {{"FISH", "healthPotion"}}, 350},
        {OBJECTTYPE_FISHING_POINT, {{"FISH", "trash"}}, 0},
    };
    for (const auto& c : cases) {
        // A named local, so that the texts the point refers to outlive the call below.
        PointWith point(c.properties);
        std::string text;
        for (const auto& property : c.properties) text += property.first + "=" + property.second + " ";
        EXPECT_EQ(MoneyValueOfObject(c.type, &point.m_point), c.value) << "type " << c.type << " " << text;
    }
    SetHero(PLAYERTYPE_VOROZER);
    PointWith blackBoss(Properties{{"bossType", "2"}});
    // The same property is worth 2500 with the hero used in the table above; the hero is read at
    // the time of the call.
    EXPECT_EQ(MoneyValueOfObject(OBJECTTYPE_BLACK_OSTREL_BOSS, &blackBoss.m_point), 3000);
    SetHero(PLAYERTYPE_PLAGUE);
    PointWith potion(Properties{{"FISH", "healthPotion"}});
    EXPECT_EQ(MoneyValueOfObject(OBJECTTYPE_FISHING_POINT, &potion.m_point), 0) << "the alchemist's potion is no fish";
}

TEST(MoneyValueTest, DreamSequenceAndNameCodesMultiply) {
    SetHero(PLAYERTYPE_TOLVIN);
    SessionManager* session = SessionManager::Get();
    qzWorldManager::s_currentState = GAMESTATE_DREAM_SEQUENCE;
    EXPECT_EQ(MoneyValueOfObject(OBJECTTYPE_KING_OSTREL_BOSS, nullptr), 7500);
    // Back to an ordinary state first, so that the dream sequence adds no factor to the name code
    // checks.
    qzWorldManager::s_currentState = GAMESTATE_PLAINS;
    session->SetNameCode(108, true);
    session->SetNameCode(109, true);
    // Code 108 doubles and 109 triples: 5 x 2 x 3 = 30. Code 112 then brings a further factor of
    // 10, for 300.
    EXPECT_EQ(MoneyValueOfObject(OBJECTTYPE_HOVER_ENEMY, nullptr), 30);
    session->SetNameCode(112, true);
    EXPECT_EQ(MoneyValueOfObject(OBJECTTYPE_HOVER_ENEMY, nullptr), 300);
    EXPECT_EQ(MoneyValueOfObject(OBJECTTYPE_JELLYFISH_ENEMY, nullptr), 0);
    // Leaves 108 as the only code in force, so the next result shows how often a single doubling
    // is applied.
    session->SetNameCode(109, false);
    session->SetNameCode(112, false);
    // The inner diamond is doubled, and the fishing point's result once more.
    PointWith diamond(Properties{{"FISH", "diamond"}});
    // 200 for the diamond becomes 400, and the fishing point's own doubling makes it 800.
    EXPECT_EQ(MoneyValueOfObject(OBJECTTYPE_FISHING_POINT, &diamond.m_point), 800);
    session->SetNameCode(110, true);
    session->SetNameCode(111, true);
    EXPECT_EQ(MoneyValueOfObject(OBJECTTYPE_HOVER_ENEMY, nullptr), 5 * 2 * 4 * 5);
    // The codes themselves remain set; clearing this flag alone returns the value to 5, and keeps
    // them from affecting later tests.
    session->m_nameCodesActive = 0;
    EXPECT_EQ(MoneyValueOfObject(OBJECTTYPE_HOVER_ENEMY, nullptr), 5) << "codes count only while active";
}

TEST(MoneyValueTest, AHugeMoneyDropIsHeldToTheIntegerRange) {
    SetHero(PLAYERTYPE_TOLVIN);
    SessionManager* session = SessionManager::Get();
    // The session is shared by all tests, so its flag and the whole code table are saved before
    // being overwritten.
    const uint8_t savedActive = session->m_nameCodesActive;
    uint8_t savedCodes[sizeof(session->m_nameCodes)];
    memcpy(savedCodes, session->m_nameCodes, sizeof(savedCodes));
    session->m_nameCodesActive = 1;
    // With the table cleared and only 112 set, the factor is exactly 10, whatever codes were set
    // before.
    memset(session->m_nameCodes, 0, sizeof(session->m_nameCodes));
    session->SetNameCode(112, true);
    // 2000000000 fits in 32 bits but ten times it does not, so the product has to be held to the
    // limit. The 14-digit drops are out of range before any multiplying. 214748364 is the largest
    // drop that needs no limiting: times 10 it is 2147483640, just 7 below INT32_MAX.
    const struct {
        const char* drop;
        int32_t value;
    } cases[] = {
        {"2000000000", INT32_MAX},     {"-2000000000", INT32_MIN}, {"99999999999999", INT32_MAX},
        {"-99999999999999", INT32_MIN}, {"214748364", 2147483640},
    };
    for (const auto& c : cases) {
        PointWith chest(Properties{{"MONEYDROP", c.drop}});
        EXPECT_EQ(MoneyValueOfObject(OBJECTTYPE_CHEST, &chest.m_point), c.value) << c.drop;
    }
    // Reached even when a row fails, because EXPECT_EQ records the failure and carries on.
    session->m_nameCodesActive = savedActive;
    memcpy(session->m_nameCodes, savedCodes, sizeof(savedCodes));
}
