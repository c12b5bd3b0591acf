// The enchantress's floor of blocks and its rising columns, her attack choice, her hover and her shot bank.
// Her grids keep their blocks out of the world's lists: only this code updates them until one breaks, which
// hands it to the root.
#include <algorithm>
#include <cmath>

#include "bosses/EnchantressBoss.h"
#include "combat/HitSpark.h"
#include "combat/Projectile.h"
#include "objects/BreakBlock.h"
#include "objects/DirtBlock.h"
#include "objects/PlagueEssence.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "stage/tqEnv.h"
#include "tables/NamedSoundEvents.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"
#include "qzSoundManager.h"

namespace {
constexpr int32_t kGridSoundSlam = NamedSoundEvents::Id("EFFECT_ENCHANTRESS_BLOCK_SLAM");
constexpr int32_t kGridSoundFireblocksDie = NamedSoundEvents::Id("EFFECT_ENCHANTRESS_FIREBLOCKS_DIE");
constexpr int32_t kGridSoundSkew = NamedSoundEvents::Id("EFFECT_ENCHANTRESS_PLATFORMS_SKEW");
// A sound name that gives no positive id stops the build here instead of staying silent in the
// game.
static_assert(kGridSoundSlam > 0 && kGridSoundFireblocksDie > 0 && kGridSoundSkew > 0, "named sounds");
constexpr uint32_t kGridBodyStatic = 0, kGridBodyKinematic = 1;
constexpr float kGridExRisingDepth = -0.8f, kGridExRisingFireDepth = -0.6f, kGridExFloorDepth = 2.8f, kGridExFloorFireDepth = 3.0f;
// Limits how many break blocks ShatterBreakBlocksAt looks at; other children of the root do not
// count towards it.
constexpr int32_t kGridShatterSearch = 128;

// Sounds heard once however many blocks ask for them in a frame.
void GridSoundOnce(int32_t id) {
    qzSoundManager& manager = qzSoundManager::Get();
    if (manager.GetSceneCount() <= 0 || manager.IsPlayingInScene0(id)) return;
    if (qzSoundScene* scene = manager.GetScene(0)) manager.Play(scene, id);
}

// A block rising through the floor passes through everything: its body leaves the world, its place stays.
void GridDropBody(DirtBlock* block) {
    qzPhysicsComponent* body = block->m_body;
    if (!body) return;
    // The position is read while the body still exists and written to the transform once it is
    // gone. Every pointer to the body is cleared as well, since SetBlockStatic tests m_body to
    // decide whether to make a new one.
    const qzVec3 at = block->GetPosition();
    if (block->m_physics == body) block->m_physics = nullptr;
    block->RemoveComponent(body);
    delete body;
    block->m_body = nullptr;
    block->m_character = nullptr;
    block->m_transform.m_position = at;
}

void GridAnimDepths(DirtBlock* block, float main, float fire) {
    if (block->m_anim) block->m_anim->m_localOffset.z = main;
    if (block->m_fireAnim) block->m_fireAnim->m_localOffset.z = fire;
}

// The centre column of a tracking band of the given width, kept inside the grid.
int32_t GridBandCentre(int32_t target, int32_t width, int32_t columns) {
    // A band covers the offsets -half to half - 1. With width 4 and 25 columns, target 1 becomes 2
    // (columns 0 to 3) and target 24 becomes 23 (columns 21 to 24). Targets outside the grid are
    // pulled in the same way.
    const int32_t half = width / 2;
    return target - half < 0 ? half : target + half >= columns ? columns - half : target;
}
}  // namespace

// A pending request counts as the state itself, so a block told to break is treated as breaking
// even before its own update has made the change.
bool EnchantressBoss::BlockIn(const DirtBlock* block, int32_t state) {
    const qzStateMachine& machine = block->m_stateMachine;
    return machine.GetState() == state || (machine.m_requestPending && machine.m_requestedState == state);
}

bool EnchantressBoss::BlockBurning(const DirtBlock* block) {
    // Walks every state from the fire intro to the fire outro, so the burning states must stay
    // next to each other in the enum.
    for (int32_t state = DirtBlock::kStateFireIntro; state <= DirtBlock::kStateFireOutro; ++state) {
        if (BlockIn(block, state)) return true;
    }
    return false;
}

void EnchantressBoss::BlockTo(DirtBlock* block, int32_t state) {
    if (block->GetState() != state) block->RequestState(state);
}

