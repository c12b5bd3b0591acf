// The haunted hall's ghost and the lightning boss on the demo data, the whole program in process: one boot for the
// suite (a qzDemoGameSuite).
#include <gtest/gtest.h>

#include "bosses/BigGhost.h"
#include "bosses/BoltBoss.h"
#include "media/DialogueManager.h"
#include "objects/LightningArea.h"
#include "qzFileReader.h"
#include "support/qzDemoGameSuite.h"

namespace {

class BossStages : public qzDemoGameSuite {};

}  // namespace

// Every bank the two bosses and the strike draw from is in the data, so none of them is left without a look.
TEST_F(BossStages, TheBossesBanksAreInTheData) {
    for (const char* bank : {BigGhost::kBank, BoltBoss::kBank, BoltBoss::kIntroStrikeBank, BoltBoss::kBoltBank,
                             LightningBolt::kBank, "effects/wind.anb"}) {
        EXPECT_TRUE(qzFileReader::IsInData(bank)) << bank;
    }
}

// Each line the lightning boss opens is in the demo's dialogue; a missing one would skip his words silently.
TEST_F(BossStages, EveryLineTheLightningBossSpeaksIsInTheDialogue) {
    DialogueManager& dialogue = DialogueManager::Get();
    ASSERT_TRUE(dialogue.InitIfNeeded());
    for (const char* line : {BoltBoss::kIntroLine, BoltBoss::kOutroLine, BoltBoss::kGoodLine, BoltBoss::kBadLine,
                             BoltBoss::kBadTonicLine, BoltBoss::kPostLine}) {
        EXPECT_TRUE(dialogue.HasLine(line, true)) << line;
    }
}
