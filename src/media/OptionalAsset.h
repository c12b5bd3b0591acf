#pragma once
// Data a visual can go without: the bank, font or string table is looked up before it is loaded (the loaders
// stop the game on a missing file), and each missing path or string is logged once.
class qzLocalizedStringTable;

// True when path is in a loaded pack or a loose file; otherwise logs "<user>: "<path>" is missing" once.
bool OptionalAssetPresent(const char* path, const char* user);
// The text of key; a missing table, row, column or cell logs once and gives "", never the table's error text.
const char* OptionalString(const qzLocalizedStringTable& table, const char* key, const char* user);