namespace enchantress_floor {
// The attack picks of a phase repeat with the attack count: pick = picks[N mod period].
struct PickRow {
    // Entries of picks past the period are zero and are not read, because the index is taken
    // modulo the period. A longer cycle needs both numbers changed.
    uint32_t period;
    int32_t picks[8];
};
constexpr PickRow kPicks[] = {{3, {0, 1, 2}}, {4, {5, 5, 5, 2}}, {4, {7, 6, 3, 3}}};
constexpr PickRow kPicksEx[] = {
    {4, {0, 6, 1, 6}}, {3, {3, 3, 5}}, {8, {7, 6, 7, 9, 7, 6, 7, 6}}, {4, {11, 7, 10, 12}}, {4, {7, 6, 3, 3}},
};

template <size_t N>
int32_t Pick(const PickRow (&rows)[N], uint32_t phase, uint32_t count) {
    // Phases past the last row use the last row. In phase 2 of the normal table a count of 5 gives
    // 5 % 4 = 1, so pick 6.
    const PickRow& row = rows[std::min<size_t>(phase, N - 1)];
    return row.picks[count % row.period];
}
}  // namespace enchantress_floor

// ---- Counting and targeting ----

uint32_t EnchantressBoss::CountBlocks() const {
    // Counts both grids, so blocks still on their way up also hold back the floor refill in
    // IdleWaitAndAim.
    uint32_t count = 0;
    for (int32_t r = 0; r < kRows; ++r) {
        for (int32_t c = 0; c < kColumns; ++c) {
            count += (m_floorCells[r][c].block ? 1u : 0u) + (m_risingCells[r][c].block ? 1u : 0u);
        }
    }
    return count;
}

// Not clamped: a target beyond the grid gives a column outside 0..24.
int32_t EnchantressBoss::GetTargetColumn() {
    const Player* target = PlayerUtil::PickTargetPlayer(m_targetIndex, m_retargetTimer, GetPosition(), false);
    const float x = target ? target->GetPosition().x : GetPosition().x;
    // Adding 0.5 before the floor rounds to the nearest column centre: 0.4 tiles left of the
    // origin is still column 0 and 0.6 tiles left is column -1. Without a target she uses her own
    // position.
    m_targetColumn = int32_t(std::floor((x - m_gridOrigin.x) / kTile + 0.5f));
    return m_targetColumn;
}

// ---- Making blocks ----

void EnchantressBoss::RegrowFloor(float chance) {
    // Row 0 is the top of the floor and -1 means nobody stands over the column.
    int32_t feetRow[kColumns];
    std::fill(std::begin(feetRow), std::end(feetRow), -1);
    // The first player over a column keeps blocks from growing at or above its feet there.
    for (int32_t i = PlayerUtil::GetPlayerActiveCount() - 1; i >= 0; --i) {
        const Player* player = PlayerUtil::GetPlayerActive(i);
        if (!player) continue;
        qzVec3 half = player->GetBody() ? player->GetBody()->GetHalfExtents() : qzVec3(0.5f, 1.2f, 0.5f);
        if (player->m_playerType == kReaperCampaign) half.x += 0.3f;
        const qzVec3 lo = player->GetPosition() - half - m_gridOrigin;
        const qzVec3 hi = player->GetPosition() + half - m_gridOrigin;
        const int32_t colLo = int32_t(std::floor(lo.x / kTile + 0.5f)), colHi = int32_t(std::floor(hi.x / kTile + 0.5f));
        // Feet 1.2 tiles below the grid origin give floor(1.7) = 1, which keeps rows 0 and 1
        // empty. Feet a full tile above the origin give -1, so a player high over the floor blocks
        // nothing.
        const int32_t feet = std::min(int32_t(std::floor(-lo.y / kTile + 0.5f)), int32_t(kRows));
        for (int32_t c = std::max(colLo, 0); c <= std::min(colHi, kColumns - 1); ++c) feetRow[c] = feet;
    }
    for (int32_t r = 0; r < kRows; ++r) {
        for (int32_t c = 0; c < kColumns; ++c) {
            BlockCell& cell = m_floorCells[r][c];
            if (cell.block || (feetRow[c] >= 0 && r <= feetRow[c])) continue;
            // Each empty cell is rolled on its own, so one refill leaves holes and a later one may
            // fill them. In alt mode row 3 is left out whatever the roll.
            if (qzRandomRange(0.0f, 1.0f) > chance || (m_altMode && r == 3)) continue;
            const qzVec3 at(m_gridOrigin.x + float(c) * kTile, m_gridOrigin.y - float(r) * kTile,
                            m_gridOrigin.z + float(r) * 0.4f);
            cell = BlockCell();
            cell.block = new DirtBlock(static_cast<tqEnv*>(m_env), nullptr, at, m_blockKind, 1, 0);
            BlockTo(cell.block, DirtBlock::kStateForm);
            // How long the block burns before it goes out; StepFloorCell starts counting once
            // forming is over.
            cell.delay = qzRandomRange(2.5f, 2.7f);
            cell.block->Update(0.0f);
        }
    }
}

