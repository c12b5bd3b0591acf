// The reaper's flyby vignettes run whole on their kit stages: the controller makes the vignette of the row's class
// for the stage's state, and the stage's own clock brings it to its last state within a frame budget and keeps it
// there (an assertion on the way would end the process). The armory's window layer is read back before and after
// it breaks.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "cinema/CinemaEventCoronation.h"
#include "cinema/CinemaEventMiniGame.h"
#include "cinema/CinemaEventMoneyLine.h"
#include "cinema/CinemaEventProclamation.h"
#include "cinema/CinemaEventTinkerMachines.h"
#include "cinema/CinemaEventUndeadWedding.h"
#include "cinema/CinemaEventWindowFreakout.h"
#include "cinema/EndingVignetteFixture.h"
#include "cinema/VignetteFixture.h"
#include "fixture/qzReaperVignetteLevels.h"
#include "qzAnimComponent.h"
#include "qzLayerManager.h"

namespace reaper_vignette_runs_test {

struct Row {
    const char* name;
    fixture::VignetteStage (*stage)();
    CinemaEvent* (*find)(const CameraController*);  // the controller's vignette when it is of the row's class
    bool (*last)(const CinemaEvent*);  // whether the vignette is in its last state
    float budget;  // seconds of stage
};
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

template <typename T>
CinemaEvent* Of(const CameraController* controller) {
    return FindVignette<T>(controller);
}
template <typename T>
const T& As(const CinemaEvent* vignette) {
    return *static_cast<const T*>(vignette);
}
template <typename T>
int32_t State(const CinemaEvent* vignette) {
    return As<T>(vignette).m_stateMachine.GetState();
}
template <typename T>
float StateTime(const CinemaEvent* vignette) {
    return As<T>(vignette).m_stateMachine.GetStateTime();
}
bool Shows(const qzAnimComponent* sprite, const char* sequence) { return sprite && sprite->IsSequence(sequence); }

const Row kRows[] = {
    // One state: "kq" holds its pose once the proclamation has played.
    {"Proclamation206", [] { return fixture::ProclamationStage(); },
     Of<CinemaEventProclamation>,
     [](const CinemaEvent* v) {
         const NPC* speaker = As<CinemaEventProclamation>(v).m_speaker;
         return State<CinemaEventProclamation>(v) == 0 && speaker && Shows(speaker->m_sprite, "proclamationIdle");
     },
     13.0f},
    // The chase, past its last cue (the super skeleton's laugh at 3.6 s).
    {"UndeadWedding208", [] { return fixture::UndeadWeddingStage(); },
     Of<CinemaEventUndeadWedding>,
     [](const CinemaEvent* v) {
         return State<CinemaEventUndeadWedding>(v) == CinemaEventUndeadWedding::kState_Chase &&
                StateTime<CinemaEventUndeadWedding>(v) > 3.6f;
     },
     16.0f},
    // The walk away after the three shuffles and the throw.
    {"MoneyLine209", [] { return fixture::MoneyLineStage(); },
     Of<CinemaEventMoneyLine>,
     [](const CinemaEvent* v) { return State<CinemaEventMoneyLine>(v) == CinemaEventMoneyLine::kState_Leave; }, 40.0f},
    {"MiniGame210", [] { return fixture::MiniGameStage(); },
     Of<CinemaEventMiniGame>,
     [](const CinemaEvent* v) { return State<CinemaEventMiniGame>(v) == CinemaEventMiniGame::kState_Awkward; }, 12.0f},
    // One state: both machines back at work and every prop stream started.
    {"TinkerMachines214", [] { return fixture::TinkerMachinesStage(); },
     Of<CinemaEventTinkerMachines>,
     [](const CinemaEvent* v) {
         const auto& scene = As<CinemaEventTinkerMachines>(v);
         return State<CinemaEventTinkerMachines>(v) == 0 && Shows(scene.m_swordMachine, "swordMachineOpen") &&
                Shows(scene.m_tipAssembler, "tipAssemblerPress") && scene.m_vexlinCount > 0;
     },
     6.0f},
    // The arm raise, past the lightning's flicker.
    {"Coronation219", [] { return fixture::CoronationStage(); },
     Of<CinemaEventCoronation>,
     [](const CinemaEvent* v) {
         return State<CinemaEventCoronation>(v) == CinemaEventCoronation::kState_Raise &&
                StateTime<CinemaEventCoronation>(v) > 1.5f;
     },
     20.0f},
    // State 1 with the window crowd fleeing, past the enchantress's laugh at 12 s of the script clock.
    {"WindowFreakout220", [] { return fixture::WindowFreakoutStage(); },
     Of<CinemaEventWindowFreakout>,
     [](const CinemaEvent* v) {
         const auto& scene = As<CinemaEventWindowFreakout>(v);
         return State<CinemaEventWindowFreakout>(v) == 1 &&
                scene.m_freakPhase == CinemaEventWindowFreakout::kFreak_Flee && scene.m_time > 12.0f;
     },
     14.0f},
};

class ReaperVignetteRunsTest : public VignetteFixture, public ::testing::WithParamInterface<Row> {};

class ReaperWindowReadbackTest : public VignetteFixture {
protected:
    // The stage's picture as the device draws it.
    std::vector<uint8_t> Picture() {
        m_layers->Update(0.0f);
        const Viewport view = DrawFrame();
        return ReadPixels(0, 0, view.width, view.height);
    }
    static int Count(const std::vector<uint8_t>& pixels, uint32_t colour) {
        int count = 0;
        for (size_t k = 0; k + 3 < pixels.size(); k += 4) {
            count += pixels[k] == (colour & 0xFF) && pixels[k + 1] == ((colour >> 8) & 0xFF) &&
                     pixels[k + 2] == ((colour >> 16) & 0xFF);
        }
        return count;
    }
};

TEST_P(ReaperVignetteRunsTest, ReachesItsLastStateOnTheStageClockAndStaysThere) {
    const Row& row = GetParam();
    CameraController* controller = BuildFlyby(PLAYERTYPE_VOROZER, row.stage());
    const CinemaEvent* vignette = row.find(controller);
    ASSERT_NE(vignette, nullptr) << "the catalogue's vignette for the state is of the row's class";
    const int budget = int(row.budget * 60.0f);
    int frames = 0;
    while (frames < budget && !row.last(vignette)) {
        Frame();
        ++frames;
    }
    ASSERT_TRUE(row.last(vignette)) << "not in its last state after " << row.budget << " s";
    Run(2.0f);
    EXPECT_TRUE(row.last(vignette)) << "the last state is kept";
    EXPECT_EQ(row.find(controller), vignette);
}

INSTANTIATE_TEST_SUITE_P(Reaper, ReaperVignetteRunsTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST_F(ReaperWindowReadbackTest, TheWindowLayersPixelsAreGoneOnceTheWindowsBreak) {
    BuildFlyby(PLAYERTYPE_VOROZER, fixture::WindowFreakoutStage());
    auto* scene = Vignette<CinemaEventWindowFreakout>();
    ASSERT_NE(scene, nullptr);
    const int32_t windows = m_layers->FindLayer("windows");
    Frame();
    const std::vector<uint8_t> before = Picture();
    EXPECT_GT(Count(before, fixture::kWindowTileColour), 0) << "the windows are drawn";
    for (int frame = 0; frame < 3 * 60 && m_layers->IsLayerVisible(windows); ++frame) Frame();
    ASSERT_FALSE(m_layers->IsLayerVisible(windows));
    EXPECT_EQ(scene->m_stateMachine.GetState(), 1);
    const std::vector<uint8_t> after = Picture();
    EXPECT_EQ(Count(after, fixture::kWindowTileColour), 0) << "the window layer is gone";
    const uint32_t sky = 0xFFE0B060u;  // the outdoor sky tile the town layers show
    EXPECT_GT(Count(after, sky), 0) << "the rest of the stage is still drawn";
}

}  // namespace reaper_vignette_runs_test
