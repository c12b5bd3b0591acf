#include "enemies/EnemyFixture.h"

#include "game/ObjectFactory.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "qzEntity.h"
#include "qzRandom.h"
#include "qzSpawnManager.h"
#include "qzWorldManager.h"

namespace enemy_fixture {

namespace {
constexpr float kPixelsPerUnit = 10.0f;

fixture::AnbRecipe EnemyBank() {
    using fixture::AnbProperty;
    const AnbProperty body{"world_collision", fixture::kAnbProperty_Rect, {0, 5, 5, 5, 0}};
    const AnbProperty attack{"attack_collision", fixture::kAnbProperty_Rect, {0, 5, 5, 5, 0}};
    const AnbProperty defense{"defense_collision", fixture::kAnbProperty_Rect, {0, 5, 5, 5, 0}};
    fixture::AnbRecipe recipe;
    recipe.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
    for (const char* name : {"idle", "walk", "hangOn"}) {
        recipe.sequences.push_back({name, {{0, 0.1f, {body, attack, defense}}, {0, 0.1f, {body, attack, defense}}}, {}});
    }
    recipe.sequences.push_back({"timeOut", {{0, 0.1f, {}}}, {}});
    return recipe;
}
}  // namespace

fixture::LevelNodeDesc Node(uint16_t objectType, float x, float y, std::vector<fixture::LevelPropertyDesc> keys,
                            const std::string& name) {
    fixture::LevelNodeDesc node;
    node.name = name;
    node.objectType = objectType;
    node.spawnKind = tqEnv::kSpawnMode_Normal;
    node.x = x * kPixelsPerUnit;
    node.y = -y * kPixelsPerUnit;
    node.properties = std::move(keys);
    return node;
}

fixture::LevelRectDesc Solid(float x0, float y0, float x1, float y1) {
    fixture::LevelRectDesc rect;
    rect.x = static_cast<int32_t>(x0 * kPixelsPerUnit);
    rect.y = static_cast<int32_t>(-y1 * kPixelsPerUnit);
    rect.width = static_cast<int32_t>((x1 - x0) * kPixelsPerUnit);
    rect.height = static_cast<int32_t>((y1 - y0) * kPixelsPerUnit);
    return rect;
}

}  // namespace enemy_fixture

void EnemyFixture::SetUp() {
    BlastFixture::SetUp();
    player_test::WriteHeroFiles(*m_folder);
    m_folder->Write(enemy_fixture::kEnemyBank, fixture::WriteAnb(enemy_fixture::EnemyBank()));
    qzWorldManager::s_currentState = GAMESTATE_ENEMY_GYM;
    SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
    SessionManager::Get()->Reset();
    m_input = std::make_unique<qzInput>();
    for (uint32_t p = 0; p < 4; ++p) m_input->SetPlayerChannel(p, static_cast<int32_t>(p));
    m_savedCreateObject = qzSpawnManager::s_createObject;
    qzSpawnManager::s_createObject = ObjectFactory::CreateForSpawn;
    g_random.Seed(1);
}

void EnemyFixture::TearDown() {
    m_players.clear();
    qzSpawnManager::s_createObject = m_savedCreateObject;
    BlastFixture::TearDown();  // the environment and its objects go before the input they read
    m_input.reset();
    SessionManager::Get()->Reset();
    SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
    qzWorldManager::s_currentState = kGameStateNone;
}

void EnemyFixture::LoadLevel(const std::vector<fixture::LevelNodeDesc>& nodes,
                             const std::vector<fixture::LevelRectDesc>& solids,
                             const std::vector<fixture::LevelNodeDesc>& named) {
    fixture::LevelDesc desc;
    desc.spawnNodes = nodes;
    desc.namedPoints = named;
    if (!solids.empty()) desc.layers = {{"collision_hard1", 0x1, 0x2, solids}};
    m_folder->Write(enemy_fixture::kLevelPath, fixture::WriteLevel(desc));
    m_env->SetupLevel(enemy_fixture::kLevelPath);
}

void EnemyFixture::RebuildEnv(int32_t mode) {
    m_players.clear();
    m_env->m_camera = nullptr;
    m_env.reset();
    m_env = std::make_unique<tqEnv>(mode);
    m_manager = m_env->m_pCombatManager;
    m_camera.Reset();
    m_camera.SetViewSize(40.0f, 24.0f);
    m_env->m_camera = &m_camera;
    m_env->m_culling = 0;
    g_random.Seed(1);
}

enemy_fixture::FixturePlayer* EnemyFixture::AddPlayer(const qzVec3& at, int32_t index) {
    m_players.emplace_back(new enemy_fixture::FixturePlayer(m_env.get(), at, index));
    m_players.back()->m_objectType = OBJECTTYPE_PLAYER;
    m_env->AddPlayer(m_players.back().get(), true);
    m_players.back()->Activate();
    return m_players.back().get();
}

std::vector<qzSpawnPoint*> EnemyFixture::Points() const {
    std::vector<qzSpawnPoint*> points;
    m_env->m_pSpawnManager->m_points.ForEach([&](qzSpawnPoint* point) { points.push_back(point); });
    return points;
}

std::vector<qzEntity*> EnemyFixture::EntitiesOfType(uint32_t objectType) const {
    std::vector<qzEntity*> out;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (child->m_objectType == objectType && !child->IsDead()) out.push_back(child);
    });
    return out;
}
