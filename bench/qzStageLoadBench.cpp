// A stage under load, headless, in frames per second ("fps"): the fixture kit's load stage (two camera rooms of
// tile layers in parallax, about 200 bodies, about 50 live entities: enemies of every landed kind, platforms on
// paths, gems and jars, two heroes playing their recorded input, and the particles of their hits and the gems)
// in the game booted on the demo data. Side by side: its update alone; its update and render (400 x 240 scaled to
// 1280 x 720 on Mesa's software renderer); the engine's physics step alone and the same bodies stepped by a bare
// Box2D world; an empty frame of the same device set-up; and the time from a process's start to its first
// presented frame, for the game and for a process that only makes the same window and context.
// The physics ratios are counters of the later benchmark of each pair: "update_over_raw", "physics_over_raw" (the
// engine's physics update: character controllers and step) and "step_over_raw" (its Box2D step alone) on
// LoadStage_RawPhysics; run the whole set (--benchmark_filter=LoadStage) to have them. The ratios with goals come
// from interleaved samples, each benchmark on its own: "full_over_empty" (LoadStage_FullAndEmptyFrame, a full
// and an empty frame in turn), "over_bare" (LoadStage_BootToFirstFrame, the game's boot and the bare window's in
// turn) and "per_entity_over_1x" (LoadStage_Growth/4 and /16, blocks of the update at 1x and at that size in
// turn). LoadStage_Growth/1, /4 and /16 give the growth table: the stage at 1x, 4x and 16x its size.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "fixture/qzLoadStageWriter.h"
#include "player/Player.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzBenchGame.h"
#include "qzController.h"
#include "qzControllerActRecorder.h"
#include "qzFixtureFilter.h"
#include "qzInput.h"
#include "qzMain.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzRenderDevice.h"
#include "qzRenderObject.h"
#include "qzRenderPass.h"
#include "qzWorldManager.h"

extern char** environ;

namespace {
constexpr float kStep = qzBenchGame::kStep;
// The load stage stands in for this state's world: a gym, whose state number no stage rule names.
constexpr int32_t kLoadState = GAMESTATE_ENEMY_GYM;
constexpr int kSettleFrames = 120;  // frames after entering, before timing: gems land, enemies wake
constexpr int kRandomSeed = 1;
// Fixed counts, so that each run times the same stretch of play; QZ_LOAD_STAGE_SCALE=n times them n-fold, for a
// profiler to see the timed loops more than the boot.
int Scale() {
    const char* scale = getenv("QZ_LOAD_STAGE_SCALE");
    return scale && atoi(scale) > 1 ? atoi(scale) : 1;
}
// QZ_LOAD_STAGE_ENTITIES=n grows the stage n-fold (its entities and bodies, LoadStageLevel), for the cost's growth.
int Copies() {
    const char* copies = getenv("QZ_LOAD_STAGE_ENTITIES");
    return copies && atoi(copies) > 1 ? atoi(copies) : 1;
}
const int kUpdateFrames = 1800 * Scale();
const int kFullFrames = 600 * Scale();
const int kPairedFrames = 600 * Scale();  // pairs of a full and an empty frame
constexpr int kBootPairs = 31;           // pairs of a game boot and a bare window's start
const int kGrowthUpdateFrames = 1800 * Scale();
const int kGrowthFrames = 300 * Scale();
constexpr int kGrowthRounds = 5;  // pairs of update blocks, 1x and the row's size
// An update block is whole loops of the heroes' recordings, so both sizes time the same play: four at 1x, where
// a loop takes a few milliseconds, one at the larger sizes.
int GrowthBlockFrames(int copies) {
    const int loop = int(fixture::load_stage::kLoopSeconds / kStep + 0.5f);
    return loop * (copies > 1 ? 1 : 4) * Scale();
}

// Seconds per iteration of the physics benchmarks the ratios compare, from this process's last run of each.
struct Measured {
    double update = 0.0, physics = 0.0, step = 0.0, raw = 0.0;
};
Measured s_measured;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The p-th fraction (0 to 1) of the values, linearly between the nearest ranks.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const double rank = p * double(values.size() - 1);
    const size_t below = size_t(rank);
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (rank - double(below));
}

