#pragma once
// The stage of the boss tests: the enemy fixture with the dialogue manager of the scene tests, "start" and
// "buttonA" on pad buttons, the world manager's state request read back, and player 0's HUD, whose boss bar a
// boss binds to its health (the environment builds the HUD with the hero).
// It also writes the final tower's giant banks and has heroes a test tells to be bouncing on something.
#include <algorithm>
#include <initializer_list>
#include <optional>
#include <vector>

#include "bosses/BossRoundTable.h"
#include "enemies/EnemyFixture.h"
#include "fixture/qzEndingBanks.h"
#include "fixture/qzGigaEnchantressBanks.h"
#include "fixture/qzInputWriter.h"
#include "fixture/qzPlagueBossBanks.h"
#include "hud/HealthHUD.h"
#include "hud/HUD.h"
#include "media/DialogueManager.h"
#include "save/SaveManager.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "qzInputMap.h"
#include "support/qzDialogueFixture.h"
#include "support/qzFileSet.h"
#include "support/qzPadInput.h"
#include "support/qzStateRequest.h"
#include "tables/ObjectType.h"

namespace boss_fixture {

// A fixture hero whose downward bounce attack the test switches on and off.
struct BossPlayer : enemy_fixture::FixturePlayer {
    using FixturePlayer::FixturePlayer;
    bool IsBounceAttacking() const override { return bouncing; }
    bool bouncing = false;
};

}  // namespace boss_fixture

class BossFixture : public EnemyFixture {
protected:
    static void AddBossBanks(qzFileSet& files) {
        auto bank = [&](const std::string& path, const fixture::AnbRecipe& recipe) {
            files.Write(path, fixture::WriteAnb(recipe));
        };
        bank(fixture::kGigaPillarBank, fixture::GigaPillarRecipe());
        bank(fixture::kGigaEnchantressBank, fixture::GigaEnchantressRecipe());
        bank(fixture::kGigaFireballBank, fixture::GigaFireballRecipe());
        bank(fixture::kGiantShieldBearerBank, fixture::GiantShieldBearerRecipe());
        bank("NPCs/blackOstrelActor.anb", fixture::RivalActorBank());
        bank(fixture::kSmallExplosionBank, fixture::SmallExplosionRecipe());
        for (const auto& entry : fixture::GigaPlagueBanks()) bank(entry.first, entry.second);
        for (const auto& entry : fixture::PlagueBossBanks()) bank(entry.first, entry.second);
    }

    enum Pad { kPadStart = 6, kPadA = 4, kPadRight = 11 };

    void SetUp() override {
        EnemyFixture::SetUp();
        m_map = fixture::WriteInputMap({{"start", {{{fixture::kPad, kPadStart}}}},
                                        {"buttonA", {{{fixture::kPad, kPadA}}}}});
        m_input->GetController(0)->BindActions(qzInputMap::FixUp(m_map.data(), m_map.size(), "boss map"));
        ClearStateRequest();
        qzFileSet::WriteOnce<AddBossBanks>(*m_folder);
    }
    void TearDown() override {
        if (m_dialogueLoaded) DialogueManager::Get().Close();
        ClearStateRequest();
        if (m_keptRecord) SessionManager::Get()->m_stageRecords[0] = *m_keptRecord;
        EnemyFixture::TearDown();
    }
    // The session's boss-fight tracker bytes 0 to 6 for a fight start's check: seeded with kUnwritten, a byte the
    // start leaves alone still reads it. Player 0's stage record is put back when the test ends.
    static constexpr int kUnwritten = 7;
    void SeedTrackers() {
        SessionManager& session = *SessionManager::Get();
        if (!m_keptRecord) m_keptRecord = session.m_stageRecords[0];
        for (int32_t i = 0; i < 7; ++i) SessionFields::BossTracker(session, i) = uint8_t(kUnwritten);
    }
    // The boss bar's rate value through an intro that shows the bar: 0.4 once the bar is bound, 1.0 once `fighting`
    // holds; the bar's own fill speed stays its default.
    template <typename Fighting>
    void ExpectBarRateFromIntroToFight(Fighting fighting) {
        ASSERT_TRUE(RunUntil([&] { return BoundBossHealth() != nullptr; }, 60 * 4));
        const HealthHUD* bar = PlayerHud()->m_pBossHealth;
        EXPECT_FLOAT_EQ(bar->m_bossTiming, 0.4f);
        ASSERT_TRUE(RunUntil(fighting, 60 * 4));
        EXPECT_FLOAT_EQ(bar->m_bossTiming, 1.0f);
        EXPECT_FLOAT_EQ(bar->m_fillRate, 0.5f) << "the bar's default fill speed";
    }
    static std::vector<int> Trackers() {
        std::vector<int> bytes;
        for (int32_t i = 0; i < 7; ++i) bytes.push_back(SessionFields::BossTracker(*SessionManager::Get(), i));
        return bytes;
    }
    // The dialogue manager with one page for each of these rows (a row may carry a trigger cue).
    void LoadDialogue(const std::vector<TestDialogueRow>& rows) {
        LoadTestDialogue(*m_folder, rows);
        m_dialogueLoaded = true;
    }
    static bool Talking() { return !DialogueManager::Get().IsFinished(); }
    // One frame with these pad buttons down: input first, then the stage.
    void Press(std::initializer_list<int> buttons) {
        HoldPadButtons(*m_input, buttons, enemy_fixture::kStep);
        Frames(1);
    }
    static PendingStateRequest Pending() { return ReadPendingRequest(); }
    // "right" bound on its pad as well, for a hero the test walks.
    void BindWalkRight() {
        m_map = fixture::WriteInputMap({{"start", {{{fixture::kPad, kPadStart}}}},
                                        {"buttonA", {{{fixture::kPad, kPadA}}}},
                                        {"right", {{{fixture::kPad, kPadRight}}}}});
        m_input->GetController(0)->BindActions(qzInputMap::FixUp(m_map.data(), m_map.size(), "walk map"));
    }
    // One frame of a hero held walking right (after BindWalkRight), who holds the jump too once past hopFromX, for
    // hopFrames frames in all (`hopped` counts them). The fixture leaves its heroes to the test: he is updated here.
    void WalkRightFrame(Player* hero, float hopFromX, int hopFrames, int& hopped) {
        if (hero->GetPosition().x > hopFromX && hopped < hopFrames) {
            ++hopped;
            HoldPadButtons(*m_input, {kPadRight, kPadA}, enemy_fixture::kStep);
        } else {
            HoldPadButtons(*m_input, {kPadRight}, enemy_fixture::kStep);
        }
        hero->Update(enemy_fixture::kStep);
    }
    // A kit arena: solid boxes and camera rooms (world units, as enemy_fixture::Solid gives them; rooms take the ids
    // 1, 2, ...), the nodes, the camera's target at cameraAt and any further layers. Heroes and traces made before
    // are gone.
    void LoadKitArena(const std::vector<fixture::LevelNodeDesc>& nodes, const std::vector<fixture::LevelRectDesc>& solids,
                      std::vector<fixture::LevelRectDesc> rooms, const qzVec3& cameraAt,
                      const std::vector<fixture::LevelLayerDesc>& moreLayers = {}) {
        m_traces.clear();
        m_players.clear();
        fixture::LevelDesc desc;
        desc.spawnNodes = nodes;
        desc.layers = {{"collision_hard1", 0x1, 0x2, solids}};
        desc.layers.insert(desc.layers.end(), moreLayers.begin(), moreLayers.end());
        for (size_t i = 0; i < rooms.size(); ++i) rooms[i].roomId = uint32_t(i + 1);
        desc.layers.push_back({"cameraRooms", 0, 0x4, rooms});
        BuildStage(desc, cameraAt);
        m_env->m_culling = 0;
    }
    static void Campaign(uint32_t playerType) { SaveManager::Get()->GetActiveRecord().uPlayerType = playerType; }
    // Player 0's HUD (after AddPlayer) and the value its boss bar shows, null while no boss bound it.
    HUD* PlayerHud() const { return m_env->m_pHud[0]; }
    const float* BoundBossHealth() const {
        const HUD* hud = PlayerHud();
        return hud && hud->m_pBossHealth ? hud->m_pBossHealth->m_pSource : nullptr;
    }

