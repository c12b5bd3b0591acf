/*
 * Chooses the behaviour components of a town character from a kind number. Install puts Build into
 * the NPC class's static builder, and from then on a character's kind and its site (talk,
 * environment, sprite, spawn point, position, flag) lead to one switch. A case constructs the
 * component with the parts of the site it needs, hands it to the character and answers true. A few
 * kinds add two components, read a property of the spawn point or look at the active save before
 * they choose.
 */
#include "game/NPCBehaviors.h"

#include <cstdlib>

#include "save/SaveManager.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorArcanistShop.h"
#include "towns/NPCBehaviorBallGame.h"
#include "towns/NPCBehaviorBarBirder.h"
#include "towns/NPCBehaviorBoltCredits.h"
#include "towns/NPCBehaviorCreditsActor.h"
#include "towns/NPCBehaviorCroaker.h"
#include "towns/NPCBehaviorDancer.h"
#include "towns/NPCBehaviorDancerPartner.h"
#include "towns/NPCBehaviorDarkBarkeep.h"
#include "towns/NPCBehaviorEdgeFarmer.h"
#include "towns/NPCBehaviorEntranceDialog.h"
#include "towns/NPCBehaviorFancyPayOff.h"
#include "towns/NPCBehaviorFishBombShop.h"
#include "towns/NPCBehaviorFishJump.h"
#include "towns/NPCBehaviorGrandmaMirror.h"
#include "towns/NPCBehaviorHallOfChampions.h"
#include "towns/NPCBehaviorHearAll.h"
#include "towns/NPCBehaviorHedgeScientist.h"
#include "towns/NPCBehaviorHover.h"
#include "towns/NPCBehaviorImVorozer.h"
#include "towns/NPCBehaviorKestrinCarry.h"
#include "towns/NPCBehaviorKillDigPile.h"
#include "towns/NPCBehaviorKissOfDeath.h"
#include "towns/NPCBehaviorLabHub.h"
#include "towns/NPCBehaviorLeerWhistle.h"
#include "towns/NPCBehaviorLightOnFire.h"
#include "towns/NPCBehaviorMagicShop.h"
#include "towns/NPCBehaviorMissyShop.h"
#include "towns/NPCBehaviorMobileGearEnthusiast.h"
#include "towns/NPCBehaviorMuseumGuard.h"
#include "towns/NPCBehaviorPatron.h"
#include "towns/NPCBehaviorPercyScroll.h"
#include "towns/NPCBehaviorPiggyBack.h"
#include "towns/NPCBehaviorPimple.h"
#include "towns/NPCBehaviorPlayInstrument.h"
#include "towns/NPCBehaviorRecruitReward.h"
#include "towns/NPCBehaviorRelicShop.h"
#include "towns/NPCBehaviorRelicUpgrade.h"
#include "towns/NPCBehaviorScholarCatapult.h"
#include "towns/NPCBehaviorShopCook.h"
#include "towns/NPCBehaviorShopMealTicket.h"
#include "towns/NPCBehaviorToader.h"
#include "towns/NPCBehaviorTowerBoss.h"
#include "towns/NPCBehaviorTowerMinion.h"
#include "towns/NPCBehaviorVersusGuard.h"
#include "towns/NPCBehaviorWeaponSmith.h"
#include "towns/NPCStoryBeats.h"
#include "qzSpawnPoint.h"

namespace {
// A site without a spawn point answers as a point without the property would, so callers test for
// null once and cover both.
const char* Property(const NPCBehaviorSite& site, const char* name) {
    return site.spawnPoint ? site.spawnPoint->GetProperty(name) : nullptr;
}
}  // namespace

// Only a function pointer is stored, so a second call changes nothing. It has to run before the
// first character that needs a behaviour is built.
void NPCBehaviors::Install() { NPC::s_behaviorBuilder = Build; }