// A ratio of two costs measured in turn, sample against sample, so that whatever else the machine does in one
// stretch of time weighs on both sides of each pair. Reported as the median of the pairs' ratios with its 25th
// and 75th percentiles ("<name>", "<name>_p25", "<name>_p75").
class PairedRatio {
public:
    void Add(double numerator, double denominator) {
        if (numerator <= 0.0 || denominator <= 0.0) return;
        m_numerators.push_back(numerator);
        m_denominators.push_back(denominator);
        m_ratios.push_back(numerator / denominator);
    }
    bool IsEmpty() const { return m_ratios.empty(); }
    void Report(benchmark::State& state, const std::string& name) const {
        if (IsEmpty()) return;
        state.counters[name] = Percentile(m_ratios, 0.5);
        state.counters[name + "_p25"] = Percentile(m_ratios, 0.25);
        state.counters[name + "_p75"] = Percentile(m_ratios, 0.75);
    }
    double MedianNumerator() const { return Percentile(m_numerators, 0.5); }
    double MedianDenominator() const { return Percentile(m_denominators, 0.5); }

private:
    std::vector<double> m_numerators, m_denominators, m_ratios;
};

qzWorldManager::WorldChangeHook s_gameHook = nullptr;

// Builds the load stage's world in place of the stand-in state's, from the same seed each time.
void BuildLoadWorld(int32_t previous, int32_t next) {
    if (next != kLoadState) {
        s_gameHook(previous, next);
        return;
    }
    g_random.Seed(kRandomSeed);
    // Two heroes of the armoured kind (the title screen, passed on the way here, makes the session single).
    SessionManager* session = SessionManager::Get();
    session->m_multiplayer = 1;
    session->m_playerTypes[1] = PLAYERTYPE_TOLVIN;
    // The second hero on a controller of its own, as a second player joining on a pad has.
    if (qzInput* input = qzInput::GetIfExists()) input->SetPlayerChannel(1, 1);
    tqWorld* world = new tqWorld(fixture::kLoadStagePath, 0);
    // Both rooms stay live around the heroes in the first: nothing is culled out of view.
    world->m_pEnv->m_culling = 0;
    qzWorldManager::AddWorld(world);
}

tqEnv* LoadEnv() {
    tqWorld* world = tqWorld::TryGet();
    return world ? world->m_pEnv : nullptr;
}

// Every hero replays its recording from the start once it ends, and never falls: its health is topped up, so
// the enemies' hits knock it about without ending the stage. The second hero's channel has no pad behind it
// here: it counts as plugged in, or the pause menu would open into its join page after half a second and the
// frames timed would be the paused stage under that page.
void DriveHeroes() {
    tqEnv* env = LoadEnv();
    if (!env) return;
    if (qzInput* input = qzInput::GetIfExists()) {
        for (uint32_t i = 0; i < 2; ++i) {
            if (qzController* controller = input->GetPlayerController(i)) controller->m_disconnectedTime = 0.0f;
        }
    }
    for (int i = 0; i < 2; ++i) {
        Player* hero = env->m_pPlayer[i];
        if (!hero) continue;
        if (hero->m_actRecorder.IsReplayFinished()) hero->m_actRecorder.SetReplay(true, true);
        hero->m_combat.m_health = hero->m_combat.m_maxHealth;
    }
}

