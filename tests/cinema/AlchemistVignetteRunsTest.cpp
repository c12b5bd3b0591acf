// The alchemist's and crowned hero's flyby vignettes, each on the kit's stage of its state: the controller makes
// the vignette the catalogue names for the state and campaign, and the stage's own clock runs it to its last
// state within a frame budget. It is run on there and keeps holding, the endless rain at its caps. Nothing on
// the way asserts (which would end the process), and nothing is logged but the rain's notice of its cap.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "bosses/MoleFlamingRock.h"
#include "cinema/CinemaEventAwkwardTable.h"
#include "cinema/CinemaEventCatapult.h"
#include "cinema/CinemaEventChestSearch.h"
#include "cinema/CinemaEventTippingSpin.h"
#include "cinema/CinemaEventVat.h"
#include "cinema/VignetteFixture.h"
#include "enemies/SlimeClone.h"
#include "fixture/qzAlchemistVignetteLevels.h"
#include "objects/TransitionPillar.h"
#include "stage/tqEnv.h"
#include "support/qzLogCapture.h"
#include "qzAssert.h"

namespace alchemist_vignette_runs_test {

struct VignetteRun {
    const char* name;
    fixture::VignetteStage (*stage)();
    int32_t campaign;
    const char* className;
    bool (*isClass)(const CinemaEvent*);
    bool (*reached)(const CinemaEvent*);  // its last state
    float budget;                         // seconds of stage clock to reach it
    bool (*holds)(const CinemaEvent*);    // every frame once there
    float hold;                           // seconds it is run on there
    bool (*settled)(const CinemaEvent*);  // after those, when set
    const char* log;                      // all that is logged on the way
};

void PrintTo(const VignetteRun& run, std::ostream* out) { *out << run.name; }

template <typename T>
bool IsA(const CinemaEvent* vignette) {
    return dynamic_cast<const T*>(vignette) != nullptr;
}
template <typename T>
const T& As(const CinemaEvent* vignette) {
    return *static_cast<const T*>(vignette);
}

// The live top-level entities of the class in the vignette's stage.
template <typename T>
int32_t Live(const CinemaEvent* vignette) {
    int32_t count = 0;
    vignette->m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (dynamic_cast<T*>(child) && !child->IsDead()) ++count;
    });
    return count;
}

// The reaper has dived out of the picture and rests where the last glide ends.
bool ChestSearchRests(const CinemaEvent* v) {
    const auto& scene = As<CinemaEventChestSearch>(v);
    return scene.m_phase == CinemaEventChestSearch::kLastPhase && scene.m_moveX.IsDone() && scene.m_moveY.IsDone();
}
bool ChestSearchHolds(const CinemaEvent* v) {
    const auto& scene = As<CinemaEventChestSearch>(v);
    const qzVec3 at = scene.m_vorozer->GetPosition();
    return ChestSearchRests(v) && at.x == scene.m_to.x && at.y == scene.m_to.y;
}

// Both passengers flung and Percy's heart gone.
bool CatapultDone(const CinemaEvent* v) {
    const auto& scene = As<CinemaEventCatapult>(v);
    return scene.m_phase == CinemaEventCatapult::kLastLaunchPhase &&
           scene.m_percyPhase == CinemaEventCatapult::kLastPercyPhase && !scene.m_hearts.Get();
}

bool VatRaining(const CinemaEvent* v) { return v->m_phase == 2; }
bool VatCapped(const CinemaEvent* v) {
    return VatRaining(v) && Live<SlimeClone>(v) <= CinemaEventVat::kMaxLive &&
           Live<MoleFlamingRock>(v) <= CinemaEventVat::kMaxLive;
}
// The clones here never leave by themselves, so the drops go on until the cap is full, which is said once.
constexpr const char kClonesCapped[] =
    "CinemaEventVat: 16 slime clones are still alive; no more are spawned until one is gone\n";
bool VatFull(const CinemaEvent* v) { return Live<SlimeClone>(v) == CinemaEventVat::kMaxLive; }

bool TableStarted(const CinemaEvent* v) { return As<CinemaEventAwkwardTable>(v).m_started; }
bool TableAwkward(const CinemaEvent* v) {
    const auto& scene = As<CinemaEventAwkwardTable>(v);
    return scene.m_started && scene.m_guest->m_sprite->IsSequence("awkward") &&
           scene.m_table->m_sprite->IsSequence("awkward");
}

// The riders are up on their pillars and the tinker runs back and forth.
bool SpinRunning(const CinemaEvent* v) {
    const auto& scene = As<CinemaEventTippingSpin>(v);
    return scene.m_phase == 3 && scene.m_running;
}
bool SpinHolds(const CinemaEvent* v) {
    const auto& scene = As<CinemaEventTippingSpin>(v);
    return SpinRunning(v) && scene.m_pillars[CinemaEventTippingSpin::kMonaPillar]->m_seqRider == scene.m_mona &&
           scene.m_pillars[CinemaEventTippingSpin::kPlaguePillar]->m_seqRider == scene.m_plague;
}

