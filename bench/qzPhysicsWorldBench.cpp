#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <memory>
#include <vector>

#include "qzPhysicsComponent.h"
#include "qzPhysicsWorld.h"

// 200 boxes dropped in a 20 x 10 grid onto a ground box, never sleeping, stepped at 60 Hz. The same bodies
// through the engine (filter records, contact listener, character manager, debug-draw update) and through
// a bare Box2D world, so the two steps-per-second figures sit side by side.
namespace {
constexpr int kColumns = 20;
constexpr int kRows = 10;
constexpr float kDt = 1.0f / 60.0f;
constexpr int kWarmSteps = 120;  // let the pile form before timing

b2Vec2 GridPosition(int i) { return b2Vec2(float(i % kColumns) * 1.05f - 10.0f, 0.6f + float(i / kColumns) * 1.05f); }

struct EngineScene {
    qzPhysicsWorld world{qzVec3(0.0f, -32.0f, 0.0f)};
    std::vector<std::unique_ptr<qzPhysicsComponent>> parts;

    EngineScene() {
        Add(0, b2Vec2(0.0f, -0.5f), qzVec3(30.0f, 0.5f, 0.0f));
        for (int i = 0; i < kColumns * kRows; ++i) Add(2, GridPosition(i), qzVec3(0.5f, 0.5f, 0.0f));
    }
    void Add(uint32_t type, const b2Vec2& at, const qzVec3& half) {
        auto part = std::make_unique<qzPhysicsComponent>(&world);
        qzBodyDef def;
        def.type = type;
        def.position = qzVec3(at.x, at.y, 0.0f);
        def.allowSleep = 0;
        part->CreateBody(def);
        part->AddBox(half, 0, nullptr, 0.6f, 1.0f, 0x10001, 0xFFFFFFFF);
        parts.push_back(std::move(part));
    }
    void Step(bool components) {
        world.Update(kDt);
        if (!components) return;
        for (auto& part : parts) part->Update(kDt);
    }
};

struct RawScene {
    b2World world{b2Vec2(0.0f, -32.0f)};

    RawScene() {
        Add(b2_staticBody, b2Vec2(0.0f, -0.5f), 30.0f, 0.5f);
        for (int i = 0; i < kColumns * kRows; ++i) Add(b2_dynamicBody, GridPosition(i), 0.5f, 0.5f);
    }
    void Add(b2BodyType type, const b2Vec2& at, float hx, float hy) {
        b2BodyDef def;
        def.type = type;
        def.position = at;
        def.allowSleep = false;
        b2Body* body = world.CreateBody(&def);
        b2PolygonShape shape;
        shape.SetAsBox(hx, hy);
        shape.m_radius = 0.002f;  // the engine's skin, so both solve the same contacts
        b2FixtureDef fixture;
        fixture.shape = &shape;
        fixture.friction = 0.6f;
        fixture.density = 1.0f;
        fixture.restitution = 0.0f;
        body->CreateFixture(&fixture);
    }
    void Step() { world.Step(kDt, 10, 3); }
};
}  // namespace

static void BM_Physics200_RawBox2D(benchmark::State& state) {
    RawScene scene;
    for (int i = 0; i < kWarmSteps; ++i) scene.Step();
    for (auto _ : state) scene.Step();
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("steps");
}
BENCHMARK(BM_Physics200_RawBox2D);

// The world's update alone.
static void BM_Physics200_EngineWorld(benchmark::State& state) {
    EngineScene scene;
    for (int i = 0; i < kWarmSteps; ++i) scene.Step(false);
    for (auto _ : state) scene.Step(false);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("steps");
}
BENCHMARK(BM_Physics200_EngineWorld);

// The world's update and every component's update, as a frame runs them.
static void BM_Physics200_EngineFrame(benchmark::State& state) {
    EngineScene scene;
    for (int i = 0; i < kWarmSteps; ++i) scene.Step(true);
    for (auto _ : state) scene.Step(true);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("steps");
}
BENCHMARK(BM_Physics200_EngineFrame);