// Enters the load stage afresh (demo data at the first call; the stage's files written whenever another size is
// asked for) with two heroes on their recordings, and lets it settle.
bool EnterLoadStage(benchmark::State& state, int copies = Copies()) {
    qzBenchGame& game = qzBenchGame::Get();
    static int s_writtenCopies = 0;
    if (game.IsReady() && s_writtenCopies != copies)
        s_writtenCopies = fixture::WriteLoadStage(game.GetDataFolder(), copies) ? copies : 0;
    if (s_writtenCopies != copies) {
        state.SkipWithError("the game or the load stage's files are missing");
        return false;
    }
    s_gameHook = qzWorldManager::s_worldChangeHook;
    qzWorldManager::s_worldChangeHook = BuildLoadWorld;
    // From another state, so that the stand-in state's world is built again.
    const bool entered = qzBenchGame::Enter(GAMESTATE_MENU_TITLE) && qzBenchGame::Enter(kLoadState);
    qzWorldManager::s_worldChangeHook = s_gameHook;
    tqEnv* env = LoadEnv();
    if (!entered || !env || !env->m_pPlayer[0] || !env->m_pPlayer[1]) {
        state.SkipWithError("the load stage was not reached with two heroes");
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        const fixture::Bytes recording = fixture::LoadStageRecording(i);
        qzControllerActRecorder& recorder = env->m_pPlayer[i]->m_actRecorder;
        if (!recorder.Load(recording.data(), recording.size())) {
            state.SkipWithError("a hero's recording was refused");
            return false;
        }
        recorder.SetReplay(true, true);
    }
    for (int i = 0; i < kSettleFrames; ++i) {
        DriveHeroes();
        qzWorldManager::Update(kStep);
    }
    return true;
}

b2World* StageBox2D() {
    tqEnv* env = LoadEnv();
    return env && env->m_physicsWorld ? env->m_physicsWorld->GetBox2DWorld() : nullptr;
}

int LiveEntities() {
    int live = 0;
    if (tqEnv* env = LoadEnv()) {
        env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) { live += child->IsDead() ? 0 : 1; });
    }
    return live;
}

// The stage's size as it stands: bodies in its physics world and live entities under its root.
int SetStageCounters(benchmark::State& state) {
    if (const b2World* world = StageBox2D()) state.counters["bodies"] = double(world->GetBodyCount());
    const int live = LiveEntities();
    state.counters["entities"] = double(live);
    return live;
}

// What the device sent to GL for the last frame, in total or for one pass.
void SetDrawCounters(benchmark::State& state, const qzRenderCounters& counters, const std::string& prefix) {
    state.counters[prefix + "draws"] = double(counters.drawCalls);
    state.counters[prefix + "states"] = double(counters.stateChanges);
    state.counters[prefix + "binds"] = double(counters.textureBinds);
    state.counters[prefix + "verts"] = double(counters.vertices);
}

// One timed frame of the stage: its update, render and present, waited for.
void UpdateAndRender(qzRenderDevice* device) {
    DriveHeroes();
    qzWorldManager::Update(kStep);
    device->Render(kStep);
    device->Present();
    glFinish();
}

void LoadStage_Update(benchmark::State& state) {
    if (!EnterLoadStage(state)) return;
    const double start = Now();
    for (auto _ : state) {
        DriveHeroes();
        qzWorldManager::Update(kStep);
    }
    s_measured.update = (Now() - start) / double(state.iterations());
    const int entities = SetStageCounters(state);
    if (entities > 0) state.counters["us_per_entity"] = s_measured.update * 1e6 / double(entities);
    qzBenchGame::SetFps(state);
}

void LoadStage_UpdateAndRender(benchmark::State& state) {
    if (!EnterLoadStage(state)) return;
    qzRenderDevice* device = qzRenderDevice::Get();
    for (auto _ : state) {
        UpdateAndRender(device);
    }
    SetStageCounters(state);
    SetDrawCounters(state, device->GetFrameCounters(), "");
    qzBenchGame::SetFps(state);
}

// The draw counts of one frame of the stage, pass by pass ("p4_draws" ...), for the passes that sent anything.
void LoadStage_PassCounts(benchmark::State& state) {
    if (!EnterLoadStage(state)) return;
    qzRenderDevice* device = qzRenderDevice::Get();
    for (auto _ : state) {
        DriveHeroes();
        qzWorldManager::Update(kStep);
        device->Render(kStep);
        device->Present();
    }
    for (uint32_t pass = 0; pass < qzRenderDevice::kCountedPasses; ++pass) {
        const qzRenderCounters& counters = device->GetPassCounters(pass);
        if (counters.drawCalls || counters.stateChanges || counters.textureBinds || counters.vertices)
            SetDrawCounters(state, counters, "p" + std::to_string(pass) + "_");
    }
}

