#include "cinema/FlybyVignettes.h"

#include "cinema/CinemaEventAdventurer.h"
#include "cinema/CinemaEventChester.h"
#include "cinema/CinemaEventFishing.h"
#include "cinema/CinemaEventKestrin.h"
#include "cinema/CinemaEventMagicGal.h"
#include "cinema/CinemaEventMolly.h"
#include "cinema/CinemaEventMonaJazzHands.h"
#include "cinema/CinemaEventWashingFloor.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"

namespace FlybyVignettes {

CinemaEvent* Create(CameraController* owner, tqEnv* env, int32_t campaign, int32_t state) {
    const bool tolvin = campaign == PLAYERTYPE_TOLVIN;
    const bool plague = campaign == PLAYERTYPE_PLAGUE;
    const bool king = campaign == PLAYERTYPE_KING;
    switch (state) {
        case GAMESTATE_CINEMA_ENDING_FLYBY_START: return tolvin ? new CinemaEventChester(owner, env) : nullptr;
        case GAMESTATE_CINEMA_ENDING_FLYBY_PR:
            return tolvin || plague || king ? new CinemaEventWashingFloor(owner, env) : nullptr;
        case GAMESTATE_CINEMA_ENDING_FLYBY_DV: return tolvin ? new CinemaEventMonaJazzHands(owner, env) : nullptr;
        case GAMESTATE_CINEMA_ENDING_FLYBY_IW:
            return tolvin || plague || king ? new CinemaEventFishing(owner, env) : nullptr;
        case GAMESTATE_CINEMA_ENDING_FLYBY_AL: return tolvin ? new CinemaEventMagicGal(owner, env) : nullptr;
        case GAMESTATE_CINEMA_ENDING_FLYBY_LC: return tolvin ? new CinemaEventAdventurer(owner, env) : nullptr;
        case GAMESTATE_CINEMA_ENDING_D4D: return plague || king ? new CinemaEventKestrin(owner, env) : nullptr;
        case GAMESTATE_CINEMA_ENDING_FLYBY_FM: return tolvin ? new CinemaEventMolly(owner, env) : nullptr;
        default: return nullptr;
    }
}

}  // namespace FlybyVignettes
