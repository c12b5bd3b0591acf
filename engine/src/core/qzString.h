#pragma once
// Null-checked string comparisons and in-place edits of file and folder names. Folding maps only 'A' to 'Z'
// onto 'a' to 'z'; every other byte compares as it is.

bool qzStrEquals(const char* a, const char* b);
bool qzStrEqualsNoCase(const char* a, const char* b);
bool qzStrBeginsWith(const char* beginsWith, const char* string);
bool qzStrBeginsWithNoCase(const char* beginsWith, const char* string);
// The empty string contains nothing, not even the empty text; the empty text is in every other string.
bool qzStrContains(const char* string, const char* contains);
// Byte-wise equality without null checks.
bool qzStrEqual(const char* a, const char* b);

// Replaces every occurrence in place; replace must not be longer than find, so the text never grows.
// Answers false when nothing was replaced.
bool qzStrReplace(char* text, const char* find, const char* replace);
// Replaces each ':' by " -" in place, growing the text by one per colon up to 2046 characters; the
// caller's buffer must hold that. Answers false when the text has no colon.
bool qzReplaceColons(char* text);
