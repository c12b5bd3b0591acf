/*
 * Turns a character id into a newly allocated fighter. Install stores Create in the battle
 * manager's static builder, so it has to run before a fighter is built through that pointer.
 * Create then picks the class whose kCharacterId matches and passes the remaining arguments on to
 * its constructor unchanged. Callers get the result as a Player pointer and need not know the
 * concrete class.
 */
#include "game/BattleFighters.h"

#include "battle/BattleManager.h"
#include "battle/btBirder.h"
#include "battle/btBlackOstrel.h"
#include "battle/btCaster.h"
#include "battle/btEnchantress.h"
#include "battle/btGildMail.h"
#include "battle/btMoleOstrel.h"
#include "battle/btPlagueOstrel.h"
#include "battle/btPolarOstrel.h"
#include "battle/btPropellerOstrel.h"
#include "battle/btShieldOstrel.h"
#include "battle/btSlasher.h"
#include "battle/btTinkerOstrel.h"
#include "battle/btTolvinOstrel.h"
#include "battle/btTreasureOstrel.h"
#include "battle/btVorozerOstrel.h"

// Replaces whatever builder was set before; calling it again just stores the same function.
void BattleFighters::Install() { BattleManager::s_fighterBuilder = Create; }

Player* BattleFighters::Create(int32_t characterId, tqEnv* env, qzSpawnPoint* point, const char* bank,
                               const BattleFighterDesc& desc, int32_t slot, const qzVec3& at, const qzVec3& size,
                               int32_t palette) {
    // The ids are compile-time case labels, so two classes sharing one would not compile. A new
    // fighter needs its own case here, or its id ends in the default.
    switch (characterId) {
    case btSlasher::kCharacterId: return new btSlasher(env, point, bank, desc, slot, at, size, palette);
    case btBirder::kCharacterId: return new btBirder(env, point, bank, desc, slot, at, size, palette);
    case btTolvinOstrel::kCharacterId: return new btTolvinOstrel(env, point, bank, desc, slot, at, size, palette);
    case btGildMail::kCharacterId: return new btGildMail(env, point, bank, desc, slot, at, size, palette);
    case btShieldOstrel::kCharacterId: return new btShieldOstrel(env, point, bank, desc, slot, at, size, palette);
    case btBlackOstrel::kCharacterId: return new btBlackOstrel(env, point, bank, desc, slot, at, size, palette);
    case btPlagueOstrel::kCharacterId: return new btPlagueOstrel(env, point, bank, desc, slot, at, size, palette);
    case btVorozerOstrel::kCharacterId: return new btVorozerOstrel(env, point, bank, desc, slot, at, size, palette);
    case btCaster::kCharacterId: return new btCaster(env, point, bank, desc, slot, at, size, palette);
    case btEnchantress::kCharacterId: return new btEnchantress(env, point, bank, desc, slot, at, size, palette);
    case btPolarOstrel::kCharacterId: return new btPolarOstrel(env, point, bank, desc, slot, at, size, palette);
    // This class has no include of its own name above; its declaration arrives through one of the
    // other headers.
    case btDigger::kCharacterId: return new btDigger(env, point, bank, desc, slot, at, size, palette);
    case btMoleOstrel::kCharacterId: return new btMoleOstrel(env, point, bank, desc, slot, at, size, palette);
    case btPropellerOstrel::kCharacterId:
        return new btPropellerOstrel(env, point, bank, desc, slot, at, size, palette);
    case btTinkerOstrel::kCharacterId: return new btTinkerOstrel(env, point, bank, desc, slot, at, size, palette);
    case btTreasureOstrel::kCharacterId:
        return new btTreasureOstrel(env, point, bank, desc, slot, at, size, palette);
    // An unknown id allocates nothing and gives null, so the result has to be tested before use.
    default: return nullptr;
    }
}
