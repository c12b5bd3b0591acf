#include "cinema/CinemaDialogue.h"

#include "media/DialogueManager.h"
#include "qzFileReader.h"
#include "qzAssert.h"

namespace CinemaDialogue {

void Start(const char* key) {
    DialogueManager& dialogue = DialogueManager::Get();
    if (!dialogue.IsInitialised()) {
        if (!qzFileReader::IsInData(DialogueManager::kDialoguePath)) {
            qzLog("Cinema line \"%s\" skipped: no dialogue table in the data\n", key);
            return;
        }
        dialogue.Init();
    }
    dialogue.Start(key, true);
}

}  // namespace CinemaDialogue