// Fills a column of the rising grid with new blocks below the floor. With a track width, column is
// an offset from the player's band: for width 4 and a player in column 10, offsets -2 to 1 land in
// columns 8 to 11. With 0 it is a grid column. A negative rowCount means all rows, and cells
// already holding a block keep it.
void EnchantressBoss::RaiseBlockColumn(int32_t column, int32_t trackWidth, int32_t rowCount, float wait,
                                       float extraDelay, bool flag) {
    const int32_t rows = rowCount < 0 ? kRows : std::min(rowCount, int32_t(kRows));
    const int32_t target = GetTargetColumn();
    int32_t gridColumn = column;
    if (trackWidth > 0) gridColumn = column + GridBandCentre(target, trackWidth, kColumns);
    // A column beyond the grid raises nothing: the grid has 25 columns and no more.
    if (gridColumn < 0 || gridColumn >= kColumns) return;
    for (int32_t r = 0; r < rows; ++r) {
        BlockCell& cell = m_risingCells[r][gridColumn];
        if (cell.block) continue;
        cell = BlockCell();
        // While the block is parked or tracking, offset is its place within the band, which
        // TrackRow reads. Once it starts to rise, StepRisingCell reuses the field as the height
        // risen so far.
        cell.offset = float(column);
        cell.state = trackWidth >= 1 ? kCellTracking : kCellParked;
        const qzVec3 at(m_gridOrigin.x + float(gridColumn) * kTile, m_gridOrigin.y - kParkDepth - float(r) * kTile,
                        m_gridOrigin.z + float(r) * 0.4f);
        cell.block = new DirtBlock(static_cast<tqEnv*>(m_env), nullptr, at, m_blockKind, 1, 0);
        BlockTo(cell.block, DirtBlock::kStateForm);
        cell.block->m_cullMode = 0;
        cell.flag = 0;
        if (m_altMode) {
            GridAnimDepths(cell.block, kGridExRisingDepth, kGridExRisingFireDepth);
            cell.flag = flag ? 1 : 0;
        }
        cell.block->Update(0.0f);
        // Read after the depths and the first update have been applied, because the shake starts
        // from this offset each frame and would otherwise lose them.
        cell.restOffset = cell.block->m_anim ? cell.block->m_anim->m_localOffset : qzVec3();
        cell.wait = wait;
        // The small random part keeps neighbouring blocks from leaving together; extraDelay puts
        // the groups of a wave one after another.
        cell.delay = qzRandomRange(0.7f, 0.8f) + extraDelay;
        // Tracking blocks are placed by code each time the band shifts, so their bodies are
        // kinematic.
        if (trackWidth > 0 && cell.block->m_body) cell.block->m_body->SetBodyType(kGridBodyKinematic);
    }
    // One width serves the whole rising grid and the last cast sets it. TrackRow uses it to place
    // the band and LandBlock to choose how long a block burns.
    m_trackWidth = trackWidth;
}

void EnchantressBoss::ReleaseRaisedBlocks() {
    for (auto& row : m_risingCells) {
        for (BlockCell& cell : row) {
            // Blocks already rising or waiting under the floor from an earlier cast are left as
            // they are. For the others this ends the tracking, so their columns are final from
            // here.
            if (cell.block && (cell.state == kCellParked || cell.state == kCellTracking)) cell.state = kCellShaking;
        }
    }
}

// ---- The grids each frame ----

void EnchantressBoss::UpdateBlockGrids() {
    const float dt = Dt();
    const int32_t target = GetTargetColumn();
    bool shifted = false;
    for (int32_t r = 0; r < kRows; ++r) {
        bool tracking = false;
        for (int32_t c = 0; c < kColumns; ++c) {
            bool rowShifted = false;
            if (m_risingCells[r][c].block) {
                if (m_risingCells[r][c].state == kCellTracking) {
                    // Every tracking cell keeps her target; the row's first one moves the row.
                    m_retargetTimer = 0.5f;
                    if (!tracking) {
                        tracking = true;
                        rowShifted = TrackRow(r, c, target, dt);
                        shifted = shifted || rowShifted;
                    }
                } else {
                    StepRisingCell(r, c, dt);
                }
                // The flag lasts over the rows below as well: once a row has shifted, this call is
                // skipped for the rest of the frame. TrackRow has already updated the blocks it
                // moved.
                if (!shifted) {
                    // The cell is read again because StepRisingCell may have landed its block and
                    // emptied the cell.
                    if (DirtBlock* block = m_risingCells[r][c].block) block->Update(dt);
                }
            }
            // The row's blocks now sit in other cells, so going on would visit some of them twice.
            // The rest of this row's floor cells are stepped again next frame.
            if (rowShifted) break;
            if (m_floorCells[r][c].block) StepFloorCell(r, c, dt);
        }
    }
}

