/*
 * Starts a dialogue line only once the manager is initialised and is known to hold the key.
 */
#include "cinema/CinemaDialogue.h"

#include "media/DialogueManager.h"
#include "qzFileReader.h"
#include "qzAssert.h"

namespace CinemaDialogue {

void Start(const char* key, bool usePrefix) {
    DialogueManager& dialogue = DialogueManager::Get();
    if (!dialogue.IsInitialised()) {
        // Tested before Init; a failure is not remembered, so the next call looks again.
        if (!qzFileReader::IsInData(DialogueManager::kDialoguePath)) {
            qzLog("Cinema line \"%s\" skipped: no dialogue table in the data\n", key);
            return;
        }
        dialogue.Init();
    }
    if (!dialogue.HasLine(key, usePrefix)) {
        qzLog("Line \"%s\" skipped: not in the dialogue table\n", key);
        return;
    }
    dialogue.Start(key, usePrefix);
}

}  // namespace CinemaDialogue
