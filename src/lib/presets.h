#pragma once
// Preset files: one JSON file per preset in the preset folder, and the commands that list, store,
// delete and show them, and that move presets out of the settings store of earlier versions.
#include <string>
#include <string_view>

#include "lib/shell_context.h"
#include "types/json.h"
#include "types/result.h"

namespace colvane {

// The file name of the preset `name`: every character that is neither a Unicode letter or digit,
// nor a space, "-" or "_", becomes "_" (one for one), then ".json". "Q1/Q2 report" gives
// "Q1_Q2 report.json". Different names may give the same file name and then share the file when
// saved; moving presets out of the settings store gives each colliding one a numbered file of its
// own ("a_b (2).json"), which saving and deleting by that preset's name then use.
std::string preset_file_name(std::string_view name);

// The stored text of a preset document: pretty-printed with two-space indentation, object members
// in byte-wise order of their keys at every depth, UTF-8 kept as it is, no final newline. Fails
// with the JSON encoder's message.
Result<std::string> encode_preset(const Json& document);

// The commands; each answers JSON null when it has nothing to give.
Result<Json> load_all_presets(const ShellContext& context);
Result<Json> save_preset_file(const ShellContext& context, std::string name, Json data);
Result<Json> delete_preset_file(const ShellContext& context, std::string name);
Result<Json> open_presets_folder(const ShellContext& context);
Result<Json> reveal_in_explorer(const ShellContext& context, std::string path);
Result<Json> migrate_presets_from_store(const ShellContext& context);

}  // namespace colvane