// Shifts a row so that its first tracking block stands in its place of the player's band. The jump
// covers all missing columns at once. It returns false, with nothing moved, when that block is
// already within 0.05 of its place.
bool EnchantressBoss::TrackRow(int32_t row, int32_t column, int32_t target, float dt) {
    BlockCell* cells = m_risingCells[row];
    const qzVec3 from = cells[column].block->GetPosition();
    const int32_t tc = m_trackWidth > 0
                           ? int32_t(cells[column].offset + float(GridBandCentre(target, m_trackWidth, kColumns)))
                           : 0;
    if (std::fabs(float(tc) * kTile + m_gridOrigin.x - from.x) <= 0.05f) return false;
    const int32_t d = tc - column;
    auto move = [&](int32_t source) {
        const int32_t dest = source + d;
        // Only blocks move: an empty record never overwrites a block, and a block left in the way (one whose own
        // move would leave the row) breaks rather than being lost.
        if (dest < 0 || dest >= kColumns || !cells[source].block) return;
        if (DirtBlock* inWay = cells[dest].block) {
            BlockTo(inWay, DirtBlock::kStateBreak);
            qzEntity::AddChild(m_env->GetRootEntity(), inWay);
        }
        // The whole record moves, so the band offset, delays and flags stay with the block.
        // Clearing the source pointer leaves one cell owning it.
        cells[dest] = cells[source];
        cells[source].block = nullptr;
        cells[dest].block->SetPosition(qzVec3(float(dest) * kTile + m_gridOrigin.x, from.y, from.z));
        cells[dest].block->Update(dt);
    };
    // Moving right starts at the right end and moving left at the left end, so each block enters a
    // cell whose own block has already moved. The other order would run blocks into their
    // neighbours and break them.
    if (d > 0) {
        for (int32_t c = kColumns - 1; c >= column; --c) move(c);
    } else {
        for (int32_t c = column; c < kColumns; ++c) move(c);
    }
    return true;
}

// A block rising through the floor breaks each floor block whose line it passes in this frame.
void EnchantressBoss::BreakFloorCrossing(int32_t column, float before, float after) {
    for (int32_t j = 0; j < kRows; ++j) {
        BlockCell& cell = m_floorCells[j][column];
        // The line is the height the rising block must have covered to reach floor row j, lowest
        // for the bottom row. The block breaks on the frame whose step takes in that height.
        // Burning blocks are passed over here and give way in LandBlock.
        const float line = float(kRows - j) * kTile + kBreakLine;
        if (!cell.block || BlockBurning(cell.block) || after < line || before > line) continue;
        BlockTo(cell.block, DirtBlock::kStateBreak);
        qzEntity::AddChild(m_env->GetRootEntity(), cell.block);
        cell = BlockCell();
    }
}

