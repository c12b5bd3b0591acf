// The catalogue of the flyby and camp-fire stages: which vignette each state and campaign gets.
#include "cinema/FlybyVignettes.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "cinema/CinemaEventAdventurer.h"
#include "cinema/CinemaEventArmorer.h"
#include "cinema/CinemaEventAwkwardTable.h"
#include "cinema/CinemaEventBonfire.h"
#include "cinema/CinemaEventCatapult.h"
#include "cinema/CinemaEventChestSearch.h"
#include "cinema/CinemaEventChester.h"
#include "cinema/CinemaEventCoronation.h"
#include "cinema/CinemaEventFishing.h"
#include "cinema/CinemaEventKestrin.h"
#include "cinema/CinemaEventLocket.h"
#include "cinema/CinemaEventMagicMirror.h"
#include "cinema/CinemaEventMagicGal.h"
#include "cinema/CinemaEventMiniGame.h"
#include "cinema/CinemaEventMolly.h"
#include "cinema/CinemaEventMonaJazzHands.h"
#include "cinema/CinemaEventMoneyLine.h"
#include "cinema/CinemaEventPraise.h"
#include "cinema/CinemaEventProclamation.h"
#include "cinema/CinemaEventRivalTransform.h"
#include "cinema/CinemaEventTheEnd.h"
#include "cinema/CinemaEventTinkerMachines.h"
#include "cinema/CinemaEventTippingSpin.h"
#include "cinema/CinemaEventUndeadWedding.h"
#include "cinema/CinemaEventVat.h"
#include "cinema/CinemaEventWashingFloor.h"
#include "cinema/CinemaEventWindowFreakout.h"
#include "cinema/VignetteFixture.h"

namespace flyby_vignettes_test {
class FlybyVignettesTest : public VignetteFixture {};
}  // namespace flyby_vignettes_test

using namespace flyby_vignettes_test;

TEST_F(FlybyVignettesTest, EachStateAndCampaignGetsItsVignette) {
    // One flyby is built for its environment alone; the loop then calls the catalogue directly, so
    // the state and campaign given here have no bearing on the rows.
    BuildFlyby(GAMESTATE_CINEMA_ENDING_FLYBY_TR, PLAYERTYPE_TOLVIN, {});
    // Stands in a cell where the catalogue makes no vignette. Being a null pointer, it doubles as
    // the test for that case in the loop.
    const std::type_info* none = nullptr;
    // Columns: armoured hero, alchemist, reaper, crowned hero.
    const struct {
        int32_t state;
        // Indexed by campaign number, 0 to 3, in the column order above.
        const std::type_info* by[4];
    } rows[] = {
        {205, {&typeid(CinemaEventChester), none, &typeid(CinemaEventMagicMirror), none}},
        {206, {&typeid(CinemaEventWashingFloor), &typeid(CinemaEventWashingFloor), &typeid(CinemaEventProclamation), &typeid(CinemaEventWashingFloor)}},
        {207, {none, none, none, none}},
        {208, {&typeid(CinemaEventMonaJazzHands), &typeid(CinemaEventChestSearch), &typeid(CinemaEventUndeadWedding), &typeid(CinemaEventChestSearch)}},
        {209, {&typeid(CinemaEventFishing), &typeid(CinemaEventFishing), &typeid(CinemaEventMoneyLine), &typeid(CinemaEventFishing)}},
        {210, {&typeid(CinemaEventMagicGal), &typeid(CinemaEventCatapult), &typeid(CinemaEventMiniGame), &typeid(CinemaEventCatapult)}},
        {211, {&typeid(CinemaEventAdventurer), &typeid(CinemaEventVat), none, &typeid(CinemaEventVat)}},
        {212, {none, &typeid(CinemaEventKestrin), none, &typeid(CinemaEventKestrin)}},
        {213, {&typeid(CinemaEventMolly), &typeid(CinemaEventAwkwardTable), &typeid(CinemaEventPraise), &typeid(CinemaEventAwkwardTable)}},
        {214, {&typeid(CinemaEventArmorer), &typeid(CinemaEventTippingSpin), &typeid(CinemaEventTinkerMachines), &typeid(CinemaEventTippingSpin)}},
        {215, {none, none, none, none}},
        {216, {&typeid(CinemaEventBonfire), none, &typeid(CinemaEventRivalTransform), none}},
        {217, {&typeid(CinemaEventTheEnd), none, none, none}},
        {218, {none, none, &typeid(CinemaEventLocket), none}},
        {219, {none, none, &typeid(CinemaEventCoronation), none}},
        {220, {none, none, &typeid(CinemaEventWindowFreakout), none}},
    };
    for (const auto& row : rows) {
        for (int32_t campaign = 0; campaign < 4; ++campaign) {
            // The same two expectations serve 64 pairs, so the trace names the pair that failed.
            SCOPED_TRACE(testing::Message() << "state " << row.state << ", campaign " << campaign);
            // The save record and the argument below carry the same campaign, so the result cannot
            // depend on which of them is read.
            SaveManager::Get()->GetActiveRecord().uPlayerType = static_cast<uint32_t>(campaign);
            // The vignette is not added to the stage, so the test owns it and deletes it at the
            // end of each turn of the loop. It is made with a null first argument and at the
            // origin.
            std::unique_ptr<CinemaEvent> made(FlybyVignettes::Create(nullptr, m_env.get(), campaign, row.state, qzVec3()));
            if (!row.by[campaign]) {
                EXPECT_EQ(made, nullptr);
                continue;
            }
            ASSERT_NE(made, nullptr);
            // A reference to the base class lets typeid report the class of the object itself, not
            // the declared one.
            const CinemaEvent& event = *made;
            // The comparison is exact: a subclass of the expected class would fail here, though a
            // dynamic_cast would accept it. State 205 with campaign 2, for example, must give
            // CinemaEventMagicMirror itself.
            EXPECT_EQ(typeid(event), *row.by[campaign]);
        }
    }
}

// Checks the controller's side of the catalogue: building the flyby must leave the vignette at the
// tail of the controller's own component list.
TEST_F(FlybyVignettesTest, TheControllerAddsTheStagesVignetteLast) {
    // 7 lies outside the 0 to 3 of the table above, so this goes through the fallback.
    CameraController* controller = BuildFlyby(GAMESTATE_CINEMA_ENDING_FLYBY_IW, 7, {});
    const qzListNode<qzComponent>* last = controller->GetComponents().GetTail();
    ASSERT_NE(last, nullptr);
    EXPECT_NE(dynamic_cast<CinemaEventFishing*>(last->owner), nullptr) << "any other campaign reads as the armoured hero";
}