// The engine's physics world alone (its character manager, the Box2D step with the engine's contact filter and
// listener), the stage's entities standing still around it.
void LoadStage_EnginePhysics(benchmark::State& state) {
    if (!EnterLoadStage(state)) return;
    qzPhysicsWorld* physics = LoadEnv()->m_physicsWorld;
    const double start = Now();
    for (auto _ : state) physics->Update(kStep);
    s_measured.physics = (Now() - start) / double(state.iterations());
    SetStageCounters(state);
    qzBenchGame::SetFps(state);
}

// The Box2D step of the engine's world alone: its bodies with the engine's contact filter and listener, without
// the character controllers the engine's physics update runs before it.
void LoadStage_EngineBox2DStep(benchmark::State& state) {
    if (!EnterLoadStage(state)) return;
    b2World* world = StageBox2D();
    const double start = Now();
    for (auto _ : state) world->Step(kStep, qzPhysicsWorld::kVelocityIterations, qzPhysicsWorld::kPositionIterations);
    s_measured.step = (Now() - start) / double(state.iterations());
    SetStageCounters(state);
    qzBenchGame::SetFps(state);
}

// A bare Box2D world holding copies of the stage's bodies as they stand once it has settled: the same shapes,
// materials, velocities and 32-bit filters (each fixture's user data points to its filter, and a plain contact
// filter applies the engine's rule), stepped with the engine's iteration counts and nothing else.
class RawStage : public b2ContactFilter {
public:
    explicit RawStage(const b2World& stage) : m_world(stage.GetGravity()) {
        m_world.SetContactFilter(this);
        for (const b2Body* body = stage.GetBodyList(); body; body = body->GetNext()) {
            b2BodyDef def;
            def.type = body->GetType();
            def.position = body->GetPosition();
            def.angle = body->GetAngle();
            def.linearVelocity = body->GetLinearVelocity();
            def.angularVelocity = body->GetAngularVelocity();
            def.linearDamping = body->GetLinearDamping();
            def.angularDamping = body->GetAngularDamping();
            def.allowSleep = body->IsSleepingAllowed();
            def.awake = body->IsAwake();
            def.fixedRotation = body->IsFixedRotation();
            def.bullet = body->IsBullet();
            def.enabled = body->IsEnabled();
            def.gravityScale = body->GetGravityScale();
            b2Body* copy = m_world.CreateBody(&def);
            for (const b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
                m_filters.push_back(qzFixtureGetFilter(fixture));
                b2FixtureDef shape;
                shape.shape = fixture->GetShape();
                shape.friction = fixture->GetFriction();
                shape.restitution = fixture->GetRestitution();
                shape.density = fixture->GetDensity();
                shape.isSensor = fixture->IsSensor();
                shape.userData.pointer = reinterpret_cast<uintptr_t>(&m_filters.back());
                copy->CreateFixture(&shape);
            }
        }
    }
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        return qzFiltersCollide(*reinterpret_cast<const qzFixtureFilter*>(a->GetUserData().pointer),
                                *reinterpret_cast<const qzFixtureFilter*>(b->GetUserData().pointer));
    }
    void Step() { m_world.Step(kStep, qzPhysicsWorld::kVelocityIterations, qzPhysicsWorld::kPositionIterations); }
    int32 GetBodyCount() const { return m_world.GetBodyCount(); }

private:
    b2World m_world;
    std::deque<qzFixtureFilter> m_filters;  // stable addresses
};

void LoadStage_RawPhysics(benchmark::State& state) {
    if (!EnterLoadStage(state)) return;
    RawStage raw(*StageBox2D());
    const double start = Now();
    for (auto _ : state) raw.Step();
    s_measured.raw = (Now() - start) / double(state.iterations());
    state.counters["bodies"] = double(raw.GetBodyCount());
    if (s_measured.update > 0.0) state.counters["update_over_raw"] = s_measured.update / s_measured.raw;
    if (s_measured.physics > 0.0) state.counters["physics_over_raw"] = s_measured.physics / s_measured.raw;
    if (s_measured.step > 0.0) state.counters["step_over_raw"] = s_measured.step / s_measured.raw;
    qzBenchGame::SetFps(state);
}