#define VIGNETTE_CLASS(T) #T, IsA<T>

const VignetteRun kRuns[] = {
    {"ChestSearchAlchemist", fixture::ChestSearchStage, PLAYERTYPE_PLAGUE, VIGNETTE_CLASS(CinemaEventChestSearch),
     ChestSearchRests, 18.0f, ChestSearchHolds, 1.0f, nullptr, ""},
    {"ChestSearchCrowned", fixture::ChestSearchStage, PLAYERTYPE_KING, VIGNETTE_CLASS(CinemaEventChestSearch),
     ChestSearchRests, 18.0f, ChestSearchHolds, 1.0f, nullptr, ""},
    {"CatapultAlchemist", fixture::CatapultStage, PLAYERTYPE_PLAGUE, VIGNETTE_CLASS(CinemaEventCatapult), CatapultDone,
     21.0f, CatapultDone, 1.0f, nullptr, ""},
    {"CatapultCrowned", fixture::CatapultStage, PLAYERTYPE_KING, VIGNETTE_CLASS(CinemaEventCatapult), CatapultDone, 21.0f,
     CatapultDone, 1.0f, nullptr, ""},
    {"VatAlchemist", fixture::VatStage, PLAYERTYPE_PLAGUE, VIGNETTE_CLASS(CinemaEventVat), VatRaining, 14.0f, VatCapped,
     8.0f, VatFull, kClonesCapped},
    {"VatCrowned", fixture::VatStage, PLAYERTYPE_KING, VIGNETTE_CLASS(CinemaEventVat), VatRaining, 14.0f, VatCapped, 8.0f,
     VatFull, kClonesCapped},
    {"AwkwardTableAlchemist", fixture::AwkwardTableStage, PLAYERTYPE_PLAGUE, VIGNETTE_CLASS(CinemaEventAwkwardTable),
     TableStarted, 14.0f, TableAwkward, 1.0f, nullptr, ""},
    {"AwkwardTableCrowned", fixture::AwkwardTableStage, PLAYERTYPE_KING, VIGNETTE_CLASS(CinemaEventAwkwardTable),
     TableStarted, 14.0f, TableAwkward, 1.0f, nullptr, ""},
    {"TippingSpinAlchemist", fixture::TippingSpinStage, PLAYERTYPE_PLAGUE, VIGNETTE_CLASS(CinemaEventTippingSpin),
     SpinRunning, 14.0f, SpinHolds, 3.0f, nullptr, ""},
    {"TippingSpinCrowned", fixture::TippingSpinStage, PLAYERTYPE_KING, VIGNETTE_CLASS(CinemaEventTippingSpin),
     SpinRunning, 14.0f, SpinHolds, 3.0f, nullptr, ""},
};

#undef VIGNETTE_CLASS

class AlchemistVignetteRunsTest : public VignetteFixture, public ::testing::WithParamInterface<VignetteRun> {
protected:
    void TearDown() override {
        if (m_capturing) {
            qzLogCapture::Stop();
            qzSetLogHook(m_savedHook);
        }
        VignetteFixture::TearDown();
    }
    void StartCapture() {
        m_savedHook = qzGetLogHook();
        qzLogCapture::Start();
        m_capturing = true;
    }
    static int FramesOf(float seconds) { return static_cast<int>(seconds * 60.0f + 0.5f); }

    qzLogHook m_savedHook = nullptr;
    bool m_capturing = false;
};

}  // namespace alchemist_vignette_runs_test

using namespace alchemist_vignette_runs_test;

TEST_P(AlchemistVignetteRunsTest, ReachesItsLastStateAndHoldsThere) {
    const VignetteRun& run = GetParam();
    StartCapture();
    BuildFlyby(run.campaign, run.stage());
    const CinemaEvent* vignette = Vignette<CinemaEvent>();
    ASSERT_NE(vignette, nullptr) << "the controller made no vignette";
    ASSERT_TRUE(run.isClass(vignette)) << "the catalogue's vignette is not a " << run.className;

    int frame = 0;
    const int budget = FramesOf(run.budget);
    while (frame < budget && !run.reached(vignette)) {
        Frame();
        ++frame;
    }
    ASSERT_TRUE(run.reached(vignette)) << "not in its last state after " << budget << " frames; phase "
                                       << vignette->m_phase;
    const int hold = FramesOf(run.hold);
    for (int i = 0; i < hold; ++i) {
        Frame();
        ASSERT_TRUE(run.holds(vignette)) << "left its last state " << i + 1 << " frames after reaching it at frame "
                                         << frame << "; phase " << vignette->m_phase;
    }
    if (run.settled) {
        EXPECT_TRUE(run.settled(vignette));
    }
    EXPECT_EQ(qzLogCapture::Text(), run.log) << "all the stage's data is there, and the only notice is a cap's";
}

INSTANTIATE_TEST_SUITE_P(Flybys, AlchemistVignetteRunsTest, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<VignetteRun>& info) {
                             return std::string(info.param.name);
                         });