// A block shakes, then rises. With a wait it first stops under the floor, waits, shakes again and
// makes its final rise; with no wait it goes straight to the final rise and LandBlock moves it to
// the floor grid.
void EnchantressBoss::StepRisingCell(int32_t row, int32_t column, float dt) {
    BlockCell& cell = m_risingCells[row][column];
    DirtBlock* block = cell.block;
    switch (cell.state) {
        case kCellTracking: m_retargetTimer = 0.5f; break;
        case kCellShaking:
            if (block->m_anim) {
                block->m_anim->m_localOffset = cell.restOffset + qzVec3(qzRandomRange(-0.05f, 0.05f),
                                                                        qzRandomRange(-0.05f, 0.05f), 0.0f);
            }
            cell.timer += dt;
            if (cell.timer > cell.delay) {
                cell.offset = 0.0f;
                cell.state = cell.wait != 0.0f ? kCellFirstRise : kCellFinalRise;
                // It rises through the floor and whatever stands on it.
                GridDropBody(block);
                GridSoundOnce(kGridSoundSkew);
            }
            break;
        case kCellFirstRise:
        case kCellFinalRise: {
            if (block->m_anim) block->m_anim->m_localOffset = cell.restOffset;
            const bool first = cell.state == kCellFirstRise;
            const float speed = first ? kFirstRiseSpeed : kFinalRiseSpeed;
            // A flagged block needs 4.5 tiles instead of 5.5 for its final rise. That holds for
            // the flagged waves and for any block that has stopped under the floor, as it starts
            // its last rise higher up.
            const float top = first ? kFirstRiseHeight : (cell.flag ? 4.5f : 5.5f) * kTile;
            const float before = cell.offset;
            cell.offset += speed * dt;
            // The top block leads its column, so it alone breaks the floor and the rows behind it
            // go through the opening.
            if (row == 0) BreakFloorCrossing(column, before, cell.offset);
            if (cell.offset < top) {
                block->MoveBy(0.0f, speed * dt);
                break;
            }
            if (first) {
                // Under the floor: a slam, then the wait before the rest of the way.
                ShatterBreakBlocksAt(m_gridOrigin.x + float(column) * kTile);
                if (m_altMode) {
                    GridAnimDepths(block, kGridExFloorDepth, kGridExFloorFireDepth);
                    // Going back to the old rest offset in the next shake would undo the new
                    // depth, so it is stored again.
                    if (block->m_anim) cell.restOffset = block->m_anim->m_localOffset;
                }
                GridSoundOnce(kGridSoundSlam);
                if (qzGameCamera* camera = m_env->m_camera) camera->AddShake(8.0f, 0.1f);
                // Sets the exact place instead of adding the last step, so an overshoot from a
                // long frame is not carried on. It is 6.4 below the height at which LandBlock puts
                // the same row.
                block->SetPosition(qzVec3(m_gridOrigin.x + float(column) * kTile,
                                          m_gridOrigin.y + 0.8f - float(row) * kTile - 6.4f, m_gridOrigin.z));
                SetBlockStatic(block);
                cell.state = kCellWaiting;
                // Shortens the final rise and also makes the block burn briefly once it lands.
                cell.flag = 1;
                cell.timer = 0.0f;
            } else {
                LandBlock(row, column);
            }
            break;
        }
        case kCellWaiting:
            cell.timer += dt;
            if (cell.timer >= cell.wait) {
                // With the wait at zero, the next shake leads to the final rise; left as it was,
                // the block would repeat the first rise.
                cell.wait = 0.0f;
                cell.timer = 0.0f;
                cell.state = kCellShaking;
            }
            break;
        default: break;
    }
}

void EnchantressBoss::SetBlockStatic(DirtBlock* block) {
    // GridDropBody has removed the body of a block that rose, so one is made again before its type
    // is set.
    if (!block->m_body) block->CreateStaticBody();
    block->m_body->SetBodyType(kGridBodyStatic);
}

void EnchantressBoss::ShatterBreakBlocksAt(float x) {
    int32_t seen = 0;
    for (qzListNode<qzEntity>* node = m_env->GetRootEntity()->GetChildren().head; node && seen < kGridShatterSearch;
         node = node->next) {
        qzEntity* child = node->owner;
        if (child->m_objectType != OBJECTTYPE_BREAK_BLOCK) continue;
        ++seen;
        // Compares x alone, so break blocks at any height over the column shatter.
        if (std::fabs(x - child->GetPosition().x - 0.01f) < 0.8f) static_cast<BreakBlock*>(child)->Shatter();
    }
}

void EnchantressBoss::LandBlock(int32_t row, int32_t column) {
    BlockCell& rising = m_risingCells[row][column];
    BlockCell& floor = m_floorCells[row][column];
    // The block in the way must be handed to the root before the cell is overwritten, or nothing
    // would hold it any more.
    if (floor.block) {
        BlockTo(floor.block, DirtBlock::kStateBreak);
        qzEntity::AddChild(m_env->GetRootEntity(), floor.block);
    }
    GridSoundOnce(kGridSoundSlam);
    if (qzGameCamera* camera = m_env->m_camera) camera->AddShake(5.0f, 0.3f);
    // A block lasts when it was raised at a fixed column, with no wait and no flag, and then burns
    // for a little over 3 s. Tracking bands, waves and blocks that waited under the floor burn for
    // about a third of a second.
    const bool lasting = m_trackWidth <= 0 && m_trackWidth != -1 && rising.flag == 0;
    floor = BlockCell();
    floor.block = rising.block;
    if (m_altMode) GridAnimDepths(floor.block, kGridExFloorDepth, kGridExFloorFireDepth);
    floor.block->SetPosition(qzVec3(m_gridOrigin.x + float(column) * kTile,
                                    m_gridOrigin.y + 0.8f - float(row) * kTile, m_gridOrigin.z));
    SetBlockStatic(floor.block);
    floor.block->m_combat.SetDefenseMask(GetState() == kStateWindow ? 0 : 4);
    floor.delay = lasting ? qzRandomRange(3.1f, 3.2f) : qzRandomRange(0.3f, 0.4f);
    // The floor cell owns the block now. Emptying this record frees the cell for the next cast
    // without deleting the block.
    rising = BlockCell();
}