// Every pass's objects but the post-scale's, set aside for one frame and put back in their order: the frame
// still binds, clears and scales every target as a frame without a world does.
class WorldSetAside {
public:
    WorldSetAside() { Move(false); }
    ~WorldSetAside() { Move(true); }
    WorldSetAside(const WorldSetAside&) = delete;
    WorldSetAside& operator=(const WorldSetAside&) = delete;

private:
    static void MoveAll(qzList<qzRenderObject>& from, qzList<qzRenderObject>& to) {
        while (qzListNode<qzRenderObject>* node = from.GetHead()) {
            qzList<qzRenderObject>::Remove(node);
            to.PushBack(node);
        }
    }
    void Move(bool back) {
        for (uint32_t index = 0; index < qzRenderPass::kPass_Count; ++index) {
            if (index == qzRenderPass::kPass_PostScale) continue;
            qzRenderPass* pass = qzRenderPass::Get(index);
            if (back) {
                MoveAll(m_objects[index], pass->m_objects);
                MoveAll(m_late[index], pass->m_lateList);
            } else {
                MoveAll(pass->m_objects, m_objects[index]);
                MoveAll(pass->m_lateList, m_late[index]);
            }
        }
    }
    qzList<qzRenderObject> m_objects[qzRenderPass::kPass_Count];
    qzList<qzRenderObject> m_late[qzRenderPass::kPass_Count];
};

// The render path alone: the clear, the post-scale and the present, with nothing of the stage drawn.
void EmptyFrame(qzRenderDevice* device) {
    WorldSetAside aside;
    device->Render(kStep);
    device->Present();
    glFinish();
}

// A full frame of the stage and an empty frame of the same device and target, in turn (the time is the pair's);
// "full_over_empty" is the median of the pairs' ratios, "full_ms" and "empty_ms" the median of each side, and
// "empty_verts" what the empty frame drew.
void LoadStage_FullAndEmptyFrame(benchmark::State& state) {
    if (!EnterLoadStage(state)) return;
    qzRenderDevice* device = qzRenderDevice::Get();
    PairedRatio ratio;
    for (auto _ : state) {
        const double start = Now();
        UpdateAndRender(device);
        const double full = Now();
        EmptyFrame(device);
        ratio.Add(full - start, Now() - full);
    }
    ratio.Report(state, "full_over_empty");
    state.counters["full_ms"] = ratio.MedianNumerator() * 1e3;
    state.counters["empty_ms"] = ratio.MedianDenominator() * 1e3;
    state.counters["empty_verts"] = double(device->GetFrameCounters().vertices);
}

// Seconds per live entity of an update, over a block of frames of the stage at that size entered afresh (the
// same stretch of play each time).
double UpdatePerEntityBlock(benchmark::State& state, int copies) {
    if (!EnterLoadStage(state, copies)) return 0.0;
    const int frames = GrowthBlockFrames(copies);
    const double start = Now();
    for (int i = 0; i < frames; ++i) {
        DriveHeroes();
        qzWorldManager::Update(kStep);
    }
    const int entities = LiveEntities();
    return entities > 0 ? (Now() - start) / double(frames) / double(entities) : 0.0;
}

