#pragma once
// The vignettes' lines: the dialogue manager is opened on first use (a stage reached straight from another has not
// opened it); without a dialogue table the line is skipped with a log and reads as finished.
namespace CinemaDialogue {
// usePrefix false: the key as written. A line the table lacks is skipped with a log.
void Start(const char* key, bool usePrefix = true);
}  // namespace CinemaDialogue
