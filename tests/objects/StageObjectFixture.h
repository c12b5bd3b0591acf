#pragma once
// A stage for level-object tests: a kit-written level (nodes, properties, splines, named points, collision
// layers) loaded by the real loaders into a gameplay environment with a camera and the object factory, every
// numbered sound event, the input manager for the controller lights, and steps of 1/60 s from a seeded
// generator. Records the sounds played, the achievements unlocked and the controllers' light colour.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fixture/qzAnbWriter.h"
#include "fixture/qzInputWriter.h"
#include "fixture/qzLayerWriter.h"
#include "fixture/qzLevelWriter.h"
#include "fixture/qzPaletteWriter.h"
#include "game/ObjectFactory.h"
#include "media/ControllerLight.h"
#include "media/PaletteManager.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/LevelObject.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "qzEntity.h"
#include "qzGameCamera.h"
#include "qzHashString.h"
#include "qzInput.h"
#include "qzLayerManager.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzSoundManager.h"
#include "qzSpawnManager.h"
#include "qzWorldManager.h"
#include "support/qzRenderTestEnv.h"
#include "support/qzSoundFixture.h"
#include "support/qzSoundRecorder.h"
#include "support/qzUnlockWatch.h"

class StageObjectFixture : public qzRenderTestEnv {
protected:
    static constexpr float kStep = 1.0f / 60.0f;
    static constexpr const char* kLevelPath = "levels/test/objects.lvb";
    static constexpr const char* kLayerPath = "levels/test/objects.ltb";
    static constexpr uint32_t kSeed = 1;

    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        m_savedRandom = g_random;
        m_savedCreateObject = qzSpawnManager::s_createObject;
        qzSpawnManager::s_createObject = ObjectFactory::CreateForSpawn;
        m_savedState = qzWorldManager::s_currentState;
        qzWorldManager::s_currentState = GAMESTATE_PLAINS;
        m_folder->Write("controls_default.imb", fixture::WriteInputMap({{"buttonA", {{{fixture::kPad, 0}}}}}));
        m_input = std::make_unique<qzInput>();
        m_savedLightDefault = ControllerLight::GetDefault();
        ASSERT_TRUE(StartNumberedSound(*m_folder, &m_group));
        m_sounds = std::make_unique<qzSoundRecorder>();
        m_unlocks = std::make_unique<qzUnlockWatch>();
        g_random.Seed(kSeed);
    }
    void TearDown() override {
        DeleteStage();
        m_unlocks.reset();
        m_sounds.reset();
        qzSoundManager::Get().Release();
        ControllerLight::SetDefault(m_savedLightDefault);
        ControllerLight::SetAll(0);
        m_input.reset();
        SessionManager::Get()->Reset();
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        qzWorldManager::s_currentState = m_savedState;
        qzSpawnManager::s_createObject = m_savedCreateObject;
        g_random = m_savedRandom;
        qzRenderTestEnv::TearDown();
    }

    // One node of the level, at pixel (x, y) with y down as level files have it.
    static fixture::LevelNodeDesc Node(uint16_t objectType, float x, float y,
                                       std::vector<fixture::LevelPropertyDesc> properties = {},
                                       uint16_t spawnKind = tqEnv::kSpawnMode_Normal) {
        fixture::LevelNodeDesc node;
        node.objectType = objectType;
        node.spawnKind = spawnKind;
        node.x = x;
        node.y = y;
        node.properties = std::move(properties);
        return node;
    }
    // A spawn point carrying the node keys, for an object built without a level; it lives as long as the test.
    struct KeyedPoint {
        std::vector<qzLevelProperty> keys;
        qzSpawnPoint point;
    };
    qzSpawnPoint* MakeKeyedPoint(const std::vector<std::pair<const char*, const char*>>& keys) {
        m_keyedPoints.push_back(std::make_unique<KeyedPoint>());
        KeyedPoint& p = *m_keyedPoints.back();
        for (const auto& [name, value] : keys) p.keys.push_back({qzHashString(name), value});
        p.point.m_properties = p.keys.data();
        p.point.m_propertyCount = uint32_t(p.keys.size());
        return &p.point;
    }
    void WriteBank(const char* path, const fixture::AnbRecipe& recipe) { m_folder->Write(path, fixture::WriteAnb(recipe)); }

    // Writes the level, builds the environment through the real loaders and puts the camera's target at
    // cameraAt (world units). A level without camera rooms gets one room from (-80, -80) to (240, 80), so
    // that the spawn pass finds its nodes. Tile layers, when given, are loaded as LoadLayers does before the
    // level, so that objects built by the first spawn pass find them.
    void BuildStage(fixture::LevelDesc level, const qzVec3& cameraAt = qzVec3(),
                    const fixture::LayerFileDesc* tileLayers = nullptr) {
        DeleteStage();
        bool hasRooms = false;
        for (const fixture::LevelLayerDesc& layer : level.layers) hasRooms = hasRooms || (layer.flags & 0x4) != 0;
        if (!hasRooms) {
            fixture::LevelLayerDesc rooms;
            rooms.name = "cameraRooms";
            rooms.flags = 0x4;
            rooms.rects = {{-800, -800, 3200, 1600, 0, 1}};
            level.layers.push_back(rooms);
        }
        m_folder->Write(kLevelPath, fixture::WriteLevel(level));
        m_env = std::make_unique<tqEnv>(m_stageMode);
        m_camera = std::make_unique<qzGameCamera>();
        m_camera->Reset();
        m_camera->SetViewSize(40.0f, 24.0f);
        m_env->m_camera = m_camera.get();
        PlaceCamera(cameraAt);
        if (tileLayers) LoadLayers(*tileLayers);
        m_env->SetupLevel(kLevelPath);
    }
    // Tile layers from the kit (OutdoorLayers gives "sky", "hills" and "ground"), set up through the real loader
    // and handed to the environment; call after BuildStage.
    void LoadLayers(const fixture::LayerFileDesc& file) {
        m_folder->Write(kLayerPath, fixture::WriteLayerFile(file));
        m_layers = std::make_unique<qzLayerManager>();
        ASSERT_TRUE(m_layers->Setup(kLayerPath));
        m_layers->SetCamera(m_camera.get());
        m_env->m_layerManager = m_layers.get();
    }
    void PlaceCamera(const qzVec3& at) {
        m_camera->SetFollowEnabled(false);
        m_camera->SetTarget(at);
        m_camera->UpdateEye();
        m_camera->UpdateMatrices();
    }
    void DeleteStage() {
        if (!m_env) return;
        // Objects give the stage back as they go: the layers and the camera outlive them.
        m_env.reset();
        m_layers.reset();
        m_camera.reset();
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) m_env->Update(kStep);
    }
    // Whether the entity is still under the root, found by its address alone: safe to ask once it is deleted.
    bool IsListed(const qzEntity* entity) const {
        bool found = false;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) { found = found || child == entity; });
        return found;
    }
    std::vector<qzSpawnPoint*> Points() const {
        std::vector<qzSpawnPoint*> points;
        m_env->m_pSpawnManager->m_points.ForEach([&](qzSpawnPoint* point) { points.push_back(point); });
        return points;
    }
    // The live top-level entities of an object type, in list order.
    template <typename T>
    std::vector<T*> Objects(uint32_t objectType) const {
        std::vector<T*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (child->m_objectType == objectType && !child->IsDead()) out.push_back(static_cast<T*>(child));
        });
        return out;
    }
    // A static box of level collision (category 1 unless given), centred at centre, on an entity of its own.
    void AddStaticBox(const qzVec3& centre, const qzVec3& half, uint32_t category = 1) {
        auto* owner = new LevelObject("Box", m_env.get(), nullptr, centre);
        qzPhysicsComponent* box =
            qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, half, centre, owner, 0.0f, category, true);
        owner->AttachPhysics(box);
        owner->SetPosition(centre);
        qzEntity::AddChild(m_env->GetRootEntity(), owner);
    }
    int Plays(int32_t eventId) const { return m_sounds->Count(eventId); }
    static uint32_t LightColour() { return ControllerLight::GetChannelColour(0); }
    static const std::vector<uint32_t>& Unlocked() { return qzUnlockWatch::Unlocked(); }

    // Every palette row loaded from the kit's images (the fixture's own manager holds no images).
    void LoadPalettes() {
        m_palettes.reset();
        ASSERT_TRUE(fixture::WritePalettes(m_root));
        m_palettes = std::make_unique<PaletteManager>();
    }
    qzTexture* Palette(int32_t row) const { return m_palettes->GetPalette(row, true); }

    std::vector<std::unique_ptr<KeyedPoint>> m_keyedPoints;  // declared first: outlives the stage's objects
    std::unique_ptr<PaletteManager> m_palettes = std::make_unique<PaletteManager>();
    std::unique_ptr<qzInput> m_input;
    std::unique_ptr<qzSoundRecorder> m_sounds;
    std::unique_ptr<qzUnlockWatch> m_unlocks;
    std::unique_ptr<qzGameCamera> m_camera;
    std::unique_ptr<qzLayerManager> m_layers;
    std::unique_ptr<tqEnv> m_env;
    qzSoundGroup m_group{};
    int32_t m_stageMode = kGameStateMode_Stage;  // the game mode BuildStage gives the environment

private:
    qzRandom m_savedRandom{kSeed};
    qzSpawnManager::CreateObject m_savedCreateObject = nullptr;
    int32_t m_savedState = 0;
    uint32_t m_savedLightDefault = 0;
};
