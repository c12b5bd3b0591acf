#pragma once
// The pond king's stage for tests: one camera room 40 x 24 units (x 0 to 40, y -12 to 12), the king's banks, the
// king's dialogue rows with their cues, the king's game state (26), a world for the music and the menu gate, and
// the music clock driven by hand.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixture/qzDumbrilBanks.h"
#include "hud/ShopMenu.h"
#include "media/DialogueManager.h"
#include "objects/HeroStageFixture.h"
#include "save/SaveManager.h"
#include "sound/qzEventSystem.h"
#include "stage/tqWorld.h"
#include "support/qzDialogueFixture.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "towns/DumbrilChorus.h"
#include "towns/DumbrilKing.h"
#include "towns/IchorDrop.h"
#include "qzWorldManager.h"

namespace dumbril_test {
constexpr float kKingX = 20.0f, kKingY = -8.0f;
constexpr float kRoomCentreX = 20.0f, kRoomBottom = -12.0f;
inline uint32_t s_clockMs = 0;
inline uint32_t Clock() { return s_clockMs; }

// A shop whose goods are handed to it by the test: it never opens a window; it is open while the test says so.
class TestShop : public ShopMenu {
public:
    TestShop() : ShopMenu("dumbril") { m_kindIndex = -1; }
    void SetOpen(bool open) {
        m_stateMachine.m_state = open ? kState_Browse : kState_Idle;
        m_stateMachine.m_requestPending = 0;
    }
    void Sell(int32_t item) {
        m_purchasedItem = item;
        ++m_purchaseCount;
    }
};
}  // namespace dumbril_test

class DumbrilFixture : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        for (const auto& [path, recipe] : fixture::DumbrilBanks()) WriteBank(path.c_str(), recipe);
        WriteBank(DumbrilChorus::kSplashBank, fixture::StillsBank({"splash"}, 0xFFE0E0FFu, 3));
        // The alchemist's arrival sparkles.
        WriteBank("effects/pickupSparkleParticle.anb", fixture::StillsBank({"sparkle"}, 0xFFFFFFFFu, 3));
        WriteBank("effects/pickupSparkle.anb", fixture::StillsBank({"sparkle"}, 0xFFFFFFFFu, 3));
        // The hearts of a tree dancer in the alchemist's dance.
        WriteBank("enemies/propellerOstrelHearts.anb", fixture::StillsBank({"heart", "mediumLong"}, 0xFFFF4080u, 3));
        m_savedPrevious = qzWorldManager::s_previousState;
        qzWorldManager::s_currentState = GAMESTATE_DUMBRIL_KING;
        qzWorldManager::s_previousState = GAMESTATE_VILLAGE;
        dumbril_test::s_clockMs = 0;
        qzEventSystem::SetClock(dumbril_test::Clock);
        m_world = new tqWorld(nullptr, 0);
        LoadTestDialogue(*m_folder, {{"DEF_NPC_dumbrilKing_01", "TriggerShop"},
                                     {"DEF_NPC_dumbrilKing_01-1", "Dance"},
                                     {"DEF_Pandemonium_Dumbril_01", "TriggerPandemonium"},
                                     "DEF_NPC_dumbrilKing_03-2",
                                     "DEF_NPC_dumbrilKing_06",
                                     "DEF_NPC_dumbrilKing_07",
                                     "DEF_NPC_dumbrilKing_08",
                                     "DEF_NPC_dumbrilKing_09",
                                     "DEF_NPC_dumbrilKing_Mad_1",
                                     "DEF_NPC_dumbrilKing_StaySafe_1"});
    }
    void TearDown() override {
        m_heroes.clear();  // the heroes go before their stage
        DeleteStage();
        delete m_world;
        DialogueManager::Get().ClearTrigger();
        DialogueManager::Get().Close();
        qzEventSystem::SetClock(nullptr);
        qzWorldManager::s_previousState = m_savedPrevious;
        HeroStageFixture::TearDown();
    }
    static SaveSlotRecord& Save() { return SaveManager::Get()->GetActiveRecord(); }
    // Chalice 11 owned and empty: the king rises for the hero.
    static void GiveChalices(int count) {
        for (int i = 0; i < count; ++i) Save().uSubWeaponCollected |= 1u << (11 + i);
    }
    // The room and the king at (20, -8); beforeFirstStep runs before his first state (heroes are added there).
    DumbrilKing* Build(const std::function<void()>& beforeFirstStep = nullptr,
                       const std::vector<fixture::LevelNodeDesc>& more = {}) {
        fixture::LevelDesc level;
        fixture::LevelLayerDesc rooms;
        rooms.name = "cameraRooms";
        rooms.flags = 0x4;
        rooms.rects = {{0, -120, 400, 240, 0, 1}};
        level.layers.push_back(rooms);
        level.spawnNodes = {Node(OBJECTTYPE_DUMBRIL_KING, dumbril_test::kKingX * 10.0f, -dumbril_test::kKingY * 10.0f, {},
                                 tqEnv::kSpawnMode_AtOnce)};
        level.spawnNodes.insert(level.spawnNodes.end(), more.begin(), more.end());
        BuildStage(level, qzVec3(20.0f, 0.0f, 0.0f));
        m_env->m_culling = 0;
        if (beforeFirstStep) beforeFirstStep();
        Step();
        return DumbrilKing::Get();
    }
    // Steps until the condition holds; false after maxFrames.
    bool RunUntil(const std::function<bool()>& done, int maxFrames) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            Step();
        }
        return done();
    }
    // The dialogue shown ends, and the frame runs.
    void FinishDialogue() {
        DialogueManager::Get().SkipToEnd();
        Step();
    }
    // Swaps the king's shop for one the test sells through.
    dumbril_test::TestShop* UseTestShop(DumbrilKing* king) {
        delete king->m_shop;
        auto* shop = new dumbril_test::TestShop();
        shop->m_giveOnPurchase = false;
        king->m_shop = shop;
        return shop;
    }
    // Advances the music clock by dt per frame for the frames.
    void Play(float seconds) {
        const int frames = int(seconds / kStep + 0.5f);
        for (int i = 0; i < frames; ++i) {
            dumbril_test::s_clockMs += uint32_t(kStep * 1000.0f + 0.5f);
            Step();
        }
    }
    std::vector<IchorDrop*> Drops() const {
        std::vector<IchorDrop*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* drop = dynamic_cast<IchorDrop*>(child); drop && !drop->IsDead()) out.push_back(drop);
        });
        return out;
    }

    tqWorld* m_world = nullptr;
    int32_t m_savedPrevious = 0;
};
