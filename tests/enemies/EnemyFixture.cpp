/*
 * Builds small stages for enemy tests and drives them frame by frame. SetUp writes the sprite
 * banks and hero files into the test folder before the first stage is built, LoadLevel turns
 * descriptions in world units into a level, and Frames steps that stage and then moves the clock
 * of each trace. A StateTrace puts itself in front of a machine's listener, so state entries are
 * noted on their way to the listener that was there before. Traces and heroes point into the
 * current stage, so they are dropped before it is replaced or torn down.
 */
#include "enemies/EnemyFixture.h"

#include <algorithm>

#include "combat/BlastFixture.h"
#include "objects/TreasurePickup.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzEntity.h"
#include "qzRandom.h"
#include "qzWorldManager.h"

namespace enemy_fixture {

namespace {
constexpr float kPixelsPerUnit = 10.0f;

fixture::AnbRecipe EnemyBank() {
    using fixture::AnbProperty;
    // The rectangles are in pixels: 5 pixels at 10 pixels per unit give the half size of 0.5
    // units.
    const AnbProperty body{"world_collision", fixture::kAnbProperty_Rect, {0, 5, 5, 5, 0}};
    const AnbProperty attack{"attack_collision", fixture::kAnbProperty_Rect, {0, 5, 5, 5, 0}};
    const AnbProperty defense{"defense_collision", fixture::kAnbProperty_Rect, {0, 5, 5, 5, 0}};
    fixture::AnbRecipe recipe;
    recipe.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
    for (const char* name : {"idle", "walk", "hangOn"}) {
        recipe.sequences.push_back({name, {{0, 0.1f, {body, attack, defense}}, {0, 0.1f, {body, attack, defense}}}, {}});
    }
    // The only frame has no rectangles, so this sequence brings no body, attack or defence box.
    recipe.sequences.push_back({"timeOut", {{0, 0.1f, {}}}, {}});
    return recipe;
}
}  // namespace

StateTrace::StateTrace(qzEntity* owner, qzStateMachine& machine)
    : m_owner(owner), m_machine(&machine), m_inner(machine.m_listener) {
    machine.m_listener = this;
    // A state that was only just entered is left out here, so that it cannot appear twice if its
    // OnStateEnter call is still to come.
    if (machine.GetState() >= 0 && !machine.IsStateJustEntered()) {
        states.push_back(machine.GetState());
        times.push_back(0.0f);
    }
}

StateTrace::~StateTrace() {
    // The machine is a member of the traced enemy, so the owner is asked first: once it is gone,
    // m_machine must not be read.
    if (m_owner.Get() && m_machine->m_listener == this) m_machine->m_listener = m_inner;
}

void StateTrace::OnStateEnter() {
    states.push_back(m_machine->GetState());
    // Frames moves the clock after the step, so an entry carries the time at which its frame
    // began: 0 in the first frame traced, 2/60 s in the third.
    times.push_back(m_clock);
    m_inner->OnStateEnter();
}

std::vector<int32_t> StateTrace::From(int32_t from) const {
    const auto first = std::find(states.begin(), states.end(), from);
    // For the entries 0, 2, 5, 2 a call with 2 gives 2, 5, 2.
    return std::vector<int32_t>(first == states.end() ? states.begin() : first, states.end());
}

fixture::LevelNodeDesc Node(uint16_t objectType, float x, float y, std::vector<fixture::LevelPropertyDesc> keys,
                            const std::string& name) {
    fixture::LevelNodeDesc node;
    node.name = name;
    node.objectType = objectType;
    node.spawnKind = tqEnv::kSpawnMode_Normal;
    node.x = x * kPixelsPerUnit;
    // World y points up and level y down, hence the sign: a node at (3, 2) is written at (30,
    // -20).
    node.y = -y * kPixelsPerUnit;
    node.properties = std::move(keys);
    return node;
}

fixture::LevelRectDesc Solid(float x0, float y0, float x1, float y1) {
    fixture::LevelRectDesc rect;
    rect.x = static_cast<int32_t>(x0 * kPixelsPerUnit);
    // The rectangle starts at its top edge, which is the larger world y. Solid(-40, -2, 40, 0)
    // becomes x -400, y 0, width 800, height 20. The casts cut off fractions of a pixel, so
    // corners should lie on tenths of a unit.
    rect.y = static_cast<int32_t>(-y1 * kPixelsPerUnit);
    rect.width = static_cast<int32_t>((x1 - x0) * kPixelsPerUnit);
    rect.height = static_cast<int32_t>((y1 - y0) * kPixelsPerUnit);
    return rect;
}

}  // namespace enemy_fixture

