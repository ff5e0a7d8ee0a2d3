#include "tonewright/plugin/src/host/library_commands.h"

#include "tonewright/app/patch/patch_json.h"
#include "tonewright/app/store/listing.h"
#include "tonewright/app/store/patch_commands.h"
#include "tonewright/app/store/sequences.h"
#include "tonewright/app/store/user_folders.h"
#include "tonewright/plugin/src/host/args.h"
#include "tonewright/plugin/src/host/commands.h"
#include "tonewright/plugin/src/host/panel_host.h"

namespace tonewright::library_commands {

namespace {

namespace json = tramsel::base::json;
using Result = CommandResult;

Result ok(Json v) {
  Result r;
  r.value = std::move(v);
  return r;
}
Result fail(std::string s) { return Result::fail(std::move(s)); }

template <class T, class F>
Result reply(Answer<T> a, F to_json) {
  if (!a) return fail(std::move(a.error));
  return ok(to_json(std::move(a.value)));
}

Result text_reply(Answer<std::string> a) {
  return reply(std::move(a), [](std::string s) { return Json(std::move(s)); });
}

Result null_or_error(std::string error) { return error.empty() ? ok(Json()) : fail(std::move(error)); }

Json strings(std::vector<std::string> list) {
  Json out = Json::array();
  for (std::string& s : list) out.push_back(Json(std::move(s)));
  return out;
}

Json seq_entry(const SeqListEntry& e) {
  Json o = Json::object();
  o.set("genre", Json(e.genre));
  o.set("id", Json(e.id));
  o.set("name", Json(e.name));
  o.set("origin", Json(e.origin));
  return o;
}

#define READ(var, expr)                                \
  auto var##_arg = (expr);                             \
  if (!var##_arg.ok()) return fail(var##_arg.error()); \
  auto var = std::move(var##_arg.value())

}  // namespace

Result save_patch(PanelHost&, const Json& args) {
  READ(name, panel::read_str_arg(args, "name"));
  READ(folder, panel::read_str_arg(args, "folder"));
  READ(mood, panel::read_str_arg(args, "mood"));
  READ(params, panel::read_str_arg(args, "paramsJson"));
  return text_reply(tonewright::save_patch(name, folder, mood, std::move(params)));
}

Result load_qelpatch(PanelHost&, const Json& args) {
  READ(path, panel::read_str_arg(args, "path"));
  return text_reply(tonewright::load_qelpatch(path));
}

Result copy_patch(PanelHost&, const Json& args) {
  READ(path, panel::read_str_arg(args, "path"));
  READ(category, panel::read_opt_arg(args, "category"));
  READ(name, panel::read_opt_arg(args, "name"));
  return text_reply(tonewright::copy_patch(path, std::move(category), std::move(name)));
}

Result move_patch(PanelHost&, const Json& args) {
  READ(path, panel::read_str_arg(args, "path"));
  READ(name, panel::read_opt_arg(args, "name"));
  READ(category, panel::read_opt_arg(args, "category"));
  return text_reply(tonewright::move_patch(path, std::move(name), std::move(category)));
}

Result delete_patch(PanelHost&, const Json& args) {
  READ(path, panel::read_str_arg(args, "path"));
  return null_or_error(tonewright::delete_patch(path));
}

Result list_qelpatches(PanelHost& host, const Json&) {
  std::vector<PatchListEntry> entries =
      tonewright::list_qelpatches([&host](std::string_view stage, std::uint64_t done, std::uint64_t total) {
        emit_patch_progress(host, stage, done, total);
      });
  Json out = Json::array();
  for (PatchListEntry& e : entries) {
    Json o = Json::object();
    o.set("bank", Json(std::move(e.bank)));
    o.set("category", Json(std::move(e.category)));
    o.set("designer", Json(std::move(e.designer)));
    o.set("flags", Json(static_cast<unsigned long long>(e.flags)));
    o.set("folder", Json(std::move(e.folder)));
    o.set("mood", Json(std::move(e.mood)));
    o.set("name", Json(std::move(e.name)));
    o.set("owned", Json(e.owned));
    o.set("path", Json(std::move(e.path)));
    o.set("slot", Json(static_cast<unsigned long long>(e.slot)));
    out.push_back(std::move(o));
  }
  return ok(std::move(out));
}

Result list_user_folders(PanelHost&, const Json&) { return ok(strings(tonewright::list_user_folders())); }

Result create_user_folder(PanelHost&, const Json& args) {
  READ(name, panel::read_str_arg(args, "name"));
  return text_reply(tonewright::create_user_folder(name));
}

Result delete_user_folder(PanelHost&, const Json& args) {
  READ(folder, panel::read_str_arg(args, "folder"));
  return reply(tonewright::delete_user_folder(folder),
               [](std::uint64_t n) { return Json(static_cast<unsigned long long>(n)); });
}

Result delete_all_user_patches(PanelHost&, const Json&) {
  return reply(tonewright::delete_all_user_patches(), [](ClearedUsers c) {
    Json pair = Json::array();
    pair.push_back(Json(static_cast<unsigned long long>(c.folders)));
    pair.push_back(Json(static_cast<unsigned long long>(c.patches)));
    return pair;
  });
}

Result default_export_dir(PanelHost&, const Json&) { return ok(Json(tonewright::default_export_dir())); }

Result list_sequences(PanelHost&, const Json&) {
  const std::vector<SeqListEntry> entries = tonewright::list_sequences();
  json::Array out;
  out.reserve(entries.size());
  for (const SeqListEntry& e : entries) out.push_back(seq_entry(e));
  return ok(Json(std::move(out)));
}

Result sequence_genres(PanelHost&, const Json&) { return ok(strings(tonewright::sequence_genres())); }

Result get_sequence(PanelHost&, const Json& args) {
  READ(id, panel::read_str_arg(args, "id"));
  return reply(tonewright::get_sequence(id), [](SeqDto s) { return seq_to_value(s); });
}

Result save_sequence(PanelHost&, const Json& args) {
  READ(name, panel::read_str_arg(args, "name"));
  READ(genre, panel::read_str_arg(args, "genre"));
  READ(seq, panel::read_seq_arg(args));
  return reply(tonewright::save_sequence(name, genre, std::move(seq)), seq_entry);
}

Result rename_sequence(PanelHost&, const Json& args) {
  READ(id, panel::read_str_arg(args, "id"));
  READ(name, panel::read_str_arg(args, "name"));
  READ(genre, panel::read_str_arg(args, "genre"));
  return reply(tonewright::rename_sequence(id, name, genre), seq_entry);
}

Result delete_sequence(PanelHost&, const Json& args) {
  READ(id, panel::read_str_arg(args, "id"));
  return null_or_error(tonewright::delete_sequence(id));
}

}  // namespace tonewright::library_commands