void EnchantressBoss::StepFloorCell(int32_t row, int32_t column, float dt) {
    BlockCell& cell = m_floorCells[row][column];
    DirtBlock* block = cell.block;
    // A breaking block leaves the grid at once and the root updates it from then on, so the cell
    // can take a new block while the old one still plays out.
    if (BlockIn(block, DirtBlock::kStateBreak)) {
        qzEntity::AddChild(m_env->GetRootEntity(), block);
        cell = BlockCell();
        return;
    }
    if (BlockIn(block, DirtBlock::kStateForm)) {
        block->Update(dt);
        // Keeps the burn time at zero while the block forms, so the delay is counted from the fire
        // and not from its creation.
        cell.timer = 0.0f;
    } else if (BlockBurning(block)) {
        block->Update(dt);
        cell.timer += dt;
        if (cell.timer > cell.delay) {
            if (!m_sound.IsPlaying(kGridSoundFireblocksDie)) Sound(kGridSoundFireblocksDie);
            BlockTo(block, DirtBlock::kStateFireOutro);
        }
    }
}

// ---- Attack choice ----

int32_t EnchantressBoss::TakePick(float& targetX) {
    // The pick is read before the count goes up, so a phase that starts at 0 begins with the first
    // entry of its row. The result is kept in m_blockPattern for volleys and dashes too, where
    // IdleWaitAndAim looks at it later.
    const int32_t pick = m_altMode ? enchantress_floor::Pick(enchantress_floor::kPicksEx, m_phase, m_attackCount)
                                   : enchantress_floor::Pick(enchantress_floor::kPicks, m_phase, m_attackCount);
    m_blockPattern = pick;
    ++m_attackCount;
    const Player* nearest = GetNearestPlayer();
    targetX = nearest ? nearest->GetPosition().x : GetPosition().x;
    return pick;
}

void EnchantressBoss::AimVolley(int32_t shotPattern, float x, float y) {
    m_shotPattern = shotPattern;
    m_replanHover = true;
    // The value 2 tells UpdateHover to fly to m_to instead of roaming.
    m_upperHalf = 2;
    m_to = qzVec3(x, y, GetPosition().z);
}

float EnchantressBoss::FarSideX(float x) const {
    const qzVec3 centre = m_arenaBox.m_centre, half = m_arenaBox.m_halfExtents;
    // Returns a point 2.4 inside the wall farther from x. With centre 0 and half width 20, x = 5
    // gives -17.6 and x = -5 gives 17.6; a target exactly in the centre sends her left.
    return centre.x <= x ? centre.x - half.x + 2.4f : centre.x + half.x - 2.4f;
}

int32_t EnchantressBoss::ChooseAttack() {
    // With both timers at zero UpdateCharge treats the coming shots as a volley, and UpdateFight
    // returns to idle after them instead of aiming again.
    m_waitTime = 0.0f;
    m_aimTime = 0.0f;
    float targetX = 0.0f;
    const int32_t pick = TakePick(targetX);
    const float centreY = m_arenaBox.m_centre.y;
    int32_t next = kStateIdle;
    switch (pick) {
        case 0:
        case 1:
            AimVolley(pick, FarSideX(targetX), centreY + 0.6f);
            next = kStateShotIntro;
            break;
        case 5:
        case 6:
            AimVolley(pick == 5 ? 2 : 3, targetX, IsAbove() ? centreY + 8.2f : centreY - 11.6f);
            next = kStateShotIntro;
            break;
        case 2:
        case 3: next = kStateCastIntro; break;
        case 7:
            m_dashesLeft = m_dashesTotal = 5;
            next = kStateDashIntro;
            break;
        default: break;
    }
    RequestState(next);
    return next;
}