void EnemyFixture::SetUp() {
    StageObjectFixture::SetUp();
    WriteEffectBanks(*m_folder);
    WriteBlastBanks(*m_folder);
    player_test::WriteHeroFiles(*m_folder);
    m_folder->Write(enemy_fixture::kEnemyBank, fixture::WriteAnb(enemy_fixture::EnemyBank()));
    qzWorldManager::s_currentState = GAMESTATE_ENEMY_GYM;
    for (uint32_t p = 0; p < 4; ++p) m_input->SetPlayerChannel(p, static_cast<int32_t>(p));
    // Comes last, since the stage is built with the files, state and channels set above.
    RebuildEnv();
}

void EnemyFixture::TearDown() {
    m_traces.clear();
    m_players.clear();
    StageObjectFixture::TearDown();
}

void EnemyFixture::LoadLevel(const std::vector<fixture::LevelNodeDesc>& nodes,
                             const std::vector<fixture::LevelRectDesc>& solids,
                             const std::vector<fixture::LevelNodeDesc>& named) {
    m_traces.clear();
    m_players.clear();
    fixture::LevelDesc desc;
    desc.spawnNodes = nodes;
    desc.namedPoints = named;
    if (!solids.empty()) desc.layers = {{"collision_hard1", 0x1, 0x2, solids}};
    BuildStage(desc);
    m_env->m_culling = 0;
}

void EnemyFixture::RebuildEnv(int32_t mode) {
    // The mode is kept, so later LoadLevel calls build stages of the same mode until the next
    // RebuildEnv.
    m_stageMode = mode;
    LoadLevel({});
    // Seeded after the load, so random numbers drawn while building cannot shift the sequence a
    // test sees. LoadLevel alone does not seed again.
    g_random.Seed(1);
}

enemy_fixture::FixturePlayer* EnemyFixture::AddPlayer(const qzVec3& at, int32_t index) {
    m_players.emplace_back(new enemy_fixture::FixturePlayer(m_env.get(), at, index));
    m_players.back()->m_objectType = OBJECTTYPE_PLAYER;
    m_env->AddPlayer(m_players.back().get(), true);
    m_players.back()->Activate();
    // m_players keeps ownership; the pointer is good until the next LoadLevel, RebuildEnv or
    // TearDown.
    return m_players.back().get();
}

void EnemyFixture::Frames(int count) {
    for (int i = 0; i < count; ++i) {
        Step(1);
        for (auto& trace : m_traces) trace->m_clock += enemy_fixture::kStep;
    }
}

::testing::AssertionResult EnemyFixture::RunUntil(const std::function<bool()>& condition, int maxFrames) {
    for (int frame = 0; frame < maxFrames; ++frame) {
        if (condition()) return ::testing::AssertionSuccess() << frame << " frames run";
        Frames(1);
    }
    // One more test after the last frame, so a condition that comes true in frame maxFrames still
    // counts, and with maxFrames 0 it is tested once without a step.
    if (condition()) return ::testing::AssertionSuccess() << maxFrames << " frames run";
    return ::testing::AssertionFailure() << "the condition did not hold after " << maxFrames << " frames run";
}

uint32_t EnemyFixture::GemMoney() const {
    uint32_t money = 0;
    for (TreasurePickup* gem : OfClass<TreasurePickup>("TreasurePickup")) money += TreasurePickup::ValueOfKind(gem->m_kind);
    return money;
}