// The character in the site must not be null, since the cases call it without a test. Each new
// component is handed to AddComponent at once and no pointer to it is kept here. A new kind needs
// its own case that returns true after the last component is added.
bool NPCBehaviors::Build(int32_t kind, const NPCBehaviorSite& site) {
    NPC* npc = site.npc;
    switch (kind) {
    case NPC::kBehavior_LightOnFire: npc->AddComponent(new NPCBehaviorLightOnFire(npc, site.talk), true); return true;
    case NPC::kBehavior_KissOfDeath: npc->AddComponent(new NPCBehaviorKissOfDeath(npc, site.talk), true); return true;
    case NPC::kBehavior_GrandmaMirror: npc->AddComponent(new NPCBehaviorGrandmaMirror(npc, site.talk), true); return true;
    case NPC::kBehavior_MagicShop: npc->AddComponent(new NPCBehaviorMagicShop(npc, site.talk), true); return true;
    case NPC::kBehavior_RelicShop: npc->AddComponent(new NPCBehaviorRelicShop(npc, site.talk), true); return true;
    case NPC::kBehavior_DarkBarkeep: npc->AddComponent(new NPCBehaviorDarkBarkeep(npc, site.talk), true); return true;
    case NPC::kBehavior_ShopMealTicket: npc->AddComponent(new NPCBehaviorShopMealTicket(npc, site.talk), true); return true;
    case NPC::kBehavior_WeaponSmith: npc->AddComponent(new NPCBehaviorWeaponSmith(npc, site.talk), true); return true;
    case NPC::kBehavior_ArcanistShop: npc->AddComponent(new NPCBehaviorArcanistShop(npc, site.talk), true); return true;
    // The cook is also given the position of the site, which the other shopkeepers' cases leave
    // out.
    case NPC::kBehavior_ShopCook: npc->AddComponent(new NPCBehaviorShopCook(npc, site.talk, site.position), true); return true;
    case NPC::kBehavior_MissyShop: npc->AddComponent(new NPCBehaviorMissyShop(npc, site.talk), true); return true;
    case NPC::kBehavior_FishBombShop: npc->AddComponent(new NPCBehaviorFishBombShop(npc, site.talk), true); return true;
    case NPC::kBehavior_MobileGearEnthusiast:
        npc->AddComponent(new NPCBehaviorMobileGearEnthusiast(npc, site.talk), true);
        return true;
    case NPC::kBehavior_LabHub:
        npc->AddComponent(new NPCBehaviorLabHub(npc, site.talk, site.env, site.sprite), true);
        return true;
    case NPC::kBehavior_KillDigPile:
        npc->AddComponent(new NPCBehaviorKillDigPile(npc, site.talk, site.spawnPoint), true);
        return true;
    // The constructors do not share one order of arguments: here the spawn point comes before the
    // talk, in the lab hub's case the environment comes before the sprite, and in the bar birder's
    // the sprite comes first. Check the class before copying a line to a new case.
    case NPC::kBehavior_FancyPayOff: npc->AddComponent(new NPCBehaviorFancyPayOff(npc, site.spawnPoint, site.talk), true); return true;
    case NPC::kBehavior_BallGame:
        npc->AddComponent(new NPCBehaviorBallGame(npc, site.talk, site.env, site.spawnPoint, site.sprite, site.position),
                     true);
        return true;
    case NPC::kBehavior_MuseumGuard:
        npc->AddComponent(new NPCBehaviorMuseumGuard(npc, site.talk, site.spawnPoint), true);
        return true;
    case NPC::kBehavior_HallOfChampions: npc->AddComponent(new NPCBehaviorHallOfChampions(npc, site.talk), true); return true;
    case NPC::kBehavior_VersusGuard:
        npc->AddComponent(new NPCBehaviorVersusGuard(npc, site.talk, site.env, site.spawnPoint), true);
        return true;
    case NPC::kBehavior_RelicUpgrade:
        // The flag is reduced to yes or no, so 1 and 2 mean the same to this component.
        npc->AddComponent(new NPCBehaviorRelicUpgrade(npc, site.talk, site.sprite, site.flag != 0), true);
        return true;
    // Here the flag is passed on as a number, but only its low eight bits survive: 3 arrives as 3,
    // while 256 would arrive as 0.
    case NPC::kBehavior_Croaker: npc->AddComponent(new NPCBehaviorCroaker(npc, site.talk, uint8_t(site.flag)), true); return true;
    case NPC::kBehavior_Toader:
        npc->AddComponent(new NPCBehaviorToader(npc, site.talk, site.sprite, uint8_t(site.flag)), true);
        return true;
    case NPC::kBehavior_HearAll:
        // A pointer to the member is passed and not its value: the component learns which field of
        // a save record to use and can apply it to whichever record it holds at the time.
        npc->AddComponent(new NPCBehaviorHearAll(npc, site.talk, &SaveSlotRecord::uMaryLinesHeard), true);
        return true;
    case NPC::kBehavior_RecruitReward: npc->AddComponent(new NPCBehaviorRecruitReward(npc, site.talk), true); return true;
    case NPC::kBehavior_TowerMinion: npc->AddComponent(new NPCBehaviorTowerMinion(npc, site.talk), true); return true;
    case NPC::kBehavior_Patron: npc->AddComponent(new NPCBehaviorPatron(npc, site.talk), true); return true;
    case NPC::kBehavior_Pimple: npc->AddComponent(new NPCBehaviorPimple(npc, site.talk), true); return true;
    case NPC::kBehavior_TowerBoss: npc->AddComponent(new NPCBehaviorTowerBoss(npc, site.talk, site.sprite), true); return true;
    case NPC::kBehavior_EdgeFarmer:
        npc->AddComponent(new NPCBehaviorEdgeFarmer(npc, site.talk, site.env, site.sprite), true);
        return true;
    case NPC::kBehavior_BarBirder:
        // Two components share one talk. They are added in the reverse of the dancer partner's
        // order: the birder's own behaviour first, the minion's second.
        npc->AddComponent(new NPCBehaviorBarBirder(npc, site.talk, site.sprite, site.env), true);
        npc->AddComponent(new NPCBehaviorTowerMinion(npc, site.talk), true);
        return true;
    case NPC::kBehavior_DancerPartner:
        // The minion's reward first: the partner's own line is the one he opens with.
        npc->AddComponent(new NPCBehaviorTowerMinion(npc, site.talk), true);
        npc->AddComponent(new NPCBehaviorDancerPartner(npc, site.talk, site.sprite), true);
        return true;
    case NPC::kBehavior_Dancer: npc->AddComponent(new NPCBehaviorDancer(npc, site.talk, site.sprite, site.flag != 0), true); return true;
    case NPC::kBehavior_LeerWhistle:
        npc->AddComponent(new NPCBehaviorLeerWhistle(npc, site.talk, site.env, site.sprite, site.position), true);
        return true;
    case NPC::kBehavior_PlayInstrument:
        npc->AddComponent(new NPCBehaviorPlayInstrument(npc, site.talk, site.env, site.sprite, site.position),
                     true);
        return true;
    case NPC::kBehavior_Hover: {
        // The height comes from the level as text. A property of "1.5" gives 1.5, a missing one
        // gives 0, and text that does not start with a number gives 0 as well, because atof
        // reports no error.
        const char* offset = Property(site, "offset");
        npc->AddComponent(new NPCBehaviorHover(site.sprite, offset ? float(std::atof(offset)) : 0.0f), true);
        return true;
    }
    case NPC::kBehavior_FishJump: npc->AddComponent(new NPCBehaviorFishJump(npc, site.sprite), true); return true;
    case NPC::kBehavior_CreditsActor:
        // The reaper's ending has its own robed fighter.
        if (site.flag == NPCBehaviorCreditsActor::kRole_Robed && SaveManager::Get()->GetActiveRecord().uPlayerType == PLAYERTYPE_VOROZER) {
            npc->AddComponent(new NPCBehaviorBoltCredits(npc, site.sprite), true);
            return true;
        }
        // The flag is cast to a role with no range test, so the site must carry a number the Role
        // enumeration knows.
        npc->AddComponent(new NPCBehaviorCreditsActor(npc, site.sprite, NPCBehaviorCreditsActor::Role(site.flag)), true);
        return true;
    case NPC::kBehavior_PercyScroll:
        npc->AddComponent(new NPCBehaviorPercyScroll(npc, site.talk, site.env, site.sprite), true);
        return true;
    // The sprite is the first argument here and the character the second, the reverse of most
    // cases.
    case NPC::kBehavior_PiggyBack: npc->AddComponent(new NPCBehaviorPiggyBack(site.sprite, npc), true); return true;
    case NPC::kBehavior_KestrinCarry:
        npc->AddComponent(new NPCBehaviorKestrinCarry(npc, site.talk, site.sprite, site.env), true);
        return true;
    case NPC::kBehavior_DumbrilExplorer:
        npc->AddComponent(new NPCBehaviorDumbrilExplorer(npc, site.talk, site.env), true);
        return true;
    case NPC::kBehavior_PlainsHelper: npc->AddComponent(new NPCBehaviorPlainsHelper(npc, site.talk), true); return true;
    case NPC::kBehavior_ArmorerMinion:
        npc->AddComponent(new NPCBehaviorArmorerMinion(npc, site.talk, site.env, site.sprite), true);
        return true;
    case NPC::kBehavior_Nuggeteer:
        npc->AddComponent(new NPCBehaviorNuggeteer(npc, site.talk, site.env, site.sprite, site.position), true);
        return true;
    case NPC::kBehavior_EntranceDialog:
        // Only the presence of the property counts, not its text: a "keepout" of "0" still passes
        // true.
        npc->AddComponent(new NPCBehaviorEntranceDialog(npc, site.talk, Property(site, "keepout") != nullptr), true);
        return true;
    case NPC::kBehavior_ScholarCatapult: npc->AddComponent(new NPCBehaviorScholarCatapult(npc, site.talk), true); return true;
    case NPC::kBehavior_ImVorozer:
        npc->AddComponent(new NPCBehaviorImVorozer(npc, site.talk, site.sprite, site.env), true);
        return true;
    case NPC::kBehavior_HedgeScientist:
        npc->AddComponent(new NPCBehaviorHedgeScientist(npc, site.talk, site.env, site.sprite), true);
        return true;
    // An unlisted kind leaves the character as it was, and the false result tells the caller that
    // nothing was added.
    default: return false;
    }
}