int32_t EnchantressBoss::ChooseAttackEx() {
    m_waitTime = 0.0f;
    m_aimTime = 0.0f;
    // The phase changes come before TakePick, so the attack chosen in this same call is already
    // the first one of the new phase.
    if (m_phase == 3 && m_attackCount == 4) {
        m_phase = 4;
        m_attackCount = 0;
        m_phaseChanged = true;
    }
    if (m_phase == 2 && m_combat.GetHealthRatio() < 0.5f) {
        bool rising = false;
        for (auto& row : m_risingCells) {
            for (BlockCell& cell : row) rising = rising || cell.block;
        }
        // Phase 3 has to wait until four attacks have been made and no block is left in the rising
        // grid. Until then, blocks waiting under the floor are sent up early so that the grid
        // empties sooner.
        if (m_attackCount < 4 || rising) {
            for (auto& row : m_risingCells) {
                for (BlockCell& cell : row) {
                    if (cell.block && cell.state == kCellWaiting) {
                        cell.state = kCellShaking;
                        cell.wait = 0.0f;
                        cell.timer = 0.0f;
                    }
                }
            }
        } else {
            m_phase = 3;
            m_attackCount = 0;
            m_phaseChanged = true;
        }
    }
    if (m_phase == 1) m_shotPattern = 0;
    if (m_phase == 4) m_shotPattern = 4;
    // Turns following back on for the new attack, since UpdateHover may have ended it during the
    // one before.
    m_chase = true;
    float targetX = 0.0f;
    const int32_t pick = TakePick(targetX);
    const float centreY = m_arenaBox.m_centre.y;
    int32_t next = kStateShotIntro;
    switch (pick) {
        case 0:
        case 1: AimVolley(pick, FarSideX(targetX), centreY - 2.9f); break;
        case 5: AimVolley(2, targetX, IsAbove() ? centreY + 8.2f : centreY - 11.6f); break;
        case 6: {
            const bool high = GetPosition().y > m_arenaBox.GetMin().y + 5.6f;
            AimVolley(3, targetX, high ? centreY + 8.2f : centreY - 10.6f);
            break;
        }
        case 7:
            m_dashesLeft = m_dashesTotal = 3;
            next = kStateDashIntro;
            break;
        default: next = kStateCastIntro; break;
    }
    RequestState(next);
    return next;
}

// ---- Her shot bank ----

bool EnchantressBoss::IsLanternShot(bool countNext) const {
    if (!m_altMode) return false;
    // In a volley that is not fired forward, the shots after the first two are lantern balls. With
    // 4 in total, 4 and 3 left give 0 and 1, which are plain; 2 and 1 left give 2 and 3, which are
    // lantern balls.
    if (m_shotsTotal != 0 && (m_shotsTotal - m_shotsLeft) % m_shotsTotal > 1 && m_shotDirection != 0) return true;
    return m_shotDirection == kShotDownAngle && (m_downAngleShots + (countNext ? 1 : 0)) % 4 == 3;
}

void EnchantressBoss::SetExBank(bool on) {
    if (m_exBank == on) return;
    m_exBank = on;
    const char* bank = on ? kExBank : BodySwap::GetAnimBankPath(0, kBankRow);
    if (!qzFileReader::IsInData(bank)) return;
    // The palette is put back after the bank change so that she keeps her current colours. Callers
    // play a sequence of the new bank right afterwards.
    qzTexture* palette = m_pAnim->m_sprite.m_palette;
    m_pAnim->SetAnb(bank);
    m_pAnim->m_sprite.m_palette = palette;
}

// ---- Hover ----

