// The resource loader: numbered resources read from resources/*.txt.
//
// Stands in for the Mac Resource Manager. Every file in the resources folder
// is read at first use (or by Res_Load): blank lines and comments ("#"
// followed by a space, or alone) are skipped, a "STR <n> "text"" line defines one string, a "STR# <n>" block
// of quoted lines ending with "end" a string list. Every other type
// (MENU, DLOG, ALRT, PICT, ICON, CURS, ...) is a block from its header line
// to a line "end", kept as raw lines for its own loader; a type can register
// a parser that checks its blocks while the files are read. A type and
// number may be defined only once across all files.
//
// The folder: $TW_SOURCE_DIR/resources, else <executable>/../share/
// tunewright/resources, else the source tree the program was built from.
//
// Texts are UTF-8 in the files and handed out as 16-bit text. This layer
// knows nothing of the runtime's string classes; runtime/errors.h builds
// UniLoadString and ResId on it.
#pragma once

#include <functional>
#include <string>
#include <vector>

// A block of a type that the loader does not parse itself.
struct ResRawBlock {
  std::string type;  // "MENU", "DLOG", ...
  int id = 0;
  std::string header;              // the rest of the header line after the number
  std::vector<std::string> lines;  // body lines, without the closing "end"
  std::string file;                // where it was defined, for messages
  int line = 0;
};

// Checks one block while the files are read: false with a message marks the
// resources as damaged (the block is still kept).
using ResBlockParser = std::function<bool(const ResRawBlock& block, std::string& error)>;

// Registers the parser of a block type (before or after loading; blocks
// already loaded are checked at once). Returns false when it finds errors.
bool Res_RegisterBlockType(const std::string& type, ResBlockParser parser);

// Removes the parser of a block type and returns it (empty when there was
// none), so that a caller can put it back with Res_RegisterBlockType.
ResBlockParser Res_UnregisterBlockType(const std::string& type);

// Loads the resources folder (once); false when it is missing or a file is
// damaged (Res_LoadErrors says what). Later calls return the first result.
bool Res_Load();
// Replaces all loaded resources with those of dir (used by tests and by
// Res_Load). Every problem found is one line in errors.
bool Res_LoadFolder(const std::string& dir, std::vector<std::string>* errors);
// Loads one more text of resource definitions; name is used in messages.
bool Res_LoadText(const std::string& text, const std::string& name, std::vector<std::string>* errors);
// Forgets every loaded resource (Res_Load will read the folder again).
void Res_Unload();

std::vector<std::string> Res_LoadErrors();
// The folder the resources are read from.
std::string Res_FolderPath();

// A "STR " resource; false when missing.
bool Res_GetString(int id, std::u16string& out);
// Entry index (from 1) of a "STR#" list; false when missing.
bool Res_GetListString(int id, int index, std::u16string& out);
// The number of entries in a "STR#" list, 0 when missing.
int Res_CountListStrings(int id);
// A raw block of another type; false when missing.
bool Res_GetBlock(const std::string& type, int id, ResRawBlock& out);
// The numbers defined for a type, in increasing order.
std::vector<int> Res_Ids(const std::string& type);
