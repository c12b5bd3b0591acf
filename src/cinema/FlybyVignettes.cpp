/*
 * Turns a game state and a campaign into the vignette event that belongs to them. The state
 * selects the case and the campaign flags select the event within it; a pair with no vignette
 * gives null. A call makes at most one event and keeps no record of it, so the caller has to take
 * charge of the returned object, and calling again makes another one.
 */
#include "cinema/FlybyVignettes.h"

#include "cinema/CinemaEventAdventurer.h"
#include "cinema/CinemaEventArmorer.h"
#include "cinema/CinemaEventAwkwardTable.h"
#include "cinema/CinemaEventBonfire.h"
#include "cinema/CinemaEventCatapult.h"
#include "cinema/CinemaEventChestSearch.h"
#include "cinema/CinemaEventChester.h"
#include "cinema/CinemaEventCoronation.h"
#include "cinema/CinemaEventFishing.h"
#include "cinema/CinemaEventKestrin.h"
#include "cinema/CinemaEventLocket.h"
#include "cinema/CinemaEventMagicMirror.h"
#include "cinema/CinemaEventMagicGal.h"
#include "cinema/CinemaEventMiniGame.h"
#include "cinema/CinemaEventMolly.h"
#include "cinema/CinemaEventMonaJazzHands.h"
#include "cinema/CinemaEventMoneyLine.h"
#include "cinema/CinemaEventPraise.h"
#include "cinema/CinemaEventProclamation.h"
#include "cinema/CinemaEventRivalTransform.h"
#include "cinema/CinemaEventTheEnd.h"
#include "cinema/CinemaEventTinkerMachines.h"
#include "cinema/CinemaEventTippingSpin.h"
#include "cinema/CinemaEventUndeadWedding.h"
#include "cinema/CinemaEventVat.h"
#include "cinema/CinemaEventWashingFloor.h"
#include "cinema/CinemaEventWindowFreakout.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"

namespace FlybyVignettes {

CinemaEvent* Create(CameraController* owner, tqEnv* env, int32_t campaign, int32_t state, const qzVec3& position) {
    // The four flags exclude each other, so the order of the tests within a case does not affect
    // the result. A campaign that is none of the four gets null in each case.
    const bool tolvin = campaign == PLAYERTYPE_TOLVIN;
    const bool plague = campaign == PLAYERTYPE_PLAGUE;
    const bool king = campaign == PLAYERTYPE_KING;
    const bool vorozer = campaign == PLAYERTYPE_VOROZER;
    switch (state) {
        // Plague and king have no vignette at the start of the flyby. Wherever they do have one,
        // the two share it.
        case GAMESTATE_CINEMA_ENDING_FLYBY_START:
            if (tolvin) return new CinemaEventChester(owner, env);
            return vorozer ? new CinemaEventMagicMirror(owner, env) : nullptr;
        case GAMESTATE_CINEMA_ENDING_FLYBY_PR:
            if (vorozer) return new CinemaEventProclamation(owner, env);
            // The || operators bind tighter than ?:, so the three campaigns are tested together
            // and share one event.
            return tolvin || plague || king ? new CinemaEventWashingFloor(owner, env) : nullptr;
        case GAMESTATE_CINEMA_ENDING_FLYBY_DV:
            if (plague || king) return new CinemaEventChestSearch(owner, env);
            if (tolvin) return new CinemaEventMonaJazzHands(owner, env);
            return vorozer ? new CinemaEventUndeadWedding(owner, env) : nullptr;
        case GAMESTATE_CINEMA_ENDING_FLYBY_IW:
            if (vorozer) return new CinemaEventMoneyLine(owner, env);
            return tolvin || plague || king ? new CinemaEventFishing(owner, env) : nullptr;
        case GAMESTATE_CINEMA_ENDING_FLYBY_AL:
            if (plague || king) return new CinemaEventCatapult(owner, env);
            if (vorozer) return new CinemaEventMiniGame(owner, env);
            return tolvin ? new CinemaEventMagicGal(owner, env) : nullptr;
        // Vorozer gets null here and in the D4D state below, though it has a vignette in the other
        // flyby states.
        case GAMESTATE_CINEMA_ENDING_FLYBY_LC:
            if (plague || king) return new CinemaEventVat(owner, env);
            return tolvin ? new CinemaEventAdventurer(owner, env) : nullptr;
        case GAMESTATE_CINEMA_ENDING_D4D: return plague || king ? new CinemaEventKestrin(owner, env) : nullptr;
        case GAMESTATE_CINEMA_ENDING_FLYBY_FM:
            if (tolvin) return new CinemaEventMolly(owner, env);
            if (plague || king) return new CinemaEventAwkwardTable(owner, env);
            return vorozer ? new CinemaEventPraise(owner, env) : nullptr;
        case GAMESTATE_CINEMA_ENDING_FLYBY_CT:
            if (plague || king) return new CinemaEventTippingSpin(owner, env);
            if (tolvin) return new CinemaEventArmorer(owner, env);
            return vorozer ? new CinemaEventTinkerMachines(owner, env) : nullptr;
        case GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE:
            // The camp-fire events are the ones that take the spawn position, because they place
            // their actors around it; the others get just the owner and the env.
            if (tolvin) return new CinemaEventBonfire(owner, env, position);
            return vorozer ? new CinemaEventRivalTransform(owner, env, position) : nullptr;
        // After the camp-fire only Tolvin has a scene, although both Tolvin and Vorozer have one
        // before it.
        case GAMESTATE_CINEMA_ENDING_CAMPFIRE_POST:
            return tolvin ? new CinemaEventTheEnd(owner, env, position) : nullptr;
        // This state and the two after it belong to Vorozer alone.
        case GAMESTATE_CINEMA_ENDING_LOCKET: return vorozer ? new CinemaEventLocket(owner, env) : nullptr;
        case GAMESTATE_CINEMA_ENDING_CORONATION: return vorozer ? new CinemaEventCoronation(owner, env) : nullptr;
        case GAMESTATE_CINEMA_ENDING_ARMORY: return vorozer ? new CinemaEventWindowFreakout(owner, env) : nullptr;
        // Null is an ordinary answer, for unknown states as well as for campaigns without a scene,
        // so callers have to test for it.
        default: return nullptr;
    }
}

}  // namespace FlybyVignettes