    // The live children of the root of class T (any type number), in list order.
    template <typename T>
    std::vector<T*> Live() const {
        std::vector<T*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            auto* object = dynamic_cast<T*>(child);
            if (object && !child->IsDead()) out.push_back(object);
        });
        return out;
    }

    // The round-table encounter in the stage: bosses built after it take their guest look. It stands far out of
    // view, so its own bouts never start: a seat boss's bout (the polar guest snows over the floor) would change
    // the room under test.
    void AddRoundTable() {
        qzEntity::AddChild(m_env->GetRootEntity(), new BossRoundTable(m_env.get(), nullptr, qzVec3(0.0f, 1000.0f, 0.0f)));
    }
    // A beaten round-table guest keeps to the floor: asked for `defeat`, it reaches `tableEnd` standing above
    // `lowest`, and flung from there it lands where it stood.
    void ExpectBeatenGuestKeepsToTheFloor(Enemy* guest, int32_t defeat, int32_t tableEnd, int32_t fling, int32_t standing,
                                          float lowest) {
        guest->RequestState(defeat);
        ASSERT_TRUE(RunUntil([&] { return guest->GetState() == tableEnd; }, 60 * 20));
        const float floorY = guest->GetPosition().y;
        EXPECT_GT(floorY, lowest) << "the beaten guest stays on the floor";
        ExpectFlungGuestLands(guest, fling, standing, floorY);
    }
    // Flung from `fling`, the guest rises more than 4 above floorY and comes down on it to stand in `standing`.
    void ExpectFlungGuestLands(Enemy* guest, int32_t fling, int32_t standing, float floorY) {
        guest->RequestState(fling);
        float top = floorY;
        ASSERT_TRUE(RunUntil([&] {
            top = std::max(top, guest->GetPosition().y);
            return guest->GetState() == standing;
        }, 60 * 5));
        EXPECT_GT(top, floorY + 4.0f) << "it flew";
        EXPECT_NEAR(guest->GetPosition().y, floorY, 0.2f);
    }

    fixture::Bytes m_map;  // the controller keeps pointing into it
    bool m_dialogueLoaded = false;
    std::optional<StageRecord> m_keptRecord;

    boss_fixture::BossPlayer* AddBossPlayer(const qzVec3& at, int32_t index = 0) {
        auto* player = new boss_fixture::BossPlayer(m_env.get(), at, index);
        m_players.emplace_back(player);
        player->m_objectType = OBJECTTYPE_PLAYER;
        m_env->AddPlayer(player, true);
        player->Activate();
        return player;
    }
};