// Roaming, she crosses the arena in 2.25 s legs, bobbing 1.6 about her hover level in 0.75 s legs; after an
// attack choice that set where she goes (m_upperHalf 2) she flies there in 1.5 s legs instead.
void EnchantressBoss::UpdateHover() {
    FaceNearestPlayer(0.0f);
    const bool scripted = m_upperHalf == 2;
    const qzVec3 here = GetPosition();
    const qzVec3 centre = m_arenaBox.m_centre, half = m_arenaBox.m_halfExtents;
    auto legX = [&] {
        m_from.x = GetPosition().x;
        if (scripted) {
            StartTween(m_tweenX, kQuadInOut, 1.5f);
            return;
        }
        m_to.x = centre.x <= GetPosition().x ? centre.x - half.x + kTile : centre.x + half.x - kTile;
        StartTween(m_tweenX, kQuadInOut, 2.25f);
    };
    auto legY = [&] {
        const float y = GetPosition().y;
        m_from.y = y;
        if (scripted) {
            StartTween(m_tweenY, kQuadInOut, 1.5f);
            return;
        }
        // With the centre at 0 in normal mode, the upper level of 5 makes her swing between 6.6
        // and 3.4, and the lower level of -10 between -8.4 and -11.6. Alt mode uses other levels
        // and swings by 1.
        float level = y >= centre.y ? centre.y + 5.0f : centre.y - 10.0f, amplitude = 1.6f;
        if (m_altMode) {
            if (m_phase == 4) level = y >= centre.y ? centre.y + 8.25f : centre.y - 9.2f;
            else if (y > centre.y - half.y + 4.8f) level = m_phase == 0 ? centre.y + 5.5f : centre.y + 8.25f;
            else level = centre.y - 8.3f;
            amplitude -= 0.6f;
        }
        m_to.y = level + (m_bobDown ? -amplitude : amplitude);
        StartTween(m_tweenY, kSineInOut, 0.75f);
        m_bobDown = !m_bobDown;
    };
    // New legs start at once when asked for or when she changes between roaming and a set goal, so
    // the old tweens do not carry her towards a stale target. The first bob after this goes up.
    if (m_replanHover || scripted != m_hoverScripted) {
        m_replanHover = false;
        m_bobDown = false;
        legX();
        legY();
    }
    // Volleys 2 and 3 follow the player's x while the chase lasts; 2 stops following once its shot leaves.
    const bool tracking = m_shotPattern == 3 || (m_shotPattern == 2 && GetState() != kStateShot);
    if (tracking && m_chase) {
        m_retargetTimer = kRetargetTime;
        // Moves the goal while the tween keeps running, so she bends towards the player without
        // starting her leg again.
        if (const Player* nearest = GetNearestPlayer()) m_to.x = nearest->GetPosition().x;
        if (m_altMode && m_chaseOnce) m_chase = false;
    }
    if (m_tweenX.IsDone()) legX();
    if (m_tweenY.IsDone()) legY();
    // The place is worked out before the tweens advance, so a leg begun in this frame starts
    // exactly at m_from and she does not jump.
    const qzVec3 at(m_from.x + (m_to.x - m_from.x) * m_tweenX.m_value, m_from.y + (m_to.y - m_from.y) * m_tweenY.m_value,
                    here.z);
    m_tweenX.Advance(Dt());
    m_tweenY.Advance(Dt());
    PlaceAt(at);
    UpdateFacingAnim();
    m_hoverScripted = scripted;
}

// Her roaming leans back ("idleBackward") once she is 0.1 past her leg's start against her facing; other
// sequences (shots, casts) are left alone.
void EnchantressBoss::UpdateFacingAnim() {
    const float x = GetPosition().x, from = m_from.x;
    if (std::fabs(x - from) <= 0.1f) return;
    const bool right = IsFacingRight();
    if (m_pAnim->IsSequence("idle") && ((right && x < from) || (!right && x > from))) {
        m_pAnim->Play("idleBackward", -1, 1.0f);
    } else if (m_pAnim->IsSequence("idleBackward") && ((!right && x <= from) || (right && x >= from))) {
        m_pAnim->Play("idle", -1, 1.0f);
    }
}

// ---- Sparkler burst ----

void EnchantressBoss::SparklerBurst() {
    const PlagueEssence* orb = Essence(0);
    if (!orb) return;
    const qzVec3 at = orb->GetPosition();
    qzEntity* root = m_env->GetRootEntity();
    qzEntity::AddChild(root, new HitSpark(m_env, at, m_pAnim ? m_pAnim->m_scale.x : 1.0f, 2, 0.0f));
    ProjectileDesc desc;
    desc.anbPath = "playerPlague/sparkler.anb";
    desc.sequenceName = "Default";
    desc.attackMask = 6;
    desc.size = qzVec3(0.2f, 0.2f, 0.0f);
    // In this time each spark covers about 3.97 across and 3.47 up or down, so one that starts 1.4
    // to one side ends about 2.57 past the orb on the other.
    desc.lifetime = 1.0f / 6.0f;
    desc.flags = 12;
    desc.id = -1;
    desc.hit = HitRow(s_sparklerDamage, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);
    // Each starts 1.4 off the orb on a diagonal and flies back across it.
    constexpr float kOffset = 1.4f, kSpeedX = 23.8f, kSpeedY = 20.825f;
    static constexpr float kSides[4][2] = {{1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {-1.0f, 1.0f}};
    uint32_t attackId = 0;
    for (int32_t i = 0; i < 4; ++i) {
        const float sx = kSides[i][0], sy = kSides[i][1];
        auto* spark = new Projectile(m_env, at + qzVec3(-kOffset * sx, -kOffset * sy, 0.0f),
                                     qzVec3(kSpeedX * sx, kSpeedY * sy, 0.0f), desc);
        if (sy > 0.0f) spark->FlipVertical();
        // The first spark's attack id is given to the other three, so the burst carries one id
        // instead of four.
        if (i == 0) attackId = spark->m_combat.GetAttackHitInfo().attackId;
        else spark->SetAttackId(attackId);
        spark->m_combat.m_bIgnoreHits = 0;
        spark->m_combat.GetAttackHitInfo().desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        qzEntity::AddChild(root, spark);
    }
}