// The growth table: the load stage at 1x, 4x and 16x its entities and bodies (the argument), in one run. Its
// time is the full frame; "update_ms" and "us_per_entity" are the update alone, timed first; a larger row's
// "per_entity_over_1x" is the median ratio of its update per entity to the 1x stage's, from blocks of frames at
// each size in turn.
void LoadStage_Growth(benchmark::State& state) {
    const int copies = int(state.range(0));
    PairedRatio perEntityOver1x;
    for (int round = 0; copies > 1 && round < kGrowthRounds; ++round) {
        const double at1x = UpdatePerEntityBlock(state, 1);
        perEntityOver1x.Add(UpdatePerEntityBlock(state, copies), at1x);
    }
    if (copies > 1 && perEntityOver1x.IsEmpty()) return;  // the stage was not reached: the error is set
    if (!EnterLoadStage(state, copies)) return;
    const double start = Now();
    for (int i = 0; i < kGrowthUpdateFrames; ++i) {
        DriveHeroes();
        qzWorldManager::Update(kStep);
    }
    const double update = (Now() - start) / double(kGrowthUpdateFrames);
    qzRenderDevice* device = qzRenderDevice::Get();
    for (auto _ : state) {
        UpdateAndRender(device);
    }
    const int entities = SetStageCounters(state);
    state.counters["update_ms"] = update * 1e3;
    if (entities <= 0) return;
    state.counters["us_per_entity"] = update * 1e6 / double(entities);
    perEntityOver1x.Report(state, "per_entity_over_1x");
    SetDrawCounters(state, device->GetFrameCounters(), "");
}

// Seconds from just before the probe process is spawned to the first swap it reports (its monotonic clock,
// which this process shares); a negative answer when it fails.
double SpawnProbe(const char* mode) {
    const std::string bin = qzBenchGame::Get().GetBinFolder();
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1.0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    // The child's log would bury the table.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = QZ_BOOT_PROBE;
    std::string modeArgument = mode, folder = bin;
    char* argv[] = {&program[0], &modeArgument[0], &folder[0], nullptr};
    timespec before;
    clock_gettime(CLOCK_MONOTONIC, &before);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return -1.0;
    }
    char text[64] = {};
    size_t got = 0;
    for (ssize_t n; got < sizeof(text) - 1 && (n = read(pipeEnds[0], text + got, sizeof(text) - 1 - got)) > 0;) got += size_t(n);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const long long swapped = std::atoll(text);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || swapped <= 0) return -1.0;
    const long long started = (long long)before.tv_sec * 1000000000LL + before.tv_nsec;
    return double(swapped - started) * 1e-9;
}

// The game's process on the demo data from its start to its first presented frame, and a process that only makes
// the same window and GL context, clears and swaps once, in turn (each pair starting with the other than the
// last); the time is the game's boot, "over_bare" the median of the pairs' ratios, "bare_ms" the bare start's.
void LoadStage_BootToFirstFrame(benchmark::State& state) {
    if (!qzBenchGame::Get().IsReady()) {
        state.SkipWithError("the demo data was not written");
        return;
    }
    PairedRatio overBare;
    bool gameFirst = false;
    for (auto _ : state) {
        const double first = SpawnProbe(gameFirst ? "game" : "window");
        const double second = SpawnProbe(gameFirst ? "window" : "game");
        if (first < 0.0 || second < 0.0) {
            state.SkipWithError("the probe process failed (is qz_boot_probe built? ./build.sh bench builds it)");
            return;
        }
        const double game = gameFirst ? first : second;
        const double bare = gameFirst ? second : first;
        state.SetIterationTime(game);
        overBare.Add(game, bare);
        gameFirst = !gameFirst;
    }
    overBare.Report(state, "over_bare");
    state.counters["bare_ms"] = overBare.MedianDenominator() * 1e3;
}
}  // namespace

BENCHMARK(LoadStage_Update)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kUpdateFrames);
BENCHMARK(LoadStage_UpdateAndRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kFullFrames);
BENCHMARK(LoadStage_PassCounts)->Iterations(1);
BENCHMARK(LoadStage_EnginePhysics)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kUpdateFrames);
BENCHMARK(LoadStage_EngineBox2DStep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kUpdateFrames);
BENCHMARK(LoadStage_RawPhysics)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kUpdateFrames);
BENCHMARK(LoadStage_FullAndEmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kPairedFrames);
BENCHMARK(LoadStage_BootToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kBootPairs);
BENCHMARK(LoadStage_Growth)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kGrowthFrames);
