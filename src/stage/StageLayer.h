#pragma once
// Tile layers that level nodes name. A name the stage lacks answers kNoLayer, logged with the node that asked;
// every operation here skips kNoLayer and an environment without a layer manager, so an object built for a
// layer the stage does not have leaves the stage as it is.
#include <cstdint>

class qzEnv;
class qzLayerManager;
struct qzVec3;
class qzSpawnPoint;

namespace StageLayer {

constexpr int32_t kNoLayer = -1;

// node may be null (an object built without one); a null name is no layer and is not logged.
int32_t Find(const qzEnv* env, const char* name, const qzSpawnPoint* node);
// The layer the node's "LAYER" names; a node without the key is logged too.
int32_t FindRequired(const qzEnv* env, const qzSpawnPoint* node);
void SetTint(const qzEnv* env, int32_t index, uint32_t colour);
void SetAddColor(const qzEnv* env, int32_t index, uint32_t colour);
void SetVisible(const qzEnv* env, int32_t index, bool visible);
void SetPaletteSwap(const qzEnv* env, int32_t index, uint32_t swap);
// The layer's depth and the header value after it (its draw scale); false, leaving both as they were, for a
// layer the stage lacks.
bool GetDepth(const qzEnv* env, int32_t index, float* depth, float* drawScale);
// The layer manager when the layer holds tiles that can change (not static, not empty), else null.
qzLayerManager* TileLayers(const qzEnv* env, int32_t index);
// Skips a layer TileLayers refuses.
void SetTile(const qzEnv* env, int32_t index, const qzVec3& at, uint16_t code);

// The collision-layer twins: a collision layer the level lacks answers kNoLayer, logged with the node.
int32_t FindCollision(const qzEnv* env, const char* name, const qzSpawnPoint* node);
// Every body of the collision layer gets the filter; kNoLayer does nothing.
void SetCollisionFilter(const qzEnv* env, int32_t slot, uint32_t category, uint32_t mask);
// Every body of the collision layer moved by delta and woken.
void MoveCollision(const qzEnv* env, int32_t slot, const qzVec3& delta);

}  // namespace StageLayer
